// Shape family 0: points kept as samples by loci (full, 24 bytes) and iterated images
// (compact, 12 bytes). Samples are zero-filled: they reach files.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/print_mapping.h"
#include "engine/objects/locus.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/shape_family.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstring>

// Packs point positions into fixed-size samples and tests stored runs of samples against a pixel
// or a rectangle. One compact flag picks both the stride and the writer, and each writer returns
// the address just past its sample. The tests hand a visitor and a shared TestContext to the
// caller's iterator; a visitor returns 1 to go on and 0 once it has hit. For owners drawn as
// curves the visitors join neighbouring samples, so these must arrive in path order.
int PointFamilySampleLayout(const ObjectRecord*, int compact, uint16_t* paramSize,
                            uint16_t* sampleSize) {
    const int size = compact ? kPointCompactSampleSize : kPointFullSampleSize;
    if (paramSize) *paramSize = 0;
    if (sampleSize) *sampleSize = static_cast<uint16_t>(size);
    return size;
}

namespace {
ShapeSampleWriter PointFamilyGetWriter(const ObjectRecord*, int compact, void*) {
    return compact ? PointFamilyWriteCompact : PointFamilyWriteSample;
}

// The offset is added before scaling: v = 100, offset 20 and scale 4 give 480.
double Printed(double v, int16_t offset) { return (v + offset) * PrintTransform.scale; }

// One sample read back: position and state (0 none, 1 a point, 2 joined to the previous).
struct Sample {
    float x, y;
    uint32_t state;
};
// The state lies at byte 8 of a compact sample but at byte 16 of a full one, where bytes 8 to 15
// hold the driver parameter. A compact state is reduced to 0 or 1, so compact samples are never
// joined.
Sample Read(const uint8_t* s, bool compact) {
    Sample r;
    std::memcpy(&r.x, s, 4);
    std::memcpy(&r.y, s + 4, 4);
    std::memcpy(&r.state, s + (compact ? 8 : 16), 4);
    if (compact && r.state) r.state = 1;
    return r;
}

// The visitor casts first to the type it expects, so a pixel must go with the Hit visitors and a
// rectangle with the Rect ones. previous has meaning only while hasPrevious is set.
struct TestContext {
    const void* first; // the pixel point or the rectangle
    bool compact;
    bool hasPrevious;
    ShortPoint previous;
    bool hit;
};

ShortPoint PixelOf(const Sample& s) { return {GeomPixel(s.x), GeomPixel(s.y)}; }

int HitPointSample(void* c, const uint8_t* sample, int) {
    auto* t = static_cast<TestContext*>(c);
    const Sample s = Read(sample, t->compact);
    if (!s.state) return 1;
    const ShortPoint p = PixelOf(s), q = *static_cast<const ShortPoint*>(t->first);
    const int k = PointDrawSize;
    // The box reaches one pixel further right and down: with k = 3 and p.x = 100, columns 97 to
    // 104 hit.
    if (p.x - k <= q.x && q.x <= p.x + k + 1 && p.y - k <= q.y && q.y <= p.y + k + 1) {
        t->hit = true;
        return 0;
    }
    return 1;
}

int HitCurveSample(void* c, const uint8_t* sample, int) {
    auto* t = static_cast<TestContext*>(c);
    const Sample s = Read(sample, t->compact);
    const ShortPoint q = *static_cast<const ShortPoint*>(t->first);
    // A missing sample breaks the chain, so no segment is tested across the gap.
    if (s.state == 0) {
        t->hasPrevious = false;
        return 1;
    }
    const ShortPoint p = PixelOf(s);
    bool hit = false;
    if (s.state == 1) {
        hit = std::abs(q.x - p.x) <= PointDrawSize && std::abs(q.y - p.y) <= PointDrawSize;
    } else if (t->hasPrevious && (t->previous.x != p.x || t->previous.y != p.y)) {
        hit = StraightHitTest(t->previous, p, q);
    }
    // Stored for state 1 too, because a following state 2 sample joins to it.
    t->previous = p;
    t->hasPrevious = true;
    if (hit) t->hit = true;
    return hit ? 0 : 1;
}

// Tests only the centre pixel; the drawn size of the point does not count.
int RectPointSample(void* c, const uint8_t* sample, int) {
    auto* t = static_cast<TestContext*>(c);
    const Sample s = Read(sample, t->compact);
    if (s.state && ShortRectContainsPoint(PixelOf(s), *static_cast<const ShortRect*>(t->first))) {
        t->hit = true;
        return 0;
    }
    return 1;
}

int RectCurveSample(void* c, const uint8_t* sample, int) {
    auto* t = static_cast<TestContext*>(c);
    const Sample s = Read(sample, t->compact);
    if (s.state == 0) {
        t->hasPrevious = false;
        return 1;
    }
    const ShortPoint p = PixelOf(s);
    bool hit = false;
    // A state 1 sample merely starts a run here, so a lone point does not hit the rectangle.
    if (s.state == 2 && t->hasPrevious && (t->previous.x != p.x || t->previous.y != p.y))
        hit = GeomSegmentHitsRect(*static_cast<const ShortRect*>(t->first), t->previous, p);
    t->previous = p;
    t->hasPrevious = true;
    if (hit) t->hit = true;
    return hit ? 0 : 1;
}

// Without an owner, or for an owner of another kind, samples count as separate points.
bool TestsAsPoints(const ObjectRecord* owner) {
    if (!owner || owner->kind != KindSampledCurve) return true;
    return CurveDrawnAsPoints(owner);
}
} // namespace

