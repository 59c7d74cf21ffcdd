// Calculations, functions, derivatives and parameters on a sketch as start-up assembles it:
// types from dimensions, merged parents, values that follow a drag, parameter ranges and
// keyboard steps, and function edits that carry their derivatives under one undo step.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/status.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/calc.h"
#include "engine/objects/calc_edit.h"
#include "engine/objects/caption.h"
#include "engine/objects/deriv.h"
#include "engine/objects/param_format.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "tests/objects/expr_test_objects.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>
#include <vector>

namespace {

// Fixture for objects of the calculation kind. Calc and Derivative create them from expression
// text or from another function; Value, Tokens and At read them back, so tests can compare
// definitions as well as numbers.
class CalcTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // A fixed resolution makes lengths predictable: a segment from x 100 to x 400 measures 3
        // inches on any machine.
        UnitsSetScreenResolution(100);
        sketch->distanceUnit = 2; // inches: 100 pixels each
        sketch->angleUnit = 1;
        // Quick parameter steps join into one undo step, so the stepping state is cleared to keep
        // an earlier test's keys from joining this one's.
        ParamStepReset();
    }

    // Makes a creation record whose expression is the given text. Initialising the record
    // allocates a token block of its own, which must be freed before MakeString's tokens take its
    // place.
    static CalcCreationRecord* Record(const char* text, int kind) {
        auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
        EXPECT_EQ(CalcInitExpression(r, kind), 1);
        MemFree(r->expression.tokens);
        r->expression = MakeString(Toks(text), kind);
        return r;
    }

    // A kind-11 object of the production (none: free) on the parents.
    ObjectRecord* Calc(const char* text, std::initializer_list<ObjectRecord*> parents,
                       int kind = ExprKindCalculation, int production = -1) {
        // A negative production means "choose one". Having no parents is tested first, so a
        // function such as x^3 without parents is made independent and not as ProdFunction.
        if (production < 0)
            production = parents.size() == 0        ? ProdIndependent
                         : ExprKindIsFunction(kind) ? ProdFunction
                                                    : ProdCalculation;
        CalcCreationRecord* r = Record(text, kind);
        // The type given here is a starting point; TypesFollowTheDimensions shows that the
        // finished object's type comes from its expression.
        ObjectSpec spec{production, 0, 0,
                        KindCalc,   1, ExprKindIsFunction(kind) ? TypeFunction : TypeMeasure,
                        0};
        int16_t code = 0;
        ObjectRecord* o = ObjCreateFull(spec, r, List(parents), 0, nullptr, &code, 0);
        MemFree(r);
        // The update computes the value and text that tests read at once. A refused creation skips
        // it and returns null, which several tests expect.
        if (o) ObjUpdate(o, nullptr, 1);
        return o;
    }

    // Makes a derivative without going through the command: the function is turned back into edit
    // tokens with its parents, and these become the new object's record and parent list.
    ObjectRecord* Derivative(ObjectRecord* function) {
        ExprTokenString tokens;
        ExprParentList parents;
        EXPECT_EQ(ExprToEditTokens(&tokens, &parents, function, ExprRuleTable(), nullptr), 0);
        auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
        EXPECT_EQ(CalcInitExpression(r, tokens.kind), 1);
        MemFree(r->expression.tokens);
        // The record takes over the token block, so there is no separate release of tokens here.
        r->expression = tokens;
        PtrList list = 0;
        // The order is kept because references in the tokens are indexes into this list.
        for (int i = 0; i < parents.count; ++i)
            PtrListAppend(&list, parents.items[i]);
        ExprParentListFree(&parents);
        ObjectSpec spec{ProdDerivative, 0, 0, KindCalc, 1, TypeDerivative, 0};
        int16_t code = 0;
        ObjectRecord* d = ObjCreateFull(spec, r, list, 0, nullptr, &code, 0);
        MemFree(r);
        EXPECT_NE(d, nullptr);
        if (d) ObjUpdate(d, nullptr, 1);
        return d;
    }

    static double Value(ObjectRecord* o) { return MeasureDataOf(o)->value; }
    static bool Defined(ObjectRecord* o) { return MeasureDataOf(o)->defined != 0; }
    // Returns a copy, so a snapshot taken before an edit stays as it was when the object's
    // expression is replaced.
    static std::vector<uint16_t> Tokens(ObjectRecord* o) {
        const ExprTokenString& e = CalcDataOf(o)->expression;
        return std::vector<uint16_t>(e.tokens, e.tokens + e.count);
    }
    static int ParentCount(ObjectRecord* o) {
        int n = 0;
        ObjParents(o, &n);
        return n;
    }
    // The value of a function at x, through a calculation that calls it.
    double At(ObjectRecord* f, double x) {
        char text[64];
        // F0 calls parent 0, which is the function passed in. For x = 2 the text is "F0(2)".
        std::snprintf(text, sizeof text, "F0(%g)", x);
        ObjectRecord* call = Calc(text, {f});
        EXPECT_NE(call, nullptr);
        // NaN compares unequal to everything, so a call that could not be made fails the caller's
        // check as well.
        const double v = call ? Value(call) : NAN;
        // The helper calculation is removed at once, so that it does not remain a child of the
        // function under test.
        if (call) ObjDestroy(call, 1, 1);
        return v;
    }
};

