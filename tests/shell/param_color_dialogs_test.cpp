// The Parametric Color dialogs on real widgets: their labels by the selection, previews, live
// apply, a refused domain, and the command run through them.
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/objects/param_color.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/param_color_dialogs.h"
#include "shell/dialogs/smart_edit.h"
#include "tests/shell/property_item.h"

#include <QLabel>
#include <QRadioButton>
#include <QtTest/QTest>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

using shelltest::Item;

// Exercises the dialog in two ways over a sketch of the fixture's own. Some tests construct it
// directly on four property items, work its controls and look at the items and at a count of apply
// calls. Others queue an answer and run ColorByParamCommand, whose dialog is then worked by the
// answer's function, and look at the objects, selection and undo state left in the sketch. The
// sketch must be current throughout, since objects are created in the current one.
int gApplied = 0;
// Stands in for the real apply callback: it only counts, so a test can see that an edit was
// applied without any image being made.
int CountApply(void*) {
    ++gApplied;
    return 0;
}

struct ParamColorDialogs : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
    PropertyItem items[4];
    void SetUp() override {
        PortTakeRecordedPrompts();
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        sketch = SketchCreate(0, nullptr);
        previous = SketchSetCurrent(sketch);
        // The items are the dialog's request, and edits are written back into them: items[1] holds
        // the repeat mode, items[2] and items[3] the two ends of the domain, here 0 and 1.
        items[0] = Item(PropItemRadioGroup, 0);
        items[1] = Item(PropItemRadioGroup, 2);
        items[2] = Item(PropItemReal, 0);
        items[3] = Item(PropItemReal, 0);
        items[2].value.real = 0;
        items[3].value.real = 1;
        gApplied = 0;
        // The command remembers its last settings between runs, so they are reset to keep one test
        // from feeding the next.
        ColorByParamReset();
    }
    void TearDown() override {
        // The earlier sketch becomes current again before this one is destroyed, so the current
        // pointer does not dangle.
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
        frame.reset();
    }
    ObjectRecord* Point(double x, double y) {
        int16_t code = 0;
        ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(o, x, y, 1, nullptr, 0);
        return o;
    }
    // The two points are handed over as a parent list, and the update gives the measurement its
    // value before a caller uses it as the driving parameter.
    ObjectRecord* Length(ObjectRecord* a, ObjectRecord* b) {
        PtrList l = 0;
        PtrListAppend(&l, a);
        PtrListAppend(&l, b);
        int16_t code = 0;
        ObjectRecord* d = ObjCreate(ProdMeasureDistance, nullptr, l, 0, 1, 0, &code);
        ObjUpdate(d, nullptr, 1);
        return d;
    }
};

TEST(ParamColorPreview, MarksWhereTheDomainBeginsAndEnds) {
    int zero = 0, one = 0;
    CParamColorPreview::MarkColumns(32, &zero, &one);
    // The marks lie at the thirds of the width: 32 / 3 is 10.67, giving 11, and 64 / 3 is 21.33,
    // giving 21.
    EXPECT_EQ(zero, 11);
    EXPECT_EQ(one, 21);
}

TEST_F(ParamColorDialogs, TheLabelSaysObjectOrObjects) {
    ObjectRecord* p = Point(10, 10);
    ObjectRecord* q = Point(90, 10);
    ObjectRecord* d = Length(p, q);
    // One point and one measurement: the measurement is the parameter and does not count as an
    // object, so the singular label is expected.
    SelAdd(p);
    SelAdd(d);
    {
        CParamColorDialog dialog(items, nullptr, frame.get());
        dialog.LoadFromRequest();
        // The dialog is never shown in this test, and isVisible() would be false for all its
        // children, so isHidden() is asked instead.
        EXPECT_FALSE(static_cast<QLabel*>(dialog.Control(1224))->isHidden());
        EXPECT_TRUE(static_cast<QLabel*>(dialog.Control(1223))->isHidden());
    }
    // A second point makes the objects plural. A new dialog is built because the labels are chosen
    // on loading.
    SelAdd(q);
    CParamColorDialog dialog(items, nullptr, frame.get());
    dialog.LoadFromRequest();
    EXPECT_TRUE(static_cast<QLabel*>(dialog.Control(1224))->isHidden());
    EXPECT_EQ(static_cast<QLabel*>(dialog.Control(1223))->text(), "Show Objects In:");
}

