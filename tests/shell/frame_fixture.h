#pragma once
// The real main frame, offscreen, on the engine the test program started: what most shell tests
// drive. The prompts earlier tests left recorded are taken out first, so that a test reads only
// its own.
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"

#include <QRect>
#include <QSize>
#include <memory>

namespace shelltest {

// Shows a new main frame: placed at geometry when that is valid (dialogs open at known places
// beside it), else of the given size when that is valid, else where the window system puts it.
inline void ShowFrame(std::unique_ptr<CMainFrame>& frame, const QRect& geometry = {},
                      const QSize& size = {}) {
    PortTakeRecordedPrompts();
    frame = std::make_unique<CMainFrame>(false);
    if (geometry.isValid())
        frame->setGeometry(geometry);
    else if (size.isValid())
        frame->resize(size);
    frame->show();
}

// Shows a new main frame and opens its new document; none when it did not open.
inline CBrenmarkDoc* OpenFrame(std::unique_ptr<CMainFrame>& frame, const QRect& geometry = {}) {
    ShowFrame(frame, geometry);
    return frame->OnFileNew();
}
inline CBrenmarkDoc* OpenFrame(std::unique_ptr<CMainFrame>& frame, const QSize& size) {
    ShowFrame(frame, {}, size);
    return frame->OnFileNew();
}

} // namespace shelltest
