#pragma once
// The engine side of Document Options: the dialog's page and tool operations, and confirming
// (OK) or undoing (Cancel) them when it closes. Pages are edited in the document itself while
// the dialog is open, with the state at opening kept to restore; tools are edited in a working
// list written into the document's tool list on OK.
#include <cstdint>

struct DocumentRecord;
struct SketchRecord;
struct BusyTracker;

constexpr int kDocOptionsNameMax = 80;
constexpr int kDocOptionsHelpItem = 40;
constexpr int kHandlerDocOptions = 41;

// Tool-list flags of what the dialog did.
enum DocOptionsToolFlag : uint32_t {
    DocToolRenamed = 128,
    DocToolRemoved = 64,
    DocToolAdded = 32,
    DocToolAddedMark = 1,
    DocToolChanged = 4,
};

// The request record of the dialog: six values, the third 1 for the Tools view.
struct DocOptionsRequest {
    int32_t values[6];
};

// Runs the dialog for the current document (pagesView 1: Pages, 0: Tools). 0 when the working
// structures cannot be built, else the result of applying the tools (1, or 0 when a rename
// failed).
int DocOptionsRun(int pagesView);

int DocOptionsPagesBuild();
// Copies page i's name or its number; 1 when the page has a name.
int DocOptionsPageName(DocumentRecord* document, int i, char* buffer);
// 0, or 100 when out of memory (the page stays unnamed).
int DocOptionsRenamePage(DocumentRecord* document, int i, const char* text);
// Refused (0) for the last remaining page: a document always keeps one page.
int DocOptionsRemovePage(DocumentRecord* document, int i);
void DocOptionsMovePage(DocumentRecord* document, int from, int to);
// Appends a copy of a page of any open document; a status code.
int DocOptionsAddPage(DocumentRecord* document, SketchRecord* source, void* host,
                      BusyTracker* busy);
// The link-to-page buttons of the page whose target is missing; with select, shows and selects
// them.
int DocOptionsLinkCheck(DocumentRecord* document, SketchRecord* page, int select);

int DocOptionsToolsBuild();
int DocOptionsToolCount();
// Copies entry i's name bounded by size; the name's length + 1 (the size needed without a
// buffer).
int DocOptionsToolName(int i, char* buffer, int size);
int DocOptionsRenameTool(int i, const char* name);
void DocOptionsMoveTool(int from, int to);
void DocOptionsRemoveTool(int i);
void DocOptionsAddTool();

// Close the dialog's edits. ok: confirm (questions may turn it into a cancel).
void DocOptionsApplyPages(int ok);
int DocOptionsToolsApply(int ok);
// True while the working structures exist (the dialog is open).
bool DocOptionsActive();
