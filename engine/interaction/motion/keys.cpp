/*
 * Turns typed characters and key codes into actions on the front sketch: caption editing,
 * deletion, steps of values and depths, tool changes, nudging and aligning text. KeysChar and
 * KeysCommand make the front sketch current for the length of the call, and an open caption editor
 * gets the key before the other branches, Escape excepted. The two timed actions share the one
 * gAction, so KeysReady is asked before one starts. Starting takes the first step at once, and
 * MotionStepAll calls KeysClockStep for the later ones until EndAction clears the state. A nudge
 * is an ordinary drag whose point is moved by keys.
 */
#include "engine/interaction/motion/keys.h"

#include "engine/core/alert.h"
#include "engine/core/document_tools.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/undo.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/calc.h"
#include "engine/objects/iteration.h"
#include "engine/objects/locus.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kUndoTranslate = 22;
constexpr int kUndoAlign = 29;
// The wait after each of the first two moves; from the third move on, a held key moves the objects
// at each clock step.
constexpr int kNudgeRepeatMs = 300;
// The length of a whole alignment, shared among its steps: with 10 steps they are 50 ms apart.
constexpr int kAlignMs = 500;

enum class Action { None, Nudge, Align };

// The arrays from and to run parallel to objects and hold top left corners. The action is over
// when done reaches steps, and steps must not be zero because AlignStep divides by it.
struct Align {
    std::vector<ObjectRecord*> objects;
    std::vector<ShortPoint> from, to;
    int steps = 0, done = 0;
    PortDeadline next = 0;
};

struct KeyAction {
    Action kind = Action::None;
    SketchRecord* sketch = nullptr;
    // nudging
    int key = 0;
    int moves = 0;
    PortDeadline next = 0;
    // The whole displacement since the nudge began, as the drag was pressed at (0, 0): three moves
    // to the right give (3, 0).
    GeomPoint point{0, 0};
    Align align;
};
KeyAction gAction;

// Gives 0 for a key that is not an arrow. KeysCommand takes this bit out of the held arrows to
// learn whether another one is down.
int BitOf(int key) {
    switch (key) {
    case KeyLeft:
        return PortArrowLeft;
    case KeyRight:
        return PortArrowRight;
    case KeyUp:
        return PortArrowUp;
    case KeyDown:
        return PortArrowDown;
    default:
        return 0;
    }
}

// Looks at the current sketch, so the callers set their SketchCurrentScope before asking.
bool Editing() { return CurrentSketch && CurrentSketch->captionEditor; }

void CaretVisible() { CaptionEditScrollToCaret(); }

// The direction of the arrows still held; the pressed key's when the platform tracks none.
void Direction(int key, int held, int* dx, int* dy) {
    // Opposite arrows cancel and two at right angles move diagonally: left, right and down
    // together give (0, 1).
    if (held) {
        *dx = ((held & PortArrowRight) ? 1 : 0) - ((held & PortArrowLeft) ? 1 : 0);
        *dy = ((held & PortArrowDown) ? 1 : 0) - ((held & PortArrowUp) ? 1 : 0);
        return;
    }
    *dx = key == KeyRight ? 1 : key == KeyLeft ? -1 : 0;
    *dy = key == KeyDown ? 1 : key == KeyUp ? -1 : 0;
}

// Only sets the new drag point; the objects follow when a motion step, or the end of the drag,
// applies the plan.
void NudgeMove(int held) {
    int dx = 0, dy = 0;
    Direction(gAction.key, held, &dx, &dy);
    gAction.point.x += dx;
    gAction.point.y += dy;
    MotionDragUpdate(gAction.point);
    ++gAction.moves;
    if (gAction.moves <= 2) PortSetDeadline(&gAction.next, kNudgeRepeatMs);
}

void EndAction() {
    const Action kind = gAction.kind;
    // Cleared before the drag is ended, so that code reached from the calls below finds no key
    // action running.
    gAction.kind = Action::None;
    if (kind == Action::Nudge) {
        // The nudged sketch need not be the current one by now.
        SketchCurrentScope scope(gAction.sketch);
        MotionDragEnd();
        MouseResetAnchor();
        PortFlushSketchUpdate(true);
    }
    // An alignment needs nothing but this reset, because its undo record was committed before the
    // first step.
    gAction = KeyAction{};
}

ShortPoint TopLeft(const ObjectRecord* o) { return {o->bounds.left, o->bounds.top}; }

// Rounds halves upwards, 2.5 to 3 and -2.5 to -2, and limits the result so that it fits a 16-bit
// coordinate.
int16_t Clamp(double v) {
    const double r = std::floor(v + 0.5);
    return int16_t(r < -30000 ? -30000 : r > 30000 ? 30000 : r);
}

