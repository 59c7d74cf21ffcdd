// Straight objects and axes on object records: kind routines, compute routines, the path
// routines of the segment, ray and line classes, tick labels and shape family 1.
#include "engine/objects/straight.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/circle.h"
#include "engine/objects/intersect.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/shape_family.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// An axis also goes through this cast, so its AxisData must begin with the StraightData member.
StraightData* StraightDataOf(ObjectRecord* object) {
    return static_cast<StraightData*>(ObjKindData(object));
}
const StraightData* StraightDataOf(const ObjectRecord* object) {
    return static_cast<const StraightData*>(ObjKindData(object));
}
AxisData* AxisDataOf(ObjectRecord* object) { return static_cast<AxisData*>(ObjKindData(object)); }

int StraightShapeOf(const ObjectRecord* object) {
    if (object->kind == KindAxis) return ShapeAxis;
    return TypeIsValid(object->type) ? TypeTable[object->type].shape : ShapeLine;
}

// Derives bounds and, for an axis, tick spacing from the line. It can clear exists but does not
// set it, and on failure it leaves the old bounds in place, so a caller that wants the object back
// must restore exists itself.
void StraightUpdateScreen(ObjectRecord* object) {
    StraightData* s = StraightDataOf(object);
    ShortRect bounds, ext;
    if (!StraightScreenGeometry(*s, StraightShapeOf(object), bounds, ext)) {
        object->exists = 0;
        return;
    }
    if (object->kind == KindAxis) {
        AxisData* a = AxisDataOf(object);
        // Starting from the unit each time keeps repeated updates from compounding, since
        // StraightTickSpacing works on the value in place.
        a->tickSpacing = a->unit;
        StraightTickSpacing(&a->tickSpacing, &a->ticksPerMajor, &a->ticksPerLabel, a->horizontal);
        const int grow = std::max(2, DrawMetrics.axisTickLength);
        // A negative inset grows the box, here by at least 2 pixels on each side. Only bounds is
        // widened; ext is stored as StraightScreenGeometry gave it.
        ShortRectInset(bounds, -grow, -grow);
        // Room for the tick labels: left of a vertical axis, below a horizontal one.
        if (bounds.bottom - bounds.top > bounds.right - bounds.left)
            bounds.left = static_cast<int16_t>(std::max(
                -32768, bounds.left - (DrawMetrics.labelTextWidth + DrawMetrics.labelMargin)));
        else
            bounds.bottom = static_cast<int16_t>(std::min(
                32767, bounds.bottom + DrawMetrics.labelTextHeight + DrawMetrics.labelMargin));
    }
    object->bounds = bounds;
    object->extBounds = ext;
}

bool StraightHitTestKind(const ShortPoint* point, const ObjectRecord* object) {
    // The near-line test gets the line record without its shape, so the bounds check is what keeps
    // a segment or ray from being hit far out on its extension.
    return ShortRectContainsPoint(*point, object->bounds) &&
           GeomPointNearLine(*point, StraightDataOf(object)->line);
}

bool StraightInRect(const ShortRect* rect, const ObjectRecord* object) {
    const StraightData* s = StraightDataOf(object);
    return GeomSegmentHitsRect(*rect, s->a, s->b);
}

void StraightTransform(const ObjectRecord* source, ObjectRecord* target,
                       const TransformParams* params,
                       void (*map)(const double*, double*, int, const TransformParams*)) {
    // Maps the two defining points as one run of doubles, which needs x0, y0, x1 and y1 to lie
    // next to each other in LineRecord, in that order.
    map(&StraightDataOf(source)->line.x0, &StraightDataOf(target)->line.x0, 2, params);
    StraightUpdateScreen(target);
}

int AxisInit(ObjectRecord* axis, void* creationData) {
    if (!axis) return 1; // only releasing the creation data, which is not owned
    AxisDataOf(axis)->horizontal = creationData && *static_cast<int32_t*>(creationData) ? 1 : 0;
    return 1;
}

// ---- compute routines ----------------------------------------------------------------------

