// The transformation classes, the evaluation of an image's parameters, the point-array maps,
// the compute routine of the image productions and the inverse used by drags.
#include "engine/objects/transform.h"

#include "engine/core/geometry.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstring>

// clang-format off
const XformClassDef XformClassTable[kXformClassCount] = {
//   kind                flags    parents  block words  version-1 words
    {XformKindTranslate, 0x400,   3, 0,  0}, //  0 ProdTranslateByVector
    {XformKindTranslate, 0x6000,  1, 12, 4}, //  1 ProdTranslateXYFixed
    {XformKindTranslate, 0x2100,  2, 6,  2}, //  2 ProdTranslateXFixedYValue
    {XformKindTranslate, 0x4080,  2, 6,  2}, //  3 ProdTranslateXValueYFixed
    {XformKindTranslate, 0x180,   3, 0,  0}, //  4 ProdTranslateXYValues
    {XformKindTranslate, 0xA800,  1, 14, 6}, //  5 ProdTranslatePolarFixed
    {XformKindTranslate, 0xA008,  4, 6,  2}, //  6 ProdTranslateFixedAngle3Pts
    {XformKindTranslate, 0xA004,  2, 6,  2}, //  7 ProdTranslateFixedAngleValue
    {XformKindTranslate, 0x8880,  2, 8,  4}, //  8 ProdTranslateValueAngleFixed
    {XformKindTranslate, 0x8088,  5, 0,  0}, //  9 ProdTranslateValueAngle3Pts
    {XformKindTranslate, 0x8084,  3, 0,  0}, // 10 ProdTranslateValueAngleValue
    {XformKindRotate,    0x801,   2, 8,  4}, // 11 ProdRotateFixed
    {XformKindRotate,    0x9,     5, 0,  0}, // 12 ProdRotateAngle3Pts
    {XformKindRotate,    0x5,     3, 0,  0}, // 13 ProdRotateAngleValue
    {XformKindDilate,    0x1001,  2, 2,  2}, // 14 ProdDilateFixed
    {XformKindDilate,    0x41,    4, 0,  0}, // 15 ProdDilateSegmentRatio
    {XformKindDilate,    0x21,    5, 0,  0}, // 16 ProdDilatePointRatio
    {XformKindDilate,    0x11,    3, 0,  0}, // 17 ProdDilateValue
    {XformKindReflect,   0x2,     2, 0,  0}, // 18 ProdReflect
    {XformKindRotate,    0x10000, 0, 2,  0}, // 19 ProdUnitPointYSquare
    {XformKindCopy,      0,       0, 0,  0}, // 20 ProdParamColor
};
// clang-format on

const KindMapFn PointTransforms[5] = {XformTranslate, XformRotate, XformDilate, XformReflect,
                                      XformCopy};

// The production's xform column holds the row number. Any number outside 0 to 20 marks a
// production that is no transformation and gives null, so callers test the result before using the
// row.
const XformClassDef* XformClassOf(int production) {
    if (!ProductionIsValid(production)) return nullptr;
    const int c = ProductionTable[production].xform;
    return c >= 0 && c < kXformClassCount ? &XformClassTable[c] : nullptr;
}

bool XformIsReflection(int production) {
    const XformClassDef* row = XformClassOf(production);
    return row && row->kind == XformKindReflect;
}

// ---- point-array maps -----------------------------------------------------------------------

namespace {
constexpr double kPi = 3.141592653589793;

// Into (-pi, pi].
double Normalise(double a) {
    // One correction each way is enough only for angles within a turn of the range: 3 pi / 2
    // becomes -pi / 2, and -pi itself becomes pi. Callers pass a direction plus at most one and a
    // half turns or two half-turn angles, not an arbitrary sum.
    if (a > kPi) a -= 2 * kPi;
    if (a <= -kPi) a += 2 * kPi;
    return a;
}

void CopyValues(const double* source, double* target, int count) {
    // The count convention of the maps: n points take 2n doubles, while a length (0) or a
    // direction (-1) takes a single one.
    const int n = count > 0 ? 2 * count : 1;
    if (source != target) std::memmove(target, source, sizeof(double) * size_t(n));
}
} // namespace

