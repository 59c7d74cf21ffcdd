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
void CalcCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);
