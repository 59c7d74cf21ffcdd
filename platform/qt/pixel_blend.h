#pragma once
// The raster engine's per-channel arithmetic on 32-bit pixels, for our own drawing that must
// give its pixels.
#include <cstdint>

// Where our own drawing goes: a device's pixels, the painter's clip on them and the colour.
struct PixelTarget {
    uint32_t* pixels;
    int stride; // pixels from one row to the next
    int width, height;
    int left, top, right, bottom; // the clip, inclusive, inside the pixels; left > right: none
    uint32_t colour;              // opaque 0xAARRGGBB
};

// Each channel times a/255, rounded as the raster engine rounds it.
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}
