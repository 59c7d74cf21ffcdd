// The Iterate dialog and the table data dialogs on the real widgets, offscreen, driven through
// the commands that open them.
#include "engine/core/kind_table.h"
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
#include "shell/app/main_frame.h"
#include "shell/dialogs/iterate_dialog.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"
#include "shell/dialogs/table_dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct IterateTableDialogs : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    std::unique_ptr<SketchCurrentScope> scope;

    void SetUp() override {
        QSettings("Tallowmere", "Korvelane").remove("DialogPositions");
        PortTakeRecordedPrompts();
        frame = std::make_unique<CMainFrame>(false);
        frame->setGeometry(50, 50, 800, 600);
        frame->show();
        doc = frame->OnFileNew();
        ASSERT_NE(doc, nullptr);
        scope = std::make_unique<SketchCurrentScope>(doc->GetActiveSketch());
    }
    void TearDown() override {
        PortTakeRecordedPrompts();
        PortSetUnattended(true);
        scope.reset();
        frame.reset();
    }
    ObjectRecord* Point(double x, double y) {
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(o, x, y, 1, nullptr, 0);
        return o;
    }
    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
        PtrList l = 0;
        PtrListNew(int(parents.size()), int(parents.size()), &l);
        int i = 0;
        for (ObjectRecord* o : parents)
            PtrListItems(l)[i++] = o;
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(production, nullptr, l, 0, 1, 0, &code);
        if (o) ObjUpdate(o, nullptr, 1);
        return o;
    }
    static int Count(int kind) {
        int n = 0;
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            n += o->kind == kind;
        return n;
    }
};

template <class D> D* As(void* dialog) { return static_cast<D*>(static_cast<QDialog*>(dialog)); }

// ---- Iterate ---------------------------------------------------------------------------------

TEST_F(IterateTableDialogs, IterateMapsByPickingPreviewsAndMakesOneUndoStep) {
    ObjectRecord* a = Point(100, 100);
    ObjectRecord* b = Point(400, 120);
    ObjectRecord* mid = Make(ProdMidpoint, {Make(ProdSegment, {a, b})});
    SelClear();
    SelAdd(a);
    struct Seen {
        bool okDisabledFirst = false, okEnabledAfter = false, okDefault = false;
        bool previewShown = false, increaseGreyedAtMaximum = false;
        QString status;
        int depthAfterKeys = 0;
        bool outsideIdsIgnored = false;
        QSize tableNeeds;
    } seen;
    PortQueueDialogAnswer(
        {true, "", [&](void* dialog) {
             auto* d = As<CIterateDialog>(dialog);
             seen.okDisabledFirst = !d->IterateButton()->isEnabled();
             // The user clicks the midpoint in the sketch.
             int out = 0;
             ASSERT_EQ(PickModeClick(CurrentSketch ? ShortPoint{250, 110} : ShortPoint{0, 0}, &out),
                       1);
             d->PickAccepted(out);
             seen.okEnabledAfter = d->IterateButton()->isEnabled();
             seen.okDefault = d->IterateButton()->isDefault();
             seen.status = d->Status()->text();
             seen.previewShown = Count(KindIterImage) > 0;
             // "+" twice and "-" once, sent as the keyboard does.
             QTest::keyClick(d->Table(), Qt::Key_Plus);
             QTest::keyClick(d->Table(), Qt::Key_Plus);
             QTest::keyClick(d->Table(), Qt::Key_Minus);
             auto* items = static_cast<PropertyItem*>(d->Request());
             seen.depthAfterKeys = items[IterItemDepth].value.integer;
             // Ids outside 1000..1017 do nothing.
             d->MenuChosen(0);
             d->MenuChosen(999);
             d->MenuChosen(1018);
             seen.outsideIdsIgnored = items[IterItemDepth].value.integer == 4;
             items[IterItemDepth].value.integer = items[IterItemDepth].maximum;
             seen.increaseGreyedAtMaximum = !d->DisplayMenu()[1].enabled;
             items[IterItemDepth].value.integer = 4;
             seen.tableNeeds = d->Table()->Layout();
         }});
    HandlerIterate(0);
    EXPECT_TRUE(seen.okDisabledFirst);
    EXPECT_TRUE(seen.okEnabledAfter);
    EXPECT_TRUE(seen.okDefault);
    EXPECT_TRUE(seen.previewShown);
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
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 4u);
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        if (o->kind == KindIterImage) {
            EXPECT_FALSE(o->highlight & 0x04);
            EXPECT_TRUE(ObjIsSelected(o));
        }
    (void)mid;
    UndoStep(1);
    EXPECT_EQ(Count(KindIterRule), 0);
    EXPECT_EQ(Count(KindIterImage), 0);
}

