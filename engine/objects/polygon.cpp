// Polygon interiors on object records: kind routines, the compute routine, types by vertex
// count, the perimeter path and shape family 3.
#include "engine/objects/polygon.h"

#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/objects/kind_state.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstring>

// Holds a polygon's vertices as doubles and derives the rest from them: pixels, bounds and the
// exists flag at once, edge lengths and cumulative perimeter fractions on demand. PolygonInit
// normally fixes the vertex count and the arrays; compute, transform, state transfer and print
// drawing then overwrite the vertices and finish with PolygonUpdatePixels, which also marks the
// lengths stale. Path routines that work with a perimeter parameter in 0..1 call
// PolyPerimeterLengths before turning it into an edge and a fraction, or back. Hit tests and
// family samples read the pixels, so they depend on that update.
PolygonData* PolygonDataOf(ObjectRecord* object) {
    return static_cast<PolygonData*>(ObjKindData(object));
}
const PolygonData* PolygonDataOf(const ObjectRecord* object) {
    return static_cast<const PolygonData*>(ObjKindData(object));
}

namespace {

constexpr uint32_t kStreamCountBytes = 4;
constexpr uint32_t kMemoryCountBytes = 2;
constexpr uint32_t kVertexBytes = 16;

// On failure some of the arrays may already be allocated, and the caller releases them with
// PolygonFree. A count of 0 succeeds without arrays, so vertices stays null for an empty polygon.
// Callers keep n within 65535, the most the 16-bit count holds.
bool Allocate(PolygonData* d, int n) {
    d->count = uint16_t(n);
    d->lengthStamp = 0;
    d->perimeter = 0;
    if (n == 0) return true;
    d->vertices = static_cast<GeomPoint*>(MemAlloc(sizeof(GeomPoint) * n, MemZero));
    d->pixels = static_cast<ShortPoint*>(MemAlloc(sizeof(ShortPoint) * n, MemZero));
    d->lengths = static_cast<PolyEdgeLength*>(MemAlloc(sizeof(PolyEdgeLength) * n, MemZero));
    return d->vertices && d->pixels && d->lengths;
}

// Vertex k, vertex n meaning vertex 0.
const GeomPoint& Vertex(const PolygonData* d, int k) { return d->vertices[k >= d->count ? 0 : k]; }

// The edge holding perimeter parameter t: the first whose cumulative fraction reaches t (the
// last edge at most), and the cumulative fractions at its two ends.
int EdgeOf(const PolygonData* d, double t, double* c0, double* c1) {
    int k = 0;
    // With cumulative fractions 0.25, 0.5, 0.75 and 1, t = 0.5 stops at edge 1 with ends 0.25 and
    // 0.5: a parameter on a vertex belongs to the edge that ends there. The negated comparison
    // also carries NaN, like any t above 1, to the last edge. Needs at least one vertex and fresh
    // lengths.
    while (k < d->count - 1 && !(t <= d->lengths[k].cumulative))
        ++k;
    *c0 = k == 0 ? 0 : d->lengths[k - 1].cumulative;
    *c1 = d->lengths[k].cumulative;
    return k;
}

GeomPoint AlongEdge(const PolygonData* d, int k, double f) {
    const GeomPoint& a = Vertex(d, k);
    const GeomPoint& b = Vertex(d, k + 1);
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

// The fraction along an edge between two cumulative fractions; a zero-length edge gives 0.
double EdgeFraction(double t, double c0, double c1) {
    const double span = c1 - c0;
    // Written as a negation so that a NaN span also gives 0 instead of spreading.
    if (!(span > 0)) return 0;
    return (t - c0) / span;
}

// Accepts a null record, so callers pass on their optional pointer unchecked. The third field is
// written as zero, which leaves no part of the record undefined.
void WriteRecord(void* record, double fraction, uint32_t edge) {
    if (!record) return;
    PolyPathParam p{fraction, edge, 0};
    std::memcpy(record, &p, sizeof p);
}

// Doubles are stored as they lie in memory (little-endian binary64).
double LeGetF64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void LePutF64(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

int TypingCount(ObjectRecord* object);

// Maps 0 to 0 and 32767 to about 1; 16384 gives about 0.50002.
double RandomFraction() { return int16_t(RandomNext()) * (1.0 / 32767); }

} // namespace

// ---- pure geometry ---------------------------------------------------------------------------

int PointInPolygon(const ShortPoint& p, const ShortPoint* v, int n) {
    if (n <= 0) return 0;
    bool inside = false;
    const int64_t px = p.x, py = p.y;
    // Even-odd rule: each edge crossed on one side of the point flips the answer. j trails i and
    // starts at n - 1, so the closing edge is tested first.
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const int64_t xi = v[i].x, yi = v[i].y, xj = v[j].x, yj = v[j].y;
        // Each edge owns its lower y and not its upper one, so a ray through a shared vertex is
        // not counted twice. A horizontal edge fails both halves, which also keeps the divisor
        // below from being zero. For the square (0,0), (10,0), (10,10), (0,10) and the point
        // (5,5), only the right edge flips: -5 < 0. The left border thus counts as inside and the
        // right one as outside.
        if ((yi <= py && py < yj) || (yj <= py && py < yi)) {
            // Products reach 3.6e9: 64 bits. Division truncates toward zero.
            const int64_t q = ((xj - xi) * (py - yi)) / (yj - yi);
            if (px - xi < q) inside = !inside;
        }
    }
    return inside ? 1 : 0;
}

// ---- kind routines -------------------------------------------------------------------------

int PolygonInit(ObjectRecord* object, void* count) {
    if (!object) return 1;
    PolygonData* d = PolygonDataOf(object);
    // Clears the pointers before anything can fail, so PolygonFree never meets leftover values.
    std::memset(d, 0, sizeof *d);
    // The production decides where the count comes from: the argument for an independent polygon,
    // the number of parents for ProdPolygon, and otherwise the count of a first parent that is
    // itself a polygon. If none applies it stays 0.
    int n = 0;
    if (object->production == ProdIndependent) {
        n = count ? *static_cast<const int*>(count) : 0;
    } else if (object->production == ProdPolygon) {
        ObjParents(object, &n);
    } else if (ObjectRecord* first = ObjParent(object, 0); first && first->kind == KindPolygon) {
        n = PolygonDataOf(first)->count;
    }
    if (n < 0 || n > 0xFFFF) return 0;
    if (!Allocate(d, n)) {
        PolygonFree(object);
        return 0;
    }
    // The label is not made yet: only the type is set here. A free polygon read from a file
    // learns its count from its state later and keeps its stored type.
    if (n > 0 || object->production != ProdIndependent)
        object->type = PolygonTypeForCount(TypingCount(object));
    return 1;
}

// The count is left as it was, so code that goes on using the record must reset it, as
// PolygonStateTransfer does after a failed allocation.
void PolygonFree(ObjectRecord* object) {
    PolygonData* d = PolygonDataOf(object);
    MemFree(d->vertices);
    MemFree(d->pixels);
    MemFree(d->lengths);
    d->vertices = nullptr;
    d->pixels = nullptr;
    d->lengths = nullptr;
}

bool PolygonHitTest(const ShortPoint* point, const ObjectRecord* object) {
    const PolygonData* d = PolygonDataOf(object);
    // A polygon that has no arrays yet is simply not hit.
    return d->pixels && PointInPolygon(*point, d->pixels, d->count);
}

bool PolygonInRect(const ShortRect* rect, const ObjectRecord* object) {
    const PolygonData* d = PolygonDataOf(object);
    // Only the outline is tested, so a rectangle lying wholly in the interior does not select the
    // polygon. The modulo adds the closing edge.
    for (int k = 0; k < d->count; ++k)
        if (GeomSegmentHitsRect(*rect, d->pixels[k], d->pixels[(k + 1) % d->count])) return true;
    return false;
}

bool PolyHitOnEdge(const ShortPoint* point, const ObjectRecord* object) {
    const PolygonData* d = PolygonDataOf(object);
    // Each vertex is paired with the one before it; vertex 0 pairs with the last, which closes the
    // outline.
    for (int k = 0; k < d->count; ++k)
        if (StraightHitTest(d->pixels[k], d->pixels[k == 0 ? d->count - 1 : k - 1], *point))
            return true;
    return false;
}

void PolygonTransform(const ObjectRecord* source, ObjectRecord* target,
                      const TransformParams* params,
                      void (*map)(const double*, double*, int, const TransformParams*)) {
    const PolygonData* s = PolygonDataOf(source);
    PolygonData* t = PolygonDataOf(target);
    // The smaller count keeps the map within both arrays if source and target differ.
    const int n = s->count < t->count ? s->count : t->count;
    // The map sees the vertices as one run of x, y pairs, so GeomPoint must stay two adjacent
    // doubles; n counts points, not doubles. The guard avoids indexing the null array of an empty
    // polygon.
    if (n > 0) map(&s->vertices[0].x, &t->vertices[0].x, n, params);
    PolygonUpdatePixels(target);
}

void PolygonUpdatePixels(ObjectRecord* object) {
    PolygonData* d = PolygonDataOf(object);
    bool exists = false;
    // Starts inverted, so the first vertex sets all four sides.
    ShortRect b{32767, 32767, -32768, -32768};
    for (int k = 0; k < d->count; ++k) {
        const ShortPoint p = GeomPixelPoint(d->vertices[k]);
        d->pixels[k] = p;
        // A polygon exists as soon as one vertex differs from vertex 0, compared in doubles and
        // not in pixels. One that is flat but not shrunk to a point therefore exists, while one
        // with no or only one vertex does not.
        if (!exists && k > 0 &&
            (d->vertices[k].x != d->vertices[0].x || d->vertices[k].y != d->vertices[0].y))
            exists = true;
        if (p.x < b.left) b.left = p.x;
        if (p.y < b.top) b.top = p.y;
        if (p.x > b.right) b.right = p.x;
        if (p.y > b.bottom) b.bottom = p.y;
    }
    // Any value other than the current recomputeCount makes PolyPerimeterLengths measure again. At
    // count 7 the stamp becomes 6, so even a change within the same recompute is noticed.
    d->lengthStamp = int32_t(object->recomputeCount) - 1;
    object->exists = exists ? 1 : 0;
    // A polygon that does not exist keeps its earlier bounds. Otherwise the box grows by two
    // pixels on each side: left 10 and right 50 become 8 and 52.
    if (exists) {
        ShortRectInset(b, -2, -2);
        object->bounds = b;
    }
}

int PolygonCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    PolygonData* d = PolygonDataOf(object);
    // Reads one parent per vertex, in outline order, so parents must hold at least count entries.
    // A point listed twice simply yields two equal vertices.
    for (int k = 0; k < d->count; ++k)
        d->vertices[k] = PointPosition(parents[k]);
    PolygonUpdatePixels(object);
    return 0;
}

