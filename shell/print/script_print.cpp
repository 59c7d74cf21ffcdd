/*
 * Prints the numbered lines of the shown tool as typeset text, page by page. KrvPrintShownScript
 * collects the title, the comment and the line count and asks for the printer; Print then runs the
 * page loop, in which OnPrint sets the print scale and OnDraw measures and draws. statePage_ and
 * stateLine_ carry the layout from one page to the next, so a page can be drawn only once the
 * pages before it have been measured. The lines are fetched while drawing, so a current sketch
 * must stay in scope until Print returns.
 */
#include "shell/print/script_print.h"

#include "engine/core/sketch.h"
#include "engine/interaction/print_layout.h"
#include "engine/interaction/script_view.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/mfs_tree.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_text.h"
#include "shell/print/print_file.h"
#include "shell/print/sketch_print.h"

#include <QFont>
#include <QFontInfo>
#include <QPainter>
#include <QPrinter>

namespace {
// For non-negative values this rounds to the nearest whole by adding half the divisor, with a
// 64-bit product so that it cannot overflow; a zero divisor gives 0. 10 points at 300 dpi: (3000 +
// 36) / 72 = 42 pixels.
int MulDiv(int a, int b, int c) { return c ? int((int64_t(a) * b + c / 2) / c) : 0; }

QFont TitleFont(int points, int dpi) {
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    f.setWeight(QFont::Bold);
    f.setPixelSize(std::max(1, MulDiv(points, dpi, 72)));
    return f;
}

QFont BodyFont(int points, int dpi) {
    QFont f;
    f.setStyleHint(QFont::Serif);
    f.setFamily(QFontInfo(f).family());
    f.setPixelSize(std::max(1, MulDiv(points, dpi, 72)));
    return f;
}
} // namespace

void ScriptPrint::SetContents(const QString& title, const QString& description, int lines) {
    title_ = title;
    description_ = description;
    lines_ = lines;
}

void ScriptPrint::OnPreparePrinting() {
    more_ = true;
    statePage_ = 1;
    stateLine_ = 1;
}

bool ScriptPrint::OnPrint(QPainter* painter, int page, int dpi, int width, int height) {
    PageLayout record;
    PageSetupInit(&record);
    record.resolution = dpi;
    record.pageWidth = PrintClamp(width);
    record.pageHeight = PrintClamp(height);
    PrintSetScale(&record);
    current_ = page;
    if (statePage_ > page) {
        statePage_ = 1;
        stateLine_ = 1;
    }
    OnDraw(painter, dpi, width, height);
    PrintSetScale(nullptr);
    return more_;
}

void ScriptPrint::OnDraw(QPainter* painter, int dpi, int width, int height) {
    const int r = dpi;
    const int gap = r * 3 / 72;
    int first = stateLine_;
    // Passes before the last one only measure, to find the line at which the following page
    // starts.
    for (int p = statePage_; p <= current_; ++p) {
        const bool draw = p == current_;
        int y = r;
        if (!title_.isEmpty()) {
            const QFont f = TitleFont(p == 1 ? 12 : 10, r);
            painter->setFont(f);
            const QRect box(r, y, width - 2 * r, r);
            const QRect used =
                painter->boundingRect(box, Qt::AlignLeft | Qt::TextSingleLine, title_);
            if (draw) painter->drawText(box, Qt::AlignLeft | Qt::TextSingleLine, title_);
            y += used.height();
        }
        if (p == 1 && !description_.isEmpty()) {
            y += r * 10 / 72;
            painter->setFont(BodyFont(10, r));
            const QRect box(r, y, width - 2 * r, height - r - y);
            const QRect used =
                painter->boundingRect(box, Qt::AlignLeft | Qt::TextWordWrap, description_);
            if (draw) painter->drawText(box, Qt::AlignLeft | Qt::TextWordWrap, description_);
            y += used.height();
        }
        int line = first;
        if (line <= lines_) {
            y += r * 12 / 72;
            PortDevice* device = PortDeviceNew(painter);
            ViewCanvas record{};
            record.device = device;
            bool placedAny = false;
            for (; line <= lines_; ++line) {
                int kind = 0, state = 0;
                ObjectRecord* object = nullptr;
                MfsNode* tree = ScriptLineText(line, &kind, &state, &object);
                if (!tree) {
                    // A line without a tree leaves a 6-point space, 25 pixels at 300 dpi, and does
                    // not count as placed.
                    y += r * 6 / 72;
                    continue;
                }
                MfsPort port{};
                MfsPortInit(&port, &record, device, 0);
                MfsStyleInit(&port.style, 1);
                port.style.attr[MfsStyleFont] = 0;
                port.style.attr[MfsStyleSize] = 14;
                port.style.attr[MfsStyleLevel] = 0;
                // Measuring fills in the ascent and descent that the page-break test and the
                // baseline below depend on.
                MfsMeasure(tree, &port);
                const int h = tree->box.ascent + tree->box.descent;
                // A line taller than the whole page area prints alone, clipped, rather than
                // moving on from page to page for ever.
                if (y + h > height - r && placedAny) {
                    // line is not advanced here, so this line is built again as the first of the
                    // next page.
                    MfsNodeFree(tree);
                    break;
                }
                if (draw) {
                    painter->save();
                    painter->setClipRect(QRect(0, 0, width, height - r + gap));
                    port.penX = int16_t(r);
                    port.penY = int16_t(y + tree->box.ascent);
                    MfsDraw(tree, &port);
                    painter->restore();
                }
                y += h + gap;
                placedAny = true;
                MfsNodeFree(tree);
            }
            PortDeviceFree(device);
        }
        first = line;
    }
    more_ = first <= lines_;
    if (more_) {
        statePage_ = current_ + 1;
        stateLine_ = first;
    }
}

int ScriptPrint::Print(QPrinter* printer, int from, int to) {
    OnPreparePrinting();
    KrvPrintFile file(printer);
    if (!file.Ready()) return 0;
    QPrinter* out = file.Printer();
    QPainter painter;
    if (!painter.begin(out)) {
        file.Commit(false);
        return 0;
    }
    const int dpi = out->resolution();
    const QRect area = out->pageLayout().paintRectPixels(dpi);
    int printed = 0;
    const int first = std::max(1, from);
    // more_ is still true from OnPreparePrinting while pages are skipped, which keeps the loop
    // going up to the first wanted page.
    for (int page = 1; more_ && (to <= 0 || page <= to); ++page) {
        if (page < first) {
            // Earlier pages are laid out by the next page's drawing.
            continue;
        }
        // The painter's begin has already opened the first sheet.
        if (printed) out->newPage();
        OnPrint(&painter, page, dpi, area.width(), area.height());
        ++printed;
    }
    return file.Commit(painter.end()) ? printed : 0;
}

void KrvPrintShownScript(QWidget* parent) {
    DocumentRecord* document = nullptr;
    SketchRecord* tool = ScriptShownTool(&document);
    if (!tool) return;
    ScriptPrint job;
    {
        SketchCurrentScope scope(FrontSketch);
        job.SetContents(KrvToQString(tool->name ? tool->name : ""),
                        KrvToQString(tool->toolComment ? tool->toolComment : ""),
                        ScriptLineCount());
    }
    QPrinter& printer = KrvSharedPrinter();
    int from = 0, to = 0;
    if (!KrvAskPrinter(&printer, parent, &from, &to)) return;
    SketchCurrentScope scope(FrontSketch);
    job.Print(&printer, from, to);
    // The printer is shared for the whole run; a file name left on it would send the next printout
    // to the same file.
    printer.setOutputFileName(QString());
}
