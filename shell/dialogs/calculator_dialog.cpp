/*
 * Runs a modal keypad dialog on top of the engine's calculator editor, whose state decides what is
 * shown and enabled. Keys, buttons and sketch picks end in an editor call made between Open and
 * Close of the expression line, after which RefreshKeys and RefreshResult read the new state back.
 * The editor draws into an image that paintEvent copies to the screen. A timer drives the caret,
 * and a draggable divider shares the height between the result and the expression line. The
 * editor's mode has to be set before OnInitDialog, which arranges the keypad by it.
 */
#include "shell/dialogs/calculator_dialog.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/calc_editor.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace {

constexpr int kListDialogWords = 17;
constexpr int kTimerMs = 500;
// Least height in pixels of either pane. The layout table and MoveDivider share it, so that
// resizing and dragging keep to one limit.
constexpr int kMinPane = 36;

const char* const kHintText = "\nCreate an expression using the keypad\nor keyboard and pop-up "
                              "menus,\nor insert existing values and functions\nby clicking "
                              "them in the sketch.";
const char* const kTooComplexText =
    "\nThat expression is too complex.\nPlease simplify it or break it\ninto multiple expressions.";

// Keypad rows of template 172, left to right.
const int kKeyRows[4][5] = {{1087, 1088, 1089, 1093, 1097},
                            {1084, 1085, 1086, 1094, 1091},
                            {1081, 1082, 1083, 1095, 1092},
                            {1080, 1090, 1099, 1096, 1098}};

// Ids 1080 to 1089 give the digits 0 to 9, and the point key follows SmartEdit's decimal
// separator. The variable key falls to the default; ShowVariableKey later sets its face by the
// mode.
QString KeyFace(int id) {
    if (id >= kCalcKey0 && id < kCalcKey0 + 10) return QString::number(id - kCalcKey0);
    switch (id) {
    case kCalcKeyPoint:
        return SmartEdit::DecimalSeparator();
    case kCalcKeyOpen:
        return "(";
    case kCalcKeyClose:
        return ")";
    case 1093:
        return "+";
    case 1094:
        return QString(QChar(0x2212));
    case 1095:
        return QString(QChar(0xD7));
    case 1096:
        return QString(QChar(0xF7));
    case 1097:
        return "^";
    case kCalcKeyBackspace:
        return QString(QChar(0x2190));
    default:
        return "x";
    }
}

QRect Du(const QFont& f, int x, int y, int w, int h) { return DialogUnitsRect(f, x, y, w, h); }

// Anchored layout of template 172.
const LayoutEntry kCalcLayout[] = {
    {1080, LayoutCenterX | LayoutMoveY, 0},
    {1081, LayoutCenterX | LayoutMoveY, 0},
    {1082, LayoutCenterX | LayoutMoveY, 0},
    {1083, LayoutCenterX | LayoutMoveY, 0},
    {1084, LayoutCenterX | LayoutMoveY, 0},
    {1085, LayoutCenterX | LayoutMoveY, 0},
    {1086, LayoutCenterX | LayoutMoveY, 0},
    {1087, LayoutCenterX | LayoutMoveY, 0},
    {1088, LayoutCenterX | LayoutMoveY, 0},
    {1089, LayoutCenterX | LayoutMoveY, 0},
    {1090, LayoutCenterX | LayoutMoveY, 0},
    {1099, LayoutCenterX | LayoutMoveY, 0},
    {1093, LayoutCenterX | LayoutMoveY, 0},
    {1094, LayoutCenterX | LayoutMoveY, 0},
    {1095, LayoutCenterX | LayoutMoveY, 0},
    {1096, LayoutCenterX | LayoutMoveY, 0},
    {1097, LayoutCenterX | LayoutMoveY, 0},
    {1091, LayoutCenterX | LayoutMoveY, 0},
    {1092, LayoutCenterX | LayoutMoveY, 0},
    {1098, LayoutCenterX | LayoutMoveY, 0},
    {kCalcValues, LayoutCenterX | LayoutMoveY, 0},
    {kCalcFunctions, LayoutCenterX | LayoutMoveY, 0},
    {kCalcUnits, LayoutCenterX | LayoutMoveY, 0},
    {kCalcEquation, LayoutCenterX | LayoutMoveY, 0},
    {kIdHelp, LayoutCenterX | LayoutMoveY, 0},
    {kIdCancel, LayoutCenterX | LayoutMoveY, 0},
    {kIdOk, LayoutCenterX | LayoutMoveY, 0},
    {kCalcTokenLine, LayoutStretchX | LayoutMoveY | LayoutLowerPane, kMinPane},
    {kCalcTokenFrame, LayoutStretchX | LayoutMoveY | LayoutLowerPane, 0},
    {kCalcResult, LayoutStretchX | LayoutStretchY | LayoutUpperPane, kMinPane},
    {kCalcResultFrame, LayoutStretchX | LayoutStretchY | LayoutUpperPane, 0},
    {kCalcHint, LayoutStretchX | LayoutStretchY | LayoutUpperPane, 0},
    {0, 0, 0},
};

