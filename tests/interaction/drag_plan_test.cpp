// The drag plans of small constructions, and a drag of every object of a library of
// constructions in each arrow mode checked against a full recompute.
#include "motion_fixture.h"

#include <cmath>
#include <string>

namespace {

using motiontest::MotionTest;
using motiontest::StateDoubles;

// One row of an expected plan, compared field by field with the DragPlanEntry at the same
// position.
struct Expected {
    ObjectRecord* object;
    // Index, within the same plan, of the entry that governs this one, or -1 when there is none.
    // The plan of one reflected image has {p, 0, ...}: p is governed by entry 0, the image.
    int governing;
    uint16_t flags;
    int groupChanged;
};

// Plan turns the planner's raw arrays into a vector and Check compares that with literal rows, so
// tests can state a plan as data. The fixture's page and builders come from MotionTest.
class DragPlanTest : public MotionTest {
protected:
    // Returns a copy of the plan, so the tests own no planner memory. A failed build is reported
    // without stopping the test, and gives an empty vector if no plan was handed back.
    std::vector<DragPlanEntry> Plan(ObjectRecord* chain, int mode = 0) {
        DragPlanEntry* plan = nullptr;
        DragOrderedEntry* ordered = nullptr;
        EXPECT_EQ(DragPlanBuild(chain, mode, &plan, &ordered), 1);
        std::vector<DragPlanEntry> out;
        // The plan carries no count: an entry with a null object ends it.
        for (int i = 0; plan && plan[i].object; ++i)
            out.push_back(plan[i]);
        // Both arrays belong to the caller once the planner returns; the ordered one is not
        // examined here.
        delete[] plan;
        delete[] ordered;
        // A drag flag left set would carry over into the next plan built on the same objects, so
        // the whole page is checked after each build.
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            EXPECT_EQ(o->dragFlags, 0) << "the planner leaves no work record behind";
        return out;
    }
    // Order counts: entry i must match row i. A wrong size ends this helper before the loop, which
    // would otherwise index past the shorter list; the calling test goes on.
    static void Check(const std::vector<DragPlanEntry>& plan, const std::vector<Expected>& want,
                      const char* what) {
        ASSERT_EQ(plan.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(plan[i].object, want[i].object) << what << " entry " << i;
            EXPECT_EQ(plan[i].governing, want[i].governing) << what << " entry " << i;
            EXPECT_EQ(plan[i].flags, want[i].flags) << what << " entry " << i;
            EXPECT_EQ(plan[i].groupChanged, want[i].groupChanged) << what << " entry " << i;
        }
    }
};

TEST_F(DragPlanTest, GoldenPlans) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 120);
    ObjectRecord* c = Free(200, 300);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* mid = Make(ProdMidpoint, {ab});
    ObjectRecord* circle = Make(ProdCircleByPoint, {c, a});
    ObjectRecord* on = OnPath(circle, 0.25);
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ObjectRecord* line = Make(ProdLine, {b, c});

    // A segment moves its two endpoints and leaves itself to the recompute.
    Check(Plan(Chain({ab})), {{a, -1, 0x3e, 0}, {b, -1, 0x3e, 0}}, "segment");
    // A free point moves by itself; so does a point on a path, sliding along the path that
    // constrains it.
    Check(Plan(Chain({a})), {{a, -1, 0x3e, 0}}, "free point");
    // The circle is not in the plan: the point moves along it while c and a stay put. Its flags
    // differ from a free point's, 0x1e against 0x3e.
    Check(Plan(Chain({on})), {{on, -1, 0x1e, 0}}, "point on a path");
    // A midpoint drags its segment's endpoints.
    Check(Plan(Chain({mid})), {{a, -1, 0x3e, 0}, {b, -1, 0x3e, 0}}, "midpoint");
    // A measurement's text moves alone.
    ASSERT_NE(length, nullptr);
    // The segment's endpoints are absent, unlike in the midpoint's plan, although both objects are
    // built on ab.
    Check(Plan(Chain({length})), {{length, -1, 0x4c, 0}}, "measurement");
    // A circle moves its centre and its point; a line its two points.
    Check(Plan(Chain({circle})), {{c, -1, 0x3e, 0}, {a, -1, 0x3e, 0}}, "circle");
    // The next case combines ab and this line, which share b. Its plan is c, a, b, not one
    // object's plan followed by the other's, so the order is part of what is pinned.
    Check(Plan(Chain({line})), {{b, -1, 0x3e, 0}, {c, -1, 0x3e, 0}}, "line");
    // Two objects sharing a point plan it once.
    Check(Plan(Chain({ab, line})), {{c, -1, 0x3e, 0}, {a, -1, 0x3e, 0}, {b, -1, 0x3e, 0}},
          "segment and line");
}

