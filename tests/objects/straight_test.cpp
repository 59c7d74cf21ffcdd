#include "engine/core/units.h"
#include "engine/objects/intersect.h"
#include "engine/objects/measure.h"
#include "engine/objects/shape_family.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace objtest;

namespace {

class StraightTest : public ObjectsTest {
protected:
    ObjectRecord* Straight(int production, double x0, double y0, double x1, double y1) {
        p0 = Free(x0, y0);
        p1 = Free(x1, y1);
        return Make(production, {p0, p1});
    }
    static const StraightData& S(const ObjectRecord* o) { return *StraightDataOf(o); }
    ObjectRecord* p0 = nullptr;
    ObjectRecord* p1 = nullptr;
};

TEST_F(StraightTest, ScreenSegmentsByShape) {
    ObjectRecord* seg = Straight(ProdSegment, 10.4, -20.6, 300, 40);
    EXPECT_EQ(S(seg).a.x, 10);
    EXPECT_EQ(S(seg).a.y, -21);
    EXPECT_EQ(S(seg).b.x, 300);
    EXPECT_EQ(seg->bounds.left, 8);
    EXPECT_EQ(seg->bounds.top, -23);
    EXPECT_EQ(seg->bounds.right, 302);
    EXPECT_EQ(seg->bounds.bottom, 42);
    EXPECT_EQ(seg->extBounds.left, 10);
    EXPECT_EQ(seg->extBounds.bottom, 40);
    // A line y = x leaves the drawing rectangle at (±20000, ±20000).
    ObjectRecord* line = Straight(ProdLine, 0, 0, 1, 1);
    EXPECT_EQ(S(line).a.x, 20000);
    EXPECT_EQ(S(line).a.y, 20000);
    EXPECT_EQ(S(line).b.x, -20000);
    EXPECT_EQ(S(line).b.y, -20000);
    // A ray from (5, 7) to the left: A at its origin, B on the left edge.
    ObjectRecord* ray = Straight(ProdRay, 5, 7, 4, 7);
    EXPECT_EQ(S(ray).a.x, 5);
    EXPECT_EQ(S(ray).b.x, -20000);
    EXPECT_EQ(S(ray).b.y, 7);
    // Vertical: infinite slope, still drawn and hit.
    ObjectRecord* v = Straight(ProdSegment, 3, 0, 3, 100);
    EXPECT_TRUE(std::isinf(S(v).line.slope));
    const ShortPoint onIt{5, 50}, offIt{8, 50};
    EXPECT_TRUE(KindHitTest(&onIt, v, KindStraight));
    EXPECT_FALSE(KindHitTest(&offIt, v, KindStraight));
    // Coincident defining points: the object stops existing and keeps its geometry.
    Drag(p1, 3, 0);
    EXPECT_FALSE(v->exists);
    EXPECT_EQ(S(v).b.y, 100);
    EXPECT_EQ(v->bounds.bottom, 102);
    Drag(p1, 3, 50);
    EXPECT_TRUE(v->exists);
    EXPECT_EQ(v->bounds.bottom, 52);
}

TEST_F(StraightTest, HitTestsDoNotOverflowAtLargeCoordinates) {
    // Reference: distance from the line through A and B by the normalised normal.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> d(-30000, 30000);
    std::uniform_int_distribution<int> off(-7, 7);
    int hits = 0;
    for (int i = 0; i < 5000; ++i) {
        const ShortPoint a{int16_t(d(rng)), int16_t(d(rng))};
        const ShortPoint b{int16_t(d(rng)), int16_t(d(rng))};
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < 1) continue;
        const double t = (d(rng) + 30000) / 60000.0;
        const double px = a.x + t * (b.x - a.x) + off(rng), py = a.y + t * (b.y - a.y) + off(rng);
        const ShortPoint p{GeomPixel(px), GeomPixel(py)};
        const double dist =
            std::fabs(double(b.x - a.x) * (p.y - a.y) - double(b.y - a.y) * (p.x - a.x)) / len;
        if (std::fabs(dist - 4) < 1e-9) continue;
        const bool inBox = std::min(a.x, b.x) - 2 <= p.x && p.x <= std::max(a.x, b.x) + 2 &&
                           std::min(a.y, b.y) - 2 <= p.y && p.y <= std::max(a.y, b.y) + 2;
        const bool expected = inBox && dist < 4;
        ASSERT_EQ(StraightHitTest(a, b, p), expected) << i;
        hits += expected;
    }
    EXPECT_GT(hits, 500);
    // The full diagonal of the pixel range.
    EXPECT_TRUE(StraightHitTest({-30000, -30000}, {30000, 30000}, {29000, 29003}));
    EXPECT_FALSE(StraightHitTest({-30000, -30000}, {30000, 30000}, {29000, 29006}));
    EXPECT_TRUE(StraightHitTest({-30000, 30000}, {30000, -30000}, {-29998, 29999}));
    // The kind's rectangle test on a segment across the whole range.
    ObjectRecord* seg = Straight(ProdSegment, -30000, -30000, 30000, 30000);
    const ShortRect onDiagonal{100, 95, 110, 105}, beside{100, 120, 110, 130};
    EXPECT_TRUE(KindInRect(&onDiagonal, seg, KindStraight));
    EXPECT_FALSE(KindInRect(&beside, seg, KindStraight));
    const ShortPoint hit{29000, 29002};
    EXPECT_TRUE(KindHitTest(&hit, seg, KindStraight));
}

