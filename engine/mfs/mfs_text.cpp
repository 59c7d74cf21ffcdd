// Leaves: text runs, symbols, empty elements, placeholders and stray line-break tables.
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/mfs/mfs_kinds.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kSymbolNameList = 20;
// Spare bytes added to each text allocation. One of them holds the terminating zero, the rest let
// short appends go without a reallocation.
constexpr int kTextSlack = 17;

// Reads "N x bytes" or a quoted text; the bytes stay in the input.
int ReadCounted(MfsParseCursor* c, const char** bytes, size_t* n) {
    uint32_t count = MfsReadHex(c);
    if (!MfsExpect(c, 'x')) return MfsParseSyntax;
    // Checked before the cursor moves, so a count larger than the rest of the input is refused.
    // "3xabc" yields the three bytes "abc".
    if (count > MfsRemaining(c)) return MfsParseSyntax;
    *bytes = c->p;
    *n = count;
    c->p += count;
    return MfsParseOk;
}

int ReadQuoted(MfsParseCursor* c, char close, const char** bytes, size_t* n) {
    ++c->p;
    // The text ends at the first closing character; there is no escape for it. Text that contains
    // quotes needs the counted form, which is what MfsTextWriteHead produces.
    const void* q = std::memchr(c->p, close, MfsRemaining(c));
    if (!q) return MfsParseSyntax;
    *bytes = c->p;
    *n = static_cast<size_t>(static_cast<const char*>(q) - c->p);
    c->p = static_cast<const char*>(q) + 1;
    return MfsParseOk;
}

} // namespace

// ---- text services -------------------------------------------------------------------------

int MfsTextSet(MfsNode* node, const char* bytes, int n) {
    // Replaces the text with a copy of n bytes. Returns 0 for a negative n or when memory runs
    // out, and the old text then stays as it was.
    MfsTextNode* t = MfsAsText(node);
    if (n < 0) return 0;
    auto* buf = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + kTextSlack, 0));
    if (!buf) return 0;
    if (n) std::memcpy(buf, bytes, static_cast<size_t>(n));
    buf[n] = 0;
    // The old buffer goes only after the copy, so bytes may point into the node's present text.
    MemFree(t->text);
    t->text = buf;
    t->length = n;
    t->capacity = n + kTextSlack;
    MfsMarkDirty(node);
    return 1;
}

int MfsTextSetCString(MfsNode* node, const char* string) {
    return MfsTextSet(node, string, static_cast<int>(std::strlen(string)));
}

// Adds n bytes at the end, growing the buffer only when needed. Zero bytes succeed without marking
// the node dirty, and a negative count fails.
int MfsTextAppend(MfsNode* node, const char* bytes, int n) {
    MfsTextNode* t = MfsAsText(node);
    if (n <= 0) return n == 0;
    if (!t->text) return MfsTextSet(node, bytes, n);
    // The extra 1 is the terminating zero. A 3-byte text set by MfsTextSet has capacity 20:
    // appending 16 bytes needs exactly 20 and fits, while 17 need 21 and grow the buffer to 3 + 17
    // + 17 = 37.
    if (t->capacity < t->length + n + 1) {
        void* block = t->text;
        int capacity = t->length + n + kTextSlack;
        if (!MemRealloc(&block, static_cast<size_t>(capacity), true)) return 0;
        t->text = static_cast<char*>(block);
        t->capacity = capacity;
    }
    std::memcpy(t->text + t->length, bytes, static_cast<size_t>(n));
    t->length += n;
    t->text[t->length] = 0;
    MfsMarkDirty(node);
    return 1;
}

// Lends the node's own buffer, which stays valid only until the text is changed or the node freed.
// An empty text gives null even when a buffer exists, so callers must test the pointer.
const char* MfsTextGet(MfsNode* node, int* length) {
    MfsTextNode* t = MfsAsText(node);
    if (length) *length = t->length;
    return t->length > 0 ? t->text : nullptr;
}

