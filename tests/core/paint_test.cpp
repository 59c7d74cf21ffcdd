// The engine headers before Qt's, which define "slots" as a keyword.
// clang-format off
#include "tests/core/graph_fixture.h"
// clang-format on
#include "engine/core/idle.h"
#include "engine/core/labels.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/sketch_clock.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/canvas.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/port_sketch.h"
#include "tests/support/shell_stand_in.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace graphtest;

namespace {

void RecordPort(int event, int value, ObjectRecord* object) {
    switch (event) {
    case PortDrawHighlightPenOn:
        DrawLog().push_back("Pen+" + std::to_string(value));
        break;
    case PortDrawHighlightPenOff:
        DrawLog().push_back("Pen-" + std::to_string(value));
        break;
    case PortDrawTrace:
        DrawLog().push_back("T:" + NameOf(object));
        break;
    case PortDrawEmfBegin:
        DrawLog().push_back("G+" + NameOf(object));
        break;
    case PortDrawEmfEnd:
        DrawLog().push_back("G-" + NameOf(object));
        break;
    case PortDrawFadeTraces:
        DrawLog().push_back("Fade");
        break;
    default:
        break;
    }
}

struct Flushed {
    ShortRect rect;
    bool paintNow;
    int count = 0;
};
Flushed gFlushed;
void Sink(SketchRecord*, const ShortRect& rect, bool paintNow) {
    gFlushed.rect = rect;
    gFlushed.paintNow = paintNow;
    ++gFlushed.count;
}

uint64_t gNow = 1000;
uint64_t FakeClock() { return gNow; }

class PaintTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        PortSetDrawRecorder(RecordPort);
        sketch->visibleRect = {0, 0, 500, 400};
        canvas.clientRect = {0, 0, 500, 400};
        PortBeginCanvas(&canvas);
    }
    void TearDown() override {
        PortSetDrawRecorder(nullptr);
        GraphTest::TearDown();
    }

    ObjectRecord* Boxed(int kind, int type, ShortRect bounds, const char* name) {
        ObjectRecord* o = Independent(kind, type, name);
        if (o) o->bounds = bounds;
        return o;
    }

    // Paints into an offscreen view canvas, where the real renderers draw.
    std::vector<std::string> Paint(ShortRect rect, int mode = PaintWindow) {
        DrawLog().clear();
        SketchPaint(&canvas, &rect, mode, 1.0);
        return DrawLog();
    }
    DrawColour At(int x, int y) { return canvas.back->PixelAt(x, y); }

    static constexpr ShortRect kAll = {-1000, -1000, 1000, 1000};
    ViewCanvasQt canvas;
};

using Log = std::vector<std::string>;

TEST_F(PaintTest, LayersPaintInOrderWithTheirHighlightModes) {
    ObjectRecord* a = FreePoint(10, 10, "A");
    ObjectRecord* b = FreePoint(30, 10, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "s");
    ObjectRecord* cap = Boxed(KindText, TypeCaption, {50, 50, 90, 65}, "c");
    ObjectRecord* pic = Boxed(KindPicture, TypePicture, {0, 100, 40, 140}, "p");
    (void)ab;
    EXPECT_EQ(Paint(kAll), (Log{"D:p", "D:s", "D:c", "D:A", "D:B"}));
    // The renderers drew the points and the segment between them.
    const DrawColour paper = At(300, 300);
    for (int x : {10, 20, 30})
        EXPECT_NE(At(x, 10), paper) << x;

    SelAdd(a);   // points: highlight under the objects
    SelAdd(cap); // captions: highlight on top
    SelAdd(pic); // pictures: only the highlight
    EXPECT_EQ(Paint(kAll), (Log{"Pen+1", "H:p", "Pen-1", "D:s", "D:c", "Pen+8", "H:c", "Pen-8",
                                "Pen+11", "H:A", "Pen-11", "D:A", "D:B"}));
}

