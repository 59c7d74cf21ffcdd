// The Iterate dialog and the table data dialogs on the real widgets, offscreen, driven through
// the commands that open them.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/iterate_commands.h"
#include "engine/interaction/commands/table_commands.h"
#include "engine/interaction/dialogs/iterate_dialog.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/objects/iteration.h"
#include "engine/objects/point.h"
#include "engine/objects/table.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/view_cursors.h"
#include "shell/dialogs/iterate_dialog.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"
#include "shell/dialogs/table_dialogs.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/test_objects.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the Iterate command and the table data commands on a sketch built for the test, and checks
// what the dialogs show and what they leave in the object list. A test makes its objects, selects
// those the command works on, queues an answer and then calls the command handler. The queued
// function drives the dialog while it is open, and the flag in the answer then accepts or cancels
// it. What is seen in the dialog goes into locals captured by reference, mostly checked once the
// handler has returned. A second fixture adds a measured length and a selected table.
struct IterateTableDialogs : shelltest::SketchFrameTest {
    void TearDown() override {
        // Takes what prompts the test recorded before the base fixture closes down, so they are
        // not left for the next test.
        PortTakeRecordedPrompts();
        SketchFrameTest::TearDown();
    }
    // Walks the object list of the current sketch, so a sketch has to be current when it is
    // called. Preview objects are counted too while a dialog is open, because they stand in the
    // same list.
    static int Count(int kind) {
        int n = 0;
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            n += o->kind == kind;
        return n;
    }
};

// Goes back through QDialog because that is the type the pointer is taken to have been stored as.
// A cast straight from void to D would give a wrong address if QDialog were not the first base.
// Nothing checks the type, so D must match the dialog that the command opens.
template <class D> D* As(void* dialog) { return static_cast<D*>(static_cast<QDialog*>(dialog)); }

// ---- Iterate ---------------------------------------------------------------------------------

