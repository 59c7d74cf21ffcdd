#pragma once
// Custom tools: defining a tool sketch from the selection (givens and steps, their required
// types, labels and order) and applying one (chain order, assumed givens, instantiating each
// script object in the target sketch, label templates).
#include "engine/core/tool_context.h"
#include "engine/interaction/tools/tool_engine.h"

#include <cstdint>

struct ObjectRecord;
struct SketchRecord;

// Status of a selection that defines no tool, and of a cancelled request.
constexpr int kToolStatusCancelled = 104;

// One given or step of a tool being defined; records[0] is left empty.
struct ToolDefRecord {
    ObjectRecord* object;
    int32_t type;
    int32_t role; // 3 a selected step, 2 a pulled-in hidden auxiliary, 0 a given
    int32_t hidden;
};

// The assumed mark of a given (kept in its label field, so that files carry it).
bool ToolIsAssumed(const ObjectRecord* given);
void ToolSetAssumed(ObjectRecord* given, bool assumed);

// The tool sketch's script: count of script objects, and object i.
int ToolScriptCount(const SketchRecord* tool);
ObjectRecord* ToolScriptObject(const SketchRecord* tool, int i);
// The whole script at once, for walks over every object.
ObjectRecord* const* ToolScriptObjects(const SketchRecord* tool, int* count);
// Given i of the tool's given list.
ObjectRecord* ToolGivenAt(const SketchRecord* tool, int i);

// Type unification; 82 is a failure.
constexpr int kTypeUnifyFailed = 82;
int TypeUnify(int a, int b);
void ToolUnifyTypes(ToolDefRecord* records, int givens, int steps);

int ToolBuildFromSelection(SketchRecord** tool);
int ToolMakeSketch(ToolDefRecord* records, bool copy, int givens, int objects, const char* name,
                   SketchRecord** tool);
void ToolSortGivens(SketchRecord* tool);

// Application.
bool ToolMatchInit(ToolMatchTable* table, SketchRecord* tool, bool extras, bool withList);
bool ToolMatchAlloc(ToolMatchTable* table, int givens, int objects, int extras);
void ToolMatchFree(ToolMatchTable* table, bool rebuild);
// Rebuilds exactly the derivatives an application re-expressed, and empties the list.
void ToolRebuildDerivatives(ToolMatchTable* table);
int ToolApplyCustom(SketchRecord* tool);
int ToolApplyBegin(SketchRecord* tool, bool extras);
void ToolChainBuild(ToolMatchTable* table);
int ToolAutoMatch(ToolMatchTable* table);
// A given copied as an independent object (copy mode), entered in the table.
ObjectRecord* ToolGivenSubstituteCopy(ObjectRecord* given, ToolMatchTable* table);
ObjectRecord* ToolFindByLabel(const ObjectRecord* given, int type);
int ToolInstantiateObject(ToolMatchTable* table, ObjectRecord* scriptObject, ObjectRecord** made);
// Steps that follow entry e in the chain up to the next given.
int ToolPlaceSteps(ToolMatchTable* table, int e, bool provisional);
void ToolExpandLabelTemplate(const ToolMatchTable* table, char* text, int size);

// Installs the custom-tool answers of the tool engine (start-up).
void CustomToolsInstall();
