// The Iterate dialog's engine side on the engine as start-up assembles it: the mapping table's
// columns, the model built from the selection, picking, the dialog's commands with the
// messages and limits they leave, and the preview.
#include "engine/core/alert.h"
#include "engine/core/marks.h"
#include "engine/core/prefs.h"
#include "engine/interaction/commands/iterate_commands.h"
#include "engine/interaction/dialogs/iterate_dialog.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/iteration.h"
#include "platform/qt/unattended.h"
#include "tests/interaction/command_fixture.h"

#include <cstring>
#include <string>

namespace {

// Takes ownership of the tree: both the allocated text and the tree are freed here, so a caller
// passes a newly made tree and must not use it again. A null tree becomes "(none)", which shows up
// as a readable mismatch in an EXPECT_EQ.
std::string Plain(MfsNode* tree) {
    if (!tree) return "(none)";
    MfsWriteOptions options{};
    options.flags = MfsWritePlain;
    int n = 0;
    char* text = MfsWriteAlloc(tree, &options, &n);
    // The text is copied by the reported length and before MemFree, as the buffer is gone after
    // that.
    std::string out(text, size_t(n));
    MemFree(text);
    MfsNodeFree(tree);
    return out;
}

// Map columns run from right to left: map k of m stands in column m - k + 3, so the newest map is
// in column 3. With six maps, map 6 is in column 3 and map 3 in column 6, while maps 1 and 2 share
// column 7.
TEST(IterateColumns, MapsAndColumnsRoundTripAndSixMapsCollectTwo) {
    for (int m = 1; m <= 8; ++m) {
        for (int k = 1; k <= m; ++k) {
            const int column = IterMapToColumn(m, k);
            // From five maps on, column 7 collects the oldest ones and stands for no single map,
            // so going back from it gives 0. With m = 5 that is map 1 alone, whose plain formula
            // would also give 7.
            if (m > 4 && k <= m - 4) {
                EXPECT_EQ(column, 7) << m << " maps, map " << k;
                EXPECT_EQ(IterColumnToMap(m, column), 0);
            } else {
                EXPECT_EQ(column, m - k + 3);
                EXPECT_EQ(IterColumnToMap(m, column), k) << m << " maps, map " << k;
            }
        }
        // Map columns begin at 3, so columns 1 and 2 give 0 for every count of maps.
        EXPECT_EQ(IterColumnToMap(m, 1), 0);
        EXPECT_EQ(IterColumnToMap(m, 2), 0);
    }
    // The model is filled by hand with null objects and no sketch, so columns has to be set to fit
    // the six maps: 3 to 7.
    IterModel model;
    model.pre = {nullptr, nullptr};
    model.maps.assign(6, {nullptr, nullptr});
    model.columns = 7;
    EXPECT_EQ(Plain(IterCellText(&model, 1, 7)), "Maps #1-2");
    EXPECT_EQ(Plain(IterCellText(&model, 1, 3)), "Map #6");
    EXPECT_EQ(Plain(IterCellText(&model, 3, 4)), "?");
    // Only cells below the heading row in a column of a single map can be edited. Column 6 is map
    // 3 here, column 7 is the collecting one, and row 1 holds headings.
    EXPECT_TRUE(IterCellEditable(&model, 2, 6));
    EXPECT_FALSE(IterCellEditable(&model, 2, 7));
    EXPECT_FALSE(IterCellEditable(&model, 1, 3));
    // With five maps column 7 is still in use but holds map 1 only, so its heading turns singular.
    model.maps.resize(5);
    EXPECT_EQ(Plain(IterCellText(&model, 1, 7)), "Map #1");
}

class IterateDialogTest : public cmdtest::CommandTest {
protected:
    // The prompt record is emptied first because a test below counts the prompts it finds. The
    // iteration preference is pinned to 4000, the depth maximum the tests expect while there is
    // one map.
    void SetUp() override {
        CommandTest::SetUp();
        PortSetUnattended(true);
        PortTakeRecordedPrompts();
        PrefsGlobal().maxIterationSamples = 4000;
        // With a and b as pre-images, mab depends on both and mbc on b, so both midpoints can be
        // images. The point c depends on neither and serves as the refused pick.
        a = Free(0, 0);
        b = Free(200, 0);
        c = Free(100, 150);
        ObjectRecord* ab = Make(ProdSegment, {a, b});
        ObjectRecord* bc = Make(ProdSegment, {b, c});
        mab = Make(ProdMidpoint, {ab});
        mbc = Make(ProdMidpoint, {bc});
    }
    // The preview is destroyed and the temporary marks are cleared before the base class tears
    // down what they belong to. A test that turns the preview into a final rule must set
    // model.preview to null first.
    void TearDown() override {
        PortTakeRecordedPrompts();
        if (model.preview) IterDestroyPreview(model.preview);
        MarkClearAll(MarkTempIterate);
        CommandTest::TearDown();
    }
    // Repeats the dialog's opening in its order: model from the selection, marks on the
    // candidates, request over the model, then the items. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    void Open() {
        Select({a, b});
        ASSERT_TRUE(IterModelInit(&model, false));
        bool points = false, values = false;
        IterMarkCandidates(&model, &points, &values);
        EXPECT_TRUE(points);
        IterRequestFill(&request, &model);
        IterDlgUpdateItems(&request);
    }
    // Runs a pick as the sketch would: first the filter, then the acceptance. IterDlgChanged isn't
    // called here, so the preview and message that tests see after a pick come from IterPickAccept
    // itself.
    void Pick(ObjectRecord* o) {
        ASSERT_TRUE(IterPickFilter(o, &request));
        int out = 0;
        IterPickAccept(o, &request, &out);
        EXPECT_EQ(out, 1);
    }
    void Command(int command) {
        IterDlgCommand(&request, command);
        IterDlgChanged(&request);
    }
    PropertyItem& Item(int i) { return request.items[i]; }
    bool Enabled(int i) { return (Item(i).flags & PropItemEnabled) != 0; }
    std::string Message() const { return model.message; }

