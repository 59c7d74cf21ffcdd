// Style elements: an MfsStyle applied to the element's content.
#include "engine/mfs/mfs_kinds.h"

namespace {

// Takes the children out of a detached element; one child comes back alone, several in a row.
MfsNode* ReleaseContent(MfsNode* node) {
    MfsNode* content = node->firstChild;
    // An element without content is replaced by an empty element, so that a node still stands in
    // its place.
    if (!content) {
        MfsNodeFree(node);
        return MfsNodeNew(MfsKindEmpty, nullptr, 0);
    }
    if (content->next) {
        MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
        if (!row) return node;
        while (node->firstChild) {
            MfsNode* c = node->firstChild;
            // Each child must leave the element before MfsNodeFree runs, because that call frees
            // whatever children are still linked.
            MfsUnlinkChild(node, c, nullptr);
            MfsAppendChild(row, c);
        }
        MfsNodeFree(node);
        return row;
    }
    MfsUnlinkChild(node, content, nullptr);
    MfsNodeFree(node);
    MfsMarkDirty(content);
    return content;
}

} // namespace

void MfsStyleNodeSet(MfsNode* element, const MfsStyle* style) {
    MfsStyle* own = &MfsAsStyle(element)->style;
    MfsStyleMerge(own, style, own);
    MfsMarkDirty(element);
}

int MfsStyleNodeInit(MfsNode* node) {
    MfsStyleInit(&MfsAsStyle(node)->style, 0);
    return 1;
}

void MfsStyleNodeChildStyle(MfsNode* node, MfsNode*, const MfsStyle*, MfsStyle* out) {
    *out = MfsAsStyle(node)->style;
}

int MfsStyleNodeCopy(MfsNode* copy, const MfsNode* source) {
    MfsAsStyle(copy)->style = reinterpret_cast<const MfsStyleNode*>(source)->style;
    return 1;
}

MfsNode* MfsStyleNodeSimplify(MfsNode* node, const MfsStyle* inherited) {
    MfsStyle* own = &MfsAsStyle(node)->style;
    MfsNode* first = node->firstChild;
    if (!first) return ReleaseContent(node);
    bool single = first->next == nullptr;
    if (single && first->kind == MfsKindStyle) {
        MfsStyle* inner = &MfsAsStyle(first)->style;
        // For nested styles the inner element survives: its own style goes in as the first
        // operand, the outer one as the second.
        MfsStyleMerge(inner, inner, own);
        MfsNode* content = ReleaseContent(node);
        // The inner element was already normalised and its changed mark cleared. Setting it again
        // makes NormalizeDetached run another round with the merged style.
        MfsMarkChanged(content);
        return content;
    }
    if (single && first->kind == MfsKindEmpty) return ReleaseContent(node);
    if (MfsStyleReduce(own, inherited)) return ReleaseContent(node);
    return node;
}

int MfsStyleNodeParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                      MfsParseContext* context) {
    *node = nullptr;
    MfsNode* n = MfsNodeNew(kind, parent, 0);
    if (!n) return MfsParseNoMemory;
    MfsStyle* style = &MfsAsStyle(n)->style;
    // Attributes are pairs of a letter and a hex value, read until a child element, the closing
    // '>' or the end of input.
    for (int ch = MfsPeek(cursor); ch >= 0 && ch != '<' && ch != '>'; ch = MfsPeek(cursor)) {
        ++cursor->p;
        uint32_t value = MfsReadHex(cursor);
        int index = MfsStyleLetterIndex(static_cast<char>(ch));
        // The value has been consumed by now, so an unknown letter is skipped without upsetting
        // the pairs after it.
        if (index >= MfsStyleCount) continue;
        // Keeps the low 16 bits as a signed number: 0xFFFF becomes -1, and so does the 0xFFFFFFFF
        // that MfsStyleNodeWriteHead writes for -1.
        int v = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
        if (index == MfsStyleFont && context && context->fontNumber)
            v = context->fontNumber(v, context);
        style->attr[index] = static_cast<int16_t>(v);
    }
    int result = MfsParseOk;
    while (MfsPeek(cursor) == '<') {
        MfsNode* child = nullptr;
        int r = MfsParseElement(&child, cursor, n, context);
        // Codes from MfsParseNoMemory up abort the element. Freeing n also unlinks it from the
        // parent and drops the children parsed so far; lower codes are kept as the highest one
        // seen.
        if (r >= MfsParseNoMemory) {
            MfsNodeFree(n);
            return r;
        }
        if (r > result) result = r;
    }
    *node = n;
    return result;
}

int MfsStyleNodeWriteHead(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    const MfsStyle* style = &MfsAsStyle(node)->style;
    int count = 0;
    for (int i = 0; i < MfsStyleCount; ++i) {
        int v = style->attr[i];
        if (v == 0) continue;
        // The font callback sees only nonzero numbers, since inherited attributes were skipped
        // above.
        if (i == MfsStyleFont && options && options->fontNumber)
            v = options->fontNumber(v, options);
        count += MfsPutChar(cursor, kMfsStyleLetters[i]);
        count += MfsWriteHex(cursor, static_cast<uint32_t>(static_cast<int32_t>(v)));
    }
    return count;
}
