// Coordinate systems: spacing ladder, snapping, grid hits, the fitted system, showing and
// hiding, grid forms with undo and redo, plotted points and the stored record.
#include "engine/core/marks.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/straight.h"
#include "platform/qt/port_sketch.h"
#include "tests/objects/objects_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <cmath>

namespace {

using objtest::ObjectsTest;

constexpr double kPi = 3.14159265358979323846;

class CoordSystemTest : public ObjectsTest {
protected:
    // The base fixture goes first because it provides the sketch written to at the end. The
    // resolution is picked for round numbers: 101.6 dots per inch divided by 2.54 centimetres per
    // inch is 40.
    void SetUp() override {
        ObjectsTest::SetUp();
        view.emplace(ShortRect{0, 0, 600, 400});
        // One centimetre is 40 pixels.
        UnitsSetScreenResolution(101.6);
        sketch->distanceUnit = UnitCentimetres;
    }
    // The resolution is not a field of the sketch, so it is set back by hand; otherwise 101.6
    // would stay in force after the test.
    void TearDown() override {
        view.reset();
        UnitsSetScreenResolution(100);
        ObjectsTest::TearDown();
    }
    // The engine's test program has no views: the view fitting and the new origin use.
    std::optional<ViewStandIn> view;
    // Gives a reference, so a test can also write a field such as the form directly, without the
    // changes to the unit point that GridFormChange makes.
    static CoordSystemData& Data(ObjectRecord* s) { return *CoordSystemDataOf(s); }
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a failure the caller receives the null pointer.
    ObjectRecord* NewSystem(int form = GridFormSquare) {
        ObjectRecord* s = GraphCreateCoordSystem(0, 0, 1, form, kGraphNoExtent, kGraphNoExtent);
        EXPECT_NE(s, nullptr);
        return s;
    }
    static ObjectRecord* VerticalUnitPoint(ObjectRecord* system) {
        return ObjParent(ObjParent(system, 1), 1);
    }
};

TEST(GridLadder, SpacingsClimbAndDescendInPhase) {
    // Each expected spacing is the unit times 1, 2 or 5 and a power of ten, the smallest such
    // value not below 35. From 100 the ladder goes down to 50, as the next rung, 20, is too small;
    // from 8 it climbs over 16 to 40. A unit of exactly 35 stays, so the minimum itself is
    // allowed.
    const struct {
        double unit, spacing;
    } single[] = {{100, 50}, {8, 40}, {40, 40}, {35, 35}, {1, 50}, {1000, 50}, {0.001, 50}};
    for (const auto& k : single) {
        double s = k.unit;
        GridLadderSingle(&s, 35);
        EXPECT_NEAR(s, k.spacing, 1e-9) << k.unit;
    }
    double x = 100, y = 100;
    // Both values are stepped in place, and equal units have to come out equal.
    GridLadderPair(&x, &y, 500, 15);
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 50);
    // A unit that is not finite (a unit circle dilated without bound) ends the ladder at once.
    for (double bad : {double(INFINITY), double(NAN), 0.0, -3.0}) {
        // Scaling infinity or zero leaves it unchanged, so a loop waiting for a large enough or
        // small enough spacing would never end. The value has to pass through both ladders
        // untouched.
        double s = bad, t = bad;
        GridLadderSingle(&s, 35);
        GridLadderPair(&s, &t, 500, 15);
        // NaN is not equal to itself, so it needs isnan where the other values can be compared
        // directly.
        EXPECT_TRUE(std::isnan(bad) ? std::isnan(s) : s == bad);
    }
}

