// The range-walk methods of the container kinds: each moves the walk over its own caret
// positions and children.
#include "engine/mfs/mfs_kinds.h"

#include <vector>

namespace {

// Steers a range walk through rows, style elements, stacks, enclosures, fractions and scripts.
// Each visit works out the caret places its node owns, acts on those itself and hands the others
// to its children with their bases. The shared MfsRangeFrame carries the operation, range, style,
// collector for cut pieces and results between levels. A split travels upwards: a child leaves its
// halves in left and right with halvesPending set, and rows and style elements rebuild or wrap
// them until a stack or fixed slot takes them in and ends the walk through exit.
bool IsCaret(const MfsRangeFrame* f) { return f->start == f->end; }

// The operations a node must answer itself when the caret stands on one of its own places, such as
// a delimiter or the boundary between two lines.
bool CaretOp(int op) {
    return op == MfsRangeWord || op == MfsRangeBoundary || op == MfsRangeInsert ||
           op == MfsRangeSplit;
}

// Whether style elements merge their style into the frame for this operation.
int StyleMode(int op) {
    // Indexed by MfsRangeOp, so a new operation needs an entry here and a wider bound below.
    // MfsStyleNodeVisit only tests for at least 1, so modes 1 and 2 act alike there.
    static const int kModes[] = {2, 0, 1, 0, 1, 0, 1, 0, 0};
    return op >= 0 && op <= 8 ? kModes[op] : 0;
}

// The child that holds a caret by the common rule, with its base.
MfsNode* ChildAt(MfsNode* node, int firstBase, int separator, int caret, int* base) {
    // With firstBase 10, separator 1 and children of 3 and 2 places, the first holds 10 to 12 and
    // the second 14 and 15. Caret 13 is the separator: b is already 14 on the second turn, so the
    // result is null and base stays unset.
    int b = firstBase;
    for (MfsNode* c = node->firstChild; c; c = c->next) {
        if (b > caret) return nullptr;
        if (caret < b + c->box.caretCount) {
            *base = b;
            return c;
        }
        b += c->box.caretCount + separator;
    }
    return nullptr;
}

// Splits a row-like container at the caret: copies of the children before the caret's
// child go in front of the left half, copies of those after it behind the right half.
void SplitChildren(MfsNode* node, MfsRangeFrame* f) {
    int b = 0;
    MfsNode* child = ChildAt(node, f->base, 0, f->start, &b);
    // Without separator places, a caret from the base onwards finds no child only past the last
    // one or in an empty node. The whole node then goes to the left.
    if (!child) {
        if (!MfsSplitWhole(node, f, 1)) MfsRangeFail(f);
        return;
    }
    MfsVisitOneChild(child, f, b);
    // An exit means the split was finished or failed further down.
    if (f->exit || !f->halvesPending) return;
    MfsNode* left = MfsNodeNew(MfsKindRow, nullptr, 0);
    MfsNode* right = left ? MfsNodeNew(MfsKindRow, nullptr, 0) : nullptr;
    bool ok = right != nullptr;
    // Siblings are copied, not moved, so the original children stay in the tree and a failed copy
    // cannot leave the node half emptied.
    for (MfsNode* c = node->firstChild; ok && c != child; c = c->next) {
        MfsNode* copy = MfsCopySubtree(c);
        ok = copy && MfsAppendChild(left, copy);
    }
    if (ok) {
        // Done between the two copy loops, so the halves end up last in the left row and first in
        // the right one. The frame lets go of them because the rows own them from here and free
        // them on a later failure.
        MfsAppendChild(left, f->left);
        MfsAppendChild(right, f->right);
        f->left = f->right = nullptr;
    }
    for (MfsNode* c = child->next; ok && c; c = c->next) {
        MfsNode* copy = MfsCopySubtree(c);
        ok = copy && MfsAppendChild(right, copy);
    }
    if (!ok) {
        MfsNodeFree(left);
        MfsNodeFree(right);
        return MfsRangeFail(f);
    }
    f->left = left;
    f->right = right;
}

// Wraps a half in a copy of a style element.
bool WrapHalf(MfsNode** half, const MfsNode* style) {
    // Each half gets a wrapper of its own. On failure the half is unchanged and still belongs to
    // the caller.
    MfsNode* wrapper = MfsCopyNode(style);
    if (!wrapper) return false;
    MfsAppendChild(wrapper, *half);
    *half = wrapper;
    return true;
}

void InsertAfterLast(MfsNode* part, MfsRangeFrame* f) {
    // The node goes in behind the part's content. Ending the walk afterwards keeps another node
    // from inserting it a second time.
    if (!MfsInsertBeside(f->insert, part, 0)) return MfsRangeFail(f);
    f->exit = MfsExitDone;
}

// A word chosen at a fixed node's edge or separator is the whole node.
void WordIsNode(MfsNode* node, MfsRangeFrame* f) {
    // The range ends just after the node's last place: base 10 with 8 places gives 10 to 18.
    f->wordStart = f->base;
    f->wordEnd = f->base + node->box.caretCount;
    f->exit = MfsExitDone;
}

// Moves the caret on by one position and walks the node again.
void MoveOn(MfsNode* node, MfsRangeFrame* f) {
    // Both ends move together so that the range stays a caret. If the caret is still inside, the
    // node answers for the new place; otherwise no exit is set and the walk goes on with the moved
    // caret.
    ++f->start;
    ++f->end;
    if (f->start < f->base + node->box.caretCount) MfsRangeVisitNode(node, f);
}

// The caret places of a node of two parts. A fraction has a place of its own before each part
// (its start, the rule) and after the last; a script's base begins at the element's start.
struct TwoPartPlaces {
    // At base 10 with parts of 3 and 2 places, a fraction has firstStart 11, between 14 and after
    // 17; a script has firstStart 10, between 13 and after 16.
    MfsNode* first;
    MfsNode* second;
    int firstStart; // the base of the first part's places
    int between;    // the place between the parts
    int after;      // the place after the second part
    // MfsSplitSlot receives these two as its alignment argument: 1 and 1 from a fraction, 2 and 0
    // from a script.
    int firstSide;  // the side MfsSplitSlot splits the first part at
    int secondSide; // and the second
};

// The caret operations on a node of two parts; false when the frame asks none of them here and
// the node's own visit goes on.
bool TwoPartCaretVisit(MfsNode* node, MfsRangeFrame* f, const TwoPartPlaces& p) {
    if (!IsCaret(f) || !CaretOp(f->op)) return false;
    const int b = f->base;
    // Past the last place only a split has work to do. Returning true for the others keeps the
    // caller from walking the children in vain.
    if (f->start >= b + node->box.caretCount) {
        if (f->op == MfsRangeSplit && !MfsSplitWhole(node, f, 1)) MfsRangeFail(f);
        return true;
    }
    // Only a fraction has a place of its own at its start.
    const bool atOwnStart = p.firstStart != b && f->start == b;
    if (atOwnStart && f->op == MfsRangeInsert) {
        if (MfsInsertBeside(f->insert, node, 1))
            f->exit = MfsExitDone;
        else
            MfsRangeFail(f);
        return true;
    }
    // This split leaves the node whole, so it comes before the allowInsideFixed test and needs no
    // such permission.
    if (atOwnStart && f->op == MfsRangeSplit) {
        if (!MfsSplitWhole(node, f, 0)) MfsRangeFail(f);
        return true;
    }
    // From here on a split has to break into a part, so both parts must exist and the caller must
    // have allowed it.
    if (f->op == MfsRangeSplit && (!f->allowInsideFixed || !p.first || !p.second)) {
        MfsRangeFail(f);
        return true;
    }
    if (atOwnStart || f->start == p.between || f->start == p.after) {
        // A place belongs to the part it follows: between to the first, after to the second. A
        // caret at the node's own start gets here only for word and boundary, which do not use
        // part.
        MfsNode* part = f->start == p.between ? p.first : p.second;
        switch (f->op) {
        case MfsRangeWord:
            WordIsNode(node, f);
            return true;
        case MfsRangeBoundary:
            MoveOn(node, f);
            return true;
        case MfsRangeInsert:
            if (!p.first || !p.second)
                MfsRangeFail(f);
            else
                InsertAfterLast(part, f);
            return true;
        case MfsRangeSplit:
            MfsSplitSlot(part, f, part == p.first ? p.firstSide : p.secondSide);
            return true;
        }
    }
    // The other operations can use the common child walk. A split visits the one part itself,
    // because its halves must come back here to be put into the slot instead of travelling further
    // up.
    if (f->op != MfsRangeSplit) return false;
    MfsNode* part = f->start < p.between ? p.first : p.second;
    MfsVisitOneChild(part, f, part == p.first ? p.firstStart : p.between + 1);
    if (!f->exit && f->halvesPending)
        MfsSplitSlot(part, f, part == p.first ? p.firstSide : p.secondSide);
    return true;
}

} // namespace

