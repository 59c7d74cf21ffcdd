// A whole drag frame on a real sketch view, offscreen: a mouse move reaches the view, the drag
// recomputes what depends on the dragged point, and the invalid rectangle is repainted into the
// back buffer and shown. Sketches of scattered segments, circles and their points.
#include "bench/bench_support.h"
#include "bench/view_frames.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

// What the sketch holds: scattered segments and circles with one segment dragged, or a free
// point that every other object depends on (a chain of midpoints or a fan of segments).
enum Shape { Scattered, Chain, Fan };

// Objects in the sketch; the point that is dragged goes to dragged.
void Populate(Shape shape, int64_t objects, ObjectRecord** dragged) {
    if (shape != Scattered) {
        benchsupport::BuildChainOrFan(objects, shape == Chain, dragged);
        PointSetPosition(*dragged, 300, 250, 1, nullptr, 0);
        return;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 700), y(0, 500), r(5, 80);
    // Every segment and circle comes with its two points: four objects.
    for (int64_t i = 0; i + 4 <= objects - 3; i += 4) {
        if (i % 8 == 0) {
            Build(ProdSegment, FreePoint(x(random), y(random)), FreePoint(x(random), y(random)));
        } else {
            const double cx = x(random), cy = y(random);
            Build(ProdCircleByPoint, FreePoint(cx, cy), FreePoint(cx + r(random), cy));
        }
    }
    *dragged = FreePoint(300, 250);
    Build(ProdSegment, *dragged, FreePoint(360, 260));
}

// Arguments: objects, shape, anti-aliasing preference (0 never, 2 always), and how a repaint is
// painted (1 in tiles on threads, 0 on one thread).
void ViewDragFrame(benchmark::State& state) {
    const int64_t objects = state.range(0);
    const Shape shape = static_cast<Shape>(state.range(1));
    auto populate = [&] {
        ObjectRecord* dragged = nullptr;
        Populate(shape, objects, &dragged);
        return dragged;
    };
    viewframes::Run(state, populate, objects, int(state.range(2)),
                    viewframes::Painting(state.range(3)), 1000, 800);
}

BENCHMARK(ViewDragFrame)
    ->ArgNames({"objects", "shape", "aa", "tiles"})
    ->Args({1000, Scattered, 2, 1})
    ->Args({10000, Scattered, 2, 1})
    ->ArgsProduct({{1000, 10000, 100000}, {Chain, Fan}, {0}, {1}})
    ->ArgsProduct({{1000, 10000, 100000}, {Chain, Fan}, {2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
