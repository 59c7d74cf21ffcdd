// The Text Style and Label Multiple Objects dialogs on the real main window: answered through
// the unattended queue acting on the real dialog, and shown and confirmed with real input.
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_style.h"
#include "engine/objects/caption.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/label_multiple_dialog.h"
#include "shell/dialogs/text_style_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest/QTest>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct TextDialogs : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        // Remembered dialog positions are removed before the frame exists, so that an earlier run
        // can't influence where the dialogs open.
        QSettings("Tallowmere", "Korvelane").remove("DialogPositions");
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        ASSERT_NE(frame->OnFileNew(), nullptr);
        PortTakeRecordedPrompts();
    }
    void TearDown() override {
        // One test switches unattended mode off to use real input. Setting it again here keeps the
        // next test from waiting on a dialog that nobody answers.
        PortSetUnattended(true);
        PortTakeRecordedPrompts();
        frame.reset();
    }
    // Queues the answer for a dialog that is opened later, so it must be called before the dialog
    // runs. The action works on the real dialog while it is up, and ok says whether it is then
    // confirmed or cancelled. The action is captured by value because it is used after this
    // function has returned.
    template <typename T> static void Answer(bool ok, std::function<void(T*)> act) {
        PortQueueDialogAnswer({ok, "", [act](void* d) {
                                   // The queue hands over an untyped pointer, which has to be a
                                   // QDialog for this cast. The checked cast then makes the test
                                   // fail if another kind of dialog took the answer.
                                   auto* dialog = qobject_cast<T*>(static_cast<QDialog*>(d));
                                   ASSERT_NE(dialog, nullptr);
                                   act(dialog);
                               }});
    }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
};

// A style in which the selection differs on the font and on bold, with a size of 11.
void MixedStyle(int16_t style[11]) {
    // As a parameter the array is only a pointer, so its size is spelled out; sizeof style would
    // clear just a few bytes.
    std::memset(style, 0, 11 * sizeof(int16_t));
    style[MfsStyleSize] = 11;
    // In the attribute entries 0 means mixed, 1 off and 2 on. The weight stays 0 from the clearing
    // above, so the dialog shows bold half checked, slant checked and underline unchecked.
    style[MfsStyleSlant] = 2;
    style[MfsStyleUnderline] = 1;
}

