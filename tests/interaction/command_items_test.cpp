// The item registry, the refresh of dirty groups, guarded execution, context-menu marks and
// the Shift state.
#include "engine/core/idle.h"
#include "engine/core/memory.h"
#include "engine/interaction/commands/selection_census.h"
#include "platform/qt/unattended.h"
#include "tests/interaction/command_fixture.h"
#include "tests/interaction/pointer_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <utility>
#include <vector>

namespace {

using cmdtest::CommandTest;

// Engine tests run without the shell's menus: a stand-in shell records what the menus would be
// told.
std::vector<std::pair<int, bool>>& Updates() {
    static std::vector<std::pair<int, bool>> updates;
    return updates;
}
class MenuRecorder : public ShellStandIn {
public:
    void UpdateMenuItem(int item, bool withText) override { Updates().push_back({item, withText}); }
};

// Stand-ins for command handlers whose modules have not landed: they record the argument the
// dispatcher hands them.
std::vector<std::pair<int, int32_t>>& Runs() {
    static std::vector<std::pair<int, int32_t>> runs;
    return runs;
}
template <int H> void RecordRun(int32_t parameter) { Runs().push_back({H, parameter}); }

// On the engine alone, or with the pointer's fixture (its fake clock stands still) where a
// case needs a real press tracked.
template <class Base> class CommandItemsFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        Updates().clear();
        Runs().clear();
    }
    void TearDown() override {
        MemSetFailureHook(nullptr);
        Base::TearDown();
    }
    static int Register(int row) {
        const int item = CmdItemRegister({0, 7, 0}, row);
        EXPECT_GE(item, 0);
        return item;
    }
    static int32_t Enabled(int item) {
        int32_t enabled = -1;
        EXPECT_TRUE(CmdItemGetState(item, nullptr, nullptr, &enabled, nullptr));
        return enabled;
    }
    MenuRecorder menus_;
    static uint16_t Name(int item) {
        uint16_t name = 0;
        CmdItemGetState(item, &name, nullptr, nullptr, nullptr);
        return name;
    }
};
using CommandItemsTest = CommandItemsFixture<CommandTest>;
using CommandItemsPointerTest = CommandItemsFixture<pointertest::PointerTest>;

TEST_F(CommandItemsTest, ReservedRecordsAreTakenInOrderAndFreedOnesComeBack) {
    ASSERT_TRUE(CmdItemsReserve(3));
    EXPECT_EQ(CmdItemsCapacity(), 3);
    EXPECT_EQ(CmdItemsFreeCount(), 3);
    const int a = Register(CmdConstructMidpoint);        // group 1
    const int b = Register(CmdConstructSegmentByPoints); // group 1
    const int c = Register(CmdFileQuit);                 // group 0
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(CmdGroupHead(1), b + 1); // newest at the head
    EXPECT_EQ(CmdItemAt(b)->next, a + 1);
    EXPECT_EQ(CmdItemAt(a)->variant, CmdVariantNone);
    // A later reservation grows by what is missing only.
    ASSERT_TRUE(CmdItemsReserve(2));
    EXPECT_EQ(CmdItemsCapacity(), 5);
    ASSERT_TRUE(CmdItemsReserve(2));
    EXPECT_EQ(CmdItemsCapacity(), 5);
    // An unregistered item leaves its group chain and its record is used next.
    CmdItemUnregister(b);
    EXPECT_EQ(CmdGroupHead(1), a + 1);
    EXPECT_EQ(CmdItemCommand(b), -1);
    int found = -1;
    EXPECT_FALSE(CmdFindItem(CmdConstructSegmentByPoints, &found));
    EXPECT_EQ(Register(CmdEditDelete), b);
    EXPECT_TRUE(CmdFindItem(CmdEditDelete, &found));
    EXPECT_EQ(found, b);
    EXPECT_EQ(CmdItemCommand(b), CmdEditDelete);
    EXPECT_EQ(CmdItemRegister({0, 0, 0}, CommandRowCount), -1);
    EXPECT_EQ(CmdItemRegister({0, 0, 0}, -1), -1);
    CmdItemsFree();
    EXPECT_EQ(CmdItemsCapacity(), 0);
    EXPECT_EQ(CmdItemAt(a), nullptr);
    EXPECT_FALSE(CmdFindItem(CmdConstructMidpoint, &found));
}

