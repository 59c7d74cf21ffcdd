#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/stream.h"
#include "engine/core/text_utils.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/objects/expr.h"
#include "engine/objects/objects_register.h"
#include "tests/support/engine_env.h"
#include "tests/support/restore.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every allocation but the memory reserves fails: the stream table cannot be made.
bool FailAllocation(size_t size) { return size != kMemSmallReserve && size != kMemLargeReserve; }

class EngineStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start from a process without the state start-up makes.
        PortShutdown();
        EngineShutdown();
        const char* base = std::getenv("KRV_TEST_OUTPUT");
        prefsPath =
            (std::filesystem::path(base ? base : std::filesystem::temp_directory_path().c_str()) /
             // One file per test: ctest runs the tests of this fixture side by side.
             (std::string("startup_prefs_") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat"))
                .string();
        std::filesystem::remove(prefsPath);
        PortSetPrefsPath(prefsPath.c_str());
    }
    void TearDown() override {
        MemSetFailureHook(nullptr);
        // A case that stopped early leaves its engine running.
        if (StreamTableExists()) EngineShutdown();
        PortSetPrefsPath(nullptr);
        std::filesystem::remove(prefsPath);
        // Leave the engine started as the program starts it, for the tests that follow.
        TestEngineRestart();
    }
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
    std::string prefsPath;
    // The start-up of the first case runs on emptied routines and hooks.
    testsupport::RestoreRoutineTables routines;
    const ExprObjectOps* const exprOps = ExprGetObjectOps();
    ~EngineStartupTest() override { ExprSetObjectOps(exprOps); }
};

TEST_F(EngineStartupTest, StartsAndStopsInTheirFixedOrder) {
    KindResetRoutines();
    ProductionResetRoutines();
    ExprSetObjectOps(nullptr);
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
    // Free objects have their compute routine, and objects and expressions read the values
    // of measurements.
    EXPECT_NE(ProductionTable[ProdIndependent].fn.compute, nullptr);
    EXPECT_NE(ExprGetObjectOps(), nullptr);
    double typed = 0;
    EXPECT_TRUE(ValueParseText("2.5", &typed));
    EXPECT_DOUBLE_EQ(typed, 2.5);
    EngineShutdown();
    EXPECT_EQ(ToolFolderCount(), 0);
    ExpectNothingLeft();
}

TEST_F(EngineStartupTest, AFailedStepUndoesWhatStartUpMade) {
    // The resource check, the drawing metrics and the tool module cannot be made to fail in a
    // built program; memory can.
    MemSetFailureHook(FailAllocation);
    EXPECT_EQ(EngineStartup(), 0);
    MemSetFailureHook(nullptr);
    ExpectNothingLeft();
    // And start-up works again afterwards.
    EXPECT_EQ(EngineStartup(), 1);
    EngineShutdown();
}

TEST_F(EngineStartupTest, PreferencesAreReadOverTheirDefaultsAndSavedOnlyWhenAsked) {
    PrefsRecord stored;
    PrefsDefaults(&stored);
    stored.doc.labelPoints = !stored.doc.labelPoints;
    stored.locusSamples = stored.locusSamples + 50;
    ASSERT_TRUE(StreamTableCreate());
    ASSERT_EQ(PrefsSaveTo(prefsPath.c_str(), &stored), 1);
    StreamTableFree();
    PrefsGlobal().locusSamples = -1;
    ASSERT_EQ(EngineStartup(), 1);
    EXPECT_EQ(PrefsGlobal().doc.labelPoints, stored.doc.labelPoints);
    EXPECT_EQ(PrefsGlobal().locusSamples, stored.locusSamples);
    std::filesystem::remove(prefsPath);
    // The window closed without a quit request, or one that did not ask to save.
    EngineShutdown();
    EXPECT_FALSE(std::filesystem::exists(prefsPath));
    ASSERT_EQ(EngineStartup(), 1);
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
    save = value = -7;
    EXPECT_EQ(QuitPending(&save, &value), 0);
    EXPECT_EQ(save, -7);
    EXPECT_EQ(value, -7);
    EngineShutdown();
}

} // namespace
