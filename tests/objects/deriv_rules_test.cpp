// Derivatives by rewriting, checked against SymPy at sample points and against central
// differences, and the rewriting rules' documented effects.
#include "engine/core/port.h"
#include "engine/objects/deriv.h"
#include "platform/qt/unattended.h"
#include "tests/objects/expr_test_objects.h"

#include <cmath>
#include <cstring>

namespace {
// Takes functions written as text, has them differentiated by rewriting, and compares the result
// with tabulated values, closed forms and difference quotients. Most tests go through Derive,
// which compiles f, asks ExprToEditTokens for the derivative's tokens, compiles these against the
// parent list that came with them and leaves the code in d for Apply to evaluate. The others run
// ExprRewrite on bare postfix code, or DerivativeRebuildList with a recording callback in place of
// the installed one. The allocation hook, the poll at which a tracker cancels, the apply callback
// and the sketch's angle unit outlive a single call, so the tests that change them put them back
// at their end.
struct SympyRow {
    const char* function;
    double x;
    double derivative;
};
const SympyRow kSympy[] = {
#include "tests/objects/data/deriv_sympy_table.inc"
};

// Holds the one measurement that formulas given to Derive can refer to, and the route from a text
// to a derivative that can be evaluated.
class DerivTest : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        measurement.value = 3.5;
    }
    // Builds f from the text and its derivative, exact or approximate, as a function object.
    ::testing::AssertionResult Derive(FakeObject& f, const std::string& text, FakeObject& d,
                                      bool exact, int* status = nullptr) {
        // The measurement is the whole parent list, so R0 in the text means it and a higher index
        // has nothing to refer to.
        int r = SetExpression(f, text, ExprKindYofX, {&measurement});
        if (r != ExprOk) return ::testing::AssertionFailure() << text << " compiles to " << r;
        ExprTokenString tokens;
        ExprParentList parents;
        // The rule table selects the method: with it the derivative is worked out symbolically,
        // with null the result is a difference quotient that calls f.
        int s = ExprToEditTokens(&tokens, &parents, Obj(&f), exact ? ExprRuleTable() : nullptr,
                                 nullptr);
        // Stored before the check, so a caller that passes status gets the code of a failed
        // rewrite as well.
        if (status) *status = s;
        if (s != RewriteOk) return ::testing::AssertionFailure() << text << " gives " << s;
        // Callers reuse d for several functions, so its old code and tokens are released before
        // they are overwritten. From here on d owns the new tokens.
        ExprCodeFree(&d.code);
        MemFree(d.expr.tokens);
        d.expr = tokens;
        d.calc = true;
        d.type = exact ? TypeDerivative : TypeApproxDerivative;
        ExprParentList used;
        int pos;
        // The function, first in the list, is also passed as self. That keeps it as parent zero of
        // the derivative even when the finished formula no longer calls it.
        r = ExprCompile(&d.expr, parents.items, parents.count, parents.items[0], &d.code, &used,
                        &pos);
        ExprParentListFree(&parents);
        if (r != ExprOk)
            return ::testing::AssertionFailure()
                   << text << ": derivative compiles to " << r << " at " << pos;
        // The compiled code numbers its parents by the used list, not by the list the rewrite
        // returned, so this is the one that Apply needs.
        d.parents.assign(used.items, used.items + used.count);
        ExprParentListFree(&used);
        return ::testing::AssertionSuccess();
    }
    FakeObject measurement{"m", 3.5};
};

// The tolerance is absolute up to a magnitude of 1 and relative to b beyond it: with 1e-6 and b =
// 250 the values may differ by 2.5e-4, with b = 0.01 by 1e-6. Pass the reference value as b.
bool Near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance * std::fmax(1.0, std::fabs(b));
}

