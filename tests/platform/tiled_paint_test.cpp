// A pass painted in tiles on several threads, anti-aliased or plain, gives exactly the pixels of
// the single-threaded paint: random scenes of segments (thin, thick, dashed), circles, arcs,
// interiors and points, with and without labels, captions and selections, whole and over random
// parts, on buffers of every shape up to 8 000 pixels a side, on one past what 16 bits hold, and on
// a screen of pixel ratio 2; labels drawn again from the glyphs kept for them.
#include "engine/core/labels.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/tiled_paint.h"
#include "tests/platform/render_fixture.h"

#include <QImage>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using rendertest::RenderTest;

class TiledPaintTest : public RenderTest,
                       public testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Small parts draw few calls, which the view would draw on one thread: share them all.
        savedMinimum = TiledPaintMinimumDraws();
        TiledPaintSetMinimumDraws(0);
    }
    void TearDown() override {
        TiledPaintSetEnabled(true);
        TiledPaintSetMinimumDraws(savedMinimum);
        RenderTest::TearDown();
    }
    size_t savedMinimum = 0;

    int Seed() const { return std::get<0>(GetParam()); }
    bool Smooth() const { return std::get<1>(GetParam()); }

    // A pass over the rectangle as the view paints it, in tiles or on one thread.
    QImage PaintPart(const ShortRect& r, bool tiled) {
        TiledPaintSetEnabled(tiled);
        Paint(Smooth(), &r);
        return canvas.back->Image().copy();
    }

    // A scene over a view of the given size, a little past its edges.
    void Scene(std::mt19937& random, bool labels, int width = 400, int height = 300) {
        std::uniform_real_distribution<double> x(-20, width + 20), y(-20, height + 20), r(3, 120);
        std::uniform_int_distribution<int> style(0, 2), colour(0, 0xFFFFFF), coin(0, 3);
        std::vector<ObjectRecord*> points;
        for (int i = 0; i < 40; ++i)
            points.push_back(Free(x(random), y(random)));
        for (int i = 0; i + 1 < 40; i += 2) {
            ObjectRecord* s = Make(ProdSegment, {points[size_t(i)], points[size_t(i + 1)]});
            s->lineStyle = style(random);
            s->colour = uint32_t(colour(random));
            // Measurements: formatted text, stacked clear of each other.
            if (labels && coin(random) == 0) Make(ProdMeasureLength, {s});
        }
        for (int i = 0; i < 8; ++i) {
            const double cx = x(random), cy = y(random);
            ObjectRecord* c = Make(ProdCircleByPoint, {Free(cx, cy), Free(cx + r(random), cy)});
            c->lineStyle = style(random);
            if (coin(random) == 0) Make(ProdCircleInterior, {c})->colour = uint32_t(colour(random));
        }
        // Arcs, and the interiors of their sectors and segments: angles kept beside the call.
        for (int i = 0; i < 4; ++i) {
            ObjectRecord* arc =
                Make(ProdArcThroughPoints, {Free(x(random), y(random)), Free(x(random), y(random)),
                                            Free(x(random), y(random))});
            arc->lineStyle = style(random);
            if (coin(random) == 0) Make(i % 2 ? ProdArcSector : ProdArcSegment, {arc});
        }
        for (ObjectRecord* p : points) {
            if (labels && coin(random) == 0) LabelShow(p, 1, nullptr, 1);
            if (coin(random) == 0) SelAdd(p);
        }
    }

    // A scene over a view of 400 x 300 at the pixel ratio, painted whole and in random parts.
    void ScenesAtRatio(int seed, double ratio);
};

// Odd scenes have labels and measurements, their texts drawn by the tiles they meet.
TEST_P(TiledPaintTest, TilesGiveThePixelsOfOneThread) { ScenesAtRatio(Seed(), 1.0); }

// On a high-density screen the tiles take the buffer's ratio, and Qt draws what our own
// drawing leaves to it there.
TEST_P(TiledPaintTest, AtPixelRatioTwoTilesGiveThePixelsOfOneThread) { ScenesAtRatio(Seed(), 2.0); }