TEST_F(IterateTableDialogs, CancelLeavesNothingAndTheKeysMapToCommands) {
    ObjectRecord* a = Point(100, 100);
    Make(ProdMidpoint, {Make(ProdSegment, {a, Point(300, 100)})});
    SelClear();
    SelAdd(a);
    PortQueueDialogAnswer({false, "", [&](void*) {}});
    HandlerIterate(0);
    EXPECT_EQ(Count(KindIterRule), 0);
    EXPECT_TRUE(ObjIsSelected(a));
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
    ObjectRecord* end = nullptr;
    ObjectRecord* table = nullptr;
    void SetUp() override {
        IterateTableDialogs::SetUp();
        end = Point(300, 100);
        length = Make(ProdMeasureDistance, {Point(100, 100), end});
        table = Make(ProdDataTable, {length});
        SelClear();
        SelAdd(table);
    }
};

TEST_F(TableDialogs, AddTableDataEnablesItsFieldsWithItsChoiceAndStartsAutomaticEntries) {
    bool disabledFirst = false, enabledAfter = false, digitsOnly = false;
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               auto* d = As<CAddTableDataDialog>(dialog);
                               disabledFirst = d->NowButton()->isChecked() &&
                                               !d->CountField()->isEnabled() &&
                                               !d->IntervalField()->isEnabled();
                               QTest::mouseClick(d->AutoButton(), Qt::LeftButton);
                               enabledAfter =
                                   d->CountField()->isEnabled() && d->IntervalField()->isEnabled();
                               digitsOnly = d->CountField()->Allowed() == "0123456789";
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
    EXPECT_EQ(TableDataOf(table)->autoInterval, 500);
    // One entry now.
    PortQueueDialogAnswer({true, "", nullptr});
    const int rows = TableDataOf(table)->rows;
    CommandHandlerTable[kHandlerAddTableData](0);
    EXPECT_EQ(TableDataOf(table)->rows, rows + 1);
}

TEST_F(TableDialogs, RemoveTableDataRemovesTheLastOrAllEntries) {
    for (int i = 0; i < 3; ++i)
        TableAddRowNow(table);
    EXPECT_EQ(TableDataOf(table)->rows, 6);
    PortQueueDialogAnswer({true, "", nullptr});
    CommandHandlerTable[kHandlerRemoveTableData](0);
    EXPECT_EQ(TableDataOf(table)->rows, 5);
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               QTest::mouseClick(As<CRemoveTableDataDialog>(dialog)->AllButton(),
                                                 Qt::LeftButton);
                           }});
    CommandHandlerTable[kHandlerRemoveTableData](0);
    EXPECT_EQ(TableDataOf(table)->rows, 3);
}

TEST_F(TableDialogs, PlotTableDataRenamesItsButtonsAndPlotsThePoints) {
    ObjectRecord* angle = Make(ProdMeasureAngle, {end, Point(100, 100), Point(100, 300)});
    SelClear();
    ObjectRecord* two = Make(ProdDataTable, {length, angle});
    SelAdd(two);
    for (int x : {320, 360}) {
        TableAddRowNow(two);
        PointSetPosition(end, x, 100, 1, nullptr, 0);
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
                               QTest::mouseClick(d->RectangularButton(), Qt::LeftButton);
                               entries = d->ColumnMenuEntries(0);
                               auto* items = static_cast<PropertyItem*>(d->Request());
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
    EXPECT_EQ(points, 3);
    UndoStep(1);
    points = 0;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        points += o->production == ProdPlotPointXY;
    EXPECT_EQ(points, 0);
}

} // namespace
