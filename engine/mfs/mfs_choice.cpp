// Choices: alternative trees of which at most one is shown.
#include "engine/core/memory.h"
#include "engine/mfs/mfs_kinds.h"

#include <cstring>

namespace {
// Keeps alternative trees in an array that grows by five entries, with a selection counted from 1
// where 0 shows none. Parsed alternatives get no parent, so MfsChoiceRefresh carries a change in
// the shown tree over to the choice. The written form holds the selection and all alternatives,
// while plain text and the parentheses test use only the shown tree.
constexpr int kChoiceGrowth = 5;

} // namespace

MfsNode* MfsChoiceGet(MfsNode* choice, int* selection) {
    MfsChoiceNode* c = MfsAsChoice(choice);
    if (selection) *selection = c->selection;
    if (c->selection < 1 || c->selection > c->count) return nullptr;
    return c->entries[c->selection - 1].tree;
}

int MfsChoiceSet(MfsNode* choice, int n) {
    MfsChoiceNode* c = MfsAsChoice(choice);
    // A selection beyond the alternatives would show a tree that does not exist.
    if (n < 0 || n > c->count) return 0;
    // Setting the current number again succeeds without marking the choice dirty.
    if (n != c->selection) {
        c->selection = n;
        MfsMarkDirty(choice);
    }
    return 1;
}

int MfsChoiceAdd(MfsNode* choice, MfsNode* tree) {
    MfsChoiceNode* c = MfsAsChoice(choice);
    // When growing fails, 0 is returned and the tree is not stored, so it still belongs to the
    // caller; MfsChoiceParse frees it in that case.
    if (c->count == c->capacity) {
        void* block = c->entries;
        size_t size = sizeof(MfsChoiceEntry) * static_cast<size_t>(c->capacity + kChoiceGrowth);
        if (!MemRealloc(&block, size, true)) return 0;
        c->entries = static_cast<MfsChoiceEntry*>(block);
        c->capacity += kChoiceGrowth;
    }
    c->entries[c->count].tree = tree;
    c->entries[c->count].needsLayout = 1;
    // The new count is also the number by which MfsChoiceSet selects this tree.
    return ++c->count;
}

int MfsChoiceCount(MfsNode* choice) { return MfsAsChoice(choice)->count; }

void MfsChoiceRemove(MfsNode* choice, int n) {
    MfsChoiceNode* c = MfsAsChoice(choice);
    if (n < 1 || n > c->count) return;
    MfsNodeFree(c->entries[n - 1].tree);
    // With 5 entries and n 2, the three entries from index 2 move down to index 1.
    std::memmove(c->entries + n - 1, c->entries + n,
                 sizeof(MfsChoiceEntry) * static_cast<size_t>(c->count - n));
    --c->count;
    // Later alternatives have new numbers now, so the selection falls back to none whichever one
    // was removed.
    MfsChoiceSet(choice, 0);
}

void MfsChoiceRefresh(MfsNode* choice, int n) {
    MfsChoiceNode* c = MfsAsChoice(choice);
    if (n == c->selection && n >= 1 && n <= c->count && c->entries[n - 1].tree->dirty)
        MfsMarkDirty(choice);
}

int MfsChoiceInit(MfsNode* node) {
    MfsChoiceNode* c = MfsAsChoice(node);
    c->entries =
        static_cast<MfsChoiceEntry*>(MemAlloc(sizeof(MfsChoiceEntry) * kChoiceGrowth, MemZero));
    if (!c->entries) return 0;
    c->capacity = kChoiceGrowth;
    c->count = 0;
    c->selection = 0;
    return 1;
}

void MfsChoiceDestroy(MfsNode* node) {
    MfsChoiceNode* c = MfsAsChoice(node);
    for (int i = c->count - 1; i >= 0; --i)
        MfsNodeFree(c->entries[i].tree);
    MemFree(c->entries);
    c->entries = nullptr;
    c->count = 0;
}

int MfsChoiceParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                   MfsParseContext* context) {
    *node = nullptr;
    MfsNode* n = MfsNodeNew(kind, parent, 0);
    if (!n) return MfsParseNoMemory;
    uint32_t selection = MfsReadHex(cursor);
    if (MfsPeek(cursor) == 'x') {
        ++cursor->p;
        n->owner = MfsReadHex(cursor);
    }
    int result = MfsParseOk;
    // The closing '>' is only peeked at and stays for the caller to read.
    while (MfsPeek(cursor) != '>') {
        MfsNode* alternative = nullptr;
        int r = MfsParseElement(&alternative, cursor, nullptr, context);
        // The worst result so far is kept; reading goes on as long as it is no worse than
        // MfsParsePartial.
        if (r > result) result = r;
        if (result > MfsParsePartial) {
            MfsNodeFree(n);
            return result;
        }
        if (!MfsChoiceAdd(n, alternative)) {
            MfsNodeFree(alternative);
            MfsNodeFree(n);
            return MfsParseNoMemory;
        }
    }
    // The selection comes first in the text but can be checked only once the alternatives are
    // counted. Comparing unsigned also rejects values too large for the cast below.
    if (selection > static_cast<uint32_t>(MfsChoiceCount(n))) {
        MfsNodeFree(n);
        return MfsParseSyntax;
    }
    MfsChoiceSet(n, static_cast<int>(selection));
    *node = n;
    return result;
}

int MfsChoiceWriteHead(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    MfsChoiceNode* c = MfsAsChoice(node);
    // The order must match MfsChoiceParse: selection, optional 'x' with the owner, then the
    // alternatives.
    int count = MfsWriteHex(cursor, static_cast<uint32_t>(c->selection));
    if (node->owner != 0) {
        count += MfsPutChar(cursor, 'x');
        count += MfsWriteHex(cursor, node->owner);
    }
    for (int i = 0; i < c->count; ++i) {
        // MfsWrite gets the position and not the cursor itself, so the cursor is moved on by n
        // here. With a null position the length is still counted.
        int n = MfsWrite(c->entries[i].tree, cursor ? *cursor : nullptr, options);
        if (cursor && *cursor) *cursor += n;
        count += n;
    }
    return count;
}

int MfsChoiceWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    // With nothing selected, no text is written and the length is 0.
    MfsNode* shown = MfsChoiceGet(node, nullptr);
    return shown ? MfsWritePlainNode(shown, cursor, options) : 0;
}

int MfsChoiceCopy(MfsNode*, const MfsNode*) { return 0; }

int MfsChoiceNeedsParens(MfsNode* node) {
    MfsNode* shown = MfsChoiceGet(node, nullptr);
    return shown ? MfsNeedsParens(shown) : 0;
}
