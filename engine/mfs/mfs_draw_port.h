#pragma once
// The formatted-text drawing port: nested device states that own the fonts and pens made
// inside them, the style-to-font and pen caches, text metrics and extents, and the figures
// that formatted text draws. One drawing state serves every port (not re-entrant across
// devices).
#include "engine/core/geometry.h"
#include "engine/core/port.h"
#include "engine/mfs/mfs_port.h"

#include <cstdint>

struct SketchRecord;

// Set-up and devices.
int MfsPortInit(MfsPort* port, ViewCanvas* record, PortDevice* device, int bold);
// The given record; else (no view canvases yet) the desktop device, lent out in the module's
// own record. Pair with MfsReleaseDC.
ViewCanvas* MfsGetDC(SketchRecord* sketch, ViewCanvas* record);
void MfsReleaseDC();
inline PortDevice* MfsPortDevice(const MfsPort* port) {
    return port && port->device ? port->device->device : nullptr;
}

// State nesting.
void MfsSaveDevice(PortDevice* device);
void MfsRestoreDevice(PortDevice* device);
void MfsPortSave(MfsPort* port);
void MfsPortRestore(MfsPort* port);
void MfsPushState(MfsPort* port);
void MfsPopState(MfsPort* port);
int MfsStateLevel();

// Styles, pens and colours.
void MfsSelectStyle(MfsPort* port);
uint32_t MfsStyleColor(const MfsStyle* style);
PortPen* MfsSelectPen(MfsPort* port, int width, int minimumWidth);
void MfsPushOutlinePen(MfsPort* port);
void MfsPopOutlinePen(MfsPort* port);
void MfsSelectionColor(uint32_t* color);

// Text.
struct MfsMetrics {
    int ascent;
    int descent;
    int leading; // internal leading
};
MfsMetrics MfsTextMetrics(MfsPort* port);
int MfsTextWidth(MfsPort* port, const char* characters, int count);
// The caret position nearest a distance into a run: count of characters before it, and the
// side flag (1 when the distance lies at or before the middle of the next character).
void MfsTextFit(const char* characters, int count, MfsPort* port, int distance, int* fitCount,
                int* side);
void MfsTextOut(MfsPort* port, const char* characters, int count, int ascent, int descent);
void MfsSlantCaret(ShortPoint* top, ShortPoint* bottom, const MfsStyle* style);

// Rectangles and lines.
void MfsFillRect(MfsPort* port, const ShortRect* rect);
void MfsClearRect(MfsPort* port, const ShortRect* rect);
void MfsInvertRect(MfsPort* port, const ShortRect* rect);
void MfsXorLine(MfsPort* port, ShortPoint from, ShortPoint to, int onPort);
// The window device on which the editing caret is drawn, or null.
void MfsSetCaretDevice(PortDevice* device);
PortDevice* MfsCaretDevice();

// Symbols and brackets.
int MfsSymbolChar(int code);
int MfsSymbolWidth(MfsPort* port, int code, int size);
void MfsDrawSymbol(MfsPort* port, int code, int size);
int MfsSymbolPenWidth(MfsPort* port);
// The pixel size of the port's style on the output being drawn: scaled while a page is printed
// or exported, as its fonts are, so that the strokes drawn beside the text keep its weight.
int MfsOutputPixelSize(const MfsPort* port);
// A stroke of the given screen pixels on the output being drawn (at least 1).
int MfsOutputStroke(int screenPixels);
void MfsDrawOverArc(MfsPort* port, const ShortRect* rect);
void MfsMeasureSymbolPair(MfsPort* port, int first, int second, int pixelSize, int* firstWidth,
                          int* secondWidth, int* ascent, int* descent);
void MfsDrawSymbolPair(MfsPort* port, int first, int second, int pixelSize, int offset);

// Other.
int MouseButtonStillDown();
void MfsFreeDrawingCaches();

// Counts for tests and benchmarks: fonts and pens created and deleted by the port so far, and
// entries on the created-object stack now.
struct MfsPortCounts {
    int fontsCreated;
    int fontsDeleted;
    int pensCreated;
    int pensDeleted;
    int stackEntries;
};
MfsPortCounts MfsPortGetCounts();
