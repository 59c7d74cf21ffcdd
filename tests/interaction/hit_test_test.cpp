// The hit test's order: layers from the top, rings after the latest selected, the selected
// object under the pointer, labels and axis ticks last, and intersection snapping.
#include "engine/core/labels.h"
#include "engine/objects/intersect.h"
#include "pointer_fixture.h"

#include <algorithm>
#include <cmath>

namespace pointertest {
namespace {

// Fixture for hit testing at fixed pixels. Tests compare the object returned, the selected object
// reported under it, the hit class, and the snap state the last hit leaves behind.
class HitTestTest : public PointerTest {
protected:
    // Passes false for the third argument, so objects the arrow may not select are skipped.
    // Leaving hitClass null also leaves labels out of the search.
    ObjectRecord* Hit(int x, int y, ObjectRecord** under = nullptr, uint8_t* hitClass = nullptr) {
        return PointerHitTest({int16_t(x), int16_t(y)}, under, false, hitClass);
    }
};

TEST_F(HitTestTest, LayersRingsAndTheSelectedObjectUnderThePointer) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    // Two points at one place share a layer, so the walk order alone decides which is hit. With s
    // selected the walk starts after it and finds t; with t selected it goes round the ring to s.
    // Repeated picks can thus reach both.
    ObjectRecord* s = Free(500, 300); // a stack of two points
    ObjectRecord* t = Free(500, 300);
    uint8_t hitClass = 0xFF;
    struct Case {
        const char* what;
        int x, y;
        ObjectRecord* selected;
        ObjectRecord* want;
        // The selected object that is also under the pointer in the layer of the hit, or null. It
        // may be the hit itself, as when a is selected and hit.
        ObjectRecord* under;
    } cases[] = {
        {"a point above its segment", 100, 100, nullptr, a, nullptr},
        {"the segment between", 200, 101, nullptr, ab, nullptr},
        // The layer's ring is a, b, s, t: the walk starts after its head.
        {"the stack, walked from after the ring head", 500, 300, nullptr, s, nullptr},
        {"after the latest selected", 500, 300, s, t, s},
        {"after the latest selected, round the ring", 500, 300, t, s, t},
        {"the first hit is itself selected", 100, 100, a, a, a},
        {"the selected object in another layer is not under it", 200, 100, a, ab, nullptr},
        {"nothing", 700, 500, a, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SelClear();
        if (c.selected) SelAdd(c.selected);
        // Starts as a value that is neither null nor a real hit, so an expected null has to be
        // written by the call.
        ObjectRecord* under = ObjNoLink();
        EXPECT_EQ(Hit(c.x, c.y, &under, &hitClass), c.want) << c.what;
        EXPECT_EQ(under, c.under) << c.what;
    }
    SelClear();
    Hit(200, 101, nullptr, &hitClass);
    // A path reports HitPath and a point reports 0, so a class of 0 does not mean that nothing was
    // hit.
    EXPECT_EQ(hitClass, HitPath);
    Hit(100, 100, nullptr, &hitClass);
    EXPECT_EQ(hitClass, 0);
    // Hidden, provisional and unselectable objects are passed over.
    a->arrowSelectable = 0;
    // Point a is passed over, and the pointer still touches the segment that ends there.
    EXPECT_EQ(Hit(100, 100), ab);
    // With the third argument true the same point is found in spite of the flag.
    EXPECT_EQ(PointerHitTest({100, 100}, nullptr, true, nullptr), a);
    a->arrowSelectable = 1;
    t->provisional = 1;
    EXPECT_EQ(Hit(500, 300), s);
    t->provisional = 0;
    ObjSetHidden(s, ObjHiddenByUser, 0);
    ObjSetHidden(t, ObjHiddenByUser, 0);
    // With both points of the stack hidden, nothing is left at this place.
    EXPECT_EQ(Hit(500, 300), nullptr);
}

TEST_F(HitTestTest, LabelsCountOnlyWhenNothingElseIsHit) {
    ObjectRecord* p = Free(300, 300);
    LabelShow(p, 1, nullptr, 1);
    ShortRect r{};
    ASSERT_TRUE(LabelRect(p, &r));
    // The middle of the label's rectangle. The next check makes sure it lies outside the point's
    // own bounds, so a hit here can come only from the label.
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ASSERT_FALSE(ShortRectContainsPoint({int16_t(x), int16_t(y)}, p->bounds));
    uint8_t hitClass = 0;
    EXPECT_EQ(Hit(x, y, nullptr, &hitClass), p);
    EXPECT_EQ(hitClass, HitLabel);
    // Without the class output there is no label search.
    EXPECT_EQ(Hit(x, y), nullptr);
    // A segment through the label wins over it.
    ObjectRecord* a = Free(x - 100, y);
    ObjectRecord* b = Free(x + 100, y);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    // The two new points are 100 pixels away, so the segment between them is what lies under the
    // pointer; a path is preferred to a label.
    EXPECT_EQ(Hit(x, y, nullptr, &hitClass), ab);
    EXPECT_EQ(hitClass, HitPath);
}

TEST_F(HitTestTest, IntersectionsSnapWithinThreePixels) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 300);
    ObjectRecord* c = Free(100, 300);
    ObjectRecord* d = Free(300, 100);
    // The lines cross at right angles at (200, 200), so the distance of a probe from that point
    // decides whether it snaps.
    Make(ProdLine, {a, b});
    Make(ProdLine, {c, d});
    struct Case {
        int x, y;
        bool snaps;
    } cases[] = {{200, 200, true}, {202, 201, true}, {203, 200, true}, {204, 200, false}};
    // The distances are 0, about 2.2, 3 and 4 pixels: exactly 3 still snaps, 4 does not.
    for (const Case& k : cases) {
        uint8_t hitClass = 0;
        // Something is hit even where no snap happens: (204, 200) is about 2.8 pixels from either
        // line.
        ASSERT_NE(Hit(k.x, k.y, nullptr, &hitClass), nullptr) << k.x;
        EXPECT_EQ((hitClass & HitIntersection) != 0, k.snaps) << k.x << "," << k.y;
        if (!k.snaps) continue;
        GeomPoint at{};
        int production = 0;
        // Reads what the preceding hit test stored, so it has to follow that call directly. It
        // reports the exact crossing, not the probed pixel.
        PointerSnapState(nullptr, nullptr, &production, &at);
        EXPECT_EQ(production, ProdIntersectStraights);
        EXPECT_NEAR(at.x, 200, 1e-9);
        EXPECT_NEAR(at.y, 200, 1e-9);
    }
}