void XformTranslate(const double* source, double* target, int count, const TransformParams* p) {
    // Moving a figure changes neither its lengths nor its directions, so both pass through
    // unchanged.
    if (count <= 0) {
        target[0] = source[0];
        return;
    }
    for (int i = 0; i < count; ++i) {
        target[2 * i] = source[2 * i] + p->dx;
        target[2 * i + 1] = source[2 * i + 1] + p->dy;
    }
}

void XformRotate(const double* source, double* target, int count, const TransformParams* p) {
    const double s = p->sine, c = p->cos;
    // Lengths survive a rotation, and a cosine of exactly 1 is the identity. Copying returns the
    // source values bit for bit instead of passing them through a subtraction and addition of the
    // centre.
    if (count == 0 || c == 1.0) {
        CopyValues(source, target, count);
        return;
    }
    if (count < 0) {
        // The angle is recovered from sine and cosine. The exact cases come first because a
        // quarter turn would divide by a cosine of 0. Elsewhere atan covers only the half with a
        // positive cosine, so pi is added for the other: sine 0.5 and cosine -0.866 give -0.524 +
        // 3.142 = 2.618, which is 150 degrees.
        double a = source[0];
        if (s == 1.0)
            a += kPi / 2;
        else if (s == -1.0)
            a -= kPi / 2;
        else if (c == -1.0)
            a += kPi;
        else
            a += std::atan(s / c) + (c < 0 ? kPi : 0.0);
        target[0] = Normalise(a);
        return;
    }
    // Quarter and half turns are exact.
    for (int i = 0; i < count; ++i) {
        // Both coordinates are read before either is written, which is what lets source and target
        // be the same array. With centre (10, 10) and sine 1, the point (13, 10) has x = 3, y = 0
        // and lands on (10, 13).
        const double x = source[2 * i] - p->cx, y = source[2 * i + 1] - p->cy;
        double nx, ny;
        if (s == 1.0) {
            nx = p->cx - y;
            ny = p->cy + x;
        } else if (s == -1.0) {
            nx = p->cx + y;
            ny = p->cy - x;
        } else if (c == -1.0) {
            nx = 2 * p->cx - source[2 * i];
            ny = 2 * p->cy - source[2 * i + 1];
        } else {
            nx = p->cx + c * x - s * y;
            ny = p->cy + c * y + s * x;
        }
        target[2 * i] = nx;
        target[2 * i + 1] = ny;
    }
}

void XformDilate(const double* source, double* target, int count, const TransformParams* p) {
    // A negative ratio is a half turn as well: lengths stay positive, directions turn round.
    if (count < 0) {
        target[0] = p->ratio < 0 ? Normalise(source[0] + kPi) : source[0];
        return;
    }
    if (count == 0) {
        target[0] = source[0] * std::fabs(p->ratio);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // The same formula serves both signs of the ratio: about centre (0, 0) with ratio -2, the
        // point (1, 3) goes to (-2, -6), on the far side of the centre.
        target[2 * i] = p->cx + p->ratio * (source[2 * i] - p->cx);
        target[2 * i + 1] = p->cy + p->ratio * (source[2 * i + 1] - p->cy);
    }
}

void XformReflect(const double* source, double* target, int count, const TransformParams* p) {
    if (count == 0) {
        target[0] = source[0];
        return;
    }
    if (count < 0) {
        const double t = source[0];
        const GeomPoint p0{p->m0x, p->m0y}, p1{p->m1x, p->m1y};
        // The direction is made into a point 100 units from the mirror's first point, so that the
        // angle routine can measure from it to the mirror. Going twice that angle ends as far
        // beyond the mirror as the direction began before it: t = 0 and phi = pi / 6 give pi / 3.
        const GeomPoint arm{p0.x + 100 * std::cos(t), p0.y + 100 * std::sin(t)};
        double phi = 0;
        GeomAngleAtVertex(arm, p0, p1, &phi, nullptr, nullptr, nullptr, nullptr);
        target[0] = Normalise(t + 2 * phi);
        return;
    }
    const double dx = p->m1x - p->m0x, dy = p->m1y - p->m0y;
    const double d2 = dx * dx + dy * dy;
    for (int i = 0; i < count; ++i) {
        const double x = source[2 * i], y = source[2 * i + 1];
        // e is the position of the perpendicular foot along the mirror, 0 at the first defining
        // point and 1 at the second. The image is twice the foot minus the point: for a mirror
        // from (0, 0) to (10, 0), the point (3, 4) has e = 0.3, foot (3, 0) and image (3, -4).
        const double e = (dx * (x - p->m0x) + dy * (y - p->m0y)) / d2;
        target[2 * i] = 2 * (p->m0x + e * dx) - x;
        target[2 * i + 1] = 2 * (p->m0y + e * dy) - y;
    }
}

