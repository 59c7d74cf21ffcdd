// The anti-aliasing governor through sequences of drawing passes on a fake clock.
#include "command_fixture.h"
#include "engine/interaction/motion/redraw_quality.h"
#include "platform/qt/port_sketch.h"

#include <string>
#include <vector>

namespace {

uint64_t gNow = 1000;

class RedrawQualityTest : public cmdtest::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        sketch->visibleRect = {0, 0, 800, 600};
        PortSetClockSource([] { return gNow; });
        RedrawQualityReset();
    }
    void TearDown() override {
        RedrawQualityReset();
        PortSetClockSource(nullptr);
        CommandTest::TearDown();
    }
    // One pass: 'S' slow, 'L' large and fast, 's' small and fast; whether it was anti-aliased.
    static bool Pass(char kind) {
        int smooth = 0;
        RedrawQualityBeginPass(&smooth);
        gNow += kind == 'S' ? 200 : 5;
        const ShortRect large = {0, 0, 500, 400}, small = {0, 0, 400, 300};
        RedrawQualityEndPass(kind == 's' ? &small : &large);
        return smooth != 0;
    }
    static std::string States(const std::string& passes) {
        std::string out;
        for (char c : passes) {
            Pass(c);
            out += char('0' + RedrawQualityNow().state);
        }
        return out;
    }
};

TEST_F(RedrawQualityTest, PassSequences) {
    struct Case {
        const char* passes;
        const char* states;
    } cases[] = {
        // On trial at first: one large fast pass confirms smooth drawing.
        {"L", "0"},
        // A single slow pass puts smooth drawing on trial; a second one turns it plain.
        {"LSS", "012"},
        // Small fast passes change nothing, in any state.
        {"ssssLsssSsssSssss", "11110000111122222"},
    };
    for (const Case& c : cases) {
        RedrawQualityReset();
        EXPECT_EQ(States(c.passes), c.states) << c.passes;
    }
}

TEST_F(RedrawQualityTest, PlainDrawingLastsItsBudgetOfLargePassesThenIsTriedAgain) {
    RedrawQualityReset();
    const int budget = RedrawQualityNow().budget;
    EXPECT_EQ(States("S"), "2");
    ASSERT_EQ(RedrawQualityNow().budget, budget + 10); // every demotion costs ten more
    // A slow pass restarts the countdown.
    EXPECT_EQ(States("LLLS"), "2222");
    EXPECT_EQ(States(std::string(budget + 9, 'L')), std::string(budget + 9, '2'));
    EXPECT_EQ(States("L"), "3");
    EXPECT_EQ(RedrawQualityNow().counter, 15);
    EXPECT_FALSE(Pass('L')); // drawn plain while on trial
    // Sixteen large passes on trial (counter 15 to 30, then one more) bring smoothness back.
    EXPECT_EQ(States(std::string(14, 'L')), std::string(14, '3'));
    EXPECT_EQ(States("L"), "1");
    EXPECT_TRUE(Pass('L'));
    EXPECT_EQ(RedrawQualityNow().state, RedrawSmooth);
    // Slow passes on trial lose two each; at zero drawing is plain again.
    States("SS" + std::string(budget + 20, 'L'));
    ASSERT_EQ(RedrawQualityNow().state, RedrawPlainOnTrial);
    EXPECT_EQ(States("SSSSSSSS"), "33333332");
}

} // namespace
