/*
 * Computes measured quantities (lengths, angles, areas, slopes, ratios, coordinates) from the
 * parents of a measurement object and keeps the text that shows them. A recompute enters at
 * MeasureCompute, which picks a routine from MeasureComputeTable by class; the routine stores
 * value and defined flag in MeasureData, and MeasureUpdateText then puts them into the text tree.
 * That tree is parsed from short templates by MeasureTextPlaceholder, which notes the nodes that
 * change later in the slots of text.refs; an empty name slot is the signal to build the tree
 * again. The remaining parts offer the value, name or whole text to other texts, and write and
 * read the stored record, whose tail differs by document version and handheld form.
 * MeasureRegister connects all this to the kind and production tables.
 */
#include "engine/objects/measure.h"

#include "engine/core/byte_order.h"
#include "engine/core/core_hooks.h"
#include "engine/core/geometry.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/mfs/mfs_caret.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/mfs/value_text.h"
#include "engine/objects/arc.h"
#include "engine/objects/calc.h"
#include "engine/objects/caption.h"
#include "engine/objects/circle.h"
#include "engine/objects/expr.h"
#include "engine/objects/object_text.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// kTwoPi and kPi are cut to 13 decimals while kOneOverPi has full double precision, so kPi *
// kOneOverPi is not exactly 1. Compare results with a tolerance.
constexpr double kTwoPi = 6.2831853071796;
constexpr double kPi = 3.1415926535898;
constexpr double kOneOverPi = 0.31830988618378997;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

// Indexed by measure class, so the row order must follow the class numbers. The first two columns
// are the powers of the distance and angle units: area has distance power 2, while coordinate
// distance has 0 because it is counted in axis units. The third is the name template; arc angle,
// arc length and ratio get theirs from MeasureTemplateByProduction instead. The function row has
// no routine, which MeasureCompute tests for before it calls.
const MeasureClassDef MeasureComputeTable[MeasureClassCount] = {
    {1, 0, 0, MeasureLength, "MeasureClassLength"},
    {1, 0, 1, MeasureDistance, "MeasureClassDistance"},
    {1, 0, 2, MeasureDistance, "MeasureClassPerpDistance"},
    {1, 0, 3, MeasurePerimeter, "MeasureClassPerimeter"},
    {1, 0, 4, MeasureCircumference, "MeasureClassCircumference"},
    {0, 1, 5, MeasureAngle, "MeasureClassAngle"},
    {2, 0, 6, MeasureArea, "MeasureClassArea"},
    {0, 1, 30, MeasureArcAngle, "MeasureClassArcAngle"},
    {1, 0, 30, MeasureArcLength, "MeasureClassArcLength"},
    {0, 0, 13, MeasureSlope, "MeasureClassSlope"},
    {1, 0, 14, MeasureRadius, "MeasureClassRadius"},
    {0, 0, 30, MeasureRatio, "MeasureClassRatio"},
    {0, 0, 29, CalcComputeValue, "MeasureClassCalculation"},
    {0, 0, 27, MeasureAbscissa, "MeasureClassAbscissa"},
    {0, 0, 28, MeasureOrdinate, "MeasureClassOrdinate"},
    {0, 0, 31, nullptr, "MeasureClassFunction"},
    {0, 0, 1, MeasureCoordDistance, "MeasureClassCoordDistance"},
    {0, 0, 13, MeasureCoordSlope, "MeasureClassCoordSlope"},
};

// Name templates that depend on the number of parents as well as on the production. An arc angle
// has template 7 with one parent (an arc), 8 with three (a circle and two points) and 9 with four
// (a circle and three points).
const MeasureTemplateRow MeasureTemplateByProduction[8] = {
    {ProdMeasureArcAngle, 1, 7},   {ProdMeasureArcAngle, 3, 8},   {ProdMeasureArcAngle, 4, 9},
    {ProdMeasureArcLength, 1, 10}, {ProdMeasureArcLength, 3, 11}, {ProdMeasureArcLength, 4, 12},
    {ProdMeasureRatio, 2, 15},     {ProdMeasureRatio, 3, 16},
};

