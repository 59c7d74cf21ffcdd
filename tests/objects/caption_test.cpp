// Captions and merged texts through the program's own commands: merging a caption with a
// measurement (plain row and templates), following the source's value and label, splitting,
// undo of merges and of width drags.
#include "engine/core/alert.h"
#include "engine/core/labels.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/caption.h"
#include "engine/objects/measure.h"
#include "engine/objects/merge_text.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/unattended.h"
#include "tests/objects/objects_fixture.h"
#include "tests/support/test_caption.h"

#include <string>

namespace {

// Gives the tests two labelled points and the segment between them, and drives merging through the
// selection and the command rather than by building merged objects directly. Texts are compared as
// plain strings, so fonts and layout do not affect the results.
class CaptionTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        a = Free(100, 100);
        // Both points have y = 100, so ab starts 200 pixels long; the tests that drag b or a rely
        // on this known start.
        b = Free(300, 100);
        LabelSet(a, "A", 0);
        LabelSet(b, "B", 0);
        ab = Make(ProdSegment, {a, b});
    }

    ObjectRecord* Caption(const char* text, int x = 40, int y = 200) {
        return TestCaption(text, x, y);
    }

    // Written in two passes: a null buffer gives the length, then the string of that size is
    // filled. Both calls need the same options and an unchanged tree, or the length would not fit
    // the text.
    static std::string Plain(ObjectRecord* o) {
        MfsWriteOptions options{};
        options.flags = MfsWritePlain | MfsWriteChoiceSelection;
        MfsNode* tree = TextPartOf(o)->tree;
        const int n = MfsWrite(tree, nullptr, &options);
        std::string out(size_t(n), '\0');
        MfsWrite(tree, out.data(), &options);
        return out;
    }

    // Walks to the tail of the object list, so it finds the last created object as long as new
    // ones are appended. An empty sketch gives null.
    ObjectRecord* Newest() {
        ObjectRecord* last = nullptr;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            last = o;
        return last;
    }

    // Runs the plain merge on exactly these objects. The order of the list matters: it becomes the
    // order of the parents and of the texts. Success is recognised by a new tail of the object
    // list, so null means the command made nothing.
    ObjectRecord* Merge(std::initializer_list<ObjectRecord*> selection) {
        SelClear();
        for (ObjectRecord* o : selection)
            SelAdd(o);
        ObjectRecord* before = Newest();
        CmdMergeText(0);
        ObjectRecord* made = Newest();
        return made == before ? nullptr : made;
    }

    // A measurement's value as its first format shows it: the text after " = ".
    static std::string Value(ObjectRecord* m) {
        const std::string all = Plain(m);
        // The text has to contain " = ". If it did not, npos + 3 would wrap to 2 and the result
        // would silently start at the third character.
        return all.substr(all.find(" = ") + 3);
    }

    // Copies the parent pointers out in their stored order, which lets a test compare them with a
    // plain vector. An object without a parent list gives an empty one.
    static std::vector<ObjectRecord*> Parents(ObjectRecord* o) {
        std::vector<ObjectRecord*> v;
        int n = 0;
        void** items = o->parents ? PtrListItemsCount(o->parents, &n) : nullptr;
        for (int i = 0; i < n; ++i)
            v.push_back(static_cast<ObjectRecord*>(items[i]));
        return v;
    }

    ObjectRecord *a, *b, *ab;
};

TEST_F(CaptionTest, ADefaultRowShowsTheTextsFollowsTheValueAndUndoes) {
    ObjectRecord* caption = Caption("Length:");
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ObjectRecord* merged = Merge({caption, length});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->production, ProdMergedText);
    EXPECT_EQ(merged->type, TypeMergedText);
    EXPECT_EQ(Parents(merged), (std::vector<ObjectRecord*>{caption, length}));
    EXPECT_EQ(merged->bounds.left, caption->bounds.left);
    EXPECT_EQ(merged->bounds.top, caption->bounds.top);
    const std::string first = Plain(merged);
    // Just the value is taken from the measurement; its name and " = " are dropped, because the
    // caption already says what is measured.
    EXPECT_EQ(first, "Length:" + Value(length));
    EXPECT_EQ(caption->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(length->hidden, ObjHiddenSuperseded);
    EXPECT_TRUE(ObjIsSelected(merged));

    // The source's value changes: the merged text follows at its next computation.
    Drag(b, 500, 100);
    // Comparing with the old text first proves that the drag had an effect: if neither the
    // measurement nor the merged text were updated, the next line alone would still pass.
    EXPECT_NE(Plain(merged), first);
    EXPECT_EQ(Plain(merged), "Length:" + Value(length));

    // UndoStep(1) undoes and UndoStep(0) redoes; 0 means success. One step back removes the merged
    // text although Drag came later, so the drag is expected to add no step of its own.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_FALSE(ObjInList(merged));
    EXPECT_EQ(caption->hidden, ObjShown);
    EXPECT_EQ(length->hidden, ObjShown);
    ASSERT_EQ(UndoStep(0), 0);
    // Redo has to hide the sources again as well as bring the merged text back, since both belong
    // to the same step.
    EXPECT_EQ(caption->hidden, ObjHiddenSuperseded);
}

