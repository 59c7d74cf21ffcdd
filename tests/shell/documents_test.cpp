// The program's windows on the real widgets, offscreen: documents made, saved, opened and
// closed through the engine, page tabs, titles and the menus built from the description.
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "shell/app/child_frame.h"
#include "shell/app/doc_manager.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/app/single_instance.h"
#include "tests/shell/frame_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

struct ShellFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override { shelltest::ShowFrame(frame); }
    void TearDown() override {
        frame.reset();
        while (PortNextChoice() != PortChoiceCancel) {
        }
        while (!PortNextFileName().empty()) {
        }
    }
    QString Path(const char* name) const { return dir.filePath(name); }
    static void Settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    std::vector<PortRecordedPrompt> Questions() {
        std::vector<PortRecordedPrompt> q;
        for (auto& p : PortTakeRecordedPrompts())
            if (p.kind == PortRecordedPrompt::Question) q.push_back(p);
        return q;
    }
};

TEST_F(ShellFixture, NewDocumentPaintsItsPageFromTheBackBuffer) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Title().startsWith("Untitled "));
    ASSERT_EQ(DocPageCount(d->Record()), 1);
    EXPECT_EQ(frame->ActiveDocument(), d);
    EXPECT_EQ(FrontSketch, d->GetActiveSketch());
    CKRVView* v = d->GetActiveView();
    ASSERT_NE(v, nullptr);
    QTest::qWait(20);
    const QImage* back = v->BackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), v->viewport()->size());
    // The page is erased in its background colour, white by default.
    EXPECT_EQ(QColor(back->pixel(5, 5)), QColor(Qt::white));
    EXPECT_FALSE(d->IsModified());
}

// A document of every production paints its objects; with two pages more it is left in the
// test output for a person to open in the program.
TEST_F(ShellFixture, AnOpenedDocumentPaintsItsObjectsAndShowsItsPages) {
    const QString source =
        QString(std::getenv("KRV_SOURCE_DIR")) + "/tests/fuzz/corpus/doc_open/every_production";
    // Some kinds (axes, captions) have no renderer yet, and a debug build stops at a kind
    // without one: the copy opened here has them hidden.
    {
        DocumentRecord* record = nullptr;
        int copy = 0;
        char* message = nullptr;
        ASSERT_EQ(
            DocOpenFile(QFile::encodeName(source).constData(), &record, &copy, nullptr, &message),
            0);
        for (ObjectRecord* o = record->currentPage->firstObject; o; o = o->next)
            if (!KindSlotRoutine(o->kind, KindSlotDraw)) o->hidden = ObjHiddenByUser;
        ASSERT_EQ(DocSaveFile(QFile::encodeName(Path("every.krv")).constData(), record, 0), 0);
        DocFree(record);
    }
    CBrenmarkDoc* d = frame->OpenDocumentFile(Path("every.krv"));
    ASSERT_NE(d, nullptr);
    CKRVView* v = d->GetActiveView();
    ASSERT_NE(v, nullptr);
    // The idle pass and the paint events show what the engine left to draw.
    PortPumpEngine(0);
    QCoreApplication::processEvents();
    const QImage* back = v->BackBuffer();
    ASSERT_NE(back, nullptr);
    const QRgb background = back->pixel(back->width() - 1, back->height() - 1);
    int drawn = 0;
    for (int y = 0; y < back->height(); ++y)
        for (int x = 0; x < back->width(); ++x)
            drawn += back->pixel(x, y) != background;
    EXPECT_GT(drawn, 200);
    for (const char* name : {"Second", "Third"}) {
        SketchRecord* page = nullptr;
        ASSERT_EQ(DocAddPage(d->Record(), &page, DocArrayPages, d), 0);
        SketchSetName(page, name);
    }
    const QString out = QString(std::getenv("KRV_TEST_OUTPUT")) + "/three_pages.krv";
    QFile::remove(out);
    PortQueueFileName(out.toStdString());
    ASSERT_TRUE(d->DoSaveAs());
    ASSERT_TRUE(frame->OnFileClose());
    Settle();
    CBrenmarkDoc* again = frame->OpenDocumentFile(out);
    ASSERT_NE(again, nullptr);
    CKrvSplitter* s = ChildFrameOf(again->GetActiveView())->Splitter();
    ASSERT_EQ(s->Tabs()->count(), 3);
    EXPECT_FALSE(s->Tabs()->isHidden());
    EXPECT_EQ(s->Tabs()->tabText(1), "Second");
}