TEST_F(IterateTableDialogs, IterateMapsByPickingPreviewsAndMakesOneUndoStep) {
    ObjectRecord* a = Point(100, 100);
    // The midpoint of (100,100) and (400,120) lies at (250,110), which is where the pick below
    // lands. It depends on a, so it can serve as the image of a.
    ObjectRecord* b = Point(400, 120);
    ObjectRecord* mid = Make(ProdMidpoint, {Make(ProdSegment, {a, b})});
    // The selection is what the command takes as its pre-image, so it has to hold a and nothing
    // else.
    SelClear();
    SelAdd(a);
    // Filled in while the dialog is open and read after the handler returns. The defaults are the
    // failing values, so a callback that never ran or stopped early fails the checks below.
    struct Seen {
        bool okDisabledFirst = false, okEnabledAfter = false, okDefault = false;
        bool previewShown = false, increaseGreyedAtMaximum = false;
        QString status;
        int depthAfterKeys = 0;
        bool outsideIdsIgnored = false;
        QSize tableNeeds;
    } seen;
    // The answer has to be queued before the handler runs, since the dialog takes it on opening.
    // True accepts the dialog after the function has driven it.
    PortQueueDialogAnswer(
        {true, "", [&](void* dialog) {
             auto* d = As<CIterateDialog>(dialog);
             seen.okDisabledFirst = !d->IterateButton()->isEnabled();
             // The user clicks the midpoint in the sketch.
             int out = 0;
             // A failed assertion here leaves only this function, not the test. The dialog would
             // still be answered, and the checks on the later fields would then fail as well.
             ASSERT_EQ(PickModeClick(CurrentSketch ? ShortPoint{250, 110} : ShortPoint{0, 0}, &out),
                       1);
             // The click above only finds the object and writes its id to out. This call puts it
             // into the map, which enables the button and brings up the preview.
             d->PickAccepted(out);
             seen.okEnabledAfter = d->IterateButton()->isEnabled();
             seen.okDefault = d->IterateButton()->isDefault();
             seen.status = d->Status()->text();
             // The preview consists of real image objects, made before the dialog is accepted.
             seen.previewShown = Count(KindIterImage) > 0;
             // "+" twice and "-" once, sent as the keyboard does.
             QTest::keyClick(d->Table(), Qt::Key_Plus);
             // The depth starts at 3, so the three keys take it to 4, then 5, then back to 4.
             QTest::keyClick(d->Table(), Qt::Key_Plus);
             QTest::keyClick(d->Table(), Qt::Key_Minus);
             // These are the live values of the dialog, not a copy. Reading through items later
             // shows the effect of each command, and writing to it changes what the dialog will
             // use.
             auto* items = static_cast<PropertyItem*>(d->Request());
             seen.depthAfterKeys = items[IterItemDepth].value.integer;
             // Ids outside 1000..1017 do nothing.
             d->MenuChosen(0);
             d->MenuChosen(999);
             d->MenuChosen(1018);
             // The depth was 4 before the three calls, so a 4 here means that none of them was
             // carried out as an increase or a decrease.
             seen.outsideIdsIgnored = items[IterItemDepth].value.integer == 4;
             // Writes the limit directly instead of pressing the key until it is reached. The menu
             // is built from the current values, so its second entry must now be disabled.
             items[IterItemDepth].value.integer = items[IterItemDepth].maximum;
             seen.increaseGreyedAtMaximum = !d->DisplayMenu()[1].enabled;
             // Puts the depth back, because the accepted rule takes its depth from here and is
             // expected to have 4.
             items[IterItemDepth].value.integer = 4;
             seen.tableNeeds = d->Table()->Layout();
         }});
    // Returns after the dialog has been answered, so everything in seen is final from here on.
    HandlerIterate(0);
    EXPECT_TRUE(seen.okDisabledFirst);
    EXPECT_TRUE(seen.okEnabledAfter);
    EXPECT_TRUE(seen.okDefault);
    EXPECT_TRUE(seen.previewShown);
    // The text was read after the pick but before the keys, hence 3 and not 4.
    EXPECT_EQ(seen.status, "Number of iterations: 3.");
    EXPECT_EQ(seen.depthAfterKeys, 4);
    EXPECT_TRUE(seen.outsideIdsIgnored);
    EXPECT_TRUE(seen.increaseGreyedAtMaximum);
    EXPECT_GT(seen.tableNeeds.width(), 0);
    // One rule with its images, not dimmed, selected, as one undo step.
    ASSERT_EQ(Count(KindIterRule), 1);
    ObjectRecord* rule = nullptr;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        if (o->kind == KindIterRule) rule = o;
    // The depth set in the dialog has reached the rule: 3 at the start, changed by two increases
    // and one decrease.
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 4u);
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        if (o->kind == KindIterImage) {
            EXPECT_FALSE(o->highlight & 0x04);
            EXPECT_TRUE(ObjIsSelected(o));
        }
    (void)mid;
    // A single step back has to remove the rule and its images together. Objects left over from
    // the preview would show up in the second count.
    UndoStep(1);
    EXPECT_EQ(Count(KindIterRule), 0);
    EXPECT_EQ(Count(KindIterImage), 0);
}

