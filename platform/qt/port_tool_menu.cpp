#include "platform/qt/port_tool_menu.h"

#include "engine/core/geometry.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <vector>

QMenu* PortBuildToolMenu(const PortMenuEntry* entries, int count, QWidget* parent) {
    auto* root = new QMenu(parent);
    std::vector<QMenu*> stack{root};
    for (int i = 0; i < count; ++i) {
        const PortMenuEntry& e = entries[i];
        QMenu* menu = stack.back();
        QString text = KrvToQString(e.text ? e.text : "");
        switch (e.kind) {
        case PortMenuSeparator:
            menu->addSeparator();
            break;
        case PortMenuHeading: {
            QAction* a = menu->addAction(text);
            a->setEnabled(false);
            break;
        }
        case PortMenuSubmenuBegin:
            stack.push_back(menu->addMenu(text));
            break;
        case PortMenuSubmenuEnd:
            if (stack.size() > 1) stack.pop_back();
            break;
        default: {
            QAction* a = menu->addAction(text);
            a->setData(e.command);
            a->setEnabled(e.enabled);
            if (e.prompt) a->setStatusTip(KrvToQString(e.prompt));
            if (e.checked) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            break;
        }
        }
    }
    return root;
}

int PortTrackToolMenu(const PortMenuEntry* entries, int count, ShortPoint screen) {
    if (PortIsUnattended()) {
        // A queued answer names the entry to choose by its text.
        PortRecordPrompt({PortRecordedPrompt::Dialog, "Custom Tools", "", 0, 0, false, false});
        PortDialogAnswer answer = PortNextDialogAnswer();
        if (!answer.ok) return -1;
        for (int i = 0; i < count; ++i)
            if (entries[i].kind == PortMenuCommand && entries[i].enabled && entries[i].text &&
                answer.text == entries[i].text)
                return entries[i].command;
        return -1;
    }
    QMenu* menu = PortBuildToolMenu(entries, count, QApplication::activeWindow());
    QAction* chosen = menu->exec(QPoint(screen.x, screen.y));
    int command = chosen && chosen->data().isValid() ? chosen->data().toInt() : -1;
    delete menu;
    return command;
}
