#include "shell/app/view_geometry.h"

#include <algorithm>
#include <cmath>

int ViewClamp(double value) {
    if (!(value < kViewCoordLimit)) return value != value ? 0 : kViewCoordLimit;
    if (value <= -kViewCoordLimit) return -kViewCoordLimit;
    return static_cast<int>(std::floor(value + 0.5));
}

double ViewZoom(double zoom) { return zoom == 0 ? 1.0 : zoom; }

double ViewMappedZoom(double zoom) {
    if (!(zoom > 0)) return 1.0;
    const int thousandths = ViewClamp(zoom * 1000);
    return thousandths < 1 ? 0.001 : thousandths / 1000.0;
}

int ViewBufferExtent(int client, double zoom) {
    zoom = ViewZoom(zoom);
    if (zoom == 1.0) return client;
    return static_cast<int>(std::ceil(client / zoom)) + 2;
}

int ViewBufferOrigin(int deviceOrigin, double zoom) {
    return static_cast<int>(std::floor(deviceOrigin / ViewZoom(zoom)));
}

namespace {
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0};
constexpr int kZoomStepCount = sizeof kZoomSteps / sizeof kZoomSteps[0];
} // namespace

double ViewZoomStep(double zoom, int notches) {
    zoom = ViewMappedZoom(zoom);
    // The step at or nearest below the zoom, so a zoom between steps moves to a neighbour.
    int i = 0;
    while (i + 1 < kZoomStepCount && kZoomSteps[i + 1] <= zoom + 1e-9)
        ++i;
    if (notches < 0 && kZoomSteps[i] < zoom - 1e-9) ++i;
    i = std::clamp(i + notches, 0, kZoomStepCount - 1);
    return kZoomSteps[i];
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
    // A change of direction drops what was gathered the other way.
    if ((delta > 0 && pending < 0) || (delta < 0 && pending > 0)) pending = 0;
    pending += delta;
    const int notches = pending / 120;
    pending -= notches * 120;
    return notches;
}

int ViewPageWindowSize(int client, int scrollBarExtent, double zoom) {
    return static_cast<int>((client - scrollBarExtent) / ViewZoom(zoom));
}
