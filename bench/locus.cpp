// Recomputing a locus as each frame of a drag of one of its parents does: the locus of the
// midpoint of a point driven round a circle and a free point, with 1 000 to 10 000 samples.
// Time per sample must stay flat as the count grows.
#include "engine/objects/locus.h"

#include "bench/bench_support.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>

namespace {

void BM_LocusRecompute(benchmark::State& state) {
    SketchRecord* sketch = SketchCreate(0, nullptr);
    SketchRecord* previous = SketchSetCurrent(sketch);
    const int saved = PrefsGlobal().maxSamples;
    PrefsGlobal().maxSamples = 10000;
    using benchsupport::Build;
    using benchsupport::FreePoint;
    ObjectRecord* centre = FreePoint(300, 300);
    ObjectRecord* circle = Build(ProdCircleByPoint, centre, FreePoint(400, 300));
    int16_t code = 0;
    PtrList params = 0;
    PtrListNew(2, 2, &params);
    const double record[2] = {1, 0};
    std::memcpy(PtrListItems(params), record, sizeof record);
    PtrList onCircle = 0;
    PtrListNew(1, 1, &onCircle);
    PtrListItems(onCircle)[0] = circle;
    ObjectRecord* driver = ObjCreate(ProdPointOnPath, nullptr, onCircle, params, 1, 0, &code);
    ObjUpdate(driver, nullptr, 1);
    ObjectRecord* free = FreePoint(700, 200);
    ObjectRecord* midpoint = Build(ProdMidpoint, Build(ProdSegment, driver, free));
    int failure = 0;
    PtrList parents = LocusDriverChain(midpoint, driver, circle, &failure);
    ObjectRecord* locus = ObjCreate(ProdLocus, nullptr, parents, 0, 1, 0, &code);
    LocusSetSampleCount(locus, int(state.range(0)));
    double x = 700;
    for (auto _ : state) {
        // The free point moves; the locus follows.
        x += 1;
        PointSetPosition(free, x, 200, 1, nullptr, 0);
        ObjUpdate(locus, nullptr, 1);
        sketch->invalidRect = kShortRectEmpty;
        benchmark::DoNotOptimize(locus->bounds);
    }
    const double samples = CurveDataOf(locus)->r.count;
    state.counters["samples"] = samples;
    // Seconds per sample, printed with an SI prefix (n = nanoseconds).
    state.counters["per_sample"] = benchmark::Counter(
        samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    PrefsGlobal().maxSamples = saved;
    SketchSetCurrent(previous);
    SketchDestroy(sketch);
}

BENCHMARK(BM_LocusRecompute)->Arg(1000)->Arg(3000)->Arg(10000);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