// Null takes the highlight away. The flush stays inside the scope, while the front sketch is still
// the current one.
void FrontSketchHighlight(ObjectRecord* object) {
    if (!FrontSketch) return;
    SketchCurrentScope scope(FrontSketch);
    ObjHighlightTarget(object);
    PortFlushSketchUpdate(true);
}

} // namespace

CCalcDialog* CCalcDialog::open_ = nullptr;

// ---- the expression line ----------------------------------------------------------------------

struct CCalcTokenLine::Context {
    QPainter painter;
    PortDevice* device = nullptr;
    ViewCanvas canvas{};
    MfsPort port{};
};

CCalcTokenLine::CCalcTokenLine(CCalcDialog* dialog) : QWidget(dialog), dialog_(dialog) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Qt does not erase an opaque widget before painting, so paintEvent has to cover the whole
    // rectangle in both its branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A depth of 1 makes Close release a context that is still open, however deep the nesting was;
// without one, Close returns at its null test. The painter has to end before buffer_, which it
// paints on, is destroyed.
CCalcTokenLine::~CCalcTokenLine() {
    depth_ = 1;
    Close();
}

// Only the outermost call creates a context; nested calls raise the count and get the same port,
// since an image can have only one active painter. Each Open needs its own Close, or the context
// stays open and no repaint is requested.
MfsPort* CCalcTokenLine::Open() {
    if (depth_++ > 0) return &context_->port;
    // The picture is kept while the size is unchanged, so the editor can redraw just a part of it,
    // such as the caret. A new size starts from a blank image, at least one pixel each way because
    // QPainter cannot begin on a null image.
    if (buffer_.size() != size() || buffer_.isNull()) {
        buffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        buffer_.fill(palette().color(QPalette::Base));
    }
    context_ = new Context;
    context_->painter.begin(&buffer_);
    context_->painter.setFont(font());
    context_->device = PortDeviceNew(&context_->painter);
    context_->canvas.device = context_->device;
    context_->port.device = &context_->canvas;
    context_->port.style = MfsStyleFromFont(font());
    return &context_->port;
}

// Releases only for the outermost call: depth 2 drops to 1 and returns, depth 1 drops to 0 and
// goes on. The device was made on the painter and so goes first; update() then asks for the
// paintEvent that shows the finished image.
void CCalcTokenLine::Close() {
    if (depth_ <= 0 || --depth_ > 0 || !context_) return;
    PortDeviceFree(context_->device);
    context_->painter.end();
    delete context_;
    context_ = nullptr;
    update();
}

// Hands the editor the widget's full rectangle, which also refills a buffer that Open has just
// replaced after a resize. Without an active editor the buffer is left alone, and paintEvent fills
// the background if the size no longer matches.
void CCalcTokenLine::Relayout() {
    if (!CalcEditorActive()) return;
    MfsPort* port = Open();
    const ShortRect r{0, 0, static_cast<int16_t>(width()), static_cast<int16_t>(height())};
    CalcLayout(port, &r);
    Close();
}

void CCalcTokenLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CCalcTokenLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (buffer_.size() != size()) {
        p.fillRect(rect(), palette().color(QPalette::Base));
        return;
    }
    p.drawImage(0, 0, buffer_);
}

void CCalcTokenLine::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    MfsPort* port = Open();
    CalcClick({static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y())},
              event->modifiers() & Qt::ShiftModifier, port);
    Close();
    // Moves and releases are ignored unless this is set, so a drag counts only if it began with a
    // left press in this widget.
    pressed_ = true;
    dialog_->RefreshKeys();
    dialog_->RefreshResult();
}

