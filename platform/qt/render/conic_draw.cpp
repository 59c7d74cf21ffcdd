/*
 * Draws circles, ellipses and arcs, and the filled shapes they bound, either with one device call
 * or from stepped points. A ConicStepper carries the centre, half-axes and end angles; the
 * parameter functions turn it into device or anti-aliased arguments, and when the device form is
 * refused the same stepper goes to a point loop. Those loops share one static point table, so one
 * must finish before another starts. Fills use the pen, brush and raster operation the caller has
 * selected.
 */
#include "platform/qt/render/conic_draw.h"

#include "engine/core/object.h"
#include "platform/qt/render/pens.h"

#include <cmath>
#include <vector>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr float kTwoPiF = 6.2831855f;

DrawPoint Pixel(double x, double y) { return {RenderPixel(x), RenderPixel(y)}; }

// The shared batch table; the renderers are not re-entrant.
DrawPoint* Batch() {
    // The extra entry is for OutlineTessellation, which writes points[1360] when it closes a full
    // batch.
    static DrawPoint points[kConicBatch + 1];
    return points;
}

// The position counts as well as the size: a radius of 600 around x = 29500 reaches 30100 and is
// refused.
bool GdiCanDraw(double cx, double cy, double rx, double ry) {
    return rx < 1000 && ry < 1000 && cx - rx > -30000 && cx + rx < 30000 && cy - ry > -30000 &&
           cy + ry < 30000;
}
} // namespace

ConicStepper ConicFullTurn(double cx, double cy, double rx, double ry) {
    ConicStepper s{};
    s.cx = cx;
    s.cy = cy;
    s.rx = rx;
    s.ry = ry;
    s.a0 = 0;
    // Other functions recognise a full turn by comparing a1 - a0 with kTwoPi for equality, so
    // these two angles must stay exactly 0 and this constant.
    s.a1 = kTwoPi;
    return s;
}

// The stepper is taken by value, so counting does not advance the caller's copy.
int ConicPointCount(ConicStepper s) {
    int n = 0;
    for (ConicStepInit(s); !ConicStepDone(s); ConicStepNext(s))
        ++n;
    return n;
}

void DrawConicPoints(DrawDevice* dc, ConicStepper& stepper, bool filled) {
    DrawPoint* pts = Batch();
    int n = 0;
    auto flush = [&] {
        if (filled)
            dc->Polygon(pts, n);
        else
            dc->Polyline(pts, n);
    };
    for (ConicStepInit(stepper); !ConicStepDone(stepper); ConicStepNext(stepper)) {
        // A full batch is sent only when another point arrives, and its last point opens the next
        // one so that the line has no gap. With 2000 points the batches hold 1360 and 641.
        if (n == kConicBatch) {
            flush();
            pts[0] = pts[n - 1];
            n = 1;
        }
        pts[n++] = Pixel(stepper.x, stepper.y);
    }
    if (n >= 2) flush();
}

