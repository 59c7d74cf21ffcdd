/*
 * Keeps the current shell in one pointer that falls back to gNoShell instead of null.
 */
#include "platform/qt/shell_interface.h"

namespace {
PortNoShell gNoShell;
PortShell* gShell = &gNoShell;
} // namespace

PortShell* PortRegisterShell(PortShell* shell) {
    PortShell* previous = gShell;
    gShell = shell ? shell : &gNoShell;
    return previous;
}

PortShell& PortShellOf() { return *gShell; }
