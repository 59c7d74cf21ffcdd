// The selection census, the row programs over it, and the geometric predicates the programs
// ask for, checked against exact integer references.
#include "engine/core/labels.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/objects/measure.h"
#include "tests/interaction/command_fixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using cmdtest::CommandTest;

// Holds what one row evaluation returns, so that a single comparison checks five values together.
// Expected results are written as plain braces in member order: {10, 0, 0, 35, 1} means name 10,
// parameter 35, enabled. Inserting or moving a member would silently shift the meaning of the
// expectations below. The enabled member is compared as a number, so a result of 2 would not match
// an expected 1.
struct Outcome {
    int name, variant, handler;
    int32_t parameter;
    int enabled;
    bool operator==(const Outcome& o) const {
        return name == o.name && variant == o.variant && handler == o.handler &&
               parameter == o.parameter && enabled == o.enabled;
    }
};
// The test framework prints a failed comparison through this operator. The parameter appears in
// hexadecimal so that a mark in the high bits stays readable beside a small value: kBackgroundMark
// | 2 shows as 0x80000002. std::dec must follow, because std::hex stays in force on the stream.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{name " << o.name << ", variant " << o.variant << ", handler " << o.handler
               << ", parameter 0x" << std::hex << o.parameter << std::dec << ", "
               << (o.enabled ? "enabled" : "disabled") << "}";
}
// Bits 30 and 31 of the parameter. The lower bits stay free for a value, as in kBackgroundMark |
// 5. The second constant goes through an unsigned literal because 0x80000000 exceeds the positive
// range of int32_t; as a parameter it is negative.
constexpr int32_t kSelectionMark = 0x40000000, kBackgroundMark = int32_t(0x80000000u);

// The expectations rest on this layout. a, b, e, d are the corners of a square of side 100, and c
// continues the line from a through b. So ab and de are parallel, ae and bd cross at (50, 50), a,
// b, c are collinear with b in the middle, and e lies about 141 from a, off the circle that
// carries b and d. Moving a point changes many expected rows.
class CensusTest : public CommandTest {
protected:
    // The points are made before the constructions that take them as parents. As a result a and b
    // already have children in every test of this fixture, which the flag and "select children"
    // expectations depend on.
    void SetUp() override {
        CommandTest::SetUp();
        a = Free(0, 0);
        b = Free(100, 0);
        c = Free(200, 0);
        d = Free(0, 100);
        e = Free(100, 100);
        ab = Make(ProdSegment, {a, b});
        de = Make(ProdSegment, {d, e});
        ae = Make(ProdLine, {a, e});
        bd = Make(ProdLine, {b, d});
        circle = Make(ProdCircleByPoint, {a, b}); // radius 100 about a: b and d lie on it
        distance = Make(ProdMeasureDistance, {a, b});
    }
    // Runs the row's program on a fresh census of the selection.
    static Outcome Run(int row) {
        // The census is a snapshot, so it is retaken for each evaluation. A test may change the
        // selection or an object's fields and call Run directly, without a census of its own.
        SelCensus();
        // Starting from zero means that an output the program leaves untouched compares as 0, not
        // as a leftover of an earlier row.
        uint16_t name = 0, variant = 0, handler = 0;
        int32_t parameter = 0;
        const int enabled = SelEvaluateRow(row, -1, &name, &variant, &handler, &parameter);
        return {name, variant, handler, parameter, enabled};
    }
    // Assigned anew in SetUp for each test, since the framework builds a fresh fixture object per
    // test. The pointers are plain references; this class releases nothing through them.
    ObjectRecord *a, *b, *c, *d, *e, *ab, *de, *ae, *bd, *circle, *distance;
};

// Pins the answers for an empty selection, where the "All" flags do not agree with each other: the
// traced and label flags are true, while the free and text style flags are false. Code that reads
// one of the true ones cannot conclude from it that something is selected.
TEST_F(CensusTest, NothingSelected) {
    SelClear();
    SelCensus();
    for (int t = 0; t < kCensusTypeCount; ++t)
        EXPECT_EQ(Census.counts[t], 0) << t;
    EXPECT_EQ(Census.commonType, 0);
    EXPECT_FALSE(Census.flags[CensusAllTextStyled]);
    EXPECT_FALSE(Census.flags[CensusAllFree]);
    EXPECT_FALSE(Census.flags[CensusLabelPageApplies]);
    EXPECT_TRUE(Census.flags[CensusAllTraced]);
    EXPECT_TRUE(Census.flags[CensusAllLabelsShown]);
    EXPECT_FALSE(Census.flags[CensusNoSketch]);
    // Both outputs start with values a summary would have to replace, but only the return value is
    // checked when nothing is selected.
    int type = -1;
    bool plural = true;
    EXPECT_FALSE(SelGetSummary(&type, &plural));
}

// Recomputes the counters independently by asking TypeIsA for each chosen object and type. One
// object adds to the counter of its own type and to those of its ancestors, so the counters can
// add up to more than the five objects.
TEST_F(CensusTest, CountersHoldEveryTypeAnObjectIsAndTheCommonTypeIsTheNearestAncestor) {
    Select({a, ab, circle, distance, ae});
    SelCensus();
    const std::vector<ObjectRecord*> chosen = {a, ab, circle, distance, ae};
    // Starts at 1 because type 0 stands for "no common type", the value expected for an empty
    // selection.
    for (int t = 1; t < kCensusTypeCount; ++t) {
        int n = 0;
        for (ObjectRecord* o : chosen)
            n += TypeIsA(o->type, t);
        EXPECT_EQ(Census.counts[t], n) << TypeTable[t].name;
    }
    // A point, a circle and a measurement meet only at the root type. Narrowing the selection to a
    // segment and a line moves the common type down to TypeStraight.
    EXPECT_EQ(Census.commonType, TypeObject);
    Select({ab, ae});
    SelCensus();
    EXPECT_EQ(Census.commonType, TypeStraight);
    int type = 0;
    bool plural = false;
    EXPECT_TRUE(SelGetSummary(&type, &plural));
    EXPECT_EQ(type, TypeStraight);
    EXPECT_TRUE(plural);
    // A selection change after the census: the summary no longer describes it.
    SelAdd(a);
    EXPECT_FALSE(SelGetSummary(&type, &plural));
}

