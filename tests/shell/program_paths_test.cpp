// The slots start-up fills, reached as a user reaches them in the running program: a double
// click on a value, labels shown, dragged and renamed, dialog help, the status line.
#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/objects/expr.h"
#include "engine/objects/measure.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/motion_controller_bar.h"
#include "shell/dialogs/calculator_dialog.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/label_multiple_dialog.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/properties_sheet.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/view_input.h"

#include <QAction>
#include <QCursor>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>
#include <gmock/gmock.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives the started program through its viewport, menus and queued dialog answers, then checks
// the sketch's records, the recorded prompts and the status line. SetUp adds the active document
// and its view to what the base fixture started, and the input helpers send their events through
// that view. Recorded prompts, queued answers and the modified flag outlast a single step, so a
// test clears them just before the action it wants to measure. A test that reopens a file must
// point doc at the new document, and view too if it sends more input, because the helpers read
// both at each call.
struct ProgramPaths : ProgramFixture {
    CBrenmarkDoc* doc = nullptr;
    CKRVView* view = nullptr;
    void SetUp() override {
        ProgramFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this check
        // the next lines would go through a frame or document that may be null.
        if (HasFatalFailure()) return;
        // Drops what start-up recorded, so that a test counts just the prompts it causes itself.
        PortTakeRecordedPrompts();
        doc = app->MainFrame()->ActiveDocument();
        view = doc->GetActiveView();
        ASSERT_NE(view, nullptr);
        QTest::qWait(20);
    }
    void TearDown() override {
        // Takes queued choices until PortChoiceCancel comes back, so that an answer this test left
        // unused does not reach a later one. It runs before the program is taken down.
        while (PortNextChoice() != PortChoiceCancel) {
        }
        ProgramFixture::TearDown();
    }
    // Asked of doc at each call rather than kept, so after a test reopens a file and reassigns
    // doc, Objects and the label checks read the new sketch.
    SketchRecord* Sketch() const { return doc->GetActiveSketch(); }
    QWidget* Surface() const { return view->viewport(); }
    QPoint At(int x, int y) const { return shelltest::DevicePoint(view, x, y); }
    void Move(int x, int y) {
        // Offscreen, a move without a button only arrives as an event sent to the viewport.
        QMouseEvent e(QEvent::MouseMove, QPointF(At(x, y)),
                      Surface()->mapToGlobal(QPointF(At(x, y))), Qt::NoButton, Qt::NoButton, {});
        // sendEvent delivers at once, so an event on the stack is fine here. The processEvents
        // call after it handles whatever the move posted.
        QApplication::sendEvent(Surface(), &e);
        QApplication::processEvents();
    }
    void Click(int x, int y, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(Surface(), Qt::LeftButton, mods, At(x, y));
        QTest::mouseRelease(Surface(), Qt::LeftButton, mods, At(x, y));
        QApplication::processEvents();
    }
    void DoubleClick(int x, int y) {
        shelltest::DoubleClick(Surface(), At(x, y));
        QApplication::processEvents();
    }
    void Drag(int x0, int y0, int x1, int y1) {
        QTest::mousePress(Surface(), Qt::LeftButton, {}, At(x0, y0));
        // Multiplies before dividing, so the last step lands exactly on the end point. A drag by
        // -10 passes through -2, -5, -7 and -10, where dividing first would stop at -8.
        for (int k = 1; k <= 4; ++k) {
            const QPoint p = At(x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4);
            // A move has no button that caused it, hence NoButton. The button held down goes in
            // the next argument, and that is what marks the move as part of a drag.
            QMouseEvent e(QEvent::MouseMove, QPointF(p), Surface()->mapToGlobal(QPointF(p)),
                          Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(Surface(), &e);
        }
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(x1, y1));
        QApplication::processEvents();
    }
    void Choose(int kind) {
        int group = 0, item = 0;
        // A failed assertion leaves this helper only; the calling test goes on with the tool it
        // had.
        ASSERT_TRUE(ToolboxFindTool(kind, &group, &item));
        ToolboxSelectInFront(group, item);
    }
    // Triggers the action without opening its menu, so the command is taken in whatever enabled
    // state it last had. OpenAndChoose is for commands whose state must be brought up to date
    // first.
    void Menu(int row) {
        KrvMenuBar* menus = app->MainFrame()->Menus();
        QAction* a = menus->ActionForItem(menus->ItemForRow(row));
        ASSERT_NE(a, nullptr) << row;
        a->trigger();
        QApplication::processEvents();
    }
    // The event loop as the program runs it, blocking between events so that the idle driver
    // runs (the program's refresh of commands and bars, and the sketch clock).
    static void RunFor(int ms) {
        QEventLoop loop;
        // The timer can fire only once exec is running, so quit always finds a loop to end.
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // As a person drags: the pointer (which the idle passes read too) pauses at each step.
    void DragSlowly(int x0, int y0, int x1, int y1) {
        // The cursor is placed before each event is sent, so that an idle pass during the pause
        // reads the same position as the event carried.
        QCursor::setPos(Surface()->mapToGlobal(At(x0, y0)));
        QTest::mousePress(Surface(), Qt::LeftButton, {}, At(x0, y0));
        // One pause after the press, one after each of the four moves and one after the release: a
        // whole drag takes at least 180 ms.
        RunFor(30);
        for (int k = 1; k <= 4; ++k) {
            const QPoint p = At(x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4);
            QCursor::setPos(Surface()->mapToGlobal(p));
            QMouseEvent e(QEvent::MouseMove, QPointF(p), Surface()->mapToGlobal(QPointF(p)),
                          Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(Surface(), &e);
            RunFor(30);
        }
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(x1, y1));
        RunFor(30);
    }
    // As a person chooses it: its menu opens first, which brings every item up to date.
    void OpenAndChoose(int row) {
        KrvMenuBar* menus = app->MainFrame()->Menus();
        QAction* a = menus->ActionForItem(menus->ItemForRow(row));
        ASSERT_NE(a, nullptr) << row;
        QMenu* menu = nullptr;
        // An action may also sit on objects that are not menus, so the others are passed over. If
        // several menus hold it, the last one found is used.
        for (QObject* o : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) menu = m;
        ASSERT_NE(menu, nullptr) << row;
        // Emits the signal without popping the menu up, which runs the connected updates but does
        // not start a popup. The enabled state is worth checking only after this.
        Q_EMIT menu->aboutToShow();
        ASSERT_TRUE(a->isEnabled()) << row;
        Q_EMIT menu->aboutToHide();
        a->trigger();
        QApplication::processEvents();
    }
    // Returns the objects in the order of the sketch's list, and the tests index the result by
    // order of creation. The pointers belong to the sketch, so they must be fetched again after a
    // document is reopened.
    std::vector<ObjectRecord*> Objects(int kind) const {
        std::vector<ObjectRecord*> out;
        for (ObjectRecord* o = Sketch()->firstObject; o; o = o->next)
            if (o->kind == kind) out.push_back(o);
        return out;
    }
    static QPoint Centre(const ShortRect& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    QString Status() const { return app->MainFrame()->statusBar()->currentMessage(); }
    // Clears the flag so that a later IsModified speaks for the steps since this call and not for
    // the drawing that came before.
    void Unmodified() { DocSetModified(doc->Record(), 0); }
};

// Writes in two passes: the first, without a buffer, gives the length and the second fills a
// string of that size. Both must use the same options or the length would not fit. A length of
// zero or less gives an empty string.
std::string PlainOf(MfsNode* tree) {
    MfsWriteOptions options{};
    options.flags = MfsWritePlain;
    const int n = MfsWrite(tree, nullptr, &options);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) MfsWrite(tree, s.data(), &options);
    return s;
}

// Makes both values through their menu commands, then double-clicks each with the arrow. Exactly
// one recorded dialog per double click, told apart by its title, shows which editor opened.
TEST_F(ProgramPaths, TheArrowsDoubleClickOpensTheEditorOfAValue) {
    // A parameter from Graph > New Parameter, a calculation from Measure > Calculate.
    PortQueueDialogAnswer({true, "", nullptr});
    Menu(CmdGraphNewParameter);
    PortQueueDialogAnswer({true, "", [](void* dialog) {
                               // The void pointer stands for a QDialog, so it is cast back to that
                               // type first and only then down to the real class. Going straight
                               // to the derived class could give a wrong address.
                               auto* d = static_cast<CCalcDialog*>(static_cast<QDialog*>(dialog));
                               // The int cast gives the three list elements one type, which a
                               // braced list in a range-for needs.
                               for (uint16_t t : {1, int(OpPlus), 2})
                                   d->InsertToken(t);
                           }});
    Menu(CmdMeasureCalculate);
    const auto values = Objects(KindCalc);
    ASSERT_EQ(values.size(), 2u);
    QTest::qWait(20);
    // Removes the prompts of the two dialogs above; otherwise the first count in the loop would be
    // three instead of one.
    PortTakeRecordedPrompts();
    const struct {
        ObjectRecord* value;
        const char* editor;
    } cases[] = {{values[0], "Edit Parameter Value"}, {values[1], "Edit Calculation"}};
    for (const auto& c : cases) {
        Choose(ToolTranslateArrow);
        const QPoint at = Centre(c.value->bounds);
        DoubleClick(at.x(), at.y());
        const auto prompts = PortTakeRecordedPrompts();
        ASSERT_EQ(prompts.size(), 1u) << c.editor;
        EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Dialog);
        EXPECT_EQ(prompts[0].title, c.editor);
        EXPECT_TRUE(ObjIsSelected(c.value));
    }
}

