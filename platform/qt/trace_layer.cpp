/*
 * Draws traced objects into a canvas's trace layer, fades that layer toward the background step by
 * step, clears it, and copies it onto a printed page. Drawing grows the canvas's traceDirty
 * rectangle and restarts its countdown; fading works on that rectangle and empties it when the
 * countdown runs out, then rests until the next trace. At 16 or more bits of colour depth pixels
 * pass through lookup tables rebuilt at each step, while lower depths replace scattered pixels by
 * random masks. Tables and masks are shared by all canvases.
 */
#include "platform/qt/trace_layer.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/port_print.h"
#include "platform/qt/render/pens.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Indexed by channel and old value. They start as zeros, so fading before PortBuildFadeTables has
// run would turn pixels black.
uint8_t gTable256[3][256];
uint8_t gTable32[3][32];
uint8_t gMasks[256];
bool gMasksBuilt = false;

// The "no traces" value of a cleared layer, which the union below grows from.
constexpr ShortRect kTraceCleared = {32767, 32767, -32767, -32767};

int Component(DrawColour c, int channel) { return int((c >> (8 * channel)) & 0xFF); }
} // namespace

// On 256 levels with weight 16, going from 0 to 255 gives a step of 16 * 255 / 256 = 15. Integer
// division shrinks the step to nothing near the target, so a least step of 4 (1 on 32 levels)
// takes over, and the clamp to t lets the value land exactly on it.
int PortFadeValue(int v, int t, int w, int levels) {
    const int scale = 256 / levels;
    // The target arrives as 0 to 255 while v is already on the chosen scale; on 32 levels 255
    // becomes 31.
    t /= scale;
    if (v == t) return t;
    const int step = (w / scale) * (t - v) / levels;
    const int m = levels == 32 ? 1 : 4;
    if (std::abs(step) >= m) return v + step;
    if (t > v) return std::min(v + m, t);
    return std::max(v - m, t);
}

void PortBuildFadeTables(DrawColour colour, int weight) {
    for (int ch = 0; ch < 3; ++ch) {
        const int target = Component(colour, ch);
        for (int v = 0; v < 256; ++v)
            gTable256[ch][v] = uint8_t(PortFadeValue(v, target, weight, 256));
        for (int v = 0; v < 32; ++v)
            gTable32[ch][v] = uint8_t(PortFadeValue(v, target, weight, 32));
    }
}

int PortFadeTableEntry(int channel, int levels, int value) {
    return levels == 32 ? gTable32[channel][value & 31] : gTable256[channel][value & 255];
}

void PortFadePixels(uint8_t* pixels, int width, int height, int depth) {
    if (depth != 16 && depth != 24 && depth != 32) return;
    // Rows fill whole 32-bit words: 3 pixels of 24 bits are 72 bits and take 12 bytes.
    const int stride = ((width * depth + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            if (depth == 16) {
                uint16_t p = uint16_t(row[2 * x] | row[2 * x + 1] << 8);
                const int b = gTable32[2][p & 31], g = gTable32[1][(p >> 5) & 31],
                          r = gTable32[0][(p >> 10) & 31];
                p = uint16_t(b | g << 5 | r << 10 | (p & 0x8000));
                row[2 * x] = uint8_t(p);
                row[2 * x + 1] = uint8_t(p >> 8);
            } else {
                uint8_t* px = row + x * (depth / 8);
                px[0] = gTable256[2][px[0]];
                px[1] = gTable256[1][px[1]];
                px[2] = gTable256[0][px[2]];
            }
        }
    }
}

namespace {
// A rectangle of device units in the layer's own pixels (more of them on a high-density
// screen), cut to the image.
QRect ImagePixels(const ImageDevice* layer, const QImage& image, int x, int y, int width,
                  int height) {
    // Rounding outward keeps partly covered pixels: at ratio 1.5, x = 1 with width 1 spans 1.5 to
    // 3.0 and gives columns 1 and 2.
    const double r = layer->PixelRatio();
    const int x0 = int(std::floor(x * r)), y0 = int(std::floor(y * r));
    const int x1 = int(std::ceil((double(x) + width) * r)),
              y1 = int(std::ceil((double(y) + height) * r));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1))
        .intersected(QRect(0, 0, image.width(), image.height()));
}
} // namespace

bool PortFadeRegionDib(ImageDevice* trace, int depth, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    QImage& image = trace->MutableImage();
    const QRect part = ImagePixels(trace, image, x, y, width, height);
    const int x0 = part.left(), y0 = part.top(), x1 = part.right() + 1, y1 = part.bottom() + 1;
    if (x1 <= x0 || y1 <= y0) return false;
    // The layer is 32 bits a pixel whatever the display: its rows are faded in place.
    (void)depth;
    // Each row goes in as a bitmap one row high, so the image's own line spacing counts and not
    // the stride computed from the width.
    for (int row = y0; row < y1; ++row)
        PortFadePixels(image.scanLine(row) + x0 * 4, x1 - x0, 1, 32);
    return true;
}

