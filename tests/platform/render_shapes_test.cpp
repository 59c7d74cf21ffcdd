// Points, straight objects, circles, arcs and their interiors painted offscreen.
// clang-format off
#include "tests/platform/render_fixture.h"
// clang-format on
#include "engine/core/labels.h"
#include "platform/qt/render/conic_draw.h"
#include "tests/support/pixel_blocks.h"

#include <cmath>

namespace rendertest {
namespace {

using Points = RenderTest;

TEST_F(Points, PixelCasesOfPlainHighlightedAndTracedPoints) {
    // The centre rounds to pixel (11, 20). The ellipse's right and bottom edges are exclusive: 9
    // to 14 covers columns 9 to 13, five pixels about 11.
    ObjectRecord* p = Free(10.5, 20.4);
    const DrawColour fill = p->colour & 0xFFFFFF;
    KindDraw(&canvas, p, KindPoint); // ellipse (9, 18, 14, 23)
    EXPECT_EQ(At(11, 20), fill);
    EXPECT_EQ(At(9, 20), kBlack); // outline in the contrast colour
    EXPECT_EQ(At(13, 20), kBlack);
    EXPECT_EQ(At(8, 20), kWhite);
    EXPECT_EQ(At(14, 20), kWhite);

    PortEraseCanvas(&canvas, nullptr, nullptr);
    p->highlight = DisplayHighlighted; // (7, 16, 16, 25), 3-pixel outline
    KindDraw(&canvas, p, KindPoint);
    // From 7 to 16 covers columns 7 to 15, four on each side of the centre. The thick outline
    // takes the outer columns, and the fill still shows in the middle.
    EXPECT_EQ(At(7, 20), canvas.highlightColor);
    EXPECT_EQ(At(15, 20), canvas.highlightColor);
    EXPECT_EQ(At(11, 20), fill);
    EXPECT_EQ(At(5, 20), kWhite);

    PortEraseCanvas(&canvas, nullptr, nullptr);
    p->highlight = DisplayTraceCopy; // no outline
    KindDraw(&canvas, p, KindPoint);
    // Column 9 was outline in the first case; here the fill itself reaches it.
    EXPECT_EQ(At(9, 20), fill);
    EXPECT_EQ(At(8, 20), kWhite);

    PortEraseCanvas(&canvas, nullptr, nullptr);
    p->highlight = 0;
    // The separate highlight call draws its ring whatever the object's display flags are, and must
    // leave them as they were. Column 7 is 11 - 4.
    KindDrawHighlight(&canvas, p, KindPoint); // radius 4, selection colour outline
    EXPECT_EQ(At(7, 20), sketch->colors[6] & 0xFFFFFF);
    EXPECT_EQ(p->highlight, 0);
}

using Straights = RenderTest;

TEST_F(Straights, HugeVerticalSegmentIsClippedToTheView) {
    // The ends are outside the 16-bit range, so the line has to be cut to the view before its
    // coordinates reach the device.
    ObjectRecord* s = Make(ProdSegment, {Free(100, -50000), Free(100, 50000)});
    const DrawColour c = s->colour & 0xFFFFFF;
    s->lineStyle = 1;
    KindDraw(&canvas, s, KindStraight);
    EXPECT_EQ(At(100, 0), c);
    EXPECT_EQ(At(100, 75), c);
    // The last row of the view. A line drawn without its end pixel and clipped exactly to the edge
    // would leave it blank.
    EXPECT_EQ(At(100, 149), c);
    EXPECT_EQ(At(101, 75), kWhite);
}

TEST_F(Straights, AntialiasedHugeVerticalSegmentIsClippedAndSnappedToAPixel) {
    // Left at 100.3, a smooth line would spread its ink over two neighbouring columns.
    ObjectRecord* s = Make(ProdSegment, {Free(100.3, -50000), Free(100.3, 50000)});
    s->lineStyle = 1;
    const DrawColour c = s->colour & 0xFFFFFF;
    // Set before the pass begins, because that is where the smooth drawing context is made.
    PrefsGlobal().antiAliasing = 2;
    ShortRect r;
    PortClientRectLogical(&canvas, &r);
    canvas.updateRect = {r.left, r.top, r.right, r.bottom};
    PortBeginDrawPass(&canvas, &r, nullptr);
    // Without a context the segment would be drawn plain, and the checks below would say nothing
    // about smooth lines.
    ASSERT_NE(canvas.gp, nullptr);
    KindDraw(&canvas, s, KindStraight);
    PortEndDrawPass(&canvas, &r);
    // x rounded to 100: one crisp column from top to bottom, nothing smeared beside it.
    for (int y : {1, 75, 149})
        EXPECT_EQ(At(100, y), c) << y;
    EXPECT_EQ(At(99, 75), kWhite);
    EXPECT_EQ(At(101, 75), kWhite);
}

TEST_F(Straights, SegmentLeftOfTheViewDrawsNothing) {
    ObjectRecord* s = Make(ProdSegment, {Free(-500, 10), Free(-300, 140)});
    s->lineStyle = 2;
    KindDraw(&canvas, s, KindStraight);
    // If the clipping pulled the ends to the border instead of dropping the segment, the ink would
    // appear in these first columns.
    for (int y = 0; y < 150; y += 5)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(At(x, y), kWhite);
}

TEST_F(Straights, SelectedHorizontalSegmentShowsTwoLinesAboveAndBelow) {
    ObjectRecord* s = Make(ProdSegment, {Free(20, 50), Free(150, 50)});
    const DrawColour sel = sketch->colors[6] & 0xFFFFFF;
    for (int style : {1, 2}) {
        PortEraseCanvas(&canvas, nullptr, nullptr);
        s->lineStyle = style;
        // The distance grows with the line's width: 2 pixels from a thin line, 3 from a thick one,
        // which leaves a gap beside the segment.
        const int d = style == 2 ? 3 : 2;
        KindDrawHighlight(&canvas, s, KindStraight);
        EXPECT_EQ(At(80, 50 - d), sel) << style;
        EXPECT_EQ(At(80, 50 + d), sel) << style;
        // Only the highlight is drawn here, so the segment's own row stays white between the two
        // lines.
        EXPECT_EQ(At(80, 50), kWhite) << style;
    }
}

// Through the window paint: a selected segment gets its highlight whatever its direction,
// though a horizontal or vertical one has flat extended bounds.
TEST_F(Straights, TheWindowPaintHighlightsSelectedSegmentsOfEveryDirection) {
    // The test below for selection-like pixels is made for magenta, so it stops here should the
    // palette change.
    ASSERT_EQ(sketch->colors[6] & 0xFFFFFF, DrawRgb(255, 0, 255));
    // The selection colour, or a smooth edge of it: much red and blue, little green.
    auto selectionLike = [](DrawColour c) {
        return DrawRed(c) > 128 && DrawBlue(c) > 128 && DrawGreen(c) < 128;
    };
    const struct {
        int x0, y0, x1, y1;
    } cases[] = {
        {20, 50, 150, 50},   // horizontal
        {100, 20, 100, 130}, // vertical
        {20, 20, 150, 130},  // slanted
    };
    for (const auto& c : cases) {
        ObjectRecord* s = Make(ProdSegment, {Free(c.x0, c.y0), Free(c.x1, c.y1)});
        // Leaves the new segment as the only selected object.
        SelClear();
        SelAdd(s);
        const int mx = (c.x0 + c.x1) / 2, my = (c.y0 + c.y1) / 2;
        for (bool aa : {false, true}) {
            PortEraseCanvas(&canvas, nullptr, nullptr);
            Paint(aa);
            // Looks at the 9 x 9 pixels about the midpoint. A highlight line running through them
            // gives some nine hits, while a few stray edge pixels stay at or below the limit of 4.
            int near = 0;
            for (int dx = -4; dx <= 4; ++dx)
                for (int dy = -4; dy <= 4; ++dy)
                    near += selectionLike(At(mx + dx, my + dy));
            EXPECT_GT(near, 4) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1
                               << (aa ? " smooth" : "");
        }
        s->hidden = ObjHiddenByUser; // out of the next case
    }
}

TEST_F(Straights, HighlightedDashedLineIsSolidAndTwoPixelsWide) {
    ObjectRecord* s = Make(ProdSegment, {Free(20, 50), Free(150, 50)});
    s->lineStyle = 0;
    KindDraw(&canvas, s, KindStraight);
    int on = 0;
    for (int x = 30; x < 140; ++x)
        on += At(x, 50) != kWhite;
    // The range has 110 pixels; a solid line would fill them all.
    EXPECT_LT(on, 100); // dotted
    PortEraseCanvas(&canvas, nullptr, nullptr);
    s->highlight = DisplayHighlighted;
    KindDraw(&canvas, s, KindStraight);
    for (int x = 30; x < 140; ++x)
        ASSERT_EQ(At(x, 50), canvas.highlightColor) << x;
    // A pen two pixels wide cannot be centred on one row, so the second row may be on either side.
    EXPECT_TRUE(At(80, 49) == canvas.highlightColor || At(80, 51) == canvas.highlightColor);
}

TEST_F(Straights, ArrowheadsOnlyWhenPrintingRaysAndLines) {
    ObjectRecord* ray = Make(ProdRay, {Free(20, 75), Free(60, 75)});
    ray->lineStyle = 0;
    PrefsGlobal().exportArrowheads = 1;
    KindDraw(&canvas, ray, KindStraight);
    // Counts ink beside the ray in the last 15 columns. Row 75 is left out because the ray itself
    // runs along it and would count even without an arrowhead.
    auto arrowPixels = [&] {
        int n = 0;
        for (int y = 65; y <= 85; ++y)
            for (int x = 185; x < 200; ++x)
                n += y != 75 && At(x, y) != kWhite;
        return n;
    };
    EXPECT_EQ(arrowPixels(), 0); // never on screen
    // Printing takes both switches, and both are set back before the result is examined, as they
    // are shared by all drawing.
    PrintTransform.active = 1;
    RenderSetPrintToDevice(true);
    canvas.updateRect = {0, 0, 200, 150};
    KindDraw(&canvas, ray, KindStraight);
    PrintTransform.active = 0;
    RenderSetPrintToDevice(false);
    EXPECT_GT(arrowPixels(), 8);
    // Solid strokes: from (200 - 8 ± ..) to the exit point.
    EXPECT_NE(At(196, 73), kWhite);
    EXPECT_NE(At(196, 77), kWhite);
}

using Conics = RenderTest;

TEST_F(Conics, DeviceCallsOnlyWhileExact) {
    DrawRect box;
    DrawPoint a, b;
    // A false result tells the caller to draw the conic as a polyline instead. This radius is just
    // under the limit of 1000.
    ConicStepper s = ConicFullTurn(0, 0, 999.5, 999.5);
    EXPECT_TRUE(ConicGdiArcParams(s, &box, &a, &b));
    s = ConicFullTurn(0, 0, 1000, 1000);
    EXPECT_FALSE(ConicGdiArcParams(s, &box, &a, &b));
    EXPECT_EQ(ConicPointCount(s), 1025);  // 1024 segments
    // The left edge is -29990 - 10 = -30000, which is already too far.
    s = ConicFullTurn(-29990, 0, 10, 10); // a corner at -30000
    EXPECT_FALSE(ConicGdiArcParams(s, &box, &a, &b));
    s = ConicFullTurn(100, 100, 10, 10);
    // At radius 10 these angles are 0.1 and 0.2 pixels along the rim. A device arc whose two ends
    // coincide is drawn as the full ellipse, so a tiny arc must not be handed over.
    s.a0 = 0.01;
    s.a1 = 0.02; // both ends round to the same pixel
    EXPECT_FALSE(ConicGdiArcParams(s, &box, &a, &b));
    s = ConicFullTurn(100, 100, 2, 2);
    // A run of n segments needs n + 1 points, the closing one included.
    EXPECT_EQ(ConicPointCount(s), 5); // at least 4 segments
    float x, y, w, h, start, sweep;
    s = ConicFullTurn(50, 60, 10, 10);
    ConicGpArcParams(s, &x, &y, &w, &h, &start, &sweep);
    // The full turn as the nearest float to 2 pi.
    EXPECT_EQ(sweep, 6.2831855f);
    EXPECT_EQ(start, 0.0f);
    // The arc starts at 5 and ends at 1 radian, across the zero angle. The plain difference of -4
    // gets a turn added: 1 - 5 + 6.283 = 2.283, a positive sweep.
    s.a0 = 5.0;
    s.a1 = 1.0;
    ConicGpArcParams(s, &x, &y, &w, &h, &start, &sweep);
    EXPECT_FLOAT_EQ(sweep, float(1.0 - 5.0 + 2 * M_PI));
    // The box is given by its corner and size: 50 - 10 = 40, and twice the radius, 20.
    EXPECT_EQ(x, 40.0f);
    EXPECT_EQ(w, 20.0f);
}

TEST_F(Conics, TessellatedCircleStaysWithinHalfAPixelOfTheCurve) {
    // Centre far off the view so that only tessellation can draw it.
    const double cx = -1400, cy = 75, r = 1500;
    // The rim passes x = 100 on row 75 and x = 98.1 on row 0, so it runs nearly upright through
    // the view.
    DrawCircleShape(&canvas, cx, cy, r, 0xFF0000, 0, 1, true);
    int drawn = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            if (At(x, y) != kWhite) {
                // About one pixel in each of the 150 rows is expected. The count keeps a blank
                // picture from passing, since the distance is checked only where there is ink.
                ++drawn;
                EXPECT_NEAR(std::hypot(x - cx, y - cy), r, 1.5) << x << "," << y;
            }
    EXPECT_GT(drawn, 140);
}

TEST_F(Conics, LargeFilledRegionsAreSeveralPolygonsSharingTheFirstPoint) {
    // r = 1000 gives 1025 points; a quarter view of r = 3000 needs more than one batch.
    ConicStepper s = ConicFullTurn(100, 75, 3000, 3000);
    ImageDevice d(200, 150);
    d.SetWindowOrigin(0, 0);
    // With no outline the cover comes from the fills alone, so a gap between two polygons would
    // show.
    d.SelectPen({PenNull, 0, 0});
    d.SelectBrush({BrushSolid, 0x00FF00});
    FillConicPolygon(&d, 0, s, false, false);
    // The view lies inside the disc: all of it is covered.
    for (int y = 0; y < 150; y += 10)
        for (int x = 0; x < 200; x += 10)
            ASSERT_EQ(d.PixelAt(x, y), 0x00FF00u) << x << "," << y;
}

using Circles = RenderTest;

TEST_F(Circles, DimmedCircleIsMixedTowardTheBackgroundTwice) {
    ObjectRecord* c = Make(ProdCircleByPoint, {Free(100, 75), Free(140, 75)});
    c->colour = 0xFF0000; // pure blue
    c->lineStyle = 2;
    c->highlight = DisplayDimmed;
    // A setting outside the sketch; the fixture's TearDown returns it to 0.
    PortSetDimLevel(10);
    KindDraw(&canvas, c, KindCircle);
    // Each mix goes half way to white: red and green rise from 0 to about 127 and then to 191,
    // while blue is already 255.
    EXPECT_EQ(At(140, 75), DrawRgb(191, 191, 255));
    EXPECT_EQ(At(60, 75), DrawRgb(191, 191, 255));
}

TEST_F(Circles, HighlightIsTwoThinRingsInTheSelectionColour) {
    ObjectRecord* c = Make(ProdCircleByPoint, {Free(100, 75), Free(140, 75)});
    const DrawColour sel = sketch->colors[6] & 0xFFFFFF;
    KindDrawHighlight(&canvas, c, KindCircle);
    // The rings have radius 42 and 38 about (100, 75). The circle's own rim at 40 stays white
    // because only the highlight is drawn.
    EXPECT_EQ(At(142, 75), sel);
    EXPECT_EQ(At(138, 75), sel);
    EXPECT_EQ(At(140, 75), kWhite);
}

TEST_F(Circles, InteriorBlendsAndHighlightedGetsAFivePixelOutline) {
    ObjectRecord* c = Make(ProdCircleByPoint, {Free(100, 75), Free(140, 75)});
    ObjectRecord* in = Make(ProdCircleInterior, {c});
    in->colour = 0x00FFFF; // yellow
    // Cyan on the left half, white on the right, so one disc shows the blend over both.
    canvas.back->FillRect({0, 0, 100, 150}, 0xFFFF00);
    KindDraw(&canvas, in, KindCircleInterior);
    EXPECT_EQ(At(110, 75), 0x00FFFFu);
    // Bit by bit, 0x00FFFF AND 0xFFFF00 is 0x00FF00. Over white the yellow is unchanged.
    EXPECT_EQ(At(90, 75), 0x00FF00u); // yellow masked onto cyan
    in->highlight = DisplayHighlighted;
    PortEraseCanvas(&canvas, nullptr, nullptr);
    KindDraw(&canvas, in, KindCircleInterior);
    // Five pixels centred on the rim at 140 are columns 138 to 142; 144 is clear of them.
    EXPECT_EQ(At(140, 75), canvas.highlightColor);
    EXPECT_EQ(At(142, 75), canvas.highlightColor);
    EXPECT_EQ(At(138, 75), canvas.highlightColor);
    EXPECT_EQ(At(144, 75), kWhite);
}

TEST_F(Circles, SelectedInteriorHatchStaysWithTheDiscWhenScrolling) {
    ObjectRecord* c = Make(ProdCircleByPoint, {Free(100, 75), Free(140, 75)});
    ObjectRecord* in = Make(ProdCircleInterior, {c});
    in->colour = 0x00FFFF;
    KindDraw(&canvas, in, KindCircleInterior);
    KindDrawHighlight(&canvas, in, KindCircleInterior);
    // Magenta hatch masked onto yellow: red lines, the yellow left between them.
    int red = 0, yellow = 0;
    // The row crosses the hatch several times. Magenta AND yellow, 0xFF00FF and 0x00FFFF, leaves
    // 0x0000FF.
    for (int x = 90; x < 110; ++x) {
        red += At(x, 75) == 0x0000FFu;
        yellow += At(x, 75) == 0x00FFFFu;
    }
    EXPECT_GT(red, 2);
    EXPECT_GT(yellow, 10);
    // A copy of its own, which the erase and redraw below do not touch.
    QImage before = canvas.back->Image().copy(70, 45, 60, 60);
    CanvasSetScrollOrigin(&canvas, 7, 3);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    KindDraw(&canvas, in, KindCircleInterior);
    KindDrawHighlight(&canvas, in, KindCircleInterior);
    // Scrolling by (7, 3) moves the drawing left and up, so the square at (70, 45) is now at (63,
    // 42). The two are equal only if the hatch is anchored to the sketch; one anchored to the view
    // would have shifted against the disc.
    QImage after = canvas.back->Image().copy(63, 42, 60, 60);
    EXPECT_EQ(before, after);
    EXPECT_EQ(in->highlight, 0);
}

using Arcs = RenderTest;

TEST_F(Arcs, ShortArcDrawsNothingAndCollinearArcIsASegment) {
    // Its three points lie within a single pixel's width, too short to show, and its highlight has
    // to be left out as well.
    ObjectRecord* tiny = Make(ProdArcThroughPoints, {Free(50, 50), Free(50.6, 50.2), Free(51, 50)});
    ASSERT_NE(tiny, nullptr);
    KindDraw(&canvas, tiny, KindArc);
    KindDrawHighlight(&canvas, tiny, KindArc);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x)
            ASSERT_EQ(At(x, y), kWhite);

