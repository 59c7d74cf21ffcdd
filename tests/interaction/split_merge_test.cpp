// Split and Merge as the Edit menu runs them: the wording the selection gets, what each
// operation does to the construction, and undo and redo giving back the page stream exactly.
#include "engine/core/idle.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/stream.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/split_merge.h"
#include "engine/objects/point.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "tests/interaction/command_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using cmdtest::CommandTest;
using Bytes = std::vector<uint8_t>;

class SplitMergeTest : public CommandTest {
public:
    using CommandTest::Snapshot;

protected:
    void SetUp() override {
        CommandTest::SetUp();
        PortTakeRecordedPrompts();
    }
    void TearDown() override {
        MemSetFailureHook(nullptr);
        MemInit(MemFatalExitRoutine());
        PortSetClockSource(nullptr);
        CommandTest::TearDown();
    }
    // Chooses Split/Merge and lets a merge's glide arrive at once.
    static void SplitMerge() {
        Choose(CmdEditSplitMerge);
        MergeGlideFinish();
    }
    // Undo then redo of the newest step give back the streams before and after it.
    void ExpectUndoRedoExact(const Bytes& before, const char* what) {
        SCOPED_TRACE(what);
        const Bytes after = Snapshot();
        ASSERT_EQ(UndoStep(1), 0);
        EXPECT_EQ(Snapshot(), before);
        ASSERT_EQ(UndoStep(0), 0);
        EXPECT_EQ(Snapshot(), after);
        ASSERT_EQ(UndoStep(1), 0);
        EXPECT_EQ(Snapshot(), before);
        ASSERT_EQ(UndoStep(0), 0);
        EXPECT_EQ(Snapshot(), after);
    }
    // Every parent's child list holds each child once per occurrence among the child's parents.
    static bool Linked(SketchRecord* s) {
        for (ObjectRecord* o = s->firstObject; o; o = o->next) {
            int n = 0;
            ObjectRecord* const* parents = ObjParents(o, &n);
            for (int i = 0; i < n; ++i) {
                int m = 0;
                ObjectRecord* const* children = ObjChildren(parents[i], &m);
                if (std::count(children, children + m, o) !=
                    std::count(parents, parents + n, parents[i]))
                    return false;
            }
        }
        return true;
    }
    static bool Ordered(SketchRecord* s) {
        std::vector<ObjectRecord*> seen;
        for (ObjectRecord* o = s->firstObject; o; o = o->next) {
            int n = 0;
            ObjectRecord* const* parents = ObjParents(o, &n);
            for (int i = 0; i < n; ++i)
                if (std::find(seen.begin(), seen.end(), parents[i]) == seen.end()) return false;
            seen.push_back(o);
        }
        return true;
    }
};

struct Wording {
    uint16_t name, variant, handler;
    int32_t parameter;
    int enabled;
    bool operator==(const Wording&) const = default;
};

Wording Describe() {
    Wording w{0, 0, 0, -1, 0};
    w.enabled = SplitMergeDescribe(&w.name, &w.variant, &w.handler, &w.parameter);
    if (!w.enabled) w = {0, 0, 0, -1, 0};
    return w;
}

