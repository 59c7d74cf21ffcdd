#include "shell/app/menu_bar.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_hooks.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/modes.h"
#include "platform/qt/menu_description.h"
#include "platform/qt/qt_text.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <cstring>
#include <functional>

namespace {

KrvMenuBar* gMenus = nullptr;

QString ListText(int list, int item) {
    char buffer[256];
    PortLoadListString(list, item, buffer);
    return KrvToQString(buffer);
}

QString TitleOf(const MenuDescNode& node) {
    if (node.titleTag >= 1 && node.titleTag <= 20) {
        QString t = ListText(2, node.titleTag - 1);
        if (!t.isEmpty()) return t;
    }
    return KrvToQString(node.name.c_str());
}

QString Plain(QString title) { return title.remove('&'); }

char ShortcutLetter(int row) {
    char letters[256];
    PortLoadListString(3, 0, letters);
    const int n = static_cast<int>(std::strlen(letters));
    return row >= 0 && row < n ? letters[row] : ' ';
}

QKeySequence ShortcutKeys(char c) {
    if (c >= 'A' && c <= 'Z') return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(c));
    if (c >= 'a' && c <= 'z')
        return QKeySequence(Qt::CTRL | Qt::SHIFT | static_cast<Qt::Key>(c - 'a' + 'A'));
    if (c == '8') return QKeySequence(Qt::CTRL | Qt::Key_Delete);
    if (std::strchr("+-/=?[]`", c)) return QKeySequence(QString("Alt+") + QChar(c));
    return {};
}

} // namespace

QString KrvShortcutText(char c) {
    if (c >= 'A' && c <= 'Z') return QString("Ctrl+") + QChar(c);
    if (c >= 'a' && c <= 'z') return QString("Shift+Ctrl+") + QChar(c - 'a' + 'A');
    if (c == '8') return "Del";
    if (c == ' ' || c == 0) return {};
    if (std::strchr("+-/=?[]`", c)) return QString("Alt+") + QChar(c);
    return QString("Shift+") + QChar(c);
}

KrvMenuBar::KrvMenuBar(QMenuBar* bar) : bar_(bar) {
    const char* const names[3] = {"&File", "&Edit", "&Display"};
    for (int i = 0; i < 3; ++i) {
        QString t = ListText(2, i);
        skeleton_[i] = bar_->addMenu(t.isEmpty() ? names[i] : t);
    }
    window_ = bar_->addMenu("&Window");
    gMenus = this;
    CmdHooks.updateMenuItem = [](int item, bool withText) {
        if (gMenus) gMenus->UpdateItem(item, withText);
    };
}

KrvMenuBar::~KrvMenuBar() {
    RemoveInserted();
    if (gMenus == this) {
        gMenus = nullptr;
        CmdHooks.updateMenuItem = nullptr;
    }
}

void KrvMenuBar::RemoveInserted() {
    for (int item : items_)
        CmdItemUnregister(item);
    items_.clear();
    actions_.clear();
    for (auto it = inserted_.rbegin(); it != inserted_.rend(); ++it) {
        if (QWidget* w = qobject_cast<QWidget*>((*it)->parent())) w->removeAction(*it);
        delete *it;
    }
    inserted_.clear();
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
        delete *it;
    created_.clear();
}

QMenu* KrvMenuBar::TopMenu(const QString& title) const {
    for (QAction* a : bar_->actions())
        if (a->menu() && Plain(a->text()) == Plain(title)) return a->menu();
    return nullptr;
}

QAction* KrvMenuBar::ActionForItem(int item) const {
    return item >= 0 && item < static_cast<int>(actions_.size()) ? actions_[item] : nullptr;
}

int KrvMenuBar::ItemForRow(int row) const {
    for (int item : items_)
        if (CmdItemCommand(item) == row) return item;
    return -1;
}

