// The drawing port's state: fonts and pens owned by saved states, the caches, text fit.
#include "tests/mfs/layout_fixture.h"

#include <cstring>

using namespace layout_test;

namespace {

using Port = LayoutTest;

// The style is compared with the one selected last, so a font is made only when something the font
// depends on has changed. Colour is not such a thing, weight is. Both fonts made here belong to
// the saved state and must be deleted by the restore.
TEST_F(Port, SameStyleTwiceMakesOneFontAndColourAloneMakesNone) {
    MfsPortCounts before = MfsPortGetCounts();
    MfsPortSave(&port);
    MfsSelectStyle(&port);
    MfsSelectStyle(&port);
    EXPECT_EQ(MfsPortGetCounts().fontsCreated - before.fontsCreated, 1);
    // Colour channels are stored plus one, so 256 stands for a full 255.
    port.style.attr[MfsStyleRed] = 256;
    MfsSelectStyle(&port);
    EXPECT_EQ(MfsPortGetCounts().fontsCreated - before.fontsCreated, 1);
    port.style.attr[MfsStyleWeight] = 2;
    MfsSelectStyle(&port);
    EXPECT_EQ(MfsPortGetCounts().fontsCreated - before.fontsCreated, 2);
    MfsPortRestore(&port);
    MfsPortCounts after = MfsPortGetCounts();
    EXPECT_EQ(after.fontsCreated - before.fontsCreated, after.fontsDeleted - before.fontsDeleted);
    EXPECT_EQ(after.stackEntries, 0);
    EXPECT_EQ(MfsStateLevel(), 0);
}

// Fonts and pens belong to the state that was current when they were made. The inner state adds a
// font and a pen to the stack, taking it from two entries to four; restoring takes off just those
// two and puts the outer font back into the device.
TEST_F(Port, InnerStatesDeleteWhatTheyMadeAndTheOuterFontComesBack) {
    MfsPushState(&port);
    PortPen* before = PortDeviceCurrentPen(device);
    MfsSelectStyle(&port);
    PortFont* outer = PortDeviceCurrentFont(device);
    MfsPortSave(&port);
    port.style.attr[MfsStyleSize] = 30;
    MfsSelectStyle(&port);
    MfsSelectPen(&port, 3, 1);
    EXPECT_NE(PortDeviceCurrentFont(device), outer);
    int entries = MfsPortGetCounts().stackEntries;
    EXPECT_EQ(entries, 4); // base font, outer font, inner font, pen
    MfsPortRestore(&port);
    EXPECT_EQ(PortDeviceCurrentFont(device), outer);
    EXPECT_EQ(MfsPortGetCounts().stackEntries, 2);
    // The inner style's font is gone: selecting that style again must make it anew rather
    // than take the outer font for it.
    int before30 = MfsPortGetCounts().fontsCreated;
    // port.style still holds size 30 here, because the restore brings back the device's objects
    // and not the style. That is why the select has to make a font, and why the base style is
    // assigned by hand further down.
    MfsPortSave(&port);
    MfsSelectStyle(&port);
    EXPECT_EQ(MfsPortGetCounts().fontsCreated, before30 + 1);
    MfsPortRestore(&port);
    // The outer style's font is in place again, so selecting it makes none.
    port.style = BaseStyle();
    int made = MfsPortGetCounts().fontsCreated;
    MfsSelectStyle(&port);
    EXPECT_EQ(MfsPortGetCounts().fontsCreated, made);
    // A pen made in the outer state has to go when that state is popped, and the device must get
    // back the pen it had before the push.
    MfsSelectPen(&port, 2, 1);
    MfsPopState(&port);
    EXPECT_EQ(PortDeviceCurrentPen(device), before);
    MfsPortCounts c = MfsPortGetCounts();
    EXPECT_EQ(c.fontsCreated, c.fontsDeleted);
    EXPECT_EQ(c.pensCreated, c.pensDeleted);
    EXPECT_EQ(c.stackEntries, 0);
}

// The arguments 2,1 and 1,2 count as the same width, so the second call finds the first pen. A new
// width or a changed colour channel makes another pen, which brings the count to three.
TEST_F(Port, PenCacheKeepsOnePenPerColourAndWidth) {
    MfsPushState(&port);
    int made = MfsPortGetCounts().pensCreated;
    MfsSelectPen(&port, 2, 1);
    MfsSelectPen(&port, 1, 2);
    EXPECT_EQ(MfsPortGetCounts().pensCreated - made, 1);
    MfsSelectPen(&port, 3, 1);
    EXPECT_EQ(MfsPortGetCounts().pensCreated - made, 2);
    port.style.attr[MfsStyleGreen] = 200;
    MfsSelectPen(&port, 3, 1);
    EXPECT_EQ(MfsPortGetCounts().pensCreated - made, 3);
    MfsPopState(&port);
}

// The side tells where the point lies from the caret found: 1 at or to the right of it, 0 to the
// left. With 8-pixel characters, distance 5 is nearer to the caret at 8 than to the one at 0, so
// the count is 1 and the side 0; distance 8 meets that caret and gives side 1.
TEST_F(Port, TextFitFindsTheNearestCaretPosition) {
    MfsPortSave(&port);
    MfsSelectStyle(&port);
    struct {
        int distance, count, side;
    } cases[] = {
        {100, 3, 1},            // beyond the run
        {0, 0, 1},   {4, 0, 1}, // the middle of the first character still counts before it
        {5, 1, 0},              // just past it
        {8, 1, 1},   {13, 2, 0},
    };
    for (auto c : cases) {
        int n = -1, side = -1;
        MfsTextFit("abc", 3, &port, c.distance, &n, &side);
        EXPECT_EQ(n, c.count) << c.distance;
        EXPECT_EQ(side, c.side) << c.distance;
    }
    // Long runs take their table from the heap.
    std::string longRun(300, 'a');
    int n = -1, side = -1;
    // The point is 5 pixels into the character that follows 150 others, past its middle, so the
    // nearest caret is 151 at pixel 1208, to the right of the point.
    MfsTextFit(longRun.data(), 300, &port, 8 * 150 + 5, &n, &side);
    EXPECT_EQ(n, 151);
    EXPECT_EQ(side, 0);
    MfsPortRestore(&port);
}

TEST_F(Port, MetricsAndWidthsComeFromTheMeasurer) {
    MfsPortSave(&port);
    port.style.attr[MfsStyleSize] = 20;
    MfsSelectStyle(&port);
    MfsMetrics m = MfsTextMetrics(&port);
    EXPECT_EQ(m.ascent, 15);
    EXPECT_EQ(m.descent, 4);
    // At size 20 a letter is 10 wide and a space 5: 10 + 10 + 5 + 10 = 35.
    EXPECT_EQ(MfsTextWidth(&port, "ab c", 4), 35);
    MfsPortRestore(&port);
}

// An upright caret is moved one pixel left at both ends. With slant the ends part: over a height
// of 20 the bottom goes to 8 and the top to 12. The points are changed in place, so they are set
// anew before the second call.
TEST_F(Port, SlantCaret) {
    ShortPoint top{10, 0}, bottom{10, 20};
    MfsStyle s = BaseStyle();
    MfsSlantCaret(&top, &bottom, &s);
    EXPECT_EQ(top.x, 9);
    EXPECT_EQ(bottom.x, 9);
    s.attr[MfsStyleSlant] = 2;
    top = {10, 0};
    bottom = {10, 20};
    MfsSlantCaret(&top, &bottom, &s);
    EXPECT_EQ(bottom.x, 8);
    EXPECT_EQ(top.x, 12);
}

TEST_F(Port, SelectionColourIsTheWindowColourDarkened) {
    uint32_t w = PortWindowColor(), c = 0;
    MfsSelectionColor(&c);
    for (int shift = 0; shift < 24; shift += 8) {
        int in = int((w >> shift) & 0xFF), out = int((c >> shift) & 0xFF);
        // The floor of 1 keeps a dark channel from wrapping below zero: 255 becomes 230, while 26
        // and 25 both give 1.
        EXPECT_EQ(out, in <= 25 ? 1 : in - 25);
    }
}

TEST_F(Port, StyleColourIsDimmedOnlyForADimmedObject) {
    MfsStyle s = BaseStyle();
    PortColorToRecord(0x000000FF, s.attr);
    EXPECT_EQ(MfsStyleColor(&s), 0x000000FFu);
    uint32_t palette[12];
    PortDefaultPalette(palette);
    int dummy = 0;
    // Level 10 mixes the colour and the background in equal parts out of 20. A background channel
    // of 192 with full red gives (1920 + 2550) / 20 = 223, the fraction dropped.
    PortSetDimLevel(10);
    PortSetDimmedObject(&dummy);
    uint32_t dimmed = MfsStyleColor(&s);
    // The dimmed object and the level outlive this test's locals, so both are cleared before
    // anything else asks for a colour.
    PortSetDimmedObject(nullptr);
    PortSetDimLevel(0);
    uint32_t bg = palette[7];
    EXPECT_EQ(dimmed & 0xFF, (10 * (bg & 0xFF) + 10 * 0xFF) / 20);
    EXPECT_EQ((dimmed >> 8) & 0xFF, (10 * ((bg >> 8) & 0xFF)) / 20);
    // No colour set stays "no colour".
    MfsStyle none = BaseStyle();
    none.attr[MfsStyleRed] = 0;
    EXPECT_EQ(MfsStyleColor(&none), kPortNoColor);
}

// In the entries for weight, italic and underline, 2 means on and 1 means off. Font numbers count
// from one, so font 1 is table entry 0, the same entry that a number out of range falls back to.
TEST(TextStyleFont, DescriptionFollowsTheStyle) {
    int16_t style[11] = {1, 12, 2, 2, 2, 0, 2, 1, 1, 1, 1};
    PortFontSpec spec;
    TextStyleToLogFont(style, &spec);
    EXPECT_EQ(spec.height, -10); // 12 one level down
    EXPECT_EQ(spec.weight, 700);
    EXPECT_EQ(spec.italic, 1);
    EXPECT_EQ(spec.underline, 1);
    EXPECT_EQ(spec.widthPercent, 80);
    char record[300];
    FontGetInfo(record, 0);
    EXPECT_STREQ(spec.face, record + 2);
    style[6] = 3;
    style[2] = style[3] = style[4] = 1;
    style[0] = 30000; // out of range: entry 0
    TextStyleToLogFont(style, &spec);
    EXPECT_EQ(spec.widthPercent, 125);
    EXPECT_EQ(spec.weight, 400);
    EXPECT_EQ(spec.italic, 0);
    EXPECT_STREQ(spec.face, record + 2);
    // The symbol font call also rewrites the description it is given, which is why charset and
    // face are read from spec afterwards. The caller owns the font and deletes it.
    PortFont* f = TextStyleCreateSymbolFont(style, &spec);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(spec.charset, PortCharsetSymbol);
    EXPECT_STREQ(spec.face, PortSymbolFontFace());
    PortFontDelete(f);
}

// A record keeps each channel plus one, lowest byte of the colour first, so that 0 is free to mean
// no colour. A 0 in the first channel is enough for that, even with the other two still set. The
// three-byte form holds the plain values without the offset.
TEST(ColourRecords, ConvertBothWays) {
    int16_t style[11] = {};
    PortColorToRecord(0x00336699, style);
    EXPECT_EQ(style[7], 0x99 + 1);
    EXPECT_EQ(style[8], 0x66 + 1);
    EXPECT_EQ(style[9], 0x33 + 1);
    uint32_t c = 0;
    PortRecordToColor(style, &c);
    EXPECT_EQ(c, 0x00336699u);
    style[7] = 0;
    PortRecordToColor(style, &c);
    EXPECT_EQ(c, kPortNoColor);
    uint8_t bytes[3];
    PortColorToBytes(bytes, 0x00336699);
    EXPECT_EQ(bytes[0], 0x99);
    EXPECT_EQ(bytes[2], 0x33);
    PortColorFromBytes(&c, bytes);
    EXPECT_EQ(c, 0x00336699u);
}

} // namespace
