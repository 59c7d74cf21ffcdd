// The Locus command's background search over the front sketch's selection, the command itself,
// and dragging a plot's domain ends along, against and across the curve under one undo step.
#include "engine/core/idle.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/selection.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/motion/domain_drag.h"
#include "engine/interaction/motion/keys.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/locus.h"
#include "platform/qt/unattended.h"
#include "tests/objects/expr_test_objects.h"
#include "tests/objects/function_fixture.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>

namespace {

// Each test sets a selection, steps the search by running idle tasks itself, and reads the outcome
// from the answer and from the enabled state of the menu item registered here.
class LocusCommandTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        sketch->angleUnit = UnitRadians;
        // The search looks at the front sketch's selection, so the test sketch has to be in front
        // before any test selects objects.
        SketchMakeFront();
        item = CmdItemRegister({0, 7, 0}, CmdConstructLocus);
        ASSERT_GE(item, 0);
        CmdItemSetState(item, 1, 45, 0, kHandlerLocus, 0);
    }
    void TearDown() override {
        // The search and the drag are ended first, while the objects they may refer to still
        // exist. The front sketch is then cleared, and the test sketch is made current again for
        // the base class to take down.
        LocusSearchStart(0, 0);
        LocusEndpointDragEnd();
        SketchSetCurrent(nullptr);
        SketchMakeFront();
        SketchSetCurrent(sketch);
        CmdItemsFree();
        ObjectsTest::TearDown();
    }
    bool Enabled() {
        int32_t enabled = 0;
        CmdItemGetState(item, nullptr, nullptr, &enabled, nullptr);
        return enabled != 0;
    }
    void Select(std::initializer_list<ObjectRecord*> objects) {
        SelClear();
        for (ObjectRecord* o : objects)
            SelAdd(o);
        // The menu refresh would start a search of its own before this test's.
        CmdGroupsClear();
    }
    // Runs the search one idle pass at a time; the passes it took.
    int RunSearch() {
        LocusSearchStart(item, 1);
        int passes = 0;
        // The limit of 100 turns a search that never ends into a wrong pass count instead of a
        // hang.
        while (LocusSearchRunning() && passes < 100) {
            IdleTasksRun();
            ++passes;
        }
        return passes;
    }
    int item = -1;
};

TEST_F(LocusCommandTest, APointOnACircleDrivesTheMidpointsLocus) {
    ObjectRecord* c = Free(200, 200);
    ObjectRecord* rim = Free(260, 200);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c, rim});
    // The parameter is a direction from the centre. With a radius of 60 and screen y growing
    // downward, (0, 1) puts A at (200, 140), the height checked again after the command has moved
    // the driver along the circle.
    ObjectRecord* a = Make(ProdPointOnPath, {circle}, Reals({0, 1}));
    ObjectRecord* p = Free(400, 100);
    ObjectRecord* m = Make(ProdMidpoint, {Make(ProdSegment, {a, p})});
    Select({a, m});
    EXPECT_EQ(RunSearch(), 2); // the candidates, then A
    ObjectRecord *traced = nullptr, *driver = nullptr, *path = nullptr;
    ASSERT_TRUE(LocusSearchAnswer(&traced, &driver, &path));
    EXPECT_EQ(traced, m);
    EXPECT_EQ(driver, a);
    EXPECT_EQ(path, circle);
    EXPECT_TRUE(Enabled());
    // The handler takes the answer the search has left, and the new locus becomes the only
    // selected object.
    HandlerLocus(0);
    ASSERT_EQ(SelCount(), 1);
    ObjectRecord* locus = sketch->selectionHead;
    EXPECT_EQ(locus->production, ProdLocus);
    EXPECT_EQ(locus->type, TypeLocus);
    EXPECT_TRUE(locus->exists);
    int n = 0;
    ObjectRecord* const* ps = ObjParents(locus, &n);
    // The traced point comes first, then the path and the driver, then what lies between the
    // driver and the traced point, which ends the list a second time. Here only the segment lies
    // between.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(ps[0], m);
    EXPECT_EQ(ps[1], circle);
    EXPECT_EQ(ps[2], a);
    EXPECT_EQ(ps[4], m);
    // The driver is back where it was.
    EXPECT_NEAR(PointPosition(a).y, 140, 1e-9);
    // One undo takes the locus away.
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_FALSE(ObjInList(locus));
}

