// Presses, moves and releases on a real sketch view, offscreen: the view hands them to the
// engine's pointer tracking in sketch coordinates, and the tools construct from them.
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/motion/pointer_hints.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "platform/qt/port_keys.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/app/view_cursors.h"
#include "shell/bars/toolbox_bar.h"
#include "tests/shell/frame_fixture.h"
#include "tests/shell/logical_pixel.h"
#include "tests/shell/sketch_objects.h"
#include "tests/support/pixel_blocks.h"
#include "tests/support/test_objects.h"
#include "tests/support/triangle_scenario.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using shelltest::Point;

struct SketchViewMouse : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    CKRVView* view = nullptr;
    void SetUp() override {
        doc = shelltest::OpenFrame(frame);
        ASSERT_NE(doc, nullptr);
        view = doc->GetActiveView();
        ASSERT_NE(view, nullptr);
        QTest::qWait(20);
    }
    void TearDown() override {
        shelltest::CloseFrame(frame);
        while (PortNextChoice() != PortChoiceCancel) {
        }
    }
    SketchRecord* Sketch() const { return doc->GetActiveSketch(); }
    std::vector<ObjectRecord*> Objects(int kind) const {
        std::vector<ObjectRecord*> out;
        for (ObjectRecord* o = Sketch()->firstObject; o; o = o->next)
            if (o->kind == kind) out.push_back(o);
        return out;
    }
    int RecordCount() const { return testsupport::UndoStepCount(Sketch()); }
    QWidget* Surface() const { return view->viewport(); }
    // The device point of a sketch point.
    QPoint At(int x, int y) const {
        const QRect r =
            view->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)});
        return r.topLeft();
    }
    void Move(int x, int y, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseMove(Surface(), At(x, y));
        // Offscreen, a move without a button only arrives as an event sent to the viewport.
        QMouseEvent e(QEvent::MouseMove, QPointF(At(x, y)),
                      Surface()->mapToGlobal(QPointF(At(x, y))), Qt::NoButton, Qt::NoButton, mods);
        QApplication::sendEvent(Surface(), &e);
    }
    void Click(int x, int y, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(Surface(), Qt::LeftButton, mods, At(x, y));
        QTest::mouseRelease(Surface(), Qt::LeftButton, mods, At(x, y));
    }
    void Choose(int kind) {
        int group = 0, item = 0;
        ASSERT_TRUE(ToolboxFindTool(kind, &group, &item));
        ToolboxSelectInFront(group, item);
        ASSERT_EQ(ToolCurrentKind(), kind);
    }
};

TEST_F(SketchViewMouse, ClicksWithThePointToolMakeOnePointEachAtTheSketchPoint) {
    Choose(ToolPoint);
    const int at[3][2] = {{100, 100}, {300, 120}, {160, 280}};
    for (auto& p : at) {
        Move(p[0] + 20, p[1] + 20);
        Click(p[0], p[1]);
    }
    auto points = Objects(KindPoint);
    ASSERT_EQ(points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        GeomPoint g = PointPosition(points[i]);
        EXPECT_NEAR(g.x, at[i][0], 0.5) << i;
        EXPECT_NEAR(g.y, at[i][1], 0.5) << i;
    }
    EXPECT_EQ(RecordCount(), 3);
    EXPECT_FALSE(Mouse.buttonHeld);
    // The page is now modified and the points were painted into the back buffer.
    EXPECT_TRUE(doc->IsModified());
    const QImage* back = view->BackBuffer();
    ASSERT_NE(back, nullptr);
    const QPoint d = At(100, 100);
    EXPECT_NE(QColor(PixelUnder(*back, d)), QColor(Qt::white));
}

