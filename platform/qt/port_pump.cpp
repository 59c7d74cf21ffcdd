// The engine pump: one background step, guarded against re-entry.
#include "platform/qt/port_pump.h"

#include "engine/core/idle.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
bool gBusy = false;
bool gIdleEnabled = false;
PortScrollBoundsCheck gBoundsCheck = nullptr;

// Shift as the keyboard has it now, not as the last event said.
bool PortShiftKeyDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
} // namespace

void PortSetEngineIdleEnabled(bool on) { gIdleEnabled = on; }
bool PortEngineIdleEnabled() { return gIdleEnabled; }
void PortSetScrollBoundsCheck(PortScrollBoundsCheck check) { gBoundsCheck = check; }
bool PortPumpBusy() { return gBusy; }

int PortPumpEngine(int passCount) {
    // A step from inside a step (a dialog's loop, a timer) would enter the engine twice.
    if (gBusy) return 1;
    gBusy = true;
    SketchCurrentScope scope(FrontSketch);
    // Menus show the Shift variants of their commands while Shift is held.
    const bool shift = PortShiftKeyDown();
    if (shift != (CmdShiftState() != 0)) CmdSetShiftState(shift ? 1 : 0);
    int result = 0;
    if (gIdleEnabled) {
        // With an alert up the idle tasks wait, but what changed is still shown.
        if (!PortAlertShowing()) result = IdleRunAndPace();
        if (FrontSketch) {
            SketchSetCurrent(FrontSketch);
            PortFlushSketchUpdate(true);
            if ((passCount & 0xFF) == 0xFF && gBoundsCheck && gBoundsCheck(FrontSketch))
                SketchUpdateScrollBounds(0);
        }
    }
    gBusy = false;
    return result;
}

void PortRunMenuCommand(int item) {
    CmdFlushRefresh();
    uint16_t name, variant;
    int32_t enabled = 0, parameter;
    if (!CmdItemGetState(item, &name, &variant, &enabled, &parameter) || !enabled) return;
    SketchCurrentScope scope(FrontSketch);
    ModeEndAllExcept(kModeKeepForCommand);
    CmdFlushRefresh();
    // Ending the tool application can change what the item may do.
    if (CmdItemGetState(item, &name, &variant, &enabled, &parameter) && enabled)
        CmdItemExecute(item);
    if (FrontSketch) {
        // What lies under the pointer may have changed: the next move is reported afresh, and
        // putting the cursor where it is makes the window system send one.
        MouseResetAnchor();
        QCursor::setPos(QCursor::pos());
    }
    if (CurrentSketch) PortFlushSketchUpdate(false);
}
