#pragma once
// Keys pressed while a sketch view or the main frame has the focus: typed characters and engine
// key codes with the Shift state, on the front sketch. Timed actions (nudging, aligning) run on
// the sketch clock, frame by frame, never in a loop of their own.
#include <cstdint>

bool KeysChar(int character);
bool KeysCommand(int key, bool shift);
// A key action may start: a front sketch that is current, no tool application holding the
// mouse (one that does not is ended), the mouse idle.
bool KeysReady();
// The row has a registered item that its last refresh enabled and it may run now.
bool CmdRowEnabledNow(int row);
void KeysCycleTool(bool forward, bool withinGroup);
void KeysNudge(int key);
void KeysAlignText();
// "+" and "-" on the selected iterated images, iteration tables and tables of values; true
// when anything applied.
bool KeysStepIterationsAndTables(bool up);
// The clock's share of the timed key actions; true while one is under way.
bool KeysClockStep();
bool KeysActionRunning();
// Ends a timed key action at once (its last step applied).
void KeysFinishAction();
