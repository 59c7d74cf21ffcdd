/*
 * Checks how objects join and leave the current sketch's selection, in which order its chain and
 * array forms list them, and what a change marks for updating. The tests share the fixture's
 * sketch and read its counter and invalid area directly, so starting values are saved or reset
 * before the step under test. A separate table test covers the stepping of font sizes.
 */
#include "engine/core/port.h"
#include "tests/core/graph_fixture.h"

#include <gtest/gtest.h>

using namespace graphtest;

namespace {

class SelectionTest : public GraphTest {
protected:
    // Copies the selection into a vector and frees the list. With nothing selected and no spare
    // room there is no list at all, reported as capacity 0; with spare room an empty list comes
    // back.
    std::vector<ObjectRecord*> Array(int spare, int* capacity = nullptr) {
        // Starts at -1 so that a count left unwritten fails the comparison with the list's own
        // count.
        int count = -1;
        PtrList list = 0;
        EXPECT_EQ(SelToArray(&count, &list, spare), 1);
        std::vector<ObjectRecord*> v;
        if (!list) {
            if (capacity) *capacity = 0;
            return v;
        }
        int n = 0;
        int cap = PtrListCapacityCount(list, &n);
        if (capacity) *capacity = cap;
        EXPECT_EQ(n, count);
        for (int i = 0; i < n; ++i)
            v.push_back(static_cast<ObjectRecord*>(PtrListItemAt(list, i)));
        PtrListFree(&list);
        return v;
    }
};

TEST_F(SelectionTest, SelectionKeepsItsOrder) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(10, 0, "B");
    ObjectRecord* c = FreePoint(20, 0, "C");
    SelAdd(a);
    SelAdd(b);
    SelAdd(c);
    // This counts changes, not selected objects: clearing two objects at once below adds just one.
    uint32_t count = sketch->selectionCount;
    SelAdd(b); // already selected: nothing changes
    EXPECT_EQ(sketch->selectionCount, count);
    EXPECT_EQ(Array(0), (std::vector<ObjectRecord*>{a, b, c}));
    // The chain runs from newest to oldest, c to b to a, and the array made from it turns that
    // round again.
    ObjectRecord* chain = SelToChain();
    EXPECT_EQ(chain, c);
    EXPECT_EQ(c->chain, b);
    EXPECT_EQ(b->chain, a);
    EXPECT_EQ(a->chain, nullptr);

    int n = 0;
    PtrList list = 0;
    ASSERT_EQ(SelToArrayFrom(chain, &n, &list, 0), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(PtrListItemAt(list, 0), a);
    EXPECT_EQ(PtrListItemAt(list, 2), c);
    // Relinks the same chain fields in array order, so a now leads and c ends the chain.
    EXPECT_EQ(SelChainFromArray(list), a);
    EXPECT_EQ(a->chain, b);
    EXPECT_EQ(c->chain, nullptr);
    PtrListFree(&list);

    SelRemove(b);
    EXPECT_EQ(sketch->selectionCount, count + 1);
    EXPECT_FALSE(ObjIsSelected(b));
    EXPECT_EQ(Array(0), (std::vector<ObjectRecord*>{a, c}));
    SelRemove(b); // not selected: left alone
    EXPECT_EQ(sketch->selectionCount, count + 1);
    EXPECT_EQ(sketch->lastSelected[11], c);
    SelClear();
    EXPECT_EQ(sketch->selectionCount, count + 2);
    EXPECT_EQ(sketch->selectionHead, nullptr);
    EXPECT_EQ(sketch->lastSelected[11], nullptr);
    EXPECT_FALSE(ObjIsSelected(a));
    SelClear(); // empty: not counted
    EXPECT_EQ(sketch->selectionCount, count + 2);
}

TEST_F(SelectionTest, EmptySelectionArrays) {
    int capacity = -1;
    EXPECT_TRUE(Array(0, &capacity).empty());
    EXPECT_EQ(capacity, 0);
    EXPECT_TRUE(Array(4, &capacity).empty());
    EXPECT_GE(capacity, 4);
    EXPECT_EQ(SelToChain(), nullptr);
}

TEST_F(SelectionTest, ChangesMarkTheCommandGroupsOnlyInFront) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    SketchInvalidateRect(nullptr);
    // Emptied so that the edges read below come from SelAdd alone.
    sketch->invalidRect = kShortRectEmpty;
    CmdGroupsClear();
    SelAdd(a);
    EXPECT_EQ(CmdGroupsDirty(), 0u);
    // The point's area was invalidated.
    EXPECT_EQ(sketch->invalidRect.left, -3);
    EXPECT_EQ(sketch->invalidRect.right, 4);
    // The object must leave the selection first, since adding a selected one changes nothing.
    SelClear();
    SketchMakeFront();
    CmdGroupsClear();
    SelAdd(a);
    EXPECT_EQ(CmdGroupsDirty(), (1u << 1) | (1u << 7) | (1u << 8) | (1u << 14));
    SketchSetCurrent(nullptr);
    SketchMakeFront();
    SketchSetCurrent(sketch);
}

TEST(FontSizeStep, StandardSizes) {
    struct Case {
        int size, step, expected;
    };
    // Sizes between two steps move to the neighbour, 11 up to 12 and 200 down to 128. At the ends
    // a step has no effect: 128 stays, and 5 stepped down stays 5.
    const Case cases[] = {{11, 1, 12}, {128, 1, 128}, {200, -1, 128}, {9, -1, 8},   {8, -1, 8},
                          {5, 1, 8},   {5, -1, 5},    {12, 1, 14},    {14, -1, 12}, {72, 1, 128}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.size) + " by " + std::to_string(k.step));
        EXPECT_EQ(ObjStepFontSize(k.size, k.step), k.expected);
    }
}

} // namespace
