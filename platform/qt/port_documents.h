#pragma once
// The shell's side of the document port functions. The shell (and tests) register callbacks
// here; with none registered the port behaves as with no shell: pages switch freely, frames are
// not fitted and every name counts as unused.
struct DocumentRecord;

struct PortDocumentShell {
    void (*pageChanged)(DocumentRecord* document, int oldIndex, int newIndex) = nullptr;
    int (*pageSwitchCheck)(DocumentRecord* document, int index) = nullptr;
    void (*fitFramesToPage)(DocumentRecord* document) = nullptr;
    void (*documentFreed)(DocumentRecord* document) = nullptr;
    // 1 when no open document has the name as its title or path (any case).
    int (*nameUnused)(const char* name) = nullptr;
};

// Copies the callbacks (null clears them all).
void PortSetDocumentShell(const PortDocumentShell* shell);
