// Tables in files: the kind record (chunk 2317) and the table record of older files. Every
// count read from a file is checked against the bytes that are really there before anything is
// allocated or indexed.
#include "engine/core/byte_order.h"
#include "engine/core/font_file.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/text_utils.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"

#include <cstring>
#include <vector>

namespace {

// Encode writes this tag and Decode hands it to BlockHeaderParse, so the two must stay in step.
constexpr uint32_t kTableTag = 2317;
// Bytes 0 to 9 hold left, top, rows, columns and the tracking flag, two bytes each; the other six
// are written as zero. Decode rejects a shorter header and accepts a longer one with
// StatusDataLonger.
constexpr uint32_t kTableFixed = 16;
// Exceeding one of these three limits makes the legacy parser answer StatusObjectsSkipped instead
// of StatusDamaged.
constexpr int kLegacyMaxRecord = 64000;
constexpr int kLegacyMaxSources = 20;
constexpr int kLegacyMaxSets = 50;

int Context() { return CurrentSketch ? CurrentSketch->constructionContext : 0; }

// The stored bytes of a table object.
std::vector<uint8_t> Encode(ObjectRecord* t, int* status) {
    TableData* d = TableDataOf(t);
    // Both counts stay 0 for anything but a filled data table, giving a record with position and
    // tracking but no body. Decode insists that rows and columns are zero together.
    int rows = 0, columns = 0;
    if (t->production == ProdDataTable && d->cells && d->rows > 0) {
        rows = d->rows;
        columns = d->columns;
        // In this context the value rows are left out and rows 0 and 1 kept. The reduced count is
        // also what goes into the fixed part, so it still matches the body.
        if (Context() == 3 && rows > 2) rows = 2;
    }
    std::vector<uint8_t> body;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            TableCell* c = TableCellAt(t, i, j);
            if (!c || !c->tree) {
                // One '0' character stands for an empty cell, which keeps the cells countable: a 2
                // x 3 table without any trees gives "000000".
                body.push_back('0');
                continue;
            }
            MfsWriteOptions options{};
            // Decode applies the reverse mapping under the same condition.
            if (TextFontsTranslated()) options.fontNumber = TextFontToFile;
            int length = 0;
            char* markup = MfsWriteAlloc(c->tree, &options, &length);
            if (!markup) {
                *status = StatusNoMemory;
                return {};
            }
            body.insert(body.end(), markup, markup + length);
            MemFree(markup);
        }
    // Pads to a multiple of four, so at most three zero bytes follow the last cell: the six bytes
    // of an empty 2 x 3 table become eight. Decode tolerates that many leftovers.
    while (body.size() % 4)
        body.push_back(0);
    std::vector<uint8_t> out(kBlockHeaderSize + kTableFixed + body.size(), 0);
    uint8_t* cursor = out.data();
    BlockHeaderWrite(&cursor, kTableTag, kTableFixed, uint32_t(body.size()));
    // Coordinates pass through uint16_t and come back through LeGetS16, so negative ones survive:
    // -5 is stored as 65531 and read as -5.
    LePutU16(cursor + 0, uint16_t(t->bounds.left));
    LePutU16(cursor + 2, uint16_t(t->bounds.top));
    LePutU16(cursor + 4, uint16_t(rows));
    LePutU16(cursor + 6, uint16_t(columns));
    LePutU16(cursor + 8, uint16_t(d->tracking != 0));
    if (!body.empty()) std::memcpy(cursor + kTableFixed, body.data(), body.size());
    return out;
}

