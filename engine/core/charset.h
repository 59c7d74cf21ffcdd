#pragma once
// Character-set translation between the byte encodings that documents are written in.
// Bytes 0x80..0xFF map through a 128-entry table, and up to three substitution rules (chiefly
// line ends) are tried first at every position.
#include <cstdint>

enum CharsetCode : int {
    CharsetUnspecified = 0, // only line ends are normalised
    CharsetNoTranslation = 1,
    CharsetMacRoman = 2,        // CR line ends
    CharsetWindowsWestern = 3,  // code page 1252, CR LF
    CharsetMacCyrillic = 4,     // CR
    CharsetWindowsCyrillic = 5, // code page 1251, CR LF
    CharsetOtherCr = 6,
    CharsetOtherCrLf = 7,
    CharsetCodeCount = 8,
};

// This build's own code.
constexpr int kCharsetThisBuild = CharsetWindowsWestern;

// True when a translation exists from source to destination.
bool CharsetHasTable(int sourceCode, int destinationCode);
// Translates length bytes; with no destination only measures. Returns the result's length.
// changed is set when a rule matched or a byte was mapped to a different byte; without a
// translation the text is copied unchanged and changed stays 0.
uint32_t CharsetTranslate(char* destination, int destinationCode, const char* source,
                          uint32_t length, int sourceCode, int* changed);
// Translates an owned (MemAlloc) text in place of its handle: when anything changes, a new block
// replaces it (NUL-terminated with addNul). 1, or 0 when memory runs out (the text then left as
// it was and resultLength the source length).
int CharsetTranslateHandle(char** text, uint32_t length, bool addNul, uint32_t* resultLength,
                           int sourceCode, int destinationCode, unsigned memFlags);
