#pragma once
// The Iterate command: the dialog over the selected pre-images, with picking in the sketch and a
// live preview, and the final rule on OK.
#include "engine/interaction/commands/command_table.h"

constexpr int kHandlerIterate = 60;
constexpr int32_t kIterateWithDepthValue = 0x100;

// Handler 60; with kIterateWithDepthValue the first selected object gives the depth.
void HandlerIterate(int32_t parameter);

void IterateCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);
