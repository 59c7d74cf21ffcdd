// Circles and circle interiors on object records: kind routines, compute routines, the circle
// path class and shape family 2.
#include "engine/objects/circle.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/shape_family.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstring>

// Keeps circles and circle interiors as a centre and a radius in one shared data type, and derives
// the integer pixel values and bounds from them. Compute routines fill this data from parent
// objects; transforms, hit tests, path routines and the sample writer then read it. Code that
// changes the centre or radius must refresh the pixels afterwards, because hit tests and samples
// use the pixel values. Path routines treat the rim as a closed curve with an angle as parameter,
// while points on it store the cosine and sine. CircleKindsRegister connects all these routines to
// the engine's tables.
CircleData* CircleDataOf(ObjectRecord* object) {
    return static_cast<CircleData*>(ObjKindData(object));
}
const CircleData* CircleDataOf(const ObjectRecord* object) {
    return static_cast<const CircleData*>(ObjKindData(object));
}

void CircleUpdatePixels(ObjectRecord* circle) {
    CircleDataPixels(*CircleDataOf(circle), circle->bounds);
}

bool CircleHitOnRim(const ShortPoint* point, const ObjectRecord* circle) {
    const CircleData* c = CircleDataOf(circle);
    return GeomCircleHit(*point, {c->pcx, c->pcy}, c->pr);
}

// Compares squares in 64 bits, so no root is needed and large distances cannot overflow. The test
// is strict: with a radius of 5, a point 3 across and 4 down gives 25 < 25 and misses.
bool CircleInteriorHit(const ShortPoint* point, const ObjectRecord* interior) {
    const CircleData* c = CircleDataOf(interior);
    const int64_t dx = int64_t{point->x} - c->pcx, dy = int64_t{point->y} - c->pcy;
    return dx * dx + dy * dy < int64_t{c->pr} * c->pr;
}

bool CircleInRect(const ShortRect* rect, const ObjectRecord* object) {
    const CircleData* c = CircleDataOf(object);
    return GeomCircleInRect(*rect, c->pr, c->pcx, c->pcy, object->kind == KindCircle);
}

// The centre and the radius go through the same map, told apart by its third argument, 1 or 0.
// Pixels come last because they derive from both.
void CircleTransform(const ObjectRecord* source, ObjectRecord* target,
                     const TransformParams* params,
                     void (*map)(const double*, double*, int, const TransformParams*)) {
    const CircleData* s = CircleDataOf(source);
    CircleData* t = CircleDataOf(target);
    map(&s->cx, &t->cx, 1, params);
    map(&s->r, &t->r, 0, params);
    // A radius that comes back negative keeps only its size, so -3 becomes 3.
    t->r = std::fabs(t->r);
    CircleUpdatePixels(target);
}

// ---- compute routines ----------------------------------------------------------------------

int CircleByPointCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    const GeomPoint c = PointPosition(parents[0]), p = PointPosition(parents[1]);
    // Coinciding points give no circle. Returning here leaves the previous centre, radius and
    // pixels as they were; only exists changes.
    if (GeomPointsEqual(c, p)) {
        object->exists = 0;
        return 0;
    }
    CircleData* d = CircleDataOf(object);
    d->r = std::hypot(p.x - c.x, p.y - c.y);
    d->cx = c.x;
    d->cy = c.y;
    CircleUpdatePixels(object);
    return 0;
}

// The second parent is either a straight object, whose length becomes the radius, or an object
// with a calculated value. The centre is set first in both cases, so it moves even when the value
// turns out unusable.
int CircleByRadiusCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    CircleData* d = CircleDataOf(object);
    const GeomPoint c = PointPosition(parents[0]);
    d->cx = c.x;
    d->cy = c.y;
    if (parents[1]->kind == KindStraight) {
        const LineRecord& l = StraightDataOf(parents[1])->line;
        d->r = std::sqrt(l.dx * l.dx + l.dy * l.dy);
    } else {
        double v = 0;
        const bool defined = CalcObjectValue(parents[1], &v);
        // Undefined, infinite, NaN, zero and negative values all clear exists, and the old radius
        // stays in place.
        if (defined && std::isfinite(v) && v > 0) {
            const SketchRecord* sketch = CurrentSketch;
            // The value is read in the sketch's distance unit, or as pixels when there is no
            // current sketch.
            d->r = UnitsFromDistanceIndex(v, sketch ? sketch->distanceUnit : UnitPixels);
        } else {
            object->exists = 0;
        }
    }
    CircleUpdatePixels(object);
    return 0;
}

