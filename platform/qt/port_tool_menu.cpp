/*
 * Turns the engine's flat array of menu entries into nested QMenus, shows them at a screen point
 * and returns the chosen command number, or -1. Item, heading and submenu texts go through one
 * literal conversion, so they share the same ampersand and length rules. The command travels as
 * the action's data, which is how tracking reads it back after the menu closes. In an unattended
 * run no menu is built, and a queued answer is matched against the entries instead.
 */
#include "platform/qt/port_tool_menu.h"

#include "engine/core/geometry.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <vector>

QString PortMenuLiteral(const char* text) {
    // Engine texts (tool and folder names) show as written: an ampersand is no mnemonic.
    QString shown = KrvToQString(text ? text : "").replace('&', "&&");
    constexpr int kMenuTextLimit = 255;
    if (shown.size() > kMenuTextLimit) {
        shown.truncate(kMenuTextLimit);
        // Never end on half of a doubled ampersand.
        int trailing = 0;
        while (trailing < shown.size() && shown[shown.size() - 1 - trailing] == '&')
            ++trailing;
        // An odd run means the cut split a pair: 128 ampersands double to 256, are cut to 255, and
        // lose one more to leave 127 whole pairs.
        if (trailing % 2) shown.chop(1);
    }
    return shown;
}

QAction* PortAppendMenuItem(QMenu* menu, const char* text) {
    return menu->addAction(PortMenuLiteral(text));
}

QMenu* PortAppendSubmenu(QMenu* menu, const char* text) {
    return menu->addMenu(PortMenuLiteral(text));
}

QMenu* PortBuildToolMenu(const PortMenuEntry* entries, int count, QWidget* parent) {
    auto* root = new QMenu(parent);
    // The innermost open submenu is on top. The root is never popped, so a surplus end marker is
    // ignored and back() stays valid.
    std::vector<QMenu*> stack{root};
    for (int i = 0; i < count; ++i) {
        const PortMenuEntry& e = entries[i];
        QMenu* menu = stack.back();
        switch (e.kind) {
        case PortMenuSeparator:
            menu->addSeparator();
            break;
        case PortMenuHeading:
            PortAppendMenuItem(menu, e.text)->setEnabled(false);
            break;
        case PortMenuSubmenuBegin:
            stack.push_back(PortAppendSubmenu(menu, e.text));
            break;
        case PortMenuSubmenuEnd:
            if (stack.size() > 1) stack.pop_back();
            break;
        default: {
            QAction* a = PortAppendMenuItem(menu, e.text);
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
        // The answer is compared with the entry's own text, before doubling or cutting; among
        // equal texts the first enabled command wins.
        for (int i = 0; i < count; ++i)
            if (entries[i].kind == PortMenuCommand && entries[i].enabled && entries[i].text &&
                answer.text == entries[i].text)
                return entries[i].command;
        return -1;
    }
    QMenu* menu = PortBuildToolMenu(entries, count, QApplication::activeWindow());
    QAction* chosen = menu->exec(QPoint(screen.x, screen.y));
    // A dismissed menu gives null, and an action without data gives an invalid variant; both
    // become -1. The number must be read before the delete, because the menu owns its actions.
    int command = chosen && chosen->data().isValid() ? chosen->data().toInt() : -1;
    delete menu;
    return command;
}
