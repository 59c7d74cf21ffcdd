// Undo and redo of the two steps that touch the most objects: one drag whose point has every
// other object as a dependant (a chain of segments and midpoints), and the deletion of a point
// together with its dependants (a fan of segments, each with its midpoint). Time per object
// must stay flat as the sketch grows.
#include "engine/core/undo.h"

#include "bench/bench_support.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/engine_startup.h"
#include "engine/objects/point.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

struct Sketch {
    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
    ObjectRecord* root = nullptr;
    explicit Sketch() {
        sketch = SketchCreate(0, nullptr);
        previous = SketchSetCurrent(sketch);
    }
    ~Sketch() {
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }
};

// Every object after the root depends on it: segment root-end, its midpoint, segment
// midpoint-end, ...
void MidpointChain(Sketch& s, int dependants) {
    s.root = FreePoint(0, 0);
    ObjectRecord* end = FreePoint(20000, 10000);
    ObjectRecord* from = s.root;
    for (int i = 0; i + 1 < dependants; i += 2)
        from = Build(ProdMidpoint, Build(ProdSegment, from, end), nullptr);
}

// The root with a segment to each of its own free points, and each segment's midpoint.
void SegmentFan(Sketch& s, int dependants) {
    s.root = FreePoint(0, 0);
    for (int i = 0; i + 1 < dependants; i += 2) {
        ObjectRecord* end = FreePoint(100 + i % 1000, 100 + i / 1000);
        Build(ProdMidpoint, Build(ProdSegment, s.root, end), nullptr);
    }
}

void PerObject(benchmark::State& state, int objects) {
    state.counters["objects"] = static_cast<double>(objects);
    // Seconds per object, printed with an SI prefix (n = nanoseconds).
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_UndoRedoDrag(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Sketch s;
    MidpointChain(s, n);
    ObjectRecord* moved[1] = {s.root};
    uint8_t* cursor = nullptr;
    UndoRecord* r = UndoBeginRecord({22, -2, 0, nullptr}, 2,
                                    kUndoObjectBytes + UndoMovedStatesBytes(moved, 1), &cursor);
    UndoPutObjectArray(&cursor, 1, moved, UndoItemMovedObjects);
    UndoPutMovedStates(&cursor, moved, 1);
    PointSetPosition(s.root, 300, 200, 1, nullptr, 0);
    s.root->chain = nullptr;
    ObjRecomputeDependants(s.root);
    UndoCommitRecord(r, 0);
    for (auto _ : state) {
        UndoStep(1);
        UndoStep(0);
        s.sketch->invalidRect = kShortRectEmpty;
    }
    PerObject(state, n);
}

void BM_UndoRedoDelete(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Sketch s;
    SegmentFan(s, n);
    ObjectRecord *head = nullptr, *tail = nullptr;
    DeleteCollect(s.root, &head, &tail);
    UndoNameSpec name{UndoItemDeleted, -1, 0, nullptr};
    UndoRecordObjects(&name, head, 0);
    for (auto _ : state) {
        UndoStep(1);
        UndoStep(0);
        s.sketch->invalidRect = kShortRectEmpty;
    }
    PerObject(state, n);
}

// The Delete command itself, then its undo.
void BM_DeleteWithDependants(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Sketch s;
    SegmentFan(s, n);
    for (auto _ : state) {
        // Undo selected what it restored; deleting from a large selection is the selection's
        // cost, not this one.
        state.PauseTiming();
        SelClear();
        state.ResumeTiming();
        ObjectRecord *head = nullptr, *tail = nullptr;
        DeleteCollect(s.root, &head, &tail);
        UndoNameSpec name{UndoItemDeleted, -1, 0, nullptr};
        UndoRecordObjects(&name, head, 0);
        UndoStep(1);
        s.sketch->invalidRect = kShortRectEmpty;
    }
    PerObject(state, n);
}

BENCHMARK(BM_UndoRedoDrag)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_UndoRedoDelete)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DeleteWithDependants)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
