/*
 * Checks an allocator that keeps a large and a small reserve block and gives them up, large first,
 * when the system refuses a request. A failure hook decides which requests fail and records their
 * sizes, so a test can count attempts as well as look at results. Warnings to the user are read
 * back from the recorded prompts. The last test covers the byte helpers, which need none of this.
 */
#include "engine/core/memory.h"
#include "platform/qt/unattended.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {
// The system allocator as the tests see it: fail the next N requests, or every request above
// a size; every request is recorded.
int gFailNext = 0;
// No size exceeds SIZE_MAX, so this setting fails nothing.
size_t gFailAbove = SIZE_MAX;
std::vector<size_t> gRequests;

// True makes the request fail. The size is recorded first, so refused attempts are counted too,
// and a failure by count uses up one of gFailNext before the size limit is looked at.
bool FailingSystem(size_t size) {
    gRequests.push_back(size);
    if (gFailNext > 0) {
        --gFailNext;
        return true;
    }
    return size > gFailAbove;
}

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Freed and made again, so each test starts with both reserves whatever the last one
        // spent. The hook goes in afterwards and so neither fails nor records these requests.
        MemReserveFree();
        MemInit(nullptr);
        gFailNext = 0;
        gFailAbove = SIZE_MAX;
        gRequests.clear();
        MemSetFailureHook(FailingSystem);
        // Taking the prompts empties the list, which drops any left by earlier tests.
        PortTakeRecordedPrompts();
    }
    void TearDown() override {
        MemSetFailureHook(nullptr);
        MemReserveFree();
        MemInit(nullptr);
    }
    static bool Large() { return MemReservePresent(true); }
    static bool Small() { return MemReservePresent(false); }
};

// Also empties the list, so a second call counts just the alerts raised since the first.
int CountMemoryAlerts() {
    int n = 0;
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        if (p.kind == PortRecordedPrompt::Alert && p.code == 100) ++n;
    return n;
}
} // namespace

