/*
 * Decides, for the selection-driven rows, whether a command is enabled and which name, variant,
 * handler and parameter it gets. Each row has a small program of records, which is packed into one
 * byte table on first use. Evaluation walks a row's bytes from its offset, and the first record
 * whose conditions all hold supplies the answer. Conditions read the counts and flags in Census,
 * which must already describe the selection, while predicates and intersection tests also walk the
 * sketch's selection list, latest object first. The collinearity results are the only part of
 * Census written here.
 */
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/intersect.h"
#include "engine/objects/iteration.h"
#include "engine/objects/param_color.h"
#include "engine/objects/point.h"
#include "engine/objects/table.h"

#include <initializer_list>
#include <vector>

namespace {

// ---- the program table ----------------------------------------------------------------------
// A program is a run of records: a length byte (covering the record), conditions, one result.

using Code = std::vector<uint8_t>;

// The first byte of each condition or result. The functions below write the operands and Condition
// reads them back by fixed size, so a changed layout has to change in both places. OpResult and
// OpLineStyle are no conditions: they end a record.
enum PatternOp : uint8_t {
    OpResult = 0,
    OpCounts = 1,
    OpCountPlus = 2,
    OpFlag = 3,
    OpNotFlag = 4,
    OpIntersections = 5,
    OpPredicate = 6,
    OpCountSum = 7,
    OpNotPredicate = 8,
    OpLineStyle = 9,
};

// The 1 is the number of type and bound pairs that follow. The bound must stay below 0x80, since
// the top bit marks a minimum.
Code Eq(int type, int n) { return {OpCounts, 1, uint8_t(type), uint8_t(n)}; }
// Sets the top bit of the bound to mean "at least": Ge(TypePoint, 3) stores 0x83, which Condition
// reads as a count of 3 or more.
Code Ge(int type, int n) { return {OpCounts, 1, uint8_t(type), uint8_t(0x80 + n)}; }
// Holds when count a equals count b plus k. Beside Eq(TypePoint, 1), Plus(O, TypeStraight, 1) says
// that everything except the one point is straight: 4 objects with 3 straights pass, 5 objects
// with 3 straights do not.
Code Plus(int a, int b, int k) { return {OpCountPlus, uint8_t(a), uint8_t(b), uint8_t(k)}; }
// Holds when count a equals the sum of the counts of the parts. With O as a, this says nothing
// outside those types is selected, provided the parts don't overlap, as an object counted under
// two of them is added twice. An empty selection gives 0 = 0 and passes, so programs put a minimum
// or exact count beside it.
Code Sum(int a, std::initializer_list<int> parts) {
    Code c{OpCountSum, uint8_t(a), uint8_t(parts.size())};
    for (int b : parts)
        c.push_back(uint8_t(b));
    return c;
}
Code F(int i) { return {OpFlag, uint8_t(i)}; }
Code NotF(int i) { return {OpNotFlag, uint8_t(i)}; }
Code X(int k) { return {OpIntersections, uint8_t(k)}; }
Code P(int i) { return {OpPredicate, uint8_t(i)}; }
Code NotP(int i) { return {OpNotPredicate, uint8_t(i)}; }

// Seven bytes, with the parameter stored high byte first. Only its low 16 bits survive: 0x8001
// becomes 0x80, 0x01.
Code Result(int name, int variant, int enabled, int handler, int parameter) {
    return {OpResult,         uint8_t(name),           uint8_t(variant),  uint8_t(enabled),
            uint8_t(handler), uint8_t(parameter >> 8), uint8_t(parameter)};
}
// Enabled and disabled results; a recipe runs handler 0 with the recipe's number.
Code On(int name, int variant, int handler, int parameter = 0) {
    return Result(name, variant, 1, handler, parameter);
}
// A disabled result still carries a name, and may carry a handler and parameter, because Evaluate
// fills the outputs whether or not the row is enabled.
Code Off(int name, int variant = 0, int handler = 0, int parameter = 0) {
    return Result(name, variant, 0, handler, parameter);
}
Code Recipe(int name, int recipe) { return Result(name, 0, 1, 0, recipe); }
// Ends a record without a name or handler; LineStyleRule works those out from the row and the
// census.
Code Style(int argument) { return {OpLineStyle, uint8_t(argument)}; }

// All conditions must hold and they are tested in order, so an early one can guard a later one
// that is costly or has an effect. An empty list always holds.
struct Record {
    std::vector<Code> conditions;
    Code result;
};
using Program = std::vector<Record>;

constexpr int O = TypeObject;

// The order of records matters, because the first match wins: exact cases come before general
// ones. Each program closes with a record without conditions, which is the fallback and also the
// one used when there is no sketch. Rows that return an empty program get no offset and are not
// selection-driven.
Program ProgramOf(int row) {
    switch (row) {
    case CmdConstructPointOnObject:
        return {{{Eq(O, 1), Eq(TypeAnyPath, 1)}, On(22, 1, 3)},
                {{Ge(TypeAnyPath, 2), Sum(O, {TypeAnyPath})}, On(23, 1, 3)},
                {{}, Off(21)}};
    case CmdConstructMidpoint:
        return {{{Eq(O, 1), Eq(TypeSegment, 1)}, Recipe(4, 10)},
                {{Ge(TypeSegment, 1), Sum(O, {TypeSegment})}, Recipe(5, 10)},
                {{}, Off(4)}};
    case CmdConstructIntersectPoint: {
        // The count tests come before X, so intersections are computed only for two objects of
        // suitable types. One crossing leads to name 19 and two to name 20; none falls through to
        // the disabled record.
        const Code curves = Sum(O, {TypeStraight, TypeCircle, TypeArc});
        return {{{Eq(O, 2), Eq(TypeStraight, 2), P(4)}, Recipe(19, 39)},
                {{Eq(O, 2), Ge(TypeCurve, 1), curves, X(1)}, On(19, 0, 2)},
                {{Eq(O, 2), Ge(TypeCurve, 1), curves, X(2)}, On(20, 0, 2)},
                {{}, Off(19)}};
    }
    case CmdConstructSegmentByPoints:
        return {{{F(6)}, On(11, 0, 1, 2)},
                {{Ge(TypePoint, 3), Sum(O, {TypePoint})}, On(12, 0, 1, 2)},
                {{}, Off(11)}};
    case CmdConstructParallel:
    case CmdConstructPerpendicular: {
        // One point with one straight is caught first and gets the singular name. The other two
        // records handle many straights with one point and many points with one straight, which
        // need different recipes. Three points and one straight, for example, give 4 = 3 + 1 and
        // reach the third record.
        const bool par = row == CmdConstructParallel;
        const int one = par ? 2 : 0, many = par ? 3 : 1;
        return {{{Eq(O, 2), Eq(TypePoint, 1), Eq(TypeStraight, 1)}, Recipe(one, par ? 25 : 0)},
                {{Eq(TypePoint, 1), Ge(TypeStraight, 1), Plus(O, TypeStraight, 1)},
                 Recipe(many, par ? 25 : 0)},
                {{Ge(TypePoint, 1), Eq(TypeStraight, 1), Plus(O, TypePoint, 1)},
                 Recipe(many, par ? 30 : 5)},
                {{}, Off(one)}};
    }
    case CmdConstructBisector:
        // P(3) holds when the three points form a straight angle at the middle one, and that case
        // is refused. Three points in line whose outer two lie on the same side of the middle one
        // are still accepted.
        return {{{Eq(O, 3), Eq(TypePoint, 3), NotP(3)}, Recipe(10, 35)}, {{}, Off(10)}};
    case CmdConstructCircleByPoint:
        return {{{F(6)}, Recipe(6, 13)}, {{}, Off(6)}};
    case CmdConstructCircleByRadius: {
        // Points are among the parts because the point is selected too: one point and two segments
        // give 3 = 1 + 2 + 0. Which of the two plural records applies depends on whether the radii
        // or the points are the many.
        const Code radii = Sum(O, {TypePoint, TypeSegment, TypeDistanceMeasure});
        return {{{Eq(O, 2), Eq(TypePoint, 1), radii, F(9)}, Recipe(7, 15)},
                {{Ge(O, 2), Eq(TypePoint, 1), radii, F(9)}, Recipe(9, 15)},
                {{Ge(TypePoint, 1), Eq(TypeSegment, 1), Plus(O, TypePoint, 1)}, Recipe(8, 20)},
                {{Ge(TypePoint, 1), Eq(TypeDistanceMeasure, 1), Plus(O, TypePoint, 1), F(9)},
                 Recipe(8, 20)},
                {{}, Off(7)}};
    }
    case CmdConstructInterior:
        // The record for 7 or more points has to precede the one for 3 or more, which would also
        // match it. Three to six points share name 125 and are told apart by variant 7.
        return {{{Sum(O, {TypePoint}), Ge(TypePoint, 7)}, Recipe(14, 37)},
                {{Sum(O, {TypePoint}), Ge(TypePoint, 3)}, Result(125, 7, 1, 0, 37)},
                {{Eq(TypeCircle, 1), Eq(O, 1)}, Recipe(15, 41)},
                {{Sum(O, {TypeCircle}), Ge(TypeCircle, 2)}, Recipe(16, 41)},
                {{Eq(TypeArc, 1), Eq(O, 1)}, On(17, 11, 51)},
                {{Sum(O, {TypeArc}), Ge(TypeArc, 2)}, On(18, 11, 51)},
                {{}, Off(13)}};
    case CmdTransformTranslate:
    case CmdTransformRotate:
    case CmdTransformDilate:
    case CmdTransformReflect: {
        // The row's distance from CmdTransformTranslate selects both the name and the handler
        // parameter, so these four rows must stay consecutive and in this order.
        const int i = row - CmdTransformTranslate;
        return {{{F(15)}, On(24 + i, 0, 4, i)}, {{}, Off(24 + i)}};
    }
    case CmdTransformMark:
        // Exact selections come first, since the later Ge(TypePoint, 1) would take them as well.
        // Three points in line reach parameter 15; any other three reach parameter 6, because the
        // collinear test fails and the next record has no such test.
        return {{{Eq(O, 2), Eq(TypePoint, 2)}, On(34, 0, 5, 3)},
                {{Eq(O, 2), Eq(TypeSegment, 2)}, On(30, 0, 5, 12)},
                {{Eq(TypePoint, 3), Eq(O, 3), P(1)}, On(31, 0, 5, 15)},
                {{Eq(TypePoint, 3), Eq(O, 3)}, On(33, 0, 5, 6)},
                {{Ge(TypePoint, 1)}, On(32, 0, 5, 0)},
                {{Ge(TypeStraight, 1)}, On(29, 0, 5, 1)},
                {{Eq(TypeScalarMeasure, 1), F(9)}, On(36, 0, 5, 10)},
                {{Eq(TypeDistanceMeasure, 1), F(9)}, On(37, 0, 5, 19)},
                {{Eq(TypeAngleMeasure, 1), F(9)}, On(38, 0, 5, 9)},
                {{}, Off(28)}};
    case CmdConstructLocus:
        // P(0) starts a locus search and then holds, so it stands last: the count tests keep the
        // search from starting for unsuitable selections.
        return {{{Eq(O, 2), Eq(TypeGeometric, 2), Ge(TypePointOnPath, 1), P(0)}, On(45, 0, 9)},
                {{Eq(O, 3), Eq(TypeGeometric, 3), Ge(TypePoint, 1), Ge(TypeAnyPath, 1), P(0)},
                 On(45, 0, 9)},
                {{Eq(O, 1), Eq(TypePoint, 1), P(16)}, On(45, 0, 9, 1)},
                {{}, Off(45)}};
    case CmdDisplayHide:
        return {{{Ge(O, 1)}, On(47, 1, 10)}, {{}, Off(46)}};
    case CmdDisplayAnimate:
        return {{{F(8)}, On(124, 0, 33, 0x8001)},
                {{F(7), Eq(O, 0)}, On(123, 0, 33, 0x8000)},
                {{F(19), NotF(18)}, On(63, 1, 18, 0x4000)},
                {{}, Off(62)}};
    case CmdDisplayTrace:
        // Name 64 is used when something untraceable is selected, name 65 otherwise. Within each
        // group the order is none traced, not all traced, all traced. With everything traceable
        // and one of two objects traced, NotF(2) fails, NotF(1) holds and the result is variant 3.
        return {{{NotF(23)}, Off(64)},
                {{F(24), NotF(2)}, On(64, 0, 19)},
                {{F(24), NotF(1)}, On(64, 9, 19)},
                {{F(24)}, On(64, 8, 19)},
                {{NotF(2)}, On(65, 1, 19)},
                {{NotF(1)}, On(65, 3, 19)},
                {{Ge(TypeGeometric, 1)}, On(65, 2, 19)},
                {{}, Off(64)}};
    case CmdDisplayIncreaseSpeed:
    case CmdDisplayDecreaseSpeed: {
        const bool up = row == CmdDisplayIncreaseSpeed;
        return {{{NotF(8), F(17)}, On(up ? 66 : 67, 0, 20, up ? 0x4003 : 0x4001)},
                {{NotF(8), F(7), Eq(O, 0)}, On(up ? 161 : 162, 0, 20, up ? 0x8002 : 0x8000)},
                {{}, Off(up ? 66 : 67)}};
    }
    case CmdEditDelete:
        return {{{Ge(O, 1)}, On(69, 1, 21)}, {{}, Off(68)}};
    case CmdMeasureLength:
        return {{{Ge(TypeSegment, 1), Sum(O, {TypeSegment})}, Recipe(71, 44)}, {{}, Off(71)}};
    case CmdMeasureDistance:
        return {{{Eq(O, 2), Eq(TypePoint, 2)}, Recipe(72, 95)},
                {{Eq(O, 2), Eq(TypePoint, 1), Eq(TypeStraight, 1)}, Recipe(72, 47)},
                {{}, Off(72)}};
    case CmdMeasurePerimeter:
        return {{{Ge(O, 1), Sum(O, {TypePolygon, TypeArcInterior})}, Recipe(73, 51)},
                {{}, Off(73)}};
    case CmdMeasureCircumference:
        return {{{Ge(O, 1), Sum(O, {TypeCircle, TypeCircleInterior})}, Recipe(74, 54)},
                {{}, Off(74)}};
    case CmdMeasureAngle:
        return {{{Eq(O, 3), Eq(TypePoint, 3)}, Recipe(75, 57)}, {{}, Off(75)}};
    case CmdMeasureArea:
        return {{{Ge(O, 1), Sum(O, {TypeInterior, TypeArcInterior, TypeCircle})}, Recipe(76, 59)},
                {{}, Off(76)}};
    case CmdMeasureArcAngle:
    case CmdMeasureArcLength: {
        const bool angle = row == CmdMeasureArcAngle;
        const int name = angle ? 77 : 78, arc = angle ? 62 : 69, points = angle ? 65 : 72;
        return {{{Ge(TypeAnyArc, 1), Sum(O, {TypeAnyArc})}, Recipe(name, arc)},
                {{Eq(O, 3), Eq(TypeCircle, 1), Eq(TypePoint, 2), P(2)}, Recipe(name, points)},
                {{Eq(O, 4), Eq(TypeCircle, 1), Eq(TypePoint, 3), P(2)}, Recipe(name, points)},
                {{}, Off(name)}};
    }
    case CmdMeasureGeometricSlope:
        return {{{Ge(TypeStraight, 1), Sum(O, {TypeStraight})}, Recipe(79, 76)}, {{}, Off(79)}};
    case CmdMeasureRadius:
        return {{{Ge(O, 1), Sum(O, {TypeCircle, TypeCircleInterior, TypeAnyArc})}, Recipe(80, 79)},
                {{}, Off(80)}};
    case CmdMeasureRatio:
        return {{{Eq(O, 2), Eq(TypeSegment, 2)}, Recipe(81, 82)},
                {{Eq(O, 3), Eq(TypePoint, 3), P(1)}, Recipe(81, 82)},
                {{}, Off(81)}};
    case CmdMeasureCalculate:
        // Although this has no condition and is an enabled result, Evaluate still reports the row
        // disabled when there is no sketch.
        return {{{}, On(82, 0, 39, 0x8000)}};
    case CmdMeasureCoordinates:
        return {{{Ge(TypePoint, 1), Sum(O, {TypePoint}), P(5)}, Recipe(83, 97)},
                {{Ge(TypePoint, 1), Sum(O, {TypePoint})}, Recipe(83, 107)},
                {{}, Off(83)}};
    case CmdMeasureEquation:
        return {{{Eq(O, 1), Sum(O, {TypeLine, TypeCircle})}, On(84, 0, 40)},
                {{Ge(O, 2), Sum(O, {TypeLine, TypeCircle})}, On(85, 0, 40)},
                {{}, Off(84)}};
    case CmdEditSelectParents:
        return {{{F(10)}, On(93, 0, 24)}, {{}, Off(93)}};
    case CmdEditSelectChildren:
        return {{{F(11)}, On(94, 0, 24, 1)}, {{}, Off(94)}};
    case CmdButtonHideShow:
        return {{{Ge(O, 1)}, On(95, 0, 25)}, {{}, Off(95)}};
    case CmdButtonAnimation:
        return {{{F(19)}, On(96, 0, 25, 2)}, {{}, Off(96)}};
    case CmdButtonMovement:
        return {{{Sum(O, {TypePoint}), Ge(TypePoint, 2), P(7)}, On(97, 0, 25, 3)}, {{}, Off(97)}};
    case CmdButtonScroll:
        return {{{Sum(O, {TypePoint}), Eq(TypePoint, 1)}, On(147, 0, 25, 4)}, {{}, Off(147)}};
    case CmdGraphDefineCoordSystem: {
        // Two sums are needed because a point may accompany the unit lengths. A point and two
        // segments give 3 = 2 + 0 + 1 in the second sum and reach parameter 7; the two segments
        // alone match the first and reach parameter 6. Selections that fit none of these leave the
        // row enabled only while no coordinate system is marked.
        const Code units = Sum(O, {TypeSegment, TypeDistanceMeasure});
        const Code unitsAndPoint = Sum(O, {TypeSegment, TypeDistanceMeasure, TypePoint});
        return {{{Eq(TypePoint, 1), Eq(O, 1)}, On(113, 0, 26, 1)},
                {{Eq(O, 1), Eq(TypeCircle, 1)}, On(114, 0, 26, 8)},
                {{Eq(O, 1), units, F(9)}, On(115, 0, 26, 2)},
                {{Eq(O, 2), Eq(TypePoint, 1), unitsAndPoint, F(9)}, On(115, 0, 26, 3)},
                {{Eq(O, 2), units, F(9)}, On(116, 0, 26, 6)},
                {{Eq(O, 3), Eq(TypePoint, 1), unitsAndPoint, F(9)}, On(116, 0, 26, 7)},
                {{NotP(11)}, On(98, 0, 26)},
                {{}, Off(98, 0, 26)}};
    }
    case CmdGraphMarkCoordSystem:
        return {{{Eq(O, 1), Sum(O, {TypeAxis, TypePoint, TypeCoordSystem, TypeCircle}), P(12)},
                 On(99, 0, 5, 20)},
                {{}, Off(99)}};
    case CmdGraphPlotPoints:
        return {{{Eq(TypeMeasure, 2), Eq(O, 2), P(5), F(9)}, Recipe(107, 101)},
                {{Eq(TypeMeasure, 2), Eq(O, 2), F(9)}, Recipe(108, 104)},
                {{Eq(TypeAnyDataTable, 1), Eq(O, 1)}, On(197, 0, 63, 0x4000)},
                {{}, On(105, 0, 29, 0x8000)}};
    case CmdGraphPlotFunction:
        return {{{Eq(TypeFunction, 1), Eq(O, 1)}, On(158, 0, 49, 0x4000)},
                {{Ge(TypeFunction, 2), Sum(O, {TypeFunction})}, On(159, 0, 49, 0x4000)},
                {{Eq(TypeFunction, 0)}, On(109, 0, 39, 0x8005)},
                {{}, Off(109, 0, 39, 0x8005)}};
    case CmdConstructLineByPoints:
    case CmdConstructRayByPoints: {
        const bool line = row == CmdConstructLineByPoints;
        const int one = line ? 117 : 119, production = line ? 67 : 68;
        return {{{F(6)}, On(one, 0, 1, production)},
                {{Ge(TypePoint, 3), Sum(O, {TypePoint})}, On(one + 1, 0, 1, production)},
                {{}, Off(one)}};
    }
    case CmdDisplayStopAnimation:
        return {{{F(0), F(20)}, On(150, 0, 44)},
                {{NotF(8), F(17)}, On(122, 0, 32, 0x4002)},
                {{NotF(8), F(7), Eq(O, 0)}, On(163, 0, 32, 0x8000)},
                {{}, Off(122)}};
    case CmdDisplayShowLabels:
        // F(4) holds both when all and when only some labels are shown, so the records that also
        // ask for F(3) go first. They use parameter 0 and the rest use 1; two or more geometric
        // objects select the other name of each pair.
        return {{{F(4), F(3), Ge(TypeGeometric, 2)}, On(130, 0, 34)},
                {{F(4), F(3)}, On(131, 0, 34)},
                {{F(4), Ge(TypeGeometric, 2)}, On(128, 0, 34, 1)},
                {{F(4)}, On(129, 0, 34, 1)},
                {{}, Off(128)}};
    case CmdTransformMarkCenter:
        return {{{Ge(TypePoint, 1)}, On(32, 0, 5)}, {{}, Off(32)}};
    case CmdTransformMarkMirror:
        return {{{Ge(TypeStraight, 1)}, On(29, 0, 5, 1)}, {{}, Off(29)}};
    case CmdTransformMarkAngle:
        return {{{Ge(TypePoint, 3)}, On(33, 0, 5, 6)},
                {{Ge(TypeAngleMeasure, 1), F(9)}, On(38, 0, 5, 9)},
                {{}, Off(33)}};
    case CmdTransformMarkRatio:
        return {{{Ge(TypeSegment, 2)}, On(30, 0, 5, 12)},
                {{Eq(TypePoint, 3), Eq(O, 3), P(1)}, On(31, 0, 5, 15)},
                {{Ge(TypeScalarMeasure, 1), F(9)}, On(36, 0, 5, 10)},
                {{}, Off(35)}};
    case CmdTransformMarkDistance:
        return {{{Ge(TypeDistanceMeasure, 1), F(9)}, On(37, 0, 5, 19)}, {{}, Off(37)}};
    case CmdTransformMarkVector:
        return {{{Ge(TypePoint, 2)}, On(34, 0, 5, 3)}, {{}, Off(34)}};
    case CmdEditProperties:
        return {{{Eq(O, 1)}, On(134, 0, 36)}, {{}, Off(134)}};
    case CmdMeasureAbscissa:
        return {{{Ge(TypePoint, 1), Sum(O, {TypePoint})}, Recipe(132, 84)}, {{}, Off(132)}};
    case CmdMeasureOrdinate:
        return {{{Ge(TypePoint, 1), Sum(O, {TypePoint})}, Recipe(133, 89)}, {{}, Off(133)}};
    case CmdMeasureLengthDistance:
        return {{{Eq(O, 2), Eq(TypePoint, 2)}, Recipe(72, 95)},
                {{Eq(O, 2), Eq(TypePoint, 1), Eq(TypeStraight, 1)}, Recipe(72, 47)},
                {{Ge(TypeSegment, 1), Sum(O, {TypeSegment})}, Recipe(71, 44)},
                {{Ge(O, 1), Sum(O, {TypeCircle, TypeCircleInterior, TypeAnyArc})}, Recipe(80, 79)},
                {{Eq(O, 3), Eq(TypeCircle, 1), Eq(TypePoint, 2), P(2)}, Recipe(78, 72)},
                {{Eq(O, 4), Eq(TypeCircle, 1), Eq(TypePoint, 3), P(2)}, Recipe(78, 72)},
                {{}, Off(137)}};
    case CmdMeasurePerimeterCircumference:
        return {{{Ge(TypePolygon, 1), Sum(O, {TypePolygon})}, Recipe(73, 51)},
                {{Ge(O, 1), Sum(O, {TypeCircle, TypeCircleInterior})}, Recipe(74, 54)},
                {{}, Off(73)}};
    case CmdDisplayLineDashed:
    case CmdDisplayLineThin:
    case CmdDisplayLineThick:
        // The three rows share one program, which only passes on whether the shift flag is set;
        // LineStyleRule tells the rows apart.
        return {{{F(0)}, Style(1)}, {{}, Style(0)}};
    case CmdDisplayTextStyle:
        return {{{F(0), F(14)}, On(142, 10, 42, 1)},
                {{F(14)}, On(142, 10, 42)},
                {{P(9)}, On(142, 10, 42)},
                {{}, Off(142)}};
    case CmdMeasureAngleOrArc:
        return {{{Eq(O, 3), Eq(TypePoint, 3)}, Recipe(75, 57)},
                {{Eq(O, 3), Eq(TypeCircle, 1), Eq(TypePoint, 2), P(2)}, Recipe(77, 65)},
                {{Eq(O, 4), Eq(TypeCircle, 1), Eq(TypePoint, 3), P(2)}, Recipe(77, 65)},
                {{}, Off(75)}};
    case CmdButtonPresentation:
        return {{{Ge(TypeButton, 1), Sum(O, {TypeButton})}, On(153, 0, 25, 7)}, {{}, Off(153)}};
    case CmdDisplayColorParametric:
        return {{{Eq(TypeMeasure, 1), Eq(TypeText, 1), F(16)}, On(156, 0, 46)},
                {{Eq(TypeMeasure, 3), Eq(TypeText, 3), F(16)}, On(156, 0, 46, 1)},
                {{}, Off(156)}};
    case CmdDisplayColorOther:
        return {{{F(0), Ge(O, 1)}, On(157, 0, 47, 1)},
                {{Ge(O, 1)}, On(157, 0, 47)},
                {{P(9)}, On(157, 0, 47, 1)},
                {{}, Off(157)}};
    case CmdDisplayMotionController:
        // The visibility flag comes first, so P(8), which brings the controller's controls in
        // step, runs only while the bar is visible.
        return {{{F(21), P(8)}, On(155, 0, 48)}, {{}, On(154, 0, 48, 1)}};
    case CmdGraphNewFunction:
        return {{{}, On(160, 0, 39, 0x8001)}};
    case CmdEditCut:
    case CmdEditCopy: {
        const int name = row == CmdEditCut ? 168 : 169, handler = row == CmdEditCut ? 52 : 53;
        return {
            {{Ge(O, 1)}, On(name, 0, handler)}, {{P(10)}, On(name, 0, handler)}, {{}, Off(name)}};
    }
    case CmdEditClear:
        return {{{Ge(O, 1)}, On(179, 1, 21)}, {{P(10)}, On(180, 0, 21)}, {{}, Off(180)}};
    case CmdConstructArcOnCircle:
        return {{{Eq(TypeCircle, 1), Eq(TypePoint, 2), Eq(O, 3), P(2)}, Recipe(171, 115)},
                {{Eq(TypePoint, 3), Eq(O, 3), P(2)}, Recipe(171, 119)},
                {{}, Off(171)}};
    case CmdConstructArcThroughPoints:
        return {{{Eq(TypePoint, 3), Eq(O, 3), NotP(1)}, Recipe(172, 121)}, {{}, Off(172)}};
    case CmdGraphDerivative:
        return {{{Eq(TypeFunction, 1), Eq(O, 1)}, On(173, 0, 50, 0x4000)},
                {{Ge(TypeFunction, 2), Sum(O, {TypeFunction})}, On(174, 0, 50, 0x4000)},
                {{}, Off(173)}};
    case CmdTransformIterate:
        // The shift flag picks between two names even when the row is disabled, hence the two
        // disabled records at the end. The F(0) one is conditional, so without a sketch the last
        // one is used.
        return {{{F(0), Ge(TypeMeasure, 1), Ge(O, 2), P(14)}, On(176, 0, 60, 0x100)},
                {{F(22)}, On(175, 0, 60)},
                {{Eq(TypeIterImage, 1), Eq(O, 1), P(13)}, Recipe(177, 136)},
                {{Ge(TypeIterImage, 1), Sum(O, {TypeIterImage}), P(13)}, Recipe(178, 136)},
                {{F(0)}, Off(176)},
                {{}, Off(175)}};
    case CmdEditDefinition:
        return {{{Eq(TypeParameter, 1), F(12)}, On(145, 0, 39, 0x400A)},
                {{Eq(TypeAngleParameter, 1), F(12)}, On(145, 0, 39, 0x400A)},
                {{Eq(TypeDistanceParameter, 1), F(12)}, On(145, 0, 39, 0x400A)},
                {{Eq(TypeMeasure, 1), Eq(O, 1), F(12)}, On(143, 0, 39, 0x4002)},
                {{Eq(TypeFunction, 1), Eq(O, 1), Eq(TypeAnyDerivative, 0)}, On(144, 0, 39, 0x4003)},
                {{Eq(TypePlottedPoint, 1), Eq(O, 1), P(6)}, On(106, 0, 29, 0x4001)},
                {{}, Off(185)}};
    case CmdMeasureCoordDistance:
        return {{{Eq(O, 2), Eq(TypePoint, 2)}, Recipe(191, 129)}, {{}, Off(191)}};
    case CmdMeasureSlope:
        return {{{Ge(TypeStraight, 1), Sum(O, {TypeStraight})}, Recipe(192, 132)}, {{}, Off(192)}};
    case CmdDisplayLabel:
        return {{{Ge(O, 1), F(5)}, On(198, 1, 64)}, {{}, Off(199)}};
    case CmdGraphTabulate:
        return {{{Ge(O, 1), Sum(O, {TypeMeasure, TypeAnalyticMeasure, TypeMergedText})},
                 Recipe(194, 139)},
                {{}, Off(194)}};
    case CmdGraphAddTableData:
        return {{{Eq(TypeDataTable, 1), Eq(O, 1)}, On(195, 0, 61)}, {{}, Off(195)}};
    case CmdGraphRemoveTableData:
        return {{{Eq(TypeDataTable, 1), Eq(O, 1), P(15)}, On(196, 0, 62)}, {{}, Off(196)}};
    default:
        return {};
    }
}

// Programs lie back to back in bytes, and offset gives the start of each row's program or -1.
// Nothing marks where a program ends: a walk that matched no record would run on into the next
// row's records, which is why the closing unconditional record is essential.
struct PatternTable {
    std::vector<uint8_t> bytes;
    int offset[CommandRowCount];
};

PatternTable BuildTable() {
    PatternTable t;
    for (int row = 0; row < CommandRowCount; ++row) {
        const Program program = ProgramOf(row);
        t.offset[row] = program.empty() ? -1 : int(t.bytes.size());
        for (const Record& r : program) {
            // The length counts its own byte and has to fit in one byte, so a record can't exceed
            // 255. The properties row, for instance, has a record of 1 + 4 + 7 = 12 bytes followed
            // by a fallback of 1 + 7 = 8.
            size_t length = 1 + r.result.size();
            for (const Code& c : r.conditions)
                length += c.size();
            t.bytes.push_back(uint8_t(length));
            for (const Code& c : r.conditions)
                t.bytes.insert(t.bytes.end(), c.begin(), c.end());
            t.bytes.insert(t.bytes.end(), r.result.begin(), r.result.end());
        }
    }
    return t;
}

// Built on the first call and constant afterwards, so offsets and pointers into it remain valid.
const PatternTable& Table() {
    static const PatternTable table = BuildTable();
    return table;
}

// ---- predicates -----------------------------------------------------------------------------

// The selected objects in list order (latest first).
template <typename Fn> ObjectRecord* FirstSelected(Fn&& test) {
    if (!CurrentSketch) return nullptr;
    for (ObjectRecord* o = CurrentSketch->selectionHead; o; o = o->nextSelected)
        if (test(o)) return o;
    return nullptr;
}

bool IsPoint(const ObjectRecord* o) { return o->kind == KindPoint; }

// Fills p latest first and needs room for n points. It returns false when fewer are selected, with
// p then only partly filled.
bool LatestPoints(GeomPoint* p, int n) {
    int found = 0;
    if (!CurrentSketch) return false;
    for (ObjectRecord* o = CurrentSketch->selectionHead; o && found < n; o = o->nextSelected)
        if (IsPoint(o)) p[found++] = PointPosition(o);
    return found == n;
}

// Twice the signed area of the triangle with its corner at b. It is zero when the points are in
// line and grows with their distances, so a limit on it is a limit on area, not on angle.
double Cross(const GeomPoint& a, const GeomPoint& b, const GeomPoint& c) {
    return (a.x - b.x) * (c.y - b.y) - (a.y - b.y) * (c.x - b.x);
}

// Computes both collinearity answers together and keeps them until the cache flag is cleared; it
// is only ever set here, so a stale flag would bring back answers for an earlier selection. With
// fewer than three points both answers are 0, which makes the negated predicates hold, so programs
// check for three points first.
void FillCollinearCache() {
    if (Census.flags[CensusCacheValid]) return;
    GeomPoint p[3];
    Census.p1 = Census.p3 = 0;
    if (LatestPoints(p, 3)) {
        const double cross = Cross(p[0], p[1], p[2]);
        Census.p1 = cross >= -0.0004 && cross <= 0.0004;
        // The middle of the three latest points is the vertex, and a negative dot product puts the
        // other two on opposite sides of it. Points at x = 0, 1, 3 give -1 * 2 = -2 and count as a
        // straight angle; 1, 0, 3 give 1 * 3 = 3 and do not. If the first two points are less than
        // about 0.02 apart, the direction is not relied on and the answer is 0.
        const double ux = p[0].x - p[1].x, uy = p[0].y - p[1].y;
        const double dot = ux * (p[2].x - p[1].x) + uy * (p[2].y - p[1].y);
        Census.p3 = Census.p1 && ux * ux + uy * uy >= 0.0004 && dot < 0;
    }
    Census.flags[CensusCacheValid] = 1;
}

// Tests that the selected points lie on one circle. A selected circle supplies centre and radius
// if there is one, the latest being used if there are several; otherwise the points themselves
// define the circle. It returns false without a sketch or when the circle has no current geometry.
bool Concyclic() {
    SketchRecord* s = CurrentSketch;
    if (!s) return false;
    if (const ObjectRecord* circle = FirstSelected([](ObjectRecord* o) {
            return o->kind == KindCircle && TypeIsA(o->type, TypeCircle);
        })) {
        GeomPoint c{};
        double r = 0;
        {
            CurveRef curve{};
            if (!GeomCurveOf(circle, &curve)) return false;
            c = {curve.cx, curve.cy};
            r = curve.r;
        }
        for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected) {
            if (!IsPoint(o)) continue;
            const GeomPoint p = PointPosition(o);
            const double d2 = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
            // Comparing squares avoids a root. As d2 - r*r is about 2r(d - r), the limit allows a
            // distance error of roughly 0.0004 at any radius. For r = 10 the limit is 0.008: d =
            // 10.0003 gives about 0.006 and passes, d = 10.0005 gives about 0.010 and fails. The
            // negated form also rejects values that are not numbers, and a zero radius.
            const double e = d2 - r * r;
            if (!(e < 0.0008 * r && -e < 0.0008 * r)) return false;
        }
        return true;
    }
    // Oldest first: the earliest point is the centre, the next one sets the radius.
    std::vector<GeomPoint> points;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        if (IsPoint(o)) points.insert(points.begin(), PointPosition(o));
    // With no point to set a radius there is nothing to contradict, so this holds; exactly two
    // points also pass, as the loop below has none to test. Programs that use this predicate
    // without a circle ask for three points.
    if (points.size() < 2) return true;
    const GeomPoint c = points[0];
    auto d2 = [&](const GeomPoint& p) {
        return (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
    };
    const double r2 = d2(points[1]);
    for (size_t i = 2; i < points.size(); ++i) {
        const double e = d2(points[i]) - r2;
        // The same tolerance as with a selected circle, squared because only r2 is at hand: 6.4e-7
        // is 0.0008 squared. Coincident first and second points give r2 = 0 and fail.
        if (!(e * e < 6.4e-7 * r2)) return false;
    }
    return true;
}

// Takes the two latest selected objects that GeomLineParams accepts as straight and asks only
// whether they meet, leaving the point uncomputed for the caller. Fewer than two gives false.
bool StraightsMeet() {
    ObjectRecord* straight[2] = {};
    int n = 0;
    for (ObjectRecord* o = CurrentSketch ? CurrentSketch->selectionHead : nullptr; o && n < 2;
         o = o->nextSelected)
        if (GeomLineParams(o, nullptr, nullptr, nullptr)) straight[n++] = o;
    if (n < 2) return false;
    LineRecord a{}, b{};
    int shapeA = 0, shapeB = 0;
    GeomLineParams(straight[0], &a, &shapeA, nullptr);
    GeomLineParams(straight[1], &b, &shapeB, nullptr);
    return GeomLineLine(a, shapeA, b, shapeB, nullptr) != 0;
}

// Returns null unless the slot is in state MarkSet3 and its object currently exists, so a marked
// system that has ceased to exist counts as none.
ObjectRecord* MarkedSystem() {
    if (!CurrentSketch) return nullptr;
    const MarkSlot& slot = CurrentSketch->marks.slots[MarkSlotCoordSystem];
    if (slot.state != MarkSet3 || !slot.object || !slot.object->exists) return nullptr;
    return slot.object;
}

// Independent objects and points on a path qualify, but only if they are points or one of the
// three parameter types of calculation kind.
bool FreeInCensusSense(const ObjectRecord* o) {
    const bool parameter = o->type == TypeParameter || o->type == TypeDistanceParameter ||
                           o->type == TypeAngleParameter;
    return (o->production == ProdIndependent || o->production == ProdPointOnPath) &&
           (TypeIsA(o->type, TypeAnyPoint) || (o->kind == KindCalc && parameter));
}

ObjectRecord* Latest() { return CurrentSketch ? CurrentSketch->selectionHead : nullptr; }

// This slot of the flags array holds a number rather than a yes or no, so it must not be reduced
// to 0 or 1: predicate 7 tests whether it is even.
bool SelectedCount(int* count) {
    *count = Census.flags[CensusSelected];
    return true;
}

} // namespace

