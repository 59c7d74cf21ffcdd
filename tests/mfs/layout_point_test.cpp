// Point to caret of every kind, on the deterministic measurer.
#include "tests/mfs/layout_fixture.h"

using namespace layout_test;

namespace {

// The caret that comes back counts from the start of the tree, so a probe inside a nested element
// also checks the sum of the carets before it.
class PointToCaret : public LayoutTest {
public:
    using LayoutTest::port;
    // The caret under a point relative to the tree's origin, through the kind methods alone.
    int At(MfsNode* tree, int x, int y) {
        MfsRangeFrame f{};
        f.port = port;
        MfsPortSave(&f.port);
        MfsSelectStyle(&f.port);
        MfsNode* n = tree;
        // The call may replace n with the element it settled on; r then counts from that element,
        // and MfsCaretBase(n) turns it into a caret of the whole tree.
        int r = MfsKindTable[n->kind].pointToCaret(&n, &f, x, y);
        MfsPortRestore(&f.port);
        return r + MfsCaretBase(n);
    }
};

struct Probe {
    int x, y, caret;
};

// The size must be the one the tree was laid out with, because the style is set again before each
// probe and decides the advances.
void Check(PointToCaret* t, MfsNode* tree, std::initializer_list<Probe> probes, int size,
           const char* what) {
    for (const Probe& p : probes) {
        t->port.style = BaseStyle(size);
        EXPECT_EQ(t->At(tree, p.x, p.y), p.caret) << what << " at " << p.x << "," << p.y;
    }
}

TEST_F(PointToCaret, RowsAndTextRuns) {
    MfsNode* t = Lay("<H<T'ab'><T'cd'>>");
    Check(this, t, {{3, 0, 0}, {5, 0, 1}, {12, 0, 1}, {13, 0, 2}, {17, 0, 2}, {100, 0, 4}}, 16,
          "ab cd");
}

TEST_F(PointToCaret, Paragraphs) {
    MfsNode* t = Lay("<VL<T'abc'><T'defg'>>");
    Check(this, t, {{100, 0, 3}, {9, 10, 5}, {0, 14, 4}, {9, 40, 8}}, 16, "paragraph");
}

TEST_F(PointToCaret, Fractions) {
    MfsNode* t = Lay("</<T'a'><T'b'>>", 12);
    Check(this, t, {{5, -2, 2}, {5, 2, 3}, {9, -10, 2}, {5, 10, 3}, {8, 10, 4}}, 12, "fraction");
}

TEST_F(PointToCaret, Scripts) {
    MfsNode* t = Lay("<+<T'x'><T'2'>>");
    Check(this, t, {{2, 0, 0}, {6, 0, 2}, {20, 0, 4}, {10, -10, 2}, {13, 0, 4}, {10, 0, 1}}, 16,
          "x^2");
}

TEST_F(PointToCaret, Enclosures) {
    MfsNode* t = Lay("<(<T'ab'>>");
    Check(this, t, {{2, 0, 0}, {5, 0, 1}, {30, 0, 4}, {26, 0, 3}}, 16, "(ab)");
}

TEST_F(PointToCaret, StyleElementsAnswerInTheirStyle) {
    // The styled run is size 32 (advance 16): 17 pixels into it is just after its first
    // character.
    MfsNode* t = Lay("<H<T'a'><S#20<T'bc'>>>");
    // With the outer advance of 8, 17 pixels would already lie past both characters and give 3.
    // Likewise 25 is one past the middle of the second 16-pixel character, hence 3.
    Check(this, t, {{8 + 17, 0, 2}, {8 + 25, 0, 3}}, 16, "styled");
}

TEST_F(PointToCaret, AtomsAndEmptyElements) {
    MfsNode* t = Lay("<H<!70><0><!71>>");
    Check(this, t, {{3, 0, 0}, {5, 0, 1}, {13, 0, 2}}, 16, "symbols");
}

} // namespace
