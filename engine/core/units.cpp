/*
 * Converts between stored pixels and radians and the units of the current sketch, packs doubles
 * into 32-bit reals and produces pseudo-random numbers. Distance conversions divide or multiply by
 * a shared table that the screen resolution rewrites, so results change after
 * UnitsSetScreenResolution. The random generator is likewise one shared state, which callers can
 * save and put back to replay a sequence.
 */
#include "engine/core/units.h"

#include "engine/core/sketch.h"

#include <cmath>

namespace {
constexpr double kInchesPerCentimetre = 0.39370078740157477;

// Pixels per unit: pixels, centimetres, inches. Follows the screen resolution.
double gPixelsPerUnit[3] = {1.0, 100.0 * kInchesPerCentimetre, 100.0};

uint32_t gRandomState = 1;

// The current sketch's units; with no sketch current, values pass unchanged.
int CurrentDistanceUnit() {
    const SketchRecord* sketch = SketchCurrent();
    return sketch ? sketch->distanceUnit : int{UnitPixels};
}

int CurrentAngleUnit() {
    const SketchRecord* sketch = SketchCurrent();
    return sketch ? sketch->angleUnit : int{UnitRadians};
}
} // namespace

// ---- distances and angles -------------------------------------------------------------------

void UnitsSetScreenResolution(double pixelsPerInch) {
    if (!(pixelsPerInch > 0) || !std::isfinite(pixelsPerInch)) return; // keep a usable table
    gPixelsPerUnit[UnitCentimetres] = pixelsPerInch * kInchesPerCentimetre;
    gPixelsPerUnit[UnitInches] = pixelsPerInch;
}

// An unknown unit converts as pixels, so no caller ever divides by zero.
double UnitsPixelsPerUnit(int unit) {
    if (unit < 0 || unit > 2) return 1.0;
    return gPixelsPerUnit[unit];
}

double UnitsToRadians(const double& value, int unit) {
    switch (unit) {
    case UnitRadians:
        return value;
    case UnitDegrees:
    case UnitDirectedDegrees:
        return value * kUnitsRadiansPerDegree;
    default:
        return 0;
    }
}

// In degrees the sign survives only when directed is set: -pi/2 gives 90 undirected and -90
// directed. Radians keep their sign either way.
double UnitsFromAngle(const double& radians, bool directed) {
    int unit = CurrentAngleUnit();
    if (directed && unit == UnitDegrees) unit = UnitDirectedDegrees;
    switch (unit) {
    case UnitRadians:
        return radians;
    case UnitDegrees:
        return std::fabs(radians * kUnitsDegreesPerRadian);
    case UnitDirectedDegrees:
        return radians * kUnitsDegreesPerRadian;
    default:
        return 0;
    }
}

double UnitsToDistance(const double& pixels) {
    return UnitsToDistanceIndex(pixels, CurrentDistanceUnit());
}

double UnitsToDistanceIndex(const double& pixels, int unit) {
    if (unit == UnitPixels) return pixels;
    return pixels / UnitsPixelsPerUnit(unit);
}

double UnitsFromDistanceIndex(const double& length, int unit) {
    if (unit == UnitPixels) return length;
    return length * UnitsPixelsPerUnit(unit);
}

// ---- packed reals -------------------------------------------------------------------------

double UnitsPackedRealDecode(PackedReal word) {
    // For 0x40800000 the exponent is 64 and the mantissa 2^23, so the value is 2^23 * 2^(64 - 87)
    // = 1.
    const int exponent = static_cast<int>((word >> 24) & 0x7F);
    const double value = std::ldexp(static_cast<double>(word & 0xFFFFFF), exponent - 87);
    return (word & 0x80000000u) ? -value : value;
}

// Scales the magnitude into 1..2 while adjusting the exponent, then peels off 24 bits from the
// top. 3.0 becomes 1.5 with exponent 65 and mantissa 0xC00000, giving 0x41C00000. NaN and both
// zeros give 0.
PackedReal UnitsPackedRealEncode(double value) {
    if (std::isnan(value) || value == 0) return 0;
    const uint32_t sign = value < 0 ? 0x80000000u : 0;
    constexpr uint32_t kLargest = 0x7FFFFFFFu;
    double d = std::fabs(value);
    uint32_t exponent = 64;
    while (d >= 2) {
        // Too large a value, infinity included, saturates at the largest magnitude with its sign.
        if (exponent == 127) return sign | kLargest;
        d /= 2;
        ++exponent;
    }
    // At exponent 0 the scaling stops, so tiny values keep leading zero bits and may round to
    // nothing.
    while (d < 1 && exponent > 0) {
        d *= 2;
        --exponent;
    }
    uint32_t mantissa = 0;
    for (int bit = 23; bit >= 0; --bit) {
        if (d >= 1) {
            mantissa |= 1u << bit;
            d -= 1;
        }
        d *= 2;
    }
    uint32_t word = (exponent << 24) | mantissa;
    // Here d is twice the remainder, so d >= 1 rounds halves away from zero. The largest word is
    // left alone because a carry would reach the sign bit.
    if (d >= 1 && word != kLargest) {
        ++word; // a carry out of the mantissa raises the exponent
        if ((word & 0xFFFFFF) == 0) word |= 0x800000;
    }
    return sign | word;
}

// ---- random numbers -----------------------------------------------------------------------

int RandomNext() {
    // The multiplication wraps modulo 2^32. From state 1 the first number returned is 16838;
    // results lie in 0..32767.
    gRandomState = gRandomState * 1103515245u + 12345u;
    return static_cast<int>((gRandomState >> 16) & 0x7FFF);
}

void RandomSetSeed(uint32_t state) { gRandomState = state; }

uint32_t RandomGetSeed() { return gRandomState; }
