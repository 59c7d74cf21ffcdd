// Iteration rules: the depth limits, the recomputation of the construction at every step of
// the tree of maps, and the parameters the user changes.
#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/objects/iteration.h"
#include "engine/objects/measure.h"
#include "engine/objects/point.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

// A plain cast of the kind data with no check on the kind, so the caller must already know that
// the object is a rule.
IterRuleData* IterRuleDataOf(ObjectRecord* rule) {
    return static_cast<IterRuleData*>(ObjKindData(rule));
}

// With 2 maps and depth 3 the sum is 2 + 4 + 8 = 14. Zero maps give 0, and one map is answered
// without the loop, which would otherwise run once per level for a large depth.
uint64_t IterImageCount(uint64_t depth, uint64_t maps) {
    if (maps <= 1) return maps == 1 ? depth : 0;
    uint64_t total = 0, power = 1;
    for (uint64_t i = 0; i < depth; ++i) {
        // Both tests come before the operation they guard, because unsigned arithmetic would wrap
        // silently and a wrapped small total would pass the sample limit.
        if (power > UINT64_MAX / maps) return UINT64_MAX;
        power *= maps;
        if (total > UINT64_MAX - power) return UINT64_MAX;
        total += power;
    }
    return total;
}

// A preference of zero or less counts as 1, so the limit is at least one sample.
uint32_t IterMaxSamples() {
    const int32_t v = PrefsGlobal().maxIterationSamples;
    return v > 0 ? uint32_t(v) : 1;
}

int IterFirstPreImage(const ObjectRecord* rule) {
    return rule->production == ProdIterRuleValueDepth ? 1 : 0;
}

// The parents lie in this order: the depth value if there is one, n pre-images, n first images for
// each map, then the construction. With a depth value, n = 2 and m = 2, the construction starts at
// 1 + 2 * 3 = 7.
int IterFirstConstruction(const ObjectRecord* rule) {
    const auto* d = static_cast<const IterRuleData*>(ObjKindData(rule));
    return IterFirstPreImage(rule) + d->points * (d->maps + 1);
}

ObjectRecord* IterRuleOfObject(ObjectRecord* object) {
    if (!object) return nullptr;
    // An image keeps its iterated object as parent 0 and its rule as parent 1, while a table has
    // the rule as parent 0.
    if (object->kind == KindIterImage) return ObjParent(object, 1);
    if (object->production == ProdIterDataTable) return ObjParent(object, 0);
    return object->kind == KindIterRule ? object : nullptr;
}