uint8_t* PointFamilyWriteCompact(ObjectRecord* point, int, uint8_t* dest, const void*) {
    std::memset(dest, 0, kPointCompactSampleSize);
    // Only the value 1 counts as existing here, whereas the full writer accepts any nonzero value.
    const uint32_t exists = point->exists == 1 ? 1 : 0;
    std::memcpy(dest + 8, &exists, 4);
    if (exists) {
        const PointData* d = PointDataOf(point);
        // The print mapping works on local copies, so the point keeps its sketch position.
        double x = d->x, y = d->y;
        if (PrintTransform.active) {
            x = Printed(x, PrintOffset.x);
            y = Printed(y, PrintOffset.y);
        }
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        std::memcpy(dest, &fx, 4);
        std::memcpy(dest + 4, &fy, 4);
    }
    return dest + kPointCompactSampleSize;
}

uint8_t* PointFamilyWriteSample(ObjectRecord* point, int, uint8_t* dest, const void* driverParam) {
    std::memset(dest, 0, kPointFullSampleSize);
    // Stored before the existence test, so a sample without a point still carries its driver
    // value.
    if (driverParam) std::memcpy(dest + 8, driverParam, 8);
    uint32_t state = point->exists ? 1 : 0;
    if (state) {
        PointData* d = PointDataOf(point);
        if (PrintTransform.active) { // the owner recomputes the point afterwards
            d->x = Printed(d->x, PrintOffset.x);
            d->y = Printed(d->y, PrintOffset.y);
        }
        // Both limits are exclusive, and NaN fails the comparisons too. A rejected point is
        // written as state 0 with zero coordinates.
        if (d->x > -30000 && d->x < 30000 && d->y > -30000 && d->y < 30000) {
            const float fx = static_cast<float>(d->x), fy = static_cast<float>(d->y);
            std::memcpy(dest, &fx, 4);
            std::memcpy(dest + 4, &fy, 4);
        } else {
            state = 0;
        }
    }
    std::memcpy(dest + 16, &state, 4);
    return dest + kPointFullSampleSize;
}

int PointFamilyHitTest(const void* pixel, ObjectRecord* owner, const void*, ShapeIterator iterator,
                       void* iteratorContext) {
    // The layout follows from the owner's kind, so samples of a KindIterImage owner must have been
    // written compact and others full.
    TestContext t{pixel, owner && owner->kind == KindIterImage, false, {0, 0}, false};
    iterator(iteratorContext, TestsAsPoints(owner) ? HitPointSample : HitCurveSample, &t);
    return t.hit;
}

int PointFamilyRectTest(const void* rect, ObjectRecord* owner, const void*, ShapeIterator iterator,
                        void* iteratorContext) {
    TestContext t{rect, owner && owner->kind == KindIterImage, false, {0, 0}, false};
    iterator(iteratorContext, TestsAsPoints(owner) ? RectPointSample : RectCurveSample, &t);
    return t.hit;
}

void PointFamilyRegister() {
    ShapeFamilyDef fam;
    fam.layout = PointFamilySampleLayout;
    fam.getWriter = PointFamilyGetWriter;
    fam.hitTest = PointFamilyHitTest;
    fam.rectTest = PointFamilyRectTest;
    ShapeFamilyRegister(0, fam);
}
