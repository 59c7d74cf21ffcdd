// The numeric field: what may be typed, what expressions are worth, and Enter.
#include "platform/qt/unattended.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/smart_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every row types into a fresh field and compares both the text left and whether anything was
// refused. Refused characters vanish while the rest close up: "1e3" loses its "e" and becomes 13,
// not 1000, and "3,5" becomes 35 because the point is the separator here.
TEST(SmartEditField, TypingKeepsOnlyWhatANumberMayHold) {
    struct {
        const char* typed;
        const char* shown;
        bool beeps;
    } cases[] = {
        {"12.5", "12.5", false}, {"2*p", "2*p", false}, {"(1+2)^3/4", "(1+2)^3/4", false},
        {"12a3", "123", true},   {"x", "", true},       {"3,5", "35", true},
        {"1e3", "13", true},     {"-4 ", "-4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SmartEdit edit;
        // The beep counter keeps running from row to row, so a row compares it with the count
        // taken just before its own typing. How many beeps came is not tested, only whether there
        // were some.
        const int beeps = DialogBeepCount();
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.shown);
        EXPECT_EQ(DialogBeepCount() > beeps, c.beeps);
        // Only the row "x" ends with an empty field, and for it either state of the flag passes.
        // Every other row must leave the field marked as modified.
        EXPECT_TRUE(edit.Modified() || !*c.shown);
    }
}

TEST(SmartEditField, PastingDropsWhatANumberMayNotHold) {
    SmartEdit edit;
    QApplication::clipboard()->setText("1a2;b3");
    const int beeps = DialogBeepCount();
    edit.paste();
    EXPECT_EQ(edit.text(), "123");
    EXPECT_GT(DialogBeepCount(), beeps);
}

TEST(SmartEditField, ExpressionsAreWorthWhatBcSays) {
    // Expected values from bc -l (scale=15; a(1) is pi/4, e(x*l(2)) is 2^x).
    struct {
        const char* text;
        double value;
    } cases[] = {
        {"1/3", 0.333333333333333},
        {"2*p/3", 2.094395102393194},
        {"(1+2)*3", 9},
        {"2^10", 1024},
        {"-3+5", 2},
        {"p^2", 9.869604401089350},
        {"10/4", 2.5},
        {"1.5*2", 3},
        {"2^0.5", 1.414213562373094},
        {"2*p", 6.283185307179584},
        {"(1+1/2)*(2-1/4)", 2.625},
        {"p/12", 0.261799387799149},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SmartEdit edit;
        QTest::keyClicks(&edit, c.text);
        // No row expects -1, so a GetValue that reported success without writing the value would
        // fail the comparison.
        double v = -1;
        ASSERT_TRUE(edit.GetValue(&v, nullptr));
        EXPECT_NEAR(v, c.value, 1e-12);
    }
    SmartEdit bad;
    QTest::keyClicks(&bad, "3+");
    double v = 7;
    // Empties the list of recorded prompts, so that the check after GetValue sees only what that
    // call adds. An unfinished expression such as "3+" must be refused by the return value alone,
    // without a message.
    PortTakeRecordedPrompts();
    EXPECT_FALSE(bad.GetValue(&v, nullptr));
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
}

TEST(SmartEditField, ValuesShowAsTheEngineFormatsThem) {
    SmartEdit edit;
    edit.SetValue(1.0 / 3);
    EXPECT_FALSE(edit.Modified());
    // Untouched, the stored value comes back exactly, not its rounded text.
    double v = 0;
    ASSERT_TRUE(edit.GetValue(&v, nullptr));
    EXPECT_EQ(v, 1.0 / 3);
    // An integer field cuts at the separator.
    SmartEdit whole(nullptr, "0123456789-");
    whole.SetValue(2.75);
    EXPECT_EQ(whole.text(), "2");
    whole.SetValue(0.5);
    EXPECT_EQ(whole.text(), "0");
}

