/*
 * Covers the operations on trees and styles: dirty marks, caret positions, copying, normalizing,
 * templates, choices and paragraphs. A typical test parses mark-up, runs one operation and
 * compares the result as mark-up or as a dump. Caret positions are read only after
 * MfsUpdateCaretCounts has filled in the counts. Operations that may replace a root hand back the
 * new one, by return value or through a pointer to the caller's variable, and the old pointer is
 * not used again.
 */
#include "engine/mfs/mfs_style.h"
#include "tests/mfs/mfs_test_util.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The address of a temporary, valid to the end of the full expression.
const MfsStyle* Ptr(const MfsStyle& s) { return &s; }

// Attributes that are not listed keep the empty value set by MfsStyleInit, so comparisons see just
// the listed ones.
MfsStyle StyleOf(std::initializer_list<std::pair<int, int>> fields) {
    MfsStyle s;
    MfsStyleInit(&s, 0);
    for (auto [i, v] : fields)
        s.attr[i] = static_cast<int16_t>(v);
    return s;
}

TEST(MfsTree, DirtyMarksStopAtMarkedAncestors) {
    TreeHolder t(Parse("<H<H<T1xa>><T1xb>>"));
    // Cleared by hand, so that the marks checked below come from MfsMarkDirty alone.
    for (MfsNode* n :
         {t.tree, t.tree->firstChild, t.tree->firstChild->firstChild, t.tree->firstChild->next})
        n->dirty = 0;
    MfsNode* inner = t.tree->firstChild;
    MfsNode* leaf = inner->firstChild;
    inner->dirty = 2;
    MfsMarkDirty(leaf);
    EXPECT_EQ(leaf->dirty, 1);
    EXPECT_EQ(inner->dirty, 2);
    EXPECT_EQ(t.tree->dirty, 0); // the walk stopped at the marked parent
    inner->dirty = 0;
    // A marked node is taken as proof that its ancestors are marked too. Clearing an ancestor
    // without clearing the nodes below it therefore loses later changes.
    MfsMarkDirty(leaf); // already 1: nothing happens
    EXPECT_EQ(inner->dirty, 0);
    // With the path clear again, the node itself gets 1 and both ancestors get 2.
    leaf->dirty = 0;
    MfsMarkDirty(leaf);
    EXPECT_EQ(inner->dirty, 2);
    EXPECT_EQ(t.tree->dirty, 2);
}

// A run counts its characters, a symbol counts one, and a choice counts one however long its shown
// text is. Enclosures, radicals, fractions and scripts add two to their contents: the fraction of
// a and bc has 1 + 2 + 2 + 1 = 6 less nothing shared, or 1 + 2 plus 3.
TEST(MfsTree, CaretCountsFollowTheKinds) {
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"<T3xabc>", 3},
        {"<Tx>", 0},
        {"<!70>", 1},
        {"<0>", 0},
        {"<?1<T3xabc>>", 1},
        {"<H<T2xab><T1xc>>", 3},
        {"<SW2<T2xab>>", 2},
        {"<VL<T3xabc><T4xdefg>>", 8},
        {"<VL>", 0},
        {"<(<T2xab>>", 4},
        {"<R<T1xx>>", 3},
        {"</<T1xa><T2xbc>>", 6},
        {"<+<T1xx><T1x2>>", 4},
        {"<-<T2xab><T1xi>>", 5},
    };
    for (const Case& c : cases) {
        TreeHolder t(Parse(c.text));
        ASSERT_NE(t.tree, nullptr);
        MfsUpdateCaretCounts(t.tree);
        EXPECT_EQ(t.tree->box.caretCount, c.count) << c.text;
    }
}