TEST_F(SplitMergeTest, TheSelectionDecidesTheWording) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(50, 80);
    ObjectRecord* lone = Free(200, 200);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* ac = Make(ProdSegment, {a, c});
    ObjectRecord* bc = Make(ProdSegment, {b, c});
    ObjectRecord* m = Make(ProdMidpoint, {ab});
    ObjectRecord* l1 = Make(ProdLine, {b, Free(0, 200)});
    ObjectRecord* x = Make(ProdIntersectStraights, {ac, l1});
    const Wording none{0, 0, 0, -1, 0};
    const struct Case {
        const char* what;
        std::vector<ObjectRecord*> selection; // oldest first
        Wording want;
    } cases[] = {
        {"a point shared by two segments", {a}, {56, 0, 14, 0, 1}},
        {"a point with one dependant", {lone}, none},
        {"a midpoint", {m}, {55, 5, 14, 1, 1}},
        {"a midpoint with its segment", {ab, m}, {55, 6, 14, 1, 1}},
        {"an intersection", {x}, {55, 5, 14, 1, 1}},
        {"an intersection with one of its lines", {ac, x}, none},
        {"an intersection with both lines", {l1, ac, x}, {55, 6, 14, 1, 1}},
        {"an intersection with its lines and another", {bc, l1, ac, x}, none},
        {"two free points", {lone, a}, {58, 0, 15, 0, 1}},
        {"a free point and a segment", {lone, bc}, {57, 6, 15, 1, 1}},
        {"a segment that depends on the point", {ab, a}, none},
        {"a midpoint that depends on the point", {a, m}, none},
        {"a free point onto a midpoint of others", {c, m}, {58, 0, 15, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Select({});
        for (ObjectRecord* o : k.selection)
            SelAdd(o);
        EXPECT_EQ(Describe(), k.want);
    }
}

TEST_F(SplitMergeTest, AFreePointOfThreeSegmentsSplitsIntoThreeAroundItsPlace) {
    ObjectRecord* a = Free(200, 100);
    ObjectRecord* s[3];
    const double ends[3][2] = {{300, 100}, {200, 0}, {100, 150}};
    for (int i = 0; i < 3; ++i)
        s[i] = Make(ProdSegment, {a, Free(ends[i][0], ends[i][1])});
    const Bytes before = Snapshot();
    const size_t count = Objects().size();
    Select({a});
    SplitMerge();
    EXPECT_EQ(Objects().size(), count + 2);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 6); // "Split Point"
    std::vector<ObjectRecord*> points;
    for (ObjectRecord* segment : s)
        points.push_back(ObjParent(segment, 0));
    std::vector<ObjectRecord*> distinct = points;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_NE(std::find(points.begin(), points.end(), a), points.end());
    // On a circle of 15 pixels from 15 degrees, counter-clockwise on the screen.
    std::vector<double> angles;
    for (ObjectRecord* p : points) {
        const GeomPoint at = PointPosition(p);
        EXPECT_NEAR(std::hypot(at.x - 200, at.y - 100), 15, 1e-9);
        double angle = std::atan2(100 - at.y, at.x - 200) - std::numbers::pi / 12;
        if (angle < -1e-9) angle += 2 * std::numbers::pi;
        angles.push_back(angle);
    }
    std::sort(angles.begin(), angles.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(angles[size_t(i)], i * 2 * std::numbers::pi / 3, 1e-9);
    EXPECT_NEAR(PointPosition(a).x, 200 + 15 * std::cos(std::numbers::pi / 12), 1e-9);
    EXPECT_TRUE(Ordered(sketch));
    ExpectUndoRedoExact(before, "split point");
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Objects().size(), count);
    for (ObjectRecord* segment : s)
        EXPECT_EQ(ObjParent(segment, 0), a);
}

// New points take labels from the page's counters, which undo leaves as they are (as it does
// for any construction), so this case compares objects rather than streams.
TEST_F(SplitMergeTest, PointsSplitFromALabelledPointShowTheirLabels) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, Free(100, 0)});
    ObjectRecord* ac = Make(ProdSegment, {a, Free(0, 100)});
    LabelShow(a, 1, nullptr, 1);
    Select({a});
    SplitMerge();
    ObjectRecord* other = ObjParent(ab, 0) == a ? ObjParent(ac, 0) : ObjParent(ab, 0);
    ASSERT_NE(other, a);
    EXPECT_TRUE(LabelIsShown(other));
    int length = 0;
    EXPECT_STRNE(LabelGetText(other, LabelLevelAuto, &length),
                 LabelGetText(a, LabelLevelAuto, &length));
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_FALSE(ObjInList(other));
    EXPECT_EQ(ObjParent(ab, 0), a);
    EXPECT_EQ(ObjParent(ac, 0), a);
}