int SelPatternOffset(int row) {
    return row >= 0 && row < CommandRowCount ? Table().offset[row] : -1;
}

// The pointer refers to the shared table, so the caller must not free it. size may be null.
const uint8_t* SelPatternTable(int* size) {
    if (size) *size = int(Table().bytes.size());
    return Table().bytes.data();
}

// Counts crossings without keeping their positions. Two straights give 0 or 1; pairs involving a
// curve are tried once for each of the two roots, -1 and 1, and the existing ones are added. A
// null object gives 0.
int SelCountIntersections(const ObjectRecord* first, const ObjectRecord* second) {
    if (!first || !second) return 0;
    LineRecord l1{}, l2{};
    int shape1 = 0, shape2 = 0, arc1 = 0, arc2 = 0;
    const bool straight1 = GeomLineParams(first, &l1, &shape1, &arc1);
    const bool straight2 = GeomLineParams(second, &l2, &shape2, &arc2);
    if (straight1 && straight2) return GeomLineLine(l1, shape1, l2, shape2, nullptr) ? 1 : 0;
    int roots = 0;
    if (straight1 || straight2) {
        const LineRecord& line = straight1 ? l1 : l2;
        const int shape = straight1 ? shape1 : shape2;
        // The line solver takes the line first, so the roles are swapped when the second object is
        // the straight one. The order of selection then makes no difference.
        const ObjectRecord* curve = straight1 ? second : first;
        roots = (GeomLineCircleObj(line, shape, curve, -1, nullptr) ? 1 : 0) +
                (GeomLineCircleObj(line, shape, curve, 1, nullptr) ? 1 : 0);
    } else {
        roots = (GeomCircleCircleObj(first, second, -1, nullptr) ? 1 : 0) +
                (GeomCircleCircleObj(first, second, 1, nullptr) ? 1 : 0);
    }
    // A straightened arc is built with two intersection points, whichever one exists now.
    if (roots == 1 && (arc1 || arc2)) return 2;
    return roots;
}

