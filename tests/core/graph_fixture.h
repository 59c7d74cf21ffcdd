#pragma once
// A sketch of free points, segments and midpoints on the engine as start-up assembles it, for
// the object-graph, selection, painting and marks tests. These tests observe the order in
// which objects are computed and drawn, so the routines they meet are logged on the way.
#include "engine/core/command_groups.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "tests/support/restore.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace graphtest {

inline std::vector<ObjectRecord*>& ComputeLog() {
    static std::vector<ObjectRecord*> log;
    return log;
}

// What the draw routines saw, as "D:<name>", "H:<name>" and "P:<name>".
inline std::vector<std::string>& DrawLog() {
    static std::vector<std::string> log;
    return log;
}

inline std::string NameOf(const ObjectRecord* o) {
    return o->label.length == 0 ? std::string(o->label.inlineText) : std::string(o->label.text);
}

inline PointData& Pt(ObjectRecord* o) { return *PointDataOf(o); }

// The routines start-up installed, which the logging ones below call.
inline std::array<ProductionDef, ProdCount>& RealProductions() {
    static std::array<ProductionDef, ProdCount> rows;
    return rows;
}
inline std::array<KindDef, KindCount>& RealKinds() {
    static std::array<KindDef, KindCount> rows;
    return rows;
}

inline int LoggedCompute(ObjectRecord* o, ObjectRecord* const* parents) {
    ComputeLog().push_back(o);
    ProductionComputeFn real = RealProductions()[o->production].fn.compute;
    return real ? real(o, parents) : 0;
}

// The real drawing runs only into a real port; pictures, which are not built yet, have none.
inline void Draw(DrawPort* port, ObjectRecord* o) {
    DrawLog().push_back("D:" + NameOf(o));
    if (KindDrawFn real = RealKinds()[o->kind].fn.draw; real && port) real(port, o);
}
inline void Highlight(DrawPort* port, ObjectRecord* o) {
    DrawLog().push_back("H:" + NameOf(o));
    if (KindDrawFn real = RealKinds()[o->kind].fn.highlight; real && port) real(port, o);
}
inline void PrintDraw(DrawPort* port, ObjectRecord* o, double scale) {
    DrawLog().push_back("P:" + NameOf(o));
    if (KindPrintDrawFn real = RealKinds()[o->kind].fn.printDraw; real && port)
        real(port, o, scale);
}

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        RealProductions() = ProductionTable;
        RealKinds() = KindTable;
        ProductionRoutines logged;
        logged.compute = LoggedCompute;
        for (int row = 0; row < ProdCount; ++row)
            if (ProductionTable[row].fn.compute) ProductionRegister(row, logged);
        for (int kind : {int(KindPoint), int(KindStraight), int(KindPicture), int(KindText),
                         int(KindMeasure)}) {
            KindRoutines r;
            r.draw = Draw;
            r.highlight = Highlight;
            r.printDraw = PrintDraw;
            KindRegister(kind, r);
        }
        // Pictures and buttons are not built yet: objects of these kinds with no data.
        for (int kind : {int(KindPicture), int(KindButton)}) {
            KindRoutines r;
            r.init = [](ObjectRecord*, void*) { return 1; };
            r.destroy = [](ObjectRecord*) {};
            KindRegister(kind, r);
        }
        PrefsDefaults(&PrefsGlobal());
        sketch = SketchCreate(0, nullptr);
        ASSERT_NE(sketch, nullptr);
        previous = SketchSetCurrent(sketch);
        ComputeLog().clear();
        DrawLog().clear();
        CmdGroupsClear();
    }

    void TearDown() override {
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }

    static void Name(ObjectRecord* o, const char* name) {
        std::snprintf(o->label.inlineText, sizeof o->label.inlineText, "%s", name);
    }

    static PtrList List(std::initializer_list<ObjectRecord*> items) {
        PtrList l = 0;
        if (items.size() == 0) return 0;
        EXPECT_EQ(PtrListNew(static_cast<int>(items.size()), static_cast<int>(items.size()), &l),
                  1);
        int i = 0;
        for (ObjectRecord* o : items)
            PtrListItems(l)[i++] = o;
        return l;
    }

    ObjectRecord* FreePoint(double x, double y, const char* name = "") {
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        EXPECT_NE(o, nullptr);
        EXPECT_EQ(code, 0);
        Move(o, x, y);
        Name(o, name);
        ObjUpdate(o, nullptr, 1);
        return o;
    }

    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents,
                       int16_t* code = nullptr, const char* name = "", int undo = 0) {
        int16_t c = -1;
        ObjectRecord* o = ObjCreate(production, nullptr, List(parents), 0, 1, undo, &c);
        if (code) *code = c;
        if (o && c == 0) {
            Name(o, name);
            ObjUpdate(o, nullptr, 1);
        }
        return o;
    }

    // An independent object of the kind and type, named, as an object without a construction
    // tool stands.
    ObjectRecord* Independent(int kind, int type, const char* name) {
        ObjectSpec spec{ProdIndependent, 0, 0, kind, 1, type, 0};
        int16_t code;
        ObjectRecord* o = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
        EXPECT_NE(o, nullptr);
        Name(o, name);
        ObjUpdate(o, nullptr, 1);
        return o;
    }

    // Places a free point as a drag does.
    static void Move(ObjectRecord* point, double x, double y) {
        PointSetPosition(point, x, y, 1, nullptr, 0);
    }

    static std::vector<ObjectRecord*> Children(const ObjectRecord* o) {
        int n = 0;
        ObjectRecord* const* c = ObjChildren(o, &n);
        return std::vector<ObjectRecord*>(c, c + n);
    }

    std::vector<ObjectRecord*> ObjectList() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            v.push_back(o);
        return v;
    }

    std::vector<std::string> Ring(int layer) const {
        std::vector<std::string> v;
        ObjectRecord* head = sketch->layerRing[layer];
        if (!head) return v;
        ObjectRecord* o = head;
        do {
            v.push_back(NameOf(o));
            EXPECT_EQ(o->ringNext->ringPrev, o);
            o = o->ringNext;
        } while (o != head);
        return v;
    }

    // Put back after TearDown, once the objects made with these routines are gone.
    testsupport::RestoreRoutineTables routines;
    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
};

} // namespace graphtest
