/*
 * Builds the Custom Tools menu as a flat array of entries for the port to track, and carries out
 * what is chosen from it. Building numbers the commands and tools and records a row for each, so a
 * choice comes back as a number and is looked up in the rows. A chosen tool is either made current
 * through the toolbox or copied through a memory stream into the front document. Submenus also
 * come from gFolder, the tool lists loaded from files, which last until ToolFolderFree. Rows hold
 * bare list pointers, so a menu must not outlive the lists it was built from.
 */
#include "engine/interaction/tools/tool_menu.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/document_tools.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/interaction/dialogs/doc_options.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/interaction/tools/toolbox.h"

#include <cstring>

namespace {

constexpr int kStringsTools = 3;
constexpr int kItemCreate = 3, kItemOptions = 4, kItemShowScript = 5, kItemHideScript = 6;
constexpr int kItemThisDoc = 11, kItemOtherDocs = 12, kItemFolder = 13, kItemFromOther = 14,
              kItemFromFolder = 15, kItemNoTools = 16;
constexpr int kBusyCopying = 3;
constexpr int kMaxToolText = 79;
constexpr int kMaxTitle = 35;
constexpr int kCmdGroupDocument = 4;

struct FolderEntry {
    // Owned by the entry once ToolFolderLoad has stored it; ToolFolderFree destroys it.
    ToolList* list;
    // Holds kMaxTitle characters and the terminator, so folder names are cut at the same length as
    // document titles.
    char name[36];
};
std::vector<FolderEntry> gFolder;

std::string ListString(int item) {
    char buffer[256];
    PortLoadListString(kStringsTools, item, buffer);
    return buffer;
}

// The walk goes by sketch, so a document with several sketches is met several times; the search
// through those already seen keeps its first appearance and the order of the walk.
std::vector<DocumentRecord*> OpenDocuments() {
    std::vector<DocumentRecord*> docs;
    PortForEachSketch(
        [](DocumentRecord* d, SketchRecord*, void* data) {
            auto* v = static_cast<std::vector<DocumentRecord*>*>(data);
            for (DocumentRecord* seen : *v)
                if (seen == d) return;
            v->push_back(d);
        },
        &docs);
    return docs;
}

// The status-bar prompts of the entries.
constexpr const char* kPromptCreate = "Create a new custom tool from the selected objects";
constexpr const char* kPromptOptions = "Use the Tool Options dialog to manage custom tools";
constexpr const char* kPromptScript = "Show the currently-chosen tool as a script";
constexpr const char* kPromptTool = "Choose this tool to use in the sketch";

// Builds the entries; texts are kept in the menu so the entries can point into them.
struct Builder {
    ToolMenu* menu = nullptr;
    // Counts from 1 because 0 marks entries that stand for no choice, and ToolMenuTrack takes a
    // result of 0 or less as nothing chosen.
    int nextCommand = 1;
    bool pendingHeading = false;
    std::string heading;

