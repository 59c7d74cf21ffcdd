// Small anti-aliased ellipse fills blended from kept coverage give Qt's own pixels: random
// ellipses (fractional places and sizes, some at the device's edges, which Qt draws itself)
// under random clips and window origins, drawn twice so that the second pass uses what the
// first kept, each pass compared with Qt's painter over the same background; on a plain
// screen and on one of pixel ratio 2, where the coverage is kept in the screen's pixels.
#include "platform/qt/draw_image.h"
#include "platform/qt/fill_cache.h"

#include <QImage>
#include <QPainter>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <utility>

namespace {

constexpr int kWidth = 120, kHeight = 90;

struct Fill {
    double x, y, w, h;
    uint32_t colour; // 0x00BBGGRR
};

void CopyInto(ImageDevice& device, const QImage& from) {
    QImage& pixels = device.MutableImage();
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(const_cast<uchar*>(std::as_const(pixels).scanLine(y)), from.constScanLine(y),
                    size_t(from.width()) * 4);
}

class FillCache : public testing::TestWithParam<double> {};

TEST_P(FillCache, KeptCoverageGivesQtsPixels) {
    const double ratio = GetParam();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-8, 128), size(0.5, 16), frac(0, 1);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF), pixel(0, 0xFFFFFF), coin(0, 3);
    std::uniform_int_distribution<int> origin(-6, 6), corner(0, 100), side(0, 80);
    ImageDevice device(kWidth, kHeight, ratio);
    const int width = int(kWidth * ratio), height = int(kHeight * ratio);
    ASSERT_EQ(device.Image().size(), QSize(width, height));
    for (int scene = 0; scene < 60; ++scene) {
        std::vector<Fill> fills;
        for (int i = 0; i < 40; ++i) {
            Fill f{place(random), place(random) * 0.75, size(random), size(random), colour(random)};
            if (coin(random) == 0) f.x = std::round(f.x), f.y = std::round(f.y) + frac(random);
            if (coin(random) == 0) f.h = f.w; // a point mark's circle
            fills.push_back(f);
        }
        const int ox = origin(random), oy = origin(random);
        const bool clipped = coin(random) != 0;
        const DrawRect clip{corner(random), corner(random) * 3 / 4, 0, 0};
        const DrawRect clipRect{clip.left, clip.top, clip.left + side(random),
                                clip.top + side(random)};
        device.SetWindowOrigin(ox, oy);
        device.SetClipRect(clipped ? &clipRect : nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            QImage expected(width, height, QImage::Format_RGB32);
            expected.setDevicePixelRatio(ratio);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    expected.setPixel(x, y, 0xFF000000u | pixel(random));
            CopyInto(device, expected);
            QPainter painter(&expected);
            if (clipped)
                painter.setClipRect(QRect(clipRect.left - ox, clipRect.top - oy,
                                          clipRect.right - clipRect.left,
                                          clipRect.bottom - clipRect.top));
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.translate(-ox + 0.5, -oy + 0.5);
            painter.setPen(Qt::NoPen);
            for (const Fill& f : fills) {
                painter.setBrush(
                    QColor(int(f.colour & 0xFF), int(f.colour >> 8 & 0xFF), int(f.colour >> 16)));
                painter.drawEllipse(QRectF(f.x, f.y, f.w, f.h));
                device.AaFillEllipse(f.x, f.y, f.w, f.h, false, f.colour, 0, true);
            }
            painter.end();
            device.Flush();
            ASSERT_EQ(expected, device.Image()) << "scene " << scene << " pass " << pass;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PixelRatios, FillCache, testing::Values(1.0, 2.0));

// At pixel ratio 2 the painter's transform scales: the cache keeps the coverage of the screen's
// pixels, up to what it takes in them.
TEST(FillCache, TakesTheScaleOfAPixelRatio) {
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImage expected = image.copy();
    const QColor colour(200, 40, 10);
    PixelTarget target{
        reinterpret_cast<uint32_t*>(image.bits()), 80, 80, 60, 0, 0, 79, 59, colour.rgba()};
    // The ratio, the half-pixel shift and a window origin.
    const QTransform m(2, 0, 0, 2, 1.0 - 6, 1.0 + 4);
    FillCoverageCache cache;
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(cache.FillEllipse(10.3, 7.6, 5, 5, m, target));
        EXPECT_EQ(cache.Size(), 1u);
    }
    EXPECT_FALSE(cache.FillEllipse(20, 20, 8, 8, m, target)); // 16 pixels across
    EXPECT_FALSE(cache.FillEllipse(20, 20, 4, 4, QTransform(2, 0, 0, -2, 0, 60), target));
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(m);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int pass = 0; pass < 2; ++pass)
        painter.drawEllipse(QRectF(10.3, 7.6, 5, 5));
    painter.end();
    EXPECT_EQ(image, expected);
}

} // namespace