TEST_F(ProgramPaths, ShowingMovingAndRenamingLabelsAskToSaveOnClose) {
    // The flag is cleared before each of three edits, so each has to set it by itself: showing a
    // label, dragging it and renaming it.
    Choose(ToolPoint);
    Click(200, 200);
    Click(320, 220);
    const auto points = Objects(KindPoint);
    ASSERT_EQ(points.size(), 2u);
    // The text tool shows the label.
    Unmodified();
    Choose(ToolText);
    Click(200, 200);
    ASSERT_TRUE(LabelIsShown(points[0]));
    EXPECT_TRUE(doc->IsModified());
    // The arrow drags it.
    Unmodified();
    Choose(ToolTranslateArrow);
    ShortRect r{};
    ASSERT_TRUE(LabelRect(points[0], &r));
    const QPoint label = Centre(r);
    const int16_t before = points[0]->label.offsetX;
    Move(label.x(), label.y());
    // A label stays close to its point: moved up and to the left.
    Drag(label.x(), label.y(), label.x() - 12, label.y() - 10);
    EXPECT_NE(points[0]->label.offsetX, before);
    EXPECT_TRUE(doc->IsModified());
    // Display > Label gives both points new names; the dialog shows what they will be.
    Unmodified();
    Menu(CmdEditSelectAll);
    std::string example;
    // Capturing example by reference works because the dialog is answered inside the Menu call
    // below, while the variable is still alive.
    PortQueueDialogAnswer({true, "", [&example](void* dialog) {
                               auto* d = static_cast<CLabelMultipleDialog*>(
                                   static_cast<QDialog*>(dialog));
                               // Selects the old text so that the typed letter replaces it instead
                               // of being added to it.
                               d->edit->selectAll();
                               QTest::keyClicks(d->edit, "P");
                               example = PlainOf(d->example->Text());
                           }});
    Menu(CmdDisplayLabel);
    EXPECT_EQ(example, "Example: P, Q, R, S, T, ...");
    // A set ignores which point got which name, yet still catches a repeated one: two points both
    // named P would leave a single entry.
    std::set<std::string> names;
    for (ObjectRecord* point : points) {
        int n = 0;
        const char* name = LabelGetText(point, LabelLevelAuto, &n);
        names.insert(std::string(name ? name : "", size_t(n)));
    }
    EXPECT_EQ(names, (std::set<std::string>{"P", "Q"}));
    EXPECT_TRUE(doc->IsModified());
    // Closing asks.
    PortTakeRecordedPrompts();
    // Queued before the close, since the question is asked and answered while the window is
    // closing.
    PortQueueChoice(PortChoiceCancel);
    view->window()->close();
    QApplication::processEvents();
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].text.find("Save changes"), std::string::npos) << prompts[0].text;
}

