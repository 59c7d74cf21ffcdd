/*
 * Checks the marks a sketch keeps: numbered slots that hold an object, such as a centre or a
 * mirror, and temporary marks that many objects can share. The tests set marks with MarkSet, then
 * compare three things that must agree: the slot table in the sketch, the kMarkOccupiesSlot bit in
 * the object, and the feedback values caught by a draw recorder. Slots that belong to a group work
 * through a head slot, so many checks set members and look at the head. The later fixture adds a
 * window of known size, because the searches for an origin or mirror measure from its middle.
 */
#include "engine/core/core_hooks.h"
#include "engine/core/marks.h"
#include "platform/qt/port_sketch.h"
#include "tests/core/graph_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <gtest/gtest.h>
#include <map>

using namespace graphtest;

namespace {

// Keyed by address, so it is emptied before each test: a new object could get the address of one
// from an earlier sketch.
std::map<ObjectRecord*, int> gWasMarked;
// Reads and writes through one call: 0 or more stores the flag, a negative value leaves it alone,
// and both return the current one. An object not seen before reads as 0, because the map inserts a
// zero.
int WasMarked(ObjectRecord* system, int set) {
    if (set >= 0) gWasMarked[system] = set;
    return gWasMarked[system];
}

std::vector<int> gFeedback;
// Other drawing events are dropped, so the list holds just the values sent with mark feedback, in
// call order; the tests compare them with slot numbers.
void RecordFeedback(int event, int value, ObjectRecord*) {
    if (event == PortDrawMarkFeedback) gFeedback.push_back(value);
}

class MarksTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // Bare objects of the system's kind, with no axes or data, and their "was marked" flag
        // kept here: the marks look at nothing more, and whole systems would hide what they do.
        KindRoutines r;
        r.init = [](ObjectRecord*, void*) { return 1; };
        // Must come before a test makes its first object of this kind, as the tests create such
        // objects directly.
        KindRegister(KindCoordSystem, r);
        CoreHooksTable.coordSystemWasMarked = WasMarked;
        gWasMarked.clear();
        gFeedback.clear();
        PortSetDrawRecorder(RecordFeedback);
    }
    void TearDown() override {
        // The recorder goes first, so nothing the base teardown draws lands in gFeedback.
        PortSetDrawRecorder(nullptr);
        GraphTest::TearDown();
    }
    // A member is built before SetUp runs and destroyed after TearDown, so it sees the hook table
    // before WasMarked is put in and outlives the whole test.
    testsupport::Restore<CoreHooks> coreHooks{CoreHooksTable};
    // Returns a reference into the live sketch, so each call shows the slot as it is at that
    // moment.
    const MarkSlot& Slot(int n) const { return sketch->marks.slots[n]; }
};

TEST(MarkSlotTable, RowsAsDocumented) {
    // {required type, flags} of slots 0..20; 0 marks a group head.
    const MarkSlotDef expected[21] = {
        {4, 7},  {7, 7},  {0, 1},   {4, 2},   {4, 6},  {0, 9},  {4, 10},
        {4, 10}, {4, 14}, {44, 15}, {46, 23}, {0, 17}, {7, 18}, {7, 22},
        {0, 17}, {4, 18}, {4, 18},  {4, 22},  {43, 7}, {43, 7}, {34, 7},
    };
    // The heads are slots 2, 5, 11 and 14. The trace adds the slot number to a failure, which the
    // two comparisons would not show by themselves.
    for (int n = 0; n < 21; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(MarkSlotTable[n].requiredType, expected[n].requiredType);
        EXPECT_EQ(MarkSlotTable[n].flags, expected[n].flags);
    }
}

