#include "engine/core/object_slab.h"

#include "engine/core/memory.h"

#include <cassert>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define KRV_OBJ_BLOCKS_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRV_OBJ_BLOCKS_PLAIN 1
#endif
#endif

struct SlabChunk {
    uint32_t bytes;  // the whole chunk, header included
    uint32_t carved; // offset of the first byte never handed out
    uint32_t used;   // blocks handed out now
    uint32_t pad;
};

// What a free block holds in its first bytes.
struct SlabFreeBlock {
    SlabFreeBlock* prev; // its size's list
    SlabFreeBlock* next;
    SlabChunk* chunk;
    uint32_t size; // rounded
};

static_assert(sizeof(SlabFreeBlock) <= kSlabLeastBlock);
static_assert(sizeof(SlabChunk) % kSlabGranule == 0);

namespace {

// The system allocator adds a header to each block and rounds it up. Asking this much less than
// a power of two keeps a chunk, header included, within it, and the largest chunk below 64 KB,
// the size whose release makes the system allocator consolidate and trim its heap.
constexpr uint32_t kSystemSlack = 32;

uint32_t Rounded(size_t size) {
    auto bytes = uint32_t(size + kSlabGranule - 1) / kSlabGranule * kSlabGranule;
    return bytes < kSlabLeastBlock ? kSlabLeastBlock : bytes;
}

SlabFreeBlock*& ListFor(BlockSlab* slab, uint32_t rounded) {
    return slab->freeBlocks[rounded / kSlabGranule - 1];
}

// A sixteenth of what the slab holds, as a power of two within the bounds: a small sketch keeps
// little spare room, a large one few chunks.
uint32_t ChunkBytesFor(size_t held) {
    uint32_t bytes = kSlabChunkLeast;
    while (bytes < kSlabChunkMost && size_t(bytes) * 2 * 16 <= held)
        bytes *= 2;
    return bytes - kSystemSlack;
}

// Index of the first chunk above the address.
uint32_t UpperBound(const BlockSlab* slab, const void* address) {
    uint32_t lo = 0, hi = slab->chunkCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (reinterpret_cast<uintptr_t>(slab->chunks[mid]) <= reinterpret_cast<uintptr_t>(address))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The chunk whose carved part holds the block, with its table index; null for other blocks.
SlabChunk* ChunkOf(const BlockSlab* slab, const void* block, uint32_t* index) {
    const uint32_t i = UpperBound(slab, block);
    if (i == 0) return nullptr;
    SlabChunk* chunk = slab->chunks[i - 1];
    const auto offset = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(chunk);
    if (offset < sizeof(SlabChunk) || offset >= chunk->carved) return nullptr;
    *index = i - 1;
    return chunk;
}

void RemoveFromTable(BlockSlab* slab, uint32_t index) {
    --slab->chunkCount;
    std::memmove(slab->chunks + index, slab->chunks + index + 1,
                 (slab->chunkCount - index) * sizeof(SlabChunk*));
}

void InsertInTable(BlockSlab* slab, SlabChunk* chunk) {
    const uint32_t i = UpperBound(slab, chunk);
    std::memmove(slab->chunks + i + 1, slab->chunks + i,
                 (slab->chunkCount - i) * sizeof(SlabChunk*));
    slab->chunks[i] = chunk;
    ++slab->chunkCount;
}

void Push(SlabFreeBlock*& list, SlabFreeBlock* block) {
    block->prev = nullptr;
    block->next = list;
    if (list) list->prev = block;
    list = block;
}

void Unlink(SlabFreeBlock*& list, SlabFreeBlock* block) {
    if (block->prev)
        block->prev->next = block->next;
    else
        list = block->next;
    if (block->next) block->next->prev = block->prev;
}

SlabChunk* OpenChunk(BlockSlab* slab, unsigned flags) {
    if (slab->chunkCount == slab->chunkCapacity) {
        const uint32_t capacity = slab->chunkCapacity ? slab->chunkCapacity * 2 : 16;
        void* table = slab->chunks;
        if (!MemRealloc(&table, capacity * sizeof(SlabChunk*), !(flags & MemNoReserve)))
            return nullptr;
        slab->chunks = static_cast<SlabChunk**>(table);
        slab->chunkCapacity = capacity;
    }
    const uint32_t bytes = ChunkBytesFor(slab->held);
    auto* chunk = static_cast<SlabChunk*>(MemAlloc(bytes, flags & MemNoReserve));
    if (!chunk) return nullptr;
    chunk->bytes = bytes;
    chunk->carved = sizeof(SlabChunk);
    chunk->used = 0;
    chunk->pad = 0;
    InsertInTable(slab, chunk);
    slab->held += bytes;
    slab->open = chunk; // the old open chunk's tail, too small for this block, stays unused
    return chunk;
}

// Every block of the chunk is free: takes them off their lists.
void UnlinkBlocks(BlockSlab* slab, SlabChunk* chunk) {
    auto* at = reinterpret_cast<unsigned char*>(chunk) + sizeof(SlabChunk);
    const auto* end = reinterpret_cast<unsigned char*>(chunk) + chunk->carved;
    while (at < end) {
        auto* block = reinterpret_cast<SlabFreeBlock*>(at);
        assert(block->chunk == chunk);
        Unlink(ListFor(slab, block->size), block);
        at += block->size;
    }
    chunk->carved = sizeof(SlabChunk);
}

void DropChunk(BlockSlab* slab, SlabChunk* chunk, uint32_t index) {
    UnlinkBlocks(slab, chunk);
    if (slab->open == chunk) slab->open = nullptr;
    slab->held -= chunk->bytes;
    RemoveFromTable(slab, index);
    if (slab->chunkCount == 0) {
        MemFree(slab->chunks);
        slab->chunks = nullptr;
        slab->chunkCapacity = 0;
    }
    MemFree(chunk);
}

// The open chunk stays, cut to the least size: blocks made and freed one at a time then take no
// chunk from the system each, and the chunk, usually the newest block of the heap, keeps the
// system allocator from trimming the heap under it when a sketch closes, so the pages of the
// chunks just given back need not fault in again for the next one.
void KeepOpenChunk(BlockSlab* slab, SlabChunk* chunk, uint32_t index) {
    UnlinkBlocks(slab, chunk);
    const uint32_t least = ChunkBytesFor(0);
    const uint32_t bytes = chunk->bytes;
    void* block = chunk;
    if (bytes <= least || !MemRealloc(&block, least, false)) return;
    slab->held -= bytes - least;
    auto* cut = static_cast<SlabChunk*>(block);
    cut->bytes = least;
    if (cut != chunk) {
        RemoveFromTable(slab, index);
        InsertInTable(slab, cut);
    }
    slab->open = cut;
}

} // namespace

void* SlabAlloc(BlockSlab* slab, size_t size, unsigned flags) {
    if (size > kSlabLargestBlock) return MemAlloc(size, flags);
    if (!MemMayAllocate(size, flags)) return nullptr;
    const uint32_t rounded = Rounded(size);
    SlabFreeBlock*& list = ListFor(slab, rounded);
    void* block;
    if (SlabFreeBlock* reused = list) {
        Unlink(list, reused);
        ++reused->chunk->used;
        block = reused;
    } else {
        SlabChunk* chunk = slab->open;
        if ((!chunk || chunk->bytes - chunk->carved < rounded) && !(chunk = OpenChunk(slab, flags)))
            return nullptr;
        block = reinterpret_cast<unsigned char*>(chunk) + chunk->carved;
        chunk->carved += rounded;
        ++chunk->used;
    }
    if (flags & MemZero) std::memset(block, 0, size);
    return block;
}

void SlabFree(BlockSlab* slab, void* block, size_t size) {
    if (!block) return;
    if (size > kSlabLargestBlock) {
        MemFree(block);
        return;
    }
    uint32_t index = 0;
    SlabChunk* chunk = ChunkOf(slab, block, &index);
    assert(chunk);
    auto* freed = static_cast<SlabFreeBlock*>(block);
    freed->chunk = chunk;
    freed->size = Rounded(size);
    Push(ListFor(slab, freed->size), freed);
    if (--chunk->used > 0) return;
    if (chunk == slab->open)
        KeepOpenChunk(slab, chunk, index);
    else
        DropChunk(slab, chunk, index);
}

void SlabRelease(BlockSlab* slab) {
    SlabChunk* open = slab->open;
    if (open && open->used == 0 && slab->chunkCount == 1) DropChunk(slab, open, 0);
}

bool SlabOwns(const BlockSlab* slab, const void* block) {
    uint32_t index = 0;
    return block && ChunkOf(slab, block, &index);
}

size_t SlabBytesHeld(const BlockSlab* slab) { return slab->held; }

uint32_t SlabChunkCount(const BlockSlab* slab) { return slab->chunkCount; }

#ifndef KRV_OBJ_BLOCKS_PLAIN
namespace {
BlockSlab gObjectBlocks;
} // namespace
#endif

void* ObjBlockAlloc(size_t size, unsigned flags) {
#ifdef KRV_OBJ_BLOCKS_PLAIN
    return MemAlloc(size, flags);
#else
    return SlabAlloc(&gObjectBlocks, size, flags);
#endif
}

void ObjBlockFree(void* block, size_t size) {
#ifdef KRV_OBJ_BLOCKS_PLAIN
    (void)size;
    MemFree(block);
#else
    SlabFree(&gObjectBlocks, block, size);
#endif
}
