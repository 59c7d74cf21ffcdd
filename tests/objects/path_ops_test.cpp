/*
 * Exercises the path operations on small figures whose lengths can be worked out by hand. A
 * record's type and kind together decide its path class, and the class selects a row of functions
 * in the operations table. The tests go from that lookup to parameter intervals, signed distances
 * and points placed beyond a segment's end, and finish with the default sample counts of the shape
 * families.
 */
#include "engine/objects/shape_family.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace objtest;

namespace {

class PathOpsTest : public ObjectsTest {};

TEST_F(PathOpsTest, EveryOwnRowIsComplete) {
    for (int c : {PathSegment, PathRay, PathLine, PathCircle, PathArc}) {
        const PathOpsDef& r = PathOpsTable[c];
        EXPECT_TRUE(r.pointAt && r.placePoint && r.randomPoint && r.nearestParam && r.paramRange &&
                    r.sample && r.endKind && r.intervalLength && r.paramToRecord && r.paramInterval)
            << c;
    }
    EXPECT_EQ(PathOpsTable[PathCircle].words, 4);
    EXPECT_EQ(PathOpsTable[PathArc].words, 2);
    // Types map to their classes; non-paths and unions to none.
    ObjectRecord* p = Free(0, 0);
    EXPECT_EQ(PathClassOf(p), PathNone);
    EXPECT_EQ(PathOpsOf(p), nullptr);
    ObjectRecord o{};
    for (auto [type, cls] : {std::pair{TypeBisector, PathRay},
                             {TypeAxis, PathLine},
                             {TypeCircleInterior, PathCircle},
                             {TypeArcSegment, PathArc},
                             {TypeCircleOrInterior, PathNone}}) {
        o.type = type;
        EXPECT_EQ(PathClassOf(&o), cls) << type;
    }
}

// A stored point whose type claims a line must not be read as one: its data holds no line.
TEST_F(PathOpsTest, KindsWithoutPathsHaveNoPathClass) {
    ObjectRecord* p = Free(10, 20);
    p->type = TypeLine;
    EXPECT_EQ(PathClassOf(p), PathNone);
    double t = 0.5;
    GeomPoint at{-1, -1};
    // The values 7 and -1 are ones the operation would not produce here, so finding them unchanged
    // shows that it wrote nothing.
    int exists = 7;
    PathOpPointAt(p, &t, &at, &exists);
    EXPECT_EQ(exists, 7);
    EXPECT_EQ(at.x, -1);
    // The true type is put back before TearDown destroys the sketch with this point in it.
    p->type = TypePoint;
}

TEST_F(PathOpsTest, OrderedIntervals) {
    ObjectRecord* a = Free(0, 0);
    // The points are 50 apart (30, 40, 50), so a parameter step of 0.6 on the segment has length
    // 30.
    ObjectRecord* b = Free(30, 40);
    struct Case {
        int production;
        double a, b;
        int forward;
        double length, lo, hi;
    } const cases[] = {
        {ProdSegment, 0.8, 0.2, 0, 0.6 * 50, 0, 1},
        {ProdSegment, 0.2, 0.8, 1, 0.6 * 50, 0, 1},
        {ProdRay, 3, 1, 0, 2 * 50, 0, 3},
        {ProdLine, 3, -1, 0, 4 * 50, -1, 3},
    };
    for (const Case& c : cases) {
        ObjectRecord* s = Make(c.production, {a, b});
        double x = c.a, y = c.b, interval[2], length;
        int forward = -1;
        EXPECT_EQ(PathOpParamInterval(s, &x, &y, interval, &length, &forward), 1);
        EXPECT_EQ(forward, c.forward);
        EXPECT_NEAR(length, c.length, 1e-12);
        EXPECT_EQ(interval[0], c.lo);
        EXPECT_EQ(interval[1], c.hi);
    }
}

TEST(PathSignedDistance, MotionAlongClosedAndOpenPaths) {
    const double unit[2] = {0, 1};
    // From 0.9 forward to 0.1 across the end of a closed path: 0.2.
    EXPECT_NEAR(PathSignedDistance(0.9, 0.1, unit, 1), 0.2, 1e-15);
    // The last argument sets the direction, and the two results differ by the range's length of 1:
    // from 0.9 to 0.1 is 0.2 forwards and 0.2 - 1 = -0.8 backwards.
    EXPECT_NEAR(PathSignedDistance(0.9, 0.1, unit, 0), -0.8, 1e-15);
    EXPECT_NEAR(PathSignedDistance(0.1, 0.9, unit, 0), -0.2, 1e-15);
    EXPECT_NEAR(PathSignedDistance(0.1, 0.9, unit, 1), 0.8, 1e-15);
}

TEST_F(PathOpsTest, PlacingDoesNotClamp) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(10, 0);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* p = Make(ProdPointOnPath, {s});
    const double t = 1.5;
    PointSetPosition(p, 0, 0, 1, &t, 0);
    // A position given with a parameter is kept as it is, here (0, 0), so the point reaches its
    // path only on recomputing: 1.5 times the length of 10 gives 15.
    RecomputeAll();
    EXPECT_EQ(Pos(p).x, 15);
}

TEST(ShapeFamilies, DefaultSampleCounts) {
    // Locus count 600, plot count 300.
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(0, TypePoint, 600, 300), 600);
    // The locus count applies to the point locus alone; the other cases start from the plot count
    // of 300. Interiors and sectors take a quarter of it, 75, and polygons half, 150.
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(0, TypeFunctionPlot, 600, 300), 300);
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(1, TypeSegment, 600, 300), 300);
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(2, TypeCircle, 600, 300), 300);
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(2, TypeCircleInterior, 600, 300), 75);
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(3, TypePolygon, 600, 300), 150);
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(4, TypeArcSector, 600, 300), 75);
    EXPECT_EQ(ShapeFamilyDefaultSampleCount(4, TypeArc, 600, 300), 300);
}

} // namespace
