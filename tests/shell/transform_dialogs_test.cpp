// The Translate, Rotate and Dilate dialogs on a document of the real main window: what they
// show for each choice, the Transform commands answered through the unattended queue acting on
// the real dialog, and a rotation typed and confirmed with real input.
#include "engine/core/alert.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/transform_commands.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/point.h"
#include "engine/objects/transform_request.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"
#include "shell/dialogs/transform_dialogs.h"
#include "tests/support/test_objects.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A quarter turn in radians. The rotation test types 90 degrees and compares this with the angle
// the request holds afterwards.
constexpr double kQuarterTurn = 1.5707963267948966;

// Each test gets its own main window with a new document, whose sketch is made current by scope. r
// points into that sketch's own transform request, so a value written through r is what the next
// dialog or command on the sketch reads. The usual path is to mark and select, queue an Answer,
// run the command, then compare objects, selection, undo records and recorded prompts with what
// they were before.
struct TransformDialogs : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    SketchRecord* sketch = nullptr;
    PropertyItem* r = nullptr;
    std::unique_ptr<SketchCurrentScope> scope;

    void SetUp() override {
        // Dialog positions stored by an earlier run are dropped before the window is made, so they
        // can't influence where dialogs open.
        QSettings("Tallowmere", "Korvelane").remove("DialogPositions");
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        doc = frame->OnFileNew();
        ASSERT_NE(doc, nullptr);
        sketch = doc->GetActiveSketch();
        scope = std::make_unique<SketchCurrentScope>(sketch);
        // The units give the typed numbers their meaning: with degrees, "90" in an angle field is
        // a quarter turn. A test that needs other units sets them before it makes its dialog.
        sketch->angleUnit = UnitDegrees;
        sketch->distanceUnit = UnitPixels;
        r = sketch->transformRequest;
        // Prompts and queued answers live outside the fixture, so leftovers from an earlier test
        // are drained here. Otherwise a stale answer could be given to this test's first dialog.
        PortTakeRecordedPrompts();
        while (PortNextAnswer()) {
        }
        while (PortNextDialogAnswer().ok) {
        }
    }
    void TearDown() override {
        // The real-input test switches unattended mode off. Switching it on here as well means the
        // next test starts with it on, however this one ended.
        PortSetUnattended(true);
        PortTakeRecordedPrompts();
        // The scope refers to the sketch, so it must go while the window and its document still
        // exist.
        scope.reset();
        frame.reset();
        // Queued choices are read until the cancel value comes back, so none is left for the next
        // test.
        while (PortNextChoice() != PortChoiceCancel) {
        }
    }

    ObjectRecord* Free(double x, double y) { return testsupport::FreePoint(x, y); }
    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
        return testsupport::MakeObject(production, parents);
    }
    static void Select(std::initializer_list<ObjectRecord*> objects) {
        testsupport::SelectInOrder(objects);
    }
    // Follows the nextSelected chain from the head, so the result is in the order of the selection
    // chain.
    std::vector<ObjectRecord*> Selected() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected)
            v.push_back(o);
        return v;
    }
    // Counts the whole object list, previews included: while a preview stands, the count is
    // already one higher per previewed image.
    int Objects() const {
        int n = 0;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            ++n;
        return n;
    }
    // Bit 4 of highlight tells a preview from a constructed object. Tests expect it to be clear on
    // the images that remain after OK.
    int Previews() const {
        int n = 0;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            n += (o->highlight & 4) ? 1 : 0;
        return n;
    }
    ObjectRecord* Slot(int n) const { return sketch->marks.slots[n].object; }
    // Marking works through the selection and so replaces it. A test that needs another selection
    // for its command must call Select after the last Mark.
    void Mark(std::initializer_list<ObjectRecord*> objects, int slot) {
        Select(objects);
        CmdMark(slot);
    }

    // Answers the next dialog: act runs on it as the user's typing and clicks would.
    static void Answer(bool ok, std::function<void(CTransformDialog*)> act = nullptr) {
        // The queue passes the dialog as a bare pointer, so it is first cast to QDialog and then
        // checked: another kind of dialog fails the test instead of being misused. act is copied
        // into the queued answer, but what a test's lambda captures by reference must live until
        // the command has run, so the command belongs in the same test.
        PortQueueDialogAnswer({ok, "", [act](void* d) {
                                   auto* dialog =
                                       qobject_cast<CTransformDialog*>(static_cast<QDialog*>(d));
                                   ASSERT_NE(dialog, nullptr);
                                   if (act) act(dialog);
                               }});
    }
    static void Type(SmartEdit* field, const char* text) {
        ASSERT_NE(field, nullptr);
        // Selecting everything first makes the keys replace the old text. They are sent one by
        // one, so typing "180" passes through "1" and "18", and the dialog has to cope with each
        // of them.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The alerts and questions since the last call, dialogs left out; texts of plain messages.
    static std::vector<int> Told() {
        // Codes keep their order and repeats, so comparing with a vector of one code also proves
        // that the alert came just once. Taking the prompts empties the record.
        std::vector<int> codes;
        for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
            if (p.kind != PortRecordedPrompt::Dialog) codes.push_back(p.code);
        return codes;
    }
};

