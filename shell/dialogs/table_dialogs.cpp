/*
 * Builds and runs three dialogs about tables: adding entries, removing them, and plotting pairs of
 * columns. Each works on an array of property items that arrives as the untyped request, and its
 * exchange does nothing when that is null. The first two leave the copying to
 * ExchangePropertyItem; the plot dialog copies its form by hand and writes column choices into the
 * items as soon as they are made. TableDialogsRegister hands each class's static Run to the port,
 * and Run creates the dialog on the stack for one use.
 */
#include "shell/dialogs/table_dialogs.h"

#include "engine/core/port.h"
#include "engine/interaction/commands/table_commands.h"
#include "engine/mfs/mfs_tree.h"
#include "platform/qt/port_dialogs.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The cast is unchecked: the request must point to an array long enough for the indexes the dialog
// uses.
PropertyItem* Items(void* request) { return static_cast<PropertyItem*>(request); }

QPushButton* Button(CKRVDialog* d, const QString& text, const QRect& geometry,
                    bool isDefault = false) {
    auto* b = new QPushButton(text, d);
    b->setGeometry(geometry);
    // An auto-default button in a dialog takes over Enter while it has the focus. With that off,
    // Enter goes to the one button made default.
    b->setAutoDefault(false);
    b->setDefault(isDefault);
    return b;
}

} // namespace

// ---- Add Table Data ---------------------------------------------------------------------------

CAddTableDataDialog::CAddTableDataDialog(void* request, PortApplyCallback apply, QWidget* parent)
    : CTableEntriesDialog(request, apply, parent) {
    setWindowTitle("Add Table Data");
    const QFont f = font();
    resize(DialogUnitsRect(f, 0, 0, 230, 104).size());
    setAttribute(Qt::WA_Resized);
    now_ = new QRadioButton("Add One Entry Now", this);
    now_->setGeometry(DialogUnitsRect(f, 10, 8, 180, 12));
    auto_ = new QRadioButton("Add", this);
    auto_->setGeometry(DialogUnitsRect(f, 10, 26, 34, 12));
    // With no decimal separator in the allowed set, this is an integer field: SetValue shows 2.7
    // as 2, and a typed minus sign is removed.
    count_ = new SmartEdit(this, "0123456789");
    count_->setGeometry(DialogUnitsRect(f, 46, 25, 24, 13));
    auto* entries = new QLabel("Entries As Values Change,", this);
    entries->setGeometry(DialogUnitsRect(f, 74, 27, 150, 10));
    auto* every = new QLabel("Adding 1 Entry Every", this);
    every->setGeometry(DialogUnitsRect(f, 22, 44, 96, 10));
    interval_ = new SmartEdit(this);
    interval_->setGeometry(DialogUnitsRect(f, 120, 42, 32, 13));
    auto* seconds = new QLabel("Second(s)", this);
    seconds->setGeometry(DialogUnitsRect(f, 156, 44, 60, 10));
    auto* hint = new QLabel("Shortcut: To Add One Entry, double-click a table.", this);
    hint->setGeometry(DialogUnitsRect(f, 10, 62, 214, 18));
    hint->setWordWrap(true);
    auto* group = new QButtonGroup(this);
    group->addButton(now_);
    group->addButton(auto_);
    // When the choice item is a radio group, ExchangePropertyItem looks for its buttons at
    // kTableAddNow + i, so the button for value 1 has to be registered under the next id.
    SetControl(kTableAddNow, now_);
    SetControl(kTableAddAuto, auto_);
    AddControl(kTableAddCount, count_);
    AddControl(kTableAddInterval, interval_);
    connect(now_, &QRadioButton::clicked, this, [this] { OnSelectChoice(kTableAddNow); });
    connect(auto_, &QRadioButton::clicked, this, [this] { OnSelectChoice(kTableAddAuto); });
    AddButtons(84);
}

// y is in dialog units, like the fixed x positions, and each constructor passes one that suits its
// height: 84 plus the 14 of a button ends at 98 in a dialog 104 high.
void CTableEntriesDialog::AddButtons(int y) {
    const QFont f = font();
    AddControl(kIdHelp, Button(this, "&Help", DialogUnitsRect(f, 7, y, 48, 14)));
    AddControl(kIdCancel, Button(this, "Cancel", DialogUnitsRect(f, 120, y, 48, 14)));
    AddControl(kIdOk, Button(this, "OK", DialogUnitsRect(f, 174, y, 48, 14), true));
}

