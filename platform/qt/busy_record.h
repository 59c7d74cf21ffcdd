#pragma once
// Tests: what the busy tracker that ended last was given.
struct PortBusyRecord {
    int messageItem = -1;
    int range = 0;
    int polls = 0;
    int lastPosition = -1;
    bool positionFell = false; // a poll reported a position below the one before
};
const PortBusyRecord& PortBusyLastEnded();
// Tests: the progress window opens after this many milliseconds, unattended too, so that the
// events it lets through can be watched (a negative value: as usual, after a second and only
// attended).
void PortBusyWindowAfter(int milliseconds);