    // The entry's text stays null until Finish: texts may still grow, and growing moves the
    // strings, which would leave earlier pointers dangling.
    void Add(int kind, const std::string& text, int command, bool enabled, bool checked,
             const char* prompt = nullptr) {
        menu->texts.push_back(text);
        menu->entries.push_back({kind, nullptr, command, enabled, checked, prompt});
    }
    // Only remembers the heading. It is written by FlushHeading when something is about to follow
    // it, so a section that turns out empty shows no heading; the next call simply replaces it.
    void Heading(const std::string& text) {
        pendingHeading = true;
        heading = text;
    }
    void FlushHeading() {
        if (!pendingHeading) return;
        pendingHeading = false;
        // The separator sets the section off from what is above, so a heading that opens the menu
        // gets none.
        if (!menu->entries.empty()) Add(PortMenuSeparator, "", 0, false, false);
        Add(PortMenuHeading, heading, 0, false, false);
    }
    // Ties a fresh command number to a list and index. A null list marks a built-in command, whose
    // ToolMenuCommand value then travels in index. In choose mode the three commands take 1 to 3,
    // so the front document's first tool is 4.
    int Row(ToolList* list, int index) {
        int command = nextCommand++;
        menu->rows.push_back({command, list, index});
        return command;
    }
    // Both list and index must match for the check mark, since the same index occurs in several
    // lists. Copy mode passes false, as the current tool has no bearing on what to copy.
    void Tools(ToolList* list, bool checkCurrent) {
        ToolList* current = nullptr;
        int currentIndex = -1;
        ToolGetCurrent(&current, &currentIndex);
        for (int i = 0; i < ToolListCount(list); ++i) {
            char name[kMaxToolText + 1];
            ToolListName(list, i, name, sizeof name);
            FlushHeading();
            Add(PortMenuCommand, name, Row(list, i), true,
                checkCurrent && list == current && i == currentIndex, kPromptTool);
        }
    }
    // Must run last, after the final Add, when the strings no longer move. From then on the
    // entries depend on the menu's texts staying unchanged.
    void Finish() {
        for (size_t i = 0; i < menu->entries.size(); ++i)
            menu->entries[i].text = menu->texts[i].c_str();
    }
};

std::string TitleOf(DocumentRecord* d) {
    char title[256];
    PortGetDocumentTitle(d, title, sizeof title);
    std::string t = title;
    // Requiring more than four characters keeps a title that is nothing but the extension from
    // becoming empty. The extension goes before the cut to 35, so it uses up none of the allowed
    // length.
    if (t.size() > 4) {
        std::string ext = t.substr(t.size() - 4);
        if (ext == ".krv" || ext == ".KRV") t.resize(t.size() - 4);
    }
    if (t.size() > size_t(kMaxTitle)) t.resize(kMaxTitle);
    return t;
}

} // namespace

// Copy mode passes over the front document, since copying its own tools into it is not offered.
// Folder tools count in both modes.
bool ToolMenuAnyTools(bool copyMode) {
    for (DocumentRecord* d : OpenDocuments()) {
        if (copyMode && d == FrontDoc) continue;
        if (ToolListCount(DocToolList(d)) > 0) return true;
    }
    for (const FolderEntry& f : gFolder)
        if (ToolListCount(f.list) > 0) return true;
    return false;
}

bool ToolMenuBuild(ToolMenu* menu, int mode) {
    *menu = ToolMenu{};
    menu->mode = mode;
    Builder b;
    b.menu = menu;
    bool any = ToolMenuAnyTools(mode == ToolMenuCopyMode);
    if (mode == ToolMenuChooseMode) {
        // Asks the front document directly, so the answer does not depend on the sketch walk
        // having met it.
        any = any || ToolListCount(DocToolList(FrontDoc)) > 0;
        // Create needs a selection: the head must be neither null nor the ObjNoLink value that
        // ends a list.
        b.Add(PortMenuCommand, ListString(kItemCreate), b.Row(nullptr, ToolMenuCreate),
              FrontSketch && FrontSketch->selectionHead &&
                  FrontSketch->selectionHead != ObjNoLink(),
              false, kPromptCreate);
        b.Add(PortMenuCommand, ListString(kItemOptions), b.Row(nullptr, ToolMenuOptions),
              any && FrontSketch, false, kPromptOptions);
        bool visible = PortScriptBarVisible();
        b.Add(PortMenuCommand, ListString(visible ? kItemHideScript : kItemShowScript),
              b.Row(nullptr, ToolMenuScriptView), any, false, kPromptScript);
        b.Heading(ListString(kItemThisDoc));
        b.Tools(DocToolList(FrontDoc), true);
    }
    if (any) {
        b.Heading(ListString(mode == ToolMenuCopyMode ? kItemFromOther : kItemOtherDocs));
        for (DocumentRecord* d : OpenDocuments()) {
            // Documents without tools are left out before the heading is flushed, so they produce
            // neither an empty submenu nor a heading with nothing under it.
            if (d == FrontDoc || ToolListCount(DocToolList(d)) == 0) continue;
            b.FlushHeading();
            b.Add(PortMenuSubmenuBegin, TitleOf(d), 0, true, false);
            b.Tools(DocToolList(d), mode == ToolMenuChooseMode);
            b.Add(PortMenuSubmenuEnd, "", 0, true, false);
        }
        b.Heading(ListString(mode == ToolMenuCopyMode ? kItemFromFolder : kItemFolder));
        for (const FolderEntry& f : gFolder) {
            if (ToolListCount(f.list) == 0) continue;
            b.FlushHeading();
            b.Add(PortMenuSubmenuBegin, f.name, 0, true, false);
            b.Tools(f.list, mode == ToolMenuChooseMode);
            b.Add(PortMenuSubmenuEnd, "", 0, true, false);
        }
    } else if (mode == ToolMenuCopyMode) {
        // Command 0 and no row: the line only tells the user there is nothing to copy and cannot
        // lead to an action.
        b.Add(PortMenuCommand, ListString(kItemNoTools), 0, false, false);
    }
    b.Finish();
    return true;
}

