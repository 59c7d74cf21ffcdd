// Page layout for printing: the print factor, fitting, the page grid and the placement of pages.
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/interaction/print_layout.h"
#include "tests/objects/objects_fixture.h"
#include "tests/support/restore.h"

#include <cmath>

namespace {

// Checks how a content rectangle is divided over printer pages, from the factor between sketch and
// printer pixels to the rectangle of a single page. A test stores an extent in the sketch, builds
// a page setup with Layout, has PrintLayoutPages complete it, and then reads the setup back or
// queries the page functions, so the layout call must come before the queries. The factor, the
// active flag and the drawing metrics are globals shared with the screen. That is why the fixture
// pins the screen resolution at 100 and ends printing after every test.
class PrintLayoutTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        PrefsGlobal().activeResolution = 100;
    }
    // PrintEnd needs the sketch, so it runs before the base class takes the fixture down. Without
    // it a scaled factor or scaled metrics could carry over into the next test.
    void TearDown() override {
        PrintEnd(sketch);
        ObjectsTest::TearDown();
    }
    // PageSetupInit fills the whole record first and the arguments then overwrite their fields, so
    // a test starts from default values for the rest. Page sizes are in printer pixels and scale
    // is a percentage.
    static PageLayout Layout(int w, int h, int dpi, double scale, int fit, int noMargin) {
        PageLayout l;
        PageSetupInit(&l);
        l.pageWidth = int16_t(w);
        l.pageHeight = int16_t(h);
        l.resolution = dpi;
        l.scale = scale;
        l.fit = uint32_t(fit);
        l.noMargin = uint32_t(noMargin);
        return l;
    }
    // This initializer runs when the fixture object is built, before SetUp stores 100, so it is
    // given the resolution that was active before the test.
    testsupport::Restore<int32_t> resolution{PrefsGlobal().activeResolution};
};

// At 100 % the factor would be 600 / 100 = 6. The quarter-inch margins take 150 pixels from both
// sides, leaving 4500 by 5700. Width allows 4500 / 500 = 9 and height 5700 / 300 = 19, so the
// smaller wins and the scale becomes 9 / 6 = 150 %.
TEST_F(PrintLayoutTest, FitOn600DpiPicksTheLimitingSideAndFactorNine) {
    sketch->contentExtent = {0, 0, 500, 300};
    PageLayout l = Layout(4800, 6000, 600, 100, 1, 0);
    PrintLayoutPages(sketch, &l);
    EXPECT_DOUBLE_EQ(l.scale, 150.0);
    EXPECT_DOUBLE_EQ(PrintFactor, 9.0);
    EXPECT_EQ(l.margin, 16); // 150 printer pixels / 9
    EXPECT_EQ(l.stepX, 534); // ceil(4800 / 9)
    // 6000 / 9 is 666.67. Steps round up while the margin rounds down from 16.67 to 16.
    EXPECT_EQ(l.stepY, 667);
    EXPECT_EQ(PrintPageCount(sketch, &l), 1);
}

