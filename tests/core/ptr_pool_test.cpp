/*
 * Checks a pool that holds pointer lists, and the sketch record that carries such a pool with it.
 * A list handle is a byte offset into whichever pool is current, so a handle may be used only
 * while its own pool is current. The fixed cases swap in a private pool, run list operations on
 * it, and then read the raw bytes back through a walker that does not use the list functions. A
 * seeded random run makes the same changes to plain vectors and compares the two after every step.
 * The current pool and current sketch are shared state, so the tests put back what they found.
 */
#include "engine/core/memory.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {
// ---- an independent reader of the pool layout ----------------------------------------------

uint32_t Read32(uint32_t offset) {
    uint32_t v;
    // Offsets count from the start of the PtrPool object itself, header included. Copying the
    // bytes avoids reading pool memory through a pointer of another type.
    std::memcpy(&v, reinterpret_cast<const char*>(PtrPoolCurrent()) + offset, 4);
    return v;
}
uint16_t Read16(uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(PtrPoolCurrent()) + offset, 2);
    return v;
}

// In both kinds of block the size leaves out the block's own header slot, so a block covers size +
// 1 slots: a list of capacity 5 takes 6.
struct Block {
    uint32_t offset;
    bool free;
    uint32_t size; // free size, or list capacity
};

// Walks the current pool in address order and checks its invariants; returns the blocks, and
// an explanation of the first broken invariant in *why.
std::vector<Block> WalkPool(std::string* why) {
    std::vector<Block> blocks;
    const PtrPool* pool = PtrPoolCurrent();
    // Keeps the first reason and returns the blocks gathered so far, so a caller must look at *why
    // before relying on the result.
    auto fail = [&](const std::string& s) {
        if (why->empty()) *why = s;
        return blocks;
    };
    why->clear();
    if (pool->size < kPtrPoolHeader || pool->size % kPtrSlot) return fail("bad pool size");
    std::vector<uint32_t> chain;
    // The chain links offsets and ends at 0, which cannot be a block because the pool header lies
    // there. Demanding strictly rising offsets also stops the walk if the links form a loop, and
    // the range check runs before the next link is read from f.
    for (uint32_t f = pool->firstFree; f; f = Read32(f)) {
        if (!chain.empty() && f <= chain.back()) return fail("free chain not ascending");
        if (f < kPtrPoolHeader || f + 2 * kPtrSlot > pool->size || f % kPtrSlot)
            return fail("free block outside the pool");
        chain.push_back(f);
    }
    size_t nextFree = 0;
    uint32_t b = kPtrPoolHeader;
    bool previousFree = false;
    while (b < pool->size) {
        // Nothing in a block says whether it is free; it is free only if the chain names it. Both
        // the chain and the walk rise through the pool, so comparing with the next unmatched entry
        // is enough.
        Block k{b, nextFree < chain.size() && chain[nextFree] == b, 0};
        if (k.free) {
            ++nextFree;
            // A free block keeps its link in the first slot and its size in the second, while a
            // list packs a 16-bit capacity and a 16-bit count into its first slot.
            k.size = Read32(b + kPtrSlot);
            // Two free blocks side by side mean that a free failed to merge them.
            if (previousFree) return fail("adjacent free blocks at " + std::to_string(b));
            if (k.size < 2) return fail("free block too small");
        } else {
            k.size = Read16(b);
            if (k.size < 2) return fail("list capacity below 2 at " + std::to_string(b));
            if (Read16(b + 2) > k.size) return fail("count above capacity");
        }
        previousFree = k.free;
        blocks.push_back(k);
        // Computed in 64 bits because a damaged 32-bit size times the slot size could wrap round
        // and look like a valid end. Sizes below 2 were refused above, so the walk always moves
        // forward.
        uint64_t end = b + (static_cast<uint64_t>(k.size) + 1) * kPtrSlot;
        if (end > pool->size) return fail("block runs past the pool");
        b = static_cast<uint32_t>(end);
    }
    if (b != pool->size) return fail("blocks do not tile the pool");
    // A chain entry that points into the middle of a block never equals b, so it stays unmatched
    // and shows up here.
    if (nextFree != chain.size()) return fail("free chain block not on a block boundary");
    return blocks;
}

std::vector<void*> Contents(PtrList list) {
    int n;
    void** items = PtrListItemsCount(list, &n);
    // A missing list gives a null pointer and a count of 0, which makes an empty range, so callers
    // may pass handle 0.
    return std::vector<void*>(items, items + n);
}

