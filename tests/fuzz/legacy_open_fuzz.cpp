// Opening older sketch files from hostile bytes: the read ends with a status, a document exactly
// when it is not fatal, and a converted page is stored whole and read back as a current one.
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Opens a document from bytes; fills the document, none on a fatal status.
int Open(const void* data, uint32_t size, DocumentRecord** document) {
    StreamHandle h = 0;
    *document = nullptr;
    if (StreamOpenCopy(data, size, &h)) return StatusNoMemory;
    int copy = 0;
    char* message = nullptr;
    const int status = DocOpenStream(h, document, &copy, nullptr, &message, 0);
    MemFree(message);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    FuzzCheck(StatusIsFatal(status) == (*document == nullptr));
    FuzzCheck(CurrentSketch == nullptr);
    return status;
}

int ObjectCount(const DocumentRecord* document) {
    int n = 0;
    for (int i = 0; i < DocPageCount(document); ++i)
        for (ObjectRecord* o = DocPageAt(document, i)->firstObject; o; o = o->next)
            ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size > kFuzzInputLimit) return 0;
    DocumentRecord* document = nullptr;
    Open(data, uint32_t(size), &document);
    if (!document) return 0;
    StreamHandle out = 0;
    if (StreamOpenMemory(0, &out) == 0) {
        // What the conversion made is an ordinary document now: it saves whole, and opens
        // again without a notice and with every object.
        const int saved = DocWriteStream(out, document, 0);
        FuzzCheck(saved == StatusOk || saved == StatusNoMemory);
        StreamClose(out, nullptr);
        if (saved == StatusOk) {
            uint32_t length = 0;
            void* block = StreamTakeMemory(out, &length);
            DocumentRecord* again = nullptr;
            const int status = Open(block, length, &again);
            FuzzCheck(status == StatusOk || status == StatusNoMemory);
            FuzzCheck(!again || ObjectCount(again) == ObjectCount(document));
            DocFree(again);
            MemFree(block);
        }
        StreamDisposeMemory(out);
    }
    DocFree(document);
    return 0;
}
