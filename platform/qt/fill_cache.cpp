#include "platform/qt/fill_cache.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Spans up to 16 pixels are blended by the raster engine's plain loop, whose rounding is ours.
constexpr double kMostSide = 14.0;
// Marks the keys of marks shared by place within a pixel (a place's keys are finite).
const double kSharedMark = std::numeric_limits<double>::quiet_NaN();

// Where the coverage is rasterised: a transparent image on this thread of the target's size,
// so that a shape the device's edges cut has the same device coordinates and is cut at the same
// edges (a whole one is drawn at the corner); one byte a pixel, the coverage itself.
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

// The tiles of a pass fill their caches on several threads.
std::atomic<size_t> gHeldByAll{0};

} // namespace

FillCoverageCache::~FillCoverageCache() { gHeldByAll.fetch_sub(settled_); }

size_t FillCoverageCache::BytesHeldByAll() { return gHeldByAll.load(); }

void FillCoverageCache::Settle() {
    const size_t held = BytesHeld();
    if (held == settled_) return;
    if (held > settled_)
        gHeldByAll.fetch_add(held - settled_);
    else
        gHeldByAll.fetch_sub(settled_ - held);
    settled_ = held;
}

uint64_t FillCoverageCache::Hash(const Key& k) {
    uint64_t words[sizeof(Key) / sizeof(uint64_t)];
    std::memcpy(words, &k, sizeof words);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t w : words)
        h = (h ^ w) * 0x100000001B3ull;
    // The index takes the low bits: fold the high ones down (whole-pixel places leave a double's
    // low bits 0, and the multiplications carry only upwards).
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

size_t FillCoverageCache::Cost(size_t coverageBytes) {
    // The entry, its index slots (the index is at most half full) and its coverage.
    return sizeof(Entry) + 2 * sizeof(uint32_t) + coverageBytes;
}

size_t FillCoverageCache::BytesHeld() const {
    return entries_.capacity() * sizeof(Entry) + index_.capacity() * sizeof(uint32_t) +
           arena_.capacity();
}

uint32_t FillCoverageCache::Find(const Key& key) const {
    if (index_.empty()) return kNone;
    const size_t mask = index_.size() - 1;
    for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
        const uint32_t held = index_[slot];
        if (held == 0) return kNone;
        if (std::memcmp(&entries_[held - 1].key, &key, sizeof(Key)) == 0) return held - 1;
    }
}

void FillCoverageCache::Place(uint32_t e) {
    const size_t mask = index_.size() - 1;
    size_t slot = Hash(entries_[e].key) & mask;
    while (index_[slot] != 0)
        slot = (slot + 1) & mask;
    index_[slot] = e + 1;
}

void FillCoverageCache::IndexInsert(uint32_t e) {
    if ((live_ + 1) * 2 > index_.size()) GrowIndex();
    Place(e);
}

void FillCoverageCache::IndexErase(uint32_t e) {
    const size_t mask = index_.size() - 1;
    size_t slot = Hash(entries_[e].key) & mask;
    while (index_[slot] != e + 1)
        slot = (slot + 1) & mask;
    // Moves back the entries after it that the hole would cut off from their home slot.
    for (size_t next = (slot + 1) & mask; index_[next] != 0; next = (next + 1) & mask) {
        const size_t home = Hash(entries_[index_[next] - 1].key) & mask;
        if (((next - home) & mask) >= ((next - slot) & mask)) {
            index_[slot] = index_[next];
            slot = next;
        }
    }
    index_[slot] = 0;
}

void FillCoverageCache::GrowIndex() {
    index_.assign(std::max<size_t>(64, index_.size() * 2), 0);
    for (uint32_t e = head_; e != kNone; e = entries_[e].next)
        Place(e);
}

void FillCoverageCache::Unlink(uint32_t e) {
    Entry& entry = entries_[e];
    (entry.prev == kNone ? head_ : entries_[entry.prev].next) = entry.next;
    (entry.next == kNone ? tail_ : entries_[entry.next].prev) = entry.prev;
    entry.prev = entry.next = kNone;
}

void FillCoverageCache::PushFront(uint32_t e) {
    Entry& entry = entries_[e];
    entry.prev = kNone;
    entry.next = head_;
    (head_ == kNone ? tail_ : entries_[head_].prev) = e;
    head_ = e;
}

void FillCoverageCache::Evict(uint32_t e) {
    IndexErase(e);
    Unlink(e);
    Entry& entry = entries_[e];
    const size_t bytes = size_t(entry.width) * size_t(entry.height);
    entry.live = false;
    liveBytes_ -= Cost(bytes);
    deadCoverage_ += bytes;
    --live_;
    ++dead_;
}

bool FillCoverageCache::MakeRoom(size_t cost) {
    if (cost > budget_) return false;
    while (liveBytes_ + cost > budget_) {
        if (tail_ == kNone || entries_[tail_].pass == pass_) return false;
        Evict(tail_);
    }
    return true;
}

void FillCoverageCache::CompactIfWasteful() {
    if (dead_ > live_ + 256 || deadCoverage_ > arena_.size() / 2 + 4096) Rebuild();
}

