// The drawing interface on images, colours, dimming, pens and hatches, and the view canvas.
#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/redraw_quality.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/canvas.h"
#include "platform/qt/draw_gp.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/draw_ui_fonts.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/unattended.h"
#include "tests/support/engine_env.h"
#include "tests/support/pixel_blocks.h"
#include "tests/support/restore.h"
#include "tests/support/shell_stand_in.h"

#include <QColorDialog>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace {

// Red is in the lowest byte and blue in the highest, so 0x0000FF is red and 0xFF0000 is blue.
constexpr DrawColour kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kBlue = 0xFF0000;

// Makes a new sketch current for as long as the scope lives. Slot 6 of its colours is the
// selection colour and slot 7 the background, which the dimming, pen and erasing code reads from
// the current sketch. Scopes must end in the reverse order of their creation, since each puts back
// the sketch it found.
struct SketchScope {
    SketchRecord* sketch;
    SketchRecord* previous;
    explicit SketchScope(DrawColour background = kWhite, DrawColour selection = 0xFF00FF) {
        sketch = SketchCreate(0, nullptr);
        sketch->colors[6] = selection;
        sketch->colors[7] = background;
        previous = SketchSetCurrent(sketch);
    }
    ~SketchScope() {
        // The earlier sketch becomes current first, so that the current one is not a destroyed
        // sketch at any moment.
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }
};

// ---- the image back end ----------------------------------------------------------------------

TEST(ImageDevice, EllipseCoversTheBoxWithoutItsRightAndBottomEdges) {
    ImageDevice d(40, 40);
    d.SelectPen({PenSolid, 0, kBlack});
    d.SelectBrush({BrushSolid, kRed});
    // The box spans columns 9 to 13 and rows 18 to 22, with its centre at (11, 20). Column 14 and
    // row 23 are its excluded edges and stay white.
    d.Ellipse(9, 18, 14, 23);
    EXPECT_EQ(d.PixelAt(11, 20), kRed);
    EXPECT_EQ(d.PixelAt(9, 20), kBlack);
    EXPECT_EQ(d.PixelAt(13, 20), kBlack);
    EXPECT_EQ(d.PixelAt(11, 18), kBlack);
    EXPECT_EQ(d.PixelAt(11, 22), kBlack);
    EXPECT_EQ(d.PixelAt(8, 20), kWhite);
    EXPECT_EQ(d.PixelAt(14, 20), kWhite);
    EXPECT_EQ(d.PixelAt(11, 23), kWhite);
}

TEST(ImageDevice, PolylineLeavesOutItsLastPixelAndHonoursTheOrigin) {
    ImageDevice d(40, 40);
    // The origin is subtracted from what is drawn: (110, 210) lands on pixel (10, 10) and the end
    // (120, 210) on (20, 10), which is left out. PixelAt takes the image's own pixels, without the
    // origin.
    d.SetWindowOrigin(100, 200);
    d.SelectPen({PenSolid, 0, kBlue});
    DrawPoint line[2] = {{110, 210}, {120, 210}};
    d.Polyline(line, 2);
    EXPECT_EQ(d.PixelAt(10, 10), kBlue);
    EXPECT_EQ(d.PixelAt(19, 10), kBlue);
    EXPECT_EQ(d.PixelAt(20, 10), kWhite);
    EXPECT_EQ(d.PixelAt(9, 10), kWhite);
}

TEST(ImageDevice, DottedPenLeavesGaps) {
    ImageDevice d(60, 10);
    d.SelectPen({PenDot, 0, kBlack});
    DrawPoint line[2] = {{0, 5}, {60, 5}};
    d.Polyline(line, 2);
    int on = 0;
    for (int x = 0; x < 60; ++x)
        on += d.PixelAt(x, 5) == kBlack;
    // The bounds ask for roughly half of the 60 pixels to be ink, without fixing the exact pattern
    // of dots.
    EXPECT_GT(on, 20);
    EXPECT_LT(on, 40);
}

TEST(ImageDevice, BinaryRasterOperationsCombineWithTheDestination) {
    struct Case {
        int rop;
        DrawColour under, pen, expected;
    } cases[] = {
        {RopMaskPen, 0x00FFFF, 0xFFFF00, 0x00FF00},     // yellow and cyan: green
        {RopMergePen, 0x0000FF, 0xFF0000, 0xFF00FF},    // red or blue: magenta
        {RopNotXorPen, 0x0000FF, 0x000000, 0xFFFF00},   // not (black xor red): cyan
        {RopMergeNotPen, 0x000000, 0xFFFF00, 0x0000FF}, // black or not cyan: red
        {RopCopyPen, 0x00FFFF, 0x123456, 0x123456},
    };
    for (const Case& c : cases) {
        ImageDevice d(10, 10);
        // The colour underneath goes down before the raster operation is set, so that it arrives
        // unchanged.
        d.FillRect({0, 0, 10, 10}, c.under);
        d.SetRop2(c.rop);
        // Without an outline the rectangle is pure brush, which shows that the operation applies
        // to fills as well as to pens.
        d.SelectPen({PenNull, 0, 0});
        d.SelectBrush({BrushSolid, c.pen});
        d.Rectangle(0, 0, 10, 10);
        EXPECT_EQ(d.PixelAt(5, 5), c.expected) << "rop " << c.rop;
    }
}

TEST(ImageDevice, SaveAndRestoreBringBackPenBrushAndRop) {
    ImageDevice d(10, 10);
    d.SelectPen({PenSolid, 3, kRed});
    int depth = d.Save();
    d.SelectPen({PenDot, 0, kBlue});
    d.SetRop2(RopMaskPen);
    d.Save();
    d.SelectBrush({BrushHollow, 0});
    // Going back to the first depth undoes the second save too. The hollow brush, selected after
    // that second save, is therefore gone along with the dotted pen and the mask operation.
    d.Restore(depth);
    EXPECT_EQ(d.CurrentPen().colour, kRed);
    EXPECT_EQ(d.CurrentPen().width, 3);
    // The test selected neither an operation nor a brush before saving, so these two are the
    // defaults of a new device.
    EXPECT_EQ(d.Rop2(), RopCopyPen);
    EXPECT_EQ(d.CurrentBrush().style, BrushSolid);
}

TEST(ImageDevice, ScrollMovesPixels) {
    ImageDevice d(20, 20);
    d.FillRect({5, 5, 6, 6}, kRed);
    // The red pixel moves from (5, 5) to (5 + 3, 5 - 2) = (8, 3), and its old place takes the
    // white of (2, 7).
    d.ScrollPixels(3, -2);
    EXPECT_EQ(d.PixelAt(8, 3), kRed);
    EXPECT_EQ(d.PixelAt(5, 5), kWhite);
}