TEST_F(SplitMergeTest, AnAxisStaysWithItsOriginWhenTheOriginSplits) {
    ObjectRecord* origin = Free(200, 600);
    ObjectRecord* unit = Free(250, 600);
    int32_t horizontal = 1;
    int16_t code = 0;
    ObjectRecord* axis =
        ObjCreate(ProdAxisByUnitPoint, &horizontal, List({origin, unit}), 0, 1, 0, &code);
    ASSERT_NE(axis, nullptr);
    ObjUpdate(axis, nullptr, 1);
    ObjectRecord* segment = Make(ProdSegment, {origin, Free(100, 100)});
    ObjectRecord* other = Make(ProdSegment, {Free(300, 300), origin});
    uint32_t before = 0;
    EXPECT_EQ(SplitCountGroups(origin, &before), 3);
    const Bytes stream = Snapshot();
    Select({origin});
    SplitMerge();
    // The axis is served first, by the point itself, its unit point with it.
    EXPECT_EQ(ObjParent(axis, 0), origin);
    EXPECT_EQ(ObjParent(axis, 1), unit);
    EXPECT_NE(ObjParent(segment, 0), origin);
    EXPECT_NE(ObjParent(other, 1), origin);
    EXPECT_NE(ObjParent(segment, 0), ObjParent(other, 1));
    ExpectUndoRedoExact(stream, "origin split");
}

TEST_F(SplitMergeTest, AnIntersectionSplitFromItsLinesLandsTenPixelsRightAndBelow) {
    ObjectRecord* l1 = Make(ProdLine, {Free(0, 0), Free(100, 100)});
    ObjectRecord* l2 = Make(ProdLine, {Free(0, 100), Free(100, 0)});
    ObjectRecord* x = Make(ProdIntersectStraights, {l1, l2});
    ObjectRecord* y = Free(0, 300);
    ObjectRecord* xy = Make(ProdSegment, {x, y});
    const Bytes before = Snapshot();
    Select({x});
    SplitMerge();
    EXPECT_EQ(x->production, ProdIndependent);
    EXPECT_EQ(x->type, TypePoint);
    int n = -1;
    ObjParents(x, &n);
    EXPECT_EQ(n, 0);
    ObjChildren(l1, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(PointPosition(x).x, 60);
    EXPECT_EQ(PointPosition(x).y, 60);
    EXPECT_EQ(ObjParent(xy, 0), x);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 7); // "Split From"
    EXPECT_EQ(UndoRecordTypeNameCode(sketch->undoLast), 2 * TypeLine - 1);
    ExpectUndoRedoExact(before, "split from");
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(ObjParent(x, 1), l2);
    EXPECT_NEAR(PointPosition(x).x, 50, 1e-9);
    EXPECT_TRUE(Ordered(sketch));
}

TEST_F(SplitMergeTest, MergingOntoAnEndOfItsSegmentDeletesItAndHandsTheMidpointOver) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(50, 80);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {ab});
    ObjectRecord* mc = Make(ProdSegment, {m, c});
    ObjectRecord* ac = Make(ProdSegment, {a, c});
    // The segment was made from A to B: merging B onto A asks for the other order.
    const Bytes before = Snapshot();
    const std::vector<ObjectRecord*> order = Objects();
    Select({a, b});
    SplitMerge();
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 3); // "Merge Points"
    EXPECT_FALSE(ObjInList(a));
    EXPECT_FALSE(ObjInList(ab));
    EXPECT_FALSE(ObjInList(m));
    EXPECT_EQ(ObjParent(mc, 0), b); // the midpoint's dependant now hangs on B
    EXPECT_EQ(ObjParent(ac, 0), b);
    EXPECT_EQ(ObjParent(ac, 1), c);
    EXPECT_EQ(SelCount(), 1);
    EXPECT_TRUE(ObjIsSelected(b));
    EXPECT_TRUE(Ordered(sketch));
    ExpectUndoRedoExact(before, "merge points");
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Objects(), order);
    ASSERT_EQ(ObjParent(m, 0), ab);
    EXPECT_EQ(ObjParent(mc, 0), m);
    EXPECT_EQ(ObjParent(ac, 0), a);
}

