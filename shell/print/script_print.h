#pragma once
// Printing the script of the custom tool shown in the Script View: a bold title, on the first
// page a description, then the Script View's lines as formatted text over as many pages as they
// need, with one-inch margins.
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

class ScriptPrint {
public:
    void SetContents(const QString& title, const QString& description, int lines);
    // The print loop's start: more to print, layout at page 1, line 1.
    void OnPreparePrinting();
    // Draws page number page (1-based) at the printer's resolution dpi on a printable area of
    // width x height pixels, laying out the pages before it without drawing them; false once no
    // lines remain after it.
    bool OnPrint(QPainter* painter, int page, int dpi, int width, int height);
    bool MoreToPrint() const { return more_; }
    // Prints pages from..to (0: all); the number of pages printed.
    int Print(QPrinter* printer, int from = 0, int to = 0);

private:
    void OnDraw(QPainter* painter, int dpi, int width, int height);

    QString title_;
    QString description_;
    int lines_ = 0;
    bool more_ = false;
    int statePage_ = 1; // the page the layout state refers to
    int stateLine_ = 1; // the first line of that page
    int current_ = 1;
};

// The step list's Print...: the shown tool's name as title and its comment as description,
// after the print dialog (a queued file name when unattended).
void KrvPrintShownScript(QWidget* parent);
