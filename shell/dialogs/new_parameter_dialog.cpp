/*
 * Edits a parameter's name, value and unit kind, with a shorter layout when the request does not
 * enable the units item. The constructor builds the full-size form, then OnInitDialog fills in
 * what depends on the request and the sketch: title, unit words, widths and the short layout.
 * DoDataExchange carries the fields to and from the request and keeps the unit label beside the
 * value in step. The radio buttons' texts are also the source of that label, so they are filled in
 * even when the buttons are hidden.
 */
#include "shell/dialogs/new_parameter_dialog.h"

#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/smart_edit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace {
enum { ItemValue = 0, ItemName = 1, ItemUnits = 2, ItemTitle = 3 };
constexpr int kListUnits = 7;
constexpr int kListDialogWords = 17;

PropertyItem* Items(void* request) { return static_cast<PropertyItem*>(request); }

QString UnitWord(int item) {
    char text[256];
    PortLoadListString(kListUnits, item, text);
    return KrvToQString(text);
}

const LayoutEntry kShortLayout[] = {
    {kIdCancel, LayoutMoveY, 0}, {kIdHelp, LayoutMoveY, 0}, {kIdOk, LayoutMoveY, 0}, {0, 0, 0}};
} // namespace

CNewParameterDialog::CNewParameterDialog(void* request, PortApplyCallback apply, QWidget* parent)
    : CKRVDialog(request, apply, false, parent) {
    setWindowTitle("Parameter");
    const QFont f = font();
    resize(DialogUnitsRect(f, 0, 0, 140, 85).size());
    // Marks the size as set explicitly, so Qt does not replace it with a size hint when the dialog
    // first shows.
    setAttribute(Qt::WA_Resized);
    auto* nameLabel = new QLabel("Name", this);
    nameLabel->setGeometry(DialogUnitsRect(f, 7, 4, 50, 10));
    name_ = new QLineEdit(this);
    name_->setGeometry(DialogUnitsRect(f, 7, 14, 50, 14));
    auto* equals = new QLabel("=", this);
    equals->setGeometry(DialogUnitsRect(f, 60, 16, 6, 10));
    auto* valueLabel = new QLabel("Value", this);
    valueLabel->setGeometry(DialogUnitsRect(f, 68, 4, 40, 10));
    value_ = new SmartEdit(this);
    value_->setGeometry(DialogUnitsRect(f, 68, 14, 40, 14));
    unitLabel_ = new QLabel(this);
    unitLabel_->setGeometry(DialogUnitsRect(f, 110, 16, 28, 10));
    frame_ = new QGroupBox("Units", this);
    frame_->setGeometry(DialogUnitsRect(f, 7, 32, 126, 28));
    const char* none = "none";
    // The index is the unit kind: 0 none, 1 angle, 2 distance, with control ids following on from
    // kParamUnitNone. The slots start at 4, 45 and 86 units and are 40 wide, so the last ends at
    // 126, the frame's width. The second and third get their words in OnInitDialog, as these
    // depend on the sketch.
    for (int i = 0; i < 3; ++i) {
        units_[i] = new QRadioButton(i == 0 ? none : "", frame_);
        units_[i]->setGeometry(DialogUnitsRect(f, 4 + 41 * i, 11, 40, 12));
        SetControl(kParamUnitNone + i, units_[i]);
        connect(units_[i], &QRadioButton::clicked, this, [this, i] { ShowUnit(i); });
    }
    SetControl(kParamUnitFrame, frame_);
    SetControl(kParamUnitLabel, unitLabel_);
    SetControl(kParamValue, value_);
    SetControl(kParamName, name_);
    auto* help = new QPushButton("&Help", this);
    help->setGeometry(DialogUnitsRect(f, 7, 65, 40, 14));
    help->setAutoDefault(false);
    AddControl(kIdHelp, help);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(DialogUnitsRect(f, 50, 65, 40, 14));
    AddControl(kIdCancel, cancel);
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(DialogUnitsRect(f, 93, 65, 40, 14));
    ok->setDefault(true);
    AddControl(kIdOk, ok);
    setTabOrder(name_, value_);
}

// Kind 0 and values outside the three kinds give an empty label, which also keeps the array index
// in range.
void CNewParameterDialog::ShowUnit(int kind) {
    unitLabel_->setText(kind == 1 || kind == 2 ? units_[kind]->text() : QString());
}

