/*
 * Asks for a tool name in one blocking call that reads its starting text from the caller's buffer
 * and writes the answer back there. Ask either runs the dialog on screen or, when unattended,
 * records the prompt and takes a prepared answer; both ways end in the same accept test and copy.
 * The check box acts outside this path, so Cancel does not undo it.
 */
#include "shell/dialogs/new_tool_dialog.h"

#include "engine/core/port.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"
#include "shell/dialogs/krv_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

namespace {
constexpr int kNameBytes = 255;

// The buffer must hold 256 bytes: a 300-byte name is cut to 255, and the extra byte copied is the
// terminator.
void CopyName(char* buffer, const QString& name) {
    const std::string bytes = KrvFromQString(name).substr(0, kNameBytes);
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
}
} // namespace

CNewToolDialog::CNewToolDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("New Tool"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Tool Name:"), this);
    edit_ = new QLineEdit(this);
    // The engine keeps 255 bytes, one per character.
    edit_->setMaxLength(kNameBytes);
    label->setBuddy(edit_);
    box_ = new QCheckBox(tr("&Show Script View"), this);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(box_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // setChecked does not emit clicked, so setting the initial state does not call
    // PortShowScriptBar.
    box_->setChecked(PortScriptBarVisible());
    // The Script View follows the box at once, whichever way the dialog ends.
    connect(box_, &QCheckBox::clicked, this, [](bool on) { PortShowScriptBar(on); });
    setMinimumWidth(DialogUnitsX(font(), 186));
}

void CNewToolDialog::SetName(const QString& name) {
    edit_->setText(name);
    edit_->selectAll();
}

QString CNewToolDialog::Name() const { return edit_->text(); }

bool CNewToolDialog::Ask(char* name) {
    CNewToolDialog dialog(DialogMainWindow());
    dialog.SetName(KrvToQString(name));
    int result;
    if (PortIsUnattended()) {
        PortRecordPrompt({PortRecordedPrompt::Dialog, KrvFromQString(dialog.windowTitle()), name,
                          -1, 0, false, false});
        PortDialogAnswer answer = PortNextDialogAnswer();
        // An empty answer keeps the name the dialog started with. The act callback runs after
        // this, so edits it makes to the dialog are what Name() returns.
        if (answer.ok && !answer.text.empty())
            dialog.edit_->setText(KrvToQString(answer.text.c_str()));
        if (answer.act) answer.act(static_cast<QDialog*>(&dialog));
        result = answer.ok ? Accepted : Rejected;
    } else {
        QPoint p;
        if (DialogPositionMemory(false, &p, "CNewToolDialog")) MoveWindowOnScreen(&dialog, p);
        // The position is stored after OK and Cancel alike.
        result = dialog.exec();
        p = dialog.pos();
        DialogPositionMemory(true, &p, "CNewToolDialog");
    }
    if (result != Accepted) return false;
    CopyName(name, dialog.Name());
    return true;
}
