#include "engine/objects/intersect.h"
#include "engine/objects/shape_family.h"
#include "tests/objects/objects_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace objtest;

namespace {

double Wrap(double a) { return std::remainder(a, 2 * M_PI); }

struct ThreePointCase {
    double a[2], b[2], c[2];
    double cx, cy, r, start, end;
    int flag;
};

// From tests/objects/data/arc_reference.py (sympy circumcentre; the arc from its start through
// increasing angles to its end passes through B).
const ThreePointCase kThreePoint[] = {
    {{0, 0}, {50, -50}, {100, 0}, 50, 0, 50, 3.1415926535897931, 0, 1},
    {{100, 0}, {50, -50}, {0, 0}, 50, 0, 50, 3.1415926535897931, 0, -1},
    {{0, 0}, {50, 50}, {100, 0}, 50, 0, 50, 0, 3.1415926535897931, -1},
    {{-30, 7},
     {4, 19},
     {11, -40},
     -4.2153110047846889,
     -11.889952153110048,
     31.963736936202633,
     -1.0746752076903985,
     2.5093186179692961,
     -1},
    {{3, 200},
     {-150, 10},
     {140, -90},
     19.246448863636363,
     30.314701704545456,
     170.46127876528482,
     1.6662499484699109,
     -0.78357772896916189,
     1},
    {{0.5, -2.3333333333333335},
     {200, 1},
     {-5, 60},
     99.606936061632069,
     37.820710044653808,
     106.93237103480733,
     -2.75664699527074,
     2.9326617423262213,
     1},
    // A chord off the horizontal by rounding (a point of a circle at angle -π).
    {{600, 30},
     {200, 29.999999999999975},
     {400, 250},
     400,
     49.090909090909086,
     200.90909090909091,
     1.5707963267948966,
     -0.095166206553966792,
     -1},
    // A chord off the vertical by rounding (a point at angle π/2).
    {{-119.99999999999999, 325},
     {-120, -175},
     {118.83412228140151, 148.88005166533489},
     -120,
     75,
     250,
     1.5707963267948966,
     0.29999999999999999,
     1},
};

class ArcTest : public ObjectsTest {
protected:
    ObjectRecord* ThreePoint(GeomPoint a, GeomPoint b, GeomPoint c, int production = 0) {
        pa = Free(a.x, a.y);
        pb = Free(b.x, b.y);
        pc = Free(c.x, c.y);
        ObjectRecord* arc = Make(ProdArcThroughPoints, {pa, pb, pc});
        return production ? Make(production, {arc}) : arc;
    }
    static const ArcData& A(const ObjectRecord* o) { return *ArcDataOf(o); }
    ObjectRecord *pa = nullptr, *pb = nullptr, *pc = nullptr;
};

TEST_F(ArcTest, ThroughThreePointsAgainstTheCircumcentre) {
    for (const ThreePointCase& k : kThreePoint) {
        ObjectRecord* arc = ThreePoint({k.a[0], k.a[1]}, {k.b[0], k.b[1]}, {k.c[0], k.c[1]});
        ASSERT_TRUE(arc->exists);
        const ArcData& d = A(arc);
        EXPECT_EQ(d.circular, k.flag);
        EXPECT_NEAR(d.cx, k.cx, 1e-9);
        EXPECT_NEAR(d.cy, k.cy, 1e-9);
        EXPECT_NEAR(d.r, k.r, 1e-9);
        EXPECT_NEAR(Wrap(d.startAngle - k.start), 0, 1e-9);
        EXPECT_NEAR(Wrap(d.endAngle - k.end), 0, 1e-9);
        // The outline runs from the start point to the end point through B.
        const CurveRef curve{d.cx, d.cy, d.r, true, d.circular, d.psStart, d.psEnd};
        EXPECT_TRUE(GeomAngleInArc({k.b[0], k.b[1]}, curve));
        EXPECT_EQ(d.sx, k.flag > 0 ? k.a[0] : k.c[0]);
        // t = 0 is always at the first defining point.
        double t = 0;
        GeomPoint p;
        PathOpPointAt(arc, &t, &p, nullptr);
        EXPECT_NEAR(p.x, k.a[0], 1e-9);
        EXPECT_NEAR(p.y, k.a[1], 1e-9);
        t = 1;
        PathOpPointAt(arc, &t, &p, nullptr);
        EXPECT_NEAR(p.x, k.c[0], 1e-9);
    }
}

// The circumcentre of the points as given, solved in long double from the bisector equations
// 2 (B - A)·X = |B|² - |A|² and 2 (C - A)·X = |C|² - |A|².
void LongDoubleCircumcentre(const GeomPoint& a, const GeomPoint& b, const GeomPoint& c,
                            long double* x, long double* y) {
    using L = long double;
    const L a11 = 2 * (L(b.x) - a.x), a12 = 2 * (L(b.y) - a.y);
    const L a21 = 2 * (L(c.x) - a.x), a22 = 2 * (L(c.y) - a.y);
    const L na = L(a.x) * a.x + L(a.y) * a.y;
    const L r1 = L(b.x) * b.x + L(b.y) * b.y - na, r2 = L(c.x) * c.x + L(c.y) * c.y - na;
    const L det = a11 * a22 - a12 * a21;
    *x = (r1 * a22 - a12 * r2) / det;
    *y = (a11 * r2 - r1 * a21) / det;
}

// Points of random circles, many at multiples of π/2: there the chords between them are off
// the horizontal or the vertical by rounding only, which the slopes of the bisectors magnify.
TEST(ArcThreePoint, CentreOfRoundedPointsAgainstALongDoubleReference) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> centre(-1000, 1000), radius(5, 20000), any(-M_PI, M_PI);
    std::uniform_int_distribution<int> pick(0, 13);
    const double special[] = {0, M_PI / 2, M_PI, 3 * M_PI / 2, -M_PI / 2, -M_PI, 2 * M_PI};
    auto angle = [&] {
        const int k = pick(rng);
        return k < 7 ? special[k] : any(rng);
    };
    int tested = 0;
    for (int i = 0; i < 20000; ++i) {
        const double ox = centre(rng), oy = centre(rng), r = radius(rng);
        const double t[3] = {angle(), angle(), angle()};
        // Points well apart on the circle keep the circumcentre well conditioned.
        bool apart = true;
        for (int j = 0; j < 3; ++j)
            apart = apart && std::fabs(Wrap(t[j] - t[(j + 1) % 3])) > 0.05;
        if (!apart) continue;
        GeomPoint p[3];
        for (int j = 0; j < 3; ++j)
            p[j] = {ox + r * std::cos(t[j]), oy + r * std::sin(t[j])};
        long double x, y;
        LongDoubleCircumcentre(p[0], p[1], p[2], &x, &y);
        const double rr = double(std::hypot(x - p[0].x, y - p[0].y));
        ArcData arc{};
        ASSERT_TRUE(ArcDataThreePoint(arc, p[0], p[1], p[2])) << i;
        ASSERT_NE(arc.circular, 0) << i;
        const double tol = 1e-11 * (1 + rr);
        ASSERT_NEAR(arc.cx, double(x), tol) << i << ": " << p[0].y << " " << p[1].y;
        ASSERT_NEAR(arc.cy, double(y), tol) << i << ": " << p[0].x << " " << p[1].x;
        ASSERT_NEAR(arc.r, rr, tol) << i;
        ++tested;
    }
    EXPECT_GT(tested, 10000);
}