TEST(MfsTree, CaretBasesAndChildAtCaret) {
    // H( /(a, bc) +(x, 2) ): the fraction takes 0..5, the script starts at 6.
    TreeHolder t(Parse("<H</<T1xa><T2xbc>><+<T1xx><T1x2>>>"));
    MfsUpdateCaretCounts(t.tree);
    MfsNode* frac = t.tree->firstChild;
    MfsNode* script = frac->next;
    EXPECT_EQ(MfsCaretBase(t.tree), 0);
    // One position lies before the numerator, giving 0 + 1 = 1, and one lies between the parts,
    // giving 1 + 1 + 1 = 3.
    EXPECT_EQ(MfsCaretBase(frac->firstChild), 1);
    EXPECT_EQ(MfsCaretBase(frac->firstChild->next), 3);
    EXPECT_EQ(MfsCaretBase(script), 6);
    // A script has no position of its own before the base, so both start at 6. The raised part
    // follows at 6 + 1 + 1 = 8.
    EXPECT_EQ(MfsCaretBase(script->firstChild), 6);
    EXPECT_EQ(MfsCaretBase(script->firstChild->next), 8);
    EXPECT_EQ(MfsChildAtCaret(t.tree, 0, 5), frac);
    EXPECT_EQ(MfsChildAtCaret(t.tree, 0, 6), script);
    EXPECT_EQ(MfsChildAtCaret(t.tree, 0, 10), nullptr); // the end of the text
    TreeHolder para(Parse("<VL<T3xabc><(<T1xd>>>"));
    MfsUpdateCaretCounts(para.tree);
    MfsNode* enclosure = para.tree->firstChild->next;
    // Three letters and one position between the lines come first, 3 + 1 = 4; the opening bracket
    // then takes one more.
    EXPECT_EQ(MfsCaretBase(enclosure), 4);
    EXPECT_EQ(MfsCaretBase(enclosure->firstChild), 5);
}

TEST(MfsTree, CopyingKeepsKindDataAndRefusesChoices) {
    MfsParseContext keep{};
    // Keeps the wrap width in the parsed paragraph, so that the copy has it to carry over.
    keep.flags = MfsParseKeepWrapWidth;
    TreeHolder t(
        Parse("<H<SW2+1<T2xab>><VR<T1xa><T1xb><F19xx28x20x8x>><!70></<0><T1xc>>>", nullptr, &keep));
    TreeHolder copy(MfsCopySubtree(t.tree));
    ASSERT_NE(copy.tree, nullptr);
    // The dump includes the wrap width and line codes, which would not show up as a difference in
    // the mark-up written without flags.
    EXPECT_EQ(Dump(copy.tree), Dump(t.tree));
    EXPECT_EQ(Write(copy.tree), Write(t.tree));
    EXPECT_TRUE(LinksSound(copy.tree));
    // A choice below the root makes the whole copy fail with null; no partial tree comes back.
    TreeHolder withChoice(Parse("<H<T1xa><?1<T1xb>>>"));
    EXPECT_EQ(MfsCopySubtree(withChoice.tree), nullptr);
}

