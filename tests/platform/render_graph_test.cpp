// Grids, axes, polygon interiors and families painted offscreen, and the axis label numbers.
// clang-format off
#include "tests/platform/render_fixture.h"
// clang-format on
#include "engine/core/units.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/polygon.h"
#include "engine/objects/shape_family.h"
#include "tests/support/restore.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace rendertest {
namespace {

// A table of chosen values fixes both forms of the output, then a sweep compares the plain form
// with printf. The exponent comes back as an empty string in the plain form, which is how a caller
// can tell the two forms apart.
TEST(AxisNumbers, FormatLikePrintfWithoutTrailingZeros) {
    // The raised dot \xB7 stands in a literal of its own because a hex escape takes in every hex
    // digit after it: "\xB710" would be read as a single character code.
    const struct {
        double value;
        const char* text;
        const char* exponent;
    } cases[] = {
        {0.5, "0.5", ""},
        {2, "2", ""},
        {-3.25, "-3.25", ""},
        {9999999, "9999999", ""},
        {12000000,
         "1.2\xB7"
         "10",
         "7"},
        {0.0000005,
         "5\xB7"
         "10",
         "-7"},
        {-1.5e10,
         "-1.5\xB7"
         "10",
         "10"},
        {1e-6, "0.000001", ""},
    };
    for (const auto& k : cases) {
        char text[64], exponent[16];
        FormatAxisNumber(k.value, text, exponent);
        EXPECT_STREQ(text, k.text) << k.value;
        EXPECT_STREQ(exponent, k.exponent) << k.value;
    }
    // In the plain range the text is printf's "%f" without its trailing zeros.
    for (double v = -40; v <= 40; v += 0.125) {
        // The step 0.125 is a power of two, so the sum stays exact: after 320 steps from -40 it is
        // exactly 0 and this comparison catches it. A step of 0.1 could slip past.
        if (v == 0) continue; // the origin is never labelled; 0 takes the scientific form
        char text[64], exponent[16], expected[64];
        FormatAxisNumber(v, text, exponent);
        std::snprintf(expected, sizeof expected, "%f", v);
        std::string e = expected;
        // "-3.250000" becomes "-3.25". For "40.000000" the point stops the loop, so the zero of 40
        // survives and only "40." is left for the next line.
        while (e.back() == '0')
            e.pop_back();
        if (e.back() == '.') e.pop_back();
        EXPECT_EQ(text, e) << v;
        EXPECT_STREQ(exponent, "");
    }
}

// Draws one kind at a time through KindDraw instead of painting the window, so the fixture does by
// hand what Paint would do first, such as setting the update rectangle.
class GridPaint : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // 101.6 / 2.54 = 40 exactly, which puts the grid's crossings on whole pixels when the
        // origin is on one.
        UnitsSetScreenResolution(101.6); // a centimetre is 40 pixels
        sketch->distanceUnit = UnitCentimetres;
        system = GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
        ASSERT_NE(system, nullptr);
        // Two steps up: the system's first parent is the horizontal axis, and that axis's first
        // parent is the origin point. Dragging this point moves the whole grid.
        origin = ObjParent(ObjParent(system, 0), 0);
        colour = system->colour & 0xFFFFFF;
        ShortRect r;
        PortClientRectLogical(&canvas, &r);
        canvas.updateRect = {r.left, r.top, r.right, r.bottom};
    }
    // The resolution is not part of the sketch, so it would carry over into later tests if it were
    // not set back here.
    void TearDown() override {
        UnitsSetScreenResolution(100);
        RenderTest::TearDown();
    }
    // Puts the origin at (ox, oy) in view pixels and draws the grid alone on an erased buffer, so
    // one test can call it repeatedly. Line style 0 gives the dashed grid, 1 thin lines.
    void DrawGrid(int form, int lineStyle, double ox, double oy) {
        Drag(origin, ox, oy);
        CoordSystemDataOf(system)->form = uint32_t(form);
        // Chosen once the origin and the form are in place, so that the spacing is not one left
        // from the previous grid.
        GridChooseSpacing(system);
        system->lineStyle = lineStyle;
        PortEraseCanvas(&canvas, nullptr, nullptr);
        KindDraw(&canvas, system, KindCoordSystem);
    }
    // Allows for rounding along the row only; y has to be exact.
    bool NearColour(int x, int y, int within) {
        for (int dx = -within; dx <= within; ++dx)
            if (At(x + dx, y) == colour) return true;
        return false;
    }
    ObjectRecord* system = nullptr;
    ObjectRecord* origin = nullptr;
    DrawColour colour = 0;
};