TEST_F(CalcTest, TypesFollowTheDimensions) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 100);
    ObjectRecord* c = Free(400, 500);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ObjectRecord* angle = Make(ProdMeasureAngle, {a, b, c});
    // Text, parents and the expected type. Squaring a length gives an area, but squaring an angle,
    // dividing two lengths or adding a length to an angle gives a plain scalar.
    struct Case {
        const char* text;
        std::initializer_list<ObjectRecord*> parents;
        int type;
    } cases[] = {
        {"R0^2", {length}, TypeAreaMeasure},
        {"R0^2", {angle}, TypeScalarMeasure},
        {"R0*2", {length}, TypeDistanceMeasure},
        {"R0/2", {angle}, TypeAngleMeasure},
        {"R0/R0", {length}, TypeScalarMeasure},
        {"R0+R1", {length, angle}, TypeScalarMeasure},
        {"3cm", {}, TypeDistanceParameter},
        {"~45deg", {}, TypeAngleParameter},
        {"2.5", {}, TypeParameter},
        {"2+3", {}, TypeScalarMeasure},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ObjectRecord* o = Calc(k.text, k.parents);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->type, k.type);
        // Having no parents is not enough to be a parameter: "2.5" and "~45deg" are single
        // literals and qualify, while "2+3" contains an operation and is a scalar measure.
        EXPECT_EQ(ParamIsParameterType(o), k.parents.size() == 0 && k.type != TypeScalarMeasure);
    }
    // An expression that does not compile makes no object.
    EXPECT_EQ(Calc("R0+", {length}), nullptr);
}

TEST_F(CalcTest, RepeatedParentsAreMergedIntoOne) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 100);
    ObjectRecord* length = Make(ProdMeasureLength, {Make(ProdSegment, {a, b})});
    // The same measurement is passed three times under three reference numbers. One parent must
    // remain, with R1 and R2 renumbered to R0.
    ObjectRecord* sum = Calc("R0+R1*R2", {length, length, length});
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(ParentCount(sum), 1);
    EXPECT_EQ(ObjParent(sum, 0), length);
    EXPECT_EQ(Tokens(sum), Toks("R0+R0*R0"));
    // The length is 3 inches, so the sum is 3 + 9 = 12, the same as before merging.
    EXPECT_DOUBLE_EQ(Value(sum), 3 + 3 * 3);
    int children = 0;
    ObjChildren(length, &children);
    // The link is checked from the other side too: the measurement lists the sum once and not
    // three times.
    EXPECT_EQ(children, 1);
}

