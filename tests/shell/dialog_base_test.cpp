// The dialog base on real widgets: anchored layout, placement, remembered positions, the apply
// callback, skipped validation and picking in the sketch.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/smart_edit.h"
#include "tests/shell/property_item.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Serves as both the window and the control map that the layout code works on. The controls are
// plain widgets parented to the host, so Qt deletes them with it, and since no layout manager owns
// them, a geometry read back is exactly what was last set.
struct Host : QWidget, DialogControls {
    QWidget* ControlsWindow() override { return this; }
    QWidget* Put(int id, QRect r) {
        auto* w = new QWidget(this);
        w->setGeometry(r);
        SetControl(id, w);
        return w;
    }
};

// One row of the layout table. Entry ids start at 1, so control i + 1 starts at before[i] and must
// end at after[i]. The entries reach the layout as a bare pointer without a count, which is why
// the rows finish with an entry of id 0. An invalid QRect() stands for a control that is not
// created.
struct LayoutCase {
    const char* name;
    LayoutEntry entries[3];
    QRect before[2];
    QSize from, to;
    QRect after[2];
};

TEST(AnchoredLayout, MovesAndSizesByTheAnchors) {
    constexpr uint16_t upperPane = LayoutStretchY | LayoutUpperPane;
    constexpr uint16_t lowerPane = LayoutStretchY | LayoutLowerPane;
    // The third number of an entry is a pane's minimum height. Shrinking from 200 to 150 loses 50:
    // the lower pane gives 20 of its 80 to reach 60, and the upper gives the other 30, 100 to 70.
    // Centred controls move by the difference of the truncated halves: 201 to 204 is 102 - 100 =
    // 2, 200 to 203 is 101 - 100 = 1, and 204 to 201 is 100 - 102 = -2.
    const LayoutCase cases[] = {
        {"growing: the pane listed last takes it all",
         {{1, upperPane, 0}, {2, lowerPane, 60}, {0, 0, 0}},
         {QRect(0, 0, 100, 100), QRect(0, 100, 100, 80)},
         QSize(200, 200),
         QSize(200, 240),
         {QRect(0, 0, 100, 100), QRect(0, 100, 100, 120)}},
        {"shrinking: the last pane stops at its minimum, the other takes the rest",
         {{1, upperPane, 0}, {2, lowerPane, 60}, {0, 0, 0}},
         {QRect(0, 0, 100, 100), QRect(0, 100, 100, 80)},
         QSize(200, 200),
         QSize(200, 150),
         {QRect(0, 0, 100, 70), QRect(0, 70, 100, 60)}},
        {"stretch beats move across; move down",
         {{1, LayoutStretchX | LayoutMoveX, 0}, {2, LayoutMoveX | LayoutMoveY, 0}, {0, 0, 0}},
         {QRect(10, 10, 50, 20), QRect(100, 100, 30, 20)},
         QSize(200, 200),
         QSize(230, 190),
         {QRect(10, 10, 80, 20), QRect(130, 90, 30, 20)}},
        {"an odd growth to an even width centres one pixel further",
         {{1, LayoutCenterX | LayoutCenterY, 0}, {0, 0, 0}, {0, 0, 0}},
         {QRect(50, 50, 20, 20), QRect()},
         QSize(201, 201),
         QSize(204, 204),
         {QRect(52, 52, 20, 20), QRect()}},
        {"an odd growth to an odd width",
         {{1, LayoutCenterX | LayoutCenterY, 0}, {0, 0, 0}, {0, 0, 0}},
         {QRect(50, 50, 20, 20), QRect()},
         QSize(200, 200),
         QSize(203, 203),
         {QRect(51, 51, 20, 20), QRect()}},
        {"an odd shrink to an odd width",
         {{1, LayoutCenterX | LayoutCenterY, 0}, {0, 0, 0}, {0, 0, 0}},
         {QRect(50, 50, 20, 20), QRect()},
         QSize(204, 204),
         QSize(201, 201),
         {QRect(48, 48, 20, 20), QRect()}},
        {"a lower pane that moves follows both panes",
         {{1, upperPane, 0}, {2, LayoutMoveY | LayoutLowerPane, 0}, {0, 0, 0}},
         {QRect(0, 0, 100, 100), QRect(0, 110, 100, 20)},
         QSize(200, 200),
         QSize(200, 230),
         {QRect(0, 0, 100, 130), QRect(0, 140, 100, 20)}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        for (int i = 0; i < 2; ++i)
            if (c.before[i].isValid()) host.Put(i + 1, c.before[i]);
        // Goes in as the size the current geometry belongs to and comes back as the new size, so
        // that the next call can measure its change from there.
        QSize last = c.from;
        ApplyAnchoredLayout(&host, c.entries, &last, c.to.width(), c.to.height());
        EXPECT_EQ(last, c.to);
        for (int i = 0; i < 2; ++i)
            if (c.before[i].isValid()) {
                EXPECT_EQ(host.Control(i + 1)->geometry(), c.after[i]);
            }
    }
}

// Centring halves the spare width but takes a third of the spare height: (800 - 200) / 2 = 300 and
// (700 - 100) / 3 = 200, then adds the main window's corner. Fractions are dropped, so a 201 by
// 101 dialog lands on 299, 199. Spare room may be negative, and (700 - 1000) / 3 = -100 is left as
// it is, because keeping to the desktop is a separate function.
TEST(DialogPlacement, FirstPlacementAndDesktopLimits) {
    struct {
        QRect dialog, main;
        QPoint expected;
    } centre[] = {
        {QRect(0, 0, 200, 100), QRect(0, 0, 800, 700), QPoint(300, 200)},
        // A third of the way down whatever the main window's own offset.
        {QRect(0, 0, 200, 100), QRect(100, 300, 800, 700), QPoint(400, 500)},
        {QRect(0, 0, 201, 101), QRect(0, 0, 800, 700), QPoint(299, 199)},
        // Larger than the window: above and left of it.
        {QRect(0, 0, 1000, 1000), QRect(0, 0, 800, 700), QPoint(-100, -100)},
    };
    for (const auto& c : centre)
        EXPECT_EQ(CenterOverMainWindow(c.dialog, c.main), c.expected);
    // The desktop starts at y 20, as if a bar lay above it, and ends at 1024 across and 768 down.
    // A 200 by 100 dialog can therefore go no further than 824, 668; asking for 900, 700 gives
    // that corner, and asking for the corner itself changes nothing.
    const QRect desktop(0, 20, 1024, 748);
    struct {
        QPoint at;
        QSize size;
        QPoint expected;
    } keep[] = {
        {QPoint(100, 100), QSize(200, 100), QPoint(100, 100)},
        {QPoint(-50, 10), QSize(200, 100), QPoint(0, 20)},
        {QPoint(900, 700), QSize(200, 100), QPoint(824, 668)},
        {QPoint(824, 668), QSize(200, 100), QPoint(824, 668)},
    };
    for (const auto& c : keep)
        EXPECT_EQ(KeepOnDesktop(c.at, c.size, desktop), c.expected);
}

// A dialog with its fields on a request of property items.
class ItemDialog : public CKRVDialog {
public:
    // The base class receives the same item array as its request, so the apply callback and the
    // field exchange work on one set of values. The array stays the caller's and has to outlive
    // the dialog.
    ItemDialog(PropertyItem* items, int count, PortApplyCallback apply, bool pick)
        : CKRVDialog(items, apply, pick), items_(items), count_(count) {
        for (int i = 0; i < count; ++i) {
            // The item's type decides the editor: a real gets a SmartEdit, which accepts
            // expressions, and other types a plain line edit. Item i lives under control id 10 +
            // i, a numbering that the exchange and Field() repeat.
            auto* e = items[i].type == PropItemReal ? new SmartEdit(this) : new QLineEdit(this);
            e->setGeometry(10, 10 + 30 * i, 100, 24);
            AddControl(10 + i, e);
        }
        auto* ok = new QPushButton("OK", this);
        ok->setGeometry(10, 100, 60, 24);
        ok->setDefault(true);
        AddControl(kIdOk, ok);
        auto* cancel = new QPushButton("Cancel", this);
        cancel->setGeometry(80, 100, 60, 24);
        AddControl(kIdCancel, cancel);
        resize(200, 140);
    }
    using CKRVDialog::OnInitDialog;
    bool DoDataExchange(ExchangeContext* c) override {
        // Counted so that a test can tell whether the dialog ever moved data at all, in either
        // direction.
        ++exchanges;
        bool ok = true;
        // The &= does not short-circuit, so later fields are still exchanged after an earlier one
        // fails, and the result is false if at least one of them was refused.
        for (int i = 0; i < count_; ++i)
            ok &= ExchangePropertyItem(this, 10 + i, &items_[i], !c->saving, false, c);
        return ok;
    }
    // Validation is skipped just for the length of a pick, so the flag has to be sampled in here;
    // by the time the event has returned to the test it is off again.
    void OnSketchPick(int out) override {
        picked = out;
        skippedWhilePicking = SkipValidation();
        CKRVDialog::OnSketchPick(out);
    }
    // The cast relies on the constructor having put line edits, or SmartEdits derived from them,
    // under these ids. The index must be below the item count.
    QLineEdit* Field(int i) { return static_cast<QLineEdit*>(Control(10 + i)); }
    int exchanges = 0;
    int picked = -1;
    bool skippedWhilePicking = false;

private:
    PropertyItem* items_;
    int count_;
};

// The 0 and 100 are the limits the field is checked against; they come back in the message a
// refused value produces.
PropertyItem Integer(int v) { return shelltest::Item(PropItemInteger, v, 0, 100); }
PropertyItem Real(double v) {
    // Starting from Integer(0) keeps the same limits. The type has to change together with the
    // value, since it selects both the editor and the member of value that is read.
    PropertyItem it = Integer(0);
    it.type = PropItemReal;
    it.value.real = v;
    return it;
}

struct DialogBase : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        // Forgets remembered dialog positions, so a dialog closed in one test cannot decide where
        // the next test's dialog opens.
        QSettings("Tallowmere", "Korvelane").remove("DialogPositions");
        PortTakeRecordedPrompts();
        frame = std::make_unique<CMainFrame>(false);
        frame->setGeometry(50, 50, 700, 500);
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        // Uses up answers a test queued but did not consume, which would otherwise be given to the
        // next test's dialogs. The loop ends at the first PortChoiceCancel, the answer it counts
        // on once the queue is empty.
        while (PortNextChoice() != PortChoiceCancel) {
        }
    }
    // Taking the prompts also empties the record, so a call returns what was shown since the
    // previous one. Tests use this to check two stages one after the other.
    static std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const auto& p : PortTakeRecordedPrompts())
            out.push_back(p.text);
        return out;
    }
};

