/*
 * Shows an iteration table that the engine lays out and draws, and turns clicks, keys and menu
 * choices into engine commands. The state lives in the request and its property items; the widgets
 * only mirror it, through DoDataExchange and PickTracked. Keys and menu choices meet in
 * RunCommand, which hands the command to the engine, applies the result and repaints the table.
 * Clicks go through the engine's hit test instead and apply only when they hit a cell. When the
 * table needs more room the dialog grows, either at the start or while painting.
 */
#include "shell/dialogs/iterate_dialog.h"

#include "engine/core/port.h"
#include "engine/interaction/dialogs/iterate_dialog.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_text_device.h"
#include "shell/app/view_cursors.h"
#include "shell/dialogs/popup_controls.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Font number, size, and the smaller size of crowded cells.
constexpr int kTableStyle[3] = {1, 13, 10};
// Menu ids are commands plus 1000, so 1004 runs command 4. Headings use 0 and separators -1, both
// outside this range.
constexpr int kMenuFirst = 1000, kMenuEnd = 1018;

// Only the table stretches in height. Everything beneath it moves down by the same amount, so the
// rows keep their spacing and FitTable can enlarge the table by enlarging the dialog.
const LayoutEntry kIterateLayout[] = {
    {kIterateTable, LayoutStretchX | LayoutStretchY, 0},
    {kIterateStatus, LayoutStretchX | LayoutMoveY, 0},
    {kIterateStructure, LayoutCenterX | LayoutMoveY, 0},
    {kIterateDisplay, LayoutCenterX | LayoutMoveY, 0},
    {kIterateFrame, LayoutStretchX | LayoutMoveY, 0},
    {kIdHelp, LayoutMoveX | LayoutMoveY, 0},
    {kIdCancel, LayoutMoveX | LayoutMoveY, 0},
    {kIdOk, LayoutMoveX | LayoutMoveY, 0},
    {0, 0, 0},
};

QString ListText(int item) {
    // Zeroed, so the text is empty rather than random if nothing gets written.
    char buffer[256] = {};
    PortLoadListStringN(3, item, buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

bool On(const PropertyItem& item) { return (item.flags & PropItemEnabled) != 0; }

} // namespace

// Maps a key to an engine command, or gives -1 for a key the dialog leaves to normal handling.
int IterateKeyCommand(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return IterCmdClearCell;
    case Qt::Key_Left:
        return IterCmdNextMap;
    case Qt::Key_Up:
        return IterCmdPreviousPreImage;
    case Qt::Key_Right:
        return IterCmdPreviousMap;
    case Qt::Key_Down:
        return IterCmdNextPreImage;
    default:
        break;
    }
    if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) return IterCmdAddMap;
    // Compared by the text typed, not by key code, so plus and minus work from the main keys and
    // the number pad on any keyboard layout.
    if (text == "+") return IterCmdIncrease;
    if (text == "-") return IterCmdDecrease;
    (void)modifiers;
    return -1;
}

// ---- the table ------------------------------------------------------------------------------

CIterateTable::CIterateTable(void* request, QWidget* parent) : QWidget(parent), request_(request) {
    // Moves without a held button are needed for the cursor change over cells.
    setMouseTracking(true);
}

// Measures the table without drawing it. Outside a paint event there is no painter to measure
// with, so a one-pixel image stands in.
QSize CIterateTable::Layout() {
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    PortDevice* device = PortDeviceNew(&painter);
    ViewCanvas canvas{};
    canvas.device = device;
    int w = 0, h = 0;
    IterDlgLayout(request_, &canvas, kTableStyle, &w, &h);
    PortDeviceFree(device);
    return QSize(w, h);
}

void CIterateTable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    PortDevice* device = PortDeviceNew(&painter);
    ViewCanvas canvas{};
    canvas.device = device;
    int w = 0, h = 0;
    // Laid out again on each paint, because a command may have changed the table's size since the
    // last one.
    IterDlgLayout(request_, &canvas, kTableStyle, &w, &h);
    // Null in any other kind of window; the table is then drawn at the size it has.
    auto* dialog = qobject_cast<CIterateDialog*>(window());
    // A table that grew the dialog is drawn when the grown dialog repaints.
    if (!(dialog && (w > width() || h > height()) && dialog->FitTable()))
        IterDlgDrawItem(request_, &canvas, 0, 0);
    // The device was made on the painter, so it is freed while the painter still exists.
    PortDeviceFree(device);
}

void CIterateTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Q_EMIT clickedAt(event->position().toPoint());
}