// Copies the parent circle's geometry, so the interior follows it on each compute, and rebuilds
// its own pixels and bounds from the copy.
int CircleInteriorCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    const CircleData* c = CircleDataOf(parents[0]);
    CircleData* d = CircleDataOf(object);
    d->cx = c->cx;
    d->cy = c->cy;
    d->r = c->r;
    CircleUpdatePixels(object);
    return 0;
}

// ---- path routines -------------------------------------------------------------------------

namespace {
// The minus sign makes growing angles lead to smaller y. With centre (100, 100) and radius 50, a
// quarter turn (cosine 0, sine 1) gives (100, 50). The pair is not normalised here, so it must
// have length 1 for the point to lie on the rim.
GeomPoint OnCircle(const CircleData* c, double cosT, double sinT) {
    return {c->cx + c->r * cosT, c->cy - c->r * sinT};
}

// The record is two doubles, cosine then sine, the layout CirclePlacePoint reads back. A null
// record is skipped, so callers can pass on an optional one.
void WriteRecord(void* record, double cosT, double sinT) {
    if (!record) return;
    const double r[2] = {cosT, sinT};
    std::memcpy(record, r, sizeof r);
}

void CirclePathPointAt(ObjectRecord* path, double* t, GeomPoint* out, int* exists) {
    *out = OnCircle(CircleDataOf(path), std::cos(*t), std::sin(*t));
    if (exists) *exists = 1;
}

void CirclePlacePoint(ObjectRecord* path, ObjectRecord* point) {
    // A point whose parameter bytes are absent or too short lands at angle 0, the rightmost point
    // of the circle.
    double r[2] = {1, 0};
    int bytes = 0;
    const void* data = ObjParamBytes(point, &bytes);
    if (data && bytes >= static_cast<int>(sizeof r)) std::memcpy(r, data, sizeof r);
    const GeomPoint p = OnCircle(CircleDataOf(path), r[0], r[1]);
    PointDataOf(point)->x = p.x;
    PointDataOf(point)->y = p.y;
}

void CircleParamToRecord(ObjectRecord*, double* t, void* record) {
    WriteRecord(record, std::cos(*t), std::sin(*t));
}

void CircleParamRange(ObjectRecord*, const ShortRect*, double range[2]) {
    range[0] = 0;
    range[1] = kCircleTwoPi;
}

void CircleRandomPoint(ObjectRecord* path, int inWindow, const ShortRect* rect, void* record,
                       GeomPoint* out) {
    const CircleData* c = CircleDataOf(path);
    // The window is tried only if the path exists, a rect is given and it overlaps the bounds.
    // Otherwise n is 0 and the loop ends on its first draw, before rect is dereferenced.
    int n = path->exists && inWindow && rect && ShortRectOverlaps(*rect, path->bounds) ? 25 : 0;
    double theta;
    for (;;) {
        theta = RandomNext() * 6.2831853071796 / 32767;
        // After 25 misses the next draw is taken untested, so the loop ends even if the rim barely
        // touches the window.
        if (n == 0) break;
        if (ShortRectContainsPoint(GeomPixelPoint(OnCircle(c, std::cos(theta), std::sin(theta))),
                                   *rect))
            break;
        --n;
    }
    WriteRecord(record, std::cos(theta), std::sin(theta));
    *out = OnCircle(c, std::cos(theta), std::sin(theta));
}

void CircleNearestParam(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                        void* record) {
    const CircleData* c = CircleDataOf(path);
    const double ux = p->x - c->cx, uy = p->y - c->cy;
    const double len2 = ux * ux + uy * uy;
    // 0.0004 is 0.02 squared. Writing the test as a negated >= also sends a NaN distance here,
    // before the division by len.
    if (!(len2 >= 0.0004)) { // the centre has no direction: take θ = 0
        *nearest = {c->cx + c->r, c->cy};
        if (t) *t = 0;
        WriteRecord(record, 1, 0);
        return;
    }
    double phi = 0;
    GeomAngleAtVertex(*p, {c->cx, c->cy}, {c->cx + 10, c->cy}, &phi, nullptr, nullptr, nullptr,
                      nullptr);
    const double len = std::sqrt(len2);
    // The sine is negated to match OnCircle. A point 3 right of and 4 above the centre has ux = 3
    // and uy = -4, giving 0.6 and 0.8.
    const double cosT = ux / len, sinT = -uy / len;
    *nearest = OnCircle(c, cosT, sinT);
    // Negative angles are shifted by a full turn to fit the range from CircleParamRange: -π/2
    // becomes 3π/2.
    if (t) *t = phi < 0 ? phi + kCircleTwoPi : phi;
    WriteRecord(record, cosT, sinT);
}

// Steps around the rim by rotating an offset through a fixed angle, so cosine and sine are
// computed once. For n = 4 the parameters are 0, π/2, π and 3π/2; the closing point at 2π is not
// emitted.
int CirclePathSample(ObjectRecord* path, int n, const double*, PathSampleCallback callback,
                     void* context) {
    if (n <= 0) return 0;
    const CircleData* c = CircleDataOf(path);
    const double s = kCircleTwoPi / n, cs = std::cos(s), sn = std::sin(s);
    double x = c->r, y = 0, theta = 0;
    for (int k = 0; k < n; ++k) {
        // The callback gets a pointer to a copy, so writing through it cannot disturb the running
        // angle.
        double t = theta;
        GeomPoint p{c->cx + x, c->cy - y};
        callback(context, &t, &p, 1);
        theta += s;
        // Both new coordinates need the old x and y, so neither may be assigned before both are
        // computed.
        const double nx = x * cs - y * sn, ny = x * sn + y * cs;
        x = nx;
        y = ny;
    }
    return 0;
}

void CircleIntervalLength(ObjectRecord* path, const double interval[2], double* length) {
    *length = (interval[1] - interval[0]) * CircleDataOf(path)->r;
}

// Measures the shorter arc between two parameters and tells whether it runs towards growing
// angles. From 0.5 to 6 the difference 5.5 exceeds π, so the arc is about 0.78 long times the
// radius and forward flips to 0. Both parameters are expected within one turn.
int CircleParamInterval(ObjectRecord* path, double* a, double* b, double interval[2],
                        double* length, int* forward) {
    int fwd = *b > *a;
    double x = std::fabs(*b - *a);
    if (x > 3.1415926535898) {
        fwd = !fwd;
        x = kCircleTwoPi - x;
    }
    *length = x * CircleDataOf(path)->r;
    *forward = fwd;
    interval[0] = 0;
    interval[1] = kCircleTwoPi;
    return 1;
}
} // namespace