TEST_F(DerivTest, ExactDerivativesAgreeWithSympyAndDifferences) {
    const char* last = "";
    FakeObject f("f"), d("f'");
    bool built = false;
    for (const SympyRow& row : kSympy) {
        SCOPED_TRACE(std::string(row.function) + " at " + std::to_string(row.x));
        // Adjacent rows with the same function share one derivation. A function that turns up
        // again further down is simply derived once more.
        if (std::strcmp(last, row.function) != 0) {
            last = row.function;
            built = Derive(f, row.function, d, true);
            EXPECT_TRUE(built);
            if (built) { // exact output never keeps a binary minus
                for (int i = 0; i < d.code.tokenCount; ++i)
                    EXPECT_NE(d.code.tokens[i], OpMinus);
            }
        }
        // After a failed derivation d may still hold the code of an earlier function, so the
        // remaining rows of this function are skipped.
        if (!built) continue;
        double exact = 0;
        ASSERT_TRUE(Apply(d, row.x, &exact)) << CodeText(d.code, true);
        // Constants of the derivative are written with seven digits.
        EXPECT_TRUE(Near(exact, row.derivative, 1e-6))
            << exact << " vs " << row.derivative << "\n  code " << CodeText(d.code, true);
        // The function's own central difference, where it is smooth.
        double h = 1e-5, hi, lo;
        // Next to the edge of the domain one of the two points may have no value. The row then
        // rests on the tabulated derivative alone.
        if (Apply(f, row.x + h, &hi) && Apply(f, row.x - h, &lo)) {
            EXPECT_TRUE(Near((hi - lo) / (2 * h), exact, 1e-4)) << (hi - lo) / (2 * h);
        }
    }
    // The corpus reaches every rule but divide rule 1, which applies in no phase, D of a
    // negation and of a root, which other rules rewrite before D reaches them, and the
    // inlining of calls, which has its own test.
    static const int kRuleCounts[8] = {12, 14, 9, 25, 12, 5, 4, 8};
    // Used in the failure message only; the order must match the list numbers that
    // ExprRuleHitCount takes and the counts above.
    static const char* kLists[8] = {"+", "*", "^", "D", "/", "-", "neg", "other"};
    for (int list = 0; list < 8; ++list)
        for (int rule = 0; rule < kRuleCounts[list]; ++rule) {
            // Indices start at zero while the message counts from one, so these are rule 1 of the
            // divide list and rule 1 of the last list, the inlining.
            if ((list == 4 && rule == 0) || (list == 7 && rule == 0)) continue;
            // Rules 18 and 22 of the D list in the message's counting, for the negation and the
            // root.
            if (list == 3 && (rule == 17 || rule == 21)) continue;
            EXPECT_GT(ExprRuleHitCount(list, rule), 0)
                << "rule " << rule + 1 << " of list " << kLists[list];
        }
}

TEST_F(DerivTest, ApproximateDerivativeIsACentralDifferenceOfCalls) {
    FakeObject f("f"), d("f'");
    ASSERT_TRUE(Derive(f, "x^2", d, false));
    // The expected formula refers to f as F0 and does not contain x^2, so it follows f when f is
    // edited.
    std::vector<uint16_t> want = Toks("(F0(x+0.005)-F0(x-0.005))/0.01");
    EXPECT_EQ(std::vector<uint16_t>(d.expr.tokens, d.expr.tokens + d.expr.count), want);
    ASSERT_EQ(d.parents.size(), 1u);
    EXPECT_EQ(d.parents[0], Obj(&f));
    double v;
    ASSERT_TRUE(Apply(d, 1.5, &v));
    // For a square the central difference has no truncation error: (1.505^2 - 1.495^2) / 0.01 =
    // 0.03 / 0.01 = 3. The tolerance covers rounding alone.
    EXPECT_NEAR(v, 3.0, 1e-9);
}

// Fails every allocation from the n-th on.
int gAllocationsLeft = -1;
// Needed besides the counter, which reads 0 both after the last permitted allocation and after a
// refusal.
bool gAllocationFailed = false;
// Returning true makes the allocation fail. A negative counter switches the hook off. With 2 the
// first two requests pass and the third and later ones fail, because the counter then stays at 0.
bool FailFromNth(size_t) {
    if (gAllocationsLeft < 0) return false;
    if (gAllocationsLeft > 0) {
        --gAllocationsLeft;
        return false;
    }
    gAllocationFailed = true;
    return true;
}

