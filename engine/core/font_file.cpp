/*
 * Translates between the font ids used in memory and the list positions stored in a stream, using
 * two file-wide lists that hold one stream's data at a time. For writing, FontTableCollect fills
 * the lists and hands out style indexes, after which the names, styles and references can be
 * written. For reading, FontTableCreate must come first, then the names, then the styles, because
 * a style's font number is resolved against the names already read. FontTableFree ends either use.
 */
#include "engine/core/font_file.h"

#include "engine/core/paged_array.h"
#include "engine/core/port.h"
#include "engine/core/status.h"

#include <cstring>
#include <vector>

namespace {

// In fields[0] the style keeps the font id for use in memory; fontNumber is the same font's
// position in gFonts, which is what goes into a stream.
struct StyleEntry {
    int16_t fields[kFontStyleFields];
    uint16_t fontNumber;
};

// Both lists exist while one stream is written or read; their counts are kept beside them.
PagedArray* gFonts = nullptr;  // of int16_t font ids
PagedArray* gStyles = nullptr; // of StyleEntry
// Each count is also the index of the next free entry. It is kept here because the append helpers
// reach a new entry by asking for the one at the count.
uint32_t gFontCount = 0;
uint32_t gStyleCount = 0;

// An index equal to the count makes the array grow, so code that only reads must stay below the
// count.
int16_t* FontAt(uint32_t i) { return static_cast<int16_t*>(PagedArrayAt(gFonts, int32_t(i))); }
StyleEntry* StyleAt(uint32_t i) {
    return static_cast<StyleEntry*>(PagedArrayAt(gStyles, int32_t(i)));
}

// Appends a zeroed entry; null out of memory.
int16_t* AppendFont() {
    int16_t* slot = gFonts ? FontAt(gFontCount) : nullptr;
    if (slot) ++gFontCount;
    return slot;
}
StyleEntry* AppendStyle() {
    StyleEntry* e = gStyles ? StyleAt(gStyleCount) : nullptr;
    if (e) ++gStyleCount;
    return e;
}

// Starts both lists afresh, discarding those of an earlier stream. On failure one of the two may
// still exist, which is why callers follow a failure with FontTableFree.
int MakeTables() {
    PagedArrayFree(gFonts);
    PagedArrayFree(gStyles);
    gFontCount = gStyleCount = 0;
    gFonts = PagedArrayCreate(int32_t(sizeof(int16_t)), 16, 4, 0);
    gStyles = PagedArrayCreate(int32_t(sizeof(StyleEntry)), 16, 4, 0);
    return gFonts && gStyles ? StatusOk : StatusNoMemory;
}

// Ten 16-bit values: the font number and fields 1 to 9. The eleventh field is not stored.
constexpr uint32_t kStyleBytes = 20;
// Positions in a style's fields; in each of them the value 2 means the attribute is on.
constexpr int kWeight = 2, kSlant = 3, kUnderline = 4;
constexpr uint16_t kBold = 1, kItalic = 2, kUnderlined = 4;
constexpr int16_t kOldDefaultSize = 12;

// Low byte first whatever the machine's own order: bytes 0x34, 0x12 give 0x1234.
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Turns the position or -1 of FontTableAdd into the status that a font walk expects from its
// report function.
int ReportFont(int16_t fontId) { return FontTableAdd(fontId) < 0 ? StatusNoMemory : StatusOk; }

} // namespace

bool FontTableExists() { return gFonts != nullptr; }
uint32_t FontTableFontCount() { return uint32_t(gFontCount); }
uint32_t FontTableStyleCount() { return uint32_t(gStyleCount); }

void FontTableFree() {
    PagedArrayFree(gFonts);
    PagedArrayFree(gStyles);
    gFonts = gStyles = nullptr;
    gFontCount = gStyleCount = 0;
}

int FontTableCreate(const StreamVersionInfo* version) {
    if (MakeTables()) {
        FontTableFree();
        return StatusNoMemory;
    }
    // With the default font at position 0, the first name record read lands at position 1. This
    // agrees with FontTableWriteStyle, which writes font numbers one higher than the list
    // position.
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
    for (uint32_t i = 0; i < gFontCount; ++i)
        if (*FontAt(i) == fontId) return int(i);
    int16_t* slot = AppendFont();
    if (!slot) return -1;
    *slot = fontId;
    return int(gFontCount - 1);
}

int FontTableAddStyle(const int16_t style[kFontStyleFields]) {
    // All eleven fields are compared, so styles that differ only in the unstored last field still
    // get separate entries.
    for (uint32_t i = 0; i < gStyleCount; ++i)
        if (std::memcmp(StyleAt(i)->fields, style, sizeof StyleAt(i)->fields) == 0) return int(i);
    // The font goes in before the style, since the style entry must record its position.
    int number = FontTableAdd(style[0]);
    if (number < 0) return -1;
    StyleEntry* e = AppendStyle();
    if (!e) return -1;
    std::memcpy(e->fields, style, sizeof e->fields);
    e->fontNumber = uint16_t(number);
    return int(gStyleCount - 1);
}

