#pragma once
// The governor of anti-aliasing "when speed permits": before each drawing pass of a sketch view
// it decides whether the pass is drawn anti-aliased, and learns from how long passes take. Slow
// anti-aliased passes switch drawing to plain; a run of large fast passes switches it back.
#include <cstdint>

struct ShortRect;

enum RedrawQualityState : int {
    RedrawSmooth = 0,
    RedrawSmoothOnTrial = 1,
    RedrawPlain = 2,
    RedrawPlainOnTrial = 3,
};

void RedrawQualityBeginPass(int* antiAliased);
void RedrawQualityEndPass(const ShortRect* drawnRect);
void RedrawQualityReset();

// State, budget and counters, for checks.
struct RedrawQualityFigures {
    int state;
    int budget;
    int countdown;
    int counter;
};
RedrawQualityFigures RedrawQualityNow();
