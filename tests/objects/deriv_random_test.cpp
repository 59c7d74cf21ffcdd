// Derivatives of generated functions: the rewriting ends, and where it succeeds the result
// agrees with central differences wherever the function is smooth.
#include "engine/objects/deriv.h"
#include "tests/objects/expr_test_objects.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace {
// Grows random functions as text and checks their symbolic derivatives against numeric ones. A
// text is compiled into a function object, ExprToEditTokens turns that into derivative tokens with
// a parent list, and ExprCompile makes those into a second object that is evaluated at the same
// points. The second test sends random tokens down the same path, where finishing with a known
// status matters and values do not. The parent lists handed back are copied into the objects
// before they are freed.
std::string RandomFunction(std::mt19937& rng, int depth) {
    // The remainder is taken directly because the standard fixes the output of mt19937 but not
    // that of the distributions, so a seed gives the same functions with every library.
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    // One call in four stops early, which mixes shallow and deep functions; depth 0 always stops,
    // so the recursion ends.
    if (depth == 0 || pick(4) == 0) {
        static const char* kLeaves[] = {"x", "x", "x", "2", "3", "0.5", "pi", "e", "~1", "R0"};
        return kLeaves[pick(10)];
    }
    // Drawn in a statement of its own, so the first operand uses the generator before the second
    // and before the choice of operator.
    std::string a = RandomFunction(rng, depth - 1);
    switch (pick(12)) {
    case 0:
        return "(" + a + "+" + RandomFunction(rng, depth - 1) + ")";
    case 1:
        return "(" + a + "-" + RandomFunction(rng, depth - 1) + ")";
    case 2:
        return "(" + a + "*" + RandomFunction(rng, depth - 1) + ")";
    case 3:
        return "(" + a + "/" + RandomFunction(rng, depth - 1) + ")";
    case 4: {
        // Exponents come from a short list instead of the recursion, so powers do not pile up in
        // the exponent.
        static const char* kExponents[] = {"2", "3", "~1", "0.5", "x", "(1/3)", "4"};
        return "(" + a + ")^" + kExponents[pick(7)];
    }
    case 5:
        return "-(" + a + ")";
    case 6:
        return "sin(" + a + ")";
    case 7:
        return "cos(" + a + ")";
    case 8:
        return "ln(" + a + ")";
    case 9:
        return "sqrt(" + a + ")";
    case 10:
        return "abs(" + a + ")";
    default:
        return "Arctan(" + a + ")";
    }
}

class DerivRandomTest : public ExprTest {};

TEST_F(DerivRandomTest, GeneratedFunctions) {
    // KRV_SEED explores other corpora by hand; the default is the committed one.
    const char* seed = std::getenv("KRV_SEED");
    // A seed text that is not a number becomes 0 through atoi.
    std::mt19937 rng(seed ? static_cast<unsigned>(std::atoi(seed)) : 20261218u);
    FakeObject m("m", 1.7);
    int exact = 0, checked = 0, undefined = 0;
    for (int n = 0; n < 600; ++n) {
        // Every third function in a degree sketch.
        sketch.angleUnit = n % 3 == 2 ? 1 : 0;
        std::string text = RandomFunction(rng, 4);
        FakeObject f("f"), d("d");
        ASSERT_EQ(SetExpression(f, text, ExprKindYofX, {&m}), ExprOk) << text;
        ExprTokenString tokens;
        ExprParentList parents;
        // Being too complex is an accepted outcome, and such a function is skipped; any other
        // failure stops the test.
        int r = ExprToEditTokens(&tokens, &parents, Obj(&f), ExprRuleTable(), nullptr);
        ASSERT_TRUE(r == RewriteOk || r == RewriteTooComplex) << text << ": " << r;
        if (r != RewriteOk) continue;
        ++exact;
        d.expr = tokens;
        d.calc = true;
        ExprParentList used;
        int pos;
        // The derivative is compiled against the parents the rewriting returned, not those of f,
        // because its references count in that list. The ones the code needs come back in used.
        ASSERT_EQ(ExprCompile(&d.expr, parents.items, parents.count, parents.items[0], &d.code,
                              &used, &pos),
                  ExprOk)
            << text;
        d.parents.assign(used.items, used.items + used.count);
        ExprParentListFree(&parents);
        ExprParentListFree(&used);
        // Points on both sides of zero and away from whole numbers, where kinks and poles of such
        // functions often lie.
        for (double x : {-1.9, -0.7, 0.45, 1.35, 2.8}) {
            // Holds f at x - 2h, x - h, x, x + h and x + 2h with h = 1e-4. One undefined or
            // infinite value drops the point.
            double v[5];
            bool smooth = true;
            for (int k = 0; k < 5 && smooth; ++k)
                smooth = Apply(f, x + (k - 2) * 1e-4, &v[k]) && std::isfinite(v[k]);
            if (!smooth) continue;
            // Slopes over 2h and over 4h. For abs(x) at x = h/2 they are (1.5h - 0.5h)/2h = 0.5
            // and (2.5h - 1.5h)/4h = 0.25, so the kink shows as a disagreement.
            double d1 = (v[3] - v[1]) / 2e-4, d2 = (v[4] - v[0]) / 4e-4;
            // Skip kinks and jumps: the two step sizes must agree.
            if (!(std::fabs(d1 - d2) <= 1e-3 * std::fmax(1, std::fabs(d1)))) continue;
            // On very steep slopes the difference quotient is too rough to judge the derivative
            // by.
            if (std::fabs(d1) > 1e6) continue;
            double got;
            if (!Apply(d, x, &got)) {
                // A degenerate sub-expression such as sqrt(x - x) keeps a 0/0 that the rules
                // leave alone.
                ++undefined;
                continue;
            }
            // The tolerance is absolute for slopes up to 1 and relative above: 0.001 at a slope of
            // 0.2, 0.5 at a slope of 500.
            EXPECT_NEAR(got, d1, 1e-3 * std::fmax(1, std::fabs(d1)))
                << text << " at " << x << ": " << CodeText(d.code, true);
            ++checked;
        }
    }
    // The last round, n = 599, leaves a remainder of 2 and so ends in degrees.
    sketch.angleUnit = 0;
    // These floors keep the test from passing with nearly everything skipped. The last one allows
    // one undefined derivative for every 50 checked, so 20 for 1000.
    EXPECT_GT(exact, 450);
    EXPECT_GT(checked, 900);
    EXPECT_LE(undefined * 50, checked);
}
} // namespace