void FillCoverageCache::Rebuild() {
    std::vector<Entry> entries;
    std::vector<uint8_t> arena;
    // A quarter to spare, so that a pass adding a few marks does not double the room at once.
    entries.reserve(live_ + live_ / 4);
    const size_t coverage = arena_.size() - deadCoverage_;
    arena.reserve(coverage + coverage / 4);
    // From the least recently drawn, each pushed in front: the order is kept.
    for (uint32_t e = tail_; e != kNone; e = entries_[e].prev) {
        Entry entry = entries_[e];
        const size_t bytes = size_t(entry.width) * size_t(entry.height);
        const auto from = arena_.begin() + ptrdiff_t(entry.coverage);
        entry.coverage = uint32_t(arena.size());
        arena.insert(arena.end(), from, from + ptrdiff_t(bytes));
        entry.prev = entries.empty() ? kNone : uint32_t(entries.size() - 1);
        entry.next = kNone;
        if (!entries.empty()) entries.back().next = uint32_t(entries.size());
        entries.push_back(entry);
    }
    // The list was built least recent first: turn it so that head_ is the most recent.
    const auto n = uint32_t(entries.size());
    for (Entry& entry : entries)
        std::swap(entry.prev, entry.next);
    head_ = n ? n - 1 : kNone;
    tail_ = n ? 0 : kNone;
    entries_ = std::move(entries);
    arena_ = std::move(arena);
    dead_ = 0;
    deadCoverage_ = 0;
    size_t slots = 64;
    while (slots < live_ * 2 + 2)
        slots *= 2;
    index_.clear();
    index_.shrink_to_fit();
    index_.resize(slots / 2); // GrowIndex doubles it
    GrowIndex();
}

void FillCoverageCache::BeginPass(size_t pixels) {
    ++pass_;
    budget_ = pixels * kBytesPerPixel;
    while (liveBytes_ > budget_ && tail_ != kNone)
        Evict(tail_);
    // A smaller budget than the room kept: give the room back.
    if (BytesHeld() > budget_ + budget_ / 2 + 65536)
        Rebuild();
    else
        CompactIfWasteful();
    Settle();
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
    const double ix = std::floor(left), iy = std::floor(top);
    const QRect full(int(ix) - 1, int(iy) - 1, int(std::ceil(dw)) + 3, int(std::ceil(dh)) + 3);
    QRect box = full.intersected(QRect(0, 0, width, height));
    if (box.isEmpty()) return true; // nothing of it on the device
    // A mark wholly on the device has the coverage of every mark of its size at the same place
    // within a pixel: marks at whole-pixel steps share one. One the device's edge cuts keeps its
    // own, cut as Qt cuts it.
    const bool shared = box == full;
    const Key key = shared ? Key{left - ix, top - iy, dw, dh, m.m11(), m.m22(), 0, kSharedMark}
                           : Key{x, y, w, h, m.m11(), m.m22(), m.dx(), m.dy()};
    QRect scratchBox;
    const uint32_t found = Find(key);
    const uint8_t* coverage = nullptr; // the box's coverage, rows stride bytes apart
    size_t stride = size_t(box.width());
    Scratch* scratch = nullptr;
    if (found != kNone) {
        Entry& entry = entries_[found];
        entry.pass = pass_;
        if (head_ != found) {
            Unlink(found);
            PushFront(found);
        }
        box = shared ? full : QRect(entry.left, entry.top, entry.width, entry.height);
        stride = size_t(box.width());
        coverage = arena_.data() + entry.coverage;
    } else {
        scratch = &ThreadScratch();
        if (!scratch->Fit(width, height)) return false;
        // A shared mark is rasterised at its place within a pixel, its box at the corner.
        QRect drawn = box;
        if (shared) {
            scratch->painter.setTransform(
                QTransform(m.m11(), 0, 0, m.m22(), m.dx() - ix + 1, m.dy() - iy + 1));
            scratch->painter.drawEllipse(QRectF(x, y, w, h));
            drawn.moveTo(0, 0);
        } else {
            scratch->painter.setTransform(m);
            scratch->painter.drawEllipse(QRectF(x, y, w, h));
        }
        const QImage& image = std::as_const(scratch->image);
        const size_t bytes = size_t(box.width()) * size_t(box.height());
        CompactIfWasteful();
        if (MakeRoom(Cost(bytes)) && arena_.size() + bytes <= UINT32_MAX) {
            const auto e = uint32_t(entries_.size());
            entries_.push_back({key, int16_t(box.left()), int16_t(box.top()), int16_t(box.width()),
                                int16_t(box.height()), uint32_t(arena_.size()), kNone, kNone, pass_,
                                true});
            for (int row = drawn.top(); row <= drawn.bottom(); ++row) {
                const uchar* line = image.constScanLine(row) + drawn.left();
                arena_.insert(arena_.end(), line, line + drawn.width());
            }
            ++live_;
            liveBytes_ += Cost(bytes);
            IndexInsert(e);
            PushFront(e);
            coverage = arena_.data() + entries_[e].coverage;
        } else {
            // Not kept: blended from the scratch image itself.
            coverage = image.constScanLine(drawn.top()) + drawn.left();
            stride = size_t(image.bytesPerLine());
        }
        Settle();
        // The scratch image is left transparent for the next mark (once blended, below).
        scratchBox = drawn;
    }

    const QRect part = box.intersected(QRect(QPoint(t.left, t.top), QPoint(t.right, t.bottom)));
    for (int row = part.top(); row <= part.bottom(); ++row) {
        const uint8_t* cover =
            coverage + size_t(row - box.top()) * stride + size_t(part.left() - box.left());
        uint32_t* p = t.pixels + ptrdiff_t(row) * t.stride + part.left();
        for (int col = part.left(); col <= part.right(); ++col, ++p, ++cover) {
            const uint32_t c = *cover;
            if (c == 0) continue;
            *p = c == 255 ? t.colour : ByteMul(t.colour, c) + ByteMul(*p, 255 - c);
        }
    }
    if (scratch) {
        for (int row = scratchBox.top(); row <= scratchBox.bottom(); ++row)
            std::memset(const_cast<uchar*>(std::as_const(scratch->image).constScanLine(row)) +
                            scratchBox.left(),
                        0, size_t(scratchBox.width()));
    }
    return true;
}
