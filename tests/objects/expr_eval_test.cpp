// Evaluation with units and calls, dimensional analysis, and codes that must not be trusted.
#include "tests/objects/expr_test_objects.h"

#include <cmath>
#include <limits>

namespace {
// NaN works as a marker for rows that must fail to evaluate. It is unequal to itself, so it has to
// be tested with isnan and not compared.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class EvalTest : public ExprTest {
protected:
    // Parents in the order that R0 to R3 index them. A test may pass a shorter list, as long as
    // the order at the front stays the same.
    FakeObject length{"AB", 3}, turn{"ang", 0.5}, area{"area", 16}, undefinedValue{"u", 1};
    void SetUp() override {
        ExprTest::SetUp();
        length.distance = 1;
        turn.angle = 1;
        area.distance = 2;
        // The object still has the value 1; just its defined flag is cleared. R3+1 must therefore
        // fail on the flag and not come out as 2.
        undefinedValue.defined = false;
    }
    // Evaluates a calculation over R0 = length, R1 = angle, R2 = area, R3 = undefined.
    bool Eval(const std::string& text, double* v, int angleUnit = 0, int distanceUnit = 0) {
        // A fresh object for each call, whose destructor releases the code and tokens compiled
        // below.
        FakeObject c;
        // A non-fatal check, because the fatal ones return without a value and this method returns
        // bool.
        EXPECT_EQ(
            SetExpression(c, text, ExprKindCalculation, {&length, &turn, &area, &undefinedValue}),
            ExprOk)
            << text;
        // The units are set after compiling, so each text is compiled in radians and pixels and
        // the requested units act on evaluation alone. That is how one text, 2cm, can give 2 in
        // one row and 78.74 in another.
        sketch.angleUnit = static_cast<int16_t>(angleUnit);
        sketch.distanceUnit = static_cast<int16_t>(distanceUnit);
        bool ok = ExprEvaluate(&c.code, c.parents.data(), static_cast<int>(c.parents.size()), v);
        // Back to radians and pixels, so that the next compile starts from the same state.
        sketch.angleUnit = 0;
        sketch.distanceUnit = 0;
        return ok;
    }
};

struct EvalCase {
    const char* text;
    // Angle unit 0 is radians, while 1 and 2 are both degrees. Distance unit 0 is pixels, 1 is
    // centimetres and 2 is inches.
    int angleUnit, distanceUnit;
    double value; // NaN: undefined
};

// Powers group from the right: 2^3^2 is 2^9 = 512. Minus binds looser than a power and the
// negation token tighter, hence -4 and 4. A negative base has a real power when the exponent is a
// fraction with an odd denominator: (-32)^(3/5) is (-2)^3 = -8, while an exponent of 0.5 is
// undefined. Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. The sgn row weights its terms
// to tell them apart: -1 + 0 + 100 = 99. In centimetres, 1in+1cm is 2.54 + 1.
const EvalCase kEval[] = {
    {"1+2*3", 0, 0, 7},
    {"2^3^2", 0, 0, 512},
    {"-2^2", 0, 0, -4},
    {"~2^2", 0, 0, 4},
    {"2^-2", 0, 0, 0.25},
    {"7-2-1", 0, 0, 4},
    {"(-8)^(1/3)", 0, 0, -2},
    {"(-8)^(2/3)", 0, 0, 4},
    {"(-8)^0.5", 0, 0, kUndefined},
    {"(-2)^3", 0, 0, -8},
    {"(-32)^(3/5)", 0, 0, -8},
    {"1/0", 0, 0, kInf},
    {"0/0", 0, 0, kUndefined},
    {"ln(0)", 0, 0, -kInf},
    {"log(0)", 0, 0, -kInf},
    {"log(1000)", 0, 0, 3},
    {"ln(e)", 0, 0, 1},
    {"sqrt(~1)", 0, 0, kUndefined},
    {"ln(~1)", 0, 0, kUndefined},
    {"log(~1)", 0, 0, kUndefined},
    {"Arcsin(2)", 0, 0, kUndefined},
    {"Arccos(~1.5)", 0, 0, kUndefined},
    {"sgn(~3)+sgn(0)*10+sgn(2)*100", 0, 0, 99},
    {"round(2.5)", 0, 0, 3},
    {"round(~2.5)", 0, 0, -2},
    {"trunc(~2.7)", 0, 0, -2},
    {"trunc(2.7)", 0, 0, 2},
    {"abs(~3)", 0, 0, 3},
    {"sin(90)", 1, 0, 1},
    {"cos(pi)", 0, 0, -1},
    {"tan(45)", 2, 0, 1},
    {"Arctan(1)", 1, 0, 45},
    {"Arctan(~1)", 1, 0, -45}, // a directed angle
    {"Arctan(1)", 0, 0, 0.78539816339744828},
    {"90deg", 1, 0, 90},
    {"90deg", 0, 0, 1.5707963267948966},
    {"~90deg", 1, 0, -90},
    {"1rad", 1, 0, 57.295779513082195},
    {"2cm", 0, 1, 2},
    {"2cm", 0, 0, 78.740157480314963},
    {"1in+1cm", 0, 1, 3.54},
    {"R0*2", 0, 0, 6},
    {"R3+1", 0, 0, kUndefined},
    {"sqrt(R2)+R1", 0, 0, 4.5},
};

