#pragma once
// The shell side of one open document: it owns the engine's document record, opens and saves
// it through the engine, and serves the engine's requests to the document's views.
#include "engine/core/idle.h"
#include "engine/core/port.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <vector>

struct DocumentRecord;
struct SketchRecord;
class CKRVView;
class CMainFrame;

// What a save writes: the construction (native or handheld) or a picture of it.
enum KrvSaveType : int {
    SaveNative = 0,
    SaveHandheld = 1,
    SaveWebPage = 2,
    SaveEnhancedMetafile = 3,
    SaveWindowsMetafile = 4,
};
// The save type of a chosen file name: from its suffix when that names a type, else from the
// filter chosen (1-based, in the order native, handheld, web page, enhanced, Windows metafile).
KrvSaveType KrvSaveTypeFor(const QString& fileName, int chosenFilter);
// Exports write a picture of the sketch; they never become the document's file.
inline bool KrvIsExport(int type) { return type >= SaveWebPage; }
// The alert of a save that failed with the status (none for 0 or a cancelled save): documents,
// pictures exported and files printed into all say the same of the same failure.
void KrvShowSaveFailure(int status);

class CBrenmarkDoc : public QObject {
    Q_OBJECT
public:
    explicit CBrenmarkDoc(CMainFrame* frame);
    ~CBrenmarkDoc() override;

    bool OnNewDocument();
    // Reads the file; false (after the alert) when nothing could be opened.
    bool OnOpenDocument(const QString& path);
    // Writes the construction to the path; false after the alert when the save failed.
    bool OnSaveDocument(const QString& path, int saveType);
    bool IsModified() const;

    // File > Save: Save As when the document has no file of its own.
    bool DoFileSave();
    // File > Save As: asks for a name (through the document manager), then saves.
    bool DoSaveAs();
    bool ExportPicture(const QString& path, int saveType);
    // Asks whether to save a modified document; false when the user cancels (or the save
    // failed), so the document must stay open.
    bool SaveModified();

    DocumentRecord* Record() const { return record_; }
    SketchRecord* GetActiveSketch() const;
    CMainFrame* MainFrame() const { return frame_; }

    const QString& PathName() const { return path_; }
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title);
    int SaveType() const { return saveType_; }
    bool Handheld() const { return handheld_; }
    bool Duplicate() const { return duplicate_; }
    bool HasWritableFile() const { return writable_; }
    // A second copy of an open file: it has no file of its own until saved elsewhere.
    void MakeDuplicate(const QString& name);

    // Views.
    void AddView(CKRVView* view);
    void RemoveView(CKRVView* view);
    const std::vector<CKRVView*>& Views() const { return views_; }
    CKRVView* GetActiveView() const;
    void SetActiveView(CKRVView* view);
    void InvalidateViews(bool useDirtyRect, bool flush, bool whole);
    // Empties every view's trace layer (the active sketch's traces were erased).
    void ClearTraceLayers();
    void FlushDirtyRect(const struct ShortRect& rect, bool paintNow);
    QRect ScrollRange() const { return scrollRange_; }
    void InvalidateToSketchBounds();
    void NotePainted();
    bool PaintedSinceLastFrame() const;
    void UpdatePageWindowSize(CKRVView* view);
    void FitViewFramesToPage();
    bool ReleaseViewBuffers(int pass, void* keepCanvas);
    // Half a second after the last request the scroll bars follow the sketch's content.
    void ScheduleScrollUpdate();
    bool ScrollUpdateQueued() const { return scrollTask_.task.active != 0; }

    // Activation, pages, titles.
    void ActivateSketch(bool activate);
    // The click that activated this document's window is for the window, not the sketch; a
    // click right after a menu closed (or with the button already down at activation) too.
    bool ActivationClick() const { return activationClick_; }
    void SetActivationClick(bool on) { activationClick_ = on; }
    bool IgnoreNextClick() const { return ignoreNextClick_; }
    void SetIgnoreNextClick(bool on) { ignoreNextClick_ = on; }
    // A press in progress went to the window or a menu (activating it, or closing the menu):
    // with the button down the click is ignored, and its press too when over one of our views.
    void NoteClickTaken();
    void OnPageChanged(int newIndex);
    void PortRetitleWindows();
    void RefreshPageTabs();
    // The window title: the base title and the page's name or number.
    QString WindowTitle() const;

private:
    void Attach(SketchRecord* page);
    void FreeRecord();
    // The scroll update's idle step: waits for its deadline, then updates the scroll bars.
    static int PortScrollUpdateTask(IdleTask* task, int finish);

    CMainFrame* frame_;
    DocumentRecord* record_ = nullptr;
    QString path_, title_;
    int saveType_ = SaveNative;
    bool handheld_ = false, duplicate_ = false, writable_ = false;
    std::vector<CKRVView*> views_;
    CKRVView* activeView_ = nullptr;
    QRect scrollRange_{10, 10, 10, 10};
    uint32_t paintedFrame_ = 0;
    bool paintPending_ = false;
    bool activationClick_ = false, ignoreNextClick_ = false;
    struct ScrollTask {
        IdleTask task; // first, so the callback finds the rest
        PortDeadline deadline = 0;
        CBrenmarkDoc* document = nullptr;
    } scrollTask_;
};
