// The intersection routines on objects: which objects act as straight objects or curves.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/type_table.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/intersect.h"

#include <cmath>

// Each output pointer may be null and is then skipped. On a 0 result none of them is written.
int GeomLineParams(const ObjectRecord* object, LineRecord* line, int* shape, int* degenerateArc) {
    if (!object) return 0;
    if (object->kind == KindStraight || object->kind == KindAxis) {
        if (line) *line = StraightDataOf(object)->line;
        if (shape) *shape = StraightShapeOf(object);
        if (degenerateArc) *degenerateArc = 0;
        return 1;
    }
    if (object->kind == KindArc || object->kind == KindArcInterior) {
        const ArcData* arc = ArcDataOf(object);
        // GeomCurveOf makes the opposite test, so an arc is either a segment or a curve, never
        // both.
        if (arc->circular != 0) return 0;
        if (line) {
            // A degenerate arc's fields hold a segment instead: cx and cy are one end, r and
            // startAngle the x and y of the other.
            line->x0 = arc->cx;
            line->y0 = arc->cy;
            line->x1 = arc->r;
            line->y1 = arc->startAngle;
            line->dx = line->x1 - line->x0;
            line->dy = line->y1 - line->y0;
            // A vertical segment gets an infinite slope; GeomLineCircle handles dx == 0 before it
            // looks at the slope.
            line->slope = line->dx != 0 ? line->dy / line->dx : INFINITY;
        }
        if (shape) *shape = ShapeSegment;
        if (degenerateArc) *degenerateArc = 1;
        return 1;
    }
    return 0;
}

// On false the curve is left unwritten, so callers must test the result before using it.
bool GeomCurveOf(const ObjectRecord* object, CurveRef* curve) {
    if (!object) return false;
    if (object->kind == KindCircle || object->kind == KindCircleInterior) {
        // A full circle gets circular 1 and the range 0 to 8, the whole pseudo-angle scale.
        const CircleData* c = CircleDataOf(object);
        *curve = {c->cx, c->cy, c->r, false, 1, 0, 8};
        return true;
    }
    if (object->kind == KindArc || object->kind == KindArcInterior) {
        const ArcData* a = ArcDataOf(object);
        if (a->circular == 0) return false;
        *curve = {a->cx, a->cy, a->r, true, a->circular, a->psStart, a->psEnd};
        return true;
    }
    return false;
}

int GeomLineCircleObj(const LineRecord& line, int shape, const ObjectRecord* curve, int choice,
                      GeomPoint* out) {
    CurveRef c;
    // An object that is no curve counts as having no meeting point.
    return GeomCurveOf(curve, &c) ? GeomLineCircle(line, shape, c, choice, out) : 0;
}

int GeomCircleCircleObj(const ObjectRecord* c1, const ObjectRecord* c2, int choice,
                        GeomPoint* out) {
    CurveRef a, b;
    return GeomCurveOf(c1, &a) && GeomCurveOf(c2, &b) ? GeomCircleCircle(a, b, choice, out) : 0;
}
