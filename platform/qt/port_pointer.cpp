/*
 * Serves the engine's requests about the toolbox, scrolling and popups, draws the marquee and text
 * box frames, and plays the short pulse that shows what was just marked. For the pulse,
 * PortMarkFeedbackPlay puts a MarkPulse on its stack, registers it as a paint overlay and steps
 * through the frames. For each frame PulseGeometry works out coordinates from the objects, and the
 * forced repaint lets DrawPulse draw from those coordinates alone. The overlay must be removed
 * before the function returns, as its record ends there.
 */
#include "platform/qt/port_pointer.h"

#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "platform/qt/canvas.h"
#include "platform/qt/shell_interface.h"
#include "platform/qt/unattended.h"

#include <QThread>
#include <algorithm>
#include <cmath>

void PortSyncToolbox() { PortShellOf().SyncToolbox(); }

void PortScrollSketchTo(int16_t x, int16_t y) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    // The origin is the visible rectangle's top-left; its size stays.
    const int16_t w = static_cast<int16_t>(sketch->visibleRect.right - sketch->visibleRect.left);
    const int16_t h = static_cast<int16_t>(sketch->visibleRect.bottom - sketch->visibleRect.top);
    // The record is moved before the shell is told. A view of 800 by 600 scrolled to 100, 50 gets
    // the rectangle 100, 50, 900, 650.
    sketch->visibleRect = {x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
    PortShellOf().ScrollTo(sketch, x, y);
}

void PortShowCommandPopup(ShortPoint point, bool onBackground, bool onObject) {
    PortShellOf().CommandPopup(point, onBackground, onObject);
}

bool PortAllowsMarquee() { return true; }

void PortShowToolbox(int show) { PortShellOf().ShowToolbox(show); }

bool PortToolboxVisible() { return PortShellOf().ToolboxVisible(); }

void PortDrawMarquee(const ShortRect* rect, DrawPort* port) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!rect || !canvas || !canvas->current) return;
    DrawDevice* d = canvas->current;
    // The raster operation, brush and pens chosen below are undone by the Restore at the end, so
    // the canvas goes back to its caller as it came.
    const int depth = d->Save();
    const DrawColour contrast = canvas->contrast;
    // White dashes add light to a dark page; dark ones mask a light page.
    d->SetRop2(contrast == 0xFFFFFF ? RopMergePen : RopMaskPen);
    d->SelectBrush({BrushHollow, 0});
    // The gaps between the dashes are drawn in the page's own colour.
    d->SelectPen({PenSolid, 0, PortBackgroundColor(CurrentSketch)});
    d->Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    d->SelectPen({PenDash, 0, contrast});
    d->Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    d->Restore(depth);
}

// Fills the box with the page colour under a dotted outline, so it covers whatever was drawn there
// before; text that is to be seen has to be drawn after it. The handle is a square of 5 inside the
// lower right corner: for a corner at 100, 40 it spans 95 to 100 and 35 to 40.
void PortDrawTextBoxFrame(const ShortRect* rect, DrawPort* port, bool withHandle) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!rect || !canvas || !canvas->current) return;
    DrawDevice* d = canvas->current;
    const int depth = d->Save();
    d->SetRop2(RopCopyPen);
    d->SelectBrush({BrushSolid, PortBackgroundColor(CurrentSketch)});
    d->SelectPen({PenDot, 0, canvas->contrast});
    d->Rectangle(rect->left, rect->top, rect->right, rect->bottom);
    if (withHandle)
        d->FillRect({rect->right - 5, rect->bottom - 5, rect->right, rect->bottom},
                    canvas->contrast);
    d->Restore(depth);
}

// ---- the pulse that shows what was just marked ------------------------------------------------

