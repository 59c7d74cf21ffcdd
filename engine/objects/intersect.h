#pragma once
// Where straight objects and curves meet, which of two meeting points a choice means, the
// pseudo-angle arcs test their angular range with, and the point-near-line test.
#include "engine/core/geometry.h"
#include "engine/objects/straight.h"

struct ObjectRecord;

// What the intersections read of a circle or an arc.
struct CurveRef {
    double cx, cy, r;
    bool isArc;
    int circular;          // arcs: +1 or -1 (0 degenerate: not a curve)
    double psStart, psEnd; // arcs: pseudo-angle range
};

// A cheap monotone substitute for atan2(dy, dx) of point - centre, in [0, 8): 0, 2, 4, 6 are
// right, down, left, up on the screen. The centre itself gives 0.
double GeomPseudoAngle(const GeomPoint& centre, const GeomPoint& point);
// The pseudo-angle of p about the centre lies in [start, end] (end may exceed 8).
bool GeomAngleInRange(const GeomPoint& centre, const GeomPoint& p, double start, double end);
bool GeomAngleInArc(const GeomPoint& p, const CurveRef& arc);
// Less than 4 pixels from the infinite line through P0 and P1.
bool GeomPointNearLine(const ShortPoint& point, const LineRecord& line);

// Each returns 1 with the point, or 0 leaving out untouched; out may be null.
int GeomLineLine(const LineRecord& l1, int shape1, const LineRecord& l2, int shape2,
                 GeomPoint* out);
int GeomLineCircle(const LineRecord& line, int shape, const CurveRef& curve, int choice,
                   GeomPoint* out);
int GeomCircleCircle(const CurveRef& c1, const CurveRef& c2, int choice, GeomPoint* out);

// ---- objects ---------------------------------------------------------------------------------

// 1 when the object acts as a straight object (straight objects, axes, degenerate arcs).
int GeomLineParams(const ObjectRecord* object, LineRecord* line, int* shape, int* degenerateArc);
// The curve view of a circle, circle interior or circular arc; false for anything else.
bool GeomCurveOf(const ObjectRecord* object, CurveRef* curve);
// The same routines on objects.
int GeomLineCircleObj(const LineRecord& line, int shape, const ObjectRecord* curve, int choice,
                      GeomPoint* out);
int GeomCircleCircleObj(const ObjectRecord* c1, const ObjectRecord* c2, int choice, GeomPoint* out);