namespace {

int ParentCount(const ObjectRecord* o) {
    int n = 0;
    ObjParents(o, &n);
    return n;
}

// Returns 0 just as Undefined does, so the status of a compute routine doesn't tell whether there
// is a value; that is in the defined flag.
int Set(ObjectRecord* o, double value) {
    MeasureData* m = MeasureDataOf(o);
    m->defined = 1;
    m->value = value;
    return 0;
}
// The old number stays in value, so a reader has to test defined before using it.
int Undefined(ObjectRecord* o) {
    MeasureDataOf(o)->defined = 0;
    return 0;
}

double Distance(double pixels) { return UnitsToDistance(pixels); }

// Gives null for a kind that has no line, which the callers turn into an undefined measurement.
// Axis data is read here as StraightData and in CoordFrame as AxisData, so the line must lie at
// the same place in both.
const LineRecord* LineOf(const ObjectRecord* o) {
    if (o->kind != KindStraight && o->kind != KindAxis) return nullptr;
    return &static_cast<const StraightData*>(ObjKindData(o))->line;
}

bool IsCircleLike(const ObjectRecord* o) {
    return o->kind == KindCircle || o->kind == KindCircleInterior;
}
bool IsArcLike(const ObjectRecord* o) { return o->kind == KindArc || o->kind == KindArcInterior; }

// The origin and the units of a coordinate system: from its two axes.
bool CoordFrame(const ObjectRecord* system, double* ox, double* oy, double* ux, double* uy) {
    // The two axes may come in either order; the horizontal flag tells which is x. The origin is
    // taken from the x axis alone. A unit of zero makes the frame unusable because the callers
    // divide by both units, though the outputs have been written by then.
    if (!system || ParentCount(system) < 2) return false;
    const ObjectRecord* a = ObjParent(system, 0);
    const ObjectRecord* b = ObjParent(system, 1);
    if (a->kind != KindAxis || b->kind != KindAxis) return false;
    const auto* ad = static_cast<const AxisData*>(ObjKindData(a));
    const auto* bd = static_cast<const AxisData*>(ObjKindData(b));
    const AxisData* x = ad->horizontal ? ad : bd;
    const AxisData* y = ad->horizontal ? bd : ad;
    *ox = x->originX;
    *oy = x->originY;
    *ux = x->unit;
    *uy = y->unit;
    return *ux != 0 && *uy != 0;
}

// The vertices of a polygon interior, without a repeated first vertex at the end.
int Vertices(const ObjectRecord* polygon, GeomPoint* out, int most) {
    int n = ParentCount(polygon);
    // Compares the parent objects, not their positions: parents A, B, C, A give 3 vertices, but
    // two different points at one spot both stay.
    while (n > 1 && ObjParent(polygon, n - 1) == ObjParent(polygon, 0))
        --n;
    // Vertices past the size of the caller's array are dropped, and the callers' closing edge then
    // runs from the last vertex kept to the first.
    if (n > most) n = most;
    for (int i = 0; i < n; ++i)
        out[i] = PointPosition(ObjParent(polygon, i));
    return n;
}

int Sign(double v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The angle from a to b about the circle's centre. Its sign gives the direction of turn, which
// ArcAngleOnCircle relies on; false means that no angle could be formed.
bool CentralAngle(const ObjectRecord* circle, const ObjectRecord* a, const ObjectRecord* b,
                  double* angle) {
    const CircleData* c = static_cast<const CircleData*>(ObjKindData(circle));
    const GeomPoint centre{c->cx, c->cy};
    return GeomAngleAtVertex(PointPosition(a), centre, PointPosition(b), angle, nullptr, nullptr,
                             nullptr, nullptr) != 0;
}

} // namespace

// ---- compute routines ----------------------------------------------------------------------

int MeasureLength(ObjectRecord* o, ObjectRecord* const* parents) {
    // The parent must be a straight object or an axis; the length comes from the extent of its
    // line record, converted from pixels to the distance unit.
    ObjectRecord* segment = parents[0];
    const LineRecord* line = LineOf(segment);
    if (!line) return Undefined(o);
    if (!segment->exists) {
        // A segment may not exist although both its end points do; its length is then 0 and the
        // measurement remains.
        if (segment->production == ProdSegment && ObjParent(segment, 0)->exists &&
            ObjParent(segment, 1)->exists)
            return Set(o, 0);
        // Without its segment the measurement ceases to exist too, rather than being undefined.
        // ValueOf checks both flags, so expressions get no value in either case.
        o->exists = 0;
        MeasureDataOf(o)->defined = 1;
        return 0;
    }
    return Set(o, Distance(std::sqrt(line->dx * line->dx + line->dy * line->dy)));
}

// Serves both the distance and the perpendicular distance class: the kind of the second parent
// decides whether the distance runs to a point or to a line.
int MeasureDistance(ObjectRecord* o, ObjectRecord* const* parents) {
    const GeomPoint p = PointPosition(parents[0]);
    ObjectRecord* other = parents[1];
    if (other->kind == KindPoint) {
        const GeomPoint q = PointPosition(other);
        return Set(o, Distance(std::sqrt((p.y - q.y) * (p.y - q.y) + (p.x - q.x) * (p.x - q.x))));
    }
    const LineRecord* line = LineOf(other);
    if (!line) return Undefined(o);
    // A vertical line has no usable slope, so the distance is the horizontal gap alone.
    if (line->dx == 0) return Set(o, Distance(std::fabs(line->x0 - p.x)));
    const double m = line->slope;
    // The distance to the line extended without end, even when the parent is a segment. With a
    // line through (0,0) of slope 1 and the point (2,0), |2 * 1 + 0| / sqrt(2) gives 1.414 pixels
    // before conversion.
    return Set(o,
               Distance(std::fabs((p.x - line->x0) * m + (line->y0 - p.y)) / std::sqrt(m * m + 1)));
}

int MeasurePerimeter(ObjectRecord* o, ObjectRecord* const* parents) {
    ObjectRecord* shape = parents[0];
    if (shape->kind == KindPolygon) {
        GeomPoint v[512];
        const int n = Vertices(shape, v, 512);
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const GeomPoint& a = v[i];
            // The modulo joins the last vertex to the first, which Vertices has left without a
            // repeat. With no vertices the loop doesn't run, so there is no division by zero.
            const GeomPoint& b = v[(i + 1) % n];
            sum += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        }
        return Set(o, Distance(sum));
    }
    if (shape->kind == KindArcInterior) {
        // The perimeter is a cached field of the arc, so the cache has to be brought up to date
        // before it is read.
        ArcUpdateCache(shape);
        return Set(o, Distance(ArcDataOf(shape)->perimeter));
    }
    return Undefined(o);
}

int MeasureCircumference(ObjectRecord* o, ObjectRecord* const* parents) {
    if (!IsCircleLike(parents[0])) return Undefined(o);
    return Set(o, Distance(CircleDataOf(parents[0])->r) * kTwoPi);
}

// The second parent is the vertex. The angle is negated because y runs downwards on the screen,
// which reverses the direction of turn.
int MeasureAngle(ObjectRecord* o, ObjectRecord* const* parents) {
    double angle = 0;
    if (!GeomAngleAtVertex(PointPosition(parents[0]), PointPosition(parents[1]),
                           PointPosition(parents[2]), &angle, nullptr, nullptr, nullptr, nullptr))
        return Undefined(o);
    return Set(o, UnitsFromAngle(-angle, false));
}

int MeasureArea(ObjectRecord* o, ObjectRecord* const* parents) {
    ObjectRecord* shape = parents[0];
    if (IsCircleLike(shape)) {
        // The radius is converted before it is squared, so the unit factor enters twice, as an
        // area needs.
        const double r = Distance(CircleDataOf(shape)->r);
        return Set(o, r * r * kPi);
    }
    if (shape->kind == KindPolygon) {
        GeomPoint v[512];
        const int n = Vertices(shape, v, 512);
        double twice = 0;
        for (int i = 0; i < n; ++i) {
            const GeomPoint& a = v[i];
            const GeomPoint& b = v[(i + 1) % n];
            // The shoelace sum, twice the signed area. For (0,0), (2,0), (2,3) the terms are 0, 6
            // and 0, so the area is 3. The absolute value taken below makes the direction of the
            // vertices irrelevant, but in a polygon that crosses itself, parts of opposite
            // direction cancel.
            twice += a.x * b.y - b.x * a.y;
        }
        // The length of one pixel in the distance unit; its square converts the area. This relies
        // on UnitsToDistance being a plain scaling.
        const double u = Distance(1.0);
        return Set(o, u * u * std::fabs(twice) / 2);
    }
    if (shape->kind == KindArcInterior) {
        const ArcData* arc = ArcDataOf(shape);
        const double theta = AngleSweep(arc->startAngle, arc->endAngle);
        const double r = Distance(arc->r);
        // A segment of a circle is the sector less the triangle at the centre. With theta pi/2 and
        // r 2 the sector is 3.14 and the segment 1.14. Beyond half a turn the sine is negative, so
        // the triangle is added, as it should be.
        if (TypeIsA(shape->type, TypeArcSegment))
            return Set(o, (theta * r * r - r * r * std::sin(theta)) / 2);
        return Set(o, theta * r * r / 2);
    }
    return Undefined(o);
}

// The first parent is either a circle followed by two or three points on it, or an arc that
// carries its own sweep.
int MeasureArcAngle(ObjectRecord* o, ObjectRecord* const* parents) {
    ObjectRecord* base = parents[0];
    if (base->kind == KindCircle) {
        double angle = 0;
        if (!ArcAngleOnCircle(parents, ParentCount(o), &angle)) return Undefined(o);
        // The sign is reversed as in MeasureAngle; the cached sweep of an arc, below, is used as
        // it is.
        angle = -angle;
        if (angle == 0) angle = 0; // no minus zero
        return Set(o, UnitsFromAngle(angle, false));
    }
    if (IsArcLike(base)) {
        ArcUpdateCache(base);
        return Set(o, UnitsFromAngle(ArcDataOf(base)->sweep, false));
    }
    return Undefined(o);
}

