// Captions typed and edited in a real view with the text tool, and the Text Palette and
// Symbolic Notation bars driving the edited text.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/caption.h"
#include "engine/objects/point.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/notation_bar.h"
#include "shell/bars/text_palette_bar.h"
#include "tests/mfs/mfs_test_util.h"
#include "tests/shell/frame_fixture.h"
#include "tests/shell/view_input.h"
#include "tests/support/test_objects.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives caption editing end to end: a fresh main frame is opened for each fixture test, the text
// tool is put in front, and mouse and key events, or direct engine calls, act on the active
// sketch. Double-clicking opens an editor on the sketch, typing changes the editor's own tree, and
// clicking away ends the editing and puts the text into the caption object. Tests compare the
// object list, the undo step count and the interaction mode before and after. Engine functions
// work on the current sketch, so direct calls to them are mostly wrapped in a SketchCurrentScope.
// Preferences and queued prompts or choices are shared by the whole process, so tests that touch
// them restore or drain them.
struct CaptionEditing : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    // Plain pointers to what the frame opened. A test that destroys the frame early must set doc
    // to null, because TearDown looks through it for the sketch.
    CBrenmarkDoc* doc = nullptr;
    CKRVView* view = nullptr;
    void SetUp() override {
        doc = shelltest::OpenFrame(frame, QSize(900, 650));
        ASSERT_NE(doc, nullptr);
        view = doc->GetActiveView();
        ASSERT_NE(view, nullptr);
        // Gives the event loop a moment to deliver the pending show and layout events before a
        // test sends input.
        QTest::qWait(20);
        int group = 0, item = 0;
        // The toolbox selects by group and item, so the tool's place is looked up rather than
        // assumed.
        ASSERT_TRUE(ToolboxFindTool(ToolText, &group, &item));
        ToolboxSelectInFront(group, item);
    }
    void TearDown() override {
        // The null checks cover a SetUp that failed and a test that closed the document itself;
        // Sketch() would otherwise follow a null doc.
        if (doc && Sketch() && Sketch()->captionEditor) {
            // Editing is ended while the sketch and its window still exist, so the frame goes down
            // with no editor open.
            SketchCurrentScope scope(Sketch());
            ModeEnd(ModeTextEditing);
        }
        frame.reset();
        // Takes out choices left in the queue so that a later test does not receive them.
        while (PortNextChoice() != PortChoiceCancel) {
        }
    }
    SketchRecord* Sketch() const { return doc->GetActiveSketch(); }
    QWidget* Surface() const { return view->viewport(); }
    // Tests give positions in sketch coordinates, the same as visibleRect and caption bounds; this
    // turns them into the viewport positions QTest needs.
    QPoint At(int x, int y) const { return shelltest::DevicePoint(view, x, y); }
    void DoubleClick(int x, int y) { shelltest::DoubleClick(Surface(), At(x, y)); }
    void ClickAway() {
        // The point (600, 450) has to stay clear of the captions a test makes, or the click would
        // land in the text instead of ending the editing.
        QTest::mouseClick(Surface(), Qt::LeftButton, {}, At(600, 450));
        QCoreApplication::processEvents();
    }
    std::vector<ObjectRecord*> Objects() const {
        std::vector<ObjectRecord*> out;
        for (ObjectRecord* o = Sketch()->firstObject; o; o = o->next)
            out.push_back(o);
        return out;
    }
    std::vector<ObjectRecord*> Captions() const {
        std::vector<ObjectRecord*> out;
        // Hidden captions are listed too, so a caption whose editor is open is still found here.
        for (ObjectRecord* o = Sketch()->firstObject; o; o = o->next)
            if (o->kind == KindText) out.push_back(o);
        return out;
    }
    int RecordCount() const { return testsupport::UndoStepCount(Sketch()); }
    MfsEditor* Editor() const { return Sketch()->captionEditor; }
    // A caption typed with the text tool and ended by a click away: the only one.
    ObjectRecord* TypeCaption(int x, int y, const char* text) {
        // The double click opens the editor, the keys go to it, and the click away commits it; the
        // object holds the text only after that last step.
        DoubleClick(x, y);
        QTest::keyClicks(view, text);
        ClickAway();
        const auto all = Captions();
        // Returns null when there is not exactly one caption, so callers assert the result, and
        // the helper suits only a sketch that had no caption before.
        return all.size() == 1 ? all[0] : nullptr;
    }
};