void TiledPaintTest::ScenesAtRatio(int seed, double ratio) {
    Resize(400, 300, ratio);
    ASSERT_EQ(canvas.back->Image().width(), int(400 * ratio));
    std::mt19937 random{uint32_t(seed)};
    const bool labels = seed % 2 == 1;
    Scene(random, labels);
    ShortRect whole;
    PortClientRectLogical(&canvas, &whole);
    const QImage reference = PaintPart(whole, false);
    ASSERT_EQ(PaintPart(whole, true), reference) << "whole view";
    // The scene is drawn, not blank.
    int inked = 0;
    for (int py = 0; py < reference.height(); py += 2)
        for (int px = 0; px < reference.width(); px += 2)
            inked += reference.pixel(px, py) != reference.pixel(0, 0);
    EXPECT_GT(inked, 500);
    std::uniform_int_distribution<int> left(-10, 380), top(-10, 280), size(1, 300);
    for (int round = 0; round < 12; ++round) {
        const int l = left(random), t = top(random);
        const ShortRect part{int16_t(l), int16_t(t), int16_t(l + size(random)),
                             int16_t(t + size(random))};
        // The tiled pass repaints the part of what the single-threaded one left.
        const QImage one = PaintPart(part, false);
        const QImage tiled = PaintPart(part, true);
        ASSERT_EQ(tiled, one) << "part (" << part.left << ", " << part.top << ")-(" << part.right
                              << ", " << part.bottom << ")";
    }
}

// Views of every shape (a wide, thin one has room for more columns of the smallest tile than
// there are tiles) and passes of every shape over them: thin strips, single pixels, the whole
// view, parts reaching past its edges or wholly outside.
TEST_P(TiledPaintTest, TilesOfAnyShapeGiveThePixelsOfOneThread) {
    const int seed = Seed();
    std::mt19937 random{uint32_t(seed) + 1000};
    // Few pixels all told, so that the sanitizer build keeps up: long views are thin.
    constexpr int kLongest = 8000, kPixels = 3000000;
    std::uniform_int_distribution<int> longSide(2049, kLongest), anySide(1, kLongest), tiny(1, 200);
    int w = 0, h = 0;
    switch (seed % 4) {
    case 0: // wide and thin
        w = longSide(random);
        h = std::uniform_int_distribution<int>(1, kPixels / w)(random);
        break;
    case 1: // tall and thin
        h = longSide(random);
        w = std::uniform_int_distribution<int>(1, kPixels / h)(random);
        break;
    case 2: // any
        w = anySide(random);
        h = std::uniform_int_distribution<int>(1, std::min(kLongest, kPixels / w))(random);
        break;
    default: // a few tiles at most
        w = tiny(random);
        h = tiny(random);
        break;
    }
    Resize(w, h);
    Scene(random, seed % 3 == 1, w, h);
    ShortRect whole;
    PortClientRectLogical(&canvas, &whole);
    const std::string view = "view " + std::to_string(w) + " x " + std::to_string(h);
    PaintPart(whole, false);
    // From the view's left or top edge less some, to somewhere in it, to its far edge and more.
    auto edge = [&](int extent) {
        return std::uniform_int_distribution<int>(-40, extent + 40)(random);
    };
    auto length = [&](int most) { return std::uniform_int_distribution<int>(1, most)(random); };
    for (int round = 0; round < 14; ++round) {
        int l = 0, t = 0, r = w, b = h;
        switch (round % 7) {
        case 0: // the whole view
            break;
        case 1: // a strip across, a few pixels tall
            t = edge(h), b = t + length(3);
            break;
        case 2: // a strip down, a few pixels wide
            l = edge(w), r = l + length(3);
            break;
        case 3: // one pixel
            l = length(w) - 1, t = length(h) - 1, r = l + 1, b = t + 1;
            break;
        case 4: // a strip across, part of the width
            t = edge(h), b = t + length(8), l = edge(w), r = l + length(w);
            break;
        case 5: // reaching past the edges
            l = -length(300), t = -length(300), r = w + length(300), b = h + length(300);
            break;
        default: // anywhere, even wholly outside
            l = edge(w), t = edge(h), r = l + length(w + 40), b = t + length(h + 40);
            break;
        }
        const ShortRect part{int16_t(whole.left + l), int16_t(whole.top + t),
                             int16_t(whole.left + r), int16_t(whole.top + b)};
        const QImage one = PaintPart(part, false);
        const QImage tiled = PaintPart(part, true);
        ASSERT_EQ(tiled, one) << view << ", part (" << l << ", " << t << ")-(" << r << ", " << b
                              << ")";
    }
}

