#pragma once
// The command handlers of the command module itself: constructions driven by the selection,
// hiding, showing, deleting, tracing, selecting, labels, styles, the bars, Quit, Escape and the
// help topics. Each runs on the current sketch, which the caller has made current.
#include "engine/interaction/commands/command_table.h"

#include <cstdint>

struct ObjectRecord;

// ---- the handlers ------------------------------------------------------------------------

void CmdConstructByRecipe(int32_t parameter);
void CmdConstructSegments(int32_t production);
void CmdConstructIntersections(int32_t parameter);
void CmdConstructPointsOn(int32_t parameter);
void CmdConstructEquations(int32_t parameter);
void CmdHideSelection(int32_t parameter);
void CmdShowAllHidden(int32_t parameter);
void CmdDelete(int32_t parameter);
void CmdToggleTrace(int32_t parameter);
void CmdSelectAllOfType(int32_t type);
void CmdSelectRelatives(int32_t which);
void CmdMakeActionButton(int32_t action);
void CmdQuit(int32_t parameter);
void CmdShowLabels(int32_t show);
void CmdToggleToolbox(int32_t show);
void CmdToggleTextPalette(int32_t show);
void CmdSetLineStyle(int32_t style);
void CmdTextStyleDialog(int32_t shift);
void CmdEditLabel(int32_t parameter);

// Delete, Clear and Cut: removes the selection with what must go with it as one undo step.
void CmdDeleteSelection();
// The Escape key: ends text editing, else goes back to the default tool, else clears the
// selection, stops motion or erases the traces, the first that applies.
void CmdEscape();

// Help topic k of string list 21; an address opened through the port, its failure told.
void HelpOpenTopic(int k);
void HelpOpenUrl(const char* address);
// The address of help topic k into buffer (2056 bytes); false when the list has no such item.
constexpr int kHelpTopicUrlSize = 2056;
bool HelpTopicUrl(int k, char* buffer);

// Fills the slots of the handlers above (and of Split and Merge) into a handler table.
void CmdHandlersInstall(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);

// ---- recipes -----------------------------------------------------------------------------

// The recipe's byte program (null for a number that names none) and its length.
const uint8_t* CmdRecipeProgram(int recipe, int* length);