TEST_F(DerivTest, RunningOutOfMemoryIsReportedAsSuch) {
    FakeObject f("f");
    ASSERT_EQ(SetExpression(f, "sin(x)*x^3", ExprKindYofX), ExprOk);
    for (bool exact : {false, true}) {
        bool succeeded = false;
        // Each round lets one more allocation through, so the failure moves step by step through
        // the whole rewrite until a round gets by without one. The limit of 400 ends the loop if
        // that does not happen.
        for (int n = 0; n < 400 && !succeeded; ++n) {
            ExprTokenString tokens{};
            ExprParentList parents;
            gAllocationsLeft = n;
            gAllocationFailed = false;
            MemSetFailureHook(FailFromNth);
            int s = ExprToEditTokens(&tokens, &parents, Obj(&f), exact ? ExprRuleTable() : nullptr,
                                     nullptr);
            // The hook comes off before anything else runs, so that the clean-up and the checks
            // can allocate again.
            MemSetFailureHook(nullptr);
            gAllocationsLeft = -1;
            bool failedAllocation = gAllocationFailed;
            MemInit(MemFatalExitRoutine()); // the failures used up the reserves
            if (s == RewriteOk) {
                // A rewrite may succeed although a request was refused. Such a round does not end
                // the loop; only a success without a refusal shows that the failure point has
                // passed the last allocation.
                succeeded = !failedAllocation;
                MemFree(tokens.tokens);
                ExprParentListFree(&parents);
            } else {
                EXPECT_EQ(s, RewriteNoMemory) << (exact ? "exact" : "approximate") << " " << n;
                // A failed rewrite must leave no parent list behind, since this branch frees
                // nothing.
                EXPECT_EQ(parents.items, nullptr);
            }
        }
        EXPECT_TRUE(succeeded);
    }
}

TEST_F(DerivTest, CalledFunctionsAreInlinedAndTheirReferencesBecomeParents) {
    FakeObject g("g"), f("f"), d("f'");
    // Indices count in each function's own parent list: R0 in g is the measurement, and F0 in f is
    // g. Inlining g therefore has to translate g's numbering into that of the derivative.
    ASSERT_EQ(SetExpression(g, "x^2*R0", ExprKindYofX, {&measurement}), ExprOk);
    ASSERT_EQ(SetExpression(f, "sin(F0(x))+x", ExprKindYofX, {&g}), ExprOk);
    ExprTokenString tokens;
    ExprParentList parents;
    ASSERT_EQ(ExprToEditTokens(&tokens, &parents, Obj(&f), ExprRuleTable(), nullptr), RewriteOk);
    d.expr = tokens;
    d.calc = true;
    ExprParentList used;
    int pos;
    ASSERT_EQ(
        ExprCompile(&d.expr, parents.items, parents.count, parents.items[0], &d.code, &used, &pos),
        ExprOk);
    d.parents.assign(used.items, used.items + used.count);
    ExprParentListFree(&parents);
    ExprParentListFree(&used);
    ASSERT_EQ(d.parents.size(), 2u); // f itself, then the measurement that g refers to
    EXPECT_EQ(d.parents[0], Obj(&f));
    EXPECT_EQ(d.parents[1], Obj(&measurement));
    // With no call left in the code, g is not evaluated through a call; its formula has become
    // part of the derivative.
    for (int i = 0; i < d.code.tokenCount; ++i)
        EXPECT_NE(ExprClass(d.code.tokens[i]), ClassCall);
    double x = 0.7, v;
    ASSERT_TRUE(Apply(d, x, &v));
    // With the measurement at 3.5, f is sin(3.5x^2) + x, and the chain rule gives the inner factor
    // 2 * 3.5 * x = 7x.
    EXPECT_NEAR(v, std::cos(3.5 * x * x) * 7 * x + 1, 1e-12);
    measurement.value = 2; // the reference stays live
    // Nothing is compiled again here. Had the rewrite copied the number 3.5 into the formula, the
    // factor would still be 7x instead of 4x.
    ASSERT_TRUE(Apply(d, x, &v));
    EXPECT_NEAR(v, std::cos(2 * x * x) * 4 * x + 1, 1e-12);
}