TEST_F(CensusTest, FlagsOfTheSelectedObjects) {
    Select({a, b});
    SelCensus();
    EXPECT_TRUE(Census.flags[CensusTwoDistinctPoints]);
    EXPECT_TRUE(Census.flags[CensusAllFree]);
    EXPECT_TRUE(Census.flags[CensusSomeHasChildren]);
    EXPECT_FALSE(Census.flags[CensusSomeHasParents]);
    EXPECT_TRUE(Census.flags[CensusAllPointsOrPaths]);
    // A different object at the coordinates of b. The flag must turn false for the pair, so
    // "distinct" is a matter of position and not of identity.
    ObjectRecord* twin = Free(100, 0);
    Select({b, twin});
    SelCensus();
    EXPECT_FALSE(Census.flags[CensusTwoDistinctPoints]);
    Select({a, ab});
    SelCensus();
    EXPECT_FALSE(Census.flags[CensusAllFree]);
    EXPECT_TRUE(Census.flags[CensusSomeHasParents]);
    // A measurement is neither point nor path: it breaks the "All" flag, while a alone keeps the
    // "Some" flag true.
    Select({a, distance});
    SelCensus();
    EXPECT_FALSE(Census.flags[CensusAllPointsOrPaths]);
    EXPECT_TRUE(Census.flags[CensusSomePointOrPath]);
}

// No construction of the landed kinds makes a NaN measurement yet; the value is set here as a
// later calculation could leave it.
TEST_F(CensusTest, AValueIsFiniteOnlyWhenItIsNeitherInfiniteNorNaN) {
    MeasureData* m = MeasureDataOf(distance);
    ASSERT_TRUE(m->defined);
    const double good = m->value;
    Select({distance});
    SelCensus();
    EXPECT_TRUE(Census.flags[CensusValuesFinite]);
    // The defined field stays set throughout this loop, so it is the value itself that has to
    // clear the flag.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        m->value = bad;
        SelCensus();
        EXPECT_FALSE(Census.flags[CensusValuesFinite]) << bad;
        // So the value can neither be marked as a distance nor define a unit.
        EXPECT_EQ(Run(CmdTransformMarkDistance).enabled, 0) << bad;
        // Name 98 is also what the row table expects when the selection offers nothing to define a
        // system from; a finite distance gives 115 instead.
        EXPECT_EQ(Run(CmdGraphDefineCoordSystem).name, 98) << bad;
    }
    m->value = good;
    // The opposite half of the rule: the number is good again, but an undefined measurement still
    // does not count as finite.
    m->defined = 0;
    SelCensus();
    EXPECT_FALSE(Census.flags[CensusValuesFinite]);
    m->defined = 1;
}

TEST_F(CensusTest, TracingLabelsAndStyles) {
    // With b traced and a not, "some" and "all" must differ. Writing the field directly is enough,
    // because the census that follows reads the current state of the objects.
    b->trace = 1;
    Select({a, b});
    SelCensus();
    EXPECT_TRUE(Census.flags[CensusSomeTraced]);
    EXPECT_FALSE(Census.flags[CensusAllTraced]);
    EXPECT_TRUE(Census.flags[CensusSomeTraceable]);
    EXPECT_FALSE(Census.flags[CensusSomeUntraceable]);
    // True already before the LabelShow calls below, while CensusAllLabelsShown is false at the
    // same moment. The two flags therefore answer different questions and cannot replace one
    // another.
    EXPECT_TRUE(Census.flags[CensusSomeShowsLabel]);
    // Labels: a point without its label shown bears no text to style.
    EXPECT_FALSE(Census.flags[CensusAllLabelsShown]);
    EXPECT_FALSE(Census.flags[CensusAllTextStyled]);
    LabelShow(a, 1, nullptr, 0);
    LabelShow(b, 1, nullptr, 0);
    // Without a new census the flags would still describe the points as they were before their
    // labels were shown.
    SelCensus();
    EXPECT_TRUE(Census.flags[CensusAllLabelsShown]);
    EXPECT_TRUE(Census.flags[CensusAllTextStyled]);
    EXPECT_TRUE(Census.flags[CensusCommonStyle]);
    EXPECT_TRUE(SelGetCommonStyle(nullptr));
}

// ---- the rows ---------------------------------------------------------------------------

