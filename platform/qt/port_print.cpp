#include "platform/qt/port_print.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/render/pens.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
PortDevice* gPrintTextDevice = nullptr;
// The view whose traces go onto the page being printed.
ViewCanvasQt* gPrintSourceView = nullptr;

int DeviceUnits(double v) { return PrintClamp(std::floor(v + 0.5)); }
} // namespace

PortDevice* PortPrintTextDevice() { return gPrintTextDevice; }

int PortStretchDib(DrawDevice* dc, int x, int y, int width, int height, int sx, int sy, int swidth,
                   int sheight, const QImage& bitmap, int rop) {
    if (!dc) return 101;
    const DrawRect target{x, y, x + width, y + height};
    return dc->StretchImage(target, bitmap, QRect(sx, sy, swidth, sheight), rop) ? 0 : 101;
}

namespace {
// The background pass of a page or a picture: the opaque base under each interior, drawn by
// the interior's print routine, so that it lies where the page puts the interior and not
// where the screen has it. A picture export bases only the interiors it draws, the selected.
void PrintBackgroundObjects(ViewCanvasQt* canvas, bool dark) {
    SketchRecord* sketch = CurrentSketch;
    ObjectRecord* head = sketch ? sketch->layerRing[2] : nullptr;
    if (!head) return;
    DrawDevice* dc = canvas->current;
    const DrawColour base = dark ? 0x000000 : 0xFFFFFF;
    const int saved = dc->Save();
    dc->SelectBrush({BrushSolid, base});
    dc->SelectPen({PenSolid, 0, base});
    const int32_t blend = canvas->blendRop;
    canvas->blendRop = RopCopyPen;
    dc->SetRop2(RopCopyPen);
    for (ObjectRecord* o = head;;) {
        ObjectRecord* next = o->ringNext;
        if (o->exists && o->hidden == ObjShown && (RenderPrintToDevice() || ObjIsSelected(o)))
            KindPrintDraw(canvas, o, o->kind, PrintFactor);
        if (next == head || !sketch->layerRing[2]) break;
        o = next;
    }
    canvas->blendRop = blend;
    dc->Restore(saved);
}
} // namespace

void PortPrintBackground(ViewCanvasQt* canvas, const DrawRect& rect) {
    SketchRecord* sketch = CurrentSketch;
    const DrawColour background = PortBackgroundColor(sketch);
    const bool dark = ColourIsDark(background);
    if (background != 0xFFFFFF) canvas->current->FillRect(rect, background);
    if (background != 0xFFFFFF && background != 0) PrintBackgroundObjects(canvas, dark);
    canvas->blendRop = dark ? RopMergePen : RopMaskPen;
}

void PortDrawPrintPage(DrawPort* port, PageLayout* layout) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas || !canvas->current) return;
    DrawDevice* dc = canvas->current;
    gPrintTextDevice = dc->TextDevice();
    const DrawRect page{0, 0, DeviceUnits(layout->stepX * PrintFactor),
                        DeviceUnits(layout->stepY * PrintFactor)};
    canvas->screenCopy = page;
    canvas->updateRect = page;
    dc->SetClipRect(&page);
    PortPrintBackground(canvas, page);

    // The traces of the view as it shows them, stretched to their place on the page.
    SketchRecord* sketch = CurrentSketch;
    ViewCanvasQt* view = gPrintSourceView;
    if (!sketch || ShortRectIsEmpty(sketch->traceExtent) || !view || !view->trace) return;
    ImageDevice* trace = view->trace;
    const QImage& bits = trace->Image();
    // Sketch pixels, of which a high-density screen's layer holds more than one pixel each.
    const int w = trace->Width(), h = trace->Height();
    const DrawRect to{PrintMapX(view->scrollX), PrintMapY(view->scrollY),
                      PrintMapX(view->scrollX + w), PrintMapY(view->scrollY + h)};
    // A device that cannot take the bitmap prints the page without its traces.
    PortStretchDib(dc, to.left, to.top, to.Width(), to.Height(), 0, 0, bits.width(), bits.height(),
                   bits, 0);
}