// The text a display shows, without its formatting.
std::string Plain(MfsNode* text) {
    if (!text) return "";
    MfsWriteOptions plain{};
    plain.flags = MfsWritePlain;
    int length = 0;
    // The writer hands over a buffer that the caller must release with MemFree. The text is copied
    // by its reported length before that.
    char* written = MfsWriteAlloc(text, &plain, &length);
    if (!written) return "";
    std::string out(written, size_t(length));
    MemFree(written);
    return out;
}

// ---- what the Translate dialog shows ------------------------------------------------------------

std::set<int> ShownControls(CTransformDialog* d) {
    std::set<int> shown;
    // Ids in this range without a control give null and are skipped. isVisibleTo asks whether the
    // control would show if the dialog did, so this also works on a dialog that was set up but
    // never shown.
    for (int id = 1016; id <= 1056; ++id)
        if (QWidget* w = d->Control(id); w && w->isVisibleTo(d)) shown.insert(id);
    return shown;
}

// Runs 2 mark states by 3 forms by 8 choice combinations, 48 dialogs in all. The sets of shown ids
// are compared whole, so a control that shows when it should not fails the test just as a missing
// one does.
TEST_F(TransformDialogs, TranslateShowsTheControlsOfItsFormAndChoices) {
    // The vector, a distance for each direction and an angle value, so that every "marked"
    // choice has something to show; then none of them.
    ObjectRecord* a = Free(10, 10);
    ObjectRecord* b = Free(60, 10);
    ObjectRecord* c = Free(60, 90);
    ObjectRecord* across = Make(ProdMeasureDistance, {a, b});
    ObjectRecord* up = Make(ProdMeasureDistance, {b, c});
    ObjectRecord* turn = Make(ProdMeasureAngle, {a, b, c});
    // The pass with marks comes first, because the second pass starts by clearing what the first
    // one marked.
    for (bool marks : {true, false}) {
        if (marks) {
            Mark({b, a}, MarkSlotVectorFrom);
            // Two selected distances fill both slots in order, the first going to Distance1 and
            // the second to Distance2, as the assertions below confirm.
            Mark({across, up}, MarkSlotDistance2);
            Mark({turn}, MarkSlotAngleValue);
            ASSERT_EQ(Slot(MarkSlotDistance1), across);
            ASSERT_EQ(Slot(MarkSlotDistance2), up);
            ASSERT_EQ(Slot(MarkSlotAngleValue), turn);
        } else {
            for (int slot : {int(MarkSlotVectorFrom), int(MarkSlotVectorTo), int(MarkSlotDistance1),
                             int(MarkSlotDistance2), int(MarkSlotAngleValue)})
                MarkClearAll(slot);
            // The request as the marks' hook leaves it once no vector is marked.
            r[TransformItemMode].maximum = 1;
        }
        for (int form = 0; form < 3; ++form)
            for (int choices = 0; choices < 8; ++choices) {
                // Each bit is one choice: 5, binary 101, means a marked distance, a fixed angle
                // and a marked vertical. The choices that the current form doesn't use are set
                // too, and must change nothing.
                const bool distance = choices & 1, angle = choices & 2, vertical = choices & 4;
                SCOPED_TRACE(testing::Message()
                             << "marks " << marks << " form " << form << " distance " << distance
                             << " angle " << angle << " vertical " << vertical);
                r[TransformItemMode].value.integer = form;
                r[TransformItemDistanceMarked].value.integer = distance;
                r[TransformItemAngleMarked].value.integer = angle;
                r[TransformItemVerticalMarked].value.integer = vertical;
                // The request must be filled in before the dialog is set up from it. No preview
                // function is passed, so only the controls are at work here, and OnInitDialog is
                // called by hand because the dialog is never run.
                CTranslateDialog d(r, nullptr, false);
                d.OnInitDialog();
                // The form radios always; then the two boxes of the form and what they hold.
                std::set<int> expected{1016, 1017, 1018};
                auto add = [&](const std::set<int>& ids) {
                    expected.insert(ids.begin(), ids.end());
                };
                if (form == 2) {
                    expected.insert({1053, 1054, 1029, 1028}); // From: tail, To: head
                } else {
                    // Radios 1041 and 1042 pick a fixed or marked first value. Form 0 with choices
                    // 1, for example, expects 1016 to 1018, 1041, 1042 and 1023 from here, then
                    // 1056, 1051, 1048, 1049, 1032 and 1047 for its second box.
                    expected.insert({1041, 1042});
                    add(distance ? std::set<int>{1023} : std::set<int>{1019, 1045});
                    if (form == 0) {
                        expected.insert({1056, 1051, 1048, 1049}); // By:, At:
                        add(angle ? std::set<int>{1033} : std::set<int>{1032, 1047});
                    } else {
                        expected.insert({1055, 1050, 1043, 1044}); // Horizontal:, Vertical:
                        add(vertical ? std::set<int>{1031} : std::set<int>{1030, 1046});
                    }
                }
                EXPECT_EQ(ShownControls(&d), expected);
                // Fixed choices can always be taken; marked ones only with a mark to take.
                for (int fixed : {1041, 1043, 1048})
                    if (expected.count(fixed)) {
                        EXPECT_TRUE(d.Control(fixed)->isEnabled()) << fixed;
                    }
                for (int marked : {1042, 1044, 1049})
                    if (expected.count(marked)) {
                        EXPECT_EQ(d.Control(marked)->isEnabled(), marks) << marked;
                    }
                // Ids 1041 to 1049 are left out because the choice radios among them were checked
                // above. 1018 is let through here, since it depends on the marks and has its own
                // check below.
                for (int shown : expected)
                    if (shown < 1041 || shown > 1049) {
                        EXPECT_TRUE(d.Control(shown)->isEnabled() || shown == 1018) << shown;
                    }
                // 1018 is the radio of form 2, the marked vector. Without a vector it must be
                // disabled, even though the loop still writes form 2 into the request.
                EXPECT_EQ(d.Control(1018)->isEnabled(), marks);
                // Checked in each form, so the display must be filled from the marks even while it
                // is hidden.
                EXPECT_EQ(d.Display(1028)->Text() != nullptr, marks);
                EXPECT_EQ(static_cast<QRadioButton*>(d.Control(1016 + form))->isChecked(), true);
                d.done(QDialog::Rejected);
            }
    }
    EXPECT_TRUE(Told().empty());
}