// On a screen of pixel ratio 2 the device draws in logical units at the screen's resolution:
// what lies on the logical grid (fills, thin outlines, copies, scrolls) is exactly the plain
// picture with each pixel made 2 x 2, and the hatch keeps its logical size.
TEST(ImageDevice, AtPixelRatioTwoTheLogicalGridIsDrawnAtTheScreensResolution) {
    // Draws the same logical picture at either ratio. The result is a deep copy because the device
    // that owns the image ends with the call.
    auto draw = [](double ratio) {
        ImageDevice source(30, 20, ratio);
        source.FillRect({0, 0, 30, 20}, kBlue);
        source.FillRect({5, 5, 9, 8}, kRed);
        ImageDevice d(60, 40, ratio);
        // Logical (-3, 2) is now the top left pixel, so the white fill from (-3, 2) to (57, 42)
        // covers exactly the 60 x 40 device.
        d.SetWindowOrigin(-3, 2);
        d.FillRect({-3, 2, 57, 42}, kWhite);
        d.FillRect({2, 4, 13, 9}, kRed);
        d.SelectPen({PenSolid, 0, kBlack});
        d.SelectBrush({BrushHollow, 0});
        d.Rectangle(20, 10, 31, 17);
        d.SelectBrush({BrushSolid, kBlue});
        d.Rectangle(35, 20, 41, 36);
        d.CopyFrom(source, {0, 25, 20, 35});
        d.ScrollPixels(3, -2);
        return d.Image().copy();
    };
    const QImage plain = draw(1.0), dense = draw(2.0);
    ASSERT_EQ(dense.size(), QSize(120, 80));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    // The fast transformation takes the nearest pixel without blending, so each plain pixel
    // becomes a block of four equal ones. A smooth one would mix colours at the edges and the
    // comparison would fail.
    QImage doubled = plain.scaled(120, 80, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    doubled.setDevicePixelRatio(2.0);
    EXPECT_EQ(dense, doubled);
}

// A thin line at ratio 2 is a logical pixel wide, two of the screen's pixels, with crisp edges;
// an anti-aliased slanted one is drawn from its geometry, not as 2 x 2 blocks.
TEST(ImageDevice, AtPixelRatioTwoThinLinesAreTwoPixelsWideAndSmooth) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        ImageDevice d(60, 60, 2.0);
        if (smooth) {
            d.AaLine({5, 10}, {55, 10}, 1.0f, kBlack, false, true);
            d.AaLine({5, 20}, {45, 60}, 1.0f, kBlack, false, true);
        } else {
            d.SelectPen({PenSolid, 0, kBlack});
            // Both ways of drawing use the same two lines, so the checks below serve for either.
            const DrawPoint flat[2] = {{5, 10}, {55, 10}}, slant[2] = {{5, 20}, {45, 60}};
            d.Polyline(flat, 2);
            d.Polyline(slant, 2);
        }
        // Across the flat one at x = 30: image rows 20 and 21, all ink, white either side.
        for (int y = 16; y < 26; ++y)
            EXPECT_EQ(d.PixelAt(60, y), y == 20 || y == 21 ? kBlack : kWhite) << y;
        // Along the slanted one: blocks of 2 x 2 with their pixels unlike each other.
        const PixelBlocks blocks = CountPixelBlocks(d.Image(), QRect(10, 40, 80, 80));
        EXPECT_GT(blocks.inked, 30);
        EXPECT_GT(blocks.mixed, blocks.inked / 2);
    }
}

// The hatch of interiors keeps its 8 logical pixels at pixel ratio 2, plain and anti-aliased,
// its diagonals drawn at the screen's resolution rather than in blocks of 2 x 2.
TEST(ImageDevice, AtPixelRatioTwoTheHatchKeepsItsLogicalSize) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        ImageDevice d(40, 40, 2.0);
        if (smooth) {
            // The ellipse is so large that the whole device lies inside it. No curved edge can
            // then disturb the repeat that is checked below.
            d.AaFillEllipse(-40, -40, 120, 120, true, kBlack, kRed, false);
        } else {
            // An outline along the border would break the repeat of the hatch, so there is none.
            d.SelectPen({PenNull, 0, 0});
            d.SelectBrush({BrushDiagCross, kBlack});
            d.Rectangle(0, 0, 40, 40);
        }
        const QImage& image = d.Image();
        int ink = 0;
        bool halfPeriod = true; // 8 of the image's pixels: the cross at half its size
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                // QImage gives pixels with alpha in the top byte, so opaque black is 0xFF000000
                // here, while PixelAt answers without alpha.
                ink += image.pixel(x, y) == 0xFF000000u;
                halfPeriod = halfPeriod && image.pixel(x, y) == image.pixel(x + 8, y);
                // Eight logical pixels are 16 image pixels. With x below 48 the farthest pixel
                // read is 63, well inside the image's 80.
                ASSERT_EQ(image.pixel(x, y), image.pixel(x + 16, y)) << x << "," << y;
                ASSERT_EQ(image.pixel(x, y), image.pixel(x, y + 16)) << x << "," << y;
            }
        EXPECT_FALSE(halfPeriod);
        // Of the 2304 pixels looked at, between 288 and 1152 must be ink. This rules out an empty
        // hatch as well as a nearly solid one.
        EXPECT_GT(ink, 48 * 48 / 8);
        EXPECT_LT(ink, 48 * 48 / 2);
        // The gaps keep what is under them: white, or the fill's own colour.
        EXPECT_EQ(d.PixelAt(8, 1), smooth ? kRed : kWhite);
        // Reduces the copy to black ink on white, so the block count sees the cross alone and not
        // the red fill or its in-between shades.
        QImage cross = image.copy(0, 0, 48, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (cross.pixel(x, y) != 0xFF000000u) cross.setPixel(x, y, 0xFFFFFFFFu);
        const PixelBlocks blocks = CountPixelBlocks(cross, QRect(0, 0, 48, 48));
        EXPECT_GT(blocks.mixed, blocks.inked / 2);
    }
}

// ---- anti-aliased back end -------------------------------------------------------------------

