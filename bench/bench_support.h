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
