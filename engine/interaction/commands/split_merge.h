#pragma once
// Split and Merge: how points are attached. A free point shared by several objects splits into
// one free point per group of dependants; a constrained point splits free from its parents; a
// free point merges onto another point or onto a path. Both commands are one undo step, and
// the routines here keep a sketch's object list in construction order when parents change.
#include "engine/objects/construction_order.h"

#include <cstdint>

struct ObjectRecord;

// The Split/Merge menu wording for the selection (name item of string list 1, variant, handler
// 14 split or 15 merge, its parameter); 1 when a point split or merge applies.
int SplitMergeDescribe(uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                       int32_t* parameter);
// 0 splits the selected free point, 1 the selected constrained point from its parents.
void CmdSplit(int32_t parameter);
// 0 merges the free point onto the other selected point, 1 onto the selected path.
void CmdMerge(int32_t parameter);

// Number of groups of the point's dependants that can go separate ways; *before gets the
// stamp counter before counting (a stamp above it was given by this count).
int SplitCountGroups(ObjectRecord* point, uint32_t* before);

// ---- construction order ------------------------------------------------------------------

// True when b is an ancestor of a.
bool ObjIsDescendant(ObjectRecord* a, ObjectRecord* b);

// ---- merge -------------------------------------------------------------------------------

bool MergePointToPoint(ObjectRecord* point, ObjectRecord* target);
bool MergePointToPath(ObjectRecord* point, ObjectRecord* path);
// Starts the point's glide to the target; the merge runs when it arrives.
void MergeAnimate(ObjectRecord* point, double x, double y);
// True while a glide is under way; finishing it places the point and runs the merge now.
bool MergeGlideActive();
void MergeGlideFinish();

// Registers the undo item routines of Split and Merge (start-up).
void SplitMergeRegister();
