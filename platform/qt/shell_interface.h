#pragma once
// What the platform asks of the shell: its documents and their windows, the views, the text
// bars, the toolbox, the progress window and the Script View bar. The shell implements it once
// and registers it when its main frame starts; until then (and in programs without a shell)
// the platform answers as a program with no windows does (PortNoShell).
#include "engine/core/geometry.h"
#include "engine/core/port.h"

#include <cstdint>

struct DocumentRecord;
struct SketchRecord;
struct ViewCanvasQt;

class PortShell {
public:
    virtual ~PortShell() = default;

    // ---- documents --------------------------------------------------------------------------
    virtual void PageChanged(DocumentRecord* document, int oldIndex, int newIndex) = 0;
    // Non-zero when the document may not switch to the page now.
    virtual int PageSwitchCheck(DocumentRecord* document, int index) = 0;
    virtual void FitFramesToPage(DocumentRecord* document) = 0;
    virtual void DocumentFreed(DocumentRecord* document) = 0;
    // 1 when no open document has the name as its title or path (any case).
    virtual int NameUnused(const char* name) = 0;
    // Builds and installs a menu bar (description none: the built-in one); 1 or 2 when
    // installed, larger when the description cannot be used.
    virtual int BuildMenuBar(const void* description, uint32_t length) = 0;
    // The shell document's title and file path (left empty when it has none).
    virtual void DocumentTitle(DocumentRecord* document, char* buffer, int size) = 0;
    virtual void DocumentPath(DocumentRecord* document, char* buffer, int size) = 0;
    virtual void ForEachDocument(void (*fn)(DocumentRecord* document, void* data), void* data) = 0;
    virtual void RetitleWindows(DocumentRecord* document) = 0;
    virtual void RefreshPageTabs(DocumentRecord* document) = 0;

    // ---- views ------------------------------------------------------------------------------
    // A flushed update rectangle of the sketch (already inflated and clamped) for its views.
    virtual void PortUpdateSketchViews(SketchRecord* sketch, const ShortRect& rect,
                                       bool paintNow) = 0;
    // The sketch's visible rectangle recomputed from its active view (the view's client
    // rectangle, in sketch pixels); false when it has no view.
    virtual bool PortRefreshVisibleRect(SketchRecord* sketch, ShortRect* rect) = 0;
    // Arms, once, the deferred scroll-range update of the sketch's document.
    virtual void ScheduleScrollUpdate(SketchRecord* sketch) = 0;
    // Every view of the current sketch (the one given) is invalidated whole: it rebuilds its
    // canvas and repaints, and the traces go.
    virtual void PortInvalidateCurrentSketch(SketchRecord* sketch) = 0;
    // The sketch's colours changed: highlight colours again, everything repainted.
    virtual void ColorsChanged(SketchRecord* sketch) = 0;
    // Every view of the sketch fades its traces one step (PortFadeTraceLayer) and repaints.
    virtual void PortFadeSketchTraces(SketchRecord* sketch) = 0;
    // Every view of the sketch clears its trace layer: the sketch's traces were erased.
    virtual void ClearTraceLayers(SketchRecord* sketch) = 0;
    // The front sketch's view painted since the last animation frame (the pump then checks
    // the scroll bounds).
    virtual bool PaintedSinceLastFrame(SketchRecord* front) = 0;
    // Scrolling asked for by the pointer (Alt held) moves the sketch's active view.
    virtual void ScrollTo(SketchRecord* sketch, int16_t x, int16_t y) = 0;
    // Calls visit for the active sketch of every open document.
    virtual void ForEachActiveSketch(void (*visit)(SketchRecord* sketch)) = 0;
    // Low memory: every open document's views let go of drawing buffers (pass 1 the trace
    // layers, pass 2 the back buffers too), all but the asking canvas; true when any was freed.
    virtual bool PortReleaseSketchBuffers(ViewCanvasQt* asking, int pass) = 0;

    // ---- editing in place -------------------------------------------------------------------
    // The canvas of the sketch's active view, or null.
    virtual ViewCanvas* CurrentCanvas(SketchRecord* sketch) = 0;
    // The pointer over the sketch's active view, in sketch pixels.
    virtual bool CursorInSketch(SketchRecord* sketch, ShortPoint* point) = 0;
    // Shows or hides the notation bar; whether it was visible.
    virtual bool ShowNotationBar(int show) = 0;
    // A caret line drawn on a view's window device: the view inverts it on its buffer.
    virtual void WindowLine(PortDevice* window, int x0, int y0, int x1, int y1) = 0;

    // ---- toolbox and pop-up -----------------------------------------------------------------
    virtual void SyncToolbox() = 0;
    virtual void ShowToolbox(int show) = 0;
    virtual bool ToolboxVisible() = 0;
    // The Text Palette shown or hidden, and whether it is shown.
    virtual void ShowTextPalette(int show) = 0;
    virtual bool TextPaletteVisible() = 0;
    // The engine's context press asks for the command pop-up where the pointer is.
    virtual void CommandPopup(ShortPoint point, bool onBackground, bool onObject) = 0;