const PolyEdgeLength* PolyPerimeterLengths(ObjectRecord* object) {
    PolygonData* d = PolygonDataOf(object);
    // The stamp makes this cheap to call before each use: edges are measured once until
    // PolygonUpdatePixels or a new recompute invalidates them. The returned array belongs to the
    // polygon and is overwritten by the next measurement.
    if (d->lengthStamp == int32_t(object->recomputeCount)) return d->lengths;
    d->lengthStamp = int32_t(object->recomputeCount);
    double sum = 0;
    for (int k = 0; k < d->count; ++k) {
        const GeomPoint& a = Vertex(d, k);
        const GeomPoint& b = Vertex(d, k + 1);
        const double dx = b.x - a.x, dy = b.y - a.y;
        d->lengths[k].length = std::sqrt(dy * dy + dx * dx);
        sum += d->lengths[k].length;
    }
    d->perimeter = sum;
    // A second pass is needed because the fractions depend on the total. Edges of 3, 4 and 5 give
    // a perimeter of 12 and fractions 0.25, 0.583 and 1. Adding the same lengths in the same order
    // makes the last fraction exactly 1; if all edges have zero length, all fractions are 0.
    double run = 0;
    for (int k = 0; k < d->count; ++k) {
        run += d->lengths[k].length;
        d->lengths[k].cumulative = sum > 0 ? run / sum : 0;
    }
    return d->lengths;
}