TEST_F(ShellFixture, SaveAsThenOpenReadsTheSameDocumentBack) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    SketchRecord* extra = nullptr;
    ASSERT_EQ(DocAddPage(d->Record(), &extra, DocArrayPages, d), 0);
    DocSetModified(d->Record(), 1);
    // A new document has no file: Save asks where.
    PortQueueFileName(Path("plan").toStdString());
    ASSERT_TRUE(frame->OnFileSave());
    EXPECT_EQ(QFileInfo(d->PathName()).fileName(), "plan.krv");
    EXPECT_TRUE(QFile::exists(Path("plan.krv")));
    EXPECT_FALSE(d->IsModified());
    const QString saved = d->PathName();
    EXPECT_TRUE(QFile::exists(saved));
    // What the engine learns of its document's window and file.
    char title[8];
    PortGetDocumentTitle(d->Record(), title, sizeof title);
    EXPECT_STREQ(title, "plan.kr"); // the file's own name, cut to the buffer
    char* folder = PortDocumentFolderPath(d->Record(), 1);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(QString(folder), QFileInfo(saved).absolutePath() + "/");
    MemFree(folder);
    char* program = PortDocumentFolderPath(nullptr, 0);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(QString(program).endsWith("test_shell"));
    MemFree(program);
    int pages = 0;
    PortForEachSketch(
        [](DocumentRecord*, SketchRecord* page, void* n) {
            if (page) ++*static_cast<int*>(n);
        },
        &pages);
    EXPECT_EQ(pages, 1);
    // Save again writes to the same file without asking.
    DocSetModified(d->Record(), 1);
    ASSERT_TRUE(frame->OnFileSave());
    EXPECT_FALSE(d->IsModified());
    ASSERT_TRUE(frame->OnFileClose());
    Settle();
    EXPECT_TRUE(frame->Documents().empty());

    CBrenmarkDoc* again = frame->OpenDocumentFile(saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(DocPageCount(again->Record()), 2);
    EXPECT_FALSE(again->IsModified());
    EXPECT_TRUE(again->HasWritableFile());
    EXPECT_FALSE(again->Duplicate());
    // Save As a handheld file: the type follows the name.
    PortQueueFileName(Path("plan.kr4").toStdString());
    ASSERT_TRUE(frame->OnFileSaveAs());
    EXPECT_EQ(again->SaveType(), SaveHandheld);
    EXPECT_TRUE(again->Handheld());
    EXPECT_TRUE(QFile::exists(Path("plan.kr4")));
}

