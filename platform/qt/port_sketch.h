#pragma once
// Platform side of the sketch bridge: the drawing-bridge recorder and the clock (the views
// answer through shell_interface.h).
#include "engine/core/geometry.h"

#include <cstdint>

struct SketchRecord;
struct ObjectRecord;

// Drawing-bridge events, reported to a recorder when one is set.
enum PortDrawEvent : int {
    PortDrawHighlightPenOn = 1,  // value: layer
    PortDrawHighlightPenOff = 2, // value: layer
    PortDrawTrace = 3,
    PortDrawEmfBegin = 4,
    PortDrawEmfEnd = 5,
    PortDrawScrollUpdate = 6,
    PortDrawEraseTraces = 7,
    PortDrawFadeTraces = 8,
    PortDrawMarkFeedback = 9, // value: slot
};
using PortDrawRecorder = void (*)(int event, int value, ObjectRecord* object);
void PortSetDrawRecorder(PortDrawRecorder recorder);

// Replaces the monotonic millisecond clock (null restores the real one).
using PortClockSource = uint64_t (*)();
void PortSetClockSource(PortClockSource source);
uint64_t PortClockNow();