    ObjectRecord *a, *b, *c, *mab, *mbc;
    IterModel model;
    IterRequest request{};
};

// One picked image is enough for a preview and for the Iterate button, since a pre-image without
// an image stands for itself. Picking mab moves the current cell from 0 to 1.
TEST_F(IterateDialogTest, PickingFillsTheMapAndThePreviewFollows) {
    Open();
    EXPECT_EQ(Message(), "Click an image point in the sketch for each pre-image point.");
    EXPECT_FALSE(Enabled(IterItemIterate));
    EXPECT_EQ(Item(IterItemDepth).value.integer, 3);
    EXPECT_EQ(Item(IterItemDepth).maximum, 4000);
    // Only points that depend on the pre-images can be images of a point.
    EXPECT_FALSE(IterPickFilter(c, &request));
    Pick(mab);
    EXPECT_EQ(model.current, 1); // the next cell
    ASSERT_NE(model.preview, nullptr);
    EXPECT_TRUE(Enabled(IterItemIterate));
    EXPECT_EQ(Message(), "Number of iterations: 3.");
    // The preview is drawn dimmed and leaves no undo step.
    int n = 0;
    ObjectRecord* const* children = ObjChildren(model.preview, &n);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(children[i]->highlight & 0x04);
    EXPECT_EQ(sketch->undoLast, nullptr);
    Pick(mbc);
    EXPECT_TRUE(Enabled(IterItemAddMap));
    // Picking an image already in the map moves it.
    model.current = 0;
    // mbc was in cell 1; picking it for cell 0 empties cell 1, so one object isn't the image of
    // two pre-images in a map.
    Pick(mbc);
    EXPECT_EQ(model.maps[0][0], mbc);
    EXPECT_EQ(model.maps[0][1], nullptr);
}

TEST_F(IterateDialogTest, CommandsAndTheirMessagesAndLimits) {
    Open();
    Pick(mab);
    Pick(mbc);
    // The steps run one after another on the same model, so a row states what holds after its
    // command and all rows before it. Moving, adding or removing a row changes what the later ones
    // must expect.
    struct Step {
        const char* what;
        int command;
        int depth, maps, current, currentMap;
        const char* message;
    } const steps[] = {
        {"increase", IterCmdIncrease, 4, 1, 0, 1, "Number of iterations: 4."},
        {"decrease", IterCmdDecrease, 3, 1, 0, 1, "Number of iterations: 3."},
        {"next pre-image", IterCmdNextPreImage, 3, 1, 1, 1, "Number of iterations: 3."},
        {"next pre-image wraps", IterCmdNextPreImage, 3, 1, 0, 1, "Number of iterations: 3."},
        {"previous pre-image wraps", IterCmdPreviousPreImage, 3, 1, 1, 1,
         "Number of iterations: 3."},
        // A second map: non-point images, at most 20 iterations.
        {"add a map", IterCmdAddMap, 3, 2, 0, 2, "Number of iterations: 3."},
        // The new map has no images of its own yet: the preview iterates the first alone.
        {"next cell", IterCmdNextCell, 3, 2, 1, 2, "Number of iterations: 3."},
        {"next cell wraps to the next column on the right", IterCmdNextCell, 3, 2, 0, 1,
         "Number of iterations: 3."},
        {"previous cell wraps back", IterCmdPreviousCell, 3, 2, 1, 2, "Number of iterations: 3."},
        {"remove the map", IterCmdRemoveMap, 3, 1, 0, 1, "Number of iterations: 3."},
    };
    for (const Step& s : steps) {
        Command(s.command);
        EXPECT_EQ(Item(IterItemDepth).value.integer, s.depth) << s.what;
        EXPECT_EQ(model.m(), s.maps) << s.what;
        EXPECT_EQ(model.current, s.current) << s.what;
        EXPECT_EQ(model.currentMap, s.currentMap) << s.what;
        EXPECT_EQ(Message(), s.message) << s.what;
    }
    // Back at one map the preference is the limit again.
    EXPECT_EQ(Item(IterItemDepth).maximum, 4000);
    EXPECT_EQ(Item(IterItemImages).value.integer, 0);
    // Clearing both cells leaves no map: no preview.
    Command(IterCmdClearCell);
    // Clearing leaves the current cell where it is, so the test itself steps to the second cell
    // before clearing again.
    Command(IterCmdNextPreImage);
    Command(IterCmdClearCell);
    EXPECT_EQ(model.preview, nullptr);
    EXPECT_EQ(Message(), "Iterating this mapping produces no new images.");
    EXPECT_FALSE(Enabled(IterItemIterate));
}

