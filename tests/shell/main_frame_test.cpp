// The main window's own services on the real widgets: files dropped on it, its one-second
// timer.
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/motion_controller_bar.h"
#include "shell/bars/notation_bar.h"
#include "shell/bars/script_view_bar.h"
#include "shell/bars/text_palette_bar.h"
#include "shell/bars/toolbox_bar.h"
#include "tests/shell/frame_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Exercises the main window through its public calls and through real Qt events: dropped files,
// the timer, background repaints, status hints, menus, bars and the layout of document windows.
// The basic fixture shows a frame and owns it, and tests that need a fresh start destroy it and
// build another. A derived fixture clears the stored placement and lets the window place itself as
// at a first start. Much of what is checked happens only when events are processed, so tests run
// the event loop between an action and its check.
struct FrameFixture : ::testing::Test {
    // Declared before the frame, so it is destroyed after it and the saved files outlast the
    // window that has them open.
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override { shelltest::ShowFrame(frame); }
    void TearDown() override {
        // The window goes first, and then the queued file names and recorded prompts are used up,
        // so that none of them answers a question in the next test.
        frame.reset();
        while (!PortNextFileName().empty()) {
        }
        PortTakeRecordedPrompts();
    }
    // Makes a real file by saving a new document, which stays open in the frame. The path is
    // returned in absolute form, so it can be compared with the path name of an opened document.
    QString Saved(const char* name) {
        CBrenmarkDoc* d = frame->OnFileNew();
        // Has to be queued before the save, which takes this name in place of asking for one.
        PortQueueFileName(dir.filePath(name).toStdString());
        EXPECT_TRUE(d->DoSaveAs());
        return QFileInfo(dir.filePath(name)).absoluteFilePath();
    }
    // Follows Qt's protocol: a drop comes only after an accepted enter. When the enter is refused
    // the result is false and no drop is sent.
    bool Drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = frame->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &drop);
        return drop.isAccepted();
    }
};

TEST_F(FrameFixture, FilesDroppedOnTheWindowAreOpened) {
    const QString one = Saved("one.krv");
    const QString two = Saved("two.krv");
    // The files are still open in this frame from saving. A new frame starts with no documents, so
    // those counted below can only come from the drop. The old one is destroyed before the new one
    // is made.
    frame.reset();
    frame = std::make_unique<CMainFrame>(false);
    frame->show();
    // Addresses that name no local file are refused, the window takes nothing.
    EXPECT_FALSE(Drop({QUrl("https://example.org/a.krv")}));
    EXPECT_TRUE(frame->Documents().empty());
    EXPECT_TRUE(Drop({QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)}));
    // The count is asserted because the next lines index the list. The documents come in the order
    // of the dropped addresses.
    ASSERT_EQ(frame->Documents().size(), 2u);
    EXPECT_EQ(frame->Documents()[0]->PathName(), one);
    EXPECT_EQ(frame->Documents()[1]->PathName(), two);
}

TEST_F(FrameFixture, TheTimerTellsTheIdlePassTheScreenSaverDoesNotRun) {
    EXPECT_TRUE(frame->TimerRunning());
    CKrvApp app; // not started: only its flags are used
    // Set first, so that the change made by the timer can be seen.
    app.screenSaver = true;
    // Called directly, so the test does not have to wait a second for the real timer.
    frame->OnTimer();
    EXPECT_FALSE(app.screenSaver);
}

