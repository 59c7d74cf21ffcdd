#include "engine/objects/point.h"

#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/objects/arc.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/intersect.h"
#include "engine/objects/iteration.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstring>

int PointDrawSize = 3;

void PointUpdatePixels(ObjectRecord* point) {
    const PointData* d = PointDataOf(point);
    const int px = GeomPixel(d->x), py = GeomPixel(d->y), s = PointDrawSize;
    point->bounds = {static_cast<int16_t>(px - s), static_cast<int16_t>(py - s),
                     static_cast<int16_t>(px + s + 1), static_cast<int16_t>(py + s + 1)};
}

void PointCopyState(ObjectRecord* target, const ObjectRecord* source) {
    target->exists = source->exists;
    if (source->exists == 1) *PointDataOf(target) = *PointDataOf(source);
}

void PointTransform(const ObjectRecord* source, ObjectRecord* target, const TransformParams* params,
                    void (*map)(const double*, double*, int, const TransformParams*)) {
    map(&PointDataOf(source)->x, &PointDataOf(target)->x, 1, params);
    if (ProductionIsValid(target->production) &&
        (ProductionTable[target->production].flags & ProdFlagDraggable))
        PointConstrain(target);
    if (target->exists) PointUpdatePixels(target);
}

namespace {
void Place(ObjectRecord* point, const GeomPoint& p) {
    PointData* d = PointDataOf(point);
    d->x = p.x;
    d->y = p.y;
    PointUpdatePixels(point);
}

bool IsDegenerateArc(const ObjectRecord* o, LineRecord* segment) {
    int shape = 0, degenerate = 0;
    return (o->kind == KindArc || o->kind == KindArcInterior) &&
           GeomLineParams(o, segment, &shape, &degenerate) && degenerate;
}
} // namespace

double* PointParamDouble(ObjectRecord* point) {
    return static_cast<double*>(PathParamRecord(point, 2));
}

int MidpointCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    const LineRecord& l = StraightDataOf(parents[0])->line;
    Place(point, {(l.x0 + l.x1) / 2, (l.y0 + l.y1) / 2});
    return 0;
}

int IntersectStraightsCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    LineRecord a, b;
    int sa = 0, sb = 0;
    GeomPoint p;
    if (GeomLineParams(parents[0], &a, &sa, nullptr) &&
        GeomLineParams(parents[1], &b, &sb, nullptr) && GeomLineLine(a, sa, b, sb, &p)) {
        Place(point, p);
    } else {
        point->exists = 0;
    }
    return 0;
}

int IntersectStraightCurveCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    const int choice = point->production == ProdIntersectStraightCurve1 ? 1 : -1;
    LineRecord line, segment;
    int shape = 0;
    GeomPoint p;
    bool found = false;
    if (GeomLineParams(parents[0], &line, &shape, nullptr)) {
        if (IsDegenerateArc(parents[1], &segment))
            found = GeomLineLine(segment, ShapeSegment, line, shape, &p);
        else
            found = GeomLineCircleObj(line, shape, parents[1], choice, &p) ||
                    GeomLineCircleObj(line, shape, parents[1], -choice, &p);
    }
    if (found)
        Place(point, p);
    else
        point->exists = 0;
    return 0;
}

int IntersectCurvesCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    const int choice = point->production == ProdIntersectCurves1 ? 1 : -1;
    LineRecord s0, s1;
    const bool d0 = IsDegenerateArc(parents[0], &s0), d1 = IsDegenerateArc(parents[1], &s1);
    GeomPoint p;
    bool found;
    if (d0 && d1) {
        found = GeomLineLine(s0, ShapeSegment, s1, ShapeSegment, &p);
    } else if (d0 || d1) {
        const int c = d0 ? -choice : choice;
        const LineRecord& seg = d0 ? s0 : s1;
        const ObjectRecord* other = d0 ? parents[1] : parents[0];
        found = GeomLineCircleObj(seg, ShapeSegment, other, -c, &p) ||
                GeomLineCircleObj(seg, ShapeSegment, other, c, &p);
    } else {
        found = GeomCircleCircleObj(parents[0], parents[1], choice, &p) ||
                GeomCircleCircleObj(parents[0], parents[1], -choice, &p);
    }
    if (found)
        Place(point, p);
    else
        point->exists = 0;
    return 0;
}

int PointOnPathCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    point->exists = 1;
    PathOpPlacePoint(parents[0], point);
    if (point->exists) PointUpdatePixels(point);
    return 0;
}

int IterTerminalPointCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    double x = 0, y = 0;
    if (!IterTerminalPoint(parents[0], &x, &y)) {
        point->exists = 0;
        return 0;
    }
    Place(point, {x, y});
    return 0;
}

int UnitPointCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    const double* d = PointParamDouble(point);
    const GeomPoint o = PointPosition(parents[0]);
    if (!d) {
        point->exists = 0;
        return 0;
    }
    if (point->production == ProdUnitPointX)
        Place(point, {o.x + *d, o.y});
    else
        Place(point, {o.x, o.y - *d});
    return 0;
}

namespace {
// The origin of a dependent unit point and whether its parent runs vertically.
bool UnitPointFrame(const ObjectRecord* point, ObjectRecord* parent, GeomPoint* origin,
                    bool* parentVertical) {
    const int prod = point->production;
    if (prod == ProdUnitPointYSquare || prod == ProdUnitPointYRect) {
        ObjectRecord* o = ObjParent(parent, 0);
        if (!o) return false;
        *origin = PointPosition(o);
        *parentVertical = parent->production == ProdUnitPointY;
        return true;
    }
    const AxisData* axis = AxisDataOf(parent);
    *origin = {axis->originX, axis->originY};
    *parentVertical = axis->horizontal == 0;
    return true;
}
} // namespace

int UnitPointYCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    GeomPoint o;
    bool vertical = false;
    if (!UnitPointFrame(point, parents[0], &o, &vertical)) {
        point->exists = 0;
        return 0;
    }
    const int prod = point->production;
    double d;
    if (prod == ProdUnitPointYSquare) {
        // The parent's distance from the origin. (For a vertical parent that is O.y - y: the
        // parent lies above its origin.)
        const GeomPoint u = PointPosition(parents[0]);
        d = vertical ? o.y - u.y : u.x - o.x;
    } else if (prod == ProdUnitPointYSquareByAxis) {
        d = AxisDataOf(parents[0])->unit;
    } else {
        const double* v = PointParamDouble(point);
        if (!v) {
            point->exists = 0;
            return 0;
        }
        d = *v;
    }
    if (vertical)
        Place(point, {o.x + d, o.y});
    else
        Place(point, {o.x, o.y - d});
    return 0;
}

int PlottedPointCompute(ObjectRecord* point, ObjectRecord* const* parents) {
    const int prod = point->production;
    const bool polar = prod == ProdPlotPointPolar || prod == ProdPlotValuesPolar;
    double a = 0, b = 0;
    const ObjectRecord* system;
    if (prod == ProdPlotPointXY || prod == ProdPlotPointPolar) {
        const auto* v = static_cast<const double*>(PathParamRecord(point, 4));
        if (!v) {
            point->exists = 0;
            return 0;
        }
        a = v[0];
        b = v[1];
        system = parents[0];
    } else {
        system = parents[2];
        const bool defined = CalcObjectValue(parents[0], &a) && CalcObjectValue(parents[1], &b);
        if (!defined || !std::isfinite(a) || !std::isfinite(b)) {
            point->exists = 0;
            return 0;
        }
        if (polar) {
            const SketchRecord* sketch = CurrentSketch;
            b = UnitsToRadians(b, sketch ? sketch->angleUnit : UnitRadians);
        }
    }
    double ox, oy, ux, uy;
    if (!CoordSystemFrame(system, &ox, &oy, &ux, &uy)) {
        point->exists = 0;
        return 0;
    }
    if (polar)
        Place(point, {ox + std::cos(b) * ux * a, oy - std::sin(b) * uy * a});
    else
        Place(point, {ox + ux * a, oy - b * uy});
    return 0;
}

// ---- moving points -------------------------------------------------------------------------

int PointSetPosition(ObjectRecord* point, double x, double y, int exists, const double* parameter,
                     int relayoutLabel) {
    point->exists = exists;
    PointData* d = PointDataOf(point);
    d->x = x;
    d->y = y;
    if (point->production == ProdPointOnPath) {
        ObjectRecord* path = ObjParent(point, 0);
        if (!path || !path->exists) point->exists = 0;
        const PathOpsDef* ops = PathOpsOf(path);
        void* record = ops ? PathParamRecord(point, ops->words) : nullptr;
        if (parameter) {
            double t = *parameter;
            if (record) PathOpParamToRecord(path, &t, record);
        } else {
            if (!point->exists) return 0;
            GeomPoint nearest{x, y};
            const GeomPoint here{x, y};
            if (record) PathOpNearestParam(path, &here, &nearest, nullptr, record);
            d = PointDataOf(point);
            d->x = nearest.x;
            d->y = nearest.y;
        }
    } else if (ProductionIsValid(point->production) &&
               (ProductionTable[point->production].flags & ProdFlagDraggable)) {
        PointConstrain(point);
    }
    if (point->exists) {
        PointUpdatePixels(point);
        if (relayoutLabel && LabelIsShown(point)) LabelLayout(point);
    }
    return 0;
}

