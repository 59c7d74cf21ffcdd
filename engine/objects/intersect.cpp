/*
 * Computes meeting points of lines and circles in plain doubles, using parameters along a line
 * that are 0 at its first point and 1 at its second. Each routine first rejects inputs without a
 * solution, then picks a root by choice, then applies the limits of segments, rays and arcs, and
 * writes the result last. Arc limits are tested through a pseudo-angle, so a range and the angle
 * tested against it must share that scale. Many comparisons are written negated so that a NaN
 * fails them.
 */
#include "engine/objects/intersect.h"

#include <algorithm>
#include <cmath>

double GeomPseudoAngle(const GeomPoint& centre, const GeomPoint& point) {
    const double dx = point.x - centre.x, dy = point.y - centre.y;
    const double a = std::fabs(dx), b = std::fabs(dy);
    if (!(a > 0) && !(b > 0)) return 0; // the centre itself (or NaN): no direction
    // Within a quadrant v runs from 0 on the horizontal axis to 2 on the vertical one, and the
    // returns below mirror or shift it. Offset (2, 1) gives 0.5, (1, 1) gives 1 and (1, 2) gives
    // 1.5; (2, -1) gives 8 - 0.5 = 7.5.
    const double v = a > b ? b / a : 2 - a / b;
    if (dx >= 0 && dy >= 0) return v;
    if (dx >= 0) return 8 - v;
    if (dy > 0) return 4 - v;
    return 4 + v;
}

bool GeomAngleInRange(const GeomPoint& centre, const GeomPoint& p, double start, double end) {
    double a = GeomPseudoAngle(centre, p);
    // A range that passes through 0 ends above 8, so an angle below start is tried one turn later.
    // With start 7 and end 9, an angle of 0.5 becomes 8.5 and is inside.
    if (a < start) a += 8;
    return a <= end;
}

bool GeomAngleInArc(const GeomPoint& p, const CurveRef& arc) {
    return GeomAngleInRange({arc.cx, arc.cy}, p, arc.psStart, arc.psEnd);
}

bool GeomPointNearLine(const ShortPoint& point, const LineRecord& line) {
    const double ux = line.x1 - line.x0, uy = line.y1 - line.y0;
    const double cross = ux * (point.y - line.y0) - uy * (point.x - line.x0);
    // The cross product is the distance times the line's length, so comparing squares tests
    // distance < 4 without a root or a division. If P0 and P1 coincide, both sides are 0 and the
    // answer is false.
    return 16 * (ux * ux + uy * uy) > cross * cross;
}

int GeomLineLine(const LineRecord& l1, int shape1, const LineRecord& l2, int shape2,
                 GeomPoint* out) {
    const double det = l1.x0 * l2.dy - l1.dy * l2.x0 - l2.dy * l1.x1 + l1.dy * l2.x1;
    if (!(std::fabs(det) >= 1e-8)) return 0; // parallel, even when they coincide
    // For (0,0)-(4,0) and (2,-1)-(2,1), det is -8 and t1 is -4 / -8 = 0.5, which gives the point
    // (2, 0).
    const double t1 = (l1.x0 * l2.dy + l2.x0 * (l1.y0 - l2.y1) + l2.x1 * (l2.y0 - l1.y0)) / det;
    if (shape1 == ShapeSegment && !(t1 >= 0 && t1 <= 1)) return 0;
    if (shape1 == ShapeRay && !(t1 >= 0)) return 0;
    // The second line's parameter matters only if that line has an end, so it is left uncomputed
    // for an unlimited one.
    if (shape2 == ShapeSegment || shape2 == ShapeRay) {
        const double t2 =
            -(l1.x0 * (l2.y0 - l1.y1) + l1.x1 * (l1.y0 - l2.y0) + l1.dy * l2.x0) / det;
        if (!(t2 >= 0)) return 0;
        if (shape2 == ShapeSegment && !(t2 <= 1)) return 0;
    }
    const GeomPoint p{l1.x0 + t1 * l1.dx, l1.y0 + t1 * l1.dy};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
    if (out) *out = p;
    return 1;
}

