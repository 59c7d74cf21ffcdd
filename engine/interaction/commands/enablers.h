#pragma once
// The enablers of the rows that do not run a selection pattern, and the built-in contents of
// the enabler and handler tables.
#include "engine/interaction/commands/command_table.h"

int CmdEnableNever(int item, int parameter, uint16_t* nameItem, uint16_t* variant,
                   uint16_t* handler, int32_t* handlerParameter);
std::array<CommandEnablerFn, kCommandEnablerCount> CmdBuiltInEnablers();
std::array<CommandHandlerFn, kCommandHandlerCount> CmdBuiltInHandlers();
