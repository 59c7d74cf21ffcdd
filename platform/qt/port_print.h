#pragma once
// Printing sketch pages: the page preparation the engine asks for before it paints a page, the
// current print device that text measuring reads, and the banded loop that draws each page
// through the renderers' drawing interface onto a printer's painter.
#include "platform/qt/canvas.h"

#include <functional>

class QImage;
class QPainter;
class QRect;
struct PageLayout;
struct PortDevice;
struct SketchRecord;

// The text device of the page being drawn (null between pages).
PortDevice* PortPrintTextDevice();

// Stretches part of a bitmap onto a device rectangle; rop 0 copy, 1 or, 2 and. 0 on success,
// 101 when the device cannot take it.
int PortStretchDib(DrawDevice* dc, int x, int y, int width, int height, int sx, int sy, int swidth,
                   int sheight, const QImage& bitmap, int rop);

// Background, background pass and blend operation of a printed or exported rectangle (logical
// units of the canvas's device).
void PortPrintBackground(ViewCanvasQt* canvas, const DrawRect& rect);

// Device pixels per band: raster operations need an image, and a whole page at printer
// resolution would be too large for one.
constexpr int kPrintBandHeight = 512;

// How a page is drawn beyond the layout.
struct PortPrintPageOptions {
    // Below 1, the painter's pixels are shown this much smaller (a preview): the page is
    // averaged down to that size as it is drawn, so thin lines stay whole instead of breaking
    // up when the bands are sampled down.
    double shownScale = 1.0;
    // Asked before each band; false stops the page there (the user cancelled).
    std::function<bool()> betweenBands;
};

// Bands a page of the layout is drawn in (at least 1).
int PortPrintBandsPerPage(const PageLayout* layout);

// Draws page pageNumber (1-based) of the sketch for the layout, which PrintBegin set up, onto
// the painter at (0, 0) in printer pixels. view is the canvas of the view that prints (its trace
// layer goes onto the page), or none. False when the page could not be drawn or was stopped.
bool PortPrintSketchPage(SketchRecord* sketch, ViewCanvasQt* view, PageLayout* layout,
                         int pageNumber, QPainter* painter,
                         const PortPrintPageOptions& options = {});