TEST_F(CensusTest, RowProgramsOverTheEdgeCases) {
    // One line of the table. The selection is listed in the order of selecting, and that order is
    // part of the case: {a, b, c} disables the bisector, because b in the middle makes the outer
    // points collinear around it, while {a, c, b} enables it.
    struct Case {
        const char* what;
        std::vector<ObjectRecord*> selection;
        int row;
        Outcome expected;
    };
    // Extra points beside the fixture's square. f and g bring the interior case to seven points. h
    // is selected along with the measurement, which turns "mark distance" (name 37) into the case
    // with nothing to mark (name 32).
    ObjectRecord* f = Free(-50, 40);
    ObjectRecord* g = Free(-90, 200);
    ObjectRecord* h = Free(300, 300);
    // Segments against the circle of radius 100 about a. This one starts about 71 from the centre
    // and ends about 206 from it, so it crosses once. The next has both ends about 71 away and
    // does not cross. The line bd passes through two points of the circle. The three give the
    // expected names 19 enabled, 19 disabled and 20.
    ObjectRecord* outward = Make(ProdSegment, {Free(50, 50), Free(200, 50)});
    ObjectRecord* inside = Make(ProdSegment, {Free(-50, -50), Free(50, -50)});
    // Neighbouring cases mostly differ in one respect. With ab selected, the point d gives the
    // parallel row name 2, and d with e gives name 3. For the arc on a circle, d works as the
    // third point because b and d are both 100 from a, while e at 141 disables the row. A disabled
    // row is still expected to deliver its name.
    const Case cases[] = {
        {"nothing: Intersection", {}, CmdConstructIntersectPoint, {19, 0, 0, 0, 0}},
        {"two parallel segments", {ab, de}, CmdConstructIntersectPoint, {19, 0, 0, 0, 0}},
        {"two crossing lines", {ae, bd}, CmdConstructIntersectPoint, {19, 0, 0, 39, 1}},
        {"a line through a circle", {bd, circle}, CmdConstructIntersectPoint, {20, 0, 2, 0, 1}},
        {"a segment leaving a circle",
         {outward, circle},
         CmdConstructIntersectPoint,
         {19, 0, 2, 0, 1}},
        {"a segment inside a circle",
         {circle, inside},
         CmdConstructIntersectPoint,
         {19, 0, 0, 0, 0}},
        {"the middle point selected second", {a, b, c}, CmdConstructBisector, {10, 0, 0, 0, 0}},
        {"an outer point selected second", {a, c, b}, CmdConstructBisector, {10, 0, 0, 35, 1}},
        {"three points", {a, b, d}, CmdConstructInterior, {125, 7, 0, 37, 1}},
        {"four points", {a, b, e, d}, CmdConstructInterior, {125, 7, 0, 37, 1}},
        {"seven points", {a, b, c, d, e, f, g}, CmdConstructInterior, {14, 0, 0, 37, 1}},
        {"a circle", {circle}, CmdConstructInterior, {15, 0, 0, 41, 1}},
        {"points and a segment", {a, ab}, CmdConstructInterior, {13, 0, 0, 0, 0}},
        {"arc on circle: equal distances", {a, b, d}, CmdConstructArcOnCircle, {171, 0, 0, 119, 1}},
        {"arc on circle: unequal", {a, b, e}, CmdConstructArcOnCircle, {171, 0, 0, 0, 0}},
        {"arc on a circle's points", {circle, b, d}, CmdConstructArcOnCircle, {171, 0, 0, 115, 1}},
        {"arc on a circle: a point off it",
         {circle, b, e},
         CmdConstructArcOnCircle,
         {171, 0, 0, 0, 0}},
        {"arc through collinear points",
         {a, b, c},
         CmdConstructArcThroughPoints,
         {172, 0, 0, 0, 0}},
        {"arc through three points", {a, b, d}, CmdConstructArcThroughPoints, {172, 0, 0, 121, 1}},
        {"two distinct points: segment", {a, b}, CmdConstructSegmentByPoints, {11, 0, 1, 2, 1}},
        {"three points: segments", {a, b, d}, CmdConstructSegmentByPoints, {12, 0, 1, 2, 1}},
        {"two points: line", {a, b}, CmdConstructLineByPoints, {117, 0, 1, 67, 1}},
        {"a point and a line: parallel", {ab, d}, CmdConstructParallel, {2, 0, 0, 25, 1}},
        {"points and one line: parallels", {ab, d, e}, CmdConstructParallel, {3, 0, 0, 30, 1}},
        {"a point and lines: perpendiculars",
         {ab, ae, d},
         CmdConstructPerpendicular,
         {1, 0, 0, 0, 1}},
        {"centre and a distance", {a, distance}, CmdConstructCircleByRadius, {7, 0, 0, 15, 1}},
        {"centres and a segment", {d, e, ab}, CmdConstructCircleByRadius, {8, 0, 0, 20, 1}},
        {"a segment: midpoint", {ab}, CmdConstructMidpoint, {4, 0, 0, 10, 1}},
        {"segments: midpoints", {ab, de}, CmdConstructMidpoint, {5, 0, 0, 10, 1}},
        {"a path: point on", {circle}, CmdConstructPointOnObject, {22, 1, 3, 0, 1}},
        {"paths: points on", {ab, circle}, CmdConstructPointOnObject, {23, 1, 3, 0, 1}},
        {"two points: mark vector", {a, b}, CmdTransformMark, {34, 0, 5, 3, 1}},
        {"collinear points: mark ratio", {a, b, c}, CmdTransformMark, {31, 0, 5, 15, 1}},
        {"three points: mark angle", {a, b, d}, CmdTransformMark, {33, 0, 5, 6, 1}},
        {"a distance: mark distance", {distance}, CmdTransformMark, {37, 0, 5, 19, 1}},
        {"a measurement: nothing to mark", {h, distance}, CmdTransformMark, {32, 0, 5, 0, 1}},
        {"points and paths: translate", {a, ab, circle}, CmdTransformTranslate, {24, 0, 4, 0, 1}},
        {"with a value: no translate", {a, distance}, CmdTransformTranslate, {24, 0, 0, 0, 0}},
        {"reflect", {a}, CmdTransformReflect, {27, 0, 4, 3, 1}},
        {"collinear ratio", {a, b, c}, CmdMeasureRatio, {81, 0, 0, 82, 1}},
        {"not collinear: no ratio", {a, b, d}, CmdMeasureRatio, {81, 0, 0, 0, 0}},
        {"arc angle of points on a circle", {circle, b, d}, CmdMeasureArcAngle, {77, 0, 0, 65, 1}},
        {"two points: distance", {a, b}, CmdMeasureLengthDistance, {72, 0, 0, 95, 1}},
        {"a circle: radius", {circle}, CmdMeasureLengthDistance, {80, 0, 0, 79, 1}},
        {"a point: length/distance", {a}, CmdMeasureLengthDistance, {137, 0, 0, 0, 0}},
        {"a point: define origin", {a}, CmdGraphDefineCoordSystem, {113, 0, 26, 1, 1}},
        {"a circle: unit circle", {circle}, CmdGraphDefineCoordSystem, {114, 0, 26, 8, 1}},
        {"a distance: unit", {distance}, CmdGraphDefineCoordSystem, {115, 0, 26, 2, 1}},
        {"a point and a distance", {distance, a}, CmdGraphDefineCoordSystem, {115, 0, 26, 3, 1}},
        {"nothing marked: define", {ab, ae}, CmdGraphDefineCoordSystem, {98, 0, 26, 0, 1}},
        {"two points: hide", {a, b}, CmdDisplayHide, {47, 1, 10, 0, 1}},
        {"nothing: hide", {}, CmdDisplayHide, {46, 0, 0, 0, 0}},
        {"an untraced point", {a}, CmdDisplayTrace, {65, 1, 19, 0, 1}},
        {"a measurement only", {distance}, CmdDisplayTrace, {64, 0, 0, 0, 0}},
        {"a point and a measurement", {a, distance}, CmdDisplayTrace, {64, 0, 19, 0, 1}},
        {"a point: show label", {a}, CmdDisplayShowLabels, {129, 0, 34, 1, 1}},
        {"points: show labels", {a, b}, CmdDisplayShowLabels, {128, 0, 34, 1, 1}},
        {"a measurement: no separate label", {distance}, CmdDisplayShowLabels, {128, 0, 0, 0, 0}},
        {"animate the selection", {a}, CmdDisplayAnimate, {63, 1, 18, kSelectionMark, 1}},
        {"nothing to animate", {}, CmdDisplayAnimate, {62, 0, 0, 0, 0}},
        {"calculate", {}, CmdMeasureCalculate, {82, 0, 39, kBackgroundMark, 1}},
        {"plot points", {a}, CmdGraphPlotPoints, {105, 0, 29, kBackgroundMark, 1}},
        {"no function: plot new", {a}, CmdGraphPlotFunction, {109, 0, 39, kBackgroundMark | 5, 1}},
        {"delete", {a, ab}, CmdEditDelete, {69, 1, 21, 0, 1}},
        {"clear", {a}, CmdEditClear, {179, 1, 21, 0, 1}},
        {"clear without anything", {}, CmdEditClear, {180, 0, 0, 0, 0}},
        {"a parent: select children", {a}, CmdEditSelectChildren, {94, 0, 24, 1, 1}},
        {"free points: no parents", {a, b}, CmdEditSelectParents, {93, 0, 0, 0, 0}},
        {"movement of point pairs", {a, b, c, d}, CmdButtonMovement, {97, 0, 25, 3, 1}},
        {"odd number of points", {a, b, c}, CmdButtonMovement, {97, 0, 0, 0, 0}},
        {"scroll to one point", {a}, CmdButtonScroll, {147, 0, 25, 4, 1}},
        {"properties of one", {a}, CmdEditProperties, {134, 0, 36, 0, 1}},
        {"properties of two", {a, b}, CmdEditProperties, {134, 0, 0, 0, 0}},
        {"free points: iterate", {a, b}, CmdTransformIterate, {175, 0, 60, 0, 1}},
        {"coordinates", {a, b}, CmdMeasureCoordinates, {83, 0, 0, 97, 1}},
        {"one equation", {ae}, CmdMeasureEquation, {84, 0, 40, 0, 1}},
        {"tabulate a measurement", {distance}, CmdGraphTabulate, {194, 0, 0, 139, 1}},
        {"motion controller hidden", {}, CmdDisplayMotionController, {154, 0, 48, 1, 1}},
    };
    // The cases share one set of objects, so the selection is emptied first and then built one
    // object at a time to keep the listed order. A failure carries the label of its case.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SelClear();
        for (ObjectRecord* o : k.selection)
            SelAdd(o);
        EXPECT_EQ(Run(k.row), k.expected) << CommandRows()[k.row].name;
    }
}