// Makes distinct, non-null marker pointers that are only compared, never followed: Item(1) is
// 0x1010 and Item(2) is 0x1020.
void* Item(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

// Gives each test a fresh current pool of the given slots, and puts back what was current.
class PtrPoolTest : public ::testing::Test {
protected:
    PtrPool* saved_ = nullptr;
    // Leaves no pool current, so the PtrPoolFree inside Fresh cannot release a pool that belongs
    // to someone else.
    void SetUp() override { saved_ = PtrPoolSwap(nullptr); }
    // The test's pool must be freed before the swap, because PtrPoolFree works on the current pool
    // and would otherwise free the saved one.
    void TearDown() override {
        PtrPoolFree();
        PtrPoolSwap(saved_);
    }
    void Fresh(uint32_t slots) {
        // Lets one test call Fresh repeatedly. Handles from the earlier pool mean nothing
        // afterwards.
        PtrPoolFree();
        PtrPool* pool;
        ASSERT_EQ(PtrPoolNew(&pool, slots), 1);
        // PtrPoolNew does not make its pool current, so the swap is needed. Its result can be
        // dropped since the previous pool has just been freed.
        PtrPoolSwap(pool);
    }
    // Gives both the offset of slot n and the total size of a pool with n slots; Slot(0) is the
    // first block.
    static uint32_t Slot(uint32_t n) { return kPtrPoolHeader + n * kPtrSlot; }
    static void ExpectSound() {
        std::string why;
        WalkPool(&why);
        EXPECT_EQ(why, "");
    }
};
} // namespace

TEST_F(PtrPoolTest, NewPoolIsOneFreeBlock) {
    // Requests of 0 and 3 slots get the default of 1024, while 4 is taken as given. One slot goes
    // to the block header, hence 1023 and 3.
    struct Case {
        uint32_t asked, freeSize;
    } cases[] = {{0, 1023}, {3, 1023}, {4, 3}, {100, 99}};
    for (const Case& c : cases) {
        Fresh(c.asked);
        EXPECT_EQ(PtrPoolCurrent()->size, Slot(c.freeSize + 1));
        std::string why;
        std::vector<Block> blocks = WalkPool(&why);
        ASSERT_EQ(why, "");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_TRUE(blocks[0].free);
        EXPECT_EQ(blocks[0].size, c.freeSize) << c.asked;
    }
}

TEST_F(PtrPoolTest, CapacityAndSplitRules) {
    // A split needs capacity + 1 slots for the list and at least 3 for the rest, since a free
    // block has size 2 or more. Asking for 5 in 9 slots uses 6 and leaves 3, a free block of size
    // 2. In 8 slots only 2 would be left, so the list takes them too and its capacity becomes 7.
    struct Case {
        int asked;
        uint32_t poolSlots; // one free block of poolSlots - 1
        int capacity;       // as allocated
        bool split;
    } cases[] = {
        {0, 100, 2, true},   {1, 100, 2, true}, // capacity below 2 becomes 2
        {5, 8, 7, false},    {5, 9, 5, true},   // size c + 2 is used whole, c + 3 split
        {5, 7, 6, false},    {2, 5, 4, false},  // size c + 1 and 2 + 2 used whole
        {30, 200, 30, true},
    };
    for (const Case& c : cases) {
        Fresh(c.poolSlots);
        PtrList list;
        ASSERT_EQ(PtrListNew(c.asked, 0, &list), 1);
        EXPECT_EQ(list, kPtrPoolHeader);
        int count = -1;
        EXPECT_EQ(PtrListCapacityCount(list, &count), c.capacity) << c.asked << "/" << c.poolSlots;
        EXPECT_EQ(count, 0);
        std::string why;
        std::vector<Block> blocks = WalkPool(&why);
        ASSERT_EQ(why, "");
        ASSERT_EQ(blocks.size(), c.split ? 2u : 1u);
        if (c.split) {
            EXPECT_TRUE(blocks[1].free);
            EXPECT_EQ(blocks[1].offset, Slot(c.capacity + 1));
            EXPECT_EQ(blocks[1].size, c.poolSlots - 1 - c.capacity - 1);
        } else {
            // The list took the whole pool, so the free chain must be empty.
            EXPECT_EQ(PtrPoolCurrent()->firstFree, 0u);
        }
        EXPECT_EQ(PtrPoolCurrent()->size, Slot(c.poolSlots)); // no growth
    }
}

