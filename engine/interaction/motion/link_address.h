#pragma once
// Addresses of link buttons and help topics: ordinary web addresses and the program's own
// schemes "figdoc://" (beside the saved document), "figapp://" (beside the program) and
// "help://" (a page of the help folder).

enum LinkClass : int {
    LinkNoScheme = 0,
    LinkOtherScheme = 1,
    LinkProgram = 2,  // figapp://
    LinkDocument = 3, // figdoc://
    LinkHelp = 4,     // help://
};

// The position after the scheme ("http://" or "mailto:"), or null when the text has none.
const char* LinkScheme(const char* text);
// The class of the address; rest receives the position after the scheme.
int LinkClassify(const char* text, const char** rest);
// Joins up to three strings (any may be null) into a new MemAlloc string: 0, or 100.
int LinkConcat(char** out, const char* a, const char* b, const char* c);
// The address to open (MemAlloc, the caller frees it) and status 0, or null with 406 (a
// document-relative address in a document not saved) or 100. The folders end with '/'.
char* LinkBuildUrl(const char* documentFolder, const char* programFolder, const char* text,
                   int* status);
// Whether an address that a document supplies may open without asking: web and mail
// addresses and the program's own schemes.
bool LinkOpensWithoutAsking(const char* text);
