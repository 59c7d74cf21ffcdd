#include "platform/qt/metafile/metafile_export.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/canvas.h"

#include <climits>

namespace {
constexpr int kMaxExtent = 32767;

MetafileDevice* MetafileOf(DrawPort* port) {
    ViewCanvasQt* canvas = port ? PortCanvasOf(port) : nullptr;
    return canvas ? dynamic_cast<MetafileDevice*>(canvas->current) : nullptr;
}

// Every shown object in the rectangle (the selected ones only when asked), layer by layer, each
// in its group: kinds with a print routine through it, the others through their renderers.
void PaintObjects(DrawPort* port, const ShortRect& r, bool selectedOnly) {
    SketchRecord* sketch = CurrentSketch;
    for (int layer = 1; layer < kSketchLayerCount; ++layer) {
        ObjectRecord* head = sketch->layerRing[layer];
        if (!head) continue;
        ObjectRecord* o = head;
        do {
            ObjectRecord* next = o->ringNext;
            const bool shown = o->hidden == ObjShown && o->exists;
            if (shown && (!selectedOnly || ObjIsSelected(o))) {
                ShortRect b = o->bounds;
                ShortRect label;
                if (LabelRect(o, &label)) ShortRectUnion(label, b);
                if (ShortRectOverlaps(b, r)) {
                    PortBeginEmfGroup(port, o, &o->bounds);
                    if (KindSlotRoutine(o->kind, KindSlotPrintDraw))
                        KindPrintDraw(port, o, o->kind, 1.0);
                    else
                        KindDraw(port, o, o->kind);
                    if (LabelIsShown(o) && KindOwnLabel(o, o->kind)) LabelDraw(port, o);
                    PortEndEmfGroup(port, o);
                }
            }
            o = next;
        } while (o && o != head);
    }
}

int WriteFile(const char* path, const QByteArray& head, const QByteArray& body) {
    StreamHandle h = 0;
    int status = StreamOpenWrite(path, &h);
    if (status) return status;
    if (!head.isEmpty())
        StatusRaise(status, StreamWrite(h, head.constData(), uint32_t(head.size())));
    if (!StatusIsFatal(status))
        StatusRaise(status, StreamWrite(h, body.constData(), uint32_t(body.size())));
    StatusRaise(status, StreamClose(h, nullptr));
    return status;
}
} // namespace

bool PortMetafileFrame(const ShortRect& r, bool, MetafileFrame* out) {
    if (!CurrentSketch) return false;
    int scale = PrefsGlobal().clipboardScale;
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) scale = 1;
    int ppi = PrefsGlobal().activeResolution;
    if (ppi <= 0) ppi = 96;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    // The 16-bit extents and coordinates of the records must hold the scaled rectangle.
    while (scale > 1 && (int64_t(w) * scale > kMaxExtent || int64_t(h) * scale > kMaxExtent))
        scale /= 2;
    if (w > kMaxExtent || h > kMaxExtent) return false;
    out->scale = scale;
    out->width = w * scale;
    out->height = h * scale;
    out->unitsPerInch = ppi;
    auto hundredths = [&](int e) { return int(int64_t(scale) * e * 2540 / ppi); };
    out->frame = {0, 0, hundredths(w), hundredths(h)};
    return true;
}

QByteArray PortRenderMetafile(const ShortRect& r, MetafileKind kind, MetafileFrame* frame) {
    MetafileFrame f{};
    if (!PortMetafileFrame(r, kind == MetafileKind::Enhanced, &f)) return {};
    if (frame) *frame = f;
    SketchRecord* sketch = CurrentSketch;
    MetafileDevice device(kind, f.width, f.height, f.frame);
    ViewCanvasQt canvas;
    // The view's colours, so that the picture shows what the window shows.
    if (ViewCanvas* view = PortGetCurrentCanvas()) {
        canvas.highlightColor = view->highlightColor;
        canvas.contrastColor = view->contrastColor;
        if (ViewCanvasQt* qt = PortCanvasOf(static_cast<DrawPort*>(view))) {
            canvas.highlight = qt->highlight;
            canvas.contrast = qt->contrast;
        }
    }
    CanvasSetCurrent(&canvas, &device);
    canvas.updateRect = {r.left, r.top, r.right, r.bottom};
    canvas.clientRect = {0, 0, f.width, f.height};
    const DrawColour background = PortBackgroundColor(sketch);
    if ((background & 0xFFFFFF) != 0xFFFFFF) device.FillRect({0, 0, f.width, f.height}, background);
    // The device maps sketch pixels onto the picture (offset and scale), so the renderers draw
    // in sketch pixels: the print mapping is the identity.
    device.SetWindowOrigin(r.left, r.top);
    device.SetScale(f.scale);
    const PrintTransformState saved = PrintTransform;
    PrintTransform.active = 1;
    PrintTransform.scale = 1;
    PrintTransform.offsetX = 0;
    PrintTransform.offsetY = 0;
    PortSetOldMetafileRendering(kind == MetafileKind::Windows);
    PaintObjects(&canvas, r, sketch->selectionHead != nullptr);
    PortSetOldMetafileRendering(false);
    PrintTransform = saved;
    CanvasSetCurrent(&canvas, nullptr);
    return device.Finish();
}

void MetafileBeginGroup(DrawPort* port, const ShortRect* b) {
    MetafileDevice* device = MetafileOf(port);
    if (!device || !b) return;
    device->BeginGroup({b->left, b->top, b->right, b->bottom});
}

void MetafileEndGroup(DrawPort* port) {
    if (MetafileDevice* device = MetafileOf(port)) device->EndGroup();
}

int PortWriteEmfToPath(const ShortRect* rect, const char* path) {
    const QByteArray emf = PortRenderMetafile(*rect, MetafileKind::Enhanced, nullptr);
    if (emf.isEmpty()) return StatusNoMemory;
    return WriteFile(path, {}, emf);
}

int PortWritePlaceableWmf(const ShortRect* rect, const char* path) {
    MetafileFrame f{};
    const QByteArray wmf = PortRenderMetafile(*rect, MetafileKind::Windows, &f);
    if (wmf.isEmpty()) return StatusNoMemory;
    return WriteFile(path, MetafilePlaceableHeader(f.width, f.height, f.unitsPerInch), wmf);
}
