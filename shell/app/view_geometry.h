#pragma once
// Sketch-view arithmetic: coordinates with zoom and scroll origin, scroll bar ranges and
// scroll steps. Pure functions, so the rules can be checked on their own.
#include <cstdint>

constexpr int kViewCoordLimit = 30000;

// floor(value + 0.5), clamped to +-30000.
int ViewClamp(double value);
// A zoom of 0 (not yet set) counts as 1 wherever it divides or multiplies.
double ViewZoom(double zoom);
// The zoom a view draws at: in thousandths, as the drawing mapping takes it (1000 per sketch
// pixel in, that many device pixels out); 0, negative and NaN count as 1.
double ViewMappedZoom(double zoom);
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

// Wheel deltas (eighths of a degree, 120 a notch) gathered until a whole notch is there:
// touchpads send many small deltas. Returns the whole notches turned (positive: up).
struct ViewWheelAccumulator {
    int pending = 0;
    int Add(int delta);
};

// The canvas draws in sketch pixels; the view scales it onto the screen. Its buffers cover the
// client at a zoom (a pixel more each side for the partial pixels at the edges), and its origin
// is the sketch pixel at or before the device scroll origin.
int ViewBufferExtent(int client, double zoom);
int ViewBufferOrigin(int deviceOrigin, double zoom);
// The next zoom step up (notches > 0) or down from a zoom, within 1/4 to 8.
double ViewZoomStep(double zoom, int notches);

// The page window size of a client size less scroll bars, at a zoom.
int ViewPageWindowSize(int client, int scrollBarExtent, double zoom);
