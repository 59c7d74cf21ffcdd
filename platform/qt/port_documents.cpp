/*
 * Passes the engine's requests about documents, pages and menus on to the object that PortShellOf
 * returns. Most calls go straight through with their arguments and result unchanged. Those that
 * return text lend the shell a buffer and make sure the caller gets a terminated string or an
 * allocated block. No state is kept here, so the shell must be ready to answer before the engine
 * calls in.
 */
#include "platform/qt/port_documents.h"

#include "engine/core/charset.h"
#include "engine/core/document.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "platform/qt/shell_interface.h"

#include <QCoreApplication>
#include <QFile>
#include <cstring>
#include <string>

void PortPageChanged(DocumentRecord* document, int oldIndex, int newIndex) {
    PortShellOf().PageChanged(document, oldIndex, newIndex);
}

int PortPageSwitchCheck(DocumentRecord* document, int index) {
    return PortShellOf().PageSwitchCheck(document, index);
}

void PortFitFramesToPage(DocumentRecord* document) {
    // A document without an owner is skipped and never reaches the shell.
    if (document && document->owner) PortShellOf().FitFramesToPage(document);
}

void PortDocumentFreedHook(DocumentRecord* document) { PortShellOf().DocumentFreed(document); }

int PortDocumentNameUnused(const char* name) { return PortShellOf().NameUnused(name); }

int PortBuildMenuBar(const void* description, uint32_t length) {
    return PortShellOf().BuildMenuBar(description, length);
}

void PortGetDocumentTitle(DocumentRecord* document, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    buffer[0] = 0;
    PortShellOf().DocumentTitle(document, buffer, size);
    // The name as the file has it: file names here tell case apart, so "A.krv" would name
    // another file.
    buffer[size - 1] = 0;
}

void PortRetitleDocument(DocumentRecord* document) { PortShellOf().RetitleWindows(document); }

void PortRefreshPageTabs(DocumentRecord* document) { PortShellOf().RefreshPageTabs(document); }

// Without a document the path is that of the running program. With cut set, the name goes and the
// slash stays: "/home/a/b.krv" gives "/home/a/". A path without a slash becomes empty and returns
// null. The block comes from MemAlloc and is the caller's.
char* PortDocumentFolderPath(DocumentRecord* document, int cut) {
    std::string path;
    if (document) {
        char buffer[4096] = {};
        PortShellOf().DocumentPath(document, buffer, sizeof buffer);
        path = buffer;
    } else {
        path = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    }
    if (cut) {
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    if (path.empty()) return nullptr;
    char* block = static_cast<char*>(MemAlloc(path.size() + 1, 0));
    if (block) std::memcpy(block, path.c_str(), path.size() + 1);
    return block;
}

void PortForEachSketch(void (*fn)(DocumentRecord* document, SketchRecord* page, void* data),
                       void* data) {
    if (!fn) return;
    // The shell's walk carries a single data pointer, so the function and its data travel
    // together. They sit on the stack, which means the walk must finish before this call returns.
    struct Call {
        void (*fn)(DocumentRecord*, SketchRecord*, void*);
        void* data;
    } call{fn, data};
    PortShellOf().ForEachDocument(
        [](DocumentRecord* d, void* c) {
            auto* call = static_cast<Call*>(c);
            // One call per document, with its current page only; other pages are not visited.
            call->fn(d, d->currentPage, call->data);
        },
        &call);
}

// No data resource carries the code on this platform, so it is the Western code page.
int PortTextEncodingCode() { return CharsetWindowsWestern; }
