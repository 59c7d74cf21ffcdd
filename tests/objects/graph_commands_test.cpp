// The Graph menu's coordinate-system commands through the command table's own slots.
#include "engine/core/marks.h"
#include "engine/core/selection.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/graph_commands.h"
#include "engine/objects/coord_system.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "tests/objects/objects_fixture.h"
#include "tests/support/shell_stand_in.h"

namespace {

using objtest::ObjectsTest;

// Each test drives handlers by their slot number in CommandHandlerTable and then checks the sketch
// they changed: its marked coordinate system, snap flag and hidden states. The fixture supplies a
// 400 by 300 view, so new systems are centred at (200, 150), and runs unattended: a test queues
// the answer to a question before the command that asks it, then takes the recorded prompts.
class GraphCommandsTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        view.emplace(ShortRect{0, 0, 400, 300});
        PortSetUnattended(true);
    }
    void TearDown() override {
        // Drains what the test left recorded, so that the next test counts only its own prompts.
        PortTakeRecordedPrompts();
        view.reset();
        ObjectsTest::TearDown();
    }
    // The engine's test program has no views: the view the new systems are centred in.
    std::optional<ViewStandIn> view;
    // The assertion leaves only this helper, not the calling test, so an empty slot is reported
    // without being called and the test goes on. The index itself is not checked.
    static void Run(int handler, int32_t parameter) {
        ASSERT_NE(CommandHandlerTable[handler], nullptr) << handler;
        CommandHandlerTable[handler](parameter);
    }
    // Read afresh on each call, because a command can move the mark; null while no system is
    // marked.
    ObjectRecord* Marked() { return sketch->marks.slots[MarkSlotCoordSystem].object; }
};

TEST_F(GraphCommandsTest, GridFormMakesASystemWhenNoneIsMarked) {
    Run(30, GridFormPolar);
    ObjectRecord* s = Marked();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CoordSystemDataOf(s)->form, GridFormPolar);
    Run(30, GridFormRectangular);
    EXPECT_EQ(CoordSystemDataOf(s)->form, GridFormRectangular);
    // One step takes back only the change to rectangular; the system made by the first command
    // stays.
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_EQ(CoordSystemDataOf(s)->form, GridFormPolar);
    // The census finds the system through its axes.
    EXPECT_EQ(GridOfObject(ObjParent(s, 0)), s);
}

TEST_F(GraphCommandsTest, SnapPointsTogglesAndSnapsToTheMarkedGrid) {
    double x = 10, y = 10;
    EXPECT_FALSE(GraphSnapToMarkedGrid(&x, &y));
    Run(26, 0); // no system yet: nothing is asked
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
    ObjectRecord* s = Marked();
    ASSERT_NE(s, nullptr);
    Run(28, 0);
    EXPECT_EQ(sketch->snapFlag, 1);
    const double u = CoordSystemDataOf(s)->unitX;
    // 2.2 units right of the centre rounds to 2, and 0.9 units above it to 1; y grows downwards,
    // hence the minus.
    x = 200 + 2.2 * u;
    y = 150 - 0.9 * u;
    EXPECT_TRUE(GraphSnapToMarkedGrid(&x, &y));
    EXPECT_NEAR(x, 200 + 2 * u, 1e-9);
    EXPECT_NEAR(y, 150 - u, 1e-9);
    Run(28, 0);
    EXPECT_EQ(sketch->snapFlag, 0);
}

TEST_F(GraphCommandsTest, DefiningAgainAsksAndNoKeepsTheSystem) {
    Run(26, 0);
    ObjectRecord* first = Marked();
    ASSERT_NE(first, nullptr);
    PortQueueAnswer(false);
    Run(26, 0);
    auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Question);
    EXPECT_EQ(Marked(), first);
    // Hidden, the answer No shows it again.
    Run(27, 1);
    EXPECT_EQ(first->hidden, ObjHiddenByUser);
    PortQueueAnswer(false);
    Run(26, 0);
    EXPECT_EQ(first->hidden, ObjShown);
    PortTakeRecordedPrompts();
    // Yes makes another, centred likewise, which takes the mark.
    PortQueueAnswer(true);
    UnitsSetScreenResolution(50);
    sketch->distanceUnit = UnitInches;
    Run(26, 0);
    // Set back before the checks, since the resolution is not part of the sketch and would outlast
    // this test.
    UnitsSetScreenResolution(100);
    EXPECT_NE(Marked(), first);
    EXPECT_EQ(sketch->selectionHead, nullptr);
}

TEST_F(GraphCommandsTest, ShowGridWithAxesHidesThemAll) {
    Run(26, 0);
    ObjectRecord* s = Marked();
    Run(27, 3);
    EXPECT_EQ(s->hidden, ObjHiddenByUser);
    EXPECT_EQ(ObjParent(s, 1)->hidden, ObjHiddenByUser);
    // With grid and axes both hidden, parameter 2 brings both back.
    Run(27, 2);
    EXPECT_EQ(s->hidden, ObjShown);
    EXPECT_EQ(ObjParent(s, 1)->hidden, ObjShown);
}

} // namespace
