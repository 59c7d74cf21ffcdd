/*
 * Routes each path operation through a table with one row of function pointers per path class.
 * Registration merges operations into a row; a dispatcher then derives the class from the object's
 * type and kind, finds the row and calls the slot if it is filled. Until a slot is registered its
 * operation is a silent no-op, so registration has to come before geometry is computed. The shared
 * routines can serve several rows because they reach class-specific behaviour by going back
 * through the table. The last part grows and reads the parameter block in which a point keeps its
 * place on a path.
 */
#include "engine/core/path_ops.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/type_table.h"

#include <algorithm>
#include <cstring>

// The PathClass value is the index, so the row order must follow the enum. Only the word counts
// are set here; the function pointers start null.
std::array<PathOpsDef, PathClassCount> PathOpsTable = {{
    {2}, // segment
    {2}, // ray
    {2}, // line
    {4}, // polygon: the polygon module's record
    {4}, // circle: {cos θ, sin θ}
    {2}, // sampled curve
    {2}, // arc
}};

// Merges rather than replaces: a null slot or a zero word count keeps what the row has, so a row
// can be filled in several calls. A later non-null slot wins, and no call can clear one.
bool PathOpsRegister(int pathClass, const PathOpsDef& def) {
    if (pathClass < 0 || pathClass >= PathClassCount) return false;
    PathOpsDef& row = PathOpsTable[pathClass];
    if (def.words) row.words = def.words;
#define KRV_TAKE(slot)                                                                             \
    if (def.slot) row.slot = def.slot;
    KRV_TAKE(pointAt)
    KRV_TAKE(placePoint)
    KRV_TAKE(randomPoint)
    KRV_TAKE(nearestParam)
    KRV_TAKE(paramRange)
    KRV_TAKE(sample)
    KRV_TAKE(transferParam)
    KRV_TAKE(endKind)
    KRV_TAKE(intervalLength)
    KRV_TAKE(paramToRecord)
    KRV_TAKE(paramInterval)
#undef KRV_TAKE
    return true;
}

void PathOpsRegisterShared() {
    // Zero words leaves each row's own record size alone.
    PathOpsDef generic{0};
    generic.paramInterval = PathParamIntervalOrdered;
    for (int c : {PathSegment, PathRay, PathLine, PathPolygon})
        PathOpsRegister(c, generic);
    // The polygon row is registered a second time; paramInterval is null here, so the routine it
    // got above stays.
    PathOpsDef closed{0};
    closed.endKind = PathEndClosed;
    PathOpsRegister(PathPolygon, closed);
    PathOpsRegister(PathCircle, closed);
}

int PathClassOf(const ObjectRecord* object) {
    // The type must be checked before it indexes TypeTable below.
    if (!object || !TypeIsValid(object->type)) return PathNone;
    // A stored object may pair a path type with a kind whose data holds no path.
    switch (object->kind) {
    case KindPoint:
    case KindMeasure:
    case KindCoordSystem:
    case KindButton:
    case KindCalc:
    case KindIterRule:
    case KindPicture:
    case KindDataTable:
        return PathNone;
    default:
        break;
    }
    const int c = TypeTable[object->type].pathClass;
    return c >= 0 && c < PathClassCount ? c : PathNone; // class 7 does not exist
}

const PathOpsDef* PathOpsOf(const ObjectRecord* object) {
    const int c = PathClassOf(object);
    return c == PathNone ? nullptr : &PathOpsTable[c];
}

// ---- dispatch ------------------------------------------------------------------------------

void PathOpPointAt(ObjectRecord* path, double* t, GeomPoint* out, int* exists) {
    // Without a row or slot, out and exists are left untouched, so callers should set them
    // beforehand.
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->pointAt) ops->pointAt(path, t, out, exists);
}
void PathOpPlacePoint(ObjectRecord* path, ObjectRecord* point) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->placePoint) ops->placePoint(path, point);
}
void PathOpRandomPoint(ObjectRecord* path, int inWindow, const ShortRect* rect, void* record,
                       GeomPoint* out) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->randomPoint) ops->randomPoint(path, inWindow, rect, record, out);
}
void PathOpNearestParam(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                        void* record) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->nearestParam) ops->nearestParam(path, p, nearest, t, record);
}
void PathOpParamRange(ObjectRecord* path, const ShortRect* rect, double range[2]) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->paramRange) ops->paramRange(path, rect, range);
}
int PathOpSample(ObjectRecord* path, int n, const double range[2], PathSampleCallback callback,
                 void* context) {
    const PathOpsDef* ops = PathOpsOf(path);
    return ops && ops->sample ? ops->sample(path, n, range, callback, context) : 0;
}
int PathOpEndKind(const ObjectRecord* path) {
    const PathOpsDef* ops = PathOpsOf(path);
    // The fallback 0 equals PathEndsClosed, so the answer alone does not tell a closed path from
    // an object that is no path.
    return ops && ops->endKind ? ops->endKind(path) : 0;
}
void PathOpIntervalLength(ObjectRecord* path, const double interval[2], double* length) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->intervalLength) ops->intervalLength(path, interval, length);
}
void PathOpParamToRecord(ObjectRecord* path, double* t, void* record) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->paramToRecord) ops->paramToRecord(path, t, record);
}
int PathOpParamInterval(ObjectRecord* path, double* a, double* b, double interval[2],
                        double* length, int* forward) {
    const PathOpsDef* ops = PathOpsOf(path);
    return ops && ops->paramInterval ? ops->paramInterval(path, a, b, interval, length, forward)
                                     : 0;
}

