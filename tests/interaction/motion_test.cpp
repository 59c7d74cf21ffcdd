// Motion controllers through the motion engine as the sketch clock steps them: positions
// against references, the engine's bookkeeping (undo, replacing, pausing, suspending while
// dragged) and its repairs (a finished controller releases its button once, a path of no length
// keeps its target still).
#include "engine/core/path_ops.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/motion/motion_kinds.h"
#include "motion_fixture.h"
#include "tests/support/test_objects.h"

#include <cmath>

namespace {

using motiontest::MotionTest;

TEST(MotionStepping, WrapAndReflectAgainstAReference) {
    // Values from an independent script using math.fmod.
    struct Wrap {
        double p, min, max;
        bool forward;
        double want;
    } wraps[] = {
        {0.75, 0, 1, true, 0.75},
        {7.3, 0, 1, true, 0.2999999999999998}, // five subtractions, then the modulo
        {-6.6, 0, 1, false, 0.40000000000000036},
        {2.5, -1, 2, true, -0.5},
        {1e6 + 0.25, 0, 1, true, 0.25},
    };
    for (const Wrap& w : wraps)
        EXPECT_EQ(MotionWrap(w.p, w.min, w.max, w.forward), w.want) << w.p;
    struct Reflect {
        double p, min, max, step, want, wantStep;
    } reflects[] = {
        {1.25, 0, 1, 0.5, 0.75, -0.5},
        {-0.5, 0, 1, -0.5, 0.5, 0.5},
        {3.7, 0, 1, 0.5, 0.2999999999999998, -0.5}, // the third reflection takes the modulo
        {12.9, 0, 2, 1.0, 0.9000000000000004, 1.0},
        {-4.1, 1, 3, -1.0, 2.0999999999999996, 1.0},
    };
    for (const Reflect& r : reflects) {
        double step = r.step;
        bool forward = step > 0;
        EXPECT_EQ(MotionReflect(r.p, r.min, r.max, &step, &forward), r.want) << r.p;
        EXPECT_EQ(step, r.wantStep) << r.p;
        EXPECT_EQ(forward, r.wantStep > 0) << r.p;
    }
    // A range of no length has no room to wrap or reflect in: no NaN comes of it.
    double step = 1;
    bool forward = true;
    EXPECT_EQ(MotionWrap(5, 2, 2, true), 5);
    EXPECT_EQ(MotionReflect(5, 2, 2, &step, &forward), 5);
    EXPECT_EQ(step, 1);
}

class MotionControllerTest : public MotionTest {
protected:
    MotionController* Start(ObjectRecord* target, ObjectRecord* data, int kind, int a, int b,
                            double speed, ObjectRecord* button = nullptr) {
        MotionController* c = MotionCreate(target, data, kind, a, b, &speed);
        EXPECT_NE(c, nullptr);
        int fresh = 0;
        EXPECT_EQ(MotionStart(c, button, &fresh), 0);
        return c;
    }
    int Controllers() const {
        int n = 0;
        for (MotionController* c = sketch->motion.runList; c; c = c->next)
            ++n;
        return n;
    }
    int Records() const { return testsupport::UndoStepCount(sketch); }
};

// Back and forth along a segment at 1.8 pixels a frame: a triangle wave between its ends.
TEST_F(MotionControllerTest, BackAndForthAlongASegment) {
    ObjectRecord* a = Free(100, 200);
    ObjectRecord* b = Free(300, 200);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* p = OnPath(ab, 0.5);
    const double speed = MotionBaseSpeed() * 3.0;
    ASSERT_DOUBLE_EQ(speed, 1.8);
    Start(p, ab, MotionKindAlongPath, PathOpEndKind(ab), 1, speed);
    for (int n = 1; n <= 300; ++n) {
        ASSERT_EQ(Frame(), 1);
        // Reference: distance travelled folded into [0, 200].
        double d = std::fmod(100 + n * speed, 400);
        if (d > 200) d = 400 - d;
        ASSERT_NEAR(PointPosition(p).x, 100 + d, 1e-9) << "frame " << n;
        ASSERT_DOUBLE_EQ(PointPosition(p).y, 200);
    }
}

// The first frame of an animation moves the point one step from where it is, whatever record
// its path keeps for it (a parameter, a direction on a circle, an edge of a polygon), either
// way along the path and across a closed path's seam.
TEST_F(MotionControllerTest, AnAnimationStartsWhereThePointIs) {
    ObjectRecord* circle = Make(ProdCircleByPoint, {Free(400, 300), Free(500, 300)});
    ObjectRecord* segment = Make(ProdSegment, {Free(100, 500), Free(700, 500)});
    // The upper half of the circle of radius 100 about (300, 200).
    ObjectRecord* arc =
        Make(ProdArcThroughPoints, {Free(200, 200), Free(300, 100), Free(400, 200)});
    ObjectRecord* triangle = Make(ProdPolygon, {Free(100, 100), Free(300, 100), Free(200, 250)});
    ASSERT_TRUE(circle && segment && arc && triangle);
    const double degree = M_PI / 180;
    struct Case {
        ObjectRecord* path;
        double t;
        int forward;
    } cases[] = {
        {circle, 146 * degree, 1},
        {circle, 146 * degree, 0},
        {circle, 0.3, 0},
        {circle, 359.9 * degree, 1},
        {circle, 0.05 * degree, 0},
        {segment, 0.1, 1},
        {segment, 0.7, 0},
        {arc, 0.25, 1},
        {arc, 0.8, 0},
        {triangle, 0.2, 1},
        {triangle, 0.6, 0},
    };
    const double speed = 1.8;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << c.path->production << " t " << c.t
                                        << (c.forward ? " forward" : " backward"));
        ObjectRecord* p = OnPath(c.path, c.t);
        const GeomPoint from = PointPosition(p);
        // The way the parameter grows, from the path's own points.
        double t0 = c.t, t1 = c.t + 1e-5;
        GeomPoint a{}, b{};
        int exists = 0;
        PathOpPointAt(c.path, &t0, &a, &exists);
        PathOpPointAt(c.path, &t1, &b, &exists);
        ASSERT_NEAR(a.x, from.x, 1e-9);
        ASSERT_NEAR(a.y, from.y, 1e-9);
        Start(p, c.path, MotionKindAlongPath, PathOpEndKind(c.path), c.forward, speed);
        ASSERT_EQ(Frame(), 1);
        const GeomPoint to = PointPosition(p);
        EXPECT_NEAR(std::hypot(to.x - from.x, to.y - from.y), speed, 1e-3);
        const double along = (to.x - from.x) * (b.x - a.x) + (to.y - from.y) * (b.y - a.y);
        EXPECT_EQ(along > 0, c.forward == 1);
        MotionStopAll(0);
    }
    // A movement to a destination along the circle sets out from the point too.
    ObjectRecord* p = OnPath(circle, 146 * degree);
    const GeomPoint from = PointPosition(p);
    ObjectRecord* there =
        Free(400 + 100 * std::cos(200 * degree), 300 - 100 * std::sin(200 * degree));
    Start(p, there, MotionKindToDestination, 0, 0, speed);
    Frame();
    const GeomPoint to = PointPosition(p);
    EXPECT_NEAR(std::hypot(to.x - from.x, to.y - from.y), speed, 0.05);
    EXPECT_LT(to.x, from.x); // toward 200°, the short way
}