namespace {

// The depth the limits allow for m maps, before the buffers have a say.
uint32_t LimitDepth(uint32_t depth, uint32_t maps) {
    const uint32_t most = IterMaxSamples();
    if (maps < 2) return depth > most ? most : depth;
    if (depth > kIterMaxTreeDepth) depth = kIterMaxTreeDepth;
    while (depth > 1 && IterImageCount(depth, maps) > most)
        --depth;
    return depth;
}

// Children of the rule that are images or iteration tables, copied out of the pool.
void RuleChildren(ObjectRecord* rule, std::vector<ObjectRecord*>* images,
                  std::vector<ObjectRecord*>* tables) {
    int n = 0;
    ObjectRecord* const* c = ObjChildren(rule, &n);
    for (int i = 0; i < n; ++i) {
        // The parent slot is tested as well as the kind, so an image or table that depends on this
        // rule in some other role is not taken for one of its own.
        if (c[i]->kind == KindIterImage && ObjParent(c[i], 1) == rule) {
            if (images) images->push_back(c[i]);
        } else if (c[i]->production == ProdIterDataTable && ObjParent(c[i], 0) == rule) {
            if (tables) tables->push_back(c[i]);
        }
    }
}

std::vector<ObjectRecord*> Parents(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* p = ObjParents(o, &n);
    return std::vector<ObjectRecord*>(p, p + n);
}

// ---- saved states ----------------------------------------------------------------------------

struct SavedState {
    uint32_t exists;
    double a, b; // a point's x and y; a value's valid word and value
};

bool IsValueKind(const ObjectRecord* o) { return o->kind == KindMeasure || o->kind == KindCalc; }

void IterSaveState(ObjectRecord* o, SavedState* s) {
    s->exists = uint32_t(o->exists);
    s->a = s->b = 0;
    if (o->kind == KindPoint) {
        const GeomPoint p = PointPosition(o);
        s->a = p.x;
        s->b = p.y;
    } else if (IsValueKind(o)) {
        const MeasureData* m = MeasureDataOf(o);
        s->a = m->defined;
        s->b = m->value;
    }
}

// Existence is set first because the pixel position is refreshed only for a point that exists.
// Nothing that depends on the object is updated here; the walk calls RecomputeConstruction for
// that.
void IterRestoreState(ObjectRecord* o, const SavedState* s) {
    o->exists = int32_t(s->exists);
    if (o->kind == KindPoint) {
        PointData* d = PointDataOf(o);
        d->x = s->a;
        d->y = s->b;
        if (o->exists) PointUpdatePixels(o);
    } else if (IsValueKind(o)) {
        MeasureData* m = MeasureDataOf(o);
        m->defined = int32_t(s->a);
        m->value = s->b;
    }
}

// ---- random path positions -------------------------------------------------------------------

bool OnPath(const ObjectRecord* o) {
    return o->kind == KindPoint && o->production == ProdPointOnPath;
}

// Mode 0 measures (the words needed), 1 saves, 2 places at random and recomputes, 3 restores
// and recomputes.
uint32_t IterRandomState(ObjectRecord* rule, const std::vector<ObjectRecord*>& parents, int mode) {
    IterRuleData* d = IterRuleDataOf(rule);
    const int first = IterFirstPreImage(rule) + d->points;
    const int last = first + d->points * d->maps;
    uint32_t words = 0;
    for (int i = first; i < last && i < int(parents.size()); ++i) {
        ObjectRecord* o = parents[size_t(i)];
        if (!OnPath(o)) continue;
        int bytes = 0;
        const void* block = ObjParamBytes(o, &bytes);
        const uint32_t w = uint32_t(bytes) / 4;
        if (mode == 2) {
            GeomPoint out{};
            // The random position goes into the point's own parameter block; the returned
            // coordinates are dropped, and the update that follows places the point.
            PathOpRandomPoint(ObjParent(o, 0), 0, nullptr, const_cast<void*>(block), &out);
            ObjUpdate(o, nullptr, 0);
        } else if (mode == 1 || mode == 3) {
            // Stops before a block that would run past the buffer, and at once when no buffer
            // could be had.
            if (!d->pathPositions || (words + w) * 4 > d->pathPositionsSize) break;
            if (mode == 1)
                std::memcpy(d->pathPositions + words, block, w * 4);
            else {
                std::memcpy(const_cast<void*>(block), d->pathPositions + words, w * 4);
                ObjUpdate(o, nullptr, 0);
            }
        }
        words += w;
    }
    return words;
}

// ---- the walk --------------------------------------------------------------------------------

struct IterRun {
    ObjectRecord* rule;
    IterRuleData* d;
    std::vector<ObjectRecord*> parents;
    std::vector<ObjectRecord*> images, tables;
    // One allocation in three parts: n states of the original pre-images, n scratch states for
    // TakeMap, then (m - 1) * n states for each level of the tree. For n = 2, m = 3 and depth 4
    // that is 2 * (2 * 4 + 2) = 20 states.
    SavedState* work;
    size_t workCount;
    int first;     // first pre-image
    int firstCons; // first construction object
    // Number of the next sample and its table row. It starts at 1 because row 0 shows the
    // construction before any map is applied.
    uint32_t step;
    bool randomise;
};

ObjectRecord* PreImage(IterRun& r, int k) { return r.parents[size_t(r.first + k)]; }
ObjectRecord* MapImage(IterRun& r, int map, int k) { // map 1..m
    return r.parents[size_t(r.first + r.d->points * map + k)];
}

// Updates run in parent order, which must therefore place each construction object after those it
// is built from.
void RecomputeConstruction(IterRun& r) {
    for (size_t i = size_t(r.firstCons); i < r.parents.size(); ++i)
        ObjUpdate(r.parents[i], nullptr, 0);
}

// Tells whether a pre-image would be overwritten before a later one reads it. Swapping A and B
// needs a copy, since B's image is A, already changed. The shift A to B, B to C does not, because
// A has read B before B is written; hence only j < k is tested.
bool MapNeedsCopy(IterRun& r, int map) {
    const int n = r.d->points;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < k; ++j)
            if (MapImage(r, map, k) == PreImage(r, j)) return true;
    return false;
}