TEST_F(DragPlanTest, ImagesOfAReflectionMoveThePreImageThroughTheirGroup) {
    ObjectRecord* m0 = Free(0, 200);
    ObjectRecord* m1 = Free(400, 200);
    ObjectRecord* mirror = Make(ProdLine, {m0, m1});
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(150, 120);
    int16_t code = -1;
    ObjectRecord* pImage = ObjCreate(ProdReflect, nullptr, List({p, mirror}), 0, 1, 0, &code);
    ObjectRecord* qImage = ObjCreate(ProdReflect, nullptr, List({q, mirror}), 0, 1, 0, &code);
    ASSERT_TRUE(pImage && qImage);
    // The image comes first and the pre-image second, pointing back to it through governing 0. The
    // mirror's own points m0 and m1 are not planned, so the mirror stays where it is.
    Check(Plan(Chain({pImage})), {{pImage, -1, 0x1b, 0}, {p, 0, 0x07, 1}}, "one image");
    // Dragged together the two images share one transformation group.
    const auto both = Plan(Chain({pImage, qImage}));
    // Two images and two pre-images; the mirror adds none.
    ASSERT_EQ(both.size(), 4u);
    // Entries are found by object rather than by position, so this part does not fix the order of
    // the four.
    for (const DragPlanEntry& e : both)
        if (e.object == p || e.object == q) {
            EXPECT_TRUE(e.groupChanged);
            // Sharing the mirror must not cross the pairs: p has to be governed by pImage and q by
            // qImage.
            EXPECT_EQ(both[size_t(e.governing)].object, e.object == p ? pImage : qImage);
        }
}

TEST_F(DragPlanTest, DependantsComeInConstructionOrder) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(50, 80);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* bc = Make(ProdSegment, {b, c});
    ObjectRecord* mid = Make(ProdMidpoint, {ab});
    DependentEntry* list = nullptr;
    // The chain's own object is collected along with what depends on it, and the list ends at a
    // null object as a plan does.
    ASSERT_EQ(DependentsCollect(Chain({a}), &list), 1);
    std::vector<std::pair<ObjectRecord*, uint32_t>> got;
    for (int i = 0; list[i].object; ++i)
        got.push_back({list[i].object, list[i].flags});
    delete[] list;
    // The dragged point comes first with flags of its own, then ab, then mid, which is reached
    // through ab. bc is missing because it hangs on b and c, neither of which depends on a.
    EXPECT_EQ(
        got, (std::vector<std::pair<ObjectRecord*, uint32_t>>{{a, 0x0c}, {ab, 0x01}, {mid, 0x01}}));
    (void)bc;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        EXPECT_EQ(o->dragFlags, 0);
}

