// The progress window's layouts and Cancel, the New Tool dialog through the unattended queue
// and through real input, and the port's dialog runner.
#include "platform/qt/port_dialogs.h"
#include "platform/qt/unattended.h"
#include "shell/app/main_frame.h"
#include "shell/bars/script_view_bar.h"
#include "shell/dialogs/new_tool_dialog.h"
#include "shell/dialogs/progress_dialog.h"
#include "tests/shell/frame_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

TEST(ProgressDialog, ThreeLayouts) {
    CProgressDialog full("Working", 10, true);
    CProgressDialog cancelOnly("Working", 0, true);
    CProgressDialog barOnly("Working", 10, false);
    CProgressDialog captionOnly("Working", 0, false);
    for (CProgressDialog* d : {&full, &cancelOnly, &barOnly, &captionOnly})
        d->show();
    EXPECT_EQ(full.windowTitle(), "Working");
    EXPECT_TRUE(full.Bar()->isVisible());
    EXPECT_EQ(full.Bar()->maximum(), 10);
    EXPECT_TRUE(full.CancelButton()->isVisible());
    // No bar: Cancel in the middle of the window.
    EXPECT_FALSE(cancelOnly.Bar()->isVisible());
    const QRect c = cancelOnly.CancelButton()->geometry();
    EXPECT_LE(std::abs(c.center().x() - cancelOnly.width() / 2), 1);
    EXPECT_LE(std::abs(c.center().y() - cancelOnly.height() / 2), 1);
    // No Cancel: 36 pixels shorter and no close box.
    EXPECT_FALSE(barOnly.CancelButton()->isVisible());
    EXPECT_EQ(barOnly.height(), full.height() - 36);
    EXPECT_FALSE(barOnly.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(captionOnly.Bar()->isVisible());
    EXPECT_FALSE(captionOnly.CancelButton()->isVisible());
    EXPECT_EQ(captionOnly.height(), full.height() - 36);
    // Escape without Cancel does nothing.
    PortSetProgressContinue(true);
    QTest::keyClick(&barOnly, Qt::Key_Escape);
    EXPECT_TRUE(barOnly.isVisible());
    EXPECT_TRUE(PortProgressContinue());
}

struct PortDialogs : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override { shelltest::ShowFrame(frame); }
    void TearDown() override {
        PortSetUnattended(true);
        frame.reset();
    }
};

CProgressDialog* ShownProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CProgressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST_F(PortDialogs, ProgressWindowHoldsTheMainWindowAndCancelStopsTheOperation) {
    PortSetProgressContinue(true);
    PortProgressWindow* window = nullptr;
    PortOpenProgress(&window, "Reading", 100, true);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(frame->isEnabled());
    CProgressDialog* dialog = ShownProgress();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isEnabled());
    PortSetProgress(window, 40);
    EXPECT_EQ(dialog->Bar()->value(), 40);
    // Cancel clears the flag the operation polls; the operation ends it.
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(PortProgressContinue());
    PortCloseProgress(window);
    EXPECT_TRUE(frame->isEnabled());
}

// The busy tracker of a long operation opens the window after a second; Cancel stops the
// operation at its next poll.
TEST_F(PortDialogs, BusyTrackerShowsTheWindowAndCancelEndsTheNextPoll) {
    PortSetUnattended(false);
    BusyTracker* tracker = nullptr;
    ASSERT_TRUE(PortBeginBusy(1, 50, true, &tracker));
    EXPECT_EQ(PortPollBusy(0, tracker), 1);
    EXPECT_EQ(ShownProgress(), nullptr);
    QTest::qWait(1050);
    EXPECT_EQ(PortPollBusy(1, tracker), 1);
    CProgressDialog* dialog = ShownProgress();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(PortPollBusy(10, tracker), 1);
    EXPECT_EQ(dialog->Bar()->value(), 10);
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(PortPollBusy(11, tracker), 0);
    PortEndBusy(tracker);
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(PortDialogs, NewToolThroughTheUnattendedQueue) {
    char name[256] = "Tool #1";
    PortQueueDialogAnswer({false, "ignored", nullptr});
    EXPECT_FALSE(PortAskToolName(name));
    EXPECT_STREQ(name, "Tool #1");
    PortQueueDialogAnswer({true, "Mirror", nullptr});
    EXPECT_TRUE(PortAskToolName(name));
    EXPECT_STREQ(name, "Mirror");
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Dialog);
    EXPECT_EQ(prompts[0].title, "New Tool");
    EXPECT_EQ(prompts[0].text, "Tool #1");
    // A name longer than the engine keeps is cut to 255 bytes.
    PortQueueDialogAnswer({true, std::string(300, 'x'), nullptr});
    EXPECT_TRUE(PortAskToolName(name));
    EXPECT_EQ(std::strlen(name), 255u);
}

TEST_F(PortDialogs, NewToolThroughRealInput) {
    // The frame's own Script View bar, which the dialog's box shows.
    static CScriptViewBar* bar = nullptr;
    bar = frame->ScriptBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isVisible());
    PortSetUnattended(false);
    char name[256] = "Tool #2";
    // Typing a name and pressing Enter.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<CNewToolDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->NameEdit()->hasSelectedText());
        QTest::keyClicks(d->NameEdit(), "Bisector");
        QTest::keyClick(d->NameEdit(), Qt::Key_Return);
    });
    EXPECT_TRUE(PortAskToolName(name));
    EXPECT_STREQ(name, "Bisector");
    // The box shows the Script View at once, and Cancel keeps it shown and the name as it was.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<CNewToolDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->ScriptViewBox()->isChecked());
        QTest::mouseClick(d->ScriptViewBox(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(bar->isVisible());
        QTest::keyClicks(d->NameEdit(), "Other");
        d->reject();
    });
    EXPECT_FALSE(PortAskToolName(name));
    EXPECT_STREQ(name, "Bisector");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(PortScriptBarVisible());
}

TEST_F(PortDialogs, DialogTypesWithoutADialogSaySo) {
    PortTakeRecordedPrompts();
    for (int type : {3, 8, 18, -1})
        EXPECT_FALSE(PortRunDialog(type, nullptr, nullptr, 0, false));
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
    // Every named type has its dialog now: take one away for the alert, and put it back.
    const PortDialogRunner runner = PortDialogRunnerOf(DlgDocOptions);
    const QMetaObject* dialog = PortDialogClassOf(DlgDocOptions);
    ASSERT_NE(runner, nullptr);
    PortSetDialogRunner(DlgDocOptions, nullptr);
    const bool ran = PortRunDialog(DlgDocOptions, nullptr, nullptr, 2, true);
    PortSetDialogRunner(DlgDocOptions, runner, dialog);
    EXPECT_FALSE(ran);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Alert);
    EXPECT_NE(prompts[0].text.find(PortDialogTypeName(DlgDocOptions)), std::string::npos);
}

} // namespace
