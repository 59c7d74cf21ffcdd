// Trace fading: the channel step for every value and target, the fade of a real trace layer
// to the background in 160 steps, the intervals, the dither masks, and drawing into the layer.
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "platform/qt/canvas.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/trace_layer.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(TraceFade, EveryValueMovesTowardItsTargetWithoutPassingIt) {
    for (int levels : {256, 32}) {
        const int scale = 256 / levels, minimum = levels == 32 ? 1 : 4;
        for (int target = 0; target < 256; ++target)
            for (int v = 0; v < levels; ++v) {
                const int t = target / scale;
                const int next = PortFadeValue(v, target, kFadeWeight, levels);
                if (v == t) {
                    ASSERT_EQ(next, t);
                    continue;
                }
                // A sixteenth of the way, at least the minimum move, never past the target.
                const int d = t - v;
                ASSERT_EQ(d > 0 ? next - v : v - next,
                          std::min(std::abs(d), std::max(std::abs(d / 16), minimum)))
                    << levels << " " << v << " -> " << target;
            }
        // Every value arrives: within 40 steps on 256 levels (the fade cycles of a countdown).
        for (int target = 0; target < 256; target += 5)
            for (int v = 0; v < levels; ++v) {
                int x = v, steps = 0;
                while (x != target / scale && steps < 100) {
                    x = PortFadeValue(x, target, kFadeWeight, levels);
                    ++steps;
                }
                ASSERT_EQ(x, target / scale);
                ASSERT_LE(steps, levels == 256 ? 40 : 32);
            }
    }
}

TEST(TraceFade, PixelsOfEachDepthGoThroughTheTables) {
    PortBuildFadeTables(0x00FFFFFF, kFadeWeight); // white
    // 16 bits, 5-5-5: 0 moves one step on each channel; the top bit is kept.
    uint8_t p16[4] = {0x00, 0x80, 0xFF, 0x7F};
    PortFadePixels(p16, 2, 1, 16);
    const int first = p16[0] | p16[1] << 8, second = p16[2] | p16[3] << 8;
    EXPECT_EQ(first, 0x8000 | 1 | 1 << 5 | 1 << 10);
    EXPECT_EQ(second, 0x7FFF);
    // 32 bits: blue, green, red, the fourth byte untouched.
    uint8_t p32[4] = {0, 128, 250, 77};
    PortFadePixels(p32, 1, 1, 32);
    EXPECT_EQ(p32[0], PortFadeValue(0, 255, 16, 256));
    EXPECT_EQ(p32[1], PortFadeValue(128, 255, 16, 256));
    EXPECT_EQ(p32[2], 254);
    EXPECT_EQ(p32[3], 77);
    uint8_t p8[2] = {3, 4};
    PortFadePixels(p8, 2, 1, 8);
    EXPECT_EQ(p8[0], 3);
}

TEST(TraceFade, IntervalsBySetting) {
    SketchRecord* s = SketchCreate(0, nullptr);
    const std::pair<int, int> cases[] = {{16, 1}, {1, 8}, {0, 8}, {17, 1}, {30, 1}, {9, 4}};
    for (auto [setting, frames] : cases) {
        s->traceFading = setting;
        EXPECT_EQ(PortTraceFadeInterval(s), frames) << setting;
    }
    SketchDestroy(s);
}

TEST(TraceFade, EveryPixelPositionIsClearedByExactlyOneDitherMask) {
    PortBuildDitherMasks();
    const uint8_t* masks = PortDitherMasks();
    int owners[64] = {};
    for (int m = 0; m < 32; ++m) {
        int cleared = 0;
        for (int j = 0; j < 64; ++j)
            if (!(masks[(m / 2) * 16 + (j / 8) * 2 + m % 2] & (1u << (j % 8)))) {
                ++cleared;
                ++owners[j];
            }
        EXPECT_EQ(cleared, 2) << m;
    }
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(owners[j], 1) << j;
}

struct TraceCanvas : ::testing::Test {
    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
    ViewCanvasQt canvas;
    void SetUp() override {
        sketch = SketchCreate(0, nullptr);
        sketch->colors[7] = 0x00336699;
        sketch->visibleRect = {0, 0, 200, 100};
        previous = SketchSetCurrent(sketch);
        canvas.clientRect = {0, 0, 200, 100};
        PortBeginCanvas(&canvas);
        ASSERT_NE(canvas.trace, nullptr);
    }
    void TearDown() override {
        PortReleaseCanvasBuffers(&canvas, nullptr);
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }
};

