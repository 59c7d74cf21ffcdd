// Rows, paragraphs and word wrap on the deterministic measurer.
#include "engine/core/memory.h"
#include "tests/mfs/layout_fixture.h"

#include <memory>
#include <string>
#include <vector>

using namespace layout_test;

namespace {

using Rows = LayoutTest;

// Size 16 text: ascent 12, descent 3, advance 8. The fraction a/b at size 16 has ascent
// 3 + 12 + 3 = 18 and descent 3 + 1 + 12 + 3 = 19.
TEST_F(Rows, FractionIsLiftedToHalfTheTextAscentAndTextReturns) {
    MfsNode* t = Lay("<H<T'a'></<T'a'><T'b'>><T'b'>>");
    MfsNode* frac = Child(t, 1);
    EXPECT_EQ(Child(t, 0)->y, 0);
    EXPECT_EQ(frac->y, -6);
    EXPECT_EQ(frac->x, 8);
    EXPECT_EQ(Child(t, 2)->y, 0);
    EXPECT_EQ(Child(t, 2)->x, 8 + frac->box.width);
    EXPECT_EQ(t->box.fullAscent, 18 + 6);
    EXPECT_EQ(t->box.ascent, t->box.fullAscent);
    EXPECT_EQ(t->box.descent, 19 - 6);
    EXPECT_EQ(t->box.caretCount, 1 + 5 + 1);
}

TEST_F(Rows, RowBeginningWithAFractionRaisesItByNothing) {
    MfsNode* t = Lay("<H</<T'a'><T'b'>><T'b'>>");
    EXPECT_EQ(Child(t, 0)->y, 0);
    // After an axis-aligned element, text drops by half its own ascent.
    EXPECT_EQ(Child(t, 1)->y, 6);
}

TEST_F(Rows, TrailingEdgeComesFromTheInnerRowsLastChild) {
    MfsNode* nested = Lay("<H<H<T'a'></<T'a'><T'b'>>><T'b'>>");
    MfsNode* flat = Lay("<H<T'a'></<T'a'><T'b'>><T'b'>>");
    EXPECT_EQ(Child(nested, 1)->y, Child(flat, 2)->y);
    EXPECT_EQ(Child(nested, 1)->x, Child(flat, 2)->x);
    EXPECT_EQ(nested->box.fullAscent, flat->box.fullAscent);
    EXPECT_EQ(nested->box.descent, flat->box.descent);
}

TEST_F(Rows, ScriptsTakeTheirBasesEdges) {
    // A fraction as the script does not make the element axis-aligned: text after it stays on
    // the baseline.
    MfsNode* t = Lay("<H<+<T'x'></<T'a'><T'b'>>><T'c'>>");
    EXPECT_EQ(Child(t, 0)->y, 0);
    EXPECT_EQ(Child(t, 1)->y, 0);
}

TEST_F(Rows, OverhangIsTheLastChilds) {
    MfsNode* t = Lay("<H<T'a'><SS2<T'b'>>>", 22);
    EXPECT_EQ(t->box.overhang, 3);
    MfsNode* u = Lay("<H<SS2<T'b'>><T'a'>>", 22);
    EXPECT_EQ(u->box.overhang, 0);
}

MfsOpMeasure g_realTextMeasure;
int g_textMeasures;

TEST_F(Rows, LayoutIsLazy) {
    g_realTextMeasure = MfsKindTable[MfsKindText].measure;
    g_textMeasures = 0;
    MfsKindTable[MfsKindText].measure = [](MfsNode* n, MfsPort* p) {
        ++g_textMeasures;
        return g_realTextMeasure(n, p);
    };
    MfsNode* t = Lay("<H<T'ab'><T'cd'><T'ef'>>");
    EXPECT_EQ(t->box.width, 48);
    EXPECT_EQ(g_textMeasures, 3);
    // Measuring a clean tree again lays out nothing.
    MfsMeasure(t, &port);
    EXPECT_EQ(g_textMeasures, 3);
    // Changing one run lays out that run and its row only.
    MfsNode* middle = Child(t, 1);
    MfsTextSet(middle, "cdgh", 4);
    EXPECT_EQ(middle->dirty, 1);
    EXPECT_EQ(t->dirty, 2);
    EXPECT_EQ(Child(t, 0)->dirty, 0);
    MfsMeasure(t, &port);
    EXPECT_EQ(g_textMeasures, 4);
    EXPECT_EQ(t->box.width, 64);
    EXPECT_EQ(Child(t, 2)->x, 48);
    EXPECT_EQ(t->dirty, 0);
    EXPECT_EQ(middle->dirty, 0);
    MfsKindTable[MfsKindText].measure = g_realTextMeasure;
}

using Paragraphs = LayoutTest;

TEST_F(Paragraphs, LinesStackWithAlignment) {
    struct {
        const char* markup;
        int x0, x1;
    } cases[] = {
        {"<VL<T'abc'><T'abcdefg'>>", 0, 0},
        {"<VC<T'abc'><T'abcdefg'>>", 16, 0},
        {"<VR<T'abc'><T'abcdefg'>>", 32, 0},
    };
    for (auto c : cases) {
        MfsNode* t = Lay(c.markup);
        EXPECT_EQ(t->box.width, 56) << c.markup;
        EXPECT_EQ(Child(t, 0)->x, c.x0) << c.markup;
        EXPECT_EQ(Child(t, 1)->x, c.x1) << c.markup;
        EXPECT_EQ(Child(t, 0)->y, 0);
        EXPECT_EQ(Child(t, 1)->y, 3 + 12);
        EXPECT_EQ(t->box.ascent, 12);
        EXPECT_EQ(t->box.fullAscent, 12);
        EXPECT_EQ(t->box.descent, 15 + 15 - 12);
        // 3 and 7 positions and one between the lines.
        EXPECT_EQ(t->box.caretCount, 11);
    }
}

TEST_F(Paragraphs, CaretCountOfLinesOf3And4Is8) {
    MfsNode* t = Lay("<VL<T'abc'><T'defg'>>");
    EXPECT_EQ(t->box.caretCount, 8);
}

TEST_F(Paragraphs, ParagraphInARowIsAxisAligned) {
    MfsNode* t = Lay("<H<T'a'><VL<T'b'><T'c'>>>");
    EXPECT_EQ(Child(t, 1)->y, -6);
}

// Builds a left-aligned paragraph of one line of text with a wrap width.
MfsNode* WrappedParagraph(const char* text, int width, int grow) {
    MfsNode* tree = Parse(std::string("<T'") + text + "'>");
    MfsParagraphSetWrap(&tree, width, grow);
    return tree;
}

std::vector<std::string> Lines(MfsNode* para) {
    std::vector<std::string> out;
    for (MfsNode* l = para->firstChild; l; l = l->next)
        out.push_back(Plain(l));
    return out;
}

// "one two" is 3·8 + 4 + 3·8 = 52 pixels, "one two three" 96.
TEST_F(Paragraphs, WrapsAtTheLastSpaceThatFitsAndJoinsAgain) {
    MfsNode* t = Keep(WrappedParagraph("one two three", 60, 1));
    MfsMeasure(t, &port);
    ASSERT_EQ(t->kind, MfsKindStack);
    auto* para = MfsAsStack(t);
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(MfsLineCode(para, 0), 0x20);
    EXPECT_EQ(MfsLineCode(para, 1), 0);
    EXPECT_EQ(t->box.width, 60);
    EXPECT_EQ(Child(t, 1)->y, 15);
    EXPECT_EQ(t->box.caretCount, 7 + 5 + 1);

    MfsParagraphSetWrap(&t, 200, 1);
    MfsMeasure(t, &port);
    held.back()->tree = t;
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"one two three"}));
    EXPECT_EQ(MfsLineCode(para, 0), 0);
    EXPECT_EQ(t->box.width, 200);
}

