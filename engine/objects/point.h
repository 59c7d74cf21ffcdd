#pragma once
// Points: kind data, the compute routines of the point productions, moving a point with its
// constraint re-applied, snapping to a grid, and the point shape family (samples).
#include "engine/core/geometry.h"
#include "engine/core/object.h"

#include <cstdint>

struct TransformParams;

struct PointData {
    double x, y;
};

// Inline: every recompute reads its parents' positions.
inline PointData* PointDataOf(ObjectRecord* object) {
    return static_cast<PointData*>(ObjKindData(object));
}
inline const PointData* PointDataOf(const ObjectRecord* object) {
    return static_cast<const PointData*>(ObjKindData(object));
}
inline GeomPoint PointPosition(const ObjectRecord* point) {
    const PointData* d = PointDataOf(point);
    return {d->x, d->y};
}

// Half the size of a drawn point (3 on the screen); the drawing layer sets it for printers.
extern int PointDrawSize;

void PointUpdatePixels(ObjectRecord* point);
void PointCopyState(ObjectRecord* target, const ObjectRecord* source);
void PointTransform(const ObjectRecord* source, ObjectRecord* target, const TransformParams* params,
                    void (*map)(const double*, double*, int, const TransformParams*));

int MidpointCompute(ObjectRecord* point, ObjectRecord* const* parents);
int IntersectStraightsCompute(ObjectRecord* point, ObjectRecord* const* parents);
int IntersectStraightCurveCompute(ObjectRecord* point, ObjectRecord* const* parents);
int IntersectCurvesCompute(ObjectRecord* point, ObjectRecord* const* parents);
int PointOnPathCompute(ObjectRecord* point, ObjectRecord* const* parents);
int IterTerminalPointCompute(ObjectRecord* point, ObjectRecord* const* parents);
int UnitPointCompute(ObjectRecord* point, ObjectRecord* const* parents);
int UnitPointYCompute(ObjectRecord* point, ObjectRecord* const* parents);
int PlottedPointCompute(ObjectRecord* point, ObjectRecord* const* parents);

// Imposes a position from outside the production (drags, undo, scripts, tools). parameter is
// the path parameter of a point on a path, or null. Returns 0.
int PointSetPosition(ObjectRecord* point, double x, double y, int exists, const double* parameter,
                     int relayoutLabel);
// Re-derives the stored parameter of a directly dragged constrained point from its position
// and puts it back onto its constraint.
void PointConstrain(ObjectRecord* point);
void PointSnapToGrid(ObjectRecord* point, double tolerance);

// The double of a one-real parameter block (unit points), or null.
double* PointParamDouble(ObjectRecord* point);

void PointKindsRegister();
void PointFamilyRegister();
