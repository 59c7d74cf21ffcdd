// Iterated images: the sample buffers that an iteration rule fills, and their walk, drawing and
// hit testing through the shape family of the iterated object.
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/objects/iteration.h"

#include <cstring>
#include <vector>

IterImageData* IterImageDataOf(ObjectRecord* image) {
    return static_cast<IterImageData*>(ObjKindData(image));
}

namespace {

// Null for a missing object, an invalid kind or a family number outside the table; callers take
// that as nothing to draw or test.
const ShapeFamilyDef* FamilyOf(const ObjectRecord* object) {
    if (!object || !KindIsValid(object->kind)) return nullptr;
    const int f = KindTable[object->kind].family;
    return f >= 0 && f < kShapeFamilyCount ? &ShapeFamilyTable[size_t(f)] : nullptr;
}

// Bytes one sample takes, or 0 when the family has no layout, which callers read as an object that
// cannot be sampled.
uint16_t CompactSize(ObjectRecord* object) {
    const ShapeFamilyDef* fam = FamilyOf(object);
    uint16_t param = 0, sample = 0;
    if (fam && fam->layout) fam->layout(object, 1, &param, &sample);
    return sample;
}

bool ToolBuilding() {
    const int c = CurrentSketch ? CurrentSketch->constructionContext : 0;
    return c >= 2 && c <= 4;
}

} // namespace

// Makes room for count samples. False means that the object has no sample layout, the size is over
// the limit or memory ran out; the image's fields are then not updated.
bool IterImageAlloc(ObjectRecord* image, uint32_t count) {
    IterImageData* g = IterImageDataOf(image);
    ObjectRecord* object = ObjParent(image, 0);
    if (!object) return false;
    // Four more bytes per sample when each one carries its own colour.
    const uint16_t stride = uint16_t(CompactSize(object) + (g->perSampleColour ? 4 : 0));
    if (!stride) return false;
    // Computed in 64 bits so a large count cannot wrap before the limit test. The extra byte keeps
    // the request above zero when count is 0.
    const uint64_t bytes = uint64_t(stride) * count + 1;
    if (bytes > 0x7FFFFFFF) return false;
    // A large enough block is reused and only its capacity is lowered: going from 100 to 40 keeps
    // the block, but going back to 100 reallocates. The written count stays, which is why the walk
    // limits it to the capacity.
    if (g->buffer && g->capacity >= count && g->stride == stride) {
        g->capacity = count;
        return true;
    }
    void* block = g->buffer;
    if (block) {
        if (!MemRealloc(&block, size_t(bytes), false)) return false;
    } else {
        block = MemAlloc(size_t(bytes), MemNoReserve);
        if (!block) return false;
    }
    g->buffer = static_cast<uint8_t*>(block);
    g->capacity = count;
    g->stride = stride;
    // Samples from before may have another stride, so none of them count as written.
    g->written = 0;
    return true;
}

// Rewinds the buffer for a new run of the rule. The writer is fetched again each time, and
// familyParam is filled along with it for later use by drawing and hit testing. A null writer and
// writePos mean there is nothing to write to.
void IterImagePrepare(ObjectRecord* image) {
    IterImageData* g = IterImageDataOf(image);
    ObjectRecord* object = ObjParent(image, 0);
    g->written = 0;
    g->writePos = g->buffer;
    g->writer = nullptr;
    const ShapeFamilyDef* fam = FamilyOf(object);
    if (g->buffer && fam && fam->getWriter) g->writer = fam->getWriter(object, 1, &g->familyParam);
    if (!g->writer) g->writePos = nullptr;
}

int IterImageInit(ObjectRecord* image, void*) {
    if (!image) return 1;
    IterImageData* g = IterImageDataOf(image);
    std::memset(g, 0, sizeof *g);
    // Set after the memset, which would otherwise wipe it.
    g->collected = kShortRectEmpty;
    ObjectRecord* object = ObjParent(image, 0);
    ObjectRecord* rule = ObjParent(image, 1);
    if (!object || !rule || rule->kind != KindIterRule) return 1;
    g->perSampleColour = object->production == ProdParamColor;
    g->stride = uint16_t(CompactSize(object) + (g->perSampleColour ? 4 : 0));
    const uint32_t count = IterRuleDataOf(rule)->imageCount;
    // No buffer is taken while the sketch's construction context is 2 to 4; the capacity then
    // stays 0, as it does when allocation fails.
    if (!ToolBuilding() && g->stride) {
        const uint64_t bytes = uint64_t(g->stride) * count + 1;
        if (bytes <= 0x7FFFFFFF) {
            g->buffer = static_cast<uint8_t*>(MemAlloc(size_t(bytes), MemNoReserve));
            if (g->buffer) g->capacity = count;
        }
    }
    return 1; // without a buffer the image shows nothing
}

void IterImageFree(ObjectRecord* image) {
    IterImageData* g = IterImageDataOf(image);
    MemFree(g->buffer);
    g->buffer = nullptr;
    g->capacity = g->written = 0;
    g->writePos = nullptr;
}

int IterImageCompute(ObjectRecord* image, ObjectRecord* const*) {
    IterImageData* g = IterImageDataOf(image);
    // Bounds gathered with the samples are taken over once; clearing the flag keeps a later
    // compute from applying them again.
    if (g->pending) {
        g->pending = 0;
        image->bounds = g->collected;
    }
    image->exists = g->anySample ? 1 : 0;
    return StatusOk;
}

