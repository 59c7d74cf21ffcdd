#pragma once
// The dialog runner: the shell's dialog classes register here by dialog type, and the port
// runs them for the engine (the progress window and the Script View bar are the shell's,
// through shell_interface.h).
#include "engine/core/port.h"

struct QMetaObject;

// Runs the dialog of a type; true on OK.
using PortDialogRunner = bool (*)(void* request, PortApplyCallback apply, int helpItem, bool pick);
// Installs (or, with null, removes) the runner of a dialog type, with the dialog class it shows
// (none for a stand-in).
void PortSetDialogRunner(int type, PortDialogRunner runner, const QMetaObject* dialog = nullptr);
PortDialogRunner PortDialogRunnerOf(int type);
const QMetaObject* PortDialogClassOf(int type);
// Dialog types run from 0 to below this; the types of no dialog have no name.
int PortDialogTypeCount();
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
