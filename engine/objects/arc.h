#pragma once
// Arcs and arc interiors (sectors and arc segments): kind data, compute routines, bounds by
// octants, the outline path (parameter 0..1 over arc and straight sides), hit and rectangle
// tests, and the conic point iterator the drawing code tessellates arcs and ellipses with.
//
// A degenerate arc (circular flag 0) is kept as the segment between its end points: the first
// four doubles then hold start x, start y, end x, end y.
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;
struct TransformParams;

struct ArcData {
    double cx, cy;
    double r;
    double startAngle, endAngle; // like atan2 in sketch coordinates (clockwise on the screen)
    int32_t circular;            // 0 degenerate; +1 or -1 (-1: start is the last defining point)
    double sx, sy;               // start point
    double ex, ey;               // end point
    int16_t pcx, pcy, pr;
    int16_t psx, psy, pex, pey;
    double psStart, psEnd; // pseudo-angles of start and end, start <= end < start + 8
    int32_t stamp;         // the cache below is valid while this equals the recompute count
    double sweep;          // 0 <= sweep < 2π
    double arcLength;
    double straightHalf; // 0 arcs, r sectors, half the chord for arc segments
    double perimeter;
    double f; // straightHalf / perimeter
    double oneMinusF;
};

// ---- pure geometry ---------------------------------------------------------------------------

// Arc on a circle about c from p1 counter-clockwise (on the screen) to p2 projected onto the
// circle. False when it does not exist.
bool ArcDataFromCircle(ArcData& arc, const GeomPoint& c, const GeomPoint& p1, const GeomPoint& p2);
// Arc through three points; false when it does not exist (the data is still written).
bool ArcDataThreePoint(ArcData& arc, const GeomPoint& a, const GeomPoint& b, const GeomPoint& c);
// Pixel values, pseudo-angles, bounds, sweep and arc length; false (the arc does not exist)
// when a value leaves [-30000, 30000] or an end point is the centre.
bool ArcDataBounds(ArcData& arc, int type, bool recomputePoints, uint32_t recomputeCount,
                   ShortRect& bounds);
void ArcDataCache(ArcData& arc, int type, uint32_t recomputeCount);
// Point at outline parameter t (the cache must be current).
GeomPoint ArcDataPointAt(const ArcData& arc, int type, double t);
// Nearest outline point and its parameter (the cache must be current).
double ArcDataNearest(const ArcData& arc, int type, const GeomPoint& p, GeomPoint& nearest);
// Rectangle test on pixel values.
bool GeomArcInRect(const ShortRect& rect, const ArcData& arc, int type);
// True when p is strictly on the arc's side of the chord from s to e.
bool ArcChordSide(const ShortPoint& s, const ShortPoint& e, const ShortPoint& p);

// ---- conic point iterator ------------------------------------------------------------------

struct ConicStepper {
    double cx, cy;
    double startX, startY;
    double x, y; // current point
    double a0, a1;
    double sweep;
    double stepCos, stepSin;
    double rx, ry;
    double c, s; // current direction (cos, -sin)
    int32_t n;
    int32_t k;
};
void ConicStepInit(ConicStepper& stepper);
void ConicStepNext(ConicStepper& stepper);
bool ConicStepDone(const ConicStepper& stepper);

// ---- kind routines -------------------------------------------------------------------------

ArcData* ArcDataOf(ObjectRecord* object);
const ArcData* ArcDataOf(const ObjectRecord* object);
// Recomputes the derived values; clears the exists flag when the arc cannot be placed.
void ArcBounds(ObjectRecord* arc, int recomputePoints);
void ArcUpdateCache(ObjectRecord* arc);
bool ArcHitTest(const ShortPoint* point, const ObjectRecord* arc);
bool ArcInteriorHit(const ShortPoint* point, const ObjectRecord* interior);
bool ArcInteriorHitOnEdge(const ShortPoint* point, const ObjectRecord* interior);
bool ArcInRect(const ShortRect* rect, const ObjectRecord* object);
void ArcTransform(const ObjectRecord* source, ObjectRecord* target, const TransformParams* params,
                  void (*map)(const double*, double*, int, const TransformParams*));

int ArcFromCircle(ObjectRecord* object, ObjectRecord* const* parents);
int ArcThreePoint(ObjectRecord* object, ObjectRecord* const* parents);
int ArcInteriorCompute(ObjectRecord* object, ObjectRecord* const* parents);

void ArcKindsRegister();