void MoveTextTo(ObjectRecord* o, ShortPoint target) {
    const ShortPoint now = TopLeft(o);
    TextMoveTopLeftBy(o, target.x - now.x, target.y - now.y);
}

// Each position is worked out afresh from the start and the target, so rounding does not add up
// over the steps. From 100 to 200 in 10 steps, step 3 gives 100 * 0.7 + 200 * 0.3 = 130; at the
// last step k is 1 and the text lands on its target.
void AlignStep() {
    Align& a = gAction.align;
    ++a.done;
    for (size_t i = 0; i < a.objects.size(); ++i) {
        const double k = double(a.done) / a.steps;
        MoveTextTo(a.objects[i], {Clamp(a.from[i].x * (1 - k) + a.to[i].x * k),
                                  Clamp(a.from[i].y * (1 - k) + a.to[i].y * k)});
    }
    PortSetDeadline(&a.next, kAlignMs / a.steps);
    PortFlushSketchUpdate(true);
}

// The kind is tested first, so TextPositionsItself is asked only about these four kinds.
bool PositionsItself(const ObjectRecord* o) {
    if (o->kind != KindText && o->kind != KindMeasure && o->kind != KindButton &&
        o->kind != KindCalc)
        return false;
    return TextPositionsItself(o);
}

} // namespace

bool KeysActionRunning() { return gAction.kind != Action::None; }

// An alignment runs through its remaining steps here without waiting. A nudge needs no such loop,
// since MotionDragEnd applies the last point itself.
void KeysFinishAction() {
    if (gAction.kind == Action::Align) {
        SketchCurrentScope scope(gAction.sketch);
        while (gAction.align.done < gAction.align.steps)
            AlignStep();
    }
    EndAction();
}

// True tells MotionStepAll that the action goes on, which keeps the clock running and has the drag
// plan applied. An action belonging to another sketch is left as it is.
bool KeysClockStep() {
    if (gAction.kind == Action::None || gAction.sketch != CurrentSketch) return false;
    if (gAction.kind == Action::Nudge) {
        const int state = PortArrowKeysState();
        const int held = state & PortArrowsHeld;
        if (!held) {
            // A key let go just now may be half of a key repeat: the movement waits, still one
            // step to undo, until the key is back or surely up.
            if (state & PortArrowReleasing) return true;
            EndAction();
            return false;
        }
        if (gAction.moves > 2 || PortDeadlinePassed(gAction.next)) NudgeMove(held);
        return true;
    }
    // Escape jumps to the last step.
    if (PortUserInterrupted(PortInterruptEscape)) {
        KeysFinishAction();
        return false;
    }
    if (!PortDeadlinePassed(gAction.align.next)) return true;
    AlignStep();
    if (gAction.align.done >= gAction.align.steps) {
        EndAction();
        return false;
    }
    return true;
}

bool CmdRowEnabledNow(int row) {
    int index = -1;
    if (!CmdFindItem(row, &index)) return false;
    // The flush has to come before the state is read, or the enabled value could date from an
    // earlier refresh.
    CmdFlushRefresh();
    uint16_t name = 0, variant = 0;
    int32_t enabled = 0, parameter = 0;
    if (!CmdItemGetState(index, &name, &variant, &enabled, &parameter) || !enabled) return false;
    return CmdRowAvailable(row);
}

bool KeysReady() {
    if (!FrontSketch || CurrentSketch != FrontSketch) return false;
    bool held = false;
    const int state = MouseGetState(&held);
    if ((InteractionState() & ModeToolActive) && !(state == MouseToolApplying && held))
        ModeEnd(ModeToolActive);
    // The mouse is asked again because ending the tool mode above may have changed its state.
    return MouseGetState(&held) == MouseIdle && !KeysActionRunning();
}

void KeysNudge(int key) {
    SketchRecord* s = CurrentSketch;
    if (!s || s != FrontSketch || !s->selectionHead || MemReserveRestore()) return;
    DragPlanEntry* plan = nullptr;
    DragOrderedEntry* ordered = nullptr;
    // Mode 0 plans a translation of the selection; a selection that cannot be dragged gives the
    // alert and leaves gAction untouched.
    if (!DragPlanBuild(SelToChain(), 0, &plan, &ordered)) {
        AlertShow(AlertCannotDrag, 0);
        return;
    }
    // Only the plan is needed. It passes to MotionDragBegin, which also frees it on failure, so
    // the return below has nothing to release.
    delete[] ordered;
    const UndoNameSpec name{kUndoTranslate, -2, 0, nullptr};
    if (!MotionDragBegin({0, 0}, plan, name, nullptr, 0)) return;
    PromptClear(0);
    // Filled in only after the drag has begun, so a drag that fails to start leaves no action
    // behind.
    gAction = KeyAction{};
    gAction.kind = Action::Nudge;
    gAction.sketch = s;
    gAction.key = key;
    // The first move does not wait for the clock. If no arrow is reported as held, the direction
    // comes from the key set above.
    NudgeMove(PortArrowKeysState() & PortArrowsHeld);
    MotionClockTick(1);
    PortFlushSketchUpdate(true);
}

