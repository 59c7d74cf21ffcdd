// Menu commands on the selection in the program's window: the colour swatches, the text
// styles of the Text Palette and the Text submenu, Arc Interior, and the measurements that need
// a coordinate system.
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/modes.h"
#include "engine/mfs/mfs_editor.h"
#include "engine/mfs/mfs_style.h"
#include "engine/objects/caption.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/point.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/port_menus.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/text_palette_bar.h"
#include "tests/support/test_objects.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs selection commands through a real main window and checks the outcome in the engine's object
// records. SetUp opens a window with one new sketch. A test then builds objects, selects some and
// triggers a QAction, and reads back colours, styles, kinds, productions or undo steps. The
// helpers that build or select take the sketch as current for the length of the call, so tests can
// call them freely. The doc, sketch and object pointers belong to the window opened last and must
// be taken afresh after another Open.
struct SelectionMenus : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    SketchRecord* sketch = nullptr;
    void SetUp() override { Open(); }
    // A new window with one new sketch, nothing in its history.
    void Open() {
        // On the first call there is no window yet and doc is still null, so the mark is touched
        // only when a window is being replaced. Clearing it first lets the old window go with
        // nothing to save.
        if (frame) DocSetModified(doc->Record(), 0);
        frame.reset();
        frame = std::make_unique<CMainFrame>(false);
        frame->resize(900, 650);
        frame->show();
        doc = frame->OnFileNew();
        // A fatal failure here leaves Open, not its caller. When Open was called from SetUp, gtest
        // then skips the test body.
        ASSERT_NE(doc, nullptr);
        sketch = doc->GetActiveSketch();
        ASSERT_NE(sketch, nullptr);
        // Runs the event loop for 20 ms, so that the events of showing the window are handled
        // before the first command.
        QTest::qWait(20);
    }
    void TearDown() override {
        // Caption editing may still be on if a test stopped halfway. It is ended while the sketch
        // and its window still exist, with that sketch current.
        if (sketch && sketch->captionEditor) {
            SketchCurrentScope scope(sketch);
            ModeEnd(ModeTextEditing);
        }
        DocSetModified(doc->Record(), 0);
        frame.reset();
        // The result is dropped on purpose: taking the prompts empties the record, so the next
        // test starts with none.
        PortTakeRecordedPrompts();
    }
    ObjectRecord* Point(double x, double y) {
        SketchCurrentScope scope(sketch);
        return testsupport::FreePoint(x, y);
    }
    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
        SketchCurrentScope scope(sketch);
        return testsupport::MakeObject(production, parents);
    }
    // Replaces the selection instead of adding to it; an empty list leaves nothing selected.
    void Select(std::initializer_list<ObjectRecord*> objects) {
        SketchCurrentScope scope(sketch);
        testsupport::SelectInOrder(objects);
    }
    // A caption holding text, not being edited, selected.
    ObjectRecord* Caption(const char* text) {
        SketchCurrentScope scope(sketch);
        // Creating the caption also opens its editor, which the insertion below writes to. EXPECT
        // is used because gtest's ASSERT macros cannot stand in a function that returns a value.
        EXPECT_EQ(CaptionCreateAt({100, 100}, 0, 0), 0);
        ObjectRecord* caption = sketch->lastObject;
        MfsEditorInsertText(sketch->captionEditor, text, int(std::strlen(text)));
        ModeEnd(ModeTextEditing);
        SelClear();
        SelAdd(caption);
        return caption;
    }
    // The first entry of the bar whose text starts with text, looked for through every menu.
    QAction* Entry(const QString& text) {
        // Brings the commands up to date with the present selection, so the caller can rely on the
        // entry's enabled state.
        frame->RefreshCommands();
        // A std::function, because the lambda has to call itself by name. The search goes depth
        // first in menu order, and an entry that opens a submenu is entered but not itself
        // compared. Matching a prefix lets "Undo" find an entry with more text after it, while
        // "Coordinates" does not match "Coordinate Distance", which lacks the s.
        std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
            for (QAction* a : m->actions()) {
                if (a->menu()) {
                    if (QAction* found = find(a->menu())) return found;
                } else if (a->text().remove('&').startsWith(text)) {
                    return a;
                }
            }
            return nullptr;
        };
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu())
                if (QAction* a = find(top->menu())) return a;
        return nullptr;
    }
    int Count(int kind) const {
        int n = 0;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            n += o->kind == kind;
        return n;
    }
    // Null means that the sketch's list holds no object of this kind, which is how the tests see
    // that an undo removed the coordinate system.
    ObjectRecord* First(int kind) const {
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            if (o->kind == kind) return o;
        return nullptr;
    }
    int UndoSteps() const { return testsupport::UndoStepCount(sketch); }
};

