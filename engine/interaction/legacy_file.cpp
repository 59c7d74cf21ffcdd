// Older sketch files: recognition of the two byte orders, the header and object records with
// their conversion templates and swap formats, the class, type, production and colour tables,
// the parent arrangements, text styles and the font table.
#include "engine/interaction/legacy_file.h"

#include "engine/core/byte_order.h"
#include "engine/core/charset.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/object_chunks.h"
#include "engine/core/paint.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/interaction/engine_startup.h"
#include "engine/mfs/mfs_style.h"
#include "engine/objects/point.h"
#include "engine/objects/text_kinds.h"

#include <algorithm>
#include <cstring>

namespace {

// The reader that the functions below work on, set and restored by LegacyReaderScope. Functions
// that can run outside a read test it for null first; LegacyReadHeader, LegacyReadParents, the
// object reader and the font table reader use it untested and so need a live scope.
LegacyReader* gReader = nullptr;

// Stands for an old type with no present counterpart. LegacyReadObject tests for it before asking
// TypeIsA, so it never reaches that lookup.
constexpr int kTypeNone = 75;

// clang-format off
constexpr int kKindOfClass[16] = {KindText, KindPoint, KindStraight, KindCircle, KindDataTable,
                                  KindPolygon, -1, KindButton, -1, -1, KindArc, KindArcInterior,
                                  KindCoordSystem, KindAxis, KindSampledCurve, KindSampledCurve};

// Indexed by old type 0..40, and 75 is kTypeNone. Old type 3 gives 4, for instance, while 0, 1 and
// 2 have no counterpart.
constexpr int kTypeOfOld[41] = {75, 75, 75, 4, 75, 75, 75, 11, 12, 13, 14, 15, 16, 17, 18, 19, 75,
                                75, 66, 20, 75, 75, 75, 75, 22, 23, 24, 26, 27, 18, 29, 75, 31, 32,
                                33, 34, 35, 36, 75, 37, 38};

// {row, arrangement} by old production; rows 93 and 94 are unconvertible.
constexpr uint8_t kProductionOfOld[68][2] = {
    {0, 0},  {1, 0},  {2, 1},  {38, 0}, {9, 0},  {34, 0}, {5, 1},  {6, 1},  {3, 0},  {15, 0},
    {15, 0}, {11, 0}, {12, 0}, {21, 0}, {31, 0}, {13, 0}, {14, 0}, {93, 0}, {8, 0},  {4, 0},
    {7, 0},  {10, 0}, {40, 0}, {93, 0}, {20, 0}, {32, 0}, {36, 0}, {91, 0}, {66, 1}, {35, 0},
    {93, 0}, {93, 0}, {83, 0}, {15, 0}, {81, 0}, {84, 0}, {85, 0}, {33, 0}, {37, 0}, {27, 0},
    {26, 0}, {30, 0}, {29, 3}, {28, 0}, {23, 0}, {22, 0}, {24, 2}, {25, 0}, {24, 0}, {93, 0},
    {65, 0}, {65, 0}, {62, 0}, {62, 0}, {56, 0}, {65, 0}, {65, 0}, {67, 7}, {67, 8}, {73, 6},
    {74, 6}, {94, 0}, {94, 0}, {39, 5}, {15, 0}, {15, 0}, {71, 0}, {72, 0}};

// Colour index 0..28: greys, six hues in four shades (darkest first), white.
constexpr uint8_t kOldColours[29][3] = {
    {0, 0, 0},       {64, 64, 64},    {128, 128, 128}, {192, 192, 192},
    {192, 0, 0},     {255, 0, 0},     {255, 96, 96},   {255, 160, 160},
    {192, 0, 192},   {255, 0, 255},   {255, 96, 255},  {255, 160, 255},
    {0, 0, 192},     {0, 0, 255},     {96, 96, 255},   {160, 160, 255},
    {0, 192, 192},   {0, 255, 255},   {96, 255, 255},  {160, 255, 255},
    {0, 192, 0},     {0, 255, 0},     {96, 255, 96},   {160, 255, 160},
    {192, 192, 0},   {255, 255, 0},   {255, 255, 96},  {255, 255, 160},
    {255, 255, 255}};
// clang-format on

constexpr int kTraceOfCode[4] = {0, 1, 0, 1};
// Indexed by line code, so 0 gives style 1, 1 gives 2 and 2 gives 0. Out-of-range codes are turned
// into 0 before the lookup.
constexpr int kLineStyleOfCode[3] = {1, 2, 0};

// Old style flags to the stored style bits of the present text style.
uint16_t StyleBitsOf(uint16_t old) {
    // Pairs of old bit and present bit. Bits are moved rather than copied: 0x09 becomes 0x01 |
    // 0x20 = 0x21. The old bit 0x10 has no pair and is dropped, and the unfilled eighth pair is
    // zero and matches nothing.
    static constexpr uint16_t kMap[8][2] = {{0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x08, 0x20},
                                            {0x20, 0x08}, {0x40, 0x10}, {0x80, 0x40}};
    uint16_t bits = 0;
    for (const auto& m : kMap)
        if (old & m[0]) bits |= m[1];
    return bits;
}

} // namespace

// ---- swap formats and templates ----------------------------------------------------------------

// clang-format off
const uint8_t kOldHeaderSwap[] = {
    1, 4, 3, 2, 2, 4, 5, 1,
    36, 1, 1, 4, 36, 1, 1, 4, 36, 1, 1, 4, 36, 1, 1, 4, 36, 1, 1, 4, 36, 1, 1, 4, 36, 1, 1, 4,
    2, 1, 2, 2, 3, 1, 3, 2, 2, 1, 2, 1, 0};

// Pairs of count and size in the little-endian layout, ended by a zero count. The sizes add up to
// 116, which is also where the last target of kOldRecordTemplate ends (115 + 1). A change to one
// table needs the matching change in the other.
const uint8_t kOldRecordSwap[] = {1, 2, 1, 4, 1, 2, 2, 4, 1, 2, 1, 4, 3, 2, 8, 1, 1, 4, 1, 1,
                                  72, 1, 1, 2, 1, 1, 0};

