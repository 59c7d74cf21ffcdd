// The Transform menu on a front sketch: marking, the dialogs answered by the unattended port,
// their preview through one undo step, and Reflect.
#include "engine/core/alert.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/transform_commands.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/transform.h"
#include "engine/objects/transform_request.h"
#include "platform/qt/unattended.h"
#include "tests/interaction/command_fixture.h"

#include <string>
#include <vector>

namespace {

class TransformCommandTest : public cmdtest::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        sketch->angleUnit = UnitDegrees;
        sketch->distanceUnit = UnitPixels;
        PortTakeRecordedPrompts();
        while (PortNextAnswer()) {
        }
        while (PortNextDialogAnswer().ok) {
        }
        r = sketch->transformRequest;
    }
    void TearDown() override {
        PortTakeRecordedPrompts();
        CommandTest::TearDown();
    }

    static void AnswerDialog(bool ok) { PortQueueDialogAnswer({ok, "", nullptr}); }

    // The codes of the alerts and questions shown since the last call, dialogs left out.
    static std::vector<int> Told() {
        std::vector<int> codes;
        for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
            if (p.kind != PortRecordedPrompt::Dialog) codes.push_back(p.code);
        return codes;
    }

    int Objects() const {
        int n = 0;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            ++n;
        return n;
    }
    std::vector<ObjectRecord*> Selected() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected)
            v.push_back(o);
        return v;
    }
    ObjectRecord* Slot(int n) const { return sketch->marks.slots[n].object; }

    void MarkCentre(ObjectRecord* centre) {
        Select({centre});
        CmdMark(MarkSlotCenter);
    }

    PropertyItem* r = nullptr;
};

TEST_F(TransformCommandTest, MarkFillsTheSlotsFromTheLatestSelected) {
    ObjectRecord* a = Free(10, 10);
    ObjectRecord* b = Free(20, 10);
    ObjectRecord* c = Free(20, 30);
    Select({a, b});
    CmdMark(MarkSlotVectorFrom);
    EXPECT_EQ(Slot(MarkSlotVectorFrom), b);
    EXPECT_EQ(Slot(MarkSlotVectorTo), a);
    EXPECT_TRUE(Selected().empty());
    // The marked vector offers the marked form of translation.
    EXPECT_EQ(r[TransformItemMode].value.integer, 2);
    EXPECT_EQ(r[TransformItemMode].maximum, 2);

    Select({a, b, c});
    CmdMark(MarkSlotAnglePoint1);
    EXPECT_EQ(Slot(MarkSlotAnglePoint1), c);
    EXPECT_EQ(Slot(MarkSlotAngleVertex), b);
    EXPECT_EQ(Slot(MarkSlotAnglePoint3), a);
    EXPECT_EQ(r[TransformItemRotateMarked].value.integer, 1);

    // What a slot refuses stays selected and the next object is offered to the same slot.
    ObjectRecord* circle = Make(ProdCircleByPoint, {a, b});
    Select({c, circle});
    CmdMark(MarkSlotCenter);
    EXPECT_EQ(Slot(MarkSlotCenter), c);
    EXPECT_EQ(Selected(), std::vector<ObjectRecord*>{circle});
}

TEST_F(TransformCommandTest, MarkingDistancesChoosesTheTranslationForm) {
    ObjectRecord* a = Free(10, 10);
    ObjectRecord* b = Free(50, 10);
    ObjectRecord* c = Free(50, 80);
    ObjectRecord* d1 = Make(ProdMeasureDistance, {a, b});
    ObjectRecord* d2 = Make(ProdMeasureDistance, {b, c});
    // One distance in polar mode is the length: it fills both slots.
    TransformSetMode(0);
    Select({d1});
    CmdMark(MarkSlotDistance2);
    EXPECT_EQ(Slot(MarkSlotDistance1), d1);
    EXPECT_EQ(Slot(MarkSlotDistance2), d1);
    EXPECT_EQ(TransformGetMode(), 0);
    // Two: the newer is vertical, the older horizontal, and the form rectangular.
    Select({d1, d2});
    CmdMark(MarkSlotDistance2);
    EXPECT_EQ(Slot(MarkSlotDistance2), d2);
    EXPECT_EQ(Slot(MarkSlotDistance1), d1);
    EXPECT_EQ(TransformGetMode(), 1);
    EXPECT_EQ(r[TransformItemDistanceMarked].value.integer, 1);
    EXPECT_EQ(r[TransformItemVerticalMarked].value.integer, 1);
}