// ---- shared routines ---------------------------------------------------------------------

void PathPlaceByPointAt(ObjectRecord* path, ObjectRecord* point) {
    // Evaluates the path at the point's stored parameter and writes the existence flag and
    // position into the point. t is a local copy, so a change pointAt makes to it does not reach
    // the point's record. The point's kind data must begin with two doubles, x and y.
    const PathOpsDef* ops = PathOpsOf(path);
    if (!ops || !ops->pointAt) return;
    double t = PathParamFirstDouble(point);
    GeomPoint p{};
    ops->pointAt(path, &t, &p, &point->exists);
    auto* data = static_cast<double*>(ObjKindData(point));
    data[0] = p.x;
    data[1] = p.y;
}

int PathEndClosed(const ObjectRecord*) { return PathEndsClosed; }
int PathEndTwo(const ObjectRecord*) { return PathEndsTwo; }
int PathEndOne(const ObjectRecord*) { return PathEndsOne; }
int PathEndNone(const ObjectRecord*) { return PathEndsNone; }

void PathParamCopyDouble(ObjectRecord*, double* t, void* record) {
    std::memcpy(record, t, sizeof(double));
}

// Gives the length between a and b, the direction from a to b, and the interval motion may use. On
// a closed path the shorter way round wins: if the whole is 10 and 0.1 to 0.9 measures 8, the
// length becomes 2 and forward flips to 0. An exact half keeps the direct way.
int PathParamIntervalOrdered(ObjectRecord* path, double* a, double* b, double interval[2],
                             double* length, int* forward) {
    int fwd = *b > *a;
    interval[0] = std::min(*a, *b);
    interval[1] = std::max(*a, *b);
    double len = 0;
    // Must be measured before interval is widened to the path's full range below.
    PathOpIntervalLength(path, interval, &len);
    const int end = PathOpEndKind(path);
    if (end == PathEndsClosed || end == PathEndsTwo) {
        interval[0] = 0;
        interval[1] = 1;
    } else if (end == PathEndsOne) {
        // The upper bound stays at the larger of a and b; with no ends both bounds stay.
        interval[0] = 0;
    }
    if (end == PathEndsClosed) {
        const double unit[2] = {0, 1};
        double whole = 0;
        PathOpIntervalLength(path, unit, &whole);
        if (whole - len < len) {
            len = whole - len;
            fwd = !fwd;
        }
    }
    *length = len;
    *forward = fwd;
    return 1;
}

double PathSignedDistance(double a, double b, const double interval[2], int forward) {
    const double lo = interval[0], hi = interval[1];
    if (a >= b) return forward ? (hi - a) + (b - lo) : -(a - b);
    return forward ? b - a : -((hi - b) + (a - lo));
}

// ---- the parameter record ------------------------------------------------------------------

void* PathParamRecord(ObjectRecord* point, int words) {
    const int needed = 4 * std::max(words, 1);
    int bytes = 0;
    ObjParamBytes(point, &bytes);
    if (bytes >= needed) return PtrListItems(point->params);
    // Rounds the byte count up to whole list slots.
    const int slots = (needed + static_cast<int>(kPtrSlot) - 1) / static_cast<int>(kPtrSlot);
    PtrList list = 0;
    // On failure the point still has its old list, unchanged.
    if (!PtrListNew(std::max(slots, words), std::max(slots, words), &list)) return nullptr;
    void* fresh = PtrListItems(list);
    int count = 0;
    PtrListItemsCount(list, &count);
    std::memset(fresh, 0, static_cast<size_t>(count) * kPtrSlot);
    // The old bytes must be copied before the list holding them is freed.
    if (bytes > 0) std::memcpy(fresh, PtrListItems(point->params), static_cast<size_t>(bytes));
    PtrListFree(&point->params);
    point->params = list;
    return PtrListItems(point->params);
}

double PathParamFirstDouble(const ObjectRecord* point) {
    int bytes = 0;
    const void* data = ObjParamBytes(point, &bytes);
    double t = 0;
    // A block shorter than one double reads as 0; memcpy avoids any alignment demand on the block.
    if (data && bytes >= static_cast<int>(sizeof t)) std::memcpy(&t, data, sizeof t);
    return t;
}