TEST_F(PaintTest, OnlyObjectsMeetingTheAreaAreDrawn) {
    FreePoint(10, 10, "A");
    FreePoint(300, 300, "B");
    ObjectRecord* h = FreePoint(400, 10, "H");
    ObjSetHidden(h, ObjHiddenByUser, 0);
    // The area is the rectangle grown by 7: A (7..14) meets (20, 0, 40, 40) grown to 13.
    EXPECT_EQ(Paint({21, 0, 40, 40}), (Log{}));
    EXPECT_EQ(Paint({20, 0, 40, 40}), (Log{"D:A"}));
    EXPECT_EQ(Paint({0, 0, 1000, 1000}), (Log{"D:A", "D:B"}));
}

TEST_F(PaintTest, AtMostTwoObjectsAreHeldBackToTheEndOfTheirLayer) {
    ObjectRecord* a = FreePoint(10, 10, "A");
    ObjectRecord* b = FreePoint(20, 10, "B");
    ObjectRecord* c = FreePoint(30, 10, "C");
    FreePoint(40, 10, "D");
    a->highlight = b->highlight = c->highlight = 1;
    // A and B are held back and drawn last, the last held first; C goes in ring order.
    EXPECT_EQ(Paint(kAll), (Log{"D:C", "D:D", "D:B", "D:A"}));
}

TEST_F(PaintTest, PrintAndSelectionExportModes) {
    ObjectRecord* a = FreePoint(10, 10, "A");
    FreePoint(20, 10, "B");
    EXPECT_EQ(Paint(kAll, PaintSelection), (Log{}));
    // A point's print drawing maps it to the page and draws it with its screen renderer.
    EXPECT_EQ(Paint(kAll, PaintPrint), (Log{"P:A", "D:A", "P:B", "D:B"}));
    SelAdd(a);
    EXPECT_EQ(Paint(kAll, PaintSelection), (Log{"G+A", "P:A", "D:A", "G-A"}));
    EXPECT_EQ(Paint(kShortRectEmpty, PaintPrint), (Log{}));
}

TEST_F(PaintTest, EmptyPaintDrawsNothingButKeepsTheContentExtent) {
    FreePoint(10, 10, "A");
    FreePoint(100, 50, "B");
    Paint(kAll);
    ShortRect extent = sketch->contentExtent;
    EXPECT_EQ(extent.left, 7);
    EXPECT_EQ(extent.bottom, 54);
    EXPECT_EQ(Paint(kShortRectEmpty), (Log{}));
    EXPECT_EQ(sketch->contentExtent.left, 7);
    EXPECT_EQ(sketch->contentExtent.right, 104);
    // A caption being edited adds its rectangle, and the change schedules a scroll update.
    sketch->captionEditor = reinterpret_cast<MfsEditor*>(sketch);
    sketch->captionEditRect = {200, 200, 260, 220};
    Paint(kShortRectEmpty);
    sketch->captionEditor = nullptr;
    EXPECT_EQ(sketch->contentExtent.right, 260);
    EXPECT_EQ(sketch->contentExtent.left, 7);
}

TEST_F(PaintTest, TracesOfMovingTracedObjects) {
    ObjectRecord* a = FreePoint(10, 10, "A");
    a->trace = 1;
    EXPECT_EQ(Paint(kAll), (Log{"D:A"}));
    a->motionState = 4;
    SketchMakeFront();
    CmdGroupsClear();
    // The trace layer draws its copy through the kind's draw routine too.
    EXPECT_EQ(Paint(kAll), (Log{"D:A", "T:A", "D:A"}));
    // Bounds 7..14 grown by 7 and cut to the visible rectangle.
    EXPECT_EQ(sketch->traceExtent.left, 0);
    EXPECT_EQ(sketch->traceExtent.top, 0);
    EXPECT_EQ(sketch->traceExtent.right, 21);
    EXPECT_EQ(CmdGroupsDirty(), 1u << 13);
    ShortRect r;
    EXPECT_EQ(SketchVisibleTraceRect(&r), 1);
    // A selected picture shows only its highlight, but a moving one still leaves its trace.
    ObjectRecord* pic = Boxed(KindPicture, TypePicture, {20, 20, 40, 40}, "p");
    pic->trace = 1;
    pic->motionState = 4;
    SelAdd(pic);
    EXPECT_EQ(Paint(kAll), (Log{"T:p", "D:p", "Pen+1", "H:p", "Pen-1", "D:A", "T:A", "D:A"}));
    SelRemove(pic);
    ObjDestroy(pic, 1, 1);
    SketchSetCurrent(nullptr);
    SketchMakeFront();
    SketchSetCurrent(sketch);
}

