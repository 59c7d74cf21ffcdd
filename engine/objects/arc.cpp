// Arcs and arc interiors on object records: kind routines, compute routines, the arc path
// class and shape family 4.
#include "engine/objects/arc.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/production_table.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/objects/circle.h"
#include "engine/objects/intersect.h"
#include "engine/objects/point.h"
#include "engine/objects/shape_family.h"
#include "engine/objects/straight.h"
#include "engine/objects/transform.h"

#include <cmath>
#include <cstring>

ArcData* ArcDataOf(ObjectRecord* object) { return static_cast<ArcData*>(ObjKindData(object)); }
const ArcData* ArcDataOf(const ObjectRecord* object) {
    return static_cast<const ArcData*>(ObjKindData(object));
}

// On failure the arc stops existing and keeps its old bounds. Pass a nonzero recomputePoints when
// the centre, radius or angles changed without sx, sy, ex and ey being updated, as ArcTransform
// does; callers that have just set the end points pass 0.
void ArcBounds(ObjectRecord* arc, int recomputePoints) {
    ShortRect bounds;
    if (ArcDataBounds(*ArcDataOf(arc), arc->type, recomputePoints != 0, arc->recomputeCount,
                      bounds))
        arc->bounds = bounds;
    else
        arc->exists = 0;
}

void ArcUpdateCache(ObjectRecord* arc) {
    ArcDataCache(*ArcDataOf(arc), arc->type, arc->recomputeCount);
}

namespace {
GeomPoint Centre(const ArcData* a) { return {a->cx, a->cy}; }
} // namespace

bool ArcHitTest(const ShortPoint* point, const ObjectRecord* arc) {
    const ArcData* a = ArcDataOf(arc);
    // A circular value of 0 marks an arc that has degenerated into a straight segment. Its radius
    // and angle fields then hold no radius or angles, so each routine has to test this before
    // using them.
    if (a->circular == 0) {
        LineRecord l;
        return GeomLineParams(arc, &l, nullptr, nullptr) && GeomPointNearLine(*point, l);
    }
    // The pixel circle decides the distance and the angle range then cuts the circle down to the
    // arc.
    return GeomCircleHit(*point, {a->pcx, a->pcy}, a->pr) &&
           GeomAngleInRange(Centre(a), {double(point->x), double(point->y)}, a->psStart, a->psEnd);
}

bool ArcInteriorHit(const ShortPoint* point, const ObjectRecord* interior) {
    const ArcData* a = ArcDataOf(interior);
    // Widened to 64 bits before squaring: a difference of 50000 pixels squares to 2500000000,
    // beyond a signed 32-bit integer.
    const int64_t dx = int64_t{point->x} - a->pcx, dy = int64_t{point->y} - a->pcy;
    if (dx * dx + dy * dy > int64_t{a->pr} * a->pr) return false;
    if (interior->type == TypeArcSector)
        return GeomAngleInRange(Centre(a), {double(point->x), double(point->y)}, a->psStart,
                                a->psEnd);
    // The point is already known to be in the disc, so the side of the chord settles whether it is
    // in the segment.
    return ArcChordSide({a->psx, a->psy}, {a->pex, a->pey}, *point);
}

// The outline of an interior is the arc plus its straight edges: two radii through the centre for
// a sector, the chord for a segment.
bool ArcInteriorHitOnEdge(const ShortPoint* point, const ObjectRecord* interior) {
    if (ArcHitTest(point, interior)) return true;
    const ArcData* a = ArcDataOf(interior);
    const ShortPoint s{a->psx, a->psy}, e{a->pex, a->pey}, c{a->pcx, a->pcy};
    if (interior->type == TypeArcSector)
        return StraightHitTest(s, c, *point) || StraightHitTest(c, e, *point);
    return StraightHitTest(s, e, *point);
}

bool ArcInRect(const ShortRect* rect, const ObjectRecord* object) {
    const ArcData* a = ArcDataOf(object);
    if (a->circular == 0) {
        if (object->type != TypeArc) return false; // interiors of degenerate arcs do not exist
        return GeomSegmentHitsRect(*rect, {a->psx, a->psy}, {a->pex, a->pey});
    }
    return GeomArcInRect(*rect, *a, object->type);
}

