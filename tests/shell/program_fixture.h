#pragma once
// The program as its main starts it: the application object, its main frame and the new
// document it opens, offscreen, on the engine that frame starts. The engine the other tests
// share is stopped for the while and started again afterwards.
#include "shell/app/krv_app.h"
#include "shell/app/main_frame.h"
#include "tests/support/engine_env.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct ProgramFixture : ::testing::Test {
    QTemporaryDir runtime; // the single-instance socket of this run, not the user's
    QTemporaryDir prefs;
    std::unique_ptr<CKrvApp> app;
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");

    void SetUp() override {
        // The program starts the engine itself, as its main does.
        TestEngineStop();
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        app = std::make_unique<CKrvApp>();
        ASSERT_TRUE(app->InitInstance(
            {"korvelane", "-pref", prefs.filePath("absent.dat"), "-t", prefs.path() + "/Tools"}));
        ASSERT_NE(app->MainFrame(), nullptr);
        ASSERT_NE(app->MainFrame()->ActiveDocument(), nullptr);
        QApplication::processEvents();
    }
    void TearDown() override {
        app.reset();
        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        TestEngineStart();
    }
};