int MeasureArcLength(ObjectRecord* o, ObjectRecord* const* parents) {
    ObjectRecord* base = parents[0];
    if (base->kind == KindCircle) {
        double angle = 0;
        if (!ArcAngleOnCircle(parents, ParentCount(o), &angle)) return Undefined(o);
        // Radius in pixels times angle in radians gives the length, whichever way the arc turns: r
        // 50 and angle -pi/2 give 78.54 pixels.
        return Set(o, Distance(std::fabs(CircleDataOf(base)->r * angle)));
    }
    if (IsArcLike(base)) {
        ArcUpdateCache(base);
        return Set(o, Distance(ArcDataOf(base)->arcLength));
    }
    return Undefined(o);
}

// A vertical line has no slope. The stored slope is in screen coordinates, where y grows
// downwards, so a line that rises to the right has a negative one and is shown as positive.
int MeasureSlope(ObjectRecord* o, ObjectRecord* const* parents) {
    const LineRecord* line = LineOf(parents[0]);
    if (!line || line->dx == 0) return Undefined(o);
    return Set(o, -line->slope);
}

int MeasureRadius(ObjectRecord* o, ObjectRecord* const* parents) {
    ObjectRecord* base = parents[0];
    if (IsCircleLike(base)) return Set(o, Distance(CircleDataOf(base)->r));
    if (IsArcLike(base)) {
        const ArcData* arc = ArcDataOf(base);
        // Infinity counts as a defined value here, so the measurement is shown with it and not as
        // undefined.
        if (!arc->circular) return Set(o, kInfinity); // an arc that is straight
        return Set(o, Distance(arc->r));
    }
    return Undefined(o);
}

int MeasureRatio(ObjectRecord* o, ObjectRecord* const* parents) {
    const int n = ParentCount(o);
    const LineRecord* first = LineOf(parents[0]);
    if (first && n >= 2) {
        const LineRecord* second = LineOf(parents[1]);
        if (!second) return Undefined(o);
        // Squared lengths are compared and the root is taken once, of the quotient: lengths 6 and
        // 3 give sqrt(36 / 9) = 2. Both are in pixels, so no unit conversion is needed.
        const double l1 = first->dx * first->dx + first->dy * first->dy;
        const double l2 = second->dx * second->dx + second->dy * second->dy;
        // A length over zero is infinite, but zero over zero has no value.
        if (l2 == 0) return l1 > 0 ? Set(o, kInfinity) : Undefined(o);
        return Set(o, std::sqrt(l1 / l2));
    }
    if (parents[0]->kind == KindPoint && n >= 3) {
        const GeomPoint a = PointPosition(parents[0]);
        const GeomPoint b = PointPosition(parents[1]);
        const GeomPoint c = PointPosition(parents[2]);
        const double bx = b.x - a.x, by = b.y - a.y;
        const double len2 = bx * bx + by * by;
        // The limit is the square of 0.02 pixel. Below it the direction from a to b is too
        // uncertain to divide by. Infinity is kept for a and b exactly equal with c elsewhere; the
        // other cases are undefined.
        if (len2 <= 0.0004) {
            if (a.x == b.x && a.y == b.y && (c.x != b.x || c.y != b.y)) return Set(o, kInfinity);
            return Undefined(o);
        }
        // The position of c along the line from a to b, as a signed fraction of that distance.
        // With a (0,0) and b (4,0), c at (2,0) gives 8 / 16 = 0.5 and c at (-4,0) gives -1. If c
        // is off the line, its projection counts.
        return Set(o, ((c.x - a.x) * bx + (c.y - a.y) * by) / len2);
    }
    return Undefined(o);
}

int MeasureAbscissa(ObjectRecord* o, ObjectRecord* const* parents) {
    double ox, oy, ux, uy;
    if (!CoordFrame(parents[1], &ox, &oy, &ux, &uy)) return Undefined(o);
    // Pixels from the origin in steps of the x unit: x 150 with origin 100 and unit 25 gives 2.
    return Set(o, (PointPosition(parents[0]).x - ox) / ux);
}

int MeasureOrdinate(ObjectRecord* o, ObjectRecord* const* parents) {
    double ox, oy, ux, uy;
    if (!CoordFrame(parents[1], &ox, &oy, &ux, &uy)) return Undefined(o);
    double v = -(PointPosition(parents[0]).y - oy) / uy;
    // For a point on the x axis the negation yields minus zero, which compares equal to 0;
    // assigning 0 removes the sign before it can reach the text.
    if (v == 0) v = 0;
    return Set(o, v);
}

int MeasureCoordDistance(ObjectRecord* o, ObjectRecord* const* parents) {
    double ox, oy, ux, uy;
    if (!CoordFrame(parents[2], &ox, &oy, &ux, &uy)) return Undefined(o);
    const GeomPoint a = PointPosition(parents[0]);
    const GeomPoint b = PointPosition(parents[1]);
    // Each difference is divided by the unit of its own axis before they are combined, since the
    // two scales may differ. With units 10 and 20, gaps of 30 and 80 pixels become 3 and 4, a
    // distance of 5.
    const double dy = (a.y - b.y) / uy, dx = (a.x - b.x) / ux;
    return Set(o, std::sqrt(dy * dy + dx * dx));
}

int MeasureCoordSlope(ObjectRecord* o, ObjectRecord* const* parents) {
    const LineRecord* line = LineOf(parents[0]);
    double ox, oy, ux, uy;
    if (!line || line->dx == 0 || !CoordFrame(parents[1], &ox, &oy, &ux, &uy)) return Undefined(o);
    // Turns a pixel slope into one of the coordinate system: the rise is counted in uy and the run
    // in ux. A screen slope of -1 with ux 20 and uy 10 gives 2.
    return Set(o, -line->slope * (ux / uy));
}

// The turn from a to b in the direction of growing angle. One full turn at most is added, so the
// angles must be less than a turn apart: from 3pi/2 to pi/2 the difference -pi becomes pi. Equal
// angles give 0, not a full turn.
double AngleSweep(double a, double b) {
    const double d = b - a;
    return d < 0 ? d + kTwoPi : d;
}

