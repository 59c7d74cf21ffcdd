// The pure geometry of arcs: construction from points, bounds by octants, the outline path,
// the rectangle test and the conic point iterator. No object records here.
#include "engine/core/type_table.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/intersect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Builds arc data from points, derives pixel values and bounds from it, and answers outline and
// rectangle questions about the result. A construction fills centre, radius, angles and end
// points; ArcDataBounds then derives pixels, pseudo-angles and arc length and marks the cache
// stale, and ArcDataCache works out how the outline splits between straight sides and arc.
// ArcDataPointAt and ArcDataNearest read that cache, so they come last, while GeomArcInRect needs
// just the pixel values and pseudo-angles. Angles grow from start to end throughout, and the
// circular flag turns the outline parameter round when the defining points ran the other way. The
// conic stepper at the end is independent of all this.
constexpr double kTwoPi = kCircleTwoPi;

bool InRange(double v) { return v >= -30000 && v <= 30000; } // NaN is out of range

// The tolerance is absolute and applies to each axis separately.
bool NearlyEqual(const GeomPoint& a, const GeomPoint& b) {
    return std::fabs(a.x - b.x) < 1e-7 && std::fabs(a.y - b.y) < 1e-7;
}

// Direction of p about c, like atan2 in sketch coordinates; false when p is on c.
bool AngleAbout(const GeomPoint& c, const GeomPoint& p, double* angle) {
    // The helper point 100 to the right of c fixes the zero direction.
    return GeomAngleAtVertex({c.x + 100, c.y}, c, p, angle, nullptr, nullptr, nullptr, nullptr) !=
           0;
}

double Dist(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }

bool IsDegenerate(const ArcData& arc) { return arc.circular == 0; }

ShortRect RectAround(const ShortPoint& a, const ShortPoint& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
} // namespace

// The arc runs counter-clockwise on the screen from p1, but stored angles grow clockwise. So the
// projected p2 becomes the start, p1 the end, and circular is -1, which makes ArcDataPointAt give
// p1 at parameter 0.
bool ArcDataFromCircle(ArcData& arc, const GeomPoint& c, const GeomPoint& p1, const GeomPoint& p2) {
    const double r = Dist(c.x, c.y, p1.x, p1.y), d = Dist(c.x, c.y, p2.x, p2.y);
    // Either distance being zero leaves no direction from the centre, and d is a divisor below.
    if (!(d != 0 && r != 0)) return false;
    // Moves p2 along its ray to radius r. With c at (0, 0), p1 at (3, 4) and p2 at (0, 10), r is
    // 5, d is 10 and q is (0, 5).
    const GeomPoint q{c.x + (p2.x - c.x) * r / d, c.y + (p2.y - c.y) * r / d};
    if (NearlyEqual(q, p1) || NearlyEqual(q, c) || NearlyEqual(p1, c)) return false;
    double a1 = 0, a2 = 0;
    AngleAbout(c, p1, &a1);
    AngleAbout(c, q, &a2);
    arc.cx = c.x;
    arc.cy = c.y;
    arc.r = r;
    arc.endAngle = a1;
    arc.startAngle = a2;
    arc.circular = -1;
    arc.sx = q.x;
    arc.sy = q.y;
    arc.ex = p1.x;
    arc.ey = p1.y;
    return true;
}