// ---- the walk ----------------------------------------------------------------------------------

void IterImageIterate(void* context, ShapeSampleCallback callback, void* callbackContext) {
    auto* image = static_cast<ObjectRecord*>(context);
    IterImageData* g = IterImageDataOf(image);
    ObjectRecord* rule = ObjParent(image, 1);
    if (!g->buffer || !rule || !g->stride) return;
    const IterRuleData* d = IterRuleDataOf(rule);
    // Whichever is smaller, so the walk never reads past the samples written or past a capacity
    // lowered since.
    const uint32_t total = g->written < g->capacity ? g->written : g->capacity;
    const auto at = [&](uint32_t i) { return g->buffer + size_t(i) * g->stride; };
    if (!d->finalOnly) {
        for (uint32_t i = 0; i < total; ++i)
            if (!callback(callbackContext, at(i), int(i))) return;
        return;
    }
    // With one map the samples form a single chain, so the final one is simply the last written.
    if (d->maps <= 1) {
        if (total) callback(callbackContext, at(total - 1), 0);
        return;
    }
    // Leaves of the tree come in runs of m, between the inner steps above them.
    const uint32_t m = d->maps, depth = d->depth;
    if (depth == 0) return;
    std::vector<uint32_t> counters(depth, 0); // levels 1..depth-1
    // Samples lie in depth-first order, so the first leaf follows depth - 1 inner steps. With m =
    // 2 and depth = 2, sample 0 is inner, 1 and 2 are leaves, 3 is inner, 4 and 5 are leaves.
    uint32_t pos = depth - 1;
    int index = 0;
    for (;;) {
        for (uint32_t j = 0; j < m; ++j, ++pos) {
            if (pos >= total) return;
            if (!callback(callbackContext, at(pos), index++)) return;
        }
        if (depth == 1) return;
        uint32_t wrapped = 0;
        uint32_t level = depth - 1;
        // Counts like an odometer in base m to find how many levels the walk climbs before its
        // next branch. When level 1 wraps, the whole tree has been visited.
        for (;;) {
            if (++counters[level] < m) break;
            counters[level] = 0;
            ++wrapped;
            if (level == 1) return;
            --level;
        }
        // Each level climbed adds one inner step to go down again. With m = 2 and depth = 3, the
        // leaves start at 2, 5, 9 and 12: one sample is skipped after the first run, two after the
        // second.
        pos += wrapped + 1;
    }
}

// ---- drawing and tests -------------------------------------------------------------------------

namespace {
// Hands the family's routine IterImageIterate as its source of samples, so families need not know
// how the buffer is laid out. A routine the family lacks gives 0.
int RunFamily(ShapeBufferFn fn, const void* first, ObjectRecord* image) {
    IterImageData* g = IterImageDataOf(image);
    if (!fn) return 0;
    return fn(first, image, &g->familyParam, IterImageIterate, image);
}
} // namespace

void IterImageDraw(DrawPort* port, ObjectRecord* image) {
    IterImageDataOf(image)->pending = 0;
    const ShapeFamilyDef* fam = FamilyOf(ObjParent(image, 0));
    if (fam) RunFamily(fam->draw, port, image);
}

void IterImageHighlight(DrawPort* port, ObjectRecord* image) {
    const ShapeFamilyDef* fam = FamilyOf(ObjParent(image, 0));
    // A family without a highlight routine of its own is drawn the normal way.
    if (fam) RunFamily(fam->highlight ? fam->highlight : fam->draw, port, image);
}

void IterImagePrintDraw(DrawPort* port, ObjectRecord* image, double) {
    ObjectRecord* rule = ObjParent(image, 1);
    // The rule is updated before the image, so the samples are refilled under the metrics in force
    // for printing.
    if (rule) ObjUpdate(rule, nullptr, 0);
    ObjUpdate(image, nullptr, 0);
    const ShapeFamilyDef* fam = FamilyOf(ObjParent(image, 0));
    if (fam) RunFamily(fam->printDraw ? fam->printDraw : fam->draw, port, image);
    // The samples go back to the screen's metrics.
    const DrawMetricsRecord saved = DrawMetrics;
    PortInitDrawMetrics();
    if (rule) ObjUpdate(rule, nullptr, 0);
    ObjUpdate(image, nullptr, 0);
    // Restored last, after the updates that needed the screen's metrics, so the caller finds the
    // metrics it came with.
    DrawMetrics = saved;
}

bool IterImageHitTest(const ShortPoint* point, const ObjectRecord* image) {
    auto* o = const_cast<ObjectRecord*>(image);
    // While collected bounds wait to be taken over, nothing is hit; compute, drawing or a
    // rectangle test clears the flag.
    if (IterImageDataOf(o)->pending) return false;
    const ShapeFamilyDef* fam = FamilyOf(ObjParent(o, 0));
    return fam && RunFamily(fam->hitTest, point, o) != 0;
}

bool IterImageInRect(const ShortRect* rect, const ObjectRecord* image) {
    auto* o = const_cast<ObjectRecord*>(image);
    IterImageDataOf(o)->pending = 0;
    const ShapeFamilyDef* fam = FamilyOf(ObjParent(o, 0));
    if (fam && fam->rectTest) return RunFamily(fam->rectTest, rect, o) != 0;
    // Without a test of its own, a family counts as inside only when the rectangle holds the
    // image's whole bounds; empty bounds never match.
    return !ShortRectIsEmpty(o->bounds) && ShortRectContains(*rect, o->bounds);
}
