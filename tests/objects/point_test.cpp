#include "engine/core/marks.h"
#include "engine/core/units.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"
#include "engine/objects/shape_family.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace objtest;

namespace {

class PointTest : public ObjectsTest {
protected:
    // A circle by centre and rim point.
    ObjectRecord* CircleAt(double cx, double cy, double r) {
        centre = Free(cx, cy);
        rim = Free(cx + r, cy);
        return Make(ProdCircleByPoint, {centre, rim});
    }
    // A square coordinate system as the Graph menu makes it.
    static ObjectRecord* SquareSystem() {
        ObjectRecord* s =
            GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
        EXPECT_NE(s, nullptr);
        return s;
    }
    ObjectRecord* centre = nullptr;
    ObjectRecord* rim = nullptr;
};

TEST_F(PointTest, MidpointFollowsItsSegment) {
    ObjectRecord* a = Free(-7, 3);
    ObjectRecord* b = Free(11, -30);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    EXPECT_EQ(Pos(m).x, 2);
    EXPECT_EQ(Pos(m).y, -13.5);
    EXPECT_EQ(m->bounds.left, 2 - 3);
    EXPECT_EQ(m->bounds.right, 2 + 3 + 1);
    EXPECT_EQ(m->bounds.top, GeomPixel(-13.5) - 3);
    Drag(b, 29001, 29001);
    EXPECT_EQ(Pos(m).x, 14497);
    EXPECT_EQ(Pos(m).y, 14502);
}

// Roots from tests/objects/data/intersect_reference.py: the line y = 0 from x = -100 to 100
// meets the circle about (0, 0) of radius 50 at A = (-50, 0) first, then B = (50, 0).
TEST_F(PointTest, StraightCurveIntersectionsKeepTheirRootWhileDragged) {
    ObjectRecord* circle = CircleAt(0, 0, 50);
    ObjectRecord* p = Free(-100, 0);
    ObjectRecord* q = Free(100, 0);
    ObjectRecord* seg = Make(ProdSegment, {p, q});
    ObjectRecord* i1 = Make(ProdIntersectStraightCurve1, {seg, circle});
    ObjectRecord* i2 = Make(ProdIntersectStraightCurve2, {seg, circle});
    EXPECT_EQ(Pos(i1).x, -50);
    EXPECT_EQ(Pos(i2).x, 50);
    // Reversing the segment swaps them: the first met along P0 -> P1 is now B.
    Drag(p, 100, 0);
    Drag(q, -100, 0);
    EXPECT_EQ(Pos(i1).x, 50);
    EXPECT_EQ(Pos(i2).x, -50);
    // A segment reaching only B (from (30, 0) to (100, 0)): both give B.
    Drag(p, 30, 0);
    Drag(q, 100, 0);
    EXPECT_TRUE(i1->exists && i2->exists);
    EXPECT_NEAR(Pos(i1).x, 50, 1e-12);
    EXPECT_NEAR(Pos(i2).x, 50, 1e-12);
    // Off the circle: both vanish and keep their place; back: both return.
    Drag(p, 30, 80);
    Drag(q, 100, 80);
    EXPECT_FALSE(i1->exists);
    EXPECT_FALSE(i2->exists);
    EXPECT_NEAR(Pos(i1).x, 50, 1e-12);
    Drag(p, -100, 0);
    Drag(q, 100, 0);
    EXPECT_TRUE(i1->exists && i2->exists);
    EXPECT_EQ(Pos(i1).x, -50);
    EXPECT_EQ(Pos(i2).x, 50);
    // Tangent (y = 50): one point for both.
    Drag(p, -100, 50);
    Drag(q, 100, 50);
    EXPECT_TRUE(i1->exists && i2->exists);
    EXPECT_NEAR(Pos(i1).x, 0, 1e-9);
    EXPECT_EQ(Pos(i1).x, Pos(i2).x);
    EXPECT_EQ(Pos(i1).y, 50);
    // A zero-length segment places nothing.
    Drag(q, -100, 50);
    EXPECT_FALSE(seg->exists);
    EXPECT_FALSE(i1->exists);
}

// Circle about (0, 0) radius 50 and about (60, 0) radius 40 meet at (37.5, ∓33.0718913883074)
// (sympy, intersect_reference.py); the first choice is left of C1 -> C2 on the screen (above).
TEST_F(PointTest, CurveIntersectionsVanishAndReturn) {
    ObjectRecord* c1 = CircleAt(0, 0, 50);
    ObjectRecord* c2Centre = Free(60, 0);
    ObjectRecord* c2Rim = Free(100, 0);
    ObjectRecord* c2 = Make(ProdCircleByPoint, {c2Centre, c2Rim});
    ObjectRecord* i1 = Make(ProdIntersectCurves1, {c1, c2});
    ObjectRecord* i2 = Make(ProdIntersectCurves2, {c1, c2});
    EXPECT_NEAR(Pos(i1).x, 37.5, 1e-9);
    EXPECT_NEAR(Pos(i1).y, -33.071891388307385, 1e-9);
    EXPECT_NEAR(Pos(i2).y, 33.071891388307385, 1e-9);
    // Apart: both cease.
    Drag(c2Centre, 200, 0);
    Drag(c2Rim, 240, 0);
    EXPECT_FALSE(i1->exists || i2->exists);
    // Touching from outside (centres 90 apart): the same point twice.
    Drag(c2Centre, 90, 0);
    Drag(c2Rim, 130, 0);
    EXPECT_TRUE(i1->exists && i2->exists);
    EXPECT_NEAR(Pos(i1).x, 50, 1e-9);
    EXPECT_EQ(Pos(i1).y, Pos(i2).y);
    // Concentric: none, even when equal.
    Drag(c2Centre, 0, 0);
    Drag(c2Rim, 50, 0);
    EXPECT_FALSE(i1->exists || i2->exists);
    // Back where they met: both return with their sides.
    Drag(c2Centre, 60, 0);
    Drag(c2Rim, 100, 0);
    EXPECT_TRUE(i1->exists && i2->exists);
    EXPECT_NEAR(Pos(i1).y, -33.071891388307385, 1e-9);
    EXPECT_NEAR(Pos(i2).y, 33.071891388307385, 1e-9);
}

// The circle about (0, 0) of radius 50 and the segment y = 10 from x = -100 to 100 meet at
// x = ±sqrt(50² - 10²) = ±48.98979485566356.
TEST_F(PointTest, DegenerateArcsIntersectAsSegments) {
    ObjectRecord* circle = CircleAt(0, 0, 50);
    ObjectRecord* a = Free(-100, 10);
    ObjectRecord* b = Free(0, 10);
    ObjectRecord* c = Free(100, 10);
    ObjectRecord* arc = Make(ProdArcThroughPoints, {a, b, c});
    ASSERT_TRUE(arc->exists);
    ASSERT_EQ(ArcDataOf(arc)->circular, 0);
    const double root = 48.98979485566356;
    // Circle first: choice +1 tries the other root of the segment first.
    ObjectRecord* k1 = Make(ProdIntersectCurves1, {circle, arc});
    ObjectRecord* k2 = Make(ProdIntersectCurves2, {circle, arc});
    EXPECT_NEAR(Pos(k1).x, root, 1e-9);
    EXPECT_NEAR(Pos(k2).x, -root, 1e-9);
    // Arc first: the choice is negated.
    ObjectRecord* j1 = Make(ProdIntersectCurves1, {arc, circle});
    EXPECT_NEAR(Pos(j1).x, -root, 1e-9);
    // A line crossing the degenerate arc: an ordinary line-segment intersection.
    ObjectRecord* p = Free(20, -100);
    ObjectRecord* q = Free(20, 100);
    ObjectRecord* line = Make(ProdLine, {p, q});
    ObjectRecord* s = Make(ProdIntersectStraightCurve1, {line, arc});
    EXPECT_TRUE(s->exists);
    EXPECT_EQ(Pos(s).x, 20);
    EXPECT_EQ(Pos(s).y, 10);
    // Two degenerate arcs meet as two segments.
    ObjectRecord* d = Free(30, -50);
    ObjectRecord* e = Free(30, 0);
    ObjectRecord* f = Free(30, 50);
    ObjectRecord* arc2 = Make(ProdArcThroughPoints, {d, e, f});
    ObjectRecord* t = Make(ProdIntersectCurves2, {arc, arc2});
    EXPECT_EQ(Pos(t).x, 30);
    EXPECT_EQ(Pos(t).y, 10);
    // Bending the first arc makes it circular: the line now meets a real arc.
    Drag(b, 0, 40);
    EXPECT_NE(ArcDataOf(arc)->circular, 0);
    EXPECT_TRUE(s->exists);
    const GeomPoint at = Pos(s);
    const ArcData* ad = ArcDataOf(arc);
    EXPECT_NEAR(std::hypot(at.x - ad->cx, at.y - ad->cy), ad->r, 1e-6);
}

TEST_F(PointTest, StraightsIntersectionAndParallels) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(10, 10);
    ObjectRecord* c = Free(0, 10);
    ObjectRecord* d = Free(10, 0);
    ObjectRecord* l1 = Make(ProdLine, {a, b});
    ObjectRecord* l2 = Make(ProdSegment, {c, d});
    ObjectRecord* x = Make(ProdIntersectStraights, {l1, l2});
    EXPECT_EQ(Pos(x).x, 5);
    EXPECT_EQ(Pos(x).y, 5);
    Drag(d, 10, 20); // parallel now
    EXPECT_FALSE(x->exists);
    EXPECT_EQ(Pos(x).x, 5);
    Drag(d, 30, -20); // meets again at (5, 5)
    EXPECT_TRUE(x->exists);
    EXPECT_NEAR(Pos(x).x, 5, 1e-12);
}

