/*
 * Keeps one dirty bit per refresh group in a single word, cleared all at once.
 */
#include "engine/interaction/command_groups.h"

namespace {
uint32_t gDirty = 0;
} // namespace

void CmdGroupInvalidate(int group) {
    if (group < 0 || group >= kCmdGroupCount) return;
    gDirty |= 1u << group;
}

uint32_t CmdGroupsDirty() { return gDirty; }

void CmdGroupsClear() { gDirty = 0; }
