#pragma once
// The application: start-up from the command line, the one-copy check, the main window, and
// the one idle driver of the program.
#include "shell/app/command_line.h"

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <cstdint>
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
    // The idle pass's hover tracking: hands the pointer over the front sketch's views to the
    // engine where their own mouse reports do not (while another view holds the press,
    // outside every view during a tool application, and on each new frame of the sketch clock
    // while a press is held).
    void TrackHoverPass(CMainFrame* frame);
    // The status line catches up with the front sketch (see PointerPromptFollow).
    void FollowPromptPass(CMainFrame* frame);
    CMainFrame* MainFrame() const { return frame_.get(); }
    // Start-up's last steps: the app takes the main window, then runs the one idle driver
    // whenever the event loop is about to wait after real work.
    void AdoptFrame(std::unique_ptr<CMainFrame> frame);
    void StartIdleDriver();
    // Idle passes run so far (each a round of the engine's idle tasks).
    int IdlePasses() const { return idlePasses_; }
    const KrvStartOptions& Options() const { return options_; }
    bool screenSaver = false;
    bool printPreview = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAboutToBlock();
    void RunIdle();
    uint32_t lastFrame_ = 0;
    QPoint lastCursor_;
    bool lastDown_ = false;

    KrvStartOptions options_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<KrvInstanceGuard> guard_;
    QTimer idleTimer_;
    int idleCount_ = 0;
    int idlePasses_ = 0;
    bool activity_ = true;
    bool failed_ = false;
};
