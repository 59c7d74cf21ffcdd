/*
 * Checks circles from the bare pixel tests up to circle objects in a sketch. The pixel tests need
 * no sketch: they compare the geometry functions with a plainly written reference on random input,
 * with fixed seeds so that a failure repeats. The object tests build circles from free points,
 * drag those points or change units, and read radius, bounds and existence back after the
 * recomputation. Within such a test the steps build on each other, so the order of the drags
 * matters.
 */
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/measure.h"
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

class CircleTest : public ObjectsTest {
protected:
    // Puts the rim point r to the right of the centre. The members centre and rim are overwritten
    // by each call, so they belong to the circle made last.
    ObjectRecord* CircleAt(double cx, double cy, double r) {
        centre = Free(cx, cy);
        rim = Free(cx + r, cy);
        return Make(ProdCircleByPoint, {centre, rim});
    }
    // Returns a reference into the object's own data, so each use sees the values of the latest
    // computation. It serves interiors as well as circles.
    static const CircleData& C(const ObjectRecord* o) { return *CircleDataOf(o); }
    ObjectRecord* centre = nullptr;
    ObjectRecord* rim = nullptr;
};

TEST(CircleHit, SmallRadiusRim) {
    // Radius 2: the band is 0 <= d² <= 36 but d² >= (2 - 4)² = 4 fails below 2 pixels.
    EXPECT_FALSE(GeomCircleHit({1, 0}, {0, 0}, 2));
    // Here d² = 2, still under the lower limit of 4. The limits themselves count as hits: (2,0)
    // gives 4 and (0,6) gives 36, while (0,7) gives 49 and misses.
    EXPECT_FALSE(GeomCircleHit({1, 1}, {0, 0}, 2));
    EXPECT_TRUE(GeomCircleHit({2, 0}, {0, 0}, 2));
    EXPECT_TRUE(GeomCircleHit({0, 6}, {0, 0}, 2));
    EXPECT_FALSE(GeomCircleHit({0, 7}, {0, 0}, 2));
}

TEST(CircleHit, LargeCoordinatesAgainstTheDistance) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> d(-30000, 30000), r(0, 30000), o(-9, 9);
    for (int i = 0; i < 20000; ++i) {
        const ShortPoint c{int16_t(d(rng)), int16_t(d(rng))};
        const int radius = r(rng);
        // Maps -30000..30000 onto a full turn. The offset of up to 9 pixels from the rim then puts
        // points on both sides of the 4 pixel band.
        const double a = (d(rng) + 30000) / 60000.0 * 2 * M_PI;
        const ShortPoint p{GeomPixel(c.x + (radius + o(rng)) * std::cos(a)),
                           GeomPixel(c.y + (radius + o(rng)) * std::sin(a))};
        // Measured from the pixel that p really holds, so whatever GeomPixel does to the
        // coordinates is already part of the reference.
        const double dist = std::hypot(double(p.x) - c.x, double(p.y) - c.y);
        // Exactly 4 pixels from the rim, rounding in the square root could tip the reference
        // either way, so such points are skipped.
        if (std::fabs(std::fabs(dist - radius) - 4) < 1e-6) continue;
        // Below radius 4 the inner limit turns round: with radius 2 a hit needs a distance from 2
        // to 6, so points close to the centre miss. From radius 4 on the first condition is
        // enough.
        const bool want = std::fabs(dist - radius) <= 4 && (radius >= 4 || dist >= 4 - radius);
        ASSERT_EQ(GeomCircleHit(p, c, radius), want) << i;
    }
}

