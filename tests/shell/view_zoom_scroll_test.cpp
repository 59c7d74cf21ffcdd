// The sketch view's coordinates, its scrolling, the wheel and the middle button, and the clicks
// it does not hand to the engine, on the real widgets offscreen, at the screen's pixel ratio
// (ctest runs this program at ratios 1 and 2).
#include "engine/core/document.h"
#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "platform/qt/canvas.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/bars/toolbox_bar.h"
#include "tests/shell/frame_fixture.h"
#include "tests/shell/logical_pixel.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct ViewFixture : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    CKRVView* view = nullptr;
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        doc = frame->OnFileNew();
        ASSERT_NE(doc, nullptr);
        view = doc->GetActiveView();
        QTest::qWait(20);
    }
    void TearDown() override { shelltest::CloseFrame(frame); }
    SketchRecord* Sketch() const { return doc->GetActiveSketch(); }
    QWidget* Surface() const { return view->viewport(); }
    std::vector<ObjectRecord*> Points() const {
        std::vector<ObjectRecord*> out;
        for (ObjectRecord* o = Sketch()->firstObject; o; o = o->next)
            if (o->kind == KindPoint && !o->provisional) out.push_back(o); // not a tool's preview
        return out;
    }
    void Choose(int kind) {
        int group = 0, item = 0;
        ASSERT_TRUE(ToolboxFindTool(kind, &group, &item));
        ToolboxSelectInFront(group, item);
    }
    void ClickDevice(QPoint at) {
        QTest::mousePress(Surface(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, at);
    }
    // Back to the sketch's own origin.
    void Home() {
        Sketch()->visibleRect.left = Sketch()->visibleRect.top = 0;
        view->ScrollToSketchOrigin(false);
    }
    QImage Shown() { return Surface()->grab().toImage(); }
    void Wheel(int delta, Qt::KeyboardModifiers mods = {}) {
        const QPointF at(100, 100);
        QWheelEvent e(at, Surface()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Surface(), &e);
    }
};

// Coordinates, the clamp, the scroll bars, the visible part and the page window size, at the
// zoom of a document no container embeds: 1, whatever the screen's pixel ratio.
TEST_F(ViewFixture, CoordinatesAndScrollRangesAtTheUnembeddedZoom) {
    Home();
    EXPECT_EQ(view->ZoomX(), 1.0);
    EXPECT_EQ(view->ZoomY(), 1.0);
    struct Case {
        QPoint device, sketch;
        ShortRect rect;
        QRect deviceRect;
    } cases[] = {
        {{100, 40}, {100, 40}, {10, 10, 20, 20}, QRect(10, 10, 10, 10)},
        // Far points clamp to exactly 30000.
        {{40000, -40000}, {30000, -30000}, {0, 0, 30000, 30000}, QRect(0, 0, 30000, 30000)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view->DeviceToSketchPoint(c.device), c.sketch);
        EXPECT_EQ(view->SketchRectToDevice(c.rect), c.deviceRect);
    }
    // The content as the engine finds it, then the deferred scroll update.
    Sketch()->contentExtent = {0, 0, 1000, 600};
    doc->InvalidateToSketchBounds();
    EXPECT_EQ(view->ScrollOrigin(), QPoint(0, 0));
    // The range is the content widened by 5.
    const int w = Surface()->width(), h = Surface()->height();
    EXPECT_EQ(view->horizontalScrollBar()->minimum(), -5);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), std::max(1005, w) - w);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), std::max(605, h) - h);
    // The visible part and the page size are the client in sketch units.
    EXPECT_EQ(Sketch()->visibleRect.right, w);
    EXPECT_EQ(Sketch()->visibleRect.bottom, h);
    EXPECT_EQ(doc->Record()->defaultPageWidth, w);
}

