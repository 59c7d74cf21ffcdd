#pragma once
// Printing a sketch view's page: the view's page layout set up from the printer and the
// sketch's own page setup, and the pages drawn one by one through the engine's page layout.
#include "engine/interaction/print_layout.h"
#include "platform/qt/port_print.h"

class CKRVView;
class QPrinter;
class QPainter;
struct SketchRecord;
struct ViewCanvasQt;

// Printer pixels per inch the program prints at: enough for paper, small enough for bands.
constexpr int kPrintResolution = 300;

class CKRVViewPrinting {
public:
    CKRVViewPrinting(SketchRecord* sketch, ViewCanvasQt* canvas)
        : sketch_(sketch), canvas_(canvas) {}
    // Sets the layout from the printer and the page setup (the sketch's own when none: scale,
    // fit and content option), computes the content and switches the engine to print scale;
    // the page count (0 when there is nothing to print).
    int OnBeginPrinting(QPrinter* printer, const PageLayout* setup = nullptr);
    // Draws one page (1-based) with the painter; false past the last page, or when the page
    // was stopped between its bands.
    bool OnPrint(QPainter* painter, int page, const PortPrintPageOptions& options = {});
    // Back to screen fonts and scale.
    void OnEndPrinting();
    PageLayout& Layout() { return layout_; }
    int PageCount() const { return pages_; }

private:
    SketchRecord* sketch_;
    ViewCanvasQt* canvas_;
    PageLayout layout_;
    int pages_ = 0;
    bool begun_ = false;
};

// Prints pages from..to (1-based, 0 for all) of the view's sketch; shows the nothing-to-print
// alert for an empty sketch. The number of pages printed.
int KrvPrintSketch(SketchRecord* sketch, ViewCanvasQt* canvas, QPrinter* printer, int from = 0,
                   int to = 0);
// Whether the sketch has anything to print (with the content option of its page setup).
bool KrvSketchHasPrintableContent(SketchRecord* sketch);
// The printer of the run: what Page Setup chose applies to every printout and preview.
QPrinter& KrvSharedPrinter();
// The print dialog for the printer (a queued file name stands in for it when unattended); the
// chosen page range goes to from and to (0 for all). False when cancelled.
bool KrvAskPrinter(QPrinter* printer, class QWidget* parent, int* from, int* to);
// Prepares a printer for the program's printing (resolution, and PDF output when no printer is
// installed or a file name is set).
void KrvPreparePrinter(QPrinter* printer);