TEST_F(MarksTest, SlotsTakeOnlyTheirTypes) {
    ObjectRecord* p = FreePoint(0, 0, "P");
    ObjectRecord* circle = Independent(KindCircle, TypeCircle, "c");
    EXPECT_EQ(MarkSet(MarkSlotCenter, p, 1), 1);
    // A refused object gives 0 and leaves the slot as it was: p is still the centre afterwards.
    EXPECT_EQ(MarkSet(MarkSlotCenter, circle, 1), 0);
    EXPECT_EQ(Slot(MarkSlotCenter).object, p);
    EXPECT_EQ(MarkGet(MarkSlotCenter), 1);
    EXPECT_TRUE(MarkIsSet(MarkSlotCenter));
    EXPECT_TRUE(p->markBits & kMarkOccupiesSlot);
    // One entry for two calls that passed 1: the refused circle reported nothing.
    EXPECT_EQ(gFeedback, (std::vector<int>{MarkSlotCenter}));
    ObjectRecord* q = FreePoint(10, 0, "Q");
    // Replacing the occupant has to move the bit as well, or p would still claim a slot that now
    // holds q.
    MarkSet(MarkSlotCenter, q, 0);
    EXPECT_FALSE(p->markBits & kMarkOccupiesSlot);
    EXPECT_TRUE(q->markBits & kMarkOccupiesSlot);
    MarkClear(&sketch->marks, MarkSlotCenter, q);
    EXPECT_FALSE(q->markBits & kMarkOccupiesSlot);
    EXPECT_EQ(MarkGet(MarkSlotCenter), 0);
}

TEST_F(MarksTest, DistancesFillTheirPair) {
    ObjectRecord* d1 = Independent(KindMeasure, TypeDistanceMeasure, "d1");
    ObjectRecord* d2 = Independent(KindMeasure, TypeDistanceMeasure, "d2");
    // The first distance goes into both slots, whichever was named, so the pair is complete at
    // once. The second distance then replaces the named slot alone.
    MarkSet(MarkSlotDistance2, d1, 0);
    EXPECT_EQ(Slot(MarkSlotDistance1).object, d1);
    EXPECT_EQ(Slot(MarkSlotDistance2).object, d1);
    MarkSet(MarkSlotDistance2, d2, 0);
    EXPECT_EQ(Slot(MarkSlotDistance1).object, d1);
    EXPECT_EQ(Slot(MarkSlotDistance2).object, d2);
}