bool CAddTableDataDialog::DoDataExchange(ExchangeContext* context) {
    PropertyItem* items = Items(Request());
    if (!items) return true;
    const bool load = !context->saving;
    bool ok = ExchangePropertyItem(this, kTableAddNow, &items[AddTableChoice], load, true, context);
    // The first failure stops the chain, so one bad field is reported at a time and the items
    // after it keep their values.
    ok = ok &&
         ExchangePropertyItem(this, kTableAddCount, &items[AddTableCount], load, true, context);
    ok = ok && ExchangePropertyItem(this, kTableAddInterval, &items[AddTableInterval], load, true,
                                    context);
    if (ok) {
        const bool automatic = items[AddTableChoice].value.integer == 1;
        // Set after the exchange, which enables the fields by the item flags. A save skips
        // disabled fields, so if they were disabled before, the save that stores the automatic
        // choice leaves count and interval unread; they are read from the next one on.
        count_->setEnabled(automatic);
        interval_->setEnabled(automatic);
    }
    return ok;
}

void CAddTableDataDialog::OnSelectChoice(int id) {
    (id == kTableAddNow ? now_ : auto_)->setChecked(true);
    Apply(true);
    Apply(false);
}

bool CAddTableDataDialog::RememberPosition(bool store, QPoint* point) {
    return DialogPositionMemory(store, point, "AddTableData");
}

bool CAddTableDataDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    CAddTableDataDialog dialog(request, apply);
    return dialog.RunForPort(DlgAddTableData, helpItem);
}

// ---- Remove Table Data ------------------------------------------------------------------------

CRemoveTableDataDialog::CRemoveTableDataDialog(void* request, PortApplyCallback apply,
                                               QWidget* parent)
    : CTableEntriesDialog(request, apply, parent) {
    setWindowTitle("Remove Table Data");
    const QFont f = font();
    resize(DialogUnitsRect(f, 0, 0, 230, 100).size());
    setAttribute(Qt::WA_Resized);
    auto* frame = new QGroupBox(this);
    frame->setGeometry(DialogUnitsRect(f, 7, 4, 216, 38));
    // Radio buttons with the same parent exclude each other in Qt, and both sit in this frame, so
    // no QButtonGroup is needed. Their positions are relative to the frame.
    last_ = new QRadioButton("Remove Last Entry", frame);
    last_->setGeometry(DialogUnitsRect(f, 8, 6, 190, 12));
    all_ = new QRadioButton("Remove All Table Entries", frame);
    all_->setGeometry(DialogUnitsRect(f, 8, 21, 190, 12));
    auto* hint = new QLabel(
        "Shortcut: To Remove Last Entry, hold down the Shift key while double-clicking a table.",
        this);
    hint->setGeometry(DialogUnitsRect(f, 10, 48, 214, 26));
    hint->setWordWrap(true);
    SetControl(kTableRemoveLast, last_);
    SetControl(kTableRemoveAll, all_);
    connect(last_, &QRadioButton::clicked, this, [this] { OnSelectChoice(kTableRemoveLast); });
    connect(all_, &QRadioButton::clicked, this, [this] { OnSelectChoice(kTableRemoveAll); });
    AddButtons(80);
}

bool CRemoveTableDataDialog::DoDataExchange(ExchangeContext* context) {
    PropertyItem* items = Items(Request());
    if (!items) return true;
    // One item covers both buttons: as a radio group, its value 0 is kTableRemoveLast and 1 is the
    // id after it.
    return ExchangePropertyItem(this, kTableRemoveLast, &items[0], !context->saving, true, context);
}

void CRemoveTableDataDialog::OnSelectChoice(int id) {
    (id == kTableRemoveLast ? last_ : all_)->setChecked(true);
    Apply(true);
    Apply(false);
}

bool CRemoveTableDataDialog::RememberPosition(bool store, QPoint* point) {
    return DialogPositionMemory(store, point, "RemoveTableData");
}

bool CRemoveTableDataDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    CRemoveTableDataDialog dialog(request, apply);
    return dialog.RunForPort(DlgRemoveTableData, helpItem);
}

// ---- Plot Table Data --------------------------------------------------------------------------

