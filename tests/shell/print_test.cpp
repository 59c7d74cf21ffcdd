// Printing a sketch to PDF files through the real commands and checking them with poppler:
// page count and size with pdfinfo, the construction on the page with pdftoppm.
#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/modes.h"
#include "engine/mfs/mfs_editor.h"
#include "engine/objects/button.h"
#include "engine/objects/caption.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/point.h"
#include "platform/qt/busy_record.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/dialogs/progress_dialog.h"
#include "shell/print/print_commands.h"
#include "shell/print/print_preview.h"
#include "shell/print/sketch_print.h"
#include "tests/shell/frame_fixture.h"
#include "tests/shell/pdf_tools.h"
#include "tests/support/test_objects.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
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
    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
        SketchCurrentScope scope(Sketch());
        return testsupport::MakeObject(production, parents);
    }
    ObjectRecord* Segment(ObjectRecord* a, ObjectRecord* b) { return Make(ProdSegment, {a, b}); }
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
    // Page 1 of a printed file at the printing resolution, and where sketch positions fall on
    // it for the layout it was printed with.
    struct PrintedPage {
        QImage image;
        QRect paint;              // the printable part of the paper, in the image's pixels
        double factor = 1;        // image pixels per sketch pixel
        double left = 0, top = 0; // the sketch position at the paint rectangle's corner
        int X(double x) const { return paint.left() + int((x - left) * factor); }
        int Y(double y) const { return paint.top() + int((y - top) * factor); }
    };
    PrintedPage ReadPage(const QString& pdf, const PageLayout& l) {
        PrintedPage p;
        const QString stem = QFileInfo(pdf).completeBaseName();
        RunTool("pdftoppm", {"-png", "-r", QString::number(kPrintResolution), "-f", "1", "-l", "1",
                             pdf, dir.filePath(stem)});
        p.image = QImage(dir.filePath(stem + "-1.png"));
        QPrinter printer;
        printer.setOutputFileName(pdf);
        KrvPreparePrinter(&printer);
        p.paint = printer.pageLayout().paintRectPixels(kPrintResolution);
        p.factor = double(kPrintResolution) / PrefsGlobal().activeResolution * l.scale / 100;
        SketchRecord* sketch = Sketch();
        SketchCurrentScope scope(sketch);
        PrintContentExtent(0);
        // The grid of pages is centred on the content rectangle (the extent and its margin).
        p.left = sketch->contentExtent.left - l.margin - l.offsetX;
        p.top = sketch->contentExtent.top - l.margin - l.offsetY;
        return p;
    }
    // The sketch printed by File > Print into a file of one page, read back.
    PrintedPage PrintOnePage(const QString& name) {
        const PageLayout l = LayoutFor(Sketch());
        const QString pdf = dir.filePath(name + ".pdf");
        PortQueueFileName(pdf.toStdString());
        KrvCommandPrint(doc->GetActiveView());
        EXPECT_EQ(PdfPages(pdf), 1);
        return ReadPage(pdf, l);
    }
    // The view's back buffer as the view shows the sketch now, and where a sketch position is
    // in it.
    struct Shown {
        QImage image;
        double scrollX = 0, scrollY = 0, ratio = 1;
        QPoint At(double x, double y) const {
            return {int((x - scrollX) * ratio), int((y - scrollY) * ratio)};
        }
    };
    Shown ShowView() {
        CKRVView* view = doc->GetActiveView();
        view->InvalidateSketchRect(nullptr, true, true);
        view->viewport()->repaint();
        const ViewCanvasQt* canvas = view->GetCanvas();
        return {canvas->back->Image().copy(), double(canvas->scrollX), double(canvas->scrollY),
                canvas->back->PixelRatio()};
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
    const PrintedPage paper = ReadPage(pdf, l);
    const QImage& page = paper.image;
    ASSERT_FALSE(page.isNull());
    SketchRecord* sketch = Sketch();
    const int y = paper.Y(200);
    const int x = paper.paint.left() + paper.paint.width() / 2;
    int dark = 0;
    for (int dy = -4; dy <= 4; ++dy)
        if (qGray(page.pixel(x, y + dy)) < 160) ++dark;
    EXPECT_GT(dark, 0) << "no segment near " << x << "," << y;
    // Far from the segment the page is blank.
    EXPECT_EQ(qGray(page.pixel(x, y + 200)), 255);
    EXPECT_EQ(qGray(page.pixel(x, paper.paint.top() + 5)), 255);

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

// On a tinted background the page shows what the window shows: a pasted picture lies on the
// background (its white part shows the background, its colour is ANDed onto it) under the grid,
// and an interior keeps its own colour over its opaque base, which lies under the interior and
// nowhere else.
TEST_F(PrintFixture, PaperKeepsTheScreensLayersOnATintedBackground) {
    SketchRecord* sketch = Sketch();
    sketch->colors[7] = 0xF0D0B0; // a light blue
    {
        SketchCurrentScope scope(sketch);
        ObjectRecord* circle = Make(ProdCircleByPoint, {Point(300, 300), Point(360, 300)});
        ASSERT_NE(Make(ProdCircleInterior, {circle}), nullptr);
    }
    // A picture of a white and a yellow half, pasted, and the grid shown, through the menus.
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(qRgb(255, 240, 120));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    QGuiApplication::clipboard()->setImage(image);
    QApplication::processEvents();
    auto trigger = [&](const char* menu, const char* text) {
        frame->RefreshCommands();
        for (QAction* a : frame->Menus()->TopMenu(menu)->actions())
            if (a->text().remove('&').startsWith(text) && a->isEnabled()) return a->trigger(), true;
        return false;
    };
    ASSERT_TRUE(trigger("&Edit", "Paste Picture"));
    ASSERT_TRUE(trigger("&Graph", "Show Grid"));
    const ObjectRecord* picture = nullptr;
    const ObjectRecord* grid = nullptr;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
        if (o->kind == KindPicture) picture = o;
        if (o->kind == KindCoordSystem) grid = o;
    }
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(grid, nullptr);
    {
        SketchCurrentScope scope(sketch);
        SelClear(); // the page shows no selection
    }
    const Shown shown = ShowView();
    auto onScreen = [&](double x, double y) { return shown.image.pixel(shown.At(x, y)); };
    const PrintedPage printed = PrintOnePage("layers");
    const QImage& page = printed.image;
    ASSERT_FALSE(page.isNull());
    // The mean of a 5 x 5 patch of the page about a sketch position.
    auto onPaper = [&](double x, double y, int part) {
        const int px = printed.X(x), py = printed.Y(y);
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QRgb c = page.pixel(px + dx, py + dy);
                sum += part == 0 ? qRed(c) : part == 1 ? qGreen(c) : qBlue(c);
            }
        return sum / 25;
    };
    auto near = [](int a, int b) { return std::abs(a - b) <= 12; };

    // Every grid cell's middle over the picture, the interior and the background between them
    // (the grid lines themselves print dotted, so the cells are compared).
    const CoordSystemData* g = CoordSystemDataOf(grid);
    const ShortRect& pb = picture->bounds;
    int compared = 0, differ = 0, white = 0, anded = 0;
    QStringList seen;
    for (double x = g->originX - 20 * g->spacingX; x < 420; x += g->spacingX)
        for (double y = g->originY - 20 * g->spacingY; y < 400; y += g->spacingY) {
            const double cx = x + g->spacingX / 2, cy = y + g->spacingY / 2;
            if (cx < pb.left - 5 || cy < pb.top - 5) continue;
            // Clear of the points, the circle's edge and the picture's sides.
            const double d = std::hypot(cx - 300, cy - 300);
            if (std::abs(d - 60) < 4 || d < 6 || std::hypot(cx - 360, cy - 300) < 6) continue;
            if (std::abs(cx - pb.left) < 4 || std::abs(cx - pb.right) < 4 ||
                std::abs(cx - (pb.left + pb.right) / 2.0) < 4 || std::abs(cy - pb.top) < 4 ||
                std::abs(cy - pb.bottom) < 4)
                continue;
            const QRgb want = onScreen(cx, cy);
            const int r = onPaper(cx, cy, 0), gr = onPaper(cx, cy, 1), b = onPaper(cx, cy, 2);
            ++compared;
            if (!near(r, qRed(want)) || !near(gr, qGreen(want)) || !near(b, qBlue(want))) {
                ++differ;
                seen << QString("(%1,%2) screen %3 paper %4,%5,%6")
                            .arg(cx)
                            .arg(cy)
                            .arg(QColor(want).name())
                            .arg(r)
                            .arg(gr)
                            .arg(b);
            }
            const bool inPicture = cx > pb.left && cx < pb.right && cy > pb.top && cy < pb.bottom;
            if (inPicture && cx < (pb.left + pb.right) / 2.0) white += want == onScreen(500, 500);
            if (inPicture && cx > (pb.left + pb.right) / 2.0) anded += qBlue(want) < 150;
        }
    ASSERT_GT(compared, 40);
    EXPECT_GT(white, 0) << "the picture's white part shows the background on the screen";
    EXPECT_GT(anded, 0) << "the picture's colour is ANDed onto the background on the screen";
    EXPECT_EQ(differ, 0) << seen.join("\n").toStdString();

    // The grid's lines cross the picture's coloured part on the page as on the screen.
    const double middleY = (pb.top + pb.bottom) / 2.0;
    int crossing = 0;
    for (double lx = g->originX - 20 * g->spacingX; lx < pb.right - 3; lx += g->spacingX) {
        if (lx < (pb.left + pb.right) / 2.0 + 3) continue;
        const int px = printed.X(lx), py = printed.Y(middleY);
        int darkest = 255;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = 0; dy < 12; ++dy)
                darkest = std::min(darkest, qGray(page.pixel(px + dx, py + dy)));
        crossing += darkest < qGray(onScreen(lx + 4, middleY)) - 30;
    }
    EXPECT_GT(crossing, 0) << "no grid line over the picture on the page";
}

