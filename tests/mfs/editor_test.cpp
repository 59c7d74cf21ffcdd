// The in-place editor driven as a user drives it: characters, keys, templates, paste, undo and
// clicks on a fake clock, checked through the mark-up and the selection.
#include "engine/core/memory.h"
#include "engine/mfs/mfs_editor.h"
#include "platform/qt/port_sketch.h"
#include "tests/mfs/layout_fixture.h"
#include "tests/support/restore.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using layout_test::LayoutTest;

// Milliseconds handed to the editor in place of the real time. A test moves time on by adding to
// it, so timing rules can be checked to the millisecond without waiting.
uint64_t gNow = 1000;
uint64_t FakeClock() { return gNow; }

int gChanged = 0;
void OnChanged(MfsEditor*, void*) { ++gChanged; }
// The editor works on the tree that Open parsed, and that tree is not put in the fixture's held
// list. It is therefore freed here when the editing ends; keeping it in the list as well would
// free it twice.
void OnFinish(MfsEditor* editor, int) {
    MfsNodeFree(editor->tree);
    editor->tree = nullptr;
}

// Gives each test one editor on the deterministic measurer of LayoutTest, with the clock under the
// test's control. Tests call Open first and then drive the editor through its public functions.
class EditorTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        PortSetClockSource(FakeClock);
        gNow = 1000;
        gChanged = 0;
    }
    void TearDown() override {
        // The editor was given the address of port, whose canvas draws on the base fixture's
        // device. It has to end before LayoutTest::TearDown frees that device and removes the
        // measurer.
        if (editor) MfsEditorEnd(editor, 0);
        PortSetClockSource(nullptr);
        LayoutTest::TearDown();
    }
    void Open(const char* markup, int mode) {
        if (editor) MfsEditorEnd(editor, 0);
        // Cleared before the parse, so that if an assertion below leaves early, TearDown does not
        // end the same editor a second time.
        editor = nullptr;
        MfsNode* tree = Parse(markup);
        ASSERT_NE(tree, nullptr) << markup;
        // Left edge 10 and right edge 300 make the frame 290 pixels wide. The click positions and
        // the width drag test depend on these numbers.
        ShortRect frame{10, 10, 300, 80};
        // At the base size of 16 a letter is 8 pixels wide and a space 4, which the mouse tests
        // use to aim at characters.
        port.style = layout_test::BaseStyle();
        editor =
            MfsEditorNew(tree, &port, &frame, mode, nullptr, OnChanged, nullptr, nullptr, OnFinish);
        ASSERT_NE(editor, nullptr);
    }
    std::string Text() { return Write(editor->tree); }
    std::string PlainText() { return Plain(editor->tree); }
    // Inserts the whole string in one call, so "xy" is a single insertion and not two keystrokes.
    void Type(const char* s) { MfsEditorInsertText(editor, s, int(std::strlen(s))); }

    MfsEditor* editor = nullptr;
};

// One step of a script: characters ("t"), an editing key with or without Shift ("k"), a
// selection ("s"), undo or redo ("u"/"r"), pasting plain text or mark-up ("p"/"m").
struct Step {
    char what;
    const char* text = nullptr;
    // For 'k', a is the key code and b is 1 with Shift; for 's', they are the two ends of the
    // selection. The other steps ignore them.
    int a = 0, b = 0;
};

struct Script {
    const char* name;
    const char* start;
    // Mode 1 starts with the caret after the text and mode 0 with it before the text: "cd" typed
    // into "ab" in mode 1 gives "abcd", while two Shift+right steps and "Z" on "abcd" in mode 0
    // give "Zcd".
    int mode;
    std::vector<Step> steps;
    const char* plain; // the plain text after the script
    // Caret positions in the tree, not offsets in the plain text. In "ab\r\nc" the new line takes
    // one position, so the end is 4 although the text has 5 characters. In "a(x/?)" position 1 is
    // before the fraction, 2 starts the numerator and 3 follows the "x".
    int selStart, selEnd;
};