TEST(SmartEditField, ACommaSeparatorTakesTheTypedPoint) {
    // The separator is a static setting that outlives a single field. Resetting it in a destructor
    // puts the point back for later tests however this one ends, and since the guard is declared
    // before the field, it is destroyed after it.
    struct Comma {
        Comma() { SmartEdit::SetDecimalSeparator(','); }
        ~Comma() { SmartEdit::SetDecimalSeparator('.'); }
    } comma;
    SmartEdit edit;
    QTest::keyClicks(&edit, "2.5");
    EXPECT_EQ(edit.text(), "2,5");
    // Backspace turns "2,5" into "2,", and the typed 75 makes "2,75", which GetValue must read as
    // 2.75.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, "75");
    double v = 0;
    EXPECT_TRUE(edit.GetValue(&v, nullptr));
    EXPECT_DOUBLE_EQ(v, 2.75);
    edit.SetValue(0.25);
    EXPECT_EQ(edit.text(), "0,25");
}

// Two number fields, holding 1.5 and 2, with OK and Cancel in a dialog that is really shown,
// because the tests depend on focus moving and on Enter reaching the default button. The fields
// and buttons are children of the dialog and are deleted with it.
struct SmartEditDialog : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<CKRVDialog> dialog;
    SmartEdit* a = nullptr;
    SmartEdit* b = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    // The using declarations make these base members public, so that SetUp can call them from
    // outside the class.
    struct Dialog : CKRVDialog {
        using CKRVDialog::AddControl;
        using CKRVDialog::OnInitDialog;
    };
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        auto* d = new Dialog;
        dialog.reset(d);
        a = new SmartEdit(d);
        b = new SmartEdit(d);
        ok = new QPushButton("OK", d);
        cancel = new QPushButton("Cancel", d);
        a->setGeometry(10, 10, 100, 24);
        b->setGeometry(10, 40, 100, 24);
        ok->setGeometry(10, 80, 60, 24);
        cancel->setGeometry(80, 80, 60, 24);
        ok->setDefault(true);
        d->AddControl(10, a);
        d->AddControl(11, b);
        d->AddControl(kIdOk, ok);
        d->AddControl(kIdCancel, cancel);
        a->SetValue(1.5);
        b->SetValue(2);
        d->OnInitDialog();
        d->show();
        // Focus works only in an active window. If the window never becomes active, the fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        a->setFocus();
        PortTakeRecordedPrompts();
    }
    void TearDown() override {
        dialog.reset();
        frame.reset();
    }
    // Counting takes the prompts away, so each call tells only of those recorded since the last
    // one.
    static int Prompts() { return static_cast<int>(PortTakeRecordedPrompts().size()); }
};

TEST_F(SmartEditDialog, AnEmptiedFieldLeftGetsItsValueBack) {
    a->selectAll();
    QTest::keyClick(a, Qt::Key_Delete);
    EXPECT_EQ(a->text(), "");
    b->setFocus();
    // Runs the event loop briefly before the results are read: one prompt, the old 1.5 back in the
    // field, and focus returned to it although it had been given to the other field.
    QTest::qWait(10);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "Value Needed");
    EXPECT_EQ(a->text(), "1.5");
    EXPECT_TRUE(a->hasFocus());
}

// Enter has two outcomes. On "2*p" the text is replaced by its value and the dialog stays open; on
// the plain number "2.50" the text is tidied to "2.5" and the same key press accepts the dialog.
TEST_F(SmartEditDialog, EnterWorksOutAnExpressionInPlace) {
    a->selectAll();
    QTest::keyClicks(a, "2*p");
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    double v = 0;
    ASSERT_TRUE(a->GetValue(&v, nullptr));
    EXPECT_NEAR(v, 2 * M_PI, 1e-9);
    EXPECT_NE(a->text(), "2*p");
    // A plain number is shown again and Enter reaches the default button.
    b->setFocus();
    b->selectAll();
    QTest::keyClicks(b, "2.50");
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(b->text(), "2.5");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Prompts(), 0);
}

} // namespace
