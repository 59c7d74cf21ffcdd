// Sampled curves: creation and the sample buffer, the locus computation with its driver chain,
// the curve as a path, its stored record and the creation of a new locus.
#include "engine/objects/locus.h"

#include "engine/core/byte_order.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/tool_context.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The sketch reads a custom tool's own sketch (no buffers are needed then).
constexpr int32_t kContextReadingTool = 2;

int ParentCount(const ObjectRecord* o) {
    int n = 0;
    ObjParents(o, &n);
    return n;
}

bool IsPlot(const ObjectRecord* curve) { return curve->production == ProdFunctionPlot; }

// A preference below the minimum is raised to it, so ClampCount has a valid range whatever the
// user has set.
int MaxSamples() {
    const int m = PrefsGlobal().maxSamples;
    return m <= kLocusMinSamples ? kLocusMinSamples : m;
}

int ClampCount(int n) {
    const int m = MaxSamples();
    return n < kLocusMinSamples ? kLocusMinSamples : n > m ? m : n;
}

// An invalid kind gives FamilyNone, so callers check the range before they index ShapeFamilyTable.
int FamilyOf(int kind) { return KindIsValid(kind) ? KindTable[kind].family : FamilyNone; }

// Bytes of one full-form sample of the object's family.
int FullSampleSize(const ObjectRecord* traced) {
    // Zero means that the family has no sample layout; LocusInit then refuses the curve.
    const int family = FamilyOf(traced->kind);
    if (family < 0 || family >= kShapeFamilyCount) return 0;
    const ShapeFamilyDef& f = ShapeFamilyTable[family];
    uint16_t param = 0, size = 0;
    if (!f.layout) return 0;
    f.layout(traced, 0, &param, &size);
    return size;
}

} // namespace

SampledCurveData* CurveDataOf(ObjectRecord* curve) {
    return static_cast<SampledCurveData*>(ObjKindData(curve));
}
const SampledCurveData* CurveDataOf(const ObjectRecord* curve) {
    return static_cast<const SampledCurveData*>(ObjKindData(curve));
}

// Function plots qualify too, since LocusInit gives them KindPoint as their traced kind.
bool LocusIsSampledPath(const ObjectRecord* curve) {
    return curve->kind == KindSampledCurve && CurveDataOf(curve)->tracedKind == KindPoint;
}

// ---- the driver and its chain -----------------------------------------------------------------

namespace {

// What PlaceDriver disturbs in the driver. It has to be taken before the first placement, as
// RestoreDriver has no other source for the old values.
struct DriverSave {
    PointData position;
    int32_t exists;
    ShortRect bounds;
};

DriverSave SaveDriver(ObjectRecord* driver) {
    return {*PointDataOf(driver), driver->exists, driver->bounds};
}

// Parents 3 and after: the construction from the driver to the traced object, in order.
void UpdateChain(ObjectRecord* locus) {
    int n = 0;
    ObjectRecord* const* ps = ObjParents(locus, &n);
    // With three parents or fewer the range is empty; with five it holds parents 3 and 4. The
    // order matters, because each object is computed from parents updated before it.
    std::vector<ObjectRecord*> chain(ps + (n > 3 ? 3 : n), ps + n);
    for (ObjectRecord* o : chain)
        ObjUpdate(o, nullptr, 0);
}

// The driver is written directly and is not part of the chain, so updating the chain does not put
// it back where its own construction would have it.
void PlaceDriver(ObjectRecord* locus, ObjectRecord* driver, const GeomPoint& p, int exists) {
    PointDataOf(driver)->x = p.x;
    PointDataOf(driver)->y = p.y;
    driver->exists = exists ? 1 : 0;
    PointUpdatePixels(driver);
    UpdateChain(locus);
}

// The chain is updated once more because the traced object and those between still show the last
// sample. Leaving this out would strand them there while the driver is back in place.
void RestoreDriver(ObjectRecord* locus, ObjectRecord* driver, const DriverSave& s) {
    *PointDataOf(driver) = s.position;
    driver->exists = s.exists;
    driver->bounds = s.bounds;
    UpdateChain(locus);
}

} // namespace

// ---- creation ---------------------------------------------------------------------------------

int LocusDefaultSamples(int family, int tracedType) {
    const PrefsRecord& p = PrefsGlobal();
    return ShapeFamilyDefaultSampleCount(family, tracedType, p.locusSamples, p.plotSamples);
}

