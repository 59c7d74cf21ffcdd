#pragma once
// The Graph menu's coordinate-system commands: define a system, show or hide the grid, snap
// points, grid forms; and the grid snapping of construction tools.
#include "engine/interaction/commands/command_table.h"

// Fills the enabler and handler slots of these commands into the built-in tables.
void GraphCommandsInstallEnablers(std::array<CommandEnablerFn, kCommandEnablerCount>& enablers);
void GraphCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);

void HandlerDefineCoordSystem(int32_t flags);
void HandlerShowGrid(int32_t flags);
void HandlerSnapPoints(int32_t);
void HandlerGridForm(int32_t form);
// Snaps a sketch position to the marked system's grid; false when no system is marked.
bool GraphSnapToMarkedGrid(double* x, double* y);
