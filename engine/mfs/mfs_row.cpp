// Rows and paragraphs: caret positions, simplifying, the paragraph's mark-up and line table.
#include "engine/core/memory.h"
#include "engine/mfs/mfs_kinds.h"

#include <cstring>
#include <vector>

namespace {

bool AtTable(const MfsParseCursor* c) {
    return MfsRemaining(c) >= 3 && c->p[0] == '<' && c->p[1] == 'F' && c->p[2] == '1';
}

// Walks the link fields rather than the nodes, so inserting before the first child needs no
// special case. A ref that is not among the children puts the node at the end.
void LinkBefore(MfsNode* parent, MfsNode* ref, MfsNode* node) {
    MfsNode** link = &parent->firstChild;
    while (*link && *link != ref)
        link = &(*link)->next;
    node->parent = parent;
    node->next = *link;
    *link = node;
    MfsMarkChanged(parent);
    MfsMarkDirty(node);
}

// Moves a child to the end of another node.
void MoveChild(MfsNode* child, MfsNode* target) {
    if (child->parent) MfsUnlinkChild(child->parent, child, nullptr);
    MfsAppendChild(target, child);
    MfsMarkDirty(child);
}

// Takes the only child out of a detached node, frees the node and returns the child.
MfsNode* TakeOnlyChild(MfsNode* node) {
    MfsNode* child = node->firstChild;
    MfsUnlinkChild(node, child, nullptr);
    MfsNodeFree(node);
    MfsMarkDirty(child);
    return child;
}

} // namespace

int MfsAlwaysOne(MfsNode*) { return 1; }
int MfsAlwaysZero(MfsNode*) { return 0; }
int MfsFixedSlotsYes(MfsNode*, MfsNode*) { return 1; }

// ---- rows ----------------------------------------------------------------------------------

int MfsSumChildCaret(MfsNode* parent, MfsNode* child) {
    // The child starts at the parent's base plus the counts of the siblings before it: with base
    // 10 and counts 3, 2 and 4, the third child starts at 15.
    int sum = MfsCaretBase(parent);
    for (MfsNode* c = parent->firstChild; c && c != child; c = c->next)
        sum += c->box.caretCount;
    return sum;
}

void MfsSumCaretCount(MfsNode* node) {
    int sum = 0;
    for (MfsNode* c = node->firstChild; c; c = c->next)
        sum += c->box.caretCount;
    node->box.caretCount = sum;
}

int MfsRowNeedsParens(MfsNode* node) { return MfsAnyChildNeedsParens(node); }

namespace {

// A paragraph inside a row takes the row's other children into its first and last lines.
MfsNode* AbsorbRow(MfsNode* row, MfsNode* para) {
    if (!para->firstChild && !MfsNodeNew(MfsKindEmpty, para, 0)) return row;
    // Both rows are allocated before anything moves; if either fails, the original row is returned
    // with its children in place.
    MfsNode* before = MfsNodeNew(MfsKindRow, nullptr, 0);
    MfsNode* after = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!before || !after) {
        MfsNodeFree(before);
        MfsNodeFree(after);
        return row;
    }
    // The loop ends when para itself is first, so para must be a direct child of row.
    while (row->firstChild != para)
        MoveChild(row->firstChild, before);
    while (para->next)
        MoveChild(para->next, after);
    if (before->firstChild) {
        MfsNode* first = para->firstChild;
        // The before row takes the place of the first line, and that line then goes to its end.
        // Row [a, P[x, y], b] so becomes P[[a, x], [y, b]].
        MfsUnlinkChild(para, first, before);
        MoveChild(first, before);
    } else {
        MfsNodeFree(before);
    }
    if (after->firstChild) {
        // Looked up only now because in a one-line paragraph the last line may be the row just put
        // in above: [a, P[x], b] gives P[[[a, x], b]]. Simplifying that outer row later dissolves
        // the nesting.
        MfsNode* last = MfsLastChild(para);
        MfsUnlinkChild(para, last, after);
        LinkBefore(after, after->firstChild, last);
    } else {
        MfsNodeFree(after);
    }
    MfsNode* result = TakeOnlyChild(row);
    MfsMarkChanged(result);
    return result;
}

// Wraps every line of a paragraph in a copy of a style element; false when out of memory.
bool WrapLines(MfsNode* para, const MfsNode* style) {
    for (MfsNode* line = para->firstChild; line; line = line->next) {
        MfsNode* wrapper = MfsCopyNode(style);
        if (!wrapper) return false;
        MfsWrapNode(line, wrapper);
        // After wrapping, the line's own next no longer leads to the following line; the wrapper
        // holds that place in the list, so the walk goes on from it.
        line = wrapper;
    }
    return true;
}

} // namespace

