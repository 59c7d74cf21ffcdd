/*
 * Runs the print commands on one shared printer, so page settings chosen in Page Setup carry over
 * to the preview and later prints.
 */
#include "shell/print/print_commands.h"

#include "engine/core/alert.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/print/print_preview.h"

#include <QPageSetupDialog>
#include <QPrinter>

void KrvCommandPrint(CKRVView* view) {
    if (!view) return;
    SketchRecord* sketch = view->GetSketch();
    QPrinter& printer = KrvSharedPrinter();
    int from = 0, to = 0;
    if (!KrvAskPrinter(&printer, view->window(), &from, &to)) return;
    KrvPrintSketch(sketch, view->GetCanvas(), &printer, from, to);
    // The shared printer outlives this job; a file name left on it would carry over to the next
    // print.
    printer.setOutputFileName(QString());
    view->InvalidateSketchRect(nullptr, true, true);
}

void KrvCommandPrintPreview(CKRVView* view) {
    if (!view) return;
    SketchRecord* sketch = view->GetSketch();
    if (!KrvSketchHasPrintableContent(sketch)) {
        AlertShow(AlertNothingToPrint, 0);
        return;
    }
    {
        // The inner block destroys the preview, restoring the application's printPreview flag,
        // before the view is invalidated.
        CKrvPreview preview(sketch, view->GetCanvas(), view->window());
        if (PortIsUnattended()) {
            PortDialogAnswer answer = PortNextDialogAnswer();
            PortRecordPrompt(
                {PortRecordedPrompt::Dialog, "Print Preview", "", 0, 0, false, answer.ok});
            // Unattended, the queued answer drives the preview directly; exec() would wait for a
            // user.
            if (answer.act) answer.act(&preview);
        } else {
            preview.exec();
        }
    }
    view->InvalidateSketchRect(nullptr, true, true);
}

void KrvCommandPageSetup(QWidget* parent) {
    if (PortIsUnattended()) return;
    QPageSetupDialog dialog(&KrvSharedPrinter(), parent);
    dialog.exec();
}