bool FailEverything(size_t) { return true; }

TEST_F(CommandItemsTest, RegisteringWithoutAReservationGrowsOrFailsCleanly) {
    // Nothing reserved at all: the registry makes room itself.
    const int first = Register(CmdFileOpen);
    EXPECT_EQ(first, 0);
    ASSERT_GT(CmdItemsCapacity(), 0);
    while (CmdItemsFreeCount() > 0)
        Register(CmdFileQuit);
    const int capacity = CmdItemsCapacity();
    // Full and out of memory: no index, and the registry stays as it was.
    MemSetFailureHook(FailEverything);
    EXPECT_EQ(CmdItemRegister({0, 0, 0}, CmdFileNewSketch), -1);
    EXPECT_FALSE(CmdItemsReserve(1));
    MemSetFailureHook(nullptr);
    EXPECT_EQ(CmdItemsCapacity(), capacity);
    EXPECT_EQ(CmdItemCommand(first), CmdFileOpen);
    int n = 0;
    for (uint16_t i = uint16_t(CmdGroupHead(0)); i; i = CmdItemAt(i - 1)->next)
        ++n;
    EXPECT_EQ(n, capacity);
    // With memory again it grows past the full array.
    EXPECT_EQ(Register(CmdFileNewSketch), capacity);
    EXPECT_GT(CmdItemsCapacity(), capacity);
}

TEST_F(CommandItemsTest, OneDirtyGroupPerRunLowestFirstNewestItemFirst) {
    const int save = Register(CmdFileSaveAs);              // group 3
    const int mid = Register(CmdConstructMidpoint);        // group 1
    const int grid = Register(CmdGraphShowGrid);           // group 12
    const int seg = Register(CmdConstructSegmentByPoints); // group 1
    const int quit = Register(CmdFileQuit);                // group 0
    EXPECT_EQ(CmdGroupsDirty(), (1u << 0) | (1u << 1) | (1u << 3) | (1u << 12));
    std::vector<std::vector<int>> runs;
    for (int i = 0; i < 6 && CmdGroupsDirty(); ++i) {
        Updates().clear();
        IdleTasksRun();
        std::vector<int> items;
        for (auto& u : Updates())
            items.push_back(u.first);
        runs.push_back(items);
    }
    // Every first refresh rewrites the entry: the stored variant starts as "never refreshed".
    EXPECT_EQ(runs, (std::vector<std::vector<int>>{{quit}, {seg, mid}, {save}, {grid}}));
    EXPECT_EQ(CmdGroupsDirty(), 0u);
    // The task left the queue with the last dirty group.
    Updates().clear();
    IdleTasksRun();
    EXPECT_TRUE(Updates().empty());
}

TEST_F(CommandItemsTest, MarkingADirtyGroupAgainQueuesNothingAndFlushingCleanDoesNothing) {
    ObjectRecord* p = Free(10, 10);
    const int hide = Register(CmdDisplayHide); // group 1, variant 1 while something is selected
    CmdFlushRefresh();
    EXPECT_EQ(Updates().size(), 1u);
    Updates().clear();
    CmdFlushRefresh();
    EXPECT_TRUE(Updates().empty());
    SelAdd(p); // marks 1, 7, 8 and 14
    CmdGroupInvalidate(1);
    CmdGroupInvalidate(1);
    CmdFlushRefresh();
    // One refresh of group 1; the entry's text follows the selection, so it is rewritten.
    EXPECT_EQ(Updates(), (std::vector<std::pair<int, bool>>{{hide, true}}));
    EXPECT_EQ(CmdGroupsDirty(), 0u);
    Updates().clear();
    CmdGroupInvalidate(1);
    CmdFlushRefresh();
    EXPECT_EQ(Updates(), (std::vector<std::pair<int, bool>>{{hide, true}}));
}