void CCalcTokenLine::mouseDoubleClickEvent(QMouseEvent* event) {
    // The editor times double clicks itself: the second press is an ordinary click to it.
    mousePressEvent(event);
}

void CCalcTokenLine::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint p = event->position().toPoint();
    MfsPort* port = Open();
    // With the button held, the pointer can go far outside the widget. The clamp keeps the cast
    // within 16 bits, where 40000 would wrap to -25536. Only the keys are refreshed during the
    // drag; the result waits for the release.
    CalcDragTo({static_cast<int16_t>(std::clamp(p.x(), -30000, 30000)),
                static_cast<int16_t>(std::clamp(p.y(), -30000, 30000))},
               port);
    Close();
    dialog_->RefreshKeys();
}

void CCalcTokenLine::mouseReleaseEvent(QMouseEvent*) {
    if (!pressed_) return;
    pressed_ = false;
    dialog_->RefreshKeys();
    dialog_->RefreshResult();
}

// ---- the dialog -------------------------------------------------------------------------------

CCalcDialog::CCalcDialog(int helpItem, int captionItem, QWidget* parent)
    : CKRVDialog(nullptr, nullptr, true, parent), captionItem_(captionItem) {
    SetHelpItem(helpItem);
    char caption[256];
    PortLoadListString(kListDialogWords, captionItem, caption);
    SetCaption(KrvToQString(caption));
    setWindowTitle(KrvToQString(caption));
    Build();
}

CCalcDialog::~CCalcDialog() {
    // Only the dialog that is registered clears the pointer, so destroying one that never reached
    // OnInitDialog leaves an open Calculator in place.
    if (open_ == this) open_ = nullptr;
    // The editor's menu and texts are freed by the editor; only the highlight is left.
    if (menuOpen_) FrontSketchHighlight(nullptr);
}

QPushButton* CCalcDialog::Key(int id) const { return qobject_cast<QPushButton*>(Control(id)); }
CPopupMenuButton* CCalcDialog::PopupButton(int id) const {
    return qobject_cast<CPopupMenuButton*>(Control(id));
}

// Creates the controls at dialog-unit positions and registers each under its id, by which
// OnInitDialog, RefreshKeys and the layout table find them. The result and the hint get the same
// rectangle, because RefreshResult shows one or the other.
void CCalcDialog::Build() {
    const QFont f = font();
    resize(Du(f, 0, 0, 180, 210).size());

    resultFrame_ = new QFrame(this);
    resultFrame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    resultFrame_->setGeometry(Du(f, 7, 4, 166, 52));
    AddControl(kCalcResultFrame, resultFrame_);
    result_ = new CMfsStatic(this);
    result_->setGeometry(Du(f, 10, 8, 160, 44));
    QFont big = f;
    big.setPixelSize(16);
    result_->setFont(big);
    // The result's text style: the dialog face at 16 pixels. A style taken from the font would
    // get the font's line height as its size and outgrow the display.
    MfsStyle style = MfsStyleFromFont(big);
    style.attr[MfsStyleFont] = 1;
    style.attr[MfsStyleSize] = 16;
    result_->SetStyle(style);
    AddControl(kCalcResult, result_);
    hint_ = new QLabel(this);
    hint_->setGeometry(Du(f, 10, 8, 160, 44));
    hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint_->hide();
    AddControl(kCalcHint, hint_);

    lineFrame_ = new QFrame(this);
    lineFrame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    lineFrame_->setGeometry(Du(f, 7, 60, 166, 36));
    AddControl(kCalcTokenFrame, lineFrame_);
    line_ = new CCalcTokenLine(this);
    line_->setGeometry(Du(f, 9, 62, 162, 32));
    AddControl(kCalcTokenLine, line_);

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            const int id = kKeyRows[r][c];
            auto* b = new QPushButton(KeyFace(id), this);
            // Columns are 18 units apart and rows 17: the minus key, in row 1 and column 3, lands
            // at x 7 + 54 = 61 and y 102 + 17 = 119.
            b->setGeometry(Du(f, 7 + 18 * c, 102 + 17 * r, 16, 15));
            b->setAutoDefault(false);
            // Clicking a key leaves the focus where it was, so typing can go on in the expression
            // line.
            b->setFocusPolicy(Qt::NoFocus);
            AddControl(id, b);
            connect(b, &QPushButton::clicked, this, [this, id] { OnKeypad(id); });
        }
    const struct {
        int id;
        const char* caption;
    } popups[4] = {{kCalcValues, "&Values"},
                   {kCalcFunctions, "&Functions"},
                   {kCalcUnits, "&Units"},
                   {kCalcEquation, "E&quation"}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new CPopupMenuButton(popups[i].id, popups[i].caption, this);
        b->setGeometry(Du(f, 103, 102 + 17 * i, 63, 15));
        b->setAutoDefault(false);
        b->Attach();
        AddControl(popups[i].id, b);
        // The subtraction turns a command of 2004 into 4, the id of the Values button, which is
        // the form RunPopup expects.
        connect(b, &CPopupMenuButton::command, this, [this](int id) { RunPopup(id - 2000); });
    }

    auto* help = new QPushButton("&Help", this);
    help->setGeometry(Du(f, 7, 188, 50, 14));
    help->setAutoDefault(false);
    AddControl(kIdHelp, help);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setGeometry(Du(f, 65, 188, 50, 14));
    AddControl(kIdCancel, cancel_);
    ok_ = new QPushButton("OK", this);
    ok_->setGeometry(Du(f, 123, 188, 50, 14));
    AddControl(kIdOk, ok_);
    setAttribute(Qt::WA_Resized);
    // Without tracking, moves arrive only while a button is down, and mouseMoveEvent could not
    // show the divider cursor on hovering.
    setMouseTracking(true);
}

