#pragma once
// Sketch-view arithmetic: coordinates with zoom and scroll origin, scroll bar ranges and
// scroll steps. Pure functions, so the rules can be checked on their own.
#include <cstdint>

constexpr int kViewCoordLimit = 30000;

// floor(value + 0.5), clamped to +-30000.
int ViewClamp(double value);
// A zoom of 0 (not yet set) counts as 1 wherever it divides or multiplies.
double ViewZoom(double zoom);
int ViewSketchToDevice(double sketch, double zoom, int scrollOrigin);
int ViewDeviceToSketch(int device, double zoom, int scrollOrigin);

// A scroll bar in the classic form: the range holds the position and a page.
struct ViewScrollBar {
    int minimum;
    int maximum; // position + page may reach it
    int page;
    int position;
};
// The bar for a content range [rangeLow, rangeHigh] at a position, with a page of client size.
ViewScrollBar ViewScrollBarFor(int rangeLow, int rangeHigh, int position, int page);

enum ViewScrollAction {
    ViewLineUp,
    ViewLineDown,
    ViewPageUp,
    ViewPageDown,
    ViewThumbTrack,
    ViewTop,
    ViewBottom,
};
constexpr int kViewLineStep = 8;
// Where an action moves the position to; line steps are not limited (the range grows).
int ViewScrollTarget(const ViewScrollBar& bar, ViewScrollAction action, int track = 0);
// Widens the bar so that it holds the position and a page.
ViewScrollBar ViewScrollBarHolding(ViewScrollBar bar, int position);

// Wheel deltas (eighths of a degree, 120 a notch) in steps of 120: each step begun counts, so
// half a notch moves one step; the rest of a begun step counts no more, so a touchpad's many
// small deltas move one step a notch. Returns the steps begun (positive: up).
struct ViewWheelAccumulator {
    int room = 0; // what is left of the last step begun, signed as it was turned
    int Add(int delta);
};

// Whether a move of device units falls on whole pixels at a pixel ratio.
bool ViewWholePixels(int units, double pixelRatio);

// The page window size of a client size less scroll bars, at a zoom.
int ViewPageWindowSize(int client, int scrollBarExtent, double zoom);