TEST_F(FrameFixture, ANewBackgroundRepaintsTheViewsInIt) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    CKRVView* v = d->GetActiveView();
    // The back buffer is filled when the view paints, so the loop has to run before it can be
    // read.
    QTest::qWait(20);
    ASSERT_NE(v->BackBuffer(), nullptr);
    // Near the corner of an empty sketch, where only the background is drawn.
    EXPECT_EQ(QColor(v->BackBuffer()->pixel(5, 5)), QColor(Qt::white));
    SketchRecord* sketch = d->GetActiveSketch();
    // Kept so that the last part can show the picture changing back.
    const uint32_t old = sketch->colors[7];
    // Changing the colour repaints nothing by itself, so the first case below still finds white.
    sketch->colors[7] = 0x00FF00; // green, as the engine stores it
    struct Case {
        int notice;
        QColor expected;
    };
    // Only the two colour notices repaint; others leave the picture alone.
    for (const Case& c : {Case{5, QColor(Qt::white)}, Case{7, QColor(0, 255, 0)}}) {
        {
            // The notice concerns the current sketch, so this one is made current for the call and
            // released again before the event loop runs.
            SketchCurrentScope scope(sketch);
            PortColorsChanged(c.notice);
        }
        QTest::qWait(20);
        EXPECT_EQ(QColor(v->BackBuffer()->pixel(5, 5)), c.expected) << c.notice;
    }
    sketch->colors[7] = old;
    {
        SketchCurrentScope scope(sketch);
        // The other of the two notices that repaint, used here to bring white back.
        PortColorsChanged(6);
    }
    QTest::qWait(20);
    EXPECT_EQ(QColor(v->BackBuffer()->pixel(5, 5)), QColor(Qt::white));
}

} // namespace

namespace {

// The hints of the pointer and tools reach the status bar once the engine has settled.
TEST_F(FrameFixture, HintsShowInTheStatusBar) {
    ASSERT_NE(frame->OnFileNew(), nullptr);
    // Returning to 2 after 3 shows that a hint used earlier is displayed again.
    for (int item : {2, 3, 2}) {
        char expected[256];
        // The expected text is loaded from the same list as the hint, so the test does not depend
        // on its wording.
        ASSERT_GT(PortLoadListString(16, item, expected), 0);
        StatusHintSet(16, item);
        // The hint is only noted by the call above and reaches the status bar when pending events
        // are handled.
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), expected) << item;
    }
}

} // namespace

