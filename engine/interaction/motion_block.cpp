#include "engine/interaction/motion_block.h"

#include "engine/interaction/command_groups.h"

void MotionBlockInit(MotionBlock* block) {
    block->runList = nullptr;
    block->movingSet = nullptr;
    block->paused = 0;
    block->movingBounds = kShortRectEmpty;
}

// No controllers exist yet, so there is never a frame to continue.
int MotionStepAll() { return 0; }

void MotionStopAll(int) {}

void MotionStopForObject(ObjectRecord*, int, int) {}

void MotionUpdateMenuBits(SketchRecord*, SketchRecord*) {
    CmdGroupInvalidate(7);
    CmdGroupInvalidate(8);
}