TEST_F(DerivTest, BinomialExpansionOnlyBelowFifteen) {
    FakeObject f("f"), d("f'");
    // Searches the edit tokens and not the code, because postfix code has no parentheses.
    auto hasParens = [&] {
        for (int i = 0; i < d.expr.count; ++i)
            if (d.expr.tokens[i] == TokOpen) return true;
        return false;
    };
    // Expanded, the derivative is 3x^2 + 6x + 3, which can be written without parentheses.
    ASSERT_TRUE(Derive(f, "(x+1)^3", d, true));
    EXPECT_FALSE(hasParens()) << CodeText(d.code, true); // a polynomial in x
    ASSERT_TRUE(Derive(f, "(x+1)^20", d, true));
    EXPECT_TRUE(hasParens()) << CodeText(d.code, true); // (x + 1) stays a base
    double v;
    ASSERT_TRUE(Apply(d, 0.5, &v));
    // The expected value is about 44000, so the tolerance grows with the same power instead of
    // being a fixed small number.
    EXPECT_NEAR(v, 20 * std::pow(1.5, 19), 1e-6 * std::pow(1.5, 19));
}

TEST_F(DerivTest, StepFunctionsAndReferencesHaveDerivativeZero) {
    FakeObject f("f"), d("f'");
    for (const char* text : {"round(x)", "sgn(x)", "trunc(x)", "R0", "R0^2+pi"}) {
        ASSERT_TRUE(Derive(f, text, d, true)) << text;
        // Compares the text and not a value, so a formula that merely evaluates to zero, such as a
        // product with a factor 0 left in it, fails.
        EXPECT_EQ(CodeText(d.code, true), "0") << text;
    }
}

TEST_F(DerivTest, NegativeBasesKeepTheirSign) {
    FakeObject f("f"), d("f'");
    // The root of x^2 is |x|. Cancelling the root against the square to plain x would give the
    // derivative 1 at -3, where it is -1. Zero is not among the samples because x/|x| has no value
    // there.
    ASSERT_TRUE(Derive(f, "sqrt(x^2)", d, true));
    double v;
    for (double x : {-3.0, -0.5, 0.5, 2.0}) {
        ASSERT_TRUE(Apply(d, x, &v)) << x;
        EXPECT_DOUBLE_EQ(v, x / std::fabs(x)) << x << ": " << CodeText(d.code, true);
    }
    // Pulling the exponent out as 2*ln(x) would leave no value at x = -2, where the derivative is
    // ln(4) + 2.
    ASSERT_TRUE(Derive(f, "x*ln(x^2)", d, true));
    ASSERT_TRUE(Apply(d, -2.0, &v)) << CodeText(d.code, true);
    EXPECT_NEAR(v, std::log(4.0) + 2, 1e-12);
}

