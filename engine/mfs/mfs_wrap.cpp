// Paragraph layout and word wrap. A paragraph remembers for each line how it ended: a hard
// break (0) or a soft break that removed a character (usually a space, 1 when none), so that
// re-wrapping at another width can put the removed characters back.
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"

#include <algorithm>

namespace {

bool g_wrapEnabled = true;

MfsNode* NewRow() { return MfsNodeNew(MfsKindRow, nullptr, 0); }

// Puts a node in a line's place.
void ReplaceLine(MfsNode* paragraph, MfsNode* line, MfsNode* replacement) {
    MfsUnlinkChild(paragraph, line, replacement);
    MfsMarkDirty(replacement);
}

// Normalises a line where it stands; returns the line that takes its place.
MfsNode* NormalizeLine(MfsNode* paragraph, MfsNode* line) {
    MfsNode* holder = MfsNodeNew(MfsKindEmpty, nullptr, 0);
    if (!holder) return line;
    MfsUnlinkChild(paragraph, line, holder);
    MfsMarkChanged(line);
    MfsNode* result = MfsNormalize(line, nullptr);
    if (!result) result = line;
    ReplaceLine(paragraph, holder, result);
    MfsNodeFree(holder);
    return result;
}

// Makes a line a row (the line itself when it is one); null when out of memory.
MfsNode* EnsureRow(MfsNode* paragraph, MfsNode* line) {
    if (line->kind == MfsKindRow) return line;
    MfsNode* row = NewRow();
    if (!row) return nullptr;
    ReplaceLine(paragraph, line, row);
    MfsAppendChild(row, line);
    return row;
}

// Appends a detached node at the end of a line that is a row and normalises the line;
// returns the line that takes its place.
MfsNode* AppendToLine(MfsNode* paragraph, MfsNode* row, MfsNode* node) {
    MfsAppendChild(row, node);
    MfsMarkChanged(row);
    MfsMarkDirty(node);
    MfsMarkDirty(row);
    return NormalizeLine(paragraph, row);
}

// Puts a removed break character back at the end of a row: appended to its innermost last
// text run, or as a new run after its innermost last element. Nothing for code 0 or 1.
void RestoreBreak(MfsNode* tree, int code) {
    if (code == 0 || code == 1) return;
    char ch = static_cast<char>(code);
    MfsNode* last = MfsInnermostLast(tree);
    if (last->kind == MfsKindText) {
        MfsTextAppend(last, &ch, 1);
        MfsMarkChanged(last);
        return;
    }
    MfsNode* run = MfsNewText(nullptr, &ch, 1);
    if (!run) return;
    if (last->kind == MfsKindRow) { // an empty row
        MfsAppendChild(last, run);
        MfsMarkChanged(last);
        MfsMarkDirty(last);
        return;
    }
    MfsNode* parent = last->parent;
    if (parent && parent->kind == MfsKindRow) {
        run->parent = parent;
        run->next = last->next;
        last->next = run;
        MfsMarkChanged(parent);
        MfsMarkDirty(parent);
        return;
    }
    MfsNode* row = NewRow();
    if (!row) {
        MfsNodeFree(run);
        return;
    }
    if (parent) MfsUnlinkChild(parent, last, row);
    MfsAppendChild(row, last);
    MfsAppendChild(row, run);
    MfsMarkChanged(row);
    MfsMarkDirty(row);
}

// Width of a break character in the style in force at the end of a line.
int BreakWidth(MfsPort* port, MfsNode* line, int code) {
    if (code == 0 || code == 1) return 0;
    MfsPort q = *port;
    for (MfsNode* n = line; n->firstChild;) {
        MfsNode* c = MfsLastChild(n);
        const MfsKindDescriptor& d = MfsKindTable[n->kind];
        if (d.childStyle) {
            MfsStyle own;
            d.childStyle(n, c, &q.style, &own);
            MfsStyleMerge(&q.style, &own, &q.style);
        }
        n = c;
    }
    MfsSelectStyle(&q);
    char ch = static_cast<char>(code);
    int w = MfsTextWidth(&q, &ch, 1);
    MfsSelectStyle(port);
    return w;
}

void MeasureLine(MfsNode* line, MfsPort* port) {
    if (line->dirty != 0) MfsMeasureNode(line, port);
}

// Plain text lines longer than this are measured only as far as the wrap needs.
constexpr int kLongLine = 128;

// Measures a line the wrap is about to look at. A long plain text is measured by prefixes of
// growing length: one that reaches the width shows that the line breaks, and the rest of it,
// which the break makes a line of its own, is measured then; breaking a long caption thus
// costs its length once instead of once per line. Such a line's width is only a lower bound
// (at least the wrap width): *partial is set to it until it is measured whole.
void MeasureForWrap(MfsNode* line, MfsPort* port, int width, MfsNode** partial) {
    if (line->dirty == 0) return;
    if (line->kind == MfsKindText && width > 0) {
        MfsTextNode* t = MfsAsText(line);
        for (int k = kLongLine; t->text && k < t->length; k *= 2) {
            int w = MfsTextWidth(port, t->text, k);
            if (w < width) continue;
            MfsBox box{};
            MfsMetrics m = MfsTextMetrics(port);
            box.ascent = box.fullAscent = m.ascent;
            box.descent = m.descent;
            box.width = w;
            box.caretCount = t->length;
            line->box = box;
            line->dirty = 0;
            *partial = line;
            return;
        }
    }
    MfsMeasureNode(line, port);
}

// Measures a line whose width so far was only a lower bound, now that it stays a line.
void MeasureWhole(MfsNode* line, MfsPort* port, MfsNode** partial) {
    if (*partial != line) return;
    *partial = nullptr;
    line->dirty = 1;
    MfsMeasureNode(line, port);
}

void WordWrap(MfsStackNode* para, MfsPort* port) {
    MfsNode* node = &para->head;
    // The line whose width is only a lower bound; however the wrap ends (out of memory too),
    // it leaves no such line behind.
    MfsNode* partial = nullptr;
    struct Whole {
        MfsNode*& line;
        MfsPort* port;
        ~Whole() {
            if (line) MeasureWhole(line, port, &line);
        }
    } whole{partial, port};
    for (;;) {
        const int w = para->wrapWidth;
        bool pending = false, restart = false;
        int i = 0;
        MfsNode* prev = nullptr;
        for (MfsNode* L = node->firstChild; L;) {
            bool measured = L->dirty != 0;
            MeasureForWrap(L, port, w, &partial);
            if (measured || pending) {
                pending = false;
                int code = prev ? MfsLineCode(para, i - 1) : 0;
                if (prev && code != 0) {
                    // Join whole lines while they fit after the previous one.
                    int b = BreakWidth(port, prev, code);
                    while (L && code != 0 && b + prev->box.width + L->box.width < w) {
                        MfsNode* next = L->next;
                        // Out of memory leaves the lines as far as they were rewrapped.
                        MfsNode* row = EnsureRow(node, prev);
                        if (!row) return;
                        prev = row;
                        RestoreBreak(prev, code);
                        MfsUnlinkChild(node, L, nullptr);
                        MfsLineDeleteCode(para, i - 1);
                        prev = AppendToLine(node, prev, L);
                        MeasureLine(prev, port);
                        L = next;
                        if (!L) break;
                        MeasureForWrap(L, port, w, &partial);
                        code = MfsLineCode(para, i - 1);
                        b = BreakWidth(port, prev, code);
                    }
                    if (!L) return;
                    // Pull the beginning of the line up into the previous one.
                    code = MfsLineCode(para, i - 1);
                    if (code != 0) {
                        MfsNode *left, *right;
                        int found;
                        if (MfsSplitAtWidth(L, w - prev->box.width - b, 1, port, &left, &right,
                                            &found)) {
                            MfsNode* row = EnsureRow(node, prev);
                            if (!row) {
                                MfsNodeFree(left);
                                MfsNodeFree(right);
                                return;
                            }
                            prev = row;
                            RestoreBreak(prev, code);
                            prev = AppendToLine(node, prev, left);
                            MfsLineSetCode(para, i - 1, found);
                            ReplaceLine(node, L, right);
                            if (partial == L) partial = nullptr;
                            MfsNodeFree(L);
                            L = right;
                            MeasureLine(prev, port);
                            MeasureForWrap(L, port, w, &partial);
                        }
                    }
                }
                // Break a line that is too wide.
                if (L->box.width >= w) {
                    MfsNode *left, *right;
                    int found;
                    if (MfsSplitAtWidth(L, w, 1, port, &left, &right, &found) ||
                        MfsSplitAtWidth(L, w, 0, port, &left, &right, &found)) {
                        int own = MfsLineCode(para, i);
                        MfsNode* next = L->next;
                        bool prepend = own != 0 && next;
                        MfsNode* row = prepend ? NewRow() : nullptr;
                        if (prepend && !row) { // out of memory: the line stays as it is
                            MfsNodeFree(left);
                            MfsNodeFree(right);
                            return;
                        }
                        ReplaceLine(node, L, left);
                        if (partial == L) partial = nullptr;
                        MfsNodeFree(L);
                        L = left;
                        if (!prepend) {
                            right->parent = node;
                            right->next = L->next;
                            L->next = right;
                            MfsMarkChanged(node);
                            MfsMarkDirty(right);
                            MfsLineInsertCode(para, i + 1, 0);
                        } else {
                            MfsAppendChild(row, right);
                            RestoreBreak(row, own);
                            ReplaceLine(node, next, row);
                            MfsAppendChild(row, next);
                            MfsMarkChanged(row);
                            NormalizeLine(node, row);
                        }
                        MfsLineSetCode(para, i, found);
                        MeasureLine(L, port);
                        pending = found != 0;
                    }
                }
            }
            // A line that did not break is measured whole before anything relies on its width.
            MeasureWhole(L, port, &partial);
            if (L->box.width >= w && para->grow) {
                // Nothing breaks below the width: widen it and wrap again from the top.
                para->wrapWidth = L->box.width + 1;
                for (MfsNode* k = node->firstChild; k; k = k->next)
                    MfsMarkDirty(k);
                restart = true;
                break;
            }
            prev = L;
            L = L->next;
            ++i;
        }
        if (!restart) return;
    }
}

int StackEdge(MfsNode* node, int, int32_t*, int32_t* ascent) {
    *ascent = node->box.ascent;
    return 0;
}

int StackMeasure(MfsNode* node, MfsPort* port) {
    MfsStackNode* para = MfsAsStack(node);
    bool wrapping = g_wrapEnabled && para->wrapWidth > 0;
    if (wrapping)
        WordWrap(para, port);
    else
        for (MfsNode* line = node->firstChild; line; line = line->next)
            MeasureLine(line, port);
    int w = wrapping ? para->wrapWidth : 0;
    MfsBox box{};
    MfsNode* widest = nullptr;
    int lines = 0, sum = 0;
    for (MfsNode* line = node->firstChild; line; line = line->next) {
        line->parent = node;
        if (!widest || line->box.width > widest->box.width) widest = line;
        sum += line->box.fullAscent + line->box.descent;
        box.caretCount += line->box.caretCount;
        ++lines;
    }
    MfsNode* first = node->firstChild;
    box.width = std::max(w, widest ? widest->box.width : 0);
    box.overhang = widest && widest->box.width > w ? widest->box.overhang : 0;
    box.ascent = box.fullAscent = first ? first->box.fullAscent : 0;
    box.descent = sum - box.fullAscent;
    box.caretCount = lines ? box.caretCount + lines - 1 : 0;
    int changed = MfsBoxChanged(&node->box, &box);
    node->box = box;
    if (para->wrapWidth == -1 && g_wrapEnabled) para->wrapWidth = box.width + 1;
    int y = 0;
    MfsNode* previous = nullptr;
    for (MfsNode* line = node->firstChild; line; line = line->next) {
        if (previous) y += previous->box.descent + line->box.fullAscent;
        int x = 0;
        if (para->alignment == 1)
            x = (box.width - line->box.width) / 2;
        else if (para->alignment == 2)
            x = box.width - line->box.width;
        line->x = static_cast<int16_t>(x);
        line->y = static_cast<int16_t>(y);
        previous = line;
    }
    return changed;
}

void StackDraw(MfsNode* node, MfsPort* port) {
    for (MfsNode* line = node->firstChild; line; line = line->next)
        MfsDrawChild(line, port);
}

int NoSplit(MfsNode*, MfsSplitFrame*) { return 0; }

} // namespace