MfsNode* MfsRowSimplify(MfsNode* row, const MfsStyle*) {
    MfsNode* hoisted = MfsHoistCommonStyle(row);
    if (hoisted != row) return hoisted;
    if (row->firstChild && !row->firstChild->next) return TakeOnlyChild(row);
    MfsNode* prev = nullptr;
    // Each rewrite in this loop ends the call, because it changes the list being walked. prev
    // trails c by one so that neighbours can be joined.
    for (MfsNode* c = row->firstChild; c; prev = c, c = c->next) {
        if (c->kind == MfsKindEmpty || (c->kind == MfsKindText && MfsAsText(c)->length == 0)) {
            MfsNodeFree(c);
            return row;
        }
        if (c->kind == MfsKindRow) {
            MfsDissolveNode(c);
            return row;
        }
        if (c->kind == MfsKindStyle && c->firstChild && c->firstChild->kind == MfsKindStack &&
            !c->firstChild->next) {
            // The style is copied onto each line so that its own node can go. Dissolving it leaves
            // para a direct child of the row, which AbsorbRow needs.
            MfsNode* para = c->firstChild;
            if (!WrapLines(para, c)) return row;
            MfsDissolveNode(c);
            return AbsorbRow(row, para);
        }
        if (c->kind == MfsKindStyle && prev && prev->kind == MfsKindStyle &&
            MfsStyleEqual(&MfsAsStyle(c)->style, &MfsAsStyle(prev)->style)) {
            // Neighbours with equal styles become one: S[a] S[b] turns into S[row[a, b]]. The
            // joined row is allocated before any child moves, so a failure leaves both as they
            // were.
            MfsNode* joined = MfsNodeNew(MfsKindRow, nullptr, 0);
            if (!joined) return row;
            while (prev->firstChild)
                MoveChild(prev->firstChild, joined);
            while (c->firstChild)
                MoveChild(c->firstChild, joined);
            MfsAppendChild(prev, joined);
            MfsNodeFree(c);
            MfsMarkChanged(prev);
            return row;
        }
        if (c->kind == MfsKindStack) return AbsorbRow(row, c);
        if (c->kind == MfsKindText && prev && prev->kind == MfsKindText) {
            int n = 0;
            const char* text = MfsTextGet(c, &n);
            if (!MfsTextAppend(prev, text, n)) return row;
            MfsNodeFree(c);
            return row;
        }
    }
    return row;
}

// ---- paragraph line table ------------------------------------------------------------------

int MfsLineTableCreate(MfsStackNode* para) {
    if (para->lines) return 1;
    int lines = MfsChildCount(&para->head);
    int capacity = lines > 32 ? lines : 32;
    auto* table = static_cast<MfsLineTable*>(MemAlloc(sizeof(MfsLineTable), MemZero));
    if (!table) return 0;
    table->codes = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(capacity), MemZero));
    if (!table->codes) {
        MemFree(table);
        return 0;
    }
    table->capacity = capacity;
    table->count = lines;
    para->lines = table;
    return 1;
}

void MfsLineTableFree(MfsStackNode* para) {
    if (!para->lines) return;
    MemFree(para->lines->codes);
    MemFree(para->lines);
    para->lines = nullptr;
}

// A missing table and an index outside the count both read as 0, the code of a hard break, so
// callers need not test for either.
int MfsLineCode(const MfsStackNode* para, int index) {
    const MfsLineTable* t = para->lines;
    if (!t || index < 0 || index >= t->count) return 0;
    return t->codes[index];
}

namespace {
bool Reserve(MfsLineTable* t, int needed) {
    if (needed <= t->capacity) return true;
    // Growth is by 32 or more to spare repeated reallocations: capacity 32 goes to 64 when 33 are
    // needed, and to 100 when 100 are.
    int capacity = needed > t->capacity + 32 ? needed : t->capacity + 32;
    void* block = t->codes;
    if (!MemRealloc(&block, static_cast<size_t>(capacity), true)) return false;
    t->codes = static_cast<uint8_t*>(block);
    std::memset(t->codes + t->capacity, 0, static_cast<size_t>(capacity - t->capacity));
    t->capacity = capacity;
    return true;
}
} // namespace