void CIterateTable::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Hovering passes false where the click handler passes true, and nothing is applied
    // afterwards.
    const bool over = IterDlgHitCell(request_, {int16_t(p.x()), int16_t(p.y())}, false, 0, 0);
    setCursor(over ? ViewCursor(ViewCursorPress) : QCursor(Qt::ArrowCursor));
}

// ---- the dialog -----------------------------------------------------------------------------

CIterateDialog::CIterateDialog(void* request, PortApplyCallback apply, bool pick, QWidget* parent)
    : CKRVDialog(request, apply, pick, parent) {
    setWindowTitle("Iterate");
    const QFont f = font();
    // Positions are in dialog units, which scale with the font.
    resize(DialogUnitsRect(f, 0, 0, 240, 150).size());
    // Marks the size as set explicitly, so showing the dialog doesn't replace it with a size hint.
    setAttribute(Qt::WA_Resized);
    table_ = new CIterateTable(request, this);
    table_->setGeometry(DialogUnitsRect(f, 7, 7, 226, 70));
    status_ = new QLabel(this);
    status_->setGeometry(DialogUnitsRect(f, 7, 82, 226, 18));
    status_->setWordWrap(true);
    structure_ = new CPopupMenuButton(kIterateStructure, "&Structure", this);
    structure_->setGeometry(DialogUnitsRect(f, 40, 104, 70, 14));
    display_ = new CPopupMenuButton(kIterateDisplay, "&Display", this);
    display_->setGeometry(DialogUnitsRect(f, 130, 104, 70, 14));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(DialogUnitsRect(f, 7, 122, 226, 2));
    auto* help = new QPushButton("&Help", this);
    help->setGeometry(DialogUnitsRect(f, 7, 129, 50, 14));
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setGeometry(DialogUnitsRect(f, 127, 129, 50, 14));
    ok_ = new QPushButton("Iterate", this);
    ok_->setGeometry(DialogUnitsRect(f, 183, 129, 50, 14));
    // An auto-default button becomes the default when it gets the focus, which would override the
    // choice made in DoDataExchange.
    for (QPushButton* b : {help, cancel_, ok_})
        b->setAutoDefault(false);
    // These ids tie the widgets to the rows of kIterateLayout.
    SetControl(kIterateTable, table_);
    SetControl(kIterateStatus, status_);
    SetControl(kIterateFrame, frame);
    SetControl(kIterateStructure, structure_);
    SetControl(kIterateDisplay, display_);
    AddControl(kIdHelp, help);
    AddControl(kIdCancel, cancel_);
    AddControl(kIdOk, ok_);
    SetLayout(kIterateLayout, false);
    // The entries are gathered anew at each opening, so their enabled and checked states are
    // current.
    connect(structure_, &CPopupMenuButton::command, this,
            [this](int) { RunMenu(StructureMenu(), structure_); });
    connect(display_, &CPopupMenuButton::command, this,
            [this](int) { RunMenu(DisplayMenu(), display_); });
    connect(table_, &CIterateTable::clickedAt, this, [this](QPoint p) {
        // Only a click on a cell is applied; the repaint follows either way.
        if (IterDlgHitCell(Request(), {int16_t(p.x()), int16_t(p.y())}, true, 0, 0)) Apply(true);
        table_->update();
    });
}

void CIterateDialog::OnInitDialog() {
    CKRVDialog::OnInitDialog();
    // Sized before the dialog shows, so the first paint normally finds enough room.
    FitTable();
    structure_->Attach();
    display_->Attach();
}

// Returns true if the dialog grew, which tells paintEvent to leave the drawing to the next
// repaint.
bool CIterateDialog::FitTable() {
    const QSize need = table_->Layout();
    // For a table of 300 by 100 that needs 340 by 90, dx is 40 and dy is -10: the dialog gets 40
    // wider and keeps its height.
    const int dx = need.width() - table_->width(), dy = need.height() - table_->height();
    if (dx <= 0 && dy <= 0) return false;
    // The anchored layout stretches the table with the dialog; it only ever grows.
    setFixedSize(width() + std::max(dx, 0), height() + std::max(dy, 0));
    return true;
}

bool CIterateDialog::DoDataExchange(ExchangeContext* context) {
    PropertyItem* items = Items();
    if (!items) return true;
    // Set before the test for saving, so the message item is enabled in both directions.
    items[IterItemMessage].flags |= PropItemEnabled;
    // Nothing to collect from the widgets: commands and clicks have already changed the request.
    if (context->saving) return true;
    const bool iterate = On(items[IterItemIterate]);
    ok_->setEnabled(iterate);
    // Enter iterates when that is possible and cancels otherwise, so exactly one of the two is the
    // default.
    ok_->setDefault(iterate);
    cancel_->setDefault(!iterate);
    status_->setText(
        QString::fromLatin1(static_cast<const char*>(items[IterItemMessage].value.pointer)));
    table_->update();
    return true;
}

