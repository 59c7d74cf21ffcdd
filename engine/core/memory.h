#pragma once
// Engine memory: one allocator with a two-stage emergency reserve, so that running out of memory
// is noticed while there is still room to report it and back out. Plus a few byte helpers.
#include <cstddef>
#include <cstdint>

// Allocation flags. Containers record them for their own later allocations; bits other than
// these (0x2, 0x20 are used by callers) are carried along and ignored here.
enum MemFlags : unsigned {
    MemZero = 0x4,      // zero the new block
    MemNoReserve = 0x80 // fail at once instead of releasing the reserves
};

constexpr size_t kMemSmallReserve = 10240;
constexpr size_t kMemLargeReserve = 40960;

using MemFatalExit = void (*)();

// Allocates the small then the large reserve (each only if missing); records the fatal exit.
int MemInit(MemFatalExit fatalExit);
MemFatalExit MemFatalExitRoutine();

// Null when the system has no block and no reserve is left to release (or with MemNoReserve).
void* MemAlloc(size_t size, unsigned flags);
void MemFree(void* block);
// 1 with *block updated (possibly moved); 0 with the old block untouched.
int MemRealloc(void** block, size_t newSize, bool mayUseReserves);

// Frees the large then the small reserve.
void MemReserveFree();
// Re-creates the large reserve while the small one remains; true when the large one is missing.
bool MemReserveRestore();
// True (after showing the memory alert) when memory is low; callers then refuse to start.
bool MemWarnIfLow();
bool MemReservePresent(bool large);

// Object filter that accepts everything.
int AcceptAll(const void* object, const void* context);

// Copies first byte first, so an overlapping copy upwards repeats the leading bytes.
void MemCopyBytes(const void* from, void* to, long n);
bool MemEqualBytes(const void* a, const void* b, long n);
void MemFillBytes(void* area, long n, int value);
// Tries *size bytes, halving while the request stays >= minimum; stores what was obtained (0 and
// null when nothing). Never releases the reserves for this.
void* MemAllocLargest(size_t* size, size_t minimum);

// For allocators that hand out pieces of blocks they already hold: asks the failure hook (below)
// about a piece of this size as MemAlloc asks about a block, releasing the reserves while it
// refuses (unless MemNoReserve). False when the piece must fail; always true without a hook.
bool MemMayAllocate(size_t size, unsigned flags);

// Test hook: called before every system allocation (and every MemMayAllocate) with its size;
// returning true makes that allocation fail as if the system were out of memory. Null restores
// normal behaviour.
using MemFailureHook = bool (*)(size_t size);
void MemSetFailureHook(MemFailureHook hook);
