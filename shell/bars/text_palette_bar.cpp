/*
 * Lets the user set the font, size, style and colour of caption text from a toolbar, and ties that
 * toolbar to the main frame, the menus and the engine. The combos and the swatch build a style
 * with just their own attribute filled in and hand it to the caption editor; the bar then reads
 * the selection's style back into its controls and returns the focus to the sketch. The second
 * half keeps its pointers in gBars, which TextBarsRegister fills and TextBarsUnregister clears. A
 * 200 ms timer polls the selection through PortUpdateTextPalette, so the controls follow the caret
 * without being told. Sizes travel through the bar as twentieths of the number shown, but stand in
 * the style record as that whole number.
 */
#include "shell/bars/text_palette_bar.h"

#include "engine/core/port.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/command_items.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"

#include <QAction>
#include <QColorDialog>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <cstdlib>
#include <cstring>

namespace {

// The same command ids that TextBarsStyleCommand tests as plain numbers. Underline lies between
// bold and italic, so the order here is not numeric.
constexpr int kBold = 32882, kItalic = 32884, kUnderline = 32883;
const char kNotANumber[] = "This is not a valid number.";
const char kOutOfRange[] = "The number must be between 1 and 1638.";

QIcon LetterIcon(const QString& letter, bool bold, bool italic, bool underline) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return QIcon(pm);
}

// Asks the keyboard for its state at this moment instead of using the modifiers of the last event
// handled.
bool ShiftHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

// A style initialised with 0, so that a caller fills in just the attribute it wants to apply.
MfsStyle Empty() {
    MfsStyle s;
    MfsStyleInit(&s, 0);
    return s;
}

void Message(const char* text) { PortAlert("Korvelane", text, 0, 0, true, false); }

} // namespace

// Rounds to the nearest half: 240 gives h = 24 and the text "12", 245 gives h = 25 and "12.5", and
// 244 still gives "12". A negative size, such as the codes of TextPaletteReadSize, gives an empty
// text.
QString TextPaletteSizeText(long s) {
    if (s < 0) return QString();
    const long h = (s + 5) / 10;
    if (h % 2 == 0) return QString::asprintf("%ld", (s + 5) / 20);
    return QString::asprintf("%.1f", h * 0.5);
}

// Returns twenty times the number typed ("12.5" gives 250), -1 for an empty entry and -2 for one
// that is not wholly a number. Negative numbers become 0, so that they cannot be mistaken for
// these two codes and TextPaletteSizeMessage refuses them as out of range.
long TextPaletteReadSize(const QString& text) {
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty()) return -1;
    char* end = nullptr;
    const double v = std::strtod(t.constData(), &end);
    // Both tests are needed: the first catches text with no number at its start, the second one
    // with something left over, as in "12x".
    if (end == t.constData() || *end != 0) return -2;
    if (v < 0) return 0;
    return static_cast<long>(v * 20);
}

// Returns 214 for text that is no number, 215 for a size out of range and 0 for none to report.
// The limits are the sizes 1 and 1638 times twenty: 20 and 32760 pass, 19 and 32780 do not. An
// empty entry (-1) also gives 0, so a caller about to apply the size must test for it separately.
int TextPaletteSizeMessage(long s) {
    if (s == -2) return 214;
    if ((s >= 0 && s <= 19) || s > 32760) return 215;
    return 0;
}

// ---- the combos ----------------------------------------------------------------------------

CFontCombo::CFontCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName("FontCombo");
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setMaxLength(32);
    setFixedWidth(186);
}

// Starts at font id 2; id 1 is not listed and UpdateFromSelection looks it up by name instead.
void CFontCombo::Fill() {
    clear();
    const int n = PortFontCount();
    for (int id = 2; id <= n; ++id) {
        char buffer[300] = {};
        // The first call, without a buffer, gives the size needed. A font without information, or
        // with more than the buffer holds, is left out of the list.
        const int need = FontGetInfo(nullptr, id);
        if (need <= 0 || need > int(sizeof buffer)) continue;
        FontGetInfo(buffer, id);
        addItem(KrvToQString(buffer + 2));
    }
    setCurrentIndex(-1);
}