namespace {

// The state of one pulse. The frame f runs from 1 to n, growing up to frame h and shrinking after
// it; n is twice h. An empty rect means that there is nothing to draw or repaint in this frame.
struct MarkPulse {
    PaintOverlay overlay; // first: the overlay callback finds the rest from it
    int type = 0, n = 10, h = 5, f = 1;
    ObjectRecord* members[4] = {};
    int count = 0;
    ShortRect rect = kShortRectEmpty;
    // Boxes for the rings; for the moving pieces the first and second point of U and W.
    ShortRect u = kShortRectEmpty, w = kShortRectEmpty;
    // Angle marks.
    ShortPoint vertex{0, 0};
    int radius = 0;
    double theta1 = 0, theta3 = 0;
    bool angleValid = false;
};

int16_t PulseClamp(double v) {
    // Written as a negated comparison so that NaN lands here too and becomes 0. The limit of 30000
    // leaves some room below the 16-bit maximum for later growing. Other values round to the
    // nearest whole number, halves upward: 2.5 gives 3 and -2.5 gives -2.
    if (!(v < 30000)) return v != v ? 0 : 30000;
    if (v <= -30000) return -30000;
    return static_cast<int16_t>(std::floor(v + 0.5));
}

ShortRect Grown(ShortRect r, int by) {
    // A negative inset moves every side outward.
    ShortRectInset(r, -by, -by);
    return r;
}

bool Alive(const ObjectRecord* o) { return o && o->exists; }

ShortPoint PointAt(const ObjectRecord* point) {
    const GeomPoint g = PointPosition(point);
    return {PulseClamp(g.x), PulseClamp(g.y)};
}

// The frame's shapes and the rectangle they cover; empty when something is gone.
void PulseGeometry(MarkPulse& p) {
    // Emptied first, so that each early return below leaves a frame that is neither drawn nor
    // repainted.
    p.rect = kShortRectEmpty;
    for (int i = 0; i < p.count; ++i)
        if (!Alive(p.members[i])) return;
    ObjectRecord* const* m = p.members;
    switch (p.type) {
    case 0:
    case 9:
    case 10:
    case 18:
    case 19:
        if (p.count < 1) return;
        p.u = m[0]->bounds;
        // Room for the largest ring, which DrawPulse grows by 4 for each step: 20 on each side
        // when h is 5, 12 when it is 3.
        p.rect = Grown(p.u, 4 * p.h);
        return;
    case 1: {
        if (p.count < 1 || (m[0]->kind != KindStraight && m[0]->kind != KindAxis)) return;
        SketchRecord* sketch = CurrentSketch;
        PortUpdateVisibleRect(sketch);
        const LineRecord& line = StraightDataOf(m[0])->line;
        double lo = 0, hi = 0;
        // lo and hi are positions along the line, 0 at its first point and 1 at its second,
        // between which it is visible. The shape then narrows them, since a segment ends at both
        // points and a ray starts at the first.
        if (!StraightClipParams(line, sketch->visibleRect, &lo, &hi)) return;
        const int shape = StraightShapeOf(m[0]);
        if (shape == ShapeSegment) {
            lo = std::max(lo, 0.0);
            hi = std::min(hi, 1.0);
        } else if (shape == ShapeRay) {
            lo = std::max(lo, 0.0);
        }
        if (!(lo < hi)) return;
        auto at = [&](double t) {
            const int16_t x = PulseClamp(line.x0 + t * line.dx),
                          y = PulseClamp(line.y0 + t * line.dy);
            return ShortRect{x, y, x, y};
        };
        // The two boxes sit at one and two thirds of the visible part, so they stay in view
        // however long the line is. A line visible from -0.5 to 1 gets them at 0 and 0.5.
        p.u = at(lo + (hi - lo) / 3);
        p.w = at(lo + 2 * (hi - lo) / 3);
        ShortRect both = p.u;
        ShortRectUnion(p.w, both);
        // A point's box is empty: grow it before taking the union's room.
        p.rect = Grown(both, 4 * p.h + 1);
        return;
    }
    case 4: {
        if (p.count < 2 || m[0]->kind != KindPoint || m[1]->kind != KindPoint) return;
        const ShortPoint s = PointAt(m[0]), e = PointAt(m[1]);
        // The length of one dash, a nineteenth of the distance when n is 10: points 190 apart give
        // dashes of 10. The division is whole, so a distance under 19 gives a dash without length
        // in that direction.
        const int dx = (s.x - e.x) / (2 * p.n - 1), dy = (s.y - e.y) / (2 * p.n - 1);
        // The dash starts at the second member and travels to the first. Its ends are set one dash
        // beyond the points, but DrawPulse never draws the end positions themselves, so the dashes
        // stay between the points.
        p.u = {e.x, e.y, static_cast<int16_t>(e.x - dx), static_cast<int16_t>(e.y - dy)};
        p.w = {static_cast<int16_t>(s.x + dx), static_cast<int16_t>(s.y + dy), s.x, s.y};
        ShortRect both = m[0]->bounds;
        ShortRectUnion(m[1]->bounds, both);
        p.rect = Grown(both, 4);
        return;
    }
    case 13: {
        if (p.count < 2 || m[0]->kind != KindStraight || m[1]->kind != KindStraight) return;
        const StraightData* a = StraightDataOf(m[0]);
        const StraightData* b = StraightDataOf(m[1]);
        // The ends of the two segments, taken in order: the drawn line passes from the first
        // segment to the second, a to a and b to b.
        p.u = {a->a.x, a->a.y, a->b.x, a->b.y};
        p.w = {b->a.x, b->a.y, b->b.x, b->b.y};
        ShortRect both = m[0]->bounds;
        ShortRectUnion(m[1]->bounds, both);
        p.rect = Grown(both, 4);
        return;
    }
    case 17: {
        if (p.count < 3) return;
        for (int i = 0; i < 3; ++i)
            if (m[i]->kind != KindPoint) return;
        const ShortPoint a = PointAt(m[0]), b = PointAt(m[1]), c = PointAt(m[2]);
        // Both pairs end in the third point, so that end of the line stays fixed while the other
        // passes from the second point to the first.
        p.u = {b.x, b.y, c.x, c.y};
        p.w = {a.x, a.y, c.x, c.y};
        ShortRect all = m[0]->bounds;
        ShortRectUnion(m[1]->bounds, all);
        ShortRectUnion(m[2]->bounds, all);
        p.rect = Grown(all, 4);
        return;
    }
    case 8:
        if (!p.angleValid || p.count < 3) return;
        // The vertex is read again for each frame, while the radius and angles stay as PulseAngle
        // set them.
        p.vertex = PointAt(m[1]);
        // The strokes reach the radius itself, with a pen 4 wide.
        p.rect = Grown(m[1]->bounds, p.radius + 4);
        return;
    default: // coordinate systems: none to show yet
        return;
    }
}

// The angle mark's radius and the angles of its two rays, fixed before the pulse starts.
void PulseAngle(MarkPulse& p) {
    p.angleValid = false;
    if (p.count < 3) return;
    for (int i = 0; i < 3; ++i)
        if (!Alive(p.members[i]) || p.members[i]->kind != KindPoint) return;
    const GeomPoint p1 = PointPosition(p.members[0]), v = PointPosition(p.members[1]),
                    p3 = PointPosition(p.members[2]);
    auto square = [&](const GeomPoint& q) {
        const double dx = std::trunc(q.x - v.x), dy = std::trunc(q.y - v.y);
        return dx * dx + dy * dy;
    };
    double q = square(p3);
    // The bounds are the squares of 25 and 225. If the third point lies outside them, the first
    // point's distance is used, held to the same range: distances of 300 and 100 give a radius of
    // 100, and two distances of 10 give 25.
    if (q < 625 || q > 50625) q = std::clamp(square(p1), 625.0, 50625.0);
    p.radius = static_cast<int>(std::sqrt(q));
    // A point on the vertex has no direction, so the mark stays invalid and nothing is shown.
    if (GeomPointsEqual(p3, v) || GeomPointsEqual(p1, v)) return;
    p.theta3 = std::atan2(p3.y - v.y, p3.x - v.x);
    p.theta1 = std::atan2(p1.y - v.y, p1.x - v.x);
    p.angleValid = true;
}

void DrawPulse(PaintOverlay* overlay, const ShortRect*, void* port) {
    // The cast relies on the overlay being the first member of MarkPulse.
    auto& p = *reinterpret_cast<MarkPulse*>(overlay);
    ViewCanvasQt* canvas = PortCanvasOf(static_cast<DrawPort*>(port));
    if (!canvas || !canvas->current || ShortRectIsEmpty(p.rect)) return;
    DrawDevice* d = canvas->current;
    const int depth = d->Save();
    // Inverting, so that the frame is seen on any colour.
    d->SetRop2(RopNot);
    d->SelectBrush({BrushHollow, 0});
    // The number of rings in this frame: for n of 10 it goes 1, 2, 3, 4, 5, 5, 4, 3, 2, 1. One
    // frame past the end it is 0.
    const int s = p.f <= p.h ? p.f : p.n - p.f + 1;
    auto line = [d](int x0, int y0, int x1, int y1) {
        const DrawPoint pts[2] = {{x0, y0}, {x1, y1}};
        d->Polyline(pts, 2);
    };
    switch (p.type) {
    case 0:
    case 1:
    case 9:
    case 10:
    case 18:
    case 19:
        d->SelectPen({PenSolid, 0, 0});
        for (int i = 1; i <= s; ++i) {
            const ShortRect r = Grown(p.u, 4 * i);
            if (p.type == 0)
                d->Ellipse(r.left, r.top, r.right, r.bottom);
            else
                d->Rectangle(r.left, r.top, r.right, r.bottom);
            if (p.type == 1) {
                const ShortRect r2 = Grown(p.w, 4 * i);
                d->Rectangle(r2.left, r2.top, r2.right, r2.bottom);
            }
        }
        break;
    case 4:
    case 13:
    case 17:
    case 8: {
        d->SelectPen({PenSolid, 4, 0});
        // The strokes first spread out from the start and then clear from there. With n of 10,
        // frame 2 draws strokes 1 to 3, frame 5 draws 1 to 9, frame 6 draws all ten, frame 7 draws
        // 3 to 10 and frame 10 only 9 and 10.
        const int first = p.f <= p.h ? 1 : 2 * (p.f - p.h) - 1;
        const int last = p.f <= p.h ? 2 * p.f - 1 : p.n;
        for (int k = first; k <= last; ++k) {
            // Dividing by n + 1 keeps the strokes strictly between the two ends: from 1/11 to
            // 10/11 when n is 10.
            const double lambda = static_cast<double>(k) / (p.n + 1);
            if (p.type != 8) {
                line(static_cast<int>(p.u.left + lambda * (p.w.left - p.u.left)),
                     static_cast<int>(p.u.top + lambda * (p.w.top - p.u.top)),
                     static_cast<int>(p.u.right + lambda * (p.w.right - p.u.right)),
                     static_cast<int>(p.u.bottom + lambda * (p.w.bottom - p.u.bottom)));
                continue;
            }
            const double theta = p.theta3 + lambda * (p.theta1 - p.theta3);
            const double cx = std::cos(theta), cy = std::sin(theta);
            const double qx = p.vertex.x + p.radius * cx, qy = p.vertex.y + p.radius * cy;
            // Two strokes on the same ray, from the radius inward to 8 and from 16 to 24. The
            // smallest radius of 25 keeps the inner one short of the vertex.
            line(int(qx), int(qy), int(qx - 8 * cx), int(qy - 8 * cy));
            line(int(qx - 16 * cx), int(qy - 16 * cy), int(qx - 24 * cx), int(qy - 24 * cy));
        }
        break;
    }
    default:
        break;
    }
    d->Restore(depth);
}

} // namespace

