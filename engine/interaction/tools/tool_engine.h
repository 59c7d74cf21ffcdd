#pragma once
// The construction tool engine: the point tool, the compass, the straightedges (and custom
// tools) applied as one script of givens and steps. Givens are supplied by clicks; the steps
// are built from them and previewed while the pointer moves; one undo record per application.
#include "engine/core/document_tools.h"
#include "engine/core/geometry.h"
#include "engine/core/ptr_pool.h"
#include "engine/interaction/commands/prompt.h"

#include <cstdint>

struct ObjectRecord;
struct SketchRecord;

// Status codes of tool applications.
constexpr int kToolNoTool = 200;
constexpr int kToolNotDistinct = 202;
constexpr int kToolAllGiven = 203;
// kToolUnavailable (204) is the tool list's, in engine/core/document_tools.h.

enum ToolMatchFlags : uint16_t {
    ToolMatchExisting = 1,
    ToolMatchShown = 2,
    ToolMatchFlipped = 4,
};
constexpr uint16_t kToolChainEnd = 0xFFFF;
constexpr uint16_t kToolNotChained = 0xFFFE;

struct ToolMatch {
    ObjectRecord* object;
    uint16_t flags;
    uint16_t next;
};

struct ToolMatchTable {
    SketchRecord* toolSketch; // none for a built-in tool
    int32_t givens;
    int32_t objects;
    int32_t capacity;
    ToolMatch* entries;
    PtrList derivatives;
};

// A built-in tool's row, indexed by kind 4..8.
struct ToolBuiltinRow {
    int32_t typeMade;
    int32_t objects;
};
// Indexed by the construction-tool class of a type.
struct ToolConstructRow {
    int32_t clicks;
    int32_t production;
};

enum ToolTracking : int {
    ToolTrackPoint = 0,
    ToolTrackFirstClick = 1,
    ToolTrackFurtherClicks = 2,
    ToolTrackPick = 3,
};

enum ToolAction : int {
    ToolActionUndecided = 0,
    ToolActionUse = 1,
    ToolActionOnPath = 2,
    ToolActionIntersection = 3,
    ToolActionFree = 4,
    ToolActionNothing = 5,
};

constexpr int kToolHintNone = 12;

// The engine's state, one application at a time.
struct ToolEngineState {
    int kind = 1;
    SketchRecord* customTool = nullptr;
    int hintGroup = 0;
    ToolMatchTable* table = nullptr;
    SketchRecord* sketch = nullptr; // where the application under way builds
    int extrasUsed = 0;
    uint16_t chainHead = kToolChainEnd;
    int currentEntry = 0;
    int requiredType = 0;
    int clicksLeft = 0;
    int firstExtra = 0; // first extra entry of the given being built by clicks
    int tracking = ToolTrackPoint;
    int action = ToolActionNothing;
    ObjectRecord* hovered = nullptr;
    ObjectRecord* hovered2 = nullptr;
    ObjectRecord* floating = nullptr;
    ShortPoint last = {-32768, -32768};
    ShortPoint anchor = {0, 0};
    double pathParameter = 0;
    ShortRect preview = {0, 0, 0, 0};
    uint32_t savedSeed = 0;
    int intersectionProduction = 0;
    bool firstPressPending = false;
    bool constraintArmed = false;
    bool reproject = false;
    bool cancelled = false; // the last click ended the application without its results
    // The posted hint.
    int hintType = 0, hintCode = kToolHintNone;
    ObjectRecord* hintObject = nullptr;
    PromptSource prompt;
};
extern ToolEngineState ToolState;

extern const ToolBuiltinRow ToolBuiltinTable[9];
extern const ToolConstructRow ToolConstructTable[4];

int ToolCurrentKind();
bool ToolSelectKind(int kind);
bool ToolSelectCustom(SketchRecord* toolSketch);
bool ToolActivate();
// Starts tracking the application prepared in the match table.
int ToolStart();
int ToolArrowMode();
void ToolTrackMove(ShortPoint position, bool constrain);
bool ToolTrackClick(ShortPoint position, bool keepSelection, bool constrain);
void ToolTrackRestart();
void ToolFinish(bool cancel, bool resetMouse, bool chooseDefault);
// Cancels the tool application under way, if any.
void ToolCancel();
ObjectRecord* ToolMatchAt(SketchRecord* toolSketch, int i);
// The Shift constraint: moves (x, y) onto a multiple of 15 degrees from the anchor.
void ToolConstrainAngle(ShortPoint anchor, int* x, int* y);
// Installs the engine's answers in the command hooks (start-up).
void ToolEngineInstall();
