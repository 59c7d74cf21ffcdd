/*
 * Builds, links, copies and normalises the element tree, calling each kind's behaviour through its
 * MfsKindTable row. Links and two marks are kept together: dirty tells which nodes have altered
 * and which merely contain such nodes, while changed selects what normalising must visit. Changes
 * to the links go through the parent's child list, and the marks then travel up the parent
 * pointers. Normalising works from the children upwards on detached nodes and may replace or free
 * any of them, so callers must go on with the returned pointer.
 */
#include "engine/mfs/mfs_tree.h"

#include "engine/core/memory.h"
#include "engine/mfs/mfs_kinds.h"

#include <cstring>

MfsNode* MfsNodeNew(int kind, MfsNode* parent, uint32_t owner) {
    if (kind < 0 || kind >= MfsKindCount) return nullptr;
    const MfsKindDescriptor& d = MfsKindTable[kind];
    // A size of 0 marks a kind that cannot be created.
    if (d.nodeSize == 0) return nullptr;
    auto* node = static_cast<MfsNode*>(MemAlloc(d.nodeSize, MemZero));
    if (!node) return nullptr;
    node->kind = kind;
    node->owner = owner;
    node->changed = 1;
    // The node is not linked yet, so a failed init can be undone by freeing the memory. The
    // destroy method is not called, and init must clean up after itself.
    if (d.init && !d.init(node)) {
        MemFree(node);
        return nullptr;
    }
    MfsAppendChild(parent, node);
    // Marked after linking, so that the mark also reaches the new node's ancestors.
    MfsMarkDirty(node);
    return node;
}

void MfsNodeFree(MfsNode* node) {
    if (!node) return;
    // Each freed child unlinks itself from this node, which moves firstChild on and ends the loop.
    while (node->firstChild)
        MfsNodeFree(node->firstChild);
    MfsMarkDirty(node);
    if (node->parent) MfsUnlinkChild(node->parent, node, nullptr);
    const MfsKindDescriptor& d = MfsKindTable[node->kind];
    if (d.destroy) d.destroy(node);
    MemFree(node);
}

// Puts a detached child at the end of the list; its old links are overwritten. No marks are set,
// so callers that alter a live tree mark it themselves.
MfsNode* MfsAppendChild(MfsNode* parent, MfsNode* child) {
    if (!parent) return child;
    child->parent = parent;
    child->next = nullptr;
    if (!parent->firstChild) {
        parent->firstChild = child;
    } else {
        MfsLastChild(parent)->next = child;
    }
    return parent;
}

// Takes the child out, or puts a detached replacement in its position. The child is not freed and
// passes to the caller. If it is not in the list, nothing happens.
void MfsUnlinkChild(MfsNode* parent, MfsNode* child, MfsNode* replacement) {
    MfsNode** link = &parent->firstChild;
    while (*link && *link != child)
        link = &(*link)->next;
    if (!*link) return;
    if (replacement) {
        replacement->parent = parent;
        replacement->next = child->next;
        *link = replacement;
    } else {
        *link = child->next;
    }
    child->parent = nullptr;
    child->next = nullptr;
    MfsMarkChanged(parent);
    MfsMarkDirty(parent);
}

void MfsWrapNode(MfsNode* node, MfsNode* wrapper) {
    // The wrapper takes the node's exact place among its siblings before the node moves inside it.
    if (node->parent) MfsUnlinkChild(node->parent, node, wrapper);
    MfsAppendChild(wrapper, node);
    if (wrapper->parent) MfsMarkDirty(wrapper->parent);
    MfsMarkDirty(wrapper);
    MfsMarkDirty(node);
}

// Removes an element but keeps its children: a, N(x, y), b becomes a, x, y, b. Without children
// the node simply disappears.
void MfsDissolveNode(MfsNode* node) {
    MfsNode* parent = node->parent;
    if (parent) {
        // Splice the children in where the node stood.
        MfsNode* after = node->next;
        MfsNode** link = &parent->firstChild;
        while (*link && *link != node)
            link = &(*link)->next;
        MfsNode* c = node->firstChild;
        if (c) {
            *link = c;
            MfsNode* last = c;
            for (MfsNode* k = c; k; k = k->next) {
                // The new parent is set before marking, because MfsMarkDirty climbs through it.
                k->parent = parent;
                MfsMarkDirty(k);
                last = k;
            }
            last->next = after;
        } else {
            *link = after;
        }
        // Cleared so that MfsNodeFree below neither frees the children that moved nor tries to
        // unlink the node again.
        node->firstChild = nullptr;
        node->parent = nullptr;
        node->next = nullptr;
        MfsMarkChanged(parent);
        MfsMarkDirty(parent);
    } else if (node->firstChild) {
        return; // a detached node has no place for its children: leave it whole
    }
    MfsNodeFree(node);
}