// Half the base times the height of a dragged triangle, against the cross product.
TEST_F(CalcTest, ATriangleAreaFollowsItsVerticesWhileDragged) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 100);
    ObjectRecord* c = Free(250, 300);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* base = Make(ProdMeasureLength, {ab});
    ObjectRecord* height = Make(ProdMeasurePerpDistance, {c, ab});
    ObjectRecord* area = Calc("R0*R1/2", {base, height});
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->type, TypeAreaMeasure);
    // The start gives 300 * 200 / 2 pixels, or 3 square inches. The second point lies across the
    // base and makes the cross product negative; the last lies on the base, where the area is 0
    // but must still be defined.
    const GeomPoint path[] = {{250, 300}, {-80, 20}, {600, 640}, {251, 101}, {250, 100}};
    for (const GeomPoint& p : path) {
        Drag(c, p.x, p.y);
        // The positions are read back after the drag, so the expected area uses where the points
        // really are.
        const GeomPoint pa = Pos(a), pb = Pos(b), pc = Pos(c);
        const double cross = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
        EXPECT_TRUE(Defined(area));
        // Square pixels become square inches through the resolution of 100, applied twice.
        EXPECT_NEAR(Value(area), std::fabs(cross) / 2 / (100.0 * 100.0), 1e-9) << p.x << ',' << p.y;
    }
}

TEST_F(CalcTest, RangesAreNormalised) {
    // The arguments for ParamSetRange come first, then what ParamGetRange must return. Equal ends
    // move the minimum down by 1, swapped ends are exchanged, and zero or oversized steps and
    // rates are brought within limits. A negative step becomes positive and reverses the
    // direction, except for random.
    struct Case {
        double min, max, step, rate, key;
        int continuous, direction;
        double wantMin, wantMax, wantStep, wantRate, wantKey;
        int wantDirection;
    } cases[] = {
        {5, 5, 1, 1, 1, 1, ParamIncreasing, 4, 5, 1, 1, 1, ParamIncreasing},
        {9, 2, 1, 1, 1, 1, ParamIncreasing, 2, 9, 1, 1, 1, ParamIncreasing},
        {0, 1, -2, 1, 1, 1, ParamIncreasing, 0, 1, 2, 1, 1, ParamDecreasing},
        {0, 1, -2, 1, 1, 1, ParamDecreasing, 0, 1, 2, 1, 1, ParamIncreasing},
        {0, 1, -2, 1, 1, 1, ParamRandom, 0, 1, 2, 1, 1, ParamRandom},
        {0, 1, 0, 0, 0, 1, ParamBidirectional, 0, 1, 1, 0.001, 1, ParamBidirectional},
        {-3e6, 3e6, 9e5, 5000, -2, 0, ParamIncreasing, -1e6, 1e6, 5e5, 3600, 2, ParamIncreasing},
    };
    ObjectRecord* p = Calc("1", {});
    ASSERT_NE(p, nullptr);
    for (const Case& k : cases) {
        ParamSetRange(p, k.min, k.max, k.step, k.rate, k.key, k.continuous, k.direction);
        ParamRange r;
        // With false the range comes back in displayed units. For this plain number those equal
        // the stored ones, so the rows can be compared exactly.
        ParamGetRange(p, false, &r);
        EXPECT_EQ(r.minimum, k.wantMin);
        EXPECT_EQ(r.maximum, k.wantMax);
        EXPECT_EQ(r.step, k.wantStep);
        EXPECT_EQ(r.rate, k.wantRate);
        EXPECT_EQ(r.keyStep, k.wantKey);
        EXPECT_EQ(r.continuous, k.continuous);
        EXPECT_EQ(r.direction, k.wantDirection);
    }
    // Distance and angle parameters keep internal units and show the sketch's.
    ObjectRecord* d = Calc("1in", {});
    // Set in inches: the maximum of 2 is stored as 200 pixels and the key step of 0.25 as 25.
    ParamSetRange(d, 0, 2, 0.5, 1, 0.25, 1, ParamIncreasing);
    ParamRange raw, shown;
    ParamGetRange(d, true, &raw);
    ParamGetRange(d, false, &shown);
    EXPECT_DOUBLE_EQ(raw.maximum, 200);
    EXPECT_DOUBLE_EQ(raw.keyStep, 25);
    EXPECT_DOUBLE_EQ(shown.maximum, 2);
    ObjectRecord* angle = Calc("30deg", {});
    // The default for an angle reaches one full turn with a key step of 5 degrees, both stored in
    // radians.
    ParamDefaultRange(angle);
    ParamGetRange(angle, true, &raw);
    EXPECT_NEAR(raw.maximum, 2 * 3.14159265358979, 1e-9);
    EXPECT_NEAR(raw.keyStep, 5 * 3.14159265358979 / 180, 1e-12);
    EXPECT_EQ(raw.direction, ParamIncreasing);
}