// ---- shape family 2 ------------------------------------------------------------------------

namespace {
// The 4 parameter bytes hold the int32 interior flag that CircleFamilyGetWriter stores and
// CircleFamilyHitTest reads.
int CircleFamilySampleLayout(const ObjectRecord*, int, uint16_t* paramSize, uint16_t* sampleSize) {
    if (paramSize) *paramSize = 4;
    if (sampleSize) *sampleSize = kCircleSampleSize;
    return kCircleSampleSize;
}

ShapeSampleWriter CircleFamilyGetWriter(const ObjectRecord* object, int, void* familyParam) {
    if (familyParam) {
        const int32_t interior = object->kind == KindCircleInterior ? 1 : 0;
        std::memcpy(familyParam, &interior, sizeof interior);
    }
    return CircleFamilyWriteSample;
}

// Rounds down for negative values too: -3 gives -2, where plain division would give -1.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

struct CircleHitContext {
    ShortPoint p;
    bool interior;
    bool hit;
};
} // namespace

// Sample layout: three floats for centre and radius at 0, the pixel bounds at 12 and the exists
// flag at 20. CircleFamilyHitTest reads the last two by these offsets, so both must change
// together. Returns the position just after the sample.
uint8_t* CircleFamilyWriteSample(ObjectRecord* object, int, uint8_t* dest, const void*) {
    std::memset(dest, 0, kCircleSampleSize);
    const CircleData* c = CircleDataOf(object);
    const float f[3] = {static_cast<float>(c->cx), static_cast<float>(c->cy),
                        static_cast<float>(c->r)};
    std::memcpy(dest, f, sizeof f);
    std::memcpy(dest + 12, &object->bounds, 8);
    const uint32_t exists = object->exists ? 1 : 0;
    std::memcpy(dest + 20, &exists, 4);
    return dest + kCircleSampleSize;
}