// Deals the 64 positions of an 8 x 8 tile out to 32 masks, two each, so that a full round of steps
// replaces every position once. A build takes 192 values from RandomNext.
void PortBuildDitherMasks() {
    std::memset(gMasks, 0xFF, sizeof gMasks);
    for (int i = 0; i < 128; ++i)
        RandomNext();
    int available[32], cleared[32] = {};
    int count = 32;
    for (int m = 0; m < 32; ++m)
        available[m] = m;
    for (int j = 0; j < 64; ++j) {
        const int at = RandomNext() % count;
        const int m = available[at];
        const int row = j / 8, bit = j % 8;
        // Mask 5, row 3 is byte 2 * 16 + 3 * 2 + 1 = 39.
        gMasks[(m / 2) * 16 + row * 2 + (m % 2)] &= uint8_t(~(1u << bit));
        // A mask with both its positions leaves the list. The masks still listed have room for
        // exactly the positions left, so count is at least 1 at each draw.
        if (++cleared[m] == 2) {
            for (int k = at; k + 1 < count; ++k)
                available[k] = available[k + 1];
            --count;
        }
    }
    gMasksBuilt = true;
}

const uint8_t* PortDitherMasks() {
    if (!gMasksBuilt) PortBuildDitherMasks();
    return gMasks;
}

namespace {
// Palette displays: the pixels under a 0 bit of the step's mask become the background.
void DitherFade(ViewCanvasQt* canvas, const DrawRect& r, DrawColour background) {
    const uint8_t* masks = PortDitherMasks();
    const int m = canvas->fadeStep;
    QImage& image = canvas->trace->MutableImage();
    const QRgb bg =
        qRgb(Component(background, 0), Component(background, 1), Component(background, 2));
    if (r.IsEmpty()) return;
    const QRect part = ImagePixels(canvas->trace, image, r.left, r.top, r.Width(), r.Height());
    for (int y = part.top(); y <= part.bottom(); ++y) {
        // The pattern is anchored to the image's pixels, not to r, so successive masks still fit
        // together when the rectangle changes between steps.
        const uint8_t bits = masks[(m / 2) * 16 + (y & 7) * 2 + (m % 2)];
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = part.left(); x <= part.right(); ++x)
            if (!(bits & (1u << (x & 7)))) line[x] = bg;
    }
}
} // namespace

int PortFadeTraceLayer(ViewCanvasQt* canvas) {
    if (!canvas->trace || canvas->traceDirty.left >= canvas->traceDirty.right) return 1;
    SketchInvalidateRect(&canvas->traceDirty);
    ShortRect w = canvas->traceDirty;
    // The sums are made in int and clamped before the cast, so an edge at the limit cannot wrap
    // round.
    w.left = int16_t(std::max(-32767, w.left - 1));
    w.top = int16_t(std::max(-32767, w.top - 1));
    w.right = int16_t(std::min(32767, w.right + 1));
    w.bottom = int16_t(std::min(32767, w.bottom + 1));
    const DrawColour background = PortBackgroundColor(CurrentSketch);
    const DrawPoint o = canvas->trace->WindowOrigin();
    const int depth = PortColorDepth(canvas, false);
    if (depth >= 16) {
        PortBuildFadeTables(background, kFadeWeight);
        // The band is fixed at pass 0, so that the later passes cut the same rectangle into
        // quarters even if new traces enlarge traceDirty meanwhile.
        if (canvas->fadeStep == 0) {
            canvas->fadeBand = w;
            --canvas->fadeCountdown;
        }
        const ShortRect& band = canvas->fadeBand;
        // A band 10 high gives h = 2: passes 0 to 2 fade 2 rows each and the last takes the
        // remaining 4. A band less than 4 high gives h = 0 and is faded whole at pass 0.
        const int h = (band.bottom - band.top) / kFadePasses;
        const int width = band.right - band.left;
        if (h > 0) {
            const int top = band.top + canvas->fadeStep * h;
            int height = h;
            if (canvas->fadeStep == kFadePasses - 1 || top + height > band.bottom)
                height = band.bottom - top;
            PortFadeRegionDib(canvas->trace, depth, band.left - o.x, top - o.y, width, height);
        } else if (canvas->fadeStep == 0) {
            PortFadeRegionDib(canvas->trace, depth, band.left - o.x, band.top - o.y, width,
                              band.bottom - band.top);
        }
        canvas->fadeStep = (canvas->fadeStep + 1) % kFadePasses;
    } else {
        // Here the countdown falls at every step, not once per round of passes as above.
        --canvas->fadeCountdown;
        DitherFade(canvas, {w.left - o.x, w.top - o.y, w.right - o.x, w.bottom - o.y}, background);
        canvas->fadeStep = (canvas->fadeStep + 1) % 32;
    }
    if (canvas->fadeCountdown <= 0) {
        canvas->fadeCountdown = 0;
        canvas->traceDirty = kShortRectEmpty;
    }
    return 1;
}

