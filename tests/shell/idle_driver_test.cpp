// The program's idle driver on a real main window: with nothing to do it sleeps. Passes and
// repaints are counted over a second of idling with a sketch open, with the button held still
// in the middle of a drag, and with a caption open for typing.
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
    void SetUp() override {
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
        int passes, paints;
    };
    Counts OverOneSecond() {
        const int passes = app.IdlePasses(), paints = counter.paints;
        Run(1000);
        return {app.IdlePasses() - passes, counter.paints - paints};
    }
    QPoint At(int x, int y) const {
        return view->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
            .topLeft();
    }
    void Send(QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        QWidget* s = view->viewport();
        // The pointer is where its events say, as for a person: an idle pass reads it.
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

// A sketch clock frames every 16 ms: a few passes per frame at most (about 120 a second),
// never a spin (tens of thousands).
constexpr int kMostPassesWhileClocked = 200;

TEST_F(IdleDriver, AnOpenSketchSleeps) {
    const Counts c = OverOneSecond();
    EXPECT_LE(c.passes, 20); // the main window's one-second timer, the style's animations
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
    EXPECT_LE(still.passes, kMostPassesWhileClocked);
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
    EXPECT_LE(c.passes, kMostPassesWhileClocked);
    EXPECT_LE(c.paints, 6); // the caret's blinks
}

} // namespace
