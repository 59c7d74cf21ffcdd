// Printing a sketch to PDF files through the real commands and checking them with poppler:
// page count and size with pdfinfo, the construction on the page with pdftoppm.
#include "engine/core/alert.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/interaction/buttons.h"
#include "engine/mfs/mfs_editor.h"
#include "engine/objects/button.h"
#include "engine/objects/caption.h"
#include "engine/objects/point.h"
#include "platform/qt/busy_record.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/progress_dialog.h"
#include "shell/print/print_commands.h"
#include "shell/print/print_preview.h"
#include "shell/print/sketch_print.h"
#include "tests/shell/frame_fixture.h"
#include "tests/shell/pdf_tools.h"
#include "tests/support/test_objects.h"

#include <QCheckBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using pdftest::PdfPages;
using pdftest::RunTool;

struct PrintFixture : shelltest::FrameTest {
    QTemporaryDir dir;
    SketchRecord* Sketch() const { return doc->GetActiveSketch(); }
    ObjectRecord* Point(double x, double y) {
        SketchCurrentScope scope(Sketch());
        return testsupport::FreePoint(x, y);
    }
    ObjectRecord* Segment(ObjectRecord* a, ObjectRecord* b) {
        SketchCurrentScope scope(Sketch());
        return testsupport::MakeObject(ProdSegment, {a, b});
    }
    // The page steps (sketch pixels) of the program's printing on the default paper.
    PageLayout LayoutFor(SketchRecord* sketch) {
        QPrinter printer;
        printer.setOutputFileName(dir.filePath("probe.pdf"));
        KrvPreparePrinter(&printer);
        CKRVViewPrinting job(sketch, nullptr);
        job.OnBeginPrinting(&printer);
        PageLayout l = job.Layout();
        job.OnEndPrinting();
        return l;
    }
};

TEST_F(PrintFixture, WideSketchPrintsThreePagesWithTheSegmentOnThePage) {
    ObjectRecord* a = Point(100, 200);
    ObjectRecord* b = Point(200, 200);
    ObjectRecord* s = Segment(a, b);
    ASSERT_NE(s, nullptr);
    PageLayout l = LayoutFor(Sketch());
    ASSERT_GT(l.stepX, 100);
    // Two and a half pages wide: three pages across, one down.
    {
        SketchCurrentScope scope(Sketch());
        PointSetPosition(b, 100 + l.stepX * 2.5, 200, 1, nullptr, 0);
        ObjUpdate(s, nullptr, 1);
    }
    l = LayoutFor(Sketch());
    const QString pdf = dir.filePath("sketch.pdf");
    PortQueueFileName(pdf.toStdString());
    KrvCommandPrint(doc->GetActiveView());
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_TRUE(RunTool("pdfinfo", {pdf}).contains("595 x 842") ||
                RunTool("pdfinfo", {pdf}).contains("612 x 792"));

    // Page 1 at the printing resolution: the segment crosses it at y = 200.
    RunTool("pdftoppm", {"-png", "-r", QString::number(kPrintResolution), "-f", "1", "-l", "1", pdf,
                         dir.filePath("page")});
    QImage page(dir.filePath("page-1.png"));
    ASSERT_FALSE(page.isNull());
    QPrinter printer;
    printer.setOutputFileName(pdf);
    KrvPreparePrinter(&printer);
    const QRect paint = printer.pageLayout().paintRectPixels(kPrintResolution);
    const double factor = double(kPrintResolution) / PrefsGlobal().activeResolution * l.scale / 100;
    SketchRecord* sketch = Sketch();
    ShortRect content;
    {
        SketchCurrentScope scope(sketch);
        PrintContentExtent(0);
        content = sketch->contentExtent;
    }
    // The grid of pages is centred on the content rectangle (the extent and its margin).
    const int pageTop = content.top - l.margin - l.offsetY;
    const int y = paint.top() + int((200 - pageTop) * factor);
    const int x = paint.left() + paint.width() / 2;
    int dark = 0;
    for (int dy = -4; dy <= 4; ++dy)
        if (qGray(page.pixel(x, y + dy)) < 160) ++dark;
    EXPECT_GT(dark, 0) << "no segment near " << x << "," << y;
    // Far from the segment the page is blank.
    EXPECT_EQ(qGray(page.pixel(x, y + 200)), 255);
    EXPECT_EQ(qGray(page.pixel(x, paint.top() + 5)), 255);

    // Asking for more pages than there are prints the three; the screen's scale is back after.
    QPrinter again;
    again.setOutputFileName(dir.filePath("again.pdf"));
    KrvPreparePrinter(&again);
    EXPECT_EQ(KrvPrintSketch(sketch, doc->GetActiveView()->GetCanvas(), &again, 1, 10), 3);
    EXPECT_EQ(PdfPages(dir.filePath("again.pdf")), 3);
    EXPECT_EQ(PrintActive, 0);
    EXPECT_DOUBLE_EQ(PrintFactor, 1.0);
    const DrawMetricsRecord printed = DrawMetrics;
    PortInitDrawMetrics();
    EXPECT_EQ(std::memcmp(&printed, &DrawMetrics, sizeof printed), 0);
}

