#pragma once
// Print preview: the pages of a sketch as the page layout cuts them, with Scale, Fit To Page
// and Print Large Plots; every change is written back to the sketch's own page setup.
#include "shell/print/sketch_print.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QGraphicsItem;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPushButton;
class QPrinter;

class CKrvPreview : public QDialog {
    Q_OBJECT
public:
    CKrvPreview(SketchRecord* sketch, ViewCanvasQt* canvas, QWidget* parent = nullptr);
    ~CKrvPreview() override;

    int PageCount() const { return pages_; }
    int ZoomState() const { return zoom_; }
    QLineEdit* ScaleBox() const { return scale_; }
    QCheckBox* LargePlotsBox() const { return largePlots_; }
    QPushButton* FitButton() const { return fit_; }
    QPrintPreviewWidget* Preview() const { return preview_; }
    double RenderedScale() const { return renderedScale_; }
    // Scale, fit and content option as the preview shows them.
    const PageLayout& Setup() const { return setup_; }

    // Scale box edited to its end: values of 0 or less become 100, above 5000 become 5000
    // (with a beep); fit goes off and the pages are laid out again.
    void OnScaleEdited();
    void OnFitToPage();
    void OnLargePlots();
    void ZoomIn();
    void ZoomOut();
    // Prints the sketch from the preview (the print dialog first unless unattended).
    void OnPrint();

protected:
    // A click on a page steps the zoom 0, 1, 2, 0.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetPageCount();
    void ApplyZoom();
    // Zoomed out with more than one page: two pages side by side, page 1 on the left.
    bool ShowsTwoPages() const;
    std::vector<QGraphicsItem*> PageItems() const;
    void LayOutTwoPages();
    // Fits the row of the given page into the window.
    void FitTwoPages(int current);
    void StoreSetup();
    void Paint(QPrinter* printer);
    // Screen pixels per printer pixel of the pages as the preview shows them.
    double ShownScale() const;

    SketchRecord* sketch_;
    ViewCanvasQt* canvas_;
    std::unique_ptr<QPrinter> printer_;
    PageLayout setup_;
    int pages_ = 0;
    QPrintPreviewWidget* preview_;
    QLineEdit* scale_;
    QCheckBox* largePlots_;
    QPushButton* fit_;
    QPushButton* next_;
    QPushButton* prev_;
    QLabel* count_;
    bool savedPreviewFlag_ = false;
    bool extentsDiffer_ = false;
    int zoom_ = 0;
    double renderedScale_ = 1.0; // the shown scale the pages were last drawn for
    bool redrawQueued_ = false;
    bool layingOut_ = false;
};