// More labels than a font first keeps, over each other: the tiles shape them at the first
// frame, and draw the glyphs kept for them at the next, as the one thread draws them.
TEST_P(TiledPaintTest, ManyLabelsDrawnAgainGiveThePixelsOfOneThread) {
    Resize(400, 300);
    std::mt19937 random{uint32_t(Seed())};
    std::uniform_real_distribution<double> x(0, 400), y(0, 300);
    for (int i = 0; i < 700; ++i)
        LabelShow(Free(x(random), y(random)), 1, nullptr, 1);
    ShortRect whole;
    PortClientRectLogical(&canvas, &whole);
    const QImage first = PaintPart(whole, true);
    const QImage one = PaintPart(whole, false);
    ASSERT_EQ(first, one) << "shaped by the tiles";
    ASSERT_EQ(PaintPart(whole, true), one) << "glyphs kept";
    EXPECT_EQ(PaintPart(whole, false), one);
}

INSTANTIATE_TEST_SUITE_P(Scenes, TiledPaintTest,
                         testing::Combine(testing::Range(0, 6), testing::Bool()));

// A buffer wider than 16-bit device coordinates reach: the calls far out are drawn as the
// buffer's own device draws them.
TEST(TiledPaintBuffer, CallsPastTheViewsReachAreDrawn) {
    const size_t savedMinimum = TiledPaintMinimumDraws();
    TiledPaintSetMinimumDraws(0);
    constexpr int kWidth = 40000, kHeight = 3;
    auto paint = [&](bool tiled) {
        TiledPaintSetEnabled(tiled);
        ImageDevice back(kWidth, kHeight);
        back.FillRect({0, 0, kWidth, kHeight}, 0xFFFFFF);
        TiledPaint tiles;
        const bool shared = tiles.Begin(&back, {0, 0, kWidth, kHeight});
        DrawDevice& d = shared ? static_cast<DrawDevice&>(tiles) : back;
        for (int x = 100; x < kWidth; x += 3000)
            d.FillRect({x, 0, x + 50, kHeight}, 0x0000FF);
        d.AaLine({30000.5, 1.5}, {39000.5, 1.5}, 1, 0xFF0000, false, true);
        tiles.Finish();
        return back.Image().copy();
    };
    const QImage one = paint(false), tiled = paint(true);
    TiledPaintSetEnabled(true);
    TiledPaintSetMinimumDraws(savedMinimum);
    ASSERT_NE(one.pixel(36120, 1), one.pixel(0, 1));
    ASSERT_NE(one.pixel(38000, 1), one.pixel(0, 1));
    EXPECT_EQ(tiled, one);
}

// Passes over the same area, as a drag repaints, move the tiles' edges so that a crowded spot
// (the hub of a fan of lines, with its labels) gets narrower tiles, and every pass still gives
// the one-thread pixels.
TEST(TiledPaintBalance, ACrowdedSpotGetsNarrowerTilesAndTheSamePixels) {
    const size_t savedMinimum = TiledPaintMinimumDraws();
    TiledPaintSetMinimumDraws(0);
    constexpr int kWidth = 900, kHeight = 600;
    const DrawPointF hub{700.5, 150.5};
    auto draw = [&](DrawDevice& d, int pass) {
        d.FillRect({0, 0, kWidth, kHeight}, 0xFFFFFF);
        std::mt19937 random{uint32_t(pass)};
        std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
        for (int i = 0; i < 6000; ++i) {
            const DrawPointF end{x(random), y(random)};
            d.AaLine(hub, end, 1, 0x203040u * uint32_t(i % 7), false, true);
            d.AaEllipse(end.x - 2, end.y - 2, 4, 4, 1, 0x0000FF, true, true);
        }
    };
    ImageDevice back(kWidth, kHeight), one(kWidth, kHeight);
    TiledPaint tiles;
    std::vector<DrawRect> first, last;
    for (int pass = 0; pass < 8; ++pass) {
        ASSERT_TRUE(tiles.Begin(&back, {0, 0, kWidth, kHeight}));
        if (pass == 0) first = tiles.TileRects();
        last = tiles.TileRects();
        draw(tiles, pass);
        tiles.Finish();
        draw(one, pass);
        ASSERT_EQ(back.Image(), one.Image()) << "pass " << pass;
    }
    TiledPaintSetMinimumDraws(savedMinimum);
    // The smallest tile and the narrowest column lie at the hub or beside it, well under the
    // even ones.
    ASSERT_EQ(first.size(), last.size());
    auto area = [](const DrawRect& r) { return double(r.Width()) * r.Height(); };
    const DrawRect* smallest = &last.front();
    const DrawRect* narrowest = &last.front();
    for (const DrawRect& r : last) {
        if (area(r) < area(*smallest)) smallest = &r;
        if (r.Width() < narrowest->Width()) narrowest = &r;
    }
    const DrawRect& even = first.front();
    EXPECT_LT(area(*smallest), 0.4 * area(even));
    EXPECT_LT(std::abs((smallest->left + smallest->right) / 2 - hub.x), 1.5 * even.Width());
    EXPECT_LT(std::abs((smallest->top + smallest->bottom) / 2 - hub.y), 1.5 * even.Height());
    EXPECT_LT(narrowest->Width(), 0.7 * even.Width());
    EXPECT_LT(std::abs((narrowest->left + narrowest->right) / 2 - hub.x), 1.5 * even.Width());
}

