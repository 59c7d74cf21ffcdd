#include "engine/core/ptr_pool.h"

#include "engine/core/memory.h"

#include <cstring>

namespace {
PtrPool* gPool = nullptr;
// A block on the current pool's free chain (or 0), where inserting a higher block may start its
// walk: freeing lists in address order then costs the same in a pool of any size.
uint32_t gFreeHint = 0;
constexpr uint32_t kDefaultSlots = 1024;

unsigned char* Base() { return reinterpret_cast<unsigned char*>(gPool); }

uint32_t Load32(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, Base() + offset, sizeof v);
    return v;
}
void Store32(uint32_t offset, uint32_t v) { std::memcpy(Base() + offset, &v, sizeof v); }
uint16_t Load16(uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, Base() + offset, sizeof v);
    return v;
}
void Store16(uint32_t offset, uint16_t v) { std::memcpy(Base() + offset, &v, sizeof v); }

// Free blocks.
uint32_t FreeNext(uint32_t block) { return Load32(block); }
uint32_t FreeSize(uint32_t block) { return Load32(block + kPtrSlot); }
void SetFreeNext(uint32_t block, uint32_t next) { Store32(block, next); }
void SetFreeSize(uint32_t block, uint32_t size) { Store32(block + kPtrSlot, size); }
// Offset just past a block whose size (capacity or free size) is given.
uint32_t BlockEnd(uint32_t block, uint32_t size) { return block + (size + 1) * kPtrSlot; }

// List blocks.
uint16_t Capacity(PtrList list) { return Load16(list); }
uint16_t Count(PtrList list) { return Load16(list + 2); }
void SetCapacity(PtrList list, uint32_t capacity) {
    Store16(list, static_cast<uint16_t>(capacity));
}
void SetCount(PtrList list, uint32_t count) { Store16(list + 2, static_cast<uint16_t>(count)); }
void** Items(PtrList list) { return reinterpret_cast<void**>(Base() + list + kPtrSlot); }

// Inserts a block into the free chain by address, merging it with touching free neighbours.
void FreeBlock(uint32_t block, uint32_t size) {
    uint32_t prev = 0;
    uint32_t next = gPool->firstFree;
    if (gFreeHint && gFreeHint < block) {
        prev = gFreeHint;
        next = FreeNext(prev);
    }
    while (next && next < block) {
        prev = next;
        next = FreeNext(next);
    }
    if (next && BlockEnd(block, size) == next) {
        size += FreeSize(next) + 1;
        next = FreeNext(next);
    }
    if (prev && BlockEnd(prev, FreeSize(prev)) == block) {
        SetFreeSize(prev, FreeSize(prev) + size + 1);
        SetFreeNext(prev, next);
        gFreeHint = prev;
        return;
    }
    SetFreeNext(block, next);
    SetFreeSize(block, size);
    if (prev)
        SetFreeNext(prev, block);
    else
        gPool->firstFree = block;
    gFreeHint = block;
}

// A block can hold the capacity when it is big enough and, used whole, its size still fits
// the 16-bit capacity field.
bool Fits(uint32_t size, uint32_t capacity) {
    return size >= capacity && (size <= kPtrListMaxCapacity || size >= capacity + 3);
}

// First fit from the lowest address; sets *prev to the free block before it (0 = none).
uint32_t FindFit(uint32_t capacity, uint32_t* prev) {
    *prev = 0;
    for (uint32_t b = gPool->firstFree; b; b = FreeNext(b)) {
        if (Fits(FreeSize(b), capacity)) return b;
        *prev = b;
    }
    return 0;
}

// Shrinks every list to its count plus a spare allowance when that frees at least 3 slots.
void Trim() {
    constexpr uint32_t kSpare = 4;
    uint32_t freeCursor = gPool->firstFree;
    uint32_t b = kPtrPoolHeader;
    while (b < gPool->size) {
        if (b == freeCursor) {
            freeCursor = FreeNext(b);
            b = BlockEnd(b, FreeSize(b));
            continue;
        }
        uint32_t capacity = Capacity(b);
        uint32_t target = Count(b) + kSpare;
        if (capacity >= target + 3) {
            SetCapacity(b, target);
            uint32_t tail = BlockEnd(b, target);
            FreeBlock(tail, capacity - target - 1);
            // The tail now starts a free block (possibly merged with the one after it).
            freeCursor = tail;
            b = tail;
            continue;
        }
        b = BlockEnd(b, capacity);
    }
}