bool ToolMenuChoose(ToolMenu* menu, int choice) {
    const ToolMenuRow* row = nullptr;
    for (const ToolMenuRow& r : menu->rows)
        if (r.command == choice) row = &r;
    if (!row) return false;
    if (menu->mode == ToolMenuChooseMode) {
        if (!row->list) {
            if (row->index == ToolMenuCreate)
                ToolCreateFromSelection();
            else if (row->index == ToolMenuOptions)
                DocOptionsRun(0);
            else if (row->index == ToolMenuScriptView)
                PortShowScriptBar(!PortScriptBarVisible());
            return true;
        }
        int group = 0, item = 0;
        // The custom tool button is selected first and the particular tool after it, because
        // selecting a button also sets the engine's tool kind. If the tool cannot be made current,
        // the toolbox goes back to its default instead of staying on a button without a tool.
        if (ToolboxFindTool(ToolCustomButton, &group, &item)) ToolboxSelectInFront(group, item);
        SketchCurrentScope scope(FrontSketch);
        if (!ToolSelectCurrent(row->list, row->index)) ToolboxChooseDefault();
        return true;
    }
    SketchRecord* tool = nullptr;
    int st = ToolListGet(row->list, row->index, &tool);
    SketchRecord* copy = nullptr;
    if (!st) {
        st = ToolCopyByStream(tool, &copy);
        // Pairs with the successful ToolListGet above, and so runs even when the copy failed; a
        // failed get is not released.
        ToolListRelease(row->list, row->index);
    }
    if (st) {
        AlertShow(st, 0);
        return true;
    }
    if (!FrontDoc || DocAttach(FrontDoc, copy, DocArrayTools, nullptr)) {
        // The copy was not attached, so it still belongs to this function and has to be destroyed
        // here.
        SketchDestroy(copy);
        AlertShow(AlertNoMemory, 0);
        return true;
    }
    ToolList* list = DocToolList(FrontDoc);
    // Relies on the attached tool being the last in the list: with three tools after attaching,
    // the flag goes to index 2.
    ToolListSetFlags(list, ToolListCount(list) - 1, ToolFlagNew);
    CmdGroupInvalidate(kCmdGroupDocument);
    return true;
}

void ToolMenuFree(ToolMenu* menu) { *menu = ToolMenu{}; }

bool ToolMenuTrack(int mode, ShortPoint screen) {
    ToolMenu menu;
    ToolMenuBuild(&menu, mode);
    int choice = PortTrackToolMenu(menu.entries.data(), int(menu.entries.size()), screen);
    bool handled = choice > 0 && ToolMenuChoose(&menu, choice);
    ToolMenuFree(&menu);
    return handled;
}

// Builds a tool from the selection, attaches it to the front document and makes it current. The
// list is reserved beforehand, so a shortage of memory there is reported before any tool is built.
void ToolCreateFromSelection() {
    DocumentRecord* doc = FrontDoc;
    if (!doc) return;
    SketchCurrentScope scope(FrontSketch);
    if (!DocToolList(doc) && DocArrayReserve(doc, DocArrayTools, 0)) {
        AlertShow(AlertNoMemory, 0);
        return;
    }
    SketchRecord* tool = nullptr;
    int st = ToolBuildFromSelection(&tool);
    if (!st && DocAttach(doc, tool, DocArrayTools, nullptr)) {
        // The script data must let go of the tool while it still exists, hence before
        // SketchDestroy.
        ScriptForget(tool);
        SketchDestroy(tool);
        st = StatusNoMemory;
    }
    if (st) {
        // Cancelling is the user's own decision and stays silent; StatusNoMemory is translated to
        // its alert, and other codes are shown as they are.
        if (st != kToolStatusCancelled) AlertShow(st == StatusNoMemory ? AlertNoMemory : st, 0);
        return;
    }
    ToolList* list = DocToolList(doc);
    ToolListSetFlags(list, ToolListCount(list) - 1, ToolFlagNew);
    CmdGroupInvalidate(kCmdGroupDocument);
    ToolClearCurrent();
    int group = 0, item = 0;
    if (ToolboxFindTool(ToolCustomButton, &group, &item)) ToolboxSelectInFront(group, item);
    ToolSelectCurrent(list, ToolListCount(list) - 1);
}

