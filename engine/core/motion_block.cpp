/*
 * Empties the run state only; owner, clock task, deadlines and frame counter keep their values.
 */
#include "engine/core/motion_block.h"

void MotionBlockInit(MotionBlock* block) {
    block->runList = nullptr;
    block->movingSet = nullptr;
    block->paused = 0;
    block->movingBounds = kShortRectEmpty;
    block->stale = 0;
    block->depth = 0;
    block->deferredStop = 0;
    block->snapToGrid = 0;
}
