#pragma once
// Fonts and text styles in sketch streams. In memory a style names its font by the platform's
// font id; a stream carries its own font list (chunks 1201, by face name) and style list
// (chunks 1203), and objects refer to a style by its index (2008) or, in older streams, carry a
// short style of their own (2006). The two tables exist while one stream is written or read.
//
// Styles are the eleven 16-bit attributes of formatted text (font, size, weight, slant,
// underline, over-mark, width, red + 1, green + 1, blue + 1, relative size level).
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"

#include <cstdint>

constexpr int kFontStyleFields = 11;

enum FontFileTag : uint32_t {
    FontTagName = 1201,
    FontTagStyle = 1203,
    FontTagOldStyle = 2006,
    FontTagStyleRef = 2008,
};

// One object of a write list as the collection sees it: its style (null when its kind has no
// text style) and, for kinds with formatted text, a walk that reports every font the text uses.
using FontReportFn = int (*)(int16_t fontId); // 0, or 100 out of memory
struct FontCollectItem {
    const int16_t* style;
    int (*fontWalk)(const void* owner, FontReportFn report); // keeps and returns its first failure
    const void* owner;
};

// Builds both tables for writing and gives each item's style index (0 for items without a
// style). 0, or 100 (the tables then freed).
int FontTableCollect(const FontCollectItem* items, uint32_t count, uint16_t* styleIndexes);
// Creates both tables for reading; for section versions up to 2 the font list starts with the
// default font.
int FontTableCreate(const StreamVersionInfo* version);
void FontTableFree();
bool FontTableExists();
// The font's position in the list, appending it when absent; -1 out of memory.
int FontTableAdd(int16_t fontId);
// The index of an equal style in the list, appending it (and its font) when absent; -1 out of
// memory.
int FontTableAddStyle(const int16_t style[kFontStyleFields]);
uint32_t FontTableFontCount();
uint32_t FontTableStyleCount();

// One 1201 per font, then (unless handheld) one 1203 per style.
int FontTableWriteNames(StreamHandle stream, bool handheld);
int FontTableReadNames(StreamHandle stream);
int FontTableReadStyles(StreamHandle stream);
int FontTableWriteStyleRef(StreamHandle stream, uint16_t styleIndex);
// When the next chunk is 2008: the referenced style (all zero for an index beyond the list).
int FontTableReadStyleRef(StreamHandle stream, const StreamVersionInfo* version,
                          int16_t style[kFontStyleFields]);
int FontTableWriteStyle(StreamHandle stream, uint16_t styleIndex);
// When the next chunk is 2006: a style from its bits, size and font number.
int FontTableReadStyle(StreamHandle stream, const StreamVersionInfo* version,
                       int16_t style[kFontStyleFields]);

// Font ids and stream font numbers, while a font list exists (else unchanged).
int16_t FontMapIdToIndex(int16_t fontId);
int16_t FontMapIndexToId(int16_t fontNumber);

// Copy the ten stored style fields.
void FontStyleCopy(int16_t* destination, const int16_t* source);
void FontStyleCopyBack(int16_t* destination, const int16_t* source);