// A negative target sends the source bytes to a four-byte scratch area instead of the record,
// because the little-endian layout has no place for them.
constexpr int16_t kScratch = -1;
// Each entry is {source offset, target offset, length}, and a zero length ends the table. A
// negative length marks a counted string: {24, 23, -33} reads the count at 24 and the text from
// 25, and writes at most 32 characters and a terminator at 23. Bytes are only moved here; their
// order is changed afterwards with kOldHeaderSwap. Target bytes 0..3 are left for the object
// count, which comes from the first four bytes of the file.
const OldTemplateEntry kOldHeaderTemplate[] = {
    {0, 4, 2}, {2, 10, 8}, {11, 19, 2}, {15, 21, 1}, {17, 22, 1}, {18, 303, 2}, {20, kScratch, 4},
    {24, 23, -33},
    {58, 56, 3}, {62, 59, 4}, {66, 63, -33},
    {100, 96, 3}, {104, 99, 4}, {108, 103, -33},
    {142, 136, 3}, {146, 139, 4}, {150, 143, -33},
    {184, 176, 3}, {188, 179, 4}, {192, 183, -33},
    {226, 216, 3}, {230, 219, 4}, {234, 223, -33},
    {268, 256, 3}, {272, 259, 4}, {276, 263, -33},
    {310, 296, 3}, {314, 299, 4},
    {318, 309, 3}, {321, 320, 2}, {328, 312, 6}, {334, 318, 2}, {0, 0, 0}};

// Same entry form as the header's template. The last string entry, {92, 74, -39}, leaves room for
// 38 characters and a terminator and so ends right before target 113, where the next field starts.
const OldTemplateEntry kOldRecordTemplate[] = {
    {0, 8, 8},   {8, 16, 2},  {10, 18, 4}, {14, 0, 2},  {16, 23, 1},   {18, 24, 4},
    {39, 29, 2}, {43, 28, 1}, {46, 31, 5}, {52, 36, 4}, {56, 40, 1},   {58, 41, -33},
    {92, 74, -39}, {132, 113, 2}, {134, 115, 1}, {0, 0, 0}};
// clang-format on

void SwapByFormat(SwapFormat format, uint8_t* record) {
    // Walks the record by the format's sizes: the pairs 1, 4, 3, 2 reverse one four-byte field and
    // then three two-byte fields, ten bytes in all. Single bytes are only stepped over, so the
    // format must list them too or every later field is swapped at the wrong place.
    for (; format[0]; format += 2) {
        const int count = format[0], size = format[1];
        for (int i = 0; i < count; ++i, record += size)
            if (size > 1) std::reverse(record, record + size);
    }
}

// For records read in their file order. It does nothing for little-endian files or when no reader
// is current.
void LegacySwapIfNeeded(SwapFormat format, uint8_t* record) {
    if (gReader && gReader->swap) SwapByFormat(format, record);
}

// Copies the next n bytes and advances, or fails and leaves both the output and the position
// alone. The position never passes the size, so size - pos cannot wrap, and comparing n with that
// difference avoids the overflow that pos + n could have.
bool LegacyRead(void* out, uint32_t n) {
    LegacyReader* r = gReader;
    if (!r || n > r->size - r->pos) return false;
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return true;
}

// Same bound as LegacyRead, for bytes whose content is not needed.
bool LegacySkip(uint32_t n) {
    LegacyReader* r = gReader;
    if (!r || n > r->size - r->pos) return false;
    r->pos += n;
    return true;
}