TEST_F(StraightTest, PerpendicularParallelAndBisector) {
    ObjectRecord* base = Straight(ProdSegment, 0, 0, 40, 30);
    ObjectRecord* p = Free(7, -9);
    ObjectRecord* perp = Make(ProdPerpendicular, {p, base});
    ObjectRecord* par = Make(ProdParallel, {p, base});
    const LineRecord& lp = S(perp).line;
    const LineRecord& lq = S(par).line;
    EXPECT_EQ((lp.x0 + lp.x1) / 2, 7);
    EXPECT_EQ((lp.y0 + lp.y1) / 2, -9);
    EXPECT_EQ(lp.dx * 40 + lp.dy * 30, 0);
    EXPECT_EQ(lq.dx * 30 - lq.dy * 40, 0);
    EXPECT_EQ(lq.x0 + lq.x1, 14);
    // Bisector of a right angle at (0, 0) between +x and +y points along (1, 1).
    ObjectRecord* a = Free(50, 0);
    ObjectRecord* b = Free(0, 0);
    ObjectRecord* c = Free(0, 7);
    ObjectRecord* bis = Make(ProdAngleBisector, {a, b, c});
    ASSERT_TRUE(bis->exists);
    const LineRecord& lb = S(bis).line;
    EXPECT_NEAR(std::atan2(lb.dy, lb.dx), M_PI / 4, 1e-12);
    EXPECT_EQ(lb.x0, 0);
    // A straight angle has no bisector; a zero angle's is the common arm.
    Drag(c, -3, 0);
    EXPECT_FALSE(bis->exists);
    Drag(c, 3, 0);
    EXPECT_TRUE(bis->exists);
    EXPECT_NEAR(std::atan2(lb.dy, lb.dx), 0, 1e-12);
    Drag(a, 0, 0); // an arm of length 0
    EXPECT_FALSE(bis->exists);
}

