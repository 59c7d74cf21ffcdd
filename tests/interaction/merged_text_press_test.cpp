// The text tool on a merged text: the second press asks whether to split it for editing, and
// the answer decides.
#include "engine/core/selection.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/merge_text.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/unattended.h"
#include "pointer_fixture.h"
#include "tests/support/test_caption.h"

#include <cstring>

namespace pointertest {
namespace {

// Builds a merged text from two captions, then clicks its centre twice with the text tool, once
// per possible answer. The first click must raise no prompt and the second exactly one question. A
// no leaves the merged text in place, while a yes removes it, shows its two parts and can be
// undone.
class MergedTextPressTest : public PointerTest {
protected:
    ObjectRecord* Caption(const char* text, int x, int y) { return TestCaption(text, x, y); }
    // Merging works on the selection, so it is emptied first to hold just these two captions. The
    // result is picked up as the sketch's last object.
    ObjectRecord* MergedText(int x, int y) {
        ObjectRecord* first = Caption("Side", x, y);
        ObjectRecord* second = Caption("Length", x, y + 40);
        SelClear();
        SelAdd(first);
        SelAdd(second);
        CmdMergeText(0);
        ObjectRecord* merged = sketch->lastObject;
        EXPECT_EQ(merged->production, ProdMergedText);
        SelClear();
        return merged;
    }
};

TEST_F(MergedTextPressTest, TheSecondPressAsksAndTheAnswerDecides) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        // The merged text from the no round stays in the sketch, so the yes round builds at y 300
        // instead of 100, clear of it.
        ObjectRecord* merged = MergedText(100, yes ? 300 : 100);
        const int x = (merged->bounds.left + merged->bounds.right) / 2;
        const int y = (merged->bounds.top + merged->bounds.bottom) / 2;
        ToolSelectKind(ToolText);
        PortTakeRecordedPrompts();
        Click(x, y);
        EXPECT_TRUE(PortTakeRecordedPrompts().empty()) << "the first press only notes it";
        // The answer must be queued before the click that raises the question.
        PortQueueAnswer(yes);
        Click(x, y);
        const auto prompts = PortTakeRecordedPrompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].answer, yes);
        EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Question);
        EXPECT_EQ(prompts[0].code, 122);
        EXPECT_EQ(InSketch(merged), !yes) << "split: the merged text gives way";
        // Parents 0 and 1 are the captions, which stay hidden unless the split happens.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(ObjParent(merged, i)->hidden == ObjShown, yes) << "its parts";
        // Undo takes a split back.
        if (yes) {
            EXPECT_EQ(UndoStep(1), 0);
            EXPECT_TRUE(InSketch(merged));
        }
        ToolSelectKind(ToolTranslateArrow);
    }
}

} // namespace
} // namespace pointertest