int KrvMenuBar::Build(const void* description, uint32_t length) {
    const std::vector<uint8_t>& builtin = MenuDescBuiltin();
    if (!description) {
        description = builtin.data();
        length = static_cast<uint32_t>(builtin.size());
    }
    MenuDescTree tree;
    const int parsed = MenuDescParse(description, length, &tree);
    if (parsed == MenuDescBad) return 4;
    RemoveInserted();
    CmdItemsFree();
    if (!CmdItemsReserve(tree.reserve)) return 3;
    int unknown = tree.unknownEntries;
    QAction* windowAction = window_->menuAction();

    // Fills menu from node; top: inserting into the bar before the Window menu.
    std::function<void(QMenu*, int)> fill = [&](QMenu* menu, int index) {
        const MenuDescNode& node = tree.nodes[index];
        for (const MenuDescItem& it : node.items) {
            if (it.kind == MenuDescItem::Separator) {
                inserted_.push_back(menu->addSeparator());
            } else if (it.kind == MenuDescItem::Submenu) {
                const MenuDescNode& child = tree.nodes[it.value];
                QMenu* sub = new QMenu(TitleOf(child), menu);
                created_.push_back(sub);
                menu->addMenu(sub);
                fill(sub, it.value);
            } else {
                int row;
                if (!CmdRowFromId(it.value, &row)) {
                    ++unknown;
                    continue;
                }
                const int item = CmdItemRegister({0, 0, 0}, row);
                if (item < 0 || item > 8191) continue;
                QString text = KrvToQString(CommandRows()[row].menuText);
                QAction* a = menu->addAction(text);
                a->setData(kMenuCommandBase + item);
                const char letter = ShortcutLetter(row);
                const QKeySequence keys = ShortcutKeys(letter);
                if (!keys.isEmpty()) {
                    // Undo, Redo and Animate also answer with Shift, to their Shift variant.
                    const int group = CommandRows()[row].group;
                    if ((group == 6 || group == 7) && letter >= 'A' && letter <= 'Z')
                        a->setShortcuts({keys, QKeySequence(keys[0].toCombined() | Qt::SHIFT)});
                    else
                        a->setShortcut(keys);
                }
                a->setEnabled(false);
                connect(a, &QAction::triggered, this, [item] { PortRunMenuCommand(item); });
                a->setStatusTip(ListText(4, row));
                inserted_.push_back(a);
                items_.push_back(item);
                if (static_cast<int>(actions_.size()) <= item) actions_.resize(item + 1);
                actions_[item] = a;
            }
        }
    };
    for (const MenuDescItem& it : tree.nodes[0].items) {
        if (it.kind != MenuDescItem::Submenu) continue;
        const MenuDescNode& node = tree.nodes[it.value];
        QMenu* menu = TopMenu(TitleOf(node));
        if (!menu) {
            menu = new QMenu(TitleOf(node), bar_);
            created_.push_back(menu);
            bar_->insertMenu(windowAction, menu);
        }
        fill(menu, it.value);
    }
    for (QMenu* m : skeleton_)
        Prepare(m);
    for (QMenu* m : created_)
        Prepare(m);
    for (int item : items_)
        CmdItemRefresh(item);
    CmdFlushRefresh();
    if (afterBuild) afterBuild();
    return unknown ? 2 : 0;
}

void KrvMenuBar::Prepare(QMenu* menu) {
    if (menu->property("krvPrepared").toBool()) return;
    menu->setProperty("krvPrepared", true);
    // Before a menu shows: the tool application under way ends and every item is current,
    // with the Shift variants while Shift is held.
    connect(menu, &QMenu::aboutToShow, this, [] {
        SketchCurrentScope scope(FrontSketch);
        ModeEndAllExcept(kModeKeepForCommand);
        const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        CmdSetShiftState(shift ? 1 : 0);
        CmdFlushRefresh();
    });
}

void KrvMenuBar::UpdateItem(int item, bool withText) {
    QAction* a = ActionForItem(item);
    uint16_t nameItem, variant;
    int32_t enabled, parameter;
    if (!a || !CmdItemGetState(item, &nameItem, &variant, &enabled, &parameter)) return;
    if (withText && nameItem) {
        QString text = ListText(1, nameItem);
        // Type names of the selection are the engine's to fill in; without them the
        // placeholders go.
        text.replace("^A", "").replace("^B", "");
        text = text.simplified();
        if (!text.isEmpty()) a->setText(text);
    }
    a->setEnabled(enabled != 0);
    const bool checked = variant == CmdVariantTypeChecked || variant == CmdVariantChecked;
    a->setCheckable(checked);
    a->setChecked(checked);
}