TEST(AntiAliasing, QualityIsClampedAndBelowHalfDrawsWithoutSmoothing) {
    PortGpStartup();
    // The setter returns the quality in force after clamping to the range 0 to 1, not the value
    // passed in.
    EXPECT_FLOAT_EQ(PortGpSetQuality(1.7f), 1.0f);
    EXPECT_FLOAT_EQ(PortGpQuality(), 1.0f);
    PortGpSetQuality(-2.0f);
    EXPECT_FLOAT_EQ(PortGpQuality(), 0.0f);

    // Counts the different colours a slanted black line leaves on white. Two means hard pixels,
    // more means that edges were blended.
    auto greys = [](float quality) {
        PortGpSetQuality(quality);
        ImageDevice d(40, 40);
        PortGpContext* gp = PortGpBegin(&d);
        // The ends lie between pixels and the line is neither level nor upright, so smoothing has
        // partly covered pixels to shade.
        EXPECT_TRUE(PortGpDrawLine(gp, 2.3, 3.1, 37.7, 31.4, 1.0f, kBlack, false));
        PortGpEnd(gp);
        std::set<DrawColour> seen;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                seen.insert(d.PixelAt(x, y));
        return seen.size();
    };
    EXPECT_EQ(greys(0.3f), 2u); // black and white only
    EXPECT_GT(greys(1.0f), 2u);
    // The quality is shared by everything that draws, so it goes back to full for the tests that
    // follow.
    PortGpSetQuality(1.0f);
}

TEST(AntiAliasing, OperationsFailWithoutContextOrWhenUnavailable) {
    PortGpStartup();
    EXPECT_FALSE(PortGpDrawLine(nullptr, 0, 0, 1, 1, 1.0f, 0, false));
    ImageDevice d(10, 10);
    PortGpShutdown();
    EXPECT_EQ(PortGpBegin(&d), nullptr);
    // A context built by hand names a valid device, yet drawing must still be refused while the
    // back end is shut down. A non-null context is therefore not enough for success.
    PortGpContext stale{&d, 0};
    EXPECT_FALSE(PortGpFillRect(&stale, 0, 0, 5, 5, kRed));
    PortGpStartup();
}

// ---- colours ---------------------------------------------------------------------------------

