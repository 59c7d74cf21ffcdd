/*
 * Exercises streams over files, growing memory, fixed buffers and a null sink, with raw bytes and
 * with chunks, which are an 8-byte header (little-endian length, then tag) and a body. A typical
 * test opens a handle, moves data and closes it; a memory stream then still holds its bytes until
 * they are taken or disposed of. The first error sticks to its stream: later calls repeat it and
 * close returns it, except end of data, which close reports as success. Odd bodies are padded in
 * files only, and many expected sizes depend on that.
 */
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "tests/core/stream_test_util.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace {

class StreamTest : public ::testing::Test {
protected:
    StreamTableScope table;
    TempFolder dir;
};

TEST_F(StreamTest, OddChunkIsPaddedInFilesOnly) {
    const char data[5] = {'a', 'b', 'c', 'd', 'e'};
    std::string path = dir.File("odd.bin");
    StreamHandle f;
    ASSERT_EQ(StreamOpenWrite(path.c_str(), &f), 0);
    ASSERT_EQ(StreamWriteChunk(f, 5, 77, data), 0);
    ASSERT_EQ(StreamClose(f, nullptr), 0);
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // 8 header bytes, 5 of body and 1 of padding make 14; the memory stream below stops at 13.
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(bytes[0], 5); // the header says 5, not 6
    EXPECT_EQ(bytes[4], 77);
    EXPECT_EQ(bytes[13], 0); // the pad byte

    StreamHandle m;
    ASSERT_EQ(StreamOpenMemory(0, &m), 0);
    ASSERT_EQ(StreamWriteChunk(m, 5, 77, data), 0);
    uint32_t size = 0;
    StreamSize(m, &size);
    EXPECT_EQ(size, 13u);
    StreamClose(m, nullptr);
    uint32_t len = 0;
    // Taking comes after closing. The block then belongs to the caller, who frees it with MemFree.
    void* block = StreamTakeMemory(m, &len);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(len, 13u);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(block) + 8, data, 5), 0);
    MemFree(block);

    // Reading back from the file walks over the pad byte to the next chunk.
    StreamHandle r;
    ASSERT_EQ(StreamOpenRead(path.c_str(), &r), 0);
    uint32_t tag = 0, length = 0;
    const uint8_t* p = nullptr;
    ASSERT_EQ(StreamReadChunk(r, &tag, &length, &p), 0);
    EXPECT_EQ(tag, 77u);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::memcmp(p, data, 5), 0);
    // Tag 0 means there is no further chunk. Had the read stopped before the pad byte, one stray
    // byte would still lie ahead.
    EXPECT_EQ(StreamPeekChunkTag(r), 0u);
    EXPECT_EQ(StreamClose(r, nullptr), 0);
}

TEST_F(StreamTest, KeptFileStaysOpenAndIsPadded) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("xy", f); // the stream starts where the file stands
    StreamHandle h;
    ASSERT_EQ(StreamOpenKeptFile(f, &h), 0);
    ASSERT_EQ(StreamWriteChunk(h, 3, 12, "abc"), 0);
    StreamStats stats;
    ASSERT_EQ(StreamClose(h, &stats), 0);
    // The statistics count the padded length: a 3-byte body is recorded as 4.
    EXPECT_EQ(stats.largestChunk, 4u);
    EXPECT_EQ(std::ftell(f), 2 + 8 + 4); // still open, padded
    // Back to 2 and not to 0: a kept file is read from its present position, and the chunk begins
    // after "xy".
    std::fseek(f, 2, SEEK_SET);
    ASSERT_EQ(StreamOpenKeptFile(f, &h), 0);
    uint32_t tag, length;
    const uint8_t* p;
    ASSERT_EQ(StreamReadChunk(h, &tag, &length, &p), 0);
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    EXPECT_EQ(StreamReadChunk(h, &tag, &length, &p), StatusEndOfData);
    EXPECT_EQ(StreamClose(h, nullptr), 0);
    // Closing the stream leaves the FILE to its owner, so the test closes it itself.
    std::fclose(f);
}

