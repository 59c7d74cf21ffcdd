#pragma once
// Platform side of the sketch bridge: where the port's sketch services go until the views
// exist, and the hooks through which views (and tests) take part.
#include "engine/core/geometry.h"

#include <cstdint>

struct SketchRecord;
struct ObjectRecord;

// Receives each flushed update rectangle of a sketch (already inflated and clamped).
using PortSketchUpdateSink = void (*)(SketchRecord* sketch, const ShortRect& rect, bool paintNow);
void PortSetSketchUpdateSink(PortSketchUpdateSink sink);

// Supplies the active view's client rectangle of a sketch; false when it has no view.
using PortVisibleRectSource = bool (*)(SketchRecord* sketch, ShortRect* rect);
void PortSetVisibleRectSource(PortVisibleRectSource source);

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

// The views' side of scroll ranges and traces, which the shell registers.
struct PortViewShell {
    // Arms, once, the deferred scroll-range update of the sketch's document.
    void (*scheduleScrollUpdate)(SketchRecord* sketch) = nullptr;
    // Every view of the sketch rebuilds its canvas and repaints; the traces go.
    void (*eraseTraces)(SketchRecord* sketch) = nullptr;
    // The sketch's colours changed: highlight colours again, everything repainted.
    void (*colorsChanged)(SketchRecord* sketch) = nullptr;
    // Every view of the sketch fades its traces one step (PortFadeTraceLayer) and repaints.
    void (*fadeTraces)(SketchRecord* sketch) = nullptr;
    // Every view of the sketch clears its trace layer (PortClearTraceLayer): the sketch's
    // traces were erased.
    void (*clearTraceLayers)(SketchRecord* sketch) = nullptr;
};
void PortSetViewShell(const PortViewShell* shell);
const PortViewShell& PortViewShellGet();