TEST_F(ProgramPaths, ADocumentWithShownLabelsOpensUnmodified) {
    Choose(ToolPoint);
    Click(200, 200);
    Choose(ToolText);
    Click(200, 200);
    ASSERT_TRUE(LabelIsShown(Objects(KindPoint)[0]));
    const QString path = prefs.filePath("labelled.krv");
    // Answers the file name question that DoSaveAs asks, so it must be queued first.
    PortQueueFileName(path.toStdString());
    ASSERT_TRUE(doc->DoSaveAs());
    view->window()->close();
    QApplication::processEvents();
    CBrenmarkDoc* again = app->MainFrame()->OpenDocumentFile(path);
    ASSERT_NE(again, nullptr);
    // Objects below must read the reopened sketch. The view is left as it was because no more
    // input is sent in this test.
    doc = again;
    // Lets the opened window handle its pending events first, so that a change made while showing
    // it would be caught by the check of the flag.
    QApplication::processEvents();
    ASSERT_TRUE(LabelIsShown(Objects(KindPoint)[0]));
    EXPECT_FALSE(again->IsModified());
}

TEST_F(ProgramPaths, DialogHelpButtonsAndF1SayTheHelpIsNotFound) {
    // The answer is false, so the dialog ends as cancelled after the two requests for help, one by
    // mouse and one by F1. Each must raise its own alert.
    PortQueueDialogAnswer({false, "", [](void* dialog) {
                               auto* d = static_cast<CKRVDialog*>(static_cast<QDialog*>(dialog));
                               auto* help = static_cast<QPushButton*>(d->Control(kIdHelp));
                               ASSERT_NE(help, nullptr);
                               QTest::mouseClick(help, Qt::LeftButton);
                               QTest::keyClick(help, Qt::Key_F1);
                           }});
    Menu(CmdGraphNewParameter);
    const auto prompts = PortTakeRecordedPrompts();
    std::vector<PortRecordedPrompt> alerts;
    // The New Parameter dialog is recorded too, so the alerts are picked out before counting.
    for (const PortRecordedPrompt& p : prompts)
        if (p.kind == PortRecordedPrompt::Alert) alerts.push_back(p);
    ASSERT_EQ(alerts.size(), 2u);
    for (const PortRecordedPrompt& a : alerts) {
        EXPECT_EQ(a.title, "Help Not Found");
        EXPECT_EQ(a.code, AlertHelpMissing);
    }
    // The Help menu says the same.
    app->MainFrame()->Menus()->HelpMenu()->actions()[0]->trigger();
    const auto menu = PortTakeRecordedPrompts();
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].title, alerts[0].title);
}

