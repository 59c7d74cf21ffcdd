/*
 * Checks caret arithmetic and range editing on mark-up trees. A caret is one integer that runs
 * through the whole tree: a character takes one step, and elements such as fractions, delimiters
 * and line breaks add steps of their own. The usual path is to parse a mark-up string into a
 * TreeHolder, run one operation at a caret or range, then write the tree back and compare the
 * strings. Editing calls get the address of the root because an edit can put another node there.
 * The results of cuts are normalised first, so that split runs do not count as differences.
 */
#include "engine/mfs/mfs_caret.h"
#include "tests/mfs/mfs_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// a b | fraction: before, 1, between, radical(open, x, close), after | script: y, between, 2,
// after | end.
const char kNested[] = "<H<T2xab></<T1x1><R<T1xx>>><+<T1xy><T1x2>>>";

// Makes a fresh node on each call. The tests hand it straight to an insertion or a cut and keep no
// pointer to it, so one node must not be shared between calls.
MfsNode* Text(const char* s) { return MfsNewText(nullptr, s, static_cast<int>(strlen(s))); }

// Position 5 lies in front of the radical but already inside the denominator, so the text there
// gets a new row around it and the radical. Position 9 is both the end of the fraction and the
// start of the script; the text becomes a separate run between them.
TEST(MfsCaret, InsertWalksEveryPosition) {
    const char* const expected[] = {
        "<H<T3x#ab></<T1x1><R<T1xx>>><+<T1xy><T1x2>>>",
        "<H<T3xa#b></<T1x1><R<T1xx>>><+<T1xy><T1x2>>>",
        "<H<T3xab#></<T1x1><R<T1xx>>><+<T1xy><T1x2>>>",
        "<H<T2xab></<T2x#1><R<T1xx>>><+<T1xy><T1x2>>>",
        "<H<T2xab></<T2x1#><R<T1xx>>><+<T1xy><T1x2>>>",
        "<H<T2xab></<T1x1><H<T1x#><R<T1xx>>>><+<T1xy><T1x2>>>",
        "<H<T2xab></<T1x1><R<T2x#x>>><+<T1xy><T1x2>>>",
        "<H<T2xab></<T1x1><R<T2xx#>>><+<T1xy><T1x2>>>",
        "<H<T2xab></<T1x1><H<R<T1xx>><T1x#>>><+<T1xy><T1x2>>>",
        "<H<T2xab></<T1x1><R<T1xx>>><T1x#><+<T1xy><T1x2>>>",
        "<H<T2xab></<T1x1><R<T1xx>>><+<T2xy#><T1x2>>>",
        "<H<T2xab></<T1x1><R<T1xx>>><+<T1xy><T2x#2>>>",
        "<H<T2xab></<T1x1><R<T1xx>>><+<T1xy><T2x2#>>>",
        "<H<T2xab></<T1x1><R<T1xx>>><+<T1xy><T1x2>><T1x#>>",
    };
    // The tree is parsed anew for each caret, since an insertion shifts the later positions.
    // Thirteen steps give fourteen positions, so the loop includes 13.
    for (int caret = 0; caret <= 13; ++caret) {
        TreeHolder t(Parse(kNested));
        MfsUpdateCaretCounts(t.tree);
        ASSERT_EQ(t.tree->box.caretCount, 13);
        int at = caret;
        ASSERT_EQ(MfsInsertAtCaret(&t.tree, &at, nullptr, Text("#")), 1) << caret;
        EXPECT_EQ(Write(t.tree), expected[caret]) << caret;
        EXPECT_EQ(at, caret + 1);
        EXPECT_EQ(t.tree->box.caretCount, 14);
        EXPECT_TRUE(LinksSound(t.tree));
    }
}