void PortClearTraceLayer(ViewCanvasQt* canvas) {
    if (!canvas->trace) return;
    const DrawRect& b = canvas->bufferRect;
    // The origin is added to go from buffer to window coordinates, the reverse of the subtraction
    // in PortFadeTraceLayer.
    const DrawPoint o = canvas->trace->WindowOrigin();
    canvas->trace->FillRect({b.left + o.x, b.top + o.y, b.right + o.x, b.bottom + o.y},
                            PortBackgroundColor(CurrentSketch));
    canvas->fadeCountdown = 0;
    canvas->fadeStep = 0;
    ShortRect client;
    PortClientRectLogical(canvas, &client);
    if (CurrentSketch) SketchInvalidateRect(&client);
    canvas->traceDirty = kTraceCleared;
}

void TraceLayerDrawObject(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas || !canvas->trace || !object) return;
    ShortRect client, r = object->bounds;
    PortClientRectLogical(canvas, &client);
    if (!ShortRectIntersect(client, r)) return;
    // The object is drawn by its usual drawing code, redirected to the layer with a temporary
    // highlight. Device, pen mode, highlight and colour are all put back afterwards, so that later
    // drawing on the canvas is unaffected.
    DrawDevice* saved = canvas->current;
    const int rop = canvas->trace->SetRop2(RopCopyPen);
    CanvasSetCurrent(canvas, canvas->trace);
    const uint8_t flags = object->highlight;
    const uint32_t colour = object->colour;
    object->highlight = DisplayTraceCopy;
    KindDraw(canvas, object, object->kind);
    object->highlight = flags;
    object->colour = colour;
    canvas->trace->SetRop2(rop);
    CanvasSetCurrent(canvas, saved);
    // A layer faded out holds the plain empty rectangle: the first trace starts it afresh.
    if (canvas->traceDirty.left >= canvas->traceDirty.right) canvas->traceDirty = kTraceCleared;
    ShortRectUnion(r, canvas->traceDirty);
    // Every trace restarts the full countdown, so older traces in the layer go on fading for as
    // long as new ones arrive.
    canvas->fadeCountdown =
        PortColorDepth(canvas, false) >= 16 ? kFadeCountdownTrueColour : kFadeCountdownPalette;
}

void PortDrawTracesToPrinter(DrawPort* port, SketchRecord* sketch, ViewCanvasQt* view) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas || !canvas->current || !sketch) return;
    SketchCurrentScope scope(sketch);
    const DrawRect rect = canvas->updateRect;
    // The background comes before the checks below, so a page without traces still gets it.
    PortPrintBackground(canvas, rect);
    if (!view || !view->trace || ShortRectIsEmpty(sketch->traceExtent) || !(PrintFactor > 0))
        return;
    // The rectangle in sketch pixels, then in the trace layer's pixels.
    auto toSketch = [](int v, int offset) {
        // Undoes the print scaling, rounding to the nearest pixel: with PrintFactor 4 and offset
        // 10, 100 becomes 25 - 10 = 15. The check that PrintFactor is above 0 must come first, as
        // it divides here.
        return int(PrintClamp(std::floor(v / PrintFactor - offset + 0.5)));
    };
    const int left = toSketch(rect.left, PrintOffset.x) - view->scrollX;
    const int top = toSketch(rect.top, PrintOffset.y) - view->scrollY;
    const int right = toSketch(rect.right, PrintOffset.x) - view->scrollX;
    const int bottom = toSketch(rect.bottom, PrintOffset.y) - view->scrollY;
    const bool dark = ColourIsDark(PortBackgroundColor(sketch));
    const double ratio = view->trace->PixelRatio(); // the layer's pixels per sketch pixel
    PortStretchDib(canvas->current, rect.left, rect.top, rect.Width(), rect.Height(),
                   int(std::lround(left * ratio)), int(std::lround(top * ratio)),
                   int(std::lround((right - left) * ratio)),
                   int(std::lround((bottom - top) * ratio)), view->trace->Image(), dark ? 1 : 2);
}