TEST_F(CoordSystemTest, ANewSystemIsMarkedWithItsOriginInTheMiddleOfTheView) {
    ObjectRecord* s = NewSystem();
    ASSERT_TRUE(s->exists);
    EXPECT_EQ(sketch->marks.slots[MarkSlotCoordSystem].object, s);
    EXPECT_EQ(Data(s).originX, 300);
    EXPECT_EQ(Data(s).originY, 200);
    EXPECT_NEAR(Data(s).unitX, 40, 1e-9);
    EXPECT_NEAR(Data(s).unitY, 40, 1e-9);
    EXPECT_NEAR(Data(s).spacingX, 40, 1e-9);
    EXPECT_EQ(s->lineStyle, 1);
    // In the square form the horizontal unit point sets both units, so the vertical one is hidden
    // as superseded, a state distinct from hidden by the user.
    EXPECT_EQ(VerticalUnitPoint(s)->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(GridOfObject(ObjParent(ObjParent(s, 0), 0)), s);
    // One undo step takes the whole system away.
    EXPECT_EQ(UndoStep(1), 0);
    // The sketch was empty before, so after one undo no axis, origin or unit point may be left
    // behind.
    EXPECT_EQ(sketch->firstObject, nullptr);
}

TEST_F(CoordSystemTest, PlottingFarOutFitsARectangularSystem) {
    PlotPointsRequest r{};
    r.rectangular = 1;
    r.previous = 1;
    r.first = 1000;
    r.second = 2;
    PlotPointsApply(&r);
    ObjectRecord* s = sketch->marks.slots[MarkSlotCoordSystem].object;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Data(s).form, GridFormRectangular);
    // Half the view is 300 pixels wide and is made to hold 1100 units, a tenth more than the 1000
    // asked for. The point then lands about 272.7 pixels right of the origin, inside the view. Two
    // units upwards fit at 40 pixels each, so only the x unit shrinks, and units that differ need
    // the rectangular form.
    EXPECT_NEAR(Data(s).unitX, 300.0 / 1100, 1e-12);
    EXPECT_NEAR(Data(s).unitY, 40, 1e-12);
    ObjectRecord* point = sketch->selectionHead;
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->production, ProdPlotPointXY);
    EXPECT_NEAR(Pos(point).x, 300 + 1000 * 300.0 / 1100, 1e-9);
    EXPECT_NEAR(Pos(point).y, 200 - 80, 1e-9);
}

TEST_F(CoordSystemTest, ATinyViewStillGivesFiniteUnits) {
    // This view takes the place of the fixture's for the length of the test. Five units have to
    // fit in a single pixel, which must still not give a zero or infinite unit.
    ViewStandIn tiny(ShortRect{0, 0, 1, 1});
    ObjectRecord* s = GraphCreateCoordSystem(0, 0, 0, GridFormSquare, 5, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::isfinite(Data(s).unitX) && Data(s).unitX > 0);
    EXPECT_TRUE(s->exists);
}

TEST_F(CoordSystemTest, SnapsToUnitsOrToFifteenDegreeRays) {
    ObjectRecord* s = NewSystem();
    const double u = 40;
    // Only the form field is switched, as the snap is given the point and the system and nothing
    // else has to change.
    Data(s).form = GridFormRectangular;
    // In units the point is 3.4 across and 1.6 down, and each coordinate is rounded by itself, to
    // 3 and 2.
    GeomPoint p = GridSnapPoint({300 + 3.4 * u, 200 + 1.6 * u}, s);
    EXPECT_NEAR(p.x, 300 + 3 * u, 1e-9);
    EXPECT_NEAR(p.y, 200 + 2 * u, 1e-9);
    Data(s).form = GridFormPolar;
    // Forty degrees is 5 away from the 45 degree ray and 10 away from the 30 degree ray, so the
    // angle becomes 45, while the radius of 2.4 units becomes 2. The sine is subtracted because
    // screen y grows downwards.
    const double a = 40 * kPi / 180;
    p = GridSnapPoint({300 + 2.4 * u * std::cos(a), 200 - 2.4 * u * std::sin(a)}, s);
    EXPECT_NEAR(p.x, 300 + 2 * u * std::cos(kPi / 4), 1e-9);
    EXPECT_NEAR(p.y, 200 - 2 * u * std::sin(kPi / 4), 1e-9);
    // At the origin the radius is zero and there is no direction to round; the point must come
    // back exactly.
    p = GridSnapPoint({300, 200}, s);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
}

