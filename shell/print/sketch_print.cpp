/*
 * Prepares the printer, asks for the page range and prints a sketch page by page through the
 * engine. KrvPrintSketch drives CKRVViewPrinting in a fixed order: the begin call computes the
 * layout and the page count, one call draws each page, and the end call puts fonts and scale back,
 * also when printing fails. Output goes through KrvPrintFile, whose Commit comes last and decides
 * whether the pages count as printed.
 */
#include "shell/print/sketch_print.h"

#include "engine/core/alert.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "platform/qt/draw_ui_fonts.h"
#include "platform/qt/port_print.h"
#include "platform/qt/unattended.h"
#include "shell/print/print_file.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

void KrvPreparePrinter(QPrinter* printer) {
    if (QPrinterInfo::availablePrinterNames().isEmpty() || !printer->outputFileName().isEmpty())
        printer->setOutputFormat(QPrinter::PdfFormat);
    if (printer->resolution() != kPrintResolution) printer->setResolution(kPrintResolution);
}

QPrinter& KrvSharedPrinter() {
    static QPrinter printer;
    static bool prepared = false;
    if (!prepared) {
        KrvPreparePrinter(&printer);
        prepared = true;
    }
    return printer;
}

bool KrvAskPrinter(QPrinter* printer, QWidget* parent, int* from, int* to) {
    *from = *to = 0;
    KrvPreparePrinter(printer);
    if (PortIsUnattended()) {
        const std::string path = PortNextFileName();
        // An empty name counts as a cancelled dialog.
        if (path.empty()) return false;
        printer->setOutputFileName(QString::fromStdString(path));
    } else {
        QPrintDialog dialog(printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted) return false;
        if (printer->printRange() == QPrinter::PageRange) {
            *from = printer->fromPage();
            *to = printer->toPage();
        }
    }
    // The dialog may have changed the resolution, and a file name may have been set since the
    // first call, so both are looked at again.
    KrvPreparePrinter(printer);
    return true;
}

int CKRVViewPrinting::OnBeginPrinting(QPrinter* printer, const PageLayout* setup) {
    if (!setup) setup = &sketch_->pageLayout;
    SketchCurrentScope scope(sketch_);
    PageSetupInit(&layout_);
    const int dpi = printer->resolution();
    const QRect paint = printer->pageLayout().paintRectPixels(dpi);
    layout_.resolution = dpi;
    layout_.pageWidth = PrintClamp(paint.width());
    layout_.pageHeight = PrintClamp(paint.height());
    layout_.scale = setup->scale > 0 ? setup->scale : 100.0;
    layout_.fit = setup->fit;
    layout_.contentOption = setup->contentOption;
    // This return comes before the fonts are pushed and begun_ is set, so OnEndPrinting then has
    // nothing to undo.
    if (!PrintContentExtent(layout_.contentOption)) return pages_ = 0;
    PortPushFonts(dpi);
    PrintBegin(sketch_, 1, &layout_);
    begun_ = true;
    // Even a count of 0 here needs OnEndPrinting, because the print fonts and scale are already in
    // force.
    return pages_ = PrintPageCount(sketch_, &layout_);
}

bool CKRVViewPrinting::OnPrint(QPainter* painter, int page, const PortPrintPageOptions& options) {
    if (!begun_ || page < 1 || page > pages_) return false;
    PrintActive = 1;
    return PortPrintSketchPage(sketch_, canvas_, &layout_, page, painter, options);
}

void CKRVViewPrinting::OnEndPrinting() {
    if (!begun_) return;
    begun_ = false;
    PortPopFonts();
    PrintEnd(sketch_);
}

bool KrvSketchHasPrintableContent(SketchRecord* sketch) {
    if (!sketch) return false;
    SketchCurrentScope scope(sketch);
    const ShortRect saved = sketch->contentExtent;
    const bool any = PrintContentExtent(sketch->pageLayout.contentOption);
    // Putting the extent back keeps a mere query from changing the sketch.
    sketch->contentExtent = saved;
    return any;
}

namespace {
constexpr int kBusyPrinting = 5; // string list 19: "Printing..."
} // namespace

int KrvPrintSketch(SketchRecord* sketch, ViewCanvasQt* canvas, QPrinter* printer, int from,
                   int to) {
    if (!sketch || !printer) return 0;
    CKRVViewPrinting job(sketch, canvas);
    const int pages = job.OnBeginPrinting(printer);
    if (pages <= 0) {
        job.OnEndPrinting();
        AlertShow(AlertNothingToPrint, 0);
        return 0;
    }
    KrvPrintFile file(printer);
    if (!file.Ready()) {
        job.OnEndPrinting();
        return 0;
    }
    const int first = std::max(1, from);
    // With 4 pages, from 2 and to 9 print pages 2 to 4; a to of 0 means up to the last page.
    const int last = to > 0 ? std::min(to, pages) : pages;
    int printed = 0;
    bool ended = false, cancelled = false;
    {
        // The progress window (after a second) lets the user see it working and stop it; it
        // is asked between the bands of a page, so a large page can be stopped too.
        const int bands = PortPrintBandsPerPage(&job.Layout());
        BusyTracker* busy = nullptr;
        PortBeginBusy(kBusyPrinting, (last - first + 1) * bands, true, &busy);
        int position = 0;
        PortPrintPageOptions options;
        options.betweenBands = [&] {
            // Returning false stops the page at this band, and cancelled also ends the page loop.
            cancelled = !PortPollBusy(position++, busy);
            return !cancelled;
        };
        QPainter painter;
        QPrinter* out = file.Printer();
        if (painter.begin(out)) {
            for (int p = first; p <= last && !cancelled; ++p) {
                if (p > first) out->newPage();
                // Each page starts at its own offset, so with 5 bands the third page starts at 10
                // however many polls the pages before it made.
                position = (p - first) * bands;
                if (job.OnPrint(&painter, p, options)) ++printed;
            }
            // The job has to be aborted before end, which would otherwise finish it normally.
            if (cancelled) out->abort();
            ended = painter.end();
        }
        PortEndBusy(busy);
    }
    job.OnEndPrinting();
    // A stopped print leaves the file it was to replace as it was.
    if (cancelled || !file.Commit(ended)) return 0;
    return printed;
}