void MfsMarkDirty(MfsNode* node) {
    if (!node || node->dirty == 1) return;
    node->dirty = 1;
    for (MfsNode* a = node->parent; a; a = a->parent) {
        // An ancestor that already has a mark has marked ancestors too, so the climb can stop.
        // This holds only while nodes are marked again after being linked elsewhere.
        if (a->dirty != 0) break;
        a->dirty = 2;
    }
}

void MfsMarkSubtreeDirty(MfsNode* node) {
    if (!node) return;
    MfsMarkDirty(node);
    for (MfsNode* c = node->firstChild; c; c = c->next)
        MfsMarkSubtreeDirty(c);
}

// Climbs to the root without stopping early, because a new node is marked changed by itself,
// without its ancestors.
void MfsMarkChanged(MfsNode* node) {
    for (MfsNode* a = node; a; a = a->parent)
        a->changed = 1;
}

MfsNode* MfsNewEmptyRow(MfsNode* parent) {
    MfsNode* row = MfsNodeNew(MfsKindRow, parent, 0);
    if (!row) return nullptr;
    if (!MfsNodeNew(MfsKindEmpty, row, 0)) {
        MfsNodeFree(row);
        return nullptr;
    }
    return row;
}

int MfsChildCount(const MfsNode* node) {
    int n = 0;
    for (const MfsNode* c = node->firstChild; c; c = c->next)
        ++n;
    return n;
}

MfsNode* MfsLastChild(const MfsNode* node) {
    MfsNode* c = node->firstChild;
    while (c && c->next)
        c = c->next;
    return c;
}

// Index 0 or below gives the first child, an index past the end null.
MfsNode* MfsChildAt(const MfsNode* node, int index) {
    MfsNode* c = node->firstChild;
    while (c && index-- > 0)
        c = c->next;
    return c;
}

MfsNode* MfsTreeRoot(MfsNode* node) {
    while (node && node->parent)
        node = node->parent;
    return node;
}

// ---- caret offsets -------------------------------------------------------------------------

int MfsCaretBase(MfsNode* node) {
    if (!node->parent) return 0;
    MfsOpChildCaretPos pos = MfsKindTable[node->parent->kind].childCaretPos;
    return pos ? pos(node->parent, node) : MfsSumChildCaret(node->parent, node);
}

// Finds the child holding a caret position. With base 0 and counts 3, 1 and 2, caret 3 falls in
// the second child and caret 6 gives null. From base on, children with a count of 0 are passed
// over.
MfsNode* MfsChildAtCaret(MfsNode* parent, int base, int caret) {
    int sum = base;
    for (MfsNode* c = parent->firstChild; c; c = c->next) {
        sum += c->box.caretCount;
        if (sum > caret) return c;
    }
    return nullptr;
}

void MfsUpdateCaretCounts(MfsNode* node) {
    if (!node || node->dirty == 0) return;
    // Children come first, because a parent's count may be built from theirs. Clean subtrees are
    // skipped and keep their counts; the dirty marks are left in place.
    for (MfsNode* c = node->firstChild; c; c = c->next)
        MfsUpdateCaretCounts(c);
    MfsOpCaretCount count = MfsKindTable[node->kind].caretCount;
    if (count) count(node);
}

// A difference in ascent alone is not reported.
int MfsBoxChanged(const MfsBox* a, const MfsBox* b) {
    return a->width != b->width || a->overhang != b->overhang || a->fullAscent != b->fullAscent ||
           a->descent != b->descent || a->caretCount != b->caretCount;
}

// ---- copying -------------------------------------------------------------------------------

MfsNode* MfsCopyNode(const MfsNode* node) {
    MfsNode* copy = MfsNodeNew(node->kind, nullptr, node->owner);
    if (!copy) return nullptr;
    MfsOpCopyData cd = MfsKindTable[node->kind].copyData;
    if (cd && !cd(copy, node)) {
        MfsNodeFree(copy);
        return nullptr;
    }
    return copy;
}

MfsNode* MfsCopySubtree(const MfsNode* node) {
    MfsNode* copy = MfsCopyNode(node);
    if (!copy) return nullptr;
    for (const MfsNode* c = node->firstChild; c; c = c->next) {
        MfsNode* cc = MfsCopySubtree(c);
        if (!cc) {
            MfsNodeFree(copy);
            return nullptr;
        }
        MfsAppendChild(copy, cc);
    }
    return copy;
}

