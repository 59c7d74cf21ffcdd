/*
 * Draws picture objects by converting their stored metafile or bitmap to an image of the needed
 * size and combining it with what is already on the device. Screen, highlight and print drawing
 * all pass through DrawPictureContent, which gets its image from PlayCached; only a miss there
 * leads to PicturePlay, which tries the metafile before the bitmap. Frames and handles are painted
 * after the content so that they stay on top. The list of played images is shared by all pictures
 * and keyed by block address, so a block must be forgotten before its memory is freed.
 */
#include "platform/qt/render/render_picture.h"

#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sinks.h"
#include "engine/core/sketch.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/picture.h"
#include "platform/qt/canvas.h"
#include "platform/qt/dib.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emf2svg.h>
#include <list>

namespace {

// Each side is limited separately, and the final stretch brings the image back to the full
// rectangle.
constexpr int kMaxOffscreenSide = 4096;

// The last images played for the screen, so that repainting a picture does not convert its
// metafile again. Entries go when their picture is freed (PictureCacheForget).
struct Played {
    // Serves as a key only; the cache never reads through it.
    const void* block;
    size_t size;
    int w, h;
    QImage image;
};
// Most recently used first, so the entry to drop is at the back.
std::list<Played> gPlayed;
constexpr size_t kPlayedKept = 8;

// The size is part of the key, so one picture shown at two sizes holds two entries. The returned
// QImage shares its pixels with the entry, and a caller that writes to it gets its own copy
// through Qt's copy on write.
QImage PlayCached(const PortPicture& picture, int w, int h) {
    const void* block = picture.metafile ? static_cast<const void*>(picture.metafile)
                                         : static_cast<const void*>(picture.dib);
    const size_t size = GlobalBlockSize(picture.metafile ? picture.metafile : picture.dib);
    for (auto it = gPlayed.begin(); it != gPlayed.end(); ++it)
        if (it->block == block && it->size == size && it->w == w && it->h == h) {
            // Splicing moves the node without copying it and leaves the iterator valid for the
            // next line.
            gPlayed.splice(gPlayed.begin(), gPlayed, it);
            return it->image;
        }
    QImage image = PicturePlay(picture, w, h);
    // Failures are not kept, so a picture that cannot be played is tried again at each repaint.
    if (image.isNull()) return image;
    gPlayed.push_front({block, size, w, h, image});
    if (gPlayed.size() > kPlayedKept) gPlayed.pop_back();
    return image;
}

ViewCanvasQt* Canvas(DrawPort* port) { return port ? PortCanvasOf(port) : nullptr; }

namespace {
// Where the drawn bounds lie in a w x h image of the whole frame. The library's drawing spans
// the bounds only, so an image of the frame puts it there (a picture with margins round what
// was drawn keeps them). The whole image when the header cannot say.
QRectF BoundsInFrame(const uint8_t* d, size_t size, int w, int h) {
    const QRectF whole(0, 0, w, h);
    // The last field read starts at byte 104 and ends at 108, so both the data and the declared
    // header must reach that far.
    if (size < 108 || LeGetU32(d + 4) < 108) return whole;
    auto s32 = [&](size_t at) { return double(int32_t(LeGetU32(d + at))); };
    const double devW = s32(72), devH = s32(76), micW = s32(100), micH = s32(104);
    const double frameW = s32(32) - s32(24), frameH = s32(36) - s32(28);
    // These values are divisors or extents; zero or negative ones would give an infinite or
    // mirrored placement.
    if (devW <= 0 || devH <= 0 || micW <= 0 || micH <= 0 || frameW <= 0 || frameH <= 0)
        return whole;
    // 0.01 mm of the frame to device pixels, then device pixels to the image's.
    const double px = devW / micW * 10, py = devH / micH * 10;
    // With a device of 1920 pixels over 508000 micrometres px is about 0.0378, so a frame 2540
    // wide spans 96 device pixels, and an image 192 wide gives sx = 2.
    const double sx = w / (frameW * px), sy = h / (frameH * py);
    // The bounds include their last pixel, hence the 1 added to the right and bottom edges.
    const QRectF bounds(
        QPointF((s32(8) - s32(24) * px) * sx, (s32(12) - s32(28) * py) * sy),
        QPointF((s32(16) + 1 - s32(24) * px) * sx, (s32(20) + 1 - s32(28) * py) * sy));
    if (!bounds.isValid() || !whole.intersects(bounds)) return whole;
    return bounds;
}
} // namespace

// Converts the metafile to SVG text and renders that. Any failure gives a null image, which lets
// PicturePlay fall back on the bitmap. The bytes are checked first because the converter walks the
// records itself.
QImage PlayMetafile(const uint8_t* data, size_t size, int w, int h) {
    if (!EmfIsValid(data, size)) return {};
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.svgDelimiter = true;
    options.imgWidth = w;
    options.imgHeight = h;
    char* svg = nullptr;
    size_t length = 0;
    const int ok =
        emf2svg(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), size, &svg, &length, &options);
    QImage image;
    if (ok && svg) {
        QSvgRenderer renderer(QByteArray(svg, qsizetype(length)));
        if (renderer.isValid()) {
            // Created only once the SVG has parsed, so a failed conversion stays null. The fill is
            // white because white leaves the sketch visible when the image is combined with it.
            image = QImage(w, h, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            renderer.render(&p, BoundsInFrame(data, size, w, h));
        }
    }
    // The converter allocates the text and leaves it to the caller. The renderer's byte array held
    // its own copy, and freeing null is harmless.
    std::free(svg);
    return image;
}

// Levels run to 20. The object the port is dimming has the port's current level; others with the
// dimmed flag get 10, about half of the dots.
int DimOf(const ObjectRecord* o) {
    if (PortDimmedObject() == o) return PortGetDimLevel();
    return (o->highlight & 4) ? 10 : 0;
}

// An inside frame: strips of the width within the rectangle.
void InsideFrame(DrawDevice* d, const ShortRect& b, int width, DrawColour colour) {
    const int l = b.left, t = b.top, r = b.right, bt = b.bottom;
    // Without room for a hole the whole rectangle is filled, since the strips would overlap: at
    // width 5, a side of 10 is filled and one of 11 leaves a single pixel open.
    if (r - l <= 2 * width || bt - t <= 2 * width) {
        d->FillRect({l, t, r, bt}, colour);
        return;
    }
    d->FillRect({l, t, r, t + width}, colour);
    d->FillRect({l, bt - width, r, bt}, colour);
    // The side strips lie between the top and bottom ones, so no pixel is painted twice.
    d->FillRect({l, t + width, l + width, bt - width}, colour);
    d->FillRect({r - width, t + width, r, bt - width}, colour);
}

void Placeholder(DrawDevice* d, const ShortRect& b, DrawColour background, DrawColour highlight) {
    d->FillRect({b.left, b.top, b.right, b.bottom}, background);
    InsideFrame(d, b, 1, highlight);
    DrawPen old = d->SelectPen({PenSolid, 1, highlight});
    const DrawPoint a[2] = {{b.left, b.top}, {b.right, b.bottom}};
    const DrawPoint c[2] = {{b.right - 1, b.top}, {b.left - 1, b.bottom}};
    d->Polyline(a, 2);
    d->Polyline(c, 2);
    d->SelectPen(old);
}

// Printed and exported pictures are not dimmed. On every output the picture is ANDed onto what
// lies under it, as on the screen: its white parts let the background and the lower layers show.
void DrawPictureContent(DrawPort* port, ObjectRecord* o, const ShortRect& b, bool printed) {
    ViewCanvasQt* canvas = Canvas(port);
    if (!canvas || !canvas->current) return;
    DrawDevice* d = canvas->current;
    const DrawColour background = PortBackgroundColor(CurrentSketch);
    const int w = b.right - b.left, h = b.bottom - b.top;
    if (w <= 0 || h <= 0) return;
    const PictureData* data = PictureDataOf(o);
    if (!data->picture.metafile && !data->picture.dib) {
        Placeholder(d, b, background, canvas->highlight);
        return;
    }
    const int iw = std::min(w, kMaxOffscreenSide), ih = std::min(h, kMaxOffscreenSide);
    QImage image = PlayCached(data->picture, iw, ih);
    if (image.isNull()) {
        Placeholder(d, b, background, canvas->highlight);
        return;
    }
    const int dim = printed ? 0 : DimOf(o);
    // At full dimming every pixel would turn white and change nothing, so drawing is left out.
    if (dim >= 20) return;
    if (dim > 0) {
        uint8_t rows[8];
        DitherPattern(dim, rows);
        for (int y = 0; y < image.height(); ++y) {
            // The cast relies on PicturePlay giving 32-bit RGB images for both sources. Asking for
            // a writable line detaches the image, which keeps the dither out of the cached copy.
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (rows[y & 7] & (1 << (x & 7))) line[x] = qRgb(255, 255, 255);
        }
    }
    d->StretchImage({b.left, b.top, b.right, b.bottom}, image, true);
}

// Highlighting wins over a forced frame: it gives the wider strip in the highlight colour, and a
// forced frame alone takes the sketch's colour 6.
void PictureFrame(DrawPort* port, ObjectRecord* o, bool forced) {
    ViewCanvasQt* canvas = Canvas(port);
    if (!canvas || !canvas->current) return;
    const bool highlighted = (o->highlight & 1) != 0;
    if (!forced && !highlighted) return;
    const DrawColour colour = highlighted ? canvas->highlight : CurrentSketch->colors[6] & 0xFFFFFF;
    InsideFrame(canvas->current, o->bounds, highlighted ? 7 : 5, colour);
}

void PictureHandles(DrawPort* port, ObjectRecord* o) {
    ViewCanvasQt* canvas = Canvas(port);
    if (!canvas || !canvas->current) return;
    const DrawColour background = PortBackgroundColor(CurrentSketch);
    ShortRect r;
    if (PictureTopLeftHandle(o, &r)) {
        PictureHandleClip(o, &r);
        // The handle's right and bottom are inclusive while FillRect stops before them.
        canvas->current->FillRect({r.left, r.top, r.right + 1, r.bottom + 1}, background);
    }
    if (PictureBottomRightHandle(o, &r)) {
        PictureHandleClip(o, &r);
        canvas->current->FillRect({r.left, r.top, r.right + 1, r.bottom + 1}, background);
    }
}

} // namespace

