// Under libFuzzer: the same set-up as the driver (offscreen Qt, prompts recorded).
#include "platform/qt/unattended.h"

#include <QApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int qargc = 1;
    static QApplication* app = new QApplication(qargc, *argv);
    (void)app;
    (void)argc;
    PortSetUnattended(true);
    return 0;
}