namespace {
// Common end of the compute routines here: takes the four coordinates from points, ignores its
// remaining fields and refreshes the screen data. Failure shows in exists, not in the result,
// which is 0 either way.
int SetPoints(ObjectRecord* object, const LineRecord& points) {
    LineRecord& l = StraightDataOf(object)->line;
    if (points.x0 == points.x1 && points.y0 == points.y1) {
        object->exists = 0; // coincident defining points: keep the old geometry
        return 0;
    }
    l.x0 = points.x0;
    l.y0 = points.y0;
    l.x1 = points.x1;
    l.y1 = points.y1;
    StraightUpdateScreen(object);
    return 0;
}

// Written as !(unit > 0), the first test turns away NaN as well as zero and negative units.
int SetAxis(ObjectRecord* axis, const GeomPoint& origin, double unit) {
    // An infinite or undefined unit would also never end the tick ladder.
    if (!(unit > 0) || !std::isfinite(unit) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y)) {
        axis->exists = 0;
        return 0;
    }
    AxisData* a = AxisDataOf(axis);
    // Stored before SetPoints, whose screen update seeds the tick spacing from the unit.
    a->unit = unit;
    a->originX = origin.x;
    a->originY = origin.y;
    LineRecord points;
    AxisDefiningPoints(origin.x, origin.y, a->horizontal, points);
    return SetPoints(axis, points);
}
} // namespace

// Serves segments, rays and lines alike: the defining points are the same, and the difference
// comes from the shape that StraightShapeOf reads from the type.
int StraightCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    const GeomPoint a = PointPosition(parents[0]), b = PointPosition(parents[1]);
    return SetPoints(object, {a.x, a.y, b.x, b.y, 0, 0, 0});
}

int PerpendicularCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    LineRecord points;
    const LineRecord& l = StraightDataOf(parents[1])->line;
    StraightPerpendicularPoints(PointPosition(parents[0]), l.dx, l.dy, points);
    return SetPoints(object, points);
}

int ParallelCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    LineRecord points;
    const LineRecord& l = StraightDataOf(parents[1])->line;
    StraightParallelPoints(PointPosition(parents[0]), l.dx, l.dy, points);
    return SetPoints(object, points);
}

int BisectorCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    LineRecord points;
    if (!StraightBisectorPoints(PointPosition(parents[0]), PointPosition(parents[1]),
                                PointPosition(parents[2]), points)) {
        object->exists = 0;
        return 0;
    }
    return SetPoints(object, points);
}

int AxisByUnitPointCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    // A stored axis may come with its origin alone.
    int count = 0;
    ObjParents(object, &count);
    if (count < 2 || parents[0]->kind != KindPoint || parents[1]->kind != KindPoint) {
        object->exists = 0;
        return 0;
    }
    const GeomPoint o = PointPosition(parents[0]), u = PointPosition(parents[1]);
    // Sketch y grows downwards, so the vertical case is reversed: with the origin at (100, 100), a
    // unit point at (100, 60) gives 40, and one at (100, 130) gives -30, which SetAxis rejects.
    const double unit = AxisDataOf(object)->horizontal ? u.x - o.x : o.y - u.y;
    return SetAxis(object, o, unit);
}

int AxisByUnitLengthCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    double unit;
    // A straight parent gives the distance between its defining points: a dx of 30 and a dy of 40
    // make a unit of 50.
    if (parents[1]->kind == KindStraight) {
        const LineRecord& l = StraightDataOf(parents[1])->line;
        unit = std::sqrt(l.dx * l.dx + l.dy * l.dy);
    } else {
        double v = 0;
        if (!CalcObjectValue(parents[1], &v) || !std::isfinite(v)) {
            object->exists = 0;
            return 0;
        }
        const SketchRecord* sketch = CurrentSketch;
        // Without a current sketch the value is taken as pixels.
        unit = UnitsFromDistanceIndex(v, sketch ? sketch->distanceUnit : UnitPixels);
    }
    return SetAxis(object, PointPosition(parents[0]), unit);
}

int AxisOfUnitCircleCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    const CircleData* c = CircleDataOf(parents[0]);
    return SetAxis(object, {c->cx, c->cy}, c->r);
}

// ---- axis helpers --------------------------------------------------------------------------

int AxisTickHit(const ObjectRecord* axis, const ShortPoint& point, double* tickValue,
                double* offset) {
    const AxisData* a = static_cast<const AxisData*>(ObjKindData(axis));
    const double e = a->horizontal ? point.x - a->originX : point.y - a->originY;
    if (offset) *offset = e;
    const double step = a->ticksPerLabel * a->tickSpacing;
    // Rounds to the nearest labelled tick. With two ticks per label and a spacing of 25 the step
    // is 50, so e = 120 gives n = floor(2.9) = 2; for a unit of 50 the value is 2, and the
    // distance is 20.
    const double n = std::floor(e / step + 0.5);
    if (!(n != 0) || !std::isfinite(n)) return 0; // the origin's own tick carries no label
    if (tickValue) *tickValue = n * step / a->unit;
    const double d = std::fabs(n * step - e);
    if (a->horizontal) return d < DrawMetrics.labelTextWidth / 4;
    if (d >= (DrawMetrics.labelTextHeight + DrawMetrics.labelMargin) / 2) return 0;
    // StraightUpdateScreen widened the bounds of an upright axis to the left for the labels. The
    // outer third of the label width counts only for ticks whose index is beyond 100 in size.
    return std::fabs(n) > 100 || point.x > axis->bounds.left + DrawMetrics.labelTextWidth / 3;
}

bool AxisOfCoordSystem(const ObjectRecord* object, ObjectRecord** unitPoint) {
    // The axis is recognised by how its second parent was produced. unitPoint may be null and is
    // written only on success.
    if (object->production != ProdAxisByUnitPoint) return false;
    ObjectRecord* u = ObjParent(object, 1);
    if (!u) return false;
    switch (u->production) {
    case ProdUnitPointX:
    case ProdUnitPointY:
    case ProdUnitPointYSquare:
    case ProdUnitPointYRect:
    case ProdUnitPointYRectByAxis:
        if (unitPoint) *unitPoint = u;
        return true;
    default:
        return false;
    }
}

// ---- path routines -------------------------------------------------------------------------

