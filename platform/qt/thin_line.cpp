#include "platform/qt/thin_line.h"

#include "platform/qt/pixel_blend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The two pixels of a step blended with the colour, the first at coverage 255 - alpha and the
// second at alpha, in the raster engine's rounding. Every product and sum fits a 16-bit lane,
// so the lanes give ByteMul's numbers.
struct StepBlend {
    uint64_t shades[256]; // the colour at 255 - k (low) and at k (high)
#if defined(__SSE2__)
    __m128i factors[256]; // what shows through of each: k for the first, 255 - k for the second
#endif
    uint32_t colour = 0;
    bool made = false;

    void Make(uint32_t c) {
        if (made && colour == c) return;
        for (uint32_t k = 0; k < 256; ++k) {
            shades[k] = uint64_t(ByteMul(c, 255 - k)) | uint64_t(ByteMul(c, k)) << 32;
#if defined(__SSE2__)
            const short f0 = short(k), f1 = short(255 - k);
            factors[k] = _mm_set_epi16(f1, f1, f1, f1, f0, f0, f0, f0);
#endif
        }
        colour = c;
        made = true;
    }
    // The pair of pixels (first in the low half) after the step.
    uint64_t Blend(uint64_t pair, uint32_t alpha) const {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(pair)), zero);
        __m128i t = _mm_mullo_epi16(v, factors[alpha]);
        t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
        t = _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(0x80)), 8);
        const uint64_t through = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(t, zero)));
#else
        const uint64_t through = uint64_t(ByteMul(uint32_t(pair), alpha)) |
                                 uint64_t(ByteMul(uint32_t(pair >> 32), 255 - alpha)) << 32;
#endif
        // No channel carries: a shade at k and what shows through at 255 - k add up to at
        // most 255.
        return shades[alpha] + through;
    }
};

// The colour at a coverage over a pixel, as the raster engine blends a span.
inline void Cover(uint32_t& pixel, uint32_t colour, uint32_t coverage) {
    const uint32_t c = ByteMul(colour, coverage);
    pixel = c + ByteMul(pixel, (~c) >> 24);
}

thread_local StepBlend tStepBlend;

StepBlend& ThreadStepBlend(uint32_t colour) {
    tStepBlend.Make(colour);
    return tStepBlend;
}

// Whether this thread's tables are the colour's already (a fan's lines share one colour, and
// a tile's piece of each is short).
bool ThreadStepBlendIs(uint32_t colour) { return tStepBlend.made && tStepBlend.colour == colour; }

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

// The line's ends in 26.6 as the raster engine has them after its device cut, along its major
// axis (a) and across it (b), the lower a first.
struct Ends {
    bool steep;
    int a1, b1, a2, b2;
};
// False when the line leaves nothing to draw (no clip, an end not a number, all of it off the
// device, or a point).
bool DeviceEnds(const PixelTarget& t, double rx1, double ry1, double rx2, double ry2, Ends* e) {
    if (t.left > t.right || t.top > t.bottom) return false;
    if (!std::isfinite(rx1) || !std::isfinite(ry1) || !std::isfinite(rx2) || !std::isfinite(ry2))
        return false;
    if (!ClipAxis(rx1, ry1, rx2, ry2, -1.0, t.width + 1.0) ||
        !ClipAxis(ry1, rx1, ry2, rx2, -1.0, t.height + 1.0))
        return false;
    const int x1 = F26Dot6(rx1), y1 = F26Dot6(ry1), x2 = F26Dot6(rx2), y2 = F26Dot6(ry2);
    e->steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    e->a1 = e->steep ? y1 : x1, e->b1 = e->steep ? x1 : y1;
    e->a2 = e->steep ? y2 : x2, e->b2 = e->steep ? x2 : y2;
    if (e->a1 == e->a2) return false;
    if (e->a1 > e->a2) {
        std::swap(e->a1, e->a2);
        std::swap(e->b1, e->b2);
    }
    return true;
}

