// Document Options on the real dialog, unattended: page and tool edits with OK and Cancel, the
// questions OK asks, copies of pages and their names, and what survives saving and reopening.
#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/document_tools.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/stream.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/dialogs/doc_options.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/objects/button.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/child_frame.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/app/view_cursors.h"
#include "shell/dialogs/doc_options_dialog.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/memory_stream.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Writes the document to memory in its file form, so two states can be compared as a whole,
// including parts no test names. A string is returned for easy comparison.
std::string Bytes(DocumentRecord* d) {
    int status = 0;
    const std::vector<uint8_t> bytes =
        testsupport::WriteMemory([&](StreamHandle h) { return DocWriteStream(h, d, 0); }, &status);
    return std::string(bytes.begin(), bytes.end());
}

struct DocOptionsFixture : shelltest::FrameTest {
    QTemporaryDir dir;
    // Looks through doc on each call, so a test that points doc at another document redirects the
    // helpers as well.
    DocumentRecord* D() const { return doc->Record(); }
    void PointOn(SketchRecord* page, double x, double y) {
        // Object creation names no page and works on the current sketch, so the wanted page is
        // made current for the length of the call.
        SketchCurrentScope scope(page);
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(o, x, y, 1, nullptr, 0);
    }
    // Runs Document Options on the front document, acting on the dialog as a user would.
    int Run(bool ok, std::function<void(CDocOptionsDialog*)> act, int pagesView = 1) {
        // The answer has to be queued before the dialog runs, because an unattended dialog takes
        // it on opening and does not wait. The edits run inside the dialog, ahead of the OK or
        // Cancel that ok selects. A pagesView of 0 opens the tools instead of the pages.
        PortDialogAnswer a;
        a.ok = ok;
        a.act = [act](void* d) {
            auto* dialog = static_cast<CDocOptionsDialog*>(static_cast<QDialog*>(d));
            act(dialog);
        };
        PortQueueDialogAnswer(a);
        SketchCurrentScope scope(doc->GetActiveSketch());
        return DocOptionsRun(pagesView);
    }
    // A page without a name of its own appears here under its number, counted from 1, so these
    // strings change when pages move.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        char name[kDocOptionsNameMax + 1];
        for (int i = 0; i < DocPageCount(D()); ++i) {
            DocOptionsPageName(D(), i, name);
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(DocOptionsFixture, CancelAfterEveryKindOfPageEditRestoresTheDocument) {
    PointOn(DocPageAt(D(), 0), 10, 10);
    // A second page, named, with its own point, and the document saved as it stands.
    Run(true, [](CDocOptionsDialog* d) {
        // The new page is also the selected one, so the name typed next belongs to it.
        d->AddBlankPage();
        d->NameField()->setText("Second");
        d->CommitName();
    });
    ASSERT_EQ(DocPageCount(D()), 2);
    PointOn(DocPageAt(D(), 1), 50, 60);
    // Cleared so that an edit which is cancelled but still marks the document as changed will show
    // up.
    DocSetModified(D(), 0);
    const std::string before = Bytes(D());
    // If writing failed, two empty results would compare equal and the checks below would pass for
    // nothing; the minimum size rules that out.
    ASSERT_GT(before.size(), 200u);
    // Kept as an address: after a cancel the very same page record has to be current again, not a
    // copy with equal contents.
    SketchRecord* current = D()->currentPage;
    const int tabs = D()->showPageTabs;

    using Edit = std::function<void(CDocOptionsDialog*)>;
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"add blank", [](CDocOptionsDialog* d) { d->AddBlankPage(); }},
        {"copy page", [this](CDocOptionsDialog* d) { d->AddCopyOf(D(), 0); }},
        {"copy all", [this](CDocOptionsDialog* d) { d->AddCopyOf(D(), -1); }},
        {"rename",
         [](CDocOptionsDialog* d) {
             d->Select(0);
             d->NameField()->setText("Renamed");
             d->CommitName();
         }},
        {"clear name",
         [](CDocOptionsDialog* d) {
             d->Select(1);
             d->NameField()->setText("");
             d->CommitName();
         }},
        {"remove",
         [](CDocOptionsDialog* d) {
             d->Select(0);
             d->Remove();
         }},
        {"reorder", [](CDocOptionsDialog* d) { d->Move(1, 0); }},
        {"page tabs", [](CDocOptionsDialog* d) { d->OptionClicked(true); }},
        {"everything",
         [this](CDocOptionsDialog* d) {
             // Two pages become four, so Move(3, 0) brings the last to the front and Select(2)
             // still names a valid entry. Mixing the kinds checks that restoring does not depend
             // on undoing one edit by itself.
             d->AddBlankPage();
             d->AddCopyOf(D(), 1);
             d->Move(3, 0);
             d->Select(2);
             d->Remove();
             d->Select(0);
             d->NameField()->setText("X");
             d->CommitName();
             d->OptionClicked(true);
         }},
    };
    for (const auto& [name, edit] : edits) {
        // The edits run one after another on the same document, so each starts from what the
        // cancel before it restored, and something left behind would also spoil the comparisons
        // that follow.
        Run(false, edit);
        EXPECT_EQ(Bytes(D()), before) << name;
        EXPECT_EQ(D()->currentPage, current) << name;
        EXPECT_EQ(D()->modified, 0) << name;
        EXPECT_EQ(D()->showPageTabs, tabs) << name;
        EXPECT_EQ(Names(), (std::vector<std::string>{"1", "Second"})) << name;
    }
}