// Stacks the selected texts under the one selected first, with equal left edges and equal gaps.
// Repeating the command widens the gap: gaps of 4 and 4 become 5 in one step, while 4 and 6 become
// 2 in ten. From 200 the gap returns to 2.
void KeysAlignText() {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    std::vector<ObjectRecord*> picked; // selection order: oldest first
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        if (PositionsItself(o)) picked.insert(picked.begin(), o);
    if (picked.size() < 2) return;
    ObjectRecord* anchor = picked[0];
    // Already one column with equal gaps below 200: one step wider; otherwise 2 in 10 steps.
    bool column = true;
    // With no gap measured yet, the first pair sets the value that the later pairs must equal.
    int gap = -1;
    for (size_t i = 1; i < picked.size() && column; ++i) {
        const int g = picked[i]->bounds.top - picked[i - 1]->bounds.bottom;
        column = picked[i]->bounds.left == anchor->bounds.left && (gap < 0 || g == gap);
        gap = g;
    }
    int steps = 10;
    if (column && gap >= 0 && gap < 200) {
        ++gap;
        steps = 1;
    } else {
        gap = 2;
    }
    // The anchor stays where it is, so only the others are moved and have their states recorded.
    std::vector<ObjectRecord*> moved(picked.begin() + 1, picked.end());
    const int n = int(moved.size());
    const UndoNameSpec name{kUndoAlign, -2, 0, nullptr};
    uint8_t* at = nullptr;
    // Has to cover what the three UndoPut calls below write: the moved objects, their states and
    // the selection.
    const uint32_t bytes = uint32_t(n) * kUndoObjectBytes + UndoMovedStatesBytes(moved.data(), n) +
                           uint32_t(picked.size()) * kUndoObjectBytes;
    UndoRecord* record = UndoBeginRecord(name, 3, bytes, &at);
    if (!record) {
        AlertShow(AlertNoMemory, 0);
        return;
    }
    UndoPutObjectArray(&at, n, moved.data(), UndoItemMovedObjects);
    UndoPutMovedStates(&at, moved.data(), n);
    UndoPutObjectArray(&at, int(picked.size()), picked.data(), UndoItemSelection);
    // Leaves only the aligned texts selected, added oldest first so that a repeat finds the same
    // anchor.
    SelClear();
    for (ObjectRecord* o : picked)
        SelAdd(o);
    gAction = KeyAction{};
    gAction.kind = Action::Align;
    gAction.sketch = s;
    Align& a = gAction.align;
    a.objects = moved;
    a.steps = steps;
    // Each text starts below the one before it: with the anchor's bottom at 100, a gap of 2 and a
    // first height of 20, the tops are 102 and 124.
    int y = anchor->bounds.bottom + gap;
    for (ObjectRecord* o : moved) {
        a.from.push_back(TopLeft(o));
        a.to.push_back({anchor->bounds.left, int16_t(y)});
        y += (o->bounds.bottom - o->bounds.top) + gap;
    }
    // The record holds the start states; the steps follow on the clock.
    UndoCommitRecord(record, 0);
    AlignStep();
    if (a.done >= a.steps)
        EndAction();
    else
        MotionClockStart(s);
}

void KeysCycleTool(bool forward, bool withinGroup) {
    int group = 0, item = 0;
    ToolboxGetCurrent(&group, &item);
    if (group == kToolboxNone || item == kToolboxNone) return;
    if (withinGroup && group == 0) return;
    const int g = withinGroup ? group : 0;
    // In group 0 the item is the position; from inside another group the search starts at that
    // group's own entry in group 0.
    int at = withinGroup ? item : (group == 0 ? item : group);
    const int count = withinGroup ? 32 : ToolboxToolAt(0);
    // Entries that cannot be selected and the wraps each use up a try, so the search ends even
    // when nothing can be taken.
    for (int tries = 0; tries < 2 * count + 2; ++tries) {
        at += forward ? 1 : -1;
        if (at < 1) {
            // Wrap to the last entry: the highest that can be selected.
            at = count + 1;
            continue;
        }
        if (!withinGroup && at > count) {
            // The next try adds one and so begins at the first entry.
            at = 0;
            continue;
        }
        int kind = ToolNone;
        bool current = false, several = false;
        ToolboxEntryInfo(g, at, &current, &kind, &several, nullptr);
        if (kind == ToolCustomButton) {
            // The custom-tool button counts only with a current custom tool to take up.
            ToolList* list = nullptr;
            int index = -1;
            if (!ToolGetCurrent(&list, &index)) continue;
            ToolboxSelect(g, at, false);
            if (ToolSelectCurrent(list, index)) return;
            continue;
        }
        if (ToolboxSelect(g, at, false) == 0) return;
        if (withinGroup && forward) at = 0; // past the last member
    }
}