TEST(Colours, HueSaturationLightnessOnTheScaleOf240) {
    // Hue and saturation as HSV, lightness as HLS, times 240.
    struct Case {
        // Results are cut down, not rounded. For (100, 50, 25) the hue is 20 of 360 degrees, 13.3
        // on this scale, giving 13. Saturation is 75 / 100 of 240 = 180, and lightness is 125 /
        // 510 of 240 = 58.8, giving 58. Greys have hue and saturation 0.
        int r, g, b, h, s, l;
    } cases[] = {
        {255, 0, 0, 0, 240, 120},     {0, 255, 0, 80, 240, 120},    {0, 0, 255, 160, 240, 120},
        {255, 0, 255, 200, 240, 120}, {0, 255, 255, 120, 240, 120}, {128, 128, 128, 0, 0, 120},
        {0, 0, 0, 0, 0, 0},           {255, 128, 0, 20, 240, 120},  {192, 192, 192, 0, 0, 180},
        {100, 50, 25, 13, 180, 58},
    };
    for (const Case& c : cases) {
        int h, s, l;
        PortRgbToHls(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(l, c.l) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Colours, HighlightChoiceAgainstBackgroundAndSelection) {
    struct Case {
        // The contrast colour depends on the sum of the background's three bytes: 0x808080 gives
        // 384 and so black, while pure red gives 255 and so white.
        DrawColour background, selection, highlight, contrast;
    } cases[] = {
        {kWhite, 0xFF00FF, 0xFFFF00, kBlack},   // red scores 30, cyan 25
        {0x808080, 0x808080, 0x0000FF, kBlack}, // greys count for nothing: red
        {0x0000FF, 0xFF00FF, 0xFFFF00, kWhite}, // red background: cyan
        {kBlack, 0xFF00FF, 0xFFFF00, kWhite},
    };
    for (const Case& c : cases) {
        SketchScope s(c.background, c.selection);
        ViewCanvasQt canvas;
        PortPickHighlightColor(s.sketch, &canvas);
        EXPECT_EQ(canvas.highlightColor, c.highlight) << std::hex << c.background;
        EXPECT_EQ(canvas.contrastColor, c.contrast) << std::hex << c.background;
    }
    // The contrast threshold is 288, not the 256 of dark backgrounds.
    SketchScope s(0x5F5F5F);
    ViewCanvasQt canvas;
    PortPickHighlightColor(s.sketch, &canvas);
    EXPECT_EQ(canvas.contrastColor, kWhite); // 3 * 95 = 285 < 288
    // The same sum of 285 is not below 256, so this background counts as light here although its
    // contrast colour is white.
    EXPECT_FALSE(ColourIsDark(0x5F5F5F));
}

TEST(Colours, BytesCustomColoursAndSameColour) {
    uint8_t bytes[3] = {0x12, 0x34, 0x56};
    uint32_t c;
    // The bytes are in the order red, green, blue, with the first going lowest: 0x12, 0x34, 0x56
    // become 0x563412.
    PortColorFromBytes(&c, bytes);
    EXPECT_EQ(c, 0x563412u);
    uint8_t back[3];
    // The top byte is no part of the colour. It is dropped here, and the comparison below ignores
    // it too.
    PortColorToBytes(back, 0xFF563412);
    EXPECT_EQ(back[0], 0x12);
    EXPECT_EQ(back[2], 0x56);
    EXPECT_TRUE(PortSameColor(0xFF123456, 0x00123456));
    EXPECT_FALSE(PortSameColor(0x123456, 0x123457));

    // Start-up installed the built-in custom colours.
    const ColorList* started = PortGetCustomColors();
    ASSERT_NE(started, nullptr);
    ColorList* list = PortNewCustomColors();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(started->count, list->count);
    EXPECT_EQ(std::memcmp(started->colours, list->colours, sizeof list->colours), 0);
    EXPECT_EQ(list->count, 16);
    EXPECT_EQ(list->colours[2], 0x0080FFu); // orange
    EXPECT_EQ(list->colours[15], 0x808080u);
    PortSetCustomColors(list);
    // The pointers are equal, so the list itself is installed rather than a copy. It must outlive
    // this test and is not freed here.
    EXPECT_EQ(PortGetCustomColors(), list);
    // 0x0080FF read from its lowest byte is red 255, green 128, blue 0, the order in which QColor
    // takes them.
    EXPECT_EQ(QColorDialog::customColor(2), QColor(255, 128, 0)); // what the chooser offers
    EXPECT_EQ(QColorDialog::customColor(8), QColor(0x8A, 0x66, 0xD9));
    ColorList copy{};
    // Asking for 40 colours yields the 16 that the source holds, and the count of the copy says
    // so.
    PortCopyCustomColors(list, &copy, 40);
    EXPECT_EQ(copy.count, 16);
    EXPECT_EQ(copy.colours[8], 0xD9668Au);
    // The new list stays installed in place of the one start-up made, with the same colours.
}

TEST(Colours, BlendTowardBackgroundAndContrast) {
    struct Case {
        DrawColour background;
        // The weight is the share of the original colour out of 256: 256 keeps it and 0 gives the
        // background. Red on white at 128 keeps red at 255, while green and blue become 255 * 128
        // / 256 = 127, cut down.
        int weight;
        bool contrast;
        DrawColour in, out;
    } cases[] = {
        {kWhite, 128, true, kRed, 0x7F7FFF},     // (255, 127, 127)
        {kBlack, 128, true, kRed, 0x00007F},     // (127, 0, 0)
        {0x00FFFF, 128, false, kBlue, 0x7F7F7F}, // halfway to yellow
        {kWhite, 256, false, 0x123456, 0x123456}, {0x204060, 0, false, 0x123456, 0x204060},
    };
    for (const Case& c : cases) {
        SketchScope s(c.background);
        uint8_t rgb[3];
        PortColorToBytes(rgb, c.in);
        PortBlendTowardBackground(rgb, c.weight, c.contrast);
        uint32_t out;
        PortColorFromBytes(&out, rgb);
        EXPECT_EQ(out, c.out) << std::hex << c.background << " " << c.in;
    }
}

// ---- dimming, pens and hatches ---------------------------------------------------------------

TEST(Pens, DimLevelsMixTowardTheBackground) {
    SketchScope s(kWhite);
    struct Case {
        // The level counts in twentieths of the way to the background: 0 leaves the colour alone
        // and 20 replaces it. Red at level 10 on white gets 255 * 10 / 20 = 127 in green and blue.
        int level;
        DrawColour in, out;
    } cases[] = {
        {10, kRed, 0x7F7FFF}, {20, kRed, kWhite},     {20, 0x123456, kWhite},
        {0, kRed, kRed},      {15, kBlack, 0xBFBFBF}, // (15 * 255) / 20 = 191
    };
    for (const Case& c : cases) {
        PortSetDimLevel(c.level);
        EXPECT_EQ(DimTowardBackground(c.in), c.out) << c.level;
    }
    // The level is one setting for all drawing, so leaving it raised would dim the colours of
    // later tests.
    PortSetDimLevel(0);
}

TEST(Pens, TextsOfDimmedObjectsDimAtTheRenderersLevel) {
    SketchScope s(kWhite);
    PortSetDimLevel(20);
    uint32_t text = 0x123456;
    // This form changes the colour in place, where the one used above returns the mixed colour.
    DimTowardBackground(&text); // the text port's rule
    EXPECT_NE(text, 0x123456u);
    PortSetDimLevel(0);
    text = 0x123456;
    DimTowardBackground(&text);
    EXPECT_EQ(text, 0x123456u);
}

TEST(Pens, TraceCopiesHalfwayToContrastOnlyWithFadingOff) {
    ViewCanvasQt canvas;
    {
        SketchScope s(kWhite);
        EXPECT_EQ(ObjectStrokeColor(&canvas, kRed, DisplayTraceCopy, true), 0x7F7FFFu);
        EXPECT_EQ(ObjectStrokeColor(&canvas, kRed, DisplayTraceCopy, false), kRed);
        // With fading on, a trace copy keeps its own colour, because the halfway mix applies just
        // while this is 0.
        s.sketch->traceFading = 4;
        EXPECT_EQ(ObjectStrokeColor(&canvas, kRed, DisplayTraceCopy, true), kRed);
    }
    SketchScope s(kBlack);
    EXPECT_EQ(ObjectStrokeColor(&canvas, kRed, DisplayTraceCopy, true), 0x00007Fu);
    canvas.highlightColor = 0xFFFF00;
    // Highlighting wins over dimming: the object gets the canvas's highlight colour unmixed.
    EXPECT_EQ(ObjectStrokeColor(&canvas, kRed, DisplayHighlighted | DisplayDimmed, true),
              0xFFFF00u);
}

TEST(Pens, PenWidthsOnScreenOnPaperAndInPictures) {
    SketchScope s;
    ViewCanvasQt canvas;
    canvas.highlightColor = 0xFFFF00;
    // Highlighting adds 2 to the width of a thick line, as in 3 to 5 on screen and 4 to 6 on the
    // printer. Thin and dotted lines go from 0 to 2 on screen, and a highlighted dotted line gets
    // a solid pen.
    struct Case {
        int print; // 0 screen, 1 printer, 2 picture export
        double scale;
        int style;
        uint8_t flags;
        int width, penStyle;
    } cases[] = {
        {0, 1, 0, 0, 0, PenDot},
        {0, 1, 1, 0, 0, PenSolid},
        {0, 1, 2, 0, 3, PenSolid},
        {0, 1, 0, DisplayHighlighted, 2, PenSolid},
        {0, 1, 1, DisplayHighlighted, 2, PenSolid},
        {0, 1, 2, DisplayHighlighted, 5, PenSolid},
        {1, 4, 2, 0, 4, PenSolid},
        {1, 4, 2, DisplayHighlighted, 6, PenSolid},
        {1, 4, 1, 0, 0, PenSolid},
        {2, 5, 2, 0, 4, PenSolid},
        {2, 5, 1, 0, 2, PenSolid},
        {2, 5, 0, 0, 0, PenDot},
    };
    for (const Case& c : cases) {
        PrintTransform.active = c.print != 0;
        PrintTransform.scale = c.scale;
        // Picture export also has the print transform active but is not a device. That difference
        // gives a thin line width 2 in a picture and width 0 on the printer.
        RenderSetPrintToDevice(c.print == 1);
        DrawPen pen = ObjectPen(&canvas, kRed, c.flags, c.style, true);
        EXPECT_EQ(pen.width, c.width) << c.print << " " << c.style << " " << int(c.flags);
        EXPECT_EQ(pen.style, c.penStyle) << c.print << " " << c.style << " " << int(c.flags);
        // ObjectPen also leaves the stroke in gStroke for anti-aliased drawing. A pen of width 0
        // is one unit wide there, and dashed follows the object's style even where highlighting
        // made the pen solid.
        EXPECT_EQ(gStroke.widthF, c.width == 0 ? 1.0f : float(c.width));
        EXPECT_EQ(gStroke.dashed, c.style == 0);
    }
    // The print transform is global, so it goes back to the screen's state or later drawing would
    // be scaled as for paper.
    PrintTransform.active = 0;
    PrintTransform.scale = 1.0;
    RenderSetPrintToDevice(false);
}

TEST(Pens, InteriorRulesForDimmedFaintAndTraceCopies) {
    SketchScope s(kWhite);
    PortSetDimLevel(10);
    DrawColour c = kRed;
    int rop = RopMaskPen;
    InteriorColorAndRop(&c, false, DisplayDimmed | DisplayFaint, &rop);
    EXPECT_EQ(c, 0x7F7FFFu); // dimmed wins over faint
    EXPECT_EQ(rop, RopMaskPen);
    c = kBlack;
    InteriorColorAndRop(&c, false, DisplayFaint, &rop);
    // Faint goes three quarters of the way to the background, 255 * 3 / 4 = 191 or 0xBF, and not
    // the half that the dim level of 10 would give.
    EXPECT_EQ(c, 0xBFBFBFu);
    c = kRed;
    InteriorColorAndRop(&c, false, DisplayTraceCopy, &rop);
    // A trace copy replaces the mask with plain copying. The operation is not set back for the
    // next call, which therefore checks the colour alone.
    EXPECT_EQ(rop, RopCopyPen);
    EXPECT_EQ(c, 0x7F7FFFu);
    c = kRed;
    InteriorColorAndRop(&c, true, DisplayTraceCopy, &rop);
    EXPECT_EQ(c, kRed);
    PortSetDimLevel(0);
}

TEST(Pens, OneDimLevelForTextsAndRenderers) {
    SketchScope s(0x000000); // a black background
    PortSetDimLevel(10);
    EXPECT_EQ(PortGetDimLevel(), 10);
    uint32_t text = 0xFFFFFF;
    DimTowardBackground(&text); // the text port mixes toward this sketch's background
    // Level 10 is half of 20, so white goes halfway to black: 255 * 10 / 20 = 127, or 0x7F in each
    // byte.
    EXPECT_EQ(text, 0x7F7F7Fu);
    PortSetDimLevel(0);
    text = 0xFFFFFF;
    DimTowardBackground(&text);
    EXPECT_EQ(text, 0xFFFFFFu);
}

TEST(Pens, HatchChoiceBySelectionAndObjectColour) {
    struct Case {
        // The hatch colour makes sense just with its operation. For the magenta selection on
        // black, 0x00FF00 with RopMergeNotPen gives 0 or not 0x00FF00 = 0xFF00FF, the selection
        // colour itself. On yellow, 0xFF00FF with RopMaskPen gives 0x0000FF, red stripes.
        DrawColour selection, object, hatch;
        int rop;
    } cases[] = {
        // Black on white pairs: high contrast, complement small.
        {0xFFFFFF, 0x000000, 0x000000, RopNotXorPen},
        // Magenta selection on a yellow interior: green part of the object not in s.
        {0xFF00FF, 0x00FFFF, 0xFF00FF, RopMaskPen},
        // Magenta selection on a black interior: selection bits the object lacks.
        {0xFF00FF, 0x000000, 0x00FF00, RopMergeNotPen},
        // Grey on a dark grey: nothing stands out, dark object.
        {0x808080, 0x404040, 0x000000, RopMergeNotPen},
        // Grey on itself, light: mask.
        {0xC0C0C0, 0xC0C0C0, 0x000000, RopMaskPen},
    };
    for (const Case& c : cases) {
        DrawColour hatch;
        int rop;
        HatchChoice(c.selection, c.object, &hatch, &rop);
        EXPECT_EQ(hatch, c.hatch) << std::hex << c.selection << " " << c.object;
        EXPECT_EQ(rop, c.rop) << std::hex << c.selection << " " << c.object;
    }
}

TEST(Pens, LayerHighlightPens) {
    SketchScope s(kWhite, 0x00FF00);
    ViewCanvasQt canvas;
    ImageDevice d(10, 10);
    // The highlight pens are selected into the canvas's current device, so this must be set before
    // the first call.
    canvas.current = &d;
    struct Case {
        int layer, width, brush;
    } cases[] = {{2, 1, BrushSolid},  {3, 3, BrushHollow}, {9, 3, BrushHollow}, {5, 7, BrushHollow},
                 {6, 7, BrushHollow}, {10, 7, BrushSolid}, {11, 7, BrushSolid}};
    for (const Case& c : cases) {
        // The engine's painting reaches the canvas's pens through the port.
        PortSelectHighlightPen(&canvas, c.layer, 1);
        EXPECT_EQ(d.CurrentPen().width, c.width) << c.layer;
        // The pen takes the selection colour of the current sketch, which the scope set to green.
        EXPECT_EQ(d.CurrentPen().colour, 0x00FF00u);
        EXPECT_EQ(d.CurrentBrush().style, c.brush) << c.layer;
        if (c.layer >= 10) {
            EXPECT_EQ(d.CurrentBrush().colour, kWhite);
        }
        // A last argument of 0 ends the highlight and brings back the device's earlier pen. Each
        // selection is paired with such a call before the next layer.
        CanvasSelectHighlightPen(&canvas, c.layer, 0);
        EXPECT_EQ(d.CurrentPen().width, 0);
    }
    // Layer 4 leaves the device's pen alone, so a pen of a known colour is selected first to make
    // that visible.
    d.SelectPen({PenSolid, 2, kRed});
    CanvasSelectHighlightPen(&canvas, 4, 1); // no pen of its own
    EXPECT_EQ(d.CurrentPen().colour, kRed);
    CanvasSelectHighlightPen(&canvas, 4, 0);
}

// ---- the canvas ------------------------------------------------------------------------------

struct CanvasFixture : ::testing::Test {
    // Declared before the canvas, so the sketch is current when the canvas is made and outlives
    // it.
    SketchScope scope{0xFFFFFF};
    ViewCanvasQt canvas;
    // Static because the sink is a plain function without access to the fixture. SetUp therefore
    // has to zero it for each test.
    static inline int flushes = 0;
    static void Sink(SketchRecord*, const ShortRect&, bool) { ++flushes; }
    // The platform's test program has no views: the flushes are counted where they would go.
    std::optional<UpdateSinkStandIn> views;
    void SetUp() override {
        flushes = 0;
        views.emplace(Sink);
        canvas.clientRect = {0, 0, 400, 300};
    }
    void TearDown() override { views.reset(); }
};

TEST_F(CanvasFixture, BeginMakesBuffersAndErasesInTheBackground) {
    // Set before the buffers are made, since making them also erases them in this colour.
    scope.sketch->colors[7] = 0x336699;
    PortBeginCanvas(&canvas);
    ASSERT_NE(canvas.back, nullptr);
    ASSERT_NE(canvas.trace, nullptr);
    EXPECT_EQ(canvas.current, canvas.back);
    EXPECT_EQ(canvas.back->Width(), 400);
    // The last pixel inside the 400 x 300 view shows that erasing reaches the far edges.
    EXPECT_EQ(canvas.back->PixelAt(399, 299), 0x336699u);
    EXPECT_EQ(canvas.trace->PixelAt(0, 0), 0x336699u);
    EXPECT_EQ(canvas.blendRop, RopMaskPen); // 0x33 + 0x66 + 0x99 = 306: light
    // The sum is now 3 * 32 = 96, a dark background. Masking on black would leave everything
    // black, so dark views merge instead.
    scope.sketch->colors[7] = 0x202020;
    PortEraseCanvas(&canvas, nullptr, nullptr);
    EXPECT_EQ(canvas.blendRop, RopMergePen);
    EXPECT_EQ(PortColorDepth(&canvas, false), 32);
}

TEST_F(CanvasFixture, ErasingRestoresFromTheTraceLayerWhileTracesFade) {
    PortBeginCanvas(&canvas);
    canvas.trace->FillRect({10, 10, 20, 20}, kRed);
    // The extent tells erasing which part of the trace layer holds traces, and it matches the red
    // square just drawn there.
    scope.sketch->traceExtent = {10, 10, 20, 20};
    canvas.fadeCountdown = 5;
    PortEraseCanvas(&canvas, nullptr, nullptr);
    EXPECT_EQ(canvas.back->PixelAt(15, 15), kRed);
    // A countdown of 0 means that no traces are fading. The red is still in the trace layer, but
    // erasing no longer brings it back.
    canvas.fadeCountdown = 0;
    PortEraseCanvas(&canvas, nullptr, nullptr);
    EXPECT_EQ(canvas.back->PixelAt(15, 15), kWhite);
}

TEST_F(CanvasFixture, ResizeWhileFadingKeepsTheTraces) {
    PortBeginCanvas(&canvas);
    canvas.trace->FillRect({50, 60, 52, 62}, kBlue);
    canvas.fadeCountdown = 3;
    canvas.traceDirty = {50, 60, 52, 62};
    // The view gets wider and lower, so both buffers have to be made again and the traces carried
    // over.
    canvas.clientRect = {0, 0, 500, 200};
    PortBeginCanvas(&canvas);
    EXPECT_EQ(canvas.back->Width(), 500);
    EXPECT_EQ(canvas.trace->Width(), 500);
    EXPECT_EQ(canvas.trace->PixelAt(51, 61), kBlue);
    // The countdown starts again from its full value instead of going on from 3, while the dirty
    // rectangle is kept as it was.
    EXPECT_EQ(canvas.fadeCountdown, kFadeCountdownTrueColour);
    EXPECT_EQ(canvas.traceDirty, (ShortRect{50, 60, 52, 62}));
    // Not fading: the trace layer starts clean.
    canvas.fadeCountdown = 0;
    canvas.clientRect = {0, 0, 300, 200};
    PortBeginCanvas(&canvas);
    EXPECT_EQ(canvas.trace->PixelAt(51, 61), kWhite);
}

// The buffers take the screen's pixel ratio: at 2 they hold four pixels for each logical one,
// and a window moved to a screen of another ratio gets new ones, its fading traces kept.
TEST_F(CanvasFixture, BuffersFollowThePixelRatio) {
    canvas.pixelRatio = 2.0;
    PortBeginCanvas(&canvas);
    ASSERT_NE(canvas.back, nullptr);
    // Width stays in logical units while the image behind it doubles. Code that draws needs no
    // knowledge of the ratio.
    EXPECT_EQ(canvas.back->Width(), 400);
    EXPECT_EQ(canvas.back->Image().size(), QSize(800, 600));
    EXPECT_EQ(canvas.trace->Image().size(), QSize(800, 600));
    EXPECT_EQ(canvas.trace->Image().devicePixelRatio(), 2.0);
    ShortRect client;
    PortClientRectLogical(&canvas, &client);
    EXPECT_EQ(client, (ShortRect{0, 0, 400, 300}));
    canvas.trace->FillRect({50, 60, 52, 62}, kBlue);
    canvas.fadeCountdown = 3;
    // The client rectangle is unchanged, so the different ratio alone must cause new buffers.
    canvas.pixelRatio = 1.0;
    PortBeginCanvas(&canvas);
    EXPECT_EQ(canvas.back->Image().size(), QSize(400, 300));
    EXPECT_EQ(canvas.trace->PixelAt(51, 61), kBlue);
    // The blue covers columns 50 and 51. White at 52 shows that the change from ratio 2 to 1 did
    // not widen it.
    EXPECT_EQ(canvas.trace->PixelAt(52, 61), kWhite);
    // Scrolling moves the pixels by logical units.
    canvas.pixelRatio = 2.0;
    PortBeginCanvas(&canvas);
    canvas.back->FillRect({10, 10, 11, 11}, kRed);
    CanvasScrollBuffers(&canvas, 5, -3);
    // In image pixels the square starts at (20, 20) and moves by (10, -6), so it covers (30, 14)
    // to (31, 15).
    EXPECT_EQ(canvas.back->PixelAt(30, 14), kRed);
    EXPECT_EQ(canvas.back->PixelAt(31, 15), kRed);
    EXPECT_EQ(canvas.back->PixelAt(20, 20), kWhite);
}

TEST_F(CanvasFixture, ScrollFlushesSmallDiagonalStripsSeparately) {
    PortBeginCanvas(&canvas);
    // Moving the pixels and repainting the uncovered strips are separate steps. This call does the
    // first, and PortScrollCanvas fills and flushes the strips.
    CanvasScrollBuffers(&canvas, 5, 5);
    EXPECT_EQ(PortScrollCanvas(scope.sketch, &canvas, 5, 5), 1);
    // A diagonal scroll uncovers one upright and one level strip, each flushed by itself while
    // both are small. At 250, more than half of the width of 400, there is a single flush, and
    // without movement there is none and the result is 0.
    EXPECT_EQ(flushes, 2);
    flushes = 0;
    EXPECT_EQ(PortScrollCanvas(scope.sketch, &canvas, 250, 5), 1);
    EXPECT_EQ(flushes, 1);
    flushes = 0;
    EXPECT_EQ(PortScrollCanvas(scope.sketch, &canvas, 0, 0), 0);
    EXPECT_EQ(flushes, 0);
}

TEST_F(CanvasFixture, ScrollSplitsByHalfTheSizeOfAnOddView) {
    canvas.clientRect = {0, 0, 401, 301};
    PortBeginCanvas(&canvas);
    struct Case {
        // The halves are whole numbers: 401 / 2 = 200 and 301 / 2 = 150. Moves of exactly 200 and
        // 150 still count as small, one more in either direction does not, and the sign makes no
        // difference.
        int dx, dy, flushes;
    } cases[] = {{200, 150, 2}, {201, 5, 1}, {5, 151, 1}, {-200, -150, 2}};
    for (const Case& c : cases) {
        flushes = 0;
        EXPECT_EQ(PortScrollCanvas(scope.sketch, &canvas, c.dx, c.dy), 1);
        EXPECT_EQ(flushes, c.flushes) << c.dx << "," << c.dy;
    }
}

TEST_F(CanvasFixture, ScrollStripsAreFilledInLogicalUnits) {
    PortBeginCanvas(&canvas);
    canvas.back->FillRect({0, 0, 400, 300}, kRed);
    CanvasSetScrollOrigin(&canvas, 100, 50);
    // A new background colour tells the freshly filled strip from the red already in the buffer.
    scope.sketch->colors[7] = kBlue;
    PortScrollCanvas(scope.sketch, &canvas, -10, 0);
    // Moving by -10 uncovers columns 390 to 399 at the right edge. The strip must land there in
    // spite of the scroll origin of (100, 50), and column 385 must keep its red.
    EXPECT_EQ(canvas.back->PixelAt(395, 100), kBlue);
    EXPECT_EQ(canvas.back->PixelAt(385, 100), kRed);
}

// The fake time is shared by the tests below and goes forward without being reset. They therefore
// rely on differences and not on its value.
uint64_t gNow = 1000;
uint64_t FakeClock() { return gNow; }

// Anti-aliased passes that each outlast their deadline, until the redraw-quality governor draws
// plain.
void SlowPassesUntilPlain() {
    PortSetClockSource(FakeClock);
    // The state is looked at before each pass, so the loop ends as soon as plain drawing is
    // reached. The limit of four keeps it from running on if that does not happen.
    for (int i = 0; i < 4 && RedrawQualityNow().state != RedrawPlain; ++i) {
        int smooth = 0;
        RedrawQualityBeginPass(&smooth);
        gNow += 1000;
        RedrawQualityEndPass(nullptr);
    }
    // The real clock returns before the assertion, which leaves the function on failure. Such a
    // failure ends this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    PortSetClockSource(nullptr);
    ASSERT_EQ(RedrawQualityNow().state, RedrawPlain);
}

namespace refresh {
SketchRecord* gOther = nullptr;
SketchRecord* gFirst = nullptr;
// Kept outside the fixture because the sink is a plain function. The order of the entries is the
// order of the repaints.
std::vector<std::pair<SketchRecord*, ShortRect>> gUpdates;
void Sink(SketchRecord* sketch, const ShortRect& rect, bool) {
    EXPECT_EQ(CurrentSketch, sketch); // each made current in turn
    gUpdates.push_back({sketch, rect});
}
// The platform's test program has no documents: two sketches stand in for the open ones.
struct TwoDocuments : UpdateSinkStandIn {
    TwoDocuments() : UpdateSinkStandIn(refresh::Sink) {}
    void ForEachActiveSketch(void (*visit)(SketchRecord*)) override {
        visit(gFirst);
        visit(gOther);
    }
};
} // namespace refresh

TEST_F(CanvasFixture, RefreshingAllWindowsRepaintsEveryOpenSketchWhole) {
    using namespace refresh;
    SketchScope other;
    gFirst = other.sketch; // the scope made it current; the fixture's sketch was before
    gOther = scope.sketch;
    // The fixture's sketch is made current so that the end of the refresh can be checked: each
    // sketch becomes current in turn, and this one must be again afterwards.
    SketchSetCurrent(scope.sketch);
    gUpdates.clear();
    // With nothing invalid beforehand, the whole-plane rectangle found below can come from the
    // refresh alone.
    other.sketch->invalidRect = scope.sketch->invalidRect = kShortRectEmpty;
    TwoDocuments documents;
    // The governor starts over on its trial of anti-aliased passes.
    ASSERT_NO_FATAL_FAILURE(SlowPassesUntilPlain());
    EXPECT_TRUE(PortRefreshAllWindows(false));
    ASSERT_EQ(gUpdates.size(), 2u);
    EXPECT_EQ(gUpdates[0].first, other.sketch);
    EXPECT_EQ(gUpdates[1].first, scope.sketch);
    EXPECT_EQ(gUpdates[1].second, (ShortRect{-20007, -20007, 20007, 20007})); // the whole plane
    EXPECT_EQ(RedrawQualityNow().state, RedrawSmoothOnTrial);
    EXPECT_EQ(CurrentSketch, scope.sketch);
    // Asked only for anti-aliased windows while anti-aliasing is off: nothing.
    ASSERT_NO_FATAL_FAILURE(SlowPassesUntilPlain());
    PortGpShutdown();
    gUpdates.clear();
    // The refusal must also leave the governor alone, so its state is still plain. The call with
    // false still repaints both sketches, although anti-aliasing is shut down.
    EXPECT_FALSE(PortRefreshAllWindows(true));
    EXPECT_TRUE(gUpdates.empty());
    EXPECT_EQ(RedrawQualityNow().state, RedrawPlain);
    EXPECT_TRUE(PortRefreshAllWindows(false));
    EXPECT_EQ(gUpdates.size(), 2u);
    PortGpStartup();
    SketchSetCurrent(other.sketch); // what the scope restores from
}

TEST_F(CanvasFixture, WithoutMemoryTheViewDrawsIntoItsWindowAndIsToldOncePerMinute) {
    PortSetClockSource(FakeClock);
    PortTakeRecordedPrompts();
    ImageDevice window(400, 300);
    canvas.windowDevice = &window;
    // One failed allocation is enough: the canvas ends up without a back buffer and draws straight
    // into the window device.
    CanvasFailNextAllocations(1);
    PortBeginCanvas(&canvas);
    EXPECT_EQ(canvas.back, nullptr);
    EXPECT_EQ(canvas.current, &window);
    // The notice comes from an idle task and not from the failing call itself, so the tasks run
    // until none is left before the record is read.
    while (IdleTasksRun()) {
    }
    auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "Low On Memory");
    gNow += 30000;
    CanvasFailNextAllocations(1);
    // Releasing first makes the next begin allocate again, so that it meets the second failure.
    PortReleaseCanvasBuffers(&canvas, nullptr);
    PortBeginCanvas(&canvas);
    while (IdleTasksRun()) {
    }
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
    // Together with the 30000 before, 60001 have passed since the first notice, just over a minute
    // in milliseconds, so it may appear again.
    gNow += 30001;
    PortLowMemoryNotice();
    while (IdleTasksRun()) {
    }
    EXPECT_EQ(PortTakeRecordedPrompts().size(), 1u);
    PortSetClockSource(nullptr);
    // The window device is local to the test and ends before the canvas does, so the canvas must
    // not keep its address.
    canvas.windowDevice = nullptr;
    PortReleaseCanvasBuffers(&canvas, nullptr);
}

TEST_F(CanvasFixture, DrawPassOpensTheAntiAliasedContextByPreference) {
    PortGpStartup();
    PortBeginCanvas(&canvas);
    const int old = PrefsGlobal().antiAliasing;
    ShortRect r = {0, 0, 400, 300};
    // The preference takes three values here: 0 leaves the context closed, 2 opens it without
    // asking the governor, and 1 lets the governor choose.
    PrefsGlobal().antiAliasing = 0;
    PortBeginDrawPass(&canvas, &r, nullptr);
    EXPECT_EQ(canvas.gp, nullptr);
    PortEndDrawPass(&canvas, &r);
    PrefsGlobal().antiAliasing = 2;
    PortBeginDrawPass(&canvas, &r, nullptr);
    EXPECT_NE(canvas.gp, nullptr);
    EXPECT_TRUE(RenderAntialiased(&canvas));
    PortEndDrawPass(&canvas, &r);
    // Ending the pass closes the context, so it is there just between begin and end, and each
    // begin needs its end.
    EXPECT_EQ(canvas.gp, nullptr);
    // "When speed permits": the redraw-quality control decides.
    PrefsGlobal().antiAliasing = 1;
    ASSERT_NO_FATAL_FAILURE(SlowPassesUntilPlain());
    PortBeginDrawPass(&canvas, &r, nullptr);
    EXPECT_EQ(canvas.gp, nullptr);
    PortEndDrawPass(&canvas, &r);
    // Starting the governor over puts it back on trial, and the next pass is anti-aliased again.
    RedrawQualityReset();
    PortBeginDrawPass(&canvas, &r, nullptr);
    EXPECT_NE(canvas.gp, nullptr);
    PortEndDrawPass(&canvas, &r);
    RedrawQualityReset(); // as the program starts
    // The preferences are global, so the value found at the start goes back for later tests.
    PrefsGlobal().antiAliasing = old;
}

} // namespace