// A scroll moves the picture and draws only the strip it uncovers; what shows is what a full
// redraw shows.
TEST_F(ViewFixture, ScrollingDrawsOnlyTheUncoveredStrip) {
    Choose(ToolPoint);
    for (QPoint p : {QPoint(30, 30), QPoint(200, 60), QPoint(90, 150), QPoint(260, 200)})
        ClickDevice(p);
    Sketch()->contentExtent = {0, 0, 3000, 3000};
    doc->InvalidateToSketchBounds();
    Home();
    QTest::qWait(20);
    const QPoint before = view->ScrollOrigin();
    view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->ScrollOrigin(), before + QPoint(8, 8));
    // The last drawing pass covered the bottom strip (and the 7 pixels around it) only.
    const ShortRect pass = view->LastPaintedRect();
    EXPECT_LE(pass.bottom - pass.top, 8 + 1 + 14);
    EXPECT_GT(pass.right - pass.left, 100);
    QTest::qWait(20);
    const QImage scrolled = Shown();
    view->InvalidateSketchRect(nullptr, true, false);
    QTest::qWait(20);
    EXPECT_EQ(scrolled, Shown());
    EXPECT_NE(QColor(PixelUnder(scrolled, QPoint(200, 60) - view->ScrollOrigin())),
              QColor(Qt::white));
}

// Line steps are not held by the range: it grows to hold them.
TEST_F(ViewFixture, LineStepsWidenTheRange) {
    QScrollBar* bar = view->horizontalScrollBar();
    const int last = bar->maximum();
    bar->setValue(last);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), last + 8);
    EXPECT_EQ(bar->maximum(), last + 8);
    EXPECT_EQ(view->ScrollOrigin().x(), last + 8);
    const int first = bar->minimum();
    bar->setValue(first);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar->minimum(), first - 8);
    // Page steps stay inside.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), bar->minimum());
}

// With the toolbox showing, the wheel moves through the top-level tools, a tool for each step
// of 120 begun (a touchpad's small deltas gathered), Ctrl held or not; without it the wheel
// scrolls. It never zooms.
TEST_F(ViewFixture, TheWheelMovesThroughTheToolsOrScrolls) {
    Choose(ToolPoint);
    struct Step {
        std::vector<int> deltas;
        int kind;
        Qt::KeyboardModifiers mods = {};
    } steps[] = {
        {{-240}, ToolSegment},        // two down: compass, then the straightedges
        {{-60}, ToolText},            // half a notch begins a step
        {{-60}, ToolText},            // the rest of it moves no further
        {{-120}, ToolTranslateArrow}, // past the last usable entry to the first
        {{120}, ToolText},            // up goes back
        {{-15, -15, -15, -15, -15, -15, -15, -15}, ToolTranslateArrow}, // a touchpad's trickle
        {{120}, ToolText, Qt::ControlModifier},
    };
    for (const Step& s : steps) {
        for (int d : s.deltas)
            Wheel(d, s.mods);
        EXPECT_EQ(ToolCurrentKind(), s.kind) << s.deltas.front();
        EXPECT_EQ(view->ZoomX(), 1.0);
    }
    frame->Toolbox()->hide();
    Sketch()->contentExtent = {0, 0, 3000, 3000};
    doc->InvalidateToSketchBounds();
    const int value = view->verticalScrollBar()->value();
    Wheel(-120);
    EXPECT_EQ(ToolCurrentKind(), ToolText);
    EXPECT_GT(view->verticalScrollBar()->value(), value);
    Wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(view->ZoomX(), 1.0);
    EXPECT_EQ(view->DeviceToSketchPoint({10, 10}), QPoint(10, 10) + view->ScrollOrigin());
}

// The middle button moves to the next tool of the current group while the toolbox shows.
TEST_F(ViewFixture, TheMiddleButtonTakesTheNextToolOfTheGroup) {
    Choose(ToolSegment);
    for (int kind : {ToolRay, ToolLine, ToolSegment}) {
        QTest::mousePress(Surface(), Qt::MiddleButton, {}, QPoint(50, 50));
        QTest::mouseRelease(Surface(), Qt::MiddleButton, {}, QPoint(50, 50));
        EXPECT_EQ(ToolCurrentKind(), kind);
    }
    Choose(ToolPoint); // not in a group: nothing to move through
    QTest::mousePress(Surface(), Qt::MiddleButton, {}, QPoint(50, 50));
    EXPECT_EQ(ToolCurrentKind(), ToolPoint);
    QTest::mouseRelease(Surface(), Qt::MiddleButton, {}, QPoint(50, 50));
    EXPECT_TRUE(Points().empty());
}