// Neighbouring runs merge once empty pieces between them are gone. In nested styles the inner
// value wins, but levels add, so +1 within +1 becomes +2. A paragraph inside a row pulls the row
// apart: a joins its first line and d its last, which gives the lines ab and cd.
TEST(MfsTree, NormalizeSimplifies) {
    MfsStyle bold = StyleOf({{MfsStyleWeight, 2}});
    struct Case {
        const char* text;
        const MfsStyle* inherited;
        const char* result;
    } cases[] = {
        {"<H<T1xa><T1xb><T1xc>>", nullptr, "<T3xabc>"},
        {"<H<T1xa><0><Tx><H<T1xb><T1xc>>>", nullptr, "<T3xabc>"},
        {"<H<H<T1xa>>>", nullptr, "<T1xa>"},
        {"<SW2<SW1S2<T1xa>>>", nullptr, "<SW1S2<T1xa>>"},
        {"<S+1<S+1<T1xa>>>", nullptr, "<S+2<T1xa>>"},
        {"<SW2<T1xa>>", &bold, "<T1xa>"},        // equal to the inherited style
        {"<SW2#C<T1xa>>", &bold, "<S#C<T1xa>>"}, // redundant attribute dropped
        {"<SW2<0>>", nullptr, "<0>"},
        {"<H<SW2<T1xa>><SW2<T1xb>>>", nullptr, "<SW2<T2xab>>"},
        {"<H<SW2<T1xa>><T1xb><SW2<T1xc>>>", nullptr, "<H<SW2<T1xa>><T1xb><SW2<T1xc>>>"},
        {"<H<SW2<T1xa>><0><SW2<T1xb>>>", nullptr, "<SW2<T2xab>>"},
        {"<+<T1xx><0>>", nullptr, "<T1xx>"},
        {"</<SW2<T1xa>><SW2<T1xb>>>", nullptr, "<SW2</<T1xa><T1xb>>>"},
        {"<(<S#E<T1xa>>>", nullptr, "<S#E<(<T1xa>>>"},
        {"<VL<T1xa>>", nullptr, "<T1xa>"},
        {"<VL<T1xa><VR<T1xb><T1xc>>>", nullptr, "<VL<T1xa><T1xb><T1xc>>"},
        {"<H<T1xa><VL<T1xb><T1xc>><T1xd>>", nullptr, "<VL<T2xab><T2xcd>>"},
        {"<H<T1xa><SW2<VL<T1xb><T1xc>>>>", nullptr, "<VL<H<T1xa><SW2<T1xb>>><SW2<T1xc>>>"},
    };
    for (const Case& c : cases) {
        MfsNode* t = Parse(c.text);
        ASSERT_NE(t, nullptr) << c.text;
        // The root may be replaced, so t takes the result, and that is what gets written and
        // freed. A TreeHolder made before this call could be left with a stale pointer.
        t = MfsNormalize(t, c.inherited);
        EXPECT_EQ(Write(t), c.result) << c.text;
        EXPECT_TRUE(LinksSound(t)) << c.text;
        EXPECT_EQ(t->parent, nullptr);
        MfsNodeFree(t);
    }
}

TEST(MfsTree, NormalizeInPlaceKeepsTheParent) {
    TreeHolder t(Parse("</<H<T1xa><T1xb>><T1xc>>"));
    MfsNode* num = t.tree->firstChild;
    // The node has a parent here, so the result must be linked in at the same place. Use the
    // returned pointer afterwards, not num.
    MfsNode* result = MfsNormalize(num, nullptr);
    EXPECT_EQ(result->parent, t.tree);
    EXPECT_EQ(t.tree->firstChild, result);
    EXPECT_EQ(Write(t.tree), "</<T2xab><T1xc>>");
}

