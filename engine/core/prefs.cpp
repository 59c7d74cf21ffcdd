/*
 * Holds the application's settings in one shared record, fills it with defaults, and moves it to
 * and from a file of tagged chunks. Loading peeks at each tag and passes the chunk to the document
 * or the application reader by number range, then normalizes the record so that derived lengths
 * and sample limits agree again. Saving writes a marker chunk and both groups to a temporary file,
 * which is committed only if every write succeeded. Chunks overwrite only the settings they carry,
 * so a record should hold defaults before a load. The document settings can also be packed as
 * plain bytes without tags.
 */
#include "engine/core/prefs.h"

#include "engine/core/byte_order.h"
#include "engine/core/core_hooks.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/status.h"
#include "engine/core/units.h"

#include <cmath>
#include <cstring>

namespace {

// Shared by PrefsGlobal, PrefsLoad and PrefsSave. PrefsLoad does not set defaults first, so a
// setting that the file lacks keeps what this record already held.
PrefsRecord gPrefs;

constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr int32_t kDefaultResolution = 100;
// Resolutions outside this range are not believable and would upset every length.
constexpr int32_t kMinResolution = 24;
constexpr int32_t kMaxResolution = 2400;
constexpr int32_t kMaxPrecision = 5;
constexpr int32_t kMinSamples = 12;
constexpr int32_t kMaxSampleLimit = 200000; // the largest maximum the Preferences accept
constexpr int kStringListMisc = 3;
constexpr int kSymbolFontItem = 17;
constexpr uint32_t kStyleHeader = 4;      // u16 slot, u16 0
constexpr uint32_t kStyleFontOffset = 24; // after the ten style fields
constexpr uint32_t kStyleFixedLength = 28;
constexpr uint32_t kStyleMaxFontPart = 248; // slots whose font part is this long are left out

int WriteU16(StreamHandle h, uint32_t tag, uint32_t value) {
    uint8_t b[2];
    LePutU16(b, value);
    return StreamWriteChunk(h, 2, tag, b);
}

int WriteU32(StreamHandle h, uint32_t tag, uint32_t value) {
    uint8_t b[4];
    LePutU32(b, value);
    return StreamWriteChunk(h, 4, tag, b);
}

// Any non-zero flag is stored as 1, in two bytes like the other small settings.
int WriteFlag(StreamHandle h, uint32_t tag, int32_t flag) { return WriteU16(h, tag, flag != 0); }

// The upper limit is tested while the value is still unsigned. A stored 0xFFFFFFFF therefore
// becomes 200000; converted to signed first, it would be -1 and end up at the low limit.
int32_t ClampCount(uint32_t stored, int32_t low) {
    if (stored > uint32_t(kMaxSampleLimit)) return kMaxSampleLimit;
    return int32_t(stored) < low ? low : int32_t(stored);
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The ten stored style fields (little-endian) into a style, the eleventh left as it is.
void StyleFromBytes(int16_t* style, const uint8_t* p) {
    for (int i = 0; i < 10; ++i)
        style[i] = int16_t(LeGetU16(p + 2 * i));
}

} // namespace

PrefsRecord& PrefsGlobal() { return gPrefs; }

// Brings the record back into a consistent state and may be called repeatedly. It must run after
// activeResolution or a sample count changes, because pixelsPerUnit and the units module's factors
// are derived here and nowhere else in these functions.
void PrefsNormalize(PrefsRecord* p) {
    if (!(p->activeResolution >= kMinResolution && p->activeResolution <= kMaxResolution))
        p->activeResolution = kDefaultResolution;
    double r = p->activeResolution;
    // Pixels per pixel, per centimetre and per inch. At a resolution of 100 these are 1, about
    // 39.37 and 100.
    p->pixelsPerUnit[0] = 1.0;
    p->pixelsPerUnit[1] = r * kInchesPerCentimetre;
    p->pixelsPerUnit[2] = r;
    UnitsSetScreenResolution(r); // the units module keeps the conversion factors in use
    // The maximum is settled first because it is the upper bound for the next two counts. With
    // maxSamples 200 and locusSamples 300, locusSamples drops to 200. The minimum of 12 also keeps
    // that bound from falling below their own lower limit.
    p->maxSamples = Clamp(p->maxSamples, kMinSamples, kMaxSampleLimit);
    p->locusSamples = Clamp(p->locusSamples, kMinSamples, p->maxSamples);
    p->plotSamples = Clamp(p->plotSamples, kMinSamples, p->maxSamples);
    p->maxIterationSamples = Clamp(p->maxIterationSamples, 1, kMaxSampleLimit);
    p->defaultLineStyle = 1;
}

// Clears the whole record before setting anything, so fields not named below start as zero.
void PrefsDefaults(PrefsRecord* p) {
    std::memset(p, 0, sizeof *p);
    p->doc.labelMeasurements = 1;
    p->doc.labelPoints = 0;
    p->doc.showTextPalette = 1;
    PortDefaultPalette(p->doc.colors);
    p->doc.traceFading = 0;
    p->doc.updateColors = 1;
    for (int32_t& precision : p->doc.precisions)
        precision = 2;
    p->doc.distanceUnit = 1;
    p->doc.angleUnit = 1;
    p->pauseBackgroundClocks = 1;
    p->baseMotionSpeed = 0.6;
    for (int slot = 0; slot < kPrefsTextStyles; ++slot)
        PortDefaultTextStyle(slot, p->textStyles[slot]);
    p->locusSamples = 300;
    p->plotSamples = 600;
    p->maxSamples = 10000;
    p->maxIterationSamples = 4000;
    p->exportQuality = 5;
    p->clipboardScale = 1;
    PortLoadListStringN(kStringListMisc, kSymbolFontItem, p->symbolFontName, kPrefsSymbolFontSize);
    p->exportArrowheads = 1;
    p->antiAliasing = 2;
    p->activeResolution = kDefaultResolution;
    p->defaultLineStyle = 1;
    // Normalized twice: PortScreenDpi receives a record that is already consistent, and the second
    // pass derives the lengths again from whatever resolution the record holds afterwards.
    PrefsNormalize(p);
    PortScreenDpi(p);
    PrefsNormalize(p);
    // Copied after the last normalization, so the resolution that goes to the file starts out
    // within 24 to 2400.
    p->savedResolution = p->activeResolution;
}

// ---- the document group ------------------------------------------------------------------------

int PrefsWriteDocGroup(StreamHandle h, const PrefsDocGroup* d) {
    int st = WriteFlag(h, PrefsTagLabelMeasurements, d->labelMeasurements);
    if (!st) st = WriteFlag(h, PrefsTagLabelPoints, d->labelPoints);
    if (!st) st = WriteFlag(h, PrefsTagTextPalette, d->showTextPalette);
    for (uint32_t i = 0; !st && i < 12; ++i) {
        // Layout is a u16 index, three colour bytes from the lowest up, and a zero. Colour 2 with
        // value 0x112233 becomes 02 00 33 22 11 00; bits above the low 24 are not stored.
        uint8_t b[6] = {
            0, 0, uint8_t(d->colors[i]), uint8_t(d->colors[i] >> 8), uint8_t(d->colors[i] >> 16),
            0};
        LePutU16(b, i);
        st = StreamWriteChunk(h, 6, PrefsTagColor, b);
    }
    if (!st) st = WriteU16(h, PrefsTagTraceFading, d->traceFading > 0 ? d->traceFading : 0);
    if (!st) st = WriteFlag(h, PrefsTagUpdateColors, d->updateColors);
    // The index goes in the high byte and the precision in the low one, so precision 3 at index 2
    // is stored as 0x0203. The mask keeps the value from spilling into the index.
    for (uint32_t i = 0; !st && i < 3; ++i)
        st = WriteU16(h, PrefsTagPrecision, i << 8 | (uint32_t(d->precisions[i]) & 0xFF));
    if (!st) st = WriteU16(h, PrefsTagDistanceUnit, d->distanceUnit);
    if (!st) st = WriteU16(h, PrefsTagAngleUnit, d->angleUnit);
    return st;
}

// Reads one chunk and applies it to the group. A chunk of the wrong length or with an unusable
// value leaves its setting alone and still returns StatusOk, so one bad setting does not end the
// load. The chunk has already been consumed when a tag outside the document range is refused.
int PrefsReadDocChunk(StreamHandle h, PrefsDocGroup* d) {
    uint32_t tag, length;
    const uint8_t* p;
    int st = StreamReadChunk(h, &tag, &length, &p);
    if (st) return st;
    if (tag < 10001 || tag > 19999) return StatusInvalidArgument;
    // Chunks shorter than two bytes give 0 here without touching the data; the cases below check
    // the length before they use v.
    uint16_t v = length >= 2 ? LeGetU16(p) : 0;
    switch (tag) {
    case PrefsTagLabelMeasurements:
    case PrefsTagLabelPoints:
    case PrefsTagTextPalette:
    case PrefsTagUpdateColors: {
        if (length != 2) break;
        int32_t* field = tag == PrefsTagLabelMeasurements ? &d->labelMeasurements
                         : tag == PrefsTagLabelPoints     ? &d->labelPoints
                         : tag == PrefsTagTextPalette     ? &d->showTextPalette
                                                          : &d->updateColors;
        *field = v != 0;
        break;
    }
    case PrefsTagColor:
        if (length >= 6 && v < 12)
            d->colors[v] = uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16;
        break;
    case PrefsTagTraceFading:
        if (length == 2) d->traceFading = v > 16 ? 16 : v;
        break;
    case PrefsTagPrecision:
        // The high byte must be a valid index before it is used to reach the array. 0x0203 sets
        // index 2 to 3, while 0x0209 sets it to 5, the highest precision allowed.
        if (length == 2 && (v >> 8) < 3) d->precisions[v >> 8] = Clamp(v & 0xFF, 0, kMaxPrecision);
        break;
    case PrefsTagDistanceUnit:
        if (length == 2 && v < 3) d->distanceUnit = v;
        break;
    case PrefsTagAngleUnit:
        if (length == 2 && v < 3) d->angleUnit = v;
        break;
    default:
        break; // a setting of a later version
    }
    return StatusOk;
}

// ---- the application group ---------------------------------------------------------------------

int PrefsWriteAppGroup(StreamHandle h, const PrefsRecord* r) {
    int st = WriteFlag(h, PrefsTagPauseClocks, r->pauseBackgroundClocks);
    if (!st) {
        uint8_t b[8];
        uint64_t bits;
        // The double is copied as its bit pattern and sent lowest byte first, so the stored order
        // does not depend on the machine's byte order.
        std::memcpy(&bits, &r->baseMotionSpeed, 8);
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(bits >> (8 * i));
        st = StreamWriteChunk(h, 8, PrefsTagMotionSpeed, b);
    }
    // The saved resolution is written, not the active one, so the two may differ while the program
    // runs.
    if (!st) st = WriteU16(h, PrefsTagResolution, r->savedResolution);
    for (int slot = 0; !st && slot < kPrefsTextStyles; ++slot) {
        const int16_t* style = r->textStyles[slot];
        // The call without a buffer only asks for the size of the font information. A size of 11
        // gives a font part of 12 and a chunk of 28 + 12 = 40 bytes.
        int need = FontGetInfo(nullptr, style[0]);
        uint32_t fontPart = uint32_t(need + 1) & ~1u; // face name length + 5, rounded up to even
        // Skipping a slot is not an error: st stays zero and the next slots are still written. On
        // loading, a skipped slot keeps the style already in the record. The limit also guarantees
        // that the font part fits in b.
        if (need <= 0 || fontPart >= kStyleMaxFontPart) continue;
        uint8_t b[kStyleFixedLength + kStyleMaxFontPart] = {};
        LePutU16(b, uint32_t(slot));
        for (int i = 0; i < 10; ++i)
            LePutU16(b + kStyleHeader + 2 * i, uint16_t(style[i]));
        FontGetInfo(b + kStyleFontOffset, style[0]);
        st = StreamWriteChunk(h, kStyleFixedLength + fontPart, PrefsTagTextStyle, b);
    }
    if (!st) st = WriteU32(h, PrefsTagLocusSamples, uint32_t(r->locusSamples));
    if (!st) st = WriteU32(h, PrefsTagPlotSamples, uint32_t(r->plotSamples));
    if (!st) st = WriteU32(h, PrefsTagMaxSamples, uint32_t(r->maxSamples));
    if (!st) st = WriteU32(h, PrefsTagMaxIterationSamples, uint32_t(r->maxIterationSamples));
    if (!st && CoreHooksTable.customColorsStored) {
        // Called twice, first with null to learn the size and then with a buffer of that size. A
        // size of 0 writes no chunk.
        uint32_t size = CoreHooksTable.customColorsStored(nullptr);
        uint8_t* stored = size ? static_cast<uint8_t*>(MemAlloc(size, 0)) : nullptr;
        if (stored) { // left out without failure when the buffer cannot be had
            CoreHooksTable.customColorsStored(stored);
            st = StreamWriteChunk(h, size, PrefsTagCustomColors, stored);
            // Freed whether or not the write succeeded; st carries the result on.
            MemFree(stored);
        }
    }
    if (!st) st = WriteFlag(h, PrefsTagExportArrowheads, r->exportArrowheads);
    if (!st) st = WriteU16(h, PrefsTagExportQuality, r->exportQuality);
    if (!st) st = WriteU16(h, PrefsTagClipboardScale, r->clipboardScale);
    if (!st) st = WriteU16(h, PrefsTagAntiAliasing, r->antiAliasing);
    if (!st) {
        char name[kPrefsSymbolFontSize] = {};
        size_t n = strnlen(r->symbolFontName, kPrefsSymbolFontSize - 1);
        std::memcpy(name, r->symbolFontName, n); // NUL-padded, the last byte always 0
        st = StreamWriteChunk(h, kPrefsSymbolFontSize, PrefsTagSymbolFont, name);
    }
    return st;
}

// Application counterpart of PrefsReadDocChunk, with the same handling of bad lengths and values.
// Changes to the resolution or sample counts leave derived values stale until PrefsNormalize runs,
// which PrefsLoadFrom does once at the end.
int PrefsReadAppChunk(StreamHandle h, PrefsRecord* r) {
    uint32_t tag, length;
    const uint8_t* p;
    int st = StreamReadChunk(h, &tag, &length, &p);
    if (st) return st;
    if (tag < 20000 || tag > 20999) return StatusInvalidArgument;
    uint16_t v = length >= 2 ? LeGetU16(p) : 0;
    switch (tag) {
    case PrefsTagPauseClocks:
        if (length == 2) r->pauseBackgroundClocks = v != 0;
        break;
    case PrefsTagExportArrowheads:
        if (length == 2) r->exportArrowheads = v != 0;
        break;
    case PrefsTagMotionSpeed:
        if (length == 8) {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= uint64_t(p[i]) << (8 * i);
            double speed;
            std::memcpy(&speed, &bits, 8);
            // Infinities, NaN, zero and negative speeds are ignored, and the current speed stays.
            if (std::isfinite(speed) && speed > 0) r->baseMotionSpeed = speed;
        }
        break;
    case PrefsTagResolution:
        // The file's value wins over the screen's, but only a believable one.
        if (length == 2 && v >= kMinResolution && v <= kMaxResolution)
            r->activeResolution = r->savedResolution = v;
        break;
    case PrefsTagLocusSamples:
        // Not compared with maxSamples yet, since the writer puts that chunk after this one.
        // PrefsNormalize applies the bound once everything has been read.
        if (length == 4) r->locusSamples = ClampCount(LeGetU32(p), kMinSamples);
        break;
    case PrefsTagPlotSamples:
        if (length == 4) r->plotSamples = ClampCount(LeGetU32(p), kMinSamples);
        break;
    case PrefsTagMaxSamples:
        if (length == 4) r->maxSamples = ClampCount(LeGetU32(p), kMinSamples);
        break;
    case PrefsTagMaxIterationSamples:
        if (length == 4) r->maxIterationSamples = ClampCount(LeGetU32(p), 1);
        break;
    case PrefsTagTextStyle: {
        // The minimum length covers the ten fields and also keeps the subtraction for n from
        // wrapping below zero.
        if (length < kStyleFixedLength || v >= kPrefsTextStyles) break;
        int16_t* style = r->textStyles[v];
        StyleFromBytes(style, p + kStyleHeader);
        // The face name is taken only up to the chunk's end.
        uint8_t record[kStyleMaxFontPart + 8] = {};
        uint32_t n = length - kStyleFontOffset;
        // At most 255 of the 256 bytes are filled, so the record always ends in a zero byte even
        // if the stored name has no terminator.
        if (n > sizeof record - 1) n = sizeof record - 1;
        std::memcpy(record, p + kStyleFontOffset, n);
        int id = 1;
        FontFindBest(&id, record);
        // The stored font number is replaced by the one FontFindBest settles on from the stored
        // font information, so the number in the file is never used.
        style[0] = int16_t(id);
        break;
    }
    case PrefsTagExportQuality:
        // Only these three values are accepted; anything else keeps the current quality rather
        // than being rounded to a neighbour.
        if (length == 2 && (v == 1 || v == 5 || v == 10)) r->exportQuality = v;
        break;
    case PrefsTagClipboardScale:
        if (length == 2 && (v == 1 || v == 2 || v == 4 || v == 8)) r->clipboardScale = v;
        break;
    case PrefsTagAntiAliasing:
        if (length == 2) r->antiAliasing = v > 2 ? 2 : v;
        break;
    case PrefsTagSymbolFont: {
        uint32_t n = length < kPrefsSymbolFontSize ? length : kPrefsSymbolFontSize;
        // Clearing first removes the rest of a longer old name. An empty chunk therefore leaves an
        // empty name, and the last byte is forced to zero in case the stored text fills the whole
        // field.
        std::memset(r->symbolFontName, 0, kPrefsSymbolFontSize);
        if (n) std::memcpy(r->symbolFontName, p, n);
        r->symbolFontName[kPrefsSymbolFontSize - 1] = 0;
        break;
    }
    case PrefsTagCustomColors:
        if (CoreHooksTable.setCustomColorsStored && length >= 4)
            CoreHooksTable.setCustomColorsStored(p, length);
        break;
    default:
        break; // a setting of a later version
    }
    return StatusOk;
}

// ---- the file
// ------------------------------------------------------------------------------------

int PrefsLoadFrom(const char* path, PrefsRecord* prefs) {
    StreamHandle h;
    if (StreamOpenRead(path, &h)) return 0;
    int read = 0;
    if (StreamPeekChunkTag(h) == PrefsTagFirst) {
        uint32_t tag, length;
        const uint8_t* p;
        if (StreamReadChunk(h, &tag, &length, &p) == 0) {
            for (;;) {
                tag = StreamPeekChunkTag(h);
                int st;
                if (tag >= 10001 && tag <= 19999)
                    st = PrefsReadDocChunk(h, &prefs->doc);
                else if (tag >= 20000 && tag <= 21000)
                    st = PrefsReadAppChunk(h, prefs);
                else
                    break;
                // Settings applied before a failing chunk are kept and still normalized below.
                if (st) break;
                ++read;
            }
        }
    }
    StreamClose(h, nullptr);
    if (read) PrefsNormalize(prefs);
    return read;
}

// Returns 1 on success and 0 on failure.
int PrefsSaveTo(const char* path, const PrefsRecord* prefs) {
    char temp[kStreamPathSize];
    StreamHandle h;
    if (StreamOpenWriteByName(path, temp, &h)) return 0;
    int st = StreamWriteChunk(h, 0, PrefsTagFirst, nullptr);
    if (!st) st = PrefsWriteDocGroup(h, &prefs->doc);
    if (!st) st = PrefsWriteAppGroup(h, prefs);
    if (st) {
        // The stream is closed before its temporary file is deleted, and the commit is never
        // reached.
        StreamClose(h, nullptr);
        StreamDeleteFile(temp);
        return 0;
    }
    return StreamCommitFile(h, path, temp) == 0 ? 1 : 0;
}

int PrefsLoad() {
    char path[kStreamPathSize];
    PortGetPrefsPath(path);
    return PrefsLoadFrom(path, &gPrefs);
}

int PrefsSave() {
    char path[kStreamPathSize];
    PortGetPrefsPath(path);
    return PrefsSaveTo(path, &gPrefs);
}

// ---- the document part as bytes
// ------------------------------------------------------------------

void PrefsDocToBytes(const PrefsDocGroup* d, uint8_t bytes[kPrefsDocBytes]) {
    uint8_t* p = bytes;
    auto put = [&p](uint32_t v) {
        LePutU32(p, v);
        p += 4;
    };
    put(uint32_t(d->labelMeasurements));
    put(uint32_t(d->labelPoints));
    put(uint32_t(d->showTextPalette));
    for (uint32_t c : d->colors)
        put(c);
    put(uint32_t(d->traceFading));
    put(uint32_t(d->updateColors));
    for (int32_t v : d->precisions)
        put(uint32_t(v));
    put(uint32_t(d->distanceUnit));
    put(uint32_t(d->angleUnit));
}

// There are no tags in the bytes, so position alone identifies a value. The order here must match
// PrefsDocToBytes exactly; adding or moving a field in one requires the same change in the other
// and a fitting kPrefsDocBytes.
void PrefsDocFromBytes(PrefsDocGroup* d, const uint8_t bytes[kPrefsDocBytes]) {
    const uint8_t* p = bytes;
    auto get = [&p]() {
        uint32_t v = LeGetU32(p);
        p += 4;
        return v;
    };
    d->labelMeasurements = int32_t(get());
    d->labelPoints = int32_t(get());
    d->showTextPalette = int32_t(get());
    for (uint32_t& c : d->colors)
        c = get();
    d->traceFading = int32_t(get());
    d->updateColors = int32_t(get());
    for (int32_t& v : d->precisions)
        v = int32_t(get());
    d->distanceUnit = int32_t(get());
    d->angleUnit = int32_t(get());
}
