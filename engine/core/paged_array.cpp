/*
 * Finds an element by splitting its index: the high bits pick a slot in the page table, the low
 * bits a place within that page. The table grows when an index passes its end, and a page is
 * allocated when first addressed. Growing moves only the table, so an element's address holds
 * until its page is freed by truncation or with the array.
 */
#include "engine/core/paged_array.h"

#include "engine/core/memory.h"

#include <cstring>

namespace {
// Large enough for any int32 index with the smallest page; keeps size arithmetic in range.
constexpr int32_t kMaxPageCount = 1 << 24;
} // namespace

PagedArray* PagedArrayCreate(int32_t elementSize, int32_t expectedCount, int32_t pageCount,
                             unsigned flags) {
    if (elementSize <= 0 || elementSize > (1 << 24) || pageCount > kMaxPageCount ||
        expectedCount < 0)
        return nullptr;
    auto* a = static_cast<PagedArray*>(MemAlloc(sizeof(PagedArray), flags & ~MemZero));
    if (!a) return nullptr;
    a->elementSize = (elementSize + 1) & ~1;
    int32_t pageSize = 8;
    int32_t shift = 3;
    while (pageSize < pageCount) {
        pageSize <<= 1;
        ++shift;
    }
    a->pageMask = pageSize - 1;
    a->pageShift = shift;
    int32_t expected = expectedCount ? expectedCount : 100;
    // Room for twice the expected count: 100 expected with pages of 8 gives 200 / 8 = 25 slots.
    // The doubling is done in 64 bits because it could overflow an int32.
    int64_t length = 2 * static_cast<int64_t>(expected) / pageSize;
    a->tableLength = length < 1 ? 1 : static_cast<int32_t>(length);
    a->flags = static_cast<uint16_t>(flags);
    a->highestIndex = -1;
    // Zeroed whatever the caller's flags, since a null slot is what marks a page as untouched.
    a->pages = static_cast<void**>(
        MemAlloc(sizeof(void*) * static_cast<size_t>(a->tableLength), flags | MemZero));
    if (!a->pages) {
        MemFree(a);
        return nullptr;
    }
    return a;
}

void PagedArrayFree(PagedArray* array) {
    if (!array) return;
    for (int32_t p = 0; p < array->tableLength; ++p)
        MemFree(array->pages[p]);
    MemFree(array->pages);
    MemFree(array);
}

void* PagedArrayAt(PagedArray* array, int32_t i) {
    if (!array || i < 0) return nullptr;
    int32_t page = i >> array->pageShift;
    size_t offset = static_cast<size_t>(i & array->pageMask) * array->elementSize;
    if (page >= array->tableLength) {
        // A quarter more, or just enough for a farther page: 25 slots become 31 for page 25, but
        // 41 for page 40.
        int32_t length = array->tableLength + array->tableLength / 4;
        if (length <= page) length = page + 1;
        void* table = array->pages;
        if (!MemRealloc(&table, sizeof(void*) * static_cast<size_t>(length), true)) return nullptr;
        array->pages = static_cast<void**>(table);
        std::memset(array->pages + array->tableLength, 0,
                    sizeof(void*) * static_cast<size_t>(length - array->tableLength));
        array->tableLength = length;
    }
    if (!array->pages[page]) {
        size_t bytes = static_cast<size_t>(array->pageMask + 1) * array->elementSize;
        void* block = MemAlloc(bytes, array->flags | MemZero);
        if (!block) return nullptr;
        array->pages[page] = block;
    }
    // Asking for an address is enough to raise the highest index, even if nothing is written
    // there.
    if (i > array->highestIndex) array->highestIndex = i;
    return static_cast<char*>(array->pages[page]) + offset;
}

int32_t PagedArrayMaxIndex(const PagedArray* array) { return array ? array->highestIndex : -1; }

void PagedArrayTruncate(PagedArray* array, int32_t n) {
    if (!array) return;
    // With pages of 8, n = 20 keeps pages 0 to 2; elements 21 to 23 share page 2 and keep their
    // contents.
    int32_t keep = n < 0 ? 0 : n >> array->pageShift;
    for (int32_t p = keep + 1; p < array->tableLength; ++p) {
        MemFree(array->pages[p]);
        array->pages[p] = nullptr;
    }
    array->highestIndex = n < -1 ? -1 : n;
}