// A line exactly as wide as the wrap width is too wide, a prefix breaks only when it stays
// below the width, and lines join only when the joined line would stay below it.
TEST_F(Paragraphs, WidthsAtTheLimitFollowTheStrictTests) {
    using Lines_ = std::vector<std::string>;
    struct {
        int width;
        Lines_ lines;
    } fresh[] = {
        {97, {"one two three"}},    // 96 < 97
        {96, {"one two", "three"}}, // 96 is too wide; "one two" is 52
        {53, {"one two", "three"}},
        {52, {"one", "two", "three"}}, // the prefix "one two" is not below 52
    };
    for (const auto& c : fresh) {
        MfsNode* t = Keep(WrappedParagraph("one two three", c.width, 1));
        MfsMeasure(t, &port);
        EXPECT_EQ(Lines(t), c.lines) << c.width;
    }
    // Joining "one two" and "three" with the space between them makes 96 pixels.
    MfsNode* t = Keep(WrappedParagraph("one two three", 60, 1));
    MfsMeasure(t, &port);
    ASSERT_EQ(Lines(t), (Lines_{"one two", "three"}));
    MfsParagraphSetWrap(&t, 96, 1);
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t), (Lines_{"one two", "three"}));
    MfsParagraphSetWrap(&t, 97, 1);
    MfsMeasure(t, &port);
    held.back()->tree = t;
    EXPECT_EQ(Lines(t), (Lines_{"one two three"}));
}

