#pragma once
#include <QMainWindow>

class QMdiArea;

// The main window: a multiple-document frame.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    QMdiArea* mdiArea() const { return mdi_; }

private:
    QMdiArea* mdi_;
};
