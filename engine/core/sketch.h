#pragma once
// Sketch records and the current-sketch context.
//
// Every engine operation works on the current sketch; the shell makes the right sketch current
// before it enters the engine. Switching the current sketch also switches the pointer-list
// pool, because every list of a sketch's objects lives in that sketch's pool.
#include "engine/core/geometry.h"
#include "engine/core/motion_block.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/print_mapping.h"

#include <cstdint>

struct PtrPool;
struct ObjectRecord;
struct DocumentRecord;
struct UndoRecord;
struct MfsEditor;

constexpr int kSketchLayerCount = 12;
constexpr int kLabelClassCount = 19;
constexpr int kMarkSlotCount = 21;
constexpr int kMultiMarkCount = 6;
constexpr int kTransformRequestItems = 14;
// The record of the Translate, Rotate and Dilate dialogs (the transformation defaults).
using TransformRequest = PropertyItem[kTransformRequestItems];

// One automatic labelling counter per label class.
struct LabelCounter {
    int32_t position;  // next position in the class's alphabet
    int32_t subscript; // current subscript number
    int32_t number;    // next number of numbered labels
};

// A mark slot: an object and its state (0 empty, 1/2 detached into undo, 3 set).
struct MarkSlot {
    ObjectRecord* object;
    int32_t state;
};

struct MarksArea {
    MarkSlot slots[kMarkSlotCount];
    int32_t multiCount[kMultiMarkCount]; // multi-marks 21..26: objects bearing each
};

// {object, type} pairs of a tool sketch: the type each given stands for.
struct ToolGivenPair {
    ObjectRecord* object;
    int32_t type;
};

// The invalid rectangle of a new sketch: the whole plane.
constexpr ShortRect kSketchWholePlane = {-32640, -32640, 32639, 32639};

// The preferences copy (the document part of the preferences, copied from the global record at
// creation) is the base, so that its fields (distanceUnit, angleUnit, colors, ...) read as the
// sketch's own.
struct SketchRecord : PrefsDocGroup {
    int32_t objectCount = 0;              // used only while the sketch is written
    ShortRect visibleRect = {0, 0, 0, 0}; // part shown in the active view; left/top = scroll
    uint16_t pageId = 0;
    int32_t snapFlag = 0;
    ObjectRecord* firstObject = nullptr; // object list, in construction (= recompute) order
    ObjectRecord* lastObject = nullptr;
    ObjectRecord* selectionHead = nullptr; // most recently selected
    ObjectRecord* layerRing[kSketchLayerCount] = {};
    ObjectRecord* lastSelected[kSketchLayerCount] = {};
    ShortRect invalidRect = kSketchWholePlane;
    ShortRect contentExtent = kShortRectEmpty;
    PtrPool* pool = nullptr; // the sketch's pointer-list pool; stale while the sketch is current
    MarksArea marks = {};
    uint32_t selectionCount = 0;
    uint32_t structureCount = 0;
    uint32_t visitStamp = 0;
    bool listOrderStale = false;     // the objects' listOrder ranks need numbering again
    UndoRecord* undoLast = nullptr;  // last done record
    UndoRecord* undoRedo = nullptr;  // next record to redo
    UndoRecord* undoSaved = nullptr; // last done record when last saved
    LabelCounter labelCounters[kLabelClassCount] = {};
    int32_t hiddenCount = 0; // objects hidden by the user
    void* host = nullptr;    // the shell's document showing this sketch
    ShortRect traceExtent = kShortRectEmpty;
    MotionBlock motion;
    int32_t constructionContext = 0;
    void* buttonQueue = nullptr;
    DocumentRecord* document = nullptr;
    char* name = nullptr;
    MfsEditor* captionEditor = nullptr;
    ShortRect captionEditRect = kShortRectEmpty; // area of the caption being edited
    PageLayout pageLayout;
    int32_t pasteRepeat = 0;
    int32_t pasteViewKey = 0;
    TransformRequest transformRequest = {};
    // Tool sketches only.
    void* toolSteps = nullptr;
    ToolGivenPair* toolPairs = nullptr;
    char* toolComment = nullptr;
    int32_t toolPairCount = 0;
    int32_t toolSecondCount = 0;
};

// ---- the context ------------------------------------------------------------------------

// Read freely; change only through SketchSetCurrent and SketchMakeFront.
extern SketchRecord* CurrentSketch;
extern DocumentRecord* CurrentDoc;
extern int CurrentIsFront;
extern SketchRecord* FrontSketch;
extern DocumentRecord* FrontDoc;

SketchRecord* SketchCurrent();
// Makes a sketch (or none) current, switching the pointer-list pool; returns the previous one.
SketchRecord* SketchSetCurrent(SketchRecord* sketch);
// The same, storing the previous current sketch when asked.
void SketchSetCurrent(SketchRecord* sketch, SketchRecord** previous);

// Makes a sketch current for a scope and restores the previous one on every way out. A sketch
// destroyed inside the scope (its page removed, its document closed) is restored as none.
struct SketchCurrentScope {
    explicit SketchCurrentScope(SketchRecord* sketch);
    ~SketchCurrentScope();
    SketchCurrentScope(const SketchCurrentScope&) = delete;
    SketchCurrentScope& operator=(const SketchCurrentScope&) = delete;
    SketchRecord* previous;
    SketchCurrentScope* outer; // the scope this one is inside
};

// ---- records -------------------------------------------------------------------------------

// A new sketch with a pool of poolSlots slots (1024 for 0); none when out of memory.
SketchRecord* SketchCreate(uint32_t poolSlots, DocumentRecord* document);
void SketchDestroy(SketchRecord* sketch);
// Makes the current sketch the front sketch.
void SketchMakeFront();
// 0, or 100 when the copy cannot be made (the sketch then has no name).
int SketchSetName(SketchRecord* sketch, const char* text);
void SketchEraseTraces(SketchRecord* sketch);