void CCalcDialog::OnInitDialog() {
    // From here on OnSketchPick has a dialog to send its tokens to.
    open_ = this;
    const bool calculation = CalcGetMode() == ExprKindCalculation;
    if (calculation) {
        // No form to choose and no variable: the point key takes the variable key's place
        // and 0 widens over the point key's.
        QWidget* equation = Control(kCalcEquation);
        equation->hide();
        equation->setEnabled(false);
        QWidget* variable = Control(kCalcKeyVariable);
        QWidget* point = Control(kCalcKeyPoint);
        QWidget* zero = Control(kCalcKey0);
        variable->hide();
        // Saved before the point key moves away, as key 0 is widened to this old right edge.
        // QRect::right() is the last column inside, hence the + 1 below. In dialog units, key 0
        // starts at 7 and the point key ends at 25 + 16 = 41, which makes the widened key 34 wide.
        const QRect pointPlace = point->geometry();
        point->setGeometry(variable->geometry());
        zero->setGeometry(zero->x(), zero->y(), pointPlace.right() + 1 - zero->x(), zero->height());
    }
    ShowVariableKey();
    SetLayout(kCalcLayout, true);
    CKRVDialog::OnInitDialog();
    RefreshResult();
    RefreshKeys();
    line_->Relayout();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &CCalcDialog::OnTimer);
    timer_->start(kTimerMs);
    line_->setFocus(Qt::OtherFocusReason);
}

void CCalcDialog::showEvent(QShowEvent* event) {
    CKRVDialog::showEvent(event);
    // Typing goes to the expression at once, even where no window manager hands out the focus.
    activateWindow();
    line_->setFocus(Qt::ActiveWindowFocusReason);
}

// Modes 0 to 3 pick x, y, theta and r; any other mode shows x. RunPopup calls this again after an
// equation choice, since the mode may have changed.
void CCalcDialog::ShowVariableKey() {
    static const QString faces[4] = {"x", "y", QString(QChar(0x3B8)), "r"};
    const int mode = CalcGetMode();
    if (QPushButton* b = Key(kCalcKeyVariable)) {
        b->setText(mode >= 0 && mode < 4 ? faces[mode] : "x");
        QFont italic = b->font();
        italic.setItalic(true);
        b->setFont(italic);
    }
}