void MfsRowVisit(MfsNode* node, MfsRangeFrame* f) {
    // Only a split needs the siblings rebuilt. For everything else a row is transparent: its first
    // child starts at the row's own base and no places lie between children.
    if (f->op == MfsRangeSplit) return SplitChildren(node, f);
    MfsVisitChildren(node, f, f->base, 0);
}

void MfsStyleNodeVisit(MfsNode* node, MfsRangeFrame* f) {
    // The merged style holds only while the children are walked. It is put back at the end, so
    // that later siblings do not inherit it.
    MfsStyle saved = f->port.style;
    if (StyleMode(f->op) >= 1)
        MfsStyleMerge(&f->port.style, &MfsAsStyle(node)->style, &f->port.style);
    if (f->op == MfsRangeSplit && f->start >= f->base + node->box.caretCount) {
        if (!MfsSplitWhole(node, f, 1)) MfsRangeFail(f);
    } else if (f->op == MfsRangeSplit) {
        bool atStart = f->start == f->base;
        SplitChildren(node, f);
        // SplitChildren returns plain rows, so the style must go round the halves again. With the
        // caret at the node's start nothing of its content lies to the left, and that half stays
        // unwrapped.
        if (!f->exit && f->halvesPending) {
            if ((!atStart && !WrapHalf(&f->left, node)) || !WrapHalf(&f->right, node))
                MfsRangeFail(f);
        }
    } else {
        MfsVisitChildren(node, f, f->base, 0);
    }
    f->port.style = saved;
}

