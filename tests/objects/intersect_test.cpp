#include "engine/objects/intersect.h"
#include "tests/objects/objects_fixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace objtest;

namespace {

LineRecord Line(double x0, double y0, double x1, double y1) {
    LineRecord l{x0, y0, x1, y1, 0, 0, 0};
    LineRecordDerive(l);
    return l;
}

CurveRef Circle(double cx, double cy, double r) { return {cx, cy, r, false, 1, 0, 8}; }

struct LineLineCase {
    double a[4];
    int shape1;
    double b[4];
    int shape2;
    int exists;
    double x, y;
};

// Reference values from tests/objects/data/intersect_reference.py (sympy, exact solving of
// P0 + t (P1 - P0) = Q0 + u (Q1 - Q0) with the shape's range on t and u).
const LineLineCase kLineLine[] = {
    {{0, 0, 10, 10}, 12, {0, 10, 10, 0}, 12, 1, 5, 5},   // crossing lines
    {{0, 0, 10, 0}, 14, {5, -5, 5, 5}, 14, 1, 5, 0},     // segments crossing at right angles
    {{0, 0, 10, 0}, 14, {10, -5, 10, 5}, 14, 1, 10, 0},  // segment end exactly on the other (t = 1)
    {{0, 0, 10, 0}, 14, {11, -5, 11, 5}, 12, 0, 0, 0},   // line past the segment's end
    {{0, 0, 10, 0}, 13, {-3, -5, -3, 5}, 12, 0, 0, 0},   // line behind the ray's origin
    {{0, 0, 10, 0}, 13, {0, -5, 0, 5}, 12, 1, 0, 0},     // ray origin on the line (t = 0)
    {{3, 4, 3, 40}, 12, {-7, 1, 9, 2}, 12, 1, 3, 1.625}, // vertical line with a slanted one
    {{0, 0, 10, 0}, 12, {0, 5, 10, 5}, 12, 0, 0, 0},     // parallel lines
    {{0, 0, 10, 0}, 12, {20, 0, 30, 0}, 12, 0, 0, 0},    // coincident lines
    {{0.33333333333333331, 3.5, -3.3999999999999999, 9},
     14,
     {-20000, 29000, 25000, -30000},
     12,
     0,
     0,
     0}, // large line
    {{-3000, -3000, 3000, 3000},
     14,
     {-20000, 29000, 25000, -30000},
     12,
     1,
     1201.9230769230769,
     1201.9230769230769},                            // large line, met
    {{0, 0, 10, 10}, 12, {3, 0, 3, 1}, 13, 1, 3, 3}, // ray reaching the line
    {{0, 0, 10, 10}, 12, {3, 5, 3, 6}, 13, 0, 0, 0}, // ray pointing away
};

TEST(LineLine, AgainstExactSolutions) {
    for (const LineLineCase& c : kLineLine) {
        const LineRecord a = Line(c.a[0], c.a[1], c.a[2], c.a[3]);
        const LineRecord b = Line(c.b[0], c.b[1], c.b[2], c.b[3]);
        GeomPoint p{-1, -1};
        EXPECT_EQ(GeomLineLine(a, c.shape1, b, c.shape2, &p), c.exists)
            << c.a[0] << "," << c.a[1] << " " << c.b[0] << "," << c.b[1];
        if (c.exists) {
            EXPECT_NEAR(p.x, c.x, 1e-7 * (1 + std::fabs(c.x)));
            EXPECT_NEAR(p.y, c.y, 1e-7 * (1 + std::fabs(c.y)));
        } else {
            EXPECT_EQ(p.x, -1); // never written on failure
        }
        EXPECT_EQ(GeomLineLine(a, c.shape1, b, c.shape2, nullptr), c.exists);
    }
}

struct LineCircleCase {
    double line[4];
    int shape;
    double circle[3];
    int exists1;
    double x1, y1;
    int exists2;
    double x2, y2;
};

// Reference values from tests/objects/data/intersect_reference.py (sympy: the roots of
// |P0 + t (P1 - P0) - C|² = r², ordered by t; choice +1 takes the smaller t).
const LineCircleCase kLineCircle[] = {
    {{-100, 0, 100, 0}, 12, {0, 0, 50}, 1, -50, 0, 1, 50, 0}, // horizontal line through the centre
    {{100, 0, -100, 0}, 12, {0, 0, 50}, 1, 50, 0, 1, -50, 0}, // the same line the other way
    {{0, -100, 0, 100}, 12, {0, 0, 50}, 1, 0, -50, 1, 0, 50}, // vertical line through the centre
    {{7, -100, 7, 100},
     12,
     {3, 2, 20},
     1,
     7,
     -17.595917942265423,
     1,
     7,
     21.595917942265423}, // vertical line off centre
    {{-100, -37, 100, 61},
     12,
     {4, 9, 45},
     1,
     -38.170977325520212,
     -6.7037788895049051,
     1,
     42.251293429060254,
     32.703133780239526}, // slanted line, |slope| < 1
    {{-10, -100, 12, 100},
     12,
     {4, 9, 45},
     1,
     -2.9014393216118233,
     -35.46763019647112,
     1,
     6.9294997899449919,
     53.904543544954471},                                    // steep line, |slope| > 1
    {{0, 0, 30, 0}, 14, {50, 0, 50}, 1, 0, 0, 0, 0, 0},      // segment reaching only the low root
    {{30, 0, 60, 0}, 14, {0, 0, 50}, 0, 0, 0, 1, 50, 0},     // segment reaching only the high root
    {{-100, 60, 100, 60}, 12, {0, 0, 50}, 0, 0, 0, 0, 0, 0}, // line missing the circle
    {{-100, 50, 100, 50}, 12, {0, 0, 50}, 1, 0, 50, 1, 0, 50}, // tangent line
    {{-20000, -19000, 20000, 21000},
     12,
     {15000, -12000, 29000},
     1,
     -13983.324063771697,
     -12983.324063771697,
     1,
     15983.324063771697,
     16983.324063771695}, // large circle
};

TEST(LineCircle, ChoiceTakesTheRootMetFirstAlongTheLine) {
    for (const LineCircleCase& c : kLineCircle) {
        const LineRecord l = Line(c.line[0], c.line[1], c.line[2], c.line[3]);
        const CurveRef circle = Circle(c.circle[0], c.circle[1], c.circle[2]);
        for (int choice : {1, -1}) {
            const int exists = choice == 1 ? c.exists1 : c.exists2;
            const double x = choice == 1 ? c.x1 : c.x2, y = choice == 1 ? c.y1 : c.y2;
            GeomPoint p{-1, -1};
            ASSERT_EQ(GeomLineCircle(l, c.shape, circle, choice, &p), exists)
                << c.line[0] << "," << c.line[1] << " choice " << choice;
            if (exists) {
                EXPECT_NEAR(p.x, x, 1e-6 * (1 + std::fabs(x)));
                EXPECT_NEAR(p.y, y, 1e-6 * (1 + std::fabs(y)));
            } else {
                EXPECT_EQ(p.x, -1);
            }
        }
    }
}

TEST(LineCircle, Tolerances) {
    const CurveRef c = Circle(0, 0, 50);
    GeomPoint p;
    // A segment ending 0.00004 short of the circle still meets it.
    EXPECT_EQ(GeomLineCircle(Line(0, 0, 49.99996, 0), ShapeSegment, c, -1, &p), 1);
    EXPECT_NEAR(p.x, 50, 1e-9);
    EXPECT_EQ(GeomLineCircle(Line(0, 0, 49.9999, 0), ShapeSegment, c, -1, &p), 0);
    // A line 0.0001 outside touches at one point for both choices; 0.0003 outside misses.
    GeomPoint q;
    EXPECT_EQ(GeomLineCircle(Line(-100, 50.0001, 100, 50.0001), ShapeLine, c, 1, &p), 1);
    EXPECT_EQ(GeomLineCircle(Line(-100, 50.0001, 100, 50.0001), ShapeLine, c, -1, &q), 1);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y, q.y);
    EXPECT_EQ(GeomLineCircle(Line(-100, 50.0003, 100, 50.0003), ShapeLine, c, 1, &p), 0);
    // The same for a vertical tangent.
    EXPECT_EQ(GeomLineCircle(Line(-50.0001, -9, -50.0001, 9), ShapeLine, c, 1, &p), 1);
    EXPECT_NEAR(p.y, 0, 1e-9);
}