TEST_F(TextDialogs, MixedAttributesStayUntouchedAndTheSizeBoxFollowsTheRules) {
    int16_t style[11];
    MixedStyle(style);
    Answer<CTextStyleDialog>(true, [](CTextStyleDialog* d) {
        EXPECT_EQ(d->fontBox->currentIndex(), -1) << "a mixed font shows none";
        EXPECT_GT(d->fontBox->count(), 0);
        // 11 is not standard: listed between 10 and 12 and selected.
        ASSERT_EQ(d->sizeBox->count(), 10);
        EXPECT_EQ(d->sizeBox->itemText(1), "10");
        EXPECT_EQ(d->sizeBox->itemText(2), "11");
        EXPECT_EQ(d->sizeBox->itemText(3), "12");
        EXPECT_EQ(d->sizeBox->currentIndex(), 2);
        EXPECT_EQ(d->checks[0]->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(d->checks[1]->checkState(), Qt::Checked);
        EXPECT_EQ(d->checks[2]->checkState(), Qt::Unchecked);
        for (QCheckBox* box : d->checks)
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
        // Mixed bold: the first click unchecks it, and from then on it toggles.
        Click(d->checks[0]);
        EXPECT_EQ(d->checks[0]->checkState(), Qt::Unchecked);
        Click(d->checks[0]);
        EXPECT_EQ(d->checks[0]->checkState(), Qt::Checked);
        Click(d->checks[0]);
        EXPECT_EQ(d->checks[0]->checkState(), Qt::Unchecked);
        // The fourth click leaves bold checked, which is why the weight comes back as 2 at the
        // end. The underline box gets two clicks and so returns to its initial 1.
        Click(d->checks[0]);
        // A set attribute toggles between off and on only.
        Click(d->checks[2]);
        EXPECT_EQ(d->checks[2]->checkState(), Qt::Checked);
        Click(d->checks[2]);
        EXPECT_EQ(d->checks[2]->checkState(), Qt::Unchecked);
        // Typing cuts the size at its first character that is no digit.
        d->sizeBox->lineEdit()->selectAll();
        // The selected "11" is replaced by the typing, and "pt" is dropped, so 14 is the size
        // handed back.
        QTest::keyClicks(d->sizeBox->lineEdit(), "14pt");
        EXPECT_EQ(d->sizeBox->currentText(), "14");
    });
    ASSERT_TRUE(TextStyleDialogRun(style));
    EXPECT_EQ(style[MfsStyleFont], 0) << "no font chosen: each text keeps its own";
    EXPECT_EQ(style[MfsStyleSize], 14);
    EXPECT_EQ(style[MfsStyleWeight], 2);
    EXPECT_EQ(style[MfsStyleSlant], 2);
    EXPECT_EQ(style[MfsStyleUnderline], 1);
}

TEST_F(TextDialogs, CancelLeavesTheCallersStyle) {
    int16_t style[11];
    MixedStyle(style);
    // Slant and font are both changed before cancelling, so a dialog that wrote to the caller's
    // array as it went would be caught by comparing all eleven entries.
    Answer<CTextStyleDialog>(false, [](CTextStyleDialog* d) {
        Click(d->checks[1]);
        d->fontBox->setCurrentIndex(0);
    });
    EXPECT_FALSE(TextStyleDialogRun(style));
    int16_t want[11];
    MixedStyle(want);
    EXPECT_EQ(std::memcmp(style, want, sizeof want), 0);
}

TEST_F(TextDialogs, AFontChosenWithRealInputIsKept) {
    int16_t style[11];
    MixedStyle(style);
    style[MfsStyleFont] = 2;
    // With unattended mode off, the call below blocks until somebody closes the dialog, so the
    // closing click has to be arranged beforehand with a timer.
    PortSetUnattended(false);
    bool seen = false;
    // Looks for the visible dialog and, as long as there is none, schedules itself again 10 ms
    // later. Capturing locals by reference works because they stay alive while TextStyleDialogRun
    // blocks.
    std::function<void()> press = [&] {
        CTextStyleDialog* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<CTextStyleDialog*>(w); t && t->isVisible()) d = t;
        if (!d) {
            QTimer::singleShot(10, frame.get(), press); // not shown yet
            return;
        }
        seen = true;
        EXPECT_GE(d->fontBox->currentIndex(), 0) << "a known font is selected";
        // Nothing but OK is clicked, so font 2 and size 11 must come back just as they went in.
        Click(d->Control(kIdOk));
    };
    QTimer::singleShot(0, frame.get(), press);
    const bool ok = TextStyleDialogRun(style);
    PortSetUnattended(true);
    // Checked only after unattended mode is back on, since a fatal failure leaves the test at
    // once.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(ok);
    EXPECT_EQ(style[MfsStyleFont], 2);
    EXPECT_EQ(style[MfsStyleSize], 11);
}

TEST_F(TextDialogs, LabelMultipleAsksTheEngineAtEveryChange) {
    char text[76] = "A";
    bool show = false;
    Answer<CLabelMultipleDialog>(true, [](CLabelMultipleDialog* d) {
        EXPECT_EQ(d->edit->text(), "A");
        EXPECT_TRUE(d->okButton->isEnabled());
        EXPECT_FALSE(d->showLabels->isChecked());
        d->edit->selectAll();
        // Real key presses drive the field, so the OK button is tested as it follows each edit:
        // disabled when the text is gone, enabled again after "P[1]".
        QTest::keyClick(d->edit, Qt::Key_Delete);
        EXPECT_FALSE(d->okButton->isEnabled()) << "an empty first label disables OK";
        QTest::keyClicks(d->edit, "P[1]");
        EXPECT_TRUE(d->okButton->isEnabled());
        Click(d->showLabels);
    });
    ASSERT_TRUE(LabelMultipleDialogRun(text, sizeof text, &show));
    EXPECT_STREQ(text, "P[1]");
    EXPECT_TRUE(show);
}

// The label is edited before cancelling, and the flag starts as true, so neither an early write of
// the text nor a reset of the flag could pass.
TEST_F(TextDialogs, LabelMultipleCancelledKeepsTheLabel) {
    char text[76] = "A";
    bool show = true;
    Answer<CLabelMultipleDialog>(false,
                                 [](CLabelMultipleDialog* d) { QTest::keyClicks(d->edit, "BC"); });
    EXPECT_FALSE(LabelMultipleDialogRun(text, sizeof text, &show));
    EXPECT_STREQ(text, "A");
    EXPECT_TRUE(show);
}

} // namespace
