// The point family: plots, loci of points and iterated images of points. Connected curves go
// out as polylines of at most 400 points, broken where a sample is missing or a piece restarts,
// and never drawn along segments that lie wholly beyond one edge of what is painted.
#include "platform/qt/render/render_plot.h"

#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/objects/locus.h"
#include "engine/objects/shape_family.h"
#include "platform/qt/draw_gp.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Capacity of both point buffers. CurveSampleVisitor flushes once the count reaches it and
// restarts from the last point, so an append never meets a full buffer.
constexpr int kRunPoints = 400;

bool IsImage(const ObjectRecord* o) { return o && o->kind == KindIterImage; }

// One point sample of either layout: the state of an image's sample is its defined flag.
struct Sample {
    float x, y;
    // For a curve, 0 is a gap and 1 starts a new piece; other values continue the piece. An
    // image's flag never meets that reading, since images go to the dot visitors.
    uint32_t state;
    DrawColour colour;
};

Sample Read(const uint8_t* s, bool image, int colourAt) {
    // Position lies at bytes 0 and 4 in both layouts; the state is at 8 in an image's sample and
    // at 16 in a curve's.
    Sample r{GetUnaligned<float>(s), GetUnaligned<float>(s + 4),
             GetUnaligned<uint32_t>(s + (image ? 8 : 16)), 0};
    if (colourAt >= 0) r.colour = GetUnaligned<uint32_t>(s + colourAt) & 0xFFFFFF;
    return r;
}

// Working state of one drawing pass, handed through the shape iterator as its void pointer. One
// buffer is in use per pass: fpoints when anti-aliased, points in whole pixels otherwise, with
// count serving both.
struct Run {
    ViewCanvasQt* canvas;
    DrawDevice* dc;
    bool aa;
    DrawPoint points[kRunPoints];
    DrawPointF fpoints[kRunPoints];
    int count = 0;
    DrawColour colour = 0;
    float width = 1.0f;
    bool dashed = false;
    bool highlight = false;
    bool openStart = false, openEnd = false;
    // Distance in pixels between the two offset copies that make up a pixel-mode highlight.
    int offset = 2;
    int dotSize = 3;
    bool image = false;
    int colourAt = -1;
    bool colours = false;
    int penStyle = PenSolid;
    int previousOutcode = 0;
    DrawRect reference{0, 0, 0, 0};
    // Thinning of highlighted dots.
    RenderThinning thin; // of highlighted dots
    // The curve's samples, for the open ends of a highlight.
    int samples = 0;
    bool closed = false;
    int index = 0;
    bool runFromFirst = false;
    int lastIndex = -1;
};

void RunReset(Run* r) { r->count = 0; }

void DrawRunHighlightOffsets(Run* r);

// Draws what has been gathered and empties the run. Fewer than two points make no line and are
// dropped. That also covers coloured curves, whose segments AppendRunPoint has already drawn,
// leaving one point.
void FlushSampleRun(Run* r) {
    const int n = r->count;
    if (n >= 2) {
        if (r->aa) {
            PortGpContext* gp = CanvasGpContext(r->canvas);
            if (r->highlight) {
                // The stroke in the selection colour is covered by one 2 narrower in the
                // background colour, which leaves a rim 1 wide on each side: for width 1 the
                // strokes are 5 and 3. Swapping the two would hide the rim.
                PortGpDrawPolyline(gp, r->fpoints, n, SelectionColour(), r->width + 4, false);
                PortGpDrawPolyline(gp, r->fpoints, n, PortBackgroundColor(CurrentSketch),
                                   r->width + 2, false);
            } else {
                PortGpDrawPolyline(gp, r->fpoints, n, r->colour, r->width, r->dashed);
            }
        } else if (r->highlight) {
            // Sample indices tell the curve's real ends from breaks at gaps, at the painted edge
            // or at a full buffer; only real ends are lengthened.
            r->openStart = r->runFromFirst && !r->closed;
            r->openEnd = r->lastIndex == r->samples - 1 && !r->closed;
            DrawRunHighlightOffsets(r);
        } else {
            // Draws with the pen already on the device, so callers select it before iterating.
            PolylineWithEnds(r->dc, r->points, n);
        }
    }
    RunReset(r);
}

