#include "platform/qt/port_editing.h"

#include "engine/core/sketch.h"

namespace {
PortEditingShell gShell;
bool gRemembered = false;
} // namespace

void PortSetEditingShell(const PortEditingShell* shell) { gShell = shell ? *shell : PortEditingShell{}; }
const PortEditingShell& PortEditingShellGet() { return gShell; }

void PortSetNotationBarRemembered(bool shown) { gRemembered = shown; }
bool PortNotationBarRemembered() { return gRemembered; }

ViewCanvas* PortGetCurrentCanvas() {
    return gShell.currentCanvas && CurrentSketch ? gShell.currentCanvas(CurrentSketch) : nullptr;
}

bool PortCursorInSketch(ShortPoint* point) {
    return gShell.cursorInSketch && CurrentSketch && gShell.cursorInSketch(CurrentSketch, point);
}

bool PortShowNotationBar(int show) { return gShell.showNotationBar && gShell.showNotationBar(show); }
