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
#include "platform/qt/draw_image.h"
#include "platform/qt/port_keys.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
ShortRect Intersect(const ShortRect& a, const ShortRect& b) {
    ShortRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return r;
}
bool IsEmpty(const ShortRect& r) { return r.left >= r.right || r.top >= r.bottom; }
ShortRect Union(const ShortRect& a, const ShortRect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
int16_t S16(int v) { return static_cast<int16_t>(v); }
} // namespace

CKRVView::CKRVView(CBrenmarkDoc* document, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(document) {
    setObjectName("KrvView");
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Hover reports drive the hints and the cursor.
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(kViewLineStep);
    verticalScrollBar()->setSingleStep(kViewLineStep);
    doc_->AddView(this);
}

CKRVView::~CKRVView() {
    doc_->RemoveView(this);
    PortReleaseCanvasBuffers(&canvas_, nullptr);
}

SketchRecord* CKRVView::GetSketch() const { return doc_->GetActiveSketch(); }

QPoint CKRVView::DeviceToSketchPoint(QPoint d) const {
    return {ViewDeviceToSketch(d.x(), zoomX_, canvas_.scrollX),
            ViewDeviceToSketch(d.y(), zoomY_, canvas_.scrollY)};
}

ShortRect CKRVView::DeviceRectToSketch(const QRect& d) const {
    return {S16(ViewDeviceToSketch(d.left(), zoomX_, canvas_.scrollX)),
            S16(ViewDeviceToSketch(d.top(), zoomY_, canvas_.scrollY)),
            S16(ViewDeviceToSketch(d.left() + d.width(), zoomX_, canvas_.scrollX)),
            S16(ViewDeviceToSketch(d.top() + d.height(), zoomY_, canvas_.scrollY))};
}

QRect CKRVView::SketchRectToDevice(const ShortRect& s) const {
    const int l = ViewSketchToDevice(s.left, zoomX_, canvas_.scrollX);
    const int t = ViewSketchToDevice(s.top, zoomY_, canvas_.scrollY);
    const int r = ViewSketchToDevice(s.right, zoomX_, canvas_.scrollX);
    const int b = ViewSketchToDevice(s.bottom, zoomY_, canvas_.scrollY);
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

ShortRect CKRVView::ClientRectInSketch() const { return DeviceRectToSketch(viewport()->rect()); }

const QImage* CKRVView::BackBuffer() const {
    return canvas_.back ? &canvas_.back->Image() : nullptr;
}

void CKRVView::UpdateDirtyRect(const ShortRect& rect, bool paintNow) {
    ShortRect r = Intersect(rect, ClientRectInSketch());
    if (IsEmpty(r)) return;
    viewport()->update(SketchRectToDevice(r));
    pending_ = Union(pending_, r);
    if (paintNow) RenderPending();
}

void CKRVView::RenderPending() {
    SketchRecord* sketch = GetSketch();
    if (!sketch || !canvas_.back) return;
    ShortRect r = Intersect(pending_, ClientRectInSketch());
    if (IsEmpty(r)) return;
    SketchCurrentScope scope(sketch);
    canvas_.updateRect = {r.left, r.top, r.right, r.bottom};
    PortBeginDrawPass(&canvas_, &r, nullptr);
    SketchPaintWindow(&canvas_, &r);
    pending_ = kShortRectEmpty;
    PortEndDrawPass(&canvas_, &r);
    doc_->NotePainted();
}

void CKRVView::InvalidateSketchRect(const ShortRect* rect, bool flush, bool whole) {
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    if (!rect || whole) {
        SketchCurrentScope scope(sketch);
        canvas_.clientRect = {0, 0, viewport()->width(), viewport()->height()};
        PortBeginCanvas(&canvas_);
        CanvasSetScrollOrigin(&canvas_, canvas_.scrollX, canvas_.scrollY);
        ShortRect all = ClientRectInSketch();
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

void CKRVView::UpdateScrollBars() {
    SketchRecord* sketch = GetSketch();
    const QRect range = doc_->ScrollRange();
    const int w = viewport()->width(), h = viewport()->height();
    auto apply = [this](QScrollBar* bar, const ViewScrollBar& b) {
        settingBars_ = true;
        bar->setRange(b.minimum, std::max(b.minimum, b.maximum - b.page));
        bar->setPageStep(b.page);
        bar->setValue(b.position);
        settingBars_ = false;
    };
    ViewScrollBar hb =
        ViewScrollBarFor(range.left(), range.left() + range.width(), canvas_.scrollX, w);
    ViewScrollBar vb =
        ViewScrollBarFor(range.top(), range.top() + range.height(), canvas_.scrollY, h);
    apply(horizontalScrollBar(), hb);
    apply(verticalScrollBar(), vb);
    CanvasSetScrollOrigin(&canvas_, hb.position, vb.position);
    if (sketch && doc_->GetActiveView() == this) {
        sketch->visibleRect = {S16(ViewClamp(hb.position / ZoomX())),
                               S16(ViewClamp(vb.position / ZoomY())),
                               S16(ViewClamp((hb.position + w) / ZoomX())),
                               S16(ViewClamp((vb.position + h) / ZoomY()))};
    }
}

bool CKRVView::RefreshVisibleRect() {
    SketchRecord* sketch = GetSketch();
    if (!sketch || doc_->GetActiveView() != this) return false;
    sketch->visibleRect = ClientRectInSketch();
    return true;
}

void CKRVView::ScrollToSketchOrigin(bool scroll) {
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    if (zoomX_ == 0) zoomX_ = zoomY_ = 1.0; // no container zooms us on this platform
    const int x = ViewClamp(sketch->visibleRect.left * ZoomX());
    const int y = ViewClamp(sketch->visibleRect.top * ZoomY());
    CanvasSetScrollOrigin(&canvas_, x, y);
    UpdateScrollBars();
    InvalidateSketchRect(nullptr, false, false);
    SketchCurrentScope scope(sketch);
    PortFlushSketchUpdate(scroll);
}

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
    initialised_ = true;
}

void CKRVView::SyncOriginFromBars() {
    SketchRecord* sketch = GetSketch();
    CanvasSetScrollOrigin(&canvas_, horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (sketch && doc_->GetActiveView() == this) RefreshVisibleRect();
}

void CKRVView::scrollContentsBy(int, int) {
    if (settingBars_) return;
    // The whole client is drawn again from the new origin: simple and exact at any zoom.
    SyncOriginFromBars();
    InvalidateSketchRect(nullptr, true, false);
}

void CKRVView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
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
    inPaint_ = true;
    {
        SketchCurrentScope scope(sketch);
        if (!IsEmpty(sketch->invalidRect)) PortFlushSketchUpdate(true);
    }
    if (!IsEmpty(pending_)) RenderPending();
    const QRect r = event->rect().adjusted(-1, -1, 1, 1).intersected(viewport()->rect());
    p.drawImage(r.topLeft(), canvas_.back->Image(), r);
    inPaint_ = false;
}

void CKRVView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    doc_->SetActiveView(this);
    doc_->ActivateSketch(true);
}

void CKRVView::contextMenuEvent(QContextMenuEvent* event) {
    CMainFrame* frame = CMainFrame::Instance();
    if (!frame || !frame->Menus() || !doc_) return;
    // Until presses are hit-tested by the engine (which then asks for the pop-up itself), a
    // right click offers the background's commands.
    doc_->ActivateSketch(true);
    frame->Menus()->ShowCommandPopup(event->globalPos(), true, false);
    event->accept();
}

ShortPoint CKRVView::SketchPointAt(QPointF device) const {
    const QPoint p = DeviceToSketchPoint(device.toPoint());
    return {S16(p.x()), S16(p.y())};
}

void CKRVView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    // A press in a view that is not in front brings its sketch forward first.
    if (doc_->GetActiveView() != this || FrontSketch != sketch) {
        doc_->SetActiveView(this);
        doc_->ActivateSketch(true);
    }
    // Qt keeps the pointer on the pressed widget until the release: that is the capture.
    uint8_t modifiers = 0;
    if (event->modifiers() & Qt::AltModifier) {
        modifiers = PointerAlt;
        tracking_ = true;
    }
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
    if (!sketch || sketch != FrontSketch) return;
    if (ToolCurrentKind() != ToolInformation) {
        uint8_t modifiers = 0;
        if (event->modifiers() & Qt::ShiftModifier) modifiers |= PointerShift;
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
    tracking_ = false;
    if (!sketch) return;
    {
        SketchCurrentScope scope(sketch);
        MouseTrackUp((event->modifiers() & Qt::ShiftModifier) ? PointerShift : 0, point);
        PortFlushSketchUpdate(true);
    }
    SetToolCursor();
}

void CKRVView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    SketchRecord* sketch = GetSketch();
    if (!sketch) return;
    {
        SketchCurrentScope scope(sketch);
        MouseDoubleClick((event->modifiers() & Qt::ShiftModifier) ? PointerShift : 0,
                         SketchPointAt(event->position()));
    }
    PortPumpEngine(0);
    SetToolCursor();
}

namespace {
int EngineKeyOf(const QKeyEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    return PortKeyToEngineCode(PortVirtualKeyOf(event->key()), (m & Qt::ControlModifier) != 0,
                               (m & Qt::AltModifier) != 0);
}
bool IsArrow(int code) { return code >= KeyLeft && code <= KeyDown; }
} // namespace

void CKRVView::keyPressEvent(QKeyEvent* event) {
    const int code = EngineKeyOf(event);
    // A held arrow keeps nudging by itself: its repeats carry nothing new.
    if (IsArrow(code) && event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (IsArrow(code)) PortNoteArrowKey(code, true);
    bool used = false;
    if (code != KeyNone) {
        used = KeysCommand(code, (event->modifiers() & Qt::ShiftModifier) != 0);
    } else if (!event->text().isEmpty() && !(event->modifiers() & Qt::ControlModifier)) {
        const QChar c = event->text().at(0);
        if (c.unicode() >= 32 && c.unicode() < 256) used = KeysChar(c.unicode());
    }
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
    if (IsArrow(code) && !event->isAutoRepeat()) {
        PortNoteArrowKey(code, false);
        // The nudge ends at the next clock frame; let that be now.
        if (KeysActionRunning() && GetSketch()) {
            SketchCurrentScope scope(GetSketch());
            MotionClockTick(1);
        }
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void CKRVView::focusOutEvent(QFocusEvent* event) {
    // Releases while the focus is elsewhere never arrive.
    PortClearArrowKeys();
    QAbstractScrollArea::focusOutEvent(event);
}

void CKRVView::SetToolCursor() {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (PointerCursor) {
    case CursorDraggable:
        shape = Qt::OpenHandCursor;
        break;
    case CursorCurveEnd:
    case CursorRescaleHorizontal:
        shape = Qt::SizeHorCursor;
        break;
    case CursorRescaleVertical:
        shape = Qt::SizeVerCursor;
        break;
    case CursorButton:
        shape = Qt::PointingHandCursor;
        break;
    case CursorContextEmpty:
    case CursorContext:
        shape = Qt::WhatsThisCursor;
        break;
    case CursorToolPoint:
    case CursorToolObject:
    case CursorToolPath:
    case CursorToolIntersection:
        shape = Qt::CrossCursor;
        break;
    case CursorTextCreate:
    case CursorTextLabel:
    case CursorTextEdit:
        shape = Qt::IBeamCursor;
        break;
    case CursorOverLabel:
        shape = Qt::PointingHandCursor;
        break;
    case CursorAltHeld:
    case CursorScrolling:
        shape = Qt::SizeAllCursor;
        break;
    default:
        break;
    }
    viewport()->setCursor(shape);
}