// The parameters are ignored, so a caller may pass null for them, as the parametric colour does.
void XformCopy(const double* source, double* target, int count, const TransformParams*) {
    CopyValues(source, target, count);
}

bool XformUsableValue(const ObjectRecord* o, double* v) {
    // The order matters: the object is tested before its value is asked for, and the value is
    // tested for infinity and NaN only once it has been obtained. On a false result the value must
    // not be used.
    return o && o->exists && CalcObjectValue(o, v) && std::isfinite(*v);
}

// Value parents are plain numbers, so the sketch's unit decides what they mean: 90 is a quarter
// turn in degrees but 90 radians otherwise. The fixed records carry their own sine, cosine and
// pixels and do not depend on this.
int XformSketchAngleUnit() { return CurrentSketch ? CurrentSketch->angleUnit : int{UnitRadians}; }
int XformSketchDistanceUnit() {
    return CurrentSketch ? CurrentSketch->distanceUnit : int{UnitPixels};
}

bool XformPointsCoincide(double ax, double ay, double bx, double by) {
    return std::hypot(bx - ax, by - ay) < 0.0004;
}

// ---- evaluation -----------------------------------------------------------------------------

namespace {
bool PointOf(const ObjectRecord* o, GeomPoint* p) {
    if (!o || !o->exists || o->kind != KindPoint) return false;
    *p = PointPosition(o);
    return true;
}

bool LineOf(const ObjectRecord* o, LineRecord* line) {
    // Straight objects and axes keep their line in the same data layout, so one accessor serves
    // both kinds.
    if (!o || !o->exists || (o->kind != KindStraight && o->kind != KindAxis)) return false;
    *line = StraightDataOf(o)->line;
    return true;
}

// A ratio of 0 flattens every image that is not a point.
bool RatioAllowed(double ratio, const ObjectRecord* image) {
    return ratio != 0 || image->kind == KindPoint;
}
} // namespace