int MfsLineSetCode(MfsStackNode* para, int index, int code) {
    MfsLineTable* t = para->lines;
    if (!t || index < 0) return 0;
    if (index >= t->count) {
        // An entry past the count already reads as 0, so storing 0 there needs no growth.
        if (code == 0) return 1;
        if (!Reserve(t, index + 1)) return 0;
        // Bytes past the count can hold leftovers from MfsLineDeleteCode, which shifts the codes
        // without clearing the freed slot, so the gap up to index is zeroed.
        std::memset(t->codes + t->count, 0, static_cast<size_t>(index + 1 - t->count));
        t->count = index + 1;
    }
    t->codes[index] = static_cast<uint8_t>(code);
    return 1;
}

int MfsLineInsertCode(MfsStackNode* para, int index, int code) {
    MfsLineTable* t = para->lines;
    if (!t) return 1;
    if (index < 0) index = 0;
    if (index >= t->count) {
        if (!MfsLineSetCode(para, index, 0)) return 0;
        if (!Reserve(t, index + 1)) return 0;
        if (t->count < index + 1) t->count = index + 1;
        t->codes[index] = static_cast<uint8_t>(code);
        return 1;
    }
    if (!Reserve(t, t->count + 1)) return 0;
    // Source and target overlap, hence memmove: codes 5, 0, 7 with 9 inserted at 1 become 5, 9, 0,
    // 7.
    std::memmove(t->codes + index + 1, t->codes + index, static_cast<size_t>(t->count - index));
    t->codes[index] = static_cast<uint8_t>(code);
    ++t->count;
    return 1;
}

void MfsLineDeleteCode(MfsStackNode* para, int index) {
    MfsLineTable* t = para->lines;
    if (!t || index < 0 || index >= t->count) return;
    std::memmove(t->codes + index, t->codes + index + 1, static_cast<size_t>(t->count - index - 1));
    --t->count;
}

// ---- paragraph methods ---------------------------------------------------------------------

int MfsStackInit(MfsNode* node) {
    MfsStackNode* p = MfsAsStack(node);
    p->alignment = 0;
    p->wrapWidth = 0;
    p->grow = 1;
    p->lines = nullptr;
    return 1;
}

void MfsStackDestroy(MfsNode* node) { MfsLineTableFree(MfsAsStack(node)); }

int MfsStackChildCaret(MfsNode* parent, MfsNode* child) {
    // Each line before the child takes one position more than its own count, for the break that
    // follows it. With base 0 and counts 3 and 2, the third line starts at 7.
    int sum = MfsCaretBase(parent);
    for (MfsNode* c = parent->firstChild; c && c != child; c = c->next)
        sum += c->box.caretCount + 1;
    return sum;
}

void MfsStackCaretCount(MfsNode* node) {
    int sum = 0, lines = 0;
    for (MfsNode* c = node->firstChild; c; c = c->next) {
        sum += c->box.caretCount;
        ++lines;
    }
    // There is one break fewer than there are lines: counts 3, 2 and 4 give 9 + 2 = 11. The test
    // keeps an empty paragraph at 0 instead of -1.
    node->box.caretCount = lines ? sum + lines - 1 : 0;
}

int MfsStackCopy(MfsNode* copy, const MfsNode* source) {
    const MfsStackNode* s = reinterpret_cast<const MfsStackNode*>(source);
    MfsStackNode* d = MfsAsStack(copy);
    d->alignment = s->alignment;
    d->wrapWidth = s->wrapWidth;
    d->grow = s->grow;
    if (s->wrapWidth == 0 || !s->lines) return 1;
    if (!MfsLineTableCreate(d)) return 0;
    // The new table is sized by the copy's own children, which may be fewer than the source's
    // codes, so room is made before the memcpy.
    if (!Reserve(d->lines, s->lines->count)) return 0;
    std::memcpy(d->lines->codes, s->lines->codes, static_cast<size_t>(s->lines->count));
    d->lines->count = s->lines->count;
    return 1;
}

