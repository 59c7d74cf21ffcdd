#pragma once
// The shell's side of the engine pump.
struct SketchRecord;

// Engine idle work starts once the first engine-built menu bar exists.
void PortSetEngineIdleEnabled(bool on);
bool PortEngineIdleEnabled();
// Every 256th pass the front sketch's content extent is recomputed when the shell says its
// views are painted and its clock has moved on; without a check it never is.
using PortScrollBoundsCheck = bool (*)(SketchRecord* front);
void PortSetScrollBoundsCheck(PortScrollBoundsCheck check);
// True while a pump step runs.
bool PortPumpBusy();