// Dragging with Alt held scrolls the window: the sketch point pressed stays under the pointer.
TEST_F(ViewFixture, AltDragScrollsTheView) {
    Home();
    Choose(ToolTranslateArrow);
    const QPoint from(200, 200), to(150, 170);
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::AltModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), Surface()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(Surface(), &move);
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::AltModifier, to);
    EXPECT_EQ(view->ScrollOrigin(), QPoint(50, 30));
    EXPECT_EQ(Sketch()->visibleRect.left, 50);
    EXPECT_EQ(view->DeviceToSketchPoint(to), from);
}

// The first click into an inactive document's window only activates it; so does the click that
// closes a menu. The next click constructs.
TEST_F(ViewFixture, ActivatingAndMenuClosingClicksDoNotReachTheSketch) {
    CBrenmarkDoc* first = doc;
    CBrenmarkDoc* second = frame->OnFileNew();
    ASSERT_NE(second, nullptr);
    frame->mdiArea()->tileSubWindows();
    QTest::qWait(20);
    ASSERT_EQ(frame->ActiveDocument(), second);
    Choose(ToolPoint);
    QWindow* window = frame->windowHandle();
    auto clickAt = [&](CKRVView* v, QPoint local) {
        const QPoint inWindow = v->viewport()->mapTo(frame.get(), local);
        QCursor::setPos(frame->mapToGlobal(inWindow));
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
        QTest::qWait(10);
    };
    CKRVView* firstView = first->GetActiveView();
    auto pointsOf = [](CBrenmarkDoc* d) {
        int n = 0;
        for (ObjectRecord* o = d->GetActiveSketch()->firstObject; o; o = o->next)
            n += o->kind == KindPoint && !o->provisional;
        return n;
    };
    clickAt(firstView, {40, 40});
    EXPECT_EQ(frame->ActiveDocument(), first);
    EXPECT_EQ(pointsOf(first), 0);
    EXPECT_FALSE(first->ActivationClick());
    EXPECT_FALSE(first->IgnoreNextClick());
    clickAt(firstView, {40, 40});
    EXPECT_EQ(pointsOf(first), 1);
    // A press with a menu open closes the menu and does nothing more.
    QMenu* menu = frame->menuBar()->actions().first()->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(frame->mapToGlobal(QPoint(5, 5)));
    QTest::qWait(20);
    ASSERT_TRUE(menu->isVisible());
    clickAt(firstView, {80, 60});
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(pointsOf(first), 1);
    EXPECT_FALSE(first->ActivationClick());
    EXPECT_FALSE(first->IgnoreNextClick());
    clickAt(firstView, {140, 100}); // elsewhere, or it would be a double click
    EXPECT_EQ(pointsOf(first), 2);
}

} // namespace

