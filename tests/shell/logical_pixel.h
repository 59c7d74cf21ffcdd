#pragma once
// The pixel of a picture of the view (its back buffer, a grab) under a logical point: on a
// high-density screen the picture holds ratio x ratio pixels for each logical one.
#include <QImage>
#include <QPoint>

inline QRgb PixelUnder(const QImage& image, QPoint logical) {
    const double r = image.devicePixelRatio();
    return image.pixel(int(logical.x() * r), int(logical.y() * r));
}
