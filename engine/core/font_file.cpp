#include "engine/core/font_file.h"

#include "engine/core/port.h"
#include "engine/core/status.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

struct StyleEntry {
    int16_t fields[kFontStyleFields];
    uint16_t fontNumber;
};

bool gExists = false;
std::vector<int16_t> gFonts;
std::vector<StyleEntry> gStyles;

constexpr uint32_t kStyleBytes = 20;
constexpr int kWeight = 2, kSlant = 3, kUnderline = 4;
constexpr uint16_t kBold = 1, kItalic = 2, kUnderlined = 4;
constexpr int16_t kOldDefaultSize = 12;

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int ReportFont(int16_t fontId) { return FontTableAdd(fontId) < 0 ? StatusNoMemory : StatusOk; }

} // namespace

bool FontTableExists() { return gExists; }
uint32_t FontTableFontCount() { return uint32_t(gFonts.size()); }
uint32_t FontTableStyleCount() { return uint32_t(gStyles.size()); }

void FontTableFree() {
    gFonts.clear();
    gFonts.shrink_to_fit();
    gStyles.clear();
    gStyles.shrink_to_fit();
    gExists = false;
}

int FontTableCreate(const StreamVersionInfo* version) {
    FontTableFree();
    gExists = true;
    if (version && version->sectionVersion <= 2) {
        int id = 1;
        FontFindBest(&id, nullptr);
        if (FontTableAdd(int16_t(id)) < 0) {
            FontTableFree();
            return StatusNoMemory;
        }
    }
    return StatusOk;
}

