#pragma once
// Objects made in the current sketch as the construction commands make them, for the tests of
// every layer above the objects.
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/objects/point.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace testsupport {

// A pointer list of the objects in order, as a production takes its parents.
inline PtrList ObjectList(std::initializer_list<ObjectRecord*> items) {
    PtrList l = 0;
    EXPECT_EQ(PtrListNew(int(items.size()), int(items.size()), &l), 1);
    int i = 0;
    for (ObjectRecord* o : items)
        PtrListItems(l)[i++] = o;
    return l;
}

// A free point; recordUndo makes its construction one step.
inline ObjectRecord* FreePoint(double x, double y, int recordUndo = 0) {
    int16_t code = -1;
    ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, recordUndo, &code);
    EXPECT_NE(o, nullptr);
    if (o) PointSetPosition(o, x, y, 1, nullptr, 0);
    return o;
}

// An object of the production on the parents (no list for none), computed once; recordUndo
// makes its construction one step.
inline ObjectRecord* MakeObject(int production, std::initializer_list<ObjectRecord*> parents,
                                PtrList params = 0, void* init = nullptr, int recordUndo = 0) {
    int16_t code = -1;
    const PtrList list = parents.size() ? ObjectList(parents) : 0;
    ObjectRecord* o = ObjCreate(production, init, list, params, 1, recordUndo, &code);
    EXPECT_NE(o, nullptr) << ProductionTable[production].name;
    if (o) ObjUpdate(o, nullptr, 1);
    return o;
}

// Selects the objects in order, so that the last one is the latest selected.
inline void SelectInOrder(std::initializer_list<ObjectRecord*> objects) {
    SelClear();
    for (ObjectRecord* o : objects)
        SelAdd(o);
}

// How many steps the sketch's undo list holds.
inline int UndoStepCount(const SketchRecord* sketch) {
    int n = 0;
    for (UndoRecord* r = sketch->undoLast; r; r = UndoRecordPrev(r))
        ++n;
    return n;
}

} // namespace testsupport