// Moves the pre-images onto the first images of one map, which is a single step of the iteration.
// Only the pre-images change, so the construction is stale until it is recomputed.
void TakeMap(IterRun& r, int map) {
    const int n = r.d->points;
    SavedState* scratch = r.work + n;
    if (MapNeedsCopy(r, map)) {
        // All images are read before any pre-image is written, which makes swaps and cycles come
        // out right.
        for (int k = 0; k < n; ++k)
            IterSaveState(MapImage(r, map, k), &scratch[k]);
        for (int k = 0; k < n; ++k)
            IterRestoreState(PreImage(r, k), &scratch[k]);
        return;
    }
    for (int k = 0; k < n; ++k) {
        ObjectRecord* pre = PreImage(r, k);
        ObjectRecord* image = MapImage(r, map, k);
        // A pre-image mapped to itself is a fixed point of this map and keeps its state.
        if (pre == image) continue;
        // Objects of one kind hand over their state through the kind's own copy routine; a mixed
        // pair, such as a measure and a calculation, exchanges only what SavedState holds.
        if (pre->kind == image->kind && KindTable[pre->kind].fn.copyState) {
            KindCopyState(pre, image, pre->kind);
            if (pre->kind == KindPoint && pre->exists) PointUpdatePixels(pre);
        } else {
            IterSaveState(image, &scratch[k]);
            IterRestoreState(pre, &scratch[k]);
        }
    }
}

// Takes one sample of every iterated object as it stands now, so the construction must have been
// recomputed first. Level counts from 0, while the tables are given level + 1.
void RecordStep(IterRun& r, uint32_t level) {
    for (ObjectRecord* image : r.images) {
        IterImageData* g = IterImageDataOf(image);
        ObjectRecord* object = ObjParent(image, 0);
        if (!object) continue;
        // Only an object that exists widens the collected rectangle, but the writer is called
        // either way, so sample numbers stay in step with the iteration.
        if (object->exists == 1) {
            g->anySample = 1;
            ShortRectUnion(object->bounds, g->collected);
            if (KindTable[object->kind].extendedBounds)
                ShortRectUnion(object->extBounds, g->collected);
        }
        // Never past the buffer, whatever the counts say.
        if (!g->writePos || !g->writer || g->written >= g->capacity) continue;
        uint8_t* next = g->writer(object, 1, g->writePos, nullptr);
        if (g->perSampleColour) {
            std::memcpy(next, &object->colour, 4);
            next += 4;
        }
        // The next position is worked out from the stride and not from where the writer stopped,
        // so samples stay evenly spaced: with a stride of 12, sample 3 starts at byte 36 whatever
        // was written before it.
        g->writePos = g->buffer + size_t(g->stride) * (++g->written);
        (void)next;
    }
    // IterRuleCompute raises SamplingLevel before it walks, so 1 means the outermost computation.
    // A rule recomputed as part of another rule's walk leaves its tables alone.
    if (SamplingLevel < 2)
        for (ObjectRecord* t : r.tables)
            IterTableUpdate(t, int(r.step), int(level + 1));
    ++r.step;
}

