// The dialog runner and the progress window on the shell's dialog classes.
#include "platform/qt/port_dialogs.h"

#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/sketch.h"
#include "platform/qt/port_pump.h"
#include "platform/qt/shell_interface.h"
#include "platform/qt/unattended.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <deque>
#include <memory>

namespace {
// Sizes the runner, class and name tables, which are all indexed by dialog type; a new type needs
// an entry in each.
constexpr int kDialogTypes = 18;
PortDialogRunner gRunners[kDialogTypes] = {};
const QMetaObject* gClasses[kDialogTypes] = {};
PortToolNameRunner gToolName = nullptr;
bool gContinue = true;
std::deque<PortDialogAnswer> gDialogAnswers;

// An empty name marks a number with no dialog, which PortRunDialog refuses. Types 10 and 11 share
// a name, so a name does not identify a type.
const char* const kTypeNames[kDialogTypes] = {
    "Translate",
    "Rotate",
    "Dilate",
    "",
    "Properties",
    "Preferences",
    "Text Style",
    "Plot Points",
    "",
    "New Parameter",
    "Parametric Color",
    "Parametric Color",
    "Document Options",
    "Iterate",
    "Add Table Data",
    "Remove Table Data",
    "Plot Table Data",
    "Label Multiple Objects",
};

QWidget* MainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QMainWindow")) return top;
    return nullptr;
}
} // namespace

struct PortProgressWindow {
    void* shellWindow;
    // Null when there was no main window or it was already disabled, so closing does not enable a
    // window that something else had disabled.
    QWidget* disabled; // the main window while the progress window is up
    // The window lets events through: the windows behind it wait until it closes.
    std::unique_ptr<PortWorkScope> work;
};

void PortQueueDialogAnswer(const PortDialogAnswer& answer) { gDialogAnswers.push_back(answer); }
// Answers come out in the order they were queued; an empty queue gives a default-made answer.
PortDialogAnswer PortNextDialogAnswer() {
    if (gDialogAnswers.empty()) return {};
    PortDialogAnswer a = gDialogAnswers.front();
    gDialogAnswers.pop_front();
    return a;
}

// Types outside the table are ignored. Removing a runner drops its class too, so the two never
// disagree.
void PortSetDialogRunner(int type, PortDialogRunner runner, const QMetaObject* dialog) {
    if (type < 0 || type >= kDialogTypes) return;
    gRunners[type] = runner;
    gClasses[type] = runner ? dialog : nullptr;
}
PortDialogRunner PortDialogRunnerOf(int type) {
    return type >= 0 && type < kDialogTypes ? gRunners[type] : nullptr;
}
const QMetaObject* PortDialogClassOf(int type) {
    return type >= 0 && type < kDialogTypes ? gClasses[type] : nullptr;
}
int PortDialogTypeCount() { return kDialogTypes; }
const char* PortDialogTypeName(int type) {
    return type >= 0 && type < kDialogTypes ? kTypeNames[type] : "";
}

bool PortRunDialog(int type, void* request, PortApplyCallback apply, int helpItem, bool pick) {
    const char* name = PortDialogTypeName(type);
    // The name is checked before the runner, so a runner registered for a nameless type, such as
    // 3, is not run from here.
    if (!*name) return false;
    if (PortDialogRunner run = PortDialogRunnerOf(type)) return run(request, apply, helpItem, pick);
    // A dialog this build does not have yet: say so rather than do nothing.
    char text[128];
    std::snprintf(text, sizeof text, "The %s dialog is not available in this version.", name);
    PortAlert("Korvelane", text, 0, 0, false, true);
    return false;
}

void PortSetToolNameRunner(PortToolNameRunner runner) { gToolName = runner; }
PortToolNameRunner PortToolNameRunnerOf() { return gToolName; }
bool PortAskToolName(char* name) { return name && gToolName && gToolName(name); }

// Proposes a free name, then asks until the user gives a unique one or cancels. The buffer must
// hold at least 256 bytes, and after a cancel it may contain whatever was last typed.
bool PortNewToolName(char* buffer) {
    if (!buffer) return false;
    const ToolList* tools = FrontDoc ? DocToolList(FrontDoc) : nullptr;
    // Counts up from 1: with "Tool #1" and "Tool #2" taken, the proposal is "Tool #3".
    for (int n = 1;; ++n) {
        std::snprintf(buffer, 256, "Tool #%i", n);
        if (ToolNameIsUnique(tools, buffer)) break;
    }
    for (;;) {
        if (!PortAskToolName(buffer)) return false;
        if (ToolNameIsUnique(tools, buffer)) return true;
        AlertShow(AlertToolNameTaken, 0);
    }
}

bool PortScriptBarVisible() { return PortShellOf().ScriptBarVisible(); }
void PortScriptBarShowTool(int count, const char* comment) {
    PortShellOf().ScriptBarShowTool(count, comment);
}
void PortScriptBarRefreshStep() { PortShellOf().ScriptBarRefreshStep(); }
void PortScriptBarUpdate(int line) { PortShellOf().ScriptBarUpdate(line); }
void PortSetScriptBarCaption(const char* caption) { PortShellOf().ScriptBarCaption(caption); }
void PortGetScriptComment(char* buffer, int size) {
    if (size <= 0) return;
    // Emptied first, so the caller has a valid string even if the shell writes nothing.
    buffer[0] = 0;
    PortShellOf().ScriptComment(buffer, size);
}
void PortShowScriptBar(bool show) {
    // The shell is called only when the visibility really changes.
    if (PortScriptBarVisible() != show) PortShellOf().ShowScriptBar(show);
}

bool PortProgressContinue() { return gContinue; }
void PortSetProgressContinue(bool on) { gContinue = on; }

void PortOpenProgress(PortProgressWindow** out, const char* caption, int maximum,
                      bool cancelAllowed) {
    *out = nullptr;
    // The scope starts before the window opens. If the shell gives no window, leaving the function
    // ends the scope, and the caller keeps the null set above.
    auto work = std::make_unique<PortWorkScope>();
    void* w = PortShellOf().OpenProgress(caption ? caption : "", maximum, cancelAllowed);
    if (!w) return;
    auto* p = new PortProgressWindow{w, MainWindow(), std::move(work)};
    // The rest of the program waits while the operation runs; the progress window stays usable.
    if (p->disabled && p->disabled->isEnabled())
        p->disabled->setEnabled(false);
    else
        p->disabled = nullptr;
    *out = p;
}

void PortSetProgress(PortProgressWindow* window, int position) {
    if (!window) return;
    // The bar moves before events are handled, so the new position can be painted in the same
    // call. Event handling is limited to about 5 milliseconds.
    PortShellOf().SetProgress(window->shellWindow, position);
    // Lets the window paint and its Cancel through; a quit asked meanwhile stays asked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void PortCloseProgress(PortProgressWindow* window) {
    // PortEndBusy passes null when no window was opened.
    if (!window) return;
    // The main window is enabled before the progress window goes, so there is a usable window to
    // take the focus.
    if (window->disabled) window->disabled->setEnabled(true);
    PortShellOf().CloseProgress(window->shellWindow);
    // What waited runs once the operation has returned to the event loop.
    delete window;
}