// A segment of no length (a degenerate arc whose ends coincide, as read from a file) has no
// direction: its roots would have parameters 0/0 and ±1/0, and one of them would pass.
TEST(LineCircle, ZeroLengthSegmentMeetsNothing) {
    const CurveRef c = Circle(0, 0, 50);
    for (const LineRecord& l : {Line(0, -50, 0, -50), Line(0, 0, 0, 0), Line(50, 0, 50, 0)})
        for (int choice : {1, -1}) {
            GeomPoint p{-1, -1};
            EXPECT_EQ(GeomLineCircle(l, ShapeSegment, c, choice, &p), 0) << l.x0 << "," << l.y0;
            EXPECT_EQ(p.x, -1);
        }
}

TEST(LineCircle, ArcRangeAndOrientation) {
    // Upper half of the circle on the screen: from angle π (left) through 3π/2 (up) to 0.
    CurveRef arc{0, 0, 50, true, 1, 4, 8};
    GeomPoint p;
    const LineRecord vertical = Line(30, -100, 30, 100); // meets at (30, -40) and (30, 40)
    EXPECT_EQ(GeomLineCircle(vertical, ShapeLine, arc, 1, &p), 1);
    EXPECT_NEAR(p.y, -40, 1e-9);
    // The other root is on the circle but not on the arc.
    EXPECT_EQ(GeomLineCircle(vertical, ShapeLine, arc, -1, &p), 0);
    EXPECT_EQ(GeomLineCircle(vertical, ShapeLine, Circle(0, 0, 50), -1, &p), 1);
    EXPECT_NEAR(p.y, 40, 1e-9);
    // Flag -1 swaps which root a choice means.
    arc.circular = -1;
    EXPECT_EQ(GeomLineCircle(vertical, ShapeLine, arc, 1, &p), 0);
    EXPECT_EQ(GeomLineCircle(vertical, ShapeLine, arc, -1, &p), 1);
    EXPECT_NEAR(p.y, -40, 1e-9);
}