int FontTableAdd(int16_t fontId) {
    for (size_t i = 0; i < gFonts.size(); ++i)
        if (gFonts[i] == fontId) return int(i);
    try {
        gFonts.push_back(fontId);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(gFonts.size() - 1);
}

int FontTableAddStyle(const int16_t style[kFontStyleFields]) {
    for (size_t i = 0; i < gStyles.size(); ++i)
        if (std::memcmp(gStyles[i].fields, style, sizeof gStyles[i].fields) == 0) return int(i);
    int number = FontTableAdd(style[0]);
    if (number < 0) return -1;
    StyleEntry e;
    std::memcpy(e.fields, style, sizeof e.fields);
    e.fontNumber = uint16_t(number);
    try {
        gStyles.push_back(e);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(gStyles.size() - 1);
}

int FontTableCollect(const FontCollectItem* items, uint32_t count, uint16_t* styleIndexes) {
    FontTableFree();
    gExists = true;
    for (uint32_t i = 0; i < count; ++i) {
        const FontCollectItem& item = items[i];
        styleIndexes[i] = 0;
        if (!item.style) continue;
        int index = FontTableAddStyle(item.style);
        int st = index < 0 ? StatusNoMemory : StatusOk;
        if (!st && item.fontWalk) st = item.fontWalk(item.owner, ReportFont);
        if (st) {
            FontTableFree();
            return StatusNoMemory;
        }
        styleIndexes[i] = uint16_t(index);
    }
    return StatusOk;
}

int FontTableWriteNames(StreamHandle stream, bool handheld) {
    int st = StatusOk;
    std::vector<uint8_t> record;
    for (size_t i = 0; !st && i < gFonts.size(); ++i) {
        int need = FontGetInfo(nullptr, gFonts[i]);
        if (need < 5) return StatusPlatformFailure;
        record.assign(size_t(need) + 1, 0);
        FontGetInfo(record.data(), gFonts[i]);
        uint32_t faceLength = uint32_t(need - 5);
        st = StreamWriteChunk(stream, (faceLength + 6) & ~1u, FontTagName, record.data());
    }
    if (handheld) return st;
    for (size_t i = 0; !st && i < gStyles.size(); ++i) {
        uint8_t b[kStyleBytes];
        PutU16(b, gStyles[i].fontNumber);
        for (int f = 1; f < 10; ++f)
            PutU16(b + 2 * f, uint16_t(gStyles[i].fields[f]));
        st = StreamWriteChunk(stream, kStyleBytes, FontTagStyle, b);
    }
    return st;
}

int FontTableReadNames(StreamHandle stream) {
    while (StreamPeekChunkTag(stream) == FontTagName) {
        uint32_t tag, length;
        const uint8_t* data;
        int st = StreamReadChunk(stream, &tag, &length, &data);
        if (st) return st;
        // The face name is taken only inside the chunk.
        std::vector<uint8_t> record(length + 3, 0);
        if (length) std::memcpy(record.data(), data, length);
        int id = 1;
        FontFindBest(&id, record.data());
        if (FontTableAdd(int16_t(id)) < 0) return StatusNoMemory;
    }
    return StatusOk;
}

int FontTableReadStyles(StreamHandle stream) {
    while (StreamPeekChunkTag(stream) == FontTagStyle) {
        uint8_t b[kStyleBytes] = {};
        int st = StreamReadChunkFixed(stream, nullptr, nullptr, b, kStyleBytes);
        if (StatusIsFatal(st)) return st;
        StyleEntry e = {};
        for (int f = 0; f < 10; ++f)
            e.fields[f] = int16_t(GetU16(b + 2 * f));
        uint16_t number = uint16_t(e.fields[0]);
        if (number >= gFonts.size()) number = 0;
        e.fontNumber = number;
        e.fields[0] = gFonts.empty() ? 1 : gFonts[number];
        try {
            gStyles.push_back(e);
        } catch (const std::bad_alloc&) {
            return StatusNoMemory;
        }
    }
    return StatusOk;
}

int FontTableWriteStyleRef(StreamHandle stream, uint16_t styleIndex) {
    uint8_t b[2];
    PutU16(b, styleIndex);
    return StreamWriteChunk(stream, 2, FontTagStyleRef, b);
}

int FontTableReadStyleRef(StreamHandle stream, const StreamVersionInfo* /*version*/,
                          int16_t style[kFontStyleFields]) {
    if (StreamPeekChunkTag(stream) != FontTagStyleRef) return StatusOk;
    uint8_t b[2] = {};
    int st = StreamReadChunkFixed(stream, nullptr, nullptr, b, 2);
    if (StatusIsFatal(st)) return st;
    uint16_t index = GetU16(b);
    // An index beyond the list gives an all-zero style without growing the list.
    if (index < gStyles.size())
        std::memcpy(style, gStyles[index].fields, kFontStyleFields * 2);
    else
        std::memset(style, 0, kFontStyleFields * 2);
    return st == StatusDataLonger ? st : StatusOk;
}

int FontTableWriteStyle(StreamHandle stream, uint16_t styleIndex) {
    if (styleIndex >= gStyles.size()) return StatusPlatformFailure;
    const StyleEntry& e = gStyles[styleIndex];
    uint16_t bits = (e.fields[kWeight] == 2 ? kBold : 0) | (e.fields[kSlant] == 2 ? kItalic : 0) |
                    (e.fields[kUnderline] == 2 ? kUnderlined : 0);
    uint8_t b[6];
    PutU16(b, bits);
    PutU16(b + 2, uint16_t(e.fields[1]));
    PutU16(b + 4, uint32_t(e.fontNumber) + 1);
    return StreamWriteChunk(stream, 6, FontTagOldStyle, b);
}

int FontTableReadStyle(StreamHandle stream, const StreamVersionInfo* /*version*/,
                       int16_t style[kFontStyleFields]) {
    if (StreamPeekChunkTag(stream) != FontTagOldStyle) return StatusOk;
    uint8_t b[6] = {0, 0, kOldDefaultSize, 0, 1, 0};
    int st = StreamReadChunkFixed(stream, nullptr, nullptr, b, 6);
    if (StatusIsFatal(st)) return st;
    uint16_t bits = GetU16(b);
    uint16_t number = GetU16(b + 4);
    std::memset(style, 0, kFontStyleFields * 2);
    style[0] = number < gFonts.size() ? gFonts[number] : 1;
    style[1] = int16_t(GetU16(b + 2));
    if (bits & kBold) style[kWeight] = 2;
    if (bits & kItalic) style[kSlant] = 2;
    if (bits & kUnderlined) style[kUnderline] = 2;
    return st == StatusDataLonger ? st : StatusOk;
}

int16_t FontMapIdToIndex(int16_t fontId) {
    if (!gExists) return fontId;
    for (size_t i = 0; i < gFonts.size(); ++i)
        if (gFonts[i] == fontId) return int16_t(i);
    return fontId;
}

int16_t FontMapIndexToId(int16_t fontNumber) {
    if (gExists && fontNumber >= 0 && size_t(fontNumber) < gFonts.size()) return gFonts[fontNumber];
    return fontNumber;
}

void FontStyleCopy(int16_t* destination, const int16_t* source) {
    std::memcpy(destination, source, 10 * sizeof(int16_t));
}

void FontStyleCopyBack(int16_t* destination, const int16_t* source) {
    std::memcpy(destination, source, 10 * sizeof(int16_t));
}