// An infinite result counts as defined, so 1/0 must succeed while 0/0 must fail.
TEST_F(EvalTest, Table) {
    for (const EvalCase& c : kEval) {
        double v = 0;
        bool ok = Eval(c.text, &v, c.angleUnit, c.distanceUnit);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(ok) << c.text << " gives " << v;
        } else {
            ASSERT_TRUE(ok) << c.text;
            // Infinities are compared exactly, which also checks their sign; the difference of two
            // equal infinities is NaN and would fit no tolerance. Other values get 1e-12, scaled
            // up by the size of the value once that exceeds 1.
            if (std::isinf(c.value))
                EXPECT_EQ(v, c.value) << c.text;
            else
                EXPECT_NEAR(v, c.value, 1e-12 * std::fmax(1, std::fabs(c.value))) << c.text;
        }
    }
}

TEST_F(EvalTest, CallsGoThroughTheCallersCache) {
    FakeObject f("f"), g("g"), calc;
    ASSERT_EQ(SetExpression(f, "x^2+R0", ExprKindYofX, {&length}), ExprOk);
    ASSERT_EQ(SetExpression(calc, "F0(2)+F0(2)", ExprKindCalculation, {&f}), ExprOk);
    double v;
    ASSERT_TRUE(ExprEvaluate(&calc.code, calc.parents.data(), 1, &v));
    // f(2) is 2^2 + 3 = 7, and the two calls add up to 14.
    EXPECT_EQ(v, 14);
    EXPECT_EQ(f.cache.filled, 1);
    // The cache belongs to the called function, not to the calculation, and holds a single
    // argument with its result.
    EXPECT_EQ(f.cache.argument, 2);
    EXPECT_EQ(f.cache.result, 7);
    // A filled cache answers without evaluating: the new parent value is not seen.
    length.value = 10;
    ASSERT_TRUE(ExprEvaluate(&calc.code, calc.parents.data(), 1, &v));
    // Evaluated afresh, f(2) would now be 4 + 10 = 14 and the sum 28; the old sum shows that the
    // cached 7 was used.
    EXPECT_EQ(v, 14);
    f.cache = ExprCallCache{}; // what recomputing the function does
    ASSERT_TRUE(ExprEvaluate(&calc.code, calc.parents.data(), 1, &v));
    EXPECT_EQ(v, 28);

    // A failed call is cached as a failure.
    ASSERT_EQ(SetExpression(g, "sqrt(x)", ExprKindYofX), ExprOk);
    // The argument is -1, whose square root is undefined.
    ASSERT_EQ(SetExpression(calc, "F0(~1)", ExprKindCalculation, {&g}), ExprOk);
    EXPECT_FALSE(ExprEvaluate(&calc.code, calc.parents.data(), 1, &v));
    EXPECT_EQ(g.cache.filled, 1);
    EXPECT_EQ(g.cache.resultDefined, 0);
    // This time the failure comes from the filled cache, so resultDefined has to be checked before
    // the cached result is used.
    EXPECT_FALSE(ExprEvaluate(&calc.code, calc.parents.data(), 1, &v));

    // Functions calling functions.
    FakeObject h("h");
    ASSERT_EQ(SetExpression(h, "F0(x)*F0(x+1)", ExprKindYofX, {&f}), ExprOk);
    // The cache still holds the argument 2 from the calls above, so it is emptied to make this
    // part start clean.
    f.cache = ExprCallCache{};
    ASSERT_EQ(SetExpression(calc, "F0(1)", ExprKindCalculation, {&h}), ExprOk);
    ASSERT_TRUE(ExprEvaluate(&calc.code, calc.parents.data(), 1, &v));
    // h(1) is f(1)*f(2) = 11 * 14 = 154, with length still at 10. The one cache of f meets two
    // arguments within a single evaluation, so an entry may answer only for its own argument.
    EXPECT_EQ(v, (1 + 10) * (4 + 10));
}