namespace {

// Looks through the direct entries of each top menu, without entering submenus, and returns null
// when none matches. Mnemonic marks are removed from a copy of the text, and matching the start
// leaves room for a shortcut after the name.
QAction* FindMenuAction(CMainFrame* frame, const QString& prefix) {
    for (QAction* top : frame->menuBar()->actions())
        if (QMenu* m = top->menu())
            for (QAction* a : m->actions())
                if (a->text().remove('&').startsWith(prefix)) return a;
    return nullptr;
}

TEST_F(FrameFixture, TheToolboxItemHidesAndShowsTheBar) {
    frame->OnFileNew();
    // The item's text follows the state of the bar and is brought up to date here. The same call
    // is needed after each change, or the search would still find the old wording.
    frame->RefreshCommands();
    ASSERT_FALSE(frame->Toolbox()->isHidden());
    QAction* hide = FindMenuAction(frame.get(), "Hide Toolbox");
    ASSERT_NE(hide, nullptr);
    hide->trigger();
    EXPECT_TRUE(frame->Toolbox()->isHidden());
    frame->RefreshCommands();
    QAction* show = FindMenuAction(frame.get(), "Show Toolbox");
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_FALSE(frame->Toolbox()->isHidden());
}

// The window a person first works in, and the document windows in it.
struct LayoutFixture : FrameFixture {
    // Does not call the base version, since the stored placement has to be gone before the frame
    // is made and placed.
    void SetUp() override {
        QSettings("Tallowmere", "Korvelane").remove("MainWindow");
        frame = std::make_unique<CMainFrame>(false);
        frame->PlaceAtStart();
        frame->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // A test may have saved a placement, which would otherwise decide where the next window
        // opens.
        QSettings("Tallowmere", "Korvelane").remove("MainWindow");
        FrameFixture::TearDown();
    }
    // The visible part of the work area, which is the space that document windows have to fit in.
    QSize Area() const { return frame->mdiArea()->viewport()->size(); }
};

TEST_F(LayoutFixture, AtFirstStartTheWindowTakesMostOfTheScreenAndTheDocumentTheArea) {
    const QRect room = frame->screen()->availableGeometry();
    // In whole pixels: on a screen with 800 available, at least 640.
    EXPECT_GE(frame->width(), room.width() * 8 / 10);
    EXPECT_GE(frame->height(), room.height() * 8 / 10);
    EXPECT_TRUE(room.contains(frame->geometry())) << "on the screen";
    EXPECT_EQ(frame->toolBarArea(frame->Toolbox()), Qt::LeftToolBarArea);
    EXPECT_EQ(frame->Toolbox()->orientation(), Qt::Vertical);
    ASSERT_NE(frame->OnFileNew(), nullptr);
    QApplication::processEvents();
    QMdiSubWindow* first = frame->mdiArea()->activeSubWindow();
    ASSERT_NE(first, nullptr);
    // The first document covers the area exactly, starting at its origin.
    EXPECT_EQ(first->geometry(), QRect(QPoint(0, 0), Area()));
    // The Motion Controller shows all its buttons at this size, none in the overflow.
    CMotionControllerBar* motion = frame->MotionBar();
    motion->show();
    QApplication::processEvents();
    // A tool bar hides the widget of an action that does not fit, so visibility tells whether the
    // button is really on the bar.
    for (int control : {1189, 1190, 1191, 1192}) {
        QWidget* button = motion->widgetForAction(motion->Action(control));
        ASSERT_NE(button, nullptr) << control;
        EXPECT_TRUE(button->isVisible()) << control;
    }
}

// Each bar shown and hidden again as a person does it leaves the view and the sketch where they
// were on the screen, so that the next click lands where it was aimed, and gives the work area
// no scroll bars. The Motion Controller floats near the main window's lower left corner.
TEST_F(LayoutFixture, ShowingOrHidingABarLeavesTheSketchWhereItIsOnTheScreen) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    QApplication::processEvents();
    CKRVView* view = d->GetActiveView();
    ASSERT_NE(view, nullptr);
    // Worked out anew at each call from the view's scroll and its place on the screen, so a change
    // in either one shows.
    auto sketchOnScreen = [&] {
        return view->viewport()->mapToGlobal(
            view->SketchRectToDevice({100, 100, 101, 101}).topLeft());
    };
    // Both positions are taken before any bar is shown and serve as the reference for all the
    // cases.
    const QPoint sketchAt = sketchOnScreen(), viewAt = view->mapToGlobal(QPoint(0, 0));
    // Refreshes first, because the items switch between Show and Hide. A missing item gives false
    // and triggers nothing.
    auto menuItem = [&](const char* text) {
        frame->RefreshCommands();
        QAction* a = FindMenuAction(frame.get(), text);
        if (a) a->trigger();
        return a != nullptr;
    };
    // A failed assertion leaves only this function. The visibility check in the loop would then
    // report the bar as well.
    auto palette = [&](bool on) {
        ASSERT_TRUE(menuItem(on ? "Show Text Palette" : "Hide Text Palette"));
    };
    // The notation bar comes with the palette, as a caption edit brings it back.
    auto notation = [&](bool on) {
        // The palette is shown before the notation bar and hidden after it, so both are hidden
        // again when the next case starts.
        if (on) palette(true);
        PortShowNotationBar(on);
        if (!on) palette(false);
    };
    // The ways to show a bar are lambdas of different types, some with captures, so they are held
    // as std::function.
    struct Case {
        const char* name;
        QWidget* bar;
        std::function<void(bool)> show;
    } cases[] = {
        {"Text Palette", frame->TextPalette(), palette},
        {"Motion Controller", frame->MotionBar(),
         [&](bool on) {
             ASSERT_TRUE(menuItem(on ? "Show Motion Controller" : "Hide Motion Controller"));
         }},
        {"Symbolic Notation", frame->NotationBar(), notation},
        {"Script View", frame->ScriptBar(), [](bool on) { PortShowScriptBar(on); }},
    };
    for (const Case& c : cases) {
        // Hiding is checked as well as showing, as giving the space back could also move the
        // sketch. Each case leaves its bar hidden for the next one.
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (on ? " shown" : " hidden"));
            c.show(on);
            QApplication::processEvents();
            EXPECT_EQ(c.bar->isVisible(), on);
            // The view and the sketch are compared separately, since the view could stay in place
            // while its contents scroll.
            EXPECT_EQ(view->mapToGlobal(QPoint(0, 0)), viewAt);
            EXPECT_EQ(sketchOnScreen(), sketchAt);
            EXPECT_FALSE(frame->mdiArea()->verticalScrollBar()->isVisible());
            EXPECT_FALSE(frame->mdiArea()->horizontalScrollBar()->isVisible());
        }
    }
    // Docked, the palette is under the sketch; the Motion Controller is a window of its own.
    EXPECT_EQ(frame->toolBarArea(frame->TextPalette()), Qt::BottomToolBarArea);
    CMotionControllerBar* motion = frame->MotionBar();
    EXPECT_TRUE(motion->isFloating());
    motion->show();
    QApplication::processEvents();
    const QRect f = frame->frameGeometry(), m = motion->frameGeometry();
    const QRect room = frame->screen()->availableGeometry();
    // The bar starts 43 pixels in from the frame's left edge unless that would push it off the
    // screen. QRect::right() is the last pixel inside, hence the 1: with a right of 799 and a bar
    // 300 wide, the limit is 500.
    EXPECT_EQ(m.left(), std::min(f.left() + 43, room.right() + 1 - m.width()));
    EXPECT_EQ(m.bottom(), f.bottom() - 45);
    EXPECT_GE(m.left(), room.left()) << "on the screen";
    motion->hide();
}

