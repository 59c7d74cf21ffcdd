/*
 * Builds the menu bar from a packed menu description and keeps its command entries in step with
 * the engine's command items. Build registers an item for a command entry, and that item's index
 * ties the rest together: the action's id is kMenuCommandBase plus the index, and actions_ and
 * letters_ are looked up by it. A chosen command leaves through PortRunMenuCommand; refreshed
 * states come back through KrvShell::UpdateMenuItem and gMenus to PortSetMenuItem. Colour, font
 * and size entries have ids outside the command range and go to callbacks instead. The command
 * pop-up is made from the bar's own actions, so it needs their states refreshed first.
 */
#include "shell/app/menu_bar.h"

#include "engine/core/alert.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/modes.h"
#include "platform/qt/menu_description.h"
#include "platform/qt/port_menus.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"
#include "shell/app/krv_shell.h"
#include "shell/app/splash_wnd.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPoint>
#include <QProxyStyle>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The bar that the free functions and the shell's refresh hook reach. The constructor sets it as
// its last step and the destructor clears it, so its users test it for null.
KrvMenuBar* gMenus = nullptr;
// Greyed items can be pointed at too, so that their prompts say what they would do.
class GreyedItemsPointable : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
void LetGreyedItemsShowPrompts(QMenu* menu) {
    // One style serves all these menus. QWidget::setStyle does not take ownership, so the
    // application object is made its parent. The first call therefore needs qApp to exist.
    static GreyedItemsPointable* style = [] {
        auto* s = new GreyedItemsPointable;
        s->setParent(qApp);
        return s;
    }();
    menu->setStyle(style);
}
constexpr int kRowTextStyle = 84;

// An empty result counts as a missing string: callers with a fallback title test for it.
QString ListText(int list, int item) {
    char buffer[256];
    PortLoadListString(list, item, buffer);
    return KrvToQString(buffer);
}

// Tags 1 to 20 pick string tag - 1 of list 2, the list the constructor titles the first three
// menus from. Tag 1 thus gives string 0, the File title, and Build finds the existing menu by it.
// Other tags, or an empty string, fall back to the node's own name.
QString TitleOf(const MenuDescNode& node) {
    if (node.titleTag >= 1 && node.titleTag <= 20) {
        QString t = ListText(2, node.titleTag - 1);
        if (!t.isEmpty()) return t;
    }
    return KrvToQString(node.name.c_str());
}

// Drops the mnemonic marks so that "&File" and "File" compare equal. The title is taken by value,
// so the caller's string keeps its marks.
QString Plain(QString title) { return title.remove('&'); }

// String 0 of list 3 holds one character per command row: row 5 reads the sixth. Rows outside the
// string get a blank, which stands for no shortcut.
char ShortcutLetter(int row) {
    char letters[256];
    PortLoadListString(3, 0, letters);
    const int n = static_cast<int>(std::strlen(letters));
    return row >= 0 && row < n ? letters[row] : ' ';
}

// The letter's case encodes Shift: 'S' gives Ctrl+S and 's' gives Ctrl+Shift+S, since 's' - 'a' +
// 'A' is 'S'. The casts work because Qt's key codes for letters equal their upper-case ASCII
// codes.
QKeySequence ShortcutKeys(char c) {
    if (c >= 'A' && c <= 'Z') return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(c));
    if (c >= 'a' && c <= 'z')
        return QKeySequence(Qt::CTRL | Qt::SHIFT | static_cast<Qt::Key>(c - 'a' + 'A'));
    if (c == '8') return QKeySequence(Qt::CTRL | Qt::Key_Delete);
    if (std::strchr("+-/=?[]`", c)) return QKeySequence(QString("Alt+") + QChar(c));
    return {};
}

} // namespace

QString PortShortcutText(char c, bool shiftVariant) {
    // The flag matters to capitals alone: 'Z' reads Ctrl+Z or, with the flag, Shift+Ctrl+Z, while
    // 'z' reads Shift+Ctrl+Z either way.
    if (c >= 'A' && c <= 'Z') return QString(shiftVariant ? "Shift+Ctrl+" : "Ctrl+") + QChar(c);
    if (c >= 'a' && c <= 'z') return QString("Shift+Ctrl+") + QChar(c - 'a' + 'A');
    if (c == '8') return "Del";
    // Zero has to leave before the next test, because strchr also finds the string's terminating
    // null and would report a match.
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
    // Window must exist before Build runs, which inserts the engine's new menus in front of it.
    window_ = bar_->addMenu("&Window");
    QString helpTitle = ListText(23, 0);
    help_ = bar_->addMenu(helpTitle.isEmpty() ? QString("&Help") : helpTitle);
    FillHelp();
    gMenus = this;
}

