// Colours from parameter values, colouring the selection with the category defaults, the fade
// of hidden and shown objects on a fake clock, and the stored custom colours.
#include "engine/core/idle.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/interaction/color_select.h"
#include "engine/objects/param_color.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << '(' << c.r << ',' << c.g << ',' << c.b << ')';
}
Rgb Bytes(const uint8_t b[3]) { return {b[0], b[1], b[2]}; }

TEST(ParamColorTest, NormalisationOfEachRepeatMode) {
    struct Case {
        double value;
        int repeat;
        double fraction;
    } cases[] = {
        {1.5, ColorRepeatNone, 1}, {-0.5, ColorRepeatNone, 0},       {0.25, ColorRepeatNone, 0.25},
        {1, ColorRepeatNone, 1},   {1.25, ColorRepeatOneWay, 0.25},  {1, ColorRepeatOneWay, 1},
        {2, ColorRepeatOneWay, 0}, {-0.25, ColorRepeatOneWay, 0.75}, {1.25, ColorRepeatBoth, 0.75},
        {2, ColorRepeatBoth, 0},   {-0.25, ColorRepeatBoth, 0.25},   {3, ColorRepeatBoth, 1},
    };
    for (const Case& k : cases) {
        double f = -1;
        EXPECT_TRUE(ColorParamNormalize(k.value, 0, 1, k.repeat, &f));
        EXPECT_DOUBLE_EQ(f, k.fraction) << k.value << " repeat " << k.repeat;
    }
    // A domain of its own scale, and an empty one.
    double f = -1;
    EXPECT_TRUE(ColorParamNormalize(15, 10, 30, ColorRepeatNone, &f));
    EXPECT_DOUBLE_EQ(f, 0.25);
    EXPECT_FALSE(ColorParamNormalize(1, 2, 2, ColorRepeatBoth, &f));
    EXPECT_EQ(f, 0);
    EXPECT_FALSE(ColorParamNormalize(NAN, 0, 1, ColorRepeatBoth, &f));
}

TEST(ParamColorTest, SpectrumAndGrey) {
    struct Case {
        double value;
        int spectrum;
        Rgb rgb;
    } cases[] = {
        {0, 1, {233, 0, 255}},     // violet
        {1, 1, {255, 0, 0}},       // red, intensity (7800 - 6750) * 0.000875 + 0.3 > 1
        {0.5, 1, {69, 249, 0}},    // w = 5300: green turning to red
        {0.25, 1, {0, 111, 239}},  // w = 4575: blue turning to green
        {0.5, 0, {127, 127, 127}}, // grey truncates
        {1, 0, {255, 255, 255}},   {-3, 0, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        uint8_t rgb[3];
        ColorFromSpectrum(k.value, 0, 1, ColorRepeatNone, k.spectrum, rgb);
        EXPECT_EQ(Bytes(rgb), k.rgb) << k.value << " spectrum " << k.spectrum;
    }
}

// Three values: red, green, blue as they are, and hue, saturation, value as the usual
// conversion gives them (hue 1 falls into the last sextant).
TEST(ParamColorTest, RedGreenBlueAndHueSaturationValue) {
    struct Case {
        double a, b, c;
        int rgbFlag;
        Rgb rgb;
    } cases[] = {
        {0.5, 0.25, 1, 1, {127, 63, 255}}, {1, 1, 1, 0, {255, 0, 255}},
        {0, 1, 1, 0, {255, 0, 0}},         {1.0 / 3, 1, 1, 0, {0, 255, 0}},
        {0.5, 0.5, 1, 0, {127, 255, 255}}, {0.75, 1, 0.5, 0, {63, 0, 127}},
        {0.3, 0, 0.5, 0, {127, 127, 127}},
    };
    for (const Case& k : cases) {
        uint8_t rgb[3];
        ColorFromThreeParams(k.a, k.b, k.c, 0, 1, ColorRepeatNone, k.rgbFlag, rgb);
        EXPECT_EQ(Bytes(rgb), k.rgb) << k.a << ' ' << k.b << ' ' << k.c;
    }
}

class ColorSelectTest : public objtest::ObjectsTest {};

// Colouring two points and a circle: the point and circle defaults follow only when the
// sketch asks for it and the command does not keep them.
TEST_F(ColorSelectTest, DefaultsFollowByPreferenceAndKeepSwitch) {
    for (int preference : {0, 1})
        for (int keep : {0, 1}) {
            SCOPED_TRACE(preference * 10 + keep);
            ObjectRecord* p = Free(10, 10);
            ObjectRecord* q = Free(100, 10);
            ObjectRecord* circle = Make(ProdCircleByPoint, {p, q});
            ObjectRecord* line = Make(ProdLine, {p, q});
            sketch->updateColors = preference;
            const uint32_t points = sketch->colors[0], circles = sketch->colors[2],
                           lines = sketch->colors[1];
            SelClear();
            SelAdd(p);
            SelAdd(q);
            SelAdd(circle);
            const uint32_t colour = 0x123456;
            SelSetColor(colour, keep);
            for (ObjectRecord* o : {p, q, circle})
                EXPECT_EQ(o->colour, colour);
            EXPECT_NE(line->colour, colour);
            const bool follow = preference && !keep;
            EXPECT_EQ(sketch->colors[0], follow ? colour : points);
            EXPECT_EQ(sketch->colors[2], follow ? colour : circles);
            EXPECT_EQ(sketch->colors[1], lines);
            sketch->colors[0] = points;
            sketch->colors[2] = circles;
        }
}

// A measurement's value text takes the colour with the object; the chooser offers the selection's
// colour and applies the one chosen.
TEST_F(ColorSelectTest, TheChooserColoursTheSelectionAndItsTexts) {
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* q = Free(100, 10);
    ObjectRecord* d = Make(ProdMeasureDistance, {p, q});
    SelAdd(d);
    PortDialogAnswer answer;
    answer.ok = true;
    answer.text = "#00ff80";
    PortQueueDialogAnswer(answer);
    EXPECT_EQ(CmdChooseColor(1), 1);
    const uint32_t chosen = 0x80FF00; // 0x00BBGGRR
    EXPECT_EQ(d->colour, chosen);
    uint32_t text = 0;
    PortRecordToColor(ObjTextStyle(d), &text);
    EXPECT_EQ(text, chosen);
    EXPECT_EQ(p->colour == chosen, false);
    // Cancelled: nothing changes.
    PortQueueDialogAnswer(PortDialogAnswer{});
    EXPECT_EQ(CmdChooseColor(1), 0);
    EXPECT_EQ(d->colour, chosen);
    PortTakeRecordedPrompts();
}

TEST(ColorListTest, StoredFormIsCountedAndCut) {
    uint8_t stored[4 + 4 * 20] = {};
    stored[0] = 20;
    for (int i = 0; i < 20; ++i) {
        stored[4 + 4 * i] = uint8_t(i);
        stored[5 + 4 * i] = 0x80;
        stored[7 + 4 * i] = 0xEE; // not used
    }
    ColorList* list = ColorListFromStored(stored, sizeof stored);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 16);
    EXPECT_EQ(list->colours[3], 0x008003u);
    uint8_t out[4 + 4 * 16];
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(ColorListToStored(list, out), 68u);
    EXPECT_EQ(ColorListToStored(list, nullptr), 68u);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[4 + 4 * 3], 3);
    EXPECT_EQ(out[7 + 4 * 3], 0x55); // left as it was
    ColorList* copy = ColorListCopy(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, list, sizeof *list), 0);
    MemFree(copy);
    MemFree(list);
    EXPECT_EQ(ColorListCopy(nullptr), nullptr);
    // A count of 0 is no list; a chunk shorter than its count holds only what is there.
    stored[0] = 0;
    EXPECT_EQ(ColorListFromStored(stored, sizeof stored), nullptr);
    stored[0] = 16;
    list = ColorListFromStored(stored, 4 + 4 * 5 + 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 5);
    MemFree(list);
    EXPECT_EQ(ColorListFromStored(stored, 3), nullptr);
}

