#pragma once
// The per-sketch motion block: the record every sketch carries for its clock and its running
// controllers. The motion engine (engine/interaction/motion) fills in the run list and the
// moving set.
#include "engine/core/geometry.h"
#include "engine/core/idle.h"

#include <cstdint>

struct SketchRecord;
struct ObjectRecord;
struct MotionController;

struct MotionBlock {
    IdleTask clockTask;            // first: the clock's idle task leads back to its block
    SketchRecord* owner = nullptr; // the sketch the block belongs to
    uint64_t frameDeadline = 0;    // next frame (16 ms pacing)
    uint64_t secondDeadline = 0;   // 100 ms overrun check
    int32_t frameCounter = 0;
    int32_t waitsForInput = 0;           // the last step moved nothing: the next pass steps at once
    int32_t fadeCountdown = 0;           // frames until the traces fade again
    MotionController* runList = nullptr; // running controllers, newest first
    ObjectRecord* movingSet = nullptr;   // chained through the objects' motion chain link
    int32_t paused = 0;
    ShortRect movingBounds = kShortRectEmpty;
    int32_t stale = 0;          // the moving set must be rebuilt before use
    uint32_t structureSeen = 0; // structure count at the last build
    int32_t snapToGrid = 0;     // grid snapping during the current drag
    int32_t depth = 0;          // stepping depth: stops inside a step are deferred
    int32_t deferredStop = 0;   // a stop during the step asked for a recompute
    uint32_t stepCount = 0;
};

// Empty run list and moving set, not paused, empty moving-set bounds.
void MotionBlockInit(MotionBlock* block);