TEST_F(CoordSystemTest, GridHitsNearCrossingsAndPolarGridPoints) {
    ObjectRecord* s = NewSystem();
    // The hits lie on a grid point or within a few pixels of it: (342, 198) is 2 off in both
    // directions, while (345, 240) is 5 off and misses. For polar, (357, 143) is 80.6 pixels out
    // at 45 degrees and (369, 160) is 79.8 out at about 30 degrees, both near the second ring.
    // (360, 200) lies halfway between two rings.
    const struct {
        int form;
        int16_t x, y;
        bool hit;
    } cases[] = {
        {GridFormSquare, 340, 240, true},  {GridFormSquare, 342, 198, true},
        {GridFormSquare, 345, 240, false}, {GridFormSquare, 320, 220, false},
        {GridFormPolar, 380, 200, true},   {GridFormPolar, 300 + 57, 200 - 57, true},
        {GridFormPolar, 360, 200, false},  {GridFormPolar, 300 + 69, 200 - 40, true},
        {GridFormPolar, 300, 200, true},
    };
    for (const auto& k : cases) {
        Data(s).form = uint32_t(k.form);
        // The form was written directly, so the spacing has to be chosen again for it before the
        // hit test.
        GridChooseSpacing(s);
        const ShortPoint at{k.x, k.y};
        EXPECT_EQ(GridHitTest(&at, s), k.hit) << k.form << " at " << k.x << ',' << k.y;
    }
}

TEST_F(CoordSystemTest, GridFormChangesUndoAndRedo) {
    ObjectRecord* s = NewSystem();
    ObjectRecord* unitY = VerticalUnitPoint(s);
    // The call with 1 is used for its answer alone, the one with 0 to make the change.
    EXPECT_TRUE(GridFormChange(s, GridFormRectangular, 1));
    EXPECT_TRUE(GridFormChange(s, GridFormRectangular, 0));
    EXPECT_EQ(Data(s).form, GridFormRectangular);
    EXPECT_EQ(unitY->production, ProdUnitPointYRect);
    EXPECT_EQ(unitY->hidden, ObjShown);
    EXPECT_EQ(sketch->selectionHead, unitY);
    // The now free vertical unit point stretches the y unit alone.
    PointSetPosition(unitY, 300, 100, 1, nullptr, 0);
    // The comma expression clears the point's chain link and then passes the point, so the
    // recomputation starts from this one object. Its height of 200 - 100 = 100 pixels becomes the
    // y unit.
    ObjRecomputeDependants((unitY->chain = nullptr, unitY));
    EXPECT_NEAR(Data(s).unitY, 100, 1e-9);
    EXPECT_NEAR(Data(s).unitX, 40, 1e-9);
    EXPECT_EQ(UndoStep(1), 0); // the change
    EXPECT_EQ(Data(s).form, GridFormSquare);
    EXPECT_EQ(unitY->production, ProdUnitPointYSquare);
    EXPECT_EQ(unitY->hidden, ObjHiddenSuperseded);
    // Back in the square form the vertical point follows the horizontal unit again, so the 100
    // from the move is gone.
    EXPECT_NEAR(Data(s).unitY, 40, 1e-9);
    // An argument of 0 redoes what an argument of 1 took back.
    EXPECT_EQ(UndoStep(0), 0);
    EXPECT_EQ(Data(s).form, GridFormRectangular);
    EXPECT_EQ(unitY->production, ProdUnitPointYRect);
    EXPECT_EQ(unitY->hidden, ObjShown);
    EXPECT_NEAR(Pos(unitY).y, 100, 1e-9); // where it stood before the undo
    EXPECT_NEAR(Data(s).unitY, 100, 1e-9);
    // Polar is always possible and only records the form.
    EXPECT_TRUE(GridFormChange(s, GridFormPolar, 0));
    EXPECT_EQ(Data(s).form, GridFormPolar);
    // The production stays that of the rectangular form, so a polar system can keep units that
    // differ.
    EXPECT_EQ(unitY->production, ProdUnitPointYRect);
}

