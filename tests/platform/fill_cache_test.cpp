// Small anti-aliased ellipse fills blended from kept coverage give Qt's own pixels: random
// ellipses (fractional places and sizes, some at the device's edges, which Qt draws itself)
// under random clips and window origins, drawn twice so that the second pass uses what the
// first kept, each pass compared with Qt's painter over the same background; on a plain
// screen and on one of pixel ratio 2, where the coverage is kept in the screen's pixels.
#include "platform/qt/draw_image.h"
#include "platform/qt/fill_cache.h"
#include "platform/qt/tiled_paint.h"

#include <QImage>
#include <QPainter>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <utility>

namespace {

constexpr int kWidth = 120, kHeight = 90;

struct Fill {
    double x, y, w, h;
    uint32_t colour; // 0x00BBGGRR
};

void CopyInto(ImageDevice& device, const QImage& from) {
    QImage& pixels = device.MutableImage();
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(const_cast<uchar*>(std::as_const(pixels).scanLine(y)), from.constScanLine(y),
                    size_t(from.width()) * 4);
}

class FillCache : public testing::TestWithParam<double> {};

TEST_P(FillCache, KeptCoverageGivesQtsPixels) {
    const double ratio = GetParam();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-8, 128), size(0.5, 16), frac(0, 1);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF), pixel(0, 0xFFFFFF), coin(0, 3);
    std::uniform_int_distribution<int> origin(-6, 6), corner(0, 100), side(0, 80);
    ImageDevice device(kWidth, kHeight, ratio);
    const int width = int(kWidth * ratio), height = int(kHeight * ratio);
    ASSERT_EQ(device.Image().size(), QSize(width, height));
    for (int scene = 0; scene < 60; ++scene) {
        std::vector<Fill> fills;
        for (int i = 0; i < 40; ++i) {
            Fill f{place(random), place(random) * 0.75, size(random), size(random), colour(random)};
            if (coin(random) == 0) f.x = std::round(f.x), f.y = std::round(f.y) + frac(random);
            if (coin(random) == 0) f.h = f.w; // a point mark's circle
            fills.push_back(f);
        }
        const int ox = origin(random), oy = origin(random);
        const bool clipped = coin(random) != 0;
        const DrawRect clip{corner(random), corner(random) * 3 / 4, 0, 0};
        const DrawRect clipRect{clip.left, clip.top, clip.left + side(random),
                                clip.top + side(random)};
        device.SetWindowOrigin(ox, oy);
        device.SetClipRect(clipped ? &clipRect : nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            QImage expected(width, height, QImage::Format_RGB32);
            expected.setDevicePixelRatio(ratio);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    expected.setPixel(x, y, 0xFF000000u | pixel(random));
            CopyInto(device, expected);
            QPainter painter(&expected);
            if (clipped)
                painter.setClipRect(QRect(clipRect.left - ox, clipRect.top - oy,
                                          clipRect.right - clipRect.left,
                                          clipRect.bottom - clipRect.top));
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.translate(-ox + 0.5, -oy + 0.5);
            painter.setPen(Qt::NoPen);
            for (const Fill& f : fills) {
                painter.setBrush(
                    QColor(int(f.colour & 0xFF), int(f.colour >> 8 & 0xFF), int(f.colour >> 16)));
                painter.drawEllipse(QRectF(f.x, f.y, f.w, f.h));
                device.AaFillEllipse(f.x, f.y, f.w, f.h, false, f.colour, 0, true);
            }
            painter.end();
            device.Flush();
            ASSERT_EQ(expected, device.Image()) << "scene " << scene << " pass " << pass;
        }
    }
}

