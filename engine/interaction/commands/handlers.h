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

// ---- modules that come later ---------------------------------------------------------------

// Each may be left null; the handler then does what a program without that module would.
struct CmdHandlerHooks {
    // Action buttons: makes a button of the action for the targets (objects, or for an
    // animation button the motion specifications), with its dialog when asked, placed.
    ObjectRecord* (*buttonCreate)(int action, const void* targets, int count, int withDialog,
                                  int placed) = nullptr;
    // The motion specifications of the selection's default controllers (8 words each, count
    // written), followed by the count targets they belong to; null when there are none. Freed
    // with MemFree.
    uint32_t* (*motionSpecsForSelection)(int* count) = nullptr;
    // The Properties sheet on an object, opened at a page.
    void (*propsRunSheet)(ObjectRecord* object, int page) = nullptr;
    // Caption editing: the current style (the edited caption's or the selection's common one),
    // the Text Style dialog on it (true on OK), applying a style, the editor's text selection.
    bool (*captionEditCurrentStyle)(int16_t style[11]) = nullptr;
    bool (*runTextStyleDialog)(int16_t style[11]) = nullptr;
    void (*captionEditApplyStyle)(const int16_t* style, int shift) = nullptr;
    void (*captionEditDeleteSelection)() = nullptr;
    void (*captionEditSelectAll)() = nullptr;
    // Script View step-by-step application: running; warn before a delete (false: cancelled);
    // end it.
    bool (*scriptStepping)() = nullptr;
    bool (*scriptStepWarnDelete)() = nullptr;
    void (*scriptStepEnd)() = nullptr;
    // Flashes a chain of objects out (hiding 1) or in (0).
    void (*objectsBlink)(ObjectRecord* chain, int hiding) = nullptr;
    // What a link button links to: 0 not a link button, 1 a page, 2 a URL.
    int (*buttonLinkKind)(const ObjectRecord* button) = nullptr;
    // The toolbox and text palette bars.
    void (*showToolbox)(int show) = nullptr;
    void (*showTextPalette)(int show) = nullptr;
};
extern CmdHandlerHooks CmdHandlerHooksTable;
