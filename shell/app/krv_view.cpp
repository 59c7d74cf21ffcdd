/*
 * Shows a document's active sketch in a scroll area, turning engine damage into drawing passes and
 * Qt input into engine calls. Damage arrives in UpdateDirtyRect, gathers in pending_, is drawn
 * into the back buffer by RenderPending and is copied to the screen by paintEvent. The scroll
 * position lives in the bars, in originX_ and originY_ and in the canvas, and these must agree;
 * settingBars_ marks bar changes that must not scroll the contents. Pointer and drawing calls run
 * inside a SketchCurrentScope, because many engine functions work on the current sketch. The view
 * holding the left button is shared by all views through gCapturing.
 */
#include "shell/app/krv_view.h"

#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/motion/pointer_hints.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_editor.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/port_keys.h"
#include "platform/qt/port_pointer.h"
#include "platform/qt/port_text_device.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/app/view_cursors.h"
#include "shell/bars/toolbox_bar.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// Rectangles that do not meet give an inverted result, not a zero one: {0,0,10,10} and
// {20,0,30,10} give left 20 and right 10. Test the result with IsEmpty before using it.
ShortRect Intersect(const ShortRect& a, const ShortRect& b) {
    ShortRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return r;
}
// Right and bottom are exclusive edges, so equal edges already mean empty, and so do inverted
// ones.
bool IsEmpty(const ShortRect& r) { return r.left >= r.right || r.top >= r.bottom; }
// The bounding box of both. An empty operand is left out, so its coordinates cannot stretch the
// result.
ShortRect Union(const ShortRect& a, const ShortRect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
// A bare narrowing without a clamp: 40000 would come out as -25536, so values must be in range
// before they get here.
int16_t S16(int v) { return static_cast<int16_t>(v); }
// Not owned. Set by a left press or double click; cleared by the release, by EndTracking and by
// the view's destructor.
CKRVView* gCapturing = nullptr;
} // namespace

// The canvas is not begun here. Its buffers come with the first RebuildCanvas, which is why the
// drawing methods test canvas_.back.
CKRVView::CKRVView(CBrenmarkDoc* document, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(document) {
    setObjectName("KrvView");
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt no longer clears the background before a paint, so paintEvent has to cover all of the
    // area it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Hover reports drive the hints and the cursor.
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(kViewLineStep);
    verticalScrollBar()->setSingleStep(kViewLineStep);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, bar](int action) { OnBarAction(bar, action); });
    doc_->AddView(this);
    window_ = PortDeviceNew(nullptr);
    canvas_.window = window_;
}

// The caret and the canvas let go of the window device before it is freed, so neither is left
// pointing at it. Clearing gCapturing keeps a later press in another view from calling EndTracking
// on this one.
CKRVView::~CKRVView() {
    if (gCapturing == this) gCapturing = nullptr;
    doc_->RemoveView(this);
    PortReleaseCanvasBuffers(&canvas_, nullptr);
    if (MfsCaretDevice() == window_) MfsSetCaretDevice(nullptr);
    canvas_.window = nullptr;
    PortDeviceFree(window_);
}

SketchRecord* CKRVView::GetSketch() const { return doc_->GetActiveSketch(); }

QPoint CKRVView::DeviceToSketchPoint(QPoint d) const {
    return {ViewDeviceToSketch(d.x(), zoomX_, originX_),
            ViewDeviceToSketch(d.y(), zoomY_, originY_)};
}

// The far edges come from left + width and top + height, because QRect::right() and bottom() name
// the last pixel inside while a ShortRect's edges are exclusive.
ShortRect CKRVView::DeviceRectToSketch(const QRect& d) const {
    return {S16(ViewDeviceToSketch(d.left(), zoomX_, originX_)),
            S16(ViewDeviceToSketch(d.top(), zoomY_, originY_)),
            S16(ViewDeviceToSketch(d.left() + d.width(), zoomX_, originX_)),
            S16(ViewDeviceToSketch(d.top() + d.height(), zoomY_, originY_))};
}

