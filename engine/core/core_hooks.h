#pragma once
// The core's one table of routines that layers above it own. Core code (and the formatted-text
// layer, which sits on the core) reaches up only through these slots; each stays a slot because
// its routine lives in the objects or interaction layer, which the core must not call by name.
// The start-up of the program fills every one with the routine named in its comment: most in
// CoreHooksInstall (engine/interaction/engine_startup.cpp), the rest in the install routine of
// the module named in brackets, which start-up runs. An empty slot does nothing.
#include "engine/core/core_hooks.h"
#include "engine/core/stream.h"

#include <cstdint>

struct BusyTracker;
struct DocumentRecord;
struct ObjectRecord;
struct SketchRecord;
struct ToolList;
using TextNumberEvaluator = bool (*)(uint16_t** tokens, int count, double* value);

struct CoreHooks {
    // Command refresh (CmdRefreshNextGroup): asks the enablers of the lowest dirty group again;
    // true while groups stay dirty.
    bool (*refreshNextCommandGroup)() = nullptr;
    // Status hints (SetHint, [PromptReset]): makes the status-hint prompt source current.
    void (*setPromptSource)(char* (*text)(int key), int key) = nullptr;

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
    // Buttons (ButtonGetCaption, [ButtonsInstall]): a button's caption into buffer (size
    // bytes); the length.
    int (*buttonCaption)(ObjectRecord* button, char* buffer, int size) = nullptr;
    // Buttons (the button's action, [ButtonsInstall]): an action button's action kind, and
    // whether a hide/show button shows.
    int (*buttonAction)(ObjectRecord* button, int* hideShowFlag) = nullptr;
    // Buttons (DocLinkButtonsResolve, [ButtonsInstall]): link buttons of a page: mode 1 sets
    // page numbers from page ids, mode 0 the reverse.
    void (*linkButtonsResolve)(DocumentRecord* document, SketchRecord* page, int mode) = nullptr;
    // Buttons (the button's id, [ButtonsInstall]): the id of an action button (kind 10).
    int (*buttonId)(const ObjectRecord* button) = nullptr;
    // Buttons (ButtonRun, [ButtonsInstall]): runs an action button, alerting on failure.
    void (*buttonRun)(ObjectRecord* button) = nullptr;

    // Modes (MotionUpdateMenuBits, then ModeEndAllExcept keeping motion): a sketch is about to
    // become the front one.
    void (*frontSketchChanging)(SketchRecord* oldFront, SketchRecord* newFront) = nullptr;
    // Modes (ModeEndAllExcept keeping motion and text editing): before an undo or redo step;
    // true when text editing goes on, so the step belongs to the text editor.
    bool (*endModesForUndo)() = nullptr;
    // Tools ([ToolEngineInstall]): a sketch is about to go (still whole); the interactions
    // under way in it end.
    void (*sketchDestroying)(SketchRecord* sketch) = nullptr;
    // Locus command (LocusSearchStart(0, 0), [LocusCommandInstall]): stops a pending locus
    // search when a new sketch comes to the front.
    void (*locusSearchStop)() = nullptr;

    // Caption editor (its caret blink, [CaptionEditInstall]): blinks the caret of the caption
    // being edited; when the editor next has something to do without input (a port deadline),
    // 0 for never.
    uint64_t (*captionBlink)(SketchRecord* sketch) = nullptr;
    // Caption editor (its one-level undo, [CaptionEditInstall]): the editor's own undo (redo
    // when 1); its status is the command's.
    int (*editorUndo)(int redo) = nullptr;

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
    // Measurements (their typed-number evaluator, [MeasureRegister]): compiles the tokens of a
    // typed number (a MemAlloc array it may replace) as a calculation and evaluates them; false
    // when they do not compile or evaluate.
    TextNumberEvaluator evaluateTypedNumber = nullptr;

    // Calculations (CalcSameExpression, [CalcRegister]): class-11 reuse: the init data holds an
    // expression equal to the candidate's.
    bool (*sameExpression)(void* initData, const ObjectRecord* candidate) = nullptr;
    // Calculations (ExprToText, [CalcRegister]): the expression of a calculation or function
    // as text into buffer; the length.
    int (*expressionText)(ObjectRecord* object, char* buffer, int size) = nullptr;
    // Calculations ([CalcRegister]): the variable kind of a function (0 x, 1 y, 2 theta, 3 r).
    int (*functionVariable)(ObjectRecord* object) = nullptr;
    // Calculations ([CalcRegister]): true when a calculation has its value kind set.
    bool (*calcHasValueKind)(ObjectRecord* object) = nullptr;
    // Calculations ([CalcRegister]): the init data of a fresh empty expression of an expression
    // kind (0 or 100).
    int (*calcInitExpression)(int expressionKind, void** initData) = nullptr;
    // Calculations ([CalcRegister]): the label mode of a calculation's value.
    void (*setValueLabelMode)(ObjectRecord* calculation, int mode) = nullptr;
    // Texts ([TextKindsRegister]): reports every font the formatted text of an object (kinds with
    // a text interface) uses, so that the stream's font list holds them (0, or the first
    // failure of the report).
    int (*textFonts)(const void* object, int (*report)(int16_t fontId)) = nullptr;
    // Parameters ([CalcRegister]): whether an object is a parameter, its value, and setting it
    // (recomputing what depends on it), for the parameter-values undo item.
    bool (*paramIsParameter)(const ObjectRecord* object) = nullptr;
    double (*paramGetValue)(const ObjectRecord* object) = nullptr;
    void (*paramSetValue)(ObjectRecord* object, double value) = nullptr;

