/*
 * Converts between Windows-1252 bytes, Unicode code points and UTF-8 text. Only bytes 0x80..0x9F
 * need the table, since the others equal their code points. The two string converters work
 * character by character: one decodes UTF-8 and then searches for the byte, the other looks up the
 * code point and encodes it.
 */
#include "engine/core/codepage.h"

namespace {
// Bytes 0x80..0x9F; 0 where the code page defines no character.
const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

uint32_t Cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80] ? kHigh[byte - 0x80] : 0xFFFD;
    return byte;
}

bool UnicodeToCp1252(uint32_t cp, unsigned char& byte) {
    // Code points 0x80..0x9F are left to the table search, which fails for them because no entry
    // lies in that range.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        byte = static_cast<unsigned char>(cp);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] != 0 && kHigh[i] == cp) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

bool Utf8Decode(const std::string& s, size_t* pos, uint32_t* codePoint) {
    size_t i = *pos;
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    uint32_t cp;
    int extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        *pos = i;
        return false;
    }
    for (int k = 0; k < extra; ++k, ++i) {
        // The byte that breaks a sequence is not consumed, so it is decoded next as a character of
        // its own: C3 41 yields a failure and then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            *pos = i;
            return false;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    *pos = i;
    *codePoint = cp;
    return true;
}

std::string Utf8ToCp1252(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp = 0;
        unsigned char b;
        // Each call moves i on by at least one byte even on failure, so the loop ends; b is read
        // only when both steps succeeded.
        out += Utf8Decode(s, &i, &cp) && UnicodeToCp1252(cp, b) ? static_cast<char>(b) : '?';
    }
    return out;
}

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        uint32_t cp = Cp1252ToUnicode(c);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes are enough, as no code point here exceeds U+FFFD: byte 0x80 becomes
            // U+20AC and is written E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
