#include "engine/core/sketch_clock.h"

#include "engine/core/core_hooks.h"
#include "engine/core/idle.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"

namespace {

int ClockCallback(IdleTask* task, int) {
    // The task is the block's first member.
    return MotionClockStep(reinterpret_cast<MotionBlock*>(task));
}
} // namespace

void MotionClockStart(SketchRecord* sketch) {
    MotionBlock& block = sketch->motion;
    if (block.clockTask.active) return;
    IdleTaskAdd(&block.clockTask, ClockCallback, 0);
    block.waitsForInput = 0;
    PortSetDeadline(&block.frameDeadline, 0);
    PortSetDeadline(&block.secondDeadline, kClockSecondMs);
}

void MotionClockStop(SketchRecord* sketch) {
    MotionBlock& block = sketch->motion;
    if (!block.clockTask.active) return;
    SketchCurrentScope scope(sketch);
    if (CoreHooksTable.motionStopAll) CoreHooksTable.motionStopAll(0);
    if (sketch == FrontSketch) PortEraseTraces(0);
    IdleTaskRemove(&block.clockTask);
}

void MotionClockTick(int forceNow) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch || !sketch->motion.clockTask.active) return;
    if (forceNow) PortSetDeadline(&sketch->motion.frameDeadline, 0);
    MotionClockStep(&sketch->motion);
}

int MotionClockStep(MotionBlock* block) {
    if (!block) {
        if (!CurrentSketch) return 0;
        block = &CurrentSketch->motion;
    }
    // While something moves, frames are paced; a clock that waits for input steps at the pass
    // the input brings.
    if (!block->waitsForInput && !PortDeadlinePassed(block->frameDeadline)) {
        IdleNoteWaiting(block->frameDeadline);
        return 1;
    }
    SketchRecord* sketch = block->owner;
    SketchCurrentScope scope(sketch);
    ++block->frameCounter;
    // A clock that slept until input did not overrun.
    if (!block->waitsForInput && PortDeadlinePassed(block->secondDeadline)) IdleNoteOverrun();
    bool front = sketch == FrontSketch;
    int frame = kClockFrameMs;
    // Background pacing: clocks of sketches that are not in front wait for the idle pause too.
    if (PrefsGlobal().pauseBackgroundClocks && !front) frame += IdlePause();
    PortSetDeadline(&block->frameDeadline, frame);
    PortSetDeadline(&block->secondDeadline, kClockSecondMs);
    const int motion = CoreHooksTable.motionStep ? CoreHooksTable.motionStep() : 0;
    int result = motion != 0;
    // The next frame is wanted only while something moves; a drag held still, a paused motion
    // or an open caption wait for input (and the caret for its blink).
    bool moving = motion == 1;
    PortDeadline wake = 0;
    if (sketch->traceFading > 0 && !ShortRectIsEmpty(sketch->traceExtent)) {
        if (block->fadeCountdown-- <= 0) {
            PortFadeTracesStep();
            block->fadeCountdown = PortTraceFadeInterval(sketch);
        }
        result = 1;
        moving = true;
    }
    if (sketch->captionEditor) {
        if (CoreHooksTable.captionBlink) wake = CoreHooksTable.captionBlink(sketch);
        result = 1;
    }
    if (sketch->buttonQueue) {
        if (CoreHooksTable.runDueButtons) CoreHooksTable.runDueButtons();
        result = 1;
        moving = true;
    }
    PortFlushSketchUpdate(!front);
    // The step is done until its next frame or what it waits for: the pump may sleep until then.
    block->waitsForInput = result && !moving;
    if (result) IdleNoteWaiting(moving ? block->frameDeadline : wake);
    return result;
}