// The parents are the circle, a start point and an end point, or the circle, a start point, a
// point passed on the way and an end point; count includes the circle. The result is signed.
bool ArcAngleOnCircle(ObjectRecord* const* parents, int count, double* angle) {
    if (count < 3) return false;
    double f = 0;
    if (!CentralAngle(parents[0], parents[1], parents[2], &f)) return false;
    *angle = f;
    if (count < 4) return true;
    double d = 0;
    if (!CentralAngle(parents[0], parents[1], parents[3], &d)) return false;
    // Both angles are measured from the start point: f to the middle point, d to the end. If they
    // have the same sign and d is the larger in size, the arc meets the middle point on its way
    // and d stands. Otherwise it has to go round the other way: f 120 and d 60 degrees give 60 -
    // 360 = -300. With opposite signs it goes round as well, and d = 0 gives a full turn.
    const int sd = Sign(d), sf = Sign(f);
    if (sd == sf && sd != 0) {
        if (sd < 0)
            *angle = d >= f ? d + kTwoPi : d;
        else
            *angle = d > f ? d : d - kTwoPi;
    } else {
        *angle = d < 0 ? d + kTwoPi : d - kTwoPi;
    }
    return true;
}

// ---- classes, powers, precision ------------------------------------------------------------

int MeasureClassOf(const ObjectRecord* object, const void* creationRecord) {
    if (!ProductionIsValid(object->production)) return MeasureClassNone;
    int cls = ProductionTable[object->production].measure;
    // Some productions don't fix the class. While the object is being created its record decides;
    // later, with no record passed, the object's type does.
    if (cls == MeasureClassByObject) {
        if (creationRecord)
            cls = CalcCreationForm(creationRecord) == 4 ? MeasureClassCalculation
                                                        : MeasureClassFunction;
        else
            cls = object->type == TypeFunction ? MeasureClassFunction : MeasureClassCalculation;
    }
    return cls;
}

// The powers of the distance and angle units in the value. Plain measurements take them from the
// table; calculations and functions work them out from their expression and may report an error.
// An object without a valid class gets 0, 0 and no error.
void MeasureUnitPowers(ObjectRecord* object, int* distancePower, int* anglePower, int* error) {
    *distancePower = *anglePower = *error = 0;
    const int cls = MeasureClassOf(object, nullptr);
    const bool calculation = cls == MeasureClassCalculation ||
                             (ProductionIsValid(object->production) &&
                              ProductionTable[object->production].measure == MeasureClassByObject);
    if (calculation) {
        CalcDimensions(object, distancePower, anglePower, error);
        return;
    }
    if (cls < 0 || cls >= MeasureClassCount) return;
    *distancePower = MeasureComputeTable[cls].distancePower;
    *anglePower = MeasureComputeTable[cls].anglePower;
}

// The three stored precisions are for distances, for angles and for everything else. A value with
// both units or with neither uses the third. Without an open sketch the preferences supply them.
int MeasureDefaultPrecision(bool distance, bool angle, bool other) {
    const int32_t* p = CurrentSketch ? CurrentSketch->precisions : PrefsGlobal().doc.precisions;
    if (other || distance == angle) return p[2];
    return distance ? p[0] : p[1];
}

// Fills a creation record for a measurement made without one: a clear spot, the style for values,
// the precision that fits the class and the template name. Returns 0 if the text part can't be
// made.
int MeasureDefaultTextPos(TextCreationRecord* out, int measureClass) {
    ShortPoint spot{0, 0};
    ObjPlaceClear(&spot, KindMeasure);
    MfsStyle style;
    MfsStyleInit(&style, 0);
    std::memcpy(style.attr, PrefsGlobal().textStyles[TextClassValue], sizeof style.attr);
    if (!TextObjCreateDefault(out, &style, spot.x, spot.y)) return 0;
    int d = 0, a = 0;
    if (measureClass >= 0 && measureClass < MeasureClassCount) {
        d = MeasureComputeTable[measureClass].distancePower;
        a = MeasureComputeTable[measureClass].anglePower;
    }
    out->precision = MeasureDefaultPrecision(d != 0, a != 0, false);
    out->labelMode = MeasureLabelTemplate;
    out->customName = nullptr;
    return 1;
}

// ---- init and release ----------------------------------------------------------------------

int MeasureInit(ObjectRecord* object, void* creationRecord) {
    auto* record = static_cast<TextCreationRecord*>(creationRecord);
    // Without an object the call just disposes of the record: the custom name is freed here and
    // the rest is left to TextObjInit.
    if (!object) {
        if (record) {
            MfsNodeFree(record->customName);
            record->customName = nullptr;
        }
        return TextObjInit(nullptr, record);
    }
    const int cls = MeasureClassOf(object, record);
    MeasureData* m = MeasureDataOf(object);
    std::memset(m, 0, sizeof *m); // kind data arrives uninitialised
    TextCreationRecord local{};
    // In this construction context the position and style in the record are replaced by a clear
    // spot and the object's own style, while its precision, label mode and custom name are still
    // used.
    if (record && CurrentSketch && CurrentSketch->constructionContext == 5) {
        ShortPoint spot{0, 0};
        ObjPlaceClear(&spot, KindMeasure);
        record->x = spot.x;
        record->y = spot.y;
        std::memcpy(record->style.attr, ObjTextStyle(object), sizeof record->style.attr);
    } else if (!record) {
        if (!MeasureDefaultTextPos(&local, cls)) return 0;
        record = &local;
    }
    const int32_t precision = record->precision;
    const int32_t labelMode = record->labelMode;
    MfsNode* customName = record->customName;
    // The name is taken out of the record before TextObjInit sees it, so that it has a single
    // owner: this routine until the end, when it passes to the object, or is freed if the text
    // part fails.
    record->customName = nullptr;
    if (!TextObjInit(object, record)) {
        MfsNodeFree(customName);
        return 0;
    }
    m->value = 0.0;
    m->defined = 0;
    int16_t templ = kMeasureNoTemplate;
    if (cls >= 0 && cls < MeasureClassCount) templ = MeasureComputeTable[cls].nameTemplate;
    // The class alone doesn't settle the name, so the production and the number of parents do: an
    // arc angle with three parents gets template 8.
    if (templ == kMeasureNoTemplate) {
        const int parents = ParentCount(object);
        for (const MeasureTemplateRow& row : MeasureTemplateByProduction)
            if (row.production == object->production && row.parents == parents) {
                templ = static_cast<int16_t>(row.nameTemplate);
                break;
            }
    }
    m->nameTemplate = templ;
    m->precision = precision;
    m->labelMode = labelMode;
    m->customName = customName;
    // Remembered so that MeasureUpdateText can notice a later change of units.
    m->distanceUnitAtBuild = CurrentSketch ? CurrentSketch->distanceUnit : 0;
    m->angleUnitAtBuild = CurrentSketch ? CurrentSketch->angleUnit : 0;
    return 1;
}

void MeasureFree(ObjectRecord* object) {
    MeasureData* m = MeasureDataOf(object);
    MfsNodeFree(m->customName);
    m->customName = nullptr;
    TextObjFree(object);
}

// ---- the text ------------------------------------------------------------------------------

