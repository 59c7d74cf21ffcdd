/*
 * Edits how objects are coloured from one or three values: the colour model, the repeat mode and
 * the parameter domain. The base class builds the shared controls and exchanges them with four
 * request items: model, repeat mode, from and to. Clicks on the radio buttons and changes of the
 * domain fields go through ApplyLive, which applies at once without reporting unfinished numbers.
 * The one-value dialog adds a painted preview and two range labels to each repeat mode, while the
 * three-value dialog only selects other texts and another expected selection count.
 * ParamColorDialogsRegister connects both to their dialog types.
 */
#include "shell/dialogs/param_color_dialogs.h"

#include "engine/core/selection.h"
#include "engine/objects/param_color.h"
#include "platform/qt/port_dialogs.h"
#include "shell/dialogs/smart_edit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
enum : int {
    IdFrom = 1154,
    IdModel0 = 1168,
    IdModel1 = 1169,
    IdTo = 1170,
    IdRepeat0 = 1171,
    IdPreviewBoth = 1216,
    IdPreviewOneWay = 1217,
    IdPreviewNone = 1218,
    IdPlural = 1223,
    IdSingular = 1224,
};
// The label ids under each preview (left, right), by repeat mode.
constexpr int kRangeLabelIds[3][2] = {{1225, 1226}, {1221, 1222}, {1219, 1220}};
// Indexed by repeat mode; the ids run the other way, so mode 0 has the highest.
constexpr int kPreviewIds[3] = {IdPreviewNone, IdPreviewOneWay, IdPreviewBoth};

// Halves round upwards, so 2.5 gives 3 and -2.5 gives -2; the result is kept within 30000 either
// side of zero.
int Round(double v) { return std::clamp(int(std::floor(v + 0.5)), -30000, 30000); }
} // namespace

// ---- previews -----------------------------------------------------------------------------

CParamColorPreview::CParamColorPreview(int repeat, QWidget* parent)
    : QPushButton(parent), repeat_(repeat) {
    setFixedSize(DialogUnitsX(font(), 70), DialogUnitsY(font(), 10));
}

void CParamColorPreview::SetGrey(bool grey) {
    grey_ = grey;
    update();
}

// The span from -0.9 to 1.9 is 2.8, spread over the width less two border columns, and column 1
// stands for t = -0.9. For a width of 142 the step is 0.02, so t = 0 falls at 1 + 45 = 46 and t =
// 1 at 1 + 95 = 96. The width must be greater than 2.
void CParamColorPreview::MarkColumns(int width, int* zero, int* one) {
    const double step = 2.8 / (width - 2);
    *zero = Round(1 + 0.9 / step);
    *one = Round(1 + 1.9 / step);
}

void CParamColorPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    // This must stay the same step as in MarkColumns, or the black marks would drift away from the
    // colours they mark.
    const double step = 2.8 / (w - 2);
    int zero = 0, one = 0;
    MarkColumns(w, &zero, &one);
    double t = -0.9;
    for (int x = 1; x <= w - 2; ++x, t += step) {
        QColor c(Qt::black);
        // Marks are matched by column number, because t is a running floating-point sum and need
        // not hit 0 or 1 exactly.
        if (x != zero && x != one) {
            uint8_t rgb[3];
            ColorFromSpectrum(t, 0, 1, repeat_, grey_ ? 0 : 1, rgb);
            c = QColor(rgb[0], rgb[1], rgb[2]);
        }
        p.setPen(c);
        p.drawLine(x, 1, x, h - 2);
    }
    // Qt draws a rectangle's outline one pixel beyond the given size, so w - 1 and h - 1 put it on
    // the last column and row.
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
}

// ---- the shared part ------------------------------------------------------------------------