void PointConstrain(ObjectRecord* point) {
    ObjectRecord* parent = ObjParent(point, 0);
    if (!parent || !parent->exists) {
        point->exists = 0;
        return;
    }
    const int prod = point->production;
    PointData* d = PointDataOf(point);
    if (prod == ProdPointOnPath) {
        const PathOpsDef* ops = PathOpsOf(parent);
        void* record = ops ? PathParamRecord(point, ops->words) : nullptr;
        if (!record) return;
        const GeomPoint here{d->x, d->y};
        GeomPoint nearest = here;
        PathOpNearestParam(parent, &here, &nearest, nullptr, record);
        d = PointDataOf(point);
        d->x = nearest.x;
        d->y = nearest.y;
        return;
    }
    GeomPoint o;
    bool horizontal;
    if (prod == ProdUnitPointX || prod == ProdUnitPointY) {
        o = PointPosition(parent);
        horizontal = prod == ProdUnitPointX;
    } else if (prod == ProdUnitPointYRect || prod == ProdUnitPointYRectByAxis) {
        bool parentVertical = false;
        if (!UnitPointFrame(point, parent, &o, &parentVertical)) {
            point->exists = 0;
            return;
        }
        horizontal = parentVertical;
    } else {
        return;
    }
    double* param = PointParamDouble(point);
    d = PointDataOf(point);
    double dist;
    if (horizontal) {
        dist = d->x - o.x;
        if (!(dist >= 0.1)) dist = 0.1;
        d->x = o.x + dist;
        d->y = o.y;
    } else {
        dist = o.y - d->y;
        if (!(dist >= 0.1)) dist = 0.1;
        d->x = o.x;
        d->y = o.y - dist;
    }
    if (param) *param = dist;
}

void PointSnapToGrid(ObjectRecord* point, double tolerance) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    const MarkSlot& slot = sketch->marks.slots[MarkSlotCoordSystem];
    if (slot.state != 3 || !slot.object || !slot.object->exists) return;
    if (point->production != ProdIndependent || TypeIsA(point->type, TypeUnitPoint)) return;
    const GeomPoint here = PointPosition(point);
    const GeomPoint snapped = GridSnapPoint(here, slot.object);
    if (std::fabs(snapped.x - here.x) < tolerance && std::fabs(snapped.y - here.y) < tolerance)
        Place(point, snapped);
}

// ---- registration --------------------------------------------------------------------------

void PointKindsRegister() {
    ObjSetKindDataSize(KindPoint, sizeof(PointData));
    KindRoutines k;
    k.copyState = PointCopyState;
    k.transform = PointTransform;
    KindRegister(KindPoint, k);
    PointFamilyRegister();

    struct {
        int row;
        ProductionComputeFn fn;
    } const rows[] = {
        {ProdMidpoint, MidpointCompute},
        {ProdIntersectStraights, IntersectStraightsCompute},
        {ProdIntersectStraightCurve1, IntersectStraightCurveCompute},
        {ProdIntersectStraightCurve2, IntersectStraightCurveCompute},
        {ProdIntersectCurves1, IntersectCurvesCompute},
        {ProdIntersectCurves2, IntersectCurvesCompute},
        {ProdPointOnPath, PointOnPathCompute},
        {ProdIterTerminalPoint, IterTerminalPointCompute},
        {ProdUnitPointX, UnitPointCompute},
        {ProdUnitPointY, UnitPointCompute},
        {ProdUnitPointYSquare, UnitPointYCompute},
        {ProdUnitPointYRect, UnitPointYCompute},
        {ProdUnitPointYSquareByAxis, UnitPointYCompute},
        {ProdUnitPointYRectByAxis, UnitPointYCompute},
        {ProdPlotPointXY, PlottedPointCompute},
        {ProdPlotPointPolar, PlottedPointCompute},
        {ProdPlotValuesXY, PlottedPointCompute},
        {ProdPlotValuesPolar, PlottedPointCompute},
    };
    for (const auto& r : rows) {
        ProductionRoutines p;
        p.compute = r.fn;
        ProductionRegister(r.row, p);
    }
}