void AppendRunPoint(Run* r, const Sample& s) {
    if (r->count == 0) r->runFromFirst = r->index == 0;
    // Set before the duplicate test, so a last sample that falls on the previous pixel still marks
    // the run as reaching the curve's end.
    r->lastIndex = r->index;
    if (r->aa) {
        r->fpoints[r->count++] = {s.x, s.y};
    } else {
        const DrawPoint p{GeomPixel(s.x), GeomPixel(s.y)};
        // Neighbouring points in the pixel buffer therefore differ, which gives each segment a
        // direction for DrawRunHighlightOffsets to shift by.
        if (r->count > 0 && r->points[r->count - 1].x == p.x && r->points[r->count - 1].y == p.y)
            return;
        r->points[r->count++] = p;
    }
    if (!r->colours || r->count < 2) return;
    // Each segment of a coloured curve takes the colour of its end sample.
    const DrawColour c = RenderMemberColour(s.colour);
    if (r->aa) {
        PortGpDrawPolyline(CanvasGpContext(r->canvas), r->fpoints, r->count, c, r->width,
                           r->dashed);
        r->fpoints[0] = r->fpoints[r->count - 1];
    } else {
        const int saved = r->dc->Save();
        r->dc->SelectPen({r->penStyle, StrokeWidthGet(), c});
        PolylineWithEnds(r->dc, r->points, r->count);
        r->dc->Restore(saved);
        r->points[0] = r->points[r->count - 1];
    }
    // The end just drawn is kept as the start of the next segment, so a coloured run never holds
    // more than two points.
    r->count = 1;
}

// One bit per edge passed: 1 left, 2 right, 4 top, 8 bottom. Two points that share a bit have
// their whole segment beyond that edge. The margin of 5 keeps lines whose centre is just outside
// but whose thickness reaches in: with left at 0, x = -5 gives 0 and x = -6 gives 1.
int Outcode(const DrawRect& ref, int x, int y) {
    int m = 0;
    if (x < ref.left - 5) m |= 1;
    if (x > ref.right + 5) m |= 2;
    if (y < ref.top - 5) m |= 4;
    if (y > ref.bottom + 5) m |= 8;
    return m;
}

int CurveSampleVisitor(void* context, const uint8_t* sample, int index) {
    auto* r = static_cast<Run*>(context);
    r->index = index;
    const Sample s = Read(sample, r->image, r->colourAt);
    if (s.state == 0) {
        if (r->count > 1) FlushSampleRun(r);
        return 1;
    }
    if (s.state == 1 && r->count > 1) FlushSampleRun(r);
    const int m = Outcode(r->reference, GeomPixel(s.x), GeomPixel(s.y));
    // A restarting sample is held back until the old run is flushed, so no line joins the two
    // pieces.
    if (s.state != 1) AppendRunPoint(r, s);
    // Leaving the area to the left gives m = 1 after 0: the run is drawn with its outgoing segment
    // and restarts at this sample. A next sample also at 1 shares the bit and drops to the branch
    // below. One back inside, with m = 0, is simply appended, so the incoming segment is kept.
    if ((m != 0 && !(m & r->previousOutcode) && r->count > 1) || r->count >= kRunPoints ||
        s.state == 1) {
        if (r->count) FlushSampleRun(r);
        AppendRunPoint(r, s);
    } else if (m & r->previousOutcode) {
        // Nothing visible is lost: the run was cut down to one point at the previous outside
        // sample, so it holds at most the segment between the two.
        RunReset(r);
        AppendRunPoint(r, s);
    }
    r->previousOutcode = m;
    return 1;
}

// Draws one square per defined sample. DrawPointSamples never starts the thinning, so its step
// stays 0 and Skip leaves none out.
int PointSampleDot(void* context, const uint8_t* sample, int) {
    auto* r = static_cast<Run*>(context);
    const Sample s = Read(sample, r->image, r->colourAt);
    if (!s.state || r->thin.Skip()) return 1;
    const int x = GeomPixel(s.x), y = GeomPixel(s.y), k = r->dotSize;
    if (r->colours) {
        const int saved = r->dc->Save();
        r->dc->SelectBrush({BrushSolid, RenderMemberColour(s.colour)});
        // The corners are k + 1 apart: for k = 3 at x = 10 they are 9 and 13.
        r->dc->Rectangle(x - k / 2, y - k / 2, x - k / 2 + k + 1, y - k / 2 + k + 1);
        r->dc->Restore(saved);
    } else {
        r->dc->Rectangle(x - k / 2, y - k / 2, x - k / 2 + k + 1, y - k / 2 + k + 1);
    }
    return 1;
}

