/*
 * Draws tables through one shared body, with the highlight routine running the plain drawing first
 * and then laying two outlines over it.
 */
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/objects/table.h"
#include "platform/qt/canvas.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

namespace {
// The table in the object's colour as the renderers see it (dimmed, highlighted), on the
// sketch's background.
void DrawTableBody(ViewCanvasQt* canvas, ObjectRecord* object) {
    // Opened before the colour is read and held through TableDraw, so both run under the same dim
    // state.
    RenderDimScope dim(object);
    DrawColour colour = ObjectColor(object);
    if (object->highlight & DisplayHighlighted) colour = canvas->highlightColor;
    TableDraw(canvas, object, kTableLimit, colour & 0xFFFFFF,
              PortBackgroundColor(CurrentSketch) & 0xFFFFFF);
}
} // namespace

void RenderTable(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas) return;
    DrawTableBody(canvas, object);
}

void RenderTableHighlight(DrawPort* port, ObjectRecord* object) {
    RenderTable(port, object);
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const ShortRect& b = object->bounds;
    const int saved = dc->Save();
    // Hollow, because a filled rectangle would cover the table just drawn.
    dc->SelectBrush({BrushHollow, 0});
    dc->SelectPen({PenSolid, 1, SelectionColour()});
    // One outline lies outside the bounds and one inside: 10..50 gives 8..53 and 12..48.
    dc->Rectangle(b.left - 2, b.top - 2, b.right + 3, b.bottom + 3);
    dc->Rectangle(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2);
    dc->Restore(saved);
}