// ---- types ---------------------------------------------------------------------------------

int PolygonTypeForCount(int count) {
    // Relies on four consecutive type values from TypeTriangle on: 3 gives TypeTriangle and 5
    // gives TypeTriangle + 2, while 2 or 7 gives TypePolygon.
    return count >= 3 && count <= 6 ? TypeTriangle + (count - 3) : TypePolygon;
}

namespace {
// The count that decides the type: the distinct parents of the production-8 polygon at the root
// of the transformation chain, else the vertex count.
int TypingCount(ObjectRecord* object) {
    ObjectRecord* o = object;
    // Climbs through first parents as long as each step is a transformation of a polygon, so an
    // image gets the type of its original. The validity test must come first, since production
    // indexes the table.
    while (ProductionIsValid(o->production) && o->production != ProdPolygon &&
           ProductionTable[o->production].xform != ProdXformNone && ObjParent(o, 0) &&
           ObjParent(o, 0)->kind == KindPolygon)
        o = ObjParent(o, 0);
    // Parents A, B, C, A make four vertices but only three distinct points, so the polygon is
    // typed as a triangle.
    if (o->production == ProdPolygon) return PtrListDistinctCount(o->parents);
    return PolygonDataOf(object)->count;
}

// Stops early when the type is unchanged, leaving labels untouched. With deriveLabel set, only a
// label that came from the parents is derived again; a label at another level stays. A changed
// type is propagated in both cases.
void Retype(ObjectRecord* object, bool deriveLabel) {
    const int type = PolygonTypeForCount(TypingCount(object));
    if (type == object->type) return;
    object->type = type;
    if (deriveLabel && object->label.level == LabelLevelFromParents) {
        object->label.level = LabelLevelNumbered;
        LabelDerive(object, LabelLevelFromParents, nullptr, 0, 0);
    }
    LabelPropagate(object);
}

// Passes over descendants of other kinds and returns 1 so that the walk goes on. Labels of
// descendants are propagated but not derived anew.
int RetypeVisit(ObjectRecord* object, void*) {
    if (object->kind == KindPolygon) Retype(object, false);
    return 1;
}
} // namespace

