/*
 * Does the integer rectangle tests and the plane geometry on real coordinates, with no state kept
 * between calls. Real results meant for the screen are rounded through GeomPixel, so they follow
 * one rounding rule. Segment tests between pixel points stay in exact 64-bit integers, while
 * clipping works in doubles and rounds at the end. Degenerate input such as coinciding points or a
 * zero direction is caught before the divisions it would spoil.
 */
#include "engine/core/geometry.h"

#include "engine/core/units.h"

#include <algorithm>
#include <cmath>

namespace {
// Squared and plain quantities below this count as zero in the angle helpers.
constexpr double kGeomTolerance = 0.0004;
} // namespace

// ---- rectangles ---------------------------------------------------------------------------

ShortRect& ShortRectSetEmpty(ShortRect& rect) {
    rect = kShortRectEmpty;
    return rect;
}

int ShortRectIntersect(const ShortRect& a, ShortRect& b) {
    b.left = std::max(a.left, b.left);
    b.top = std::max(a.top, b.top);
    b.right = std::min(a.right, b.right);
    b.bottom = std::min(a.bottom, b.bottom);
    // A shared edge counts as empty: spans 0 to 10 and 10 to 20 leave left = right = 10, so the
    // result is 0.
    if (ShortRectIsEmpty(b)) {
        ShortRectSetEmpty(b);
        return 0;
    }
    return 1;
}