// QRect takes inclusive corners, hence the - 1: device edges 10 and 30 become pixels 10 to 29, a
// width of 20.
QRect CKRVView::SketchRectToDevice(const ShortRect& s) const {
    const int l = ViewSketchToDevice(s.left, zoomX_, originX_);
    const int t = ViewSketchToDevice(s.top, zoomY_, originY_);
    const int r = ViewSketchToDevice(s.right, zoomX_, originX_);
    const int b = ViewSketchToDevice(s.bottom, zoomY_, originY_);
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Keeps the two copies of the origin in step: point conversion uses the view's, drawing uses the
// canvas's. If they differed, clicks would land beside what is shown.
void CKRVView::SetOrigin(int x, int y) {
    originX_ = x;
    originY_ = y;
    CanvasSetScrollOrigin(&canvas_, x, y);
}

void CKRVView::RebuildCanvas() {
    // The canvas draws in sketch pixels, one a logical pixel of the screen, into buffers of the
    // screen's own pixels: on a high-density screen the sketch is as sharp as the text.
    canvas_.clientRect = {0, 0, viewport()->width(), viewport()->height()};
    canvas_.pixelRatio = viewport()->devicePixelRatioF();
    PortBeginCanvas(&canvas_);
    // Set again after PortBeginCanvas, so the canvas carries the view's origin whatever the
    // rebuild left there.
    SetOrigin(originX_, originY_);
}

ShortRect CKRVView::ClientRectInSketch() const { return DeviceRectToSketch(viewport()->rect()); }

// Null until the canvas has been built. The pointer refers into the canvas, so fetch it again
// after a rebuild.
const QImage* CKRVView::BackBuffer() const {
    return canvas_.back ? &canvas_.back->Image() : nullptr;
}

// The part outside the client area is dropped, since scrolling draws what it uncovers. Damage is
// kept as one bounding box: 0 to 10 joined with 50 to 60 makes 0 to 60. Without paintNow the
// drawing waits for paintEvent.
void CKRVView::UpdateDirtyRect(const ShortRect& rect, bool paintNow) {
    ShortRect r = Intersect(rect, ClientRectInSketch());
    if (IsEmpty(r)) return;
    const QRect device = SketchRectToDevice(r);
    viewport()->update(device);
    pending_ = Union(pending_, r);
    if (!paintNow) return;
    RenderPending();
    // Now means on the screen too: engine loops that animate (mark pulses, Undo All) do not
    // return to the event loop between their frames.
    if (!inPaint_ && viewport()->isVisible()) viewport()->repaint(device);
}

void CKRVView::RenderPending() {
    SketchRecord* sketch = GetSketch();
    if (!sketch || !canvas_.back) return;
    // Clipped again, because the origin or the size may have changed since the damage was
    // collected.
    ShortRect r = Intersect(pending_, ClientRectInSketch());
    if (IsEmpty(r)) return;
    SketchCurrentScope scope(sketch);
    // Renderers cut long and dashed lines to the pass's rectangle; cut to the whole client
    // instead, every pass draws the same line and a part repainted matches the rest. Only the
    // part itself is erased and drawn into.
    ShortRect client;
    PortClientRectLogical(&canvas_, &client);
    canvas_.updateRect = {client.left, client.top, client.right, client.bottom};
    lastPainted_ = r;
    PortBeginDrawPass(&canvas_, &r, nullptr);
    SketchPaintWindow(&canvas_, &r);
    // Clears all of the pending area, including any part the clip above cut off.
    pending_ = kShortRectEmpty;
    PortEndDrawPass(&canvas_, &r);
    doc_->NotePainted();
}

// Three cases. No rect rebuilds the canvas and marks the client area invalid in the engine; whole
// does so even when a rect is given, and erases the traces too; a rect alone just has Qt copy that
// part of the existing buffer again. With flush the engine's damage is worked off now instead of
// in the next paintEvent.
void CKRVView::InvalidateSketchRect(const ShortRect* rect, bool flush, bool whole) {
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    if (!rect || whole) {
        SketchCurrentScope scope(sketch);
        RebuildCanvas();
        ShortRect all = ClientRectInSketch();
        // Takes no sketch argument and acts on the current one, so the scope above must already be
        // open.
        SketchInvalidateRect(&all);
        if (whole) SketchEraseTraces(sketch);
        viewport()->update();
    } else if (!IsEmpty(*rect)) {
        viewport()->update(SketchRectToDevice(*rect).intersected(viewport()->rect()));
    }
    if (flush) {
        SketchCurrentScope scope(sketch);
        PortFlushSketchUpdate(true);
    }
}

// Recomputes both bars from the document's scroll range, then takes the origin back from the
// positions they were given.
void CKRVView::UpdateScrollBars() {
    SketchRecord* sketch = GetSketch();
    const QRect range = doc_->ScrollRange();
    const int w = viewport()->width(), h = viewport()->height();
    auto apply = [this](QScrollBar* bar, const ViewScrollBar& b) {
        // setRange and setValue can call scrollContentsBy; the flag makes that call return at
        // once, as the caller sets the origin itself.
        settingBars_ = true;
        // Qt's maximum is the last scroll position, not the end of the content. Content 0 to 1000
        // with a page of 300 gives a range of 0 to 700; content of 200 would give -100, which max
        // turns into 0.
        bar->setRange(b.minimum, std::max(b.minimum, b.maximum - b.page));
        bar->setPageStep(b.page);
        bar->setValue(b.position);
        settingBars_ = false;
    };
    ViewScrollBar hb = ViewScrollBarFor(range.left(), range.left() + range.width(), originX_, w);
    ViewScrollBar vb = ViewScrollBarFor(range.top(), range.top() + range.height(), originY_, h);
    apply(horizontalScrollBar(), hb);
    apply(verticalScrollBar(), vb);
    SetOrigin(hb.position, vb.position);
    // Views of one sketch share visibleRect, so just the active view writes it. At zoom 1,
    // position 40 and width 300 give left 40 and right 340.
    if (sketch && doc_->GetActiveView() == this) {
        sketch->visibleRect = {S16(ViewClamp(hb.position / ZoomX())),
                               S16(ViewClamp(vb.position / ZoomY())),
                               S16(ViewClamp((hb.position + w) / ZoomX())),
                               S16(ViewClamp((vb.position + h) / ZoomY()))};
    }
}

// False means that visibleRect was left as it was, since this is not the active view or there is
// no sketch.
bool CKRVView::RefreshVisibleRect() {
    SketchRecord* sketch = GetSketch();
    if (!sketch || doc_->GetActiveView() != this) return false;
    sketch->visibleRect = ClientRectInSketch();
    return true;
}

// Brings the view to the top-left corner of the sketch's visibleRect. With scroll set and buffers
// present their pixels are shifted and reused; otherwise the canvas is rebuilt at the new origin.
void CKRVView::ScrollToSketchOrigin(bool scroll) {
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    if (zoomX_ == 0) zoomX_ = zoomY_ = 1.0; // no container zooms us on this platform
    // Both targets are read before anything moves, because moving the bars writes visibleRect
    // again, after the horizontal bar still with the old vertical position.
    const int x = ViewClamp(sketch->visibleRect.left * ZoomX());
    const int y = ViewClamp(sketch->visibleRect.top * ZoomY());
    // Contents move against the origin: going from 100 to 140 gives dx -40, and ScrollContents
    // gets 140 back as 100 - (-40).
    const int dx = originX_ - x, dy = originY_ - y;
    if (scroll && canvas_.back) {
        ScrollContents(dx, dy);
    } else {
        SetOrigin(x, y);
        UpdateScrollBars();
        InvalidateSketchRect(nullptr, false, false);
    }
    SketchCurrentScope scope(sketch);
    PortFlushSketchUpdate(scroll);
}

// Runs once the frame is shown. A view must be the active one for UpdateScrollBars to record
// visibleRect, so the first view claims that place before anything else.
void CKRVView::OnInitialUpdate() {
    if (!doc_->GetActiveView()) doc_->SetActiveView(this);
    SketchRecord* sketch = GetSketch();
    if (sketch) {
        SketchCurrentScope scope(sketch);
        ScrollToSketchOrigin(false);
        UpdateScrollBars();
        InvalidateSketchRect(nullptr, false, false);
        SketchRecomputeAll(0);
    }
    // Set last, so resize and palette events that arrive during creation do no drawing of their
    // own.
    initialised_ = true;
}

void CKRVView::SyncOriginFromBars() {
    SketchRecord* sketch = GetSketch();
    SetOrigin(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (sketch && doc_->GetActiveView() == this) RefreshVisibleRect();
}

// Qt calls this after a bar's value has changed. The pixels still valid are shifted and the
// uncovered strips drawn; where shifting is not possible everything is drawn again.
void CKRVView::scrollContentsBy(int dx, int dy) {
    if (settingBars_) return;
    // The bars have moved already; the contents follow by what they moved.
    SketchRecord* sketch = GetSketch();
    // The distance is measured from the canvas's own origin before and after, since the buffers
    // may move by a different amount than the dx and dy Qt reports.
    const int oldBufferX = canvas_.scrollX, oldBufferY = canvas_.scrollY;
    SyncOriginFromBars();
    if (!sketch || !canvas_.back) {
        InvalidateSketchRect(nullptr, true, false);
        return;
    }
    // The buffers move by whole sketch pixels; what they uncover is drawn again.
    const int bdx = oldBufferX - canvas_.scrollX, bdy = oldBufferY - canvas_.scrollY;
    const DrawRect& size = canvas_.bufferRect;
    // A move by the full buffer width or height leaves no pixels worth keeping.
    if (std::abs(bdx) >= size.Width() || std::abs(bdy) >= size.Height()) {
        InvalidateSketchRect(nullptr, true, false);
        return;
    }
    // SyncOriginFromBars has already moved the canvas's origin. It is put back so that
    // CanvasScrollBuffers starts from the position the pixels were drawn at.
    CanvasSetScrollOrigin(&canvas_, oldBufferX, oldBufferY);
    CanvasScrollBuffers(&canvas_, bdx, bdy);
    if (!ViewWholePixels(bdx, canvas_.pixelRatio) || !ViewWholePixels(bdy, canvas_.pixelRatio)) {
        // At a fractional pixel ratio the move falls between the buffer's pixels: it is drawn
        // again whole (the traces moved by the nearest pixel).
        InvalidateSketchRect(nullptr, true, false);
        return;
    }
    viewport()->scroll(dx, dy);
    PortScrollCanvas(sketch, &canvas_, bdx, bdy);
}

void CKRVView::ScrollContents(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    // Moving the bars by the difference runs the scroll above.
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const int x = originX_ - dx, y = originY_ - dy;
    // The range is widened first, because setValue would clamp a target outside it. The flag is
    // down again before setValue, whose scrollContentsBy call does the real work; a diagonal move
    // therefore scrolls twice, horizontally and then vertically.
    settingBars_ = true;
    h->setRange(std::min(h->minimum(), x), std::max(h->maximum(), x));
    v->setRange(std::min(v->minimum(), y), std::max(v->maximum(), y));
    settingBars_ = false;
    h->setValue(x);
    v->setValue(y);
}

// Qt emits actionTriggered when the slider position is chosen but not yet taken as the value, so a
// new position set here replaces the one clamped to the range. Page steps and drags keep Qt's
// limits.
void CKRVView::OnBarAction(QScrollBar* bar, int action) {
    if (action != QAbstractSlider::SliderSingleStepAdd &&
        action != QAbstractSlider::SliderSingleStepSub)
        return;
    const int target =
        bar->value() + (action == QAbstractSlider::SliderSingleStepAdd ? 1 : -1) * kViewLineStep;
    settingBars_ = true;
    if (target < bar->minimum()) bar->setMinimum(target);
    if (target > bar->maximum()) bar->setMaximum(target);
    settingBars_ = false;
    bar->setSliderPosition(target);
}

void CKRVView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Before OnInitialUpdate there is nothing to adjust: it sets up the bars and the canvas
    // itself.
    if (!initialised_ || !GetSketch()) return;
    UpdateScrollBars();
    InvalidateSketchRect(nullptr, true, false);
    doc_->UpdatePageWindowSize(this);
}

void CKRVView::paintEvent(QPaintEvent* event) {
    SketchRecord* sketch = GetSketch();
    QPainter p(viewport());
    if (!sketch || !canvas_.back) {
        p.fillRect(event->rect(), palette().base());
        return;
    }
    // While this is set UpdateDirtyRect does not call repaint(), which Qt does not allow from
    // inside a paint event; the flush below asks for painting at once.
    inPaint_ = true;
    // A window moved to a screen of another density: the buffers are made again for its pixels.
    if (viewport()->devicePixelRatioF() != canvas_.pixelRatio)
        InvalidateSketchRect(nullptr, false, false);
    {
        SketchCurrentScope scope(sketch);
        if (!IsEmpty(sketch->invalidRect)) PortFlushSketchUpdate(true);
    }
    // Catches damage that was gathered without paintNow, so the buffer is up to date before it is
    // copied.
    if (!IsEmpty(pending_)) RenderPending();
    const QRect r = event->rect().adjusted(-1, -1, 1, 1).intersected(viewport()->rect());
    // Tested again because the canvas may have been rebuilt since the first test.
    if (canvas_.back) {
        const QImage& image = canvas_.back->Image();
        // At a ratio of 1.5, x 10 and width 20 on the widget are read from x 15 and width 30 of
        // the buffer.
        const double ratio = canvas_.back->PixelRatio();
        if (ratio == 1.0)
            p.drawImage(r.topLeft(), image, r);
        else // the source rectangle is in the buffer's own pixels
            p.drawImage(
                QRectF(r), image,
                QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    inPaint_ = false;
}

void CKRVView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    doc_->SetActiveView(this);
    doc_->ActivateSketch(true);
    // The caret follows the active view of the edited sketch.
    SketchRecord* sketch = GetSketch();
    // A sketch shown in several views has one caret. If it sits on another device it moves here
    // and the caption's area is redrawn; a caret already here is left alone.
    if (sketch && sketch->captionEditor && MfsCaretDevice() != window_) {
        SketchCurrentScope scope(sketch);
        MfsCaretDCSet(sketch->captionEditor, window_);
        SketchInvalidateRect(&sketch->captionEditRect);
        PortFlushSketchUpdate(false);
    }
}

// Drawn by XOR, so a second call with the same ends takes the line away again; the calls have to
// come in pairs.
void CKRVView::InvertCaretLine(int x0, int y0, int x1, int y1) {
    if (!canvas_.back) return;
    PortDeviceXorLine(canvas_.back->TextDevice(), x0, y0, x1, y1);
    // The ends may come in either order. A line from (5,10) to (5,22) gives {4,9,7,24}: one pixel
    // of margin all round, with right and bottom exclusive.
    const ShortRect r{int16_t(std::min(x0, x1) - 1), int16_t(std::min(y0, y1) - 1),
                      int16_t(std::max(x0, x1) + 2), int16_t(std::max(y0, y1) + 2)};
    viewport()->update(SketchRectToDevice(r).adjusted(-1, -1, 1, 1));
}

void CKRVView::contextMenuEvent(QContextMenuEvent* event) {
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame || !frame->Menus() || !doc_) return;
    doc_->ActivateSketch(true);
    event->accept();
    SketchRecord* sketch = GetSketch();
    // A menu opened from the keyboard has no clicked point to test, so the background's commands
    // are shown directly.
    if (event->reason() != QContextMenuEvent::Mouse || !sketch) {
        frame->Menus()->ShowCommandPopup(event->globalPos(), true, false);
        return;
    }
    // The engine hit-tests the press, selects what was clicked and asks for the pop-up of the
    // commands allowed there (Properties among them on an object).
    const ShortPoint point = SketchPointAt(viewport()->mapFromGlobal(event->globalPos()));
    uint8_t modifiers = PointerContext;
    if (event->modifiers() & Qt::ShiftModifier) modifiers |= PointerShift;
    {
        SketchCurrentScope scope(sketch);
        // The move brings the engine's pointer to this point before the press is reported. The
        // engine's request for the menu comes back through KrvShell::CommandPopup.
        PointerMouseMove(0, point);
        PointerMouseDown(modifiers, point);
    }
    PortPumpEngine(0);
}

// Rounds to the nearest device pixel before converting, so 10.6 counts as 11.
ShortPoint CKRVView::SketchPointAt(QPointF device) const {
    const QPoint p = DeviceToSketchPoint(device.toPoint());
    return {S16(p.x()), S16(p.y())};
}

bool CKRVView::IgnoringHeldClick() const {
    return doc_->IgnoreNextClick() && (QGuiApplication::mouseButtons() & Qt::LeftButton);
}

// Takes a left press through activation, the checks for clicks that do not count, capture and then
// the engine. A middle press with the toolbox hidden goes on to the base class.
void CKRVView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        // The next tool of the toolbox group, while the toolbox shows.
        CMainFrame* frame = CMainFrame::Instance();
        if (frame && frame->Toolbox() && frame->Toolbox()->isVisible()) {
            KeysCommand(KeyRight, true);
            frame->Toolbox()->Sync();
            event->accept();
            return;
        }
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    // A press whose release went elsewhere (to a window it opened) ends in its own view: its
    // objects must not be dragged in this one.
    if (gCapturing && gCapturing != this) gCapturing->EndTracking();
    // A press in a view that is not in front brings its sketch forward first.
    if (doc_->GetActiveView() != this || FrontSketch != sketch) {
        doc_->SetActiveView(this);
        doc_->ActivateSketch(true);
    }
    // The click that activated the window only activates it; the one that closed a menu is
    // not a click in the sketch either.
    if (doc_->ActivationClick()) {
        // Returns before gCapturing is set, so the engine sees no press and this view does not
        // hold the pointer.
        doc_->SetActivationClick(false);
        SetToolCursor();
        return;
    }
    if (doc_->IgnoreNextClick()) {
        doc_->SetIgnoreNextClick(false);
        SetToolCursor();
    }
    // Qt keeps the pointer on the pressed widget until the release: that is the capture.
    gCapturing = this;
    uint8_t modifiers = 0;
    if (event->modifiers() & Qt::AltModifier) {
        modifiers = PointerAlt;
        tracking_ = true;
    }
    // With ToolInformation current the press is captured but not passed to the pointer code.
    if (ToolCurrentKind() != ToolInformation) {
        if (event->modifiers() & Qt::ShiftModifier) modifiers |= PointerShift;
        const ShortPoint point = SketchPointAt(event->position());
        {
            SketchCurrentScope scope(sketch);
            PointerMouseMove(modifiers, point);
            PointerMouseDown(modifiers, point);
        }
        PortPumpEngine(0);
        lastPressTime_ = QDateTime::currentMSecsSinceEpoch();
        lastPress_ = point;
    }
    SetToolCursor();
}