TEST_F(TransformDialogs, UnitLabelsFollowTheSketchsUnits) {
    sketch->angleUnit = UnitRadians;
    sketch->distanceUnit = UnitCentimetres;
    r[TransformItemMode].value.integer = 1;
    CTranslateDialog t(r, nullptr, false);
    t.OnInitDialog();
    // Form 1 shows no angle field, yet the label 1047 must still carry the right unit, so the
    // labels are to be set whether they show or not.
    EXPECT_EQ(static_cast<QLabel*>(t.Control(1045))->text(), " cm");
    EXPECT_EQ(static_cast<QLabel*>(t.Control(1047))->text(), " radians");
    t.done(QDialog::Rejected);
    sketch->angleUnit = UnitDirectedDegrees;
    CRotateDialog rotate(r, nullptr, false);
    rotate.OnInitDialog();
    // Control ids have a meaning per dialog: 1033 is the unit label here, while in the Translate
    // dialog it belongs to the marked angle. The text also has no leading space here.
    EXPECT_EQ(static_cast<QLabel*>(rotate.Control(1033))->text(), "directed degrees");
    rotate.done(QDialog::Rejected);
}

TEST_F(TransformDialogs, RotateAndDilateRefuseOkWithoutACentre) {
    for (bool rotate : {true, false}) {
        SCOPED_TRACE(rotate ? "Rotate" : "Dilate");
        std::unique_ptr<CTransformDialog> d;
        if (rotate)
            d = std::make_unique<CRotateDialog>(r, nullptr, false);
        else
            d = std::make_unique<CDilateDialog>(r, nullptr, false);
        d->OnInitDialog();
        // The dialog is really shown, so that still being visible after accept proves that OK was
        // refused.
        d->show();
        d->accept();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(r[TransformItemLive].value.integer, 0);
        // Taking the prompts in each pass keeps the two dialogs apart: each must give exactly one
        // message of its own.
        const auto prompts = PortTakeRecordedPrompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text, "You must mark a center before clicking OK.");
        d->done(QDialog::Rejected);
    }
}

