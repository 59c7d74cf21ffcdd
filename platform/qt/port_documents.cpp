#include "platform/qt/port_documents.h"

#include "engine/core/charset.h"
#include "engine/core/document.h"
#include "engine/core/port.h"

namespace {

PortDocumentShell gShell;

} // namespace

void PortSetDocumentShell(const PortDocumentShell* shell) {
    gShell = shell ? *shell : PortDocumentShell{};
}

void PortPageChanged(DocumentRecord* document, int oldIndex, int newIndex) {
    if (gShell.pageChanged) gShell.pageChanged(document, oldIndex, newIndex);
}

int PortPageSwitchCheck(DocumentRecord* document, int index) {
    return gShell.pageSwitchCheck ? gShell.pageSwitchCheck(document, index) : 0;
}

void PortFitFramesToPage(DocumentRecord* document) {
    if (document && document->owner && gShell.fitFramesToPage) gShell.fitFramesToPage(document);
}

void PortDocumentFreedHook(DocumentRecord* document) {
    if (gShell.documentFreed) gShell.documentFreed(document);
}

int PortDocumentNameUnused(const char* name) {
    return gShell.nameUnused ? gShell.nameUnused(name) : 1;
}

// Without a shell there is no bar to replace: every description counts as installed.
int PortBuildMenuBar(const void* description, uint32_t length) {
    return gShell.buildMenuBar ? gShell.buildMenuBar(description, length) : 1;
}

// No data resource carries the code on this platform, so it is the Western code page.
int PortTextEncodingCode() { return CharsetWindowsWestern; }