int MfsSetWrapEnabled(int on) {
    int previous = g_wrapEnabled ? 1 : 0;
    g_wrapEnabled = on != 0;
    return previous;
}

int MfsWrapEnabled() { return g_wrapEnabled ? 1 : 0; }

int MfsSplitAtWidth(MfsNode* node, int width, int mode, MfsPort* port, MfsNode** left,
                    MfsNode** right, int* breakCode) {
    *left = *right = nullptr;
    const MfsKindDescriptor& d = MfsKindTable[node->kind];
    if (!d.split) return 0;
    MfsSplitFrame f{};
    f.port = *port;
    f.width = width;
    f.mode = mode;
    f.styleSelected = 1;
    int ok = d.split(node, &f);
    if (!f.styleSelected) MfsSelectStyle(port);
    if (!ok || !f.left || !f.right) {
        MfsNodeFree(f.left);
        MfsNodeFree(f.right);
        return 0;
    }
    *left = MfsNormalize(f.left, nullptr);
    *right = MfsNormalize(f.right, nullptr);
    *breakCode = f.breakCode;
    return 1;
}

int MfsParagraphRewrap(MfsNode** tree, MfsPort* port) {
    if (!*tree) return 0;
    if ((*tree)->dirty != 0) MfsMeasure(*tree, port);
    int alignment = 0;
    int w = MfsParagraphWrapWidth(*tree, &alignment);
    if (w == 0) return 0;
    MfsParagraphSetWrap(tree, -1, 1);
    MfsMeasure(*tree, port);
    int now = MfsParagraphWrapWidth(*tree, nullptr);
    if (alignment == 0 || now == w) return 0;
    return alignment == 2 ? w - now : (w - now) / 2;
}

void MfsInstallParagraphLayout() {
    MfsKindDescriptor& d = MfsKindTable[MfsKindStack];
    d.edgeInfo = StackEdge;
    d.measure = StackMeasure;
    d.draw = StackDraw;
    d.split = NoSplit;
}
