// Drawing-layer rings: one circular doubly linked ring of objects per layer, headed from the
// sketch. Painting walks each ring from its first object, so later objects are drawn on top.
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"

namespace {
// Points and straight objects: A = free points and rays, B = draggable points and segments
// (drawn last), C = the rest.
enum RingGroup { GroupA, GroupB, GroupRest };

// Decides where ObjLayerInsert puts an object within its layer. The production is checked before
// it indexes the table, so a point with an invalid one falls into GroupRest.
RingGroup GroupOf(const ObjectRecord* o) {
    if (o->kind == KindPoint) {
        if (o->production == ProdIndependent) return GroupA;
        if (ProductionIsValid(o->production) &&
            (ProductionTable[o->production].flags & ProdFlagDraggable))
            return GroupB;
        return GroupRest;
    }
    if (o->kind == KindStraight) {
        if (o->type == TypeRay) return GroupA;
        if (o->type == TypeSegment) return GroupB;
    }
    return GroupRest;
}

// The object's own links come first because after->ringNext still names the old successor;
// overwriting it earlier would lose the rest of the ring.
void InsertAfter(ObjectRecord* object, ObjectRecord* after) {
    object->ringPrev = after;
    object->ringNext = after->ringNext;
    after->ringNext->ringPrev = object;
    after->ringNext = object;
}
} // namespace

int ObjSortLayerOf(const ObjectRecord* object) {
    int layer = KindTable[object->kind].layer;
    if (layer != KindLayerPerObject) return layer;
    // An iteration image takes the layer of its first parent, found by recursion when that parent
    // is an image too.
    if (object->kind == KindIterImage) {
        ObjectRecord* pre = ObjParent(object, 0);
        if (!pre) return 10;
        layer = ObjSortLayerOf(pre);
        if (pre->kind == KindPoint) PortAdjustLayerCode(&layer, 1);
        return layer;
    }
    if (object->kind == KindSampledCurve && CoreHooksTable.curveLayer)
        return CoreHooksTable.curveLayer(object);
    return 6;
}

void ObjLayerInsert(ObjectRecord* object) {
    SketchRecord* sketch = CurrentSketch;
    int layer = ObjSortLayerOf(object);
    if (layer < 0 || layer >= kSketchLayerCount) return;
    ObjectRecord*& head = sketch->layerRing[layer];
    if (!head) {
        object->ringPrev = object->ringNext = object;
        head = object;
        return;
    }
    ObjectRecord* last = head->ringPrev;
    switch (GroupOf(object)) {
    case GroupB:
        InsertAfter(object, last);
        break;
    case GroupA: {
        if (GroupOf(head) == GroupB) {
            InsertAfter(object, last);
            head = object;
            break;
        }
        // Steps back over the GroupB objects at the end of the ring. From head R, A1, B1, B2 it
        // stops at A1, giving R, A1, new, B1, B2. The head is not GroupB here, so the walk ends
        // there at the latest.
        ObjectRecord* at = last;
        while (at != head && GroupOf(at) == GroupB)
            at = at->ringPrev;
        InsertAfter(object, at);
        break;
    }
    case GroupRest:
        InsertAfter(object, last);
        // A colour-controlled copy lies on its object, which would hide it from beneath.
        if (object->production != ProdParamColor) head = object;
        break;
    }
}

void ObjLayerRemove(ObjectRecord* object) {
    SketchRecord* sketch = CurrentSketch;
    if (object->ringNext == ObjNoLink()) return;
    // Every layer is searched instead of asking ObjSortLayerOf, whose answer may have changed
    // since the object was inserted. ObjRelayer depends on this.
    for (int layer = 0; layer < kSketchLayerCount; ++layer) {
        if (sketch->layerRing[layer] == object)
            sketch->layerRing[layer] = object->ringNext == object ? nullptr : object->ringNext;
        if (sketch->lastSelected[layer] == object) sketch->lastSelected[layer] = nullptr;
    }
    object->ringPrev->ringNext = object->ringNext;
    object->ringNext->ringPrev = object->ringPrev;
    // ObjNoLink marks the object as being in no ring, so a second removal returns at once.
    object->ringPrev = object->ringNext = ObjNoLink();
}

// The object is inserted as if new, so it can lose its place in the drawing order even when its
// layer stays the same.
void ObjRelayer(ObjectRecord* object) {
    ObjLayerRemove(object);
    ObjLayerInsert(object);
}
