#pragma once
// Platform side of pointer tracking: the feedback it draws over the sketch, the wait cursor
// and the mark pulse (the toolbox and the views answer through shell_interface.h).
#include "engine/core/geometry.h"

struct SketchRecord;
struct DrawPort;

// Whether a long engine operation shows the wait cursor now (the views show it too).
bool PortWaitCursorWanted();

struct ObjectRecord;
// The pulse that shows what a mark command just marked (the marked objects from the mark
// type's first slot on, none where a slot is not marked): drawn inverted over the sketch in
// ten frames of 50 ms, six for values and distances.
void PortMarkFeedbackPlay(ObjectRecord* const* objects, int count, int type);