// Narrows the steps from..to (b, the minor axis in 16.16, at step a, growing by inc a step) to
// those whose pixels may meet the clip's minorLo..minorHi across: found in floating point and
// widened, since the pixels themselves are still checked one by one.
void NarrowToMinor(int a, int64_t b, int64_t inc, int minorLo, int minorHi, int& from, int& to) {
    if (from > to) return;
    const double lo = (double(minorLo) - 1.0) * 65536.0 - double(b);
    const double hi = (double(minorHi) + 1.0) * 65536.0 - double(b);
    if (inc == 0) {
        if (lo > 0 || hi < 0) from = to + 1;
        return;
    }
    double m0 = lo / double(inc), m1 = hi / double(inc);
    if (m0 > m1) std::swap(m0, m1);
    const double first = double(a) + m0 - 2.0, end = double(a) + m1 + 2.0;
    if (first > double(from)) from = first > double(to) ? to + 1 : int(first);
    if (end < double(to)) to = end < double(from) ? from - 1 : int(end);
}

} // namespace

namespace {
// The line as ThinLineAa draws it; with plots, the blends are written down instead of made
// (those of no coverage, which change nothing, left out).
template <bool kPlots>
void ThinLineAaTo(const PixelTarget& t, double rx1, double ry1, double rx2, double ry2,
                  std::vector<ThinPlot>* plots) {
    // Stepped along the major axis (a), two pixels across the minor one (b) in each step.
    Ends e;
    if (!DeviceEnds(t, rx1, ry1, rx2, ry2, &e)) return;
    const bool steep = e.steep;
    const int a1 = e.a1, b1 = e.b1, a2 = e.a2;
    const int64_t inc = (int64_t(e.b2 - b1) << 16) / (a2 - a1);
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
        if constexpr (kPlots) {
            if (coverage) plots->push_back({int16_t(x), int16_t(y), uint16_t(coverage)});
        } else {
            Cover(t.pixels[ptrdiff_t(y) * t.stride + x], t.colour, coverage);
        }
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
    NarrowToMinor(a, b, inc, minorLo, minorHi, from, to);
    int64_t at = b + int64_t(from - a) * inc;
    // Both pixels of a step inside the clip across (most of them): no checks, the shades from
    // tables once the line is long enough to pay for making them or they are made.
    if (kPlots || (to - from < 48 && !ThreadStepBlendIs(t.colour))) {
        for (int m = from; m <= to; ++m, at += inc)
            step(at, m, -1);
    } else {
        const StepBlend& blend = ThreadStepBlend(t.colour);
        // One loop for each direction, so that the step keeps its few values in registers.
        auto run = [&](auto steepness) {
            constexpr bool kSteep = decltype(steepness)::value;
            const ptrdiff_t along = kSteep ? t.stride : 1, across = kSteep ? 1 : t.stride;
            uint32_t* line = t.pixels + ptrdiff_t(from) * along;
            for (int m = from; m <= to; ++m, at += inc, line += along) {
                const int minor = int(at >> 16);
                if (minor < minorLo || minor >= minorHi) {
                    step(at, m, -1);
                    continue;
                }
                const uint32_t alpha = uint8_t(at >> 8);
                uint32_t* p = line + ptrdiff_t(minor) * across;
                if (kSteep) {
                    uint64_t pair;
                    std::memcpy(&pair, p, sizeof pair);
                    pair = blend.Blend(pair, alpha);
                    std::memcpy(p, &pair, sizeof pair);
                } else {
                    const uint64_t pair =
                        blend.Blend(uint64_t(p[0]) | uint64_t(p[across]) << 32, alpha);
                    p[0] = uint32_t(pair);
                    p[across] = uint32_t(pair >> 32);
                }
            }
        };
        if (steep)
            run(std::true_type{});
        else
            run(std::false_type{});
    }
    if (alphaEnd && last >= majorLo && last <= majorHi)
        step(b + int64_t(last - a) * inc, last, alphaEnd);
}
} // namespace

void ThinLineAa(const PixelTarget& t, double rx1, double ry1, double rx2, double ry2) {
    ThinLineAaTo<false>(t, rx1, ry1, rx2, ry2, nullptr);
}