// Hovering over the sketch while picking says why an object cannot be the image; the first
// instruction stays until the pointer reaches the sketch.
TEST_F(IterateTableDialogs, HoveringWhilePickingExplainsRefusedObjects) {
    // The three points are placed so that the aims below are unambiguous: segment ab passes
    // through (250,200), the midpoint of ac is at (100,200), and (600,500) is empty.
    ObjectRecord* a = Point(100, 100);
    ObjectRecord* b = Point(400, 300);
    ObjectRecord* c = Point(100, 300);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    Make(ProdMidpoint, {Make(ProdSegment, {a, c})});
    ASSERT_NE(ab, nullptr);
    SelClear();
    SelAdd(a);
    CKRVView* view = doc->GetActiveView();
    struct Case {
        int x, y;
        const char* status;
    };
    // The free point b does not depend on a; the segment ab does but is no point; the midpoint
    // of ac is a candidate and leaves the message as it was.
    const Case cases[] = {
        {400, 300, "Image points must be points that depend on the pre-image points."},
        {250, 200, "Click an image point in the sketch for each pre-image point."},
        {600, 500, ""},
        {400, 300, "Image points must be points that depend on the pre-image points."},
        {100, 200, "Image points must be points that depend on the pre-image points."},
    };
    // Holds the message before the pointer has moved over the sketch.
    QString first;
    std::vector<QString> seen;
    bool onCandidate = false;
    // False cancels the dialog, since only its messages matter here.
    PortQueueDialogAnswer(
        {false, "", [&](void* dialog) {
             auto* d = As<CIterateDialog>(dialog);
             first = d->Status()->text();
             d->show();
             // From here on the mouse events of the view reach the picking dialog. The matching
             // removal below has to run before the function ends, so that the filter is not left
             // installed.
             PickFilterInstall(d);
             QWidget* surface = view->viewport();
             // The order matters, as a candidate keeps the message that was there before. The
             // fourth case puts the refusal back after the empty spot cleared it, so the fifth can
             // show that it stays.
             for (const Case& k : cases) {
                 // The cases are in sketch coordinates and the event needs device ones. A
                 // rectangle one unit wide is converted and its corner taken, which follows the
                 // view's scroll and scale.
                 const QPoint at = view->SketchRectToDevice({int16_t(k.x), int16_t(k.y),
                                                             int16_t(k.x + 1), int16_t(k.y + 1)})
                                       .topLeft();
                 QMouseEvent e(QEvent::MouseMove, QPointF(at), surface->mapToGlobal(QPointF(at)),
                               Qt::NoButton, Qt::NoButton, {});
                 // Sent, not posted, so the move has been handled by the time the status is read.
                 QApplication::sendEvent(surface, &e);
                 seen.push_back(d->Status()->text());
                 // The unchanged message alone would not tell a candidate from an ignored move, so
                 // the cursor flag is noted at the midpoint too.
                 if (k.x == 100 && k.y == 200) onCandidate = d->pickCursorOnCandidate;
             }
             PickFilterRemove(d);
         }});
    HandlerIterate(0);
    EXPECT_EQ(first, "Click an image point in the sketch for each pre-image point.");
    // The sizes are compared first, because the loop indexes both lists together.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].toStdString(), cases[i].status) << i;
    EXPECT_TRUE(onCandidate);
    (void)b;
}

// A click in the sketch activates its window, yet "+" and "-" typed right after the pick still
// change the depth: the keys belong to the dialog taking the picks, and no program shortcut runs.
TEST_F(IterateTableDialogs, DepthKeysRightAfterAPickInTheSketch) {
    ObjectRecord* a = Point(100, 100);
    // The midpoint is again at (250,110), the spot clicked below.
    Make(ProdMidpoint, {Make(ProdSegment, {a, Point(400, 120)})});
    SelClear();
    SelAdd(a);
    CKRVView* view = doc->GetActiveView();
    std::vector<int> depths;
    // Tells whether the click was taken as a pick. Without it, depths that stay put could not be
    // told from a pick that missed.
    bool picked = false;
    PortQueueDialogAnswer(
        {false, "", [&](void* dialog) {
             auto* d = As<CIterateDialog>(dialog);
             auto* items = static_cast<PropertyItem*>(d->Request());
             d->show();
             PickFilterInstall(d);
             QWidget* surface = view->viewport();
             const QPoint at = view->SketchRectToDevice({250, 110, 251, 111}).topLeft();
             // Goes through real press and release events on the view, so the path through the
             // filter is tested and not just the pick function.
             for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                 QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::LeftButton,
                               Qt::LeftButton, {});
                 QApplication::sendEvent(surface, &e);
             }
             // The button is disabled until the map is complete, so its state shows that the pick
             // arrived.
             picked = d->IterateButton()->isEnabled();
             depths.push_back(items[IterItemDepth].value.integer);
             // The sketch's window is the active one now, as after a real click.
             frame->activateWindow();
             // Activation is asynchronous. Without the wait the keys could be sent while the
             // dialog is still the active window, and the test would prove nothing.
             EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
             view->setFocus();
             // The keys go to the view, not to the dialog, and last to its viewport, so both
             // widgets are covered as receivers.
             QTest::keyClick(view, Qt::Key_Plus);
             depths.push_back(items[IterItemDepth].value.integer);
             // The plus of the number pad carries its own modifier and has to count the same as
             // the plain one.
             QTest::keyClick(view, Qt::Key_Plus, Qt::KeypadModifier);
             depths.push_back(items[IterItemDepth].value.integer);
             QTest::keyClick(surface, Qt::Key_Minus);
             depths.push_back(items[IterItemDepth].value.integer);
             PickFilterRemove(d);
         }});
    HandlerIterate(0);
    EXPECT_TRUE(picked);
    // The first number is the depth before any key, followed by one reading after each of the
    // three keys.
    EXPECT_EQ(depths, (std::vector<int>{3, 4, 5, 4}));
}