TEST_F(StreamTest, FixedSizeChunkReads) {
    // Each case sets a body length against a buffer capacity. A body of 20 in 28 is short and
    // gives 3, a body of 40 is cut to the first 28 bytes and gives 4, and an empty body counts as
    // success although it fills nothing.
    struct Case {
        uint32_t length, capacity;
        int status;
    } cases[] = {{28, 28, 0}, {20, 28, 3}, {0, 28, 0}, {40, 28, 4}, {7, 8, 0}};
    for (const Case& c : cases) {
        for (bool file : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.length << "/" << c.capacity << " file " << file);
            std::string path = dir.File("fixed.bin");
            StreamHandle w;
            ASSERT_EQ(file ? StreamOpenWrite(path.c_str(), &w) : StreamOpenMemory(0, &w), 0);
            std::vector<uint8_t> body(c.length);
            for (uint32_t i = 0; i < c.length; ++i)
                body[i] = uint8_t(i + 1);
            ASSERT_EQ(StreamWriteChunk(w, c.length, 900, body.data()), 0);
            // A second chunk follows so that the test can tell where the fixed read left the
            // stream. After the 40-byte case it must have passed the 12 bytes that did not fit.
            const uint8_t next = 0x5A;
            ASSERT_EQ(StreamWriteChunk(w, 1, 901, &next), 0);
            StreamClose(w, nullptr);
            StreamHandle r = w;
            void* block = nullptr;
            if (file) {
                ASSERT_EQ(StreamOpenRead(path.c_str(), &r), 0);
            } else {
                uint32_t len;
                // The written block passes from one stream to the next: taken from the writer,
                // then adopted by the reader, whose StreamDisposeMemory frees it at the end.
                block = StreamTakeMemory(w, &len);
                ASSERT_EQ(StreamOpenAdopt(block, len, &r), 0);
            }
            uint8_t buf[28];
            // The bodies hold 1 to 40 at most, so a byte that was not copied shows up as 0xEE.
            std::memset(buf, 0xEE, sizeof buf);
            uint32_t tag = 0, length = 0;
            int st = StreamReadChunkFixed(r, &tag, &length, buf, c.capacity);
            int expected = c.status;
            // In a file the 7-byte chunk occupies 8 bytes and fills the buffer; in memory it is
            // short.
            if (!file && c.length == 7) expected = 3;
            EXPECT_EQ(st, expected);
            // Tag and length are given even when the status is 3 or 4, and the length is the one
            // in the header, not the number of bytes copied.
            EXPECT_EQ(tag, 900u);
            EXPECT_EQ(length, c.length);
            uint32_t copied = std::min(c.length, c.capacity);
            for (uint32_t i = 0; i < copied; ++i)
                ASSERT_EQ(buf[i], uint8_t(i + 1));
            const uint8_t* p = nullptr;
            ASSERT_EQ(StreamReadChunk(r, &tag, &length, &p), 0); // stands at the next chunk
            EXPECT_EQ(tag, 901u);
            EXPECT_EQ(p[0], 0x5A);
            StreamClose(r, nullptr);
            if (!file) StreamDisposeMemory(r);
        }
    }
}

