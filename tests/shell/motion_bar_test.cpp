// The Motion Controller bar on the real widgets: its control table, the engine's states it
// shows, and the speed field.
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_shell.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/motion_controller_bar.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/restore.h"

#include <QAction>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Puts one independent point into a new document of a real main frame and compares the bar's
// widgets with the engine after each step. The first test needs no window, because it checks the
// plain mappings between control ids, bar indices and commands. The others start the motion
// through the engine's command, work the bar's actions, buttons and field, and read the outcome
// from the widgets or the engine. Button states reach the bar through CmdFlushRefresh, so the
// tests flush before they read them, and engine calls are wrapped in a SketchCurrentScope for the
// front sketch.
TEST(MotionBarTable, IndicesAndControls) {
    // Indices 3 and 4 share control 1197, so the mapping cannot be inverted exactly; the reverse
    // table below expects the lower one, 3.
    const int controls[8] = {1189, 1190, 1191, 1197, 1197, 1195, 1196, 1192};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(MotionBarControlOfIndex(i), controls[i]) << i;
    // Valid indices run from 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(MotionBarControlOfIndex(8), -1);
    // 1193 belongs to no index and gives -1.
    const std::pair<int, int> back[] = {{1189, 0}, {1190, 1}, {1191, 2}, {1197, 3},
                                        {1195, 5}, {1196, 6}, {1192, 7}, {1193, -1}};
    for (auto [control, index] : back)
        EXPECT_EQ(MotionBarIndexOfControl(control), index) << control;
    // Having an index does not make a control a command: 1195 has index 5 but command -1. The four
    // controls with a command use their index as its number.
    const std::pair<int, int> commands[] = {{1189, 0}, {1190, 1}, {1191, 2}, {1192, 7}, {1195, -1}};
    for (auto [control, command] : commands)
        EXPECT_EQ(MotionBarCommandOf(control), command) << control;
}

struct MotionBarTest : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CMotionControllerBar* bar = nullptr;
    ObjectRecord* point = nullptr;
    // A failed ASSERT here leaves SetUp at once; the test body is then skipped, but TearDown still
    // runs.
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
    // Recorded prompts outlive the frame, so they are taken here and a later test that counts
    // prompts does not find them.
    void TearDown() override {
        shelltest::CloseFrame(frame);
        PortTakeRecordedPrompts();
    }
    // The selection is emptied first so that the command acts on this point alone. The flush
    // brings the bar up to date before the caller looks at it.
    void Animate() {
        SketchCurrentScope scope(FrontSketch);
        SelClear();
        SelAdd(point);
        CmdAnimateSelection(0);
        CmdFlushRefresh();
    }
    // Asks the engine instead of the field, so a test can tell applied text from text that is
    // merely shown. The result is the second element of the pair.
    double Speed() {
        SketchCurrentScope scope(FrontSketch);
        double mm[2] = {0, 0};
        MotionSpeedOf(0, mm, nullptr);
        return mm[1];
    }
};

TEST_F(MotionBarTest, AnimatingShowsTheBarWithTheEngineStates) {
    // Hidden to begin with, so the visible bar below can only come from the motion starting.
    EXPECT_FALSE(bar->isVisible());
    Animate();
    EXPECT_TRUE(bar->isVisible()) << "a motion that starts shows the bar";
    EXPECT_TRUE(bar->Action(1190)->isEnabled()) << "Stop";
    EXPECT_TRUE(bar->Action(1191)->isEnabled()) << "Pause";
    EXPECT_FALSE(bar->Action(1191)->isChecked());
    // trigger() activates the action as a click would; the flush then lets the engine's paused
    // state reach the button.
    bar->Action(1191)->trigger();
    CmdFlushRefresh();
    EXPECT_TRUE(bar->Action(1191)->isChecked()) << "paused";
    // Stop is used while the motion is paused, so this also shows that a paused motion can be
    // stopped.
    bar->Action(1190)->trigger();
    CmdFlushRefresh();
    EXPECT_EQ(MotionRunningCount(), 0);
    EXPECT_FALSE(bar->Action(1190)->isEnabled());
}