CParamColorDialogBase::CParamColorDialogBase(bool three, void* request, PortApplyCallback apply,
                                             QWidget* parent)
    : CKRVDialog(request, apply, false, parent), three_(three) {
    SetCaption(tr("Parametric Color"));
    auto* layout = new QVBoxLayout(this);
    singular_ = new QLabel(three ? tr("Show Object Using:") : tr("Show Object In:"), this);
    plural_ = new QLabel(three ? tr("Show Objects Using:") : tr("Show Objects In:"), this);
    layout->addWidget(singular_);
    layout->addWidget(plural_);
    AddControl(IdSingular, singular_);
    AddControl(IdPlural, plural_);
    auto* models = new QButtonGroup(this);
    model_[0] = new QRadioButton(three ? tr("&Red, Green, Blue") : tr("&Color"), this);
    model_[1] = new QRadioButton(three ? tr("&Hue, Saturation, Value") : tr("&Grayscale"), this);
    // The index is the value stored in item 0, so the order of the buttons is part of the data.
    // The buttons listen to clicked, which setChecked does not emit, so loading the request does
    // not apply it again.
    for (int i = 0; i < 2; ++i) {
        models->addButton(model_[i], i);
        layout->addWidget(model_[i]);
        AddControl(IdModel0 + i, model_[i]);
        connect(model_[i], &QRadioButton::clicked, this, [this] { ApplyLive(); });
    }
    auto* domain = new QGroupBox(tr("Parameter Domain"), this);
    auto* grid = new QGridLayout(domain);
    from_ = new SmartEdit(domain);
    to_ = new SmartEdit(domain);
    auto* fromLabel = new QLabel(tr("&From:"), domain);
    auto* toLabel = new QLabel(tr("&To:"), domain);
    fromLabel->setBuddy(from_);
    toLabel->setBuddy(to_);
    grid->addWidget(fromLabel, 0, 0);
    grid->addWidget(from_, 0, 1);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(to_, 1, 1);
    layout->addWidget(domain);
    // Not through AddControl: a change copies labels before it applies.
    SetControl(IdFrom, from_);
    SetControl(IdTo, to_);
    // The call is virtual and made when the signal arrives, so the one-value dialog's override
    // runs even though the connection is made in the base constructor.
    connect(from_, &SmartEdit::valueChanged, this, [this] { OnFromToChanged(); });
    connect(to_, &SmartEdit::valueChanged, this, [this] { OnFromToChanged(); });
    auto* range = new QGroupBox(tr("Color Range"), this);
    auto* rangeLayout = new QGridLayout(range);
    static const char* kRepeatTexts[3] = {"&Don't Repeat", "Repeat &One-Way",
                                          "Repeat &Bidirectionally"};
    auto* repeats = new QButtonGroup(this);
    // As with the models, the index is the stored value: item 1 holds 0, 1 or 2 in the order of
    // the texts.
    for (int i = 0; i < 3; ++i) {
        repeat_[i] = new QRadioButton(tr(kRepeatTexts[i]), range);
        repeats->addButton(repeat_[i], i);
        rangeLayout->addWidget(repeat_[i], i, 0);
        AddControl(IdRepeat0 + i, repeat_[i]);
        connect(repeat_[i], &QRadioButton::clicked, this, [this] { ApplyLive(); });
    }
    layout->addWidget(range);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(tr("&Help"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    AddControl(kIdHelp, help);
    AddControl(kIdCancel, cancel);
    AddControl(kIdOk, ok);
}

void CParamColorDialogBase::LoadFromRequest() {
    PropertyItem* items = Items();
    // The singular heading needs exactly 2 selected objects, or 4 in the three-value dialog. Other
    // counts, smaller ones included, show the plural.
    const bool many = SelCount() != (three_ ? 4 : 2);
    singular_->setVisible(!many);
    plural_->setVisible(many);
    // Clamping keeps the stored numbers usable as indexes: a repeat mode of 5 checks the last
    // button, and a negative one the first.
    model_[std::clamp(items[0].value.integer, 0, 1)]->setChecked(true);
    repeat_[std::clamp(items[1].value.integer, 0, 2)]->setChecked(true);
    from_->SetValue(items[2].value.real);
    to_->SetValue(items[3].value.real);
}

bool CParamColorDialogBase::DoDataExchange(ExchangeContext* context) {
    if (!context->saving) {
        LoadFromRequest();
        return true;
    }
    PropertyItem* items = Items();
    // Model and repeat mode are stored before the numbers are read, so they reach the request even
    // when a domain field does not parse.
    items[0].value.integer = model_[1]->isChecked() ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        if (repeat_[i]->isChecked()) items[1].value.integer = i;
    double from = 0, to = 0;
    ExchangeContext* report = quiet_ ? nullptr : context;
    const bool ok = from_->GetValue(&from, report) && to_->GetValue(&to, report);
    // The domain is written only as a pair. If either field fails, both items keep their old
    // values, so a new start is not combined with an old end.
    if (ok) {
        items[2].value.real = from;
        items[3].value.real = to;
    } else if (!quiet_) {
        context->Fail(from_);
    }
    return ok;
}

// The flag is up only during the call, so half-typed text such as a lone minus sign raises no
// message here, while a later exchange outside this method reports it.
void CParamColorDialogBase::ApplyLive() {
    quiet_ = true;
    Apply(true);
    quiet_ = false;
}

// ---- one value --------------------------------------------------------------------------------

CParamColorDialog::CParamColorDialog(void* request, PortApplyCallback apply, QWidget* parent)
    : CParamColorDialogBase(false, request, apply, parent) {
    // The range box is reached through a repeat button's parent, and the cast relies on the base
    // constructor having given it a grid layout. The buttons fill column 0; the previews and
    // labels go in columns 1 and 2 of the same rows.
    auto* range = repeat_[0]->parentWidget();
    auto* grid = static_cast<QGridLayout*>(range->layout());
    QFont small = font();
    small.setPixelSize(12);
    for (int i = 0; i < 3; ++i) {
        previews_[i] = new CParamColorPreview(i, range);
        grid->addWidget(previews_[i], i, 1);
        // The click is passed on with click() and not setChecked, because only click() emits the
        // clicked signal that applies the change.
        AddControl(kPreviewIds[i], previews_[i]);
        // A preview stands for its repeat mode.
        connect(previews_[i], &QPushButton::clicked, this, [this, i] { repeat_[i]->click(); });
        auto* labels = new QHBoxLayout;
        for (int side = 0; side < 2; ++side) {
            labels_[i][side] = new QLabel(side ? "1.0" : "0.0", range);
            labels_[i][side]->setFont(small);
            labels->addWidget(labels_[i][side]);
            if (!side) labels->addStretch();
            SetControl(kRangeLabelIds[i][side], labels_[i][side]);
        }
        grid->addLayout(labels, i, 2);
    }
    // toggled also fires when code changes the check, so the previews follow a load as well as a
    // user's click.
    for (QRadioButton* b : model_)
        connect(b, &QRadioButton::toggled, this, [this] {
            for (CParamColorPreview* p : previews_)
                p->SetGrey(model_[1]->isChecked());
        });
}

// The text is copied as typed, not as a parsed number, so the labels follow the fields even while
// the input is incomplete.
void CParamColorDialog::CopyLabels() {
    for (auto& pair : labels_) {
        pair[0]->setText(from_->text());
        pair[1]->setText(to_->text());
    }
}

// The base call comes first, so the previews and labels take the state it leaves in the controls.
// This is needed because toggled stays silent when the check does not change.
void CParamColorDialog::OnInitDialog() {
    CParamColorDialogBase::OnInitDialog();
    for (CParamColorPreview* p : previews_)
        p->SetGrey(model_[1]->isChecked());
    CopyLabels();
}

void CParamColorDialog::OnFromToChanged() {
    CopyLabels();
    ApplyLive();
}

bool CParamColorDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    CParamColorDialog dialog(request, apply, DialogMainWindow());
    return dialog.RunForPort(DlgParamColor, helpItem);
}

// ---- three values ------------------------------------------------------------------------------

CParamColor3Dialog::CParamColor3Dialog(void* request, PortApplyCallback apply, QWidget* parent)
    : CParamColorDialogBase(true, request, apply, parent) {}

bool CParamColor3Dialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    CParamColor3Dialog dialog(request, apply, DialogMainWindow());
    return dialog.RunForPort(DlgParamColor3, helpItem);
}

void ParamColorDialogsRegister() {
    PortSetDialogRunner(DlgParamColor, &CParamColorDialog::Run,
                        &CParamColorDialog::staticMetaObject);
    PortSetDialogRunner(DlgParamColor3, &CParamColor3Dialog::Run,
                        &CParamColor3Dialog::staticMetaObject);
}
