#pragma once
// Idle tasks (background work run one round at a time from the shell's idle loop) and paint
// overlays (drawing callbacks run on top of a sketch each time it is painted).
#include <cstdint>

struct SketchRecord;
struct ShortRect;

struct IdleTask;
// Returns non-zero while the task has work left; finish = 1 asks it to complete now.
using IdleCallback = int (*)(IdleTask* task, int finish);

// Owned by its user, usually embedded in a larger record.
struct IdleTask {
    IdleTask* next = nullptr;
    IdleCallback callback = nullptr;
    int32_t priority = 0; // 0 = every round; larger is more urgent
    int32_t active = 0;   // 1 while queued
    uint32_t round = 0;   // the last round it ran in, so a relinked task does not run twice
};

// Queues a task that is not queued yet.
void IdleTaskAdd(IdleTask* task, IdleCallback callback, int32_t priority);
// Unlinks a queued task (a task that is not queued is left alone).
void IdleTaskRemove(IdleTask* task);
// Runs the callback with finish = 1 until it returns 0, then removes the task; returns 0.
int IdleTaskFinish(IdleTask* task);
// One round: every priority-0 task and the tasks of the highest other priority present.
// Returns 1 when tasks remain queued.
int IdleTasksRun();
// One round, then the idle pause is adapted to whether a sketch clock overran.
int IdleRunAndPace();
// Milliseconds added to the frame interval of background sketch clocks.
int IdlePause();
// A sketch clock step calls this when its 100 ms deadline had already passed.
void IdleNoteOverrun();
// A task that has nothing to do before a deadline (a port deadline) says so while it runs; with
// deadline 0 it has nothing to do until an event comes.
void IdleNoteWaiting(uint64_t deadline);
constexpr uint64_t kIdleWakeOnEvent = ~uint64_t(0);
// After a round: 0 when some task that ran did work, so the next round should come at once;
// otherwise the earliest deadline the tasks are waiting for, or kIdleWakeOnEvent when they wait
// for events only.
uint64_t IdleWakeDeadline();

struct PaintOverlay;
// port: the drawing port the sketch is being painted on.
using PaintOverlayCallback = void (*)(PaintOverlay* overlay, const ShortRect* rect, void* port);

// Owned by its user.
struct PaintOverlay {
    PaintOverlayCallback callback = nullptr;
    PaintOverlay* next = nullptr;
    SketchRecord* sketch = nullptr; // none = every sketch
    uint32_t run = 0;               // the last painting it ran in, so it never runs twice
};

PaintOverlay* PaintOverlayAdd(PaintOverlay* overlay, PaintOverlayCallback callback,
                              SketchRecord* sketch);
void PaintOverlayRemove(PaintOverlay* overlay);
// Calls, oldest first, every overlay of the current sketch or of none; returns how many
// overlays were listed.
int PaintOverlaysRun(const ShortRect* rect, void* port);
