// Keys on the front sketch: arrows nudge on the sketch clock as long as they are held, with one
// undo record; Escape's chain; Shift+Enter aligns self-positioned texts.
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/toolbox.h"
#include "motion_fixture.h"
#include "platform/qt/port_keys.h"
#include "tests/support/test_objects.h"

namespace {

using motiontest::MotionTest;
using motiontest::Now;

class KeysTest : public MotionTest {
protected:
    void TearDown() override {
        PortClearArrowKeys();
        if (KeysActionRunning()) KeysFinishAction();
        MotionTest::TearDown();
    }
    int Records() const { return testsupport::UndoStepCount(sketch); }
    // Runs clock frames for the given milliseconds.
    static void Run(int ms) {
        for (int t = 0; t < ms; t += 17)
            Frame();
    }
};

TEST_F(KeysTest, AHeldArrowNudgesOnceThenAfter300MsTwiceThenEveryFrame) {
    ObjectRecord* p = Free(100, 100);
    Select({p});
    const int records = Records();
    PortNoteArrowKey(KeyRight, true);
    const uint64_t t0 = Now();
    ASSERT_TRUE(KeysCommand(KeyRight, false));
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 101);
    // Frames every 17 ms: the second pixel waits 300 ms, the third 300 ms more, then every frame
    // moves one.
    auto at = [&](uint64_t ms) {
        Now() = t0 + ms;
        MotionStepAll();
        return PointPosition(p).x;
    };
    EXPECT_DOUBLE_EQ(at(17), 101);
    EXPECT_DOUBLE_EQ(at(299), 101);
    EXPECT_DOUBLE_EQ(at(300), 102);
    EXPECT_DOUBLE_EQ(at(317), 102);
    EXPECT_DOUBLE_EQ(at(599), 102);
    EXPECT_DOUBLE_EQ(at(600), 103);
    for (int n = 1; n <= 5; ++n)
        EXPECT_DOUBLE_EQ(at(600 + 17 * n), 103 + n);
    // Holding down as well moves diagonally.
    PortNoteArrowKey(KeyDown, true);
    Frame();
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 109);
    EXPECT_DOUBLE_EQ(PointPosition(p).y, 101);
    PortClearArrowKeys();
    Frame();
    EXPECT_FALSE(KeysActionRunning());
    EXPECT_FALSE(MotionDragActive());
    Frame();
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 109);
    // The whole nudge undoes at once.
    EXPECT_EQ(Records(), records + 1);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 100);
    EXPECT_DOUBLE_EQ(PointPosition(p).y, 100);
}

// A key repeat is a release and a press of one time stamp; when the two come apart, neither is
// marked as a repeat. The movement stops at the release, waits for the press and goes on in the
// same undo step; a press of its own time is a second movement, and a key that stays up ends
// the movement once the settling time is over.
TEST_F(KeysTest, ARepeatComingApartStaysOneMovementAndAFreshPressMakesTwo) {
    ObjectRecord* p = Free(100, 100);
    Select({p});
    const int records = Records();
    PortNoteArrowKey(KeyRight, true, 7000);
    ASSERT_TRUE(KeysCommand(KeyRight, false));
    Run(700); // moving every frame now
    const double moving = PointPosition(p).x;
    EXPECT_GT(moving, 105);
    // The release of a repeat, its press 300 ms late.
    EXPECT_FALSE(PortNoteArrowKey(KeyRight, false, 7700));
    Run(300);
    EXPECT_DOUBLE_EQ(PointPosition(p).x, moving);
    EXPECT_TRUE(KeysActionRunning());
    EXPECT_TRUE(PortNoteArrowKey(KeyRight, true, 7700));
    Run(100);
    EXPECT_GT(PointPosition(p).x, moving);
    // Let go for good: the movement ends when the settling time is over.
    PortNoteArrowKey(KeyRight, false, 8100);
    const double stopped = PointPosition(p).x;
    Run(kArrowSettleMs - 40);
    EXPECT_TRUE(KeysActionRunning());
    Run(80);
    EXPECT_FALSE(KeysActionRunning());
    EXPECT_FALSE(MotionDragActive());
    EXPECT_DOUBLE_EQ(PointPosition(p).x, stopped);
    EXPECT_EQ(Records(), records + 1);
    // Two taps: the second press has a time of its own and makes a step of its own, though it
    // comes while the first waits.
    PortNoteArrowKey(KeyDown, true, 9000);
    KeysCommand(KeyDown, false);
    PortNoteArrowKey(KeyDown, false, 9080);
    Run(100);
    EXPECT_FALSE(PortNoteArrowKey(KeyDown, true, 9180));
    KeysCommand(KeyDown, false);
    EXPECT_EQ(Records(), records + 3);
    PortNoteArrowKey(KeyDown, false, 9260);
    Run(kArrowSettleMs + 40);
    EXPECT_FALSE(KeysActionRunning());
    EXPECT_EQ(Records(), records + 3);
    EXPECT_DOUBLE_EQ(PointPosition(p).y, 102);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_DOUBLE_EQ(PointPosition(p).y, 101);
    ASSERT_EQ(UndoStep(1), 0);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 100);
}