TEST_F(ArcTest, CollinearPointsGiveASegmentOrNothing) {
    ObjectRecord* arc = ThreePoint({-10000, 0}, {-2000, 0}, {10000, 0});
    ASSERT_TRUE(arc->exists);
    EXPECT_EQ(A(arc).circular, 0);
    EXPECT_EQ(A(arc).cx, -10000);
    EXPECT_EQ(A(arc).r, 10000); // the end point's x
    EXPECT_EQ(arc->bounds.left, -10002);
    EXPECT_EQ(arc->bounds.right, 10002);
    double t = 0.25;
    GeomPoint p;
    PathOpPointAt(arc, &t, &p, nullptr);
    EXPECT_EQ(p.x, -5000);
    const ShortPoint on{50, 3}, off{50, 5};
    EXPECT_TRUE(KindHitTest(&on, arc, KindArc));
    EXPECT_FALSE(KindHitTest(&off, arc, KindArc));
    const ShortRect r{45, -1, 55, 1};
    EXPECT_TRUE(KindInRect(&r, arc, KindArc));
    // Its interiors do not exist.
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    EXPECT_FALSE(sector->exists);
    // B off the line by a pixel: a circle of radius about 6e7, kept straight.
    Drag(pb, -2000, 1);
    EXPECT_TRUE(arc->exists);
    EXPECT_EQ(A(arc).circular, 0);
    // Off by 3000: a real arc (radius about 18000), and its sector exists.
    Drag(pb, -2000, -3000);
    EXPECT_TRUE(arc->exists);
    EXPECT_NE(A(arc).circular, 0);
    EXPECT_TRUE(sector->exists);
    // B outside the segment AC: no arc; it keeps its last geometry.
    Drag(pb, 14000, 0);
    EXPECT_FALSE(arc->exists);
    EXPECT_NE(A(arc).circular, 0);
    EXPECT_FALSE(sector->exists);
    // B on A, or A on C: nothing.
    Drag(pb, -10000, 0);
    EXPECT_FALSE(arc->exists);
    Drag(pb, -2000, 0);
    EXPECT_TRUE(arc->exists);
    Drag(pc, -10000, 0);
    EXPECT_FALSE(arc->exists);
}