namespace {

// The parser hands back a pointer to the parse context inside base, which MeasureTextPlaceholder
// casts to this type. Base must therefore stay the first member, with its parse context at the
// start.
struct MeasureContext {
    MfsObjectContext base;
    PtrList refs; // none for a given of a custom tool
};

// Notes a node of the new tree so that later updates can change it in place. The list isn't
// enlarged: a slot past its end is ignored, and so is the call when there is no list.
void Keep(MeasureContext* c, int slot, MfsNode* node) {
    int count = 0;
    if (!c->refs) return;
    void** items = PtrListItemsCount(c->refs, &count);
    if (slot < count) items[slot] = node;
}

// Null stands alike for no list, a list too short and a slot not filled; MeasureUpdateText takes a
// null name slot as a request to rebuild.
MfsNode* Slot(ObjectRecord* o, int slot) {
    PtrList refs = MeasureDataOf(o)->text.refs;
    int count = 0;
    if (!refs) return nullptr;
    void** items = PtrListItemsCount(refs, &count);
    return slot < count ? static_cast<MfsNode*>(items[slot]) : nullptr;
}

// False also when the dimensions of a calculation are in error, so that no unit is shown beside
// it.
bool ShowsUnit(ObjectRecord* o) {
    int d = 0, a = 0, error = 0;
    MeasureUnitPowers(o, &d, &a, &error);
    return (d != 0 || a != 0) && !error;
}

int ParseWith(const char* templ, MfsParseContext* context, MfsNode* parent, MfsNode** out) {
    return MfsParseTemplate(templ, static_cast<int>(std::strlen(templ)), context, parent, out);
}

// Expands the placeholders of the measurement templates and passes those it doesn't know to the
// general MfsPlaceholderExpand. They nest: C contains =, V and, if there is a unit, u, which in
// turn contains U. Results up to MfsParsePartial count as success, so the order of the result
// codes matters.
int MeasureTextPlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                           MfsParseContext* context) {
    auto* c = reinterpret_cast<MeasureContext*>(context);
    ObjectRecord* o = c->base.object;
    MeasureData* m = MeasureDataOf(o);
    *node = nullptr;
    if (length <= 0) return MfsParseSyntax;
    const char key = content[0];
    if (length == 1) {
        switch (key) {
        // A text that shows just the value gets an empty node here, so the template keeps its
        // shape in each label mode.
        case '=':
            *node = m->labelMode == MeasureLabelValueOnly ? MfsNodeNew(MfsKindEmpty, parent, 0)
                                                          : MfsNewText(parent, " = ", 3);
            return *node ? MfsParseOk : MfsParseNoMemory;
        case 'C': {
            const char* templ = ShowsUnit(o) ? "<?1<H<%=><%V><%u>>>" : "<?1<H<%=><%V>>>";
            const int r = ParseWith(templ, context, parent, node);
            if (r <= MfsParsePartial) Keep(c, MeasureSlotValueChoice, *node);
            return r;
        }
        case 'N': {
            int mode = m->labelMode;
            // A given of a custom tool shows its object label whatever mode is stored.
            if (o->toolGiven != -1) mode = MeasureLabelObject;
            int r = MfsParseOk;
            switch (mode) {
            case MeasureLabelTemplate: {
                char templ[256];
                const int n = PortLoadListString(6, m->nameTemplate, templ);
                if (n == 0) return MfsParseSyntax;
                r = MfsParseTemplate(templ, n, context, parent, node);
                break;
            }
            case MeasureLabelValueOnly:
                *node = MfsNodeNew(MfsKindEmpty, parent, 0);
                break;
            case MeasureLabelCustom:
                *node = m->customName ? MfsCopySubtree(m->customName) : nullptr;
                if (*node) MfsAppendChild(parent, *node);
                break;
            case MeasureLabelObject:
                *node = MfsObjectLabel(o, parent, -1, 0);
                break;
            default:
                return MfsParseSyntax;
            }
            if (r > MfsParsePartial) return r;
            if (!*node) return MfsParseNoMemory;
            Keep(c, MeasureSlotName, *node);
            return r;
        }
        case 'U': {
            int d = 0, a = 0, error = 0;
            MeasureUnitPowers(o, &d, &a, &error);
            *node = MfsUnits(a, d, parent, 1);
            return *node ? MfsParseOk : MfsParseNoMemory;
        }
        case 'V': {
            // Without slots, as in a given or in TemplateTree, there is nowhere to keep a live
            // value, so an empty text node takes its place.
            if (!c->refs) {
                *node = MfsNodeNew(MfsKindText, parent, 0);
                return *node ? MfsParseOk : MfsParseNoMemory;
            }
            return ValueSlotCreate(c->refs, MeasureSlotValue, parent, node) ? MfsParseOk
                                                                            : MfsParseNoMemory;
        }
        case 'u': {
            const int r = ParseWith("<?1<%U>>", context, parent, node);
            if (r <= MfsParsePartial) Keep(c, MeasureSlotUnitChoice, *node);
            return r;
        }
        default:
            break;
        }
    }
    if (key == 'M' && length >= 2) {
        MfsNode* label = nullptr;
        // Expanded without a parent, because the prefix below may still wrap the label in another
        // node; the finished label is attached to the row afterwards.
        const int r = MfsPlaceholderExpand(&label, content + 1, length - 1, nullptr, context);
        if (r > MfsParsePartial) return r;
        // The last character says whose label is meant: 0 is the measurement itself, 1 its first
        // parent, 2 its second. A label derived from that object's own parents gets a prefix.
        const int digit = content[length - 1] - '0';
        ObjectRecord* target = digit == 0 ? o : ObjParent(o, digit - 1);
        if (target && target->label.level == LabelLevelFromParents) {
            char m1[16];
            const int n = PortLoadListStringN(7, 1, m1, sizeof m1);
            label = MfsPrefixText(m1, n, label);
            if (!label) return MfsParseNoMemory;
        }
        MfsAppendChild(parent, label);
        *node = label;
        return r;
    }
    return MfsPlaceholderExpand(node, content, length, parent, context);
}

void ContextInit(MeasureContext* c, ObjectRecord* o) {
    MfsObjectContextInit(&c->base, o, MeasureTextPlaceholder);
    // A given of a custom tool gets no slot list, so Keep does nothing for it.
    c->refs = o->toolGiven == -1 ? MeasureDataOf(o)->text.refs : 0;
}

} // namespace

namespace {
// The style common to the whole text becomes the object's own (the fields the text varies in
// are left as they were).
void AdoptCommonStyle(ObjectRecord* object) {
    MeasureData* m = MeasureDataOf(object);
    if (!m->text.tree) return;
    ViewCanvas* record = MfsGetDC(CurrentSketch, nullptr);
    MfsPort port;
    std::memset(&port, 0, sizeof port);
    port.device = record;
    port.style = m->text.style;
    // The caret count of the root is the end of the range examined below, so it has to be current
    // first.
    MfsUpdateCaretCounts(m->text.tree);
    MfsStyle common;
    MfsCommonStyleRange(&m->text.tree, &port, 0, m->text.tree->box.caretCount, &common);
    MfsReleaseDC();
    MfsStyle adopted;
    std::memcpy(adopted.attr, ObjTextStyle(object), sizeof adopted.attr);
    for (int i = 0; i < MfsStyleCount; ++i)
        if (common.attr[i]) adopted.attr[i] = common.attr[i];
    ObjSetTextStyle(object, adopted.attr);
}
} // namespace