// A pass of a few hundred calls after one like it is cut for the threads those calls pay for,
// not for every thread, and gives the same pixels; a large one after it is cut for all again.
TEST(TiledPaintBalance, ASmallPassAfterASmallOneTakesFewerTiles) {
    if (QThreadPool::globalInstance()->maxThreadCount() < 4) GTEST_SKIP() << "too few threads";
    constexpr int kWidth = 900, kHeight = 600;
    auto draw = [&](DrawDevice& d, int lines) {
        d.FillRect({0, 0, kWidth, kHeight}, 0xFFFFFF);
        std::mt19937 random{7};
        std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
        for (int i = 0; i < lines; ++i)
            d.AaLine({x(random), y(random)}, {x(random), y(random)}, 1, 0x203040, false, true);
    };
    ImageDevice back(kWidth, kHeight), one(kWidth, kHeight);
    TiledPaint tiles;
    std::vector<size_t> counts;
    for (const int lines : {600, 600, 20000, 600}) {
        ASSERT_TRUE(tiles.Begin(&back, {0, 0, kWidth, kHeight}));
        counts.push_back(tiles.TileRects().size());
        draw(tiles, lines);
        tiles.Finish();
        draw(one, lines);
        ASSERT_EQ(back.Image(), one.Image()) << lines << " lines";
    }
    EXPECT_LT(counts[1], counts[0]);
    EXPECT_GE(counts[1], 2u);
    EXPECT_EQ(counts[2], counts[1]); // cut as the pass before it paid for
    EXPECT_EQ(counts[3], counts[0]); // after a large one
}

// Texts of fonts whose glyphs reach past their advance (slanted, bold, large, accented, the
// math symbol font) near and across the tiles' edges give the pixels of one thread: each tile
// draws every text whose glyphs may meet it.
TEST(TiledPaintTexts, TextsOfEveryFontGiveThePixelsOfOneThread) {
    const size_t savedMinimum = TiledPaintMinimumDraws();
    TiledPaintSetMinimumDraws(0);
    struct Face {
        const char* face;
        int height, weight, italic, charset;
    };
    const Face faces[] = {{"DejaVu Sans", 13, 400, 1, PortCharsetAnsi},
                          {"DejaVu Serif", 31, 700, 1, PortCharsetAnsi},
                          {"DejaVu Sans", 9, 400, 0, PortCharsetAnsi},
                          {"DejaVu Serif", 22, 400, 1, PortCharsetSymbol}};
    std::vector<PortFont*> fonts;
    for (const Face& f : faces) {
        PortFontSpec spec{};
        spec.height = -f.height;
        spec.widthPercent = 100;
        spec.weight = f.weight;
        spec.italic = f.italic;
        spec.charset = f.charset;
        std::strcpy(spec.face, f.face);
        fonts.push_back(PortFontCreate(&spec));
        ASSERT_NE(fonts.back(), nullptr);
    }
    const std::string texts[] = {"fj",
                                 "Wolf",
                                 "\xC5\xC9 \xE7"
                                 "a",
                                 "abgq",
                                 "f(x) = x\xB2",
                                 "/ff/"};
    constexpr int kWidth = 600, kHeight = 400;
    ImageDevice back(kWidth, kHeight), one(kWidth, kHeight);
    TiledPaint tiles;
    for (int pass = 0; pass < 6; ++pass) {
        std::mt19937 random{uint32_t(pass)};
        std::uniform_int_distribution<int> x(-20, kWidth), y(-20, kHeight), pick(0, 99);
        struct Text {
            int x, y;
            size_t font, text;
            uint32_t colour;
        };
        std::vector<Text> drawn;
        for (int i = 0; i < 400; ++i)
            drawn.push_back({x(random), y(random), size_t(pick(random)) % fonts.size(),
                             size_t(pick(random)) % std::size(texts),
                             0x102030u * uint32_t(pick(random) % 8)});
        auto draw = [&](DrawDevice& device, PortDevice* port) {
            device.FillRect({0, 0, kWidth, kHeight}, 0xFFFFFF);
            for (const Text& t : drawn) {
                PortDeviceSelectFont(port, fonts[t.font]);
                PortDeviceSetTextColor(port, t.colour);
                const std::string& s = texts[t.text];
                PortDeviceTextOut(port, t.x, t.y, s.data(), int(s.size()));
            }
        };
        ASSERT_TRUE(tiles.Begin(&back, {0, 0, kWidth, kHeight}));
        draw(tiles, tiles.TextDevice());
        tiles.Finish();
        draw(one, one.TextDevice());
        ASSERT_EQ(back.Image(), one.Image()) << "pass " << pass;
    }
    TiledPaintSetMinimumDraws(savedMinimum);
    for (PortFont* f : fonts) {
        PortDeviceSelectFont(back.TextDevice(), nullptr);
        PortDeviceSelectFont(one.TextDevice(), nullptr);
        PortFontDelete(f);
    }
}