// Follows the variant through the tracing states. For points alone, name 65 goes with 1 untraced,
// 3 partly and 2 fully traced. With a measurement in the selection, name 64 goes with 0, 9 and 8
// for the same states. The untraced values are in the table above.
TEST_F(CensusTest, TraceStatesAndTheLineStyleRule) {
    Select({a, b});
    b->trace = 1;
    EXPECT_EQ(Run(CmdDisplayTrace), (Outcome{65, 3, 19, 0, 1})); // partly traced
    a->trace = 1;
    EXPECT_EQ(Run(CmdDisplayTrace), (Outcome{65, 2, 19, 0, 1})); // checked
    // a is traced and the measurement does not count against it, so the variant is 8 and not the
    // partial 9.
    Select({a, distance});
    EXPECT_EQ(Run(CmdDisplayTrace), (Outcome{64, 8, 19, 0, 1}));
    b->trace = 0;
    Select({a, b, distance});
    EXPECT_EQ(Run(CmdDisplayTrace), (Outcome{64, 9, 19, 0, 1}));

    // The style value equals the parameter of its row: style 1 matches the thin row, which gets
    // variant 8, while the dashed row with parameter 0 gets variant 0.
    ab->lineStyle = 1;
    Select({ab});
    EXPECT_EQ(Run(CmdDisplayLineDashed), (Outcome{139, 0, 38, 0, 1}));
    EXPECT_EQ(Run(CmdDisplayLineThin), (Outcome{140, 8, 38, 1, 1}));
    // Styles 1 and 2 together give both matching rows the mixed variant 9. Shift adds 0x80 to the
    // parameter, so 1 becomes 0x81. The point a does not disturb the result here, but selected
    // alone it disables the row, although handler and parameter are still filled in.
    de->lineStyle = 2;
    Select({ab, de, a});
    CmdSetShiftState(1);
    EXPECT_EQ(Run(CmdDisplayLineThin), (Outcome{140, 9, 38, 0x81, 1}));
    EXPECT_EQ(Run(CmdDisplayLineThick), (Outcome{141, 9, 38, 0x82, 1}));
    EXPECT_EQ(Run(CmdDisplayLineDashed), (Outcome{139, 0, 38, 0x80, 1}));
    // The Shift state outlives the call that sets it. Left on, it could affect the next
    // expectation, which wants parameter 2 without 0x80.
    CmdSetShiftState(0);
    Select({a});
    EXPECT_EQ(Run(CmdDisplayLineThick), (Outcome{141, 0, 38, 2, 0}));
}

