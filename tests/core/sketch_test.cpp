/*
 * Checks how sketches are created, made current or front, named and destroyed, and what each step
 * does to the global state they share: the current and front pointers, the active pool, the dirty
 * command groups and the idle queue. The fixture gives each test two sketches; a test that
 * destroys one must null its pointer, or TearDown would destroy it again. Lists live in the pool
 * of the sketch that was current when they grew, so a test switches back to that sketch before
 * using them. A counting failure hook drives the out-of-memory paths.
 */
#include "engine/core/command_groups.h"
#include "engine/core/idle.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

class SketchTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = SketchCreate(0, nullptr);
        b = SketchCreate(0, nullptr);
        ASSERT_TRUE(a && b);
    }
    // SketchMakeFront takes whatever is current as the front, so calling it last, with nothing
    // current, keeps the next test from starting with a front sketch that is already destroyed.
    void TearDown() override {
        SketchSetCurrent(nullptr);
        if (a) SketchDestroy(a);
        if (b) SketchDestroy(b);
        SketchSetCurrent(nullptr);
        SketchMakeFront();
    }
    SketchRecord* a = nullptr;
    SketchRecord* b = nullptr;
};

TEST_F(SketchTest, NewSketchStartsEmptyWithThePreferencesCopy) {
    PrefsDefaults(&PrefsGlobal());
    PrefsGlobal().doc.distanceUnit = 2;
    PrefsGlobal().doc.colors[3] = 0x123456;
    SketchRecord* s = SketchCreate(0, nullptr);
    // The preferences are reset before anything is checked, so the 2 and 0x123456 found in the
    // sketch must have been copied at creation and not read from the live preferences.
    PrefsDefaults(&PrefsGlobal());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->distanceUnit, 2);
    EXPECT_EQ(s->colors[3], 0x123456u);
    EXPECT_EQ(s->angleUnit, 1);
    EXPECT_EQ(s->invalidRect.left, -32640);
    EXPECT_EQ(s->invalidRect.bottom, 32639);
    EXPECT_TRUE(ShortRectIsEmpty(s->traceExtent));
    EXPECT_EQ(s->motion.owner, s);
    EXPECT_EQ(s->firstObject, nullptr);
    EXPECT_EQ(s->pageLayout.scale, 100.0);
    EXPECT_NE(s->pool, nullptr);
    SketchDestroy(s);
}

TEST_F(SketchTest, CurrentAndFrontFlags) {
    struct Step {
        SketchRecord* current;
        bool makeFront;
        SketchRecord* front;
        int isFront;
    };
    // The rows run in order on the same global state, each starting from what the row before left.
    // In the third row A is front again without a call to SketchMakeFront: the flag follows from
    // comparing the new current sketch with the front one.
    const Step steps[] = {
        {a, true, a, 1},        // the front sketch made current
        {b, false, a, 0},       // another one current
        {a, false, a, 1},       // back to the front one
        {nullptr, false, a, 0}, // none current
        {nullptr, false, a, 0}, // none again: still cleared
        {b, true, b, 1},
    };
    for (const Step& s : steps) {
        SketchSetCurrent(s.current);
        if (s.makeFront) SketchMakeFront();
        EXPECT_EQ(CurrentSketch, s.current);
        EXPECT_EQ(FrontSketch, s.front);
        EXPECT_EQ(CurrentIsFront, s.isFront);
    }
}

TEST_F(SketchTest, MakingFrontEndsModesAndRefreshesEveryGroup) {
    SketchSetCurrent(a);
    // A running animation in the sketch keeps the motion bit.
    int16_t code = 0;
    ObjectRecord* point = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
    ASSERT_EQ(MotionStart(MotionCreate(point, nullptr, MotionKindRandomPlane, 0, 0, nullptr),
                          nullptr, nullptr),
              0);
    // Three mode bits are set, but just one has something live behind it. Making the sketch front
    // must end the tool and the text editing and leave the motion bit, since the animation started
    // above still runs.
    InteractionSetState(ModeToolApplication | ModeMotionRunning | ModeTextEditing);
    // Cleared first, so that the bits found below come from SketchMakeFront alone: 0xFFFE is bits
    // 1 to 15, with bit 0 left out.
    CmdGroupsClear();
    SketchMakeFront();
    EXPECT_EQ(InteractionState(), ModeMotionRunning);
    EXPECT_EQ(CmdGroupsDirty(), 0xFFFEu);
    EXPECT_EQ(a->motion.frameDeadline, 0u);
    MotionStopAll(0);
    EXPECT_EQ(InteractionState(), 0);
}

TEST_F(SketchTest, SwitchingKeepsEachSketchsListsWhenItsPoolMoved) {
    SketchSetCurrent(a);
    PtrList list = 0;
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(PtrListAppend(&list, a), 1); // grows A's pool
    SketchSetCurrent(b);
    PtrList other = 0;
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(PtrListAppend(&other, b), 1);
    // The list handle has meaning only in A's pool. Coming back must pick up the pool where it
    // stands after growing; an address remembered from before the growth would lose the items.
    SketchSetCurrent(a);
    int count = 0;
    void** items = PtrListItemsCount(list, &count);
    ASSERT_EQ(count, 5000);
    EXPECT_EQ(items[0], a);
    EXPECT_EQ(items[4999], a);
    PtrListFree(&list);
    SketchSetCurrent(b);
    EXPECT_EQ(PtrListItemAt(other, 2999), b);
    PtrListFree(&other);
}