// Parses a new tree and puts it in place of the old one when that has succeeded. On failure the
// old tree stays and the slots are left empty, so the next update tries again.
void MeasureBuildText(ObjectRecord* object) {
    MeasureData* m = MeasureDataOf(object);
    // While this is set MeasureCompute returns at once, so a recompute set off by the parsing
    // can't work on slots that are half filled.
    m->text.rebuilding = 1;
    // The slots point into the old tree, so they are emptied before the new nodes are noted.
    TextObjClearRefs(object);
    MeasureContext context;
    ContextInit(&context, object);
    MfsNode* tree = nullptr;
    const char* templ = "<H<%N><%1xC>>";
    const int r = MfsParseN(&tree, templ, std::strlen(templ), &context.base.parse);
    if (r > MfsParsePartial || !tree) {
        MfsNodeFree(tree);
        TextObjClearRefs(object);
        m->text.rebuilding = 0;
        return;
    }
    MfsNodeFree(m->text.tree);
    m->text.tree = MfsNormalize(tree, &m->text.style);
    if (CurrentSketch) {
        m->distanceUnitAtBuild = CurrentSketch->distanceUnit;
        m->angleUnitAtBuild = CurrentSketch->angleUnit;
        int d = 0, a = 0, error = 0;
        MeasureUnitPowers(object, &d, &a, &error);
        // A pure angle in radians is shown as a multiple of pi: MeasureUpdateText turns 1.5708
        // into 0.5, and the unit supplies the pi.
        m->radiansAsPi = CurrentSketch->angleUnit == UnitRadians && d == 0 && a == 1 && !error;
    }
    m->text.rebuilding = 0;
}

// Brings the text in line with the value just computed. Normally the value slot alone is
// rewritten; the whole tree is built again when its name slot is empty or when a unit it shows has
// changed.
int MeasureUpdateText(ObjectRecord* object) {
    MeasureData* m = MeasureDataOf(object);
    if (!m->text.refs) return 0;
    bool rebuilt = false;
    if (!Slot(object, MeasureSlotName)) {
        MeasureBuildText(object);
        rebuilt = true;
    } else if (CurrentSketch && (CurrentSketch->distanceUnit != m->distanceUnitAtBuild ||
                                 CurrentSketch->angleUnit != m->angleUnitAtBuild)) {
        // A text without a unit looks the same after a change of units, so it is enough to note
        // the new ones.
        if (Slot(object, MeasureSlotUnitChoice)) {
            MeasureBuildText(object);
            rebuilt = true;
        } else {
            m->distanceUnitAtBuild = CurrentSketch->distanceUnit;
            m->angleUnitAtBuild = CurrentSketch->angleUnit;
        }
    }
    if (m->defined) {
        const double value = m->radiansAsPi ? m->value * kOneOverPi : m->value;
        ValueToMfs(m->text.refs, MeasureSlotValue, value, m->precision, ValueStylePlain);
    } else {
        char undefined[64];
        PortLoadListStringN(7, 2, undefined, sizeof undefined);
        ValueSlotSetString(m->text.refs, MeasureSlotValue, undefined);
    }
    // An undefined measurement hides its unit.
    if (MfsNode* units = Slot(object, MeasureSlotUnitChoice))
        MfsChoiceSet(units, m->defined ? 1 : 0);
    // This choice encloses the value and the unit, so it is refreshed after both have been changed
    // and before the text is laid out.
    if (MfsNode* choice = Slot(object, MeasureSlotValueChoice)) MfsChoiceRefresh(choice, 1);
    ObjRelayoutText(object, 0);
    // Needed after a rebuild, when the styles within the text may no longer match the object's
    // own.
    if (rebuilt) AdoptCommonStyle(object);
    return 0;
}

int MeasureCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    MeasureData* m = MeasureDataOf(object);
    if (m->text.rebuilding) return 0;
    int cls = MeasureClassOf(object, nullptr);
    // Productions that leave the class to the object go to the calculation routine here, functions
    // included; the function row of the table has none.
    if (ProductionIsValid(object->production) &&
        ProductionTable[object->production].measure == MeasureClassByObject)
        cls = MeasureClassCalculation;
    if (cls < 0 || cls >= MeasureClassCount || !MeasureComputeTable[cls].routine) return 0;
    const int status = MeasureComputeTable[cls].routine(object, parents);
    // The value is stored by now; what can be skipped is the work on the text.
    if (ObjCanSkipCompute(object)) return status;
    MeasureUpdateText(object);
    return status;
}

// Takes over customName. A previous custom name is freed first, so the object's own name tree must
// not be passed back in; hand over a copy.
void MeasureSetLabelMode(ObjectRecord* object, int mode, MfsNode* customName) {
    MeasureData* m = MeasureDataOf(object);
    const int old = m->labelMode;
    if (old == MeasureLabelCustom) {
        MfsNodeFree(m->customName);
        m->customName = nullptr;
    }
    m->customName = customName;
    m->labelMode = mode;
    // A custom name may differ although the mode is the same, so that mode goes through the update
    // each time. Clearing the slots makes the recompute build the text anew, and the change is
    // then passed on to objects that use this label.
    if (mode != old || mode == MeasureLabelCustom) {
        TextObjClearRefs(object);
        if (object->toolGiven == -1) ObjRecompute(object);
        LabelPropagate(object);
    }
}

void MeasureUseTemplateName(ObjectRecord* object) {
    MeasureSetLabelMode(object, MeasureLabelTemplate, nullptr);
}
void MeasureUseValueOnly(ObjectRecord* object) {
    MeasureSetLabelMode(object, MeasureLabelValueOnly, nullptr);
}
void MeasureUseLabelName(ObjectRecord* object) {
    MeasureSetLabelMode(object, MeasureLabelObject, nullptr);
}

// ---- what a measurement offers to merged texts and tables ---------------------------------

int MeasureProviderAlways(ObjectRecord*) { return 1; }
// The formats are 0 the value with its unit, 1 the whole text, 2 the name from the template and 3
// the label.
int MeasureProviderFormatCount(ObjectRecord*) { return 4; }

// The value follows every recompute; the whole text and the names follow label changes.
void MeasureProviderFormatInfo(ObjectRecord*, int format, int* followsValue, int* followsNames) {
    // An unknown format counts as the whole text, in agreement with the default case of
    // MeasureProviderText.
    if (format < 0 || format > 3) format = 1;
    *followsValue = format <= 1;
    *followsNames = format >= 1;
}