TEST_F(DerivTest, TrigonometryFollowsTheSketchAngleUnit) {
    const double k = 57.295779513082195; // degrees per radian
    // In degrees sin(x) means sin(x/k), so each differentiation brings a factor 1/k; the inverse
    // functions return degrees and bring a factor k. Arcsin(x)+Arccos(x) is constant, and in
    // sin(Arcsin(x)) the two factors cancel to 1.
    struct {
        const char* text;
        double x;
        double derivative; // in a degree sketch
    } cases[] = {
        {"sin(x)", 30, std::cos(30 / k) / k},
        {"cos(x)^2", 50, -2 * std::cos(50 / k) * std::sin(50 / k) / k},
        {"tan(2*x)", 20, 2 / (k * std::pow(std::cos(40 / k), 2))},
        {"Arctan(x)", 0.5, k / 1.25},
        {"Arcsin(x)+Arccos(x)", 0.3, 0},
        {"sin(Arcsin(x))", 0.4, 1},
    };
    // Set before deriving, because the conversion factor is part of the derivative, and kept for
    // Apply, which evaluates in the same unit.
    sketch.angleUnit = 1;
    FakeObject f("f"), exact("e"), approx("a");
    for (const auto& c : cases) {
        ASSERT_TRUE(Derive(f, c.text, exact, true)) << c.text;
        ASSERT_TRUE(Derive(f, c.text, approx, false)) << c.text;
        double e, a;
        ASSERT_TRUE(Apply(exact, c.x, &e)) << c.text;
        ASSERT_TRUE(Apply(approx, c.x, &a)) << c.text;
        EXPECT_NEAR(e, c.derivative, 1e-7 * std::fmax(1, std::fabs(c.derivative))) << c.text;
        EXPECT_NEAR(a, e, 1e-4 * std::fmax(1, std::fabs(e))) << c.text;
    }
    sketch.angleUnit = 0;
}

TEST_F(DerivTest, TrigonometryIsRightInEveryAngleUnitAndReadsNaturally) {
    // Indexed by the angle unit. Units 1 and 2 both measure in degrees and share one factor.
    const double radian[] = {1, 57.295779513082195, 57.295779513082195}; // per unit
    struct {
        const char* text;
        double x;
        double (*derivative)(double x, double k); // k: sketch units per radian
        const char* radianText;
    } cases[] = {
        {"sin(x)", 0.7, [](double x, double k) { return std::cos(x / k) / k; }, "cos(x)"},
        {"cos(x)", 0.7, [](double x, double k) { return -std::sin(x / k) / k; }, "-1*sin(x)"},
        {"tan(x)", 0.7, [](double x, double k) { return 1 / (k * std::pow(std::cos(x / k), 2)); },
         "1/cos(x)^2"},
        {"Arcsin(x)", 0.3, [](double x, double k) { return k / std::sqrt(1 - x * x); },
         "1/(-1*x^2+1)^(1/2)"},
        {"Arccos(x)", 0.3, [](double x, double k) { return -k / std::sqrt(1 - x * x); },
         "-1/(-1*x^2+1)^(1/2)"},
        {"Arctan(x)", 0.3, [](double x, double k) { return k / (1 + x * x); }, "1/(x^2+1)"},
    };
    FakeObject f("f"), exact("e"), approx("a");
    for (int unit = 0; unit < 3; ++unit) {
        sketch.angleUnit = static_cast<int16_t>(unit);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " in angle unit " + std::to_string(unit));
            ASSERT_TRUE(Derive(f, c.text, exact, true));
            ASSERT_TRUE(Derive(f, c.text, approx, false));
            // The sample x is read in the unit under test: 0.7 is 0.7 radians in unit 0 but 0.7
            // degrees in the other two.
            double e, a, want = c.derivative(c.x, radian[unit]);
            ASSERT_TRUE(Apply(exact, c.x, &e));
            ASSERT_TRUE(Apply(approx, c.x, &a));
            EXPECT_NEAR(e, want, 1e-7 * std::fmax(1, std::fabs(want)));
            EXPECT_NEAR(a, e, 1e-4 * std::fmax(1, std::fabs(e)));
            char text[256];
            ExprToText(Obj(&exact), sizeof text, text, true);
            // The byte searched for below is the degree sign in Latin-1, so the text is expected
            // in a one-byte encoding.
            if (unit == 0) // no factor of one radian shows in a radian sketch
                EXPECT_STREQ(text, c.radianText);
            else // degree sketches show the conversion as an angle
                EXPECT_NE(std::strstr(text, "\xB0"), nullptr) << text;
        }
    }
    sketch.angleUnit = 0;
}

