#pragma once
// Platform side of pointer tracking and the toolbox: where the port's calls go until the
// toolbox bar and the views take them, and the hooks through which they (and tests) do.
#include "engine/core/geometry.h"

struct SketchRecord;
struct DrawPort;

struct PortPointerSinks {
    void (*syncToolbox)() = nullptr;
    void (*scrollTo)(SketchRecord* sketch, int16_t x, int16_t y) = nullptr;
    void (*commandPopup)(ShortPoint point, bool onBackground, bool onObject) = nullptr;
    void (*showToolbox)(int show) = nullptr;
    bool (*toolboxVisible)() = nullptr;
};
void PortSetPointerSinks(const PortPointerSinks& sinks);
const PortPointerSinks& PortPointerSinksGet();

// Whether a long engine operation shows the wait cursor now (the views show it too).
bool PortWaitCursorWanted();

struct ObjectRecord;
// The pulse that shows what a mark command just marked (the marked objects from the mark
// type's first slot on, none where a slot is not marked): drawn inverted over the sketch in
// ten frames of 50 ms, six for values and distances.
void PortMarkFeedbackPlay(ObjectRecord* const* objects, int count, int type);