int XformEvaluate(const ObjectRecord* image, ObjectRecord* const* parents, TransformParams* out) {
    const XformClassDef* row = XformClassOf(image->production);
    if (!row || !parents) return 0;
    int count = 0;
    ObjParents(image, &count);
    // The row's parent count is a minimum. The quarter-turn row states 0, yet its pre-image is
    // read below, so at least one parent is required separately.
    if (count < row->parents || (row->flags & XformQuarterTurn && count < 1)) return 0;

    // The output is reset to the identity first, so parameters that a class does not set have no
    // effect. A later failure leaves it partly filled, and it may be used only when 1 is returned.
    TransformParams& p = *out;
    p = TransformParams{};
    p.cos = 1;
    p.ratio = 1;
    // In a polar class the angle is the heading of a translation and not a rotation. The
    // references send it to local variables, so the angle steps below serve both cases and the
    // sine and cosine in the output stay those of no rotation.
    const bool polar = row->flags & XformPolar;
    double polarSine = 0, polarCos = 1;
    double& sine = polar ? polarSine : p.sine;
    double& cosine = polar ? polarCos : p.cos;

    if (row->flags & XformQuarterTurn) {
        GeomPoint origin;
        // The centre is not a parent of the image itself but the first parent of its pre-image. A
        // pre-image of ProdUnitPointX turns with sine -1, which takes a point at (cx + u, cy) to
        // (cx, cy - u), upwards on the screen; the other case turns the opposite way.
        if (!PointOf(ObjParent(parents[0], 0), &origin)) return 0;
        p.cx = origin.x;
        p.cy = origin.y;
        p.cos = 0;
        p.sine = parents[0]->production == ProdUnitPointX ? -1 : 1;
    }

    // Parent 0 is the pre-image, so the parameters start at 1. Each step takes its parents and
    // moves k on, which makes the order of these tests part of the parent layout: a rotation by
    // three points (flags 0x9) reads the centre at 1 and the angle's points at 2, 3 and 4.
    int k = 1;
    GeomPoint a, b, c;
    double v = 0;
    const uint32_t f = row->flags;
    if (f & XformCentre) {
        if (!PointOf(parents[k++], &a)) return 0;
        p.cx = a.x;
        p.cy = a.y;
    }
    if (f & XformMirror) {
        LineRecord line;
        if (!LineOf(parents[k++], &line)) return 0;
        p.m0x = line.x0;
        p.m0y = line.y0;
        p.m1x = line.x1;
        p.m1y = line.y1;
    }
    if (f & XformAngleValue) {
        if (!XformUsableValue(parents[k++], &v)) return 0;
        const double t = UnitsToRadians(v, XformSketchAngleUnit());
        // The sine is negated because y grows downwards on the screen: a user's angle of 90
        // degrees gives sine -1 and takes a point right of the centre to a place above it.
        sine = -std::sin(t);
        cosine = std::cos(t);
    }
    if (f & XformAngle3Pts) {
        if (!PointOf(parents[k], &a) || !PointOf(parents[k + 1], &b) ||
            !PointOf(parents[k + 2], &c))
            return 0;
        k += 3;
        if (!GeomAngleAtVertex(a, b, c, nullptr, nullptr, &cosine, &sine, nullptr)) return 0;
    }
    if (f & XformRatioValue) {
        if (!XformUsableValue(parents[k++], &v) || !RatioAllowed(v, image)) return 0;
        p.ratio = v;
    }
    if (f & XformRatio3Pts) {
        if (!PointOf(parents[k], &a) || !PointOf(parents[k + 1], &b) ||
            !PointOf(parents[k + 2], &c))
            return 0;
        k += 3;
        if (XformPointsCoincide(a.x, a.y, b.x, b.y)) return 0;
        // The ratio is the projection of a-c on a-b, measured in lengths of a-b, so it has a sign:
        // with a (0, 0), b (4, 0) and c (-2, 0) it is -8 / 16 = -0.5. The test above keeps the
        // divisor away from 0.
        const double bx = b.x - a.x, by = b.y - a.y;
        const double d2 = bx * bx + by * by;
        p.ratio = ((c.x - a.x) * bx + (c.y - a.y) * by) / d2;
        if (!RatioAllowed(p.ratio, image)) return 0;
    }
    if (f & XformRatioSegments) {
        LineRecord s1, s2;
        if (!LineOf(parents[k], &s1) || !LineOf(parents[k + 1], &s2)) return 0;
        k += 2;
        // Squared lengths are compared, so one root is enough: lengths 3 and 6 give sqrt(9 / 36) =
        // 0.5. Unlike the ratio from three points, this one cannot be negative.
        const double l1 = s1.dx * s1.dx + s1.dy * s1.dy, l2 = s2.dx * s2.dx + s2.dy * s2.dy;
        if (l2 == 0) return 0;
        p.ratio = std::sqrt(l1 / l2);
        if (!RatioAllowed(p.ratio, image)) return 0;
    }
    if (f & XformDistanceValue) {
        if (!XformUsableValue(parents[k++], &v)) return 0;
        // For a polar class this is the length of the vector, held in dx until the last step turns
        // it to its heading.
        p.dx = UnitsFromDistanceIndex(v, XformSketchDistanceUnit());
    }
    if (f & XformVerticalValue) {
        if (!XformUsableValue(parents[k++], &v)) return 0;
        // A positive vertical value means up, which is towards smaller y on the screen, so it is
        // negated.
        const double pixels = UnitsFromDistanceIndex(v, XformSketchDistanceUnit());
        p.dy = polar ? pixels : -pixels;
    }
    if (f & XformVector) {
        if (!PointOf(parents[k], &a) || !PointOf(parents[k + 1], &b)) return 0;
        k += 2;
        p.dx = b.x - a.x;
        p.dy = b.y - a.y;
    }

    // The fixed items of the parameter block, in flag order.
    int bytes = 0;
    const auto* block = static_cast<const uint8_t*>(ObjParamBytes(image, &bytes));
    // A short or absent block fails here, before any item is copied out. Rows without a block have
    // 0 words and pass with a null pointer. The items lie packed in the order of the tests: 32
    // bytes of angle and 24 of distance make the 14 words of the fixed polar row.
    if (bytes < int(row->blockWords) * 4 || (row->blockWords && !block)) return 0;
    if (f & XformFixedAngle) {
        XformAngleRecord r;
        std::memcpy(&r, block, sizeof r);
        block += sizeof r;
        // The record already stores the negated sine, so it is taken over without a change of
        // sign, unlike an angle from a value parent.
        sine = r.sine;
        cosine = r.cos;
    }
    if (f & XformFixedRatio) {
        double r;
        std::memcpy(&r, block, sizeof r);
        block += sizeof r;
        if (!RatioAllowed(r, image)) return 0;
        p.ratio = r;
    }
    if (f & XformFixedDistance) {
        XformDistanceRecord r;
        std::memcpy(&r, block, sizeof r);
        block += sizeof r;
        // Only the pixels count here; the record's value and unit are not consulted, so another
        // sketch unit does not move the image.
        p.dx = r.pixels;
    }
    if (f & XformFixedVertical) {
        XformDistanceRecord r;
        std::memcpy(&r, block, sizeof r);
        p.dy = polar ? r.pixels : -r.pixels;
    }
    if (polar) {
        // dy has to be computed first, since the next line overwrites the length in dx. A length
        // of 10 at 30 degrees (sine -0.5, cosine 0.866) becomes dx 8.66, dy -5.
        p.dy = polarSine * p.dx;
        p.dx = p.dx * polarCos;
    }
    return 1;
}

