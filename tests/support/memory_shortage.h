#pragma once
// A simulated memory shortage: while one lives, every engine allocation from the n-th on fails,
// the reserves included. The reserves it used up are made again when it goes.
#include "engine/core/memory.h"

namespace testsupport {

class MemoryShortage {
public:
    explicit MemoryShortage(int n) {
        Left() = n;
        MemSetFailureHook(Fail);
    }
    ~MemoryShortage() {
        MemSetFailureHook(nullptr);
        Left() = -1;
        MemInit(MemFatalExitRoutine());
    }
    MemoryShortage(const MemoryShortage&) = delete;
    MemoryShortage& operator=(const MemoryShortage&) = delete;

private:
    static int& Left() {
        static int left = -1;
        return left;
    }
    static bool Fail(size_t) {
        if (Left() < 0) return false;
        if (Left() == 0) return true;
        --Left();
        return false;
    }
};

} // namespace testsupport