// Grows the pool by one step; the new area joins the free chain at its end. A large pool grows
// by a quarter of its size, so that the moves and trims of a growing sketch stay linear.
bool Grow() {
    uint32_t slots = gPool->size / kPtrSlot / 4;
    if (slots < kPtrPoolGrowSlots) slots = kPtrPoolGrowSlots;
    uint64_t newSize = static_cast<uint64_t>(gPool->size) + uint64_t(slots) * kPtrSlot;
    if (newSize > UINT32_MAX) {
        slots = kPtrPoolGrowSlots;
        newSize = static_cast<uint64_t>(gPool->size) + kPtrPoolGrowSlots * kPtrSlot;
    }
    if (newSize > UINT32_MAX) return false;
    void* block = gPool;
    // Short of memory, the plain step may still be had (then with the reserves' help).
    bool grown = slots > kPtrPoolGrowSlots && MemRealloc(&block, size_t(newSize), false);
    if (!grown) {
        slots = kPtrPoolGrowSlots;
        newSize = static_cast<uint64_t>(gPool->size) + kPtrPoolGrowSlots * kPtrSlot;
        if (!MemRealloc(&block, static_cast<size_t>(newSize), true)) return false;
    }
    gPool = static_cast<PtrPool*>(block);
    uint32_t area = gPool->size;
    gPool->size = static_cast<uint32_t>(newSize);
    FreeBlock(area, slots - 1);
    return true;
}

PtrList AllocList(int requested) {
    if (!gPool || requested > kPtrListMaxCapacity) return 0;
    uint32_t capacity = requested < 2 ? 2 : static_cast<uint32_t>(requested);
    uint32_t prev;
    uint32_t b = FindFit(capacity, &prev);
    if (!b) {
        Trim();
        b = FindFit(capacity, &prev);
        while (!b) {
            if (!Grow()) return 0;
            b = FindFit(capacity, &prev);
        }
    }
    uint32_t size = FreeSize(b);
    uint32_t next = FreeNext(b);
    if (size >= capacity + 3) {
        uint32_t tail = BlockEnd(b, capacity);
        SetFreeNext(tail, next);
        SetFreeSize(tail, size - capacity - 1);
        next = tail;
    } else {
        capacity = size;
    }
    if (prev)
        SetFreeNext(prev, next);
    else
        gPool->firstFree = next;
    if (gFreeHint == b) gFreeHint = next;
    SetCapacity(b, capacity);
    SetCount(b, 0);
    return b;
}

bool Valid(PtrList list) { return list && gPool; }
} // namespace

int PtrPoolNew(PtrPool** pool, uint32_t slots) {
    *pool = nullptr;
    if (slots < 4) slots = kDefaultSlots;
    uint64_t bytes = kPtrPoolHeader + static_cast<uint64_t>(slots) * kPtrSlot;
    if (bytes > UINT32_MAX) return 0;
    auto* p = static_cast<PtrPool*>(MemAlloc(static_cast<size_t>(bytes), 0));
    if (!p) return 0;
    p->size = static_cast<uint32_t>(bytes);
    p->firstFree = kPtrPoolHeader;
    const uint32_t freeBlock[2] = {0, slots - 1}; // next, size
    auto* area = reinterpret_cast<unsigned char*>(p) + kPtrPoolHeader;
    std::memcpy(area, &freeBlock[0], sizeof(uint32_t));
    std::memcpy(area + kPtrSlot, &freeBlock[1], sizeof(uint32_t));
    *pool = p;
    return 1;
}

void PtrPoolFree() {
    MemFree(gPool);
    gPool = nullptr;
    gFreeHint = 0;
}

PtrPool* PtrPoolSwap(PtrPool* pool) {
    PtrPool* previous = gPool;
    if (pool != gPool) gFreeHint = 0;
    gPool = pool;
    return previous;
}

PtrPool* PtrPoolCurrent() { return gPool; }

int PtrListNew(int capacity, int count, PtrList* handle) {
    *handle = AllocList(capacity);
    if (!*handle) return 0;
    PtrListSetCount(*handle, count);
    return 1;
}

void PtrListFree(PtrList* handle) {
    if (!Valid(*handle)) return;
    FreeBlock(*handle, Capacity(*handle));
    *handle = 0;
}

