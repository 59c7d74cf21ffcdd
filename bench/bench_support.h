#pragma once
// What the benchmarks share: the program's start-up, and free points and objects built as the
// tools build them.
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/objects/point.h"
#include "tests/support/engine_env.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace benchsupport {

inline ObjectRecord* FreePoint(double x, double y) {
    int16_t code;
    ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
    PointSetPosition(o, x, y, 1, nullptr, 0);
    return o;
}

// An object of the production on one or two parents, computed.
inline ObjectRecord* Build(int production, ObjectRecord* a, ObjectRecord* b = nullptr) {
    PtrList parents = 0;
    PtrListNew(b ? 2 : 1, b ? 2 : 1, &parents);
    PtrListItems(parents)[0] = a;
    if (b) PtrListItems(parents)[1] = b;
    int16_t code;
    ObjectRecord* o = ObjCreate(production, nullptr, parents, 0, 1, 0, &code);
    if (o) ObjUpdate(o, nullptr, 1);
    return o;
}

// In the current sketch: a free point that about `count` objects depend on, as a chain of
// midpoints (each midpoint the end of the next segment from the point) or a fan of segments from
// it. Returns the object count; the point goes to dragged.
inline int64_t BuildChainOrFan(int64_t count, bool chain, ObjectRecord** dragged) {
    *dragged = FreePoint(0, 0);
    ObjectRecord* far = FreePoint(1000, 1000);
    int64_t objects = 2;
    if (chain) {
        ObjectRecord* end = far;
        while (objects + 2 <= count) {
            ObjectRecord* s = Build(ProdSegment, *dragged, end);
            end = Build(ProdMidpoint, s, nullptr);
            objects += 2;
        }
    } else {
        for (int64_t i = 0; objects + 2 <= count; ++i) {
            ObjectRecord* p =
                FreePoint(static_cast<double>(i % 1000), static_cast<double>(i / 1000));
            Build(ProdSegment, *dragged, p);
            objects += 2;
        }
    }
    return objects;
}

// Runs the benchmarks offscreen on the engine as the program starts it.
inline int Main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TestEngineStart();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