TEST(MfsStyle, Operations) {
    MfsStyle merged;
    MfsStyle first = StyleOf({{MfsStyleWeight, 2}, {MfsStyleLevel, 1}});
    MfsStyle second = StyleOf({{MfsStyleWeight, 1}, {MfsStyleSize, 12}, {MfsStyleLevel, 1}});
    // The first style wins where both set a weight, the second supplies the missing size, and the
    // levels add up: 1 + 1 = 2.
    MfsStyleMerge(&merged, &first, &second);
    EXPECT_TRUE(MfsStyleEqual(
        &merged, Ptr(StyleOf({{MfsStyleWeight, 2}, {MfsStyleSize, 12}, {MfsStyleLevel, 2}}))));

    MfsStyle red = StyleOf({{MfsStyleRed, 256}, {MfsStyleGreen, 1}, {MfsStyleBlue, 1}});
    MfsStyle blue = StyleOf({{MfsStyleRed, 1}, {MfsStyleGreen, 1}, {MfsStyleBlue, 256}});
    // The colour counts as one unit. Red and blue share the same green entry, yet nothing is
    // common to them.
    MfsStyle common = red;
    MfsStyleCommon(&common, &blue, 0);
    EXPECT_TRUE(MfsStyleIsEmpty(&common));
    MfsStyle a = StyleOf({{MfsStyleSize, 12}, {MfsStyleWeight, 2}});
    MfsStyleCommon(&a, Ptr(StyleOf({{MfsStyleSize, 10}, {MfsStyleWeight, 2}})), 0);
    EXPECT_TRUE(MfsStyleEqual(&a, Ptr(StyleOf({{MfsStyleWeight, 2}}))));

    MfsStyle reduce = StyleOf({{MfsStyleWeight, 2}});
    // Reducing removes what the other style already provides and returns 1 when something went.
    EXPECT_EQ(MfsStyleReduce(&reduce, Ptr(StyleOf({{MfsStyleWeight, 2}, {MfsStyleSize, 9}}))), 1);
    EXPECT_TRUE(MfsStyleIsEmpty(&reduce));
    MfsStyle colour = red;
    EXPECT_EQ(MfsStyleReduce(&colour, &blue), 0);
    MfsStyle level = StyleOf({{MfsStyleLevel, 1}});
    EXPECT_EQ(MfsStyleReduce(&level, &level), 0); // levels add, so they never reduce

    MfsStyle target;
    MfsStyleInit(&target, 0);
    // The first style tells the current state and the target receives the change: weight 2 is on,
    // so 1 is stored; from 1 the result is 2.
    MfsStyleToggle(Ptr(StyleOf({{MfsStyleWeight, 2}})), &target, MfsStyleWeight, 2);
    EXPECT_EQ(target.attr[MfsStyleWeight], 1);
    MfsStyleToggle(Ptr(StyleOf({{MfsStyleWeight, 1}})), &target, MfsStyleWeight, 2);
    EXPECT_EQ(target.attr[MfsStyleWeight], 2);

    EXPECT_EQ(MfsStyleLetterIndex('x'), 11);
    EXPECT_EQ(MfsStyleLetterIndex('+'), 10);
    EXPECT_EQ(MfsStyleLetter(1), '#');

    // Unlike merging, an overlay does not add levels: 3 over 1 stays 3. Only the missing weight is
    // filled in.
    MfsStyle overlay = StyleOf({{MfsStyleSize, 12}, {MfsStyleLevel, 3}});
    MfsStyleOverlay(&overlay, Ptr(StyleOf({{MfsStyleWeight, 2}, {MfsStyleLevel, 1}})));
    EXPECT_TRUE(MfsStyleEqual(
        &overlay, Ptr(StyleOf({{MfsStyleSize, 12}, {MfsStyleWeight, 2}, {MfsStyleLevel, 3}}))));

    TreeHolder element(Parse("<SW1#A<T1xa>>"));
    // Attributes present in the given style replace those of the element, and the colour it leaves
    // unset stays.
    MfsStyleNodeSet(element.tree, Ptr(StyleOf({{MfsStyleWeight, 2}, {MfsStyleLevel, 1}})));
    EXPECT_EQ(Write(element.tree), "<S#AW2+1<T1xa>>");
}

// On screen 12 at level 1 gives 10, although 12 * 4 / 5 is 9 in whole numbers, because the
// standard list takes part. Level 0 and negative levels leave the size as it is.
TEST(MfsStyle, FontPixelSize) {
    struct Case {
        int size, level, pixels;
    } cases[] = {
        {12, 1, 10},
        {12, 2, 9},
        {10, 1, 9},
        {100, 1, 80},
        {6, 1, 6},
        {12, 3, 8},
        {12, 6, 6},
        {200, 6, 52},
        {12, 10, 1},
        {12, 0, 12},
        {12, -2, 12},
        // Never below a pixel: stepped down to nothing, or a damaged (negative) size.
        {12, 20, 1},
        {-8739, 0, 1},
        {-8739, 12, 1},
    };
    for (const Case& c : cases) {
        MfsStyle s = StyleOf({{MfsStyleSize, c.size}, {MfsStyleLevel, c.level}});
        EXPECT_EQ(MfsFontPixelSize(&s), c.pixels) << c.size << " at " << c.level;
    }
    // Printing scales the size and skips the standard list: 12 * 2 = 24, 24 * 4 / 5 = 19.
    MfsStyle s = StyleOf({{MfsStyleSize, 12}, {MfsStyleLevel, 1}});
    EXPECT_EQ(MfsFontPixelSize(&s, 1, 2.0), 19);
    s = StyleOf({{MfsStyleSize, -12}});
    EXPECT_EQ(MfsFontPixelSize(&s, 1, 2.0), 1);
}