TEST_F(DocOptionsFixture, OkKeepsTheEditsAndTheySurviveSavingAndReopening) {
    PointOn(DocPageAt(D(), 0), 10, 10);
    PortQueueAnswer(true); // pages were removed: go on
    // The list goes from 1 to 1, blank, "Third"; removing entry 1 leaves 1, "Third"; the move
    // makes it "Third", 1. The old first page is now number 2, so typing "2" there matches the
    // number it would show anyway.
    Run(true, [](CDocOptionsDialog* d) {
        d->AddBlankPage();
        d->AddBlankPage();
        d->NameField()->setText("Third");
        d->CommitName();
        d->Select(1);
        d->Remove();   // the first blank page
        d->Move(1, 0); // "Third" first
        d->Select(1);
        d->NameField()->setText("2"); // a page's own number leaves it unnamed
        d->CommitName();
    });
    EXPECT_EQ(Names(), (std::vector<std::string>{"Third", "2"}));
    EXPECT_TRUE(doc->IsModified());
    const QString path = dir.filePath("pages.krv");
    ASSERT_TRUE(doc->OnSaveDocument(path, 0));
    CBrenmarkDoc* again = frame->OpenDocumentFile(path);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(DocPageCount(again->Record()), 2);
    char name[kDocOptionsNameMax + 1];
    // The result tells a given name from a made-up one: 1 for "Third", which was stored, and 0 for
    // the second page, where the buffer is filled with its number.
    EXPECT_EQ(DocOptionsPageName(again->Record(), 0, name), 1);
    EXPECT_STREQ(name, "Third");
    EXPECT_EQ(DocOptionsPageName(again->Record(), 1, name), 0);
    EXPECT_STREQ(name, "2");
    // The point went with its page, now the second.
    EXPECT_NE(DocPageAt(again->Record(), 1)->firstObject, nullptr);
}

TEST_F(DocOptionsFixture, OkAfterRemovingAsksOnceAndNoRestoresEverything) {
    Run(true, [](CDocOptionsDialog* d) { d->AddBlankPage(); });
    DocSetModified(D(), 0);
    const std::string before = Bytes(D());
    ASSERT_GT(before.size(), 100u);
    // Drops the prompts recorded while the second page was added, so that the count below belongs
    // to the next run.
    PortTakeRecordedPrompts();
    PortQueueAnswer(false);
    Run(true, [](CDocOptionsDialog* d) {
        d->Select(0);
        d->Remove();
    });
    int asked = 0;
    // The record holds dialogs as well as questions, so the kind is checked before counting.
    for (const auto& p : PortTakeRecordedPrompts())
        if (p.kind == PortRecordedPrompt::Question) ++asked;
    EXPECT_EQ(asked, 1);
    // OK was pressed, but the answer no to the question has to have the same effect as Cancel: the
    // removed page is back and the bytes are identical.
    EXPECT_EQ(Bytes(D()), before);
    EXPECT_EQ(DocPageCount(D()), 2);
}

