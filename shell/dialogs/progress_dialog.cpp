#include "shell/dialogs/progress_dialog.h"

#include "platform/qt/port_dialogs.h"
#include "platform/qt/qt_text.h"
#include "shell/app/krv_shell.h"
#include "shell/dialogs/krv_dialog.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr int kNoCancelShrink = 36;
}

CProgressDialog::CProgressDialog(const QString& caption, int maximum, bool cancelAllowed)
    : QDialog(nullptr), cancelAllowed_(cancelAllowed) {
    // Without a parent: the main window is disabled while this one runs.
    setWindowTitle(caption);
    const QFont f = font();
    bar_ = new QProgressBar(this);
    bar_->setGeometry(DialogUnitsRect(f, 7, 7, 151, 10));
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(tr("Cancel"), this);
    const QRect b = DialogUnitsRect(f, 58, 23, 50, 14);
    cancel_->setGeometry(b);
    connect(cancel_, &QPushButton::clicked, this, &CProgressDialog::reject);
    const QSize client(DialogUnitsX(f, 165), DialogUnitsY(f, 45));
    if (maximum > 0) {
        bar_->setRange(0, maximum);
    } else {
        bar_->hide();
        if (cancelAllowed)
            cancel_->move((client.width() - b.width()) / 2, (client.height() - b.height()) / 2);
    }
    int height = client.height();
    if (!cancelAllowed) {
        cancel_->hide();
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setWindowFlag(Qt::WindowSystemMenuHint, false);
        height -= kNoCancelShrink;
    }
    setFixedSize(client.width(), height);
}

void CProgressDialog::SetPosition(int position) {
    if (bar_->isVisible() || bar_->maximum() > 0) bar_->setValue(position);
}

void CProgressDialog::reject() {
    // Only a window with Cancel can be left; the operation stops at its next poll.
    if (!cancelAllowed_) return;
    PortSetProgressContinue(false);
    QDialog::reject();
}

// ---- the shell's answers to the platform: the progress window -------------------------------

void* KrvShell::OpenProgress(const char* caption, int maximum, bool cancelAllowed) {
    auto* d = new CProgressDialog(KrvToQString(caption), maximum, cancelAllowed);
    // Over a modal dialog (printing from Print Preview) a window of no modality would be
    // blocked by it, its Cancel out of reach.
    if (QApplication::activeModalWidget()) d->setWindowModality(Qt::ApplicationModal);
    d->show();
    d->repaint();
    return d;
}
void KrvShell::SetProgress(void* w, int position) {
    static_cast<CProgressDialog*>(w)->SetPosition(position);
}
void KrvShell::CloseProgress(void* w) { delete static_cast<CProgressDialog*>(w); }
