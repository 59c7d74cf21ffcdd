#pragma once
// Sketch records and the current-sketch context. (Only what the first modules need so far;
// the full record grows with the object graph.)
#include <cstdint>

struct PtrPool;

struct SketchRecord {
    PtrPool* pool = nullptr;  // the sketch's pointer-list pool; stale while the sketch is current
    int16_t distanceUnit = 0; // 0 pixels, 1 centimetres, 2 inches
    int16_t angleUnit = 1;    // 0 radians, 1 degrees, 2 directed degrees
};

SketchRecord* SketchCurrent();
// Makes a sketch (or none) current, switching the pointer-list pool; returns the previous one.
SketchRecord* SketchSetCurrent(SketchRecord* sketch);
