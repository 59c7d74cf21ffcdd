// Fuzz target for formatted-text layout: whatever the mark-up reader accepts must measure,
// wrap at any width and draw without fault, with caret counts that agree with the tree's own
// count, and wrapping must neither lose nor invent characters other than spaces.
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "platform/qt/port_text_device.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int Pixels(const PortFontSpec* f) { return f->height < 0 ? -f->height : f->height; }
void Metrics(const PortFontSpec* f, int* ascent, int* descent, int* leading) {
    *ascent = 3 * Pixels(f) / 4;
    *descent = Pixels(f) / 5;
    *leading = 0;
}
int Advance(const PortFontSpec* f, unsigned char c) {
    return c == ' ' ? Pixels(f) / 4 : Pixels(f) / 2;
}
const PortTextMeasurer kMeasurer{Metrics, Advance};

// The characters of the text runs and the symbol codes, in reading order, spaces left out.
void Letters(MfsNode* n, std::string& out) {
    if (n->kind == MfsKindText) {
        int length = 0;
        const char* t = MfsTextGet(n, &length);
        for (int i = 0; i < length; ++i)
            if (t[i] != ' ') out += t[i];
    } else if (n->kind == MfsKindSymbol) {
        out += "<" + std::to_string(reinterpret_cast<MfsSymbolNode*>(n)->code) + ">";
    }
    int line = 0;
    for (MfsNode* c = n->firstChild; c; c = c->next, ++line) {
        Letters(c, out);
        // A soft line break removed a character that re-wrapping puts back.
        if (n->kind == MfsKindStack) {
            int code = MfsLineCode(reinterpret_cast<MfsStackNode*>(n), line);
            if (code > 1 && code != ' ') out += static_cast<char>(code);
        }
    }
}

std::string Letters(MfsNode* tree) {
    std::string out;
    Letters(tree, out);
    return out;
}

// The caret counts the layout stored, against the tree's own rule.
bool CountsAgree(MfsNode* n) {
    for (MfsNode* c = n->firstChild; c; c = c->next)
        if (!CountsAgree(c)) return false;
    int measured = n->box.caretCount;
    MfsMarkDirty(n);
    MfsUpdateCaretCounts(n);
    n->dirty = 0;
    return measured == n->box.caretCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size < 2) return 0;
    MfsNode* tree = nullptr;
    MfsParseContext context{};
    context.flags = MfsParseKeepWrapWidth;
    MfsParseN(&tree, reinterpret_cast<const char*>(data + 2), size - 2, &context);
    if (!tree) return 0;
    if (data[0] & 1) tree = MfsNormalize(tree, nullptr);

    PortSetTextMeasurer(&kMeasurer);
    PortDevice* device = PortDeviceNew(nullptr);
    ViewCanvas canvas{device, nullptr, 0, 0};
    MfsPort port{};
    port.device = &canvas;
    MfsStyleInit(&port.style, 1);
    port.style.attr[MfsStyleSize] = static_cast<int16_t>(8 + data[1] % 40);
    port.style.attr[MfsStyleLevel] = 0;

    MfsMeasure(tree, &port);
    FuzzCheck(tree->dirty == 0 && tree->box.width >= 0 && tree->box.caretCount >= 0);
    FuzzCheck(CountsAgree(tree));
    std::string before = Letters(tree);

    // Wrap at a width from the input, then unwrap again.
    MfsParagraphSetWrap(&tree, 1 + data[1] * 2, data[0] & 2 ? 1 : 0);
    MfsMeasure(tree, &port);
    FuzzCheck(tree->dirty == 0);
    FuzzCheck(Letters(tree) == before);
    MfsParagraphRewrap(&tree, &port);
    MfsParagraphSetWrap(&tree, 30000, 1);
    MfsMeasure(tree, &port);
    FuzzCheck(Letters(tree) == before);
    FuzzCheck(CountsAgree(tree));

    // Drawing, on an image with the real fonts.
    PortSetTextMeasurer(nullptr);
    {
        QImage image(64, 64, QImage::Format_RGB32);
        QPainter painter(&image);
        PortDevice* drawing = PortDeviceNew(&painter);
        ViewCanvas drawCanvas{drawing, nullptr, 0, 0};
        port.device = &drawCanvas;
        port.penX = 2;
        port.penY = 40;
        MfsMarkSubtreeDirty(tree);
        MfsDraw(tree, &port);
        FuzzCheck(MfsStateLevel() == 0);
        PortDeviceFree(drawing);
    }
    MfsNodeFree(tree);
    PortDeviceFree(device);
    MfsFreeDrawingCaches();
    return 0;
}
