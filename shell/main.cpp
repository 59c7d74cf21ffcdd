#include "shell/main_frame.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvelane");
    QApplication::setOrganizationName("Tallowmere");
    CMainFrame frame;
    if (!frame.engineStarted()) return 1;
    frame.show();
    return app.exec();
}