// Perpendicular and parallel through p to segments far shorter than p's last places or far
// longer than p: they keep the segment's way and pass through p. A plain segment keeps the
// defining points p ± (dy, -dx)/2 and p ± (dx, dy)/2 exactly.
TEST_F(StraightTest, PerpendicularAndParallelOfExtremeDirections) {
    const double u = 1.4210854715202004e-14; // one unit in the last place of 100
    struct Case {
        double a[2], b[2], p[2];
        bool exact;
        double perp[4], par[4];
    };
    const Case cases[] = {
        {{0, 0}, {40, 30}, {7, -9}, true, {22, -29, -8, 11}, {-13, -24, 27, 6}},
        // 4e-14 long, pointing at -135°: both lines came out as one vertical line.
        {{100, 100}, {100 - 2 * u, 100 - 2 * u}, {300, 20}, false, {}, {}},
        // The same: both lines had P0 on P1 and did not exist.
        {{100, 100}, {100 - 2 * u, 100 - 2 * u}, {300, 200}, false, {}, {}},
        // 5e-10 long with p far away: both turned by 3e-3.
        {{1, 2}, {1 + 3e-10, 2 - 4e-10}, {-25000, 12000}, false, {}, {}},
        // A direction near 1e20 left p far below the last places of P0 and P1.
        {{0, 0}, {1e20, 3e19}, {7, -9}, false, {}, {}},
        {{-5e19, 2e19}, {5e19, -1e20}, {-2500.5, 1234.25}, false, {}, {}},
    };
    for (const Case& k : cases) {
        ObjectRecord* base = Straight(ProdSegment, k.a[0], k.a[1], k.b[0], k.b[1]);
        ObjectRecord* p = Free(k.p[0], k.p[1]);
        ObjectRecord* perp = Make(ProdPerpendicular, {p, base});
        ObjectRecord* par = Make(ProdParallel, {p, base});
        ASSERT_TRUE(base->exists);
        EXPECT_TRUE(perp->exists && par->exists) << k.p[0] << "," << k.p[1];
        if (!perp->exists || !par->exists) continue;
        const double dx = k.b[0] - k.a[0], dy = k.b[1] - k.a[1];
        const LineRecord& lp = S(perp).line;
        const LineRecord& lq = S(par).line;
        // The perpendicular runs along (-dy, dx), the parallel along (dx, dy).
        EXPECT_NEAR(std::remainder(std::atan2(lp.dy, lp.dx) - std::atan2(dx, -dy), 2 * M_PI), 0,
                    1e-9)
            << k.p[0] << "," << k.p[1];
        EXPECT_NEAR(std::remainder(std::atan2(lq.dy, lq.dx) - std::atan2(dy, dx), 2 * M_PI), 0,
                    1e-9)
            << k.p[0] << "," << k.p[1];
        // p is the midpoint of the defining points.
        const double tol = 1e-9 * (1 + std::hypot(k.p[0], k.p[1]));
        for (const LineRecord* l : {&lp, &lq}) {
            EXPECT_NEAR((l->x0 + l->x1) / 2, k.p[0], tol) << k.p[0] << "," << k.p[1];
            EXPECT_NEAR((l->y0 + l->y1) / 2, k.p[1], tol) << k.p[0] << "," << k.p[1];
        }
        if (k.exact) {
            EXPECT_EQ(lp.x0, k.perp[0]);
            EXPECT_EQ(lp.y0, k.perp[1]);
            EXPECT_EQ(lp.x1, k.perp[2]);
            EXPECT_EQ(lp.y1, k.perp[3]);
            EXPECT_EQ(lq.x0, k.par[0]);
            EXPECT_EQ(lq.y0, k.par[1]);
            EXPECT_EQ(lq.x1, k.par[2]);
            EXPECT_EQ(lq.y1, k.par[3]);
        }
    }
}