TEST_F(CommandItemsTest, TheEntryIsToldOnlyWhatChanged) {
    ObjectRecord* p = Free(10, 10);
    const int show = Register(CmdDisplayShowAllHidden); // plain name, group 12
    // Showing all hidden objects has no handler module yet; this one stands in so that the
    // enabled state can change.
    CmdHandlerRegister(11, RecordRun<11>);
    CmdFlushRefresh();
    EXPECT_EQ(Updates(), (std::vector<std::pair<int, bool>>{{show, true}}));
    EXPECT_EQ(Enabled(show), 0);
    Updates().clear();
    CmdGroupInvalidate(12);
    CmdFlushRefresh();
    EXPECT_TRUE(Updates().empty()); // same name, same plain variant, same state
    ObjSetHidden(p, ObjHiddenByUser, 0);
    CmdGroupInvalidate(12);
    CmdFlushRefresh();
    EXPECT_EQ(Updates(), (std::vector<std::pair<int, bool>>{{show, false}}));
    EXPECT_EQ(Enabled(show), 1);
    EXPECT_EQ(Name(show), 48);
    // Setting the state directly follows the same rule.
    Updates().clear();
    CmdItemSetState(show, 1, 48, 0, 11, 0);
    EXPECT_TRUE(Updates().empty());
    CmdItemSetState(show, 1, 47, 0, 11, 0);
    EXPECT_EQ(Updates(), (std::vector<std::pair<int, bool>>{{show, true}}));
}

TEST_F(CommandItemsTest, AnEmptyHandlerSlotReportsItselfDisabledAndRunsNothing) {
    // Every slot a segment row can name is filled at start-up; one is emptied to stand for a
    // module that has not landed (the fixture resets the table afterwards).
    CmdHandlerRegister(1, nullptr);
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(50, 0);
    Select({a, b});
    const int segment = Register(CmdConstructSegmentByPoints);
    CmdFlushRefresh();
    int32_t parameter = 0;
    int32_t enabled = -1;
    CmdItemGetState(segment, nullptr, nullptr, &enabled, &parameter);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(parameter, 2); // the enabler chose the handler and argument all the same
    CmdItemExecute(segment);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(CommandItemsTest, ExecutionRunsTheHandlerAndArgumentOfTheLastRefresh) {
    CmdHandlerRegister(1, RecordRun<1>);
    CmdHandlerRegister(5, RecordRun<5>);
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(50, 0);
    ObjectRecord* c = Free(50, 50);
    const int segment = Register(CmdConstructSegmentByPoints);
    const int mark = Register(CmdTransformMark);
    Select({a, b});
    CmdFlushRefresh();
    CmdItemExecute(segment);
    CmdItemExecute(mark);
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, int32_t>>{{1, 2}, {5, 3}}));
    // A selection change not yet refreshed does not change what runs.
    Runs().clear();
    SelAdd(c);
    CmdItemExecute(mark);
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, int32_t>>{{5, 3}}));
    Runs().clear();
    CmdFlushRefresh();
    CmdItemExecute(mark); // three points not on one line: mark an angle
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, int32_t>>{{5, 6}}));

    // Low memory: only the rows that may run then do (Mark may, Segment may not).
    Runs().clear();
    Select({a, b});
    CmdFlushRefresh();
    MemReserveFree();
    MemSetFailureHook([](size_t size) { return size == kMemLargeReserve; });
    CmdItemExecute(segment);
    CmdItemExecute(mark);
    MemSetFailureHook(nullptr);
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, int32_t>>{{5, 3}}));
    EXPECT_FALSE(PortTakeRecordedPrompts().empty()); // the low-memory alert was shown
    // Memory comes back as start-up left it.
    MemInit(MemFatalExitRoutine());
    EXPECT_TRUE(MemReservePresent(false) && MemReservePresent(true));
}

TEST_F(CommandItemsPointerTest, WhileTrackingOnlyTrackingRowsRun) {
    CmdHandlerRegister(1, RecordRun<1>);
    CmdHandlerRegister(19, RecordRun<19>);
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(50, 0);
    Select({a, b});
    const int segment = Register(CmdConstructSegmentByPoints);
    const int trace = Register(CmdDisplayTrace);
    CmdFlushRefresh();
    // A Shift-press on empty space is tracked (a marquee) until its release.
    Down(600, 500, PointerExtend);
    ASSERT_TRUE(MouseTracking());
    CmdItemExecute(segment);
    CmdItemExecute(trace);
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, int32_t>>{{19, 0}}));
    Up(600, 500, PointerExtend);
    ASSERT_FALSE(MouseTracking());
    CmdItemExecute(segment);
    EXPECT_EQ(Runs(), (std::vector<std::pair<int, int32_t>>{{19, 0}, {1, 2}}));
}