TEST_F(StreamTest, PeekAtTheEndSticksEndOfDataAndCloseReportsSuccess) {
    std::string path = dir.File("end.bin");
    StreamHandle w;
    ASSERT_EQ(StreamOpenWrite(path.c_str(), &w), 0);
    // An empty chunk is a bare header. Reading it succeeds and gives a null data pointer.
    ASSERT_EQ(StreamWriteChunk(w, 0, 20001, nullptr), 0);
    ASSERT_EQ(StreamClose(w, nullptr), 0);
    StreamHandle r;
    ASSERT_EQ(StreamOpenRead(path.c_str(), &r), 0);
    EXPECT_EQ(StreamPeekChunkTag(r), 20001u);
    EXPECT_EQ(StreamPeekChunkTag(r), 20001u); // the peek did not move the stream
    uint32_t tag, length;
    const uint8_t* p;
    ASSERT_EQ(StreamReadChunk(r, &tag, &length, &p), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(StreamPeekChunkTag(r), 0u);
    EXPECT_EQ(StreamReadChunk(r, &tag, &length, &p), StatusEndOfData);
    uint8_t b;
    EXPECT_EQ(StreamRead(r, &b, 1), StatusEndOfData);
    // Offset 0 is a valid place, yet the seek fails too: once end of data has stuck, not even
    // going back clears it.
    EXPECT_EQ(StreamSeek(r, 0, 0), StatusEndOfData);
    StreamStats stats;
    EXPECT_EQ(StreamClose(r, &stats), 0);
    // Close returns 0, so a caller who wants to know that the end was hit has to look in the
    // statistics.
    EXPECT_EQ(stats.error, StatusEndOfData);
}

TEST_F(StreamTest, FullFixedBufferErrorSticks) {
    uint8_t buf[10];
    StreamHandle h;
    ASSERT_EQ(StreamOpenFixed(buf, sizeof buf, &h), 0);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(StreamWrite(h, data, 8), 0);
    // 8 of the 10 bytes are used, so 3 more do not fit.
    EXPECT_EQ(StreamWrite(h, data, 3), StatusBufferFull);
    uint32_t pos = 0;
    StreamTell(h, &pos);
    EXPECT_EQ(pos, 8u); // a failed write leaves the position where it began
    // One byte would fit in the 2 that remain; it is refused because the earlier error sticks.
    EXPECT_EQ(StreamWrite(h, data, 1), StatusBufferFull);
    EXPECT_EQ(StreamRead(h, buf, 1), StatusBufferFull);
    EXPECT_EQ(StreamWriteChunk(h, 0, 1, nullptr), StatusBufferFull);
    EXPECT_EQ(StreamPeekChunkTag(h), 0u);
    EXPECT_EQ(StreamClose(h, nullptr), StatusBufferFull);
    // Starts at 9 to show that a refused take sets the length to 0.
    uint32_t len = 9;
    EXPECT_EQ(StreamTakeMemory(h, &len), nullptr); // the failed data is not handed out
    EXPECT_EQ(len, 0u);
    StreamDisposeMemory(h);
}

TEST_F(StreamTest, TakeMemoryGivesTheWrittenBytesAndReleasesTheSlot) {
    StreamHandle h;
    ASSERT_EQ(StreamOpenMemory(0, &h), 0);
    ASSERT_EQ(StreamWrite(h, "0123456789", 10), 0);
    EXPECT_EQ(StreamClose(h, nullptr), 0);
    // Two states follow each other here: after close the handle is still known and answers
    // StatusStreamClosed, and only taking the memory gives up the slot, after which it answers
    // StatusBadStream.
    uint8_t b;
    EXPECT_EQ(StreamRead(h, &b, 1), StatusStreamClosed); // closed but held
    uint32_t len = 0;
    void* block = StreamTakeMemory(h, &len);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    MemFree(block);
    EXPECT_EQ(StreamGetError(h), StatusBadStream); // the slot is free again
    StreamHandle again;
    ASSERT_EQ(StreamOpenNull(&again), 0);
    EXPECT_EQ(again, h); // and the hint came back to it
    StreamClose(again, nullptr);
    StreamDisposeMemory(again);
}

TEST_F(StreamTest, LongWriteOfRandomPiecesReadsBackEqual) {
    // The fixed seed gives the same pieces on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::vector<uint8_t> expect;
    std::vector<uint8_t> piece;
    StreamHandle mem, file, null;
    std::string path = dir.File("long.bin");
    // Starting at 16 bytes and ending above 3 MB forces the memory block to grow again and again.
    ASSERT_EQ(StreamOpenMemory(16, &mem), 0);
    ASSERT_EQ(StreamOpenWrite(path.c_str(), &file), 0);
    ASSERT_EQ(StreamOpenNull(&null), 0);
    while (expect.size() < (3u << 20)) {
        // About one piece in three may reach 69999 bytes and the others stay below 300, so writes
        // fall both inside and across buffer edges. A length of 0 can occur and must succeed.
        size_t n = rng() % 3 == 0 ? rng() % 70000 : rng() % 300;
        piece.resize(n);
        for (auto& b : piece)
            b = uint8_t(rng());
        ASSERT_EQ(StreamWrite(mem, piece.data(), uint32_t(n)), 0);
        ASSERT_EQ(StreamWrite(file, piece.data(), uint32_t(n)), 0);
        ASSERT_EQ(StreamWrite(null, piece.data(), uint32_t(n)), 0);
        expect.insert(expect.end(), piece.begin(), piece.end());
    }
    StreamStats stats;
    ASSERT_EQ(StreamClose(null, &stats), 0);
    // The null stream keeps no bytes but still counts them, so it can measure the size of an
    // output.
    EXPECT_EQ(stats.extent, expect.size());
    StreamDisposeMemory(null);
    ASSERT_EQ(StreamClose(file, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(path), expect);

    // Read back in pieces of other sizes, then take the whole as one block.
    ASSERT_EQ(StreamSeek(mem, 0, 0), 0);
    std::vector<uint8_t> got(expect.size());
    size_t at = 0;
    while (at < got.size()) {
        // At least 1, so that the loop moves on, and at most what is left, so that no read runs
        // past the end and makes the error stick.
        size_t n = std::min<size_t>(got.size() - at, rng() % 50000 + 1);
        ASSERT_EQ(StreamRead(mem, got.data() + at, uint32_t(n)), 0) << at;
        at += n;
    }
    EXPECT_EQ(got, expect);
    uint8_t extra;
    EXPECT_EQ(StreamRead(mem, &extra, 1), StatusEndOfData); // stops at the extent
    StreamClose(mem, nullptr);
    uint32_t len = 0;
    // The end of data that stuck above does not block the take, while a full buffer does: the
    // written bytes are all there.
    void* block = StreamTakeMemory(mem, &len);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(len, expect.size());
    EXPECT_EQ(std::memcmp(block, expect.data(), len), 0);
    MemFree(block);
}

TEST_F(StreamTest, MemoryReadsStopAtTheWrittenExtent) {
    StreamHandle h;
    ASSERT_EQ(StreamOpenMemory(0, &h), 0); // a 2048-byte first block
    ASSERT_EQ(StreamWrite(h, "abc", 3), 0);
    ASSERT_EQ(StreamSeek(h, 0, 0), 0);
    // Three bytes were written and four are asked for. The read fails as a whole; it does not
    // report a shorter success.
    uint8_t buf[4];
    EXPECT_EQ(StreamRead(h, buf, 4), StatusEndOfData); // the zeroed slack is not data
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
}

TEST_F(StreamTest, HostileChunkLengthsFailWithoutAllocating) {
    // The body really has 8 bytes, so 9 is the smallest length that lies. The largest ones would
    // wrap in 32 bits once the header is added: 0xFFFFFFFF + 8 comes out as 7 and would seem to
    // fit.
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFFEu, 70000u, 9u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> image;
        AppendChunk(image, 5, {1, 2, 3, 4, 5, 6, 7, 8});
        // Overwrites the length field at the start of the header, lowest byte first; tag and body
        // stay as they were.
        image[0] = uint8_t(length);
        image[1] = uint8_t(length >> 8);
        image[2] = uint8_t(length >> 16);
        image[3] = uint8_t(length >> 24);
        std::string path = dir.File("hostile.bin");
        WriteFileBytes(path, image);
        StreamHandle m, f;
        ASSERT_EQ(StreamOpenCopy(image.data(), uint32_t(image.size()), &m), 0);
        ASSERT_EQ(StreamOpenRead(path.c_str(), &f), 0);
        for (StreamHandle h : {m, f}) {
            uint32_t tag, len;
            // Starts as a non-null value, so the null found afterwards shows that the failed call
            // cleared it.
            void* block = reinterpret_cast<void*>(1);
            EXPECT_EQ(StreamReadChunkAlloc(h, &tag, &len, &block, 0), StatusEndOfData);
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(StreamClose(h, nullptr), 0);
        }
        StreamDisposeMemory(m);
        // The first stream has end of data stuck to it, so the other way of reading needs a fresh
        // one.
        ASSERT_EQ(StreamOpenCopy(image.data(), uint32_t(image.size()), &m), 0);
        const uint8_t* p;
        uint32_t tag, len;
        EXPECT_EQ(StreamReadChunk(m, &tag, &len, &p), StatusEndOfData);
        StreamClose(m, nullptr);
        StreamDisposeMemory(m);
    }
    // The padded length is a 64-bit value; in 32 bits, rounding 0xFFFFFFFF up to even would give
    // 0.
    EXPECT_EQ(StreamPaddedLength(StreamKindFile, 0xFFFFFFFFu), 0x100000000ull);
}

TEST_F(StreamTest, SkipAndCopyChunkRuns) {
    std::vector<uint8_t> image;
    // The image is unpadded, as in memory: the chunks take 11, 9, 10 and 9 bytes.
    AppendChunk(image, 1000, {1, 2, 3});
    AppendChunk(image, 1001, {4});
    AppendChunk(image, 1003, {5, 6});
    AppendChunk(image, 1010, {7});
    void* block;
    uint32_t len;
    // The run may begin with tag 999 or 1000 and ends with 1003 or 2000. The closing chunk is part
    // of the copy, so 11 + 9 + 10 bytes come out and chunk 1010 stays behind.
    ASSERT_EQ(StreamCopyChunkRun(image.data(), uint32_t(image.size()), &block, &len, 999, 1000,
                                 1003, 2000),
              0);
    EXPECT_EQ(len, 11u + 9u + 10u);
    EXPECT_EQ(std::memcmp(block, image.data(), len), 0);
    MemFree(block);
    EXPECT_EQ(StreamCopyChunkRun(image.data(), uint32_t(image.size()), &block, &len, 1, 2, 1003, 0),
              StatusDamaged); // wrong first tag
    // An end tag that never comes, or a length running past the image, is damage.
    EXPECT_EQ(
        StreamCopyChunkRun(image.data(), uint32_t(image.size()), &block, &len, 1000, 0, 4444, 0),
        StatusDamaged);
    // 15 bytes hold the whole first chunk and 4 bytes of the next one's 8-byte header.
    EXPECT_EQ(StreamCopyChunkRun(image.data(), 15, &block, &len, 1000, 0, 1001, 0), StatusDamaged);

    // Skipping odd chunks in a file steps over their pad bytes.
    std::string path = dir.File("skip.bin");
    StreamHandle w;
    ASSERT_EQ(StreamOpenWrite(path.c_str(), &w), 0);
    StreamWriteChunk(w, 3, 1, "abc");
    StreamWriteChunk(w, 1, 2, "d");
    StreamWriteChunk(w, 2, 3, "ef");
    ASSERT_EQ(StreamClose(w, nullptr), 0);
    StreamHandle r;
    ASSERT_EQ(StreamOpenRead(path.c_str(), &r), 0);
    uint32_t tag;
    const uint8_t* p;
    StreamReadChunk(r, &tag, &len, &p);
    // With false, a count of 2 leaves the stream before chunk 3, one chunk on from where it stood.
    // With true, a count of 1 passes chunk 3 and reaches the end.
    ASSERT_EQ(StreamSkipChunks(r, 2, false), 0);
    EXPECT_EQ(StreamPeekChunkTag(r), 3u);
    ASSERT_EQ(StreamSkipChunks(r, 1, true), 0);
    EXPECT_EQ(StreamPeekChunkTag(r), 0u);
    StreamClose(r, nullptr);
}

TEST_F(StreamTest, ReadAllCopiesTheWholeStreamAndKeepsThePosition) {
    StreamHandle h;
    ASSERT_EQ(StreamOpenMemory(4, &h), 0);
    ASSERT_EQ(StreamWrite(h, "hello world", 11), 0);
    // Position 3 must outlast both calls below: the read after them gives index 3 of "hello
    // world", an 'l'.
    ASSERT_EQ(StreamSeek(h, 3, 0), 0);
    char small[8], big[16];
    uint32_t len = 0;
    // 8 bytes cannot hold 11. This error does not stick, since the next call on the same stream
    // succeeds.
    EXPECT_EQ(StreamReadAll(h, small, sizeof small, &len), StatusBufferTooSmall);
    EXPECT_EQ(StreamReadAll(h, big, sizeof big, &len), 0);
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(std::memcmp(big, "hello world", 11), 0);
    char c;
    ASSERT_EQ(StreamRead(h, &c, 1), 0);
    EXPECT_EQ(c, 'l');
    EXPECT_EQ(StreamSeek(h, 12, 0), StatusEndOfData); // past the known extent
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
}

int gInjectedErrno = 0;
FileOp gInjectedOp = FileOpOpenRead;
// Gives the chosen error for each matching operation for as long as the hook is set; the other
// operations get 0, meaning no fault.
int InjectOnce(FileOp op) { return op == gInjectedOp ? gInjectedErrno : 0; }

TEST_F(StreamTest, FileErrorsMapToStatusCodes) {
    StreamHandle h;
    EXPECT_EQ(StreamOpenRead(dir.File("missing.bin").c_str(), &h), StatusNotFound);
    // A failed open sets the handle to 0.
    EXPECT_EQ(h, 0);
    // Different errors may share a status: a full disk and a used-up quota both give 24.
    struct Case {
        int error, status;
    } cases[] = {{ENOENT, 21}, {EBADF, 23},  {EACCES, 19}, {EEXIST, 26}, {EINVAL, 29},
                 {EMFILE, 25}, {ENOSPC, 24}, {EDQUOT, 24}, {EIO, 28},    {EISDIR, 28}};
    for (const Case& c : cases) {
        gInjectedOp = FileOpOpenWrite;
        gInjectedErrno = c.error;
        FileSetFaultHook(InjectOnce);
        EXPECT_EQ(StreamOpenWrite(dir.File("x.bin").c_str(), &h), c.status) << c.error;
        FileSetFaultHook(nullptr);
    }
    EXPECT_EQ(FileErrorFromErrno(EINVAL), 27); // 29 only where a name is involved

    // Only regular files are read: a folder, a named pipe (whose open would wait for a
    // writer) and a device are refused at once.
    const std::string fifo = dir.File("pipe.krv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.path.string(), fifo, std::string("/dev/null")}) {
        // The open runs on its own thread so that a wait can be noticed. A future from std::async
        // waits for its thread in get and in its destructor, so a blocked open has to be let go
        // before the test can continue.
        auto open = std::async(std::launch::async, [&] {
            StreamHandle r = 0;
            return StreamOpenRead(path.c_str(), &r);
        });
        if (open.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << path << " blocked the open";
            std::fclose(std::fopen(fifo.c_str(), "wb")); // lets a blocked reader go
        }
        EXPECT_EQ(open.get(), StatusNotRegularFile) << path;
    }
    // Files of /proc and /sys look like files but are the system's tables; some wait for ever
    // when read. They are no documents and are not read at all.
    for (const char* path : {"/proc/kmsg", "/proc/self/status", "/proc/kcore",
                             "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        // Not every system has all of these paths; an absent one would give a different status.
        if (!std::filesystem::exists(path)) continue;
        auto open = std::async(std::launch::async, [path] {
            StreamHandle r = 0;
            return StreamOpenRead(path, &r);
        });
        if (open.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "opening %s blocked\n", path);
            // Leaving the scope normally would wait for the thread in the future's destructor.
            // _Exit ends the process without running destructors.
            std::_Exit(1); // nothing can wake that reader
        }
        EXPECT_EQ(open.get(), StatusNotRegularFile) << path;
    }
    // An empty file of a real folder is read, and ends at once.
    std::fclose(std::fopen(dir.File("empty.krv").c_str(), "wb"));
    // The end is reported by the open itself, before any read.
    EXPECT_EQ(StreamOpenRead(dir.File("empty.krv").c_str(), &h), StatusEndOfData);
    // The system's folders take no new files: that is a locked folder, not a missing one.
    char temp[260];
    EXPECT_EQ(StreamOpenWriteByName("/proc/Figure.krv", temp, &h), StatusAccessDenied);
    EXPECT_EQ(StreamOpenWriteByName("/proc/no-such-folder/Figure.krv", temp, &h), StatusNotFound);

    // A failing write sticks, and the stream seeks back to where the write began.
    ASSERT_EQ(StreamOpenWrite(dir.File("w.bin").c_str(), &h), 0);
    ASSERT_EQ(StreamWrite(h, "abcd", 4), 0);
    gInjectedOp = FileOpWrite;
    gInjectedErrno = ENOSPC;
    FileSetFaultHook(InjectOnce);
    EXPECT_EQ(StreamWriteChunk(h, 2, 9, "xy"), StatusDiskFull);
    FileSetFaultHook(nullptr);
    // The hook is off by now, so this status comes from the stream's stored error and not from a
    // new failure.
    EXPECT_EQ(StreamWrite(h, "e", 1), StatusDiskFull);
    EXPECT_EQ(StreamClose(h, nullptr), StatusDiskFull);
}

} // namespace