int (*CPlotTableDataDialog::TrackColumnMenu)(CPlotTableDataDialog*, int) = nullptr;

CPlotTableDataDialog::CPlotTableDataDialog(void* request, PortApplyCallback apply, QWidget* parent)
    : CKRVDialog(request, apply, false, parent) {
    setWindowTitle("Plot Table Data");
    const QFont f = font();
    resize(DialogUnitsRect(f, 0, 0, 200, 126).size());
    setAttribute(Qt::WA_Resized);
    auto* group = new QGroupBox("Plot Points From Table:", this);
    group->setGeometry(DialogUnitsRect(f, 7, 4, 186, 36));
    preview_ = new CMfsStatic(group);
    preview_->setGeometry(DialogUnitsRect(f, 6, 12, 174, 20));
    auto* choice = new QLabel("Column Choice:", this);
    choice->setGeometry(DialogUnitsRect(f, 10, 48, 70, 10));
    first_ = new CPopupMenuButton(kPlotTableFirstButton, "x", this);
    first_->setGeometry(DialogUnitsRect(f, 82, 46, 50, 14));
    second_ = new CPopupMenuButton(kPlotTableSecondButton, "y", this);
    second_->setGeometry(DialogUnitsRect(f, 138, 46, 50, 14));
    auto* coordinates = new QLabel("Coordinates:", this);
    coordinates->setGeometry(DialogUnitsRect(f, 10, 68, 70, 10));
    rectangular_ = new QRadioButton("Rec&tangular", this);
    rectangular_->setGeometry(DialogUnitsRect(f, 82, 66, 60, 12));
    polar_ = new QRadioButton("&Polar", this);
    polar_->setGeometry(DialogUnitsRect(f, 144, 66, 50, 12));
    auto* group2 = new QButtonGroup(this);
    group2->addButton(rectangular_);
    group2->addButton(polar_);
    SetControl(kPlotTableRectangular, rectangular_);
    SetControl(kPlotTablePolar, polar_);
    SetControl(kPlotTablePreview, preview_);
    SetControl(kPlotTableFirstButton, first_);
    SetControl(kPlotTableSecondButton, second_);
    connect(rectangular_, &QRadioButton::clicked, this, [this] { OnForm(0); });
    connect(polar_, &QRadioButton::clicked, this, [this] { OnForm(1); });
    connect(first_, &CPopupMenuButton::command, this, [this](int) { OnColumnMenu(0); });
    connect(second_, &CPopupMenuButton::command, this, [this](int) { OnColumnMenu(1); });
    AddControl(kIdCancel, Button(this, "&Cancel", DialogUnitsRect(f, 88, 104, 48, 14)));
    AddControl(kIdOk, Button(this, "&Plot", DialogUnitsRect(f, 144, 104, 48, 14), true));
}

void CPlotTableDataDialog::OnInitDialog() {
    first_->Attach();
    second_->Attach();
    CKRVDialog::OnInitDialog();
    SetCaptions();
}

void CPlotTableDataDialog::SetCaptions() {
    PropertyItem* items = Items(Request());
    // Only 1 means polar; null items or any other value give the rectangular captions.
    const bool polar = items && items[PlotTableForm].value.integer == 1;
    char a[64] = {}, b[64] = {};
    PortLoadListStringN(14, polar ? 37 : 34, a, sizeof a);
    PortLoadListStringN(14, polar ? 36 : 35, b, sizeof b);
    // The buffers start empty, so a string that is not loaded falls back to the built-in caption.
    first_->setText(a[0] ? a : (polar ? "r" : "x"));
    second_->setText(b[0] ? b : (polar ? "theta" : "y"));
}

bool CPlotTableDataDialog::DoDataExchange(ExchangeContext* context) {
    PropertyItem* items = Items(Request());
    if (!items) return true;
    if (context->saving) {
        items[PlotTableForm].value.integer = rectangular_->isChecked() ? 0 : 1;
        return true;
    }
    rectangular_->setChecked(items[PlotTableForm].value.integer != 1);
    // Qt does not let the checked button of an exclusive group be unchecked directly. Going from
    // rectangular to polar, the line above has no effect, and checking polar_ here clears the
    // other.
    polar_->setChecked(items[PlotTableForm].value.integer == 1);
    preview_->SetText(PlotPairText(Request()));
    return true;
}

