#pragma once
// The motion engine's entry points that start-up hands to the core's table (the object graph
// and the sketch clock call them there); motion.cpp implements them.

struct SketchRecord;
struct ObjectRecord;

// One motion frame of the current sketch: 1 when something moved, 2 when nothing did but the
// clock is kept (paused, or a drag held still), 0 when the motion is over.
int MotionStepAll();
// Stops the current sketch's controllers (bit 1: only those acting on the selection; bit 0:
// select the stopped targets).
void MotionStopAll(int bits);
// Stops the current sketch's controllers acting on the object (ordinary ones with the first
// switch, parameter ones with the second).
void MotionStopForObject(ObjectRecord* object, int others, int parameters);
// Sets the motion bits of the interaction word from the new front sketch.
void MotionUpdateMenuBits(SketchRecord* oldFront, SketchRecord* newFront);
