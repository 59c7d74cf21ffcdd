/*
 * Keeps the current sketch's object list in an order where parents stand before children,
 * comparing places by visitStamp. A reorder numbers the list unless told not to, moves the object
 * itself if asked, then works through a stack of its children. The stamps must equal the list
 * positions whenever a move is decided, so each move restamps the span it disturbed.
 */
#include "engine/objects/construction_order.h"

#include "engine/core/object.h"
#include "engine/core/sketch.h"

#include <vector>

namespace {
void PushChildren(std::vector<ObjectRecord*>& todo, const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* c = ObjChildren(o, &n);
    todo.insert(todo.end(), c, c + n);
}
} // namespace

void SketchRenumberObjects() {
    SketchRecord* s = CurrentSketch;
    uint32_t i = 0;
    for (ObjectRecord* o = s->firstObject; o; o = o->next)
        o->visitStamp = i++;
    s->visitStamp = i;
}

bool SketchMoveAfterLastParent(ObjectRecord* object) {
    SketchRecord* s = CurrentSketch;
    ObjectRecord* last = nullptr;
    int n = 0;
    ObjectRecord* const* parents = ObjParents(object, &n);
    for (int i = 0; i < n; ++i)
        if (ObjInList(parents[i]) && (!last || parents[i]->visitStamp > last->visitStamp))
            last = parents[i];
    if (!last || last->visitStamp < object->visitStamp) return false;
    const uint32_t number = object->visitStamp;
    // Read before the unlinking, because object->next is overwritten below.
    ObjectRecord* from = object->next;
    // Out of the list and back in right after the parent, keeping the layer ring as it is.
    if (object->prev)
        object->prev->next = object->next;
    else
        s->firstObject = object->next;
    if (object->next)
        object->next->prev = object->prev;
    else
        s->lastObject = object->prev;
    object->prev = last;
    object->next = last->next;
    if (last->next)
        last->next->prev = object;
    else
        s->lastObject = object;
    last->next = object;
    // With the object at 3 and its last parent at 6, the former 4, 5 and 6 become 3, 4 and 5, and
    // the object takes 6.
    uint32_t k = number;
    for (ObjectRecord* o = from; o && o != object; o = o->next)
        o->visitStamp = k++;
    object->visitStamp = k;
    s->listOrderStale = true;
    ++s->structureCount;
    return true;
}

void SketchReorderAfterParents(ObjectRecord* object, int move, int keepNumbering) {
    if (!keepNumbering) SketchRenumberObjects();
    if (move) SketchMoveAfterLastParent(object);
    std::vector<ObjectRecord*> todo;
    PushChildren(todo, object);
    while (!todo.empty()) {
        ObjectRecord* c = todo.back();
        todo.pop_back();
        if (!ObjInList(c)) continue;
        // A child that stays put cannot have overtaken its own children, so its branch is not
        // followed.
        if (SketchMoveAfterLastParent(c)) PushChildren(todo, c);
    }
}
