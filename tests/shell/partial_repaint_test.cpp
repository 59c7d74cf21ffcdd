// A view repainted over part of its area shows exactly the pixels a repaint of the whole view
// shows: nothing drawn twice at the edges of the part, nothing missing inside it.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "engine/objects/table.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "tests/shell/sketch_objects.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <random>

namespace {

using shelltest::Make;
using shelltest::Point;

// Draws a small figure in a real view and compares the view's back buffer after partial repaints
// with a copy taken after a whole one. Whole() supplies the reference, while SketchInvalidateRect
// or ordinary edits followed by a flush supply the partial ones. One test uses random rectangles
// over an unchanged sketch, the other builds up measurements and a table step by step. The back
// buffer is repainted in place, so a picture must be copied before the next repaint if it is to be
// compared.
struct PartialRepaint : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    int32_t savedAa = 0;
    void SetUp() override {
        // The preference is global to the process, so the old value is kept for TearDown.
        savedAa = PrefsGlobal().antiAliasing;
        frame = std::make_unique<CMainFrame>(false);
        frame->resize(700, 520);
        frame->show();
        doc = frame->OnFileNew();
        ASSERT_NE(doc, nullptr);
        SketchCurrentScope scope(doc->GetActiveSketch());
        // Thick, thin and dashed straight objects, a circle with its interior, labelled points
        // close together, so that objects and labels meet the edges of the repainted parts.
        ObjectRecord* a = Point(90, 80);
        ObjectRecord* b = Point(330, 125);
        ObjectRecord* c = Point(190, 255);
        ObjectRecord* d = Point(205, 262);
        const int32_t styles[3] = {2, 1, 0};
        ObjectRecord* sides[3] = {Make(ProdSegment, {a, b}), Make(ProdSegment, {b, c}),
                                  Make(ProdSegment, {c, a})};
        for (int i = 0; i < 3; ++i)
            sides[i]->lineStyle = styles[i];
        ObjectRecord* circle = Make(ProdCircleByPoint, {c, a});
        Make(ProdCircleInterior, {circle});
        Make(ProdSegment, {d, b})->lineStyle = 2;
        for (ObjectRecord* p : {a, b, c, d})
            LabelShow(p, 1, nullptr, 1);
    }
    void TearDown() override {
        frame.reset();
        PrefsGlobal().antiAliasing = savedAa;
        PortTakeRecordedPrompts();
    }
    CKRVView* View() const { return doc->GetActiveView(); }
    // Invalidates the views and lets the event loop run so that the paint happens, then returns a
    // deep copy that later repaints cannot alter. A view without a back buffer gives a null image.
    QImage Whole() {
        doc->InvalidateViews(false, true, true);
        QTest::qWait(10);
        return View()->BackBuffer() ? View()->BackBuffer()->copy() : QImage();
    }
};