TEST_F(SelectionMenus, ASwatchColoursTheSelectedSegmentAndTicksItsColour) {
    ObjectRecord* a = Point(100, 100);
    ObjectRecord* b = Point(300, 200);
    ObjectRecord* segment = Make(ProdSegment, {a, b});
    ASSERT_NE(segment, nullptr);
    KrvMenuBar* menus = frame->Menus();
    ASSERT_NE(menus->ColorMenu(), nullptr);
    // Item 1 is red, item 4 green (0x00BBGGRR): the menu bar's Color submenu, then the one of
    // the object pop-up.
    struct Case {
        bool popup;
        int item;
        uint32_t colour;
    };
    for (const Case& c : {Case{false, 1, 0x0000FF}, Case{true, 4, 0x00FF00}}) {
        Select({segment});
        frame->RefreshCommands();
        QMenu* colours = menus->ColorMenu();
        std::unique_ptr<QMenu> popup;
        if (c.popup) {
            // The pop-up is owned by this pass of the loop. The submenu found in it belongs to it,
            // so colours must not be used after the pass ends.
            popup.reset(menus->BuildCommandPopup(false, true, nullptr));
            ASSERT_NE(popup, nullptr);
            // Cleared so that a pop-up without a Color submenu fails the assertion below, instead
            // of the menu bar's submenu being tested a second time.
            colours = nullptr;
            for (QAction* entry : popup->actions())
                if (entry->menu() && entry->menu()->title() == menus->ColorMenu()->title())
                    colours = entry->menu();
            ASSERT_NE(colours, nullptr);
        }
        // The menu is not really opened; sending the signal by hand runs what is connected to its
        // opening.
        Q_EMIT colours->aboutToShow();
        QAction* swatch = colours->actions()[c.item];
        ASSERT_TRUE(swatch->isEnabled());
        swatch->trigger();
        EXPECT_EQ(segment->colour, c.colour);
        EXPECT_EQ(a->colour, b->colour); // the points were not selected
        // The selection's colour is ticked when the menu opens again.
        frame->RefreshCommands();
        // Both passes look at the menu bar's submenu, so the second also shows that a colour
        // chosen in the pop-up is ticked there. For item 4, index 4 must be checked and the other
        // fifteen not.
        Q_EMIT menus->ColorMenu()->aboutToShow();
        const QList<QAction*> items = menus->ColorMenu()->actions();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(items[i]->isChecked(), i == c.item) << i;
    }
    EXPECT_TRUE(DocNeedsSave(doc->Record()));
}

TEST_F(SelectionMenus, TheTextPaletteAndTheTextSubmenuStyleASelectedCaption) {
    ObjectRecord* caption = Caption("hello");
    // With no editor open, the commands below have to act on the selected caption and not on text
    // being edited.
    ASSERT_EQ(sketch->captionEditor, nullptr);
    TextPart* part = TextPartOf(caption);
    // Kept as the starting point: the expected larger size is computed from it with the engine's
    // own step function, so the test does not depend on a particular default size.
    const int16_t size = part->style.attr[MfsStyleSize];
    frame->RefreshCommands();
    CTextPaletteBar* palette = frame->findChild<CTextPaletteBar*>();
    ASSERT_NE(palette, nullptr);
    QAction* bold = palette->Action(32882);
    ASSERT_NE(bold, nullptr);
    bold->trigger();
    // The caption's text is drawn bold: the style it is measured and drawn in says so.
    EXPECT_EQ(ObjTextStyle(caption)[MfsStyleWeight], 2);
    EXPECT_EQ(part->style.attr[MfsStyleWeight], 2);
    // Display > Text > Increase Size steps to the next standard size, Decrease Size back.
    QAction* larger = Entry("Increase Size");
    ASSERT_NE(larger, nullptr);
    ASSERT_TRUE(larger->isEnabled());
    larger->trigger();
    EXPECT_EQ(part->style.attr[MfsStyleSize], ObjStepFontSize(size, 1));
    EXPECT_EQ(ObjTextStyle(caption)[MfsStyleSize], ObjStepFontSize(size, 1));
    QAction* smaller = Entry("Decrease Size");
    ASSERT_NE(smaller, nullptr);
    smaller->trigger();
    EXPECT_EQ(part->style.attr[MfsStyleSize], size);
    // A font of the submenu: its id is the installed entry + 1.
    if (PortFontCount() > 2) {
        QMenu* text = frame->Menus()->TextMenu();
        Q_EMIT text->aboutToShow();
        QAction* font = nullptr;
        for (QAction* a : text->actions())
            if (a->data().toInt() == kFontMenuFirstId + 1) font = a;
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->isEnabled());
        font->trigger();
        // The item tested is the second font id of the menu. Font 3 is installed entry 2 by the
        // rule above, and that entry exists only with more than two fonts, hence the condition.
        EXPECT_EQ(part->style.attr[MfsStyleFont], 3);
    }
    // A measurement takes the palette's style the same way.
    ObjectRecord* length =
        Make(ProdMeasureLength, {Make(ProdSegment, {Point(50, 300), Point(250, 320)})});
    ASSERT_NE(length, nullptr);
    Select({length});
    // Entry refreshes by itself, but the palette's action is triggered directly, so the change of
    // selection has to be followed by a refresh here.
    frame->RefreshCommands();
    palette->Action(32884)->trigger(); // italic
    EXPECT_EQ(TextPartOf(length)->style.attr[MfsStyleSlant], 2);
    // Nothing selected: the size commands are greyed.
    Select({});
    frame->RefreshCommands();
    // Entry compares texts only, so it finds greyed entries as well and their state can be
    // checked.
    EXPECT_FALSE(Entry("Increase Size")->isEnabled());
}