int PtrListAppend(PtrList* handle, void* item) {
    if (!*handle && !PtrListNew(2, 0, handle)) return 0;
    if (!gPool) return 0;
    PtrList list = *handle;
    uint32_t capacity = Capacity(list);
    uint32_t count = Count(list);
    if (count >= capacity) {
        if (capacity >= kPtrListMaxCapacity) return 0;
        // Long lists (the children of a hub) grow by half again, so that appending stays
        // constant time however long they get.
        uint32_t step = capacity / 2 > 32 ? capacity / 2 : 32;
        uint32_t grown = capacity <= 30 ? 2 * capacity : capacity + step;
        if (grown > kPtrListMaxCapacity) grown = kPtrListMaxCapacity;
        PtrList bigger = AllocList(static_cast<int>(grown));
        if (!bigger) return 0;
        // Addresses are taken only now: the allocation may have moved the pool.
        std::memcpy(Items(bigger), Items(list), count * sizeof(void*));
        SetCount(bigger, count);
        FreeBlock(list, capacity);
        *handle = list = bigger;
    }
    Items(list)[count] = item;
    SetCount(list, count + 1);
    return 1;
}

void PtrListRemove(PtrList handle, const void* item, bool keepOrder) {
    int i = PtrListIndexOf(handle, item);
    if (i < 0) return;
    int count = Count(handle);
    void** items = Items(handle);
    if (keepOrder)
        std::memmove(items + i, items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(void*));
    else
        items[i] = items[count - 1];
    SetCount(handle, static_cast<uint32_t>(count - 1));
}

bool PtrListsSame(PtrList a, PtrList b, bool allowReverse, int* reversed) {
    if (reversed) *reversed = 0;
    int na, nb;
    void** ia = PtrListItemsCount(a, &na);
    void** ib = PtrListItemsCount(b, &nb);
    if (na != nb) return false;
    if (na == 0 || std::memcmp(ia, ib, static_cast<size_t>(na) * sizeof(void*)) == 0) return true;
    if (!allowReverse) return false;
    for (int i = 0; i < na; ++i)
        if (ia[i] != ib[na - 1 - i]) return false;
    if (reversed) *reversed = 1;
    return true;
}

void** PtrListItems(PtrList handle) { return Valid(handle) ? Items(handle) : nullptr; }

int PtrListCapacityCount(PtrList handle, int* count) {
    if (!Valid(handle)) {
        *count = 0;
        return 0;
    }
    *count = Count(handle);
    return Capacity(handle);
}

void** PtrListItemsCount(PtrList handle, int* count) {
    if (!Valid(handle)) {
        *count = 0;
        return nullptr;
    }
    *count = Count(handle);
    return Items(handle);
}

void* PtrListItemAt(PtrList handle, int i) {
    if (!Valid(handle) || i < 0 || i >= Count(handle)) return nullptr;
    return Items(handle)[i];
}

void PtrListSetCount(PtrList handle, int n) {
    if (!Valid(handle)) return;
    int capacity = Capacity(handle);
    SetCount(handle, static_cast<uint32_t>(n < 0 ? 0 : n > capacity ? capacity : n));
}

int PtrListIndexOf(PtrList handle, const void* item) {
    int count;
    void** items = PtrListItemsCount(handle, &count);
    for (int i = 0; i < count; ++i)
        if (items[i] == item) return i;
    return -1;
}

int PtrListDistinctCount(PtrList handle) {
    int count;
    void** items = PtrListItemsCount(handle, &count);
    if (count == 0) return 0;
    int distinct = 0;
    for (int i = 0; i < count; ++i)
        if (items[i] != items[i == 0 ? count - 1 : i - 1]) ++distinct;
    return distinct ? distinct : 1;
}

PtrList PtrListCopyUnique(PtrList handle, bool cyclic, int* count) {
    *count = 0;
    int n;
    PtrListItemsCount(handle, &n);
    PtrList copy = 0;
    if (n == 0 || !PtrListNew(n, 0, &copy)) return 0;
    // Both addresses are taken after the allocation, which may have moved the pool.
    void** from = Items(handle);
    void** to = Items(copy);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        void* item = from[i];
        bool drop = false;
        if (cyclic) {
            drop = kept > 0 && to[kept - 1] == item;
        } else {
            for (int j = 0; j < i && !drop; ++j)
                drop = from[j] == item;
        }
        if (!drop) to[kept++] = item;
    }
    if (cyclic && kept > 1 && to[kept - 1] == to[0]) --kept;
    SetCount(copy, static_cast<uint32_t>(kept));
    *count = kept;
    return copy;
}
