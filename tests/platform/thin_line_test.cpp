// Our one-pixel anti-aliased lines give Qt's own pixels: random lines (inside, crossing and
// beyond the device, steep, flat, axis-parallel, short) under random clips and colours, drawn
// once by Qt's painter and once by our stepping over the same background.
#include "platform/qt/draw_image.h"
#include "platform/qt/thin_line.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <utility>

namespace {

constexpr int kWidth = 160, kHeight = 120;

QImage Background(std::mt19937& random) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::uniform_int_distribution<uint32_t> pixel(0, 0xFFFFFF);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, 0xFF000000u | pixel(random));
    return image;
}

PixelTarget TargetOf(QImage& image, QRect clip, uint32_t colour) {
    clip = clip.intersected(QRect(0, 0, image.width(), image.height()));
    return PixelTarget{reinterpret_cast<uint32_t*>(image.bits()),
                       int(image.bytesPerLine() / 4),
                       image.width(),
                       image.height(),
                       clip.isEmpty() ? 1 : clip.left(),
                       clip.top(),
                       clip.isEmpty() ? 0 : clip.right(),
                       clip.bottom(),
                       colour};
}

struct Line {
    double x1, y1, x2, y2;
};

Line RandomLine(std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<double> inside(-3, 163), wide(-400, 600), step(-2, 2);
    const int k = kind(random);
    if (k == 0) return {wide(random), wide(random), wide(random), wide(random)};
    Line l{inside(random), inside(random) * 0.75, inside(random), inside(random) * 0.75};
    if (k == 1) l.x2 = l.x1;                                            // vertical
    if (k == 2) l.y2 = l.y1;                                            // horizontal
    if (k == 3) l.x2 = l.x1 + step(random), l.y2 = l.y1 + step(random); // short
    if (k == 4) l.x2 = std::round(l.x2), l.y1 = std::round(l.y1);
    return l;
}

// Scenes of 20 random lines over a random background, under a random clip or none, drawn by
// Qt's painter (qt) and by our stepping onto the same pixels (ours: the clip cut to the device,
// never empty); the scene's number and its line go to both. With one colour, every line of a
// scene has the same (as a fan's lines have), short ones after long ones included.
template <typename Qt, typename Ours>
void RandomClipScenes(uint32_t seed, Qt qt, Ours ours, bool oneColour = false) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> cx(-10, kWidth), cy(-10, kHeight), cw(0, 120);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF), coin(0, 2);
    for (int scene = 0; scene < 300; ++scene) {
        QImage expected = Background(random);
        QImage mine = expected.copy();
        QRect clip(0, 0, kWidth, kHeight);
        const bool clipped = coin(random) != 0;
        if (clipped) clip = QRect(cx(random), cy(random), cw(random), cw(random));
        QPainter painter(&expected);
        if (clipped) painter.setClipRect(clip);
        const QRect cut = clip.intersected(QRect(0, 0, kWidth, kHeight));
        const uint32_t sceneColour = 0xFF000000u | colour(random);
        for (int i = 0; i < 20; ++i) {
            const Line l = RandomLine(random);
            const uint32_t c = oneColour ? sceneColour : 0xFF000000u | colour(random);
            qt(painter, scene, l, QColor::fromRgb(c));
            if (!cut.isEmpty()) ours(TargetOf(mine, cut, c), scene, l);
        }
        painter.end();
        ASSERT_EQ(expected, mine) << "scene " << scene;
    }
}

TEST(ThinLine, SamePixelsAsQtUnderRandomClips) {
    for (const bool oneColour : {false, true})
        RandomClipScenes(
            11,
            [](QPainter& painter, int, const Line& l, QColor c) {
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setTransform(QTransform::fromTranslate(0.5, 0.5));
                QPen pen(c, 1.0);
                pen.setCapStyle(Qt::FlatCap);
                painter.setPen(pen);
                const QPointF ends[2] = {{l.x1, l.y1}, {l.x2, l.y2}};
                painter.drawPolyline(ends, 2);
            },
            [](const PixelTarget& target, int, const Line& l) {
                ThinLineAa(target, l.x1 + 0.5, l.y1 + 0.5, l.x2 + 0.5, l.y2 + 0.5);
            },
            oneColour);
}

// Plain lines likewise: a cosmetic one-pixel pen's two-point polylines, at whole pixels as the
// drawing interface gives them (two scenes in three) and between them.
TEST(ThinLine, AliasedSamePixelsAsQtUnderRandomClips) {
    auto whole = [](int scene, const Line& l) {
        return scene % 3 != 0
                   ? Line{std::round(l.x1), std::round(l.y1), std::round(l.x2), std::round(l.y2)}
                   : l;
    };
    RandomClipScenes(
        12,
        [&](QPainter& painter, int scene, const Line& line, QColor c) {
            const Line l = whole(scene, line);
            QPen pen(c, 1);
            pen.setCosmetic(true);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            if (scene % 3 != 0) {
                const QPoint ends[2] = {QPoint(int(l.x1), int(l.y1)), QPoint(int(l.x2), int(l.y2))};
                painter.drawPolyline(ends, 2);
            } else {
                const QPointF ends[2] = {{l.x1, l.y1}, {l.x2, l.y2}};
                painter.drawPolyline(ends, 2);
            }
        },
        [&](const PixelTarget& target, int scene, const Line& line) {
            const Line l = whole(scene, line);
            ThinLineAliased(target, l.x1, l.y1, l.x2, l.y2);
        });
}

