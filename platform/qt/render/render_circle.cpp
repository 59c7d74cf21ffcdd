/*
 * Draws circles and discs together with their selection marks. Outlines go straight to
 * DrawCircleShape with colour and style as arguments. Discs go through a common helper that relies
 * on the pen, brush and raster operation its caller has selected, so those must be set first and
 * restored after.
 */
#include "engine/core/object.h"
#include "engine/objects/circle.h"
#include "platform/qt/render/conic_draw.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

namespace {
// The disc in the current pen and brush; highlighted, with a 5-pixel outline as well.
void DrawCircleInteriorShape(ViewCanvasQt* canvas, const ObjectRecord* object) {
    const CircleData* c = CircleDataOf(object);
    FillCircleSafe(canvas, c->cx, c->cy, c->r);
    if (!(object->highlight & DisplayHighlighted)) return;
    DrawDevice* dc = canvas->current;
    const int saved = dc->Save();
    // The caller may have set a blending operation; the outline must cover instead. The hollow
    // brush keeps this second pass from filling the disc again.
    dc->SetRop2(RopCopyPen);
    dc->SelectPen({PenSolid, 5, canvas->highlightColor});
    dc->SelectBrush({BrushHollow, 0});
    FillCircleSafe(canvas, c->cx, c->cy, c->r);
    dc->Restore(saved);
}
} // namespace

void RenderCircle(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas || !canvas->current) return;
    const CircleData* c = CircleDataOf(object);
    DrawCircleShape(canvas, c->cx, c->cy, c->r, ObjectColor(object), object->highlight,
                    object->lineStyle, NotParametric(object));
}

void RenderCircleHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas || !canvas->current) return;
    const CircleData* c = CircleDataOf(object);
    // The mark is a pair of circles, one inside and one outside the outline, moved further out for
    // line style 2. A radius of 50 gives 48 and 52, or 47 and 53 for that style.
    const double d = object->lineStyle == 2 ? 3 : 2;
    DrawCircleShape(canvas, c->cx, c->cy, c->r - d, SelectionColour(), 0, 1, true);
    DrawCircleShape(canvas, c->cx, c->cy, c->r + d, SelectionColour(), 0, 1, true);
}

void RenderCircleInterior(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    DrawColour colour = ObjectColor(object);
    int rop = canvas->blendRop;
    if (rop == RopCopyPen) {
        // The background pass has selected its own opaque pen and brush.
        DrawCircleInteriorShape(canvas, object);
        return;
    }
    // Colour and operation are passed by address because the call may change both, so it has to
    // come before the brush, pen and operation are selected.
    InteriorColorAndRop(&colour, !NotParametric(object), object->highlight, &rop);
    const int saved = dc->Save();
    dc->SelectBrush({BrushSolid, colour});
    dc->SelectPen({PenSolid, 0, colour});
    dc->SetRop2(rop);
    DrawCircleInteriorShape(canvas, object);
    dc->Restore(saved);
}

void RenderCircleInteriorHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const DrawColour colour = ObjectColor(object);
    const int saved = dc->Save();
    DrawBrush hatch = HatchForSelection(dc, colour);
    const CircleData* c = CircleDataOf(object);
    // Anchored to the centre so that the hatch moves with the disc when the view scrolls.
    dc->SetBrushOrigin(c->pcx - canvas->scrollX, c->pcy - canvas->scrollY);
    dc->SelectBrush(hatch);
    dc->SelectPen({PenSolid, 0, colour});
    object->highlight |= DisplayAsSelection;
    // The helper tests DisplayHighlighted, so a disc that is highlighted as well gets its thick
    // outline here too.
    DrawCircleInteriorShape(canvas, object);
    dc->Restore(saved);
    object->highlight &= uint8_t(~DisplayAsSelection);
}
