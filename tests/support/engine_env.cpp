/*
 * Brings the engine and its port up for a test process and takes them down again. One flag tells
 * whether they run: the first start sets it and picks the preferences path, a restart reuses that
 * path, and a stop clears it. The port goes down before the engine, the reverse of start-up.
 */
#include "tests/support/engine_env.h"

#include "engine/core/port.h"
#include "engine/interaction/engine_startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
bool gStarted = false;
std::string gPrefsPath;

void Start() {
    std::error_code ignored;
    std::filesystem::remove(gPrefsPath, ignored);
    PortSetPrefsPath(gPrefsPath.c_str());
    if (!EngineStartup() || !PortStartup()) {
        std::fprintf(stderr, "engine start-up failed\n");
        std::abort();
    }
}
} // namespace

void TestEngineStart() {
    if (gStarted) return;
    gStarted = true;
    const char* base = std::getenv("KRV_TEST_OUTPUT");
    std::filesystem::path dir = base ? base : std::filesystem::temp_directory_path();
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    // The process id keeps test programs running side by side from sharing one path.
    gPrefsPath = (dir / ("absent_prefs_" + std::to_string(getpid()) + ".dat")).string();
    Start();
}

void TestEngineRestart() {
    if (gStarted) Start();
}

void TestPortRestart() {
    if (!PortStartup()) {
        std::fprintf(stderr, "port start-up failed\n");
        std::abort();
    }
    PortSetCustomColors(PortNewCustomColors());
}

void TestEngineStop() {
    if (!gStarted) return;
    gStarted = false;
    PortShutdown();
    EngineShutdown();
    PortSetPrefsPath(nullptr);
}
