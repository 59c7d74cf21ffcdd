// Axes of coordinate systems: the axis line, tick marks at the engine's tick spacing and
// numeric labels (in scientific form as mantissa, "·10" and a small exponent) beside them.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/straight.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/draw_ui_fonts.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Clear pixels between a label and the end of its tick: to the left of a vertical axis, below a
// horizontal one.
constexpr int kLabelGap = 2;
// The middle dot and 10 in the engine's code page.
constexpr char kTimesTen[] = "\xB7"
                             "10";

// An empty update rectangle stands for the whole drawing area, so the tick range is never worked
// out from an empty span.
DrawRect UpdateRect(ViewCanvasQt* canvas) {
    return canvas->updateRect.IsEmpty() ? CanvasDrawingRect(canvas) : canvas->updateRect;
}

PortFont* FontFrom(const QFont& f) {
    PortFontSpec spec{};
    // QFont::pixelSize() is -1 for a font sized in points, and 12 is used then.
    spec.height = -(f.pixelSize() > 0 ? f.pixelSize() : 12);
    spec.widthPercent = 100;
    spec.weight = 400;
    spec.charset = PortCharsetAnsi;
    // toLatin1() makes a temporary that lives until the call ends; snprintf cuts a longer family
    // name to fit the face array and still terminates it.
    std::snprintf(spec.face, sizeof spec.face, "%s", f.family().toLatin1().constData());
    return PortFontCreate(&spec);
}

// Owns the two fonts but not the device. The destructor deletes both, so pass it by pointer: a
// copy would delete the same fonts a second time.
struct LabelFonts {
    PortDevice* device = nullptr;
    PortFont* label = nullptr;
    PortFont* small = nullptr;
    ~LabelFonts() {
        PortFontDelete(label);
        PortFontDelete(small);
    }
};

} // namespace

// Writes the number to text (64 bytes) and the power of ten to exponent (16 bytes), which is left
// empty for plain numbers. For example 0.5 prints as "0.500000" and becomes "0.5", while 12000000
// prints as "1.200000e+07" and becomes "1.2·10" with exponent "7".
void FormatAxisNumber(double value, char* text, char* exponent) {
    const double a = std::fabs(value);
    char buffer[64];
    // "%f" keeps six decimals, so smaller values would lose their digits. Zero lands in the
    // scientific range too, but DrawAxis does not label index 0.
    const bool scientific = a < 9.9e-07 || a > 9999999;
    std::snprintf(buffer, sizeof buffer, scientific ? "%e" : "%f", value);
    char* e = scientific ? std::strchr(buffer, 'e') : nullptr;
    std::string mantissa(buffer, e ? size_t(e - buffer) : std::strlen(buffer));
    // Zeros are trimmed only behind a decimal point; without this test "100" would shrink to "1".
    // "10.000000" first becomes "10." and then "10".
    if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0')
            mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    }
    exponent[0] = 0;
    if (e) {
        const char* digits = e + 1;
        const bool negative = *digits == '-';
        if (*digits == '+' || *digits == '-') ++digits;
        // The test of digits[1] keeps the last digit, so "07" gives "7" and "00" gives "0".
        while (digits[0] == '0' && digits[1])
            ++digits;
        std::snprintf(exponent, 16, "%s%s", negative ? "-" : "", digits);
        mantissa += kTimesTen;
    }
    std::snprintf(text, 64, "%s", mantissa.c_str());
}

// fontsArg must point to a LabelFonts. Without a text device all three sizes stay 0. The height
// comes from the label font alone, so an exponent does not change it, and the font selected before
// is put back at the end.
void MeasureAxisLabel(ViewCanvasQt*, const char* text, const char* exponent, int* width,
                      int* height, int* exponentWidth, void* fontsArg) {
    auto* fonts = static_cast<LabelFonts*>(fontsArg);
    *width = *height = *exponentWidth = 0;
    if (!fonts->device) return;
    PortFont* was = PortDeviceSelectFont(fonts->device, fonts->label);
    PortDeviceTextWidth(fonts->device, text, int(std::strlen(text)), width);
    int ascent = 0, descent = 0, leading = 0;
    PortDeviceTextMetrics(fonts->device, &ascent, &descent, &leading);
    *height = ascent + descent;
    if (exponent[0]) {
        PortDeviceSelectFont(fonts->device, fonts->small);
        PortDeviceTextWidth(fonts->device, exponent, int(std::strlen(exponent)), exponentWidth);
    }
    PortDeviceSelectFont(fonts->device, was);
}

