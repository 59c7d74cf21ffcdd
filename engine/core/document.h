#pragma once
// Document records: the engine's side of one open document — its pages, custom tools and data
// blocks, the current page, the modified flag, the page-tab option and the default page size.
#include "engine/core/stream.h"

#include <cstdint>

struct SketchRecord;
struct ToolList;
struct BusyTracker;

enum DocArrayKind : int {
    DocArrayPages = 1,
    DocArrayTools = 2,
    DocArrayBlocks = 3,
    DocArrayUnsupported = 4,
};

struct DocArray {
    void* items; // pages: SketchRecord*[]; tools: the ToolList; blocks: DocBlock[]
    int32_t count;
    int32_t capacity;
};

struct DocBlock {
    void* data; // an owned copy
    uint32_t length;
};

struct DocumentRecord {
    DocArray arrays[5]; // indexed by DocArrayKind 1..4; entry 0 unused
    SketchRecord* currentPage;
    void* owner;
    int32_t modified;
    int32_t showPageTabs;
    int16_t defaultPageWidth;
    int16_t defaultPageHeight;
};

struct ObjectRecord;

int DocCreate(DocumentRecord** document, void* owner);
void DocFree(DocumentRecord* document);
// Grows an array for at least extra more entries (pages by 3 at least, blocks and unsupported
// sections by 1; the tools slot creates the tool list). 0 or 100.
int DocArrayReserve(DocumentRecord* document, int array, int extra);
// Array 1: a new page for the host; array 3: counts a new data-block entry. 0 or 100.
int DocAddPage(DocumentRecord* document, SketchRecord** page, int array, void* host);
int DocAddBlock(DocumentRecord* document, const void* data, uint32_t length);
// Array 1: an existing sketch as a page; array 2: a tool sketch into the tool list.
int DocAttach(DocumentRecord* document, SketchRecord* sketch, int array, void* host);
// 1 when something was removed. A removed current page is replaced by its neighbour.
int DocRemovePage(DocumentRecord* document, int index, int array, int destroy);
int DocRemovePageBySketch(DocumentRecord* document, SketchRecord* sketch, int array, int destroy);

int DocPageCount(const DocumentRecord* document);
SketchRecord* DocPageAt(const DocumentRecord* document, int index);
ToolList* DocToolList(const DocumentRecord* document);
const DocBlock* DocBlockAt(const DocumentRecord* document, int index);
int DocBlockCount(const DocumentRecord* document);
SketchRecord* DocFindPageById(const DocumentRecord* document, uint16_t id, int* index);
bool DocPageIdTaken(const DocumentRecord* document, uint16_t id, const SketchRecord* except);
uint16_t DocNewPageId(const DocumentRecord* document);
int DocCurrentPageIndex(const DocumentRecord* document);
void DocSetModified(DocumentRecord* document, int value);
bool DocNeedsSave(const DocumentRecord* document);
int DocSwitchPage(DocumentRecord* document, int index);
// A link's target could not be reached: no button with the id on the target page.
constexpr int DocStatusButtonMissing = 402;
// In the current document: switches to page index and, when a button id (non-zero) is given,
// runs the first action button of that page with the id. 400 when there is no current document
// or no such page; 402 when no button has the id (the page is switched all the same).
int DocGotoPage(int index, int buttonId);

// Installs the menu bar for a document (or none): the document's own description (its first
// data block) always; otherwise, only when forced or when the bar in place is a document's
// own, the global description and then the built-in bar.
void MenuBarInstallFor(DocumentRecord* document, int force);
// The global menu description (copied); none clears it. 0 or 100.
int MenuBarSetGlobal(const void* description, uint32_t length);

// While reading: reports the stream position / 16 to the busy indicator (none allowed).
// 104 (no alert: the user chose it) once Cancel was pressed in the progress window, else 0.
int StreamProgressStep(StreamHandle stream, BusyTracker* busy);

// "Untitled %d" with a counter that only grows while the program runs.
void DocUntitledName(char* buffer, int size);
// A free copy name for the name in the buffer ("%.*s copy", then "%.*s copy %d").
void DocCopyName(char* name, int size);
