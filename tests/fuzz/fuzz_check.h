#pragma once
// What every fuzz target shares: a broken rule stops the process, so that the fuzzer keeps the
// input that broke it, and inputs past a size limit are passed over (they find nothing a smaller
// one does not, only slowly).
#include <cstddef>
#include <cstdlib>

inline void FuzzCheck(bool ok) {
    if (!ok) std::abort();
}

constexpr size_t kFuzzInputLimit = size_t(1) << 20;