void ThinLineAliased(const PixelTarget& t, double rx1, double ry1, double rx2, double ry2) {
    // Stepped a pixel at a time along the major axis (a), the minor one (b) in 16.16.
    Ends e;
    if (!DeviceEnds(t, rx1, ry1, rx2, ry2, &e)) return;
    const bool steep = e.steep;
    const int a1 = e.a1, b1 = e.b1, a2 = e.a2;
    const int d = e.b2 - b1, span = a2 - a1;
    const int64_t inc =
        std::abs(d) > 0x7fff ? (int64_t(d) << 16) / span : int64_t((d << 16) / span);
    const int first = (a1 + 32) >> 6, end = (a2 + 32) >> 6;
    if (first == end) return;
    const int round = inc > 0 ? 32 : 0;
    const int64_t b = int64_t(b1) * 1024 + ((int64_t((first << 6) + round - a1) * inc) >> 6);
    // Only the clip's steps: b at step m is b + (m - first) * inc, as the sum would give.
    const int majorLo = steep ? t.top : t.left, majorHi = steep ? t.bottom : t.right;
    const int minorLo = steep ? t.left : t.top, minorHi = steep ? t.right : t.bottom;
    int from = std::max(first, majorLo), to = std::min(end - 1, majorHi);
    NarrowToMinor(first, b, inc, minorLo, minorHi, from, to);
    int64_t at = b + int64_t(from - first) * inc;
    for (int m = from; m <= to; ++m, at += inc) {
        const int minor = int(at >> 16);
        if (minor < minorLo || minor > minorHi) continue;
        const int x = steep ? minor : m, y = steep ? m : minor;
        t.pixels[ptrdiff_t(y) * t.stride + x] = t.colour;
    }
}

namespace {

struct CurvePoint {
    double x, y;
};

// Halves the cubic held backwards in points[0..3] (end first) into points[0..6]: the second
// half in 0..3, the first in 3..6.
void Halve(CurvePoint* points) {
    auto axis = [&](double CurvePoint::*v) {
        points[6].*v = points[3].*v;
        double c = points[1].*v;
        const double d = points[2].*v;
        double a = (points[0].*v + c) * 0.5;
        double b = (points[3].*v + d) * 0.5;
        points[1].*v = a;
        points[5].*v = b;
        c = (c + d) * 0.5;
        points[2].*v = a = (a + c) * 0.5;
        points[4].*v = b = (b + c) * 0.5;
        points[3].*v = (a + b) * 0.5;
    };
    axis(&CurvePoint::x);
    axis(&CurvePoint::y);
}

template <bool kPlots>
void Subdivide(const PixelTarget& t, CurvePoint* points, int level, std::vector<ThinPlot>* plots) {
    if (level) {
        const double dx = points[3].x - points[0].x, dy = points[3].y - points[0].y;
        const double len = 0.25 * (std::abs(dx) + std::abs(dy));
        if (std::abs(dx * (points[0].y - points[2].y) - dy * (points[0].x - points[2].x)) >= len ||
            std::abs(dx * (points[0].y - points[1].y) - dy * (points[0].x - points[1].x)) >= len) {
            Halve(points);
            Subdivide<kPlots>(t, points + 3, level - 1, plots);
            Subdivide<kPlots>(t, points, level - 1, plots);
            return;
        }
    }
    ThinLineAaTo<kPlots>(t, points[3].x, points[3].y, points[0].x, points[0].y, plots);
}

template <bool kPlots>
void ThinCubicsAaTo(const PixelTarget& t, const double ends[13][2], std::vector<ThinPlot>* plots) {
    constexpr int kLevels = 6;
    for (int i = 0; i + 3 < 13; i += 3) {
        CurvePoint points[3 * kLevels + 4];
        for (int k = 0; k < 4; ++k)
            points[3 - k] = {ends[i + k][0], ends[i + k][1]};
        Subdivide<kPlots>(t, points, kLevels, plots);
    }
}

} // namespace

void ThinCubicsAa(const PixelTarget& t, const double points[13][2]) {
    ThinCubicsAaTo<false>(t, points, nullptr);
}

void EllipseCubics(double x, double y, double w, double h, double points[13][2]) {
    constexpr double kKappa = 0.5522847498; // the path's own
    const double w2 = w / 2, w2k = w2 * kKappa, h2 = h / 2, h2k = h2 * kKappa;
    const double ellipse[13][2] = {{x + w, y + h2}, {x + w, y + h2 + h2k}, {x + w2 + w2k, y + h},
                                   {x + w2, y + h}, {x + w2 - w2k, y + h}, {x, y + h2 + h2k},
                                   {x, y + h2},     {x, y + h2 - h2k},     {x + w2 - w2k, y},
                                   {x + w2, y},     {x + w2 + w2k, y},     {x + w, y + h2 - h2k},
                                   {x + w, y + h2}};
    std::memcpy(points, ellipse, sizeof ellipse);
}