// The symbols a caption draws itself (the root sign, circle, bars and triangle) and those of the
// symbol font print as heavy, beside letters of their size, as the screen shows them: their
// strokes grow with the page's scale as the text does.
TEST_F(PrintFixture, PrintedSymbolsWeighAsTheLettersDoOnTheScreen) {
    SketchRecord* sketch = Sketch();
    // One caption a row: the letters every other row is weighed against first.
    const char* rows[] = {"<T'xy'>", "<T'+'>", "<!2B>", "<R<T'xy'>>", "<!100>", "<!101>", "<!102>"};
    const char* names[] = {"letters",         "text plus",     "symbol plus", "root of the letters",
                           "circle with dot", "parallel bars", "triangle"};
    std::vector<const ObjectRecord*> captions;
    {
        SketchCurrentScope scope(sketch);
        for (int i = 0; i < int(std::size(rows)); ++i) {
            ASSERT_EQ(CaptionCreateAt({100, int16_t(100 + 40 * i)}, 0, 0), 0);
            const std::string markup = std::string("<H") + rows[i] + ">";
            MfsEditorPaste(sketch->captionEditor, markup.c_str(), int(markup.size()), 1);
            captions.push_back(sketch->lastObject);
            ModeEnd(ModeTextEditing);
        }
        SelClear();
    }
    const Shown shown = ShowView();
    const PrintedPage paper = PrintOnePage("symbols");
    ASSERT_FALSE(paper.image.isNull());

    // The ink in a rectangle (1 a black pixel) and the height of the rows holding ink.
    struct Weight {
        double ink = 0;
        int height = 0;
    };
    auto weigh = [](const QImage& image, const QRect& r) {
        Weight w;
        int top = r.bottom(), bottom = r.top();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const double v = (255 - qGray(image.pixel(x, y))) / 255.0;
                w.ink += v;
                if (v > 0.4) top = std::min(top, y), bottom = std::max(bottom, y);
            }
        w.height = std::max(0, bottom - top + 1);
        return w;
    };
    // Each caption's bounds on the screen and on the page.
    std::vector<Weight> onScreen, onPaper;
    for (const ObjectRecord* c : captions) {
        const ShortRect& b = c->bounds;
        onScreen.push_back(weigh(shown.image, QRect(shown.At(b.left, b.top),
                                                    shown.At(b.right, b.bottom) - QPoint(1, 1))));
        onPaper.push_back(weigh(paper.image, QRect(QPoint(paper.X(b.left), paper.Y(b.top)),
                                                   QPoint(paper.X(b.right), paper.Y(b.bottom)))));
    }
    // Darkness: ink per glyph height, against the letters'. The root's own ink is the root of
    // the letters' less the letters'.
    auto darkness = [](const std::vector<Weight>& w, size_t i) {
        const double ink = i == 3 ? w[3].ink - w[0].ink : w[i].ink;
        return ink / std::max(1, w[i].height) / (w[0].ink / std::max(1, w[0].height));
    };
    for (size_t i = 0; i < captions.size(); ++i) {
        ASSERT_GT(onScreen[i].height, 4) << names[i];
        ASSERT_GT(onPaper[i].height, 2 * onScreen[i].height) << names[i] << ": the page is scaled";
    }
    for (size_t i = 1; i < captions.size(); ++i) {
        const double s = darkness(onScreen, i), p = darkness(onPaper, i);
        EXPECT_GT(p, 0.75 * s) << names[i] << ": " << p << " on paper, " << s << " on the screen";
        EXPECT_LT(p, 1.35 * s) << names[i] << ": " << p << " on paper, " << s << " on the screen";
    }
}

