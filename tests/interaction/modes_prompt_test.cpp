// Ending interaction modes by the callers' masks, and the one current prompt source.
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/commands/selection_census.h"
#include "tests/interaction/command_fixture.h"
#include "tests/interaction/pointer_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using cmdtest::CommandTest;

// The real tool engine: a segment half constructed. (Editing is ended in the shell's tests,
// where a view gives the editor its caret.)
class ModesTest : public pointertest::PointerTest {
protected:
    // The segment tool with its first point clicked and the pointer where the second goes.
    void StartTool() {
        ToolSelectKind(ToolSegment);
        Click(100, 100);
        Move(300, 300);
        ASSERT_TRUE(ToolState.table);
        ASSERT_TRUE(InteractionState() & ModeToolActive);
    }
};

TEST_F(ModesTest, EachCallerEndsWhatItsMaskDoesNotKeep) {
    struct Case {
        uint16_t state, mask;
        uint16_t left;
    } cases[] = {
        // A command while a tool is half applied: the tool goes.
        {ModeToolActive, kModeKeepForCommand, 0},
        // A press: the tool goes, motion keeps running.
        {ModeToolActive | ModeMotionRunning, kModeKeepForPress, ModeMotionRunning},
        // Printing ends everything; stopping a paused motion ends the pause with it.
        {ModeToolActive | ModeMotionRunning | ModeMotionPaused, kModeKeepNone, 0},
        // A pause alone (no motion running) is not resumed.
        {ModeMotionPaused, kModeKeepNone, ModeMotionPaused},
        {0, kModeKeepNone, 0},
    };
    Free(100, 100);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        ToolSelectKind(ToolTranslateArrow);
        InteractionSetState(0);
        const int objects = ObjectCount();
        if (k.state & ModeToolActive) StartTool();
        InteractionSetState(k.state);
        EXPECT_EQ(ModeEndAllExcept(k.mask), k.left);
        EXPECT_EQ(InteractionState(), k.left);
        EXPECT_FALSE(ToolState.table);
        EXPECT_EQ(ObjectCount(), objects) << "a half-made segment goes";
        InteractionSetState(0);
    }
}

TEST_F(ModesTest, EndingAPauseResumesOnlyARunningMotion) {
    InteractionSetState(ModeMotionPaused);
    ModeEnd(ModeMotionPaused);
    EXPECT_EQ(InteractionState(), ModeMotionPaused);
    // The sketch's motion is resumed for real.
    sketch->motion.paused = 1;
    InteractionSetState(ModeMotionRunning | ModeMotionPaused);
    ModeEnd(ModeMotionPaused);
    EXPECT_EQ(sketch->motion.paused, 0);
    EXPECT_EQ(InteractionState(), ModeMotionRunning);
}

// ---- prompt -------------------------------------------------------------------------------

int& Built() {
    static int built;
    return built;
}
void CountingText(char** text, PromptSource* source) {
    ++Built();
    const std::string t = "prompt " + std::to_string(source->key);
    *text = static_cast<char*>(MemAlloc(t.size() + 1, 0));
    std::memcpy(*text, t.c_str(), t.size() + 1);
}

TEST_F(CommandTest, APromptIsBuiltOnlyWhenAskedAfterAChange) {
    Built() = 0;
    static int refreshes;
    refreshes = 0;
    // Engine tests have no status line: a stand-in shell counts what it would be asked.
    struct StatusCounter : ShellStandIn {
        void StatusRefreshDeferred(bool) override { ++refreshes; }
    } status;
    PromptSource a{CountingText, 1};
    PromptSet(&a, 0);
    EXPECT_EQ(Built(), 0); // lazy
    bool changed = false;
    EXPECT_STREQ(PromptGetText(&changed), "prompt 1");
    EXPECT_TRUE(changed);
    // The same source again, and asking again: no new text.
    PromptSet(&a, 0);
    EXPECT_STREQ(PromptGetText(&changed), "prompt 1");
    EXPECT_FALSE(changed);
    EXPECT_EQ(Built(), 1);
    EXPECT_EQ(refreshes, 1);
    // The same record with another key is another source.
    a.key = 2;
    PromptSet(&a, 1);
    EXPECT_STREQ(PromptGetText(&changed), "prompt 2");
    EXPECT_TRUE(changed);
    EXPECT_EQ(refreshes, 2);
    PromptClear(0);
    EXPECT_EQ(PromptGetText(&changed), nullptr);
    EXPECT_TRUE(changed);
    PromptClear(0);
    EXPECT_EQ(refreshes, 3);
}

TEST_F(CommandTest, AFreedSourceIsNeverCalledAgain) {
    Built() = 0;
    auto source = std::make_unique<PromptSource>();
    source->callback = CountingText;
    source->key = 9;
    PromptSet(source.get(), 0);
    source.reset(); // while current
    EXPECT_EQ(PromptCurrent(), nullptr);
    bool changed = false;
    EXPECT_EQ(PromptGetText(&changed), nullptr);
    EXPECT_EQ(Built(), 0);
    // A source that is not current may go without disturbing the current one.
    PromptSource kept{CountingText, 3};
    PromptSet(&kept, 0);
    { PromptSource other{CountingText, 4}; }
    EXPECT_EQ(PromptCurrent(), &kept);
    EXPECT_STREQ(PromptGetText(&changed), "prompt 3");
    PromptClear(0);
}

TEST_F(CommandTest, TheSelectionPromptFollowsTheCountAndTheCommonType) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(10, 0);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    auto post = [] {
        SelCensus();
        SelPromptPost();
        bool changed = false;
        const char* t = PromptGetText(&changed);
        return std::string(t ? t : "<none>") + (changed ? "" : " (kept)");
    };
    Select({a});
    EXPECT_EQ(post(), "Selected: 1 Point");
    EXPECT_EQ(post(), "Selected: 1 Point (kept)");
    SelAdd(b);
    EXPECT_EQ(post(), "Selected: 2 Points");
    SelAdd(s);
    EXPECT_EQ(post(), "Selected: 3 Objects");
    // One object with a label of its own.
    Select({s});
    LabelSet(s, "k", 1);
    EXPECT_EQ(post(), "Selected: Segment k");
    SelClear();
    EXPECT_EQ(post(), "<none>");
    PromptClear(0);
}

} // namespace
