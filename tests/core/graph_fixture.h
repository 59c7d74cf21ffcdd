#pragma once
// A sketch of free points, segments and midpoints with their compute and draw routines
// registered here, for the object-graph, selection, painting and marks tests.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/interaction/command_groups.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace graphtest {

struct PointData {
    double x, y;
};
struct StraightData {
    double x1, y1, x2, y2;
};

inline std::vector<ObjectRecord*>& ComputeLog() {
    static std::vector<ObjectRecord*> log;
    return log;
}

// What the draw routines saw, as "D:<name>" and "H:<name>".
inline std::vector<std::string>& DrawLog() {
    static std::vector<std::string> log;
    return log;
}

inline std::string NameOf(const ObjectRecord* o) {
    return o->label.length == 0 ? std::string(o->label.inlineText) : std::string(o->label.text);
}

inline PointData& Pt(ObjectRecord* o) { return *static_cast<PointData*>(ObjKindData(o)); }
inline StraightData& St(ObjectRecord* o) { return *static_cast<StraightData*>(ObjKindData(o)); }

inline void PointBounds(ObjectRecord* o) {
    int16_t x = GeomPixel(Pt(o).x), y = GeomPixel(Pt(o).y);
    o->bounds = {static_cast<int16_t>(x - 3), static_cast<int16_t>(y - 3),
                 static_cast<int16_t>(x + 3), static_cast<int16_t>(y + 3)};
}

inline int ComputeFree(ObjectRecord* o, ObjectRecord* const*) {
    ComputeLog().push_back(o);
    if (o->kind == KindPoint) PointBounds(o);
    return 0;
}

inline int ComputeSegment(ObjectRecord* o, ObjectRecord* const* parents) {
    ComputeLog().push_back(o);
    // Two coinciding ends place no segment: it stops existing and keeps its last geometry.
    if (Pt(parents[0]).x == Pt(parents[1]).x && Pt(parents[0]).y == Pt(parents[1]).y) {
        o->exists = 0;
        return 0;
    }
    St(o) = {Pt(parents[0]).x, Pt(parents[0]).y, Pt(parents[1]).x, Pt(parents[1]).y};
    StraightData& s = St(o);
    o->bounds = {GeomPixel(std::fmin(s.x1, s.x2)), GeomPixel(std::fmin(s.y1, s.y2)),
                 GeomPixel(std::fmax(s.x1, s.x2) + 1), GeomPixel(std::fmax(s.y1, s.y2) + 1)};
    o->extBounds = o->bounds;
    return 0;
}

inline int ComputeMidpoint(ObjectRecord* o, ObjectRecord* const* parents) {
    ComputeLog().push_back(o);
    const StraightData& s = St(parents[0]);
    Pt(o) = {(s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2};
    PointBounds(o);
    return 0;
}

inline void Draw(DrawPort*, ObjectRecord* o) { DrawLog().push_back("D:" + NameOf(o)); }
inline void Highlight(DrawPort*, ObjectRecord* o) { DrawLog().push_back("H:" + NameOf(o)); }
inline void PrintDraw(DrawPort*, ObjectRecord* o, double) { DrawLog().push_back("P:" + NameOf(o)); }

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProductionRoutines free;
        free.compute = ComputeFree;
        ProductionRegister(ProdIndependent, free);
        ProductionRoutines seg;
        seg.compute = ComputeSegment;
        ProductionRegister(ProdSegment, seg);
        ProductionRegister(ProdRay, seg);
        ProductionRegister(ProdLine, seg);
        ProductionRoutines mid;
        mid.compute = ComputeMidpoint;
        ProductionRegister(ProdMidpoint, mid);
        for (int kind : {int(KindPoint), int(KindStraight), int(KindPicture), int(KindText),
                         int(KindMeasure)}) {
            KindRoutines r;
            r.draw = Draw;
            r.highlight = Highlight;
            r.printDraw = PrintDraw;
            KindRegister(kind, r);
        }
        for (int kind : {int(KindPicture), int(KindText), int(KindMeasure), int(KindButton)}) {
            KindRoutines r;
            r.init = [](ObjectRecord*, void*) { return 1; };
            r.destroy = [](ObjectRecord*) {};
            KindRegister(kind, r);
        }
        ObjSetKindDataSize(KindPoint, sizeof(PointData));
        ObjSetKindDataSize(KindStraight, sizeof(StraightData));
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
        KindResetRoutines();
        ProductionResetRoutines();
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
        Pt(o) = {x, y};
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

    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
};

} // namespace graphtest
