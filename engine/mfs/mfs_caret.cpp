// Range walks and the editing operations built on them. Measuring is the layout module's:
// here trees keep their dirty marks and only their caret counts are brought up to date.
#include "engine/mfs/mfs_caret.h"

#include "engine/mfs/mfs_kinds.h"

#include <algorithm>
#include <cstring>

namespace {

// An empty range is a caret. MfsVisitChildren lets a caret enter a child that starts exactly at
// it, which a range ending there does not.
bool IsCaret(const MfsRangeFrame* f) { return f->start == f->end; }

// Siblings are linked forwards only, so this walks from the parent's first child. Null for a root
// and for a first child.
MfsNode* PrevSibling(MfsNode* node) {
    if (!node->parent) return nullptr;
    MfsNode* prev = nullptr;
    for (MfsNode* c = node->parent->firstChild; c && c != node; c = c->next)
        prev = c;
    return prev;
}

uint32_t Flags(const MfsNode* node) { return MfsKindTable[node->kind].flags; }

// Zeroing the frame leaves no result, exit code or pending halves set. Operations with their own
// per-node work replace the action afterwards, before the walk starts.
void InitFrame(MfsRangeFrame* f, MfsPort* port, int op, int start, int end) {
    std::memset(f, 0, sizeof *f);
    if (port) f->port = *port;
    f->op = op;
    f->start = start;
    f->end = end;
    f->action = MfsRangeVisitNode;
}

// ---- word extension ------------------------------------------------------------------------

// The neighbouring leaf in reading order, passing only through word-part kinds.
MfsNode* NeighbourLeaf(MfsNode* leaf, bool forward) {
    MfsNode* n = leaf;
    // Climbs until a node has a sibling on the wanted side. A parent that is not a word-part kind
    // ends the search, so a word never crosses its border.
    for (;;) {
        MfsNode* parent = n->parent;
        if (!parent || !(Flags(parent) & MfsFlagWordPart)) return nullptr;
        MfsNode* sibling = forward ? n->next : PrevSibling(n);
        if (sibling) {
            n = sibling;
            break;
        }
        n = parent;
    }
    // Goes down on the side facing the starting leaf: first children when moving forward, last
    // children when moving back.
    while (n->firstChild) {
        if (!(Flags(n) & MfsFlagWordPart)) return nullptr;
        n = forward ? n->firstChild : MfsLastChild(n);
    }
    return (Flags(n) & MfsFlagWordPart) || n->kind == MfsKindText ? n : nullptr;
}

// Moves one word bound leaf by leaf until a run with a space stops it. Going forward into a run
// "cd ef" at base 2, e stops at 2, so wordEnd becomes 4 and the walk ends. A run without spaces is
// taken whole and the next leaf is tried.
void WordExtend(MfsNode* leaf, MfsRangeFrame* f, bool forward) {
    for (MfsNode* n = NeighbourLeaf(leaf, forward); n; n = NeighbourLeaf(n, forward)) {
        int base = MfsCaretBase(n);
        if (n->kind == MfsKindText) {
            int len = 0;
            const char* t = MfsTextGet(n, &len);
            if (forward) {
                int e = 0;
                while (e < len && t[e] != ' ')
                    ++e;
                f->wordEnd = base + e;
                if (e < len) return;
            } else {
                int s = len;
                while (s > 0 && t[s - 1] != ' ')
                    --s;
                f->wordStart = base + s;
                if (s > 0) return;
            }
        } else if (n->box.caretCount > 0) {
            if (forward)
                f->wordEnd = base + n->box.caretCount;
            else
                f->wordStart = base;
        }
    }
}

// ---- text runs -----------------------------------------------------------------------------

void TextWord(MfsNode* node, MfsRangeFrame* f, int j, int i) {
    int len = 0;
    const char* t = MfsTextGet(node, &len);
    f->exit = MfsExitDone;
    if (!t) {
        f->wordStart = f->wordEnd = f->base;
        return;
    }
    int s, e;
    bool back = false, forward = false;
    // MfsWordRange has already moved the caret back by one, so a space at j means the word starts
    // right after it. In "ab cd" with caret 3, j is 2 and the range becomes 3 to 5; as it reaches
    // the end of the run, it may go on in the next leaf.
    if (t[j] == ' ' && f->before) {
        s = j + 1;
        e = s;
        while (e < len && t[e] != ' ')
            ++e;
        forward = e == len;
    } else if (t[j] == ' ') {
        // The caret stands in front of a space, so the word is the one ending there: caret 2 in
        // "ab cd" gives 0 to 2.
        e = j;
        s = j;
        while (s > 0 && t[s - 1] != ' ')
            --s;
        back = s == 0;
    } else {
        s = j;
        while (s > 0 && t[s - 1] != ' ')
            --s;
        e = i;
        while (e < len && t[e] != ' ')
            ++e;
        back = s == 0;
        forward = e == len;
    }
    f->wordStart = f->base + s;
    f->wordEnd = f->base + e;
    // Only a word touching an edge of the run can continue in a neighbouring leaf.
    if (back) WordExtend(node, f, false);
    if (forward) WordExtend(node, f, true);
}

// Splits a run at j: the run keeps the first j characters, a new run after it in a new row
// holds the rest. Returns the new run or null.
MfsNode* SplitRun(MfsNode* node, int j) {
    // Both allocations come before the run is shortened, so a failure leaves the tree as it was.
    int len = 0;
    const char* t = MfsTextGet(node, &len);
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    MfsNode* rest = MfsNewText(row, t + j, len - j);
    if (!rest) {
        MfsNodeFree(row);
        return nullptr;
    }
    MfsTextNode* run = MfsAsText(node);
    run->length = j;
    run->text[j] = 0;
    MfsMarkDirty(node);
    // The new row takes the run's place under its parent. A run that was the root has no parent,
    // and the row becomes the new root, so callers must look the root up again from a node they
    // hold.
    MfsNode* parent = node->parent;
    if (parent) MfsUnlinkChild(parent, node, row);
    // The run goes in front of the rest.
    node->parent = row;
    node->next = row->firstChild;
    row->firstChild = node;
    MfsMarkChanged(row);
    MfsMarkDirty(row);
    return rest;
}

// The operations a leaf takes whatever it holds: styling and aligning.
void VisitLeafAsAny(MfsNode* node, MfsRangeFrame* f) {
    if (f->op == MfsRangeStyle)
        f->action(node, f);
    else if (f->op == MfsRangeAlign)
        MfsApplyAlign(f);
}

} // namespace