// Visits the tree depth first, each node before its descendants. Two maps and depth 2 give the
// order 1, 1.1, 1.2, 2, 2.1, 2.2, which is the 2 + 4 = 6 samples IterImageCount promises. Buffers
// and tables receive their samples in this order.
void IterRecurse(IterRun& r, uint32_t a) {
    const int n = r.d->points, m = r.d->maps;
    const uint32_t depth = r.d->depth;
    SavedState* block = nullptr;
    // Taking map 1 and walking its subtree moves the first images of the other maps, so their
    // states at this node are kept first. Map 1 needs no copy because it is taken before anything
    // moves.
    if (m >= 2 && a < depth) {
        // Each level has its own block behind the 2 * n states at the front, so a deeper call
        // cannot overwrite what its callers still need.
        block = r.work + size_t(n) * (size_t(a) * (m - 1) + 2);
        for (int map = 2; map <= m; ++map)
            for (int k = 0; k < n; ++k)
                IterSaveState(MapImage(r, map, k), &block[(map - 2) * n + k]);
    }
    // With one map the levels are walked in this loop instead of by recursion, so a depth of many
    // thousands uses no extra stack. With more maps the loop body runs once and the recursion goes
    // deeper.
    for (uint32_t level = a;;) {
        for (int map = 1; map <= m; ++map) {
            if (map >= 2 && block)
                for (int k = 0; k < n; ++k)
                    IterRestoreState(MapImage(r, map, k), &block[(map - 2) * n + k]);
            // The order matters: the pre-images move, path points are placed, the construction
            // follows them, and only then is the sample taken.
            TakeMap(r, map);
            if (r.randomise) IterRandomState(r.rule, r.parents, 2);
            RecomputeConstruction(r);
            RecordStep(r, level);
            if (m >= 2 && level + 1 < depth) IterRecurse(r, level + 1);
        }
        if (m >= 2 || level + 1 >= depth) break;
        ++level;
    }
}

// Refreshes a rule after a parameter change (or remembers the need inside a batch).
void IterRefresh(ObjectRecord* rule, bool recompute) {
    IterRuleData* d = IterRuleDataOf(rule);
    if (rule->toolGiven != -1) return;
    if (d->batch) {
        if (recompute)
            d->batchRecompute = 1;
        else
            d->batchRedraw = 1;
        return;
    }
    if (recompute) {
        ObjectRecord* head = rule;
        ObjCollectDependants(&head, 1);
        ObjRecomputeChain(head, 1, nullptr);
    } else {
        std::vector<ObjectRecord*> images, tables;
        RuleChildren(rule, &images, &tables);
        for (ObjectRecord* o : images)
            ObjInvalidate(o);
        for (ObjectRecord* o : tables)
            ObjInvalidate(o);
    }
}

// Joins the low 16 bits of two draws, the first in the upper half: 0x1234 and then 0x5678 give
// 0x12345678.
uint32_t NewSeed() {
    const uint32_t hi = uint32_t(RandomNext()) << 16;
    return hi | uint32_t(uint16_t(int16_t(RandomNext())));
}

} // namespace

// ---- depth ------------------------------------------------------------------------------------

void IterSetDepth(ObjectRecord* rule, uint32_t* depth) {
    IterRuleData* d = IterRuleDataOf(rule);
    uint32_t want = *depth;
    const uint32_t most = IterMaxSamples();
    for (;;) {
        while (want > 1 && IterImageCount(want, d->maps) > most)
            --want;
        const uint64_t count64 = IterImageCount(want, d->maps);
        // Depth 1 can still ask for more than the limit: with 5 maps and a limit of 3, the count
        // becomes 3 and RecordStep stops at the buffer's capacity.
        const uint32_t count = count64 > most ? most : uint32_t(count64);
        bool ok = true;
        if (rule->toolGiven == -1) {
            std::vector<ObjectRecord*> images, tables;
            RuleChildren(rule, &images, &tables);
            for (ObjectRecord* image : images)
                if (!IterImageAlloc(image, count)) ok = false;
            // A table needs one row more than there are samples, for the starting state in row 0.
            if (SamplingLevel < 2)
                for (ObjectRecord* t : tables)
                    if (!IterTableSetDepth(t, int(count) + 1)) ok = false;
        }
        // Depth 0 ends the search even if the buffers still fail; the sample count is then 0.
        if (ok || want == 0) {
            d->imageCount = ok ? count : 0;
            d->depth = want;
            d->failures = 0;
            break;
        }
        ++d->failures;
        // Two failures lower the depth by one each, and the third jumps to 2 so that a large depth
        // does not try thousands of allocations. From 10 the attempts are 10, 9, 8, 2, 1, 0.
        want = (d->failures >= 3 && want > 2) ? 2 : want - 1;
    }
    *depth = d->depth;
}

