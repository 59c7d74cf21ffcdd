#pragma once
// Parametric colour: one value as a spectrum colour or grey level, three values as red, green,
// blue or hue, saturation, value; and the command that makes colour-controlled images.
#include <cstdint>

struct ObjectRecord;

enum ColorRepeat : int { ColorRepeatNone = 0, ColorRepeatOneWay = 1, ColorRepeatBoth = 2 };
enum ColorMode : int {
    ColorModeSpectrum = 1,
    ColorModeGrey = 2,
    ColorModeRgb = 3,
    ColorModeHsv = 4,
};

// The colour-control block: word 0 repeat | mode << 4, then the domain.
struct ColorControlBlock {
    uint32_t word0;
    double start;
    double end;
};

// The value's place in the domain as a fraction 0..1. False (fraction 0) when the domain is
// empty or a value is not finite.
bool ColorParamNormalize(double value, double start, double end, int repeat, double* fraction);
void ColorFromSpectrum(double value, double start, double end, int repeat, int spectrum,
                       uint8_t rgb[3]);
void ColorFromThreeParams(double a, double b, double c, double start, double end, int repeat,
                          int rgbFlag, uint8_t rgb[3]);
// The object at the start of a chain of colour-controlled images; none for other objects.
const ObjectRecord* ColorControlSource(const ObjectRecord* object);
// The Display menu's Parametric command (handler 46).
void ColorByParamCommand(int32_t parameter);
// The remembered requests of the two dialogs go back to their defaults (tests).
void ColorByParamReset();