void CKRVView::mouseMoveEvent(QMouseEvent* event) {
    SketchRecord* sketch = GetSketch();
    if (IgnoringHeldClick()) {
        SetToolCursor();
        return;
    }
    // A sketch that is not in front gets no hover or drag reports.
    if (!sketch || sketch != FrontSketch) return;
    if (ToolCurrentKind() != ToolInformation) {
        uint8_t modifiers = 0;
        if (event->modifiers() & Qt::ShiftModifier) modifiers |= PointerShift;
        // Alt is read from the keyboard's present state, while Shift is taken as the event
        // recorded it.
        if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) modifiers |= PointerAlt;
        SketchCurrentScope scope(sketch);
        PointerMouseMove(modifiers, SketchPointAt(event->position()));
        PortFlushSketchUpdate(true);
    }
    SetToolCursor();
}

void CKRVView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    SketchRecord* sketch = GetSketch();
    const ShortPoint point = SketchPointAt(event->position());
    // Tracking and capture end before the early returns below, so no path leaves this view holding
    // a button that is up.
    tracking_ = false;
    if (gCapturing == this) gCapturing = nullptr;
    if (!sketch) return;
    if (doc_->IgnoreNextClick() || doc_->ActivationClick()) {
        // The release of an ignored click is only a move.
        doc_->SetIgnoreNextClick(false);
        doc_->SetActivationClick(false);
        // No MouseTrackUp on this path, since the press it would end is not to count.
        if (sketch == FrontSketch && ToolCurrentKind() != ToolInformation) {
            SketchCurrentScope scope(sketch);
            PointerMouseMove(0, point);
            PortFlushSketchUpdate(true);
        }
        SetToolCursor();
        return;
    }
    {
        SketchCurrentScope scope(sketch);
        MouseTrackUp((event->modifiers() & Qt::ShiftModifier) ? PointerShift : 0, point);
        PortFlushSketchUpdate(true);
    }
    SetToolCursor();
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so the capture
// has to be taken here as well.
void CKRVView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    // The second press of a double click holds the pointer as the first did.
    gCapturing = this;
    {
        SketchCurrentScope scope(sketch);
        MouseDoubleClick((event->modifiers() & Qt::ShiftModifier) ? PointerShift : 0,
                         SketchPointAt(event->position()));
    }
    PortPumpEngine(0);
    SetToolCursor();
}

