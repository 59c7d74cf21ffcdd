#pragma once
// Small controls of dialogs, pages and bars: a push button with a down-arrow that opens a menu,
// a static control showing one formatted text (shrunk until it fits), and a menu whose items
// are formatted texts.
#include "engine/mfs/mfs_style.h"

#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

struct MfsNode;
struct MfsPort;
class QPainter;
class QFont;

// The style of a formatted text drawn in a control (also the Script View's lines and the
// calculator): every attribute 1, the control's face and height, no relative size.
MfsStyle MfsStyleFromFont(const QFont& font);

// Draws the face of a pop-up button (also the colour swatch of the Text Style dialog).
void PopupButtonDrawFace(QPainter* painter, const QRect& rect, bool focus, bool enabled,
                         const QString& caption);

// The level (0 to 4, each a size step smaller) at which the tree fits in width x height:
// the fifth measurement is kept even when it does not fit. The port's style gets the level.
int MfsFitLevel(MfsNode* tree, MfsPort* port, int width, int height);

class CPopupMenuButton : public QPushButton {
    Q_OBJECT
public:
    CPopupMenuButton(int id, const QString& caption, QWidget* parent = nullptr);
    int Id() const { return id_; }
    // Records the letter after the first '&' of the caption, which then presses the button
    // when released while the button has the focus.
    void Attach();
    QChar AcceleratorLetter() const { return accelerator_; }
    // The button's own menu: "-" entries are separators; each entry, separators included,
    // takes the next id from firstId.
    void SetItems(const QStringList& items, int firstId);
    // The button's own menu as it shows: the caption greyed, a separator, the items.
    void BuildMenu(QMenu* menu) const;
    // What a press does: the chosen item's command, or id + 2000 without items.
    void Press();

Q_SIGNALS:
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int id_;
    QChar accelerator_;
    QStringList items_;
    int firstId_ = 0;
};

// Owns and shows one formatted text, centred, shrunk up to four steps to fit.
class CMfsStatic : public QWidget {
    Q_OBJECT
public:
    explicit CMfsStatic(QWidget* parent = nullptr);
    ~CMfsStatic() override;
    // Takes the tree (null clears); true when a text is set.
    bool SetText(MfsNode* tree);
    MfsNode* Text() const { return tree_; }
    // A style of its own instead of the widget font's (the calculator's result line).
    void SetStyle(const MfsStyle& style);
    // The level of the last painting.
    int FitLevel() const { return level_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MfsNode* tree_ = nullptr;
    int level_ = 0;
    bool ownStyle_ = false;
    MfsStyle style_{};
};

// A pop-up menu of formatted texts; the trees stay their builder's.
class CMfsMenu : public QMenu {
    Q_OBJECT
public:
    explicit CMfsMenu(QWidget* parent = nullptr);
    QAction* AddItem(MfsNode* tree, int id, bool enabled = true, bool checked = false);
    // Shows the menu at a screen point; the chosen item's id, or 0.
    int Track(const QPoint& at);
    int Chosen() const { return chosen_; }

private:
    int chosen_ = 0;
};