TEST_F(ShellFixture, OpeningAnOpenFileGivesACopyThatMustBeSavedElsewhere) {
    CBrenmarkDoc* d = frame->OnFileNew();
    PortQueueFileName(Path("twice.krv").toStdString());
    ASSERT_TRUE(d->DoSaveAs());
    PortTakeRecordedPrompts();
    CBrenmarkDoc* copy = frame->OpenDocumentFile(Path("twice.krv"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, d);
    // It says so, and opens as a copy.
    const std::vector<PortRecordedPrompt> told = PortTakeRecordedPrompts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, PortRecordedPrompt::Alert);
    EXPECT_EQ(told[0].code, StatusTitleInUse);
    EXPECT_EQ(told[0].text,
              "Another document is already open with this title. This document will open as a "
              "copy.");
    EXPECT_TRUE(told[0].notice);
    EXPECT_TRUE(copy->Duplicate());
    EXPECT_TRUE(copy->IsModified());
    EXPECT_TRUE(copy->PathName().isEmpty());
    EXPECT_TRUE(copy->Title().startsWith("twice copy"));
    // Save on the copy asks for a name; cancelling it leaves the original untouched.
    const QByteArray before = [&] {
        QFile f(Path("twice.krv"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(copy->DoFileSave());
    QFile f(Path("twice.krv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ShellFixture, ReadOnlyAndOlderFilesAreNotWrittenOver) {
    CBrenmarkDoc* d = frame->OnFileNew();
    PortQueueFileName(Path("ro.krv").toStdString());
    ASSERT_TRUE(d->DoSaveAs());
    ASSERT_TRUE(QFile::copy(Path("ro.krv"), Path("old.krx")));
    ASSERT_TRUE(QFile::setPermissions(Path("ro.krv"), QFile::ReadOwner));
    for (const char* name : {"ro.krv", "old.krx"}) {
        SCOPED_TRACE(name);
        const QByteArray before = [&] {
            QFile f(Path(name));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        CBrenmarkDoc* opened = frame->OpenDocumentFile(Path(name));
        ASSERT_NE(opened, nullptr);
        if (std::string(name) == "ro.krv") {
            EXPECT_FALSE(opened->HasWritableFile());
            // The engine words its Save item by this.
            frame->RefreshCommands();
        }
        DocSetModified(opened->Record(), 1);
        // Save asks for a name; the cancelled dialog writes nothing.
        EXPECT_FALSE(opened->DoFileSave());
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        // Given a name, it goes there in the current format.
        PortQueueFileName(Path("elsewhere").toStdString());
        EXPECT_TRUE(opened->DoFileSave());
        EXPECT_EQ(QFileInfo(opened->PathName()).fileName(), "elsewhere.krv");
        QFile::remove(Path("elsewhere.krv"));
    }
}

// The alerts among the prompts recorded since the last look.
std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        if (p.kind == PortRecordedPrompt::Alert) texts.push_back(p.text);
    return texts;
}

// What a person saves opens again: an older sketch converted and saved through Open and Save
// As, and a save of a record the reader would refuse, which is refused.
TEST_F(ShellFixture, AConvertedOlderSketchSavesAndOpensAgain) {
    // A sketch with a grid whose unit length was damaged into another grid.
    const QString older =
        QString(std::getenv("KRV_SOURCE_DIR")) + "/tests/data/older-sketch-axis.bin";
    CBrenmarkDoc* d = frame->OpenDocumentFile(older);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Alerts(), std::vector<std::string>{
                            "This document was created by a different version of Korvelane, and "
                            "contains objects that are not recognized by this version. The "
                            "document will open as a copy, without these objects."});
    EXPECT_TRUE(d->Duplicate());
    PortQueueFileName(Path("converted.krv").toStdString());
    ASSERT_TRUE(frame->OnFileSaveAs());
    EXPECT_TRUE(Alerts().empty());
    EXPECT_FALSE(d->IsModified());
    ASSERT_TRUE(frame->OnFileClose());
    Settle();
    CBrenmarkDoc* again = frame->OpenDocumentFile(Path("converted.krv"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_FALSE(again->Duplicate());
}

TEST_F(ShellFixture, ARecordTheReaderWouldRefuseIsNotSaved) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    PortQueueFileName(Path("plan.krv").toStdString());
    ASSERT_TRUE(frame->OnFileSaveAs());
    QFile file(Path("plan.krv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        // A segment with one end: no document holds it.
        SketchRecord* page = d->Record()->currentPage;
        SketchCurrentScope scope(page);
        int16_t code = 0;
        ObjectRecord* end = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code);
        ASSERT_NE(end, nullptr);
        PtrList parents = 0;
        ASSERT_EQ(PtrListNew(1, 1, &parents), 1);
        PtrListItems(parents)[0] = end;
        ASSERT_NE(ObjCreate(ProdSegment, nullptr, parents, 0, 1, 1, &code), nullptr);
    }
    PortTakeRecordedPrompts();
    EXPECT_FALSE(frame->OnFileSave());
    EXPECT_EQ(Alerts(), std::vector<std::string>{
                            "That operation could not complete because an error occurred."});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(d->IsModified());
    EXPECT_EQ(QFileInfo(Path("plan.krv")).dir().entryList(QDir::Files).size(), 1);
}

uint64_t gFakeNow = 1000;

TEST_F(ShellFixture, ScrollBarsFollowTheContentHalfASecondLater) {
    CBrenmarkDoc* d = frame->OnFileNew();
    CKRVView* v = d->GetActiveView();
    SketchRecord* s = d->GetActiveSketch();
    PortSetClockSource([] { return gFakeNow; });
    s->contentExtent = {-100, 0, 2000, 1500};
    {
        SketchCurrentScope scope(s);
        PortScheduleScrollUpdate();
        PortScheduleScrollUpdate(); // armed once
    }
    EXPECT_TRUE(d->ScrollUpdateQueued());
    IdleTasksRun();
    EXPECT_TRUE(d->ScrollUpdateQueued());
    gFakeNow += 501;
    while (IdleTasksRun()) {
    }
    EXPECT_FALSE(d->ScrollUpdateQueued());
    PortSetClockSource(nullptr);
    EXPECT_EQ(d->ScrollRange(), QRect(QPoint(-105, -5), QPoint(2004, 1504)));
    EXPECT_EQ(v->horizontalScrollBar()->minimum(), -105);
    EXPECT_EQ(v->horizontalScrollBar()->maximum(), 2005 - v->viewport()->width());
    EXPECT_EQ(v->verticalScrollBar()->maximum(), 1505 - v->viewport()->height());
    // Scrolling moves the origin the view paints from, and the sketch's visible part.
    v->horizontalScrollBar()->setValue(300);
    EXPECT_EQ(v->ScrollOrigin().x(), 300);
    EXPECT_EQ(s->visibleRect.left, 300);
    EXPECT_EQ(v->DeviceToSketchPoint({10, 10}), QPoint(310, v->ScrollOrigin().y() + 10));
}

TEST_F(ShellFixture, ClosingAModifiedDocumentAsks) {
    struct Case {
        int choice;
        bool closed, saved;
    } cases[] = {
        {PortChoiceCancel, false, false},
        {PortChoiceNo, true, false},
        {PortChoiceYes, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        CBrenmarkDoc* d = frame->OnFileNew();
        ASSERT_NE(d, nullptr);
        DocSetModified(d->Record(), 1);
        const QString target = Path(("closed" + std::to_string(n++) + ".krv").c_str());
        PortQueueChoice(c.choice);
        if (c.saved) PortQueueFileName(target.toStdString());
        CChildFrame* f = ChildFrameOf(d->GetActiveView());
        ASSERT_NE(f, nullptr);
        f->close(); // the close box
        Settle();
        auto q = Questions();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_NE(q[0].text.find("Save changes to Untitled"), std::string::npos);
        const bool open = std::find(frame->Documents().begin(), frame->Documents().end(), d) !=
                          frame->Documents().end();
        EXPECT_EQ(!open, c.closed);
        EXPECT_EQ(QFile::exists(target), c.saved);
        if (open) {
            DocSetModified(d->Record(), 0);
            frame->OnFileClose();
            Settle();
        }
    }
    // An unmodified document closes without a question.
    frame->OnFileNew();
    ASSERT_TRUE(frame->OnFileClose());
    EXPECT_TRUE(Questions().empty());
}

TEST_F(ShellFixture, PageTabsAndTitlesFollowThePages) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    d->Record()->showPageTabs = 1;
    d->RefreshPageTabs();
    CKrvSplitter* s = ChildFrameOf(d->GetActiveView())->Splitter();
    // One page: no tabs whatever the option, the handle keeps its 7 pixels.
    EXPECT_EQ(s->Tabs()->count(), 1);
    EXPECT_TRUE(s->Tabs()->isHidden());
    EXPECT_EQ(s->StripWidth(), kPageTabsHiddenWidth);
    EXPECT_EQ(d->WindowTitle(), d->Title());
    for (int i = 0; i < 2; ++i) {
        SketchRecord* page = nullptr;
        ASSERT_EQ(DocAddPage(d->Record(), &page, DocArrayPages, d), 0);
    }
    SketchRecord* third = DocPageAt(d->Record(), 2);
    SketchSetName(third, "A&B");
    d->RefreshPageTabs();
    ASSERT_EQ(s->Tabs()->count(), 3);
    EXPECT_FALSE(s->Tabs()->isHidden());
    EXPECT_GT(s->StripWidth(), kPageTabsHiddenWidth);
    EXPECT_EQ(s->Tabs()->tabText(0), "1");
    EXPECT_EQ(s->Tabs()->tabText(2), "A&&B"); // shows the ampersand itself
    // Clicking a tab switches the page; the title carries its number or name.
    s->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(DocCurrentPageIndex(d->Record()), 1);
    EXPECT_EQ(d->WindowTitle(), d->Title() + " - 2");
    EXPECT_EQ(ChildFrameOf(d->GetActiveView())->windowTitle(), d->Title() + " - 2");
    ASSERT_EQ(DocSwitchPage(d->Record(), 2), 0);
    EXPECT_EQ(s->Tabs()->currentIndex(), 2);
    EXPECT_EQ(d->WindowTitle(), d->Title() + " - A&B");
    // A title holding " - " keeps all of it.
    d->SetTitle("Plan - v2.krv");
    ASSERT_EQ(DocSwitchPage(d->Record(), 0), 0);
    EXPECT_EQ(d->WindowTitle(), "Plan - v2.krv - 1");
    EXPECT_EQ(PageTabStripWidth(true, 400, 300), 250);
    // Dragging the strip's handle almost closed hides the tabs and turns the option off;
    // dragging it open again brings them back.
    s->DragTo(3);
    EXPECT_EQ(s->StripWidth(), kPageTabsHiddenWidth);
    s->EndDrag();
    EXPECT_TRUE(s->Tabs()->isHidden());
    EXPECT_EQ(d->Record()->showPageTabs, 0);
    s->DragTo(200);
    s->EndDrag();
    EXPECT_FALSE(s->Tabs()->isHidden());
    EXPECT_EQ(s->StripWidth(), 202);
    EXPECT_EQ(d->Record()->showPageTabs, 1);
}

TEST(PageTabs, WidthTable) {
    struct Drag {
        int x, row, width;
    } drags[] = {{3, 500, 7}, {5, 500, 7}, {6, 500, 8}, {100, 500, 102}, {600, 500, 482}};
    for (const Drag& d : drags)
        EXPECT_EQ(PageTabDragWidth(d.x, d.row), d.width) << d.x;
    struct Release {
        int width, firstTabRight, tabs, result;
        bool shown;
    } releases[] = {
        {33, 30, 3, 7, false}, // below half of 30 + 39
        {34, 30, 3, 69, true}, // at least the first tab and its margin
        {200, 30, 3, 200, true}, {19, 30, 1, 39, true}, {18, 30, 1, 7, false},
    };
    for (const Release& r : releases) {
        bool shown = !r.shown;
        EXPECT_EQ(PageTabReleaseWidth(r.width, r.firstTabRight, r.tabs, &shown), r.result)
            << r.width;
        EXPECT_EQ(shown, r.shown) << r.width;
    }
}

TEST_F(ShellFixture, MenusComeFromTheDescriptionOnceAndRunTheFileCommands) {
    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles << a->text().remove('&');
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "Display", "Construct", "Transform", "Measure",
                                   "Graph", "Window", "Help"}));
    auto fileActions = [&] {
        QStringList t;
        for (QAction* a : frame->Menus()->TopMenu("&File")->actions())
            if (!a->isSeparator()) t << a->text();
        return t;
    };
    const QStringList first = fileActions();
    int engineItems = 0;
    for (QAction* a : frame->Menus()->TopMenu("&File")->actions())
        engineItems += a->data().toInt() >= kMenuCommandBase;
    ASSERT_EQ(engineItems, 10);
    EXPECT_EQ(frame->Menus()->Build(nullptr, 0), 0);
    EXPECT_EQ(fileActions(), first);
    // A refused description leaves the bar as it was.
    std::vector<uint8_t> bad = {0, 0, 1, 0, 1, 0};
    EXPECT_EQ(frame->Menus()->Build(bad.data(), bad.size()), 4);
    EXPECT_EQ(fileActions(), first);
    // File > New Sketch runs through the engine's command item.
    QAction* newSketch = nullptr;
    for (QAction* a : frame->Menus()->TopMenu("&File")->actions())
        if (a->text().remove('&').startsWith("New")) newSketch = a;
    ASSERT_NE(newSketch, nullptr);
    EXPECT_GE(newSketch->data().toInt(), kMenuCommandBase);
    EXPECT_EQ(newSketch->shortcut(), QKeySequence("Ctrl+N"));
    // Undo answers Shift+Ctrl+Z too, for its Shift variant, and the window's Alt+Backspace.
    QAction* undo = frame->Menus()->TopMenu("&Edit")->actions().value(0);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Ctrl+Shift+Z"),
                                   QKeySequence("Alt+Backspace")}));
    frame->RefreshCommands();
    ASSERT_TRUE(newSketch->isEnabled());
    newSketch->trigger();
    EXPECT_EQ(frame->Documents().size(), 1u);
}