namespace {
// Ctrl and Alt go into the engine's key code. Shift does not: keyPressEvent hands it to
// KeysCommand separately.
int EngineKeyOf(const QKeyEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    return PortKeyToEngine(PortVirtualKeyOf(event->key()), (m & Qt::ControlModifier) != 0,
                           (m & Qt::AltModifier) != 0);
}
// Relies on the four arrow codes being consecutive, with KeyLeft first and KeyDown last.
bool IsArrow(int code) { return code >= KeyLeft && code <= KeyDown; }
} // namespace

void CKRVView::keyPressEvent(QKeyEvent* event) {
    const int code = EngineKeyOf(event);
    // A held arrow keeps nudging by itself: its repeats carry nothing new.
    if (IsArrow(code) && event->isAutoRepeat()) {
        event->accept();
        return;
    }
    // A repeat whose release came apart from its press is not a new press either.
    if (IsArrow(code) && PortNoteArrowKey(code, true, event->timestamp())) {
        event->accept();
        return;
    }
    bool used = false;
    // A key without an engine code is tried as a character: the first one of its text, from 32 to
    // 255 and without Ctrl. An é (233) is passed on; a euro sign (8364) falls through to the base
    // class.
    if (code != KeyNone) {
        used = KeysCommand(code, (event->modifiers() & Qt::ShiftModifier) != 0);
    } else if (!event->text().isEmpty() && !(event->modifiers() & Qt::ControlModifier)) {
        const QChar c = event->text().at(0);
        if (c.unicode() >= 32 && c.unicode() < 256) used = KeysChar(c.unicode());
    }
    // The scroll area gets keys the engine has no use for and may scroll on them.
    if (!used) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    PortPumpEngine(0);
    SetToolCursor();
}

