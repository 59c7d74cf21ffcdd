// The Motion Controller bar on the real widgets: its control table, the engine's states it
// shows, and the speed field.
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion_block.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/bars/motion_controller_bar.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"

#include <QAction>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

TEST(MotionBarTable, IndicesAndControls) {
    const int controls[8] = {1189, 1190, 1191, 1197, 1197, 1195, 1196, 1192};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(MotionBarControlOfIndex(i), controls[i]) << i;
    EXPECT_EQ(MotionBarControlOfIndex(8), -1);
    const std::pair<int, int> back[] = {{1189, 0}, {1190, 1}, {1191, 2}, {1197, 3},
                                        {1195, 5}, {1196, 6}, {1192, 7}, {1193, -1}};
    for (auto [control, index] : back)
        EXPECT_EQ(MotionBarIndexOfControl(control), index) << control;
    const std::pair<int, int> commands[] = {{1189, 0}, {1190, 1}, {1191, 2}, {1192, 7}, {1195, -1}};
    for (auto [control, command] : commands)
        EXPECT_EQ(MotionBarCommandOf(control), command) << control;
}

struct MotionBarTest : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CMotionControllerBar* bar = nullptr;
    ObjectRecord* point = nullptr;
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        ASSERT_NE(frame->OnFileNew(), nullptr);
        bar = frame->MotionBar();
        ASSERT_NE(bar, nullptr);
        SketchCurrentScope scope(FrontSketch);
        int16_t code = 0;
        point = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(point, 100, 100, 1, nullptr, 0);
        ObjUpdate(point, nullptr, 1);
    }
    void TearDown() override {
        if (FrontSketch) {
            SketchCurrentScope scope(FrontSketch);
            MotionStopAll(0);
        }
        frame.reset();
        PortTakeRecordedPrompts();
    }
    void Animate() {
        SketchCurrentScope scope(FrontSketch);
        SelClear();
        SelAdd(point);
        CmdAnimateSelection(0);
        CmdFlushRefresh();
    }
    double Speed() {
        SketchCurrentScope scope(FrontSketch);
        double mm[2] = {0, 0};
        MotionSpeedOf(0, mm, nullptr);
        return mm[1];
    }
};

TEST_F(MotionBarTest, AnimatingShowsTheBarWithTheEngineStates) {
    EXPECT_FALSE(bar->isVisible());
    Animate();
    EXPECT_TRUE(bar->isVisible()) << "a motion that starts shows the bar";
    EXPECT_TRUE(bar->Action(1190)->isEnabled()) << "Stop";
    EXPECT_TRUE(bar->Action(1191)->isEnabled()) << "Pause";
    EXPECT_FALSE(bar->Action(1191)->isChecked());
    bar->Action(1191)->trigger();
    CmdFlushRefresh();
    EXPECT_TRUE(bar->Action(1191)->isChecked()) << "paused";
    bar->Action(1190)->trigger();
    CmdFlushRefresh();
    EXPECT_EQ(MotionRunningCount(), 0);
    EXPECT_FALSE(bar->Action(1190)->isEnabled());
}

TEST_F(MotionBarTest, TheSpeedFieldAppliesValuesAboveZero) {
    Animate();
    {
        SketchCurrentScope scope(FrontSketch);
        SelClear();
    }
    CmdFlushRefresh();
    SmartEdit* field = bar->SpeedField();
    ASSERT_TRUE(field->isEnabled());
    const QString shown = field->text();
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, "2");
    EXPECT_NEAR(Speed(), 2.0, 1e-9) << "applied before the field loses the focus";
    field->clear();
    QTest::keyClicks(field, "0");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NEAR(Speed(), 2.0, 1e-9) << "0 is refused";
    CmdFlushRefresh();
    EXPECT_NE(field->text(), QStringLiteral("0")) << "the engine's text is back";
    const double before = Speed();
    bar->Faster()->click();
    EXPECT_GT(Speed(), before);
    bar->Slower()->click();
    bar->Slower()->click();
    EXPECT_LT(Speed(), before);
    (void)shown;
}

} // namespace