TEST_F(SplitMergeTest, MergingTwoEndsOfTwinSegmentsKeepsTheOneThatExists) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(50, 80);
    ObjectRecord* bc = Make(ProdSegment, {b, c});
    ObjectRecord* ac = Make(ProdSegment, {a, c});
    ObjectRecord* m = Make(ProdMidpoint, {ac});
    ObjSetHidden(bc, ObjHiddenByUser, 0);
    const Bytes before = Snapshot();
    Select({a, b});
    SplitMerge();
    EXPECT_FALSE(ObjInList(ac));
    ASSERT_TRUE(ObjInList(m));
    EXPECT_EQ(ObjParent(m, 0), bc);
    // The survivor shows when what it replaced was shown.
    EXPECT_EQ(bc->hidden, ObjShown);
    EXPECT_NEAR(PointPosition(m).x, 75, 1e-9);
    EXPECT_TRUE(Ordered(sketch));
    ExpectUndoRedoExact(before, "twin segments");
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(bc->hidden, ObjHiddenByUser);
    EXPECT_EQ(ObjParent(m, 0), ac);
}

TEST_F(SplitMergeTest, IntersectionsOfASegmentReplacedByItsReverseKeepTheirPlaces) {
    ObjectRecord* a = Free(100, 50);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(0, 0);
    ObjectRecord* circle = Make(ProdCircleByPoint, {Free(50, 0), Free(80, 0)});
    ObjectRecord* cb = Make(ProdSegment, {c, b});
    ObjectRecord* ac = Make(ProdSegment, {a, c});
    ObjectRecord* x1 = Make(ProdIntersectStraightCurve1, {ac, circle});
    ObjectRecord* x2 = Make(ProdIntersectStraightCurve2, {ac, circle});
    // Where the roots of a segment from B to C lie, on a twin that takes no part.
    ObjectRecord* twin = Make(ProdSegment, {Free(100, 0), c});
    const GeomPoint want1 = PointPosition(Make(ProdIntersectStraightCurve1, {twin, circle}));
    const GeomPoint want2 = PointPosition(Make(ProdIntersectStraightCurve2, {twin, circle}));
    ASSERT_GT(std::fabs(want1.x - want2.x), 1);
    const Bytes before = Snapshot();
    Select({a, b});
    SplitMerge();
    EXPECT_FALSE(ObjInList(ac));
    EXPECT_EQ(ObjParent(x1, 0), cb);
    EXPECT_EQ(x1->production, ProdIntersectStraightCurve2);
    EXPECT_EQ(x2->production, ProdIntersectStraightCurve1);
    EXPECT_NEAR(PointPosition(x1).x, want1.x, 1e-9);
    EXPECT_NEAR(PointPosition(x2).x, want2.x, 1e-9);
    ExpectUndoRedoExact(before, "flipped roots");
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(x1->production, ProdIntersectStraightCurve1);
    EXPECT_EQ(ObjParent(x1, 0), ac);
}

TEST_F(SplitMergeTest, APointMergedOntoASegmentBecomesAPointOnIt) {
    ObjectRecord* c = Free(0, 0);
    ObjectRecord* d = Free(100, 0);
    ObjectRecord* cd = Make(ProdSegment, {c, d});
    ObjectRecord* p = Free(30, 40);
    ObjectRecord* q = Free(60, 90);
    ObjectRecord* pq = Make(ProdSegment, {p, q});
    const Bytes before = Snapshot();
    Select({p, cd});
    SplitMerge();
    EXPECT_EQ(p->production, ProdPointOnPath);
    EXPECT_EQ(p->type, TypePointOnPath);
    EXPECT_EQ(ObjParent(p, 0), cd);
    EXPECT_NEAR(PointPosition(p).x, 30, 1e-9);
    EXPECT_NEAR(PointPosition(p).y, 0, 1e-9);
    EXPECT_EQ(ObjParent(pq, 0), p);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 4); // "Merge To"
    EXPECT_EQ(UndoRecordTypeNameCode(sketch->undoLast), 2 * TypeSegment - 2);
    EXPECT_TRUE(Ordered(sketch));
    ExpectUndoRedoExact(before, "merge to path");
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(p->production, ProdIndependent);
    EXPECT_EQ(PointPosition(p).y, 40);
}