TEST_F(CoordSystemTest, AVerticalUnitPointOnTheOriginKeepsItsProduction) {
    // Axes built by hand on two unit points of the origin.
    ObjectRecord* o = Free(300, 200);
    int32_t horizontal = 1, vertical = 0;
    uint32_t rect = GridFormRectangular;
    ObjectRecord* ux = Make(ProdUnitPointX, {o}, Reals({40}));
    ObjectRecord* uy = Make(ProdUnitPointY, {o}, Reals({60}));
    ObjectRecord* ax = Make(ProdAxisByUnitPoint, {o, ux}, 0, &horizontal);
    ObjectRecord* ay = Make(ProdAxisByUnitPoint, {o, uy}, 0, &vertical);
    // The horizontal axis must come first, since the parent's position tells which unit it
    // supplies.
    ObjectRecord* s = Make(ProdCoordSystem, {ax, ay}, 0, &rect);
    ASSERT_TRUE(s->exists);
    EXPECT_NEAR(Data(s).unitY, 60, 1e-9);
    // The answer and the attempt have to agree: both refuse, and the point keeps its production.
    // Polar is still accepted below because it leaves the unit point alone.
    EXPECT_FALSE(GridFormChange(s, GridFormSquare, 1));
    EXPECT_FALSE(GridFormChange(s, GridFormSquare, 0));
    EXPECT_EQ(uy->production, ProdUnitPointY);
    EXPECT_TRUE(GridFormChange(s, GridFormPolar, 0));
}

TEST_F(CoordSystemTest, AUnitCircleSystemIsNeverRectangular) {
    ObjectRecord* c = Make(ProdCircleByPoint, {Free(300, 200), Free(350, 200)});
    // The definition is taken from the selection, so it must hold the circle and nothing else.
    SelClear();
    SelAdd(c);
    ObjectRecord* s = GraphCreateCoordSystem(GraphDefUnitCircle, 0, 1, GridFormSquare,
                                             kGraphNoExtent, kGraphNoExtent);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ObjParent(s, 0)->production, ProdAxisOfUnitCircle);
    // The radius, 350 - 300 = 50, serves as the unit of both axes. They cannot be stretched apart,
    // which rules out the rectangular form.
    EXPECT_NEAR(Data(s).unitX, 50, 1e-9);
    EXPECT_FALSE(GridFormChange(s, GridFormRectangular, 1));
    EXPECT_TRUE(GridFormChange(s, GridFormSquare, 1));
    EXPECT_TRUE(GridFormChange(s, GridFormPolar, 1));
}

TEST_F(CoordSystemTest, TheOriginOfASystemOnAFreeCircleIsANewFreePoint) {
    ObjectSpec spec{ProdIndependent, 0, 0, KindCircle, 1, TypeCircle, 0};
    int16_t code = 0;
    // The circle has no parents, so no point object stands at its centre. Its data are filled in
    // by hand, then the pixels are updated from them and it is marked as existing, all before it
    // is selected.
    ObjectRecord* c = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
    ASSERT_NE(c, nullptr);
    *CircleDataOf(c) = {250, 180, 30, 0, 0, 0};
    CircleUpdatePixels(c);
    c->exists = 1;
    SelClear();
    SelAdd(c);
    ObjectRecord* s = GraphCreateCoordSystem(GraphDefUnitCircle, 0, 1, GridFormSquare,
                                             kGraphNoExtent, kGraphNoExtent);
    ASSERT_NE(s, nullptr);
    ObjectRecord* origin = MarkFindOrigin(0);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->kind, KindPoint);
    EXPECT_EQ(origin->production, ProdIndependent);
    EXPECT_EQ(Pos(origin).x, 250);
    EXPECT_EQ(Pos(origin).y, 180);
    EXPECT_EQ(sketch->marks.slots[MarkSlotCenter].object, origin);
    // Marked as centre, it is the answer from now on.
    EXPECT_EQ(MarkFindOrigin(0), origin);
}