int MfsNeedsParens(MfsNode* node) {
    MfsOpNeedsParens np = MfsKindTable[node->kind].needsParens;
    return np ? np(node) : 0;
}

int MfsAnyChildNeedsParens(MfsNode* node) {
    for (MfsNode* c = node->firstChild; c; c = c->next)
        if (MfsNeedsParens(c)) return 1;
    return 0;
}

// ---- normalising ---------------------------------------------------------------------------

namespace {

// Normalises a detached node and returns what takes its place (detached as well).
MfsNode* NormalizeDetached(MfsNode* node, const MfsStyle* inherited) {
    // Simplify methods make one change per call and strictly shrink the tree or its style
    // nesting; the guard only protects against a kind that would report a change forever.
    for (int round = 0; round < 100000; ++round) {
        // Looked up again each round, since simplifying may have put a node of another kind here.
        const MfsKindDescriptor& d = MfsKindTable[node->kind];
        MfsNode** link = &node->firstChild;
        while (*link) {
            MfsNode* child = *link;
            MfsNode* after = child->next;
            if (child->changed) {
                // The child is cut off while it is worked on, so its methods can replace or free
                // it without touching this node or the siblings. The list slot is filled again
                // below.
                child->parent = nullptr;
                child->next = nullptr;
                MfsStyle s = *inherited;
                if (d.childStyle) {
                    MfsStyle out;
                    d.childStyle(node, child, inherited, &out);
                    // What the kind hands its child is combined with the inherited style, with the
                    // kind's own attributes as the first operand.
                    MfsStyleMerge(&s, &out, inherited);
                }
                // Read beforehand, because the child may no longer exist after the call.
                int wasDirty = child->dirty != 0;
                MfsNode* r = NormalizeDetached(child, &s);
                r->parent = node;
                r->next = after;
                *link = r;
                // Marks set inside the detached child could not climb to this node, so they are
                // passed on here.
                if ((r != child && wasDirty) || r->dirty != 0) MfsMarkDirty(node);
                child = r;
            }
            link = &child->next;
        }
        // Cleared before simplify, so that a mark found afterwards means that method wants another
        // round.
        node->changed = 0;
        MfsNode* r = d.simplify ? d.simplify(node, inherited) : node;
        if (!r->changed) return r;
        node = r;
    }
    return node;
}

} // namespace

MfsNode* MfsNormalize(MfsNode* tree, const MfsStyle* inherited) {
    if (!tree) return nullptr;
    MfsStyle zero;
    MfsStyleInit(&zero, 0);
    MfsNode* parent = tree->parent;
    MfsNode* holder = nullptr;
    if (parent) {
        // Keep the node's place with a temporary stand-in while it is detached.
        holder = MfsNodeNew(MfsKindEmpty, nullptr, 0);
        if (!holder) return tree;
        MfsUnlinkChild(parent, tree, holder);
    }
    // Without an inherited style, normalising starts from one with every attribute 0.
    MfsNode* r = NormalizeDetached(tree, inherited ? inherited : &zero);
    if (holder) {
        MfsUnlinkChild(parent, holder, r);
        MfsNodeFree(holder);
    }
    return r;
}

// Hoisting: a container whose children are all style elements of one style (empty elements
// allowed among them) gets one style element around it instead.
MfsNode* MfsHoistCommonStyle(MfsNode* node) {
    // Points into one of the children, so the style must be copied to the wrapper before those
    // children are dissolved.
    const MfsStyle* shared = nullptr;
    for (MfsNode* c = node->firstChild; c; c = c->next) {
        if (c->kind == MfsKindEmpty) continue;
        if (c->kind != MfsKindStyle || !c->firstChild || c->firstChild->next) return node;
        const MfsStyle* s = &MfsAsStyle(c)->style;
        if (shared && !MfsStyleEqual(shared, s)) return node;
        shared = s;
    }
    if (!shared) return node;
    MfsNode* wrapper = MfsNodeNew(MfsKindStyle, nullptr, 0);
    if (!wrapper) return node;
    MfsAsStyle(wrapper)->style = *shared;
    for (MfsNode* c = node->firstChild; c;) {
        // Saved first, because dissolving frees c. Its content takes its place in front of this
        // sibling.
        MfsNode* after = c->next;
        if (c->kind == MfsKindStyle) MfsDissolveNode(c);
        c = after;
    }
    MfsWrapNode(node, wrapper);
    // The node now stands under a new style, so it and its ancestors are marked for another round
    // of normalising.
    MfsMarkChanged(node);
    return wrapper;
}