void PolygonUpdateType(ObjectRecord* object) { Retype(object, true); }

// Images take their type from the root of their chain, so a change in the root's parents has to be
// carried down to them.
void PolygonRetypeChildren(ObjectRecord* object) {
    WalkDescendants(0, object, RetypeVisit, nullptr);
}

// ---- state transfer ------------------------------------------------------------------------

namespace {
// The vertex count a buffer side states, or -1 when it is too short to state one.
int StatedCount(const StreamFieldSide* side) {
    if (!side->cursor) return -1;
    if (side->form == FieldFormNative) return LeGetU16(side->cursor);
    if (side->length < int32_t(kStreamCountBytes)) return -1;
    return int(LeGetU32(side->cursor) & 0xFFFF);
}

// For three vertices the file form takes 4 + 48 = 52 bytes and the other buffer form 2 + 48 = 50.
// A record side is the object itself and takes no buffer bytes.
uint32_t FormBytes(int form, int n) {
    if (form == FieldFormRecord) return 0;
    return (form == FieldFormFile ? kStreamCountBytes : kMemoryCountBytes) + kVertexBytes * n;
}

void PutVertices(uint8_t* to, const GeomPoint* v, int n) {
    for (int k = 0; k < n; ++k) {
        LePutF64(to + 16 * k, v[k].x);
        LePutF64(to + 16 * k + 8, v[k].y);
    }
}
void GetVertices(GeomPoint* v, const uint8_t* from, int n) {
    for (int k = 0; k < n; ++k)
        v[k] = {LeGetF64(from + 16 * k), LeGetF64(from + 16 * k + 8)};
}

// Moves each buffer side past what was transferred so that the next field can follow. Only a file
// source also has its remaining length reduced, never below 0: 60 bytes less a triangle's 52 leave
// 8.
void AdvanceSides(StreamField* f, int n) {
    if (!f->advance) return;
    for (StreamFieldSide* s : {&f->source, &f->destination}) {
        if (s->form == FieldFormRecord) continue;
        const uint32_t bytes = FormBytes(s->form, n);
        s->cursor += bytes;
        if (s == &f->source && s->form == FieldFormFile)
            s->length = s->length > int32_t(bytes) ? s->length - int32_t(bytes) : 0;
    }
}
} // namespace

