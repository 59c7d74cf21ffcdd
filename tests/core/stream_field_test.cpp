/*
 * Exercises the stream field layer by writing records as chunks to in-memory streams, reading them
 * back, and comparing bytes, values and status codes. A serialize callback describes a record once
 * and serves both directions: the chunk writer runs it first to measure and then to fill, and the
 * chunk readers run it over the stored bytes. Other tests fill in a StreamField by hand and call
 * the transfer functions directly, or parse small headers without a stream. The fixture surrounds
 * each test with its own table scope. The file-level globals connect one callback to its test, so
 * they must be set before each write.
 */
#include "engine/core/memory.h"
#include "engine/core/production_table.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"
#include "tests/core/stream_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// A record whose stored form (14 bytes: s32, f64, s16) differs from its memory layout.
struct Sample {
    // The defaults are nonzero and distinct, so a field that a read left untouched can be told
    // from one that was filled with zeros.
    int32_t a = 7;
    double b = 0.5;
    int16_t c = -3;
};
// 4 + 8 + 2 bytes, packed without the padding that alignment puts into the struct, so this must
// stay in step with the offsets in SampleConvert.
constexpr uint32_t kSampleStored = 14;

// Direction 0 packs the struct into stored bytes; any other value unpacks. It is given no length,
// so it touches all 14 stored bytes each time, and coping with shorter input is left to its
// caller.
int SampleConvert(void* dst, const void* src, int direction, const StreamFieldSide*) {
    if (direction == 0) {
        const Sample* s = static_cast<const Sample*>(src);
        uint8_t* p = static_cast<uint8_t*>(dst);
        std::memcpy(p, &s->a, 4);
        // The double sits at offset 4, which need not be aligned for it, hence memcpy rather than
        // a typed store.
        std::memcpy(p + 4, &s->b, 8);
        std::memcpy(p + 12, &s->c, 2);
    } else {
        Sample* s = static_cast<Sample*>(dst);
        const uint8_t* p = static_cast<const uint8_t*>(src);
        std::memcpy(&s->a, p, 4);
        std::memcpy(&s->b, p + 4, 8);
        std::memcpy(&s->c, p + 12, 2);
    }
    return 0;
}

int SampleSerialize(StreamField* f) {
    int status = 0;
    // At least 4 bytes, enough for a, must be present. Returning here comes before the transfer,
    // which is why a 3-byte chunk leaves the record as it was.
    if (StreamFieldCheckLength(f, &status, 4, 0)) return status;
    StatusRaise(status,
                StreamFieldTransfer(f, nullptr, 0, sizeof(Sample), kSampleStored, SampleConvert));
    return status;
}

class FieldTest : public ::testing::Test {
protected:
    StreamTableScope table;
};

TEST_F(FieldTest, RecordRoundTripThroughTwoPassChunk) {
    MemStream w;
    Sample s{42, 2.25, 9};
    ASSERT_EQ(DocChunkObjectRecord(SampleSerialize, &s, w.h, 2300, nullptr), 0);
    std::vector<uint8_t> bytes = w.Bytes();
    // The chunk header takes 8 bytes, so the whole image is 22 bytes and the record starts at
    // index 8.
    ASSERT_EQ(bytes.size(), 8 + kSampleStored);
    EXPECT_EQ(bytes[0], kSampleStored);
    EXPECT_EQ(bytes[8], 42);

    MemStream r(bytes);
    // Starts from values unlike those written, so a read that did nothing would fail the checks
    // below.
    Sample back{0, 0, 0};
    ASSERT_EQ(DocReadChunkInto(SampleSerialize, FieldItemOffset, reinterpret_cast<uintptr_t>(&back),
                               r.h, 2300, 0, nullptr),
              0);
    EXPECT_EQ(back.a, 42);
    EXPECT_EQ(back.b, 2.25);
    EXPECT_EQ(back.c, 9);
}