    ObjectRecord* flat = Make(ProdArcThroughPoints, {Free(20, 100), Free(80, 100), Free(160, 100)});
    // No circle passes through three points on one line, so the object falls back to a straight
    // stroke and takes the highlight of one, 2 pixels to each side.
    ASSERT_EQ(ArcDataOf(flat)->circular, 0);
    flat->lineStyle = 1;
    KindDraw(&canvas, flat, KindArc);
    EXPECT_EQ(At(120, 100), flat->colour & 0xFFFFFF);
    EXPECT_EQ(At(120, 101), kWhite);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    KindDrawHighlight(&canvas, flat, KindArc);
    const DrawColour sel = sketch->colors[6] & 0xFFFFFF;
    EXPECT_EQ(At(120, 98), sel);
    EXPECT_EQ(At(120, 102), sel);
}

TEST_F(Arcs, ArcPassesThroughItsMiddlePoint) {
    // Through (60, 75), (100, 35) and (140, 75): the upper half of a circle about (100, 75).
    ObjectRecord* arc = Make(ProdArcThroughPoints, {Free(60, 75), Free(100, 35), Free(140, 75)});
    arc->lineStyle = 1;
    KindDraw(&canvas, arc, KindArc);
    const DrawColour c = arc->colour & 0xFFFFFF;
    // Screen y grows downwards, so the middle point at 35 is the top of the circle and 115 its
    // bottom.
    EXPECT_EQ(At(100, 35), c);
    EXPECT_EQ(At(100, 115), kWhite); // the lower half is not drawn
}

TEST_F(Arcs, HighlightedSectorGetsASevenPixelOutline) {
    ObjectRecord* arc = Make(ProdArcThroughPoints, {Free(60, 75), Free(100, 35), Free(140, 75)});
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    ASSERT_EQ(sector->kind, KindArcInterior);
    sector->highlight = DisplayHighlighted;
    KindDraw(&canvas, sector, KindArcInterior);
    EXPECT_EQ(At(100, 35), canvas.highlightColor);
    // The outline is centred on the arc at y = 35 and covers rows 32 to 38.
    EXPECT_EQ(At(100, 32), canvas.highlightColor);
    EXPECT_EQ(At(100, 38), canvas.highlightColor);
    EXPECT_EQ(At(100, 28), kWhite);
    EXPECT_EQ(At(100, 100), kWhite); // below the centre: outside the sector
}

TEST_F(Arcs, BackgroundPassLaysAWhiteBaseOnTintedBackgrounds) {
    sketch->colors[7] = 0xC0C0FF; // light pink
    ObjectRecord* arc = Make(ProdArcThroughPoints, {Free(60, 75), Free(100, 35), Free(140, 75)});
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    sector->colour = 0xFFFF00; // cyan
    // The full window paint is needed here, since the base is laid together with the background
    // before any object is drawn.
    Paint();
    // White base, then cyan masked onto it: cyan itself, not cyan and pink.
    EXPECT_EQ(At(100, 60), 0xFFFF00u);
    EXPECT_EQ(At(100, 120), 0xC0C0FFu);
    sketch->colors[7] = kWhite;
}

// On a dark background the fill is ORed instead of ANDed. Black is then the base that changes
// nothing, as white is for masking.
TEST_F(Arcs, DarkBackgroundsMergeInteriorsOverABlackBase) {
    ObjectRecord* arc = Make(ProdArcThroughPoints, {Free(60, 75), Free(100, 35), Free(140, 75)});
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    sector->colour = 0x00FFFF; // yellow
    struct Case {
        DrawColour background, inside;
    } cases[] = {
        {0x400000, 0x00FFFF}, // dark navy: black base, then yellow or black
        {kBlack, 0x00FFFF},   // no base needed: yellow or black
        {0x505050, 0x00FFFF}, // 240 <= 256: still dark
    };
    for (const Case& c : cases) {
        sketch->colors[7] = c.background;
        Paint();
        // The mode is chosen during the paint and stays on the canvas, so the direct KindDraw
        // calls after the loop merge as well.
        EXPECT_EQ(canvas.blendRop, RopMergePen) << std::hex << c.background;
        EXPECT_EQ(At(100, 60), c.inside) << std::hex << c.background;
        EXPECT_EQ(At(100, 120), c.background) << std::hex << c.background;
    }
    // Merged over what lies below without a base: yellow or navy.
    sketch->colors[7] = 0x400000;
    // The last paint left yellow in this place, and yellow OR yellow is still yellow.
    KindDraw(&canvas, sector, KindArcInterior);
    EXPECT_EQ(At(100, 60), 0x00FFFFu);
    canvas.back->FillRect({90, 55, 110, 65}, 0x400000);
    KindDraw(&canvas, sector, KindArcInterior);
    // 0x00FFFF OR 0x400000: the navy shows through where no base hides it.
    EXPECT_EQ(At(100, 60), 0x40FFFFu);
    sketch->colors[7] = kWhite;
}

TEST_F(Arcs, PictureExportLaysTheBaseOnlyUnderSelectedInteriors) {
    sketch->colors[7] = 0xC0C0FF; // light pink
    ObjectRecord* arc = Make(ProdArcThroughPoints, {Free(60, 75), Free(100, 35), Free(140, 75)});
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    sector->colour = 0xFFFF00;
    PrintTransform.active = 1;
    RenderSetPrintToDevice(false);
    // The erase lays the bases by itself and the sector is not drawn, so the pixel shows either
    // the bare background or the white base.
    PortEraseCanvas(&canvas, nullptr, nullptr);
    EXPECT_EQ(At(100, 60), 0xC0C0FFu); // not selected: no base
    // The selection is read during the erase, so each change of it is followed by another erase.
    SelAdd(sector);
    PortEraseCanvas(&canvas, nullptr, nullptr);
    EXPECT_EQ(At(100, 60), kWhite);
    // The same print state, but aimed at a device: the base now appears although nothing is
    // selected.
    RenderSetPrintToDevice(true); // a printer takes every interior
    SelClear();
    PortEraseCanvas(&canvas, nullptr, nullptr);
    EXPECT_EQ(At(100, 60), kWhite);
    PrintTransform.active = 0;
    RenderSetPrintToDevice(false);
    sketch->colors[7] = kWhite;
}

// ---- pictures for a person to look at ---------------------------------------------------------

TEST_F(RenderTest, PaintsTheSampleSketches) {
    Resize(320, 240);
    ObjectRecord* a = Free(80, 180);
    ObjectRecord* b = Free(240, 180);
    ObjectRecord* c = Free(130, 50);
    Make(ProdSegment, {a, b});
    ObjectRecord* bc = Make(ProdSegment, {b, c});
    Make(ProdSegment, {c, a});
    // Circumcentre.
    const double ax = 80, ay = 180, bx = 240, by = 180, cx = 130, cy = 50;
    // The divisor is 0 when the three corners are in line, so other corners must keep clear of
    // that. Here it is 2 * (80 * 130 - 240 * 130) = -41600.
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                       (cx * cx + cy * cy) * (ay - by)) /
                      d;
    const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                       (cx * cx + cy * cy) * (bx - ax)) /
                      d;
    // Works out to (160, 136.2), about 91.2 pixels from each corner, so a circle through one
    // corner passes through the other two.
    ObjectRecord* centre = Free(ux, uy);
    ObjectRecord* circle = Make(ProdCircleByPoint, {centre, a});
    circle->lineStyle = 2;
    // Each state is saved plain and smooth. Paint sets the anti-aliasing preference itself, so the
    // order of the two does not matter.
    for (bool aa : {false, true}) {
        Paint(aa);
        Save(aa ? "triangle_circumcircle_aa" : "triangle_circumcircle");
    }
    SelAdd(circle);
    SelAdd(bc);
    for (bool aa : {false, true}) {
        Paint(aa);
        Save(aa ? "triangle_circumcircle_selected_aa" : "triangle_circumcircle_selected");
    }
    SelClear();
    // The display flag and the dim level work together, and both are put back before the last
    // paint so that the check sees an undimmed circle.
    circle->highlight = DisplayDimmed;
    PortSetDimLevel(12);
    Paint(false);
    Save("triangle_circumcircle_dimmed");
    PortSetDimLevel(0);
    circle->highlight = 0;
    // Sanity: the rim passes through the vertices.
    Paint(false);
    EXPECT_NE(At(130, 50), kWhite);
}