// Each line is followed by one boundary place, except the last. Lines of 3 and 4 places at base 0
// hold 0 to 2 and 4 to 7, with the boundary at 3.
void MfsStackVisit(MfsNode* node, MfsRangeFrame* f) {
    MfsStackNode* para = MfsAsStack(node);
    MfsNode* savedParagraph = f->paragraph;
    // Nested stacks set this in turn, so an alignment reaches the innermost paragraph; the outer
    // one is restored after the loop.
    if (f->op == MfsRangeAlign) f->paragraph = node;
    if (f->op == MfsRangeSplit && f->start >= f->base + node->box.caretCount) {
        if (!MfsSplitWhole(node, f, 1)) MfsRangeFail(f);
        return;
    }
    // Collecting cut pieces: one row per removed line, in a paragraph of the same alignment.
    MfsNode* savedCollect = f->collect;
    MfsNode* collected = nullptr;
    MfsNode* piece = nullptr;
    std::vector<int> joins;
    bool reached = false;
    int b = f->base, index = 0;
    for (MfsNode* line = node->firstChild; line; ++index) {
        // next and count are read before the visit, because a cut may replace the line or shrink
        // it while the range still counts in the old places.
        MfsNode* next = line->next;
        int count = line->box.caretCount;
        // A caret equal to b still belongs to this line, whereas a range ending at b takes nothing
        // from it.
        if (IsCaret(f) ? b > f->end : b >= f->end) break;
        if (f->start < b + count) {
            reached = true;
            if (f->op == MfsRangeCut) {
                if (!collected) {
                    collected = MfsNodeNew(MfsKindStack, nullptr, 0);
                    if (!collected) return MfsRangeFail(f);
                    MfsAsStack(collected)->alignment = para->alignment;
                }
                if (!piece && !(piece = MfsNodeNew(MfsKindRow, collected, 0)))
                    return MfsRangeFail(f);
                f->collect = piece;
            }
            MfsVisitOneChild(line, f, b);
            f->collect = savedCollect;
            if (f->exit == MfsExitFailed) break;
            if (f->op == MfsRangeSplit && f->halvesPending) {
                // The line becomes two lines: the left one ends with a hard break.
                MfsNode* left = f->left;
                MfsNode* right = f->right;
                // right takes over the line's slot first, which makes it the mark by which the
                // loop below finds the link where left belongs.
                MfsUnlinkChild(node, line, right);
                MfsNodeFree(line);
                MfsNode** link = &node->firstChild;
                while (*link != right)
                    link = &(*link)->next;
                left->parent = node;
                left->next = right;
                *link = left;
                MfsMarkDirty(left);
                MfsMarkDirty(right);
                // The new code goes in at the index of the left line, so that codes and boundaries
                // stay matched.
                MfsLineInsertCode(para, index, 0);
                f->left = f->right = nullptr;
                f->halvesPending = 0;
                f->exit = MfsExitDone;
            }
            if (f->exit) break;
        }
        int boundary = b + count;
        if (next) {
            if (IsCaret(f) && CaretOp(f->op) && f->start == boundary) {
                switch (f->op) {
                case MfsRangeWord:
                    f->wordStart = f->base;
                    f->wordEnd = f->base + node->box.caretCount;
                    f->exit = MfsExitDone;
                    break;
                case MfsRangeBoundary:
                    // No exit is set: the next turn starts at boundary + 1, which is now the
                    // caret, so the following line answers.
                    ++f->start;
                    ++f->end;
                    break;
                case MfsRangeInsert:
                    if (!MfsInsertBeside(f->insert, line, 0)) {
                        MfsRangeFail(f);
                    } else {
                        f->exit = MfsExitDone;
                    }
                    break;
                case MfsRangeSplit: {
                    MfsNode* empty = MfsNodeNew(MfsKindEmpty, nullptr, 0);
                    if (!empty) {
                        MfsRangeFail(f);
                        break;
                    }
                    empty->parent = node;
                    empty->next = next;
                    line->next = empty;
                    MfsMarkChanged(node);
                    MfsMarkDirty(empty);
                    MfsLineInsertCode(para, index, 0);
                    MfsNodeFree(f->left);
                    MfsNodeFree(f->right);
                    f->left = f->right = nullptr;
                    f->halvesPending = 0;
                    f->exit = MfsExitDone;
                    break;
                }
                }
                if (f->exit) break;
            } else if (f->op == MfsRangeCut && f->start <= boundary && boundary < f->end) {
                int code = MfsLineCode(para, index);
                if (!collected) {
                    collected = MfsNodeNew(MfsKindStack, nullptr, 0);
                    if (!collected) return MfsRangeFail(f);
                    MfsAsStack(collected)->alignment = para->alignment;
                }
                // A wrapped line continues in the same piece. A code other than 1 is added as a
                // character, so that the removed text keeps it; code 1 adds nothing.
                if (para->wrapWidth != 0 && code != 0) {
                    char ch = static_cast<char>(code);
                    if (!piece && !(piece = MfsNodeNew(MfsKindRow, collected, 0)))
                        return MfsRangeFail(f);
                    if (code != 1 && !MfsNewText(piece, &ch, 1)) return MfsRangeFail(f);
                } else {
                    piece = nullptr; // a hard break starts a new row
                }
                joins.push_back(index);
            }
        }
        b = boundary + 1;
        line = next;
    }
    f->paragraph = savedParagraph;
    if (f->op == MfsRangeCut) {
        // Join the lines whose boundaries were removed, last first so indices hold.
        for (size_t k = joins.size(); k-- > 0 && f->exit != MfsExitFailed;) {
            MfsNode* line = MfsChildAt(node, joins[k]);
            MfsNode* after = line ? line->next : nullptr;
            if (!after) continue;
            MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
            if (!row) {
                MfsRangeFail(f);
                break;
            }
            // after leaves first, then the row takes the place of line, and both go into the row
            // in their old order.
            MfsUnlinkChild(node, after, nullptr);
            MfsUnlinkChild(node, line, row);
            MfsAppendChild(row, line);
            MfsAppendChild(row, after);
            MfsLineDeleteCode(para, joins[k]);
        }
        // A cut of nothing but a hard break collects no row, so the empty stack is freed instead
        // of handed on.
        if (collected && collected->firstChild)
            MfsAppendChild(f->collect, collected);
        else
            MfsNodeFree(collected);
    }
    // A caret or range lying only on a boundary reaches no line, yet it still aligns this
    // paragraph.
    if (!reached && f->op == MfsRangeAlign && !f->exit) {
        f->paragraph = node;
        MfsApplyAlign(f);
        f->paragraph = savedParagraph;
    }
}

