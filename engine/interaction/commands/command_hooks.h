#pragma once
// What the command code still asks through slots: the shell's menu items, status line, Motion
// Controller and document (the shell fills these; they are to become port functions), and the
// tool, caption-editor, pointer and motion routines whose calls tests record (filled at
// start-up by ToolEngineInstall, CaptionEditInstall and MotionInstall). An empty slot does
// nothing.
#include <cstdint>

struct ObjectRecord;

struct CommandHooks {
    // ---- platform -------------------------------------------------------------------------
    // An item's state changed; withText when its text must be rewritten.
    void (*updateMenuItem)(int item, bool withText) = nullptr;
    // The status line should ask for the prompt again: at once, or from a one-shot idle task.
    void (*statusRefreshDeferred)(int now) = nullptr;
    // One Motion Controller control's state (0 enabled, 1 pressed, 2 disabled).
    void (*syncMotionButton)(int control, int state, const char* rangeText) = nullptr;
    bool (*motionControllerVisible)() = nullptr;
    void (*showMotionController)(int show) = nullptr;
    // The current document was opened, not as a duplicate, from a file it may write.
    bool (*currentDocumentWritable)() = nullptr;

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