namespace {

// Formatted text draws through the canvas's ViewCanvas part on the same pixels.
TEST_F(CanvasFixture, TextPortAndFiguresShareTheBackBuffer) {
    PortBeginCanvas(&canvas);
    ASSERT_NE(canvas.device, nullptr);
    DrawDevice* dc = canvas.current;
    // The figure changes the operation, pen and brush between a save and a restore, so none of
    // them reaches what is drawn next.
    int saved = dc->Save();
    dc->SetRop2(RopMaskPen);
    dc->SelectPen({PenNull, 0, 0});
    dc->SelectBrush({BrushSolid, 0x00FFFF});
    dc->Rectangle(0, 0, 50, 50);
    dc->Restore(saved);
    // After the figure the text port paints plainly, not masked.
    PortDeviceFillColor(canvas.device, 10, 10, 20, 20, 0xFF0000);
    // If the mask were still in force, blue on the yellow square would give 0xFF0000 and 0x00FFFF
    // = 0, black.
    EXPECT_EQ(canvas.back->PixelAt(15, 15), 0xFF0000u);
    // And a figure after the text port changed the pen is drawn in its own pen.
    PortPen* pen = PortPenCreate(0x00FF00, 1);
    PortPen* old = PortDeviceSelectPen(canvas.device, pen);
    PortDeviceRectangle(canvas.device, 60, 60, 70, 70);
    // The old pen goes back before the new one is deleted, so the device does not hold a deleted
    // pen.
    PortDeviceSelectPen(canvas.device, old);
    PortPenDelete(pen);
    dc->SelectPen({PenSolid, 0, kRed});
    DrawPoint line[2] = {{100, 100}, {110, 100}};
    dc->Polyline(line, 2);
    EXPECT_EQ(canvas.back->PixelAt(105, 100), kRed);
    EXPECT_EQ(canvas.back->PixelAt(60, 65), 0x00FF00u);
}

} // namespace