TEST_F(CensusTest, MotionAndShiftWordings) {
    // A real motion: the engine's own count of running controllers and speed range.
    Select({c});
    // Starts c moving, and the assertion below stops the test if nothing runs, since the later
    // wordings would then say nothing about motion.
    CmdAnimateSelection(0);
    ASSERT_TRUE(InteractionState() & ModeMotionRunning);
    // With nothing selected the motion rows carry kBackgroundMark. Once c is selected again
    // further down, the speed row carries kSelectionMark instead.
    SelClear();
    EXPECT_EQ(Run(CmdDisplayAnimate), (Outcome{123, 0, 33, kBackgroundMark, 1}));
    EXPECT_EQ(Run(CmdDisplayStopAnimation), (Outcome{163, 0, 32, kBackgroundMark, 1}));
    EXPECT_EQ(Run(CmdDisplayIncreaseSpeed), (Outcome{161, 0, 20, kBackgroundMark | 2, 1}));
    // For this row Shift changes name and handler, 163 to 150 and 32 to 44. For the text style and
    // colour rows below it changes only the parameter, from 0 to 1.
    CmdSetShiftState(1);
    EXPECT_EQ(Run(CmdDisplayStopAnimation), (Outcome{150, 0, 44, 0, 1}));
    CmdSetShiftState(0);
    // Pausing moves the animate row from name 123 to 124 and sets its low parameter bit, while the
    // speed row becomes disabled. The second toggle ends the pause before the selected point is
    // examined.
    MotionPauseToggle();
    ASSERT_TRUE(InteractionState() & ModeMotionPaused);
    EXPECT_EQ(Run(CmdDisplayAnimate), (Outcome{124, 0, 33, kBackgroundMark | 1, 1}));
    EXPECT_EQ(Run(CmdDisplayIncreaseSpeed), (Outcome{66, 0, 0, 0, 0}));
    MotionPauseToggle();
    // The animated point itself selected: its speed changes, it cannot be animated again.
    Select({c});
    EXPECT_EQ(Run(CmdDisplayDecreaseSpeed), (Outcome{67, 0, 20, kSelectionMark | 1, 1}));
    // The same result as for an empty selection with nothing to animate.
    EXPECT_EQ(Run(CmdDisplayAnimate), (Outcome{62, 0, 0, 0, 0}));
    MotionStopAll(0);
    ASSERT_FALSE(InteractionState() & ModeMotionRunning);
    // Text style and colour with Shift.
    LabelShow(a, 1, nullptr, 0);
    Select({a});
    EXPECT_EQ(Run(CmdDisplayTextStyle), (Outcome{142, 10, 42, 0, 1}));
    EXPECT_EQ(Run(CmdDisplayColorOther), (Outcome{157, 0, 47, 0, 1}));
    CmdSetShiftState(1);
    EXPECT_EQ(Run(CmdDisplayTextStyle), (Outcome{142, 10, 42, 1, 1}));
    EXPECT_EQ(Run(CmdDisplayColorOther), (Outcome{157, 0, 47, 1, 1}));
    CmdSetShiftState(0);
}

// a and b stay passed to Select before the sketch is taken away, so the disabled rows are not
// simply the result of an empty request.
TEST_F(CensusTest, WithoutASketchOnlyTheMotionControllerRowIsEnabled) {
    Select({a, b});
    SketchSetCurrent(nullptr);
    SelCensus();
    EXPECT_TRUE(Census.flags[CensusNoSketch]);
    for (int row = 0; row < CommandRowCount; ++row) {
        // Rows with another enabler are skipped; the claim in the test's name covers just those
        // served by enabler 1.
        if (CommandRows()[row].enabler != 1) continue;
        const Outcome o = Run(row);
        SCOPED_TRACE(CommandRows()[row].name);
        EXPECT_EQ(o.enabled, row == CmdDisplayMotionController ? 1 : 0);
    }
    // The final record's name.
    EXPECT_EQ(Run(CmdConstructPointOnObject).name, 21);
    // Name 46 is the wording for nothing selected; with a sketch, a and b would give 47.
    EXPECT_EQ(Run(CmdDisplayHide).name, 46);
    EXPECT_EQ(Run(CmdMeasureLengthDistance).name, 137);
    EXPECT_EQ(Run(CmdTransformIterate).name, 175);
    EXPECT_EQ(Run(CmdDisplayMotionController).name, 154);
    // Makes the fixture's sketch current again before the base fixture is torn down.
    SketchSetCurrent(sketch);
}

