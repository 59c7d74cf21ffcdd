// Pictures from the clipboard (Paste Picture): any image bytes another program puts there are
// decoded, converted to the packed bitmap of a picture object and drawn back, within their
// bounds.
#include "engine/core/sketch.h"
#include "engine/interaction/commands/clipboard.h"
#include "platform/qt/dib.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size < 1 || size > kFuzzInputLimit) return 0;
    const uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QImage image = QImage::fromData(bytes);
    // Huge claimed sizes are the decoder's to refuse; keep each run small.
    if (image.isNull() || qint64(image.width()) * image.height() > 1 << 20) return 0;
    const int depths[] = {0, 8, 24, 32};
    KrvGlobal dib = nullptr;
    if (PortBitmapToDib(&dib, depths[mode % 4], image, nullptr) == 0 && dib) {
        const QImage back = DibToImage(GlobalBlockData(dib), GlobalBlockSize(dib));
        if (back.size() != image.size()) std::abort();
        GlobalBlockFree(dib);
    }
    // The whole command, as the user runs it.
    SketchRecord* sketch = SketchCreate(0, nullptr);
    if (!sketch) return 0;
    SketchRecord* previous = SketchSetCurrent(sketch);
    sketch->visibleRect = {0, 0, 640, 480};
    auto* mime = new QMimeData;
    mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);
    PortClipboardReport();
    ClipboardPaste();
    if (CurrentSketch != sketch) std::abort();
    SketchSetCurrent(nullptr);
    SketchDestroy(sketch);
    SketchSetCurrent(previous);
    return 0;
}
