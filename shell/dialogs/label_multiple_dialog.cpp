/*
 * Moves a label text and a check box between a request's property items and a fixed-size Qt
 * dialog. DoDataExchange works in both directions: saving writes the controls into the items, and
 * loading fills the controls, the example and the enabled state of OK from them. The items and the
 * label buffer belong to the request, so what is saved there outlives the dialog.
 */
#include "shell/dialogs/label_multiple_dialog.h"

#include "engine/core/labels.h"
#include "engine/mfs/label_preview.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/popup_controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

namespace {
constexpr int kLabelBytes = 256;
enum : int { ItemOk = 0, ItemFirstLabel = 1, ItemShowLabels = 2 };
} // namespace

CLabelMultipleDialog::CLabelMultipleDialog(void* request, PortApplyCallback apply)
    : CKRVDialog(request, apply, false) {
    SetCaption(tr("Label Multiple Objects"));
    const QFont f = font();
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(DialogUnitsRect(f, x, y, width, height));
    };
    auto* label = new QLabel(tr("First Label:"), this);
    place(label, 7, 9, 44, 10);
    edit = new QLineEdit(this);
    edit->setMaxLength(kLabelBytes - 1);
    place(edit, 54, 7, 120, 12);
    AddControl(IdFirstLabel, edit);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    place(frame, 7, 24, 167, 26);
    example = new CMfsStatic(this);
    place(example, 9, 26, 163, 22);
    AddControl(IdExample, example);
    showLabels = new QCheckBox(tr("Show Labels for All Selected Objects"), this);
    place(showLabels, 7, 55, 167, 10);
    AddControl(IdShowLabels, showLabels);
    auto* help = new QPushButton(tr("&Help"), this);
    place(help, 7, 72, 44, 14);
    AddControl(kIdHelp, help);
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    auto* cancel = new QPushButton(tr("Cancel"), this);
    place(cancel, 82, 72, 44, 14);
    AddControl(kIdCancel, cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    okButton = new QPushButton(tr("OK"), this);
    place(okButton, 130, 72, 44, 14);
    okButton->setDefault(true);
    AddControl(kIdOk, okButton);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(DialogUnitsX(f, 181), DialogUnitsY(f, 93));
    // Every change goes to the engine, which composes the example and says whether OK may go.
    connect(edit, &QLineEdit::textEdited, this, [this] { Apply(true); });
}

bool CLabelMultipleDialog::DoDataExchange(ExchangeContext* context) {
    PropertyItem* items = Items();
    char* buffer = static_cast<char*>(items[ItemFirstLabel].value.pointer);
    // A positive maximum in the item gives the size of its buffer; zero or less falls back to 256.
    // snprintf counts the terminator in that size, so 256 stores at most 255 bytes and cuts the
    // rest.
    const int size =
        items[ItemFirstLabel].maximum > 0 ? items[ItemFirstLabel].maximum : kLabelBytes;
    if (context->saving) {
        if (buffer) std::snprintf(buffer, size_t(size), "%s", KrvFromQString(edit->text()).c_str());
        const uint16_t flags = items[ItemShowLabels].flags;
        // A hidden or disabled box leaves the item's value as the request gave it.
        if ((flags & PropItemVisible) && (flags & PropItemEnabled))
            items[ItemShowLabels].value.integer = showLabels->isChecked() ? 1 : 0;
        return true;
    }
    const QString text = buffer ? KrvToQString(buffer) : QString();
    // setText moves the cursor to the end and drops the undo history, so equal text is skipped to
    // keep a reload from disturbing someone typing in the middle. It emits textChanged but not
    // textEdited, so loading does not apply again.
    if (edit->text() != text) edit->setText(text);
    const uint16_t flags = items[ItemShowLabels].flags;
    showLabels->setVisible((flags & PropItemVisible) != 0);
    if (flags & PropItemVisible) {
        showLabels->setChecked(items[ItemShowLabels].value.integer != 0);
        showLabels->setEnabled((flags & PropItemEnabled) != 0);
    }
    example->SetText(LabelPreview(buffer ? buffer : ""));
    okButton->setEnabled((items[ItemOk].flags & PropItemEnabled) != 0);
    return true;
}

bool CLabelMultipleDialog::RememberPosition(bool store, QPoint* point) {
    return DialogPositionMemory(store, point, "LabelMultiple");
}

// A null request is refused here because DoDataExchange reads the items without a check of its
// own.
bool CLabelMultipleDialog::Run(void* request, PortApplyCallback apply, int helpItem, bool) {
    if (!request) return false;
    CLabelMultipleDialog d(request, apply);
    return d.RunForPort(DlgLabelMultiple, helpItem);
}