uint32_t IterDepthFromMeasure(ObjectRecord* value, uint32_t maps) {
    double v = 0;
    if (!value || !value->exists || !IsValueKind(value)) return 0;
    const MeasureData* m = MeasureDataOf(value);
    v = m->value;
    // Written as !(v >= 0) so that NaN is refused along with negative values. Infinity also gives
    // depth 0 and not the highest depth.
    if (!m->defined || !(v >= 0) || v == HUGE_VAL) return 0;
    const uint32_t most = IterMaxSamples();
    // The cap is applied while the value is still a double, because converting one beyond the
    // 32-bit range would be undefined. The fraction is dropped: 3.9 gives depth 3.
    double capped = v > most ? most : v;
    if (maps >= 2 && capped > kIterMaxTreeDepth) capped = kIterMaxTreeDepth;
    return uint32_t(capped);
}

// ---- kind routines ----------------------------------------------------------------------------

int IterRuleInit(ObjectRecord* rule, void* creation) {
    if (!rule) return 1; // nothing of the creation record is owned
    IterRuleData* d = IterRuleDataOf(rule);
    std::memset(d, 0, sizeof *d);
    const auto* c = static_cast<const IterRuleCreation*>(creation);
    if (c) {
        d->points = uint16_t(c->points);
        // At least one map is kept, as the size of the walk's state block is figured with m - 1.
        d->maps = uint16_t(c->maps ? c->maps : 1);
        d->depth = c->depth;
        d->finalOnly = c->finalOnly != 0;
        d->random = c->random != 0;
        d->seed = c->seed;
    } else {
        // Without a creation record the rule has no pre-images, and IterRuleCompute leaves before
        // the walk.
        d->maps = 1;
    }
    d->depth = LimitDepth(d->depth, d->maps);
    const uint64_t count = IterImageCount(d->depth, d->maps);
    d->imageCount = count > IterMaxSamples() ? IterMaxSamples() : uint32_t(count);
    d->pathPositions = nullptr;
    return 1;
}

void IterRuleFree(ObjectRecord* rule) {
    IterRuleData* d = IterRuleDataOf(rule);
    MemFree(d->pathPositions);
    d->pathPositions = nullptr;
    d->pathPositionsSize = 0;
}