// Neither point lies on a path, so neither can drive the other. One pass gathers the candidates
// and one pass goes to each point, three in all; the item stays enabled until the last of them has
// failed.
TEST_F(LocusCommandTest, TwoFreePointsDisableTheItemOnceBothHaveBeenTried) {
    ObjectRecord* a = Free(10, 10);
    ObjectRecord* b = Free(50, 50);
    Select({a, b});
    LocusSearchStart(item, 1);
    for (int pass = 1; pass <= 2; ++pass) {
        IdleTasksRun();
        EXPECT_TRUE(LocusSearchRunning()) << pass;
        EXPECT_TRUE(Enabled()) << pass;
    }
    IdleTasksRun();
    EXPECT_FALSE(LocusSearchRunning());
    EXPECT_FALSE(Enabled());
    // Drops prompts recorded earlier, so the count of one below belongs to the handler alone.
    PortTakeRecordedPrompts();
    HandlerLocus(0); // no answer: the alert, nothing made
    // The last object is still the second point, which shows that no locus was added to the
    // sketch.
    EXPECT_EQ(sketch->lastObject, b);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Alert);
}

TEST_F(LocusCommandTest, ChangingTheSelectionEndsTheSearch) {
    ObjectRecord* c = Free(200, 200);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c, Free(260, 200)});
    ObjectRecord* a = Make(ProdPointOnPath, {circle}, Reals({1, 0}));
    ObjectRecord* m = Make(ProdMidpoint, {Make(ProdSegment, {a, Free(0, 0)})});
    Select({a, m});
    LocusSearchStart(item, 1);
    IdleTasksRun();
    SelRemove(m);
    // Keeps the menu refresh from starting a new search for the changed selection, which would
    // hide that the old one ended.
    CmdGroupsClear();
    IdleTasksRun();
    EXPECT_FALSE(LocusSearchRunning());
    EXPECT_FALSE(Enabled());
    EXPECT_FALSE(LocusSearchAnswer(nullptr, nullptr, nullptr));
}

// Works on the plot of y = x/2 over [-2, 2]. The straight line gives the curve one direction on
// screen, so the expected change for a drag can be worked out by hand.
class DomainDragTest : public LocusCommandTest {
protected:
    void SetUp() override {
        LocusCommandTest::SetUp();
        f = objtest::MakeFunction("x/2");
        system = GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
        plot = Make(ProdFunctionPlot, {f, system});
        d = CurveDataOf(plot);
        d->r.start = -2;
        d->r.end = 2;
        LocusSetSampleCount(plot, 100);
        // The drags need an end that can be taken hold of, which an arrow end is.
        ASSERT_EQ(d->finishState, CurveEndArrow);
    }
    // Gives the first or last sample in whole pixels, the unit in which presses and moves arrive.
    ShortPoint End(bool start) {
        const PointSample* s = CurvePointSample(d, start ? 0 : int(d->r.count) - 1);
        return {GeomPixel(s->x), GeomPixel(s->y)};
    }
    // Rounds to whole pixels, so the distance really travelled can differ a little from the one
    // asked for.
    ShortPoint Offset(ShortPoint p, double dx, double dy) {
        return {int16_t(p.x + std::lround(dx)), int16_t(p.y + std::lround(dy))};
    }
    ObjectRecord* f = nullptr;
    ObjectRecord* system = nullptr;
    ObjectRecord* plot = nullptr;
    SampledCurveData* d = nullptr;
};

// The limit holds for each axis separately: (4, -4) hits although it is about 5.7 pixels away,
// while (5, 0) misses. Starting a drag obeys the same limit.
TEST_F(DomainDragTest, TheEndIsHitWithinFourPixels) {
    const ShortPoint e = End(false);
    EXPECT_TRUE(LocusEndpointHit(plot, Offset(e, 4, -4)));
    EXPECT_FALSE(LocusEndpointHit(plot, Offset(e, 5, 0)));
    EXPECT_FALSE(LocusEndpointHit(plot, Offset(e, 0, -5)));
    EXPECT_TRUE(LocusEndpointHit(plot, Offset(End(true), -4, 0)));
    EXPECT_FALSE(LocusEndpointDragBegin(plot, Offset(e, 5, 0)));
}

