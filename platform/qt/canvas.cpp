/*
 * Draws a sketch view off screen: a back buffer takes the picture and a trace layer of the same
 * size keeps the traces that erasing copies back under the objects. PortBeginCanvas makes or
 * replaces both buffers, then each pass runs between PortBeginDrawPass, which erases and chooses
 * plain, anti-aliased or tiled drawing, and PortEndDrawPass, which paints the recorded tiles and
 * lifts the clip. Renderers draw into canvas->current, so a buffer must stop being current before
 * it is deleted. If no back buffer can be made, drawing falls back to the window device.
 */
#include "platform/qt/canvas.h"

#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/redraw_quality.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/shell_interface.h"
#include "platform/qt/tiled_paint.h"
#include "platform/qt/trace_layer.h"

#include <cassert>
#include <cstdlib>

namespace {
int gFailAllocations = 0;
// Shared by all canvases: it holds the depth read at the last refresh, with 0 for a display of
// fewer than 16 bits.
int gColorDepth = 32;
uint64_t gLastNotice = 0;
bool gNoticeShown = false;
IdleTask gNoticeTask;

// The result is either null or a device with a valid image, so callers need only a null test. The
// caller owns it.
ImageDevice* NewImage(int w, int h, double ratio) {
    if (gFailAllocations > 0) {
        --gFailAllocations;
        return nullptr;
    }
    auto* device = new ImageDevice(w, h, ratio);
    if (!device->IsValid()) {
        delete device;
        return nullptr;
    }
    return device;
}

// Makes a buffer, retrying while other views give memory back.
ImageDevice* NewBuffer(ViewCanvasQt* canvas, int w, int h) {
    // Another round is made only after some buffer was given back, so the loop ends with an image
    // or when nothing is left to release.
    for (;;) {
        if (ImageDevice* d = NewImage(w, h, canvas->pixelRatio)) return d;
        if (!PortReleaseOtherBuffers(canvas)) return nullptr;
    }
}

DrawRect ToDraw(const ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Run as an idle task, so the alert does not open in the middle of making buffers.
int PortLowMemoryTask(IdleTask*, int) {
    PortAlert("Low On Memory",
              "You are very low on memory. Please save your work and either close some windows "
              "or restart Korvelane.",
              0, 0, false, true);
    return 0;
}

// The tiles paint the back buffer's pixels: they go with it.
void DeleteBack(ViewCanvasQt* canvas) {
    // Callers move canvas->current off both devices first, or it would be left dangling.
    delete canvas->tiles;
    canvas->tiles = nullptr;
    delete canvas->back;
    canvas->back = nullptr;
}

// Records a pass, anti-aliased or plain, for painting in tiles when it is large enough to share
// out. The clip keeps drawing to the erased area; the tiles cover it.
bool BeginTiles(ViewCanvasQt* canvas, const ShortRect* rect, const ShortRect* clip, bool aliased) {
    // Only a pass aimed at the back buffer can be recorded; without one the caller goes on drawing
    // directly.
    if (!canvas->back || canvas->current != canvas->back) return false;
    const ShortRect* area = clip ? clip : rect;
    // The areas are logical and the tiles count from the buffer's corner, so the window origin is
    // subtracted: with an origin of 100, a left edge of 120 becomes 20.
    const DrawPoint o = canvas->back->WindowOrigin();
    const DrawRect device =
        area ? DrawRect{area->left - o.x, area->top - o.y, area->right - o.x, area->bottom - o.y}
             : DrawRect{0, 0, canvas->back->Width(), canvas->back->Height()};
    if (!canvas->tiles) canvas->tiles = new TiledPaint;
    // When the recording is refused, the back buffer stays current and the pass draws straight
    // into it. The TiledPaint object is kept for later passes.
    if (!canvas->tiles->Begin(canvas->back, device, aliased)) return false;
    CanvasSetCurrent(canvas, canvas->tiles);
    return true;
}

bool SketchHasTraces(const SketchRecord* sketch) {
    return sketch && !ShortRectIsEmpty(sketch->traceExtent);
}
} // namespace

// The cast is right only for ports made as ViewCanvasQt, which the magic number marks; the assert
// checks this in debug builds only.
ViewCanvasQt* PortCanvasOf(DrawPort* port) {
    if (!port) return nullptr;
    assert(port->magic == kViewCanvasMagic);
    return static_cast<ViewCanvasQt*>(port);
}

// The text device must change together with the drawing device, or formatted text would land on
// another surface than the lines around it.
void CanvasSetCurrent(ViewCanvasQt* canvas, DrawDevice* device) {
    canvas->current = device;
    canvas->device = device ? device->TextDevice() : nullptr;
}

void CanvasSetWindowDevice(ViewCanvasQt* canvas, DrawDevice* device) {
    canvas->windowDevice = device;
    canvas->window = device ? device->TextDevice() : nullptr;
    // An existing back buffer stays the target; the window device is drawn into only while there
    // is none.
    if (!canvas->back) CanvasSetCurrent(canvas, device);
}

ViewCanvasQt::~ViewCanvasQt() {
    // The anti-aliasing contexts are begun on the back buffer, so they end before it is deleted.
    PortGpEnd(gp);
    PortGpEnd(gp2);
    PortReleaseCanvasBuffers(this, nullptr);
}

void CanvasFailNextAllocations(int count) { gFailAllocations = count; }

bool PortRefreshAllWindows(bool onlyAntialiased) {
    if (onlyAntialiased && !PortGpAvailable()) return false;
    RedrawQualityReset();
    // SketchInvalidateRect and the flush take no sketch argument, so each sketch is made current
    // in turn before they are called.
    PortShellOf().ForEachActiveSketch([](SketchRecord* sketch) {
        SketchCurrentScope scope(sketch);
        SketchInvalidateRect(nullptr);
        // The document's views take the whole sketch as their update.
        PortFlushSketchUpdate(false);
    });
    return true;
}

// Pure red sums to 255 and is dark; mid grey 0x808080 sums to 384 and is not.
bool ColourIsDark(DrawColour c) { return DrawRed(c) + DrawGreen(c) + DrawBlue(c) <= 256; }

DrawColour PortBackgroundColor(const SketchRecord* sketch) {
    return sketch ? sketch->colors[7] & 0xFFFFFF : 0xFFFFFF;
}

void PortCopyDCMapping(DrawDevice* target, DrawDevice* source, bool withOrigins) {
    if (!target || !source || !withOrigins) return;
    DrawPoint o = source->WindowOrigin();
    target->SetWindowOrigin(o.x, o.y);
}

// The buffers and the window device share one origin, so a logical point falls on the same place
// in each of them, and copying from the trace layer to the back buffer stays aligned.
void CanvasSetScrollOrigin(ViewCanvasQt* canvas, int x, int y) {
    canvas->scrollX = static_cast<int16_t>(x);
    canvas->scrollY = static_cast<int16_t>(y);
    if (canvas->back) canvas->back->SetWindowOrigin(x, y);
    if (canvas->trace) canvas->trace->SetWindowOrigin(x, y);
    if (canvas->windowDevice) canvas->windowDevice->SetWindowOrigin(x, y);
}

void PortReleaseCanvasBuffers(ViewCanvasQt* canvas, ImageDevice** traceOut) {
    // Drawing moves to the window device before the buffers go, since the current device may be
    // one of them or the tiles.
    if (canvas->current == canvas->back || canvas->current == canvas->trace ||
        (canvas->tiles && canvas->current == canvas->tiles))
        CanvasSetCurrent(canvas, canvas->windowDevice);
    DeleteBack(canvas);
    if (traceOut)
        *traceOut = canvas->trace;
    else
        delete canvas->trace;
    // Cleared in both cases: a layer handed over now belongs to the caller, and the destructor
    // must not delete it again.
    canvas->trace = nullptr;
}

bool PortReleaseCanvasDCs(ViewCanvasQt* canvas, bool traceOnly) {
    bool freed = false;
    // The target steps down in order: from the trace layer to the back buffer here, and from there
    // to the window device below if the back buffer goes as well.
    if (canvas->current == canvas->trace) CanvasSetCurrent(canvas, canvas->back);
    if (canvas->trace) {
        delete canvas->trace;
        canvas->trace = nullptr;
        freed = true;
    }
    if (!traceOnly && canvas->back) {
        if (canvas->current == canvas->back || (canvas->tiles && canvas->current == canvas->tiles))
            CanvasSetCurrent(canvas, canvas->windowDevice);
        DeleteBack(canvas);
        freed = true;
    }
    return freed;
}

bool PortReleaseOtherBuffers(ViewCanvasQt* canvas) {
    for (int pass = 1; pass <= 2; ++pass)
        if (PortShellOf().PortReleaseSketchBuffers(canvas, pass)) return true;
    return false;
}

void PortLowMemoryNotice() {
    // Times are in milliseconds. gNoticeShown is needed because gLastNotice starts at 0: without
    // it, a clock still below 60000 would hold back the first notice.
    uint64_t now = PortClockNow();
    if (gNoticeShown && now - gLastNotice <= 60000) return;
    if (gNoticeTask.active) return;
    IdleTaskAdd(&gNoticeTask, PortLowMemoryTask, 0);
    gLastNotice = now;
    gNoticeShown = true;
}

static void ClearTraceLayer(ViewCanvasQt* canvas) { PortClearTraceLayer(canvas); }

void PortBeginCanvas(ViewCanvasQt* canvas) {
    // Written as a negated test so that NaN also falls back to 1.
    if (!(canvas->pixelRatio > 0 && canvas->pixelRatio <= 16)) canvas->pixelRatio = 1.0;
    const int32_t oldCountdown = canvas->fadeCountdown;
    const ShortRect oldTraceDirty = canvas->traceDirty;
    const DrawRect client = canvas->clientRect;
    ImageDevice* oldTrace = nullptr;
    bool keptBack = canvas->back != nullptr;
    // A window moved to a screen of another density needs buffers of its pixels.
    if (canvas->back &&
        (!(client == canvas->bufferRect) || canvas->back->PixelRatio() != canvas->pixelRatio)) {
        // The old trace layer is rescued only while its fade countdown is running; otherwise it is
        // deleted with the back buffer.
        PortReleaseCanvasBuffers(canvas, oldCountdown > 0 ? &oldTrace : nullptr);
        keptBack = false;
    }
    if (!canvas->back) {
        // bufferRect is updated only on success, so it describes the buffers that exist. On
        // failure no trace layer is tried either, and drawing goes to the window device.
        canvas->back = NewBuffer(canvas, client.Width(), client.Height());
        if (canvas->back) {
            canvas->back->SetWindowOrigin(canvas->scrollX, canvas->scrollY);
            canvas->bufferRect = client;
        } else {
            PortLowMemoryNotice();
        }
    }
    if (canvas->back && !canvas->trace) {
        const DrawRect& size = keptBack ? canvas->bufferRect : client;
        canvas->trace = NewBuffer(canvas, size.Width(), size.Height());
        if (canvas->trace) {
            canvas->trace->SetWindowOrigin(canvas->scrollX, canvas->scrollY);
            ClearTraceLayer(canvas);
        } else {
            PortLowMemoryNotice();
        }
    }
    // Refreshed once the new trace layer exists, because the countdown below is chosen by its
    // depth.
    PortColorDepth(canvas, true);
    if (oldTrace) {
        if (oldCountdown > 0 && canvas->trace) {
            DrawPoint o = canvas->trace->WindowOrigin();
            const DrawRect& b = canvas->bufferRect;
            // Only the part common to both sizes is copied: going from 800 x 600 to 1000 x 500
            // keeps 800 x 500. The rest stays as cleared.
            DrawRect r{o.x, o.y, o.x + std::min(b.Width(), oldTrace->Width()),
                       o.y + std::min(b.Height(), oldTrace->Height())};
            canvas->trace->CopyFrom(*oldTrace, r);
            canvas->traceDirty = oldTraceDirty;
            // The countdown starts afresh and does not resume where it was: 40 at 16 bits or more,
            // 32 for a palette display.
            canvas->fadeCountdown =
                PortColorDepth(canvas, false) ? kFadeCountdownTrueColour : kFadeCountdownPalette;
        }
        // Deleted here even when no new layer could take its pixels, since
        // PortReleaseCanvasBuffers passed on its ownership.
        delete oldTrace;
    }
    if (canvas->back) {
        CanvasSetCurrent(canvas, canvas->back);
        PortEraseCanvas(canvas, nullptr, nullptr);
    } else {
        CanvasSetCurrent(canvas, canvas->windowDevice);
    }
}

void PortEraseCanvas(ViewCanvasQt* canvas, const ShortRect* rect, const ShortRect* clip) {
    SketchRecord* sketch = CurrentSketch;
    const DrawColour background = PortBackgroundColor(sketch);
    DrawRect r;
    if (rect) {
        r = ToDraw(*rect);
    } else {
        // The whole buffer, in logical units.
        DrawDevice* d =
            canvas->back ? static_cast<DrawDevice*>(canvas->back) : canvas->windowDevice;
        // bufferRect is in device units, so the origin is added to get the logical rectangle that
        // FillRect and CopyFrom are given.
        DrawPoint o = d ? d->WindowOrigin() : DrawPoint{0, 0};
        const DrawRect& b = canvas->bufferRect;
        r = {b.left + o.x, b.top + o.y, b.right + o.x, b.bottom + o.y};
    }
    DrawRect clipRect = clip ? ToDraw(*clip) : DrawRect{};
    const bool dark = ColourIsDark(background);
    if (canvas->back) {
        CanvasSetCurrent(canvas, canvas->back);
        canvas->back->SetClipRect(clip ? &clipRect : nullptr);
        // With live traces the trace layer itself serves as the background, so the traces reappear
        // beneath the objects. A plain fill is used when there are none, the fade has run out or
        // the layer is missing.
        if (!SketchHasTraces(sketch) || canvas->fadeCountdown == 0 || !canvas->trace)
            canvas->back->FillRect(r, background);
        else
            canvas->back->CopyFrom(*canvas->trace, r);
        // Interiors blend by AND on light backgrounds and by OR on dark ones. White is neutral for
        // AND and black for OR, so only other backgrounds would tint them and need a neutral base
        // laid first.
        if (background != 0 && background != 0xFFFFFF) {
            ShortRect sr = {GeomPixel(r.left), GeomPixel(r.top), GeomPixel(r.right),
                            GeomPixel(r.bottom)};
            PortDrawBackgroundObjects(canvas, &sr, dark);
        }
        // Set after the background pass, which changes blendRop for its own drawing and puts the
        // old value back.
        canvas->blendRop = dark ? RopMergePen : RopMaskPen;
    } else if (canvas->windowDevice) {
        CanvasSetCurrent(canvas, canvas->windowDevice);
        canvas->windowDevice->SetClipRect(clip ? &clipRect : nullptr);
        canvas->windowDevice->FillRect(r, background);
    }
}

void PortDrawBackgroundObjects(ViewCanvasQt* canvas, const ShortRect* rect, bool dark) {
    SketchRecord* sketch = CurrentSketch;
    if (!canvas->back || !sketch || !sketch->layerRing[2]) return;
    DrawDevice* dc = canvas->current;
    const DrawColour base = dark ? 0x000000 : 0xFFFFFF;
    // Save and Restore cover the brush, pen and raster operation of the device. blendRop belongs
    // to the canvas and is put back by hand.
    int saved = dc->Save();
    dc->SelectBrush({BrushSolid, base});
    dc->SelectPen({PenSolid, 0, base});
    const int32_t oldRop = canvas->blendRop;
    canvas->blendRop = RopCopyPen;
    dc->SetRop2(RopCopyPen);
    ObjectRecord* head = sketch->layerRing[2];
    ObjectRecord* o = head;
    // The ring is circular, so the walk ends on returning to head. The next object is read before
    // drawing, and the ring is tested again in case drawing emptied it.
    do {
        ObjectRecord* next = o->ringNext;
        // A picture export draws only the selected interiors.
        const bool wanted = !PrintTransform.active || RenderPrintToDevice() || ObjIsSelected(o);
        if (o->exists && o->hidden == ObjShown && wanted && ShortRectOverlaps(o->bounds, *rect))
            KindDraw(canvas, o, o->kind);
        o = next;
    } while (o != head && sketch->layerRing[2]);
    canvas->blendRop = oldRop;
    dc->Restore(saved);
}

// Erasing comes first because it makes the back buffer current and sets its clip; tiling then
// requires that buffer to be current. Each call needs a matching PortEndDrawPass, which ends the
// contexts and removes the clip.
void PortBeginDrawPass(ViewCanvasQt* canvas, const ShortRect* rect, const ShortRect* clip) {
    PortTextNewPass();
    PortEraseCanvas(canvas, rect, clip);
    // The pass draws whole objects; only what was erased may take their pixels, or what lies
    // beside it would be drawn over twice (darker edges, objects of lower layers on top).
    if (rect && !clip && canvas->current) {
        const DrawRect erased = ToDraw(*rect);
        canvas->current->SetClipRect(&erased);
    }
    // A context is already open, so the pass draws with it and starts neither a second one nor a
    // recording.
    if (canvas->gp) return;
    const int aa = PrefsGlobal().antiAliasing;
    if (!canvas->back || !PortGpAvailable() || aa <= 0) {
        BeginTiles(canvas, rect, clip, true);
        return;
    }
    canvas->qualityReported = false;
    if (aa == 1) {
        // "When speed permits": the redraw-quality governor decides, and learns from the pass.
        int smooth = 0;
        RedrawQualityBeginPass(&smooth);
        if (!smooth) {
            BeginTiles(canvas, rect, clip, true);
            return;
        }
        canvas->qualityReported = true;
    }
    // The context starts on the back buffer and is redirected when the tiles accept the pass. If
    // no context could be made, the tiles record a plain pass.
    canvas->gp = PortGpBegin(canvas->back);
    PortGpSetQuality(1.0f);
    if (BeginTiles(canvas, rect, clip, !canvas->gp) && canvas->gp)
        canvas->gp->device = canvas->tiles;
}

void PortEndDrawPass(ViewCanvasQt* canvas, const ShortRect* rect) {
    if (canvas->tiles && canvas->tiles->Active()) {
        // The tiles are painted before the quality control hears that the pass ended, so their
        // painting falls within the pass.
        canvas->tiles->Finish();
        if (canvas->current == canvas->tiles) CanvasSetCurrent(canvas, canvas->back);
    }
    if (canvas->back && PortGpAvailable() && PrefsGlobal().antiAliasing == 1)
        RedrawQualityEndPass(rect);
    PortGpEnd(canvas->gp);
    PortGpEnd(canvas->gp2);
    canvas->gp = canvas->gp2 = nullptr;
    // Drawing may have been left on the trace layer; the next pass must find the back buffer
    // current.
    if (canvas->current == canvas->trace) CanvasSetCurrent(canvas, canvas->back);
    if (canvas->current) canvas->current->SetClipRect(nullptr);
}

void CanvasScrollBuffers(ViewCanvasQt* canvas, int dx, int dy) {
    if (canvas->back) canvas->back->ScrollPixels(dx, dy);
    if (canvas->trace) canvas->trace->ScrollPixels(dx, dy);
    // The origin moves against the pixels: with scrollX 100 and dx 10 it becomes 90, so logical
    // 150 moves from device 50 to 60, as its pixel did.
    CanvasSetScrollOrigin(canvas, canvas->scrollX - dx, canvas->scrollY - dy);
}

int PortScrollCanvas(SketchRecord* sketch, ViewCanvasQt* canvas, int dx, int dy) {
    if (!canvas->back || (dx == 0 && dy == 0)) return 0;
    SketchCurrentScope scope(sketch);
    const DrawColour background = PortBackgroundColor(sketch);
    ShortRect client;
    // Read with the new origin, so CanvasScrollBuffers or CanvasSetScrollOrigin must have run
    // before this function.
    PortClientRectLogical(canvas, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    // Less than half the width and height (odd sizes included).
    const bool separately =
        dx != 0 && dy != 0 && 2 * std::abs(dx) < width && 2 * std::abs(dy) < height;
    const bool traces = SketchHasTraces(sketch);
    auto fill = [&](const ShortRect& strip) {
        DrawRect r = ToDraw(strip);
        canvas->back->SetClipRect(nullptr);
        canvas->back->FillRect(r, background);
        // The trace layer gained the same uncovered strip; unfilled, its leftover pixels would be
        // copied into the back buffer by the next erase.
        if (traces && canvas->trace) canvas->trace->FillRect(r, background);
        SketchInvalidateRect(&strip);
        if (separately) PortFlushSketchUpdate(true);
    };
    ShortRect columns = client;
    if (dx != 0) {
        // Moving the pixels right uncovers the left edge: for a client from 0 to 400, dx 30 gives
        // the strip 0 to 30, and dx -30 gives 370 to 400.
        if (dx > 0)
            columns.right = static_cast<int16_t>(client.left + dx);
        else
            columns.left = static_cast<int16_t>(client.right + dx);
        fill(columns);
    }
    if (dy != 0) {
        ShortRect rows = client;
        if (dy > 0)
            rows.bottom = static_cast<int16_t>(client.top + dy);
        else
            rows.top = static_cast<int16_t>(client.bottom + dy);
        if (separately) {
            // The column strip is done already.
            if (dx > 0)
                rows.left = columns.right;
            else
                rows.right = columns.left;
        }
        fill(rows);
    }
    if (!separately) PortFlushSketchUpdate(true);
    if (canvas->trace && traces && PortColorDepth(canvas, false) == 0)
        canvas->fadeCountdown = kFadeCountdownPalette;
    return 1;
}

// Without a trace layer a refresh changes nothing and the last known depth is returned. An 8-bit
// layer is stored as 0, so callers can use the result as a true-colour test.
int PortColorDepth(ViewCanvasQt* canvas, bool refresh) {
    if (refresh && canvas && canvas->trace) {
        int bits = canvas->trace->BitsPerPixel();
        gColorDepth = bits < 16 ? 0 : bits;
    }
    return gColorDepth;
}

void PortClientRectLogical(ViewCanvasQt* canvas, ShortRect* out) {
    // The origin comes from the device being drawn into, then from the back buffer, and from the
    // stored scroll origin only when neither exists.
    DrawDevice* d = canvas->current ? canvas->current : canvas->back;
    DrawPoint o = d ? d->WindowOrigin() : DrawPoint{canvas->scrollX, canvas->scrollY};
    const DrawRect& c = canvas->clientRect;
    *out = {GeomPixel(c.left + o.x), GeomPixel(c.top + o.y), GeomPixel(c.right + o.x),
            GeomPixel(c.bottom + o.y)};
}