TEST_F(EditorTest, ScriptedEditing) {
    // Key codes used below: 2 and 3 move left and right, 6 is backspace, 7 delete, 8 return and 11
    // goes to the end. 16, 20 and 21 insert a fraction, an exponent and a root, and 0x800 plus a
    // code inserts that symbol.
    const Script scripts[] = {
        {"typing at the end", "<T2xab>", 1, {{'t', "cd"}}, "abcd", 4, 4},
        {"backspace and delete at the ends do nothing",
         "<T2xab>",
         0,
         {{'k', nullptr, 6}, {'k', nullptr, 11}, {'k', nullptr, 7}},
         "ab",
         2,
         2},
        {"a run of edits undoes at once",
         "<T2xab>",
         1,
         {{'t', "x"}, {'t', "y"}, {'k', nullptr, 8}, {'t', "z"}, {'u'}},
         "ab",
         2,
         2},
        {"a caret move between runs splits the undo",
         "<T2xab>",
         1,
         {{'t', "x"}, {'k', nullptr, 2}, {'t', "y"}, {'u'}},
         "abx",
         2,
         2},
        {"redo after undo", "<T2xab>", 1, {{'t', "xy"}, {'u'}, {'r'}}, "abxy", 4, 4},
        {"shift extends the selection",
         "<T4xabcd>",
         0,
         {{'k', nullptr, 3, 1}, {'k', nullptr, 3, 1}, {'t', "Z"}},
         "Zcd",
         1,
         1},
        {"a range collapses to its ends",
         "<T4xabcd>",
         0,
         {{'s', nullptr, 1, 3},
          {'k', nullptr, 2},
          {'t', "<"},
          {'s', nullptr, 2, 4},
          {'k', nullptr, 3},
          {'t', ">"}},
         "a<bc>d",
         5,
         5},
        {"a fraction over a selection takes it into its numerator",
         "<T3xabc>",
         0,
         {{'s', nullptr, 1, 2}, {'k', nullptr, 16}, {'t', "9"}},
         "a(b/9)c",
         5,
         5},
        {"a caret template selects its first slot",
         "<T1xa>",
         1,
         {{'k', nullptr, 21}, {'t', "2"}},
         "asqrt(2)",
         3,
         3},
        {"return outside fixed slots starts a line",
         "<T2xab>",
         1,
         {{'k', nullptr, 8}, {'t', "c"}},
         "ab\r\nc",
         4,
         4},
        {"return inside a numerator needs shift",
         "<T1xa>",
         1,
         {{'k', nullptr, 16}, {'t', "x"}, {'k', nullptr, 8}},
         "a(x/?)",
         3,
         3},
        {"CR LF in pasted plain text makes one new line",
         "<T1xa>",
         1,
         {{'p', "b\r\nc"}},
         "ab\r\nc",
         4,
         4},
        {"pasted mark-up goes in whole", "<T1xa>", 1, {{'m', "<T2xbc>"}}, "abc", 3, 3},
        {"symbols by their code", "<T1xa>", 1, {{'k', nullptr, 0x800 | 112}}, "api", 2, 2},
        // A slot reached with the arrow keys is filled like the one the template selected.
        {"a denominator reached by the arrow keys",
         "<T1xa>",
         1,
         {{'k', nullptr, 16}, {'t', "1"}, {'k', nullptr, 3}, {'t', "2"}},
         "a(1/2)",
         5,
         5},
        {"typing on in the numerator leaves the denominator's placeholder",
         "<T1xa>",
         1,
         {{'k', nullptr, 16}, {'t', "1"}, {'t', "2"}},
         "a(12/?)",
         4,
         4},
        {"an exponent reached by the arrow keys",
         "<T1xa>",
         1,
         {{'k', nullptr, 20}, {'t', "y"}, {'k', nullptr, 3}, {'t', "2"}},
         "a(y^2)",
         4,
         4},
        {"a numerator reached back by the arrow keys",
         "<T1xa>",
         1,
         {{'k', nullptr, 16},
          {'k', nullptr, 3},
          {'k', nullptr, 3},
          {'t', "4"},
          {'k', nullptr, 2},
          {'k', nullptr, 2},
          {'k', nullptr, 2},
          {'t', "3"}},
         "a(3/4)",
         3,
         3},
    };
    for (const Script& sc : scripts) {
        SCOPED_TRACE(sc.name);
        Open(sc.start, sc.mode);
        for (const Step& st : sc.steps) {
            // A new step letter needs its own case here; without one the step is silently skipped.
            switch (st.what) {
            case 't':
                Type(st.text);
                break;
            case 'k':
                MfsEditorKey(editor, st.a, st.b);
                break;
            case 's':
                MfsEditorSetSelection(editor, st.a, st.b);
                break;
            case 'u':
                // Here 1 means undo and 0 redo, the reverse of the flag that MfsEditorCanUndo
                // takes.
                MfsEditorUndo(editor, 1);
                break;
            case 'r':
                MfsEditorUndo(editor, 0);
                break;
            case 'p':
                // The last argument chooses how the text is read: 0 as plain characters, 1 as
                // mark-up.
                MfsEditorPaste(editor, st.text, int(std::strlen(st.text)), 0);
                break;
            case 'm':
                MfsEditorPaste(editor, st.text, int(std::strlen(st.text)), 1);
                break;
            }
        }
        EXPECT_EQ(PlainText(), sc.plain) << Text();
        EXPECT_EQ(editor->selStart, sc.selStart);
        EXPECT_EQ(editor->selEnd, sc.selEnd);
        MfsEditorEnd(editor, 0);
        editor = nullptr;
    }
}

