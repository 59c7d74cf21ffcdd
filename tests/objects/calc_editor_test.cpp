// The Calculator's expression editor driven as the dialog drives it: typed characters, keys,
// keypad tokens and clicks on a display drawn into an image through the real text port.
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/objects/calc_editor.h"
#include "engine/objects/measure.h"
#include "platform/qt/port_text_device.h"
#include "tests/mfs/mfs_test_util.h"
#include "tests/objects/objects_fixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<uint16_t>;

// A function token is the base code plus the function's index, so one uint16_t carries both; the
// tables below build abs, cos, arctan and round by the same sum.
constexpr uint16_t kSin = TokFunction + FnSin;
constexpr uint16_t kSqrt = TokFunction + FnSqrt;

// Fixture that gives the editor a real drawing surface. The editor is reached through free
// functions and not through an object, so a test opens it with Begin, drives it, and reads it back
// with Buffer, Selection and Result.
class CalcEditorTest : public objtest::ObjectsTest {
protected:
    // The order matters: the painter needs the image, the device needs the painter, and the port
    // reaches the device through the canvas.
    void SetUp() override {
        ObjectsTest::SetUp();
        // The size matches the display rectangle below, so whatever is laid out in the display has
        // pixels behind it that a test can read.
        image = QImage(400, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        device = PortDeviceNew(painter.get());
        canvas.device = device;
        port.device = &canvas;
        MfsStyleInit(&port.style, 1);
        port.style.attr[MfsStyleSize] = 12;
        port.style.attr[MfsStyleLevel] = 0;
    }
    // Ending the editor here lets a test stop, or fail an ASSERT, with the editor still open.
    // Tests that closed it themselves reach this call a second time.
    void TearDown() override {
        CalcEditorEnd(nullptr);
        ExprParentListFree(&values);
        // The device was built on the painter, so it goes before the painter ends.
        PortDeviceFree(device);
        painter->end();
        ObjectsTest::TearDown();
    }

    // Opens the editor on a token string and lays it out at once, so that CalcEntryRect and clicks
    // have positions to work with. The default name is what appears as "f(x) = " in the results of
    // function forms.
    void Begin(int kind, const Tokens& tokens = {}, const char* name = "f") {
        ExprTokenString s;
        s.kind = kind;
        s.count = static_cast<int>(tokens.size());
        // The token string has a non-const pointer, hence the cast. For an empty vector data() may
        // be null, and the count of 0 is what describes the string.
        s.tokens = const_cast<uint16_t*>(tokens.data());
        // A failed ASSERT in a helper returns from the helper and not from the test, so the test
        // body still runs on after it.
        ASSERT_EQ(CalcEditorBegin(&s, &values, name, nullptr), 1);
        CalcLayout(&port, &display);
    }
    // Feeds the text one character at a time, as separate key events, so name completion sees the
    // letters arrive singly. The matched flag is dropped: refused characters show up as tokens
    // missing from the buffer.
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            int matched = 0;
            CalcTypeChar(*c, &port, &matched);
        }
    }
    static Tokens Buffer() {
        Tokens t;
        for (int i = 0; i < CalcTokenCount(); ++i)
            t.push_back(CalcTokenAt(i));
        return t;
    }
    // Both numbers are positions between tokens: 0 is before the first token and the token count
    // is after the last. Equal numbers mean a bare caret.
    static std::pair<int, int> Selection() {
        int s, e;
        CalcGetSelection(&s, &e);
        return {s, e};
    }
    static std::string Result() {
        TreeHolder tree(CalcBuildResult());
        return tree.tree ? Plain(tree.tree) : "<none>";
    }
    // Centre of a token's rectangle in display coordinates, which a click can use directly. The
    // sums are computed as int and narrowed only after halving.
    ShortPoint Middle(int index) {
        ShortRect r;
        EXPECT_TRUE(CalcEntryRect(index, &r));
        return {static_cast<int16_t>((r.left + r.right) / 2),
                static_cast<int16_t>((r.top + r.bottom) / 2)};
    }

    // Declared before the painter because members are destroyed in reverse order: the painter must
    // go while the image it paints on still exists.
    QImage image;
    std::unique_ptr<QPainter> painter;
    PortDevice* device = nullptr;
    ViewCanvas canvas{};
    MfsPort port{};
    ShortRect display{0, 0, 400, 60};
    // The values that reference tokens index: TokReference + 0 means entry 0. It stays empty
    // unless a test adds a measurement before Begin.
    ExprParentList values;
};