TEST_F(CalcTest, ThreeQuickPlusKeysMakeOneUndoStep) {
    ObjectRecord* t = Calc("2", {});
    // A dependent calculation, to show that steps and undo carry through to children as well.
    ObjectRecord* twice = Calc("R0*2", {t});
    // Stepping acts on the selection, so the parameter has to be selected first.
    SelAdd(t);
    for (int i = 0; i < 3; ++i)
        ParamStepSelected(true);
    // Three steps of 1 from 2.
    EXPECT_DOUBLE_EQ(Value(t), 5);
    EXPECT_DOUBLE_EQ(Value(twice), 10);
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_DOUBLE_EQ(Value(t), 2);
    EXPECT_DOUBLE_EQ(Value(twice), 4);
    // The three keys were one step and creating the objects left none, so there is nothing further
    // to undo.
    EXPECT_EQ(UndoStep(1), kUndoNothingToStep);
    // In the other direction it is a step of its own.
    if (!ObjIsSelected(t)) SelAdd(t);
    // One step down from 2 gives 1, and its undo must return exactly to 2.
    ParamStepSelected(false);
    EXPECT_DOUBLE_EQ(Value(t), 1);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_DOUBLE_EQ(Value(t), 2);
}

// Editing f with f' and f'' under it: the derivatives are exact again after the edit, and one
// undo step brings all three definitions back token for token.
TEST_F(CalcTest, OneUndoRestoresAFunctionAndItsDerivatives) {
    // With f = x^3 the derivatives are 3x^2 and 6x, which both give 12 at 2.
    ObjectRecord* f = Calc("x^3", {}, ExprKindYofX);
    ASSERT_NE(f, nullptr);
    ObjectRecord* d1 = Derivative(f);
    ObjectRecord* d2 = Derivative(d1);
    ASSERT_TRUE(d1 && d2);
    EXPECT_DOUBLE_EQ(At(d1, 2), 12);
    EXPECT_DOUBLE_EQ(At(d2, 2), 12);
    // Token snapshots, because equal values at one point would not prove that the definitions came
    // back unchanged.
    const auto f0 = Tokens(f), d10 = Tokens(d1), d20 = Tokens(d2);

    ExprTokenString edit = MakeString(Toks("x^4+x"), ExprKindYofX);
    ExprCode code;
    ExprParentList used;
    int at = 0;
    // Compiling yields the code and the list of parents the text uses; FunctionEditApply takes
    // both along with the tokens. No values are offered here, as the text has no references.
    ASSERT_EQ(ExprCompile(&edit, nullptr, 0, nullptr, &code, &used, &at), ExprOk);
    ASSERT_TRUE(FunctionEditApply(f, &used, &edit, &code));
    // For x^4 + x the values at 2 are 16 + 2 = 18, then 4 * 8 + 1 = 33, then 12 * 4 = 48. The
    // derivatives were not edited themselves, so they must have been recomputed from f.
    EXPECT_DOUBLE_EQ(At(f, 2), 18);
    EXPECT_DOUBLE_EQ(At(d1, 2), 33);
    EXPECT_DOUBLE_EQ(At(d2, 2), 48);
    EXPECT_EQ(d1->type, TypeDerivative);
    EXPECT_EQ(d2->type, TypeDerivative);

    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Tokens(f), f0);
    EXPECT_EQ(Tokens(d1), d10);
    EXPECT_EQ(Tokens(d2), d20);
    EXPECT_DOUBLE_EQ(At(d1, 2), 12);
    // An argument of 0 steps forward again, and the second derivative returns to its edited value.
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_DOUBLE_EQ(At(d2, 2), 48);
}

