// The compiler: postfix code, constant pool, parent numbering, result codes and positions.
#include "tests/objects/expr_test_objects.h"

namespace {
// Compiles token strings against a fixed list of parents and checks the postfix code, the
// numbering of parents, the constant pool and the position reported for an error. Compile is the
// common route: it builds the string, compiles it, prints the code as text and repeats the run
// without outputs to confirm that checking alone agrees. The tests further down call the compiler
// directly where they need the token string, the pool or the parent list afterwards, and then
// cover the helpers for implied products, numbers, parentheses and subexpressions.
class CompileTest : public ExprTest {
protected:
    FakeObject a{"a", 2}, b{"b", 5}, f{"f"}, notValue{"P"};
    void SetUp() override {
        ExprTest::SetUp();
        ASSERT_EQ(SetExpression(f, "x^2", ExprKindYofX), ExprOk);
        notValue.hasValue = false;
    }
    // The order gives the indices in the test texts their meaning: R0 is a, R1 is b, F2 calls f,
    // and R3 is the object without a value. R4 and F7 lie beyond the list.
    std::vector<FakeObject*> Parents() { return {&a, &b, &f, &notValue}; }

    struct Compiled {
        int result;
        int errorPos;
        std::string code;
    };
    Compiled Compile(const std::string& text, int kind) {
        ExprTokenString s = MakeString(Toks(text), kind);
        std::vector<ObjectRecord*> list;
        for (FakeObject* p : Parents())
            list.push_back(Obj(p));
        ExprCode code;
        ExprParentList used;
        int pos = -1;
        Compiled c;
        c.result = ExprCompile(&s, list.data(), static_cast<int>(list.size()), nullptr, &code,
                               &used, &pos);
        c.errorPos = pos;
        if (c.result == ExprOk) c.code = CodeText(code, ExprKindIsFunction(kind));
        // Checking alone gives the same result.
        ExprTokenString again = MakeString(Toks(text), kind);
        // Runs on a fresh string because a successful compilation renumbers the references in the
        // string it is given: after the first run 2F2(3) reads 2F0(3), which would call a.
        int check = ExprCompile(&again, list.data(), static_cast<int>(list.size()), nullptr,
                                nullptr, nullptr, &pos);
        EXPECT_EQ(check, c.result) << text;
        MemFree(again.tokens);
        ExprCodeFree(&code);
        ExprParentListFree(&used);
        MemFree(s.tokens);
        return c;
    }
};

// Positions count tokens, not characters: pi2 fails at 1 because pi is a single token. A missing
// parenthesis is reported at the end of the string, so (1+2 gives 4.
struct CompileCase {
    const char* text;
    int kind;
    int result;
    const char* code; // postfix, or the error position
    int errorPos;
};

// Kind 0 has the variable x, kind 4 is a calculation without one. A minus sign binds more loosely
// than a power, so -2^2 is -(2^2) = -4, while ~ belongs to the number and ~2^2 is (-2)^2 = 4.
// Parents in the code are numbered by first use: in R1+R0*R1 the listed R1 comes first and becomes
// R0.
const CompileCase kCases[] = {
    {"2pi", 4, ExprOk, "2 3.141592654 *", 0},
    {"3(x+1)", 0, ExprOk, "3 x 1 + *", 0},
    {"2x", 0, ExprOk, "2 x *", 0},
    {"2sin(x)", 0, ExprOk, "2 x sin *", 0},
    {"2R0", 4, ExprOk, "2 R0 *", 0},
    {"2F2(3)", 4, ExprOk, "2 3 F0 *", 0},
    {"1+2*3^4^5", 4, ExprOk, "1 2 3 4 5 ^ ^ * +", 0},
    {"8-3-2", 4, ExprOk, "8 3 - 2 -", 0},
    {"8/4/2*3", 4, ExprOk, "8 4 / 2 / 3 *", 0},
    {"-2^2", 4, ExprOk, "2 2 ^ neg", 0},
    {"~2^2", 4, ExprOk, "-2 2 ^", 0},
    {"2^-2", 4, ExprOk, "2 2 neg ^", 0},
    {"2^~2", 4, ExprOk, "2 -2 ^", 0},
    {"--3", 4, ExprOk, "3 neg neg", 0},
    {"~pi", 4, ExprOk, "-3.141592654", 0},
    {"12.50+.5", 4, ExprOk, "12.5 0.5 +", 0},
    {"2+2*x", 0, ExprOk, "2 2 x * +", 0},
    {"R1+R0*R1", 4, ExprOk, "R0 R1 R0 * +", 0},
    {"2cm", 4, ExprOk, "78.74015748px", 0},
    {"90deg+1rad+180ddeg", 4, ExprOk, "1.570796327rad 1rad + 3.141592654rad +", 0},
    {"e^2", 4, ExprOk, "2.718281828 2 ^", 0},
    {"abs(sqrt(ln(log(sgn(round(trunc(2)))))))", 4, ExprOk, "2 trunc round sgn log ln sqrt abs", 0},
    // errors and their positions
    {"pi2", 4, ExprMisplaced, nullptr, 1},
    {"(1+2", 4, ExprMissingClose, nullptr, 4},
    {"1+2)", 4, ExprUnmatchedClose, nullptr, 3},
    {"1+", 4, ExprIncomplete, nullptr, 2},
    {"1+.", 4, ExprIncomplete, nullptr, 2},
    {"1+.+2", 4, ExprMisplaced, nullptr, 2},
    {"2.5.3", 4, ExprMisplaced, nullptr, 3},
    {"1*)", 4, ExprMisplaced, nullptr, 2},
    {"sin(1", 4, ExprMissingClose, nullptr, 2},
    {"x+1", 4, ExprMisplaced, nullptr, 0}, // a calculation has no variable
    // a negation token is no binary operator
    {"2~3", 4, ExprMisplaced, nullptr, 1},
    {"R0~R1", 4, ExprMisplaced, nullptr, 1},
    // stored strings with indices beyond their tables
    {"R4+1", 4, ExprMisplaced, nullptr, 0},
    {"1+F7(2)", 4, ExprMisplaced, nullptr, 2},
    {"F0(2)", 4, ExprMisplaced, nullptr, 0}, // a call of a measurement
    {"R3", 4, ExprMisplaced, nullptr, 0},    // a reference to an object without a value
};

TEST_F(CompileTest, Table) {
    for (const CompileCase& c : kCases) {
        Compiled got = Compile(c.text, c.kind);
        EXPECT_EQ(got.result, c.result) << c.text;
        if (c.result == ExprOk)
            EXPECT_EQ(got.code, c.code) << c.text;
        else
            EXPECT_EQ(got.errorPos, c.errorPos) << c.text;
    }
}

TEST_F(CompileTest, TokensOutsideTheVocabularyAreMisplaced) {
    for (uint16_t bad : {uint16_t(TokAngleUnit + 3), uint16_t(TokDistanceUnit + 3),
                         uint16_t(0x200d), uint16_t(TokFunction + 14), uint16_t(0x3000),
                         uint16_t(0x8000), uint16_t(OpEnd), uint16_t(16)}) {
        // Here the bad token stands where an operand is due, and the result has to be exactly
        // ExprMisplaced.
        std::vector<uint16_t> t = {1, OpPlus, bad, 2, TokClose};
        ExprTokenString s = MakeString(t, ExprKindCalculation);
        int pos;
        EXPECT_EQ(ExprCompile(&s, nullptr, 0, nullptr, nullptr, nullptr, &pos), ExprMisplaced)
            << std::hex << bad;
        // Here it follows an operand directly; the test asks only that the string is refused, not
        // for a particular result.
        std::vector<uint16_t> u = {1, bad, 2};
        ExprTokenString s2 = MakeString(u, ExprKindCalculation);
        EXPECT_NE(ExprCompile(&s2, nullptr, 0, nullptr, nullptr, nullptr, &pos), ExprOk)
            << std::hex << bad;
        MemFree(s.tokens);
        MemFree(s2.tokens);
    }
}

TEST_F(CompileTest, NestingLimit) {
    auto nested = [](int depth) {
        std::string s(depth, '(');
        s += "7";
        s += std::string(depth, ')');
        return s;
    };
    // Both sides of the limit: 23 nested parentheses compile and one more does not.
    EXPECT_EQ(Compile(nested(23), 4).result, ExprOk);
    EXPECT_EQ(Compile(nested(24), 4).result, ExprTooDeep);
    EXPECT_EQ(Compile("", 4).result, ExprEmpty);
}

TEST_F(CompileTest, PoolSharesLiteralsAndFunctionsReserveTheArgument) {
    ExprTokenString s = MakeString(Toks("2+2*x+2.0"), ExprKindYofX);
    ExprCode code;
    ExprParentList used;
    int pos;
    ASSERT_EQ(ExprCompile(&s, nullptr, 0, nullptr, &code, &used, &pos), ExprOk);
    // The three spellings 2, 2 and 2.0 have the same value and share one entry, next to the one
    // reserved for the argument.
    EXPECT_EQ(code.constantCount, 2); // the argument and 2
    EXPECT_EQ(used.count, 0);
    ExprCodeFree(&code);
    MemFree(s.tokens);

    s = MakeString(Toks("0+x"), ExprKindYofX); // a literal 0 is not the argument
    ASSERT_EQ(ExprCompile(&s, nullptr, 0, nullptr, &code, &used, &pos), ExprOk);
    EXPECT_EQ(CodeText(code, true), "0 x +");
    // Sharing the argument's entry would leave a count of 1 and turn 0+x into x+x.
    EXPECT_EQ(code.constantCount, 2);
    ExprCodeFree(&code);
    MemFree(s.tokens);
}

TEST_F(CompileTest, ParentsAreRenumberedInOrderOfFirstUse) {
    FakeObject calc;
    // b and a, where a is listed twice: one parent each, in order of use.
    ASSERT_EQ(SetExpression(calc, "R1+R0*R2+R1", ExprKindCalculation, {&a, &b, &a}), ExprOk);
    ASSERT_EQ(calc.parents.size(), 2u);
    EXPECT_EQ(calc.parents[0], Obj(&b));
    EXPECT_EQ(calc.parents[1], Obj(&a));
    // The numbering is changed in the edit string as well, so string and code go with the same
    // parent list.
    EXPECT_EQ(std::vector<uint16_t>(calc.expr.tokens, calc.expr.tokens + calc.expr.count),
              Toks("R0+R1*R1+R0"));
    double v;
    ASSERT_TRUE(ExprEvaluate(&calc.code, calc.parents.data(), 2, &v));
    EXPECT_EQ(v, 5 + 2 * 2 + 5);

    // A failed compilation keeps the old numbering.
    ExprTokenString s = MakeString(Toks("R1+R0+"), ExprKindCalculation);
    std::vector<ObjectRecord*> list = {Obj(&a), Obj(&b)};
    ExprCode code;
    ExprParentList used;
    int pos;
    // Renumbered, the string would begin with R0+R1 and no longer fit the list it was written for,
    // which the caller still holds after a failure.
    EXPECT_EQ(ExprCompile(&s, list.data(), 2, nullptr, &code, &used, &pos), ExprIncomplete);
    EXPECT_EQ(std::vector<uint16_t>(s.tokens, s.tokens + s.count), Toks("R1+R0+"));
    MemFree(s.tokens);
}

TEST_F(CompileTest, SelfIsParentZero) {
    // A derivative's string refers to the function wherever it stands in the list.
    ExprTokenString s = MakeString(Toks("R0+F1(x)"), ExprKindYofX);
    std::vector<ObjectRecord*> list = {Obj(&a), Obj(&f)};
    ExprCode code;
    ExprParentList used;
    int pos;
    // By first use a would be parent 0. Passing f as self puts f there and moves a to 1, which is
    // why R0+F1(x) compiles to R1 and F0.
    ASSERT_EQ(ExprCompile(&s, list.data(), 2, Obj(&f), &code, &used, &pos), ExprOk);
    ASSERT_EQ(used.count, 2);
    EXPECT_EQ(used.items[0], Obj(&f));
    EXPECT_EQ(used.items[1], Obj(&a));
    EXPECT_EQ(CodeText(code, true), "R1 x F0 +");
    ExprCodeFree(&code);
    ExprParentListFree(&used);
    MemFree(s.tokens);
}

TEST_F(CompileTest, InsertedTimesMatchTheCompiler) {
    for (const char* text : {"2x+3(x)", "2pi e", "2.5cm R0", "4F2(x)sin(x)", "pi2", "1+2"}) {
        ExprTokenString s = MakeString(Toks(text), ExprKindYofX);
        // Inserting works on the string in place and also returns 1 when there is nothing to
        // insert, as for 1+2, or when the string would not compile, as for pi2.
        ASSERT_EQ(ExprInsertImplicitTimes(&s), 1);
        // Every inserted times stands right after a literal, before what implied it.
        int inserted = s.count - static_cast<int>(Toks(text).size());
        int times = 0;
        for (int i = 0; i < s.count; ++i)
            times += s.tokens[i] == OpTimes;
        // The growth in length is the number of inserted tokens, so at least that many times signs
        // must be present.
        EXPECT_GE(times, inserted);
        MemFree(s.tokens);
    }
    ExprTokenString s = MakeString(Toks("2x+3(x)+2pi"), ExprKindYofX);
    ASSERT_EQ(ExprInsertImplicitTimes(&s), 1);
    EXPECT_EQ(std::vector<uint16_t>(s.tokens, s.tokens + s.count), Toks("2*x+3*(x)+2*pi"));
    MemFree(s.tokens);
}

TEST_F(CompileTest, ParseNumber) {
    struct Case {
        const char* text;
        bool found;
        int consumed;
        double value;
        uint16_t cls;
        bool piOrE;
    } cases[] = {
        {"12.25", true, 5, 12.25, ClassConstant, false},
        {"~3.5*", true, 4, -3.5, ClassConstant, false},
        {"-0", true, 2, 0, ClassConstant, false},
        {"e", true, 1, kExprE, ClassConstant, true},
        {"~pi", true, 2, -kExprPi, ClassConstant, true},
        {"45deg", true, 3, 45 * 0.017453292519943334, ClassAngle, false},
        {"2rad", true, 2, 2, ClassAngle, false},
        {"1in", true, 2, 100, ClassDistance, false},
        {".", false, 0, 0, 0, false},
        {"~", false, 0, 0, 0, false},
        {"x", false, 0, 0, 0, false},
    };
    // The consumed count is in tokens and includes sign and unit: 45deg takes three, and ~3.5*
    // stops after four, before the operator. Angles come out in radians, and an inch counts as
    // 100.
    for (const Case& c : cases) {
        std::vector<uint16_t> t = Toks(c.text);
        ExprNumber n;
        ASSERT_EQ(ExprParseNumber(t.data(), static_cast<int>(t.size()), &n), c.found) << c.text;
        // Without a number the other fields carry no expectation, so only the result is checked.
        if (!c.found) continue;
        EXPECT_EQ(n.consumed, c.consumed) << c.text;
        EXPECT_DOUBLE_EQ(n.value, c.value) << c.text;
        EXPECT_EQ(n.cls, c.cls) << c.text;
        EXPECT_EQ(n.piOrE, c.piOrE) << c.text;
    }
}

TEST_F(CompileTest, ParenthesesAndSubLengths) {
    // (operator, enclosing, needs parentheses)
    struct {
        uint16_t op, enclosing;
        bool parens;
    } cases[] = {
        {OpPlus, OpPlus, false},    {OpPlus, OpTimes, true},   {OpMinus, OpPlus, true},
        {OpPlus, 0, false},         {OpTimes, OpDivide, true}, {OpTimes, OpPlus, false},
        {OpDivide, OpPower, true},  {OpTimes, OpNegate, true}, {OpPower, OpPower, false},
        {OpPower, OpNegate, false}, {OpNegate, OpPower, true}, {OpNegate, OpTimes, false},
    };
    // The function returns true where the inner operator needs parentheses inside the enclosing
    // one: a sum in a product does, a product in a sum does not. An enclosing operator of 0 stands
    // for none.
    for (const auto& c : cases)
        EXPECT_EQ(ExprCanFollow(c.op, c.enclosing), c.parens) << c.op << " " << c.enclosing;

    // 1 2 + x sin * 3 neg ^
    const uint16_t code[] = {0x3001,  0x3002, OpPlus,   0x3000, 0x2000,
                             OpTimes, 0x3003, OpNegate, OpPower};
    // The index names the last token of a subexpression, and the result is the number of tokens it
    // spans, counted backwards. The final power takes all 9; index 5, the product, takes the sum's
    // three tokens, the two of sin(x) and itself, which makes 6.
    EXPECT_EQ(ExprSubLength(code, 8), 9);
    EXPECT_EQ(ExprSubLength(code, 7), 2);
    EXPECT_EQ(ExprSubLength(code, 5), 6);
    EXPECT_EQ(ExprSubLength(code, 4), 2);
    EXPECT_EQ(ExprSubLength(code, 2), 3);
    EXPECT_EQ(ExprSubLength(code + 2, 0), 0); // an operator with nothing before it

    // The two mappings are not inverses: kinds 0 and 4 both give form 1, but form true leads back
    // to ExprKindYofX alone.
    EXPECT_EQ(ExprKindCoordForm(0), 1);
    EXPECT_EQ(ExprKindCoordForm(3), 0);
    EXPECT_EQ(ExprKindCoordForm(4), 1);
    EXPECT_EQ(ExprKindForCoordForm(true), ExprKindYofX);
    EXPECT_EQ(ExprKindForCoordForm(false), ExprKindRofTheta);
}
} // namespace
