// Layout and drawing of rows: children side by side on a common baseline, with axis-aligned
// elements (fractions, paragraphs) lifted to half the ascent of the text before them.
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"

#include <algorithm>

namespace {

int RowMeasure(MfsNode* node, MfsPort*) {
    int s = 0, h = 0, previous = 1;
    MfsBox box{};
    for (MfsNode* c = node->firstChild; c; c = c->next) {
        int32_t leadShift = 0, a = 0;
        int e = MfsEdgeInfo(c, 1, &leadShift, &a);
        if (previous == 1 && e == 0)
            s += h;
        else if (previous == 0 && e == 1)
            s -= a / 2;
        int32_t d = 0, trailAscent = 0;
        int t = MfsEdgeInfo(c, 0, &d, &trailAscent);
        if (t == 1) h = trailAscent / 2;
        c->x = static_cast<int16_t>(box.width);
        c->y = static_cast<int16_t>(-s);
        box.width += c->box.width;
        box.fullAscent = std::max(box.fullAscent, s + c->box.fullAscent);
        box.descent = std::max(box.descent, c->box.descent - s);
        box.caretCount += c->box.caretCount;
        box.overhang = c->box.overhang;
        s -= d;
        previous = t;
    }
    box.ascent = box.fullAscent;
    int changed = MfsBoxChanged(&node->box, &box);
    node->box = box;
    return changed;
}

void RowDraw(MfsNode* node, MfsPort* port) {
    for (MfsNode* c = node->firstChild; c; c = c->next)
        MfsDrawChild(c, port);
}

MfsNode* NewRow() { return MfsNodeNew(MfsKindRow, nullptr, 0); }

// A new row of copies of the children from first up to (not including) stop, followed by
// tail; or just tail when there are none. Null when out of memory (tail is then freed).
MfsNode* CopiesThen(MfsNode* first, MfsNode* stop, MfsNode* tail) {
    if (first == stop) return tail;
    MfsNode* row = NewRow();
    for (MfsNode* c = first; row && c != stop; c = c->next) {
        MfsNode* copy = MfsCopySubtree(c);
        if (!copy) {
            MfsNodeFree(row);
            row = nullptr;
            break;
        }
        MfsAppendChild(row, copy);
    }
    if (!row) {
        MfsNodeFree(tail);
        return nullptr;
    }
    MfsAppendChild(row, tail);
    return row;
}

// A new row of head followed by copies of the children after it; or just head.
MfsNode* ThenCopies(MfsNode* head, MfsNode* after) {
    if (!after) return head;
    MfsNode* row = NewRow();
    if (!row) {
        MfsNodeFree(head);
        return nullptr;
    }
    MfsAppendChild(row, head);
    for (MfsNode* c = after; c; c = c->next) {
        MfsNode* copy = MfsCopySubtree(c);
        if (!copy) {
            MfsNodeFree(row);
            return nullptr;
        }
        MfsAppendChild(row, copy);
    }
    return row;
}

int SplitChild(MfsNode* child, MfsSplitFrame* f, int width) {
    const MfsKindDescriptor& d = MfsKindTable[child->kind];
    if (!d.split) return 0;
    int saved = f->width;
    f->width = width;
    int ok = d.split(child, f);
    f->width = saved;
    return ok;
}

int RowSplit(MfsNode* node, MfsSplitFrame* f) {
    if (!node->firstChild) return 0;
    // The child at which the cumulative width reaches the width (the last one when none does).
    MfsNode* at = nullptr;
    int x = 0;
    for (MfsNode* c = node->firstChild; c; c = c->next) {
        at = c;
        if (x + c->box.width >= f->width) break;
        if (c->next) x += c->box.width;
    }
    MfsNode* split = nullptr;
    if (SplitChild(at, f, f->width - x)) {
        split = at;
    } else if (f->outOfMemory) {
        return 0;
    } else if (f->mode == 1) {
        // Nearest first, each at its last space.
        for (MfsNode* c = at; !split;) {
            MfsNode* prev = nullptr;
            for (MfsNode* k = node->firstChild; k != c; k = k->next)
                prev = k;
            if (!prev) break;
            if (SplitChild(prev, f, 0x3FFFFFFF)) split = prev;
            if (f->outOfMemory) return 0;
            c = prev;
        }
    } else {
        for (MfsNode* c = at->next; c && !split; c = c->next) {
            if (SplitChild(c, f, 0)) split = c;
            if (f->outOfMemory) return 0;
        }
    }
    if (!split) return 0;
    MfsNode* left = CopiesThen(node->firstChild, split, f->left);
    MfsNode* right = left ? ThenCopies(f->right, split->next) : nullptr;
    if (!left || !right) {
        if (!left) MfsNodeFree(f->right);
        MfsNodeFree(left);
        f->left = f->right = nullptr;
        f->outOfMemory = 1;
        return 0;
    }
    f->left = left;
    f->right = right;
    return 1;
}

} // namespace

void MfsInstallRowLayout() {
    MfsKindDescriptor& d = MfsKindTable[MfsKindRow];
    d.edgeInfo = MfsChildrenEdge;
    d.measure = RowMeasure;
    d.draw = RowDraw;
    d.split = RowSplit;
    MfsInstallParagraphLayout();
}