struct CircleCircleCase {
    double c1[3], c2[3];
    int exists1;
    double x1, y1;
    int exists2;
    double x2, y2;
};

// Reference values from tests/objects/data/intersect_reference.py (sympy: exact solutions of the
// two circle equations; choice +1 is the one left of C1 -> C2 on the screen).
const CircleCircleCase kCircleCircle[] = {
    {{0, 0, 50},
     {60, 0, 40},
     1,
     37.5,
     -33.071891388307385,
     1,
     37.5,
     33.071891388307385}, // C2 right of C1
    {{60, 0, 40}, {0, 0, 50}, 1, 37.5, 33.071891388307385, 1, 37.5, -33.071891388307385}, // C2 left
                                                                                          // of C1
    {{0, 0, 30}, {0, 40, 30}, 1, 22.360679774997898, 20, 1, -22.360679774997898, 20}, // C2 below C1
    {{3, -7, 25},
     {-11, 13, 19},
     1,
     7.4338307568508153,
     17.603681529795573,
     1,
     -21.635173038730009,
     -2.744621127111007},                                               // general position
    {{0, 0, 50}, {100, 0, 50}, 1, 50, 0, 1, 50, 0},                     // touching from outside
    {{0, 0, 50}, {200, 0, 50}, 0, 0, 0, 0, 0, 0},                       // apart
    {{0, 0, 50}, {5, 0, 10}, 0, 0, 0, 0, 0, 0},                         // one inside the other
    {{0, 0, 50}, {0, 0, 50}, 0, 0, 0, 0, 0, 0},                         // equal and concentric
    {{-25000, 20000, 28000}, {24000, -21000, 29000}, 0, 0, 0, 0, 0, 0}, // large circles apart
    {{-25000, 20000, 28000},
     {20000, -15000, 30000},
     1,
     -6578.6053370175723,
     -1086.7782904511641,
     1,
     -27.54850913627396,
     7336.0090596819336}, // large circles meeting
};

TEST(CircleCircle, ChoiceIsTheLeftSideSeenFromTheFirstCentre) {
    for (const CircleCircleCase& c : kCircleCircle) {
        const CurveRef a = Circle(c.c1[0], c.c1[1], c.c1[2]);
        const CurveRef b = Circle(c.c2[0], c.c2[1], c.c2[2]);
        for (int choice : {1, -1}) {
            const int exists = choice == 1 ? c.exists1 : c.exists2;
            const double x = choice == 1 ? c.x1 : c.x2, y = choice == 1 ? c.y1 : c.y2;
            GeomPoint p{-1, -1};
            ASSERT_EQ(GeomCircleCircle(a, b, choice, &p), exists)
                << c.c1[0] << "," << c.c1[1] << " choice " << choice;
            if (exists) {
                EXPECT_NEAR(p.x, x, 1e-6 * (1 + std::fabs(x)));
                EXPECT_NEAR(p.y, y, 1e-6 * (1 + std::fabs(y)));
            } else {
                EXPECT_EQ(p.x, -1);
            }
        }
    }
}

