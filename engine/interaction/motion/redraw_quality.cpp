/*
 * Runs a four-state machine over one shared record. A begin call picks smooth or plain from the
 * state and starts a deadline; the matching end call checks whether it passed and how much was
 * drawn, then sets the state for the next pass.
 */
#include "engine/interaction/motion/redraw_quality.h"

#include "engine/core/geometry.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"

namespace {

constexpr int kSmoothPassMs = 100;
constexpr int kPlainPassMs = 50;

struct Governor {
    int state = RedrawSmoothOnTrial;
    PortDeadline deadline = 0;
    int budget = 0;
    int countdown = 0;
    int counter = 0;
};
Governor gQ;

int64_t Area(const ShortRect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    return int64_t(r.right - r.left) * int64_t(r.bottom - r.top);
}

} // namespace

void RedrawQualityBeginPass(int* antiAliased) {
    *antiAliased = gQ.state == RedrawSmooth || gQ.state == RedrawSmoothOnTrial;
    PortSetDeadline(&gQ.deadline, *antiAliased ? kSmoothPassMs : kPlainPassMs);
}

void RedrawQualityEndPass(const ShortRect* drawn) {
    const bool slow = PortDeadlinePassed(gQ.deadline);
    bool large = false;
    // A pass is large when it covers more than a quarter of the visible area: of 400000 pixels, at
    // least 100001. Fast small passes change nothing.
    if (!slow && drawn && CurrentSketch)
        large = Area(CurrentSketch->visibleRect) < 4 * Area(*drawn);
    switch (gQ.state) {
    case RedrawSmooth:
        if (slow)
            gQ.state = RedrawSmoothOnTrial;
        else if (large && gQ.budget > 60)
            --gQ.budget;
        break;
    case RedrawSmoothOnTrial:
        if (slow) {
            gQ.state = RedrawPlain;
            // Each failed smooth trial lengthens the wait: 10 large fast passes at first, then 20.
            // Above 60, large fast smooth passes wear it down again.
            gQ.budget += 10;
            gQ.countdown = gQ.budget;
        } else if (large) {
            gQ.state = RedrawSmooth;
        }
        break;
    case RedrawPlain:
        if (slow) {
            gQ.countdown = gQ.budget;
        } else if (large && --gQ.countdown <= 0) {
            gQ.state = RedrawPlainOnTrial;
            gQ.counter = 15;
        }
        break;
    case RedrawPlainOnTrial:
        if (slow) {
            gQ.counter -= 2;
            if (gQ.counter <= 0) {
                gQ.state = RedrawPlain;
                gQ.countdown = gQ.budget;
            }
        } else if (large) {
            // The old value is tested, so from 15 it takes 16 large fast passes in a row to try
            // smooth again; eight slow ones in a row return to plain.
            if (gQ.counter++ >= 30) gQ.state = RedrawSmoothOnTrial;
        }
        break;
    default:
        break;
    }
}

void RedrawQualityReset() { gQ.state = RedrawSmoothOnTrial; }

RedrawQualityFigures RedrawQualityNow() { return {gQ.state, gQ.budget, gQ.countdown, gQ.counter}; }
