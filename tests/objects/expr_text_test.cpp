// Display text of expressions, and code written back as edit tokens and compiled again.
#include "engine/objects/deriv.h"
#include "tests/objects/expr_test_objects.h"

#include <cmath>

namespace {
class TextTest : public ExprTest {
protected:
    // The label with a space is there to show that such names are put in parentheses within an
    // expression.
    FakeObject length{"AB", 3}, spaced{"m AB", 2}, f{"f"};
    std::string Text(FakeObject& o, bool expressionOnly = false) {
        char buffer[512];
        ExprToText(Obj(&o), sizeof buffer, buffer, expressionOnly);
        return buffer;
    }
};

TEST_F(TextTest, TokenTexts) {
    char b[256];
    // The kind decides how the variable is written: x for 0, theta for 2 and r for 3. The paren
    // flag adds the opening parenthesis to a function name. A reference has an empty text, since
    // its name belongs to an object that is not passed in.
    struct {
        uint16_t token;
        int kind;
        bool paren;
        const char* text;
    } cases[] = {
        {OpPlus, 4, false, "+"},
        {OpNegate, 4, false, "-"},
        {OpPower, 4, false, "^"},
        {uint16_t(TokFunction + 7), 4, true, "sqrt("},
        {uint16_t(TokFunction + 3), 4, false, "Arcsin"},
        {TokPi, 4, false, "Pi"},
        {TokE, 4, false, "e"},
        {TokPoint, 4, false, "."},
        {7, 4, false, "7"},
        {TokOpen, 4, false, "("},
        {TokVariable, 0, false, "x"},
        {TokVariable, 2, false, "theta"},
        {TokVariable, 3, false, "r"},
        {TokAngleUnit + 1, 4, false, "\xb0"},
        {TokAngleUnit, 4, false, " radians"},
        {TokDistanceUnit + 2, 4, false, " in."},
        {TokReference + 3, 4, false, ""},
        {uint16_t(TokFunction + 13), 4, true, ""},
    };
    for (const auto& c : cases) {
        int n = ExprTokenText(c.token, c.kind, b, c.paren);
        EXPECT_STREQ(b, c.text) << std::hex << c.token;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
    }
}

TEST_F(TextTest, CalculationsAndFunctions) {
    FakeObject calc;
    ASSERT_EQ(SetExpression(calc, "R0+2*R1-sin(30deg)", ExprKindCalculation, {&length, &spaced}),
              ExprOk);
    // Only the label with a space gets parentheses, so that 2*(m AB) reads as a product with one
    // name.
    EXPECT_EQ(Text(calc), "AB+2*(m AB)-sin(30\xb0)");
    ASSERT_EQ(SetExpression(f, "x^2+1.5cm", ExprKindYofX), ExprOk);
    EXPECT_EQ(Text(f), "f(x)=x^2+1.5 cm");
    EXPECT_EQ(Text(f, true), "x^2+1.5 cm");
    FakeObject g("g");
    ASSERT_EQ(SetExpression(g, "F0(x)*pi", ExprKindRofTheta, {&f}), ExprOk);
    // The token is the same x as before; the kind of g turns it into theta, also inside the call
    // of f.
    EXPECT_EQ(Text(g), "g(theta)=f(theta)*Pi");

    // Put together by hand and never compiled: the text is made from the tokens, the type and the
    // parent's label.
    FakeObject d("f'");
    d.calc = true;
    d.type = TypeApproxDerivative;
    d.expr = MakeString(Toks("F0(x)"), ExprKindYofX);
    d.parents = {Obj(&f)};
    EXPECT_EQ(Text(d), "f'(x)= d/dx f(x)");

    // Length for a null buffer, and a bounded buffer.
    EXPECT_EQ(ExprToText(Obj(&f), 0, nullptr, false),
              static_cast<int>(std::strlen("f(x)=x^2+1.5 cm")) + 1);
    // Room for the five characters of "f(x)=" and the terminator.
    char small[6];
    ExprToText(Obj(&f), sizeof small, small, false);
    EXPECT_STREQ(small, "f(x)=");
}

// Writes a function's code back as edit tokens and compiles them into another function.
bool WriteBack(FakeObject& from, FakeObject& to, std::vector<uint16_t>* written) {
    ExprWorkCode work;
    // The work code is filled from the compiled arrays of the source, which stays as it is.
    if (!ExprWorkCodeSet(&work, from.code.tokens, from.code.tokenCount, from.code.constants,
                         from.code.constantCount))
        return false;
    ExprTokenString tokens;
    bool ok = ExprCodeToEditTokens(&work, ExprKindYofX, &tokens);
    // Released before the result is checked, so that both outcomes free it.
    ExprWorkCodeFree(&work);
    if (!ok) return false;
    written->assign(tokens.tokens, tokens.tokens + tokens.count);
    // The target takes over the token buffer and releases it in its destructor. It should be a
    // fresh object, because tokens it already had would be lost.
    to.expr = tokens;
    to.calc = true;
    // The written tokens use the parent indices of the source, so they are compiled against the
    // same list.
    std::vector<ObjectRecord*> list = from.parents;
    ExprParentList used;
    int pos;
    if (ExprCompile(&to.expr, list.data(), static_cast<int>(list.size()), nullptr, &to.code, &used,
                    &pos) != ExprOk)
        return false;
    to.parents.assign(used.items, used.items + used.count);
    ExprParentListFree(&used);
    return true;
}

// Code written back as edit tokens compiles to the same function; plus and times print their
// right operand first, so writing twice more gives the same text again (from the second
// writing on: the first turns exponent forms of constants into products).
TEST_F(TextTest, CodeRoundTrips) {
    FakeObject m("m", 1.25);
    // Chosen for places where a missing parenthesis or sign would change the value: 2/(3/x)
    // against 2/3/x, x-(1-x), or -x^2 against (~2)^x. Very large and small constants cover the
    // exponent forms.
    const char* functions[] = {
        "x^2^3",
        "(x^2)^3",
        "2/(3/x)",
        "2/3/x",
        "x-(1-x)",
        "8-3-x",
        "-(2^x)",
        "-x^2",
        "(~2)^x",
        "x*~3+~0.5",
        "(x+1)*(x-1)",
        "sin(x)/cos(x)",
        "sqrt(abs(x))+ln(x^2)",
        "x*1.5e",
        "x^~2",
        "15000000*x",
        "x/12345678",
        "0.000000125*x",
        "x*2cm+R0",
        "x*30deg",
        "Arctan(x)*pi",
        "-(-x)",
        "x^-x",
        "-(x+1)^2",
        "round(x)-trunc(x)",
    };
    for (const char* text : functions) {
        // A chain in which each function is compiled from what the one before it wrote.
        FakeObject a("a"), b("b"), c("c"), d("d"), e("e");
        ASSERT_EQ(SetExpression(a, text, ExprKindYofX, {&m}), ExprOk) << text;
        std::vector<uint16_t> first, second, third, fourth;
        ASSERT_TRUE(WriteBack(a, b, &first)) << text;
        ASSERT_TRUE(WriteBack(b, c, &second)) << text;
        ASSERT_TRUE(WriteBack(c, d, &third)) << text;
        ASSERT_TRUE(WriteBack(d, e, &fourth)) << text;
        // Two writings apart, the operands have been swapped twice and are back in place. The
        // first writing is left out because it still has to change the form of the constants.
        EXPECT_EQ(fourth, second) << text;
        for (double x : {-1.3, 0.4, 2.2}) {
            double va, vb;
            bool da = Apply(a, x, &va), db = Apply(b, x, &vb);
            // Both must agree on being defined before the values are compared, since a failed
            // evaluation gives no usable number.
            EXPECT_EQ(da, db) << text << " at " << x;
            if (da && db) {
                // The tolerance is wide because constants are written with a limited number of
                // digits.
                EXPECT_NEAR(vb, va, 1e-6 * std::fmax(1, std::fabs(va))) << text;
            }
        }
    }
}

TEST_F(TextTest, UnitConstantsAreWrittenInTheSketchUnits) {
    FakeObject a("a");
    ASSERT_EQ(SetExpression(a, "x*2cm+90deg", ExprKindYofX), ExprOk);
    ExprWorkCode work;
    ASSERT_TRUE(ExprWorkCodeSet(&work, a.code.tokens, a.code.tokenCount, a.code.constants,
                                a.code.constantCount));
    // Changed after compiling: the units that count are those in force when the tokens are
    // written.
    sketch.distanceUnit = 1;
    sketch.angleUnit = 1;
    ExprTokenString out;
    ASSERT_TRUE(ExprCodeToEditTokens(&work, ExprKindYofX, &out));
    // The operands of the sum and of the product are swapped, and the angle comes back with the
    // directed degree unit although it was entered as deg.
    EXPECT_EQ(std::vector<uint16_t>(out.tokens, out.tokens + out.count), Toks("90ddeg+2cm*x"));
    MemFree(out.tokens);
    sketch.angleUnit = 0;
    // The same work code is written a second time, now in radians: pi/2 is rounded to seven
    // digits, 1.570796, while the distance stays in centimetres.
    ASSERT_TRUE(ExprCodeToEditTokens(&work, ExprKindYofX, &out));
    EXPECT_EQ(std::vector<uint16_t>(out.tokens, out.tokens + out.count), Toks("1.570796rad+2cm*x"));
    MemFree(out.tokens);
    ExprWorkCodeFree(&work);
}
} // namespace