void MfsRangeFail(MfsRangeFrame* f) { f->exit = MfsExitFailed; }

void MfsApplyAlign(MfsRangeFrame* f) {
    // Outside a paragraph there is nothing to align. Otherwise styleSeen records that an alignment
    // was set, which MfsAlignRange returns.
    if (!f->paragraph) return;
    MfsParagraphSetAlignment(f->paragraph, f->alignment);
    f->styleSeen = 1;
}

// The walks choose children by caret count, so the counts must be current before the first visit.
// The operation, action and other fields have to be set by the caller.
void MfsRangeBegin(MfsNode* tree, MfsPort* port, int start, int end, MfsRangeFrame* frame,
                   void* callerData) {
    if (port) frame->port = *port;
    MfsUpdateCaretCounts(tree);
    frame->base = 0;
    frame->start = start;
    frame->end = end;
    frame->callerData = callerData;
}

// A kind without a visitRange handler is passed over; the exit code stays clear and the walk goes
// on.
void MfsRangeVisitNode(MfsNode* node, MfsRangeFrame* frame) {
    MfsOpVisitRange visit = MfsKindTable[node->kind].visitRange;
    if (visit) visit(node, frame);
}

// Moves the pen and the caret base to the child for the length of the action, then restores them
// so the next sibling is placed from the parent's origin again. The exit code and results stay in
// the frame.
void MfsVisitOneChild(MfsNode* child, MfsRangeFrame* f, int base) {
    int16_t penX = f->port.penX, penY = f->port.penY;
    int savedBase = f->base;
    f->port.penX = static_cast<int16_t>(f->port.penX + child->x);
    f->port.penY = static_cast<int16_t>(f->port.penY + child->y);
    f->base = base;
    f->action(child, f);
    f->base = savedBase;
    f->port.penX = penX;
    f->port.penY = penY;
}