// Out of memory while an undo relinks the second derivative: the first one swapped goes back,
// the step fails, and a later undo still restores all three exactly.
int gSmallAllocations = 0;
// Failure hook: true makes the allocation fail. The size test comes first, so only requests of
// exactly one pointer are counted; the first passes and later ones fail.
bool FailSecondPointerCopy(size_t size) {
    return size == sizeof(void*) && ++gSmallAllocations >= 2;
}

TEST_F(CalcTest, AnUndoThatCannotRelinkChangesNothing) {
    ObjectRecord* f = Calc("x^3", {}, ExprKindYofX);
    ObjectRecord* d1 = Derivative(f);
    ObjectRecord* d2 = Derivative(d1);
    ASSERT_TRUE(f && d1 && d2);
    const auto f0 = Tokens(f), d10 = Tokens(d1), d20 = Tokens(d2);
    ExprTokenString edit = MakeString(Toks("x^2"), ExprKindYofX);
    ExprCode code;
    ExprParentList used;
    int at = 0;
    ASSERT_EQ(ExprCompile(&edit, nullptr, 0, nullptr, &code, &used, &at), ExprOk);
    ASSERT_TRUE(FunctionEditApply(f, &used, &edit, &code));
    // The edited state, which the failed undo must leave in place.
    const auto f1 = Tokens(f), d11 = Tokens(d1), d21 = Tokens(d2);

    gSmallAllocations = 0;
    // The counter is reset just before, and the hook is removed straight after the undo, so the
    // checks that follow allocate normally.
    MemSetFailureHook(FailSecondPointerCopy);
    const int status = UndoStep(1);
    MemSetFailureHook(nullptr);
    EXPECT_EQ(status, StatusNoMemory);
    // Shows that the second small allocation was really reached, so the failure came from the
    // hook.
    EXPECT_GE(gSmallAllocations, 2);
    EXPECT_EQ(Tokens(f), f1);
    EXPECT_EQ(Tokens(d1), d11);
    EXPECT_EQ(Tokens(d2), d21);
    EXPECT_EQ(ObjParent(d2, 0), d1);
    // The edit to x^2 has the constant second derivative 2, where the old definition would give
    // 12.
    EXPECT_DOUBLE_EQ(At(d2, 2), 2);

    // The failed attempt did not use up the step: the same undo now succeeds and restores the
    // tokens taken at the start.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Tokens(f), f0);
    EXPECT_EQ(Tokens(d1), d10);
    EXPECT_EQ(Tokens(d2), d20);
    EXPECT_DOUBLE_EQ(At(d2, 2), 12);
}

TEST_F(CalcTest, AnEditWithoutValuesMakesACalculationFreeAndUndoBringsItBack) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 100);
    ObjectRecord* length = Make(ProdMeasureLength, {Make(ProdSegment, {a, b})});
    ObjectRecord* c = Calc("R0+1", {length});
    // The new text refers to nothing, so the compiled parent list is empty and the calculation
    // loses its link to the length.
    ExprTokenString edit = MakeString(Toks("7"), ExprKindCalculation);
    ExprCode code;
    ExprParentList used;
    int at = 0;
    ASSERT_EQ(ExprCompile(&edit, nullptr, 0, nullptr, &code, &used, &at), ExprOk);
    ASSERT_TRUE(FunctionEditApply(c, &used, &edit, &code));
    // The production changes with the parents: without any, the object counts as independent.
    EXPECT_EQ(c->production, ProdIndependent);
    EXPECT_EQ(ParentCount(c), 0);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(c->production, ProdCalculation);
    EXPECT_EQ(ObjParent(c, 0), length);
    // The restored R0+1 is worked out from the linked length again: 3 + 1.
    EXPECT_DOUBLE_EQ(Value(c), 4);
}

TEST_F(CalcTest, SettingAParameterKeepsItALiteralInItsUnit) {
    ObjectRecord* p = Calc("1cm", {});
    sketch->distanceUnit = 1;
    // The value is given in the sketch's unit, now centimetres. A number this small is written as
    // a mantissa with its unit times a power of ten, and that form must still count as one
    // literal.
    ASSERT_EQ(ParamSetValue(p, 1.5e-7, false), 1);
    EXPECT_TRUE(ParamIsLiteral(p));
    EXPECT_EQ(p->type, TypeDistanceParameter);
    EXPECT_EQ(Tokens(p), Toks("1.5cm*10^~7"));
    // The value is read after an update, as it is worked out from the new tokens.
    ObjUpdate(p, nullptr, 1);
    EXPECT_NEAR(Value(p), 1.5e-7, 1e-20);
}