// However the area is filled, each new document window opens inside what the area shows.
TEST_F(LayoutFixture, ANewDocumentWindowOpensInsideTheWorkArea) {
    // Six windows, so that stepping each one further than the last would in time run out of the
    // area.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(frame->OnFileNew(), nullptr);
        QApplication::processEvents();
        QMdiSubWindow* w = frame->mdiArea()->activeSubWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(QRect(QPoint(0, 0), Area()).contains(w->geometry()))
            << w->geometry().x() << "," << w->geometry().y() << " " << w->width() << "x"
            << w->height();
    }
    // Checked once at the end, as a window reaching below the area would have brought up the
    // scroll bar.
    EXPECT_FALSE(frame->mdiArea()->verticalScrollBar()->isVisible());
}

TEST_F(LayoutFixture, TheWindowOpensWhereItWasClosed) {
    // Much smaller than the placement at a first start and away from the corner, so it cannot come
    // out by chance.
    const QRect chosen(40, 30, 610, 470);
    frame->setGeometry(chosen);
    QApplication::processEvents();
    // Saved explicitly before the frame is destroyed. The new frame reads it back in PlaceAtStart,
    // before it is shown.
    frame->SavePlacement();
    frame.reset();
    frame = std::make_unique<CMainFrame>(false);
    frame->PlaceAtStart();
    frame->show();
    QApplication::processEvents();
    EXPECT_EQ(frame->geometry().size(), chosen.size());
    EXPECT_EQ(frame->geometry().topLeft(), chosen.topLeft());
}

TEST_F(LayoutFixture, TheWindowMenuListsTheDocumentsWithTheActiveOneChecked) {
    EXPECT_TRUE(frame->FillWindowList().isEmpty());
    CBrenmarkDoc* docs[3];
    for (CBrenmarkDoc*& d : docs)
        ASSERT_NE(d = frame->OnFileNew(), nullptr);
    // The default order of this list is the order of creation, so windows[i] belongs to docs[i].
    const QList<QMdiSubWindow*> windows = frame->mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 3);
    // The middle one is neither the first nor the last made, so the check mark has to follow
    // activation.
    frame->mdiArea()->setActiveSubWindow(windows[1]);
    const QList<QAction*> listed = frame->FillWindowList();
    ASSERT_EQ(listed.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The number carries the mnemonic, so the first entry reads &1 followed by the title of
        // its window.
        EXPECT_EQ(listed[i]->text(), QString("&%1 %2").arg(i + 1).arg(windows[i]->windowTitle()));
        EXPECT_EQ(listed[i]->isChecked(), i == 1) << i;
    }
    // Built again as the menu opens: still one entry per window.
    EXPECT_EQ(frame->FillWindowList().size(), 3);
    // Counts in the menu itself, where entries left over from an earlier build would show. Only
    // the document entries are checkable.
    int entries = 0;
    for (QAction* a : frame->Menus()->WindowMenu()->actions())
        entries += a->isCheckable();
    EXPECT_EQ(entries, 3);
    // Taken from a fresh list, because the actions in listed date from before the menu was built
    // again.
    frame->FillWindowList().at(2)->trigger();
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), windows[2]);
    EXPECT_EQ(frame->ActiveDocument(), docs[2]);
}