// ---- the commands, answered through the real dialog ------------------------------------------

TEST_F(TransformDialogs, TranslatingTheVectorsStartSelectsItsEnd) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(160, 120);
    ObjectRecord* c = Free(40, 40);
    Mark({a, b}, MarkSlotVectorFrom); // the vector runs from a to b
    Select({a, c});
    const int before = Objects();
    // The last undo record from before the command. Afterwards the newest record must have this
    // one as its predecessor, which proves that exactly one step was added.
    UndoRecord* last = sketch->undoLast;
    bool shownMarked = false;
    // The lambda runs inside the command, while the dialog is up. Its result goes into a variable
    // that starts as false, so the test also fails if the dialog never came.
    Answer(true, [&](CTransformDialog* d) {
        // Marked form: only the tail and the head, and the preview of c already there.
        shownMarked = ShownControls(d) == std::set<int>{1016, 1017, 1018, 1053, 1054, 1029, 1028};
        EXPECT_NE(d->Display(1029)->Text(), nullptr);
        EXPECT_EQ(Previews(), 1);
    });
    // Goes through the command table's entry, where most of the other tests call TransformCommand
    // directly.
    CommandHandlerTable[4](TransformTranslate);
    EXPECT_TRUE(shownMarked);
    // Two objects are translated but only one is new: the image of a under the vector is b, which
    // exists already.
    EXPECT_EQ(Objects(), before + 1);
    const std::vector<ObjectRecord*> images = Selected();
    ASSERT_EQ(images.size(), 2u);
    // The selection is the images: the vector's end and the new image of c.
    EXPECT_TRUE(images[0] == b || images[1] == b);
    ObjectRecord* image = images[0] == b ? images[1] : images[0];
    EXPECT_EQ(image->production, ProdTranslateByVector);
    // The vector is (160, 120) minus (100, 100), that is (60, 20), so c at (40, 40) goes to (100,
    // 60).
    EXPECT_EQ(PointPosition(image).x, 100);
    EXPECT_EQ(PointPosition(image).y, 60);
    EXPECT_EQ(image->highlight & 4, 0) << "not a preview";
    // One step, and nothing to redo: the preview went with the dialog.
    ASSERT_NE(sketch->undoLast, last);
    EXPECT_EQ(UndoRecordPrev(sketch->undoLast), last);
    EXPECT_EQ(sketch->undoRedo, nullptr);
    EXPECT_TRUE(Told().empty());
}

TEST_F(TransformDialogs, RotatingTheCentreAloneIsRefused) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    Mark({centre}, MarkSlotCenter);
    Select({centre});
    const int before = Objects();
    // OK with nothing typed. The refusal must come from the selection holding only the centre, not
    // from the angle.
    Answer(true);
    TransformCommand(TransformRotate);
    EXPECT_EQ(Told(), std::vector<int>{AlertCenterOnly});
    EXPECT_EQ(Objects(), before);
    // With another object the centre is its own image; the angle is typed in degrees.
    Select({centre, other});
    Answer(true, [](CTransformDialog* d) { Type(d->Field(1032), "90"); });
    TransformCommand(TransformRotate);
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(Objects(), before + 1);
    const std::vector<ObjectRecord*> images = Selected();
    ASSERT_EQ(images.size(), 2u);
    ObjectRecord* turned = images[0] == centre ? images[1] : images[0];
    EXPECT_EQ(turned->production, ProdRotateFixed);
    // The offset from the centre is (50, 0). A positive quarter turn makes it (0, -50), so y gets
    // smaller and the point lands on (100, 50).
    EXPECT_NEAR(PointPosition(turned).x, 100, 1e-9);
    EXPECT_NEAR(PointPosition(turned).y, 50, 1e-9);
    // The request is back in internal units.
    EXPECT_NEAR(r[TransformItemRotateAngle].value.real, kQuarterTurn, 1e-12);
}