// A nonzero side flag gives a true arc. Flag 0 gives the straight form, which exists just when b
// lies between the other two points.
bool ArcDataThreePoint(ArcData& arc, const GeomPoint& a, const GeomPoint& b, const GeomPoint& c) {
    int flag = 0;
    bool exists;
    // The side of B from the line C→A; refuses A on C and B collinear at A or at C.
    if (!GeomAngleAtVertex(a, c, b, nullptr, nullptr, nullptr, nullptr, &flag)) {
        exists = false;
    } else {
        if (flag != 0) {
            // The centre is where the perpendicular bisectors of AB and BC meet, solved about A:
            // the bisectors' slopes would magnify the rounding of a nearly level chord.
            const double bx = b.x - a.x, by = b.y - a.y, qx = c.x - a.x, qy = c.y - a.y;
            // Twice the cross product of AB and AC. For a (0, 0), b (1, 1), c (2, 0): d = -4, b2 =
            // 2, q2 = 4, so the centre is (1, 0) and the radius 1.
            const double d = 2 * (bx * qy - by * qx);
            const double b2 = bx * bx + by * by, q2 = qx * qx + qy * qy;
            const double cx = a.x + (qy * b2 - by * q2) / d;
            const double cy = a.y + (bx * q2 - qx * b2) / d;
            const double r = Dist(a.x, a.y, cx, cy);
            // Too large (or not finite: nearly parallel bisectors): kept straight.
            if (!(r <= 30000) || !InRange(cx) || !InRange(cy)) {
                flag = 0;
            } else {
                double aa = 0, ac = 0;
                AngleAbout({cx, cy}, a, &aa);
                AngleAbout({cx, cy}, c, &ac);
                arc.cx = cx;
                arc.cy = cy;
                arc.r = r;
                // With a negative flag the growing angle passes B when going from C to A, so the
                // two ends trade places. The points are swapped to match further down.
                arc.startAngle = flag < 0 ? ac : aa;
                arc.endAngle = flag < 0 ? aa : ac;
            }
        }
        // Tested again instead of using an else, because an oversized circle has just been turned
        // into the straight case above.
        if (flag == 0) {
            // B strictly between A and C.
            if (std::fabs(a.x - b.x) >= 0.5)
                exists = (a.x - b.x) * (b.x - c.x) > 0;
            else
                exists = (a.y - b.y) * (b.y - c.y) > 0;
            // Straight form: r and startAngle hold the x and y of the end point here, not a radius
            // and an angle.
            arc.cx = a.x;
            arc.cy = a.y;
            arc.r = c.x;
            arc.startAngle = c.y;
        } else {
            exists = true;
        }
    }
    arc.circular = flag;
    arc.sx = a.x;
    arc.sy = a.y;
    arc.ex = c.x;
    arc.ey = c.y;
    // Keeps sx, sy at startAngle and ex, ey at endAngle, which the bounds and the outline path
    // rely on.
    if (flag == -1) {
        std::swap(arc.sx, arc.ex);
        std::swap(arc.sy, arc.ey);
    }
    return exists;
}