// The interior's type follows its distinct vertices through a merge and its undo: in the menus'
// texts, in its image and in the saved page, which reads back as it was written.
TEST_F(SplitMergeTest, MergingTwoVerticesOfAQuadrilateralMakesATriangle) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(100, 100);
    ObjectRecord* d = Free(0, 100);
    ObjectRecord* quad = Make(ProdPolygon, {a, b, c, d});
    ObjectRecord* mirror = Make(ProdLine, {Free(300, 0), Free(300, 100)});
    ObjectRecord* image = Make(ProdReflect, {quad, mirror});
    auto clearText = [](ObjectRecord* o) {
        Select({o});
        const int item = CmdItemRegister({0, 7, 0}, CmdEditClear);
        CmdFlushRefresh();
        uint16_t name = 0, variant = 0;
        CmdItemGetState(item, &name, &variant, nullptr, nullptr);
        char text[128] = {};
        CmdMenuItemText(name, variant, text, sizeof text);
        SelClear();
        return std::string(text);
    };
    // The interior's type as the saved page gives it back, and whether that page, read and
    // written again, is the same bytes.
    auto saved = [&](bool* same) {
        const Bytes bytes = Snapshot();
        SketchRecord* read = ReadBack(bytes);
        int type = -1;
        if (!read) return type;
        for (ObjectRecord* o = read->firstObject; o; o = o->next)
            if (o->kind == KindPolygon && type < 0) type = o->type;
        SketchRecord* mine = sketch;
        sketch = read;
        SketchSetCurrent(read);
        *same = Snapshot() == bytes;
        sketch = mine;
        SketchSetCurrent(mine);
        SketchDestroy(read);
        return type;
    };
    bool same = false;
    ASSERT_EQ(quad->type, TypeQuadrilateral);
    EXPECT_EQ(clearText(quad), "Cl&ear Quadrilateral");
    EXPECT_EQ(saved(&same), TypeQuadrilateral);
    EXPECT_TRUE(same);
    Select({d, a});
    SplitMerge();
    ASSERT_FALSE(ObjInList(d));
    EXPECT_EQ(quad->type, TypeTriangle);
    EXPECT_EQ(image->type, TypeTriangle);
    EXPECT_EQ(clearText(quad), "Cl&ear Triangle");
    EXPECT_EQ(clearText(image), "Cl&ear Triangle");
    EXPECT_EQ(saved(&same), TypeTriangle);
    EXPECT_TRUE(same);
    EXPECT_TRUE(Linked(sketch));
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_TRUE(Linked(sketch)); // dragging the point given back moves the interior
    EXPECT_EQ(quad->type, TypeQuadrilateral);
    EXPECT_EQ(image->type, TypeQuadrilateral);
    EXPECT_EQ(clearText(quad), "Cl&ear Quadrilateral");
    EXPECT_EQ(saved(&same), TypeQuadrilateral);
    EXPECT_TRUE(same);
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(ObjParent(quad, 3), a); // not the point the merge took out
    EXPECT_TRUE(Linked(sketch));
    EXPECT_EQ(quad->type, TypeTriangle);
    EXPECT_EQ(image->type, TypeTriangle);
}

int gAllocations = 0;
int gFailAt = 0;
// Fails one allocation request with the retries that follow the release of the two reserves.
bool FailOne(size_t) {
    ++gAllocations;
    return gAllocations >= gFailAt && gAllocations < gFailAt + 3;
}

// Builds a page (the snapshot taken then clears the selection) and runs an action on it with the
// n-th allocation request failing, for n = 1, 2 ... until the action no longer makes that many:
// each time it is either whole, with its undo step, or it changed nothing, left no step and said it
// ran out of memory.
void EveryFailure(SplitMergeTest& t, SketchRecord* sketch, const std::function<void()>& build,
                  const std::function<void()>& act, const std::function<void()>& whole) {
    bool completed = false;
    for (gFailAt = 1; gFailAt < 200 && !completed; ++gFailAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << gFailAt);
        build();
        const Bytes before = t.Snapshot();
        PortTakeRecordedPrompts();
        gAllocations = 0;
        MemSetFailureHook(FailOne);
        act();
        MemSetFailureHook(nullptr);
        MemInit(MemFatalExitRoutine()); // both reserves back for the next round
        const std::vector<PortRecordedPrompt> told = PortTakeRecordedPrompts();
        if (gAllocations < gFailAt) completed = true;
        if (sketch->undoLast) {
            EXPECT_TRUE(told.empty());
            whole();
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].code, 100);
            EXPECT_EQ(t.Snapshot(), before);
            EXPECT_EQ(sketch->undoRedo, nullptr);
        }
        UndoTrimHistory(sketch, 0);
        for (ObjectRecord* o = sketch->lastObject; o; o = sketch->lastObject)
            ObjDestroy(o, 1, 1);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(gFailAt, 2); // it does allocate: some failures were tried
}