void KrvShell::UpdateMenuItem(int item, bool withText) {
    if (gMenus) gMenus->PortSetMenuItem(item, withText);
}

// RemoveInserted goes first because it detaches the arc submenu from its action, which needs
// arcMenu_ alive. The spare colour menu and the arc submenu have no parent, so nothing else
// deletes them.
KrvMenuBar::~KrvMenuBar() {
    RemoveInserted();
    delete spareColor_;
    delete arcMenu_;
    // A bar constructed later may have taken the pointer over; then it stays as it is.
    if (gMenus == this) gMenus = nullptr;
}

// One submenu is shared and moves to whichever item was installed last; arcItem_ names that
// carrier. Removal for another item changes nothing. With install set, action must not be null.
void KrvMenuBar::PortSwapArcInteriorMenu(QAction* action, int item, int nameItem, bool install) {
    if (!install) {
        // Setting a null menu detaches the submenu without deleting it, so the next install can
        // use it again.
        if (arcItem_ == item && action) action->setMenu(nullptr);
        if (arcItem_ == item) arcItem_ = -1;
        return;
    }
    if (!arcMenu_) {
        arcMenu_ = new QMenu();
        QAction* sector = arcMenu_->addAction(QString());
        sector->setData(kCmdArcSector);
        QAction* segment = arcMenu_->addAction(QString());
        segment->setData(kCmdArcSegment);
        // The handler reads arcItem_ when an entry is chosen, not when the menu is made, so it
        // runs the command of the current carrier. The choice is stored before the command runs.
        auto choose = [this](int choice) {
            PortSetArcInteriorChoice(choice);
            if (arcItem_ >= 0) PortRunMenuCommand(arcItem_);
        };
        connect(sector, &QAction::triggered, this, [choose] { choose(1); });
        connect(segment, &QAction::triggered, this, [choose] { choose(0); });
    }
    // Plural names when the Interior item speaks of several arcs.
    const bool plural = nameItem == 18;
    // Relies on the order of creation above: entry 0 is the sector, entry 1 the segment.
    QList<QAction*> entries = arcMenu_->actions();
    // The sector takes the Interior command's shortcut; the item itself now opens a submenu.
    entries[0]->setText(ListText(1, plural ? 182 : 181) + ShortcutSuffix(item));
    entries[1]->setText(ListText(1, plural ? 184 : 183));
    arcItem_ = item;
    action->setMenu(arcMenu_);
    // Each install puts the choice back to 1, the sector's value, whatever was chosen before.
    PortSetArcInteriorChoice(1);
}

// Takes out what the last build added and leaves the skeleton menus in place. The arc submenu is
// detached first, while actions_ can still find its carrier. The lookup tables are emptied before
// the actions are deleted, so a late refresh finds null instead of a dead action.
void KrvMenuBar::RemoveInserted() {
    if (arcItem_ >= 0) PortSwapArcInteriorMenu(ActionForItem(arcItem_), arcItem_, 0, false);
    for (int item : items_)
        CmdItemUnregister(item);
    items_.clear();
    actions_.clear();
    letters_.clear();
    // Actions go before the menus in created_: a deleted menu takes its child actions with it, and
    // inserted_ would then hold dead pointers.
    for (auto it = inserted_.rbegin(); it != inserted_.rend(); ++it) {
        if (QWidget* w = qobject_cast<QWidget*>((*it)->parent())) w->removeAction(*it);
        delete *it;
    }
    inserted_.clear();
    FontMenuForget(textMenu_);
    colorMenu_ = nullptr;
    textMenu_ = nullptr;
    textless_.clear();
    // Parents were recorded before their submenus, so the reverse order deletes children first.
    // The other way round, a parent would delete its children and the loop would delete them
    // again.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
        delete *it;
    created_.clear();
}

QMenu* KrvMenuBar::TopMenu(const QString& title) const {
    // The first match wins. Build inserts a new top menu before it looks up the next title, so two
    // description nodes with the same title fill one menu.
    for (QAction* a : bar_->actions())
        if (a->menu() && Plain(a->text()) == Plain(title)) return a->menu();
    return nullptr;
}