TEST_F(FieldTest, StoredLengthShorterLongerOrTooShort) {
    Sample s{1, 8.0, 5};
    std::vector<uint8_t> full(kSampleStored);
    SampleConvert(full.data(), &s, 0, nullptr);
    struct Case {
        uint32_t stored;
        int status;
        int32_t a;
        double b;
        int16_t c;
    } cases[] = {
        {14, 0, 1, 8.0, 5},  {12, 3, 1, 8.0, -3}, // the missing field keeps its default
        {4, 3, 1, 0.5, -3},  {20, 4, 1, 8.0, 5},  // the extra bytes are ignored
        {3, 35, 7, 0.5, -3},                      // below the minimum: nothing read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<uint8_t> body = full;
        // Cuts or pads the packed record: 12 bytes drop exactly c, 4 bytes leave only a, and 20
        // bytes append six bytes of 0xAB.
        body.resize(c.stored, 0xAB);
        std::vector<uint8_t> image;
        AppendChunk(image, 2300, body);
        MemStream r(image);
        Sample back;
        EXPECT_EQ(DocReadChunkInto(SampleSerialize, FieldItemOffset,
                                   reinterpret_cast<uintptr_t>(&back), r.h, 2300, 0, nullptr),
                  c.status);
        EXPECT_EQ(back.a, c.a);
        EXPECT_EQ(back.b, c.b);
        EXPECT_EQ(back.c, c.c);
    }
    std::vector<uint8_t> image;
    // The chunk carries type 2301, which is neither of the two numbers passed to the read below.
    AppendChunk(image, 2301, full);
    MemStream r(image);
    Sample back;
    EXPECT_EQ(DocReadChunkInto(SampleSerialize, 0, reinterpret_cast<uintptr_t>(&back), r.h, 2300,
                               2302, nullptr),
              StatusDamaged);
}

TEST_F(FieldTest, SwapExchangesSavedAndLiveRecords) {
    Sample live{1, 1.0, 1};
    Sample saved{2, 2.0, 2};
    StreamField f{};
    f.mode = FieldSwap;
    f.source.form = FieldFormNative;
    f.source.cursor = reinterpret_cast<uint8_t*>(&saved);
    f.destination.form = FieldFormRecord;
    f.destination.item = reinterpret_cast<uintptr_t>(&live);
    uint8_t buffer[sizeof(Sample)];
    // Swaps through a buffer supplied by the caller, large enough for one record in its memory
    // layout.
    ASSERT_EQ(StreamFieldTransfer(&f, buffer, 0, sizeof(Sample), kSampleStored, SampleConvert), 0);
    EXPECT_EQ(live.a, 2);
    EXPECT_EQ(saved.a, 1);
    // Swaps back with no buffer supplied. It reuses f as it stands, so the first transfer must
    // have left both record addresses in place.
    ASSERT_EQ(StreamFieldTransfer(&f, nullptr, 0, sizeof(Sample), kSampleStored, SampleConvert), 0);
    EXPECT_EQ(live.b, 1.0);
    EXPECT_EQ(saved.b, 2.0);
}

// A record of any stored size, to see which buffer the filling pass gets.
uint32_t gSize = 0;
// Where the last filling pass was told to write; it stays null if that pass never ran.
const uint8_t* gFilledAt = nullptr;
int gMeasureStatus = 0, gFillStatus = 0;
// The measuring pass only reports a length and touches no output. Any other mode counts as
// filling, and the cursor must then have room for gSize bytes.
int SizedSerialize(StreamField* f) {
    if (f->mode == FieldMeasure) {
        f->destination.length = int32_t(gSize);
        return gMeasureStatus;
    }
    gFilledAt = f->destination.cursor;
    std::memset(f->destination.cursor, 0x11, gSize);
    return gFillStatus;
}

