// Painting a sketch of segments and circles into a view canvas, plain and anti-aliased, on a
// plain screen and on one of pixel ratio 2; time per object.
#include "engine/core/paint.h"

#include "bench/bench_support.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "platform/qt/canvas.h"
#include "tests/support/engine_env.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

// objects / 2 segments and objects / 2 circles scattered over an 800 x 600 view.
struct PaintedSketch {
    SketchRecord* sketch;
    // Holds whatever SketchSetCurrent handed back, so the destructor can make it current again.
    SketchRecord* previous;
    ViewCanvasQt canvas;
    PaintedSketch(int64_t objects, double pixelRatio) {
        sketch = SketchCreate(uint32_t(objects * 8 + 1024), nullptr);
        // Build and FreePoint are given no sketch, so this one has to be current before the loop
        // below starts.
        previous = SketchSetCurrent(sketch);
        PortDefaultPalette(sketch->colors);
        sketch->colors[7] = 0xFFFFFF;
        // The fixed seed makes repeated runs of one build paint the same scattered figures, which
        // keeps their times comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(0, 800), y(0, 600), r(5, 80);
        // Each pass adds one segment and one circle, so 1000 objects take 500 passes. The four
        // free points made per pass come on top and are not in that count.
        for (int64_t i = 0; i < objects / 2; ++i) {
            Build(ProdSegment, FreePoint(x(random), y(random)), FreePoint(x(random), y(random)));
            const double cx = x(random), cy = y(random);
            // The second point lies level with the first and 5 to 80 to its right, so that
            // distance is the radius. Near an edge a circle reaches outside the view: cx 790 with
            // 60 drawn puts the point at 850.
            Build(ProdCircleByPoint, FreePoint(cx, cy), FreePoint(cx + r(random), cy));
        }
        canvas.clientRect = {0, 0, 800, 600};
        canvas.pixelRatio = pixelRatio;
        PortBeginCanvas(&canvas);
        PortPickHighlightColor(sketch, &canvas);
    }
    ~PaintedSketch() {
        PortReleaseCanvasBuffers(&canvas, nullptr);
        // The earlier sketch becomes current before this one is destroyed, so the current sketch
        // is never a destroyed one.
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }
    void Paint() {
        ShortRect r = {0, 0, 800, 600};
        // Set again for each pass, like the local r, so every timed pass starts from the full view
        // whatever the previous one did to either rectangle.
        canvas.updateRect = {0, 0, 800, 600};
        PortBeginDrawPass(&canvas, &r, nullptr);
        SketchPaintWindow(&canvas, &r);
        PortEndDrawPass(&canvas, &r);
    }
};

void PaintSketch(benchmark::State& state, int antiAliasing, double pixelRatio = 1.0) {
    const int64_t objects = state.range(0);
    PaintedSketch painted(objects, pixelRatio);
    // The preference is global to the process; without restoring it after the loop, this setting
    // would leak into whatever runs next.
    const int old = PrefsGlobal().antiAliasing;
    PrefsGlobal().antiAliasing = antiAliasing;
    for (auto _ : state)
        painted.Paint();
    PrefsGlobal().antiAliasing = old;
    // Every segment and circle counts, with its two defining points.
    state.counters["per_object"] =
        benchmark::Counter(double(objects), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_PaintPlain(benchmark::State& state) { PaintSketch(state, 0); }
void BM_PaintAntialiased(benchmark::State& state) { PaintSketch(state, 2); }
void BM_PaintPlainAtRatio2(benchmark::State& state) { PaintSketch(state, 0, 2.0); }
void BM_PaintAntialiasedAtRatio2(benchmark::State& state) { PaintSketch(state, 2, 2.0); }

BENCHMARK(BM_PaintPlain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAntialiased)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPlainAtRatio2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAntialiasedAtRatio2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
