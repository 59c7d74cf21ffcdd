// Pixel probes of text objects, action buttons and tables painted by the renderers start-up
// registered, into a real offscreen view canvas.
#include "engine/core/labels.h"
#include "engine/core/production_table.h"
#include "engine/core/type_table.h"
#include "engine/interaction/buttons.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/button.h"
#include "engine/objects/text_kinds.h"
#include "tests/platform/render_fixture.h"
#include "tests/support/restore.h"

namespace {

using namespace rendertest;

// Each test builds one object, sets its state flags or selects it, repaints, and compares single
// pixels with the expected colours. Paint must run after every change of state, because At reads
// whatever the last paint left on the canvas. The helpers supply a measurement or a button with
// known bounds, and the probes are given as offsets from those bounds. Highlight flags, run counts
// and the dim level persist between paints, so a test clears one before it probes the next look.
class TextRenderTest : public RenderTest {
protected:
    // A measured length of a segment whose text sits near the top left.
    ObjectRecord* Measurement() {
        ObjectRecord* seg = Make(ProdSegment, {Free(20, 120), Free(180, 120)});
        ObjectRecord* m = Make(ProdMeasureLength, {seg});
        return m;
    }
    // A button of the given bounds and caption, made as the Edit menu makes one.
    ObjectRecord* Button(const char* caption, ShortRect bounds) {
        ObjectRecord* b = ButtonCreate(ButtonActionScroll, nullptr, 0, nullptr, 0, 0);
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions only compile in functions
        // returning void.
        EXPECT_NE(b, nullptr);
        b->colour = DrawRgb(0, 0, 255);
        LabelSet(b, caption, 0);
        // Assigned last, so the requested rectangle stands whatever creation and captioning did to
        // the bounds.
        b->bounds = bounds;
        return b;
    }
    static int TypeOf(int production) { return ProductionTable[production].type; }
    // Right and bottom are exclusive: {30, 22, 60, 40} scans x 30 to 59 and y 22 to 39. An empty
    // rectangle yields false.
    bool AnyNot(DrawColour colour, const ShortRect& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (At(x, y) != colour) return true;
        return false;
    }
};

TEST_F(TextRenderTest, AMeasurementIsDrawnAndItsHighlightFramesIt) {
    ObjectRecord* m = Measurement();
    Paint();
    Save("measure");
    const ShortRect b = m->bounds;
    // An empty box would make the probes below meaningless, so the test stops here.
    ASSERT_LT(b.left, b.right);
    EXPECT_TRUE(AnyNot(kWhite, b)) << "the value text is drawn";
    // The control for the highlight: this column must be white now and coloured after the next
    // paint.
    EXPECT_EQ(At(b.left - 2, b.top + 2), kWhite);

    m->highlight |= DisplayHighlighted;
    Paint();
    EXPECT_EQ(At(b.left - 2, (b.top + b.bottom) / 2), canvas.highlightColor);
    EXPECT_EQ(At(b.left - 3, (b.top + b.bottom) / 2), canvas.highlightColor);
    EXPECT_EQ(At(b.left - 6, (b.top + b.bottom) / 2), kWhite);
    // Cleared so that the selected look is painted alone; the probe at b.left - 3 depends on it.
    m->highlight = 0;

    // The selection form: an outline in the contrast colour around a box of the blend.
    SelAdd(m);
    Paint();
    Save("measure-selected");
    EXPECT_EQ(At(b.left - 1, (b.top + b.bottom) / 2), canvas.contrastColor);
    EXPECT_EQ(At(b.left + 1, b.top + 1), SelectionBackgroundBlend());
    EXPECT_EQ(At(b.left - 3, (b.top + b.bottom) / 2), kWhite) << "no highlight frame";
    // A measurement is no free caption: no width handle.
    EXPECT_EQ(At(b.right - 2, b.bottom - 2), SelectionBackgroundBlend());
}

TEST_F(TextRenderTest, AFreeCaptionShowsItsWidthHandleAndAnEmptyOneOnlyItsFrame) {
    ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
    int16_t code = -1;
    ObjectRecord* caption = ObjCreateFull(spec, nullptr, 0, 0, nullptr, &code, 0);
    ASSERT_NE(caption, nullptr);
    caption->exists = 1;
    caption->arrowSelectable = 1;
    // The tree is freed before its pointer is cleared, so it neither leaks nor stays reachable by
    // the painter.
    MfsNodeFree(TextPartOf(caption)->tree);
    TextPartOf(caption)->tree = nullptr; // a caption without text
    caption->bounds = {40, 40, 100, 70};
    caption->highlight |= DisplayHighlighted;
    Paint();
    EXPECT_EQ(At(39, 55), canvas.highlightColor) << "the frame";
    EXPECT_FALSE(AnyNot(kWhite, {41, 41, 99, 69})) << "no text drawn";
    caption->highlight = 0;
    SelAdd(caption);
    Paint();
    Save("caption-selected");
    EXPECT_EQ(At(39, 55), canvas.contrastColor);
    EXPECT_EQ(At(70, 55), SelectionBackgroundBlend());
    // The 5 x 5 handle at the bottom-right corner.
    EXPECT_EQ(At(98, 68), canvas.contrastColor);
    EXPECT_EQ(At(97, 67), canvas.contrastColor);
    // Five pixels ending at 99 and 69 start at 95 and 65, so this is the first diagonal pixel
    // outside the handle.
    EXPECT_EQ(At(94, 64), SelectionBackgroundBlend());
}

TEST_F(TextRenderTest, AFaintMeasurementIsLighterThanAPlainOne) {
    ObjectRecord* m = Measurement();
    Paint();
    const ShortRect b = m->bounds;
    int plainDark = 0, faintDark = 0;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            plainDark = std::max(plainDark, 255 - DrawRed(At(x, y)));
    m->highlight |= DisplayFaint;
    Paint();
    Save("measure-faint");
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            faintDark = std::max(faintDark, 255 - DrawRed(At(x, y)));
    // Without real ink in the first paint, the ratio test below would pass on a blank canvas.
    EXPECT_GT(plainDark, 200);
    // Level 15 leaves 5/20, a quarter, of the darkness, and 2 absorbs rounding: 255 allows at most
    // 63 + 2 = 65.
    EXPECT_LE(faintDark, plainDark / 4 + 2) << "level 15 of 20 toward white";
    EXPECT_EQ(PortGetDimLevel(), 0) << "the level is put back";
    EXPECT_EQ(PortDimmedObject(), nullptr);
}

TEST_F(TextRenderTest, ButtonFacesRunningPressedAndDimmed) {
    ObjectRecord* b = Button("Go", {20, 20, 120, 44});
    // Offset from the button's left edge to the bevel column, so the probes follow the strip
    // width.
    const int s = kButtonStripWidth + 2;
    // Reads the canvas at each call, so it reflects the latest Paint.
    auto face = [&] { return At(60, 30); };
    Paint();
    Save("button");
    EXPECT_EQ(face(), DrawColour(0xC0C0C0));
    EXPECT_EQ(At(21, 30), DrawRgb(0, 0, 255)) << "the colour strip";
    EXPECT_EQ(At(20 + s + 10, 20), canvas.contrastColor) << "the face's outline";
    EXPECT_EQ(At(20 + s, 30), kWhite) << "the left bevel";
    EXPECT_EQ(At(60, 21), kWhite) << "the upper bevel of a raised face";
    EXPECT_EQ(At(60, 42), kBlack) << "the lower bevel";
    EXPECT_TRUE(AnyNot(0xC0C0C0, {30, 22, 60, 40})) << "the caption";

    static_cast<ActionButtonDrawData*>(ObjKindData(b))->runCount = 1;
    Paint();
    Save("button-running");
    EXPECT_EQ(face(), DrawColour(0x808080)) << "a running button looks pressed";
    EXPECT_EQ(At(60, 21), kBlack);
    EXPECT_EQ(At(60, 42), kWhite);

    b->highlight |= DisplayPressed; // pressed while running shows it released
    Paint();
    EXPECT_EQ(face(), DrawColour(0xC0C0C0));
    b->highlight = 0;
    // With both pressed and running cleared the face is raised again, which the black lower bevel
    // in the dimmed probes relies on.
    static_cast<ActionButtonDrawData*>(ObjKindData(b))->runCount = 0;

    b->highlight |= DisplayDimmed;
    // The flag marks the object while the level belongs to the port, so it is reset right after
    // painting and the expected colours name level 10 explicitly.
    PortSetDimLevel(10);
    Paint();
    PortSetDimLevel(0);
    Save("button-dimmed");
    EXPECT_EQ(face(), DimTowardBackgroundAt(0xC0C0C0, 10));
    EXPECT_EQ(At(60, 42), DimTowardBackgroundAt(kBlack, 10));
    b->highlight = 0;

    SelAdd(b);
    Paint();
    // The frame lies outside the bounds: left is 20, so columns 19 and 18 are coloured and 17
    // stays white.
    EXPECT_EQ(At(19, 30), SelectionColour()) << "a 2 px selection frame";
    EXPECT_EQ(At(18, 30), SelectionColour());
    EXPECT_EQ(At(17, 30), kWhite);
}

} // namespace