TEST_F(ArcTest, OnACircleRunsCounterClockwiseAndSwapsToTheComplement) {
    ObjectRecord* c0 = Free(0, 0);
    ObjectRecord* c1 = Free(10, 0);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c0, c1});
    ObjectRecord* p1 = Free(100, 0);  // right
    ObjectRecord* p2 = Free(0, -100); // up, projected onto radius 100
    ObjectRecord* arc = Make(ProdArcOnCircle, {circle, p1, p2});
    ObjectRecord* back = Make(ProdArcOnCircle, {circle, p2, p1});
    ASSERT_TRUE(arc->exists && back->exists);
    // From the right point counter-clockwise on the screen to the top: a quarter turn.
    EXPECT_NEAR(A(arc).sweep, M_PI / 2, 1e-12);
    EXPECT_NEAR(A(back).sweep, 3 * M_PI / 2, 1e-12);
    EXPECT_EQ(A(arc).circular, -1);
    const double t = 0.5;
    double tt = t;
    GeomPoint mid;
    PathOpPointAt(arc, &tt, &mid, nullptr);
    EXPECT_NEAR(mid.x, 100 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(mid.y, -100 / std::sqrt(2.0), 1e-9); // up-right on the screen
    // The quarter ends at the rightmost point: bounded by its end points (grown by 2).
    EXPECT_EQ(arc->bounds.right, 100 + 2);
    EXPECT_EQ(arc->bounds.top, -100 - 2);
    EXPECT_EQ(arc->bounds.bottom, 0 + 2);
    EXPECT_EQ(back->bounds.bottom, 100 + 1 + 2);
    // From the bottom to the top, counter-clockwise: across the rightmost point.
    ObjectRecord* p3 = Free(0, 100);
    ObjectRecord* half = Make(ProdArcOnCircle, {circle, p3, p2});
    EXPECT_EQ(half->bounds.right, 100 + 1 + 2);
    EXPECT_EQ(half->bounds.left, 0 - 2);
    // Coincident points: nothing.
    Drag(p2, 50, 0);
    EXPECT_FALSE(arc->exists);
}

