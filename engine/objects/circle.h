#pragma once
// Circles and circle interiors: kind data, hit and rectangle tests, compute routines and the
// circle path class (parameter: the angle, counter-clockwise on the screen).
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;
struct TransformParams;

// Kind data of kinds 3 and 5.
struct CircleData {
    double cx, cy;
    double r; // >= 0
    int16_t pcx, pcy, pr;
};

constexpr double kCircleTwoPi = 6.283185307179586;

// ---- pure geometry ---------------------------------------------------------------------------

// Pixel values and bounds {pcx - pr, pcy - pr, pcx + pr + 1, pcy + pr + 1} (sides saturate at
// the 16-bit range).
void CircleDataPixels(CircleData& data, ShortRect& bounds);
// (R - 4)² <= d² <= (R + 4)², in 64 bits.
bool GeomCircleHit(const ShortPoint& point, const ShortPoint& centre, int radius);
// Does the disc (or the rim only) meet the rectangle? In 64 bits.
bool GeomCircleInRect(const ShortRect& rect, int radius, int cx, int cy, bool rimOnly);
// The disc part of that test alone.
bool GeomDiscMeetsRect(const ShortRect& rect, int radius, int cx, int cy);

// ---- kind routines -------------------------------------------------------------------------

CircleData* CircleDataOf(ObjectRecord* object);
const CircleData* CircleDataOf(const ObjectRecord* object);
void CircleUpdatePixels(ObjectRecord* circle);
bool CircleHitOnRim(const ShortPoint* point, const ObjectRecord* circle);
bool CircleInteriorHit(const ShortPoint* point, const ObjectRecord* interior);
bool CircleInRect(const ShortRect* rect, const ObjectRecord* object);
void CircleTransform(const ObjectRecord* source, ObjectRecord* target,
                     const TransformParams* params,
                     void (*map)(const double*, double*, int, const TransformParams*));

int CircleByPointCompute(ObjectRecord* object, ObjectRecord* const* parents);
int CircleByRadiusCompute(ObjectRecord* object, ObjectRecord* const* parents);
int CircleInteriorCompute(ObjectRecord* object, ObjectRecord* const* parents);

void CircleKindsRegister();