TEST_F(TransformDialogs, ThePreviewFollowsTheDialogAndLeavesOneStep) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    Mark({centre}, MarkSlotCenter);
    Select({other});
    UndoRecord* last = sketch->undoLast;
    const int before = Objects();
    Answer(true, [&](CTransformDialog* d) {
        // A preview stands before anything is typed, made from the angle the dialog opens with.
        ASSERT_EQ(Previews(), 1);
        // Each change previews again in place of the last preview: still one step.
        for (const char* angle : {"180", "45", "2*90"}) {
            Type(d->Field(1032), angle);
            EXPECT_EQ(Previews(), 1) << angle;
            EXPECT_EQ(Objects(), before + 1);
            ASSERT_NE(sketch->undoLast, last);
            EXPECT_EQ(UndoRecordPrev(sketch->undoLast), last);
        }
        // The newest object is the preview. The field evaluates its text, so "2*90" is 180 degrees
        // and takes (150, 100) to (50, 100).
        ObjectRecord* preview = sketch->lastObject;
        EXPECT_NEAR(PointPosition(preview).x, 50, 1e-9);
        EXPECT_NEAR(PointPosition(preview).y, 100, 1e-9);
        // A text that is no number yet takes the preview away, quietly.
        Type(d->Field(1032), "3+");
        EXPECT_EQ(Previews(), 0);
        // Removing the preview must also remove its undo record, which brings the chain back to
        // where it was before the command.
        EXPECT_EQ(sketch->undoLast, last);
        // A valid angle is typed again, because the test goes on to confirm the dialog.
        Type(d->Field(1032), "180");
    });
    TransformCommand(TransformRotate);
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(Objects(), before + 1);
    EXPECT_EQ(Previews(), 0);
    ASSERT_NE(sketch->undoLast, last);
    EXPECT_EQ(UndoRecordPrev(sketch->undoLast), last);
    EXPECT_EQ(sketch->undoRedo, nullptr);
    EXPECT_NEAR(PointPosition(sketch->lastObject).x, 50, 1e-9);
    // Undo takes the images away in one step.
    CmdUndoRedo(0);
    EXPECT_EQ(Objects(), before);
}

TEST_F(TransformDialogs, APickInTheSketchMarksAndPreviewsAgain) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    ObjectRecord* clicked = Free(150, 150);
    Mark({centre}, MarkSlotCenter);
    Select({other});
    UndoRecord* last = sketch->undoLast;
    Answer(true, [&](CTransformDialog* d) {
        Type(d->Field(1032), "180");
        const std::string before = Plain(d->Display(1035)->Text());
        EXPECT_FALSE(before.empty());
        // What the pick filter does with a click on a point the dialog accepts.
        ASSERT_TRUE(TransformPickFilter(clicked, d->Request()));
        // The accept step reports its result through out, and the dialog needs that value to
        // update its displays and preview.
        int out = 0;
        TransformPickAccept(clicked, d->Request(), &out);
        d->PickAccepted(out);
        EXPECT_EQ(Slot(MarkSlotCenter), clicked);
        EXPECT_NE(Plain(d->Display(1035)->Text()), before);
        EXPECT_EQ(d->Field(1032)->text(), "180") << "the typed angle stays";
        EXPECT_EQ(Previews(), 1);
        EXPECT_NEAR(PointPosition(sketch->lastObject).x, 150, 1e-9);
        // The centre is now (150, 150), so half a turn takes (150, 100) to (150, 200).
        EXPECT_NEAR(PointPosition(sketch->lastObject).y, 200, 1e-9);
    });
    TransformCommand(TransformRotate);
    EXPECT_TRUE(Told().empty());
    EXPECT_NEAR(PointPosition(sketch->lastObject).y, 200, 1e-9);
    // Changing the centre during the dialog must leave no undo step besides that of the images.
    EXPECT_EQ(UndoRecordPrev(sketch->undoLast), last);
}

