/*
 * Runs a document window: its view, the page-tab strip beside the horizontal scroll bar, and
 * closing. The strip's width lives in stripWidth_; showing, dragging and releasing each compute it
 * through a plain function, and ApplyWidth then shares it between tabs and handle. A tab chosen by
 * the user switches the document's page, while changes made by code are kept from doing so by
 * filling_. Closing goes through the engine's Close command or the main frame's question, with
 * closing_ marking that consent is already there.
 */
#include "shell/app/child_frame.h"

#include "engine/core/document.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/modes.h"
#include "platform/qt/port_pump.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

CPageTabCtrl::CPageTabCtrl(QWidget* parent) : QTabBar(parent) {
    setShape(QTabBar::RoundedSouth);
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::NoFocus);
}

// A last tab ending at 120 in a row of 400 gives 128; a row under 50 gives 0, which ApplyWidth
// raises to the handle's width for the strip.
int PageTabStripWidth(bool show, int lastTabRight, int rowWidth) {
    if (!show) return kPageTabsHiddenWidth;
    return std::max(0, std::min(lastTabRight + 8, rowWidth - 50));
}

// The 2 is added after the limit, so in a row of 400 the widest result is 382.
int PageTabDragWidth(int x, int rowWidth) {
    x = std::min(x, rowWidth - 20);
    return x < 6 ? kPageTabsHiddenWidth : x + 2;
}

// With the first tab ending at 60 and more tabs after it, least is 99 and its half 49: a width of
// 49 opens to 99, while 48 hides the tabs.
int PageTabReleaseWidth(int width, int firstTabRight, int tabCount, bool* shown) {
    const int least = firstTabRight + (tabCount > 1 ? 39 : 9);
    *shown = width >= least / 2;
    return *shown ? std::max(least, width) : kPageTabsHiddenWidth;
}

CPageTabHandle::CPageTabHandle(CKrvSplitter* splitter) : splitter_(splitter) {
    setFixedWidth(kPageTabsHiddenWidth);
    setCursor(Qt::SplitHCursor);
}

void CPageTabHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    grabMouse();
}

void CPageTabHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    // The handle moves with the strip as it is dragged, so the position is turned into the strip's
    // coordinates, where it does not shift with the handle.
    splitter_->DragTo(mapToParent(event->position().toPoint()).x());
}

void CPageTabHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    releaseMouse();
    splitter_->EndDrag();
}

void CPageTabHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setPen(palette().dark().color());
    p.drawLine(1, 2, 1, height() - 3);
    p.drawLine(width() - 2, 2, width() - 2, height() - 3);
}