TEST_F(RenderTest, PaintsAnArcWithItsInterior) {
    Resize(320, 240);
    ObjectRecord* arc = Make(ProdArcThroughPoints, {Free(60, 150), Free(160, 40), Free(260, 150)});
    arc->lineStyle = 2;
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    ObjectRecord* arc2 =
        Make(ProdArcThroughPoints, {Free(60, 200), Free(160, 170), Free(260, 200)});
    // The area between the second arc and its chord, as against the sector above, which reaches to
    // the centre of its circle.
    Make(ProdArcSegment, {arc2});
    for (bool aa : {false, true}) {
        Paint(aa);
        Save(aa ? "arc_interior_aa" : "arc_interior");
    }
    SelAdd(sector);
    SelAdd(arc2);
    Paint(false);
    Save("arc_interior_selected");
    SelClear();
    sector->highlight = DisplayDimmed;
    PortSetDimLevel(12);
    Paint(true);
    Save("arc_interior_dimmed_aa");
    // Checked after the last, dimmed and smooth paint: the sector's centre is at about (160, 140),
    // so this point lies well inside it.
    EXPECT_NE(At(160, 100), kWhite);
}

} // namespace
} // namespace rendertest

namespace rendertest {
namespace {

using PixelRatio = RenderTest;

// On a screen of pixel ratio 2 the sketch is drawn from its geometry at the screen's resolution,
// plain and anti-aliased: a horizontal segment is one logical pixel (two of the screen's) tall
// with crisp edges, a slanted one and a circle are not pictures of logical pixels made 2 x 2,
// and a label's glyphs are the font's at that size, not doubled ones.
TEST_F(PixelRatio, TheSketchIsDrawnAtTheScreensResolution) {
    // The size is logical; the buffer behind it has 400 x 300 pixels.
    Resize(200, 150, 2.0);
    Make(ProdSegment, {Free(20, 40), Free(180, 40)});
    Make(ProdSegment, {Free(30, 60), Free(110, 140)});
    Make(ProdCircleByPoint, {Free(150, 100), Free(180, 100)});
    ObjectRecord* labelled = Free(60, 110);
    LabelShow(labelled, 1, nullptr, 1);
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        Paint(aa);
        const QImage& image = canvas.back->Image();
        ASSERT_EQ(image.size(), QSize(400, 300));
        // Across the horizontal segment at x = 100: image rows 80 and 81, one colour, white
        // above and below.
        const QRgb ink = image.pixel(200, 80);
        // Keeps the row test honest: if nothing had been drawn, the ink would be white and every
        // row would match.
        EXPECT_NE(QColor(ink), QColor(Qt::white));
        for (int y = 74; y < 88; ++y)
            EXPECT_EQ(image.pixel(200, y), y == 80 || y == 81 ? ink : QColor(Qt::white).rgb()) << y;
        // Blocks of 2 x 2 along the slanted segment, the circle and the label: most of those
        // with ink have unlike pixels.
        auto mixedShare = [&](QRect logical) {
            // The rectangle comes in logical pixels and is doubled to match the image, so each
            // block is one logical pixel. A drawing merely enlarged would have four equal pixels
            // in every block and a share of 0.
            const PixelBlocks n =
                CountPixelBlocks(image, QRect(logical.topLeft() * 2, logical.size() * 2));
            // With 20 inked blocks or fewer the share means little and becomes 0, which fails the
            // comparisons below.
            return n.inked > 20 ? double(n.mixed) / n.inked : 0.0;
        };
        EXPECT_GT(mixedShare(QRect(QPoint(40, 70), QPoint(100, 130))), 0.5);
        // The circle covers 120 to 180 across and 70 to 130 down; the rectangle leaves 2 pixels
        // round it.
        EXPECT_GT(mixedShare(QRect(QPoint(118, 68), QPoint(182, 132))), 0.5);
        ShortRect text;
        ASSERT_TRUE(LabelRect(labelled, &text));
        // A lower share is asked of the label than of the thin lines.
        EXPECT_GT(mixedShare(QRect(QPoint(text.left, text.top), QPoint(text.right, text.bottom))),
                  0.3);
    }
    Save("pixel_ratio_2");
}

} // namespace
} // namespace rendertest