// One scripted step: characters typed, a key, or a keypad token.
struct Step {
    // Selects which of the other members count: chars for Chars, code and shift for Key, code
    // alone for Token.
    enum Kind { Chars, Key, Token } kind;
    const char* chars = "";
    int code = 0;
    bool shift = false;
};
// C, K and T keep the script tables short; members they leave out take the defaults above.
Step C(const char* s) { return {Step::Chars, s}; }
Step K(int key, bool shift = false) { return {Step::Key, "", key, shift}; }
Step T(int token) { return {Step::Token, "", token}; }

// A row of the table: the steps to run, then the exact buffer and selection they must leave.
struct Script {
    const char* what;
    int kind;
    std::vector<Step> steps;
    Tokens tokens;
    int selStart, selEnd;
};

TEST_F(CalcEditorTest, ScriptedKeysCharactersAndTokens) {
    // Positions count tokens and not characters. In the row where an operator replaces the
    // selection, "12" leaves the caret at 2, shift and left selects 1 to 2, and the plus takes the
    // place of the 2, giving 1 + with the caret at 2.
    const std::vector<Script> table = {
        {"s, i inserts sin( with its closing parenthesis after the caret",
         ExprKindCalculation,
         {C("si")},
         {kSin, TokClose},
         1,
         1},
        {"s, q inserts sqrt(", ExprKindCalculation, {C("sq")}, {kSqrt, TokClose}, 1, 1},
        {"a closing parenthesis before one of a balanced expression steps over it",
         ExprKindCalculation,
         {C("(2)")},
         {TokOpen, 2, TokClose},
         3,
         3},
        {"backspace between the parentheses of sin( ) deletes both",
         ExprKindCalculation,
         {C("si"), K(KeyBackspace)},
         {},
         0,
         0},
        {"the variable letter of y = f(x)",
         ExprKindYofX,
         {C("x^2")},
         {TokVariable, OpPower, 2},
         3,
         3},
        {"p is pi and e the constant",
         ExprKindCalculation,
         {C("p*e")},
         {TokPi, OpTimes, TokE},
         3,
         3},
        {"units are typed by name after a number",
         ExprKindCalculation,
         {C("2cm+3d")},
         {2, TokDistanceUnit + 1, OpPlus, 3, TokAngleUnit + 1},
         5,
         5},
        {"a misplaced operator is refused", ExprKindCalculation, {C("*2")}, {2}, 1, 1},
        {"letters that name nothing are refused", ExprKindCalculation, {C("2zq")}, {2}, 1, 1},
        {"an operator replaces the selection",
         ExprKindCalculation,
         {C("12"), K(KeyLeft, true), T(OpPlus)},
         {1, OpPlus},
         2,
         2},
        {"shift and home selects back to the start",
         ExprKindCalculation,
         {C("123"), K(KeyLeft), K(KeyHome, true)},
         {1, 2, 3},
         0,
         2},
        {"a collapsing left goes to the selection's start",
         ExprKindCalculation,
         {C("123"), K(KeySelectAll), K(KeyLeft)},
         {1, 2, 3},
         0,
         0},
        {"delete takes the token after the caret",
         ExprKindCalculation,
         {C("123"), K(KeyHome), K(KeyDelete)},
         {2, 3},
         0,
         0},
        {"an opening parenthesis before other tokens gets no partner",
         ExprKindCalculation,
         {C("23"), K(KeyHome), T(TokOpen)},
         {TokOpen, 2, 3},
         1,
         1},
        {"a function typed before closing parentheses only gets its partner",
         ExprKindCalculation,
         {T(TokOpen), K(KeyEnd), K(KeyLeft), C("ab")},
         {TokOpen, TokFunction + FnAbs, TokClose, TokClose},
         2,
         2},
    };
    for (const Script& s : table) {
        SCOPED_TRACE(s.what);
        // The rows start from an empty buffer, so the expected tokens are entirely the work of the
        // steps.
        Begin(s.kind);
        for (const Step& step : s.steps) {
            if (step.kind == Step::Chars)
                Type(step.chars);
            else if (step.kind == Step::Key)
                CalcKey(step.code, step.shift, &port);
            else
                CalcInsertToken(static_cast<uint16_t>(step.code), &port);
        }
        EXPECT_EQ(Buffer(), s.tokens);
        EXPECT_EQ(Selection(), std::make_pair(s.selStart, s.selEnd));
        // Closes the editor inside the loop, so that nothing of this row's buffer or selection
        // reaches the next.
        CalcEditorEnd(nullptr);
    }
}

