// Opening documents from hostile bytes: every input must end with a status code, a document
// exactly when the status is not fatal, and nothing left allocated or current afterwards.
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/objects/objects_register.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size > kFuzzInputLimit) return 0;
    StreamHandle h = 0;
    if (StreamOpenCopy(data, uint32_t(size), &h)) return 0;
    for (int toolOnly = 0; toolOnly <= 1; ++toolOnly) {
        StreamSeek(h, 0, 0);
        DocumentRecord* document = nullptr;
        int copy = 0;
        char* message = nullptr;
        int status = DocOpenStream(h, &document, &copy, nullptr, &message, toolOnly);
        FuzzCheck(StatusIsFatal(status) == (document == nullptr));
        if (document) {
            FuzzCheck(toolOnly || DocPageCount(document) == 0 || document->currentPage != nullptr);
            // What was read can be written again.
            StreamHandle out = 0;
            if (!StreamOpenNull(&out)) {
                DocWriteStream(out, document, 0);
                StreamClose(out, nullptr);
                StreamDisposeMemory(out);
            }
        }
        MemFree(message);
        DocFree(document);
        FuzzCheck(CurrentSketch == nullptr);
        // A failed read sticks to the stream: start the second pass on a fresh one.
        StreamClose(h, nullptr);
        StreamDisposeMemory(h);
        if (StreamOpenCopy(data, uint32_t(size), &h)) return 0;
    }
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    return 0;
}
