// The command handlers as a user reaches them: a selection, then the menu row chosen; what
// gets built, hidden, deleted or styled, and the one undo step each leaves.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "tests/interaction/command_fixture.h"
#include "tests/support/restore.h"
#include "tests/support/test_objects.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using cmdtest::CommandTest;

// Fixture for the handler tests. A test builds objects with Free and Make, selects them in a
// chosen order and runs a menu row through Choose or calls the handler itself. It then reads the
// sketch's object list, the flags on the records and the newest undo step to see what the handler
// did.
class HandlersTest : public CommandTest {
public:
    // The case tables build their objects through these.
    using CommandTest::Free;
    using CommandTest::Make;
    // Must be public like Free and Make. A test body belongs to a class derived from this one, and
    // C++ refuses protected members reached through a plain HandlersTest reference, which is what
    // the set-up lambdas are given.
    ObjectRecord* Line(ObjectRecord* a, ObjectRecord* b) { return Make(ProdLine, {a, b}); }

protected:
    // Tests take this count before and after a command and compare the two, so steps that were
    // already there do not matter.
    int Records() const { return testsupport::UndoStepCount(sketch); }
};

// What a construction is expected to leave: its production and its parents in order. Parents are
// indexes rather than pointers because the expected tables are written before the objects exist.
struct Made {
    int production;
    std::vector<int> parents; // indexes into the fixture's objects
    // Lets EXPECT_EQ compare whole vectors of Made, so a wrong count, production, parent or order
    // of objects fails the same check.
    bool operator==(const Made&) const = default;
};

// ---- constructions by recipe and by chains ---------------------------------------------------