namespace {

// Leaving the program ends a marquee under way where the pointer is; coming back brings the
// hover feedback up to date.
TEST_F(ViewFixture, LeavingTheProgramEndsTheTrackingUnderWay) {
    Choose(ToolTranslateArrow);
    QTest::mousePress(Surface(), Qt::LeftButton, {}, QPoint(40, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 120),
                     Surface()->mapToGlobal(QPointF(160, 120)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &move);
    ASSERT_EQ(Mouse.state, MouseMarquee);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(Mouse.state, MouseIdle);
    EXPECT_FALSE(Mouse.buttonHeld);
    EXPECT_EQ(CKRVView::Capturing(), nullptr);
    // Back in the program, the pointer's place reaches the engine.
    Choose(ToolPoint);
    QCursor::setPos(Surface()->mapToGlobal(QPoint(90, 70)));
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(Mouse.current.x, view->DeviceToSketchPoint({90, 70}).x());
    EXPECT_EQ(Mouse.current.y, view->DeviceToSketchPoint({90, 70}).y());
}

// Outside the sketch a tool application keeps its last position; a press elsewhere than on
// a bar ends it, and nothing is constructed.
TEST_F(ViewFixture, APressOutsideTheSketchEndsTheToolApplication) {
    Choose(ToolSegment);
    ClickDevice({60, 60});
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 90), Surface()->mapToGlobal(QPointF(140, 90)),
                     Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(Surface(), &move);
    ASSERT_EQ(Mouse.state, MouseToolApplying);
    ASSERT_TRUE(InteractionState() & ModeToolApplication);
    CKrvApp app; // not started: its idle pass's hover tracking alone
    QStatusBar* status = frame->statusBar();
    const QPoint onStatus = status->mapTo(frame.get(), status->rect().center());
    QCursor::setPos(frame->mapToGlobal(onStatus));
    app.TrackHoverPass(frame.get());
    EXPECT_TRUE(InteractionState() & ModeToolApplication);
    // A press on the toolbox does not end it; one on the status bar does.
    QToolBar* bar = frame->Toolbox();
    const QPoint onBar = bar->mapTo(frame.get(), QPoint(bar->width() - 3, bar->height() / 2));
    QCursor::setPos(frame->mapToGlobal(onBar));
    QTest::mousePress(frame->windowHandle(), Qt::LeftButton, {}, onBar);
    app.TrackHoverPass(frame.get());
    QTest::mouseRelease(frame->windowHandle(), Qt::LeftButton, {}, onBar);
    EXPECT_TRUE(InteractionState() & ModeToolApplication);
    QCursor::setPos(frame->mapToGlobal(onStatus));
    QTest::mousePress(frame->windowHandle(), Qt::LeftButton, {}, onStatus);
    app.TrackHoverPass(frame.get());
    QTest::mouseRelease(frame->windowHandle(), Qt::LeftButton, {}, onStatus);
    // The application was taken back: its first point is gone, nothing was recorded, and the
    // next click starts afresh.
    for (ObjectRecord* o = Sketch()->firstObject; o; o = o->next)
        EXPECT_TRUE(o->provisional) << o->kind;
    EXPECT_EQ(Sketch()->undoLast, nullptr);
    ClickDevice({200, 150});
    ClickDevice({260, 210});
    ASSERT_EQ(Points().size(), 2u);
    EXPECT_NEAR(PointPosition(Points()[0]).x, view->DeviceToSketchPoint({200, 150}).x(), 0.5);
}

} // namespace

namespace {

std::vector<QImage> gFrames;
CKRVView* gFilmed = nullptr;

// Marking pulses rings around the marked point, drawn inverted over the sketch, and leaves
// the picture as it was.
TEST_F(ViewFixture, AMarkPulsesAroundTheMarkedObjectAndLeavesNothingBehind) {
    Choose(ToolPoint);
    ClickDevice({120, 100});
    ASSERT_EQ(Points().size(), 1u);
    ObjectRecord* point = Points()[0];
    Choose(ToolTranslateArrow);
    QTest::qWait(20);
    view->InvalidateSketchRect(nullptr, true, false);
    const QImage before = *view->BackBuffer();
    // Each frame runs the idle tasks before it paints: the back buffer then still shows the
    // frame before.
    IdleTask film;
    gFrames.clear();
    gFilmed = view;
    IdleTaskAdd(
        &film,
        [](IdleTask*, int) -> int {
            gFrames.push_back(*gFilmed->BackBuffer());
            return 1;
        },
        0);
    {
        SketchCurrentScope scope(Sketch());
        ObjectRecord* members[1] = {point};
        PortMarkFeedback(members, 1, 0);
    }
    IdleTaskRemove(&film);
    ASSERT_EQ(gFrames.size(), 10u);
    // Frame 3 (seen at the fourth pass) has three rings, the widest 12 pixels out from the
    // point's box; frame 1 only the first.
    const QRect box = view->SketchRectToDevice(point->bounds);
    const QPoint third(box.center().x(), box.top() - 12), first(box.center().x(), box.top() - 4);
    EXPECT_NE(PixelUnder(gFrames[3], third), PixelUnder(before, third));
    EXPECT_NE(PixelUnder(gFrames[1], first), PixelUnder(before, first));
    EXPECT_EQ(PixelUnder(gFrames[1], third), PixelUnder(before, third));
    EXPECT_EQ(*view->BackBuffer(), before);
}

} // namespace