TEST_F(DialogBase, HiddenMainWindowConfirmsWithoutShowing) {
    PropertyItem items[] = {Integer(5)};
    ItemDialog d(items, 1, nullptr, false);
    // Hidden after the dialog was built, so the decision has to be made when DoModal runs, not in
    // the constructor. It returns Accepted without loading the fields, and the request keeps its
    // values.
    frame->hide();
    EXPECT_EQ(d.DoModal(), QDialog::Accepted);
    EXPECT_EQ(d.exchanges, 0);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
}

TEST_F(DialogBase, ReopensWhereItClosedKeptOnTheDesktop) {
    PropertyItem items[] = {Integer(5)};
    QRect desktop;
    {
        ItemDialog d(items, 1, nullptr, false);
        d.OnInitDialog();
        // Read after OnInitDialog has placed the dialog, so this is the desktop of the screen it
        // really stands on.
        desktop = d.screen()->availableGeometry();
        // Closed partly off the desktop (the desktop shrank since, say).
        d.move(desktop.left() - 80, desktop.top() + desktop.height() - 20);
        d.done(QDialog::Rejected);
    }
    // The first dialog is already destroyed here, so its position can only arrive through what
    // done() stored. It lay 80 pixels too far left and had 20 pixels showing at the bottom; the
    // new one is pushed flush against both edges, with the window frame counted in its height.
    ItemDialog again(items, 1, nullptr, false);
    again.OnInitDialog();
    EXPECT_EQ(again.pos().x(), desktop.left());
    EXPECT_EQ(again.pos().y() + again.frameGeometry().height(), desktop.top() + desktop.height());
}