TEST_F(PaintTest, InvalidRectangleAndItsFlush) {
    sketch->invalidRect = kShortRectEmpty;
    SketchInvalidateRect(nullptr);
    EXPECT_LE(sketch->invalidRect.left, -20000);
    EXPECT_GE(sketch->invalidRect.bottom, 20000);

    // The engine's test program has no views: the flushes are caught where they would go.
    auto views = std::make_unique<UpdateSinkStandIn>(Sink);
    gFlushed = {};
    sketch->invalidRect = {-29995, 10, 100, 29999};
    PortFlushSketchUpdate(true);
    EXPECT_EQ(gFlushed.count, 1);
    EXPECT_EQ(gFlushed.rect.left, -30000);
    EXPECT_EQ(gFlushed.rect.top, 3);
    EXPECT_EQ(gFlushed.rect.right, 107);
    EXPECT_EQ(gFlushed.rect.bottom, 30000);
    EXPECT_TRUE(gFlushed.paintNow);
    EXPECT_TRUE(ShortRectIsEmpty(sketch->invalidRect));
    PortFlushSketchUpdate(true); // nothing left to push
    EXPECT_EQ(gFlushed.count, 1);
    sketch->invalidRect = {0, 0, 10, 10};
    PrintTransform.active = 1;
    PortFlushSketchUpdate(true);
    PrintTransform.active = 0;
    EXPECT_EQ(gFlushed.count, 1);
    views.reset();

    // Recomputing objects invalidates their old and new areas.
    ObjectRecord* a = FreePoint(10, 10, "A");
    ObjectRecord* b = FreePoint(30, 10, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "s");
    const ShortRect before = ab->bounds;
    Move(b, 50, 60);
    sketch->invalidRect = kShortRectEmpty;
    ObjRecompute(ab);
    EXPECT_EQ(sketch->invalidRect.left, before.left);
    EXPECT_EQ(sketch->invalidRect.top, before.top);
    EXPECT_GT(ab->bounds.bottom, before.bottom);
    EXPECT_EQ(sketch->invalidRect.bottom, ab->bounds.bottom);
}

TEST_F(PaintTest, HugeSampledCurvesAreCutToTheWindow) {
    // Loci are not built yet: a curve object with no data.
    KindRoutines r;
    r.init = [](ObjectRecord*, void*) { return 1; };
    r.destroy = [](ObjectRecord*) {};
    KindRegister(KindSampledCurve, r);
    PrefsGlobal().activeResolution = 100;
    ObjectRecord* curve = Boxed(KindSampledCurve, TypeLocus, {-1000, 0, 1000, 100}, "k");
    curve->extBounds = curve->bounds;
    ShortRect out;
    SketchCollectBounds(0, 1, 1, &out);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.right, 500);
    SketchCollectBounds(0, 1, 0, &out);
    EXPECT_EQ(out.left, -1000);
    curve->bounds = curve->extBounds = {0, 0, 690, 100}; // below 7 x 100: kept
    SketchCollectBounds(0, 1, 1, &out);
    EXPECT_EQ(out.right, 690);
    SelBounds(&out, 1, 1);
    EXPECT_TRUE(ShortRectIsEmpty(out));
}

