/*
 * Runs the event loop only once InitInstance succeeds; otherwise the exit code is 1 on failure,
 * else 0.
 */
#include "shell/app/krv_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvelane");
    QApplication::setOrganizationName("Tallowmere");
    CKrvApp krv;
    if (!krv.InitInstance(QApplication::arguments())) return krv.failed() ? 1 : 0;
    return app.exec();
}