TEST(CircleInRect, RandomRectanglesAgainstNearestAndFarthestPoints) {
    // Reference: the disc meets the rectangle when the rectangle's point nearest the centre is
    // closer than R; the rim does unless every corner is within R.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> d(-30000, 30000), r(0, 30000);
    int rimHits = 0, discOnly = 0;
    for (int i = 0; i < 20000; ++i) {
        const int cx = d(rng), cy = d(rng), radius = r(rng);
        int x0 = d(rng), x1 = d(rng), y0 = d(rng), y1 = d(rng);
        // Two independent corners seldom give a small rectangle at the rim, so every second round
        // starts on the rim and extends at most 30 pixels each way.
        if (i % 2) { // small rectangles near the rim
            const double a = d(rng) / 30000.0 * M_PI;
            x0 = std::clamp(int(cx + radius * std::cos(a)), -30000, 30000);
            y0 = std::clamp(int(cy + radius * std::sin(a)), -30000, 30000);
            x1 = std::clamp(x0 + d(rng) / 1000, -30000, 30000);
            y1 = std::clamp(y0 + d(rng) / 1000, -30000, 30000);
        }
        // The random corners come in no order; min and max give a rectangle with left <= right and
        // top <= bottom.
        const ShortRect rect{int16_t(std::min(x0, x1)), int16_t(std::min(y0, y1)),
                             int16_t(std::max(x0, x1)), int16_t(std::max(y0, y1))};
        // Clamping the centre into the rectangle gives the nearest point, or the centre itself
        // when it lies inside. 64 bits are needed: a difference can reach 60000, whose square is
        // 3.6e9.
        const int64_t nx = std::clamp<int64_t>(cx, rect.left, rect.right) - cx;
        const int64_t ny = std::clamp<int64_t>(cy, rect.top, rect.bottom) - cy;
        const int64_t r2 = int64_t{radius} * radius;
        // Strictly less, so a rectangle that just touches the disc from outside does not count.
        const bool disc = nx * nx + ny * ny < r2;
        // The farthest corner takes the larger distance on each axis. For radius 10 at (0,0) and a
        // rectangle from (3,3) to (5,5), the nearest point gives 18 < 100 and the farthest 50, so
        // the disc is met but the rim is not.
        const int64_t fx = std::max<int64_t>(std::abs(rect.left - cx), std::abs(rect.right - cx));
        const int64_t fy = std::max<int64_t>(std::abs(rect.top - cy), std::abs(rect.bottom - cy));
        const bool rim = disc && fx * fx + fy * fy > r2;
        ASSERT_EQ(GeomCircleInRect(rect, radius, cx, cy, false), disc) << i;
        ASSERT_EQ(GeomCircleInRect(rect, radius, cx, cy, true), rim) << i;
        rimHits += rim;
        discOnly += disc && !rim;
    }
    // The counts guard the test itself: without enough cases of both kinds, the comparisons above
    // would show little.
    EXPECT_GT(rimHits, 1000);
    EXPECT_GT(discOnly, 100);
}

TEST_F(CircleTest, ComputeAndNonExistence) {
    ObjectRecord* c = CircleAt(10.5, -20, 30);
    EXPECT_EQ(C(c).r, 30);
    // The centre 10.5 rounds to pixel 11, and the bounds are built from that pixel. The right side
    // is one past the rim: 11 + 30 + 1 = 42.
    EXPECT_EQ(C(c).pcx, 11);
    EXPECT_EQ(c->bounds.left, 11 - 30);
    EXPECT_EQ(c->bounds.right, 11 + 30 + 1);
    // Rim on centre means radius 0, and the circle stops existing. Its last radius stays in the
    // data, so existence has to be asked before the radius is used.
    Drag(rim, 10.5, -20);
    EXPECT_FALSE(c->exists);
    EXPECT_EQ(C(c).r, 30);
    Drag(rim, 10.5, 20);
    EXPECT_TRUE(c->exists);
    EXPECT_EQ(C(c).r, 40);
    ObjectRecord* in = Make(ProdCircleInterior, {c});
    EXPECT_EQ(C(in).r, 40);
    // A marquee wholly inside the circle selects the interior only.
    const ShortRect inside{0, -10, 20, 10};
    EXPECT_FALSE(KindInRect(&inside, c, KindCircle));
    EXPECT_TRUE(KindInRect(&inside, in, KindCircleInterior));
    // The interior's hit test is strict.
    const ShortPoint edge{int16_t(11 + 40), -20}, within{int16_t(11 + 39), -20};
    EXPECT_FALSE(KindHitTest(&edge, in, KindCircleInterior));
    EXPECT_TRUE(KindHitTest(&within, in, KindCircleInterior));
    EXPECT_TRUE(KindHitTest(&edge, c, KindCircle));
    // A huge circle's bounds saturate instead of wrapping.
    Drag(centre, 29990, 0);
    Drag(rim, 29990, 29000);
    // 29990 + 29000 + 1 = 58991 does not fit 16 bits and stops at 32767. The left side, 29990 -
    // 29000 = 990, fits and stays exact.
    EXPECT_EQ(c->bounds.right, 32767);
    EXPECT_EQ(c->bounds.left, 990);
    EXPECT_EQ(c->bounds.bottom, 29001);
}