TEST_F(SelectionMenus, ArcInteriorMakesASectorOrASegment) {
    ObjectRecord* p = Point(100, 200);
    ObjectRecord* q = Point(200, 120);
    ObjectRecord* r = Point(300, 200);
    ObjectRecord* arc = Make(ProdArcThroughPoints, {p, q, r});
    ASSERT_NE(arc, nullptr);
    struct Case {
        const char* entry;
        int production;
    };
    for (const Case& c : {Case{"Arc Sector", ProdArcSector}, Case{"Arc Segment", ProdArcSegment}}) {
        // Selected anew in each pass, so the second command gets the arc whatever the first one
        // left selected.
        Select({arc});
        QAction* choice = Entry(c.entry);
        ASSERT_NE(choice, nullptr) << c.entry;
        choice->trigger();
        ObjectRecord* made = sketch->lastObject;
        ASSERT_NE(made, arc);
        EXPECT_EQ(made->kind, KindArcInterior);
        // Both commands make the same kind, so the production is what tells sector from segment.
        // In the second pass it also tells the new object from the sector, which was the last
        // object until then.
        EXPECT_EQ(made->production, c.production);
    }
    EXPECT_EQ(Count(KindArcInterior), 2);
}

TEST_F(SelectionMenus, MeasuresWithoutASystemMakeTheSquareOneInOneStep) {
    struct Case {
        const char* entry;
        int points; // selected points; 0: a segment between two points
    };
    // The number picks the branch below: 1 and 2 select that many points, 0 selects the ProdLine
    // object made from a and b, and -1 falls through to the circle made from them.
    const Case cases[] = {{"Coordinates", 1},         {"Abscissa", 1}, {"Ordinate", 1},
                          {"Coordinate Distance", 2}, {"Slope", 0},    {"Equation", -1}};
    for (const Case& c : cases) {
        // A fresh window for each case: a coordinate system left by the case before would be found
        // by First, and its undo step would be counted.
        Open();
        ObjectRecord* a = Point(120, 160);
        ObjectRecord* b = Point(320, 260);
        if (c.points == 1) {
            Select({a});
        } else if (c.points == 2) {
            Select({a, b});
        } else if (c.points == 0) {
            Select({Make(ProdLine, {a, b})});
        } else {
            Select({Make(ProdCircleByPoint, {a, b})});
        }
        QAction* command = Entry(c.entry);
        ASSERT_NE(command, nullptr) << c.entry;
        ASSERT_TRUE(command->isEnabled()) << c.entry;
        command->trigger();
        // The last object has to be the measurement, so the system it needs must have been created
        // before it.
        ObjectRecord* made = sketch->lastObject;
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made->kind, KindCoordSystem) << c.entry;
        ObjectRecord* system = First(KindCoordSystem);
        ASSERT_NE(system, nullptr) << c.entry;
        EXPECT_EQ(CoordSystemDataOf(system)->form, GridFormSquare) << c.entry;
        // The count is for the command alone: the points, line or circle built by the helpers must
        // add no step of their own.
        EXPECT_EQ(UndoSteps(), 1) << c.entry;
        // One Undo takes back the measurement and the system together.
        QAction* undo = Entry("Undo");
        ASSERT_NE(undo, nullptr);
        undo->trigger();
        EXPECT_EQ(First(KindCoordSystem), nullptr) << c.entry;
        EXPECT_FALSE(ObjInList(made)) << c.entry;
        // And one Redo brings both back.
        QAction* redo = Entry("Redo");
        ASSERT_NE(redo, nullptr);
        redo->trigger();
        EXPECT_NE(First(KindCoordSystem), nullptr) << c.entry;
        // The pointer taken before the undo is looked up again, so the redo has to put the same
        // record back in the list, not a copy of it.
        EXPECT_TRUE(ObjInList(made)) << c.entry;
    }
}

} // namespace
