// Plots and loci drawn through their families: pieces broken at gaps, polylines of at most 400
// points with coincident ends, straight runs painted once, and families of segments and
// polygons drawn member by member.
// clang-format off
#include "tests/platform/render_fixture.h"
// clang-format on
#include "engine/core/memory.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/locus.h"
#include "platform/qt/draw_gp.h"
#include "platform/qt/render/render_plot.h"
#include "tests/objects/expr_test_objects.h"
#include "tests/objects/function_fixture.h"
#include "tests/platform/recording_device.h"

#include <cmath>
#include <cstring>
#include <set>

namespace rendertest {
namespace {

// Plots on a 400 x 300 view with the graph's origin at its centre. The frame pointer refers to the
// system's own data, so the conversions below use its current origin and unit.
class LocusPaint : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Makes sin(x) take its argument in radians, one wave per 2 pi units of the axis.
        sketch->angleUnit = UnitRadians;
        Resize(400, 300);
        ShortRect r;
        PortClientRectLogical(&canvas, &r);
        canvas.updateRect = {r.left, r.top, r.right, r.bottom};
        system = GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
        ASSERT_NE(system, nullptr);
        Drag(ObjParent(ObjParent(system, 0), 0), 200, 150); // the origin in the middle
        frame = CoordSystemDataOf(system);
    }
    void TearDown() override {
        if (canvas.gp) PortGpEnd(canvas.gp);
        canvas.gp = nullptr;
        // Some tests direct the canvas to a device that is local to the test body; it has to point
        // at its own buffer again before the base fixture takes over.
        CanvasSetCurrent(&canvas, canvas.back);
        RenderTest::TearDown();
    }
    // The range is in graph units, so a caller thinking in pixel columns converts with ArgumentAt
    // first. Range and sample count go straight into the finished plot, the count last.
    ObjectRecord* Plot(const char* text, double t0, double t1, int n) {
        ObjectRecord* f = objtest::MakeFunction(text);
        ObjectRecord* plot = Make(ProdFunctionPlot, {f, system});
        CurveDataOf(plot)->r.start = t0;
        CurveDataOf(plot)->r.end = t1;
        LocusSetSampleCount(plot, n);
        return plot;
    }
    // PixelX and ArgumentAt are inverses along the horizontal axis; changing one means changing
    // the other.
    double PixelX(double t) const { return frame->originX + frame->unitX * t; }
    double ArgumentAt(double x) const { return (x - frame->originX) / frame->unitX; }

    ObjectRecord* system = nullptr;
    const CoordSystemData* frame = nullptr;
};

