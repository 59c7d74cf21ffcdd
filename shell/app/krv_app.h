#pragma once
// The application: start-up from the command line, the one-copy check, the main window, and
// the one idle driver of the program.
#include "shell/app/command_line.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class CMainFrame;
class KrvInstanceGuard;

class CKrvApp : public QObject {
    Q_OBJECT
public:
    CKrvApp();
    ~CKrvApp() override;
    // The program's one application object, or none (the test programs).
    static CKrvApp* Instance();
    // false: the program ends; failed() tells a start-up failure from leaving because
    // another copy runs.
    bool InitInstance(const QStringList& arguments);
    bool failed() const { return failed_; }
    // One idle pass; true while engine work remains.
    bool OnIdle(int count);
    CMainFrame* MainFrame() const { return frame_.get(); }
    const KrvStartOptions& Options() const { return options_; }
    bool screenSaver = false;
    bool printPreview = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAboutToBlock();
    void RunIdle();

    KrvStartOptions options_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<KrvInstanceGuard> guard_;
    QTimer idleTimer_;
    int idleCount_ = 0;
    bool activity_ = true;
    bool failed_ = false;
};
