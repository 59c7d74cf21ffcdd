#pragma once
// Printing sketch pages: the page preparation the engine asks for before it paints a page, the
// current print device that text measuring reads, and the banded loop that draws each page
// through the renderers' drawing interface onto a printer's painter.
#include "platform/qt/canvas.h"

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

// Draws page pageNumber (1-based) of the sketch for the layout, which PrintBegin set up, onto
// the painter at (0, 0) in printer pixels. view is the canvas of the view that prints (its trace
// layer goes onto the page), or none. False when the page could not be drawn.
bool PortPrintSketchPage(SketchRecord* sketch, ViewCanvasQt* view, PageLayout* layout,
                         int pageNumber, QPainter* painter);
