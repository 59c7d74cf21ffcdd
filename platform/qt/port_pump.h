#pragma once
// The shell's side of the engine pump, and the hold on what may happen while work that lets
// events through is under way.
#include <functional>

struct SketchRecord;

// Engine idle work starts once the first engine-built menu bar exists.
void PortSetEngineIdleEnabled(bool on);
bool PortEngineIdleEnabled();
// Every 256th pass the front sketch's content extent is recomputed when the shell says its
// views are painted and its clock has moved on (PortShell::PaintedSinceLastFrame).
// True while a pump step runs.
bool PortPumpBusy();

// Work that lets events through while it runs: Undo All and Redo All, All Steps and the other
// engine loops that poll for an interruption, progress windows, dialogs that pick in the
// sketch. While any is under way nothing may close, open or switch the documents, pages or
// sketch it works on:
// - input to the windows that were open when it began is held back: presses, keys and the
//   wheel are dropped (the windows the work opens, its progress window or an alert, take
//   theirs), shortcuts and requests to close a window wait until the work has ended;
// - menu commands, opening and creating documents, switching documents and pages wait too,
//   and the idle pass does not quit;
// - the engine's idle tasks rest unless the work lets them run (a dialog does).
enum PortWorkFlags : int {
    PortWorkIdleRuns = 1, // the engine's idle tasks keep running
    PortWorkOwnInput = 2, // the work filters input itself (a picking dialog's filter); requests
                          // to close a window still wait
};
class QWidget;
class PortWorkScope {
public:
    // own: the work's own window (a picking dialog), never held back.
    explicit PortWorkScope(int flags = 0, QWidget* own = nullptr);
    ~PortWorkScope();
    PortWorkScope(const PortWorkScope&) = delete;
    PortWorkScope& operator=(const PortWorkScope&) = delete;

private:
    struct PortWorkRecord* record_;
};
bool PortWorkUnderWay();
// Presses, releases, moves, the wheel, keys, context menus, drags and touches: what a person
// sends to a window.
bool PortIsUserInput(int eventType);
// Work under way that keeps the engine's idle tasks resting.
bool PortWorkRestsIdle();
// Runs fn now when no work is under way; otherwise once the last work has ended, after what
// waited before it.
void PortAfterWork(std::function<void()> fn);
// For an entry point that must not run during work: true when work is under way, and then
// fn (the entry point again) waits for its end; false, with fn not run, otherwise.
bool PortWaitForWork(std::function<void()> fn);
// The sketch was destroyed: work polling on it ends (the port's sketch-destroyed hook).
void PortWorkSketchDestroyed(SketchRecord* sketch);
// True when the sketch current as a pass began was destroyed during it.
class PortWorkPass {
public:
    PortWorkPass();
    ~PortWorkPass();
    bool SketchGone() const { return gone_; }
    PortWorkPass* Outer() const { return outer_; }
    void NoteDestroyed(SketchRecord* sketch) {
        if (sketch == sketch_) gone_ = true;
    }

private:
    SketchRecord* sketch_;
    PortWorkPass* outer_;
    bool gone_ = false;
    PortWorkScope scope_;
};