namespace {
GeomPoint At(const LineRecord& l, double t) { return {l.x0 + t * l.dx, l.y0 + t * l.dy}; }

void StraightPathPointAt(ObjectRecord* path, double* t, GeomPoint* out, int* exists) {
    *out = At(StraightDataOf(path)->line, *t);
    if (exists) *exists = 1;
}

void SegmentParamRange(ObjectRecord*, const ShortRect*, double range[2]) {
    range[0] = 0;
    range[1] = 1;
}

// Cuts the visible interval off at the ray's start: a clip result of -1.5 to 3 becomes 0 to 3. If
// the window shows just the part behind the start, say -3 to -1, hi falls below lo and the default
// 0 to 2 is used.
void RayParamRange(ObjectRecord* path, const ShortRect* rect, double range[2]) {
    double lo, hi;
    if (path->exists && rect && StraightClipParams(StraightDataOf(path)->line, *rect, &lo, &hi)) {
        lo = std::max(lo, 0.0);
        if (!(hi < lo)) {
            range[0] = lo;
            range[1] = hi;
            return;
        }
    }
    range[0] = 0;
    range[1] = 2;
}

void LineParamRange(ObjectRecord* path, const ShortRect* rect, double range[2]) {
    double lo, hi;
    if (path->exists && rect && StraightClipParams(StraightDataOf(path)->line, *rect, &lo, &hi)) {
        range[0] = lo;
        range[1] = hi;
        return;
    }
    range[0] = -1;
    range[1] = 2;
}

void SegmentRandomPoint(ObjectRecord* path, int inWindow, const ShortRect* rect, void* record,
                        GeomPoint* out) {
    const LineRecord& l = StraightDataOf(path)->line;
    double t;
    if (inWindow && path->exists) {
        // Up to 15 draws when the path's box overlaps the window, else one. The last draw is
        // accepted untested, which ends the loop and also keeps a null rect from being read, since
        // n is then 1.
        int n = rect && ShortRectOverlaps(*rect, path->bounds) ? 15 : 1;
        for (;;) {
            do {
                // For a draw from 0 to 32767 this gives 0.1 to 0.9, and the loop drops values
                // between 0.4 and 0.6, so the point stays away from the ends and the middle.
                t = RandomNext() * 0.8 / 32767 + 0.1;
            } while (0.4 < t && t < 0.6);
            if (n <= 1) break;
            if (ShortRectContainsPoint(GeomPixelPoint(At(l, t)), *rect)) break;
            --n;
        }
    } else {
        t = RandomNext() / 32767.0;
    }
    if (record) std::memcpy(record, &t, sizeof t);
    *out = At(l, t);
}

void LineRandomPoint(ObjectRecord* path, int inWindow, const ShortRect* rect, void* record,
                     GeomPoint* out) {
    const LineRecord& l = StraightDataOf(path)->line;
    double range[2] = {-1, 2};
    // Goes through the path's own class, so this routine serves rays, whose range does not start
    // below 0, as well as lines.
    PathOpParamRange(path, rect, range);
    double lo = range[0], hi = range[1];
    if (inWindow && rect && path->provisional && path->exists && std::fabs(l.dx) < 28 &&
        std::fabs(l.dy) < 28) {
        // The window can span many lengths of so short an object, so the point is held near the
        // defining points: -30 to 40 becomes -1 to 2, and a ray's 0 to 40 becomes 0 to 2.
        if (lo < -1 && hi > 1) lo = -1;
        if (hi > 2 && lo <= 0) hi = 2;
    }
    double t = lo + RandomNext() * (hi - lo) / 32767;
    // Redraws at most three times to keep clear of the defining points at t = 0 and t = 1; the
    // last draw is kept even if it is close to one.
    for (int again = 0; again < 3 && inWindow && (std::fabs(t) < 0.1 || std::fabs(t - 1) < 0.1);
         ++again)
        t = lo + RandomNext() * (hi - lo) / 32767;
    if (record) std::memcpy(record, &t, sizeof t);
    *out = At(l, t);
}

void StraightNearestParam(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                          void* record) {
    const LineRecord& l = StraightDataOf(path)->line;
    const int shape = StraightShapeOf(path);
    GeomPoint foot;
    // The two flags bound the foot at the first point for segments and rays, and at the second for
    // segments alone.
    const double u =
        GeomPerpendicularFoot(*p, foot, {l.x0, l.y0}, l.dx, l.dy, l.slope,
                              shape == ShapeSegment || shape == ShapeRay, shape == ShapeSegment);
    *nearest = foot;
    if (t) *t = u;
    if (record) std::memcpy(record, &u, sizeof u);
}

int StraightPathSample(ObjectRecord* path, int n, const double range[2],
                       PathSampleCallback callback, void* context) {
    if (n <= 0) return 0;
    const LineRecord& l = StraightDataOf(path)->line;
    if (n > 1) {
        // n samples span n - 1 steps: for n = 5 over 0 to 1 the step is 0.25, and the loop covers
        // 0, 0.25, 0.5 and 0.75.
        const double step = (range[1] - range[0]) / (n - 1);
        double t = range[0];
        GeomPoint p = At(l, t);
        for (int i = 0; i < n - 1; ++i) {
            callback(context, &t, &p, 1);
            t = range[0] + (i + 1) * step;
            p.x += step * l.dx;
            p.y += step * l.dy;
        }
    }
    // The last sample is placed from range[1] itself, so it is free of the rounding that the
    // running additions pick up. It is also the single sample for n = 1, and its callback result
    // is the one returned.
    double t = range[1];
    GeomPoint p = At(l, t);
    return callback(context, &t, &p, 1);
}

// Parameters count in distances between the defining points: with dx 30 and dy 40, the interval
// 0.25 to 0.75 is 25 long, whichever end comes first.
void StraightIntervalLength(ObjectRecord* path, const double interval[2], double* length) {
    const LineRecord& l = StraightDataOf(path)->line;
    *length = std::fabs(interval[1] - interval[0]) * std::sqrt(l.dx * l.dx + l.dy * l.dy);
}
} // namespace