TEST_F(ArcTest, SectorParameterAndBounds) {
    // A small arc far from its centre: A = (1000, 0), B = (990.6, -136.5), C = (964.8, -263.0)
    // lie on the circle about the origin of radius 1000 (to 0.1 pixel).
    ObjectRecord* sector = ThreePoint({1000, 0}, {990.6, -136.5}, {964.8, -263.0}, ProdArcSector);
    ASSERT_TRUE(sector->exists);
    // Sector bounds include the centre.
    EXPECT_LE(sector->bounds.left, GeomPixel(A(sector).cx) - 2);
    EXPECT_GE(sector->bounds.bottom, GeomPixel(A(sector).cy) + 2);
    ArcUpdateCache(sector);
    const ArcData& d = A(sector);
    const double f = d.r / (2 * d.r + d.arcLength);
    EXPECT_NEAR(d.f, f, 1e-12);
    const int flag = d.circular;
    auto at = [&](double t) {
        GeomPoint p;
        PathOpPointAt(sector, &t, &p, nullptr);
        return p;
    };
    // t runs centre -> first defining point -> arc -> last defining point -> centre.
    const double first = flag > 0 ? 0 : 1;
    EXPECT_NEAR(at(std::fabs(first - 0)).x, d.cx, 1e-9);
    EXPECT_NEAR(at(std::fabs(first - f)).x, d.sx, 1e-9);
    EXPECT_NEAR(at(std::fabs(first - (1 - f))).x, d.ex, 1e-9);
    const GeomPoint halfway = at(f / 2);
    const GeomPoint a = flag > 0 ? GeomPoint{d.sx, d.sy} : GeomPoint{d.ex, d.ey};
    EXPECT_NEAR(halfway.x, (d.cx + a.x) / 2, 1e-9);
    // The parameter of the nearest point gives that point back, on every part of the outline.
    for (double t : {0.05, f / 3, 0.5, 0.9, 1 - f / 4}) {
        const GeomPoint p = at(t);
        GeomPoint n;
        double u = -1;
        PathOpNearestParam(sector, &p, &n, &u, nullptr);
        EXPECT_NEAR(u, t, 1e-9) << t;
        EXPECT_NEAR(n.x, p.x, 1e-6);
    }
    double a0 = 0.9, b0 = 0.1, interval[2], len;
    int forward = -1;
    PathOpParamInterval(sector, &a0, &b0, interval, &len, &forward);
    EXPECT_EQ(forward, 1); // interiors wrap: 0.9 -> 0.1 is 0.2 forward
    EXPECT_NEAR(len, 0.2 * d.perimeter, 1e-9);
    EXPECT_EQ(PathOpEndKind(sector), 0);
}

TEST_F(ArcTest, PlainArcParametersPastTheEndsGiveTheEnds) {
    ObjectRecord* arc = ThreePoint({0, 0}, {50, -50}, {100, 0});
    for (double t : {-3.0, 1.5, 1e300}) {
        GeomPoint p;
        double tt = t;
        PathOpPointAt(arc, &tt, &p, nullptr);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << t;
        EXPECT_NEAR(p.x, t < 0 ? 0 : 100, 1e-9);
    }
    EXPECT_EQ(PathOpEndKind(arc), 1);
    std::vector<double> ts;
    const double range[2] = {0, 1};
    PathOpSample(
        arc, 5, range,
        [](void* c, double* t, GeomPoint*, int) {
            static_cast<std::vector<double>*>(c)->push_back(*t);
            return 1;
        },
        &ts);
    ASSERT_EQ(ts.size(), 5u);
    EXPECT_EQ(ts[4], 1);
    ts.clear();
    PathOpSample(
        arc, 1, range,
        [](void* c, double* t, GeomPoint*, int) {
            static_cast<std::vector<double>*>(c)->push_back(*t);
            return 1;
        },
        &ts);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0], 0);
}

TEST_F(ArcTest, ReflectionSwapsTheEndsAndNegatesTheFlag) {
    ObjectRecord* arc = ThreePoint({0, 0}, {50, -50}, {100, 0}); // upper half, flag +1
    ObjectRecord* a2 = Free(0, 1);
    ObjectRecord* b2 = Free(1, 0);
    ObjectRecord* image = Make(ProdArcThroughPoints, {a2, b2, Free(2, 1)});
    image->production = ProdReflect; // what the transformation routine looks at
    // Reflection in the x axis: (x, y) -> (x, -y); a direction a -> -a.
    auto mirror = [](const double* s, double* t, int count, const TransformParams*) {
        if (count == -1) {
            t[0] = -s[0];
        } else if (count == 0) {
            t[0] = s[0];
        } else {
            for (int i = 0; i < count; ++i) {
                t[2 * i] = s[2 * i];
                t[2 * i + 1] = -s[2 * i + 1];
            }
        }
    };
    KindTransform(arc, image, KindArc, nullptr, mirror);
    const ArcData& d = A(image);
    EXPECT_EQ(d.circular, -A(arc).circular);
    // The image covers exactly the mirrored points: the lower half.
    const CurveRef curve{d.cx, d.cy, d.r, true, d.circular, d.psStart, d.psEnd};
    EXPECT_TRUE(GeomAngleInArc({50, 50}, curve));
    EXPECT_FALSE(GeomAngleInArc({50, -50}, curve));
    EXPECT_NEAR(d.sweep, M_PI, 1e-12);
    EXPECT_TRUE(image->exists);
}