// Closed form of the tick ladder: the spacing is unit × m × 10^k with m in {1, 2, 5}, the
// largest such value not above 8.75 when coming down, the smallest not below 3.5 going up.
TEST(TickSpacing, LadderMatchesTheClosedForm) {
    for (double unit : {1.0, 0.013, 0.5, 3.5, 3.6, 8.75, 9.0, 17.0, 100.0, 6543.21, 1e-6}) {
        struct Candidate {
            double v;
            int m;
        };
        std::vector<Candidate> c;
        for (int k = -12; k <= 12; ++k)
            for (int m : {1, 2, 5})
                c.push_back({unit * m * std::pow(10.0, k), m});
        Candidate want{unit, 1};
        if (unit > 8.75) {
            want = {0, 0};
            for (const Candidate& x : c)
                if (x.v <= 8.75 * (1 + 1e-12) && x.v > want.v) want = x;
        } else if (unit < 3.5) {
            want = {1e300, 0};
            for (const Candidate& x : c)
                if (x.v >= 3.5 * (1 - 1e-12) && x.v < want.v) want = x;
        }
        double s = unit;
        int32_t major = 0, label = 0;
        StraightTickSpacing(&s, &major, &label, 1);
        EXPECT_NEAR(s, want.v, 1e-9 * want.v) << unit;
        EXPECT_EQ(major, want.m == 5 ? 2 : 5) << unit;
        EXPECT_EQ(label, want.m == 2 ? 25 : 20) << unit;
        StraightTickSpacing(&(s = unit), &major, &label, 0);
        EXPECT_EQ(label, 10);
    }
    double s = 1;
    int32_t major, label;
    StraightTickSpacing(&s, &major, &label, 1);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(label, 20);
    // An infinite unit ends at once.
    s = INFINITY;
    StraightTickSpacing(&s, &major, &label, 1);
    EXPECT_TRUE(std::isinf(s));
}

TEST_F(StraightTest, AxesNeedAFinitePositiveUnit) {
    int32_t horizontal = 1, vertical = 0;
    ObjectRecord* o = Free(100, 200);
    ObjectRecord* u = Free(150, 200);
    ObjectRecord* x = Make(ProdAxisByUnitPoint, {o, u}, 0, &horizontal);
    ASSERT_TRUE(x->exists);
    const AxisData* ax = AxisDataOf(x);
    EXPECT_EQ(ax->unit, 50);
    EXPECT_EQ(ax->straight.line.x0, 0);
    EXPECT_EQ(ax->straight.line.x1, 200);
    EXPECT_EQ(ax->tickSpacing, 5);
    // Horizontal: label room below.
    EXPECT_EQ(x->bounds.bottom, 200 + 5 + DrawMetrics.labelTextHeight + DrawMetrics.labelMargin);
    ObjectRecord* v = Free(100, 120);
    ObjectRecord* y = Make(ProdAxisByUnitPoint, {o, v}, 0, &vertical);
    EXPECT_EQ(AxisDataOf(y)->unit, 80);
    EXPECT_EQ(y->bounds.left, 100 - 5 - DrawMetrics.labelTextWidth - DrawMetrics.labelMargin);
    Drag(u, 90, 200);
    EXPECT_FALSE(x->exists);
    Drag(u, 110, 200);
    EXPECT_TRUE(x->exists);
    // An axis of a unit circle whose radius is infinite does not exist (and does not hang).
    ObjectRecord* c0 = Free(0, 0);
    ObjectRecord* c1 = Free(30, 40);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c0, c1});
    ObjectRecord* a = Make(ProdAxisOfUnitCircle, {circle}, 0, &horizontal);
    EXPECT_TRUE(a->exists);
    EXPECT_EQ(AxisDataOf(a)->unit, 50);
    CircleDataOf(circle)->r = INFINITY;
    ObjUpdate(a, nullptr, 1);
    EXPECT_FALSE(a->exists);
    EXPECT_EQ(AxisDataOf(a)->unit, 50);
    // By a unit length measured in the sketch's unit: the axis has its pixels per unit.
    ObjectRecord* p = Free(200, 0);
    ObjectRecord* q = Free(200, 25);
    ObjectRecord* pq = Make(ProdSegment, {p, q});
    ObjectRecord* mid = Make(ProdMidpoint, {pq});
    ObjectRecord* distance = Make(ProdMeasureDistance, {p, q});
    ObjectRecord* length = Make(ProdMeasureLength, {pq});
    ObjectRecord* toMid = Make(ProdMeasureDistance, {p, mid});
    ObjectRecord* byDistance = Make(ProdAxisByUnitLength, {o, distance}, 0, &vertical);
    ObjectRecord* byLength = Make(ProdAxisByUnitLength, {o, length}, 0, &horizontal);
    ObjectRecord* byMid = Make(ProdAxisByUnitLength, {o, toMid}, 0, &vertical);
    for (int unit : {int(UnitPixels), int(UnitCentimetres), int(UnitInches)}) {
        SCOPED_TRACE(unit);
        sketch->distanceUnit = unit;
        RecomputeAll();
        for (ObjectRecord* axis : {byDistance, byLength, byMid})
            EXPECT_TRUE(axis->exists);
        EXPECT_NEAR(AxisDataOf(byDistance)->unit, 25, 1e-9);
        EXPECT_NEAR(AxisDataOf(byLength)->unit, 25, 1e-9);
        EXPECT_NEAR(AxisDataOf(byMid)->unit, 12.5, 1e-9);
    }
    // A zero measurement, or one that is gone, gives no axis; they come back with it.
    Drag(q, 200, 0);
    EXPECT_EQ(MeasureDataOf(distance)->value, 0);
    EXPECT_EQ(MeasureDataOf(length)->value, 0);
    EXPECT_FALSE(mid->exists);
    for (ObjectRecord* axis : {byDistance, byLength, byMid})
        EXPECT_FALSE(axis->exists);
    // So does one too long to be finite.
    Drag(q, 1e308, 0);
    EXPECT_TRUE(std::isinf(MeasureDataOf(distance)->value));
    for (ObjectRecord* axis : {byDistance, byLength, byMid})
        EXPECT_FALSE(axis->exists);
    Drag(q, 200, 40);
    for (ObjectRecord* axis : {byDistance, byLength, byMid})
        EXPECT_TRUE(axis->exists);
    EXPECT_NEAR(AxisDataOf(byLength)->unit, 40, 1e-9);
    EXPECT_NEAR(AxisDataOf(byMid)->unit, 20, 1e-9);
}

