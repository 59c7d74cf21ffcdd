#pragma once
// A person's input on a sketch view, sent to the real widget.
#include "shell/app/krv_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>

namespace shelltest {

// The device point of the sketch pixel (x, y) in the view.
inline QPoint DevicePoint(const CKRVView* view, int x, int y) {
    return view->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
        .topLeft();
}

// A double click as the window system delivers one: press, release, the double-click press,
// release.
inline void DoubleClick(QWidget* surface, QPoint at) {
    QTest::mousePress(surface, Qt::LeftButton, {}, at);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), surface->mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &dbl);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, at);
}

} // namespace shelltest
