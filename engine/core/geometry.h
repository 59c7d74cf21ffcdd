#pragma once
// Screen rectangles (16-bit), the real-to-pixel rule, and plane-geometry helpers shared by the
// object kinds. Real coordinates are sketch units (one unit is one pixel at 100 %).
#include <cstdint>

struct ShortRect {
    int16_t left, top, right, bottom;
    bool operator==(const ShortRect&) const = default;
};

struct ShortPoint {
    int16_t x, y;
    bool operator==(const ShortPoint&) const = default;
};

struct GeomPoint {
    double x, y;
};

// The union of any rectangle with the empty one is that rectangle.
constexpr ShortRect kShortRectEmpty = {32767, 32767, -32768, -32768};

// ---- the pixel rule ---------------------------------------------------------------------------

// Every real coordinate that becomes a screen coordinate goes through here: v >= 30000 gives
// 30000, v <= -30000 gives -30000, otherwise floor(v + 0.5). NaN gives 0, so an undefined value
// never turns into undefined behaviour.
// Inline, as the rectangle basics below: every frame of a drag runs them for each moving object.
inline int16_t GeomPixel(double v) {
    if (v >= 30000.0) return 30000;
    if (v <= -30000.0) return -30000;
    if (v != v) return 0; // NaN
    // floor(v + 0.5) without the library call.
    const double x = v + 0.5;
    int t = static_cast<int>(x);
    if (t > x) --t;
    return static_cast<int16_t>(t);
}
inline ShortPoint GeomPixelPoint(const GeomPoint& p) { return {GeomPixel(p.x), GeomPixel(p.y)}; }
// v clamped to the 16-bit range of screen coordinates.
inline int16_t GeomSaturate16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// ---- rectangles ---------------------------------------------------------------------------

ShortRect& ShortRectSetEmpty(ShortRect& rect);
// Empty when left >= right or top >= bottom.
inline bool ShortRectIsEmpty(const ShortRect& rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}
// Grows b to include a.
inline void ShortRectUnion(const ShortRect& a, ShortRect& b) {
    b.left = a.left < b.left ? a.left : b.left;
    b.top = a.top < b.top ? a.top : b.top;
    b.right = a.right > b.right ? a.right : b.right;
    b.bottom = a.bottom > b.bottom ? a.bottom : b.bottom;
}
// b becomes a ∩ b; when that is empty, b is set to the empty value and 0 is returned.
int ShortRectIntersect(const ShortRect& a, ShortRect& b);
// Touching edges do not overlap.
bool ShortRectOverlaps(const ShortRect& a, const ShortRect& b);
// Edges included.
bool ShortRectContainsPoint(const ShortPoint& point, const ShortRect& rect);
// True when a lies inside b (edges included).
bool ShortRectContains(const ShortRect& a, const ShortRect& b);
// left += dx, right -= dx, top += dy, bottom -= dy, each kept within 16 bits (saturating), so
// that an empty rectangle never wraps round into a huge one.
inline void ShortRectInset(ShortRect& rect, int dx, int dy) {
    rect.left = GeomSaturate16(int64_t(rect.left) + dx);
    rect.right = GeomSaturate16(int64_t(rect.right) - dx);
    rect.top = GeomSaturate16(int64_t(rect.top) + dy);
    rect.bottom = GeomSaturate16(int64_t(rect.bottom) - dy);
}

// ---- plane geometry -----------------------------------------------------------------------

bool GeomPointsEqual(const GeomPoint& a, const GeomPoint& b);

// The angle at vertex from the arm towards p0 to the arm towards q. Every output may be null.
// angle: signed, in (-pi, pi]; t: the parameter of q's projection along vertex -> p0;
// cos, sin: of the angle; side: the sign of the cross product (0 within tolerance).
// Returns 0 when the angle is undefined (p0 on the vertex, q on the vertex, or, when side is
// asked and q is collinear, q on the vertex or on p0).
int GeomAngleAtVertex(const GeomPoint& p0, const GeomPoint& vertex, const GeomPoint& q,
                      double* angle, double* t, double* cos, double* sin, int* side);

// The foot of the perpendicular from p onto the line through origin with direction (dx, dy)
// and slope dy/dx; returns its parameter t, clamped to 0 or 1 when asked (the foot then being
// the clamped end).
double GeomPerpendicularFoot(const GeomPoint& p, GeomPoint& foot, const GeomPoint& origin,
                             double dx, double dy, double slope, bool clampStart, bool clampEnd);

// Where the ray from p through q leaves rect (by the pixel rule); 1 when that point lies in
// the rectangle, 0 otherwise or when p equals q.
int GeomRayExitPoint(const GeomPoint& p, const GeomPoint& q, double slope, const ShortRect& rect,
                     ShortPoint& out);

// True when the segments ab and cd meet (touching counts; parallel segments never cross).
bool GeomSegmentsCross(const ShortPoint& a, const ShortPoint& b, const ShortPoint& c,
                       const ShortPoint& d);

// True when an end lies in the rectangle or the segment crosses one of its edges.
bool GeomSegmentHitsRect(const ShortRect& rect, const ShortPoint& a, const ShortPoint& b);

// Clips the segment ab to the rectangle in place; 0 when nothing of it is inside.
int GeomClipSegment(ShortPoint& a, ShortPoint& b, const ShortRect& rect);

// The integer square root, rounded to nearest.
uint32_t GeomIntSqrt(uint32_t n);
