#pragma once
// The arrow keys held down, as the sketch view reports their presses and releases, and the
// platform-neutral virtual key of a Qt key.

// A press (down) or release of an engine arrow key code; other codes are ignored.
void PortNoteArrowKey(int engineKey, bool down);
// Forgets every held key (the view lost the focus).
void PortClearArrowKeys();
// The virtual key PortKeyToEngineCode reads for a Qt key; 0 for keys it has no use for.
int PortVirtualKeyOf(int qtKey);