void MfsEnclosureVisit(MfsNode* node, MfsRangeFrame* f) {
    int b = f->base;
    MfsNode* content = node->firstChild;
    int n = content ? content->box.caretCount : 0;
    // At base 10 with content of 3 places, the opening is 10, the content holds 11 to 13 and close
    // is 14.
    int close = b + n + 1;
    if (IsCaret(f) && CaretOp(f->op)) {
        if (f->start >= b + node->box.caretCount) {
            if (f->op == MfsRangeSplit && !MfsSplitWhole(node, f, 1)) MfsRangeFail(f);
            return;
        }
        if (f->start == b || f->start == close) {
            bool open = f->start == b;
            switch (f->op) {
            case MfsRangeWord:
                return WordIsNode(node, f);
            case MfsRangeBoundary:
                return MoveOn(node, f);
            case MfsRangeInsert:
                // At the opening the new node goes in front of the whole enclosure; at close it
                // goes behind the content and so stays inside.
                if (open) {
                    if (!MfsInsertBeside(f->insert, node, 1)) return MfsRangeFail(f);
                    f->exit = MfsExitDone;
                    return;
                }
                return InsertAfterLast(content, f);
            case MfsRangeSplit:
                if (open) {
                    if (!MfsSplitWhole(node, f, 0)) MfsRangeFail(f);
                    return;
                }
                if (!f->allowInsideFixed || !content) return MfsRangeFail(f);
                return MfsSplitSlot(content, f, 1);
            }
        }
        // The content is a slot of its own: its halves become a paragraph inside the enclosure and
        // do not split the enclosure itself.
        if (f->op == MfsRangeSplit) {
            if (!f->allowInsideFixed || !content) return MfsRangeFail(f);
            MfsVisitOneChild(content, f, b + 1);
            if (f->exit || !f->halvesPending) return;
            return MfsSplitSlot(content, f, 1);
        }
    }
    // Either end may take the delimiters away. For a radical only the opening counts, so a range
    // from inside it past its end leaves it standing.
    if (f->op == MfsRangeCut && content &&
        (f->start <= b || (node->kind != MfsKindRadical && f->end > close))) {
        // The delimiters go with the cut: the content stays in the enclosure's place.
        MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
        if (!row) return MfsRangeFail(f);
        // The order matters: row takes the content's place in the enclosure, then the content
        // takes the enclosure's place in the tree. Only then is the content walked, so nested cuts
        // find it where it will stay, and its pieces land in row inside the removed enclosure.
        MfsUnlinkChild(node, content, row);
        if (node->parent)
            MfsUnlinkChild(node->parent, node, content);
        else
            f->cutRoot = content;
        MfsMarkDirty(content);
        MfsAppendChild(f->collect, node);
        MfsNode* saved = f->collect;
        f->collect = row;
        MfsVisitOneChild(content, f, b + 1);
        f->collect = saved;
        // With a range that starts after b, the opening place disappears from in front of it, and
        // this counts that place.
        if (f->start > b) ++f->removed;
        return;
    }
    MfsVisitChildren(node, f, b + 1, 0);
}