// The same background, written straight into the pixels the device's painter draws on.
void CopyInto(ImageDevice& device, const QImage& image) {
    QImage& pixels = device.MutableImage();
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(const_cast<uchar*>(std::as_const(pixels).scanLine(y)), image.constScanLine(y),
                    size_t(kWidth) * 4);
}

// Through the drawing interface: a device's anti-aliased thin lines and ellipse outlines at a
// window origin and under a clip match Qt's painter on the same pixels.
TEST(ThinLine, ImageDeviceLinesMatchQt) {
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    QImage expected = Background(random);
    ImageDevice device(kWidth, kHeight);
    CopyInto(device, expected);
    device.SetWindowOrigin(7, -3);
    const DrawRect clip{20, 0, 130, 90};
    device.SetClipRect(&clip);
    QPainter painter(&expected);
    painter.setClipRect(QRect(20 - 7, 0 + 3, 110, 90));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(-7 + 0.5, 3 + 0.5);
    for (int i = 0; i < 200; ++i) {
        const Line l = RandomLine(random);
        const uint32_t c = colour(random);
        QPen pen(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16)), 1.0);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const QPointF ends[2] = {{l.x1, l.y1}, {l.x2, l.y2}};
        painter.drawPolyline(ends, 2);
        device.AaLine({l.x1, l.y1}, {l.x2, l.y2}, 1.0f, c, false, true);
        // Outlines of point marks and circles: the cubics cut as the painter cuts them.
        const double w = std::abs(l.x2 - l.x1) * (i % 3 == 0 ? 0.05 : 0.6) + 0.3;
        const double h = i % 2 ? w : std::abs(l.y2 - l.y1) * 0.5 + 0.2;
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(l.x1, l.y1, w, h));
        device.AaEllipse(l.x1, l.y1, w, h, 1.0f, c, false, true);
    }
    painter.end();
    device.Flush();
    const QImage& got = device.Image();
    int differ = 0, fx = -1, fy = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (expected.pixel(x, y) != got.pixel(x, y) && differ++ == 0) fx = x, fy = y;
    EXPECT_EQ(differ, 0) << "first at " << fx << "," << fy;
}

// Point marks' outlines blended from what the cache kept give the pixels of their cubics drawn
// one by one: a few sizes and places within a pixel, each at many whole-pixel steps over a
// device large enough for the coordinates' magnitudes to differ, under random clips; outlines
// near the device's edges or at places other than 64ths of a pixel are left to the cubics.
TEST(ThinOutlineCache, KeptOutlinesGiveTheCubicsPixels) {
    constexpr int kSide = 2400;
    std::mt19937 random(8);
    std::uniform_int_distribution<int> at(-4, kSide - 4), cut(0, 40);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    QImage expected(kSide, kSide, QImage::Format_RGB32);
    expected.fill(0xFF808080u);
    QImage mine = expected.copy();
    ThinOutlineCache cache;
    int taken = 0, left = 0;
    const double sizes[][2] = {{7, 7}, {9, 9}, {4.5, 4.5}, {13.5, 6}, {3, 11}};
    const double places[][2] = {{0, 0}, {0.5, 0.5}, {0.25, 0.75}, {0.3, 0.1}, {0.5, 0.07}};
    for (const auto& size : sizes) {
        for (const auto& place : places) {
            for (int i = 0; i < 40; ++i) {
                const double x = at(random) + place[0], y = at(random) + place[1];
                const QRect clip(int(x) - cut(random), int(y) - cut(random), cut(random) + 1,
                                 cut(random) + 1);
                const uint32_t c = 0xFF000000u | colour(random);
                PixelTarget theirs = TargetOf(expected, clip, c), ours = TargetOf(mine, clip, c);
                double points[13][2];
                EllipseCubics(x, y, size[0], size[1], points);
                ThinCubicsAa(theirs, points);
                if (cache.Ellipse(ours, x, y, size[0], size[1])) {
                    ++taken;
                } else {
                    ++left;
                    ThinCubicsAa(ours, points);
                }
                ASSERT_EQ(expected.copy(clip), mine.copy(clip))
                    << "size " << size[0] << "x" << size[1] << " at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(taken, 500);
    EXPECT_LE(cache.Size(), 3 * std::size(sizes)); // marks at whole-pixel steps share one
    EXPECT_GT(left, 400);                          // other places, and some near the edges
    // Not one outline is more than its share of a large device.
    EXPECT_FALSE(cache.Ellipse(TargetOf(mine, QRect(0, 0, 50, 50), 0xFF000000u), 10, 10, 30, 30));
}

// The device's plain lines at a window origin and under a clip are Qt's painter's, colour by
// colour, wherever they run.
TEST(ThinLine, ImageDevicePlainLinesMatchQt) {
    std::mt19937 random(6);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    QImage expected = Background(random);
    ImageDevice device(kWidth, kHeight);
    CopyInto(device, expected);
    device.SetWindowOrigin(-5, 9);
    const DrawRect clip{-20, 10, 100, 140};
    device.SetClipRect(&clip);
    QPainter painter(&expected);
    painter.setClipRect(QRect(-20 + 5, 10 - 9, 120, 130));
    painter.translate(5, -9);
    for (int i = 0; i < 200; ++i) {
        const Line l = RandomLine(random);
        const uint32_t c = colour(random);
        QPen pen(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16)), 1);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const QPoint ends[2] = {QPoint(int(std::lround(l.x1)), int(std::lround(l.y1))),
                                QPoint(int(std::lround(l.x2)), int(std::lround(l.y2)))};
        painter.drawPolyline(ends, 2);
        device.SelectPen({PenSolid, 0, c});
        const DrawPoint points[2] = {{ends[0].x(), ends[0].y()}, {ends[1].x(), ends[1].y()}};
        device.Polyline(points, 2);
    }
    painter.end();
    device.Flush();
    EXPECT_EQ(device.Image(), expected);
}

} // namespace