TEST_F(Paragraphs, WrapsLongTextIntoManyLines) {
    MfsNode* t = Keep(WrappedParagraph("aa bb cc dd ee ff", 45, 1));
    MfsMeasure(t, &port);
    // "aa bb" 36 + 4 + 16 would be 56: two words a line.
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"aa bb", "cc dd", "ee ff"}));
    for (MfsNode* l = t->firstChild; l; l = l->next)
        EXPECT_LT(l->box.width, 45);
    auto* para = MfsAsStack(t);
    EXPECT_EQ(MfsLineCode(para, 0), ' ');
    EXPECT_EQ(MfsLineCode(para, 1), ' ');
    EXPECT_EQ(MfsLineCode(para, 2), 0);
    // Narrower and back: the breaks move and the text stays the same.
    MfsParagraphSetWrap(&t, 30, 1);
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t).size(), 6u);
    MfsParagraphSetWrap(&t, 1000, 1);
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"aa bb cc dd ee ff"}));
}

TEST_F(Paragraphs, WideningPullsTheNextLinesFirstWordsUp) {
    MfsNode* t = Keep(WrappedParagraph("aa bb cc dd", 45, 1));
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"aa bb", "cc dd"}));
    // At 70 the lines cannot join (4 + 36 + 36), but "cc" fits after "aa bb".
    MfsParagraphSetWrap(&t, 70, 1);
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"aa bb cc", "dd"}));
    EXPECT_EQ(MfsLineCode(MfsAsStack(t), 0), ' ');
}

TEST_F(Paragraphs, StyledTextWrapsAndJoinsInItsStyle) {
    MfsNode* tree = Parse("<SW2<T'aa bb cc dd'>>");
    MfsParagraphSetWrap(&tree, 45, 1);
    Keep(tree);
    MfsMeasure(tree, &port);
    // Each line keeps the style; the first ends with a soft break that took a space.
    EXPECT_EQ(Write(tree), "<VL<SW2<T5xaa bb>><SW2<T5xcc dd>><F19xx2Dx20x8x>>");
    MfsParagraphSetWrap(&tree, 500, 1);
    MfsMeasure(tree, &port);
    // Joined again in one styled run, with the space back.
    EXPECT_EQ(Write(tree), "<VL<SW2<TBxaa bb cc dd>>>");
}