// What the bar's controls show follows the selection census as the program runs it: with the
// bar shown the menu offers to hide it, and each refresh sends the bar only what changed.
TEST_F(MotionBarTest, TheControlsFollowTheCensusAndOnlyChangesAreSent) {
    // The program's own shell, counting what the census sends it: the bar cannot tell a send
    // that changed nothing.
    static std::vector<int> sent;
    // A local class cannot use the automatic variables of the function around it, which is why the
    // record is static. Each send is noted and then passed on, so the real bar still changes.
    struct CountingShell : KrvShell {
        void SyncMotionButton(int control, int state, const char* text) override {
            sent.push_back(control);
            KrvShell::SyncMotionButton(control, state, text);
        }
    } counting;
    // Registering returns the shell that was replaced, which is needed to put it back.
    PortShell* const previous = PortRegisterShell(&counting);
    // Restores the shell even when an ASSERT leaves the test early. It is declared after the
    // counting shell and so destroyed before it, which keeps the engine from holding a pointer to
    // a dead local.
    struct Back {
        PortShell* shell;
        ~Back() { PortRegisterShell(shell); }
    } back{previous};
    KrvMenuBar* menus = frame->Menus();
    // Looked up by its command row, since the text changes between showing and hiding.
    QAction* show = menus->ActionForItem(menus->ItemForRow(CmdDisplayMotionController));
    ASSERT_NE(show, nullptr);
    show->trigger();
    CmdFlushRefresh();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(show->text(), "Hide &Motion Controller");
    // The record is cleared first, so afterwards it holds only what this one refresh sent.
    auto refresh = [] {
        sent.clear();
        CmdGroupInvalidate(8);
        CmdFlushRefresh();
    };
    // Turns a widget into the census's numbers: 0 enabled, 1 enabled and checked, 2 disabled.
    // Pause held down gives 1, a greyed Stop gives 2. Controls without an action are asked through
    // their own widgets, and the target button is what remains.
    auto shows = [&](int index) {
        const int control = MotionBarControlOfIndex(index);
        if (QAction* a = bar->Action(control))
            return !a->isEnabled() ? 2 : a->isCheckable() && a->isChecked() ? 1 : 0;
        if (control == CMotionControllerBar::kSpin) return bar->Faster()->isEnabled() ? 0 : 2;
        if (control == CMotionControllerBar::kSpeed) return bar->SpeedField()->isEnabled() ? 0 : 2;
        return bar->TargetButton()->isEnabled() ? 0 : 2;
    };
    // A still point selected: it can be animated, and it is the target.
    {
        SketchCurrentScope scope(FrontSketch);
        SelClear();
        SelAdd(point);
    }
    refresh();
    EXPECT_TRUE(bar->Action(1189)->isEnabled()) << "Animate";
    EXPECT_FALSE(bar->Action(1190)->isEnabled()) << "Stop";
    EXPECT_FALSE(bar->SpeedField()->isEnabled());
    // The caption only reads the name: a label never asked for is not made for it.
    EXPECT_EQ(bar->TargetText(), "Target: Point");
    // Starts at -1 so that the 0 expected below must have been written by LabelText.
    int length = -1;
    LabelText(point, &length);
    EXPECT_EQ(length, 0);
    {
        SketchCurrentScope scope(FrontSketch);
        // Unlike LabelText above, this call makes the label when there is none, and the caption
        // then gains its "A".
        LabelGetText(point, LabelLevelAuto, nullptr);
    }
    EXPECT_EQ(bar->TargetText(), "Target: Point A");
    // Compares only whether a control is disabled, so 0 and 1 count as equal here; the pressed
    // state of Pause is checked on its own.
    auto agrees = [&] {
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(shows(i) == 2, SelMotionButtonState(i) == 2) << i;
    };
    agrees();
    // Nothing changed: only the target, which is sent whenever it is enabled.
    refresh();
    // The recorded number is a bar index, not a control id: 6 is control 1196 in the first test's
    // table.
    EXPECT_EQ(sent, std::vector<int>{6});
    // Running with nothing selected: the commands act on all motions.
    Animate();
    {
        SketchCurrentScope scope(FrontSketch);
        // Clearing the selection does not stop the motion, so Animate loses its object while Stop
        // and the speed field stay usable.
        SelClear();
    }
    refresh();
    EXPECT_FALSE(bar->Action(1189)->isEnabled());
    EXPECT_TRUE(bar->Action(1190)->isEnabled());
    EXPECT_TRUE(bar->SpeedField()->isEnabled());
    EXPECT_EQ(bar->TargetText(), "Target: All motions");
    agrees();
    // Paused: Pause pressed, the speeds off.
    bar->Action(1191)->trigger();
    refresh();
    EXPECT_TRUE(bar->Action(1191)->isChecked());
    EXPECT_FALSE(bar->SpeedField()->isEnabled());
    EXPECT_FALSE(bar->Faster()->isEnabled());
    agrees();
}

// The target menu names each moving object as it reads; it makes no label to do so.
TEST_F(MotionBarTest, TheTargetMenuReadsTheNamesOfTheMovingObjects) {
    Animate();
    // Filled in step with the returned names, so entry i of the one belongs to entry i of the
    // other.
    std::vector<ObjectRecord*> objects;
    EXPECT_EQ(bar->TargetMenuItems(&objects), QStringList{"Point"});
    EXPECT_EQ(objects, std::vector<ObjectRecord*>{point});
    int length = -1;
    LabelText(point, &length);
    EXPECT_EQ(length, 0);
    {
        SketchCurrentScope scope(FrontSketch);
        // The bracketed 2 in the label must come out as a subscript in the menu, hence U+2082
        // below.
        LabelSet(point, "x[2]", 0);
    }
    EXPECT_EQ(bar->TargetMenuItems(&objects), QStringList{QString::fromUtf8("Point x\u2082")});
}

TEST_F(MotionBarTest, TheSpeedFieldAppliesValuesAboveZero) {
    Animate();
    {
        SketchCurrentScope scope(FrontSketch);
        // With nothing selected the bar acts on all motions, which keeps the speed field enabled.
        SelClear();
    }
    CmdFlushRefresh();
    SmartEdit* field = bar->SpeedField();
    ASSERT_TRUE(field->isEnabled());
    const QString shown = field->text();
    field->setFocus();
    field->clear();
    // No Return and no change of focus follows, so the value must be applied by the typing itself.
    QTest::keyClicks(field, "2");
    EXPECT_NEAR(Speed(), 2.0, 1e-9) << "applied before the field loses the focus";
    field->clear();
    QTest::keyClicks(field, "0");
    // Even Return does not push a zero through: the engine keeps the 2 typed before.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NEAR(Speed(), 2.0, 1e-9) << "0 is refused";
    CmdFlushRefresh();
    EXPECT_NE(field->text(), QStringLiteral("0")) << "the engine's text is back";
    const double before = Speed();
    bar->Faster()->click();
    EXPECT_GT(Speed(), before);
    // One step down may do no more than cancel the step up, so a second one is taken to get
    // clearly below the starting speed.
    bar->Slower()->click();
    bar->Slower()->click();
    EXPECT_LT(Speed(), before);
    (void)shown;
}

} // namespace