void PortEndPrintPage(int) { gPrintTextDevice = nullptr; }

namespace {
// The page's size in printer pixels: the layout's step, cut to the paper.
bool PageSize(const PageLayout* layout, int* pageW, int* pageH) {
    const int width = DeviceUnits(layout->stepX * PrintFactor);
    const int height = DeviceUnits(layout->stepY * PrintFactor);
    *pageW = std::min<int>(width, layout->pageWidth > 0 ? layout->pageWidth : width);
    *pageH = std::min<int>(height, layout->pageHeight > 0 ? layout->pageHeight : height);
    return *pageW > 0 && *pageH > 0;
}
} // namespace

int PortPrintBandsPerPage(const PageLayout* layout) {
    int pageW = 0, pageH = 0;
    if (!layout || !PageSize(layout, &pageW, &pageH)) return 1;
    return (pageH + kPrintBandHeight - 1) / kPrintBandHeight;
}

bool PortPrintSketchPage(SketchRecord* sketch, ViewCanvasQt* view, PageLayout* layout,
                         int pageNumber, QPainter* painter, const PortPrintPageOptions& options) {
    if (!sketch || !layout || !painter) return false;
    int pageW = 0, pageH = 0;
    if (!PageSize(layout, &pageW, &pageH)) return false;
    layout->pageNumber = pageNumber;
    // The page's preparation (its background and the background pass) reads the current
    // sketch before the engine makes the printed one current for the objects.
    SketchCurrentScope current(sketch);
    gPrintSourceView = view;
    // A page shown smaller is averaged down band by band into one image of the shown size.
    const double scale = options.shownScale > 0 && options.shownScale < 1 ? options.shownScale : 1;
    QImage shown;
    if (scale < 1) {
        shown = QImage(std::max(1, int(std::lround(pageW * scale))),
                       std::max(1, int(std::lround(pageH * scale))), QImage::Format_RGB32);
        shown.fill(Qt::white);
    }
    bool ok = true;
    // Drawing a band leaves print scale off; between the bands the page is still printing, and
    // a view painted while the progress window lets events through must not flush its updates
    // at print scale.
    const int32_t printing = PrintActive;
    for (int top = 0; top < pageH && ok; top += kPrintBandHeight) {
        if (options.betweenBands && !options.betweenBands()) {
            ok = false;
            break;
        }
        const int band = std::min(kPrintBandHeight, pageH - top);
        ViewCanvasQt canvas;
        auto* device = new ImageDevice(pageW, band);
        if (!device->IsValid()) {
            delete device;
            ok = false;
            break;
        }
        canvas.back = device; // the canvas frees it
        CanvasSetCurrent(&canvas, device);
        device->SetWindowOrigin(0, top);
        // The text port draws through the painter as it finds it: set up at the band's origin
        // before anything is drawn, or a text drawn first lands where the band's top would be.
        device->Settle();
        canvas.clientRect = {0, 0, pageW, band};
        PortPickHighlightColor(sketch, &canvas);
        PrintDrawPage(sketch, &canvas, layout);
        PrintActive = printing;
        device->Flush();
        if (scale < 1) {
            // Band edges fall on whole rows of the shown image, so no seam shows between bands.
            const int y0 = int(std::lround(top * scale));
            const int y1 = int(std::lround((top + band) * scale));
            if (y1 > y0) {
                QPainter into(&shown);
                into.drawImage(QPoint(0, y0),
                               device->Image().scaled(shown.width(), y1 - y0, Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation));
            }
        } else {
            painter->drawImage(QPoint(0, top), device->Image());
        }
    }
    if (scale < 1 && ok) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(0, 0, pageW, pageH), shown);
        painter->restore();
    }
    gPrintSourceView = nullptr;
    return ok;
}
