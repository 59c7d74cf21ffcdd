#pragma once
// The field layer: one serializer routine per stored record serves measuring, writing,
// reading and swapping, steered by the StreamField descriptor it is handed. Writing a record
// is always two passes (measure, then fill a buffer) and the buffer goes out as one chunk.
#include "engine/core/stream.h"

#include <cstdint>

enum StreamFieldMode : int32_t { FieldTransfer = 0, FieldMeasure = 1, FieldSwap = 2 };

// Forms of a side: a record reached through the item, or a buffer at the cursor holding the
// record in memory (native) or stored (file) form.
enum StreamFieldForm : int32_t { FieldFormRecord = 0, FieldFormNative = 1, FieldFormFile = 2 };

// Item kinds of a record side: 0 and 1 address base + item, 2, 5 and 7 take the item as a
// pointer, any other kind the base itself.
enum StreamFieldItemKind : int32_t {
    FieldItemOffset = 0,
    FieldItemPointer = 2,
};

// Section kinds of the stream side.
enum StreamSectionKind : int32_t { SectionPage = 1, SectionTool = 2 };

struct StreamVersionInfo {
    int32_t sectionKind;    // 1 page, 2 tool
    int32_t sectionVersion; // 1 is the handheld form
    int32_t docVersion;
};

struct StreamFieldSide {
    int32_t form;
    // File-form source: the stored length still to be read; destination being measured: the
    // measured length (-1 before measuring).
    int32_t length;
    uint8_t* cursor; // buffer forms
    int32_t itemKind;
    uintptr_t item; // record form: an offset or a pointer
    // On the side that faces the stream (the destination when writing, the source when
    // reading): the section kind, section version and document version.
    StreamVersionInfo version;
};

struct StreamField {
    int32_t mode;
    int32_t advance; // cursors move past each field moved
    StreamFieldSide source;
    StreamFieldSide destination;
};

// Direction 1: the source is in file form (reading); 0: the destination is the stored form.
// side is the file-facing side, so the converter sees the versions and the stored length.
using StreamFieldConverter = int (*)(void* destination, const void* source, int direction,
                                     const StreamFieldSide* side);
using StreamFieldSerializer = int (*)(StreamField* field);
// A converter of a run of bytes whose length varies (parameter block bodies).
using StreamBodyConverter = int (*)(void* destination, const void* source, uint32_t byteCount,
                                    int direction);

// The record address of a side in record form.
void* StreamFieldItemAddress(const StreamFieldSide* side, uintptr_t base);
// The file-facing side of a transfer.
const StreamFieldSide* StreamFieldFileSide(const StreamField* field);
bool StreamFieldIsHandheld(const StreamField* field);

// Only for a file-form source: a stored length below minimum raises 35 and tells the serializer
// to stop (true); with a non-zero expected length, a longer one raises 4.
bool StreamFieldCheckLength(StreamField* field, int* status, int32_t minimum, int32_t expected);
// Moves one record (or one part of it) by the field's mode. A file-form source shorter than
// fileLength leaves the missing fields of the destination as they were and gives 3; longer
// gives 4 (when the cursors do not advance: a serializer of several parts checks its total
// length itself).
int StreamFieldTransfer(StreamField* field, void* swapBuffer, uintptr_t base, uint32_t memLength,
                        uint32_t fileLength, StreamFieldConverter converter);

// data begins {u32 tag, u32 length}; a different tag gives 35 and length 0.
int StreamTagCheck(const void* data, uint32_t expectedTag, uint32_t* length);

// BlockHeader: {u32 tag, u32 total length, u32 header length}, then the header and the body.
constexpr uint32_t kBlockHeaderSize = 12;
// A block inside available bytes:
// 35 when the tag differs or the lengths do not fit. Outputs may be null.
int BlockHeaderParse(const void* block, uint32_t available, uint32_t expectedTag,
                     const uint8_t** header, uint32_t* headerLength, const uint8_t** body,
                     uint32_t* bodyLength);