bool ShortRectOverlaps(const ShortRect& a, const ShortRect& b) {
    // The larger of the near edges must lie strictly before the smaller of the far edges, on both
    // axes.
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool ShortRectContainsPoint(const ShortPoint& point, const ShortRect& rect) {
    return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y &&
           point.y <= rect.bottom;
}

bool ShortRectContains(const ShortRect& a, const ShortRect& b) {
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

// ---- plane geometry -----------------------------------------------------------------------

bool GeomPointsEqual(const GeomPoint& a, const GeomPoint& b) { return a.x == b.x && a.y == b.y; }

int GeomAngleAtVertex(const GeomPoint& p0, const GeomPoint& vertex, const GeomPoint& q,
                      double* angle, double* t, double* cos, double* sin, int* side) {
    const double dX = p0.x - vertex.x, dY = p0.y - vertex.y;
    const double wX = q.x - vertex.x, wY = q.y - vertex.y;
    // Cross and dot are the sine and cosine of the angle, both multiplied by the two arm lengths.
    // Their ratio therefore gives the angle without measuring the arms.
    const double cross = dX * wY - dY * wX;
    const double dot = dX * wX + dY * wY;
    const double len2 = dX * dX + dY * dY;

    const int sideValue = std::fabs(cross) < kGeomTolerance ? 0 : (cross > 0 ? 1 : -1);
    if (side) *side = sideValue;
    // Outputs that cannot be computed still get defined values.
    if (std::fabs(len2) < kGeomTolerance) {
        if (t) *t = 0;
        if (cos) *cos = 1;
        if (sin) *sin = 0;
        if (angle) *angle = 0;
        return 0;
    }
    int result = 1;
    // The position along the first arm: 0 at the vertex, 1 at p0, negative behind the vertex.
    if (t) *t = dot / len2;
    if (cos || sin) {
        // This equals the product of the squared arm lengths, so with the first arm already
        // checked, a tiny value means q lies on the vertex.
        const double r2 = cross * cross + dot * dot;
        if (std::fabs(r2) < kGeomTolerance) {
            if (cos) *cos = 1;
            if (sin) *sin = 0;
            result = 0;
        } else {
            const double r = std::sqrt(r2);
            if (cos) *cos = dot / r;
            if (sin) *sin = cross / r;
        }
    }
    if (angle) {
        // A dot near zero is handled apart, because dividing by it would be unstable; the angle is
        // then a quarter turn with the sign of the cross product.
        if (std::fabs(dot) >= kGeomTolerance) {
            double a = std::atan(cross / dot);
            // atan covers only half the circle, so an angle wider than a quarter turn is shifted
            // by pi. For arms (1, 0) and (-1, 1), cross is 1 and dot is -1: atan gives -pi/4, and
            // adding pi gives 3pi/4.
            if (dot < 0) a += cross >= 0 ? kUnitsPi : -kUnitsPi;
            *angle = a;
        } else if (std::fabs(cross) >= kGeomTolerance) {
            *angle = cross > 0 ? 1.5707963267949 : -1.5707963267949;
        } else {
            *angle = 0;
            // Both arms' products vanish only when there is no direction to measure. The result
            // drops to 0 here only if the angle was asked for, as each output is judged
            // separately.
            result = 0;
        }
    }
    // A collinear q that coincides with the vertex or with p0 gives no usable side: the arc
    // through three points relies on this to refuse such triples.
    if (side && sideValue == 0) {
        const bool offVertex = std::fabs(dot) >= kGeomTolerance;
        // len2 - dot is len2 * (1 - t), which vanishes when a collinear q sits on p0.
        const bool offP0 = std::fabs(len2 - dot) >= kGeomTolerance;
        if (!offVertex || !offP0) result = 0;
    }
    return result;
}

double GeomPerpendicularFoot(const GeomPoint& p, GeomPoint& foot, const GeomPoint& origin,
                             double dx, double dy, double slope, bool clampStart, bool clampEnd) {
    if (dx == 0 && dy == 0) { // no direction: the line is its origin
        foot = origin;
        return 0;
    }
    if (dx != 0) {
        // The closed solution of the line and its perpendicular through p. With origin (0, 0),
        // slope 1 and p = (0, 2), both foot coordinates come to 1.
        const double m = slope, m2 = slope * slope, den = m2 + 1;
        foot.x = (m2 * origin.x - m * origin.y) / den + (m * p.y + p.x) / den;
        foot.y = (m2 * p.y + m * p.x) / den + (origin.y - m * origin.x) / den;
    } else {
        // A vertical line has no finite slope, so slope is not used here.
        foot = {origin.x, p.y};
    }
    // Divides by the larger component of the direction, which can't be zero here and loses the
    // least precision.
    const double t = (dx == 0 || std::fabs(dy) >= std::fabs(dx)) ? (foot.y - origin.y) / dy
                                                                 : (foot.x - origin.x) / dx;
    // The two clamps are independent: neither treats the line as endless, one alone makes it a
    // ray, both make it a segment.
    if (clampStart && t < 0) {
        foot = origin;
        return 0;
    }
    if (clampEnd && t > 1) {
        foot = {origin.x + dx, origin.y + dy};
        return 1;
    }
    return t;
}

int GeomRayExitPoint(const GeomPoint& p, const GeomPoint& q, double slope, const ShortRect& rect,
                     ShortPoint& out) {
    double x, y;
    if (p.x == q.x) {
        // Equal points give no direction, and out is left unwritten.
        if (p.y == q.y) return 0;
        x = p.x;
        y = p.y <= q.y ? rect.bottom : rect.top;
    } else if (p.y == q.y) {
        x = p.x <= q.x ? rect.right : rect.left;
        y = p.y;
    } else {
        const double intercept = p.y - p.x * slope;
        // First tries the vertical side that q points towards. If the line meets it above or below
        // the rectangle, the ray leaves through the top or bottom instead. From (0, 0) through (1,
        // 2) in a rectangle of ±10, x = 10 gives y = 20, so y becomes 10 and x becomes 5.
        x = p.x <= q.x ? rect.right : rect.left;
        y = x * slope + intercept;
        if (y < rect.top || y > rect.bottom) {
            y = p.y <= q.y ? rect.bottom : rect.top;
            x = (y - intercept) / slope;
        }
    }
    out = {GeomPixel(x), GeomPixel(y)};
    // Tested after rounding, so the answer describes the pixel actually returned.
    return ShortRectContainsPoint(out, rect) ? 1 : 0;
}

bool GeomSegmentsCross(const ShortPoint& a, const ShortPoint& b, const ShortPoint& c,
                       const ShortPoint& d) {
    // Coordinates reach ±30000, so differences need 17 bits and products 34.
    const int64_t rX = int64_t{b.x} - a.x, rY = int64_t{b.y} - a.y;
    const int64_t qX = int64_t{d.x} - c.x, qY = int64_t{d.y} - c.y;
    const int64_t wX = int64_t{a.x} - c.x, wY = int64_t{a.y} - c.y;
    const int64_t den = rX * qY - rY * qX;
    // Parallel segments end here, including those that lie on one line and overlap.
    if (den == 0) return false;
    // m / den is the meeting point's position along ab and o / den its position along cd. Both
    // must lie in 0 to 1, which is tested without dividing, so the comparison is exact and flips
    // for a negative den. For (0, 0)-(4, 4) and (0, 4)-(4, 0), den is -32 and both m and o are
    // -16: the midpoints.
    const int64_t m = qX * wY - qY * wX;
    const int64_t o = rX * wY - rY * wX;
    if (den > 0) return m >= 0 && m <= den && o >= 0 && o <= den;
    return m <= 0 && m >= den && o <= 0 && o >= den;
}

bool GeomSegmentHitsRect(const ShortRect& rect, const ShortPoint& a, const ShortPoint& b) {
    // An inverted rectangle (the empty value) holds nothing; its "edges" would span the plane.
    if (rect.left > rect.right || rect.top > rect.bottom) return false;
    if (ShortRectContainsPoint(a, rect) || ShortRectContainsPoint(b, rect)) return true;
    const ShortPoint tl{rect.left, rect.top}, tr{rect.right, rect.top};
    const ShortPoint bl{rect.left, rect.bottom}, br{rect.right, rect.bottom};
    // With both ends outside, the segment can reach the inside only across an edge.
    return GeomSegmentsCross(a, b, tl, tr) || GeomSegmentsCross(a, b, tl, bl) ||
           GeomSegmentsCross(a, b, tr, br) || GeomSegmentsCross(a, b, bl, br);
}

int GeomClipSegment(ShortPoint& a, ShortPoint& b, const ShortRect& rect) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(a.x) - rect.left,
                         static_cast<double>(rect.right) - a.x, static_cast<double>(a.y) - rect.top,
                         static_cast<double>(rect.bottom) - a.y};
    // The part of ab still inside, as fractions of its length; each side of the rectangle can only
    // narrow it.
    double t0 = 0, t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return 0; // parallel to this side and outside it
            continue;
        }
        const double r = q[i] / p[i];
        // A negative p means the segment is entering across this side, so r can raise the start; a
        // positive one means it is leaving, so r can lower the end. From (-10, 5) to (10, 5) with
        // left = 0, r is 10 / 20 = 0.5 and the clipped start is (0, 5).
        if (p[i] < 0) {
            if (r > t1) return 0;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return 0;
            t1 = std::min(t1, r);
        }
    }
    // Both ends are computed before either is stored, because each one needs the original a.
    const GeomPoint start{a.x + t0 * dx, a.y + t0 * dy};
    const GeomPoint end{a.x + t1 * dx, a.y + t1 * dy};
    a = GeomPixelPoint(start);
    b = GeomPixelPoint(end);
    return 1;
}

uint32_t GeomIntSqrt(uint32_t n) {
    // The double estimate corrected to the exact floor root, then rounded: n > r² + r means n
    // lies past (r + 0.5)².
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    // The 64-bit type matters here: for r = 65535 the square of r + 1 is 2^32, which 32 bits can't
    // hold.
    while ((r + 1) * (r + 1) <= n)
        ++r;
    // For n = 12 the root is 3 and the rest 3, so it stays 3; for n = 13 the rest is 4, so it
    // becomes 4.
    if (n - r * r > r) ++r;
    return static_cast<uint32_t>(r);
}