// Prefers the whole name, ignoring case, and otherwise takes the first entry that begins with the
// text. Without the first step, a longer name listed earlier would win over the exact one. Empty
// text is refused at the start because each name begins with it.
int CFontCombo::Match(const QString& text) const {
    if (text.isEmpty()) return -1;
    const int exact = findText(text, Qt::MatchFixedString);
    if (exact >= 0) return exact;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    return -1;
}

// The bar is found through the parent widget, so the combo must be a direct child of a
// CTextPaletteBar for these keys to apply a font.
void CFontCombo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        hidePopup();
        if (auto* bar = qobject_cast<CTextPaletteBar*>(parentWidget())) bar->ApplyFont(ShiftHeld());
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

CFontSizeCombo::CFontSizeCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName("SizeCombo");
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setMaxLength(4);
    // Only digits can be typed.
    lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), lineEdit()));
    setFixedWidth(fontMetrics().averageCharWidth() * 10);
    FillSizes();
}

// Rebuilds the list without losing the entry: clear() also empties the edit field, so the text is
// saved first and put back last. No row stays selected afterwards, even if the text equals one of
// the sizes.
void CFontSizeCombo::FillSizes() {
    const QString text = currentText();
    blockSignals(true);
    clear();
    for (int s : {9, 10, 12, 14, 16, 18, 24, 36, 48})
        addItem(QString::number(s));
    setCurrentIndex(-1);
    setEditText(text);
    blockSignals(false);
}

// Checks the entry before the list opens, because FillSizes carries whatever text it finds over to
// the new list. An empty entry passes without a message.
void CFontSizeCombo::showPopup() {
    auto* bar = qobject_cast<CTextPaletteBar*>(parentWidget());
    const long v = TextPaletteReadSize(currentText());
    if (bar && TextPaletteSizeMessage(v)) {
        // An entry that cannot be used is refused and the last good size comes back.
        Message(TextPaletteSizeMessage(v) == 214 ? kNotANumber : kOutOfRange);
        bar->SetSize(bar->LastValidSize());
    }
    FillSizes();
    QComboBox::showPopup();
}

