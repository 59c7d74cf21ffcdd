#pragma once
// The core's one table of routines that layers above it own. Core code reaches up only through
// these slots; the start-up of the program fills every one with the routine named in its comment
// (EngineStartup, engine/interaction/engine_startup.cpp). An empty slot does nothing.
#include <cstdint>

struct DocumentRecord;
struct ObjectRecord;
struct SketchRecord;

struct CoreHooks {
    // Command refresh (CmdRefreshNextGroup): asks the enablers of the lowest dirty group again;
    // true while groups stay dirty.
    bool (*refreshNextCommandGroup)() = nullptr;

    // Motion (MotionStopForObject with both switches): stops every controller acting on an
    // object that is going away or whose values an undo step swaps.
    void (*stopMotionOf)(ObjectRecord* object) = nullptr;
    // Motion (MotionStepAll): one frame of the current sketch's controllers: 1 when something
    // moved, 2 when nothing did but the clock is kept (paused, or a drag held still), 0 when
    // the motion is over.
    int (*motionStep)() = nullptr;
    // Motion (MotionStopAll): stops the current sketch's controllers.
    void (*motionStopAll)(int bits) = nullptr;

    // Buttons (ButtonForget): a deleted object leaves every button's lists.
    void (*forgetButton)(ObjectRecord* object) = nullptr;
    // Buttons (ButtonsSyncCaptions): a renamed object's buttons take its new name.
    void (*syncButtonCaptions)(ObjectRecord* object) = nullptr;
    // Buttons (ButtonsRunDue): runs the buttons queued for this clock tick.
    void (*runDueButtons)() = nullptr;

    // Modes (MotionUpdateMenuBits, then ModeEndAllExcept keeping motion): a sketch is about to
    // become the front one.
    void (*frontSketchChanging)(SketchRecord* oldFront, SketchRecord* newFront) = nullptr;
    // Modes (ModeEndAllExcept keeping motion and text editing): before an undo or redo step;
    // true when text editing goes on, so the step belongs to the text editor.
    bool (*endModesForUndo)() = nullptr;

    // Points (PointSetPosition at the point's own coordinates): a draggable point whose state an
    // undo step restored is placed again.
    void (*replacePoint)(ObjectRecord* point) = nullptr;
    // Axes (the axis's kind data): the origin of an axis, in sketch coordinates.
    void (*axisOrigin)(ObjectRecord* axis, double* x, double* y) = nullptr;
    // Measurements (MeasureUseLabelName): a value text shows the object's label from now on.
    void (*measureUseLabelName)(ObjectRecord* object) = nullptr;
    // Measurements (label mode MeasureLabelObject): a value text shows the object's label as its
    // name.
    bool (*valueShowsLabel)(ObjectRecord* object) = nullptr;

    // Script View (ScriptSetComment): drops the comment of a sketch just read.
    void (*scriptSetComment)(SketchRecord* sketch, const char* comment) = nullptr;
    // Script View (ScriptForget): a custom tool's sketch is about to be freed.
    void (*scriptForget)(SketchRecord* tool) = nullptr;
    // Script View (ScriptShow): shows the script of the custom tool just chosen.
    void (*scriptShow)(SketchRecord* tool, DocumentRecord* document) = nullptr;
    // Script View (ScriptStepObjectChanged): a stepped script hears of a marked object's change;
    // false when it does not take it.
    bool (*scriptStepObjectChanged)(ObjectRecord* object, int change) = nullptr;
    // Tools (ToolSelectCustom): makes a document's custom tool the current tool.
    bool (*toolSelectCustom)(SketchRecord* tool) = nullptr;
};
extern CoreHooks CoreHooksTable;
