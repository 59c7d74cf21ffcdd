// The pure geometry of circles: pixel values, rim and rectangle tests. The tests work in 64
// bits: squared distances of pixel values up to ±30000 do not fit 32.
#include "engine/objects/circle.h"

#include <cstdint>

void CircleDataPixels(CircleData& data, ShortRect& bounds) {
    data.pcx = GeomPixel(data.cx);
    data.pcy = GeomPixel(data.cy);
    data.pr = GeomPixel(data.r);
    bounds = {GeomSaturate16(int64_t{data.pcx} - data.pr),
              GeomSaturate16(int64_t{data.pcy} - data.pr),
              GeomSaturate16(int64_t{data.pcx} + data.pr + 1),
              GeomSaturate16(int64_t{data.pcy} + data.pr + 1)};
}

bool GeomCircleHit(const ShortPoint& point, const ShortPoint& centre, int radius) {
    // The estimate pre-test of the original never changes the outcome; the exact test is cheap.
    const int64_t dx = int64_t{point.x} - centre.x, dy = int64_t{point.y} - centre.y;
    const int64_t d2 = dx * dx + dy * dy;
    const int64_t lo = int64_t{radius} - 4, hi = int64_t{radius} + 4;
    return lo * lo <= d2 && d2 <= hi * hi;
}

bool GeomDiscMeetsRect(const ShortRect& rect, int radius, int cx, int cy) {
    const int64_t l = int64_t{rect.left} - cx, rt = int64_t{rect.right} - cx;
    const int64_t t = int64_t{rect.top} - cy, b = int64_t{rect.bottom} - cy;
    const int64_t r = radius, r2 = r * r;
    if (rt < 0) { // rectangle left of the centre
        if (t > 0) return rt * rt + t * t < r2;
        if (b >= 0) return -rt < r;
        return rt * rt + b * b < r2;
    }
    if (l <= 0) { // rectangle spans the centre's x
        if (t <= 0) return b >= 0 || -b < r;
        return t < r;
    }
    // rectangle right of the centre
    if (t > 0) return l * l + t * t < r2;
    if (b >= 0) return l < r;
    return l * l + b * b < r2;
}

bool GeomCircleInRect(const ShortRect& rect, int radius, int cx, int cy, bool rimOnly) {
    if (!GeomDiscMeetsRect(rect, radius, cx, cy)) return false;
    if (!rimOnly) return true;
    const int64_t l = int64_t{rect.left} - cx, rt = int64_t{rect.right} - cx;
    const int64_t t = int64_t{rect.top} - cy, b = int64_t{rect.bottom} - cy;
    const int64_t r2 = int64_t{radius} * radius;
    const bool allInside = r2 >= l * l + t * t && r2 >= l * l + b * b && r2 >= rt * rt + t * t &&
                           r2 >= rt * rt + b * b;
    return !allInside;
}