// Expects little-endian bytes, so data from a big-endian file must be swapped before it gets here.
// The bits go through memcpy because p may be unaligned and a pointer cast would break the
// aliasing rules.
float LegacyF32(const uint8_t* p) {
    const uint32_t bits = LeGetU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Moves one big-endian record into the little-endian layout, field by field, without changing the
// byte order inside the fields. With too few bytes left it returns StatusEndOfData and does not
// move the position; after that the position has passed the source record even when an entry is
// refused.
int LegacyReadConverted(uint32_t sourceLength, uint8_t* target, const OldTemplateEntry* entries,
                        uint32_t targetLength) {
    LegacyReader* r = gReader;
    if (!r || sourceLength > r->size - r->pos) return StatusEndOfData;
    const uint8_t* src = r->data + r->pos;
    r->pos += sourceLength;
    // Target fields that no entry fills must read as zero.
    std::memset(target, 0, targetLength);
    uint8_t scratch[4] = {};
    for (const OldTemplateEntry* e = entries; e->length; ++e) {
        // This also keeps the string case sound: with the source inside the record, sourceLength -
        // source - 1 is never below zero.
        if (e->source < 0 || uint32_t(e->source) >= sourceLength) return StatusDamaged;
        if (e->length < 0) {
            // A counted string: cut to the target's room and to the bytes the record holds.
            const int room = -e->length - 1;
            // The room and the terminator are checked at full size, whatever the stored count, so
            // that a template that does not fit its target is refused for every file alike.
            if (e->target < 0 || uint32_t(e->target) + uint32_t(room) + 1 > targetLength)
                return StatusDamaged;
            // The count byte may claim more than either side holds. A count of 200 in a field of
            // length -33 is cut to 32, and to fewer if the record ends sooner.
            int n = src[e->source];
            n = std::min(n, room);
            n = std::min<int>(n, int(sourceLength) - e->source - 1);
            std::memcpy(target + e->target, src + e->source + 1, size_t(n));
            target[e->target + n] = 0;
            continue;
        }
        if (uint32_t(e->source) + uint32_t(e->length) > sourceLength) return StatusDamaged;
        uint8_t* to;
        if (e->target < 0) {
            // The scratch area holds four bytes.
            if (e->length > 4) return StatusDamaged;
            to = scratch;
        } else {
            if (uint32_t(e->target) + uint32_t(e->length) > targetLength) return StatusDamaged;
            to = target + e->target;
        }
        std::memcpy(to, src + e->source, size_t(e->length));
    }
    // The scratch value ends up behind the target for the header's window.
    if (targetLength >= kOldHeaderBytes + 4 && entries == kOldHeaderTemplate)
        std::memcpy(target + kOldHeaderBytes, scratch, 4);
    return StatusOk;
}

// ---- tables --------------------------------------------------------------------------------

int LegacyKindOfClass(int oldClass) {
    // Returns -1 for classes outside the table as well as for those the table marks so;
    // LegacyReadObject leaves such objects out, but only after their data has been read.
    return oldClass >= 0 && oldClass < 16 ? kKindOfClass[oldClass] : -1;
}

int LegacyTypeOfOldType(int oldType) {
    return oldType >= 0 && oldType <= 40 ? kTypeOfOld[oldType] : kTypeNone;
}

// Gives the present production row and the order in which its parents must be arranged, the
// arrangement numbers being those of LegacyReadParents. Old production 42 gives row 29 with
// arrangement 3. Numbers outside 0..67 get the unconvertible row 94.
void LegacyProductionOf(int oldProduction, int* row, int* arrangement) {
    if (oldProduction < 0 || oldProduction > 67) {
        *row = 94;
        *arrangement = 0;
        return;
    }
    *row = kProductionOfOld[oldProduction][0];
    *arrangement = kProductionOfOld[oldProduction][1];
}

void LegacyColor(int index, uint32_t* colour) {
    // An index outside 0..28 falls back to black. The result has red in the lowest byte, so index
    // 5 (255, 0, 0) gives 0x0000FF.
    const uint8_t* rgb = index >= 0 && index <= 28 ? kOldColours[index] : kOldColours[0];
    *colour = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
}

int LegacyTextSize(int stored, bool bigEndian) {
    // Little-endian sizes are scaled by 4/3 and rounded in sixteenths: 12 gives (256 + 8) / 16 =
    // 16, and 10 gives (213 + 8) / 16 = 13. Big-endian sizes are taken as stored.
    int size = bigEndian ? stored : (stored * 64 / 3 + 8) / 16;
    // The range is tested after scaling, so a stored 6 becomes 8 and is kept, while a stored 96
    // becomes 128 and falls back to 12.
    return size < 8 || size >= 128 ? 12 : size;
}

// Fields are the style flags, the font number and the size. Only the three lowest flags are kept
// here, and they need no mapping since StyleBitsOf leaves them in place too.
void LegacyStyleFromFlags(const uint16_t fields[3], MfsStyle* style) {
    const bool big = gReader && gReader->swap;
    MfsStyleInit(style, 0);
    // Big-endian files give every text font 1. For the others the file's own number is kept for
    // now, and LegacyReadFontTable replaces it after the last object.
    style->attr[MfsStyleFont] = int16_t(big ? 1 : fields[1]);
    TextStoredStyle stored{uint16_t(fields[0] & 0x07), uint16_t(LegacyTextSize(fields[2], big))};
    TextStyleFromFlags(&stored, style);
}

// Takes the same three fields as LegacyStyleFromFlags but maps all flags through StyleBitsOf and
// applies the result to the object.
void LegacyTextStyleBits(const uint16_t fields[3], ObjectRecord* object) {
    const bool big = gReader && gReader->swap;
    MfsStyle style;
    MfsStyleInit(&style, 0);
    style.attr[MfsStyleFont] = int16_t(big ? 1 : fields[1]);
    TextStoredStyle stored{StyleBitsOf(fields[0]), uint16_t(LegacyTextSize(fields[2], big))};
    TextStyleFromFlags(&stored, &style);
    ObjApplyTextStyle(object, style.attr);
}

// Treats the label's offset as the centre of the text and turns it into the corner by taking off
// half the size: offset 100 with a width of 40 becomes 80.
void LegacyObjectShowCentered(ObjectRecord* object) {
    object->exists = 1;
    // Kept before the layout, so that the shift starts from the stored offset whatever the layout
    // does with it.
    const int16_t dx = object->label.offsetX, dy = object->label.offsetY;
    // The first layout is needed to learn the label's size, the second to place it at the shifted
    // offset. An empty label is laid out once and keeps its offset.
    LabelLayout(object);
    if (object->labelW > 0) {
        object->label.offsetX = int16_t(dx - object->labelW / 2);
        object->label.offsetY = int16_t(dy - object->labelH / 2);
        LabelLayout(object);
    }
}

namespace {
// Follows one chain upwards from o, at each object taking the parent that its production names as
// source, and tells whether the reader's marked object is on it. The chain ends at an invalid
// production, one without a source, or a missing parent.
bool LeadsFrom(ObjectRecord* o) {
    LegacyReader* r = gReader;
    if (!r || !r->marked) return false;
    // The graph is acyclic; the bound only guards against a damaged one.
    for (int steps = 0; o && steps < 0x10000; ++steps) {
        if (o == r->marked) return true;
        if (!ProductionIsValid(o->production)) break;
        const uint16_t designated = ProductionTable[o->production].source;
        if (designated == ProdNone16) break;
        o = ObjParent(o, designated);
    }
    return false;
}
} // namespace

// Starts at the first parent, so the object itself is not compared with the marked one.
bool LegacyLeadsToMarked(ObjectRecord* object) { return LeadsFrom(ObjParent(object, 0)); }

// Translates into out and returns the length without the terminator. A negative length means text
// that ends with a zero byte. The result is always terminated unless size is zero or less, in
// which case nothing is written.
int LegacyTranslateText(const char* text, int length, char* out, int size) {
    if (size <= 0) return 0;
    if (length < 0) length = int(strnlen(text, size_t(size - 1)));
    LegacyReader* r = gReader;
    // Without a current reader the text is taken as Western Windows text for this build's
    // character set.
    const int from = r ? r->charset : CharsetWindowsWestern;
    const int to = r ? r->destCharset : kCharsetThisBuild;
    // Measured first, so that a longer translation is cut rather than overrun.
    int changed = 0;
    const uint32_t need = CharsetTranslate(nullptr, to, text, uint32_t(length), from, &changed);
    std::vector<char> buffer(need + 1);
    CharsetTranslate(buffer.data(), to, text, uint32_t(length), from, &changed);
    // The cut counts bytes and keeps one for the terminator: with size 32, a translation of 40
    // bytes keeps its first 31.
    const int n = int(std::min<uint32_t>(need, uint32_t(size - 1)));
    std::memcpy(out, buffer.data(), size_t(n));
    out[n] = 0;
    return n;
}

LegacyReader* LegacyCurrentReader() { return gReader; }

// Makes its own reader current until it is destroyed and keeps the earlier one, so scopes may be
// nested. The data is borrowed and must outlive the scope.
LegacyReaderScope::LegacyReaderScope(const uint8_t* data, uint32_t size, SketchRecord* sketch,
                                     bool bigEndian)
    : outer(gReader) {
    reader.data = data;
    reader.size = size;
    reader.sketch = sketch;
    reader.swap = bigEndian;
    // A first assumption from the caller's flag; LegacyReadHeader sets the byte order and
    // character set again from the file itself.
    reader.charset = bigEndian ? CharsetMacRoman : CharsetWindowsWestern;
    // Zero from EngineTextEncoding means that no encoding was chosen.
    reader.destCharset = EngineTextEncoding() ? EngineTextEncoding() : kCharsetThisBuild;
    gReader = &reader;
}

LegacyReaderScope::~LegacyReaderScope() { gReader = outer; }

// ---- the header ----------------------------------------------------------------------------

int LegacyReadHeader(DocumentRecord* document, SketchRecord* sketch, uint8_t* header) {
    // Recognises the byte order and brings the header into the little-endian layout, then sets the
    // sketch's view, units and precisions. The caller's buffer must hold kOldHeaderBytes + 4
    // bytes, because the big-endian window origin is kept behind the header.
    LegacyReader* r = gReader;
    r->pos = 0;
    uint8_t magic[4];
    if (!LegacyRead(magic, 4)) return StatusDamaged;
    // Room behind the header for the big-endian window origin.
    if (std::memcmp(magic, "KRVk", 4) == 0) {
        r->swap = false;
        if (!LegacyRead(header, kOldHeaderBytes)) return StatusDamaged;
        // The stored size counts the four marker bytes as well.
        if (LeGetU16(header + OldHdrSize) != kOldHeaderBytes + 4) return StatusOtherVersion;
    } else {
        // Big-endian files have no marker and start with the object count. The test lets only
        // counts below 0x4000 = 16384 through: 00 00 01 2C is 300 objects, while a set bit higher
        // up means some other kind of file.
        if (magic[0] || magic[1] || (magic[2] & 0xC0)) return StatusNotDocument;
        int st = LegacyReadConverted(kOldHeaderBigBytes, header, kOldHeaderTemplate,
                                     kOldHeaderBytes + 4);
        if (st) return st == StatusEndOfData ? StatusDamaged : st;
        // Must come after the conversion, which clears the header, and before the swap, which
        // turns the count round with the other fields.
        std::memcpy(header + OldHdrCount, magic, 4);
        r->swap = true;
    }
    if (r->swap) {
        // Reversing four bytes also exchanges the two 16-bit halves. A point stored as top, left
        // therefore comes out as left, top, the order read below. The same holds for the scratch
        // value on the next line.
        SwapByFormat(kOldHeaderSwap, header);
        SwapByFormat(reinterpret_cast<const uint8_t*>("\x01\x04"), header + kOldHeaderBytes);
    }
    const uint32_t count = LeGetU32(header + OldHdrCount);
    const int version = LeGetU16(header + OldHdrVersion);
    // Also bounds the count, which the caller uses to reserve its table.
    if (count >= kOldMaxObjects || version < 10 || version > 12) return StatusOtherVersion;
    r->version = version;
    int16_t left = LeGetS16(header + OldHdrWindow), top = LeGetS16(header + OldHdrWindow + 2);
    int width = LeGetS16(header + OldHdrWindow + 4), height = LeGetS16(header + OldHdrWindow + 6);
    // Little-endian files store width and height directly. Here they come from the edges less
    // fixed margins: left 40 and right 552 give 552 - 40 - 16 - 32 = 464, or 496 when the narrow
    // byte is set. The edges must be used before left and top are replaced by the origin.
    if (r->swap) {
        // The window holds the rectangle (left, top, right, bottom) and the scratch its origin.
        width = width - left - 16 - (header[OldHdrNarrow] == 0 ? 32 : 0);
        height = height - top - 16;
        left = LeGetS16(header + kOldHeaderBytes);
        top = LeGetS16(header + kOldHeaderBytes + 2);
    }
    // A negative extent becomes zero, and the upper limit keeps the page sizes below within 16
    // bits.
    width = std::clamp(width, 0, 32000);
    height = std::clamp(height, 0, 32000);
    // The sum may exceed 16 bits: left 1000 with width 32000 gives 33000, which is held at 32767
    // instead of wrapping to a negative edge.
    sketch->visibleRect = {left, top, int16_t(std::clamp(left + width, -32768, 32767)),
                           int16_t(std::clamp(top + height, -32768, 32767))};
    // The document is optional; the sketch is filled in either way.
    if (document) {
        document->defaultPageWidth = int16_t(width);
        document->defaultPageHeight = int16_t(height);
    }
    // File units: distance 0 inches, 1 cm, 2 pixels; angle 0 degrees, 1 directed, 2 radians.
    r->fileAngleUnit = std::min<int>(header[OldHdrAngleUnit], 2);
    // Unit bytes above 2 count as 2, which keeps both table lookups below in range.
    r->fileDistanceUnit = std::min<int>(header[OldHdrDistanceUnit], 2);
    static constexpr int kDistance[3] = {UnitInches, UnitCentimetres, UnitPixels};
    static constexpr int kAngle[3] = {UnitDegrees, UnitDirectedDegrees, UnitRadians};
    sketch->distanceUnit = kDistance[r->fileDistanceUnit];
    sketch->angleUnit = kAngle[r->fileAngleUnit];
    // Precisions beyond what value texts show are brought into their range.
    auto precision = [&](int offset) { return std::min<int>(LeGetU16(header + offset), 5); };
    sketch->precisions[0] = precision(OldHdrDistancePrecision);
    sketch->precisions[1] = precision(OldHdrAnglePrecision);
    sketch->precisions[2] = precision(OldHdrOtherPrecision);
    LegacyColor(28, &sketch->colors[7]);
    PortColorsChanged(7);
    r->snap = header[OldHdrSnap];
    r->gridHidden = header[OldHdrGridHidden];
    // Set again because the scope was made before the byte order was known.
    r->charset = r->swap ? CharsetMacRoman : CharsetWindowsWestern;
    return StatusOk;
}

// ---- parents ---------------------------------------------------------------------------------

int LegacyReadParents(std::vector<ObjectRecord*>* parents, bool supplied, int count,
                      int arrangement) {
    // Reads count two-byte positions and puts the named objects into the order the present
    // production expects. The output is written only on success; with supplied set, the list is
    // checked but the output stays as it was.
    LegacyReader* r = gReader;
    std::vector<ObjectRecord*> stored;
    int status = StatusOk;
    for (int i = 0; i < count; ++i) {
        uint8_t b[2];
        if (!LegacyRead(b, 2)) return StatusDamaged;
        // Parent positions are not covered by the record's swap format, so they are turned here.
        const uint16_t position = r->swap ? uint16_t(b[0] << 8 | b[1]) : LeGetU16(b);
        // This value means no parent. It is dropped, so the list can be shorter than count and the
        // cases below test its real length.
        if (position == 0xFFFF) continue;
        // Positions count from 1 and name objects read before this one.
        if (position == 0 || position > r->table.size()) return StatusDamaged;
        ObjectRecord* o = r->table[position - 1];
        // The parent was itself left out. The loop goes on, so that the whole list is consumed and
        // the next object is found.
        if (!o) status = StatusObjectsSkipped;
        stored.push_back(o);
    }
    if (status) return status;
    if (supplied) return StatusOk;
    const size_t n = stored.size();
    std::vector<ObjectRecord*> out;
    switch (arrangement) {
    case 0:
        out = stored;
        break;
    case 1:
        out.assign(stored.rbegin(), stored.rend());
        break;
    case 2:
        if (n < 2) return StatusDamaged;
        // The second parent is used twice: a, b becomes a, b, b.
        out = {stored[0], stored[1], stored[1]};
        break;
    case 3:
        if (n < 2) return StatusDamaged;
        // The second parent moves to the end: a, b, c, d becomes a, c, d, b.
        out.push_back(stored[0]);
        out.insert(out.end(), stored.begin() + 2, stored.end());
        out.push_back(stored[1]);
        break;
    case 4:
        if (n < 2) return StatusDamaged;
        out = stored;
        std::swap(out[0], out[1]);
        break;
    case 5:
        if (n < 1) return StatusDamaged;
        // The last parent is put in front and also stays last: a, b, c becomes c, a, b, c.
        out.push_back(stored.back());
        out.insert(out.end(), stored.begin(), stored.end());
        break;
    case 6:
        if (n < 3) return StatusDamaged;
        // The third parent moves to the front: a, b, c, d becomes c, a, b, d.
        out = {stored[2], stored[0], stored[1]};
        out.insert(out.end(), stored.begin() + 3, stored.end());
        break;
    case 7:
    case 8:
        if (n < 2) return StatusDamaged;
        // These two arrangements need helper objects, so the parent list is filled by that
        // function.
        return LegacyAxisLineHelpers(stored[0], stored[1], arrangement, parents);
    default:
        return StatusDamaged;
    }
    *parents = std::move(out);
    return StatusOk;
}

// ---- one object ------------------------------------------------------------------------------

namespace {

// Reads one fixed-size record in either byte order and decodes the fields from the common
// little-endian layout. A file that ends here is damaged, since a proper list stops at its count
// or at an end record.
int ReadRecord(OldObject* o) {
    LegacyReader* r = gReader;
    if (r->swap) {
        int st =
            LegacyReadConverted(kOldRecordBigBytes, o->raw, kOldRecordTemplate, kOldRecordBytes);
        if (st) return st == StatusEndOfData ? StatusDamaged : st;
        SwapByFormat(kOldRecordSwap, o->raw);
    } else if (!LegacyRead(o->raw, kOldRecordBytes)) {
        return StatusDamaged;
    }
    const uint8_t* b = o->raw;
    o->oldType = LeGetU16(b + OldRecType);
    o->totalLength = LeGetU32(b + OldRecLength);
    o->parentCount = LeGetU16(b + OldRecParents);
    o->f0 = LegacyF32(b + OldRecValue1);
    o->f1 = LegacyF32(b + OldRecValue2);
    o->oldClass = b[OldRecClass];
    o->colourIndex = b[OldRecColour];
    o->oldProduction = b[OldRecProduction];
    o->traceCode = b[OldRecTrace];
    o->lineCode = b[OldRecLineStyle];
    return StatusOk;
}

// Stores an object under its position, which counts from 1. Null marks one that was left out; a
// later object naming it as parent is then left out as well.
void Remember(int position, ObjectRecord* o) {
    LegacyReader* r = gReader;
    if (r->table.size() < size_t(position)) r->table.resize(size_t(position), nullptr);
    r->table[size_t(position) - 1] = o;
}

// Zero stands for both an empty list and a failed allocation, so callers compare it with the
// vector to tell the two apart.
PtrList MakeList(const std::vector<ObjectRecord*>& items) {
    if (items.empty()) return 0;
    PtrList list = 0;
    if (PtrListNew(int(items.size()), int(items.size()), &list) != 1) return 0;
    void** slots = PtrListItems(list);
    for (size_t i = 0; i < items.size(); ++i)
        slots[i] = items[i];
    return list;
}

PtrList MakeParams(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return 0;
    // Rounds up to whole slots: with 8-byte slots, 20 bytes take 3, and the last 4 bytes stay zero
    // from the memset.
    const int slots = int((bytes.size() + kPtrSlot - 1) / kPtrSlot);
    PtrList list = 0;
    if (PtrListNew(slots, slots, &list) != 1) return 0;
    void** items = PtrListItems(list);
    std::memset(items, 0, size_t(slots) * kPtrSlot);
    std::memcpy(items, bytes.data(), bytes.size());
    return list;
}

// A type that the production does not decide must still be one of the table.
int IndependentType(int kind, int type) {
    if (TypeIsValid(type) && !TypeIsUnion(type) && type != TypeNone) return type;
    switch (kind) {
    case KindPoint:
        return TypePoint;
    case KindText:
        return TypeCaption;
    default:
        return TypeMeasure;
    }
}

// Labels, captions, values and buttons are laid out as text; tables lay themselves out.
bool LaidOutAsText(const ObjectRecord* o) {
    return KindIsValid(o->kind) && KindTable[o->kind].textClass <= TextClassButton;
}

// Row 15: the path parameter from the stored position, or a random place on the path.
int PointOnPathParams(ObjectRecord* path, LegacyData* data) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (!ops) return StatusObjectsSkipped;
    const int words = std::max(ops->words, 1);
    // The routines get eight bytes more than the parameter needs; these are cut off again below.
    // If no routine can be used, the parameter stays all zero.
    std::vector<uint8_t> record(size_t(words) * 4 + 8, 0);
    GeomPoint p{data->x, data->y}, nearest{};
    double t = 0;
    // The stored position can only be projected once the path itself exists; otherwise a random
    // point is taken.
    if (data->havePosition && path->exists && ops->nearestParam)
        ops->nearestParam(path, &p, &nearest, &t, record.data());
    else if (ops->randomPoint)
        ops->randomPoint(path, 0, nullptr, record.data(), &nearest);
    record.resize(size_t(words) * 4);
    data->params = std::move(record);
    return StatusOk;
}

void ParamFromFloats(const OldObject& o, LegacyData* data) {
    // The record holds four-byte floats, while the parameter is stored as two doubles and is
    // therefore widened first.
    const double v[2] = {o.f0, o.f1};
    data->params.assign(sizeof v, 0);
    std::memcpy(data->params.data(), v, sizeof v);
}

// Adjusts the production or builds its parameter where the old record does not map directly. It
// needs the arranged parents, since two of the cases look at the first one.
int ProductionFixes(const OldObject& o, ObjectSpec* spec, LegacyData* data) {
    ObjectRecord* first = data->parents.empty() ? nullptr : data->parents[0];
    switch (spec->production) {
    case ProdArcOnCircle:
        // The old production covers both forms; a point as first parent means the arc is given by
        // its centre.
        if (first && first->kind == KindPoint) spec->production = ProdArcByCenter;
        break;
    case ProdPointOnPath:
        if (!first) return StatusDamaged;
        return PointOnPathParams(first, data);
    case ProdUnitPointX: {
        const double v = LegacyDefaultParam();
        data->params.assign(sizeof v, 0);
        std::memcpy(data->params.data(), &v, sizeof v);
        break;
    }
    case ProdPlotPointXY:
    case ProdPlotPointPolar:
        ParamFromFloats(o, data);
        break;
    default:
        // Rows beyond the present table are the ones that cannot be converted.
        if (spec->production >= ProdCount) return StatusObjectsSkipped;
        break;
    }
    return StatusOk;
}

// Objects made since `before` (the record's own and those that grids, calculations, loci and
// buttons make through their routines) must all be what the reader of present documents takes,
// or the page would save into a document that never opens again.
bool MadeReadable(SketchRecord* sketch, ObjectRecord* before) {
    // A null before means that the sketch was empty, so the check starts at its first object.
    for (ObjectRecord* o = before ? before->next : sketch->firstObject; o; o = o->next)
        if (!ObjConstructionReadable(o->production, o->kind, o->parents)) return false;
    return true;
}

// Takes back what was made since `before`, newest first so that no object outlives its
// parents, and forgets whatever the reader remembered of it.
void LeaveOutMade(SketchRecord* sketch, ObjectRecord* before) {
    LegacyReader* r = gReader;
    while (sketch->lastObject && sketch->lastObject != before) {
        ObjectRecord* o = sketch->lastObject;
        for (ObjectRecord** kept :
             {&r->grid, &r->gridParents[0], &r->gridParents[1], &r->zeroParam, &r->marked})
            if (*kept == o) *kept = nullptr;
        ObjDestroy(o, 1, 1);
    }
}

} // namespace

