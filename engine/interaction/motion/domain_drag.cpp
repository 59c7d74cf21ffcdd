/*
 * Turns pointer movement at an arrowed end of a sampled curve into a change of the curve's domain.
 * LocusEndpointDragBegin finds the end under the pointer, measures how much parameter one pixel is
 * worth there, saves the domain for undo and lists what must be recomputed. LocusEndpointDragMove
 * then works out the domain from those saved figures and recomputes the list, and
 * LocusEndpointDragEnd drops them. The state between calls is the single record gDrag, so one drag
 * can run at a time and a move without a begin does nothing.
 */
#include "engine/interaction/motion/domain_drag.h"

#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/objects/locus.h"

#include <cmath>
#include <vector>

namespace {

constexpr int16_t kUndoNameResizePlot = 11;

// Fixed for the whole drag: start and end are the domain at the press, dx and dy point the way the
// parameter grows on screen, and reference is the pixel of the dragged end's sample.
struct DragRecord {
    ObjectRecord* curve;
    double start, end;
    bool startEnd;
    double perPixel;
    double dx, dy;
    ShortPoint reference;
    std::vector<ObjectRecord*> recompute; // the curve and its dependants, then none
};

DragRecord* gDrag = nullptr;

// 0 the start end, 1 the finish end, -1 neither.
int EndUnder(const ObjectRecord* curve, ShortPoint p) {
    if (!curve || curve->kind != KindSampledCurve || !LocusIsSampledPath(curve)) return -1;
    const SampledCurveData* d = CurveDataOf(curve);
    if (!d->samples || d->r.count == 0) return -1;
    auto near = [&](int i) {
        // Samples are stride bytes apart, so the address is computed in bytes before the cast.
        const auto* s = reinterpret_cast<const PointSample*>(d->samples + size_t(i) * d->stride);
        return std::abs(p.x - GeomPixel(s->x)) <= kDomainEndHitSlop &&
               std::abs(p.y - GeomPixel(s->y)) <= kDomainEndHitSlop;
    };
    // An end can be hit only while it carries an arrow. The start is tested first and wins where
    // both ends lie under the pointer.
    if (d->startState == CurveEndArrow && near(0)) return 0;
    if (d->finishState == CurveEndArrow && near(int(d->r.count) - 1)) return 1;
    return -1;
}

void FreeDrag() {
    delete gDrag;
    gDrag = nullptr;
}

} // namespace

bool LocusEndpointHit(const ObjectRecord* curve, ShortPoint point) {
    return EndUnder(curve, point) >= 0;
}

// Writes the domain as it stands now, so it has to run before the domain is changed.
bool LocusEndpointsSave(ObjectRecord* curve) {
    const SampledCurveData* d = CurveDataOf(curve);
    uint8_t* cursor = nullptr;
    UndoNameSpec name{kUndoNameResizePlot, -2, 0, nullptr};
    UndoRecord* record = UndoBeginRecord(name, 1, kUndoPlotDomainBytes, &cursor);
    if (!record) return false;
    PlotPutDomainItem(&cursor, curve, d->r.start, d->r.end);
    UndoCommitRecord(record, 0);
    return true;
}

bool LocusEndpointDragBegin(ObjectRecord* curve, ShortPoint point) {
    // Any earlier drag is dropped first, so a begin that fails leaves no drag running.
    FreeDrag();
    const int end = EndUnder(curve, point);
    if (end < 0) return false;
    auto* drag = new (std::nothrow) DragRecord{};
    if (!drag) return false;
    SampledCurveData* d = CurveDataOf(curve);
    const PointSample* s = CurvePointSample(d, end == 0 ? 0 : int(d->r.count) - 1);
    drag->reference = {GeomPixel(s->x), GeomPixel(s->y)};
    // Half the average spacing of the samples: a domain of 0 to 10 with 50 samples gives 0.1. It
    // is passed by address below, and the scale uses whatever value it holds after the call.
    double h = (d->r.end - d->r.start) / (2.0 * d->r.count);
    GeomPoint after{}, before{};
    if (!PlotEvaluate(curve, s, &h, &after, &before, true)) {
        delete drag;
        return false;
    }
    drag->dx = after.x - before.x;
    drag->dy = after.y - before.y;
    const double length = std::hypot(drag->dx, drag->dy);
    // The two points lie 2h of parameter apart. With h 0.1 and 4 pixels between them, one pixel is
    // worth 0.05. Coinciding points give 0, which is refused below.
    drag->perPixel = length > 0 ? 2 * h / length : 0;
    drag->curve = curve;
    drag->start = d->r.start;
    drag->end = d->r.end;
    drag->startEnd = end == 0;
    // A scale that is not finite would carry the domain to infinity or NaN.
    if (drag->perPixel == 0 || !std::isfinite(drag->perPixel)) {
        delete drag;
        return false;
    }
    LocusEndpointsSave(curve);
    ObjectRecord* head = curve;
    // Cuts any old link, so that the list handed over starts with the curve alone.
    curve->chain = nullptr;
    const int count = ObjCollectDependants(&head, 1);
    if (count <= 0) {
        delete drag;
        return false;
    }
    // The chain is copied to a vector, so later moves do not depend on the chain fields staying
    // untouched.
    for (ObjectRecord* o = head; o; o = o->chain)
        drag->recompute.push_back(o);
    drag->recompute.push_back(nullptr);
    gDrag = drag;
    return true;
}

void LocusEndpointDragMove(ShortPoint point) {
    DragRecord* g = gDrag;
    if (!g) return;
    const double mx = point.x - g->reference.x, my = point.y - g->reference.y;
    const double m = std::hypot(mx, my);
    if (m == 0) return;
    SampledCurveData* d = CurveDataOf(g->curve);
    // Movement is measured from the fixed reference, so each move starts again from the saved
    // domain; otherwise successive moves would add up.
    d->r.start = g->start;
    d->r.end = g->end;
    // The whole pointer distance counts, and the sign comes from the dot product with the curve's
    // direction. With direction (4, 0), movement (3, 4) and 0.05 per pixel, the product is 12 and
    // the change is +0.25.
    const double change = (mx * g->dx + my * g->dy >= 0 ? 1 : -1) * m * g->perPixel;
    (g->startEnd ? d->r.start : d->r.end) += change;
    // Keeps start at or below end when the dragged end passes the other. Dragging the start of 0
    // to 10 up to 12 gives 10 to 12, or the single value 12 where endKind is PathEndsOne.
    if (d->r.start > d->r.end) {
        if (d->r.endKind == PathEndsOne)
            d->r.end = d->r.start;
        else
            std::swap(d->r.start, d->r.end);
    }
    ObjRecomputeChain(nullptr, 0, g->recompute.data());
}

void LocusEndpointDragEnd() { FreeDrag(); }

double LocusEndpointDragScale() { return gDrag ? gDrag->perPixel : 0; }