TEST_F(PrintFixture, EmptySketchGivesTheNothingToPrintAlertAndNoFile) {
    const QString pdf = dir.filePath("empty.pdf");
    PortQueueFileName(pdf.toStdString());
    KrvCommandPrint(doc->GetActiveView());
    KrvCommandPrintPreview(doc->GetActiveView());
    int alerts = 0;
    for (const auto& p : PortTakeRecordedPrompts())
        if (p.code == AlertNothingToPrint) ++alerts;
    EXPECT_EQ(alerts, 2);
    EXPECT_FALSE(QFileInfo::exists(pdf) && PdfPages(pdf) > 0);
}

TEST_F(PrintFixture, PreviewScaleFitAndLargePlotsWriteThePageSetup) {
    ObjectRecord* a = Point(100, 100);
    ObjectRecord* b = Point(300, 150);
    ASSERT_NE(Segment(a, b), nullptr);
    CKrvPreview preview(Sketch(), doc->GetActiveView()->GetCanvas(), frame.get());
    EXPECT_EQ(preview.PageCount(), 1);
    EXPECT_EQ(preview.ScaleBox()->text(), "100");
    // Same extent with either content option: Large Plots is off.
    EXPECT_FALSE(preview.LargePlotsBox()->isEnabled());

    struct Case {
        const char* typed;
        const char* shown;
        double scale;
    } const cases[] = {{"0", "100", 100},
                       {"9999", "5000", 5000},
                       {"-3", "100", 100},
                       {"abc", "100", 100},
                       {"250", "250", 250}};
    for (const Case& c : cases) {
        preview.ScaleBox()->setText(c.typed);
        preview.OnScaleEdited();
        EXPECT_EQ(preview.ScaleBox()->text(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(Sketch()->pageLayout.scale, c.scale) << c.typed;
        EXPECT_EQ(Sketch()->pageLayout.fit, 0u);
    }
    // At 5000 % the 200-pixel segment needs many pages.
    preview.ScaleBox()->setText("5000");
    preview.OnScaleEdited();
    EXPECT_GT(preview.PageCount(), 4);

    preview.OnFitToPage();
    EXPECT_EQ(preview.PageCount(), 1);
    EXPECT_EQ(preview.Preview()->viewMode(), QPrintPreviewWidget::SinglePageView);
    const int fitted = preview.ScaleBox()->text().toInt();
    EXPECT_GT(fitted, 100);
    EXPECT_EQ(Sketch()->pageLayout.fit, 1u);
    EXPECT_DOUBLE_EQ(Sketch()->pageLayout.scale, fitted);

    // Opening the preview again shows the fitted scale as an integer.
    CKrvPreview again(Sketch(), doc->GetActiveView()->GetCanvas(), frame.get());
    EXPECT_EQ(again.ScaleBox()->text().toInt(), fitted);

    preview.ZoomIn();
    preview.ZoomIn();
    preview.ZoomIn();
    EXPECT_EQ(preview.ZoomState(), 2);
    preview.ZoomOut();
    EXPECT_EQ(preview.ZoomState(), 1);
    // A click on the pages steps on, and past 2 back to 0.
    QGraphicsView* pages = preview.Preview()->findChild<QGraphicsView*>();
    ASSERT_NE(pages, nullptr);
    QTest::mouseClick(pages->viewport(), Qt::LeftButton);
    EXPECT_EQ(preview.ZoomState(), 2);
    QTest::mouseClick(pages->viewport(), Qt::LeftButton);
    EXPECT_EQ(preview.ZoomState(), 0);
}

// Zoomed out, a layout of several pages shows two side by side in order, page 1 on the left and
// page 2 beside it, both whole in the window; a single page is shown alone.
TEST_F(PrintFixture, ThePreviewShowsTwoPagesSideBySideInOrder) {
    ASSERT_NE(Segment(Point(100, 100), Point(300, 150)), nullptr);
    CKrvPreview preview(Sketch(), doc->GetActiveView()->GetCanvas(), frame.get());
    preview.show();
    QGraphicsView* pages = preview.Preview()->findChild<QGraphicsView*>();
    ASSERT_NE(pages, nullptr);
    auto placed = [&] {
        std::vector<QRect> shown; // each page as the window shows it, in page order
        QList<QGraphicsItem*> items = pages->scene()->items(Qt::AscendingOrder);
        for (QGraphicsItem* item : items)
            if (!item->parentItem())
                shown.push_back(pages->mapFromScene(item->sceneBoundingRect()).boundingRect());
        return shown;
    };
    const struct {
        const char* scale;
        int resize; // the window's new width, or 0
    } cases[] = {{"500", 0}, {"900", 0}, {"900", 1200}, {"100", 0}};
    for (const auto& c : cases) {
        if (c.resize) preview.resize(c.resize, 600);
        preview.ScaleBox()->setText(c.scale);
        preview.OnScaleEdited();
        QCoreApplication::processEvents();
        const std::vector<QRect> shown = placed();
        ASSERT_EQ(int(shown.size()), preview.PageCount()) << c.scale;
        if (preview.PageCount() == 1) continue;
        // Page 1 at the top left, page 2 to its right on the same row, page 3 below page 1.
        EXPECT_LT(shown[0].left(), shown[1].left()) << c.scale;
        EXPECT_LE(shown[0].right(), shown[1].left()) << c.scale;
        EXPECT_EQ(shown[0].top(), shown[1].top()) << c.scale;
        if (shown.size() > 2) {
            EXPECT_EQ(shown[2].left(), shown[0].left()) << c.scale;
            EXPECT_GE(shown[2].top(), shown[0].bottom()) << c.scale;
        }
        const QRect area = pages->viewport()->rect();
        // Whole in the window (to the rounding of the page's frame).
        EXPECT_TRUE(area.adjusted(-2, -2, 2, 2).contains(shown[0] | shown[1]))
            << c.scale << " " << c.resize;
        // Fitted: the pair fills the window's width or its height.
        const QRect pair = shown[0] | shown[1];
        EXPECT_GT(
            std::max(double(pair.width()) / area.width(), double(pair.height()) / area.height()),
            0.8)
            << c.scale << " " << c.resize;
        // Next Page shows page 3's row.
        if (shown.size() > 2) {
            preview.Preview()->setCurrentPage(3);
            QCoreApplication::processEvents();
            const std::vector<QRect> after = placed();
            EXPECT_TRUE(area.intersects(after[2])) << c.scale;
            preview.Preview()->setCurrentPage(1);
        }
    }
}

// Typed as a user types: Enter in the Scale box applies the scale and presses no button, and
// the box shows the largest scale whole.
TEST_F(PrintFixture, EnterInTheScaleBoxOnlyAppliesTheScale) {
    ObjectRecord* a = Point(100, 100);
    ObjectRecord* b = Point(300, 150);
    ASSERT_NE(Segment(a, b), nullptr);
    CKrvPreview preview(Sketch(), doc->GetActiveView()->GetCanvas(), frame.get());
    preview.show();
    QApplication::setActiveWindow(&preview);
    QLineEdit* box = preview.ScaleBox();
    box->setFocus();
    box->selectAll();
    // Were Print pressed, this name would be printed to and the preview closed.
    const QString pdf = dir.filePath("unwanted.pdf");
    PortQueueFileName(pdf.toStdString());
    QTest::keyClicks(box, "5000");
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview.isVisible());
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(box->text(), "5000");
    EXPECT_DOUBLE_EQ(Sketch()->pageLayout.scale, 5000);
    EXPECT_GE(box->contentsRect().width() - box->textMargins().left() - box->textMargins().right(),
              box->fontMetrics().horizontalAdvance("5000"));
    while (!PortNextFileName().empty()) {
    }
}

// A printed button's face holds its caption at any print scale: the box is laid out again
// around the caption as the page's device measures it.
TEST_F(PrintFixture, PrintedButtonsHoldTheirCaptionsAtEveryScale) {
    ObjectRecord* p = Point(60, 60);
    ObjectRecord* b;
    {
        SketchCurrentScope scope(Sketch());
        ObjectRecord* parents[] = {p};
        b = ButtonCreate(ButtonActionHide, parents, 1, nullptr, 0, 0);
        ASSERT_NE(b, nullptr);
    }
    const ShortRect screen = b->bounds;
    int16_t screenBox[4];
    std::memcpy(screenBox, ButtonDataOf(b)->captionBox, sizeof screenBox);
    for (double scale : {50.0, 100.0, 300.0}) {
        Sketch()->pageLayout.scale = scale;
        const QString pdf = dir.filePath(QString("button%1.pdf").arg(scale));
        PortQueueFileName(pdf.toStdString());
        KrvCommandPrint(doc->GetActiveView());
        ASSERT_EQ(PdfPages(pdf), 1) << scale;
        const QString stem = dir.filePath(QString("button%1").arg(scale));
        RunTool("pdftoppm", {"-png", "-r", "150", "-f", "1", "-l", "1", pdf, stem});
        QImage page(stem + "-1.png");
        ASSERT_FALSE(page.isNull()) << scale;
        // The silver face, and the dark caption pixels on the rows it spans.
        QRect face;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (std::abs(c.red() - 192) < 6 && c.red() == c.green() && c.green() == c.blue())
                    face |= QRect(x, y, 1, 1);
            }
        ASSERT_GT(face.width(), 4) << scale;
        // The outline frames the face as on the screen: a line above its first full row, as
        // wide as the page's other thin lines (the ink of a whole pixel row at least).
        auto silver = [&](int x, int y) { return std::abs(qGray(page.pixel(x, y)) - 192) < 8; };
        int top = face.top();
        for (;; ++top) {
            int run = 0;
            for (int x = face.left(); x <= face.right(); ++x)
                run += silver(x, top);
            if (run > face.width() / 2 || top >= face.bottom()) break;
        }
        int framed = 0;
        for (int x = face.left() + 2; x < face.right() - 1; ++x) {
            int ink = 0;
            for (int y = std::max(0, top - 3); y < top; ++y)
                ink += 255 - qGray(page.pixel(x, y));
            framed += ink > 250;
        }
        EXPECT_GT(framed, (face.width() - 4) * 9 / 10) << "the frame at " << scale;
        QRect text;
        for (int y = face.top() + 2; y < face.bottom() - 1; ++y)
            for (int x = face.left() + 2; x < face.right() - 1; ++x)
                if (qGray(page.pixel(x, y)) < 100) text |= QRect(x, y, 1, 1);
        ASSERT_GT(text.width(), 4) << scale;
        // The caption stands clear inside the face, with a margin on the right.
        EXPECT_LT(text.right(), face.right() - 1) << scale;
        EXPECT_GT(text.left(), face.left()) << scale;
        EXPECT_LT(face.right() - text.right(), text.width())
            << "a face far wider than its caption at " << scale;
        // The screen's box is back once printing ends.
        EXPECT_EQ(std::memcmp(&b->bounds, &screen, sizeof screen), 0) << scale;
        EXPECT_EQ(std::memcmp(ButtonDataOf(b)->captionBox, screenBox, sizeof screenBox), 0)
            << scale;
    }
}