// Indexes that were skipped while actions_ grew hold null, so callers must expect null inside the
// range too.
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
    // A null description selects the built-in one, and the length passed with it is ignored.
    if (!description) {
        description = builtin.data();
        length = static_cast<uint32_t>(builtin.size());
    }
    MenuDescTree tree;
    // Parsing comes before any removal, which is what leaves the bar untouched on result 4. On
    // result 3 the old entries are already gone.
    const int parsed = MenuDescParse(description, length, &tree);
    if (parsed == MenuDescBad) return 4;
    RemoveInserted();
    // The item table is freed after RemoveInserted, which still unregisters the old items from it.
    CmdItemsFree();
    if (!CmdItemsReserve(tree.reserve)) return 3;
    // Starts from the parser's own count; command ids without a row add to it below.
    int unknown = tree.unknownEntries;
    QAction* windowAction = window_->menuAction();

    // Fills menu from node; top: inserting into the bar before the Window menu.
    std::function<void(QMenu*, int)> fill = [&](QMenu* menu, int index) {
        const MenuDescNode& node = tree.nodes[index];
        // The meaning of it.value follows the kind: a node index for a submenu, a command id for a
        // command.
        for (const MenuDescItem& it : node.items) {
            if (it.kind == MenuDescItem::Separator) {
                inserted_.push_back(menu->addSeparator());
            } else if (it.kind == MenuDescItem::Submenu) {
                const MenuDescNode& child = tree.nodes[it.value];
                QMenu* sub = new QMenu(TitleOf(child), menu);
                created_.push_back(sub);
                menu->addMenu(sub);
                if (child.colorMenu && !colorMenu_) {
                    // The bar's colour menu starts with the custom colours; colour buttons
                    // get a copy of its own.
                    colorMenu_ = sub;
                    AddColorItems(sub);
                    // RemoveInserted leaves this copy alone, so it is made once and its pointer
                    // stays valid across rebuilds.
                    if (!spareColor_) {
                        spareColor_ = new QMenu();
                        AddColorItems(spareColor_);
                    }
                }
                fill(sub, it.value);
            } else {
                int row;
                if (!CmdRowFromId(it.value, &row)) {
                    ++unknown;
                    continue;
                }
                const int item = CmdItemRegister({0, 0, 0}, row);
                // Ids must stay within the command range: 0x9000 + 8191 is 45055, just below the
                // first help id, 45056. PortMenuIdToCommand would refuse a higher one.
                if (item < 0 || item > 8191) continue;
                QString text = KrvToQString(CommandRows()[row].menuText);
                QAction* a = nullptr;
                if (row == kRowTextStyle) {
                    // The Text Style command stands for the Text submenu: its refreshes grey
                    // or check the submenu and leave its title alone.
                    a = MakeTextMenu(menu)->menuAction();
                    textless_.push_back(item);
                } else {
                    a = menu->addAction(text);
                }
                a->setData(kMenuCommandBase + item);
                const char letter = row == kRowTextStyle ? ' ' : ShortcutLetter(row);
                const QKeySequence keys = ShortcutKeys(letter);
                // Undo, Redo and Animate also answer with Shift, to their Shift variant.
                const int group = CommandRows()[row].group;
                // Just capitals qualify, because a lower-case letter already includes Shift. With
                // 'Z' the action answers to both Ctrl+Z and Ctrl+Shift+Z.
                const bool secondary = (group == 6 || group == 7) && letter >= 'A' && letter <= 'Z';
                if (!keys.isEmpty()) {
                    if (secondary)
                        a->setShortcuts({keys, QKeySequence(keys[0].toCombined() | Qt::SHIFT)});
                    else
                        a->setShortcut(keys);
                }
                // The letter is stored before the text is set, because ShortcutSuffix reads it
                // from letters_.
                if (static_cast<int>(letters_.size()) <= item) letters_.resize(item + 1);
                letters_[item] = {letter, secondary};
                if (row != kRowTextStyle) a->setText(text + ShortcutSuffix(item));
                a->setEnabled(false);
                // A rebuilt bar starts greyed; the font list follows until the next refresh.
                if (row == kRowTextStyle) FontListSetEnabled(false);
                // The Text Style action opens a submenu, so it gets no handler that runs a
                // command.
                if (row != kRowTextStyle)
                    connect(a, &QAction::triggered, this, [item] { PortRunMenuCommand(item); });
                a->setStatusTip(ListText(4, row));
                inserted_.push_back(a);
                items_.push_back(item);
                if (static_cast<int>(actions_.size()) <= item) actions_.resize(item + 1);
                actions_[item] = a;
            }
        }
    };
    // Node 0 is the root, whose submenus are the top menus; its other entries have no place on a
    // bar and are skipped.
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
    // Refreshing waits until the actions are all in actions_, since PortSetMenuItem ignores an
    // item whose action it cannot find.
    for (int item : items_)
        CmdItemRefresh(item);
    CmdFlushRefresh();
    // Runs after the refresh, and also when unknown entries were skipped, but not on results 3 and
    // 4.
    if (afterBuild) afterBuild();
    return unknown ? 2 : 0;
}

