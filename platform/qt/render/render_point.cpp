/*
 * Draws one point as a filled disc with an outline, its size and colours chosen from the object's
 * highlight flags. RenderPoint settles these first, then draws either smooth ellipses, when
 * anti-aliasing is on and nothing is being printed, or an ellipse on the device, whose state it
 * saves and restores. The selection pass runs the same routine with DisplayAsSelection set on the
 * object during the call.
 */
#include "engine/core/object.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/point.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <algorithm>
#include <cmath>

void RenderPoint(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const DrawColour fill = ObjectColor(object);
    const uint8_t flags = object->highlight;
    int radius = 2, outlineWidth = 0;
    DrawColour outline = canvas->contrastColor;
    bool traceCopy = false;
    // Tested first, so a point that is both selected and highlighted gets the selection colour and
    // the thin outline.
    if (flags & DisplayAsSelection) {
        radius = 4;
        outline = SelectionColour();
    } else if (flags & DisplayHighlighted) {
        radius = 4;
        outlineWidth = 3;
        outline = canvas->highlightColor;
    } else if ((flags & DisplayTraceCopy) && NotParametric(object)) {
        traceCopy = true;
    } else if (flags & (DisplayDimmed | DisplayFaint)) {
        outline = DimTowardBackground(outline);
    }
    const GeomPoint p = PointPosition(object);
    if (!PrintTransform.active && RenderAntialiased(canvas)) {
        // Smooth marks carry their own colours: the device's pen, brush and mode are not
        // theirs, and are left as they are.
        PortGpContext* gp = CanvasGpContext(canvas);
        const double d = 2.0 * radius;
        PortGpFillEllipse(gp, p.x - radius, p.y - radius, d, d, false, fill, 0);
        if (!traceCopy)
            PortGpDrawEllipse(gp, p.x - radius, p.y - radius, d, d,
                              float(std::max(outlineWidth, 1)), outline, false);
        return;
    }
    const int saved = dc->Save();
    dc->SetRop2(RopCopyPen);
    dc->SelectBrush({BrushSolid, fill});
    dc->SelectPen(traceCopy ? DrawPen{PenNull, 0, 0} : DrawPen{PenSolid, outlineWidth, outline});
    const int x = RenderPixel(p.x), y = RenderPixel(p.y);
    if (PrintTransform.active) {
        // Printing ignores the radius chosen above. Integer division rounds down: a pointSize of
        // 10 gives 6.
        const int r =
            RenderPrintToDevice() ? 2 * DrawMetrics.pointSize / 3 : int(2 * PrintTransform.scale);
        dc->Ellipse(x - r, y - r, x + r + 1, y + r + 1);
    } else {
        dc->Ellipse(x - radius, y - radius, x + radius + 1, y + radius + 1);
    }
    dc->Restore(saved);
}

void RenderPointHighlight(DrawPort* port, ObjectRecord* object) {
    object->highlight |= DisplayAsSelection;
    RenderPoint(port, object);
    // The flag is cleared, whatever it was before the call.
    object->highlight &= uint8_t(~DisplayAsSelection);
}
