#pragma once
// The sketch view: one page of a document, painted from the canvas's back buffer, with scroll
// bars that follow the sketch's content.
#include "engine/core/geometry.h"
#include "platform/qt/canvas.h"
#include "shell/app/view_geometry.h"

#include <QAbstractScrollArea>

class CBrenmarkDoc;
struct SketchRecord;

class CKRVView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CKRVView(CBrenmarkDoc* document, QWidget* parent = nullptr);
    ~CKRVView() override;

    CBrenmarkDoc* GetDocument() const { return doc_; }
    SketchRecord* GetSketch() const;
    ViewCanvasQt* GetCanvas() { return &canvas_; }
    // The editing caret's line, inverted on the back buffer and shown (sketch pixels).
    void InvertCaretLine(int x0, int y0, int x1, int y1);
    ShortPoint SketchPointAt(QPointF device) const;

    // The zoom a container gives an embedded document: none embeds one here, so it is 1.
    double ZoomX() const { return ViewZoom(zoomX_); }
    double ZoomY() const { return ViewZoom(zoomY_); }
    // The device position of the visible area's top-left corner.
    QPoint ScrollOrigin() const { return {originX_, originY_}; }

    // Coordinates, with the clamp rule.
    QPoint DeviceToSketchPoint(QPoint device) const;
    ShortRect DeviceRectToSketch(const QRect& device) const;
    QRect SketchRectToDevice(const ShortRect& sketch) const;
    ShortRect ClientRectInSketch() const;

    // Takes over an update rectangle of the sketch (already inflated and clamped).
    void UpdateDirtyRect(const ShortRect& rect, bool paintNow);
    // rect none or whole: the canvas is rebuilt and everything drawn again.
    void InvalidateSketchRect(const ShortRect* rect, bool flush, bool whole);
    void UpdateScrollBars();
    void ScrollToSketchOrigin(bool scroll);
    bool RefreshVisibleRect();
    void OnInitialUpdate();
    // The back buffer's pixels, at the screen's pixel ratio (tests).
    const QImage* BackBuffer() const;
    // The sketch rectangle the last drawing pass erased and drew into.
    ShortRect LastPaintedRect() const { return lastPainted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    // Moves the contents by (dx, dy) device pixels: the back buffer shifts and only the strips
    // it uncovers are drawn again.
    void ScrollContents(int dx, int dy);
    // Picks the cursor for the tool and what lies under the pointer.
    void SetToolCursor();
    // Reports where the pointer is now to the engine (the idle pass's hover tracking); with
    // restart the tool application replays its last position instead.
    void TrackHover(bool restart);
    // Ends the engine's mouse tracking at the pointer, as a release there would.
    void EndTracking();
    // The view holding the left button's press until its release, or none.
    static CKRVView* Capturing();
    // A press with Alt is being tracked (scrolling).
    bool IsTracking() const { return tracking_; }
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RenderPending();
    void SyncOriginFromBars();
    void SetOrigin(int x, int y);
    void RebuildCanvas();
    // Line steps of the bars are not limited by the range: it grows to hold them.
    void OnBarAction(class QScrollBar* bar, int action);
    bool IgnoringHeldClick() const;

    CBrenmarkDoc* doc_;
    ViewCanvasQt canvas_;
    PortDevice* window_ = nullptr; // the view's window device: where the caret is drawn
    double zoomX_ = 0, zoomY_ = 0;
    int originX_ = 0, originY_ = 0; // device scroll origin
    ViewWheelAccumulator wheel_;
    ShortRect pending_ = kShortRectEmpty;
    ShortRect lastPainted_ = kShortRectEmpty;
    bool initialised_ = false;
    bool inPaint_ = false;
    bool settingBars_ = false;
    // Set by a press with Alt held, until the release.
    bool tracking_ = false;
    qint64 lastPressTime_ = 0;
    ShortPoint lastPress_ = {0, 0};
};
