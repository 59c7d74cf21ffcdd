#include "platform/qt/port_editing.h"

#include "engine/core/sketch.h"

namespace {
PortEditingShell gShell;
bool gRemembered = false;
} // namespace

void PortSetEditingShell(const PortEditingShell* shell) {
    gShell = shell ? *shell : PortEditingShell{};
}
const PortEditingShell& PortEditingShellGet() { return gShell; }

void PortSetNotationBarRemembered(bool shown) { gRemembered = shown; }
bool PortNotationBarRemembered() { return gRemembered; }

void PortShowTextPalette(int show) {
    if (gShell.showTextPalette) gShell.showTextPalette(show);
}

bool PortTextPaletteVisible() { return gShell.textPaletteVisible && gShell.textPaletteVisible(); }

ViewCanvas* PortGetSketchCanvas(SketchRecord* sketch) {
    return gShell.currentCanvas && sketch ? gShell.currentCanvas(sketch) : nullptr;
}

ViewCanvas* PortGetCurrentCanvas() { return PortGetSketchCanvas(CurrentSketch); }

bool PortCursorInSketch(ShortPoint* point) {
    return gShell.cursorInSketch && CurrentSketch && gShell.cursorInSketch(CurrentSketch, point);
}

bool PortShowNotationBar(int show) {
    return gShell.showNotationBar && gShell.showNotationBar(show);
}