void PortMarkFeedbackPlay(ObjectRecord* const* objects, int count, int type) {
    SketchRecord* sketch = CurrentSketch;
    // Only a sketch a view shows has anything to pulse on.
    if (!sketch || !PortUpdateVisibleRect(sketch)) return;
    MarkPulse p;
    p.type = type;
    if (type == 9 || type == 10 || type == 18 || type == 19) {
        p.n = 6;
        p.h = 3;
    }
    // Members past the fourth are ignored. With too few for the type, the geometry stays empty and
    // the frames pass without drawing.
    p.count = std::clamp(count, 0, 4);
    for (int i = 0; i < p.count; ++i)
        p.members[i] = objects[i];
    if (type == 8) PulseAngle(p);
    PaintOverlayAdd(&p.overlay, DrawPulse, sketch);
    for (p.f = 1; p.f <= p.n; ++p.f) {
        PortDeadline deadline = 0;
        PortSetDeadline(&deadline, 50);
        // Done again for each frame, so the pulse follows objects that move and shows nothing once
        // one of them is gone.
        PulseGeometry(p);
        IdleRunAndPace();
        // Invalidated before the flush so that this frame gets painted, and again after it because
        // the next frame may cover a different rectangle.
        if (!ShortRectIsEmpty(p.rect)) SketchInvalidateRect(&p.rect);
        PortFlushSketchUpdate(true);
        // The next painting erases this frame.
        if (!ShortRectIsEmpty(p.rect)) SketchInvalidateRect(&p.rect);
        // A person watches the pulse; a test run does not wait for it.
        while (!PortIsUnattended() && !PortDeadlinePassed(deadline))
            QThread::msleep(5);
    }
    // The overlay is still registered here, but f is now n + 1, for which DrawPulse has no rings
    // and no strokes. This repaint therefore only erases the last frame, and the overlay can then
    // go.
    PortFlushSketchUpdate(true);
    PaintOverlayRemove(&p.overlay);
}