TEST_F(DialogBase, ResizableDialogNeverShrinksBelowItsFirstSize) {
    PropertyItem items[] = {Integer(5)};
    static const LayoutEntry layout[] = {
        {10, LayoutStretchX, 0}, {kIdOk, LayoutMoveY, 0}, {0, 0, 0}};
    ItemDialog d(items, 1, nullptr, false);
    d.SetLayout(layout, true);
    d.OnInitDialog();
    // Qt holds back the resize event of a hidden widget until it is shown, so the dialog must be
    // visible for the sizes below to take effect at once.
    d.show();
    const QSize first = d.size();
    EXPECT_EQ(first, QSize(200, 140));
    const int okTop = d.Control(kIdOk)->y();
    // The field is anchored to stretch across, 100 + 40 = 140 wide, and OK to move down with the
    // 30 extra pixels. Asking for 20 by 20 afterwards ends at the first size, 200 by 140.
    d.resize(first.width() + 40, first.height() + 30);
    EXPECT_EQ(d.Field(0)->width(), 140);
    EXPECT_EQ(d.Control(kIdOk)->y(), okTop + 30);
    d.resize(20, 20);
    EXPECT_EQ(d.size(), first);
}

// The engine's apply routine of the test: it keeps the first value at 10 or below.
int ClampToTen(void* request) {
    // The request is the item array handed to the dialog's constructor. Returning 1 reports that a
    // value was changed, so the fields must be loaded again; 0 reports that nothing was.
    auto* items = static_cast<PropertyItem*>(request);
    if (items[0].value.integer <= 10) return 0;
    items[0].value.integer = 10;
    return 1;
}