// A label drawn at every pass keeps its glyphs however many values come and go in its font;
// the values drawn once are let go, but never those of the pass drawing (recorded calls hold
// them by pointer).
TEST(ShapedTexts, TextsOfEveryPassAreKeptAndOthersGo) {
    PortFontSpec spec{};
    spec.height = -13;
    spec.widthPercent = 100;
    spec.weight = 400;
    std::strcpy(spec.face, "DejaVu Sans");
    PortFont* font = PortFontCreate(&spec);
    ASSERT_NE(font, nullptr);
    const std::string label = "A[1]";
    PortTextNewPass();
    PortShapedText* const kept = PortFontShapedSlot(font, label.data(), int(label.size()));
    ASSERT_NE(kept, nullptr);
    for (int pass = 0; pass < 40; ++pass) {
        PortTextNewPass();
        EXPECT_EQ(PortFontShapedSlot(font, label.data(), int(label.size())), kept) << pass;
        for (int i = 0; i < 300; ++i) {
            const std::string value = std::to_string(pass) + "." + std::to_string(i) + " cm";
            PortFontShapedSlot(font, value.data(), int(value.size()));
        }
        // Swept when twice what the last sweep kept: the label and four passes' values.
        EXPECT_LE(PortFontTextsKept(font), 2 * (1 + 4 * 300u)) << pass;
    }
    PortTextNewPass();
    std::vector<std::pair<std::string, PortShapedText*>> drawn;
    for (int i = 0; i < 5000; ++i) {
        const std::string value = "v" + std::to_string(i);
        drawn.emplace_back(value, PortFontShapedSlot(font, value.data(), int(value.size())));
    }
    EXPECT_GE(PortFontTextsKept(font), drawn.size());
    for (const auto& [value, slot] : drawn)
        ASSERT_EQ(PortFontShapedSlot(font, value.data(), int(value.size())), slot) << value;
    // Texts a single line cannot show as drawn are drawn as they come.
    EXPECT_EQ(PortFontShapedSlot(font, "a\tb", 3), nullptr);
    PortFontDelete(font);
}

} // namespace

namespace {

// A pass of more calls than are recorded at once is painted in parts as it goes, each part by the
// threads while the next is recorded: the same pixels as one thread, also with labels.
class TiledPaintLongPass : public TiledPaintTest {
protected:
    void Check(bool labels) {
        Resize(600, 400, 1.0);
        std::mt19937 random(17);
        std::uniform_real_distribution<double> x(-10, 610), y(-10, 410);
        std::vector<ObjectRecord*> points;
        // Some four calls a point mark: past what one part records.
        for (int i = 0; i < 30000; ++i)
            points.push_back(Free(x(random), y(random)));
        for (size_t i = 0; i + 1 < 3000; i += 2)
            Make(ProdSegment, {points[i], points[i + 1]});
        // Labels in every part (painted by the threads while the next part is recorded) and
        // at the end.
        if (labels)
            for (size_t i = 0; i < points.size(); ++i)
                if (i % 97 == 0 || i + 10 >= points.size()) LabelShow(points[i], 1, nullptr, 1);
        ShortRect whole;
        PortClientRectLogical(&canvas, &whole);
        const QImage one = PaintPart(whole, false);
        EXPECT_EQ(PaintPart(whole, true), one);
    }
};

TEST_P(TiledPaintLongPass, PartsGiveThePixelsOfOneThread) { Check(false); }
TEST_P(TiledPaintLongPass, PartsWithLabelsGiveThePixelsOfOneThread) { Check(true); }
// Anti-aliased and plain passes.
INSTANTIATE_TEST_SUITE_P(Smoothing, TiledPaintLongPass,
                         testing::Values(std::make_tuple(0, true), std::make_tuple(0, false)));

} // namespace
