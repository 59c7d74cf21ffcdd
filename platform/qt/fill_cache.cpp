#include "platform/qt/fill_cache.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Spans up to 16 pixels are blended by the raster engine's plain loop, whose rounding is ours.
constexpr double kMostSide = 14.0;
// Masks kept by one device; past this they are all dropped (a pass drawing more gains little).
constexpr size_t kMostMasks = 16384;

// Where the coverage is rasterised: a transparent image on this thread of the target's size,
// so that the shape has the same device coordinates and is cut at the same device edges; one
// byte a pixel, the coverage itself.
struct Scratch {
    QImage image;
    QPainter painter;
    ~Scratch() {
        if (painter.isActive()) painter.end();
    }
    bool Fit(int width, int height) {
        if (painter.isActive() && image.width() == width && image.height() == height) return true;
        if (painter.isActive()) painter.end();
        image = QImage(width, height, QImage::Format_Alpha8);
        if (image.isNull()) return false;
        image.fill(Qt::transparent);
        if (!painter.begin(&image)) return false;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255));
        return true;
    }
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

} // namespace

bool FillCoverageCache::Key::operator==(const Key& k) const {
    return std::memcmp(this, &k, sizeof(Key)) == 0;
}

size_t FillCoverageCache::KeyHash::operator()(const Key& k) const {
    uint64_t words[sizeof(Key) / sizeof(uint64_t)];
    std::memcpy(words, &k, sizeof words);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t w : words)
        h = (h ^ w) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
}

bool FillCoverageCache::FillEllipse(double x, double y, double w, double h, const QTransform& m,
                                    const PixelTarget& t) {
    const int width = t.width, height = t.height;
    // A translation, scaled by the pixel ratio on a high-density screen.
    if (m.type() > QTransform::TxScale || !(m.m11() > 0 && m.m22() > 0)) return false;
    const double dw = w * m.m11(), dh = h * m.m22();
    if (!(dw > 0 && dh > 0 && dw <= kMostSide && dh <= kMostSide)) return false;
    const double left = x * m.m11() + m.dx(), top = y * m.m22() + m.dy();
    if (!(std::abs(left) < 1e6 && std::abs(top) < 1e6)) return false;
    const QRect box = QRect(int(std::floor(left)) - 1, int(std::floor(top)) - 1,
                            int(std::ceil(dw)) + 3, int(std::ceil(dh)) + 3)
                          .intersected(QRect(0, 0, width, height));
    if (box.isEmpty()) return true; // nothing of it on the device

    const Key key{x, y, w, h, m.m11(), m.m22(), m.dx(), m.dy()};
    auto found = masks_.find(key);
    if (found == masks_.end()) {
        Scratch& s = ThreadScratch();
        if (!s.Fit(width, height)) return false;
        if (masks_.size() >= kMostMasks) masks_.clear();
        s.painter.setTransform(m);
        s.painter.drawEllipse(QRectF(x, y, w, h));
        Mask mask;
        mask.box = box;
        mask.coverage.resize(size_t(box.width()) * size_t(box.height()));
        uint8_t* out = mask.coverage.data();
        for (int row = box.top(); row <= box.bottom(); ++row) {
            auto* line = const_cast<uchar*>(std::as_const(s.image).constScanLine(row)) + box.left();
            std::memcpy(out, line, size_t(box.width()));
            std::memset(line, 0, size_t(box.width()));
            out += box.width();
        }
        found = masks_.emplace(key, std::move(mask)).first;
    }

    const Mask& mask = found->second;
    const QRect part =
        mask.box.intersected(QRect(QPoint(t.left, t.top), QPoint(t.right, t.bottom)));
    for (int row = part.top(); row <= part.bottom(); ++row) {
        const uint8_t* cover = mask.coverage.data() +
                               size_t(row - mask.box.top()) * size_t(mask.box.width()) +
                               size_t(part.left() - mask.box.left());
        uint32_t* p = t.pixels + ptrdiff_t(row) * t.stride + part.left();
        for (int col = part.left(); col <= part.right(); ++col, ++p, ++cover) {
            const uint32_t c = *cover;
            if (c == 0) continue;
            *p = c == 255 ? t.colour : ByteMul(t.colour, c) + ByteMul(*p, 255 - c);
        }
    }
    return true;
}
