#pragma once
// A sparse, growable array of fixed-size elements, allocated page by page on first touch.
#include <cstdint>

struct PagedArray {
    int32_t elementSize;  // bytes, even
    int32_t pageMask;     // page size - 1
    int32_t pageShift;    // log2 of the page size
    int32_t tableLength;  // number of page slots
    void** pages;         // null = page not yet touched
    uint16_t flags;       // memory flags for every page
    int32_t highestIndex; // -1 when nothing was addressed
};

// Null when out of memory. expectedCount 0 means 100; pages hold at least 8 elements.
PagedArray* PagedArrayCreate(int32_t elementSize, int32_t expectedCount, int32_t pageCount,
                             unsigned flags);
void PagedArrayFree(PagedArray* array);
// Address of element i (zeroed on the page's first touch); null for i < 0 or out of memory.
void* PagedArrayAt(PagedArray* array, int32_t i);
int32_t PagedArrayMaxIndex(const PagedArray* array);
// Frees the pages after the one holding element n (page 0 is always kept); highest index = n.
void PagedArrayTruncate(PagedArray* array, int32_t n);
