/*
 * Declares the calls through which the platform layer reaches the shell, passing raw document and
 * sketch records. The class holds no data: the methods find the CBrenmarkDoc behind a record by
 * searching the main frame's document list, then forward to that document, its views or a bar. A
 * record that matches no open document gets a neutral answer, such as false or no action. The
 * frame registers null on its way out, so no call arrives while it is half destroyed.
 */
#pragma once
// The shell's answers to the platform: one object, registered when the main frame starts.
// Each part is defined beside the window it speaks for (main frame and documents, the text
// bars, the toolbox, the progress window, the Script View bar).
#include "platform/qt/shell_interface.h"

class KrvShell : public PortShell {
public:
    void PageChanged(DocumentRecord* document, int oldIndex, int newIndex) override;
    int PageSwitchCheck(DocumentRecord* document, int index) override;
    void FitFramesToPage(DocumentRecord* document) override;
    void DocumentFreed(DocumentRecord* document) override;
    // Answers 1 for a free name, also when no frame exists; titles, full paths and bare file names
    // are compared without regard to case.
    int NameUnused(const char* name) override;
    int BuildMenuBar(const void* description, uint32_t length) override;
    // Cuts a title longer than size - 1 bytes, and leaves the buffer untouched for an unknown
    // record.
    void DocumentTitle(DocumentRecord* document, char* buffer, int size) override;
    void DocumentPath(DocumentRecord* document, char* buffer, int size) override;
    void ForEachDocument(void (*fn)(DocumentRecord* document, void* data), void* data) override;
    void RetitleWindows(DocumentRecord* document) override;
    void RefreshPageTabs(DocumentRecord* document) override;

    void PortUpdateSketchViews(SketchRecord* sketch, const ShortRect& rect, bool paintNow) override;
    bool PortRefreshVisibleRect(SketchRecord* sketch, ShortRect* rect) override;
    void ScheduleScrollUpdate(SketchRecord* sketch) override;
    void PortInvalidateCurrentSketch(SketchRecord* sketch) override;
    void ColorsChanged(SketchRecord* sketch) override;
    void PortFadeSketchTraces(SketchRecord* sketch) override;
    void ClearTraceLayers(SketchRecord* sketch) override;
    bool PaintedSinceLastFrame(SketchRecord* front) override;
    // The coordinates are not used: the target is read from the sketch's visibleRect, which must
    // be set before the call.
    void ScrollTo(SketchRecord* sketch, int16_t x, int16_t y) override;
    void ForEachActiveSketch(void (*visit)(SketchRecord* sketch)) override;
    // Asks every open document even after one has freed something.
    bool PortReleaseSketchBuffers(ViewCanvasQt* asking, int pass) override;

    ViewCanvas* CurrentCanvas(SketchRecord* sketch) override;
    bool CursorInSketch(SketchRecord* sketch, ShortPoint* point) override;
    bool ShowNotationBar(int show) override;
    void WindowLine(PortDevice* window, int x0, int y0, int x1, int y1) override;

    void SyncToolbox() override;
    void ShowToolbox(int show) override;
    bool ToolboxVisible() override;
    void ShowTextPalette(int show) override;
    bool TextPaletteVisible() override;
    void CommandPopup(ShortPoint point, bool onBackground, bool onObject) override;

    void* OpenProgress(const char* caption, int maximum, bool cancelAllowed) override;
    void SetProgress(void* window, int position) override;
    void CloseProgress(void* window) override;

    bool ScriptBarVisible() override;
    void ShowScriptBar(bool show) override;
    void ScriptBarShowTool(int count, const char* comment) override;
    void ScriptBarRefreshStep() override;
    void ScriptBarUpdate(int line) override;
    void ScriptBarCaption(const char* text) override;
    void ScriptComment(char* buffer, int size) override;
    void UpdateMenuItem(int item, bool withText) override;
    void StatusRefreshDeferred(bool now) override;
    void SyncMotionButton(int control, int state, const char* rangeText) override;
    bool MotionControllerVisible() override;
    void ShowMotionController(int show) override;
    bool CurrentDocumentWritable() override;
};
