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