namespace {
constexpr int kRowPreferences = 74;
} // namespace

// Ids of the custom colours: rows of COLORREF 0x00BBGGRR.
QIcon Swatch(const QColor& colour) {
    QPixmap pixmap(28, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The rectangle is one pixel short each way because drawRect with a one-pixel pen reaches one
    // pixel further right and down: 27 by 13 outlines the full 28 by 14.
    p.fillRect(pixmap.rect().adjusted(0, 0, -1, -1), colour);
    p.setPen(Qt::darkGray);
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    // A greyed item still shows its true colour: the colour is what the item is about.
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

// Adds sixteen entries however many colours the list has; missing ones use the value 0. It serves
// the bar's colour menu, the spare copy and the copy in a command pop-up, and each menu gets its
// own handler for showing.
void KrvMenuBar::AddColorItems(QMenu* menu) {
    const ColorList* colours = PortGetCustomColors();
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = colours && i < colours->count ? colours->colours[i] : 0;
        QAction* a = menu->addAction(Swatch(DrawToQColor(c)), QString());
        a->setData(kCmdColorFirst + i);
        a->setCheckable(true);
        // Remembers the value the swatch was drawn from, so that MarkColors redraws an icon only
        // when its colour has changed.
        a->setProperty("krvColor", static_cast<uint>(c));
        connect(a, &QAction::triggered, this, [this, i] {
            if (onColorItem) onColorItem(i);
        });
    }
    // Marks and swatches follow the current colour and the custom colours each time.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { MarkColors(menu); });
}

void KrvMenuBar::MarkColors(QMenu* menu) {
    uint32_t mark = 0;
    const bool known = PortColorMenuMark(&mark);
    const ColorList* colours = PortGetCustomColors();
    for (QAction* a : menu->actions()) {
        const int i = a->data().toInt() - kCmdColorFirst;
        // The menu may also hold entries from the description. Id 32862 gives colour 3; ids
        // outside the sixteen are left alone.
        if (i < 0 || i > 15) continue;
        const uint32_t c = colours && i < colours->count ? colours->colours[i] : 0;
        if (c != a->property("krvColor").toUInt()) {
            a->setIcon(Swatch(DrawToQColor(c)));
            a->setProperty("krvColor", static_cast<uint>(c));
        }
        // Equal custom colours are all marked. Setting the check here also undoes the toggle Qt
        // makes when a checkable entry is chosen.
        a->setChecked(known && PortSameColor(c, mark));
        a->setEnabled(static_cast<bool>(onColorItem));
    }
}

// Builds the submenu in full and sets textMenu_ last. Recording it in created_ lets RemoveInserted
// delete it with the other menus of the build.
QMenu* KrvMenuBar::MakeTextMenu(QMenu* parent) {
    auto* text = new QMenu("Te&xt", parent);
    created_.push_back(text);
    parent->addMenu(text);
    // Size and face commands belong to the document's text commands: greyed until they run.
    QAction* larger = text->addAction("Increase Size\tAlt+>");
    larger->setData(kCmdIncreaseSize);
    larger->setEnabled(false);
    QAction* smaller = text->addAction("Decrease Size\tAlt+<");
    smaller->setData(kCmdDecreaseSize);
    smaller->setEnabled(false);
    for (QAction* a : {larger, smaller}) {
        const int command = a->data().toInt();
        connect(a, &QAction::triggered, this, [this, command] {
            if (onTextCommand) onTextCommand(command);
        });
    }
    text->addSeparator();
    // Passes the index of the entry just added, the Text submenu: with five actions in the parent,
    // that is 4.
    FontMenuFill(text, parent, static_cast<int>(parent->actions().size()) - 1);
    for (QAction* a : text->actions()) {
        // The first font id gives entry 1. The size commands and the separator have lower ids,
        // give less than 1 and get no font handler.
        const int entry = a->data().toInt() - kFontMenuFirstId + 1;
        if (entry >= 1)
            connect(a, &QAction::triggered, this, [this, entry] {
                if (onFontItem) onFontItem(entry);
            });
    }
    connect(text, &QMenu::aboutToShow, this, [this, text] {
        for (QAction* a : text->actions())
            if (a->data().toInt() >= kFontMenuFirstId)
                a->setEnabled(FontListEnabled() && onFontItem);
        EnableSizeSteps(FontListEnabled());
        if (FontListEnabled()) MarkCurrentFont();
    });
    textMenu_ = text;
    return text;
}

void KrvMenuBar::EnableSizeSteps(bool enabled) {
    // There is no Text submenu before a build or after RemoveInserted, and refreshes may still
    // ask.
    if (!textMenu_) return;
    for (QAction* a : textMenu_->actions()) {
        const int id = a->data().toInt();
        if (id == kCmdIncreaseSize || id == kCmdDecreaseSize)
            a->setEnabled(enabled && onTextCommand);
    }
}

// Gets the font index from the selection's common style, turns it into a name and compares that
// with the entries' texts. Without a front sketch, a common style or a font, the name stays empty
// and every font entry is unchecked.
void KrvMenuBar::MarkCurrentFont() {
    QMenu* fonts = FontMenu();
    if (!fonts) return;
    // The style of the edited text, else the one the selection shares; its font index names an
    // installed font (0: none).
    MfsStyle style;
    bool known = false;
    {
        SketchCurrentScope scope(FrontSketch);
        if (FrontSketch) {
            // The census is taken before the style is asked for, with the front sketch current for
            // both calls.
            SelCensus();
            known = SelGetCommonStyle(&style);
        }
    }
    const int font = known ? style.attr[MfsStyleFont] : 0;
    QString name;
    if (font > 0) {
        // The first call, with no buffer, gives the record's size and the second fills it. The
        // name begins at byte 2, and the two extra zero bytes keep it terminated. An ampersand is
        // doubled to match menu texts, where "A&B" is written "A&&B".
        std::vector<char> record(FontGetInfo(nullptr, font) + 2, 0);
        FontGetInfo(record.data(), font);
        name = KrvToQString(record.data() + 2).replace('&', "&&");
    }
    for (QAction* a : fonts->actions())
        if (a->data().toInt() >= kFontMenuFirstId)
            a->setChecked(!name.isEmpty() && a->text() == name);
}

void KrvMenuBar::FillHelp() {
    // Pairs of name and address; a lone "-" is a separator. At most 64 entries, before what
    // the menu already holds.
    QAction* before = help_->actions().isEmpty() ? nullptr : help_->actions().first();
    for (int i = 0; i < 64; ++i) {
        // Entry 3 takes its name from string 6 and its address from string 7. An empty or
        // single-blank name ends the list. A separator uses up an index as well, so ids follow
        // positions in the list.
        const QString name = ListText(22, 2 * i);
        if (name.isEmpty() || name == " ") break;
        if (name == "-") {
            help_->insertSeparator(before);
            continue;
        }
        auto* a = new QAction(name, help_);
        a->setData(kCmdHelpFirst + i);
        a->setStatusTip(ListText(23, 1));
        const QString address = ListText(22, 2 * i + 1);
        connect(a, &QAction::triggered, this, [address] { KrvOpenHelpAddress(address); });
        help_->insertAction(before, a);
    }
    // The About command is the shell's own, at the end of the Help menu.
    help_->addSeparator();
    const QString about = ListText(1, 70);
    QAction* a = help_->addAction(about.isEmpty() ? QString("&About Korvelane...") : about);
    connect(a, &QAction::triggered, this, [this] { CSplashWnd::ShowSplash(bar_->window(), true); });
}

int KrvShowCommandPopup(ShortPoint, bool onBackground, bool onObject) {
    return gMenus ? gMenus->ShowCommandPopup(QCursor::pos(), onBackground, onObject) : 0;
}

QString KrvHelpAddress(const QString& address) {
    // Help pages lie in the help folder beside the program.
    if (address.startsWith("help://", Qt::CaseInsensitive)) {
        QString folder = ListText(23, 3);
        if (folder.isEmpty()) folder = "Korvelane Help/";
        return "file://" + QCoreApplication::applicationDirPath() + "/" + folder + address.mid(7);
    }
    return address;
}

// Looks for the file only when the address is a file address; others go straight to the system.
// The user has already been told by an alert when this returns false.
bool KrvOpenHelpAddress(const QString& address) {
    const QString full = KrvHelpAddress(address);
    // A missing help folder is said as such, not as a failed address.
    if (full.startsWith("file://") && !QFileInfo::exists(QUrl(full).toLocalFile())) {
        AlertShow(AlertHelpMissing, 0);
        return false;
    }
    const std::string url = KrvFromQString(full);
    if (PortShellOpen(url.c_str())) return true;
    AlertShow(AlertUrlFailed, 0);
    return false;
}

namespace {
constexpr int kRowProperties = 75;
} // namespace

// Copies the enabled entries that the engine allows in this context; the caller owns the result
// and must delete it. With nothing to show it returns null and leaves anchorY unset.
QMenu* KrvMenuBar::BuildCommandPopup(bool onBackground, bool onObject, int* anchorY) {
    {
        SketchCurrentScope scope(FrontSketch);
        // The walk copies enabled, checked and text states from the bar, so pending refreshes must
        // be applied first.
        CmdFlushRefresh();
    }
    auto* popup = new QMenu(bar_);
    LetGreyedItemsShowPrompts(popup);
    const QMenu* lastSource = nullptr;
    QAction* anchor = nullptr;
    // Depth first through the bar, in menu order; a change of submenu gets a separator.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                // On an object the colours come as a submenu with entries of its own. Otherwise
                // the walk enters the colour menu, where the colour ids lie below 0x9000 and are
                // passed over.
                if (a->menu() == colorMenu_ && onObject) {
                    QMenu* colours = popup->addMenu(a->menu()->title());
                    AddColorItems(colours);
                    lastSource = a->menu();
                    continue;
                }
                walk(a->menu());
                continue;
            }
            const int id = a->data().toInt();
            int item = 0;
            if (!PortMenuIdToCommand(id, &item)) continue;
            if (!a->isEnabled() || !CmdInContextMenu(item, onBackground, onObject)) continue;
            // Compares with the menu of the last entry taken, so menus that contribute nothing
            // leave no stray or doubled separators.
            if (lastSource && lastSource != menu) popup->addSeparator();
            lastSource = menu;
            QAction* entry = popup->addAction(a->text());
            entry->setCheckable(a->isCheckable());
            entry->setChecked(a->isChecked());
            entry->setShortcut(a->shortcut());
            entry->setData(id);
            entry->setStatusTip(a->statusTip());
            connect(entry, &QAction::triggered, this, [item] { PortRunMenuCommand(item); });
            const int row = CmdItemCommand(item);
            // If both rows are present, the one later in menu order becomes the anchor.
            if (row == kRowProperties || row == kRowPreferences) anchor = entry;
        }
    };
    for (QAction* top : bar_->actions())
        if (top->menu() && top->menu() != window_) walk(top->menu());
    if (popup->isEmpty()) {
        delete popup;
        return nullptr;
    }
    if (anchorY) {
        // The menu has not been shown yet, so it is polished and sized before its entries'
        // positions are read.
        popup->ensurePolished();
        popup->adjustSize();
        const QRect r = popup->actionGeometry(anchor ? anchor : popup->actions().first());
        *anchorY = r.center().y();
    }
    return popup;
}

