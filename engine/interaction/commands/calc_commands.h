#pragma once
// The commands that make and change calculations, functions and parameters through the
// Calculator and the New Parameter dialog, and plotting functions.
#include "engine/interaction/commands/command_table.h"
#include "engine/objects/expr.h"

#include <cstdint>

struct ObjectRecord;

// Flags of CalcCommand (the parameter of handler 39; handler 59 passes CalcFlagParameter).
enum CalcCommandFlag : int32_t {
    CalcFlagFunction = 1,
    CalcFlagEdit = 2,
    CalcFlagPlot = 4,
    CalcFlagParameter = 8,
};

// What the Calculator works on while a command runs.
struct CalcEditorSession {
    int32_t flags;               // the command's flags
    ExprTokenString* expression; // the edited tokens; room for capacity tokens
    int32_t capacity;
    ExprParentList* values; // the values the expression may use; references index it
    ObjectRecord* edited;   // the object being edited, or none
    const char* name;       // a function's name; empty for calculations
};

// The calculator editor and its dialog; each may be left null (the Calculator then never
// opens and the command does nothing).
struct CalcEditorHooks {
    // Starts the editor on the session; false when it cannot.
    bool (*begin)(CalcEditorSession* session) = nullptr;
    // Runs the Calculator with its help and caption items (string lists 21 and 17): true on OK.
    bool (*run)(int helpItem, int captionItem) = nullptr;
    // Ends the editor; with keep the session's expression holds what the user built (its
    // tokens may have been replaced by a larger block).
    void (*end)(bool keep) = nullptr;
    // A value clicked in the sketch while the Calculator is open: its token.
    void (*insertToken)(uint16_t token) = nullptr;
};
extern CalcEditorHooks CalcEditorHooksTable;

// 1 when objects were created or changed.
int CalcCommand(int32_t flags);
// The Calculator's New Parameter: a parameter made through the New Parameter dialog, appended
// to the values; its reference token (0x6000 + index), or 0.
uint16_t ParameterNewFromCalc(ExprParentList* values);
// Plots the selected functions (handler 49).
void HandlerPlotFunctions(int32_t parameter);
// Asks once per run whether to switch the sketch to radians when the tokens use trigonometry.
void CalcTrigCheck(const ExprTokenString* tokens);
// Tests: the question may be asked again.
void CalcTrigCheckReset();

// The values the Calculator offers (marked 22): the selected ones, then the edited object's
// parents from its last; the edited tokens' references are renumbered to the list. False when
// out of memory.
bool CalcBuildValueList(ExprTokenString* tokens, ObjectRecord* edited, ExprParentList* values);

// The arrow's double click on a calculation, parameter or function opens its editor.
void CalcEditObject(ObjectRecord* object);
// Gives the calculation commands the Calculator's editor and the port's Calculator. Run at
// start-up.
void CalcEditorInstallHooks();
void CalcCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);