// Reads one object in file order: fixed record, data record, parent list. Each way of leaving an
// object out must still pass over all three, or the next record would be read from the wrong
// place. The position is always remembered, with null for an object left out.
int LegacyReadObject(SketchRecord* sketch, int position, int* endFlag) {
    LegacyReader* r = gReader;
    *endFlag = 0;
    OldObject o{};
    int st = ReadRecord(&o);
    if (st) return st;
    // The end record has no data and no parents, so nothing more is read for it.
    if (o.oldClass == kOldEndClass) {
        *endFlag = 1;
        return StatusOk;
    }
    LegacyData data;
    bool parentsRead = false;
    // The last object before this record. Everything after it in the sketch was made for this
    // record and can be taken back.
    ObjectRecord* const before = sketch->lastObject;
    // An object that cannot be converted is left out with whatever was made for it: its data
    // record has been read (or skipped by its reader), so only the rest of its parent list
    // remains.
    auto skip = [&](int why) {
        LegacyDataFree(&data);
        Remember(position, nullptr);
        // A fatal status ends the whole read, so there is no need to find the next record.
        if (StatusIsFatal(why)) return why;
        LeaveOutMade(sketch, before);
        if (!parentsRead && !data.restSkipped && !LegacySkip(uint32_t(o.parentCount) * 2))
            return int(StatusDamaged);
        return why;
    };
    int row = 0, arrangement = 0;
    LegacyProductionOf(o.oldProduction, &row, &arrangement);
    ObjectSpec spec{};
    spec.production = row;
    spec.trace = o.traceCode <= 3 ? kTraceOfCode[o.traceCode] : 0;
    spec.hidden = o.raw[OldRecHidden] ? ObjHiddenByUser : ObjShown;
    spec.kind = LegacyKindOfClass(o.oldClass);
    spec.type = LegacyTypeOfOldType(o.oldType);
    // The old class does not tell measures apart; the type does and overrides the kind.
    if (spec.type != kTypeNone &&
        (TypeIsA(spec.type, TypeAnyMeasure) || TypeIsA(spec.type, TypeAnalyticMeasure)))
        spec.kind = KindMeasure;
    data.colourIndex = o.colourIndex;
    // The data record is read whatever the header says, so that the next object is found.
    st = LegacyReadDataRecord(o, &spec, &data);
    if (st == StatusObjectsSkipped || StatusIsFatal(st)) return skip(st);
    // A status that is neither fatal nor a skip is kept and returned with the finished object.
    int status = st;
    // Tested only now because the data record had to be consumed first.
    if (o.oldClass > 15 || o.oldProduction > 67 || o.oldType > 40 || o.traceCode > 3 ||
        spec.kind < 0)
        return skip(StatusObjectsSkipped);
    // Kinds without a line style, and codes above 2, use code 0, which gives style 1.
    const int lineCode = KindIsValid(spec.kind) && KindTable[spec.kind].hasLineStyle
                             ? (o.lineCode <= 2 ? o.lineCode : 0)
                             : 0;
    spec.lineStyle = kLineStyleOfCode[lineCode];
    // The data reader may have found that the parents need another order than the production table
    // says.
    if (data.arrangement >= 0) arrangement = data.arrangement;

    // Without parents only a text, a point or a calculation can stand on its own; objects already
    // made by the data reader are exempt.
    if (o.parentCount == 0 && !data.made) {
        if (spec.kind != KindText && spec.kind != KindPoint && spec.kind != KindCalc)
            return skip(StatusObjectsSkipped);
        spec.production = ProdIndependent;
    }
    if (o.parentCount > 0) {
        st = LegacyReadParents(&data.parents, data.parentsSupplied, o.parentCount,
                               data.made ? 0 : arrangement);
        // Set before the status is looked at, since skip must not pass over the list a second
        // time.
        parentsRead = true;
        if (st) return skip(st);
    }
    if (data.made) {
        // Grids and axes exist already; their stored parents were only checked.
        if (!MadeReadable(sketch, before)) return skip(StatusObjectsSkipped);
        ObjectRecord* made = data.made;
        LegacyColor(data.colourIndex, &made->colour);
        LegacyDataFree(&data);
        Remember(position, made);
        return status;
    }
    if (spec.production == ProdIndependent && !data.parents.empty()) {
        // A free object has no parents; a calculation that names some is computed from them.
        if (spec.kind != KindCalc) return skip(StatusObjectsSkipped);
        spec.production = ProdCalculation;
    }
    if (!data.parents.empty()) {
        if ((spec.production == ProdIntersectStraightCurve1 ||
             spec.production == ProdIntersectStraightCurve2)) {
            // The two intersections change places when the first parent's chain leads to the
            // marked object.
            if (LeadsFrom(data.parents[0]))
                spec.production = spec.production == ProdIntersectStraightCurve1
                                      ? ProdIntersectStraightCurve2
                                      : ProdIntersectStraightCurve1;
        }
        st = ProductionFixes(o, &spec, &data);
        if (st) return skip(st);
        // Comes after ProductionFixes, which may have changed the production.
        if (ProductionIsValid(spec.production) &&
            ProductionTable[spec.production].xform != ProdXformNone) {
            st = LegacyReadTransformParams(o, spec.production, &data);
            if (st) return skip(st);
        }
    } else if (spec.production != ProdIndependent) {
        // Every stored parent was "none".
        return skip(StatusObjectsSkipped);
    }
    if (spec.production == ProdIndependent) spec.type = IndependentType(spec.kind, spec.type);

    PtrList parents = MakeList(data.parents);
    // There were parents but no list, so the allocation failed.
    if (!data.parents.empty() && !parents) return skip(StatusNoMemory);
    PtrList params = MakeParams(data.params);
    if (!data.params.empty() && !params) {
        PtrListFree(&parents);
        return skip(StatusNoMemory);
    }
    // Compute routines rely on their parents' count and types, and the kind data on the kind;
    // helpers made for the object must be readable too.
    if (!ObjConstructionReadable(spec.production, spec.kind, parents) ||
        !MadeReadable(sketch, before)) {
        // The object does not own the lists yet, so each way out before ObjCreateFull must free
        // them.
        PtrListFree(&parents);
        PtrListFree(&params);
        return skip(StatusObjectsSkipped);
    }
    LabelRecord label{};
    st = LegacyLabelFromText(o, data, reinterpret_cast<const char*>(o.raw + OldRecLabelText),
                             &label);
    if (st) {
        PtrListFree(&parents);
        PtrListFree(&params);
        return skip(st);
    }
    int16_t result = 0;
    ObjectRecord* object = ObjCreateFull(spec, data.init, parents, params, &label, &result, 0);
    // Creation took the lists, the label's text and what the creation record held.
    MemFree(data.init);
    // Cleared because data is still passed to LegacyDataFree, in skip or at the end, after its
    // contents have been handed over.
    data.init = nullptr;
    data.kind = -1;
    if (!object) {
        // A calculation whose old codes make no expression fails in its init routine.
        return skip(spec.kind == KindCalc ? StatusObjectsSkipped : StatusNoMemory);
    }
    if (object->label.shown && !KindOwnLabel(object, object->kind)) object->label.shown = 0;
    int colour = data.colourIndex;
    // An untraced point with colour index 0 is shown white, not black.
    if (o.oldClass == 1 && !spec.trace && colour == 0) colour = 28;
    LegacyColor(colour, &object->colour);
    // The order is flags, font, size, as LegacyTextStyleBits expects.
    const uint16_t fields[3] = {LeGetU16(o.raw + OldRecStyleFlags), LeGetU16(o.raw + OldRecFont),
                                LeGetU16(o.raw + OldRecSize)};
    if (KindTable[object->kind].textClass != TextClassNone) LegacyTextStyleBits(fields, object);
    LegacyObjectShowCentered(object);
    // Only a free point keeps its stored position; others get theirs from their parents.
    if (data.havePosition && object->kind == KindPoint && object->production == ProdIndependent)
        PointSetPosition(object, data.x, data.y, 1, nullptr, 0);
    if (r->swap && LaidOutAsText(object)) ObjRelayoutText(object, 0);
    ObjUpdate(object, nullptr, 0);
    // Done last, so that only a finished object can be named as a parent.
    Remember(position, object);
    LegacyDataFree(&data);
    return status;
}