int GeomLineCircle(const LineRecord& line, int shape, const CurveRef& curve, int choice,
                   GeomPoint* out) {
    // An arc's direction flips the meaning of choice; a full circle takes it as given.
    const double f = curve.isArc ? curve.circular : 1;
    const double r = curve.r;
    // A line whose distance from the centre lies between these radii counts as a tangent, so
    // rounding does not make a touching line miss. The clamp keeps a tiny radius from giving a
    // negative inner one.
    const double inner = std::max(r - 0.0002, 0.0), outer = r + 0.0002;
    GeomPoint lowRoot, highRoot;
    double lowParam, highParam, d;
    if (line.dx == 0 && line.dy == 0) return 0; // no direction: no parameters for the roots
    if (line.dx == 0) {
        const double dd = (curve.cx - line.x0) * (curve.cx - line.x0);
        if (!(dd <= outer * outer)) return 0;
        // With r = 5 and a distance of 5.0001, dd is over inner squared, so h is 0 and both roots
        // coincide. This also keeps the root's argument from going negative.
        const double h = dd <= inner * inner ? std::sqrt(r * r - dd) : 0;
        d = line.dy;
        lowRoot = {line.x0, curve.cy - h};
        highRoot = {line.x0, curve.cy + h};
        lowParam = (lowRoot.y - line.y0) / d;
        highParam = (highRoot.y - line.y0) / d;
    } else {
        // The line as a function over the axis along which it varies more.
        const bool overY = std::fabs(line.slope) > 1;
        double g, k, u0, w0, origin;
        if (overY) {
            g = line.dx / line.dy;
            k = line.x0 - g * line.y0;
            u0 = curve.cy;
            w0 = curve.cx;
            d = line.dy;
            origin = line.y0;
        } else {
            g = line.slope;
            k = line.y0 - g * line.x0;
            u0 = curve.cx;
            w0 = curve.cy;
            d = line.dx;
            origin = line.x0;
        }
        // Putting w = g * u + k into the circle's equation gives a quadratic in u with leading
        // coefficient g * g + 1; a2 is twice that, so the discriminant is b * b - 2 * a2 * c. For
        // y = 3 and a circle of radius 5 about the origin, it is 64 and u is -4 or 4.
        const double ff = k - w0;
        const double a2 = 2 * (g * g + 1);
        const double b = 2 * g * ff - 2 * u0;
        // Taken with three radii: outer decides whether the line meets the circle at all, inner
        // whether there are two roots, and r itself gives their positions.
        auto c = [&](double rho) { return ff * ff + u0 * u0 - rho * rho; };
        if (!(b * b - 2 * a2 * c(outer) >= 0)) return 0;
        double u1, u2;
        if (b * b - 2 * a2 * c(inner) > 0) {
            const double s = std::sqrt(b * b - 2 * a2 * c(r));
            u1 = (-b - s) / a2;
            u2 = (s - b) / a2;
        } else {
            u1 = u2 = -b / a2; // a tangent
        }
        auto at = [&](double u) {
            const double w = g * u + k;
            return overY ? GeomPoint{w, u} : GeomPoint{u, w};
        };
        lowRoot = at(u1);
        highRoot = at(u2);
        lowParam = (u1 - origin) / d;
        highParam = (u2 - origin) / d;
    }
    // Sorting by parameter makes the low root the first one met going from P0 to P1, whichever
    // axis was solved over and whatever the sign of d.
    if (lowParam > highParam) {
        std::swap(lowRoot, highRoot);
        std::swap(lowParam, highParam);
    }
    // A tolerance of 0.00005 in coordinates, turned into parameter units, so a meeting point right
    // at a segment's end is not lost to rounding.
    const double e = std::fabs(0.00005 / d);
    // Choice 1 on a circle takes the low root; on an arc with circular -1 it takes the high one,
    // and choice -1 the low one.
    const bool low = choice * f == 1;
    const GeomPoint p = low ? lowRoot : highRoot;
    const double t = low ? lowParam : highParam;
    if ((shape == ShapeSegment || shape == ShapeRay) && !(t >= -e)) return 0;
    if (shape == ShapeSegment && !(t <= 1 + e)) return 0;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
    if (curve.isArc && !GeomAngleInArc(p, curve)) return 0;
    if (out) *out = p;
    return 1;
}

namespace {
// Relative to the size of the coordinates: circles closer than this are one circle, and a
// meeting point is on a circle when this close to it.
constexpr double kCoincidentCircles = 1e-9;

// Distance from the circumference, the same for points inside and outside.
double OffCircle(const GeomPoint& p, const CurveRef& c) {
    return std::fabs(std::hypot(p.x - c.cx, p.y - c.cy) - c.r);
}
} // namespace

int GeomCircleCircle(const CurveRef& c1, const CurveRef& c2, int choice, GeomPoint* out) {
    const double dx = c2.cx - c1.cx, dy = c2.cy - c1.cy;
    const double q = dx * dx + dy * dy;
    const double r1 = c1.r, r2 = c2.r;
    // Not negative exactly when the centre distance lies between |r1 - r2| and r1 + r2, which is
    // when the circles meet.
    const double e = -((r1 - r2) * (r1 - r2) - q) * ((r1 + r2) * (r1 + r2) - q);
    if (2 * q == 0 || !(e >= 0)) return 0; // concentric, apart or nested
    // Circles equal within rounding are the coincident case: l and e below are then rounding
    // noise over a q near 0, which puts "meeting points" pixels off both circles.
    const double tol = kCoincidentCircles * std::max({1.0, std::fabs(c1.cx), std::fabs(c1.cy),
                                                      std::fabs(c2.cx), std::fabs(c2.cy), r1, r2});
    if (q <= tol * tol && std::fabs(r1 - r2) <= tol) return 0;
    // l / (2 * q) is the share of the way from c1 to c2 at which the common chord crosses. For
    // radii 5 about (0, 0) and (6, 0), l is 36, q is 36 and s is 48, so choice 1 gives (3, -4) and
    // the other (3, 4). Swapping the circles swaps the two points, so callers must keep their
    // order.
    const double l = r1 * r1 + q - r2 * r2;
    const double s = std::sqrt(e);
    GeomPoint p;
    if (choice == 1)
        p = {c1.cx + (l * dx + s * dy) / (2 * q), c1.cy + (l * dy - s * dx) / (2 * q)};
    else
        p = {c1.cx + (l * dx - s * dy) / (2 * q), c1.cy + (l * dy + s * dx) / (2 * q)};
    // The arithmetic's error indicator: an overflow or invalid operation shows in the result.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
    // Only a point on both circles is a meeting point.
    if (!(OffCircle(p, c1) <= tol && OffCircle(p, c2) <= tol)) return 0;
    if (c1.isArc && !GeomAngleInArc(p, c1)) return 0;
    if (c2.isArc && !GeomAngleInArc(p, c2)) return 0;
    if (out) *out = p;
    return 1;
}