MfsNode* MfsNewText(MfsNode* parent, const char* bytes, int n) {
    MfsNode* node = MfsNodeNew(MfsKindText, nullptr, 0);
    if (!node) return nullptr;
    if (!MfsTextSet(node, bytes, n)) {
        MfsNodeFree(node);
        return nullptr;
    }
    // The node joins the parent only once it holds its text, so a failure leaves the parent
    // untouched. With a null parent it stays detached and belongs to the caller.
    MfsAppendChild(parent, node);
    return node;
}

MfsNode* MfsNewPlaceholderText(MfsNode* parent) { return MfsNewText(parent, "?", 1); }

void MfsSymbolSet(MfsNode* node, int code) {
    MfsAsSymbol(node)->code = code;
    MfsMarkDirty(node);
}

// Looks the code up as a decimal string in a string list and writes the name beside it. Without a
// match or an end item in the first 256 pairs the name is empty and the result is that of writing
// no characters.
int MfsSymbolPlainName(int code, char** cursor) {
    char key[16];
    std::snprintf(key, sizeof key, "%i", code);
    char item[256];
    char name[256];
    name[0] = 0;
    // Pairs of (decimal code, name), ended by an empty item; the item after it names the rest.
    for (int i = 0; i < 512; i += 2) {
        PortLoadListString(kSymbolNameList, i, item);
        // Both cases take the following item. A match at item 4 loads item 5, and an empty item 4
        // loads item 5 as the name for all unlisted codes.
        if (item[0] == 0 || std::strcmp(item, key) == 0) {
            PortLoadListString(kSymbolNameList, i + 1, name);
            break;
        }
    }
    return MfsPutChars(cursor, name, static_cast<int>(std::strlen(name)));
}

// Writes the text node as if the first occurrence of substring were the replacement element. For a
// partial match it builds a temporary row of the text before, the replacement and the text after,
// writes it and takes it apart again. If there is no match, or memory for the row runs out, the
// text is written as it stands.
int MfsWriteReplacing(MfsNode* textNode, const char* substring, MfsNode* replacement, char** cursor,
                      MfsWriteOptions* options) {
    MfsWriteOptions plain = options ? *options : MfsWriteOptions{};
    // Works on a copy of the options, so clearing the per-node callback for this write does not
    // alter the caller's.
    plain.perNode = nullptr;
    int length = 0;
    const char* text = MfsTextGet(textNode, &length);
    size_t subLength = std::strlen(substring);
    const char* hit = nullptr;
    // Byte search is multibyte-safe in the single-byte text encoding.
    if (text && subLength > 0)
        for (int i = 0; i + static_cast<int>(subLength) <= length && !hit; ++i)
            if (std::memcmp(text + i, substring, subLength) == 0) hit = text + i;
    int count = 0;
    bool written = false;
    if (hit) {
        // For the text "a+b" and substring "+", before is 1 and after is 3 - 1 - 1 = 1.
        int before = static_cast<int>(hit - text);
        int after = length - before - static_cast<int>(subLength);
        MfsNode* row = nullptr;
        // When the match covers the whole text no row is needed and the replacement is written
        // where it stands.
        if (before == 0 && after == 0) {
            count = MfsWrite(replacement, cursor ? *cursor : nullptr, &plain);
            written = true;
        } else if ((row = MfsNodeNew(MfsKindRow, nullptr, 0)) != nullptr) {
            // The replacement's old parent and siblings keep pointing at it throughout. Saving its
            // two outward links is therefore enough to put it back.
            MfsNode* parent = replacement->parent;
            MfsNode* next = replacement->next;
            bool ok = before == 0 || MfsNewText(row, text, before);
            if (ok) {
                // Borrow the replacement for the write, then give it back untouched.
                replacement->parent = nullptr;
                replacement->next = nullptr;
                MfsAppendChild(row, replacement);
                ok = after == 0 || MfsNewText(row, hit + subLength, after);
                if (ok) {
                    count = MfsWrite(row, cursor ? *cursor : nullptr, &plain);
                    written = true;
                }
                // The replacement has to come out of the row before MfsNodeFree, which would free
                // it along with the text pieces. This also runs when the second piece could not be
                // made.
                MfsNode** link = &row->firstChild;
                while (*link != replacement)
                    link = &(*link)->next;
                *link = replacement->next;
                replacement->parent = parent;
                replacement->next = next;
            }
            MfsNodeFree(row);
        }
    }
    if (!written) count = MfsWrite(textNode, cursor ? *cursor : nullptr, &plain);
    // MfsWrite got the position by value, so the caller's cursor is moved on here. With no cursor
    // the function only returns the count.
    if (cursor && *cursor) *cursor += count;
    return count;
}