// A degenerate arc keeps its segment in the four leading doubles; its start and end points
// must follow them when the segment is mapped (an image) or restored, or drawing and printing
// read the ends of an earlier segment.
TEST_F(ArcTest, DegenerateImagesKeepTheirEndPointsWithTheSegment) {
    ObjectRecord* arc = ThreePoint({-100, 10}, {0, 10}, {100, 10});
    ASSERT_EQ(A(arc).circular, 0);
    ObjectRecord* image = ThreePoint({5, 5}, {6, 6}, {7, 7}); // degenerate too, elsewhere
    ASSERT_EQ(A(image).circular, 0);
    auto shift = [](const double* s, double* t, int count, const TransformParams*) {
        for (int i = 0; i < std::max(count, 1); ++i) {
            t[2 * i] = s[2 * i] + 30;
            t[2 * i + 1] = s[2 * i + 1] - 20;
        }
    };
    KindTransform(arc, image, KindArc, nullptr, shift);
    const ArcData& d = A(image);
    ASSERT_TRUE(image->exists);
    EXPECT_EQ(d.circular, 0);
    EXPECT_EQ(d.sx, -70);
    EXPECT_EQ(d.sy, -10);
    EXPECT_EQ(d.ex, 130);
    EXPECT_EQ(d.ey, -10);
    EXPECT_EQ(d.psx, -70);
    EXPECT_EQ(d.pex, 130);
    // A restored state rebuilds them the same way.
    ArcData restored = d;
    restored.cx = 1;
    restored.cy = 2;
    restored.r = 3;
    restored.startAngle = 4;
    ShortRect bounds;
    ASSERT_TRUE(ArcDataBounds(restored, TypeArc, false, 7, bounds));
    EXPECT_EQ(restored.sx, 1);
    EXPECT_EQ(restored.sy, 2);
    EXPECT_EQ(restored.ex, 3);
    EXPECT_EQ(restored.ey, 4);
}

TEST(ConicStepper, StepCountsAndPointsOnTheEllipse) {
    ConicStepper s{};
    s.cx = 3;
    s.cy = 4;
    s.rx = s.ry = 10;
    s.a0 = 0;
    s.a1 = 0.01;
    ConicStepInit(s);
    EXPECT_EQ(s.n, 4);
    int points = 1;
    while (ConicStepNext(s), !ConicStepDone(s))
        ++points;
    EXPECT_EQ(points, 5);
    // A full circle of radius 5000: 1024 steps, every point on the circle, closing exactly.
    ConicStepper f{};
    f.rx = f.ry = 5000;
    f.a0 = 0;
    f.a1 = 2 * M_PI;
    ConicStepInit(f);
    EXPECT_EQ(f.n, 1024);
    EXPECT_EQ(f.x, 5000);
    int k = 0;
    double last = 0;
    while (ConicStepNext(f), !ConicStepDone(f)) {
        ++k;
        EXPECT_NEAR(std::hypot(f.x, f.y), 5000, 1e-9 * 5000);
        last = f.x;
        if (k == 256) { // a quarter turn with increasing angle: straight down on the screen
            EXPECT_NEAR(f.x, 0, 1e-6);
            EXPECT_NEAR(f.y, 5000, 1e-6);
        }
    }
    EXPECT_EQ(k, 1024);
    EXPECT_EQ(last, 5000);
    // An ellipse from a0 = 1 to a1 = 0.5: the long way round, through increasing angles.
    ConicStepper e{};
    e.rx = 300;
    e.ry = 100;
    e.a0 = 1;
    e.a1 = 0.5;
    ConicStepInit(e);
    EXPECT_NEAR(e.sweep, -(2 * M_PI - 0.5), 1e-12);
    while (ConicStepNext(e), !ConicStepDone(e)) {
        const double v = (e.x / 300) * (e.x / 300) + (e.y / 100) * (e.y / 100);
        ASSERT_NEAR(v, 1, 1e-9);
    }
}

