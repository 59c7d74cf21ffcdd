#pragma once
#include <QMainWindow>

class QMdiArea;

// The main window: a multiple-document frame.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;
    QMdiArea* mdiArea() const { return mdi_; }
    // False when the engine could not start; the program cannot run then.
    bool engineStarted() const { return started_; }

private:
    QMdiArea* mdi_;
    bool started_ = false;
};