TEST_F(PtrPoolTest, AppendGrowthSteps) {
    // Small lists double, as in 30 to 60. From 31 the step is 32, giving 63, and once half the
    // capacity is more than 32 that half is added, so 100 becomes 150.
    struct Case {
        int from, to;
    } cases[] = {{2, 4},   {4, 8},   {16, 32},   {30, 60},    {31, 63},
                 {40, 72}, {64, 96}, {100, 150}, {1000, 1500}};
    for (const Case& c : cases) {
        Fresh(4096);
        PtrList list;
        ASSERT_EQ(PtrListNew(c.from, 0, &list), 1);
        int count;
        ASSERT_EQ(PtrListCapacityCount(list, &count), c.from);
        // Runs one past the capacity, so the last append is the one that has to grow the list.
        for (int i = 0; i <= c.from; ++i)
            ASSERT_EQ(PtrListAppend(&list, Item(i)), 1);
        EXPECT_EQ(PtrListCapacityCount(list, &count), c.to) << c.from;
        EXPECT_EQ(count, c.from + 1);
        for (int i = 0; i <= c.from; ++i)
            EXPECT_EQ(PtrListItemAt(list, i), Item(i));
        ExpectSound();
    }
}

TEST_F(PtrPoolTest, AppendToNoListCreatesCapacityTwo) {
    Fresh(64);
    PtrList list = 0;
    ASSERT_EQ(PtrListAppend(&list, Item(1)), 1);
    ASSERT_NE(list, 0u);
    int count;
    EXPECT_EQ(PtrListCapacityCount(list, &count), 2);
    EXPECT_EQ(count, 1);
}

TEST_F(PtrPoolTest, FreeingMergesWithBothNeighbours) {
    Fresh(200);
    PtrList a, b, c, d;
    PtrListNew(3, 0, &a);
    PtrListNew(4, 0, &b);
    PtrListNew(5, 0, &c);
    PtrListNew(6, 0, &d); // keeps c's block off the trailing free block
    PtrListFree(&a);
    PtrListFree(&c);
    EXPECT_EQ(a, 0u);
    std::string why;
    // The blocks are free a, list b, free c, list d and the free tail. No two free blocks touch
    // yet, so nothing has merged.
    ASSERT_EQ(WalkPool(&why).size(), 5u);
    PtrList middle = b;
    // One call has to join the free blocks on both sides. The result covers 4 + 5 + 6 = 15 slots,
    // one of them its header, so its size is 14.
    PtrListFree(&b);
    std::vector<Block> blocks = WalkPool(&why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(blocks[0].free);
    EXPECT_EQ(blocks[0].offset, kPtrPoolHeader);
    EXPECT_EQ(blocks[0].size, 3u + 4 + 5 + 2); // three blocks of 4, 5 and 6 slots
    EXPECT_EQ(blocks[1].offset, d);
    EXPECT_EQ(Read32(kPtrPoolHeader), blocks[2].offset); // chained to the trailing block
    EXPECT_NE(middle, 0u);

    PtrList none = 0;
    PtrListFree(&none); // accepted
    ExpectSound();
}

TEST_F(PtrPoolTest, TrimsBeforeGrowing) {
    Fresh(64); // one free block of 63
    PtrList wide;
    // Takes 41 of the 64 slots and leaves 23, which is a free block of size 22.
    ASSERT_EQ(PtrListNew(40, 1, &wide), 1);
    PtrListItems(wide)[0] = Item(7);
    // 22 slots remain free: a list of 30 fits only after trimming `wide` to 1 + 4.
    PtrList next;
    // Trimming cuts the first list from 41 slots to 6. The 35 slots given back join the free 23,
    // and the new list starts right behind, at slot 6.
    ASSERT_EQ(PtrListNew(30, 0, &next), 1);
    EXPECT_EQ(PtrPoolCurrent()->size, Slot(64)); // no growth
    int count;
    EXPECT_EQ(PtrListCapacityCount(wide, &count), 5);
    EXPECT_EQ(PtrListItemAt(wide, 0), Item(7));
    EXPECT_EQ(next, Slot(6));
    ExpectSound();

    // A list whose spare room is below 3 slots after the allowance is left alone.
    Fresh(64);
    PtrList snug;
    ASSERT_EQ(PtrListNew(6, 0, &snug), 1); // 6 - (0 + 4) = 2
    PtrList big;
    // The small list holds 7 slots, so 57 are free while 61 are needed.
    ASSERT_EQ(PtrListNew(60, 0, &big), 1); // needs growth
    EXPECT_EQ(PtrListCapacityCount(snug, &count), 6);
    EXPECT_GT(PtrPoolCurrent()->size, Slot(64));
    ExpectSound();
}

TEST_F(PtrPoolTest, GrowthKeepsHandlesValidAcrossTheMove) {
    Fresh(16);
    PtrList first = 0;
    for (int i = 0; i < 5; ++i)
        PtrListAppend(&first, Item(i));
    PtrList big;
    ASSERT_EQ(PtrListNew(3000, 0, &big), 1); // two growth steps
    // The pool grows by whole steps of kPtrPoolGrowSlots, not by the exact shortfall.
    EXPECT_EQ(PtrPoolCurrent()->size, Slot(16 + 2 * kPtrPoolGrowSlots));
    // The handle was taken before the growth and still works because it is an offset. A pointer
    // from PtrListItems would not survive a move of the pool.
    EXPECT_EQ(Contents(first), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3), Item(4)}));
    int count;
    EXPECT_EQ(PtrListCapacityCount(big, &count), 3000);
    ExpectSound();
}