TEST(CircleCircle, ArcRangeDecidesWithoutChangingTheChoice) {
    const CurveRef full = Circle(0, 0, 50);
    CurveRef upper{60, 0, 40, true, -1, 4, 8}; // the upper half of the second circle
    GeomPoint p;
    EXPECT_EQ(GeomCircleCircle(full, upper, 1, &p), 1);
    EXPECT_NEAR(p.y, -33.071891388307385, 1e-9);
    EXPECT_EQ(GeomCircleCircle(full, upper, -1, &p), 0);
}

// Distance of p from a curve's circle, less its radius.
double OffCurve(const GeomPoint& p, const CurveRef& c) {
    return std::fabs(std::hypot(p.x - c.cx, p.y - c.cy) - c.r);
}

struct NearEqualCase {
    double c1[3], c2[3];
    int exists;
    double x1, y1, x2, y2; // choices +1 and -1 when they exist
};

// Circles equal within rounding (centres and radii a few units in the last place apart) have
// no meeting points: the formula's cancellations put them pixels off both. Circles just apart
// enough to be told from one another still meet where both pass.
const NearEqualCase kNearEqual[] = {
    {{400, 49.090909090909086, 200.90909090909091},
     {400.00000000000006, 49.090909090909079, 200.90909090909094},
     0,
     0,
     0,
     0,
     0},
    {{0, 0, 50}, {5e-14, 0, 50.00000000000001}, 0, 0, 0, 0, 0},
    {{-12000, 25000, 4000}, {-12000.000000000004, 25000, 4000.0000000000005}, 0, 0, 0, 0, 0},
    {{0, 0, 50}, {0, -3e-14, 50}, 0, 0, 0, 0, 0},
    // Centres 1e-6 apart and equal radii: the points across the line of centres.
    {{0, 0, 50}, {1e-6, 0, 50}, 1, 5e-7, -50, 5e-7, 50},
    {{0, 0, 50}, {0, 1e-6, 50}, 1, 50, 5e-7, -50, 5e-7},
};

TEST(CircleCircle, CirclesEqualWithinRoundingDoNotMeet) {
    for (const NearEqualCase& k : kNearEqual) {
        const CurveRef a = Circle(k.c1[0], k.c1[1], k.c1[2]);
        const CurveRef b = Circle(k.c2[0], k.c2[1], k.c2[2]);
        for (int choice : {1, -1})
            for (bool swapped : {false, true}) {
                GeomPoint p{-1, -1};
                ASSERT_EQ(GeomCircleCircle(swapped ? b : a, swapped ? a : b, choice, &p), k.exists)
                    << k.c2[0] << "," << k.c2[1] << " choice " << choice << " at " << p.x << ","
                    << p.y;
                if (!k.exists) {
                    EXPECT_EQ(p.x, -1);
                    continue;
                }
                // Swapping the circles swaps the sides. The circles cross at an angle of 2e-8,
                // so along the line of centres the point is known to some 1e-7 only.
                const bool first = (choice == 1) != swapped;
                EXPECT_NEAR(p.x, first ? k.x1 : k.x2, 2e-7);
                EXPECT_NEAR(p.y, first ? k.y1 : k.y2, 2e-7);
                EXPECT_LT(OffCurve(p, a), 1e-12);
                EXPECT_LT(OffCurve(p, b), 1e-12);
            }
    }
}

// Whatever two circles give lies on both: random pairs, many of them nearly one circle.
TEST(CircleCircle, MeetingPointsLieOnBothCircles) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-20000, 20000), radius(1, 9000), unit(-1, 1);
    std::uniform_int_distribution<int> form(0, 3), ulps(-4, 4);
    auto nudge = [&](double v) {
        for (int n = ulps(rng); n != 0; n += n > 0 ? -1 : 1)
            v = std::nextafter(v, n > 0 ? INFINITY : -INFINITY);
        return v;
    };
    int met = 0;
    for (int i = 0; i < 20000; ++i) {
        const CurveRef a = Circle(coord(rng), coord(rng), radius(rng));
        CurveRef b;
        switch (form(rng)) {
        case 0: // nearly the same circle
            b = Circle(nudge(a.cx), nudge(a.cy), nudge(a.r));
            break;
        case 1: // the same circle moved by less than a pixel
            b = Circle(a.cx + unit(rng), a.cy + unit(rng), a.r);
            break;
        default: // anywhere near
            b = Circle(a.cx + a.r * 2 * unit(rng), a.cy + a.r * 2 * unit(rng), radius(rng));
        }
        const double scale = std::max(
            {1.0, std::fabs(a.cx), std::fabs(a.cy), std::fabs(b.cx), std::fabs(b.cy), a.r, b.r});
        for (int choice : {1, -1}) {
            GeomPoint p;
            if (!GeomCircleCircle(a, b, choice, &p)) continue;
            ++met;
            ASSERT_LT(OffCurve(p, a), 1e-9 * scale) << i << " choice " << choice;
            ASSERT_LT(OffCurve(p, b), 1e-9 * scale) << i << " choice " << choice;
        }
    }
    EXPECT_GT(met, 10000);
}

