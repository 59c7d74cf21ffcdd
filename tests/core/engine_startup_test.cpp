#include "engine/core/engine_startup.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

struct Failures {
    bool resources = false;
    bool metrics = false;
    bool tools = false;
};
Failures gFail;

class EngineStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousExit = MemFatalExitRoutine();
        Calls().clear();
        gFail = {};
        EngineHooks = {};
        EngineHooks.resourcesMatchBuild = [] {
            Calls().push_back("resources");
            return !gFail.resources;
        };
        EngineHooks.installCustomColors = [] { Calls().push_back("colours"); };
        EngineHooks.removeCustomColors = [] { Calls().push_back("colours off"); };
        EngineHooks.initDrawMetrics = [] {
            Calls().push_back("metrics");
            return gFail.metrics ? 0 : 1;
        };
        EngineHooks.toolModuleInit = [] {
            Calls().push_back("tools");
            return gFail.tools ? 0 : 1;
        };
        EngineHooks.promptReset = [] { Calls().push_back("prompt"); };
        EngineHooks.printLayoutPages = [] { Calls().push_back("print pages"); };
        EngineHooks.scanToolFolder = [] { Calls().push_back("scan"); };
        EngineHooks.cmdItemsFree = [] { Calls().push_back("command items off"); };
        EngineHooks.promptFree = [] { Calls().push_back("prompt off"); };
        EngineHooks.toolFolderFree = [] { Calls().push_back("tool folder off"); };
        EngineHooks.prefsLoad = [] {
            Calls().push_back("prefs load");
            return 0;
        };
        EngineHooks.prefsSave = [] {
            Calls().push_back("prefs save");
            return 1;
        };
    }
    void TearDown() override {
        EngineHooks = {};
        // Leave the process as the other tests expect it.
        MemInit(previousExit);
        StreamTableCreate();
    }
    static bool StreamTableExists() {
        StreamHandle h = 0;
        if (StreamOpenNull(&h) != 0) return false;
        StreamClose(h, nullptr);
        StreamDisposeMemory(h);
        return true;
    }
    MemFatalExit previousExit = nullptr;
};

TEST_F(EngineStartupTest, StartsAndStopsInTheirFixedOrder) {
    ASSERT_EQ(EngineStartup(), 1);
    EXPECT_TRUE(MemReservePresent(false));
    EXPECT_TRUE(MemReservePresent(true));
    EXPECT_TRUE(StreamTableExists());
    EXPECT_EQ(MemFatalExitRoutine(), &EngineFatalExit);
    EXPECT_EQ(EngineTextEncoding(), 3);
    const EngineTexts& texts = EngineSeparatorTexts();
    EXPECT_STREQ(texts.ellipsis, "...");
    EXPECT_EQ(texts.ellipsisLength, 3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"resources", "colours", "prefs load", "metrics",
                                                 "tools", "prompt", "print pages", "scan"}));
    Calls().clear();
    EngineShutdown();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"command items off", "prompt off", "colours off",
                                                 "tool folder off"}));
    EXPECT_FALSE(MemReservePresent(false));
    EXPECT_FALSE(MemReservePresent(true));
    EXPECT_FALSE(StreamTableExists());
}

TEST_F(EngineStartupTest, AFailedStepUndoesWhatStartUpMade) {
    struct Case {
        const char* what;
        Failures fail;
        std::vector<std::string> calls;
    } cases[] = {
        {"resources of another build", {true, false, false}, {"resources", "command items off"}},
        {"no drawing metrics",
         {false, true, false},
         {"resources", "colours", "prefs load", "metrics", "colours off", "command items off"}},
        {"the tool module",
         {false, false, true},
         {"resources", "colours", "prefs load", "metrics", "tools", "colours off",
          "command items off"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Calls().clear();
        gFail = k.fail;
        EXPECT_EQ(EngineStartup(), 0);
        EXPECT_EQ(Calls(), k.calls);
        EXPECT_FALSE(StreamTableExists());
        EXPECT_FALSE(MemReservePresent(false));
        EXPECT_FALSE(MemReservePresent(true));
    }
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
    // The shell clears the flag before it exits; the request to save still holds.
    Calls().clear();
    EngineShutdown();
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().front(), "prefs save");
}

TEST_F(EngineStartupTest, ClosingWithoutAQuitRequestDoesNotSavePreferences) {
    ASSERT_EQ(EngineStartup(), 1);
    QuitRequest(0, 5);
    Calls().clear();
    EngineShutdown();
    for (const std::string& c : Calls())
        EXPECT_NE(c, "prefs save");
    ASSERT_EQ(EngineStartup(), 1);
    Calls().clear();
    EngineShutdown();
    for (const std::string& c : Calls())
        EXPECT_NE(c, "prefs save");
}

} // namespace
