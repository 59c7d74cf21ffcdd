#pragma once
// Writing into memory streams and taking the bytes out, for tests and benchmarks that compare
// or read back what the engine writes.
#include "engine/core/memory.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/stream.h"

#include <cstdint>
#include <vector>

namespace testsupport {

// Closes a memory stream and gives its bytes; the stream is gone afterwards.
inline std::vector<uint8_t> TakeStreamBytes(StreamHandle h) {
    StreamClose(h, nullptr);
    uint32_t length = 0;
    void* block = StreamTakeMemory(h, &length);
    std::vector<uint8_t> out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    MemFree(block);
    StreamDisposeMemory(h);
    return out;
}

// The bytes write puts into a new memory stream, with the status it answers (the stream's own
// when it cannot open).
template <typename Fn> std::vector<uint8_t> WriteMemory(Fn&& write, int* status) {
    StreamHandle h = 0;
    *status = StreamOpenMemory(0, &h);
    if (*status) return {};
    *status = write(h);
    return TakeStreamBytes(h);
}

// The page stream of a sketch as a document holds it.
inline std::vector<uint8_t> SketchBytes(SketchRecord* sketch, int* status) {
    return WriteMemory(
        [&](StreamHandle h) { return DocWriteSketchEx(h, sketch, false, false, nullptr); }, status);
}

} // namespace testsupport
