/*
 * Keeps one word of mode bits and turns requests to end interactions or to drive motions into
 * calls on the tool engine, the motion engine and the caption editor. ModeEndAllExcept first
 * completes a running key action, then passes each set bit outside its mask to ModeEnd, which ends
 * that interaction in the front sketch and clears its bit. MotionCommand picks the call for a
 * controller code, widening or narrowing it by whether the current sketch has a selection.
 */
#include "engine/interaction/modes.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/tools/tool_engine.h"

#include <initializer_list>

namespace {
uint16_t gState = 0;

bool SomethingSelected() { return CurrentSketch && CurrentSketch->selectionHead; }
} // namespace

uint16_t InteractionState() { return gState; }

void InteractionSetState(uint16_t state) { gState = state; }

void InteractionSetMode(uint16_t bit, bool on) {
    // The argument may hold several bits, as when ModeEnd clears running and paused together. The
    // operators work in int, hence the casts back to 16 bits.
    gState = on ? uint16_t(gState | bit) : uint16_t(gState & ~bit);
}

void ModeEnd(uint16_t bit) {
    SketchCurrentScope scope(FrontSketch);
    // Takes a single bit: a combination such as 6 matches no case and ends nothing.
    switch (bit) {
    case ModeToolActive:
        ToolCancel();
        // The interaction is over whether or not a tool engine was there to finish it.
        InteractionSetMode(ModeToolActive, false);
        break;
    case ModeMotionRunning:
        MotionStopAll(0);
        InteractionSetMode(ModeMotionRunning | ModeMotionPaused, false);
        break;
    case ModeMotionPaused:
        // Pausing has meaning only over a running motion, so without the running bit the toggle is
        // not called and the word stays as it is.
        if (!(gState & ModeMotionRunning)) break;
        MotionPauseToggle();
        InteractionSetMode(ModeMotionPaused, false);
        break;
    case ModeTextEditing:
        if (CurrentSketch && CurrentSketch->captionEditor) {
            CaptionEditEnd();
            CurrentSketch->captionEditor = nullptr;
        }
        InteractionSetMode(ModeTextEditing, false);
        break;
    default:
        break;
    }
}

uint16_t ModeEndAllExcept(uint16_t mask) {
    // A nudge or an alignment under way is over before anything else happens to the sketch:
    // its one undo step is taken whole.
    if (KeysActionRunning()) KeysFinishAction();
    bool ended = false;
    for (uint16_t bit : {ModeToolActive, ModeMotionRunning, ModeMotionPaused, ModeTextEditing}) {
        // The word is read afresh on each pass because ModeEnd may clear more than the bit it was
        // given. With state 6 and mask 0, ending bit 2 also clears bit 4, leaving 0, and the loop
        // stops before it could toggle the pause.
        if (!gState) break;
        if ((gState & bit) && !(mask & bit)) {
            ModeEnd(bit);
            ended = true;
        }
    }
    if (ended && !FrontSketch) {
        SketchCurrentScope none(nullptr);
        PortFlushSketchUpdate(true);
    }
    return gState;
}

void MotionCommand(int code) {
    SketchCurrentScope scope(FrontSketch);
    if (!CurrentSketch) return;
    switch (code) {
    case 0:
        // Ending the paused mode resumes the motions already there before new ones start.
        if (gState & ModeMotionPaused) ModeEnd(ModeMotionPaused);
        CmdAnimateSelection(0);
        break;
    case 1:
        MotionStopAll(SomethingSelected() ? 2 : 1);
        break;
    case 2:
        MotionPauseToggle();
        break;
    case 3:
    case 4:
        // Adds two choices into one number: 2 for faster and 1 for a selection. Code 3 with a
        // selection gives 3, code 4 without one gives 0.
        CmdChangeSpeed((code == 3 ? 2 : 0) + (SomethingSelected() ? 1 : 0));
        break;
    case 7:
        MotionReverse(SomethingSelected() ? 1 : 0);
        break;
    default:
        break;
    }
}

void MotionControllerShow(int32_t show) {
    PortShowMotionController(show ? 1 : 0);
    CmdGroupInvalidate(8);
    CmdFlushRefresh();
}