TEST(MfsTree, TextServices) {
    TreeHolder t(MfsNodeNew(MfsKindText, nullptr, 0));
    ASSERT_TRUE(MfsTextSet(t.tree, "", 0));
    auto* run = reinterpret_cast<MfsTextNode*>(t.tree);
    // Room for 17 more bytes is added to the length: 0 + 17 = 17 here, and 40 + 17 = 57 after the
    // append.
    EXPECT_EQ(run->capacity, 17);
    int n = -1;
    // An empty run yields null rather than an empty string, so callers must test the pointer
    // before using it.
    EXPECT_EQ(MfsTextGet(t.tree, &n), nullptr);
    EXPECT_EQ(n, 0);
    std::string big(40, 'z');
    ASSERT_TRUE(MfsTextAppend(t.tree, big.data(), 40));
    // Only the text buffer grows; the node stays where it is, so run is still valid.
    EXPECT_EQ(run->capacity, 57);
    EXPECT_STREQ(MfsTextGet(t.tree, &n), big.c_str());
    // Operators and spaces inside a run call for brackets, also when they sit deeper, as in the
    // row with "-b". An enclosure already brackets its contents and needs none.
    struct Case {
        const char* text;
        int parens;
    } cases[] = {{"<T3xa+b>", 1},
                 {"<T2xab>", 0},
                 {"<T3xa b>", 1},
                 {"<!B0>", 0},
                 {"<!70>", 1},
                 {"<!3F>", 0},
                 {"<!D0>", 0},
                 {"<0>", 0},
                 {"<H<T1xa><T2x-b>>", 1},
                 {"<(<T3xa+b>>", 0},
                 {"<+<T3xa+b><T1x2>>", 1},
                 {"<VL<T1xa>>", 1}};
    for (const Case& c : cases) {
        TreeHolder p(Parse(c.text));
        EXPECT_EQ(MfsNeedsParens(p.tree), c.parens) << c.text;
    }
}

TEST(MfsTree, Templates) {
    MfsNode *a = nullptr, *b = nullptr, *c = nullptr;
    TreeHolder radical(MfsKindTable[MfsKindRadical].newTemplate(&a, &b, &c));
    EXPECT_EQ(Write(radical.tree), "<R<T1x?>>");
    // A radical has one slot, so all three outputs name the same node and none is left from an
    // earlier call.
    EXPECT_TRUE(a == b && b == c && a == radical.tree->firstChild);
    TreeHolder frac(MfsKindTable[MfsKindFraction].newTemplate(&a, &b, &c));
    EXPECT_EQ(Write(frac.tree), "</<T1x?><T1x?>>");
    // With two slots, a and c name the first and b the second.
    EXPECT_TRUE(a == frac.tree->firstChild && c == a && b == a->next);
    TreeHolder sub(MfsKindTable[MfsKindSubscript].newTemplate(&a, &b, &c));
    EXPECT_EQ(Write(sub.tree), "<-<T1x?><T1x?>>");
    // A row offers no template, so the table entry must be tested before it is called.
    EXPECT_EQ(MfsKindTable[MfsKindRow].newTemplate, nullptr);
}

