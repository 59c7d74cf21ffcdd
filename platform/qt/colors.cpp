// Colour conversions, the colour chooser's custom colours, blending toward the background and
// the choice of the selection highlight colour.
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "platform/qt/canvas.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/unattended.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Owned here and freed with MemFree when replaced, so a list handed in must come from MemAlloc, as
// PortNewCustomColors makes it.
ColorList* gCustomColours = nullptr;

// Red is in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
constexpr uint32_t kBuiltInCustomColours[16] = {
    0x000000, 0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
    0xD9668A, 0x800080, 0x008000, 0x800000, 0x000080, 0x4A85C0, 0xC0C0C0, 0x808080,
};

// Hue distance around the circle of 240, 0 counting as 1.
int HueDistance(int a, int b) {
    // Hues 230 and 10 differ by 220, which is 20 the short way round. Equal hues give 1 because
    // the result is used as a divisor.
    int d = std::abs(a - b);
    if (d > 120) d = 240 - d;
    return d == 0 ? 1 : d;
}
} // namespace

// The top byte is ignored, so colours that differ only there count as equal.
bool PortSameColor(uint32_t a, uint32_t b) { return ((a ^ b) & 0xFFFFFF) == 0; }

// Hue runs from 0 to 239, saturation and lightness from 0 to 240. Saturation is the range divided
// by the largest component, not the usual HLS formula. Pure green gives hue 80, saturation 240 and
// lightness 120.
void PortRgbToHls(int r, int g, int b, int* hue, int* saturation, int* lightness) {
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    *lightness = (mn + mx) * 120 / 255;
    *saturation = mx == 0 ? 0 : (mx - mn) * 240 / mx;
    // Greys have no hue; returning here also avoids dividing by a zero range.
    if (mx == mn) {
        *hue = 0;
        return;
    }
    const double range = mx - mn;
    double h;
    if (r == mx)
        h = (g - b) / range;
    else if (g == mx)
        h = 2 + (b - r) / range;
    else
        h = 4 + (r - g) / range;
    // Negative only when red is largest and blue exceeds green: magenta gives -1, which becomes 5
    // and then hue 200.
    if (h < 0) h += 6;
    *hue = int(h * 40);
}

// The caller owns the new list until it is passed to PortSetCustomColors; null when memory runs
// out.
ColorList* PortNewCustomColors() {
    auto* list = static_cast<ColorList*>(MemAlloc(sizeof(ColorList), 0));
    if (!list) return nullptr;
    list->count = 16;
    std::memcpy(list->colours, kBuiltInCustomColours, sizeof kBuiltInCustomColours);
    return list;
}

void PortSetCustomColors(ColorList* list) {
    // Setting the same list again must not free it. Null drops the present list.
    if (gCustomColours && gCustomColours != list) MemFree(gCustomColours);
    gCustomColours = list;
    if (!list) return;
    list->count = std::clamp(list->count, 0, 16);
    // The colour chooser offers them as its custom colours.
    for (int i = 0; i < list->count; ++i) {
        const uint32_t c = list->colours[i];
        QColorDialog::setCustomColor(i, DrawToQColor(c));
    }
}

ColorList* PortGetCustomColors() { return gCustomColours; }

void PortCopyCustomColors(const ColorList* from, ColorList* to, int count) {
    if (!from || !to) return;
    // Bounded by what the source holds and by sixteen; the target's count becomes the number
    // really copied.
    count = std::clamp(std::min(count, int(from->count)), 0, 16);
    std::memcpy(to->colours, from->colours, sizeof(uint32_t) * size_t(count));
    to->count = count;
}

// The weight is in 256ths: 256 keeps the colour and 0 gives the target. A component of 200 with
// weight 128 toward 255 gives (25600 + 32640) >> 8 = 227.
void PortBlendTowardBackground(uint8_t rgb[3], int weight, bool towardContrast) {
    const DrawColour background = PortBackgroundColor(CurrentSketch);
    uint8_t target[3];
    if (towardContrast) {
        // The target here is the extreme on the background's own side: black for a dark
        // background, white for a light one.
        const uint8_t t = ColourIsDark(background) ? 0 : 255;
        target[0] = target[1] = target[2] = t;
    } else {
        PortColorToBytes(target, background);
    }
    for (int i = 0; i < 3; ++i) {
        int v = (weight * rgb[i] - target[i] * (weight - 256)) >> 8;
        rgb[i] = uint8_t(std::clamp(v, 0, 255));
    }
}

