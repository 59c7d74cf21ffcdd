// Small ellipses of the image back end come from cached sprites: every pixel must be what
// drawing the ellipse with the painter gives, at any offset, origin, pen and clip.
#include "platform/qt/draw_image.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// DrawColour keeps red in its low byte, so 0x000080FF becomes red 255, green 128, blue 0.
QColor Q(DrawColour c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The ellipse as the painter draws it for the device's GDI-shaped calls.
void Reference(QImage& image, int ox, int oy, const DrawPen& pen, DrawColour brush,
               const QRect* clip, int l, int t, int r, int b) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A logical x lands on pixel x - ox. The transform goes in before the clip, so the clip is
    // read in logical coordinates too.
    p.setTransform(QTransform::fromTranslate(-ox, -oy));
    if (clip) p.setClipRect(*clip);
    const bool wide = pen.style != PenNull && pen.width > 1;
    // This must follow setClipRect: the half-pixel shift then moves the wide outline but not the
    // clip.
    if (wide) p.translate(0.5, 0.5);
    if (pen.style == PenNull) {
        p.setPen(Qt::NoPen);
    } else {
        QPen q(Q(pen.colour));
        // Widths 0 and 1 both give a one-pixel outline, which being cosmetic ignores the
        // transform's scale.
        if (pen.width <= 1) {
            q.setWidth(1);
            q.setCosmetic(true);
            q.setCapStyle(Qt::FlatCap);
            q.setJoinStyle(Qt::MiterJoin);
        } else {
            q.setWidth(pen.width);
            q.setCapStyle(Qt::RoundCap);
            q.setJoinStyle(Qt::RoundJoin);
        }
        p.setPen(q);
    }
    p.setBrush(QBrush(Q(brush)));
    // r and b are exclusive, while a one-pixel outline reaches one pixel past the QRect's width: l
    // = 4, r = 9 gives width 4 and an outline over columns 4 to 8.
    p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
}

TEST(EllipseSprites, PixelForPixelWhatThePainterDraws) {
    // Between them the pens take each branch of Reference: no pen, the thin widths 0 and 1, and an
    // even and an odd wide one.
    const DrawPen pens[] = {{PenNull, 0, 0},
                            {PenSolid, 0, 0x00203040},
                            {PenSolid, 1, 0x00FFFFFF},
                            {PenSolid, 3, 0x000080FF},
                            {PenSolid, 2, 0x00112233}};
    const DrawColour brushes[] = {0x000000FF, 0x00FF00FF};
    const std::pair<int, int> origins[] = {{0, 0}, {-7, 13}, {31, -5}};
    const QRect clip(10, 12, 40, 30);
    for (auto [ox, oy] : origins)
        for (const DrawPen& pen : pens)
            for (DrawColour brush : brushes)
                for (int clipped = 0; clipped < 2; ++clipped) {
                    ImageDevice device(96, 80);
                    QImage want(96, 80, QImage::Format_RGB32);
                    want.fill(Qt::white);
                    device.FillRect({0, 0, 96, 80}, 0x00FFFFFF);
                    device.SetWindowOrigin(ox, oy);
                    // QRect::right() is the last column inside, hence the + 1 for an exclusive
                    // edge: with ox = 31 the clip runs from 41 to 81, which is device columns 10
                    // to 49.
                    const DrawRect logical{clip.left() + ox, clip.top() + oy, clip.right() + 1 + ox,
                                           clip.bottom() + 1 + oy};
                    if (clipped) device.SetClipRect(&logical);
                    device.SelectPen(pen);
                    device.SelectBrush({BrushSolid, brush});
                    device.SetRop2(RopCopyPen);
                    int n = 0;
                    for (int size = 1; size <= 12; ++size)
                        for (int shift = 0; shift < 2; ++shift, ++n) {
                            // Adding the origin keeps the 24 ellipses on the same device pixels
                            // for every origin, eight to a row. n = 12 (size 7) covers columns 48
                            // to 54, so the clip's right edge cuts it.
                            const int l = ox + 4 + (n % 8) * 11 + shift, t = oy + 3 + (n / 8) * 13;
                            device.Ellipse(l, t, l + size, t + size + shift);
                            const QRect c(clip.left() + ox, clip.top() + oy, clip.width(),
                                          clip.height());
                            // Each call makes its own painter, whereas the device carries its pen,
                            // brush and clip through all 24 ellipses.
                            Reference(want, ox, oy, pen, brush, clipped ? &c : nullptr, l, t,
                                      l + size, t + size + shift);
                        }
                    device.Flush();
                    const QImage& got = device.Image();
                    for (int y = 0; y < 80; ++y)
                        for (int x = 0; x < 96; ++x)
                            ASSERT_EQ(got.pixel(x, y) & 0xFFFFFF, want.pixel(x, y) & 0xFFFFFF)
                                << "pen " << pen.style << "/" << pen.width << " origin " << ox
                                << "," << oy << " clip " << clipped << " at " << x << "," << y;
                }
}

} // namespace