TEST_F(LayoutFixture, CascadeLeavesEveryWindowLargeEnoughToWorkIn) {
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(frame->OnFileNew(), nullptr);
    frame->CascadeDocuments();
    const QList<QMdiSubWindow*> windows = frame->mdiArea()->subWindowList();
    // Starts left of and above the origin, so a first window at (0,0) passes the strict
    // comparison. Each later one has to lie further right and further down.
    QPoint last(-1, -1);
    for (QMdiSubWindow* w : windows) {
        EXPECT_GE(w->width(), Area().width() * 2 / 3);
        EXPECT_GE(w->height(), Area().height() * 2 / 3);
        EXPECT_TRUE(QRect(QPoint(0, 0), Area()).contains(w->geometry()));
        EXPECT_GT(w->x(), last.x());
        EXPECT_GT(w->y(), last.y());
        last = w->pos();
    }
    // The last window lies on top of the cascade and has to be the active one.
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), windows.last());
}

TEST_F(LayoutFixture, AMaximisedDocumentIsNamedInBracketsOnce) {
    ASSERT_NE(frame->OnFileNew(), nullptr);
    QMdiSubWindow* w = frame->mdiArea()->activeSubWindow();
    const QString name = w->windowTitle();
    EXPECT_EQ(frame->windowTitle(), "Korvelane - " + name);
    w->showMaximized();
    QApplication::processEvents();
    // The whole title is compared, so a name that appeared a second time, with or without
    // brackets, would fail.
    EXPECT_EQ(frame->windowTitle(), "Korvelane - [" + name + "]");
    w->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(frame->windowTitle(), "Korvelane - " + name);
}

TEST_F(LayoutFixture, MaximisedDocumentsShowTheWholeAreaForAnOpenedFile) {
    const QString path = Saved("page.krv");
    frame.reset();
    frame = std::make_unique<CMainFrame>(false);
    frame->PlaceAtStart();
    frame->show();
    // Set before the file is opened, so the new window comes up maximised and is not enlarged
    // afterwards.
    frame->SetMaximizeDocuments(true);
    CBrenmarkDoc* d = frame->OpenDocumentFile(path);
    ASSERT_NE(d, nullptr);
    QApplication::processEvents();
    QMdiSubWindow* w = frame->mdiArea()->activeSubWindow();
    ASSERT_TRUE(w && w->isMaximized());
    EXPECT_EQ(w->size(), Area());
}

TEST_F(LayoutFixture, ToolboxButtonsHaveTipsPromptsAndPictures) {
    CToolboxBar* bar = frame->Toolbox();
    // The picture made for no tool serves as the measure of an empty button.
    const QImage blank = ToolboxIcon(ToolNone).pixmap(20, 20).toImage();
    // Button returns null past the last item, which ends the loop, so the number of tools is not
    // fixed here.
    for (int item = 1; bar->Button(item); ++item) {
        QToolButton* b = bar->Button(item);
        EXPECT_FALSE(b->toolTip().isEmpty()) << item;
        EXPECT_FALSE(b->statusTip().isEmpty()) << item;
        EXPECT_NE(b->icon().pixmap(20, 20).toImage(), blank) << item;
        // Hovering a button shows its prompt in the status bar.
        QStatusTipEvent tip(b->statusTip());
        // Qt passes the event up from the button to the main window, which puts the text in its
        // status bar.
        QApplication::sendEvent(b, &tip);
        EXPECT_EQ(frame->statusBar()->currentMessage(), b->statusTip()) << item;
    }
    // Item 6 is the custom tools button, whose width is fixed at 36 pixels.
    EXPECT_EQ(bar->Button(6)->property("toolKind").toInt(), int(ToolCustomButton));
    EXPECT_EQ(bar->Button(6)->width(), 36);
}

} // namespace