// separator is the number of caret positions the node itself owns between two children. With
// counts 3 and 2, firstBase 0 and separator 1, the children start at 0 and 4, and caret 3 belongs
// to neither. With separator 0 the second starts at 3 and takes that caret.
void MfsVisitChildren(MfsNode* node, MfsRangeFrame* f, int firstBase, int separator) {
    int b = firstBase;
    bool reached = false;
    for (MfsNode* c = node->firstChild; c;) {
        MfsNode* next = c->next; // the action may replace c
        int count = c->box.caretCount;
        if (IsCaret(f) ? b > f->end : b >= f->end) break;
        if (f->start < b + count) {
            reached = true;
            int caret = f->start;
            MfsVisitOneChild(c, f, b);
            if (f->exit) return;
            if (f->start != caret) {
                // The caret moved on past the child's own positions: walk this node again
                // from the new position, which may be one of its own.
                if (f->start < f->base + node->box.caretCount) MfsRangeVisitNode(node, f);
                return;
            }
        }
        b += count + separator;
        c = next;
    }
    // A range lying only on the node's own positions enters no child, but still has to align the
    // paragraph around it.
    if (!reached && f->op == MfsRangeAlign) MfsApplyAlign(f);
}

// Turns the range into offsets within the run, clamped because it may begin before the run or end
// after it. The edges 0 and len are handled apart from the inside, since only the inside needs the
// run divided.
void MfsVisitText(MfsNode* node, MfsRangeFrame* f) {
    int len = 0;
    MfsTextGet(node, &len);
    int j = f->start - f->base;
    if (j < 0) j = 0;
    int i = f->end - f->base;
    if (i > len) i = len;
    switch (f->op) {
    case MfsRangeWord:
        TextWord(node, f, j < len ? j : (len ? len - 1 : 0), i);
        break;
    case MfsRangeBoundary:
        f->found = node;
        f->atStart = 1;
        if (len == 0 || j == 0) {
        } else if (j >= len) {
            f->atStart = 0;
        } else {
            // After the split the right half is the found node, with atStart still 1, so the
            // boundary lies between the two halves.
            MfsNode* rest = SplitRun(node, j);
            if (!rest) return MfsRangeFail(f);
            f->found = rest;
        }
        f->exit = MfsExitDone;
        break;
    case MfsRangeInsert:
        if (len == 0 || j == 0) {
            if (!MfsInsertBeside(f->insert, node, 1)) return MfsRangeFail(f);
        } else if (j >= len) {
            if (!MfsInsertBeside(f->insert, node, 0)) return MfsRangeFail(f);
        } else {
            // The split leaves a row holding the run and the rest; the new node is linked in
            // between them.
            MfsNode* rest = SplitRun(node, j);
            if (!rest) return MfsRangeFail(f);
            MfsNode* row = rest->parent;
            f->insert->parent = row;
            f->insert->next = rest;
            node->next = f->insert;
            MfsMarkDirty(f->insert);
        }
        f->exit = MfsExitDone;
        break;
    case MfsRangeSplit:
        // The halves are new runs and the original stays in the tree: "abcd" at j 1 gives "a" and
        // "bcd". If the second allocation fails, left stays in the frame and MfsSplitLineAtCaret
        // frees it.
        if (j > 0 && j < len) {
            const char* t = MfsTextGet(node, nullptr);
            f->left = MfsNewText(nullptr, t, j);
            f->right = f->left ? MfsNewText(nullptr, t + j, len - j) : nullptr;
            if (!f->right) return MfsRangeFail(f);
            f->halvesPending = 1;
        } else if (!MfsSplitWhole(node, f, j != 0)) {
            MfsRangeFail(f);
        }
        break;
    default:
        // Invert and locate need text widths: the layout module's.
        VisitLeafAsAny(node, f);
        break;
    }
}

// An atom cannot be divided, so each operation falls on one of its sides: a caret at its base
// means in front of it, another position after it.
void MfsVisitAtom(MfsNode* node, MfsRangeFrame* f) {
    int b = f->base;
    switch (f->op) {
    case MfsRangeWord:
        f->wordStart = b;
        f->wordEnd = f->start + 1;
        f->exit = MfsExitDone;
        WordExtend(node, f, false);
        WordExtend(node, f, true);
        break;
    case MfsRangeBoundary:
        f->found = node;
        f->atStart = f->start == b;
        f->exit = MfsExitDone;
        break;
    case MfsRangeInsert:
        if (!MfsInsertBeside(f->insert, node, f->start == b)) return MfsRangeFail(f);
        f->exit = MfsExitDone;
        break;
    case MfsRangeSplit:
        if (!MfsSplitWhole(node, f, f->start != b)) MfsRangeFail(f);
        break;
    default:
        VisitLeafAsAny(node, f);
        break;
    }
}