TEST_F(ProgramPaths, TheStatusLineSaysWhatTheArrowWouldDo) {
    Choose(ToolPoint);
    Click(200, 200);
    // Named by its shown label; nothing selected.
    Choose(ToolText);
    Click(200, 200);
    Choose(ToolTranslateArrow);
    // A click on an empty spot clears the selection, so the hint offers Select. After Select All
    // the same hover offers Deselect.
    Click(400, 350);
    Move(201, 201);
    QTest::qWait(10);
    EXPECT_EQ(Status().toStdString(), "Drag or Select Point A");
    // A menu command changes what lies under the pointer held still: the move the window
    // system then sends is reported afresh.
    Menu(CmdEditSelectAll);
    Move(201, 201);
    QTest::qWait(10);
    EXPECT_EQ(Status().toStdString(), "Drag or Deselect Point A");
    Click(400, 350);
    Click(200, 200);
    Move(400, 350);
    QTest::qWait(10);
    EXPECT_EQ(Status().toStdString(), "Selected: Point A");
    // A subscripted label reads as the sketch draws it, as the Properties sheet shows it.
    {
        SketchCurrentScope scope(Sketch());
        LabelSet(Objects(KindPoint).at(0), "t[1]", 1);
    }
    Click(400, 350);
    Move(201, 201);
    QTest::qWait(10);
    EXPECT_EQ(Status(), QString::fromUtf8("Drag or Select Point t\u2081"));
    Click(200, 200);
    Move(400, 350);
    QTest::qWait(10);
    EXPECT_EQ(Status(), QString::fromUtf8("Selected: Point t\u2081"));
}

