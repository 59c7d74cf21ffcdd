// Pointer-list append and remove in pools the size of large sketches: one list per object, a
// few items each, as the parent and child lists of a construction.
#include "engine/core/ptr_pool.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {
void* Item(int64_t i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + 8 * i)); }

// A current pool holding `lists` lists of `items` items each.
struct Pool {
    std::vector<PtrList> lists;
    PtrPool* saved;
    Pool(int64_t count, int items, int capacity) {
        saved = PtrPoolSwap(nullptr);
        PtrPool* pool;
        PtrPoolNew(&pool, 0);
        PtrPoolSwap(pool);
        lists.assign(static_cast<size_t>(count), 0);
        for (int64_t i = 0; i < count; ++i) {
            PtrListNew(capacity, 0, &lists[i]);
            for (int k = 0; k < items; ++k)
                PtrListAppend(&lists[i], Item(i + k));
        }
    }
    ~Pool() {
        PtrPoolFree();
        PtrPoolSwap(saved);
    }
};

void PerOperation(benchmark::State& state, int64_t operationsPerIteration) {
    state.SetItemsProcessed(state.iterations() * operationsPerIteration);
    // Seconds per operation, printed with an SI prefix (n = nanoseconds).
    state.counters["per_op"] = benchmark::Counter(static_cast<double>(operationsPerIteration),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// Appends one item to every list where there is room (no list grows).
void BM_PtrListAppend(benchmark::State& state) {
    const int64_t n = state.range(0);
    Pool pool(n, 3, 8);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i)
            PtrListAppend(&pool.lists[i], Item(i));
        state.PauseTiming();
        for (int64_t i = 0; i < n; ++i)
            PtrListSetCount(pool.lists[i], 3);
        state.ResumeTiming();
    }
    PerOperation(state, n);
}

// Appends one item to every full list, so each append moves its list to a bigger block.
void BM_PtrListAppendGrowing(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        {
            Pool pool(n, 2, 2);
            state.ResumeTiming();
            for (int64_t i = 0; i < n; ++i)
                PtrListAppend(&pool.lists[i], Item(i));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    PerOperation(state, n);
}

// Removes an item from every list, keeping order, then puts it back (untimed).
void BM_PtrListRemove(benchmark::State& state) {
    const int64_t n = state.range(0);
    Pool pool(n, 4, 8);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i)
            PtrListRemove(pool.lists[i], Item(i + 1), true);
        state.PauseTiming();
        for (int64_t i = 0; i < n; ++i) {
            void** items = PtrListItems(pool.lists[i]);
            PtrListSetCount(pool.lists[i], 4);
            items[1] = Item(i + 1);
            items[2] = Item(i + 2);
            items[3] = Item(i + 3);
        }
        state.ResumeTiming();
    }
    PerOperation(state, n);
}

// Frees every other list and allocates it again: first fit in a fragmented pool.
void BM_PtrListFreeAndNew(benchmark::State& state) {
    const int64_t n = state.range(0);
    Pool pool(n, 2, 2);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; i += 2)
            PtrListFree(&pool.lists[i]);
        for (int64_t i = 0; i < n; i += 2)
            PtrListNew(2, 2, &pool.lists[i]);
    }
    PerOperation(state, n);
}
} // namespace

BENCHMARK(BM_PtrListAppend)->RangeMultiplier(10)->Range(100, 100000);
BENCHMARK(BM_PtrListAppendGrowing)->RangeMultiplier(10)->Range(100, 100000);
BENCHMARK(BM_PtrListRemove)->RangeMultiplier(10)->Range(100, 100000);
BENCHMARK(BM_PtrListFreeAndNew)->RangeMultiplier(10)->Range(100, 100000);

BENCHMARK_MAIN();