// Spreads the editor's flags, one for each group of keys, over the controls. If the editor gives
// no states, the controls keep their last ones. It has to follow editor calls that change the
// expression or the caret, because accept() relies on the state of the OK button set here.
void CCalcDialog::RefreshKeys() {
    bool g[CalcGroupCount], pick = false;
    if (!CalcButtonStates(g, &pick)) return;
    for (int i = 0; i < 10; ++i)
        EnableDlgItem(kCalcKey0 + i, g[CalcGroupDigits]);
    EnableDlgItem(kCalcKeyPoint, g[CalcGroupPoint]);
    // This covers 1093 to 1097, the minus key included, so that key's own flag has to be applied
    // after the loop.
    for (int id = kCalcKeyPlus; id <= kCalcKeyPlus + 4; ++id)
        EnableDlgItem(id, g[CalcGroupOperators]);
    // A minus sign may come where binary operators may not.
    EnableDlgItem(kCalcKeyPlus + 1, g[CalcGroupMinus]);
    EnableDlgItem(kCalcKeyClose, g[CalcGroupClose]);
    for (int id : {kCalcKeyOpen, kCalcValues, kCalcKeyVariable, kCalcFunctions})
        EnableDlgItem(id, g[CalcGroupValues]);
    EnableDlgItem(kCalcUnits, g[CalcGroupUnits]);
    EnableDlgItem(kCalcKeyBackspace, g[CalcGroupErase]);
    ok_->setEnabled(g[CalcGroupComplete]);
    // OK is the default button only while the expression is complete. Cancel is denied the mark as
    // well, so that it does not hold it while OK is disabled.
    ok_->setDefault(g[CalcGroupComplete]);
    cancel_->setDefault(false);
    SetPickEnabled(pick);
}

// The hint and the result share one place, so one is hidden before the other is shown. Without
// flags from the editor the display stays as it was, but the focus still returns to the expression
// line, for instance after a keypad click or a menu choice.
void CCalcDialog::RefreshResult() {
    int state = 0;
    if (CalcGetFlags(&state)) {
        if (state == ExprEmpty || state == ExprTooDeep) {
            result_->hide();
            hint_->setText(state == ExprEmpty ? kHintText : kTooComplexText);
            hint_->show();
        } else {
            hint_->hide();
            result_->show();
            result_->SetText(CalcBuildResult());
        }
    }
    line_->setFocus(Qt::OtherFocusReason);
}

// Close comes before the refreshes, so the drawing context is released and the repaint of the line
// requested before the controls follow the new state. SendKey keeps the same order.
void CCalcDialog::InsertToken(uint16_t token) {
    MfsPort* port = line_->Open();
    CalcInsertToken(token, port);
    line_->Close();
    RefreshKeys();
    RefreshResult();
}

void CCalcDialog::SendKey(int key, bool shift) {
    MfsPort* port = line_->Open();
    CalcKey(key, shift, port);
    line_->Close();
    RefreshKeys();
    RefreshResult();
}

// Ids 1080 to 1092 map straight to tokens 0 to 12: the digits, then 10 for the point and 11 and 12
// for the parentheses. Operators count from TokOperator, so the multiplication key 1095 sends
// TokOperator + 2. Renumbering these ids would change the tokens inserted.
void CCalcDialog::OnKeypad(int id) {
    if (id == kCalcKeyBackspace) {
        SendKey(KeyBackspace, false);
    } else if (id == kCalcKeyVariable) {
        if (CalcGetMode() != ExprKindCalculation) InsertToken(TokVariable);
    } else if (id >= kCalcKey0 && id <= kCalcKeyClose) {
        InsertToken(static_cast<uint16_t>(id - kCalcKey0));
    } else if (id >= kCalcKeyPlus && id <= kCalcKeyPlus + 4) {
        InsertToken(static_cast<uint16_t>(TokOperator + (id - kCalcKeyPlus)));
    }
}

// The token is in the low 16 bits of the pick. Classes other than reference and call are dropped,
// and so is a pick while no Calculator is registered in open_.
void CCalcDialog::OnSketchPick(int pickOut) {
    const uint16_t token = static_cast<uint16_t>(pickOut & 0xFFFF);
    const unsigned cls = ExprClass(token);
    if (open_ && (cls == ClassReference || cls == ClassCall)) open_->InsertToken(token);
}

