#include "platform/qt/draw_image.h"

#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/thin_line.h"

#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

QPainter::CompositionMode ModeOf(int rop) {
    switch (rop) {
    case RopMaskPen:
        return QPainter::RasterOp_SourceAndDestination;
    case RopMergePen:
        return QPainter::RasterOp_SourceOrDestination;
    case RopNotXorPen:
        return QPainter::RasterOp_NotSourceXorDestination;
    case RopMergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    case RopXorPen:
        return QPainter::RasterOp_SourceXorDestination;
    case RopNot:
        return QPainter::RasterOp_NotDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Colour a raster operation paints with, for the operations that ignore the pen's.
DrawColour RopColour(int rop, DrawColour c) {
    if (rop == RopBlack) return 0;
    if (rop == RopWhite) return 0xFFFFFF;
    return c;
}

// The screen angle (degrees, counter-clockwise) of the radial from the box's centre through p.
double RadialAngle(const DrawRect& box, DrawPoint p) {
    double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    double dx = p.x - cx, dy = cy - p.y;
    if (dx == 0 && dy == 0) return 0;
    return std::atan2(dy, dx) * 57.295779513082320876;
}

enum { ShapeArc, ShapePie, ShapeChord };

// An 8 x 8 diagonal cross on white: the gaps stay white, which every raster operation used
// with hatches leaves unchanged underneath (the painter's own patterns would paint them black).
QImage HatchTile(const QColor& colour) {
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(Qt::white);
    for (int i = 0; i < 8; ++i) {
        tile.setPixelColor(i, i, colour);
        tile.setPixelColor(7 - i, i, colour);
    }
    return tile;
}

// The same cross of 8 logical pixels at a pixel ratio, its diagonals a logical pixel across at
// the screen's resolution (not the plain tile's pixels made ratio x ratio); the gaps white, or
// transparent over a fill of their own.
QImage HatchTile(const QColor& colour, double ratio, bool clearGaps) {
    const int r = std::max(1, int(std::lround(ratio)));
    if (r == 1 && !clearGaps) return HatchTile(colour);
    const int side = 8 * r;
    QImage tile(side, side, clearGaps ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    tile.fill(clearGaps ? QColor(Qt::transparent) : QColor(Qt::white));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if ((x - y + side) % side < r || (x + y + 1) % side < r)
                tile.setPixelColor(x, y, colour);
    tile.setDevicePixelRatio(r);
    return tile;
}
} // namespace

namespace {
bool UsableRatio(double ratio) { return ratio > 0 && ratio <= 16; }
// Image pixels for a logical extent: a fraction of a pixel at the far edge is a whole one.
int ImagePixels(int logical, double ratio) {
    return ratio == 1.0 ? logical : int(std::ceil(logical * ratio - 1e-9));
}
} // namespace

ImageDevice::ImageDevice(int width, int height, double pixelRatio)
    : ratio_(UsableRatio(pixelRatio) ? pixelRatio : 1.0), width_(std::max(width, 1)),
      height_(std::max(height, 1)) {
    image_ =
        QImage(ImagePixels(width_, ratio_), ImagePixels(height_, ratio_), QImage::Format_RGB32);
    if (image_.isNull()) return;
    if (ratio_ != 1.0) image_.setDevicePixelRatio(ratio_);
    image_.fill(Qt::white);
    painter_.begin(&image_);
    BeginPass();
}

ImageDevice::ImageDevice(uchar* bits, int width, int height, qsizetype bytesPerLine)
    : image_(bits, width, height, bytesPerLine, QImage::Format_RGB32), width_(width),
      height_(height) {
    if (!image_.isNull()) painter_.begin(&image_);
    BeginPass();
}

void ImageDevice::BeginPass() {
    outlines_.BeginPass();
    fills_.BeginPass(size_t(image_.width()) * size_t(image_.height()));
}

void ImageDevice::SetPixelRatio(double ratio) {
    if (ratio == ratio_ || !UsableRatio(ratio) || image_.isNull()) return;
    // The painter takes the ratio when it begins.
    const bool active = painter_.isActive();
    if (active) painter_.end();
    ratio_ = ratio;
    image_.setDevicePixelRatio(ratio);
    width_ = int(std::floor(image_.width() / ratio + 1e-9));
    height_ = int(std::floor(image_.height() / ratio + 1e-9));
    if (active) painter_.begin(&image_);
    aaReady_ = false;
    aaKnown_ = false;
    clipKnown_ = false;
    appliedGdi_ = false;
    dirty_ = true;
    plain_ = false;
}

ImageDevice::~ImageDevice() {
    if (text_) PortDeviceFree(text_);
    if (painter_.isActive()) painter_.end();
}

PortDevice* ImageDevice::TextDevice() {
    if (!text_ && painter_.isActive()) {
        text_ = PortDeviceNew(&painter_);
        PortDeviceSetPaintHook(text_, &ImageDevice::BeforeText, this);
    }
    return text_;
}

void ImageDevice::BeforeText(void* self) {
    // Text always meets the painter as it is between objects, whatever was drawn before it
    // (unless it narrowed the clip itself): a tile that drew other shapes draws the same text.
    auto* d = static_cast<ImageDevice*>(self);
    if (!d->plain_ && !PortDeviceClipped(d->text_)) d->Settle();
    PortDeviceSetPaintHook(d->text_, &ImageDevice::BeforeText, d);
}

void ImageDevice::Settle() {
    // Between objects the painter goes back to plain: the text port draws the next one through
    // it, and must find the same state whatever was drawn before (a part repainted starts with
    // other objects than a whole repaint).
    dirty_ = true;
    if (stateOnly_) return; // the painter is as it was
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    ApplyGeometry();
    appliedGdi_ = false;
    dirty_ = true;
    plain_ = true;
}

DrawPen ImageDevice::CurrentPen() const { return state_.pen; }
DrawBrush ImageDevice::CurrentBrush() const { return state_.brush; }
int ImageDevice::Rop2() const { return state_.rop; }
DrawPoint ImageDevice::WindowOrigin() const { return state_.origin; }
int ImageDevice::Width() const { return width_; }
int ImageDevice::Height() const { return height_; }
int ImageDevice::BitsPerPixel() const { return image_.isNull() ? 0 : image_.depth(); }

const QImage& ImageDevice::Image() { return image_; }

void ImageDevice::Flush() {}

DrawColour ImageDevice::PixelAt(int x, int y) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0xFF000000u;
    QRgb p = image_.pixel(x, y);
    return DrawRgb(qRed(p), qGreen(p), qBlue(p));
}

int ImageDevice::Save() {
    saved_.push_back(state_);
    return int(saved_.size());
}

void ImageDevice::Restore(int depth) {
    if (saved_.empty()) return;
    size_t keep = depth < 0 ? saved_.size() - 1 : size_t(std::max(depth, 1) - 1);
    if (keep >= saved_.size()) return;
    state_ = saved_[keep];
    saved_.resize(keep);
    dirty_ = true;
    plain_ = false;
    // Back at the outermost state an object's drawing is over; its label may follow.
    if (saved_.empty()) Settle();
}

DrawPen ImageDevice::SelectPen(const DrawPen& pen) {
    DrawPen old = state_.pen;
    state_.pen = pen;
    dirty_ = true;
    return old;
}

DrawBrush ImageDevice::SelectBrush(const DrawBrush& brush) {
    DrawBrush old = state_.brush;
    state_.brush = brush;
    dirty_ = true;
    return old;
}

int ImageDevice::SetRop2(int rop) {
    int old = state_.rop;
    state_.rop = rop;
    dirty_ = true;
    return old;
}

void ImageDevice::SetBrushOrigin(int x, int y) {
    state_.brushOrigin = {x, y};
    dirty_ = true;
    plain_ = false;
}

void ImageDevice::SetClipRect(const DrawRect* rect) {
    state_.clipped = rect != nullptr;
    if (rect) state_.clip = *rect;
    dirty_ = true;
    plain_ = false;
    // The text port draws through the same painter without waiting for the next shape: the
    // clip must hold for it at once.
    if (!painter_.isActive() || stateOnly_) return;
    aaReady_ = false;
    const QTransform kept = painter_.transform();
    painter_.setTransform(QTransform::fromTranslate(-state_.origin.x, -state_.origin.y));
    ApplyClip();
    painter_.setTransform(kept);
}

// With the painter at the window origin.
void ImageDevice::ApplyClip() {
    QRect clip;
    if (state_.clipped) {
        const DrawRect& c = state_.clip;
        clip = QRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    if (tiled_) {
        const QRect tile = tile_.translated(state_.origin.x, state_.origin.y);
        clip = state_.clipped ? clip.intersected(tile) : tile;
        painter_.setClipRect(clip);
    } else if (state_.clipped) {
        painter_.setClipRect(clip);
    } else {
        painter_.setClipping(false);
    }
}

void ImageDevice::SetTile(int left, int top, int right, int bottom) {
    tiled_ = true;
    tile_ = QRect(left, top, right - left, bottom - top);
    aaKnown_ = false;
    clipKnown_ = false;
    outlines_.BeginPass();
    // The kept coverage follows the tile: the tiles of a pass share the buffer's budget.
    fills_.BeginPass(size_t(std::max(tile_.width(), 0)) * size_t(std::max(tile_.height(), 0)));
    aaReady_ = false;
    dirty_ = true;
    plain_ = false;
    appliedGdi_ = false;
}

void ImageDevice::CopyStateFrom(const ImageDevice& other) {
    SetPixelRatio(other.ratio_);
    state_ = other.state_;
    saved_ = other.saved_;
    Settle();
}

void ImageDevice::SetStateOnly(bool on) {
    stateOnly_ = on;
    dirty_ = true;
    plain_ = false;
}

void ImageDevice::SetWindowOrigin(int x, int y) {
    state_.origin = {x, y};
    dirty_ = true;
    plain_ = false;
}

void ImageDevice::ApplyGeometry() {
    aaReady_ = false;
    painter_.setTransform(QTransform::fromTranslate(-state_.origin.x, -state_.origin.y));
    ApplyClip();
    painter_.setBrushOrigin(
        QPointF(state_.brushOrigin.x + state_.origin.x, state_.brushOrigin.y + state_.origin.y));
}

namespace {
// The pen GDI-shaped calls stroke with (not a null one).
QPen GdiPen(const DrawPen& p, int rop, double ratio) {
    QPen pen(DrawToQColor(RopColour(rop, p.colour)));
    if (p.width <= 1) {
        pen.setWidth(1);
        pen.setCosmetic(ratio == 1.0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        if (p.style == PenDot) pen.setDashPattern({3.0, 3.0});
        if (p.style == PenDash) pen.setDashPattern({18.0, 6.0});
    } else {
        pen.setWidth(p.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}
} // namespace

bool ImageDevice::PrepareGdi() {
    if (!painter_.isActive() || state_.rop == RopNop) return false;
    plain_ = false;
    if (!dirty_) return true;
    aaReady_ = false;
    const State& a = applied_;
    // On a high-density screen a thin pen is a logical unit wide, stroked as wide pens are.
    const bool wide = state_.pen.style != PenNull && (state_.pen.width > 1 || ratio_ != 1.0);
    // The text port draws through the same painter and may have changed pen or brush.
    const bool all = !appliedGdi_ || painter_.pen() != appliedQPen_ ||
                     painter_.brush() != appliedQBrush_ ||
                     painter_.testRenderHint(QPainter::Antialiasing);
    if (all) painter_.setRenderHint(QPainter::Antialiasing, false);
    if (all || wide != appliedWide_ || state_.clipped != a.clipped || !(state_.clip == a.clip) ||
        state_.origin.x != a.origin.x || state_.origin.y != a.origin.y ||
        state_.brushOrigin.x != a.brushOrigin.x || state_.brushOrigin.y != a.brushOrigin.y) {
        ApplyGeometry();
        // Wide pens are centred on the pixel centres the outline runs through.
        if (wide) painter_.translate(0.5, 0.5);
    }
    if (all || state_.rop != a.rop) painter_.setCompositionMode(ModeOf(state_.rop));
    const DrawPen& p = state_.pen;
    if (all || state_.rop != a.rop || p.style != a.pen.style || p.width != a.pen.width ||
        p.colour != a.pen.colour) {
        if (p.style == PenNull)
            painter_.setPen(Qt::NoPen);
        else
            painter_.setPen(GdiPen(p, state_.rop, ratio_));
    }
    const DrawBrush& b = state_.brush;
    if (all || state_.rop != a.rop || b.style != a.brush.style || b.colour != a.brush.colour) {
        QColor bc = DrawToQColor(RopColour(state_.rop, b.colour));
        if (b.style == BrushHollow)
            painter_.setBrush(Qt::NoBrush);
        else if (b.style == BrushDiagCross)
            painter_.setBrush(QBrush(ratio_ == 1.0 ? HatchTile(bc) : HatchTile(bc, ratio_, false)));
        else
            painter_.setBrush(QBrush(bc));
    }
    applied_ = state_;
    appliedQPen_ = painter_.pen();
    appliedQBrush_ = painter_.brush();
    appliedWide_ = wide;
    appliedGdi_ = true;
    dirty_ = false;
    return true;
}

namespace {
bool SameGeometry(const ImageDevice::State& a, const ImageDevice::State& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.clipped == b.clipped &&
           (!a.clipped || a.clip == b.clip) && a.brushOrigin.x == b.brushOrigin.x &&
           a.brushOrigin.y == b.brushOrigin.y;
}
} // namespace

void ImageDevice::PrepareAa(bool smooth) {
    // Our own drawing needs only the transform and clip, kept while the geometry stays: the
    // painter is set up when Qt draws (AaPainter), so that a point mark between two labels
    // leaves it as the labels want it.
    aaSmooth_ = smooth;
    if (!aaKnown_ || !SameGeometry(aaGeometry_, state_)) AaPainter();
}

void ImageDevice::AaPainter() {
    // A tile's painter is used by nothing else (no text port): set up for the same geometry,
    // it stays so until something else sets it up.
    if (aaReady_ && aaPainterSmooth_ == aaSmooth_ && SameGeometry(aaApplied_, state_)) return;
    ApplyGeometry();
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setRenderHint(QPainter::Antialiasing, aaSmooth_);
    // Pixel centres lie on whole coordinates, as for the GDI-shaped calls.
    painter_.translate(0.5, 0.5);
    // What our own drawing needs of the painter, taken once for the calls that follow.
    aaTransform_ = painter_.combinedTransform();
    aaClip_ = DeviceClip();
    aaKnown_ = true;
    aaGeometry_ = state_;
    dirty_ = true;
    plain_ = false;
    appliedGdi_ = false;
    aaReady_ = tiled_;
    aaPainterSmooth_ = aaSmooth_;
    aaApplied_ = state_;
}

namespace {
// Small filled ellipses (point marks above all) are drawn once into a sprite and blitted after:
// aliased rasterising is the same at every whole-pixel offset and every pixel is either fully
// covered or untouched, so the copy is pixel for pixel what drawing it again would give.
constexpr int kSpriteMargin = 5;
constexpr int kSpriteMaxSize = 32;

struct SpriteKey {
    int w, h, wide, penStyle, penWidth;
    QRgb pen, brush;
    bool operator==(const SpriteKey&) const = default;
};
struct SpriteHash {
    size_t operator()(const SpriteKey& k) const {
        size_t h = size_t(k.w) * 131 + size_t(k.h);
        h = h * 31 + size_t(k.wide) * 7 + size_t(k.penStyle) * 3 + size_t(k.penWidth);
        return h * 1000003u ^ size_t(k.pen) * 17 ^ size_t(k.brush);
    }
};
struct Sprite {
    QImage image;
    bool solid = true; // every pixel opaque or clear: copied, not blended
};
// One cache per thread: the tiles of a pass draw ellipses at the same time.
std::unordered_map<SpriteKey, Sprite, SpriteHash>& Sprites() {
    thread_local std::unordered_map<SpriteKey, Sprite, SpriteHash> sprites;
    return sprites;
}

const Sprite* FindSprite(const SpriteKey& key) {
    auto& sprites = Sprites();
    auto it = sprites.find(key);
    return it != sprites.end() ? &it->second : nullptr;
}

// Draws the key's ellipse with the pen and brush it was made from, and keeps it.
const Sprite& MakeSprite(const SpriteKey& key, const QPen& pen, const QBrush& brush) {
    auto& sprites = Sprites();
    if (sprites.size() > 512) sprites.clear();
    const int w = key.w, h = key.h;
    const bool wide = key.wide;
    Sprite sprite{
        QImage(w + 2 * kSpriteMargin, h + 2 * kSpriteMargin, QImage::Format_ARGB32_Premultiplied)};
    sprite.image.fill(Qt::transparent);
    QPainter p(&sprite.image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen);
    p.setBrush(brush);
    if (wide) p.translate(0.5, 0.5);
    p.drawEllipse(QRect(kSpriteMargin, kSpriteMargin, w - 1, h - 1));
    p.end();
    for (int y = 0; y < sprite.image.height() && sprite.solid; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(sprite.image.constScanLine(y));
        for (int x = 0; x < sprite.image.width(); ++x)
            if (const uint32_t alpha = row[x] >> 24; alpha != 0 && alpha != 255)
                sprite.solid = false;
    }
    return sprites.emplace(key, std::move(sprite)).first->second;
}

const Sprite& EllipseSprite(int w, int h, bool wide, const QPen& pen, const QBrush& brush) {
    const SpriteKey key{w,
                        h,
                        wide,
                        int(pen.style()),
                        pen.width(),
                        pen.style() == Qt::NoPen ? 0u : pen.color().rgba(),
                        brush.color().rgba()};
    const Sprite* kept = FindSprite(key);
    return kept ? *kept : MakeSprite(key, pen, brush);
}
} // namespace

bool ImageDevice::PlainMark(int left, int top, int right, int bottom) {
    // The sprite copied in as the painter would blend it, without setting the painter up for
    // it: a plain point mark is one of the commonest calls.
    const DrawPen& pen = state_.pen;
    const int w = right - left, h = bottom - top;
    if (ratio_ != 1.0 || state_.rop != RopCopyPen || w > kSpriteMaxSize || h > kSpriteMaxSize ||
        state_.brush.style != BrushSolid ||
        !(pen.style == PenNull || (pen.style == PenSolid && pen.width <= 1)) ||
        image_.format() != QImage::Format_RGB32 || !painter_.isActive() ||
        painter_.opacity() != 1.0)
        return false;
    // The key the painter's pen and brush would give, found without making them.
    const QColor fill = DrawToQColor(RopColour(state_.rop, state_.brush.colour));
    const SpriteKey key{
        w,
        h,
        false,
        pen.style == PenNull ? int(Qt::NoPen) : int(Qt::SolidLine),
        1,
        pen.style == PenNull ? 0u : DrawToQColor(RopColour(state_.rop, pen.colour)).rgba(),
        fill.rgba()};
    const Sprite* kept = FindSprite(key);
    const Sprite& sprite =
        kept
            ? *kept
            : MakeSprite(key, pen.style == PenNull ? QPen(Qt::NoPen) : GdiPen(pen, state_.rop, 1.0),
                         QBrush(fill));
    if (!sprite.solid) return false;
    const QRect at(left - kSpriteMargin - state_.origin.x, top - kSpriteMargin - state_.origin.y,
                   sprite.image.width(), sprite.image.height());
    const QRect r = at & DeviceClip();
    uint32_t* pixels = Pixels();
    const ptrdiff_t stride = image_.bytesPerLine() / 4;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* from =
            reinterpret_cast<const uint32_t*>(sprite.image.constScanLine(y - at.top())) - at.left();
        uint32_t* to = pixels + y * stride;
        for (int x = r.left(); x <= r.right(); ++x)
            if (from[x] >> 24) to[x] = from[x];
    }
    return true;
}

void ImageDevice::Ellipse(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top || PlainMark(left, top, right, bottom) || !PrepareGdi())
        return;
    const int w = right - left, h = bottom - top;
    const DrawPen& pen = state_.pen;
    // At other pixel ratios a thin outline is stroked as a wide one.
    const bool spriteable = ratio_ == 1.0 && state_.rop == RopCopyPen && w <= kSpriteMaxSize &&
                            h <= kSpriteMaxSize && state_.brush.style == BrushSolid &&
                            (pen.style == PenNull || pen.style == PenSolid) &&
                            pen.width <= 1 && // wide strokes do not rasterise alike at every offset
                            painter_.compositionMode() == QPainter::CompositionMode_SourceOver &&
                            !painter_.testRenderHint(QPainter::Antialiasing);
    if (!spriteable) {
        painter_.drawEllipse(QRect(left, top, w - 1, h - 1));
        return;
    }
    const QImage& sprite = EllipseSprite(w, h, false, painter_.pen(), painter_.brush()).image;
    const QTransform transform = painter_.transform();
    painter_.setTransform(QTransform::fromTranslate(-state_.origin.x, -state_.origin.y));
    painter_.drawImage(QPoint(left - kSpriteMargin, top - kSpriteMargin), sprite);
    painter_.setTransform(transform);
}

void ImageDevice::Rectangle(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top || !PrepareGdi()) return;
    painter_.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void ImageDevice::Polyline(const DrawPoint* points, int count) {
    if (count < 2 || !PrepareGdi()) return;
    if (count == 2 && PlainLine(points[0], points[1])) return;
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly.setPoint(i, points[i].x, points[i].y);
    painter_.drawPolyline(poly);
}

void ImageDevice::Polygon(const DrawPoint* points, int count) {
    if (count < 2 || !PrepareGdi()) return;
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly.setPoint(i, points[i].x, points[i].y);
    painter_.drawPolygon(poly, Qt::OddEvenFill);
}

void ImageDevice::DrawRadialShape(int shape, const DrawRect& box, DrawPoint start, DrawPoint end) {
    if (box.right <= box.left || box.bottom <= box.top || !PrepareGdi()) return;
    double a0 = RadialAngle(box, start), a1 = RadialAngle(box, end);
    double span = a1 - a0;
    while (span <= 0)
        span += 360;
    while (span > 360)
        span -= 360;
    QRect r(box.left, box.top, box.right - box.left - 1, box.bottom - box.top - 1);
    int s16 = int(std::lround(a0 * 16)), span16 = int(std::lround(span * 16));
    if (shape == ShapeArc)
        painter_.drawArc(r, s16, span16);
    else if (shape == ShapePie)
        painter_.drawPie(r, s16, span16);
    else
        painter_.drawChord(r, s16, span16);
}

void ImageDevice::Arc(const DrawRect& box, DrawPoint start, DrawPoint end) {
    DrawRadialShape(ShapeArc, box, start, end);
}
void ImageDevice::Pie(const DrawRect& box, DrawPoint start, DrawPoint end) {
    DrawRadialShape(ShapePie, box, start, end);
}
void ImageDevice::Chord(const DrawRect& box, DrawPoint start, DrawPoint end) {
    DrawRadialShape(ShapeChord, box, start, end);
}

void ImageDevice::FillRect(const DrawRect& rect, DrawColour colour) {
    if (rect.IsEmpty() || !painter_.isActive()) return;
    ApplyGeometry();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                      DrawToQColor(colour));
    Settle();
}

bool ImageDevice::StretchImage(const DrawRect& rect, const QImage& image, bool andWithDestination) {
    if (rect.IsEmpty() || image.isNull() || !painter_.isActive()) return false;
    ApplyGeometry();
    painter_.setCompositionMode(andWithDestination ? QPainter::RasterOp_SourceAndDestination
                                                   : QPainter::CompositionMode_Source);
    painter_.drawImage(QRect(rect.left, rect.top, rect.Width(), rect.Height()), image);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dirty_ = true;
    plain_ = false;
    appliedGdi_ = false;
    return true;
}

bool ImageDevice::CopyFrom(DrawDevice& source, const DrawRect& rect) {
    auto* src = dynamic_cast<ImageDevice*>(&source);
    if (!src || !src->IsValid() || rect.IsEmpty() || !painter_.isActive()) return false;
    ApplyGeometry();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    QRect target(rect.left, rect.top, rect.Width(), rect.Height());
    QRect from = target.translated(-src->state_.origin.x, -src->state_.origin.y);
    if (src->ratio_ == 1.0) {
        painter_.drawImage(target, src->image_, from);
    } else {
        // The source rectangle is in the image's own pixels.
        const double r = src->ratio_;
        painter_.drawImage(QRectF(target), src->image_,
                           QRectF(from.x() * r, from.y() * r, from.width() * r, from.height() * r));
    }
    dirty_ = true;
    plain_ = false;
    appliedGdi_ = false;
    return true;
}

bool ImageDevice::StretchImage(const DrawRect& target, const QImage& source, const QRect& from,
                               int rop) {
    if (source.isNull() || target.IsEmpty() || from.isEmpty() || !painter_.isActive()) return false;
    ApplyGeometry();
    painter_.setCompositionMode(rop == 1   ? QPainter::RasterOp_SourceOrDestination
                                : rop == 2 ? QPainter::RasterOp_SourceAndDestination
                                           : QPainter::CompositionMode_Source);
    painter_.drawImage(QRect(target.left, target.top, target.Width(), target.Height()), source,
                       from);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dirty_ = true;
    plain_ = false;
    appliedGdi_ = false;
    return true;
}

void ImageDevice::ScrollPixels(int dx, int dy) {
    if (image_.isNull() || (dx == 0 && dy == 0)) return;
    if (ratio_ != 1.0) {
        dx = int(std::lround(dx * ratio_));
        dy = int(std::lround(dy * ratio_));
    }
    const int w = image_.width(), h = image_.height();
    if (std::abs(dx) >= w || std::abs(dy) >= h) return;
    const int rowBytes = (w - std::abs(dx)) * 4;
    auto moveRow = [&](int from, int to) {
        const uchar* s = image_.constScanLine(from) + (dx < 0 ? -dx * 4 : 0);
        uchar* d = image_.scanLine(to) + (dx > 0 ? dx * 4 : 0);
        std::memmove(d, s, size_t(rowBytes));
    };
    if (dy > 0)
        for (int y = h - 1; y >= dy; --y)
            moveRow(y - dy, y);
    else
        for (int y = 0; y < h + dy; ++y)
            moveRow(y - dy, y);
}

namespace {
QPen AaPen(float width, DrawColour colour, bool dashed) {
    QPen pen(DrawToQColor(colour), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (dashed) pen.setDashPattern({6.0, 4.0});
    return pen;
}
} // namespace

// Read-only access to the bits: the image must not detach from the painter's pixels.
uint32_t* ImageDevice::Pixels() {
    return reinterpret_cast<uint32_t*>(const_cast<uchar*>(std::as_const(image_).bits()));
}

// The painter's device clip: the tile and the device's own clip, as ApplyClip sets them. Kept
// while the geometry stays: plain lines and marks ask for it at every call.
QRect ImageDevice::DeviceClip() {
    if (clipKnown_ && SameGeometry(clipGeometry_, state_)) return clip_;
    clip_ = WorkDeviceClip();
    clipKnown_ = true;
    clipGeometry_ = state_;
    return clip_;
}

QRect ImageDevice::WorkDeviceClip() const {
    QRect device(0, 0, width_, height_);
    QRect clip = device;
    if (state_.clipped) {
        const DrawRect& c = state_.clip;
        clip = QRect(c.left - state_.origin.x, c.top - state_.origin.y, c.right - c.left,
                     c.bottom - c.top);
    }
    if (tiled_) clip = state_.clipped ? clip.intersected(tile_) : tile_;
    clip = clip.intersected(device);
    if (ratio_ == 1.0 || clip.isEmpty()) return clip;
    // In the image's pixels, as the painter maps it.
    const double r = ratio_;
    return QRectF(clip.x() * r, clip.y() * r, clip.width() * r, clip.height() * r)
        .toAlignedRect()
        .intersected(QRect(0, 0, image_.width(), image_.height()));
}

// Our own drawing's view of the pixels: false when the painter's state needs Qt's own.
bool ImageDevice::OwnTarget(DrawColour colour, PixelTarget* target) {
    if (image_.format() != QImage::Format_RGB32 || painter_.opacity() != 1.0) return false;
    const QRect& clip = aaClip_;
    *target = {Pixels(),
               int(image_.bytesPerLine() / 4),
               image_.width(),
               image_.height(),
               clip.isEmpty() ? 1 : clip.left(),
               clip.top(),
               clip.isEmpty() ? 0 : clip.right(),
               clip.bottom(),
               DrawToQColor(colour).rgba()};
    return true;
}

// The stepping draws lines one image pixel wide: at another pixel ratio (a scaling transform)
// the pen is wider than that, and Qt strokes it.
bool ImageDevice::ThinLine(DrawPointF a, DrawPointF b, DrawColour colour) {
    PixelTarget target;
    if (aaTransform_.type() > QTransform::TxTranslate || !OwnTarget(colour, &target)) return false;
    if (target.left > target.right) return true; // the painter would draw nothing either
    const QPointF p = aaTransform_.map(QPointF(a.x, a.y)), q = aaTransform_.map(QPointF(b.x, b.y));
    ThinLineAa(target, p.x(), p.y(), q.x(), q.y());
    return true;
}

// A plain solid one-pixel line, as the painter set up by PrepareGdi would step it: Qt walks
// the line across the whole device whatever the clip, ours only the clip's part of it, so a
// tile pays for its own part of a long line.
bool ImageDevice::PlainLine(DrawPoint a, DrawPoint b) {
    const DrawPen& pen = state_.pen;
    if (pen.style != PenSolid || pen.width > 1 || ratio_ != 1.0 ||
        ModeOf(state_.rop) != QPainter::CompositionMode_SourceOver ||
        image_.format() != QImage::Format_RGB32 || painter_.opacity() != 1.0)
        return false;
    // The painter's combined transform, without working out a view transform it does not use.
    const QTransform m =
        painter_.viewTransformEnabled() ? painter_.combinedTransform() : painter_.worldTransform();
    if (m.type() > QTransform::TxTranslate) return false;
    const QColor colour = DrawToQColor(RopColour(state_.rop, pen.colour));
    if (colour.alpha() != 255) return false;
    const QRect clip = DeviceClip();
    if (clip.isEmpty()) return true; // the painter would draw nothing either
    const PixelTarget target{Pixels(),       int(image_.bytesPerLine() / 4),
                             image_.width(), image_.height(),
                             clip.left(),    clip.top(),
                             clip.right(),   clip.bottom(),
                             colour.rgba()};
    const QPointF p = m.map(QPointF(a.x, a.y)), q = m.map(QPointF(b.x, b.y));
    ThinLineAliased(target, p.x(), p.y(), q.x(), q.y());
    return true;
}

// At a pixel ratio the painter's stroke of a thin line is a wide one, which Qt fills slowly, and
// its line fast path gives other pixels once clipped: the line is drawn by our own code.
bool ImageDevice::EvenScale() const {
    const QTransform& m = aaTransform_;
    return m.type() <= QTransform::TxScale && m.m11() == m.m22() && m.m11() > 0;
}

bool ImageDevice::WideLine(DrawPointF a, DrawPointF b, float width, DrawColour colour) {
    const QTransform& m = aaTransform_;
    PixelTarget target;
    if (!EvenScale() || !OwnTarget(colour, &target)) return false;
    const QPointF p = m.map(QPointF(a.x, a.y)), q = m.map(QPointF(b.x, b.y));
    return WideLineAa(target, p.x(), p.y(), q.x(), q.y(), double(width) * m.m11());
}

// Circles likewise (point marks above all); other ellipses are Qt's.
bool ImageDevice::WideCircle(double x, double y, double w, double h, float width,
                             DrawColour colour) {
    const QTransform& m = aaTransform_;
    PixelTarget target;
    if (w != h || !EvenScale() || !OwnTarget(colour, &target)) return false;
    const QPointF centre = m.map(QPointF(x + w / 2, y + h / 2));
    return WideCircleAa(target, centre.x(), centre.y(), w / 2 * m.m11(), double(width) * m.m11());
}

bool ImageDevice::ThinEllipse(double x, double y, double w, double h, DrawColour colour) {
    PixelTarget target;
    if (aaTransform_.type() > QTransform::TxTranslate || !OwnTarget(colour, &target)) return false;
    if (target.left > target.right) return true; // the painter would draw nothing either
    // A translation only (above): mapped as the transform maps a point.
    const double dx = aaTransform_.dx(), dy = aaTransform_.dy();
    // The painter strokes the same four cubics as the path's ellipse: for an ordinary box they
    // are worked out here as the path works them out, without a path made for every point mark.
    double points[13][2];
    if (std::isfinite(x + y + w + h) && w > 0 && h > 0) {
        if (outlines_.Ellipse(target, x + dx, y + dy, w, h)) return true;
        EllipseCubics(x, y, w, h, points);
    } else {
        QPainterPath path;
        path.addEllipse(QRectF(x, y, w, h));
        if (path.elementCount() != 13) return path.isEmpty();
        for (int i = 0; i < 13; ++i)
            points[i][0] = path.elementAt(i).x, points[i][1] = path.elementAt(i).y;
    }
    for (auto& point : points)
        point[0] += dx, point[1] += dy;
    ThinCubicsAa(target, points);
    return true;
}

bool ImageDevice::AaLine(DrawPointF a, DrawPointF b, float width, DrawColour colour, bool dashed,
                         bool smooth) {
    if (!painter_.isActive()) return false;
    PrepareAa(smooth);
    if (smooth && width == 1.0f && !dashed && ThinLine(a, b, colour)) return true;
    if (smooth && !dashed && ratio_ != 1.0 && WideLine(a, b, width, colour)) return true;
    AaPainter();
    painter_.setPen(AaPen(width, colour, dashed));
    // A two-point polyline, not drawLine: Qt's line fast path for wide smooth pens gives other
    // edge pixels once the painter is clipped, and a part repainted would not match the rest.
    const QPointF ends[2] = {QPointF(a.x, a.y), QPointF(b.x, b.y)};
    painter_.drawPolyline(ends, 2);
    return true;
}

bool ImageDevice::AaPolyline(const DrawPointF* points, int count, float width, DrawColour colour,
                             bool dashed, bool smooth) {
    if (!painter_.isActive()) return false;
    if (count < 2) return true;
    PrepareAa(smooth);
    AaPainter();
    painter_.setPen(AaPen(width, colour, dashed));
    painter_.setBrush(Qt::NoBrush);
    std::vector<QPointF> pts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pts[size_t(i)] = QPointF(points[i].x, points[i].y);
    painter_.drawPolyline(pts.data(), count);
    return true;
}

bool ImageDevice::AaEllipse(double x, double y, double w, double h, float width, DrawColour colour,
                            bool dashed, bool smooth) {
    if (!painter_.isActive()) return false;
    PrepareAa(smooth);
    if (smooth && width == 1.0f && !dashed && ThinEllipse(x, y, w, h, colour)) return true;
    if (smooth && !dashed && ratio_ != 1.0 && WideCircle(x, y, w, h, width, colour)) return true;
    AaPainter();
    painter_.setPen(AaPen(width, colour, dashed));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(QRectF(x, y, w, h));
    return true;
}

bool ImageDevice::AaFillEllipse(double x, double y, double w, double h, bool hatched,
                                DrawColour colour, DrawColour back, bool smooth) {
    if (!painter_.isActive()) return false;
    PrepareAa(smooth);
    PixelTarget target;
    if (smooth && !hatched && OwnTarget(colour, &target)) {
        if (target.left > target.right) return true; // the painter would draw nothing either
        if (fills_.FillEllipse(x, y, w, h, aaTransform_, target)) return true;
    }
    AaPainter();
    painter_.setPen(Qt::NoPen);
    if (hatched) {
        painter_.setBrush(DrawToQColor(back));
        painter_.drawEllipse(QRectF(x, y, w, h));
        // The painter's own pattern is in the image's pixels: at another pixel ratio the cross
        // keeps its logical size.
        if (ratio_ == 1.0)
            painter_.setBrush(QBrush(DrawToQColor(colour), Qt::DiagCrossPattern));
        else
            painter_.setBrush(QBrush(HatchTile(DrawToQColor(colour), ratio_, true)));
    } else {
        painter_.setBrush(DrawToQColor(colour));
    }
    painter_.drawEllipse(QRectF(x, y, w, h));
    return true;
}

bool ImageDevice::AaFillRect(double x, double y, double w, double h, DrawColour colour,
                             bool smooth) {
    if (!painter_.isActive()) return false;
    PrepareAa(smooth);
    AaPainter();
    painter_.fillRect(QRectF(x, y, w, h), DrawToQColor(colour));
    return true;
}

bool ImageDevice::AaFillPolygon(const DrawPointF* points, int count, DrawColour colour,
                                bool smooth) {
    if (!painter_.isActive()) return false;
    if (count < 3) return true;
    PrepareAa(smooth);
    AaPainter();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(DrawToQColor(colour));
    std::vector<QPointF> pts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pts[size_t(i)] = QPointF(points[i].x, points[i].y);
    painter_.drawPolygon(pts.data(), count, Qt::OddEvenFill);
    return true;
}

bool ImageDevice::AaArc(double x, double y, double w, double h, double startDegrees,
                        double sweepDegrees, float width, DrawColour colour, bool dashed,
                        bool smooth) {
    if (!painter_.isActive()) return false;
    PrepareAa(smooth);
    AaPainter();
    painter_.setPen(AaPen(width, colour, dashed));
    painter_.setBrush(Qt::NoBrush);
    // Clockwise on the screen is negative for the painter.
    QPainterPath path;
    QRectF box(x, y, w, h);
    path.arcMoveTo(box, -startDegrees);
    path.arcTo(box, -startDegrees, -sweepDegrees);
    painter_.drawPath(path);
    return true;
}