// At 1 the run ab is split and the offset stays 1. At 4, the end of the numerator, the offset
// moves on to 6, where the x inside the radical starts.
TEST(MfsCaret, BoundariesFallBetweenNodes) {
    // Positions of the elements themselves move on to the next place where a node starts.
    const int expected[] = {0, 1, 3, 3, 6, 6, 6, 9, 9, 9, 11, 11, 13, 13};
    for (int caret = 0; caret <= 13; ++caret) {
        TreeHolder t(Parse(kNested));
        MfsNode* node = nullptr;
        int atStart = -1;
        int offset = MfsCaretToBoundary(&t.tree, caret, nullptr, &node, &atStart);
        EXPECT_EQ(offset, expected[caret]) << caret;
        ASSERT_NE(node, nullptr);
        // A split makes new runs, so the counts are refreshed before the node's own count is read
        // below.
        MfsUpdateCaretCounts(t.tree);
        int base = MfsCaretBase(node);
        EXPECT_EQ(atStart ? base : base + node->box.caretCount, offset) << caret;
        EXPECT_EQ(t.tree->box.caretCount, 13); // splitting a run keeps every position
    }
    // Splitting a lone run puts a row above both halves, which replaces the root. The node handed
    // back is the right half, with the caret at its start.
    TreeHolder t(Parse("<T5xhello>"));
    MfsNode* node = nullptr;
    int atStart = 0;
    EXPECT_EQ(MfsCaretToBoundary(&t.tree, 2, nullptr, &node, &atStart), 2);
    EXPECT_EQ(Dump(t.tree), "H(T'he' T'llo')");
    EXPECT_EQ(Dump(node), "T'llo'");
    EXPECT_EQ(atStart, 1);
}

// A word runs on through a symbol: cd, the symbol and ef form the range 3 to 8. The fraction spans
// 11 to 16; caret 12, in front of the 1, selects just the numerator, while 13, behind it, selects
// the whole fraction.
TEST(MfsCaret, WordRanges) {
    // a b ' ' c d | symbol | e f ' ' g h
    TreeHolder t(Parse("<H<T5xab cd><!70><T5xef gh></<T1x1><T1x2>>>"));
    struct Case {
        int caret, before, start, end;
    } cases[] = {
        {3, 0, 3, 8},    {4, 0, 3, 8},    {5, 0, 3, 8},    {0, 0, 0, 2},
        {2, 0, 0, 2},    {3, 1, 3, 8},    {9, 0, 9, 11},   {1, 1, 0, 2},
        {11, 0, 11, 16}, {13, 0, 11, 16}, {12, 0, 12, 13},
    };
    for (const Case& c : cases) {
        int start = -1, end = -1;
        MfsWordRange(t.tree, nullptr, c.caret, &start, &end, c.before);
        EXPECT_EQ(start, c.start) << c.caret << " before " << c.before;
        EXPECT_EQ(end, c.end) << c.caret << " before " << c.before;
    }
    // Caret 3 is the end of the first line. The range covers both lines: three steps for one, one
    // for the line break and three for two.
    TreeHolder para(Parse("<VL<T3xone><T3xtwo>>"));
    int start = -1, end = -1;
    MfsWordRange(para.tree, nullptr, 3, &start, &end, 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7);
}

// One cut and its outcome. Both ends of the range must collapse to the caret field, and a null
// removed field means that the cut takes nothing out.
struct CutCase {
    const char* text;
    int start, end;
    const char* tree;    // normalised tree after the cut
    const char* removed; // normalised removed pieces
    int caret;
};