TEST_F(MemoryTest, FailuresSpendTheLargeThenTheSmallReserve) {
    ASSERT_TRUE(Large() && Small());
    EXPECT_FALSE(MemWarnIfLow());
    EXPECT_EQ(CountMemoryAlerts(), 0);

    gFailNext = 1;
    // The first attempt fails, the large reserve is released, and the second attempt succeeds.
    void* a = MemAlloc(64, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(Large());
    EXPECT_TRUE(Small());

    gFailNext = 1;
    void* b = MemAlloc(64, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(Large());
    EXPECT_FALSE(Small());

    gFailNext = 1;
    EXPECT_EQ(MemAlloc(64, 0), nullptr);

    // With both reserves gone nothing is re-created, and the user is told.
    gRequests.clear();
    EXPECT_TRUE(MemWarnIfLow());
    EXPECT_TRUE(gRequests.empty());
    EXPECT_EQ(CountMemoryAlerts(), 1);
    MemFree(a);
    MemFree(b);
}

TEST_F(MemoryTest, OutOfMemoryReleasesBothReservesBeforeFailing) {
    gFailAbove = 0; // the system has nothing at all
    EXPECT_EQ(MemAlloc(16, 0), nullptr);
    EXPECT_FALSE(Large() || Small());
    // Three attempts: before, and after each released reserve.
    EXPECT_EQ(gRequests, (std::vector<size_t>{16, 16, 16}));
}

TEST_F(MemoryTest, NoReserveFlagFailsAtOnce) {
    gFailNext = 1;
    // A second attempt would have succeeded, since gFailNext is 0 by then; null shows that none
    // was made.
    EXPECT_EQ(MemAlloc(64, MemNoReserve | 0x2 | 0x20), nullptr);
    EXPECT_TRUE(Large() && Small());
}

TEST_F(MemoryTest, ZeroFlagClearsTheBlock) {
    // Dirty a block of the same size first so the reused memory is unlikely to be zero.
    void* dirty = MemAlloc(512, 0);
    std::memset(dirty, 0xA5, 512);
    MemFree(dirty);
    auto* p = static_cast<unsigned char*>(MemAlloc(512, MemZero));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(p[i], 0) << i;
    MemFree(p);
}

TEST_F(MemoryTest, ReallocFailureKeepsTheBlock) {
    void* block = MemAlloc(16, 0);
    // Fifteen characters and the terminator fill the block exactly.
    std::memcpy(block, "fifteen bytes..", 16);
    void* before = block;

    // Without leave to use the reserves, one refusal ends the call: 0 is returned and the pointer,
    // contents and reserves stay as they were.
    gFailNext = 1;
    EXPECT_EQ(MemRealloc(&block, 4096, false), 0);
    EXPECT_EQ(block, before);
    EXPECT_TRUE(Large() && Small());

    // Now 4096 is refused every time, so both reserves are spent in vain and the old block must
    // still survive.
    gFailAbove = 1000;
    EXPECT_EQ(MemRealloc(&block, 4096, true), 0);
    EXPECT_EQ(block, before);
    EXPECT_FALSE(Large() || Small());
    EXPECT_EQ(std::memcmp(block, "fifteen bytes..", 16), 0);

    gFailAbove = SIZE_MAX;
    // The block may move here, so its contents are compared and not its address.
    EXPECT_EQ(MemRealloc(&block, 4096, false), 1);
    EXPECT_EQ(std::memcmp(block, "fifteen bytes..", 16), 0);
    MemFree(block);
}

TEST_F(MemoryTest, ReallocMayUseReserves) {
    void* block = MemAlloc(16, 0);
    gFailNext = 1;
    EXPECT_EQ(MemRealloc(&block, 64, true), 1);
    EXPECT_FALSE(Large());
    EXPECT_TRUE(Small());
    MemFree(block);
}

TEST_F(MemoryTest, RestoreRecreatesOnlyTheLargeReserveWhileTheSmallRemains) {
    gFailNext = 1;
    // The block itself is not needed; the refused request is there to spend the large reserve.
    MemFree(MemAlloc(8, 0));
    ASSERT_FALSE(Large());

    // The system is still short: the large reserve cannot come back, the user is told.
    gFailAbove = 20000;
    EXPECT_TRUE(MemReserveRestore());
    EXPECT_TRUE(MemWarnIfLow());
    EXPECT_EQ(CountMemoryAlerts(), 1);

    gFailAbove = SIZE_MAX;
    gRequests.clear();
    EXPECT_FALSE(MemWarnIfLow());
    // A single request of this size shows that the small reserve, still present, was not asked for
    // again.
    EXPECT_EQ(gRequests, std::vector<size_t>{kMemLargeReserve});
    EXPECT_TRUE(Large() && Small());
    EXPECT_EQ(CountMemoryAlerts(), 0);
}

TEST_F(MemoryTest, AllocLargestHalvesDownToTheMinimum) {
    gFailAbove = 1000;
    size_t size = 4096;
    // 4096, 2048 and 1024 are over the limit of 1000, so 512 is granted. With a minimum of 600 the
    // same halving stops before 512, giving null and size 0. Neither run touches the reserves.
    void* p = MemAllocLargest(&size, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 512u);
    EXPECT_TRUE(Large() && Small());
    MemFree(p);

    size = 4096;
    EXPECT_EQ(MemAllocLargest(&size, 600), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(Large() && Small());
}

TEST(MemoryBytes, CopyEqualFill) {
    char buf[8] = "abcdef";
    // The source comes first, unlike memcpy. Each byte written is the next one read, so 'a'
    // spreads; a copy that allowed for overlap would give "aabcde".
    MemCopyBytes(buf, buf + 1, 5); // first byte first: the leading byte repeats
    EXPECT_STREQ(buf, "aaaaaa");

    char s[8] = "abcdef";
    MemCopyBytes(s + 2, s, 4); // downwards overlap reads ahead of what it writes
    EXPECT_STREQ(s, "cdefef");

    char t[4] = "xyz";
    // A count of zero or less copies nothing; comparing and filling follow the same rule, so such
    // a comparison is equal.
    MemCopyBytes("abc", t, 0);
    MemCopyBytes("abc", t, -3);
    EXPECT_STREQ(t, "xyz");
    MemCopyBytes("abc", t, 2);
    EXPECT_STREQ(t, "abz");

    EXPECT_TRUE(MemEqualBytes("abc", "abd", 2));
    EXPECT_FALSE(MemEqualBytes("abc", "abd", 3));
    EXPECT_TRUE(MemEqualBytes("a", "b", 0));
    EXPECT_TRUE(MemEqualBytes("a", "b", -1));

    char f[5] = "....";
    MemFillBytes(f, 3, 'z');
    EXPECT_STREQ(f, "zzz.");
    MemFillBytes(f, -1, 'q');
    EXPECT_STREQ(f, "zzz.");

    EXPECT_EQ(AcceptAll(nullptr, nullptr), 1);
}
