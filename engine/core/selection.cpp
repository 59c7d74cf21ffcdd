/*
 * Keeps the current sketch's selection as a singly linked chain threaded through the objects, and
 * converts it to and from pool lists and a second, separate chain. Adding, removing and clearing
 * each redraw the objects touched, mark command groups and raise selectionCount, which therefore
 * counts changes; SelCount walks the chain for the real number. The text helpers at the end step a
 * font size and lay an object's text out again.
 */
#include "engine/core/selection.h"

#include "engine/core/command_groups.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"

#include <cstring>

namespace {
// Only the front sketch's selection touches the command groups; SketchMakeFront invalidates groups
// 1 to 15 itself when another sketch comes to the front.
void MarkGroups() {
    if (!CurrentIsFront) return;
    CmdGroupInvalidate(1);
    CmdGroupInvalidate(7);
    CmdGroupInvalidate(8);
    CmdGroupInvalidate(14);
}

constexpr int kStandardSizes[] = {8, 9, 10, 12, 14, 18, 24, 36, 48, 64, 72, 128};
} // namespace

void SelAdd(ObjectRecord* object) {
    if (ObjIsSelected(object)) return;
    SketchRecord* sketch = CurrentSketch;
    object->nextSelected = sketch->selectionHead;
    sketch->selectionHead = object;
    MarkGroups();
    ObjInvalidate(object);
    ++sketch->selectionCount;
    int layer = ObjSortLayerOf(object);
    if (layer >= 0 && layer < kSketchLayerCount) sketch->lastSelected[layer] = object;
}

void SelRemove(ObjectRecord* object) {
    if (!ObjIsSelected(object)) return;
    SketchRecord* sketch = CurrentSketch;
    for (ObjectRecord** link = &sketch->selectionHead; *link; link = &(*link)->nextSelected) {
        if (*link == object) {
            *link = object->nextSelected;
            break;
        }
    }
    // Null already means the end of the chain, so an unselected object carries the ObjNoLink
    // marker instead.
    object->nextSelected = ObjNoLink();
    ObjInvalidate(object);
    MarkGroups();
    ++sketch->selectionCount;
}

void SelClear() {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch || !sketch->selectionHead) return;
    MarkGroups();
    ++sketch->selectionCount;
    for (ObjectRecord* o = sketch->selectionHead; o;) {
        // The next link is saved first because the following line overwrites it.
        ObjectRecord* next = o->nextSelected;
        o->nextSelected = ObjNoLink();
        ObjInvalidate(o);
        o = next;
    }
    sketch->selectionHead = nullptr;
    for (auto& last : sketch->lastSelected)
        last = nullptr;
}

int SelCount() {
    int n = 0;
    if (CurrentSketch)
        for (ObjectRecord* o = CurrentSketch->selectionHead; o; o = o->nextSelected)
            ++n;
    return n;
}

namespace {
// A list of count + spare slots holding the objects of a newest-first chain, oldest first.
int ArrayFromChain(ObjectRecord* chain, ObjectRecord* ObjectRecord::*link, int* count,
                   PtrList* list, int spare) {
    int n = 0;
    for (ObjectRecord* o = chain; o; o = o->*link)
        ++n;
    *count = n;
    *list = 0;
    if (n + spare == 0) return 1;
    // The items address is taken only after this allocation, which may move the pool.
    if (!PtrListNew(n + spare, n, list)) return 0;
    void** items = PtrListItems(*list);
    // Filled from the back to turn the order round: a chain C, B, A gives n = 3 and items A, B, C.
    int i = n;
    for (ObjectRecord* o = chain; o; o = o->*link)
        items[--i] = o;
    return 1;
}
} // namespace

int SelToArray(int* count, PtrList* list, int spare) {
    return ArrayFromChain(CurrentSketch->selectionHead, &ObjectRecord::nextSelected, count, list,
                          spare);
}

int SelToArrayFrom(ObjectRecord* chain, int* count, PtrList* list, int spare) {
    return ArrayFromChain(chain, &ObjectRecord::chain, count, list, spare);
}

// Copies the links into the separate chain field, so later selection changes leave this chain's
// links alone.
ObjectRecord* SelToChain() {
    ObjectRecord* head = CurrentSketch->selectionHead;
    for (ObjectRecord* o = head; o; o = o->nextSelected)
        o->chain = o->nextSelected;
    return head;
}

// Links in list order, item 0 as head; a list from SelToArray thus yields a chain running oldest
// first, the reverse of SelToChain.
ObjectRecord* SelChainFromArray(PtrList list) {
    int n = 0;
    void** items = list ? PtrListItemsCount(list, &n) : nullptr;
    if (n == 0) return nullptr;
    for (int i = 0; i < n; ++i)
        static_cast<ObjectRecord*>(items[i])->chain =
            i + 1 < n ? static_cast<ObjectRecord*>(items[i + 1]) : nullptr;
    return static_cast<ObjectRecord*>(items[0]);
}

// ---- text styles ---------------------------------------------------------------------------

int ObjStepFontSize(int size, int step) {
    // Only the sign of step counts. The table must stay ascending: from 13, up finds 14 and down
    // keeps the last smaller entry, 12.
    if (step > 0) {
        for (int s : kStandardSizes)
            if (s > size) return s;
        return size; // above the largest stays
    }
    if (step < 0) {
        int below = 0;
        for (int s : kStandardSizes)
            if (s < size) below = s;
        return below ? below : size; // below the smallest stays
    }
    return size;
}

void ObjRelayoutText(ObjectRecord* object, int invalidate) {
    int textClass = KindTable[object->kind].textClass;
    auto area = [&]() {
        if (textClass == 0) {
            ShortRect r;
            if (LabelRect(object, &r)) SketchInvalidateRect(&r);
        } else {
            ObjInvalidate(object);
        }
    };
    // The area is invalidated before and after the layout, since the text may cover a different
    // area once laid out.
    if (invalidate) area();
    if (textClass == 0)
        LabelLayout(object);
    else if (textClass >= 1 && textClass <= 4)
        KindTextLayout(object, object->kind);
    if (invalidate) area();
}
