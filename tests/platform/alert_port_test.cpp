/*
 * Checks what the port does with nobody at the screen. Alerts and questions go into a record that
 * PortTakeRecordedPrompts hands over and empties, and questions draw their answers from a queue
 * filled beforehand, so a test queues, asks and then reads the record. The last two tests post Qt
 * input events to a widget for PortUserInterrupted to find, and look up font families by name.
 */
#include "engine/core/alert.h"
#include "engine/core/port.h"
#include "platform/qt/unattended.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

TEST(UnattendedPort, AlertsAreRecordedAndQuestionsAnsweredFromTheQueue) {
    // Empties the record of earlier prompts, so the count of three below covers this test alone.
    PortTakeRecordedPrompts();
    PortAlert("Title", "Text", 35, 0, false, true);
    PortQueueAnswer(true);
    EXPECT_TRUE(PortAsk("Q", "Sure?", 12, 7, false));
    EXPECT_FALSE(PortAsk("Q", "Again?", 3, 8, false)); // queue empty: answered no
    auto log = PortTakeRecordedPrompts();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, PortRecordedPrompt::Alert);
    EXPECT_EQ(log[0].title, "Title");
    EXPECT_TRUE(log[0].notice);
    EXPECT_EQ(log[1].kind, PortRecordedPrompt::Question);
    EXPECT_EQ(log[1].buttons, 12);
    EXPECT_TRUE(log[1].answer);
    EXPECT_FALSE(log[2].answer);
    EXPECT_FALSE(PortAlertShowing());
}

TEST(UnattendedPort, UnknownCodeShowsTheGenericError) {
    PortTakeRecordedPrompts();
    AlertShow(999, 0);
    // Code 0 is answered yes and code 104 no, both without a prompt: the record below holds just
    // the alert for 999.
    EXPECT_TRUE(AlertAsk(0, 0, 0));
    EXPECT_FALSE(AlertAsk(104, 0, 0));
    auto log = PortTakeRecordedPrompts();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Error");
    EXPECT_EQ(log[0].text, "That operation could not complete because an error occurred.");
    EXPECT_FALSE(log[0].notice);
}

namespace {

// Loops that do not return to the event loop take pending presses of the kinds they ask for.
TEST(UserInterrupted, TakesPendingPressesOfTheKindsAskedFor) {
    QWidget view;
    // Posted events wait in Qt's queue until something takes them, like input arriving during a
    // long loop.
    auto key = [&](Qt::Key k) {
        QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, k, {}));
        QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyRelease, k, {}));
    };
    auto click = [&] {
        const QPointF at(3, 3);
        QCoreApplication::postEvent(&view, new QMouseEvent(QEvent::MouseButtonPress, at, at,
                                                           Qt::LeftButton, Qt::LeftButton, {}));
        QCoreApplication::postEvent(&view, new QMouseEvent(QEvent::MouseButtonRelease, at, at,
                                                           Qt::LeftButton, Qt::NoButton, {}));
    };
    EXPECT_FALSE(PortUserInterrupted(PortInterruptEscape)); // nothing pending
    key(Qt::Key_Escape);
    EXPECT_TRUE(PortUserInterrupted(PortInterruptEscape));
    EXPECT_FALSE(PortUserInterrupted(PortInterruptEscape)); // it was taken, with its release
    key(Qt::Key_A);
    EXPECT_FALSE(PortUserInterrupted(PortInterruptEscape)); // another key is not Escape
    key(Qt::Key_A);
    EXPECT_TRUE(PortUserInterrupted(PortInterruptKeyPress));
    click();
    // The mask asks for keys alone, so a pending click does not count. A mask of 0 asks for
    // nothing.
    EXPECT_FALSE(PortUserInterrupted(PortInterruptKeyPress | PortInterruptEscape));
    click();
    EXPECT_TRUE(PortUserInterrupted(PortInterruptMouseClick));
    EXPECT_FALSE(PortUserInterrupted(0));
}

} // namespace

namespace {

// A document written where the platform names families with their foundry opens where it
// names them without, and the other way round.
TEST(FontNames, FamiliesMatchWithOrWithoutTheirFoundry) {
    const int plain = FontIndexByName("DejaVu Sans");
    // Index 0 is the answer for unknown and null names, so a real match must lie above it.
    ASSERT_GT(plain, 0);
    EXPECT_EQ(FontIndexByName("DejaVu Sans [somebody]"), plain);
    EXPECT_EQ(FontIndexByName("dejavu sans"), plain);
    EXPECT_EQ(FontIndexByName("No Such Family [x]"), 0);
    EXPECT_EQ(FontIndexByName(nullptr), 0);
}

} // namespace