// A library of constructions on the real kinds: every object is dragged in every mode, and
// every object of the sketch must then equal what a full recompute from the moved objects gives.
TEST_F(DragPlanTest, EveryDragEqualsAFullRecompute) {
    ObjectRecord* a = Free(120, 140);
    ObjectRecord* b = Free(340, 160);
    ObjectRecord* c = Free(230, 330);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* bc = Make(ProdSegment, {b, c});
    ObjectRecord* ca = Make(ProdSegment, {c, a});
    ObjectRecord* mab = Make(ProdMidpoint, {ab});
    ObjectRecord* mbc = Make(ProdMidpoint, {bc});
    ObjectRecord* median = Make(ProdLine, {mab, c});
    ObjectRecord* perp = Make(ProdPerpendicular, {mbc, bc});
    ObjectRecord* par = Make(ProdParallel, {a, bc});
    ObjectRecord* meet = Make(ProdIntersectStraights, {median, perp});
    ObjectRecord* circle = Make(ProdCircleByPoint, {meet, a});
    ObjectRecord* on = OnPath(circle, 0.1);
    ObjectRecord* ray = Make(ProdRay, {on, mab});
    ObjectRecord* byRadius = Make(ProdCircleByRadius, {on, ca});
    ObjectRecord* arc = Make(ProdArcThroughPoints, {a, mbc, c});
    ObjectRecord* onArc = OnPath(arc, 0.5);
    ObjectRecord* length = Make(ProdMeasureLength, {ca});
    // ca, mbc, perp and meet are left out as handles but still matter as parents: meet centres
    // circle, ca gives byRadius its radius, and mbc carries perp and arc.
    ObjectRecord* draggable[] = {a,      b,  c,   ab,       bc,  mab,   median, par,
                                 circle, on, ray, byRadius, arc, onArc, length};
    Free(400, 400); // a centre for rotating and dilating nearer the middle than the rest
    // Nothing is put back between drags, so the 3 x 15 = 45 drags build on one another and later
    // ones start from an already distorted figure.
    for (int mode = 0; mode < 3; ++mode)
        for (ObjectRecord* o : draggable) {
            const std::string what = std::string(ProductionTable[o->production].name) +
                                     " in mode " + std::to_string(mode);
            // The object is passed as the head of a list linked through chain; clearing the link
            // makes this a drag of one object.
            o->chain = nullptr;
            ASSERT_TRUE(DragBy(o, mode, {250, 250}, {262, 231})) << what;
            const auto dragged = Snapshot();
            // Free objects are skipped because their dragged positions are the input of the
            // recompute. The others are updated in page order, so that parents are renewed before
            // what is built on them.
            for (ObjectRecord* x = sketch->firstObject; x; x = x->next)
                if (x->production != ProdIndependent) ObjUpdate(x, nullptr, 1);
            const auto recomputed = Snapshot();
            // No tolerance is given: the drag must end in the very values the recompute gives, not
            // merely close ones.
            for (const auto& [x, state] : dragged)
                EXPECT_TRUE(SameBits(state, recomputed.at(x)))
                    << what << ": " << ProductionTable[x->production].name << " not recomputed";
        }
}

// Dragging a transformed image moves its pre-image through the inverse transformation, so the
// image itself follows the pointer exactly.
TEST_F(DragPlanTest, DraggedImagesFollowThePointer) {
    // The dilation's numbers: beyond - u is (100, 0) and ratioEnd - u is (-250, 0), so the ratio
    // is -25000 / 62500 = -0.4. To move its image by (12, -19) the pre-image has to move by (-30,
    // 47.5).
    ObjectRecord* centre = Free(300, 300);
    ObjectRecord* u = Free(400, 300);
    ObjectRecord* v = Free(300, 300);
    ObjectRecord* w = Free(300, 200); // a quarter turn at v from u to w
    ObjectRecord* ratioEnd = Free(150, 300);
    ObjectRecord* beyond =
        Free(500, 300); // ratio (beyond - u).(ratioEnd - u) / |ratioEnd - u|^2 = -0.4
    ObjectRecord* m0 = Free(0, 500);
    ObjectRecord* m1 = Free(500, 0);
    // The mirror is the line x + y = 500, which takes (x, y) to (500 - y, 500 - x). The pre-image
    // (120, 80) has its image at (420, 380), and must move by (19, -12) for the image to move by
    // (12, -19).
    ObjectRecord* mirror = Make(ProdLine, {m0, m1});
    struct Case {
        const char* what;
        int production;
        std::vector<ObjectRecord*> parameters;
    } cases[] = {
        {"rotation", ProdRotateAngle3Pts, {centre, u, v, w}},
        {"dilation", ProdDilatePointRatio, {centre, u, ratioEnd, beyond}},
        {"reflection", ProdReflect, {mirror}},
    };
    for (const Case& k : cases) {
        ObjectRecord* pre = Free(120, 80);
        int16_t code = -1;
        // The pre-image goes first and the transformation's parameters follow, the order the
        // reflection test uses as well.
        std::vector<ObjectRecord*> parents{pre};
        parents.insert(parents.end(), k.parameters.begin(), k.parameters.end());
        PtrList list = 0;
        PtrListNew(int(parents.size()), int(parents.size()), &list);
        for (size_t i = 0; i < parents.size(); ++i)
            PtrListItems(list)[i] = parents[i];
        ObjectRecord* image = ObjCreate(k.production, nullptr, list, 0, 1, 0, &code);
        ASSERT_NE(image, nullptr) << k.what;
        // The image needs a computed position before the drag, since the test measures how far it
        // moves from there.
        ObjUpdate(image, nullptr, 1);
        ASSERT_TRUE(image->exists) << k.what;
        const GeomPoint before = PointPosition(image);
        image->chain = nullptr;
        ASSERT_TRUE(DragBy(image, 0, {250, 250}, {262, 231})) << k.what;
        const GeomPoint after = PointPosition(image);
        // The pointer went from (250, 250) to (262, 231), an offset of (12, -19). The small
        // tolerance allows for rounding on the way through the inverse and back.
        EXPECT_NEAR(after.x - before.x, 12, 1e-9) << k.what;
        EXPECT_NEAR(after.y - before.y, -19, 1e-9) << k.what;
    }
}

