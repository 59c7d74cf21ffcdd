// A whole drag frame on a real sketch view, offscreen: a mouse move reaches the view, the drag
// recomputes what depends on the dragged point, and the invalid rectangle is repainted into the
// back buffer and shown. Sketches of scattered segments, circles and their points.
#include "bench/bench_support.h"
#include "bench/view_support.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/tiled_paint.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

uint64_t gNow = 1000000;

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

// One frame per iteration: mouse move, recompute, repaint of the view's back buffer.
// Arguments: objects, shape, anti-aliasing preference (0 never, 2 always), and whether an
// anti-aliased repaint is shared out among threads (0: the single-threaded paint, to compare).
void ViewDragFrame(benchmark::State& state) {
    const int64_t objects = state.range(0);
    const Shape shape = static_cast<Shape>(state.range(1));
    const int32_t savedAntiAliasing = PrefsGlobal().antiAliasing;
    PrefsGlobal().antiAliasing = static_cast<int32_t>(state.range(2));
    TiledPaintSetEnabled(state.range(3) != 0);
    benchsupport::ViewSession session(QSize(1000, 800));
    if (!session.view) {
        state.SkipWithError("no view");
        return;
    }
    ObjectRecord* dragged = nullptr;
    session.Fill([&] { Populate(shape, objects, &dragged); });
    PortSetClockSource([] { return gNow; });
    const QPoint press = session.Press(300, 250);
    int step = 0;
    for (auto _ : state) {
        gNow += 17; // one sketch-clock frame per mouse move
        const QPoint at = press + QPoint(10 + (step++ % 2) * 3, 8);
        session.Send(QEvent::MouseMove, at, Qt::LeftButton);
        QApplication::processEvents(); // the repaint of the invalid rectangle
    }
    const double x = PointPosition(dragged).x;
    session.Send(QEvent::MouseButtonRelease, press + QPoint(10, 8), Qt::NoButton);
    if (x == 300) state.SkipWithError("the point was not dragged");
    state.counters["objects"] = double(objects);
    PortSetClockSource(nullptr);
    session.frame.reset();
    PrefsGlobal().antiAliasing = savedAntiAliasing;
    TiledPaintSetEnabled(true);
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
