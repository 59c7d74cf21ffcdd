// Work that lets events through while it runs (Undo All, Redo All, All Steps, a dialog that
// picks in the sketch, the progress windows of opening and printing, printing from Print
// Preview) against what a person may do meanwhile: close, new, open, switch page, switch
// document, delete, quit. The program as its start-up builds it, offscreen. What would close,
// open or switch documents or pages waits for the work to end, presses and keys in its windows
// are refused, and the work does all it would have done undisturbed.
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "platform/qt/busy_record.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_pump.h"
#include "platform/qt/unattended.h"
#include "shell/app/child_frame.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/script_view_bar.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/progress_dialog.h"
#include "shell/print/print_preview.h"
#include "tests/shell/pdf_tools.h"
#include "tests/shell/program_fixture.h"

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <tuple>

namespace {

enum class Loop {
    UndoAll,
    RedoAll,
    AllSteps,
    PickingDialog,
    OpenProgress,
    PrintProgress,
    PreviewPrint
};
enum class Act { Close, New, Open, SwitchPage, SwitchDocument, Delete, Quit, CloseBox };

const char* Name(Loop l) {
    static const char* names[] = {"UndoAll",      "RedoAll",       "AllSteps",    "PickingDialog",
                                  "OpenProgress", "PrintProgress", "PreviewPrint"};
    return names[int(l)];
}
const char* Name(Act a) {
    static const char* names[] = {"Close",          "New",    "Open", "SwitchPage",
                                  "SwitchDocument", "Delete", "Quit", "CloseBox"};
    return names[int(a)];
}

// The program's own event loop for a while: it waits for events as the program does, which is
// when the idle pass comes, and windows closed meanwhile are deleted.
void RunEventLoop(int milliseconds) {
    for (int i = 0; i < 2; ++i) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds / 2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

int CountObjects(SketchRecord* page) {
    int n = 0;
    for (ObjectRecord* o = page ? page->firstObject : nullptr; o; o = o->next)
        ++n;
    return n;
}

ObjectRecord* NewPoint(double x, double y, const char* label = nullptr) {
    int16_t code = 0;
    ObjectRecord* o = ObjCreate(0, nullptr, 0, 0, 1, 0, &code);
    PointSetPosition(o, x, y, 1, nullptr, 0);
    if (label) LabelSet(o, label, 0);
    return o;
}

// A document of the given number of points, written where a command or a loop opens it.
void WriteDocument(const QString& path, int points) {
    DocumentRecord* d = nullptr;
    ASSERT_EQ(DocCreate(&d, nullptr), 0);
    SketchRecord* page = nullptr;
    ASSERT_EQ(DocAddPage(d, &page, DocArrayPages, nullptr), 0);
    {
        SketchCurrentScope scope(page);
        for (int i = 0; i < points; ++i)
            NewPoint(20 + (i % 20) * 15, 20 + (i / 20) * 15);
    }
    ASSERT_EQ(DocSaveFile(QFile::encodeName(path).constData(), d, 0), 0);
    DocFree(d);
}

struct WorkLoops : ProgramFixture, ::testing::WithParamInterface<std::tuple<Loop, Act>> {
    CMainFrame* frame = nullptr;
    CBrenmarkDoc* a = nullptr; // the document the work is on
    CBrenmarkDoc* b = nullptr; // another one behind it
    QString other, big, pdf;

    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        PortTakeRecordedPrompts();
        frame = app->MainFrame();
        // The pointer away from the windows: over a sketch, the point tool's floating point
        // would join the objects counted (an earlier test may have left it anywhere).
        QCursor::setPos(frame->frameGeometry().bottomRight() + QPoint(40, 40));
        a = frame->ActiveDocument();
        // A second page to switch to, and a second document to switch to.
        SketchRecord* page = nullptr;
        ASSERT_EQ(DocAddPage(a->Record(), &page, DocArrayPages, a), 0);
        a->RefreshPageTabs();
        b = frame->OnFileNew();
        ASSERT_NE(b, nullptr);
        // Both have changes to save: quitting asks.
        DocSetModified(a->Record(), 1);
        DocSetModified(b->Record(), 1);
        Activate(a);
        other = prefs.filePath("other.krv");
        big = prefs.filePath("big.krv");
        pdf = prefs.filePath("printed.pdf");
        ASSERT_NO_FATAL_FAILURE(WriteDocument(other, 1));
        ASSERT_NO_FATAL_FAILURE(WriteDocument(big, 300));
    }
    void TearDown() override {
        PortBusyWindowAfter(-1);
        CmdSetShiftState(0);
        ScriptShow(nullptr, nullptr);
        // Answers left over (Cancel among them) would answer the next test's questions.
        for (int i = 0; i < 8; ++i)
            PortNextChoice();
        while (!PortNextFileName().empty()) {
        }
        for (PortDialogAnswer d = PortNextDialogAnswer(); d.ok || d.act;
             d = PortNextDialogAnswer()) {
        }
        ProgramFixture::TearDown();
    }

    void Activate(CBrenmarkDoc* d) {
        frame->mdiArea()->setActiveSubWindow(ChildFrameOf(d->GetActiveView()));
        QApplication::processEvents();
        ASSERT_EQ(frame->ActiveDocument(), d);
    }
    SketchRecord* Page() const { return a->GetActiveSketch(); }
    QWidget* Surface() const { return a->GetActiveView()->viewport(); }
    void Click(int x, int y) {
        const QPoint at =
            a->GetActiveView()
                ->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
                .topLeft();
        QTest::mousePress(Surface(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // Points made as a person makes them: the point tool and a click for each.
    void ClickPoints(int n) {
        int group = 0, item = 0;
        ASSERT_TRUE(ToolboxFindTool(ToolPoint, &group, &item));
        ToolboxSelectInFront(group, item);
        for (int i = 0; i < n; ++i)
            Click(60 + 40 * i, 80);
        ASSERT_EQ(CountObjects(Page()), n);
    }
    // The menu item of a command row, as a menu choice or its key runs it.
    void Trigger(int row) {
        KrvMenuBar* menus = frame->Menus();
        QAction* action = menus->ActionForItem(menus->ItemForRow(row));
        ASSERT_NE(action, nullptr) << row;
        // The items show what the commands may do now, as when the menu opens or a key is
        // pressed.
        {
            SketchCurrentScope scope(FrontSketch);
            CmdFlushRefresh();
        }
        action->trigger();
    }
    // The Undo or Redo item with Shift held: Undo All, Redo All.
    void TriggerAll(int row) {
        CmdSetShiftState(1);
        Trigger(row);
        CmdSetShiftState(0);
    }
    // A tool of the document's own (three points, two segments) and three points of the page
    // selected to apply it to step by step, the Script View showing it.
    void PrepareSteps() {
        {
            SketchCurrentScope scope(Page());
            ObjectRecord* p = NewPoint(50, 50, "A");
            ObjectRecord* q = NewPoint(150, 50, "B");
            ObjectRecord* r = NewPoint(100, 150, "C");
            SelClear();
            for (ObjectRecord* o : {p, q, r})
                SelAdd(o);
            for (auto [s, t] : {std::pair{p, q}, {q, r}}) {
                PtrList parents = 0;
                PtrListNew(2, 2, &parents);
                PtrListItems(parents)[0] = s;
                PtrListItems(parents)[1] = t;
                int16_t code = 0;
                ObjectRecord* segment = ObjCreate(2, nullptr, parents, 0, 1, 0, &code);
                ObjUpdate(segment, nullptr, 1);
                SelAdd(segment);
            }
            PortQueueDialogAnswer({true, "Vee", nullptr});
            ToolCreateFromSelection();
            ToolSelectKind(ToolTranslateArrow);
            SelClear();
            for (ObjectRecord* o :
                 {NewPoint(300, 50, "P"), NewPoint(400, 50, "Q"), NewPoint(350, 150, "R")})
                SelAdd(o);
            ScriptRefresh();
        }
        PortShowScriptBar(true);
        frame->ScriptBar()->RefreshStepControls();
        ASSERT_TRUE(frame->ScriptBar()->AllButton()->isVisible());
    }

    // What the loop needs before it starts; what it leaves when it has run undisturbed.
    void Prepare(Loop loop) {
        switch (loop) {
        case Loop::UndoAll:
            ClickPoints(6);
            break;
        case Loop::RedoAll:
            ClickPoints(6);
            for (int i = 0; i < 6; ++i)
                Trigger(CmdEditUndo);
            ASSERT_EQ(CountObjects(Page()), 0);
            break;
        case Loop::AllSteps:
            PrepareSteps();
            break;
        case Loop::PickingDialog: {
            ClickPoints(1);
            SketchCurrentScope scope(Page());
            SelClear();
            SelAdd(Page()->firstObject);
            break;
        }
        case Loop::OpenProgress:
            PortBusyWindowAfter(0);
            break;
        case Loop::PrintProgress:
        case Loop::PreviewPrint:
            ClickPoints(2);
            PortBusyWindowAfter(0);
            PortQueueFileName(pdf.toStdString());
            if (loop == Loop::PreviewPrint)
                PortQueueDialogAnswer({true, "", [](void* preview) {
                                           static_cast<CKrvPreview*>(preview)->OnPrint();
                                       }});
            break;
        }
    }
    void Run(Loop loop) {
        switch (loop) {
        case Loop::UndoAll:
            TriggerAll(CmdEditUndo);
            break;
        case Loop::RedoAll:
            TriggerAll(CmdEditRedo);
            break;
        case Loop::AllSteps:
            QTest::mouseClick(frame->ScriptBar()->AllButton(), Qt::LeftButton);
            break;
        case Loop::PickingDialog:
            // Transform > Translate, its dialog shown and run as for a person (it picks in the
            // sketch); the action done meanwhile closes it with Cancel.
            PortSetUnattended(false);
            Trigger(CmdTransformTranslate);
            PortSetUnattended(true);
            break;
        case Loop::OpenProgress:
            opened = frame->OpenDocumentFile(big);
            break;
        case Loop::PrintProgress:
            Trigger(CmdFilePrint);
            break;
        case Loop::PreviewPrint:
            Trigger(CmdFilePrintPreview);
            break;
        }
    }
    void ExpectDone(Loop loop, int objectsBefore) {
        switch (loop) {
        case Loop::UndoAll:
            EXPECT_EQ(CountObjects(Page()), 0);
            EXPECT_EQ(Page()->undoLast, nullptr);
            break;
        case Loop::RedoAll:
            EXPECT_EQ(CountObjects(Page()), 6);
            EXPECT_EQ(Page()->undoRedo, nullptr);
            break;
        case Loop::AllSteps:
            EXPECT_EQ(CountObjects(Page()), objectsBefore + 2); // the tool's two segments
            break;
        case Loop::PickingDialog:
            EXPECT_EQ(CountObjects(Page()), objectsBefore); // cancelled
            break;
        case Loop::OpenProgress:
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(CountObjects(opened->GetActiveSketch()), 300);
            break;
        case Loop::PrintProgress:
        case Loop::PreviewPrint:
            EXPECT_EQ(pdftest::PdfPages(pdf), 1);
            break;
        }
    }

    // Done while the loop runs, from a timer of the event loop it lets through.
    void Inject(Act act) {
        switch (act) {
        case Act::Close:
            Trigger(CmdFileClose);
            break;
        case Act::New:
            Trigger(CmdFileNewSketch);
            break;
        case Act::Open:
            Trigger(CmdFileOpen);
            break;
        case Act::SwitchPage:
            ChildFrameOf(a->GetActiveView())->Splitter()->Tabs()->setCurrentIndex(1);
            break;
        case Act::SwitchDocument:
            frame->mdiArea()->setActiveSubWindow(ChildFrameOf(b->GetActiveView()));
            break;
        case Act::Delete:
            QTest::keyClick(a->GetActiveView(), Qt::Key_Delete);
            break;
        case Act::Quit:
            Trigger(CmdFileQuit);
            break;
        case Act::CloseBox:
            frame->close();
            break;
        }
    }

    CBrenmarkDoc* opened = nullptr;
};

TEST_P(WorkLoops, WhatChangesDocumentsWaitsAndTheWorkEndsAsItWould) {
    const auto [loop, act] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(loop));
    switch (act) {
    case Act::Close:
        PortQueueChoice(PortChoiceNo);
        break;
    case Act::Open:
        PortQueueFileName(other.toStdString());
        break;
    case Act::Quit:
    case Act::CloseBox:
        for (int i = 0; i < 4; ++i)
            PortQueueChoice(PortChoiceCancel);
        break;
    default:
        break;
    }
    {
        SketchCurrentScope scope(Page());
        if (act == Act::Delete && loop != Loop::AllSteps && Page()->firstObject)
            SelAdd(Page()->firstObject);
    }
    const int documentsBefore = int(frame->Documents().size());
    const int objectsBefore = CountObjects(Page());
    bool injected = false, duringWork = false;
    QTimer::singleShot(0, frame, [&] {
        injected = true;
        duringWork = PortWorkUnderWay();
        Inject(act);
        if (loop == Loop::PickingDialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CKRVDialog*>(w); d && d->isVisible()) d->reject();
    });
    PortTakeRecordedPrompts();
    Run(loop);

    // The loop has returned: it did all its work, and nothing of what was done meanwhile has
    // happened yet.
    ASSERT_TRUE(injected) << "the loop let no events through";
    EXPECT_TRUE(duringWork);
    EXPECT_FALSE(PortWorkUnderWay());
    ASSERT_NO_FATAL_FAILURE(ExpectDone(loop, objectsBefore));
    const int documentsAtEnd = int(frame->Documents().size());
    EXPECT_EQ(documentsAtEnd, documentsBefore + (loop == Loop::OpenProgress ? 1 : 0));
    const int objectsAtEnd = CountObjects(Page());
    const int pageAtEnd = DocCurrentPageIndex(a->Record());
    EXPECT_EQ(pageAtEnd, 0);
    bool asked = false;
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        asked = asked || p.kind == PortRecordedPrompt::Question;
    EXPECT_FALSE(asked) << "a question came during the work";

    // Then what waited runs, as if it came now.
    QPointer<CMainFrame> alive(frame);
    QPointer<CBrenmarkDoc> stillA(a);
    RunEventLoop(200);
    ASSERT_TRUE(alive);
    const int documents = int(frame->Documents().size());
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        asked = asked || (p.kind == PortRecordedPrompt::Question &&
                          p.text.find("Save changes") != std::string::npos);
    switch (act) {
    case Act::Close:
        EXPECT_EQ(documents, documentsAtEnd - 1);
        break;
    case Act::New:
        EXPECT_EQ(documents, documentsAtEnd + 1);
        break;
    case Act::Open: {
        EXPECT_EQ(documents, documentsAtEnd + 1);
        bool found = false;
        for (CBrenmarkDoc* d : frame->Documents())
            found = found || d->PathName() == QFileInfo(other).absoluteFilePath();
        EXPECT_TRUE(found);
        break;
    }
    case Act::SwitchPage:
        ASSERT_TRUE(stillA);
        EXPECT_EQ(DocCurrentPageIndex(a->Record()), 1);
        break;
    case Act::SwitchDocument:
        // The window chosen comes to the front after the work, unless another window has
        // been activated since: the document the work opened, or the one its progress window
        // gave the activation back to.
        if (loop < Loop::OpenProgress) {
            EXPECT_EQ(frame->ActiveDocument(), b);
        }
        break;
    case Act::Delete:
        // A key in the sketch is refused while the work runs.
        ASSERT_TRUE(stillA);
        EXPECT_EQ(CountObjects(Page()), objectsAtEnd);
        break;
    case Act::Quit:
    case Act::CloseBox:
        // Quitting still asks to save; cancelled, the program stays with its documents.
        EXPECT_TRUE(asked);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(documents, documentsAtEnd);
        break;
    }
    if (stillA && act != Act::SwitchPage) {
        EXPECT_EQ(DocCurrentPageIndex(a->Record()), pageAtEnd);
    }
    // Whatever window is in front, its document is the active one and its page the engine's
    // front sketch.
    ASSERT_NE(frame->ActiveDocument(), nullptr);
    auto* front = qobject_cast<CChildFrame*>(frame->mdiArea()->currentSubWindow());
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->Document(), frame->ActiveDocument());
    EXPECT_EQ(FrontSketch, frame->ActiveDocument()->GetActiveSketch());
}

// Escape still ends Undo All after the step under way: the hold leaves the loop its own key.
TEST_F(WorkLoops, EscapeStillEndsUndoAll) {
    ASSERT_NO_FATAL_FAILURE(ClickPoints(6));
    QTimer::singleShot(0, frame, [this] { QTest::keyClick(a->GetActiveView(), Qt::Key_Escape); });
    TriggerAll(CmdEditUndo);
    const int left = CountObjects(Page());
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 6);
    RunEventLoop(100);
    EXPECT_EQ(CountObjects(Page()), left);
}

// A progress window opened over a modal dialog (printing from Print Preview) takes its input:
// Cancel can be pressed, while the dialog behind it waits.
TEST_F(WorkLoops, AProgressWindowOverAModalDialogCanBeCancelled) {
    QDialog preview(frame);
    preview.setWindowModality(Qt::ApplicationModal);
    preview.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &preview);
    PortSetProgressContinue(true);
    PortProgressWindow* window = nullptr;
    PortOpenProgress(&window, "Printing...", 10, true);
    ASSERT_NE(window, nullptr);
    auto* progress = qobject_cast<CProgressDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(PortWorkUnderWay());
    QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(PortProgressContinue());
    PortCloseProgress(window);
    EXPECT_FALSE(PortWorkUnderWay());
    EXPECT_EQ(QApplication::activeModalWidget(), &preview);
}

