// A drag frame through the motion engine on the kinds start-up registers: one free point of a
// chain of midpoints (each the end of the next segment) or of a fan of segments is dragged, and
// each frame recomputes everything that depends on it. Time per dependent object must stay flat
// as the sketch grows.
#include "bench/bench_support.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/motion/drag_plan.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/objects/point.h"

#include <benchmark/benchmark.h>

namespace {

struct DragSketch {
    SketchRecord* sketch;
    SketchRecord* previous;
    ObjectRecord* dragged;
    int64_t objects = 0;

    DragSketch(int64_t count, bool chain) {
        sketch = SketchCreate(uint32_t(count * 4 + 1024), nullptr);
        previous = SketchSetCurrent(sketch);
        sketch->visibleRect = {0, 0, 800, 600};
        objects = benchsupport::BuildChainOrFan(count, chain, &dragged);
    }
    ~DragSketch() {
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }
};

void DragFrames(benchmark::State& state, bool chain) {
    DragSketch s(state.range(0), chain);
    s.dragged->chain = nullptr;
    DragPlanEntry* plan = nullptr;
    DragOrderedEntry* ordered = nullptr;
    if (!DragPlanBuild(s.dragged, 0, &plan, &ordered)) {
        state.SkipWithError("no plan");
        return;
    }
    delete[] ordered;
    if (!MotionDragBegin({0, 0}, plan, UndoNameSpec{22, -2, 0, nullptr}, nullptr, 0)) {
        state.SkipWithError("no drag");
        return;
    }
    double x = 0;
    for (auto _ : state) {
        x += 1;
        MotionDragUpdate({x, x / 2});
        MotionStepAll();
        s.sketch->invalidRect = kShortRectEmpty;
    }
    // The moving set holds the dragged point and what each frame recomputes.
    int64_t dependants = -1;
    for (ObjectRecord* o = s.sketch->motion.movingSet; o;
         o = static_cast<ObjectRecord*>(o->motionChain))
        ++dependants;
    MotionDragEnd();
    MotionBuildMovingSet(0);
    state.counters["objects"] = static_cast<double>(s.objects);
    state.counters["dependants"] = static_cast<double>(dependants);
    state.counters["per_dependant"] = benchmark::Counter(
        static_cast<double>(dependants),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DragMidpointChain(benchmark::State& state) { DragFrames(state, true); }
void BM_DragSegmentFan(benchmark::State& state) { DragFrames(state, false); }

BENCHMARK(BM_DragMidpointChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragSegmentFan)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