// Texts typed as a person types them: the rest of a completed name and the parenthesis after it
// are what the completion already inserted, so the typed parentheses keep their meaning.
TEST_F(CalcEditorTest, TypedTextsGiveTheExpressionsTyped) {
    const uint16_t kCos = TokFunction + FnCos, kArctan = TokFunction + FnArctan,
                   kRound = TokFunction + FnRound, x = TokVariable;
    // A null result means that only the tokens are compared.
    struct Case {
        int kind;
        const char* typed;
        Tokens tokens;
        const char* result;
    };
    // In "sin(x)+1" the letters "si" already insert sin( and its partner. The typed "n" and "("
    // add nothing, x lands inside, and ")" steps over the partner. In "sin((x))" the second "(" is
    // a real one, so a nested pair appears.
    const std::vector<Case> table = {
        {ExprKindYofX, "sin(x)+1", {kSin, x, TokClose, OpPlus, 1}, "f(x) = sin(x)+1"},
        {ExprKindYofX, "SIN(X)+1", {kSin, x, TokClose, OpPlus, 1}, "f(x) = sin(x)+1"},
        {ExprKindYofX, "sinx", {kSin, x, TokClose}, "f(x) = sin(x)"},
        {ExprKindYofX, "sin((x))", {kSin, TokOpen, x, TokClose, TokClose}, nullptr},
        {ExprKindYofX, "(cos(x))", {TokOpen, kCos, x, TokClose, TokClose}, nullptr},
        {ExprKindYofX,
         "2*sin(x)^2",
         {2, OpTimes, kSin, x, TokClose, OpPower, 2},
         "f(x) = 2*(sin(x)^2)"},
        {ExprKindYofX, "round(x)-1", {kRound, x, TokClose, OpMinus, 1}, "f(x) = round(x)-1"},
        {ExprKindCalculation, "sqrt(2)*3", {kSqrt, 2, TokClose, OpTimes, 3}, nullptr},
        {ExprKindCalculation, "arctan(1)", {kArctan, 1, TokClose}, nullptr},
        {ExprKindCalculation, "sqrt(sqrt(16))", {kSqrt, kSqrt, 1, 6, TokClose, TokClose}, nullptr},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.typed);
        Begin(c.kind);
        Type(c.typed);
        EXPECT_EQ(Buffer(), c.tokens);
        if (c.result) EXPECT_EQ(Result(), c.result);
        CalcEditorEnd(nullptr);
    }
}

TEST_F(CalcEditorTest, KeyGroupsAroundAnUnmatchedClosingParenthesis) {
    // The closing parenthesis at index 1 has no opening one, so the error position is 1 although
    // the 2 before it is valid.
    Begin(ExprKindCalculation, {2, TokClose, 3});
    EXPECT_EQ(CalcErrorPosition(), 1);
    bool g[CalcGroupCount], extra = false;
    CalcButtonStates(g, &extra);
    // With the caret after the error everything but OK stays usable, to mend it.
    for (int i = 0; i <= CalcGroupUnits; ++i)
        EXPECT_TRUE(g[i]) << "group " << i;
    EXPECT_TRUE(extra);
    EXPECT_TRUE(g[CalcGroupErase]);
    EXPECT_FALSE(g[CalcGroupComplete]);

    // At the start the probes decide: a number, a point, a minus or a value may come.
    CalcKey(KeyHome, false, &port);
    CalcButtonStates(g, &extra);
    // Indexed by key group. The expected pattern comes from what may stand before the 2, since the
    // caret is now ahead of the error.
    const bool atStart[CalcGroupCount] = {true, true,  false, true, false,
                                          true, false, false, false};
    for (int i = 0; i < CalcGroupCount; ++i)
        EXPECT_EQ(g[i], atStart[i]) << "group " << i;
    // After the 2: operators, not values; the closing parenthesis is refused with none open.
    CalcKey(KeyRight, false, &port);
    // The caret is now between the 2 and the faulty parenthesis, so the answers depend on the 2 to
    // its left.
    CalcButtonStates(g, &extra);
    EXPECT_TRUE(g[CalcGroupOperators]);
    EXPECT_TRUE(g[CalcGroupUnits]);
    EXPECT_FALSE(g[CalcGroupClose]);
    // The return value reports a change. Nothing moved since the previous call, so the same states
    // must give false.
    EXPECT_FALSE(CalcButtonStates(g, &extra)) << "no change since the last call";
}

