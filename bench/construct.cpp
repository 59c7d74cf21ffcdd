// Building constructions where one point has every other object as a child (a hub): each new
// segment asks for an equal existing one among the children of its parents, and each link
// lengthens the hub's child list. Time per object must stay flat as the hub grows.
#include "bench/bench_support.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

void PerObject(benchmark::State& state, int64_t objects) {
    state.counters["time_per_object"] = benchmark::Counter(
        static_cast<double>(objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A hub and, for each other point, the segment from the hub to it: count objects in all.
void BM_CreateOnHub(benchmark::State& state) {
    const int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        SketchRecord* sketch = SketchCreate(0, nullptr);
        SketchRecord* previous = SketchSetCurrent(sketch);
        state.ResumeTiming();
        ObjectRecord* hub = FreePoint(0, 0);
        for (int64_t i = 1; i + 2 <= count; i += 2)
            Build(ProdSegment, hub, FreePoint(static_cast<double>(i % 1000), double(i / 1000)));
        state.PauseTiming();
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
        state.ResumeTiming();
    }
    PerObject(state, count);
}

// Asking again for each segment of a built hub: every request finds the existing one.
void BM_FindExistingOnHub(benchmark::State& state) {
    const int64_t count = state.range(0);
    SketchRecord* sketch = SketchCreate(0, nullptr);
    SketchRecord* previous = SketchSetCurrent(sketch);
    ObjectRecord* hub = FreePoint(0, 0);
    std::vector<ObjectRecord*> ends;
    for (int64_t i = 1; i + 2 <= count; i += 2) {
        ends.push_back(FreePoint(static_cast<double>(i % 1000), double(i / 1000)));
        Build(ProdSegment, hub, ends.back());
    }
    for (auto _ : state) {
        for (ObjectRecord* end : ends) {
            // In both orders: the reverse order is matched too.
            benchmark::DoNotOptimize(Build(ProdSegment, hub, end));
            benchmark::DoNotOptimize(Build(ProdSegment, end, hub));
        }
    }
    PerObject(state, 2 * static_cast<int64_t>(ends.size()));
    SketchSetCurrent(previous);
    SketchDestroy(sketch);
}

} // namespace

BENCHMARK(BM_CreateOnHub)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindExistingOnHub)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
