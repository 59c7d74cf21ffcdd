#pragma once
// Anti-aliased one-pixel solid lines on 32-bit pixels, stepped in the same fixed-point steps as
// Qt's raster engine steps them for an opaque one-pixel pen, so that the pixels are the same;
// unlike Qt's, the walk starts at the clip's first row or column, so a tile of a pass only
// pays for the part of a line that crosses it. Wider solid lines (those of a high-density
// screen) are our own too.
#include "platform/qt/pixel_blend.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The line between two device points (pixel centres at half coordinates, as the painter has
// them after its half-pixel shift).
void ThinLineAa(const PixelTarget& target, double x1, double y1, double x2, double y2);

// An aliased one-pixel solid line with flat ends, as Qt's raster engine steps a cosmetic pen's
// two-point polyline on opaque pixels (device coordinates, whole pixels at whole ones): the
// same pixels, and only the clip's rows or columns walked.
void ThinLineAliased(const PixelTarget& target, double x1, double y1, double x2, double y2);

// The four cubics of 13 points (each from a point through the next two to the one after, the
// last the first, as EllipseCubics gives them), each cut into pieces where Qt's cosmetic stroker
// cuts it and each piece drawn as a line as above.
void ThinCubicsAa(const PixelTarget& target, const double points[13][2]);

// The ends and controls of the four cubics of the ellipse in the box, as Qt's path has them:
// 13 points, the last the first.
void EllipseCubics(double x, double y, double w, double h, double points[13][2]);

// One blend of a thin outline: a pixel and its coverage.
struct ThinPlot {
    int16_t x, y;
    uint16_t coverage;
};
// Makes the blends, moved by (dx, dy), that fall in the target's clip, in order.
void ThinPlotsBlend(const PixelTarget& target, const std::vector<ThinPlot>& plots, int dx, int dy);

// The blends of small thin ellipse outlines (point marks) as their cubics' pieces make them,
// kept by size and place within a pixel (at 64ths of one): marks at whole-pixel steps from each
// other make the same blends at the same places in the same order (the pieces meet on some pixels,
// which are blended twice), so each is stepped once. A number of outlines is kept; a cache full at
// a pass's start is emptied.
class ThinOutlineCache {
public:
    // Draws the outline of the ellipse in the device box as the cubics of EllipseCubics drawn
    // with ThinCubicsAa; false when it is not one the cache takes (too large, too near an edge
    // of the device, or at another place within a pixel).
    bool Ellipse(const PixelTarget& target, double x, double y, double w, double h);
    void BeginPass();
    size_t Size() const { return outlines_.size(); }

private:
    struct Key {
        double x, y, w, h;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    std::unordered_map<Key, std::vector<ThinPlot>, KeyHash> outlines_;
};

// A solid anti-aliased line of any width (in pixels: a logical pixel of a high-density screen is
// more than one) with flat ends, each pixel covered by the share of it the line's band and ends
// leave, worked out from where its centre lies: the same whatever the clip, so that a tile or a
// part repainted gives the whole line's pixels, and only the clip's part is walked. False (and
// nothing drawn) for a line too wide or too far out to be drawn so.
bool WideLineAa(const PixelTarget& target, double x1, double y1, double x2, double y2,
                double width);

// A circle's outline of any width in the same way; false when it must be left to Qt.
bool WideCircleAa(const PixelTarget& target, double cx, double cy, double radius, double width);