TEST_F(CommandItemsTest, ContextMenuMarksComeFromTheFlagsOrFromTheHandlerParameter) {
    for (int h : {10, 11, 18, 29})
        CmdHandlerRegister(h, RecordRun<0>);
    ObjectRecord* p = Free(0, 0);
    ObjSetHidden(Free(5, 5), ObjHiddenByUser, 0);
    const int hide = Register(CmdDisplayHide);             // flag 0x02
    const int showAll = Register(CmdDisplayShowAllHidden); // flag 0x04
    const int plot = Register(CmdGraphPlotPoints);         // marks in the parameter
    const int animate = Register(CmdDisplayAnimate);       // marks in the parameter
    CmdFlushRefresh();
    // Nothing selected: Hide is disabled and offered nowhere; Plot Points' parameter 0x8000
    // puts it in the background menu.
    EXPECT_FALSE(CmdInContextMenu(hide, true, true));
    EXPECT_TRUE(CmdInContextMenu(showAll, true, false));
    EXPECT_FALSE(CmdInContextMenu(showAll, false, true));
    int32_t parameter = 0;
    CmdItemGetState(plot, nullptr, nullptr, nullptr, &parameter);
    EXPECT_EQ(uint32_t(parameter), 0x80000000u);
    EXPECT_TRUE(CmdInContextMenu(plot, true, false));
    EXPECT_FALSE(CmdInContextMenu(plot, false, true));
    EXPECT_FALSE(CmdInContextMenu(animate, true, true));
    Select({p});
    CmdFlushRefresh();
    EXPECT_TRUE(CmdInContextMenu(hide, false, true));
    EXPECT_FALSE(CmdInContextMenu(hide, true, false));
    // Animate ^A: parameter 0x4000 becomes bit 30, the selection menu's mark.
    CmdItemGetState(animate, nullptr, nullptr, nullptr, &parameter);
    EXPECT_EQ(uint32_t(parameter), 0x40000000u);
    EXPECT_TRUE(CmdInContextMenu(animate, false, true));
    EXPECT_FALSE(CmdInContextMenu(animate, true, false));
}

TEST_F(CommandItemsTest, ShiftMarksItsGroupsOnlyWhenItChanges) {
    CmdSetShiftState(1);
    EXPECT_EQ(CmdShiftState(), 1);
    EXPECT_EQ(CmdGroupsDirty(), (1u << 3) | (1u << 6) | (1u << 7) | (1u << 12));
    CmdGroupsClear();
    CmdSetShiftState(1);
    EXPECT_EQ(CmdGroupsDirty(), 0u);
    // Save As reads the Shift state at its refresh.
    const int saveAs = Register(CmdFileSaveAs);
    CmdFlushRefresh();
    EXPECT_EQ(Name(saveAs), 44);
    CmdSetShiftState(0);
    CmdFlushRefresh();
    EXPECT_EQ(Name(saveAs), 43);
}

// The undo handler belongs to the undo module; the enabler's own answer is read here.
TEST_F(CommandItemsTest, UndoAndRedoWordingFollowTheHistoryShiftAndEditing) {
    const int undo = Register(CmdEditUndo);
    const int redo = Register(CmdEditRedo);
    auto ask = [](int item) {
        const CommandRow& row = CommandRows()[CmdItemCommand(item)];
        uint16_t name = 0, variant = 0, handler = 0;
        int32_t parameter = -1;
        const int enabled = CommandEnablerTable[row.enabler](item, row.parameter, &name, &variant,
                                                             &handler, &parameter);
        EXPECT_EQ(handler, 13);
        return std::vector<int>{name, variant, int(parameter), enabled};
    };
    EXPECT_EQ(ask(undo), (std::vector<int>{50, 0, 0, 0}));
    EXPECT_EQ(ask(redo), (std::vector<int>{52, 0, 1, 0}));
    int16_t code = -1;
    ASSERT_NE(ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code), nullptr);
    ASSERT_NE(sketch->undoLast, nullptr);
    EXPECT_EQ(ask(undo), (std::vector<int>{51, CmdVariantUndo, 0, 1}));
    EXPECT_EQ(ask(redo), (std::vector<int>{52, 0, 1, 0}));
    CmdSetShiftState(1);
    EXPECT_EQ(ask(undo), (std::vector<int>{148, 0, 0x200, 1}));
    CmdSetShiftState(0);
    // Without a sketch nothing can be undone.
    SketchSetCurrent(nullptr);
    EXPECT_EQ(ask(undo), (std::vector<int>{50, 0, 0, 0}));
    SketchSetCurrent(sketch);
}

