// The stored motion record of animate buttons and its older one-word form.
#include "engine/core/units.h"
#include "engine/objects/motion_spec_record.h"

#include <gtest/gtest.h>

namespace {

// The old word keeps a speed index in its low two bits and flags in its top four, so the trip back
// loses detail. A speed of 99 gives word 2 and returns as table entry 2.
TEST(MotionSpecOldForm, WordsAndBack) {
    struct Case {
        double speed;
        uint32_t flags;
        uint32_t word;
    } cases[] = {
        {1.0, 0, 0},
        {3.0, 0, 1},
        {5.0, 0, 2},
        {2.0, 0, 0},
        {4.0, 0, 1},
        {0.1, 0, 0},
        {99, 0, 2},
        {3.0, MotionSpecOnce, 0x80000001},
        {3.0, 2u << MotionSpecModeShift | MotionSpecCustom, 0x20000001},
    };
    for (const Case& c : cases) {
        MotionSpec s;
        MotionSpecInit(&s);
        s.speed = UnitsPackedRealEncode(c.speed);
        s.flags = c.flags;
        EXPECT_EQ(MotionSpecToOldWord(&s), c.word) << c.speed;
        MotionSpec back;
        MotionSpecFromOldWord(c.word, &back);
        EXPECT_DOUBLE_EQ(UnitsPackedRealDecode(back.speed), kMotionSpecSpeeds[c.word & 3]);
        // The old word has no room for a duration, so 0.01 seconds comes back whatever the word.
        // The tolerance allows for the packed encoding.
        EXPECT_NEAR(UnitsPackedRealDecode(back.seconds), 0.01, 1e-7);
        EXPECT_EQ(back.flags, c.word & 0xF0000000u);
    }
}

} // namespace