// The Derivative command on a function of a measurement: the derivatives read the measurement
// too, are exact, and an edit of f followed by one undo gives f, f' and f'' back exactly.
TEST_F(CalcTest, DerivativesOfAFunctionOfAMeasurementFollowItThroughAnEditAndItsUndo) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 100);
    ObjectRecord* length = Make(ProdMeasureLength, {Make(ProdSegment, {a, b})}); // 3 inches
    ObjectRecord* f = Calc("R0*x^2", {length}, ExprKindYofX);
    ASSERT_NE(f, nullptr);
    // Runs the command as a user would, on a selection holding just the function. The result is
    // found as the sketch's last object, and null is returned if that is not a derivative.
    auto derive = [&](ObjectRecord* function) -> ObjectRecord* {
        SelClear();
        SelAdd(function);
        CommandHandlerTable[50](0x4000);
        return sketch->lastObject->production == ProdDerivative ? sketch->lastObject : nullptr;
    };
    ObjectRecord* d1 = derive(f);
    ASSERT_NE(d1, nullptr);
    ObjectRecord* d2 = derive(d1);
    ASSERT_NE(d2, nullptr);
    for (ObjectRecord* d : {d1, d2}) {
        EXPECT_EQ(d->type, TypeDerivative);
        // The parents are the function being derived and, after it, the measurement its expression
        // reads.
        EXPECT_EQ(ParentCount(d), 2);
        EXPECT_EQ(ObjParent(d, 1), length);
    }
    EXPECT_EQ(ObjParent(d1, 0), f);
    EXPECT_EQ(ObjParent(d2, 0), d1);
    // The length is 3, so f is 3x^2, and its derivatives at 2 are 6 * 2 = 12 and the constant 6.
    EXPECT_DOUBLE_EQ(At(d1, 2), 12);
    EXPECT_DOUBLE_EQ(At(d2, 2), 6);
    // The same command on the same function makes nothing new.
    const ObjectRecord* last = sketch->lastObject;
    // The command is called directly here, since derive would return the last derivative whether
    // or not a new one was made.
    SelClear();
    SelAdd(f);
    CommandHandlerTable[50](0x4000);
    EXPECT_EQ(sketch->lastObject, last);

    const auto f0 = Tokens(f), d10 = Tokens(d1), d20 = Tokens(d2);
    ExprParentList values{};
    // Puts the length at index 0, which is what R0 in the new text refers to.
    ExprParentListIndex(&values, length);
    ExprTokenString edit = MakeString(Toks("R0*x^3"), ExprKindYofX);
    ExprCode code;
    ExprParentList used;
    int at = 0;
    ASSERT_EQ(ExprCompile(&edit, values.items, values.count, nullptr, &code, &used, &at), ExprOk);
    ExprParentListFree(&values);
    ASSERT_TRUE(FunctionEditApply(f, &used, &edit, &code));
    // f is now 3x^3, so the derivatives 9x^2 and 18x both give 36 at 2.
    EXPECT_DOUBLE_EQ(At(d1, 2), 36);
    EXPECT_DOUBLE_EQ(At(d2, 2), 36);
    EXPECT_EQ(d2->type, TypeDerivative);

    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Tokens(f), f0);
    EXPECT_EQ(Tokens(d1), d10);
    EXPECT_EQ(Tokens(d2), d20);
    EXPECT_EQ(ObjParent(d2, 1), length);
    EXPECT_DOUBLE_EQ(At(d2, 2), 6);
    // Dragging the segment's end still carries all three.
    Drag(b, 700, 100);
    // The length grows to 6 inches and f becomes 6x^2, so the second derivative doubles from 6 to
    // 12.
    EXPECT_DOUBLE_EQ(At(d2, 2), 12);
}

