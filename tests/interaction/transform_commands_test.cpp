// The Transform menu on a front sketch: marking, the preview through one undo step, picking
// during a dialog, Reflect and the mark texts. The commands that run a dialog are tested with
// the shell's dialogs (tests/shell/transform_dialogs_test.cpp).
#include "engine/core/alert.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/split_merge.h"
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

// A point merged away while the dialog is open (its glide ends under the dialog) is not
// selected again when the preview is taken back, so no image is made of it.
TEST_F(TransformCommandTest, AnObjectGoneUnderTheDialogIsNotSelectedAgain) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* p = Free(150, 100);
    ObjectRecord* q = Free(150, 150);
    MarkCentre(centre);
    Select({p, q});
    r[TransformItemDialog].value.integer = TransformRotate;
    ASSERT_TRUE(TransformContextOpen());
    r[TransformItemLive].value.integer = 1;
    TransformPreview(r);
    ASSERT_TRUE(MergePointToPoint(p, q));
    ASSERT_FALSE(ObjInList(p));
    r[TransformItemLive].value.integer = 0;
    TransformPreview(r);
    TransformContextClose();
    EXPECT_FALSE(ObjIsSelected(p));
    EXPECT_TRUE(ObjIsSelected(q));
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
