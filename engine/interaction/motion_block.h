#pragma once
// The per-sketch motion block and the motion entry points the object graph and the sketch
// clock call. Motion controllers and dragging fill in the run list and the moving set.
#include "engine/core/geometry.h"
#include "engine/core/idle.h"

#include <cstdint>

struct SketchRecord;
struct ObjectRecord;

struct MotionBlock {
    IdleTask clockTask;            // first: the clock's idle task leads back to its block
    SketchRecord* owner = nullptr; // the sketch the block belongs to
    uint64_t frameDeadline = 0;    // next frame (16 ms pacing)
    uint64_t secondDeadline = 0;   // 100 ms overrun check
    int32_t frameCounter = 0;
    int32_t fadeCountdown = 0; // frames until the traces fade again
    void* runList = nullptr;   // running controllers
    void* movingSet = nullptr; // objects that move, in object-list order
    int32_t paused = 0;
    ShortRect movingBounds = kShortRectEmpty;
};

// Empty run list and moving set, not paused, empty moving-set bounds.
void MotionBlockInit(MotionBlock* block);
// One motion frame of the current sketch; 1 while animation continues.
int MotionStepAll();
// Stops every motion controller of the current sketch.
void MotionStopAll(int flags);
// Stops the current sketch's controllers acting on the object (ordinary ones with the first
// switch, parameter ones with the second).
void MotionStopForObject(ObjectRecord* object, int stopOrdinary, int stopParameters);
// Sets the motion bits of the interaction word from the new front sketch.
void MotionUpdateMenuBits(SketchRecord* oldFront, SketchRecord* newFront);