TEST_F(MarksTest, GroupsAndFamiliesReplaceEachOther) {
    ObjectRecord* p1 = FreePoint(0, 0, "P1");
    ObjectRecord* v = FreePoint(10, 0, "V");
    ObjectRecord* p3 = FreePoint(10, 10, "P3");
    ObjectRecord* angle = Independent(KindMeasure, TypeAngleMeasure, "a");
    ObjectRecord* scale = Independent(KindMeasure, TypeScalarMeasure, "k");

    MarkSet(MarkSlotAnglePoint1, p1, 1);
    MarkSet(MarkSlotAngleVertex, v, 1);
    // Two of three points are in, so the head is still unset. It becomes set with the third and
    // then holds the first point, p1.
    EXPECT_FALSE(MarkIsSet(MarkSlotAngle));
    MarkSet(MarkSlotAnglePoint3, p3, 1);
    EXPECT_TRUE(MarkIsSet(MarkSlotAngleVertex));
    EXPECT_EQ(Slot(MarkSlotAngle).object, p1);
    // All three calls passed 1, yet one value arrives: feedback waits for the member that
    // completes the group.
    EXPECT_EQ(gFeedback, (std::vector<int>{MarkSlotAnglePoint3}));

    // An angle can be given by three points or by one measure, not both. Setting the measure
    // empties the head and the members and clears their bits; completing the points again removes
    // the measure.
    MarkSet(MarkSlotAngleValue, angle, 0);
    EXPECT_EQ(Slot(MarkSlotAngleVertex).object, nullptr);
    EXPECT_EQ(Slot(MarkSlotAngle).state, MarkEmpty);
    EXPECT_FALSE(v->markBits & kMarkOccupiesSlot);
    MarkSet(MarkSlotAnglePoint1, p1, 0);
    MarkSet(MarkSlotAngleVertex, v, 0);
    MarkSet(MarkSlotAnglePoint3, p3, 0);
    EXPECT_EQ(Slot(MarkSlotAngleValue).object, nullptr);

    // The scale family has three rival forms: two segments, three points or one scalar. The steps
    // below go through them in turn, and each completed form must empty the one before it.
    ObjectRecord* s1 = Make(ProdSegment, {p1, v}, nullptr, "s1");
    ObjectRecord* s2 = Make(ProdSegment, {v, p3}, nullptr, "s2");
    MarkSet(MarkSlotRatioSegment1, s1, 0);
    MarkSet(MarkSlotRatioSegment2, s2, 0);
    MarkSet(MarkSlotRatioPoint1, p1, 0);
    MarkSet(MarkSlotRatioPoint2, v, 0);
    MarkSet(MarkSlotRatioPoint3, p3, 0);
    // The point ratio completed after the segment ratio replaces it, and the other way round.
    EXPECT_TRUE(MarkIsSet(MarkSlotPointRatio));
    EXPECT_FALSE(MarkIsSet(MarkSlotSegmentRatio));
    MarkSet(MarkSlotRatioSegment1, s1, 0);
    MarkSet(MarkSlotRatioSegment2, s2, 0);
    EXPECT_TRUE(MarkIsSet(MarkSlotSegmentRatio));
    EXPECT_FALSE(MarkIsSet(MarkSlotPointRatio));
    EXPECT_EQ(Slot(MarkSlotRatioPoint1).object, nullptr);
    MarkSet(MarkSlotRatioPoint1, p1, 0);
    MarkSet(MarkSlotRatioPoint2, v, 0);
    MarkSet(MarkSlotRatioPoint3, p3, 0);
    MarkSet(MarkSlotScaleFactor, scale, 0);
    EXPECT_FALSE(MarkIsSet(MarkSlotPointRatio));
    EXPECT_EQ(Slot(MarkSlotRatioPoint3).object, nullptr);
    EXPECT_TRUE(MarkIsSet(MarkSlotScaleFactor));
    // The angle family is untouched by the scale family.
    EXPECT_TRUE(MarkIsSet(MarkSlotAngle));
}

TEST_F(MarksTest, DetachingAndDestroyingAGroupMember) {
    ObjectRecord* p1 = FreePoint(0, 0, "P1");
    ObjectRecord* v = FreePoint(10, 0, "V");
    ObjectRecord* p3 = FreePoint(10, 10, "P3");
    MarkSet(MarkSlotAnglePoint1, p1, 0);
    MarkSet(MarkSlotAngleVertex, v, 0);
    MarkSet(MarkSlotAnglePoint3, p3, 0);
    // Detaching one member changes the state of the head, not of the member slots. The vertex slot
    // keeps v, but MarkIsSet is false even for p1, which was not touched, because a member counts
    // as set only with its group.
    MarkObjectChanged(v, MarkDetachedUndo);
    EXPECT_EQ(Slot(MarkSlotAngle).state, MarkDetachedUndo);
    EXPECT_EQ(Slot(MarkSlotAngle).object, nullptr);
    EXPECT_EQ(Slot(MarkSlotAngleVertex).object, v);
    EXPECT_FALSE(MarkIsSet(MarkSlotAnglePoint1));
    MarkObjectChanged(v, 3); // restored
    // The members were kept while detached, so the group returns without being marked again and
    // the head points to p1 once more.
    EXPECT_TRUE(MarkIsSet(MarkSlotAnglePoint1));
    EXPECT_EQ(Slot(MarkSlotAngle).object, p1);
    ObjDestroy(v, 1, 1); // destroyed: the whole group goes
    // The walk relies on the head and its three points having consecutive slot numbers.
    for (int n = MarkSlotAngle; n <= MarkSlotAnglePoint3; ++n) {
        EXPECT_EQ(Slot(n).object, nullptr) << n;
        EXPECT_EQ(Slot(n).state, MarkEmpty) << n;
    }
    // p1 still exists after v is destroyed, so its bit must be cleared along with the slot.
    EXPECT_FALSE(p1->markBits & kMarkOccupiesSlot);
}

