/*
 * Fills a toolbar from one table of commands, tips and glyphs and turns its clicks into the
 * command signal. The buttons start disabled; Sync enables them from outside and checks the
 * overbar in force. The symbol pop-up stands apart from the bar as plain functions: the code list
 * feeds a menu, whose buttons write the clicked code through a pointer, and the pop-up call
 * returns it. The show and move handlers share two flags that keep the first placing from counting
 * as a move.
 */
#include "shell/bars/notation_bar.h"

#include "platform/qt/port_text_device.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QMoveEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

namespace {

struct Position {
    int command; // 0: separator
    const char* tip;
    const char* glyph;
};

// "\n" parts the status-bar text from the tool tip.
const Position kPositions[] = {
    {NotationSegment, "Add a segment overbar\nSegment", "AB\u0305"},
    {NotationRay, "Add a ray overbar\nRay", "\u2192"},
    {NotationLine, "Add a line overbar\nLine", "\u2194"},
    {NotationArc, "Add an arc overbar\nArc", "\u2322"},
    {0, nullptr, nullptr},
    {NotationFraction, "Insert a fraction into the expression\nFraction", "a/b"},
    {NotationRoot, "Insert a square root symbol into the expression\nSquare Root", "\u221A"},
    {NotationExponent, "Insert an exponent into the expression\nExponent", "x\u00B2"},
    {NotationSubscript, "Insert a subscript into the expression\nSubscript", "x\u2082"},
    {0, nullptr, nullptr},
    {NotationParentheses, "Insert parentheses into the expression\nParentheses", "( )"},
    {NotationBrackets, "Insert square brackets into the expression\nBrackets", "[ ]"},
    {NotationBraces, "Insert curly braces into the expression\nBraces", "{ }"},
    {NotationAbsolute, "Insert an absolute value into the expression\nAbsolute Value", "| |"},
    {0, nullptr, nullptr},
    {NotationAngle, "Insert an angle symbol into the expression\nAngle", "\u2220"},
    {NotationPi, "Insert pi into the expression\nPi", "\u03C0"},
    {NotationDegrees, "Insert degree sign into the expression\nDegrees", "\u00B0"},
    {NotationSymbol, "Insert another symbol into the expression\nSymbol", "\u03A9"},
};

QIcon GlyphIcon(const QString& text) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    // Longer glyphs get a smaller font to fit the 16 pixels: "a/b" has 3 UTF-16 units and is drawn
    // at 8, "x²" has 2 and is drawn at 13. A combining overbar counts as a unit too.
    f.setPixelSize(text.size() > 2 ? 8 : 13);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    return QIcon(pm);
}

const int kSymbolCodes[] = {258, 256, 257, 94,  64,  126, 187, 186, 185, 179, 163,
                            184, 177, 183, 215, 165, 229, 213, 174, 222, 92,  36,
                            34,  97,  98,  103, 68,  100, 101, 113, 106};

} // namespace

// Template commands give 16 to 23; the angle, pi and degree commands set the 0x800 bit, so the two
// kinds can't collide: pi is 0x800 | 112 = 2160. Overbars and the Symbol button give 0.
int NotationEditingCode(int command) {
    switch (command) {
    case NotationFraction:
        return 16;
    case NotationRoot:
        return 21;
    case NotationExponent:
        return 20;
    case NotationSubscript:
        return 23;
    case NotationParentheses:
        return 18;
    case NotationBrackets:
        return 17;
    case NotationBraces:
        return 19;
    case NotationAbsolute:
        return 22;
    case NotationAngle:
        return 0x800 | 208;
    case NotationPi:
        return 0x800 | 112;
    case NotationDegrees:
        return 0x800 | 176;
    default:
        return 0;
    }
}

namespace {
QString SymbolText(int code) {
    // The three drawn glyphs of formatted text, then the symbol font's characters.
    if (code == 256) return QString(QChar(0x2299));
    if (code == 257) return QString(QChar(0x2225));
    if (code == 258) return QString(QChar(0x25B3));
    // Codes 256 to 258 must be caught before this cast: as an unsigned char they would wrap to 0,
    // 1 and 2.
    return QString(QChar(PortSymbolToUnicode(static_cast<unsigned char>(code))));
}
} // namespace