// Removes the block's images at all sizes. Otherwise a new block placed at the same address with
// the same length would be shown with the old picture.
void PictureCacheForget(const void* block) {
    gPlayed.remove_if([block](const Played& p) { return p.block == block; });
}

// Multiplying by 12 modulo 67 visits each number from 1 to 66 once before returning to 1, which
// scatters the 64 cells: the first are 0, 11 and 9. Of every 20 steps the first dim set their
// cell, so 0 sets none, 10 about half and 20 all. The two numbers beyond 64 have no cell.
void DitherPattern(int dim, uint8_t rows[8]) {
    std::memset(rows, 0, 8);
    int v = 1, k = 0;
    do {
        const int p = v - 1;
        if (p < 64 && (k % 20) < dim) rows[p / 8] |= uint8_t(1 << (p % 8));
        v = 12 * v % 67;
        ++k;
    } while (v != 1);
}

bool EmfIsValid(const uint8_t* d, size_t size) {
    if (!d || size < 88 || size > (256u << 20)) return false;
    if (LeGetU32(d) != 1 || LeGetU32(d + 40) != 0x464D4520) return false;
    const uint32_t header = LeGetU32(d + 4);
    const uint32_t total = LeGetU32(d + 48);
    if (header < 88 || header > size || total > size || total < header) return false;
    size_t at = 0;
    bool ended = false;
    while (at + 8 <= total) {
        const uint32_t type = LeGetU32(d + at), length = LeGetU32(d + at + 4);
        // A length of at least 8 makes the walk advance, and comparing with what remains avoids an
        // overflowing sum.
        if (length < 8 || length % 4 || length > total - at) return false;
        at += length;
        // The walk must meet this closing record; records that merely fill the declared size do
        // not make a valid metafile. What follows it is ignored.
        if (type == 14) {
            ended = true;
            break;
        }
    }
    return ended;
}