void BlockHeaderWrite(uint8_t** cursor, uint32_t tag, uint32_t headerLength, uint32_t bodyLength);

// Doubles between memory and their stored form (little-endian binary64): byte for byte.
int StreamDoublesCallback(void* destination, const void* source, uint32_t byteCount, int direction);

// In a packed run of counted strings {u16 length, characters, NUL, pad to even}: the next
// string after this one, or null at the end of the run.
const char* PackedStringNext(const char* string, const char* end);

// ---- parameter blocks
// ----------------------------------------------------------------------------

// An object's parameter block as the field layer sees it: the production and the first parent's
// type (table rows), and the parameter words, owned by the block (MemAlloc).
struct ParamBlock {
    int32_t production;
    int32_t type;
    uint32_t* items;
    uint32_t count;
};

// Maps between table rows and stored codes: the production and type tables' own unless a test
// installs others (null restores them).
struct ParamBlockCodeMaps {
    int32_t (*productionToCode)(int32_t row);
    int32_t (*productionFromCode)(int32_t code);
    int32_t (*typeToCode)(int32_t row);
    int32_t (*typeFromCode)(int32_t code);
};
void ParamBlockSetCodeMaps(const ParamBlockCodeMaps* maps);

// The serializer of a parameter block: {u16 production code, u16 type code} and the body
// (handheld form: production byte, length byte, type byte, 0). Record sides hold a ParamBlock.
int ParamBlockTransfer(StreamField* field, uint32_t memLength, uint32_t fileLength, bool withType,
                       StreamBodyConverter converter);
int ParamBlockTransferRaw(StreamField* field, uint32_t memLength);
int ParamBlockTransferDoubles(StreamField* field, uint32_t memLength);

// ---- record chunks -----------------------------------------------------------------------------

// Measures the record with the serializer, fills a buffer (the shared 1024-byte one when it
// fits) and writes it as one chunk. A non-zero measuring status writes nothing; a notice of the
// filling pass is returned with the chunk written.
int DocChunkTwoPass(StreamFieldSerializer serializer, int32_t itemKind, uintptr_t item,
                    StreamHandle stream, uint32_t tag, const StreamVersionInfo* version);
int DocChunkSketchRecord(StreamFieldSerializer serializer, const void* sketch, StreamHandle stream,
                         uint32_t tag, const StreamVersionInfo* version);
int DocChunkObjectRecord(StreamFieldSerializer serializer, const void* object, StreamHandle stream,
                         uint32_t tag, const StreamVersionInfo* version);
int DocChunkString(StreamFieldSerializer serializer, const char* string, StreamHandle stream,
                   uint32_t tag, const StreamVersionInfo* version);
// The shared buffer of record writes (writes do not nest).
const uint8_t* DocChunkScratchBuffer();
constexpr uint32_t kDocChunkScratchSize = 1024;

// The serializer of a NUL-terminated string chunk (the string as a direct-pointer item).
int StringRecordSerialize(StreamField* field);

// Reads the next chunk (its tag must be tag or secondTag, else 35) into the record.
int DocReadChunkInto(StreamFieldSerializer serializer, int32_t itemKind, uintptr_t record,
                     StreamHandle stream, uint32_t tag, uint32_t secondTag,
                     const StreamVersionInfo* version);
// The same for one tag, into a native-form buffer.
int DocReadChunkRecord(StreamFieldSerializer serializer, const StreamVersionInfo* version,
                       void* destination, StreamHandle stream, uint32_t tag);
// Reads a chunk of the tag into a new block sized by the serializer's measure; the block is
// freed on a fatal status or 9.
int DocReadChunkAlloc(StreamFieldSerializer serializer, const StreamVersionInfo* version,
                      void** block, StreamHandle stream, uint32_t tag, uint32_t* length);