// Lets the editor fill a plain QMenu, then copies its entries into a CMfsMenu, which takes text
// trees, and tracks that one. The item ids travel in QAction::data. Numbering starts at 1, which
// leaves 0 for the caption and for a menu closed without a choice.
void CCalcDialog::RunPopup(int buttonId) {
    const int type = buttonId == kCalcValues      ? CalcMenuValues
                     : buttonId == kCalcFunctions ? CalcMenuFunctions
                     : buttonId == kCalcUnits     ? CalcMenuUnits
                     : buttonId == kCalcEquation  ? CalcMenuEquation
                                                  : -1;
    CPopupMenuButton* button = PopupButton(buttonId);
    if (type < 0 || !button) return;
    QMenu built;
    int next = 1;
    if (!CalcMenuBuild(&built, type, &next)) return;
    auto menu = std::make_unique<CMfsMenu>(this);
    QString caption = button->text().left(80);
    // Removes the mnemonic mark, so that "E&quation" heads its menu as "Equation".
    const std::string captionBytes = KrvFromQString(QString(caption).remove('&'));
    MfsNode* captionTree = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (captionTree) MfsNewText(captionTree, captionBytes.c_str(), int(captionBytes.size()));
    if (captionTree) menu->AddItem(captionTree, 0, false);
    menu->addSeparator();
    for (QAction* a : built.actions()) {
        if (a->isSeparator()) {
            menu->addSeparator();
            continue;
        }
        const int id = a->data().toInt();
        if (MfsNode* text = CalcMenuItemText(id))
            menu->AddItem(text, id, a->isEnabled(), a->isChecked());
    }
    connect(menu.get(), &QMenu::hovered, this,
            [](QAction* a) { FrontSketchHighlight(CalcMenuHelp(a->data().toInt())); });
    // While this is set, eventFilter leaves key presses to the menu, and the destructor takes away
    // a highlight left by hovering.
    menuOpen_ = true;
    const int chosen = menu->Track(button->mapToGlobal(QPoint(0, 0)));
    menuOpen_ = false;
    FrontSketchHighlight(nullptr);
    repaint();
    // CalcMenuChoose gets no port to draw on, so Relayout has to bring the expression line up to
    // date afterwards.
    if (chosen && CalcMenuChoose(chosen)) {
        if (type == CalcMenuEquation) ShowVariableKey();
        line_->Relayout();
        RefreshKeys();
        RefreshResult();
    }
    CalcMenuFree();
    menu.reset();
    // The caption tree was made in this method and is freed here, once the menu that was given it
    // is gone.
    MfsNodeFree(captionTree);
}

// Each tick lets the editor blink its caret in the buffer and gives the engine a turn. On a change
// only the result text is rebuilt: RefreshResult would also pull the focus back to the expression
// line.
void CCalcDialog::OnTimer() {
    MfsPort* port = line_->Open();
    const bool changed = CalcCaretBlink(port);
    line_->Close();
    if (changed) {
        int state = 0;
        CalcGetFlags(&state);
        result_->SetText(CalcBuildResult());
    }
    PortPumpEngine(0);
}

void CCalcDialog::accept() {
    // Enter or OK with an expression the engine does not accept yet does nothing.
    if (!ok_->isEnabled()) {
        DialogBeep();
        return;
    }
    CKRVDialog::accept();
}

// Returns true for a key that is used up here. The editing keys come before the Ctrl test, so
// Ctrl+Left acts like Left. Other Ctrl and Alt combinations are passed on; Alt serves the
// mnemonics of the buttons.
bool CCalcDialog::HandleKey(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Space:
        // Swallowed, so that a space neither reaches the editor nor presses a button that has the
        // focus.
        return true;
    case Qt::Key_End:
        SendKey(KeyEnd, shift);
        return true;
    case Qt::Key_Home:
        SendKey(KeyHome, shift);
        return true;
    case Qt::Key_Left:
        SendKey(KeyLeft, shift);
        return true;
    case Qt::Key_Right:
        SendKey(KeyRight, shift);
        return true;
    case Qt::Key_Up:
        SendKey(KeyUp, shift);
        return true;
    case Qt::Key_Down:
        SendKey(KeyDown, shift);
        return true;
    case Qt::Key_Delete:
        SendKey(KeyDelete, shift);
        return true;
    case Qt::Key_Backspace:
        SendKey(KeyBackspace, false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        break;
    }
    if (ctrl) {
        // The Select All shortcut selects the expression, not the sketch.
        if (e->matches(QKeySequence::SelectAll)) {
            SendKey(KeySelectAll, false);
            return true;
        }
        return false;
    }
    if (e->modifiers() & Qt::AltModifier) return false;
    const QString text = e->text();
    if (text.size() != 1) return false;
    QChar ch = text[0];
    // The editor gets a point whatever the locale: where the separator is a comma, a typed comma
    // arrives as '.'.
    if (ch == SmartEdit::DecimalSeparator()) ch = '.';
    const std::string bytes = KrvFromQString(QString(ch));
    // CalcTypeChar takes a single byte, so a character that converts to none or to several is left
    // unhandled.
    if (bytes.size() != 1) return false;
    MfsPort* port = line_->Open();
    int matched = 0;
    const int used = CalcTypeChar(static_cast<unsigned char>(bytes[0]), port, &matched);
    line_->Close();
    if (matched || used) {
        RefreshKeys();
        RefreshResult();
        return true;
    }
    return false;
}