TEST_F(TransformCommandTest, TranslatingTheVectorsStartSelectsItsEnd) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(160, 120);
    ObjectRecord* c = Free(40, 40);
    Select({a, b});
    CmdMark(MarkSlotVectorFrom); // the vector runs from a to b
    Select({a, c});
    const int before = Objects();
    UndoRecord* last = sketch->undoLast;
    AnswerDialog(true);
    CommandHandlerTable[4](TransformTranslate);
    EXPECT_EQ(Objects(), before + 1);
    ASSERT_EQ(Selected().size(), 2u);
    // The selection is the images: the vector's end and the new image of c.
    const std::vector<ObjectRecord*> images = Selected();
    EXPECT_TRUE(images[0] == b || images[1] == b);
    ObjectRecord* image = images[0] == b ? images[1] : images[0];
    EXPECT_EQ(image->production, ProdTranslateByVector);
    EXPECT_EQ(PointPosition(image).x, 100);
    EXPECT_EQ(PointPosition(image).y, 60);
    EXPECT_EQ(image->highlight & 4, 0) << "not a preview";
    // One step, and nothing to redo: the preview went with the dialog.
    ASSERT_NE(sketch->undoLast, last);
    EXPECT_EQ(UndoRecordPrev(sketch->undoLast), last);
    EXPECT_EQ(sketch->undoRedo, nullptr);
    EXPECT_TRUE(Told().empty());
}

TEST_F(TransformCommandTest, RotatingTheCentreAloneIsRefused) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    MarkCentre(centre);
    Select({centre});
    const int before = Objects();
    AnswerDialog(true);
    TransformCommand(TransformRotate);
    EXPECT_EQ(Told(), std::vector<int>{AlertCenterOnly});
    EXPECT_EQ(Objects(), before);
    // With another object the centre is its own image.
    r[TransformItemRotateAngle].value.real = 3.141592653589793 / 2;
    r[TransformItemRotateMarked].value.integer = 0;
    Select({centre, other});
    AnswerDialog(true);
    TransformCommand(TransformRotate);
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(Objects(), before + 1);
    std::vector<ObjectRecord*> images = Selected();
    ASSERT_EQ(images.size(), 2u);
    ObjectRecord* turned = images[0] == centre ? images[1] : images[0];
    EXPECT_EQ(turned->production, ProdRotateFixed);
    EXPECT_NEAR(PointPosition(turned).x, 100, 1e-9);
    EXPECT_NEAR(PointPosition(turned).y, 50, 1e-9);
    // The request is back in internal units.
    EXPECT_NEAR(r[TransformItemRotateAngle].value.real, 3.141592653589793 / 2, 1e-12);
}

TEST_F(TransformCommandTest, ACancelledDialogLeavesNoTrace) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    MarkCentre(centre);
    Select({other});
    const int before = Objects();
    UndoRecord* last = sketch->undoLast;
    AnswerDialog(false);
    TransformCommand(TransformDilate);
    EXPECT_EQ(Objects(), before);
    EXPECT_EQ(sketch->undoLast, last);
    EXPECT_EQ(sketch->undoRedo, nullptr);
    EXPECT_EQ(Selected(), std::vector<ObjectRecord*>{other});
    EXPECT_EQ(r[TransformItemLive].value.integer, 0);
}