void MfsFractionVisit(MfsNode* node, MfsRangeFrame* f) {
    int b = f->base;
    MfsNode* num = node->firstChild;
    MfsNode* den = num ? num->next : nullptr;
    int n = num ? num->box.caretCount : 0;
    int d = den ? den->box.caretCount : 0;
    int between = b + n + 1, after = b + n + d + 2;
    if (TwoPartCaretVisit(node, f, TwoPartPlaces{num, den, b + 1, between, after, 1, 1})) return;
    if (f->op == MfsRangeCut && num && den && f->start <= between && between < f->end) {
        // Across the rule: the fraction dissolves into its remnants, and a new fraction
        // of the removed pieces joins the removed tree.
        MfsNode* frac = MfsNodeNew(MfsKindFraction, nullptr, 0);
        // All new nodes and placeholders are made before the fraction is taken apart, so a failed
        // allocation here leaves the tree as it was.
        MfsNode* numRow = frac ? MfsNodeNew(MfsKindRow, frac, 0) : nullptr;
        MfsNode* denRow = numRow ? MfsNodeNew(MfsKindRow, frac, 0) : nullptr;
        MfsNode* rest = denRow ? MfsNodeNew(MfsKindRow, nullptr, 0) : nullptr;
        if (!rest) {
            MfsNodeFree(frac);
            return MfsRangeFail(f);
        }
        // With b 10 and n 3, between is 14. A cut from 14 to 15 takes just the rule: neither part
        // is touched, and both rows of the new fraction get a placeholder.
        bool numTouched = f->start < b + 1 + n;
        bool denTouched = f->end > between + 1;
        if ((!numTouched && !MfsNewPlaceholderText(numRow)) ||
            (!denTouched && !MfsNewPlaceholderText(denRow))) {
            MfsNodeFree(frac);
            MfsNodeFree(rest);
            return MfsRangeFail(f);
        }
        // The parts move into rest before the node is freed, so they outlive it and are cut in
        // their new place.
        MfsUnlinkChild(node, num, nullptr);
        MfsUnlinkChild(node, den, nullptr);
        MfsAppendChild(rest, num);
        MfsAppendChild(rest, den);
        if (node->parent)
            MfsUnlinkChild(node->parent, node, rest);
        else
            f->cutRoot = rest;
        MfsNodeFree(node);
        MfsAppendChild(f->collect, frac);
        MfsNode* saved = f->collect;
        if (numTouched) {
            f->collect = numRow;
            MfsVisitOneChild(num, f, b + 1);
        }
        if (denTouched && !f->exit) {
            f->collect = denRow;
            MfsVisitOneChild(den, f, between + 1);
        }
        f->collect = saved;
        if (f->start > b) ++f->removed;
        return;
    }
    // When both parts exist, the range ends no later than the rule here. The fraction keeps its
    // place b although the range covers it, so the count is lowered.
    if (f->op == MfsRangeCut && f->start == b) --f->removed;
    MfsVisitChildren(node, f, b + 1, 1);
}