TEST_F(TransformDialogs, ACancelledDialogLeavesNoTrace) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    Mark({centre}, MarkSlotCenter);
    Select({other});
    const int before = Objects();
    UndoRecord* last = sketch->undoLast;
    // A preview must exist before the cancel. Otherwise the checks below would pass with nothing
    // to clean up.
    Answer(false, [&](CTransformDialog* d) {
        Type(d->Field(1038), "3");
        EXPECT_EQ(Previews(), 1);
    });
    TransformCommand(TransformDilate);
    EXPECT_EQ(Told(), std::vector<int>{});
    EXPECT_EQ(Objects(), before);
    EXPECT_EQ(sketch->undoLast, last);
    EXPECT_EQ(sketch->undoRedo, nullptr);
    // A finished command selects its images. After a cancel the original selection must stand.
    EXPECT_EQ(Selected(), std::vector<ObjectRecord*>{other});
    EXPECT_EQ(r[TransformItemLive].value.integer, 0);
}

TEST_F(TransformDialogs, FixedValuesThatMakeNoImageAreRefused) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(150, 100);
    Mark({centre}, MarkSlotCenter);
    const struct {
        int type;
        int field;
        const char* typed;
        int alert;
    } cases[] = {
        {TransformRotate, 1032, "0", AlertRotateZero},
        {TransformDilate, 1038, "0", AlertDilateZero},
        // The dialog lets a denominator of 0 through; the engine refuses it.
        {TransformDilate, 1042, "0", AlertDilateInfinite},
        {TransformDilate, 1042, "1-1", AlertDilateInfinite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SCOPED_TRACE(c.field);
        // Typed values stay in the request after a command. Without the reset, the numerator 0 of
        // the second case would still be there in the third, which is about the denominator.
        TransformDefaults(r);
        Select({other});
        const int before = Objects();
        UndoRecord* last = sketch->undoLast;
        // Starts at -1, so that a dialog that never ran is not taken for one without previews.
        int previews = -1;
        Answer(true, [&](CTransformDialog* d) {
            Type(d->Field(c.field), c.typed);
            previews = Previews();
        });
        TransformCommand(c.type);
        EXPECT_EQ(previews, 0) << "nothing to preview either";
        EXPECT_EQ(Told(), std::vector<int>{c.alert});
        EXPECT_EQ(Objects(), before);
        EXPECT_EQ(sketch->undoLast, last);
    }
}

TEST_F(TransformDialogs, DilateReadsBothNumeratorAndDenominator) {
    ObjectRecord* centre = Free(100, 100);
    ObjectRecord* other = Free(180, 100);
    Mark({centre}, MarkSlotCenter);
    Select({other});
    Answer(true, [](CTransformDialog* d) {
        Type(d->Field(1038), "3");
        Type(d->Field(1042), "4");
    });
    TransformCommand(TransformDilate);
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(sketch->lastObject->production, ProdDilateFixed);
    // The ratio is 3/4 and the point lies 80 from the centre, so the image lies 60 from it, at x
    // 160.
    EXPECT_NEAR(PointPosition(sketch->lastObject).x, 160, 1e-9);
    EXPECT_DOUBLE_EQ(r[TransformItemNumerator].value.real, 3);
    EXPECT_DOUBLE_EQ(r[TransformItemDenominator].value.real, 4);
}

TEST_F(TransformDialogs, AMarkedAngleNeedsNoTypedAngle) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(150, 100);
    ObjectRecord* c = Free(150, 50);
    ObjectRecord* other = Free(200, 100);
    ObjectRecord* angle = Make(ProdMeasureAngle, {a, b, c});
    // No choice is written into the request here: marking the angle value alone must make the
    // marked angle the dialog's choice.
    Mark({b}, MarkSlotCenter);
    Mark({angle}, MarkSlotAngleValue);
    Select({other});
    Answer(true, [&](CTransformDialog* d) {
        // The marked angle is the choice, shown in place of the field.
        EXPECT_TRUE(d->Radio(1031)->isChecked());
        EXPECT_TRUE(d->Radio(1031)->isEnabled());
        EXPECT_TRUE(d->Display(1034)->isVisibleTo(d));
        EXPECT_NE(d->Display(1034)->Text(), nullptr);
        EXPECT_FALSE(d->Field(1032)->isVisibleTo(d));
        // A bad typed angle left behind does not matter.
        Type(d->Field(1032), "3+");
        // The same text removes the preview when the typed angle is in use. Here the preview
        // stays, so the field isn't read.
        EXPECT_EQ(Previews(), 1);
    });
    TransformCommand(TransformRotate);
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(sketch->lastObject->production, ProdRotateAngleValue);
    EXPECT_EQ(sketch->lastObject->highlight & 4, 0);
}

