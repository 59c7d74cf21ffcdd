// An anti-aliased pass painted in tiles on several threads gives exactly the pixels of the
// single-threaded paint: random scenes of segments (thin, thick, dashed), circles, interiors and
// points, with and without labels and selections, whole and over random parts, on a plain screen
// and on one of pixel ratio 2. (Plain passes are drawn on one thread.)
#include "engine/core/labels.h"
#include "platform/qt/tiled_paint.h"
#include "tests/platform/render_fixture.h"

#include <QImage>
#include <random>
#include <tuple>

namespace {

using rendertest::RenderTest;

class TiledPaintTest : public RenderTest,
                       public testing::WithParamInterface<std::tuple<int, double>> {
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

    // An anti-aliased pass over the rectangle as the view paints it, in tiles or on one thread.
    QImage PaintPart(const ShortRect& r, bool tiled) {
        TiledPaintSetEnabled(tiled);
        Paint(true, &r);
        return canvas.back->Image().copy();
    }

    void Scene(std::mt19937& random, bool labels) {
        std::uniform_real_distribution<double> x(-20, 420), y(-20, 320), r(3, 120);
        std::uniform_int_distribution<int> style(0, 2), colour(0, 0xFFFFFF), coin(0, 3);
        std::vector<ObjectRecord*> points;
        for (int i = 0; i < 40; ++i)
            points.push_back(Free(x(random), y(random)));
        for (int i = 0; i + 1 < 40; i += 2) {
            ObjectRecord* s = Make(ProdSegment, {points[size_t(i)], points[size_t(i + 1)]});
            s->lineStyle = style(random);
            s->colour = uint32_t(colour(random));
        }
        for (int i = 0; i < 8; ++i) {
            const double cx = x(random), cy = y(random);
            ObjectRecord* c = Make(ProdCircleByPoint, {Free(cx, cy), Free(cx + r(random), cy)});
            c->lineStyle = style(random);
            if (coin(random) == 0) Make(ProdCircleInterior, {c})->colour = uint32_t(colour(random));
        }
        for (ObjectRecord* p : points) {
            if (labels && coin(random) == 0) LabelShow(p, 1, nullptr, 1);
            if (coin(random) == 0) SelAdd(p);
        }
    }
};

// Odd scenes have labels: the text port takes the rest of the pass onto the GUI thread.
TEST_P(TiledPaintTest, TilesGiveThePixelsOfOneThread) {
    const auto [seed, ratio] = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Scenes, TiledPaintTest,
                         testing::Combine(testing::Range(0, 6), testing::Values(1.0, 2.0)));

} // namespace