TEST(SingleInstance, ACopyShowingAModalWindowSaysSo) {
    QTemporaryDir runtime;
    const QString socket = runtime.filePath("probe.sock");
    KrvInstanceGuard guard;
    bool modal = true;
    int raised = 0;
    guard.isModal = [&] { return modal; };
    guard.raise = [&] { ++raised; };
    ASSERT_TRUE(guard.Listen(socket));
    // The answer comes from this process's own loop, so the probe runs from another thread.
    auto probe = [&] {
        KrvInstanceGuard::Other result = KrvInstanceGuard::NoOther;
        std::thread t([&] { result = KrvInstanceGuard::Probe(socket); });
        for (int i = 0; i < 200 && raised == 0; ++i)
            QTest::qWait(10);
        t.join();
        return result;
    };
    EXPECT_EQ(probe(), KrvInstanceGuard::OtherModal);
    EXPECT_EQ(raised, 1);
    modal = false;
    raised = 0;
    EXPECT_EQ(probe(), KrvInstanceGuard::OtherReady);
}

TEST(SingleInstance, ASecondCopyHandsItsDocumentsOver) {
    QTemporaryDir runtime;
    const QString socket = runtime.filePath("probe.sock");
    KrvInstanceGuard guard;
    bool modal = false;
    std::vector<QStringList> opened;
    guard.isModal = [&] { return modal; };
    guard.raise = [] {};
    guard.open = [&](const QStringList& files) { opened.push_back(files); };
    ASSERT_TRUE(guard.Listen(socket));
    auto probe = [&](const QStringList& files) {
        KrvInstanceGuard::Other result = KrvInstanceGuard::NoOther;
        std::thread t([&] { result = KrvInstanceGuard::Probe(socket, files); });
        for (int i = 0; i < 100 && opened.empty(); ++i)
            QTest::qWait(10);
        t.join();
        QTest::qWait(20);
        return result;
    };
    const QStringList files = {"/work/a b.krv", QString::fromUtf8("/tmp/\xc3\xa9t\xc3\xa9.krv")};
    EXPECT_EQ(probe(files), KrvInstanceGuard::OtherReady);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], files);
    // Without documents nothing is opened; a copy showing a modal window opens none either.
    opened.clear();
    EXPECT_EQ(probe({}), KrvInstanceGuard::OtherReady);
    modal = true;
    EXPECT_EQ(probe(files), KrvInstanceGuard::OtherModal);
    EXPECT_TRUE(opened.empty());
}