TEST_F(PartialRepaint, GivesThePixelsOfAWholeRepaint) {
    for (int aa : {0, 2}) {
        SCOPED_TRACE(aa ? "anti-aliased" : "plain");
        // Set before the reference is taken, so that both pictures use the same mode.
        PrefsGlobal().antiAliasing = aa;
        const QImage whole = Whole();
        ASSERT_FALSE(whole.isNull());
        // A fixed seed for each mode, 40 and 42, makes a failing round repeatable.
        std::mt19937 random(40 + aa);
        const int w = whole.width(), h = whole.height();
        int compared = 0;
        for (int round = 0; round < 60; ++round) {
            // Stopping at w - 2 leaves room for a part at least one pixel wide. In a picture 600
            // wide, left is at most 598, dx is then 1 or 2, and right is at most 600.
            std::uniform_int_distribution<int> x(0, w - 2), y(0, h - 2);
            const int left = x(random), top = y(random);
            std::uniform_int_distribution<int> dx(1, std::min(160, w - left)),
                dy(1, std::min(160, h - top));
            const ShortRect part{int16_t(left), int16_t(top), int16_t(left + dx(random)),
                                 int16_t(top + dy(random))};
            {
                SketchCurrentScope scope(doc->GetActiveSketch());
                // Only this part is drawn again, into the buffer the earlier rounds left behind.
                // The reference stays the same for all 60 rounds, so a wrong pixel from one round
                // is not wiped away by a fresh start.
                SketchInvalidateRect(&part);
                PortFlushSketchUpdate(true);
            }
            const QImage& now = *View()->BackBuffer();
            ASSERT_EQ(now.size(), whole.size());
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                    if (now.pixel(px, py) != whole.pixel(px, py)) {
                        // FAIL leaves the test at the first differing pixel, which keeps the
                        // message to one position and its two colours.
                        FAIL() << "round " << round << ": pixel (" << px << ", " << py
                               << ") after repainting (" << part.left << ", " << part.top << ")-("
                               << part.right << ", " << part.bottom << ") is " << std::hex
                               << now.pixel(px, py) << ", a whole repaint gives "
                               << whole.pixel(px, py);
                    }
            ++compared;
        }
        EXPECT_EQ(compared, 60);
        // The picture is not blank: the objects were drawn.
        int inked = 0;
        // Two blank pictures would also be equal, so pixels unlike the top left corner are counted
        // as drawn.
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                inked += whole.pixel(px, py) != whole.pixel(0, 0);
        EXPECT_GT(inked, 1000);
    }
}

// Values, a table of them and more values after it, each step repainting only what changed, as
// a user builds them: the texts, the table's frame and its cells look as a whole repaint draws
// them (the text port must not take over the state the previous object left).
TEST_F(PartialRepaint, TextsAndAGrowingTableDrawnStepByStepMatchAWholeRepaint) {
    PrefsGlobal().antiAliasing = 2;
    // The result is not needed; the call brings the whole buffer into the anti-aliased mode before
    // the partial steps begin.
    Whole();
    // Selects one object and runs a menu item on it, as a user would.
    auto run = [&](ObjectRecord* selected, const QString& menu, const QString& item) {
        {
            SketchCurrentScope scope(doc->GetActiveSketch());
            SelClear();
            SelAdd(selected);
        }
        // The items follow the selection, so they are refreshed before one is looked up and
        // required to be enabled.
        frame->RefreshCommands();
        QAction* found = nullptr;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->text().remove('&') == menu)
                for (QAction* a : top->menu()->actions())
                    if (a->text().remove('&').startsWith(item)) found = a;
        ASSERT_TRUE(found && found->isEnabled()) << item.toStdString();
        found->trigger();
        // Lets this step paint by itself, so that steps do not merge into one larger repaint.
        QTest::qWait(5);
    };
    // The segments are collected before any measuring, and the first three found are used.
    std::vector<ObjectRecord*> sides;
    {
        SketchCurrentScope scope(doc->GetActiveSketch());
        for (ObjectRecord* o = doc->GetActiveSketch()->firstObject; o; o = o->next)
            if (o->production == ProdSegment) sides.push_back(o);
    }
    ASSERT_GE(sides.size(), 3u);
    run(sides[0], "Measure", "Length");
    ObjectRecord* value = doc->GetActiveSketch()->lastObject;
    run(value, "Graph", "Tabulate");
    ObjectRecord* table = doc->GetActiveSketch()->lastObject;
    // The rows below are added to this object, so it has to be a table before the test goes on.
    ASSERT_EQ(table->kind, KindDataTable);
    run(sides[1], "Measure", "Length");
    run(sides[2], "Measure", "Length");
    // Each row is flushed alone, so the table grows through four partial repaints.
    for (int i = 0; i < 4; ++i) {
        SketchCurrentScope scope(doc->GetActiveSketch());
        TableAddRowNow(table);
        PortFlushSketchUpdate(true);
    }
    {
        SketchCurrentScope scope(doc->GetActiveSketch());
        SelClear();
        PortFlushSketchUpdate(true);
    }
    QTest::qWait(10);
    // Copied before Whole() runs, since that call repaints the same buffer.
    const QImage stepwise = View()->BackBuffer()->copy();
    EXPECT_EQ(stepwise, Whole());
}

} // namespace
