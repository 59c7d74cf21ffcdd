/*
 * Draws straight objects and their selection marks, cut to the part of the view being shown.
 * Drawing and highlighting both choose between two paths: whole-pixel lines in the device's
 * selected pen, or float lines whose width, colour and dash come from the shared gStroke. Either
 * path takes its limits from CanvasDrawingRect and cuts with ClipSegment. ObjectPen has to be
 * called before the float path draws.
 */
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/type_table.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/straight.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double kPi = 3.14159265358979323846;

struct Seg {
    double x1, y1, x2, y2;
};

// Clips against left..right then top..bottom; false when nothing is left.
bool ClipSegment(Seg& s, double left, double top, double right, double bottom) {
    // Taken once from the whole line: swapping the ends flips both signs, so the ratios stay right
    // throughout. (0,0)-(10,20) within x 2..8 and y 0..10 becomes (2,4)-(8,16), then (2,4)-(5,10).
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    // An upright line has no slope to divide by; it is kept or dropped whole.
    if (dx == 0) {
        if (s.x1 < left || s.x1 > right) return false;
    } else {
        if (s.x1 > s.x2) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
        }
        if (s.x1 > right || s.x2 < left) return false;
        if (s.x1 < left) {
            s.y1 += dy / dx * (left - s.x1);
            s.x1 = left;
        }
        if (s.x2 > right) {
            s.y2 -= dy / dx * (s.x2 - right);
            s.x2 = right;
        }
    }
    if (dy == 0) {
        if (s.y1 < top || s.y1 > bottom) return false;
    } else {
        // Sorted again, now by y, so the ends may come back in the opposite order from the
        // caller's.
        if (s.y1 > s.y2) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
        }
        if (s.y1 > bottom || s.y2 < top) return false;
        if (s.y1 < top) {
            s.x1 += dx / dy * (top - s.y1);
            s.y1 = top;
        }
        if (s.y2 > bottom) {
            s.x2 -= dx / dy * (s.y2 - bottom);
            s.y2 = bottom;
        }
    }
    return true;
}

int16_t Shift(int16_t v, int d) { return GeomPixel(double(v) + d); }
} // namespace

DrawRect CanvasDrawingRect(ViewCanvasQt* canvas) {
    // When printing, or without a screen copy, the update rectangle decides, or the client area if
    // that is empty.
    if (PrintTransform.active || canvas->screenCopy.IsEmpty()) {
        if (!canvas->updateRect.IsEmpty()) return canvas->updateRect;
        ShortRect r;
        PortClientRectLogical(canvas, &r);
        return {r.left, r.top, r.right, r.bottom};
    }
    DrawDevice* dc = canvas->current;
    // The copy's rectangle leaves out the scroll offset: 10..50 with an origin of 100 becomes
    // 110..150. Without a device the scroll position is the origin.
    DrawPoint o = dc ? dc->WindowOrigin() : DrawPoint{canvas->scrollX, canvas->scrollY};
    const DrawRect& s = canvas->screenCopy;
    return {s.left + o.x, s.top + o.y, s.right + o.x, s.bottom + o.y};
}

void ClipLineToCanvas(ViewCanvasQt* canvas, const int16_t line[4]) {
    DrawDevice* dc = canvas->current;
    if (!dc) return;
    DrawRect r = CanvasDrawingRect(canvas);
    // Two units of slack keep a line just past the border, since its stroke can still reach
    // inside.
    const double left = r.left - 2, right = r.right + 2;
    // Top can be the larger number, so the two are ordered first: 100 and 0 give -2..102.
    const double top = std::min(r.top, r.bottom) - 2, bottom = std::max(r.top, r.bottom) + 2;
    Seg s{double(line[0]), double(line[1]), double(line[2]), double(line[3])};
    if (!ClipSegment(s, left, top, right, bottom)) return;
    DrawPoint pts[2] = {{int32_t(s.x1), int32_t(s.y1)}, {int32_t(s.x2), int32_t(s.y2)}};
    dc->Polyline(pts, 2);
}

