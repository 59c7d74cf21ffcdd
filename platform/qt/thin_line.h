#pragma once
// Anti-aliased one-pixel solid lines on 32-bit pixels, stepped in the same fixed-point steps as
// Qt's raster engine steps them for an opaque one-pixel pen, so that the pixels are the same;
// unlike Qt's, the walk starts at the clip's first row or column, so a tile of a pass only
// pays for the part of a line that crosses it. Wider solid lines (those of a high-density
// screen) are our own too.
#include "platform/qt/pixel_blend.h"

// The line between two device points (pixel centres at half coordinates, as the painter has
// them after its half-pixel shift).
void ThinLineAa(const PixelTarget& target, double x1, double y1, double x2, double y2);

// An aliased one-pixel solid line with flat ends, as Qt's raster engine steps a cosmetic pen's
// two-point polyline on opaque pixels (device coordinates, whole pixels at whole ones): the
// same pixels, and only the clip's rows or columns walked.
void ThinLineAliased(const PixelTarget& target, double x1, double y1, double x2, double y2);

// A cubic from (x1, y1) through the controls to (x4, y4), cut into pieces where Qt's cosmetic
// stroker cuts it and each piece drawn as a line as above.
void ThinCubicAa(const PixelTarget& target, double x1, double y1, double x2, double y2, double x3,
                 double y3, double x4, double y4);

// A solid anti-aliased line of any width (in pixels: a logical pixel of a high-density screen is
// more than one) with flat ends, each pixel covered by the share of it the line's band and ends
// leave, worked out from where its centre lies: the same whatever the clip, so that a tile or a
// part repainted gives the whole line's pixels, and only the clip's part is walked. False (and
// nothing drawn) for a line too wide or too far out to be drawn so.
bool WideLineAa(const PixelTarget& target, double x1, double y1, double x2, double y2,
                double width);

// A circle's outline of any width in the same way; false when it must be left to Qt.
bool WideCircleAa(const PixelTarget& target, double cx, double cy, double radius, double width);
