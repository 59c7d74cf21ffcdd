#pragma once
// A deterministic text measurer and a measuring port for layout tests, so that positions can
// be checked to the pixel. For a font of pixel size p: ascent 3p/4, descent p/5, no internal
// leading; every character advances p/2, except a space (p/4) and the digit 1 (one pixel,
// to make odd widths).
#include "engine/core/port.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"
#include "platform/qt/port_text_device.h"
#include "tests/mfs/mfs_test_util.h"

#include <gtest/gtest.h>

namespace layout_test {

inline int Pixels(const PortFontSpec* f) { return f->height < 0 ? -f->height : f->height; }

inline void Metrics(const PortFontSpec* f, int* ascent, int* descent, int* leading) {
    int p = Pixels(f);
    *ascent = 3 * p / 4;
    *descent = p / 5;
    *leading = 0;
}

inline int Advance(const PortFontSpec* f, unsigned char c) {
    int p = Pixels(f);
    if (c == ' ') return p / 4;
    if (c == '1') return 1;
    return p / 2;
}

inline const PortTextMeasurer kMeasurer{Metrics, Advance};

// The style every test starts from: font 1, size 16, everything else off, black.
inline MfsStyle BaseStyle(int size = 16) {
    MfsStyle s;
    MfsStyleInit(&s, 1);
    s.attr[MfsStyleSize] = static_cast<int16_t>(size);
    s.attr[MfsStyleLevel] = 0;
    return s;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        PortSetTextMeasurer(&kMeasurer);
        device = PortDeviceNew(nullptr);
        canvas = ViewCanvas{device, nullptr, 0, 0};
        port.device = &canvas;
        port.style = BaseStyle();
        port.penX = 0;
        port.penY = 0;
    }
    void TearDown() override {
        MfsFreeDrawingCaches();
        PortDeviceFree(device);
        PortSetTextMeasurer(nullptr);
    }
    // Parses and measures; the fixture frees the tree.
    MfsNode* Lay(const char* markup, int size = 16) {
        held.emplace_back(std::make_unique<TreeHolder>(Parse(markup)));
        MfsNode* t = held.back()->tree;
        EXPECT_NE(t, nullptr) << markup;
        port.style = BaseStyle(size);
        MfsMeasure(t, &port);
        return t;
    }
    MfsNode* Keep(MfsNode* tree) {
        held.emplace_back(std::make_unique<TreeHolder>(tree));
        return tree;
    }

    PortDevice* device = nullptr;
    ViewCanvas canvas{};
    MfsPort port{};
    std::vector<std::unique_ptr<TreeHolder>> held;
};

inline MfsNode* Child(MfsNode* n, int i) { return MfsChildAt(n, i); }

} // namespace layout_test