// A page is drawn in bands; the progress counts bands, and Cancel is heard between them, so a
// single large page shows progress and can be stopped before its end.
TEST_F(PrintFixture, ProgressAndCancelReachBetweenTheBandsOfAPage) {
    ASSERT_NE(Segment(Point(100, 100), Point(300, 150)), nullptr);
    const QString whole = dir.filePath("whole.pdf");
    PortQueueFileName(whole.toStdString());
    KrvCommandPrint(doc->GetActiveView());
    ASSERT_EQ(PdfPages(whole), 1);
    const PortBusyRecord printed = PortBusyLastEnded();
    ASSERT_GE(printed.range, 4) << "a letter page at the printing resolution takes several bands";
    EXPECT_EQ(printed.polls, printed.range);
    EXPECT_EQ(printed.lastPosition, printed.range - 1);
    EXPECT_FALSE(printed.positionFell);
    // Cancelled at the second band: the page stops there and nothing is printed.
    PortBusyCancelAtPoll(2);
    QPrinter printer;
    printer.setOutputFileName(dir.filePath("stopped.pdf"));
    KrvPreparePrinter(&printer);
    EXPECT_EQ(KrvPrintSketch(Sketch(), doc->GetActiveView()->GetCanvas(), &printer), 0);
    PortBusyCancelAtPoll(0);
    EXPECT_EQ(PortBusyLastEnded().polls, 2);
    EXPECT_EQ(PrintActive, 0);
    EXPECT_DOUBLE_EQ(PrintFactor, 1.0);
}