TEST_F(CaptionTest, AMergedLabelFollowsRelabelling) {
    ObjectRecord* caption = Caption("Point ");
    ObjectRecord* merged = Merge({caption, a});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Plain(merged), "Point A");
    EXPECT_EQ(a->hidden, ObjShown) << "a merged label leaves its point shown";
    LabelSet(a, "P", 0);
    // The merged text picks up the new label when it is computed, so the recomputation has to come
    // before the check.
    RecomputeAll();
    EXPECT_EQ(Plain(merged), "Point P");
}

TEST_F(CaptionTest, AStoredFormatBeyondTheSourcesIsClampedToItsLast) {
    // As a file could hold it: a reference to format 9 of a point, which has two formats.
    TextCreationRecord record{};
    record.tree = MfsNodeNew(MfsKindRow, nullptr, 0);
    // The reference is built by hand because the merge command would not be a way to ask for
    // format 9.
    MfsAppendChild(record.tree, MergedTextRefNew(a, 1, 9));
    ObjectRecord* merged = Make(ProdMergedText, {a}, 0, &record);
    ASSERT_NE(merged, nullptr);
    int words = 0;
    auto* refs =
        reinterpret_cast<MergedTextRef*>(PtrListItemsCount(TextPartOf(merged)->refs, &words));
    // The list counts words, not references, so this count means exactly one reference. It is
    // asserted before refs[0] is read.
    ASSERT_EQ(words, kMergedRefWords);
    // Formats count from 0: a point with two has 0 and 1, so 9 becomes 1. The stored reference
    // itself is corrected, not just the text shown.
    EXPECT_EQ(refs[0].format, 1u);
    EXPECT_EQ(Plain(merged), "A");
}