// Five increases take the depth from 3 to 8, and the second map sets it back to 3. Thirty more
// would reach 33 but stop at 20. Removing the map lifts the maximum to the preference again.
TEST_F(IterateDialogTest, ASecondMapLowersTheDepthToThreeAndCapsItAtTwenty) {
    Open();
    Pick(mab);
    for (int i = 0; i < 5; ++i)
        Command(IterCmdIncrease);
    EXPECT_EQ(Item(IterItemDepth).value.integer, 8);
    Command(IterCmdAddMap);
    EXPECT_EQ(Item(IterItemDepth).value.integer, 3);
    EXPECT_EQ(Item(IterItemDepth).maximum, 20);
    // Two maps take columns 3 and 4, by the same m - k + 3.
    EXPECT_EQ(model.columns, 4);
    // The first map is filled in: its unassigned image is its pre-image.
    EXPECT_EQ(model.maps[0][1], b);
    for (int i = 0; i < 30; ++i)
        Command(IterCmdIncrease);
    EXPECT_EQ(Item(IterItemDepth).value.integer, 20);
    Command(IterCmdRemoveMap);
    EXPECT_EQ(Item(IterItemDepth).maximum, 4000);
}

TEST_F(IterateDialogTest, OkMakesOneUndoStepAndSelectsTheImages) {
    Select({a, b});
    // Without the shell's dialog the port has no Iterate dialog: as cancelled, nothing stays.
    HandlerIterate(0);
    EXPECT_EQ(sketch->undoLast, nullptr);
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        EXPECT_NE(o->kind, KindIterRule);
    EXPECT_TRUE(ObjIsSelected(a));
    EXPECT_TRUE(ObjIsSelected(b));
    // The final rule of a model: one undo step.
    Open();
    Pick(mab);
    ObjectRecord* rule = IterBuild(&request, false);
    // The built rule is meant to stay, so the model lets go of its pointer; otherwise TearDown
    // would pass it to IterDestroyPreview.
    model.preview = nullptr;
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(sketch->undoLast, nullptr);
    int n = 0;
    ObjectRecord* const* children = ObjChildren(rule, &n);
    // Bit 0x04 is the dimming that the preview's children carry; the final images must not have
    // it.
    for (int i = 0; i < n; ++i)
        EXPECT_FALSE(children[i]->highlight & 0x04);
}

TEST_F(IterateDialogTest, WithoutDependantsTheAlertNamesWhatIsMissing) {
    // A lone free point has no dependants, so no object could be an image and the model is refused
    // with exactly one prompt.
    Select({Free(400, 400)});
    EXPECT_FALSE(IterModelInit(&model, false));
    auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, AlertIterNeedPoints);
    // A pre-image that depends on another one is left out, with a notice.
    Select({a, mab});
    IterModel other;
    EXPECT_TRUE(IterModelInit(&other, false));
    // Of a and mab only a remains, as mab is built on it.
    EXPECT_EQ(other.n(), 1);
    prompts = PortTakeRecordedPrompts();
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts[0].code, AlertIterConflict);
}

// With the second argument true, the selected measurement d gives the depth and only a and b count
// as pre-images. Open passes false, so its steps are repeated here with the other selection.
TEST_F(IterateDialogTest, ADepthGivenByAValueRefusesTheDepthKeys) {
    ObjectRecord* d = Make(ProdMeasureDistance, {b, c});
    Select({d, a, b});
    ASSERT_TRUE(IterModelInit(&model, true));
    EXPECT_EQ(model.depthValue, d);
    EXPECT_EQ(model.n(), 2);
    bool points = false, values = false;
    IterMarkCandidates(&model, &points, &values);
    IterRequestFill(&request, &model);
    IterDlgUpdateItems(&request);
    EXPECT_FALSE(Enabled(IterItemDepth));
    Pick(mab);
    Command(IterCmdIncrease);
    // The command is refused with a message and the shown depth stays at 3.
    EXPECT_EQ(Message(), "The number of iterations of this rule is fixed by its depth.");
    EXPECT_EQ(Item(IterItemDepth).value.integer, 3);
}

} // namespace