// ---- structure helpers ---------------------------------------------------------------------

MfsNode* MfsEndLeaf(MfsNode* node, MfsPoint* point) {
    // Each step adds the child's offset to point, so the caller sets its starting value and gets
    // the leaf's position relative to that.
    while (node->firstChild && (Flags(node) & MfsFlagEndInLastChild)) {
        node = MfsLastChild(node);
        if (point) {
            point->x += node->x;
            point->y += node->y;
        }
    }
    return node;
}

// Follows a different flag from MfsEndLeaf, so the two can stop at different depths in the same
// tree.
MfsNode* MfsInnermostLast(MfsNode* node) {
    while (node->firstChild && (Flags(node) & MfsFlagAppendInLastChild))
        node = MfsLastChild(node);
    return node;
}

// Returns 0 before touching either node when the row cannot be made, so newNode is still without a
// parent and remains the caller's to free.
int MfsInsertNextTo(MfsNode* newNode, MfsNode* node, int before) {
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return 0;
    MfsWrapNode(node, row);
    if (before) {
        newNode->parent = row;
        newNode->next = row->firstChild;
        row->firstChild = newNode;
    } else {
        MfsAppendChild(row, newNode);
    }
    MfsMarkChanged(row);
    MfsMarkDirty(newNode);
    return 1;
}

int MfsInsertBeside(MfsNode* newNode, MfsNode* node, int before) {
    if (!before) return MfsInsertNextTo(newNode, MfsInnermostLast(node), 0);
    MfsNode* a = node;
    // Finds the nearest node on the left by climbing to the first ancestor with a previous
    // sibling. If that ends at position 2 and node starts at 2, the new node goes after it; if
    // node starts at 3, a position lies between them and the new node goes directly in front of
    // node.
    while (a && !PrevSibling(a))
        a = a->parent;
    if (a) {
        MfsNode* d = MfsInnermostLast(PrevSibling(a));
        // Typing at the start of a node continues whatever ends right before it.
        if (MfsCaretBase(d) + d->box.caretCount == MfsCaretBase(node))
            return MfsInsertNextTo(newNode, d, 0);
    }
    return MfsInsertNextTo(newNode, node, 1);
}

// Puts a copy of the node on one side and an empty node on the other. The original stays in place
// until the caller replaces it, and on failure the frame is left unchanged.
int MfsSplitWhole(MfsNode* node, MfsRangeFrame* f, int wholeToLeft) {
    MfsNode* copy = MfsCopySubtree(node);
    MfsNode* empty = copy ? MfsNodeNew(MfsKindEmpty, nullptr, 0) : nullptr;
    if (!empty) {
        MfsNodeFree(copy);
        return 0;
    }
    f->left = wholeToLeft ? copy : empty;
    f->right = wholeToLeft ? empty : copy;
    f->halvesPending = 1;
    return 1;
}

// Uses the halves a deeper visit left in the frame, or else puts the whole node in the first line.
// If the stack cannot be made, the halves stay in the frame for the caller to free and the old
// node is untouched.
int MfsSplitIntoParagraph(MfsNode** node, MfsRangeFrame* f, int alignment) {
    if (!f->halvesPending && !MfsSplitWhole(*node, f, 1)) return 0;
    MfsNode* para = MfsNodeNew(MfsKindStack, nullptr, 0);
    if (!para) return 0;
    MfsAsStack(para)->alignment = alignment;
    MfsNode* old = *node;
    if (old->parent) MfsUnlinkChild(old->parent, old, para);
    MfsAppendChild(para, f->left);
    MfsAppendChild(para, f->right);
    // The stack owns the halves now. Clearing the pointers and the pending flag keeps
    // MfsSplitLineAtCaret from using or freeing them a second time.
    f->left = f->right = nullptr;
    f->halvesPending = 0;
    MfsNodeFree(old);
    MfsMarkDirty(para);
    *node = para;
    return 1;
}

void MfsSplitSlot(MfsNode* slot, MfsRangeFrame* f, int alignment) {
    if (!MfsSplitIntoParagraph(&slot, f, alignment)) return MfsRangeFail(f);
    f->exit = MfsExitDone;
}

