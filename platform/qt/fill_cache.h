#pragma once
// Coverage of small anti-aliased ellipse fills, kept from one pass to the next. Qt's rasteriser
// gives every pixel of a fill one coverage, which depends only on the shape's device
// coordinates; blending the kept coverage over the pixels as the raster engine blends its spans
// gives the pixels Qt would. A drag moves few of a sketch's point marks: the rest are blended
// from what was kept instead of rasterised again.
//
// What is kept is held to a byte budget in proportion to the pixels a pass draws on, so that it
// follows the view and not the number of marks. Marks least recently drawn go first; a mark
// drawn in the current pass is never given up for a new one (a pass drawing more marks than the
// budget holds keeps those it met first, rather than each evicting the next pass's).
#include "platform/qt/pixel_blend.h"

#include <QRect>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <vector>

class FillCoverageCache {
public:
    // Bytes kept per device pixel of a pass, each mark's bookkeeping counted.
    static constexpr size_t kBytesPerPixel = 32;

    FillCoverageCache() = default;
    ~FillCoverageCache();
    FillCoverageCache(const FillCoverageCache&) = delete;
    FillCoverageCache& operator=(const FillCoverageCache&) = delete;

    // Fills the ellipse (logical rect, painter transform m: a translation, scaled by the pixel
    // ratio on a high-density screen) on the target's pixels; false when it is not one the cache
    // takes (then draw it with Qt).
    bool FillEllipse(double x, double y, double w, double h, const QTransform& m,
                     const PixelTarget& target);
    // A pass begins on so many device pixels: the budget follows them, and what the passes
    // before drew may be given up for what this one draws.
    void BeginPass(size_t pixels);

    size_t Size() const { return live_; }
    // Bytes the cache holds, its containers' spare room included.
    size_t BytesHeld() const;
    size_t Budget() const { return budget_; }
    // What every cache of the process holds (BytesHeld summed), as last settled.
    static size_t BytesHeldByAll();

private:
    struct Key {
        double x, y, w, h, sx, sy, dx, dy;
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Entry {
        Key key;
        int16_t left, top, width, height; // device pixels
        uint32_t coverage;                // offset in arena_
        uint32_t prev, next;              // least recently used order; kNone at the ends
        uint32_t pass;                    // the pass that last drew it
        bool live;
    };

    static size_t Cost(size_t coverageBytes);
    static uint64_t Hash(const Key& key);
    uint32_t Find(const Key& key) const;
    void Unlink(uint32_t e);
    void PushFront(uint32_t e);
    void Evict(uint32_t e);
    void Place(uint32_t e); // in the first free slot from its home
    void IndexInsert(uint32_t e);
    void IndexErase(uint32_t e);
    void GrowIndex();
    // Room for a new mark of this cost, giving up marks of earlier passes; false when the budget
    // cannot hold it.
    bool MakeRoom(size_t cost);
    // Packs the live marks when the dead take as much room as they do.
    void CompactIfWasteful();
    void Rebuild();
    // Brings this cache's share of the process-wide count up to date.
    void Settle();

    std::vector<Entry> entries_;
    std::vector<uint32_t> index_; // open addressing: entry + 1, 0 empty
    std::vector<uint8_t> arena_;
    uint32_t head_ = kNone, tail_ = kNone; // most and least recently drawn
    size_t live_ = 0, dead_ = 0;
    size_t liveBytes_ = 0;    // costs of the live marks
    size_t deadCoverage_ = 0; // arena bytes of the dead
    size_t budget_ = 0;
    uint32_t pass_ = 0;
    size_t settled_ = 0; // BytesHeld() as last added to the process-wide count
};
