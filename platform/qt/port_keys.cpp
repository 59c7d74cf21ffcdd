#include "platform/qt/port_keys.h"

#include "engine/core/port.h"

#include <Qt>

namespace {
int gHeld = 0;

int BitOf(int engineKey) {
    switch (engineKey) {
    case KeyLeft: return PortArrowLeft;
    case KeyRight: return PortArrowRight;
    case KeyUp: return PortArrowUp;
    case KeyDown: return PortArrowDown;
    default: return 0;
    }
}
} // namespace

void PortNoteArrowKey(int engineKey, bool down) {
    const int bit = BitOf(engineKey);
    gHeld = down ? (gHeld | bit) : (gHeld & ~bit);
}

void PortClearArrowKeys() { gHeld = 0; }

int PortArrowKeysState() { return gHeld; }

int PortVirtualKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}