namespace {
// An outline's blends are made at this many pixels from the corner of a device just large
// enough, where no edge cuts them.
constexpr int kOutlineMargin = 2;
// Marks are smaller than this a side.
constexpr double kMostOutlineSide = 14.0;
// Outlines kept, at most.
constexpr size_t kMostOutlines = 256;
} // namespace

size_t ThinOutlineCache::KeyHash::operator()(const Key& k) const {
    uint64_t h = 1469598103934665603ull;
    for (double v : {k.x, k.y, k.w, k.h}) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    return size_t(h ^ (h >> 29));
}

void ThinOutlineCache::BeginPass() {
    if (outlines_.size() >= kMostOutlines) outlines_.clear();
}

bool ThinOutlineCache::Ellipse(const PixelTarget& t, double x, double y, double w, double h) {
    if (!(w > 0 && h > 0 && w <= kMostOutlineSide && h <= kMostOutlineSide)) return false;
    // Only an outline no edge of the device cuts: the device's edges decide where a cut line's
    // steps fall.
    const double m = kOutlineMargin;
    if (!(x >= m && y >= m && x + w + m <= t.width && y + h + m <= t.height)) return false;
    const double ix = std::floor(x), iy = std::floor(y);
    const Key key{x - ix, y - iy, w, h};
    // Only places at 64ths of a pixel (whole pixels, as points put down with the mouse are, and
    // halves): marks at any other place hardly ever share theirs, and keeping each would cost
    // more than it saves.
    if (key.x * 64 != std::floor(key.x * 64) || key.y * 64 != std::floor(key.y * 64)) return false;
    auto found = outlines_.find(key);
    if (found == outlines_.end()) {
        // Drawn at its place within a pixel on a device of its own size; the pieces' blends
        // follow one another as they would on the target.
        const int side = int(std::ceil(std::max(w, h))) + 2 * kOutlineMargin + 2;
        const PixelTarget at{nullptr, 0, side, side, 0, 0, side - 1, side - 1, t.colour};
        std::vector<ThinPlot> plots;
        double points[13][2];
        EllipseCubics(key.x + m, key.y + m, w, h, points);
        ThinCubicsAaTo<true>(at, points, &plots);
        if (outlines_.size() >= kMostOutlines) {
            ThinPlotsBlend(t, plots, int(ix) - kOutlineMargin, int(iy) - kOutlineMargin);
            return true;
        }
        found = outlines_.emplace(key, std::move(plots)).first;
    }
    ThinPlotsBlend(t, found->second, int(ix) - kOutlineMargin, int(iy) - kOutlineMargin);
    return true;
}

void ThinPlotsBlend(const PixelTarget& t, const std::vector<ThinPlot>& plots, int dx, int dy) {
    for (const ThinPlot& p : plots) {
        const int x = p.x + dx, y = p.y + dy;
        if (x < t.left || x > t.right || y < t.top || y > t.bottom) continue;
        Cover(t.pixels[ptrdiff_t(y) * t.stride + x], t.colour, p.coverage);
    }
}

namespace {
// The share of a pixel on the inner side of an edge at signed distance e from its centre, the
// pixel's extent across the edge being s.
inline double EdgeShare(double e, double s) { return std::clamp(0.5 + e / s, 0.0, 1.0); }
// The share of a pixel a band leaves that reaches half each side of a centre line at across
// from the pixel's centre.
inline double BandShare(double across, double half, double s) {
    return std::max(0.0, EdgeShare(half - across, s) + EdgeShare(half + across, s) - 1);
}
inline void CoverShare(uint32_t& pixel, uint32_t colour, double share) {
    const uint32_t coverage = uint32_t(share * 255.0 + 0.5);
    if (coverage) Cover(pixel, colour, coverage);
}
// In 256ths of a pixel, so that a line moved by whole pixels has its pixels moved alike; past
// kFar the 256ths no longer add up exactly.
inline double Snapped(double v) { return std::round(v * 256.0) / 256.0; }
constexpr double kFar = 1 << 22;
inline bool Near(double v) { return std::abs(v) < kFar; }
} // namespace

