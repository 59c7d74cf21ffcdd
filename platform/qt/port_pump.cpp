// The engine pump: one background step, guarded against re-entry.
#include "platform/qt/port_pump.h"

#include "engine/core/idle.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"
#include "platform/qt/shell_interface.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <vector>

struct PortWorkRecord {
    int flags;
    std::vector<QPointer<QWidget>> held; // the windows open as the work began
};

namespace {

// ---- work under way -------------------------------------------------------------------------

std::vector<PortWorkRecord*> gWork;
std::deque<std::function<void()>> gAfterWork;
bool gAfterWorkRunning = false;
bool gAfterWorkPosted = false;
PortWorkPass* gPass = nullptr;

bool IdleRests() {
    for (const PortWorkRecord* w : gWork)
        if (!(w->flags & PortWorkIdleRuns)) return true;
    return false;
}

// A window open as the work began; input is left to work that filters its own.
bool Held(const QWidget* w, bool input = true) {
    if (!w) return false;
    const QWidget* top = w->window();
    for (const PortWorkRecord* r : gWork) {
        if (input && (r->flags & PortWorkOwnInput)) continue;
        for (const QPointer<QWidget>& h : r->held)
            if (h == top) return true;
    }
    return false;
}

void RunAfterWork();

void PostAfterWork() {
    if (gAfterWorkPosted || gAfterWork.empty() || !qApp) return;
    gAfterWorkPosted = true;
    QTimer::singleShot(0, qApp, [] {
        gAfterWorkPosted = false;
        RunAfterWork();
    });
}

// One at a time, in the order they waited; what one of them starts (a question, more work)
// holds the rest back until it has ended.
void RunAfterWork() {
    if (gAfterWorkRunning) return;
    gAfterWorkRunning = true;
    while (!gAfterWork.empty() && gWork.empty()) {
        std::function<void()> fn = std::move(gAfterWork.front());
        gAfterWork.pop_front();
        fn();
    }
    gAfterWorkRunning = false;
    if (gWork.empty()) PostAfterWork();
}

} // namespace

bool PortIsUserInput(int eventType) {
    switch (QEvent::Type(eventType)) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

namespace {

// Holds back what reaches the windows that were open when the work began.
class WorkFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::Shortcut) {
            // A command's key waits for the end of the work, as its menu item does.
            if (auto* action = qobject_cast<QAction*>(watched)) {
                bool held = false;
                for (QObject* o : action->associatedObjects())
                    held = held || Held(qobject_cast<QWidget*>(o));
                if (!held) return false;
                QPointer<QAction> a(action);
                PortAfterWork([a] {
                    if (a && a->isEnabled()) a->activate(QAction::Trigger);
                });
                return true;
            }
            return Held(qobject_cast<QWidget*>(watched));
        }
        if (!watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (t == QEvent::Close) {
            if (!Held(w, false)) return false;
            // The window stays until the work has ended; then it is asked to close again.
            event->ignore();
            QPointer<QWidget> window(w);
            PortAfterWork([window] {
                if (window) window->close();
            });
            return true;
        }
        if (!PortIsUserInput(t) || !Held(w)) return false;
        if (t == QEvent::DragEnter || t == QEvent::DragMove) event->ignore();
        return true;
    }
};
WorkFilter* gFilter = nullptr;

} // namespace

PortWorkScope::PortWorkScope(int flags, QWidget* own) : record_(new PortWorkRecord{flags, {}}) {
    PortWorkRecord* r = record_;
    if (qApp)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != own) r->held.emplace_back(w);
    gWork.push_back(r);
    if (!gFilter && qApp) {
        gFilter = new WorkFilter;
        qApp->installEventFilter(gFilter);
    }
}

PortWorkScope::~PortWorkScope() {
    gWork.erase(std::find(gWork.begin(), gWork.end(), record_));
    delete record_;
    if (!gWork.empty()) return;
    if (gFilter) {
        qApp->removeEventFilter(gFilter);
        delete gFilter;
        gFilter = nullptr;
    }
    PostAfterWork();
    // The idle pass rested meanwhile: an event of its own makes sure one follows.
    if (qApp) QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
}

bool PortWorkUnderWay() { return !gWork.empty(); }
bool PortWorkRestsIdle() { return IdleRests(); }

void PortAfterWork(std::function<void()> fn) {
    if (gWork.empty() && !gAfterWorkRunning && gAfterWork.empty()) {
        fn();
        return;
    }
    gAfterWork.push_back(std::move(fn));
    if (gWork.empty()) PostAfterWork();
}

bool PortWaitForWork(std::function<void()> fn) {
    if (gWork.empty()) return false;
    PortAfterWork(std::move(fn));
    return true;
}

PortWorkPass::PortWorkPass() : sketch_(CurrentSketch), outer_(gPass) { gPass = this; }
PortWorkPass::~PortWorkPass() { gPass = outer_; }

void PortWorkSketchDestroyed(SketchRecord* sketch) {
    for (PortWorkPass* p = gPass; p; p = p->Outer())
        p->NoteDestroyed(sketch);
}

namespace {
bool gBusy = false;
bool gIdleEnabled = false;

// Shift as the keyboard has it now, not as the last event said.
bool PortShiftKeyDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
} // namespace

void PortSetEngineIdleEnabled(bool on) { gIdleEnabled = on; }
bool PortEngineIdleEnabled() { return gIdleEnabled; }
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
        // With an alert up or work under way the idle tasks wait, but what changed is still
        // shown.
        if (!PortAlertShowing() && !IdleRests()) result = IdleRunAndPace();
        if (FrontSketch) {
            SketchSetCurrent(FrontSketch);
            PortFlushSketchUpdate(true);
            if ((passCount & 0xFF) == 0xFF && PortShellOf().PaintedSinceLastFrame(FrontSketch))
                SketchUpdateScrollBounds(0);
        }
    }
    gBusy = false;
    return result;
}

void PortRunMenuCommand(int item) {
    if (PortWaitForWork([item] { PortRunMenuCommand(item); })) return;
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
