#pragma once
// The drawing context handed to measuring, drawing and caret work: device, style in force
// and pen point. The device side is filled in by the drawing port.
#include "engine/mfs/mfs_style.h"

#include <cstdint>

struct ViewCanvas;

struct MfsPort {
    ViewCanvas* device;
    MfsStyle style;
    int16_t penX;
    int16_t penY;
};