namespace {

TEST(Startup, FillsTheRenderersAndStartsAntiAliasing) {
    // Starts the port again on emptied tables; start-up's routines come back at the end.
    testsupport::RestoreRoutineTables started;
    // With the tables emptied and anti-aliasing stopped, whatever is found below must come from
    // PortStartup.
    KindResetRoutines();
    PortGpShutdown();
    ASSERT_TRUE(PortStartup());
    EXPECT_TRUE(PortGpAvailable());
    for (int kind :
         {KindPoint, KindStraight, KindCircle, KindCircleInterior, KindArc, KindArcInterior}) {
        EXPECT_NE(KindSlotRoutine(kind, KindSlotDraw), nullptr) << kind;
        EXPECT_NE(KindSlotRoutine(kind, KindSlotHighlight), nullptr) << kind;
    }
    // For axes the highlight routine alone is checked, not a draw routine as for the kinds above.
    EXPECT_NE(KindSlotRoutine(KindAxis, KindSlotHighlight), nullptr);
    PortShutdown();
    EXPECT_FALSE(PortGpAvailable());
    // Shut-down also dropped the custom colours that the engine's start-up installs.
    EXPECT_EQ(PortGetCustomColors(), nullptr);
    TestPortRestart();
}

TEST(Startup, DrawMetricsTakeTheLabelSizeOfANumberInTheLabelFont) {
    // The metrics below measure text in the label font, so the fonts have to exist first.
    ASSERT_TRUE(PortCreateUIFonts(96));
    EXPECT_EQ(PortLabelFont().pixelSize(), 10);
    EXPECT_EQ(PortSmallFont().pixelSize(), 8);
    // The metrics are a global record, copied here whole and put back at the end so that other
    // tests keep their sizes.
    const DrawMetricsRecord saved = DrawMetrics;
    ASSERT_TRUE(PortInitDrawMetrics());
    EXPECT_EQ(DrawMetrics.pointSize, 3);
    EXPECT_EQ(DrawMetrics.thickPrintWidth, 4);
    EXPECT_EQ(DrawMetrics.arrowheadSize, 8);
    // Nine characters side by side: far wider than one line is high.
    EXPECT_GT(DrawMetrics.labelTextHeight, 8);
    EXPECT_GT(DrawMetrics.labelTextWidth, 2 * DrawMetrics.labelTextHeight);
    DrawMetrics = saved;
}

} // namespace
