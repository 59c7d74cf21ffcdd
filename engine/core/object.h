#pragma once
// Object records and the construction graph.
//
// Every object of a sketch is one ObjectRecord followed by its kind data. Objects form a
// directed acyclic graph through their parent and child lists; the sketch keeps them in one
// list in construction order, which is also recompute order (parents before children).
#include "engine/core/geometry.h"
#include "engine/core/ptr_pool.h"

#include <cstddef>
#include <cstdint>

struct SketchRecord;
struct DrawPort;
struct ObjectRecord;

// The value of a list or ring link while the object is not in that list or ring, and of the
// next-selected link while the object is not selected.
inline ObjectRecord* ObjNoLink() { return reinterpret_cast<ObjectRecord*>(~uintptr_t(0)); }

// ---- labels (the record; the label module owns its behaviour) -------------------------------

constexpr double kLabelNotPlaced = 9101966.0335;

struct LabelRecord {
    union {
        char inlineText[sizeof(char*)]; // short texts, NUL-terminated
        char* text;                     // owned text while length > 0
    };
    double pathPosition;      // anchor along the path; kLabelNotPlaced when not placed
    uint16_t length;          // 0 while the text is inline
    uint16_t subscriptStart;  // position of the "[" of a trailing [n], 0 none
    int16_t subscriptOffset;  // width of the text before the subscript
    uint16_t field;           // carried unchanged
    int16_t offsetX, offsetY; // from the anchor to the label's top-left
    int8_t level;             // derivation level 0..8
    uint8_t shown;            // 1 when displayed
};

// ---- text style ------------------------------------------------------------------------------

constexpr int kObjStyleFields = 11;

// Kept apart from the record, so that objects made with the same style (every point takes the
// default label style) share one block, and an object without a style has none. A shared block
// is never written: writing gives the object a block of its own first.
struct ObjStyleBlock {
    int16_t text[kObjStyleFields]; // font, size, weight, slant, underline, over-mark, width, r+1,
                                   // g+1, b+1, relative size level; 0 = inherited
    int32_t platform;              // the port's handle for the style
    uint32_t owners;               // holders: objects, and the last-given-style cache
};

// ---- the record -----------------------------------------------------------------------------

enum ObjHiddenState : int32_t {
    ObjShown = 0,
    ObjHiddenByUser = 1,
    ObjHiddenSuperseded = 4, // a construction took its place
};

// Fields are ordered by size so that the record, made for every object, has no holes.
struct alignas(8) ObjectRecord {
    ObjectRecord* prev; // object list; ObjNoLink() while not in it
    ObjectRecord* next;
    // Beside the links, so that a walk of the list over its parents reads one line a record.
    PtrList parents;
    uint32_t visitStamp;
    // Also on the first line: collecting dependants reads the child lists and ranks of many.
    PtrList children;
    uint32_t listOrder; // rises along the object list (while the sketch's ranks are current)
    ObjectRecord* nextSelected; // ObjNoLink() when not selected; none for the oldest
    ObjectRecord* chain;        // ObjectChain link
    ObjectRecord* ringPrev;     // drawing-layer ring; ObjNoLink() while not in one
    ObjectRecord* ringNext;
    void* motionChain;
    ObjStyleBlock* style; // none while every style field is 0; may be shared
    LabelRecord label;
    int32_t hidden; // ObjHiddenState; above 1 hidden by the system
    uint32_t colour;
    int32_t dragFlags;
    PtrList params; // raw storage for the production's numbers
    uint32_t markBits;
    uint32_t recomputeCount;
    int32_t exists;
    int32_t toolGiven; // -1 for ordinary objects
    ShortRect bounds;
    ShortRect extBounds;
    int16_t labelX, labelY; // label rectangle's top-left relative to the bounds' top-left
    int16_t labelW, labelH; // a negative width marks the layout stale
    int16_t production;     // a production table row (ObjAlloc takes no other)
    int16_t type;           // a type table row, or as a file gives it within 16 bits
    uint16_t trace;         // as the file gives it; non-zero traces
    int8_t kind;            // a kind table row
    int8_t lineStyle;       // 0 dashed, 1 thin, 2 thick
    uint8_t provisional;
    uint8_t arrowSelectable;
    uint8_t motionState;
    uint8_t highlight; // bit 0: target of a tool or picker; bit 2: transformation preview
};
static_assert(sizeof(ObjectRecord) == 184, "the record is made for every object: keep it small");