void DrawLineAntialiased(ViewCanvasQt* canvas, const float line[4]) {
    DrawRect r = CanvasDrawingRect(canvas);
    Seg s{line[0], line[1], line[2], line[3]};
    // Tested before clipping: a slanted line that just touches a border can come back as a single
    // point, which would then pass for upright or level and be snapped.
    const bool vertical = s.x1 == s.x2, horizontal = s.y1 == s.y2;
    if (!ClipSegment(s, r.left, std::min(r.top, r.bottom), r.right, std::max(r.top, r.bottom)))
        return;
    if (vertical) s.x1 = s.x2 = RenderPixel(s.x1);
    if (horizontal) s.y1 = s.y2 = RenderPixel(s.y1);
    PortGpDrawLine(CanvasGpContext(canvas), float(s.x1), float(s.y1), float(s.x2), float(s.y2),
                   gStroke.widthF, gStroke.colour, gStroke.dashed != 0);
}

// Other shapes keep what line already held, so callers fill it from a and b first. A segment takes
// both ends from the line record, a ray just its start, lines and axes neither.
void StraightFloatLine(const ObjectRecord* object, float line[4]) {
    const StraightData* d = StraightDataOf(object);
    switch (StraightShapeOf(object)) {
    case ShapeLine:
    case ShapeAxis:
        line[0] = d->a.x;
        line[1] = d->a.y;
        line[2] = d->b.x;
        line[3] = d->b.y;
        break;
    case ShapeRay:
        line[0] = float(d->line.x0);
        line[1] = float(d->line.y0);
        line[2] = d->b.x;
        line[3] = d->b.y;
        break;
    case ShapeSegment:
        line[0] = float(d->line.x0);
        line[1] = float(d->line.y0);
        line[2] = float(d->line.x1);
        line[3] = float(d->line.y1);
        break;
    default:
        break;
    }
}

void DrawOffsetLines(ViewCanvasQt* canvas, int d, const int16_t line[4]) {
    DrawDevice* dc = canvas->current;
    if (!dc) return;
    const int saved = dc->Save();
    dc->SelectPen(ObjectPen(canvas, SelectionColour(), 0, 1, true));
    int ox = 0, oy = 0;
    // The shift goes along one axis: wider than tall moves up and down, the rest sideways, 45
    // degrees included. (0,0)-(10,4) with d 2 gives copies at y 2..6 and -2..2.
    if (std::abs(line[2] - line[0]) > std::abs(line[3] - line[1]))
        oy = d;
    else
        ox = d;
    for (int sign : {1, -1}) {
        const int16_t moved[4] = {Shift(line[0], sign * ox), Shift(line[1], sign * oy),
                                  Shift(line[2], sign * ox), Shift(line[3], sign * oy)};
        ClipLineToCanvas(canvas, moved);
    }
    dc->Restore(saved);
}

void DrawOffsetLinesAntialiased(ViewCanvasQt* canvas, int d, const float line[4]) {
    // The returned pen is dropped; the call is made for the stroke state that DrawLineAntialiased
    // reads.
    ObjectPen(canvas, SelectionColour(), 0, 1, true);
    const double vx = line[2] - line[0], vy = line[3] - line[1];
    const double len = std::hypot(vx, vy);
    // No length means no direction to offset from, and a division by zero below.
    if (len == 0) return;
    // The direction turned a quarter and scaled to length d: (3,4) with d 2 gives (1.6,-1.2).
    const double nx = d / len * vy, ny = d / len * -vx;
    for (int sign : {1, -1}) {
        const float moved[4] = {float(line[0] + sign * nx), float(line[1] + sign * ny),
                                float(line[2] + sign * nx), float(line[3] + sign * ny)};
        DrawLineAntialiased(canvas, moved);
    }
}