// Drives the real construction through every step, samples it, and then puts it back as it was.
// The objects themselves serve as working storage, so each state changed on the way must be
// restored before returning.
int IterRuleCompute(ObjectRecord* rule, ObjectRecord* const*) {
    IterRuleData* d = IterRuleDataOf(rule);
    // Every way out below lowers this again; a missed one would stop later computations from
    // updating their tables.
    ++SamplingLevel;
    uint32_t depth = d->depth;
    // The buffers are sized before the walk, and d->depth may come out lower, so the state block
    // further down must use the settled value.
    IterSetDepth(rule, &depth);
    rule->bounds = kShortRectEmpty;
    rule->exists = 0;
    IterRun r{};
    r.rule = rule;
    r.d = d;
    r.parents = Parents(rule);
    r.first = IterFirstPreImage(rule);
    r.firstCons = IterFirstConstruction(rule);
    RuleChildren(rule, &r.images, &r.tables);
    const int n = d->points, m = d->maps;
    // The layout asks for more parents than there are, or there is nothing to map, so no index
    // below would be valid.
    if (r.firstCons > int(r.parents.size()) || n == 0) {
        --SamplingLevel;
        return StatusOk;
    }
    if (!r.images.empty() || !r.tables.empty()) {
        const uint32_t size = IterRandomState(rule, r.parents, 0) * 4;
        // The buffer is kept while its size still fits. If a new one cannot be had, the size stays
        // 0 and the walk goes on without random placement.
        if (size != d->pathPositionsSize) {
            MemFree(d->pathPositions);
            d->pathPositions = nullptr;
            d->pathPositionsSize = 0;
            if (size) {
                d->pathPositions = static_cast<uint32_t*>(MemAlloc(size, MemNoReserve));
                if (d->pathPositions) d->pathPositionsSize = size;
            }
        }
    }
    r.workCount = size_t(n) * (size_t(m - 1) * d->depth + 2);
    r.work = static_cast<SavedState*>(MemAlloc(r.workCount * sizeof(SavedState), MemNoReserve));
    if (!r.work) {
        --SamplingLevel;
        return StatusOk;
    }
    uint32_t savedSeed = 0;
    const bool withPaths = d->pathPositions != nullptr;
    if (withPaths) {
        // The random generator is shared, so its seed is set aside and the rule's own is used. The
        // same rule then draws the same sequence at each recomputation, and other users of the
        // generator are not disturbed.
        savedSeed = RandomGetSeed();
        RandomSetSeed(d->seed);
        IterRandomState(rule, r.parents, 1);
    }
    r.randomise = withPaths && d->random;
    for (ObjectRecord* image : r.images) {
        IterImageData* g = IterImageDataOf(image);
        IterImagePrepare(image);
        g->pending = 1;
        g->collected = kShortRectEmpty;
        image->extBounds = kShortRectEmpty;
        g->anySample = 0;
    }
    // Kept in the first n states until the walk is over; TakeMap's scratch area begins right
    // behind them.
    for (int k = 0; k < n; ++k)
        IterSaveState(PreImage(r, k), &r.work[k]);
    if (SamplingLevel < 2)
        for (ObjectRecord* t : r.tables)
            IterTableUpdate(t, 0, 0);
    r.step = 1;
    if (d->depth >= 1) IterRecurse(r, 0);
    // With one map the objects now stand at the last step, so the terminal point is read here,
    // before the pre-images go back.
    if (m == 1)
        for (ObjectRecord* image : r.images) {
            ObjectRecord* object = ObjParent(image, 0);
            IterImageData* g = IterImageDataOf(image);
            if (object && object->kind == KindPoint) {
                g->finalExists = object->exists == 1;
                const GeomPoint p = PointPosition(object);
                g->finalX = p.x;
                g->finalY = p.y;
            }
        }
    for (int k = 0; k < n; ++k)
        IterRestoreState(PreImage(r, k), &r.work[k]);
    for (ObjectRecord* image : r.images) {
        ObjectRecord* object = ObjParent(image, 0);
        // Objects of kinds with extended bounds leave the image's extended rectangle empty, as it
        // was set before the walk.
        if (object && !KindTable[object->kind].extendedBounds)
            image->extBounds = IterImageDataOf(image)->collected;
    }
    MemFree(r.work);
    if (withPaths) {
        // The path points go back after the pre-images, and the whole construction is recomputed
        // last, when everything it is built from has its original state.
        IterRandomState(rule, r.parents, 3);
        RandomSetSeed(savedSeed);
    }
    RecomputeConstruction(r);
    --SamplingLevel;
    return StatusOk;
}

int IterRuleDepthCompute(ObjectRecord* rule, ObjectRecord* const* parents) {
    IterRuleData* d = IterRuleDataOf(rule);
    // Must precede the computation, which starts from d->depth and may lower it further if the
    // buffers cannot be had.
    d->depth = IterDepthFromMeasure(parents[0], d->maps);
    return IterRuleCompute(rule, parents);
}

// Gives the type a parent must have: a measure for the depth value, point or measure for
// pre-images and first images according to what is there now, and any object for the construction.
int IterParentType(const ObjectRecord* rule, int index) {
    if (rule && rule->production == ProdIterRuleValueDepth && index == 0) return TypeMeasure;
    if (!rule) return TypeObject;
    const int first = IterFirstPreImage(rule);
    const int cons = IterFirstConstruction(rule);
    if (index < first || index >= cons) return TypeObject;
    ObjectRecord* p = ObjParent(rule, index);
    return p && p->kind == KindPoint ? TypePoint : TypeMeasure;
}