// The object's text style (kObjStyleFields fields), all 0 when it has none. Never allocates, so
// drawing, layout and recomputation may read it freely.
const int16_t* ObjTextStyle(const ObjectRecord* object);
inline int32_t ObjPlatformStyle(const ObjectRecord* object) {
    return object->style ? object->style->platform : 0;
}
// The style to write into, in a block of the object's own (made or unshared here); none when out
// of memory.
int16_t* ObjTextStyleForWrite(ObjectRecord* object);
// Copy in kObjStyleFields fields. The style the object has already changes nothing; the one last
// given to an object of the same text class shares that block; all 0 with no platform style
// leaves no block. False (style unchanged) when out of memory.
bool ObjSetTextStyle(ObjectRecord* object, const int16_t* style);
bool ObjSetPlatformStyle(ObjectRecord* object, int32_t platformStyle);
// Gives the target the source's style (sharing its block).
void ObjCopyStyle(ObjectRecord* target, const ObjectRecord* source);
// Lets go of the object's block; it reads all 0 afterwards.
void ObjFreeStyle(ObjectRecord* object);
// Lets the port settle the style for the text class; a block is made only for a changed result.
void ObjAdjustTextStyle(ObjectRecord* object, int textClass);

// The kind data that follows the record.
inline void* ObjKindData(ObjectRecord* object) { return object + 1; }
inline const void* ObjKindData(const ObjectRecord* object) { return object + 1; }
// Asks for bytes from..to of an object ahead of use; none is accepted.
inline void ObjPrefetchBytes(const ObjectRecord* object, uintptr_t from, uintptr_t to) {
    const auto at = reinterpret_cast<uintptr_t>(object);
    for (uintptr_t line = from; line < to; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(at + line));
    __builtin_prefetch(reinterpret_cast<const void*>(at + to - 1));
}
// The record and the start of its kind data (a segment's whole).
inline void ObjPrefetchRecord(const ObjectRecord* object) {
    ObjPrefetchBytes(object, 0, sizeof(ObjectRecord) + 80);
}
// What a child's compute reads of a parent: whether it exists, and its kind data.
inline void ObjPrefetchParent(const ObjectRecord* object) {
    ObjPrefetchBytes(object, offsetof(ObjectRecord, exists), sizeof(ObjectRecord) + 64);
}
// Asks for the record of `after`, and the parents of `next` (the object before it), whose record
// was asked for a round before.
inline void ObjPrefetchAhead(const PtrPool* pool, const ObjectRecord* next,
                             const ObjectRecord* after) {
    if (!next) return;
    ObjPrefetchRecord(after);
    if (!pool || !next->parents) return;
    int n = 0;
    void* const* parents = PtrListItemsIn(pool, next->parents, &n);
    for (int i = 0; i < n; ++i)
        ObjPrefetchParent(static_cast<const ObjectRecord*>(parents[i]));
}
// Objects a recompute asks for ahead of it: the parents an object reads (a segment's free end)
// are often in no cache yet, and a miss outlasts several recomputes.
constexpr int kObjPrefetchAhead = 8;
// Visits the objects from the cursor first on, at(c) the object at a cursor (none at the end)
// and next(c) the cursor after it, having asked for the records and parents of the objects
// kObjPrefetchAhead further on.
template <typename Cursor, typename Next, typename At, typename Visit>
void ObjVisitAheadAt(Cursor first, Next next, At at, Visit visit) {
    const PtrPool* pool = PtrPoolCurrent();
    Cursor ahead = first;
    for (int i = 0; i < kObjPrefetchAhead && at(ahead); ++i, ahead = next(ahead))
        ObjPrefetchAhead(pool, at(ahead), at(next(ahead)));
    for (Cursor c = first; at(c); c = next(c)) {
        if (at(ahead)) {
            ObjPrefetchAhead(pool, at(ahead), at(next(ahead)));
            ahead = next(ahead);
        }
        visit(at(c));
    }
}
// The same over a list from first, each the one before's link(o).
template <typename Link, typename Visit>
void ObjVisitAhead(ObjectRecord* first, Link link, Visit visit) {
    ObjVisitAheadAt(
        first, link, [](ObjectRecord* o) { return o; }, visit);
}
// Bytes of kind data allocated for objects of a kind. The kind modules set their size when they
// register; until then a generous default serves.
void ObjSetKindDataSize(int kind, uint32_t bytes);
uint32_t ObjKindDataSize(int kind);

