#include "shell/print/print_preview.h"

#include "engine/core/sketch.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// The preview draws at a lower resolution than paper: the layout in sketch pixels is the same.
constexpr int kPreviewResolution = 150;
} // namespace

CKrvPreview::CKrvPreview(SketchRecord* sketch, ViewCanvasQt* canvas, QWidget* parent)
    : QDialog(parent), sketch_(sketch), canvas_(canvas),
      printer_(std::make_unique<QPrinter>(QPrinter::ScreenResolution)) {
    setup_ = sketch->pageLayout;
    setWindowTitle("Print Preview");
    if (CKrvApp* app = CKrvApp::Instance()) {
        savedPreviewFlag_ = app->printPreview;
        app->printPreview = true; // engine idle work rests while the preview is open
    }
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setPageLayout(KrvSharedPrinter().pageLayout());
    printer_->setResolution(kPreviewResolution);
    {
        ShortRect e0, e1;
        extentsDiffer_ = !PrintExtentsEqual(sketch_, &e0, &e1);
    }

    auto* bar = new QHBoxLayout;
    auto* print = new QPushButton("&Print...", this);
    next_ = new QPushButton("&Next Page", this);
    prev_ = new QPushButton("Pre&v Page", this);
    auto* zoomIn = new QPushButton("Zoom &In", this);
    auto* zoomOut = new QPushButton("Zoom &Out", this);
    auto* scaleLabel = new QLabel("&Scale:", this);
    scale_ = new QLineEdit(this);
    scale_->setObjectName("scale");
    // Room for the largest scale, 5000, with the frame's margins.
    scale_->setMaxLength(4);
    scale_->setMinimumWidth(scale_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    scale_->setMaximumWidth(scale_->minimumWidth());
    scaleLabel->setBuddy(scale_);
    auto* percent = new QLabel("%", this);
    largePlots_ = new QCheckBox("Print &Large Plots", this);
    fit_ = new QPushButton("&Fit To Page", this);
    auto* close = new QPushButton("&Close", this);
    count_ = new QLabel(this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{print, next_, prev_, zoomIn, zoomOut, scaleLabel, scale_,
                                         percent, fit_, largePlots_, count_})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(close);
    // Enter in the Scale box applies the scale; it must not press a button of the bar.
    for (QPushButton* b :
         std::initializer_list<QPushButton*>{print, next_, prev_, zoomIn, zoomOut, fit_, close}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(preview_, 1);
    resize(900, 700);
    for (QGraphicsView* v : preview_->findChildren<QGraphicsView*>())
        v->viewport()->installEventFilter(this);
    // The two pages fill the window again when it changes size.
    preview_->installEventFilter(this);

    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { Paint(p); });
    // The pages are drawn for the size they are shown at: a zoom or a resize that shows them
    // much larger or smaller draws them again.
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, [this] {
        LayOutTwoPages();
        const double shown = std::min(ShownScale(), 1.0), drawn = std::min(renderedScale_, 1.0);
        if (std::abs(shown / drawn - 1) > 0.1 && !redrawQueued_) {
            redrawQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                redrawQueued_ = false;
                preview_->updatePreview();
            });
        }
    });
    connect(print, &QPushButton::clicked, this, &CKrvPreview::OnPrint);
    connect(next_, &QPushButton::clicked, this,
            [this] { preview_->setCurrentPage(preview_->currentPage() + 1); });
    connect(prev_, &QPushButton::clicked, this,
            [this] { preview_->setCurrentPage(preview_->currentPage() - 1); });
    connect(zoomIn, &QPushButton::clicked, this, &CKrvPreview::ZoomIn);
    connect(zoomOut, &QPushButton::clicked, this, &CKrvPreview::ZoomOut);
    // Corrected when editing ends, not on every keystroke: a cleared box is not 100 yet.
    connect(scale_, &QLineEdit::editingFinished, this, &CKrvPreview::OnScaleEdited);
    connect(fit_, &QPushButton::clicked, this, &CKrvPreview::OnFitToPage);
    connect(largePlots_, &QCheckBox::clicked, this, &CKrvPreview::OnLargePlots);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Activation: the scale as an integer, the layout for the current content option.
    SetPageCount();
    scale_->setText(QString::number(int(setup_.scale)));
    largePlots_->setEnabled(extentsDiffer_);
    largePlots_->setChecked(setup_.contentOption == 0);
}

CKrvPreview::~CKrvPreview() {
    if (CKrvApp* app = CKrvApp::Instance()) app->printPreview = savedPreviewFlag_;
}

double CKrvPreview::ShownScale() const {
    const QGraphicsView* pages = preview_->findChild<QGraphicsView*>();
    if (!pages) return 1.0;
    return pages->transform().m11() * pages->devicePixelRatioF();
}

void CKrvPreview::Paint(QPrinter* printer) {
    // Print scale lasts only while the pages are drawn, so the views behind keep the screen's.
    CKRVViewPrinting job(sketch_, canvas_);
    const int n = job.OnBeginPrinting(printer, &setup_);
    QPainter painter(printer);
    PortPrintPageOptions options;
    options.shownScale = renderedScale_ = ShownScale();
    for (int p = 1; p <= n; ++p) {
        if (p > 1) printer->newPage();
        job.OnPrint(&painter, p, options);
    }
    painter.end();
    job.OnEndPrinting();
}

void CKrvPreview::SetPageCount() {
    CKRVViewPrinting job(sketch_, canvas_);
    const int n = pages_ = job.OnBeginPrinting(printer_.get(), &setup_);
    if (n > 0) setup_.scale = job.Layout().scale; // the fitted scale
    job.OnEndPrinting();
    count_->setText(n == 1 ? QString("1 page") : QString("%1 pages").arg(n));
    ApplyZoom();
    preview_->updatePreview();
    next_->setEnabled(n > 1);
    prev_->setEnabled(n > 1);
}