TEST_F(PaintTest, ClockPacesFramesAndFadesTraces) {
    PortSetClockSource(FakeClock);
    gNow = 1000;
    sketch->traceFading = 8; // fade interval ((17 - 8) * 2) / 4 = 4 frames
    sketch->traceExtent = {0, 0, 10, 10};
    MotionClockStart(sketch);
    ASSERT_EQ(sketch->motion.clockTask.active, 1);
    EXPECT_EQ(sketch->motion.secondDeadline, 1100u);
    DrawLog().clear();
    std::vector<int> fadedAt;
    for (int frame = 1; frame <= 11; ++frame) {
        size_t before = DrawLog().size();
        EXPECT_EQ(MotionClockStep(&sketch->motion), 1);
        if (DrawLog().size() > before) fadedAt.push_back(frame);
        // Not in front: 16 ms plus the idle pause.
        EXPECT_EQ(sketch->motion.frameDeadline, gNow + 16 + IdlePause());
        EXPECT_EQ(MotionClockStep(&sketch->motion), 1); // too early: nothing happens
        gNow += 16 + IdlePause();
    }
    EXPECT_EQ(sketch->motion.frameCounter, 11);
    EXPECT_EQ(fadedAt, (std::vector<int>{1, 6, 11}));

    // With nothing to do the step answers 0 and the idle round removes the task.
    sketch->traceExtent = kShortRectEmpty;
    IdleRunAndPace();
    EXPECT_EQ(sketch->motion.clockTask.active, 0);
    PortSetClockSource(nullptr);
}

TEST_F(PaintTest, ClockPacingFollowsTheFrontAndTheOverrun) {
    PortSetClockSource(FakeClock);
    gNow = 1000;
    sketch->traceFading = 8; // keeps the clock busy
    sketch->traceExtent = {0, 0, 10, 10};
    MotionClockStart(sketch);
    MotionBlock& block = sketch->motion;

    // A frame within 100 ms of the last lets the idle pause shrink; a late one makes it grow.
    int pause = IdlePause();
    gNow = 1050;
    IdleRunAndPace();
    pause = pause > 15 ? pause - 15 : 0;
    EXPECT_EQ(IdlePause(), pause);
    gNow = 1300;
    IdleRunAndPace();
    EXPECT_EQ(IdlePause(), pause + 30);
    pause = IdlePause();

    struct Case {
        const char* what;
        int pacing;
        bool front;
        int interval;
    };
    const Case cases[] = {
        {"behind, pacing on", 1, false, 16 + pause},
        {"behind, pacing off", 0, false, 16},
        {"in front, pacing on", 1, true, 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PrefsGlobal().pauseBackgroundClocks = k.pacing;
        if (k.front) SketchMakeFront();
        gNow += 1000;
        MotionClockStep(&block);
        EXPECT_EQ(block.frameDeadline, gNow + k.interval);
        EXPECT_EQ(block.secondDeadline, gNow + 100);
    }
    MotionClockStop(sketch);
    PortSetClockSource(nullptr);
}

TEST_F(PaintTest, RecomputeAllInvalidatesOldAndNewAreas) {
    ObjectRecord* a = FreePoint(10, 10, "A");
    ObjectRecord* b = FreePoint(30, 10, "B");
    ObjectRecord* m = Make(ProdSegment, {a, b}, nullptr, "s");
    const ShortRect before = m->bounds;
    Move(a, 200, 200);
    sketch->invalidRect = kShortRectEmpty;
    ComputeLog().clear();
    SketchRecomputeAll(1);
    EXPECT_EQ(ComputeLog(), (std::vector<ObjectRecord*>{a, b, m}));
    EXPECT_EQ(sketch->invalidRect.left, before.left);
    EXPECT_GT(m->bounds.right, before.right);
    EXPECT_EQ(sketch->invalidRect.right, std::max(a->bounds.right, m->bounds.right));
}

} // namespace