// Copies by writing the sketch to memory and reading it back, which yields a sketch with no
// document. Statuses that are not fatal let the copy go on and end as StatusOk. On failure the
// output is null, so the caller has nothing to destroy.
int ToolCopyByStream(SketchRecord* tool, SketchRecord** copy) {
    *copy = nullptr;
    BusyTracker* busy = nullptr;
    PortBeginBusy(kBusyCopying, 0, false, &busy);
    StreamHandle s{};
    int st = StreamOpenMemory(4096, &s);
    if (!st) {
        st = DocWriteSketch(s, tool, nullptr);
        // Reading starts where writing stopped unless the stream is rewound.
        if (!StatusIsFatal(st)) st = StreamSeek(s, 0, 0);
        if (!StatusIsFatal(st)) {
            int encoding = 0;
            st = DocReadSketch(s, copy, nullptr, nullptr, 0, &kSketchToolVersion, nullptr,
                               &encoding);
        }
        // A fatal error can leave a partly read sketch behind; it is destroyed rather than handed
        // out.
        if (StatusIsFatal(st) && *copy) {
            SketchDestroy(*copy);
            *copy = nullptr;
        }
        StreamClose(s, nullptr);
        StreamDisposeMemory(s);
    }
    PortEndBusy(busy);
    if (!StatusIsFatal(st) && !*copy) st = StatusDamaged;
    return StatusIsFatal(st) || !*copy ? (st ? st : StatusDamaged) : StatusOk;
}

// ---- the tool folder --------------------------------------------------------------------------

int ToolFolderReadTools(StreamHandle stream, ToolList** list) {
    *list = nullptr;
    DocumentRecord* d = nullptr;
    int copy = 0;
    char* message = nullptr;
    int st = DocOpenStream(stream, &d, &copy, nullptr, &message, 1);
    MemFree(message);
    if (!d) return st ? st : StatusDamaged;
    ToolList* tools = DocToolList(d);
    if (ToolListCount(tools) > 0) {
        // Takes the list away from the temporary document before DocFree: the document forgets the
        // array, and the list and its tools forget the document. Otherwise they would go down with
        // it or keep pointers to freed memory.
        d->arrays[DocArrayTools].items = nullptr;
        ToolListSetOwner(tools, nullptr);
        for (int i = 0; i < ToolListCount(tools); ++i)
            if (SketchRecord* t = ToolListAt(tools, i)) t->document = nullptr;
        *list = tools;
    }
    DocFree(d);
    return StatusIsFatal(st) ? st : StatusOk;
}

// A file that cannot be opened, or that yields no tools, adds no entry and raises no alert.
void ToolFolderLoad(const char* path, const char* fileName) {
    StreamHandle s{};
    if (StreamOpenRead(path, &s)) return;
    ToolList* list = nullptr;
    ToolFolderReadTools(s, &list);
    StreamClose(s, nullptr);
    if (!list) return;
    FolderEntry entry{list, {}};
    std::string name = fileName ? fileName : "";
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        if (ext == ".krv" || ext == ".KRV") name.resize(name.size() - 4);
    }
    // The entry was zero-filled, so copying at most 35 characters leaves the final byte as
    // terminator.
    std::strncpy(entry.name, name.c_str(), sizeof entry.name - 1);
    gFolder.push_back(entry);
}

void ToolFolderFree() {
    for (FolderEntry& f : gFolder)
        ToolListDestroy(f.list);
    gFolder.clear();
    gFolder.shrink_to_fit();
}

int ToolFolderCount() { return int(gFolder.size()); }
ToolList* ToolFolderList(int i) {
    return i >= 0 && i < ToolFolderCount() ? gFolder[i].list : nullptr;
}
// The name lies inside the vector's element, so a later ToolFolderLoad may move it; don't keep the
// pointer. An index out of range gives an empty string.
const char* ToolFolderName(int i) { return i >= 0 && i < ToolFolderCount() ? gFolder[i].name : ""; }
