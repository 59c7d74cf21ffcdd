// Transformed images on the engine as start-up assembles it. Expected positions come from
// QTransform (y down, like sketch coordinates), so the maps are checked against an independent
// implementation of the same geometry.
#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/param_color.h"
#include "engine/objects/transform.h"
#include "tests/objects/objects_fixture.h"

#include <QPointF>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Degrees times this give radians, and radians divided by it give degrees; both directions are
// used below, since the C math functions take radians and QTransform::rotate takes degrees.
constexpr double kDeg = 3.141592653589793 / 180;

// Builds the raw bytes of an angle parameter. The angle argument is in degrees whatever the unit:
// AngleRecord(90, UnitRadians) stores pi/2 as the value with the same sine and cosine as
// AngleRecord(90). The sine is negated because y runs down while user angles count
// counter-clockwise, so 30 degrees gives a sine of -0.5 and a cosine of about 0.866.
Bytes AngleRecord(double degrees, uint32_t unit = UnitDegrees) {
    XformAngleRecord r{};
    const double t = degrees * kDeg;
    r.sine = -std::sin(t);
    r.cos = std::cos(t);
    r.value = unit == UnitRadians ? t : degrees;
    r.unit = unit;
    Bytes b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// The value equals the pixels here because the unit is pixels. The tests that change the unit
// patch the stored bytes or the sketch's own unit instead.
Bytes DistanceRecord(double pixels) {
    XformDistanceRecord r{};
    r.pixels = r.value = pixels;
    r.unit = UnitPixels;
    Bytes b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// A fixed ratio is a bare double in the block, with no unit or record around it.
Bytes Ratio(double ratio) {
    Bytes b(8);
    std::memcpy(b.data(), &ratio, 8);
    return b;
}

// The order of the parts is the layout of the block: horizontal before vertical distance for a
// rectangular translation, angle before distance for a polar one.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Packs parameter bytes into a pointer list, the form in which creation takes them. The size is
// rounded up to whole slots, so with 8-byte slots a 24-byte distance takes 3 and 20 bytes would
// take 3 as well. No bytes means the null list, which stands for a production without fixed
// parameters.
PtrList ToList(const Bytes& b) {
    if (b.empty()) return 0;
    const int slots = int((b.size() + kPtrSlot - 1) / kPtrSlot);
    PtrList l = 0;
    EXPECT_EQ(PtrListNew(slots, slots, &l), 1);
    // The copy below leaves the end of the last slot untouched when the bytes do not fill it, so
    // the slots are cleared first.
    std::memset(PtrListItems(l), 0, slots * kPtrSlot);
    std::memcpy(PtrListItems(l), b.data(), b.size());
    return l;
}

QPointF Q(const GeomPoint& p) { return {p.x, p.y}; }

// Rotation by a user angle (counted counter-clockwise on the screen) about c.
QTransform UserRotation(double degrees, QPointF c) {
    // QTransform applies the last call first: the point is moved so that c is the origin, turned,
    // and moved back. A positive QTransform angle turns clockwise when y runs down, hence the
    // minus. Turning (130, 70) by 90 about (100, 100) gives (70, 70).
    return QTransform().translate(c.x(), c.y()).rotate(-degrees).translate(-c.x(), -c.y());
}
// The centre stays fixed and a negative k puts the image on its far side: with k = -2 about (100,
// 100), (130, 70) goes to (40, 160).
QTransform Scaling(double k, QPointF c) {
    return QTransform().translate(c.x(), c.y()).scale(k, k).translate(-c.x(), -c.y());
}
// Reading the calls from the last to the first: the line is moved to the origin, turned onto the x
// axis, y is flipped, and the turn and move are undone. For the line from (100, 100) to (100, 40)
// the angle is -90 and x becomes 200 - x, so (130, 70) goes to (70, 70).
QTransform Mirror(QPointF p0, QPointF p1) {
    const double a = std::atan2(p1.y() - p0.y(), p1.x() - p0.x()) / kDeg;
    return QTransform()
        .translate(p0.x(), p0.y())
        .rotate(a)
        .scale(1, -1)
        .rotate(-a)
        .translate(-p0.x(), -p0.y());
}

// Shared figure for the tests: p, q and r form a right isosceles triangle with the right angle at
// p and legs of 60, and x is the midpoint of its long side. With round numbers like these the
// expected images can be worked out by hand. Moving a point in SetUp changes literals such as 160,
// 40 and 100 + 2 * 30 in the tests below.
class TransformTest : public objtest::ObjectsTest {
protected:
    // The base SetUp runs first because the next lines already use the sketch. The units are set
    // before the measurements are made, as the tests take their values as pixels and degrees.
    void SetUp() override {
        ObjectsTest::SetUp();
        sketch->angleUnit = UnitDegrees;
        sketch->distanceUnit = UnitPixels;
        p = Free(100, 100);
        q = Free(160, 100);
        r = Free(100, 40);
        x = Free(130, 70);
        pq = Make(ProdSegment, {p, q});
        qr = Make(ProdSegment, {q, r});
        pr = Make(ProdLine, {p, r});
        distance = Make(ProdMeasureDistance, {p, q});
        angle = Make(ProdMeasureAngle, {q, p, r});
        // |pq| / |qr| = 60 / 84.85, about 0.707. It becomes undefined when q and r coincide, which
        // the colour test uses.
        ratio = Make(ProdMeasureRatio, {pq, qr});
    }

    // An object without a value fails the test but does not stop it, and 0 is returned. EXPECT is
    // used because the ASSERT macros cannot stand in a function that returns a value.
    static double Value(const ObjectRecord* o) {
        double v = 0;
        EXPECT_TRUE(CalcObjectValue(o, &v));
        return v;
    }

    // The pre-image is the first parent, followed by what defines the map: centre, mirror, points
    // or measured values. Fixed parameters go in the block, in the order the production reads
    // them.
    ObjectRecord* Image(int production, std::initializer_list<ObjectRecord*> parents,
                        const Bytes& block = {}) {
        return Make(production, parents, ToList(block));
    }

    ObjectRecord *p, *q, *r, *x, *pq, *qr, *pr, *distance, *angle, *ratio;
};

// Each row of the table makes an image of x with one production and compares its position with the
// QTransform built from the same parameters. Fixed and measured parameters in one row differ, so a
// swap shows: a fixed 25 across and a measured 60 up must give (25, -60), not (60, -25).
TEST_F(TransformTest, EveryProductionMapsAFixedPointAsItsParametersSay) {
    const QPointF P = Q(Pos(p)), X = Q(Pos(x));
    const double d = Value(distance), a = Value(angle), k = Value(ratio);
    // The measured distance enters both the image and the expected map, so an error in it would
    // cancel out. This check ties it to the real length first.
    ASSERT_NEAR(d, 60, 1e-12);
    auto move = [](double dx, double dy) { return QTransform::fromTranslate(dx, dy); };
    // Length and user angle to a screen offset; the minus makes positive angles go up. polar(40,
    // 30) is about (34.64, -20), polar(50, 90) is (0, -50).
    auto polar = [&](double length, double degrees) {
        return move(length * std::cos(degrees * kDeg), -length * std::sin(degrees * kDeg));
    };
    // Parents stand in the order the production expects, and the block is empty when all the
    // parameters are parents. Where both an angle and a distance are measured, the angle parents
    // come before the distance.
    struct Case {
        int production;
        std::vector<ObjectRecord*> parents;
        Bytes block;
        QTransform expected;
    };
    const std::vector<Case> cases = {
        {ProdTranslateByVector, {x, p, q}, {}, move(60, 0)},
        // A positive vertical distance moves up on the screen.
        {ProdTranslateXYFixed, {x}, Join({DistanceRecord(30), DistanceRecord(20)}), move(30, -20)},
        {ProdTranslateXFixedYValue, {x, distance}, DistanceRecord(25), move(25, -d)},
        {ProdTranslateXValueYFixed, {x, distance}, DistanceRecord(15), move(d, -15)},
        {ProdTranslateXYValues, {x, distance, distance}, {}, move(d, -d)},
        {ProdTranslatePolarFixed, {x}, Join({AngleRecord(30), DistanceRecord(40)}), polar(40, 30)},
        // Polar at 90 degrees moves up.
        {ProdTranslatePolarFixed, {x}, Join({AngleRecord(90), DistanceRecord(40)}), move(0, -40)},
        {ProdTranslateFixedAngle3Pts, {x, q, p, r}, DistanceRecord(50), polar(50, 90)},
        {ProdTranslateFixedAngleValue, {x, angle}, DistanceRecord(60), polar(60, a)},
        {ProdTranslateValueAngleFixed, {x, distance}, AngleRecord(30), polar(d, 30)},
        {ProdTranslateValueAngle3Pts, {x, q, p, r, distance}, {}, polar(d, 90)},
        {ProdTranslateValueAngleValue, {x, angle, distance}, {}, polar(d, a)},
        {ProdRotateFixed, {x, p}, AngleRecord(30), UserRotation(30, P)},
        {ProdRotateFixed, {x, p}, AngleRecord(-135), UserRotation(-135, P)},
        {ProdRotateAngle3Pts, {x, p, q, p, r}, {}, UserRotation(90, P)},
        {ProdRotateAngleValue, {x, p, angle}, {}, UserRotation(a, P)},
        {ProdDilateFixed, {x, p}, Ratio(-2), Scaling(-2, P)},
        {ProdDilateSegmentRatio, {x, p, pq, qr}, {}, Scaling(60 / std::hypot(60, 60), P)},
        // (X - P) . (Q - P) / |Q - P|^2 = 1800 / 3600.
        {ProdDilatePointRatio, {x, p, p, q, x}, {}, Scaling(0.5, P)},
        {ProdDilateValue, {x, p, ratio}, {}, Scaling(k, P)},
        {ProdReflect, {x, pr}, {}, Mirror(P, Q(Pos(r)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProductionTable[c.production].name);
        int16_t code = -1;
        PtrList parents = 0;
        // The parent list is filled by hand because a row holds a vector, while the fixture's
        // Image takes an initializer list.
        ASSERT_EQ(PtrListNew(int(c.parents.size()), int(c.parents.size()), &parents), 1);
        for (size_t i = 0; i < c.parents.size(); ++i)
            PtrListItems(parents)[i] = c.parents[i];
        ObjectRecord* image = ObjCreateFull({c.production, 0, 0, KindPoint, 1, TypePoint, 0},
                                            nullptr, parents, ToList(c.block), nullptr, &code, 0);
        ASSERT_NE(image, nullptr);
        ObjUpdate(image, nullptr, 1);
        ASSERT_TRUE(image->exists);
        // The two sides compute the map in different ways and round differently, hence the small
        // tolerance instead of equality.
        const QPointF want = c.expected.map(X);
        EXPECT_NEAR(Pos(image).x, want.x(), 1e-9);
        EXPECT_NEAR(Pos(image).y, want.y(), 1e-9);
    }
}

// Lines, circles and arcs need more than mapped points: a radius has to stay positive under a
// negative ratio, and an arc's direction of travel flips in a mirror. The circle about x through q
// has its centre 30 right of p and 30 above it, so a dilation by -2 puts the image's centre 60
// left and 60 below.
TEST_F(TransformTest, ImagesOfOtherKindsFollowTheirMaps) {
    ObjectRecord* circle = Make(ProdCircleByPoint, {x, q});
    // A dilation by -2: twice the radius, the centre on the far side.
    ObjectRecord* image = Image(ProdDilateFixed, {circle, p}, Ratio(-2));
    ASSERT_TRUE(image->exists);
    EXPECT_EQ(image->kind, KindCircle);
    EXPECT_DOUBLE_EQ(CircleDataOf(image)->r, 2 * CircleDataOf(circle)->r);
    EXPECT_DOUBLE_EQ(CircleDataOf(image)->cx, 100 - 2 * 30);
    EXPECT_DOUBLE_EQ(CircleDataOf(image)->cy, 100 + 2 * 30);
    // A reflected segment keeps its ends' order, mirrored.
    ObjectRecord* mirrored = Image(ProdReflect, {pq, pr});
    const LineRecord& l = StraightDataOf(mirrored)->line;
    EXPECT_DOUBLE_EQ(l.x0, 100);
    EXPECT_DOUBLE_EQ(l.x1, 40);
    EXPECT_DOUBLE_EQ(l.y1, 100);
    // The reflection of an arc swaps its ends: its start is the image of the original's end.
    ObjectRecord* arc = Make(ProdArcThroughPoints, {q, Free(130, 150), r});
    // An arc with a zero here would pass the sign check below for nothing, as -0 equals 0, and the
    // centre and angles would not be worth comparing.
    ASSERT_NE(ArcDataOf(arc)->circular, 0);
    ObjectRecord* arcImage = Image(ProdReflect, {arc, pr});
    ASSERT_TRUE(arcImage->exists);
    const ArcData &s = *ArcDataOf(arc), &t = *ArcDataOf(arcImage);
    EXPECT_EQ(t.circular, -s.circular);
    const QTransform m = Mirror(Q(Pos(p)), Q(Pos(r)));
    // The original's end point is computed from centre, radius and end angle and then mirrored;
    // the image must have it at its start angle. Points are compared rather than angles, so a
    // difference of a full turn does not matter.
    const QPointF end =
        m.map(QPointF(s.cx + s.r * std::cos(s.endAngle), s.cy + s.r * std::sin(s.endAngle)));
    EXPECT_NEAR(t.cx + t.r * std::cos(t.startAngle), end.x(), 1e-9);
    EXPECT_NEAR(t.cy + t.r * std::sin(t.startAngle), end.y(), 1e-9);
}

// An image whose parameter cannot be used stays in the sketch with its exists flag off, and comes
// back when the parameter is usable again. The second half of the test drives this through two
// routes to the same ratio: straight from two segments, and through a measured value.
TEST_F(TransformTest, AnImageIsAbsentWhileAParameterIsUnusable) {
    // A ratio of 0 flattens what is not a point; a point may still go to the centre.
    ObjectRecord* flat = Image(ProdDilateFixed, {pq, p}, Ratio(0));
    EXPECT_FALSE(flat->exists);
    ObjectRecord* toCentre = Image(ProdDilateFixed, {x, q}, Ratio(0));
    ASSERT_TRUE(toCentre->exists);
    EXPECT_EQ(Pos(toCentre).x, 160);
    // Three points whose vertex coincides with an arm give no angle.
    ObjectRecord* noAngle = Image(ProdRotateAngle3Pts, {x, p, q, q, r});
    EXPECT_FALSE(noAngle->exists);
    // A segment ratio over a segment that has shrunk to nothing.
    ObjectRecord* s = Free(10, 10);
    ObjectRecord* e = Free(20, 10);
    ObjectRecord* shrinking = Make(ProdSegment, {s, e});
    ObjectRecord* scaled = Image(ProdDilateSegmentRatio, {x, p, pq, shrinking});
    ASSERT_TRUE(scaled->exists);
    // An undefined value parent: the ratio of pq to a segment that stops existing.
    ObjectRecord* byValue = Image(ProdDilateValue, {x, p, Make(ProdMeasureRatio, {pq, shrinking})});
    ASSERT_TRUE(byValue->exists);
    // Puts e on s, so the segment has no length. The loss has to pass from the segment to the
    // image that divides by it, and through the measurement to the other one.
    Drag(e, 10, 10);
    EXPECT_FALSE(shrinking->exists);
    EXPECT_FALSE(scaled->exists);
    EXPECT_FALSE(byValue->exists);
    Drag(e, 40, 10);
    EXPECT_TRUE(scaled->exists);
    EXPECT_TRUE(byValue->exists);
    // The segment is now 30 long, so the ratio is 60 / 30 = 2 and x, 30 to the right of p, lands
    // 60 to the right.
    EXPECT_NEAR(Pos(scaled).x, 100 + 2 * 30, 1e-9);
}

// ---- the point-array maps ------------------------------------------------------------------

TEST_F(TransformTest, PointMapsAgreeWithQTransform) {
    // The fixed seed makes a failing draw come up again on the next run with the same standard
    // library. One parameter set per round serves the rotation, the dilation and the reflection,
    // whose mirror passes through the common centre.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-500, 500), degrees(-360, 360), factor(-3, 3);
    for (int n = 0; n < 200; ++n) {
        const double cx = coordinate(random), cy = coordinate(random);
        const double a = degrees(random);
        TransformParams t{};
        t.cx = cx;
        t.cy = cy;
        t.sine = -std::sin(a * kDeg);
        t.cos = std::cos(a * kDeg);
        t.ratio = factor(random);
        t.m0x = cx;
        t.m0y = cy;
        t.m1x = coordinate(random);
        t.m1y = coordinate(random);
        const double pts[4] = {coordinate(random), coordinate(random), coordinate(random),
                               coordinate(random)};
        struct {
            KindMapFn map;
            QTransform reference;
        } maps[] = {
            {XformRotate, UserRotation(a, {cx, cy})},
            {XformDilate, Scaling(t.ratio, {cx, cy})},
            {XformReflect, Mirror({t.m0x, t.m0y}, {t.m1x, t.m1y})},
        };
        for (const auto& m : maps) {
            double out[4];
            // The count selects what the array holds: a positive count is that many x, y pairs, -1
            // is one direction in radians, and 0 is one length.
            m.map(pts, out, 2, &t);
            for (int i = 0; i < 2; ++i) {
                const QPointF want = m.reference.map(QPointF(pts[2 * i], pts[2 * i + 1]));
                EXPECT_NEAR(out[2 * i], want.x(), 1e-9);
                EXPECT_NEAR(out[2 * i + 1], want.y(), 1e-9);
            }
            // A direction goes as the difference of two mapped points, within (-pi, pi].
            const double dir = std::atan2(pts[3] - pts[1], pts[2] - pts[0]);
            double mapped = dir;
            m.map(&dir, &mapped, -1, &t);
            // Subtracting the image of the origin removes the translation part of the reference
            // map, leaving how it turns and scales a unit vector.
            const QPointF u = m.reference.map(QPointF(std::cos(dir), std::sin(dir))) -
                              m.reference.map(QPointF(0, 0));
            double want = std::atan2(u.y(), u.x());
            // A negative ratio turns directions round with the points: QTransform agrees.
            EXPECT_GT(mapped, -3.141592653589793);
            EXPECT_LE(mapped, 3.141592653589793);
            // The difference is folded by whole turns, so results just either side of the cut at
            // pi count as close. The two range checks above make sure the map itself still returns
            // a normalised angle.
            EXPECT_NEAR(std::remainder(mapped - want, 2 * 3.141592653589793), 0, 1e-9);
        }
        // Lengths: only a dilation changes them; the maps work in place.
        double length = 12.5;
        XformDilate(&length, &length, 0, &t);
        EXPECT_DOUBLE_EQ(length, 12.5 * std::fabs(t.ratio)); // a length stays one
        length = 12.5;
        XformRotate(&length, &length, 0, &t);
        XformReflect(&length, &length, 0, &t);
        EXPECT_EQ(length, 12.5);
    }
}

// Equality is exact here on purpose. In doubles cos(pi/2) is about 6e-17 rather than 0, and
// multiplying it through would leave traces in the coordinates. A quarter turn of (123.456,
// -77.125) about (130, 70) must give just the swapped offsets, (-17.125, 76.544).
TEST_F(TransformTest, QuarterAndHalfTurnsAreExact) {
    // The sine and cosine of the user's angles, as a dialog's angle record holds them.
    const Bytes quarter = AngleRecord(90, UnitRadians), half = AngleRecord(180, UnitRadians);
    const Bytes back = AngleRecord(-90, UnitRadians);
    ObjectRecord* a = Free(123.456, -77.125);
    ObjectRecord* turned = Image(ProdRotateFixed, {a, x}, quarter);
    // Counter-clockwise on the screen: (dx, dy) -> (dy, -dx).
    EXPECT_EQ(Pos(turned).x, 130 + (-77.125 - 70));
    EXPECT_EQ(Pos(turned).y, 70 - (123.456 - 130));
    ObjectRecord* halfTurned = Image(ProdRotateFixed, {a, x}, half);
    EXPECT_EQ(Pos(halfTurned).x, 2 * 130 - 123.456);
    EXPECT_EQ(Pos(halfTurned).y, 2 * 70 - -77.125);
    ObjectRecord* backTurned = Image(ProdRotateFixed, {a, x}, back);
    EXPECT_EQ(Pos(backTurned).x, 130 - (-77.125 - 70));
    EXPECT_EQ(Pos(backTurned).y, 70 + (123.456 - 130));
    // Directions by a quarter turn too.
    TransformParams t{};
    t.sine = -1;
    t.cos = std::cos(3.141592653589793 / 2);
    double dir = 0.25;
    XformRotate(&dir, &dir, -1, &t);
    // A counter-clockwise quarter turn on the screen lowers an angle measured with y down, so 0.25
    // becomes about -1.32.
    EXPECT_EQ(dir, 0.25 - 3.141592653589793 / 2);
}

// ---- reuse of image chains -----------------------------------------------------------------

TEST_F(TransformTest, ChainsThatComeBackGiveThePreImage) {
    // Three turns of 120 degrees make a full one, so the third image would lie on x for every
    // position of x. Creation must then hand back x itself instead of stacking a duplicate point
    // on it.
    const Bytes third = AngleRecord(120, UnitRadians);
    ObjectRecord* once = Image(ProdRotateFixed, {x, p}, third);
    ObjectRecord* twice = Image(ProdRotateFixed, {once, p}, third);
    ASSERT_NE(twice, once);
    int16_t code = -1;
    PtrList parents = 0;
    // ObjCreate is called directly because its result code is needed, and Image does not pass one
    // back.
    ASSERT_EQ(PtrListNew(2, 2, &parents), 1);
    PtrListItems(parents)[0] = twice;
    PtrListItems(parents)[1] = p;
    EXPECT_EQ(ObjCreate(ProdRotateFixed, nullptr, parents, ToList(third), 1, 0, &code), x);
    EXPECT_EQ(code, ObjResultExisting);
    // About another centre the chain goes on.
    ObjectRecord* elsewhere = Image(ProdRotateFixed, {twice, q}, third);
    EXPECT_NE(elsewhere, x);

    ObjectRecord* mirrored = Image(ProdReflect, {x, pr});
    ASSERT_NE(mirrored, x);
    PtrList again = 0;
    ASSERT_EQ(PtrListNew(2, 2, &again), 1);
    PtrListItems(again)[0] = mirrored;
    PtrListItems(again)[1] = pr;
    EXPECT_EQ(ObjCreate(ProdReflect, nullptr, again, 0, 1, 0, &code), x);
    // Two reflections cancel only in the same mirror; in pq instead of pr the result is a new
    // object.
    EXPECT_NE(Image(ProdReflect, {mirrored, pq}), x);
}

// ---- dragging images -----------------------------------------------------------------------

TEST_F(TransformTest, DragsOfImagesGoBackThroughTheInverse) {
    // With F the image's own map and D the drag wanted on the image, the pre-image needs a drag D'
    // for which F(D'(x)) = D(F(x)). XformApplyInverse turns D into D' in place, and the loop
    // checks that equation for four kinds of image and three kinds of drag.
    ObjectRecord* rotated = Image(ProdRotateFixed, {x, p}, AngleRecord(30));
    ObjectRecord* reflected = Image(ProdReflect, {x, pr});
    ObjectRecord* dilated = Image(ProdDilateFixed, {x, p}, Ratio(-2));
    ObjectRecord* moved =
        Image(ProdTranslateXYFixed, {x}, Join({DistanceRecord(30), DistanceRecord(20)}));
    // One set holds the parameters of all the drag modes. The centre lies away from the figure's
    // points and the values are uneven, so a centre left unmapped or a swapped coordinate shows in
    // the result.
    const TransformParams image = [] {
        TransformParams t{};
        t.sine = std::sin(0.7); // a rotation drag of 0.7 radians, clockwise on the screen
        t.cos = std::cos(0.7);
        t.ratio = 1.5;
        t.cx = 210;
        t.cy = -35;
        t.dx = 17;
        t.dy = -9;
        return t;
    }();
    for (ObjectRecord* o : {rotated, reflected, dilated, moved}) {
        SCOPED_TRACE(ProductionTable[o->production].name);
        int count = 0;
        ObjectRecord* const* parents = ObjParents(o, &count);
        TransformParams own;
        ASSERT_TRUE(XformEvaluate(o, parents, &own));
        const KindMapFn forward = PointTransforms[XformClassOf(o->production)->kind];
        // Moving the pre-image by the mapped drag moves the image by the drag.
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(mode);
            // A fresh copy for each mode, since the call rewrites it; the untouched set is still
            // needed for the wanted position.
            TransformParams drag = image;
            XformApplyInverse(mode, o, parents, &drag);
            const KindMapFn dragMap = PointTransforms[mode];
            double pre[2] = {Pos(x).x, Pos(x).y}, img[2];
            forward(pre, img, 1, &own);
            double wantImage[2];
            dragMap(img, wantImage, 1, &image);
            double movedPre[2], gotImage[2];
            dragMap(pre, movedPre, 1, &drag);
            forward(movedPre, gotImage, 1, &own);
            EXPECT_NEAR(gotImage[0], wantImage[0], 1e-9);
            EXPECT_NEAR(gotImage[1], wantImage[1], 1e-9);
        }
    }
    // A reflected image turns its pre-image the other way.
    int count = 0;
    // A mirror reverses the sense of rotation, so the sine changes sign. Undoing a rotation keeps
    // the angle of the drag and affects just its centre.
    TransformParams drag = image;
    XformApplyInverse(1, reflected, ObjParents(reflected, &count), &drag);
    EXPECT_DOUBLE_EQ(drag.sine, -image.sine);
    drag = image;
    XformApplyInverse(1, rotated, ObjParents(rotated, &count), &drag);
    EXPECT_DOUBLE_EQ(drag.sine, image.sine);
}

TEST_F(TransformTest, AVerticalUnitPointIsDraggedThroughItsQuarterTurn) {
    ObjectRecord* origin = Free(200, 200);
    ObjectRecord* unitX = Make(ProdUnitPointX, {origin}, Reals({72}));
    ObjectRecord* unitY = Make(ProdUnitPointYSquare, {unitX}, Reals({72}));
    ASSERT_TRUE(unitY->exists);
    int count = 0;
    ObjectRecord* const* parents = ObjParents(unitY, &count);
    // Up by 10 on the vertical unit point is right by 10 on the horizontal one.
    TransformParams drag{};
    drag.dy = -10;
    // The inverse of the counter-clockwise quarter turn takes (dx, dy) to (-dy, dx), so (0, -10)
    // becomes (10, 0). Both are compared exactly.
    XformApplyInverse(0, unitY, parents, &drag);
    EXPECT_EQ(drag.dx, 10);
    EXPECT_EQ(drag.dy, 0);
    // The colour copy passes a drag on unchanged.
    Bytes block(24, 0);
    ObjectRecord* coloured = Image(ProdParamColor, {x, distance}, block);
    drag = TransformParams{};
    drag.dx = 3;
    drag.cx = 7;
    XformApplyInverse(1, coloured, ObjParents(coloured, &count), &drag);
    EXPECT_EQ(drag.dx, 3);
    EXPECT_EQ(drag.cx, 7);
}

// ---- the parameter block in streams --------------------------------------------------------

class TransformBlockTest : public TransformTest {
protected:
    // The image's block as the stream form (version 1 when asked) stores it.
    Bytes Write(ObjectRecord* o, bool v1) {
        // Two passes over the same field: the first measures and leaves the size in the
        // destination's length, the second writes into a buffer of that size. The block's count is
        // in 4-byte words, hence the division. The type is taken from x, so the object must be an
        // image of x.
        int have = 0;
        const void* bytes = ObjParamBytes(o, &have);
        ParamBlock pb{o->production, x->type,
                      const_cast<uint32_t*>(static_cast<const uint32_t*>(bytes)),
                      uint32_t(have / 4)};
        StreamField f{};
        f.mode = FieldMeasure;
        f.source.form = FieldFormRecord;
        f.source.itemKind = FieldItemPointer;
        f.source.item = reinterpret_cast<uintptr_t>(&pb);
        f.destination.form = FieldFormFile;
        f.destination.length = -1;
        f.destination.version = {SectionPage, v1 ? 1 : 4, 4};
        EXPECT_EQ(XformRecordIO(&f, o), 0);
        Bytes out(size_t(f.destination.length));
        f.mode = FieldTransfer;
        f.destination.cursor = out.data();
        EXPECT_EQ(XformRecordIO(&f, o), 0);
        return out;
    }
    // Read back into a block; the status through status.
    Bytes Read(ObjectRecord* o, Bytes stored, bool v1, int* status) {
        // The block starts empty and the read fills in its items and count. The items are copied
        // out and then released here, so callers own plain bytes. The version has to match the one
        // used in Write, as the two forms differ in size and meaning.
        ParamBlock pb{};
        StreamField f = objtest::FileToRecord(stored, FieldItemPointer, &pb);
        f.source.version = {SectionPage, v1 ? 1 : 4, 4};
        *status = XformRecordIO(&f, o);
        Bytes out(pb.count * 4);
        if (pb.items) std::memcpy(out.data(), pb.items, out.size());
        MemFree(pb.items);
        return out;
    }
};

TEST_F(TransformBlockTest, CurrentFormKeepsEveryByteAndWritesNoLeftovers) {
    Bytes block = Join({AngleRecord(30), DistanceRecord(40)});
    // Whatever the spare words held in memory, the file gets zeros.
    block[28] = 0xAB;
    block[32 + 20] = 0xCD;
    ObjectRecord* o = Image(ProdTranslatePolarFixed, {x}, block);
    const Bytes stored = Write(o, false);
    // A 4-byte head, then 32 bytes of angle and 24 of distance. The spare words sit at 28 in the
    // angle and at 20 in the distance, which is 52 in the block and 56 in the file.
    ASSERT_EQ(stored.size(), 4u + 56u);
    EXPECT_EQ(LeGetU16(stored.data()), ProductionToCode(ProdTranslatePolarFixed));
    for (size_t at : {size_t(4 + 28), size_t(4 + 32 + 20)})
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(stored[at + i], 0) << at + i;
    int status = -1;
    Bytes back = Read(o, stored, false, &status);
    EXPECT_EQ(status, 0);
    block[28] = block[32 + 20] = 0;
    EXPECT_EQ(back, block);
    // A distance read back takes its pixels from its value and unit.
    Bytes inches = stored;
    const double value = 1.5;
    // Value and unit are patched but the stored pixels still say 40, so the result shows which of
    // them the reader goes by.
    PortDoublesToFile(&inches[4 + 32 + 8], &value, 1);
    LePutU32(&inches[4 + 32 + 16], UnitInches);
    back = Read(o, inches, false, &status);
    XformDistanceRecord d;
    std::memcpy(&d, back.data() + 32, sizeof d);
    EXPECT_DOUBLE_EQ(d.pixels, 1.5 * UnitsPixelsPerUnit(UnitInches));
    // A unit beyond the known ones leaves the object out.
    LePutU32(&inches[4 + 32 + 16], 7);
    Read(o, inches, false, &status);
    EXPECT_EQ(status, StatusObjectsSkipped);
}

// The version-1 form is much shorter: two doubles of 8 bytes after the head, with no units.
// Whatever is missing must be rebuilt on reading from the sketch's current units.
TEST_F(TransformBlockTest, VersionOneFormConvertsAnglesAndDistances) {
    const double res = UnitsPixelsPerUnit(UnitInches);
    // Rectangular: the vertical distance is stored pointing the other way, in 1/96 inch.
    ObjectRecord* o =
        Image(ProdTranslateXYFixed, {x}, Join({DistanceRecord(50), DistanceRecord(-25)}));
    Bytes stored = Write(o, true);
    ASSERT_EQ(stored.size(), 4u + 16u);
    double d[2];
    PortDoublesFromFile(d, stored.data() + 4, 2);
    EXPECT_DOUBLE_EQ(d[0], 96 * 50 / res);
    EXPECT_DOUBLE_EQ(d[1], 96 * 25 / res);
    int status = -1;
    // Changed between writing and reading: the pixels must come back as they were, while value and
    // unit follow the sketch, here -25 pixels expressed in centimetres.
    sketch->distanceUnit = UnitCentimetres;
    Bytes back = Read(o, stored, true, &status);
    EXPECT_EQ(status, 0);
    XformDistanceRecord h, v;
    std::memcpy(&h, back.data(), sizeof h);
    std::memcpy(&v, back.data() + 24, sizeof v);
    EXPECT_DOUBLE_EQ(h.pixels, 50);
    EXPECT_DOUBLE_EQ(v.pixels, -25);
    EXPECT_EQ(v.unit, uint32_t(UnitCentimetres));
    EXPECT_DOUBLE_EQ(v.value, -25 / UnitsPixelsPerUnit(UnitCentimetres));

    // Angles: theta = -atan(s / c), a half turn away when the cosine is negative.
    struct {
        double sine, cos, radians;
    } angles[] = {
        {-0.5, std::sqrt(0.75), std::atan(0.5 / std::sqrt(0.75))},
        {0.6, -0.8, -std::atan(0.6 / -0.8) - 3.141592653589793}, // c < 0 with s > 0
        {-0.6, -0.8, -std::atan(-0.6 / -0.8) + 3.141592653589793},
    };
    // The last argument is 1 to fill the record from the two stored doubles and 0 to write them
    // out again. For (0.6, -0.8) the arctangent is -0.6435, so the angle is 0.6435 - pi, about
    // -143.13 degrees; with the sine negated it is +143.13. Sine and cosine must survive both ways
    // bit for bit.
    for (const auto& a : angles) {
        for (int unit : {UnitRadians, UnitDegrees}) {
            sketch->angleUnit = unit;
            XformAngleRecord rec{};
            double s[2] = {a.sine, a.cos};
            XformAngleRecordIO(&rec, s, 1);
            EXPECT_DOUBLE_EQ(rec.value,
                             unit == UnitRadians ? a.radians : a.radians * kUnitsDegreesPerRadian);
            EXPECT_EQ(rec.unit, uint32_t(unit));
            double out[2];
            XformAngleRecordIO(&rec, out, 0);
            EXPECT_EQ(out[0], a.sine);
            EXPECT_EQ(out[1], a.cos);
        }
    }
    // Through a whole block: a rotation stored in the version-1 form and read back.
    sketch->angleUnit = UnitDegrees;
    // -150 degrees has a sine of 0.5 and a negative cosine, so it takes the half-turn case: 0.5236
    // - pi is -150 degrees.
    Bytes rotation = AngleRecord(-150);
    ObjectRecord* turned = Image(ProdRotateFixed, {x, p}, rotation);
    back = Read(turned, Write(turned, true), true, &status);
    XformAngleRecord rec;
    std::memcpy(&rec, back.data(), sizeof rec);
    EXPECT_NEAR(rec.value, -150, 1e-12);
    // The angle is recomputed through an arctangent and may differ in its last digits, but the
    // first 16 bytes of the record must be the same.
    EXPECT_EQ(std::memcmp(back.data(), rotation.data(), 16), 0);
}

// ---- parametric colour ---------------------------------------------------------------------

TEST_F(TransformTest, ParametricColourTakesItsValuesLastFirst) {
    // The mode is a 4-byte word and the domain's two doubles follow at 4 and 12. They are copied
    // byte by byte since those places are not aligned for a double.
    Bytes block(24, 0);
    const uint32_t mode = 0x32; // three values as red, green, blue; repeat bidirectionally
    const double low = -1, high = 5;
    std::memcpy(block.data(), &mode, 4);
    std::memcpy(block.data() + 4, &low, 8);
    std::memcpy(block.data() + 12, &high, 8);
    ObjectRecord* other = Make(ProdMeasureDistance, {p, x});
    ObjectRecord* coloured = Image(ProdParamColor, {pq, distance, ratio, other}, block);
    ASSERT_TRUE(coloured->exists);
    // The image keeps the geometry of pq, ending at q's x of 160; the parameters affect its colour
    // and whether it exists.
    EXPECT_EQ(StraightDataOf(coloured)->line.x1, 160);
    // The last value gives red, the first blue, over the domain [-1, 5] repeated both ways.
    uint8_t rgb[3];
    // The parents are distance, ratio, other, and the expected colour takes them from the last to
    // the first: about 42.4, 0.707 and 60.
    ColorFromThreeParams(Value(other), Value(ratio), Value(distance), low, high, 2, 1, rgb);
    uint32_t want = 0;
    PortColorFromBytes(&want, rgb);
    EXPECT_EQ(coloured->colour, want);
    uint8_t reversed[3];
    ColorFromThreeParams(Value(distance), Value(ratio), Value(other), low, high, 2, 1, reversed);
    // If both orders gave the same colour, the comparison above would prove nothing about the
    // order.
    ASSERT_NE(std::memcmp(rgb, reversed, 3), 0) << "the values must tell the order apart";
    // A value that becomes undefined takes the image away.
    Drag(r, 160, 100);
    EXPECT_FALSE(coloured->exists);
}

} // namespace
