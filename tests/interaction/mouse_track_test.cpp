// The tracking machine: when a press becomes a drag, what a click does to the selection,
// marquees, caption boxes and scrolling.
#include "engine/core/labels.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/motion/motion.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/caption.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/port_pointer.h"
#include "pointer_fixture.h"
#include "tests/support/restore.h"
#include "tests/support/shell_stand_in.h"

namespace pointertest {
namespace {

class MouseTrackTest : public PointerTest {};

TEST_F(MouseTrackTest, APressBecomesADragBeyondSixPixelsOrAfterHalfASecond) {
    ObjectRecord* p = Free(100, 100);
    struct Case {
        int dx, dy, ms;
        bool drag;
    } cases[] = {{6, 6, 0, false},   {-6, -6, 0, false}, {7, 0, 0, true},  {0, -7, 0, true},
                 {0, 0, 499, false}, {0, 0, 500, true},  {3, 3, 500, true}};
    for (const Case& c : cases) {
        FakeNow() += 1000; // the drag's frames are paced by the clock
        Down(100, 100);
        ASSERT_EQ(Mouse.state, MousePressed);
        FakeNow() += c.ms;
        Move(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(Mouse.state, c.drag ? MouseDragging : MousePressed);
        EXPECT_EQ(MotionDragActive(), c.drag) << c.dx << "," << c.dy << " " << c.ms;
        Up(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(Mouse.state, MouseIdle);
        // The drag moved the point; a press that stayed one left it.
        EXPECT_TRUE(c.drag ? At(p, 100 + c.dx, 100 + c.dy) : At(p, 100, 100))
            << c.dx << "," << c.dy << " " << c.ms;
        if (c.drag) {
            ASSERT_EQ(UndoStep(1), 0);
        }
        SelClear();
    }
}

// A press held while what it pressed goes (deleted from the keyboard, or the window of another
// sketch brought to the front) is let go when it would become a drag, rather than dragging
// what is no longer there.
TEST_F(MouseTrackTest, APressWhoseObjectWentDoesNotBecomeADrag) {
    for (const bool otherSketch : {false, true}) {
        ObjectRecord* p = Free(100, 100);
        FakeNow() += 1000;
        Down(100, 100);
        ASSERT_EQ(Mouse.state, MousePressed);
        SketchRecord* other = nullptr;
        SketchRecord* mine = CurrentSketch;
        if (otherSketch) {
            other = SketchCreate(0, nullptr);
            SketchSetCurrent(other);
        } else {
            ASSERT_TRUE(ObjIsSelected(p));
            CmdDeleteSelection();
        }
        FakeNow() += 600;
        Move(140, 130);
        EXPECT_EQ(Mouse.state, MouseIdle) << otherSketch;
        EXPECT_FALSE(MotionDragActive()) << otherSketch;
        Up(140, 130);
        if (other) {
            SketchSetCurrent(mine);
            SketchDestroy(other);
            EXPECT_TRUE(At(p, 100, 100));
        }
        SelClear();
    }
}

// Moves come faster than frames; the release comes before the frame that would show the last
// one: the point still ends where it was released.
TEST_F(MouseTrackTest, ADragEndsWhereItIsReleasedThoughNoFrameShowedTheLastMove) {
    ObjectRecord* p = Free(100, 100);
    FakeNow() += 1000;
    Down(100, 100);
    Move(110, 100);
    ASSERT_EQ(Mouse.state, MouseDragging);
    ASSERT_TRUE(At(p, 110, 100));
    Move(120, 104); // within the same frame
    Up(120, 104);
    EXPECT_TRUE(At(p, 120, 104));
    EXPECT_EQ(Mouse.state, MouseIdle);
    // One step undoes the whole drag.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_TRUE(At(p, 100, 100));
}

TEST_F(MouseTrackTest, ClickShiftAndDoubleClickSelectionTable) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(300, 300);
    ObjectRecord* s = Free(500, 300); // a stack: s below, t reached after s
    ObjectRecord* t = Free(500, 300);
    struct Case {
        const char* what;
        std::vector<ObjectRecord*> before;
        int x, y;
        uint8_t mods;
        std::vector<ObjectRecord*> after;
    } cases[] = {
        {"an unselected object", {}, 100, 100, 0, {p}},
        {"the only selected object", {p}, 100, 100, 0, {}},
        // Only a selected object under the pointer is deselected by a click.
        {"another object", {q}, 100, 100, 0, {q, p}},
        {"another object with Shift", {q}, 100, 100, PointerShift, {q, p}},
        {"a selected object among others", {q, p}, 100, 100, 0, {q}},
        {"empty space", {q, p}, 700, 100, 0, {}},
        {"empty space with Shift", {q, p}, 700, 100, PointerShift, {q, p}},
        {"the top of a stack over a selected one", {s}, 500, 300, 0, {t}},
        {"the same with Shift", {s}, 500, 300, PointerShift, {s, t}},
    };
    for (const Case& c : cases) {
        SelClear();
        for (ObjectRecord* o : c.before)
            SelAdd(o);
        Click(c.x, c.y, c.mods);
        std::vector<ObjectRecord*> selected;
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected)
            selected.insert(selected.begin(), o);
        EXPECT_EQ(selected, c.after) << c.what;
    }
    // A double click on a point marks it as the centre; its second press deselects it again.
    SelClear();
    Click(100, 100);
    ASSERT_TRUE(ObjIsSelected(p));
    MouseDoubleClick(PointerDoubleClick, {100, 100});
    Up(100, 100);
    EXPECT_EQ(sketch->marks.slots[0].object, p);
    EXPECT_FALSE(ObjIsSelected(p));
    EXPECT_TRUE(At(p, 100, 100));
}

TEST_F(MouseTrackTest, MarqueeSelectsWhatItCoversAndShiftKeepsTheSelection) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(200, 200);
    ObjectRecord* r = Free(600, 500);
    Drag(50, 50, 250, 250);
    EXPECT_TRUE(ObjIsSelected(p));
    EXPECT_TRUE(ObjIsSelected(q));
    EXPECT_FALSE(ObjIsSelected(r));
    EXPECT_FALSE(Mouse.overlayOn);
    SelClear();
    SelAdd(r);
    Drag(50, 50, 150, 150, PointerShift);
    EXPECT_TRUE(ObjIsSelected(p));
    EXPECT_FALSE(ObjIsSelected(q));
    EXPECT_TRUE(ObjIsSelected(r));
    // A marquee under 8 pixels both ways is empty.
    SelClear();
    Drag(95, 95, 102, 102);
    EXPECT_FALSE(ObjIsSelected(p));
}

TEST_F(MouseTrackTest, CaptionBoxSizes) {
    struct Case {
        ShortRect box;
        int width, height;
    } cases[] = {
        {{0, 0, 40, 30}, 29, 24}, {{0, 0, 21, 30}, 10, 24}, {{0, 0, 20, 30}, 0, 24},
        {{0, 0, 40, 5}, 29, 0},   {{0, 0, 8, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        ShortPoint at{};
        int width = -1, height = -1;
        PointerCaptionFromBox(c.box, &at, &width, &height);
        EXPECT_EQ(width, c.width) << c.box.right << "x" << c.box.bottom;
        EXPECT_EQ(height, c.height) << c.box.right << "x" << c.box.bottom;
        EXPECT_EQ(at.x, c.box.left + DrawMetrics.captionMarginH - 3);
        EXPECT_EQ(at.y, c.box.top + DrawMetrics.captionMarginV - 1);
    }
    // Through the text tool: the box makes a caption and opens its editor.
    ToolSelectKind(ToolText);
    Down(100, 100);
    EXPECT_EQ(Mouse.state, MouseTextPressed);
    Move(108, 104);
    EXPECT_EQ(Mouse.state, MouseCaptionBox);
    Move(115, 140);
    Up(115, 140);
    EXPECT_EQ(Mouse.state, MouseIdle);
    EXPECT_FALSE(Mouse.overlayOn);
    const std::vector<ObjectRecord*> made = Objects(KindText);
    ASSERT_EQ(made.size(), 1u);
    // Under 21 pixels wide: no wrap width of its own. (The height the box gives the editor needs
    // a view: the shell's caption tests check it.)
    const int x = 100 + DrawMetrics.captionMarginH - 3;
    EXPECT_EQ(MfsParagraphWrapWidth(TextPartOf(made[0])->tree, nullptr), CaptionDefaultWrap(x));
}

TEST_F(MouseTrackTest, AltScrollReturnsToTheStateBefore) {
    ToolSelectKind(ToolSegment);
    Move(100, 100);
    ASSERT_EQ(Mouse.state, MouseToolApplying);
    Down(100, 100, PointerAlt);
    EXPECT_EQ(Mouse.state, MouseScrolling);
    EXPECT_EQ(PointerCursor, CursorScrolling);
    Move(130, 80, PointerAlt);
    EXPECT_EQ(sketch->visibleRect.left, -30);
    EXPECT_EQ(sketch->visibleRect.top, 20);
    EXPECT_EQ(sketch->visibleRect.right, 770);
    Up(130, 80, PointerAlt);
    EXPECT_EQ(Mouse.state, MouseToolApplying);
    EXPECT_EQ(RecordCount(), 0);
}

TEST_F(MouseTrackTest, RepeatedMoveReportsDoNothing) {
    ToolSelectKind(ToolText);
    Move(400, 300);
    EXPECT_EQ(StatusHintKey(), 10);
    StatusHintSet(16, 2);
    Move(400, 300);
    EXPECT_EQ(StatusHintKey(), 2);
    Move(400, 300, PointerAlt);
    EXPECT_EQ(StatusHintKey(), 14);
    MouseResetAnchor();
    StatusHintSet(16, 2);
    Move(400, 300, PointerAlt);
    EXPECT_EQ(StatusHintKey(), 14);
}

TEST_F(MouseTrackTest, ContextPressSelectsWhatItHitsAndShowsThePopup) {
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(300, 300);
    static bool onBackground = false, onObject = false;
    static int popups = 0;
    popups = 0;
    // The engine's test program has no menus: the pop-up asked for is recorded instead.
    struct : ShellStandIn {
        void CommandPopup(ShortPoint, bool background, bool object) override {
            ++popups;
            onBackground = background;
            onObject = object;
        }
    } menus;
    SelAdd(q);
    Down(100, 100, PointerContext);
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(onObject);
    EXPECT_TRUE(ObjIsSelected(p));
    EXPECT_FALSE(ObjIsSelected(q));
    EXPECT_FALSE(Mouse.buttonHeld);
    Down(600, 500, PointerContext);
    EXPECT_EQ(popups, 2);
    EXPECT_TRUE(onBackground);
    EXPECT_TRUE(ObjIsSelected(p)); // empty space keeps the selection for the pop-up
}

TEST_F(MouseTrackTest, ALabelIsDraggedByItsOwnState) {
    ObjectRecord* p = Free(300, 300);
    LabelShow(p, 1, nullptr, 1);
    ShortRect r{};
    ASSERT_TRUE(LabelRect(p, &r));
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    Down(x, y);
    EXPECT_EQ(Mouse.state, MouseLabelDrag);
    // Labels stay near their point: drag toward the left, where there is room.
    Move(x - 12, y - 4);
    Up(x - 12, y - 4);
    EXPECT_EQ(Mouse.state, MouseIdle);
    ShortRect moved{};
    ASSERT_TRUE(LabelRect(p, &moved));
    EXPECT_NE(moved, r);
    EXPECT_TRUE(At(p, 300, 300));
}

} // namespace
} // namespace pointertest