// Each candidate is penalised for lying near the background's or the selection's hue, and the
// lowest score wins. On white with a magenta selection, red scores 1200 / 40 = 30, magenta 5 +
// 1200 and cyan 10 + 1200 / 80 = 25, so cyan is chosen.
void PortPickHighlightColor(SketchRecord* sketch, ViewCanvasQt* canvas) {
    const DrawColour background = PortBackgroundColor(sketch);
    const DrawColour selection = sketch ? sketch->colors[6] & 0xFFFFFF : 0xFF00FF;
    canvas->contrastColor =
        DrawRed(background) + DrawGreen(background) + DrawBlue(background) < 288 ? 0xFFFFFF : 0;
    int bh, bs, bl, sh, ss, sl;
    PortRgbToHls(DrawRed(background), DrawGreen(background), DrawBlue(background), &bh, &bs, &bl);
    PortRgbToHls(DrawRed(selection), DrawGreen(selection), DrawBlue(selection), &sh, &ss, &sl);
    // Colours that are nearly grey, very dark or very light show too little hue to clash, so they
    // add no penalty.
    const bool backgroundCounts = bs >= 40 && bl >= 40 && bl <= 200;
    const bool selectionCounts = ss >= 40 && sl >= 40 && sl <= 200;
    struct Candidate {
        DrawColour colour;
        int hue;
        int score;
    };
    // The third number is a starting handicap: when neither colour counts, red wins with 0.
    const Candidate candidates[3] = {{0x0000FF, 0, 0}, {0xFF00FF, 200, 5}, {0xFFFF00, 120, 10}};
    int best = -1, bestScore = 0;
    for (int i = 0; i < 3; ++i) {
        int score = candidates[i].score;
        if (backgroundCounts) score += 2400 / HueDistance(candidates[i].hue, bh);
        if (selectionCounts) score += 1200 / HueDistance(candidates[i].hue, sh);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    canvas->highlightColor = candidates[best].colour;
}

namespace {
uint32_t gColorMark = 0;
bool gColorMarkKnown = false;
} // namespace

void PortSetColorMenuMark(uint32_t colour, bool known) {
    gColorMark = colour;
    gColorMarkKnown = known;
}

bool PortColorMenuMark(uint32_t* colour) {
    // The colour is written even when no mark is known, so callers must go by the return value.
    if (colour) *colour = gColorMark;
    return gColorMarkKnown;
}

// Starts from the style's colour, or from the canvas's contrast colour when the style gives none.
// The colour argument holds that start even if the user cancels.
bool PortChooseTextColor(const int16_t* style, uint32_t* colour) {
    uint32_t start = kPortNoColor;
    if (style) PortRecordToColor(style, &start);
    if (start == kPortNoColor) {
        ViewCanvas* canvas = PortGetCurrentCanvas();
        start = canvas ? canvas->contrastColor : 0;
    }
    *colour = start;
    return PortChooseColor(colour);
}

// The colour argument is both the starting choice and the result, and changes only when true is
// returned. Red goes to the low byte, so "#ff8000" comes back as 0x0080FF.
bool PortChooseColor(uint32_t* colour) {
    if (PortIsUnattended()) {
        // A test answers with the colour as text: "#rrggbb".
        PortRecordPrompt({PortRecordedPrompt::Dialog, "Color", "", -1, 0, false, false});
        const PortDialogAnswer answer = PortNextDialogAnswer();
        const QColor chosen(QString::fromStdString(answer.text));
        if (!answer.ok || !chosen.isValid()) return false;
        *colour =
            uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
        return true;
    }
    // The chooser starts from the program's sixteen custom colours.
    if (gCustomColours)
        for (int i = 0; i < 16 && i < gCustomColours->count; ++i)
            QColorDialog::setCustomColor(i, DrawToQColor(gCustomColours->colours[i]));
    // The dialog takes the keyboard focus, so the widget that had it gets it back afterwards.
    QWidget* focus = QApplication::focusWidget();
    const QColor chosen =
        QColorDialog::getColor(DrawToQColor(*colour), QApplication::activeWindow(),
                               QStringLiteral("Color Picker"), QColorDialog::DontUseNativeDialog);
    if (focus) focus->setFocus();
    // The custom colours the user set in the chooser are kept for the next time and the file.
    if (gCustomColours) {
        // Done before the cancel test below, so custom colours edited in the chooser are kept even
        // when no colour was chosen.
        gCustomColours->count = 16;
        for (int i = 0; i < 16; ++i) {
            const QColor c = QColorDialog::customColor(i);
            gCustomColours->colours[i] =
                uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
        }
    }
    if (!chosen.isValid()) return false;
    *colour =
        uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
    return true;
}
