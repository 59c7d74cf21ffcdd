// Layout of every element kind on the deterministic measurer: boxes and child offsets.
#include "tests/mfs/layout_fixture.h"

#include <memory>
#include <vector>

using namespace layout_test;

namespace {

struct BoxCase {
    const char* markup;
    int size;
    MfsBox box; // width, overhang, ascent, full ascent, descent, caret count
};

void ExpectBox(const MfsBox& b, const MfsBox& e, const char* what) {
    EXPECT_EQ(b.width, e.width) << what;
    EXPECT_EQ(b.overhang, e.overhang) << what;
    EXPECT_EQ(b.ascent, e.ascent) << what;
    EXPECT_EQ(b.fullAscent, e.fullAscent) << what;
    EXPECT_EQ(b.descent, e.descent) << what;
    EXPECT_EQ(b.caretCount, e.caretCount) << what;
}

using Leaves = LayoutTest;

TEST_F(Leaves, BoxesOfTextSymbolsAndEmptyElements) {
    // Size 16: ascent 12, descent 3, advance 8, space 4. Size 22: ascent 16, descent 4.
    const BoxCase cases[] = {
        {"<T'ab'>", 16, {16, 0, 12, 12, 3, 2}},
        {"<T'a b'>", 16, {20, 0, 12, 12, 3, 3}},
        // No text still has the font's height, so an empty slot keeps a line's height.
        {"<Tx>", 16, {0, 0, 12, 12, 3, 0}},
        {"<0>", 16, {0, 0, 12, 12, 3, 0}},
        // Slant 2: overhang ascent / 8 + 1.
        {"<SS2<T'ab'>>", 22, {22, 3, 16, 16, 4, 2}},
        // Bar over-mark: q = 16 / 13 = 1, height q + 2.
        {"<SO2<T'AB'>>", 16, {16, 0, 12, 15, 3, 2}},
        // Ray and line: 5q + 7.
        {"<SO3<T'AB'>>", 16, {16, 0, 12, 24, 3, 2}},
        {"<SO4<T'AB'>>", 16, {16, 0, 12, 24, 3, 2}},
        // Arc over a run 100 pixels wide at pixel size 26: q = 2, 2 + 1 + 20 = 23.
        {"<SO5<T'aaaaaaa111111111'>>", 26, {100, 0, 19, 42, 5, 16}},
        // A symbol of the symbol font measures in that font; 0x101 is 7/8 of the ascent.
        {"<!70>", 16, {8, 0, 12, 12, 3, 1}},
        {"<!101>", 16, {10, 0, 12, 12, 3, 1}},
        {"<!100>", 16, {12, 0, 12, 12, 3, 1}},
        // Unknown codes show as "?" in the text font.
        {"<!103>", 16, {8, 0, 12, 12, 3, 1}},
        // A choice showing nothing has an empty box but keeps its one caret position; a shown
        // one has its tree's box.
        {"<?>", 16, {0, 0, 0, 0, 0, 1}},
        {"<?2<T'a'><T'bcd'>>", 16, {24, 0, 12, 12, 3, 1}},
    };
    for (const BoxCase& c : cases) {
        MfsNode* t = Lay(c.markup, c.size);
        ExpectBox(t->box, c.box, c.markup);
        EXPECT_EQ(t->dirty, 0) << c.markup;
    }
}

TEST_F(Leaves, DrawnSymbolWidthsFollowTheSizeGiven) {
    MfsPortSave(&port);
    EXPECT_EQ(MfsSymbolWidth(&port, 0x101, 16), 14);
    EXPECT_EQ(MfsSymbolWidth(&port, 0x100, 16), 16);
    EXPECT_EQ(MfsSymbolWidth(&port, 0x102, 16), 16);
    MfsSelectStyle(&port);
    for (int code : {0, 255, 0x103})
        EXPECT_EQ(MfsSymbolWidth(&port, code, 16), MfsTextWidth(&port, "?", 1)) << code;
    MfsPortRestore(&port);
}

using Scripts = LayoutTest;

// Base "x" at size 16: full ascent 12, descent 3; the script one level smaller is size 12:
// full ascent 9, descent 2.
TEST_F(Scripts, SuperscriptRaisesTheScript) {
    MfsNode* t = Lay("<+<T'x'><T'2'>>");
    MfsNode* script = Child(t, 1);
    EXPECT_EQ(script->box.fullAscent, 9);
    EXPECT_EQ(script->box.descent, 2);
    EXPECT_EQ(script->y, -3);
    EXPECT_EQ(script->x, 8);
    ExpectBox(t->box, {8 + 6, 0, 12, 12, 3, 1 + 1 + 2}, "x^2");
}

TEST_F(Scripts, SubscriptLowersTheScript) {
    MfsNode* t = Lay("<-<T'x'><T'i'>>");
    EXPECT_EQ(Child(t, 1)->y, 3);
    ExpectBox(t->box, {14, 0, 12, 12, 5, 4}, "x_i");
}

TEST_F(Scripts, ScriptOfAScriptIsTwoLevelsSmaller) {
    // Size 16 at level 2 is 10: full ascent 7.
    MfsNode* t = Lay("<+<T'x'><+<T'y'><T'z'>>>");
    MfsNode* inner = Child(t, 1);
    EXPECT_EQ(Child(inner, 1)->box.fullAscent, 7);
    EXPECT_EQ(Child(inner, 1)->box.width, 5);
}

TEST_F(Scripts, MissingScriptStillLaysOut) {
    MfsNode* base = MfsNodeNew(MfsKindSuperscript, nullptr, 0);
    Keep(base);
    MfsNewText(base, "x", 1);
    MfsMeasure(base, &port);
    EXPECT_EQ(base->box.width, 8);
    EXPECT_EQ(base->box.fullAscent, 12);
}

using Fractions = LayoutTest;

TEST_F(Fractions, OneCharacterPartsAtSize12) {
    // Size 12: ascent 9, descent 2, advance 6; rule 1, extension 2, width 6 + 8.
    MfsNode* t = Lay("</<T'a'><T'b'>>", 12);
    auto* f = reinterpret_cast<MfsFractionNode*>(t);
    EXPECT_EQ(f->ruleThickness, 1);
    EXPECT_EQ(f->ruleExtension, 2);
    ExpectBox(t->box, {14, 0, 2 + 0 + 9 + 3, 14, 2 + 1 + 9 + 3, 5}, "a/b");
    EXPECT_EQ(Child(t, 0)->x, 4);
    EXPECT_EQ(Child(t, 0)->y, -5);
    EXPECT_EQ(Child(t, 1)->x, 4);
    EXPECT_EQ(Child(t, 1)->y, 13);
}

TEST_F(Fractions, RuleThicknessGrowsAbovePixelSize24) {
    struct {
        int size, rule;
    } cases[] = {{24, 1}, {25, 2}, {36, 3}, {48, 4}};
    for (auto c : cases) {
        MfsNode* t = Lay("</<T'a'><T'b'>>", c.size);
        EXPECT_EQ(reinterpret_cast<MfsFractionNode*>(t)->ruleThickness, c.rule) << c.size;
    }
}

TEST_F(Fractions, WideNumeratorExtendsTheRule) {
    // Numerator 64 characters of 8 = 512 pixels: extension 512 / 32 = 16.
    std::string text(64, 'a');
    MfsNode* t = Lay(("</<T'" + text + "'><T'b'>>").c_str());
    EXPECT_EQ(reinterpret_cast<MfsFractionNode*>(t)->ruleExtension, 16);
    EXPECT_EQ(t->box.width, 512 + 2 * (2 + 16));
    EXPECT_EQ(Child(t, 1)->x, (t->box.width - 8) / 2);
}

using Enclosures = LayoutTest;

TEST_F(Enclosures, RadicalOverContentOfHeight80) {
    // Size 85: ascent 63, descent 17, height 80.
    MfsNode* t = Lay("<R<T'x'>>", 85);
    auto* e = MfsAsEnclosure(t);
    EXPECT_EQ(e->mode, 0);
    EXPECT_EQ(e->unit, 1);
    EXPECT_EQ(e->stroke, 2);
    EXPECT_EQ(e->rule, 1);
    EXPECT_EQ(e->innerOffset, 41);
    MfsNode* content = t->firstChild;
    EXPECT_EQ(content->x, 43);
    EXPECT_EQ(t->box.width, content->box.width + 43 + 2);
    EXPECT_EQ(t->box.fullAscent, 63 + 2 + 1);
    EXPECT_EQ(t->box.descent, 17);
    EXPECT_EQ(e->height, 82);
}

TEST_F(Enclosures, RadicalOverContentOfHeight200) {
    // Size 211: ascent 158, descent 42, height 200; t = 3, f = 206.
    MfsNode* t = Lay("<R<T'x'>>", 211);
    auto* e = MfsAsEnclosure(t);
    EXPECT_EQ(e->stroke, 5);
    EXPECT_EQ(e->rule, 3);
    EXPECT_EQ(t->box.fullAscent + t->box.descent, 209);
    EXPECT_EQ(e->innerOffset, 103);
    EXPECT_EQ((t->box.fullAscent + t->box.descent) / 50 + 1, 5); // the sign's pen
}

TEST_F(Enclosures, BarsOverContentOfHeight10) {
    // Size 11: ascent 8, descent 2, advance 5.
    MfsNode* t = Lay("<|<T'x'>>", 11);
    auto* e = MfsAsEnclosure(t);
    EXPECT_EQ(e->unit, 1);
    EXPECT_EQ(e->stroke, 1);
    EXPECT_EQ(t->firstChild->x, 5);
    EXPECT_EQ(t->box.width, 5 + 5 + 5);
    EXPECT_EQ(t->box.fullAscent, 8 + 2);
    EXPECT_EQ(t->box.descent, 2 + 2);
}

TEST_F(Enclosures, ParenthesesAroundTextUseTheFontHeight) {
    MfsNode* t = Lay("<(<T'ab'>>");
    auto* e = MfsAsEnclosure(t);
    EXPECT_EQ(e->mode, 1);
    EXPECT_EQ(e->innerOffset, 8);
    ExpectBox(t->box, {8 + 16 + 8, 0, 12, 12, 3, 4}, "(ab)");
}

TEST_F(Enclosures, ParenthesesAroundAFractionUseBigGlyphs) {
    MfsNode* t = Lay("<(</<T'a'><T'b'>>>");
    auto* e = MfsAsEnclosure(t);
    MfsNode* f = t->firstChild;
    int H = f->box.fullAscent + f->box.descent;
    EXPECT_EQ(e->mode, 2);
    // The glyphs of pixel size H (ascent 3H/4, descent H/5) are no taller than the content,
    // so the box is the content's.
    EXPECT_EQ(e->height, 3 * H / 4);
    EXPECT_EQ(e->unit, H / 5);
    EXPECT_EQ(e->innerOffset, H / 2);
    EXPECT_EQ(t->box.fullAscent, f->box.fullAscent);
    EXPECT_EQ(t->box.descent, f->box.descent);
    EXPECT_EQ(t->box.width, f->box.width + H / 2 + H / 2);
    EXPECT_EQ(f->x, H / 2);
}

// Symbol-font glyphs taller than the text font: ascent p, descent p / 2.
void TallSymbolMetrics(const PortFontSpec* f, int* ascent, int* descent, int* leading) {
    Metrics(f, ascent, descent, leading);
    if (f->charset == PortCharsetSymbol) {
        *ascent = Pixels(f);
        *descent = Pixels(f) / 2;
    }
}
const PortTextMeasurer kTallSymbols{TallSymbolMetrics, Advance};

TEST_F(Enclosures, TallerBigGlyphsShareTheExtraHeightLargerHalfBelow) {
    PortSetTextMeasurer(&kTallSymbols);
    MfsNode* t = Lay("<(</<T'a'><T'b'>>>");
    auto* e = MfsAsEnclosure(t);
    MfsNode* f = t->firstChild;
    int H = f->box.fullAscent + f->box.descent; // 37
    ASSERT_EQ(H, 37);
    EXPECT_EQ(e->mode, 2);
    EXPECT_EQ(e->height, 37);
    EXPECT_EQ(e->unit, 18);
    int extra = 37 + 18 - 37;
    EXPECT_EQ(t->box.fullAscent, f->box.fullAscent + extra / 2);
    EXPECT_EQ(t->box.ascent, t->box.fullAscent);
    EXPECT_EQ(t->box.descent, f->box.descent + extra - extra / 2);
    PortSetTextMeasurer(&kMeasurer);
}

TEST_F(Enclosures, BracketsAndBracesDifferOnlyInGlyphs) {
    MfsNode* a = Lay("<[<T'ab'>>");
    MfsNode* b = Lay("<{<T'ab'>>");
    EXPECT_EQ(a->box.width, 32);
    EXPECT_EQ(b->box.width, 32);
}

using Styles = LayoutTest;

TEST_F(Styles, StyleElementMeasuresItsContentInItsStyle) {
    // Size 32 inside: ascent 24, advance 16.
    MfsNode* t = Lay("<H<T'a'><S#20<T'b'>><T'c'>>");
    MfsNode* styled = Child(t, 1);
    EXPECT_EQ(styled->box.width, 16);
    EXPECT_EQ(styled->box.fullAscent, 24);
    EXPECT_EQ(styled->firstChild->x, 0);
    EXPECT_EQ(Child(t, 2)->x, 8 + 16);
    EXPECT_EQ(t->box.fullAscent, 24);
}

TEST_F(Styles, RelativeLevelAddsUp) {
    MfsNode* t = Lay("<S+1<S+1<T'a'>>>");
    EXPECT_EQ(t->box.fullAscent, 7); // size 16 two levels down is 10
}

} // namespace
