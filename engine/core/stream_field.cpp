/*
 * Converts records between their forms in memory and in stored chunks. A serializer is handed a
 * StreamField whose mode asks it to measure, transfer or swap, and whose two sides say where the
 * bytes lie and in which form. Writing runs the serializer twice, first for the length and then
 * into a zeroed buffer that becomes one chunk. Reading takes the chunk into the stream's scratch
 * buffer, checks its tag and runs the serializer over those bytes. The write buffer and the
 * parameter block code maps are shared by all callers.
 */
#include "engine/core/stream_field.h"

#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"

#include <bit>
#include <cstring>
#include <initializer_list>

static_assert(std::endian::native == std::endian::little,
              "stored numbers are little-endian and copied byte for byte");

namespace {

// Shared by each DocChunkTwoPass call whose record fits, so a serializer that itself writes a
// chunk that way would overwrite the outer record's bytes.
uint8_t gWriteScratch[kDocChunkScratchSize];

const ParamBlockCodeMaps kTableCodeMaps = {ProductionToCode, ProductionFromCode, TypeToCode,
                                           TypeFromCode};
ParamBlockCodeMaps gCodeMaps = kTableCodeMaps;

// memcpy that accepts the null data pointer of an empty chunk.
void CopyBytes(void* to, const void* from, size_t n) {
    if (n) std::memcpy(to, from, n);
}

// A non-null buffer must hold n bytes; with null the swap goes byte by byte and needs no extra
// space. The two ranges must not overlap.
void SwapBytes(uint8_t* a, uint8_t* b, uint32_t n, uint8_t* buffer) {
    if (n == 0) return;
    if (buffer) {
        std::memcpy(buffer, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, buffer, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Where a side's bytes are: the record item or the cursor.
uint8_t* SideBytes(const StreamFieldSide* side, uintptr_t base) {
    if (side->form == FieldFormRecord)
        return static_cast<uint8_t*>(StreamFieldItemAddress(side, base));
    return side->cursor;
}

// Moves the cursors past one field so that the next transfer continues behind it. Record sides
// stay put because they are found through their item, not a cursor. A file source also loses the
// bytes from its remaining length, stopping at 0: with 10 left, a 4-byte field leaves 6 and a
// following 8-byte field leaves 0, which later fields see as missing data.
void Advance(StreamField* f, uint32_t memLength, uint32_t fileLength) {
    if (!f->advance) return;
    for (StreamFieldSide* s : {&f->source, &f->destination}) {
        if (s->form == FieldFormRecord) continue;
        uint32_t n = s->form == FieldFormFile ? fileLength : memLength;
        s->cursor += n;
        if (s == &f->source && s->form == FieldFormFile)
            s->length = s->length > int32_t(n) ? s->length - int32_t(n) : 0;
    }
}

// Reads a file-form source that may be shorter than the record's stored form: the missing
// bytes come from the destination's own stored form, so its fields keep their values.
int ConvertIn(StreamField* f, uint8_t* to, uint32_t memLength, uint32_t fileLength,
              StreamFieldConverter conv) {
    const StreamFieldSide* src = &f->source;
    uint32_t stored = src->length < 0 ? 0 : uint32_t(src->length);
    if (stored >= fileLength) {
        if (conv) return conv(to, src->cursor, 1, src);
        CopyBytes(to, src->cursor, fileLength < memLength ? fileLength : memLength);
        return StatusOk;
    }
    // Without a converter both forms share one layout, so copying just the stored bytes already
    // leaves the rest of the destination at its old values.
    if (!conv) {
        CopyBytes(to, src->cursor, stored < memLength ? stored : memLength);
        return StatusOk;
    }
    // Direction 0 writes the destination's present values in stored form, the chunk's bytes are
    // laid over the front, and direction 1 converts the mix back. With 12 of 16 bytes stored,
    // bytes 12 to 15 come from the destination, which must therefore hold valid values before the
    // call.
    uint8_t* temp = static_cast<uint8_t*>(MemAlloc(fileLength, MemZero));
    if (!temp) return StatusNoMemory;
    int st = conv(temp, to, 0, src);
    if (!StatusIsFatal(st)) {
        CopyBytes(temp, src->cursor, stored);
        st = conv(to, temp, 1, src);
    }
    MemFree(temp);
    return st;
}

} // namespace

// Kinds 0 and 1 hold an offset from base, while kinds 2, 5 and 7 hold a complete address and
// ignore base. Other kinds mean base itself and ignore the item.
void* StreamFieldItemAddress(const StreamFieldSide* side, uintptr_t base) {
    switch (side->itemKind) {
    case 0:
    case 1:
        return reinterpret_cast<void*>(base + side->item);
    case 2:
    case 5:
    case 7:
        return reinterpret_cast<void*>(side->item);
    default:
        return reinterpret_cast<void*>(base);
    }
}

// When neither side is in file form this still returns the source, so callers get its version
// fields, whatever they hold.
const StreamFieldSide* StreamFieldFileSide(const StreamField* field) {
    return field->destination.form == FieldFormFile ? &field->destination : &field->source;
}

bool StreamFieldIsHandheld(const StreamField* field) {
    return StreamFieldFileSide(field)->version.sectionVersion == 1;
}

// True means the caller must stop and return the status; that happens only when a file source is
// shorter than minimum. A source longer than expected just raises StatusDataLonger and work goes
// on, and expected 0 turns that check off. Other source forms pass unchecked.
bool StreamFieldCheckLength(StreamField* field, int* status, int32_t minimum, int32_t expected) {
    if (field->source.form != FieldFormFile) return false;
    int32_t stored = field->source.length;
    if (stored < minimum) {
        StatusRaise(*status, StatusDamaged);
        return true;
    }
    if (expected != 0 && stored > expected) StatusRaise(*status, StatusDataLonger);
    return false;
}

// Carries one field in whichever mode is set. The converter is used only when a side is in file
// form; between two in-memory forms the bytes are copied as they are. memLength and fileLength are
// the field's sizes in the two forms and may differ.
int StreamFieldTransfer(StreamField* f, void* swapBuffer, uintptr_t base, uint32_t memLength,
                        uint32_t fileLength, StreamFieldConverter conv) {
    StreamFieldSide* src = &f->source;
    StreamFieldSide* dst = &f->destination;
    if (f->mode == FieldMeasure) {
        // The length is set, not added to, so a serializer made of several fields has to supply
        // their total itself when measuring.
        dst->length = int32_t(dst->form == FieldFormFile ? fileLength : memLength);
        return StatusOk;
    }
    int status = StatusOk;
    if (f->mode == FieldSwap) {
        // Swapping exchanges memLength raw bytes with the source cursor whatever the source's
        // form, and no converter runs.
        SwapBytes(SideBytes(dst, base), src->cursor, memLength, static_cast<uint8_t*>(swapBuffer));
        Advance(f, memLength, fileLength);
        return StatusOk;
    }
    if (src->form == FieldFormFile) {
        uint8_t* to = SideBytes(dst, base);
        uint32_t stored = src->length < 0 ? 0 : uint32_t(src->length);
        status = ConvertIn(f, to, memLength, fileLength, conv);
        if (!StatusIsFatal(status)) {
            // Extra bytes count as an error only when advance is off. With it on they belong to
            // the fields that follow: 24 bytes left for an 8-byte field is normal, and Advance
            // then leaves 16.
            if (stored < fileLength)
                StatusRaise(status, StatusChunkShort);
            else if (stored > fileLength && !f->advance)
                StatusRaise(status, StatusDataLonger);
        }
    } else {
        const uint8_t* from = SideBytes(src, base);
        uint8_t* to = SideBytes(dst, base);
        // With no converter a file destination receives fileLength bytes directly from the source,
        // so the source must have at least that many.
        if (dst->form == FieldFormFile && conv)
            status = conv(to, from, 0, dst);
        else
            CopyBytes(to, from, dst->form == FieldFormFile ? fileLength : memLength);
    }
    Advance(f, memLength, fileLength);
    return status;
}

// Reads eight bytes, tag then length, without knowing how many are there; the caller must make
// sure of them. The length is returned as stored, not compared with anything.
int StreamTagCheck(const void* data, uint32_t expectedTag, uint32_t* length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (LeGetU32(p) != expectedTag) {
        *length = 0;
        return StatusDamaged;
    }
    *length = LeGetU32(p + 4);
    return StatusOk;
}

// Splits a block into its header and body parts without copying: the returned pointers lie inside
// the block and last as long as it does. Each output may be null. Bytes beyond the stored total
// are accepted and ignored, and on failure no output is written.
int BlockHeaderParse(const void* block, uint32_t available, uint32_t expectedTag,
                     const uint8_t** header, uint32_t* headerLength, const uint8_t** body,
                     uint32_t* bodyLength) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    if (!p || available < kBlockHeaderSize) return StatusDamaged;
    uint32_t tag = LeGetU32(p);
    // The lengths are widened to 64 bits so that adding the header size to a head length near
    // 0xFFFFFFFF cannot wrap to a small sum and pass the checks below.
    uint64_t total = LeGetU32(p + 4);
    uint64_t head = LeGetU32(p + 8);
    if (tag != expectedTag || total < kBlockHeaderSize + head || total > available)
        return StatusDamaged;
    if (header) *header = p + kBlockHeaderSize;
    if (headerLength) *headerLength = uint32_t(head);
    if (body) *body = p + kBlockHeaderSize + head;
    if (bodyLength) *bodyLength = uint32_t(total - kBlockHeaderSize - head);
    return StatusOk;
}

// The stored total counts this header too, as BlockHeaderParse expects. The cursor ends where the
// header part's data goes; the caller writes that and the body, and must keep the total within 32
// bits.
void BlockHeaderWrite(uint8_t** cursor, uint32_t tag, uint32_t headerLength, uint32_t bodyLength) {
    LePutU32(*cursor, tag);
    LePutU32(*cursor + 4, kBlockHeaderSize + headerLength + bodyLength);
    LePutU32(*cursor + 8, headerLength);
    *cursor += kBlockHeaderSize;
}

int StreamDoublesCallback(void* destination, const void* source, uint32_t byteCount,
                          int direction) {
    // Only whole doubles are converted: 20 bytes give 2, and the last 4 bytes are left untouched.
    int count = int(byteCount / 8);
    if (count == 0) return StatusOk;
    if (direction == 1)
        PortDoublesFromFile(destination, source, count);
    else
        PortDoublesToFile(destination, source, count);
    return StatusOk;
}

// Finds the next string by scanning for the NUL, not by trusting the stored length. Returns null
// when no NUL comes before end or when this was the last string.
const char* PackedStringNext(const char* string, const char* end) {
    const char* p = string + 2; // past the u16 length
    while (p < end && *p)
        ++p;
    if (p >= end) return nullptr;
    ++p; // past the NUL
    uintptr_t offset = uintptr_t(p - string);
    // Strings start at even offsets from this one. For "ab" the offset past the NUL is 2 + 2 + 1 =
    // 5 and rounds up to 6; for "abc" it is already 6.
    p = string + ((offset + 1) & ~uintptr_t{1});
    return p < end ? p : nullptr;
}

// ---- parameter blocks
// ----------------------------------------------------------------------------

void ParamBlockSetCodeMaps(const ParamBlockCodeMaps* maps) {
    // The maps are copied, so the caller's struct need not outlive the call; null brings back the
    // table functions.
    gCodeMaps = maps ? *maps : kTableCodeMaps;
}

// Moves a parameter block, which outside the record form is a 4-byte word of production and type
// followed by the body. Codes are mapped only on a file side; native words carry the internal
// numbers cut to 16 bits. The cursors are left where they were even when advance is set, and
// swapping is refused.
int ParamBlockTransfer(StreamField* f, uint32_t memLength, uint32_t fileLength, bool withType,
                       StreamBodyConverter conv) {
    StreamFieldSide* src = &f->source;
    StreamFieldSide* dst = &f->destination;
    // A record destination needs no extra 4 bytes, because production and type go into
    // ParamBlock's own fields.
    if (f->mode == FieldMeasure) {
        if (dst->form == FieldFormNative)
            dst->length = int32_t(memLength + 4);
        else if (dst->form == FieldFormFile)
            dst->length = int32_t(fileLength + 4);
        else
            dst->length = int32_t(memLength);
        return StatusOk;
    }
    if (f->mode == FieldSwap) return StatusBadStream;
    bool handheld = StreamFieldIsHandheld(f);
    int status = StatusOk;

    // The header word and the body's source.
    int32_t production, type;
    const uint8_t* body;
    uint32_t bodyLength;
    if (src->form == FieldFormRecord) {
        const ParamBlock* pb = static_cast<const ParamBlock*>(StreamFieldItemAddress(src, 0));
        // A block shorter than the production's data cannot be read past.
        if (memLength && (!pb->items || uint64_t(pb->count) * 4 < memLength))
            return StatusPlatformFailure;
        production = pb->production;
        type = withType ? pb->type : 0;
        body = reinterpret_cast<const uint8_t*>(pb->items);
        bodyLength = memLength;
    } else {
        if (src->form == FieldFormFile && src->length < 4) return StatusDamaged;
        const uint8_t* w = src->cursor;
        // The handheld layout keeps signed one-byte codes in bytes 0 and 2, so 0xFF reads as -1.
        // The 16-bit layout below is read unsigned, where 0xFFFF gives 65535.
        if (src->form == FieldFormFile && handheld) {
            production = gCodeMaps.productionFromCode(int8_t(w[0]));
            type = withType ? gCodeMaps.typeFromCode(int8_t(w[2])) : 0;
        } else {
            int32_t p = int32_t(w[0] | w[1] << 8), t = int32_t(w[2] | w[3] << 8);
            production = src->form == FieldFormFile ? gCodeMaps.productionFromCode(p) : p;
            type = !withType ? 0 : src->form == FieldFormFile ? gCodeMaps.typeFromCode(t) : t;
        }
        body = w + 4;
        bodyLength = src->form == FieldFormFile ? uint32_t(src->length) - 4 : memLength;
    }
    if (bodyLength > memLength) {
        bodyLength = memLength; // a longer stored body is cut
        StatusRaise(status, StatusDataLonger);
    } else if (bodyLength < memLength) {
        // A short body is still transferred. The remainder stays zero in a record destination,
        // whose items are freshly allocated, and keeps its earlier contents behind a cursor.
        StatusRaise(status, StatusChunkShort);
    }

    // The destination.
    int direction = src->form == FieldFormFile ? 1 : 0;
    uint8_t* out;
    if (dst->form == FieldFormRecord) {
        ParamBlock* pb = static_cast<ParamBlock*>(StreamFieldItemAddress(dst, 0));
        // Items are whole 32-bit words, so a 10-byte body takes 3 words and its last 2 bytes stay
        // zero.
        uint32_t count = (memLength + 3) / 4;
        uint32_t* items = static_cast<uint32_t*>(MemAlloc(size_t(count) * 4, MemZero));
        if (!items) return StatusNoMemory;
        // The old items are released only after the new allocation succeeded, so running out of
        // memory leaves the block as it was.
        MemFree(pb->items);
        pb->items = items;
        pb->count = count;
        pb->production = production;
        pb->type = type;
        out = reinterpret_cast<uint8_t*>(items);
    } else {
        uint8_t* w = dst->cursor;
        if (dst->form == FieldFormFile) {
            int32_t pc = gCodeMaps.productionToCode(production);
            int32_t tc = withType ? gCodeMaps.typeToCode(type) & 0xFF : 0;
            if (handheld) {
                w[0] = uint8_t(pc);
                // A single byte holds the length, so a 300-byte body is recorded as 255. The
                // reading branch above ignores this byte and takes the length from the source
                // side.
                w[1] = uint8_t(memLength > 255 ? 255 : memLength);
                w[2] = uint8_t(tc);
                w[3] = 0;
            } else {
                w[0] = uint8_t(pc);
                w[1] = uint8_t(pc >> 8);
                w[2] = uint8_t(tc);
                w[3] = uint8_t(tc >> 8);
            }
        } else {
            w[0] = uint8_t(production);
            w[1] = uint8_t(production >> 8);
            w[2] = uint8_t(type);
            w[3] = uint8_t(type >> 8);
        }
        out = w + 4;
    }
    if (bodyLength) {
        // Between record and native form the doubles already have the in-memory layout, so they
        // are copied without conversion.
        bool convert = conv && (src->form == FieldFormFile || dst->form == FieldFormFile);
        if (convert)
            StatusRaise(status, conv(out, body, bodyLength, direction));
        else
            std::memcpy(out, body, bodyLength);
    }
    return status;
}

int ParamBlockTransferRaw(StreamField* field, uint32_t memLength) {
    return ParamBlockTransfer(field, memLength, memLength, false, nullptr);
}

int ParamBlockTransferDoubles(StreamField* field, uint32_t memLength) {
    return ParamBlockTransfer(field, memLength, memLength, true, StreamDoublesCallback);
}

// ---- record chunks -----------------------------------------------------------------------------

const uint8_t* DocChunkScratchBuffer() { return gWriteScratch; }

// Measures the record, then serializes it into a buffer of exactly that length and writes the
// buffer as one chunk. The serializer must give the same length for both passes, since the second
// has no other bound. Any nonzero status from measuring ends the call before anything is written.
int DocChunkTwoPass(StreamFieldSerializer serializer, int32_t itemKind, uintptr_t item,
                    StreamHandle stream, uint32_t tag, const StreamVersionInfo* version) {
    StreamField f{};
    f.mode = FieldMeasure;
    f.source.form = FieldFormRecord;
    f.source.itemKind = itemKind;
    f.source.item = item;
    f.destination.form = FieldFormFile;
    // Stays negative if the serializer never sets a length, which is caught after the measuring
    // pass.
    f.destination.length = -1;
    if (version) f.destination.version = *version;
    int status = serializer(&f);
    if (status) return status;
    if (f.destination.length < 0) return StatusPlatformFailure;
    uint32_t length = uint32_t(f.destination.length);
    uint8_t* buffer = gWriteScratch;
    if (length > kDocChunkScratchSize) {
        buffer = static_cast<uint8_t*>(MemAlloc(length, MemZero));
        if (!buffer) return StatusNoMemory;
    } else {
        // Clears what the previous record left, so bytes the serializer skips are stored as zeros;
        // the allocated buffer gets the same from MemZero.
        std::memset(gWriteScratch, 0, length);
    }
    f.mode = FieldTransfer;
    f.advance = 1;
    f.destination.cursor = buffer;
    status = serializer(&f);
    // A status that is not fatal does not hold the chunk back; it is combined with the result of
    // the write and returned.
    if (!StatusIsFatal(status)) StatusRaise(status, StreamWriteChunk(stream, length, tag, buffer));
    if (buffer != gWriteScratch) MemFree(buffer);
    return status;
}

int DocChunkSketchRecord(StreamFieldSerializer serializer, const void* sketch, StreamHandle stream,
                         uint32_t tag, const StreamVersionInfo* version) {
    return DocChunkTwoPass(serializer, FieldItemOffset, reinterpret_cast<uintptr_t>(sketch), stream,
                           tag, version);
}

int DocChunkObjectRecord(StreamFieldSerializer serializer, const void* object, StreamHandle stream,
                         uint32_t tag, const StreamVersionInfo* version) {
    return DocChunkTwoPass(serializer, FieldItemOffset, reinterpret_cast<uintptr_t>(object), stream,
                           tag, version);
}

int DocChunkString(StreamFieldSerializer serializer, const char* string, StreamHandle stream,
                   uint32_t tag, const StreamVersionInfo* version) {
    return DocChunkTwoPass(serializer, FieldItemPointer, reinterpret_cast<uintptr_t>(string),
                           stream, tag, version);
}

// Stores a string as its text, a NUL and zero padding, to an even length in a file and to a
// multiple of 4 in memory. Sources other than file form must be NUL-terminated, because their
// length comes from strlen.
int StringRecordSerialize(StreamField* f) {
    StreamFieldSide* src = &f->source;
    StreamFieldSide* dst = &f->destination;
    const char* text;
    uint32_t textLength;
    int status = StatusOk;
    if (src->form == FieldFormFile) {
        const uint8_t* p = src->cursor;
        uint32_t n = src->length < 0 ? 0 : uint32_t(src->length);
        // The search stops at the chunk's end, so text without a NUL is reported as damaged
        // instead of being read past.
        const void* nul = n ? std::memchr(p, 0, n) : nullptr;
        if (!nul) return StatusDamaged;
        textLength = uint32_t(static_cast<const uint8_t*>(nul) - p);
        // The padding byte is required too: "ab" and its NUL take 3 bytes, but needed is 4, so a
        // 3-byte chunk counts as damaged.
        int32_t needed = int32_t((textLength + 2) & ~1u);
        if (StreamFieldCheckLength(f, &status, needed, needed)) return status;
        text = reinterpret_cast<const char*>(p);
    } else {
        text = src->form == FieldFormRecord
                   ? static_cast<const char*>(StreamFieldItemAddress(src, 0))
                   : reinterpret_cast<const char*>(src->cursor);
        textLength = uint32_t(std::strlen(text));
    }
    // Adding 2 makes room for the NUL and rounds up to even: 4 characters give 6 bytes stored and
    // 8 in memory, 3 characters give 4 and 4.
    uint32_t stored = (textLength + 2) & ~1u;
    uint32_t memory = (stored + 3) & ~3u;
    if (f->mode == FieldMeasure) {
        dst->length = int32_t(dst->form == FieldFormFile ? stored : memory);
        return status;
    }
    uint8_t* out = SideBytes(dst, 0);
    std::memcpy(out, text, textLength);
    std::memset(out + textLength, 0, (dst->form == FieldFormFile ? stored : memory) - textLength);
    return status;
}

namespace {
// Runs a serializer over one whole chunk. Advance is off, so a single StreamFieldTransfer reports
// bytes left over as StatusDataLonger.
int RunReader(StreamFieldSerializer serializer, StreamFieldSide destination,
              const StreamVersionInfo* version, const uint8_t* data, uint32_t length) {
    StreamField f{};
    f.mode = FieldTransfer;
    f.advance = 0;
    f.source.form = FieldFormFile;
    // Side lengths are signed, so a larger value is capped to keep it from turning negative and
    // being taken as empty.
    f.source.length = int32_t(length > 0x7FFFFFFF ? 0x7FFFFFFF : length);
    f.source.cursor = const_cast<uint8_t*>(data);
    if (version) f.source.version = *version;
    f.destination = destination;
    return serializer(&f);
}

// A secondTag of 0 means there is no alternative tag. The tag is compared after the read, so on a
// mismatch the stream already stands behind the chunk. The data stays in the stream's scratch
// buffer and must be used before the next read that fills it.
int ReadTagged(StreamHandle stream, uint32_t tag, uint32_t secondTag, const uint8_t** data,
               uint32_t* length) {
    uint32_t got = 0;
    int st = StreamReadChunk(stream, &got, length, data);
    if (st) return st;
    if (got != tag && (secondTag == 0 || got != secondTag)) return StatusDamaged;
    return StatusOk;
}
} // namespace

int DocReadChunkInto(StreamFieldSerializer serializer, int32_t itemKind, uintptr_t record,
                     StreamHandle stream, uint32_t tag, uint32_t secondTag,
                     const StreamVersionInfo* version) {
    const uint8_t* data;
    uint32_t length;
    int st = ReadTagged(stream, tag, secondTag, &data, &length);
    if (st) return st;
    StreamFieldSide dst{};
    dst.form = FieldFormRecord;
    dst.itemKind = itemKind;
    dst.item = record;
    return RunReader(serializer, dst, version, data, length);
}

// The destination's size is not passed on, so it must have room for everything the serializer
// writes in native form.
int DocReadChunkRecord(StreamFieldSerializer serializer, const StreamVersionInfo* version,
                       void* destination, StreamHandle stream, uint32_t tag) {
    const uint8_t* data;
    uint32_t length;
    int st = ReadTagged(stream, tag, 0, &data, &length);
    if (st) return st;
    StreamFieldSide dst{};
    dst.form = FieldFormNative;
    dst.cursor = static_cast<uint8_t*>(destination);
    return RunReader(serializer, dst, version, data, length);
}

// Measures the chunk's size in memory, allocates a zeroed block and reads the same bytes into it.
// On success the caller owns the block, and length gives its size in memory, not the stored
// length. On failure block stays null and length 0.
int DocReadChunkAlloc(StreamFieldSerializer serializer, const StreamVersionInfo* version,
                      void** block, StreamHandle stream, uint32_t tag, uint32_t* length) {
    *block = nullptr;
    if (length) *length = 0;
    const uint8_t* data;
    uint32_t stored;
    int st = ReadTagged(stream, tag, 0, &data, &stored);
    if (st) return st;
    StreamField f{};
    f.mode = FieldMeasure;
    f.source.form = FieldFormFile;
    f.source.length = int32_t(stored > 0x7FFFFFFF ? 0x7FFFFFFF : stored);
    f.source.cursor = const_cast<uint8_t*>(data);
    if (version) f.source.version = *version;
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = FieldItemPointer;
    f.destination.length = -1;
    int status = serializer(&f);
    // Unlike writing, a lesser status from measuring does not stop the read; it is merged with the
    // second pass's status below. StatusObjectsSkipped is the exception and yields no block after
    // either pass.
    if (StatusIsFatal(status) || status == StatusObjectsSkipped) return status;
    if (f.destination.length < 0) return StatusPlatformFailure;
    uint32_t size = uint32_t(f.destination.length);
    void* p = MemAlloc(size, MemZero);
    if (!p) return StatusNoMemory;
    StreamFieldSide dst{};
    dst.form = FieldFormRecord;
    dst.itemKind = FieldItemPointer;
    dst.item = reinterpret_cast<uintptr_t>(p);
    st = RunReader(serializer, dst, version, data, stored);
    StatusRaise(status, st);
    if (StatusIsFatal(status) || status == StatusObjectsSkipped) {
        MemFree(p);
        return status;
    }
    *block = p;
    if (length) *length = size;
    return status;
}