int FontTableCollect(const FontCollectItem* items, uint32_t count, uint16_t* styleIndexes) {
    if (MakeTables()) {
        FontTableFree();
        return StatusNoMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const FontCollectItem& item = items[i];
        styleIndexes[i] = 0;
        // An item without a style keeps index 0 and its font walk is not run.
        if (!item.style) continue;
        int index = FontTableAddStyle(item.style);
        int st = index < 0 ? StatusNoMemory : StatusOk;
        // Formatted text may use fonts that its base style doesn't name; the walk adds them to the
        // list too, so their names are also written.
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
    for (uint32_t i = 0; !st && i < gFontCount; ++i) {
        // The first call, without a buffer, only asks for the size: five fixed bytes plus the face
        // name.
        int need = FontGetInfo(nullptr, *FontAt(i));
        if (need < 5) return StatusPlatformFailure;
        // The extra zero byte serves as padding when the chunk length is rounded up.
        record.assign(size_t(need) + 1, 0);
        FontGetInfo(record.data(), *FontAt(i));
        uint32_t faceLength = uint32_t(need - 5);
        // The length is the needed size rounded up to even: a need of 10 gives 10, and a need of
        // 11 gives 12, which includes the padding byte.
        st = StreamWriteChunk(stream, (faceLength + 6) & ~1u, FontTagName, record.data());
    }
    if (handheld) return st;
    for (uint32_t i = 0; !st && i < gStyleCount; ++i) {
        uint8_t b[kStyleBytes];
        // The font's list position takes the place of fields[0], since a platform font id means
        // nothing outside this run.
        PutU16(b, StyleAt(i)->fontNumber);
        for (int f = 1; f < 10; ++f)
            PutU16(b + 2 * f, uint16_t(StyleAt(i)->fields[f]));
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
        // Appended even when an earlier record matched the same font: positions are the
        // stream's font numbers.
        int16_t* slot = AppendFont();
        if (!slot) return StatusNoMemory;
        *slot = int16_t(id);
    }
    return StatusOk;
}

// Entries are appended without looking for equal ones, because objects refer to styles by their
// position in the stream.
int FontTableReadStyles(StreamHandle stream) {
    while (StreamPeekChunkTag(stream) == FontTagStyle) {
        // Zeroed first, so bytes that a non-fatal short read leaves out count as zero.
        uint8_t b[kStyleBytes] = {};
        int st = StreamReadChunkFixed(stream, nullptr, nullptr, b, kStyleBytes);
        if (StatusIsFatal(st)) return st;
        StyleEntry e = {};
        for (int f = 0; f < 10; ++f)
            e.fields[f] = int16_t(GetU16(b + 2 * f));
        uint16_t number = uint16_t(e.fields[0]);
        // A number beyond the list falls back to the first font. With ids 7 and 21 listed, a
        // stored 1 gives 21 and a stored 5 gives 7; with no fonts at all the id becomes 1.
        if (number >= gFontCount) number = 0;
        e.fontNumber = number;
        e.fields[0] = gFontCount ? *FontAt(number) : 1;
        StyleEntry* slot = AppendStyle();
        if (!slot) return StatusNoMemory;
        *slot = e;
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
    // Without the chunk the call succeeds and leaves style untouched, so the caller must have
    // filled it beforehand.
    if (StreamPeekChunkTag(stream) != FontTagStyleRef) return StatusOk;
    uint8_t b[2] = {};
    int st = StreamReadChunkFixed(stream, nullptr, nullptr, b, 2);
    if (StatusIsFatal(st)) return st;
    uint16_t index = GetU16(b);
    // An index beyond the list gives an all-zero style without growing the list.
    if (index < gStyleCount)
        std::memcpy(style, StyleAt(index)->fields, kFontStyleFields * 2);
    else
        std::memset(style, 0, kFontStyleFields * 2);
    // Of the non-fatal results only the one for a longer chunk is passed on; the others count as
    // success.
    return st == StatusDataLonger ? st : StatusOk;
}

int FontTableWriteStyle(StreamHandle stream, uint16_t styleIndex) {
    if (styleIndex >= gStyleCount) return StatusPlatformFailure;
    const StyleEntry& e = *StyleAt(styleIndex);
    // The three attributes are packed into single bits: bold with underline gives 1 | 4 = 5.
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
    // These are the values for bytes the chunk doesn't supply: no attributes, size 12, font number
    // 1.
    uint8_t b[6] = {0, 0, kOldDefaultSize, 0, 1, 0};
    int st = StreamReadChunkFixed(stream, nullptr, nullptr, b, 6);
    if (StatusIsFatal(st)) return st;
    uint16_t bits = GetU16(b);
    uint16_t number = GetU16(b + 4);
    // The short form has no width, colours or over-mark, so these become zero rather than keeping
    // the caller's values.
    std::memset(style, 0, kFontStyleFields * 2);
    style[0] = number < gFontCount ? *FontAt(number) : 1;
    style[1] = int16_t(GetU16(b + 2));
    if (bits & kBold) style[kWeight] = 2;
    if (bits & kItalic) style[kSlant] = 2;
    if (bits & kUnderlined) style[kUnderline] = 2;
    return st == StatusDataLonger ? st : StatusOk;
}

// An id that isn't in the list comes back unchanged, so the result alone doesn't show whether it
// was found.
int16_t FontMapIdToIndex(int16_t fontId) {
    if (!gFonts) return fontId;
    for (uint32_t i = 0; i < gFontCount; ++i)
        if (*FontAt(i) == fontId) return int16_t(i);
    return fontId;
}

int16_t FontMapIndexToId(int16_t fontNumber) {
    if (gFonts && fontNumber >= 0 && uint32_t(fontNumber) < gFontCount) return *FontAt(fontNumber);
    return fontNumber;
}

// The eleventh field of the destination keeps its value.
void FontStyleCopy(int16_t* destination, const int16_t* source) {
    std::memcpy(destination, source, 10 * sizeof(int16_t));
}

void FontStyleCopyBack(int16_t* destination, const int16_t* source) {
    std::memcpy(destination, source, 10 * sizeof(int16_t));
}
