// Small anti-aliased ellipse fills blended from kept coverage give Qt's own pixels: random
// ellipses (fractional places and sizes, some at the device's edges, which Qt draws itself)
// under random clips and window origins, drawn twice so that the second pass uses what the
// first kept, each pass compared with Qt's painter over the same background.
#include "platform/qt/draw_image.h"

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
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(const_cast<uchar*>(std::as_const(pixels).scanLine(y)), from.constScanLine(y),
                    size_t(kWidth) * 4);
}

TEST(FillCoverageCache, KeptCoverageGivesQtsPixels) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-8, 128), size(0.5, 16), frac(0, 1);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF), pixel(0, 0xFFFFFF), coin(0, 3);
    std::uniform_int_distribution<int> origin(-6, 6), corner(0, 100), side(0, 80);
    ImageDevice device(kWidth, kHeight);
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
            QImage expected(kWidth, kHeight, QImage::Format_RGB32);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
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
                painter.setBrush(QColor(int(f.colour & 0xFF), int(f.colour >> 8 & 0xFF),
                                        int(f.colour >> 16)));
                painter.drawEllipse(QRectF(f.x, f.y, f.w, f.h));
                device.AaFillEllipse(f.x, f.y, f.w, f.h, false, f.colour, 0, true);
            }
            painter.end();
            device.Flush();
            ASSERT_EQ(expected, device.Image()) << "scene " << scene << " pass " << pass;
        }
    }
}

} // namespace