// The seven values given to construction.
struct ObjectSpec {
    int32_t production;
    int32_t trace;
    int32_t hidden;
    int32_t kind;
    int32_t lineStyle;
    int32_t type;
    uint32_t colour;
};

// Construction result codes.
enum ObjResultCode : int16_t {
    ObjResultNew = 0,
    ObjResultExisting = 1,
    ObjResultShownBit = 0x2, // the existing object was hidden and has been shown
    ObjResultReversed = 5,   // existing, with its parents in reverse order
    // Nothing was made: memory ran out, or a parent already holds kPtrListMaxCapacity
    // dependants. What the call was given is freed; the caller reports StatusNoMemory.
    ObjResultRefused = -1,
    // Nothing was made: the kind's init refused the data it was given (a reader calls that
    // damage, not a lack of memory).
    ObjResultInitRefused = -2,
};

// Parents of an object as an array (valid until the next pool allocation).
ObjectRecord* const* ObjParents(const ObjectRecord* object, int* count);
ObjectRecord* const* ObjChildren(const ObjectRecord* object, int* count);
ObjectRecord* ObjParent(const ObjectRecord* object, int index); // none when out of range
inline bool ObjInList(const ObjectRecord* object) { return object->prev != ObjNoLink(); }
inline bool ObjIsSelected(const ObjectRecord* object) {
    return object->nextSelected != ObjNoLink();
}
// The object's parameter block as bytes (valid until the next pool allocation).
const void* ObjParamBytes(const ObjectRecord* object, int* bytes);

// ---- process-wide settings ---------------------------------------------------------------

// The line style new objects of kinds with a line style take (the preferences' default line
// style; the line-style command sets it).
void ObjSetDefaultLineStyle(int32_t style);
int32_t ObjDefaultLineStyle();
// Non-zero while loci and plots sample.
extern int SamplingLevel;

// ---- creation ------------------------------------------------------------------------------

ObjectRecord* ObjCreate(int production, void* initData, PtrList parents, PtrList params,
                        int addToSketch, int recordUndo, int16_t* resultCode);
ObjectRecord* ObjCreateFull(const ObjectSpec& spec, void* initData, PtrList parents, PtrList params,
                            const LabelRecord* label, int16_t* resultCode, int allowReuse);
// Takes ownership of the parents list, the parameter block, the label's text and the init data
// in every outcome. None (with ObjResultRefused) when the object cannot be made; nothing of it
// is left then.
ObjectRecord* ObjConstruct(const ObjectSpec& spec, void* initData, PtrList parents, PtrList params,
                           const LabelRecord* label, int addToSketch, int recordUndo,
                           int16_t* resultCode, int allowReuse);
ObjectRecord* ObjFindExisting(int reuseClass, PtrList parents, PtrList params, int production,
                              void* initData, int systemHiddenOnly, int* reversed);
ObjectRecord* ObjAlloc(int kind, const ObjectSpec& spec);
int ObjLinkToParents(ObjectRecord* object, PtrList parents);
// after: none = at the front, ObjNoLink() = at the end.
void ObjAddToDocument(ObjectRecord* object, ObjectRecord* after);
// Records the construction for undo. An existing object returned unchanged records nothing;
// one that was shown records the show. When the record cannot be made, a new object is
// destroyed and an existing one gets back its previous hidden state; none is returned then.
ObjectRecord* ObjCreateUndoRecord(ObjectRecord* object, int addedToSketch, int resultCode,
                                  int32_t previousHidden = ObjHiddenByUser);