TEST_F(CaptionEditing, TypingACaptionWithTheTextTool) {
    DoubleClick(100, 100);
    ASSERT_NE(Editor(), nullptr);
    ASSERT_EQ(Captions().size(), 1u);
    EXPECT_EQ(Captions()[0]->hidden, 4); // the editor draws it meanwhile
    QTest::keyClicks(view, "Hi");
    EXPECT_EQ(Plain(Editor()->tree), "Hi");
    // The text is drawn by the editor over the sketch.
    const QImage* back = view->BackBuffer();
    ASSERT_NE(back, nullptr);
    // The editor's frame is in sketch coordinates while the back buffer is read by device pixel,
    // so the rectangle is converted before the scan.
    const QRect frameRect = view->SketchRectToDevice(Editor()->frame);
    int dark = 0;
    for (int y = frameRect.top(); y <= frameRect.bottom(); ++y)
        for (int x = frameRect.left(); x <= frameRect.right(); ++x)
            dark += QColor(back->pixel(x, y)).lightness() < 100;
    // Lightness runs from 0 to 255, and pixels under 100 count as dark. A handful is enough to
    // show that something was drawn, whatever the font or smoothing.
    EXPECT_GT(dark, 5);
    // Counted while the editor is open, so the one step expected below has to come from ending the
    // edit, not from the keystrokes.
    const int before = RecordCount();
    ClickAway();
    EXPECT_EQ(Editor(), nullptr);
    ASSERT_EQ(Captions().size(), 1u);
    ObjectRecord* caption = Captions()[0];
    EXPECT_EQ(caption->hidden, 0);
    EXPECT_EQ(Plain(TextPartOf(caption)->tree), "Hi");
    EXPECT_EQ(RecordCount(), before + 1); // "Construct Caption"
    // A finished caption is left selected; the size test further down relies on this when it
    // applies the palette without selecting anything.
    EXPECT_TRUE(ObjIsSelected(caption));
}

TEST_F(CaptionEditing, EmptyingANewCaptionLeavesNothingAnExistingOneIsDeletedWithOneRecord) {
    // New and left empty: no caption and no undo step.
    DoubleClick(100, 100);
    ASSERT_NE(Editor(), nullptr);
    // Taken with the editor already open, so the comparison shows whether ending an empty edit
    // adds a step.
    const int none = RecordCount();
    ClickAway();
    EXPECT_TRUE(Captions().empty());
    EXPECT_EQ(RecordCount(), none);
    // An existing caption emptied: deleted, with one undo step.
    DoubleClick(100, 100);
    QTest::keyClicks(view, "abc");
    ClickAway();
    ASSERT_EQ(Captions().size(), 1u);
    ObjectRecord* caption = Captions()[0];
    // This baseline already includes the step that made the caption; the deletion must add exactly
    // one more.
    const int made = RecordCount();
    {
        SketchCurrentScope scope(Sketch());
        ASSERT_EQ(CaptionEditBegin(caption, 0, 0), 0);
        // Clicking into the caption being edited does not start a second editor.
        MfsEditor* first = Editor();
        EXPECT_EQ(CaptionEditBegin(caption, 0, 0), 0);
        EXPECT_EQ(Editor(), first);
    }
    // These first three have nothing to delete if the caret starts before the text. Together with
    // End and three more, they empty "abc" wherever the caret began.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_End);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(MfsEditorCaretCount(Editor()), 0);
    ClickAway();
    // Either form of deletion passes: the object has left the list, or it is still there but
    // marked hidden.
    EXPECT_TRUE(Captions().empty() || Captions()[0]->hidden != 0);
    EXPECT_EQ(RecordCount(), made + 1);
}

