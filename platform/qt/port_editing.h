#pragma once
// Platform side of editing formatted text in place: where the port's questions about the
// active view, the pointer and the Symbolic Notation bar go, and how the caret reaches a view.
#include "engine/core/geometry.h"
#include "engine/core/port.h"

struct SketchRecord;

// The canvas of the sketch's active view, or null (PortGetCurrentCanvas asks it for the current
// sketch).
ViewCanvas* PortGetSketchCanvas(SketchRecord* sketch);

// The remembered visibility of the notation bar (the notation command sets it; hiding the
// Text Palette clears it).
void PortSetNotationBarRemembered(bool shown);