int XformApply(ObjectRecord* image, ObjectRecord* const* parents) {
    TransformParams p;
    const XformClassDef* row = XformClassOf(image->production);
    // A kind whose images cannot be mapped yet has none.
    if (!row || !KindSlotRoutine(image->kind, KindSlotTransform) ||
        !XformEvaluate(image, parents, &p)) {
        // The result code is 0 on success and failure alike. An undefined image shows only in its
        // cleared exists flag, which the steps above also test in parents, so images built on this
        // one become undefined too.
        image->exists = 0;
        return 0;
    }
    KindTransform(parents[0], image, image->kind, &p, PointTransforms[row->kind]);
    return 0;
}

// ---- drags ----------------------------------------------------------------------------------

void XformApplyInverse(int mode, ObjectRecord* image, ObjectRecord* const* parents,
                       TransformParams* drag) {
    TransformParams p;
    const XformClassDef* row = XformClassOf(image->production);
    if (!row) return;
    if (!XformEvaluate(image, parents, &p)) {
        image->exists = 0;
        return;
    }
    // For any other mode the drag is left as it was.
    if (mode != 0 && mode != 1 && mode != 2) return;
    // The inverse of each kind, as a transformation of the same kind.
    TransformParams q = p;
    // Turning back negates the sine and keeps the cosine, and a ratio of 4 is undone by 0.25. A
    // point image may have ratio 0, which has no inverse; 1 stands in for it, so the drag passes
    // unscaled.
    q.sine = -p.sine;
    q.ratio = p.ratio == 0 ? 1 : 1 / p.ratio;
    if (mode == 0) {
        // A drag vector goes through the linear part only.
        double v[2] = {drag->dx, drag->dy};
        // With the centre at the origin the maps act on a vector alone. A translation or a copy
        // has no linear part to undo, so the vector stays as it is.
        q.cx = q.cy = 0;
        switch (row->kind) {
        case XformKindRotate:
            XformRotate(v, v, 1, &q);
            break;
        case XformKindDilate:
            XformDilate(v, v, 1, &q);
            break;
        case XformKindReflect:
            // The mirror is shifted to pass through the origin with its direction kept, for the
            // same reason.
            q.m0x = q.m0y = 0;
            q.m1x = p.m1x - p.m0x;
            q.m1y = p.m1y - p.m0y;
            XformReflect(v, v, 1, &q);
            break;
        default:
            break;
        }
        drag->dx = v[0];
        drag->dy = v[1];
        return;
    }
    // For a rotating or dilating drag only the centre has to be carried back. Its angle and ratio
    // are the same in both frames, except that a mirror reverses the sense of the angle.
    double c[2] = {drag->cx, drag->cy};
    switch (row->kind) {
    case XformKindTranslate:
        c[0] -= p.dx;
        c[1] -= p.dy;
        break;
    case XformKindRotate:
        XformRotate(c, c, 1, &q);
        break;
    case XformKindDilate:
        XformDilate(c, c, 1, &q);
        break;
    case XformKindReflect:
        // A mirror turns the other way round.
        drag->sine = -drag->sine;
        // A reflection undoes itself, so the forward parameters serve here.
        XformReflect(c, c, 1, &p);
        break;
    default:
        break;
    }
    drag->cx = c[0];
    drag->cy = c[1];
}