TEST_F(CaptionEditing, EditingAnExistingCaptionRecordsOneChange) {
    DoubleClick(100, 100);
    QTest::keyClicks(view, "ab");
    ClickAway();
    ObjectRecord* caption = Captions().at(0);
    const int before = RecordCount();
    {
        SketchCurrentScope scope(Sketch());
        ASSERT_EQ(CaptionEditBegin(caption, 0, 0), 0);
    }
    // Opening with 0, 0 leaves the caret before the text, as the "dabc" of the menu test shows.
    // Without End the result would be "cdab".
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, "cd");
    ClickAway();
    EXPECT_EQ(Plain(TextPartOf(caption)->tree), "abcd");
    EXPECT_EQ(RecordCount(), before + 1);
    // Undo puts the old text back.
    {
        // The editor is closed by now, so this step acts on the sketch's history and not on the
        // editor's own.
        SketchCurrentScope scope(Sketch());
        UndoStep(1);
    }
    // The same object pointer is read again: undoing the edit changes the caption's text in place.
    EXPECT_EQ(Plain(TextPartOf(caption)->tree), "ab");
}

TEST_F(CaptionEditing, TheWrapOfANewCaptionAndItsFrame) {
    // A caption near the right edge of the visible area wraps at 20 pixels, not a third of it.
    const ShortRect v = Sketch()->visibleRect;
    // Over 300 wide, a third is at least 100, which cannot be confused with the 20 expected near
    // the edge.
    ASSERT_GT(v.right - v.left, 300);
    // Only 30 pixels remain to the right of this point, far less than a third of the visible
    // width.
    DoubleClick(v.right - 30, 100);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(MfsParagraphWrapWidth(Editor()->tree, nullptr), 20);
    ClickAway();
    // Further left it is a third of the visible width.
    DoubleClick(50, 100);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(MfsParagraphWrapWidth(Editor()->tree, nullptr), (v.right - v.left) / 3);
    // The grown frame takes presses; the handle is its lower right corner.
    const ShortRect g = CaptionEditGrownFrame();
    // Starts as true so that the first hit must write false; the second hit must then turn it back
    // to true.
    bool onHandle = true;
    EXPECT_TRUE(CaptionEditHitSelf({int16_t(g.left + 1), int16_t(g.top + 1)}, &onHandle));
    EXPECT_FALSE(onHandle);
    EXPECT_TRUE(CaptionEditHitSelf({int16_t(g.right - 2), int16_t(g.bottom - 2)}, &onHandle));
    EXPECT_TRUE(onHandle);
    // One pixel past the right edge is outside. The handle result is optional, so null may be
    // passed.
    EXPECT_FALSE(CaptionEditHitSelf({int16_t(g.right + 1), int16_t(g.top + 1)}, nullptr));
}

// A box drawn with the text tool under 21 pixels wide wraps as a double click does, and the
// editor keeps the box's height while the text is lower.
TEST_F(CaptionEditing, ANarrowCaptionBoxKeepsItsHeight) {
    SketchCurrentScope scope(Sketch());
    // The pointer functions are called directly with sketch points, so this test needs no
    // conversion to device positions, but it does need the current sketch set above.
    PointerMouseMove(0, {100, 100});
    PointerMouseDown(0, {100, 100});
    PointerMouseMove(0, {108, 104});
    // The drag ends 15 across and 40 down from its start: too narrow to set the wrap width, but
    // tall enough for its height to show.
    PointerMouseMove(0, {115, 140});
    MouseTrackUp(0, {115, 140});
    ASSERT_NE(Editor(), nullptr);
    // The expected height is 34, which is 6 less than the 40 dragged. With no text typed, it can
    // only come from the box.
    EXPECT_EQ(Editor()->frame.bottom - Editor()->frame.top, 34);
    const ShortRect v = Sketch()->visibleRect;
    EXPECT_EQ(MfsParagraphWrapWidth(Editor()->tree, nullptr), (v.right - v.left) / 3);
}