// Cutting across a fraction's bar dissolves the fraction. With a, bc over de, then f, the range 3
// to 6 takes c and d and leaves abef; the caret goes from 3 to 2 because the fraction's opening
// position is gone. A part of the removed fraction that received nothing is filled with a question
// mark.
TEST(MfsCaret, CutRanges) {
    const CutCase cases[] = {
        {"<H<T2xab><T2xcd><T2xef>>", 2, 4, "<T4xabef>", "<T2xcd>", 2},
        {"<H<T2xab><T2xcd><T2xef>>", 1, 5, "<T2xaf>", "<T4xbcde>", 1},
        {"<H<T2xab><T2xcd>>", 0, 4, "<0>", "<T4xabcd>", 0},
        {"<H<T1xa></<T2xbc><T2xde>><T1xf>>", 3, 6, "<T4xabef>", "</<T1xc><T1xd>>", 2},
        {"<H<T1xa></<T2xbc><T2xde>><T1xf>>", 2, 5, "<T4xadef>", "</<T2xbc><T1x?>>", 1},
        {"<H<T1xa></<T2xbc><T2xde>><T1xf>>", 1, 3, "<H<T1xa></<T1xc><T2xde>><T1xf>>", "<T1xb>", 2},
        {"<H<T1xa><(<T2xbc>><T1xd>>", 3, 6, "<T2xab>", "<H<(<T1xc>><T1xd>>", 2},
        {"<H<T1xa><(<T2xbc>><T1xd>>", 0, 3, "<T2xcd>", "<H<T1xa><(<T1xb>>>", 0},
        {"<H<T1xa><R<T2xbc>><T1xd>>", 3, 6, "<H<T1xa><R<T1xb>>>", "<T2xcd>", 3},
        {"<VL<T3xone><T3xtwo>>", 2, 5, "<T4xonwo>", "<VL<T1xe><T1xt>>", 2},
        {"<+<T2xab><T2xcd>>", 1, 4, "<+<T1xa><T1xd>>", "<+<T1xb><T1xc>>", 1},
        {"<H<SW2<T3xabc>><T1xd>>", 1, 2, "<H<SW2<T2xac>><T1xd>>", "<T1xb>", 1},
        // Ends at an element's own positions keep the line break, delimiters and rule.
        {"<VL<T3xone><T3xtwo>>", 1, 3, "<VL<T1xo><T3xtwo>>", "<T2xne>", 1},
        {"<H<T1xa><(<T2xbc>>>", 3, 4, "<H<T1xa><(<T1xb>>>", "<T1xc>", 3},
        {"</<T2xab><T1xc>>", 2, 3, "</<T1xa><T1xc>>", "<T1xb>", 2},
        {"<H<T1xa><(<T2xbc>>>", 1, 3, "<T2xac>", "<(<T1xb>>", 1},
        {"<T3xabc>", 2, 2, "<T3xabc>", nullptr, 2},
    };
    for (const CutCase& c : cases) {
        TreeHolder t(Parse(c.text));
        ASSERT_NE(t.tree, nullptr) << c.text;
        // Copies are needed because the call writes the collapsed caret back through both
        // pointers.
        int start = c.start, end = c.end;
        MfsNode* removed = nullptr;
        ASSERT_EQ(MfsCutRange(&t.tree, &start, &end, nullptr, nullptr, &removed), 1) << c.text;
        EXPECT_TRUE(LinksSound(t.tree));
        EXPECT_EQ(start, c.caret) << c.text;
        EXPECT_EQ(end, c.caret) << c.text;
        // The cut leaves neighbouring runs unmerged, and the expected strings hold merged ones.
        // Normalising returns the root to use from then on.
        t.tree = MfsNormalize(t.tree, nullptr);
        EXPECT_EQ(Write(t.tree), c.tree) << c.text;
        removed = removed ? MfsNormalize(removed, nullptr) : nullptr;
        EXPECT_EQ(removed ? Write(removed) : std::string("none"), c.removed ? c.removed : "none")
            << c.text;
        // The removed pieces belong to the caller, apart from the tree that the holder keeps.
        MfsNodeFree(removed);
    }
}

