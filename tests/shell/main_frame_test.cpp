// The main window's own services on the real widgets: files dropped on it, its one-second
// timer.
#include "platform/qt/unattended.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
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

} // namespace
