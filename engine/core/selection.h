#pragma once
// The selection of the current sketch: a chain through each object's next-selected link,
// most recently selected first.
#include "engine/core/geometry.h"
#include "engine/core/ptr_pool.h"

#include <cstdint>

struct ObjectRecord;

void SelAdd(ObjectRecord* object);
void SelRemove(ObjectRecord* object);
void SelClear();
// A new list of the selected objects, oldest first, with room for count + spare; no list and
// success when that is 0; 0 when out of memory.
int SelToArray(int* count, PtrList* list, int spare);
// The same for an ObjectChain (the chain's first object last).
int SelToArrayFrom(ObjectRecord* chain, int* count, PtrList* list, int spare);
// Links the selected objects into an ObjectChain, newest first.
ObjectRecord* SelToChain();
ObjectRecord* SelChainFromArray(PtrList list);
// Number of selected objects.
int SelCount();

// The next standard font size up (+1) or down (-1) from size.
int ObjStepFontSize(int size, int step);
void ObjRelayoutText(ObjectRecord* object, int invalidate);

// Routines of the text modules the selection calls; each may be left null.
struct SelectionHooks {
    // Overlays the style on a caption's or value text's own style copy and formatted text.
    void (*applyKindStyle)(ObjectRecord* object, const int16_t* style, int newSize) = nullptr;
    // After a restyled object's text grew down from oldBottom: what stands below it moves
    // down out of its way (TextMakeRoomBelow, filled by the text kinds).
    void (*makeRoomBelow)(const ObjectRecord* grown, int16_t oldBottom) = nullptr;
};
extern SelectionHooks SelHooks;