TEST_F(LocusPaint, OneOverXIsDrawnAsTwoPiecesWithNothingAcrossTheAsymptote) {
    ObjectRecord* plot = Plot("1/x", -10, 10, 600);
    RecordingDevice d;
    CanvasSetCurrent(&canvas, &d);
    KindDraw(&canvas, plot, KindSampledCurve);
    // The column of x = 0, the middle of the view. The samples run to large values of opposite
    // sign on its two sides, so a stroke joining them would be a tall false line.
    const double asymptote = PixelX(0);
    int left = 0, right = 0;
    for (const auto& line : d.polylines) {
        // Has to stop the test on failure, since the side is read from line[0] further down.
        ASSERT_GE(line.size(), 2u);
        EXPECT_LE(line.size(), 400u);
        // The two comparisons differ only when neighbouring points lie on opposite sides, so each
        // stroke of each piece is checked.
        for (size_t i = 1; i < line.size(); ++i)
            EXPECT_FALSE((line[i - 1].x < asymptote) != (line[i].x < asymptote))
                << line[i - 1].x << " to " << line[i].x;
        (line[0].x < asymptote ? left : right) += 1;
    }
    // Only the presence of each branch is required, not one piece per branch, because a long
    // branch may be divided at 400 points.
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(LocusPaint, AThousandVisibleSamplesAreThreeRunsWithCoincidentEnds) {
    // A wave across the view, every sample inside it.
    ObjectRecord* plot = Plot("sin(x)", ArgumentAt(20), ArgumentAt(380), 1000);
    ASSERT_TRUE(plot->exists);
    RecordingDevice d;
    PrefsGlobal().antiAliasing = 2;
    // Smooth drawing needs this context, begun on the same device the canvas is switched to; with
    // it the device records the curve among its anti-aliased polylines.
    canvas.gp = PortGpBegin(&d);
    CanvasSetCurrent(&canvas, &d);
    KindDraw(&canvas, plot, KindSampledCurve);
    ASSERT_EQ(d.aaPolylines.size(), 3u);
    EXPECT_EQ(d.aaPolylines[0].size(), 400u);
    EXPECT_EQ(d.aaPolylines[1].size(), 400u);
    // Each run after the first repeats the last point of the one before: 1000 samples and 2
    // repeats make 1002 = 400 + 400 + 202.
    EXPECT_EQ(d.aaPolylines[2].size(), 202u);
    // Without the shared point there would be a gap of one stroke between two runs.
    for (size_t k = 1; k < d.aaPolylines.size(); ++k) {
        EXPECT_EQ(d.aaPolylines[k - 1].back().x, d.aaPolylines[k].front().x);
        EXPECT_EQ(d.aaPolylines[k - 1].back().y, d.aaPolylines[k].front().y);
    }
}

TEST_F(LocusPaint, AStraightRunPaintsWhatThePolylineWouldOnce) {
    RecordingDevice d;
    d.image.FillRect({0, 0, 400, 300}, kWhite);
    d.SelectPen({PenSolid, 0, kBlack});
    // A line includes its first pixel but not its last. From 10 to 20 it paints 10 to 19, and
    // backwards from 20 to 10 it paints 20 to 11, so the direction shows in the result.
    const DrawPoint forward[2] = {{10, 5}, {20, 5}}, back[2] = {{20, 8}, {10, 8}};
    PolylineWithEnds(&d, forward, 2);
    PolylineWithEnds(&d, back, 2);
    for (int x = 8; x <= 22; ++x) {
        EXPECT_EQ(d.image.PixelAt(x, 5) == kBlack, x >= 10 && x <= 19) << x;
        EXPECT_EQ(d.image.PixelAt(x, 8) == kBlack, x >= 11 && x <= 20) << x;
    }
    // Back and forth over the same pixels: one stroke.
    d.polylines.clear();
    // All four points lie in column 30 and the first stroke, from 40 to 60, already covers the
    // turns at 45 and 50. One line of two points is enough.
    const DrawPoint zigzag[4] = {{30, 40}, {30, 60}, {30, 45}, {30, 50}};
    PolylineWithEnds(&d, zigzag, 4);
    ASSERT_EQ(d.polylines.size(), 1u);
    EXPECT_EQ(d.polylines[0].size(), 2u);
}

TEST_F(LocusPaint, FamiliesOfSegmentsAndPolygonsDrawEachMember) {
    ObjectRecord* c = Free(200, 150);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c, Free(260, 150)});
    // These parameters place the driver at (260, 150), the rightmost point of a circle of radius
    // 60.
    ObjectRecord* driver = Make(ProdPointOnPath, {circle}, Reals({1, 0}));
    ObjectRecord* fixed = Free(200, 40);
    ObjectRecord* segment = Make(ProdSegment, {driver, fixed});
    ObjectRecord* other = Free(330, 40);
    ObjectRecord* triangle = Make(ProdPolygon, {driver, fixed, other});
    // Builds the locus of an object as the driver goes round the circle. The chain from driver to
    // traced object becomes the parent list, a list of 0 meaning that there is none, and the
    // update after creation computes the samples.
    auto locusOf = [&](ObjectRecord* traced) {
        int failure = 0;
        PtrList parents = LocusDriverChain(traced, driver, circle, &failure);
        EXPECT_NE(parents, 0u);
        int16_t code = 0;
        ObjectRecord* locus = ObjCreate(ProdLocus, nullptr, parents, 0, 1, 0, &code);
        ObjUpdate(locus, nullptr, 1);
        EXPECT_TRUE(locus->exists);
        return locus;
    };
    ObjectRecord* segments = locusOf(segment);
    ObjectRecord* triangles = locusOf(triangle);
    EXPECT_EQ(segments->type, TypeLocusOfPaths);
    // Equal to the number of corners of the traced triangle.
    EXPECT_EQ(CurveDataOf(triangles)->familyParam, 3u);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    KindDraw(&canvas, segments, KindSampledCurve);
    const DrawColour s = segments->colour & 0xFFFFFF;
    // The member at the driver's start, from (260, 150) to (200, 40), passes (230, 95).
    EXPECT_TRUE(At(230, 95) == s || At(229, 95) == s || At(231, 95) == s);
    // The circle ends at y = 210 and the fixed points are at y = 40, so no member gets down to
    // 290.
    EXPECT_EQ(At(200, 290), kWhite);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    KindDraw(&canvas, triangles, KindSampledCurve);
    // Inside the first member, near its top edge; nothing far below the circle.
    EXPECT_NE(At(250, 50), kWhite);
    EXPECT_EQ(At(200, 290), kWhite);
    Save("locus_families");
}