// Compares mark-up rather than plain text, so a change of structure would show even if the
// characters stayed the same.
TEST_F(EditorTest, ReturnInsideAFixedSlotWithShift) {
    Open("<T1xa>", 1);
    MfsEditorKey(editor, 16, 0); // fraction, numerator "?" selected
    Type("x");
    const std::string before = Text();
    MfsEditorKey(editor, 8, 0);
    EXPECT_EQ(Text(), before); // refused (a beep)
    MfsEditorKey(editor, 8, 1);
    EXPECT_NE(Text(), before);
    // The numerator became a two-line paragraph.
    EXPECT_NE(Text().find("<VC"), std::string::npos) << Text();
}

TEST_F(EditorTest, UndoAndRedoAvailability) {
    Open("<T2xab>", 1);
    // The flag 0 asks about undo and 1 about redo.
    EXPECT_FALSE(MfsEditorCanUndo(editor, 0));
    Type("c");
    EXPECT_TRUE(MfsEditorCanUndo(editor, 0));
    EXPECT_FALSE(MfsEditorCanUndo(editor, 1));
    MfsEditorUndo(editor, 1);
    EXPECT_FALSE(MfsEditorCanUndo(editor, 0));
    EXPECT_TRUE(MfsEditorCanUndo(editor, 1));
    // The "c" has been undone, so "d" lands right after "ab" and the text becomes "abd".
    Type("d");
    EXPECT_TRUE(MfsEditorCanUndo(editor, 0));
    EXPECT_EQ(PlainText(), "abd");
}

TEST_F(EditorTest, InsertionStyleAppliesToTheNextCharactersOnly) {
    Open("<T2xab>", 1);
    MfsStyle bold;
    MfsStyleInit(&bold, 0);
    // A weight of 2 is written as "W2" in the mark-up, which is what the searches below look for.
    bold.attr[MfsStyleWeight] = 2;
    MfsEditorApplyStyle(editor, &bold);
    Type("c");
    EXPECT_NE(Text().find("W2"), std::string::npos) << Text();
    // Moving the caret first drops a chosen style.
    Open("<T2xab>", 1);
    MfsEditorApplyStyle(editor, &bold);
    MfsEditorKey(editor, 2, 0);
    Type("c");
    EXPECT_EQ(Text().find("W2"), std::string::npos) << Text();
}