namespace {

// Result of AxisTickLayout: position is the fixed pixel coordinate of the line, origin the pixel
// along it where the index is 0. low and high bound the stretch to be marked.
struct AxisLayout {
    int position, origin; // across and along the axis
    int low, high;
    int tickStart, tickEnd;
    // Index of the first tick at or after low. Indices fall as the pixel coordinate grows, so this
    // is the largest one DrawAxis visits.
    int64_t firstIndex;
    int64_t count;
    // Remainders of firstIndex by ticksPerMajor and ticksPerLabel; a tick or label is due when its
    // phase is 0.
    int tickPhase, labelPhase;
    bool polar;
};

// In C++ the remainder takes the sign of the dividend, which would break the phases left of or
// above the origin. Here Mod(-7, 5) turns -2 into 3. An n of zero or less gives 0 instead of a
// division by zero.
int Mod(int64_t k, int n) {
    if (n <= 0) return 0;
    const int64_t r = k % n;
    return int(r < 0 ? r + n : r);
}

// Returns false when no sensible tick sequence exists; DrawAxis then leaves before drawing even
// the axis line.
bool AxisTickLayout(AxisLayout* out, ObjectRecord* axis, int low, int high) {
    const AxisData* a = AxisDataOf(axis);
    const double spacing = a->tickSpacing;
    // The unit is later a divisor in DrawAxisLabel, so it must be above zero. The negated
    // comparison would turn away a NaN as well.
    if (!(std::isfinite(spacing) && spacing > 0) || !(a->unit > 0)) return false;
    const int x = RenderPixel(a->originX), y = RenderPixel(a->originY);
    const bool vertical = a->horizontal == 0;
    out->position = vertical ? x : y;
    out->origin = vertical ? y : x;
    // On the screen the range grows by half a label at both ends, so a label that reaches into the
    // update area is redrawn even if its tick lies outside.
    if (!PrintTransform.active) {
        const int half = (vertical ? DrawMetrics.labelTextHeight : DrawMetrics.labelTextWidth) / 2;
        low -= half;
        high += half;
    }
    out->low = low;
    out->high = high;
    const int halfTick = DrawMetrics.axisTickLength;
    // With position 100 and a tick length of 3 the tick runs from 98 to 103.
    out->tickStart = out->position - halfTick + 1;
    out->tickEnd = out->position + halfTick;
    // With origin 200, low 0, high 300 and spacing 30, k0 is floor(6.67) = 6, which puts the first
    // tick at 200 - 180 = 20, and count is 10.
    const double k0 = std::floor((out->origin - low) / spacing);
    const double count = std::trunc((high - low) / spacing);
    // The first limit keeps the conversion to int64_t in range, the second bounds the drawing loop
    // when the spacing is tiny.
    if (!std::isfinite(k0) || std::fabs(k0) > 1e15 || count > 100000) return false;
    out->firstIndex = int64_t(k0);
    out->count = int64_t(count);
    out->tickPhase = Mod(out->firstIndex, a->ticksPerMajor);
    out->labelPhase = Mod(out->firstIndex, a->ticksPerLabel);
    out->polar = false;
    // The axis counts as polar only if it has coordinate system children and all of them are
    // polar; the first other form settles it as false.
    int n = 0;
    ObjectRecord* const* children = ObjChildren(axis, &n);
    for (int i = 0; i < n; ++i) {
        if (children[i]->kind != KindCoordSystem) continue;
        if (CoordSystemDataOf(children[i])->form == GridFormPolar) {
            out->polar = true;
        } else {
            out->polar = false;
            break;
        }
    }
    return true;
}

void DrawAxisLabel(ViewCanvasQt* canvas, ObjectRecord* axis, int64_t index, int across, int along,
                   bool polar, bool vertical, LabelFonts* fonts) {
    const AxisData* a = AxisDataOf(axis);
    // Index 3 at a spacing of 40 with a unit of 80 gives 1.5.
    double value = double(index) * a->tickSpacing / a->unit;
    // The index grows towards smaller pixel coordinates. That is upward on a vertical axis, where
    // the sign already fits, but leftward on a horizontal one, where it must be turned round.
    if (!vertical) value = -value;
    if (polar) value = std::fabs(value);
    char text[64], exponent[16];
    FormatAxisNumber(value, text, exponent);
    int w = 0, h = 0, ew = 0;
    MeasureAxisLabel(canvas, text, exponent, &w, &h, &ew, fonts);
    int left, top;
    // A plain label 20 wide and 12 high, at across 97 and along 50, gets left 75 and top 44: it
    // ends before the tick and is centred on it.
    if (vertical) {
        left = across - kLabelGap - w - ew;
        top = along - h / 2;
    } else {
        left = along - (w + ew) / 2;
        top = across + kLabelGap;
    }
    PortDevice* td = fonts->device;
    if (!td) return;
    PortFont* was = PortDeviceSelectFont(td, fonts->label);
    PortDeviceTextOut(td, left, top, text, int(std::strlen(text)));
    if (exponent[0]) {
        PortDeviceSelectFont(td, fonts->small);
        // The exponent shares the top of the mantissa, so its smaller font leaves it raised.
        PortDeviceTextOut(td, left + w + 2, top, exponent, int(std::strlen(exponent)));
    }
    PortDeviceSelectFont(td, was);
}

void DrawVerticalAxisLabel(ViewCanvasQt* canvas, ObjectRecord* axis, int64_t index, int across,
                           int along, bool polar, LabelFonts* fonts) {
    DrawAxisLabel(canvas, axis, index, across, along, polar, true, fonts);
}

void DrawHorizontalAxisLabel(ViewCanvasQt* canvas, ObjectRecord* axis, int64_t index, int across,
                             int along, bool polar, LabelFonts* fonts) {
    DrawAxisLabel(canvas, axis, index, across, along, polar, false, fonts);
}

// Expects the axis pen to be selected already: the line is drawn with it, and the tick pen comes
// in only afterwards, inside a Save and Restore pair. The line spans the whole drawing area, while
// ticks and labels cover just the update area.
void DrawAxis(ViewCanvasQt* canvas, ObjectRecord* axis, const DrawPen& tickPen, bool vertical,
              LabelFonts* fonts) {
    DrawDevice* dc = canvas->current;
    const DrawRect u = UpdateRect(canvas);
    const DrawRect r = CanvasDrawingRect(canvas);
    AxisLayout l;
    if (!AxisTickLayout(&l, axis, vertical ? u.top : u.left, vertical ? u.bottom : u.right)) return;
    const DrawPoint line[2] = {
        vertical ? DrawPoint{l.position, r.bottom} : DrawPoint{r.left, l.position},
        vertical ? DrawPoint{l.position, r.top} : DrawPoint{r.right, l.position}};
    dc->Polyline(line, 2);
    const int saved = dc->Save();
    dc->SelectPen(tickPen);
    const AxisData* a = AxisDataOf(axis);
    // The position is kept as a double and converted to a pixel per tick, so a fractional spacing
    // does not build up rounding errors along the axis.
    double at = l.origin - double(l.firstIndex) * a->tickSpacing;
    int64_t index = l.firstIndex;
    int tickPhase = l.tickPhase, labelPhase = l.labelPhase;
    // Counting down to 0 inclusive makes count + 1 passes, so the last one may lie beyond high.
    for (int64_t count = l.count; count >= 0; --count) {
        const int ai = RenderPixel(at);
        // The range was widened for the labels, so ticks past the far edge of the update area are
        // left out here while their labels may still be drawn.
        if (tickPhase == 0 && ai <= (vertical ? u.bottom : u.right)) {
            const DrawPoint tick[2] = {
                vertical ? DrawPoint{l.tickStart, ai} : DrawPoint{ai, l.tickStart},
                vertical ? DrawPoint{l.tickEnd, ai} : DrawPoint{ai, l.tickEnd}};
            dc->Polyline(tick, 2);
        }
        // The origin gets no number.
        if (index != 0 && labelPhase == 0) {
            if (vertical)
                DrawVerticalAxisLabel(canvas, axis, index, l.tickStart, ai, l.polar, fonts);
            else
                DrawHorizontalAxisLabel(canvas, axis, index, l.tickEnd, ai, l.polar, fonts);
        }
        // The phases follow the falling index: with five ticks per major one they run 2, 1, 0, 4,
        // 3.
        if (tickPhase == 0) tickPhase = a->ticksPerMajor;
        --tickPhase;
        if (labelPhase == 0) labelPhase = a->ticksPerLabel;
        --labelPhase;
        at += a->tickSpacing;
        --index;
    }
    dc->Restore(saved);
}

void DrawVerticalAxis(ViewCanvasQt* canvas, ObjectRecord* axis, const DrawPen& tickPen,
                      LabelFonts* fonts) {
    DrawAxis(canvas, axis, tickPen, true, fonts);
}

void DrawHorizontalAxis(ViewCanvasQt* canvas, ObjectRecord* axis, const DrawPen& tickPen,
                        LabelFonts* fonts) {
    DrawAxis(canvas, axis, tickPen, false, fonts);
}

} // namespace

