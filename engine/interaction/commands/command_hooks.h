#pragma once
// What the command code still asks through slots: the tool, caption-editor and pointer routines
// whose calls tests record with stand-in editors and pointer states (filled at start-up by
// ToolEngineInstall and CaptionEditInstall). An empty slot does nothing.
#include <cstdint>

struct ObjectRecord;

struct CommandHooks {
    // ---- engine modules --------------------------------------------------------------------
    // Cancels the construction tool application under way.
    void (*toolCancel)() = nullptr;
    // Ends the current sketch's caption editor (keeping the text).
    void (*captionEditorEnd)() = nullptr;
    // The caption editor of the current sketch can undo (0) or redo (1); has a text selection.
    bool (*captionEditorCanUndo)(int redo) = nullptr;
    bool (*pointerTracking)() = nullptr;
};
extern CommandHooks CmdHooks;