TEST_F(DragPlanTest, DragUndoRestoresEveryDoubleAndRedoTheDrag) {
    ObjectRecord* a = Free(120.125, 140.5);
    ObjectRecord* b = Free(340.75, 160.25);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* circle = Make(ProdCircleByPoint, {a, b});
    ObjectRecord* on = OnPath(circle, 0.3);
    Make(ProdMidpoint, {ab});
    Make(ProdArcThroughPoints, {a, on, b});
    for (int mode = 0; mode < 3; ++mode) {
        // Taken anew for each mode, as the state that undo has to bring back.
        const auto before = Snapshot();
        ab->chain = nullptr;
        ASSERT_TRUE(DragBy(ab, mode, {200.3, 200.7}, {231.1, 177.9}));
        const auto after = Snapshot();
        int changed = 0;
        for (const auto& [o, state] : after)
            changed += !SameBits(state, before.at(o));
        // Guards the checks below: a drag that moved nothing would pass them trivially. At least
        // three objects must have changed.
        EXPECT_GT(changed, 2) << "mode " << mode;
        ASSERT_EQ(UndoStep(1), 0);
        // Live state is compared bit for bit, so undo has to restore the stored values; moving
        // back by the opposite offset could leave rounding differences.
        for (const auto& [o, state] : before)
            EXPECT_TRUE(SameBits(state, StateDoubles(o))) << ProductionTable[o->production].name;
        ASSERT_EQ(UndoStep(0), 0);
        for (const auto& [o, state] : after)
            EXPECT_TRUE(SameBits(state, StateDoubles(o))) << ProductionTable[o->production].name;
        // Undone once more, so that the next mode starts from the original figure.
        ASSERT_EQ(UndoStep(1), 0);
    }
}

TEST_F(DragPlanTest, RescalingAnAxisByItsTick) {
    int32_t horizontal = 1;
    ObjectRecord* origin = Free(0, 0);
    ObjectRecord* unit = Free(50, 0);
    ObjectRecord* axis = MakeWith(ProdAxisByUnitPoint, {origin, unit}, &horizontal);
    ASSERT_NE(axis, nullptr);
    // Starts a drag of the unit point with the axis given as the object to rescale, and returns
    // whether it began. The plan goes on to MotionDragBegin, so just the ordered array is freed
    // here.
    auto begin = [&](GeomPoint press) {
        DragPlanEntry* plan = nullptr;
        DragOrderedEntry* ordered = nullptr;
        unit->chain = nullptr;
        EXPECT_EQ(DragPlanBuild(unit, 0, &plan, &ordered), 1);
        delete[] ordered;
        return MotionDragBegin(press, plan, UndoNameSpec{30, -2, 0, nullptr}, axis, 0);
    };
    // The origin's own tick has the value 0: no scale can come of it.
    EXPECT_EQ(begin({2, 10}), 0);
    EXPECT_FALSE(MotionDragActive());
    // Tick 2 (at 100) dragged to 150 makes the unit 75 pixels.
    ASSERT_EQ(begin({101, 10}), 1);
    // The press was 1 pixel beyond the tick and this is 1 pixel beyond 150. The expected unit is
    // 150 / 2 = 75, not 151 / 2 = 75.5, so the miss must not enter the scale.
    MotionDragUpdate({151, 10});
    Frame();
    MotionDragEnd();
    EXPECT_DOUBLE_EQ(PointPosition(unit).x, 75);
    // The pointer's height of 10 must not lift the unit point off the horizontal axis.
    EXPECT_DOUBLE_EQ(PointPosition(unit).y, 0);
}

} // namespace