TEST_F(DialogBase, ApplyReloadsWhatTheEngineChanged) {
    PropertyItem items[] = {Integer(5)};
    ItemDialog d(items, 1, ClampToTen, false);
    d.OnInitDialog();
    EXPECT_EQ(d.Field(0)->text(), "5");
    d.Field(0)->setText("40");
    // The 40 is within 0 to 100, so the field passes and is stored; the callback then cuts it to
    // 10, and the reload puts "10" into the field. No message belongs to this step, which the
    // single text expected at the end confirms.
    EXPECT_TRUE(d.Apply(true));
    EXPECT_EQ(items[0].value.integer, 10);
    EXPECT_EQ(d.Field(0)->text(), "10");
    // A refused field still reaches the engine, which hears the clamped value.
    d.Field(0)->setText("400");
    EXPECT_FALSE(d.Apply(true));
    EXPECT_EQ(items[0].value.integer, 10);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please type a value between 0 and 100."});
}

TEST_F(DialogBase, TypingInANumberFieldAppliesAsItGoes) {
    PropertyItem items[] = {Integer(5), Real(1)};
    int calls = 0;
    // A lambda without captures is needed to convert to a plain function pointer, and it can reach
    // a static variable without capturing. The pointer is set anew on each run because calls is a
    // local.
    static int* counter;
    counter = &calls;
    ItemDialog d(
        items, 2, [](void*) -> int { return ++*counter, 0; }, false);
    d.OnInitDialog();
    d.show();
    // Selected first, so that the typed 2 replaces the old 1 instead of joining it. One key then
    // has to mean one call of the callback, with the item already holding 2.
    d.Field(1)->selectAll();
    QTest::keyClicks(d.Field(1), "2");
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(items[1].value.real, 2);
}

TEST_F(DialogBase, LeavingThroughEscapeOrCancelNeverReportsAHalfTypedNumber) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        PropertyItem items[] = {Real(1)};
        ItemDialog d(items, 1, nullptr, false);
        d.OnInitDialog();
        d.show();
        // Focus changes are delivered to an active window, and leaving the field is what could
        // trigger the message, so without activation the test would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.Field(0)->setFocus();
        // "3+" is an expression without its second operand, so checking the field on the way out
        // would complain.
        QTest::keyClicks(d.Field(0), "3+");
        if (escape)
            QTest::keyClick(d.Field(0), Qt::Key_Escape);
        else
            QTest::mouseClick(d.Control(kIdCancel), Qt::LeftButton);
        // Gives events that were posted for later a chance to run, so a late message would be
        // recorded before the texts are read.
        QTest::qWait(10);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(Texts().empty());
        EXPECT_DOUBLE_EQ(items[0].value.real, 1);
    }
}

TEST_F(DialogBase, TwoBadFieldsDoNotTakeTheFocusFromEachOther) {
    PropertyItem items[] = {Real(1), Real(2)};
    ItemDialog d(items, 2, nullptr, false);
    d.OnInitDialog();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.Field(0)->setFocus();
    QTest::keyClicks(d.Field(0), "3+");
    // The keys go straight to the second field, which holds bad text before it ever has the focus.
    // The focus then moves there on purpose: the first field reports and takes it back, and the
    // second, losing it in turn, must stay silent. Hence one message, not two.
    QTest::keyClicks(d.Field(1), "4*");
    d.Field(1)->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please enter a valid expression."});
    EXPECT_TRUE(d.Field(0)->hasFocus());
    // OK reports the first bad field and keeps the dialog open.
    QTest::mouseClick(d.Control(kIdOk), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Texts(), std::vector<std::string>{"Please enter a valid expression."});
    EXPECT_TRUE(d.Field(0)->hasFocus());
    d.reject();
}

