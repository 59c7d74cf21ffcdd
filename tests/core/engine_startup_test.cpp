/*
 * Drives engine start-up and shutdown with hooks that log their calls and can be made to fail one
 * at a time. SetUp strips the process of what start-up would make, so each test sees it appear in
 * EngineStartup and go away in EngineShutdown. The hooks share two globals with the tests: the
 * call log and the chosen failure. The tests cover the order of steps, the undoing after a failed
 * step, the loading and saving of preferences, and the quit request. TearDown then rebuilds the
 * state that other tests in the process rely on.
 */
#include "engine/core/engine_startup.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/stream.h"
#include "engine/core/text_utils.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Where each start-up step is made to fail.
enum FailAt { FailNone, FailStreamTable, FailResources, FailMetrics, FailTools };
FailAt gFail = FailNone;

// Every allocation but the memory reserves fails.
bool FailAllocation(size_t size) {
    // The two reserve sizes are let through so that the failure comes after the reserves are made,
    // which leaves them for start-up to undo. For other values of gFail this refuses nothing, even
    // while installed.
    return gFail == FailStreamTable && size != kMemSmallReserve && size != kMemLargeReserve;
}

class EngineStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before any start-up, which installs EngineFatalExit in its place; TearDown
        // hands it back through MemInit.
        previousExit = MemFatalExitRoutine();
        Calls().clear();
        gFail = FailNone;
        EngineHooks = {};
        EngineHooks.resourcesMatchBuild = [] { return gFail != FailResources; };
        EngineHooks.initDrawMetrics = [] {
            return gFail == FailMetrics ? 0 : PortInitDrawMetrics();
        };
        EngineHooks.toolModuleInit = [] {
            Calls().push_back("tools");
            return gFail == FailTools ? 0 : 1;
        };
        EngineHooks.printLayoutPages = [] { Calls().push_back("print pages"); };
        EngineHooks.scanToolFolder = [] { Calls().push_back("scan"); };
        EngineHooks.toolFolderFree = [] { Calls().push_back("tool folder off"); };
        // The temporary path lives until the end of the full expression, long enough for the outer
        // path to copy its text. Keeping its c_str() in a separate variable would leave a dangling
        // pointer.
        const char* base = std::getenv("KRV_TEST_OUTPUT");
        prefsPath =
            (std::filesystem::path(base ? base : std::filesystem::temp_directory_path().c_str()) /
             // One file per test: ctest runs the tests of this fixture side by side.
             (std::string("startup_prefs_") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat"))
                .string();
        std::filesystem::remove(prefsPath);
        PortSetPrefsPath(prefsPath.c_str());
        // Start from a process without the state start-up makes.
        StreamTableFree();
        PortSetCustomColors(nullptr);
        MemReserveFree();
    }
    void TearDown() override {
        MemSetFailureHook(nullptr);
        EngineHooks = {};
        PortSetPrefsPath(nullptr);
        std::filesystem::remove(prefsPath);
        // The preferences record is shared by the whole process, and a test here overwrites it, so
        // its values would otherwise leak into later tests.
        PrefsDefaults(&PrefsGlobal());
        // Leave the process as the other tests expect it.
        MemInit(previousExit);
        StreamTableCreate();
    }
    // Probes by opening a null stream, which fails when there is no table. The stream is closed
    // and disposed of so that the probe leaves no entry behind.
    static bool StreamTableExists() {
        StreamHandle h = 0;
        if (StreamOpenNull(&h) != 0) return false;
        StreamClose(h, nullptr);
        StreamDisposeMemory(h);
        return true;
    }
    // Nothing that start-up makes is left.
    static void ExpectNothingLeft() {
        EXPECT_FALSE(StreamTableExists());
        EXPECT_FALSE(MemReservePresent(false));
        EXPECT_FALSE(MemReservePresent(true));
        EXPECT_EQ(PortGetCustomColors(), nullptr);
    }
    MemFatalExit previousExit = nullptr;
    std::string prefsPath;
};