int PointSampleDotAntialiased(void* context, const uint8_t* sample, int) {
    auto* r = static_cast<Run*>(context);
    const Sample s = Read(sample, r->image, r->colourAt);
    if (!s.state || r->thin.Skip()) return 1;
    // Kept as a double so that halving stays exact: a dot of 3 starts 1.5 before the sample and is
    // truly centred.
    const double k = r->dotSize;
    PortGpFillRect(CanvasGpContext(r->canvas), s.x - k / 2, s.y - k / 2, k, k,
                   r->colours ? RenderMemberColour(s.colour) : r->colour);
    return 1;
}

// The highlight's thinned dots: 9 x 9 squares anti-aliased, 3 x 3 rectangles otherwise.
int PointFamilyHighlightVisitor(void* context, const uint8_t* sample, int) {
    auto* r = static_cast<Run*>(context);
    const Sample s = Read(sample, r->image, -1);
    if (!s.state) {
        // Undefined samples advance the counter too, because RenderThinningStep counts samples
        // without looking at their state.
        r->thin.counter += 1;
        return 1;
    }
    // With a step of 4 the counter starts at 3.5, so sample 0 brings it to 4.5 and is drawn,
    // leaving 0.5; samples 1 to 3 are left out and sample 4 is drawn.
    if (r->thin.Skip()) return 1;
    if (r->aa) {
        PortGpFillRect(CanvasGpContext(r->canvas), s.x - 4.5, s.y - 4.5, 9, 9, r->colour);
    } else {
        const int x = GeomPixel(s.x), y = GeomPixel(s.y);
        r->dc->Rectangle(x - 1, y - 1, x + 2, y + 2);
    }
    return 1;
}

// One offset copy's displacement of a point by the segment that ends there.
DrawPoint Shifted(DrawPoint p, int dx, int dy, int amount) {
    // A positive amount moves the point to the left of the direction of travel, a negative one to
    // the right. For a segment going right, amount 1 gives y - 1; for one going down, x + 1.
    if (std::abs(dx) > std::abs(dy))
        p.y += dx > 0 ? -amount : amount;
    else
        p.x += dy > 0 ? amount : -amount;
    return p;
}

// Outlines a pixel-mode run with one copy on either side of it. An odd offset puts the extra pixel
// on the second copy: 2 splits into 1 and 1, 3 into 1 and 2.
void DrawRunHighlightOffsets(Run* r) {
    const int n = r->count;
    if (n < 2) return;
    const int h = r->offset / 2, h2 = h + r->offset % 2;
    std::vector<DrawPoint> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    const DrawPoint* p = r->points;
    for (int i = 0; i < n; ++i) {
        // No segment ends at the first point, so it borrows the direction of the one that leaves
        // it.
        const int j = i == 0 ? 1 : i;
        const int dx = p[j].x - p[j - 1].x, dy = p[j].y - p[j - 1].y;
        a[size_t(i)] = Shifted(p[i], dx, dy, h);
        b[size_t(i)] = Shifted(p[i], dx, dy, -h2);
    }
    // Moves point i of both copies by h along the main axis of the given segment; sign -1 moves it
    // backwards, which lengthens a start.
    auto push = [&](int i, int from, int to, int sign) {
        const int dx = p[to].x - p[from].x, dy = p[to].y - p[from].y;
        const int sx = std::abs(dx) >= std::abs(dy) ? (dx > 0 ? 1 : dx < 0 ? -1 : 0) : 0;
        const int sy = std::abs(dx) >= std::abs(dy) ? 0 : (dy > 0 ? 1 : -1);
        for (auto* copy : {&a, &b}) {
            (*copy)[size_t(i)].x += sign * sx * h;
            (*copy)[size_t(i)].y += sign * sy * h;
        }
    };
    const bool closedRun = p[0].x == p[n - 1].x && p[0].y == p[n - 1].y;
    // The two ends were shifted by different segments, so the last point takes the first one's
    // place to close each outline.
    if (closedRun) {
        a[size_t(n - 1)] = a[0];
        b[size_t(n - 1)] = b[0];
    } else {
        if (r->openStart) push(0, 0, 1, -1);
        if (r->openEnd) push(n - 1, n - 2, n - 1, 1);
    }
    PolylineWithEnds(r->dc, a.data(), n);
    PolylineWithEnds(r->dc, b.data(), n);
}

// The curve's sampled-path fields, or none for images.
const SampledCurveData* CurveOf(const ObjectRecord* o) {
    return o && o->kind == KindSampledCurve ? CurveDataOf(o) : nullptr;
}