TEST_F(EvalTest, UntrustedCodesAreUndefined) {
    FakeObject f("f");
    ASSERT_EQ(SetExpression(f, "x+1", ExprKindYofX), ExprOk);
    // Index 0 is a measurement and index 1 a function, which lets the same call token be tried on
    // both.
    ObjectRecord* parents[] = {Obj(&length), Obj(&f)};
    double pool[] = {1, 2};
    double v;
    struct {
        std::vector<uint16_t> tokens;
        // The array has two entries whatever this count says. A reference to index 1 with a count
        // of 1 must be refused by the count, even though an object is there.
        int parentCount;
        bool defined;
    } cases[] = {
        {{0x3000, 0x3001, OpPlus}, 0, true},
        {{0x6000, 0x3001, OpTimes}, 1, true},
        {{0x6001}, 1, false},              // reference beyond the parents
        {{0x3005}, 0, false},              // constant beyond the pool
        {{0x4002}, 0, false},              // angle constant beyond the pool
        {{0x3000, 0x7001}, 1, false},      // call beyond the parents
        {{0x3000, 0x7000}, 2, false},      // call of a measurement
        {{0x3000, 0x7001}, 2, true},       // call of a function
        {{0x3000, OpPlus}, 0, false},      // missing operand
        {{0x3000, 0x3001}, 0, false},      // two values left
        {{0x3000, 0x2000 + 13}, 0, false}, // the derivative operator
        {{0x3000, 0x2000 + 20}, 0, false}, // no such function
        {{0x3000, 0x1000 + 7}, 0, false},  // no such operator
        {{0x8000}, 0, false},
        {{}, 0, false},
    };
    for (auto& c : cases) {
        // This code borrows the memory of the case and of the pool, so it must not be passed to
        // ExprCodeFree.
        ExprCode code;
        code.tokens = c.tokens.data();
        code.tokenCount = static_cast<int>(c.tokens.size());
        code.constants = pool;
        code.constantCount = 2;
        EXPECT_EQ(ExprEvaluate(&code, parents, c.parentCount, &v) == 1, c.defined)
            << CodeText(code, false);
        // Well formed but not evaluable: a call of a measurement, the derivative operator.
        bool wellFormed = c.tokens.size() == 2 && (c.tokens[1] == 0x7000 || c.tokens[1] == 0x200d);
        // A bad index or a wrong stack depth fails both checks. Validity looks at the form alone,
        // so a call of parent 0 passes here although that parent turns out to be no function.
        EXPECT_EQ(ExprCodeIsValid(&code, c.parentCount), c.defined || wellFormed)
            << CodeText(code, false);
    }
    // Twenty-six operands overflow the evaluator's stack.
    std::vector<uint16_t> deep(26, 0x3000);
    // Twenty-five additions reduce 26 operands to one value, so the code is balanced and nothing
    // but its depth can make it fail.
    for (int i = 0; i < 25; ++i)
        deep.push_back(OpPlus);
    ExprCode code;
    code.tokens = deep.data();
    code.tokenCount = static_cast<int>(deep.size());
    code.constants = pool;
    code.constantCount = 2;
    EXPECT_FALSE(ExprEvaluate(&code, parents, 0, &v));
}

struct DimCase {
    const char* text;
    // Expected powers of distance and angle, then 1 if the units conflict. The powers are checked
    // even in rows with an error.
    int distance, angle, error;
};