    // ---- menus, status line, Motion Controller, document -------------------------------------
    virtual void UpdateMenuItem(int item, bool withText) = 0;
    virtual void StatusRefreshDeferred(bool now) = 0;
    virtual void SyncMotionButton(int control, int state, const char* rangeText) = 0;
    virtual bool MotionControllerVisible() = 0;
    virtual void ShowMotionController(int show) = 0;
    virtual bool CurrentDocumentWritable() = 0;

    // ---- progress window --------------------------------------------------------------------
    // Null when the window cannot be made.
    virtual void* OpenProgress(const char* caption, int maximum, bool cancelAllowed) = 0;
    virtual void SetProgress(void* window, int position) = 0;
    virtual void CloseProgress(void* window) = 0;

    // ---- Script View bar --------------------------------------------------------------------
    virtual bool ScriptBarVisible() = 0;
    virtual void ShowScriptBar(bool show) = 0;
    virtual void ScriptBarShowTool(int count, const char* comment) = 0;
    virtual void ScriptBarRefreshStep() = 0;
    virtual void ScriptBarUpdate(int line) = 0;
    virtual void ScriptBarCaption(const char* text) = 0;
    virtual void ScriptComment(char* buffer, int size) = 0;
};

// A program without windows: pages switch freely, frames are not fitted, every name counts as
// unused, every menu description as installed, no view and no bar is there, no document writable.
// Test stand-ins derive from it and answer the few questions they are about.
class PortNoShell : public PortShell {
public:
    void PageChanged(DocumentRecord*, int, int) override {}
    int PageSwitchCheck(DocumentRecord*, int) override { return 0; }
    void FitFramesToPage(DocumentRecord*) override {}
    void DocumentFreed(DocumentRecord*) override {}
    int NameUnused(const char*) override { return 1; }
    int BuildMenuBar(const void*, uint32_t) override { return 1; }
    void DocumentTitle(DocumentRecord*, char*, int) override {}
    void DocumentPath(DocumentRecord*, char*, int) override {}
    void ForEachDocument(void (*)(DocumentRecord*, void*), void*) override {}
    void RetitleWindows(DocumentRecord*) override {}
    void RefreshPageTabs(DocumentRecord*) override {}
    void PortUpdateSketchViews(SketchRecord*, const ShortRect&, bool) override {}
    bool PortRefreshVisibleRect(SketchRecord*, ShortRect*) override { return false; }
    void ScheduleScrollUpdate(SketchRecord*) override {}
    void PortInvalidateCurrentSketch(SketchRecord*) override {}
    void ColorsChanged(SketchRecord*) override {}
    void PortFadeSketchTraces(SketchRecord*) override {}
    void ClearTraceLayers(SketchRecord*) override {}
    bool PaintedSinceLastFrame(SketchRecord*) override { return false; }
    void ScrollTo(SketchRecord*, int16_t, int16_t) override {}
    void ForEachActiveSketch(void (*)(SketchRecord*)) override {}
    bool PortReleaseSketchBuffers(ViewCanvasQt*, int) override { return false; }
    ViewCanvas* CurrentCanvas(SketchRecord*) override { return nullptr; }
    bool CursorInSketch(SketchRecord*, ShortPoint*) override { return false; }
    bool ShowNotationBar(int) override { return false; }
    void WindowLine(PortDevice*, int, int, int, int) override {}
    void SyncToolbox() override {}
    void ShowToolbox(int) override {}
    bool ToolboxVisible() override { return false; }
    void ShowTextPalette(int) override {}
    bool TextPaletteVisible() override { return false; }
    void CommandPopup(ShortPoint, bool, bool) override {}
    void UpdateMenuItem(int, bool) override {}
    void StatusRefreshDeferred(bool) override {}
    void SyncMotionButton(int, int, const char*) override {}
    bool MotionControllerVisible() override { return false; }
    void ShowMotionController(int) override {}
    bool CurrentDocumentWritable() override { return false; }
    void* OpenProgress(const char*, int, bool) override { return nullptr; }
    void SetProgress(void*, int) override {}
    void CloseProgress(void*) override {}
    bool ScriptBarVisible() override { return false; }
    void ShowScriptBar(bool) override {}
    void ScriptBarShowTool(int, const char*) override {}
    void ScriptBarRefreshStep() override {}
    void ScriptBarUpdate(int) override {}
    void ScriptBarCaption(const char*) override {}
    void ScriptComment(char*, int) override {}
};

// Registers the shell (null: back to PortNoShell); the previous one is returned, so a test's
// stand-in can put it back.
PortShell* PortRegisterShell(PortShell* shell);
// The registered shell: PortNoShell until one registers.
PortShell& PortShellOf();
