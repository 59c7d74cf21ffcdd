// Recomputing every dependant of one dragged free point, as each drag frame does, in generated
// sketches: a chain of midpoints (each midpoint the end of the next segment) and a fan of
// segments from one point. Time per object must stay flat as the sketch grows.
#include "bench/bench_support.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "tests/support/engine_env.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>

namespace {

// A sketch of about `objects` objects and the free point every other object depends on.
struct Sketch {
    SketchRecord* sketch;
    SketchRecord* previous;
    ObjectRecord* dragged;
    int64_t objects = 0;

    Sketch(int64_t count, bool chain) {
        sketch = SketchCreate(0, nullptr);
        previous = SketchSetCurrent(sketch);
        objects = benchsupport::BuildChainOrFan(count, chain, &dragged);
    }
    ~Sketch() {
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }
};

void RecomputeDependants(benchmark::State& state, bool chain) {
    Sketch s(state.range(0), chain);
    double x = 0;
    int64_t dependants = 0;
    for (auto _ : state) {
        x += 1;
        PointSetPosition(s.dragged, x, 0, 1, nullptr, 0);
        ObjectRecord* head = s.dragged;
        head->chain = nullptr;
        dependants = ObjCollectDependants(&head, 1);
        ObjRecomputeChain(head, 1, nullptr);
        s.sketch->invalidRect = kShortRectEmpty;
        benchmark::DoNotOptimize(head);
    }
    state.counters["objects"] = static_cast<double>(s.objects);
    state.counters["dependants"] = static_cast<double>(dependants);
    // Seconds per object of the sketch, printed with an SI prefix (n = nanoseconds).
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(s.objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // And per object recomputed (a fan's free ends are walked past, not recomputed).
    state.counters["per_dependant"] = benchmark::Counter(
        static_cast<double>(dependants),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RecomputeMidpointChain(benchmark::State& state) { RecomputeDependants(state, true); }
void BM_RecomputeSegmentFan(benchmark::State& state) { RecomputeDependants(state, false); }

BENCHMARK(BM_RecomputeMidpointChain)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_RecomputeSegmentFan)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
