// The construction tools driven as the view drives them: moves, presses and releases.
#include "engine/core/marks.h"
#include "engine/core/path_ops.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/objects/circle.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/straight.h"
#include "pointer_fixture.h"
#include "tests/support/restore.h"
#include "tests/support/triangle_scenario.h"

#include <cmath>

namespace pointertest {
namespace {

// Plays pointer events through the construction tools, then checks the objects, undo records and
// transient tool state they leave behind. A test picks a tool, places points with Click or Down
// and Up, and puts a Move between two clicks because small movements after a click are ignored.
// ToolState and Mouse are shared with the tool code and carry over from one event to the next, so
// the order of events matters. Once a construction is complete the tool may already hold a
// floating point for the next one, so several tests switch to ToolTranslateArrow before they count
// objects or undo.
class ToolEngineTest : public PointerTest {};

// Multiplying by this turns degrees into radians, and dividing by it turns radians into degrees.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The Shift constraint against the nearest multiple of 15 degrees. The integer thresholds
// (100 * minor / major truncated, against 13, 41 and 77) stand for tan 7.5, 22.5 and 37.5
// degrees (13.17, 41.42, 76.73): ratios just above those give the lower direction.
TEST_F(ToolEngineTest, ShiftConstraintSnapsToFifteenDegreesExceptAtIntegerThresholds) {
    // Each pair holds a tangent and the next hundredth above its truncated value. For an offset of
    // (60, 8) the ratio is 0.1333, or 7.59 degrees, whose nearest multiple is 15; but 100 * 8 / 60
    // truncates to 13, so the result is horizontal.
    const double bands[3][2] = {{0.13165, 0.14}, {0.41421, 0.42}, {0.76733, 0.78}};
    int lower = 0;
    for (int dx = -70; dx <= 70; ++dx)
        for (int dy = -70; dy <= 70; ++dy) {
            // Skipping the axes also skips the zero offset, which keeps the divisor of the ratio
            // below from being zero.
            if (dx == 0 || dy == 0) continue;
            int x = 300 + dx, y = 200 + dy;
            ToolConstrainAngle({300, 200}, &x, &y);
            int cx = x - 300, cy = y - 200;
            // On an exact diagonal y counts as the major axis. Either choice gives the same
            // expectation there, since 45 degrees makes both offsets equal in size.
            bool xMajor = std::abs(dx) > std::abs(dy);
            int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
            int outMajor = xMajor ? cx : cy, outMinor = xMajor ? cy : cx;
            // The constraint may change only the smaller offset; the larger one must come through
            // untouched.
            ASSERT_EQ(outMajor, major) << dx << "," << dy;
            // The smaller offset may collapse to zero but must not cross to the other side of the
            // axis.
            ASSERT_TRUE(outMinor == 0 || (outMinor > 0) == (minor > 0)) << dx << "," << dy;
            double ratio = std::abs(double(minor) / major);
            double alpha = std::atan(ratio) / kDegree;
            double reference = std::round(alpha / 15.0) * 15.0;
            bool inBand = false;
            for (auto& b : bands)
                inBand = inBand || (ratio >= b[0] && ratio < b[1]);
            if (inBand) {
                reference -= 15.0;
                ++lower;
            }
            double expected = std::abs(major) * std::tan(reference * kDegree);
            // The output is a whole pixel, so it can differ from the exact value by half a pixel;
            // the extra hundredth is slack for floating point.
            ASSERT_NEAR(std::abs(outMinor), expected, 0.51)
                << "(" << dx << "," << dy << ") reference " << reference;
        }
    // Guards the sweep itself: if no offset fell into a band, the threshold exceptions would go
    // untested.
    EXPECT_GT(lower, 0);
    // The worked cases: r = 30 gives 26.8 rounded to 27; r = 10 the horizontal.
    int x = 200, y = 130;
    ToolConstrainAngle({100, 100}, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 127);
    x = 200, y = 110;
    ToolConstrainAngle({100, 100}, &x, &y);
    EXPECT_EQ(y, 100);
}

// What the tests compare of an undo record: the wording it carries and the kind of its first item.
struct RecordSeen {
    int name;
    int typeCode;
    int firstItem;
};
// Reads the newest undo record, or gives -1 in each field when the history is empty, so a failed
// comparison reports values instead of dereferencing null. The length and data of the first item
// are fetched but dropped.
RecordSeen LastRecord(SketchRecord* s) {
    UndoRecord* r = s->undoLast;
    if (!r) return {-1, -1, -1};
    int type = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    UndoNextItem(UndoFirstItem(r), &type, &length, &data);
    return {UndoRecordNameItem(r), UndoRecordTypeNameCode(r), type};
}

TEST_F(ToolEngineTest, SegmentFromAnExistingPointAndEmptySpaceIsOneRecord) {
    ObjectRecord* a = Free(100, 100);
    ASSERT_TRUE(ToolSelectKind(ToolSegment));
    // This click lands on the existing point, which must become the first parent instead of
    // gaining a twin. The second click, in empty space, makes a new point.
    Click(100, 100);
    Move(200, 150);
    Click(300, 100);
    ASSERT_EQ(RecordCount(), 1);
    RecordSeen seen = LastRecord(sketch);
    EXPECT_EQ(seen.name, 1); // "Construct"
    EXPECT_EQ(seen.typeCode, TypeSegment * 2 - 2);
    auto points = Objects(KindPoint);
    auto straights = Objects(KindStraight);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_EQ(straights.size(), 1u);
    EXPECT_TRUE(At(points[1], 300, 100));
    EXPECT_EQ(ObjParent(straights[0], 0), a);
    EXPECT_EQ(ObjParent(straights[0], 1), points[1]);
    // The segment serves as a preview while the pointer moves; after the second click it must no
    // longer be marked provisional.
    EXPECT_EQ(straights[0]->provisional, 0);
    EXPECT_TRUE(ObjIsSelected(straights[0]));
    // The next application is waiting; its floating point is not part of the sketch's count.
    ToolSelectKind(ToolTranslateArrow);
    EXPECT_EQ(ObjectCount(), 3);
    // A single undo takes back both the segment and the end point made with it, so the count drops
    // from 3 to 1.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(sketch->firstObject, a);
}

TEST_F(ToolEngineTest, TheSamePointTwiceMakesNoRecordAndKeepsTheTool) {
    ObjectRecord* a = Free(100, 100);
    ToolSelectKind(ToolSegment);
    Click(100, 100);
    // Going 50 pixels out and back gets past the slack that follows a click, so the second click
    // ends a real movement at the starting point.
    Move(150, 150);
    Move(100, 100);
    Click(100, 100);
    EXPECT_EQ(RecordCount(), 0);
    EXPECT_EQ(ToolCurrentKind(), ToolSegment);
    ToolSelectKind(ToolTranslateArrow);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(sketch->firstObject, a);
    // A free point clicked twice is destroyed with the cancelled application.
    ToolSelectKind(ToolSegment);
    Click(400, 300);
    Move(450, 350);
    Move(400, 300);
    Click(400, 300);
    ToolSelectKind(ToolTranslateArrow);
    EXPECT_EQ(RecordCount(), 0);
    EXPECT_EQ(ObjectCount(), 1);
}

TEST_F(ToolEngineTest, AHiddenSegmentReusedIsShownUnderShow) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjSetHidden(s, ObjHiddenByUser, 0);
    ToolSelectKind(ToolSegment);
    Click(100, 100);
    Move(200, 150);
    Click(300, 100);
    // Changing tools first drops any waiting floating point, so the count of 3 below means the two
    // ends and the one segment, with no duplicate made.
    ToolSelectKind(ToolTranslateArrow);
    ASSERT_EQ(RecordCount(), 1);
    RecordSeen seen = LastRecord(sketch);
    EXPECT_EQ(seen.name, 10); // "Show"
    EXPECT_EQ(seen.firstItem, UndoItemShown);
    EXPECT_EQ(s->hidden, ObjShown);
    EXPECT_EQ(ObjectCount(), 3);
    ASSERT_EQ(UndoStep(1), 0);
    // Undo must hide the segment again; which hidden state it returns to is left open here.
    EXPECT_NE(s->hidden, ObjShown);
}

TEST_F(ToolEngineTest, MovesUnderSevenPixelsAfterAClickAreIgnored) {
    ToolSelectKind(ToolSegment);
    Click(100, 100);
    ObjectRecord* floating = ToolState.floating;
    ASSERT_NE(floating, nullptr);
    // Six pixels on both axes is about 8.5 in a straight line, yet it is still ignored: the slack
    // is measured on each axis separately. Seven pixels on x alone, as in the next move, is
    // enough.
    Move(106, 106);
    EXPECT_TRUE(At(floating, 100, 100));
    Move(107, 100);
    EXPECT_TRUE(At(floating, 107, 100));

    // After a completed point, the next application starts only 7 pixels away.
    ToolSelectKind(ToolPoint);
    Click(300, 300);
    EXPECT_EQ(Mouse.state, MouseIdle);
    Move(306, 306);
    EXPECT_EQ(Mouse.state, MouseIdle);
    Move(307, 300);
    EXPECT_EQ(Mouse.state, MouseToolApplying);
    // The point tool's next application begins with this move, its floating point already under
    // the pointer.
    ASSERT_NE(ToolState.floating, nullptr);
    EXPECT_TRUE(At(ToolState.floating, 307, 300));
}

TEST_F(ToolEngineTest, ShiftDragLandsOnTheFifteenDegreeLine) {
    struct Case {
        int x, y, wantY;
    } cases[] = {{200, 130, 127}, {200, 110, 100}};
    for (const Case& c : cases) {
        ToolSelectKind(ToolSegment);
        Down(100, 100);
        // Shift is passed with each move and with the release, so the end is still constrained
        // when the button comes up.
        Move(150, 115, PointerShift);
        Move(c.x, c.y, PointerShift);
        Up(c.x, c.y, PointerShift);
        auto straights = Objects(KindStraight);
        ASSERT_FALSE(straights.empty());
        ObjectRecord* end = ObjParent(straights.back(), 1);
        EXPECT_TRUE(At(end, c.x, c.wantY)) << PointPosition(end).x << "," << PointPosition(end).y;
        ToolSelectKind(ToolTranslateArrow);
        // Undoes until a step reports failure, so the segment and points of this case are gone
        // before the next one starts.
        while (UndoStep(1) == 0) {
        }
    }
}

TEST_F(ToolEngineTest, LeavingTheViewHidesThePreviewUntilThePointerReturns) {
    ToolSelectKind(ToolSegment);
    Click(100, 100);
    Move(200, 200);
    ObjectRecord* floating = ToolState.floating;
    ObjectRecord* preview = ToolState.table->entries[0].object;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(floating->exists, 1);
    EXPECT_EQ(preview->exists, 1);
    // The lowest 16-bit coordinates serve here as the position outside the view.
    Move(-32768, -32768);
    EXPECT_EQ(floating->exists, 0);
    EXPECT_EQ(preview->exists, 0);
    Move(210, 200);
    // The same two pointers are checked again: leaving the view only clears their exists flag, and
    // the objects themselves are kept for the pointer's return.
    EXPECT_EQ(floating->exists, 1);
    EXPECT_EQ(preview->exists, 1);
}

TEST_F(ToolEngineTest, PointToolOnAPathAndAnIntersection) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 300);
    ObjectRecord* c = Free(100, 300);
    ObjectRecord* d = Free(300, 100);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* cd = Make(ProdSegment, {c, d});
    ToolSelectKind(ToolPoint);
    Click(150, 150); // on ab only
    Move(180, 220);
    // The segments cross at (200, 200). This click lies on cd and about 1.4 pixels from ab, so
    // both are in reach, and the point must land on the crossing, not where the click was.
    Click(201, 199); // within 3 pixels of the crossing
    ToolSelectKind(ToolTranslateArrow);
    auto points = Objects(KindPoint);
    // Four segment ends and the two points just placed, which come last.
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[4]->production, ProdPointOnPath);
    EXPECT_EQ(ObjParent(points[4], 0), ab);
    EXPECT_EQ(points[5]->production, ProdIntersectStraights);
    EXPECT_TRUE(At(points[5], 200, 200));
    // Either segment may be the first parent, so the order is not tested.
    EXPECT_EQ(ObjParent(points[5], 1) == cd || ObjParent(points[5], 0) == cd, true);
    EXPECT_EQ(RecordCount(), 2);
}