TEST_F(TransformDialogs, AnUndefinedMarkIsAskedAboutOnceAndAMissingOneRefused) {
    // A distance to an intersection of two lines, which goes when they become parallel.
    ObjectRecord* x = Free(40, 40);
    ObjectRecord* across = Make(ProdLine, {Free(0, 0), Free(100, 0)});
    ObjectRecord* d = Free(60, 100);
    ObjectRecord* up = Make(ProdLine, {Free(50, 50), d});
    // The second line runs through (50, 50) and (60, 100) and meets y = 0 at (40, 0), so the
    // measured distance from x is 40 at first.
    ObjectRecord* meet = Make(ProdIntersectStraights, {across, up});
    ObjectRecord* length = Make(ProdMeasureDistance, {x, meet});
    ASSERT_TRUE(length->exists);
    TransformSetMode(0);
    Mark({length}, MarkSlotDistance2); // polar: the length of the translation
    // The distance stops existing: the preview says nothing, OK asks once.
    PointSetPosition(d, 150, 50, 1, nullptr, 0);
    // Moving d to (150, 50) makes the second line horizontal and so parallel to the first. The
    // three dependents are updated by hand, parents before children, since each one takes its
    // state from the one before.
    for (ObjectRecord* o : {up, meet, length})
        ObjUpdate(o, nullptr, 1);
    ASSERT_FALSE(length->exists);
    // The angle is set to the typed one, so the distance is the only marked value the command can
    // ask about.
    r[TransformItemAngleMarked].value.integer = 0;
    const int before = Objects();
    for (bool construct : {false, true}) {
        SCOPED_TRACE(construct);
        Select({x});
        Answer(true, [](CTransformDialog* dialog) {
            // The marked distance is the dialog's choice; no typed length is read.
            EXPECT_TRUE(dialog->Radio(1042)->isChecked());
            EXPECT_FALSE(dialog->Control(1019)->isVisibleTo(dialog));
        });
        // The first pass answers no and must add nothing, the second answers yes and must add one
        // object. The count taken before the loop therefore serves both.
        PortQueueAnswer(construct);
        TransformCommand(TransformTranslate);
        EXPECT_EQ(Told(), std::vector<int>{AlertDistanceUndefined});
        EXPECT_EQ(Objects(), before + (construct ? 1 : 0));
    }
    EXPECT_EQ(sketch->lastObject->production, ProdTranslateValueAngleFixed);
    // Answering yes constructs the image although its distance is undefined, so the object is in
    // the sketch but does not exist for now.
    EXPECT_FALSE(sketch->lastObject->exists);

    // A marked choice with nothing in its slot: there is nothing to ask about.
    MarkClearAll(MarkSlotDistance1);
    MarkClearAll(MarkSlotDistance2);
    r[TransformItemDistanceMarked].value.integer = 1;
    Select({x});
    Answer(true);
    TransformCommand(TransformTranslate);
    EXPECT_TRUE(Told().empty());
    // The one extra object is the one from the loop's second pass, so this command has added
    // nothing.
    EXPECT_EQ(Objects(), before + 1);
}

// ---- real input ------------------------------------------------------------------------------

QAction* MenuAction(QMenuBar* bar, const QString& menu, const QString& item) {
    // Mnemonic ampersands are removed before comparing. The menu title must match whole, the item
    // only at its start, so a suffix after its name does no harm. Gives null when nothing matches.
    for (QAction* m : bar->actions())
        if (m->menu() && m->text().remove('&') == menu)
            for (QAction* a : m->menu()->actions())
                if (a->text().remove('&').startsWith(item)) return a;
    return nullptr;
}

