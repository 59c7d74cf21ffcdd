#pragma once
// The dialog runner: the shell's dialog classes register here by dialog type, and the port
// runs them for the engine. The progress window and the Script View bar come in the same way,
// since the platform layer does not know the shell's classes.
#include "engine/core/port.h"

// Runs the dialog of a type; true on OK.
using PortDialogRunner = bool (*)(void* request, PortApplyCallback apply, int helpItem, bool pick);
// Installs (or, with null, removes) the runner of a dialog type.
void PortSetDialogRunner(int type, PortDialogRunner runner);
PortDialogRunner PortDialogRunnerOf(int type);
// The name of a dialog type, as the unattended mode records it ("" for unknown types).
const char* PortDialogTypeName(int type);

// The shell's Calculator (PortRunCalculator).
using PortCalculatorRunner = bool (*)(int helpItem, int captionItem);
void PortSetCalculatorRunner(PortCalculatorRunner runner);
PortCalculatorRunner PortCalculatorRunnerOf();
// An owner-drawn entry that PortBuildPopupMenu added carries this property (its id is the
// action's data).
constexpr const char* kPortOwnerDrawnProperty = "krvOwnerDrawn";

// The shell's New Tool dialog.
using PortToolNameRunner = bool (*)(char* name);
void PortSetToolNameRunner(PortToolNameRunner runner);
PortToolNameRunner PortToolNameRunnerOf();

// The shell's progress window. open returns null when the window cannot be made.
struct PortProgressShell {
    void* (*open)(const char* caption, int maximum, bool cancelAllowed) = nullptr;
    void (*setPosition)(void* window, int position) = nullptr;
    void (*close)(void* window) = nullptr;
};
void PortSetProgressShell(const PortProgressShell* shell);
const PortProgressShell& PortProgressShellGet();

// The progress window: shown over a disabled main window. Cancelling it clears the continue
// flag (PortProgressContinue), which the busy tracker polls.
struct PortProgressWindow;
void PortOpenProgress(PortProgressWindow** out, const char* caption, int maximum,
                      bool cancelAllowed);
// Moves the bar and lets pending events through (the window's Cancel among them).
void PortSetProgress(PortProgressWindow* window, int position);
void PortCloseProgress(PortProgressWindow* window);
// The continue flag of the tracked operation: set when one starts, cleared by Cancel.
bool PortProgressContinue();
void PortSetProgressContinue(bool on);

// The Script View bar as the shell has it; without one it is never visible.
struct PortScriptBarShell {
    bool (*visible)() = nullptr;
    void (*show)(bool show) = nullptr;
    void (*showTool)(int count, const char* comment) = nullptr;
    void (*update)() = nullptr;
    void (*refreshStep)(int line) = nullptr;
    void (*caption)(const char* text) = nullptr;
    void (*comment)(char* buffer, int size) = nullptr;
};
void PortSetScriptBarShell(const PortScriptBarShell* shell);
const PortScriptBarShell& PortScriptBarShellGet();
