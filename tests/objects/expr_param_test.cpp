// Parameter values as edit tokens, and the literal test.
#include "engine/objects/param_format.h"
#include "tests/objects/expr_test_objects.h"

#include <cmath>

namespace {
class ParamTest : public ExprTest {};

TEST_F(ParamTest, FormatValue) {
    // Numbers are cut to nine significant digits, and very large or small ones become a product
    // with a power of ten. The unit stays with the leading number, as in 1.5cm*10^~7.
    struct {
        double value;
        int type, distanceUnit, angleUnit;
        const char* tokens;
    } cases[] = {
        {1.5e-7, TypeDistanceParameter, 1, 1, "1.5cm*10^~7"},
        {2.5, TypeParameter, 0, 0, "2.5"},
        {-3, TypeParameter, 0, 0, "~3"},
        {100, TypeParameter, 0, 0, "100"},
        {0, TypeParameter, 0, 0, "0"},
        {45, TypeAngleParameter, 0, 1, "45deg"},
        {0.5, TypeAngleParameter, 0, 0, "0.5rad"},
        {12.75, TypeDistanceParameter, 2, 0, "12.75in"},
        {1e10, TypeParameter, 0, 0, "1*10^10"},
        {123456789012.0, TypeParameter, 0, 0, "1.23456789*10^11"},
        {-2e-5, TypeParameter, 0, 0, "~2*10^~5"},
        {1.0 / 3, TypeParameter, 0, 0, "0.333333333"},
        {9e9, TypeParameter, 0, 0, "9*10^9"},
    };
    for (const auto& c : cases) {
        // The formatter takes no unit argument, so the sketch has to be set first: 45 turns into
        // 45deg only with angle unit 1.
        sketch.distanceUnit = static_cast<int16_t>(c.distanceUnit);
        sketch.angleUnit = static_cast<int16_t>(c.angleUnit);
        ExprTokenString s;
        ASSERT_EQ(ParamFormatValue(&s, 40, c.value, c.type), 1) << c.value;
        EXPECT_EQ(s.kind, ExprKindCalculation);
        EXPECT_EQ(std::vector<uint16_t>(s.tokens, s.tokens + s.count), Toks(c.tokens)) << c.value;
        // The tokens compile to a literal of the value, in the sketch's units.
        ExprCode code;
        ExprParentList used;
        int pos;
        ASSERT_EQ(ExprCompile(&s, nullptr, 0, nullptr, &code, &used, &pos), ExprOk) << c.value;
        EXPECT_TRUE(ExprCodeIsLiteral(&code)) << c.value << ": " << CodeText(code, false);
        double v;
        ASSERT_TRUE(ExprEvaluate(&code, nullptr, 0, &v));
        // Nine digits cannot hold every value: 0.333333333 is off by 3.3e-10, within the 3.3e-9
        // allowed. For 0 the tolerance is 0 as well, so it must come back exactly.
        EXPECT_NEAR(v, c.value, 1e-8 * std::fabs(c.value)) << c.value;
        // Neither the code nor the tokens belong to a FakeObject here, so both are released by
        // hand.
        ExprCodeFree(&code);
        MemFree(s.tokens);
    }
}

TEST_F(ParamTest, FormatValueFailsWithoutRoom) {
    ExprTokenString s;
    // Set to null so that the check after the failed call can tell that no buffer was handed out.
    s.tokens = nullptr;
    EXPECT_EQ(ParamFormatValue(&s, 8, 1.5e-7, TypeParameter), 0); // needs 8 tokens
    EXPECT_EQ(s.tokens, nullptr);
    EXPECT_EQ(ParamFormatValue(&s, 13, 1.5e-7, TypeParameter), 0); // 9 tokens
    // The text 1.5*10^~7 has 9 tokens, yet 13 is refused and 14 accepted, so the limit must exceed
    // the token count by some margin, here five.
    EXPECT_EQ(ParamFormatValue(&s, 14, 1.5e-7, TypeParameter), 1);
    MemFree(s.tokens);
    // NaN and infinity cannot be written in digits, so they fail even with ample room.
    EXPECT_EQ(ParamFormatValue(&s, 40, std::nan(""), TypeParameter), 0);
    EXPECT_EQ(ParamFormatValue(&s, 40, INFINITY, TypeParameter), 0);
}

TEST_F(ParamTest, Literals) {
    FakeObject m("m", 2);
    // A literal is a number with an optional unit and a single sign, possibly times ten to an
    // integer power. 2*3^4 has the wrong base, 2*10^0.5 a fractional exponent and --5 one sign too
    // many.
    struct {
        const char* text;
        bool literal;
    } cases[] = {
        {"5", true},      {"-5", true},        {"2cm", true},        {"30deg", true},
        {"9*10^9", true}, {"1*10^10", true},   {"~2.5*10^~3", true}, {"-(1*10^10)", true},
        {"2*3^4", false}, {"2*10^0.5", false}, {"1+2", false},       {"R0", false},
        {"--5", false},   {"5*10^R0", false},
    };
    for (const auto& c : cases) {
        FakeObject p;
        ASSERT_EQ(SetExpression(p, c.text, ExprKindCalculation, {&m}), ExprOk) << c.text;
        EXPECT_EQ(ParamIsLiteral(Obj(&p)), c.literal) << c.text << ": " << CodeText(p.code, false);
    }
    FakeObject f("f");
    ASSERT_EQ(SetExpression(f, "5", ExprKindYofX), ExprOk);
    EXPECT_FALSE(ParamIsLiteral(Obj(&f))); // a function is no parameter
    // A measurement has no expression that could be a literal.
    EXPECT_FALSE(ParamIsLiteral(Obj(&m)));
}
} // namespace