TEST_F(CaptionEditing, NotationBarInsertsAFractionAndThePaletteSetsTheSize) {
    CNotationBar* notation = frame->NotationBar();
    CTextPaletteBar* palette = frame->TextPalette();
    ASSERT_NE(notation, nullptr);
    ASSERT_NE(palette, nullptr);
    EXPECT_FALSE(notation->Action(NotationFraction)->isEnabled());
    DoubleClick(100, 100);
    ASSERT_NE(Editor(), nullptr);
    // The preference shows the palette when a caption is edited.
    EXPECT_TRUE(palette->isVisible());
    // The bars' enabled state is brought up to date by this call, so it comes before each check of
    // what can be used.
    PortUpdateTextPalette();
    EXPECT_TRUE(palette->Enabled());
    QTest::keyClicks(view, "x=");
    TextBarsCommand(NotationToggle, false);
    EXPECT_TRUE(notation->isVisible());
    PortUpdateTextPalette();
    ASSERT_TRUE(notation->Action(NotationFraction)->isEnabled());
    notation->Action(NotationFraction)->trigger();
    QTest::keyClicks(view, "1");
    // Inserting the fraction leaves the caret in the numerator, so the "1" lands there; the empty
    // denominator reads as "?".
    EXPECT_EQ(Plain(Editor()->tree), "x=(1/?)");
    // A size typed into the palette applies to the selected text.
    MfsEditorSelectAll(Editor());
    // Setting the edit text alone changes no caption; ApplySize is what reads the box and applies
    // it.
    palette->SizeCombo()->setEditText("24");
    palette->ApplySize(true);
    MfsStyle style;
    ASSERT_TRUE(CaptionEditCurrentStyle(&style));
    // The style holds the size as typed, 24, whereas the palette's reading functions count in
    // twentieths, where the same size is 480.
    EXPECT_EQ(style.attr[MfsStyleSize], 24);
    // Out of range: message 215 and nothing changes.
    PortTakeRecordedPrompts();
    palette->SizeCombo()->setEditText("2000");
    palette->ApplySize(true);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].text.find("between 1 and 1638"), std::string::npos);
    ClickAway();
    // Editing ends: the notation bar goes, the palette is disabled.
    EXPECT_FALSE(notation->isVisible());
    PortUpdateTextPalette();
}

TEST_F(CaptionEditing, SymbolButtonActsOnThePress) {
    CNotationBar* notation = frame->NotationBar();
    DoubleClick(100, 100);
    TextBarsCommand(NotationToggle, false);
    PortUpdateTextPalette();
    QToolButton* symbol = notation->Button(NotationSymbol);
    ASSERT_NE(symbol, nullptr);
    // Counts the command signal for this button alone; it is connected before the press so that an
    // early signal is not missed.
    int seen = 0;
    QObject::connect(notation, &CNotationBar::command, notation,
                     [&seen](int id) { seen += id == NotationSymbol; });
    // The menu opens on the press; close it at once.
    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QTest::mousePress(symbol, Qt::LeftButton);
    // Checked between press and release, which is what proves that the press alone sends the
    // command.
    EXPECT_EQ(seen, 1);
    QTest::mouseRelease(symbol, Qt::LeftButton);
    EXPECT_FALSE(notation->Moved());
}

TEST_F(CaptionEditing, BoldOverTheWholeTextAlsoBecomesTheDefault) {
    // Row 1 of the text styles holds the defaults this test changes. They are global preferences,
    // so all 11 values are kept and copied back at the end.
    int16_t saved[11];
    std::memcpy(saved, PrefsGlobal().textStyles[1], sizeof saved);
    const int16_t weight = PrefsGlobal().textStyles[1][MfsStyleWeight];
    DoubleClick(100, 100);
    QTest::keyClicks(view, "abc");
    SketchCurrentScope scope(Sketch());
    // Selects one of the three characters; a style set on part of the text must leave the default
    // weight alone.
    MfsEditorSetSelection(Editor(), 0, 1);
    CaptionEditStyleCommand(MfsStyleWeight, 2, 0);
    EXPECT_EQ(PrefsGlobal().textStyles[1][MfsStyleWeight], weight);
    // From 0 to the caret count covers the whole text, and the same command now reaches the
    // preferences too.
    MfsEditorSetSelection(Editor(), 0, MfsEditorCaretCount(Editor()));
    CaptionEditStyleCommand(MfsStyleWeight, 2, 0);
    EXPECT_EQ(PrefsGlobal().textStyles[1][MfsStyleWeight], 2);
    MfsStyle style;
    ASSERT_TRUE(CaptionEditCurrentStyle(&style));
    EXPECT_EQ(style.attr[MfsStyleWeight], 2);
    std::memcpy(PrefsGlobal().textStyles[1], saved, sizeof saved);
}