TEST(MfsChoice, Selection) {
    TreeHolder t(Parse("<?0>"));
    ASSERT_NE(t.tree, nullptr);
    MfsUpdateCaretCounts(t.tree);
    EXPECT_EQ(t.tree->box.width, 0);
    EXPECT_EQ(MfsChoiceCount(t.tree), 0);
    // Alternatives that do not exist cannot be selected.
    EXPECT_EQ(MfsChoiceSet(t.tree, 1), 0);
    // Nothing is shown, and the selection output may be null when the caller does not want the
    // number.
    EXPECT_EQ(MfsChoiceGet(t.tree, nullptr), nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(MfsChoiceAdd(t.tree, Parse("<T1xa>")), i + 1);
    // Alternatives are numbered from 1. The result tells whether one is now shown; it is not its
    // number.
    EXPECT_EQ(MfsChoiceSet(t.tree, 2), 1);
    t.tree->dirty = 0;
    MfsChoiceSet(t.tree, 2);
    EXPECT_EQ(t.tree->dirty, 0); // the shown alternative again: no change
    MfsChoiceSet(t.tree, 3);
    EXPECT_EQ(t.tree->dirty, 1);
    EXPECT_EQ(MfsChoiceSet(t.tree, -1), 0);
    // After -1 and this removal no alternative is shown: 12 - 1 = 11 remain and the selection
    // reads 0.
    MfsChoiceRemove(t.tree, 5);
    EXPECT_EQ(MfsChoiceCount(t.tree), 11);
    int selection = -1;
    EXPECT_EQ(MfsChoiceGet(t.tree, &selection), nullptr);
    EXPECT_EQ(selection, 0);
    // Refreshing marks the choice dirty only for a dirty shown alternative.
    MfsChoiceSet(t.tree, 1);
    t.tree->dirty = 0;
    MfsNode* shown = MfsChoiceGet(t.tree, nullptr);
    shown->dirty = 0;
    MfsChoiceRefresh(t.tree, 1);
    EXPECT_EQ(t.tree->dirty, 0);
    // The mark stays inside the alternative and does not climb to the choice, so MfsChoiceRefresh
    // has to carry it over. It does so for 1, which is shown, and ignores 2.
    MfsMarkDirty(shown);
    MfsChoiceRefresh(t.tree, 2);
    EXPECT_EQ(t.tree->dirty, 0);
    MfsChoiceRefresh(t.tree, 1);
    EXPECT_EQ(t.tree->dirty, 1);
}

TEST(MfsParagraph, Services) {
    TreeHolder t(Parse("<T3xabc>"));
    EXPECT_EQ(MfsParagraphWrapWidth(t.tree, nullptr), 0);
    // Takes the address of the root, because a bare run is first put into a new paragraph that
    // becomes the root.
    ASSERT_TRUE(MfsParagraphSetWrap(&t.tree, 40, 1));
    EXPECT_EQ(Dump(t.tree), "Va0w40c0,(T'abc')");
    int alignment = -1;
    EXPECT_EQ(MfsParagraphWrapWidth(t.tree, &alignment), 40);
    MfsParagraphSetAlignment(t.tree, 2);
    // Alignment 2 is written as R, while the wrap width of 40 is left out of the mark-up.
    EXPECT_EQ(Write(t.tree), "<VR<T3xabc>>");
    // A width of 0 drops the line codes as well, so the dump has no c part, but the paragraph and
    // its alignment stay.
    ASSERT_TRUE(MfsParagraphSetWrap(&t.tree, 0, 1));
    EXPECT_EQ(Dump(t.tree), "Va2w0(T'abc')");

    MfsParseContext keep{};
    keep.flags = MfsParseKeepWrapWidth;
    TreeHolder wrapped(Parse("<SW2<VL<T3xone><T3xtwo><T1xx><F19xx28x20x8x>>>", nullptr, &keep));
    // The lookup reaches the paragraph through the style element. The width is hexadecimal in the
    // mark-up: 28 is 40.
    EXPECT_EQ(MfsParagraphWrapWidth(wrapped.tree, &alignment), 40);
    MfsNode* para = wrapped.tree->firstChild;
    // Replaces the paragraph inside its parent and updates para. The first break leaves a space
    // and the second leaves nothing, so "one", "two" and "x" join into eight characters.
    ASSERT_TRUE(MfsParagraphToRow(&para));
    EXPECT_EQ(Write(wrapped.tree), "<SW2<T8xone twox>>");
}

} // namespace