TEST_F(CoordSystemTest, HidingTakesTheAxesAndTheirPointsInOneStep) {
    ObjectRecord* s = NewSystem();
    ObjectRecord* origin = ObjParent(ObjParent(s, 0), 0);
    // Gives the origin a dependant outside the system, which is what keeps it visible when the
    // axes are hidden.
    ObjectRecord* other = Make(ProdSegment, {origin, Free(10, 10)});
    (void)other;
    GraphShowAxes(s, 0);
    EXPECT_EQ(s->hidden, ObjHiddenByUser);
    EXPECT_EQ(ObjParent(s, 0)->hidden, ObjHiddenByUser);
    EXPECT_EQ(ObjParent(ObjParent(s, 0), 1)->hidden, ObjHiddenByUser);
    EXPECT_EQ(origin->hidden, ObjShown); // a segment still stands on it
    // The superseded state must survive the hiding.
    EXPECT_EQ(VerticalUnitPoint(s)->hidden, ObjHiddenSuperseded);
    EXPECT_FALSE(GraphIsShown(s));
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_TRUE(GraphIsShown(s));
    EXPECT_EQ(ObjParent(s, 1)->hidden, ObjShown);
}

TEST_F(CoordSystemTest, GridOfObjectIsNoneBetweenTwoSystems) {
    ObjectRecord* first = NewSystem();
    ObjectRecord* origin = ObjParent(ObjParent(first, 0), 0);
    ObjectRecord* length = Make(ProdSegment, {Free(0, 0), Free(0, 70)});
    SelClear();
    SelAdd(origin);
    SelAdd(length);
    // The flags name the two selected objects as origin and unit length; the segment is 70 pixels
    // long, hence the units of 70.
    ObjectRecord* second = GraphCreateCoordSystem(GraphDefOrigin | GraphDefUnitLength, 0, 1,
                                                  GridFormSquare, kGraphNoExtent, kGraphNoExtent);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(ObjParent(ObjParent(second, 0), 0), origin);
    // The origin now belongs to both systems, so there is no single answer; the second system's
    // own axis still has one.
    EXPECT_EQ(GridOfObject(origin), nullptr);
    EXPECT_EQ(ObjParent(second, 0)->production, ProdAxisByUnitLength);
    EXPECT_NEAR(Data(second).unitX, 70, 1e-9);
    EXPECT_NEAR(Data(second).unitY, 70, 1e-9);
    EXPECT_EQ(GridOfObject(ObjParent(second, 1)), second);
}

TEST_F(CoordSystemTest, PlotPointsTogglesFormsAndEditsWithUndo) {
    sketch->angleUnit = UnitDegrees;
    PlotPointsRequest r{};
    PlotPointsPrepare(&r, 0);
    EXPECT_EQ(r.rectangular, 1);
    EXPECT_EQ(r.first, 1);
    // Angles are in degrees, as set in the sketch. Straight down is given as -90, the diagonal to
    // the lower right as 315.
    const struct {
        double x, y, r, theta;
    } cases[] = {
        {1, 1, std::sqrt(2.0), 45}, {-1, 0, 1, 180}, {0, -2, 2, -90}, {1, -1, std::sqrt(2.0), 315}};
    for (const auto& k : cases) {
        r.rectangular = 0;
        // A difference between the chosen form and the previous one triggers the conversion, which
        // also brings the previous one up to date. That is why the third call below, with nothing
        // switched, reports no change.
        r.previous = 1;
        r.first = k.x;
        r.second = k.y;
        EXPECT_TRUE(PlotPointsChanged(&r));
        EXPECT_NEAR(r.first, k.r, 1e-12);
        EXPECT_NEAR(r.second, k.theta, 1e-9);
        r.rectangular = 1;
        EXPECT_TRUE(PlotPointsChanged(&r));
        EXPECT_NEAR(r.first, k.x, 1e-12);
        EXPECT_NEAR(r.second, k.y, 1e-12);
        EXPECT_FALSE(PlotPointsChanged(&r));
    }
    r = PlotPointsRequest{};
    r.rectangular = r.previous = 1;
    r.first = 2;
    r.second = 1;
    PlotPointsApply(&r);
    ObjectRecord* point = sketch->selectionHead;
    ASSERT_NE(point, nullptr);
    ObjectRecord* s = ObjParent(point, 0);
    const double ox = Data(s).originX, u = Data(s).unitX;
    EXPECT_NEAR(Pos(point).x, ox + 2 * u, 1e-9);
    // With 1 the request is filled from the selected point, so the next apply edits it instead of
    // plotting another.
    PlotPointsPrepare(&r, 1);
    EXPECT_EQ(r.edited, point);
    r.rectangular = 0;
    r.first = 1;
    r.second = 90;
    PlotPointsApply(&r);
    EXPECT_EQ(point->production, ProdPlotPointPolar);
    // One unit at 90 degrees is straight above the origin, so x falls back to the origin's.
    EXPECT_NEAR(Pos(point).x, ox, 1e-9);
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_EQ(point->production, ProdPlotPointXY);
    EXPECT_NEAR(Pos(point).x, ox + 2 * u, 1e-9);
    EXPECT_EQ(UndoStep(0), 0);
    EXPECT_EQ(point->production, ProdPlotPointPolar);
}