void DrawArrowhead(ViewCanvasQt* canvas, ShortPoint point, double angle) {
    DrawDevice* dc = canvas->current;
    if (!dc) return;
    const double a = DrawMetrics.arrowheadSize, c = std::cos(angle), s = std::sin(angle);
    const double x = point.x, y = point.y;
    const DrawPoint tip{point.x, point.y};
    // The back corners lie one size behind the tip and half a size to either side. At angle 0 with
    // size 8 they are (x-8, y-4) and (x-8, y+4).
    const DrawPoint ends[2] = {
        {RenderPixel(x - a * c + a / 2 * s), RenderPixel(y - a * s - a / 2 * c)},
        {RenderPixel(x - a * c - a / 2 * s), RenderPixel(y - a * s + a / 2 * c)},
    };
    for (const DrawPoint& e : ends) {
        const DrawPoint stroke[2] = {e, tip};
        dc->Polyline(stroke, 2);
    }
}

void RenderStraight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const bool notParametric = NotParametric(object);
    DrawPen pen = ObjectPen(canvas, object->colour & 0xFFFFFF, object->highlight, object->lineStyle,
                            notParametric);
    const int saved = dc->Save();
    dc->SelectPen(pen);
    const StraightData* d = StraightDataOf(object);
    if (RenderAntialiased(canvas)) {
        float line[4] = {float(d->a.x), float(d->a.y), float(d->b.x), float(d->b.y)};
        StraightFloatLine(object, line);
        DrawLineAntialiased(canvas, line);
    } else {
        const int16_t line[4] = {d->a.x, d->a.y, d->b.x, d->b.y};
        ClipLineToCanvas(canvas, line);
    }
    const bool ray = TypeIsA(object->type, TypeRay), full = TypeIsA(object->type, TypeLine);
    if (PrintTransform.active && PrefsGlobal().exportArrowheads && (ray || full)) {
        // Arrowheads are never dotted.
        if (object->lineStyle == 0)
            dc->SelectPen(
                ObjectPen(canvas, object->colour & 0xFFFFFF, object->highlight, 1, notParametric));
        const LineRecord& l = d->line;
        // atan covers just the directions with positive dx, so a line running left gets half a
        // turn more: slope 1 with negative dx gives 5/4 pi. With dx 0 the sign of dy decides
        // instead.
        double theta = l.dx != 0 ? std::atan(l.slope) + (l.dx < 0 ? kPi : 0)
                                 : (l.dy >= 0 ? kPi / 2 : -kPi / 2);
        DrawRect r = CanvasDrawingRect(canvas);
        const ShortRect rect = {GeomPixel(r.left), GeomPixel(r.top), GeomPixel(r.right),
                                GeomPixel(r.bottom)};
        const GeomPoint p0{l.x0, l.y0}, p1{l.x1, l.y1};
        ShortPoint exit;
        if (GeomRayExitPoint(p0, p1, l.slope, rect, exit)) DrawArrowhead(canvas, exit, theta);
        // The same line followed from p1 back through p0, hence the extra half turn; a ray has no
        // such end.
        if (full && GeomRayExitPoint(p1, p0, l.slope, rect, exit))
            DrawArrowhead(canvas, exit, theta + kPi);
    }
    dc->Restore(saved);
}

void RenderStraightHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas || !canvas->current) return;
    // Style 2 gets its marks one pixel further out.
    const int d = object->lineStyle == 2 ? 3 : 2;
    const StraightData* s = StraightDataOf(object);
    if (RenderAntialiased(canvas)) {
        float line[4] = {float(s->a.x), float(s->a.y), float(s->b.x), float(s->b.y)};
        StraightFloatLine(object, line);
        DrawOffsetLinesAntialiased(canvas, d, line);
    } else {
        const int16_t line[4] = {s->a.x, s->a.y, s->b.x, s->b.y};
        DrawOffsetLines(canvas, d, line);
    }
}