int PolygonStateTransfer(StreamField* field) {
    // A side that is an object yields a record here and a buffer side yields null; the branches
    // below rest on that. The count is settled first because the sizes, the checks and the
    // allocation follow from it.
    ObjectRecord* from = KindStateObject(field, false);
    ObjectRecord* to = KindStateObject(field, true);
    int n = from ? PolygonDataOf(from)->count : StatedCount(&field->source);
    int status = StatusOk;
    if (n < 0) {
        StatusRaise(status, StatusDamaged);
        return status;
    }
    if (field->source.form == FieldFormFile) {
        // The size follows from the stated count and is checked before measuring, allocating or
        // reading any vertex.
        const int32_t whole = int32_t(FormBytes(FieldFormFile, n));
        if (StreamFieldCheckLength(field, &status, whole, whole)) return status;
    }
    // Measuring only reports the destination size; no vertices are copied and no cursor moves.
    if (field->mode == FieldMeasure) {
        field->destination.length = int32_t(FormBytes(field->destination.form, n));
        return status;
    }
    if (to) {
        PolygonData* d = PolygonDataOf(to);
        // An independent polygon read from a file learns its count here.
        if (d->count == 0 && !d->vertices && n > 0 && !Allocate(d, n)) {
            // Brings the polygon back to its state before the count was learned, so that a later
            // transfer can allocate again.
            PolygonFree(to);
            d->count = 0;
            StatusRaise(status, StatusNoMemory);
            return status;
        }
        // The arrays hold exactly the count fixed at creation.
        if (d->count != n) {
            // A triangle offered four vertices is refused before any of its vertices change.
            StatusRaise(status, StatusDamaged);
            return status;
        }
    }
    if (field->mode == FieldSwap) {
        // The object against a memory form.
        if (!to || !field->source.cursor) return StatusPlatformFailure;
        GeomPoint* v = PolygonDataOf(to)->vertices;
        // The swap skips a two-byte count, so the source must be in memory form. The count itself
        // is not rewritten, since both sides have the same one.
        uint8_t* at = field->source.cursor + kMemoryCountBytes;
        for (int k = 0; k < n; ++k) {
            GeomPoint held;
            // Copied bytewise because the vertices start two bytes into the buffer and need not be
            // aligned for doubles. Afterwards the buffer holds the former vertices, so a second
            // swap restores them.
            std::memcpy(&held, at + 16 * k, sizeof held);
            std::memcpy(at + 16 * k, &v[k], sizeof held);
            v[k] = held;
        }
        PolygonUpdatePixels(to);
        AdvanceSides(field, n);
        return status;
    }
    // Gather the vertices from the source, then place them on the destination.
    const GeomPoint* vertices = nullptr;
    // Used only from buffer to buffer, where no object can hold the vertices in between. It stays
    // null in the other cases and for an empty polygon.
    GeomPoint* scratch = nullptr;
    if (from) {
        vertices = PolygonDataOf(from)->vertices;
    } else if (to) {
        vertices = PolygonDataOf(to)->vertices; // read straight into the object
    } else if (n > 0) {
        scratch = static_cast<GeomPoint*>(MemAlloc(sizeof(GeomPoint) * n, 0));
        if (!scratch) return StatusNoMemory;
        vertices = scratch;
    }
    if (!from) {
        // The header to skip depends on the source form. The const_cast below writes only to the
        // destination object's array or to scratch, because a source object never enters this
        // branch.
        const uint8_t* body =
            field->source.cursor +
            (field->source.form == FieldFormFile ? kStreamCountBytes : kMemoryCountBytes);
        if (field->source.form == FieldFormFile)
            GetVertices(const_cast<GeomPoint*>(vertices), body, n);
        else if (n > 0)
            std::memcpy(const_cast<GeomPoint*>(vertices), body, sizeof(GeomPoint) * n);
    }
    if (to) {
        if (from) std::memcpy(PolygonDataOf(to)->vertices, vertices, sizeof(GeomPoint) * n);
        // Pixels, bounds, existence and the length stamp are derived anew; the transfer itself
        // carries just the count and the vertices.
        PolygonUpdatePixels(to);
    } else {
        uint8_t* out = field->destination.cursor;
        // With a null destination cursor nothing is written.
        if (out) {
            if (field->destination.form == FieldFormFile) {
                LePutU32(out, uint32_t(n));
                PutVertices(out + kStreamCountBytes, vertices, n);
            } else {
                LePutU16(out, uint16_t(n));
                if (n > 0) std::memcpy(out + kMemoryCountBytes, vertices, sizeof(GeomPoint) * n);
            }
        }
    }
    MemFree(scratch);
    // Reached only when the transfer succeeded; the error returns above leave the cursors where
    // they were.
    AdvanceSides(field, n);
    return status;
}

// ---- printing ------------------------------------------------------------------------------

void PolygonPrintDraw(DrawPort* port, ObjectRecord* object, double) {
    PolygonData* d = PolygonDataOf(object);
    const int n = d->count;
    // Asks for at least one element, so that a null result means failure and not an empty polygon.
    auto* saved = static_cast<GeomPoint*>(MemAlloc(sizeof(GeomPoint) * (n > 0 ? n : 1), 0));
    if (!saved) return;
    if (n > 0) std::memcpy(saved, d->vertices, sizeof(GeomPoint) * n);
    const double s = PrintTransform.scale;
    for (int k = 0; k < n; ++k) {
        // The offset is applied before the scale: x = 10 with offset 5 and scale 4 becomes 60.
        d->vertices[k].x = (d->vertices[k].x + PrintOffset.x) * s;
        d->vertices[k].y = (d->vertices[k].y + PrintOffset.y) * s;
    }
    // The derived pixels and bounds have to follow the scaled vertices before the object is drawn.
    PolygonUpdatePixels(object);
    KindDraw(port, object, KindPolygon);
    // Restoring the saved vertices gives back the exact doubles, which undoing the scaling might
    // not because of rounding. The pixels are then rebuilt for the screen.
    if (n > 0) std::memcpy(d->vertices, saved, sizeof(GeomPoint) * n);
    PolygonUpdatePixels(object);
    MemFree(saved);
}

// ---- path operations -----------------------------------------------------------------------

void PolyPathPointAt(ObjectRecord* path, double* t, GeomPoint* out, int* exists) {
    // For the triangle (0,0), (3,0), (3,4), t = 0.125 falls on edge 0, which ends at 0.25; the
    // fraction is 0.5 and the result (1.5, 0). Without vertices *out keeps the caller's value.
    const PolygonData* d = PolygonDataOf(path);
    if (exists) *exists = 1;
    if (d->count == 0) return;
    PolyPerimeterLengths(path);
    double c0, c1;
    const int k = EdgeOf(d, *t, &c0, &c1);
    *out = AlongEdge(d, k, EdgeFraction(*t, c0, c1));
}