// Checks a stored record and, when out is given, reads its cells into it.
int Decode(const uint8_t* data, uint32_t length, TableFileData* out) {
    const uint8_t *header = nullptr, *body = nullptr;
    uint32_t headerLength = 0, bodyLength = 0;
    if (BlockHeaderParse(data, length, kTableTag, &header, &headerLength, &body, &bodyLength))
        return StatusDamaged;
    if (headerLength < kTableFixed) return StatusDamaged;
    int status = headerLength > kTableFixed ? StatusDataLonger : StatusOk;
    const int rows = LeGetS16(header + 4);
    const int columns = LeGetS16(header + 6);
    const int tracking = LeGetS16(header + 8);
    // A table is either wholly empty or has at least the header rows 0 and 1, so a single row is
    // damage.
    if (rows < 0 || columns < 0 || (rows == 0) != (columns == 0) || (rows > 0 && rows < 2))
        return StatusDamaged;
    // Every cell takes at least one byte: more cells than bytes is damage, found before any
    // allocation.
    const uint64_t cells = uint64_t(rows) * uint64_t(columns);
    if (cells > bodyLength) return StatusDamaged;
    if (out) {
        std::memset(out, 0, sizeof *out);
        out->left = LeGetS16(header);
        out->top = LeGetS16(header + 2);
        out->tracking = tracking != 0;
        out->positioned = 1;
    }
    MfsParseCursor cursor{reinterpret_cast<const char*>(body),
                          reinterpret_cast<const char*>(body) + bodyLength, 0};
    TableCell* array = nullptr;
    int keepRows = rows;
    if (out && cells) {
        array = static_cast<TableCell*>(MemAlloc(size_t(cells) * sizeof(TableCell), MemZero));
        if (!array) {
            // If the full grid doesn't fit in memory, the table loads with rows 0 and 1 alone. The
            // later rows are still parsed, because damage in them must be found, but their trees
            // are dropped.
            keepRows = 2; // only the header rows then
            array =
                static_cast<TableCell*>(MemAlloc(size_t(2 * columns) * sizeof(TableCell), MemZero));
            if (!array) return StatusNoMemory;
        }
    }
    // Frees the trees stored so far along with the array. This relies on the array being
    // zero-filled, since cells not yet reached are walked too.
    const auto fail = [&](int code) {
        if (array)
            for (int k = 0; k < keepRows * columns; ++k)
                MfsNodeFree(array[k].tree);
        MemFree(array);
        return code;
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            if (MfsPeek(&cursor) == '0') {
                ++cursor.p;
                continue;
            }
            MfsNode* tree = nullptr;
            MfsParseContext context{};
            if (TextFontsTranslated()) context.fontNumber = TextFontFromFile;
            // Moves the cursor past one cell's markup; the next cell starts right there, so no
            // cell may be skipped without parsing it. Partial results are accepted as long as they
            // yield a tree.
            const int r = MfsParseElement(&tree, &cursor, nullptr, &context);
            if (r == MfsParseNoMemory) return fail(StatusNoMemory);
            if (r > MfsParsePartial || !tree) {
                MfsNodeFree(tree);
                return fail(StatusDamaged);
            }
            if (array && i < keepRows)
                array[size_t(i) * size_t(columns) + size_t(j)].tree = tree;
            else
                MfsNodeFree(tree);
        }
    if (MfsRemaining(&cursor) > 3) StatusRaise(status, StatusDataLonger);
    if (out) {
        // keepRows rather than the stored count, so the sizes describe what was really allocated.
        out->rows = keepRows;
        out->capacity = keepRows;
        out->columns = columns;
        out->cells = array;
    }
    return status;
}

} // namespace

// Handles three directions: a live object is encoded, native bytes bound for a record become a
// TableFileData for TableInit, and other byte transfers are checked and passed on unchanged.
int TableRecordIO(StreamField* f) {
    StreamFieldSide& src = f->source;
    StreamFieldSide& dst = f->destination;
    if (src.form == FieldFormRecord) {
        auto* t = static_cast<ObjectRecord*>(StreamFieldItemAddress(&src, 0));
        if (!t) return StatusPlatformFailure;
        int status = StatusOk;
        const std::vector<uint8_t> bytes = Encode(t, &status);
        if (status) return status;
        return TextFieldDeliver(f, bytes.data(), int(bytes.size()));
    }
    if (!src.cursor || src.length < 0) return StatusDamaged;
    const uint32_t length = uint32_t(src.length);
    if (src.form == FieldFormNative && dst.form == FieldFormRecord) {
        // Measuring reports the size of the struct without decoding, so damage shows up in the
        // later pass.
        if (f->mode == FieldMeasure) {
            dst.length = int32_t(sizeof(TableFileData));
            return StatusOk;
        }
        auto* out = static_cast<TableFileData*>(StreamFieldItemAddress(&dst, 0));
        if (!out) return StatusPlatformFailure;
        return Decode(src.cursor, length, out);
    }
    // Stored bytes are checked on their way in; the native image is the stored form.
    const int status = Decode(src.cursor, length, nullptr);
    if (StatusIsFatal(status)) return status;
    const int delivered = TextFieldDeliver(f, src.cursor, int(length));
    // A delivery error takes precedence; otherwise a non-fatal finding such as StatusDataLonger
    // still reaches the caller.
    return delivered ? delivered : status;
}

// ---- older files ------------------------------------------------------------------------------