// ---- the stored record -------------------------------------------------------------------------

namespace {
void PutRule(uint8_t* b, const IterRuleData* d) {
    // Bytes 0, 10 and 20 onwards carry no field, and clearing the record first makes them zero.
    std::memset(b, 0, kIterRuleRecordSize);
    LePutU16(b + 2, uint16_t(d->random != 0));
    LePutU16(b + 4, uint16_t(d->finalOnly != 0));
    LePutU16(b + 6, d->points);
    LePutU16(b + 8, d->maps);
    LePutU32(b + 12, d->seed);
    LePutU32(b + 16, d->depth);
}
} // namespace

// Handles three routes: a rule in memory becomes the 24 bytes, native bytes fill a creation
// record, and for other forms the bytes are passed on unchanged.
int IterRuleSerialize(StreamField* f) {
    StreamFieldSide& src = f->source;
    StreamFieldSide& dst = f->destination;
    uint8_t bytes[kIterRuleRecordSize];
    if (src.form == FieldFormRecord) {
        auto* o = static_cast<ObjectRecord*>(StreamFieldItemAddress(&src, 0));
        if (!o) return StatusPlatformFailure;
        PutRule(bytes, IterRuleDataOf(o));
        return TextFieldDeliver(f, bytes, int(kIterRuleRecordSize));
    }
    // Stored or native bytes: 24; what a later version adds behind them is left unread.
    if (src.length < int32_t(kIterRuleRecordSize)) return StatusDamaged;
    // Longer data is still read, and the status that says so is returned only when nothing else
    // failed.
    const int status = src.length > int32_t(kIterRuleRecordSize) ? StatusDataLonger : StatusOk;
    if (!src.cursor) return StatusPlatformFailure;
    if (src.form == FieldFormNative && dst.form == FieldFormRecord) {
        // Into the creation record of a new rule.
        if (f->mode == FieldMeasure) {
            dst.length = int32_t(sizeof(IterRuleCreation));
            return status;
        }
        auto* c = static_cast<IterRuleCreation*>(StreamFieldItemAddress(&dst, 0));
        if (!c) return StatusPlatformFailure;
        const uint8_t* b = src.cursor;
        c->random = LeGetU16(b + 2) != 0;
        c->finalOnly = LeGetU16(b + 4) != 0;
        c->points = LeGetU16(b + 6);
        c->maps = LeGetU16(b + 8);
        c->seed = LeGetU32(b + 12);
        c->depth = LeGetU32(b + 16);
        // A depth of zero in the 32-bit field falls back to the 16-bit word at the start. PutRule
        // leaves that word zero, so a rule stored with depth 0 still reads as 0.
        if (c->depth == 0) c->depth = LeGetU16(b);
        return status;
    }
    const int st = TextFieldDeliver(f, src.cursor, int(kIterRuleRecordSize));
    return st ? st : status;
}

// ---- parameters -------------------------------------------------------------------------------

void IterSetParam(ObjectRecord* rule, int which, int32_t value) {
    if (!rule || rule->kind != KindIterRule) return;
    IterRuleData* d = IterRuleDataOf(rule);
    switch (which) {
    case IterParamDepth: {
        if (value < 0 || uint32_t(value) == d->depth) return;
        // The depth is limited and the buffers are sized at once, even in a batch; only the
        // recomputation waits.
        uint32_t depth = LimitDepth(uint32_t(value), d->maps);
        IterSetDepth(rule, &depth);
        IterRefresh(rule, true);
        return;
    }
    case IterParamFinalOnly:
        if (uint32_t(value != 0) == d->finalOnly) return;
        d->finalOnly = value != 0;
        // The samples do not depend on this setting, so drawing them again is enough.
        IterRefresh(rule, false);
        return;
    case IterParamSeed: {
        // Zero asks for a fresh seed and so cannot be set as a seed itself.
        const uint32_t seed = value == 0 ? NewSeed() : uint32_t(value);
        if (seed == d->seed) return;
        d->seed = seed;
        // The seed is stored in any case, but it affects the samples only when placement is random
        // and some first image lies on a path.
        if (d->random && d->pathPositions) IterRefresh(rule, true);
        return;
    }
    case IterParamRandom:
        if (uint32_t(value != 0) == d->random) return;
        d->random = value != 0;
        if (d->pathPositions) IterRefresh(rule, true);
        return;
    case IterParamBatchBegin:
        d->batch = 1;
        d->batchRecompute = d->batchRedraw = 0;
        return;
    case IterParamBatchEnd: {
        // Cleared before the refresh, which would otherwise just note the need again.
        d->batch = 0;
        const bool recompute = d->batchRecompute, redraw = d->batchRedraw;
        d->batchRecompute = d->batchRedraw = 0;
        if (recompute || redraw) IterRefresh(rule, recompute);
        return;
    }
    default:
        return;
    }
}