// The end moves by the scale times the full pixel distance; the curve's direction only decides the
// sign. Straight up by 10 pixels gives a positive product with (2, -1), so it counts as +10
// pixels, not as the 4.5 of its projection.
TEST_F(DomainDragTest, DragsAlongAgainstAndAcrossTheCurve) {
    const ShortPoint e = End(false);
    // The press is one pixel off on both axes, yet travel is measured from the end itself, as the
    // expected lengths below are.
    ASSERT_TRUE(LocusEndpointDragBegin(plot, Offset(e, 1, 1)));
    const double k = LocusEndpointDragScale();
    ASSERT_GT(k, 0);
    // y = x/2 rises to the right: on screen the curve goes right and up by (2, -1).
    const double ux = 2 / std::sqrt(5.0), uy = -1 / std::sqrt(5.0);
    const struct {
        double dx, dy, change;
    } moves[] = {
        {10 * ux, 10 * uy, 10 * k},    // along
        {-10 * ux, -10 * uy, -10 * k}, // against
        {0, -10, 10 * k},              // across, the side of the curve's direction
        {0, 10, -10 * k},
    };
    for (const auto& m : moves) {
        const ShortPoint to = Offset(e, m.dx, m.dy);
        // Ten pixels along the curve are (8.94, -4.47), rounded to (9, -4), a length of 9.85. The
        // expected change is scaled by that length, since 10 would miss the tolerance.
        const double length = std::hypot(to.x - e.x, to.y - e.y);
        LocusEndpointDragMove(to);
        EXPECT_NEAR(d->r.start, -2, 1e-12);
        // Each move is measured from the domain as it was at the start of the drag, 2, so the four
        // moves do not add up.
        EXPECT_NEAR(d->r.end, 2 + m.change * length / 10, 1e-9) << m.dx << ',' << m.dy;
    }
    LocusEndpointDragEnd();
    // The whole drag is one step named "Resize Plot".
    char text[256] = "Undo^A";
    UndoMenuText(text, 51);
    EXPECT_NE(std::string(text).find("Resize Plot"), std::string::npos) << text;
    // One step back undoes all four moves and restores exactly 2; UndoStep(0) then goes forward
    // again.
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_EQ(d->r.end, 2);
    EXPECT_EQ(UndoStep(0), 0);
    EXPECT_NE(d->r.end, 2);
}

TEST_F(DomainDragTest, TheStartDraggedPastTheFinishExchangesThem) {
    const ShortPoint s = End(true);
    ASSERT_TRUE(LocusEndpointDragBegin(plot, s));
    const double k = LocusEndpointDragScale();
    // Along the curve by the length of the domain and 20 pixels more.
    const double pixels = 4 / k + 20;
    LocusEndpointDragMove(Offset(s, pixels * 2 / std::sqrt(5.0), -pixels / std::sqrt(5.0)));
    EXPECT_NEAR(d->r.start, 2, 1e-9);
    EXPECT_GT(d->r.end, 2);
    EXPECT_LE(d->r.start, d->r.end);
}

TEST_F(DomainDragTest, PlusAndMinusScaleTheSamplesOfSelectedCurves) {
    LocusResizeSamples(plot, 600);
    Select({plot});
    EXPECT_TRUE(KeysChar('+'));
    // 600 x 1.33. The two factors are not inverses, so plus followed by minus ends at 598, not
    // 600.
    EXPECT_EQ(d->r.count, 798u);
    EXPECT_TRUE(KeysChar('-'));
    EXPECT_EQ(d->r.count, 598u); // 798 x 0.75, truncated
    SelClear();
    // With no curve selected the key is not taken and the count stays as it was.
    EXPECT_FALSE(KeysChar('+'));
    EXPECT_EQ(d->r.count, 598u);
}

// A ray bounds its path at parameter 0, so the finish stops there instead of changing places with
// the start as a plot's ends do.
TEST_F(LocusCommandTest, ALocusOnARayKeepsItsFinishAtTheStartWhenDraggedPastIt) {
    ObjectRecord* ray = Make(ProdRay, {Free(100, 100), Free(150, 100)});
    ObjectRecord* driver = Make(ProdPointOnPath, {ray}, Reals({0.5}));
    ObjectRecord* m = Make(ProdMidpoint, {Make(ProdSegment, {driver, Free(100, 200)})});
    int failure = 0;
    PtrList parents = LocusDriverChain(m, driver, ray, &failure);
    ASSERT_NE(parents, 0u);
    int16_t code = 0;
    ObjectRecord* locus = ObjCreate(ProdLocus, nullptr, parents, 0, 1, 0, &code);
    ObjUpdate(locus, nullptr, 1);
    SampledCurveData* d = CurveDataOf(locus);
    ASSERT_EQ(d->r.endKind, uint32_t(PathEndsOne));
    EXPECT_EQ(d->startState, CurveEndSquare); // the ray's own end
    ASSERT_EQ(d->finishState, CurveEndArrow);
    const PointSample* last = CurvePointSample(d, int(d->r.count) - 1);
    const ShortPoint end{GeomPixel(last->x), GeomPixel(last->y)};
    ASSERT_TRUE(LocusEndpointDragBegin(locus, end));
    // Far back along the ray, past its start.
    LocusEndpointDragMove({int16_t(end.x - 400), end.y});
    // The finish stops at the start; the computation then takes the driver's own parameter
    // back into the domain.
    EXPECT_EQ(d->r.start, 0);
    // The finish was stopped at 0, then moved out to 0.5 because the domain has to contain the
    // driver's parameter, which was 0.5 when the driver was made.
    EXPECT_EQ(d->r.end, 0.5);
    LocusEndpointDragEnd();
}

} // namespace