TEST_F(PointTest, PointOnPathKeepsItsParameterWhenThePathMovesOrVanishes) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* seg = Make(ProdSegment, {a, b});
    ObjectRecord* p = Make(ProdPointOnPath, {seg});
    const double t = 0.25;
    PointSetPosition(p, 40, 40, 1, &t, 0);
    EXPECT_EQ(Pos(p).x, 40); // a given parameter keeps the given position
    RecomputeAll();
    EXPECT_EQ(Pos(p).x, 25);
    Drag(b, 0, 200);
    EXPECT_EQ(Pos(p).x, 0);
    EXPECT_EQ(Pos(p).y, 50);
    Drag(b, 0, 0); // the segment collapses
    EXPECT_FALSE(seg->exists);
    EXPECT_FALSE(p->exists);
    Drag(b, -40, 80);
    EXPECT_TRUE(p->exists);
    EXPECT_EQ(Pos(p).x, -10);
    EXPECT_EQ(Pos(p).y, 20);
    // Without a parameter the point jumps onto the path, clamped to the segment.
    PointSetPosition(p, 100, 100, 1, nullptr, 0); // foot at t = 0.5
    EXPECT_EQ(Pos(p).x, -20);
    EXPECT_EQ(Pos(p).y, 40);
    EXPECT_EQ(PathParamFirstDouble(p), 0.5);
    PointSetPosition(p, -100, 300, 1, nullptr, 0); // foot at t = 3.5
    EXPECT_EQ(Pos(p).x, -40);
    EXPECT_EQ(Pos(p).y, 80);
    EXPECT_EQ(PathParamFirstDouble(p), 1);

    // On a circle the record is the angle's cosine and sine.
    ObjectRecord* c0 = Free(0, 0);
    ObjectRecord* c1 = Free(10, 0);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c0, c1});
    ObjectRecord* q = Make(ProdPointOnPath, {circle});
    PointSetPosition(q, 3, -3, 1, nullptr, 0); // up-right on the screen: θ = π/4
    EXPECT_NEAR(Pos(q).x, 10 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(Pos(q).y, -10 / std::sqrt(2.0), 1e-12);
    Drag(c1, 0, 20); // radius 20
    EXPECT_NEAR(Pos(q).x, 20 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(Pos(q).y, -20 / std::sqrt(2.0), 1e-12);
    Drag(c1, 0, 0);
    EXPECT_FALSE(q->exists);
    Drag(c0, 100, 100);
    Drag(c1, 100, 110);
    EXPECT_TRUE(q->exists);
    EXPECT_NEAR(Pos(q).x, 100 + 10 / std::sqrt(2.0), 1e-12);
}

TEST_F(PointTest, UnitPointsStayOnTheirRayAwayFromTheOrigin) {
    ObjectRecord* o = Free(100, 200);
    ObjectRecord* ux = Make(ProdUnitPointX, {o}, Reals({40}));
    EXPECT_EQ(Pos(ux).x, 140);
    EXPECT_EQ(Pos(ux).y, 200);
    PointSetPosition(ux, 60, 230, 1, nullptr, 0); // left of the origin
    EXPECT_EQ(Pos(ux).x, 100.1);
    EXPECT_EQ(Pos(ux).y, 200);
    EXPECT_EQ(*PointParamDouble(ux), 0.1);
    PointSetPosition(ux, 175, 0, 1, nullptr, 0);
    EXPECT_EQ(*PointParamDouble(ux), 75);
    ObjectRecord* uy = Make(ProdUnitPointY, {o}, Reals({30}));
    EXPECT_EQ(Pos(uy).y, 170);
    PointSetPosition(uy, 0, 260, 1, nullptr, 0); // below the origin
    EXPECT_EQ(Pos(uy).x, 100);
    EXPECT_NEAR(Pos(uy).y, 199.9, 1e-12);
    // The square y unit point copies the x unit's distance upward.
    ObjectRecord* sq = Make(ProdUnitPointYSquare, {ux});
    EXPECT_EQ(Pos(sq).x, 100);
    EXPECT_EQ(Pos(sq).y, 125);
    Drag(o, 0, 0);
    EXPECT_EQ(Pos(ux).x, 75);
    EXPECT_EQ(Pos(sq).y, -75);
    // And the square partner of a vertical unit point runs to the right, not the left.
    PointSetPosition(uy, 0, -20, 1, nullptr, 0);
    ObjectRecord* sx = Make(ProdUnitPointYSquare, {uy});
    EXPECT_EQ(Pos(sx).x, 20);
    EXPECT_EQ(Pos(sx).y, 0);
    // A constrained unit point whose origin is gone stops existing.
    ObjectRecord* rect = Make(ProdUnitPointYRect, {ux}, Reals({12}));
    EXPECT_EQ(Pos(rect).y, -12);
    PointSetPosition(rect, 3, 50, 1, nullptr, 0);
    EXPECT_EQ(Pos(rect).x, 0);
    EXPECT_NEAR(Pos(rect).y, -0.1, 1e-12);
}

// A dragged constrained point whose first parent is gone stops existing and keeps its place;
// with its parent back it is put onto its constraint again.
TEST_F(PointTest, ConstrainedPointsWithoutTheirParentDoNotExist) {
    ObjectRecord* o = Free(10, 20);
    ObjectRecord* ux = Make(ProdUnitPointX, {o}, Reals({5}));
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* seg = Make(ProdSegment, {a, b});
    ObjectRecord* on = Make(ProdPointOnPath, {seg});
    PointSetPosition(on, 30, 7, 1, nullptr, 0);
    ASSERT_TRUE(on->exists);
    o->exists = 0;
    seg->exists = 0;
    PointSetPosition(ux, 50, 50, 1, nullptr, 0);
    PointSetPosition(on, 60, 9, 1, nullptr, 0);
    EXPECT_FALSE(ux->exists);
    EXPECT_FALSE(on->exists);
    EXPECT_EQ(PathParamFirstDouble(on), 0.3); // the record is not touched
    o->exists = 1;
    seg->exists = 1;
    PointSetPosition(ux, 50, 50, 1, nullptr, 0);
    EXPECT_TRUE(ux->exists);
    EXPECT_EQ(Pos(ux).x, 50);
    EXPECT_EQ(Pos(ux).y, 20);
    EXPECT_EQ(*PointParamDouble(ux), 40);
}

TEST_F(PointTest, PlottedPointsNeedDefinedFiniteValues) {
    sketch->angleUnit = UnitRadians;
    ObjectRecord* system = SquareSystem();
    double ox, oy, ux, uy;
    ASSERT_TRUE(CoordSystemFrame(system, &ox, &oy, &ux, &uy));
    ObjectRecord* xy = Make(ProdPlotPointXY, {system}, Reals({2, 3}));
    EXPECT_DOUBLE_EQ(Pos(xy).x, ox + 2 * ux);
    EXPECT_DOUBLE_EQ(Pos(xy).y, oy - 3 * uy);
    // Polar: r = 2, θ = π/2 lies straight up by 2 units of y.
    ObjectRecord* polar = Make(ProdPlotPointPolar, {system}, Reals({2, M_PI / 2}));
    EXPECT_NEAR(Pos(polar).x, ox, 1e-9);
    EXPECT_NEAR(Pos(polar).y, oy - 2 * uy, 1e-9);
    // The values are slopes measured on the screen, where y grows downwards.
    ObjectRecord* a0 = Free(0, 0);
    ObjectRecord* a1 = Free(2, -3);
    ObjectRecord* b0 = Free(0, 5);
    ObjectRecord* b1 = Free(1, 6);
    ObjectRecord* va = Make(ProdMeasureSlope, {Make(ProdSegment, {a0, a1})});
    ObjectRecord* vb = Make(ProdMeasureSlope, {Make(ProdSegment, {b0, b1})});
    ObjectRecord* pv = Make(ProdPlotValuesXY, {va, vb, system});
    EXPECT_EQ(MeasureDataOf(va)->value, 1.5);
    EXPECT_EQ(MeasureDataOf(vb)->value, -1);
    EXPECT_TRUE(pv->exists);
    EXPECT_DOUBLE_EQ(Pos(pv).x, ox + 1.5 * ux);
    EXPECT_DOUBLE_EQ(Pos(pv).y, oy + uy);
    struct Case {
        const char* what;
        double x, y; // of the second value's far end
        bool defined;
        double value;
    };
    for (const Case& k :
         {Case{"vertical", 0, 10, false, 0}, Case{"steep upwards", 1e-300, -1e10, true, INFINITY},
          Case{"steep downwards", 1e-300, 1e10, true, -INFINITY}}) {
        SCOPED_TRACE(k.what);
        Drag(b1, k.x, k.y);
        EXPECT_EQ(MeasureDataOf(vb)->defined != 0, k.defined);
        if (k.defined) {
            EXPECT_EQ(MeasureDataOf(vb)->value, k.value);
        }
        EXPECT_FALSE(pv->exists);
        EXPECT_DOUBLE_EQ(Pos(pv).x, ox + 1.5 * ux); // kept
    }
    Drag(b1, 1, 4);
    EXPECT_TRUE(pv->exists);
    EXPECT_DOUBLE_EQ(Pos(pv).y, oy - uy);
}

TEST_F(PointTest, SnapToTheMarkedGridOnlyForFreePointsWithinTolerance) {
    ObjectRecord* system = SquareSystem();
    double ox, oy, ux, uy;
    ASSERT_TRUE(CoordSystemFrame(system, &ox, &oy, &ux, &uy));
    ASSERT_GT(ux, 10);
    ASSERT_GT(uy, 10);
    // 1 pixel right of and 2 above the grid point (2, -4).
    const double gx = ox + 2 * ux, gy = oy + 4 * uy;
    ObjectRecord* p = Free(gx + 1, gy - 2);
    sketch->marks.slots[MarkSlotCoordSystem] = {nullptr, 0};
    PointSnapToGrid(p, 5);
    EXPECT_EQ(Pos(p).x, gx + 1); // no grid marked
    sketch->marks.slots[MarkSlotCoordSystem] = {system, 3};
    PointSnapToGrid(p, 2); // 2 away in y: not below 2
    EXPECT_EQ(Pos(p).x, gx + 1);
    PointSnapToGrid(p, 5);
    EXPECT_DOUBLE_EQ(Pos(p).x, gx);
    EXPECT_DOUBLE_EQ(Pos(p).y, gy);
    ObjectRecord* m = Make(ProdUnitPointX, {Free(gx, gy)}, Reals({1}));
    const double unitX = Pos(m).x;
    PointSnapToGrid(m, 5);
    EXPECT_EQ(Pos(m).x, unitX);
    sketch->marks.slots[MarkSlotCoordSystem] = {nullptr, 0};
}

TEST_F(PointTest, TransformMapsAndReconstrains) {
    ObjectRecord* src = Free(3, 4);
    ObjectRecord* dst = Free(0, 0);
    auto shift = [](const double* s, double* t, int count, const TransformParams*) {
        for (int i = 0; i < count; ++i) {
            t[2 * i] = s[2 * i] + 5;
            t[2 * i + 1] = s[2 * i + 1] - 3;
        }
    };
    KindTransform(src, dst, KindPoint, nullptr, shift);
    EXPECT_EQ(Pos(dst).x, 8);
    EXPECT_EQ(Pos(dst).y, 1);
    EXPECT_EQ(dst->bounds.left, 5);
    // A constrained target is put back on its ray.
    ObjectRecord* o = Free(0, 0);
    ObjectRecord* u = Make(ProdUnitPointX, {o}, Reals({10}));
    KindTransform(src, u, KindPoint, nullptr, shift);
    EXPECT_EQ(Pos(u).x, 8);
    EXPECT_EQ(Pos(u).y, 0);
    // Copying the computed state copies the position only when the source exists.
    src->exists = 0;
    KindCopyState(dst, src, KindPoint);
    EXPECT_FALSE(dst->exists);
    EXPECT_EQ(Pos(dst).x, 8);
}

// ---- shape family 0 ----------------------------------------------------------------------------

struct Buffer {
    std::vector<uint8_t> bytes;
    int size;
    bool closed = false;
};
void Iterate(void* context, ShapeSampleCallback callback, void* cc) {
    auto* b = static_cast<Buffer*>(context);
    const int n = int(b->bytes.size()) / b->size;
    for (int i = 0; i < n; ++i)
        if (!callback(cc, b->bytes.data() + i * b->size, i)) return;
    if (b->closed && n > 0) callback(cc, b->bytes.data(), 0);
}

TEST_F(PointTest, SamplesAreZeroFilledAndDropCoordinatesAtTheLimit) {
    ObjectRecord* p = Free(12.5, -7.25);
    uint16_t paramSize = 9, sampleSize = 0;
    EXPECT_EQ(ShapeFamilyTable[0].layout(p, 0, &paramSize, &sampleSize), 24);
    EXPECT_EQ(paramSize, 0);
    EXPECT_EQ(ShapeFamilyTable[0].layout(p, 1, nullptr, nullptr), 12);
    ShapeSampleWriter full = ShapeFamilyTable[0].getWriter(p, 0, nullptr);
    ShapeSampleWriter compact = ShapeFamilyTable[0].getWriter(p, 1, nullptr);
    uint8_t buf[24];
    std::memset(buf, 0xAA, sizeof buf);
    const double driver = 0.75;
    EXPECT_EQ(full(p, 0, buf, &driver), buf + 24);
    float x, y;
    double d;
    uint32_t state;
    std::memcpy(&x, buf, 4);
    std::memcpy(&y, buf + 4, 4);
    std::memcpy(&d, buf + 8, 8);
    std::memcpy(&state, buf + 16, 4);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, -7.25f);
    EXPECT_EQ(d, 0.75);
    EXPECT_EQ(state, 1u);
    for (int i = 20; i < 24; ++i)
        EXPECT_EQ(buf[i], 0) << i;
    PointSetPosition(p, 30000, 5, 1, nullptr, 0);
    full(p, 0, buf, &driver);
    std::memcpy(&state, buf + 16, 4);
    EXPECT_EQ(state, 0u);
    p->exists = 0;
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(compact(p, 1, buf, nullptr), buf + 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(buf[i], 0) << i;
}

TEST_F(PointTest, FamilyHitAndRectangleTestsAtLargeCoordinates) {
    Buffer b{{}, 24};
    ObjectRecord* p = Free(0, 0);
    auto add = [&](double x, double y, int exists) {
        PointSetPosition(p, x, y, exists, nullptr, 0);
        const size_t at = b.bytes.size();
        b.bytes.resize(at + 24);
        PointFamilyWriteSample(p, 0, b.bytes.data() + at, nullptr);
    };
    add(29990, -29990, 1);
    add(-29000, 100, 1);
    add(5, 5, 0);
    const ShortPoint near{29993, -29987}, edge{29994, -29986}, far{29995, -29986};
    EXPECT_TRUE(PointFamilyHitTest(&near, p, nullptr, Iterate, &b));
    EXPECT_TRUE(PointFamilyHitTest(&edge, p, nullptr, Iterate, &b));
    EXPECT_FALSE(PointFamilyHitTest(&far, p, nullptr, Iterate, &b));
    const ShortPoint gone{5, 5};
    EXPECT_FALSE(PointFamilyHitTest(&gone, p, nullptr, Iterate, &b));
    const ShortRect r{-30000, 99, -28999, 101};
    EXPECT_TRUE(PointFamilyRectTest(&r, p, nullptr, Iterate, &b));
    const ShortRect miss{0, 0, 10, 10};
    EXPECT_FALSE(PointFamilyRectTest(&miss, p, nullptr, Iterate, &b));
    // Joined samples of a sampled curve are tested as segments.
    Buffer curve{{}, 24};
    auto join = [&](double x, double y, uint32_t st) {
        const size_t at = curve.bytes.size();
        curve.bytes.resize(at + 24);
        const float f[2] = {float(x), float(y)};
        std::memcpy(curve.bytes.data() + at, f, 8);
        std::memcpy(curve.bytes.data() + at + 16, &st, 4);
    };
    join(-30000, -30000, 1);
    join(30000, 30000, 2);
    // A joined curve: its kind data follows the record.
    struct {
        ObjectRecord record;
        SampledCurveData data;
    } curveObject{};
    ObjectRecord& owner = curveObject.record;
    owner.kind = KindSampledCurve;
    const ShortPoint onDiagonal{1000, 1003}, offDiagonal{1000, 1010};
    EXPECT_TRUE(PointFamilyHitTest(&onDiagonal, &owner, nullptr, Iterate, &curve));
    EXPECT_FALSE(PointFamilyHitTest(&offDiagonal, &owner, nullptr, Iterate, &curve));
    const ShortRect across{-5, -20, 5, -10};
    const ShortRect crossing{-5, -5, 5, 5};
    EXPECT_FALSE(PointFamilyRectTest(&across, &owner, nullptr, Iterate, &curve));
    EXPECT_TRUE(PointFamilyRectTest(&crossing, &owner, nullptr, Iterate, &curve));
}

} // namespace

