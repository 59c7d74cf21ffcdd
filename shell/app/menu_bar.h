#pragma once
// The menu bar built from the engine's packed menu description: one command item of the
// engine for every command entry (its action carries 0x9000 + the item's index), shortcuts
// from the engine's shortcut letters, and item states applied as the engine refreshes them.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPoint;

constexpr int kMenuCommandBase = 0x9000;
constexpr int kMenuCommandLast = 0x9000 + 8191;
// The command item an action's id stands for (id 0x9000 + item, item at most 8191); false for
// the ids of other entries.
inline bool PortMenuIdToCommand(int id, int* item) {
    if (id < kMenuCommandBase || id > kMenuCommandLast) return false;
    *item = id - kMenuCommandBase;
    return true;
}
// The arc-interior choices: kept clear of the font items (32900..33899).
constexpr int kCmdArcSector = 32895;
constexpr int kCmdArcSegment = 32896;
constexpr int kCmdColorFirst = 32859; // .. 32874
constexpr int kCmdIncreaseSize = 32892;
constexpr int kCmdDecreaseSize = 32893;
constexpr int kCmdHelpFirst = 45056; // .. 45119

class QColor;
class QIcon;
// The picture of a colour item of the colour menus.
QIcon Swatch(const QColor& colour);

class KrvMenuBar : public QObject {
    Q_OBJECT
public:
    // The skeleton: File, Edit and Display first, the engine's menus after them, then Window.
    explicit KrvMenuBar(QMenuBar* bar);
    ~KrvMenuBar() override;
    // 0 built; 2 built with unknown entries skipped; 3 no room for the items; 4 refused,
    // the bar left as it was.
    int Build(const void* description, uint32_t length);
    // Applies an item's refreshed state (the engine's refresh hook lands here).
    void PortSetMenuItem(int item, bool withText);
    QMenu* TopMenu(const QString& title) const;
    QAction* ActionForItem(int item) const;
    // The first built item of a command row, or -1.
    int ItemForRow(int row) const;
    QMenu* WindowMenu() const { return window_; }
    QMenu* FileMenu() const { return skeleton_[0]; }
    // The pop-up of the commands the engine allows where the user clicked: on the background
    // (no object hit) or on an object (selected by then). It opens at global, with its
    // Properties or Preferences entry under it; the chosen command runs. Returns the number of
    // entries shown (0: nothing to show, no pop-up).
    int ShowCommandPopup(const QPoint& global, bool onBackground, bool onObject);
    // The pop-up's entries as it would show them, "-" for a separator; for the pop-up itself
    // and its tests.
    QMenu* BuildCommandPopup(bool onBackground, bool onObject, int* anchorY);
    // The colour submenu of the bar and its spare copy for colour buttons; items 32859..32874
    // show the custom colours, the one marked current checked.
    QMenu* ColorMenu() const { return colorMenu_; }
    QMenu* PortGetColorPopup() const { return spareColor_; }
    // Chosen colour items go here (custom colour 0..15); without it they are greyed.
    std::function<void(int)> onColorItem;
    // Chosen fonts go here (installed-font entry); without it, or while fonts may not be
    // chosen, they are greyed.
    std::function<void(int)> onFontItem;
    // Increase Size and Decrease Size of the Text submenu go here (their command ids); without
    // it, or while no text style is current, they are greyed.
    std::function<void(int)> onTextCommand;
    // The Text submenu that stands for the Text Style command, and the help submenu.
    QMenu* TextMenu() const { return textMenu_; }
    QMenu* HelpMenu() const { return help_; }
    // The sector/segment submenu that replaces the Interior item while arcs are selected.
    QMenu* ArcInteriorMenu() const { return arcMenu_; }
    // Runs after every build, for the shell's own entries among the engine's.
    std::function<void()> afterBuild;
    // Runs when a menu of the bar, or the command pop-up, closes.
    std::function<void()> onMenuClosed;
    // Checks the Font submenu's item of the current text style's font, unchecks the others.
    void MarkCurrentFont();
    int BuiltItems() const { return static_cast<int>(items_.size()); }

private:
    void RemoveInserted();
    // "\t" and the item's shortcut text for the current Shift state, or nothing.
    QString ShortcutSuffix(int item) const;
    void Prepare(QMenu* menu);
    void AddColorItems(QMenu* menu);
    void MarkColors(QMenu* menu);
    void EnableSizeSteps(bool enabled);
    QMenu* MakeTextMenu(QMenu* parent);
    void FillHelp();
    void PortSwapArcInteriorMenu(QAction* action, int item, int nameItem, bool install);
    QMenuBar* bar_;
    QMenu* skeleton_[3];
    QMenu* window_;
    QMenu* help_;
    QMenu* colorMenu_ = nullptr;
    QMenu* spareColor_ = nullptr;
    QMenu* textMenu_ = nullptr;
    QMenu* arcMenu_ = nullptr;
    int arcItem_ = -1;               // the item carrying the arc submenu
    std::vector<int> textless_;      // items whose refreshes leave the text alone
    std::vector<QMenu*> created_;    // menus this build made
    std::vector<QAction*> inserted_; // entries this build put into skeleton menus
    std::vector<int> items_;         // registered command items
    std::vector<QAction*> actions_;  // by item index
    struct ItemKeys {
        char letter = ' ';
        bool secondary = false; // a Shift variant answers with Shift too
    };
    std::vector<ItemKeys> letters_; // by item index
};

// The command pop-up at the pointer, in the form the engine's pointer tracking asks for it
// (the press point is in the sketch; the pop-up goes where the pointer is).
struct ShortPoint;
int KrvShowCommandPopup(ShortPoint point, bool onBackground, bool onObject);

// The address a help menu entry opens: "help://" pages in the help folder beside the program.
QString KrvHelpAddress(const QString& address);
bool KrvOpenHelpAddress(const QString& address);

// The shortcut text of a command row's letter: Ctrl+L, Shift+Ctrl+L, Alt+[, Shift+x, or "Del"
// for '8'; empty for a blank. The Shift variant of a letter command reads Shift+Ctrl+L.
QString PortShortcutText(char letter, bool shiftVariant = false);