bool WideLineAa(const PixelTarget& t, double x1, double y1, double x2, double y2, double width) {
    if (!(width > 0 && width < 64) || !(Near(x1) && Near(y1) && Near(x2) && Near(y2))) return false;
    if (t.left > t.right || t.top > t.bottom) return true;
    x1 = Snapped(x1), y1 = Snapped(y1), x2 = Snapped(x2), y2 = Snapped(y2);
    const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
    if (!(length > 0)) return true; // a point: nothing is drawn
    const double ux = dx / length, uy = dy / length, half = width / 2;
    // A pixel's extent across the line and along it.
    const double s = std::abs(ux) + std::abs(uy);
    const bool steep = std::abs(dy) > std::abs(dx);
    // Stepped along the major axis (a); across it (b) the band reaches reach pixels each side.
    const double a1 = steep ? y1 : x1, a2 = steep ? y2 : x2, b1 = steep ? x1 : y1;
    const double slope = steep ? dx / dy : dy / dx;
    const double reach = half * length / std::abs(steep ? dy : dx) + 1.5;
    const int majorLo = steep ? t.top : t.left, majorHi = steep ? t.bottom : t.right;
    const int minorLo = steep ? t.left : t.top, minorHi = steep ? t.right : t.bottom;
    const int from = std::max(majorLo, int(std::floor(std::min(a1, a2) - half - 1)));
    const int to = std::min(majorHi, int(std::ceil(std::max(a1, a2) + half + 1)));
    for (int a = from; a <= to; ++a) {
        const double centre = b1 + (a + 0.5 - a1) * slope;
        const int lo = std::max(minorLo, int(std::floor(centre - reach)));
        const int hi = std::min(minorHi, int(std::ceil(centre + reach)));
        for (int b = lo; b <= hi; ++b) {
            const int x = steep ? b : a, y = steep ? a : b;
            const double px = x + 0.5 - x1, py = y + 0.5 - y1;
            const double along = px * ux + py * uy, across = py * ux - px * uy;
            // Across the band, and along it between the flat ends.
            const double share =
                BandShare(across, half, s) * BandShare(along - length / 2, length / 2, s);
            CoverShare(t.pixels[ptrdiff_t(y) * t.stride + x], t.colour, share);
        }
    }
    return true;
}

bool WideCircleAa(const PixelTarget& t, double cx, double cy, double radius, double width) {
    if (!(width > 0 && width < 64) || !(radius > 0 && Near(radius)) || !(Near(cx) && Near(cy)))
        return false;
    if (t.left > t.right || t.top > t.bottom) return true;
    cx = Snapped(cx), cy = Snapped(cy), radius = Snapped(radius);
    const double half = width / 2;
    // Pixels whose centres lie within a pixel of the ring: the rows of the outer circle, in each
    // the span between it and the inner one.
    const double outer = radius + half + 1.5, inner = radius - half - 1.5;
    const int top = std::max(t.top, int(std::floor(cy - outer)));
    const int bottom = std::min(t.bottom, int(std::ceil(cy + outer)));
    auto plot = [&](int x, int y) {
        const double px = x + 0.5 - cx, py = y + 0.5 - cy;
        const double rho = std::hypot(px, py);
        const double across = rho - radius;
        const double s = rho > 0 ? (std::abs(px) + std::abs(py)) / rho : 1.0;
        CoverShare(t.pixels[ptrdiff_t(y) * t.stride + x], t.colour, BandShare(across, half, s));
    };
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) > outer) continue;
        const double far = std::sqrt(outer * outer - dy * dy);
        const double near =
            inner > 0 && std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : -1.0;
        const int left = std::max(t.left, int(std::floor(cx - far)));
        const int right = std::min(t.right, int(std::ceil(cx + far)));
        if (near < 0) {
            for (int x = left; x <= right; ++x)
                plot(x, y);
            continue;
        }
        // Left of the inner circle, then right of it.
        const int gapLeft = int(std::ceil(cx - near)), gapRight = int(std::floor(cx + near));
        for (int x = left; x <= std::min(right, gapLeft - 1); ++x)
            plot(x, y);
        for (int x = std::max(left, gapRight + 1); x <= right; ++x)
            plot(x, y);
    }
    return true;
}