TEST_F(PtrPoolTest, OutOfMemoryLeavesListsAsTheyWere) {
    Fresh(16);
    PtrList list;
    ASSERT_EQ(PtrListNew(2, 0, &list), 1);
    PtrListAppend(&list, Item(1));
    PtrListAppend(&list, Item(2));
    // Makes every allocation fail, whatever its size, so the pool can serve lists only from the 16
    // slots it has.
    MemSetFailureHook([](size_t) { return true; });
    // Starts from a value that is not 0, to show that a failed call clears the handle.
    PtrList big = 77;
    EXPECT_EQ(PtrListNew(500, 0, &big), 0);
    EXPECT_EQ(big, 0u);
    // Filling the pool until it must grow: the last append fails and keeps the old list.
    int appended = 0;
    // Items 1 and 2 are already in the list, so numbering goes on from 3 and position i ends up
    // holding Item(i + 1).
    while (PtrListAppend(&list, Item(appended + 3)))
        ++appended;
    MemSetFailureHook(nullptr);
    MemReserveFree();
    MemInit(nullptr);
    int count;
    int capacity = PtrListCapacityCount(list, &count);
    // An append may fail only when the list is full, so the count must have reached the capacity.
    EXPECT_EQ(count, capacity);
    EXPECT_EQ(count, appended + 2);
    EXPECT_EQ(PtrPoolCurrent()->size, Slot(16));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(PtrListItemAt(list, i), Item(i + 1));
    ExpectSound();
}

