// Hover hints and cursor kinds by tool and place, and pick mode for dialogs.
#include "engine/core/labels.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/motion/pick_mode.h"
#include "pointer_fixture.h"

#include <cstring>
#include <string>

namespace pointertest {
namespace {

// Fixture for hints, cursors and pick mode. Tests place objects at known pixels, move or click the
// pointer there, and read the cursor, the status hint or the prompt that results.
class HintTest : public PointerTest {
protected:
    // A null prompt becomes an empty string, because building a std::string from a null pointer is
    // undefined. Whether the text changed is of no interest here.
    static std::string Prompt() {
        bool changed = false;
        const char* text = PromptGetText(&changed);
        return text ? text : "";
    }
};

TEST_F(HintTest, ArrowHintsByWhatIsUnderThePointer) {
    // Four corners of a square. The segments are its diagonals and cross at (200, 200), which the
    // intersection hint below relies on.
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 300);
    ObjectRecord* c = Free(100, 300);
    ObjectRecord* d = Free(300, 100);
    Make(ProdSegment, {a, b});
    Make(ProdSegment, {c, d});
    Move(500, 500);
    EXPECT_EQ(PointerCursor, CursorDefault);
    Move(100, 100);
    EXPECT_EQ(PointerCursor, CursorDraggable);
    // rfind with position 0 matches at the start of the text only, so this is a prefix test and
    // whatever follows the word Point is left open.
    EXPECT_EQ(Prompt().rfind("Drag or Select Point", 0), 0u) << Prompt();
    SelAdd(a);
    // One pixel away is still on the point, and the move makes the hint be worked out again now
    // that the point is selected.
    Move(101, 100);
    EXPECT_EQ(Prompt().rfind("Drag or Deselect Point", 0), 0u) << Prompt();
    SelAdd(b);
    SelCensus(); // the command refresh takes it after every selection change
    Move(100, 101);
    EXPECT_EQ(Prompt().rfind("Drag Selected 2 Points or Deselect Point", 0), 0u) << Prompt();
    SelClear();
    // One pixel from the crossing of the diagonals, so the hint offers the intersection and not
    // either segment.
    Move(201, 200);
    EXPECT_EQ(Prompt(), "Click to construct the intersection");
    // This spot lies on the segment from (100, 100) to (300, 300), so the held key decides the
    // cursor even over an object.
    Move(150, 150, PointerAlt);
    EXPECT_EQ(PointerCursor, CursorAltHeld);
    EXPECT_EQ(StatusHintKey(), 14);
    Move(150, 150, PointerContext);
    EXPECT_EQ(PointerCursor, CursorContext);
    // The same key over empty space gives a different cursor from the one over an object.
    Move(600, 150, PointerContext);
    EXPECT_EQ(PointerCursor, CursorContextEmpty);
}

TEST_F(HintTest, TextToolAndConstructionToolHints) {
    ObjectRecord* p = Free(100, 100);
    ToolSelectKind(ToolText);
    struct Case {
        int x, y, cursor, hint;
    } cases[] = {{400, 400, CursorTextCreate, 10}, {100, 100, CursorTextLabel, 11}};
    for (const Case& c : cases) {
        Move(c.x, c.y);
        EXPECT_EQ(PointerCursor, c.cursor) << c.x;
        EXPECT_EQ(StatusHintKey(), c.hint) << c.x;
    }
    // A click with the text tool shows the point's label; a second hides it.
    Click(100, 100);
    EXPECT_TRUE(LabelIsShown(p));
    Click(100, 100);
    EXPECT_FALSE(LabelIsShown(p));

    ToolSelectKind(ToolSegment);
    Move(400, 400);
    EXPECT_EQ(Prompt(), "Construct Segment...");
    Move(100, 100);
    EXPECT_EQ(PointerCursor, CursorToolObject);
    EXPECT_EQ(Prompt(), "...from Point...");
    // Starts the segment at the existing point. Over the empty spot that follows, the cursor is
    // the one for placing a point.
    Click(100, 100);
    Move(300, 300);
    EXPECT_EQ(PointerCursor, CursorToolPoint);
}

// Pick mode: a filter that takes only points, callbacks that record what they were given.
struct PickLog {
    // rejected starts as ObjNoLink() rather than null, so a reject with no object can be told from
    // no reject at all.
    int filterNone = 0;
    ObjectRecord* accepted = nullptr;
    int rejects = 0;
    ObjectRecord* rejected = ObjNoLink();
};
// The callbacks are plain functions and are given a null context here, so they share this log; the
// test resets it first.
PickLog gLog;
// Called with null when there is no candidate. That call is counted and refused.
bool PointsOnly(ObjectRecord* o, void*) {
    if (!o) ++gLog.filterNone;
    return o && o->kind == KindPoint;
}
// Writes 1 to the result and Reject writes 2, which tells the test which of the two ran.
void Accept(ObjectRecord* o, void*, int* out) {
    gLog.accepted = o;
    *out = 1;
}
void Reject(ObjectRecord* o, void*, int* out) {
    ++gLog.rejects;
    gLog.rejected = o;
    *out = 2;
}

TEST_F(HintTest, PickModeHighlightsAcceptsAndRejects) {
    gLog = PickLog{};
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    // False because the filter refuses having no object. Beginning asks it exactly once.
    EXPECT_FALSE(PickModeBegin(PointsOnly, Accept, Reject, nullptr));
    EXPECT_EQ(gLog.filterNone, 1);
    // A refused object, then empty space: with no candidate the filter hears nothing new.
    EXPECT_FALSE(PickModeTrack({200, 100}));
    EXPECT_FALSE(PickModeTrack({200, 300}));
    EXPECT_EQ(gLog.filterNone, 1);
    EXPECT_TRUE(PickModeTrack({100, 100}));
    // Bit 0 of highlight is the mark under test, so the other bits are masked off.
    EXPECT_EQ(a->highlight & 1, 1);
    EXPECT_TRUE(PickModeTrack({300, 100}));
    // The highlight moves: marking b takes the mark off a.
    EXPECT_EQ(a->highlight & 1, 0);
    EXPECT_EQ(b->highlight & 1, 1);
    int out = 0;
    // The click returns 1 for an accepted pick and for a rejected one alike; the out value tells
    // them apart.
    EXPECT_EQ(PickModeClick({300, 100}, &out), 1);
    EXPECT_EQ(gLog.accepted, b);
    EXPECT_EQ(out, 1);
    // Empty space: the reject callback with no object; on the segment, with the segment.
    EXPECT_EQ(PickModeClick({500, 500}, &out), 1);
    EXPECT_EQ(gLog.rejected, nullptr);
    EXPECT_EQ(b->highlight & 1, 0);
    EXPECT_EQ(PickModeClick({200, 100}, &out), 1);
    EXPECT_EQ(gLog.rejected, ab);
    EXPECT_EQ(out, 2);
    // Highlights a once more, so that ending pick mode has something to clear.
    PickModeTrack({100, 100});
    PickModeEnd();
    EXPECT_EQ(a->highlight & 1, 0);
}

TEST_F(HintTest, HighlightingAHiddenTargetShowsItUntilAnotherIsHighlighted) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 100);
    ObjSetHidden(a, ObjHiddenByUser, 0);
    // Returns the previous target, here none, and shows the hidden object while it is highlighted.
    EXPECT_EQ(ObjHighlightTarget(a), nullptr);
    EXPECT_EQ(a->hidden, ObjShown);
    EXPECT_EQ(a->highlight & 1, 1);
    // Moving on to b hands back a and restores its hidden state.
    EXPECT_EQ(ObjHighlightTarget(b), a);
    EXPECT_EQ(a->hidden, ObjHiddenByUser);
    EXPECT_EQ(a->highlight & 1, 0);
    EXPECT_EQ(b->highlight & 1, 1);
    // Null ends highlighting and returns b. It was not hidden beforehand, so it stays shown.
    EXPECT_EQ(ObjHighlightTarget(nullptr), b);
    EXPECT_EQ(b->highlight & 1, 0);
    EXPECT_EQ(b->hidden, ObjShown);
}

} // namespace
} // namespace pointertest
