#include "engine/core/memory.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/alert.h"

namespace {
constexpr size_t kSmallReserve = 10240;
constexpr size_t kLargeReserve = 40960;
void* gSmall = nullptr;
void* gLarge = nullptr;
MemFatalExit gFatalExit = nullptr;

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
    if (!gSmall) gSmall = std::malloc(kSmallReserve);
    if (!gLarge) gLarge = std::malloc(kLargeReserve);
    gFatalExit = fatalExit;
    return 1;
}

void* MemAlloc(size_t size, unsigned flags) {
    for (;;) {
        void* p = std::malloc(size ? size : 1);
        if (p) {
            if (flags & MemZero) std::memset(p, 0, size);
            return p;
        }
        if (flags & MemNoReserve) return nullptr;
        if (!ReleaseOneReserve()) return nullptr;
    }
}

void MemFree(void* block) { std::free(block); }

int MemRealloc(void** block, size_t newSize, bool mayUseReserves) {
    for (;;) {
        void* p = std::realloc(*block, newSize ? newSize : 1);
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
    if (!gLarge && gSmall) gLarge = std::malloc(kLargeReserve);
    return gLarge == nullptr;
}

bool MemWarnIfLow() {
    if (!MemReserveRestore()) return false;
    AlertShow(AlertNoMemory, 1);
    return true;
}
