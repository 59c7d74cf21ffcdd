#pragma once
// Pointer lists: small counted lists of pointers kept in one relocatable pool per sketch.
//
// The pool is one block that may move whenever it grows, so everything inside it is addressed
// by a byte offset from its start (0 = none). A list handle is such an offset and survives the
// pool moving; an items address taken from a handle does NOT survive the next allocation in the
// pool. Every list function works on the current pool (see PtrPoolSwap).
//
// Layout, in slots of one pointer each: the header takes two slots; then blocks.
//   list block: slot 0 = 16-bit capacity, 16-bit count; then capacity item slots.
//   free block: slot 0 = 32-bit offset of the next free block (0 = last); slot 1 = 32-bit size;
//               it spans size + 1 slots. Free blocks chain in ascending address order and are
//               never adjacent.
#include <cstdint>
#include <cstring>

constexpr uint32_t kPtrSlot = sizeof(void*);
constexpr uint32_t kPtrPoolHeader = 2 * kPtrSlot;
constexpr int kPtrListMaxCapacity = 0xFFFF;
// The pool grows by this many slots at a time, or by a quarter of its size when that is more.
constexpr uint32_t kPtrPoolGrowSlots = 2048;

struct PtrPool {
    uint32_t firstFree; // lowest free block, 0 when none
    uint32_t size;      // bytes, header included
};

using PtrList = uint32_t; // handle: the list block's offset in the pool, 0 = no list

// Creates a pool (not made current) with room for `slots` slots after the header (1024 when
// fewer than 4 are asked); all of it one free block. 0 when out of memory.
int PtrPoolNew(PtrPool** pool, uint32_t slots);
// Frees the current pool; no pool is current afterwards.
void PtrPoolFree();
// Makes a pool (or none) current; returns the previous one.
PtrPool* PtrPoolSwap(PtrPool* pool);
PtrPool* PtrPoolCurrent();

// Allocates a list with at least the capacity (2 at least) and the given count (items not
// cleared). 0 with *handle = 0 when out of memory or above kPtrListMaxCapacity.
int PtrListNew(int capacity, int count, PtrList* handle);
// Returns the list to the pool and clears the handle; a 0 handle is accepted.
void PtrListFree(PtrList* handle);
// Appends, growing the list when full (creating it when the handle is 0). 0 when out of memory
// or when the list is at kPtrListMaxCapacity; the old list is kept then.
int PtrListAppend(PtrList* handle, void* item);
// Removes the first occurrence; keepOrder shifts the rest down, else the last item fills the hole.
void PtrListRemove(PtrList handle, const void* item, bool keepOrder);
// Same items in the same order, or (with allowReverse) in reverse order, which sets *reversed.
bool PtrListsSame(PtrList a, PtrList b, bool allowReverse, int* reversed);

// A list's items and count read in place, for loops that make no allocation meanwhile (the
// pool cannot move under them); the handle is not 0.
inline void* const* PtrListItemsIn(const PtrPool* pool, PtrList handle, int* count) {
    const auto* block = reinterpret_cast<const unsigned char*>(pool) + handle;
    uint16_t n;
    std::memcpy(&n, block + 2, sizeof n);
    *count = n;
    return reinterpret_cast<void* const*>(block + kPtrSlot);
}

void** PtrListItems(PtrList handle);
int PtrListCapacityCount(PtrList handle, int* count);
void** PtrListItemsCount(PtrList handle, int* count);
void* PtrListItemAt(PtrList handle, int i);
// Clamped to 0..capacity.
void PtrListSetCount(PtrList handle, int n);
int PtrListIndexOf(PtrList handle, const void* item);
// Items that differ from their cyclic predecessor; 0 for an empty list, else at least 1.
int PtrListDistinctCount(PtrList handle);
// A new list without repeats (cyclic: without runs, and without a last equal to the first).
// 0 and *count = 0 for an empty list or when out of memory.
PtrList PtrListCopyUnique(PtrList handle, bool cyclic, int* count);
