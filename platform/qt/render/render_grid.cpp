// Coordinate grids: rectangular grids as lines at the spacings (dots at the crossings for the
// dashed and thick styles), polar grids as circles about the origin and rays every 15 degrees.
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/coord_system.h"
#include "platform/qt/render/conic_draw.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// More lines than a view of 30000 pixels can show at one pixel apart is a grid not worth drawing.
constexpr int kMostGridLines = 60000;

// Column i lies at ox + i * sx and row j at oy - j * sy, because pixels grow downward while row
// indexes grow upward.
struct GridRange {
    int left, right, top, bottom; // unit indexes; top and bottom grow upward
};

// An empty update rectangle stands for the whole drawing area, so a full repaint is not mistaken
// for nothing to draw.
DrawRect UpdateRect(ViewCanvasQt* canvas) {
    return canvas->updateRect.IsEmpty() ? CanvasDrawingRect(canvas) : canvas->updateRect;
}

int Round(double v) { return RenderPixel(v); }

// Antialiased lines keep their fractions; device lines are rounded and narrowed to 16 bits, so
// callers must keep coordinates inside that range.
void Line(ViewCanvasQt* canvas, double x1, double y1, double x2, double y2) {
    if (RenderAntialiased(canvas)) {
        const float line[4] = {float(x1), float(y1), float(x2), float(y2)};
        DrawLineAntialiased(canvas, line);
        return;
    }
    const int16_t line[4] = {int16_t(Round(x1)), int16_t(Round(y1)), int16_t(Round(x2)),
                             int16_t(Round(y2))};
    ClipLineToCanvas(canvas, line);
}

void Dot(ViewCanvasQt* canvas, int x, int y) {
    // The box is s pixels wide and starts s / 2 before the centre: with the fallback of 5 and x =
    // 100 it runs from 98 up to, but not including, 103.
    const int s = DrawMetrics.gridMarkSize > 0 ? DrawMetrics.gridMarkSize : 5, d = s / 2;
    if (RenderAntialiased(canvas)) {
        // This path takes its colour from gStroke, while the device ellipse below uses the
        // selected pen and brush. Callers therefore have to set up both.
        PortGpFillEllipse(CanvasGpContext(canvas), x - d, y - d, s, s, false, gStroke.colour, 0);
        return;
    }
    canvas->current->Ellipse(x - d, y - d, x - d + s, y - d + s);
}

void DrawRectangularGrid(ViewCanvasQt* canvas, const GridRange& g, const DrawRect& u, double ox,
                         double oy, double sx, double sy, bool lines, bool dots) {
    if (lines) {
        for (int i = g.left; i <= g.right; ++i) {
            const int x = Round(i * sx + ox);
            // Indexes are rounded to the nearest unit, so the first or last column can fall just
            // outside the update rectangle.
            if (x >= u.left && x <= u.right) Line(canvas, x, u.top, x, u.bottom);
        }
    }
    // Rows are walked from the top down. With oy = 300, sy = 20 and top = 3 the first row is at
    // 240, the next at 260.
    double y = oy - g.top * sy;
    for (int row = 0; row < g.top - g.bottom + 1; ++row, y += sy) {
        const int yi = Round(y);
        // The loop header still advances y, so passing over a row does not shift those after it.
        if (yi < u.top || yi > u.bottom) continue;
        if (lines) Line(canvas, u.left, yi, u.right, yi);
        if (dots)
            for (int i = g.left; i <= g.right; ++i)
                Dot(canvas, Round(i * sx + ox), yi);
    }
}

// Mirrors one point of the first quadrant into the other three. A zero offset makes mirror images
// coincide, so those are left out: at 0 degrees dy is 0 and two dots are drawn.
void DrawPolarGridDots(ViewCanvasQt* canvas, double ox, double oy, double dx, double dy) {
    const int ax = Round(ox + dx), bx = Round(ox - dx), ay = Round(oy + dy), by = Round(oy - dy);
    Dot(canvas, ax, ay);
    if (dx != 0) Dot(canvas, bx, ay);
    if (dy != 0) Dot(canvas, ax, by);
    if (dx != 0 && dy != 0) Dot(canvas, bx, by);
}