// The numbers are those given to P and NotP in the programs, so renumbering a case changes every
// row that names it. Not all are pure tests: 0 starts a search, 8 updates controls, and 1 and 3
// fill the cache. An unknown number is false, so its negation holds.
bool SelPredicate(int i, int item) {
    ObjectRecord* latest = Latest();
    switch (i) {
    case 0:
        LocusSearchStart(item, 1);
        return true;
    case 1:
        FillCollinearCache();
        return Census.p1 != 0;
    case 2:
        return Concyclic();
    case 3:
        FillCollinearCache();
        return Census.p3 != 0;
    case 4:
        return StraightsMeet();
    // Holds when no system is marked as well as when the marked one is not polar, so only a polar
    // system sends the coordinate rows to their other recipe.
    case 5: {
        ObjectRecord* system = MarkedSystem();
        return !system || CoordSystemDataOf(system)->form != GridFormPolar;
    }
    // Looks only at the latest object; the program that uses it also requires exactly one selected
    // object, so that object is the whole selection. Predicates 12 and 16 depend on the same
    // condition.
    case 6:
        return latest &&
               (latest->production == ProdPlotPointXY || latest->production == ProdPlotPointPolar);
    // The points are needed in pairs: four selected points pass, three do not. Zero is even too,
    // so the program asks separately for at least two points.
    case 7: {
        int n = 0;
        SelectedCount(&n);
        return n % 2 == 0;
    }
    case 8:
        return SelMotionSync();
    // Caption editing is looked up on FrontSketch, whereas the selection predicates use
    // CurrentSketch. This lets rows such as cut and copy work on caption text with no object
    // selected.
    case 9:
        return FrontSketch && FrontSketch->captionEditor;
    case 10:
        return FrontSketch && FrontSketch->captionEditor && CaptionEditHasSelection();
    case 11:
        return MarkedSystem() != nullptr;
    case 12:
        return latest && GridOfObject(latest);
    case 13: {
        if (!latest) return false;
        for (ObjectRecord* o = latest; o; o = o->nextSelected)
            if (!IterIsPointImage(o)) return false;
        return true;
    }
    // The measure has to be the object selected last, with everything selected before it free. The
    // same objects selected in another order can therefore leave the row disabled.
    case 14: {
        if (!latest || !TypeIsA(latest->type, TypeMeasure)) return false;
        for (ObjectRecord* o = latest->nextSelected; o; o = o->nextSelected)
            if (!FreeInCensusSense(o)) return false;
        return true;
    }
    case 15: {
        const ObjectRecord* table =
            FirstSelected([](ObjectRecord* o) { return TypeIsA(o->type, TypeAnyDataTable); });
        return table && TableHasEntries(table);
    }
    case 16: {
        if (!latest || latest->production != ProdParamColor) return false;
        const ObjectRecord* source = ColorControlSource(latest);
        return source && source->production == ProdPointOnPath;
    }
    default:
        return false;
    }
}

