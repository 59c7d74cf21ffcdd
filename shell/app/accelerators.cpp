#include "shell/app/accelerators.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/motion/motion.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWhatsThis>

namespace {

QAction* AddFrameAction(CMainFrame* frame, const QString& name, const QList<QKeySequence>& keys) {
    auto* a = new QAction(name, frame);
    a->setObjectName(name);
    a->setShortcuts(keys);
    // The keys work wherever the focus is in the main window, a document window included.
    a->setShortcutContext(Qt::WindowShortcut);
    frame->addAction(a);
    return a;
}

QAction* TextMenuAction(KrvMenuBar* menus, int id) {
    QMenu* text = menus ? menus->TextMenu() : nullptr;
    if (!text) return nullptr;
    for (QAction* a : text->actions())
        if (a->data().toInt() == id) return a;
    return nullptr;
}

} // namespace

KrvAccelerators::KrvAccelerators(CMainFrame* frame) : QObject(frame), frame_(frame) {
    help_ = AddFrameAction(frame, "Help",
                           {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(help_, &QAction::triggered, this, [] { HelpOpenTopic(1); });
    contextHelp_ = AddFrameAction(frame, "Context Help", {QKeySequence(Qt::SHIFT | Qt::Key_F1)});
    connect(contextHelp_, &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
    stopAll_ =
        AddFrameAction(frame, "Stop All Sketches", {QKeySequence(Qt::CTRL | Qt::Key_Backslash)});
    connect(stopAll_, &QAction::triggered, this, [] {
        MotionStopAllSketches();
        SketchCurrentScope scope(FrontSketch);
        PortFlushSketchUpdate(true);
    });
}

void KrvAccelerators::AfterMenuBuild() {
    KrvMenuBar* menus = frame_->Menus();
    if (!menus) return;
    // Undo answers Alt+Backspace too, after its own Ctrl+Z and Shift+Ctrl+Z.
    if (QAction* undo = menus->ActionForItem(menus->ItemForRow(CmdEditUndo))) {
        QList<QKeySequence> keys = undo->shortcuts();
        const QKeySequence alt(Qt::ALT | Qt::Key_Backspace);
        if (!keys.contains(alt)) undo->setShortcuts(keys << alt);
    }
    // The text size items: with Shift (Alt+< Alt+>) or without (Alt+, Alt+.), the key the
    // comma and full stop share.
    if (QAction* larger = TextMenuAction(menus, kCmdIncreaseSize))
        larger->setShortcuts(
            {QKeySequence(Qt::ALT | Qt::Key_Greater), QKeySequence(Qt::ALT | Qt::Key_Period)});
    if (QAction* smaller = TextMenuAction(menus, kCmdDecreaseSize))
        smaller->setShortcuts(
            {QKeySequence(Qt::ALT | Qt::Key_Less), QKeySequence(Qt::ALT | Qt::Key_Comma)});
}

void KrvClearSubWindowKeys(QMdiSubWindow* window) {
    QMenu* system = window->systemMenu();
    if (!system) return;
    for (QAction* a : system->actions()) {
        QList<QKeySequence> keys = a->shortcuts();
        // Ctrl+W and Ctrl+F4 are both the standard Close on some desktops; the menus' Close
        // owns Ctrl+W, the window keeps Ctrl+F4.
        if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0) a->setShortcuts(keys);
    }
}