TEST_F(PtrPoolTest, CapacityNeverPassesSixteenBits) {
    Fresh(1024);
    PtrList over = 5;
    // Capacity is stored in 16 bits. One more than the limit must be refused, as it would wrap to
    // 0 in the header.
    EXPECT_EQ(PtrListNew(kPtrListMaxCapacity + 1, 0, &over), 0);
    EXPECT_EQ(over, 0u);

    PtrList list;
    // Creating the list already full, one short of the limit, makes the next append the one that
    // must grow.
    ASSERT_EQ(PtrListNew(kPtrListMaxCapacity - 1, kPtrListMaxCapacity - 1, &list), 1);
    int count;
    ASSERT_EQ(PtrListCapacityCount(list, &count), kPtrListMaxCapacity - 1);
    PtrListItems(list)[0] = Item(0);
    EXPECT_EQ(PtrListAppend(&list, Item(1)), 1); // grows to the limit, not by 32
    EXPECT_EQ(PtrListCapacityCount(list, &count), kPtrListMaxCapacity);
    EXPECT_EQ(count, kPtrListMaxCapacity);
    PtrList before = list;
    EXPECT_EQ(PtrListAppend(&list, Item(2)), 0); // refused instead of wrapping
    EXPECT_EQ(list, before);
    EXPECT_EQ(PtrListCapacityCount(list, &count), kPtrListMaxCapacity);
    EXPECT_EQ(count, kPtrListMaxCapacity);
    EXPECT_EQ(PtrListItemAt(list, 0), Item(0));
    EXPECT_EQ(PtrListItemAt(list, count - 1), Item(1));
    ExpectSound();

    // A block that is too big for the field when used whole is split or passed over.
    Fresh(kPtrListMaxCapacity + 2); // one free block of 65536 slots
    PtrList edge;
    // Used whole, this block would give a capacity of 65536, which does not fit the field.
    // Splitting it would leave a single slot, too few for a free block.
    ASSERT_EQ(PtrListNew(kPtrListMaxCapacity, 0, &edge), 1);
    EXPECT_EQ(PtrListCapacityCount(edge, &count), kPtrListMaxCapacity);
    ExpectSound();

    // Counts outside the range are clamped to the capacity or to 0, not refused.
    PtrListSetCount(edge, 70000);
    PtrListCapacityCount(edge, &count);
    EXPECT_EQ(count, kPtrListMaxCapacity);
    PtrListSetCount(edge, -4);
    PtrListCapacityCount(edge, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(PtrPoolTest, QueriesOnEmptyAndMissingLists) {
    Fresh(64);
    int count = 9;
    EXPECT_EQ(PtrListCapacityCount(0, &count), 0);
    EXPECT_EQ(count, 0);
    count = 9;
    EXPECT_EQ(PtrListItemsCount(0, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PtrListItems(0), nullptr);
    EXPECT_EQ(PtrListItemAt(0, 0), nullptr);
    EXPECT_EQ(PtrListIndexOf(0, Item(1)), -1);
    EXPECT_EQ(PtrListDistinctCount(0), 0);
    PtrListRemove(0, Item(1), true);

    PtrList list = 0;
    PtrListAppend(&list, Item(1));
    PtrListAppend(&list, Item(2));
    EXPECT_EQ(PtrListItemAt(list, 1), Item(2));
    EXPECT_EQ(PtrListItemAt(list, 2), nullptr);
    EXPECT_EQ(PtrListItemAt(list, -1), nullptr);
    EXPECT_EQ(PtrListIndexOf(list, Item(2)), 1);
    EXPECT_EQ(PtrListIndexOf(list, Item(3)), -1);
    PtrList empty;
    PtrListNew(4, 0, &empty);
    // The search stops at the count. The four unused slots are not looked at, whatever they
    // contain.
    EXPECT_EQ(PtrListIndexOf(empty, nullptr), -1);
}

TEST_F(PtrPoolTest, RemoveKeepingOrderOrFillingFromTheEnd) {
    Fresh(64);
    void* a = Item(1);
    void* b = Item(2);
    void* c = Item(3);
    void* d = Item(4);
    // Without keepOrder the last item moves into the gap: removing b from a, b, c, b, d puts d at
    // position 1. Only the first match goes, and an absent item changes nothing.
    struct Case {
        void* item;
        bool keepOrder;
        std::vector<void*> after;
    } cases[] = {
        {b, true, {a, c, b, d}},
        {b, false, {a, d, c, b}}, // first occurrence only
        {d, false, {a, b, c, b}},
        {Item(9), true, {a, b, c, b, d}},
    };
    for (const Case& k : cases) {
        PtrList list = 0;
        for (void* p : {a, b, c, b, d})
            PtrListAppend(&list, p);
        PtrListRemove(list, k.item, k.keepOrder);
        EXPECT_EQ(Contents(list), k.after);
        PtrListFree(&list);
    }
}

TEST_F(PtrPoolTest, SameDistinctAndUnique) {
    Fresh(256);
    void* a = Item(1);
    void* b = Item(2);
    void* c = Item(3);
    // Lists made here are not freed one by one; they go when TearDown frees the pool. An empty
    // input still yields a real list with count 0, not handle 0.
    auto make = [](std::vector<void*> items) {
        PtrList list = 0;
        if (items.empty()) PtrListNew(2, 0, &list);
        for (void* p : items)
            PtrListAppend(&list, p);
        return list;
    };

    // The reversed flag is written on every call, also when the lists differ. A list that matches
    // forwards is never reported as reversed, so a single item gives 0.
    struct Same {
        std::vector<void*> x, y;
        bool allowReverse, same;
        int reversed;
    } same[] = {
        {{a, b, c}, {a, b, c}, true, true, 0},
        {{a, b, c}, {c, b, a}, true, true, 1},
        {{a, b, c}, {c, b, a}, false, false, 0},
        {{a, b}, {a, b, c}, true, false, 0},
        {{}, {}, true, true, 0},
        {{a, b, c}, {b, a, c}, true, false, 0},
        {{a}, {a}, true, true, 0},
    };
    for (const Same& s : same) {
        int reversed = 7;
        EXPECT_EQ(PtrListsSame(make(s.x), make(s.y), s.allowReverse, &reversed), s.same);
        EXPECT_EQ(reversed, s.reversed);
    }
    int reversed = 7;
    // A missing list and an empty one count as the same.
    EXPECT_TRUE(PtrListsSame(0, make({}), false, &reversed));
    EXPECT_EQ(reversed, 0);

    // Counts runs of equal neighbours with the list closed into a ring, not different values. In
    // a, b, b, a the last a joins the first, which leaves 2 runs.
    struct Distinct {
        std::vector<void*> items;
        int distinct;
    } distinct[] = {{{a, b, a}, 2},    {{a, a, a}, 1},    {{a, b, c}, 3}, {{a}, 1},
                    {{a, a, b, b}, 2}, {{a, b, b, a}, 2}, {{}, 0}};
    for (const Distinct& d : distinct)
        EXPECT_EQ(PtrListDistinctCount(make(d.items)), d.distinct) << d.items.size();

    // When cyclic, only equal neighbours are dropped, the last and first items being neighbours
    // too, so a, b, a, c stays whole. Otherwise each later repeat goes and the order of first
    // appearance is kept.
    struct Unique {
        std::vector<void*> items;
        bool cyclic;
        std::vector<void*> kept;
    } unique[] = {
        {{a, b, b, a}, false, {a, b}},    {{a, b, b, a}, true, {a, b}},
        {{a, b, a, c}, false, {a, b, c}}, {{a, b, a, c}, true, {a, b, a, c}},
        {{a, a, a}, true, {a}},           {{a}, true, {a}},
        {{c, a, c, a}, false, {c, a}},
    };
    for (const Unique& u : unique) {
        PtrList source = make(u.items);
        int count = -1;
        PtrList copy = PtrListCopyUnique(source, u.cyclic, &count);
        ASSERT_NE(copy, 0u);
        EXPECT_EQ(count, static_cast<int>(u.kept.size()));
        EXPECT_EQ(Contents(copy), u.kept);
        int n;
        // Room is reserved for the source's count, not for the smaller number of items kept.
        EXPECT_EQ(PtrListCapacityCount(copy, &n), std::max<int>(2, u.items.size()));
        EXPECT_EQ(Contents(source), u.items);
    }
    int count = 5;
    // An empty source gives no list at all, so handle 0 here does not mean that memory ran out.
    EXPECT_EQ(PtrListCopyUnique(make({}), true, &count), 0u);
    EXPECT_EQ(count, 0);
    ExpectSound();
}

TEST_F(PtrPoolTest, NoCurrentPool) {
    PtrPoolFree();
    EXPECT_EQ(PtrPoolCurrent(), nullptr);
    PtrList list = 3;
    EXPECT_EQ(PtrListNew(4, 0, &list), 0);
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(PtrListAppend(&list, Item(1)), 0);
    Fresh(64); // for TearDown
}

// ---- the pool against a plain model -------------------------------------------------------

namespace {
struct ModelRun {
    uint32_t seed;
    uint32_t poolSlots;
    int operations;
};
// GoogleTest finds this function by argument-dependent lookup and uses it to describe the
// parameter when a case fails.
void PrintTo(const ModelRun& run, std::ostream* os) {
    *os << run.operations << " operations, seed " << run.seed << ", " << run.poolSlots << " slots";
}

// Model values computed without the pool.
std::vector<void*> UniqueModel(const std::vector<void*>& v, bool cyclic) {
    std::vector<void*> kept;
    for (void* p : v) {
        if (cyclic ? (!kept.empty() && kept.back() == p)
                   : std::find(kept.begin(), kept.end(), p) != kept.end())
            continue;
        kept.push_back(p);
    }
    // The loop has removed equal neighbours, so at most one item can go here: a, b, b, a becomes
    // a, b, a and then a, b.
    if (cyclic && kept.size() > 1 && kept.back() == kept.front()) kept.pop_back();
    return kept;
}
} // namespace

class PtrPoolModelTest : public PtrPoolTest, public ::testing::WithParamInterface<ModelRun> {};

TEST_P(PtrPoolModelTest, RandomOperationsMatchTheModel) {
    const ModelRun run = GetParam();
    Fresh(run.poolSlots);
    std::mt19937 rng(run.seed);
    // Requires n above 0, which is why calls with a model's size come after a check that it is not
    // empty.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    constexpr int kLists = 48;
    std::vector<PtrList> handles(kLists, 0);
    std::vector<std::vector<void*>> model(kLists);
    // Tells a list that exists but is empty from one that does not exist; in the model both are
    // empty vectors.
    std::vector<bool> live(kLists, false);

    for (int step = 0; step < run.operations; ++step) {
        int l = pick(kLists);
        int op = pick(100);
        std::vector<void*>& m = model[l];
        if (op < 45) { // append, often into a missing list
            void* item = Item(pick(12));
            ASSERT_EQ(PtrListAppend(&handles[l], item), 1);
            m.push_back(item);
            live[l] = true;
        } else if (op < 65) { // remove a present or absent item
            if (!m.empty() || live[l]) {
                // Items are drawn from 0 to 11 when added, so a draw of 12 or 13 here is surely
                // absent.
                void* item = m.empty() || pick(4) == 0 ? Item(pick(14)) : m[pick(m.size())];
                bool keepOrder = pick(2);
                PtrListRemove(handles[l], item, keepOrder);
                auto it = std::find(m.begin(), m.end(), item);
                if (it != m.end()) {
                    if (keepOrder) {
                        m.erase(it);
                    } else {
                        *it = m.back();
                        m.pop_back();
                    }
                }
            }
        } else if (op < 75) { // free
            PtrListFree(&handles[l]);
            ASSERT_EQ(handles[l], 0u);
            m.clear();
            live[l] = false;
        } else if (op < 85) { // a fresh list of a random capacity, items written directly
            PtrListFree(&handles[l]);
            int capacity = pick(10) == 0 ? 100 + pick(3000) : pick(40);
            // The count must fit the capacity the list really gets. A request for 0 still gives 2,
            // so up to two items are allowed there.
            int count = std::min(std::max(capacity, 2), pick(8));
            ASSERT_EQ(PtrListNew(capacity, count, &handles[l]), 1);
            int n;
            // The capacity may be larger than asked, because a block with too little left over is
            // handed out whole.
            ASSERT_GE(PtrListCapacityCount(handles[l], &n), std::max(capacity, 2));
            ASSERT_EQ(n, count);
            m.clear();
            // This pointer is good only until the pool next moves. The loop below allocates
            // nothing, so it can be kept while writing.
            void** items = PtrListItems(handles[l]);
            for (int i = 0; i < count; ++i) {
                items[i] = Item(pick(12));
                m.push_back(items[i]);
            }
            live[l] = true;
        } else if (op < 92) { // shrink the count
            if (live[l] && !m.empty()) {
                int n = pick(m.size());
                PtrListSetCount(handles[l], n);
                m.resize(n);
            }
        } else { // replace by a unique copy
            bool cyclic = pick(2);
            int count;
            // The copy is made while the source still exists, and the source is freed only
            // afterwards. For an empty list no copy comes back and the old handle stays.
            PtrList copy = PtrListCopyUnique(handles[l], cyclic, &count);
            std::vector<void*> expect = UniqueModel(m, cyclic);
            ASSERT_EQ(count, static_cast<int>(expect.size()));
            if (m.empty()) {
                ASSERT_EQ(copy, 0u);
            } else {
                ASSERT_NE(copy, 0u);
                PtrListFree(&handles[l]);
                handles[l] = copy;
                m = expect;
            }
        }

        std::string why;
        std::vector<Block> blocks = WalkPool(&why);
        ASSERT_EQ(why, "") << "step " << step;
        // Every list block belongs to exactly one live handle, and every handle to a block.
        std::vector<uint32_t> listBlocks;
        for (const Block& b : blocks)
            if (!b.free) listBlocks.push_back(b.offset);
        std::vector<uint32_t> liveHandles;
        for (int i = 0; i < kLists; ++i)
            if (handles[i]) liveHandles.push_back(handles[i]);
        // The walk yields list blocks in rising order, so sorted handles can be compared directly.
        // A leaked block, a stale handle or two handles to one block would all break the match.
        std::sort(liveHandles.begin(), liveHandles.end());
        ASSERT_EQ(listBlocks, liveHandles) << "step " << step;
        for (int i = 0; i < kLists; ++i) {
            // Only contents are compared. Capacities may change behind a handle when another
            // list's request trims this one.
            ASSERT_EQ(Contents(handles[i]), model[i]) << "list " << i << " step " << step;
            // The model compares each item with the one before it, the first with the last. A list
            // of equal items gives 0 differences but is one run, hence the minimum of 1.
            ASSERT_EQ(PtrListDistinctCount(handles[i]), [&] {
                const std::vector<void*>& v = model[i];
                int d = 0;
                for (size_t j = 0; j < v.size(); ++j)
                    d += v[j] != v[(j + v.size() - 1) % v.size()];
                return v.empty() ? 0 : std::max(d, 1);
            }());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PtrPoolModelTest,
                         ::testing::Values(ModelRun{1, 16, 20000}, ModelRun{2, 4, 20000},
                                           ModelRun{3, 1024, 20000}, ModelRun{4, 200, 20000},
                                           ModelRun{5, 64, 20000}, ModelRun{6, 5000, 20000}),
                         [](const ::testing::TestParamInfo<ModelRun>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique; the first case becomes
                             // seed1_slots16.
                             return "seed" + std::to_string(info.param.seed) + "_slots" +
                                    std::to_string(info.param.poolSlots);
                         });

// ---- the current sketch carries its pool ---------------------------------------------------

TEST(SketchCurrent, SwitchingSketchesSwitchesPools) {
    // The sketch is taken away first, since switching sketches also switches the pool. The end of
    // the test restores the two in reverse order.
    SketchRecord* savedSketch = SketchSetCurrent(nullptr);
    PtrPool* savedPool = PtrPoolSwap(nullptr);

    SketchRecord a, b;
    ASSERT_EQ(PtrPoolNew(&a.pool, 8), 1);
    ASSERT_EQ(PtrPoolNew(&b.pool, 8), 1);
    EXPECT_EQ(PtrPoolCurrent(), nullptr); // a new pool is not made current

    EXPECT_EQ(SketchSetCurrent(&a), nullptr);
    EXPECT_EQ(SketchCurrent(), &a);
    EXPECT_EQ(PtrPoolCurrent(), a.pool);
    PtrList inA = 0;
    for (int i = 0; i < 3; ++i)
        PtrListAppend(&inA, Item(i));
    PtrList bigA;
    ASSERT_EQ(PtrListNew(4000, 0, &bigA), 1); // A's pool grows and may move
    // Growth may have changed the address, and the sketch record learns of it only when another
    // sketch becomes current.
    PtrPool* movedA = PtrPoolCurrent();

    EXPECT_EQ(SketchSetCurrent(&b), &a);
    EXPECT_EQ(a.pool, movedA); // written back
    EXPECT_EQ(PtrPoolCurrent(), b.pool);
    PtrList inB = 0;
    PtrListAppend(&inB, Item(50));

    EXPECT_EQ(SketchSetCurrent(&b), &b); // already current: nothing changes
    EXPECT_EQ(PtrPoolCurrent(), b.pool);

    EXPECT_EQ(SketchSetCurrent(&a), &b);
    EXPECT_EQ(PtrPoolCurrent(), movedA);
    EXPECT_EQ(Contents(inA), (std::vector<void*>{Item(0), Item(1), Item(2)}));
    std::string why;
    WalkPool(&why);
    EXPECT_EQ(why, "");

    EXPECT_EQ(SketchSetCurrent(nullptr), &a);
    EXPECT_EQ(SketchCurrent(), nullptr);
    EXPECT_EQ(PtrPoolCurrent(), nullptr);
    SketchSetCurrent(&b);
    EXPECT_EQ(Contents(inB), std::vector<void*>{Item(50)});

    // PtrPoolFree works on the current pool, so each sketch has to be current while its pool is
    // freed. Both records are local and must not stay current after the test returns.
    for (SketchRecord* s : {&a, &b}) {
        SketchSetCurrent(s);
        PtrPoolFree();
        SketchSetCurrent(nullptr);
    }
    PtrPoolSwap(savedPool);
    SketchSetCurrent(savedSketch);
}

TEST_F(PtrPoolTest, FreeingAfterASwapStaysInsideItsOwnPool) {
    Fresh(64);
    PtrPool* a = PtrPoolCurrent();
    PtrList a1, a2, a3;
    PtrListNew(2, 0, &a1);
    PtrListNew(2, 0, &a2);
    PtrListNew(2, 0, &a3);
    // Each of these lists takes 3 slots, so the free block begins at slot 3.
    PtrListFree(&a2); // a free block low in A

    PtrPool* b;
    ASSERT_EQ(PtrPoolNew(&b, 64), 1);
    PtrPoolSwap(b);
    PtrList b1, b2, b3;
    // This list covers slots 0 to 5, and slot 3 holds its third item. If a free in B began its
    // search at an offset remembered from A, it would read that item as a chain link.
    PtrListNew(5, 5, &b1); // where A has its free block, B has list items
    PtrListNew(2, 0, &b2);
    PtrListNew(2, 0, &b3);
    for (int i = 0; i < 5; ++i)
        PtrListItems(b1)[i] = Item(i + 1);
    PtrListFree(&b3);
    ExpectSound();
    EXPECT_EQ(Contents(b1), (std::vector<void*>{Item(1), Item(2), Item(3), Item(4), Item(5)}));
    // Frees B while it is still current; A becomes current next, and TearDown frees it.
    PtrPoolFree();

    PtrPoolSwap(a);
    PtrListFree(&a3);
    PtrListFree(&a1);
    ExpectSound();
}
