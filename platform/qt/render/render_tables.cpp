#include "engine/core/object.h"
#include "engine/core/port.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

RenderTableDrawFn RenderTableDrawHook = nullptr;

void RenderTable(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas) return;
    RenderDimScope dim(object);
    const uint32_t colour = object->colour;
    if (object->highlight & DisplayHighlighted) object->colour = canvas->highlightColor;
    if (RenderTableDrawHook) RenderTableDrawHook(port, object, 30000);
    object->colour = colour;
}

void RenderTableHighlight(DrawPort* port, ObjectRecord* object) {
    RenderTable(port, object);
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const ShortRect& b = object->bounds;
    const int saved = dc->Save();
    dc->SelectBrush({BrushHollow, 0});
    dc->SelectPen({PenSolid, 1, SelectionColour()});
    dc->Rectangle(b.left - 2, b.top - 2, b.right + 3, b.bottom + 3);
    dc->Rectangle(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2);
    dc->Restore(saved);
}