TEST_F(HandlersTest, SelectionsBuildTheirRecipesAsOneNamedStep) {
    struct Case {
        const char* what;
        int row;
        // Builds the objects (index order) and returns the selection as indexes, oldest first.
        std::function<std::vector<int>(HandlersTest&, std::vector<ObjectRecord*>&)> setUp;
        // In the order the new objects stand in the sketch, since the comparison is by position.
        std::vector<Made> made;
        // One object gives 2 * type - 2 and several give 2 * type - 1, so one segment expects 2 *
        // TypeSegment - 2 and a triangle of three expects 2 * TypeSegment - 1. A negative value
        // skips the check.
        int typeCode; // of the undo name
    };
    // Appends the first n fixed positions, so points hold indexes 0 to n - 1 and whatever a case
    // adds next starts at n. The table has four rows, so n must not exceed 4.
    auto points = [](HandlersTest& t, std::vector<ObjectRecord*>& o, int n) {
        const double at[][2] = {{0, 0}, {100, 0}, {40, 80}, {-60, 30}};
        for (int i = 0; i < n; ++i)
            o.push_back(t.Free(at[i][0], at[i][1]));
    };
    // The set-up lambdas hold the points helper by reference, so the table must not outlive this
    // test body.
    const std::vector<Case> cases = {
        {"point and two lines: a perpendicular through the point to each",
         CmdConstructPerpendicular,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             points(t, o, 4);
             o.push_back(t.Line(o[1], o[2]));
             o.push_back(t.Line(o[2], o[3]));
             return std::vector<int>{4, 0, 5};
         },
         {{ProdPerpendicular, {0, 4}}, {ProdPerpendicular, {0, 5}}},
         2 * TypePerpendicularLine - 1},
        {"line then point: the point goes first",
         CmdConstructParallel,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             // The line is index 3 and is selected before point 2, but the expected parents are
             // {2, 3}, so the handler has to reorder them.
             points(t, o, 3);
             o.push_back(t.Line(o[0], o[1]));
             return std::vector<int>{3, 2};
         },
         {{ProdParallel, {2, 3}}},
         2 * TypeParallelLine - 2},
        {"three points: a closed triangle of segments",
         CmdConstructSegmentByPoints,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             // Three points give three sides, the last running from point 2 back to point 0. With
             // two points there is no such closing side, as the next case shows.
             points(t, o, 3);
             return std::vector<int>{0, 1, 2};
         },
         {{ProdSegment, {0, 1}}, {ProdSegment, {1, 2}}, {ProdSegment, {2, 0}}},
         2 * TypeSegment - 1},
        {"two points: one segment",
         CmdConstructSegmentByPoints,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             points(t, o, 2);
             // Selected against creation order on purpose: the parents must come out as {1, 0},
             // which shows that the selection order decides, not the age of the points.
             return std::vector<int>{1, 0};
         },
         {{ProdSegment, {1, 0}}},
         2 * TypeSegment - 2},
        {"four points: four rays round the figure",
         CmdConstructRayByPoints,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             points(t, o, 4);
             // Each ray starts at one point and passes through the next in selection order; the
             // fourth starts at point 3 and goes through point 0.
             return std::vector<int>{0, 1, 2, 3};
         },
         {{ProdRay, {0, 1}}, {ProdRay, {1, 2}}, {ProdRay, {2, 3}}, {ProdRay, {3, 0}}},
         2 * TypeRay - 1},
        {"two segments: a midpoint each",
         CmdConstructMidpoint,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             points(t, o, 3);
             o.push_back(t.Make(ProdSegment, {o[0], o[1]}));
             o.push_back(t.Make(ProdSegment, {o[1], o[2]}));
             // A command that needs one parent runs once per selected object: segments 3 and 4 get
             // a midpoint each, and both midpoints still share one undo step.
             return std::vector<int>{3, 4};
         },
         {{ProdMidpoint, {3}}, {ProdMidpoint, {4}}},
         2 * TypeMidpoint - 1},
        {"centre and point: a circle",
         CmdConstructCircleByPoint,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             points(t, o, 2);
             // The order carries meaning here: the first point selected is the centre and the
             // second lies on the circle.
             return std::vector<int>{0, 1};
         },
         {{ProdCircleByPoint, {0, 1}}},
         2 * TypeCircle - 2},
        {"a segment measured",
         CmdMeasureLength,
         [&](HandlersTest& t, std::vector<ObjectRecord*>& o) {
             points(t, o, 2);
             o.push_back(t.Make(ProdSegment, {o[0], o[1]}));
             // The segment follows two points, so it is index 2. The type code of this case is -1,
             // which leaves the type part of the undo name unchecked.
             return std::vector<int>{2};
         },
         {{ProdMeasureLength, {2}}},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ObjectRecord*> objects;
        std::vector<int> selection = c.setUp(*this, objects);
        // Taken after the set-up, so whatever is missing from this list later was made by the
        // command.
        const std::vector<ObjectRecord*> before = Objects();
        // Emptied first, so that the selection holds the listed objects in the listed order and
        // nothing else.
        SelClear();
        for (int i : selection)
            SelAdd(objects[size_t(i)]);
        // Counted after the set-up as well, so the difference of one belongs to the command alone.
        const int records = Records();
        Choose(c.row);
        std::vector<Made> made;
        for (ObjectRecord* o : Objects()) {
            // New objects are told apart by pointer: any record not present before the command
            // counts as made by it.
            if (std::find(before.begin(), before.end(), o) != before.end()) continue;
            Made m{o->production, {}};
            int n = 0;
            ObjectRecord* const* parents = ObjParents(o, &n);
            // Turns parent pointers back into table indexes. A parent that is not among the set-up
            // objects gives objects.size(), an index no case expects, so it shows up as a
            // mismatch.
            for (int k = 0; k < n; ++k)
                m.parents.push_back(
                    int(std::find(objects.begin(), objects.end(), parents[k]) - objects.begin()));
            made.push_back(m);
        }
        EXPECT_EQ(made, c.made);
        // Fatal on failure, because the next checks read the newest undo record and would
        // otherwise look at a missing or unrelated one.
        ASSERT_EQ(Records(), records + 1);
        EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 1); // "Construct"
        if (c.typeCode >= 0) {
            EXPECT_EQ(UndoRecordTypeNameCode(sketch->undoLast), c.typeCode);
        }
        // The new objects come selected, and one undo takes them all away.
        EXPECT_EQ(SelCount(), int(c.made.size()));
        // UndoStep(1) undoes and UndoStep(0) redoes; both return 0 on success. After the undo the
        // list must hold the same records in the same order as before the command, while after the
        // redo only the number of objects is compared.
        ASSERT_EQ(UndoStep(1), 0);
        EXPECT_EQ(Objects(), before);
        ASSERT_EQ(UndoStep(0), 0);
        EXPECT_EQ(Objects().size(), before.size() + c.made.size());
        // Each case starts on an empty page.
        for (ObjectRecord* o = sketch->lastObject; o; o = sketch->lastObject)
            ObjDestroy(o, 1, 1);
        // The page was emptied from the last object backwards, without going through a command.
        // The history is trimmed too, so that this case's steps do not carry over into the next.
        UndoTrimHistory(sketch, 0);
    }
}