namespace {
MfsNode* ValueTree(ObjectRecord* object) {
    MeasureData* data = MeasureDataOf(object);
    if (!data->defined) return MfsFromPlainText("undefined", 9, 0);
    MfsNode* value = ValueToNewMfs(CurrentSketch, data->value, data->precision);
    if (!value || !ShowsUnit(object)) return value;
    int distance = 0, angle = 0, error = 0;
    MeasureUnitPowers(object, &distance, &angle, &error);
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) {
        // The value isn't attached to a row yet, so it has to be freed on its own.
        MfsNodeFree(value);
        return nullptr;
    }
    MfsAppendChild(row, value);
    MfsUnits(angle, distance, row, data->radiansAsPi);
    return row;
}

MfsNode* LabelTree(ObjectRecord* object) {
    int length = 0;
    const char* label = LabelGetText(object, LabelLevelMeasureName, &length);
    return MfsLabelWithSubscript(label ? label : "", label ? length : 0, -1);
}

// The name template alone, whatever the label mode; without a template, the label.
MfsNode* TemplateTree(ObjectRecord* object) {
    char templ[256];
    const int n = PortLoadListString(6, MeasureDataOf(object)->nameTemplate, templ);
    if (n <= 0) return LabelTree(object);
    MeasureContext context;
    ContextInit(&context, object);
    context.refs = 0; // the object's own text keeps its slots
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    MfsNode* tree = nullptr;
    if (MfsParseTemplate(templ, n, &context.base.parse, row, &tree) > MfsParsePartial) {
        MfsNodeFree(row);
        return nullptr;
    }
    // The parsed nodes hang from the row, so the row is the result, and freeing it above disposes
    // of a partial parse as well.
    return row;
}
} // namespace

MfsNode* MeasureProviderText(ObjectRecord* object, int format, int* recompose, int* flatten,
                             int* ownStyle, MfsStyle* style, int* isCopy) {
    // Formats 0, 2 and 3 return a tree made for the caller. The default returns the object's live
    // tree with isCopy 0, which must not be freed or changed, and which a later rebuild replaces.
    MeasureData* data = MeasureDataOf(object);
    *recompose = *flatten = *ownStyle = 0;
    *isCopy = 1;
    *style = data->text.style;
    switch (format) {
    case 0:
        return ValueTree(object);
    case 2:
        return TemplateTree(object);
    case 3:
        return LabelTree(object);
    default:
        *ownStyle = 1;
        *isCopy = 0;
        return data->text.tree;
    }
}

const TextProvider* MeasureLabelFormats() {
    static const TextProvider table = {MeasureProviderAlways, MeasureProviderFormatCount,
                                       MeasureProviderFormatInfo, MeasureProviderText};
    return &table;
}

MfsNode* MeasureLabelText(ObjectRecord* object, MfsNode* parent) {
    MeasureData* m = MeasureDataOf(object);
    // In this mode the name part of the text is empty, so the automatic label is used instead.
    if (m->labelMode == MeasureLabelValueOnly) {
        int n = 0;
        const char* text = LabelGetText(object, LabelLevelAuto, &n);
        return MfsNewText(parent, text, n);
    }
    // The name tree alone; the text's own name slot is put back afterwards.
    MfsNode* kept = Slot(object, MeasureSlotName);
    MeasureContext context;
    ContextInit(&context, object);
    MfsNode* tree = nullptr;
    const int r = ParseWith("<%N>", &context.base.parse, parent, &tree);
    if (context.refs) Keep(&context, MeasureSlotName, kept);
    return r <= MfsParsePartial ? tree : nullptr;
}

void MeasureTextBounds(ObjectRecord* object) {
    MeasureData* m = MeasureDataOf(object);
    int width = 0, overhang = 0, ascent = 0, descent = 0;
    // Always laid out afresh: the values inside change without marking the tree.
    TextMeasureTree(m->text.tree, &m->text.style, true, &width, &overhang, &ascent, &descent);
    // The top left corner stays where it is; the right and bottom edges follow from the size of
    // the text plus a margin on both sides.
    object->bounds.right =
        static_cast<int16_t>(object->bounds.left + width + overhang + 2 * DrawMetrics.valueMarginH);
    object->bounds.bottom =
        static_cast<int16_t>(object->bounds.top + ascent + descent + 2 * DrawMetrics.valueMarginV);
}

namespace {
// Typed numbers: their tokens compiled as a calculation without parents, then evaluated.
bool EvaluateTypedTokens(uint16_t** tokens, int count, double* value) {
    ExprTokenString string;
    string.kind = ExprKindCalculation;
    string.count = count;
    string.tokens = *tokens;
    ExprCode code;
    ExprParentList used;
    int errorPos = 0;
    const int r = ExprCompile(&string, nullptr, 0, nullptr, &code, &used, &errorPos);
    *tokens = string.tokens; // the compiler may have replaced the array
    bool ok = false;
    if (r == ExprOk) ok = ExprEvaluate(&code, nullptr, 0, value) == 1;
    // The code and the parent list are released whether or not the compilation succeeded.
    ExprCodeFree(&code);
    ExprParentListFree(&used);
    return ok;
}

} // namespace

int MeasureValueLabelMode(ObjectRecord* object) {
    return object->kind == KindMeasure || object->kind == KindCalc
               ? MeasureDataOf(object)->labelMode
               : MeasureLabelObject;
}

namespace {
// Free objects are not computed; a free calculation is computed by the calculations' routine.
int IndependentCompute(ObjectRecord* o, ObjectRecord* const* parents) {
    if (o->kind != KindCalc) return 0;
    return CalcComputeValue(o, parents);
}

// The value objects that expressions and value-driven objects read.
bool HasValue(ObjectRecord* o) { return o && o->kind == KindMeasure; }

int ValueOf(ObjectRecord* o, double* out) {
    // The stored number is written out even when the result is 0, so the caller must go by the
    // result.
    if (!HasValue(o)) return 0;
    const MeasureData* d = MeasureDataOf(o);
    *out = d->value;
    return d->defined && o->exists ? 1 : 0;
}

bool NoExpression(ObjectRecord*, ExprObjectView*) { return false; }

const ExprObjectOps kValueOps = {HasValue, ValueOf, NoExpression, MeasureUnitPowers,
                                 MeasureObjectLabelText};
} // namespace

// Copies the label, cut to fit and ended with a zero, and returns the number of bytes copied: with
// size 5 a label of 8 bytes gives 4 and the zero. A size of 0 or less leaves the buffer alone.
int MeasureObjectLabelText(ObjectRecord* o, char* buffer, int size) {
    if (size <= 0) return 0;
    int length = 0;
    const char* text = LabelText(o, &length);
    if (!text) length = 0;
    if (length >= size) length = size - 1;
    if (length > 0) std::memcpy(buffer, text, size_t(length));
    buffer[length] = 0;
    return length;
}