namespace {

class NonFiniteTest : public ObjectsTest {};

// Undefined and infinite coordinates reach the screen through the pixel rule only: NaN to 0,
// infinities to the ±30000 limits (the sanitizer build turns any other conversion into a
// failure).
TEST_F(NonFiniteTest, PixelsOfUndefinedPositions) {
    ObjectRecord* p = Free(0, 0);
    PointSetPosition(p, NAN, INFINITY, 1, nullptr, 0);
    EXPECT_EQ(p->bounds.left, -3);
    EXPECT_EQ(p->bounds.top, 30000 - 3);
    ObjectRecord* c0 = Free(0, 0);
    ObjectRecord* c1 = Free(1, 0);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c0, c1});
    CircleData* d = CircleDataOf(circle);
    d->cx = -INFINITY;
    d->r = NAN;
    CircleUpdatePixels(circle);
    EXPECT_EQ(d->pcx, -30000);
    EXPECT_EQ(d->pr, 0);
    ObjectRecord* q = Free(5, 5);
    ObjectRecord* line = Make(ProdLine, {c0, q});
    Drag(q, INFINITY, 5);
    const ShortPoint probe{0, 0};
    KindHitTest(&probe, line, KindStraight);
    // A sample of a point at NaN is no point.
    uint8_t buf[24];
    PointSetPosition(p, NAN, 0, 1, nullptr, 0);
    PointFamilyWriteSample(p, 0, buf, nullptr);
    uint32_t state;
    std::memcpy(&state, buf + 16, 4);
    EXPECT_EQ(state, 0u);
}

} // namespace