// The circle has its centre at the origin and radius 50, so a horizontal at height y meets it
// where x squared is 2500 - y squared. At y = 20 that is about 45.8 on either side, at y = 30 it
// is 40, and at 50 or -50 the two roots fall together at x = 0.
TEST_F(HandlersTest, IntersectionsMakeBothRootsOrTheOnlyOne) {
    ObjectRecord* centre = Free(0, 0);
    ObjectRecord* rim = Free(0, 50);
    ObjectRecord* circle = Make(ProdCircleByPoint, {centre, rim});
    struct Case {
        // The direction from x0 to x1 matters for the segment and the ray. Both start inside the
        // circle, at (0, 20) and (0, 30), and run towards positive x, so the root on the negative
        // side lies off them.
        int production; // a horizontal straight object at y from x0 to x1
        double y, x0, x1;
        int points;
    } cases[] = {
        {ProdLine, 20, -100, 100, 2},  // crosses twice
        {ProdLine, 50, -100, 100, 1},  // tangent: one root
        {ProdLine, -50, 100, -100, 1}, // tangent the other way
        {ProdSegment, 20, 0, 100, 1},  // leaves the circle once
        {ProdRay, 30, 0, 100, 1},      // from inside, one way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        ObjectRecord* line = Make(c.production, {Free(c.x0, c.y), Free(c.x1, c.y)});
        const std::vector<ObjectRecord*> before = Objects();
        // The circle is selected first, yet the line is expected as parent 0 below, so the handler
        // puts the straight object first whatever the selection order.
        Select({circle, line});
        Choose(CmdConstructIntersectPoint);
        std::vector<ObjectRecord*> made;
        for (ObjectRecord* o : Objects())
            if (std::find(before.begin(), before.end(), o) == before.end()) made.push_back(o);
        // Has to stop the test on a wrong count, since the two-root check below indexes made[0]
        // and made[1].
        ASSERT_EQ(int(made.size()), c.points);
        for (ObjectRecord* p : made) {
            EXPECT_EQ(ObjParent(p, 0), line); // the straight object comes first
            EXPECT_EQ(ObjParent(p, 1), circle);
            ASSERT_TRUE(p->exists);
            EXPECT_NEAR(PointPosition(p).y, c.y, 1e-9);
        }
        if (c.points == 2) {
            // Two roots of the same pair of parents differ only in their production; equal
            // productions would place both points on the same root.
            EXPECT_NE(made[0]->production, made[1]->production);
        }
        // Takes the intersection points away again. The line and its two points stay on the page,
        // which does no harm because the next case takes its own list of existing objects.
        UndoStep(1);
    }
}

TEST_F(HandlersTest, PointsOnPathsLieOnThemInOneStep) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* segment = Make(ProdSegment, {a, b});
    ObjectRecord* circle = Make(ProdCircleByPoint, {a, b});
    Select({segment, circle});
    Choose(CmdConstructPointOnObject);
    // The selection is now the two new points, one for each path, in place of the paths
    // themselves.
    ASSERT_EQ(SelCount(), 2);
    for (ObjectRecord* p = sketch->selectionHead; p; p = p->nextSelected) {
        ASSERT_EQ(p->production, ProdPointOnPath);
        const GeomPoint at = PointPosition(p);
        // The parent tells which path a point belongs to, so the test does not depend on the order
        // in which the points were made or selected.
        if (ObjParent(p, 0) == segment) {
            EXPECT_NEAR(at.y, 0, 1e-9);
            // A point on a segment must lie between its ends, here x from 0 to 100, and not merely
            // on the line through them.
            EXPECT_GE(at.x, 0);
            EXPECT_LE(at.x, 100);
        } else {
            // The circle is centred at the origin and passes through (100, 0), so its points are
            // at distance 100.
            EXPECT_NEAR(std::hypot(at.x, at.y), 100, 1e-9);
        }
    }
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 1);
}

// ---- hiding, showing, deleting ----------------------------------------------------------------

