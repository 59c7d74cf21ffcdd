#pragma once
// Registration of the object kinds' routines into the kind, production, path and shape-family
// tables, and the hooks through which these kinds reach modules that come later.
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;

struct ObjectsHookTable {
    // The value of a measurement, calculation or parameter: false when it is undefined.
    bool (*value)(const ObjectRecord* object, double* value) = nullptr;
    // A coordinate system's origin and its pixels per unit along x and y.
    bool (*systemFrame)(const ObjectRecord* system, double* ox, double* oy, double* ux,
                        double* uy) = nullptr;
    // The terminal point an iterated image keeps: false when it does not exist.
    bool (*terminalPoint)(const ObjectRecord* image, double* x, double* y) = nullptr;
    // The nearest grid point of a coordinate system.
    GeomPoint (*gridSnap)(const GeomPoint& position, const ObjectRecord* system) = nullptr;
    // True when a sampled curve is drawn as separate points rather than joined.
    bool (*curveDrawnAsPoints)(const ObjectRecord* curve) = nullptr;
};
extern ObjectsHookTable ObjectsHooks;

// Fills every slot these kinds own. Run once at engine start-up (and by tests after a reset).
void ObjectsRegisterAll();