// Chooses pens and fonts, then hands over to the vertical or horizontal drawing. Without a text
// device the line and ticks still appear and only the labels are missing.
void RenderAxis(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    // Traced, an axis leaves a plain line.
    if (canvas->trace && dc == static_cast<DrawDevice*>(canvas->trace)) {
        RenderStraight(port, object);
        return;
    }
    const int saved = dc->Save();
    const DrawPen axisPen = ObjectPen(canvas, object->colour & 0xFFFFFF, object->highlight,
                                      object->lineStyle, NotParametric(object));
    // Ticks take the object's colour but neither its highlight nor its line style, so they look
    // the same on a highlighted axis.
    const DrawPen tickPen =
        ObjectPen(canvas, object->colour & 0xFFFFFF, 0, 1, NotParametric(object));
    dc->SelectPen(axisPen);
    // The fonts are deleted when this function returns; by then DrawAxisLabel has selected the
    // device's earlier font again, so none is deleted while in use.
    LabelFonts fonts;
    fonts.device = dc->TextDevice();
    fonts.label = FontFrom(PortLabelFont());
    fonts.small = FontFrom(PortSmallFont());
    if (fonts.device) PortDeviceSetTextColor(fonts.device, ObjectColor(object));
    if (AxisDataOf(object)->horizontal == 0)
        DrawVerticalAxis(canvas, object, tickPen, &fonts);
    else
        DrawHorizontalAxis(canvas, object, tickPen, &fonts);
    dc->Restore(saved);
}

void RenderAxisHighlight(DrawPort* port, ObjectRecord* object) {
    RenderStraightHighlight(port, object);
}