    // Text kinds (SetKindTextStyle, [TextKindsRegister]): copies a new caption's or value
    // text's default style into the kind's own style.
    void (*setKindTextStyle)(ObjectRecord* object, const int16_t* style) = nullptr;
    // Text kinds (ApplyKindStyle, [TextKindsRegister]): overlays the style on a caption's or
    // value text's own style copy and formatted text.
    void (*applyKindStyle)(ObjectRecord* object, const int16_t* style, int newSize) = nullptr;
    // Text kinds (TextMakeRoomBelow, [TextKindsRegister]): after a restyled object's text grew
    // down from oldBottom, what stands below it moves down out of its way.
    void (*makeRoomBelow)(const ObjectRecord* grown, int16_t oldBottom) = nullptr;
    // Captions (LabelMultipleDialogRun, [CaptionsRegister]): the label dialog on the text (at
    // most 75 characters; edited in place) and the "show labels" box; false when cancelled.
    bool (*runLabelDialog)(char* text, int size, bool* showLabels) = nullptr;

    // Sampled curves ([LocusKindRegister]): the drawing layer stored in a curve's data.
    int (*curveLayer)(const ObjectRecord* curve) = nullptr;
    // Plots (LocusPlotLabel, [LocusKindRegister]): a function plot's label into buffer (size
    // bytes); the length.
    int (*plotLabel)(ObjectRecord* plot, char* buffer, int size) = nullptr;

    // Transformations (TransformSetMarkState, [TransformRequestRegister]): the transformation
    // dialogs learn a mark slot's state.
    void (*transformSetMarkState)(int n, int state) = nullptr;
    // Transformations ([TransformRequestRegister]): fills a new sketch's transformation
    // defaults.
    void (*transformDefaults)(SketchRecord* sketch) = nullptr;
    // Coordinate systems ([CoordSystemRegister]): reads (set < 0) or sets a system's "was the
    // marked system" flag.
    int (*coordSystemWasMarked)(ObjectRecord* system, int set) = nullptr;
    // Coordinate systems (GraphShowAxes, [CoordSystemRegister]): shows a hidden system with its
    // axes (with undo).
    void (*showAxes)(ObjectRecord* system) = nullptr;
    // Coordinate systems (GraphCreateCoordSystem, [CoordSystemRegister]): makes a new system.
    ObjectRecord* (*createCoordSystem)(int unitKind, double range1, double range2) = nullptr;
    // Points and straight objects ([ObjectsRegisterAll]): a point object's position, setting a
    // free point's, and a straight object's or axis's line (a point on it and its slope, or
    // vertical), for the marks.
    bool (*pointPosition)(const ObjectRecord* point, double* x, double* y) = nullptr;
    void (*pointSetPosition)(ObjectRecord* point, double x, double y) = nullptr;
    bool (*straightLine)(const ObjectRecord* object, double* x0, double* y0, double* slope,
                         int* vertical) = nullptr;

    // Older files (their reader, [LegacyInstall]): reads an older sketch file's body into the
    // sketch, stepping the busy indicator.
    int (*legacyRead)(StreamHandle stream, SketchRecord* sketch, BusyTracker* busy,
                      int* textEncoding) = nullptr;
    // Custom tools (ToolSortGivens, [CustomToolsInstall]): orders a tool's givens (assumed
    // givens first).
    void (*sortGivens)(SketchRecord* tool) = nullptr;
    // Custom tools (ToolLibraryClosing): a document's tools go away; sets inUse when the
    // toolbox uses one.
    void (*toolLibraryClosing)(ToolList* list, int* inUse) = nullptr;
    // Toolbox (ToolboxLeaveCustomTool): leaves the custom tool that was in use.
    void (*toolboxLeaveCustomTool)() = nullptr;
    // Tools (ToolSelectCustom): makes a document's custom tool the current tool.
    bool (*toolSelectCustom)(SketchRecord* tool) = nullptr;

    // Script View (ScriptSetComment): drops the comment of a sketch just read.
    void (*scriptSetComment)(SketchRecord* sketch, const char* comment) = nullptr;
    // Script View (ScriptStoreComment, [ScriptViewInstall]): takes the Script View's comment
    // back into the tool before it is written.
    void (*storeComment)(SketchRecord* tool) = nullptr;
    // Script View (ScriptForget): a custom tool's sketch is about to be freed.
    void (*scriptForget)(SketchRecord* tool) = nullptr;
    // Script View (ScriptShow): shows the script of the custom tool just chosen.
    void (*scriptShow)(SketchRecord* tool, DocumentRecord* document) = nullptr;
    // Script View (ScriptStepObjectChanged): a stepped script hears of a marked object's change;
    // false when it does not take it.
    bool (*scriptStepObjectChanged)(ObjectRecord* object, int change) = nullptr;

    // Colour chooser ([ColorSelectInstall]): its custom colours in their stored form
    // ({u32 count, 4 bytes per colour}) into out (or only the size, out null), 0 when there
    // is no list; and taking a stored form read from the preferences file.
    uint32_t (*customColorsStored)(uint8_t* out) = nullptr;
    void (*setCustomColorsStored)(const uint8_t* stored, uint32_t length) = nullptr;
};
extern CoreHooks CoreHooksTable;
