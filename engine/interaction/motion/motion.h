#pragma once
// The motion engine: motion controllers (animations, random motions, movements to destinations,
// parameter changes) and mouse or keyboard drags of the current sketch, stepped by the sketch
// clock. Every frame restores the start state of each dragged object and applies the whole
// movement since the press; whatever depends on moved objects is recomputed once, in
// construction order.
#include "engine/core/alert.h"
#include "engine/core/geometry.h"
#include "engine/interaction/motion/drag_plan.h"
#include "engine/interaction/motion/motion_kinds.h"

#include <cstdint>

struct ObjectRecord;
struct SketchRecord;
struct UndoNameSpec;

// The speed commands' factors: 2^(1/3) and 2^(-1/3).
constexpr double kMotionFaster = 1.2599210498948732;
constexpr double kMotionSlower = 0.7937005259840998;

struct MotionController {
    MotionController* chain = nullptr; // a handed-around set; kMotionNoLink while uncollected
    ObjectRecord* startingButton = nullptr;
    int32_t moveGroup = 0;
    MotionController* next = nullptr; // run list; kMotionNoLink while not linked
    int32_t stopPending = 0;
    int32_t kind = 0;
    int32_t suspended = 0;
    int32_t notRecorded = 1;
    int32_t timeLimitOn = 0;
    uint64_t timeDeadline = 0;
    ObjectRecord* target = nullptr;
    SketchRecord* sketch = nullptr;
    int32_t buttonHeld = 0; // the starting button's run count is held (released once)
    MotionKindState k;
};
MotionController* MotionNoLink();

// Motion states of objects in the moving set.
enum MotionObjectState : int32_t {
    MotionStill = 0,
    MotionRecomputeQuiet = 1,
    MotionRecomputeSome = 2,
    MotionRecomputeAll = 3,
    MotionTextMoved = 4,
    MotionPointWithParents = 5,
    MotionDirect = 6,
    MotionDriven = 7,
    MotionDrivenText = 8,
};

MotionController* MotionCreate(ObjectRecord* target, ObjectRecord* data, int kind, int a, int b,
                               double* speed);
// 0 or an alert code; newTarget becomes 1 when a target was not already driven.
int MotionStart(MotionController* controller, ObjectRecord* startingButton, int* newTarget);
void MotionStopController(MotionController* controller);
void MotionStopAllSketches();
void MotionStopForButton(ObjectRecord* button);
void MotionPauseToggle();
void MotionReverse(int selectionOnly);
void MotionSetSpeed(double* value, int selectionOnly, int relative);
// Lowest and highest speed (in base units) of the selection's or all controllers; whether one
// is a path motion or a parameter motion that is not random. Both 0 when none has a speed.
void MotionSpeedOf(int selectionOnly, double minMax[2], int* hasPathMotion);
MotionController* MotionControllersOf(int selectionOnly);
MotionController* MotionFindByTarget(ObjectRecord* target);
// The objects the current sketch's controllers move, once each, newest controller first
// (MemAlloc list, the caller frees it); the count.
int MotionListMovingObjects(ObjectRecord*** list);
// Controllers running in all sketches.
int MotionRunningCount();

void MotionBuildMovingSet(int recordOnly);
void MotionRebuildIfStale();
void MotionMovingSetInvalidate();
void MotionRecomputeMovingSet();
// 0 or 100.
int MotionRecordUndo(const UndoNameSpec& name, ObjectRecord* selection);

// The starting button's run count held by controllers (the button module reads it).
int MotionButtonHolds(const ObjectRecord* button);

// ---- drags ----------------------------------------------------------------------------------

// Takes over the plan (freed when the drag ends); 1 when the drag started.
int MotionDragBegin(GeomPoint press, DragPlanEntry* plan, const UndoNameSpec& name,
                    ObjectRecord* rescaledAxis, int mode);
// The drag a press of the arrow starts on a chain of objects (or on the unit point of a
// rescaled axis); false when no plan can be made.
bool MotionDragFromPress(ObjectRecord* chain, int arrowMode, ShortPoint press, int undoNameItem,
                         ObjectRecord* rescaledAxis);
void MotionDragUpdate(GeomPoint point);
void MotionDragEnd();
void MotionResyncAfterDrag();
bool MotionDragActive();
// The transformation of the current drag (translate, rotate about or dilate from the centre).
void MotionDragTransform(TransformParams* out);

MotionController* MotionDefaultForSelection(ObjectRecord* objects);
// Frees a controller that was never started.
void MotionControllerFree(MotionController* controller);

// A move button's run: pairs of (moving point, destination) all arrive together. speedIndex 0
// slow, 1 medium, 2 fast, 3 instant; follow: a moving destination is followed. 0 or an alert
// code (106 a point missing, 107 nothing to move).
int MotionMoveButtonRun(ObjectRecord* const* pairs, int count, int speedIndex, ObjectRecord* button,
                        int follow);

// ---- commands -------------------------------------------------------------------------------

// Enabler 4 of the command table.
int CmdEnableMotion(int item, int parameter, uint16_t* nameItem, uint16_t* variant,
                    uint16_t* handler, int32_t* handlerParameter);
// Handlers 18 and 20.
void CmdAnimateSelection(int32_t parameter);
void CmdChangeSpeed(int32_t flags);