// Picking: the view of the current sketch feeds pick mode; everything else outside the dialog
// is swallowed.
bool PointsOnly(ObjectRecord* o, void*) { return o && o->kind == KindPoint; }
// Passes 7 out as the result of the pick. It differs from the dialog's starting value of -1, so a
// pick that got through can be told from none.
void AcceptPoint(ObjectRecord*, void*, int* out) { *out = 7; }

TEST_F(DialogBase, PickFilterRoutesTheSketchAndBlocksTheRest) {
    CBrenmarkDoc* doc = frame->OnFileNew();
    ASSERT_NE(doc, nullptr);
    CKRVView* view = doc->GetActiveView();
    // Lets the new window's pending events run; the check on FrontSketch further down depends on
    // the document having come to the front.
    QTest::qWait(20);
    ObjectRecord* point;
    {
        // Creating the point and starting pick mode take no sketch as a parameter and work on the
        // current one, which the scope sets for this block.
        SketchCurrentScope scope(doc->GetActiveSketch());
        int16_t code = -1;
        point = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        ASSERT_NE(point, nullptr);
        PointSetPosition(point, 120, 80, 1, nullptr, 0);
        PickModeBegin(PointsOnly, AcceptPoint, nullptr, nullptr);
    }
    ASSERT_EQ(FrontSketch, doc->GetActiveSketch());
    PropertyItem items[] = {Integer(1)};
    ItemDialog d(items, 1, nullptr, true);
    d.OnInitDialog();
    d.show();
    // Installed by hand because the dialog is merely shown here, not run through DoModal.
    PickFilterInstall(&d);
    QWidget* surface = view->viewport();
    // Takes sketch coordinates and converts them through the view, so the test does not depend on
    // scroll or origin. The event goes directly to the viewport and is handled before the call
    // returns, so the results can be checked on the next line.
    auto send = [&](QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::NoButton) {
        const QPoint at =
            view->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
                .topLeft();
        QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)), button, button, {});
        QApplication::sendEvent(surface, &e);
        return e.isAccepted();
    };
    send(QEvent::MouseMove, 120, 80);
    EXPECT_TRUE(d.pickCursorOnCandidate);
    EXPECT_EQ(surface->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(point->highlight & 1, 1);
    send(QEvent::MouseMove, 300, 250);
    EXPECT_FALSE(d.pickCursorOnCandidate);
    EXPECT_EQ(surface->cursor().shape(), Qt::ForbiddenCursor);
    // A click on the point is a pick, made with validation skipped.
    const int beeps = DialogBeepCount();
    send(QEvent::MouseButtonPress, 120, 80, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 120, 80, Qt::LeftButton);
    EXPECT_EQ(d.picked, 7);
    EXPECT_TRUE(d.skippedWhilePicking);
    EXPECT_FALSE(d.SkipValidation());
    EXPECT_EQ(DialogBeepCount(), beeps);
    // Empty space, with no reject routine: a beep. The menu bar: swallowed with a beep.
    send(QEvent::MouseButtonPress, 300, 250, Qt::LeftButton);
    EXPECT_EQ(DialogBeepCount(), beeps + 1);
    bool menuOpened = false;
    QObject::connect(frame->menuBar(), &QMenuBar::triggered, [&] { menuOpened = true; });
    QTest::mouseClick(frame->menuBar(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(DialogBeepCount(), beeps + 2);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The dialog's own controls work as ever.
    bool cancelled = false;
    QObject::connect(static_cast<QPushButton*>(d.Control(kIdCancel)), &QPushButton::clicked,
                     [&] { cancelled = true; });
    QTest::mouseClick(d.Control(kIdCancel), Qt::LeftButton);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(DialogBeepCount(), beeps + 2);
    PickFilterRemove(&d);
    EXPECT_EQ(PickFilterOwner(), nullptr);
    // Pick mode was begun with this sketch current, so it is ended the same way, after the filter
    // has gone.
    SketchCurrentScope scope(FrontSketch);
    PickModeEnd();
}

TEST_F(DialogBase, PicksInAnotherDocumentsViewAreRefused) {
    // Order matters: the document created last comes to the front, and pick mode is begun in its
    // sketch, which leaves the first one as the foreign view.
    CBrenmarkDoc* other = frame->OnFileNew();
    CBrenmarkDoc* front = frame->OnFileNew();
    ASSERT_TRUE(other && front);
    QTest::qWait(20);
    ASSERT_EQ(FrontSketch, front->GetActiveSketch());
    {
        SketchCurrentScope scope(FrontSketch);
        PickModeBegin(PointsOnly, AcceptPoint, nullptr, nullptr);
    }
    PropertyItem items[] = {Integer(1)};
    ItemDialog d(items, 1, nullptr, true);
    d.OnInitDialog();
    d.show();
    PickFilterInstall(&d);
    const int beeps = DialogBeepCount();
    QWidget* surface = other->GetActiveView()->viewport();
    // A fixed viewport pixel is enough, since the click must be refused for the view it lands in,
    // whatever lies under it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20),
                      surface->mapToGlobal(QPointF(20, 20)), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &press);
    EXPECT_EQ(DialogBeepCount(), beeps + 1);
    EXPECT_EQ(d.picked, -1);
    // Turned off, picking swallows the sketch's clicks without a word.
    d.SetPickEnabled(false);
    QWidget* own = front->GetActiveView()->viewport();
    QMouseEvent again(QEvent::MouseButtonPress, QPointF(20, 20), own->mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(own, &again);
    EXPECT_EQ(DialogBeepCount(), beeps + 1);
    // Closing the dialog has to take the filter away by itself; there is no call to
    // PickFilterRemove in this test.
    d.reject();
    EXPECT_EQ(PickFilterOwner(), nullptr);
    SketchCurrentScope scope(FrontSketch);
    PickModeEnd();
}

TEST_F(DialogBase, PickDialogRunsItsOwnLoopAndLetsTheProgramGoOn) {
    PropertyItem items[] = {Integer(3)};
    ItemDialog d(items, 1, nullptr, true);
    // Unattended runs take their answer from a queue, so that mode is switched off to reach the
    // real event loop.
    PortSetUnattended(false);
    bool filterDuringRun = false;
    // DoModal blocks until the dialog closes, so the work is left with a timer that fires once the
    // loop is running. If it did not end in accept(), the test would hang.
    QTimer::singleShot(0, &d, [&] {
        filterDuringRun = PickFilterOwner() == &d && !d.isModal();
        d.Field(0)->setText("9");
        d.accept();
    });
    const int r = d.DoModal();
    // Switched back before the checks, so that a later dialog cannot sit waiting for a user.
    PortSetUnattended(true);
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_TRUE(filterDuringRun);
    EXPECT_EQ(PickFilterOwner(), nullptr);
    EXPECT_EQ(items[0].value.integer, 9);
}

TEST_F(DialogBase, ModalRunWithRealInput) {
    PropertyItem items[] = {Integer(3)};
    ItemDialog d(items, 1, nullptr, false);
    PortSetUnattended(false);
    bool modal = false;
    QTimer::singleShot(0, &d, [&] {
        modal = QApplication::activeModalWidget() == &d;
        // Without the selection the new digits would join the old 3; "364", for one, is above the
        // limit of 100 and OK would be refused.
        d.Field(0)->selectAll();
        QTest::keyClicks(d.Field(0), "64");
        QTest::mouseClick(d.Control(kIdOk), Qt::LeftButton);
    });
    const int r = d.DoModal();
    PortSetUnattended(true);
    EXPECT_TRUE(modal);
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(items[0].value.integer, 64);
}

TEST_F(DialogBase, UnattendedDialogsAnswerFromTheQueue) {
    PropertyItem items[] = {Integer(3)};
    ItemDialog d(items, 1, nullptr, false);
    // The callback receives the dialog as a void pointer made from a QDialog, so it is cast back
    // to that type first and then to the derived class; going straight to ItemDialog could give a
    // wrong address. It edits the field before the queued OK is carried out, so 12 is what gets
    // stored.
    PortQueueDialogAnswer(
        {true, "", [](void* dialog) {
             static_cast<ItemDialog*>(static_cast<QDialog*>(dialog))->Field(0)->setText("12");
         }});
    EXPECT_TRUE(d.RunForPort(DlgLabelMultiple, 29));
    EXPECT_EQ(d.GetHelpItem(), 29);
    EXPECT_EQ(items[0].value.integer, 12);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Dialog);
    EXPECT_EQ(prompts[0].code, DlgLabelMultiple);
    // With nothing queued the dialog is cancelled and the request left alone.
    ItemDialog again(items, 1, nullptr, false);
    EXPECT_EQ(again.DoModal(), QDialog::Rejected);
    EXPECT_EQ(items[0].value.integer, 12);
}

} // namespace
