#pragma once
// The sketch clock: a priority-0 idle task per animating sketch that paces motion frames,
// trace fading, the caption caret and queued buttons.
#include <cstdint>

struct SketchRecord;
struct MotionBlock;

constexpr int kClockFrameMs = 16;
constexpr int kClockSecondMs = 100;

void MotionClockStart(SketchRecord* sketch);
void MotionClockStop(SketchRecord* sketch);
void MotionClockTick(int forceNow);
// One step of a block's clock (none: the current sketch's); 1 while there is work.
int MotionClockStep(MotionBlock* block);