TEST_F(CommandItemsTest, UndoAndRedoFromTheMenuStepTheHistory) {
    const int undo = Register(CmdEditUndo);
    const int redo = Register(CmdEditRedo);
    for (double at : {10.0, 20.0}) {
        int16_t code = -1;
        ObjectRecord* p = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code); // one step
        ASSERT_NE(p, nullptr);
        PointSetPosition(p, at, at, 1, nullptr, 0);
    }
    auto count = [&] {
        int n = 0;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            ++n;
        return n;
    };
    ASSERT_EQ(count(), 2);
    CmdFlushRefresh();
    ASSERT_EQ(Enabled(undo), 1);
    EXPECT_EQ(Enabled(redo), 0);
    CmdItemExecute(undo);
    EXPECT_EQ(count(), 1);
    CmdFlushRefresh();
    ASSERT_EQ(Enabled(redo), 1);
    CmdItemExecute(redo);
    EXPECT_EQ(count(), 2);
    // Shift turns Undo into Undo All.
    CmdSetShiftState(1);
    CmdFlushRefresh();
    CmdItemExecute(undo);
    CmdSetShiftState(0);
    EXPECT_EQ(count(), 0);
    CmdFlushRefresh();
    EXPECT_EQ(Enabled(undo), 0);
}

// The census runs once per refresh of groups 1, 7 and 8, and of 14 while no text is edited. A
// census starts from a cleared record, so a mark left in it tells whether one ran since.
TEST_F(CommandItemsTest, TheCensusRunsOncePerGroupRefreshOfTheSelectionGroups) {
    int censuses = 0;
    auto count = [&] {
        censuses += Census.flags[CensusNoSketch] != 7;
        Census.flags[CensusNoSketch] = 7;
    };
    count();
    censuses = 0;
    const auto flush = [&] {
        CmdFlushRefresh();
        count();
    };
    for (int row : {CmdConstructMidpoint, CmdEditDelete, CmdDisplayHide}) // group 1
        Register(row);
    flush();
    EXPECT_EQ(censuses, 1);
    Register(CmdFileSaveAs); // group 3
    flush();
    EXPECT_EQ(censuses, 1);
    Register(CmdEditCut); // group 14
    flush();
    EXPECT_EQ(censuses, 2);
    InteractionSetMode(ModeTextEditing, true);
    CmdGroupInvalidate(14);
    flush();
    EXPECT_EQ(censuses, 2);
    InteractionSetMode(ModeTextEditing, false);
    // One item at once: bracketed like its group.
    int item = -1;
    ASSERT_TRUE(CmdFindItem(CmdEditDelete, &item));
    CmdItemRefreshNow(item);
    count();
    EXPECT_EQ(censuses, 3);
}

} // namespace

namespace {

// Menu names fill the selection's type names into their templates.
TEST_F(CommandItemsTest, MenuTextsNameTheSelection) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(50, 80);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    auto text = [](int item, int variant) {
        char out[256];
        CmdMenuItemText(item, variant, out, sizeof out);
        return std::string(out);
    };
    Select({a});
    EXPECT_EQ(text(47, CmdVariantTypeName), "&Hide Point");
    Select({a, b});
    EXPECT_EQ(text(47, CmdVariantTypeName), "&Hide Points");
    Select({a, s});
    EXPECT_EQ(text(47, CmdVariantTypeName), "&Hide Objects");
    Select({a, b, c});
    EXPECT_EQ(text(47, CmdVariantPlain), "&Hide ^A"); // other variants leave the template
    Select({s});
    EXPECT_EQ(text(22, CmdVariantTypeName), "&Point On Segment");
    Select({a, b, c});
    EXPECT_EQ(text(47, CmdVariantPolygon), "&Hide Triangle");
    // Nothing to undo: the plain wording.
    EXPECT_EQ(text(50, CmdVariantUndo), "&Undo");
    EXPECT_EQ(text(9999, CmdVariantTypeName), "");
}

} // namespace
