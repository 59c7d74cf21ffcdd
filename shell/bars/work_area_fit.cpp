/*
 * Stretches or shrinks the subwindows of an MDI area that touch its lower or right edge when its
 * viewport changes size, and moves single windows into the visible part. The filter compares the
 * main window's size with the one seen at the previous resize: equal sizes mean that only the
 * inside layout changed.
 */
#include "shell/bars/work_area_fit.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <algorithm>

namespace {

class FitToArea : public QObject {
public:
    explicit FitToArea(QMdiArea* area) : QObject(area), area_(area) {
        frameSize_ = area->window()->size();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Resize) return false;
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QSize frame = area_->window()->size();
        const bool barChanged = frame == frameSize_;
        frameSize_ = frame;
        const QSize before = resize->oldSize(), now = resize->size();
        if (!barChanged || !before.isValid()) return false;
        for (QMdiSubWindow* w : area_->subWindowList()) {
            if (w->isHidden() || w->isMaximized() || w->isMinimized()) continue;
            QRect g = w->geometry();
            // QRect::bottom() is the last row inside, hence the - 1: when the viewport goes from
            // 600 to 560 rows, a bottom of 599 becomes 559.
            if (g.bottom() == before.height() - 1) g.setBottom(now.height() - 1);
            if (g.right() == before.width() - 1) g.setRight(now.width() - 1);
            const QSize least = w->minimumSizeHint();
            if (g != w->geometry() && g.width() >= least.width() && g.height() >= least.height())
                w->setGeometry(g);
        }
        return false;
    }

private:
    QMdiArea* area_;
    QSize frameSize_;
};

} // namespace

void KrvKeepWindowsFitted(QMdiArea* area) {
    area->viewport()->installEventFilter(new FitToArea(area));
}

void KrvPlaceInsideArea(QMdiArea* area, QMdiSubWindow* window) {
    if (window->isMaximized() || window->isMinimized()) return;
    const QSize visible = area->viewport()->size();
    QRect g = window->geometry();
    if (QRect(QPoint(0, 0), visible).contains(g)) return;
    // Shrinking comes first: std::clamp needs an upper bound of at least 0 here, which a window
    // larger than the viewport would break.
    g.setSize(g.size().boundedTo(visible));
    g.moveTo(std::clamp(g.left(), 0, visible.width() - g.width()),
             std::clamp(g.top(), 0, visible.height() - g.height()));
    window->setGeometry(g);
}