// Bounds and stamp are written only on success; after a false return some pixel fields may already
// be new while bounds still holds the caller's old value.
bool ArcDataBounds(ArcData& arc, int type, bool recomputePoints, uint32_t recomputeCount,
                   ShortRect& bounds) {
    ShortRect b;
    if (IsDegenerate(arc)) {
        // In the straight form r and startAngle are the end point's coordinates, so they get the
        // same range test.
        if (!InRange(arc.cx) || !InRange(arc.cy) || !InRange(arc.r) || !InRange(arc.startAngle))
            return false;
        // The start and end points follow the segment: images and restored states set only
        // the leading doubles.
        arc.sx = arc.cx;
        arc.sy = arc.cy;
        arc.ex = arc.r;
        arc.ey = arc.startAngle;
        arc.psx = GeomPixel(arc.cx);
        arc.psy = GeomPixel(arc.cy);
        arc.pex = GeomPixel(arc.r);
        arc.pey = GeomPixel(arc.startAngle);
        b = RectAround({arc.psx, arc.psy}, {arc.pex, arc.pey});
    } else {
        if (!InRange(arc.cx) || !InRange(arc.cy) || !InRange(arc.r)) return false;
        arc.pcx = GeomPixel(arc.cx);
        arc.pcy = GeomPixel(arc.cy);
        arc.pr = GeomPixel(arc.r);
        // Without recomputePoints the stored end points are kept as the construction left them,
        // free of cosine and sine rounding. With it they follow from centre, radius and angles.
        if (recomputePoints) {
            arc.sx = arc.cx + arc.r * std::cos(arc.startAngle);
            arc.sy = arc.cy + arc.r * std::sin(arc.startAngle);
        }
        if (!InRange(arc.sx) || !InRange(arc.sy)) return false;
        arc.psx = GeomPixel(arc.sx);
        arc.psy = GeomPixel(arc.sy);
        // An end on the centre has no direction, so no pseudo-angle could be formed from it.
        if (arc.sx == arc.cx && arc.sy == arc.cy) return false;
        if (recomputePoints) {
            arc.ex = arc.cx + arc.r * std::cos(arc.endAngle);
            arc.ey = arc.cy + arc.r * std::sin(arc.endAngle);
        }
        if (!InRange(arc.ex) || !InRange(arc.ey)) return false;
        arc.pex = GeomPixel(arc.ex);
        arc.pey = GeomPixel(arc.ey);
        if (arc.ex == arc.cx && arc.ey == arc.cy) return false;
        const GeomPoint centre{arc.cx, arc.cy};
        const double ps = GeomPseudoAngle(centre, {arc.sx, arc.sy});
        double pe = GeomPseudoAngle(centre, {arc.ex, arc.ey});
        // One turn is 8 pseudo-angle units. Lifting the end by a turn keeps start <= end for arcs
        // that cross the zero direction: start 7 and end 1 become 7 and 9.
        if (pe < ps) pe += 8;
        arc.psStart = ps;
        arc.psEnd = pe;
        const double r = arc.r;
        // The circle's extremes lie at pseudo-angles 0 (right), 2 (bottom), 4 (left) and 6 (top),
        // and again 8 higher. Where the arc passes one, centre and radius give that bound;
        // otherwise the outer end point does. An arc from 3 to 5 passes 4, so its left bound is cx
        // - r.
        b.left = (ps < 4 && 4 < pe) || pe > 12 ? GeomPixel(arc.cx - r) : std::min(arc.psx, arc.pex);
        b.right = pe > 8 ? GeomPixel(arc.cx + r + 1) : std::max(arc.psx, arc.pex);
        b.bottom =
            (ps < 2 && 2 < pe) || pe > 10 ? GeomPixel(arc.cy + r + 1) : std::max(arc.psy, arc.pey);
        b.top = (ps < 6 && 6 < pe) || pe > 14 ? GeomPixel(arc.cy - r) : std::min(arc.psy, arc.pey);
        // A sector reaches its centre, which may lie outside the box of the arc itself.
        if (type == TypeArcSector) {
            b.left = std::min(b.left, arc.pcx);
            b.top = std::min(b.top, arc.pcy);
            b.right = std::max(b.right, arc.pcx);
            b.bottom = std::max(b.bottom, arc.pcy);
        }
        // The angles wrap like atan2, so a negative difference means the arc crosses the wrap:
        // start 3 and end -2 give -5 + 2π, about 1.28.
        double sweep = arc.endAngle - arc.startAngle;
        if (sweep < 0) sweep += kTwoPi;
        arc.sweep = sweep;
        arc.arcLength = sweep * r;
    }
    // A negative inset grows the box by two pixels on each side.
    ShortRectInset(b, -2, -2);
    bounds = b;
    // One less than the current count marks the cache as stale, so the next ArcDataCache call with
    // this count does the work. The subtraction is unsigned and wraps at a count of 0.
    arc.stamp = static_cast<int32_t>(recomputeCount - 1);
    return true;
}

// For a true arc this uses arcLength as ArcDataBounds left it, so that must have run since the
// last change of the arc.
void ArcDataCache(ArcData& arc, int type, uint32_t recomputeCount) {
    if (arc.stamp == static_cast<int32_t>(recomputeCount)) return;
    if (IsDegenerate(arc)) {
        arc.sweep = 0;
        arc.straightHalf = 0;
        arc.arcLength = arc.perimeter = Dist(arc.cx, arc.cy, arc.r, arc.startAngle);
    } else {
        if (type == TypeArcSector) {
            arc.straightHalf = arc.r;
        } else if (type == TypeArcSegment) {
            const double a0 = arc.startAngle, a1 = arc.endAngle;
            // The centre is left out of both points because it cancels in the chord's length.
            arc.straightHalf = Dist(arc.r * std::cos(a0), arc.r * std::sin(a0),
                                    arc.r * std::cos(a1), arc.r * std::sin(a1)) /
                               2;
        } else {
            arc.straightHalf = 0;
        }
        arc.perimeter = 2 * arc.straightHalf + arc.arcLength;
    }
    // f is the share of the outline taken by each straight side. A sector with r = 10 and sweep 2
    // has arc length 20 and perimeter 40, so f is 0.25: the first quarter runs from centre to
    // start, the middle half is the arc, and the last quarter returns to the centre. Zero
    // perimeter gives f = 0 instead of a division by zero.
    arc.f = arc.perimeter == 0 ? 0 : arc.straightHalf / arc.perimeter;
    arc.oneMinusF = 1 - arc.f;
    arc.stamp = static_cast<int32_t>(recomputeCount);
}