// The fade on a fake clock: an idle task of the test sees every level and lets painting take
// as long as the case says.
uint64_t gNow = 0;
int gPaintMs = 0;
std::vector<int> gLevels;
std::vector<ObjectRecord*>* gDelete = nullptr;
uint64_t FakeNow() { return ++gNow; } // time passes with every look at the clock

int Watch(IdleTask*, int) {
    gLevels.push_back(PortGetDimLevel());
    gNow += uint64_t(gPaintMs);
    if (gDelete && !gDelete->empty()) {
        ObjDestroy(gDelete->back(), 1, 1);
        gDelete->pop_back();
    }
    return 1;
}

class BlinkTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        PortSetClockSource(FakeNow);
        gLevels.clear();
        gPaintMs = 0;
        IdleTaskAdd(&watch, Watch, 0);
    }
    void TearDown() override {
        IdleTaskRemove(&watch);
        PortSetClockSource(nullptr);
        gDelete = nullptr;
        ObjectsTest::TearDown();
    }
    IdleTask watch;
};

TEST_F(BlinkTest, LevelsOfEachModeFastAndSlow) {
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* q = Free(50, 10);
    struct Case {
        int mode, paintMs;
        std::vector<int> levels;
    } cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {1, 0, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {2, 0, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {3, 0, {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {7, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        // Painting slower than a frame: the steps grow so the fade ends sooner.
        {0, 40, {1, 3, 6, 10, 15}},
        {3, 40, {20, 18, 15, 11, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode * 100 + k.paintMs);
        gLevels.clear();
        gPaintMs = k.paintMs;
        p->chain = q;
        q->chain = nullptr;
        ObjectsBlink(p, k.mode, 0);
        EXPECT_EQ(gLevels, k.levels);
        EXPECT_EQ(p->chain, q);
        EXPECT_EQ(q->chain, nullptr);
        EXPECT_EQ(p->highlight & kObjDimmed, 0);
        EXPECT_EQ(PortGetDimLevel(), 0);
    }
}

// Idle work may delete an object of the fade: the fade goes on without it.
TEST_F(BlinkTest, AnObjectDeletedMeanwhileIsLeftAlone) {
    ObjectRecord* p = Free(10, 10);
    ObjectRecord* q = Free(50, 10);
    std::vector<ObjectRecord*> doomed = {q};
    gDelete = &doomed;
    p->chain = q;
    q->chain = nullptr;
    ObjectsBlink(p, 0, 0);
    EXPECT_TRUE(doomed.empty());
    EXPECT_EQ(p->chain, nullptr);
    EXPECT_EQ(p->highlight & kObjDimmed, 0);
    EXPECT_EQ(gLevels.size(), 20u);
}

} // namespace