TEST_F(CaptionTest, TemplatesNameTheirParentsByTokens) {
    struct Case {
        const char* text;
        int others;               // measurements after the template: lengths of ab, and so on
        std::vector<int> parents; // indexes into the others; empty: nothing made
        bool beep;
    };
    // Tokens count the selected objects after the template, from 1. "{2} and {1}" still gives the
    // parents in selection order, 0 then 1; "{1} and {3}" leaves the second measurement out;
    // "{12}" with two measurements points past the end, so nothing is made.
    const Case cases[] = {
        {"=Sum {2} and {1}", 2, {0, 1}, false},
        {"={1} and {3}", 3, {0, 2}, false},
        {"={12}", 2, {}, true},
        {"={1.1}", 1, {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ObjectRecord* caption = Caption(c.text);
        std::vector<ObjectRecord*> others;
        for (int i = 0; i < c.others; ++i)
            others.push_back(Make(ProdMeasureDistance, {a, Free(100 + 40 * (i + 1), 160)}));
        SelClear();
        SelAdd(caption);
        for (ObjectRecord* o : others)
            SelAdd(o);
        // Taken after the caption and measurements exist; any earlier, the last measurement would
        // pass for a merged text.
        ObjectRecord* before = Newest();
        CmdMergeText(0);
        ObjectRecord* merged = Newest() == before ? nullptr : Newest();
        if (c.parents.empty()) {
            EXPECT_EQ(merged, nullptr);
            continue;
        }
        ASSERT_NE(merged, nullptr);
        std::vector<ObjectRecord*> want;
        for (int i : c.parents)
            want.push_back(others[size_t(i)]);
        EXPECT_EQ(Parents(merged), want);
        EXPECT_EQ(caption->hidden, ObjShown) << "a template hides nothing";
        for (ObjectRecord* o : others)
            EXPECT_EQ(o->hidden, ObjShown);
        // The template keeps its tokens and its leading "=", so it can still be read as a template
        // after the merge.
        EXPECT_EQ(Plain(caption), c.text);
        const std::string shown = Plain(merged);
        // In the result the leading "=" is gone and each token has been replaced, so no brace may
        // remain.
        EXPECT_NE(shown[0], '=');
        EXPECT_EQ(shown.find('{'), std::string::npos) << shown;
    }
}

TEST_F(CaptionTest, TemplateTextInOrder) {
    ObjectRecord* caption = Caption("=Sum {2} and {1}");
    ObjectRecord* m1 = Make(ProdMeasureLength, {ab});
    // This distance is 300 pixels against 200 for ab, so swapped tokens would give a different
    // text.
    ObjectRecord* m2 = Make(ProdMeasureDistance, {a, Free(100, 400)});
    ObjectRecord* merged = Merge({caption, m1, m2});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Plain(merged), "Sum " + Value(m2) + " and " + Value(m1));
    EXPECT_TRUE(MergedTextHasCustomTemplate(merged));
}

TEST_F(CaptionTest, SplittingShowsTheSourcesAndDeletesOrHides) {
    ObjectRecord* caption = Caption("Length:");
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ObjectRecord* merged = Merge({caption, length});
    ASSERT_NE(merged, nullptr);
    SelClear();
    SelAdd(merged);
    MergedTextCommand(0); // a default row asks nothing
    EXPECT_FALSE(ObjInList(merged));
    EXPECT_EQ(caption->hidden, ObjShown);
    EXPECT_EQ(length->hidden, ObjShown);
    // Splitting is undone in one step, which puts the same merged object back into the list.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_TRUE(ObjInList(merged));
}

TEST_F(CaptionTest, NoToTheTemplateLossKeepsTheMergedText) {
    ObjectRecord* caption = Caption("=Sum {1}");
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ObjectRecord* merged = Merge({caption, length});
    ASSERT_NE(merged, nullptr);
    // Without a custom template the command would ask nothing, and the queued answer would prove
    // nothing.
    ASSERT_TRUE(MergedTextHasCustomTemplate(merged));
    SelClear();
    SelAdd(merged);
    // Queued before the command, because the question comes up while the command runs.
    PortQueueAnswer(false); // No to the loss of the template
    MergedTextCommand(0);
    EXPECT_TRUE(ObjInList(merged));
    EXPECT_EQ(merged->hidden, ObjShown);
}

TEST_F(CaptionTest, TextMergedToAPointStaysCentred) {
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    SelClear();
    SelAdd(length);
    SelAdd(a);
    // With 1 the command pins the text to the selected point instead of joining texts in a row;
    // the production asserted below tells the two apart.
    CmdMergeText(1);
    ObjectRecord* pinned = Newest();
    ASSERT_EQ(pinned->production, ProdCaptionAtPoint);
    EXPECT_EQ(Plain(pinned), Value(length));
    auto centre = [&] {
        // Integer halves lose up to half a pixel when a side is odd, hence the tolerance of 1 in
        // the checks.
        return std::pair<int, int>{(pinned->bounds.left + pinned->bounds.right) / 2,
                                   (pinned->bounds.top + pinned->bounds.bottom) / 2};
    };
    EXPECT_NEAR(centre().first, 100, 1);
    // Moving a also shortens ab from 200 to 170 pixels, so the text changes along with its
    // position and must be centred anew.
    Drag(a, 150, 180);
    EXPECT_NEAR(centre().first, 150, 1);
    EXPECT_NEAR(centre().second, 180, 1);
    EXPECT_EQ(length->hidden, ObjShown);
}

TEST_F(CaptionTest, WidthDragUndoesAndRedoes) {
    ObjectRecord* caption = Caption("a few words that wrap in a narrow frame");
    TextPart* part = TextPartOf(caption);
    MfsParagraphSetWrap(&part->tree, 200, 0);
    // The wrap width is set on the tree directly, so the layout has to be redone before bounds are
    // read for the corner.
    ObjRelayoutText(caption, 0);
    SelAdd(caption);
    ASSERT_TRUE(CaptionWidthHandleShown(caption));
    // A copy, since tracking changes the caption's bounds while the drag still needs the starting
    // corner.
    const ShortRect before = caption->bounds;
    const ShortPoint corner{before.right, before.bottom};
    // The press lands two pixels inside the bottom right corner, where the width handle is
    // grabbed.
    ASSERT_TRUE(CaptionWidthBegin(caption, {int16_t(corner.x - 2), int16_t(corner.y - 2)}));
    // Far to the left of the caption: the least width.
    CaptionWidthTrack({int16_t(before.left - 100), corner.y});
    int alignment = 0;
    EXPECT_EQ(MfsParagraphWrapWidth(part->tree, &alignment), 10);
    CaptionWidthTrack({int16_t(corner.x - 60), corner.y});
    const int narrowed = MfsParagraphWrapWidth(part->tree, &alignment);
    CaptionWidthEnd();
    EXPECT_LT(narrowed, 200);
    // Two tracking moves were made, yet one undo restores 200: the whole drag is one step, closed
    // by CaptionWidthEnd.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(MfsParagraphWrapWidth(part->tree, &alignment), 200);
    EXPECT_EQ(caption->bounds.left, before.left);
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_LT(MfsParagraphWrapWidth(part->tree, &alignment), 200);
}

TEST_F(CaptionTest, ATextChangeIsOneUndoStep) {
    ObjectRecord* caption = Caption("before");
    TextChangeRecord(caption, MfsFromPlainText("after", 5, 0), 0);
    EXPECT_EQ(Plain(caption), "after");
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Plain(caption), "before");
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(Plain(caption), "after");
}

TEST_F(CaptionTest, TheDefaultWrapKeepsClearOfTheRightEdge) {
    sketch->visibleRect = {0, 0, 900, 600};
    // The results fit "right edge minus start minus 20", held between 20 and 300: 900 - 100 - 20 =
    // 780 is cut to 300, 900 - 870 - 20 = 10 is raised to 20, and 900 - 700 - 20 = 180 stays.
    EXPECT_EQ(CaptionDefaultWrap(100), 300);
    EXPECT_EQ(CaptionDefaultWrap(900 - 30), 20);
    EXPECT_EQ(CaptionDefaultWrap(700), 180);
}

} // namespace
