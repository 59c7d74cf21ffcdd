// Chunk reading over hostile bytes: every reader of the stream and field layers on a memory
// stream and on a file stream (padded chunks) over the same data.
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads chunks in the ways the formats do until the stream holds an error.
void ReadAll(StreamHandle h, uint8_t mode) {
    for (int i = 0; i < 256; ++i) {
        uint32_t tag = StreamPeekChunkTag(h);
        if (tag == 0 && StreamGetError(h) != 0) break;
        uint32_t length = 0;
        int st;
        switch ((mode + i) % 5) {
        case 0: {
            const uint8_t* data = nullptr;
            st = StreamReadChunk(h, &tag, &length, &data);
            if (!st && length) {
                FuzzCheck(data != nullptr);
                volatile uint8_t sink = data[length - 1];
                (void)sink;
                BlockHeaderParse(data, length, 0x54455854, nullptr, nullptr, nullptr, nullptr);
            }
            break;
        }
        case 1: {
            uint8_t buffer[64];
            st = StreamReadChunkFixed(h, &tag, &length, buffer, (mode * 7u + i) % 65);
            if (st == 3 || st == 4) st = 0;
            break;
        }
        case 2: {
            void* block = nullptr;
            st = StreamReadChunkAlloc(h, &tag, &length, &block, 0);
            MemFree(block);
            break;
        }
        case 3: {
            void* block = nullptr;
            uint32_t n = 0;
            st = DocReadChunkAlloc(StringRecordSerialize, nullptr, &block, h, tag, &n);
            if (block) FuzzCheck(std::memchr(block, 0, n) != nullptr);
            MemFree(block);
            if (st == 35 || st == 4 || st == 3) st = 0;
            break;
        }
        default:
            st = StreamSkipChunks(h, 1, true);
            break;
        }
        if (st) break;
    }
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size > kFuzzInputLimit) return 0;
    uint8_t mode = size ? data[0] : 0;

    StreamHandle h;
    if (StreamOpenCopy(data, uint32_t(size), &h) == 0) ReadAll(h, mode);

    void* run = nullptr;
    uint32_t runLength = 0;
    if (StreamCopyChunkRun(data, uint32_t(size), &run, &runLength, 1000, 1002, 1999, 903) == 0)
        FuzzCheck(runLength <= size && std::memcmp(run, data, runLength) == 0);
    MemFree(run);

    // The same bytes as a file, where chunks are padded to even lengths.
    if (FILE* f = std::tmpfile()) {
        if (size) std::fwrite(data, 1, size, f);
        std::rewind(f);
        if (StreamOpenKeptFile(f, &h) == 0) ReadAll(h, uint8_t(mode + 1));
        std::fclose(f);
    }
    return 0;
}
