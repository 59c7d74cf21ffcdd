#pragma once
// Command refresh groups: engine changes that menus depend on mark their group dirty, and the
// command refresh (a low-priority idle task) later asks the enablers of the group's items again.
// The marks live here, below every layer that changes what menus show; the refresh itself is the
// command layer's, reached through CoreHooksTable.refreshNextCommandGroup.
#include <cstdint>

constexpr int kCmdGroupCount = 16;

// Marks one group (0..15) dirty and queues the refresh; out-of-range groups are ignored.
void CmdGroupInvalidate(int group);
// Bit g set while group g is dirty.
uint32_t CmdGroupsDirty();
// Forgets every dirty mark and unqueues the refresh.
void CmdGroupsClear();
// Takes the lowest dirty group off the marks; -1 when none is dirty.
int CmdGroupTakeDirty();
// Runs the queued refresh to its end now, when groups are dirty.
void CmdGroupsFinishRefresh();
