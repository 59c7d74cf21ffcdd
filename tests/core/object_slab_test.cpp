#include "engine/core/memory.h"
#include "engine/core/object_slab.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace {

struct Block {
    unsigned char* at;
    size_t size;
    unsigned char fill;
};

size_t Rounded(size_t size) { return std::max<size_t>(32, (size + 7) / 8 * 8); }

bool AllBytes(const unsigned char* at, size_t n, unsigned char value) {
    return std::all_of(at, at + n, [value](unsigned char c) { return c == value; });
}

// Every live block keeps what was written into it, and no two overlap.
void ExpectIntact(std::vector<Block> blocks) {
    for (const Block& b : blocks)
        ASSERT_TRUE(AllBytes(b.at, b.size, b.fill)) << "block of " << b.size << " overwritten";
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& a, const Block& b) { return a.at < b.at; });
    for (size_t i = 1; i < blocks.size(); ++i)
        ASSERT_LE(blocks[i - 1].at + blocks[i - 1].size, blocks[i].at);
}

class ObjectSlabTest : public ::testing::Test {
protected:
    void TearDown() override {
        MemSetFailureHook(nullptr);
        SlabRelease(&slab);
        EXPECT_EQ(SlabChunkCount(&slab), 0u) << "blocks left behind";
        EXPECT_EQ(SlabBytesHeld(&slab), 0u);
        MemReserveFree();
        MemInit(MemFatalExitRoutine());
    }
    Block Take(size_t size, unsigned char fill) {
        auto* at = static_cast<unsigned char*>(SlabAlloc(&slab, size, MemZero));
        EXPECT_NE(at, nullptr);
        if (!at) return {nullptr, 0, 0};
        EXPECT_TRUE(AllBytes(at, size, 0)) << "not zeroed: " << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u);
        std::memset(at, fill, size);
        return {at, size, fill};
    }
    void Give(const Block& b) { SlabFree(&slab, b.at, b.size); }

    BlockSlab slab{};
};

TEST_F(ObjectSlabTest, BlocksOfEverySizeComeZeroedAndApart) {
    // Record sizes of the engine's kinds and the edges of the classes; above the largest class a
    // block is the system's own.
    const size_t sizes[] = {0, 1, 8, 24, 32, 33, 200, 216, 272, 1016, 1024, 1025, 5000};
    std::vector<Block> blocks;
    for (int round = 0; round < 3; ++round)
        for (size_t size : sizes) {
            blocks.push_back(Take(size, static_cast<unsigned char>(blocks.size() + 1)));
            EXPECT_EQ(SlabOwns(&slab, blocks.back().at), size <= kSlabLargestBlock) << size;
        }
    ExpectIntact(blocks);
    for (const Block& b : blocks)
        Give(b);
}

TEST_F(ObjectSlabTest, BlocksMadeInSequenceLieInSequence) {
    // Walks over the object list visit objects in the order they were made; a point, a segment
    // and a midpoint follow one another in memory as they were made.
    const size_t sizes[] = {216, 272, 216, 216, 272, 216, 40, 1024};
    std::vector<Block> blocks;
    for (size_t size : sizes)
        blocks.push_back(Take(size, 0x5A));
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].at, blocks[i - 1].at + Rounded(blocks[i - 1].size)) << i;
    for (const Block& b : blocks)
        Give(b);
}

TEST_F(ObjectSlabTest, AFreedBlockIsTheNextOfItsSizeAndComesZeroed) {
    Block keep = Take(216, 1); // keeps the chunk
    Block a = Take(216, 2);
    Block b = Take(272, 3);
    Give(a);
    Block c = Take(272, 4); // another size does not take it
    EXPECT_NE(c.at, a.at);
    Block again = Take(216, 5); // zeroed again (checked in Take)
    EXPECT_EQ(again.at, a.at);
    // 212 rounds to the same 216.
    Give(again);
    Block rounded = Take(212, 6);
    EXPECT_EQ(rounded.at, a.at);
    ExpectIntact({keep, b, c, rounded});
    for (const Block& x : {keep, b, c, rounded})
        Give(x);
}

