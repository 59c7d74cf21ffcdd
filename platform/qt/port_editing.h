#pragma once
// Platform side of editing formatted text in place: where the port's questions about the
// active view, the pointer and the Symbolic Notation bar go, and how the caret reaches a view.
#include "engine/core/geometry.h"
#include "engine/core/port.h"

struct SketchRecord;

struct PortEditingShell {
    // The canvas of the sketch's active view, or null.
    ViewCanvas* (*currentCanvas)(SketchRecord* sketch) = nullptr;
    // The pointer over the sketch's active view, in sketch pixels.
    bool (*cursorInSketch)(SketchRecord* sketch, ShortPoint* point) = nullptr;
    // Shows or hides the notation bar; whether it was visible.
    bool (*showNotationBar)(int show) = nullptr;
    // A caret line drawn on a view's window device: the view inverts it on its buffer and
    // shows it.
    void (*windowLine)(PortDevice* window, int x0, int y0, int x1, int y1) = nullptr;
    // The Text Palette shown or hidden, and whether it is shown.
    void (*showTextPalette)(int show) = nullptr;
    bool (*textPaletteVisible)() = nullptr;
};
void PortSetEditingShell(const PortEditingShell* shell);
const PortEditingShell& PortEditingShellGet();
// The canvas of the sketch's active view, or null (PortGetCurrentCanvas asks it for the current
// sketch).
ViewCanvas* PortGetSketchCanvas(SketchRecord* sketch);

// The remembered visibility of the notation bar (the notation command sets it; hiding the
// Text Palette clears it).
void PortSetNotationBarRemembered(bool shown);
