// The program's idle driver on a real main window: with nothing to do it sleeps. Passes,
// repaints and wakeups of the event loop are counted over a second of idling with a sketch open,
// with the button held still in the middle of a drag, and with a caption open for typing.
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "tests/shell/view_input.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct IdleDriver : ::testing::Test {
    CKrvApp app;
    CBrenmarkDoc* doc = nullptr;
    CKRVView* view = nullptr;
    PaintCounter counter;
    int wakeups = 0; // the event loop going back to sleep, once per wakeup
    QMetaObject::Connection blocking;
    void SetUp() override {
        blocking = QObject::connect(QAbstractEventDispatcher::instance(),
                                    &QAbstractEventDispatcher::aboutToBlock, [this] { ++wakeups; });
        PortTakeRecordedPrompts();
        app.AdoptFrame(std::make_unique<CMainFrame>(false));
        app.MainFrame()->resize(900, 650);
        app.MainFrame()->show();
        doc = app.MainFrame()->OnFileNew();
        ASSERT_NE(doc, nullptr);
        view = doc->GetActiveView();
        ASSERT_NE(view, nullptr);
        view->viewport()->installEventFilter(&counter);
        app.StartIdleDriver();
        Run(300); // what opening the document left to do
    }
    void TearDown() override {
        QObject::disconnect(blocking);
        SketchRecord* s = doc ? doc->GetActiveSketch() : nullptr;
        if (s) {
            SketchCurrentScope scope(s);
            if (Mouse.buttonHeld) MouseTrackUp(0, Mouse.current);
            if (s->captionEditor) ModeEnd(ModeTextEditing);
        }
        app.AdoptFrame(nullptr);
        while (PortNextChoice() != PortChoiceCancel) {
        }
    }
    // Runs the event loop as the program does, letting it block between events.
    static void Run(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    struct Counts {
        int passes, paints, wakeups;
    };
    Counts OverOneSecond() {
        const int passes = app.IdlePasses(), paints = counter.paints, woken = wakeups;
        Run(1000);
        const Counts c{app.IdlePasses() - passes, counter.paints - paints, wakeups - woken};
        return c;
    }
    QPoint At(int x, int y) const { return shelltest::DevicePoint(view, x, y); }
    void Send(QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        QWidget* s = view->viewport();
        // The idle pass reports where the pointer is, as the program's does.
        QCursor::setPos(s->mapToGlobal(At(x, y)));
        QMouseEvent e(type, QPointF(At(x, y)), s->mapToGlobal(QPointF(At(x, y))),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(s, &e);
    }
    void ChooseTool(int kind) {
        int group = 0, item = 0;
        ASSERT_TRUE(ToolboxFindTool(kind, &group, &item));
        ToolboxSelectInFront(group, item);
    }
};

// Idling wakes for the main window's one-second timer and the style's animations; a clock that
// framed every 16 ms would add about 60 passes and wakeups a second.
constexpr int kMostIdlePasses = 20;
constexpr int kMostIdleWakeups = 30;

TEST_F(IdleDriver, AnOpenSketchSleeps) {
    const Counts c = OverOneSecond();
    EXPECT_LE(c.passes, kMostIdlePasses);
    EXPECT_LE(c.wakeups, kMostIdleWakeups);
    EXPECT_EQ(c.paints, 0);
}

TEST_F(IdleDriver, AButtonHeldStillInADragNeitherSpinsNorRepaints) {
    {
        SketchCurrentScope scope(doc->GetActiveSketch());
        int16_t code = 0;
        ObjectRecord* hub = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(hub, 100, 100, 1, nullptr, 0);
        ObjUpdate(hub, nullptr, 1);
        for (int i = 0; i < 50; ++i) {
            ObjectRecord* end = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
            PointSetPosition(end, 200 + 5 * i, 300, 1, nullptr, 0);
            ObjUpdate(end, nullptr, 1);
            PtrList parents = 0;
            PtrListNew(2, 2, &parents);
            PtrListItems(parents)[0] = hub;
            PtrListItems(parents)[1] = end;
            ObjUpdate(ObjCreate(ProdSegment, nullptr, parents, 0, 1, 0, &code), nullptr, 1);
        }
    }
    ChooseTool(ToolTranslateArrow);
    doc->InvalidateViews(false, false, true);
    Run(100);
    Send(QEvent::MouseMove, 100, 100, Qt::NoButton);
    Send(QEvent::MouseButtonPress, 100, 100, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        Send(QEvent::MouseMove, 100 + 6 * i, 100 + 5 * i, Qt::LeftButton);
        Run(20);
    }
    ASSERT_TRUE(MotionDragActive());
    const int paintsMoving = counter.paints;
    EXPECT_GT(paintsMoving, 0);
    Run(100);
    const Counts still = OverOneSecond();
    EXPECT_LE(still.passes, kMostIdlePasses);
    EXPECT_LE(still.wakeups, kMostIdleWakeups);
    EXPECT_EQ(still.paints, 0);
    // Moving again is drawn at once.
    Send(QEvent::MouseMove, 160, 150, Qt::LeftButton);
    Run(60);
    EXPECT_GT(counter.paints, paintsMoving);
    Send(QEvent::MouseButtonRelease, 160, 150, Qt::NoButton);
    Run(20);
    EXPECT_FALSE(MotionDragActive());
}

TEST_F(IdleDriver, ACaptionOpenForTypingOnlyBlinks) {
    ChooseTool(ToolText);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, At(100, 100));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, At(100, 100));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(At(100, 100)),
                    view->viewport()->mapToGlobal(QPointF(At(100, 100))), Qt::LeftButton,
                    Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &dbl);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, At(100, 100));
    ASSERT_NE(doc->GetActiveSketch()->captionEditor, nullptr);
    Run(100);
    const Counts c = OverOneSecond();
    // The caret blinks twice a second, a few passes and wakeups each.
    EXPECT_LE(c.passes, kMostIdlePasses + 10);
    EXPECT_LE(c.wakeups, kMostIdleWakeups + 10);
    EXPECT_GE(c.paints, 1); // it does blink
    EXPECT_LE(c.paints, 6);
}

} // namespace
