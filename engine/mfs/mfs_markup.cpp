// Reading and writing the mark-up, plain text, and trees from plain text.
#include "engine/mfs/mfs_markup.h"

#include "engine/core/memory.h"
#include "engine/mfs/mfs_kinds.h"

#include <cstring>

namespace {

int HexValue(int ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

int WriteNode(MfsNode* node, char** cursor, MfsWriteOptions* options);

// Writes the part after the head. With asRow a fixed six-character element goes between neighbours
// but not after the last one, so three children get two of them, 12 characters.
int WriteChildrenAndClose(MfsNode* node, char** cursor, MfsWriteOptions* options, bool asRow) {
    int count = 0;
    for (MfsNode* c = node->firstChild; c; c = c->next) {
        count += WriteNode(c, cursor, options);
        if (asRow && c->next) count += MfsPutChars(cursor, "<T1x >", 6);
    }
    if (node->kind == MfsKindStack && !asRow) count += MfsStackWriteTables(node, cursor);
    return count + MfsPutChar(cursor, '>');
}

// The order of the tests matters. Style elements dropped by MfsWriteNoStyles and choices replaced
// by their shown entry are never offered to perNode themselves, though what stands in for them is.
// A non-zero result from perNode means it wrote the whole element, children included; after a zero
// its count is discarded, so it must not have moved the cursor.
int WriteNode(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    uint32_t flags = options ? options->flags : 0;
    if ((flags & MfsWriteNoStyles) && node->kind == MfsKindStyle) {
        int count = 0;
        for (MfsNode* c = node->firstChild; c; c = c->next)
            count += WriteNode(c, cursor, options);
        return count;
    }
    if ((flags & MfsWriteChoiceSelection) && node->kind == MfsKindChoice) {
        MfsNode* shown = MfsChoiceGet(node, nullptr);
        // A choice that shows nothing still yields an element, so its parent keeps something in
        // that position.
        return shown ? WriteNode(shown, cursor, options) : MfsPutChars(cursor, "<0>", 3);
    }
    if (options && options->perNode) {
        int count = 0;
        if (options->perNode(node, cursor, &count, options)) return count;
    }
    bool asRow = node->kind == MfsKindStack && (flags & MfsWriteParagraphsAsRows);
    const MfsKindDescriptor& d = MfsKindTable[node->kind];
    int count = MfsPutChar(cursor, '<');
    // A paragraph written as a row takes the letter 'H' in place of its own and gets no head.
    count += MfsPutChar(cursor, asRow ? 'H' : d.letter);
    if (!asRow && d.writeHead) count += d.writeHead(node, cursor, options);
    return count + WriteChildrenAndClose(node, cursor, options, asRow);
}

} // namespace

// The first match wins, so a letter shared by two kinds would always read back as the
// lower-numbered one.
int MfsLetterKind(char letter) {
    for (int k = 0; k < MfsKindCount; ++k)
        if (MfsKindTable[k].letter == letter) return k;
    return -1;
}

// Stops at the first character that is not a hex digit and leaves the cursor on it: "1Fx" gives 31
// with the cursor on 'x'. No digits at all give 0, and beyond eight digits only the low 32 bits
// remain.
uint32_t MfsReadHex(MfsParseCursor* cursor) {
    uint32_t value = 0;
    while (cursor->p < cursor->end) {
        int d = HexValue(static_cast<unsigned char>(*cursor->p));
        if (d < 0) break;
        value = value * 16u + static_cast<uint32_t>(d);
        ++cursor->p;
    }
    return value;
}

// Digits come out lowest first and are then written in reverse: 0x2F is stored as 'F', '2' and
// written as "2F". Zero writes no digit and returns 0, which MfsReadHex reads back as 0. Eight
// places are enough for 32 bits.
int MfsWriteHex(char** cursor, uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int n = 0;
    while (value) {
        digits[n++] = kDigits[value & 15u];
        value >>= 4;
    }
    for (int i = n - 1; i >= 0; --i)
        MfsPutChar(cursor, digits[i]);
    return n;
}

// The base of all counting and writing: with a null cursor it stores nothing but returns the same
// count. No terminator is added.
int MfsPutChars(char** cursor, const char* chars, int n) {
    if (n <= 0) return 0;
    if (cursor && *cursor) {
        std::memcpy(*cursor, chars, static_cast<size_t>(n));
        *cursor += n;
    }
    return n;
}

int MfsPutChar(char** cursor, char c) { return MfsPutChars(cursor, &c, 1); }

// ---- reading -------------------------------------------------------------------------------

int MfsParseElement(MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                    MfsParseContext* context) {
    *node = nullptr;
    if (MfsPeek(cursor) != '<') return MfsParseSyntax;
    ++cursor->p;
    int ch = MfsPeek(cursor);
    if (ch < 0) return MfsParseSyntax;
    int kind = MfsLetterKind(static_cast<char>(ch));
    if (kind < 0) return MfsParseSyntax;
    ++cursor->p;
    // The root is read at depth 0, so 200 nested elements are accepted and the 201st is refused.
    // Siblings do not add up, because the depth is taken back after each element.
    if (cursor->depth >= kMfsMaxParseDepth) return MfsParseSyntax;
    ++cursor->depth;
    int r = MfsKindTable[kind].parse(kind, node, cursor, parent, context);
    --cursor->depth;
    // The result codes are ordered: MfsParseOk and MfsParsePartial come with a node, anything from
    // MfsParseNoMemory up does not. Nothing is freed here, as the parse method has already done
    // so.
    if (r >= MfsParseNoMemory) {
        *node = nullptr;
        return r;
    }
    if (MfsPeek(cursor) != '>') {
        // Here the parse method succeeded and the node exists, so it has to be freed before the
        // error is reported.
        MfsNodeFree(*node);
        *node = nullptr;
        return MfsParseSyntax;
    }
    ++cursor->p;
    return r;
}

int MfsParseChildren(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                     MfsParseContext* context) {
    *node = MfsNodeNew(kind, parent, 0);
    if (!*node) return MfsParseNoMemory;
    int result = MfsParseOk;
    // Zero children are allowed. The loop ends at the first character other than '<', and the
    // caller checks that it is the closing '>'.
    while (MfsPeek(cursor) == '<') {
        MfsNode* child = nullptr;
        int r = MfsParseElement(&child, cursor, *node, context);
        if (r >= MfsParseNoMemory) {
            MfsNodeFree(*node);
            *node = nullptr;
            return r;
        }
        // One partly read child makes the whole element partial.
        if (r > result) result = r;
    }
    return result;
}

// Reads a single element; characters after its closing '>' are left unread and cause no error. The
// text needs no terminator, since reading is bounded by length.
int MfsParseN(MfsNode** tree, const char* text, size_t length, MfsParseContext* context) {
    *tree = nullptr;
    if (!text) return MfsParseSyntax;
    MfsParseCursor cursor{text, text + length, 0};
    MfsNode* root = nullptr;
    int r = MfsParseElement(&root, &cursor, nullptr, context);
    if (r >= MfsParseNoMemory) return r;
    *tree = root;
    return r;
}

int MfsParse(MfsNode** tree, const char* text, MfsParseContext* context) {
    return MfsParseN(tree, text, text ? std::strlen(text) : 0, context);
}

// ---- writing -------------------------------------------------------------------------------

int MfsWrite(MfsNode* tree, char* buffer, MfsWriteOptions* options) {
    if (!tree) return 0;
    char* cur = buffer;
    // A null buffer turns the whole call into a count of the characters that would be written.
    char** cursor = buffer ? &cur : nullptr;
    if (options && (options->flags & MfsWritePlain))
        return MfsWritePlainNode(tree, cursor, options);
    return WriteNode(tree, cursor, options);
}

// Writes twice, first to count and then to store, so a perNode callback must produce the same
// output both times. A null tree gives an empty string. On failure length is left untouched.
char* MfsWriteAlloc(MfsNode* tree, MfsWriteOptions* options, int* length) {
    int n = MfsWrite(tree, nullptr, options);
    auto* buffer = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1, 0));
    if (!buffer) return nullptr;
    MfsWrite(tree, buffer, options);
    buffer[n] = 0;
    if (length) *length = n;
    return buffer;
}

