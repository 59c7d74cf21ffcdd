#pragma once
// Coverage of small anti-aliased ellipse fills, kept from one pass to the next. Qt's rasteriser
// gives every pixel of a fill one coverage, which depends only on the shape's device
// coordinates; blending the kept coverage over the pixels as the raster engine blends its spans
// gives the pixels Qt would. A drag moves few of a sketch's point marks: the rest are blended
// from what was kept instead of rasterised again.
#include "platform/qt/pixel_blend.h"

#include <QRect>
#include <QTransform>
#include <cstdint>
#include <unordered_map>
#include <vector>

class FillCoverageCache {
public:
    // Fills the ellipse (logical rect, painter transform m: a translation, scaled by the pixel
    // ratio on a high-density screen) on the target's pixels; false when it is not one the cache
    // takes (then draw it with Qt).
    bool FillEllipse(double x, double y, double w, double h, const QTransform& m,
                     const PixelTarget& target);
    size_t Size() const { return masks_.size(); }

private:
    struct Key {
        double x, y, w, h, sx, sy, dx, dy;
        bool operator==(const Key& k) const;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Mask {
        QRect box; // device pixels
        std::vector<uint8_t> coverage;
    };
    std::unordered_map<Key, Mask, KeyHash> masks_;
};
