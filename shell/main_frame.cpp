#include "shell/main_frame.h"

#include <QMdiArea>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this)) {
    setObjectName("KRV4MainWin");
    setWindowTitle("Korvelane");
    setCentralWidget(mdi_);
    resize(900, 650);
}