// Escape drops what was typed and shows the last good size. Outside a CTextPaletteBar the keys
// keep their normal meaning in QComboBox.
void CFontSizeCombo::keyPressEvent(QKeyEvent* event) {
    auto* bar = qobject_cast<CTextPaletteBar*>(parentWidget());
    if (event->key() == Qt::Key_Escape && bar) {
        bar->SetSize(bar->LastValidSize());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter) &&
        bar) {
        hidePopup();
        bar->ApplySize(ShiftHeld());
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// ---- the bar -------------------------------------------------------------------------------

CTextPaletteBar::CTextPaletteBar(QWidget* parent) : QToolBar("Text Palette", parent) {
    setObjectName("TextPaletteBar");
    // Docked under the sketch (as it first is), it never moves the sketch when it comes.
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    setIconSize(QSize(16, 16));
    font_ = new CFontCombo(this);
    size_ = new CFontSizeCombo(this);
    addWidget(font_);
    addSeparator();
    addWidget(size_);
    addSeparator();
    struct StyleButton {
        int command;
        const char* letter;
        int attribute;
        const char* tip;
    };
    const StyleButton buttons[] = {{kBold, "B", MfsStyleWeight, "Bold"},
                                   {kItalic, "I", MfsStyleSlant, "Italic"},
                                   {kUnderline, "U", MfsStyleUnderline, "Underline"}};
    for (const StyleButton& b : buttons) {
        QAction* a = addAction(
            LetterIcon(b.letter, b.command == kBold, b.command == kItalic, b.command == kUnderline),
            b.tip);
        // Action() finds a button by this id; the click itself passes on the attribute, not the
        // command.
        a->setData(b.command);
        // Copied because the lambda outlives the constructor, and with it the table that b refers
        // to.
        const int attribute = b.attribute;
        connect(a, &QAction::triggered, this, [this, attribute] { StyleCommand(attribute); });
    }
    colorMenu_ = new QToolButton(this);
    colorMenu_->setObjectName("ColorMenuButton");
    colorMenu_->setText("\u25BE");
    colorMenu_->setToolTip("Color");
    colorMenu_->setFixedSize(14, 23);
    addWidget(colorMenu_);
    connect(colorMenu_, &QToolButton::pressed, this, [this] {
        CmdFlushRefresh();
        if (!enabled_ || !colorPopup) return;
        // The menu opens while the mouse button is still down and takes the release for itself, so
        // the button must be raised by hand or it would stay drawn as pressed.
        colorMenu_->setDown(false);
        if (QMenu* menu = colorPopup())
            menu->exec(colorMenu_->mapToGlobal(QPoint(0, colorMenu_->height())));
        UpdateFromSelection();
        GiveBackFocus();
    });
    swatch_ = new QToolButton(this);
    swatch_->setObjectName("ColorSwatch");
    swatch_->setFixedSize(14, 23);
    swatch_->setToolTip("Text Color");
    addWidget(swatch_);
    connect(swatch_, &QToolButton::clicked, this, [this] {
        if (!enabled_) return;
        // Read before the dialog opens, since the user may have let go of Shift by the time it
        // closes.
        const bool shift = ShiftHeld();
        const QColor start = swatchColour_ & 0x10000 ? QColor(Qt::black)
                                                     : QColor(int(swatchColour_ & 0xFF),
                                                              int((swatchColour_ >> 8) & 0xFF),
                                                              int((swatchColour_ >> 16) & 0xFF));
        const QColor c = QColorDialog::getColor(start, this, "Color");
        // A cancelled dialog returns an invalid colour and nothing is applied. Otherwise red goes
        // into the low byte, green into the next and blue into the third: red 255, green 128, blue
        // 0 gives 0x80FF.
        if (c.isValid()) {
            MfsStyle s = Empty();
            PortColorToRecord(
                uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16, s.attr);
            CaptionEditApplyStyle(&s, 0, shift);
        }
        UpdateFromSelection();
        GiveBackFocus();
    });
    addSeparator();
    QAction* notation = addAction(LetterIcon("\u221A", false, false, false), "Symbolic Notation");
    notation->setData(33910);
    notation->setCheckable(true);
    // Connected to triggered and not toggled: PortUpdateTextPalette calls setChecked on this
    // action, which emits toggled and would otherwise switch the notation bar by itself.
    connect(notation, &QAction::triggered, this, [this] {
        if (toggleNotation) toggleNotation();
    });
    connect(font_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { ApplyFont(ShiftHeld()); });
    connect(size_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { ApplySize(ShiftHeld()); });
    UpdateFromSelection();
}

QAction* CTextPaletteBar::Action(int command) const {
    for (QAction* a : actions())
        if (a->data().toInt() == command) return a;
    return nullptr;
}

void CTextPaletteBar::GiveBackFocus() {
    if (returnFocus) returnFocus();
}

// Passes 2, the higher of the two values that TextBarsStyleCommand switches between for the same
// attributes.
void CTextPaletteBar::StyleCommand(int attribute) {
    CaptionEditStyleCommand(attribute, 2, ShiftHeld() ? 1 : 0);
    UpdateFromSelection();
    GiveBackFocus();
}

// Shows a size without applying it; signals are blocked meanwhile. A size missing from the list,
// such as 220 ("11"), changes just the edit text. A negative one empties the field and leaves the
// last valid size as it was, so Escape can still bring that back.
void CTextPaletteBar::SetSize(long s) {
    const QString text = TextPaletteSizeText(s);
    const int i = size_->findText(text);
    size_->blockSignals(true);
    if (i >= 0) size_->setCurrentIndex(i);
    size_->setEditText(text);
    size_->blockSignals(false);
    if (s >= 0) lastValid_ = s;
}

// A refused or empty entry returns early, which leaves the focus in the combo so that the user can
// go on typing.
void CTextPaletteBar::ApplySize(bool shift) {
    if (!enabled_) return;
    const long v = TextPaletteReadSize(size_->currentText());
    if (const int message = TextPaletteSizeMessage(v)) {
        Message(message == 214 ? kNotANumber : kOutOfRange);
        return;
    }
    if (v == -1) return;
    MfsStyle s = Empty();
    // Whole numbers only: 240 is stored as 12, and 250 as 12 too. The upper limit checked above
    // keeps the result at 1638 or less, well within 16 bits.
    s.attr[MfsStyleSize] = static_cast<int16_t>(v / 20);
    CaptionEditApplyStyle(&s, 0, shift ? 1 : 0);
    lastValid_ = v;
    UpdateFromSelection();
    GiveBackFocus();
}

// Works on the text and not on the current row, so a typed name and a chosen one take the same
// path. An exact match also selects its row, which replaces the typed spelling with the listed
// one.
void CTextPaletteBar::ApplyFont(bool shift) {
    if (!enabled_) return;
    const QString text = font_->currentText();
    const int exact = font_->findText(text, Qt::MatchFixedString);
    if (exact >= 0) font_->setCurrentIndex(exact);
    if (text.isEmpty()) return;
    const int i = font_->Match(text);
    MfsStyle s = Empty();
    // Row 0 stands for font id 2, so row 3 gives id 5. Text that matches no row goes out as id 1.
    s.attr[MfsStyleFont] = static_cast<int16_t>(i >= 0 ? i + 2 : 1);
    CaptionEditApplyStyle(&s, 0, shift ? 1 : 0);
    UpdateFromSelection();
    GiveBackFocus();
}

// Reads the style at the selection into the controls. When there is none, it disables the controls
// and leaves the combo texts as they are.
void CTextPaletteBar::UpdateFromSelection() {
    MfsStyle style;
    enabled_ = CaptionEditCurrentStyle(&style);
    if (enabled_) {
        const int fn = style.attr[MfsStyleFont];
        int index = -1;
        if (fn == 1) {
            char face[300] = {};
            if (FontGetInfo(nullptr, 1) < int(sizeof face)) FontGetInfo(face, 1);
            index = font_->findText(KrvToQString(face + 2), Qt::MatchFixedString);
        } else if (fn > 1) {
            // The reverse of the row + 2 in ApplyFont. An id past the end of the list selects no
            // row further down.
            index = fn - 2;
        }
        // A combo with the focus is left alone, here and for the size below; otherwise the next
        // timer pass would overwrite what the user is typing.
        if (!font_->hasFocus()) {
            font_->blockSignals(true);
            font_->setCurrentIndex(index < font_->count() ? index : -1);
            if (index < 0) font_->setEditText(QString());
            font_->blockSignals(false);
        }
        if (!size_->hasFocus()) {
            const int size = style.attr[MfsStyleSize];
            if (size > 0)
                SetSize(size * 20L);
            else
                size_->setEditText(QString());
        }
        uint32_t colour = 0x10000;
        if (style.attr[MfsStyleRed] > 0) PortRecordToColor(style.attr, &colour);
        swatchColour_ = colour;
    }
    for (QWidget* w : {static_cast<QWidget*>(font_), static_cast<QWidget*>(size_),
                       static_cast<QWidget*>(colorMenu_), static_cast<QWidget*>(swatch_)})
        w->setEnabled(enabled_);
    PaintSwatch();
}

void CTextPaletteBar::PaintSwatch() {
    QPixmap pm(8, 17);
    if (!enabled_ || (swatchColour_ & 0x10000)) {
        pm.fill(Qt::transparent);
        if (enabled_) {
            // No colour of its own: a small pattern stands for it.
            QPainter p(&pm);
            p.fillRect(0, 0, 4, 8, Qt::gray);
            p.fillRect(4, 8, 4, 9, Qt::gray);
        }
    } else {
        pm.fill(QColor(int(swatchColour_ & 0xFF), int((swatchColour_ >> 8) & 0xFF),
                       int((swatchColour_ >> 16) & 0xFF)));
    }
    swatch_->setIcon(QIcon(pm));
    // The pixmap is 17 pixels high, so a 16 pixel icon size would shrink it.
    swatch_->setIconSize(pm.size());
}

// Spontaneous hide events come from the window system, for instance when the window is minimised,
// and do not count as closing the palette. A hide from ShowTextPalette does get through here; the
// callback filters it with gBars.showing.
void CTextPaletteBar::hideEvent(QHideEvent* event) {
    QToolBar::hideEvent(event);
    if (!event->spontaneous() && closedByUser) closedByUser();
}

// ---- the main frame's side -----------------------------------------------------------------

#include "engine/core/sketch.h"
#include "engine/interaction/commands/handlers.h"
#include "platform/qt/canvas.h"
#include "platform/qt/port_editing.h"
#include "platform/qt/port_text_device.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_shell.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/notation_bar.h"

#include <QCursor>
#include <QTimer>

namespace {

// Plain pointers to widgets that belong to others. The timer is a child of the frame, but
// TextBarsUnregister deletes it early.
struct TextBars {
    CMainFrame* frame = nullptr;
    CTextPaletteBar* palette = nullptr;
    CNotationBar* notation = nullptr;
    bool showing = false; // the engine shows or hides the palette itself
    QTimer* timer = nullptr;
};
TextBars gBars;

// Finds a view only if the sketch is the active one of its document; null otherwise.
CKRVView* ActiveViewOf(SketchRecord* sketch) {
    if (!gBars.frame || !sketch) return nullptr;
    for (CBrenmarkDoc* d : gBars.frame->Documents())
        if (d->GetActiveSketch() == sketch) return d->GetActiveView();
    return nullptr;
}

CKRVView* ViewOfWindow(PortDevice* window) {
    if (!gBars.frame) return nullptr;
    for (CBrenmarkDoc* d : gBars.frame->Documents())
        for (CKRVView* v : d->Views())
            if (v->GetCanvas()->window == window) return v;
    return nullptr;
}

// Null without a front sketch, and also when that sketch has no caption being edited. The commands
// below use it as their test for whether there is text to act on.
MfsEditor* FrontEditor() { return FrontSketch ? FrontSketch->captionEditor : nullptr; }

void FocusBack() {
    if (!gBars.frame) return;
    CBrenmarkDoc* d = gBars.frame->ActiveDocument();
    if (CKRVView* v = d ? d->GetActiveView() : nullptr)
        v->setFocus();
    else
        gBars.frame->setFocus();
}

// Also remembers the new state, which PortUpdateTextPalette shows as the check mark while no
// caption is edited.
void ToggleNotation() {
    CNotationBar* bar = gBars.notation;
    if (!bar) return;
    if (bar->isVisible()) {
        bar->hide();
        PortSetNotationBarRemembered(false);
        return;
    }
    // Under a floating palette, beside a docked one.
    if (gBars.palette && gBars.palette->isFloating() && gBars.palette->isVisible()) {
        bar->setParent(gBars.frame);
        gBars.frame->addToolBar(Qt::TopToolBarArea, bar);
    } else if (gBars.palette && gBars.frame->toolBarArea(gBars.palette) != Qt::NoToolBarArea) {
        gBars.frame->insertToolBar(nullptr, bar);
        gBars.frame->addToolBar(gBars.frame->toolBarArea(gBars.palette), bar);
    }
    bar->show();
    PortSetNotationBarRemembered(true);
}

void SymbolPopup(bool shift) {
    CNotationBar* bar = gBars.notation;
    QToolButton* button = bar ? bar->Button(NotationSymbol) : nullptr;
    if (!button || !FrontEditor()) return;
    const int code = NotationSymbolPopup(button->mapToGlobal(QPoint(0, button->height())));
    // A negative code means that nothing was chosen.
    if (code < 0) return;
    // The editor is fetched again and not kept across the popup, since the edit may have ended
    // while it was open.
    if (MfsEditor* e = FrontEditor()) {
        SketchCurrentScope scope(FrontSketch);
        MfsEditorKey(e, 0x800 | code, shift ? 1 : 0);
        CaptionEditScrollToCaret();
    }
    FocusBack();
}

} // namespace

// The toggle comes first because it works without a caption editor; the other ids do nothing
// without one.
void TextBarsCommand(int id, bool shift) {
    if (id == NotationToggle) {
        ToggleNotation();
        return;
    }
    MfsEditor* e = FrontEditor();
    if (!e) return;
    SketchCurrentScope scope(FrontSketch);
    if (id >= NotationSegment && id <= NotationArc) {
        // Attribute 5 holds the notation, with values that start at 2: NotationSegment gives 2 and
        // the id after it 3. PortUpdateTextPalette reads the same attribute back for the notation
        // bar.
        CaptionEditStyleCommand(5, id - NotationSegment + 2, shift ? 1 : 0);
    } else if (id == NotationSymbol) {
        // Returns at once because SymbolPopup gives the focus back itself.
        SymbolPopup(shift);
        return;
    } else if (const int code = NotationEditingCode(id)) {
        MfsEditorKey(e, code, shift ? 1 : 0);
        CaptionEditScrollToCaret();
    }
    PortUpdateTextPalette();
    FocusBack();
}

namespace {
// Bold, underline and italic switch between 1 and 2; anything else becomes 2.
int16_t Toggled(int16_t value) { return static_cast<int16_t>(value > 0 ? 3 - value : 2); }
} // namespace

// Unlike the bar's controls, this starts from the full style at the selection, changes one part
// and applies the whole. Id 32885 changes nothing and applies the style as read; an unknown id
// returns before anything is applied.
void TextBarsStyleCommand(int id, bool shift) {
    SketchRecord* front = FrontSketch;
    SketchCurrentScope scope(front);
    CmdFlushRefresh();
    MfsStyle style;
    if (!CaptionEditCurrentStyle(&style)) return;
    static const int16_t kSizes[] = {9, 10, 12, 14, 18, 24};
    int step = 0;
    int16_t* a = style.attr;
    if (id == 32881) {
        a[MfsStyleWeight] = a[MfsStyleSlant] = a[MfsStyleUnderline] = 1;
    } else if (id == 32882) {
        a[MfsStyleWeight] = Toggled(a[MfsStyleWeight]);
    } else if (id == 32883) {
        a[MfsStyleUnderline] = Toggled(a[MfsStyleUnderline]);
    } else if (id == 32884) {
        a[MfsStyleSlant] = Toggled(a[MfsStyleSlant]);
    } else if (id >= 32886 && id <= 32891) {
        // The ids run in step with the table, so 32889 picks entry 3, the size 14. The range test
        // and the table must change together.
        a[MfsStyleSize] = kSizes[id - 32886];
    } else if (id == kCmdIncreaseSize || id == kCmdDecreaseSize) {
        // A step replaces the fixed size here: the size is set to 0 and the direction goes
        // separately, as 1 or -1.
        a[MfsStyleSize] = 0;
        step = id == kCmdIncreaseSize ? 1 : -1;
    } else if (id != 32885) {
        return;
    }
    CaptionEditApplyStyle(&style, step, shift ? 1 : 0);
    if (front) PortFlushSketchUpdate(true);
    PortUpdateTextPalette();
}

// Entries count from 1, unlike the rows of the font combo, so entry 1 and row 0 both mean font id
// 2.
void TextBarsFontCommand(int entry, bool shift) {
    SketchRecord* front = FrontSketch;
    if (!front || entry < 1) return;
    SketchCurrentScope scope(front);
    MfsStyle style = Empty();
    // The font id of installed-font entry k is k + 1.
    style.attr[MfsStyleFont] = static_cast<int16_t>(entry + 1);
    CaptionEditApplyStyle(&style, 0, shift ? 1 : 0);
    PortFlushSketchUpdate(true);
    PortUpdateTextPalette();
}

// Runs from the timer and after the commands here. A hidden palette is skipped, but the notation
// bar and the check mark of its button are still brought up to date.
void PortUpdateTextPalette() {
    if (gBars.palette && gBars.palette->isVisible()) gBars.palette->UpdateFromSelection();
    MfsEditor* e = FrontEditor();
    if (gBars.notation) gBars.notation->Sync(e != nullptr, e ? e->caretStyle.attr[5] : 0);
    if (gBars.palette)
        if (QAction* a = gBars.palette->Action(NotationToggle)) {
            a->setEnabled(e != nullptr);
            a->setChecked(e ? gBars.notation && gBars.notation->isVisible()
                            : PortNotationBarRemembered());
        }
}

// ---- the shell's answers to the platform: editing in place ----------------------------------

ViewCanvas* KrvShell::CurrentCanvas(SketchRecord* sketch) {
    CKRVView* v = ActiveViewOf(sketch);
    return v ? v->GetCanvas() : nullptr;
}
// True means that a view was found, not that the cursor is over it. On false the point is left
// untouched.
bool KrvShell::CursorInSketch(SketchRecord* sketch, ShortPoint* point) {
    CKRVView* v = ActiveViewOf(sketch);
    if (!v) return false;
    *point = v->SketchPointAt(v->viewport()->mapFromGlobal(QCursor::pos()));
    return true;
}
// Returns whether the bar was visible before the call, so that a caller can put it back. The
// remembered state is not changed, in contrast to ToggleNotation.
bool KrvShell::ShowNotationBar(int show) {
    CNotationBar* bar = gBars.notation;
    if (!bar) return false;
    const bool was = bar->isVisible();
    if (show && !was) bar->show();
    if (!show && was) bar->hide();
    return was;
}
void KrvShell::WindowLine(PortDevice* window, int x0, int y0, int x1, int y1) {
    if (CKRVView* v = ViewOfWindow(window)) v->InvertCaretLine(x0, y0, x1, y1);
}

bool KrvShell::TextPaletteVisible() { return gBars.palette && gBars.palette->isVisible(); }
// The showing flag marks a change made by the engine. Without it, hide() would reach closedByUser
// through hideEvent and be sent back to the engine as if the user had closed the palette.
void KrvShell::ShowTextPalette(int show) {
    if (!gBars.palette || gBars.showing) return;
    gBars.showing = true;
    if (show) {
        gBars.palette->show();
        gBars.palette->UpdateFromSelection();
    } else {
        gBars.palette->hide();
        PortSetNotationBarRemembered(false);
    }
    gBars.showing = false;
}

// All three pointers must be non-null, as they are used here without a test; the frame's menus may
// be missing.
void TextBarsRegister(CMainFrame* frame, CTextPaletteBar* palette, CNotationBar* notation) {
    gBars.frame = frame;
    gBars.palette = palette;
    gBars.notation = notation;
    palette->returnFocus = FocusBack;
    palette->toggleNotation = ToggleNotation;
    palette->colorPopup = [] {
        return gBars.frame && gBars.frame->Menus() ? gBars.frame->Menus()->PortGetColorPopup()
                                                   : nullptr;
    };
    palette->closedByUser = [] {
        if (gBars.showing) return;
        // Set around the command so that a ShowTextPalette call made while it runs returns at
        // once.
        gBars.showing = true;
        CmdToggleTextPalette(0);
        gBars.showing = false;
    };
    QObject::connect(notation, &CNotationBar::command, frame,
                     [](int id) { TextBarsCommand(id, CmdShiftState() != 0); });
    if (KrvMenuBar* menus = frame->Menus()) {
        menus->onColorItem = [](int k) {
            ColorList* list = PortGetCustomColors();
            // k counts from 0 and must be below the current number of custom colours.
            if (!list || k < 0 || k >= list->count) return;
            SketchCurrentScope scope(FrontSketch);
            CaptionEditApplyColor(list->colours[k], CmdShiftState());
            PortUpdateTextPalette();
        };
        menus->onFontItem = [](int entry) { TextBarsFontCommand(entry, CmdShiftState() != 0); };
        menus->onTextCommand = [](int id) { TextBarsStyleCommand(id, CmdShiftState() != 0); };
    }
    gBars.timer = new QTimer(frame);
    gBars.timer->setInterval(200);
    QObject::connect(gBars.timer, &QTimer::timeout, frame, [] { PortUpdateTextPalette(); });
    gBars.timer->start();
}

// Must run while the frame still exists, because its menus are reached through the stored pointer.
// The palette keeps its callbacks, but FocusBack, ToggleNotation and the colour popup find null
// pointers afterwards and do nothing.
void TextBarsUnregister() {
    if (gBars.frame && gBars.frame->Menus()) {
        gBars.frame->Menus()->onColorItem = nullptr;
        gBars.frame->Menus()->onFontItem = nullptr;
        gBars.frame->Menus()->onTextCommand = nullptr;
    }
    delete gBars.timer;
    gBars = TextBars{};
}