TEST_F(FieldTest, TwoPassUsesTheSharedBufferUpTo1024Bytes) {
    struct Case {
        uint32_t size;
        int measure, fill, status;
        bool written, shared;
    } cases[] = {
        {1024, 0, 0, 0, true, true}, {1025, 0, 0, 0, true, false}, {10, 10, 0, 10, false, false},
        {10, 0, 5, 5, true, true},   {10, 0, 35, 35, false, true},
    };
    // A nonzero measuring status ends the write before the filling pass. A filling status of 5 is
    // returned but the chunk is still written, while 35 is returned and nothing reaches the
    // stream.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        gSize = c.size;
        gMeasureStatus = c.measure;
        gFillStatus = c.fill;
        // Cleared for each case, otherwise a pointer left by the previous one could satisfy the
        // checks.
        gFilledAt = nullptr;
        MemStream w;
        int x = 0;
        EXPECT_EQ(DocChunkObjectRecord(SizedSerialize, &x, w.h, 2005, nullptr), c.status);
        EXPECT_EQ(w.Bytes().size(), c.written ? 8 + c.size : 0u);
        // The recorded pointer is only compared, never dereferenced, since a buffer other than the
        // shared one need not outlive the call.
        if (c.measure == 0)
            EXPECT_EQ(gFilledAt == DocChunkScratchBuffer(), c.shared);
        else
            EXPECT_EQ(gFilledAt, nullptr);
    }
}

TEST_F(FieldTest, StringChunks) {
    struct Case {
        const char* text;
        uint32_t stored;
    } cases[] = {{"abc", 4}, {"abcd", 6}, {"", 2}};
    // The stored size is the text plus its NUL, rounded up to an even count: "abc" gives 4, "abcd"
    // gives 5 and so 6, and the empty string gives 1 and so 2.
    for (const Case& c : cases) {
        MemStream w;
        ASSERT_EQ(DocChunkString(StringRecordSerialize, c.text, w.h, 1100, nullptr), 0);
        std::vector<uint8_t> bytes = w.Bytes();
        ASSERT_EQ(bytes.size(), 8 + c.stored) << c.text;
        EXPECT_EQ(bytes[0], c.stored);
        EXPECT_EQ(bytes.back(), 0);
        MemStream r(bytes);
        void* block;
        uint32_t len;
        ASSERT_EQ(DocReadChunkAlloc(StringRecordSerialize, nullptr, &block, r.h, 1100, &len), 0);
        EXPECT_STREQ(static_cast<char*>(block), c.text);
        // The reported length is a multiple of four, so it is not simply the stored length, which
        // is 6 for "abcd" and 2 for the empty string.
        EXPECT_EQ(len % 4, 0u);
        // The read hands over a block that the caller must release.
        MemFree(block);
    }
    struct Bad {
        std::vector<uint8_t> body;
        int status;
    } bad[] = {
        {{'a', 'b', 'c'}, 35},              // no NUL
        {{'a', 'b', 'c', 'd', 0}, 35},      // shorter than the 6 bytes "abcd" needs
        {{'a', 'b', 0, 0, 'x', 'y', 0}, 4}, // longer: the rest is ignored
        {{}, 35},
    };
    for (const Bad& b : bad) {
        std::vector<uint8_t> image;
        AppendChunk(image, 1100, b.body);
        MemStream r(image);
        // Begins as null so that the damaged cases can show that no block was handed out.
        void* block = nullptr;
        uint32_t len;
        EXPECT_EQ(DocReadChunkAlloc(StringRecordSerialize, nullptr, &block, r.h, 1100, &len),
                  b.status);
        // Status 4 still delivers a usable string: "ab" needs 3 bytes, rounded to 4, and the
        // remaining 3 of the 7 stored are dropped.
        if (b.status == 4) {
            ASSERT_NE(block, nullptr);
            EXPECT_STREQ(static_cast<char*>(block), "ab");
        } else {
            EXPECT_EQ(block, nullptr);
        }
        MemFree(block);
    }
}

int32_t ProdToCode(int32_t row) { return row + 100; }
int32_t ProdFromCode(int32_t code) { return code - 100; }
// Unlike the production pair, these two are not inverses. Type 0x12 becomes 0x312, is stored as
// 0x12, and reads back as 2, a result that shows TypeFromCode was applied.
int32_t TypeToCode(int32_t row) { return row + 0x300; }
int32_t TypeFromCode(int32_t code) { return code - 0x10; }