TEST_F(CircleTest, ByRadiusFromASegmentOrAMeasurement) {
    ObjectRecord* o = Free(5, 5);
    ObjectRecord* a = Free(0, 0);
    // Sides 6 and 8 give a segment of length 10. Further down, 30 and 40 give 50, and the midpoint
    // halves that to 25.
    ObjectRecord* b = Free(6, 8);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* c = Make(ProdCircleByRadius, {o, s});
    EXPECT_EQ(C(c).r, 10);
    // A length and a distance, measured in the sketch's unit, give their pixels back.
    ObjectRecord* length = Make(ProdMeasureLength, {s});
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(130, 140);
    ObjectRecord* pq = Make(ProdSegment, {p, q});
    ObjectRecord* mid = Make(ProdMidpoint, {pq});
    ObjectRecord* distance = Make(ProdMeasureDistance, {p, q});
    ObjectRecord* toMid = Make(ProdMeasureDistance, {p, mid});
    ObjectRecord* byLength = Make(ProdCircleByRadius, {o, length});
    ObjectRecord* byDistance = Make(ProdCircleByRadius, {o, distance});
    ObjectRecord* byMid = Make(ProdCircleByRadius, {o, toMid});
    for (int unit : {int(UnitPixels), int(UnitCentimetres), int(UnitInches)}) {
        SCOPED_TRACE(unit);
        // Changing the unit changes the measured values but must not change the radii, which are
        // in pixels. The recomputation carries the new unit into the measurements first.
        sketch->distanceUnit = unit;
        RecomputeAll();
        EXPECT_NEAR(MeasureDataOf(distance)->value, UnitsToDistanceIndex(50, unit), 1e-12);
        for (ObjectRecord* circle : {byLength, byDistance, byMid})
            EXPECT_TRUE(circle->exists);
        EXPECT_NEAR(C(byLength).r, 10, 1e-9);
        EXPECT_NEAR(C(byDistance).r, 50, 1e-9);
        EXPECT_NEAR(C(byMid).r, 25, 1e-9);
        EXPECT_EQ(C(byDistance).cx, 5);
    }
    // A zero length or distance gives no circle.
    Drag(b, 0, 0);
    // The length itself still exists with value 0; it is the circle that refuses a zero radius.
    ASSERT_TRUE(length->exists);
    EXPECT_EQ(MeasureDataOf(length)->value, 0);
    EXPECT_FALSE(byLength->exists);
    // With p and q together the segment between them collapses and takes its midpoint along, which
    // the checks on toMid below depend on.
    Drag(q, 100, 100);
    EXPECT_EQ(MeasureDataOf(distance)->value, 0);
    EXPECT_FALSE(byDistance->exists);
    // Neither does a distance to a point that is gone, which has no value.
    EXPECT_FALSE(mid->exists);
    double value = 0;
    EXPECT_FALSE(CalcObjectValue(toMid, &value));
    EXPECT_FALSE(byMid->exists);
    // Nor one too long to be finite.
    Drag(b, 1e308, 0);
    EXPECT_TRUE(std::isinf(MeasureDataOf(length)->value));
    EXPECT_FALSE(byLength->exists);
    // All come back with their measurements.
    Drag(b, 0, 20);
    // The loop left the unit at inches, so the radii of 20, 60 and 30 pixels also pass through a
    // conversion here.
    Drag(q, 100, 160);
    for (ObjectRecord* circle : {byLength, byDistance, byMid})
        EXPECT_TRUE(circle->exists);
    EXPECT_NEAR(C(byLength).r, 20, 1e-9);
    EXPECT_NEAR(C(byDistance).r, 60, 1e-9);
    EXPECT_NEAR(C(byMid).r, 30, 1e-9);
}