// ---- the interpreter ------------------------------------------------------------------------

namespace {

// Tests one condition and sets size to its full length, opcode included, so that the caller can
// step to the next. Every case sets size before it can return. A type number beyond the census
// counts as 0, while a flag number beyond it makes both the plain and the negated test fail.
bool Condition(const uint8_t* p, int item, int* size) {
    const uint16_t* n = Census.counts;
    auto count = [&](int type) { return type < kCensusTypeCount ? int(n[type]) : 0; };
    switch (p[0]) {
    case OpCounts: {
        *size = 2 + 2 * p[1];
        for (int i = 0; i < p[1]; ++i) {
            const int type = p[2 + 2 * i], v = p[3 + 2 * i];
            // A bound below 0x80 asks for that exact count. 0x83 asks for at least 0x83 - 0x80 =
            // 3, so a count of 2 fails and 5 passes.
            if (v < 0x80 ? count(type) != v : count(type) < v - 0x80) return false;
        }
        return true;
    }
    case OpCountPlus:
        *size = 4;
        return count(p[1]) == count(p[2]) + p[3];
    case OpFlag:
        *size = 2;
        return p[1] < kCensusFlagCount && Census.flags[p[1]] != 0;
    case OpNotFlag:
        *size = 2;
        return p[1] < kCensusFlagCount && Census.flags[p[1]] == 0;
    case OpIntersections: {
        *size = 2;
        // Only the two latest objects are examined, so a program must first require that exactly
        // two are selected.
        ObjectRecord* first = Latest();
        ObjectRecord* second = first ? first->nextSelected : nullptr;
        return SelCountIntersections(first, second) == p[1];
    }
    case OpPredicate:
        *size = 2;
        return SelPredicate(p[1], item);
    case OpNotPredicate:
        *size = 2;
        return !SelPredicate(p[1], item);
    case OpCountSum: {
        *size = 3 + p[2];
        int sum = 0;
        for (int i = 0; i < p[2]; ++i)
            sum += count(p[3 + i]);
        return count(p[1]) == sum;
    }
    default:
        *size = 1;
        return false;
    }
}

// Gives the line style rows their state from the styles present in the selection. With the first
// and third styles present, kinds is 2: those two rows are shown as partly set and the second has
// no mark. If just one style is present, its row is checked instead.
int LineStyleRule(int row, int argument, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                  int32_t* handlerParameter) {
    // Index 0 to 2 into lineStyles, and also the offset of the name and the parameter, so the
    // three rows must stay consecutive in the order dashed, thin, thick. With argument 1 the third
    // row sends 2 + 0x80 = 0x82.
    const int s = row - CmdDisplayLineDashed;
    const int32_t* present = Census.lineStyles;
    const int kinds = (present[0] != 0) + (present[1] != 0) + (present[2] != 0);
    *nameItem = uint16_t(139 + s);
    if (s == 0 && kinds > 0 && Census.flags[CensusStyledAreGrids]) *nameItem = 138;
    *variant = present[s] ? (kinds > 1 ? CmdVariantPartly : CmdVariantChecked) : 0;
    *handler = 38;
    *handlerParameter = s + (argument ? 0x80 : 0);
    return kinds > 0 && !Census.flags[CensusNoSketch];
}

} // namespace