// Cases of the grid: page count, steps and centring offsets.
TEST_F(PrintLayoutTest, PageGridTable) {
    struct Case {
        ShortRect extent;
        int w, h, dpi;
        double scale;
        int noMargin;
        int stepX, stepY, across, down, offsetX, offsetY;
    } const cases[] = {
        // one page at screen scale, no margin: 100 dpi against 100 gives factor 1
        {{0, 0, 100, 100}, 800, 1000, 100, 100, 1, 800, 1000, 1, 1, 350, 450},
        // exactly a page wide is still one page
        {{0, 0, 800, 10}, 800, 1000, 100, 100, 1, 800, 1000, 1, 1, 0, 495},
        // one pixel more takes a second column
        {{0, 0, 801, 10}, 800, 1000, 100, 100, 1, 800, 1000, 2, 1, 399, 495},
        // a large plot at 200 %: factor 2, steps halved
        {{-1000, -1000, 1000, 1000}, 800, 1000, 100, 200, 1, 400, 500, 5, 4, 0, 0},
        // the quarter-inch margin of a 100 dpi printer is 25 pixels
        {{0, 0, 750, 950}, 800, 1000, 100, 100, 0, 800, 1000, 1, 1, 0, 0},
        {{0, 0, 751, 950}, 800, 1000, 100, 100, 0, 800, 1000, 2, 1, 399, 0},
        // 50 dpi against 100: factor 0.5, steps twice the page
        {{0, 0, 1000, 1000}, 400, 500, 50, 100, 1, 800, 1000, 2, 1, 300, 0},
    };
    // The offsets are half of what the grid leaves over, rounded down. With 801 pixels on two
    // pages of 800 that is (1600 - 801) / 2 = 399. With a margin, its two outer strips are taken
    // off as well: (1600 - 50 - 751) / 2 = 399.
    for (const Case& c : cases) {
        sketch->contentExtent = c.extent;
        PageLayout l = Layout(c.w, c.h, c.dpi, c.scale, 0, c.noMargin);
        PrintLayoutPages(sketch, &l);
        int across = 0, down = 0;
        PrintPageGrid(sketch, &l, &across, &down);
        SCOPED_TRACE(testing::Message()
                     << c.extent.right << " at " << c.scale << "% dpi " << c.dpi);
        EXPECT_EQ(l.stepX, c.stepX);
        EXPECT_EQ(l.stepY, c.stepY);
        EXPECT_EQ(across, c.across);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(l.offsetX, c.offsetX);
        EXPECT_EQ(l.offsetY, c.offsetY);
        EXPECT_EQ(PrintPageCount(sketch, &l), c.across * c.down);
    }
}

// Fitting divides by the content's size, so an empty extent has to leave the scale at the 100 it
// was given. The second half reuses the same setup, with fit still on, for a rectangle whose left
// and right are equal.
TEST_F(PrintLayoutTest, NoContentGivesNoPagesAndFitKeepsItsScale) {
    sketch->contentExtent = kShortRectEmpty;
    PageLayout l = Layout(800, 1000, 100, 100, 1, 0);
    PrintLayoutPages(sketch, &l);
    EXPECT_EQ(PrintPageCount(sketch, &l), 0);
    EXPECT_DOUBLE_EQ(l.scale, 100.0);
    ShortRect page;
    EXPECT_FALSE(PrintPageRect(sketch, &l, &page));
    // A content one pixel thin cannot be fitted either way (no division by zero).
    sketch->contentExtent = {10, 10, 10, 50};
    PrintLayoutPages(sketch, &l);
    EXPECT_DOUBLE_EQ(l.scale, 100.0);
    EXPECT_TRUE(std::isfinite(PrintFactor));
}

// Every sketch pixel of the content rectangle lies on exactly one page.
TEST_F(PrintLayoutTest, PlacedPagesCoverTheContentOnceForManyLayouts) {
    // A fixed seed and a small generator of its own make the rounds repeatable, so the round
    // number in a failure message is enough to find the case again.
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (int round = 0; round < 60; ++round) {
        const int left = next(4000) - 2000, top = next(4000) - 2000;
        // The added 1 keeps width and height at one or more, and the largest edge, 1999 + 1 + 2999
        // = 3999, still fits in 16 bits.
        sketch->contentExtent = {int16_t(left), int16_t(top), int16_t(left + 1 + next(3000)),
                                 int16_t(top + 1 + next(3000))};
        PageLayout l =
            Layout(300 + next(3000), 300 + next(3000), 50 + next(600), 10 + next(400), 0, next(2));
        PrintLayoutPages(sketch, &l);
        ShortRect r;
        PrintContentRect(sketch, &l, &r);
        const int n = PrintPageCount(sketch, &l);
        ASSERT_GT(n, 0);
        // Probe a grid of content pixels, corners included.
        for (int py = 0; py <= 8; ++py) {
            for (int px = 0; px <= 8; ++px) {
                // Right and bottom are exclusive, so the last pixel is right - 1. Steps 0 and 8
                // land exactly on the first and last pixel.
                const int x = r.left + (r.right - 1 - r.left) * px / 8;
                const int y = r.top + (r.bottom - 1 - r.top) * py / 8;
                int hits = 0;
                for (int p = 1; p <= n; ++p) {
                    // The page is chosen through the setup record, not by an argument, and
                    // numbering starts at 1. A count of 0 would mean a gap between pages and 2 an
                    // overlap.
                    l.pageNumber = p;
                    ShortRect page;
                    ASSERT_TRUE(PrintPageRect(sketch, &l, &page));
                    if (x >= page.left && x < page.right && y >= page.top && y < page.bottom)
                        ++hits;
                }
                ASSERT_EQ(hits, 1) << "round " << round << " pixel " << x << "," << y;
            }
        }
        // One past the last page must be refused, which gives a print loop its end.
        l.pageNumber = n + 1;
        ShortRect beyond;
        EXPECT_FALSE(PrintPageRect(sketch, &l, &beyond));
    }
}