void MfsCutTakeWhole(MfsNode* node, MfsRangeFrame* f) {
    MfsNode* d = node;
    // The replacement is still to be placed when it has no parent and has not become the root
    // itself; the cutRoot test covers that last case, as a root has no parent either.
    bool pending = f->insert && !f->insert->parent && f->cutRoot != f->insert;
    // Goes down while the first child covers the same positions, so the replacement lands inside
    // the wrappers of the removed content and not in place of them.
    if (pending)
        while (d->firstChild && d->firstChild->box.caretCount == d->box.caretCount)
            d = d->firstChild;
    MfsNode* fill = pending ? f->insert : MfsNodeNew(MfsKindEmpty, nullptr, 0);
    if (!fill) return MfsRangeFail(f);
    // Something must take the removed node's place. With no parent, the filler is the new root,
    // passed to MfsCutRange through cutRoot.
    if (d->parent)
        MfsUnlinkChild(d->parent, d, fill);
    else
        f->cutRoot = fill;
    MfsMarkDirty(fill);
    MfsAppendChild(f->collect, d);
}

// Takes nodes lying wholly in the range and lets the others look among their children. For a cut
// from 2 to 5, a node at base 2 with 3 positions is taken, while one at base 0 with 10 is entered.
void MfsRangeCutAction(MfsNode* node, MfsRangeFrame* f) {
    if (f->base >= f->start && f->base + node->box.caretCount <= f->end)
        MfsCutTakeWhole(node, f);
    else
        MfsRangeVisitNode(node, f);
}

// ---- operations ----------------------------------------------------------------------------

void MfsWordRange(MfsNode* tree, MfsPort* port, int caret, int* start, int* end, int before) {
    MfsRangeFrame f;
    // Looking before the caret means examining the position one to the left. At 0 there is none,
    // so the flag is dropped.
    if (before && caret > 0)
        --caret;
    else
        before = 0;
    InitFrame(&f, port, MfsRangeWord, caret, caret);
    f.before = before;
    MfsRangeBegin(tree, port, caret, caret, &f, nullptr);
    // Without a visit that finds a word, the result is an empty range at this caret.
    f.wordStart = f.wordEnd = caret;
    if (caret < tree->box.caretCount) MfsRangeVisitNode(tree, &f);
    *start = f.wordStart;
    *end = f.wordEnd;
}

// Can change the tree: a caret inside a run splits it, possibly under a new root, which is why
// tree is passed by address. Returns the position reached, which can differ from caret when the
// walk has moved on past a node's own positions.
int MfsCaretToBoundary(MfsNode** tree, int caret, MfsPort* port, MfsNode** node, int* atStart) {
    MfsUpdateCaretCounts(*tree);
    MfsRangeFrame f;
    InitFrame(&f, port, MfsRangeBoundary, caret, caret);
    MfsRangeBegin(*tree, port, caret, caret, &f, nullptr);
    if (caret < (*tree)->box.caretCount) MfsRangeVisitNode(*tree, &f);
    if (f.exit == MfsExitDone && f.found) {
        *tree = MfsTreeRoot(f.found);
        MfsUpdateCaretCounts(*tree);
        if (node) *node = f.found;
        if (atStart) *atStart = f.atStart;
        int base = MfsCaretBase(f.found);
        return f.atStart ? base : base + f.found->box.caretCount;
    }
    // The caret is (or moved on to) the end of the text.
    if (node) *node = MfsEndLeaf(*tree, nullptr);
    if (atStart) *atStart = 0;
    return (*tree)->box.caretCount;
}

int MfsInsertAtCaret(MfsNode** tree, int* caret, MfsPort* port, MfsNode* node) {
    return MfsInsertAtCaretEx(tree, caret, port, node, 1);
}

// Takes over node: it ends up in the tree or is freed. A caret at or past the end appends after
// the last leaf without a walk.
int MfsInsertAtCaretEx(MfsNode** tree, int* caret, MfsPort* port, MfsNode* node, int layout) {
    MfsUpdateCaretCounts(*tree);
    MfsUpdateCaretCounts(node);
    int added = node->box.caretCount;
    int total = (*tree)->box.caretCount;
    if (*caret >= total) {
        if (!MfsInsertNextTo(node, MfsEndLeaf(*tree, nullptr), 0)) {
            MfsNodeFree(node);
            return 0;
        }
    } else {
        MfsRangeFrame f;
        InitFrame(&f, port, MfsRangeInsert, *caret, *caret);
        f.insert = node;
        MfsRangeBegin(*tree, port, *caret, *caret, &f, nullptr);
        MfsRangeVisitNode(*tree, &f);
    }
    // A placed node always has a parent row, so a missing parent shows that the walk failed or
    // found no place.
    if (!node->parent) {
        MfsNodeFree(node);
        return 0;
    }
    *tree = MfsTreeRoot(node);
    // MfsCutRange passes 0 for layout, because it places a replacement without normalizing the
    // tree.
    if (layout) *tree = MfsNormalize(*tree, port ? &port->style : nullptr);
    MfsUpdateCaretCounts(*tree);
    *caret += added;
    if (*caret > (*tree)->box.caretCount) *caret = (*tree)->box.caretCount;
    return 1;
}