TEST_F(EditorTest, CutAndCopyHandOutBothTexts) {
    Open("<T4xabcd>", 0);
    MfsEditorSetSelection(editor, 1, 3);
    char *markup = nullptr, *plain = nullptr;
    int n = 0, m = 0;
    MfsEditorCopy(editor, &markup, &n, &plain, &m);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain, "bc");
    EXPECT_EQ(m, 2);
    EXPECT_EQ(PlainText(), "abcd");
    // The caller owns both buffers. They are released before the same variables receive the
    // results of the cut.
    MemFree(markup);
    MemFree(plain);
    MfsEditorCut(editor, &markup, &n, &plain, &m);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain, "bc");
    EXPECT_EQ(PlainText(), "ad");
    // The caret is left where "bc" was, so pasting without moving it restores "abcd".
    EXPECT_EQ(editor->selStart, 1);
    // The mark-up pastes back to the same text.
    MfsEditorPaste(editor, markup, n, 1);
    EXPECT_EQ(PlainText(), "abcd");
    MemFree(markup);
    MemFree(plain);
    // With a caret both outputs are empty.
    MfsEditorCut(editor, &markup, &n, &plain, &m);
    // The variable still held the address freed above, so a null here shows that the call itself
    // resets its output.
    EXPECT_EQ(markup, nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(EditorTest, VerticalMovesStopAtTheEnds) {
    Open("<T2xab>", 0);
    MfsEditorSetSelection(editor, 1, 1);
    // There is no line above, so up goes to the start of the text; down on the last line likewise
    // goes to its end.
    MfsEditorKey(editor, 4, 0);
    EXPECT_EQ(editor->selStart, 0);
    MfsEditorSetSelection(editor, 1, 1);
    MfsEditorKey(editor, 5, 0);
    EXPECT_EQ(editor->selStart, 2);
    // Down from the first of two lines lands on the second.
    Open("<T2xab>", 1);
    MfsEditorKey(editor, 8, 0);
    Type("cd");
    MfsEditorKey(editor, 10, 0);
    MfsEditorKey(editor, 5, 0);
    // The first line covers positions 0 to 2 and the second begins at 3. Any column on the second
    // line is accepted.
    EXPECT_GE(editor->selStart, 3);
}

// Clicks on the fake clock: a second click within 500 ms and 4 pixels takes the word; farther
// away or later it places a caret; a press held 250 ms selects as it moves.
TEST_F(EditorTest, ClickTiming) {
    struct Case {
        const char* name;
        int dx;      // the second click's offset
        int laterMs; // between the clicks
        bool word;   // the word is selected
    } cases[] = {
        {"double click", 0, 100, true},
        {"4 pixels away", 4, 100, true},
        {"5 pixels away", 5, 100, false},
        {"too late", 0, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open("<TBxhello world>", 0);
        // Two letters of 8 pixels and 3 more put the click at x = 29, inside the third letter of
        // "hello".
        ShortPoint at{static_cast<int16_t>(10 + 2 * 8 + 3), 20};
        MfsEditorMouseDown(editor, at, 0);
        // A press of 50 ms is well short of the 250 ms that would turn it into a drag.
        gNow += 50;
        MfsEditorMouseUp(editor, at);
        EXPECT_EQ(editor->selStart, editor->selEnd);
        gNow += c.laterMs;
        // Even 5 pixels on, x = 34 is still inside "hello", which ends at 50, so only the distance
        // rule can keep the word from being selected.
        ShortPoint second{static_cast<int16_t>(at.x + c.dx), at.y};
        MfsEditorMouseDown(editor, second, 0);
        MfsEditorMouseUp(editor, second);
        if (c.word) {
            EXPECT_EQ(editor->selStart, 0);
            EXPECT_EQ(editor->selEnd, 5);
        } else {
            EXPECT_EQ(editor->selStart, editor->selEnd);
        }
        MfsEditorEnd(editor, 0);
        editor = nullptr;
    }
    // Held still for 250 ms, a press becomes a drag that selects.
    Open("<TBxhello world>", 0);
    MfsEditorMouseDown(editor, {12, 20}, 0);
    gNow += 100;
    MfsEditorMouseMove(editor, {60, 20});
    EXPECT_EQ(editor->selStart, editor->selEnd); // not yet a drag
    // Now 300 ms after the press, so the same move to the same point starts selecting.
    gNow += 200;
    MfsEditorMouseMove(editor, {60, 20});
    EXPECT_LT(editor->selStart, editor->selEnd);
    MfsEditorMouseUp(editor, {60, 20});
    // A drag leaves no double click pending, so the next press counts as a first click.
    EXPECT_EQ(editor->doubleClickDeadline, 0u);
}

TEST_F(EditorTest, WidthDragWrapsTheParagraph) {
    Open("<TDxone two three>", 0);
    // Only the distance moved matters: from x = 100 to 70 is 30 pixels to the left, taking the
    // width from 290 to 260.
    MfsEditorDragWidth(editor, {100, 20});
    MfsEditorMouseMove(editor, {100 - 30, 20});
    MfsEditorMouseUp(editor, {100 - 30, 20});
    const int wrap = MfsParagraphWrapWidth(editor->tree, nullptr);
    EXPECT_GT(wrap, 0);
    EXPECT_EQ(wrap, 290 - 30);
}

TEST_F(EditorTest, BlinkTogglesOnTheClock) {
    Open("<T2xab>", 1);
    EXPECT_EQ(editor->caretShown, 1);
    // The call may come at any time; the clock decides whether the caret changes. With no time
    // passed it stays shown, and each further 500 ms flips it once.
    MfsEditorBlink(editor);
    EXPECT_EQ(editor->caretShown, 1); // not yet
    gNow += 500;
    MfsEditorBlink(editor);
    EXPECT_EQ(editor->caretShown, 0);
    gNow += 500;
    MfsEditorBlink(editor);
    EXPECT_EQ(editor->caretShown, 1);
}

} // namespace