void CKrvPreview::ApplyZoom() {
    if (zoom_ == 0) {
        // Two pages side by side, in order, when there is more than one: the widget's own
        // facing view would put page 1 alone on the right. Its single column is laid out
        // again in rows of two each time it has laid the pages out.
        preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
        preview_->fitInView();
        LayOutTwoPages();
    } else {
        preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
        preview_->fitToWidth();
        if (zoom_ == 2) preview_->setZoomFactor(preview_->zoomFactor() * 2);
    }
}

bool CKrvPreview::ShowsTwoPages() const { return zoom_ == 0 && pages_ > 1; }

std::vector<QGraphicsItem*> CKrvPreview::PageItems() const {
    std::vector<QGraphicsItem*> pages;
    QGraphicsView* view = preview_->findChild<QGraphicsView*>();
    if (!view || !view->scene()) return pages;
    for (QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem()) pages.push_back(item);
    // Laid out by the widget, or by us: in page order by row, then column.
    std::sort(pages.begin(), pages.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
        return a->pos().y() != b->pos().y() ? a->pos().y() < b->pos().y()
                                            : a->pos().x() < b->pos().x();
    });
    return pages;
}

void CKrvPreview::LayOutTwoPages() {
    if (!ShowsTwoPages() || layingOut_) return;
    QGraphicsView* view = preview_->findChild<QGraphicsView*>();
    const std::vector<QGraphicsItem*> pages = PageItems();
    if (!view || pages.size() < 2) return;
    layingOut_ = true;
    // Moving the pages scrolls the view, which the widget takes for a new current page.
    const int current = preview_->currentPage();
    const QRectF first = pages[0]->sceneBoundingRect();
    if (pages[1]->pos().x() == pages[0]->pos().x()) {
        // The widget's single column: the gap between its pages is kept between rows and
        // between the two pages of a row.
        const qreal gap = pages[1]->pos().y() - pages[0]->pos().y() - first.height();
        const qreal stepX = first.width() + gap, stepY = first.height() + gap;
        const QPointF origin = pages[0]->pos();
        for (size_t i = 0; i < pages.size(); ++i)
            pages[i]->setPos(origin + QPointF(qreal(i % 2) * stepX, qreal(i / 2) * stepY));
        view->scene()->setSceneRect(view->scene()->itemsBoundingRect());
    }
    FitTwoPages(current);
    layingOut_ = false;
}

void CKrvPreview::FitTwoPages(int current) {
    QGraphicsView* view = preview_->findChild<QGraphicsView*>();
    const std::vector<QGraphicsItem*> pages = PageItems();
    if (!view || pages.size() < 2) return;
    // The row of the current page; the pages' own border is their margin.
    const int row = (std::clamp(current, 1, int(pages.size())) - 1) / 2;
    QRectF target = pages[size_t(row) * 2]->sceneBoundingRect();
    if (size_t(row) * 2 + 1 < pages.size())
        target |= pages[size_t(row) * 2 + 1]->sceneBoundingRect();
    QSize area = view->viewport()->size();
    // More rows than one scroll: the bar's room is not the pages'.
    QScrollBar* bar = view->verticalScrollBar();
    if (pages.size() > 2 && !bar->isVisible() &&
        view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        area.rwidth() -= bar->sizeHint().width();
    if (target.isEmpty() || area.isEmpty()) return;
    const qreal shown = std::min(area.width() / target.width(), area.height() / target.height());
    // The widget's zoom factor counts printer points against screen points.
    preview_->setZoomFactor(shown * printer_->logicalDpiY() / preview_->logicalDpiY());
    view->centerOn(target.center());
}

void CKrvPreview::StoreSetup() {
    sketch_->pageLayout.fit = setup_.fit;
    sketch_->pageLayout.scale = std::trunc(setup_.scale);
    sketch_->pageLayout.contentOption = setup_.contentOption;
}

void CKrvPreview::OnScaleEdited() {
    setup_.fit = 0;
    bool ok = false;
    int value = scale_->text().trimmed().toInt(&ok);
    if (!ok || value <= 0) {
        value = 100;
        QApplication::beep();
    } else if (value > 5000) {
        value = 5000;
        QApplication::beep();
    }
    scale_->setText(QString::number(value));
    setup_.scale = value;
    SetPageCount();
    StoreSetup();
}

void CKrvPreview::OnFitToPage() {
    setup_.fit = 1;
    SetPageCount();
    scale_->setText(QString::number(int(setup_.scale)));
    StoreSetup();
}

void CKrvPreview::OnLargePlots() {
    setup_.contentOption = largePlots_->isChecked() ? 0 : 1;
    SetPageCount();
    StoreSetup();
}

bool CKrvPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == preview_ && event->type() == QEvent::Resize && ShowsTwoPages()) {
        QTimer::singleShot(0, this, [this] {
            if (ShowsTwoPages()) FitTwoPages(preview_->currentPage());
        });
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        zoom_ = (zoom_ + 1) % 3;
        ApplyZoom();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CKrvPreview::ZoomIn() {
    if (zoom_ < 2) ++zoom_;
    ApplyZoom();
}

void CKrvPreview::ZoomOut() {
    if (zoom_ > 0) --zoom_;
    ApplyZoom();
}

void CKrvPreview::OnPrint() {
    QPrinter& printer = KrvSharedPrinter();
    int from = 0, to = 0;
    if (!KrvAskPrinter(&printer, this, &from, &to)) return;
    StoreSetup();
    KrvPrintSketch(sketch_, canvas_, &printer, from, to);
    printer.setOutputFileName(QString());
    accept();
}