namespace {

// Reads four bytes, lowest first; at + 3 must lie inside the vector. Each byte is widened before
// its shift, because 0x80 or more moved up by 24 would reach the sign bit of an int.
uint32_t LeU32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// A file read as the document reader reads it: random pieces, seeks back and forward across
// window edges, peeks and chunk skips; every byte is the file's and the end is where it was.
TEST_F(StreamTest, FileReadsWithSeeksAndPeeksGiveTheFilesBytes) {
    std::mt19937 rng(777);
    std::vector<uint8_t> bytes;
    while (bytes.size() < 300000) {
        // One body in three may be up to 89999 bytes long and the others stay below 40, empty ones
        // included.
        std::vector<uint8_t> data(rng() % 3 == 0 ? rng() % 90000 : rng() % 40);
        for (auto& b : data)
            b = uint8_t(rng());
        // The last argument pads odd bodies, so the image has the layout a file stream expects.
        AppendChunk(bytes, uint32_t(rng()), data, true);
    }
    std::string path = dir.File("chunks.bin");
    WriteFileBytes(path, bytes);
    StreamHandle h;
    ASSERT_EQ(StreamOpenRead(path.c_str(), &h), 0);
    uint32_t size = 0;
    ASSERT_EQ(StreamSize(h, &size), 0);
    EXPECT_EQ(size, bytes.size());

    // Chunk by chunk with a peek before each, as the readers walk a document.
    size_t at = 0, chunks = 0;
    while (at < bytes.size()) {
        uint32_t expectTag = LeU32(bytes, at + 4), expectLength = LeU32(bytes, at);
        ASSERT_EQ(StreamPeekChunkTag(h), expectTag) << at;
        uint32_t tag = 0, length = 0;
        const uint8_t* data = nullptr;
        // Chunks are skipped and read in turn, and the position check below holds both ways to the
        // same step.
        if (chunks++ % 2) {
            ASSERT_EQ(StreamSkipChunks(h, 1, true), 0);
        } else {
            ASSERT_EQ(StreamReadChunk(h, &tag, &length, &data), 0) << at;
            EXPECT_EQ(tag, expectTag);
            ASSERT_EQ(length, expectLength);
            // An empty chunk gives a null pointer, which must not go to memcmp.
            if (length) {
                EXPECT_EQ(std::memcmp(data, bytes.data() + at + 8, length), 0) << at;
            }
        }
        // The body is rounded up to even and the header added: a length of 5 gives 8 + 6 = 14, a
        // length of 6 gives 14 as well.
        at += 8 + ((expectLength + 1) & ~1u);
        uint32_t position = 0;
        ASSERT_EQ(StreamTell(h, &position), 0);
        ASSERT_EQ(position, at);
    }
    // Random seeks and reads of every size, some straddling the end of a window.
    for (int i = 0; i < 400; ++i) {
        uint32_t from = uint32_t(rng() % bytes.size());
        // Cut to what is left in the file. A single read past the end would stick and fail all the
        // rounds after it.
        uint32_t n = std::min<uint32_t>(uint32_t(bytes.size() - from),
                                        i % 7 == 0 ? rng() % 200000 : rng() % 100);
        ASSERT_EQ(StreamSeek(h, int32_t(from), 0), 0);
        std::vector<uint8_t> got(n);
        ASSERT_EQ(StreamRead(h, got.data(), n), 0) << from << " " << n;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + from)) << from << " " << n;
    }
    uint32_t length = 0;
    // Taken from a file stream that is still open, this gives the whole file from its start,
    // wherever the last read ended, and the stream stays usable for the seek below.
    void* whole = StreamTakeMemory(h, &length);
    ASSERT_EQ(length, bytes.size());
    EXPECT_EQ(std::memcmp(whole, bytes.data(), length), 0);
    MemFree(whole);

    // Past the end: 22, and it sticks.
    ASSERT_EQ(StreamSeek(h, int32_t(bytes.size() - 3), 0), 0);
    // Three bytes remain before the end, one fewer than the buffer asks for.
    uint8_t four[4];
    EXPECT_EQ(StreamRead(h, four, 4), StatusEndOfData);
    EXPECT_EQ(StreamRead(h, four, 1), StatusEndOfData);
    EXPECT_EQ(StreamClose(h, nullptr), 0);
}

TEST_F(StreamTest, AFailingFileReadIsReportedAndSticks) {
    std::vector<uint8_t> bytes(1000, 7);
    std::string path = dir.File("fails.bin");
    WriteFileBytes(path, bytes);
    StreamHandle h;
    ASSERT_EQ(StreamOpenRead(path.c_str(), &h), 0);
    // Set after the open, so that opening succeeds and the fault strikes at the read.
    FileSetFaultHook([](FileOp op) { return op == FileOpRead ? EIO : 0; });
    uint8_t b[10];
    EXPECT_EQ(StreamRead(h, b, sizeof b), StatusSystemError);
    FileSetFaultHook(nullptr);
    EXPECT_EQ(StreamRead(h, b, sizeof b), StatusSystemError);
    // Unlike end of data, a system error is passed on by close.
    EXPECT_EQ(StreamClose(h, nullptr), StatusSystemError);
}

} // namespace