// The point tool on the edge of an interior makes a point on its perimeter: it stays on it when
// the interior moves, when the point is dragged off it, and in the saved page read back.
TEST_F(ToolEngineTest, PointToolOnAnInteriorsEdgeMakesAPointOnItsPerimeter) {
    struct Case {
        const char* name;
        int production;     // of the interior
        int click[2];       // just inside its edge
        double expected[2]; // the nearest place on the edge
    };
    // Each click is two to three pixels or so inside the interior. An expected place of zero means
    // that only the distance from the perimeter is checked, as for the sector's arc, where the
    // nearest place has no round coordinates.
    const Case cases[] = {
        {"polygon side", ProdPolygon, {200, 102}, {200, 100}},
        {"sector radius", ProdArcSector, {550, 298}, {550, 300}},
        {"sector arc", ProdArcSector, {569, 232}, {0, 0}},
        {"arc segment chord", ProdArcSegment, {652, 398}, {650, 400}},
    };
    // The distance from a place to the interior's perimeter.
    auto offPerimeter = [](ObjectRecord* interior, GeomPoint p) {
        GeomPoint nearest{};
        double t = 0;
        PathOpNearestParam(interior, &p, &nearest, &t, nullptr);
        return std::hypot(nearest.x - p.x, nearest.y - p.y);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ObjectRecord* interior = nullptr;
        ObjectRecord* moved = nullptr; // a defining point, moved later
        if (k.production == ProdPolygon) {
            moved = Free(100, 100);
            interior = Make(ProdPolygon, {moved, Free(300, 100), Free(300, 300), Free(100, 300)});
        } else if (k.production == ProdArcSector) {
            // The quarter above and right of the centre (500, 300), radius 100.
            moved = Free(500, 200);
            ObjectRecord* arc = Make(ProdArcByCenter, {Free(500, 300), Free(600, 300), moved});
            interior = Make(ProdArcSector, {arc});
            // Hidden, so that the interior's own arc is under the pointer.
            ObjSetHiddenIfChanged(arc, ObjHiddenByUser, 0);
        } else {
            moved = Free(600, 350);
            // This arc can stay shown: the click at (652, 398) is about 26 pixels inside it but
            // under 3 from the chord, so the chord is what the pointer meets.
            ObjectRecord* arc = Make(ProdArcByCenter, {Free(600, 450), Free(700, 450), moved});
            interior = Make(ProdArcSegment, {arc});
        }
        ASSERT_TRUE(interior && interior->exists);
        ToolSelectKind(ToolPoint);
        Move(k.click[0] - 20, k.click[1] - 20);
        Click(k.click[0], k.click[1]);
        ToolSelectKind(ToolTranslateArrow);
        // The point just placed is the newest, so it comes after the points that define the
        // interior.
        ObjectRecord* p = Objects(KindPoint).back();
        ASSERT_EQ(p->production, ProdPointOnPath);
        EXPECT_EQ(ObjParent(p, 0), interior);
        EXPECT_LT(offPerimeter(interior, PointPosition(p)), 1e-9);
        if (k.expected[0] != 0) {
            EXPECT_NEAR(PointPosition(p).x, k.expected[0], 1e-9);
            EXPECT_NEAR(PointPosition(p).y, k.expected[1], 1e-9);
        }
        // The interior moves with a defining point; the point goes with its edge.
        const GeomPoint was = PointPosition(p);
        PointSetPosition(moved, PointPosition(moved).x - 30, PointPosition(moved).y - 20, 1,
                         nullptr, 0);
        // The interior and the point on it follow the moved point through this recomputation,
        // which the checks below depend on.
        ObjRecomputeDependants(moved);
        EXPECT_LT(offPerimeter(interior, PointPosition(p)), 1e-9);
        EXPECT_NE(PointPosition(p).x, was.x);
        // Dragged by the arrow toward the inside, it slides along the perimeter.
        const ShortPoint at{GeomPixel(PointPosition(p).x), GeomPixel(PointPosition(p).y)};
        Drag(at.x, at.y, at.x + 12, at.y + 15);
        EXPECT_NE(PointPosition(p).x, PointPosition(moved).x); // it did move
        EXPECT_LT(offPerimeter(interior, PointPosition(p)), 1e-9);
        // The saved page gives it back on the perimeter where it was.
        const GeomPoint before = PointPosition(p);
        SketchRecord* read = ReadBack(Snapshot());
        ASSERT_NE(read, nullptr);
        {
            // The page read back is current only within this block, which ends before that page is
            // destroyed.
            SketchCurrentScope scope(read);
            // Searching from the end finds the copy of the point placed last, not one of the
            // defining points.
            ObjectRecord* q = read->lastObject;
            while (q && q->kind != KindPoint)
                q = q->prev;
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->production, ProdPointOnPath);
            // The two interiors belong to different pages, so their kinds are compared and not
            // their pointers.
            ASSERT_EQ(ObjParent(q, 0)->kind, interior->kind);
            EXPECT_NEAR(PointPosition(q).x, before.x, 1e-9);
            EXPECT_NEAR(PointPosition(q).y, before.y, 1e-9);
            EXPECT_LT(offPerimeter(ObjParent(q, 0), PointPosition(q)), 1e-9);
        }
        SketchDestroy(read);
        UndoTrimHistory(sketch, 0);
        // Works from the end of the list, so that dependants go before the parents they were built
        // on, and leaves an empty page for the next case.
        for (ObjectRecord* o = sketch->lastObject; o; o = sketch->lastObject)
            ObjDestroy(o, 1, 1);
    }
}

