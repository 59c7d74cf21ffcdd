/*
 * Drives a paged array through creation, indexed access, truncation and memory shortage.
 * PagedArrayAt is both lookup and growth: the high bits of the index pick a page, the low bits an
 * element in it, and a missing page or too short a table is allocated on the way. Asking for an
 * element therefore raises the maximum index even if nothing is written. The shortage test steers
 * allocation through gFailAbove, which the failure hook reads.
 */
#include "engine/core/memory.h"
#include "engine/core/paged_array.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {
// Fails every system allocation above the size.
size_t gFailAbove = SIZE_MAX;
// True means refuse. The comparison is strict, so a limit of 0 refuses every non-empty request and
// SIZE_MAX refuses none.
bool FailingSystem(size_t size) { return size > gFailAbove; }

// Nothing fails until a test lowers gFailAbove. The destructor also runs when an ASSERT returns
// early, so a low limit cannot leak into later tests.
struct FailureScope {
    FailureScope() { MemSetFailureHook(FailingSystem); }
    ~FailureScope() {
        MemSetFailureHook(nullptr);
        gFailAbove = SIZE_MAX;
        MemReserveFree();
        MemInit(nullptr);
    }
};
} // namespace

// Page counts round up to a power of two so that mask and shift can split an index: 100 becomes
// 128, giving mask 127 and shift 7.
TEST(PagedArray, CreateShapesTheTable) {
    struct Case {
        int32_t elementSize, expected, pageCount;
        int32_t size, mask, shift, length;
    } cases[] = {
        {3, 0, 5, 4, 7, 3, 25},        // expected 0 means 100; pages of at least 8
        {6, 1000, 100, 6, 127, 7, 15}, // 2 * 1000 / 128
        {2, 2, 8, 2, 7, 3, 1},         // at least one page slot
        {8, 50, 9, 8, 15, 4, 6},       // 100 / 16
    };
    for (const Case& c : cases) {
        PagedArray* a = PagedArrayCreate(c.elementSize, c.expected, c.pageCount, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->elementSize, c.size);
        EXPECT_EQ(a->pageMask, c.mask);
        EXPECT_EQ(a->pageShift, c.shift);
        EXPECT_EQ(a->tableLength, c.length) << c.elementSize << "/" << c.expected;
        EXPECT_EQ(PagedArrayMaxIndex(a), -1);
        PagedArrayFree(a);
    }
    PagedArrayFree(nullptr);
}

TEST(PagedArray, ElementsAreZeroedStableAndReachableAcrossTableGrowth) {
    PagedArray* a = PagedArrayCreate(4, 2, 8, 0);
    ASSERT_EQ(a->tableLength, 1);
    EXPECT_EQ(PagedArrayAt(a, -1), nullptr);

    auto* e0 = static_cast<int32_t*>(PagedArrayAt(a, 0));
    ASSERT_NE(e0, nullptr);
    EXPECT_EQ(*e0, 0);
    *e0 = 11;
    // Index 7 is the last on page 0, so plain pointer distance holds; index 8 would start another
    // page.
    auto* e7 = static_cast<int32_t*>(PagedArrayAt(a, 7));
    EXPECT_EQ(reinterpret_cast<char*>(e7) - reinterpret_cast<char*>(e0), 7 * 4);
    *e7 = 77;
    EXPECT_EQ(PagedArrayMaxIndex(a), 7);

    auto* e100 = static_cast<int32_t*>(PagedArrayAt(a, 100)); // page 12: table grows to 13
    ASSERT_NE(e100, nullptr);
    EXPECT_EQ(*e100, 0);
    EXPECT_EQ(a->tableLength, 13);
    *e100 = 100;
    auto* e200 = static_cast<int32_t*>(PagedArrayAt(a, 200)); // page 25: 13 + 3 is too short
    EXPECT_EQ(a->tableLength, 26);
    EXPECT_EQ(*e200, 0);
    EXPECT_EQ(*static_cast<int32_t*>(PagedArrayAt(a, 0)), 11);
    EXPECT_EQ(*static_cast<int32_t*>(PagedArrayAt(a, 7)), 77);
    EXPECT_EQ(*static_cast<int32_t*>(PagedArrayAt(a, 100)), 100);
    EXPECT_EQ(PagedArrayMaxIndex(a), 200);
    PagedArrayAt(a, 3);
    EXPECT_EQ(PagedArrayMaxIndex(a), 200);
    PagedArrayFree(a);
}

TEST(PagedArray, TruncateKeepsThePageOfTheLastElement) {
    PagedArray* a = PagedArrayCreate(2, 100, 8, 0);
    for (int i : {0, 10, 20, 30})
        *static_cast<int16_t*>(PagedArrayAt(a, i)) = static_cast<int16_t>(i + 1);

    // Page 2 holds 16 to 23, so 20 keeps its value though it lies past the new maximum.
    PagedArrayTruncate(a, 17); // element 17 is on page 2: pages 0..2 stay
    EXPECT_EQ(PagedArrayMaxIndex(a), 17);
    EXPECT_EQ(*static_cast<int16_t*>(PagedArrayAt(a, 20)), 21);
    EXPECT_EQ(*static_cast<int16_t*>(PagedArrayAt(a, 30)), 0); // page 3 was freed

    PagedArrayTruncate(a, -1); // page 0 stays, not cleared
    EXPECT_EQ(PagedArrayMaxIndex(a), -1);
    EXPECT_EQ(*static_cast<int16_t*>(PagedArrayAt(a, 0)), 1);
    EXPECT_EQ(*static_cast<int16_t*>(PagedArrayAt(a, 10)), 0);
    PagedArrayFree(a);
}

TEST(PagedArray, OutOfMemoryGivesNullAndKeepsWhatExists) {
    FailureScope scope;
    gFailAbove = 0;
    EXPECT_EQ(PagedArrayCreate(4, 10, 8, 0), nullptr);
    gFailAbove = SIZE_MAX;

    PagedArray* a = PagedArrayCreate(4, 10, 8, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(PagedArrayAt(a, 0), nullptr);
    gFailAbove = 0;
    // The table has 2 * 10 / 8 = 2 slots, so page 1 needs only a page, while index 500 is on page
    // 62, past the table.
    EXPECT_EQ(PagedArrayAt(a, 9), nullptr);   // a new page
    EXPECT_EQ(PagedArrayAt(a, 500), nullptr); // a longer table
    EXPECT_NE(PagedArrayAt(a, 5), nullptr);   // the page that exists
    // The refused 9 and 500 did not raise the maximum.
    EXPECT_EQ(PagedArrayMaxIndex(a), 5);
    gFailAbove = SIZE_MAX;
    EXPECT_NE(PagedArrayAt(a, 500), nullptr);
    PagedArrayFree(a);
}