// From the File menu, removing the page that is shown: the command's way out no longer makes
// the freed page current.
TEST_F(DocOptionsFixture, RemovingTheShownPageFromTheMenuLeavesNoFreedPageCurrent) {
    Run(true, [](CDocOptionsDialog* d) { d->AddBlankPage(); });
    ASSERT_EQ(DocPageCount(D()), 2);
    doc->OnPageChanged(1);
    // Kept for comparing addresses. Once the page is removed this pointer must not be followed.
    SketchRecord* shown = doc->GetActiveSketch();
    ASSERT_EQ(shown, DocPageAt(D(), 1));
    ASSERT_EQ(FrontSketch, shown);
    // Current too, as the program leaves the page it brought to the front.
    SketchSetCurrent(shown);
    // Built by hand instead of through Run(), which calls the engine directly. The case depends on
    // the whole menu command, including what it does with the current sketch after the dialog has
    // closed.
    PortDialogAnswer a;
    a.ok = true;
    a.act = [](void* d) {
        auto* dialog = static_cast<CDocOptionsDialog*>(static_cast<QDialog*>(d));
        dialog->Select(1);
        dialog->Remove();
    };
    PortQueueDialogAnswer(a);
    PortQueueAnswer(true); // yes, remove it for good
    // The menu numbers its items separately from the command table, so the row is translated
    // first; the assertion stops the test if the command is not in the menu.
    const int item = frame->Menus()->ItemForRow(CmdFileDocOptions);
    ASSERT_GT(item, 0);
    PortRunMenuCommand(item);
    EXPECT_EQ(DocPageCount(D()), 1);
    EXPECT_NE(CurrentSketch, shown);
    EXPECT_EQ(doc->GetActiveSketch(), DocPageAt(D(), 0));
    // The program goes on with the page left.
    QTest::qWait(20);
    EXPECT_EQ(FrontSketch, DocPageAt(D(), 0));
}

TEST_F(DocOptionsFixture, TheLastPageCannotBeRemovedAndOnePageDisablesTheControls) {
    Run(true, [](CDocOptionsDialog* d) {
        EXPECT_FALSE(d->RemoveButton()->isEnabled());
        EXPECT_FALSE(d->OptionBox()->isEnabled());
        // Called directly, past the disabled button, to show that the function itself refuses.
        // After a page is added, two removals in a row again end at one page: the first works, the
        // second does nothing.
        d->Remove();
        EXPECT_EQ(d->List()->count(), 1);
        d->AddBlankPage();
        EXPECT_TRUE(d->RemoveButton()->isEnabled());
        EXPECT_TRUE(d->OptionBox()->isEnabled());
        d->Remove();
        d->Remove();
    });
    EXPECT_EQ(DocPageCount(D()), 1);
    // The engine function keeps the same rule without the dialog and reports the refusal with 0.
    EXPECT_EQ(DocOptionsRemovePage(D(), 0), 0);
    EXPECT_EQ(DocPageCount(D()), 1);
}

// The title names an unnamed current page by its number: removing or moving a page before it
// renumbers it at once, in the window and the frame, not at the next save.
TEST_F(DocOptionsFixture, TheTitleFollowsTheCurrentPagesNumber) {
    Run(true, [](CDocOptionsDialog* d) {
        d->AddBlankPage();
        d->AddBlankPage();
    });
    ASSERT_EQ(DocPageCount(D()), 3);
    // The title is read from the document's own child window while the dialog is still open,
    // because it has to be right after each step and not just at the end.
    QWidget* window = ChildFrameOf(doc->GetActiveView());
    ASSERT_NE(window, nullptr);
    const QString title = doc->Title();
    PortQueueAnswer(true); // yes, remove the page
    // Three unnamed pages, the first current. Removing it makes the old second page current, which
    // is now number 1, so the text stays the same. Moving entry 0 to 1 carries the current page
    // along, and the suffix becomes 2.
    Run(true, [&](CDocOptionsDialog* d) {
        d->Select(0);
        EXPECT_EQ(window->windowTitle(), title + " - 1");
        // The second page becomes current, and then the first.
        d->Remove();
        EXPECT_EQ(window->windowTitle(), title + " - 1");
        DocOptionsMovePage(D(), 0, 1);
        EXPECT_EQ(window->windowTitle(), title + " - 2");
    });
    PortTakeRecordedPrompts();
    EXPECT_EQ(DocPageCount(D()), 2);
    EXPECT_EQ(window->windowTitle(), title + " - 2");
    // The main window puts its own text in front of the document's title, so the end of the string
    // is compared.
    EXPECT_TRUE(frame->windowTitle().endsWith(title + " - 2"))
        << frame->windowTitle().toStdString();
}