namespace {
// The base point of an interior's straight sides.
GeomPoint ArcBasePoint(const ArcData& arc, int type) {
    // For a segment the base is the chord's middle, so each half of the chord has the length
    // straightHalf and the parameter stays proportional to distance.
    if (type == TypeArcSector) return {arc.cx, arc.cy};
    return {(arc.sx + arc.ex) / 2, (arc.sy + arc.ey) / 2};
}
} // namespace

GeomPoint ArcDataPointAt(const ArcData& arc, int type, double t) {
    if (IsDegenerate(arc))
        return {arc.cx + t * (arc.r - arc.cx), arc.cy + t * (arc.startAngle - arc.cy)};
    // Straight forms have already returned, so this reverses exactly the arcs whose start is the
    // last defining point.
    double u = arc.circular < 1 ? 1 - t : t;
    const double f = arc.f;
    // A plain arc has no straight parts to extend onto: a parameter past an end gives the end.
    if (f == 0) u = std::clamp(u, 0.0, 1.0);
    // The small margin lets a parameter that rounding pushed just off a corner still give the
    // exact end point. The two tests below also keep the division by 1 - 2 * f from being reached
    // when f is 0.5, as for a sector with zero sweep.
    if (f - 1e-10 <= u && u <= 1 - f + 1e-10) {
        if (u <= f) return {arc.sx, arc.sy};
        if (u >= 1 - f) return {arc.ex, arc.ey};
        const double a = arc.startAngle + arc.sweep * (u - f) / (1 - 2 * f);
        return {arc.cx + arc.r * std::cos(a), arc.cy + arc.r * std::sin(a)};
    }
    const GeomPoint base = ArcBasePoint(arc, type);
    if (u >= f) {
        // Falls from 1 at the arc's end to 0 at the base: with f = 0.25, u = 0.9 gives 0.4. Beyond
        // u = 1 it turns negative and the point runs on past the base. f is not 0 here, since the
        // clamp above sends that case into the arc branch.
        const double k = (1 - u) / f;
        return {base.x + k * (arc.ex - base.x), base.y + k * (arc.ey - base.y)};
    }
    const double k = u / f;
    return {base.x + k * (arc.sx - base.x), base.y + k * (arc.sy - base.y)};
}

namespace {
// The result is read by callers as the fraction of the way from the first point to the second.
double FootOn(const GeomPoint& p, const GeomPoint& from, const GeomPoint& to, GeomPoint& foot) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    return GeomPerpendicularFoot(p, foot, from, dx, dy, dy / dx, true, true);
}
double Dist2(const GeomPoint& a, const GeomPoint& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}
} // namespace