int MfsCutRange(MfsNode** tree, int* start, int* end, MfsPort* port, MfsNode* replacement,
                MfsNode** removed) {
    if (removed) *removed = nullptr;
    // An end at a position of an element itself (a line end, the place before a closing
    // delimiter or a fraction's rule) already lies between nodes; the boundary search would
    // move it on and so take the line break, the delimiters or the rule with the cut.
    int e = MfsCaretToBoundary(tree, *end, port, nullptr, nullptr);
    if (e > *end) e = *end;
    // Both ends are kept as positions and not as nodes, since this second call may split another
    // run and change the root.
    int s = MfsCaretToBoundary(tree, *start, port, nullptr, nullptr);
    if (s > *start) s = *start;
    // Nothing to cut: a replacement is simply inserted, both ends move past it, and removed stays
    // null.
    if (s >= e) {
        *start = *end = e;
        if (!replacement) return 1;
        int r = MfsInsertAtCaret(tree, start, port, replacement);
        *end = *start;
        return r;
    }
    MfsNode* collect = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!collect) {
        MfsNodeFree(replacement);
        return 0;
    }
    MfsRangeFrame f;
    InitFrame(&f, port, MfsRangeCut, s, e);
    // Both cut ends are now node boundaries, so no text run has to be divided during the walk. The
    // action is called on the root directly because the whole tree may be taken.
    f.action = MfsRangeCutAction;
    f.insert = replacement;
    f.collect = collect;
    MfsRangeBegin(*tree, port, s, e, &f, nullptr);
    MfsNode* root = *tree;
    MfsRangeCutAction(root, &f);
    if (f.cutRoot) root = f.cutRoot;
    root = MfsTreeRoot(root);
    *tree = root;
    if (f.exit == MfsExitFailed) {
        MfsNodeFree(collect);
        // A replacement with a parent, or one that became the root, belongs to the tree and must
        // not be freed here.
        if (replacement && !replacement->parent && replacement != root) MfsNodeFree(replacement);
        MfsUpdateCaretCounts(*tree);
        return 0;
    }
    MfsUpdateCaretCounts(*tree);
    int caret = s - f.removed;
    if (caret < 0) caret = 0;
    // The walk found no whole node to put the replacement in place of, so it is inserted where the
    // cut began. The insertion advances only the copy, and frees the replacement itself if it
    // fails.
    if (replacement && !replacement->parent && replacement != *tree) {
        int at = caret;
        if (!MfsInsertAtCaretEx(tree, &at, port, replacement, 0)) {
            MfsNodeFree(collect);
            return 0;
        }
    }
    MfsUpdateCaretCounts(*tree);
    if (caret > (*tree)->box.caretCount) caret = (*tree)->box.caretCount;
    *start = *end = caret;
    if (removed)
        *removed = collect;
    else
        MfsNodeFree(collect);
    return 1;
}

int MfsSplitLineAtCaret(MfsNode** tree, int caret, MfsPort* port, int allowInsideFixed) {
    MfsUpdateCaretCounts(*tree);
    MfsRangeFrame f;
    InitFrame(&f, port, MfsRangeSplit, caret, caret);
    f.allowInsideFixed = allowInsideFixed;
    MfsRangeBegin(*tree, port, caret, caret, &f, nullptr);
    // At the end of the text the whole tree becomes the first line and an empty node the second.
    if (caret >= (*tree)->box.caretCount) {
        if (!MfsSplitWhole(*tree, &f, 1)) f.exit = MfsExitFailed;
    } else {
        MfsRangeVisitNode(*tree, &f);
    }
    // Halves still pending mean that no node on the way up built a paragraph from them, so the
    // root does. They hold copies, so the old tree can be freed.
    if (f.exit != MfsExitFailed && f.halvesPending) {
        MfsNode* para = MfsNodeNew(MfsKindStack, nullptr, 0);
        if (!para) {
            f.exit = MfsExitFailed;
        } else {
            MfsAsStack(para)->alignment = 0;
            MfsAppendChild(para, f.left);
            MfsAppendChild(para, f.right);
            f.left = f.right = nullptr;
            MfsNodeFree(*tree);
            *tree = para;
        }
    }
    if (f.exit == MfsExitFailed) {
        MfsNodeFree(f.left);
        MfsNodeFree(f.right);
        return 0;
    }
    *tree = MfsNormalize(*tree, port ? &port->style : nullptr);
    MfsUpdateCaretCounts(*tree);
    return 1;
}