TEST_F(CircleTest, PathParameterIsTheCounterClockwiseAngle) {
    ObjectRecord* c = CircleAt(100, 100, 10);
    GeomPoint n;
    double t = -1, rec[2] = {0, 0};
    const GeomPoint below{100, 130};
    PathOpNearestParam(c, &below, &n, &t, rec);
    // Angles run counterclockwise as seen, while y grows downwards on the screen. A point straight
    // below is therefore at 3π/2, and rec holds the cosine and sine: 0 and -1.
    EXPECT_NEAR(t, 3 * M_PI / 2, 1e-12);
    EXPECT_NEAR(n.x, 100, 1e-12);
    EXPECT_NEAR(n.y, 110, 1e-12); // below the centre on the screen
    EXPECT_NEAR(rec[1], -1, 1e-12);
    // At the centre: θ = 0.
    const GeomPoint mid{100.01, 100.01};
    PathOpNearestParam(c, &mid, &n, &t, rec);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(n.x, 110);
    EXPECT_EQ(rec[0], 1);
    // The short way round across θ = 0.
    double a = 0.1, b = 6.2, interval[2], len;
    int forward = -1;
    PathOpParamInterval(c, &a, &b, interval, &len, &forward);
    // Going up from 0.1 to 6.2 covers 6.1; the other way covers 2π - 6.1, about 0.18, which is
    // shorter. So forward is 0, and the length is that angle times the radius 10.
    EXPECT_EQ(forward, 0);
    EXPECT_NEAR(len, (2 * M_PI - 6.1) * 10, 1e-9);
    EXPECT_NEAR(interval[1], 2 * M_PI, 1e-15);
    // Four samples: right, top, left, bottom.
    std::vector<GeomPoint> pts;
    // Samples the interval filled in above. The four points are a quarter turn apart, and the end
    // is not sampled, as it would repeat the start.
    PathOpSample(
        c, 4, interval,
        [](void* ctx, double*, GeomPoint* p, int) {
            static_cast<std::vector<GeomPoint>*>(ctx)->push_back(*p);
            return 1;
        },
        &pts);
    ASSERT_EQ(pts.size(), 4u);
    const double want[4][2] = {{110, 100}, {100, 90}, {90, 100}, {100, 110}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i].x, want[i][0], 1e-12);
        EXPECT_NEAR(pts[i].y, want[i][1], 1e-12);
    }
    // Random points in the window land there.
    const ShortRect window{108, 95, 120, 105};
    for (int i = 0; i < 50; ++i) {
        GeomPoint p;
        double r2[2];
        PathOpRandomPoint(c, 1, &window, r2, &p);
        EXPECT_NEAR(std::hypot(p.x - 100, p.y - 100), 10, 1e-9);
        EXPECT_NEAR(r2[0] * r2[0] + r2[1] * r2[1], 1, 1e-12);
    }
}

TEST_F(CircleTest, DilationByANegativeRatio) {
    ObjectRecord* a = CircleAt(0, 0, 10);
    ObjectRecord* b = CircleAt(0, 0, 1);
    auto dilate = [](const double* s, double* t, int count, const TransformParams*) {
        // A count of 1 or more means points, with two coordinates each that are also shifted by 1;
        // otherwise there is a single length, which is just scaled.
        const int n = count >= 1 ? 2 * count : 1;
        for (int i = 0; i < n; ++i)
            t[i] = -2 * s[i] + (count >= 1 ? 1 : 0);
    };
    KindTransform(a, b, KindCircle, nullptr, dilate);
    // The scaled length is -2 * 10 = -20, and the circle keeps its magnitude as the radius. The
    // centre becomes -2 * 0 + 1 = 1.
    EXPECT_EQ(C(b).r, 20);
    EXPECT_EQ(C(b).cx, 1);
    EXPECT_EQ(b->bounds.right, 1 + 20 + 1);
}

TEST_F(CircleTest, FamilySamplesAndTheirHitTest) {
    ObjectRecord* c = CircleAt(-101, -51, 20);
    // Starts at 7 so that the 0 expected below must have been written by getWriter.
    int32_t interior = 7;
    ShapeSampleWriter w = ShapeFamilyTable[2].getWriter(c, 0, &interior);
    EXPECT_EQ(interior, 0);
    uint8_t buf[24];
    std::memset(buf, 0xAA, sizeof buf);
    // The writer returns the end of what it wrote: one sample takes 24 bytes.
    EXPECT_EQ(w(c, 0, buf, nullptr), buf + 24);
    float f[3];
    // Copied out because buf is a byte array with no promise of float alignment. The third float
    // is the radius.
    std::memcpy(f, buf, 12);
    EXPECT_EQ(f[2], 20.0f);
    struct One {
        uint8_t* s;
    } one{buf};
    auto it = [](void* ctx, ShapeSampleCallback cb, void* cc) {
        cb(cc, static_cast<One*>(ctx)->s, 0);
    };
    // Three pixels outside the rim on the left: a hit (the centre of negative bounds is
    // found by floor division).
    const ShortPoint left{-124, -51};
    EXPECT_TRUE(ShapeFamilyTable[2].hitTest(&left, c, &interior, it, &one));
    const ShortPoint centrePoint{-101, -51};
    EXPECT_FALSE(ShapeFamilyTable[2].hitTest(&centrePoint, c, &interior, it, &one));
    // The flag is read through the pointer at each test, so the same sample now counts as filled
    // and its centre is hit.
    interior = 1;
    EXPECT_TRUE(ShapeFamilyTable[2].hitTest(&centrePoint, c, &interior, it, &one));
    c->exists = 0;
    // The sample is written again after the circle is gone. The interior flag is still 1, so the
    // miss is not due to testing the rim alone.
    w(c, 0, buf, nullptr);
    EXPECT_FALSE(ShapeFamilyTable[2].hitTest(&centrePoint, c, &interior, it, &one));
}

} // namespace
