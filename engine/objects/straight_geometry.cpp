// The pure geometry of straight objects and axes: no object records here.
#include "engine/core/port.h"
#include "engine/objects/straight.h"

#include <algorithm>
#include <cmath>

bool LineRecordDerive(LineRecord& line) {
    const double dx = line.x1 - line.x0, dy = line.y1 - line.y0;
    if (dx == 0 && dy == 0) return false;
    line.dx = dx;
    line.dy = dy;
    line.slope = dy / dx; // ±infinity when vertical
    return true;
}

namespace {
ShortRect RectAround(const ShortPoint& a, const ShortPoint& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
} // namespace

bool StraightScreenGeometry(StraightData& data, int shape, ShortRect& bounds,
                            ShortRect& extBounds) {
    LineRecord& l = data.line;
    if (!LineRecordDerive(l)) return false;
    data.hitLength = 16 * (l.dx * l.dx + l.dy * l.dy);
    const GeomPoint p0{l.x0, l.y0}, p1{l.x1, l.y1};
    const ShortPoint px0 = GeomPixelPoint(p0), px1 = GeomPixelPoint(p1);
    // Worked out in locals: 16-bit fields stored and read straight back stall the processor.
    ShortPoint a = px0, b = px1;
    switch (shape) {
    case ShapeSegment:
        break;
    case ShapeRay:
        GeomRayExitPoint(p0, p1, l.slope, kStraightClipRect, b);
        break;
    default: // line and axis
        GeomRayExitPoint(p0, p1, l.slope, kStraightClipRect, a);
        GeomRayExitPoint(p1, p0, l.slope, kStraightClipRect, b);
        break;
    }
    data.a = a;
    data.b = b;
    bounds = RectAround(a, b);
    extBounds = RectAround(px0, px1);
    if (shape != ShapeAxis) ShortRectInset(bounds, -2, -2);
    return true;
}

void StraightTickSpacing(double* spacing, int32_t* ticksPerMajor, int32_t* ticksPerLabel,
                         int horizontal) {
    // The drawing metrics' minimum: scaled by the print factor while printing, so paper keeps
    // the screen's ticks.
    const double minimum = DrawMetrics.axisTickMinSpacing;
    double s = *spacing;
    int c = 0; // place in the 1, 2, 5 cycle
    // Neither loop ends for an infinite (or NaN) spacing; such an axis does not exist anyway.
    if (std::isfinite(s)) {
        if (s > 0 && s < minimum) {
            do {
                if (c == 0) {
                    s *= 2;
                    c = 1;
                } else if (c == 1) {
                    s *= 2.5;
                    c = 2;
                } else {
                    s *= 2;
                    c = 0;
                }
            } while (s < minimum);
        }
        while (s > 2.5 * minimum) {
            if (c == 2) {
                s *= 0.4;
                c = 1;
            } else if (c == 1) {
                s *= 0.5;
                c = 0;
            } else {
                s *= 0.5;
                c = 2;
            }
        }
    }
    *spacing = s;
    *ticksPerMajor = c == 2 ? 2 : 5;
    *ticksPerLabel = !horizontal ? 10 : (c == 1 ? 25 : 20);
}

bool StraightHitTest(const ShortPoint& a, const ShortPoint& b, const ShortPoint& p) {
    ShortRect box = RectAround(a, b);
    ShortRectInset(box, -2, -2);
    if (!ShortRectContainsPoint(p, box)) return false;
    // Differences reach 60000, so the cross product needs 33 bits and its square 66.
    const __int128 ux = b.x - a.x, uy = b.y - a.y;
    const __int128 cross = ux * (p.y - a.y) - uy * (p.x - a.x);
    return 16 * (ux * ux + uy * uy) > cross * cross;
}

bool StraightClipParams(const LineRecord& l, const ShortRect& rect, double* lo, double* hi) {
    double a, b;
    if (l.dx == 0) {
        if (!(rect.left < l.x0 && l.x0 <= rect.right) || l.dy == 0) return false;
        a = (rect.top - l.y0) / l.dy;
        b = (rect.bottom - l.y0) / l.dy;
    } else if (l.dy == 0) {
        if (!(rect.top < l.y0 && l.y0 <= rect.bottom)) return false;
        a = (rect.left - l.x0) / l.dx;
        b = (rect.right - l.x0) / l.dx;
    } else {
        double xa = (rect.left - l.x0) / l.dx, xb = (rect.right - l.x0) / l.dx;
        double ya = (rect.top - l.y0) / l.dy, yb = (rect.bottom - l.y0) / l.dy;
        if (l.dx < 0) std::swap(xa, xb);
        if (l.dy < 0) std::swap(ya, yb);
        a = std::max(xa, ya);
        b = std::min(xb, yb);
        if (!(a < b)) return false; // touching intervals do not overlap
    }
    *lo = std::min(a, b);
    *hi = std::max(a, b);
    return true;
}

namespace {
// Directions shorter than this lose their way in the last places of p ± d/2, and longer ones
// lose p: such directions are scaled to the nearer bound. Between the bounds d is kept as it
// is, and with it the parameters of points on the line.
constexpr double kMinDirection = 1e-2, kMaxDirection = 1e6;

void BoundDirection(double& dx, double& dy) {
    const double m = std::max(std::fabs(dx), std::fabs(dy));
    if (!(m > 0) || !std::isfinite(m)) return;
    const double ux = dx / m, uy = dy / m, h = std::hypot(ux, uy); // h in [1, sqrt 2]
    const double length = m * h;
    if (length >= kMinDirection && length <= kMaxDirection) return;
    const double k = (length < kMinDirection ? kMinDirection : kMaxDirection) / h;
    dx = ux * k;
    dy = uy * k;
}
} // namespace

void StraightPerpendicularPoints(const GeomPoint& p, double dx, double dy, LineRecord& line) {
    BoundDirection(dx, dy);
    line.x0 = p.x + dy / 2;
    line.y0 = p.y - dx / 2;
    line.x1 = p.x - dy / 2;
    line.y1 = p.y + dx / 2;
}

void StraightParallelPoints(const GeomPoint& p, double dx, double dy, LineRecord& line) {
    BoundDirection(dx, dy);
    line.x0 = p.x - dx / 2;
    line.y0 = p.y - dy / 2;
    line.x1 = p.x + dx / 2;
    line.y1 = p.y + dy / 2;
}

bool StraightBisectorPoints(const GeomPoint& a, const GeomPoint& b, const GeomPoint& c,
                            LineRecord& line) {
    if (GeomPointsEqual(a, b) || GeomPointsEqual(b, c)) return false;
    const double ax = a.x - b.x, ay = a.y - b.y, cx = c.x - b.x, cy = c.y - b.y;
    const double ca = std::sqrt(9000 / (ax * ax + ay * ay));
    const double cc = std::sqrt(9000 / (cx * cx + cy * cy));
    const GeomPoint q{((b.x + ca * ax) + (b.x + cc * cx)) / 2,
                      ((b.y + ca * ay) + (b.y + cc * cy)) / 2};
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    // Arms in opposite directions put Q on the vertex.
    if (!(std::fabs(q.x - b.x) > 0.01 || std::fabs(q.y - b.y) > 0.01)) return false;
    line.x0 = b.x;
    line.y0 = b.y;
    line.x1 = q.x;
    line.y1 = q.y;
    return true;
}

void AxisDefiningPoints(double ox, double oy, int horizontal, LineRecord& line) {
    if (horizontal) {
        line.x0 = ox - 100;
        line.y0 = oy;
        line.x1 = ox + 100;
        line.y1 = oy;
    } else {
        line.x0 = ox;
        line.y0 = oy - 100;
        line.x1 = ox;
        line.y1 = oy + 100;
    }
}