// Runs the rules on a bare code (no function mode) given in postfix.
std::string Rewritten(std::vector<uint16_t> tokens, std::vector<double> constants,
                      int* status = nullptr) {
    ExprWorkCode code;
    EXPECT_TRUE(ExprWorkCodeSet(&code, tokens.data(), static_cast<int>(tokens.size()),
                                constants.data(), static_cast<int>(constants.size())));
    ExprParentList parents;
    // Without function mode no pool entry is set aside for an argument, so the callers' constants
    // count from index 0.
    int r = ExprRewrite(&code, &parents, ExprRuleTable(), false, nullptr);
    if (status) *status = r;
    // No caller expects an empty text, so a failed rewrite shows up in the caller's comparison.
    if (r != RewriteOk) return "";
    std::string text = CodeText(code.tokens, code.count, code.constants, false);
    ExprWorkCodeFree(&code);
    ExprParentListFree(&parents);
    return text;
}

TEST_F(DerivTest, NumbersStayReducedFractions) {
    // A constant token is its class plus the index into the pool given beside it, so C0 and C1
    // name the first and second number.
    const uint16_t C0 = ClassConstant, C1 = ClassConstant + 1;
    EXPECT_EQ(Rewritten({C0}, {0.25}), "1 4 /");
    // Both parts are divided by their common factor 2, which turns 6/4 into 3/2.
    EXPECT_EQ(Rewritten({C0, C1, OpDivide}, {6, 4}), "3 2 /");
    EXPECT_EQ(Rewritten({C0, C1, OpDivide}, {0, 5}), "0");
    EXPECT_EQ(Rewritten({C0, C0, OpDivide}, {0}), "0 0 /"); // 0/0 is left alone
    EXPECT_EQ(Rewritten({C0, C1, OpPlus}, {2, 3}), "5");
    EXPECT_EQ(Rewritten({C0, C1, OpMinus}, {2, 3}), "-1");
    // a power of numbers folds only where the evaluator has a value
    EXPECT_EQ(Rewritten({C0, C1, OpPower}, {-8, 2}), "64");
    // The exponent is -0.5 and the base negative, so there is no real value to fold to. Only the
    // exponent is brought into the form of a fraction, -1/2.
    EXPECT_EQ(Rewritten({C0, C1, OpNegate, OpPower}, {-8, 0.5}), "-8 -1 2 / ^");
}

TEST_F(DerivTest, CancellingTheBusyTrackerInterrupts) {
    FakeObject f("f"), d("f'");
    ASSERT_EQ(SetExpression(f, "sin(x)*x^3+ln(x)", ExprKindYofX), ExprOk);
    ExprTokenString tokens;
    ExprParentList parents;
    // The poll number has to be set before the tracker begins. Setting it back to 0 afterwards
    // does not disturb the tracker already running, which still cancels at its third poll.
    PortBusyCancelAtPoll(3);
    BusyTracker* tracker = nullptr;
    ASSERT_TRUE(PortBeginBusy(0, 0, true, &tracker));
    PortBusyCancelAtPoll(0);
    EXPECT_EQ(ExprToEditTokens(&tokens, &parents, Obj(&f), ExprRuleTable(), tracker),
              RewriteInterrupted);
    EXPECT_EQ(parents.items, nullptr);
    PortEndBusy(tracker);
}

TEST_F(DerivTest, MalformedCodeIsRefusedNotRewritten) {
    const double pool[] = {0, 2};
    const std::vector<uint16_t> bad[] = {
        {ClassConstant + 1, OpPlus},            // missing operand
        {ClassConstant + 5},                    // constant beyond the pool
        {ClassConstant, ClassCall + 3, 0x200d}, // call beyond the parents
        {ClassConstant, ClassConstant + 1},     // two values
        {0x8001},
    };
    FakeObject f("f");
    for (const auto& tokens : bad) {
        ExprWorkCode code;
        // Loading the code succeeds for each of these; it is the rewrite that checks operands and
        // indices.
        ASSERT_TRUE(
            ExprWorkCodeSet(&code, tokens.data(), static_cast<int>(tokens.size()), pool, 2));
        ExprParentList parents;
        // The list holds f alone, which puts the call with index 3 out of range.
        ASSERT_GE(ExprParentListIndex(&parents, Obj(&f)), 0);
        EXPECT_EQ(ExprRewrite(&code, &parents, ExprRuleTable(), true, nullptr), RewriteTooComplex);
        // A refused rewrite empties both the work code and the parent list, which is why the loop
        // has nothing to free.
        EXPECT_EQ(code.tokens, nullptr);
        EXPECT_EQ(parents.items, nullptr);
    }
    // A derivative of something that is no function.
    ExprTokenString tokens;
    ExprParentList parents;
    EXPECT_EQ(ExprToEditTokens(&tokens, &parents, Obj(&measurement), ExprRuleTable(), nullptr),
              RewriteTooComplex);
}

