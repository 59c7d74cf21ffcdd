#pragma once
// Circles, ellipses, arcs, sectors and segments: drawn with the device's own conic calls while
// those are exact (half-axes below 1000 pixels, box inside +-30000), otherwise as polylines and
// polygons from the conic point iterator, in batches of at most 1360 points.
#include "engine/core/geometry.h"
#include "engine/objects/arc.h"
#include "platform/qt/canvas.h"

#include <cstdint>

constexpr int kConicBatch = 1360;

struct ObjectRecord;

void DrawEllipseSafe(DrawDevice* dc, const ShortRect& box, bool filled);
void DrawConicPoints(DrawDevice* dc, ConicStepper& stepper, bool filled);
void DrawCircleShape(ViewCanvasQt* canvas, double cx, double cy, double r, DrawColour colour,
                     uint8_t flags, int lineStyle, bool notParametric);
void DrawArcShape(ViewCanvasQt* canvas, ConicStepper& stepper, DrawColour colour, uint8_t flags,
                  int lineStyle, bool notParametric);
bool ConicGdiArcParams(const ConicStepper& stepper, DrawRect* box, DrawPoint* start,
                       DrawPoint* end);
void ConicGpArcParams(const ConicStepper& stepper, float* x, float* y, float* w, float* h,
                      float* start, float* sweep);
void FillCircleSafe(ViewCanvasQt* canvas, double cx, double cy, double r);
void FillConicPolygon(DrawDevice* dc, DrawColour colour, ConicStepper& stepper, bool withCentre,
                      bool outline);
void OutlineTessellation(DrawDevice* dc, DrawColour colour, DrawPoint* points, int count,
                         bool includeFirst, bool close);
void DrawPieOrChord(DrawDevice* dc, DrawColour highlight, const DrawRect& box, DrawPoint start,
                    DrawPoint end, bool sector, bool outline);
void ArcStepperFromArc(ConicStepper* stepper, const ObjectRecord* arc, double extra);
// True when the device cannot draw the circle itself.
bool SampleArcBox(ConicStepper* stepper, ShortRect* box, int16_t cx, int16_t cy, int16_t r);
// A stepper over a whole turn.
ConicStepper ConicFullTurn(double cx, double cy, double rx, double ry);
// How many points a stepper yields (for tests and the benchmark).
int ConicPointCount(ConicStepper stepper);