// A null record means a new curve, otherwise the stored settings are adopted. The steps build on
// each other: traced kind and colours give the stride, count and stride give the buffer size. Zero
// tells that the curve cannot be set up. The kind data is wiped first, so this must not run on a
// curve that already owns a sample buffer.
int LocusInit(ObjectRecord* curve, void* record) {
    if (!curve) return 1;
    SampledCurveData* d = CurveDataOf(curve);
    std::memset(d, 0, sizeof *d);
    const auto* stored = static_cast<const SampledCurveRecord*>(record);
    if (stored) d->r = *stored;
    SketchRecord* sketch = CurrentSketch;
    const bool applying = sketch && sketch->constructionContext == ToolContextApply;
    ObjectRecord* first = ObjParent(curve, 0);
    if (!first) return 0;
    if (IsPlot(curve)) {
        const int form = first->kind == KindCalc ? CalcDataOf(first)->expression.kind : 0;
        if (sketch) curve->colour = sketch->colors[4];
        // A stored domain is kept except when a tool is applied to a function of another form than
        // r of theta; that plot gets the default domain for its form.
        if (!stored || (applying && form != int(PlotFormRofTheta))) {
            PlotDefaultDomain(curve, form);
            d->r.endKind = PathEndsNone;
        }
        d->tracedKind = KindPoint;
        d->colours = 0;
    } else {
        ObjectRecord* path = ObjParent(curve, 1);
        if (!path) return 0;
        // Colours are stored per sample only if the traced object takes its colour from a
        // parameter, as it may then change along the curve.
        d->colours = first->production == ProdParamColor ? 1 : 0;
        d->tracedKind = uint32_t(first->kind);
        if (!stored) {
            d->r.endKind = uint32_t(PathOpEndKind(path));
            d->r.form = PlotFormLocus;
            double range[2] = {0, 1};
            const bool view = sketch && PortUpdateVisibleRect(sketch);
            // The visible rectangle is passed only if it could be brought up to date; otherwise
            // the path chooses its range without a view.
            PathOpParamRange(path, view ? &sketch->visibleRect : nullptr, range);
            d->r.start = range[0];
            d->r.end = range[1];
        }
    }
    if (!stored) d->r.discrete = 0;
    // Only a curve read back keeps its stored count, clamped to the present limits. New curves and
    // applied tools take theirs from the preferences.
    if (stored && !applying)
        d->r.count = uint32_t(ClampCount(int(d->r.count)));
    else if (IsPlot(curve))
        d->r.count = uint32_t(ClampCount(PrefsGlobal().plotSamples));
    else
        d->r.count = uint32_t(ClampCount(LocusDefaultSamples(FamilyOf(first->kind), first->type)));
    // The first parent of a plot is not a traced object, so its family says nothing about the
    // sample size; plots store point samples.
    const int size = IsPlot(curve) ? int(kPointFullSampleSize) : FullSampleSize(first);
    if (size <= 0) return 0;
    // A colour takes four bytes after the sample: a sample of 40 bytes would get a stride of 44.
    // LocusSampleOne relies on that room.
    d->stride = uint16_t(size + (d->colours ? 4 : 0));
    int layer = KindIsValid(int(d->tracedKind)) ? KindTable[d->tracedKind].layer : 0;
    PortAdjustLayerCode(&layer, int(d->r.discrete));
    d->layer = uint32_t(layer);
    // This is a success without a buffer. Code that reads the samples has to test the pointer, as
    // LocusCompute does when it marks such a curve as not existing.
    if (stored && sketch && sketch->constructionContext == kContextReadingTool) return 1;
    d->samples = static_cast<uint8_t*>(MemAlloc(size_t(d->r.count) * d->stride, MemZero));
    return d->samples ? 1 : 0;
}

void LocusFree(ObjectRecord* curve) {
    SampledCurveData* d = CurveDataOf(curve);
    MemFree(d->samples);
    d->samples = nullptr;
}

// The count is taken as given: LocusResizeSamples clamps beforehand, while LocusPrintDraw goes
// past the limit on purpose. On failure the curve's pointer and count stay unchanged. On success
// the samples have been recomputed, not merely resized.
int LocusSetSampleCount(ObjectRecord* curve, int n) {
    SampledCurveData* d = CurveDataOf(curve);
    if (n == int(d->r.count) && d->samples) return 1;
    void* block = d->samples;
    const size_t bytes = size_t(n) * d->stride;
    if (block) {
        if (!MemRealloc(&block, bytes, false)) return 0;
    } else {
        block = MemAlloc(bytes, MemZero);
        if (!block) return 0;
    }
    d->samples = static_cast<uint8_t*>(block);
    // Old samples belong to other parameters once the count changes. Zeroed point samples have
    // state 0 and count as undefined until the update below refills them.
    std::memset(d->samples, 0, bytes);
    d->r.count = uint32_t(n);
    // Invalidated before and after the update, because the recomputation may change the bounds and
    // both the old and the new area need redrawing.
    ObjInvalidate(curve);
    ObjUpdate(curve, nullptr, 1);
    ObjInvalidate(curve);
    return 1;
}

void LocusResizeSamples(ObjectRecord* curve, int n) { LocusSetSampleCount(curve, ClampCount(n)); }

void LocusScaleSamples(ObjectRecord* curve, bool up) {
    const double n = CurveDataOf(curve)->r.count;
    // The two factors are not inverses and fractions are dropped: 50 grows to 66, and 66 shrinks
    // to 49, before clamping.
    LocusResizeSamples(curve, int(std::trunc(up ? n * 1.33 : n * 0.75)));
}

bool LocusScaleSelected(bool up) {
    if (!CurrentSketch) return false;
    // The selected curves are collected first, so the recomputation below does not run while the
    // selection links are being followed. The result tells whether a curve was selected, not
    // whether a count changed.
    std::vector<ObjectRecord*> curves;
    for (ObjectRecord* o = CurrentSketch->selectionHead; o; o = o->nextSelected)
        if (o->kind == KindSampledCurve) curves.push_back(o);
    for (ObjectRecord* o : curves)
        LocusScaleSamples(o, up);
    return !curves.empty();
}