// Calls entry 3 of the enabler table directly instead of going through SelEvaluateRow, so the
// results seen are those of that enabler itself.
TEST_F(CensusTest, SplitMergeDecidesTheTextCasesItself) {
    auto ask = [] {
        SelCensus();
        uint16_t name = 0, variant = 0, handler = 0;
        // Starts at -1, unlike in Run, so an expected parameter of 0 shows that the enabler wrote
        // it.
        int32_t parameter = -1;
        const int enabled = CommandEnablerTable[3](-1, 0, &name, &variant, &handler, &parameter);
        return Outcome{name, variant, handler, parameter, enabled};
    };
    // An empty selection and a measurement with a point give the same disabled result. Shift is
    // what turns the second into an enabled case with name 61 and parameter 1.
    SelClear();
    EXPECT_EQ(ask(), (Outcome{54, 0, 14, 0, 0}));
    Select({distance, a});
    EXPECT_EQ(ask(), (Outcome{54, 0, 14, 0, 0})); // the split/merge module's case
    CmdSetShiftState(1);
    EXPECT_EQ(ask(), (Outcome{61, 0, 17, 1, 1}));
    // Two free points are no text case: the split/merge module offers to merge them.
    Select({a, b});
    EXPECT_EQ(ask(), (Outcome{58, 0, 15, 0, 1}));
    CmdSetShiftState(0);
}

// ---- predicates against exact references ------------------------------------------------

struct IntPoint {
    // Integers keep the references exact. With the coordinates drawn in these tests the products
    // and squares stay below a thousand million, far inside 64 bits, so a sign or a zero can be
    // trusted without a tolerance.
    int64_t x, y;
};
// Cross product of p - q and r - q. It is zero exactly when the three points lie on one line,
// which includes coinciding points. For (0, 0), (1, 1), (2, 0) it gives 1 + 1 = 2.
int64_t Cross(IntPoint p, IntPoint q, IntPoint r) {
    return (p.x - q.x) * (r.y - q.y) - (p.y - q.y) * (r.x - q.x);
}
// Scalar product of the same two vectors at q. For collinear points it is negative exactly when q
// lies strictly between the others: with q = (2, 0) and p = (0, 0), r = (5, 0) gives -6 and r =
// (1, 0) gives 2.
int64_t Dot(IntPoint p, IntPoint q, IntPoint r) {
    return (p.x - q.x) * (r.x - q.x) + (p.y - q.y) * (r.y - q.y);
}
// Left squared, because a square root would bring rounding into the equality tests.
int64_t Dist2(IntPoint p, IntPoint q) {
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}

// Supplies random integer positions to the engine and to the exact references alike, so that a
// predicate's answer can be compared with one free of rounding.
class PredicateTest : public CommandTest {
protected:
    // Small integers convert to double exactly, so the engine sees the same positions as the
    // references.
    ObjectRecord* At(IntPoint p) { return Free(double(p.x), double(p.y)); }
    // The fixed seed in a fresh fixture gives a test the same cases on every run, whichever tests
    // ran before. The distributions are left to the standard library, so another implementation
    // may draw other cases; the totals are therefore checked as lower bounds.
    std::mt19937 random{20261219};
    IntPoint Random(int range) {
        // Both ends are included. The braces below evaluate from left to right, so x is drawn
        // before y.
        std::uniform_int_distribution<int> v(-range, range);
        return {v(random), v(random)};
    }
    // Points of the circle of radius 25 about the origin with integer coordinates.
    IntPoint OnCircle25() {
        // Each entry satisfies x² + y² = 625, for instance 49 + 576 for (7, 24). The index range 0
        // to 11 is tied to the twelve entries and must change with them. Repeated draws may return
        // the same point.
        static const IntPoint points[] = {{25, 0},  {0, 25},   {-25, 0},  {0, -25},
                                          {7, 24},  {24, 7},   {-7, 24},  {24, -7},
                                          {15, 20}, {20, -15}, {-20, 15}, {-15, -20}};
        return points[std::uniform_int_distribution<int>(0, 11)(random)];
    }
};

TEST_F(PredicateTest, CollinearAndStraightAngleAgreeWithIntegerArithmetic) {
    int collinear = 0, straight = 0;
    for (int i = 0; i < 400; ++i) {
        IntPoint p[3] = {Random(30), Random(30), Random(30)};
        // Every other case on one line, so that both answers occur often.
        if (i % 2) {
            // Places p2 at p1 + k(p0 - p1). A negative k puts p1 between the others: p0 = (4, 2),
            // p1 = (1, 1), k = -2 gives p2 = (-5, -1) and a Dot of -20. A positive k leaves both
            // on one side, and k = 0 makes p2 coincide with p1.
            const int k = std::uniform_int_distribution<int>(-3, 3)(random);
            p[2] = {p[1].x + k * (p[0].x - p[1].x), p[1].y + k * (p[0].y - p[1].y)};
        }
        // The latest selected is p0: select p2, p1, p0.
        Select({At(p[2]), At(p[1]), At(p[0])});
        SelCensus();
        const bool onLine = Cross(p[0], p[1], p[2]) == 0;
        // Coinciding points give a Dot of 0, so they count as collinear but not as a straight
        // angle.
        const bool between = onLine && Dist2(p[0], p[1]) > 0 && Dot(p[0], p[1], p[2]) < 0;
        EXPECT_EQ(SelPredicate(1, -1), onLine) << i;
        EXPECT_EQ(SelPredicate(3, -1), between) << i;
        collinear += onLine;
        straight += between;
    }
    // The odd cases alone give 200 collinear triples. These bounds keep the test from passing on
    // answers that are nearly all "no".
    EXPECT_GT(collinear, 100);
    EXPECT_GT(straight, 30);
}

