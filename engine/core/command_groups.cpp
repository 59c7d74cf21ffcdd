/*
 * Keeps a 16-bit mask of dirty groups and one idle task that works them off through the refresh
 * hook. Invalidating a group sets its bit and queues the task if it is not active; taking a group
 * clears the lowest set bit.
 */
#include "engine/core/command_groups.h"

#include "engine/core/core_hooks.h"
#include "engine/core/idle.h"

namespace {

constexpr int kRefreshPriority = 20;

struct Marks {
    uint16_t dirty = 0;
    IdleTask task;
};
Marks gMarks;

int RefreshTask(IdleTask*, int finish) {
    bool (*next)() = CoreHooksTable.refreshNextCommandGroup;
    if (!next) return 0;
    // A finishing call loops until the hook reports no more dirty groups; an ordinary call makes
    // one step and returns 1 while groups remain.
    if (finish) {
        while (next()) {
        }
        return 0;
    }
    return next() ? 1 : 0;
}

} // namespace

void CmdGroupInvalidate(int group) {
    if (group < 0 || group >= kCmdGroupCount) return;
    const uint16_t bit = uint16_t(1u << group);
    if (gMarks.dirty & bit) return;
    gMarks.dirty |= bit;
    if (!gMarks.task.active) IdleTaskAdd(&gMarks.task, RefreshTask, kRefreshPriority);
}

uint32_t CmdGroupsDirty() { return gMarks.dirty; }

void CmdGroupsClear() {
    gMarks.dirty = 0;
    IdleTaskRemove(&gMarks.task);
}

int CmdGroupTakeDirty() {
    if (!gMarks.dirty) return -1;
    int group = 0;
    while (!(gMarks.dirty & (1u << group)))
        ++group;
    gMarks.dirty = uint16_t(gMarks.dirty & ~(1u << group));
    return group;
}

void CmdGroupsFinishRefresh() {
    if (gMarks.dirty && gMarks.task.active) IdleTaskFinish(&gMarks.task);
}