TEST(SingleInstance, ASecondCopyLeavesAndTheFirstAnswers) {
    QTemporaryDir runtime, home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("WAYLAND_DISPLAY");
    env.insert("DISPLAY", ":5");
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(KRV_PROGRAM_PATH, {});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = runtime.path() + QString("/korvelane-%1-_5.sock").arg(::getuid());
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(QFile::exists(socket));
    // Only its user may reach it.
    EXPECT_FALSE(QFileInfo(socket).permissions() &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup));
    EXPECT_EQ(KrvInstanceGuard::Probe(socket), KrvInstanceGuard::OtherReady);
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(KRV_PROGRAM_PATH, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // A copy on another display does not hand its work to a window it cannot show.
    QProcessEnvironment elsewhere = env;
    elsewhere.insert("DISPLAY", ":6");
    QProcess third;
    third.setProcessEnvironment(elsewhere);
    third.start(KRV_PROGRAM_PATH, {});
    ASSERT_TRUE(third.waitForStarted());
    EXPECT_FALSE(third.waitForFinished(1500));
    third.terminate();
    ASSERT_TRUE(third.waitForFinished(10000));
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(KrvInstanceGuard::Probe(socket), KrvInstanceGuard::NoOther);
}

} // namespace

namespace {

TEST(OpenDialog, TypedNamesAreCompletedWithTheFiltersExtensions) {
    QTemporaryDir dir;
    QFile(dir.filePath("plan.kr4")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("both.krv")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("both.kr4")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("bare")).open(QIODevice::WriteOnly);
    const QString filter = "Korvelane Files (*.krv *.kr4)";
    struct Case {
        const char* typed;
        const char* filter;
        const char* meant;
    } cases[] = {
        {"plan", nullptr, "plan.kr4"},
        {"both", nullptr, "both.krv"}, // the filter's order decides
        {"bare", nullptr, "bare"},     // an existing name is taken as it is
        {"none", nullptr, "none"},     // nothing fits: the dialog's own check speaks
        {"plan.krv", nullptr, "plan.krv"},
        {"plan", "All Files (*)", "plan"},
    };
    for (const Case& c : cases) {
        const QString got =
            KrvCompleteOpenName(dir.filePath(c.typed), c.filter ? QString(c.filter) : filter);
        EXPECT_EQ(got, dir.filePath(c.meant)) << c.typed;
    }
}

TEST_F(ShellFixture, WithMaximisedDocumentsTheFirstWindowOpensMaximised) {
    frame->SetMaximizeDocuments(true);
    CBrenmarkDoc* d = frame->OnFileNew();
    EXPECT_TRUE(ChildFrameOf(d->GetActiveView())->isMaximized());
}

} // namespace