// The preview shows its pages smaller than it draws them; a thin slanting segment stays one
// unbroken line there instead of breaking up into dots.
TEST_F(PrintFixture, ThinLinesStayWholeInThePreview) {
    ASSERT_NE(Segment(Point(50, 50), Point(600, 170)), nullptr);
    CKrvPreview preview(Sketch(), doc->GetActiveView()->GetCanvas(), frame.get());
    preview.show();
    QTest::qWait(50);
    QApplication::processEvents();
    QGraphicsView* pages = preview.Preview()->findChild<QGraphicsView*>();
    ASSERT_NE(pages, nullptr);
    const double shown = pages->transform().m11();
    ASSERT_LT(shown, 0.6) << "the whole page is shown much smaller than it is drawn";
    EXPECT_NEAR(preview.RenderedScale(), shown, shown * 0.1) << "drawn for the shown size";
    const QImage image = pages->viewport()->grab().toImage();
    // How blue each column is at its bluest: the segment is blue, the page white and its frame
    // and shadow grey.
    std::vector<int> blue(size_t(image.width()), 0);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb c = image.pixel(x, y);
            blue[size_t(x)] = std::max(blue[size_t(x)], qBlue(c) - std::max(qRed(c), qGreen(c)));
        }
    int first = image.width(), last = -1, strongest = 0;
    for (int x = 0; x < image.width(); ++x)
        if (blue[size_t(x)] >= 12) {
            first = std::min(first, x);
            last = std::max(last, x);
            strongest = std::max(strongest, blue[size_t(x)]);
        }
    ASSERT_GT(last - first, 100) << "the segment is on the shown page";
    int gaps = 0, faintest = 255;
    for (int x = first; x <= last; ++x) {
        gaps += blue[size_t(x)] < 12;
        faintest = std::min(faintest, blue[size_t(x)]);
    }
    EXPECT_GT(faintest * 3, strongest) << "the line fades from " << strongest << " to " << faintest;
    EXPECT_EQ(gaps, 0) << "columns without the segment between " << first << " and " << last;
}

} // namespace