TEST_F(ProgramPaths, ASlowOperationIsNamedOnTheStatusLineAfterHalfASecond) {
    BusyTracker* busy = nullptr;
    ASSERT_TRUE(PortBeginBusy(1, 10, false, &busy));
    PortPollBusy(0, busy);
    EXPECT_NE(Status(), "Opening...");
    // Waits 50 ms past the half second. The message is looked for after another poll, and the
    // first poll showed that an early one leaves the line alone.
    QTest::qWait(550);
    PortPollBusy(1, busy);
    EXPECT_EQ(Status(), "Opening...");
    PortEndBusy(busy);
    EXPECT_NE(Status(), "Opening...");
}

// What shows a name only reads it: the Motion Controller's target caption names a selected or
// dragged triangle interior by its vertices' labels without giving it a label of its own.
TEST_F(ProgramPaths, ShowingAnInteriorsNameNeverRenamesIt) {
    const int at[3][2] = {{200, 150}, {380, 170}, {260, 330}};
    Choose(ToolPoint);
    for (auto& p : at)
        Click(p[0], p[1]);
    // The text tool shows the vertices' labels A, B, C; Display > Label renames A and B.
    Choose(ToolText);
    for (auto& p : at)
        Click(p[0], p[1]);
    Choose(ToolTranslateArrow);
    Click(500, 420);
    // A and B are selected and C is not, so the renaming gives P and Q and leaves C. That is where
    // the name PQC comes from.
    Click(at[0][0], at[0][1]);
    Click(at[1][0], at[1][1], Qt::ShiftModifier);
    PortQueueDialogAnswer({true, "", [](void* dialog) {
                               auto* d = static_cast<CLabelMultipleDialog*>(
                                   static_cast<QDialog*>(dialog));
                               d->edit->selectAll();
                               QTest::keyClicks(d->edit, "P");
                           }});
    Menu(CmdDisplayLabel);
    Menu(CmdEditSelectAll);
    OpenAndChoose(CmdConstructInterior);
    ASSERT_EQ(Objects(KindPolygon).size(), 1u);
    // The centroid of the three vertices, rounded: (200 + 380 + 260) / 3 = 280 and (150 + 170 +
    // 330) / 3 = 216.7. It lies well away from the edges and points, so a click there picks the
    // interior.
    const QPoint inside(280, 217);
    // Clicks the empty spot first so that the second click selects the interior from a clean
    // state. RunFor then lets the idle driver refresh the commands and the bar.
    auto selectInterior = [&] {
        Click(500, 420);
        Click(inside.x(), inside.y());
        RunFor(50);
    };
    selectInterior();
    OpenAndChoose(CmdMeasureArea);
    selectInterior();
    OpenAndChoose(CmdMeasurePerimeter);
    ASSERT_EQ(Objects(KindMeasure).size(), 2u);
    CMotionControllerBar* bar = app->MainFrame()->MotionBar();
    // Chosen only when the bar is hidden, so that a bar already showing is left as it is.
    if (!bar->isVisible()) Menu(CmdDisplayMotionController);
    ASSERT_TRUE(bar->isVisible());

    // A copy, not a reference, so that it keeps the values from before the interior's name is
    // shown anywhere. Giving the interior a label of its own would move the counter on, which
    // expectNames would see.
    const LabelCounter counter = Sketch()->labelCounters[LabelClassOf(Objects(KindPolygon)[0])];
    auto expectNames = [&](const char* when) {
        SketchCurrentScope scope(Sketch());
        ObjectRecord* interior = Objects(KindPolygon).at(0);
        int n = 0;
        const char* text = LabelText(interior, &n);
        EXPECT_EQ(std::string(text, size_t(n)), "PQC") << when;
        // A level above LabelLevelFromParents would mean that the interior had stopped taking its
        // name from its vertices, even if the text still read the same.
        EXPECT_LE(interior->label.level, LabelLevelFromParents) << when;
        EXPECT_TRUE(LabelIsShown(interior)) << when;
        const auto measures = Objects(KindMeasure);
        ASSERT_EQ(measures.size(), 2u) << when;
        const char* names[2] = {"Area Triangle PQC =", "Perimeter Triangle PQC ="};
        for (int i = 0; i < 2; ++i) {
            const std::string shown = PlainOf(MeasureDataOf(measures[i])->text.tree);
            // rfind from position 0 tests for a prefix, so the number after the equals sign does
            // not matter and may change with the sketch.
            EXPECT_EQ(shown.rfind(names[i], 0), 0u) << when << ": " << shown;
        }
        const LabelCounter& now = Sketch()->labelCounters[LabelClassOf(interior)];
        EXPECT_EQ(now.position, counter.position) << when;
        EXPECT_EQ(now.subscript, counter.subscript) << when;
    };
    expectNames("built");
    // Selected, then dragged, with the bar naming it.
    selectInterior();
    EXPECT_EQ(bar->TargetButton()->text().toStdString(), "Target: Triangle PQC");
    EXPECT_EQ(PropsSheetTitle(Objects(KindPolygon)[0]).toStdString(), "Properties of Triangle PQC");
    // The hover hint or, with the pointer elsewhere, the selection's prompt: both name it.
    EXPECT_THAT(Status().toStdString(),
                ::testing::AnyOf("Drag or Deselect Triangle PQC", "Selected: Triangle PQC"));
    expectNames("selected");
    // Position before the drag, for two checks: the vertex must follow the interior by 40 in x,
    // and Undo must bring it back.
    const GeomPoint before = PointPosition(Objects(KindPoint)[0]);
    DragSlowly(inside.x(), inside.y(), inside.x() + 40, inside.y() + 30);
    EXPECT_NEAR(PointPosition(Objects(KindPoint)[0]).x, before.x + 40, 0.5);
    expectNames("dragged");
    Menu(CmdEditUndo);
    EXPECT_NEAR(PointPosition(Objects(KindPoint)[0]).x, before.x, 0.5);
    expectNames("undone");
    // The file keeps the names; the reopened interior, selected and dragged, keeps them too.
    const QString path = prefs.filePath("interior.krv");
    PortQueueFileName(path.toStdString());
    ASSERT_TRUE(doc->DoSaveAs());
    view->window()->close();
    QApplication::processEvents();
    // Both doc and view must follow the reopened document, as the clicks and drags below go
    // through view. The bar belongs to the frame and the counter is a copy, so those two stay
    // usable.
    doc = app->MainFrame()->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    view = doc->GetActiveView();
    QTest::qWait(20);
    // Checked before any input, so that a name lost in the file is told apart from one lost by
    // selecting or dragging.
    expectNames("reopened");
    selectInterior();
    EXPECT_EQ(bar->TargetButton()->text(), "Target: Triangle PQC");
    DragSlowly(inside.x(), inside.y(), inside.x() + 40, inside.y() + 30);
    expectNames("reopened and dragged");
}

} // namespace
