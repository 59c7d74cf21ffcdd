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
#include "shell/bars/toolbox_bar.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

struct FrameFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        while (!PortNextFileName().empty()) {
        }
        PortTakeRecordedPrompts();
    }
    QString Saved(const char* name) {
        CBrenmarkDoc* d = frame->OnFileNew();
        PortQueueFileName(dir.filePath(name).toStdString());
        EXPECT_TRUE(d->DoSaveAs());
        return QFileInfo(dir.filePath(name)).absoluteFilePath();
    }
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
    frame.reset();
    frame = std::make_unique<CMainFrame>(false);
    frame->show();
    // Addresses that name no local file are refused, the window takes nothing.
    EXPECT_FALSE(Drop({QUrl("https://example.org/a.krv")}));
    EXPECT_TRUE(frame->Documents().empty());
    EXPECT_TRUE(Drop({QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)}));
    ASSERT_EQ(frame->Documents().size(), 2u);
    EXPECT_EQ(frame->Documents()[0]->PathName(), one);
    EXPECT_EQ(frame->Documents()[1]->PathName(), two);
}

TEST_F(FrameFixture, TheTimerTellsTheIdlePassTheScreenSaverDoesNotRun) {
    EXPECT_TRUE(frame->TimerRunning());
    CKrvApp app; // not started: only its flags are used
    app.screenSaver = true;
    frame->OnTimer();
    EXPECT_FALSE(app.screenSaver);
}

TEST_F(FrameFixture, ANewBackgroundRepaintsTheViewsInIt) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    CKRVView* v = d->GetActiveView();
    QTest::qWait(20);
    ASSERT_NE(v->BackBuffer(), nullptr);
    EXPECT_EQ(QColor(v->BackBuffer()->pixel(5, 5)), QColor(Qt::white));
    SketchRecord* sketch = d->GetActiveSketch();
    const uint32_t old = sketch->colors[7];
    sketch->colors[7] = 0x00FF00; // green, as the engine stores it
    struct Case {
        int notice;
        QColor expected;
    };
    // Only the two colour notices repaint; others leave the picture alone.
    for (const Case& c : {Case{5, QColor(Qt::white)}, Case{7, QColor(0, 255, 0)}}) {
        {
            SketchCurrentScope scope(sketch);
            PortColorsChanged(c.notice);
        }
        QTest::qWait(20);
        EXPECT_EQ(QColor(v->BackBuffer()->pixel(5, 5)), c.expected) << c.notice;
    }
    sketch->colors[7] = old;
    {
        SketchCurrentScope scope(sketch);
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
    for (int item : {2, 3, 2}) {
        char expected[256];
        ASSERT_GT(PortLoadListString(16, item, expected), 0);
        StatusHintSet(16, item);
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), expected) << item;
    }
}

} // namespace

namespace {

QAction* FindMenuAction(CMainFrame* frame, const QString& prefix) {
    for (QAction* top : frame->menuBar()->actions())
        if (QMenu* m = top->menu())
            for (QAction* a : m->actions())
                if (a->text().remove('&').startsWith(prefix)) return a;
    return nullptr;
}

TEST_F(FrameFixture, TheToolboxItemHidesAndShowsTheBar) {
    frame->OnFileNew();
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

} // namespace
