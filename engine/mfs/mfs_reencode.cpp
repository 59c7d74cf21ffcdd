/*
 * Converts the text of a node tree in place from one character set to another. TextReencodeRuns
 * returns false for a null tree or a pair of sets without a table; otherwise WalkRuns visits
 * siblings in a loop and children by recursion, setting one shared flag when a run is replaced.
 */
#include "engine/mfs/mfs_reencode.h"

#include "engine/core/charset.h"
#include "engine/core/memory.h"
#include "engine/mfs/mfs_tree.h"

#include <cstdint>

namespace {
void WalkRuns(MfsNode* node, int from, int to, bool* changed) {
    for (; node; node = node->next) {
        if (node->kind == MfsKindText) {
            int length = 0;
            const char* text = MfsTextGet(node, &length);
            int differs = 0;
            if (text && length > 0) {
                // With a null output this call only yields the length and sets differs, so
                // unchanged runs need no allocation.
                const uint32_t n = CharsetTranslate(nullptr, to, text,
                                                    static_cast<uint32_t>(length), from, &differs);
                if (differs) {
                    char* out = static_cast<char*>(MemAlloc(n + 1, 0));
                    if (out) {
                        CharsetTranslate(out, to, text, static_cast<uint32_t>(length), from,
                                         &differs);
                        if (MfsTextSet(node, out, static_cast<int>(n))) *changed = true;
                        MemFree(out);
                    }
                }
            }
        }
        WalkRuns(node->firstChild, from, to, changed);
    }
}
} // namespace

bool TextReencodeRuns(MfsNode* tree, int fromCode, int toCode) {
    if (!tree || !CharsetHasTable(fromCode, toCode)) return false;
    bool changed = false;
    WalkRuns(tree, fromCode, toCode, &changed);
    return changed;
}
