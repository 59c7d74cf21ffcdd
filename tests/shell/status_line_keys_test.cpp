// The status line and the arrow keys in the running program, as a person uses them: the line
// follows the front document at once, and a held arrow is one undo step however its repeats
// come.
#include "engine/core/document.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/motion/motion.h"
#include "engine/objects/point.h"
#include "platform/qt/port_keys.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/test_objects.h"

#include <QAction>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test starts with the main window active, the front view focused and the pointer parked on
// the status bar, so that no object under the pointer colours the first status text.
struct FrontFeedback : ProgramFixture {
    CMainFrame* frame = nullptr;
    void SetUp() override {
        ProgramFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the lines below would go on with a program that did not start properly.
        if (HasFatalFailure()) return;
        frame = app->MainFrame();
        QApplication::setActiveWindow(frame);
        View()->setFocus();
        Away();
        Settle();
    }
    void TearDown() override {
        // Held arrow keys, queued choices and recorded prompts live outside the fixture, so they
        // are cleared here to keep them from the next test. The loop takes choices until Cancel
        // comes back.
        PortClearArrowKeys();
        while (PortNextChoice() != PortChoiceCancel) {
        }
        PortTakeRecordedPrompts();
        ProgramFixture::TearDown();
    }
    // Document, view and sketch are looked up afresh at each call, because the tests open, switch
    // and close documents. A stored pointer would go on naming the earlier one.
    CBrenmarkDoc* Doc() const { return frame->ActiveDocument(); }
    CKRVView* View() const { return Doc()->GetActiveView(); }
    SketchRecord* Sketch() const { return Doc()->GetActiveSketch(); }
    // Runs the event loop as the program does, so that its idle driver runs when it waits.
    static void Wait(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    static void Settle() { Wait(30); }
    // Reads through the frame alone, so it also works once the last document is closed. Settling
    // first lets the idle work bring the line up to date.
    std::string Status() const {
        Settle();
        return frame->statusBar()->currentMessage().toStdString();
    }
    int Records() const { return testsupport::UndoStepCount(Sketch()); }
    // The new point becomes the whole selection: clearing before adding is what makes the line say
    // "1 Point" even when earlier points are still in the sketch.
    ObjectRecord* NewPoint(double x, double y) {
        SketchCurrentScope scope(Sketch());
        int16_t code = 0;
        ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(o, x, y, 1, nullptr, 0);
        ObjUpdate(o, nullptr, 1);
        SelClear();
        SelAdd(o);
        return o;
    }
    // The pointer over a sketch point of the front view, as the window system puts it there.
    void Hover(int x, int y) {
        QWidget* s = View()->viewport();
        const QPoint at =
            View()
                ->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
                .topLeft();
        // The cursor is moved and a matching move event is sent as well, so that code asking for
        // the cursor position and code handling the event get the same place.
        QCursor::setPos(s->mapToGlobal(at));
        QMouseEvent e(QEvent::MouseMove, QPointF(at), s->mapToGlobal(QPointF(at)), Qt::NoButton,
                      Qt::NoButton, {});
        QApplication::sendEvent(s, &e);
    }
    // The pointer on the status bar, off every sketch.
    void Away() {
        QCursor::setPos(frame->statusBar()->mapToGlobal(frame->statusBar()->rect().center()));
    }
    void Keys(QKeySequence keys) {
        View()->setFocus();
        QTest::keySequence(View(), keys);
        Settle();
    }
    // The event goes straight to the view and is handled before this returns. The caller picks the
    // timestamp and the repeat mark, so key timing can be described independently of the real time
    // that passes.
    void Key(QEvent::Type type, int key, bool autoRepeat, quint64 timestamp) {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
        e.setTimestamp(timestamp);
        QApplication::sendEvent(View(), &e);
    }
};

// Right after each step, the line tells of the front document as it is then.
TEST_F(FrontFeedback, TheStatusLineFollowsTheFrontDocumentAtOnce) {
    NewPoint(200, 150);
    EXPECT_EQ(Status(), "Selected: 1 Point");
    // Kept before Ctrl+N brings another window to the front, so that a later step can return to
    // this one.
    QMdiSubWindow* firstWindow = frame->mdiArea()->activeSubWindow();
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* shown;
    };
    // These steps form a chain: each starts from the state the one before it left, so they can't
    // be reordered or run alone. Hovering at (200, 150), for example, relies on the first document
    // being back in front with its point there.
    const Case cases[] = {
        {"Ctrl+N: the new document has nothing selected",
         [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_N)); }, ""},
        {"the first document back in front",
         [&] {
             frame->mdiArea()->setActiveSubWindow(firstWindow);
             Settle();
         },
         "Selected: 1 Point"},
        {"a selected point under the pointer",
         [&] {
             View()->setFocus();
             Hover(200, 150);
         },
         "Drag or Deselect Point "},
        {"Escape deselects it: still under the pointer", [&] { Keys(Qt::Key_Escape); },
         "Drag or Select Point "},
        {"a point made and nudged with the pointer elsewhere",
         [&] {
             // With the pointer still over the first point, the line would speak of that point
             // instead of the selection.
             Away();
             NewPoint(300, 200);
             Key(QEvent::KeyPress, Qt::Key_Right, false, 1000);
             Key(QEvent::KeyRelease, Qt::Key_Right, false, 1060);
             // The nudge counts as finished only some time after the key is released. Waiting past
             // that settle time lets the motion end before the line is read and before the next
             // step undoes it.
             Wait(kArrowSettleMs + 200);
             ASSERT_FALSE(MotionDragActive());
         },
         "Selected: 1 Point"},
        {"Undo of the nudge", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_Z)); },
         "Selected: 1 Point"},
        {"Escape with the pointer elsewhere", [&] { Keys(Qt::Key_Escape); }, ""},
        {"the last document closed from the File menu",
         [&] {
             QAction* close = nullptr;
             // The action is found by its shortcut, Ctrl+W, so the menu's wording doesn't matter.
             for (QAction* a : frame->findChildren<QAction*>())
                 if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W))) close = a;
             ASSERT_NE(close, nullptr);
             // Marked as unmodified, the documents have no changes to be asked about when they
             // close.
             for (CBrenmarkDoc* d : frame->Documents())
                 DocSetModified(d->Record(), 0);
             while (!frame->Documents().empty()) {
                 const size_t n = frame->Documents().size();
                 close->trigger();
                 Settle();
                 // Every pass must close at least one document; otherwise the loop would never
                 // end.
                 ASSERT_LT(frame->Documents().size(), n);
             }
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.action();
        EXPECT_EQ(Status(), c.shown);
    }
}

