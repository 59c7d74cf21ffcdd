#include <gtest/gtest.h>

#include "engine/core/alert.h"
#include "engine/core/port.h"
#include "platform/qt/unattended.h"

TEST(UnattendedPort, AlertsAreRecordedAndQuestionsAnsweredFromTheQueue) {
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
    EXPECT_FALSE(PortModalAlertActive());
}

TEST(UnattendedPort, UnknownCodeShowsTheGenericError) {
    PortTakeRecordedPrompts();
    AlertShow(999, 0);
    EXPECT_TRUE(AlertAsk(0, 0, 0));
    EXPECT_FALSE(AlertAsk(104, 0, 0));
    auto log = PortTakeRecordedPrompts();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Error");
    EXPECT_EQ(log[0].text, "That operation could not complete because an error occurred.");
    EXPECT_FALSE(log[0].notice);
}
