// Every test program runs on the real port, offscreen, with prompts recorded not shown, and on
// the engine as the program starts it.
#include "engine/core/core_hooks.h"
#include "engine/core/descriptions.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/sketch_stream.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/objects/expr.h"
#include "engine/objects/measure.h"
#include "engine/objects/object_text.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/text_kinds.h"
#include "engine/objects/transform.h"
#include "platform/qt/unattended.h"
#include "tests/support/engine_env.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The routines and hooks start-up installed. A test that leaves any of them changed makes the
// tests after it in the same process run on another engine, so the program fails.
struct Installed {
    std::array<KindRoutines, KindCount> kinds;
    std::array<ProductionRoutines, ProdCount> productions;
    std::array<KindTextLayoutFn, KindTextLayoutCount> layouts;
    CoreHooks core;
    ObjectsUpcallHooks upcalls;
    const ExprObjectOps* exprOps;

    static Installed Now() {
        Installed s;
        for (int k = 0; k < KindCount; ++k)
            s.kinds[k] = KindTable[k].fn;
        for (int r = 0; r < ProdCount; ++r)
            s.productions[r] = ProductionTable[r].fn;
        s.layouts = TextLayoutTable;
        s.core = CoreHooksTable;
        s.upcalls = ObjectsUpcalls;
        s.exprOps = ExprGetObjectOps();
        return s;
    }
    // What differs from the other, or null.
    const char* Changed(const Installed& o) const {
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        if (!same(kinds, o.kinds)) return "kind routines";
        if (!same(productions, o.productions)) return "production routines";
        if (!same(layouts, o.layouts)) return "text layouts";
        if (!same(core, o.core)) return "core's upward hooks";
        if (!same(upcalls, o.upcalls)) return "objects' upward hooks";
        if (exprOps != o.exprOps) return "expression object operations";
        return nullptr;
    }
};
Installed gInstalled;
bool gLeftChanged = false;

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        TestEngineStart();
        gInstalled = Installed::Now();
    }
    void TearDown() override { TestEngineStop(); }
};

class LeftAsStarted : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const char* changed = gInstalled.Changed(Installed::Now());
        if (!changed) return;
        std::fprintf(stderr, "%s.%s left the %s changed from what start-up installed\n",
                     test.test_suite_name(), test.name(), changed);
        gLeftChanged = true;
        gInstalled = Installed::Now(); // report each test that changes them once
    }
};
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KRV_SOURCE_DIR", KRV_DEFAULT_SOURCE_DIR, 0);
    setenv("KRV_TEST_OUTPUT", KRV_DEFAULT_TEST_OUTPUT, 0);
    QApplication app(argc, argv);
    // Settings the program keeps (the recent files) go to a folder of this run, never the
    // user's own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    PortSetUnattended(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftAsStarted);
    const int failed = RUN_ALL_TESTS();
    return failed || gLeftChanged ? 1 : 0;
}
