/*
 * Runs StatusRaise over a table: the accumulated code becomes the larger of the two, and the
 * return value tells whether that result is fatal.
 */
#include "engine/core/status.h"

#include <gtest/gtest.h>

TEST(Status, RaiseKeepsHighestAndReportsFatal) {
    // Codes 16 and 17 lie on either side of the fatal limit.
    struct Case {
        int accumulated, code, expected;
        bool fatal;
    } cases[] = {
        {4, 3, 4, false},  {4, 35, 35, true}, {0, 16, 16, false},
        {0, 17, 17, true}, {35, 9, 35, true}, {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        int acc = c.accumulated;
        EXPECT_EQ(StatusRaise(acc, c.code), c.fatal) << c.accumulated << " + " << c.code;
        EXPECT_EQ(acc, c.expected);
    }
}