// A derivative is of a function: a file that gives it a measurement first is refused.
TEST_F(CalcTest, ADerivativeOfSomethingElseIsNotMade) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 100);
    ObjectRecord* length = Make(ProdMeasureLength, {Make(ProdSegment, {a, b})});
    // Passing the production explicitly bypasses the choice in Calc. The expression itself is a
    // valid function, so the refusal comes from the kind of the first parent.
    EXPECT_EQ(Calc("R0*x", {length}, ExprKindYofX, ProdDerivative), nullptr);
}

// Writes a tree twice: once without a buffer to learn the length, then into a string of that size.
// A result of zero or less gives an empty string.
std::string Plain(MfsNode* tree) {
    MfsWriteOptions options{};
    options.flags = MfsWritePlain | MfsWriteChoiceSelection;
    const int n = MfsWrite(tree, nullptr, &options);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) MfsWrite(tree, out.data(), &options);
    return out;
}

// What measurements, calculations and functions offer to merged texts, format by format.
TEST_F(CalcTest, ValuesOfferTheirFormatsToMergedTexts) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 100);
    LabelSet(a, "A", 1);
    LabelSet(b, "B", 1);
    ObjectRecord* length = Make(ProdMeasureLength, {Make(ProdSegment, {a, b})});
    ObjectRecord* twice = Calc("R0*2", {length});
    ObjectRecord* f = Calc("x+1", {}, ExprKindYofX);
    LabelSet(f, "f", 1);
    // The function was first updated before it had its label, so it is updated again to compose
    // its text with the name.
    ObjUpdate(f, nullptr, 1);
    // The four flags are what the provider must report for the format: whether the text changes
    // with the value or with names, whether it brings its own style, and whether the tree is a
    // copy.
    struct Case {
        ObjectRecord* object;
        int format;
        int followsValue, followsNames, ownStyle, isCopy;
        const char* text; // null: the object's own tree
    } cases[] = {
        {length, 0, 1, 0, 0, 1, "3.00 in."},
        {length, 1, 1, 1, 1, 0, nullptr},
        {length, 2, 0, 1, 0, 1, "m AB"},
        {length, 3, 0, 1, 0, 1, "m[2]"},
        {length, 7, 1, 1, 1, 0, nullptr}, // a format past the last counts as the whole text
        {twice, 0, 1, 0, 0, 1, "6.00 in."},
        {twice, 1, 1, 1, 1, 0, nullptr},
        {f, 0, 0, 1, 0, 0, nullptr},
        {f, 1, 0, 1, 1, 0, nullptr},
        {f, 2, 0, 1, 0, 1, "f"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << ProductionTable[k.object->production].name << " format " << k.format);
        const TextProvider* p = KindTextProviderOf(k.object, k.object->kind);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->hideWhenMerged(k.object), 1);
        // A function has one format fewer than a measurement or calculation, which have four.
        EXPECT_EQ(p->formatCount(k.object), k.object == f ? 3 : 4);
        // The outputs start at -1, which no row expects, so an output left unset fails the
        // comparison.
        int value = -1, names = -1;
        p->formatInfo(k.object, k.format, &value, &names);
        EXPECT_EQ(value, k.followsValue);
        EXPECT_EQ(names, k.followsNames);
        int recompose = -1, flatten = -1, own = -1, copy = -1;
        MfsStyle style{};
        MfsNode* tree =
            p->formatText(k.object, k.format, &recompose, &flatten, &own, &style, &copy);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(own, k.ownStyle);
        EXPECT_EQ(copy, k.isCopy);
        EXPECT_EQ(flatten, 0);
        if (k.text)
            EXPECT_EQ(Plain(tree), k.text);
        else
            EXPECT_EQ(tree, MeasureDataOf(k.object)->text.tree);
        // A copy belongs to the caller and is freed here. Otherwise the tree is the object's own
        // text and must stay.
        if (copy) MfsNodeFree(tree);
    }
    // A calculation shares the measurements' table.
    EXPECT_EQ(KindTextProviderOf(twice, KindCalc), KindTextProviderOf(length, KindMeasure));
}

} // namespace