int g_allocations, g_failFrom;
bool FailFrom(size_t) { return ++g_allocations >= g_failFrom; }

std::string Letters(MfsNode* n) {
    std::string out;
    if (n->kind == MfsKindText) {
        int length = 0;
        const char* t = MfsTextGet(n, &length);
        for (int i = 0; i < length; ++i)
            if (t[i] != ' ') out += t[i];
    }
    for (MfsNode* c = n->firstChild; c; c = c->next)
        out += Letters(c);
    return out;
}

TEST_F(Paragraphs, RunningOutOfMemoryWhileWrappingLosesNoText) {
    for (int failFrom = 1; failFrom < 400; failFrom += 3) {
        MfsNode* t = WrappedParagraph("aa bb cc dd ee ff gg", 45, 1);
        MfsMeasure(t, &port);
        MfsParagraphSetWrap(&t, 30, 1);
        g_allocations = 0;
        g_failFrom = failFrom;
        MemSetFailureHook(FailFrom);
        MfsMeasure(t, &port);
        MfsParagraphSetWrap(&t, 200, 1);
        MfsMeasure(t, &port);
        MemSetFailureHook(nullptr);
        if (failFrom == 1) { // nothing could be rewrapped: the lines stay as they were
            EXPECT_EQ(Lines(t), (std::vector<std::string>{"aa bb", "cc dd", "ee ff", "gg"}));
        }
        EXPECT_TRUE(LinksSound(t)) << failFrom;
        EXPECT_EQ(Letters(t), "aabbccddeeffgg") << failFrom;
        MfsMarkSubtreeDirty(t);
        MfsMeasure(t, &port);
        EXPECT_EQ(t->dirty, 0);
        MfsNodeFree(t);
    }
}

TEST_F(Paragraphs, WrappedLinesAlignWithinTheWrapWidth) {
    MfsParseContext keep{};
    keep.flags = MfsParseKeepWrapWidth;
    MfsNode* t = Parse("<VC<T'aa bb cc dd ee'>>", nullptr, &keep);
    MfsParagraphSetWrap(&t, 60, 1);
    Keep(t);
    MfsMeasure(t, &port);
    // "aa bb cc" is 56, "dd ee" 36.
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"aa bb cc", "dd ee"}));
    EXPECT_EQ(t->box.width, 60);
    EXPECT_EQ(Child(t, 0)->x, 2);
    EXPECT_EQ(Child(t, 1)->x, 12);
}

TEST_F(Paragraphs, HardBreaksStay) {
    MfsParseContext keep{};
    keep.flags = MfsParseKeepWrapWidth;
    MfsNode* t = Keep(Parse("<VL<T'one two'><T'three'>>", nullptr, &keep));
    MfsParagraphSetWrap(&t, 500, 1);
    held.back()->tree = t;
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t), (std::vector<std::string>{"one two", "three"}));
}

TEST_F(Paragraphs, GrowFlagWidensTheWrapWidthToALongWord) {
    MfsNode* t = Keep(WrappedParagraph("abcdefghij", 40, 1));
    MfsMeasure(t, &port);
    EXPECT_EQ(MfsAsStack(t)->wrapWidth, 81);
    EXPECT_EQ(t->box.width, 81);
    MfsNode* u = Keep(WrappedParagraph("abcdefghij", 40, 0));
    MfsMeasure(u, &port);
    EXPECT_EQ(MfsAsStack(u)->wrapWidth, 40);
    EXPECT_EQ(u->box.width, 80);
    EXPECT_EQ(Lines(u), (std::vector<std::string>{"abcdefghij"}));
}

TEST_F(Paragraphs, NaturalWidthIsSetByTheFirstLayout) {
    MfsNode* t = Keep(WrappedParagraph("abc", -1, 1));
    MfsMeasure(t, &port);
    EXPECT_EQ(MfsAsStack(t)->wrapWidth, 25);
}