TEST_F(MotionControllerTest, APathOfNoLengthKeepsItsTargetStill) {
    // A ray that leaves the window at its corner has a visible range of one parameter.
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(-100, -100);
    ObjectRecord* ray = Make(ProdRay, {a, b});
    ObjectRecord* p = OnPath(ray, 0.5);
    double range[2];
    PathOpParamRange(ray, &sketch->visibleRect, range);
    ASSERT_EQ(range[0], range[1]);
    for (int mode : {0, 1, 2}) {
        Start(p, ray, MotionKindAlongPath, mode, 1, 1.8);
        for (int n = 0; n < 5; ++n)
            Frame();
        EXPECT_DOUBLE_EQ(PointPosition(p).x, -50) << mode;
        EXPECT_DOUBLE_EQ(PointPosition(p).y, -50) << mode;
        MotionStopAll(0);
    }
    EXPECT_EQ(MotionWrap(5, 2, 2, true), 5);
}

TEST_F(MotionControllerTest, RandomMotionSteersBackFromOutsideTheWindow) {
    // A tenth of the window's width or more beyond its left edge: a whole step back each frame.
    ObjectRecord* p = Free(-100, 300);
    Start(p, nullptr, MotionKindRandomPlane, 0, 0, 1.8);
    // Nearer than that the pull weakens and a heading may take it back out: only frames that
    // start a tenth or more outside are checked, whatever the random heading.
    const double tenth = -0.1 * (sketch->visibleRect.right - sketch->visibleRect.left);
    double x = PointPosition(p).x;
    for (int n = 0; n < 20 && x <= tenth; ++n) {
        Frame();
        const double now = PointPosition(p).x;
        EXPECT_GE(now, x) << "frame " << n;
        x = now;
    }
}

