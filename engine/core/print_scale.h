#pragma once
// The print mapping that the renderers, labels and print-drawing routines read while a page is
// printed or exported: whether printing is on, the print factor and the page offsets.
#include "engine/core/geometry.h"

#include <cmath>
#include <cstdint>

// The print mapping: a sketch coordinate v prints at floor((v + offset) * scale + 0.5).
struct PrintTransformState {
    int32_t active = 0;
    double scale = 1.0;
    ShortPoint offset = {0, 0}; // the translation of the page being drawn, sketch pixels
    int32_t toDevice = 0;       // 1 printing on a printer, 0 exporting
};

inline PrintTransformState PrintTransform;

// The print globals by the names the print routines use.
inline int32_t& PrintActive = PrintTransform.active;
inline double& PrintFactor = PrintTransform.scale;
inline int32_t& PrintToDevice = PrintTransform.toDevice;
inline ShortPoint& PrintOffset = PrintTransform.offset;

// v clamped to the 16-bit coordinate range of pages: at or beyond +-30000 gives +-30000.
inline int16_t PrintClamp(double v) {
    if (!(v < 30000.0)) return v != v ? 0 : 30000;
    if (v <= -30000.0) return -30000;
    return static_cast<int16_t>(v);
}
// A sketch coordinate on the printed page (x with the x offset, y with the y offset).
inline int16_t PrintMapX(double v) {
    return PrintClamp(std::floor((v + PrintOffset.x) * PrintFactor + 0.5));
}
inline int16_t PrintMapY(double v) {
    return PrintClamp(std::floor((v + PrintOffset.y) * PrintFactor + 0.5));
}
