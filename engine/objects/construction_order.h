#pragma once
// Construction order of the current sketch's object list: an object stands after its parents,
// also once an edit has given it new ones.

struct ObjectRecord;

// Stamps every object of the current sketch with its list position (0, 1, ...).
void SketchRenumberObjects();
// Moves the object after its last parent when it lies before it; true when it moved.
bool SketchMoveAfterLastParent(ObjectRecord* object);
// Unless keepNumbering, renumbers first; with move, moves the object after its last parent;
// then moves its children (and theirs, where they moved) after their last parents.
void SketchReorderAfterParents(ObjectRecord* object, int move, int keepNumbering);
