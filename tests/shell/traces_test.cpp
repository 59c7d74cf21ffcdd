// Traces on the real view: erased traces are gone from the view's trace layer, so that the
// next traces drawn do not bring them back in any repaint (whole, partial, after a resize).
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/motion/motion_kinds.h"
#include "engine/objects/point.h"
#include "platform/qt/canvas.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "tests/shell/sketch_objects.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

using shelltest::Make;
using shelltest::Point;

struct Traces : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    SketchRecord* sketch = nullptr;
    ObjectRecord* path = nullptr;
    ObjectRecord* mover = nullptr;
    // Where the traces of a point moving from 0.2 along the path fall, and those of one moving
    // from 0.8: the traced segment from (100, 300) to the point sweeps two thin fans.
    const QRect early{130, 130, 110, 70}, late{280, 140, 140, 50};

    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->resize(700, 520);
        frame->show();
        doc = frame->OnFileNew();
        ASSERT_NE(doc, nullptr);
        sketch = doc->GetActiveSketch();
        SketchCurrentScope scope(sketch);
        path = Make(ProdSegment, {Point(100, 100), Point(500, 100)});
        mover = Make(ProdPointOnPath, {path});
        Make(ProdSegment, {Point(100, 300), mover})->trace = 1;
        QApplication::processEvents();
    }
    void TearDown() override {
        if (sketch) {
            SketchCurrentScope scope(sketch);
            MotionStopAll(0);
        }
        frame.reset();
        PortTakeRecordedPrompts();
    }
    CKRVView* View() const { return doc->GetActiveView(); }

    // The point runs along its path from t for a number of clock frames, each shown at once.
    void Animate(double t, int frames) {
        SketchCurrentScope scope(sketch);
        PointSetPosition(mover, 0, 0, 1, &t, 0);
        ObjUpdate(mover, nullptr, 1);
        double speed = MotionBaseSpeed() * 3.0;
        MotionController* c = MotionCreate(mover, path, MotionKindAlongPath, 0, 1, &speed);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(MotionStart(c, nullptr, nullptr), 0);
        for (int n = 0; n < frames; ++n) {
            MotionStepAll();
            PortFlushSketchUpdate(true);
        }
        MotionStopAll(0);
        PortFlushSketchUpdate(true);
    }
    void Repaint(const QRect* part) {
        SketchCurrentScope scope(sketch);
        if (part) {
            const ShortRect r{int16_t(part->left()), int16_t(part->top()),
                              int16_t(part->right() + 1), int16_t(part->bottom() + 1)};
            SketchInvalidateRect(&r);
        } else {
            SketchInvalidateRect(nullptr);
        }
        PortFlushSketchUpdate(true);
    }
    // Pixels of the back buffer in the box that are not the background.
    int Inked(const QRect& box) const {
        const QImage& image = *View()->BackBuffer();
        const QRgb background = image.pixel(image.width() - 3, image.height() - 3);
        int inked = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                inked += image.pixel(x, y) != background;
        return inked;
    }
};

TEST_F(Traces, ErasedTracesStayErasedThroughEveryRepaint) {
    enum Way { Menu, EscapeKeys };
    for (Way way : {Menu, EscapeKeys}) {
        SCOPED_TRACE(way == Menu ? "Erase Traces" : "Escape");
        frame->resize(700, 520);
        QApplication::processEvents();
        {
            SketchCurrentScope scope(sketch);
            SketchEraseTraces(sketch);
        }
        Animate(0.2, 25);
        ASSERT_GT(Inked(early), 50) << "the traces are shown";
        if (way == Menu) {
            CmdFlushRefresh(); // the menus follow the traces drawn
            KrvMenuBar* menus = frame->Menus();
            QAction* erase = menus->ActionForItem(menus->ItemForRow(CmdDisplayEraseTraces));
            ASSERT_NE(erase, nullptr);
            erase->trigger();
        } else {
            // Back to the arrow, the selection goes, then the traces.
            for (int n = 0; n < 4; ++n)
                QTest::keyClick(View()->viewport(), Qt::Key_Escape);
        }
        QTest::qWait(10);
        EXPECT_TRUE(ShortRectIsEmpty(sketch->traceExtent));
        // The layer itself keeps nothing of them.
        const QImage& layer = View()->GetCanvas()->trace->Image();
        const QRgb background = layer.pixel(0, 0);
        int kept = 0;
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                kept += layer.pixel(x, y) != background;
        EXPECT_EQ(kept, 0);

        // New traces elsewhere (the traced segment has left the old ones' place too): the views
        // paint from the layer again.
        Animate(0.8, 25);
        EXPECT_GT(Inked(late), 50);
        EXPECT_EQ(Inked(early), 0) << "the frames of the new traces";
        Repaint(&early);
        EXPECT_EQ(Inked(early), 0) << "a repaint of the old traces' place";
        Repaint(nullptr);
        EXPECT_EQ(Inked(early), 0) << "a whole repaint";
        frame->resize(760, 560);
        QTest::qWait(10);
        Repaint(nullptr);
        EXPECT_EQ(Inked(early), 0) << "after a resize";
        EXPECT_GT(Inked(late), 50) << "the new traces survive the resize";
    }
}

} // namespace