// Fills a dart centred on the point: the tip lies a/2 ahead, the barbs a/2 behind and a/2 to each
// side. At the origin with theta 0 and a = 8 the tip is (4, 0), the barbs (-4, -4) and (-4, 4),
// and the notch (0, 0).
void ArrowheadAntialiased(ViewCanvasQt* canvas, double x, double y, double theta, DrawColour colour,
                          bool thick) {
    double a = DrawMetrics.arrowheadSize > 0 ? DrawMetrics.arrowheadSize : 8;
    if (thick) a *= 1.5;
    const double c = std::cos(theta), s = std::sin(theta);
    const DrawPointF t{x + a / 2 * c, y + a / 2 * s};
    const DrawPointF l{t.x - a * c + a / 2 * s, t.y - a * s - a / 2 * c};
    const DrawPointF rr{t.x - a * c - a / 2 * s, t.y - a * s + a / 2 * c};
    const DrawPointF notch{(2 * t.x + l.x + rr.x) / 4, (2 * t.y + l.y + rr.y) / 4};
    const DrawPointF dart[4] = {t, l, notch, rr};
    PortGpFillPolygon(CanvasGpContext(canvas), dart, 4, colour);
}

void EndDotAntialiased(ViewCanvasQt* canvas, double x, double y, DrawColour colour, bool thick) {
    const double d = thick ? 5 : 3;
    PortGpFillRect(CanvasGpContext(canvas), x - d / 2, y - d / 2, d, d, colour);
}

} // namespace

// ---- shared pieces --------------------------------------------------------------------------

ViewCanvasQt* RenderCanvasOf(const void* port) {
    ViewCanvasQt* canvas = PortCanvasOf(const_cast<DrawPort*>(static_cast<const DrawPort*>(port)));
    return canvas && canvas->current ? canvas : nullptr;
}

// The dimmed object and the colour flag are cleared rather than returned to earlier values; only
// the device state and dim level come from what RenderFamilyScope took.
void RenderFamilyEnd(DrawDevice* dc, int saved, int dimLevel) {
    dc->Restore(saved);
    PortSetDimLevel(dimLevel);
    PortSetDimmedObject(nullptr);
    SampleColorsSet(0);
}

DrawColour RenderMemberColour(DrawColour member) {
    member &= 0xFFFFFF;
    return PortDimmedObject() ? DimTowardBackground(member) : member;
}

// The colour directly follows the sample's other fields, so its offset equals the size passed in.
// SampleColorsFromObject passes 0 and looks only at the sign.
int SampleColourOffset(const ObjectRecord* object, int sampleSize) {
    if (!object) return -1;
    if (object->kind == KindSampledCurve) return CurveDataOf(object)->colours ? sampleSize : -1;
    if (object->kind == KindIterImage) {
        uint32_t flag = 0;
        std::memcpy(&flag, ObjKindData(object), sizeof flag);
        return flag ? sampleSize : -1;
    }
    return -1;
}

void SampleColorsFromObject(const ObjectRecord* object) {
    SampleColorsSet(
        SampleColourOffset(object, 0) >= 0 && !(object->highlight & DisplayHighlighted) ? 1 : 0);
}

// Runs the iterator once just to count, so the iterator must be able to run again for the drawing.
double RenderThinningStep(ObjectRecord* owner, RenderShapeIterator iterator, void* context,
                          double k) {
    if (!owner || owner->kind == KindIterImage) return 0;
    struct Count {
        int samples = 0;
        bool closed = false;
    } count;
    iterator(
        context,
        [](void* c, const uint8_t*, int index) {
            auto* n = static_cast<Count*>(c);
            // Index 0 coming round again means the chain returns to its start; that repeat is not
            // counted.
            if (index == 0 && n->samples > 0) {
                n->closed = true;
                return 0;
            }
            ++n->samples;
            return 1;
        },
        &count);
    // An open chain of 41 samples with k = 10 gives 4, as does a closed one of 40. An empty chain
    // gives a negative step, which means no thinning.
    return (count.closed ? count.samples : count.samples - 1) / k;
}

