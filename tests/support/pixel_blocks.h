#pragma once
// Whether ink in a picture was drawn at the screen's own pixels: in a picture of logical pixels
// made 2 x 2, every block of 2 x 2 pixels on the even grid is one colour.
#include <QImage>
#include <QRect>

struct PixelBlocks {
    int inked = 0; // blocks not all white
    int mixed = 0; // of those, blocks whose pixels are not all alike
};

// The blocks of the even grid within a rectangle of the image's pixels.
inline PixelBlocks CountPixelBlocks(const QImage& image, const QRect& pixels) {
    PixelBlocks n;
    const QRgb white = 0xFFFFFFFFu;
    const QRect part = pixels.intersected(QRect(0, 0, image.width() & ~1, image.height() & ~1));
    for (int y = part.top() & ~1; y + 1 <= part.bottom(); y += 2)
        for (int x = part.left() & ~1; x + 1 <= part.right(); x += 2) {
            const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y), c = image.pixel(x, y + 1),
                       d = image.pixel(x + 1, y + 1);
            if (a == white && b == white && c == white && d == white) continue;
            ++n.inked;
            n.mixed += !(a == b && b == c && c == d);
        }
    return n;
}