// Products add powers and quotients subtract them: R0*R1/R2 has distance 1 - 2 = -1 and angle 1. A
// root halves them, so sqrt of an area is a length, but sqrt of a length is an error. A base with
// units needs an integer literal as its exponent, and an exponent may not have units itself. An
// error sticks: (R0+R1)*0+R0 keeps it although the sum is multiplied by zero.
const DimCase kDims[] = {
    {"3cm+R0", 1, 0, 0},   {"R0+R1", 1, 0, 1},       {"sqrt(R2)", 1, 0, 0},
    {"sqrt(R0)", 1, 0, 1}, {"sin(R0)", 0, 0, 0},     {"R0^2", 2, 0, 0},
    {"R1^2", 0, 2, 0},     {"R0^~1", -1, 0, 0},      {"R0*R1/R2", -1, 1, 0},
    {"R0/R0", 0, 0, 0},    {"R0^R0", 0, 0, 1},       {"2^R0", 0, 0, 1},
    {"2^0.5", 0, 0, 0},    {"R0^0.5", 0, 0, 1},      {"ln(R0)", 1, 0, 1},
    {"log(2)", 0, 0, 0},   {"Arcsin(0.5)", 0, 1, 0}, {"abs(-R0)*round(R1)", 1, 1, 0},
    {"sgn(R0)", 0, 0, 0},  {"90deg*2", 0, 1, 0},     {"(R0+R1)*0+R0", 1, 0, 1},
};

TEST_F(EvalTest, Dimensions) {
    for (const DimCase& c : kDims) {
        FakeObject calc;
        ASSERT_EQ(SetExpression(calc, c.text, ExprKindCalculation, {&length, &turn, &area}), ExprOk)
            << c.text;
        // No row expects -9, so an output that is left unwritten fails the comparison.
        int d = -9, a = -9, e = -9;
        ASSERT_TRUE(ExprGetDimensions(Obj(&calc), &d, &a, &e));
        EXPECT_EQ(d, c.distance) << c.text;
        EXPECT_EQ(a, c.angle) << c.text;
        EXPECT_EQ(e, c.error) << c.text;
    }
    // A plain measurement has no expression, so the answer is false.
    EXPECT_FALSE(ExprGetDimensions(Obj(&length), nullptr, nullptr, nullptr));
}

TEST_F(EvalTest, DimensionsThroughCalls) {
    FakeObject square("sq"), power("pw"), calc, nested;
    ASSERT_EQ(SetExpression(square, "x^2", ExprKindYofX), ExprOk);
    ASSERT_EQ(SetExpression(calc, "F0(R1)", ExprKindCalculation, {&square, &length}), ExprOk);
    // The argument is a length, so x^2 has distance power 2. The powers are in the code as soon as
    // it is compiled, without an evaluation.
    EXPECT_EQ(calc.code.distancePower, 2);
    EXPECT_EQ(calc.code.dimensionError, 0);
    // The argument's last value is no integer literal: x^x of a length is an error even
    // when the argument happened to hold 2.
    ASSERT_EQ(SetExpression(power, "x^x", ExprKindYofX), ExprOk);
    // Constant 0 of a function is the slot for its argument, and this puts 2 there as a call
    // would. If the slot were taken for a literal, x^x would pass as x^2.
    power.code.constants[0] = 2;
    ASSERT_EQ(SetExpression(calc, "F0(R1)", ExprKindCalculation, {&power, &length}), ExprOk);
    EXPECT_EQ(calc.code.dimensionError, 1);
    // A calculation that refers to a calculation takes its powers and its error.
    ASSERT_EQ(SetExpression(nested, "R0*R1", ExprKindCalculation, {&calc, &length}), ExprOk);
    EXPECT_EQ(nested.code.dimensionError, 1);
    ASSERT_EQ(SetExpression(calc, "R0+1cm", ExprKindCalculation, {&length}), ExprOk);
    // Compiled again to pick up the new powers of calc: the length R0+1cm times a length gives 2.
    ASSERT_EQ(SetExpression(nested, "R0*R1", ExprKindCalculation, {&calc, &length}), ExprOk);
    EXPECT_EQ(nested.code.distancePower, 2);
    EXPECT_EQ(nested.code.dimensionError, 0);
}
} // namespace