// The sketch is drawn at the screen's resolution (ctest runs this program at pixel ratios 1 and
// 2): the back buffer holds the screen's pixels, a horizontal segment is one logical pixel
// (ratio of the screen's) tall with crisp edges, and at ratio 2 a slanted segment and the
// point marks are not pictures of logical pixels made 2 x 2.
TEST_F(SketchViewMouse, TheSketchIsDrawnAtTheScreensResolution) {
    Choose(ToolSegment);
    for (auto [from, to] : {std::pair{QPoint(60, 100), QPoint(260, 100)},
                            std::pair{QPoint(60, 150), QPoint(160, 250)}}) {
        Move(from.x() + 20, from.y() + 20);
        Click(from.x(), from.y());
        Move(to.x() + 20, to.y() + 20);
        Click(to.x(), to.y());
    }
    Choose(ToolTranslateArrow);
    Move(400, 300);
    QTest::qWait(20);
    const double ratio = Surface()->devicePixelRatioF();
    // The run at ratio 2 asks for it through the scale factor.
    if (const char* factor = std::getenv("QT_SCALE_FACTOR")) EXPECT_EQ(ratio, std::atof(factor));
    const QImage* back = view->BackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->devicePixelRatio(), ratio);
    EXPECT_EQ(back->size(), Surface()->size() * ratio);
    const QImage shown = Surface()->grab().toImage();
    const QRgb white = QColor(Qt::white).rgb();
    const int r = int(ratio);
    const int column = At(160, 0).x() * r, row = At(0, 100).y() * r;
    const QRgb ink = shown.pixel(column, row);
    EXPECT_NE(ink, white);
    for (int y = row - 4 * r; y < row + 5 * r; ++y)
        EXPECT_EQ(shown.pixel(column, y), y >= row && y < row + r ? ink : white) << y;
    if (r < 2) return;
    const PixelBlocks blocks = CountPixelBlocks(shown, QRect(At(60, 150) * r, QSize(100, 100) * r));
    EXPECT_GT(blocks.inked, 50);
    EXPECT_GT(blocks.mixed, blocks.inked / 2);
}

// At any pixel ratio a click picks the object under the logical pointer, and a point made on a
// segment snaps to it there.
TEST_F(SketchViewMouse, AClickPicksTheObjectUnderThePointer) {
    Choose(ToolPoint);
    Move(170, 170);
    Click(150, 150);
    Choose(ToolSegment);
    Move(90, 180);
    Click(100, 170);
    Move(240, 180);
    Click(260, 170);
    ObjectRecord* point = Objects(KindPoint).front();
    ObjectRecord* segment = Objects(KindStraight).front();
    Choose(ToolTranslateArrow);
    struct Case {
        QPoint at;
        ObjectRecord* picked;
    } cases[] = {{{150, 170}, segment},
                 {{151, 151}, point},
                 {{150, 300}, nullptr},
                 {{200, 171}, segment},
                 {{149, 149}, point}};
    for (const Case& c : cases) {
        // A click on nothing clears the selection; the next one picks.
        Move(150, 300);
        Click(150, 300);
        Move(c.at.x(), c.at.y());
        Click(c.at.x(), c.at.y());
        SketchCurrentScope scope(Sketch());
        EXPECT_EQ(SelCount(), c.picked ? 1 : 0) << c.at.x() << "," << c.at.y();
        if (c.picked) EXPECT_TRUE(ObjIsSelected(c.picked)) << c.at.x() << "," << c.at.y();
    }
    Choose(ToolPoint);
    Move(201, 175);
    Click(201, 171);
    ObjectRecord* on = Objects(KindPoint).back();
    EXPECT_EQ(on->production, ProdPointOnPath);
    EXPECT_NEAR(PointPosition(on).y, 170, 1e-9);
    EXPECT_NEAR(PointPosition(on).x, 201, 1);
}

