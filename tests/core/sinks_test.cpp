// Byte sinks and the swapping binary reader and writer, and the packed-bitmap body of picture
// chunk 8002.
#include "engine/core/memory.h"
#include "engine/core/sinks.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/objects/picture_dib.h"
#include "tests/core/stream_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Writes the same values with and without swapping, then reads them back under the same flag.
// Reader and writer must agree on it, as the bytes do not say which order was used.
TEST(Sinks, WriterByteOrders) {
    for (bool swap : {true, false}) {
        MemStream m;
        zel_CStreamSlotSink sink(m.h);
        zel_CBinaryWriter w(sink, swap);
        w.WriteU32(0x20444942);
        w.WriteU16(0x1234);
        const uint16_t arr[2] = {0x0102, 0x0304};
        w.WriteArray16(arr, 2);
        w.WriteDouble(1.0);
        // Eighteen bytes: four, two, two times two, and eight for the double 1.0, which is 3F F0
        // and six zeros. The array is swapped within its elements, so their sequence is the same
        // in both forms.
        const std::vector<uint8_t> big = {0x20, 0x44, 0x49, 0x42, 0x12, 0x34, 1, 2, 3,
                                          4,    0x3F, 0xF0, 0,    0,    0,    0, 0, 0};
        std::vector<uint8_t> want = big;
        if (!swap)
            want = {0x42, 0x49, 0x44, 0x20, 0x34, 0x12, 2, 1, 4, 3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
        EXPECT_EQ(m.Bytes(), want) << "swap " << swap;

        // Writing left the position at the end, so the reader needs it put back to the start.
        StreamSeek(m.h, 0, 0);
        zel_CStreamSlotSink in(m.h);
        zel_CBinaryReader r(in, swap);
        EXPECT_EQ(r.ReadU32(), 0x20444942u);
        EXPECT_EQ(r.ReadU16(), 0x1234);
        uint16_t back[2] = {};
        r.ReadArray16(back, 2);
        EXPECT_EQ(back[0], 0x0102);
        EXPECT_EQ(back[1], 0x0304);
        EXPECT_EQ(r.ReadDouble(), 1.0);
    }
}

TEST(Sinks, StreamSinkUnderflowThrowsItsStatus) {
    MemStream m;
    std::vector<uint8_t> data(30, 7);
    StreamWrite(m.h, data.data(), 30);
    StreamSeek(m.h, 20, 0);
    zel_CStreamSlotSink sink(m.h);
    // 30 bytes less the 20 passed over leave 10, two short of the read that follows.
    EXPECT_EQ(sink.ReadableBytes(), 10u);
    uint8_t buffer[12];
    try {
        sink.Read(buffer, 12);
        FAIL() << "a read past the end must throw";
    } catch (KrvErrTag e) {
        EXPECT_EQ(int(e), StatusEndOfData);
    }
    // The failed read still used up the ten bytes that were there.
    EXPECT_EQ(sink.ReadableBytes(), 0u);
    EXPECT_FALSE(sink.CanRead());
}

TEST(Sinks, LimitingSinkStopsAtItsLimitAndDrainsQuietly) {
    MemStream m;
    std::vector<uint8_t> data(16);
    for (int i = 0; i < 16; ++i)
        data[size_t(i)] = uint8_t(i);
    StreamWrite(m.h, data.data(), 16);
    StreamSeek(m.h, 0, 0);
    zel_CStreamSlotSink sink(m.h);
    {
        // Limits reading to 4 of the 16 bytes, although the inner sink has more.
        zel_CLimitingReadSink limited(sink, 4);
        EXPECT_EQ(limited.ReadableBytes(), 4u);
        uint8_t b[6] = {};
        EXPECT_THROW(limited.Read(b, 6), std::underflow_error);
        // The bytes within the limit are delivered before the throw: b[3] holds the fourth one, 3.
        EXPECT_EQ(b[3], 3);
        EXPECT_THROW(limited.Write(b, 1), std::overflow_error);
    }
    {
        // The destructor drops the rest of its limit, and stays quiet when the inner sink runs
        // dry before the limit does.
        zel_CLimitingReadSink limited(sink, 100);
        uint8_t b[2];
        limited.Read(b, 2);
        // The first limit was used up exactly, so this sink starts at stream offset 4.
        EXPECT_EQ(b[0], 4);
    }
    uint32_t at = 0;
    StreamTell(m.h, &at);
    // Four bytes went through the first limit, two were read under the second, and its destructor
    // dropped the other ten.
    EXPECT_EQ(at, 16u);
}

TEST(Sinks, GlobalMemoryOwner) {
    zel_CGlobalMem empty;
    EXPECT_EQ(empty.Size(), 0u);
    empty.Resize(24); // an owner without a block gets one
    EXPECT_EQ(empty.Size(), 24u);
    // A marker byte, to show that copying carries the contents over and not just the size.
    GlobalBlockData(empty.Handle())[0] = 9;
    zel_CGlobalMem copy(empty);
    EXPECT_EQ(copy.Size(), 24u);
    EXPECT_EQ(GlobalBlockData(copy.Handle())[0], 9);
    // The copy has a block of its own, so two owners do not hold one handle.
    EXPECT_NE(copy.Handle(), empty.Handle());
    EXPECT_THROW(zel_CGlobalLock(nullptr, true), zel_XPlatformError);
}

// A packed DIB with the given header fields and a zeroed rest of size bytes.
KrvGlobal Dib(int w, int h, int bits, uint32_t used, size_t size) {
    // The caller owns the block and frees it with GlobalBlockFree.
    KrvGlobal b = GlobalBlockAlloc(size);
    uint8_t* p = GlobalBlockData(b);
    // Copies the value in the machine's own byte order, without needing an aligned address.
    auto put32 = [&](int at, uint32_t v) { std::memcpy(p + at, &v, 4); };
    // The size of the header itself; width, height, planes, bits per pixel and the used colour
    // count follow at offsets 4, 8, 12, 14 and 32.
    put32(0, 40);
    put32(4, uint32_t(w));
    put32(8, uint32_t(h));
    p[12] = 1;
    p[14] = uint8_t(bits);
    put32(32, used);
    return b;
}

TEST(PictureDib, SizeTable) {
    // Expected sizes are the 40-byte header, four bytes a palette colour, and rows rounded up to
    // four bytes. Ten pixels of 24 bits take 30 bytes, stored as 32; 33 pixels of 1 bit take 8. A
    // size of 0 means the fields are refused.
    struct Row {
        int w, h, bits;
        uint32_t used;
        // Kept in 64 bits, like the products of width, height and depth that the table tries.
        uint64_t size;
    } rows[] = {
        {10, 10, 24, 0, 40 + 10 * 32}, {10, -10, 24, 0, 40 + 10 * 32}, // top-down: |height|
        {1, 1, 8, 0, 40 + 1024 + 4}, // 8 bits with no used count: 256 colours
        {3, 2, 8, 16, 40 + 64 + 8},    {33, 1, 1, 0, 40 + 8 + 8},
        {5, 5, 32, 0, 40 + 100},       {0, 5, 24, 0, 0}, // no width
        {40000, 1, 24, 0, 0},                            // too wide
        {30000, 30000, 32, 0, 0},                        // above the size cap
    };
    for (const Row& r : rows)
        EXPECT_EQ(DibSizeFromFields(r.w, r.h, 1, r.bits, r.used), r.size)
            << r.w << "x" << r.h << "x" << r.bits;
}

TEST(PictureDib, ChunkRoundTripAndLength) {
    KrvGlobal dib = Dib(10, 10, 24, 0, 360);
    GlobalBlockData(dib)[100] = 0xAB;
    MemStream m;
    ASSERT_EQ(PictureWriteChunk(m.h, dib), 0);
    std::vector<uint8_t> bytes = m.Bytes();
    // The chunk header takes 8 bytes, and 12 bytes of tag, version and byte count stand before the
    // 360 of the bitmap.
    ASSERT_EQ(bytes.size(), 8u + 372);
    uint32_t length = 0, tag = 0;
    // The chunk's length and tag are read in the machine's order, while the body that follows
    // begins with its most significant byte.
    std::memcpy(&length, bytes.data(), 4);
    std::memcpy(&tag, bytes.data() + 4, 4);
    EXPECT_EQ(length, 372u);
    EXPECT_EQ(tag, 8002u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12),
              (std::vector<uint8_t>{0x20, 0x44, 0x49, 0x42}));

    // The reader expects the position behind the chunk header and is told the body's length, 372
    // without those 8 bytes.
    StreamSeek(m.h, 8, 0);
    KrvGlobal back = nullptr;
    ASSERT_EQ(PictureReadChunk(m.h, 372, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GlobalBlockSize(back), 360u);
    // Byte 100 lies beyond the 40-byte header, so this checks pixel data and not just the fields.
    EXPECT_EQ(GlobalBlockData(back)[100], 0xAB);
    GlobalBlockFree(back);
    GlobalBlockFree(dib);
}

// Bodies the reader passes over, and bodies whose numbers do not fit the bytes there.
TEST(PictureDib, BodiesSkippedAndDamaged) {
    // Builds the twelve leading bytes, most significant first, and then the given number of zero
    // bytes in place of a bitmap.
    auto body = [](uint32_t tag, uint32_t version, uint32_t count, size_t extra) {
        std::vector<uint8_t> b;
        for (uint32_t v : {tag, version, count})
            for (int k = 3; k >= 0; --k)
                b.push_back(uint8_t(v >> (8 * k)));
        b.resize(b.size() + extra);
        return b;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;
        bool image;
    } rows[] = {
        {"version 3", body(0x20444942, 3, 8, 8), 0, false},
        {"other tag", body(0x41424344, 2, 8, 8), 0, false},
        {"empty count", body(0x20444942, 2, 0, 0), 0, false},
        // Damaged bits are a notice: the picture stays, without its image.
        {"count past the chunk", body(0x20444942, 2, 400, 8), StatusDataLonger, false},
        {"header larger than its count", body(0x20444942, 2, 44, 44), StatusDataLonger, false},
        {"body shorter than its header", std::vector<uint8_t>{0x20, 0x44}, StatusDataLonger, false},
    };
    // The bitmap starts behind the twelve leading bytes, hence the base offset of 12. Its fields
    // are least significant byte first, unlike those in front. 100 rows of 300 bytes and the
    // header would need 30040 bytes, while the count says 44.
    rows[4].bytes[12] = 40;      // a 40-byte header
    rows[4].bytes[12 + 4] = 100; // 100 pixels wide: far more than 44 bytes
    rows[4].bytes[12 + 8] = 100;
    rows[4].bytes[12 + 12] = 1;
    rows[4].bytes[12 + 14] = 24;
    for (const Row& r : rows) {
        MemStream m;
        StreamWrite(m.h, r.bytes.data(), uint32_t(r.bytes.size()));
        const uint8_t tail[4] = {1, 2, 3, 4};
        StreamWrite(m.h, tail, 4); // the next chunk, which must not be read
        StreamSeek(m.h, 0, 0);
        KrvGlobal dib = nullptr;
        EXPECT_EQ(PictureReadChunk(m.h, uint32_t(r.bytes.size()), &dib), r.status) << r.what;
        EXPECT_EQ(dib != nullptr, r.image) << r.what;
        GlobalBlockFree(dib);
        uint32_t at = 0;
        StreamTell(m.h, &at);
        // The reader may stop short of the body's end, but it must not go beyond it into the tail.
        EXPECT_LE(at, r.bytes.size()) << r.what;
    }
}

// The chunk needs 380 bytes. The status tells where the room ran out: within the body for 100
// bytes, or already at the 8-byte chunk header for 4.
TEST(PictureDib, ChunkIntoFixedBuffers) {
    KrvGlobal dib = Dib(10, 10, 24, 0, 360);
    std::vector<uint8_t> buffer(100);
    StreamHandle h = 0;
    ASSERT_EQ(StreamOpenFixed(buffer.data(), 100, &h), 0);
    EXPECT_EQ(PictureWriteChunk(h, dib), StatusPlatformFailure); // the header fits, not the body
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    // Reuses the same buffer but offers just its first four bytes.
    ASSERT_EQ(StreamOpenFixed(buffer.data(), 4, &h), 0);
    EXPECT_EQ(PictureWriteChunk(h, dib), StatusBufferFull);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    GlobalBlockFree(dib);
}

} // namespace