// The count passed to map tells what is mapped: 1 a point held in two consecutive doubles, 0 a
// length, -1 an angle. The point calls therefore depend on cx and cy, and on r and startAngle,
// being neighbours in ArcData.
void ArcTransform(const ObjectRecord* source, ObjectRecord* target, const TransformParams* params,
                  void (*map)(const double*, double*, int, const TransformParams*)) {
    const ArcData* s = ArcDataOf(source);
    ArcData* t = ArcDataOf(target);
    if (s->circular != 0) {
        double a0, a1;
        map(&s->cx, &t->cx, 1, params);
        map(&s->r, &t->r, 0, params);
        t->r = std::fabs(t->r);
        map(&s->startAngle, &a0, -1, params);
        map(&s->endAngle, &a1, -1, params);
        // A reflection reverses the sense of travel: the mapped ends change roles.
        if (XformIsReflection(target->production)) {
            // If a mirror maps the angles 0.2 and 1.0 to -0.2 and -1.0, the swap makes the range
            // run upwards again, from -1.0 to -0.2.
            t->startAngle = a1;
            t->endAngle = a0;
            t->circular = -s->circular;
        } else {
            t->startAngle = a0;
            t->endAngle = a1;
            t->circular = s->circular;
        }
    } else {
        map(&s->cx, &t->cx, 1, params);
        map(&s->r, &t->r, 1, params); // the end point: r and the start-angle slot
        t->circular = 0;
    }
    ArcBounds(target, 1);
}

// ---- compute routines ----------------------------------------------------------------------

int ArcFromCircle(ObjectRecord* object, ObjectRecord* const* parents) {
    // The first parent is a circle, which lends its centre, or the centre point itself, so one
    // routine serves both productions.
    GeomPoint c;
    if (parents[0]->kind == KindCircle || parents[0]->kind == KindCircleInterior)
        c = {CircleDataOf(parents[0])->cx, CircleDataOf(parents[0])->cy};
    else
        c = PointPosition(parents[0]);
    // Built in a copy so that a failed construction leaves the last geometry in place. The return
    // value is 0 either way; failure shows in exists.
    ArcData next = *ArcDataOf(object);
    if (!ArcDataFromCircle(next, c, PointPosition(parents[1]), PointPosition(parents[2]))) {
        object->exists = 0;
        return 0;
    }
    *ArcDataOf(object) = next;
    ArcBounds(object, 0);
    return 0;
}

int ArcThreePoint(ObjectRecord* object, ObjectRecord* const* parents) {
    ArcData next = *ArcDataOf(object);
    if (!ArcDataThreePoint(next, PointPosition(parents[0]), PointPosition(parents[1]),
                           PointPosition(parents[2]))) {
        object->exists = 0; // keeps its last geometry and bounds
        return 0;
    }
    // The bounds are also worked out from the copy, so a failure here still leaves the stored arc
    // untouched, whereas ArcFromCircle stores its data first.
    ShortRect bounds;
    if (!ArcDataBounds(next, object->type, false, object->recomputeCount, bounds)) {
        object->exists = 0;
        return 0;
    }
    *ArcDataOf(object) = next;
    object->bounds = bounds;
    return 0;
}

int ArcInteriorCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    const ArcData* p = ArcDataOf(parents[0]);
    // A straightened arc encloses no area, so it has no sector or segment.
    if (p->circular == 0) {
        object->exists = 0;
        return 0;
    }
    ArcData* a = ArcDataOf(object);
    // The end points are copied along with the circle and the angles, which is why ArcBounds is
    // called with 0 below.
    a->cx = p->cx;
    a->cy = p->cy;
    a->r = p->r;
    a->startAngle = p->startAngle;
    a->endAngle = p->endAngle;
    a->circular = p->circular;
    a->sx = p->sx;
    a->sy = p->sy;
    a->ex = p->ex;
    a->ey = p->ey;
    ArcBounds(object, 0);
    return 0;
}

// ---- path routines -------------------------------------------------------------------------

