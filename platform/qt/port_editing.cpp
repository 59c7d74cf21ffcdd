/*
 * Passes editing requests on to the shell and keeps one flag itself, the remembered visibility of
 * the notation bar. Showing or hiding the bar here does not touch that flag, so a caller that
 * wants both in step sets both.
 */
#include "platform/qt/port_editing.h"

#include "engine/core/sketch.h"
#include "platform/qt/shell_interface.h"

namespace {
bool gRemembered = false;
} // namespace

void PortSetNotationBarRemembered(bool shown) { gRemembered = shown; }
bool PortNotationBarRemembered() { return gRemembered; }

void PortShowTextPalette(int show) { PortShellOf().ShowTextPalette(show); }

bool PortTextPaletteVisible() { return PortShellOf().TextPaletteVisible(); }

ViewCanvas* PortGetSketchCanvas(SketchRecord* sketch) {
    return sketch ? PortShellOf().CurrentCanvas(sketch) : nullptr;
}

ViewCanvas* PortGetCurrentCanvas() { return PortGetSketchCanvas(CurrentSketch); }

bool PortCursorInSketch(ShortPoint* point) {
    // Without a current sketch the answer is false and point is left as it was.
    return CurrentSketch && PortShellOf().CursorInSketch(CurrentSketch, point);
}

bool PortShowNotationBar(int show) { return PortShellOf().ShowNotationBar(show); }