TEST_F(StraightTest, TickLabelHits) {
    int32_t horizontal = 1;
    ObjectRecord* o = Free(0, 0);
    ObjectRecord* u = Free(50, 0);
    ObjectRecord* x = Make(ProdAxisByUnitPoint, {o, u}, 0, &horizontal);
    // Spacing 5, 20 ticks per label: labels every 100 pixels, value 2 per label.
    double value = 0, offset = 0;
    EXPECT_TRUE(AxisTickHit(x, {101, 10}, &value, &offset));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(offset, 101);
    EXPECT_FALSE(AxisTickHit(x, {static_cast<int16_t>(100 + DrawMetrics.labelTextWidth / 4), 10},
                             nullptr, nullptr));
    EXPECT_FALSE(AxisTickHit(x, {2, 10}, nullptr, nullptr)); // the origin's tick
    EXPECT_TRUE(AxisTickHit(x, {-199, 10}, &value, nullptr));
    EXPECT_EQ(value, -4);
}

TEST_F(StraightTest, RangesAndRandomPoints) {
    ObjectRecord* ray = Straight(ProdRay, 0, 0, 10, 5);
    const ShortRect window{-100, -100, 100, 100};
    double range[2];
    PathOpParamRange(ray, &window, range);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 10);
    PathOpParamRange(ray, nullptr, range);
    EXPECT_EQ(range[1], 2);
    // A ray pointing away from the window: nothing visible ahead.
    ObjectRecord* away = Straight(ProdRay, 150, 0, 200, 0);
    PathOpParamRange(away, &window, range);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 2);
    ObjectRecord* line = Straight(ProdLine, 0, 0, 10, 5);
    PathOpParamRange(line, &window, range);
    EXPECT_EQ(range[0], -10);
    EXPECT_EQ(range[1], 10);
    // Touching the rectangle's corner only: no overlap, the default range.
    ObjectRecord* corner = Straight(ProdLine, 100, 100, 110, 90);
    PathOpParamRange(corner, &window, range);
    EXPECT_EQ(range[0], -1);
    EXPECT_EQ(range[1], 2);

    ObjectRecord* seg = Straight(ProdSegment, 0, 0, 100, 0);
    for (int i = 0; i < 300; ++i) {
        double t = -1;
        GeomPoint p;
        PathOpRandomPoint(seg, 1, &window, &t, &p);
        ASSERT_TRUE(t >= 0.1 && t <= 0.9 && !(t > 0.4 && t < 0.6)) << t;
        EXPECT_EQ(p.x, 100 * t);
    }
    // A line placed by a tool with defining points 10 apart: t in [-1, 2].
    ObjectRecord* tool = Straight(ProdLine, 0, 0, 10, 0);
    tool->provisional = 1;
    for (int i = 0; i < 300; ++i) {
        double t = 0;
        GeomPoint p;
        PathOpRandomPoint(tool, 1, &window, &t, &p);
        ASSERT_TRUE(t >= -1 && t <= 2) << t;
    }
}