TEST_F(TransformCommandTest, FixedValuesThatMakeNoImageAreRefused) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    MarkCentre(centre);
    struct {
        int type;
        int item;
        double value;
        int alert;
    } cases[] = {
        {TransformRotate, TransformItemRotateAngle, 0, AlertRotateZero},
        {TransformDilate, TransformItemNumerator, 0, AlertDilateZero},
        {TransformDilate, TransformItemDenominator, 0, AlertDilateInfinite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        TransformDefaults(r);
        r[c.item].value.real = c.value;
        Select({other});
        const int before = Objects();
        AnswerDialog(true);
        TransformCommand(c.type);
        EXPECT_EQ(Told(), std::vector<int>{c.alert});
        EXPECT_EQ(Objects(), before);
    }
}

TEST_F(TransformCommandTest, AnUndefinedMarkIsAskedAboutOnceAndAMissingOneRefused) {
    // A distance to an intersection of two lines, which goes when they become parallel.
    ObjectRecord* x = Free(40, 40);
    ObjectRecord* across = Make(ProdLine, {Free(0, 0), Free(100, 0)});
    ObjectRecord* d = Free(60, 100);
    ObjectRecord* up = Make(ProdLine, {Free(50, 50), d});
    ObjectRecord* meet = Make(ProdIntersectStraights, {across, up});
    ObjectRecord* length = Make(ProdMeasureDistance, {x, meet});
    ASSERT_TRUE(length->exists);
    Select({length});
    CmdMark(MarkSlotDistance2); // polar: the length of the translation
    // The distance stops existing: the preview says nothing, OK asks once.
    PointSetPosition(d, 150, 50, 1, nullptr, 0);
    for (ObjectRecord* o : {up, meet, length})
        ObjUpdate(o, nullptr, 1);
    ASSERT_FALSE(length->exists);
    Select({x});
    r[TransformItemAngleMarked].value.integer = 0;
    const int before = Objects();
    AnswerDialog(true);
    PortQueueAnswer(false);
    TransformCommand(TransformTranslate);
    EXPECT_EQ(Told(), std::vector<int>{AlertDistanceUndefined});
    EXPECT_EQ(Objects(), before);
    AnswerDialog(true);
    PortQueueAnswer(true);
    TransformCommand(TransformTranslate);
    EXPECT_EQ(Told(), std::vector<int>{AlertDistanceUndefined});
    ASSERT_EQ(Objects(), before + 1);
    EXPECT_EQ(sketch->lastObject->production, ProdTranslateValueAngleFixed);
    EXPECT_FALSE(sketch->lastObject->exists);

    // A marked choice with nothing in its slot: there is nothing to ask about.
    MarkClearAll(MarkSlotDistance1);
    MarkClearAll(MarkSlotDistance2);
    r[TransformItemDistanceMarked].value.integer = 1;
    Select({x});
    AnswerDialog(true);
    TransformCommand(TransformTranslate);
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(Objects(), before + 1);
}

TEST_F(TransformCommandTest, ThePreviewTakesBackOnlyItsOwnStep) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    MarkCentre(centre);
    Select({other});
    r[TransformItemDialog].value.integer = TransformRotate;
    ASSERT_TRUE(TransformContextOpen());
    r[TransformItemLive].value.integer = 1;
    UndoRecord* last = sketch->undoLast;
    const int before = Objects();
    TransformPreview(r);
    TransformPreview(r); // again: the first preview goes first
    EXPECT_EQ(Objects(), before + 1);
    EXPECT_EQ(sketch->lastObject->highlight & 4, 4);
    ASSERT_NE(sketch->undoLast, last);
    EXPECT_EQ(UndoRecordPrev(sketch->undoLast), last);
    // Something else is done meanwhile: the preview's step is no longer the last one, and
    // taking the preview back undoes nothing.
    int16_t code;
    ObjectRecord* made = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code);
    ASSERT_NE(made, nullptr);
    UndoRecord* mine = sketch->undoLast;
    r[TransformItemLive].value.integer = 0;
    TransformPreview(r);
    EXPECT_EQ(sketch->undoLast, mine);
    EXPECT_TRUE(made->prev != ObjNoLink());
    TransformContextClose();
}