TEST_F(ObjectSlabTest, ChunksGoBackAsTheirBlocksAreFreed) {
    std::vector<Block> blocks;
    for (int i = 0; i < 3000; ++i)
        blocks.push_back(Take(i % 3 == 1 ? 272 : 216, static_cast<unsigned char>(i)));
    const uint32_t chunks = SlabChunkCount(&slab);
    ASSERT_GT(chunks, 4u);
    // Little spare room: the chunks hold the blocks and a last chunk's worth at most.
    size_t bytes = 0;
    for (const Block& b : blocks)
        bytes += b.size;
    EXPECT_GE(SlabBytesHeld(&slab), bytes);
    EXPECT_LE(SlabBytesHeld(&slab), bytes + bytes / 8 + kSlabChunkMost);

    // Blocks freed inside chunks that stay are handed out again before new ones are carved.
    const size_t held = SlabBytesHeld(&slab);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        Give(blocks[i]);
        blocks[i] = Take(blocks[i].size, 0xEE);
    }
    EXPECT_EQ(SlabBytesHeld(&slab), held);
    EXPECT_EQ(SlabChunkCount(&slab), chunks);
    ExpectIntact(blocks);

    // The lower half of the addresses: the chunks it fills go back; the rest is untouched.
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& a, const Block& b) { return a.at < b.at; });
    for (size_t i = 0; i < blocks.size() / 2; ++i)
        Give(blocks[i]);
    blocks.erase(blocks.begin(), blocks.begin() + blocks.size() / 2);
    EXPECT_LT(SlabChunkCount(&slab), chunks);
    EXPECT_LE(SlabBytesHeld(&slab), bytes / 2 + bytes / 8 + 2 * kSlabChunkMost);
    ExpectIntact(blocks);
    for (const Block& b : blocks)
        Give(b);
    // All that stays is the open chunk, cut to the least size.
    EXPECT_EQ(SlabChunkCount(&slab), 1u);
    EXPECT_LE(SlabBytesHeld(&slab), kSlabChunkLeast);
}

TEST_F(ObjectSlabTest, ManyBlocksInAnyOrderStayWholeAndAllGoBack) {
    std::mt19937 random(7);
    const size_t sizes[] = {32, 64, 200, 216, 272, 296, 512, 1024};
    std::vector<Block> live;
    for (int step = 0; step < 60000; ++step) {
        // Mostly growing at first, then mostly shrinking.
        const bool grow = live.empty() || random() % 100 < (step < 30000 ? 70u : 30u);
        if (grow) {
            const size_t size = sizes[random() % std::size(sizes)] - random() % 8;
            live.push_back(Take(size, static_cast<unsigned char>(step)));
        } else {
            const size_t i = random() % live.size();
            Give(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 10000 == 0) ExpectIntact(live);
    }
    ExpectIntact(live);
    std::shuffle(live.begin(), live.end(), random);
    for (const Block& b : live)
        Give(b);
    EXPECT_EQ(SlabChunkCount(&slab), 1u);
    EXPECT_LE(SlabBytesHeld(&slab), kSlabChunkLeast);
}

// The system as a test sees it: refuses requests of at least a size; every request recorded.
size_t gRefuseFrom = SIZE_MAX;
std::vector<size_t> gAsked;
bool Refusing(size_t size) {
    gAsked.push_back(size);
    return size >= gRefuseFrom;
}

TEST_F(ObjectSlabTest, OneBlockMadeAndFreedOverAndOverTakesOneChunk) {
    MemSetFailureHook(Refusing);
    gRefuseFrom = SIZE_MAX;
    gAsked.clear();
    for (int i = 0; i < 50; ++i)
        Give(Take(272, 9));
    const size_t chunkRequests =
        std::count_if(gAsked.begin(), gAsked.end(), [](size_t n) { return n > kSlabLargestBlock; });
    EXPECT_EQ(chunkRequests, 1u);
    EXPECT_EQ(gAsked.size(), 52u); // every block, the chunk and the table of chunks
}

TEST_F(ObjectSlabTest, RunningOutFailsAsASystemBlockWould) {
    Block keep = Take(216, 1);
    Block spare = Take(216, 2);
    Give(spare); // a free block of the size is at hand
    gAsked.clear();
    MemSetFailureHook(Refusing);

    // A shortage of blocks of this size fails the block though the slab has one, spending the
    // reserves first as MemAlloc does; MemNoReserve keeps them.
    gRefuseFrom = 216;
    EXPECT_EQ(SlabAlloc(&slab, 216, MemZero | MemNoReserve), nullptr);
    EXPECT_TRUE(MemReservePresent(true) && MemReservePresent(false));
    EXPECT_EQ(gAsked, (std::vector<size_t>{216}));
    gAsked.clear();
    EXPECT_EQ(SlabAlloc(&slab, 216, MemZero), nullptr);
    EXPECT_FALSE(MemReservePresent(true) || MemReservePresent(false));
    EXPECT_EQ(gAsked, (std::vector<size_t>{216, 216, 216}));
    MemInit(MemFatalExitRoutine());

    // Only chunks refused: blocks come while the open chunk has room, then none, and what was
    // made stays whole.
    gRefuseFrom = kSlabChunkLeast / 2;
    std::vector<Block> blocks{keep};
    void* got;
    while ((got = SlabAlloc(&slab, 272, MemZero)) != nullptr) {
        std::memset(got, 0x33, 272);
        blocks.push_back({static_cast<unsigned char*>(got), 272, 0x33});
        ASSERT_LT(blocks.size(), 1000u);
    }
    EXPECT_GT(blocks.size(), 2u);
    EXPECT_EQ(SlabChunkCount(&slab), 1u);
    MemSetFailureHook(nullptr);
    ExpectIntact(blocks);
    Block next = Take(272, 0x44); // room again once the system has it
    EXPECT_EQ(SlabChunkCount(&slab), 2u);
    blocks.push_back(next);
    for (const Block& b : blocks)
        Give(b);
}

} // namespace