// ---- fonts -----------------------------------------------------------------------------------

namespace {

constexpr uint16_t kFontTableTag = 2001;
// A two-byte font number followed by a 32-byte name.
constexpr uint32_t kFontEntryBytes = 34;

// Gives every text its final font number. Without a map, or for a number that the map does not
// hold, the font is 1.
void ForEachText(SketchRecord* sketch, const std::vector<std::pair<int, int>>* map) {
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
        if (!KindIsValid(o->kind) || KindTable[o->kind].textClass == TextClassNone) continue;
        auto remap = [&](int16_t number) -> int16_t {
            if (map)
                for (const auto& [from, to] : *map)
                    if (from == number) return int16_t(to);
            return 1;
        };
        // Applying the style gives a text-bearing kind its text part's style as well.
        const TextKindInterface* iface = KindTable[o->kind].fn.textInterface;
        // Prefers the kind's own style address and otherwise uses the object's text style. The
        // style is copied and changed in the copy, then applied as a whole.
        const int16_t* from = iface && iface->styleAddress ? iface->styleAddress(o) : nullptr;
        int16_t style[11];
        std::memcpy(style, from ? from : ObjTextStyle(o), sizeof style);
        style[0] = remap(style[0]);
        ObjApplyTextStyle(o, style);
    }
}

} // namespace