TEST_F(CalcEditorTest, TokensFromTheErrorOnAreDrawnRed) {
    // No other drawing call follows, so the pixels examined below are those that the layout in
    // Begin produced.
    Begin(ExprKindCalculation, {2, TokClose, 3});
    ShortRect two, close;
    ASSERT_TRUE(CalcEntryRect(0, &two));
    ASSERT_TRUE(CalcEntryRect(1, &close));
    // Looks for one clearly red pixel in the half-open rectangle and stops at the first hit.
    auto redIn = [&](const ShortRect& r) {
        for (int x = r.left; x < r.right; ++x)
            for (int y = r.top; y < r.bottom; ++y) {
                const QRgb p = image.pixel(x, y);
                // The white background has full red as well, so the low limits on green and blue
                // are what tell red text from it. The margins leave room for smoothed glyph edges.
                if (qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80) return true;
            }
        return false;
    };
    EXPECT_FALSE(redIn(two));
    EXPECT_TRUE(redIn(close));
}

TEST_F(CalcEditorTest, DoubleClickSelectsTheSignedNumber) {
    // 3 + −12.5: the minus after an operator belongs to the number.
    Begin(ExprKindCalculation, {3, OpPlus, OpMinus, 1, 2, TokPoint, 5});
    // Index 6 is the final 5. A click exactly on its middle counts as right of it, which puts the
    // caret at 7, the end of the buffer.
    const ShortPoint five = Middle(6);
    CalcClick(five, false, &port);
    EXPECT_EQ(Selection(), std::make_pair(7, 7)) << "a click right of a token's middle";
    // The same point again, straight after the first click, makes a double click. The selection 2
    // to 7 covers the minus, 1, 2, the point and 5, but not the plus at index 1.
    CalcClick(five, false, &port);
    EXPECT_EQ(Selection(), std::make_pair(2, 7));
    // A minus after a closing parenthesis is a subtraction and stays out.
    CalcEditorEnd(nullptr);
    Begin(ExprKindCalculation, {TokOpen, 3, TokClose, OpMinus, 1, 2});
    // Index 4 is the digit 1. The selection 4 to 6 takes both digits and leaves out the minus at
    // index 3.
    const ShortPoint one = Middle(4);
    CalcClick(one, false, &port);
    CalcClick(one, false, &port);
    EXPECT_EQ(Selection(), std::make_pair(4, 6));
}

TEST_F(CalcEditorTest, ClickAndDragPlaceAndExtendTheSelection) {
    Begin(ExprKindCalculation, {1, OpPlus, 2, OpPlus, 3});
    ShortRect r;
    ASSERT_TRUE(CalcEntryRect(2, &r));
    // One pixel inside the left edge is left of the middle, so the caret goes before the token, at
    // 2, and becomes the fixed end of the drag.
    CalcClick({static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 2)}, false, &port);
    EXPECT_EQ(Selection(), std::make_pair(2, 2));
    ASSERT_TRUE(CalcEntryRect(4, &r));
    // A point beyond the last token extends the selection to the end of the buffer, 5.
    CalcDragTo({static_cast<int16_t>(r.right + 5), static_cast<int16_t>(r.top + 2)}, &port);
    EXPECT_EQ(Selection(), std::make_pair(2, 5));
    // With a range selected, backspace removes the range 2 to 5 as a whole, leaving the first two
    // tokens.
    CalcKey(KeyBackspace, false, &port);
    EXPECT_EQ(Buffer(), (Tokens{1, OpPlus}));
}

TEST_F(CalcEditorTest, ResultLine) {
    struct Case {
        Tokens tokens;
        int kind;
        std::string result;
    };
    // The two empty rows differ by form: a calculation without tokens has no result at all, while
    // a function still shows its left side.
    const std::vector<Case> table = {
        // A missing parenthesis is completed and no value shown.
        {{2, OpPlus, TokOpen, 3}, ExprKindCalculation, "2 + 3"},
        // An incomplete expression shows what compiles and the incomplete mark.
        {{2, OpPlus}, ExprKindCalculation, "2 ...?"},
        {{2, OpTimes, 3}, ExprKindCalculation, "2*3 = 6.00"},
        {{}, ExprKindCalculation, "<none>"},
        {{}, ExprKindYofX, "f(x) = "},
        {{OpTimes}, ExprKindYofX, "f(x) =  ...?"},
    };
    for (const Case& c : table) {
        Begin(c.kind, c.tokens);
        // Read before the editor is closed, because the result is built from its current buffer.
        std::string r = Result();
        // Spacing of the math is the formatted text's business; compare without it.
        auto squeeze = [](std::string s) {
            std::string out;
            for (char ch : s)
                if (ch != ' ') out += ch;
            return out;
        };
        // Both sides lose their spaces, and a failure prints the text as it really came.
        EXPECT_EQ(squeeze(r), squeeze(c.result)) << r;
        CalcEditorEnd(nullptr);
    }
}