int KrvMenuBar::ShowCommandPopup(const QPoint& global, bool onBackground, bool onObject) {
    int anchorY = 0;
    QMenu* popup = BuildCommandPopup(onBackground, onObject, &anchorY);
    if (!popup) return 0;
    // Counted now, because the menu is deleted before the return. Separators are actions too and
    // count.
    const int count = static_cast<int>(popup->actions().size());
    // The Properties (or Preferences) entry comes under the pointer; near a screen edge the
    // menu moves inside and a little to the right so that the pointer is not on an entry.
    QPoint at(global.x() - 1, global.y() - anchorY);
    const QSize size = popup->sizeHint();
    if (QScreen* screen = QGuiApplication::screenAt(global)) {
        const QRect work = screen->availableGeometry();
        if (at.y() < work.top()) {
            at = QPoint(at.x() + 21, work.top());
        } else if (at.y() + size.height() > work.bottom() - 5) {
            // With a work area ending at 1079 and a menu 300 high, the top becomes 774. A click at
            // x 500 moves the left edge from 499 to 520, clear of the pointer.
            at = QPoint(at.x() + 21, work.bottom() - 5 - size.height());
        }
    }
    connect(popup, &QMenu::aboutToHide, this, [this] {
        if (onMenuClosed) onMenuClosed();
    });
    // Blocks until the menu closes, so the deletion that follows cannot hit an open menu.
    popup->exec(at);
    delete popup;
    return count;
}