bool EmfFrame(const uint8_t* d, size_t size, ShortRect* frame) {
    if (!EmfIsValid(d, size)) return false;
    // The frame has 32-bit edges but ShortRect holds 16, so edges beyond 327.67 mm are cut to that
    // limit.
    auto c = [](int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); };
    *frame = {c(int32_t(LeGetU32(d + 24))), c(int32_t(LeGetU32(d + 28))),
              c(int32_t(LeGetU32(d + 32))), c(int32_t(LeGetU32(d + 36)))};
    return true;
}

QImage PicturePlay(const PortPicture& picture, int w, int h) {
    if (w <= 0 || h <= 0) return {};
    if (picture.metafile) {
        QImage image = PlayMetafile(GlobalBlockData(picture.metafile),
                                    GlobalBlockSize(picture.metafile), w, h);
        if (!image.isNull()) return image;
    }
    if (picture.dib) {
        const QImage dib = DibToImage(GlobalBlockData(picture.dib), GlobalBlockSize(picture.dib));
        // The bitmap is stretched to exactly the asked size, without keeping its proportions, and
        // converted to the format the dithering expects.
        if (!dib.isNull())
            return dib.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_RGB32);
    }
    return {};
}

void RenderPicture(DrawPort* port, ObjectRecord* object) {
    DrawPictureContent(port, object, object->bounds, PrintTransform.active != 0);
    PictureFrame(port, object, false);
}

void RenderPictureHighlight(DrawPort* port, ObjectRecord* object) {
    DrawPictureContent(port, object, object->bounds, PrintTransform.active != 0);
    PictureFrame(port, object, true);
    PictureHandles(port, object);
}

// The scale argument is not used; the scale comes from PrintTransform. Offsets are added before
// scaling, so left = 100 with an offset of 20 and a scale of 0.5 prints at 60. No frame is drawn.
void RenderPicturePrint(DrawPort* port, ObjectRecord* object, double) {
    const ShortRect& b = object->bounds;
    auto map = [](int v, int offset) { return GeomPixel((v + offset) * PrintTransform.scale); };
    const ShortRect r{map(b.left, PrintOffset.x), map(b.top, PrintOffset.y),
                      map(b.right, PrintOffset.x), map(b.bottom, PrintOffset.y)};
    DrawPictureContent(port, object, r, true);
}

void RenderPictureRegister() {
    KindRoutines r;
    r.draw = RenderPicture;
    r.highlight = RenderPictureHighlight;
    r.printDraw = RenderPicturePrint;
    KindRegister(KindPicture, r);
}
