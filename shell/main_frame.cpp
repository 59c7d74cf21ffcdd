/*
 * Ties engine and port to the window's lifetime, started in that order and stopped in reverse.
 */
#include "shell/main_frame.h"

#include "engine/core/engine_startup.h"
#include "engine/core/port.h"

#include <QMdiArea>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this)) {
    setObjectName("KRV4MainWin");
    setWindowTitle("Korvelane");
    setCentralWidget(mdi_);
    resize(900, 650);
    started_ = EngineStartup() != 0;
    // Undone here because the destructor skips both shutdowns when started_ is false.
    if (started_ && !PortStartup()) {
        EngineShutdown();
        started_ = false;
    }
}

CMainFrame::~CMainFrame() {
    if (!started_) return;
    PortShutdown();
    EngineShutdown();
}