namespace {

// Each failure of opening or saving says what happened; special files are refused at once.
TEST_F(ShellFixture, FailuresOfFilesSayWhatHappened) {
    QFile(Path("empty.krv")).open(QIODevice::WriteOnly);
    {
        QFile zero(Path("zero.krv"));
        zero.open(QIODevice::WriteOnly);
        zero.write(QByteArray(64, '\0'));
    }
    QDir(dir.path()).mkdir("folder.krv");
    {
        // A document cut off before its first section.
        QFile source(QString(std::getenv("KRV_SOURCE_DIR")) +
                     "/tests/fuzz/corpus/doc_open/every_production");
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile cut(Path("cut.krv"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(source.read(44));
    }
    const QByteArray pipe = QFile::encodeName(Path("pipe.krv"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const char* damaged = "That document appears to be damaged, and cannot be opened.";
    const char* special =
        "That is not a document: only files can be opened, not folders, named pipes or devices.";
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"missing.krv", "Failed to open document."},
        {"empty.krv", damaged},
        {"cut.krv", damaged},
        {"zero.krv", "That document is not a Korvelane document."},
        {"folder.krv", special},
        {"pipe.krv", special},
        {"/proc/self/status", special},
        {"/proc/kmsg", special},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A deadline instead of a hang: a reader stuck on the pipe is let go and the case fails.
        std::atomic<bool> done{false}, blocked{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done) return;
            blocked = true;
            if (FILE* f = std::fopen(pipe.constData(), "wb")) std::fclose(f);
        });
        EXPECT_EQ(frame->OpenDocumentFile(c.name[0] == '/' ? QString(c.name) : Path(c.name)),
                  nullptr);
        done = true;
        watchdog.join();
        EXPECT_FALSE(blocked);
        const auto prompts = PortTakeRecordedPrompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text, c.text);
    }

