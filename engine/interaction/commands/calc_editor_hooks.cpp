// The calculation commands reach the editor and the Calculator through their hooks.
#include "engine/core/port.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/objects/calc_editor.h"

namespace {

ExprTokenString* gExpression = nullptr; // the session's, kept on OK

bool Begin(CalcEditorSession* session) {
    if (!session || !session->expression) return false;
    ExprTokenString start = *session->expression;
    // A new calculation or function starts empty, so the Calculator shows how to begin.
    if (!(session->flags & CalcFlagEdit)) start.count = 0;
    if (!CalcEditorBegin(&start, session->values, session->name, nullptr)) return false;
    gExpression = session->expression;
    return true;
}

void End(bool keep) {
    CalcEditorEnd(keep ? gExpression : nullptr);
    gExpression = nullptr;
}

} // namespace

void CalcEditorInstallHooks() {
    CalcEditorHooksTable.begin = Begin;
    CalcEditorHooksTable.run = PortRunCalculator;
    CalcEditorHooksTable.end = End;
    // A value picked in the sketch comes to the Calculator through the pick's result.
    CalcEditorHooksTable.insertToken = nullptr;
}