// ---- text run methods ----------------------------------------------------------------------

int MfsTextInit(MfsNode* node) {
    MfsTextNode* t = MfsAsText(node);
    t->text = nullptr;
    t->length = 0;
    t->capacity = 0;
    return 1;
}

void MfsTextDestroy(MfsNode* node) {
    MemFree(MfsAsText(node)->text);
    MfsAsText(node)->text = nullptr;
}

int MfsTextParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                 MfsParseContext*) {
    *node = nullptr;
    const char* bytes = nullptr;
    size_t n = 0;
    int ch = MfsPeek(cursor);
    // A leading quote of either sort selects the quoted form and must also close it; anything else
    // is read as a counted text.
    int r = (ch == '\'' || ch == '"') ? ReadQuoted(cursor, static_cast<char>(ch), &bytes, &n)
                                      : ReadCounted(cursor, &bytes, &n);
    if (r) return r;
    if (n > 0x7FFFFFF0u) return MfsParseSyntax;
    // Created without a parent, so that a failure while copying the bytes needs no change to the
    // tree.
    MfsNode* t = MfsNodeNew(kind, nullptr, 0);
    if (!t) return MfsParseNoMemory;
    if (!MfsTextSet(t, bytes, static_cast<int>(n))) {
        MfsNodeFree(t);
        return MfsParseNoMemory;
    }
    MfsAppendChild(parent, t);
    *node = t;
    return MfsParseOk;
}

int MfsTextWriteHead(MfsNode* node, char** cursor, MfsWriteOptions*) {
    MfsTextNode* t = MfsAsText(node);
    // The length is in hex and counts bytes: a 16-byte text starts with "10x". The bytes follow
    // unescaped, since ReadCounted goes by the count alone.
    int count = MfsWriteHex(cursor, static_cast<uint32_t>(t->length));
    count += MfsPutChar(cursor, 'x');
    return count + MfsPutChars(cursor, t->text, t->length);
}

int MfsTextWritePlain(MfsNode* node, char** cursor, MfsWriteOptions*) {
    MfsTextNode* t = MfsAsText(node);
    return MfsPutChars(cursor, t->text, t->length);
}

int MfsTextCopy(MfsNode* copy, const MfsNode* source) {
    const MfsTextNode* s = reinterpret_cast<const MfsTextNode*>(source);
    // The copy's init has already left it with no buffer and length 0, so an empty source needs no
    // allocation.
    if (!s->text || s->length == 0) return 1;
    return MfsTextSet(copy, s->text, s->length);
}

// A text needs parentheses as soon as it contains a space, an operator or one of the comparison
// signs: "a+b" does, "ab" does not. The test for zero is needed because strchr also finds the
// terminator of its search string.
int MfsTextNeedsParens(MfsNode* node) {
    MfsTextNode* t = MfsAsText(node);
    for (int i = 0; i < t->length; ++i)
        if (std::strchr(" +-/*<>!", t->text[i]) && t->text[i] != 0) return 1;
    return 0;
}

// A text has one caret step per byte, so "abc" counts 3.
void MfsTextCaretCount(MfsNode* node) { node->box.caretCount = MfsAsText(node)->length; }

void MfsCaretCountOne(MfsNode* node) { node->box.caretCount = 1; }
void MfsCaretCountZero(MfsNode* node) { node->box.caretCount = 0; }

// ---- symbols -------------------------------------------------------------------------------

int MfsSymbolParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                   MfsParseContext*) {
    *node = MfsNodeNew(kind, parent, 0);
    if (!*node) return MfsParseNoMemory;
    // The mark-up holds the code in hex while MfsSymbolPlainName searches by its decimal form: B0
    // is stored as 176 and looked up as "176".
    MfsAsSymbol(*node)->code = static_cast<int32_t>(MfsReadHex(cursor));
    return MfsParseOk;
}

