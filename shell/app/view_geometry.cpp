/*
 * Converts between sketch and device coordinates and works out scroll positions, bar ranges and
 * wheel steps. The caller passes in all state except the wheel remainder, which its accumulator
 * keeps. A target from ViewScrollTarget may lie outside the bar; ViewScrollBarHolding then widens
 * the bar to fit.
 */
#include "shell/app/view_geometry.h"

#include <algorithm>
#include <cmath>

int ViewClamp(double value) {
    // Written as a negation so that NaN lands here too and becomes 0. The limits come before the
    // cast, which is undefined for a double outside int's range.
    if (!(value < kViewCoordLimit)) return value != value ? 0 : kViewCoordLimit;
    if (value <= -kViewCoordLimit) return -kViewCoordLimit;
    // Halves go up: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::floor(value + 0.5));
}

double ViewZoom(double zoom) { return zoom == 0 ? 1.0 : zoom; }

bool ViewWholePixels(int units, double pixelRatio) {
    const double pixels = units * pixelRatio;
    // The tolerance absorbs rounding in the product: 8 units at 1.25 make 10 pixels and pass, 3
    // units make 3.75 and fail.
    return std::abs(pixels - std::round(pixels)) < 1e-6;
}

int ViewSketchToDevice(double sketch, double zoom, int scrollOrigin) {
    return ViewClamp(sketch * ViewZoom(zoom) - scrollOrigin);
}

int ViewDeviceToSketch(int device, double zoom, int scrollOrigin) {
    return ViewClamp((static_cast<double>(device) + scrollOrigin) / ViewZoom(zoom));
}

ViewScrollBar ViewScrollBarFor(int rangeLow, int rangeHigh, int position, int page) {
    return {std::min(rangeLow, position), std::max(rangeHigh, position + page), page, position};
}

int ViewScrollTarget(const ViewScrollBar& bar, ViewScrollAction action, int track) {
    // Not below minimum, since std::clamp needs ordered bounds: 0 to 500 with a page of 200 ends
    // at 300.
    const int last = std::max(bar.minimum, bar.maximum - bar.page);
    switch (action) {
    case ViewLineUp:
        return bar.position - kViewLineStep;
    case ViewLineDown:
        return bar.position + kViewLineStep;
    case ViewPageUp:
        return std::clamp(bar.position - bar.page, bar.minimum, last);
    case ViewPageDown:
        return std::clamp(bar.position + bar.page, bar.minimum, last);
    case ViewThumbTrack:
        return std::clamp(track, bar.minimum, last);
    case ViewTop:
        return bar.minimum;
    case ViewBottom:
        return last;
    }
    return bar.position;
}

ViewScrollBar ViewScrollBarHolding(ViewScrollBar bar, int position) {
    bar.minimum = std::min(bar.minimum, position);
    bar.maximum = std::max(bar.maximum, position + bar.page);
    bar.position = position;
    return bar;
}

int ViewWheelAccumulator::Add(int delta) {
    if (delta == 0) return 0;
    // A change of direction drops what was left of a step the other way.
    if ((delta > 0) != (room > 0)) room = 0;
    const int sign = delta > 0 ? 1 : -1;
    const int turned = std::abs(delta), left = std::abs(room);
    if (turned <= left) {
        room -= delta;
        return 0;
    }
    const int past = turned - left; // beyond the step already begun
    const int steps = (past + 119) / 120;
    // From rest, 60 gives one step and room 60; another 60 uses that up and gives 0. Then -30
    // begins a step the other way: -1, with room -90.
    room = sign * (steps * 120 - past);
    return sign * steps;
}

int ViewPageWindowSize(int client, int scrollBarExtent, double zoom) {
    return static_cast<int>((client - scrollBarExtent) / ViewZoom(zoom));
}
