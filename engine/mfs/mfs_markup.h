#pragma once
// The text form of formatted-text trees: reading, writing, plain text.
#include "engine/mfs/mfs_tree.h"

#include <cstddef>
#include <cstdint>

enum MfsParseResult : int {
    MfsParseOk = 0,
    MfsParsePartial = 1,
    MfsParseNoMemory = 2,
    MfsParseSyntax = 3
};

enum MfsParseFlags : uint32_t { MfsParseKeepWrapWidth = 1, MfsParseIgnoreLineBreaks = 2 };

enum MfsWriteFlags : uint32_t {
    MfsWritePlain = 1,
    MfsWriteNoStyles = 2,
    MfsWriteParagraphsAsRows = 4,
    MfsWriteChoiceSelection = 8
};

// Elements nest at most this deep; deeper mark-up is refused as a syntax error, so text
// from a file or the clipboard cannot exhaust the stack.
constexpr int kMfsMaxParseDepth = 200;

struct MfsParseContext {
    int (*placeholder)(MfsNode** node, const char* key, int keyLength, MfsNode* parent,
                       MfsParseContext* context);
    int (*fontNumber)(int font, MfsParseContext* context);
    uint32_t flags;
    void* callerData;
};

// Reading position: never moves past end.
struct MfsParseCursor {
    const char* p;
    const char* end;
    int depth;
};

struct MfsWriteOptions {
    int (*fontNumber)(int font, MfsWriteOptions* options);
    int (*perNode)(MfsNode* node, char** cursor, int* count, MfsWriteOptions* options);
    uint32_t flags;
    void* callerData;
};

// The next character, or -1 at the end of the input.
inline int MfsPeek(const MfsParseCursor* c) {
    return c->p < c->end ? static_cast<unsigned char>(*c->p) : -1;
}
inline bool MfsExpect(MfsParseCursor* c, char ch) {
    if (MfsPeek(c) != static_cast<unsigned char>(ch)) return false;
    ++c->p;
    return true;
}
inline size_t MfsRemaining(const MfsParseCursor* c) { return static_cast<size_t>(c->end - c->p); }

int MfsParse(MfsNode** tree, const char* text, MfsParseContext* context);
int MfsParseN(MfsNode** tree, const char* text, size_t length, MfsParseContext* context);
int MfsParseElement(MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                    MfsParseContext* context);
int MfsWrite(MfsNode* tree, char* buffer, MfsWriteOptions* options);
int MfsWriteHex(char** cursor, uint32_t value);
uint32_t MfsReadHex(MfsParseCursor* cursor);
MfsNode* MfsFromPlainText(const char* text, int length, int asParagraph);

// Helpers for the kinds' readers and writers.
int MfsParseChildren(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                     MfsParseContext* context);
int MfsPutChars(char** cursor, const char* chars, int n);
int MfsPutChar(char** cursor, char c);
int MfsWritePlainNode(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsWritePlainChildren(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsLetterKind(char letter);
// Writes a C string into a new MemAlloc buffer; the caller frees it with MemFree.
char* MfsWriteAlloc(MfsNode* tree, MfsWriteOptions* options, int* length);
