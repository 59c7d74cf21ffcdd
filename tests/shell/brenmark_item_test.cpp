// The compound-document item's extent in HIMETRIC and its presentation of the current page.
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "shell/app/brenmark_item.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// The expected numbers come out when the width is read as hundredths of an inch, turned into whole
// pixels and only then into HIMETRIC. 96 at 96 ppi gives 92.16, so 92 pixels, and 92 * 2540 / 96
// gives 2434; rounding once would give 2438.
TEST(BrenmarkItem, HimetricExtentRoundsTwice) {
    struct Case {
        int width, ppi, himetric;
    } const cases[] = {
        {100, 96, 2540}, {100, 120, 2540}, {100, 72, 2540}, // one inch at any resolution
        {96, 96, 2434},  {0, 96, 0},       {1, 96, 26},     {250, 96, 6350},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBrenmarkItem::HimetricExtent(QSize(c.width, c.width), c.ppi, c.ppi),
                  QSize(c.himetric, c.himetric))
            << c.width << " at " << c.ppi;
    // A resolution of zero yields the default QSize, which is invalid, unlike the valid 0 by 0
    // that a zero width gives above.
    EXPECT_EQ(CBrenmarkItem::HimetricExtent(QSize(10, 10), 0, 96), QSize());
}

TEST(BrenmarkItem, ExtentFollowsTheScrollRangeAndTheDrawingShowsThePage) {
    CMainFrame frame(false);
    frame.setGeometry(50, 50, 800, 600);
    frame.show();
    CBrenmarkDoc* doc = frame.OnFileNew();
    ASSERT_NE(doc, nullptr);
    QTest::qWait(20);
    doc->InvalidateToSketchBounds();
    CBrenmarkItem item(doc);
    QSize size;
    EXPECT_FALSE(item.OnGetExtent(AspectIcon, &size));
    ASSERT_TRUE(item.OnGetExtent(AspectContent, &size));
    // An empty sketch: the scroll range is the first view's client area.
    EXPECT_EQ(item.ItemExtent(), doc->GetActiveView()->viewport()->size());

    ObjectRecord* a = nullptr;
    {
        // ObjCreate takes no sketch argument, so the document's sketch has to be current while the
        // points and the segment are made.
        SketchCurrentScope scope(doc->GetActiveSketch());
        int16_t code = -1;
        a = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(a, 40, 30, 1, nullptr, 0);
        ObjectRecord* b = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(b, 240, 30, 1, nullptr, 0);
        PtrList l = 0;
        PtrListNew(2, 2, &l);
        PtrListItems(l)[0] = a;
        PtrListItems(l)[1] = b;
        // The segment takes its two end points from the list, so both slots must be filled before
        // this call.
        ObjectRecord* s = ObjCreate(ProdSegment, nullptr, l, 0, 1, 0, &code);
        ObjUpdate(s, nullptr, 1);
        SketchUpdateBounds(0);
    }
    doc->InvalidateToSketchBounds();
    QImage picture;
    ASSERT_TRUE(item.OnDraw(&picture));
    const QRect range = doc->ScrollRange();
    EXPECT_EQ(picture.size(), range.size());
    EXPECT_EQ(item.ItemExtent(), range.size());
    // The segment's middle, in the picture's coordinates.
    const QPoint mid(140 - range.left(), 30 - range.top());
    // The ends lie at x 40 and 240, so the middle is at 140. Five rows around it are searched,
    // which tolerates a line drawn a pixel or two off or softened at its edges.
    int dark = 0;
    for (int dy = -2; dy <= 2; ++dy)
        if (qGray(picture.pixel(mid.x(), mid.y() + dy)) < 200) ++dark;
    EXPECT_GT(dark, 0);
    EXPECT_LT(range.width(), 260); // the content's bounds, not the window
    EXPECT_EQ(QColor(picture.pixel(mid.x(), picture.height() - 1)), QColor(Qt::white));
}

} // namespace
