// Drag frames of whole sketches in the real program's view, offscreen: a mouse move reaches the
// view, the drag recomputes what depends on the dragged point, and the view repaints. Beside the
// bare chain and fan, a sketch as people make them: every point labelled, distance and area
// measurements, captions of formatted text, a locus and a function plot, all moving with the
// dragged point. Wall time per frame, and the CPU time of every thread of the process per frame
// (cpu_all), against the same frame painted on one thread.
#include "bench/bench_support.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/expr.h"
#include "engine/objects/locus.h"
#include "engine/objects/point.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/tiled_paint.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>
#include <sys/resource.h>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

uint64_t gNow = 1000000;

enum Shape { Chain, Fan, Real };

// User and system time of every thread of the process, in seconds.
double ProcessCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

ObjectRecord* Function(std::initializer_list<uint16_t> tokens) {
    auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    if (!r || CalcInitExpression(r, ExprKindYofX) != 1) return nullptr;
    MemFree(r->expression.tokens);
    r->expression.kind = ExprKindYofX;
    r->expression.count = int32_t(tokens.size());
    r->expression.tokens =
        static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * (tokens.size() + 1), 0));
    std::memcpy(r->expression.tokens, tokens.begin(), sizeof(uint16_t) * tokens.size());
    const ObjectSpec spec{ProdIndependent, 0, 0, KindCalc, 1, TypeFunction, 0};
    int16_t code = 0;
    ObjectRecord* o = ObjCreateFull(spec, r, 0, 0, nullptr, &code, 0);
    MemFree(r);
    if (o) ObjUpdate(o, nullptr, 1);
    return o;
}

// A caption of formatted text (a fraction beside plain words) at a place.
void Caption(int x, int y) {
    MfsStyle style;
    std::memcpy(style.attr, PrefsGlobal().textStyles[1], sizeof style.attr);
    TextCreationRecord record;
    if (!TextObjCreateDefault(&record, &style, x, y)) return;
    MfsNode* tree = nullptr;
    if (MfsParse(&tree, "<T'Area of the fan '><SW2<T2xab>>", nullptr) == MfsParseOk && tree) {
        MfsNodeFree(record.tree);
        record.tree = tree;
    }
    const ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
    int16_t code = -1;
    ObjectRecord* caption = ObjCreateFull(spec, &record, 0, 0, nullptr, &code, 1);
    MfsNodeFree(record.tree);
    if (!caption) return;
    caption->exists = 1;
    TextObjBounds(caption);
}

// About `objects` objects over the view: segments from the dragged point to labelled points
// spread over it, a length measured on every hundredth, small labelled triangles with their
// areas measured, a caption for every 500 objects, one locus and one function plot that follow
// the dragged point. Measured things come first: their texts are placed clear of the others.
void BuildReal(int64_t objects, ObjectRecord** dragged) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(10, 1150), y(10, 780), near(-30, 30);
    *dragged = FreePoint(300, 250);
    LabelShow(*dragged, 1, nullptr, 0);
    int64_t made = 1;
    auto labelled = [&](double px, double py) {
        ObjectRecord* p = FreePoint(px, py);
        LabelShow(p, 1, nullptr, 0);
        ++made;
        return p;
    };
    int16_t code = 0;
    for (int64_t i = 0; i < objects / 100; ++i) {
        Build(ProdMeasureLength, Build(ProdSegment, *dragged, labelled(x(random), y(random))));
        made += 2;
    }
    for (int64_t i = 0; i < objects / 200; ++i) {
        const double cx = x(random), cy = y(random);
        PtrList corners = 0;
        PtrListNew(3, 3, &corners);
        for (int k = 0; k < 3; ++k)
            PtrListItems(corners)[k] = labelled(cx + near(random), cy + near(random));
        ObjectRecord* triangle = ObjCreate(ProdPolygon, nullptr, corners, 0, 1, 0, &code);
        if (!triangle) continue;
        ObjUpdate(triangle, nullptr, 1);
        Build(ProdMeasureArea, triangle);
        made += 2;
    }
    for (int64_t i = 0; i < std::max<int64_t>(objects / 500, 1); ++i, ++made)
        Caption(int(x(random)), int(y(random)));
    // The locus of the midpoint between the dragged point and a point driven round a circle.
    ObjectRecord* circle = Build(ProdCircleByPoint, FreePoint(900, 600), FreePoint(980, 600));
    PtrList params = 0, onCircle = 0;
    PtrListNew(2, 2, &params);
    const double where[2] = {1, 0};
    std::memcpy(PtrListItems(params), where, sizeof where);
    PtrListNew(1, 1, &onCircle);
    PtrListItems(onCircle)[0] = circle;
    ObjectRecord* driver = ObjCreate(ProdPointOnPath, nullptr, onCircle, params, 1, 0, &code);
    ObjUpdate(driver, nullptr, 1);
    ObjectRecord* middle = Build(ProdMidpoint, Build(ProdSegment, driver, *dragged));
    int failure = 0;
    ObjectRecord* locus = ObjCreate(
        ProdLocus, nullptr, LocusDriverChain(middle, driver, circle, &failure), 0, 1, 0, &code);
    if (locus) ObjUpdate(locus, nullptr, 1);
    // y = sin(x) on axes whose origin moves with the dragged point.
    ObjectRecord* system =
        GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
    if (ObjectRecord* f = Function({uint16_t(TokFunction + 0), TokVariable, TokClose}); f && system)
        Build(ProdFunctionPlot, f, system);
    made += 16;
    while (made + 2 <= objects) {
        Build(ProdSegment, *dragged, labelled(x(random), y(random)));
        ++made;
    }
}