void PolylineWithEnds(DrawDevice* dc, const DrawPoint* p, int n) {
    if (!dc || n < 2) return;
    bool sameX = true, sameY = true;
    for (int i = 1; i < n; ++i) {
        sameX = sameX && p[i].x == p[0].x;
        sameY = sameY && p[i].y == p[0].y;
    }
    if (!sameX && !sameY) {
        dc->Polyline(p, n);
        return;
    }
    int minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    // The last point is left out of the range so that the tests below can tell whether the run
    // ends by extending it.
    for (int i = 1; i < n - 1; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    const DrawPoint last = p[n - 1];
    // A run whose points all coincide also comes here and is stroked from y to y + 1.
    if (sameX) {
        const int e = last.y > maxY ? 0 : 1;
        const DrawPoint stroke[2] = {{last.x, std::min(minY, last.y)},
                                     {last.x, std::max(maxY, last.y) + e}};
        dc->Polyline(stroke, 2);
        return;
    }
    // A run from x = 2 to 8 is stroked from 2 to 8; the reverse, from 8 to 2, is stroked from 3 to
    // 9; one that goes 2, 8, 4 is stroked from 2 to 9.
    const int a = last.x < minX ? 1 : 0, b = last.x > maxX ? 0 : 1;
    const DrawPoint stroke[2] = {{std::min(minX, last.x) + a, last.y},
                                 {std::max(maxX, last.x) + b, last.y}};
    dc->Polyline(stroke, 2);
}

void DrawCurveEndMarker(ViewCanvasQt* canvas, float x, float y, int kind, double direction,
                        DrawColour colour, bool thick) {
    if (kind == CurveEndNone) return;
    if (RenderAntialiased(canvas)) {
        if (kind == CurveEndArrow)
            ArrowheadAntialiased(canvas, x, y, direction, colour, thick);
        else
            EndDotAntialiased(canvas, x, y, colour, thick);
        return;
    }
    const ShortPoint p{GeomPixel(x), GeomPixel(y)};
    if (kind == CurveEndArrow) {
        DrawArrowhead(canvas, p, direction);
        return;
    }
    DrawDevice* dc = canvas->current;
    const int d = thick ? 5 : 3;
    const int saved = dc->Save();
    dc->SelectBrush({BrushSolid, colour});
    dc->SelectPen({PenSolid, 0, colour});
    dc->Rectangle(p.x - d / 2, p.y - d / 2, p.x - d / 2 + d, p.y - d / 2 + d);
    dc->Restore(saved);
}

// Picks the visitor, sets up its Run, iterates, then adds the marks at the curve's ends. It
// expects a canvas with a device and, for plain curves in pixel mode, the pen already selected.
void DrawPointSamples(ViewCanvasQt* canvas, ObjectRecord* object, RenderShapeIterator iterator,
                      void* context, bool highlight) {
    DrawDevice* dc = canvas->current;
    const SampledCurveData* curve = CurveOf(object);
    const bool image = IsImage(object);
    const bool dots = image || (curve && curve->r.discrete);
    auto run = std::make_unique<Run>();
    Run* r = run.get();
    r->canvas = canvas;
    r->dc = dc;
    r->aa = RenderAntialiased(canvas);
    r->image = image;
    r->highlight = highlight;
    r->colours = SampleColorsGet() != 0;
    r->colourAt = r->colours ? SampleColourOffset(object, image ? kPointCompactSampleSize
                                                                : kPointFullSampleSize)
                             : -1;
    // The global flag can be on for an object whose samples hold no colour; reading one would then
    // go wrong, so it is turned off here.
    if (r->colourAt < 0) r->colours = false;
    r->penStyle = PenSolid;
    const int style = object->lineStyle;
    const int* sizes = DrawMetrics.curveDotSizes;
    if (style == 0) {
        r->penStyle = PenDot;
        r->dotSize = sizes[0] > 0 ? sizes[0] : 1;
    } else {
        r->dotSize = style == 2 ? (sizes[2] > 0 ? sizes[2] : 5) : (sizes[1] > 0 ? sizes[1] : 3);
    }
    r->offset = style == 2 ? 3 : 2;
    if (curve) {
        r->samples = int(curve->r.count);
        r->closed = curve->r.endKind == PathEndsClosed;
    }
    int saved = -1;
    if (dots) {
        saved = dc->Save();
        dc->SelectBrush({BrushSolid, ObjectStrokeColor(canvas, ObjectColor(object),
                                                       object->highlight, NotParametric(object))});
        if (highlight)
            dc->SelectPen({PenSolid, 0, canvas->highlightColor});
        else
            dc->SelectPen({PenNull, 0, 0});
    }
    r->width = style == 2 ? 3.0f : 1.0f;
    r->dashed = style == 0 && !highlight;
    r->colour = gStroke.colour;
    // Anti-aliased only: the highlighted state takes the canvas's highlight colour, drops the
    // dashes and adds 1 to the width, so a thick curve goes from 3 to 4.
    if (r->aa && (object->highlight & DisplayHighlighted)) {
        r->colour = canvas->highlightColor;
        r->dashed = false;
        r->width += 1;
        r->dotSize += 1;
    }
    // Dotted curves are cut at the whole drawing area, not the update rectangle: runs restarted at
    // a changing edge would make the dots begin at different places on each repaint.
    r->reference =
        style == 0 || canvas->updateRect.IsEmpty() ? CanvasDrawingRect(canvas) : canvas->updateRect;
    ShapeSampleCallback visitor =
        dots ? (r->aa ? PointSampleDotAntialiased : PointSampleDot) : CurveSampleVisitor;
    iterator(context, visitor, r);
    // The last run has no later sample to flush it. Dot visitors never fill the run.
    if (!dots && r->count > 0) FlushSampleRun(r);
    if (saved >= 0) dc->Restore(saved);
    // Marks belong to the normal pass of a stored curve. The zero count must be ruled out before
    // count - 1 is used to find the last sample.
    if (!curve || highlight || (object->highlight & DisplayTraceCopy) || !curve->samples ||
        curve->r.count == 0)
        return;
    if (curve->startState == CurveEndNone && curve->finishState == CurveEndNone) return;
    const int markSaved = dc->Save();
    const DrawPen pen =
        ObjectPen(canvas, ObjectColor(object), object->highlight, style == 0 ? 1 : style, true);
    dc->SelectPen(pen);
    const bool thick = style == 2;
    const auto* first = reinterpret_cast<const PointSample*>(curve->samples);
    // Stepping by stride rather than by the size of PointSample allows for samples that carry
    // more, such as a colour.
    const auto* last = reinterpret_cast<const PointSample*>(
        curve->samples + size_t(curve->stride) * (curve->r.count - 1));
    if (first->state)
        DrawCurveEndMarker(canvas, first->x, first->y, int(curve->startState),
                           curve->startDirection, pen.colour, thick);
    if (last->state)
        DrawCurveEndMarker(canvas, last->x, last->y, int(curve->finishState),
                           curve->finishDirection, pen.colour, thick);
    dc->Restore(markSaved);
}

int RenderPointFamily(const void* port, ObjectRecord* owner, const void*,
                      RenderShapeIterator iterator, void* context) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    DrawDevice* dc = canvas->current;
    // Created before any global is changed, so its destructor undoes the changes when the routine
    // returns.
    const RenderFamilyScope family(dc);
    SampleColorsFromObject(owner);
    if (owner->highlight & DisplayFaint) {
        PortSetDimLevel(15);
        PortSetDimmedObject(owner);
    } else if (SampleColorsGet() && (owner->highlight & DisplayDimmed)) {
        // Sample colours bypass the pen, so RenderMemberColour needs the dimmed object to dim
        // them. Without colours, the flag reaches ObjectPen through the highlight argument.
        PortSetDimmedObject(owner);
    }
    dc->SelectPen(ObjectPen(canvas, ObjectColor(owner), owner->highlight, owner->lineStyle, true));
    DrawPointSamples(canvas, owner, iterator, context, false);
    return 1;
}