// The conversion follows the scroll origin: the same device point is another sketch point once
// the view has scrolled.
TEST_F(SketchViewMouse, PressesAreConvertedThroughTheScrollOrigin) {
    Choose(ToolPoint);
    view->resize(300, 200);
    QTest::qWait(10);
    view->horizontalScrollBar()->setRange(-1000, 1000);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 40);
    QTest::qWait(10);
    const int sx = view->ScrollOrigin().x();
    ASSERT_NE(sx, 0);
    QTest::mousePress(Surface(), Qt::LeftButton, {}, QPoint(50, 60));
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, QPoint(50, 60));
    auto points = Objects(KindPoint);
    ASSERT_EQ(points.size(), 1u);
    GeomPoint g = PointPosition(points[0]);
    EXPECT_NEAR(g.x, 50 + sx, 0.5);
    EXPECT_NEAR(g.y, 60 + view->ScrollOrigin().y(), 0.5);
}

// The cursor follows the engine's cursor kind: a construction tool over empty space gives the
// cross, the arrow over empty space the plain arrow.
TEST_F(SketchViewMouse, TheCursorFollowsTheEngineCursorKind) {
    Choose(ToolPoint);
    Move(200, 200);
    EXPECT_GE(PointerCursor, CursorToolPoint);
    EXPECT_LE(PointerCursor, CursorToolIntersection);
    EXPECT_EQ(Surface()->property("krvCursor").toInt(), ViewCursorConstruct);
    // The tools' cursors are the program's own pictures.
    EXPECT_EQ(Surface()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(Surface()->cursor().hotSpot(), QPoint(15, 15));
    Choose(ToolTranslateArrow);
    Move(210, 210);
    EXPECT_EQ(PointerCursor, CursorDefault);
    EXPECT_EQ(Surface()->property("krvCursor").toInt(), ViewCursorArrow);
    // A view whose sketch is not in front shows the system's arrow.
    CBrenmarkDoc* other = frame->OnFileNew();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(FrontSketch, Sketch());
    view->SetToolCursor();
    EXPECT_EQ(Surface()->property("krvCursor").toInt(), ViewCursorSystemArrow);
}

// Which cursor each engine cursor kind asks for, and what comes before the kind.
TEST(ViewCursorChoice, KindsBusyAndIgnoredClicks) {
    const ViewCursorId byKind[18] = {
        ViewCursorArrow,        ViewCursorOverObject,   ViewCursorStretch,     ViewCursorPress,
        ViewCursorArrow,        ViewCursorOverObject,   ViewCursorConstruct,   ViewCursorConstruct,
        ViewCursorConstruct,    ViewCursorConstruct,    ViewCursorTextCaption, ViewCursorTextLabel,
        ViewCursorOverLabel,    ViewCursorSystemIBeam,  ViewCursorScrollReady, ViewCursorScrolling,
        ViewCursorSystemSizeWE, ViewCursorSystemSizeNS,
    };
    for (int kind = 0; kind < 18; ++kind) {
        EXPECT_EQ(ViewCursorFor(kind, false, false, false), byKind[kind]) << kind;
        // Busy wins over everything; then a sketch behind or a click being ignored.
        EXPECT_EQ(ViewCursorFor(kind, true, true, true), ViewCursorSystemWait) << kind;
        EXPECT_EQ(ViewCursorFor(kind, false, true, false), ViewCursorSystemArrow) << kind;
        EXPECT_EQ(ViewCursorFor(kind, false, false, true), ViewCursorSystemArrow) << kind;
    }
    EXPECT_EQ(ViewCursorFor(99, false, false, false), ViewCursorArrow);
    // Every cursor of our own is a picture of cursor size with its hot spot inside it.
    for (int id = ViewCursorArrow; id < ViewCursorSystemIBeam; ++id) {
        const QCursor& c = ViewCursor(static_cast<ViewCursorId>(id));
        EXPECT_EQ(c.shape(), Qt::BitmapCursor) << id;
        EXPECT_EQ(c.pixmap().size(), QSize(32, 32)) << id;
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(c.hotSpot())) << id;
        // The hot spot is on the picture, not on a transparent pixel far from it.
        const QImage image = c.pixmap().toImage();
        EXPECT_GT(qAlpha(image.pixel(c.hotSpot())), 0) << id;
    }
}

