#pragma once
// The main window's own keys, beside the shortcuts the engine's menus carry: help, context
// help, stopping every sketch's motion, text size, and Undo's second key.
#include <QObject>

class CMainFrame;
class QAction;
class QKeySequence;

class KrvAccelerators : public QObject {
    Q_OBJECT
public:
    explicit KrvAccelerators(CMainFrame* frame);
    // A menu build made new actions: the keys that belong to some of them go on again.
    void AfterMenuBuild();
    QAction* Help() const { return help_; }
    QAction* ContextHelp() const { return contextHelp_; }
    QAction* StopAllSketches() const { return stopAll_; }

private:
    CMainFrame* frame_;
    QAction* help_;
    QAction* contextHelp_;
    QAction* stopAll_;
};

// A document window's system menu must not take a key the menus show (Ctrl+W is File > Close
// there): clears such keys from the window's own actions, keeping its other keys.
class QMdiSubWindow;
void KrvClearSubWindowKeys(QMdiSubWindow* window);