void PolyPathPlacePoint(ObjectRecord* path, ObjectRecord* point) {
    const PolygonData* d = PolygonDataOf(path);
    // Uses the stored edge and fraction directly, so no lengths are needed and the point keeps its
    // place on its edge when other edges change. A missing or short parameter block means edge 0,
    // fraction 0, which is vertex 0. Success does not touch exists, so the caller must have set
    // it.
    PolyPathParam p{0, 0, 0};
    int bytes = 0;
    const void* data = ObjParamBytes(point, &bytes);
    if (data && bytes >= int(sizeof p)) std::memcpy(&p, data, sizeof p);
    PointData* out = PointDataOf(point);
    // A stored edge beyond the polygon (a damaged file) places nothing.
    if (d->count == 0 || p.edge >= d->count) {
        point->exists = 0;
        return;
    }
    const GeomPoint q = AlongEdge(d, int(p.edge), p.fraction);
    out->x = q.x;
    out->y = q.y;
}

void PolyPathParamToRecord(ObjectRecord* path, double* t, void* record) {
    const PolygonData* d = PolygonDataOf(path);
    // The perimeter of such a polygon cannot locate t, so a fixed record is written; edge 1 is
    // named only when there is more than one vertex.
    if (!path->exists || d->count == 0) {
        WriteRecord(record, 0.79, d->count > 1 ? 1 : 0);
        return;
    }
    PolyPerimeterLengths(path);
    double c0, c1;
    const int k = EdgeOf(d, *t, &c0, &c1);
    const double span = c1 - c0;
    // With ends 0.25 and 0.5, t = 0.375 gives 1 - 0.125 / 0.25 = 0.5. PolyPathPlacePoint turns the
    // record back into the same position.
    WriteRecord(record, span > 0 ? 1 - (c1 - *t) / span : 0, uint32_t(k));
}

void PolyPathNearestParam(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                          void* record) {
    const PolygonData* d = PolygonDataOf(path);
    if (d->count == 0) return;
    PolyPerimeterLengths(path);
    bool found = false;
    int best = 0;
    // These values remain only if all edges have zero length; the answer is then vertex 0 on edge
    // 0.
    double bestFraction = 0.333, bestDistance = 0;
    GeomPoint bestPoint = d->vertices[0];
    for (int k = 0; k < d->count; ++k) {
        const GeomPoint& a = Vertex(d, k);
        const GeomPoint& b = Vertex(d, k + 1);
        // A zero-length edge has no direction for a perpendicular.
        if (a.x == b.x && a.y == b.y) continue;
        const double dx = b.x - a.x, dy = b.y - a.y;
        GeomPoint foot;
        const double f =
            GeomPerpendicularFoot(*p, foot, a, dx, dy, dx != 0 ? dy / dx : HUGE_VAL, true, true);
        const double d2 = (foot.x - p->x) * (foot.x - p->x) + (foot.y - p->y) * (foot.y - p->y);
        // The strict comparison lets the lower edge index win a tie.
        if (!found || d2 < bestDistance) {
            found = true;
            best = k;
            bestFraction = f;
            bestDistance = d2;
            bestPoint = foot;
        }
    }
    if (nearest) *nearest = bestPoint;
    WriteRecord(record, bestFraction, uint32_t(best));
    if (t) {
        // Turns the edge fraction back into a perimeter parameter: halfway along an edge from 0.25
        // to 0.5 is 0.25 + 0.25 * 0.5 = 0.375.
        const double c0 = best == 0 ? 0 : d->lengths[best - 1].cumulative;
        *t = c0 + (d->lengths[best].cumulative - c0) * bestFraction;
    }
}

void PolyPathRandomPoint(ObjectRecord* path, int inside, const ShortRect* rect, void* record,
                         GeomPoint* out) {
    const PolygonData* d = PolygonDataOf(path);
    // Only the record gets random values here, with the edge kept below the count by the modulo;
    // out stays unchanged.
    if (!path->exists || d->count == 0) {
        if (record && d->count > 0) {
            const uint32_t edge = uint32_t(RandomNext()) % d->count;
            WriteRecord(record, RandomFraction(), edge);
        }
        return;
    }
    // Ten attempts are made only when a hit in the rectangle is wanted and the bounds show it may
    // be possible. If none lands there, the last point is used anyway.
    int tries = rect && inside && ShortRectOverlaps(*rect, path->bounds) ? 10 : 1;
    GeomPoint p{};
    while (tries-- > 0) {
        double t = RandomFraction();
        int exists = 1;
        PolyPathPointAt(path, &t, &p, &exists);
        if (rect && ShortRectContainsPoint(GeomPixelPoint(p), *rect)) break;
    }
    GeomPoint nearest = p;
    // Sends the chosen point through the nearest-point search, which fills the record with its
    // edge and fraction.
    PolyPathNearestParam(path, &p, &nearest, nullptr, record);
    if (out) *out = nearest;
}

