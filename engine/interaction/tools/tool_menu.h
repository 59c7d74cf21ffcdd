#pragma once
// The Custom Tools menu (its two modes: choosing a tool, or copying one from another document
// into the front document), making a tool from the selection, copying tools through a memory
// stream, and the tools of the tool folder.
#include "engine/core/port.h"
#include "engine/core/stream.h"

#include <string>
#include <vector>

struct ToolList;
struct SketchRecord;

enum ToolMenuMode : int { ToolMenuChooseMode = 0, ToolMenuCopyMode = 1 };
enum ToolMenuCommand : int { ToolMenuCreate = 0, ToolMenuOptions = 1, ToolMenuScriptView = 2 };

struct ToolMenuRow {
    int command;
    ToolList* list; // none for the commands
    int index;      // in the list, or the command
};

struct ToolMenu {
    int mode = ToolMenuChooseMode;
    std::vector<ToolMenuRow> rows;
    std::vector<PortMenuEntry> entries;
    std::vector<std::string> texts; // what the entries' texts point into
};

bool ToolMenuAnyTools(bool copyMode);
bool ToolMenuBuild(ToolMenu* menu, int mode);
bool ToolMenuChoose(ToolMenu* menu, int choice);
void ToolMenuFree(ToolMenu* menu);
// Builds the menu, tracks it at the screen point and acts on the choice; true when something
// was chosen.
bool ToolMenuTrack(int mode, ShortPoint screen);

void ToolCreateFromSelection();
int ToolCopyByStream(SketchRecord* tool, SketchRecord** copy);

// The tool folder.
void ToolFolderLoad(const char* path, const char* fileName);
int ToolFolderReadTools(StreamHandle stream, ToolList** list);
void ToolFolderFree();
int ToolFolderCount();
ToolList* ToolFolderList(int i);
const char* ToolFolderName(int i);
