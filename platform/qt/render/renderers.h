#pragma once
// The draw and highlight routines of points, straight objects, circles, arcs and their
// interiors, and the line primitives other renderers reuse.
#include "platform/qt/canvas.h"

#include <cstdint>

struct DrawPort;
struct ObjectRecord;

void RenderPoint(DrawPort* port, ObjectRecord* object);
void RenderPointHighlight(DrawPort* port, ObjectRecord* object);
void RenderStraight(DrawPort* port, ObjectRecord* object);
void RenderStraightHighlight(DrawPort* port, ObjectRecord* object);
void RenderCircle(DrawPort* port, ObjectRecord* object);
void RenderCircleHighlight(DrawPort* port, ObjectRecord* object);
void RenderCircleInterior(DrawPort* port, ObjectRecord* object);
void RenderCircleInteriorHighlight(DrawPort* port, ObjectRecord* object);
void RenderArc(DrawPort* port, ObjectRecord* object);
void RenderArcHighlight(DrawPort* port, ObjectRecord* object);
void RenderArcInterior(DrawPort* port, ObjectRecord* object);
void RenderArcInteriorHighlight(DrawPort* port, ObjectRecord* object);

// Fills the draw and highlight slots of these kinds in the kind table.
void RenderKindsRegister();

// The rectangle lines are clipped to: what is being shown of the view, in logical units.
DrawRect CanvasDrawingRect(ViewCanvasQt* canvas);
// Draws the visible part of a pixel line in the current pen.
void ClipLineToCanvas(ViewCanvasQt* canvas, const int16_t line[4]);
// Draws the visible part anti-aliased in the stroke state's width, colour and dash.
void DrawLineAntialiased(ViewCanvasQt* canvas, const float line[4]);
// End points for anti-aliased drawing by the object's shape type; others leave line alone.
void StraightFloatLine(const ObjectRecord* object, float line[4]);
void DrawOffsetLines(ViewCanvasQt* canvas, int d, const int16_t line[4]);
void DrawOffsetLinesAntialiased(ViewCanvasQt* canvas, int d, const float line[4]);
void DrawArrowhead(ViewCanvasQt* canvas, ShortPoint point, double angle);