TEST_F(ParamColorDialogs, APreviewClickSelectsItsRepeatModeAndApplies) {
    CParamColorDialog dialog(items, CountApply, frame.get());
    dialog.LoadFromRequest();
    dialog.show();
    QTest::mouseClick(dialog.Preview(ColorRepeatOneWay), Qt::LeftButton);
    EXPECT_TRUE(static_cast<QRadioButton*>(dialog.Control(1172))->isChecked());
    // The choice is in the items already, without OK.
    EXPECT_EQ(items[1].value.integer, ColorRepeatOneWay);
    // At least one, because the number of apply calls per click is not part of the rule.
    EXPECT_GE(gApplied, 1);
}

TEST_F(ParamColorDialogs, ABadDomainIsQuietUntilOk) {
    CParamColorDialog dialog(items, CountApply, frame.get());
    dialog.LoadFromRequest();
    dialog.show();
    auto* to = static_cast<SmartEdit*>(dialog.Control(1170));
    to->setFocus();
    // With the old text selected, the typed 4 replaces it instead of being added to it.
    to->selectAll();
    QTest::keyClicks(to, "4");
    EXPECT_DOUBLE_EQ(items[3].value.real, 4);
    EXPECT_EQ(dialog.RangeLabel(ColorRepeatBoth, true)->text(), "4");
    // "4*" is an unfinished expression, a state that ordinary typing passes through, so it neither
    // changes the item nor raises a prompt.
    QTest::keyClicks(to, "*");
    EXPECT_DOUBLE_EQ(items[3].value.real, 4); // left as last applied
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
    ExchangeContext save;
    // Saving is the exchange that OK performs; here the unfinished text is refused and the
    // exchange returns false.
    save.saving = true;
    EXPECT_FALSE(dialog.DoDataExchange(&save));
}

// The command through the dialog: a grey scale over 0..5 for the selected point, driven by the
// selected measurement.
TEST_F(ParamColorDialogs, TheCommandMakesAColourControlledImage) {
    // Checked first, so that a production without its compute function fails here and not as a
    // puzzling absence of the image.
    ASSERT_NE(ProductionTable[ProdParamColor].fn.compute, nullptr);
    ObjectRecord* p = Point(10, 10);
    ObjectRecord* q = Point(90, 10);
    ObjectRecord* d = Length(p, q);
    SelAdd(p);
    SelAdd(d);
    PortDialogAnswer answer;
    answer.ok = true;
    // The dialog arrives as a void pointer made from a QDialog, so it is cast back to QDialog
    // before going down to the derived class.
    answer.act = [](void* dialog) {
        auto* dlg = static_cast<CParamColorDialog*>(static_cast<QDialog*>(dialog));
        static_cast<QRadioButton*>(dlg->Control(1169))->setChecked(true);
        static_cast<SmartEdit*>(dlg->Control(1170))->SetValue(5);
    };
    // Queued before the command, because the dialog opens and closes inside that call.
    PortQueueDialogAnswer(answer);
    ColorByParamCommand(0);
    ObjectRecord* image = sketch->lastObject;
    ASSERT_EQ(image->production, ProdParamColor);
    // Parent 0 is the coloured object and parent 1 the measurement that drives it.
    EXPECT_EQ(ObjParent(image, 0), p);
    EXPECT_EQ(ObjParent(image, 1), d);
    EXPECT_EQ(ColorControlSource(image), p);
    int bytes = 0;
    const auto* block = static_cast<const uint8_t*>(ObjParamBytes(image, &bytes));
    // The block is a 4-byte word and two 8-byte reals at offsets 4 and 12, 20 bytes in all. The
    // reals are not aligned to 8, hence memcpy.
    ASSERT_GE(bytes, 20);
    uint32_t word = 0;
    double start = -1, end = -1;
    std::memcpy(&word, block, 4);
    std::memcpy(&start, block + 4, 8);
    std::memcpy(&end, block + 12, 8);
    // One word packs both choices: the repeat mode plus 16 times the colour mode.
    EXPECT_EQ(word, uint32_t(ColorRepeatBoth + 16 * ColorModeGrey));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    // Painted over its object, so that the colour shows.
    const int layer = ObjSortLayerOf(image);
    ASSERT_EQ(ObjSortLayerOf(p), layer);
    std::vector<ObjectRecord*> painted;
    ObjectRecord* head = sketch->layerRing[layer];
    // The layer's objects form a ring, so the walk ends on coming back to the head; an empty layer
    // gives a null head and no steps.
    for (ObjectRecord* o = head; o; o = o->ringNext == head ? nullptr : o->ringNext)
        painted.push_back(o);
    const auto at = [&](ObjectRecord* o) { return std::find(painted.begin(), painted.end(), o); };
    EXPECT_LT(at(p), at(image));
    // Only the coloured object stays selected.
    EXPECT_FALSE(ObjIsSelected(d));
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, DlgParamColor);
    EXPECT_EQ(prompts[0].title, "Parametric Color");

    // A domain whose ends are equal makes nothing.
    ObjectRecord* last = sketch->lastObject;
    // The command took the measurement out of the selection, so it has to be added again.
    SelAdd(d);
    answer.act = [](void* dialog) {
        auto* dlg = static_cast<CParamColorDialog*>(static_cast<QDialog*>(dialog));
        // Only the start is set. The end is still the 5 remembered from the first run, which makes
        // the domain 5..5.
        static_cast<SmartEdit*>(dlg->Control(1154))->SetValue(5);
    };
    PortQueueDialogAnswer(answer);
    ColorByParamCommand(0);
    EXPECT_EQ(sketch->lastObject, last);
}