// Goes through the tagged records behind the objects and uses the first font table. Each has a
// two-byte tag and a four-byte length; other tags are skipped by length. A zero tag or the end of
// the data stops the search, and without a table every text gets font 1.
int LegacyReadFontTable(SketchRecord* sketch) {
    LegacyReader* r = gReader;
    std::vector<std::pair<int, int>> map;
    bool damaged = false, found = false;
    for (;;) {
        uint8_t head[6];
        if (!LegacyRead(head, 6)) break;
        const uint16_t tag = LeGetU16(head);
        const uint32_t length = LeGetU32(head + 2);
        if (tag == 0) break;
        if (length > r->size - r->pos) {
            damaged = true;
            break;
        }
        if (tag != kFontTableTag) {
            r->pos += length;
            continue;
        }
        found = true;
        // Entries lie inside their record; a partial entry at the end is damage.
        if (length % kFontEntryBytes) damaged = true;
        const uint8_t* body = r->data + r->pos;
        for (uint32_t at = 0; at + kFontEntryBytes <= length; at += kFontEntryBytes) {
            char face[33];
            std::memcpy(face, body + at + 2, 32);
            // A name that fills all 32 bytes has no terminator of its own.
            face[32] = 0;
            // The name goes behind two zero bytes. The id starts at 1, the font used elsewhere as
            // the fallback.
            uint8_t record[2 + 33] = {};
            std::memcpy(record + 2, face, std::strlen(face) + 1);
            int id = 1;
            FontFindBest(&id, record);
            map.emplace_back(LeGetU16(body + at), id);
        }
        r->pos += length;
        break;
    }
    (void)found;
    // A damaged table is not used in part: with an empty map every text gets font 1.
    if (damaged) map.clear();
    ForEachText(sketch, &map);
    return damaged ? StatusDamaged : StatusOk;
}