TEST_F(StraightTest, SamplingAndIntervals) {
    ObjectRecord* seg = Straight(ProdSegment, 0, 0, 30, 40);
    std::vector<double> ts;
    auto collect = [](void* c, double* t, GeomPoint* p, int) {
        static_cast<std::vector<double>*>(c)->push_back(*t);
        EXPECT_NEAR(p->x, 30 * *t, 1e-12);
        return 1;
    };
    const double range[2] = {0.1, 0.7};
    PathOpSample(seg, 4, range, collect, &ts);
    ASSERT_EQ(ts.size(), 4u);
    EXPECT_NEAR(ts[1], 0.3, 1e-15);
    EXPECT_EQ(ts[3], 0.7);
    ts.clear();
    PathOpSample(seg, 1, range, collect, &ts);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0], 0.7);
    double len = 0;
    const double interval[2] = {0.2, 0.5};
    PathOpIntervalLength(seg, interval, &len);
    EXPECT_NEAR(len, 15, 1e-12);
}

TEST_F(StraightTest, FamilySamples) {
    ObjectRecord* ray = Straight(ProdRay, -29000.5, 10, -28000, 10);
    uint8_t buf[28];
    std::memset(buf, 0xAA, sizeof buf);
    int32_t type = 0;
    ShapeSampleWriter w = ShapeFamilyTable[1].getWriter(ray, 0, &type);
    EXPECT_EQ(type, TypeRay);
    EXPECT_EQ(w(ray, 0, buf, nullptr), buf + 28);
    float f[4];
    std::memcpy(f, buf, 16);
    EXPECT_EQ(f[0], -29000.5f);
    EXPECT_EQ(f[2], 20000.0f);
    uint32_t exists;
    std::memcpy(&exists, buf + 24, 4);
    EXPECT_EQ(exists, 1u);
    struct One {
        uint8_t* s;
    } one{buf};
    auto it = [](void* c, ShapeSampleCallback cb, void* cc) { cb(cc, static_cast<One*>(c)->s, 0); };
    const ShortPoint on{-20000, 12}, off{-20000, 20};
    EXPECT_TRUE(ShapeFamilyTable[1].hitTest(&on, ray, &type, it, &one));
    EXPECT_FALSE(ShapeFamilyTable[1].hitTest(&off, ray, &type, it, &one));
    const ShortRect r{-25000, 0, -24000, 11};
    EXPECT_TRUE(ShapeFamilyTable[1].rectTest(&r, ray, &type, it, &one));
    ray->exists = 0;
    std::memset(buf, 0xAA, sizeof buf);
    w(ray, 0, buf, nullptr);
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0);
}

TEST_F(StraightTest, TransformMovesBothDefiningPoints) {
    ObjectRecord* a = Straight(ProdSegment, 1, 2, 3, 4);
    ObjectRecord* b = Straight(ProdSegment, 0, 0, 1, 0);
    auto mirror = [](const double* s, double* t, int count, const TransformParams*) {
        for (int i = 0; i < count; ++i) {
            t[2 * i] = -s[2 * i];
            t[2 * i + 1] = s[2 * i + 1];
        }
    };
    KindTransform(a, b, KindStraight, nullptr, mirror);
    EXPECT_EQ(S(b).line.x0, -1);
    EXPECT_EQ(S(b).line.x1, -3);
    EXPECT_EQ(S(b).line.dx, -2);
    EXPECT_EQ(S(b).b.x, -3);
}

} // namespace