TEST_F(HandlersTest, ShowAllHiddenLeavesWhatAConstructionHidHidden) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(10, 0);
    ObjectRecord* c = Free(20, 0);
    ObjSetHidden(c, ObjHiddenSuperseded, 0); // as a construction that took its place leaves it
    Select({a, b});
    Choose(CmdDisplayHide);
    EXPECT_EQ(a->hidden, ObjHiddenByUser);
    EXPECT_EQ(b->hidden, ObjHiddenByUser);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 9); // "Hide"
    // The count is 2 although three objects are out of sight: the superseded one is not included.
    // Hiding also empties the selection, as the next check shows.
    EXPECT_EQ(sketch->hiddenCount, 2);
    EXPECT_EQ(SelCount(), 0);

    Choose(CmdDisplayShowAllHidden);
    EXPECT_EQ(a->hidden, ObjShown);
    EXPECT_EQ(b->hidden, ObjShown);
    EXPECT_EQ(c->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 10); // "Show"
    // The objects brought back come selected; the superseded one is neither shown nor selected.
    EXPECT_EQ(SelCount(), 2);
    // The first undo takes back the Show, so both points are hidden again and counted again; the
    // second takes back the Hide.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(a->hidden, ObjHiddenByUser);
    EXPECT_EQ(sketch->hiddenCount, 2);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(a->hidden, ObjShown);
    EXPECT_EQ(sketch->hiddenCount, 0);
}

TEST_F(HandlersTest, DeleteTakesDependantsAlongAndUndoBringsAllBack) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(50, 50);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    Make(ProdMidpoint, {ab});
    Make(ProdSegment, {b, c});
    // In creation order: points a, b and c, segment ab, its midpoint, then segment bc at index 5.
    const std::vector<ObjectRecord*> before = Objects();
    Select({a});
    Choose(CmdEditDelete);
    // Deleting a takes segment ab, and with it the midpoint that rests on ab. Segment bc survives
    // because both of its parents do.
    EXPECT_EQ(Objects(), (std::vector<ObjectRecord*>{b, c, before[5]}));
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 2); // "Delete"
    // The code is the singular one for a point although three objects went: the name describes
    // what was selected, not the dependants that followed.
    EXPECT_EQ(UndoRecordTypeNameCode(sketch->undoLast), 2 * TypePoint - 2);
    ASSERT_EQ(UndoStep(1), 0);
    // Compared as an ordered list, so undo has to put the three objects back at their old places
    // and not at the end.
    EXPECT_EQ(Objects(), before);
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(Objects().size(), 3u);
}

TEST_F(HandlersTest, ADeleteThatCannotRecordItsStepPutsEverythingBack) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    Make(ProdMidpoint, {ab});
    const std::vector<uint8_t> before = Snapshot();
    const std::vector<ObjectRecord*> objects = Objects();
    Select({a});
    // Drains prompts recorded earlier, so the codes read afterwards come from this delete alone.
    PortTakeRecordedPrompts();
    // Every allocation that consults the hook now fails, so the delete cannot get memory for its
    // undo step.
    MemSetFailureHook([](size_t) { return true; });
    CmdDeleteSelection();
    // The hook is removed before anything else here may need the allocator. Memory is then
    // initialised again, keeping the fatal-exit routine already installed.
    MemSetFailureHook(nullptr);
    MemInit(MemFatalExitRoutine());
    std::vector<int> codes;
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        codes.push_back(p.code);
    // One prompt, with code 100, tells the user; a second one would fail the comparison.
    EXPECT_EQ(codes, std::vector<int>{100});
    // The list shows that the same records are back in order, the snapshot that their contents are
    // unchanged, and the null undoLast that no half-built step was left behind.
    EXPECT_EQ(Objects(), objects);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(sketch->undoLast, nullptr);
}

// ---- styles, trace, labels, selection
// ------------------------------------------------------------

TEST_F(HandlersTest, LineStyleWithShiftLeavesTheDefaultForNewObjects) {
    // The default style outlives the sketch objects of this test, so it is saved here and put back
    // at the end.
    const int32_t saved = ObjDefaultLineStyle();
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    // Starts from 1, a value neither command sets, so any change of the default by thick (2) or
    // dashed (0) is visible.
    ObjSetDefaultLineStyle(1);
    const int records = Records();
    Select({ab});
    // With shift down, the segment becomes 2 while the default stays 1. With shift up, the same
    // kind of command sets both the segment and the default to 0.
    CmdSetShiftState(1);
    Choose(CmdDisplayLineThick);
    EXPECT_EQ(ab->lineStyle, 2);
    EXPECT_EQ(ObjDefaultLineStyle(), 1);
    CmdSetShiftState(0);
    Choose(CmdDisplayLineDashed);
    EXPECT_EQ(ab->lineStyle, 0);
    EXPECT_EQ(ObjDefaultLineStyle(), 0);
    EXPECT_EQ(Records(), records); // styles leave no undo step
    ObjSetDefaultLineStyle(saved);
}

