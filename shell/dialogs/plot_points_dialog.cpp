/*
 * Takes coordinate pairs, rectangular or polar, and applies them to the request one at a time
 * while the dialog stays open. DoDataExchange moves the form and both numbers between controls and
 * items. RefreshPlot derives the Plot button's state and text from the fields and the request, and
 * runs on field changes as well as on loading. OnPlot applies the pair and then empties the fields
 * for the next one, while OnForm applies a change of form without asking for a plot.
 */
#include "shell/dialogs/plot_points_dialog.h"

#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "platform/qt/port_dialogs.h"
#include "shell/dialogs/smart_edit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {
enum { ItemForm = 0, ItemFirst = 1, ItemSecond = 2, ItemPlot = 4, ItemEditing = 5 };

PropertyItem* Items(void* request) { return static_cast<PropertyItem*>(request); }
} // namespace

CPlotPointsDialog::CPlotPointsDialog(void* request, PortApplyCallback apply, QWidget* parent)
    : CKRVDialog(request, apply, false, parent) {
    setWindowTitle("Plot Points");
    const QFont f = font();
    resize(DialogUnitsRect(f, 0, 0, 170, 96).size());
    setAttribute(Qt::WA_Resized);
    auto* group = new QGroupBox("Plot As", this);
    group->setGeometry(DialogUnitsRect(f, 7, 4, 156, 42));
    rectangular_ = new QRadioButton("&Rectangular (x, y)", group);
    rectangular_->setGeometry(DialogUnitsRect(f, 8, 11, 140, 12));
    polar_ = new QRadioButton("&Polar (r, theta)", group);
    polar_->setGeometry(DialogUnitsRect(f, 8, 25, 140, 12));
    SetControl(kPlotRectangular, rectangular_);
    SetControl(kPlotPolar, polar_);

    auto* open = new QLabel("(", this);
    open->setGeometry(DialogUnitsRect(f, 10, 54, 6, 12));
    first_ = new SmartEdit(this);
    first_->setGeometry(DialogUnitsRect(f, 17, 52, 56, 14));
    auto* comma = new QLabel(",", this);
    comma->setGeometry(DialogUnitsRect(f, 75, 54, 5, 12));
    second_ = new SmartEdit(this);
    second_->setGeometry(DialogUnitsRect(f, 81, 52, 56, 14));
    closing_ = new QLabel(")", this);
    closing_->setGeometry(DialogUnitsRect(f, 139, 54, 26, 12));
    SetControl(kPlotFirst, first_);
    SetControl(kPlotSecond, second_);
    SetControl(kPlotClosing, closing_);

    auto* help = new QPushButton("&Help", this);
    help->setGeometry(DialogUnitsRect(f, 7, 76, 48, 14));
    // Without this a focused Help button would become the default and answer Enter.
    help->setAutoDefault(false);
    AddControl(kIdHelp, help);
    done_ = new QPushButton("&Done", this);
    done_->setGeometry(DialogUnitsRect(f, 61, 76, 48, 14));
    AddControl(kIdCancel, done_);
    plot_ = new QPushButton("Plo&t", this);
    plot_->setGeometry(DialogUnitsRect(f, 115, 76, 48, 14));
    SetControl(kPlotButton, plot_);
    setTabOrder(first_, second_);

    connect(plot_, &QPushButton::clicked, this, &CPlotPointsDialog::OnPlot);
    connect(rectangular_, &QRadioButton::clicked, this, &CPlotPointsDialog::OnForm);
    connect(polar_, &QRadioButton::clicked, this, &CPlotPointsDialog::OnForm);
    // The fields' changes only refresh the Plot button: plotting waits for the button.
    for (SmartEdit* e : {first_, second_}) {
        connect(e, &QLineEdit::textChanged, this, &CPlotPointsDialog::RefreshPlot);
        connect(e, &SmartEdit::valueChanged, this, &CPlotPointsDialog::RefreshPlot);
    }
}

bool CPlotPointsDialog::DoDataExchange(ExchangeContext* context) {
    PropertyItem* items = Items(Request());
    if (!items) return true;
    if (!context->saving) {
        // Only 1 loads as rectangular; other values load as polar. Saving writes just 1 or 0.
        const bool rect = items[ItemForm].value.integer == 1;
        rectangular_->setChecked(rect);
        polar_->setChecked(!rect);
        const bool radians = CurrentSketch && CurrentSketch->angleUnit == UnitRadians;
        // The closing bracket carries the angle's unit in the polar form: "rad )" when the current
        // sketch uses radians, and the degree sign otherwise or without a sketch.
        closing_->setText(rect ? ")" : radians ? "rad )" : QString::fromUtf8("\u00B0 )"));
        first_->SetValue(items[ItemFirst].value.real);
        second_->SetValue(items[ItemSecond].value.real);
        RefreshPlot();
        return true;
    }
    // The form is stored first, so a switch reaches the request even when the fields are empty or
    // do not parse.
    items[ItemForm].value.integer = rectangular_->isChecked() ? 1 : 0;
    double v = 0;
    bool ok = true;
    // Each number is handled on its own: a field that fails leaves its item unchanged and makes
    // the result false, but the other is still read and stored.
    if (first_->GetValue(&v, context))
        items[ItemFirst].value.real = v;
    else
        ok = false;
    if (second_->GetValue(&v, context))
        items[ItemSecond].value.real = v;
    else
        ok = false;
    return ok;
}

// Enter follows the state of the fields: with text in both, Plot is the default button; otherwise
// Done is. Only emptiness is tested here, and parsing waits for the exchange.
void CPlotPointsDialog::RefreshPlot() {
    const bool both = !first_->text().isEmpty() && !second_->text().isEmpty();
    plot_->setEnabled(both);
    plot_->setDefault(both);
    done_->setDefault(!both);
    PropertyItem* items = Items(Request());
    plot_->setText(items && items[ItemEditing].value.integer ? "Edi&t" : "Plo&t");
}

void CPlotPointsDialog::OnPlot() {
    PropertyItem* items = Items(Request());
    if (!items || !plot_->isEnabled()) return;
    // Set before applying, so the request already carries the wish to plot. OnForm leaves it
    // alone.
    items[ItemPlot].value.integer = 1;
    Apply(true);
    Apply(false);
    // The fields are cleared only after both calls, because saving reads the numbers from them.
    // Focus then returns to the first field for the next pair.
    first_->clear();
    second_->clear();
    RefreshPlot();
    first_->setFocus(Qt::OtherFocusReason);
}

void CPlotPointsDialog::OnForm() {
    Apply(true);
    Apply(false);
}

bool CPlotPointsDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    CPlotPointsDialog dialog(request, apply);
    return dialog.RunForPort(DlgPlotPoints, helpItem);
}
