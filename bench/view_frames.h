#pragma once
// Drag frames on the real program's sketch view, offscreen: a mouse move reaches the view, the
// drag recomputes what depends on the dragged point, and the invalid rectangle is repainted into
// the back buffer and shown. For the benchmarks that link the shell.
#include "bench/view_support.h"
#include "engine/core/paint.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"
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
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace viewframes {

// User and system time of every thread of the process, in seconds.
inline double ProcessCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

inline uint64_t gNow = 1000000;

// One frame per iteration in a frame of the size, the sketch built by populate (in the sketch),
// which returns the point dragged, at (300, 250); anti-aliasing preference (0 never, 2 always),
// and how passes are painted: Tiles shared out among threads, One on one thread, or Compared:
// in tiles, each timed frame followed by an untimed one painted on one thread, so that the two
// are measured in the same moments of a busy machine (whose one-thread figures change twofold
// from one minute to the next).
// Counters: objects, and cpu_all, the CPU seconds of all threads per frame; when compared,
// cpu_one, the one-thread frames' CPU seconds, and cpu_ratio, cpu_all over cpu_one.
enum Painting { One, Tiles, Compared };
inline void Run(benchmark::State& state, const std::function<ObjectRecord*()>& populate,
                int64_t objects, int antiAliasing, Painting painting, int width, int height) {
    const bool tiles = painting != One;
    const int32_t savedAntiAliasing = PrefsGlobal().antiAliasing;
    PrefsGlobal().antiAliasing = antiAliasing;
    TiledPaintSetEnabled(tiles);
    benchsupport::ViewSession session(QSize(width, height));
    if (!session.view) {
        state.SkipWithError("no view");
        return;
    }
    ObjectRecord* dragged = nullptr;
    session.Fill([&] { dragged = populate(); });
    PortSetClockSource([] { return gNow; });
    const QPoint press = session.Press(300, 250);
    int step = 0;
    auto move = [&] {
        gNow += 17; // one sketch-clock frame per mouse move
        const QPoint at = press + QPoint(10 + (step++ % 2) * 3, 8);
        session.Send(QEvent::MouseMove, at, Qt::LeftButton);
        QApplication::processEvents(); // the repaint of the invalid rectangle
    };
    // A frame of each kind first, untimed: the first builds the tiles' devices and fills the
    // glyph and outline caches of every thread it wakes, which a drag pays once, not a frame.
    move();
    if (painting == Compared) {
        TiledPaintSetEnabled(false);
        move();
        TiledPaintSetEnabled(true);
    }
    double cpu = 0, cpuOne = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        move();
        cpu += ProcessCpuSeconds() - before;
        if (painting != Compared) continue;
        state.PauseTiming();
        TiledPaintSetEnabled(false);
        const double oneBefore = ProcessCpuSeconds();
        move();
        cpuOne += ProcessCpuSeconds() - oneBefore;
        TiledPaintSetEnabled(true);
        state.ResumeTiming();
    }
    const double x = PointPosition(dragged).x;
    session.Send(QEvent::MouseButtonRelease, press + QPoint(10, 8), Qt::NoButton);
    if (x == 300) state.SkipWithError("the point was not dragged");
    state.counters["objects"] = double(objects);
    // Printed with an SI prefix: m = milliseconds.
    state.counters["cpu_all"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    if (painting == Compared && cpuOne > 0) {
        state.counters["cpu_one"] = benchmark::Counter(cpuOne, benchmark::Counter::kAvgIterations);
        state.counters["cpu_ratio"] = cpu / cpuOne;
    }
    PortSetClockSource(nullptr);
    session.frame.reset();
    PrefsGlobal().antiAliasing = savedAntiAliasing;
    TiledPaintSetEnabled(true);
}

} // namespace viewframes
