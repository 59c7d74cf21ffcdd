// The splash screen and the About box: closing on a key that still reaches its target, and the
// credit pages cycling 0, 1, 2, 3, 0 on a fake clock.
#include "engine/core/idle.h"
#include "engine/interaction/about_box.h"
#include "engine/mfs/mfs_tree.h"
#include "platform/qt/port_sketch.h"
#include "shell/app/main_frame.h"
#include "shell/app/splash_wnd.h"

#include <QLineEdit>
#include <QtTest/QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

uint64_t gNow = 1000;
uint64_t FakeClock() { return gNow; }

struct SplashFixture : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->setGeometry(50, 50, 800, 600);
        frame->show();
        CSplashWnd::SetOptions(true);
    }
    void TearDown() override {
        CSplashWnd::HideSplash();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PortSetClockSource(nullptr);
        frame.reset();
    }
};

TEST_F(SplashFixture, AKeyClosesTheSplashAndStillReachesItsTarget) {
    auto* edit = new QLineEdit(frame.get());
    edit->setGeometry(10, 40, 200, 24);
    edit->show();
    edit->setFocus();
    CSplashWnd::ShowSplash(frame.get(), false);
    ASSERT_NE(CSplashWnd::Instance(), nullptr);
    EXPECT_FALSE(CSplashWnd::Instance()->IsAbout());
    EXPECT_TRUE(CSplashWnd::Instance()->HasAboutText());
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    EXPECT_EQ(edit->text(), "a");

    // A key aimed at the splash window itself goes no further.
    CSplashWnd::ShowSplash(frame.get(), true);
    CSplashWnd* w = CSplashWnd::Instance();
    ASSERT_NE(w, nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(w, &key));
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
}

TEST_F(SplashFixture, ASecondAboutRequestDoesNothingAndNoneAppearsWhenNotAllowed) {
    CSplashWnd::ShowSplash(frame.get(), true);
    CSplashWnd* first = CSplashWnd::Instance();
    CSplashWnd::ShowSplash(frame.get(), false);
    EXPECT_EQ(CSplashWnd::Instance(), first);
    EXPECT_TRUE(first->IsAbout());
    CSplashWnd::HideSplash();
    CSplashWnd::SetOptions(false);
    CSplashWnd::ShowSplash(frame.get(), true);
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    CSplashWnd::SetOptions(true);
    // The splash's timer hides it; the About box's starts the scrolling instead.
    CSplashWnd::ShowSplash(frame.get(), false);
    CSplashWnd::Instance()->OnTimer();
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
}

TEST_F(SplashFixture, AboutPagesStayStillThenCycleOnTheClock) {
    PortSetClockSource(FakeClock);
    CSplashWnd::ShowSplash(frame.get(), true);
    CSplashWnd* w = CSplashWnd::Instance();
    ASSERT_NE(w, nullptr);
    if (const char* out = std::getenv("KRV_TEST_OUTPUT"))
        w->Render().save(QString(out) + "/about.png");
    const int32_t placed = AboutBaseline();
    EXPECT_NE(placed, kAboutNotPlaced);
    EXPECT_EQ(AboutShownPage(), 0);
    // Idle passes before the 6 seconds are up move nothing.
    for (int i = 0; i < 20; ++i) {
        gNow += 30;
        IdleTasksRun();
        w->Render();
    }
    EXPECT_EQ(AboutBaseline(), placed);

    w->OnTimer();
    EXPECT_TRUE(w->Scrolling());
    // Not yet 30 ms: still.
    IdleTasksRun();
    EXPECT_EQ(AboutBaseline(), placed);
    std::vector<int> pages{0};
    for (int step = 0; step < 5000 && pages.size() < 5; ++step) {
        gNow += 30;
        IdleTasksRun();
        w->Render();
        if (AboutShownPage() != pages.back()) {
            pages.push_back(AboutShownPage());
            // A new page enters from just below the band.
            EXPECT_EQ(AboutBaseline(), 169);
        }
    }
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST(AboutBox, PlaceholdersAndPages) {
    MfsNode* node = nullptr;
    EXPECT_EQ(AboutPlaceholder(&node, "7", 1, nullptr, nullptr), 3);
    EXPECT_EQ(AboutPlaceholder(&node, "3", 1, nullptr, nullptr), 0);
    ASSERT_NE(node, nullptr);
    int n = 0;
    const char* text = MfsTextGet(node, &n);
    EXPECT_EQ(std::string(text, size_t(n)), AboutVersionText());
    MfsNodeFree(node);
    // The version line is a whole formatted line of its own.
    node = nullptr;
    EXPECT_EQ(AboutPlaceholder(&node, "1", 1, nullptr, nullptr), 0);
    EXPECT_NE(node, nullptr);
    MfsNodeFree(node);
    // Page 0 holds the version line among its own lines.
    MfsNode* first = AboutBuildPage(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MfsChildCount(first), 6);
    MfsNodeFree(first);
    for (int k = 0; k < 4; ++k) {
        MfsNode* page = AboutBuildPage(k);
        EXPECT_NE(page, nullptr) << k;
        MfsNodeFree(page);
    }
    EXPECT_EQ(AboutBuildPage(4), nullptr);
}

} // namespace