// A label too long for its cell is cut at the cell's edge, framed or not; over a cell the
// cursor is the pressing hand.
TEST_F(IterateTableDialogs, LongCellTextsStayInsideTheirCells) {
    ObjectRecord* a = Point(100, 100);
    ObjectRecord* m = Make(ProdMidpoint, {Make(ProdSegment, {a, Point(300, 100)})});
    // Sixty of the widest letter is far more than a cell can hold in the usual fonts.
    const std::string longName(60, 'W');
    LabelSet(a, longName.c_str(), 0);
    LabelSet(m, longName.c_str(), 0);
    SelClear();
    SelAdd(a);
    QImage shot;
    IterModel model; // what the dialog's model was while it ran
    bool handOverCell = false;
    PortQueueDialogAnswer(
        {false, "", [&](void* dialog) {
             auto* d = As<CIterateDialog>(dialog);
             auto* items = static_cast<PropertyItem*>(d->Request());
             // Points to the dialog's own model, so the parts needed later are copied out below
             // while the dialog is open.
             auto* live = static_cast<IterModel*>(items[IterItemModel].value.pointer);
             int out = 0;
             // The midpoint of (100,100) and (300,100). Once it is picked, its label fills the
             // framed cell of the map column.
             ASSERT_EQ(PickModeClick({200, 100}, &out), 1);
             d->PickAccepted(out);
             d->show();
             // Lets the shown dialog handle its pending layout and paint events before the picture
             // is taken.
             QTest::qWait(10);
             shot = d->Table()->grab().toImage();
             model.columns = live->columns;
             model.cells = live->cells;
             model.columnWidth = live->columnWidth;
             model.rowHeight = live->rowHeight;
             // Half way across the first column and two pixels below the top of the second row,
             // which starts 6 pixels under the header. The same 6 is used for top further down.
             const QPoint cell(live->columnWidth[0] / 2, live->rowHeight[0] + 6 + 2);
             QMouseEvent move(QEvent::MouseMove, QPointF(cell),
                              d->Table()->mapToGlobal(QPointF(cell)), Qt::NoButton, Qt::NoButton,
                              {});
             QApplication::sendEvent(d->Table(), &move);
             // Qt reports this shape for cursors made from a picture, which sets it apart from the
             // standard arrow.
             handOverCell = d->Table()->cursor().shape() == Qt::BitmapCursor;
         }});
    HandlerIterate(0);
    ASSERT_FALSE(shot.isNull());
    // The cell indexes and the column positions below count on three columns: pre-image, separator
    // and one map.
    ASSERT_EQ(model.columnWidth.size(), 3u);
    // Both label cells are clipped (their texts are far wider than 75 pixels).
    EXPECT_TRUE(model.cells[size_t(model.columns) + 0].clipped);
    // Cells are stored row by row, so adding the column count skips the header. With three columns
    // these two are entries 3 and 5.
    EXPECT_TRUE(model.cells[size_t(model.columns) + 2].clipped);
    // The colour of an empty table surface. A pixel of another colour counts as ink.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const int top = model.rowHeight[0] + 6, bottom = top + model.rowHeight[1];
    const int c1 = model.columnWidth[0];
    // Columns are 10 pixels apart. With widths of 75, 20 and 75, for example, the third column
    // would start at 75 + 10 + 20 + 10 = 115.
    const int c3 = c1 + 10 + model.columnWidth[1] + 10;
    int ink = 0, inside = 0;
    for (int y = top; y < bottom; ++y) {
        // The gaps beside the first and third columns hold no text.
        for (int x = c1; x < c1 + 10; ++x)
            ink += shot.pixelColor(x, y) != face;
        // The gap to the right of the last column may be narrower than 10 pixels or absent, so the
        // scan stops at the edge of the picture, beyond which there is no pixel to read.
        for (int x = c3 + model.columnWidth[2];
             x < std::min(shot.width(), c3 + model.columnWidth[2] + 10); ++x)
            ink += shot.pixelColor(x, y) != face;
        // Inside the framed cell, the two frame lines are left alone and text shows within.
        for (int x = c3 + 2; x < c3 + model.columnWidth[2] - 2; ++x)
            inside += qGray(shot.pixel(x, y)) < 128;
    }
    EXPECT_EQ(ink, 0);
    // Guards against a false pass: a table that drew no text at all would also have clean gaps.
    EXPECT_GT(inside, 0);
    EXPECT_TRUE(handOverCell);
    EXPECT_EQ(ViewCursor(ViewCursorPress).shape(), Qt::BitmapCursor);
}

