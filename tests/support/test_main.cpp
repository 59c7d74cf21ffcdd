// Every test program runs on the real port, offscreen, with prompts recorded not shown, and on
// the engine as the program starts it.
#include "platform/qt/unattended.h"
#include "tests/support/engine_env.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestEngineStart(); }
    void TearDown() override { TestEngineStop(); }
};
} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KRV_SOURCE_DIR", KRV_DEFAULT_SOURCE_DIR, 0);
    setenv("KRV_TEST_OUTPUT", KRV_DEFAULT_TEST_OUTPUT, 0);
    QApplication app(argc, argv);
    PortSetUnattended(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
    return RUN_ALL_TESTS();
}
