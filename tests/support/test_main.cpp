// Every test program runs on the real port, offscreen, with prompts recorded not shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/qt/unattended.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KRV_SOURCE_DIR", KRV_DEFAULT_SOURCE_DIR, 0);
    setenv("KRV_TEST_OUTPUT", KRV_DEFAULT_TEST_OUTPUT, 0);
    QApplication app(argc, argv);
    PortSetUnattended(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