TEST_F(HandlersTest, TraceTurnsOffOnlyWhenEveryTraceableObjectIsTraced) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    // Starts from a mixed selection. The first command turns tracing on for both points instead of
    // flipping each, and the second, finding both traced, turns both off.
    a->trace = 1;
    Select({a, b});
    Choose(CmdDisplayTrace);
    EXPECT_EQ(a->trace, 1);
    EXPECT_EQ(b->trace, 1);
    Choose(CmdDisplayTrace);
    EXPECT_EQ(a->trace, 0);
    EXPECT_EQ(b->trace, 0);
}

TEST_F(HandlersTest, SelectParentsAndChildrenKeepsObjectsWithoutAny) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* lone = Free(50, 50);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {ab});
    Select({ab, lone});
    // The argument 0 replaces objects by their parents and 1 by their children. Segment ab gives
    // way to a and b, while the lone point has no parents and stays selected.
    CmdSelectRelatives(0);
    auto selected = [&] {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected)
            v.push_back(o);
        // Both lists are sorted by address, so the comparison ignores the order in which the
        // relatives were selected.
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<ObjectRecord*> want{a, b, lone};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(selected(), want);
    Select({ab});
    CmdSelectRelatives(1);
    EXPECT_EQ(selected(), std::vector<ObjectRecord*>{m});
}

TEST_F(HandlersTest, SelectAllOfLinesLeavesAxesOut) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* line = Make(ProdLine, {a, b});
    // Creates a third point on the way, which the point count at the end includes.
    ObjectRecord* hidden = Make(ProdLine, {b, Free(0, 100)});
    ObjSetHidden(hidden, ObjHiddenByUser, 0);
    CmdSelectAllOfType(TypeLine);
    // Two lines exist, but the hidden one is left out.
    EXPECT_EQ(SelCount(), 1);
    EXPECT_TRUE(ObjIsSelected(line));
    SelClear();
    CmdSelectAllOfType(TypePoint);
    // The points are a, b and the one made for the hidden line; that line is hidden, its parents
    // are not.
    EXPECT_EQ(SelCount(), 3);
}

// Edit > Select All takes the current tool's kind: the menu names it and selects only those.
TEST_F(HandlersTest, SelectAllFollowsTheCurrentTool) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* c = Make(ProdCircleByPoint, {a, b});
    struct Case {
        int tool;
        const char* text;
        // Listed in creation order, because the result is gathered by walking the object list
        // rather than the selection.
        std::vector<ObjectRecord*> selected;
    } cases[] = {
        {ToolPoint, "Select &All Points", {a, b}},
        {ToolSegment, "Select &All Segments", {s}},
        {ToolCompass, "Select &All Circles", {c}},
        {ToolTranslateArrow, "Select &All", {a, b, s, c}},
    };
    for (const Case& k : cases) {
        // No toolbox layout without the main window: the tool is chosen as its button would.
        ASSERT_TRUE(ToolSelectKind(k.tool));
        SelClear();
        const int menuItem = CmdItemRegister({0, 7, 0}, CmdEditSelectAll);
        ASSERT_GE(menuItem, 0);
        // Runs before the item's state is read, so that its name and enabled flag reflect the tool
        // just chosen.
        CmdFlushRefresh();
        uint16_t name = 0, variant = 0;
        int32_t enabled = 0;
        CmdItemGetState(menuItem, &name, &variant, &enabled, nullptr);
        char text[128] = {};
        // The text comes from the name and variant the item reported, so this checks what the user
        // would read in the menu, and the execution below checks that it keeps its word.
        CmdMenuItemText(name, variant, text, sizeof text);
        EXPECT_STREQ(text, k.text);
        ASSERT_TRUE(enabled);
        CmdItemExecute(menuItem);
        std::vector<ObjectRecord*> got;
        for (ObjectRecord* o : Objects())
            if (ObjIsSelected(o)) got.push_back(o);
        EXPECT_EQ(got, k.selected) << k.text;
    }
}

