#pragma once
// What the command code still asks through slots: the tool, caption-editor, pointer and motion
// routines whose calls tests record (filled at start-up by ToolEngineInstall, CaptionEditInstall
// and MotionInstall). An empty slot does nothing.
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
    // Motion: resume or pause.
    void (*motionPauseToggle)() = nullptr;
};
extern CommandHooks CmdHooks;
