#pragma once
// The Script View model: one custom tool shown as lines (givens under "Assuming:" and
// "Given:", then the steps), the line the application asks for, the selection's match against
// the givens, moving givens, the comment, and step-by-step application to the selection.
#include <cstdint>

struct SketchRecord;
struct ObjectRecord;
struct DocumentRecord;
struct MfsNode;

enum ScriptViewState : int { ScriptApplying = 0, ScriptStepping = 1, ScriptIdle = 2 };
enum ScriptLineKind : int { ScriptLineTextKind = 0, ScriptLineDotted = 1, ScriptLineSolid = 2 };
enum ScriptLineState : int { ScriptPlain = 0, ScriptCurrent = 1, ScriptDone = 2 };

void ScriptShow(SketchRecord* tool, DocumentRecord* document);
SketchRecord* ScriptShownTool(DocumentRecord** document);
void ScriptForget(SketchRecord* sketch);
// The caption after the tool's name changed (the comment argument is the new name, unused).
void ScriptSetComment(SketchRecord* sketch, const char* comment);
void ScriptStoreComment(SketchRecord* tool);
void ScriptSelectLine(SketchRecord* tool, int given, bool pointLike);
// The same in the script shown (-1: none).
void ScriptSelectGiven(int given, bool pointLike);
void ScriptRefresh();
void ScriptRecountLines(ObjectRecord* object, bool notify);
void ScriptNotifyToolChanged();
// The instruction line (none: empty); canStep tells that all givens are matched and the tool
// has steps.
void ScriptPromptText(bool* canStep, char* buffer, int size);
int ScriptLineCount();
int ScriptHeaderLines();
int ScriptViewStateNow();
int ScriptSelectedLine();
// Line i (1-based): its text as a tree (the caller frees it; none for separators), kind, state
// and object (none for headers and separators).
MfsNode* ScriptLineText(int line, int* kind, int* state, ObjectRecord** object);
void ScriptLineClassify(int line, int* kind, int* state, ObjectRecord** object, int* given);
int ScriptLineOf(const ObjectRecord* object);
bool ScriptLineIsMovableGiven(int line);
// Moves the given one place toward other; lines gets the new line count.
bool ScriptMoveGiven(ObjectRecord* given, ObjectRecord* other, int* lines);
void ScriptHighlightMatch(ObjectRecord* toolObject);
void ScriptOpenProperties(ObjectRecord* toolObject);
void ScriptLineMenuInfo(ObjectRecord* object, bool* isStep, bool* editable);
void ScriptStepCommand(int all);
int ScriptStepPosition();
// The redraws of the last "all" run (one per batch), for its observers.
int ScriptStepRedraws();
bool ScriptStepObjectChanged(ObjectRecord* object, int change);
bool ScriptStepWarnDelete();
void ScriptStepEnd();
bool ScriptIsStepping();
void ScriptStepFinish(bool hide, bool select, bool rebuild);
// Installs the Script View's answers to the tool engine and commands (start-up).
void ScriptViewInstall();