// ---- computing a locus ------------------------------------------------------------------------

namespace {

// The state of one LocusCompute run, handed through the path's sampling routine to LocusSampleOne
// as its context.
struct LocusRun {
    ObjectRecord* locus;
    SampledCurveData* d;
    ObjectRecord* traced;
    ObjectRecord* driver;
    ShapeSampleWriter writer;
    bool extended;
    int index = 0;
    ShortRect bounds = kShortRectEmpty;
    ShortRect ext = kShortRectEmpty;
};

int LocusSampleOne(void* context, double* t, GeomPoint* point, int exists) {
    auto* r = static_cast<LocusRun*>(context);
    // Guards the buffer: should the path deliver more points than there are samples, zero is
    // returned and nothing is written.
    if (r->index >= int(r->d->r.count)) return 0;
    PlaceDriver(r->locus, r->driver, *point, exists);
    uint8_t* at = r->d->samples + size_t(r->index) * r->d->stride;
    // The writer returns the end of what it wrote, which is where the colour belongs.
    uint8_t* end = r->writer(r->traced, 0, at, t);
    if (r->d->colours) std::memcpy(end, &r->traced->colour, 4);
    // A sample at which the traced object does not exist is still written and counted, so indexes
    // stay in step with the path, but it does not widen the bounds.
    if (r->traced->exists) {
        ShortRectUnion(r->traced->bounds, r->bounds);
        if (r->extended) ShortRectUnion(r->traced->extBounds, r->ext);
    }
    ++r->index;
    return 1;
}

} // namespace

int LocusCompute(ObjectRecord* locus, ObjectRecord* const* parents) {
    SampledCurveData* d = CurveDataOf(locus);
    // Parents 0 to 2 are the traced object, path and driver, followed by the chain.
    // LocusDriverChain ends that chain with the traced object itself, so a complete locus has at
    // least four.
    if (ParentCount(locus) < 4 || !d->samples) {
        locus->exists = 0;
        return StatusOk;
    }
    ObjectRecord* traced = parents[0];
    ObjectRecord* path = parents[1];
    ObjectRecord* driver = parents[2];
    if (!path->exists || driver->kind != KindPoint) {
        locus->exists = 0;
        return StatusOk;
    }
    const DriverSave saved = SaveDriver(driver);
    // A driver on its own path may have been moved beyond the sampled stretch. On a path that is
    // not closed the stretch grows to take it in: with 0 to 1 and the driver at 1.5 it becomes 0
    // to 1.5. It is not narrowed here when the driver comes back.
    if (driver->exists && driver->production == ProdPointOnPath && ObjParent(driver, 0) == path &&
        (d->r.endKind == PathEndsOne || d->r.endKind == PathEndsNone)) {
        GeomPoint p = PointPosition(driver), nearest{};
        double t = 0;
        PathOpNearestParam(path, &p, &nearest, &t, nullptr);
        if (std::isfinite(t)) {
            if (t < d->r.start) d->r.start = t;
            if (t > d->r.end) d->r.end = t;
        }
    }
    const int family = FamilyOf(traced->kind);
    if (family < 0 || family >= kShapeFamilyCount || !ShapeFamilyTable[family].getWriter) {
        locus->exists = 0;
        return StatusOk;
    }
    LocusRun run{locus, d, traced, driver, nullptr, KindTable[traced->kind].extendedBounds != 0};
    // The family parameter is passed along here and handed on later to the drawing and hit
    // routines, so this has to precede them.
    run.writer = ShapeFamilyTable[family].getWriter(traced, 0, &d->familyParam);
    if (!run.writer) {
        locus->exists = 0;
        return StatusOk;
    }
    // If the path delivers fewer points than the count, the rest must not show samples of the
    // previous run.
    std::memset(d->samples, 0, size_t(d->r.count) * d->stride);
    // A counter instead of a flag, so that a chain containing another sampled curve can nest its
    // own run. There is no return before the matching decrement.
    ++SamplingLevel;
    const double range[2] = {d->r.start, d->r.end};
    PathOpSample(path, int(d->r.count), range, LocusSampleOne, &run);
    // Has to wait until the samples are all written, since a join concerns neighbours.
    if (traced->kind == KindPoint) PlotMarkJoins(locus, &run.bounds);
    --SamplingLevel;
    if (!run.extended) run.ext = run.bounds;
    RestoreDriver(locus, driver, saved);
    // The boxes gathered under an active print transform are not those of the screen, so the curve
    // keeps its previous ones.
    if (!PrintTransform.active) {
        locus->bounds = run.bounds;
        locus->extBounds = run.ext;
    }
    // If the traced object existed at no sample, the box is still empty and so the locus does not
    // exist.
    locus->exists = ShortRectIsEmpty(run.bounds) ? 0 : 1;
    return StatusOk;
}

// ---- the point at a parameter -----------------------------------------------------------------