void KrvMenuBar::Prepare(QMenu* menu) {
    // Skeleton menus outlive a rebuild and come here again; without this mark they would collect
    // another pair of handlers at each Build.
    if (menu->property("krvPrepared").toBool()) return;
    menu->setProperty("krvPrepared", true);
    LetGreyedItemsShowPrompts(menu);
    // Before a menu shows: the tool application under way ends and every item is current,
    // with the Shift variants while Shift is held.
    connect(menu, &QMenu::aboutToShow, this, [] {
        SketchCurrentScope scope(FrontSketch);
        // What the ended application had drawn goes before the menu shows.
        const bool applying = InteractionState() & ModeToolApplication;
        ModeEndAllExcept(kModeKeepForCommand);
        if (applying && FrontSketch) PortFlushSketchUpdate(true);
        // Asks for the keys as they are now, not as the last event left them. The Shift state is
        // set before the flush because ShortcutSuffix reads it while the texts are rewritten.
        const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        CmdSetShiftState(shift ? 1 : 0);
        CmdFlushRefresh();
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (onMenuClosed) onMenuClosed();
    });
}

// Needs the item's letters_ entry; an unknown index gives nothing. Shift changes the text only for
// items marked secondary.
QString KrvMenuBar::ShortcutSuffix(int item) const {
    if (item < 0 || item >= static_cast<int>(letters_.size())) return {};
    const ItemKeys keys = letters_[item];
    // Menu texts carry their shortcut after a tab, so Qt shows it as written here.
    const QString text = PortShortcutText(keys.letter, keys.secondary && CmdShiftState());
    return text.isEmpty() ? QString() : "\t" + text;
}