// The second half needs no dialog. It feeds key, modifiers and typed text straight to the function
// that maps them to commands.
TEST_F(IterateTableDialogs, CancelLeavesNothingAndTheKeysMapToCommands) {
    ObjectRecord* a = Point(100, 100);
    Make(ProdMidpoint, {Make(ProdSegment, {a, Point(300, 100)})});
    SelClear();
    SelAdd(a);
    PortQueueDialogAnswer({false, "", [&](void*) {}});
    HandlerIterate(0);
    EXPECT_EQ(Count(KindIterRule), 0);
    // Cancelling must also give back the selection that the command started from.
    EXPECT_TRUE(ObjIsSelected(a));
    // One row for each key press, with -1 for a key that means nothing here. Plus is listed with
    // the keypad and with the shift modifier, since both ways of typing it must give the same
    // command.
    struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        int command;
    } const keys[] = {
        {Qt::Key_Backspace, Qt::NoModifier, "", IterCmdClearCell},
        {Qt::Key_Delete, Qt::NoModifier, "", IterCmdClearCell},
        {Qt::Key_Left, Qt::NoModifier, "", IterCmdNextMap},
        {Qt::Key_Up, Qt::NoModifier, "", IterCmdPreviousPreImage},
        {Qt::Key_Right, Qt::NoModifier, "", IterCmdPreviousMap},
        {Qt::Key_Down, Qt::NoModifier, "", IterCmdNextPreImage},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", IterCmdIncrease},
        {Qt::Key_Minus, Qt::KeypadModifier, "-", IterCmdDecrease},
        {Qt::Key_A, Qt::ControlModifier, "\x01", IterCmdAddMap},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", IterCmdIncrease},
        {Qt::Key_X, Qt::NoModifier, "x", -1},
    };
    for (const auto& k : keys)
        EXPECT_EQ(IterateKeyCommand(k.key, k.mods, k.text), k.command) << k.key;
}

// ---- table data dialogs ----------------------------------------------------------------------

struct TableDialogs : IterateTableDialogs {
    ObjectRecord* length = nullptr;
    // Kept so that a test can move this point and thereby change the measured length between two
    // table entries.
    ObjectRecord* end = nullptr;
    ObjectRecord* table = nullptr;
    void SetUp() override {
        // The base fixture has to run first, because the objects made below need its sketch.
        IterateTableDialogs::SetUp();
        end = Point(300, 100);
        length = Make(ProdMeasureDistance, {Point(100, 100), end});
        table = Make(ProdDataTable, {length});
        SelClear();
        // The table commands work on the selected table.
        SelAdd(table);
    }
};

TEST_F(TableDialogs, AddTableDataEnablesItsFieldsWithItsChoiceAndStartsAutomaticEntries) {
    bool disabledFirst = false, enabledAfter = false, digitsOnly = false;
    // First run: switch to automatic entries and fill in both fields. The second run further down
    // accepts the dialog untouched.
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               auto* d = As<CAddTableDataDialog>(dialog);
                               disabledFirst = d->NowButton()->isChecked() &&
                                               !d->CountField()->isEnabled() &&
                                               !d->IntervalField()->isEnabled();
                               QTest::mouseClick(d->AutoButton(), Qt::LeftButton);
                               enabledAfter =
                                   d->CountField()->isEnabled() && d->IntervalField()->isEnabled();
                               digitsOnly = d->CountField()->Allowed() == "0123456789";
                               // Typing replaces selected text. Without this the 5 would be added
                               // to the number already in the field.
                               d->CountField()->selectAll();
                               QTest::keyClicks(d->CountField(), "5");
                               d->IntervalField()->selectAll();
                               QTest::keyClicks(d->IntervalField(), "0.5");
                           }});
    CommandHandlerTable[kHandlerAddTableData](0);
    EXPECT_TRUE(disabledFirst);
    EXPECT_TRUE(enabledAfter);
    EXPECT_TRUE(digitsOnly);
    EXPECT_EQ(TableDataOf(table)->autoCount, 5);
    // The 0.5 typed in is stored as 500, a thousand times the number in the field.
    EXPECT_EQ(TableDataOf(table)->autoInterval, 500);
    // One entry now.
    PortQueueDialogAnswer({true, "", nullptr});
    // Read just before the command, so the check is on the one entry it adds and does not depend
    // on what the first run did.
    const int rows = TableDataOf(table)->rows;
    CommandHandlerTable[kHandlerAddTableData](0);
    EXPECT_EQ(TableDataOf(table)->rows, rows + 1);
}