TEST_F(MarksTest, MarkedCoordinateSystemPassesOnAndComesBack) {
    ObjectRecord* first = Independent(KindCoordSystem, TypeCoordSystem, "g1");
    ObjectRecord* second = Independent(KindCoordSystem, TypeCoordSystem, "g2");
    // Nothing is marked yet; of the two systems, the one made first is returned.
    EXPECT_EQ(MarkFindCoordSystem(0, 0, nullptr, 0, 0), first);
    MarkSet(MarkSlotCoordSystem, first, 0);
    MarkObjectChanged(first, MarkDetachedDelete);
    EXPECT_EQ(Slot(MarkSlotCoordSystem).object, second);
    // A flag that was not written would read as 0, so 1 shows that the hook was called for the
    // system that lost its mark. On its return the mark goes back to it, and the bit leaves the
    // second system.
    EXPECT_EQ(gWasMarked[first], 1);
    MarkObjectChanged(first, 3);
    EXPECT_EQ(Slot(MarkSlotCoordSystem).object, first);
    EXPECT_FALSE(second->markBits & kMarkOccupiesSlot);
}

TEST_F(MarksTest, MultiMarksCountTheirObjects) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(10, 0, "B");
    MarkSet(MarkTempMerge, a, 0);
    // Marking a twice must not count it twice: the total below is 2, not 3.
    MarkSet(MarkTempMerge, a, 0);
    MarkSet(MarkTempMerge, b, 0);
    MarkSet(MarkTempScript, b, 0);
    EXPECT_EQ(MarkGet(MarkTempMerge), 2);
    EXPECT_TRUE(MarkTestBit(MarkTempMerge, a));
    MarkClearAll(MarkTempMerge);
    EXPECT_EQ(MarkGet(MarkTempMerge), 0);
    EXPECT_FALSE(MarkTestBit(MarkTempMerge, b));
    // b carried both temporary marks; clearing one leaves the other. Destroying b then has to
    // lower the remaining count to 0.
    EXPECT_TRUE(MarkTestBit(MarkTempScript, b));
    ObjDestroy(b, 1, 1);
    EXPECT_EQ(MarkGet(MarkTempScript), 0);
    EXPECT_TRUE(MarkSlotIsGroupEnd(MarkSlotVectorTo));
    EXPECT_FALSE(MarkSlotIsGroupEnd(MarkSlotVectorFrom));
}

} // namespace