// Starts from the arc's start point, improves on it by direction, then lets the straight sides
// compete. The parameter is built in start-to-end order and turned round at the end, to agree with
// ArcDataPointAt.
double ArcDataNearest(const ArcData& arc, int type, const GeomPoint& p, GeomPoint& nearest) {
    if (IsDegenerate(arc)) {
        return FootOn(p, {arc.cx, arc.cy}, {arc.r, arc.startAngle}, nearest);
    }
    const double f = arc.f;
    GeomPoint best{arc.sx, arc.sy};
    double t = f;
    double phi = 0;
    // When p is the centre itself, every arc point is equally far and the start point stands.
    if (AngleAbout({arc.cx, arc.cy}, p, &phi)) {
        const double a0 = arc.startAngle;
        double a = arc.endAngle;
        if (a < a0) a += kTwoPi;
        // Lifts the direction to a0 or above so that one comparison with the end decides whether
        // it falls inside the arc.
        if (phi < a0) phi += kTwoPi;
        if (phi <= a) {
            best = {arc.cx + arc.r * std::cos(phi), arc.cy + arc.r * std::sin(phi)};
            // A zero sweep has no inside: the start stands for the whole arc.
            t = a > a0 ? f + (1 - 2 * f) * (phi - a0) / (a - a0) : f;
        } else if (!(a0 - (phi - kTwoPi) <= phi - a)) {
            // Outside the sweep the nearer end in angle wins, and a tie goes to the start. With
            // the arc from 0 to 1 and phi = 2, the end is 1 away and the start about 4.28, so the
            // end is taken.
            best = {arc.ex, arc.ey};
            t = 1 - f;
        }
    }
    if (type != TypeArc) {
        const GeomPoint base = ArcBasePoint(arc, type);
        double d2 = Dist2(best, p);
        GeomPoint foot;
        double c = FootOn(p, base, {arc.sx, arc.sy}, foot);
        // Strictly less, so on equal distance the earlier candidate is kept.
        if (Dist2(foot, p) < d2) {
            best = foot;
            t = c * f;
            d2 = Dist2(foot, p);
        }
        c = FootOn(p, base, {arc.ex, arc.ey}, foot);
        if (Dist2(foot, p) < d2) {
            best = foot;
            // The fraction counts from the base, which on this side is the outline's end, so it is
            // taken off 1.
            t = 1 - c * f;
        }
    }
    if (arc.circular < 0) t = 1 - t;
    nearest = best;
    return t;
}

bool ArcChordSide(const ShortPoint& s, const ShortPoint& e, const ShortPoint& p) {
    // Differences of 16-bit coordinates reach 65535 and their products pass 32 bits, hence the
    // 64-bit arithmetic.
    const int64_t ux = int64_t{s.x} - e.x, uy = int64_t{s.y} - e.y;
    const int64_t wx = int64_t{p.x} - e.x, wy = int64_t{p.y} - e.y;
    // Cross product of the chord and the vector from e to p. For s (10, 0), e (0, 0), p (5, 5) it
    // is 50, so p is on the arc's side; a point on the chord gives 0 and false.
    return ux * wy - uy * wx > 0;
}

// Goes from cheap rejections and end points to circle crossings, then straight sides, and last to
// containment. The order matters, because the final corner test is valid only once crossings have
// been ruled out.
bool GeomArcInRect(const ShortRect& rect, const ArcData& arc, int type) {
    const int r = arc.pr, cx = arc.pcx, cy = arc.pcy;
    if (!GeomDiscMeetsRect(rect, r, cx, cy)) return false;
    const ShortPoint ps{arc.psx, arc.psy}, pe{arc.pex, arc.pey}, pc{arc.pcx, arc.pcy};
    if (ShortRectContainsPoint(ps, rect) || ShortRectContainsPoint(pe, rect)) return true;
    const int64_t r2 = int64_t{r} * r;
    auto d2 = [&](int x, int y) {
        const int64_t dx = int64_t{x} - cx, dy = int64_t{y} - cy;
        return dx * dx + dy * dy;
    };
    // With all four corners strictly inside the circle the whole rectangle is, so a bare arc
    // cannot touch it. Sectors and segments go on, since their interior may cover it.
    if (type == TypeArc && d2(rect.left, rect.top) < r2 && d2(rect.right, rect.top) < r2 &&
        d2(rect.left, rect.bottom) < r2 && d2(rect.right, rect.bottom) < r2)
        return false;
    const GeomPoint centre{double(cx), double(cy)};
    // Edges: {fixed coordinate, is horizontal, from, to}.
    struct Edge {
        int fixed;
        bool horizontal;
        int from, to;
    };
    const Edge edges[4] = {{rect.top, true, rect.left, rect.right},
                           {rect.bottom, true, rect.left, rect.right},
                           {rect.left, false, rect.top, rect.bottom},
                           {rect.right, false, rect.top, rect.bottom}};
    for (const Edge& e : edges) {
        const int64_t d = int64_t{e.fixed} - (e.horizontal ? cy : cx);
        if (d * d > r2) continue;
        // Half the chord that the edge's line cuts from the circle: r = 5 at distance 3 gives 4,
        // so the crossings lie 4 either side of the centre.
        const double h = std::sqrt(double(r2 - d * d));
        const double along = e.horizontal ? cx : cy;
        for (double v : {along - h, along + h}) {
            if (v < e.from || v > e.to) continue;
            const GeomPoint q =
                e.horizontal ? GeomPoint{v, double(e.fixed)} : GeomPoint{double(e.fixed), v};
            // A crossing of the full circle counts only within the arc's own pseudo-angle range.
            if (GeomAngleInRange(centre, q, arc.psStart, arc.psEnd)) return true;
        }
    }
    if (type == TypeArc) return false;
    for (const Edge& e : edges) {
        const int64_t d = int64_t{e.fixed} - (e.horizontal ? cy : cx);
        // Radii and chord stay within the disc, so an edge whose line misses the circle cannot
        // cross them.
        if (d * d > r2) continue;
        const ShortPoint a = e.horizontal ? ShortPoint{int16_t(e.from), int16_t(e.fixed)}
                                          : ShortPoint{int16_t(e.fixed), int16_t(e.from)};
        const ShortPoint b = e.horizontal ? ShortPoint{int16_t(e.to), int16_t(e.fixed)}
                                          : ShortPoint{int16_t(e.fixed), int16_t(e.to)};
        if (type == TypeArcSector) {
            if (GeomSegmentsCross(a, b, pc, ps) || GeomSegmentsCross(a, b, pc, pe)) return true;
        } else if (GeomSegmentsCross(a, b, ps, pe)) {
            return true;
        }
    }
    // No side crosses the rectangle and no end lies in it: either the rectangle lies inside
    // the region, or they do not meet. Its corner decides, but only inside the disc: outside
    // it the corner can be on the region's side while the rectangle misses the region.
    const ShortPoint corner{rect.left, rect.top};
    if (d2(corner.x, corner.y) > r2) return false;
    // Inside the disc a sector is bounded by its angles alone, and a segment by its chord alone.
    if (type == TypeArcSector)
        return GeomAngleInRange(centre, {double(corner.x), double(corner.y)}, arc.psStart,
                                arc.psEnd);
    return ArcChordSide(ps, pe, corner);
}

