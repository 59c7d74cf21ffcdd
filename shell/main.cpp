#include <QApplication>

#include "shell/main_frame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvelane");
    QApplication::setOrganizationName("Tallowmere");
    CMainFrame frame;
    frame.show();
    return app.exec();
}