int MfsSymbolWriteHead(MfsNode* node, char** cursor, MfsWriteOptions*) {
    return MfsWriteHex(cursor, static_cast<uint32_t>(MfsAsSymbol(node)->code));
}

int MfsSymbolWritePlain(MfsNode* node, char** cursor, MfsWriteOptions*) {
    return MfsSymbolPlainName(MfsAsSymbol(node)->code, cursor);
}

int MfsSymbolCopy(MfsNode* copy, const MfsNode* source) {
    MfsAsSymbol(copy)->code = reinterpret_cast<const MfsSymbolNode*>(source)->code;
    return 1;
}

// Symbols ask for parentheses by default; these three codes are the exceptions.
int MfsSymbolNeedsParens(MfsNode* node) {
    int code = MfsAsSymbol(node)->code;
    return (code == 63 || code == 176 || code == 208) ? 0 : 1;
}

// ---- empty elements, placeholders, stray tables --------------------------------------------

int MfsEmptyParse(int kind, MfsNode** node, MfsParseCursor*, MfsNode* parent, MfsParseContext*) {
    *node = MfsNodeNew(kind, parent, 0);
    return *node ? MfsParseOk : MfsParseNoMemory;
}

int MfsWriteNothing(MfsNode*, char**, MfsWriteOptions*) { return 0; }

// Reads a placeholder's key and lets the context's callback build the element for it. The key may
// be absent, quoted, in square brackets, a single character or counted, and it is passed as a
// pointer into the input with its length, without a terminator.
int MfsPlaceholderParse(int, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                        MfsParseContext* context) {
    *node = nullptr;
    const char* key = cursor->p;
    size_t keyLength = 0;
    int ch = MfsPeek(cursor);
    int r = MfsParseOk;
    if (ch == '>') {
        keyLength = 0;
    } else if (ch == '\'' || ch == '"' || ch == '[') {
        r = ReadQuoted(cursor, ch == '[' ? ']' : static_cast<char>(ch), &key, &keyLength);
    } else if (MfsRemaining(cursor) >= 2 && cursor->p[1] == '>') {
        keyLength = 1;
        ++cursor->p;
    } else {
        r = ReadCounted(cursor, &key, &keyLength);
    }
    if (r) return r;
    if (context && context->placeholder) {
        r = context->placeholder(node, key, static_cast<int>(keyLength), parent, context);
        if (r >= MfsParseNoMemory) {
            // The callback may have made a node before failing; it is freed here so the caller
            // gets null along with the error.
            MfsNodeFree(*node);
            *node = nullptr;
            return r;
        }
        if (*node) return r;
        // A callback that made nothing leaves an empty element in its place.
    }
    *node = MfsNodeNew(MfsKindEmpty, parent, 0);
    // A placeholder that was not filled is reported as partial, which enclosing elements pass on
    // without giving up the parse.
    return *node ? MfsParsePartial : MfsParseNoMemory;
}

// A line-break table met as an element of its own is read past and becomes an empty element, so no
// node of the requested kind is made.
int MfsLineBreaksParse(int, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                       MfsParseContext* context) {
    return MfsLineTableSkeleton(node, cursor, parent, context);
}

// Consumes a line-break table without keeping it: one version byte, a counted block, then any
// child elements. The input has to be read properly to leave the cursor at the right place for the
// parser.
int MfsLineTableSkeleton(MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                         MfsParseContext* context) {
    *node = nullptr;
    if (MfsPeek(cursor) < 0) return MfsParseSyntax;
    ++cursor->p; // the table version
    const char* skipped;
    size_t n;
    if (int r = ReadCounted(cursor, &skipped, &n)) return r;
    int result = MfsParseOk;
    while (MfsPeek(cursor) == '<') {
        MfsNode* discard = nullptr;
        // Parsed with no parent, so the element stays detached and can be freed at once. Its
        // result still counts towards the one returned.
        int r = MfsParseElement(&discard, cursor, nullptr, context);
        if (r >= MfsParseNoMemory) return r;
        MfsNodeFree(discard);
        if (r > result) result = r;
    }
    *node = MfsNodeNew(MfsKindEmpty, parent, 0);
    return *node ? result : MfsParseNoMemory;
}