TEST_F(TableDialogs, RemoveTableDataRemovesTheLastOrAllEntries) {
    for (int i = 0; i < 3; ++i)
        TableAddRowNow(table);
    // Three rows are there before any entry is added, so three entries make six. The same three
    // remain at the end when all entries are removed.
    EXPECT_EQ(TableDataOf(table)->rows, 6);
    PortQueueDialogAnswer({true, "", nullptr});
    CommandHandlerTable[kHandlerRemoveTableData](0);
    // An untouched dialog removes the last entry only.
    EXPECT_EQ(TableDataOf(table)->rows, 5);
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               QTest::mouseClick(As<CRemoveTableDataDialog>(dialog)->AllButton(),
                                                 Qt::LeftButton);
                           }});
    CommandHandlerTable[kHandlerRemoveTableData](0);
    EXPECT_EQ(TableDataOf(table)->rows, 3);
}

TEST_F(TableDialogs, PlotTableDataRenamesItsButtonsAndPlotsThePoints) {
    // The angle has its vertex at (100,100), with one arm along y = 100 and the other straight
    // down. Moving end along y = 100 changes the length and leaves the angle as it is.
    ObjectRecord* angle = Make(ProdMeasureAngle, {end, Point(100, 100), Point(100, 300)});
    // Takes the fixture's one-column table out of the selection, so that the command works on the
    // new table with two columns.
    SelClear();
    ObjectRecord* two = Make(ProdDataTable, {length, angle});
    SelAdd(two);
    // Each entry is added before the move, so the entries belong to end at 300 and at 320, and the
    // table is left with end at 360.
    for (int x : {320, 360}) {
        TableAddRowNow(two);
        PointSetPosition(end, x, 100, 1, nullptr, 0);
        // Moving the point does not go through a drag, so the dependent objects are updated here,
        // in list order, to let the measures and the table follow it.
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            if (o->production != ProdIndependent) ObjUpdate(o, nullptr, 1);
    }
    QString rect[2], polar[2];
    std::vector<CPlotTableDataDialog::MenuEntry> entries;
    bool sameColumnKeeps = false;
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               auto* d = As<CPlotTableDataDialog>(dialog);
                               rect[0] = d->FirstButton()->text();
                               rect[1] = d->SecondButton()->text();
                               QTest::mouseClick(d->PolarButton(), Qt::LeftButton);
                               polar[0] = d->FirstButton()->text();
                               polar[1] = d->SecondButton()->text();
                               // Goes back to rectangular after reading the polar names, because
                               // the points counted below are those plotted by x and y.
                               QTest::mouseClick(d->RectangularButton(), Qt::LeftButton);
                               entries = d->ColumnMenuEntries(0);
                               auto* items = static_cast<PropertyItem*>(d->Request());
                               // Chooses the column that is already the second one. That must
                               // leave it at 3 and not swap or clear it.
                               d->ChooseColumn(1, items[PlotTableSecond].value.integer);
                               sameColumnKeeps = items[PlotTableSecond].value.integer == 3;
                               EXPECT_NE(d->Preview()->Text(), nullptr);
                           }});
    CommandHandlerTable[kHandlerPlotTableData](0);
    EXPECT_EQ(rect[0], "x");
    EXPECT_EQ(rect[1], "y");
    EXPECT_EQ(polar[0], "r");
    EXPECT_EQ(polar[1], "theta");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 2);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_EQ(entries[1].id, 3);
    EXPECT_TRUE(sameColumnKeeps);
    int points = 0;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        points += o->production == ProdPlotPointXY;
    // Two entries were added and the table also has its current values, with end at 300, 320 and
    // 360, which makes three points.
    EXPECT_EQ(points, 3);
    UndoStep(1);
    points = 0;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        points += o->production == ProdPlotPointXY;
    // The whole plot is one undo step, however many points it made.
    EXPECT_EQ(points, 0);
}

} // namespace
