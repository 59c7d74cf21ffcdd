// Polygon interiors: an alternate-rule fill blended into the background, a 3-pixel outline
// when highlighted, and the selection hatch anchored at the first vertex.
#include "engine/core/object.h"
#include "engine/objects/polygon.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <cstddef>
#include <vector>

void FillPolygonPixels(ViewCanvasQt* canvas, int count, const ShortPoint* vertices,
                       bool highlighted) {
    DrawDevice* dc = canvas->current;
    if (!dc || count <= 0 || !vertices) return;
    // The table is sized to the polygon: vertex counts have no upper bound.
    std::vector<DrawPoint> points(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points[static_cast<std::size_t>(i)] = {vertices[i].x, vertices[i].y};
    const int saved = dc->Save();
    dc->Polygon(points.data(), count);
    if (highlighted) {
        dc->SelectPen({PenSolid, 3, canvas->highlightColor});
        dc->SelectBrush({BrushHollow, 0});
        dc->SetRop2(RopCopyPen);
        dc->Polygon(points.data(), count);
    }
    dc->Restore(saved);
}

void RenderPolygonInterior(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const PolygonData* d = PolygonDataOf(object);
    if (canvas->blendRop == RopCopyPen) {
        // The background pass has selected its own opaque pen and brush.
        FillPolygonPixels(canvas, d->count, d->pixels, false);
        return;
    }
    // The plain colour: a dimmed interior is mixed toward the background once.
    DrawColour colour = object->colour & 0xFFFFFF;
    int rop = canvas->blendRop;
    InteriorColorAndRop(&colour, !NotParametric(object), object->highlight, &rop);
    const int saved = dc->Save();
    dc->SetRop2(rop);
    dc->SelectBrush({BrushSolid, colour});
    dc->SelectPen({PenSolid, 0, colour});
    FillPolygonPixels(canvas, d->count, d->pixels, (object->highlight & DisplayHighlighted) != 0);
    dc->Restore(saved);
}

void RenderPolygonInteriorHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    const PolygonData* d = PolygonDataOf(object);
    if (!dc || d->count == 0) return;
    const int saved =
        SelectSelectionHatch(canvas, ObjectColor(object), d->pixels[0].x, d->pixels[0].y);
    dc->SelectPen({PenNull, 0, 0});
    object->highlight |= DisplayAsSelection;
    FillPolygonPixels(canvas, d->count, d->pixels, (object->highlight & DisplayHighlighted) != 0);
    dc->Restore(saved);
    object->highlight &= uint8_t(~DisplayAsSelection);
}