int MfsWritePlainNode(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    MfsOpWritePlain plain = MfsKindTable[node->kind].writePlain;
    return plain ? plain(node, cursor, options) : 0;
}

int MfsWritePlainChildren(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    int count = 0;
    for (MfsNode* c = node->firstChild; c; c = c->next)
        count += MfsWritePlainNode(c, cursor, options);
    return count;
}

// ---- plain text to a tree ------------------------------------------------------------------

namespace {

// Length of the line break at i (0 when none).
int BreakLength(const char* text, int length, int i) {
    // Two different break characters in a row are one break, two equal ones are two: "\r\n" gives
    // 2, while "\n\n" gives 1 at each position and so keeps the empty line.
    if (text[i] != '\r' && text[i] != '\n') return 0;
    if (i + 1 < length && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != text[i])
        return 2;
    return 1;
}

} // namespace

MfsNode* MfsFromPlainText(const char* text, int length, int asParagraph) {
    if (!text) length = 0;
    int firstBreak = -1;
    for (int i = 0; i < length && firstBreak < 0; ++i)
        if (text[i] == '\r' || text[i] == '\n') firstBreak = i;
    // Text without a break becomes a plain text run even when a paragraph was asked for.
    if (firstBreak < 0) return MfsNewText(nullptr, text ? text : "", length);
    if (asParagraph) {
        MfsNode* para = MfsNodeNew(MfsKindStack, nullptr, 0);
        if (!para) return nullptr;
        MfsAsStack(para)->alignment = 0;
        int start = 0;
        // One child per line, with an empty element for an empty line: "a\r\n\r\nb" gives "a", an
        // empty element and "b". A break at the very end adds no further line, so "a\n" has one
        // child.
        while (start < length) {
            int i = start;
            while (i < length && !BreakLength(text, length, i))
                ++i;
            bool ok = i > start ? MfsNewText(para, text + start, i - start) != nullptr
                                : MfsNodeNew(MfsKindEmpty, para, 0) != nullptr;
            if (!ok) {
                MfsNodeFree(para);
                return nullptr;
            }
            if (i >= length) break;
            start = i + BreakLength(text, length, i);
        }
        return para;
    }
    MfsNode* run = MfsNodeNew(MfsKindText, nullptr, 0);
    if (!run) return nullptr;
    // The input length is enough, because each break of one or two characters becomes one space:
    // "a\r\nb" shrinks from 4 characters to the 3 of "a b".
    auto* joined = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
    if (!joined) {
        MfsNodeFree(run);
        return nullptr;
    }
    int n = 0;
    for (int i = 0; i < length;) {
        int b = BreakLength(text, length, i);
        if (b) {
            joined[n++] = ' ';
            i += b;
        } else {
            joined[n++] = text[i++];
        }
    }
    int ok = MfsTextSet(run, joined, n);
    MemFree(joined);
    if (!ok) {
        MfsNodeFree(run);
        return nullptr;
    }
    return run;
}