// Checks the predicate in two ways on the same coordinates: first with the centre selected before
// the points, then with a circle in place of the centre.
TEST_F(PredicateTest, ConcyclicAgreesWithIntegerArithmetic) {
    int yes = 0;
    for (int i = 0; i < 300; ++i) {
        const IntPoint centre = Random(20);
        const int n = std::uniform_int_distribution<int>(2, 5)(random);
        std::vector<IntPoint> points{centre}; // the earliest selected is the centre
        for (int k = 0; k < n; ++k) {
            // One case in three scatters the points freely. In the others they sit at distance 25
            // from the centre, so the expected answer is true in at least 200 of the 300 cases.
            IntPoint q = i % 3 == 0 ? Random(40) : OnCircle25();
            if (i % 3) q = {centre.x + q.x, centre.y + q.y};
            points.push_back(q);
        }
        SelClear();
        for (const IntPoint& q : points)
            SelAdd(At(q));
        SelCensus();
        bool reference = true;
        // The first point after the centre sets the radius, and the remaining ones are measured
        // against it.
        const int64_t r2 = Dist2(points[1], centre);
        for (size_t k = 2; k < points.size(); ++k)
            reference = reference && Dist2(points[k], centre) == r2;
        EXPECT_EQ(SelPredicate(2, -1), reference) << i;
        yes += reference;

        // The same points against a selected circle of the second point's radius.
        ObjectRecord* rim = At(points[1]);
        // The circle has its own centre and rim objects, and the selected points are new objects
        // at the same coordinates. The predicate must therefore judge by position, not by
        // parentage.
        ObjectRecord* c = Make(ProdCircleByPoint, {At(centre), rim});
        SelClear();
        for (size_t k = 1; k < points.size(); ++k)
            SelAdd(At(points[k]));
        // Here the circle is selected last, whereas the row table selects it first; its place in
        // the selection must not matter.
        SelAdd(c);
        SelCensus();
        reference = true;
        for (size_t k = 1; k < points.size(); ++k)
            reference = reference && Dist2(points[k], centre) == r2;
        EXPECT_EQ(SelPredicate(2, -1), reference) << i;
    }
    EXPECT_GT(yes, 100);
    // Fewer than two points and no circle.
    Select({At({1, 1})});
    // With nothing to contradict it the answer is true, so a true result does not show that enough
    // points are selected for an arc.
    SelCensus();
    EXPECT_TRUE(SelPredicate(2, -1));
}

// The exact number of points where a straight object (segment 14, ray 13 or line 12 from p
// through q) meets the circle about c with squared radius r2; -1 for the cases on a boundary
// (tangent, or a meeting point at an end) that the tolerances of the engine decide.
int StraightCircle(int shape, IntPoint p, IntPoint q, IntPoint c, int64_t r2) {
    // Puts p + t(q - p) into the circle's equation, giving At² + 2Bt + C = 0. B is half the linear
    // coefficient, hence no factors 2 and 4 in the roots. Example: p = c = (0, 0), q = (10, 0), r2
    // = 25 gives A = 100, B = 0, D = 2500 and t = ±0.5, so two meetings for a line and one for a
    // ray or segment. p and q must differ, or A is zero.
    const int64_t dx = q.x - p.x, dy = q.y - p.y;
    const int64_t A = dx * dx + dy * dy;
    const int64_t B = dx * (p.x - c.x) + dy * (p.y - c.y);
    const int64_t C = Dist2(p, c) - r2;
    const int64_t D = B * B - A * C; // roots t = (-B ± sqrt D) / A
    if (D < 0) return 0;
    if (D == 0) return -1;
    int n = 0;
    for (int sign : {-1, 1}) {
        // t >= 0  <=>  sign * sqrt D >= B ; t <= 1  <=>  sign * sqrt D <= A + B
        auto compare = [&](int64_t x) { // sign of (sign * sqrt D - x)
            // Compares without taking the root: the sign of x settles the easy half, and otherwise
            // the squares decide. For the negative root the order of the squares is reversed.
            if (sign > 0) return x < 0 ? 1 : (x * x < D ? 1 : (x * x == D ? 0 : -1));
            return x > 0 ? -1 : (x * x > D ? 1 : (x * x == D ? 0 : -1));
        };
        const int low = compare(B), high = compare(A + B);
        // A line has no ends and a ray only its start, so just the ends the shape possesses can
        // make the case undecided. One such root discards the whole case, even if the other is
        // clear.
        if ((shape != 12 && low == 0) || (shape == 14 && high == 0)) return -1;
        const bool inside = shape == 12 || (low > 0 && (shape == 13 || high < 0));
        n += inside;
    }
    return n;
}

