#pragma once
// Engine memory: one allocator with a two-stage emergency reserve.
#include <cstddef>
#include <cstdint>

enum MemFlags : unsigned {
    MemZero = 0x4,      // zero the new block
    MemNoReserve = 0x80 // fail at once instead of releasing the reserves
};

using MemFatalExit = void (*)();

int MemInit(MemFatalExit fatalExit);
void* MemAlloc(size_t size, unsigned flags);
void MemFree(void* block);
int MemRealloc(void** block, size_t newSize, bool mayUseReserves);
void MemReserveFree();
bool MemReserveRestore();
bool MemWarnIfLow();