// The lines of a text: those of its top paragraph, or one.
int LineCount(MfsNode* tree) {
    MfsNode* n = tree;
    // Style nodes only wrap other nodes, so the walk goes down through first children to the first
    // node of another kind.
    while (n && n->kind == MfsKindStyle)
        n = n->firstChild;
    // Anything but a stack counts as one line, and so does a null tree. For a stack, each child is
    // a line.
    if (!n || n->kind != MfsKindStack) return 1;
    int lines = 0;
    for (MfsNode* line = n->firstChild; line; line = line->next)
        ++lines;
    return lines;
}

// A caption made larger from the palette keeps its lines, selected or while it is edited;
// one made smaller too.
TEST_F(CaptionEditing, ACaptionMadeLargerKeepsItsLines) {
    CTextPaletteBar* palette = frame->TextPalette();
    ObjectRecord* caption = TypeCaption(100, 100, "Caption one");
    ASSERT_NE(caption, nullptr);
    ASSERT_EQ(LineCount(TextPartOf(caption)->tree), 1);
    const int height = caption->bounds.bottom - caption->bounds.top;
    const int width = caption->bounds.right - caption->bounds.left;
    ASSERT_TRUE(ObjIsSelected(caption));
    palette->show();
    PortUpdateTextPalette();
    ASSERT_TRUE(palette->Enabled());
    // No editor is open here, so the size goes to the selected caption object itself.
    palette->SizeCombo()->setEditText("24");
    palette->ApplySize(true);
    EXPECT_EQ(ObjTextStyle(caption)[MfsStyleSize], 24);
    EXPECT_EQ(LineCount(TextPartOf(caption)->tree), 1);
    // The text must be over half as wide again yet stay under about twice the height, so growth
    // has to go sideways and not into a second line.
    EXPECT_GT(caption->bounds.right - caption->bounds.left, width * 3 / 2);
    EXPECT_LT(caption->bounds.bottom - caption->bounds.top, 2 * height + 4);
    palette->SizeCombo()->setEditText("10");
    palette->ApplySize(true);
    EXPECT_EQ(LineCount(TextPartOf(caption)->tree), 1);
    // Compared with the width as first typed, not with the width at size 24, so the caption must
    // shrink below where it started.
    EXPECT_LT(caption->bounds.right - caption->bounds.left, width);
    // Made larger in the editor, the whole text selected.
    DoubleClick(caption->bounds.left + 4, (caption->bounds.top + caption->bounds.bottom) / 2);
    ASSERT_NE(Editor(), nullptr);
    {
        SketchCurrentScope scope(Sketch());
        MfsEditorSelectAll(Editor());
    }
    palette->SizeCombo()->setEditText("36");
    palette->ApplySize(true);
    // The editor's tree is checked before the click away and the object's tree after it, so a wrap
    // introduced by either step would show.
    EXPECT_EQ(LineCount(Editor()->tree), 1);
    ClickAway();
    EXPECT_EQ(LineCount(TextPartOf(caption)->tree), 1);
    EXPECT_EQ(Plain(TextPartOf(caption)->tree), "Caption one");
}

// A measurement made larger pushes down the caption standing under it, with the gap kept.
TEST_F(CaptionEditing, AMeasurementMadeLargerPushesTheTextUnderIt) {
    CTextPaletteBar* palette = frame->TextPalette();
    ObjectRecord* under = TypeCaption(100, 300, "Under");
    ASSERT_NE(under, nullptr);
    SketchCurrentScope scope(Sketch());
    // Makes a free point and places it; the measurement below needs two of them as parents.
    auto point = [](double x, double y) {
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(o, x, y, 1, nullptr, 0);
        return o;
    };
    PtrList parents = 0;
    PtrListNew(2, 2, &parents);
    PtrListItems(parents)[0] = point(300, 400);
    PtrListItems(parents)[1] = point(500, 420);
    int16_t code = -1;
    ObjectRecord* length = ObjCreate(ProdMeasureDistance, nullptr, parents, 0, 1, 0, &code);
    ASSERT_NE(length, nullptr);
    // The measurement is brought up to date before its bounds are used to position it on the next
    // line.
    ObjUpdate(length, nullptr, 1);
    // Lines up the left edges and leaves 3 pixels between. With the caption's top at 300 and the
    // measurement's bottom at 415, the shift is 300 - 3 - 415 = -118, which puts the bottom at
    // 297.
    TextMoveTopLeftBy(length, under->bounds.left - length->bounds.left,
                      under->bounds.top - 3 - length->bounds.bottom);
    // Read back from the bounds rather than taken as 3, so the test compares the real gap before
    // and after.
    const int gap = under->bounds.top - length->bounds.bottom;
    const int height = length->bounds.bottom - length->bounds.top;
    const int16_t left = under->bounds.left;
    // Only the measurement is selected, so the caption under it can move only by being pushed, not
    // by being resized.
    SelClear();
    SelAdd(length);
    PortUpdateTextPalette();
    palette->SizeCombo()->setEditText("36");
    palette->ApplySize(true);
    EXPECT_GT(length->bounds.bottom - length->bounds.top, 2 * height);
    EXPECT_EQ(under->bounds.top - length->bounds.bottom, gap);
    // The push is straight down: the left edge must not shift.
    EXPECT_EQ(under->bounds.left, left);
}