// Sees key presses before the focused control does, so the expression can be typed with the focus
// on another control of the dialog. The base class has the first say, and F1 is passed on.
bool CCalcDialog::eventFilter(QObject* watched, QEvent* event) {
    if (CKRVDialog::eventFilter(watched, event)) return true;
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || menuOpen_) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w != this && !isAncestorOf(w)) return false;
    // A key that no child takes travels up to its parents: handle it once, where it starts.
    // The dialog's own focus: after a pick in the sketch the active window is the sketch's.
    QWidget* focus = focusWidget();
    if (focus && w != focus) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F1) return false;
    return HandleKey(key);
}

// ---- the divider ------------------------------------------------------------------------------

bool CCalcDialog::InDividerBand(int y, int slack) const {
    // bottom() is the frame's last row, so the band starts one below it. A press uses a slack of
    // 1, which leaves out the band's last row; hovering uses 0.
    const int frameBottom = resultFrame_->geometry().bottom() + 1;
    return y >= frameBottom && y < line_->geometry().top() - slack;
}

int CCalcDialog::MoveDivider(int d) {
    const QRect frame = resultFrame_->geometry();
    // The expression line keeps its minimum first (a move of 0 after a resize may shrink the
    // result side), then the result frame keeps its own.
    d = std::min(d, line_->height() - kMinPane);
    d = std::max(d, -(frame.height() - kMinPane));
    if (d == 0) return 0;
    const int oldBottom = frame.bottom();
    for (QWidget* w : {static_cast<QWidget*>(resultFrame_), static_cast<QWidget*>(result_),
                       static_cast<QWidget*>(hint_)}) {
        QRect r = w->geometry();
        r.setBottom(r.bottom() + d);
        w->setGeometry(r);
    }
    for (QWidget* w : {static_cast<QWidget*>(lineFrame_), static_cast<QWidget*>(line_)}) {
        QRect r = w->geometry();
        r.setTop(r.top() + d);
        w->setGeometry(r);
    }
    // Repaints from the higher of the old and new edges down to the foot of the line's frame,
    // which covers the strip uncovered by a move in either direction.
    update(QRect(0, std::min(oldBottom, oldBottom + d), width(),
                 lineFrame_->geometry().bottom() - std::min(oldBottom, oldBottom + d) + 1));
    return d;
}

void CCalcDialog::resizeEvent(QResizeEvent* event) {
    CKRVDialog::resizeEvent(event);
    // The panes are null until Build has made them. A move of 0 applies just the limits.
    if (resultFrame_ && line_) MoveDivider(0);
}

void CCalcDialog::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && InDividerBand(p.y(), 1)) {
        dividerDrag_ = true;
        anchor_ = p;
        // The grab keeps moves and the release coming here even when the pointer leaves the
        // dialog; mouseReleaseEvent has to give it back.
        grabMouse(Qt::SizeVerCursor);
        return;
    }
    CKRVDialog::mousePressEvent(event);
}

void CCalcDialog::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (dividerDrag_) {
        // The anchor follows the divider, not the pointer. If it is at 100, the pointer at 130 and
        // only 14 pixels are free, it goes to 114, and the divider moves up again only once the
        // pointer is above 114.
        anchor_.ry() += MoveDivider(p.y() - anchor_.y());
        return;
    }
    setCursor(InDividerBand(p.y(), 0) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    CKRVDialog::mouseMoveEvent(event);
}

void CCalcDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (dividerDrag_) {
        dividerDrag_ = false;
        releaseMouse();
        return;
    }
    CKRVDialog::mouseReleaseEvent(event);
}

// Returns once the dialog is closed; true means it was accepted, which accept() allows only while
// OK is enabled. The dialog lives on the stack, and its destructor clears open_ before the caller
// goes on.
bool CCalcDialog::Run(int helpItem, int captionItem) {
    CCalcDialog dialog(helpItem, captionItem);
    return dialog.DoModal() == Accepted;
}