// Marks at whole-pixel steps from each other (points at whole coordinates, a grid) share one
// kept coverage for each size and place within a pixel, and still give Qt's pixels wherever
// they lie; marks the device's edge cuts keep their own.
TEST_P(FillCache, MarksAtWholePixelStepsShareTheirCoverage) {
    const double ratio = GetParam();
    const int width = int(kWidth * ratio), height = int(kHeight * ratio);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(250, 240, 200));
    QImage expected = image.copy();
    const QColor colour(20, 60, 180);
    PixelTarget target{reinterpret_cast<uint32_t*>(image.bits()),
                       width,
                       width,
                       height,
                       0,
                       0,
                       width - 1,
                       height - 1,
                       colour.rgba()};
    const QTransform m(ratio, 0, 0, ratio, 0.5 * ratio - 3, 0.5 * ratio + 2);
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(m);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    FillCoverageCache cache;
    cache.BeginPass(size_t(width) * size_t(height));
    int marks = 0;
    for (int j = -1; j < 10; ++j)
        for (int i = -1; i < 13; ++i)
            for (const double d : {4.0, 6.5}) {
                const double x = i * 10 + 0.25 - d / 2, y = j * 9 + 0.75 - d / 2;
                ASSERT_TRUE(cache.FillEllipse(x, y, d, d, m, target));
                painter.drawEllipse(QRectF(x, y, d, d));
                ++marks;
            }
    painter.end();
    EXPECT_EQ(image, expected);
    // Two sizes inside, and the marks the edges cut (the first and last row and column).
    EXPECT_LT(cache.Size(), size_t(marks) / 2);
    EXPECT_GE(cache.Size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(PixelRatios, FillCache, testing::Values(1.0, 2.0));

// At pixel ratio 2 the painter's transform scales: the cache keeps the coverage of the screen's
// pixels, up to what it takes in them.
TEST(FillCache, TakesTheScaleOfAPixelRatio) {
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImage expected = image.copy();
    const QColor colour(200, 40, 10);
    PixelTarget target{
        reinterpret_cast<uint32_t*>(image.bits()), 80, 80, 60, 0, 0, 79, 59, colour.rgba()};
    // The ratio, the half-pixel shift and a window origin.
    const QTransform m(2, 0, 0, 2, 1.0 - 6, 1.0 + 4);
    FillCoverageCache cache;
    cache.BeginPass(80 * 60);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(cache.FillEllipse(10.3, 7.6, 5, 5, m, target));
        EXPECT_EQ(cache.Size(), 1u);
    }
    EXPECT_FALSE(cache.FillEllipse(20, 20, 8, 8, m, target)); // 16 pixels across
    EXPECT_FALSE(cache.FillEllipse(20, 20, 4, 4, QTransform(2, 0, 0, -2, 0, 60), target));
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(m);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int pass = 0; pass < 2; ++pass)
        painter.drawEllipse(QRectF(10.3, 7.6, 5, 5));
    painter.end();
    EXPECT_EQ(image, expected);
}

} // namespace

// Passes over marks of which a few move each time, with a budget holding about half of them:
// marks kept, given up, blended from the scratch image unkept, and the index packed, still give
// Qt's pixels; what is held stays within the budget's reach.
TEST(FillCache, ABudgetTooSmallForThePassKeepsQtsPixels) {
    constexpr int kW = 160, kH = 120;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(-4, 164), size(2, 9);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    std::uniform_int_distribution<int> pick(0, 399);
    std::vector<Fill> fills;
    for (int i = 0; i < 400; ++i)
        fills.push_back(
            {place(random), place(random) * 0.75, size(random), size(random), colour(random)});
    FillCoverageCache cache;
    const QTransform m(1, 0, 0, 1, 0.5 - 3, 0.5 + 2);
    const size_t pixels = 1500; // about 200 marks' worth
    for (int pass = 0; pass < 12; ++pass) {
        for (int moved = 0; moved < 20; ++moved)
            fills[size_t(pick(random))].x += 0.37;
        QImage image(kW, kH, QImage::Format_RGB32);
        image.fill(QColor(30, 140, 90));
        QImage expected = image.copy();
        PixelTarget target{
            reinterpret_cast<uint32_t*>(image.bits()), kW, kW, kH, 0, 0, kW - 1, kH - 1, 0};
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(m);
        painter.setPen(Qt::NoPen);
        cache.BeginPass(pixels);
        for (const Fill& f : fills) {
            const QColor c(int(f.colour & 0xFF), int(f.colour >> 8 & 0xFF), int(f.colour >> 16));
            target.colour = c.rgba();
            ASSERT_TRUE(cache.FillEllipse(f.x, f.y, f.w, f.h, m, target));
            painter.setBrush(c);
            painter.drawEllipse(QRectF(f.x, f.y, f.w, f.h));
        }
        painter.end();
        ASSERT_EQ(image, expected) << "pass " << pass;
        EXPECT_GT(cache.Size(), 100u) << "pass " << pass;
        EXPECT_LT(cache.Size(), 400u) << "pass " << pass;
        EXPECT_LE(cache.BytesHeld(), 4 * cache.Budget()) << "pass " << pass;
    }
}