    // Saving into a folder that is not there, and onto a full disk.
    CBrenmarkDoc* d = frame->OnFileNew();
    PortTakeRecordedPrompts();
    PortQueueFileName(Path("gone/where.krv").toStdString());
    EXPECT_FALSE(d->DoSaveAs());
    auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "The document could not be saved, because the folder to save it "
                               "in does not exist.");
    // The system's tables are there but take no files: locked, not missing.
    PortQueueFileName("/proc/where.krv");
    EXPECT_FALSE(d->DoSaveAs());
    prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text,
              "Changes cannot be saved to that document because the document or disk is locked. "
              "Please unlock it, or choose Save As to save changes to a different location.");
    FileSetFaultHook([](FileOp op) { return op == FileOpWrite ? ENOSPC : 0; });
    PortQueueFileName(Path("full.krv").toStdString());
    EXPECT_FALSE(d->DoSaveAs());
    FileSetFaultHook(nullptr);
    prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "The document could not be saved, because the disk is full.");
    EXPECT_FALSE(QFileInfo::exists(Path("full.krv")));
}

// A save killed midway leaves its temporary file; the next save in that folder removes the
// leftovers of our own naming whose process is gone, and nothing else.
TEST_F(ShellFixture, LeftoversOfKilledSavesAreRemoved) {
    auto touch = [&](const QString& name) {
        QFile f(Path(name.toUtf8().constData()));
        f.open(QIODevice::WriteOnly);
        f.write("partial");
    };
    // A process that has ended: a child that was waited for.
    QProcess child;
    child.start("true", {});
    ASSERT_TRUE(child.waitForStarted(10000));
    const QString dead = QString::number(child.processId());
    ASSERT_TRUE(child.waitForFinished(10000));
    const QString stale = ".korvelane-save-" + dead + "-a1b2c3";
    const QString live = ".korvelane-save-1-a1b2c3"; // a running process's save
    const QString foreign = "tmpa1b2c3";
    const QString lookalike = ".korvelane-save-" + dead + "-notours";
    for (const QString& n : {stale, live, foreign, lookalike})
        touch(n);
    CBrenmarkDoc* d = frame->OnFileNew();
    PortQueueFileName(Path("kept.krv").toStdString());
    ASSERT_TRUE(d->DoSaveAs());
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = {live, lookalike, "kept.krv", foreign};
    expected.sort();
    EXPECT_EQ(left, expected);
}

} // namespace