// ---- the whole file ----------------------------------------------------------------------------

int LegacyReadDocument(StreamHandle stream, SketchRecord* sketch, DocumentRecord* document,
                       BusyTracker* progress) {
    // The file is small (fewer than 16384 objects); reading it whole lets every record be
    // bounded by what the file holds, and lets readers look ahead and return.
    uint32_t size = 0;
    int st = StreamSize(stream, &size);
    if (st) return st;
    // Reading must start at the beginning, wherever the stream stood.
    st = StreamSeek(stream, 0, 0);
    if (st) return st;
    std::vector<uint8_t> bytes(size);
    if (size && (st = StreamRead(stream, bytes.data(), size)) != 0)
        return st == StatusEndOfData ? StatusDamaged : st;

    // The byte order given here is provisional. The scope is declared after the bytes and before
    // forget, so on every return the remembered data is dropped first, then the reader is
    // restored, and the bytes go last.
    LegacyReaderScope scope(bytes.data(), size, sketch, false);
    LegacyReader& reader = scope.reader;
    struct Forget {
        ~Forget() { LegacyForgetRemembered(); }
    } forget;

    uint8_t header[kOldHeaderBytes + 4] = {};
    int status = LegacyReadHeader(document, sketch, header);
    if (StatusIsFatal(status)) return status;
    // Clears what an earlier read may have left before the first object is read.
    LegacyForgetRemembered();
    const uint32_t count = LeGetU32(header + OldHdrCount);
    reader.table.reserve(count);
    uint32_t read = 0;
    for (uint32_t position = 1; position <= count; ++position) {
        if (StatusRaise(status, StreamProgressStep(stream, progress))) return status;
        int end = 0;
        st = LegacyReadObject(sketch, int(position), &end);
        // An end record closes the list early and is not counted as an object.
        if (end) break;
        ++read;
        if (StatusRaise(status, st)) return status;
    }
    sketch->objectCount = int32_t(read);
    // Fonts can be mapped only now, when all texts exist and the position stands behind the last
    // object.
    if (!reader.swap) {
        // A font table that cannot be read is damage only to the fonts: texts keep font 1.
        LegacyReadFontTable(sketch);
    } else {
        ForEachText(sketch, nullptr);
    }
    // Every text is laid out again in its final font, the helpers made on the way included.
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        if (LaidOutAsText(o)) ObjRelayoutText(o, 0);
    // The snap setting matters only if a grid was converted and kept; LeaveOutMade clears the
    // pointer of one that was taken back.
    if (reader.grid) sketch->snapFlag = reader.snap ? 1 : 0;
    SketchRecomputeAll(0);
    return status;
}

namespace {
// Fits the reader to the core's hook and reports the encoding that the texts now have, which is
// the one LegacyReaderScope chose as their target.
int HookRead(StreamHandle stream, SketchRecord* sketch, BusyTracker* busy, int* textEncoding) {
    const int st = LegacyReadDocument(stream, sketch, sketch ? sketch->document : nullptr, busy);
    // Texts were translated while they were read.
    if (textEncoding)
        *textEncoding = EngineTextEncoding() ? EngineTextEncoding() : kCharsetThisBuild;
    return st;
}
} // namespace

// Must run before older files are opened, as the core reaches this reader through the hook table.
void LegacyInstall() { CoreHooksTable.legacyRead = HookRead; }
