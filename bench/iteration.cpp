// Recomputing an iteration as each frame of a drag of one of its pre-images does: a triangle
// whose vertices go to two triangles of midpoints (two maps), 2 to 10 levels deep, up to 2 046
// images of each side. Time per image must stay flat as the depth grows.
#include "engine/objects/iteration.h"

#include "bench/bench_support.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

void BM_IterationRecompute(benchmark::State& state) {
    SketchRecord* sketch = SketchCreate(0, nullptr);
    SketchRecord* previous = SketchSetCurrent(sketch);
    using benchsupport::Build;
    using benchsupport::FreePoint;
    ObjectRecord* a = FreePoint(100, 500);
    ObjectRecord* b = FreePoint(500, 500);
    ObjectRecord* c = FreePoint(300, 150);
    ObjectRecord* mab = Build(ProdMidpoint, Build(ProdSegment, a, b));
    ObjectRecord* mbc = Build(ProdMidpoint, Build(ProdSegment, b, c));
    ObjectRecord* mca = Build(ProdMidpoint, Build(ProdSegment, c, a));
    // Map 1: the corner triangle at A; map 2: the one at B.
    ObjectRecord* list[] = {a, b, c, a, mab, mca, mab, b, mbc};
    ObjectRecord* rule =
        IterConstruct(list, nullptr, 3, 2, uint32_t(state.range(0)), 0, 0, 0, 0, 0, nullptr);
    double x = 100;
    for (auto _ : state) {
        // The pre-image moves; the rule and its images follow.
        x += 1;
        PointSetPosition(a, x, 500, 1, nullptr, 0);
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            if (o->production != ProdIndependent) ObjUpdate(o, nullptr, 1);
        sketch->invalidRect = kShortRectEmpty;
        benchmark::DoNotOptimize(rule->bounds);
    }
    const double images = rule ? IterRuleDataOf(rule)->imageCount : 0;
    state.counters["images"] = images;
    // Seconds per image step, printed with an SI prefix (n = nanoseconds).
    state.counters["per_image"] = benchmark::Counter(
        images, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    SketchSetCurrent(previous);
    SketchDestroy(sketch);
}

BENCHMARK(BM_IterationRecompute)->Arg(2)->Arg(6)->Arg(10);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
