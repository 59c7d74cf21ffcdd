#pragma once
// Object blocks: records of a few sizes, made by the hundred thousand, carved out of chunks so
// that they carry no allocator header or rounding of their own.
//
// Sizes are rounded up to 8 bytes. New blocks of every size are carved one after another from
// the open chunk, so that objects made in sequence lie in sequence, as walks over the object
// list and chains visit them; freed blocks wait in a list per rounded size and are handed out
// again first. Chunks start at 4 KB and grow with what the slab holds up to kSlabChunkMost
// (below the system allocator's threshold for mapping blocks of their own); a chunk whose blocks
// are all free goes back to the system at once, but for the open chunk, which is cut to the least
// size and stays open. A block's chunk is found by address in a sorted table, and the caller
// gives the size when freeing, so blocks need no header. Larger blocks go to MemAlloc unchanged.
// Single-threaded, like the engine (objects are made and freed on the GUI thread only).
#include <cstddef>
#include <cstdint>

constexpr uint32_t kSlabGranule = 8;
constexpr uint32_t kSlabLeastBlock = 32; // a free block holds its links, chunk and size
constexpr uint32_t kSlabLargestBlock = 1024;
constexpr uint32_t kSlabClassCount = kSlabLargestBlock / kSlabGranule;
constexpr uint32_t kSlabChunkLeast = 4096;
constexpr uint32_t kSlabChunkMost = 65536;

struct SlabChunk;
struct SlabFreeBlock;

struct BlockSlab {
    SlabFreeBlock* freeBlocks[kSlabClassCount]; // by rounded size / kSlabGranule - 1
    SlabChunk* open;                            // where new blocks are carved; null when none
    SlabChunk** chunks;                         // every chunk, by address; null while none
    uint32_t chunkCount;
    uint32_t chunkCapacity;
    size_t held; // bytes of the chunks, headers included
};

// A zero-initialised BlockSlab is empty and ready.
// Flags as for MemAlloc (MemZero zeroes the block; MemNoReserve keeps the reserves). Every block
// is first put to MemMayAllocate with its size, so that a simulated shortage fails it as it
// would fail a block of its own. Null when out of memory.
void* SlabAlloc(BlockSlab* slab, size_t size, unsigned flags);
// The size given when the block was allocated. Null is accepted.
void SlabFree(BlockSlab* slab, void* block, size_t size);
// Gives back the open chunk of a slab whose blocks are all free; does nothing otherwise.
void SlabRelease(BlockSlab* slab);
// True for a block carved from one of the slab's chunks, in use or free.
bool SlabOwns(const BlockSlab* slab, const void* block);
size_t SlabBytesHeld(const BlockSlab* slab);
uint32_t SlabChunkCount(const BlockSlab* slab);

// The engine's object records. Under AddressSanitizer these are plain MemAlloc blocks, so that a
// freed object stays poisoned instead of being handed out again at once.
void* ObjBlockAlloc(size_t size, unsigned flags);
void ObjBlockFree(void* block, size_t size);
