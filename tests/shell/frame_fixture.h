#pragma once
// The real main frame, offscreen, on the engine the test program started: what most shell tests
// drive. The prompts earlier tests left recorded are taken out first, so that a test reads only
// its own.
#include "engine/core/sketch.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/motion/pointer.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "tests/support/test_objects.h"

#include <QRect>
#include <QSettings>
#include <QSize>
#include <gtest/gtest.h>
#include <initializer_list>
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

// Closes the frame as a person leaves the program: a mouse button still held is let go and the
// motions still running stop first, so that no engine mode outlives its windows.
inline void CloseFrame(std::unique_ptr<CMainFrame>& frame) {
    if (FrontSketch) {
        SketchCurrentScope scope(FrontSketch);
        if (Mouse.buttonHeld) MouseTrackUp(0, Mouse.current);
        MotionStopAll(0);
    }
    frame.reset();
}

// Drops what a test left queued for the unattended port, so that the next test answers only
// what it queues itself.
inline void DropQueuedAnswers() {
    while (!PortNextFileName().empty()) {
    }
    while (PortNextDialogAnswer().ok) {
    }
    while (PortNextAnswer()) {
    }
    while (PortNextChoice() != PortChoiceCancel) {
    }
}

// The frame placed where dialogs open at known places beside it, with its new document.
struct FrameTest : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    void SetUp() override {
        doc = OpenFrame(frame, QRect(50, 50, 800, 600));
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        frame.reset();
        DropQueuedAnswers();
    }
};

// The same with the document's sketch current, for tests that make objects and open dialogs
// on them; the dialogs open where a first run of the program opens them.
struct SketchFrameTest : FrameTest {
    std::unique_ptr<SketchCurrentScope> scope;
    void SetUp() override {
        QSettings("Tallowmere", "Korvelane").remove("DialogPositions");
        FrameTest::SetUp();
        if (doc) scope = std::make_unique<SketchCurrentScope>(doc->GetActiveSketch());
    }
    void TearDown() override {
        PortSetUnattended(true);
        scope.reset();
        FrameTest::TearDown();
    }
    static ObjectRecord* Point(double x, double y) { return testsupport::FreePoint(x, y); }
    static ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
        return testsupport::MakeObject(production, parents);
    }
};

} // namespace shelltest