TEST_F(Paragraphs, RewrapShiftKeepsTheAlignedEdge) {
    struct {
        const char* align;
        int shift;
    } cases[] = {{"R", 50}, {"C", 25}, {"L", 0}};
    for (auto c : cases) {
        // A line of 149 pixels: 18 characters of 8, a space (4) and a one-pixel digit.
        std::string markup = std::string("<V") + c.align + "<T'aaaaaaaaa aaaaaaaaa1'>>";
        MfsParseContext keep{};
        keep.flags = MfsParseKeepWrapWidth;
        MfsNode* t = Parse(markup, nullptr, &keep);
        MfsParagraphSetWrap(&t, 200, 1);
        Keep(t);
        MfsMeasure(t, &port);
        EXPECT_EQ(t->box.width, 200);
        EXPECT_EQ(MfsParagraphRewrap(&t, &port), c.shift) << c.align;
        held.back()->tree = t;
        EXPECT_EQ(MfsAsStack(t)->wrapWidth, 150);
    }
}

TEST_F(Paragraphs, WrapSwitchedOffLeavesLinesAlone) {
    int was = MfsSetWrapEnabled(0);
    MfsNode* t = Keep(WrappedParagraph("one two three", 60, 1));
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t).size(), 1u);
    EXPECT_EQ(t->box.width, 96);
    EXPECT_EQ(MfsSetWrapEnabled(was), 0);
}

using Splits = LayoutTest;

TEST_F(Splits, TextSplitsAtSpaces) {
    MfsPortSave(&port);
    MfsSelectStyle(&port);
    struct {
        const char* text;
        int width, mode, ok;
        const char *left, *right;
    } cases[] = {
        // "one" is 24 wide, "one two" 52.
        {"one two", 30, 1, 1, "one", "two"},
        {"one two", 20, 0, 1, "one", "two"},
        // The mode-0 example between the widths of "one" and "one two": the first space
        // whose prefix reaches the width does not exist there, so there is no split.
        {"one two", 30, 0, 0, "", ""},
        {"onetwo", 100, 1, 0, "", ""},
        {"one two three", 60, 1, 1, "one two", "three"},
        {"one two three", 30, 0, 1, "one two", "three"},
        {" lead", 10, 1, 1, "", "lead"},
    };
    for (auto c : cases) {
        TreeHolder t(Parse(std::string("<T'") + c.text + "'>"));
        MfsMeasure(t.tree, &port);
        MfsNode *l = nullptr, *r = nullptr;
        int code = 0;
        int ok = MfsSplitAtWidth(t.tree, c.width, c.mode, &port, &l, &r, &code);
        EXPECT_EQ(ok, c.ok) << c.text << " " << c.width << " " << c.mode;
        if (ok) {
            EXPECT_EQ(code, ' ');
            EXPECT_EQ(Plain(l), c.left);
            EXPECT_EQ(Plain(r), c.right);
        }
        MfsNodeFree(l);
        MfsNodeFree(r);
    }
    MfsPortRestore(&port);
}

TEST_F(Splits, RowSplitKeepsStylesAndOtherChildren) {
    struct {
        const char* markup;
        int width;
        const char *left, *right; // mark-up, or plain text when plain is set
        bool plain;
        int mode = 1;
    } cases[] = {
        // "ab " is 20, "cd" 16: the split falls in the styled run.
        {"<H<T'ab '><SW2<T'cd ef'>><T'gh'>>", 40, "<H<T3xab ><SW2<T2xcd>>>",
         "<H<SW2<T2xef>><T2xgh>>", false},
        // A style element with further children (malformed mark-up) keeps them in the right
        // part.
        {"<SW2<T'ab cd'><T'ef'>>", 20, "ab", "cdef", true},
        // A fraction cannot split; mode 1 tries the children before it.
        {"<H<T'ab cd'></<T'x'><T'y'>>>", 60, "ab", "cd(x/y)", true},
        // Mode 0 tries the children after it, each at its first space.
        {"<H<T'abcdef'><T'gh ij'>>", 20, "abcdefgh", "ij", true, 0},
    };
    for (auto c : cases) {
        MfsNode* t = Lay(c.markup);
        MfsNode *l = nullptr, *r = nullptr;
        int code = 0;
        ASSERT_EQ(MfsSplitAtWidth(t, c.width, c.mode, &port, &l, &r, &code), 1) << c.markup;
        EXPECT_EQ(c.plain ? Plain(l) : Write(l), c.left) << c.markup;
        EXPECT_EQ(c.plain ? Plain(r) : Write(r), c.right) << c.markup;
        EXPECT_EQ(code, ' ');
        MfsNodeFree(l);
        MfsNodeFree(r);
    }
}

} // namespace