MfsNode* MfsStackSimplify(MfsNode* node, const MfsStyle*) {
    MfsStackNode* para = MfsAsStack(node);
    // A wrapped paragraph stays even with a single line, since replacing it would lose its wrap
    // width.
    if (node->firstChild && !node->firstChild->next && para->wrapWidth == 0)
        return TakeOnlyChild(node);
    MfsNode* hoisted = MfsHoistCommonStyle(node);
    if (hoisted != node) return hoisted;
    int index = 0;
    for (MfsNode* line = node->firstChild; line; line = line->next, ++index) {
        MfsNode* inner = nullptr;
        if (line->kind == MfsKindStack)
            inner = line;
        else if (line->kind == MfsKindStyle && line->firstChild &&
                 line->firstChild->kind == MfsKindStack && !line->firstChild->next)
            inner = line->firstChild;
        if (!inner) continue;
        // The style node goes away together with line further down, so its style is first copied
        // onto each inner line.
        if (inner != line && !WrapLines(inner, line)) return node;
        // Collected before the inner lines move out, because the loop takes their number from the
        // inner paragraph's children.
        std::vector<uint8_t> codes;
        for (int j = 0, k = MfsChildCount(inner); j < k; ++j)
            codes.push_back(static_cast<uint8_t>(MfsLineCode(MfsAsStack(inner), j)));
        while (inner->firstChild) {
            MfsNode* l = inner->firstChild;
            MfsUnlinkChild(inner, l, nullptr);
            LinkBefore(node, line, l);
        }
        MfsUnlinkChild(node, line, nullptr);
        MfsNodeFree(line);
        if (para->lines) {
            MfsLineDeleteCode(para, index);
            for (size_t j = 0; j < codes.size(); ++j)
                MfsLineInsertCode(para, index + static_cast<int>(j), codes[j]);
        }
        MfsMarkChanged(node);
        return node;
    }
    return node;
}

namespace {

// One line-break table, and the nested ones after it.
int ReadLineTable(MfsStackNode* para, MfsParseCursor* c, MfsParseContext* context, bool outer) {
    // Tables nest by recursion, so the depth limit bounds the stack for a long chain of them.
    if (c->depth >= kMfsMaxParseDepth) return MfsParseSyntax;
    c->p += 3;
    uint32_t len = MfsReadHex(c);
    if (!MfsExpect(c, 'x')) return MfsParseSyntax;
    // The length is measured from just after the 'x'. It must stay inside the input before
    // c->p[len] is read, and it must land on the closing '>' or the '<' of a nested table.
    if (len >= MfsRemaining(c)) return MfsParseSyntax;
    if (c->p[len] != '>' && c->p[len] != '<') return MfsParseSyntax;
    // Skips whatever stands in the next field up to its 'x'; WriteTable leaves that field empty.
    const void* empty = std::memchr(c->p, 'x', MfsRemaining(c));
    if (!empty) return MfsParseSyntax;
    c->p = static_cast<const char*>(empty) + 1;
    uint32_t width = MfsReadHex(c);
    // A width of 0 is refused since 0 marks a paragraph that is not wrapped.
    if (!MfsExpect(c, 'x') || width == 0) return MfsParseSyntax;
    uint32_t code = MfsReadHex(c);
    if (!MfsExpect(c, 'x')) return MfsParseSyntax;
    uint32_t flags = context ? context->flags : 0;
    bool ignore = (flags & MfsParseIgnoreLineBreaks) != 0;
    if (outer && !ignore) {
        if (!MfsLineTableCreate(para)) return MfsParseNoMemory;
        // Only the outermost table sets up the paragraph; nested ones add their codes to the same
        // line table. Unless the context asks to keep the width, -1 marks the paragraph as wrapped
        // without taking the width over.
        para->wrapWidth = (flags & MfsParseKeepWrapWidth) ? static_cast<int32_t>(width) : -1;
    }
    int line = 0;
    for (;;) {
        int ch = MfsPeek(c);
        if (ch < 0) return MfsParseSyntax;
        ++c->p;
        if (ch == 'x') break;
        int d = (ch >= '0' && ch <= '9')   ? ch - '0'
                : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                                           : -1;
        if (d < 0) return MfsParseSyntax;
        if (!ignore && para->lines)
            for (int k = 0; k < 4; ++k)
                if ((d & (8 >> k)) &&
                    !MfsLineSetCode(para, line + k, static_cast<int>(code & 0xFF)))
                    return MfsParseNoMemory;
        if (line > 0x7FFFFFF0) return MfsParseSyntax;
        line += 4;
    }
    if (AtTable(c)) {
        ++c->depth;
        int r = ReadLineTable(para, c, context, false);
        --c->depth;
        if (r) return r;
    }
    return MfsExpect(c, '>') ? MfsParseOk : MfsParseSyntax;
}

} // namespace

int MfsStackParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                  MfsParseContext* context) {
    *node = nullptr;
    int letter = MfsPeek(cursor);
    if (letter < 0) return MfsParseSyntax;
    ++cursor->p;
    MfsNode* n = MfsNodeNew(kind, parent, 0);
    if (!n) return MfsParseNoMemory;
    MfsStackNode* para = MfsAsStack(n);
    int result = MfsParseOk;
    while (MfsPeek(cursor) == '<') {
        int r;
        if (AtTable(cursor)) {
            r = ReadLineTable(para, cursor, context, true);
        } else {
            MfsNode* line = nullptr;
            r = MfsParseElement(&line, cursor, n, context);
        }
        // Results from MfsParseNoMemory up end the parse and free what was built; lesser ones are
        // remembered, the highest winning, and parsing goes on.
        if (r >= MfsParseNoMemory) {
            MfsNodeFree(n);
            return r;
        }
        if (r > result) result = r;
    }
    // Any letter other than L or R centres the paragraph; one that is not C either also makes the
    // result partial.
    para->alignment = letter == 'L' ? 0 : letter == 'R' ? 2 : 1;
    if (letter != 'L' && letter != 'C' && letter != 'R') result = MfsParsePartial;
    if (para->lines) {
        // One code per line, and none after the last line, whatever the table claimed.
        int lines = MfsChildCount(n);
        // Three lines with a code set for a fourth are cut back to a count of 3, and the third
        // line's code is cleared, as no break follows it.
        if (para->lines->count > lines) para->lines->count = lines;
        if (lines > 0 && lines == para->lines->count) para->lines->codes[lines - 1] = 0;
        if (para->lines->count < lines) {
            if (!Reserve(para->lines, lines)) {
                MfsNodeFree(n);
                return MfsParseNoMemory;
            }
            std::memset(para->lines->codes + para->lines->count, 0,
                        static_cast<size_t>(lines - para->lines->count));
            para->lines->count = lines;
        }
    }
    *node = n;
    return result;
}

int MfsStackWriteHead(MfsNode* node, char** cursor, MfsWriteOptions*) {
    static const char kLetters[] = "LCR";
    int a = MfsAsStack(node)->alignment;
    return MfsPutChar(cursor, a >= 0 && a <= 2 ? kLetters[a] : 'C');
}

namespace {

// Writes the table for the code m, then calls itself for the next higher code, so the tables nest
// inside one another in the form ReadLineTable reads.
int WriteTable(char** cursor, const MfsStackNode* para, int lines, int8_t m) {
    auto digits = [](uint32_t v) {
        int n = 0;
        for (; v; v >>= 4)
            ++n;
        return n;
    };
    uint32_t width = static_cast<uint32_t>(para->wrapWidth);
    uint32_t code = static_cast<uint8_t>(m);
    int groups = (lines + 3) / 4;
    int count = MfsPutChars(cursor, "<F1", 3);
    // The 4 stands for the four 'x' characters inside the measured part. Five lines make 2 groups;
    // with a two-digit code and a three-digit width the length is 2 + 2 + 3 + 4 = 11.
    count += MfsWriteHex(cursor, static_cast<uint32_t>(groups + digits(code) + digits(width) + 4));
    count += MfsPutChars(cursor, "xx", 2);
    count += MfsWriteHex(cursor, width);
    count += MfsPutChar(cursor, 'x');
    count += MfsWriteHex(cursor, code);
    count += MfsPutChar(cursor, 'x');
    for (int g = 0; g < groups; ++g) {
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            int i = g * 4 + k;
            // Builds the digit from the highest bit down; places past the last line give 0. Codes
            // 1, 32, 1, 0, 0 with m = 1 yield 1010 and 0000, written as A0.
            v = (v << 1) + (i < lines && MfsLineCode(para, i) == static_cast<int>(code) ? 1 : 0);
        }
        count += MfsPutChar(cursor, "0123456789ABCDEF"[v]);
    }
    count += MfsPutChar(cursor, 'x');
    bool more = false;
    int8_t next = 0;
    for (int i = 0; i < lines; ++i) {
        int8_t c = static_cast<int8_t>(MfsLineCode(para, i));
        // Finds the smallest code above m. Codes are compared as signed bytes, here and in
        // MfsStackWriteTables, so a code of 200 counts as -56 and comes before 1.
        if (c != 0 && c > m && (!more || c < next)) {
            next = c;
            more = true;
        }
    }
    if (more) count += WriteTable(cursor, para, lines, next);
    return count + MfsPutChar(cursor, '>');
}

} // namespace

