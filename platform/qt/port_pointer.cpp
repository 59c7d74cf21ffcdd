#include "platform/qt/port_pointer.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "platform/qt/canvas.h"

namespace {
PortPointerSinks gSinks;
} // namespace

void PortSetPointerSinks(const PortPointerSinks& sinks) { gSinks = sinks; }
const PortPointerSinks& PortPointerSinksGet() { return gSinks; }

void PortSyncToolbox() {
    if (gSinks.syncToolbox) gSinks.syncToolbox();
}

void PortScrollSketchTo(int16_t x, int16_t y) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    // The origin is the visible rectangle's top-left; its size stays.
    const int16_t w = static_cast<int16_t>(sketch->visibleRect.right - sketch->visibleRect.left);
    const int16_t h = static_cast<int16_t>(sketch->visibleRect.bottom - sketch->visibleRect.top);
    sketch->visibleRect = {x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
    if (gSinks.scrollTo) gSinks.scrollTo(sketch, x, y);
}

void PortShowCommandPopup(ShortPoint point, bool onBackground, bool onObject) {
    if (gSinks.commandPopup) gSinks.commandPopup(point, onBackground, onObject);
}

bool PortAllowsMarquee() { return true; }

void PortDrawMarquee(const ShortRect* rect, DrawPort* port) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!rect || !canvas || !canvas->current) return;
    DrawDevice* d = canvas->current;
    const int depth = d->Save();
    const DrawColour contrast = canvas->contrast;
    // White dashes add light to a dark page; dark ones mask a light page.
    d->SetRop2(contrast == 0xFFFFFF ? RopMergePen : RopMaskPen);
    d->SelectBrush({BrushHollow, 0});
    // The gaps between the dashes are drawn in the page's own colour.
    d->SelectPen({PenSolid, 0, PortBackgroundColor(CurrentSketch)});
    d->Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    d->SelectPen({PenDash, 0, contrast});
    d->Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    d->Restore(depth);
}

void PortDrawTextBoxFrame(const ShortRect* rect, DrawPort* port, bool withHandle) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!rect || !canvas || !canvas->current) return;
    DrawDevice* d = canvas->current;
    const int depth = d->Save();
    d->SetRop2(RopCopyPen);
    d->SelectBrush({BrushSolid, PortBackgroundColor(CurrentSketch)});
    d->SelectPen({PenDot, 0, canvas->contrast});
    d->Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    if (withHandle)
        d->FillRect({rect->right - 5, rect->bottom - 5, rect->right, rect->bottom},
                    canvas->contrast);
    d->Restore(depth);
}