namespace {
// Token soups, as a damaged document could hold them: whatever compiles evaluates, has
// dimensions, writes back and differentiates without reading outside its tables.
TEST_F(DerivRandomTest, TokenSoups) {
    std::mt19937 rng(7);
    // Brackets and the variable are listed twice to be drawn more often, which helps some soups
    // compile. References and calls go past the two objects supplied, so the bounds checks are
    // reached as well.
    static const uint16_t kVocabulary[] = {0,
                                           1,
                                           2,
                                           5,
                                           9,
                                           TokPoint,
                                           TokOpen,
                                           TokOpen,
                                           TokClose,
                                           TokClose,
                                           TokPi,
                                           TokE,
                                           TokVariable,
                                           TokVariable,
                                           TokAngleUnit,
                                           TokAngleUnit + 1,
                                           TokAngleUnit + 3,
                                           TokDistanceUnit + 1,
                                           TokDistanceUnit + 7,
                                           OpPlus,
                                           OpMinus,
                                           OpTimes,
                                           OpDivide,
                                           OpPower,
                                           OpNegate,
                                           OpEnd,
                                           0x1007,
                                           TokFunction + 0,
                                           TokFunction + 7,
                                           TokFunction + 8,
                                           TokFunction + 12,
                                           TokFunction + 13,
                                           TokFunction + 40,
                                           TokReference,
                                           TokReference + 1,
                                           TokReference + 9,
                                           TokCall,
                                           TokCall + 1,
                                           TokCall + 5,
                                           0x3000,
                                           0x8000,
                                           0xFFFF,
                                           16};
    FakeObject m("m", 0.8), g("g");
    // Gives the calls a real function to evaluate and differentiate.
    ASSERT_EQ(SetExpression(g, "x^2-1", ExprKindYofX), ExprOk);
    int compiled = 0;
    for (int n = 0; n < 20000; ++n) {
        // Lengths run from 1 to 9 tokens.
        std::vector<uint16_t> t(1 + rng() % 9);
        for (uint16_t& token : t)
            token = kVocabulary[rng() % std::size(kVocabulary)];
        FakeObject f("f");
        f.expr = MakeString(t, ExprKindYofX);
        f.calc = true;
        ObjectRecord* list[] = {Obj(&m), Obj(&g)};
        ExprParentList used;
        int pos = -1;
        int r = ExprCompile(&f.expr, list, 2, nullptr, &f.code, &used, &pos);
        ASSERT_TRUE(r >= ExprOk && r <= ExprTooDeep);
        if (r != ExprOk) {
            // The position starts at -1, so a failed compile has to set it. It may equal the token
            // count, which points just past the last token.
            EXPECT_TRUE(pos >= 0 && pos <= static_cast<int>(t.size()));
            continue;
        }
        ++compiled;
        f.parents.assign(used.items, used.items + used.count);
        ExprParentListFree(&used);
        double v;
        // The result is ignored, as a soup may well be undefined at 0.3; the call only has to
        // return.
        Apply(f, 0.3, &v);
        ExprDimensions(&f.code, f.parents.data(), static_cast<int>(f.parents.size()), nullptr);
        ExprTokenString tokens;
        ExprParentList parents;
        int s = ExprToEditTokens(&tokens, &parents, Obj(&f), ExprRuleTable(), nullptr);
        ASSERT_TRUE(s == RewriteOk || s == RewriteTooComplex) << s;
        if (s == RewriteOk) {
            FakeObject d("d");
            d.expr = tokens;
            // Whatever the rewriting reports as done must compile, even when it came from a soup.
            EXPECT_EQ(ExprCompile(&d.expr, parents.items, parents.count, parents.items[0], &d.code,
                                  &used, &pos),
                      ExprOk);
            ExprParentListFree(&used);
            ExprParentListFree(&parents);
        }
    }
    // At least one soup in 50 has to get past the compiler, or the later steps would hardly be
    // tried.
    EXPECT_GT(compiled, 400);
}
} // namespace