int MfsStackWriteTables(MfsNode* node, char** cursor) {
    const MfsStackNode* para = MfsAsStack(node);
    int lines = MfsChildCount(node);
    if (para->wrapWidth == 0 || lines < 2) return 0;
    bool any = false;
    int8_t m = 0;
    for (int i = 0; i < lines; ++i) {
        int8_t c = static_cast<int8_t>(MfsLineCode(para, i));
        if (c != 0 && (!any || c < m)) {
            m = c;
            any = true;
        }
    }
    return any ? WriteTable(cursor, para, lines, m) : 0;
}

int MfsStackWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    const MfsStackNode* para = MfsAsStack(node);
    uint32_t flags = options ? options->flags : 0;
    int count = 0, index = 0;
    for (MfsNode* line = node->firstChild; line; line = line->next, ++index) {
        count += MfsWritePlainNode(line, cursor, options);
        if (!line->next) break;
        int code = MfsLineCode(para, index);
        // A code counts only while the paragraph wraps: above 1 it is the character the wrap took
        // out, and it is written back. Other breaks are hard ones and become a space or CR LF.
        if (para->wrapWidth != 0 && code != 0) {
            // A soft break that removed no character joins the lines directly.
            if (code != 1) count += MfsPutChar(cursor, static_cast<char>(code));
        } else if (flags & MfsWriteParagraphsAsRows) {
            count += MfsPutChar(cursor, ' ');
        } else {
            count += MfsPutChars(cursor, "\r\n", 2);
        }
    }
    return count;
}

// ---- paragraph services --------------------------------------------------------------------

namespace {
MfsNode* TopParagraph(MfsNode* tree) {
    MfsNode* n = tree;
    while (n && n->kind == MfsKindStyle)
        n = n->firstChild;
    return n && n->kind == MfsKindStack ? n : nullptr;
}
} // namespace

int MfsParagraphWrapWidth(MfsNode* tree, int* alignment) {
    MfsNode* p = TopParagraph(tree);
    if (alignment) *alignment = p ? MfsAsStack(p)->alignment : 0;
    return p ? MfsAsStack(p)->wrapWidth : 0;
}

int MfsParagraphSetWrap(MfsNode** tree, int wrapWidth, int grow) {
    MfsNode* p = TopParagraph(*tree);
    if (!p) {
        p = MfsNodeNew(MfsKindStack, nullptr, 0);
        if (!p) return 0;
        if (*tree) MfsWrapNode(*tree, p);
        *tree = p;
    }
    MfsStackNode* para = MfsAsStack(p);
    if (para->wrapWidth == wrapWidth && para->grow == grow) return 1;
    int old = para->wrapWidth;
    para->wrapWidth = wrapWidth;
    para->grow = grow;
    // The width affects how each line is laid out, so each is marked, not just the paragraph.
    for (MfsNode* line = p->firstChild; line; line = line->next)
        MfsMarkDirty(line);
    MfsMarkDirty(p);
    if (old == 0 && wrapWidth != 0 && !MfsLineTableCreate(para)) return 0;
    if (wrapWidth == 0) MfsLineTableFree(para);
    return 1;
}

void MfsParagraphSetAlignment(MfsNode* paragraph, int alignment) {
    MfsStackNode* para = MfsAsStack(paragraph);
    if (para->alignment == alignment) return;
    para->alignment = alignment;
    MfsMarkDirty(paragraph);
}

int MfsParagraphToRow(MfsNode** node) {
    MfsNode* p = *node;
    if (!p || p->kind != MfsKindStack) return 0;
    MfsStackNode* para = MfsAsStack(p);
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return 0;
    int index = 0;
    for (MfsNode* line = p->firstChild; line; line = line->next, ++index) {
        // Works on copies, so that until the swap at the end a failed allocation can return 0 with
        // the paragraph and *node as they were.
        MfsNode* copy = MfsCopySubtree(line);
        if (!copy) {
            MfsNodeFree(row);
            return 0;
        }
        MfsAppendChild(row, copy);
        int code = MfsLineCode(para, index);
        char ch = static_cast<char>(code);
        // Puts back the character a soft break removed: code 32 adds a space, while 1 removed none
        // and 0 is a hard break, so neither adds anything.
        if (para->wrapWidth != 0 && code > 1 && !MfsNewText(row, &ch, 1)) {
            MfsNodeFree(row);
            return 0;
        }
    }
    // Read now because para points into p, which is freed before the value is used.
    bool wrapped = para->wrapWidth != 0;
    if (p->parent) MfsUnlinkChild(p->parent, p, row);
    MfsNodeFree(p);
    if (wrapped) row = MfsNormalize(row, nullptr);
    *node = row;
    return 1;
}