// A Shift press reaches the engine with the Shift modifiers.
TEST_F(SketchViewMouse, ShiftIsHandedToTheEngineWithThePress) {
    Choose(ToolTranslateArrow);
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::ShiftModifier, At(50, 50));
    EXPECT_TRUE(Mouse.buttonHeld);
    EXPECT_EQ(Mouse.modifiers & PointerShift, PointerShift);
    QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::ShiftModifier, At(50, 50));
    EXPECT_FALSE(Mouse.buttonHeld);
}

// The second click of a double click on a point with the point tool marks the point as a centre,
// as the engine refines a double click; no second point is made.
TEST_F(SketchViewMouse, ADoubleClickOnAPointReachesTheEngineAsADoubleClick) {
    Choose(ToolPoint);
    Move(120, 120);
    Click(100, 100);
    auto points = Objects(KindPoint);
    ASSERT_EQ(points.size(), 1u);
    Move(100, 100);
    QTest::mousePress(Surface(), Qt::LeftButton, {}, At(100, 100));
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(100, 100));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(At(100, 100)),
                    Surface()->mapToGlobal(QPointF(At(100, 100))), Qt::LeftButton, Qt::LeftButton,
                    {});
    QApplication::sendEvent(Surface(), &dbl);
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(100, 100));
    EXPECT_EQ(Sketch()->marks.slots[0].object, points[0]);
    EXPECT_EQ(Objects(KindPoint).size(), 1u);
    EXPECT_FALSE(Mouse.buttonHeld);
}

// A drag from empty space draws its feedback into the back buffer (nothing is drawn on the
// screen itself) and the release takes it away: the arrow's dashed marquee, the text tool's
// dotted caption box.
TEST_F(SketchViewMouse, DragFeedbackIsDrawnOnTheBackBufferAndErasedAfter) {
    struct Case {
        int tool;
        int state;
    };
    const Case cases[] = {{ToolTranslateArrow, MouseMarquee}, {ToolText, MouseCaptionBox}};
    for (const Case& c : cases) {
        Choose(c.tool);
        const QImage* back = view->BackBuffer();
        ASSERT_NE(back, nullptr);
        QTest::mousePress(Surface(), Qt::LeftButton, {}, At(60, 50));
        auto drag = [&](int x, int y) {
            QMouseEvent e(QEvent::MouseMove, QPointF(At(x, y)),
                          Surface()->mapToGlobal(QPointF(At(x, y))), Qt::NoButton, Qt::LeftButton,
                          {});
            QApplication::sendEvent(Surface(), &e);
        };
        drag(100, 90);
        drag(200, 150);
        ASSERT_EQ(Mouse.state, c.state) << c.tool;
        // Along the top edge: dark dashes or dots with light gaps between them.
        int dark = 0, light = 0;
        for (int x = 62; x < 198; ++x)
            (QColor(PixelUnder(*back, At(x, 50))).lightness() < 128 ? dark : light) += 1;
        EXPECT_GT(dark, 40) << c.tool;
        EXPECT_GT(light, 10) << c.tool;
        EXPECT_EQ(QColor(PixelUnder(*back, At(130, 100))), QColor(Qt::white)) << c.tool;
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(200, 150));
        QCoreApplication::processEvents();
        EXPECT_NE(Mouse.state, c.state) << c.tool;
        // The text tool's box became a caption being edited in its own frame; a click away
        // ends the edit and the empty caption goes.
        if (c.tool == ToolText) {
            EXPECT_NE(Sketch()->captionEditor, nullptr);
            QTest::mouseClick(Surface(), Qt::LeftButton, {}, At(400, 300));
            QCoreApplication::processEvents();
            EXPECT_EQ(Sketch()->captionEditor, nullptr);
        }
        // The edit brought the Text Palette, and the window fitted to the smaller area made a
        // new back buffer.
        back = view->BackBuffer();
        ASSERT_NE(back, nullptr);
        int left = 0;
        for (int x = 62; x < 198; ++x)
            left += QColor(PixelUnder(*back, At(x, 50))).lightness() < 128;
        EXPECT_EQ(left, 0) << c.tool;
    }
}

