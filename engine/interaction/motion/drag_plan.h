#pragma once
// The drag plan: which objects change their own geometry when objects are dragged with one of
// the arrow tools (0 translate, 1 rotate, 2 dilate), moved by keys or moved by a motion, and
// whose movement each one follows. Everything else that depends on them is recomputed by the
// motion engine's moving set.
#include "engine/objects/transform.h"

#include <cstdint>

struct ObjectRecord;

enum DragWorkFlag : uint16_t {
    DragPropagated = 0x01,
    DragMoves = 0x02,
    DragOwnTransform = 0x04,
    DragDirect = 0x08,
    DragRecompute = 0x10,
    DragParentsSettled = 0x20,
    DragSelfPositioned = 0x40,
};

struct DragPlanEntry {
    ObjectRecord* object = nullptr;
    int16_t governing = -1;   // entry whose movement this one follows; -1 moved directly
    uint16_t governed = 0;    // entries that follow this one
    uint16_t flags = 0;       // DragWorkFlag bits
    uint8_t groupChanged = 0; // pass the movement through the governing object
    TransformParams workspace{};
};

struct DragOrderedEntry {
    ObjectRecord* object;
    uint16_t flags;
};

struct DependentEntry {
    ObjectRecord* object;
    uint32_t flags; // 0x0c one of the objects; 0x01 a dependant
};

// Plans a drag of the objects of an ObjectChain; 1 on success (the arrays are the caller's,
// freed with delete[]), 0 when they cannot be dragged or memory ran out (both outputs null).
// The arrays end with an entry with no object.
int DragPlanBuild(ObjectRecord* objects, int mode, DragPlanEntry** plan,
                  DragOrderedEntry** ordered);
// Requests a state for an object while a plan is built; 0 on allocation failure.
int DragPlanVisit(ObjectRecord* object, ObjectRecord* from, int state, int group);
// Every object of the chain and every object depending on one of them through a role other
// than "not affected", in construction order; 1 on success.
int DependentsCollect(ObjectRecord* objects, DependentEntry** list);
// Entries of a plan (without the end entry).
int DragPlanCount(const DragPlanEntry* plan);