namespace {

// Runs the program at offset and returns 1 for enabled, 0 for disabled. The outputs are cleared
// first and then filled from the matching record even when it is a disabled one, so callers can
// use the name in both cases. An offset of -1 or an invalid row returns 0 with all outputs zero.
int Evaluate(int offset, int row, int item, uint16_t* nameItem, uint16_t* variant,
             uint16_t* handler, int32_t* handlerParameter) {
    *nameItem = 0;
    *variant = 0;
    *handler = 0;
    *handlerParameter = 0;
    if (offset < 0 || row < 0 || row >= CommandRowCount) return 0;
    const std::vector<uint8_t>& bytes = Table().bytes;
    const bool noSketch = Census.flags[CensusNoSketch] || !CurrentSketch;
    // This row is exempt from the rule for a missing sketch: its conditions are still tested and
    // its result can still be enabled.
    const bool motionRow = row == CmdDisplayMotionController;
    const bool marksInParam = CommandRows()[row].flags & CmdFlagMarksInParam;
    size_t start = size_t(offset);
    while (start < bytes.size()) {
        const uint8_t* r = &bytes[start];
        const size_t end = start + r[0];
        const uint8_t* p = r + 1;
        const bool unconditional = p[0] == OpResult || p[0] == OpLineStyle;
        // Without a sketch only the final, unconditional record speaks.
        if (noSketch && !motionRow && !unconditional) {
            start = end;
            continue;
        }
        bool holds = true;
        // Stops at the first failing condition. Programs rely on this to keep predicates with
        // effects from running after a failed count or flag test.
        while (holds && p < bytes.data() + end && p[0] != OpResult && p[0] != OpLineStyle) {
            int size = 1;
            holds = Condition(p, item, &size);
            p += size;
        }
        if (!holds || p >= bytes.data() + end) {
            start = end;
            continue;
        }
        if (p[0] == OpLineStyle)
            return LineStyleRule(row, p[1], nameItem, variant, handler, handlerParameter);
        *nameItem = p[1];
        *variant = p[2];
        *handler = p[4];
        // For rows with CmdFlagMarksInParam, the top two bits of the 16-bit value are moved to the
        // top of the 32-bit parameter and the low 14 bits stay: 0x4003 becomes 0x40000003. Other
        // rows receive the value unchanged.
        const int parameter = (p[5] << 8) | p[6];
        *handlerParameter =
            marksInParam ? int32_t((uint32_t(parameter & 0xC000) << 16) | (parameter & 0x3FFF))
                         : parameter;
        // Comes after the outputs are filled, so without a sketch the row keeps its fallback name
        // but is disabled even if that record says enabled.
        if (noSketch && !motionRow) return 0;
        return p[3] != 0;
    }
    return 0;
}

} // namespace

int SelEvaluateRow(int row, int item, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                   int32_t* handlerParameter) {
    return Evaluate(SelPatternOffset(row), row, item, nameItem, variant, handler, handlerParameter);
}

// The parameter is the program's offset; the row is still needed for its flags.
int CmdEnableBySelection(int item, int parameter, uint16_t* nameItem, uint16_t* variant,
                         uint16_t* handler, int32_t* handlerParameter) {
    return Evaluate(parameter, CmdItemCommand(item), item, nameItem, variant, handler,
                    handlerParameter);
}