namespace {
uint16_t U16(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : LeGetU16(p); }
float F32(const uint8_t* p, bool big) {
    // The casts come before the shifts because a byte promoted to int could be shifted into the
    // sign bit. Big-endian 3F 80 00 00 gives 1.0.
    uint32_t v = big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                     : LeGetU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
} // namespace

// Little-endian records keep their values outside the record, so they take two calls: one with
// values null, which reports the wanted byte count and leaves out zeroed, then one with the bytes.
// Big-endian records are finished in one call.
int LegacyParseTable(const uint8_t* record, uint32_t length, const uint8_t* values,
                     uint32_t valuesLength, TableFileData* out, int16_t left, int16_t top,
                     bool bigEndian, uint32_t* valuesWanted) {
    std::memset(out, 0, sizeof *out);
    if (valuesWanted) *valuesWanted = 0;
    if (length > uint32_t(kLegacyMaxRecord)) return StatusObjectsSkipped;
    // The furthest fixed field read is the four-byte count at offset 13, which ends at byte 17.
    if (length < 17) return StatusDamaged;
    const int sources = U16(record + 4, bigEndian);
    const int sets = U16(record + 6, bigEndian);
    if (sources < 1 || sources > kLegacyMaxSources || sets < 1 || sets > kLegacyMaxSets)
        return StatusObjectsSkipped;
    const uint32_t entry = bigEndian ? 6 : 5;
    // One entry per source, then one per source in each set. With 2 sources and 3 sets that is 8
    // entries: 48 bytes big-endian, 40 little-endian.
    const uint64_t needed = uint64_t(entry) * (uint64_t(sources) + uint64_t(sets) * sources);
    const uint8_t* data = nullptr;
    if (bigEndian) {
        // With 2 sources the entries start at byte 74, so the 48 bytes above need a record of at
        // least 122.
        const uint64_t start = 10 + 32ull * sources;
        if (start + needed > length) return StatusDamaged;
        data = record + start;
    } else {
        const uint32_t declared = LeGetU32(record + 13);
        if (valuesWanted) *valuesWanted = declared;
        if (!values) return StatusOk; // the caller reads the declared bytes first
        if (declared != valuesLength || needed > valuesLength) return StatusDamaged;
        data = values;
    }
    int largest = 0;
    bool sequential = true;
    for (int k = 0; k < sources; ++k) {
        const uint8_t* e = data + size_t(k) * entry;
        const int index = U16(e, bigEndian);
        if (index < 1 || index > kLegacyMaxSources) return StatusDamaged;
        if (index > largest) largest = index;
        // Sequential means the sources are numbered 1, 2, 3 and so on with a zero third byte. Then
        // value k of a set belongs in column k.
        if (index != k + 1 || e[2] != 0) sequential = false;
    }
    const int columns = largest + 1;
    // Sources 1 and 2 with 3 sets give 3 columns and 5 rows, the values starting at row 2. Sources
    // 1 and 3 give 4 columns and 3 rows; their values are not read and tracking is switched on.
    const int rows = sequential ? sets + 2 : 3;
    auto* cells = static_cast<TableCell*>(
        MemAlloc(size_t(rows) * size_t(columns) * sizeof(TableCell), MemZero));
    if (!cells) return StatusNoMemory;
    // Set before the cells are filled, so that TableFileDataFree can release a half-built table.
    out->cells = cells;
    out->rows = out->capacity = rows;
    out->columns = columns;
    out->left = left;
    out->top = top;
    out->positioned = 1;
    out->tracking = !sequential;
    if (sequential) {
        const uint8_t* v = data + size_t(sources) * entry;
        for (int s = 0; s < sets; ++s)
            for (int c = 1; c < columns; ++c, v += entry) {
                char text[32];
                ValueFormat(text, 30, double(F32(v, bigEndian)), true);
                MfsNode* tree = MfsFromPlainText(text, int(std::strlen(text)), 0);
                if (!tree) {
                    TableFileDataFree(out);
                    return StatusNoMemory;
                }
                cells[size_t(s + 2) * size_t(columns) + size_t(c)].tree = tree;
            }
    }
    return StatusOk;
}

int LegacyReadTable(StreamHandle stream, TableFileData* out, int16_t left, int16_t top,
                    bool bigEndian) {
    std::memset(out, 0, sizeof *out);
    uint8_t head[4];
    int st = StreamRead(stream, head, 4);
    if (st) return st;
    const uint32_t length =
        bigEndian
            ? (uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3])
            : LeGetU32(head);
    uint32_t position = 0, size = 0;
    // The position check keeps the unsigned subtraction below from wrapping, and the length is
    // compared with what remains before a buffer of that size is allocated.
    if (StreamTell(stream, &position) || StreamSize(stream, &size) || position > size)
        return StatusDamaged;
    if (length > size - position) return StatusDamaged;
    if (length > uint32_t(kLegacyMaxRecord)) {
        st = StreamSeek(stream, int32_t(length), 1);
        return st ? st : StatusObjectsSkipped;
    }
    std::vector<uint8_t> record(length ? length : 1);
    if (length && (st = StreamRead(stream, record.data(), length))) return st;
    uint32_t wanted = 0;
    st = LegacyParseTable(record.data(), length, nullptr, 0, out, left, top, bigEndian, &wanted);
    if (st || bigEndian) return st; // big-endian records hold their values
    if (StreamTell(stream, &position) || wanted > size - position) return StatusDamaged;
    // At least one byte, so data() is not null. A null pointer would make the second parse return
    // StatusOk as if it were the first; this way a declared length of 0 is reported as damage.
    std::vector<uint8_t> values(wanted ? wanted : 1);
    if (wanted && (st = StreamRead(stream, values.data(), wanted))) return st;
    return LegacyParseTable(record.data(), length, values.data(), wanted, out, left, top, false,
                            nullptr);
}
