// Toolbox layouts: validation, addressing over usable entries, selection and the default tool.
#include "pointer_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <vector>

namespace pointertest {
namespace {

class ToolboxTest : public PointerTest {
protected:
    void TearDown() override {
        ToolboxEntry* mine = nullptr;
        ToolboxSetLayout(nullptr, 0, &mine);
        MemFree(mine);
        PointerTest::TearDown();
    }
    // Installs a copy of the entries; the status of the installation.
    int Install(std::vector<ToolboxEntry> entries) {
        auto* layout =
            static_cast<ToolboxEntry*>(MemAlloc(entries.size() * sizeof(ToolboxEntry), 0));
        std::copy(entries.begin(), entries.end(), layout);
        ToolboxEntry* previous = nullptr;
        int status = ToolboxSetLayout(layout, int(entries.size()), &previous);
        if (status == kToolboxDamaged || status == kToolboxUnusable) {
            EXPECT_EQ(previous, nullptr);
            MemFree(layout);
        }
        MemFree(previous);
        return status;
    }
    static ToolboxEntry T(int kind) { return {ToolboxTool, uint16_t(kind), 0, 0}; }
    static ToolboxEntry G(int members) { return {ToolboxGroup, uint16_t(members), 0, 0}; }
    static ToolboxEntry H(int defaultEntry) {
        return {ToolboxHeader, uint16_t(defaultEntry), kToolboxNone, kToolboxNone};
    }
};

TEST_F(ToolboxTest, ValidationTable) {
    std::vector<ToolboxEntry> many{H(2), G(101)};
    for (int i = 0; i < 101; ++i)
        many.push_back(T(ToolPoint));
    struct Case {
        const char* what;
        std::vector<ToolboxEntry> layout;
        int status;
    } cases[] = {
        {"root of one member", {H(2), G(1), T(ToolPoint)}, kToolboxDamaged},
        {"root of 101 members", many, kToolboxDamaged},
        {"header of another type", {G(2), G(2), T(4), T(5)}, kToolboxDamaged},
        {"unknown entry type", {H(2), G(2), T(4), {7, 0, 0, 0}}, kToolboxDamaged},
        {"members beyond the array", {H(2), G(3), T(4), T(5)}, kToolboxDamaged},
        {"member group of one", {H(2), G(2), T(4), G(1), T(5)}, kToolboxDamaged},
        {"nothing usable", {H(2), G(2), T(9), {ToolboxCustomSlot, 0, 0, 0}}, kToolboxUnusable},
        {"an information tool", {H(2), G(3), T(4), T(9), T(5)}, kToolboxPartlyUsable},
        {"a custom slot", {H(2), G(2), T(4), {ToolboxCustomSlot, 1, 0, 0}}, kToolboxPartlyUsable},
        {"all usable", {H(2), G(2), T(4), T(5)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Install(c.layout), c.status) << c.what;
    ToolboxEntry* bad = nullptr;
    EXPECT_EQ(ToolboxSetLayout(nullptr, 0, &bad), 0);
    MemFree(bad);
    // A rejected layout leaves the installed one in place.
    ASSERT_EQ(Install({H(2), G(2), T(4), T(5)}), 0);
    EXPECT_EQ(Install({H(2), G(1), T(4)}), kToolboxDamaged);
    EXPECT_EQ(ToolboxToolAt(0), 2);
    EXPECT_EQ(ToolboxToolAt(2), ToolCompass);
}

TEST_F(ToolboxTest, UnusableEntriesAreSkippedInAddressing) {
    ASSERT_EQ(Install({H(3), G(4), T(9), T(ToolPoint), G(2), T(9), T(9), T(ToolCompass)}),
              kToolboxPartlyUsable);
    EXPECT_EQ(ToolboxToolAt(0), 2);
    EXPECT_EQ(ToolboxToolAt(1), ToolPoint);
    EXPECT_EQ(ToolboxToolAt(2), ToolCompass);
    int group = -1, item = -1;
    ToolboxGetCurrent(&group, &item);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(item, 1); // the default entry 3 is the point tool
    EXPECT_EQ(ToolCurrentKind(), ToolPoint);
    ASSERT_EQ(ToolboxSelect(0, 2, true), 0);
    EXPECT_EQ(ToolCurrentKind(), ToolCompass);
}

TEST_F(ToolboxTest, DefaultLayoutAddressingAndGroups) {
    static int syncs = 0;
    syncs = 0;
    // The engine's test program has no toolbox bar: its syncs are counted instead.
    struct : ShellStandIn {
        void SyncToolbox() override { ++syncs; }
    } toolbox;
    ToolboxEntry* previous = nullptr;
    ASSERT_EQ(ToolboxSetLayout(ToolboxDefaultLayout(), kToolboxDefaultCount, &previous), 0);
    MemFree(previous);
    EXPECT_EQ(ToolboxToolAt(0), 6);
    int group = -1, item = -1;
    // The default entry is the translate arrow, the first member of the arrows group.
    ToolboxGetCurrent(&group, &item);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(ToolCurrentKind(), ToolTranslateArrow);
    EXPECT_GT(syncs, 0);

    // The rotate arrow chosen in the arrows group: the group reports it and is one of several.
    ASSERT_EQ(ToolboxSelect(1, 2, true), 0);
    EXPECT_EQ(ToolCurrentKind(), ToolRotateArrow);
    bool current = false, several = false;
    int kind = 0, custom = 0;
    ToolboxEntryInfo(0, 1, &current, &kind, &several, &custom);
    EXPECT_TRUE(current);
    EXPECT_EQ(kind, ToolRotateArrow);
    EXPECT_TRUE(several);
    ToolboxEntryInfo(0, 2, &current, &kind, &several, &custom);
    EXPECT_FALSE(current);
    EXPECT_EQ(kind, ToolPoint);
    EXPECT_FALSE(several);

    // Another tool, then the group's own address: the member it used last.
    ASSERT_EQ(ToolboxSelect(0, 3, true), 0);
    EXPECT_EQ(ToolCurrentKind(), ToolCompass);
    ASSERT_EQ(ToolboxSelect(0, 1, true), 0);
    EXPECT_EQ(ToolCurrentKind(), ToolRotateArrow);
    ToolboxGetCurrent(&group, &item);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(item, 2);

    EXPECT_TRUE(ToolboxFindTool(ToolRay, &group, &item));
    EXPECT_EQ(group, 4);
    EXPECT_EQ(item, 2);
    EXPECT_TRUE(ToolboxFindTool(ToolText, &group, &item));
    EXPECT_EQ(group, 0);
    EXPECT_EQ(item, 5);
    EXPECT_FALSE(ToolboxFindTool(ToolInformation, &group, &item));

    // Leaving the custom-tools button goes back to the default tool.
    ASSERT_EQ(ToolboxSelect(0, 6, true), 0);
    EXPECT_EQ(ToolCurrentKind(), ToolCustomButton);
    ToolboxLeaveCustomTool();
    EXPECT_EQ(ToolCurrentKind(), ToolTranslateArrow);

    ASSERT_EQ(ToolboxSelect(kToolboxNone, kToolboxNone, true), 0);
    EXPECT_EQ(ToolCurrentKind(), ToolTranslateArrow);
    ToolboxGetCurrent(&group, &item);
    EXPECT_EQ(group, kToolboxNone);
    // Addresses that name nothing are refused.
    EXPECT_EQ(ToolboxSelect(0, 7, false), kToolUnavailable);
    EXPECT_EQ(ToolboxSelect(2, 1, false), kToolUnavailable);
}

} // namespace
} // namespace pointertest

namespace pointertest {
namespace {

TEST(ToolboxPopoutTest, CellsAndPointsOffThem) {
    struct Case {
        int layout, n, x, y, cell;
    } cases[] = {
        {0, 2, 0, 0, 0},    {0, 2, 27, 10, 0},  {0, 2, 28, 10, 1},   {0, 2, 83, 30, 2},
        {0, 2, 84, 10, -1}, {0, 2, -1, 10, -1}, {0, 2, -27, 10, -1}, {0, 2, 10, -1, -1},
        {0, 2, 10, 31, -1}, {1, 2, 0, 5, 2},    {1, 2, 60, 5, 0},    {1, 2, -5, 5, -1},
        {1, 2, 84, 5, -1},  {2, 3, 5, 0, 0},    {2, 3, 31, 58, 2},   {2, 3, 32, 5, -1},
        {2, 3, 5, -28, -1}, {2, 3, -1, 5, -1},  {2, 3, 5, 116, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolboxPopoutCellAt(c.layout, c.n, c.x, c.y), c.cell)
            << c.layout << ": " << c.x << "," << c.y;
}

} // namespace
} // namespace pointertest

namespace pointertest {
namespace {

TEST_F(ToolboxTest, PressAndHoldOpensThePopoutAtOnceOrAfter400Milliseconds) {
    ToolboxEntry* previous = nullptr;
    ASSERT_EQ(ToolboxSetLayout(ToolboxDefaultLayout(), kToolboxDefaultCount, &previous), 0);
    MemFree(previous);
    ToolboxHold hold;
    // The arrows group is current (the default tool): at once.
    ToolboxHoldBegin(&hold, 1);
    ToolboxHoldOver(&hold, true);
    EXPECT_TRUE(ToolboxHoldPopoutDue(&hold));
    // The point tool current: after 400 ms; leaving the button cancels, returning restarts.
    ASSERT_EQ(ToolboxSelect(0, 2, true), 0);
    ToolboxHoldBegin(&hold, 1);
    ToolboxHoldOver(&hold, true);
    FakeNow() += 399;
    ToolboxHoldOver(&hold, true);
    EXPECT_FALSE(ToolboxHoldPopoutDue(&hold));
    FakeNow() += 1;
    EXPECT_TRUE(ToolboxHoldPopoutDue(&hold));
    ToolboxHoldOver(&hold, false);
    EXPECT_FALSE(ToolboxHoldPopoutDue(&hold));
    FakeNow() += 1000;
    ToolboxHoldOver(&hold, true);
    FakeNow() += 300;
    EXPECT_FALSE(ToolboxHoldPopoutDue(&hold));
    FakeNow() += 100;
    EXPECT_TRUE(ToolboxHoldPopoutDue(&hold));
    // The straightedge button while the point tool is current waits; with no custom tool the
    // custom button does not.
    ToolboxHoldBegin(&hold, 4);
    ToolboxHoldOver(&hold, true);
    EXPECT_FALSE(ToolboxHoldPopoutDue(&hold));
    ToolboxHoldBegin(&hold, ToolCustomButton);
    ToolboxHoldOver(&hold, true);
    EXPECT_TRUE(ToolboxHoldPopoutDue(&hold));
}

} // namespace
} // namespace pointertest