// ---- the toolbox bar -------------------------------------------------------------------------

struct ToolboxBarTest : SketchViewMouse {
    CToolboxBar* Bar() const { return frame->Toolbox(); }
    // The bar's button of the top-level entry that holds a tool kind.
    QToolButton* ButtonOf(int kind) const {
        int group = 0, item = 0;
        if (!ToolboxFindTool(kind, &group, &item)) return nullptr;
        return Bar()->Button(group == 0 ? item : group);
    }
    void Press(int kind) {
        QToolButton* b = ButtonOf(kind);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    int Checked() const {
        int n = 0;
        for (int i = 1; Bar()->Button(i); ++i)
            n += Bar()->Button(i)->isChecked();
        return n;
    }
};

TEST_F(ToolboxBarTest, OneButtonPerTopLevelEntryAndClicksSelectTheirTool) {
    ASSERT_NE(Bar(), nullptr);
    const int root = ToolboxToolAt(0);
    ASSERT_GT(root, 0);
    EXPECT_NE(Bar()->Button(root), nullptr);
    EXPECT_EQ(Bar()->Button(root + 1), nullptr);
    // A quick click on a group's button selects its current variant.
    const int kinds[] = {ToolPoint, ToolCompass, ToolText, ToolSegment, ToolTranslateArrow};
    for (int kind : kinds) {
        Press(kind);
        EXPECT_EQ(ToolCurrentKind(), kind) << kind;
        EXPECT_TRUE(ButtonOf(kind)->isChecked()) << kind;
        EXPECT_EQ(Checked(), 1) << kind;
    }
}

// A tool chosen through the engine (a key, a command) shows on the bar through the sink.
TEST_F(ToolboxBarTest, AToolChosenElsewhereIsCheckedOnTheBar) {
    int group = 0, item = 0;
    ASSERT_TRUE(ToolboxFindTool(ToolCompass, &group, &item));
    ToolboxSelectInFront(group, item);
    EXPECT_TRUE(ButtonOf(ToolCompass)->isChecked());
    EXPECT_EQ(Checked(), 1);
}

// Press and hold on the straightedge opens the pop-out; releasing over a cell chooses it, and
// the group's button then shows and re-selects that variant. Releasing off the cells changes
// nothing.
TEST_F(ToolboxBarTest, ThePopOutChoosesAVariantByTheCellUnderTheRelease) {
    QToolButton* b = ButtonOf(ToolSegment);
    ASSERT_NE(b, nullptr);
    struct Case {
        QPoint release; // relative to the chosen cell's origin, or absolute when off
        int cell;
        int expected;
        bool byKey; // Escape ends it with the cell under the pointer
    };
    const Case cases[] = {{{10, 10}, 2, ToolRay, false},
                          {{10, 10}, 3, ToolLine, false},
                          {{200, 10}, -1, ToolLine, false},
                          {{10, 10}, 2, ToolRay, true},
                          {{10, 10}, 1, ToolSegment, false}};
    for (const Case& c : cases) {
        QTest::mousePress(b, Qt::LeftButton);
        Bar()->OpenPopout();
        CToolPopoutWnd* pop = Bar()->Popout();
        ASSERT_NE(pop, nullptr);
        EXPECT_EQ(pop->Hovered(), 0);
        const QPoint at = c.cell >= 0 ? pop->CellOrigin(c.cell) + c.release : c.release;
        QTest::mouseMove(pop, at);
        if (c.byKey)
            QTest::keyClick(pop, Qt::Key_Escape);
        else
            QTest::mouseRelease(pop, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        EXPECT_EQ(Bar()->Popout(), nullptr);
        EXPECT_EQ(ToolCurrentKind(), c.expected) << c.cell;
        EXPECT_EQ(b->property("toolKind").toInt(), c.expected) << c.cell;
        EXPECT_TRUE(b->isChecked());
    }
    // The group's button now stands for the segment again; a click re-selects it.
    Press(ToolPoint);
    Press(ToolSegment);
    EXPECT_EQ(ToolCurrentKind(), ToolSegment);
}

// Holding a group's button and releasing away from it changes nothing; no pop-out is due once
// the pointer has left the button.
TEST_F(ToolboxBarTest, ReleasingAGroupButtonElsewhereChangesNothing) {
    Press(ToolPoint);
    QToolButton* b = ButtonOf(ToolSegment);
    ASSERT_NE(b, nullptr);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(b->isDown());
    const QPoint off(b->width() + 30, b->height() / 2);
    QMouseEvent away(QEvent::MouseMove, QPointF(off), b->mapToGlobal(QPointF(off)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(b, &away);
    EXPECT_FALSE(b->isDown());
    QTest::mouseRelease(b, Qt::LeftButton, {}, off);
    EXPECT_EQ(Bar()->Popout(), nullptr);
    EXPECT_EQ(ToolCurrentKind(), ToolPoint);
    EXPECT_TRUE(ButtonOf(ToolPoint)->isChecked());
    EXPECT_FALSE(b->isChecked());
}

// A right triangle and its circumcircle built with tools from the bar and clicks in the view,
// one undo record per object, then undone through the Edit menu.
TEST_F(ToolboxBarTest, TriangleWithItsCircumcircleBuiltAndUndoneThroughTheMenu) {
    Press(ToolPoint);
    Move(120, 120);
    testsupport::BuildTriangleWithCircumcircle([&](int tool) { Press(tool); },
                                               [&](int x, int y) { Move(x, y); },
                                               [&](int x, int y) { Click(x, y); });

    auto circles = Objects(KindCircle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(Objects(KindStraight).size(), 3u);
    auto points = Objects(KindPoint);
    ASSERT_EQ(points.size(), 4u);
    ObjectRecord* centre = nullptr;
    {
        // Object links resolve in the pool of the current sketch.
        SketchCurrentScope scope(Sketch());
        centre = ObjParent(circles[0], 0);
        EXPECT_EQ(ObjParent(circles[0], 1), points[1]);
    }
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->production, ProdPointOnPath);
    GeomPoint o = PointPosition(centre);
    for (int i = 0; i < 3; ++i) {
        GeomPoint p = PointPosition(points[i]);
        EXPECT_NEAR(std::hypot(p.x - o.x, p.y - o.y), std::hypot(100.0, 100.0), 1e-6) << i;
    }
    EXPECT_EQ(RecordCount(), 7);

    QAction* undo = frame->Menus()->TopMenu("&Edit")->actions().value(0);
    ASSERT_NE(undo, nullptr);
    for (int i = 0; i < 7; ++i) {
        frame->RefreshCommands();
        ASSERT_TRUE(undo->isEnabled()) << i;
        undo->trigger();
    }
    int left = 0;
    for (ObjectRecord* obj = Sketch()->firstObject; obj; obj = obj->next)
        ++left;
    EXPECT_EQ(left, 0);
    EXPECT_EQ(RecordCount(), 0);
}

// Dragging and nudging: mouse and key events of the view move a point, what depends on it
// follows, and each drag or nudge is one undo record.
struct SketchViewDrag : SketchViewMouse {
    ObjectRecord* a = nullptr;
    ObjectRecord* b = nullptr;
    ObjectRecord* ab = nullptr;
    void SetUp() override {
        SketchViewMouse::SetUp();
        SketchCurrentScope scope(Sketch());
        a = Point(100, 100);
        b = Point(300, 140);
        PtrList parents = 0;
        PtrListNew(2, 2, &parents);
        PtrListItems(parents)[0] = a;
        PtrListItems(parents)[1] = b;
        int16_t code = 0;
        ab = ObjCreate(ProdSegment, nullptr, parents, 0, 1, 0, &code);
        ASSERT_NE(ab, nullptr);
        ObjUpdate(ab, nullptr, 1);
        Choose(ToolTranslateArrow);
        doc->InvalidateViews(false, false, true);
        QTest::qWait(20);
    }
    void Send(QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        QWidget* s = Surface();
        QMouseEvent e(type, QPointF(At(x, y)), s->mapToGlobal(QPointF(At(x, y))),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(s, &e);
    }
};

TEST_F(SketchViewDrag, DraggingAPointMovesItAndItsSegmentInOneUndo) {
    const int records = RecordCount();
    Send(QEvent::MouseMove, 100, 100, Qt::NoButton);
    Send(QEvent::MouseButtonPress, 100, 100, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i) {
        Send(QEvent::MouseMove, 100 + 5 * i, 100 + 4 * i, Qt::LeftButton);
        QTest::qWait(20); // a sketch-clock frame
    }
    Send(QEvent::MouseButtonRelease, 140, 132, Qt::NoButton);
    QTest::qWait(20);
    EXPECT_FALSE(MotionDragActive());
    EXPECT_NEAR(PointPosition(a).x, 140, 1e-9);
    EXPECT_NEAR(PointPosition(a).y, 132, 1e-9);
    const LineRecord& line = static_cast<StraightData*>(ObjKindData(ab))->line;
    EXPECT_NEAR(line.x0, 140, 1e-9);
    EXPECT_NEAR(line.y0, 132, 1e-9);
    EXPECT_EQ(RecordCount(), records + 1);
    // The point shows where it went, and no longer where it was.
    const QImage* back = view->BackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(QColor(PixelUnder(*back, At(140, 132))), QColor(Qt::white));
    EXPECT_EQ(QColor(PixelUnder(*back, At(98, 98))), QColor(Qt::white));
    SketchCurrentScope scope(Sketch());
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_NEAR(PointPosition(a).x, 100, 1e-9);
}

TEST_F(SketchViewDrag, AnArrowKeyNudgesTheSelectionWhileHeld) {
    {
        SketchCurrentScope scope(Sketch());
        SelClear();
        SelAdd(b);
    }
    view->setFocus();
    const int records = RecordCount();
    QTest::keyPress(view, Qt::Key_Left);
    QTest::qWait(40);
    QTest::keyRelease(view, Qt::Key_Left);
    // The released key may still be half of a repeat for a while; then a frame of the clock
    // (the program's idle driver runs it, this bare frame has none) ends the nudge.
    QTest::qWait(kArrowSettleMs + 60);
    PortPumpEngine(0);
    EXPECT_FALSE(MotionDragActive());
    EXPECT_NEAR(PointPosition(b).x, 299, 1e-9);
    EXPECT_EQ(RecordCount(), records + 1);
    // Escape deselects.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(Sketch()->selectionHead, nullptr);
}

} // namespace

namespace {

// A double click whose release goes elsewhere (to a window it opened) leaves its press held; a
// press in another sketch's view ends it in its own sketch and drags nothing of it.
TEST_F(SketchViewMouse, APressLeftHeldInOneSketchEndsThereBeforeAPressInAnother) {
    Choose(ToolPoint);
    Click(100, 100);
    ASSERT_EQ(Objects(KindPoint).size(), 1u);
    ObjectRecord* point = Objects(KindPoint)[0];
    Choose(ToolTranslateArrow);
    const QPoint at = At(100, 100);
    QTest::mousePress(Surface(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), Surface()->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &twice);

    CBrenmarkDoc* other = frame->OnFileNew();
    ASSERT_NE(other, nullptr);
    QWidget* surface = other->GetActiveView()->viewport();
    QTest::qWait(20);
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(40, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), surface->mapToGlobal(QPointF(200, 150)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_FALSE(Mouse.buttonHeld);
    const GeomPoint g = PointPosition(point);
    EXPECT_NEAR(g.x, 100, 0.5);
    EXPECT_NEAR(g.y, 100, 0.5);
}

} // namespace