// A document that goes while one of its captions is edited takes the edit with it.
TEST_F(CaptionEditing, ClosingWhileEditing) {
    DoubleClick(100, 100);
    QTest::keyClicks(view, "abc");
    ASSERT_NE(CaptionEdit.editor, nullptr);
    // Cleared before the frame goes, so that TearDown does not reach for a sketch that no longer
    // exists.
    doc = nullptr;
    frame.reset();
    // The global edit state is read here because Editor() goes through the document, which is
    // gone.
    EXPECT_EQ(CaptionEdit.editor, nullptr);
    EXPECT_FALSE(InteractionState() & ModeTextEditing);
}

// A mode is ended by each caller as its mask says: a command keeps the editing and ends a
// half-applied tool, a press or printing ends both. The text edited stays.
TEST_F(CaptionEditing, EachCallerEndsTheEditingAndTheToolAsItsMaskSays) {
    ObjectRecord* caption = TypeCaption(200, 200, "abc");
    ASSERT_NE(caption, nullptr);
    const struct Case {
        uint16_t mask;
        bool editingEnds;
    } cases[] = {{kModeKeepForCommand, false}, {kModeKeepForPress, true}, {kModeKeepNone, true}};
    // Each pass needs the caption to be the only object and no editor to be open; the checks and
    // the last line of the loop leave it so.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        int group = 0, item = 0;
        ASSERT_TRUE(ToolboxFindTool(ToolSegment, &group, &item));
        ToolboxSelectInFront(group, item);
        // The click places the segment's first point and the move leaves its other end following
        // the pointer, so the tool is half applied.
        QTest::mouseClick(Surface(), Qt::LeftButton, {}, At(500, 300));
        QTest::mouseMove(Surface(), At(600, 400));
        QCoreApplication::processEvents();
        SketchCurrentScope scope(Sketch());
        ASSERT_TRUE(ToolState.table);
        ASSERT_GT(Objects().size(), 1u) << "a point made";
        // Called directly instead of by a double click, because a press would itself end the tool
        // that this case needs still running.
        ASSERT_EQ(CaptionEditBegin(caption, 0, 0), 0);
        ASSERT_TRUE(InteractionState() & ModeTextEditing);
        ModeEndAllExcept(k.mask);
        EXPECT_FALSE(ToolState.table);
        // Comparing the whole list shows both that the tool's point is removed and that the
        // caption survives.
        EXPECT_EQ(Objects(), std::vector<ObjectRecord*>{caption}) << "the tool's point goes";
        EXPECT_EQ(Editor() == nullptr, k.editingEnds);
        EXPECT_EQ(bool(InteractionState() & ModeTextEditing), !k.editingEnds);
        // The command mask leaves the editor open, so it is closed here before the next pass.
        if (Editor()) ModeEnd(ModeTextEditing);
    }
    EXPECT_EQ(Plain(TextPartOf(caption)->tree), "abc");
}

// The front sketch's editing ends, whatever sketch is current when it is asked.
TEST_F(CaptionEditing, EditingIsEndedInTheFrontSketchWhateverSketchIsCurrent) {
    ObjectRecord* caption = TypeCaption(200, 200, "abc");
    ASSERT_NE(caption, nullptr);
    {
        SketchCurrentScope scope(Sketch());
        ASSERT_EQ(CaptionEditBegin(caption, 0, 0), 0);
    }
    SketchRecord* other = SketchCreate(0, nullptr);
    ASSERT_NE(other, nullptr);
    {
        SketchCurrentScope scope(other);
        ModeEnd(ModeTextEditing);
        // Ending the mode may work on the front sketch, but it must leave the caller's current
        // sketch as it found it.
        EXPECT_EQ(CurrentSketch, other);
    }
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_FALSE(InteractionState() & ModeTextEditing);
    // Made directly by this test and not opened through the frame, so it is destroyed here.
    SketchDestroy(other);
}

