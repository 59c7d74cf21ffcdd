#pragma once
// Command refresh groups: engine changes that menus depend on mark their group dirty, and the
// command refresh (a low-priority idle task) later asks the enablers of the group's items again.
#include <cstdint>

constexpr int kCmdGroupCount = 16;

// Marks one group (0..15) dirty and queues the refresh; out-of-range groups are ignored.
void CmdGroupInvalidate(int group);
// Bit g set while group g is dirty.
uint32_t CmdGroupsDirty();
// Forgets every dirty mark and unqueues the refresh.
void CmdGroupsClear();
