#include "platform/qt/metafile/metafile_export.h"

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
#include "platform/qt/draw_ui_fonts.h"
#include "platform/qt/trace_layer.h"

#include <climits>

namespace {
constexpr int kMaxExtent = 32767;

MetafileDevice* MetafileOf(DrawPort* port) {
    ViewCanvasQt* canvas = port ? PortCanvasOf(port) : nullptr;
    return canvas ? dynamic_cast<MetafileDevice*>(canvas->current) : nullptr;
}

// Mode 2 of the paint walk draws the selection only: with nothing selected the picture is of
// every shown object, selected for the walk and deselected after it.
struct WholeSketchSelection {
    explicit WholeSketchSelection(SketchRecord* sketch) : active(!sketch->selectionHead) {
        if (!active) return;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            if (o->exists && o->hidden == ObjShown) SelAdd(o);
    }
    ~WholeSketchSelection() {
        if (active) SelClear();
    }
    bool active;
};

// Written as documents are saved: into a temporary file beside the target, which replaces the
// target only when all of it is on the disk.
int WriteFile(const char* path, const QByteArray& bytes) {
    char temporary[kStreamPathSize];
    StreamHandle h = 0;
    if (int status = StreamOpenWriteByName(path, temporary, &h)) return status;
    StreamWrite(h, bytes.constData(), uint32_t(bytes.size())); // its failure stays on the stream
    return StreamCommitFile(h, path, temporary);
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

namespace {
// Paints the sketch into the canvas's metafile as a page exported at the layout's resolution;
// the content extent is left as it was.
void PortRenderToMetafile(ViewCanvasQt* canvas, ViewCanvasQt* view, SketchRecord* sketch,
                          PageLayout* layout, MetafileKind kind) {
    PortPushFonts(layout->resolution);
    const ShortRect extent = sketch->contentExtent;
    PrintContentExtent(layout->contentOption);
    PrintBegin(sketch, 0, layout);
    PrintOffset.x = 0;
    PrintOffset.y = 0;
    PortSetOldMetafileRendering(kind == MetafileKind::Windows);
    PortDrawTracesToPrinter(canvas, sketch, view);
    SketchPaintRect(canvas);
    PortSetOldMetafileRendering(false);
    PrintEnd(sketch);
    PortPopFonts();
    sketch->contentExtent = extent;
}
} // namespace

QByteArray PortRenderMetafile(const ShortRect& r, MetafileKind kind, MetafileFrame* frame) {
    MetafileFrame f{};
    if (!PortMetafileFrame(r, kind == MetafileKind::Enhanced, &f)) return {};
    if (frame) *frame = f;
    SketchRecord* sketch = CurrentSketch;
    const int ppi = f.unitsPerInch;
    // A page of the rectangle at the image scale: the print walk then maps sketch pixels onto
    // the picture and scales the marks and pens with it.
    PageLayout layout;
    PageSetupInit(&layout);
    layout.resolution = f.scale * ppi;
    layout.pageWidth = PrintClamp(f.width);
    layout.pageHeight = PrintClamp(f.height);
    layout.noMargin = 1;

    MetafileDevice device(kind, f.width, f.height, f.frame);
    ViewCanvasQt canvas;
    ViewCanvasQt* view = nullptr;
    // The view's colours and trace layer, so that the picture shows what the window shows.
    if (ViewCanvas* current = PortGetCurrentCanvas()) {
        canvas.highlightColor = current->highlightColor;
        canvas.contrastColor = current->contrastColor;
        if ((view = PortCanvasOf(static_cast<DrawPort*>(current)))) {
            canvas.highlight = view->highlight;
            canvas.contrast = view->contrast;
        }
    }
    CanvasSetCurrent(&canvas, &device);
    const DrawRect logical{f.scale * r.left, f.scale * r.top, f.scale * r.right,
                           f.scale * r.bottom};
    device.SetWindowOrigin(logical.left, logical.top);
    canvas.updateRect = logical;
    canvas.screenCopy = logical;
    canvas.clientRect = {0, 0, f.width, f.height};

    WholeSketchSelection whole(sketch);
    PortRenderToMetafile(&canvas, view, sketch, &layout, kind);
    CanvasSetCurrent(&canvas, nullptr);
    return device.Finish();
}

void MetafileBeginGroup(DrawPort* port, const ShortRect* b) {
    MetafileDevice* device = MetafileOf(port);
    if (!device || !b) return;
    // The walk gives sketch pixels; the picture's logical units are those of the printed page.
    device->BeginGroup(
        {PrintMapX(b->left), PrintMapY(b->top), PrintMapX(b->right), PrintMapY(b->bottom)});
}

void MetafileEndGroup(DrawPort* port) {
    if (MetafileDevice* device = MetafileOf(port)) device->EndGroup();
}

int PortWriteEmfFile(const ShortRect* rect, const char* path) {
    const QByteArray emf = PortRenderMetafile(*rect, MetafileKind::Enhanced, nullptr);
    if (emf.isEmpty()) return StatusNoMemory;
    return WriteFile(path, emf);
}

QByteArray PortMakeMetafilePict(const ShortRect& rect) {
    MetafileFrame f{};
    const QByteArray wmf = PortRenderMetafile(rect, MetafileKind::Windows, &f);
    if (wmf.isEmpty()) return {};
    return MetafilePlaceableHeader(f.width, f.height, f.unitsPerInch) + wmf;
}

int PortWritePlaceableWmf(const ShortRect* rect, const char* path) {
    const QByteArray pict = PortMakeMetafilePict(*rect);
    if (pict.isEmpty()) return StatusNoMemory;
    return WriteFile(path, pict);
}
