// Text from the clipboard pasted into a caption being edited: plain text and the formatted-text
// format, as any program may put them there, are read from the clipboard by the port and pasted
// by the caption editor, whose tree then still writes and measures.
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/mfs/mfs_editor.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "platform/qt/port_text_device.h"
#include "tests/support/engine_env.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void OnFinish(MfsEditor* editor, int) {
    MfsNodeFree(editor->tree);
    editor->tree = nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool markup = mode & 1;
    auto* mime = new QMimeData;
    mime->setData(markup ? "application/x-KRV400MfsFormat" : "text/plain", bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
    PortClipboardReport();
    char* text = nullptr;
    int length = 0;
    if (PortClipboardRead(markup ? 2 : 1, &text, &length) || !text) return 0;

    PortDevice* device = PortDeviceNew(nullptr);
    ViewCanvas canvas{device, nullptr, 0, 0};
    MfsPort port{};
    port.device = &canvas;
    MfsStyleInit(&port.style, 1);
    port.style.attr[MfsStyleSize] = 12;
    MfsNode* tree = nullptr;
    if (MfsParse(&tree, "<T'caption'>", nullptr) == 0 && tree) {
        const ShortRect frame{10, 10, int16_t(60 + mode), 80};
        MfsEditor* editor = MfsEditorNew(tree, &port, &frame, (mode >> 1) % 3, nullptr, nullptr,
                                         nullptr, nullptr, OnFinish);
        if (editor) {
            MfsEditorPaste(editor, text, length, markup);
            // What was pasted still writes as mark-up and measures.
            MfsWriteOptions options{};
            const int n = MfsWrite(editor->tree, nullptr, &options);
            std::vector<char> out(size_t(n > 0 ? n : 0) + 1);
            if (MfsWrite(editor->tree, out.data(), &options) != n) std::abort();
            MfsMeasure(editor->tree, &port);
            MfsEditorEnd(editor, 1);
        } else {
            MfsNodeFree(tree);
        }
    }
    PortDeviceFree(device);
    MemFree(text);
    return 0;
}
