// The Properties and Preferences sheets on their real widgets: pages and title for an object,
// edits that reach the object, a switch to another object followed by Cancel, the Apply To
// boxes and where each Apply To choice sends the preferences, the symbol font list and the
// sample maximum.
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/dialogs/preferences.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"
#include "engine/objects/point.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/preferences_sheet.h"
#include "shell/dialogs/properties_sheet.h"
#include "tests/objects/expr_test_objects.h"
#include "tests/objects/function_fixture.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/restore.h"
#include "tests/support/test_objects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest/QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives each test a frame with an open document whose sketch is current, and undoes the changes a
// test makes to the global preferences. Tests queue what the user does with Answer, then run a
// command or PropsRunSheet; the queued function acts on the live sheet, and the test checks the
// objects and records after it has closed.
class Sheets : public ::testing::Test {
protected:
    void SetUp() override {
        doc = shelltest::OpenFrame(frame);
        ASSERT_NE(doc, nullptr);
        sketch = FrontSketch;
        ASSERT_NE(sketch, nullptr);
        scope = std::make_unique<SketchCurrentScope>(sketch);
        // Tests confirm preference sheets that write to the global record, so it is copied here
        // and put back in TearDown. Some tests also start from this copy again between their
        // cases.
        saved = PrefsGlobal();
        // Both remembered pages outlive a sheet, so without this reset the page a test opens on
        // could depend on the test before it.
        PropsLastPage = 0;
        PrefsLastPage = 0;
    }
    void TearDown() override {
        PrefsGlobal() = saved;
        PrefsNormalize(&PrefsGlobal());
        PortTakeRecordedPrompts();
        // The scope was given the frame's sketch, so it goes before the frame does.
        scope.reset();
        // Marks the document as saved, so that destroying the frame leaves no unsaved change to
        // ask about.
        DocSetModified(doc->Record(), 0);
        frame.reset();
    }
    ObjectRecord* Point(double x, double y) { return testsupport::FreePoint(x, y); }
    ObjectRecord* Segment(ObjectRecord* a, ObjectRecord* b) {
        return testsupport::MakeObject(ProdSegment, {a, b});
    }
    // An object without a label may give null here; it is returned as empty text so that tests can
    // compare strings.
    static std::string Label(ObjectRecord* o) {
        int n = 0;
        const char* t = LabelText(o, &n);
        return t ? t : "";
    }
    // Queues what the user does with the next sheet.
    template <class Sheet, class Fn> static void Answer(bool ok, Fn fn) {
        // Answers wait in a queue, and each sheet that opens takes the next one. The lambdas
        // passed in mostly capture the test's locals by reference, so the sheet has to run before
        // those locals go out of scope.
        PortDialogAnswer a;
        a.ok = ok;
        a.act = [fn](void* d) {
            auto* sheet = qobject_cast<Sheet*>(static_cast<QDialog*>(d));
            // A different kind of sheet gives null. The assertion leaves only this lambda; the
            // sheet still closes as ok says and the test goes on.
            ASSERT_NE(sheet, nullptr);
            fn(sheet);
        };
        PortQueueDialogAnswer(a);
    }
    template <class T> static T* Field(CKRVPropSheet* sheet, int id) {
        // Looks on the page now showing, so a test calls Show first for a control of another page.
        // An id that is missing or of another type is recorded as a failure and returned as null.
        T* w = qobject_cast<T*>(sheet->ActivePage()->Control(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void Show(CKRVPropSheet* sheet, const QString& title) {
        for (int i = 0; i < sheet->Tabs()->count(); ++i)
            if (sheet->Tabs()->tabText(i) == title) sheet->Tabs()->setCurrentIndex(i);
        // Catches two failures at once: no tab has this title, or the page showing refused to be
        // left because one of its fields did not save.
        ASSERT_EQ(sheet->Tabs()->tabText(sheet->Tabs()->currentIndex()), title);
    }

    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    SketchRecord* sketch = nullptr;
    std::unique_ptr<SketchCurrentScope> scope;
    PrefsRecord saved;
};

TEST_F(Sheets, APointsLabelTypedOnItsLabelPageReachesThePoint) {
    ObjectRecord* a = Point(50, 50);
    QStringList tabs;
    QString title;
    Answer<CPropDlg>(true, [&](CPropDlg* sheet) {
        title = sheet->windowTitle();
        for (int i = 0; i < sheet->Tabs()->count(); ++i)
            tabs << sheet->Tabs()->tabText(i);
        Show(sheet, "Label");
        QLineEdit* text = Field<QLineEdit>(sheet, 1064);
        // Typing replaces the selected text; without this, the new label would be added to
        // whatever the field was loaded with.
        text->selectAll();
        // Key events make the line edit emit textEdited as a user's typing does, which setText
        // would not.
        QTest::keyClicks(text, "Pivot");
        Field<QCheckBox>(sheet, 1065)->setChecked(true);
        EXPECT_EQ(Field<QCheckBox>(sheet, 1100)->text(), "Use Label In Custom Tools");
    });
    // Starts at a value the call does not report, so the 0 below proves that it was written.
    int cancelled = -1;
    EXPECT_TRUE(PropsRunSheet(a, PropsPageObject, &cancelled));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(tabs, (QStringList{"Object", "Label"}));
    EXPECT_TRUE(title.startsWith("Properties of Point")) << title.toStdString();
    EXPECT_EQ(Label(a), "Pivot");
    EXPECT_TRUE(LabelIsShown(a));
    EXPECT_TRUE(DocNeedsSave(doc->Record()));
    // It reopens on the page that was showing.
    EXPECT_EQ(PropsLastPage, PropsPageLabel);
    int shown = -1;
    // Cancelled and only read, so this second sheet shows where it opened without touching the
    // point.
    Answer<CPropDlg>(false, [&](CPropDlg* sheet) { shown = sheet->ActivePage()->PageKind(); });
    PropsRunSheet(a, PropsLastPage, nullptr);
    EXPECT_EQ(shown, PropsPageLabel);
}

TEST_F(Sheets, SwitchingToAParentThenCancellingKeepsTheFirstObjectsEdits) {
    ObjectRecord* a = Point(10, 10);
    ObjectRecord* b = Point(90, 40);
    ObjectRecord* s = Segment(a, b);
    ASSERT_NE(s, nullptr);
    // Creating the three objects may have marked the document; cleared here, the final check can
    // only see what the sheet did.
    DocSetModified(doc->Record(), 0);
    QString parents, children, titleAfter;
    int pageAfter = -1;
    Answer<CPropDlg>(false, [&](CPropDlg* sheet) {
        parents = Field<QPushButton>(sheet, 1015)->text();
        children = Field<QPushButton>(sheet, 1016)->text();
        // Nothing is built on the segment yet, so the button says "No Children" and is disabled.
        // Its parents are the two points.
        EXPECT_FALSE(Field<QPushButton>(sheet, 1016)->isEnabled());
        Show(sheet, "Label");
        QTest::keyClicks(Field<QLineEdit>(sheet, 1064), "side");
        // Leaving the Label page saves "side" into the sheet's items before the switch to another
        // object.
        Show(sheet, "Object");
        auto* page = qobject_cast<PropObjectPage*>(sheet->ActivePage());
        ASSERT_NE(page, nullptr);
        // Moves the open sheet from the segment to its parent: page kind stays on Object while the
        // title turns to the point.
        page->SwitchToRelative(a);
        pageAfter = sheet->ActivePage()->PageKind();
        titleAfter = sheet->windowTitle();
    });
    int cancelled = -1;
    EXPECT_FALSE(PropsRunSheet(s, PropsPageObject, &cancelled));
    EXPECT_EQ(parents, "Parents");
    EXPECT_EQ(children, "No Children");
    EXPECT_EQ(pageAfter, PropsPageObject);
    EXPECT_TRUE(titleAfter.contains("Point")) << titleAfter.toStdString();
    // The sheet returns false because Cancel closed it, yet cancelled stays 0: the segment's edits
    // were kept at the switch, and Cancel covers only the object shown afterwards.
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(Label(s), "side");
    // The edit stays, so the document must be saved.
    EXPECT_TRUE(DocNeedsSave(doc->Record()));
}

TEST_F(Sheets, TheEditCommandTheLabelCommandAndADoubleClickOpenTheSheet) {
    ObjectRecord* a = Point(10, 10);
    ObjectRecord* b = Point(40, 10);
    SelClear();
    SelAdd(a);
    SelAdd(b);
    std::vector<std::pair<void*, int>> opened;
    auto record = [&](CPropDlg* sheet) {
        // Item 0 of the Object page carries the pointer to the object the sheet is about, so each
        // opening can be told apart by object and page.
        opened.push_back({sheet->Set()->pages[PropsPageObject][0].value.pointer,
                          sheet->ActivePage()->PageKind()});
    };
    Answer<CPropDlg>(false, record);
    // Both points are selected; b was added last, so the sheet must open for b and not for a.
    CommandHandlerTable[36](0); // the latest selected
    Answer<CPropDlg>(false, record);
    PropsRunSheet(a, PropsPageLabel, nullptr);
    Answer<CPropDlg>(false, record);
    PropsRunSheet(b, PropsPageLabel, nullptr);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], (std::pair<void*, int>{b, PropsPageObject}));
    EXPECT_EQ(opened[1], (std::pair<void*, int>{a, PropsPageLabel}));
    EXPECT_EQ(opened[2], (std::pair<void*, int>{b, PropsPageLabel}));
}

// The Edit menu's action buttons, each made with its sheet answered OK (hide/show has none).
TEST_F(Sheets, PresentationButtonsRefuseURLLinksAndWarnOfPageLinksBeforeTheEnd) {
    ObjectRecord* a = Point(100, 100);
    ObjectRecord* pageLink = ButtonCreate(ButtonActionLinkPage, nullptr, 0, nullptr, 0, 0);
    ObjectRecord* urlLink = ButtonCreate(ButtonActionLinkUrl, nullptr, 0, nullptr, 0, 0);
    ASSERT_NE(pageLink, nullptr);
    ASSERT_NE(urlLink, nullptr);
    // A document of one page has nothing to link to: the button links to a URL until a
    // second page comes. This one stands for a link to that page.
    ButtonDataOf(pageLink)->action = ButtonActionLinkPage;
    // Walks the whole sketch and counts buttons by action, so the counts include the two link
    // buttons made above.
    auto buttons = [&](int action) {
        int n = 0;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            n += o->kind == KindButton && ButtonDataOf(o)->action == action;
        return n;
    };
    auto select = [](std::initializer_list<ObjectRecord*> objects) {
        SelClear();
        for (ObjectRecord* o : objects)
            SelAdd(o);
    };
    int sheets = 0;
    // Three answers for three expected sheets: two for the Present buttons and one for the Link
    // row. A refused command and hide/show take none from the queue.
    for (int i = 0; i < 3; ++i)
        Answer<CPropDlg>(true, [&](CPropDlg*) { ++sheets; });
    PortTakeRecordedPrompts();
    select({a, pageLink});
    CmdMakeActionButton(7); // the page link comes last: no warning
    select({pageLink, a});
    CmdMakeActionButton(7);
    // A URL link is refused outright, so neither a sheet nor a button results. The page link
    // before the end, one step up, is warned of but still made.
    select({urlLink, a});
    CmdMakeActionButton(7);
    std::vector<int> alerts;
    // Other kinds of prompt are recorded too; only the alerts matter here.
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        if (p.kind == PortRecordedPrompt::Alert) alerts.push_back(p.code);
    // Code 148 is the warning about the page link before the end and 149 the refusal of the URL
    // link, in the order the commands ran. The first command, with its page link last, added no
    // code.
    EXPECT_EQ(alerts, (std::vector<int>{148, 149}));
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(buttons(ButtonActionPresent), 2);
    select({a});
    CmdMakeActionButton(0); // hide/show: no sheet
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(buttons(ButtonActionHide), 1);
    CmdMakeActionButton(52); // the Link row: a link button, with its sheet
    EXPECT_EQ(sheets, 3);
    // One is urlLink from above and the other was just made. pageLink is not counted, because its
    // action was set to a page link by hand.
    EXPECT_EQ(buttons(ButtonActionLinkUrl), 2);
    // Takes out answers that were not used, so that after a failure here the next test's sheet
    // does not get one of them.
    while (PortNextDialogAnswer().act) {
    }
}

TEST_F(Sheets, TheValuePageNamesAMeasurementAndKeepsACustomName) {
    // Measurements have no renderer in this build yet; the sheet paints the sketch to show
    // what it selected, so a measurement is drawn as nothing meanwhile.
    testsupport::Restore keep(KindTable[KindMeasure].fn);
    KindTable[KindMeasure].fn.draw = [](DrawPort*, ObjectRecord*) {};
    KindTable[KindMeasure].fn.highlight = [](DrawPort*, ObjectRecord*) {};
    ObjectRecord* s = Segment(Point(10, 10), Point(110, 10));
    ASSERT_NE(s, nullptr);
    SelClear();
    SelAdd(s);
    const int item = CmdItemRegister({0, 7, 0}, CmdMeasureLength);
    ASSERT_GE(item, 0);
    CmdFlushRefresh();
    CmdItemExecute(item);
    // New objects go to the end of the sketch's list, so the measurement just made is the last
    // one.
    ObjectRecord* m = sketch->lastObject;
    ASSERT_EQ(m->kind, 7);
    QString first;
    // Begins as true, so the check at the end fails if the second sheet does not open at all.
    bool anyChecked = true;
    Answer<CPropDlg>(true, [&](CPropDlg* sheet) {
        Show(sheet, "Value");
        first = Field<QRadioButton>(sheet, 1266)->text();
        EXPECT_TRUE(Field<QRadioButton>(sheet, 1266)->isChecked());
        EXPECT_FALSE(Field<QLabel>(sheet, 1289)->isVisibleTo(sheet->ActivePage())); // no parameter
        // A real click runs the page's own click handling and leaves the second button as the
        // choice; OK then stores it as the value-only mode.
        QTest::mouseClick(Field<QRadioButton>(sheet, 1267), Qt::LeftButton);
    });
    PropsRunSheet(m, PropsPageValue, nullptr);
    EXPECT_EQ(first, "Original Name");
    EXPECT_EQ(MeasureDataOf(m)->labelMode, MeasureLabelValueOnly);
    // A custom name checks no button and survives an unchanged OK.
    MeasureDataOf(m)->labelMode = MeasureLabelCustom;
    Answer<CPropDlg>(true, [&](CPropDlg* sheet) {
        Show(sheet, "Value");
        anyChecked = false;
        // These three ids are the whole radio group. With none checked, a save keeps the item's
        // value, which is how the custom mode survives OK.
        for (int id : {1266, 1267, 1268})
            anyChecked = anyChecked || Field<QRadioButton>(sheet, id)->isChecked();
    });
    PropsRunSheet(m, PropsPageValue, nullptr);
    EXPECT_FALSE(anyChecked);
    EXPECT_EQ(MeasureDataOf(m)->labelMode, MeasureLabelCustom);
}

TEST_F(Sheets, TheTitleFallsBackToTheLabelWhenLong) {
    ObjectRecord* a = Point(10, 10);
    LabelSet(a, "P", 1);
    EXPECT_EQ(PropsSheetTitle(a), "Properties of Point P");
    const std::string longLabel(50, 'x');
    LabelSet(a, longLabel.c_str(), 1);
    EXPECT_EQ(PropsSheetTitle(a).toStdString(), longLabel);
    const std::string middle(30, 'y');
    // The title gets shorter in steps. With 30 letters, "Properties of Point " and the label would
    // take 50 characters, so the kind is dropped and 44 remain. With the 50 letters above, even
    // "Properties of " would make 64, so the label stands alone.
    LabelSet(a, middle.c_str(), 1);
    EXPECT_EQ(PropsSheetTitle(a).toStdString(), "Properties of " + middle);
}

// Labels with a subscript read as they are drawn: in the title, the relatives' menus and the
// description, which shows whole however long it is.
TEST_F(Sheets, SubscriptsOfLabelsShowAsSubscriptDigits) {
    ObjectRecord* a = Point(10, 10);
    ObjectRecord* b = Point(200, 10);
    LabelSet(a, "t[1]", 1);
    LabelSet(b, "B[12]", 1);
    EXPECT_EQ(PropsSheetTitle(a), QString::fromUtf8("Properties of Point t\u2081"));
    // Brackets become a subscript after a letter or a prime, as in m[2] and A'[3]. After a digit,
    // as in 2[1], they stay as typed.
    EXPECT_EQ(LabelSubscriptsShown("m[2] = 2[1] and A'[3]"),
              QString::fromUtf8("m\u2082 = 2[1] and A'\u2083"));
    ObjectRecord* ab = Segment(a, b);
    QString description;
    int shownHeight = 0, neededHeight = 0;
    Answer<CPropDlg>(false, [&](CPropDlg* sheet) {
        // The description is recognised by its word wrap, which the page's other labels are
        // expected not to have.
        for (QLabel* l : sheet->ActivePage()->findChildren<QLabel*>())
            if (l->wordWrap()) {
                description = l->text();
                shownHeight = l->height();
                // The height the wrapped text needs at the label's present width; a label lower
                // than this would cut off its last lines.
                neededHeight = l->heightForWidth(l->width());
            }
    });
    PropsRunSheet(ab, PropsPageObject, nullptr);
    EXPECT_TRUE(description.contains(QString::fromUtf8("t\u2081"))) << description.toStdString();
    // The open form "[1" matches what is left of either label, "[1]" as well as "[12]".
    EXPECT_FALSE(description.contains("[1")) << description.toStdString();
    EXPECT_GE(shownHeight, neededHeight);
}

TEST(PrefApplyTo, OneBoxAlwaysStaysChecked) {
    QCheckBox mine, others;
    struct Load {
        int applyTo;
        bool mine, others;
    } loads[] = {
        {PrefsToSketch, true, false}, {PrefsToNewSketches, false, true}, {PrefsToBoth, true, true}};
    for (const Load& l : loads) {
        PrefsApplyTo = l.applyTo;
        PrefApplyToLoad(&mine, &others);
        EXPECT_EQ(mine.isChecked(), l.mine);
        EXPECT_EQ(others.isChecked(), l.others);
        // A value that stands for none of the three choices, so the check below passes only if the
        // save really wrote one.
        PrefsApplyTo = -1;
        PrefApplyToSave(&mine, &others);
        EXPECT_EQ(PrefsApplyTo, l.applyTo);
    }
    // Unchecking the only checked box checks the other.
    struct Click {
        // Each row holds the boxes as Qt leaves them after the click, then as the rule must leave
        // them. Only the first row changes: with both off, the box that was not clicked goes on.
        bool mine, others; // after the click on mine
        bool mineAfter, othersAfter;
    } clicks[] = {{false, false, false, true},
                  {false, true, false, true},
                  {true, false, true, false},
                  {true, true, true, true}};
    for (const Click& c : clicks) {
        mine.setChecked(c.mine);
        others.setChecked(c.others);
        PrefApplyToClick(&mine, &others);
        EXPECT_EQ(mine.isChecked(), c.mineAfter);
        EXPECT_EQ(others.isChecked(), c.othersAfter);
    }
    // PrefsApplyTo is global, so the next test should not inherit the last choice of this one.
    PrefsApplyTo = PrefsToSketch;
}

TEST_F(Sheets, ApplyToDecidesWhichRecordsChange) {
    // Variant 0 is the ordinary sheet and 1 the advanced one. The last three flags say which
    // records must differ afterwards: the application's document group, its export quality, and
    // the sketch's document group. Row four shows the rule for export quality: with only "mine"
    // checked the units go to the sketch alone, yet the export quality still reaches the
    // application, as it is not part of the document group.
    struct Case {
        int variant;
        bool mine, others;
        bool appDoc, appRest, sketchDoc;
    } cases[] = {
        {0, true, false, false, false, true}, {0, false, true, true, false, false},
        {0, true, true, true, false, true},   {1, true, false, false, true, true},
        {1, false, true, true, true, false},  {1, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        // Every case starts from the same two records. Otherwise inches left by the case before
        // would make this one look as if nothing had changed.
        PrefsGlobal() = saved;
        static_cast<PrefsDocGroup&>(*sketch) = saved.doc;
        const PrefsRecord appBefore = PrefsGlobal();
        // Copies just the document group out of the sketch, the part that Apply To can send there.
        const PrefsDocGroup sketchBefore = *sketch;
        Answer<CPrefDlg>(true, [&](CPrefDlg* sheet) {
            Show(sheet, "Units");
            Field<QComboBox>(sheet, 1110)->setCurrentIndex(2); // inches
            Field<QCheckBox>(sheet, 1263)->setChecked(c.mine);
            Field<QCheckBox>(sheet, 1264)->setChecked(c.others);
            if (c.variant) {
                Show(sheet, "Export");
                Field<QComboBox>(sheet, 1279)->setCurrentIndex(2); // 10x
            }
        });
        PrefsCommand(c.variant);
        const PrefsRecord& app = PrefsGlobal();
        // Comparing the whole group notices a change in any of its fields; the checks at the end
        // of the loop then make sure that the unit is what arrived.
        const bool appDoc = std::memcmp(&app.doc, &appBefore.doc, sizeof app.doc) != 0;
        const bool appRest = app.exportQuality != appBefore.exportQuality;
        const bool sketchDoc = std::memcmp(static_cast<PrefsDocGroup*>(sketch), &sketchBefore,
                                           sizeof sketchBefore) != 0;
        const char* where = c.variant ? "advanced" : "ordinary";
        EXPECT_EQ(appDoc, c.appDoc) << where << c.mine << c.others;
        EXPECT_EQ(appRest, c.appRest) << where << c.mine << c.others;
        EXPECT_EQ(sketchDoc, c.sketchDoc) << where << c.mine << c.others;
        if (c.sketchDoc) EXPECT_EQ(sketch->distanceUnit, 2);
        if (c.appDoc) EXPECT_EQ(app.doc.distanceUnit, 2);
    }
    static_cast<PrefsDocGroup&>(*sketch) = saved.doc;
}

TEST_F(Sheets, TheSystemPageKeepsTheStoredSymbolFontAndListsEachFontOnce) {
    ASSERT_GE(PortFontCount(), 3);
    char record[300] = {};
    // With a null buffer the call gives the size needed, which is checked before the second call
    // fills the record.
    ASSERT_LE(FontGetInfo(nullptr, 3), int(sizeof record));
    FontGetInfo(record, 3);
    // The font's name starts two bytes into the record. Storing it makes a font that is surely
    // installed the preferred symbol font.
    std::snprintf(PrefsGlobal().symbolFontName, sizeof PrefsGlobal().symbolFontName, "%s",
                  record + 2);
    QString chosen;
    int entries = -1, again = -1;
    Answer<CPrefDlg>(true, [&](CPrefDlg* sheet) {
        Show(sheet, "System");
        chosen = Field<QComboBox>(sheet, 1280)->currentText();
        entries = Field<QComboBox>(sheet, 1280)->count();
        // Going away and back loads the page a second time; a list that was filled again without
        // being emptied would show more entries.
        Show(sheet, "Units");
        Show(sheet, "System");
        again = Field<QComboBox>(sheet, 1280)->count();
        EXPECT_TRUE(Field<QLabel>(sheet, 1255)->text().startsWith("pix/"));
    });
    PrefsCommand(2);
    EXPECT_EQ(chosen.toStdString(), std::string(record + 2));
    EXPECT_EQ(entries, PortFontCount() - 1);
    EXPECT_EQ(again, entries);
    // Confirming unchanged asks for no restart.
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        EXPECT_NE(p.code, 138) << p.text;
    EXPECT_STREQ(PrefsGlobal().symbolFontName, record + 2);
}

// A stored symbol font this machine lacks: the list shows the font used instead, and
// confirming it unchanged keeps the stored name and asks for no restart; choosing that font
// on purpose is a change.
TEST_F(Sheets, AMissingStoredSymbolFontIsKeptWhenConfirmedUnchanged) {
    // The first round confirms the sheet as it stands, the second picks the shown font on purpose.
    // Both must end with a different stored name.
    for (const bool choose : {false, true}) {
        std::snprintf(PrefsGlobal().symbolFontName, sizeof PrefsGlobal().symbolFontName, "%s",
                      "No Such Symbol Font");
        QString shown;
        Answer<CPrefDlg>(true, [&](CPrefDlg* sheet) {
            Show(sheet, "System");
            auto* list = Field<QComboBox>(sheet, 1280);
            shown = list->currentText();
            if (choose) {
                // Away and back: a choice made, of the font shown.
                list->setCurrentIndex(list->currentIndex() == 0 ? 1 : 0);
                list->setCurrentIndex(list->findText(shown));
            }
        });
        PortTakeRecordedPrompts();
        PrefsCommand(2);
        bool restart = false;
        for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
            restart = restart || p.code == 138;
        EXPECT_FALSE(shown.isEmpty());
        if (choose) {
            EXPECT_STREQ(PrefsGlobal().symbolFontName, shown.toUtf8().constData());
        } else {
            // Code 138 is the request to restart. The list showed a replacement font, but showing
            // it does not count as choosing it.
            EXPECT_FALSE(restart);
            EXPECT_STREQ(PrefsGlobal().symbolFontName, "No Such Symbol Font");
        }
    }
}

TEST_F(Sheets, ALoweredSampleMaximumRefusesALargerSampleCount) {
    bool held = false;
    Answer<CPrefDlg>(false, [&](CPrefDlg* sheet) {
        Show(sheet, "Sampling");
        // Lowers the maximum in the sheet; the sample count itself is the other field, 1256.
        Field<QLineEdit>(sheet, 1258)->setText("500");
        // Leaving the page saves the 500, and coming back loads the sample count with its new
        // upper limit. Without this round trip the field would still be checked against the old
        // maximum.
        Show(sheet, "System");
        Show(sheet, "Sampling");
        // Drops what was recorded so far, so the message found later must come from the 600.
        PortTakeRecordedPrompts();
        Field<QLineEdit>(sheet, 1256)->setText("600");
        // The target is merely some other tab: 600 is above 500, so the page refuses to be left
        // and "Sampling" stays in front.
        sheet->Tabs()->setCurrentIndex(5);
        held = sheet->Tabs()->tabText(sheet->Tabs()->currentIndex()) == "Sampling";
    });
    PrefsCommand(1);
    EXPECT_TRUE(held);
    bool told = false;
    for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
        told = told || p.text == "Please type a value between 10 and 500.";
    EXPECT_TRUE(told);
    // The lowered maximum had been saved within the sheet, but it reaches the global record only
    // on OK.
    EXPECT_EQ(PrefsGlobal().maxSamples, saved.maxSamples); // cancelled
}

TEST_F(Sheets, ThePlotPageOfARealPlotChangesItsSamplesDisplayAndDomain) {
    ObjectRecord* f = objtest::MakeFunction("x^2");
    int16_t code = 0;
    ObjectRecord* system =
        GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
    ASSERT_NE(system, nullptr);
    PtrList parents = 0;
    PtrListNew(2, 2, &parents);
    // The plot takes its parents by position: first the function, then the coordinate system.
    PtrListItems(parents)[0] = f;
    PtrListItems(parents)[1] = system;
    ObjectRecord* plot = ObjCreate(ProdFunctionPlot, nullptr, parents, 0, 1, 0, &code);
    ASSERT_NE(plot, nullptr);
    ObjUpdate(plot, nullptr, 1);
    SampledCurveData* d = CurveDataOf(plot);
    QString samples;
    bool bounds = false;
    Answer<CPropDlg>(true, [&](CPropDlg* sheet) {
        Show(sheet, "Plot");
        samples = Field<QLineEdit>(sheet, 1075)->text();
        auto* text = qobject_cast<CMfsStatic*>(sheet->ActivePage()->Control(1285));
        // Needs both the control and a formatted text in it; a control of another class would come
        // back as null.
        bounds = text && text->Text();
        Field<QLineEdit>(sheet, 1075)->setText("250");
        QTest::mouseClick(Field<QRadioButton>(sheet, 1074), Qt::LeftButton);
        // The ends are typed the wrong way round on purpose, 3 as the start and -1 as the end, to
        // see them exchanged.
        for (const auto& [id, text] : {std::pair{1126, "3"}, {1127, "-1"}}) {
            QLineEdit* e = Field<QLineEdit>(sheet, id);
            e->selectAll();
            QTest::keyClicks(e, text);
        }
    });
    PropsRunSheet(plot, PropsPagePlot, nullptr);
    EXPECT_EQ(samples, "600");
    EXPECT_TRUE(bounds); // the formatted "<= x <=" between the domain fields
    // 250 replaces the 600 shown on opening, and the click on 1074 above is what makes the plot
    // discrete.
    EXPECT_EQ(d->r.count, 250u);
    EXPECT_EQ(d->r.discrete, 1u);
    EXPECT_EQ(d->r.start, -1); // a reversed domain is put in order
    EXPECT_EQ(d->r.end, 3);
    // After the samples were taken again over the new domain, the plot must still be defined.
    EXPECT_TRUE(plot->exists);
}

// The Animate page's labels lead to their controls: Alt and the underlined letter reach them,
// and no "&" shows.
TEST_F(Sheets, TheAnimatePageLabelsNameTheControlsTheyLeadTo) {
    ObjectRecord* a = Point(50, 50);
    ObjectRecord* parents[] = {a};
    ObjectRecord* b = ButtonCreate(ButtonActionAnimate, parents, 1, nullptr, 0, 0);
    ASSERT_NE(b, nullptr);
    int checked = 0;
    Answer<CPropDlg>(false, [&](CPropDlg* sheet) {
        // In each pair the label comes first and the control it leads to second.
        for (auto [label, control] : {std::pair{1329, 1330}, std::pair{1321, 1322}}) {
            QLabel* l = Field<QLabel>(sheet, label);
            ASSERT_NE(l, nullptr);
            // Qt moves the focus to a label's buddy when its shortcut is pressed, and hides the
            // "&" in plain text once a buddy is set. Checking the buddy therefore covers both.
            EXPECT_EQ(l->buddy(), sheet->ActivePage()->Control(control)) << label;
            ++checked;
        }
    });
    PropsRunSheet(b, PropsPageForButtonAction(b), nullptr);
    // Counts the pairs reached, so the test cannot pass when the sheet did not open or the first
    // label was missing.
    EXPECT_EQ(checked, 2);
}

} // namespace