// A line that cuts a circle almost at a tangent: both roots lie within 3 pixels.
TEST_F(HitTestTest, TheNearerRootWinsAndATieGoesToTheFirst) {
    // The height above the centre at which a circle of radius 100 is 3 pixels wide: half the chord
    // is 1.5, so h is about 99.99. The line then meets the circle at x = 398.5 and 401.5, near y =
    // 200.
    const double h = std::sqrt(100.0 * 100.0 - 1.5 * 1.5);
    ObjectRecord* centre = Free(400, 300);
    ObjectRecord* rim = Free(500, 300);
    ObjectRecord* circle = Make(ProdCircleByPoint, {centre, rim});
    ObjectRecord* l0 = Free(250, 300 - h);
    ObjectRecord* l1 = Free(550, 300 - h);
    ObjectRecord* line = Make(ProdLine, {l0, l1});
    LineRecord lr;
    int shape = 0;
    ASSERT_TRUE(GeomLineParams(line, &lr, &shape, nullptr));
    GeomPoint first{}, second{};
    // The signs 1 and -1 ask for the two roots, which belong to the productions ending in Curve1
    // and Curve2.
    ASSERT_TRUE(GeomLineCircleObj(lr, shape, circle, 1, &first));
    ASSERT_TRUE(GeomLineCircleObj(lr, shape, circle, -1, &second));
    ASSERT_NEAR(std::abs(first.x - second.x), 3.0, 1e-6);
    struct Case {
        // The first probe is beside the right-hand root, and which production that is gets worked
        // out from the computed roots. The second, x = 400, is 1.5 from both, a tie that the first
        // root must win.
        int x;
        GeomPoint want;
        int production;
    } cases[] = {
        {int(std::max(first.x, second.x) - 0.5), first.x > second.x ? first : second,
         first.x > second.x ? ProdIntersectStraightCurve1 : ProdIntersectStraightCurve2},
        {400, first, ProdIntersectStraightCurve1},
    };
    for (const Case& k : cases) {
        uint8_t hitClass = 0;
        ASSERT_NE(Hit(k.x, 200, nullptr, &hitClass), nullptr);
        ASSERT_TRUE(hitClass & HitIntersection) << k.x;
        // The state also names the parents, the straight object first and the circle second, just
        // as a construction would take them.
        IntersectionSnap snap = PointerSnapState(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(snap.first, line);
        EXPECT_EQ(snap.second, circle);
        EXPECT_EQ(snap.production, k.production) << k.x;
        EXPECT_NEAR(snap.x, k.want.x, 1e-9) << k.x;
    }
    // An arrow press there makes the nearer intersection point and selects it.
    int before = ObjectCount();
    Click(cases[0].x, 200);
    ASSERT_EQ(ObjectCount(), before + 1);
    // A new object goes to the end of the sketch's list, so the last one is the point the click
    // made.
    ObjectRecord* made = sketch->lastObject;
    EXPECT_EQ(made->production, cases[0].production);
    EXPECT_NEAR(PointPosition(made).x, cases[0].want.x, 1e-9);
    EXPECT_TRUE(ObjIsSelected(made));
    // The click leaves a single undo record for the new point.
    EXPECT_EQ(RecordCount(), 1);
}

} // namespace
} // namespace pointertest
