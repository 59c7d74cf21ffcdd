// The Edit menu's clipboard commands in the program's window: caption text through the
// formatted-text editor, constructions between two documents, the clipboard watch, and the
// Symbol pop-up's columns.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/clipboard.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_editor.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/objects/caption.h"
#include "engine/objects/point.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/notation_bar.h"
#include "tests/mfs/mfs_test_util.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test its own main frame and an emptied clipboard, so nothing copied by one test is
// there for the next.
struct ClipboardWindow : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->resize(900, 650);
        frame->show();
        QApplication::clipboard()->clear();
        // Runs the event loop briefly, so that the events caused by showing the window and
        // clearing the clipboard are handled before the test begins.
        QTest::qWait(20);
    }
    // A caption still being edited is ended first, while its sketch and window exist; only then is
    // the frame destroyed. This also covers a test that stopped at a failed assertion with the
    // editor open.
    void TearDown() override {
        for (CBrenmarkDoc* d : frame->Documents()) {
            SketchRecord* s = d->GetActiveSketch();
            if (s && s->captionEditor) {
                // ModeEnd takes no sketch argument, so the scope around it tells which sketch is
                // meant.
                SketchCurrentScope scope(s);
                ModeEnd(ModeTextEditing);
            }
        }
        frame.reset();
        // Takes answers until Cancel comes back, so a choice left over from one test does not
        // answer a dialog in the next.
        while (PortNextChoice() != PortChoiceCancel) {
        }
    }
    // Finds a command by the start of its text with the ampersands removed: "Paste" finds both
    // "&Paste" and "&Paste Text". The commands are refreshed first because the text and the
    // enabled state depend on the current selection and clipboard. Gives null when nothing
    // matches.
    QAction* Edit(const char* text) {
        frame->RefreshCommands();
        for (QAction* a : frame->Menus()->TopMenu("&Edit")->actions())
            if (a->text().remove('&').startsWith(text)) return a;
        return nullptr;
    }
};

TEST_F(ClipboardWindow, EditCommandsActOnTheEditedCaption) {
    CBrenmarkDoc* doc = frame->OnFileNew();
    ASSERT_NE(doc, nullptr);
    SketchRecord* s = doc->GetActiveSketch();
    ObjectRecord* caption = nullptr;
    {
        SketchCurrentScope scope(s);
        ASSERT_EQ(CaptionCreateAt({100, 100}, 0, 0), 0);
        ASSERT_NE(s->captionEditor, nullptr);
        caption = s->lastObject;
        MfsEditorInsertText(s->captionEditor, "hello", 5);
        // Selects all five characters, so Copy has text to take.
        MfsEditorSetSelection(s->captionEditor, 0, 5);
    }
    QAction* copy = Edit("Copy");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    const QMimeData* m = QApplication::clipboard()->mimeData();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text(), "hello");
    EXPECT_TRUE(m->hasFormat("application/x-KRV400MfsFormat"));
    EXPECT_FALSE(m->hasFormat("application/x-KRV400ScriptFormat"));
    // Lets the clipboard's change signal arrive before the recorded formats are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ClipboardFormats.formatted);
    {
        SketchCurrentScope scope(s);
        // Puts the caret behind the text with nothing selected. With "hello" still selected, the
        // paste would replace it and the result would not be "hellohello".
        MfsEditorSetSelection(s->captionEditor, 5, 5);
    }
    QAction* paste = Edit("Paste");
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->text(), "&Paste Text\tCtrl+V");
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    {
        // Editing is ended before the caption's own text tree is compared.
        SketchCurrentScope scope(s);
        ModeEnd(ModeTextEditing);
    }
    EXPECT_EQ(Plain(TextPartOf(caption)->tree), "hellohello");
}

// Copies one point from the first document and pastes it into a second, which becomes the target
// by being opened after the copy.
TEST_F(ClipboardWindow, ConstructionsTravelBetweenDocuments) {
    CBrenmarkDoc* first = frame->OnFileNew();
    ASSERT_NE(first, nullptr);
    SketchRecord* a = first->GetActiveSketch();
    {
        SketchCurrentScope scope(a);
        int16_t code = 0;
        ObjectRecord* p = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(p, 50, 60, 1, nullptr, 0);
        SelClear();
        SelAdd(p);
    }
    QAction* copy = Edit("Copy");
    ASSERT_TRUE(copy && copy->isEnabled());
    copy->trigger();
    QCoreApplication::processEvents();
    // The list is kept by value, since the clipboard's data object may be replaced later.
    const QStringList formats = QApplication::clipboard()->mimeData()->formats();
    EXPECT_TRUE(formats.contains("application/x-KRV400ScriptFormat"));
    EXPECT_TRUE(formats.contains("image/x-emf"));
    EXPECT_TRUE(formats.contains("image/x-wmf"));
    EXPECT_TRUE(formats.contains("image/png"));
    CBrenmarkDoc* second = frame->OnFileNew();
    ASSERT_NE(second, nullptr);
    QTest::qWait(20);
    QAction* paste = Edit("Paste");
    ASSERT_TRUE(paste && paste->isEnabled());
    // With constructions on the clipboard the command reads "Paste", not "Paste Text" as in the
    // caption test.
    EXPECT_EQ(paste->text(), "&Paste\tCtrl+V");
    paste->trigger();
    SketchRecord* b = second->GetActiveSketch();
    ASSERT_NE(b->firstObject, nullptr);
    EXPECT_EQ(b->firstObject->kind, KindPoint);
    // The first document held one object, so a null next pointer shows that nothing was added to
    // it.
    EXPECT_EQ(a->firstObject->next, nullptr) << "the first document is left alone";
}

// Text set directly on the clipboard stands for a copy made by another program: it brings the text
// format without the script format, and clearing must take the flags back.
TEST_F(ClipboardWindow, TheWatchFollowsOtherPrograms) {
    QApplication::clipboard()->setText("from elsewhere");
    QCoreApplication::processEvents();
    EXPECT_TRUE(ClipboardFormats.text);
    EXPECT_FALSE(ClipboardFormats.script);
    QApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ClipboardFormats.text);
    EXPECT_FALSE(ClipboardFormats.picture);
}

TEST(SymbolPopup, FourColumnsOfEight) {
    int chosen = -1;
    std::unique_ptr<QMenu> menu(NotationSymbolMenu(&chosen));
    auto* grid = menu->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    // Counts the grid's items by column. The expected 8, 8, 8 and 7 make 31 symbols, with the last
    // column one short.
    std::vector<int> columns(size_t(grid->columnCount()), 0);
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rs, cs;
        grid->getItemPosition(i, &row, &column, &rs, &cs);
        ++columns[size_t(column)];
    }
    EXPECT_EQ(columns, (std::vector<int>{8, 8, 8, 7}));
    // The button is found by its object name. Clicking the one named 2097 stores 97 through the
    // pointer passed to the menu, so chosen is declared first and outlives the menu.
    auto* alpha = menu->findChild<QToolButton*>("2097");
    ASSERT_NE(alpha, nullptr);
    alpha->click();
    EXPECT_EQ(chosen, 97);
}

} // namespace