// ---- Escape
// --------------------------------------------------------------------------------------

std::vector<int>& PortEvents() {
    // Static so that the recorder, a lambda that captures nothing, can reach it. It keeps its
    // contents between uses, so a test clears it before relying on it.
    static std::vector<int> events;
    return events;
}

TEST_F(HandlersTest, EscapeClearsTheSelectionThenStopsMotionThenErasesTraces) {
    PortSetDrawRecorder([](int event, int, ObjectRecord*) { PortEvents().push_back(event); });
    PortEvents().clear();
    // Sets the tool outright, so the result does not depend on which tool was current before.
    ToolboxChooseDefault();
    ObjectRecord* a = Free(0, 0);
    Select({a});
    // One Escape does one thing: it clears the selection and stops there, so no erase event is
    // recorded yet.
    CmdEscape();
    EXPECT_EQ(SelCount(), 0);
    EXPECT_TRUE(PortEvents().empty());
    // The motion engine is not built here: its running bit stands for a running motion, which
    // Escape stops rather than erasing traces.
    InteractionSetMode(ModeMotionRunning, true);
    CmdEscape();
    EXPECT_TRUE(PortEvents().empty());
    InteractionSetMode(ModeMotionRunning, false);
    CmdEscape();
    EXPECT_EQ(PortEvents(), std::vector<int>{PortDrawEraseTraces});
    // While the mouse drags, Escape leaves everything as it is.
    PortEvents().clear();
    Select({a});
    MouseSetState(MouseDragging);
    CmdEscape();
    // Set back before the check, so the pointer does not stay in its dragging state after this
    // test.
    MouseSetState(MouseIdle);
    EXPECT_EQ(SelCount(), 1);
    // Takes the recorder out again, since it was installed outside this test's own objects.
    PortSetDrawRecorder(nullptr);
}

TEST_F(HandlersTest, LabelsShowAndHideOnTheObjectsThatHaveThem) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    Select({a, ab});
    Choose(CmdDisplayShowLabels);
    EXPECT_TRUE(LabelIsShown(a));
    EXPECT_TRUE(LabelIsShown(ab));
    EXPECT_FALSE(LabelIsShown(b));
    // Both selected objects show their labels by now, so the same row hides them. Point b was not
    // selected and is left alone by the first command.
    Choose(CmdDisplayShowLabels); // now "Hide Labels"
    EXPECT_FALSE(LabelIsShown(a));
    EXPECT_FALSE(LabelIsShown(ab));
}

TEST_F(HandlersTest, QuitAsksToSavePreferences) {
    // A pending quit is held outside the call that asks for it, so it is cleared before the test
    // and again after it.
    QuitClear();
    CmdQuit(CmdFileQuit);
    int save = 0, value = 0;
    ASSERT_TRUE(QuitPending(&save, &value));
    EXPECT_EQ(save, 1);
    EXPECT_EQ(value, 1);
    QuitClear();
}

TEST_F(HandlersTest, HelpTopicsAreItemsOfTheirList) {
    char url[kHelpTopicUrlSize];
    ASSERT_TRUE(HelpTopicUrl(3, url));
    EXPECT_STREQ(url, "help://hRotate.htm");
    // An unknown topic returns false and also empties the buffer, so the address from the earlier
    // call cannot be mistaken for an answer.
    EXPECT_FALSE(HelpTopicUrl(9999, url));
    EXPECT_STREQ(url, "");
}

TEST_F(HandlersTest, RecipeNumbersOfTheSelectionPatternsAllHavePrograms) {
    // These are the numbers at which a program starts. They are not consecutive: 1 lies between
    // the starts 0 and 5 and must give no program.
    for (int recipe : {0,  5,   10,  13,  15,  20,  25,  30,  35,  37,  39,  41,  44,  47,
                       51, 54,  57,  59,  62,  65,  69,  72,  76,  79,  82,  84,  89,  95,
                       97, 101, 104, 107, 111, 115, 119, 121, 123, 126, 129, 132, 136, 139}) {
        int length = 0;
        EXPECT_NE(CmdRecipeProgram(recipe, &length), nullptr) << recipe;
        EXPECT_GT(length, 0);
    }
    // Starts at 7 so that the zero checked below must have been written by the failing call.
    int length = 7;
    EXPECT_EQ(CmdRecipeProgram(1, &length), nullptr);
    EXPECT_EQ(length, 0);
}

} // namespace
