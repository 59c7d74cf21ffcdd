#pragma once
// What the benchmarks on a real sketch view share: a main window with a new document, the
// sketch filled in, and mouse events sent to the view as a person's drag sends them.
#include "engine/core/paint.h"
#include "engine/core/sketch.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "platform/qt/port_sketch.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <memory>

namespace benchsupport {

struct ViewSession {
    std::unique_ptr<CMainFrame> frame = std::make_unique<CMainFrame>(false);
    CBrenmarkDoc* doc = nullptr;
    CKRVView* view = nullptr;

    // A window of the size with a new document; view is none when it could not be had.
    explicit ViewSession(QSize size) {
        frame->resize(size);
        frame->show();
        doc = frame->OnFileNew();
        view = doc ? doc->GetActiveView() : nullptr;
    }
    // Fills the sketch (populate runs with it current), recomputes it and paints the view.
    template <typename F> void Fill(F populate) {
        {
            SketchCurrentScope scope(doc->GetActiveSketch());
            populate();
            SketchRecomputeAll(0);
        }
        doc->InvalidateViews(false, false, true);
        QApplication::processEvents();
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget* surface = view->viewport();
        QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(surface, &e);
    }
    // Picks up the translate arrow and presses on the sketch point; returns where.
    QPoint Press(int x, int y) {
        ToolSelectKind(ToolTranslateArrow);
        const QPoint at =
            view->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
                .topLeft();
        Send(QEvent::MouseMove, at, Qt::NoButton);
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        return at;
    }
};

} // namespace benchsupport