// A right triangle and its circumcircle (centred on the hypotenuse's midpoint), built with the
// toolbox's tools as a user would, then undone to an empty sketch and redone.
TEST_F(ToolEngineTest, TriangleWithItsCircumcircleBuiltByPointerAndUndone) {
    ToolboxEntry* previous = nullptr;
    ASSERT_EQ(ToolboxSetLayout(ToolboxDefaultLayout(), kToolboxDefaultCount, &previous), 0);
    int group = 0, item = 0;
    // A failed ASSERT inside this lambda leaves only the lambda, and the test itself runs on.
    auto choose = [&](int kind) {
        ASSERT_TRUE(ToolboxFindTool(kind, &group, &item));
        ASSERT_EQ(ToolboxSelect(group, item, true), 0);
        ASSERT_EQ(ToolCurrentKind(), kind);
    };
    choose(ToolPoint);
    testsupport::BuildTriangleWithCircumcircle(
        choose, [&](int x, int y) { Move(x, y); }, [&](int x, int y) { Click(x, y); });

    auto circles = Objects(KindCircle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(Objects(KindStraight).size(), 3u);
    auto points = Objects(KindPoint);
    ASSERT_EQ(points.size(), 4u);
    ObjectRecord* centre = ObjParent(circles[0], 0);
    EXPECT_EQ(centre->production, ProdPointOnPath);
    EXPECT_EQ(ObjParent(circles[0], 1), points[1]);
    GeomPoint o = PointPosition(centre);
    // The first three points are the triangle's corners. A centre on the hypotenuse's midpoint is
    // equally far from each, here hypot(100, 100) or about 141.4.
    for (int i = 0; i < 3; ++i) {
        GeomPoint p = PointPosition(points[i]);
        EXPECT_NEAR(std::hypot(p.x - o.x, p.y - o.y), std::hypot(100.0, 100.0), 1e-6) << i;
    }
    EXPECT_EQ(RecordCount(), 7);
    // One undo for each of the seven records must lead back to the empty page the test began with.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(UndoStep(1), 0) << i;
    EXPECT_EQ(ObjectCount(), 0);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(UndoStep(0), 0) << i;
    EXPECT_EQ(Objects(KindCircle).size(), 1u);

    ToolboxEntry* mine = nullptr;
    // Removing the layout hands back the one installed above; that one and the one it displaced
    // are both freed here.
    ToolboxSetLayout(nullptr, 0, &mine);
    MemFree(mine);
    MemFree(previous);
}

TEST_F(ToolEngineTest, PointToolDoubleClickOnAPointMarksItAsCentreAndPresses) {
    ObjectRecord* a = Free(100, 100);
    ToolSelectKind(ToolPoint);
    Click(100, 100); // the point tool on an existing point completes at once
    // The double click also stands for a press, so a release has to follow it.
    MouseDoubleClick(PointerDoubleClick, {100, 100});
    Up(100, 100);
    EXPECT_EQ(sketch->marks.slots[0].object, a);
    EXPECT_EQ(ObjectCount(), 1);
}

// The marked grid, as Show Grid makes it, snaps a point within fourteen pixels of a crossing.
TEST_F(ToolEngineTest, GridSnapWithinFourteenPixels) {
    CommandHandlerTable[26](0);
    ObjectRecord* system = sketch->marks.slots[MarkSlotCoordSystem].object;
    ASSERT_NE(system, nullptr);
    const CoordSystemData* grid = CoordSystemDataOf(system);
    ASSERT_EQ(grid->form, GridFormSquare);
    // Crossings 30 pixels apart or more: one 15 pixels away is then the nearest one.
    ASSERT_GT(grid->spacingX, 30);
    ASSERT_GT(grid->spacingY, 30);
    // The crossing two spacings right of the origin and one above it, as y grows downward on the
    // screen. Adding 0.5 before floor rounds to the nearest pixel, so 152.6 would give 153.
    const int gx = int(std::floor(grid->originX + 2 * grid->spacingX + 0.5));
    const int gy = int(std::floor(grid->originY - grid->spacingY + 0.5));
    struct Case {
        int x, y;
        bool snap;
    } cases[] = {{gx + 14, gy - 14, true}, {gx + 15, gy, false}, {gx, gy + 15, false}};
    // The first case is 14 pixels off on both axes, nearly 20 in a straight line, and still snaps,
    // while 15 on one axis does not: the reach is counted for each axis.
    for (const Case& c : cases) {
        const double wantX = c.snap ? gx : c.x, wantY = c.snap ? gy : c.y;
        // With the flag off the point must stay at the pointer even within reach of a crossing.
        for (int snapFlag : {0, 1}) {
            sketch->snapFlag = snapFlag;
            ToolSelectKind(ToolPoint);
            Move(c.x - 30, c.y - 30);
            Move(c.x, c.y);
            ASSERT_NE(ToolState.floating, nullptr);
            bool snapped = snapFlag && c.snap;
            EXPECT_TRUE(At(ToolState.floating, snapped ? wantX : c.x, snapped ? wantY : c.y))
                << c.x << "," << c.y << " snap " << snapFlag;
        }
    }
    sketch->snapFlag = 0;
    ToolSelectKind(ToolTranslateArrow);
}

TEST_F(ToolEngineTest, ASketchClosedDuringAnApplicationEndsIt) {
    SketchRecord* other = SketchCreate(0, nullptr);
    ASSERT_NE(other, nullptr);
    SketchSetCurrent(other);
    SketchMakeFront();
    other->visibleRect = {0, 0, 800, 600};
    ToolSelectKind(ToolSegment);
    Click(100, 100);
    Move(200, 200);
    ASSERT_EQ(Mouse.state, MouseToolApplying);
    // The page is destroyed while a segment is half made in it, so the tool table, the mouse state
    // and the mode bit must all be cleared and not go on referring to it.
    SketchDestroy(other);
    EXPECT_EQ(ToolState.table, nullptr);
    EXPECT_EQ(Mouse.state, MouseIdle);
    EXPECT_EQ(InteractionState() & ModeToolApplication, 0);
    // The test's usual page has to be current and in front again before the tools are used
    // further.
    SketchSetCurrent(sketch);
    SketchMakeFront();
    ToolSelectKind(ToolTranslateArrow);
    // Nothing from the interrupted segment may have ended up in the remaining page.
    EXPECT_EQ(ObjectCount(), 0);
}

} // namespace
} // namespace pointertest