TEST_F(GridPaint, DashedGridShowsDotsAtTheCrossingsOnly) {
    DrawGrid(GridFormSquare, 0, 100, 75);
    ASSERT_NEAR(CoordSystemDataOf(system)->spacingX, 40, 1e-9);
    // With the origin at (100, 75) and 40 pixels between lines, a crossing lies at (140, 115). Its
    // dot reaches 2 pixels each way, from 138 to 142, so 143 is already white.
    for (int x : {138, 140, 142})
        EXPECT_EQ(At(x, 115), colour) << x;
    EXPECT_EQ(At(140, 113), colour);
    EXPECT_EQ(At(143, 115), kWhite);
    EXPECT_EQ(At(120, 115), kWhite); // no line between the dots
    EXPECT_EQ(At(140, 95), kWhite);
    Save("grid_dashed");
    DrawGrid(GridFormSquare, 1, 100, 75); // thin: lines, no dots
    // The same two places that were white between the dots: (120, 115) is on a horizontal line,
    // (140, 95) on a vertical one. (142, 113) is 2 pixels off both, where a dot would have shown.
    EXPECT_EQ(At(120, 115), colour);
    EXPECT_EQ(At(140, 95), colour);
    EXPECT_EQ(At(142, 113), kWhite);
}

TEST_F(GridPaint, TheDefaultGreyGridPrintsDottedInDarkGrey) {
    // The system, the sketch and the preferences now agree on entry 8, which makes this the
    // default grey.
    system->colour = PrefsGlobal().doc.colors[8];
    sketch->colors[8] = system->colour;
    // The test does not set active back itself; that is left to this object when it goes out of
    // scope.
    testsupport::Restore<PrintTransformState> print(PrintTransform);
    PrintTransform.active = 1;
    RenderSetPrintToDevice(true);
    DrawGrid(GridFormSquare, 1, 100, 75);
    RenderSetPrintToDevice(false);
    // Row 115 is a grid line across all 200 columns. Asking for more than 40 pixels of each colour
    // rules out a solid line as well as an empty row.
    int grey = 0, white = 0;
    for (int x = 0; x < 200; ++x) {
        grey += At(x, 115) == 0x606060;
        white += At(x, 115) == kWhite;
    }
    EXPECT_GT(grey, 40);
    EXPECT_GT(white, 40);
}

TEST_F(GridPaint, PolarGridWithItsOriginOffTheViewDrawsTheOuterCircles) {
    // The origin is 300 pixels left of the view, so circles below 300 / 40 = 7.5 units do not
    // reach it and the first one seen has radius 8.
    DrawGrid(GridFormPolar, 1, -300, 75);
    ASSERT_NEAR(CoordSystemDataOf(system)->spacingY, 40, 1e-9);
    // Circles of radius 8, 9 and 10 units cross the row 30 pixels above the origin's.
    for (int k : {8, 9, 10}) {
        // Pythagoras on the row 30 pixels up, 900 being 30 squared. For k = 8: sqrt(320 * 320 -
        // 900) = 318.6, so x = 19; 9 and 10 give 59 and 99.
        const int x = int(std::lround(-300 + std::sqrt(40.0 * k * 40 * k - 900)));
        EXPECT_TRUE(NearColour(x, 45, 1)) << k;
    }
    // 40 and 80 fall between the crossings at 19, 59 and 99.
    EXPECT_EQ(At(40, 45), kWhite);
    EXPECT_EQ(At(80, 45), kWhite);
    // The ray at 0 degrees runs along the origin's row.
    EXPECT_EQ(At(5, 75), colour);
    EXPECT_EQ(At(195, 75), colour);
    Save("grid_polar_off_view");
}

TEST_F(GridPaint, AxesDrawTheirLineAndTicks) {
    Drag(origin, 100, 75);
    ObjectRecord* vertical = ObjParent(system, 1);
    ObjectRecord* horizontal = ObjParent(system, 0);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    KindDraw(&canvas, vertical, KindAxis);
    KindDraw(&canvas, horizontal, KindAxis);
    // One colour serves for both checks, which relies on the two axes being created alike.
    const DrawColour c = vertical->colour & 0xFFFFFF;
    EXPECT_EQ(At(100, 5), c);
    EXPECT_EQ(At(5, 75), c);
    // The origin's tick crosses the axis, unlabelled.
    EXPECT_EQ(At(97, 75), c);
    EXPECT_EQ(At(103, 75), c);
    Save("axes");
}

using PolygonPaint = RenderTest;