namespace {

// Our drawing of a shape (ours: on a target, moved by whole pixels) under a random clip gives
// exactly the whole shape's pixels there, moved it moves alike, and it is close to Qt's (qt).
// Returns the difference from Qt's over the ink Qt puts down, summed into the totals.
template <typename Ours, typename Theirs>
void CompareOwnDrawing(std::mt19937& random, uint32_t colour, const Ours& ours, const Theirs& qt,
                       double* inked, double* off) {
    std::uniform_int_distribution<int> cx(-10, kWidth), cy(-10, kHeight), cw(0, 120), shift(0, 9);
    QImage whole(kWidth, kHeight, QImage::Format_RGB32);
    whole.fill(Qt::white);
    QImage theirs = whole.copy(), part = whole.copy();
    QImage moved(kWidth + 20, kHeight + 20, QImage::Format_RGB32);
    moved.fill(Qt::white);
    ASSERT_TRUE(ours(TargetOf(whole, whole.rect(), colour), 0, 0));
    const QRect clip(cx(random), cy(random), cw(random), cw(random));
    ours(TargetOf(part, clip, colour), 0, 0);
    const int sx = shift(random), sy = shift(random);
    ours(TargetOf(moved, moved.rect(), colour), sx, sy);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb want = clip.contains(x, y) ? whole.pixel(x, y) : 0xFFFFFFFFu;
            ASSERT_EQ(part.pixel(x, y), want) << "at " << x << "," << y;
            ASSERT_EQ(moved.pixel(x + sx, y + sy), whole.pixel(x, y)) << "at " << x << "," << y;
        }
    QPainter painter(&theirs);
    painter.setRenderHint(QPainter::Antialiasing, true);
    qt(painter);
    painter.end();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QColor a(theirs.pixel(x, y)), b(whole.pixel(x, y));
            *inked += 765 - a.red() - a.green() - a.blue();
            *off += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue());
        }
}

QPen WidePen(uint32_t colour, double width) {
    QPen pen(QColor::fromRgb(colour), width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Wide lines and circle outlines (a logical pixel of a high-density screen and thicker) are
// drawn by our own code from each pixel's place: the same pixels under any clip or whole-pixel
// move, and close to Qt's own strokes.
TEST(WideLine, TheSamePixelsUnderAnyClipOrShiftAndCloseToQt) {
    std::mt19937 random(17);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    std::uniform_real_distribution<double> place(-20, 180), radius(0.5, 70);
    const double widths[] = {2.0, 3.0, 6.0};
    double inked = 0, off = 0;
    for (int scene = 0; scene < 200; ++scene) {
        SCOPED_TRACE(scene);
        const double width = widths[scene % 3];
        const uint32_t c = 0xFF000000u | colour(random);
        if (scene % 2 == 0) {
            const Line l = RandomLine(random);
            CompareOwnDrawing(
                random, c,
                [&](const PixelTarget& t, int sx, int sy) {
                    return WideLineAa(t, l.x1 + sx, l.y1 + sy, l.x2 + sx, l.y2 + sy, width);
                },
                [&](QPainter& p) {
                    p.setPen(WidePen(c, width));
                    const QPointF ends[2] = {{l.x1, l.y1}, {l.x2, l.y2}};
                    p.drawPolyline(ends, 2);
                },
                &inked, &off);
        } else {
            const double x = place(random), y = place(random) * 0.75, r = radius(random);
            CompareOwnDrawing(
                random, c,
                [&](const PixelTarget& t, int sx, int sy) {
                    return WideCircleAa(t, x + sx, y + sy, r, width);
                },
                [&](QPainter& p) {
                    p.setPen(WidePen(c, width));
                    p.drawEllipse(QPointF(x, y), r, r);
                },
                &inked, &off);
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(inked, 0);
    EXPECT_LT(off / inked, 0.08);
}

} // namespace