TEST_F(DocOptionsFixture, CopiedPagesFromAnotherDocumentAreNamedAfterIt) {
    CBrenmarkDoc* other = frame->OnFileNew();
    ASSERT_NE(other, nullptr);
    other->SetTitle("triangles.krv"); // listed and named as the file is, not "Triangles"
    PointOn(DocPageAt(other->Record(), 0), 5, 5);
    frame->OnFileNew();
    CBrenmarkDoc* target = frame->Documents().back();
    // From here on D() and Names() speak of the new document, while the pages are copied from the
    // other one.
    doc = target;
    Run(true, [other](CDocOptionsDialog* d) { d->AddCopyOf(other->Record(), 0); });
    ASSERT_EQ(DocPageCount(D()), 2);
    EXPECT_EQ(Names()[1], "triangles");
    EXPECT_NE(DocPageAt(D(), 1)->firstObject, nullptr);
    // Links find their page by id, so a copy that shared the id of a page already there would make
    // them ambiguous.
    EXPECT_NE(DocPageAt(D(), 1)->pageId, DocPageAt(D(), 0)->pageId);

    // A short ending after the last dot is cut: "a.b.cd" gives "a.b" and "Doc.txt" gives "Doc",
    // while the four letters of "Long.name" stay. The page number, index + 1, is added when the
    // source has more than one page, so page index 2 of three gives "Doc:3".
    struct Case {
        const char* title;
        int pages, index;
        const char* name;
    } const cases[] = {
        {"Two.krv", 2, 1, "Two:2"},       {"Plain", 1, 0, "Plain"},   {"a.b.cd", 1, 0, "a.b"},
        {"Long.name", 1, 0, "Long.name"}, {"Doc.txt", 3, 2, "Doc:3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDocOptionsDialog::CopiedPageName(c.title, c.pages, c.index), c.name) << c.title;
    const QString long80(80, 'x');
    // When the number does not fit, the title is kept whole and the number left off, instead of
    // cutting the title to make room.
    EXPECT_EQ(CDocOptionsDialog::CopiedPageName(long80, 2, 1), long80); // no room for ":2"
}

TEST_F(DocOptionsFixture, DroppingOnItselfOrJustBelowMovesNothing) {
    // The position is the gap the entry is dropped into, counted while the entry is still in the
    // list. Entry 2 dropped at 2 or 3 would end where it began, so the result is -1. Moving down,
    // the entry's own place closes up: 0 dropped at 3 ends at index 2. Moving up needs no
    // correction, and -1 means no valid place.
    struct Case {
        int source, position, target;
    } const cases[] = {{2, 2, -1}, {2, 3, -1}, {2, 0, 0}, {0, 3, 2}, {0, 4, 3}, {3, -1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CDocOptListBox::DropTarget(c.source, c.position), c.target)
            << c.source << " at " << c.position;
}

// Two tools in the document, made from its first page's selection.
struct DocToolsFixture : DocOptionsFixture {
    void MakeTool(const char* name, double x) {
        SketchRecord* page = DocPageAt(D(), 0);
        SketchCurrentScope scope(page);
        // The objects of an earlier tool are still selected, and the new tool is made from the
        // selection, so it has to start empty.
        SelClear();
        ObjectRecord* ends[2];
        for (int i = 0; i < 2; ++i) {
            int16_t code = -1;
            ends[i] = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
            // The second point lies 60 to the right of the first. Callers pass starts of 20 and
            // 200, so the two segments do not overlap.
            PointSetPosition(ends[i], x + 60 * i, 40, 1, nullptr, 0);
            SelAdd(ends[i]);
        }
        // The list is created with two entries and then filled by index. It gives the segment its
        // two end points as parents, so both must exist before the segment is created.
        PtrList parents = 0;
        PtrListNew(2, 2, &parents);
        PtrListItems(parents)[0] = ends[0];
        PtrListItems(parents)[1] = ends[1];
        int16_t code = -1;
        ObjectRecord* s = ObjCreate(ProdSegment, nullptr, parents, 0, 1, 0, &code);
        ObjUpdate(s, nullptr, 1);
        SelAdd(s);
        // Creating the tool asks for a name in a dialog, so the answer carrying it must be waiting
        // beforehand.
        PortQueueDialogAnswer({true, name, nullptr});
        ToolCreateFromSelection();
    }
    std::vector<std::string> ToolNames(DocumentRecord* d) {
        std::vector<std::string> names;
        ToolList* list = DocToolList(d);
        for (int i = 0; i < ToolListCount(list); ++i) {
            // Zeroed for each tool, so a name that was not written would read as empty and not as
            // the one before.
            char name[kDocOptionsNameMax + 1] = {};
            ToolListName(list, i, name, sizeof name);
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(DocToolsFixture, ToolEditsAreKeptOnOkAndForgottenOnCancel) {
    MakeTool("First", 20);
    MakeTool("Second", 200);
    ASSERT_EQ(ToolNames(D()), (std::vector<std::string>{"First", "Second"}));
    DocSetModified(D(), 0);
    // First, Second turns into Renamed, Second, then Second, Renamed, and the last entry is
    // removed. Cancel has to undo the rename, the new order and the removal together.
    Run(
        false,
        [](CDocOptionsDialog* d) {
            d->Select(0);
            d->NameField()->setText("Renamed");
            d->CommitName();
            d->Move(1, 0);
            d->Select(1);
            d->Remove();
        },
        0);
    EXPECT_EQ(ToolNames(D()), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(D()->modified, 0);

    // The move comes first this time, so index 1 is the former First when the new name is typed.
    // That gives Second, Renamed in the document itself.
    Run(
        true,
        [](CDocOptionsDialog* d) {
            d->Move(1, 0);
            d->Select(1);
            d->NameField()->setText("Renamed");
            d->CommitName();
        },
        0);
    EXPECT_EQ(ToolNames(D()), (std::vector<std::string>{"Second", "Renamed"}));
    EXPECT_NE(D()->modified, 0);

    Run(
        true,
        [](CDocOptionsDialog* d) {
            d->Select(0);
            d->Remove();
        },
        0);
    EXPECT_EQ(ToolNames(D()), (std::vector<std::string>{"Renamed"}));

    // The Custom Tools menu's Tool Options... opens the dialog on its Tools view.
    bool toolsView = false;
    PortDialogAnswer answer;
    // The callback runs while the dialog is open and notes which view it shows; that is the one
    // moment at which the view can be read.
    answer.act = [&toolsView](void* d) {
        toolsView = !static_cast<CDocOptionsDialog*>(static_cast<QDialog*>(d))->PagesView();
    };
    PortQueueDialogAnswer(answer);
    SketchCurrentScope scope(doc->GetActiveSketch());
    ToolMenu menu;
    ToolMenuBuild(&menu, ToolMenuChooseMode);
    int options = -1;
    // Menu rows of the tool list and fixed rows number their index separately, so an index match
    // counts only for a row outside the list.
    for (const ToolMenuRow& r : menu.rows)
        if (!r.list && r.index == ToolMenuOptions) options = r.command;
    ASSERT_GE(options, 0);
    EXPECT_TRUE(ToolMenuChoose(&menu, options));
    ToolMenuFree(&menu);
    EXPECT_TRUE(toolsView);
}

TEST_F(DocToolsFixture, CancelAfterCopyingAToolInRemovesItAgain) {
    MakeTool("Shared", 20);
    // The document that owns the tool stays open behind the new one; the copy menu needs it as a
    // source, and the new document starts without tools.
    CBrenmarkDoc* source = doc;
    doc = frame->OnFileNew();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc, source);
    auto copyFirst = [](CDocOptionsDialog* d) {
        ToolMenu menu;
        ToolMenuBuild(&menu, ToolMenuCopyMode);
        int choice = -1;
        // Takes the first listed tool. The command number is a plain value and can be used after
        // the menu is freed, unlike the rows it came from.
        for (const ToolMenuRow& r : menu.rows)
            if (r.list && choice < 0) choice = r.command;
        ToolMenuFree(&menu);
        ASSERT_GE(choice, 0);
        EXPECT_TRUE(d->AddButton()->isEnabled());
        d->CopyTool(choice);
        EXPECT_EQ(d->List()->count(), 1);
    };
    Run(false, copyFirst, 0);
    EXPECT_TRUE(ToolNames(D()).empty());
    // The same steps again, now with OK. The callback expects exactly one entry in the list, so a
    // tool left over from the cancelled run would show here as a second one.
    Run(true, copyFirst, 0);
    EXPECT_EQ(ToolNames(D()), (std::vector<std::string>{"Shared"}));
}

TEST_F(DocOptionsFixture, ToolsViewOfADocumentWithoutToolsShowsItsHelpText) {
    Run(
        false,
        [](CDocOptionsDialog* d) {
            EXPECT_FALSE(d->PagesView());
            // An unattended dialog need not be on the screen, and isVisible() would then be false
            // for its children. isVisibleTo(d) asks whether the control would show if the dialog
            // did, so it reports the view's own choice.
            EXPECT_FALSE(d->List()->isVisibleTo(d));
            EXPECT_TRUE(d->NoToolsText()->isVisibleTo(d));
            EXPECT_FALSE(d->RemoveButton()->isEnabled());
            d->SetView(true);
            EXPECT_TRUE(d->List()->isVisibleTo(d));
        },
        0);
}

// A link button on the first page to the second, made as the Edit menu makes it.
struct DocLinksFixture : DocOptionsFixture {
    ObjectRecord* link = nullptr;
    void SetUp() override {
        // The base part has to run first, since it provides the document that the rest of the
        // setup edits.
        DocOptionsFixture::SetUp();
        Run(true, [](CDocOptionsDialog* d) { d->AddBlankPage(); });
        ASSERT_EQ(DocPageCount(D()), 2);
        // Returns to the first page before the link is made, so the link sits there and the second
        // page is its target.
        DocSwitchPage(D(), 0);
        SketchCurrentScope scope(DocPageAt(D(), 0));
        link = ButtonCreate(ButtonActionLinkPage, nullptr, 0, nullptr, 0, 0);
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(ButtonDataOf(link)->action, ButtonActionLinkPage);
        ASSERT_EQ(ButtonDataOf(link)->pageId, DocPageAt(D(), 1)->pageId);
        DocSetModified(D(), 0);
    }
    std::vector<int> Questions() {
        std::vector<int> codes;
        for (const auto& p : PortTakeRecordedPrompts())
            if (p.kind == PortRecordedPrompt::Question) codes.push_back(p.code);
        return codes;
    }
    // Presses a button of a page as the pointer does; the page shown afterwards.
    int Press(ObjectRecord* button, SketchRecord* page) {
        {
            SketchCurrentScope scope(page);
            EXPECT_EQ(ButtonRun(button), 0);
        }
        // Read after the scope has ended, so the answer comes from the document's own record of
        // the shown page and not from the sketch that was current for the press.
        return DocCurrentPageIndex(page->document);
    }
};

TEST_F(DocLinksFixture, RemovingALinkedPageShowsBrokenLinksCancelRestoresAndOkAsks) {
    const std::string before = Bytes(D());
    EXPECT_EQ(DocOptionsLinkCheck(D(), DocPageAt(D(), 0), 0), 0);
    // Both flags start with the value opposite to the expected one, so a callback that never ran
    // would fail the test.
    bool shownBefore = true, shownAfter = false;
    Run(false, [&](CDocOptionsDialog* d) {
        shownBefore = d->BrokenLinks()->isVisibleTo(d);
        d->Select(1);
        d->Remove();
        // The dialog now shows the first page, whose link lost its target.
        shownAfter = d->BrokenLinks()->isVisibleTo(d);
        // The check answers 1 for a page with a broken link and 0 for one without. It is asked
        // inside the dialog, as Cancel brings the target back.
        EXPECT_EQ(DocOptionsLinkCheck(D(), FrontSketch, 0), 1);
    });
    EXPECT_FALSE(shownBefore);
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(Bytes(D()), before);
    EXPECT_EQ(DocOptionsLinkCheck(D(), DocPageAt(D(), 0), 0), 0);

    // OK: first the removed pages, then the lost targets; no to the second keeps everything.
    PortTakeRecordedPrompts();
    // The answers are used in the order they were queued: yes to removing the pages, no to losing
    // the link target. One refusal is enough to restore the document.
    PortQueueAnswer(true);
    PortQueueAnswer(false);
    Run(true, [](CDocOptionsDialog* d) {
        d->Select(1);
        d->Remove();
    });
    EXPECT_EQ(Questions(), (std::vector<int>{AlertPagesRemoved, AlertLinkTargetRemoved}));
    EXPECT_EQ(Bytes(D()), before);
    EXPECT_EQ(DocPageCount(D()), 2);

    // A link already broken at opening is not asked about again.
    PortQueueAnswer(true);
    PortQueueAnswer(true);
    Run(true, [](CDocOptionsDialog* d) {
        d->Select(1);
        d->Remove();
    });
    EXPECT_EQ(Questions(), (std::vector<int>{AlertPagesRemoved, AlertLinkTargetRemoved}));
    ASSERT_EQ(DocPageCount(D()), 1);
    EXPECT_EQ(DocOptionsLinkCheck(D(), DocPageAt(D(), 0), 0), 1);
    PortQueueAnswer(true);
    Run(true, [](CDocOptionsDialog* d) {
        d->AddBlankPage();
        d->Select(1);
        d->Remove();
    });
    // Neither question appears: the link was broken before the dialog opened, and the page removed
    // was one added in the same run, so nothing that existed at opening was lost.
    EXPECT_EQ(Questions(), (std::vector<int>{}));

    // Select Buttons shows the hidden broken link and selects it, as one undo step.
    {
        SketchCurrentScope scope(DocPageAt(D(), 0));
        // Puts the link in the state the button must reverse on both counts, unselected and hidden
        // by the user.
        SelClear();
        ObjSetHiddenIfChanged(link, ObjHiddenByUser, 0);
    }
    Run(false, [this](CDocOptionsDialog* d) {
        ASSERT_TRUE(d->BrokenLinks()->isVisibleTo(d));
        // The checks follow directly in the callback, while the dialog is still open, because this
        // run ends in Cancel.
        d->SelectButtons()->click();
        EXPECT_EQ(link->hidden, ObjShown);
        EXPECT_EQ(DocPageAt(D(), 0)->selectionHead, link);
    });
}

TEST_F(DocLinksFixture, ALinkIsBrokenWithoutItsPageOrItsTargetButton) {
    SketchRecord* first = DocPageAt(D(), 0);
    SketchRecord* second = DocPageAt(D(), 1);
    ObjectRecord* target;
    {
        SketchCurrentScope scope(second);
        target = ButtonCreate(ButtonActionScroll, nullptr, 0, nullptr, 0, 0);
        ASSERT_NE(target, nullptr);
        // Gives the button on the second page the number 7. The link names its target button by
        // that number in secondSetting, with 0 standing for the page alone.
        ButtonDataOf(target)->reserved = 7;
    }
    struct Case {
        uint16_t page; // 0: the second page's id
        int16_t button;
        int broken;
    } const cases[] = {{0, 0, 0}, {0, 7, 0}, {0, 8, 1}, {0x8001, 0, 1}, {0x8001, 7, 1}};
    for (const Case& c : cases) {
        ButtonDataOf(link)->pageId = c.page ? c.page : second->pageId;
        // The case needs an id that belongs to no page, so this is confirmed before it is used.
        if (c.page == 0x8001) ASSERT_EQ(DocFindPageById(D(), 0x8001, nullptr), nullptr);
        ButtonDataOf(link)->secondSetting = c.button;
        // Both parts must fit together. Button 8 is missing from an existing page, so the link is
        // broken; button 7 exists, but not under page id 0x8001, so that link is broken too.
        EXPECT_EQ(DocOptionsLinkCheck(D(), first, 0), c.broken) << c.page << " " << c.button;
    }
}

TEST_F(DocLinksFixture, ACopiedPageKeepsItsLinksAndSoDoesItsFile) {
    Run(true, [this](CDocOptionsDialog* d) { d->AddCopyOf(D(), 0); });
    ASSERT_EQ(DocPageCount(D()), 3);
    SketchRecord* copy = DocPageAt(D(), 2);
    ObjectRecord* copied = nullptr;
    for (ObjectRecord* o = copy->firstObject; o; o = o->next)
        if (o->kind == KindButton) copied = o;
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(ButtonDataOf(copied)->action, ButtonActionLinkPage);
    EXPECT_EQ(DocOptionsLinkCheck(D(), copy, 0), 0);
    // The copy still leads to index 1, the page the original links to, because copying leaves the
    // stored page id alone.
    EXPECT_EQ(Press(copied, copy), 1);

    const QString path = dir.filePath("links.krv");
    ASSERT_TRUE(doc->OnSaveDocument(path, 0));
    CBrenmarkDoc* again = frame->OpenDocumentFile(path);
    ASSERT_NE(again, nullptr);
    DocumentRecord* r = again->Record();
    ASSERT_EQ(DocPageCount(r), 3);
    for (int page : {0, 2}) {
        SketchRecord* s = DocPageAt(r, page);
        ObjectRecord* b = nullptr;
        for (ObjectRecord* o = s->firstObject; o; o = o->next)
            if (o->kind == KindButton) b = o;
        ASSERT_NE(b, nullptr) << page;
        EXPECT_EQ(DocOptionsLinkCheck(r, s, 0), 0) << page;
        // Compared with the second page of the reopened document, not with an id remembered from
        // before, so the test holds even if opening gave the pages new ids.
        EXPECT_EQ(ButtonDataOf(b)->pageId, DocPageAt(r, 1)->pageId) << page;
        // The previous press left the second page shown. Without going back first, an answer of 1
        // would not prove that this button did anything.
        DocSwitchPage(r, page);
        EXPECT_EQ(Press(b, s), 1) << page;
    }
}

// A document saved with only buttons selected runs them as it opens: the link shows the second
// page. With anything else selected too, nothing runs.
TEST_F(DocLinksFixture, SelectedButtonsRunWhenTheDocumentOpens) {
    SketchRecord* first = DocPageAt(D(), 0);
    for (bool alone : {true, false}) {
        {
            SketchCurrentScope scope(first);
            SelClear();
            SelAdd(link);
            if (!alone) {
                PointOn(first, 40, 40);
                // The point was just added, so it is the last object of the page; selecting it
                // beside the link makes the selection a mixed one.
                SelAdd(first->lastObject);
            }
        }
        // Saved with the first page shown, so an index of 1 after opening can come only from the
        // link having run.
        DocSwitchPage(D(), 0);
        const QString path = dir.filePath(alone ? "alone.krv" : "mixed.krv");
        ASSERT_TRUE(doc->OnSaveDocument(path, 0));
        CBrenmarkDoc* again = frame->OpenDocumentFile(path);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(DocCurrentPageIndex(again->Record()), alone ? 1 : 0) << alone;
    }
}

// Over an entry the list shows the program's reorder arrow, elsewhere the plain arrow; a drag
// shows the vertical-resize arrow over a place to drop and "no" elsewhere.
TEST_F(DocOptionsFixture, TheListsCursorTellsWhereEntriesCanBeDragged) {
    Run(true, [](CDocOptionsDialog* d) {
        d->AddBlankPage();
        // The list has to be laid out before the rectangles of its entries and the height of its
        // viewport mean anything.
        d->show();
        CDocOptListBox* list = d->List();
        QWidget* port = list->viewport();
        const QPoint entry = list->visualRect(list->model()->index(0, 0)).center();
        const QPoint below(entry.x(), port->height() - 2);
        // The two entries must fill less than half of the viewport, so the point two pixels above
        // its bottom edge is certain to lie in empty space, well away from them.
        ASSERT_LT(list->visualRect(list->model()->index(1, 0)).bottom() * 2 + 2, port->height());
        // The held buttons are passed in explicitly, since they are what separates a drag from the
        // pointer merely passing over the list.
        auto move = [port](QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(port, &e);
        };
        const QCursor& reorder = ViewCursor(ViewCursorReorder);
        move(entry, Qt::NoButton);
        EXPECT_EQ(port->cursor().shape(), Qt::BitmapCursor);
        // Qt reports the same shape for cursors made from a bitmap, so the hot spot is compared as
        // well to recognise the reorder arrow.
        EXPECT_EQ(port->cursor().hotSpot(), reorder.hotSpot());
        move(below, Qt::NoButton);
        EXPECT_EQ(port->cursor().shape(), Qt::ArrowCursor);
        // A drag from the first entry.
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, entry);
        move(entry + QPoint(0, 12), Qt::LeftButton);
        EXPECT_EQ(port->cursor().shape(), Qt::SizeVerCursor);
        move(below, Qt::LeftButton);
        EXPECT_EQ(port->cursor().shape(), Qt::ForbiddenCursor);
        // Let go where the cursor said no, the drag must change nothing: the plain arrow returns
        // and both entries are still in the list.
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, below);
        EXPECT_EQ(port->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(list->count(), 2);
    });
}

} // namespace
