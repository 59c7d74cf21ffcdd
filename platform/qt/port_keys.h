#pragma once
// The arrow keys held down, as the sketch view reports their presses and releases, and the
// platform-neutral virtual key of a Qt key.
#include <cstdint>

// A press (down) or release of an engine arrow key code, with the event's time stamp; other
// codes are ignored. A key repeat reaches us as a release and a press of the same time stamp,
// and the press may come late (the pair split on a busy machine, so that neither is marked as
// a repeat): a released key counts as releasing until a press of that time stamp brings it
// back or the settling time passes. True for such a press: it is a repeat, nothing new.
bool PortNoteArrowKey(int engineKey, bool down, uint64_t timestamp = 0);
// Forgets every held key (the view lost the focus).
void PortClearArrowKeys();
// How long a released arrow waits for the press of its repeat.
constexpr int kArrowSettleMs = 500;
// The virtual key PortKeyToEngine reads for a Qt key; 0 for keys it has no use for.
int PortVirtualKeyOf(int qtKey);