// The menu has no parent, so the caller deletes it, and the grid and buttons go with it. chosen
// must outlive the menu; it is written only on a click, so the caller presets it to recognise a
// dismissed menu.
QMenu* NotationSymbolMenu(int* chosen) {
    auto* menu = new QMenu;
    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);
    int count = 0;
    const int* codes = NotationSymbolCodes(&count);
    for (int i = 0; i < count; ++i) {
        const int code = codes[i];
        auto* b = new QToolButton(grid);
        b->setObjectName(QString::number(2000 + code));
        b->setText(SymbolText(code));
        b->setFixedSize(20, 20);
        b->setAutoRaise(true);
        QObject::connect(b, &QToolButton::clicked, menu, [menu, chosen, code] {
            *chosen = code;
            // A click on a button inside a widget action doesn't end the menu by itself.
            menu->close();
        });
        // Items 8, 16 and 24 begin a new column.
        layout->addWidget(b, i % 8, i / 8);
    }
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    return menu;
}

int NotationSymbolPopup(const QPoint& at) {
    int chosen = -1;
    QMenu* menu = NotationSymbolMenu(&chosen);
    menu->exec(at);
    delete menu;
    return chosen;
}

const int* NotationSymbolCodes(int* count) {
    *count = int(sizeof kSymbolCodes / sizeof kSymbolCodes[0]);
    return kSymbolCodes;
}

CNotationBar::CNotationBar(QWidget* parent) : QToolBar("Symbolic Notation", parent) {
    setObjectName("NotationBar");
    setIconSize(QSize(16, 16));
    setAllowedAreas(Qt::AllToolBarAreas);
    for (const Position& p : kPositions) {
        if (!p.command) {
            addSeparator();
            continue;
        }
        const QStringList parts = QString::fromUtf8(p.tip).split('\n');
        QAction* a = addAction(GlyphIcon(QString::fromUtf8(p.glyph)), parts.value(1));
        a->setData(p.command);
        a->setStatusTip(parts.value(0));
        a->setToolTip(parts.value(1));
        // Only the overbars stay down. The test relies on their ids, 32800 to 32803, being the
        // lowest in the table.
        a->setCheckable(p.command <= NotationArc);
        a->setEnabled(false);
        const int id = p.command;
        if (id == NotationSymbol) {
            // The Symbol button opens its menu on the press, not on the release.
            if (auto* b = qobject_cast<QToolButton*>(widgetForAction(a)))
                connect(b, &QToolButton::pressed, this, [this, b] {
                    if (!b->isEnabled()) return;
                    // The menu takes the mouse release, so the button is raised by hand before the
                    // command goes out.
                    b->setDown(false);
                    Q_EMIT command(NotationSymbol);
                });
        } else {
            connect(a, &QAction::triggered, this, [this, id] { Q_EMIT command(id); });
        }
    }
    resize(200, 40);
}

// Separators carry no data and read as 0, so an id of 0 finds the first separator, not null.
QAction* CNotationBar::Action(int id) const {
    for (QAction* a : actions())
        if (a->data().toInt() == id) return a;
    return nullptr;
}

QToolButton* CNotationBar::Button(int id) const {
    QAction* a = Action(id);
    return a ? qobject_cast<QToolButton*>(widgetForAction(a)) : nullptr;
}

void CNotationBar::Sync(bool editing, int overMark) {
    for (QAction* a : actions()) {
        const int id = a->data().toInt();
        if (!id) continue;
        a->setEnabled(editing);
        // Over marks run from 2 in the order of the overbar ids: the ray is 32801 - 32800 + 2 = 3.
        // Another mark, or no editing, unchecks all four.
        if (id <= NotationArc) a->setChecked(editing && overMark == id - NotationSegment + 2);
    }
}

void CNotationBar::showEvent(QShowEvent* event) {
    QToolBar::showEvent(event);
    // Placing the window while it is shown is no move of the user's.
    QTimer::singleShot(0, this, [this] { placed_ = true; });
}

void CNotationBar::moveEvent(QMoveEvent* event) {
    QToolBar::moveEvent(event);
    // Once set, moved_ stays set for the life of the bar.
    if (placed_ && isVisible() && event->oldPos() != event->pos()) moved_ = true;
}
