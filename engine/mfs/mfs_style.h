#pragma once
// Typography of formatted text: eleven attributes, 0 meaning "inherited".
#include <cstdint>

enum MfsStyleIndex : int {
    MfsStyleFont = 0,
    MfsStyleSize = 1,
    MfsStyleWeight = 2,
    MfsStyleSlant = 3,
    MfsStyleUnderline = 4,
    MfsStyleOverMark = 5,
    MfsStyleWidth = 6,
    MfsStyleRed = 7,
    MfsStyleGreen = 8,
    MfsStyleBlue = 9,
    MfsStyleLevel = 10,
    MfsStyleCount = 11
};

struct MfsStyle {
    int16_t attr[MfsStyleCount];
};

// The mark-up letters of the attributes, in attribute order.
extern const char kMfsStyleLetters[MfsStyleCount + 1];

void MfsStyleInit(MfsStyle* style, int value);
void MfsStyleMerge(MfsStyle* out, const MfsStyle* first, const MfsStyle* second);
void MfsStyleOverlay(MfsStyle* target, const MfsStyle* source);
void MfsStyleCommon(MfsStyle* target, const MfsStyle* other, int copyAll);
int MfsStyleEqual(const MfsStyle* a, const MfsStyle* b);
int MfsStyleIsEmpty(const MfsStyle* style);
int MfsStyleReduce(MfsStyle* style, const MfsStyle* inForce);
void MfsStyleToggle(const MfsStyle* current, MfsStyle* target, int index, int value);
int MfsStyleLetterIndex(char letter);
char MfsStyleLetter(int index);

// Pixel size of a style, at least 1. While printing, the point size is scaled and the relative
// levels shrink geometrically instead of stepping through the standard sizes; the print state
// belongs to the print module: the fonts and strokes of an output pass it in
// (MfsOutputPixelSize).
int MfsFontPixelSize(const MfsStyle* style, int printing = 0, double printScale = 1.0);