TEST(MfsCaret, CutWithReplacementAndInsertThenCut) {
    TreeHolder t(Parse("<H<SW2<T5xhello>><T1x!>>"));
    int start = 1, end = 4;
    ASSERT_EQ(MfsCutRange(&t.tree, &start, &end, nullptr, Text("X"), nullptr), 1);
    t.tree = MfsNormalize(t.tree, nullptr);
    // The replacement takes the place of the removed text inside its style.
    EXPECT_EQ(Write(t.tree), "<H<SW2<T3xhXo>><T1x!>>");
    EXPECT_EQ(start, 1);

    // The range 0 to 6 covers everything, so the replacement becomes the root itself, without
    // normalising.
    TreeHolder whole(Parse("<H<T1xa></<T1xb><T1xc>>>"));
    start = 0;
    end = 6;
    ASSERT_EQ(MfsCutRange(&whole.tree, &start, &end, nullptr, Text("Z"), nullptr), 1);
    EXPECT_EQ(Write(whole.tree), "<T1xZ>");

    // Inserting a text and cutting it out again gives back the original mark-up.
    const char* texts[] = {"<T3xabc>", kNested, "<VL<T3xone><T3xtwo>>"};
    for (const char* text : texts) {
        for (int caret : {0, 1, 3}) {
            TreeHolder tree(Parse(text));
            tree.tree = MfsNormalize(tree.tree, nullptr);
            std::string before = Write(tree.tree);
            int at = caret;
            ASSERT_EQ(MfsInsertAtCaret(&tree.tree, &at, nullptr, Text("xyz")), 1);
            // The insertion moves the caret past the three new characters, so the range to cut
            // starts three steps back.
            int s = at - 3, e = at;
            MfsNode* removed = nullptr;
            ASSERT_EQ(MfsCutRange(&tree.tree, &s, &e, nullptr, nullptr, &removed), 1);
            tree.tree = MfsNormalize(tree.tree, nullptr);
            removed = MfsNormalize(removed, nullptr);
            EXPECT_EQ(Write(tree.tree), before) << text << " at " << caret;
            EXPECT_EQ(Write(removed), "<T3xxyz>") << text << " at " << caret;
            MfsNodeFree(removed);
        }
    }
}

// With allow at 0, a caret inside a fraction, delimiters or a script is refused and the tree must
// stay unchanged. With allow at 1, that part becomes a paragraph of its own: centred in a fraction
// or delimiters, right-aligned in a script's base and left-aligned in its exponent. A script has
// no opening position of its own, so caret 0 already counts as inside its base. An existing
// paragraph gains a line instead of being nested in a new one.
TEST(MfsCaret, SplitLines) {
    struct Case {
        const char* text;
        int caret, allow, ok;
        const char* result;
    } cases[] = {
        {"<T5xhello>", 2, 0, 1, "<VL<T2xhe><T3xllo>>"},
        {"<T5xhello>", 5, 0, 1, "<VL<T5xhello><0>>"},
        {"<T5xhello>", 0, 0, 1, "<VL<0><T5xhello>>"},
        {"<VC<T3xone><T3xtwo>>", 1, 0, 1, "<VC<T1xo><T2xne><T3xtwo>>"},
        {"<VC<T3xone><T3xtwo>>", 3, 0, 1, "<VC<T3xone><0><T3xtwo>>"},
        {"</<T2xab><T1xc>>", 2, 0, 0, "</<T2xab><T1xc>>"},
        {"</<T2xab><T1xc>>", 2, 1, 1, "</<VC<T1xa><T1xb>><T1xc>>"},
        {"</<T2xab><T1xc>>", 0, 0, 1, "<VL<0></<T2xab><T1xc>>>"},
        {"</<T2xab><T1xc>>", 3, 1, 1, "</<VC<T2xab><0>><T1xc>>"},
        {"<H<T1xa><SW2<T2xbc>><T1xd>>", 2, 0, 1, "<VL<H<T1xa><SW2<T1xb>>><H<SW2<T1xc>><T1xd>>>"},
        {"<(<T1xa>>", 2, 1, 1, "<(<VC<T1xa><0>>>"},
        {"<(<T1xa>>", 2, 0, 0, "<(<T1xa>>"},
        {"<+<T1xx><T1x2>>", 0, 0, 0, "<+<T1xx><T1x2>>"},
        {"<+<T1xx><T1x2>>", 1, 1, 1, "<+<VR<T1xx><0>><T1x2>>"},
        {"<+<T1xx><T2x23>>", 3, 1, 1, "<+<T1xx><VL<T1x2><T1x3>>>"},
        {"<H<T1xa><VL<T1xb><T1xc>>>", 0, 0, 1, "<VL<0><T2xab><T1xc>>"},
    };
    for (const Case& c : cases) {
        TreeHolder t(Parse(c.text));
        ASSERT_NE(t.tree, nullptr) << c.text;
        EXPECT_EQ(MfsSplitLineAtCaret(&t.tree, c.caret, nullptr, c.allow), c.ok) << c.text;
        EXPECT_EQ(Write(t.tree), c.result) << c.text << " at " << c.caret;
        EXPECT_TRUE(LinksSound(t.tree));
    }
}