// Commands from the menu: Cut keeps the editing (and cuts no object), Hide ends it first; Undo
// follows the editor's own history while it is open.
TEST_F(CaptionEditing, MenuCommandsKeepOrEndTheEditingAndUndoFollowsTheEditor) {
    ObjectRecord* caption = TypeCaption(200, 200, "abc");
    ASSERT_NE(caption, nullptr);
    KrvMenuBar* menus = frame->Menus();
    auto undoEnabled = [&] {
        SketchCurrentScope scope(Sketch());
        // Menu states are refreshed on request; without the flush the action could still show its
        // earlier state.
        CmdFlushRefresh();
        return menus->ActionForItem(menus->ItemForRow(CmdEditUndo))->isEnabled();
    };
    EXPECT_TRUE(undoEnabled()) << "the typed caption can be undone";
    SketchCurrentScope scope(Sketch());
    // A second object, to be selected as the thing Cut must leave alone and Hide must act on.
    ObjectRecord* p = testsupport::FreePoint(450, 300);
    ASSERT_EQ(CaptionEditBegin(caption, 0, 0), 0);
    // The sketch still has the typed caption to undo, so a disabled item shows that the open
    // editor's empty history is the one consulted.
    EXPECT_FALSE(undoEnabled()) << "nothing typed in this editor yet";
    QTest::keyClicks(view, "d");
    EXPECT_TRUE(undoEnabled());
    SelClear();
    SelAdd(p);
    PortRunMenuCommand(menus->ItemForRow(CmdEditCut));
    EXPECT_NE(Editor(), nullptr);
    EXPECT_TRUE(InteractionState() & ModeTextEditing);
    // The caption and the point: Cut went to the editor although the point was selected.
    EXPECT_EQ(Objects().size(), 2u);
    PortRunMenuCommand(menus->ItemForRow(CmdDisplayHide));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_FALSE(InteractionState() & ModeTextEditing);
    // The "d" went in at the starting caret, before "abc", and Hide kept it when it ended the
    // editing.
    EXPECT_EQ(Plain(TextPartOf(caption)->tree), "dabc");
    EXPECT_EQ(p->hidden, ObjHiddenByUser) << "and then hides the point";
}

TEST(TextPaletteSizes, TextsAndReadings) {
    // Sizes are in twentieths and shown to the nearest half: 250 / 20 is 12.5, while 195 / 20 is
    // 9.75 and shows as 10. A size of -1 shows as empty text.
    struct Shown {
        long twentieths;
        const char* text;
    } shown[] = {{240, "12"}, {250, "12.5"}, {-1, ""}, {0, "0"}, {195, "10"}, {210, "10.5"}};
    for (const Shown& s : shown)
        EXPECT_EQ(TextPaletteSizeText(s.twentieths).toStdString(), s.text) << s.twentieths;
    // Readings are twentieths too, with -1 for empty text and -2 for text that is no number.
    // Values too large come back unclamped, as 2000 gives 40000, while "-3" comes back as 0. The
    // upper limit falls between 1638, which gives 32760, and 1639, which gives 32780.
    struct Read {
        const char* text;
        long value;
        int message;
    } read[] = {{"12", 240, 0},       {" 12 ", 240, 0}, {"", -1, 0},   {"12a", -2, 214},
                {"2000", 40000, 215}, {"0", 0, 215},    {"1", 20, 0},  {"1638", 32760, 0},
                {"1639", 32780, 215}, {"10.5", 210, 0}, {"-3", 0, 215}};
    for (const Read& r : read) {
        EXPECT_EQ(TextPaletteReadSize(r.text), r.value) << r.text;
        // The message is chosen from the reading alone, so empty text, which gets none, and bad
        // text, which gets 214, need different negative values.
        EXPECT_EQ(TextPaletteSizeMessage(TextPaletteReadSize(r.text)), r.message) << r.text;
    }
}

} // namespace