namespace {

// Only leaves are wrapped; inner nodes pass the walk on. The wrapper gets what remains of the
// requested style after reduction against the style in force, and no wrapper is made when the
// reduction reports nothing to apply.
void StyleAction(MfsNode* node, MfsRangeFrame* f) {
    if (node->firstChild) return MfsRangeVisitNode(node, f);
    MfsStyle remainder = f->style;
    if (MfsStyleReduce(&remainder, &f->port.style)) return;
    MfsNode* wrapper = MfsNodeNew(MfsKindStyle, nullptr, 0);
    if (!wrapper) return MfsRangeFail(f);
    MfsAsStyle(wrapper)->style = remainder;
    // Copying the box gives the wrapper the leaf's caret count, so positions stay right without a
    // recount during the walk.
    wrapper->box = node->box;
    MfsWrapNode(node, wrapper);
}

// The first leaf starts the common style, as styleSeen is still 0; later leaves are combined into
// it.
void SurveyAction(MfsNode* node, MfsRangeFrame* f) {
    if (node->firstChild) return MfsRangeVisitNode(node, f);
    MfsStyleCommon(&f->style, &f->port.style, !f->styleSeen);
    f->styleSeen = 1;
}

} // namespace

void MfsApplyStyleRange(MfsNode** tree, MfsPort* port, int start, int end, const MfsStyle* style) {
    if (start >= end) return;
    // Splits the runs at both ends so that styled leaves lie wholly inside the range. The minimum
    // keeps an end from moving on past the position asked for.
    end = std::min(end, MfsCaretToBoundary(tree, end, port, nullptr, nullptr));
    start = std::min(start, MfsCaretToBoundary(tree, start, port, nullptr, nullptr));
    MfsRangeFrame f;
    InitFrame(&f, port, MfsRangeStyle, start, end);
    f.action = StyleAction;
    f.style = *style;
    // Wrapping a root leaf puts a new node above it, so the root is found again by climbing from
    // the old one.
    MfsNode* keep = *tree;
    MfsRangeBegin(*tree, port, start, end, &f, nullptr);
    MfsRangeVisitNode(*tree, &f);
    *tree = MfsNormalize(MfsTreeRoot(keep), port ? &port->style : nullptr);
    MfsUpdateCaretCounts(*tree);
}

// Does not split runs, as a partly covered leaf has the same style throughout. An empty range
// gives the initial style.
void MfsCommonStyleRange(MfsNode** tree, MfsPort* port, int start, int end, MfsStyle* style) {
    MfsRangeFrame f;
    InitFrame(&f, port, MfsRangeStyle, start, end);
    f.action = SurveyAction;
    MfsStyleInit(&f.style, 0);
    if (start < end) {
        MfsRangeBegin(*tree, port, start, end, &f, nullptr);
        MfsRangeVisitNode(*tree, &f);
    }
    // The three colour parts count as one: if one is 0, all are cleared, so 10, 0, 30 becomes 0,
    // 0, 0.
    if (f.style.attr[MfsStyleRed] == 0 || f.style.attr[MfsStyleGreen] == 0 ||
        f.style.attr[MfsStyleBlue] == 0)
        f.style.attr[MfsStyleRed] = f.style.attr[MfsStyleGreen] = f.style.attr[MfsStyleBlue] = 0;
    *style = f.style;
}

// Works for a bare caret too, and returns 0 when the walk met no paragraph to align.
int MfsAlignRange(MfsNode* tree, MfsPort* port, int start, int end, int alignment) {
    MfsRangeFrame f;
    InitFrame(&f, port, MfsRangeAlign, start, end);
    f.alignment = alignment;
    MfsRangeBegin(tree, port, start, end, &f, nullptr);
    MfsRangeVisitNode(tree, &f);
    return f.styleSeen;
}