// Printing from the preview, as from File > Print, stops at the progress window's Cancel before
// the next band; the document window painted meanwhile keeps the screen's scale.
TEST_F(PrintFixture, CancelFromThePreviewsPrintStopsAtOnce) {
    ObjectRecord* a = Point(100, 100);
    ASSERT_NE(Segment(a, Point(300, 150)), nullptr);
    {
        SketchCurrentScope scope(Sketch());
        LabelSet(a, "A", 1);
        LabelShow(a, 1, nullptr, 1);
        ASSERT_EQ(CaptionCreateAt({400, 100}, 0, 0), 0);
        MfsEditorInsertText(Sketch()->captionEditor, "Caption", 7);
    }
    CKRVView* view = doc->GetActiveView();
    CKrvPreview preview(Sketch(), view->GetCanvas(), frame.get());
    // The preview's pages end the caption's editing.
    view->InvalidateSketchRect(nullptr, true, true);
    view->viewport()->repaint();
    const QImage screen = view->GetCanvas()->back->Image().copy();
    preview.ScaleBox()->setText("5000");
    preview.OnScaleEdited();
    ASSERT_GT(preview.PageCount(), 4);
    const QString pdf = dir.filePath("stopped.pdf");
    PortQueueFileName(pdf.toStdString());
    PortBusyWindowAfter(0);
    int cancelled = 0, seen = 0;
    QImage duringPrint;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<CProgressDialog*>(w);
            // Some bands into the print, past the first page's start.
            if (!d || !d->isVisible() || cancelled || ++seen < 4) continue;
            ++cancelled;
            // Something changes in the sketch and its view is painted while the pages print.
            {
                SketchCurrentScope scope(Sketch());
                const ShortRect all = {0, 0, 2000, 2000};
                SketchInvalidateRect(&all);
            }
            view->viewport()->repaint();
            duringPrint = view->GetCanvas()->back->Image().copy();
            // Through the window system, where a modal window can block the click.
            QPushButton* cancel = d->CancelButton();
            QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {},
                              cancel->mapTo(d, cancel->rect().center()));
        }
    });
    clicker.start(20);
    QTimer::singleShot(0, &preview, [&] { preview.OnPrint(); });
    preview.exec();
    PortBusyWindowAfter(-1);
    ASSERT_EQ(cancelled, 1);
    const PortBusyRecord busy = PortBusyLastEnded();
    EXPECT_LT(busy.polls, busy.range / 2) << busy.polls << " of " << busy.range;
    EXPECT_FALSE(QFileInfo::exists(pdf) && PdfPages(pdf) > 0);
    EXPECT_EQ(PrintActive, 0);
    EXPECT_DOUBLE_EQ(PrintFactor, 1.0);
    EXPECT_TRUE(duringPrint == screen) << "the view was drawn at the print scale";
    view->viewport()->repaint();
    EXPECT_TRUE(view->GetCanvas()->back->Image() == screen);
}