void CKRVView::keyReleaseEvent(QKeyEvent* event) {
    const int code = EngineKeyOf(event);
    // Some platforms send release and press pairs while a key is held. Those releases are skipped,
    // or the arrow would count as let go.
    if (IsArrow(code) && !event->isAutoRepeat()) PortNoteArrowKey(code, false, event->timestamp());
    QAbstractScrollArea::keyReleaseEvent(event);
}

void CKRVView::focusOutEvent(QFocusEvent* event) {
    // Releases while the focus is elsewhere never arrive.
    PortClearArrowKeys();
    QAbstractScrollArea::focusOutEvent(event);
}

// Called after most input, as the engine may have changed PointerCursor meanwhile. The chosen id
// is also stored as a property, so it can be read back from the viewport.
void CKRVView::SetToolCursor() {
    const ViewCursorId id = ViewCursorFor(PointerCursor, PortWaitCursorWanted(),
                                          GetSketch() != FrontSketch, IgnoringHeldClick());
    viewport()->setCursor(ViewCursor(id));
    viewport()->setProperty("krvCursor", static_cast<int>(id));
}

void CKRVView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The system's colours changed: the canvas is made again and everything drawn anew.
    if (event->type() == QEvent::PaletteChange && initialised_)
        InvalidateSketchRect(nullptr, true, true);
}