TEST_F(LocusPaint, DotsTakeTheirSizeFromTheLineStyle) {
    // Eleven samples over 200 pixels are 20 apart: columns 100, 120, 140 and so on.
    ObjectRecord* plot = Plot("0", ArgumentAt(100), ArgumentAt(300), 11);
    ASSERT_GT(frame->originY, 10);
    CurveDataOf(plot)->r.discrete = 1;
    // The second sample, clear of the arrowhead at the domain's start.
    const int y = GeomPixel(frame->originY), x = GeomPixel(PixelX(ArgumentAt(120)));
    const DrawColour colour = plot->colour & 0xFFFFFF;
    // Half is the reach from the middle pixel, so the dots are 1, 3 and 5 pixels wide. Testing two
    // opposite corners shows that they are square, and one pixel further out the colour must be
    // gone.
    for (const auto& [style, half] : {std::pair{0, 0}, {1, 1}, {2, 2}}) {
        plot->lineStyle = style;
        PortEraseCanvas(&canvas, nullptr, nullptr);
        KindDraw(&canvas, plot, KindSampledCurve);
        EXPECT_EQ(At(x - half, y + half), colour) << style;
        EXPECT_EQ(At(x + half, y - half), colour) << style;
        EXPECT_NE(At(x + half + 1, y), colour) << style;
        EXPECT_NE(At(x, y - half - 1), colour) << style;
    }
}

TEST_F(LocusPaint, AParametricallyColouredLocusChangesColourAlongTheCurve) {
    ObjectRecord* c = Free(200, 150);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c, Free(280, 150)});
    ObjectRecord* a = Make(ProdPointOnPath, {circle}, Reals({1, 0}));
    ObjectRecord* far = Free(20, 150);
    // The circle has radius 80 about (200, 150) and the far point is at (20, 150), so the distance
    // runs from 100 to 260: a quarter to two thirds of the 0..400 range, enough for several
    // colours.
    ObjectRecord* distance = Make(ProdMeasureDistance, {a, far});
    // Coloured by the distance to a far point: a spectrum over 0..400 pixels (mode 0x12).
    ObjectRecord* coloured = Make(ProdParamColor, {a, distance}, ColourByValue(0x12, 0, 400));
    ASSERT_NE(coloured, nullptr);
    int failure = 0;
    PtrList parents = LocusDriverChain(coloured, a, circle, &failure);
    ASSERT_NE(parents, 0u);
    int16_t code = 0;
    ObjectRecord* locus = ObjCreate(ProdLocus, nullptr, parents, 0, 1, 0, &code);
    ObjUpdate(locus, nullptr, 1);
    // Confirms that the samples carry colours; otherwise the count below would be testing a plain
    // curve.
    ASSERT_EQ(CurveDataOf(locus)->colours, 1u);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    KindDraw(&canvas, locus, KindSampledCurve);
    std::set<DrawColour> seen;
    // The window leaves 10 pixels round the circle, so the whole curve is scanned.
    for (int y = 60; y < 240; ++y)
        for (int x = 110; x < 290; ++x)
            if (At(x, y) != kWhite) seen.insert(At(x, y));
    EXPECT_GE(seen.size(), 4u);
    // Its highlight ignores the members' colours.
    PortEraseCanvas(&canvas, nullptr, nullptr);
    // Painted alone on an erased buffer, so whatever is found comes from the highlight and not
    // from the coloured curve.
    KindDrawHighlight(&canvas, locus, KindSampledCurve);
    seen.clear();
    for (int y = 60; y < 240; ++y)
        for (int x = 110; x < 290; ++x)
            if (At(x, y) != kWhite) seen.insert(At(x, y));
    EXPECT_LE(seen.size(), 2u);
    Save("locus_parametric");
}

} // namespace
} // namespace rendertest
