/*
 * Takes blocks from the C heap and, when the heap refuses, gives back one of two spare blocks and
 * tries again. MemInit sets the spares aside; MemAlloc, MemRealloc and MemMayAllocate then use
 * them up, the large one first. MemWarnIfLow is the check made afterwards: it tries to win the
 * large spare back and alerts the user if that fails. The byte helpers at the end keep no state.
 */
#include "engine/core/memory.h"

#include "engine/core/alert.h"

#include <cstdlib>
#include <cstring>

namespace {
void* gSmall = nullptr;
void* gLarge = nullptr;
MemFatalExit gFatalExit = nullptr;
MemFailureHook gFailureHook = nullptr;

void* SystemAlloc(size_t size) {
    if (gFailureHook && gFailureHook(size)) return nullptr;
    // A request for 0 bytes asks for 1, since malloc(0) may return null and would look like a
    // failure.
    return std::malloc(size ? size : 1);
}

void* SystemRealloc(void* block, size_t size) {
    if (gFailureHook && gFailureHook(size)) return nullptr;
    // Here size 0 could also free the block, while the caller still holds its pointer.
    return std::realloc(block, size ? size : 1);
}

// Releases the large reserve if present, else the small one; false when both are gone.
bool ReleaseOneReserve() {
    if (gLarge) {
        std::free(gLarge);
        gLarge = nullptr;
        return true;
    }
    if (gSmall) {
        std::free(gSmall);
        gSmall = nullptr;
        return true;
    }
    return false;
}
} // namespace

int MemInit(MemFatalExit fatalExit) {
    if (!gSmall) gSmall = SystemAlloc(kMemSmallReserve);
    if (!gLarge) gLarge = SystemAlloc(kMemLargeReserve);
    gFatalExit = fatalExit;
    return 1;
}

MemFatalExit MemFatalExitRoutine() { return gFatalExit; }

// With both reserves present the system is asked up to three times: at first, after the large
// release and after the small one.
void* MemAlloc(size_t size, unsigned flags) {
    for (;;) {
        void* p = SystemAlloc(size);
        if (p) {
            if (flags & MemZero) std::memset(p, 0, size);
            return p;
        }
        if (flags & MemNoReserve) return nullptr;
        if (!ReleaseOneReserve()) return nullptr;
    }
}

void MemFree(void* block) { std::free(block); }

bool MemMayAllocate(size_t size, unsigned flags) {
    while (gFailureHook && gFailureHook(size))
        if ((flags & MemNoReserve) || !ReleaseOneReserve()) return false;
    return true;
}

int MemRealloc(void** block, size_t newSize, bool mayUseReserves) {
    for (;;) {
        void* p = SystemRealloc(*block, newSize);
        if (p) {
            *block = p;
            return 1;
        }
        if (!mayUseReserves || !ReleaseOneReserve()) return 0;
    }
}

void MemReserveFree() {
    std::free(gLarge);
    std::free(gSmall);
    gLarge = gSmall = nullptr;
}

bool MemReserveRestore() {
    // The large reserve comes back only while the small one is held; once both are gone, MemInit
    // has to make them again.
    if (!gLarge && gSmall) gLarge = SystemAlloc(kMemLargeReserve);
    return gLarge == nullptr;
}

bool MemWarnIfLow() {
    if (!MemReserveRestore()) return false;
    AlertShow(AlertNoMemory, 1);
    return true;
}

bool MemReservePresent(bool large) { return (large ? gLarge : gSmall) != nullptr; }

int AcceptAll(const void*, const void*) { return 1; }

void MemCopyBytes(const void* from, void* to, long n) {
    if (n <= 0) return;
    const auto* src = static_cast<const unsigned char*>(from);
    auto* dst = static_cast<unsigned char*>(to);
    // With bytes a b c d, copying 3 from offset 0 to offset 1 gives a a a a.
    if (dst > src && dst < src + n) {
        // Forward byte order matters here: the copy reads bytes it has already written.
        for (long i = 0; i < n; ++i)
            dst[i] = src[i];
        return;
    }
    std::memmove(dst, src, static_cast<size_t>(n));
}

bool MemEqualBytes(const void* a, const void* b, long n) {
    return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

void MemFillBytes(void* area, long n, int value) {
    if (n > 0) std::memset(area, value, static_cast<size_t>(n));
}

// For example, *size 1000 with minimum 200 tries 1000, 500 and 250; 125 is below the minimum, so
// the result is null and *size 0.
void* MemAllocLargest(size_t* size, size_t minimum) {
    size_t request = *size;
    while (request > 0 && request >= minimum) {
        if (void* p = MemAlloc(request, MemNoReserve)) {
            *size = request;
            return p;
        }
        request /= 2;
    }
    *size = 0;
    return nullptr;
}

void MemSetFailureHook(MemFailureHook hook) { gFailureHook = hook; }