TEST_F(SplitMergeTest, AMergeThatRunsOutOfMemoryIsRolledBackAndTold) {
    for (int toPath = 0; toPath < 2; ++toPath) {
        SCOPED_TRACE(toPath);
        ObjectRecord* p = nullptr;
        EveryFailure(
            *this, sketch,
            [&] {
                ObjectRecord* c = Free(0, 0);
                ObjectRecord* d = Free(100, 0);
                ObjectRecord* cd = Make(ProdSegment, {c, d});
                p = Free(30, 40);
                Make(ProdSegment, {p, d});
                Make(ProdSegment, {p, c});
                Select({p, toPath ? cd : c});
                Choose(CmdEditSplitMerge);
            },
            [] { MergeGlideFinish(); },
            [&] {
                EXPECT_EQ(p->production, toPath ? ProdPointOnPath : ProdIndependent);
                EXPECT_EQ(ObjInList(p), toPath == 1);
            });
    }
}

TEST_F(SplitMergeTest, ASplitThatRunsOutOfMemoryChangesNothingAndIsTold) {
    ObjectRecord* a = nullptr;
    EveryFailure(
        *this, sketch,
        [&] {
            a = Free(0, 0);
            for (int i = 0; i < 4; ++i)
                Make(ProdSegment, {a, Free(100, 20 * i)});
        },
        [&] {
            SelAdd(a);
            CmdSplit(0);
        },
        [&] { EXPECT_EQ(Objects().size(), 12u); });
}

uint64_t gNow = 1000;

TEST_F(SplitMergeTest, TheGlideRunsFromTheEventLoopAndArrivesBeforeTheMerge) {
    PortSetClockSource([] { return gNow; });
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* far = Free(0, 100);
    ObjectRecord* af = Make(ProdSegment, {a, far});
    Select({a, b});
    Choose(CmdEditSplitMerge);
    ASSERT_TRUE(MergeGlideActive());
    // Nothing waits inside the command: each idle pass whose 20 ms are up takes one step.
    std::vector<double> xs;
    for (int pass = 0; pass < 100 && MergeGlideActive(); ++pass) {
        IdleTasksRun();
        if (MergeGlideActive()) xs.push_back(PointPosition(a).x);
        gNow += 10;
    }
    EXPECT_FALSE(MergeGlideActive());
    ASSERT_EQ(xs.size(), 24u * 2); // every other pass finds its deadline not yet passed
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_LE(xs[i - 1], xs[i]);
    EXPECT_NEAR(xs[1], 4, 1e-9);
    EXPECT_EQ(ObjParent(af, 0), b);
    EXPECT_FALSE(ObjInList(a));
    // Undo gives the point back where it started, not where it glided.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(PointPosition(a).x, 0);
    EXPECT_EQ(ObjParent(af, 0), a);
}

} // namespace