int RenderPointFamilyHighlight(const void* port, ObjectRecord* owner, const void*,
                               RenderShapeIterator iterator, void* context) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    DrawDevice* dc = canvas->current;
    const SampledCurveData* curve = CurveOf(owner);
    const bool dots = IsImage(owner) || (curve && curve->r.discrete);
    const int saved = dc->Save();
    // The selection is drawn in one colour, whatever colours the samples carry.
    SampleColorsSet(0);
    if (!dots) {
        dc->SelectPen(ObjectPen(canvas, SelectionColour(), owner->highlight, 1, true));
        DrawPointSamples(canvas, owner, iterator, context, true);
    } else {
        Run r{};
        r.canvas = canvas;
        r.dc = dc;
        r.aa = RenderAntialiased(canvas);
        r.image = IsImage(owner);
        r.colour = gStroke.colour;
        const int w = owner->bounds.right - owner->bounds.left;
        const int h = owner->bounds.bottom - owner->bounds.top;
        // k is the number of steps along the chain, so small objects get fewer dots: bounds of 30
        // by 15 give 5. With k = 2, 41 open samples show dots at 0, 20 and 40.
        const double k = w < 20 && h < 20 ? 2 : w < 40 && h < 40 ? 5 : 10;
        r.thin.Start(RenderThinningStep(owner, iterator, context, k));
        iterator(context, PointFamilyHighlightVisitor, &r);
    }
    dc->Restore(saved);
    return 1;
}