namespace {
// Interiors are closed paths, on which parameters 0 and 1 meet; a plain arc is open and has two
// ends. Sampling and parameter differences depend on this distinction.
bool IsInterior(const ObjectRecord* path) { return TypeIsA(path->type, TypeArcInterior); }

void ArcPointAt(ObjectRecord* path, double* t, GeomPoint* out, int* exists) {
    if (exists) *exists = 1;
    ArcUpdateCache(path);
    *out = ArcDataPointAt(*ArcDataOf(path), path->type, *t);
}

void ArcPlacePoint(ObjectRecord* path, ObjectRecord* point) {
    double t = PathParamFirstDouble(point);
    GeomPoint p;
    ArcPointAt(path, &t, &p, nullptr);
    PointDataOf(point)->x = p.x;
    PointDataOf(point)->y = p.y;
}

void ArcRandomPoint(ObjectRecord* path, int inWindow, const ShortRect* rect, void* record,
                    GeomPoint* out) {
    // Draws are tested against the window only if it overlaps the path's bounds. After 25 misses
    // the next draw is accepted wherever it falls, so the loop ends even if hardly any of the path
    // is visible.
    int n = path->exists && inWindow && rect && ShortRectOverlaps(*rect, path->bounds) ? 25 : 0;
    double t;
    ShortPoint px;
    for (;;) {
        t = RandomNext() / 32767.0;
        GeomPoint p;
        ArcPointAt(path, &t, &p, nullptr);
        px = GeomPixelPoint(p);
        if (n == 0 || ShortRectContainsPoint(px, *rect)) break;
        --n;
    }
    // The record keeps the exact parameter, while out receives the position rounded to a pixel.
    if (record) std::memcpy(record, &t, sizeof t);
    *out = {double(px.x), double(px.y)};
}

void ArcNearestParam(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                     void* record) {
    ArcUpdateCache(path);
    const double u = ArcDataNearest(*ArcDataOf(path), path->type, *p, *nearest);
    if (t) *t = u;
    if (record) std::memcpy(record, &u, sizeof u);
}

void ArcParamRange(ObjectRecord*, const ShortRect*, double range[2]) {
    range[0] = 0;
    range[1] = 1;
}

int ArcEndKind(const ObjectRecord* path) { return IsInterior(path) ? PathEndsClosed : PathEndsTwo; }

// Parameters are proportional to length along the path: on a perimeter of 200, the interval from
// 0.25 to 0.75 measures 100. A reversed interval gives a negative length.
void ArcIntervalLength(ObjectRecord* path, const double interval[2], double* length) {
    ArcUpdateCache(path);
    *length = (interval[1] - interval[0]) * ArcDataOf(path)->perimeter;
}

int ArcPathSample(ObjectRecord* path, int n, const double*, PathSampleCallback callback,
                  void* context) {
    if (n <= 0) return 0;
    // On a closed path a sample at 1 would repeat the one at 0, so n samples take n steps; an open
    // arc takes n - 1 to include both ends. For n = 5 an interior is sampled at 0, 0.2 up to 0.8,
    // an arc at 0, 0.25 up to 1.
    const bool interior = IsInterior(path);
    // A single sample of an arc is its start (there is no step to take).
    const double step = interior ? 1.0 / n : (n > 1 ? 1.0 / (n - 1) : 0);
    int result = 0;
    for (int k = 0; k < n; ++k) {
        double t = k * step;
        GeomPoint p;
        ArcPointAt(path, &t, &p, nullptr);
        result = callback(context, &t, &p, 1);
    }
    return result;
}

int ArcParamInterval(ObjectRecord* path, double* a, double* b, double interval[2], double* length,
                     int* forward) {
    double d = *b - *a;
    int fwd;
    if (IsInterior(path)) {
        // A closed path is measured the shorter way round. From 0.9 to 0.1 the difference -0.8
        // becomes 0.2, which is forward across the joint; exactly half a turn counts as forward in
        // both directions.
        if (d <= -0.5)
            d += 1;
        else if (d > 0.5)
            d -= 1;
        fwd = d >= 0;
    } else {
        fwd = *b > *a;
    }
    ArcUpdateCache(path);
    *length = std::fabs(d) * ArcDataOf(path)->perimeter;
    *forward = fwd;
    interval[0] = 0;
    interval[1] = 1;
    return 1;
}
} // namespace

// ---- shape family 4 ------------------------------------------------------------------------

