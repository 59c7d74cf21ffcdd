// Property sheets: the page protocol on real tabs, the change callback's reload, the buttons
// and the position both sheets share.
#include "engine/core/alert.h"
#include "platform/qt/unattended.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/prop_sheet.h"
#include "tests/shell/property_item.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Map hands this id out for item 0 and TestSheet registers its line edit under it. The two must
// agree, or the page finds no control for the item.
constexpr int kField = 10;
// Item 0 of each page kind has a field; item 1 has none.
int Map(int, int item) { return item == 0 ? kField : 0; }

// The record the sheet edits in place: pages[k][0] is the value shown on page k, and pages[k][1]
// is an item that takes no part, since Map gives it id 0. Pages and callback keep pointing into
// it, so it must outlive the sheet.
struct SheetRecord {
    PropertyItem pages[2][2];
    int changes = 0;
};

PropertyItem Integer(int v) { return shelltest::Item(PropItemInteger, v, 0, 100); }

// The engine's change routine of the test: the first page's value stays at 50 or below.
int ClampFirstPage(void* record) {
    auto* r = static_cast<SheetRecord*>(record);
    // Counted before the clamp is decided, so a test can tell a callback that was not called from
    // one that changed nothing.
    ++r->changes;
    // The result tells the sheet whether the record was altered. 30 returns 0 and the page stands;
    // 80 becomes 50 and returns 1, which makes the sheet load the page again so that the field
    // shows 50.
    if (r->pages[0][0].value.integer <= 50) return 0;
    r->pages[0][0].value.integer = 50;
    return 1;
}

class TestSheet : public CKRVPropSheet {
public:
    explicit TestSheet(SheetRecord* r, int first = 0)
        : CKRVPropSheet("Sheet", false, r, true, ClampFirstPage, nullptr, first) {
        for (int k = 0; k < 2; ++k) {
            // The loop index doubles as the page kind, so LastExchangedPageKind can be compared
            // with a tab's index.
            auto* page = new KRVPropPage(r->pages[k], nullptr, Map, k, 2);
            auto* edit = new QLineEdit(page);
            edit->setGeometry(10, 10, 80, 24);
            page->AddControl(kField, edit);
            // Help topics 30 and 31 differ by page, which lets a test see whose topic was opened.
            AddPageWithHelp(page, 30 + k, k ? "Second" : "First");
        }
    }
    using CKRVPropSheet::OnInitDialog;
    // The cast is unchecked: it holds because the constructor registers a QLineEdit under kField
    // on both pages.
    QLineEdit* Field(int page) const {
        return static_cast<QLineEdit*>(Page(page)->Control(kField));
    }
};

struct PropSheet : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    SheetRecord record{{{Integer(10), Integer(0)}, {Integer(20), Integer(0)}}};
    void SetUp() override {
        // A position stored by an earlier run would otherwise decide where the sheets open.
        QSettings("Tallowmere", "Korvelane").remove("DialogPositions");
        // Tests compare exact prompt counts, so whatever an earlier test left in the record is
        // dropped first.
        PortTakeRecordedPrompts();
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
    }
    void TearDown() override { frame.reset(); }
};

TEST_F(PropSheet, HelpAndOkTradePlacesAndThereIsNoApply) {
    TestSheet sheet(&record);
    sheet.OnInitDialog();
    sheet.show();
    EXPECT_LT(sheet.HelpButton()->x(), sheet.CancelButton()->x());
    EXPECT_LT(sheet.CancelButton()->x(), sheet.OkButton()->x());
    // Help, Cancel and OK make three; an Apply button would be the fourth.
    EXPECT_EQ(sheet.findChildren<QPushButton*>().size(), 3);
    // Help and F1 open the page's topic as the Help menu would: no help is shipped, so the
    // program says the help is not found.
    PortTakeRecordedPrompts();
    QTest::mouseClick(sheet.HelpButton(), Qt::LeftButton);
    EXPECT_EQ(DialogLastHelpItem(), 30);
    sheet.Tabs()->setCurrentIndex(1);
    QTest::keyClick(sheet.Tabs()->currentWidget(), Qt::Key_F1);
    EXPECT_EQ(DialogLastHelpItem(), 31);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    for (const PortRecordedPrompt& p : prompts) {
        EXPECT_EQ(p.title, "Help Not Found");
        EXPECT_EQ(p.code, AlertHelpMissing);
    }
}

