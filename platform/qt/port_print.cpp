#include "platform/qt/port_print.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/draw_image.h"

#include <QImage>
#include <QPainter>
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

void PortPrintBackground(ViewCanvasQt* canvas, const DrawRect& rect) {
    SketchRecord* sketch = CurrentSketch;
    const DrawColour background = PortBackgroundColor(sketch);
    const bool dark = ColourIsDark(background);
    if (background != 0xFFFFFF) canvas->current->FillRect(rect, background);
    if (background != 0xFFFFFF && background != 0) {
        // The background pass takes sketch pixels: the whole page.
        const ShortRect all = {-30000, -30000, 30000, 30000};
        PortDrawBackgroundObjects(canvas, &all, dark);
    }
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
    const int w = bits.width(), h = bits.height();
    const DrawRect to{PrintMapX(view->scrollX), PrintMapY(view->scrollY),
                      PrintMapX(view->scrollX + w), PrintMapY(view->scrollY + h)};
    // A device that cannot take the bitmap prints the page without its traces.
    PortStretchDib(dc, to.left, to.top, to.Width(), to.Height(), 0, 0, w, h, bits, 0);
}

void PortEndPrintPage(int) { gPrintTextDevice = nullptr; }

bool PortPrintSketchPage(SketchRecord* sketch, ViewCanvasQt* view, PageLayout* layout,
                         int pageNumber, QPainter* painter) {
    if (!sketch || !layout || !painter) return false;
    const int width = DeviceUnits(layout->stepX * PrintFactor);
    const int height = DeviceUnits(layout->stepY * PrintFactor);
    const int pageW = std::min<int>(width, layout->pageWidth > 0 ? layout->pageWidth : width);
    const int pageH = std::min<int>(height, layout->pageHeight > 0 ? layout->pageHeight : height);
    if (pageW <= 0 || pageH <= 0) return false;
    layout->pageNumber = pageNumber;
    gPrintSourceView = view;
    // Bands are at printer resolution: a preview scales them down, and hairlines would drop
    // out of a plain sampling.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    bool ok = true;
    for (int top = 0; top < pageH && ok; top += kPrintBandHeight) {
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
        canvas.clientRect = {0, 0, pageW, band};
        PortPickHighlightColor(sketch, &canvas);
        PrintDrawPage(sketch, &canvas, layout);
        device->Flush();
        painter->drawImage(QPoint(0, top), device->Image());
    }
    gPrintSourceView = nullptr;
    return ok;
}