namespace {
// The four parameter bytes are the object type that ArcFamilyGetWriter stores and ArcFamilyHitTest
// reads back, so the size must match in all three.
int ArcFamilySampleLayout(const ObjectRecord*, int, uint16_t* paramSize, uint16_t* sampleSize) {
    if (paramSize) *paramSize = 4;
    if (sampleSize) *sampleSize = kArcSampleSize;
    return kArcSampleSize;
}

ShapeSampleWriter ArcFamilyGetWriter(const ObjectRecord* object, int, void* familyParam) {
    if (familyParam) {
        const int32_t type = object->type;
        std::memcpy(familyParam, &type, sizeof type);
    }
    return ArcFamilyWriteSample;
}

void PutFloats(uint8_t* dest, std::initializer_list<double> values) {
    for (double v : values) {
        const float f = static_cast<float>(v);
        std::memcpy(dest, &f, 4);
        dest += 4;
    }
}

struct ArcSample {
    ShortRect bounds;
    uint32_t valid;
    int8_t circular;
    int16_t pcx, pcy, pr;
    double ps, pe;
    float ends[4];
};
ArcSample ReadArcSample(const uint8_t* s) {
    ArcSample r{};
    std::memcpy(&r.bounds, s, 8);
    std::memcpy(&r.valid, s + 8, 4);
    std::memcpy(&r.circular, s + 12, 1);
    // These offsets mirror ArcFamilyWriteSample and must change together with it. A straight arc
    // has its end points at 16; a circular one has the pixel circle and angles there and its end
    // points at 40.
    if (r.circular == 0) {
        std::memcpy(r.ends, s + 16, 16);
    } else {
        std::memcpy(&r.pcx, s + 16, 2);
        std::memcpy(&r.pcy, s + 18, 2);
        std::memcpy(&r.pr, s + 20, 2);
        std::memcpy(&r.ps, s + 24, 8);
        std::memcpy(&r.pe, s + 32, 8);
        std::memcpy(r.ends, s + 40, 16);
    }
    return r;
}

struct ArcHitContext {
    ShortPoint p;
    int32_t type;
    bool hit;
};

// Returns 0 on a hit and 1 otherwise. The result is also kept in the context, because
// ArcFamilyHitTest reads it there and ignores what the iterator returns.
int ArcFamilyHitSample(void* ctx, const uint8_t* sample, int) {
    auto* h = static_cast<ArcHitContext*>(ctx);
    const ArcSample s = ReadArcSample(sample);
    if (!s.valid) return 1;
    const int x = h->p.x, y = h->p.y;
    // A cheap rejection before the exact tests, with the same margin of 4 pixels as the radius
    // limits below.
    if (!(s.bounds.left - 4 < x && x < s.bounds.right + 4 && s.bounds.top - 4 < y &&
          y < s.bounds.bottom + 4))
        return 1;
    bool hit;
    if (s.circular == 0) {
        hit = StraightHitTest({GeomPixel(s.ends[0]), GeomPixel(s.ends[1])},
                              {GeomPixel(s.ends[2]), GeomPixel(s.ends[3])}, h->p);
    } else {
        const int64_t dx = x - s.pcx, dy = y - s.pcy, d2 = dx * dx + dy * dy;
        const int64_t r = s.pr;
        // Squares are compared to avoid a root. With r = 50 an arc passes for d2 strictly between
        // 2116 and 2916, while interiors have only the upper limit.
        if (d2 >= (r + 4) * (r + 4)) return 1;
        if (h->type == TypeArc && d2 <= (r - 4) * (r - 4)) return 1;
        if (h->type == TypeArcSegment) {
            // The sign of this cross product tells the side of the chord, seen from the end point.
            // With the start at (10, 0) and the end at (0, 0), the point (5, 3) gives 30 and hits,
            // while (5, -3) gives -30 and does not.
            const double ux = s.ends[0] - s.ends[2], uy = s.ends[1] - s.ends[3];
            const double wx = x - s.ends[2], wy = y - s.ends[3];
            hit = ux * wy - uy * wx > 0;
        } else {
            // The centre has no direction to compare with the angles, so it is accepted outright.
            hit = (dx == 0 && dy == 0) || GeomAngleInRange({double(s.pcx), double(s.pcy)},
                                                           {double(x), double(y)}, s.ps, s.pe);
        }
    }
    if (hit) h->hit = true;
    return hit ? 0 : 1;
}
} // namespace