// Brings one action into line with its command item: font and size availability, then the text,
// the arc submenu, and last the enabled and checked states. An item without an action or a state
// is ignored.
void KrvMenuBar::PortSetMenuItem(int item, bool withText) {
    QAction* a = ActionForItem(item);
    uint16_t nameItem, variant;
    int32_t enabled, parameter;
    if (!a || !CmdItemGetState(item, &nameItem, &variant, &enabled, &parameter)) return;
    const bool textless = std::find(textless_.begin(), textless_.end(), item) != textless_.end();
    // The Text Style command tells whether fonts may be chosen and sizes stepped.
    if (variant == CmdVariantTextStyle || textless) {
        FontListSetEnabled(enabled != 0);
        EnableSizeSteps(enabled != 0);
    }
    if (!textless) {
        // The name as refreshed, then the shortcut of the Shift state the menus show now (an
        // item opening the arc submenu leaves its shortcut to the submenu's sector entry).
        QString text = a->text().section('\t', 0, 0);
        if (withText && nameItem) {
            char filled[256];
            CmdMenuItemText(nameItem, variant, filled, sizeof filled);
            const QString name = KrvToQString(filled).simplified();
            if (!name.isEmpty()) text = name;
        }
        a->setText(variant == CmdVariantArcInterior ? text : text + ShortcutSuffix(item));
    }
    if (variant == CmdVariantArcInterior)
        PortSwapArcInteriorMenu(a, item, nameItem, true);
    else if (item == arcItem_)
        PortSwapArcInteriorMenu(a, item, nameItem, false);
    a->setEnabled(enabled != 0);
    // Two variants carry a check mark; any other makes the entry plain again, so a mark from an
    // earlier state does not linger.
    const bool checked = variant == CmdVariantTypeChecked || variant == CmdVariantChecked;
    a->setCheckable(checked);
    a->setChecked(checked);
}
