#include "engine/interaction/script_view.h"

void ScriptSetComment(SketchRecord*, const char*) {}

// Without step-by-step application in progress there is nothing to keep consistent.
bool ScriptStepObjectChanged(ObjectRecord*, int) { return true; }
