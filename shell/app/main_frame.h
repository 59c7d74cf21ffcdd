#pragma once
// The main window: a multiple-document frame. It starts the engine and the port, serves the
// engine's requests for documents and views, and runs the File commands.
#include <QList>
#include <QMainWindow>
#include <memory>
#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class CBrenmarkDoc;
class CChildFrame;
class CKrvDocManager;
class KrvMenuBar;
class KrvAccelerators;
class KrvRecentFiles;
class QTimer;
class CToolboxBar;
class CScriptViewBar;
class CTextPaletteBar;
class CMotionControllerBar;
class CNotationBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // startEngine: the program starts the engine here; a host that started it already (the
    // test programs) passes false.
    explicit CMainFrame(bool startEngine = true, QWidget* parent = nullptr);
    ~CMainFrame() override;
    static CMainFrame* Instance();
    // Shows the engine's current prompt in the status bar, now or once the engine has settled.
    void PortStatusRefreshDeferred(bool now);
    // The status bar's text (none: empty), its subscripts shown as such.
    void PortSetStatusText(const char* text);

    bool engineStarted() const { return started_; }
    QMdiArea* mdiArea() const { return mdi_; }
    CKrvDocManager* DocManager() const { return docManager_.get(); }
    KrvMenuBar* Menus() const { return menus_.get(); }
    KrvRecentFiles* RecentFiles() const { return recent_.get(); }
    KrvAccelerators* Accelerators() const { return accelerators_; }
    CToolboxBar* Toolbox() const { return toolbox_; }
    CScriptViewBar* ScriptBar() const { return scriptBar_; }
    CTextPaletteBar* TextPalette() const { return palette_; }
    CMotionControllerBar* MotionBar() const { return motionBar_; }
    CNotationBar* NotationBar() const { return notation_; }

    CBrenmarkDoc* ActiveDocument() const { return active_; }
    void SetActiveDocument(CBrenmarkDoc* document) { active_ = document; }
    const std::vector<CBrenmarkDoc*>& Documents() const { return documents_; }

    // File commands.
    CBrenmarkDoc* OnFileNew();
    CBrenmarkDoc* OpenDocumentFile(const QString& path);
    void OnFileOpen();
    bool OnFileSave();
    bool OnFileSaveAs();
    bool OnFileClose();

    // A document window may close once its document is saved or the user lets it go.
    bool CanCloseFrame(CChildFrame* frame);
    void FrameDestroyed(CChildFrame* frame, CBrenmarkDoc* document);
    void RefreshCommands();
    void UpdateFrameTitle();
    // Where the window opens: where it was last closed, or on first start over most of the
    // screen.
    void PlaceAtStart();
    void SavePlacement();
    // The Window menu's numbered list of the document windows, made as the menu opens.
    QList<QAction*> FillWindowList();
    // Overlapping document windows, each large enough to work in.
    void CascadeDocuments();
    // Document windows open maximised ("md"): the first one; later ones follow the area.
    void SetMaximizeDocuments(bool on) { maximizeDocs_ = on; }
    // True when no document is open under this name (title or path, any case).
    bool NameUnused(const QString& name) const;

    // The one-second timer's tick: whether the screen saver runs, for the idle pass.
    void OnTimer();
    bool TimerRunning() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PortStatusRefreshTask(bool always = false);
    bool statusPending_ = false;
    CChildFrame* CreateFrame(CBrenmarkDoc* document);
    void OnSubWindowActivated(QMdiSubWindow* window);
    void OnAppActivation(Qt::ApplicationState state);
    void RegisterWithPort();
    void UnregisterFromPort();
    // The built-in toolbox layout, unless one is installed already.
    void InstallToolbox();
    void RemoveToolbox();

    QMdiArea* mdi_;
    std::unique_ptr<CKrvDocManager> docManager_;
    std::unique_ptr<KrvMenuBar> menus_;
    std::unique_ptr<KrvRecentFiles> recent_;
    QTimer* timer_ = nullptr;
    KrvAccelerators* accelerators_ = nullptr;
    std::vector<CBrenmarkDoc*> documents_;
    CBrenmarkDoc* active_ = nullptr;
    bool started_ = false;
    bool ownsEngine_ = false;
    bool maximizeDocs_ = false;
    bool ownsToolbox_ = false;
    CToolboxBar* toolbox_ = nullptr;
    CScriptViewBar* scriptBar_ = nullptr;
    CTextPaletteBar* palette_ = nullptr;
    CNotationBar* notation_ = nullptr;
    CMotionControllerBar* motionBar_ = nullptr;
};