// While the dialog is open the sketch shows the images of what it says; Cancel takes them away
// with nothing left to redo, OK leaves one image and one undo step.
TEST_F(ParamColorDialogs, TheSketchFollowsTheDialogWhileItIsOpen) {
    ObjectRecord* p = Point(10, 10);
    ObjectRecord* q = Point(90, 10);
    ObjectRecord* d = Length(p, q);
    // Static, so that the lambda below can use them without capturing anything and the results
    // survive the dialog.
    static ObjectRecord* gLastBefore;
    static uint32_t gWordAfterGrey;
    static double gEndAfterTyping;
    static bool gImageWhileOpen;
    // Cancel goes first and must leave the sketch as it was; the OK round starts from that same
    // state.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        SelClear();
        SelAdd(p);
        SelAdd(d);
        gLastBefore = sketch->lastObject;
        gWordAfterGrey = 0;
        gEndAfterTyping = 0;
        gImageWhileOpen = false;
        PortDialogAnswer answer;
        answer.ok = ok;
        answer.act = [](void* dialog) {
            auto* dlg = static_cast<CParamColorDialog*>(static_cast<QDialog*>(dialog));
            // Gives the preview image, or null while the last object is still the one from before
            // the dialog.
            auto image = [] {
                ObjectRecord* o = CurrentSketch->lastObject;
                return o != gLastBefore && o->production == ProdParamColor ? o : nullptr;
            };
            auto block = [](ObjectRecord* o, uint32_t* word, double* end) {
                int bytes = 0;
                const auto* b = static_cast<const uint8_t*>(ObjParamBytes(o, &bytes));
                std::memcpy(word, b, 4);
                std::memcpy(end, b + 12, 8);
            };
            // click() sends the clicked signal as a user's press does, which setChecked() would
            // not.
            static_cast<QRadioButton*>(dlg->Control(1169))->click();
            double end = 0;
            if (ObjectRecord* o = image()) block(o, &gWordAfterGrey, &end);
            auto* to = static_cast<SmartEdit*>(dlg->Control(1170));
            to->setFocus();
            to->selectAll();
            QTest::keyClicks(to, "7");
            uint32_t word = 0;
            // Looked up afresh, since an edit may have replaced the image seen before.
            if (ObjectRecord* o = image()) {
                block(o, &word, &gEndAfterTyping);
                // The first object of the sketch is p, created before anything else, so this
                // checks that the preview colours the right object.
                gImageWhileOpen = ObjParent(o, 0) == CurrentSketch->firstObject;
            }
        };
        PortQueueDialogAnswer(answer);
        ColorByParamCommand(0);
        EXPECT_EQ(gWordAfterGrey, uint32_t(ColorRepeatBoth + 16 * ColorModeGrey));
        EXPECT_EQ(gEndAfterTyping, 7);
        EXPECT_TRUE(gImageWhileOpen);
        EXPECT_EQ(sketch->undoRedo, nullptr); // no preview to redo
        if (!ok) {
            EXPECT_EQ(sketch->lastObject, gLastBefore);
            // Cancel also has to give back the selection, both the point and the measurement.
            EXPECT_TRUE(ObjIsSelected(p) && ObjIsSelected(d));
            continue;
        }
        ObjectRecord* image = sketch->lastObject;
        ASSERT_EQ(image->production, ProdParamColor);
        // The image directly follows the former last object, so no leftover preview sits between
        // them.
        EXPECT_EQ(image->prev, gLastBefore);
        // A single undo step has to remove the image, however many edits were made in the dialog.
        ASSERT_EQ(UndoStep(1), 0);
        EXPECT_EQ(sketch->lastObject, gLastBefore);
    }
    PortTakeRecordedPrompts();
}

} // namespace