void LocusSampleAtDriver(ObjectRecord* curve, double t, GeomPoint* out, int* defined) {
    // Leaves the driver and its chain at `t`. Whoever calls this has to save the driver before and
    // restore it afterwards. `out` is written only when the traced point is defined there.
    ObjectRecord* path = ObjParent(curve, 1);
    ObjectRecord* driver = ObjParent(curve, 2);
    ObjectRecord* traced = ObjParent(curve, 0);
    *defined = 0;
    if (!path || !driver || !traced || driver->kind != KindPoint) return;
    GeomPoint p{};
    int exists = 0;
    PathOpPointAt(path, &t, &p, &exists);
    if (!exists) return;
    PlaceDriver(curve, driver, p, 1);
    if (traced->exists && traced->kind == KindPoint) {
        *out = PointPosition(traced);
        *defined = 1;
    }
}

void LocusPointAt(ObjectRecord* curve, double* u, GeomPoint* out, int* exists) {
    const SampledCurveData* d = CurveDataOf(curve);
    // `u` runs from 0 to 1 over the stored domain: with start 2 and end 6, a `u` of 0.25 means 3.
    const double t = d->r.start + (d->r.end - d->r.start) * *u;
    ++SamplingLevel;
    int defined = 0;
    GeomPoint p{};
    if (IsPlot(curve)) {
        PlotSampleAt(curve, t, &p, &defined);
    } else if (ObjectRecord* driver = ObjParent(curve, 2); driver && driver->kind == KindPoint) {
        // Each call moves the chain to the parameter and back again, two chain updates for one
        // point. LocusSample saves and restores per batch instead.
        const DriverSave saved = SaveDriver(driver);
        PlotSampleAt(curve, t, &p, &defined);
        RestoreDriver(curve, driver, saved);
    }
    --SamplingLevel;
    // An undefined spot leaves the caller's point alone, which LocusPlacePoint relies on.
    if (defined) *out = p;
    if (exists) *exists = defined;
}

void LocusPlacePoint(ObjectRecord* curve, ObjectRecord* point) {
    double u = PathParamFirstDouble(point);
    // Starts from the present position, so a point on an undefined stretch stays where it was and
    // only ceases to exist.
    GeomPoint p = PointPosition(point);
    int exists = 0;
    LocusPointAt(curve, &u, &p, &exists);
    PointDataOf(point)->x = p.x;
    PointDataOf(point)->y = p.y;
    point->exists = exists;
}

void LocusRandomPoint(ObjectRecord* curve, int inside, const ShortRect* rect, void* record,
                      GeomPoint* out) {
    double u = 0;
    if (!curve->exists) {
        u = int16_t(RandomNext()) / 32767.0;
    } else {
        const bool many = rect && inside && ShortRectOverlaps(*rect, curve->bounds);
        // Up to 31 parameters are tried for a point inside the rectangle, but only if one was
        // asked for and it overlaps the curve. Otherwise the first draw stands. When no try
        // succeeds, the last parameter is the one recorded.
        const int tries = many ? 31 : 1;
        for (int i = 0; i < tries; ++i) {
            u = int16_t(RandomNext()) / 32767.0;
            GeomPoint p{};
            int exists = 0;
            LocusPointAt(curve, &u, &p, &exists);
            if (exists) *out = p;
            if (exists && (!many || ShortRectContainsPoint(GeomPixelPoint(p), *rect))) break;
        }
    }
    if (record) std::memcpy(record, &u, sizeof u);
}