// A range that crosses the edge of a style is applied on both sides separately: from 1 to 3, b
// gets the weight inside its old style and c gets it outside. Where the weight already matches,
// the pieces merge into one styled run.
TEST(MfsCaret, StyleRanges) {
    MfsStyle bold;
    MfsStyleInit(&bold, 0);
    bold.attr[MfsStyleWeight] = 2;
    struct Case {
        const char* text;
        int start, end;
        const char* result;
    } cases[] = {
        {"<T5xhello>", 1, 4, "<H<T1xh><SW2<T3xell>><T1xo>>"},
        {"<T5xhello>", 0, 5, "<SW2<T5xhello>>"},
        {"<H<SW2<T2xab>><T2xcd>>", 0, 4, "<SW2<T4xabcd>>"},
        {"<H<SW1<T2xab>><T2xcd>>", 1, 3, "<H<SW1<H<T1xa><SW2<T1xb>>>><SW2<T1xc>><T1xd>>"},
        {"</<T1xa><T1xb>>", 0, 5, "<SW2</<T1xa><T1xb>>>"},
        {"<T5xhello>", 2, 2, "<T5xhello>"},
    };
    for (const Case& c : cases) {
        TreeHolder t(Parse(c.text));
        MfsApplyStyleRange(&t.tree, nullptr, c.start, c.end, &bold);
        EXPECT_EQ(Write(t.tree), c.result) << c.text;
        EXPECT_TRUE(LinksSound(t.tree));
    }
    // The two runs share their weight but differ in colour. Neither sets a size, so that attribute
    // stays 0 in the common style.
    TreeHolder mixed(Parse("<H<SW2#C<T2xab>><SW2R100G1L1<T2xcd>>>"));
    MfsStyle common;
    MfsCommonStyleRange(&mixed.tree, nullptr, 0, 4, &common);
    EXPECT_EQ(common.attr[MfsStyleWeight], 2);
    EXPECT_EQ(common.attr[MfsStyleSize], 0);
    EXPECT_EQ(common.attr[MfsStyleRed], 0); // a colour that is not shared is no colour
    MfsCommonStyleRange(&mixed.tree, nullptr, 2, 4, &common);
    EXPECT_EQ(common.attr[MfsStyleRed], 0x100);
}

// The calls work on one tree in turn, so each starts from the alignment the last one left. Values
// 0, 1 and 2 give left, centre and right. The final range starts outside the paragraph and still
// realigns it.
TEST(MfsCaret, AlignRanges) {
    TreeHolder t(Parse("</<VL<T1xa><T1xb>><T1xc>>"));
    EXPECT_EQ(MfsAlignRange(t.tree, nullptr, 1, 1, 2), 1);
    EXPECT_EQ(Write(t.tree), "</<VR<T1xa><T1xb>><T1xc>>");
    EXPECT_EQ(MfsAlignRange(t.tree, nullptr, 2, 2, 1), 1); // a line boundary
    EXPECT_EQ(Write(t.tree), "</<VC<T1xa><T1xb>><T1xc>>");
    EXPECT_EQ(MfsAlignRange(t.tree, nullptr, 5, 5, 0), 0); // no paragraph holds c
    EXPECT_EQ(MfsAlignRange(t.tree, nullptr, 0, 6, 0), 1);
    EXPECT_EQ(Write(t.tree), "</<VL<T1xa><T1xb>><T1xc>>");
}

// The search goes down through the style and the inner row to the last run. It stops at a fraction
// and returns the fraction itself, not its denominator.
TEST(MfsCaret, EndLeaf) {
    TreeHolder t(Parse("<H<T1xa><SW2<H<T1xb><T1xc>>>>"));
    MfsPoint p{0, 0};
    EXPECT_EQ(Dump(MfsEndLeaf(t.tree, &p)), "T'c'");
    TreeHolder frac(Parse("<H<T1xa></<T1xb><T1xc>>>"));
    EXPECT_EQ(MfsEndLeaf(frac.tree, &p)->kind, MfsKindFraction);
}

} // namespace