TEST(GridRecord, StoredFormIsTwoBytesOfAKnownForm) {
    const struct {
        std::vector<uint8_t> bytes;
        int status;
        uint32_t form;
    } cases[] = {
        {{2, 0}, StatusOk, 2},
        {{1}, StatusDamaged, 9},
        {{0, 0, 0}, StatusDataLonger, 0},
        {{3, 0}, StatusObjectsSkipped, 9},
    };
    for (const auto& k : cases) {
        std::vector<uint8_t> bytes = k.bytes;
        // Starts at 9, which is no known form, to show whether the reader stored anything. One
        // byte is too short and form 3 is unknown, so both leave 9; with a surplus byte the form
        // is still read and the status reports the extra.
        uint32_t form = 9;
        StreamField f = objtest::FileToRecord(bytes, FieldItemPointer, &form);
        EXPECT_EQ(GridSerialize(&f), k.status) << bytes.size();
        EXPECT_EQ(form, k.form);
    }
}

} // namespace

// Printed and exported, the axes keep the screen's ticks and labels: the minimum tick spacing
// grows with the print factor, so the tick spacing is the screen's times the factor.
TEST_F(CoordSystemTest, PrintedTickSpacingIsTheScreensAtEveryPrintScale) {
    ObjectRecord* s = NewSystem();
    ASSERT_NE(s, nullptr);
    const struct {
        int dpi;
        double scale;
    } layouts[] = {{600, 100}, {600, 37}, {300, 250}, {150, 100}, {72, 5000}};
    for (int i = 0; i < 2; ++i) {
        ObjectRecord* axis = ObjParent(s, i);
        ASSERT_EQ(axis->kind, KindAxis);
        // A copy by value: the printing steps overwrite the axis data, which are put back from it
        // after each layout.
        const AxisData screen = *AxisDataOf(axis);
        for (const auto& k : layouts) {
            PageLayout layout;
            PageSetupInit(&layout);
            layout.pageWidth = 4800;
            layout.pageHeight = 6000;
            layout.resolution = k.dpi;
            layout.scale = k.scale;
            PrintBegin(sketch, 1, &layout);
            // What the axis's print drawing does before it draws.
            AxisData* a = AxisDataOf(axis);
            // PrintFactor is set by PrintBegin, so the unit can only be scaled after that call,
            // and the ticks are computed from the scaled unit.
            a->unit = screen.unit * PrintFactor;
            StraightUpdateScreen(axis);
            // The tolerance is relative, since the factor differs widely between the layouts.
            EXPECT_NEAR(a->tickSpacing, screen.tickSpacing * PrintFactor, 1e-9 * a->tickSpacing)
                << k.dpi << " dpi, " << k.scale << " %";
            EXPECT_EQ(a->ticksPerMajor, screen.ticksPerMajor) << k.dpi << " " << k.scale;
            EXPECT_EQ(a->ticksPerLabel, screen.ticksPerLabel) << k.dpi << " " << k.scale;
            *a = screen;
            // Ends the print state before the next layout begins, so factors do not build up.
            PrintEnd(sketch);
        }
        EXPECT_DOUBLE_EQ(AxisDataOf(axis)->tickSpacing, screen.tickSpacing);
    }
}
