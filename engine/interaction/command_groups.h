#pragma once
// Command refresh groups: engine changes that menus depend on mark their group dirty; the
// command refresh (an idle task of the command code) later asks the group's enablers again.
#include <cstdint>

constexpr int kCmdGroupCount = 16;

// Marks one group (0..15) dirty. Out-of-range groups are ignored.
void CmdGroupInvalidate(int group);
// Bit g set while group g is dirty.
uint32_t CmdGroupsDirty();
// Forgets every dirty mark (the refresh ran).
void CmdGroupsClear();