// Whatever else happens to the sketch first ends a movement under way, in one step.
TEST_F(KeysTest, ACommandEndsANudgeUnderWay) {
    ObjectRecord* p = Free(100, 100);
    Select({p});
    const int records = Records();
    PortNoteArrowKey(KeyLeft, true, 100);
    KeysCommand(KeyLeft, false);
    PortNoteArrowKey(KeyLeft, false, 150);
    ModeEndAllExcept(kModeKeepForCommand);
    EXPECT_FALSE(KeysActionRunning());
    EXPECT_FALSE(MotionDragActive());
    EXPECT_EQ(Records(), records + 1);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 100);
}

TEST_F(KeysTest, ArrowsNeedASelectionAndAnIdleMouse) {
    ObjectRecord* p = Free(100, 100);
    PortNoteArrowKey(KeyLeft, true);
    EXPECT_TRUE(KeysCommand(KeyLeft, false));
    EXPECT_FALSE(KeysActionRunning());
    Select({p});
    MouseSetState(MouseDragging);
    EXPECT_TRUE(KeysCommand(KeyLeft, false));
    EXPECT_FALSE(KeysActionRunning());
    MouseSetState(MouseIdle);
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 100);
    EXPECT_FALSE(KeysCommand(KeyHome, false));
}

TEST_F(KeysTest, EscapeDeselectsThenStopsMotionsThenErasesTraces) {
    ObjectRecord* p = Free(100, 100);
    ToolboxChooseDefault();
    Select({p});
    CmdAnimateSelection(0);
    ASSERT_NE(sketch->motion.runList, nullptr);
    EXPECT_TRUE(KeysCommand(KeyEscape, false));
    EXPECT_EQ(sketch->selectionHead, nullptr);
    EXPECT_NE(sketch->motion.runList, nullptr);
    EXPECT_TRUE(KeysCommand(KeyEscape, false));
    EXPECT_EQ(sketch->motion.runList, nullptr);
    EXPECT_FALSE(InteractionState() & ModeMotionRunning);
    EXPECT_TRUE(KeysCommand(KeyEscape, false)); // erases the traces: nothing left to change
    EXPECT_EQ(sketch->selectionHead, nullptr);
}

TEST_F(KeysTest, EscapeEndsANudgeWhereItIs) {
    ObjectRecord* p = Free(100, 100);
    Select({p});
    PortNoteArrowKey(KeyUp, true);
    KeysCommand(KeyUp, false);
    EXPECT_TRUE(KeysActionRunning());
    KeysCommand(KeyEscape, false);
    EXPECT_FALSE(KeysActionRunning());
    EXPECT_FALSE(MotionDragActive());
    EXPECT_DOUBLE_EQ(PointPosition(p).y, 99);
}

TEST_F(KeysTest, ShiftEnterAlignsMeasurementsAndWidensTheGapOnEachPress) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 140);
    ObjectRecord* c = Free(200, 260);
    ObjectRecord* m1 = Make(ProdMeasureLength, {Make(ProdSegment, {a, b})});
    ObjectRecord* m2 = Make(ProdMeasureLength, {Make(ProdSegment, {b, c})});
    ObjectRecord* m3 = Make(ProdMeasureLength, {Make(ProdSegment, {c, a})});
    ASSERT_TRUE(m1 && m2 && m3);
    auto place = [](ObjectRecord* m, int x, int y) {
        const int w = m->bounds.right - m->bounds.left, h = m->bounds.bottom - m->bounds.top;
        m->bounds = {int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h)};
    };
    place(m1, 20, 20);
    place(m2, 300, 400);
    place(m3, 500, 50);
    Select({m1, m2, m3});
    const int records = Records();
    auto gaps = [&] {
        return std::vector<int>{m2->bounds.top - m1->bounds.bottom,
                                m3->bounds.top - m2->bounds.bottom};
    };
    EXPECT_TRUE(KeysCommand(KeyEnter, true));
    EXPECT_TRUE(KeysActionRunning()); // ten steps over half a second
    Run(600);
    EXPECT_FALSE(KeysActionRunning());
    EXPECT_EQ(m2->bounds.left, 20);
    EXPECT_EQ(m3->bounds.left, 20);
    EXPECT_EQ(gaps(), (std::vector<int>{2, 2}));
    KeysCommand(KeyEnter, true);
    EXPECT_FALSE(KeysActionRunning()); // aligned already: one step
    EXPECT_EQ(gaps(), (std::vector<int>{3, 3}));
    EXPECT_EQ(Records(), records + 2);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(gaps(), (std::vector<int>{2, 2}));
}

} // namespace