TEST_F(PropSheet, AnInvalidFieldHoldsTheTab) {
    TestSheet sheet(&record);
    sheet.OnInitDialog();
    sheet.show();
    // A widget reports focus only while its window is active, so the hasFocus check below depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    EXPECT_EQ(sheet.Field(0)->text(), "10");
    sheet.Field(0)->setText("abc");
    sheet.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(sheet.Field(0)->hasFocus());
    EXPECT_EQ(PortTakeRecordedPrompts().size(), 1u);
    // A page that fails to save stops the sheet before the engine's callback is reached.
    EXPECT_EQ(record.changes, 0);
    // Mended, the page lets the sheet go on, and the engine hears of it.
    sheet.Field(0)->setText("30");
    sheet.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    EXPECT_EQ(record.pages[0][0].value.integer, 30);
    EXPECT_EQ(record.changes, 1);
    EXPECT_EQ(sheet.Field(1)->text(), "20");
    // Leaving page 0 saves it, then page 1 is loaded, so the last exchange belongs to kind 1.
    EXPECT_EQ(LastExchangedPageKind, 1);
}

TEST_F(PropSheet, AClampingCallbackReloadsThePage) {
    TestSheet sheet(&record);
    sheet.OnInitDialog();
    sheet.show();
    sheet.Field(0)->setText("80");
    sheet.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(record.pages[0][0].value.integer, 50);
    EXPECT_EQ(sheet.Field(0)->text(), "50");
    // OK saves the page showing; Cancel would save nothing.
    sheet.Field(1)->setText("25");
    QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(record.pages[1][0].value.integer, 25);
    EXPECT_EQ(LastExchangedPageKind, 1);
}

TEST_F(PropSheet, CancelExchangesNothing) {
    TestSheet sheet(&record, 1);
    sheet.OnInitDialog();
    sheet.show();
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    sheet.Field(1)->setText("99");
    QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // The field held 99, but Cancel closes without saving the page, so the record keeps its 20 and
    // the callback does not run.
    EXPECT_EQ(record.pages[1][0].value.integer, 20);
    EXPECT_EQ(record.changes, 0);
}

TEST_F(PropSheet, BothSheetsShareOnePosition) {
    QPoint closedAt;
    {
        TestSheet preferences(&record);
        preferences.OnInitDialog();
        const QRect desktop = preferences.screen()->availableGeometry();
        // Measured from the corner of the available area, so the point is on the screen wherever
        // that area starts.
        closedAt = desktop.topLeft() + QPoint(37, 23);
        preferences.move(closedAt);
        preferences.done(QDialog::Accepted);
    }
    // The first sheet is destroyed by now, so this one can take the position only from what was
    // stored.
    TestSheet properties(&record);
    properties.OnInitDialog();
    EXPECT_EQ(properties.pos(), closedAt);
}

// A pick through the sheet: its pages go, the engine switches the record, the pages come back.
TEST_F(PropSheet, APickRebuildsThePagesWhenTheRecordChanged) {
    struct PickSheet : TestSheet {
        using TestSheet::TestSheet;
        std::vector<bool> builds;
        // Records each request in place of carrying it out: true asks for the pages to go, false
        // for them to be built.
        void BuildPages(bool tearDown) override { builds.push_back(tearDown); }
    } sheet(&record);
    // Static, so that the lambda below can reach it without a capture; it is therefore reset by
    // hand before use.
    static SheetRecord* seen;
    seen = nullptr;
    sheet.SetPickCallback([](void* r, int out) {
        seen = static_cast<SheetRecord*>(r);
        return out == 2 ? 1 : 0;
    });
    sheet.OnInitDialog();
    sheet.PickAccepted(1);
    // The callback answers 0 for pick 1, so the pages are taken down and no build follows. Pick 2
    // answers 1 and adds both true and false.
    EXPECT_EQ(sheet.builds, (std::vector<bool>{true}));
    EXPECT_EQ(seen, &record);
    sheet.PickAccepted(2);
    EXPECT_EQ(sheet.builds, (std::vector<bool>{true, true, false}));
}

TEST_F(PropSheet, UnattendedSheetsAnswerFromTheQueue) {
    TestSheet sheet(&record);
    PortQueueDialogAnswer(
        {true, "", [](void* d) {
             // The void pointer was made from a QDialog, so it must go back through QDialog before
             // it is cast down to the test's sheet.
             static_cast<TestSheet*>(static_cast<QDialog*>(d))->Field(0)->setText("70");
         }});
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    // The answer's OK takes the usual path: 70 is saved from the field, then the callback cuts it
    // to 50.
    EXPECT_EQ(record.pages[0][0].value.integer, 50);
    ASSERT_EQ(PortTakeRecordedPrompts().size(), 1u);
}

} // namespace