TEST_F(SketchTest, DestroyingKeepsOrClearsTheContext) {
    SketchSetCurrent(b);
    SketchMakeFront();
    SketchSetCurrent(a);
    // Destroying the front sketch (not current) leaves no front sketch and keeps A current.
    SketchDestroy(b);
    b = nullptr;
    EXPECT_EQ(FrontSketch, nullptr);
    EXPECT_EQ(FrontDoc, nullptr);
    EXPECT_EQ(CurrentSketch, a);
    PtrList list = 0;
    EXPECT_EQ(PtrListAppend(&list, a), 1); // A's pool still works
    PtrListFree(&list);
    // Destroying the current sketch leaves none current.
    SketchDestroy(a);
    a = nullptr;
    EXPECT_EQ(CurrentSketch, nullptr);
    // The active pool goes together with the current sketch, so no later list call can reach the
    // freed pool.
    EXPECT_EQ(PtrPoolCurrent(), nullptr);
}

TEST_F(SketchTest, ScopeRestoresThePreviousSketchOnEveryWayOut) {
    SketchSetCurrent(a);
    // Both return paths leave through the scope's destructor, which is what puts A back.
    auto leaveEarly = [&](bool early) {
        SketchCurrentScope scope(b);
        EXPECT_EQ(CurrentSketch, b);
        if (early) return 1;
        return 2;
    };
    leaveEarly(true);
    EXPECT_EQ(CurrentSketch, a);
    leaveEarly(false);
    EXPECT_EQ(CurrentSketch, a);
    SketchRecord* previous = nullptr;
    SketchSetCurrent(b, &previous);
    EXPECT_EQ(previous, a);
}

TEST_F(SketchTest, NamesAreCopiedAndTracesErased) {
    EXPECT_EQ(SketchSetName(a, "Page 1"), 0);
    ASSERT_NE(a->name, nullptr);
    EXPECT_STREQ(a->name, "Page 1");
    EXPECT_EQ(SketchSetName(a, nullptr), 0);
    EXPECT_EQ(a->name, nullptr);

    SketchSetCurrent(a);
    SketchMakeFront();
    // B is current while A's traces are erased: the call must reach a sketch that is not current
    // and leave the current one as it was.
    SketchSetCurrent(b);
    a->traceExtent = {0, 0, 10, 10};
    CmdGroupsClear();
    SketchEraseTraces(a);
    EXPECT_TRUE(ShortRectIsEmpty(a->traceExtent));
    EXPECT_EQ(CmdGroupsDirty(), 1u << 13);
    EXPECT_EQ(CurrentSketch, b);
}

// Lets this many allocations through and fails every one after them (a retry after the memory
// reserves were released fails too); -1: never fail.
int gAllocsBeforeFailure = -1;
// With a count of 1 the first call lowers it to 0 and passes, and later calls fail. At 0 it is not
// lowered further, since -1 would switch the failures off.
bool FailAfterCount(size_t) {
    if (gAllocsBeforeFailure < 0) return false;
    if (gAllocsBeforeFailure == 0) return true;
    --gAllocsBeforeFailure;
    return false;
}

TEST_F(SketchTest, RunningOutOfMemoryGivesNoSketchAndNoName) {
    // The record is the first allocation, the pool the second: either failing gives none (and
    // leaks nothing).
    for (int first : {0, 1}) {
        SCOPED_TRACE(first);
        gAllocsBeforeFailure = first;
        MemSetFailureHook(FailAfterCount);
        SketchRecord* s = SketchCreate(0, nullptr);
        MemSetFailureHook(nullptr);
        EXPECT_EQ(s, nullptr);
        if (s) SketchDestroy(s);
    }
    ASSERT_EQ(SketchSetName(a, "Page 1"), 0);
    gAllocsBeforeFailure = 0;
    MemSetFailureHook(FailAfterCount);
    EXPECT_EQ(SketchSetName(a, "Page 2"), 100);
    MemSetFailureHook(nullptr);
    // A failed rename does not keep "Page 1": the old name is gone and the sketch is left unnamed.
    EXPECT_EQ(a->name, nullptr);
    gAllocsBeforeFailure = -1;
}

TEST_F(SketchTest, DestroyingStopsTheClock) {
    // Work queued by earlier steps (the menu refresh) runs out first.
    for (int i = 0; i < 100 && IdleTasksRun(); ++i) {
    }
    ASSERT_EQ(IdleTasksRun(), 0);
    SketchSetCurrent(a);
    // The clock's task is a member of the sketch's own motion record, so destroying the sketch
    // frees it while it is still active.
    MotionClockStart(a);
    EXPECT_EQ(a->motion.clockTask.active, 1);
    SketchSetCurrent(nullptr);
    SketchDestroy(a); // the idle queue must not keep the freed task
    a = nullptr;
    EXPECT_EQ(IdleTasksRun(), 0);
}

} // namespace