void CPlotTableDataDialog::OnForm(int form) {
    PropertyItem* items = Items(Request());
    if (!items) return;
    // SetCaptions reads the form from the item, not from the buttons, so it has to be stored
    // first.
    items[PlotTableForm].value.integer = form;
    SetCaptions();
}

std::vector<CPlotTableDataDialog::MenuEntry>
CPlotTableDataDialog::ColumnMenuEntries(int which) const {
    std::vector<MenuEntry> out;
    PropertyItem* items = Items(Request());
    if (!items) return out;
    const PropertyItem& item = items[which == 0 ? PlotTableFirst : PlotTableSecond];
    // Entry numbers start at 2 and run through the maximum, and an entry without text is left out
    // without renumbering: with a maximum of 4 and no text for 3, the list holds 2 and 4.
    for (int entry = 2; entry <= item.maximum; ++entry) {
        bool enabled = false;
        MfsNode* text = PlotDialogItem(Request(), which, entry, &enabled);
        if (!text) continue;
        // The tree is fetched only to learn whether the entry exists and is enabled; it belongs to
        // the caller and is freed here.
        MfsNodeFree(text);
        out.push_back({entry, enabled, entry == item.value.integer});
    }
    return out;
}

void CPlotTableDataDialog::ChooseColumn(int which, int id) {
    PropertyItem* items = Items(Request());
    // Ids below 2 match no column, so a menu result of 0 or -1 changes nothing.
    if (!items || id < 2) return;
    PropertyItem& item = items[which == 0 ? PlotTableFirst : PlotTableSecond];
    bool enabled = false;
    // The entry is asked for again instead of relying on the id: the menu hook may return any
    // number, and an entry that is missing, disabled or already chosen is ignored.
    MfsNode* text = PlotDialogItem(Request(), which, id, &enabled);
    MfsNodeFree(text);
    if (!text || !enabled || id == item.value.integer) return;
    item.value.integer = id;
    preview_->SetText(PlotPairText(Request()));
}

void CPlotTableDataDialog::OnColumnMenu(int which) {
    // When TrackColumnMenu is set, it replaces the menu, and its result goes through the same
    // checks in ChooseColumn as a choice from the menu.
    if (TrackColumnMenu) {
        ChooseColumn(which, TrackColumnMenu(this, which));
        return;
    }
    PropertyItem* items = Items(Request());
    if (!items) return;
    CPopupMenuButton* button = which == 0 ? first_ : second_;
    CMfsMenu menu(this);
    QAction* title = menu.addAction(button->text().left(256));
    title->setEnabled(false);
    menu.addSeparator();
    // The trees are kept until Track returns, so the pointers handed to the menu stay valid while
    // it is open. After that this function frees them.
    std::vector<MfsNode*> trees;
    const PropertyItem& item = items[which == 0 ? PlotTableFirst : PlotTableSecond];
    for (int entry = 2; entry <= item.maximum; ++entry) {
        bool enabled = false;
        MfsNode* text = PlotDialogItem(Request(), which, entry, &enabled);
        if (!text) continue;
        trees.push_back(text);
        menu.AddItem(text, entry, enabled, entry == item.value.integer);
    }
    const int chosen = menu.Track(button->mapToGlobal(QPoint(0, 0)));
    for (MfsNode* t : trees)
        MfsNodeFree(t);
    ChooseColumn(which, chosen);
}

bool CPlotTableDataDialog::RememberPosition(bool store, QPoint* point) {
    return DialogPositionMemory(store, point, "PlotTableData");
}

// The unnamed last argument is ignored, and the dialog lives until RunForPort returns.
bool CPlotTableDataDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    CPlotTableDataDialog dialog(request, apply);
    return dialog.RunForPort(DlgPlotTableData, helpItem);
}

// Turning it off passes a null runner for each dialog, while the meta object is still given.
void TableDialogsRegister(bool on) {
    PortSetDialogRunner(DlgAddTableData, on ? &CAddTableDataDialog::Run : nullptr,
                        &CAddTableDataDialog::staticMetaObject);
    PortSetDialogRunner(DlgRemoveTableData, on ? &CRemoveTableDataDialog::Run : nullptr,
                        &CRemoveTableDataDialog::staticMetaObject);
    PortSetDialogRunner(DlgPlotTableData, on ? &CPlotTableDataDialog::Run : nullptr,
                        &CPlotTableDataDialog::staticMetaObject);
}
