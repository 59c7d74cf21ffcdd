/*
 * Measures a document's scroll range in HIMETRIC and paints its active sketch over that range into
 * an image. OnGetExtent and OnDraw each read the range afresh and keep its size in extent_, so
 * ItemExtent reflects whichever got that far last. Drawing uses one canvas that the item keeps
 * between calls and releases in its destructor.
 */
#include "shell/app/brenmark_item.h"

#include "engine/core/paint.h"
#include "engine/core/sketch.h"
#include "platform/qt/draw_image.h"
#include "shell/app/krv_doc.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
int Rounded(double v) { return int(std::floor(v + 0.5)); }

void ScreenPpi(int* x, int* y) {
    QScreen* s = QGuiApplication::primaryScreen();
    *x = s ? Rounded(s->logicalDotsPerInchX()) : 96;
    *y = s ? Rounded(s->logicalDotsPerInchY()) : 96;
}
} // namespace

CBrenmarkItem::CBrenmarkItem(CBrenmarkDoc* document) : doc_(document) {}

CBrenmarkItem::~CBrenmarkItem() { PortReleaseCanvasBuffers(&canvas_, nullptr); }

// Rounding to whole pixels first shows in the result: 33 units at 96 ppi are 31.68, so 32 pixels,
// so 847 HIMETRIC, not 838.
QSize CBrenmarkItem::HimetricExtent(QSize logical, int ppiX, int ppiY) {
    if (ppiX <= 0 || ppiY <= 0) return {};
    const int dx = Rounded(logical.width() * ppiX / 100.0);
    const int dy = Rounded(logical.height() * ppiY / 100.0);
    return {Rounded(dx * 2540.0 / ppiX), Rounded(dy * 2540.0 / ppiY)};
}

bool CBrenmarkItem::OnGetExtent(int aspect, QSize* size) {
    if (aspect != AspectContent || !doc_) return false;
    extent_ = doc_->ScrollRange().size();
    int px, py;
    ScreenPpi(&px, &py);
    *size = HimetricExtent(extent_, px, py);
    return true;
}

bool CBrenmarkItem::OnDraw(QImage* picture) {
    if (!doc_ || !picture) return false;
    const QRect range = doc_->ScrollRange();
    extent_ = range.size();
    SketchRecord* page = doc_->GetActiveSketch();
    if (!page || range.isEmpty()) return false;
    canvas_.clientRect = {0, 0, range.width(), range.height()};
    PortBeginCanvas(&canvas_);
    if (!canvas_.back) return false;
    CanvasSetScrollOrigin(&canvas_, range.left(), range.top());
    {
        SketchCurrentScope scope(page);
        PortPickHighlightColor(page, &canvas_);
        // The clip box widened by one unit on each side.
        const ShortRect r = {int16_t(range.left() - 1), int16_t(range.top() - 1),
                             int16_t(range.right() + 2), int16_t(range.bottom() + 2)};
        // QRect::right() is left + width - 1, so adding 2 passes the outer edge by one: left 0 and
        // width 100 give -1 to 101.
        canvas_.updateRect = {r.left, r.top, r.right, r.bottom};
        PortBeginDrawPass(&canvas_, &r, nullptr);
        SketchPaintWindow(&canvas_, &r);
        PortEndDrawPass(&canvas_, &r);
    }
    // Flushed before the image is read; copy() then gives the caller pixels the next draw cannot
    // change.
    canvas_.back->Flush();
    *picture = canvas_.back->Image().copy();
    return true;
}