TEST_F(CalcEditorTest, EndCompletesParenthesesAndKeepsTheForm) {
    Begin(ExprKindYofX, {kSin, TokVariable});
    ExprTokenString out{};
    // The block has room for one token, yet three come back. The pointer in out must therefore be
    // read again after the call, and that block is the one to free.
    out.tokens = static_cast<uint16_t*>(MemAlloc(2, 0));
    CalcEditorEnd(&out);
    // An ASSERT, since the next check reads index 2.
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(out.tokens[2], TokClose);
    EXPECT_EQ(out.kind, ExprKindYofX);
    MemFree(out.tokens);
    EXPECT_FALSE(CalcEditorActive());
}

TEST_F(CalcEditorTest, AReferencedMeasurementGivesTheValue) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(400, 500);
    // The ends are 300 and 400 pixels apart in x and y, so the segment is 500 pixels long.
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    // Looking up the measurement also enters it in the list. This has to come before Begin so that
    // reference 0 has something to name.
    ASSERT_GE(ExprParentListIndex(&values, length), 0);
    Begin(ExprKindCalculation, {2, OpTimes});

    CalcInsertToken(TokReference + 0, &port);
    const std::string r = Result();
    // Taken from the measurement itself, so the check does not depend on the unit the sketch uses.
    const double expected = 2 * MeasureDataOf(length)->value;
    char value[32];
    std::snprintf(value, sizeof value, "%.2f", expected);
    EXPECT_NE(r.find(value), std::string::npos) << r;
}

// The menus as the port builds them: separators where the table puts them, running ids, the
// current form checked, and the chosen item's token inserted.
TEST_F(CalcEditorTest, MenusListTheirItemsAndInsertTheChosenOne) {
    // Turns a menu into comparable strings. An action's data holds its item id, through which the
    // text is fetched; a checked item gets " *" and an item without text shows as "?".
    auto entries = [](QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* a : menu.actions()) {
            if (a->isSeparator()) {
                out.push_back("-");
                continue;
            }
            MfsNode* t = CalcMenuItemText(a->data().toInt());
            out.push_back((t ? Plain(t) : "?") + (a->isChecked() ? " *" : ""));
        }
        return out;
    };
    Begin(ExprKindYofX);
    {
        QMenu menu;
        int next = 1;
        ASSERT_EQ(CalcMenuBuild(&menu, CalcMenuUnits, &next), 1);
        EXPECT_EQ(entries(menu),
                  (std::vector<std::string>{"pixels", "cm", "inches", "-", "radians", "degrees"}));
        // The five items took the ids 1 to 5. The separator used none.
        EXPECT_EQ(next, 6);
    }
    QMenu equation;
    int next = 1;
    ASSERT_EQ(CalcMenuBuild(&equation, CalcMenuEquation, &next), 1);
    const std::vector<std::string> forms = entries(equation);
    // Four forms and one separator. The separator has a place in the action list, so index 3 below
    // is the third form.
    ASSERT_EQ(forms.size(), 5u);
    EXPECT_EQ(forms[0], "y = f(x) *");
    EXPECT_EQ(forms[2], "-");
    // Choosing r = f(theta) changes the form; the variable is then theta.
    EXPECT_EQ(CalcMenuChoose(equation.actions()[3]->data().toInt()), 1);
    EXPECT_EQ(CalcGetMode(), ExprKindRofTheta);

    QMenu functions;
    // Numbering starts again at 1, so an id has meaning only for the menu built last.
    next = 1;
    ASSERT_EQ(CalcMenuBuild(&functions, CalcMenuFunctions, &next), 1);
    const std::vector<std::string> names = entries(functions);
    ASSERT_EQ(names.size(), 14u) << "13 names and the separator after Arctan";
    EXPECT_EQ(names[5], "Arctan");
    EXPECT_EQ(names[6], "-");
    EXPECT_EQ(CalcMenuChoose(functions.actions()[0]->data().toInt()), 1);
    EXPECT_EQ(Buffer(), (Tokens{kSin, TokClose}));
    CalcMenuFree();
    // Once the menus are freed, an id that had a text a moment ago gives none.
    EXPECT_EQ(CalcMenuItemText(1), nullptr);
}

} // namespace