bool KeysChar(int character) {
    SketchRecord* front = FrontSketch;
    if (!front) return false;
    SketchCurrentScope scope(front);
    bool used = false;
    if (Editing()) {
        CaptionEditChar(character);
        CaretVisible();
        used = true;
    } else if (character == '!') {
        used = IterAdjustSelected(2, 0);
    } else if ((character == '+' || character == '-') && KeysReady()) {
        // Selected sampled curves take 1.33 or 0.75 times their samples; iterations step
        // their depth, tables of values their rows and parameters their value.
        const bool curves = LocusScaleSelected(character == '+');
        // Kept in a variable of its own instead of being joined by || to the call above, so one
        // key press steps the curves and the iterations and tables alike.
        const bool others = KeysStepIterationsAndTables(character == '+');
        bool params = false;
        for (ObjectRecord* o = front->selectionHead; o && !params; o = o->nextSelected)
            params = o->kind == KindCalc && ParamIsParameterType(o);
        if (params) ParamStepSelected(character == '+');
        used = curves || others || params;
    }
    MouseResetAnchor();
    return used;
}

bool KeysStepIterationsAndTables(bool up) {
    bool applied = false, depth = false;
    std::vector<ObjectRecord*> tables;
    for (ObjectRecord* o = CurrentSketch ? CurrentSketch->selectionHead : nullptr; o;
         o = o->nextSelected) {
        if (o->kind == KindIterImage || o->production == ProdIterDataTable)
            depth = true;
        else if (o->production == ProdDataTable)
            tables.push_back(o);
    }
    // The tables were gathered first, so changing their rows cannot disturb the walk over the
    // selection. A table that cannot lose a row beeps, but the key still counts as used.
    for (ObjectRecord* t : tables) {
        applied = true;
        if (up)
            TableAddRowNow(t);
        else if (!TableRemoveLastRow(t))
            PortBeep();
    }
    // Asked once for the whole selection, however many iterations are in it.
    if (depth && IterAdjustSelected(0, up ? 1 : -1)) applied = true;
    return applied;
}

bool KeysCommand(int key, bool shift) {
    SketchRecord* front = FrontSketch;
    if (!front) return false;
    SketchCurrentScope scope(front);
    bool used = false;
    if (key == KeyEscape) {
        // The action is completed before CmdEscape runs, so that call finds no half-moved objects.
        if (KeysActionRunning()) KeysFinishAction();
        CmdEscape();
        used = true;
    } else if (Editing()) {
        CaptionEditKey(key, shift);
        CaretVisible();
        used = true;
    } else if (key == KeyBackspace || key == KeyDelete) {
        if (KeysReady()) {
            // Delete is tried before Clear, and the first row enabled is the only one executed.
            for (int row : {int(CmdEditDelete), int(CmdEditClear)}) {
                int index = -1;
                if (CmdRowEnabledNow(row) && CmdFindItem(row, &index)) {
                    CmdItemExecute(index);
                    break;
                }
            }
        }
        used = true;
    } else if (key == KeyEnter && shift) {
        if (KeysReady()) KeysAlignText();
        used = true;
    } else if (key == KeyLeft || key == KeyRight || key == KeyUp || key == KeyDown) {
        // A fresh press with no other arrow held: the nudge under way had its keys let go and
        // only waited for a repeat; this press is a movement of its own.
        if (gAction.kind == Action::Nudge && !(PortArrowKeysState() & PortArrowsHeld & ~BitOf(key)))
            KeysFinishAction();
        // If another arrow is still held, the nudge goes on and KeysReady refuses here; the new
        // key simply joins the held arrows that the next clock step reads.
        if (KeysReady()) {
            if (shift)
                KeysCycleTool(key == KeyRight || key == KeyDown, key == KeyLeft || key == KeyRight);
            else
                KeysNudge(key);
        }
        used = true;
    }
    MouseResetAnchor();
    return used;
}