// Works out the parameter bytes from whichever side is the source. A stored block loses its 4-byte
// header word, so 20 bytes give 16; a block in memory has count 32-bit items, so 4 items also give
// 16.
int ParamSerialize(StreamField* f) {
    uint32_t mem;
    if (f->source.form == FieldFormFile)
        mem = f->source.length < 4 ? 0 : f->source.length - 4;
    else
        mem = static_cast<ParamBlock*>(StreamFieldItemAddress(&f->source, 0))->count * 4;
    return ParamBlockTransferDoubles(f, mem);
}

TEST_F(FieldTest, ParameterBlocks) {
    ParamBlockCodeMaps maps{ProdToCode, ProdFromCode, TypeToCode, TypeFromCode};
    ParamBlockSetCodeMaps(&maps);
    double values[2] = {1.5, -2.0};
    // The two doubles are presented as four 32-bit items, because count is in 4-byte units.
    ParamBlock pb{3, 0x12, reinterpret_cast<uint32_t*>(values), 4};
    for (int32_t sectionVersion : {4, 1}) {
        SCOPED_TRACE(sectionVersion);
        // The section version selects the layout of the header word, so the same version info must
        // go to both the write and the read.
        StreamVersionInfo v{SectionPage, sectionVersion, 4};
        MemStream w;
        ASSERT_EQ(DocChunkObjectRecord(ParamSerialize, &pb, w.h, 2003, &v), 0);
        std::vector<uint8_t> bytes = w.Bytes();
        ASSERT_EQ(bytes.size(), 8u + 4 + 16);
        if (sectionVersion == 4) {
            // Version 4 stores two 16-bit values, low byte first: production 3 maps to 103,
            // followed by the type.
            EXPECT_EQ(bytes[8] | bytes[9] << 8, 103);
            EXPECT_EQ(bytes[10] | bytes[11] << 8, 0x12); // low byte of the type code 0x312
        } else {
            EXPECT_EQ(bytes[8], 103);
            EXPECT_EQ(bytes[9], 16); // the memory length
            EXPECT_EQ(bytes[10], 0x12);
            EXPECT_EQ(bytes[11], 0);
        }
        EXPECT_EQ(std::memcmp(bytes.data() + 12, values, 16), 0);
        MemStream r(bytes);
        ParamBlock back{};
        ASSERT_EQ(DocReadChunkInto(ParamSerialize, FieldItemPointer,
                                   reinterpret_cast<uintptr_t>(&back), r.h, 2003, 0, &v),
                  0);
        EXPECT_EQ(back.production, 3);
        EXPECT_EQ(back.type, 0x12 - 0x10);
        ASSERT_EQ(back.count, 4u);
        EXPECT_EQ(std::memcmp(back.items, values, 16), 0);
        MemFree(back.items);
    }
    // The maps stay in force across calls; null brings back the tables' own maps, which the next
    // block depends on.
    ParamBlockSetCodeMaps(nullptr);

    // With the tables' own maps the file holds the production's stored code.
    {
        ParamBlock mid{ProdMidpoint, 0, nullptr, 0};
        uint32_t none = 0;
        // With a count of zero there is nothing to read through this pointer; it only keeps items
        // from being null. The chunk is then 8 + 4 = 12 bytes.
        mid.items = &none;
        StreamVersionInfo v{SectionPage, 4, 4};
        MemStream w;
        ASSERT_EQ(DocChunkObjectRecord(ParamSerialize, &mid, w.h, 2003, &v), 0);
        std::vector<uint8_t> bytes = w.Bytes();
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_EQ(bytes[8] | bytes[9] << 8, ProductionTable[ProdMidpoint].code);
        MemStream r(bytes);
        ParamBlock back{};
        ASSERT_EQ(DocReadChunkInto(ParamSerialize, FieldItemPointer,
                                   reinterpret_cast<uintptr_t>(&back), r.h, 2003, 0, &v),
                  0);
        EXPECT_EQ(back.production, ProdMidpoint);
        MemFree(back.items);
    }

    // 40 stored body bytes into a production that expects 32: the first 32 stay, and 4.
    std::vector<uint8_t> body = {5, 0, 0, 0};
    // Each parameter byte equals its own index, so byte 31 of the result must hold 31.
    for (int i = 0; i < 40; ++i)
        body.push_back(uint8_t(i));
    StreamField f{};
    f.source.form = FieldFormFile;
    f.source.cursor = body.data();
    f.source.length = int32_t(body.size());
    ParamBlock back{};
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = FieldItemPointer;
    f.destination.item = reinterpret_cast<uintptr_t>(&back);
    EXPECT_EQ(ParamBlockTransferRaw(&f, 32), StatusDataLonger);
    // The 32 bytes kept are counted as eight 32-bit items.
    ASSERT_EQ(back.count, 8u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(back.items)[31], 31);
    EXPECT_EQ(back.production, 5);
    // A block too short for its header word is damage.
    f.source.length = 3;
    EXPECT_EQ(ParamBlockTransferRaw(&f, 0), StatusDamaged);
    MemFree(back.items);
}