CKRVView* CKRVView::Capturing() { return gCapturing; }

// Stands in for a release that will not arrive, as when another view is pressed or the program
// loses activation. Capture is dropped before the engine is called, and the point may lie outside
// the viewport.
void CKRVView::EndTracking() {
    SketchRecord* sketch = GetSketch();
    tracking_ = false;
    if (gCapturing == this) gCapturing = nullptr;
    if (!sketch) return;
    SketchCurrentScope scope(sketch);
    MouseTrackUp(0, SketchPointAt(viewport()->mapFromGlobal(QCursor::pos())));
    PortFlushSketchUpdate(true);
    SetToolCursor();
}

// No mouse event is at hand here, so keys and pointer position are asked for directly. With
// restart both go unused.
void CKRVView::TrackHover(bool restart) {
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    uint8_t modifiers = 0;
    if (keys & Qt::ShiftModifier) modifiers |= PointerShift;
    if (keys & Qt::AltModifier) modifiers |= PointerAlt;
    const ShortPoint point = SketchPointAt(viewport()->mapFromGlobal(QCursor::pos()));
    {
        SketchCurrentScope scope(sketch);
        if (restart)
            ToolTrackRestart();
        else
            PointerMouseMove(modifiers, point);
    }
    SetToolCursor();
}

void CKRVView::wheelEvent(QWheelEvent* event) {
    // Horizontal wheel movement gives 0 here and goes on to the scroll area, as does any wheel
    // turn while the toolbox is hidden.
    const int delta = event->angleDelta().y();
    CMainFrame* frame = CMainFrame::Instance();
    if (frame && frame->Toolbox() && frame->Toolbox()->isVisible() && delta != 0) {
        // Each step begun up is the previous top-level tool, each one down the next.
        const int notches = wheel_.Add(delta);
        // Two notches up send KeyUp twice; three down, counted as -3, send KeyDown three times.
        for (int n = notches; n != 0; n += n > 0 ? -1 : 1)
            KeysCommand(n > 0 ? KeyUp : KeyDown, true);
        if (notches) frame->Toolbox()->Sync();
        SetToolCursor();
        // Accepted even when the turn has not yet made a full notch, so the sketch does not scroll
        // in between.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}