TEST_F(ArcTest, HitTestsOfArcsAndInteriors) {
    ObjectRecord* arc = ThreePoint({0, 0}, {50, -50}, {100, 0}); // upper half about (50, 0)
    const ShortPoint top{50, -51}, bottom{50, 50}, centre{50, 0};
    EXPECT_TRUE(KindHitTest(&top, arc, KindArc));
    EXPECT_FALSE(KindHitTest(&bottom, arc, KindArc));
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    ObjectRecord* segment = Make(ProdArcSegment, {arc});
    const ShortPoint upper{50, -30}, lower{50, 30};
    EXPECT_TRUE(KindHitTest(&upper, sector, KindArcInterior));
    EXPECT_FALSE(KindHitTest(&lower, sector, KindArcInterior));
    EXPECT_TRUE(KindHitTest(&upper, segment, KindArcInterior));
    EXPECT_FALSE(KindHitTest(&lower, segment, KindArcInterior));
    EXPECT_FALSE(KindHitTest(&centre, segment, KindArcInterior)); // on the chord: not strictly
    const ShortPoint onRadius{20, 2};
    EXPECT_TRUE(ArcInteriorHitOnEdge(&onRadius, sector));
    EXPECT_FALSE(ArcInteriorHitOnEdge(&upper, sector));
}