// Applies one change to every rule that has a selected image or table, and reports whether
// something changed. For the depth, value is a step to add and not the new depth.
bool IterAdjustSelected(int which, int32_t value) {
    SketchRecord* s = CurrentSketch;
    if (!s) return false;
    std::vector<ObjectRecord*> rules;
    // Selection order: the oldest selected first.
    std::vector<ObjectRecord*> selected;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        selected.insert(selected.begin(), o);
    for (ObjectRecord* o : selected) {
        ObjectRecord* rule = nullptr;
        if (o->kind == KindIterImage)
            rule = ObjParent(o, 1);
        else if (o->production == ProdIterDataTable)
            rule = ObjParent(o, 0);
        if (!rule || rule->kind != KindIterRule) continue;
        bool seen = false;
        // Several selected images may share a rule; without this test its depth would be stepped
        // once for each of them.
        for (ObjectRecord* r : rules)
            seen = seen || r == rule;
        if (!seen) rules.push_back(rule);
    }
    bool changed = false;
    for (ObjectRecord* rule : rules) {
        IterRuleData* d = IterRuleDataOf(rule);
        if (which == 0) {
            // A depth taken from a value is read afresh at each computation, so a step added here
            // would be lost.
            if (rule->production != ProdIterRule) continue;
            // Added in 64 bits so the sum cannot wrap: depth 3 with a step of -5 gives -2, and the
            // rule is passed over.
            const int64_t depth = int64_t(d->depth) + value;
            if (depth <= 0) continue;
            const uint32_t before = d->depth;
            std::vector<ObjectRecord*> tables;
            RuleChildren(rule, nullptr, &tables);
            // The lower edges are noted before the depth changes, since afterwards the old height
            // of a table is gone.
            std::vector<int16_t> bottoms;
            for (ObjectRecord* t : tables)
                bottoms.push_back(t->bounds.bottom);
            IterSetParam(rule, IterParamDepth, int32_t(depth));
            // Compared with the stored depth because the limits may have held it where it was.
            changed = changed || d->depth != before;
            // A deeper iteration's tables grow as entries added by hand do.
            for (size_t i = 0; i < tables.size(); ++i)
                TextMakeRoomBelow(tables[i], bottoms[i]);
        } else if (which == 2) {
            if (!d->pathPositions) continue;
            // The first request turns random placement on with the seed already there; later ones
            // draw a new seed and so a new arrangement.
            if (d->random)
                IterSetParam(rule, IterParamSeed, 0);
            else
                IterSetParam(rule, IterParamRandom, 1);
            changed = true;
        } else {
            IterSetParam(rule, which, value);
            changed = true;
        }
    }
    return changed;
}

// One map is required because only then does IterRuleCompute record a terminal point; a tree has
// many ends and no single last one.
bool IterIsPointImage(const ObjectRecord* object) {
    if (!object || object->kind != KindIterImage) return false;
    ObjectRecord* iterated = ObjParent(object, 0);
    ObjectRecord* rule = ObjParent(object, 1);
    return iterated && rule && iterated->kind == KindPoint && rule->kind == KindIterRule &&
           IterRuleDataOf(rule)->maps == 1;
}
