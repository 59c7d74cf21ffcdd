#pragma once
// The shell's side of the document port functions. The shell (and tests) register callbacks
// here; with none registered the port behaves as with no shell: pages switch freely, frames are
// not fitted and every name counts as unused.
#include <cstdint>

struct DocumentRecord;

struct PortDocumentShell {
    void (*pageChanged)(DocumentRecord* document, int oldIndex, int newIndex) = nullptr;
    int (*pageSwitchCheck)(DocumentRecord* document, int index) = nullptr;
    void (*fitFramesToPage)(DocumentRecord* document) = nullptr;
    void (*documentFreed)(DocumentRecord* document) = nullptr;
    // 1 when no open document has the name as its title or path (any case).
    int (*nameUnused)(const char* name) = nullptr;
    // Builds and installs a menu bar (description none: the built-in one); 1 or 2 when
    // installed, larger when the description cannot be used.
    int (*buildMenuBar)(const void* description, uint32_t length) = nullptr;
    // The shell document's title and file path (empty when it has none).
    void (*documentTitle)(DocumentRecord* document, char* buffer, int size) = nullptr;
    void (*documentPath)(DocumentRecord* document, char* buffer, int size) = nullptr;
    void (*forEachDocument)(void (*fn)(DocumentRecord* document, void* data), void* data) = nullptr;
    void (*retitle)(DocumentRecord* document) = nullptr;
    void (*refreshPageTabs)(DocumentRecord* document) = nullptr;
};

// Copies the callbacks (null clears them all).
void PortSetDocumentShell(const PortDocumentShell* shell);
const PortDocumentShell& PortDocumentShellGet();

// A Yes, No and Cancel question (PortChoice); the modal-alert flag is set while it is open.
int PortAskYesNoCancel(const char* title, const char* text);
