#include "engine/core/idle.h"

#include "engine/core/sketch.h"

namespace {
IdleTask* gQueue = nullptr;
uint32_t gRound = 0;
int gPause = 0;
bool gOverrun = false;
// What the tasks of the round told: whether one worked, or else the soonest they wait for.
bool gRoundWorked = false;
bool gTaskWaiting = false;
uint64_t gWakeAt = 0;
PaintOverlay* gOverlays = nullptr;
uint32_t gOverlayRun = 0;

constexpr int kPauseGrowth = 30;
constexpr int kPauseShrink = 15;
constexpr int kPauseLimit = 250;
} // namespace

void IdleTaskAdd(IdleTask* task, IdleCallback callback, int32_t priority) {
    // Linking a queued task a second time would close the queue into a loop.
    if (task->active) IdleTaskRemove(task);
    task->active = 1;
    task->callback = callback;
    task->priority = priority;
    if (priority == 0 || !gQueue) {
        task->next = gQueue;
        gQueue = task;
        return;
    }
    // Past every task that runs first: priority 0, or more urgent than this one.
    IdleTask** link = &gQueue;
    while (*link && ((*link)->priority == 0 || (*link)->priority > priority))
        link = &(*link)->next;
    task->next = *link;
    *link = task;
}

void IdleTaskRemove(IdleTask* task) {
    if (!task->active) return;
    task->active = 0;
    for (IdleTask** link = &gQueue; *link; link = &(*link)->next) {
        if (*link == task) {
            // The task keeps its next link, so a round standing on it can go on.
            *link = task->next;
            return;
        }
    }
}

int IdleTaskFinish(IdleTask* task) {
    if (!task->callback) {
        IdleTaskRemove(task);
        return 0;
    }
    while (task->callback(task, 1) && task->active) {
    }
    if (task->active) IdleTaskRemove(task);
    return 0;
}

int IdleTasksRun() {
    gRoundWorked = false;
    gWakeAt = 0;
    if (++gRound == 0) ++gRound; // 0 is the stamp of a task that never ran
    uint32_t round = gRound;
    int32_t level = 0;
    for (IdleTask* task = gQueue; task; task = task->next) {
        if (task->priority != level) {
            if (!task->active) continue;
            if (level != 0) break;
            level = task->priority;
        }
        if (!task->active || task->round == round) continue;
        task->round = round;
        gTaskWaiting = false;
        if (task->callback(task, 0) == 0 && task->active) IdleTaskRemove(task);
        if (!gTaskWaiting) gRoundWorked = true;
    }
    return gQueue != nullptr;
}

int IdleRunAndPace() {
    gOverrun = false;
    int remaining = IdleTasksRun();
    if (gOverrun) {
        if (gPause < kPauseLimit) gPause += kPauseGrowth;
    } else if (gPause > 0) {
        gPause -= kPauseShrink;
        if (gPause < 0) gPause = 0;
    }
    return remaining;
}

int IdlePause() { return gPause; }

void IdleNoteOverrun() { gOverrun = true; }

void IdleNoteWaiting(uint64_t deadline) {
    gTaskWaiting = true;
    if (deadline != 0 && (gWakeAt == 0 || deadline < gWakeAt)) gWakeAt = deadline;
}

uint64_t IdleWakeDeadline() {
    if (gRoundWorked) return 0;
    return gWakeAt ? gWakeAt : kIdleWakeOnEvent;
}

PaintOverlay* PaintOverlayAdd(PaintOverlay* overlay, PaintOverlayCallback callback,
                              SketchRecord* sketch) {
    overlay->callback = callback;
    overlay->sketch = sketch;
    overlay->next = gOverlays;
    gOverlays = overlay;
    return overlay;
}

void PaintOverlayRemove(PaintOverlay* overlay) {
    for (PaintOverlay** link = &gOverlays; *link; link = &(*link)->next) {
        if (*link == overlay) {
            *link = overlay->next;
            return;
        }
    }
}

int PaintOverlaysRun(const ShortRect* rect, void* port) {
    if (++gOverlayRun == 0) ++gOverlayRun;
    int count = 0;
    for (PaintOverlay* o = gOverlays; o; o = o->next)
        ++count;
    for (int j = 1; j <= count; ++j) {
        // Counted afresh from the head each time: a callback may have removed overlays. Removing
        // a newer one shifts an overlay that already ran into the next position; skip it.
        PaintOverlay* o = gOverlays;
        for (int k = 0; o && k < count - j; ++k)
            o = o->next;
        if (!o || o->run == gOverlayRun) continue;
        o->run = gOverlayRun;
        if (!o->sketch || o->sketch == SketchCurrent()) o->callback(o, rect, port);
    }
    return count;
}