using ObjBatchCreateFn = ObjectRecord* (*)(int index, void* data, int* flags);
using ObjBatchFailedFn = void (*)(int index, void* data, ObjectRecord* object, int flags);
ObjectRecord* ObjCreateBatch(int select, int hideSuperseded, int count, ObjBatchCreateFn create,
                             ObjBatchFailedFn failed, void* data, int typeNameCode);
void ObjCreateBatchUndoEntry(int index, void* data, ObjectRecord* object, int flags);
void ObjApplyDefaultTextStyle(ObjectRecord* object);

// ---- recomputation -------------------------------------------------------------------------

void ObjUpdate(ObjectRecord* object, ShortRect* rect, int counted);
void ObjRecompute(ObjectRecord* object);
int ObjCollectDependants(ObjectRecord** head, int single);
void ObjRecomputeChain(ObjectRecord* start, int viaChain, ObjectRecord* const* array);

struct ObjListEntry {
    ObjectRecord* object;
    uint16_t flags; // 0x4 without 0x1: contributes its bounds only
};
void ObjListRecompute(const ObjListEntry* entries, ShortRect* rect, int boundsOnly);
void ObjListRecomputeEntry(const ObjListEntry* entry, ShortRect* collected, int boundsOnly);
bool ObjCanSkipCompute(const ObjectRecord* object);
// Byte length of the object's geometry state (its kind's state transfer, measured); 0 for a
// kind without one.
uint32_t ObjStateSize(const ObjectRecord* object);
bool ObjHasShownValueUser(const ObjectRecord* object);

// ---- destruction and visibility ------------------------------------------------------------

void ObjUnlinkFromParents(ObjectRecord* object);
void ObjRemoveFromList(ObjectRecord* object);
void ObjDestroy(ObjectRecord* object, int removeFromList, int freeLists);
void ObjSetHidden(ObjectRecord* object, int32_t state, int recordUndo);
void ObjSetHiddenIfChanged(ObjectRecord* object, int32_t state, int recordUndo);
void ObjRelayer(ObjectRecord* object);
void ObjLayerInsert(ObjectRecord* object);
void ObjLayerRemove(ObjectRecord* object);
int ObjSortLayerOf(const ObjectRecord* object);

// ---- bounds and placement ------------------------------------------------------------------

void ObjBoundsAdd(ShortRect* rect, const ObjectRecord* object);
void ObjInvalidate(const ObjectRecord* object);
// Top-left for a new text-like object of the kind; false for kinds that are not placed.
bool ObjPlaceClear(ShortPoint* point, int kind);
bool ObjIsIntersectable(const ObjectRecord* object);
int ObjGivenType(const ObjectRecord* object);

// ---- graph walks ---------------------------------------------------------------------------

using ObjWalkFn = int (*)(ObjectRecord* object, void* data);
void WalkAncestors(int includeSelf, ObjectRecord* object, ObjWalkFn callback, void* data);
void WalkDescendants(int includeSelf, ObjectRecord* object, ObjWalkFn callback, void* data);
int ObjStampOnce(ObjectRecord* object, uint32_t stamp);
// A fresh visit stamp of the current sketch.
uint32_t ObjNewStamp();
void ObjReverseChain(ObjectRecord** head);
bool ObjCommonPoint(ObjectRecord* a, ObjectRecord* b, ObjectRecord** point);
bool ObjPassesThrough(const ObjectRecord* object, const ObjectRecord* point);

// ---- labels: the least the graph needs until the label module lands -------------------------

void LabelInitNew(ObjectRecord* object);
void LabelClear(ObjectRecord* object);
void LabelLayout(ObjectRecord* object);
bool LabelIsShown(const ObjectRecord* object);
// The label's rectangle in sketch pixels; false when the object shows no laid-out label.
bool LabelRect(const ObjectRecord* object, ShortRect* rect);
void LabelDraw(DrawPort* port, ObjectRecord* object);
void LabelCountersInit(SketchRecord* sketch);