TEST_F(PolygonPaint, AlternateFillOfABowTieAndAPentagram) {
    // The order of the list is the order in which the corners are joined, so the same points
    // listed otherwise would make another figure. ObjUpdate follows creation so that the polygon
    // is computed before it is drawn.
    auto polygon = [&](std::initializer_list<GeomPoint> at) {
        std::vector<ObjectRecord*> points;
        for (const GeomPoint& p : at)
            points.push_back(Free(p.x, p.y));
        PtrList l = 0;
        PtrListNew(int(points.size()), int(points.size()), &l);
        for (size_t i = 0; i < points.size(); ++i)
            PtrListItems(l)[i] = points[i];
        int16_t code = 0;
        ObjectRecord* o = ObjCreate(ProdPolygon, nullptr, l, 0, 1, 0, &code);
        ObjUpdate(o, nullptr, 1);
        return o;
    };
    // The two diagonals cross at (50, 50), leaving a triangle against each vertical side. The
    // places above and below the crossing are outside.
    ObjectRecord* bow = polygon({{10, 10}, {90, 90}, {90, 10}, {10, 90}});
    const DrawColour c = bow->colour & 0xFFFFFF;
    // Masking ANDs the fill with what lies below, and white AND c is c, so the fill shows in its
    // own colour on the erased buffer.
    canvas.blendRop = RopMaskPen;
    KindDraw(&canvas, bow, KindPolygon);
    EXPECT_EQ(At(80, 50), c);
    EXPECT_EQ(At(20, 50), c);
    EXPECT_EQ(At(50, 20), kWhite);
    EXPECT_EQ(At(50, 80), kWhite);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    // Each corner is joined to the next but one, so the edges wind twice round the middle.
    // Alternate filling leaves such a region empty; a winding fill would cover it.
    ObjectRecord* star = polygon({{150, 10}, {179, 101}, {102, 45}, {198, 45}, {121, 101}});
    canvas.blendRop = RopMaskPen;
    KindDraw(&canvas, star, KindPolygon);
    EXPECT_EQ(At(150, 60), kWhite); // the centre is covered twice
    EXPECT_EQ(At(150, 25), c);      // a point of the star
    // Highlighted: a 3-pixel outline in the highlight colour over the fill.
    PortEraseCanvas(&canvas, nullptr, nullptr);
    star->highlight = DisplayHighlighted;
    KindDraw(&canvas, star, KindPolygon);
    EXPECT_EQ(At(102, 45), canvas.highlightColor);
    star->highlight = 0;
    Save("polygons");
}

// A buffer of circle samples iterated as a locus would.
struct Samples {
    std::vector<uint8_t> bytes;
    int size;
};
// Stops as soon as the callback returns false, so the receiver can end the walk early. The count
// follows from the buffer's length and the size of one sample.
void IterateSamples(void* ctx, ShapeSampleCallback callback, void* callbackContext) {
    auto* s = static_cast<Samples*>(ctx);
    const int n = int(s->bytes.size()) / s->size;
    for (int i = 0; i < n; ++i)
        if (!callback(callbackContext, s->bytes.data() + i * s->size, i)) return;
}

using FamilyPaint = RenderTest;

TEST_F(FamilyPaint, CircleFamiliesDrawEveryMemberAndHighlightAboutSixteen) {
    ObjectRecord* centre = Free(100, 75);
    ObjectRecord* rim = Free(110, 75);
    ObjectRecord* circle = Make(ProdCircleByPoint, {centre, rim});
    Samples s{{}, kCircleSampleSize};
    const ShapeSampleWriter write = ShapeFamilyTable[FamilyCircles].getWriter(circle, 0, nullptr);
    // The writer records the circle as it stands, so each drag comes before its write. The last
    // step is i = 299: the rim at 110 + 59.8, radius 69.8.
    for (int i = 0; i < 300; ++i) {
        Drag(rim, 110 + i * 0.2, 75);
        s.bytes.resize(s.bytes.size() + kCircleSampleSize);
        // The address is worked out after the resize, which may have moved the buffer.
        write(circle, 0, s.bytes.data() + s.bytes.size() - kCircleSampleSize, nullptr);
    }
    const int32_t outlines = 0;
    ShapeFamilyTable[FamilyCircles].draw(&canvas, circle, &outlines, IterateSamples, &s);
    const DrawColour c = circle->colour & 0xFFFFFF;
    auto near = [&](int x) { return At(x - 1, 75) == c || At(x, 75) == c || At(x + 1, 75) == c; };
    EXPECT_TRUE(near(110)); // the first member
    EXPECT_TRUE(near(170)); // the last, of radius 69.8
    // Inside the smallest circle, whose radius is 10: only outlines are drawn.
    EXPECT_EQ(At(105, 75), kWhite);
    // Highlighted in the paint walk's pen: about sixteen of the 300 members.
    PortEraseCanvas(&canvas, nullptr, nullptr);
    canvas.current->SelectPen({PenSolid, 0, 0x0000FF});
    ShapeFamilyTable[FamilyCircles].highlight(&canvas, circle, &outlines, IterateSamples, &s);
    // Counts the runs of red to the right of the centre. Sixteen rings over 60 pixels are nearly 4
    // apart and stay separate; all 300 members, 0.2 apart, would merge into a few runs.
    int rings = 0;
    for (int x = 101; x < 175; ++x)
        if (At(x, 75) == 0x0000FF && At(x - 1, 75) != 0x0000FF) ++rings;
    EXPECT_GE(rings, 15);
    EXPECT_LE(rings, 18);
}

} // namespace
} // namespace rendertest
