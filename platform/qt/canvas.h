#pragma once
// The drawing context of one sketch view: its back buffer, trace layer, colour and raster
// state, the draw-pass bracket with anti-aliasing, erasing, the background pass and scrolling.
// The view owns the canvas, tells it its client size, pixel ratio and scroll origin, and shows
// the back buffer. Sizes and coordinates are logical (sketch pixels); on a high-density screen
// the buffers hold the screen's pixels, pixelRatio x pixelRatio for each logical one.
#include "engine/core/draw_port.h"
#include "engine/core/geometry.h"
#include "platform/qt/draw_device.h"
#include "platform/qt/draw_gp.h"

#include <cstdint>

class ImageDevice;
class TiledPaint;
struct SketchRecord;

constexpr unsigned kViewCanvasMagic = 0x4B43564Eu;

// The whole record of a view's canvas; its ViewCanvas part is what formatted text sees.
struct ViewCanvasQt : DrawPort {
    ViewCanvasQt() {
        magic = kViewCanvasMagic;
        device = nullptr;
        window = nullptr;
        highlightColor = contrastColor = 0;
    }
    ~ViewCanvasQt();
    ViewCanvasQt(const ViewCanvasQt&) = delete;
    ViewCanvasQt& operator=(const ViewCanvasQt&) = delete;

    DrawDevice* current = nullptr;      // what renderers draw into (CanvasSetCurrent)
    DrawDevice* windowDevice = nullptr; // the view's own device, when it has one
    ImageDevice* back = nullptr;        // back buffer
    ImageDevice* trace = nullptr;       // trace layer
    TiledPaint* tiles = nullptr;        // records a pass and paints it on several threads
    int16_t scrollX = 0, scrollY = 0;   // scroll origin in sketch pixels (kept by the view)
    DrawRect screenCopy{0, 0, 0, 0};    // rendered, not yet shown (kept by the view)
    DrawRect bufferRect{0, 0, 0, 0};    // client rectangle the buffers were made for
    ShortRect traceDirty = kShortRectEmpty;
    ShortRect fadeBand = kShortRectEmpty;
    DrawRect updateRect{0, 0, 0, 0}; // logical rectangle lines are cut to (set by the view)
    DrawRect clientRect{0, 0, 0, 0}; // the view's client rectangle in device units
    double pixelRatio = 1.0;         // screen pixels per device unit (set by the view)
    int32_t fadeCountdown = 0;
    int32_t fadeStep = 0;
    int32_t blendRop = RopMaskPen;
    DrawColour contrast = 0;
    DrawColour highlight = 0;
    PortGpContext* gp = nullptr;
    PortGpContext* gp2 = nullptr;
    bool qualityReported = false; // the pass was admitted by the redraw-quality control
    int highlightSave = 0;        // device state saved by the layer highlight pen
};

// Fade countdown restarted when traces survive a resize (true-colour display).
constexpr int32_t kFadeCountdownTrueColour = 40;
constexpr int32_t kFadeCountdownPalette = 32;

// The canvas behind a drawing port (none for none).
ViewCanvasQt* PortCanvasOf(DrawPort* port);
// Makes a device the one renderers and formatted text draw into.
void CanvasSetCurrent(ViewCanvasQt* canvas, DrawDevice* device);
// The view's own device (for the caret and for drawing when no buffer can be made).
void CanvasSetWindowDevice(ViewCanvasQt* canvas, DrawDevice* device);

// ---- buffers --------------------------------------------------------------------------------

void PortBeginCanvas(ViewCanvasQt* canvas);
// Deletes the back buffer; hands the trace layer to the caller (who deletes it) when asked,
// else deletes it too.
void PortReleaseCanvasBuffers(ViewCanvasQt* canvas, ImageDevice** traceOut);
// Deletes the trace layer and, unless traceOnly, the back buffer; true when anything was freed.
bool PortReleaseCanvasDCs(ViewCanvasQt* canvas, bool traceOnly);
// Pass 1 then pass 2 of asking every open document to release buffers (the shell's
// PortReleaseSketchBuffers); true after the first pass that freed anything.
bool PortReleaseOtherBuffers(ViewCanvasQt* canvas);
// Queues the low-memory notice unless one was shown in the last minute or is queued.
void PortLowMemoryNotice();
// Tests: the next count buffer allocations fail.
void CanvasFailNextAllocations(int count);

// ---- passes ---------------------------------------------------------------------------------

// Erases a rectangle (the whole buffer when none) and sets the blend raster operation.
void PortEraseCanvas(ViewCanvasQt* canvas, const ShortRect* rect, const ShortRect* clip);
void PortDrawBackgroundObjects(ViewCanvasQt* canvas, const ShortRect* rect, bool dark);
void PortBeginDrawPass(ViewCanvasQt* canvas, const ShortRect* rect, const ShortRect* clip);
void PortEndDrawPass(ViewCanvasQt* canvas, const ShortRect* rect);

// After the anti-aliasing preference changed: repaints every open sketch whole (the shell's
// ForEachActiveSketch), unless only
// anti-aliased windows are asked for and anti-aliased drawing is unavailable. Whether it acted.
bool PortRefreshAllWindows(bool onlyAntialiased);

// Moves the pixels of the back buffer and trace layer by (dx, dy) (the view's scroll of its
// memory bitmaps) and sets the new scroll origin.
void CanvasScrollBuffers(ViewCanvasQt* canvas, int dx, int dy);
// Fills and invalidates the uncovered strips after a scroll; 0 when nothing was to be done.
int PortScrollCanvas(SketchRecord* sketch, ViewCanvasQt* canvas, int dx, int dy);
// Keeps the scroll origin and the buffers' mapping together.
void CanvasSetScrollOrigin(ViewCanvasQt* canvas, int x, int y);

// ---- queries and colours --------------------------------------------------------------------

// Bits per pixel of the trace layer, cached on refresh; 0 for a palette display.
int PortColorDepth(ViewCanvasQt* canvas, bool refresh);
void PortClientRectLogical(ViewCanvasQt* canvas, ShortRect* out);
void PortCopyDCMapping(DrawDevice* target, DrawDevice* source, bool withOrigins);
DrawColour PortBackgroundColor(const SketchRecord* sketch);
// Sets the contrast and highlight colours for the sketch's background and selection colour.
void PortPickHighlightColor(SketchRecord* sketch, ViewCanvasQt* canvas);
// Dark when red + green + blue <= 256.
bool ColourIsDark(DrawColour colour);