TEST_F(MotionControllerTest, AnInstantMovementJumpsOnItsSecondFrameAndFinishes) {
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* dest = Free(200, 150);
    Start(p, dest, MotionKindToDestination, 0, 0, 0);
    Frame();
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 10);
    Frame();
    EXPECT_DOUBLE_EQ(PointPosition(p).x, 200);
    EXPECT_DOUBLE_EQ(PointPosition(p).y, 150);
    EXPECT_EQ(Controllers(), 0);
    EXPECT_EQ(MotionRunningCount(), 0);
    EXPECT_FALSE(InteractionState() & ModeMotionRunning);
    // Already there: nothing to do.
    double speed = 0;
    MotionController* again = MotionCreate(p, dest, MotionKindToDestination, 0, 0, &speed);
    EXPECT_EQ(MotionStart(again, nullptr, nullptr), AlertMoveNothing);
}

TEST_F(MotionControllerTest, AControllerFinishingInAStepReleasesItsButtonOnce) {
    ObjectRecord* button = Free(0, 0); // stands for the button that started both
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* q = Free(300, 300);
    ObjectRecord* dest = Free(200, 150);
    Start(p, dest, MotionKindToDestination, 0, 0, 0, button);
    Start(q, nullptr, MotionKindRandomPlane, 0, 0, 1.8, button);
    EXPECT_EQ(MotionButtonHolds(button), 2);
    Frame();
    Frame(); // the movement finishes inside the step
    EXPECT_EQ(Controllers(), 1);
    EXPECT_EQ(MotionButtonHolds(button), 1);
    MotionStopAll(0);
    EXPECT_EQ(MotionButtonHolds(button), 0);
}

TEST_F(MotionControllerTest, AnimatingRecordsOneUndoAndAgainReplacesTheController) {
    ObjectRecord* p = Free(400, 300);
    Select({p});
    const int before = Records();
    CmdAnimateSelection(0);
    EXPECT_EQ(Controllers(), 1);
    EXPECT_EQ(Records(), before + 1);
    EXPECT_TRUE(InteractionState() & ModeMotionRunning);
    for (int n = 0; n < 10; ++n)
        Frame();
    EXPECT_FALSE(motiontest::StateDoubles(p) == (std::vector<double>{400, 300}));
    CmdAnimateSelection(0);
    EXPECT_EQ(Controllers(), 1);
    EXPECT_EQ(Records(), before + 1);
    // Undo puts the point back where the animation found it and stops it.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(motiontest::StateDoubles(p), (std::vector<double>{400, 300}));
    EXPECT_EQ(Controllers(), 0);
}

TEST_F(MotionControllerTest, PausingKeepsTheClockGoingWithoutMoving) {
    ObjectRecord* p = Free(400, 300);
    Start(p, nullptr, MotionKindRandomPlane, 0, 0, 1.8);
    MotionPauseToggle();
    EXPECT_TRUE(InteractionState() & ModeMotionPaused);
    const auto still = motiontest::StateDoubles(p);
    EXPECT_EQ(Frame(), 2); // kept, moving nothing

    EXPECT_EQ(motiontest::StateDoubles(p), still);
    MotionPauseToggle();
    Frame();
    EXPECT_NE(motiontest::StateDoubles(p), still);
}

TEST_F(MotionControllerTest, DraggingAnAnimatedPointSuspendsItsControllerAndResumesThere) {
    ObjectRecord* a = Free(100, 200);
    ObjectRecord* b = Free(500, 200);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* p = OnPath(ab, 0.25);
    Start(p, ab, MotionKindAlongPath, 1, 1, 1.8);
    Frame();
    p->chain = nullptr;
    DragPlanEntry* plan = nullptr;
    DragOrderedEntry* ordered = nullptr;
    ASSERT_EQ(DragPlanBuild(p, 0, &plan, &ordered), 1);
    delete[] ordered;
    ASSERT_EQ(MotionDragBegin({201.8, 200}, plan, UndoNameSpec{22, -2, 0, nullptr}, nullptr, 0), 1);
    MotionDragUpdate({400, 200});
    Frame();
    EXPECT_NEAR(PointPosition(p).x, 400, 1e-9); // the drag alone moved it
    Frame();
    EXPECT_NEAR(PointPosition(p).x, 400, 1e-9);
    MotionDragEnd();
    Frame();
    EXPECT_NEAR(PointPosition(p).x, 401.8, 1e-9);
}