// Reference for the rectangle tests: a dense polygon of the outline and the region's
// membership test, on cases away from the outline by more than 1.5 pixels.
TEST_F(ArcTest, RectangleTestsAgainstADenseOutline) {
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> d(-30000, 30000), rr(50, 28000);
    std::uniform_real_distribution<double> ang(-M_PI, M_PI);
    int tested = 0, hits = 0;
    for (int i = 0; i < 600; ++i) {
        const int type = std::vector<int>{TypeArc, TypeArcSector, TypeArcSegment}[i % 3];
        const int radius = rr(rng);
        const int cx = std::clamp(d(rng), -30000 + radius, 30000 - radius);
        const int cy = std::clamp(d(rng), -30000 + radius, 30000 - radius);
        const double a0 = ang(rng), a1 = ang(rng), am = a0 + std::remainder(a1 - a0, 2 * M_PI) / 2;
        auto on = [&](double a) {
            return GeomPoint{cx + radius * std::cos(a), cy + radius * std::sin(a)};
        };
        ObjectRecord* arc =
            ThreePoint(on(a0), on(am + (std::remainder(a1 - a0, 2 * M_PI) > 0 ? 0 : M_PI)), on(a1));
        if (!arc->exists || A(arc).circular == 0) continue;
        ObjectRecord* obj = arc;
        if (type != TypeArc)
            obj = Make(type == TypeArcSector ? ProdArcSector : ProdArcSegment, {arc});
        const ArcData& ad = A(obj);
        // The outline, densely.
        std::vector<GeomPoint> outline;
        const int n = 4000;
        for (int k = 0; k <= n; ++k)
            outline.push_back(on(ad.startAngle + ad.sweep * k / n));
        auto addLine = [&](GeomPoint p, GeomPoint q) {
            for (int k = 0; k <= n; ++k)
                outline.push_back({p.x + (q.x - p.x) * k / n, p.y + (q.y - p.y) * k / n});
        };
        const GeomPoint s{ad.sx, ad.sy}, e{ad.ex, ad.ey}, c{double(cx), double(cy)};
        if (type == TypeArcSector) {
            addLine(c, s);
            addLine(c, e);
        }
        if (type == TypeArcSegment) addLine(s, e);
        auto inside = [&](GeomPoint p) { // in the region (interiors only)
            if (std::hypot(p.x - cx, p.y - cy) > radius) return false;
            if (type == TypeArcSector) return GeomAngleInRange(c, p, ad.psStart, ad.psEnd);
            return (s.x - e.x) * (p.y - e.y) - (s.y - e.y) * (p.x - e.x) > 0;
        };
        for (int j = 0; j < 8; ++j) {
            const int w = std::uniform_int_distribution<int>(1, radius)(rng);
            const int h = std::uniform_int_distribution<int>(1, radius)(rng);
            const GeomPoint q =
                outline[std::uniform_int_distribution<size_t>(0, outline.size() - 1)(rng)];
            const int left =
                std::clamp(int(q.x) - w / 2 + std::uniform_int_distribution<int>(-w, w)(rng),
                           -30000, 30000 - w);
            const int top =
                std::clamp(int(q.y) - h / 2 + std::uniform_int_distribution<int>(-h, h)(rng),
                           -30000, 30000 - h);
            const ShortRect rect{int16_t(left), int16_t(top), int16_t(left + w), int16_t(top + h)};
            bool near = false, want = false;
            for (const GeomPoint& p : outline) {
                const double dx = std::max({rect.left - p.x, 0.0, p.x - rect.right});
                const double dy = std::max({rect.top - p.y, 0.0, p.y - rect.bottom});
                const bool in = dx == 0 && dy == 0;
                const double inner = std::min(
                    {p.x - rect.left, rect.right - p.x, p.y - rect.top, rect.bottom - p.y});
                if ((!in && std::hypot(dx, dy) < 1.5) || (in && inner < 1.5)) {
                    near = true;
                    break;
                }
                want = want || in;
            }
            const GeomPoint corners[4] = {{double(rect.left), double(rect.top)},
                                          {double(rect.right), double(rect.top)},
                                          {double(rect.left), double(rect.bottom)},
                                          {double(rect.right), double(rect.bottom)}};
            if (type != TypeArc)
                for (const GeomPoint& k : corners) {
                    for (const GeomPoint& p : outline)
                        if (std::hypot(p.x - k.x, p.y - k.y) < 1.5) near = true;
                    want = want || inside(k);
                }
            if (near) continue;
            ++tested;
            hits += want;
            ASSERT_EQ(KindInRect(&rect, obj, obj->kind), want)
                << i << " " << j << " type " << type << " rect " << rect.left << "," << rect.top
                << "," << rect.right << "," << rect.bottom << " c " << cx << "," << cy << " r "
                << radius << " s " << ad.sx << "," << ad.sy << " e " << ad.ex << "," << ad.ey
                << " ps " << ad.psStart << " pe " << ad.psEnd;
        }
    }
    EXPECT_GT(tested, 1500);
    EXPECT_GT(hits, 300);
}

TEST_F(ArcTest, FamilySamplesAreZeroFilled) {
    ObjectRecord* arc = ThreePoint({0, 0}, {50, -50}, {100, 0});
    int32_t type = 0;
    ShapeSampleWriter w = ShapeFamilyTable[4].getWriter(arc, 0, &type);
    EXPECT_EQ(type, TypeArc);
    uint8_t buf[80];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(w(arc, 0, buf, nullptr), buf + 80);
    uint32_t valid;
    std::memcpy(&valid, buf + 8, 4);
    EXPECT_EQ(valid, 1u);
    for (int i : {13, 14, 15, 22, 23, 76, 77, 78, 79})
        EXPECT_EQ(buf[i], 0) << i;
    struct One {
        uint8_t* s;
    } one{buf};
    auto it = [](void* ctx, ShapeSampleCallback cb, void* cc) {
        cb(cc, static_cast<One*>(ctx)->s, 0);
    };
    const ShortPoint top{50, -52}, bottom{50, 50};
    EXPECT_TRUE(ShapeFamilyTable[4].hitTest(&top, arc, &type, it, &one));
    EXPECT_FALSE(ShapeFamilyTable[4].hitTest(&bottom, arc, &type, it, &one));
    arc->exists = 0;
    std::memset(buf, 0xAA, sizeof buf);
    w(arc, 0, buf, nullptr);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(buf[i], 0) << i;
}

} // namespace