TEST_F(TraceCanvas, ATraceFadesToTheBackgroundAndIsGoneAfter160Steps) {
    // A traced point drawn into the layer.
    int16_t code = 0;
    ObjectRecord* p = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
    PointSetPosition(p, 50, 40, 1, nullptr, 0);
    ObjUpdate(p, nullptr, 1);
    p->colour = 0x000000FF;
    PortDrawIntoTraceLayer(&canvas, p);
    EXPECT_EQ(canvas.fadeCountdown, kFadeCountdownTrueColour);
    ASSERT_LT(canvas.traceDirty.left, canvas.traceDirty.right);
    EXPECT_NE(canvas.trace->PixelAt(50, 40), 0x00336699u);
    for (int step = 1; step <= 160; ++step) {
        PortFadeTraceLayer(&canvas); // the countdown runs out as the 40th cycle starts
        if (step == 156) ASSERT_LT(canvas.traceDirty.left, canvas.traceDirty.right);
    }
    EXPECT_GE(canvas.traceDirty.left, canvas.traceDirty.right);
    EXPECT_EQ(canvas.fadeCountdown, 0);
    for (int y = 30; y < 50; ++y)
        for (int x = 40; x < 60; ++x)
            ASSERT_EQ(canvas.trace->PixelAt(x, y), 0x00336699u) << x << "," << y;
    // Nothing left to fade: a further step changes nothing.
    PortFadeTraceLayer(&canvas);
    EXPECT_EQ(canvas.fadeCountdown, 0);
    // Clearing leaves the "no traces" rectangle and the plain background.
    PortDrawIntoTraceLayer(&canvas, p);
    PortClearTraceLayer(&canvas);
    EXPECT_EQ(canvas.traceDirty, (ShortRect{32767, 32767, -32767, -32767}));
    EXPECT_EQ(canvas.trace->PixelAt(50, 40), 0x00336699u);
    ObjDestroy(p, 1, 1);
}

// On a screen of pixel ratio 2 the layer holds four pixels for each logical one: a fade step
// takes all four of every logical pixel of its band, as far as the plain layer's step goes.
TEST_F(TraceCanvas, AtPixelRatioTwoAFadeStepTakesEveryPixelOfItsBand) {
    DrawColour plain = 0;
    for (double ratio : {1.0, 2.0}) {
        canvas.pixelRatio = ratio;
        PortBeginCanvas(&canvas);
        ASSERT_EQ(canvas.trace->Image().width(), int(200 * ratio));
        canvas.trace->FillRect({10, 10, 100, 12}, 0x00000000);
        canvas.traceDirty = {10, 10, 100, 11};
        canvas.fadeCountdown = kFadeCountdownTrueColour;
        canvas.fadeStep = 0;
        PortFadeTraceLayer(&canvas);
        if (ratio == 1.0) {
            plain = canvas.trace->PixelAt(50, 11);
            continue;
        }
        // The band is the dirty rectangle widened by one: logical rows 9 to 12, columns 9 to 100.
        for (int y = 16; y < 26; ++y)
            for (int x = 14; x < 206; ++x) {
                const bool inTrace = y >= 20 && y < 24 && x >= 20 && x < 200;
                ASSERT_EQ(canvas.trace->PixelAt(x, y), inTrace ? plain : 0x00336699u)
                    << x << "," << y;
            }
    }
}

TEST_F(TraceCanvas, AFlatTraceFadesWholeOncePerCycle) {
    canvas.trace->FillRect({10, 10, 100, 12}, 0x00000000);
    canvas.traceDirty = {10, 10, 100, 11}; // widened by one: 4 rows, fewer than 4 per band
    canvas.fadeCountdown = kFadeCountdownTrueColour;
    PortFadeTraceLayer(&canvas);
    const DrawColour once = canvas.trace->PixelAt(50, 11);
    EXPECT_NE(once, 0u);
    for (int i = 0; i < 3; ++i)
        PortFadeTraceLayer(&canvas);
    EXPECT_EQ(canvas.trace->PixelAt(50, 11), once);
    PortFadeTraceLayer(&canvas);
    EXPECT_NE(canvas.trace->PixelAt(50, 11), once);
}

} // namespace
