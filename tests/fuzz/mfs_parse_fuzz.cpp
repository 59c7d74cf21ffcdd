// Fuzz target for the formatted-text mark-up reader: whatever it accepts must write, read
// back to the same text, copy, normalise and take caret edits without fault.
#include "engine/mfs/mfs_caret.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Calls MfsWrite twice: with no buffer it only returns the length, then it fills a string of
// exactly that size. The second call must return the same count, so a measuring pass that
// disagrees with the writing pass stops the run.
std::string WriteAll(MfsNode* tree, uint32_t flags) {
    MfsWriteOptions options{};
    options.flags = flags;
    int n = MfsWrite(tree, nullptr, &options);
    std::string out(static_cast<size_t>(n), '\0');
    FuzzCheck(MfsWrite(tree, out.data(), &options) == n);
    return out;
}

// A key starting with '!' is refused as a syntax error, so that the reader's refusal path runs
// too. Any other key, an empty one included, becomes a text node holding the key itself.
int Placeholder(MfsNode** node, const char* key, int length, MfsNode* parent, MfsParseContext*) {
    if (length > 0 && key[0] == '!') return MfsParseSyntax;
    *node = MfsNewText(parent, key, length);
    return *node ? MfsParseOk : MfsParseNoMemory;
}

void Exercise(const uint8_t* data, size_t size, uint32_t parseFlags) {
    MfsParseContext context{};
    context.flags = parseFlags;
    // The first byte is part of the mark-up and also picks options: bit 0 the placeholder
    // callback, bit 1 an argument of MfsWordRange, bit 2 one of MfsSplitLineAtCaret.
    if (size > 0 && (data[0] & 1)) context.placeholder = Placeholder;
    MfsNode* tree = nullptr;
    int r = MfsParseN(&tree, reinterpret_cast<const char*>(data), size, &context);
    FuzzCheck(r >= 0 && r <= 3);
    // Results 0 and 1 must come with a tree, 2 and 3 without one.
    FuzzCheck((r >= 2) == (tree == nullptr));
    if (!tree) return;

    // Written mark-up reads back without complaint and writes the same.
    std::string text = WriteAll(tree, 0);
    MfsNode* again = nullptr;
    MfsParseContext keep{};
    keep.flags = MfsParseKeepWrapWidth;
    FuzzCheck(MfsParseN(&again, text.data(), text.size(), &keep) == MfsParseOk);
    FuzzCheck(WriteAll(again, 0) == text);
    MfsNodeFree(again);
    for (uint32_t flags : {1u, 2u, 4u, 8u, 14u, 5u})
        WriteAll(tree, flags);

    MfsNode* copy = MfsCopySubtree(tree);
    if (copy) {
        FuzzCheck(WriteAll(copy, 0) == text);
        MfsNodeFree(copy);
    }

    tree = MfsNormalize(tree, nullptr);
    FuzzCheck(tree && !tree->parent);
    std::string normal = WriteAll(tree, 0);
    MfsUpdateCaretCounts(tree);
    int count = tree->box.caretCount;
    FuzzCheck(count >= 0);

    // A few caret edits at positions taken from the input.
    if (count > 0 && size > 2) {
        // A tree with count caret steps has count + 1 places, 0 to count. With count 5 and a last
        // byte of 13, a is 13 % 6 = 1.
        int a = data[size - 1] % (count + 1);
        int b = data[size - 2] % (count + 1);
        int start = a < b ? a : b, end = a < b ? b : a;
        int s = start, e = end;
        MfsWordRange(tree, nullptr, a, &s, &e, data[0] & 2);
        FuzzCheck(s <= e);
        MfsNode* removed = nullptr;
        // MfsWordRange may have moved s and e, so the cut starts again from the chosen range.
        s = start;
        e = end;
        if (MfsCutRange(&tree, &s, &e, nullptr, nullptr, &removed)) {
            FuzzCheck(s == e && s >= 0 && s <= tree->box.caretCount);
            MfsNodeFree(removed);
        }
        tree = MfsNormalize(tree, nullptr);
        // The cut and the normalising change the tree, so the count is renewed before the next
        // modulo; the old one could give a caret past the end.
        MfsUpdateCaretCounts(tree);
        int caret = a % (tree->box.caretCount + 1);
        MfsNode* mark = MfsNewText(nullptr, "#", 1);
        if (mark) MfsInsertAtCaret(&tree, &caret, nullptr, mark);
        MfsUpdateCaretCounts(tree);
        MfsSplitLineAtCaret(&tree, b % (tree->box.caretCount + 1), nullptr, data[0] & 4);
        WriteAll(tree, 0);
    }
    MfsNodeFree(tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    Exercise(data, size, 0);
    Exercise(data, size, MfsParseKeepWrapWidth);
    Exercise(data, size, MfsParseIgnoreLineBreaks);
    return 0;
}
