// Pasting script blocks from hostile bytes, as any program may put them on the clipboard: the
// block's header check, the tool stream read and the merge into a sketch must end with a status,
// leave no sketch current but the target and free what they made.
#include "engine/core/memory.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/interaction/commands/clipboard.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size > kFuzzInputLimit) return 0;
    SketchRecord* sketch = SketchCreate(0, nullptr);
    if (!sketch) return 0;
    SketchRecord* previous = SketchSetCurrent(sketch);
    sketch->visibleRect = {0, 0, 640, 480};
    // The stream alone, then the whole block through the clipboard.
    void* block = MemAlloc(size ? size : 1, 0);
    if (block) {
        if (size) std::memcpy(block, data, size);
        const ShortRect bounds{0, 0, 100, 100};
        SketchPasteStream(block, uint32_t(size), &bounds);
        FuzzCheck(CurrentSketch == sketch);
    }
    auto* mime = new QMimeData;
    mime->setData("application/x-KRV400ScriptFormat",
                  QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QGuiApplication::clipboard()->setMimeData(mime);
    PortClipboardReport();
    ClipboardPaste();
    FuzzCheck(CurrentSketch == sketch);
    SketchSetCurrent(nullptr);
    SketchDestroy(sketch);
    SketchSetCurrent(previous);
    return 0;
}
