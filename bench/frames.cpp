// Drag frames of whole sketches in the real program's view, offscreen: a mouse move reaches the
// view, the drag recomputes what depends on the dragged point, and the view repaints. Beside the
// bare chain and fan, a sketch as people make them: every point labelled, distance and area
// measurements, captions of formatted text, a locus and a function plot, all moving with the
// dragged point. Wall time per frame, and the CPU time of every thread of the process per frame
// (cpu_all), against the same frame painted on one thread.
#include "bench/bench_support.h"
#include "bench/view_frames.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/expr.h"
#include "engine/objects/locus.h"
#include "engine/objects/point.h"
#include "engine/objects/text_kinds.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

namespace {

using benchsupport::Build;
using benchsupport::FreePoint;

enum Shape { Chain, Fan, Real };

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

// Arguments: objects, shape, anti-aliasing preference (0 never, 2 always), and how passes are
// painted (1 in tiles on threads, 0 on one thread, 2 in tiles each frame compared with one
// painted on one thread: cpu_ratio). The view is about the program's maximised on a common
// screen.
void Frame(benchmark::State& state) {
    const int64_t objects = state.range(0);
    const Shape shape = static_cast<Shape>(state.range(1));
    auto populate = [&] {
        ObjectRecord* dragged = nullptr;
        if (shape == Real) {
            BuildReal(objects, &dragged);
        } else {
            benchsupport::BuildChainOrFan(objects, shape == Chain, &dragged);
            PointSetPosition(dragged, 300, 250, 1, nullptr, 0);
        }
        return dragged;
    };
    viewframes::Run(state, populate, objects, int(state.range(2)),
                    viewframes::Painting(state.range(3)), 1280, 1000);
}

BENCHMARK(Frame)
    ->ArgNames({"objects", "shape", "aa", "tiles"})
    ->ArgsProduct({{1000, 10000, 100000}, {Chain, Fan, Real}, {0, 2}, {1, 0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchsupport::Main(argc, argv); }