TEST_F(FieldTest, BlockHeadersTagsAndPackedStrings) {
    uint8_t buf[64] = {};
    uint8_t* cursor = buf;
    BlockHeaderWrite(&cursor, 0x41424344, 4, 6);
    // The fixed part is 12 bytes; the 4-byte header and 6-byte body follow it, making 22 in total.
    // That is why a limit of 22 parses and 21 is refused.
    EXPECT_EQ(cursor, buf + 12);
    const uint8_t *header, *body;
    uint32_t hl, bl;
    ASSERT_EQ(BlockHeaderParse(buf, 22, 0x41424344, &header, &hl, &body, &bl), 0);
    EXPECT_EQ(header, buf + 12);
    EXPECT_EQ(hl, 4u);
    EXPECT_EQ(body, buf + 16);
    EXPECT_EQ(bl, 6u);
    EXPECT_EQ(BlockHeaderParse(buf, 22, 0x41424345, nullptr, nullptr, nullptr, nullptr), 35);
    EXPECT_EQ(BlockHeaderParse(buf, 21, 0x41424344, nullptr, nullptr, nullptr, nullptr), 35);
    // Only 4 + 6 = 10 bytes follow the fixed part, so 11 overruns the block even though the limit
    // of 64 would allow it.
    buf[8] = 11; // a header longer than the block's total length
    EXPECT_EQ(BlockHeaderParse(buf, 64, 0x41424344, nullptr, nullptr, nullptr, nullptr), 35);

    // A tag and a length, each four bytes with the low byte first: 0xE8, 3 is 1000, and the length
    // is 5.
    uint8_t tagged[8] = {0xE8, 3, 0, 0, 5, 0, 0, 0};
    uint32_t length = 9;
    EXPECT_EQ(StreamTagCheck(tagged, 1000, &length), 0);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(StreamTagCheck(tagged, 1001, &length), 35);
    // A mismatched tag also clears the length, so the 5 from the earlier call does not linger.
    EXPECT_EQ(length, 0u);

    // {3,"abc",NUL} {2,"de",NUL,pad}: the second string starts at 6 and ends exactly at 12.
    const char run[12] = {3, 0, 'a', 'b', 'c', 0, 2, 0, 'd', 'e', 0, 0};
    // Each entry is a 2-byte count, the text and a NUL, padded to an even size: 2 + 3 + 1 = 6,
    // then 2 + 2 + 1 = 5 padded to 6. Reaching the end exactly yields null, not a pointer to the
    // end.
    const char* next = PackedStringNext(run, run + 12);
    EXPECT_EQ(next, run + 6);
    EXPECT_EQ(PackedStringNext(next, run + 12), nullptr);
    EXPECT_EQ(PackedStringNext(run, run + 5), nullptr); // no NUL before the end
}

} // namespace