namespace {

// The marks reach the positions of points and the lines of straight objects through the hooks
// that start-up gives them.
class MarkFindTest : public MarksTest {
protected:
    void SetUp() override {
        MarksTest::SetUp();
        window.emplace(ShortRect{0, 0, 200, 100}); // middle (100, 50)
    }
    void TearDown() override {
        // Released in the reverse order of SetUp. The optional lets the window live between the
        // base setup and teardown, which a plain member could not do.
        window.reset();
        MarksTest::TearDown();
    }
    // The engine's test program has no views: the sketch's window stands in.
    std::optional<ViewStandIn> window;
};

TEST_F(MarkFindTest, OriginIsTheMarkedPointOrTheNearestToTheMiddle) {
    ObjectRecord* far = FreePoint(190, 90, "F");
    ObjectRecord* near = FreePoint(90, 40, "N");
    // Exactly in the middle, so it would win at distance 0 if hidden points counted. Among the
    // shown ones, N is about 14 away and F about 98.
    ObjectRecord* hidden = FreePoint(100, 50, "H");
    ObjectRecord* outside = FreePoint(101, 500, "O");
    (void)far;
    (void)outside;
    ObjSetHidden(hidden, ObjHiddenByUser, 0);
    EXPECT_EQ(MarkFindOrigin(0), near);
    EXPECT_EQ(Slot(MarkSlotCenter).object, near);
    EXPECT_EQ(gFeedback, (std::vector<int>{MarkSlotCenter}));
    EXPECT_EQ(MarkFindOrigin(0), near); // already marked
    EXPECT_EQ(gFeedback.size(), 1u);

    // A marked angle's vertex wins with preference 1, and is shown when hidden.
    MarkClearAll(MarkSlotCenter);
    ObjectRecord* p1 = FreePoint(0, 0, "P1");
    ObjectRecord* p3 = FreePoint(10, 10, "P3");
    MarkSet(MarkSlotAnglePoint1, p1, 0);
    MarkSet(MarkSlotAngleVertex, hidden, 0);
    MarkSet(MarkSlotAnglePoint3, p3, 0);
    // N is still shown and near the middle, so this result comes from the marked angle and not
    // from the search by distance.
    EXPECT_EQ(MarkFindOrigin(2), hidden);
    EXPECT_EQ(hidden->hidden, ObjShown);
    EXPECT_EQ(Slot(MarkSlotCenter).object, hidden);
}

TEST_F(MarkFindTest, OriginOfAnEmptySketchIsANewPointInTheMiddle) {
    ObjectRecord* o = MarkFindOrigin(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->production, ProdIndependent);
    // The middle of the 200 by 100 window.
    EXPECT_DOUBLE_EQ(Pt(o).x, 100);
    EXPECT_DOUBLE_EQ(Pt(o).y, 50);
    EXPECT_EQ(Slot(MarkSlotCenter).object, o);
    EXPECT_NE(sketch->undoLast, nullptr); // the new point can be undone
}

TEST_F(MarkFindTest, MirrorIsTheNearestStraightObject) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(200, 0, "B"); // y = 0: 50 from the middle
    ObjectRecord* c = FreePoint(130, 0, "C"); // x = 130: 30 from the middle
    ObjectRecord* d = FreePoint(130, 100, "D");
    ObjectRecord* e = FreePoint(0, 60, "E"); // y = 60 (hidden): 10 from the middle
    ObjectRecord* f = FreePoint(200, 60, "F");
    // Points alone give no mirror, and unlike the origin search this one makes nothing.
    EXPECT_EQ(MarkFindMirror(), nullptr);
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "ab");
    ObjectRecord* cd = Make(ProdSegment, {c, d}, nullptr, "cd");
    ObjectRecord* ef = Make(ProdSegment, {e, f}, nullptr, "ef");
    ObjSetHidden(ef, ObjHiddenByUser, 0);
    // ef is nearest at 10 but hidden, so cd at 30 wins over ab at 50.
    EXPECT_EQ(MarkFindMirror(), cd);
    EXPECT_EQ(Slot(MarkSlotMirror).object, cd);
    // Emptied so that the next call has to search again.
    MarkClearAll(MarkSlotMirror);
    ObjSetHidden(cd, ObjHiddenByUser, 0);
    ObjSetHidden(ab, ObjHiddenByUser, 0);
    // Nothing shown: the hidden ones count, nearest first, and it is shown again.
    EXPECT_EQ(MarkFindMirror(), ef);
    EXPECT_EQ(ef->hidden, ObjShown);
}

TEST_F(MarkFindTest, EquallyNearCandidatesLeaveTheFirstFound) {
    ObjectRecord* left = FreePoint(80, 50, "L"); // both 20 from the middle (100, 50)
    FreePoint(120, 50, "R");
    // Both distances are 20, so a later candidate must be strictly nearer to replace the one
    // already found. The two segments below tie at 30 in the same way.
    EXPECT_EQ(MarkFindOrigin(0), left);

    ObjectRecord* a = FreePoint(0, 20, "A"); // y = 20 and y = 80: both 30 from the middle
    ObjectRecord* b = FreePoint(200, 20, "B");
    ObjectRecord* c = FreePoint(0, 80, "C");
    ObjectRecord* d = FreePoint(200, 80, "D");
    ObjectRecord* upper = Make(ProdSegment, {a, b}, nullptr, "ab");
    Make(ProdSegment, {c, d}, nullptr, "cd");
    EXPECT_EQ(MarkFindMirror(), upper);
}

} // namespace