CKrvSplitter::CKrvSplitter(CBrenmarkDoc* document, QWidget* parent)
    : QWidget(parent), doc_(document), view_(new CKRVView(document, this)), tabs_(new CPageTabCtrl),
      strip_(new QWidget), handle_(new CPageTabHandle(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The tabs sit in the horizontal scroll bar's row, left of the bar.
    auto* strip = new QHBoxLayout(strip_);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addWidget(tabs_);
    strip->addWidget(handle_);
    // The strip was made without a parent; the view takes it over here.
    view_->addScrollBarWidget(strip_, Qt::AlignLeft);
    // The tabs fit the scroll bar's row: a font two thirds of its height, no taller tabs.
    const int rowHeight = view_->horizontalScrollBar()->sizeHint().height();
    QFont font = tabs_->font();
    // A row of 16 pixels gives a font of 11; the floor of 8 keeps text readable in very low rows.
    font.setPixelSize(std::max(8, (2 * rowHeight + 1) / 3));
    tabs_->setFont(font);
    tabs_->setStyleSheet(QString("QTabBar::tab { height: %1px; padding: 0px 6px; margin: 0px; }")
                             .arg(rowHeight - 1));
    tabs_->setFixedHeight(rowHeight);
    strip_->setFixedHeight(rowHeight);
    tabs_->hide();
    ApplyWidth();
    connect(tabs_, &QTabBar::currentChanged, this, &CKrvSplitter::OnTabChosen);
}

void CKrvSplitter::RemoveAllTabs() {
    // Removing the current tab emits currentChanged; without filling_ each removal could switch
    // the document's page.
    filling_ = true;
    while (tabs_->count())
        tabs_->removeTab(0);
    filling_ = false;
}

void CKrvSplitter::AddPageTab(const QString& name) {
    filling_ = true;
    // Doubled, every '&' shows as itself instead of marking a mnemonic.
    QString text = name.left(255);
    // The name is cut before the doubling, so the limit counts its own characters and cannot split
    // a pair.
    text.replace("&", "&&");
    tabs_->addTab(text);
    filling_ = false;
}

void CKrvSplitter::ShowPageTabs(bool show) {
    const int last = tabs_->count() ? tabs_->tabRect(tabs_->count() - 1).right() + 1 : 0;
    // The handle's width is added to the tabs' right edge because the strip holds both: tabs
    // ending at 120 make a strip of 135, of which ApplyWidth leaves 128 to the tabs.
    stripWidth_ = PageTabStripWidth(show, last + kPageTabsHiddenWidth, view_->width());
    tabs_->setVisible(show);
    ApplyWidth();
}

void CKrvSplitter::ApplyWidth() {
    strip_->setFixedWidth(std::max(stripWidth_, kPageTabsHiddenWidth));
    tabs_->setFixedWidth(std::max(0, stripWidth_ - kPageTabsHiddenWidth));
}

void CKrvSplitter::DragTo(int x) {
    const int width = PageTabDragWidth(x, view_->width());
    if (width == stripWidth_) return;
    stripWidth_ = width;
    // Pulling the handle out of a closed strip brings the tabs back during the drag; hiding them
    // waits for EndDrag.
    if (tabs_->isHidden() && width > kPageTabsHiddenWidth) tabs_->show();
    ApplyWidth();
}

void CKrvSplitter::EndDrag() {
    const int first = tabs_->count() ? tabs_->tabRect(0).right() + 1 : 0;
    bool shown = false;
    stripWidth_ = PageTabReleaseWidth(stripWidth_, first, tabs_->count(), &shown);
    tabs_->setVisible(shown);
    ApplyWidth();
    // Closing the strip turns the document's page-tab option off, opening it on.
    if (doc_->Record()) doc_->Record()->showPageTabs = shown ? 1 : 0;
}

void CKrvSplitter::SelectTab(int index) {
    filling_ = true;
    tabs_->setCurrentIndex(index);
    filling_ = false;
}

void CKrvSplitter::OnTabChosen(int index) {
    if (filling_ || index < 0 || !doc_->Record()) return;
    // The page stays while work is under way, its tab too; the switch follows the work.
    QPointer<CKrvSplitter> self(this);
    // A true result means the switch was put off. By the time it runs the window, the record or
    // the page may be gone, so all three are checked again.
    if (PortWaitForWork([self, index] {
            if (self && self->doc_->Record() && index < DocPageCount(self->doc_->Record()))
                DocSwitchPage(self->doc_->Record(), index);
        })) {
        // The tab bar has already moved to the clicked tab, so it is set back to the page still
        // shown.
        SelectTab(DocCurrentPageIndex(doc_->Record()));
        return;
    }
    DocSwitchPage(doc_->Record(), index);
}

CChildFrame::CChildFrame(CBrenmarkDoc* document, QWidget* parent)
    : QMdiSubWindow(parent), doc_(document), splitter_(new CKrvSplitter(document)) {
    setWidget(splitter_);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(document->WindowTitle());
    resize(520, 380);
}

CChildFrame::~CChildFrame() {
    // The views go first: they hold on to the document until they are gone.
    delete widget();
    doc_->MainFrame()->FrameDestroyed(this, doc_);
}

CKRVView* CChildFrame::View() const { return splitter_->View(); }

void CChildFrame::FitToPage(DocumentRecord* record, CKRVView* view) {
    if (fitted_ || !record || record->defaultPageWidth <= 0 || record->defaultPageHeight <= 0)
        return;
    // Set before the test for a maximised window, so restoring that window later does not fit it
    // either.
    fitted_ = true;
    // A maximised window keeps the whole work area.
    if (isMaximized()) return;
    // Everything around the viewport, such as frame and scroll bars: a 520 by 380 window with a
    // 500 by 330 viewport adds 20 by 50 to the zoomed page size.
    const QSize extra = size() - view->viewport()->size();
    QSize want(static_cast<int>(record->defaultPageWidth * view->ZoomX()),
               static_cast<int>(record->defaultPageHeight * view->ZoomY()));
    QSize total = want + extra;
    if (QWidget* area = parentWidget()) total = total.boundedTo(area->size());
    resize(total);
}

void CChildFrame::CloseNow() {
    closing_ = true;
    // Inside closeEvent's command only the flag is set; the close event in progress finishes the
    // job, and no second one is nested in it.
    if (!inCloseEvent_) close();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // The close box runs the engine's Close command when the menus have one, so that it asks
    // exactly as File > Close does; the command closes the window itself.
    int item = -1;
    if (!closing_ && CmdFindItem(CmdFileClose, &item)) {
        // Refused in advance, so the window stays if the command ends without calling CloseNow;
        // the base class accepts the event again below.
        event->ignore();
        if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
        doc_->ActivateSketch(true);
        {
            SketchCurrentScope scope(FrontSketch);
            ModeEndAllExcept(kModeKeepForPress);
        }
        inCloseEvent_ = true;
        PortRunMenuCommand(item);
        inCloseEvent_ = false;
        // The command let the window go: this very close event carries it out.
        if (closing_) QMdiSubWindow::closeEvent(event);
        return;
    }
    // Reached when closing was already agreed, which skips the question, or when no Close item was
    // found, which leaves the question to the main frame.
    if (closing_ || doc_->MainFrame()->CanCloseFrame(this)) {
        closing_ = true;
        QMdiSubWindow::closeEvent(event);
        return;
    }
    event->ignore();
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    doc_->UpdatePageWindowSize(View());
}

// The search starts at the view's parent and climbs to the nearest enclosing window; a null view
// gives null.
CChildFrame* ChildFrameOf(const CKRVView* view) {
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* f = qobject_cast<CChildFrame*>(w)) return f;
    return nullptr;
}