TEST_F(PrintLayoutTest, SetScaleUsesRealDivisionAndRestoresTheScreen) {
    PageLayout l = Layout(612, 792, 72, 100, 0, 0);
    // Replaces the fixture's 100, so the factor is 72 / 96 = 0.75. Integer division would give 0.
    // The step is then 612 / 0.75 = 816.
    PrefsGlobal().activeResolution = 96;
    PrintSetScale(&l);
    EXPECT_DOUBLE_EQ(PrintFactor, 0.75);
    EXPECT_EQ(PrintActive, 1);
    EXPECT_EQ(l.stepX, 816);
    PrintSetScale(nullptr);
    EXPECT_DOUBLE_EQ(PrintFactor, 1.0);
    EXPECT_EQ(PrintActive, 0);
}

TEST_F(PrintLayoutTest, MetricsScaleByFactorAndResolution) {
    PortInitDrawMetrics();
    // The copy has to be taken before scaling, because PrintScaleMetrics changes the global record
    // in place.
    const DrawMetricsRecord screen = DrawMetrics;
    PrintScaleMetrics(600, 9.0); // r = 6
    EXPECT_EQ(DrawMetrics.pointSize, screen.pointSize * 6);
    EXPECT_EQ(DrawMetrics.thickPrintWidth, int(screen.thickPrintWidth * 6 * 0.5 + 1.5));
    // Lengths in the layout follow the factor 9, while point size and line width follow the
    // resolution ratio 6. A cell area grows with the square, 9 * 9 = 81.
    EXPECT_DOUBLE_EQ(DrawMetrics.axisTickMinSpacing, screen.axisTickMinSpacing * 9);
    EXPECT_EQ(DrawMetrics.gridMinCellArea, screen.gridMinCellArea * 81);
    EXPECT_EQ(DrawMetrics.cellMarginH, screen.cellMarginH * 9);
    PrintEnd(sketch);
    EXPECT_EQ(DrawMetrics.pointSize, screen.pointSize);
}

TEST_F(PrintLayoutTest, ContentExtentOfPointsAndOfAnEmptySketch) {
    ObjectRecord* a = Free(10, 10);
    ObjectRecord* b = Free(40, 30);
    (void)a;
    (void)b;
    EXPECT_TRUE(PrintContentExtent(0));
    const ShortRect points = sketch->contentExtent;
    // The points lie 30 pixels apart, so the bound leaves room for their drawn size but not for a
    // page-sized or stale extent.
    EXPECT_LT(points.right - points.left, 60);
    sketch->contentExtent = kShortRectEmpty;
    SketchRecord* empty = SketchCreate(0, nullptr);
    {
        // PrintContentExtent takes no sketch and works on the current one. The scope must close
        // before the empty sketch is destroyed, or the current sketch would be a freed one.
        SketchCurrentScope scope(empty);
        EXPECT_FALSE(PrintContentExtent(0));
    }
    SketchDestroy(empty);
}

} // namespace