// ---- shape family 1 ------------------------------------------------------------------------

namespace {
int StraightFamilySampleLayout(const ObjectRecord*, int, uint16_t* paramSize,
                               uint16_t* sampleSize) {
    if (paramSize) *paramSize = 4;
    if (sampleSize) *sampleSize = kStraightSampleSize;
    return kStraightSampleSize;
}

ShapeSampleWriter StraightFamilyGetWriter(const ObjectRecord* object, int, void* familyParam) {
    if (familyParam) {
        const int32_t type = object->type;
        std::memcpy(familyParam, &type, sizeof type);
    }
    return StraightFamilyWriteSample;
}

struct SampleEnds {
    ShortPoint a, b;
    bool exists;
};
// Reads with memcpy at the offsets StraightFamilyWriteSample uses, since a sample in a byte buffer
// need not be aligned.
SampleEnds ReadEnds(const uint8_t* sample) {
    SampleEnds e;
    uint32_t exists;
    std::memcpy(&e.a, sample + 16, 4);
    std::memcpy(&e.b, sample + 20, 4);
    std::memcpy(&exists, sample + 24, 4);
    e.exists = exists != 0;
    return e;
}

struct HitContext {
    const void* first;
    bool hit;
};
} // namespace

// A sample is four floats for the ends at offset 0, two pixel points at 16 and 20, and the exists
// flag at 24. An object that does not exist still takes up a full zeroed sample, so the samples
// stay evenly spaced.
uint8_t* StraightFamilyWriteSample(ObjectRecord* object, int, uint8_t* dest, const void*) {
    std::memset(dest, 0, kStraightSampleSize);
    const uint32_t exists = object->exists ? 1 : 0;
    std::memcpy(dest + 24, &exists, 4);
    if (!exists) return dest + kStraightSampleSize;
    StraightData* s = StraightDataOf(object);
    if (PrintTransform.active) {
        // The owner recomputes the object when printing ends.
        LineRecord& l = s->line;
        const double k = PrintTransform.scale;
        l.x0 = (l.x0 + PrintOffset.x) * k;
        l.y0 = (l.y0 + PrintOffset.y) * k;
        l.x1 = (l.x1 + PrintOffset.x) * k;
        l.y1 = (l.y1 + PrintOffset.y) * k;
        // Has to run before the copies below, so that the pixel ends match the mapped line.
        StraightUpdateScreen(object);
    }
    std::memcpy(dest + 16, &s->a, 4);
    std::memcpy(dest + 20, &s->b, 4);
    float ends[4];
    // Ends fixed by a defining point are kept with float precision; the open ends of rays, lines
    // and axes take the pixel ends instead.
    const int shape = StraightShapeOf(object);
    if (shape == ShapeSegment || shape == ShapeRay) {
        ends[0] = static_cast<float>(s->line.x0);
        ends[1] = static_cast<float>(s->line.y0);
    } else {
        ends[0] = s->a.x;
        ends[1] = s->a.y;
    }
    if (shape == ShapeSegment) {
        ends[2] = static_cast<float>(s->line.x1);
        ends[3] = static_cast<float>(s->line.y1);
    } else {
        ends[2] = s->b.x;
        ends[3] = s->b.y;
    }
    std::memcpy(dest, ends, sizeof ends);
    return dest + kStraightSampleSize;
}