void CNewParameterDialog::OnInitDialog() {
    PropertyItem* items = Items(Request());
    // The title: an item of string list 17 given by number, or the text itself.
    if (items && items[ItemTitle].type == PropItemInteger) {
        char title[256];
        PortLoadListString(kListDialogWords, items[ItemTitle].value.integer, title);
        SetCaption(KrvToQString(title));
    } else if (items && items[ItemTitle].value.pointer) {
        SetCaption(
            KrvToQString(static_cast<const char*>(items[ItemTitle].value.pointer)).left(255));
    }
    // Without a front sketch the current one decides the units. With neither, the words are item 7
    // for angles and item 3 for distances.
    SketchRecord* front = FrontSketch ? FrontSketch : CurrentSketch;
    const bool radians = front && front->angleUnit == UnitRadians;
    units_[1]->setText(UnitWord(radians ? 6 : 7));
    // Distance units 0 and 1 map to words 3 and 4, and other values to word 5. ShowUnit copies
    // these texts, so they must be set before a unit is shown.
    const int distance = front ? front->distanceUnit : 0;
    units_[2]->setText(UnitWord(distance == 0 ? 3 : distance == 1 ? 4 : 5));
    // Unit words can be wider than their slots in this font: each button takes its width and
    // the next starts after it, the frame and dialog widening when they must.
    int right = 0;
    // The 4 pixels in right are the gap after each button. If the first, at x = 6, grows to 70
    // wide, right becomes 80 and a second button at 67 moves to 80; one already at 85 stays.
    for (QRadioButton* b : units_) {
        b->resize(std::max(b->width(), b->sizeHint().width()), b->height());
        if (b->x() < right) b->move(right, b->y());
        right = b->x() + b->width() + 4;
    }
    // The dialog grows by as much as the frame, which keeps the margin beside it: a frame of 190
    // with right at 210 adds 20 to both.
    if (right > frame_->width()) {
        const int grow = right - frame_->width();
        frame_->resize(right, frame_->height());
        resize(width() + grow, height());
    }
    unitLabel_->clear();
    const bool offered = items && (items[ItemUnits].flags & PropItemEnabled);
    if (!offered) {
        frame_->hide();
        for (QRadioButton* b : units_)
            b->hide();
        // Shorter by the units frame, the buttons moved up with the bottom edge.
        const int shrink = frame_->height();
        SetLayout(kShortLayout, false);
        resize(width(), height() - shrink);
        for (int id : {kIdCancel, kIdHelp, kIdOk})
            if (QWidget* w = Control(id)) w->move(w->x(), w->y() - shrink);
    }
    CKRVDialog::OnInitDialog();
    // Without a unit choice typing starts in the value, otherwise in the name. showEvent uses the
    // stored choice again.
    focusValue_ = !offered;
    FocusFirstField();
}

void CNewParameterDialog::FocusFirstField() {
    QLineEdit* field = focusValue_ ? static_cast<QLineEdit*>(value_) : name_;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void CNewParameterDialog::showEvent(QShowEvent* event) {
    CKRVDialog::showEvent(event);
    // A hidden widget takes no focus: it is given again once the dialog shows.
    FocusFirstField();
}

bool CNewParameterDialog::DoDataExchange(ExchangeContext* context) {
    PropertyItem* items = Items(Request());
    if (!items) return true;
    const bool load = !context->saving;
    bool ok = ExchangePropertyItem(this, kParamValue, &items[ItemValue], load, true, context);
    // The call stands before "&& ok" so that the name is exchanged even when the value has failed;
    // the other order would skip it.
    ok = ExchangePropertyItem(this, kParamName, &items[ItemName], load, false, context) && ok;
    if (items[ItemUnits].flags & PropItemEnabled)
        ok = ExchangePropertyItem(this, kParamUnitNone, &items[ItemUnits], load, false, context) &&
             ok;
    // This runs even when the units are not offered, so the value still shows its unit while the
    // radio buttons are hidden.
    if (load) ShowUnit(items[ItemUnits].value.integer);
    return ok;
}

bool CNewParameterDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    CNewParameterDialog dialog(request, apply);
    return dialog.RunForPort(DlgNewParameter, helpItem);
}