TEST_F(EngineStartupTest, StartsAndStopsInTheirFixedOrder) {
    // Clears routines registered earlier in the process; otherwise the later check for a point's
    // state routine could pass without start-up doing anything.
    KindResetRoutines();
    ASSERT_EQ(KindSlotRoutine(KindPoint, KindSlotState), nullptr);
    ASSERT_EQ(EngineStartup(), 1);
    EXPECT_TRUE(MemReservePresent(false));
    EXPECT_TRUE(MemReservePresent(true));
    EXPECT_TRUE(StreamTableExists());
    EXPECT_EQ(MemFatalExitRoutine(), &EngineFatalExit);
    EXPECT_EQ(EngineTextEncoding(), 3);
    int ellipsisLength = 0;
    EXPECT_STREQ(TextEllipsis(&ellipsisLength), "...");
    EXPECT_EQ(ellipsisLength, 3);
    ASSERT_NE(PortGetCustomColors(), nullptr);
    EXPECT_EQ(PortGetCustomColors()->count, 16);
    EXPECT_EQ(DrawMetrics.pointSize, 3);
    // The object kinds have their routines, and typed numbers evaluate (measurements install
    // the evaluator).
    EXPECT_NE(KindSlotRoutine(KindPoint, KindSlotState), nullptr);
    double typed = 0;
    EXPECT_TRUE(ValueParseText("2.5", &typed));
    EXPECT_DOUBLE_EQ(typed, 2.5);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tools", "print pages", "scan"}));
    Calls().clear();
    EngineShutdown();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tool folder off"}));
    ExpectNothingLeft();
}

// Each row lists the calls logged before the failure. The tools hook logs first and then returns
// 0, so its row holds "tools", while the missing "print pages" and "scan" show that start-up
// stopped there.
TEST_F(EngineStartupTest, AFailedStepUndoesWhatStartUpMade) {
    struct Case {
        FailAt fail;
        std::vector<std::string> calls;
    } cases[] = {
        {FailStreamTable, {}},
        {FailResources, {}},
        {FailMetrics, {}},
        {FailTools, {"tools"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.fail));
        Calls().clear();
        gFail = k.fail;
        MemSetFailureHook(FailAllocation);
        EXPECT_EQ(EngineStartup(), 0);
        // Taken off before the checks, since ExpectNothingLeft opens a stream: a refused
        // allocation there could pass for a missing table.
        MemSetFailureHook(nullptr);
        EXPECT_EQ(Calls(), k.calls);
        ExpectNothingLeft();
    }
    // And start-up works again afterwards.
    gFail = FailNone;
    EXPECT_EQ(EngineStartup(), 1);
    EngineShutdown();
}

TEST_F(EngineStartupTest, PreferencesAreReadOverTheirDefaultsAndSavedOnlyWhenAsked) {
    PrefsRecord stored;
    PrefsDefaults(&stored);
    // Both values are moved off their defaults, so a start-up that only set defaults would fail
    // the comparison.
    stored.doc.labelPoints = !stored.doc.labelPoints;
    stored.locusSamples = stored.locusSamples + 50;
    ASSERT_TRUE(StreamTableCreate());
    ASSERT_EQ(PrefsSaveTo(prefsPath.c_str(), &stored), 1);
    StreamTableFree();
    // A marker that loading must replace.
    PrefsGlobal().locusSamples = -1;
    ASSERT_EQ(EngineStartup(), 1);
    EXPECT_EQ(PrefsGlobal().doc.labelPoints, stored.doc.labelPoints);
    EXPECT_EQ(PrefsGlobal().locusSamples, stored.locusSamples);
    // With the file gone, its presence after a shutdown can only mean that the shutdown saved.
    std::filesystem::remove(prefsPath);
    // The window closed without a quit request, or one that did not ask to save.
    EngineShutdown();
    EXPECT_FALSE(std::filesystem::exists(prefsPath));
    ASSERT_EQ(EngineStartup(), 1);
    // The first argument asks for a save and the second is a plain value: 5 here must not cause
    // one.
    QuitRequest(0, 5);
    EngineShutdown();
    EXPECT_FALSE(std::filesystem::exists(prefsPath));
    // The shell clears the quit flag before it exits; the request to save still holds.
    ASSERT_EQ(EngineStartup(), 1);
    QuitRequest(1, 0);
    QuitClear();
    EngineShutdown();
    EXPECT_TRUE(std::filesystem::exists(prefsPath));
}

TEST_F(EngineStartupTest, QuitRequests) {
    ASSERT_EQ(EngineStartup(), 1);
    int save = -1, value = -1;
    EXPECT_EQ(QuitPending(&save, &value), 0);
    EXPECT_EQ(save, -1);
    QuitRequest(1, 0);
    EXPECT_EQ(QuitPending(&save, &value), 1);
    EXPECT_EQ(save, 1);
    EXPECT_EQ(value, 0);
    QuitClear();
    // -7 differs from the 1 and 0 just read, so it shows that QuitPending leaves its outputs
    // untouched when no request is pending.
    save = value = -7;
    EXPECT_EQ(QuitPending(&save, &value), 0);
    EXPECT_EQ(save, -7);
    EXPECT_EQ(value, -7);
    EngineShutdown();
}

} // namespace