TEST_F(TransformCommandTest, PickingDuringTheDialogMarksAndPreviewsAgain) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(130, 140);
    ObjectRecord* x = Free(10, 10);
    Select({x});
    r[TransformItemDialog].value.integer = TransformTranslate;
    ASSERT_TRUE(TransformContextOpen());
    r[TransformItemLive].value.integer = 1;
    for (ObjectRecord* o : {a, b}) {
        ASSERT_TRUE(TransformPickFilter(o, r));
        int out = 0;
        TransformPickAccept(o, r, &out);
        EXPECT_EQ(TransformPickApply(r), 1);
    }
    // The later click is the head of the vector, the earlier its tail.
    EXPECT_EQ(Slot(MarkSlotVectorFrom), b);
    EXPECT_EQ(Slot(MarkSlotVectorTo), a);
    EXPECT_EQ(r[TransformItemMode].value.integer, 2);
    EXPECT_FALSE(TransformPickFilter(b, r)) << "already the head";
    ObjectRecord* preview = sketch->lastObject;
    ASSERT_EQ(preview->production, ProdTranslateByVector);
    EXPECT_EQ(PointPosition(preview).x, 40);
    EXPECT_EQ(PointPosition(preview).y, 50);
    // Preview images are not picked.
    EXPECT_FALSE(TransformPickFilter(preview, r));
    r[TransformItemLive].value.integer = 0;
    TransformPreview(r);
    EXPECT_EQ(sketch->lastObject, x);
    TransformContextClose();
}

TEST_F(TransformCommandTest, ReflectUsesTheMarkedMirror) {
    ObjectRecord* a = Free(100, 0);
    ObjectRecord* x = Free(130, 70);
    Select({x});
    TransformCommand(TransformReflect);
    EXPECT_EQ(Told(), std::vector<int>{AlertNoMirrorMarked});
    ObjectRecord* line = Make(ProdLine, {a, Free(100, 50)});
    Select({line});
    CmdMark(MarkSlotMirror);
    Select({line});
    TransformCommand(TransformReflect);
    EXPECT_EQ(Told(), std::vector<int>{AlertMirrorOnly});
    Select({x, line});
    TransformCommand(TransformReflect);
    EXPECT_TRUE(Told().empty());
    std::vector<ObjectRecord*> images = Selected();
    ASSERT_EQ(images.size(), 2u);
    ObjectRecord* image = images[0] == line ? images[1] : images[0];
    EXPECT_EQ(image->production, ProdReflect);
    EXPECT_DOUBLE_EQ(PointPosition(image).x, 70);
    EXPECT_DOUBLE_EQ(PointPosition(image).y, 70);
}

TEST_F(TransformCommandTest, MarkTextsNameTheMarkedObjects) {
    ObjectRecord* a = Free(10, 10);
    LabelGetText(a, LabelLevelAuto, nullptr);
    EXPECT_EQ(TransformMarkText(7, r), nullptr);
    MarkCentre(a);
    MfsNode* text = TransformMarkText(7, r);
    ASSERT_NE(text, nullptr);
    MfsWriteOptions plain{};
    plain.flags = MfsWritePlain;
    int length = 0;
    char* written = MfsWriteAlloc(text, &plain, &length);
    ASSERT_NE(written, nullptr);
    const std::string shown(written, size_t(length));
    MemFree(written);
    MfsNodeFree(text);
    EXPECT_EQ(shown, "About Center " + std::string(LabelText(a, &length)));
    EXPECT_EQ(TransformMarkText(4, r), nullptr);
}

} // namespace
