/*
 * Works on styles held as an array of attributes in which 0 means not set. Two such arrays can be
 * merged, overlaid, cut down to what they share or reduced to what differs; the last two treat
 * red, green and blue as one unit. The loops rely on the colour parts, and then the level, coming
 * after the plain attributes. MfsFontPixelSize turns size and level into pixels.
 */
#include "engine/mfs/mfs_style.h"

#include <algorithm>
#include <cmath>

const char kMfsStyleLetters[MfsStyleCount + 1] = "P#WSUOTRGL+";

void MfsStyleInit(MfsStyle* style, int value) {
    for (int i = 0; i < MfsStyleCount; ++i)
        style->attr[i] = static_cast<int16_t>(value);
}

void MfsStyleMerge(MfsStyle* out, const MfsStyle* first, const MfsStyle* second) {
    // The result is built in a local so that out may be one of the inputs. Levels add up, while
    // for the other attributes a value set in first wins.
    MfsStyle r;
    for (int i = 0; i < MfsStyleLevel; ++i)
        r.attr[i] = first->attr[i] != 0 ? first->attr[i] : second->attr[i];
    r.attr[MfsStyleLevel] =
        static_cast<int16_t>(first->attr[MfsStyleLevel] + second->attr[MfsStyleLevel]);
    *out = r;
}

void MfsStyleOverlay(MfsStyle* target, const MfsStyle* source) {
    for (int i = 0; i < MfsStyleLevel; ++i)
        if (source->attr[i] != 0) target->attr[i] = source->attr[i];
}

static bool ColourEqual(const MfsStyle* a, const MfsStyle* b) {
    return a->attr[MfsStyleRed] == b->attr[MfsStyleRed] &&
           a->attr[MfsStyleGreen] == b->attr[MfsStyleGreen] &&
           a->attr[MfsStyleBlue] == b->attr[MfsStyleBlue];
}

static void ClearColour(MfsStyle* s) {
    s->attr[MfsStyleRed] = s->attr[MfsStyleGreen] = s->attr[MfsStyleBlue] = 0;
}

void MfsStyleCommon(MfsStyle* target, const MfsStyle* other, int copyAll) {
    if (copyAll) {
        *target = *other;
        return;
    }
    // Tested before the loop, which zeroes parts that differ: 5, 7, 7 against 0, 7, 7 would then
    // compare equal and keep two parts of a colour.
    bool colourDiffers = !ColourEqual(target, other);
    for (int i = 0; i < MfsStyleLevel; ++i)
        if (target->attr[i] != other->attr[i]) target->attr[i] = 0;
    if (colourDiffers) ClearColour(target);
}

int MfsStyleEqual(const MfsStyle* a, const MfsStyle* b) {
    for (int i = 0; i < MfsStyleCount; ++i)
        if (a->attr[i] != b->attr[i]) return 0;
    return 1;
}

int MfsStyleIsEmpty(const MfsStyle* style) {
    for (int i = 0; i < MfsStyleCount; ++i)
        if (style->attr[i] != 0) return 0;
    return 1;
}

int MfsStyleReduce(MfsStyle* style, const MfsStyle* inForce) {
    // What is already in force need not be set again. The function returns 1 when nothing remains,
    // the level included.
    for (int i = 0; i < MfsStyleRed; ++i)
        if (style->attr[i] == inForce->attr[i]) style->attr[i] = 0;
    if (ColourEqual(style, inForce)) ClearColour(style);
    bool colourEmpty = style->attr[MfsStyleRed] == 0 && style->attr[MfsStyleGreen] == 0 &&
                       style->attr[MfsStyleBlue] == 0;
    if (!colourEmpty) return 0;
    for (int i = 0; i < MfsStyleRed; ++i)
        if (style->attr[i] != 0) return 0;
    return style->attr[MfsStyleLevel] == 0 ? 1 : 0;
}

void MfsStyleToggle(const MfsStyle* current, MfsStyle* target, int index, int value) {
    if (index < 0 || index >= MfsStyleCount) return;
    target->attr[index] = static_cast<int16_t>(current->attr[index] == value ? 1 : value);
}

int MfsStyleLetterIndex(char letter) {
    for (int i = 0; i < MfsStyleCount; ++i)
        if (kMfsStyleLetters[i] == letter) return i;
    return MfsStyleCount;
}

char MfsStyleLetter(int index) {
    return index >= 0 && index < MfsStyleCount ? kMfsStyleLetters[index] : 0;
}

namespace {

int RelativePixelSize(const MfsStyle* style, int printing, double printScale) {
    static const int kSizes[11] = {6, 8, 9, 10, 12, 14, 24, 36, 48, 72, 96};
    int s = style->attr[MfsStyleSize];
    int n = style->attr[MfsStyleLevel];
    if (printing) s = static_cast<int>(s * printScale);
    if (n <= 0) return s;
    if (!printing && n < 10) {
        // Finds the step the size falls in and goes n entries down. Size 12 at level 1 stops at i
        // = 4, as 12 < 14, and gives kSizes[3] = 10.
        for (int i = n; i <= 9; ++i)
            if (s < kSizes[i + 1]) return kSizes[i - n];
        // Larger than every listed step: fall through to the geometric rule.
    }
    // Each level is a factor of 4/5, so size 100 at level 2 gives 64. Above level 5 floating point
    // is used; the integer products would overflow 64 bits at high levels.
    if (n > 5) return static_cast<int>(s * std::pow(0.8, n) + 0.5);
    int64_t num = 1, den = 1;
    for (int i = 0; i < n; ++i) {
        num *= 4;
        den *= 5;
    }
    return static_cast<int>(static_cast<int64_t>(s) * num / den);
}

} // namespace

int MfsFontPixelSize(const MfsStyle* style, int printing, double printScale) {
    // No font is smaller than a pixel, so neither is what is measured from one: a size read
    // from damaged mark-up (negative) or stepped down to nothing would give boxes of negative
    // height and width.
    return std::max(1, RelativePixelSize(style, printing, printScale));
}
