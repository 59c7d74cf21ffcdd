#pragma once
// The Transform menu: the Mark commands, Translate, Rotate and Dilate through their dialogs,
// and Reflect.
#include "engine/interaction/commands/command_table.h"

// Marks the selected objects, the latest selected first, from the first slot on.
void CmdMark(int firstSlot);
// 0 Translate, 1 Rotate, 2 Dilate (their dialogs), 3 Reflect.
void TransformCommand(int type);
// Runs the dialog of a type with its live preview; the images are made on OK.
void TransformDialogRun(int type);
// Fills the Transform menu's handler slots.
void TransformCommandHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);
