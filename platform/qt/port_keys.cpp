/*
 * Tracks the four arrow keys so that a repeat arriving as a release and a press is not taken for a
 * new stroke. Each release is kept with its event stamp and the port clock; the next press of that
 * key is checked against it, and until it settles the state query reports it as releasing. A
 * separate table turns Qt keys into virtual key codes.
 */
#include "platform/qt/port_keys.h"

#include "engine/core/port.h"
#include "platform/qt/port_sketch.h"

#include <Qt>

namespace {
int gHeld = 0;

// A release that may still turn out to be half of a key repeat.
struct Release {
    uint64_t timestamp = 0;
    uint64_t at = 0; // the port clock when it came; 0 none
};
Release gReleases[4];

int IndexOf(int engineKey) {
    switch (engineKey) {
    case KeyLeft:
        return 0;
    case KeyRight:
        return 1;
    case KeyUp:
        return 2;
    case KeyDown:
        return 3;
    default:
        return -1;
    }
}

// In the order of IndexOf, whose result indexes both this table and gReleases.
constexpr int kBits[4] = {PortArrowLeft, PortArrowRight, PortArrowUp, PortArrowDown};

bool Settling(const Release& r) {
    // With a settling time of 500, a release at clock 1000 still settles at 1499 and is over at
    // 1500.
    return r.at != 0 && PortClockNow() < r.at + uint64_t(kArrowSettleMs);
}
} // namespace

bool PortNoteArrowKey(int engineKey, bool down, uint64_t timestamp) {
    const int i = IndexOf(engineKey);
    if (i < 0) return false;
    Release& r = gReleases[i];
    if (!down) {
        gHeld &= ~kBits[i];
        r = {timestamp, PortClockNow()};
        return false;
    }
    // Must be worked out before the release is cleared below; a press uses the release up whether
    // it is a repeat or not.
    const bool repeat = Settling(r) && r.timestamp == timestamp;
    r = {};
    gHeld |= kBits[i];
    return repeat;
}

void PortClearArrowKeys() {
    gHeld = 0;
    for (Release& r : gReleases)
        r = {};
}

int PortArrowKeysState() {
    int state = gHeld;
    for (const Release& r : gReleases)
        if (Settling(r)) state |= PortArrowReleasing;
    return state;
}

int PortVirtualKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}