void MfsScriptVisit(MfsNode* node, MfsRangeFrame* f) {
    int b = f->base;
    MfsNode* base = node->firstChild;
    MfsNode* script = base ? base->next : nullptr;
    int nb = base ? base->box.caretCount : 0;
    int ns = script ? script->box.caretCount : 0;
    int between = b + nb, after = b + nb + ns + 1;
    if (TwoPartCaretVisit(node, f, TwoPartPlaces{base, script, b, between, after, 2, 0})) return;
    // Only a range touching both parts makes a new element; otherwise the common walk collects
    // loose pieces. The original element stays in the tree with what is left.
    if (f->op == MfsRangeCut && base && script && f->start < between && f->end > between + 1) {
        // From the base into the script: a new element collects both parts' pieces.
        MfsNode* element = MfsNodeNew(node->kind, nullptr, 0);
        MfsNode* baseRow = element ? MfsNodeNew(MfsKindRow, element, 0) : nullptr;
        MfsNode* scriptRow = baseRow ? MfsNodeNew(MfsKindRow, element, 0) : nullptr;
        if (!scriptRow) {
            MfsNodeFree(element);
            return MfsRangeFail(f);
        }
        // Joining the removed tree before the walks gives the element an owner even if one of them
        // fails.
        MfsAppendChild(f->collect, element);
        MfsNode* saved = f->collect;
        f->collect = baseRow;
        MfsVisitOneChild(base, f, b);
        if (!f->exit) {
            f->collect = scriptRow;
            MfsVisitOneChild(script, f, between + 1);
        }
        f->collect = saved;
        return;
    }
    MfsVisitChildren(node, f, b, 1);
}