void MeasureRegister() {
    ObjSetKindDataSize(KindMeasure, sizeof(MeasureData));
    KindRoutines k;
    k.init = MeasureInit;
    k.destroy = MeasureFree;
    k.textInterface = &TextKindInterfaceTable;
    k.record = MeasureSerialize;
    k.printDraw = TextObjPrintDraw;
    k.textAfterPrint = TextObjRelayoutAfterPrint;
    KindRegister(KindMeasure, k);
    KindRegisterTextLayout(TextClassValue, MeasureTextBounds);
    ProductionRoutines p;
    p.compute = MeasureCompute;
    for (int row = 0; row < ProdCount; ++row) {
        // Each measurement production gets the same compute routine, which finds the class again
        // on every call. A new production therefore needs its rows in the tables but no
        // registration of its own.
        const int cls = ProductionTable[row].measure;
        if (cls < MeasureClassCount && ProductionTable[row].kind == KindMeasure)
            ProductionRegister(row, p);
    }
    CoreHooksTable.evaluateTypedNumber = EvaluateTypedTokens;
    ProductionRoutines independent;
    independent.compute = IndependentCompute;
    ProductionRegister(ProdIndependent, independent);
    ExprSetObjectOps(&kValueOps);
}

// ---- the stored record -------------------------------------------------------------------

int MeasureRecordWriteParts(MfsNode* name, int x, int y, int labelMode, int precision,
                            int docVersion, bool handheld, uint8_t* out) {
    MfsNode* empty = nullptr;
    // The text part of the record carries the custom name where the format has room for one;
    // otherwise an empty node is written in its place.
    MfsNode* tree = labelMode == MeasureLabelCustom && docVersion > 2 && !handheld ? name : nullptr;
    if (!tree) {
        empty = MfsNodeNew(MfsKindEmpty, nullptr, 0);
        if (!empty) return -1;
        tree = empty;
    }
    const int text = TextRecordWrite(tree, x, y, docVersion, handheld, out);
    // Frees the node made here, if there is one; the name still belongs to the caller.
    MfsNodeFree(empty);
    if (text < 0) return -1;
    if (out) {
        uint8_t* at = out + text;
        if (handheld) {
            // The handheld tail: name length 0, an unused field, the template flag set, and the
            // precision limited to 4. Read back, it gives the template name.
            LePutU16(at, 0);
            LePutU16(at + 2, 0);
            LePutU16(at + 4, 1);
            LePutU16(at + 6, static_cast<unsigned>(precision < 4 ? precision : 4));
        } else {
            // The newer tail starts with its own length, 6, which counts the length field, the
            // label mode and the precision. The last two bytes are padding.
            LePutU16(at, 6);
            LePutU16(at + 2, static_cast<unsigned>(labelMode));
            LePutU16(at + 4, static_cast<unsigned>(precision));
            LePutU16(at + 6, 0);
        }
    }
    return text + 8;
}

int MeasureRecordWrite(ObjectRecord* object, int docVersion, bool handheld, uint8_t* out) {
    MeasureData* m = MeasureDataOf(object);
    return MeasureRecordWriteParts(m->customName, object->bounds.left, object->bounds.top,
                                   m->labelMode, m->precision, docVersion, handheld, out);
}

// Fills out from a stored record and returns 0, or an error: 35 when the data is too short, 100
// when memory runs out. The text part comes first, and its end tells where the tail starts.
int MeasureRecordRead(const uint8_t* in, int available, int docVersion, bool handheld,
                      TextCreationRecord* out) {
    int end = 0;
    if (const int status = TextRecordRead(in, available, docVersion, handheld, out, &end))
        return status;
    const uint8_t* at = in + end;
    const int rest = available - end;
    int mode = MeasureLabelTemplate;
    int precision = 0;
    const bool old = handheld || docVersion <= 2;
    if (old) {
        // {[block length], name length, -, template flag, precision}
        const int skip = !handheld && docVersion == 2 ? 2 : 0;
        if (rest < skip + 8) return 35;
        const int nameLength = static_cast<int>(LeGetU16(at + skip));
        const bool templateName = LeGetU16(at + skip + 4) != 0;
        precision = static_cast<int>(LeGetU16(at + skip + 6));
        if (templateName) {
            mode = MeasureLabelTemplate;
        } else {
            // The stored text, cut to the name length and stripped of blanks and "=".
            MfsWriteOptions plain{};
            plain.flags = MfsWritePlain;
            int n = 0;
            char* text = out->tree ? MfsWriteAlloc(out->tree, &plain, &n) : nullptr;
            if (n > nameLength) n = nameLength;
            // What remains after trimming only decides the mode: "m = " leaves "m", a custom name,
            // while " = " leaves nothing and means the value alone.
            while (n > 0 && text && (text[n - 1] == ' ' || text[n - 1] == '='))
                --n;
            MemFree(text);
            mode = n > 0 ? MeasureLabelCustom : MeasureLabelValueOnly;
        }
    } else {
        if (rest < 6) return 35;
        mode = static_cast<int>(LeGetU16(at + 2));
        precision = static_cast<int>(LeGetU16(at + 4));
    }
    // Values beyond the known range are brought back to its end: a precision of 9 becomes 5 and a
    // label mode of 7 becomes 3.
    out->precision = precision < 5 ? precision : 5;
    out->labelMode = mode < 3 ? mode : 3;
    out->customName = nullptr;
    if (out->labelMode == MeasureLabelCustom) {
        // The stored text is the name itself, so the tree moves over and an empty one replaces it,
        // leaving each tree with one owner. If that fails, the name remains in out for the caller
        // to release.
        out->customName = out->tree;
        out->tree = MfsNodeNew(MfsKindEmpty, nullptr, 0);
        if (!out->tree) return 100;
    }
    return 0;
}

// Finds the length of a record without building it. The end is 0 on each failure, and a record
// that would run past the available bytes is refused with 35.
int MeasureSerializedSize(const uint8_t* in, int available, bool fileForm, int docVersion,
                          bool handheld, int* end) {
    *end = 0;
    int text = 0;
    if (const int status = TextRecordSize(in, available, handheld, &text)) return status;
    int block = 6;
    // The oldest and the handheld records have a fixed tail of 8 bytes; later ones in a file state
    // the length of theirs.
    if (fileForm && (handheld || docVersion <= 1)) {
        block = 8;
    } else if (fileForm) {
        if (text + 2 > available) return 35;
        block = static_cast<int>(LeGetU16(in + text));
        // At least the length, the label mode and the precision.
        if (block < 6) return 35;
    }
    // Rounded up to a multiple of 4: a text of 40 bytes with a block of 6 gives 48, the same as
    // the 40 + 8 bytes that MeasureRecordWriteParts produces.
    const int size = (text + block + 3) & ~3;
    if (size > available) return 35;
    *end = size;
    return 0;
}

int MeasureSerialize(StreamField* field) { return TextKindTransfer(field, true); }