template <class Dialog> Dialog* Shown() {
    // Finds the first visible top-level window of the given type, or null. The rotation test uses
    // it to reach the open dialog and later to prove that it has closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST_F(TransformDialogs, ARotationTypedAndConfirmed) {
    ObjectRecord* centre = Free(200, 200);
    ObjectRecord* other = Free(300, 200);
    Mark({centre}, MarkSlotCenter);
    Select({other});
    QAction* rotate = MenuAction(frame->menuBar(), "Transform", "Rotate");
    ASSERT_NE(rotate, nullptr);
    // Brings the commands' enabled state up to date with the mark and selection just made. A
    // disabled action would ignore the trigger.
    frame->RefreshCommands();
    ASSERT_TRUE(rotate->isEnabled());
    PortSetUnattended(false);
    bool seen = false;
    double previewX = 0;
    // Must be scheduled before the trigger, which does not return until the dialog closes. The
    // timer then fires in the dialog's own event loop, when there is a dialog to type into.
    QTimer::singleShot(0, frame.get(), [&] {
        CRotateDialog* d = Shown<CRotateDialog>();
        ASSERT_NE(d, nullptr);
        seen = true;
        SmartEdit* angle = d->Field(1032);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        // The angle field has the focus with its text selected: typing replaces it.
        EXPECT_TRUE(angle->hasFocus());
        QTest::keyClicks(angle, "180");
        // Read before OK is clicked, so this is the preview's position. Half a turn about (200,
        // 200) takes (300, 200) to (100, 200).
        previewX = PointPosition(sketch->lastObject).x;
        QTest::mouseClick(d->Control(kIdOk), Qt::LeftButton);
    });
    scope.reset(); // the menu makes the front sketch current itself
    rotate->trigger();
    // The scope is made again at once, because the checks below work on the current sketch.
    scope = std::make_unique<SketchCurrentScope>(sketch);
    PortSetUnattended(true);
    ASSERT_TRUE(seen);
    EXPECT_NEAR(previewX, 100, 1e-9);
    EXPECT_EQ(Shown<CRotateDialog>(), nullptr);
    ObjectRecord* image = sketch->lastObject;
    EXPECT_EQ(image->production, ProdRotateFixed);
    EXPECT_EQ(image->highlight & 4, 0);
    EXPECT_NEAR(PointPosition(image).x, 100, 1e-9);
    EXPECT_NEAR(PointPosition(image).y, 200, 1e-9);
    EXPECT_EQ(Selected(), std::vector<ObjectRecord*>{image});
    EXPECT_TRUE(Told().empty());
}

TEST_F(TransformDialogs, SwitchingToAMarkedChoiceSkipsTheTypedNumber) {
    ObjectRecord* a = Free(10, 10);
    ObjectRecord* b = Free(60, 10);
    ObjectRecord* c = Free(60, 60);
    ObjectRecord* x = Free(200, 200);
    ObjectRecord* distance = Make(ProdMeasureDistance, {a, b});
    ObjectRecord* angle = Make(ProdMeasureAngle, {a, b, c});
    // Hidden: the sketch paints while this dialog shows, and values have no drawing yet.
    for (ObjectRecord* value : {distance, angle})
        ObjSetHidden(value, 1, 0);
    Mark({distance}, MarkSlotDistance2);
    Mark({angle}, MarkSlotAngleValue);
    TransformSetMode(0);
    // Marking makes the marked values the choice, so both are set back to typed ones: the test has
    // to start with the fields showing.
    r[TransformItemDistanceMarked].value.integer = 0;
    r[TransformItemAngleMarked].value.integer = 0;
    Select({x});
    // No command runs here, so the test does the command's part itself: it opens the context,
    // names the dialog in the request and passes the preview function. The context must be closed
    // again at the end.
    ASSERT_TRUE(TransformContextOpen());
    r[TransformItemDialog].value.integer = TransformTranslate;
    CTranslateDialog d(r, TransformPreview, false);
    d.OnInitDialog();
    d.show();
    // Focus moves only in an active window, and the checks below depend on a field losing its
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // A half-typed distance, then "Marked Distance": no complaint, and the choice is taken.
    d.Field(1019)->setFocus();
    QTest::keyClicks(d.Field(1019), "3+");
    QTest::mouseClick(d.Control(1042), Qt::LeftButton);
    // Lets events still pending after the click be handled before the results are read.
    QTest::qWait(20);
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(r[TransformItemDistanceMarked].value.integer, 1);
    EXPECT_TRUE(d.Control(1023)->isVisible());
    EXPECT_FALSE(d.Control(1019)->isVisible());
    // "Marked Angle" is not one of those: a bad typed angle is reported.
    d.Field(1032)->setFocus();
    QTest::keyClicks(d.Field(1032), "4*");
    QTest::mouseClick(d.Control(1049), Qt::LeftButton);
    QTest::qWait(20);
    // Exactly one: leaving the field and clicking the radio must not each report the same bad
    // text.
    EXPECT_EQ(Told().size(), 1u);
    d.reject();
    QTest::qWait(10);
    // The live flag goes off before the last preview call, and the context stays open until that
    // call has returned.
    r[TransformItemLive].value.integer = 0;
    TransformPreview(r);
    TransformContextClose();
}

} // namespace