// Solves p1 + t·d1 = p2 + s·d2 by cross products. Example: (0, 0)-(4, 0) and (1, -1)-(1, 3) give
// den = 16, t = 4 and s = 4, a quarter of the way along both, at (1, 0). Parallel objects return
// -1, whether or not they overlap.
int StraightStraight(int s1, IntPoint p1, IntPoint q1, int s2, IntPoint p2, IntPoint q2) {
    const int64_t d1x = q1.x - p1.x, d1y = q1.y - p1.y, d2x = q2.x - p2.x, d2y = q2.y - p2.y;
    const int64_t den = d1x * d2y - d1y * d2x;
    if (den == 0) return -1;
    const int64_t wx = p2.x - p1.x, wy = p2.y - p1.y;
    int64_t t = wx * d2y - wy * d2x, s = wx * d1y - wy * d1x; // parameters times den
    int64_t n = den;
    // The parameters are still multiplied by den. Flipping the three signs together keeps the
    // quotients and lets the range test below be simply 0 to n.
    if (n < 0) t = -t, s = -s, n = -n;
    // Returns 1 inside, 0 outside and -1 exactly on an end. A line is answered first because it
    // has no end to land on.
    auto in = [&](int shape, int64_t v) {
        if (shape == 12) return 1;
        if (v == 0 || (shape == 14 && v == n)) return -1;
        return v > 0 && (shape == 13 || v < n) ? 1 : 0;
    };
    const int a = in(s1, t), b = in(s2, s);
    // The undecided answer goes first: a parameter exactly on an end drops the case even where the
    // other object is clearly missed.
    if (a < 0 || b < 0) return -1;
    return a && b;
}

int CircleCircle(IntPoint c1, int64_t r1, IntPoint c2, int64_t r2) { // squared radii
    const int64_t q = Dist2(c1, c2);
    if (q == 0) return r1 == r2 ? -1 : 0;
    // Both conditions on the distance become "value < 2·sqrt(r1·r2)", which is tested by squaring:
    // k is the square of the right side, and a negative value passes at once. Equality means the
    // circles touch. Radii 5 and 5 at distance 8 give x = 14, y = -14 and k = 2500, so they meet
    // twice.
    const int64_t x = q - r1 - r2, y = r1 + r2 - q, k = 4 * r1 * r2;
    if (x * x == k || y * y == k) return -1;
    const bool near = x < 0 || x * x < k; // d < r1 + r2
    const bool far = y < 0 || y * y < k;  // d > |r1 - r2|
    return near && far ? 2 : 0;
}

TEST_F(PredicateTest, IntersectionCountsAgreeWithExactReferences) {
    const int shapes[] = {ProdSegment, ProdRay, ProdLine};
    // Runs parallel to the array above: the same index must name the same shape in both, or the
    // reference answers for another object than the engine.
    const int shapeType[] = {14, 13, 12};
    int compared = 0, counts[3] = {};
    for (int i = 0; i < 300; ++i) {
        // k changes with every case and m with every third, so nine consecutive cases pair each
        // shape with each other shape and with itself.
        const int k = i % 3, m = (i / 3) % 3;
        IntPoint p = Random(40), q = Random(40);
        // Coinciding points give no direction and would make A zero in the reference.
        if (p.x == q.x && p.y == q.y) continue;
        ObjectRecord* straight = Make(shapes[k], {At(p), At(q)});
        // Straight and circle.
        const IntPoint c = Random(30), rim = Random(30);
        const int64_t r2 = Dist2(c, rim);
        if (r2 > 0) {
            ObjectRecord* circle = Make(ProdCircleByPoint, {At(c), At(rim)});
            const int expected = StraightCircle(shapeType[k], p, q, c, r2);
            if (expected >= 0) {
                EXPECT_EQ(SelCountIntersections(straight, circle), expected) << i;
                // The count must not depend on the order of the arguments.
                EXPECT_EQ(SelCountIntersections(circle, straight), expected) << i;
                ++compared;
                ++counts[expected];
            }
            // Two circles.
            const IntPoint c2 = Random(30), rim2 = Random(30);
            const int64_t s2 = Dist2(c2, rim2);
            if (s2 > 0) {
                ObjectRecord* other = Make(ProdCircleByPoint, {At(c2), At(rim2)});
                const int two = CircleCircle(c, r2, c2, s2);
                if (two >= 0) {
                    EXPECT_EQ(SelCountIntersections(circle, other), two) << i;
                    ++compared;
                }
            }
        }
        // Two straight objects.
        IntPoint p2 = Random(40), q2 = Random(40);
        if (p2.x == q2.x && p2.y == q2.y) continue;
        ObjectRecord* other = Make(shapes[m], {At(p2), At(q2)});
        const int expected = StraightStraight(shapeType[k], p, q, shapeType[m], p2, q2);
        if (expected >= 0) {
            EXPECT_EQ(SelCountIntersections(straight, other), expected) << i;
            ++compared;
        }
    }
    // Undecided cases are skipped, so this guards against a test that compares hardly anything.
    // The counts below come from the straight and circle pairs alone and ensure that 0, 1 and 2
    // meetings each occur.
    EXPECT_GT(compared, 500);
    EXPECT_GT(counts[0], 20);
    EXPECT_GT(counts[1], 20);
    EXPECT_GT(counts[2], 20);
}

// Pins a difference between two objects that cover the same path. The circle about (100, 0) has
// radius 30 and meets the segment at (70, 0); its other crossing of that line, (130, 0), lies
// beyond the end. The segment counts 1, but the arc through three collinear points counts 2, in
// either argument order.
TEST_F(PredicateTest, AStraightenedArcMeetingACircleOnceCountsTwo) {
    ObjectRecord* p = At({0, 0});
    ObjectRecord* m = At({50, 0});
    ObjectRecord* q = At({100, 0});
    // Built directly through Make; the menu row for this arc is expected to be disabled for
    // collinear points.
    ObjectRecord* arc = Make(ProdArcThroughPoints, {p, m, q});
    ObjectRecord* segment = Make(ProdSegment, {p, q});
    ObjectRecord* circle = Make(ProdCircleByPoint, {q, At({130, 0})});
    EXPECT_EQ(SelCountIntersections(segment, circle), 1);
    EXPECT_EQ(SelCountIntersections(arc, circle), 2);
    EXPECT_EQ(SelCountIntersections(circle, arc), 2);
}

} // namespace