namespace {

// The open and save dialogs list /proc, named pipes and devices without reading them: nothing
// they show may block the GUI thread. A watchdog ends the program instead of letting it hang.
TEST(FileDialogs, SpecialFilesNeverBlockTheWindow) {
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath("pipe.krv"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    QFile(dir.filePath("plain.krv")).open(QIODevice::WriteOnly);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done) return;
        std::fprintf(stderr, "a file dialog blocked the GUI thread\n");
        std::_Exit(1);
    });
    for (const QString& folder : {QString("/proc"), QString("/dev"), dir.path()}) {
        SCOPED_TRACE(folder.toStdString());
        QFileDialog dialog(nullptr, "Open", folder);
        KrvMakeFileDialogSafe(&dialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setViewMode(QFileDialog::Detail); // the type column too
        dialog.show();
        for (int i = 0; i < 40; ++i)
            QTest::qWait(25);
        if (folder == dir.path()) {
            // Pipes are not offered at all.
            auto* view = dialog.findChild<QAbstractItemView*>("treeView");
            ASSERT_NE(view, nullptr);
            QStringList shown;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                shown << view->model()->index(r, 0, view->rootIndex()).data().toString();
            EXPECT_EQ(shown, QStringList{"plain.krv"});
        }
        // Typed into the name box, as a user would.
        dialog.selectFile(folder == dir.path() ? "pipe.krv" : "kmsg");
        for (int i = 0; i < 20; ++i)
            QTest::qWait(25);
    }
    done = true;
    watchdog.join();
}

} // namespace

namespace {

// Cancel in the progress window stops the read at its next step: nothing opens, nothing is
// said, and the next open reads the whole file again.
TEST_F(ShellFixture, CancelStopsTheRead) {
    const QString source =
        QString(std::getenv("KRV_SOURCE_DIR")) + "/tests/fuzz/corpus/doc_open/every_production";
    ASSERT_TRUE(QFile::copy(source, Path("large.krv")));
    const int windows = int(frame->findChildren<CKRVView*>().size());
    PortBusyCancelAtPoll(3); // as if Cancel were pressed after the third step
    EXPECT_EQ(frame->OpenDocumentFile(Path("large.krv")), nullptr);
    PortBusyCancelAtPoll(0);
    Settle();
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
    EXPECT_EQ(int(frame->findChildren<CKRVView*>().size()), windows);
    EXPECT_NE(frame->OpenDocumentFile(Path("large.krv")), nullptr);
}

} // namespace