// The rectangle does not narrow the range: the whole closed outline is 0..1.
void PolyPathParamRange(ObjectRecord*, const ShortRect*, double range[2]) {
    range[0] = 0;
    range[1] = 1;
}

int PolyPathSample(ObjectRecord* path, int n, const double*, PathSampleCallback callback,
                   void* context) {
    const PolygonData* d = PolygonDataOf(path);
    if (n <= 0 || d->count == 0) return n > 0 ? n : 0;
    PolyPerimeterLengths(path);
    // Dividing by n and not n - 1 suits a closed path, as the last sample does not repeat the
    // first.
    const double step = 1.0 / n;
    double t = 0;
    int verticesLeft = d->count - 1;
    int next = 1; // the next vertex, at the cumulative fraction of the edge before it
    for (int i = 0; i < n; ++i) {
        // A copy is handed out, so the stepping does not depend on what the callee does with it.
        double at = t;
        GeomPoint p{};
        int exists = 1;
        PolyPathPointAt(path, &at, &p, &exists);
        callback(context, &at, &p, 1);
        const int samplesLeft = n - 1 - i;
        if (samplesLeft == 0) break;
        t += step;
        if (verticesLeft > 0) {
            const double c = d->lengths[next - 1].cumulative;
            // Pulls a step back to a corner it would pass, and jumps ahead to the corner when the
            // samples left are just enough for the vertices left. A square with n = 6 gives 0,
            // 0.167, 0.25, 0.417, 0.5 and 0.75, so no corner is cut off. With fewer samples than
            // vertices, the first n vertices are taken.
            if (t >= c || samplesLeft <= verticesLeft) {
                t = c;
                ++next;
                --verticesLeft;
            }
        }
    }
    return n;
}

void PolyPathIntervalLength(ObjectRecord* path, const double interval[2], double* length) {
    // Must come first, since perimeter may be stale until this call. On a perimeter of 12, the
    // interval 0.25 to 0.75 measures 6; a reversed interval gives a negative length.
    PolyPerimeterLengths(path);
    *length = (interval[1] - interval[0]) * PolygonDataOf(path)->perimeter;
}

namespace {
// Direction 1 decodes the little-endian form into memory and other values encode it. Only the
// fraction and the edge, 12 bytes together, are copied.
int PolyPathCopyParam(void* destination, const void* source, uint32_t, int direction) {
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    if (direction == 1) {
        const double f = LeGetF64(from);
        const uint32_t k = LeGetU32(from + 8);
        std::memcpy(to, &f, 8);
        std::memcpy(to + 8, &k, 4);
    } else {
        double f;
        uint32_t k;
        std::memcpy(&f, from, 8);
        std::memcpy(&k, from + 8, 4);
        LePutF64(to, f);
        LePutU32(to + 8, k);
    }
    return StatusOk;
}
} // namespace

int PolyPathTransferParam(StreamField* field) {
    return ParamBlockTransfer(field, sizeof(PolyPathParam), sizeof(PolyPathParam), true,
                              PolyPathCopyParam);
}

// ---- shape family 3 ------------------------------------------------------------------------

int PolyFamilySampleLayout(const ObjectRecord* polygon, int, uint16_t* paramSize,
                           uint16_t* sampleSize) {
    // Four bytes for the exists flag and four per pixel, so a triangle takes 16. The compact flag
    // has no effect here.
    const int size = PolygonDataOf(polygon)->count * 4 + 4;
    if (paramSize) *paramSize = 4;
    if (sampleSize) *sampleSize = uint16_t(size);
    return size;
}

ShapeSampleWriter PolyFamilyGetWriter(const ObjectRecord* polygon, int, void* familyParam) {
    // The count is kept beside the samples, so the hit test can read them without asking the
    // polygon.
    if (familyParam) {
        const uint32_t n = PolygonDataOf(polygon)->count;
        std::memcpy(familyParam, &n, sizeof n);
    }
    return PolyFamilyWriteSample;
}

uint8_t* PolyFamilyWriteSample(ObjectRecord* polygon, int, uint8_t* dest, const void*) {
    const PolygonData* d = PolygonDataOf(polygon);
    // A missing polygon still fills its whole slot, with zeros, so that the samples keep an even
    // stride.
    const uint32_t exists = polygon->exists ? 1 : 0;
    std::memcpy(dest, &exists, 4);
    if (exists)
        std::memcpy(dest + 4, d->pixels, sizeof(ShortPoint) * d->count);
    else
        std::memset(dest + 4, 0, sizeof(ShortPoint) * d->count);
    return dest + 4 + 4 * d->count;
}