namespace {

// The existing object that a construction of the production on these parents would reuse.
ObjectRecord* Existing(int production, std::initializer_list<ObjectRecord*> parents,
                       int* reversed) {
    PtrList list = 0;
    PtrListNew(static_cast<int>(parents.size()), static_cast<int>(parents.size()), &list);
    int i = 0;
    for (ObjectRecord* p : parents)
        PtrListItems(list)[i++] = p;
    ObjectRecord* found = ObjFindExisting(ProductionTable[production].reuse, list, 0, production,
                                          nullptr, 0, reversed);
    PtrListFree(&list);
    return found;
}

TEST_F(SplitMergeTest, ReuseOnAHubFollowsMergeDeleteUndoAndRedo) {
    ObjectRecord* hub = Free(0, 0);
    std::vector<ObjectRecord*> ends, spokes;
    for (int i = 0; i < 200; ++i) {
        ends.push_back(Free(10 + i, 50));
        spokes.push_back(Make(ProdSegment, {hub, ends.back()}));
    }
    ObjectRecord* a = Free(300, 300);
    ObjectRecord* twin = Make(ProdSegment, {a, ends[5]});
    ObjectRecord* m = Make(ProdMidpoint, {twin});
    // viaA: the twin while it hangs on A; the midpoint hangs on the spoke when it does not.
    auto expect = [&](const char* when, ObjectRecord* viaA) {
        SCOPED_TRACE(when);
        for (int k : {0, 5, 117, 199}) {
            int reversed = -1;
            EXPECT_EQ(Existing(ProdSegment, {hub, ends[k]}, &reversed), spokes[k]);
            EXPECT_EQ(reversed, 0);
            EXPECT_EQ(Existing(ProdSegment, {ends[k], hub}, &reversed), spokes[k]);
            EXPECT_EQ(reversed, 1);
        }
        int reversed = -1;
        EXPECT_EQ(Existing(ProdSegment, {a, ends[5]}, &reversed), viaA);
        EXPECT_EQ(Existing(ProdMidpoint, {spokes[5]}, &reversed), viaA ? nullptr : m);
    };
    expect("built", twin);

    // A onto the hub: the twin equals a spoke, which takes over its midpoint.
    Select({a, hub});
    SplitMerge();
    ASSERT_FALSE(ObjInList(twin));
    ASSERT_EQ(ObjParent(m, 0), spokes[5]);
    expect("merged", nullptr);
    ASSERT_EQ(UndoStep(1), 0);
    expect("merge undone", twin);
    ASSERT_EQ(UndoStep(0), 0);
    expect("merge redone", nullptr);

    // Deleting a spoke takes it out of reach; undoing the deletion brings it back.
    Select({spokes[117]});
    Choose(CmdEditClear);
    ASSERT_FALSE(ObjInList(spokes[117]));
    int reversed = -1;
    EXPECT_EQ(Existing(ProdSegment, {hub, ends[117]}, &reversed), nullptr);
    EXPECT_EQ(Existing(ProdSegment, {ends[117], hub}, &reversed), nullptr);
    ASSERT_EQ(UndoStep(1), 0);
    expect("deletion undone", nullptr);
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(Existing(ProdSegment, {ends[117], hub}, &reversed), nullptr);
}

// Two equal objects (a file may hold both): the one earlier among the first parent's children
// is reused, whichever parent's list is searched.
TEST_F(SplitMergeTest, OfTwoEqualObjectsTheEarlierChildOfTheFirstParentIsReused) {
    ObjectRecord* hub = Free(0, 0);
    for (int i = 0; i < 20; ++i)
        Make(ProdSegment, {hub, Free(10 + i, 50)});
    ObjectRecord* end = Free(5, 5);
    ObjectSpec spec{ProdSegment, 0, 0, KindStraight, 1, 0, 0};
    auto twin = [&](ObjectRecord* p, ObjectRecord* q) {
        PtrList list = 0;
        PtrListNew(2, 2, &list);
        PtrListItems(list)[0] = p;
        PtrListItems(list)[1] = q;
        int16_t code;
        return ObjCreateFull(spec, nullptr, list, 0, nullptr, &code, 0);
    };
    ObjectRecord* later = twin(end, hub); // first in the end's list, last in the hub's
    ObjectRecord* earlier = twin(hub, end);
    // Put the second one first among the hub's children.
    int n = 0;
    ObjectRecord** children =
        reinterpret_cast<ObjectRecord**>(PtrListItemsCount(hub->children, &n));
    std::swap(children[0], children[n - 1]);
    int reversed = -1;
    EXPECT_EQ(Existing(ProdSegment, {hub, end}, &reversed), earlier);
    EXPECT_EQ(reversed, 0);
    EXPECT_EQ(Existing(ProdSegment, {end, hub}, &reversed), later);
    EXPECT_EQ(reversed, 0);
}

} // namespace