// Works from the samples alone and ignores the object. The callback returns 1 for a miss and 0
// once a sample is hit; the result itself travels back in the context. Without a family parameter
// the sample is tested as a rim.
int CircleFamilyHitTest(const void* pixel, ObjectRecord*, const void* familyParam,
                        ShapeIterator iterator, void* iteratorContext) {
    int32_t interior = 0;
    if (familyParam) std::memcpy(&interior, familyParam, sizeof interior);
    CircleHitContext hc{*static_cast<const ShortPoint*>(pixel), interior != 0, false};
    iterator(
        iteratorContext,
        [](void* ctx, const uint8_t* sample, int) {
            auto* h = static_cast<CircleHitContext*>(ctx);
            ShortRect b;
            uint32_t exists;
            std::memcpy(&b, sample + 12, 8);
            std::memcpy(&exists, sample + 20, 4);
            if (!exists) return 1;
            const int x = h->p.x, y = h->p.y;
            // A cheap box test with a 4 pixel margin comes before the distance test.
            if (!(b.left - 4 < x && x < b.right + 4 && b.top - 4 < y && y < b.bottom + 4)) return 1;
            // Floor halves: truncation would move the centre of a circle left of or above 0.
            const int cx = FloorHalf(b.left + b.right), cy = FloorHalf(b.top + b.bottom);
            // The radius is taken from the rounded centre to the right edge: bounds from 10 to 30
            // give centre 20 and radius 10. A rim hit then needs a distance strictly between 6 and
            // 14, while an interior accepts anything below 14.
            const int64_t r = b.right - cx;
            const int64_t d2 = int64_t{x - cx} * (x - cx) + int64_t{y - cy} * (y - cy);
            if (d2 >= (r + 4) * (r + 4)) return 1;
            if (!h->interior && d2 <= (r - 4) * (r - 4)) return 1;
            h->hit = true;
            return 0;
        },
        &hc);
    return hc.hit;
}

// ---- registration --------------------------------------------------------------------------

void CircleKindsRegister() {
    ObjSetKindDataSize(KindCircle, sizeof(CircleData));
    ObjSetKindDataSize(KindCircleInterior, sizeof(CircleData));
    KindRoutines k;
    k.hit = CircleHitOnRim;
    k.inRect = CircleInRect;
    k.transform = CircleTransform;
    KindRegister(KindCircle, k);
    // The same struct is reused, so interiors keep the rectangle test and transform set above and
    // differ only in their hit test.
    k.hit = CircleInteriorHit;
    KindRegister(KindCircleInterior, k);

    ProductionRoutines p;
    p.compute = CircleByPointCompute;
    ProductionRegister(ProdCircleByPoint, p);
    p.compute = CircleByRadiusCompute;
    ProductionRegister(ProdCircleByRadius, p);
    p.compute = CircleInteriorCompute;
    ProductionRegister(ProdCircleInterior, p);

    PathOpsDef ops{4};
    ops.pointAt = CirclePathPointAt;
    ops.placePoint = CirclePlacePoint;
    ops.randomPoint = CircleRandomPoint;
    ops.nearestParam = CircleNearestParam;
    ops.paramRange = CircleParamRange;
    ops.sample = CirclePathSample;
    ops.endKind = PathEndClosed;
    ops.intervalLength = CircleIntervalLength;
    ops.paramToRecord = CircleParamToRecord;
    ops.paramInterval = CircleParamInterval;
    PathOpsRegister(PathCircle, ops);

    ShapeFamilyDef fam;
    fam.layout = CircleFamilySampleLayout;
    fam.getWriter = CircleFamilyGetWriter;
    fam.hitTest = CircleFamilyHitTest;
    ShapeFamilyRegister(2, fam);
}
