// Memory held with a sketch open.
// - Per object in the engine: runs of a free point, the segment from the previous point and its
//   midpoint, as a document holds them. Bytes from the allocator's own count.
// - The whole process with a real view of the program's maximised size (1220 x 842) showing
//   100 000 objects of several shapes, drawn anti-aliased and dragged: resident and peak memory
//   as the system counts them, and what the view keeps between passes.
#include "bench/bench_support.h"
#include "bench/view_support.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "platform/qt/fill_cache.h"
#include "platform/qt/port_sketch.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_MemoryPerObject(benchmark::State& state) {
    const int64_t count = state.range(0);
    double perObject = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        SketchRecord* sketch = SketchCreate(0, nullptr);
        SketchRecord* previous = SketchSetCurrent(sketch);
        ObjectRecord* last = nullptr;
        for (int64_t i = 0; i < count;) {
            ObjectRecord* p = FreePoint(double(i * 7 % 900), double(i * 13 % 700));
            ++i;
            if (last && i + 2 <= count) {
                Build(ProdMidpoint, Build(ProdSegment, last, p));
                i += 2;
            }
            last = p;
        }
        perObject = double(HeapInUse() - before) / double(count);
        state.PauseTiming();
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
        state.ResumeTiming();
    }
    state.counters["bytes_per_object"] = perObject;
}

// A field of /proc/self/status in bytes (the system gives kB).
double StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stod(line.substr(prefix.size())) * 1024;
    return 0;
}

// The peak counts from here on (the benchmarks before left theirs).
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

enum Shape { SpreadPoints, Chain, Fan };

// Free points over the view, one of them dragged; or the chain or fan of the drag frames.
void Populate(Shape shape, int64_t objects, ObjectRecord** dragged) {
    if (shape != SpreadPoints) {
        benchsupport::BuildChainOrFan(objects, shape == Chain, dragged);
        PointSetPosition(*dragged, 300, 250, 1, nullptr, 0);
        return;
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(0, 1220), y(0, 842);
    for (int64_t i = 1; i < objects; ++i)
        FreePoint(x(random), y(random));
    *dragged = FreePoint(300, 250);
}

uint64_t gNow = 1000000;

// Arguments: objects and shape. The view is drawn anti-aliased in tiles, then dragged over 40
// frames (a drag's passes repaint other areas each time); resident and peak bytes of the process
// are read after.
void BM_ResidentWithView(benchmark::State& state) {
    const int64_t objects = state.range(0);
    const auto shape = static_cast<Shape>(state.range(1));
    const int32_t savedAntiAliasing = PrefsGlobal().antiAliasing;
    PrefsGlobal().antiAliasing = 2;
    double resident = 0, peak = 0, kept = 0, before = 0;
    for (auto _ : state) {
        ResetPeak();
        before = StatusBytes("VmRSS");
        benchsupport::ViewSession session(QSize(1000, 800));
        CKRVView* view = session.view;
        if (!view) {
            state.SkipWithError("no view");
            return;
        }
        // The view at the program's maximised size: its document window sized to give it.
        QWidget* window = view->parentWidget();
        while (window && !window->inherits("QMdiSubWindow"))
            window = window->parentWidget();
        for (int tries = 0; window && tries < 5 && view->viewport()->size() != QSize(1220, 842);
             ++tries) {
            window->resize(window->size() + QSize(1220, 842) - view->viewport()->size());
            QApplication::processEvents();
        }
        if (view->viewport()->size() != QSize(1220, 842)) {
            state.SkipWithError("the view is not 1220 x 842");
            return;
        }
        ObjectRecord* dragged = nullptr;
        session.Fill([&] { Populate(shape, objects, &dragged); });
        PortSetClockSource([] { return gNow; });
        const QPoint press = session.Press(300, 250);
        for (int step = 0; step < 40; ++step) {
            gNow += 17;
            session.Send(QEvent::MouseMove, press + QPoint(step * 7 % 300, step * 11 % 200),
                         Qt::LeftButton);
            QApplication::processEvents();
        }
        session.Send(QEvent::MouseButtonRelease, press + QPoint(10, 8), Qt::NoButton);
        QApplication::processEvents();
        PortSetClockSource(nullptr);
        resident = StatusBytes("VmRSS");
        peak = StatusBytes("VmHWM");
        kept = double(FillCoverageCache::BytesHeldByAll());
        session.frame.reset();
    }
    PrefsGlobal().antiAliasing = savedAntiAliasing;
    state.counters["VmRSS"] =
        benchmark::Counter(resident, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["VmHWM"] =
        benchmark::Counter(peak, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["rss_before"] =
        benchmark::Counter(before, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["kept_coverage"] =
        benchmark::Counter(kept, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

} // namespace

BENCHMARK(BM_MemoryPerObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentWithView)
    ->ArgNames({"objects", "shape"})
    ->ArgsProduct({{100000}, {SpreadPoints, Chain, Fan}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