uint8_t* ArcFamilyWriteSample(ObjectRecord* object, int, uint8_t* dest, const void*) {
    // Zeroing first gives unused bytes a fixed content. An object that does not exist still takes
    // up a full sample, with valid left at 0.
    std::memset(dest, 0, kArcSampleSize);
    uint32_t valid = 0;
    if (object->exists) {
        const ArcData* a = ArcDataOf(object);
        std::memcpy(dest, &object->bounds, 8);
        const uint8_t flag = static_cast<uint8_t>(a->circular & 0xFF);
        std::memcpy(dest + 12, &flag, 1);
        if (a->circular == 0) {
            // In a straight arc these four fields are the start point followed by the end point.
            // It is valid only if the two fall on different pixels.
            PutFloats(dest + 16, {a->cx, a->cy, a->r, a->startAngle});
            valid = a->psx != a->pex || a->psy != a->pey;
        } else if (a->psEnd - a->psStart <= 0.1 && a->psx == a->pex && a->psy == a->pey) {
            valid = 0;
        } else {
            std::memcpy(dest + 16, &a->pcx, 2);
            std::memcpy(dest + 18, &a->pcy, 2);
            std::memcpy(dest + 20, &a->pr, 2);
            std::memcpy(dest + 24, &a->psStart, 8);
            std::memcpy(dest + 32, &a->psEnd, 8);
            PutFloats(dest + 40, {a->sx, a->sy, a->ex, a->ey});
            PutFloats(dest + 56, {a->cx, a->cy, a->r, a->startAngle, a->endAngle});
            valid = 1;
        }
    }
    std::memcpy(dest + 8, &valid, 4);
    return dest + kArcSampleSize;
}

int ArcFamilyHitTest(const void* pixel, ObjectRecord*, const void* familyParam,
                     ShapeIterator iterator, void* iteratorContext) {
    // Without a family parameter the samples are tested as plain arcs, not as interiors.
    int32_t type = TypeArc;
    if (familyParam) std::memcpy(&type, familyParam, sizeof type);
    ArcHitContext h{*static_cast<const ShortPoint*>(pixel), type, false};
    iterator(iteratorContext, ArcFamilyHitSample, &h);
    return h.hit;
}

// ---- registration --------------------------------------------------------------------------

void ArcKindsRegister() {
    ObjSetKindDataSize(KindArc, sizeof(ArcData));
    ObjSetKindDataSize(KindArcInterior, sizeof(ArcData));
    KindRoutines k;
    k.hit = ArcHitTest;
    k.inRect = ArcInRect;
    k.transform = ArcTransform;
    KindRegister(KindArc, k);
    // The interior shares the arc's other routines, so only the hit test is replaced before the
    // second registration.
    k.hit = ArcInteriorHit;
    KindRegister(KindArcInterior, k);

    ProductionRoutines p;
    p.compute = ArcFromCircle;
    ProductionRegister(ProdArcOnCircle, p);
    ProductionRegister(ProdArcByCenter, p);
    p.compute = ArcThreePoint;
    ProductionRegister(ProdArcThroughPoints, p);
    p.compute = ArcInteriorCompute;
    ProductionRegister(ProdArcSector, p);
    ProductionRegister(ProdArcSegment, p);

    PathOpsDef ops{2};
    ops.pointAt = ArcPointAt;
    ops.placePoint = ArcPlacePoint;
    ops.randomPoint = ArcRandomPoint;
    ops.nearestParam = ArcNearestParam;
    ops.paramRange = ArcParamRange;
    ops.sample = ArcPathSample;
    ops.endKind = ArcEndKind;
    ops.intervalLength = ArcIntervalLength;
    ops.paramToRecord = PathParamCopyDouble;
    ops.paramInterval = ArcParamInterval;
    PathOpsRegister(PathArc, ops);

    ShapeFamilyDef fam;
    fam.layout = ArcFamilySampleLayout;
    fam.getWriter = ArcFamilyGetWriter;
    fam.hitTest = ArcFamilyHitTest;
    ShapeFamilyRegister(4, fam);
}
