#pragma once
// Script View services used by the sketch and the marks.
struct SketchRecord;
struct ObjectRecord;

// Re-lays out the Script View caption of the sketch after its name changed.
void ScriptSetComment(SketchRecord* sketch, const char* comment);
// True when step-by-step tool application lets multi-mark 26 be taken off the object.
bool ScriptStepObjectChanged(ObjectRecord* object, int change);
