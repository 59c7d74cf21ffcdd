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
void RenderPolygonInterior(DrawPort* port, ObjectRecord* object);
void RenderPolygonInteriorHighlight(DrawPort* port, ObjectRecord* object);
void RenderGrid(DrawPort* port, ObjectRecord* object);
void RenderGridHighlight(DrawPort* port, ObjectRecord* object);
void RenderAxis(DrawPort* port, ObjectRecord* object);
void RenderAxisHighlight(DrawPort* port, ObjectRecord* object);

// Families of circles (family word 1 for interiors) and of arcs (family word: the members' type).
int RenderCircleFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                       void (*iterator)(void*, int (*)(void*, const uint8_t*, int), void*),
                       void* iteratorContext);
int RenderCircleFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                                void (*iterator)(void*, int (*)(void*, const uint8_t*, int), void*),
                                void* iteratorContext);
int RenderArcFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                    void (*iterator)(void*, int (*)(void*, const uint8_t*, int), void*),
                    void* iteratorContext);
int RenderArcFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                             void (*iterator)(void*, int (*)(void*, const uint8_t*, int), void*),
                             void* iteratorContext);

// The alternate-rule fill of polygons and families of polygons in the current pen and brush;
// highlighted, outlined again in 3 pixels of the highlight colour.
void FillPolygonPixels(ViewCanvasQt* canvas, int count, const ShortPoint* vertices,
                       bool highlighted);
// The lines and dots of a grid over the part being painted, dots filled with the brush.
void DrawGridLines(ViewCanvasQt* canvas, ObjectRecord* object, const DrawBrush& brush);
// An axis label's text and exponent: "%e" outside 9.9e-7 .. 9999999, "%f" inside, trailing
// zeros and point removed; a scientific mantissa ends in "·10" (engine code page) and the
// exponent (at most 15 characters) is its digits, "-" first when negative. text: 64 bytes.
void FormatAxisNumber(double value, char* text, char* exponent);

// Text objects (kinds 0, 7 and 11), action buttons and tables.
void RenderTextObject(DrawPort* port, ObjectRecord* object);
void RenderTextObjectHighlight(DrawPort* port, ObjectRecord* object);
void DrawTextObjectBody(DrawPort* port, ObjectRecord* object);
void RenderButton(DrawPort* port, ObjectRecord* object);
void RenderButtonHighlight(DrawPort* port, ObjectRecord* object);
void DrawButtonBody(DrawPort* port, ObjectRecord* object);
void RenderTable(DrawPort* port, ObjectRecord* object);
void RenderTableHighlight(DrawPort* port, ObjectRecord* object);

// Dimming of the text kinds: a faint object is drawn at level 15, a dimmed one at the current
// level; the level and the dimmed object are put back when the scope ends.
struct RenderDimScope {
    explicit RenderDimScope(const ObjectRecord* object);
    ~RenderDimScope();
    RenderDimScope(const RenderDimScope&) = delete;
    RenderDimScope& operator=(const RenderDimScope&) = delete;
    int level;
    const void* dimmed;
};

// The colour strip at a button's left edge on the screen (DrawMetrics carries the one in use);
// its face starts 2 pixels after it.
constexpr int kButtonStripWidth = 5;
// The leading fields of an action button's kind data, as far as drawing reads them.
struct ActionButtonDrawData {
    int32_t action;
    int32_t reserved;
    int16_t setting, secondSetting;
    char* url;
    int16_t x, y;
    int16_t captionBox[4];
    int32_t runCount; // above 0 while the button's action runs
};
int ButtonRunCount(const ObjectRecord* object);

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