// Should the sketch a loop polls on go during a pass all the same, the poll says so and the
// loop ends instead of reaching into it.
TEST(WorkPass, APollWhoseSketchWentDuringItInterruptsTheLoop) {
    SketchRecord* sketch = SketchCreate(64, nullptr);
    ASSERT_NE(sketch, nullptr);
    SketchRecord* previous = SketchSetCurrent(sketch);
    EXPECT_FALSE(PortUserInterrupted(PortInterruptEscape));
    QTimer::singleShot(0, [sketch] { SketchDestroy(sketch); });
    EXPECT_TRUE(PortUserInterrupted(PortInterruptEscape));
    EXPECT_EQ(CurrentSketch, nullptr);
    SketchSetCurrent(previous);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLoopAgainstEveryAct, WorkLoops,
    ::testing::Combine(::testing::Values(Loop::UndoAll, Loop::RedoAll, Loop::AllSteps,
                                         Loop::PickingDialog, Loop::OpenProgress,
                                         Loop::PrintProgress, Loop::PreviewPrint),
                       ::testing::Values(Act::Close, Act::New, Act::Open, Act::SwitchPage,
                                         Act::SwitchDocument, Act::Delete, Act::Quit,
                                         Act::CloseBox)),
    [](const ::testing::TestParamInfo<std::tuple<Loop, Act>>& info) {
        return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param));
    });

} // namespace