// ---- conic point iterator ------------------------------------------------------------------

void ConicStepInit(ConicStepper& st) {
    // The sweep is kept at or below zero because the stepper holds the sine negated; the drawn
    // angle still grows from a0 to a1. For a0 = 3 and a1 = -2 the difference 5 becomes about
    // -1.28.
    double sweep = st.a0 - st.a1;
    if (sweep > 0) sweep = -(kTwoPi - sweep);
    st.sweep = sweep;
    const double steps = std::fabs(sweep) * (st.rx + st.ry) * 0.125;
    // About one step per four units of length: a full circle of radius 100 gives 157. The cap,
    // which also catches NaN, is applied before the cast, as converting such values to int is
    // undefined; the floor of 4 keeps small arcs from collapsing.
    int n = steps >= 1024 || !(steps == steps) ? 1024 : static_cast<int>(steps);
    st.n = std::max(n, 4);
    st.k = 0;
    st.stepCos = std::cos(sweep / st.n);
    st.stepSin = std::sin(sweep / st.n);
    st.c = std::cos(st.a0);
    st.s = -std::sin(st.a0);
    st.startX = st.cx + st.rx * st.c;
    st.startY = st.cy - st.ry * st.s;
    st.x = st.startX;
    st.y = st.startY;
}

void ConicStepNext(ConicStepper& st) {
    ++st.k;
    // Turns the direction by one step with the angle-sum formulas, saving a sine and cosine per
    // point. Both results are computed before either is stored, since each needs the old pair.
    const double c = st.c * st.stepCos - st.stepSin * st.s;
    const double s = st.c * st.stepSin + st.stepCos * st.s;
    st.c = c;
    st.s = s;
    if (st.k == st.n && st.sweep <= -kTwoPi) {
        // A full turn closes exactly on its start.
        st.x = st.startX;
        st.y = st.startY;
        return;
    }
    st.x = st.cx + st.rx * st.c;
    st.y = st.cy - st.ry * st.s;
}

// Point n is still to be used, so a loop that tests, uses the point and then steps visits n + 1
// points, both ends included.
bool ConicStepDone(const ConicStepper& st) { return st.k > st.n; }
