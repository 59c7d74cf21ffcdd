/*
 * Checks the engine's integer rectangles, pixel rounding and plane geometry against tables of
 * hand-worked cases. Each test stands alone: it walks its rows, calls the routine under test and
 * streams the row's input into the failure message, so a failing row can be found without a
 * debugger. The cases crowd around the values where 16-bit coordinates or 32-bit products would
 * overflow, and around degenerate input such as the empty rectangle, NaN and coincident points.
 * Several routines overwrite an argument, so those loops work on copies and leave the row intact
 * for the later checks and messages.
 */
#include "engine/core/geometry.h"
#include "engine/core/units.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Lets a rectangle be streamed into an assertion message, and lets GoogleTest print its four sides
// when a comparison fails instead of raw bytes.
static std::ostream& operator<<(std::ostream& os, const ShortRect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// The sides are inverted to the 16-bit extremes so that plain min and max leave the other operand
// unchanged: min(32767, 0) is 0 and max(-32768, 10) is 10. Tests for emptiness, union and inset
// all rely on this exact value.
constexpr ShortRect kEmpty = {32767, 32767, -32768, -32768};
// Spans the range GeomPixel clamps to, not the full 16-bit range. The gap of 2767 above 30000 and
// 2768 below -30000 is what the inset test later exhausts.
constexpr ShortRect kWide = {-30000, -30000, 30000, 30000};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Halves round towards positive infinity, as floor(v + 0.5) does: 2.5 gives 3, but -2.5 gives -2
// and -0.5 gives 0. Rounding halves away from zero would fail the negative rows.
TEST(PixelRule, ClampsRoundsAndMapsNaN) {
    struct Case {
        // Values such as 1e300 and the infinities have to be clamped while still floating point,
        // because converting an out-of-range double to an integer is undefined in C++. NaN fails
        // ordered comparisons, so a clamp alone does not settle it; the expected result is 0.
        double v;
        int expected;
    } cases[] = {
        {31000.7, 30000},   {-30000, -30000},   {2.5, 3},         {-2.5, -2},
        {2.4999, 2},        {-0.6, -1},         {29999.4, 29999}, {29999.6, 30000},
        {-29999.5, -29999}, {-30000.2, -30000}, {1e300, 30000},   {kInf, 30000},
        {-kInf, -30000},    {kNaN, 0},          {0, 0},           {-0.5, 0},
        {-1.50001, -2},     {0.49999, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeomPixel(c.v), c.expected) << c.v;
    // Each coordinate goes through the same rule on its own: x is clamped to -30000 while y is
    // only rounded, 7.5 to 8.
    const ShortPoint p = GeomPixelPoint({-1e9, 7.5});
    EXPECT_EQ(p.x, -30000);
    EXPECT_EQ(p.y, 8);
}

TEST(ShortRect, EmptyValueIsTheIdentityOfUnion) {
    ShortRect r{1, 2, 3, 4};
    EXPECT_EQ(ShortRectSetEmpty(r), kEmpty);
    EXPECT_TRUE(ShortRectIsEmpty(kEmpty));

    ShortRect b = kEmpty;
    // The second argument is both an operand and the result, so the empty value is tried on each
    // side in turn, then on both.
    ShortRectUnion({0, 0, 10, 10}, b);
    EXPECT_EQ(b, (ShortRect{0, 0, 10, 10}));
    b = {0, 0, 10, 10};
    ShortRectUnion(kEmpty, b);
    EXPECT_EQ(b, (ShortRect{0, 0, 10, 10}));
    b = kEmpty;
    ShortRectUnion(kEmpty, b);
    EXPECT_EQ(b, kEmpty);

    // The empty rectangle meets nothing and contains no point, not even at the extremes.
    for (ShortRect other : {ShortRect{0, 0, 10, 10}, kWide, kEmpty}) {
        EXPECT_FALSE(ShortRectOverlaps(kEmpty, other)) << other;
        b = other;
        // Intersecting reports 0 for a miss and also overwrites the second rectangle with the
        // empty value, so a caller who needs the original must keep a copy.
        EXPECT_EQ(ShortRectIntersect(kEmpty, b), 0) << other;
        EXPECT_EQ(b, kEmpty);
    }
    // The last two points are the empty value's own corners. (32767, 32767) passes a test against
    // left and top but fails against right and bottom, and (-32768, -32768) does the reverse.
    for (ShortPoint p : {ShortPoint{0, 0}, ShortPoint{32767, 32767}, ShortPoint{-32768, -32768}})
        EXPECT_FALSE(ShortRectContainsPoint(p, kEmpty));
}

TEST(ShortRect, UnionIntersectOverlapAtTheLimits) {
    struct Case {
        ShortRect a, b;
        ShortRect unionAB;
        // Expected to agree with overlaps in each row: an intersection needs positive width and
        // height. For the shared edge, the larger left and the smaller right are both 10, leaving
        // no width.
        int intersects;
        ShortRect intersection;
        bool overlaps;
    } cases[] = {
        // Shared edge: the intersection is empty, and they do not overlap.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, 0, kEmpty, false},
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, 1, {5, 5, 10, 10}, true},
        {{-30000, -30000, 0, 0}, {0, 0, 30000, 30000}, kWide, 0, kEmpty, false},
        {kWide, {-30000, 29999, -29999, 30000}, kWide, 1, {-30000, 29999, -29999, 30000}, true},
        {{-30000, -30000, 30000, -29999}, {-30000, 29999, 30000, 30000}, kWide, 0, kEmpty, false},
        {{-32768, -32768, 32767, 32767}, kWide, {-32768, -32768, 32767, 32767}, 1, kWide, true},
    };
    for (const Case& c : cases) {
        ShortRect u = c.b;
        ShortRectUnion(c.a, u);
        EXPECT_EQ(u, c.unionAB) << c.a << c.b;
        ShortRect i = c.b;
        EXPECT_EQ(ShortRectIntersect(c.a, i), c.intersects) << c.a << c.b;
        EXPECT_EQ(i, c.intersection) << c.a << c.b;
        EXPECT_EQ(ShortRectOverlaps(c.a, c.b), c.overlaps) << c.a << c.b;
        // Overlap must not depend on argument order, so the same row is asked both ways round.
        EXPECT_EQ(ShortRectOverlaps(c.b, c.a), c.overlaps) << c.a << c.b;
    }
}

// All four edges belong to the rectangle here, unlike overlap, where merely sharing an edge does
// not count. The false rows lie just one unit beyond an edge.
TEST(ShortRect, ContainmentIncludesEdges) {
    const ShortRect r{-30000, -10, 30000, 10};
    struct Case {
        ShortPoint p;
        bool in;
    } points[] = {{{-30000, -10}, true}, {{30000, 10}, true}, {{0, 0}, true},
                  {{-30001, 0}, false},  {{30001, 0}, false}, {{0, 11}, false},
                  {{0, -11}, false},     {{30000, -10}, true}};
    for (const Case& c : points)
        EXPECT_EQ(ShortRectContainsPoint(c.p, r), c.in) << c.p.x << "," << c.p.y;

    EXPECT_TRUE(ShortRectContains(r, r));
    EXPECT_TRUE(ShortRectContains({0, 0, 5, 5}, r));
    // Both rectangles share the left and right edges at -30000 and 30000, so containment must
    // accept equal sides.
    EXPECT_TRUE(ShortRectContains(r, kWide));
    EXPECT_FALSE(ShortRectContains(kWide, r));
    // One side out by a single unit is enough to refuse: top -11 is above -10 although the other
    // three sides fit.
    EXPECT_FALSE(ShortRectContains({-30000, -11, 0, 0}, r));
    EXPECT_FALSE(ShortRectContains({29999, 0, 30001, 1}, r));
}

TEST(ShortRect, InsetSaturatesInsteadOfWrapping) {
    ShortRect r{0, 0, 10, 20};
    // A positive inset moves left and top up by the amounts and right and bottom down: 0+2, 0+3,
    // 10-2, 20-3. A negative one grows the rectangle, so the next call takes left from 2 to -5 and
    // right from 8 to 15.
    ShortRectInset(r, 2, 3);
    EXPECT_EQ(r, (ShortRect{2, 3, 8, 17}));
    ShortRectInset(r, -7, -7);
    EXPECT_EQ(r, (ShortRect{-5, -4, 15, 24}));

    // Growing the wide rectangle stops at the 16-bit limits.
    r = kWide;
    // The exact sums would be -40000 and 40000, which do not fit in 16 bits, so each side stops at
    // its own limit.
    ShortRectInset(r, -10000, -10000);
    EXPECT_EQ(r, (ShortRect{-32768, -32768, 32767, 32767}));
    // Shrinking the empty value keeps it empty (wrapping would make it cover everything).
    r = kEmpty;
    ShortRectInset(r, 1, 1);
    EXPECT_TRUE(ShortRectIsEmpty(r));
    EXPECT_EQ(r, kEmpty);
}

TEST(Geometry, PointsEqualIsExact) {
    EXPECT_TRUE(GeomPointsEqual({1.5, -2}, {1.5, -2}));
    // The second y is the neighbouring double next to -2, so even the smallest possible difference
    // counts as unequal; there is no tolerance. NaN is unequal to itself, so two identical NaN
    // points also differ.
    EXPECT_FALSE(GeomPointsEqual({1.5, -2}, {1.5, std::nextafter(-2.0, 0.0)}));
    EXPECT_FALSE(GeomPointsEqual({kNaN, 0}, {kNaN, 0}));
}

TEST(Geometry, AngleAtVertex) {
    const GeomPoint v{0, 0}, p0{10, 0};
    // Expected values from atan2 of (cross, dot) by hand; the engine writes pi as 3.1415926535898.
    struct Case {
        GeomPoint q;
        int result, side;
        // t is the foot of q on the arm from v to p0, as a fraction of that arm: with p0 at x =
        // 10, q at x = 5 gives 0.5, x = 20 gives 2 and x = -5 gives -0.5. Side is the sign of the
        // cross product, 0 when collinear.
        double angle, t, cos, sin;
    } cases[] = {
        {{5, 0}, 1, 0, 0, 0.5, 1, 0},           // on the ray through p0
        {{20, 0}, 1, 0, 0, 2, 1, 0},            // beyond p0
        {{-5, 0}, 1, 0, kUnitsPi, -0.5, -1, 0}, // on the opposite ray
        {{0, 10}, 1, 1, 1.5707963267949, 0, 0, 1},
        {{0, -10}, 1, -1, -1.5707963267949, 0, 0, -1},
        {{10, 10}, 1, 1, 0.7853981633974483, 1, M_SQRT1_2, M_SQRT1_2},
        {{-10, 10}, 1, 1, std::atan(-1.0) + kUnitsPi, -1, -M_SQRT1_2, M_SQRT1_2},
        {{-10, -10}, 1, -1, std::atan(1.0) - kUnitsPi, -1, -M_SQRT1_2, -M_SQRT1_2},
    };
    for (const Case& c : cases) {
        // No row expects 99, so an output the routine failed to write shows up as a mismatch.
        double angle = 99, t = 99, cs = 99, sn = 99;
        int side = 99;
        EXPECT_EQ(GeomAngleAtVertex(p0, v, c.q, &angle, &t, &cs, &sn, &side), c.result)
            << c.q.x << "," << c.q.y;
        EXPECT_EQ(side, c.side) << c.q.x << "," << c.q.y;
        // The expected angles must be built from kUnitsPi: M_PI is about 7e-15 smaller, more than
        // the four units in the last place that EXPECT_DOUBLE_EQ allows near pi.
        EXPECT_DOUBLE_EQ(angle, c.angle) << c.q.x << "," << c.q.y;
        EXPECT_DOUBLE_EQ(t, c.t) << c.q.x << "," << c.q.y;
        EXPECT_NEAR(cs, c.cos, 1e-15) << c.q.x << "," << c.q.y;
        EXPECT_NEAR(sn, c.sin, 1e-15) << c.q.x << "," << c.q.y;
    }
    // A vertex away from the origin: the angle depends only on the differences.
    double angle = 0;
    // The differences are (10, 0) and (0, 10), the same as in the quarter-turn row above. Null
    // outputs are simply not asked for, and the angle alone still gives result 1.
    EXPECT_EQ(GeomAngleAtVertex({110, 50}, {100, 50}, {100, 60}, &angle, nullptr, nullptr, nullptr,
                                nullptr),
              1);
    EXPECT_DOUBLE_EQ(angle, 1.5707963267949);
}

TEST(Geometry, AngleAtVertexDegenerateCases) {
    const GeomPoint v{3, 4};
    double angle = 99, cs = 99, sn = 99, t = 99;
    int side = 99;
    // p0 on the vertex: no arm to measure from.
    EXPECT_EQ(GeomAngleAtVertex(v, v, {10, 10}, &angle, &t, &cs, &sn, &side), 0);
    // An arm only 0.01 long is refused as well, so the check on p0 is a nearness test and not an
    // exact comparison. It applies even when no output is requested.
    EXPECT_EQ(
        GeomAngleAtVertex({3.01, 4}, v, {10, 10}, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // q on the vertex: no second arm (angle, cos and sin all refuse it).
    const GeomPoint p0{13, 4};
    EXPECT_EQ(GeomAngleAtVertex(p0, v, v, &angle, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GeomAngleAtVertex(p0, v, v, nullptr, nullptr, &cs, nullptr, nullptr), 0);
    // Cos is written as 1 even though the call returns 0, so the return value, not the output,
    // tells whether there was an angle.
    EXPECT_EQ(cs, 1);
    // Only the side asked: a collinear q must be distinct from the vertex and from p0.
    struct Case {
        GeomPoint q;
        int result;
    } sides[] = {{v, 0}, {p0, 0}, {{8, 4}, 1}, {{20, 4}, 1}, {{-5, 4}, 1}, {{8, 9}, 1}};
    for (const Case& c : sides) {
        side = 99;
        EXPECT_EQ(GeomAngleAtVertex(p0, v, c.q, nullptr, nullptr, nullptr, nullptr, &side),
                  c.result)
            << c.q.x << "," << c.q.y;
        // Side is set to 0 even in the two refused rows, replacing the 99. Points with y equal to
        // 4 lie on the line through v and p0.
        EXPECT_EQ(side, c.q.y == 4 ? 0 : 1);
    }
    // Nothing asked: only the arm through p0 matters.
    EXPECT_EQ(GeomAngleAtVertex(p0, v, v, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(Geometry, PerpendicularFoot) {
    struct Case {
        GeomPoint p, origin;
        double dx, dy;
        // Without clamping, t may leave the range 0 to 1 and the foot slides along the whole line:
        // p.x = 30 on a 10-long direction gives t = 3. The flags pin t to 0 or 1, moving the foot
        // to the matching end.
        bool clampStart, clampEnd;
        GeomPoint foot;
        double t;
    } cases[] = {
        {{3, 7}, {0, 0}, 10, 0, false, false, {3, 0}, 0.3},
        {{2, 4}, {5, 0}, 0, 10, false, false, {5, 4}, 0.4}, // vertical
        {{0, 10}, {0, 0}, 10, 10, false, false, {5, 5}, 0.5},
        {{0, 10}, {0, 0}, 1, 10, false, false, {100.0 / 101, 1000.0 / 101}, 100.0 / 101},
        {{-5, 3}, {0, 0}, 10, 0, false, false, {-5, 0}, -0.5},
        {{-5, 3}, {0, 0}, 10, 0, true, true, {0, 0}, 0},
        {{30, 1}, {0, 0}, 10, 0, false, false, {30, 0}, 3},
        {{30, 1}, {0, 0}, 10, 0, true, true, {10, 0}, 1},
        {{30, 1}, {2, 2}, 0, 0, true, true, {2, 2}, 0}, // no direction at all
    };
    for (const Case& c : cases) {
        GeomPoint foot{99, 99};
        // A vertical direction has no finite slope, so 0 is passed, and the vertical row still
        // expects (5, 4). The routine therefore has to go by dx in that case and not trust the
        // slope.
        const double slope = c.dx != 0 ? c.dy / c.dx : 0;
        const double t =
            GeomPerpendicularFoot(c.p, foot, c.origin, c.dx, c.dy, slope, c.clampStart, c.clampEnd);
        EXPECT_NEAR(t, c.t, 1e-12) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(foot.x, c.foot.x, 1e-12) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(foot.y, c.foot.y, 1e-12) << c.p.x << "," << c.p.y;
    }
}

TEST(Geometry, RayExitPoint) {
    const ShortRect r{-20000, -20000, 20000, 20000};
    struct Case {
        GeomPoint p, q;
        int result;
        // Checked even when the result is 0. In the missing row the line y = x + 50000 meets y =
        // 20000 at x = -30000, left of the rectangle, and that outside point is still stored.
        ShortPoint out;
    } cases[] = {
        {{7, 0}, {7, 5}, 1, {7, 20000}},
        {{7, 0}, {7, -5}, 1, {7, -20000}},
        {{0, 3}, {1, 3}, 1, {20000, 3}},
        {{0, 3}, {-1, 3}, 1, {-20000, 3}},
        {{0, 0}, {1, 1}, 1, {20000, 20000}},          // through the corner
        {{0, 0}, {1, 2}, 1, {10000, 20000}},          // meets the bottom first
        {{0, 0}, {-2, 1}, 1, {-20000, 10000}},        // leaves on the left
        {{0, 0}, {-1, -4}, 1, {-5000, -20000}},       // meets the top
        {{0, 50000}, {1, 50001}, 0, {-30000, 20000}}, // misses: the exit lies outside
        {{0.4, 0.4}, {3.6, 1.2}, 1, {20000, 5000}},   // pixel rule on the ends
    };
    for (const Case& c : cases) {
        ShortPoint out{1, 1};
        // For the two vertical rows this divides by zero and passes a positive or negative
        // infinity, yet x must come out as 7.
        const double slope = (c.q.y - c.p.y) / (c.q.x - c.p.x);
        EXPECT_EQ(GeomRayExitPoint(c.p, c.q, slope, r, out), c.result) << c.q.x << "," << c.q.y;
        EXPECT_EQ(out.x, c.out.x) << c.q.x << "," << c.q.y;
        EXPECT_EQ(out.y, c.out.y) << c.q.x << "," << c.q.y;
    }
    ShortPoint out{1, 1};
    // Coincident points give no direction and are refused. The slope is passed as a plain 0
    // because the formula above would yield 0/0, a NaN.
    EXPECT_EQ(GeomRayExitPoint({5, 5}, {5, 5}, 0, r, out), 0);
}

TEST(Geometry, SegmentsCrossAtTheLimits) {
    // At ±30000 the cross products reach 7.2e9, beyond 32 bits.
    struct Case {
        ShortPoint a, b, c, d;
        // Touching counts as crossing, while parallel segments and separate collinear ones do not.
        // One unit decides: a segment starting at (0, 1) misses the x axis, one starting at (0, 0)
        // hits it.
        bool cross;
    } cases[] = {
        {{-30000, -30000}, {30000, 30000}, {-30000, 30000}, {30000, -30000}, true},
        {{-30000, -30000}, {30000, 30000}, {30000, 30000}, {30000, -30000}, true},   // end touch
        {{-30000, -30000}, {30000, 30000}, {-30000, -29999}, {30000, 30001}, false}, // parallel
        {{-30000, -30000}, {-29999, -29999}, {30000, -30000}, {-30000, 30000}, false},
        {{-30000, 0}, {30000, 0}, {0, -30000}, {0, 30000}, true},
        {{-30000, 0}, {30000, 0}, {0, 1}, {0, 30000}, false}, // stops short
        {{-30000, 0}, {30000, 0}, {0, 0}, {0, 30000}, true},  // touches
        {{-30000, 30000}, {30000, -30000}, {29999, -29999}, {30000, 30000}, true},
        {{0, 0}, {10, 0}, {20, 0}, {30, 0}, false}, // collinear
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {{0, 0}, {4, 4}, {6, 4}, {10, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeomSegmentsCross(c.a, c.b, c.c, c.d), c.cross)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " / " << c.c.x << ","
            << c.c.y << " " << c.d.x << "," << c.d.y;
        // The answer must survive swapping the two segments and, in the next check, reversing the
        // direction of both.
        EXPECT_EQ(GeomSegmentsCross(c.c, c.d, c.a, c.b), c.cross);
        EXPECT_EQ(GeomSegmentsCross(c.b, c.a, c.d, c.c), c.cross);
    }
}

TEST(Geometry, SegmentHitsRect) {
    const ShortRect r{0, 0, 100, 50};
    struct Case {
        ShortPoint a, b;
        // Having both ends outside does not rule out a hit: the segment from (-10, 60) to (60,
        // -10) follows x + y = 50 and runs through the rectangle from (50, 0) to (0, 50).
        bool hit;
    } cases[] = {
        {{10, 10}, {20, 20}, true},        // inside
        {{-50, 25}, {150, 25}, true},      // through, both ends outside
        {{50, -30000}, {50, 30000}, true}, // through, from the limits
        {{-30000, -30000}, {30000, 30000}, true},
        {{-10, -10}, {-1, 60}, false}, // beside
        {{101, -1}, {200, 100}, false},
        {{100, 50}, {200, 200}, true}, // an end on the corner
        {{-10, 60}, {60, -10}, true},  // cuts the top-left corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeomSegmentHitsRect(r, c.a, c.b), c.hit)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    // The empty value's edges would span the plane; it holds nothing.
    EXPECT_FALSE(GeomSegmentHitsRect(kEmpty, {-30000, 30000}, {30000, 30000}));
}

TEST(Geometry, ClipSegment) {
    const ShortRect r{0, 0, 10, 10};
    struct Case {
        ShortPoint a, b;
        int result;
        ShortPoint ca, cb;
    } cases[] = {
        {{-10, 5}, {20, 5}, 1, {0, 5}, {10, 5}},
        {{2, 3}, {4, 5}, 1, {2, 3}, {4, 5}}, // inside: unchanged
        {{-5, -5}, {15, 15}, 1, {0, 0}, {10, 10}},
        {{5, -10}, {5, 4}, 1, {5, 0}, {5, 4}},
        {{-10, 20}, {20, 20}, 0, {}, {}}, // parallel, outside
        {{-10, 0}, {0, -10}, 0, {}, {}},  // misses the corner
        {{-30000, -30000}, {30000, 30000}, 1, {0, 0}, {10, 10}},
        {{3, 3}, {3, 3}, 1, {3, 3}, {3, 3}},    // a point inside is kept
        {{30, 3}, {30, 3}, 0, {}, {}},          // and outside refused
        {{-3, 0}, {13, 4}, 1, {0, 1}, {10, 3}}, // ends by the pixel rule: 0.75 and 3.25
    };
    for (const Case& c : cases) {
        // Both ends are clipped in place, so the row's originals are copied first.
        ShortPoint a = c.a, b = c.b;
        EXPECT_EQ(GeomClipSegment(a, b, r), c.result) << c.a.x << "," << c.a.y;
        // After a refusal the ends are not compared, and the empty braces in those rows are only
        // fillers. For accepted rows, an end already inside must come back unchanged.
        if (!c.result) continue;
        EXPECT_EQ(a.x, c.ca.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(a.y, c.ca.y) << c.a.x << "," << c.a.y;
        EXPECT_EQ(b.x, c.cb.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(b.y, c.cb.y) << c.a.x << "," << c.a.y;
    }
}

TEST(Geometry, IntSqrtRoundsToNearest) {
    // Expected values from Python: r = isqrt(n); r + 1 if n - r*r > r else r.
    struct Case {
        // Rounding up starts once the remainder exceeds the root, since (r + 0.5) squared is r*r +
        // r + 0.25: 6 leaves 2 over 2*2 and stays 2, 7 leaves 3 and becomes 3. The largest inputs
        // round to 65536, which needs 17 bits and whose square no longer fits in 32.
        uint32_t n, root;
    } cases[] = {{0, 0},
                 {1, 1},
                 {2, 1},
                 {3, 2},
                 {6, 2},
                 {7, 3},
                 {8, 3},
                 {4294836225u, 65535},
                 {4294901760u, 65535},
                 {4294901761u, 65536},
                 {0xFFFFFFFFu, 65536}};
    for (const Case& c : cases)
        EXPECT_EQ(GeomIntSqrt(c.n), c.root) << c.n;
}