namespace {

ShortPoint PixelOfSample(const PointSample* s) { return {GeomPixel(s->x), GeomPixel(s->y)}; }

// Summed in 64 bits: differences of 65535 on both axes already give about 8.6 billion, too much
// for 32.
int64_t Dist2(ShortPoint a, ShortPoint b) {
    const int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The inverse of the mapping in LocusPointAt. A domain of no width gives 0 instead of a division
// by zero.
double NormalisedOf(const SampledCurveData* d, double t) {
    const double span = d->r.end - d->r.start;
    return span == 0 ? 0 : (t - d->r.start) / span;
}

} // namespace

// Works in three stages: the nearest defined sample by pixel distance, then the chords on either
// side of it, then the true curve at the parameter found. Without samples the parameter is 0 and
// `nearest` is left unwritten.
void LocusNearestPoint(ObjectRecord* curve, const GeomPoint* p, GeomPoint* nearest, double* u,
                       void* record) {
    SampledCurveData* d = CurveDataOf(curve);
    const int n = int(d->r.count);
    double best = 0;
    if (d->samples && n > 0) {
        const ShortPoint q = GeomPixelPoint(*p);
        int k = -1;
        int64_t bestD = 0;
        for (int i = 0; i < n; ++i) {
            const PointSample* s = CurvePointSample(d, i);
            if (!s->state) continue;
            const int64_t dd = Dist2(PixelOfSample(s), q);
            // The strict comparison keeps the first of several equally near samples.
            if (k < 0 || dd < bestD) {
                k = i;
                bestD = dd;
            }
        }
        // With no defined sample at all, sample 0 serves so that the code below has something to
        // index.
        if (k < 0) k = 0;
        const PointSample* s = CurvePointSample(d, k);
        double t = s->t;
        // The chords on either side of the sample, where they are drawn.
        auto chord = [&](const PointSample* a, double ta, const PointSample* b, double tb) {
            GeomPoint foot{};
            const GeomPoint o{a->x, a->y};
            const double dx = b->x - a->x, dy = b->y - a->y;
            if (dx == 0 && dy == 0) return;
            const double f =
                GeomPerpendicularFoot(*p, foot, o, dx, dy, dx == 0 ? 0 : dy / dx, true, true);
            const int64_t dd = Dist2(GeomPixelPoint(foot), q);
            if (dd < bestD) {
                bestD = dd;
                // The parameter is interpolated along the chord: from 2 to 3 with the foot a
                // quarter of the way, it is 2.25.
                t = ta + (tb - ta) * f;
            }
        };
        // State 2 means that the sample is joined to the one before. For sample 0 that is the last
        // one, whose own parameter lies near the end of the domain; taking the start instead keeps
        // the interpolation from running back across the whole domain.
        if (s->state == 2) {
            const PointSample* prev = CurvePointSample(d, k > 0 ? k - 1 : n - 1);
            chord(prev, k > 0 ? prev->t : d->r.start, s, s->t);
        }
        const int next = k + 1 < n ? k + 1 : 0;
        const PointSample* ns = CurvePointSample(d, next);
        // The chord from the last sample to the first exists only on a closed curve. It runs up to
        // the end of the domain, not down to the first sample's parameter.
        if (ns->state == 2 && (next != 0 || d->r.endKind == PathEndsClosed))
            chord(s, s->t, ns, next == 0 ? d->r.end : ns->t);
        best = NormalisedOf(d, t);
        GeomPoint at{};
        int exists = 0;
        LocusPointAt(curve, &best, &at, &exists);
        // The interpolated parameter can fall into a gap the samples missed. The sample's own
        // parameter is tried next, and if that fails too, its stored position is used.
        if (!exists) {
            best = NormalisedOf(d, s->t);
            LocusPointAt(curve, &best, &at, &exists);
            if (!exists) at = {s->x, s->y};
        }
        if (nearest) *nearest = at;
    }
    if (u) *u = best;
    if (record) std::memcpy(record, &best, sizeof best);
}

// Users of the path see 0 to 1 whatever the stored domain; LocusPointAt and LocusSample do the
// conversion.
void LocusParamRange(ObjectRecord*, const ShortRect*, double range[2]) {
    range[0] = 0;
    range[1] = 1;
}

int LocusSample(ObjectRecord* curve, int n, const double*, PathSampleCallback callback,
                void* context) {
    if (n <= 0) return 0;
    const SampledCurveData* d = CurveDataOf(curve);
    const bool closed = d->r.endKind == PathEndsClosed;
    // On a closed curve u = 1 would repeat the start, so four samples fall at 0, 0.25, 0.5 and
    // 0.75. On an open one both ends are included: five samples run from 0 to 1 in steps of 0.25.
    // A single open sample sits at 0.
    const double step = closed ? 1.0 / n : n > 1 ? 1.0 / (n - 1) : 0;
    ObjectRecord* driver = IsPlot(curve) ? nullptr : ObjParent(curve, 2);
    if (driver && driver->kind != KindPoint) driver = nullptr;
    const bool locus = !IsPlot(curve);
    // Points are computed in batches and the driver is restored before the callbacks run. A
    // callback may itself move or read objects of the same chain, as LocusSampleOne does, and must
    // find them at rest; batching keeps the number of restorations down.
    constexpr int kBatch = 15;
    struct Item {
        double u;
        GeomPoint p;
        int defined;
    } batch[kBatch];
    ++SamplingLevel;
    for (int first = 0; first < n; first += kBatch) {
        const int count = n - first < kBatch ? n - first : kBatch;
        DriverSave saved{};
        if (driver) saved = SaveDriver(driver);
        for (int i = 0; i < count; ++i) {
            Item& it = batch[i];
            it.u = (first + i) * step;
            it.p = {0, 0};
            const double t = d->r.start + (d->r.end - d->r.start) * it.u;
            // A locus whose driver is not a point still reports all its samples, as undefined.
            if (locus && !driver)
                it.defined = 0;
            else
                PlotSampleAt(curve, t, &it.p, &it.defined);
        }
        if (driver) RestoreDriver(curve, driver, saved);
        for (int i = 0; i < count; ++i)
            callback(context, &batch[i].u, &batch[i].p, batch[i].defined);
    }
    --SamplingLevel;
    return n;
}

int LocusEndKind(const ObjectRecord* curve) {
    return CurveDataOf(curve)->r.endKind == PathEndsClosed ? 0 : 1;
}

// Adds up the chords between stored samples, split into those within the interval and those
// outside. `complement` asks for the other way round; if the ends come in descending order, that
// is the part between them, so `inside` is returned.
double LocusArcLength(ObjectRecord* curve, double ua, double ub, bool complement) {
    SampledCurveData* d = CurveDataOf(curve);
    const int n = int(d->r.count);
    if (!d->samples || n <= 0) return 0;
    const double span = d->r.end - d->r.start;
    double T = d->r.start + span * ua, T2 = d->r.start + span * ub;
    const bool swapped = T > T2;
    if (swapped) std::swap(T, T2);
    double inside = 0, outside = 0;
    for (int i = 0; i < n; ++i) {
        const PointSample* s = CurvePointSample(d, i);
        // A sample not joined to its predecessor begins a new piece, and the gap before it has no
        // length.
        if (s->state != 2) continue;
        const PointSample* prev = CurvePointSample(d, i > 0 ? i - 1 : n - 1);
        const double tp = i > 0 ? prev->t : d->r.start;
        const double chord = std::hypot(double(s->x) - prev->x, double(s->y) - prev->y);
        // The whole interval lies within one chord, which is divided in proportion: a chord of
        // length 10 from 0 to 1 with the interval 0.2 to 0.5 adds 3 inside and 7 outside.
        if (tp <= T && s->t >= T2 && s->t > tp) {
            double length = chord;
            if (length == 0) {
                // A chord of no stored length: measure the curve anew at its two ends.
                GeomPoint a{prev->x, prev->y}, b{s->x, s->y};
                int ea = 0, eb = 0;
                double ua2 = NormalisedOf(d, tp), ub2 = NormalisedOf(d, s->t);
                GeomPoint pa{}, pb{};
                LocusPointAt(curve, &ua2, &pa, &ea);
                LocusPointAt(curve, &ub2, &pb, &eb);
                if (ea) a = pa;
                if (eb) b = pb;
                length = std::hypot(b.x - a.x, b.y - a.y);
            }
            inside += length * (T2 - T) / (s->t - tp);
            outside += chord - length * (T2 - T) / (s->t - tp);
        } else if (s->t >= T && s->t <= T2) {
            inside += chord;
        } else {
            outside += chord;
        }
    }
    if (complement) return swapped ? inside : outside;
    return inside;
}

void LocusIntervalLength(ObjectRecord* curve, const double interval[2], double* length) {
    *length = LocusArcLength(curve, interval[0], interval[1], false);
}

int LocusParamInterval(ObjectRecord* curve, double* a, double* b, double interval[2],
                       double* length, int* forward) {
    const SampledCurveData* d = CurveDataOf(curve);
    interval[0] = 0;
    interval[1] = 1;
    // An open curve offers one way between two parameters, so the order of `a` and `b` alone gives
    // the direction.
    if (d->r.endKind != PathEndsClosed) {
        if (length) *length = LocusArcLength(curve, *a < *b ? *a : *b, *a < *b ? *b : *a, false);
        if (forward) *forward = *a < *b;
        return 1;
    }
    double ahead, back;
    // On a closed curve both ways are measured and the shorter is chosen. On an evenly traced
    // curve, going from 0.1 to 0.9 covers 0.8 ahead but 0.2 back, so the result is backward. The
    // ends are passed in ascending order in both branches, so LocusArcLength does not swap them;
    // equal lengths count as backward.
    if (*a <= *b) {
        ahead = LocusArcLength(curve, *a, *b, false);
        back = LocusArcLength(curve, *a, *b, true);
    } else {
        back = LocusArcLength(curve, *b, *a, false);
        ahead = LocusArcLength(curve, *b, *a, true);
    }
    const bool fwd = ahead < back;
    if (forward) *forward = fwd;
    if (length) *length = fwd ? ahead : back;
    return 1;
}

// ---- iteration, drawing and tests ---------------------------------------------------------------

int LocusIterate(ObjectRecord* curve, ShapeSampleCallback callback, void* context) {
    SampledCurveData* d = CurveDataOf(curve);
    if (!d->samples) return 1;
    const int n = int(d->r.count);
    for (int i = 0; i < n; ++i)
        if (!callback(context, d->samples + size_t(i) * d->stride, i)) return 0;
    // The first sample is delivered again, with index 0, so that the receiver can close the
    // outline. A zero from the callback ends the walk early and is passed on, while a missing
    // buffer counts as a completed walk.
    if (d->r.endKind == PathEndsClosed && n > 0) return callback(context, d->samples, 0);
    return 1;
}

namespace {

void IterateShape(void* curve, ShapeSampleCallback callback, void* context) {
    LocusIterate(static_cast<ObjectRecord*>(curve), callback, context);
}

const ShapeFamilyDef* FamilyDef(const ObjectRecord* curve) {
    const int family = FamilyOf(int(CurveDataOf(curve)->tracedKind));
    if (family < 0 || family >= kShapeFamilyCount) return nullptr;
    return &ShapeFamilyTable[family];
}

// The family routines do not touch the sample buffer through the curve's data; they receive
// IterateShape and pull the samples through it. A family without the routine draws nothing.
void DrawWith(ShapeBufferFn fn, DrawPort* port, ObjectRecord* curve) {
    if (!fn) return;
    SampledCurveData* d = CurveDataOf(curve);
    fn(port, curve, &d->familyParam, IterateShape, curve);
}

} // namespace

void LocusDrawSamples(DrawPort* port, ObjectRecord* curve) {
    if (const ShapeFamilyDef* f = FamilyDef(curve)) DrawWith(f->draw, port, curve);
}

void LocusHighlight(DrawPort* port, ObjectRecord* curve) {
    if (const ShapeFamilyDef* f = FamilyDef(curve)) DrawWith(f->highlight, port, curve);
}

void LocusPrintDraw(DrawPort* port, ObjectRecord* curve, double) {
    const ShapeFamilyDef* f = FamilyDef(curve);
    if (!f) return;
    SampledCurveData* d = CurveDataOf(curve);
    const int q = PrefsGlobal().exportQuality;
    ShapeBufferFn draw = f->printDraw ? f->printDraw : f->draw;
    // Curves of points are refined for output: 200 samples at quality 3 are drawn from 600. The
    // second call brings the old count back and recomputes. If the larger buffer cannot be had,
    // the curve is drawn below at its normal count.
    if (PrintTransform.active && d->tracedKind == KindPoint && q != 1 && q > 0) {
        const int n = int(d->r.count);
        if (LocusSetSampleCount(curve, n * q)) {
            DrawWith(draw, port, curve);
            LocusSetSampleCount(curve, n);
            return;
        }
    }
    // LocusSetSampleCount recomputes by itself; this route needs its own update so that the
    // samples match the mapping in force.
    ObjUpdate(curve, nullptr, 1);
    DrawWith(draw, port, curve);
}

bool LocusHitTest(const ShortPoint* point, const ObjectRecord* curve) {
    const ShapeFamilyDef* f = FamilyDef(curve);
    if (!f || !f->hitTest) return false;
    auto* c = const_cast<ObjectRecord*>(curve);
    return f->hitTest(point, c, &CurveDataOf(c)->familyParam, IterateShape, c) != 0;
}

bool LocusInRect(const ShortRect* rect, const ObjectRecord* curve) {
    const ShapeFamilyDef* f = FamilyDef(curve);
    auto* c = const_cast<ObjectRecord*>(curve);
    if (f && f->rectTest)
        return f->rectTest(rect, c, &CurveDataOf(c)->familyParam, IterateShape, c) != 0;
    // A family without a rectangle test, or an unknown one, is judged by its bounding box alone.
    return ShortRectContains(curve->bounds, *rect);
}

// ---- the stored record ------------------------------------------------------------------------

namespace {

// Direction 1 reads the stored form, the other writes it. The layout is two doubles, a 32-bit
// count and three 16-bit fields for form, end kind and the discrete flag, the last ending at byte
// 26.
int RecordConvert(void* destination, const void* source, int direction,
                  const StreamFieldSide* side) {
    const bool handheld = side && side->version.sectionVersion == 1;
    if (direction == 1) {
        const auto* in = static_cast<const uint8_t*>(source);
        SampledCurveRecord r{};
        PortDoublesFromFile(&r.start, in, 1);
        PortDoublesFromFile(&r.end, in + 8, 1);
        r.count = LeGetU32(in + 16);
        r.form = LeGetU16(in + 20);
        r.endKind = LeGetU16(in + 22);
        r.discrete = LeGetU16(in + 24) ? 1 : 0;
        // An unknown form means an unreadable curve, except in a handheld record, where it is
        // taken for a locus. An unknown end kind is refused in both.
        if (r.form >= 5) {
            if (!handheld) return StatusObjectsSkipped;
            r.form = PlotFormLocus;
        }
        if (r.endKind >= 4) return StatusObjectsSkipped;
        // Copied only after the checks, so a refused record leaves the destination untouched.
        std::memcpy(destination, &r, sizeof r);
        return StatusOk;
    }
    SampledCurveRecord r;
    std::memcpy(&r, source, sizeof r);
    // Refused before the first byte is written, so the output holds no partial record.
    if (handheld && (r.form > 5 || r.endKind > 3)) return StatusCannotWrite;
    auto* out = static_cast<uint8_t*>(destination);
    std::memset(out, 0, kCurveRecordBytes);
    PortDoublesToFile(out, &r.start, 1);
    PortDoublesToFile(out + 8, &r.end, 1);
    LePutU32(out + 16, r.count);
    LePutU16(out + 20, r.form);
    LePutU16(out + 22, r.endKind);
    LePutU16(out + 24, r.discrete ? 1 : 0);
    return StatusOk;
}

} // namespace

int LocusSerialize(StreamField* field) {
    ObjectRecord* curve =
        field->source.form == FieldFormRecord
            ? static_cast<ObjectRecord*>(StreamFieldItemAddress(&field->source, 0))
            : nullptr;
    // Only the `r` part is stored. Stride, layer and buffer are set up again by LocusInit, and the
    // samples come from a new computation.
    void* item = curve ? &CurveDataOf(curve)->r : nullptr;
    return KindSerializeItemList(field, item, kCurveRecordBytes, kCurveRecordBytes, RecordConvert);
}

// ---- creating loci ----------------------------------------------------------------------------

namespace {
int StampWalk(ObjectRecord* o, void* stamp) {
    return ObjStampOnce(o, *static_cast<uint32_t*>(stamp));
}
} // namespace

// Builds the parent list that LocusCompute expects: traced, path, driver, then the construction
// between driver and traced object. Zero with `failure` 0 means that these objects cannot form a
// locus; zero with `failure` 1 means that memory ran out.
uint32_t LocusDriverChain(ObjectRecord* traced, ObjectRecord* driver, ObjectRecord* path,
                          int* failure) {
    if (failure) *failure = 0;
    if (!traced || !driver || !path || !CurrentSketch) return 0;
    uint32_t stamp = ObjNewStamp();
    WalkDescendants(1, driver, StampWalk, &stamp);
    // The traced object must depend on the driver, or each sample would be the same. The path must
    // not, or moving the driver would move the path it is sampled along.
    if (path->visitStamp == stamp || traced->visitStamp != stamp || traced == driver) return 0;
    // Among the traced object's ancestors, those that depend on the driver.
    std::vector<ObjectRecord*> todo{traced};
    const uint32_t chainStamp = ObjNewStamp();
    while (!todo.empty()) {
        ObjectRecord* o = todo.back();
        todo.pop_back();
        // Only descendants of the driver are followed, so the result is what lies both below the
        // driver and above the traced object. Replacing the stamp also keeps an object reached
        // along two routes from being handled twice.
        if (o->visitStamp != stamp || o == driver) continue;
        o->visitStamp = chainStamp;
        int n = 0;
        ObjectRecord* const* ps = ObjParents(o, &n);
        todo.insert(todo.end(), ps, ps + n);
    }
    PtrList list = 0;
    auto append = [&](ObjectRecord* o) {
        if (PtrListAppend(&list, o)) return true;
        PtrListFree(&list);
        if (failure) *failure = 1;
        return false;
    };
    if (!append(traced) || !append(path) || !append(driver)) return 0;
    ObjectRecord* last = nullptr;
    // The chain is appended in sketch order, not in the order the search found it, because
    // UpdateChain runs through it from front to back.
    for (ObjectRecord* o = driver->next; o; o = o->next) {
        if (o->visitStamp != chainStamp) continue;
        if (!append(o)) return 0;
        last = o;
    }
    // The traced object has to be computed last; if it is not at the end, or nothing was found
    // after the driver, the list is useless and is freed.
    if (last != traced) {
        PtrListFree(&list);
        return 0;
    }
    return list;
}

ObjectRecord* LocusConstruct(ObjectRecord* traced, ObjectRecord* driver, ObjectRecord* path,
                             int* existing, int* status) {
    if (existing) *existing = 0;
    if (status) *status = StatusOk;
    int failure = 0;
    PtrList parents = LocusDriverChain(traced, driver, path, &failure);
    if (!parents) {
        if (failure && status) *status = StatusNoMemory;
        return nullptr;
    }
    int16_t code = 0;
    ObjectRecord* locus = ObjCreate(ProdLocus, nullptr, parents, 0, 1, 1, &code);
    if (!locus) {
        if (status) *status = StatusNoMemory;
        return nullptr;
    }
    // The shown bit is masked off before comparing, as it does not tell whether the locus is new.
    // Any other result means that an equal locus was already there; it is not recomputed, but it
    // is selected like a new one.
    const bool old = (code & ~ObjResultShownBit) != ObjResultNew;
    if (existing) *existing = old;
    if (!old) {
        ObjUpdate(locus, nullptr, 1);
        ObjInvalidate(locus);
    }
    SelClear();
    SelAdd(locus);
    return locus;
}

// ---- registration ------------------------------------------------------------------------------

void PlotRegisterUndo();

bool CurveDrawnAsPoints(const ObjectRecord* curve) { return CurveDataOf(curve)->r.discrete != 0; }

void LocusKindRegister() {
    ObjSetKindDataSize(KindSampledCurve, sizeof(SampledCurveData));
    KindRoutines k;
    k.draw = LocusDrawSamples;
    k.highlight = LocusHighlight;
    k.printDraw = LocusPrintDraw;
    k.hit = LocusHitTest;
    k.inRect = LocusInRect;
    k.init = LocusInit;
    k.destroy = LocusFree;
    k.record = LocusSerialize;
    k.ownLabel = LocusIsSampledPath;
    KindRegister(KindSampledCurve, k);

    // Loci and function plots share the kind and thus drawing, record and path routines; what
    // differs is how the samples are computed, hence one compute routine per production.
    ProductionRoutines locus, plot;
    locus.compute = LocusCompute;
    ProductionRegister(ProdLocus, locus);
    plot.compute = PlotCompute;
    ProductionRegister(ProdFunctionPlot, plot);

    // The parameter transfer of this path class is not set here; KindStatesRegister supplies it.
    PathOpsDef ops{2};
    ops.pointAt = LocusPointAt;
    ops.placePoint = LocusPlacePoint;
    ops.randomPoint = LocusRandomPoint;
    ops.nearestParam = LocusNearestPoint;
    ops.paramRange = LocusParamRange;
    ops.sample = LocusSample;
    ops.endKind = LocusEndKind;
    ops.intervalLength = LocusIntervalLength;
    ops.paramToRecord = PathParamCopyDouble;
    ops.paramInterval = LocusParamInterval;
    PathOpsRegister(PathSampled, ops);

    PlotRegisterUndo();
    // The hooks let core code ask for a curve's layer and label without knowing SampledCurveData.
    CoreHooksTable.curveLayer = [](const ObjectRecord* curve) {
        return int(CurveDataOf(curve)->layer);
    };
    CoreHooksTable.plotLabel = [](ObjectRecord* plot, char* buffer, int size) {
        return LocusPlotLabel(buffer, size, plot);
    };
}
