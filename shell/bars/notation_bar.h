#pragma once
// The Symbolic Notation bar: overbars, templates and symbols for the text edited in place. The
// main frame handles its commands; the bar itself only makes the Symbol button act on the
// press and remembers whether it has been moved.
#include <QPoint>
#include <QToolBar>

class QAction;
class QToolButton;

// Command ids of the bar.
enum NotationCommand : int {
    NotationSegment = 32800,
    NotationRay = 32801,
    NotationLine = 32802,
    NotationArc = 32803,
    NotationFraction = 32804,
    NotationRoot = 32805,
    NotationExponent = 32806,
    NotationSubscript = 32807,
    NotationParentheses = 32808,
    NotationBrackets = 32809,
    NotationBraces = 32810,
    NotationAbsolute = 32811,
    NotationAngle = 32812,
    NotationPi = 32813,
    NotationDegrees = 32814,
    NotationSymbol = 32819,
    NotationToggle = 33910,
};

// The editing command of a template or symbol command (0 for others).
int NotationEditingCode(int command);
// The 31 symbol codes of the Symbol pop-up, in their order.
const int* NotationSymbolCodes(int* count);
// The Symbol pop-up at a screen point: the 31 symbols in columns of 8 (8, 8, 8 and 7), each a
// 20 x 20 button whose object name is its item id (2000 + code). The chosen code, or -1.
int NotationSymbolPopup(const QPoint& at);
class QMenu;
// The pop-up's menu, built but not shown (for the popup and for tests); chosen receives the
// code when a symbol is clicked.
QMenu* NotationSymbolMenu(int* chosen);

class CNotationBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kBarId = 59397;
    explicit CNotationBar(QWidget* parent = nullptr);
    bool Moved() const { return moved_; }
    QAction* Action(int command) const;
    QToolButton* Button(int command) const;
    // Enables the buttons (a caption is being edited) and checks the overbar in force.
    void Sync(bool editing, int overMark);

Q_SIGNALS:
    // A button's command, with the bar's window as the control for the Symbol button.
    void command(int id);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool moved_ = false;
    bool placed_ = false;
};