// Index of the smallest circle that can reach the view, counted in grid units. With the origin in
// view it is 1; with the origin level with the view, or straight above or below it, it is the
// distance to the nearer edge. Otherwise it is the distance to the nearest corner: columns 3 to 10
// and rows 4 to 9 give sqrt(9 + 16) = 5.
int InnerIndex(const GridRange& g) {
    const bool horizontal = g.left <= 0 && 0 <= g.right, vertical = g.bottom <= 0 && 0 <= g.top;
    const int ix = std::min(std::abs(g.left), std::abs(g.right));
    const int iy = std::min(std::abs(g.top), std::abs(g.bottom));
    if (horizontal && vertical) return 1;
    if (vertical) return ix;
    if (horizontal) return iy;
    return int(std::floor(std::sqrt(double(ix) * ix + double(iy) * iy)));
}

void DrawPolarGrid(ViewCanvasQt* canvas, const GridRange& g, const DrawRect& u, double ox,
                   double oy, double sx, double sy, bool lines, bool dots) {
    DrawDevice* dc = canvas->current;
    const double X = std::max(std::abs(g.left), std::abs(g.right));
    const double Y = std::max(std::abs(g.top), std::abs(g.bottom));
    // The farthest corner bounds the circles, with one added for the fraction cut off: X = 10 and
    // Y = 9 give 13.45, hence 14.
    const int outer = int(std::floor(std::sqrt(X * X + Y * Y))) + 1;
    const int inner = InnerIndex(g);
    // Dots start from the first circle even when the view is farther out, which is why the lines
    // test k against inner again.
    for (int k = dots ? 1 : std::max(1, inner); k <= outer; ++k) {
        const double rx = k * sx, ry = k * sy;
        if (lines && k >= inner) {
            if (RenderAntialiased(canvas)) {
                PortGpDrawEllipse(CanvasGpContext(canvas), ox - rx, oy - ry, 2 * rx, 2 * ry,
                                  gStroke.widthF, gStroke.colour, false);
            } else {
                // The circle needs a hollow brush or it would be filled with the grid's brush.
                // Restoring at once gives that brush back to the dots of the same circle.
                const int saved = dc->Save();
                dc->SelectBrush({BrushHollow, 0});
                const ShortRect box{GeomPixel(ox - rx), GeomPixel(oy - ry), GeomPixel(ox + rx),
                                    GeomPixel(oy + ry)};
                DrawEllipseSafe(dc, box, false);
                dc->Restore(saved);
            }
        }
        // Seven angles of one quadrant, mirrored by DrawPolarGridDots, cover all 24 directions.
        if (dots)
            for (int degrees = 0; degrees <= 90; degrees += 15) {
                const double a = degrees * kPi / 180;
                DrawPolarGridDots(canvas, ox, oy, rx * std::cos(a), ry * std::sin(a));
            }
    }
    if (!lines) return;
    // Rays are laid out across the whole drawing area, not just the update rectangle.
    const DrawRect r = CanvasDrawingRect(canvas);
    // The five lines nearest the horizontal are found by their heights at the left and right
    // edges. Angles are measured in grid units, so the slope is scaled by sy / sx: at 30 degrees
    // with sx = 20 and sy = 40 it is 0.577 * 2 = 1.155.
    for (int degrees = -30; degrees <= 30; degrees += 15) {
        const double m = std::tan(degrees * kPi / 180) * (sy / sx);
        const double y1 = oy - m * (r.left - ox), y2 = oy - m * (r.right - ox);
        // Beyond this limit the ends could overflow the 16-bit coordinates used by Line.
        if (std::fabs(y1) >= 30000 || std::fabs(y2) >= 30000) continue;
        Line(canvas, r.left, y1, r.right, y2);
    }
    // The remaining seven lines are measured from the vertical and found by their x at the top and
    // bottom. The tangent thus stays within -1 to 1, and the vertical ray needs no infinite slope.
    for (int degrees = 45; degrees >= -45; degrees -= 15) {
        const double m = std::tan(degrees * kPi / 180) * (sx / sy);
        const double top = r.top - 1, bottom = r.bottom + 2;
        const double x1 = ox - m * (top - oy), x2 = ox - m * (bottom - oy);
        if (std::fabs(x1) >= 30000 || std::fabs(x2) >= 30000) continue;
        Line(canvas, x1, top, x2, bottom);
    }
    (void)u;
}

} // namespace