// A held arrow nudges as one movement whatever the timing of its repeats: marked as repeats,
// late, with a long gap while held, or as a release and a press that came apart; two taps are
// two movements.
TEST_F(FrontFeedback, AHeldArrowIsOneUndoStepHoweverItsRepeatsCome) {
    using T = QEvent::Type;
    constexpr T P = QEvent::KeyPress, R = QEvent::KeyRelease;
    // The timestamp is what the event claims, while waitAfter is the real delay in milliseconds
    // before the next event. The two may disagree, and that is how late delivery is imitated.
    struct Event {
        T type;
        bool autoRepeat;
        quint64 timestamp;
        int waitAfter;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        int steps;
    };
    // One real press, then four pairs of release and press marked as repeats, stamped 1350, 1390,
    // 1430 and 1470. After the third pair the wait is 450 ms instead of 40, so the last pair
    // arrives late although its stamp is on time.
    std::vector<Event> marked{{P, false, 1000, 350}};
    for (int i = 0; i < 4; ++i) {
        marked.push_back({R, true, quint64(1350 + 40 * i), 0});
        marked.push_back({P, true, quint64(1350 + 40 * i), i == 2 ? 450 : 40});
    }
    marked.push_back({R, false, 2200, 0});
    // In the row that came apart, the release and the next press both carry 1400, though 150 ms
    // really pass between them: still one hold. The two taps are stamped 1050 and 1170, a true
    // gap, so they make two steps.
    const Case cases[] = {
        {"repeats marked as such, one of them late", marked, 1},
        {"presses only marked as repeats, with a long gap",
         {{P, false, 1000, 350},
          {P, true, 1350, 40},
          {P, true, 1390, 600},
          {P, true, 1990, 40},
          {R, false, 2030, 0}},
         1},
        {"a repeat whose release and press came apart",
         {{P, false, 1000, 400},
          {R, false, 1400, 150},
          {P, false, 1400, 100},
          {R, true, 1650, 0},
          {P, true, 1650, 60},
          {R, false, 1710, 0}},
         1},
        {"two taps",
         {{P, false, 1000, 50}, {R, false, 1050, 120}, {P, false, 1170, 50}, {R, false, 1220, 0}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord* p = NewPoint(200, 150);
        View()->setFocus();
        // Counted after the point is made, so that its creation is not taken for a step of the
        // nudge.
        const int records = Records();
        for (const Event& e : c.events) {
            Key(e.type, Qt::Key_Right, e.autoRepeat, e.timestamp);
            if (e.waitAfter) Wait(e.waitAfter);
        }
        Wait(kArrowSettleMs + 150);
        EXPECT_FALSE(MotionDragActive());
        EXPECT_EQ(Records(), records + c.steps);
        const double moved = PointPosition(p).x - 200;
        // Each one-step row has at least three presses and the taps have two, so this demands
        // about one unit per press. It shows that the repeats really moved the point and were not
        // merely swallowed.
        EXPECT_GE(moved, c.steps == 1 ? 3 : 2);
        SketchCurrentScope scope(Sketch());
        // Undoing exactly the expected number of steps must bring the point back to 200. If a hold
        // were split into several steps, one undo would leave it part of the way.
        for (int i = 0; i < c.steps; ++i)
            ASSERT_EQ(UndoStep(1), 0);
        EXPECT_DOUBLE_EQ(PointPosition(p).x, 200);
    }
}

} // namespace