TEST_F(DerivTest, UnattendedTrackerNeverCancelsByItself) {
    BusyTracker* tracker = nullptr;
    ASSERT_TRUE(PortBeginBusy(0, 100, true, &tracker));
    // A nonzero result means carry on. Progress runs from 0 to 99 and starts over, so going
    // backwards must not cancel either.
    for (int i = 0; i < 2000; ++i)
        ASSERT_NE(PortPollBusy(i % 100, tracker), 0);
    PortEndBusy(tracker);
    PortEndBusy(nullptr);
    // Code that was given no tracker can poll all the same and is told to carry on.
    EXPECT_NE(PortPollBusy(0, nullptr), 0);
}

// The object graph's side of a rebuild, recorded.
std::vector<int> gAppliedTypes;
// Takes over the tokens and the code from the edit, after releasing the ones d had. The parent
// list is copied, so the edit's own list is freed here. Returning true reports the edit as
// applied.
bool RecordEdit(DerivativeEdit* edit) {
    FakeObject* d = Fake(edit->derivative);
    ExprCodeFree(&d->code);
    MemFree(d->expr.tokens);
    d->expr = edit->expression;
    d->code = edit->code;
    d->parents.assign(edit->parents.items, edit->parents.items + edit->parents.count);
    ExprParentListFree(&edit->parents);
    d->type = edit->type;
    gAppliedTypes.push_back(edit->type);
    return true;
}

TEST_F(DerivTest, RebuildListMakesDerivativesExactOrReportsTheInterruption) {
    FakeObject f("f"), d("f'");
    ASSERT_TRUE(Derive(f, "x^3", d, false));
    d.parents = {Obj(&f)};
    // Stands in for the function edit start-up installs: these objects are not in a sketch.
    const DerivativeApplyFn installed = DerivativeGetApply();
    DerivativeSetApply(RecordEdit);
    gAppliedTypes.clear();
    // Empties the record, so that the checks below see only the prompts of this test.
    PortTakeRecordedPrompts();

    ObjectRecord* list[] = {Obj(&d)};
    int count = 1;
    EXPECT_EQ(DerivativeRebuildList(list, &count, true), RewriteOk);
    // A derivative that was rebuilt leaves the list, so a count of 0 means nothing is pending.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(gAppliedTypes, std::vector<int>{TypeDerivative});
    double v;
    ASSERT_TRUE(Apply(d, 2.0, &v));
    // The derivative of x^3 is 3x^2, which is 12 at 2.
    EXPECT_DOUBLE_EQ(v, 12.0);
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());

    // Escape during differentiation: the derivative keeps its definition, alert 134.
    ASSERT_EQ(SetExpression(f, "sin(x)^2", ExprKindYofX), ExprOk);
    PortBusyCancelAtPoll(2);
    count = 1;
    EXPECT_EQ(DerivativeRebuildList(list, &count, true), RewriteInterrupted);
    PortBusyCancelAtPoll(0);
    // The interrupted derivative stays in the list, and the unchanged number of recorded edits
    // shows that the callback did not run a second time.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(gAppliedTypes.size(), 1u);
    auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, AlertDerivInterrupted);
    // The callback is shared by the whole program, so the installed one has to return for whatever
    // runs next.
    DerivativeSetApply(installed);
}
} // namespace