namespace {

TEST_F(PaintTest, StoppingTheFrontSketchsClockErasesItsTraces) {
    int erased = 0;
    static int* counter;
    counter = &erased;
    PortSetDrawRecorder([](int event, int, ObjectRecord*) {
        if (event == PortDrawEraseTraces) ++*counter;
    });
    MotionClockStart(sketch);
    MotionClockStop(sketch);
    EXPECT_EQ(erased, 0); // not in front
    SketchMakeFront();
    MotionClockStart(sketch);
    SketchSetCurrent(nullptr);
    MotionClockStop(sketch);
    EXPECT_EQ(erased, 1);
    EXPECT_EQ(CurrentSketch, nullptr);
    EXPECT_EQ(sketch->motion.clockTask.active, 0);
    SketchMakeFront();
    SketchSetCurrent(sketch);
}

TEST_F(PaintTest, PictureRenderingPaintsTheSelectionInTheWindow) {
    ObjectRecord* a = FreePoint(10, 10, "A");
    FreePoint(600, 10, "B");
    ObjectRecord* c = FreePoint(700, 10, "C");
    SelAdd(a);
    SelAdd(c); // outside the window
    SketchUpdateBounds(0);
    DrawLog().clear();
    SketchPaintRect(nullptr);
    EXPECT_EQ(DrawLog(), (Log{"G+A", "P:A", "G-A"}));
}

} // namespace

namespace {

TEST(Deadlines, ZeroHasPassedAndNothingWrapsAt32Bits) {
    PortSetClockSource(FakeClock);
    PortDeadline d = 123;
    PortSetDeadline(&d, 0);
    EXPECT_EQ(d, 0u);
    EXPECT_TRUE(PortDeadlinePassed(d));
    gNow = 0xFFFFFFF0ull; // just below where a 32-bit tick count would wrap
    PortSetDeadline(&d, 100);
    EXPECT_EQ(d, 0xFFFFFFF0ull + 100);
    EXPECT_FALSE(PortDeadlinePassed(d));
    gNow += 99;
    EXPECT_FALSE(PortDeadlinePassed(d));
    gNow += 1;
    EXPECT_TRUE(PortDeadlinePassed(d));
    PortSetClockSource(nullptr);
    PortSetDeadline(&d, 1000);
    EXPECT_FALSE(PortDeadlinePassed(d)); // the real clock
}

} // namespace

namespace {

// Laying out, recomputing and drawing labels only read styles: points sharing the default label
// style still share its block, and a point made while that default is all 0 still has none.
TEST_F(PaintTest, DrawingLabelsLeavesStyleBlocksAlone) {
    ObjectRecord* a = FreePoint(100, 100, "A");
    ObjectRecord* b = FreePoint(200, 100, "B");
    LabelShow(a, 1, nullptr, 0);
    LabelShow(b, 1, nullptr, 0);
    // Showing a label gives it the default label style of the moment.
    int16_t* labelDefault = PrefsGlobal().textStyles[TextClassLabel];
    int16_t saved[kObjStyleFields];
    std::memcpy(saved, labelDefault, sizeof saved);
    std::memset(labelDefault, 0, sizeof saved);
    ObjectRecord* c = FreePoint(300, 100, "C");
    LabelShow(c, 1, nullptr, 0);
    std::memcpy(labelDefault, saved, sizeof saved);
    ObjStyleBlock* shared = a->style;
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(b->style, shared);
    ASSERT_EQ(c->style, nullptr);

    Make(ProdMidpoint, {Make(ProdSegment, {a, c})});
    Move(c, 320, 140);
    Paint(kAll);
    Paint(kAll, PaintSelection);
    for (ObjectRecord* o : {a, b, c})
        EXPECT_GE(o->labelW, 0) << NameOf(o) << "'s label was never laid out";
    EXPECT_EQ(a->style, shared);
    EXPECT_EQ(b->style, shared);
    EXPECT_EQ(c->style, nullptr);
}

} // namespace