TEST_F(MotionControllerTest, SpeedsScaleAndClamp) {
    ObjectRecord* a = Free(100, 200);
    ObjectRecord* b = Free(300, 200);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* p = OnPath(ab, 0.5);
    Start(p, ab, MotionKindAlongPath, 1, 1, 1.8);
    double minMax[2];
    int path = 0;
    MotionSpeedOf(0, minMax, &path);
    EXPECT_DOUBLE_EQ(minMax[0], 1);
    EXPECT_EQ(path, 1);
    CmdChangeSpeed(2);
    MotionSpeedOf(0, minMax, &path);
    EXPECT_NEAR(minMax[1], kMotionFaster, 1e-12);
    double huge = 1e9;
    MotionSetSpeed(&huge, 0, 0);
    MotionSpeedOf(0, minMax, &path);
    EXPECT_NEAR(minMax[1], 30000 / 3.0, 1e-6);
}

} // namespace

namespace {

// The motion enabler on a registered Stop Animation item, and the motion handlers of the
// command table.
TEST_F(MotionControllerTest, TheMotionEnablerFollowsRunningAndPausedControllers) {
    const int item = CmdItemRegister({0, 7, 0}, CmdDisplayStopAnimation);
    const int animate = CmdItemRegister({0, 7, 1}, CmdDisplayAnimate);
    ASSERT_GE(item, 0);
    ASSERT_GE(animate, 0);
    const int parameter = (151 << 8) | 44; // name item 151, handler 44
    uint16_t name = 0, variant = 0, handler = 0;
    int32_t argument = 0;
    auto enabled = [&](int which) {
        return CmdEnableMotion(which, parameter, &name, &variant, &handler, &argument);
    };
    EXPECT_EQ(enabled(item), 0);
    EXPECT_EQ(name, 151);
    EXPECT_EQ(handler, 44);
    EXPECT_EQ(argument, int(CmdDisplayStopAnimation));
    ObjectRecord* p = Free(400, 300);
    Start(p, nullptr, MotionKindRandomPlane, 0, 0, 1.8);
    EXPECT_EQ(enabled(item), 1);
    EXPECT_EQ(enabled(animate), 1);
    MotionPauseToggle();
    EXPECT_EQ(enabled(item), 1);
    EXPECT_EQ(enabled(animate), 0); // while paused only Stop Animation
    MotionPauseToggle();
    // With Shift: "Stop All Sketches", enabled while any sketch runs a controller.
    CmdSetShiftState(1);
    EXPECT_EQ(enabled(item), 1);
    EXPECT_EQ(name, 150);
    EXPECT_EQ(handler, 44);
    SketchRecord* other = SketchCreate(0, nullptr);
    {
        SketchCurrentScope scope(other);
        ObjectRecord* q = Free(10, 10);
        Start(q, nullptr, MotionKindRandomPlane, 0, 0, 1.8);
    }
    EXPECT_EQ(MotionRunningCount(), 2);
    ASSERT_NE(CommandHandlerTable[44], nullptr);
    CommandHandlerTable[44](0);
    EXPECT_EQ(MotionRunningCount(), 0);
    EXPECT_EQ(enabled(item), 0);
    CmdSetShiftState(0);
    SketchDestroy(other);
    for (int h : {18, 20, 32, 33})
        EXPECT_NE(CommandHandlerTable[h], nullptr) << h;
}

} // namespace

namespace {

TEST_F(MotionControllerTest, DisplayAnimateAndStopFromTheirMenuItems) {
    const int animate = CmdItemRegister({0, 7, 0}, CmdDisplayAnimate);
    const int stop = CmdItemRegister({0, 7, 1}, CmdDisplayStopAnimation);
    ObjectRecord* p = Free(400, 300);
    Select({p});
    CmdGroupInvalidate(7);
    CmdFlushRefresh();
    CmdItemExecute(animate);
    EXPECT_EQ(Controllers(), 1);
    CmdGroupInvalidate(7);
    CmdFlushRefresh();
    CmdItemExecute(stop);
    EXPECT_EQ(Controllers(), 0);
}

} // namespace
