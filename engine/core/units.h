#pragma once
// Units of distance and angle, packed reals, and the engine's random numbers.
#include <cstdint>

constexpr double kUnitsPi = 3.1415926535898;
constexpr double kUnitsRadiansPerDegree = 0.017453292519943334;
constexpr double kUnitsDegreesPerRadian = 57.295779513082195;

enum DistanceUnit : int { UnitPixels = 0, UnitCentimetres = 1, UnitInches = 2 };
enum AngleUnit : int { UnitRadians = 0, UnitDegrees = 1, UnitDirectedDegrees = 2 };

double UnitsToRadians(const double& value, int unit);
double UnitsFromAngle(const double& radians, bool directed);
double UnitsToDistance(const double& pixels);
double UnitsToDistanceIndex(const double& pixels, int unit);
double UnitsFromDistanceIndex(const double& length, int unit);

// The pixels-per-unit factors follow the screen resolution (pixels per inch, default 100).
void UnitsSetScreenResolution(double pixelsPerInch);
double UnitsPixelsPerUnit(int unit);

// A 32-bit real of files and motion records: bit 31 the sign, bits 24..30 an exponent e,
// bits 0..23 a mantissa m; the value is m * 2^(e - 87).
using PackedReal = uint32_t;
double UnitsPackedRealDecode(PackedReal word);
PackedReal UnitsPackedRealEncode(double value);

int RandomNext();
void RandomSetSeed(uint32_t state);
uint32_t RandomGetSeed();