namespace {

// Width of a plain string at size 16 under the deterministic measurer.
int Width16(const std::string& s) {
    int w = 0;
    for (char c : s)
        w += c == ' ' ? 4 : c == '1' ? 1 : 8;
    return w;
}

// Long captions, whose lines are found without measuring the rest of the text each time:
// the lines are the greedy ones (each the most words whose width stays below the wrap
// width), measured exactly, at several widths and after re-wrapping.
TEST_F(Paragraphs, LongTextWrapsIntoTheGreedyLinesMeasuredWhole) {
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        words.push_back(std::string(1 + i % 7, "ab1cd1e"[i % 7]) + (i % 3 ? "" : "11"));
        text += (i ? " " : "") + words.back();
    }
    for (int width : {61, 200, 333, 1500}) {
        SCOPED_TRACE(width);
        std::vector<std::string> expected;
        std::string line;
        for (const std::string& w : words) {
            std::string longer = line.empty() ? w : line + " " + w;
            if (!line.empty() && Width16(longer) >= width) {
                expected.push_back(line);
                line = w;
            } else {
                line = longer;
            }
        }
        expected.push_back(line);
        MfsNode* t = Keep(WrappedParagraph(text.c_str(), width, 1));
        MfsMeasure(t, &port);
        ASSERT_EQ(Lines(t), expected);
        for (MfsNode* l = t->firstChild; l; l = l->next)
            EXPECT_EQ(l->box.width, Width16(Plain(l)));
        EXPECT_EQ(t->box.width, width);
        // Narrower, then back: the same lines again.
        MfsParagraphSetWrap(&t, 40, 1);
        MfsMeasure(t, &port);
        MfsParagraphSetWrap(&t, width, 1);
        MfsMeasure(t, &port);
        held.back()->tree = t;
        EXPECT_EQ(Lines(t), expected);
    }
}

// A word longer than the wrap width, and longer than what the wrap measures of a long line,
// widens the paragraph to its whole width.
TEST_F(Paragraphs, AVeryLongWordWidensTheParagraphToItsWholeWidth) {
    const std::string word(300, 'x');
    MfsNode* t = Keep(WrappedParagraph((word + " tail").c_str(), 100, 1));
    MfsMeasure(t, &port);
    EXPECT_EQ(Lines(t), (std::vector<std::string>{word, "tail"}));
    EXPECT_EQ(t->box.width, Width16(word) + 1);
    EXPECT_EQ(t->firstChild->box.width, Width16(word));
    // Alone it cannot break at all.
    MfsNode* alone = Keep(WrappedParagraph(word.c_str(), 100, 1));
    MfsMeasure(alone, &port);
    EXPECT_EQ(Lines(alone), (std::vector<std::string>{word}));
    EXPECT_EQ(alone->box.width, Width16(word) + 1);
    EXPECT_EQ(alone->firstChild->box.width, Width16(word));
    MfsNode* fixed = Keep(WrappedParagraph(word.c_str(), 100, 0));
    MfsMeasure(fixed, &port);
    EXPECT_EQ(fixed->firstChild->box.width, Width16(word));
}

} // namespace