namespace {

class ArcPathTest : public ObjectsTest {};

TEST_F(ArcPathTest, PointsOnArcsKeepTheirParameterAndLinesPickTheOnArcRoot) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(50, -50);
    ObjectRecord* c = Free(100, 0);
    ObjectRecord* arc = Make(ProdArcThroughPoints, {a, b, c}); // upper half about (50, 0)
    ObjectRecord* p = Make(ProdPointOnPath, {arc});
    const double t = 0.5;
    PointSetPosition(p, 0, 0, 1, &t, 0);
    RecomputeAll();
    EXPECT_NEAR(Pos(p).x, 50, 1e-9);
    EXPECT_NEAR(Pos(p).y, -50, 1e-9);
    // Doubling the figure keeps the point halfway along the arc.
    Drag(b, 100, -100);
    Drag(c, 200, 0);
    EXPECT_NEAR(Pos(p).x, 100, 1e-9);
    EXPECT_NEAR(Pos(p).y, -100, 1e-9);
    // Collinear with B beyond C: the arc vanishes, and so does the point; it comes back.
    Drag(b, 300, 0);
    EXPECT_FALSE(arc->exists);
    EXPECT_FALSE(p->exists);
    Drag(b, 100, -100);
    EXPECT_TRUE(p->exists);
    EXPECT_NEAR(Pos(p).y, -100, 1e-9);
    // A vertical line at x = 160 meets the circle at y = ±80, the arc only at -80: both
    // intersection productions give that point.
    ObjectRecord* top = Free(160, -300);
    ObjectRecord* bottom = Free(160, 300);
    ObjectRecord* line = Make(ProdLine, {top, bottom});
    ObjectRecord* i1 = Make(ProdIntersectStraightCurve1, {line, arc});
    ObjectRecord* i2 = Make(ProdIntersectStraightCurve2, {line, arc});
    EXPECT_NEAR(Pos(i1).y, -80, 1e-9);
    EXPECT_NEAR(Pos(i2).y, -80, 1e-9);
    // Through the lower half instead (B below): the on-arc root is +80 for both.
    Drag(b, 100, 100);
    EXPECT_NEAR(Pos(i1).y, 80, 1e-9);
    EXPECT_NEAR(Pos(i2).y, 80, 1e-9);
    // A line meeting only the other half of the circle: no intersection.
    Drag(top, -100, -50);
    Drag(bottom, 300, -50);
    EXPECT_FALSE(i1->exists);
    EXPECT_FALSE(i2->exists);
    // A horizontal line through both ends' side of a wide arc: the two points, by the arc's
    // orientation (flag -1 swaps the roots of the choices).
    Drag(top, -100, 50);
    Drag(bottom, 300, 50); // y = 50 meets the lower arc at x = 100 ± sqrt(100² - 50²)
    const double h = std::sqrt(100.0 * 100 - 50 * 50);
    ASSERT_TRUE(i1->exists && i2->exists);
    const double low = ArcDataOf(arc)->circular > 0 ? 100 - h : 100 + h;
    EXPECT_NEAR(Pos(i1).x, low, 1e-9);
    EXPECT_NEAR(Pos(i2).x, 200 - low, 1e-9);
}

TEST_F(ArcPathTest, InteriorSamplesStopOneStepShort) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(50, -50);
    ObjectRecord* c = Free(100, 0);
    ObjectRecord* arc = Make(ProdArcThroughPoints, {a, b, c});
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    std::vector<double> ts;
    const double range[2] = {0, 1};
    auto collect = [](void* ctx, double* t, GeomPoint*, int) {
        static_cast<std::vector<double>*>(ctx)->push_back(*t);
        return 1;
    };
    PathOpSample(sector, 4, range, collect, &ts);
    ASSERT_EQ(ts.size(), 4u);
    EXPECT_EQ(ts[3], 0.75);
    double length = 0;
    const double whole[2] = {0, 1};
    PathOpIntervalLength(sector, whole, &length);
    EXPECT_NEAR(length, 100 + 50 * M_PI, 1e-9); // two radii and the half circle
}

} // namespace