// One frame per iteration: mouse move, recompute, repaint of the view's back buffer.
// Arguments: objects, shape, anti-aliasing preference (0 never, 2 always), and whether passes
// are shared out among threads (0: the one-thread paint, to compare).
void Frame(benchmark::State& state) {
    const int64_t objects = state.range(0);
    const Shape shape = static_cast<Shape>(state.range(1));
    const int32_t savedAntiAliasing = PrefsGlobal().antiAliasing;
    PrefsGlobal().antiAliasing = static_cast<int32_t>(state.range(2));
    TiledPaintSetEnabled(state.range(3) != 0);
    auto frame = std::make_unique<CMainFrame>(false);
    // The view of the program maximised on a common screen.
    frame->resize(1280, 1000);
    frame->show();
    CBrenmarkDoc* doc = frame->OnFileNew();
    CKRVView* view = doc ? doc->GetActiveView() : nullptr;
    if (!view) {
        state.SkipWithError("no view");
        return;
    }
    SketchRecord* sketch = doc->GetActiveSketch();
    ObjectRecord* dragged = nullptr;
    {
        SketchCurrentScope scope(sketch);
        if (shape == Real) {
            BuildReal(objects, &dragged);
        } else {
            benchsupport::BuildChainOrFan(objects, shape == Chain, &dragged);
            PointSetPosition(dragged, 300, 250, 1, nullptr, 0);
        }
        SketchRecomputeAll(0);
    }
    doc->InvalidateViews(false, false, true);
    QApplication::processEvents();
    PortSetClockSource([] { return gNow; });
    QWidget* surface = view->viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(surface, &e);
    };
    ToolSelectKind(ToolTranslateArrow);
    const QPoint press = view->SketchRectToDevice({300, 250, 301, 251}).topLeft();
    send(QEvent::MouseMove, press, Qt::NoButton);
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    int step = 0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        gNow += 17; // one sketch-clock frame per mouse move
        const QPoint at = press + QPoint(10 + (step++ % 2) * 3, 8);
        send(QEvent::MouseMove, at, Qt::LeftButton);
        QApplication::processEvents(); // the repaint of the invalid rectangle
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double x = PointPosition(dragged).x;
    send(QEvent::MouseButtonRelease, press + QPoint(10, 8), Qt::NoButton);
    if (x == 300) state.SkipWithError("the point was not dragged");
    state.counters["objects"] = double(objects);
    // Seconds of CPU, all threads, per frame (printed with an SI prefix: m = milliseconds).
    state.counters["cpu_all"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    PortSetClockSource(nullptr);
    frame.reset();
    PrefsGlobal().antiAliasing = savedAntiAliasing;
    TiledPaintSetEnabled(true);
}

BENCHMARK(Frame)
    ->ArgNames({"objects", "shape", "aa", "tiles"})
    ->ArgsProduct({{1000, 10000, 100000}, {Chain, Fan, Real}, {0, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