void DrawEllipseSafe(DrawDevice* dc, const ShortRect& box, bool filled) {
    // Dividing by 2.0 keeps the half pixel: a box 5 wide has a half-axis of 2.5.
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    if (rx < 1000 && ry < 1000) {
        // The filled argument matters only to the fallback below; here the device's current brush
        // decides.
        dc->Ellipse(box.left, box.top, box.right + 1, box.bottom + 1);
        return;
    }
    ConicStepper s =
        ConicFullTurn((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0, rx, ry);
    DrawConicPoints(dc, s, filled);
}

// False sends the caller to the point loops, and the outputs may already be written by then. With
// radius 10, an arc from 0 to 0.02 spans 0.2 pixels, so both ends can round to one pixel and it is
// refused. A full turn has coinciding ends too, but the angle test lets it through.
bool ConicGdiArcParams(const ConicStepper& s, DrawRect* box, DrawPoint* start, DrawPoint* end) {
    if (!GdiCanDraw(s.cx, s.cy, s.rx, s.ry)) return false;
    *box = {RenderPixel(s.cx - s.rx), RenderPixel(s.cy - s.ry), RenderPixel(s.cx + s.rx),
            RenderPixel(s.cy + s.ry)};
    *end = Pixel(s.cx + s.rx * std::cos(s.a1), s.cy + s.ry * std::sin(s.a1));
    *start = Pixel(s.cx + s.rx * std::cos(s.a0), s.cy + s.ry * std::sin(s.a0));
    // The device would draw a whole ellipse for a tiny arc.
    if (start->x == end->x && start->y == end->y && s.a1 - s.a0 != kTwoPi) return false;
    return true;
}

void ConicGpArcParams(const ConicStepper& s, float* x, float* y, float* w, float* h, float* start,
                      float* sweep) {
    *x = float(s.cx - s.rx);
    *y = float(s.cy - s.ry);
    *w = float(2 * s.rx);
    *h = float(2 * s.ry);
    double d = s.a1 - s.a0;
    // A full turn yields exactly kTwoPiF, which DrawArcShape tests for equality to choose the
    // ellipse call.
    if (d == kTwoPi) {
        *start = 0;
        *sweep = kTwoPiF;
        return;
    }
    // An arc that passes angle zero has its end below its start: from 6 to 1 the difference is -5,
    // which wraps to about 1.283.
    if (d < 0) d += kTwoPi;
    *sweep = float(d);
    *start = float(s.a0);
}

void DrawArcShape(ViewCanvasQt* canvas, ConicStepper& stepper, DrawColour colour, uint8_t flags,
                  int lineStyle, bool notParametric) {
    DrawDevice* dc = canvas->current;
    if (!dc) return;
    // Needed on both paths: the call returns the device pen and also fills gStroke, which the
    // anti-aliased calls below read.
    DrawPen pen = ObjectPen(canvas, colour, flags, lineStyle, notParametric);
    const int saved = dc->Save();
    dc->SelectPen(pen);
    dc->SelectBrush({BrushHollow, 0});
    if (RenderAntialiased(canvas)) {
        float x, y, w, h, start, sweep;
        ConicGpArcParams(stepper, &x, &y, &w, &h, &start, &sweep);
        PortGpContext* gp = CanvasGpContext(canvas);
        if (sweep != kTwoPiF)
            PortGpDrawArc(gp, x, y, w, h, start, sweep, gStroke.widthF, gStroke.colour,
                          gStroke.dashed != 0);
        else
            PortGpDrawEllipse(gp, x, y, w, h, gStroke.widthF, gStroke.colour, gStroke.dashed != 0);
    } else {
        DrawRect box;
        DrawPoint start, end;
        if (!ConicGdiArcParams(stepper, &box, &start, &end))
            DrawConicPoints(dc, stepper, false);
        else if (stepper.a1 - stepper.a0 != kTwoPi)
            dc->Arc(box, end, start);
        else
            dc->Ellipse(box.left, box.top, box.right + 1, box.bottom + 1);
    }
    dc->Restore(saved);
}

void DrawCircleShape(ViewCanvasQt* canvas, double cx, double cy, double r, DrawColour colour,
                     uint8_t flags, int lineStyle, bool notParametric) {
    ConicStepper s = ConicFullTurn(cx, cy, r, r);
    DrawArcShape(canvas, s, colour, flags, lineStyle, notParametric);
}

void FillCircleSafe(ViewCanvasQt* canvas, double cx, double cy, double r) {
    DrawDevice* dc = canvas->current;
    if (!dc) return;
    if (GdiCanDraw(cx, cy, r, r)) {
        dc->Ellipse(RenderPixel(cx - r), RenderPixel(cy - r), RenderPixel(cx + r) + 1,
                    RenderPixel(cy + r) + 1);
        return;
    }
    ConicStepper s = ConicFullTurn(cx, cy, r, r);
    // The colour is unused in this call, since only an outline would need it and none is asked
    // for.
    FillConicPolygon(dc, canvas->highlightColor, s, false, false);
}

void OutlineTessellation(DrawDevice* dc, DrawColour colour, DrawPoint* points, int count,
                         bool includeFirst, bool close) {
    const int saved = dc->Save();
    dc->SelectBrush({BrushHollow, 0});
    dc->SelectPen({PenSolid, 7, colour});
    dc->SetRop2(RopCopyPen);
    int n = count;
    // Closing comes before the first point is dropped, so the line still returns to points[0] when
    // includeFirst is false.
    if (close) points[n++] = points[0]; // the table has room for one more
    DrawPoint* first = points;
    // In later batches points[0] is the shared anchor, and skipping it leaves the seam between two
    // batches undrawn.
    if (!includeFirst) {
        ++first;
        --n;
    }
    if (n >= 2) dc->Polyline(first, n);
    dc->Restore(saved);
}

// Long curves are filled as a fan: pts[0], the centre or the first curve point, stays in place for
// every batch, and pts[1] repeats the last point sent. With the centre and 2000 curve points, the
// first batch takes 1359 of them and the second holds 643 entries, 641 of them new. Only the last
// outline is closed.
void FillConicPolygon(DrawDevice* dc, DrawColour colour, ConicStepper& stepper, bool withCentre,
                      bool outline) {
    DrawPoint* pts = Batch();
    int n = 0;
    bool firstBatch = true;
    if (withCentre) pts[n++] = Pixel(stepper.cx, stepper.cy);
    for (ConicStepInit(stepper); !ConicStepDone(stepper); ConicStepNext(stepper)) {
        if (n == kConicBatch) {
            dc->Polygon(pts, kConicBatch);
            if (outline) OutlineTessellation(dc, colour, pts, kConicBatch, firstBatch, false);
            firstBatch = false;
            pts[1] = pts[kConicBatch - 1];
            n = 2;
        }
        pts[n++] = Pixel(stepper.x, stepper.y);
    }
    if (n > 1) {
        dc->Polygon(pts, n);
        if (outline) OutlineTessellation(dc, colour, pts, n, firstBatch, true);
    }
}

void DrawPieOrChord(DrawDevice* dc, DrawColour highlight, const DrawRect& box, DrawPoint start,
                    DrawPoint end, bool sector, bool outline) {
    // The end point goes before the start point, as in the Arc call of DrawArcShape; these calls
    // must keep the same order for fill and stroke to match.
    auto shape = [&] {
        if (sector)
            dc->Pie(box, end, start);
        else
            dc->Chord(box, end, start);
    };
    shape();
    if (!outline) return;
    const int saved = dc->Save();
    dc->SelectPen({PenSolid, 7, highlight});
    dc->SelectBrush({BrushHollow, 0});
    // The caller's raster operation may blend, so the outline pass switches to plain copying and a
    // hollow brush that leaves the fill untouched.
    dc->SetRop2(RopCopyPen);
    shape();
    dc->Restore(saved);
}

void ArcStepperFromArc(ConicStepper* s, const ObjectRecord* arc, double extra) {
    const ArcData* d = ArcDataOf(arc);
    *s = ConicStepper{};
    s->cx = d->cx;
    s->cy = d->cy;
    // A positive or negative extra gives a concentric arc outside or inside the real one, with the
    // same angles.
    s->rx = s->ry = d->r + extra;
    s->a0 = d->startAngle;
    s->a1 = d->endAngle;
}

// Both outputs are filled whatever the result, so the caller can go either way.
bool SampleArcBox(ConicStepper* stepper, ShortRect* box, int16_t cx, int16_t cy, int16_t r) {
    *stepper = ConicFullTurn(cx, cy, r, r);
    *box = {GeomPixel(cx - r), GeomPixel(cy - r), GeomPixel(cx + r), GeomPixel(cy + r)};
    return !(r < 1000 && box->left > -30000 && box->right < 30000 && box->top > -30000);
}