void CIterateDialog::PickTracked() {
    const PropertyItem* items = Items();
    if (!items) return;
    const QString text =
        QString::fromLatin1(static_cast<const char*>(items[IterItemMessage].value.pointer));
    // An unchanged text is not set again, which spares a needless update during tracking.
    if (status_->text() != text) status_->setText(text);
}

// Each entry holds text, id, enabled and checked. Id 0 is a heading and -1 a separator.
std::vector<CIterateDialog::MenuEntry> CIterateDialog::StructureMenu() const {
    const PropertyItem* items = Items();
    // Each of these flags enables both entries of a pair, while the item's value checks exactly
    // one of them.
    const bool images = On(items[IterItemImages]), random = On(items[IterItemRandom]);
    return {
        {ListText(32), 0, false, false},
        {ListText(33), 1000, On(items[IterItemAddMap]), false},
        {ListText(34), 1001, On(items[IterItemRemoveMap]), false},
        {QString(), -1, false, false},
        {ListText(35), 0, false, false},
        {ListText(36), 1002, images, items[IterItemImages].value.integer != 1},
        {ListText(37), 1003, images, items[IterItemImages].value.integer == 1},
        {QString(), -1, false, false},
        {ListText(38), 1004, On(items[IterItemTabulate]),
         items[IterItemTabulate].value.integer == 1},
        {QString(), -1, false, false},
        {ListText(39), 0, false, false},
        {ListText(40), 1005, random, items[IterItemRandom].value.integer == 0},
        {ListText(41), 1006, random, items[IterItemRandom].value.integer != 0},
    };
}

std::vector<CIterateDialog::MenuEntry> CIterateDialog::DisplayMenu() const {
    const PropertyItem* items = Items();
    // The depth can be raised only below its maximum and lowered only above its minimum: at 5 in a
    // range of 1 to 5, the first entry is off and the second on.
    const PropertyItem& depth = items[IterItemDepth];
    const bool display = On(items[IterItemDisplay]);
    return {
        {ListText(42), 0, false, false},
        {ListText(43), 1007, On(depth) && depth.value.integer < depth.maximum, false},
        {ListText(44), 1008, On(depth) && depth.minimum < depth.value.integer, false},
        {QString(), -1, false, false},
        {ListText(45), 0, false, false},
        {ListText(46), 1009, display, items[IterItemDisplay].value.integer != 1},
        {ListText(47), 1010, display, items[IterItemDisplay].value.integer == 1},
    };
}

void CIterateDialog::RunMenu(const std::vector<MenuEntry>& entries, CPopupMenuButton* button) {
    QMenu menu(this);
    for (const MenuEntry& e : entries) {
        if (e.id < 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(e.text);
        a->setData(e.id);
        a->setEnabled(e.enabled);
        // Only checked entries are made checkable; the others stay plain.
        if (e.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, 0)));
    // Null means the menu was dismissed without a choice.
    if (chosen) MenuChosen(chosen->data().toInt());
}

void CIterateDialog::MenuChosen(int id) {
    // The range test drops the id 0 of a heading.
    if (id >= kMenuFirst && id < kMenuEnd) RunCommand(id - kMenuFirst);
}

void CIterateDialog::RunCommand(int command) {
    // The engine changes the request first, so that Apply and the repaint work with the new state.
    IterDlgCommand(Request(), command);
    Apply(true);
    table_->update();
}

// Takes mapped keys before the focused control sees them; otherwise the arrows would move the
// focus between buttons.
bool CIterateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Keys of other windows, such as an open popup menu, are left alone.
        if (w && w->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int command = IterateKeyCommand(key->key(), key->modifiers(), key->text());
            if (command >= 0) {
                RunCommand(command);
                // True ends the event here; unmapped keys such as Tab go on to the base class.
                return true;
            }
        }
    }
    return CKRVDialog::eventFilter(watched, event);
}

bool CIterateDialog::RememberPosition(bool store, QPoint* point) {
    return DialogPositionMemory(store, point, "Iterate");
}

bool CIterateDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool pick) {
    CIterateDialog dialog(request, apply, pick);
    return dialog.RunForPort(DlgIterate, helpItem);
}

// Switching off passes a null runner for the same dialog id.
void IterateDialogRegister(bool on) {
    PortSetDialogRunner(DlgIterate, on ? &CIterateDialog::Run : nullptr,
                        &CIterateDialog::staticMetaObject);
}