// A circle and an arc through three of its own points: the arc's centre is the circle's moved
// by rounding, and the two must not meet.
TEST_F(ObjectsTest, ArcThroughPointsOfACircleDoesNotMeetIt) {
    struct Case {
        double cx, cy, r, angles[3];
    };
    const Case cases[] = {
        {400, 30, 200, {0, -M_PI / 2, M_PI}},
        {-137.25, 88.5, 311.75, {0.3, 2.1, -1.9}},
        {12345.5, -2222.25, 7000.125, {-3, -0.2, 1.3}},
    };
    for (const Case& k : cases) {
        ObjectRecord* centre = Free(k.cx, k.cy);
        ObjectRecord* rim = Free(k.cx + k.r, k.cy);
        ObjectRecord* circle = Make(ProdCircleByPoint, {centre, rim});
        ObjectRecord* on[3];
        for (int j = 0; j < 3; ++j)
            on[j] = Free(k.cx + k.r * std::cos(k.angles[j]), k.cy + k.r * std::sin(k.angles[j]));
        ObjectRecord* arc = Make(ProdArcThroughPoints, {on[0], on[1], on[2]});
        ASSERT_TRUE(arc->exists);
        ASSERT_NE(ArcDataOf(arc)->circular, 0);
        for (ObjectRecord* first : {circle, arc}) {
            ObjectRecord* second = first == circle ? arc : circle;
            ObjectRecord* i1 = Make(ProdIntersectCurves1, {first, second});
            ObjectRecord* i2 = Make(ProdIntersectCurves2, {first, second});
            EXPECT_FALSE(i1->exists) << k.cx << " at " << Pos(i1).x << "," << Pos(i1).y;
            EXPECT_FALSE(i2->exists) << k.cx << " at " << Pos(i2).x << "," << Pos(i2).y;
        }
    }
}

TEST(PseudoAngle, DirectionsAndOrder) {
    const GeomPoint c{10, 20};
    EXPECT_EQ(GeomPseudoAngle(c, {15, 20}), 0);
    EXPECT_EQ(GeomPseudoAngle(c, {10, 25}), 2);
    EXPECT_EQ(GeomPseudoAngle(c, {5, 20}), 4);
    EXPECT_EQ(GeomPseudoAngle(c, {10, 15}), 6);
    EXPECT_EQ(GeomPseudoAngle(c, {13, 23}), 1);
    // The centre itself has no direction: 0, not NaN.
    EXPECT_EQ(GeomPseudoAngle(c, c), 0);
    // Monotone in atan2 (taken to [0, 2π)) over random directions.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-100, 100);
    for (int i = 0; i < 2000; ++i) {
        const GeomPoint a{d(rng), d(rng)}, b{d(rng), d(rng)};
        auto angle = [](const GeomPoint& p) {
            const double t = std::atan2(p.y, p.x);
            return t < 0 ? t + 2 * M_PI : t;
        };
        const double pa = GeomPseudoAngle({0, 0}, a), pb = GeomPseudoAngle({0, 0}, b);
        ASSERT_GE(pa, 0);
        ASSERT_LT(pa, 8);
        if (angle(a) < angle(b) - 1e-12) {
            ASSERT_LE(pa, pb);
        }
    }
}

TEST(PointNearLine, FourPixelsAtLargeCoordinates) {
    // Reference: the point-line distance by the normalised normal, below 4.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-30000, 30000);
    std::uniform_real_distribution<double> off(-8, 8);
    for (int i = 0; i < 4000; ++i) {
        const LineRecord l = Line(d(rng), d(rng), d(rng), d(rng));
        const double len = std::hypot(l.dx, l.dy);
        if (len == 0) continue;
        // A point near the line: a point on it moved along the normal.
        const double t = (d(rng) + 30000) / 60000.0, o = off(rng);
        const double px = l.x0 + t * l.dx - o * l.dy / len, py = l.y0 + t * l.dy + o * l.dx / len;
        const ShortPoint p{GeomPixel(px), GeomPixel(py)};
        const double dist = std::fabs(l.dx * (p.y - l.y0) - l.dy * (p.x - l.x0)) / len;
        if (std::fabs(dist - 4) < 1e-6) continue;
        ASSERT_EQ(GeomPointNearLine(p, l), dist < 4) << i;
    }
}

} // namespace