// The program's maximised view drawing 100 000 point marks, twice: the coverage kept is held to
// the view's pixels, not to the number of marks, and the second pass gives the same pixels.
TEST(FillCache, KeptCoverageIsBoundedByTheView) {
    constexpr int kW = 1220, kH = 842;
    ImageDevice device(kW, kH);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(-10, kW + 10), y(-10, kH + 10);
    std::vector<std::pair<double, double>> points(100000);
    for (auto& p : points)
        p = {x(random), y(random)};
    QImage first;
    for (int pass = 0; pass < 2; ++pass) {
        device.MutableImage().fill(Qt::white);
        device.BeginPass();
        for (size_t i = 0; i < points.size(); ++i) {
            const double d = i % 5 == 0 ? 8 : 4; // the point mark's two sizes
            device.AaFillEllipse(points[i].first, points[i].second, d, d, false, 0x2040C0, 0, true);
        }
        device.Flush();
        const size_t budget = FillCoverageCache::kBytesPerPixel * kW * kH;
        EXPECT_LE(device.KeptBytes(), 2 * budget) << "pass " << pass;
        EXPECT_GT(device.KeptBytes(), budget / 4) << "pass " << pass;
        if (pass == 0)
            first = device.Image().copy();
        else
            EXPECT_EQ(device.Image(), first);
    }
}

// The same through the threads' tiles, in passes over the areas a drag repaints (each pass
// shares its area out afresh, so a tile meets other marks each time): all the caches together
// hold no more than a few times the view's budget.
TEST(FillCache, TilesTogetherStayWithinTheViewsBudget) {
    constexpr int kW = 1220, kH = 842;
    ImageDevice back(kW, kH);
    TiledPaint tiles;
    std::mt19937 random(9);
    std::uniform_real_distribution<double> x(0, kW), y(0, kH);
    std::vector<std::pair<double, double>> points(100000);
    for (auto& p : points)
        p = {x(random), y(random)};
    const size_t before = FillCoverageCache::BytesHeldByAll();
    const DrawRect areas[] = {{0, 0, kW, kH},       {0, 0, 700, 842},    {300, 0, 1220, 500},
                              {100, 200, 900, 842}, {0, 100, 1220, 600}, {500, 300, 1220, 842},
                              {0, 0, 1220, 300},    {200, 0, 640, 842}};
    for (const DrawRect& area : areas) {
        back.BeginPass();
        ASSERT_TRUE(tiles.Begin(&back, area));
        tiles.SetClipRect(&area);
        for (size_t i = 0; i < points.size(); ++i) {
            const auto [px, py] = points[i];
            if (px + 8 < area.left || px > area.right || py + 8 < area.top || py > area.bottom)
                continue;
            const double d = i % 5 == 0 ? 8 : 4;
            tiles.AaFillEllipse(px, py, d, d, false, 0x2040C0, 0, true);
        }
        tiles.Finish();
        // Each tile keeps what its latest area allows, and the latest areas of tiles left out
        // of a smaller sharing overlap the others': a few views' worth at most, where keeping
        // per tile up to a count of marks held several times the marks.
        EXPECT_LE(FillCoverageCache::BytesHeldByAll() - before,
                  3 * FillCoverageCache::kBytesPerPixel * kW * kH);
    }
}