namespace {
// A missing parameter gives 0 vertices, and PointInPolygon then reports no hit.
uint32_t FamilyCount(const void* familyParam) {
    uint32_t n = 0;
    if (familyParam) std::memcpy(&n, familyParam, sizeof n);
    return n;
}

struct FamilyHit {
    ShortPoint p;
    uint32_t n;
    bool hit;
};

// Scaling happens in place, so a second visit to sample 0 must be recognised: with offset 0 and
// scale 4, x = 10 would become 40 and then 160.
struct FamilyScale {
    uint32_t n;
    bool firstScaled;
};
} // namespace

int PolyFamilyHitTest(const void* pixel, ObjectRecord*, const void* familyParam,
                      ShapeIterator iterator, void* iteratorContext) {
    FamilyHit h{*static_cast<const ShortPoint*>(pixel), FamilyCount(familyParam), false};
    iterator(
        iteratorContext,
        [](void* ctx, const uint8_t* sample, int) {
            auto* c = static_cast<FamilyHit*>(ctx);
            uint32_t exists;
            std::memcpy(&exists, sample, 4);
            // Skips the zeros of a missing polygon and goes on; returning 0 below ends the walk at
            // the first hit.
            if (!exists) return 1;
            const auto* v = reinterpret_cast<const ShortPoint*>(sample + 4);
            if (PointInPolygon(c->p, v, int(c->n))) {
                c->hit = true;
                return 0;
            }
            return 1;
        },
        &h);
    return h.hit;
}

int PolyFamilyPrintDraw(const void* port, ObjectRecord* owner, const void* familyParam,
                        ShapeIterator iterator, void* iteratorContext) {
    // Scales all existing samples in a first walk and then passes the same iterator on for
    // drawing, so drawing sees printer coordinates throughout.
    FamilyScale s{FamilyCount(familyParam), false};
    iterator(
        iteratorContext,
        [](void* ctx, const uint8_t* sample, int index) {
            auto* c = static_cast<FamilyScale*>(ctx);
            if (index == 0) {
                if (c->firstScaled) return 1; // the closing visit of sample 0
                c->firstScaled = true;
            }
            uint32_t exists;
            std::memcpy(&exists, sample, 4);
            if (!exists) return 1;
            // The samples are the owner's own buffer, scaled in place; printing's end
            // recomputes the sketch, which rebuilds them.
            auto* v = reinterpret_cast<ShortPoint*>(const_cast<uint8_t*>(sample) + 4);
            for (uint32_t k = 0; k < c->n; ++k) {
                v[k].x = GeomPixel((v[k].x + PrintOffset.x) * PrintTransform.scale);
                v[k].y = GeomPixel((v[k].y + PrintOffset.y) * PrintTransform.scale);
            }
            return 1;
        },
        &s);
    // Looked up at print time because the registration below sets no draw routine; while the slot
    // is empty nothing is drawn and 0 is returned.
    const ShapeBufferFn draw = ShapeFamilyTable[FamilyPolygons].draw;
    return draw ? draw(port, owner, familyParam, iterator, iteratorContext) : 0;
}

// ---- registration --------------------------------------------------------------------------

void PolygonKindRegister() {
    ObjSetKindDataSize(KindPolygon, sizeof(PolygonData));
    KindRoutines k;
    k.printDraw = PolygonPrintDraw;
    k.hit = PolygonHitTest;
    k.inRect = PolygonInRect;
    k.init = PolygonInit;
    k.destroy = PolygonFree;
    k.state = PolygonStateTransfer;
    k.transform = PolygonTransform;
    KindRegister(KindPolygon, k);

    ProductionRoutines p;
    // Only ProdPolygon computes its vertices from points; images of a polygon use the kind's
    // transform routine.
    p.compute = PolygonCompute;
    ProductionRegister(ProdPolygon, p);

    PathOpsDef ops{4};
    ops.pointAt = PolyPathPointAt;
    ops.placePoint = PolyPathPlacePoint;
    ops.randomPoint = PolyPathRandomPoint;
    ops.nearestParam = PolyPathNearestParam;
    ops.paramRange = PolyPathParamRange;
    ops.sample = PolyPathSample;
    ops.transferParam = PolyPathTransferParam;
    // Matches the sampling, which stops before it would return to vertex 0.
    ops.endKind = PathEndClosed;
    ops.intervalLength = PolyPathIntervalLength;
    ops.paramToRecord = PolyPathParamToRecord;
    ops.paramInterval = PathParamIntervalOrdered;
    PathOpsRegister(PathPolygon, ops);

    ShapeFamilyDef fam;
    fam.layout = PolyFamilySampleLayout;
    fam.getWriter = PolyFamilyGetWriter;
    fam.printDraw = PolyFamilyPrintDraw;
    fam.hitTest = PolyFamilyHitTest;
    ShapeFamilyRegister(FamilyPolygons, fam);
}
