#pragma once
// Straight objects (segments, rays, lines) and axes: the shared line record, its screen
// geometry, the straight compute routines, hit tests, the straight path classes and the axis
// tick ladder.
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;
struct StreamField;
struct TransformParams;

// Shape types of straight objects (the shape field of their type's row).
enum StraightShape : int {
    ShapeLine = 12,
    ShapeRay = 13,
    ShapeSegment = 14,
    ShapeAxis = 33,
};

struct LineRecord {
    double x0, y0; // first defining point P0
    double x1, y1; // second defining point P1
    double dx, dy; // P1 - P0
    double slope;  // dy / dx, infinite for vertical objects
};

// Kind data of kind 2 (and the first part of an axis).
struct StraightData {
    LineRecord line;
    double hitLength; // 16 (dx² + dy²), for the 4-pixel hit test
    ShortPoint a, b;  // ends of what is drawn
};

// Kind data of kind 9.
struct AxisData {
    StraightData straight;
    double unit; // pixels per unit, > 0 while the axis exists
    double originX, originY;
    int32_t horizontal; // 1 horizontal, 0 vertical
    double tickSpacing;
    int32_t ticksPerMajor; // 2 or 5
    int32_t ticksPerLabel; // 10, 20 or 25
};

// The clip rectangle of the drawn part of lines and rays.
constexpr ShortRect kStraightClipRect = {-20000, -20000, 20000, 20000};

// ---- pure geometry ---------------------------------------------------------------------------

// Sets the direction and slope from the defining points; false when they coincide.
bool LineRecordDerive(LineRecord& line);
// Screen segment and bounds of a straight object of the shape (not axis label room).
// Returns false (and changes nothing) when the defining points coincide.
bool StraightScreenGeometry(StraightData& data, int shape, ShortRect& bounds, ShortRect& extBounds);
// The tick ladder: spacing ends between MIN and 2.5 MIN (a 1, 2, 5 multiple of a power of ten
// of the given spacing). A spacing that is not finite is left alone (2 and 10 then).
void StraightTickSpacing(double* spacing, int32_t* ticksPerMajor, int32_t* ticksPerLabel,
                         int horizontal);
// True when p lies within 4 pixels of the segment ab (inside the box around them grown by 2).
bool StraightHitTest(const ShortPoint& a, const ShortPoint& b, const ShortPoint& p);
// The parameter interval of the line's part inside rect, smallest first; false when none.
bool StraightClipParams(const LineRecord& line, const ShortRect& rect, double* lo, double* hi);
// Perpendicular and parallel through p to a direction; P0 and P1 into line.
void StraightPerpendicularPoints(const GeomPoint& p, double dx, double dy, LineRecord& line);
void StraightParallelPoints(const GeomPoint& p, double dx, double dy, LineRecord& line);
// The bisector of the angle a-b-c: false when it does not exist.
bool StraightBisectorPoints(const GeomPoint& a, const GeomPoint& b, const GeomPoint& c,
                            LineRecord& line);
// Axis defining points 100 pixels either side of the origin.
void AxisDefiningPoints(double ox, double oy, int horizontal, LineRecord& line);

// ---- kind routines -------------------------------------------------------------------------

StraightData* StraightDataOf(ObjectRecord* object);
const StraightData* StraightDataOf(const ObjectRecord* object);
AxisData* AxisDataOf(ObjectRecord* object);
// The shape type of an object's type.
int StraightShapeOf(const ObjectRecord* object);

void StraightUpdateScreen(ObjectRecord* object);
bool StraightHitTestKind(const ShortPoint* point, const ObjectRecord* object);
bool StraightInRect(const ShortRect* rect, const ObjectRecord* object);
void StraightTransform(const ObjectRecord* source, ObjectRecord* target,
                       const TransformParams* params,
                       void (*map)(const double*, double*, int, const TransformParams*));
int AxisInit(ObjectRecord* axis, void* creationData);
int AxisTickHit(const ObjectRecord* axis, const ShortPoint& point, double* tickValue,
                double* offset);
bool AxisOfCoordSystem(const ObjectRecord* object, ObjectRecord** unitPoint);

// Compute routines.
int StraightCompute(ObjectRecord* object, ObjectRecord* const* parents);
int PerpendicularCompute(ObjectRecord* object, ObjectRecord* const* parents);
int ParallelCompute(ObjectRecord* object, ObjectRecord* const* parents);
int BisectorCompute(ObjectRecord* object, ObjectRecord* const* parents);
int AxisByUnitPointCompute(ObjectRecord* object, ObjectRecord* const* parents);
int AxisByUnitLengthCompute(ObjectRecord* object, ObjectRecord* const* parents);
int AxisOfUnitCircleCompute(ObjectRecord* object, ObjectRecord* const* parents);

// Fills the kind and production slots of straight objects and axes.
void StraightKindsRegister();