int StraightFamilyHitTest(const void* pixel, ObjectRecord*, const void*, ShapeIterator iterator,
                          void* iteratorContext) {
    // The callback is a plain function pointer and cannot capture, so the pixel and the result
    // travel in hc. It returns 0 at the first hit to stop the iteration, and samples that do not
    // exist are passed over.
    HitContext hc{pixel, false};
    iterator(
        iteratorContext,
        [](void* c, const uint8_t* sample, int) {
            auto* h = static_cast<HitContext*>(c);
            const SampleEnds e = ReadEnds(sample);
            if (e.exists && StraightHitTest(e.a, e.b, *static_cast<const ShortPoint*>(h->first))) {
                h->hit = true;
                return 0;
            }
            return 1;
        },
        &hc);
    return hc.hit;
}

int StraightFamilyRectTest(const void* rect, ObjectRecord*, const void*, ShapeIterator iterator,
                           void* iteratorContext) {
    HitContext hc{rect, false};
    iterator(
        iteratorContext,
        [](void* c, const uint8_t* sample, int) {
            auto* h = static_cast<HitContext*>(c);
            const SampleEnds e = ReadEnds(sample);
            if (e.exists &&
                GeomSegmentHitsRect(*static_cast<const ShortRect*>(h->first), e.a, e.b)) {
                h->hit = true;
                return 0;
            }
            return 1;
        },
        &hc);
    return hc.hit;
}

// ---- registration --------------------------------------------------------------------------

void StraightKindsRegister() {
    ObjSetKindDataSize(KindStraight, sizeof(StraightData));
    ObjSetKindDataSize(KindAxis, sizeof(AxisData));
    KindRoutines k;
    k.hit = StraightHitTestKind;
    k.inRect = StraightInRect;
    k.transform = StraightTransform;
    KindRegister(KindStraight, k);
    k.init = AxisInit;
    KindRegister(KindAxis, k);

    struct {
        int row;
        ProductionComputeFn fn;
    } const rows[] = {
        {ProdSegment, StraightCompute},
        {ProdLine, StraightCompute},
        {ProdRay, StraightCompute},
        {ProdPerpendicular, PerpendicularCompute},
        {ProdParallel, ParallelCompute},
        {ProdAngleBisector, BisectorCompute},
        {ProdAxisByUnitPoint, AxisByUnitPointCompute},
        {ProdAxisByUnitLength, AxisByUnitLengthCompute},
        {ProdAxisOfUnitCircle, AxisOfUnitCircleCompute},
    };
    for (const auto& r : rows) {
        ProductionRoutines p;
        p.compute = r.fn;
        ProductionRegister(r.row, p);
    }

    PathOpsDef ops{2};
    ops.pointAt = StraightPathPointAt;
    ops.placePoint = PathPlaceByPointAt;
    ops.nearestParam = StraightNearestParam;
    ops.sample = StraightPathSample;
    ops.intervalLength = StraightIntervalLength;
    ops.paramToRecord = PathParamCopyDouble;
    ops.paramInterval = PathParamIntervalOrdered;
    // The three classes copy the common set as it stands here, so a shared routine must be put
    // into ops before this line.
    PathOpsDef seg = ops, ray = ops, line = ops;
    seg.randomPoint = SegmentRandomPoint;
    seg.paramRange = SegmentParamRange;
    seg.endKind = PathEndTwo;
    ray.randomPoint = LineRandomPoint;
    ray.paramRange = RayParamRange;
    ray.endKind = PathEndOne;
    line.randomPoint = LineRandomPoint;
    line.paramRange = LineParamRange;
    line.endKind = PathEndNone;
    PathOpsRegister(PathSegment, seg);
    PathOpsRegister(PathRay, ray);
    PathOpsRegister(PathLine, line);

    // The drawing slots stay null and registration skips them; the factor and quartered type come
    // from ShapeFamiliesRegisterShared.
    ShapeFamilyDef fam;
    fam.layout = StraightFamilySampleLayout;
    fam.getWriter = StraightFamilyGetWriter;
    fam.hitTest = StraightFamilyHitTest;
    fam.rectTest = StraightFamilyRectTest;
    ShapeFamilyRegister(1, fam);
}