// A text drawn first on a band of the page is printed where it belongs: a page of one caption
// shows the caption.
TEST_F(PrintFixture, APageOfOneCaptionShowsIt) {
    SketchRecord* sketch = Sketch();
    const ObjectRecord* caption;
    {
        SketchCurrentScope scope(sketch);
        ASSERT_EQ(CaptionCreateAt({200, 300}, 0, 0), 0);
        MfsEditorInsertText(sketch->captionEditor, "Caption", 7);
        caption = sketch->lastObject;
        ModeEnd(ModeTextEditing);
    }
    const PrintedPage paper = PrintOnePage("caption");
    ASSERT_FALSE(paper.image.isNull());
    const ShortRect& b = caption->bounds;
    int ink = 0, elsewhere = 0;
    for (int y = 0; y < paper.image.height(); y += 2)
        for (int x = 0; x < paper.image.width(); x += 2)
            if (qGray(paper.image.pixel(x, y)) < 128) {
                const bool inside = x >= paper.X(b.left) && x <= paper.X(b.right) &&
                                    y >= paper.Y(b.top) && y <= paper.Y(b.bottom);
                ++(inside ? ink : elsewhere);
            }
    EXPECT_GT(ink, 50) << "the caption is missing from its place";
    EXPECT_EQ(elsewhere, 0) << "ink away from the caption";
}

} // namespace