// The caller must have selected the pen and filled in gStroke; only the brush, used for the dots,
// is set here. A grid with unusable numbers draws nothing.
void DrawGridLines(ViewCanvasQt* canvas, ObjectRecord* object, const DrawBrush& brush) {
    DrawDevice* dc = canvas->current;
    const CoordSystemData* d = CoordSystemDataOf(object);
    const double ox = d->originX, oy = d->originY, sx = d->spacingX, sy = d->spacingY;
    // Written as a negated test so that NaN is refused too; the spacings are divisors below.
    if (!(std::isfinite(sx) && sx > 0 && std::isfinite(sy) && sy > 0)) return;
    if (!(std::isfinite(ox) && std::isfinite(oy))) return;
    const DrawRect u = UpdateRect(canvas);
    // Rows are negated to grow upward: with u.top = 0, oy = 300 and sy = 20 the top row is
    // -Round(-15) = 15.
    const GridRange g{Round((u.left - ox) / sx), Round((u.right - ox) / sx),
                      -Round((u.top - oy) / sy), -Round((u.bottom - oy) / sy)};
    if (g.right - g.left > kMostGridLines || g.top - g.bottom > kMostGridLines) return;
    // Style 0 gives dots only, style 1 lines only, and the others both.
    const bool lines = object->lineStyle != 0, dots = object->lineStyle != 1;
    const int saved = dc->Save();
    dc->SelectBrush(brush);
    if (d->form == GridFormPolar)
        DrawPolarGrid(canvas, g, u, ox, oy, sx, sy, lines, dots);
    else
        DrawRectangularGrid(canvas, g, u, ox, oy, sx, sy, lines, dots);
    dc->Restore(saved);
}

void RenderGrid(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    // The first colour goes to the pen and gStroke, the second to the brush that fills the dots.
    // Highlighting changes both, while the printer's darker grey changes only the lines and
    // outlines.
    DrawColour colour = ObjectColor(object), fill = colour;
    int style = PenSolid;
    if (object->highlight & DisplayHighlighted) {
        colour = fill = canvas->highlightColor;
    } else if (PrintTransform.active && RenderPrintToDevice() && CurrentSketch &&
               (object->colour & 0xFFFFFF) == (PrefsGlobal().doc.colors[8] & 0xFFFFFF) &&
               (object->colour & 0xFFFFFF) == (CurrentSketch->colors[8] & 0xFFFFFF)) {
        // A printer draws the default grey grid dotted in a darker grey.
        colour = 0x606060;
        style = PenDot;
    }
    const int saved = dc->Save();
    dc->SelectPen({style, 0, colour});
    // The stroke is shared state apart from the device, so saving and restoring the device does
    // not cover it and it is set anew for each drawing.
    gStroke.widthF = 1.0f;
    gStroke.colour = colour;
    gStroke.dashed = 0;
    DrawGridLines(canvas, object, {BrushSolid, fill});
    dc->Restore(saved);
}

// Draws the grid twice: three pixels wide in the selection colour, then one pixel wide in its own
// colour on top, which leaves a selection edge on both sides of each line.
void RenderGridHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const DrawColour selection = SelectionColour();
    const int saved = dc->Save();
    dc->SelectPen({PenSolid, 3, selection});
    gStroke.widthF = 3.0f;
    gStroke.colour = selection;
    gStroke.dashed = 0;
    DrawGridLines(canvas, object, {BrushSolid, selection});
    const DrawColour colour = ObjectColor(object);
    dc->SelectPen({PenSolid, 0, colour});
    gStroke.widthF = 1.0f;
    gStroke.colour = colour;
    // A hollow brush keeps the selection fill of the device-drawn dots from the first pass; only
    // their outline is redrawn.
    DrawGridLines(canvas, object, {BrushHollow, 0});
    dc->Restore(saved);
}
