// Weak stand-ins for the units and the current sketch, so that the expression tests link while
// those modules are built elsewhere. The engine's own definitions win as soon as they exist.
#include "engine/core/sketch.h"
#include "engine/core/units.h"

#include <cmath>

namespace {
SketchRecord gFallbackSketch;
// Tests may point this at another sketch or at null; the functions below that read units then fall
// back to radians and pixels.
SketchRecord *gFallbackCurrent = &gFallbackSketch;
double gPixelsPerInch = 100;
} // namespace

__attribute__((weak)) SketchRecord *SketchCurrent() { return gFallbackCurrent; }
// Returns the sketch it replaces, so that a caller can put it back afterwards.
__attribute__((weak)) SketchRecord *SketchSetCurrent(SketchRecord *sketch) {
    SketchRecord *old = gFallbackCurrent;
    gFallbackCurrent = sketch;
    return old;
}

// At 100 pixels per inch a centimetre is 39.37 pixels. Units other than 1 and 2 count as pixels.
__attribute__((weak)) double UnitsPixelsPerUnit(int unit) {
    return unit == 1 ? gPixelsPerInch * 0.39370078740157477 : unit == 2 ? gPixelsPerInch : 1.0;
}
// Units 1 and 2 are both degrees and differ only on the way back from radians. An unknown unit
// gives 0.
__attribute__((weak)) double UnitsToRadians(const double &value, int unit) {
    if (unit == 0) return value;
    if (unit == 1 || unit == 2) return value * kUnitsRadiansPerDegree;
    return 0;
}
__attribute__((weak)) double UnitsFromAngle(const double &radians, bool directed) {
    SketchRecord *s = SketchCurrent();
    int unit = s ? s->angleUnit : 0;
    // Unit 1 drops the sign, so a directed angle is handled as unit 2: -pi/4 becomes -45 and not
    // 45.
    if (directed && unit == 1) unit = 2;
    if (unit == 0) return radians;
    if (unit == 1) return std::fabs(radians * kUnitsDegreesPerRadian);
    if (unit == 2) return radians * kUnitsDegreesPerRadian;
    return 0;
}
__attribute__((weak)) double UnitsToDistanceIndex(const double &pixels, int unit) {
    return unit == 0 ? pixels : pixels / UnitsPixelsPerUnit(unit);
}
__attribute__((weak)) double UnitsToDistance(const double &pixels) {
    SketchRecord *s = SketchCurrent();
    return UnitsToDistanceIndex(pixels, s ? s->distanceUnit : 0);
}
__attribute__((weak)) double UnitsFromDistanceIndex(const double &length, int unit) {
    return unit == 0 ? length : length * UnitsPixelsPerUnit(unit);
}
