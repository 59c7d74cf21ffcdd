#include "platform/qt/thin_line.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// Each channel times a/255, rounded as the raster engine rounds it.
uint32_t ByteMul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// The device cut of the raster engine, in its floating-point steps: where it leaves the ends
// decides every step after, so a part clipped otherwise would step otherwise. One axis (u, the
// other v); false when nothing is left.
bool ClipAxis(double& u1, double& v1, double& u2, double& v2, double lo, double hi) {
    if (u1 < lo) {
        if (u2 <= lo) return false;
        v1 += (v2 - v1) / (u2 - u1) * (lo - u1);
        u1 = lo;
    } else if (u1 > hi) {
        if (u2 >= hi) return false;
        v1 += (v2 - v1) / (u2 - u1) * (hi - u1);
        u1 = hi;
    }
    if (u2 < lo) {
        v2 += (v2 - v1) / (u2 - u1) * (lo - u2);
        u2 = lo;
    } else if (u2 > hi) {
        v2 += (v2 - v1) / (u2 - u1) * (hi - u2);
        u2 = hi;
    }
    return true;
}

int F26Dot6(double v) { return static_cast<int>(v * 64.); }

} // namespace

void ThinLineAa(const ThinLineTarget& t, double rx1, double ry1, double rx2, double ry2) {
    if (t.left > t.right || t.top > t.bottom) return;
    if (!std::isfinite(rx1) || !std::isfinite(ry1) || !std::isfinite(rx2) || !std::isfinite(ry2))
        return;
    if (!ClipAxis(rx1, ry1, rx2, ry2, -1.0, t.width + 1.0) ||
        !ClipAxis(ry1, rx1, ry2, rx2, -1.0, t.height + 1.0))
        return;
    const int x1 = F26Dot6(rx1), y1 = F26Dot6(ry1), x2 = F26Dot6(rx2), y2 = F26Dot6(ry2);
    // Stepped along the major axis (a), two pixels across the minor one (b) in each step.
    const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    int a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    int a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    if (a1 == a2) return; // a point: nothing is drawn
    const int64_t inc = (int64_t(b2 - b1) << 16) / (a2 - a1);
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    int64_t b = int64_t(b1 - 32) * 1024;
    b -= (int64_t((a1 & 63) - 32) * inc) >> 6;

    int a = a1 >> 6;
    const int last = a2 >> 6;
    int alphaStart, alphaEnd;
    if (a == last) {
        alphaStart = a2 - a1;
        alphaEnd = 0;
    } else {
        alphaStart = 64 - (a1 & 63);
        alphaEnd = a2 & 63;
    }

    const int majorLo = steep ? t.top : t.left, majorHi = steep ? t.bottom : t.right;
    const int minorLo = steep ? t.left : t.top, minorHi = steep ? t.right : t.bottom;
    auto plot = [&](int major, int minor, uint32_t coverage) {
        if (minor < minorLo || minor > minorHi) return;
        const int x = steep ? minor : major, y = steep ? major : minor;
        uint32_t& p = t.pixels[ptrdiff_t(y) * t.stride + x];
        const uint32_t c = ByteMul(t.colour, coverage);
        p = c + ByteMul(p, (~c) >> 24);
    };
    // scale: the step's share of a pixel in 64ths, or -1 for a whole one.
    auto step = [&](int64_t at, int major, int scale) {
        const uint32_t alpha = uint8_t(at >> 8);
        const int minor = int(at >> 16);
        if (scale < 0) {
            plot(major, minor, 255 - alpha);
            plot(major, minor + 1, alpha);
        } else {
            plot(major, minor, (255 - alpha) * uint32_t(scale) >> 6);
            plot(major, minor + 1, alpha * uint32_t(scale) >> 6);
        }
    };

    if (a >= majorLo && a <= majorHi) step(b, a, alphaStart);
    b += inc;
    ++a;
    // The whole steps between, from the clip's first one: b at step m is b + (m - a) * inc.
    int from = std::max(a, majorLo), to = std::min(last - 1, majorHi);
    // Only the steps whose two pixels may meet the clip across: found in floating point and
    // widened, since the pixels themselves are still checked one by one.
    if (from <= to) {
        const double lo = (double(minorLo) - 1.0) * 65536.0 - double(b);
        const double hi = (double(minorHi) + 1.0) * 65536.0 - double(b);
        if (inc == 0) {
            if (lo > 0 || hi < 0) from = to + 1;
        } else {
            double m0 = lo / double(inc), m1 = hi / double(inc);
            if (m0 > m1) std::swap(m0, m1);
            const double first = double(a) + m0 - 2.0, end = double(a) + m1 + 2.0;
            if (first > double(from)) from = first > double(to) ? to + 1 : int(first);
            if (end < double(to)) to = end < double(from) ? from - 1 : int(end);
        }
    }
    int64_t at = b + int64_t(from - a) * inc;
    // Both pixels of a step inside the clip across (most of them): no checks.
    const ptrdiff_t along = steep ? t.stride : 1, across = steep ? 1 : t.stride;
    for (int m = from; m <= to; ++m, at += inc) {
        const int minor = int(at >> 16);
        if (minor < minorLo || minor >= minorHi) {
            step(at, m, -1);
            continue;
        }
        const uint32_t alpha = uint8_t(at >> 8);
        uint32_t* p = t.pixels + ptrdiff_t(m) * along + ptrdiff_t(minor) * across;
        const uint32_t c0 = ByteMul(t.colour, 255 - alpha), c1 = ByteMul(t.colour, alpha);
        p[0] = c0 + ByteMul(p[0], (~c0) >> 24);
        p[across] = c1 + ByteMul(p[across], (~c1) >> 24);
    }
    if (alphaEnd && last >= majorLo && last <= majorHi)
        step(b + int64_t(last - a) * inc, last, alphaEnd);
}
