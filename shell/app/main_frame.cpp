#include "shell/app/main_frame.h"

#include "engine/core/document.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/enablers.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/toolbox.h"
#include "platform/qt/canvas.h"
#include "platform/qt/port_documents.h"
#include "platform/qt/port_pump.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/trace_layer.h"
#include "shell/app/accelerators.h"
#include "shell/app/child_frame.h"
#include "shell/app/doc_manager.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_shell.h"
#include "shell/app/krv_view.h"
#include "shell/app/menu_bar.h"
#include "shell/app/recent_files.h"
#include "shell/app/splash_wnd.h"
#include "shell/bars/motion_controller_bar.h"
#include "shell/bars/notation_bar.h"
#include "shell/bars/script_view_bar.h"
#include "shell/bars/text_palette_bar.h"
#include "shell/bars/toolbox_bar.h"
#include "shell/bars/work_area_fit.h"
#include "shell/dialogs/dialogs_register.h"
#include "shell/print/print_commands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

CMainFrame* gFrame = nullptr;
KrvShell gShell;

CBrenmarkDoc* HostOf(SketchRecord* sketch) {
    if (!gFrame || !sketch || !sketch->host) return nullptr;
    for (CBrenmarkDoc* d : gFrame->Documents())
        if (d == sketch->host) return d;
    return nullptr;
}

CBrenmarkDoc* DocOf(DocumentRecord* record) {
    if (!gFrame || !record) return nullptr;
    for (CBrenmarkDoc* d : gFrame->Documents())
        if (d->Record() == record) return d;
    return nullptr;
}

// The File commands of the engine's menus are the shell's work.
void PortCmdNew(int32_t) {
    if (gFrame) gFrame->OnFileNew();
}
void PortCmdOpen(int32_t) {
    if (gFrame) gFrame->OnFileOpen();
}
void PortCmdSave(int32_t parameter) {
    if (!gFrame) return;
    if (parameter == 2)
        PortAlert("Korvelane", "This version cannot save a sketch as a web page.", 0, 0, false,
                  false);
    else if (parameter == 1)
        gFrame->OnFileSaveAs();
    else
        gFrame->OnFileSave();
}
void PortCmdClose(int32_t) {
    if (gFrame) gFrame->OnFileClose();
}
// The idle pass picks the request up and closes the main window, asking for each document.
void QuitAndWake(int32_t parameter) {
    CmdQuit(parameter);
    // An event of its own makes sure an idle pass follows soon to pick the request up.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::User));
}
void PortCmdAbout(int32_t) { CSplashWnd::ShowSplash(gFrame, true); }
CKRVView* FrontView() {
    CBrenmarkDoc* d = gFrame ? gFrame->ActiveDocument() : nullptr;
    return d ? d->GetActiveView() : nullptr;
}
void PortCmdPrint(int32_t) { KrvCommandPrint(FrontView()); }
void PortCmdPrintPreview(int32_t) { KrvCommandPrintPreview(FrontView()); }
void PortCmdPrintSetup(int32_t) { KrvCommandPageSetup(gFrame); }

constexpr int kRowQuit = 15;

enum : int {
    HandlerQuit = 6,
    HandlerOpen = 7,
    HandlerSave = 8,
    HandlerNew = 12,
    HandlerAbout = 22,
    HandlerClose = 45,
    HandlerPrint = 56,
    HandlerPrintPreview = 57,
    HandlerPageSetup = 58,
};

} // namespace

CMainFrame* CMainFrame::Instance() { return gFrame; }

void CMainFrame::PortStatusRefreshDeferred(bool now) {
    if (now) {
        PortStatusRefreshTask();
        return;
    }
    if (statusPending_) return;
    statusPending_ = true;
    QTimer::singleShot(0, this, [this] {
        statusPending_ = false;
        PortStatusRefreshTask();
    });
}

void CMainFrame::PortStatusRefreshTask(bool always) {
    bool changed = false;
    // The prompt's text is built from the front sketch (its hovered object, its selection),
    // and the deferred refresh runs outside every engine entry point.
    const char* text = nullptr;
    if (!CurrentSketch && FrontSketch) {
        SketchCurrentScope scope(FrontSketch);
        text = PromptGetText(&changed);
    } else {
        text = PromptGetText(&changed);
    }
    if (changed || always) PortSetStatusText(text);
}

void CMainFrame::PortSetStatusText(const char* text) {
    statusBar()->showMessage(text ? LabelSubscriptsShown(KrvToQString(text)) : QString());
}

bool CMainFrame::event(QEvent* event) {
    // A menu item's prompt shows while it is hovered; after it the engine's prompt is back.
    if (event->type() == QEvent::StatusTip &&
        static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
        PortStatusRefreshTask(true);
        return true;
    }
    return QMainWindow::event(event);
}

CMainFrame::CMainFrame(bool startEngine, QWidget* parent)
    : QMainWindow(parent), mdi_(new QMdiArea(this)),
      docManager_(std::make_unique<CKrvDocManager>(this)) {
    setObjectName("KRV4MainWin");
    setWindowTitle("Korvelane");
    setCentralWidget(mdi_);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    KrvKeepWindowsFitted(mdi_);
    PortSetStatusText(nullptr);
    resize(900, 650);
    if (startEngine) {
        started_ = EngineStartup() != 0;
        if (started_ && !PortStartup()) {
            EngineShutdown();
            started_ = false;
        }
        ownsEngine_ = started_;
        if (!started_) return;
    } else {
        started_ = true;
    }
    gFrame = this;
    PortClipboardWatch();
    RegisterWithPort();
    InstallToolbox();
    toolbox_ = new CToolboxBar(this);
    // The toolbox docks on the left; it may be moved to any side.
    addToolBar(Qt::LeftToolBarArea, toolbox_);
    // The Script View floats, hidden until asked for.
    scriptBar_ = new CScriptViewBar(this);
    scriptBar_->hide();
    ScriptViewBarRegister(scriptBar_);
    menus_ = std::make_unique<KrvMenuBar>(menuBar());
    recent_ = std::make_unique<KrvRecentFiles>();
    recent_->Attach(
        menus_->FileMenu(),
        [this]() -> QAction* {
            // Right above Quit (after its separator), or at the end without a Quit item.
            for (QAction* a : menus_->FileMenu()->actions()) {
                int item = 0;
                if (PortMenuIdToCommand(a->data().toInt(), &item) &&
                    CmdItemCommand(item) == kRowQuit)
                    return a;
            }
            return nullptr;
        },
        [this](const QString& path) { return OpenDocumentFile(path) != nullptr; });
    // A build puts the File items back; the recent files go above Quit again.
    accelerators_ = new KrvAccelerators(this);
    menus_->afterBuild = [this] {
        recent_->Fill();
        accelerators_->AfterMenuBuild();
    };
    // The press that closed a menu is not a click in the sketch.
    menus_->onMenuClosed = [this] {
        if (active_) active_->NoteClickTaken();
    };
    // The text bars start hidden; the engine's Text Palette command and caption editing show
    // them.
    palette_ = new CTextPaletteBar(this);
    addToolBar(Qt::BottomToolBarArea, palette_);
    palette_->FontCombo()->Fill();
    palette_->hide();
    notation_ = new CNotationBar(this);
    addToolBar(Qt::BottomToolBarArea, notation_);
    notation_->hide();
    TextBarsRegister(this, palette_, notation_);
    // The Motion Controller shows once a motion starts, or by its command.
    motionBar_ = new CMotionControllerBar(this);
    motionBar_->FloatOver(this);
    motionBar_->hide();
    motionBar_->returnFocus = [this] {
        CBrenmarkDoc* d = ActiveDocument();
        if (CKRVView* v = d ? d->GetActiveView() : nullptr)
            v->setFocus();
        else
            setFocus();
    };
    MotionBarRegister(motionBar_);
    // The Show/Hide Toolbox item follows the bar.
    connect(toolbox_, &QToolBar::visibilityChanged, this, [] { CmdGroupInvalidate(9); });
    // The engine picks the description: a document's own, a global one, or the built-in bar.
    MenuBarInstallFor(nullptr, 1);
    PortSetEngineIdleEnabled(true);
    connect(mdi_, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &CMainFrame::OnAppActivation);
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
    timer_->start();
    // Files dropped on the main window are opened.
    setAcceptDrops(true);
    QMenu* window = menus_->WindowMenu();
    window->addAction("&Cascade", this, &CMainFrame::CascadeDocuments)
        ->setStatusTip("Arrange the document windows so that they overlap");
    window->addAction("&Tile", mdi_, &QMdiArea::tileSubWindows)
        ->setStatusTip("Arrange the document windows side by side");
    // The open documents follow, numbered, the active one checked.
    connect(window, &QMenu::aboutToShow, this, &CMainFrame::FillWindowList);
}

void CMainFrame::PlaceAtStart() {
    QSettings settings("Tallowmere", "Korvelane");
    const QByteArray kept = settings.value("MainWindow/Geometry").toByteArray();
    if (!kept.isEmpty() && restoreGeometry(kept)) return;
    // First start: most of the screen, centred on it.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect room = s->availableGeometry();
    const QSize size(room.width() * 9 / 10, room.height() * 9 / 10);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
}

void CMainFrame::SavePlacement() {
    QSettings("Tallowmere", "Korvelane").setValue("MainWindow/Geometry", saveGeometry());
}

QList<QAction*> CMainFrame::FillWindowList() {
    QMenu* menu = menus_ ? menus_->WindowMenu() : nullptr;
    if (!menu) return {};
    for (QAction* a : menu->actions())
        if (a->property("krvWindowList").toBool()) {
            menu->removeAction(a);
            delete a;
        }
    QList<QAction*> listed;
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (windows.isEmpty()) return listed;
    QAction* line = menu->addSeparator();
    line->setProperty("krvWindowList", true);
    QMdiSubWindow* active = mdi_->activeSubWindow();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        QString title = w->windowTitle();
        title.replace("&", "&&");
        // Nine get a digit to press, as usual; later ones are listed without.
        QAction* a = menu->addAction(i < 9 ? QString("&%1 %2").arg(i + 1).arg(title)
                                           : QString("%1 %2").arg(i + 1).arg(title));
        a->setProperty("krvWindowList", true);
        a->setCheckable(true);
        a->setChecked(w == active);
        a->setStatusTip("Activate this window");
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            mdi_->setActiveSubWindow(target);
        });
        listed << a;
    }
    return listed;
}

void CMainFrame::CascadeDocuments() {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (!w->isMinimized()) windows << w;
    if (windows.isEmpty()) return;
    const QSize room = mdi_->viewport()->size();
    // Each window one title bar lower and further right; the size leaves room for the steps
    // but never falls below two thirds of the area.
    const int step =
        std::max(20, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()) + 4);
    const int n = static_cast<int>(windows.size());
    const QSize size(std::max(room.width() * 2 / 3, room.width() - step * (n - 1)),
                     std::max(room.height() * 2 / 3, room.height() - step * (n - 1)));
    QPoint at(0, 0);
    for (QMdiSubWindow* w : windows) {
        if (w->isMaximized()) w->showNormal();
        if (at.x() + size.width() > room.width() || at.y() + size.height() > room.height())
            at = QPoint(0, 0);
        w->setGeometry(QRect(at, size));
        w->raise();
        at += QPoint(step, step);
    }
    mdi_->setActiveSubWindow(windows.last());
}

CMainFrame::~CMainFrame() {
    if (gFrame == this) {
        // Documents go before the engine they live in.
        // Windows closed but not yet deleted are no longer listed by the area: find them all.
        for (CChildFrame* w : mdi_->findChildren<CChildFrame*>())
            delete w;
        for (CBrenmarkDoc* d : std::vector<CBrenmarkDoc*>(documents_))
            delete d;
        documents_.clear();
        recent_.reset();
        menus_.reset();
        PortSetEngineIdleEnabled(false);
        UnregisterFromPort();
        delete scriptBar_;
        scriptBar_ = nullptr;
        TextBarsUnregister();
        delete palette_;
        palette_ = nullptr;
        delete notation_;
        notation_ = nullptr;
        delete toolbox_;
        toolbox_ = nullptr;
        RemoveToolbox();
        gFrame = nullptr;
    }
    if (ownsEngine_) {
        PortShutdown();
        EngineShutdown();
    }
}

void CMainFrame::InstallToolbox() {
    int count = 0;
    if (ToolboxLayout(&count)) return;
    ToolboxEntry* previous = nullptr;
    ownsToolbox_ = ToolboxSetLayout(ToolboxDefaultLayout(), kToolboxDefaultCount, &previous) == 0;
    MemFree(previous);
}

void CMainFrame::RemoveToolbox() {
    if (!ownsToolbox_) return;
    ownsToolbox_ = false;
    ToolboxEntry* mine = nullptr;
    ToolboxSetLayout(nullptr, 0, &mine);
    MemFree(mine);
}

// ---- the shell's answers to the platform: documents and views --------------------------------

void KrvShell::PageChanged(DocumentRecord* record, int, int newIndex) {
    if (CBrenmarkDoc* d = DocOf(record)) d->OnPageChanged(newIndex);
}
// The shell lets a document switch pages always.
int KrvShell::PageSwitchCheck(DocumentRecord*, int) { return 0; }
void KrvShell::FitFramesToPage(DocumentRecord* record) {
    if (CBrenmarkDoc* d = DocOf(record)) d->FitViewFramesToPage();
}
// A shell document lets its record go itself (CBrenmarkDoc's destructor), so nothing is left to
// do when the engine frees one.
void KrvShell::DocumentFreed(DocumentRecord*) {}
int KrvShell::NameUnused(const char* name) {
    return gFrame && !gFrame->NameUnused(KrvToQString(name)) ? 0 : 1;
}
int KrvShell::BuildMenuBar(const void* description, uint32_t length) {
    return gFrame && gFrame->Menus() ? gFrame->Menus()->Build(description, length) : 1;
}
void KrvShell::DocumentTitle(DocumentRecord* record, char* buffer, int size) {
    if (CBrenmarkDoc* d = DocOf(record))
        std::snprintf(buffer, size, "%s", KrvFromQString(d->Title()).c_str());
}
void KrvShell::DocumentPath(DocumentRecord* record, char* buffer, int size) {
    if (CBrenmarkDoc* d = DocOf(record))
        std::snprintf(buffer, size, "%s", QFile::encodeName(d->PathName()).constData());
}
void KrvShell::ForEachDocument(void (*fn)(DocumentRecord*, void*), void* data) {
    if (!gFrame) return;
    for (CBrenmarkDoc* d : std::vector<CBrenmarkDoc*>(gFrame->Documents()))
        if (d->Record()) fn(d->Record(), data);
}
void KrvShell::RetitleWindows(DocumentRecord* record) {
    if (CBrenmarkDoc* d = DocOf(record)) d->PortRetitleWindows();
}
void KrvShell::RefreshPageTabs(DocumentRecord* record) {
    if (CBrenmarkDoc* d = DocOf(record)) d->RefreshPageTabs();
}

void KrvShell::PortUpdateSketchViews(SketchRecord* sketch, const ShortRect& rect, bool paintNow) {
    CBrenmarkDoc* d = HostOf(sketch);
    if (d && d->GetActiveSketch() == sketch) d->FlushDirtyRect(rect, paintNow);
}
bool KrvShell::PortRefreshVisibleRect(SketchRecord* sketch, ShortRect* rect) {
    CBrenmarkDoc* d = HostOf(sketch);
    CKRVView* v = d ? d->GetActiveView() : nullptr;
    if (!v || d->GetActiveSketch() != sketch) return false;
    *rect = v->ClientRectInSketch();
    return true;
}
void KrvShell::ScheduleScrollUpdate(SketchRecord* sketch) {
    if (CBrenmarkDoc* d = HostOf(sketch)) d->ScheduleScrollUpdate();
}
void KrvShell::PortInvalidateCurrentSketch(SketchRecord* sketch) {
    if (CBrenmarkDoc* d = HostOf(sketch))
        if (d->GetActiveSketch() == sketch) d->InvalidateViews(false, false, true);
}
void KrvShell::ColorsChanged(SketchRecord* sketch) {
    CBrenmarkDoc* d = HostOf(sketch);
    if (!d || d->GetActiveSketch() != sketch) return;
    for (CKRVView* v : d->Views())
        PortPickHighlightColor(sketch, v->GetCanvas());
    d->InvalidateViews(false, true, true);
}
void KrvShell::PortFadeSketchTraces(SketchRecord* sketch) {
    CBrenmarkDoc* d = HostOf(sketch);
    if (!d || d->GetActiveSketch() != sketch) return;
    bool kept = false;
    for (CKRVView* v : d->Views()) {
        ViewCanvasQt* canvas = v->GetCanvas();
        if (!canvas) continue;
        PortFadeTraceLayer(canvas);
        kept = kept || canvas->traceDirty.left < canvas->traceDirty.right;
    }
    // Faded out everywhere: the sketch has no traces left to fade.
    if (!kept) SketchEraseTraces(sketch);
}
void KrvShell::ClearTraceLayers(SketchRecord* sketch) {
    CBrenmarkDoc* d = HostOf(sketch);
    if (d && d->GetActiveSketch() == sketch) d->ClearTraceLayers();
}
bool KrvShell::PaintedSinceLastFrame(SketchRecord* front) {
    CBrenmarkDoc* d = HostOf(front);
    return d && d->PaintedSinceLastFrame();
}
// Scrolling asked for by the pointer (Alt held) moves the active view of the sketch.
void KrvShell::ScrollTo(SketchRecord* sketch, int16_t, int16_t) {
    CBrenmarkDoc* d = HostOf(sketch);
    if (d && d->GetActiveSketch() == sketch)
        if (CKRVView* v = d->GetActiveView()) v->ScrollToSketchOrigin(true);
}
void KrvShell::ForEachActiveSketch(void (*visit)(SketchRecord*)) {
    if (!gFrame) return;
    for (CBrenmarkDoc* d : gFrame->Documents())
        if (SketchRecord* s = d->GetActiveSketch()) visit(s);
}
bool KrvShell::PortReleaseSketchBuffers(ViewCanvasQt* asking, int pass) {
    bool freed = false;
    if (gFrame)
        for (CBrenmarkDoc* d : gFrame->Documents())
            freed |= d->ReleaseViewBuffers(pass, asking);
    return freed;
}
// The engine's context press asks for the pop-up where the pointer is.
void KrvShell::ShowToolbox(int show) {
    if (gFrame && gFrame->Toolbox()) gFrame->Toolbox()->setVisible(show != 0);
}

bool KrvShell::ToolboxVisible() {
    return gFrame && gFrame->Toolbox() && !gFrame->Toolbox()->isHidden();
}

void KrvShell::CommandPopup(ShortPoint, bool onBackground, bool onObject) {
    if (gFrame && gFrame->Menus())
        gFrame->Menus()->ShowCommandPopup(QCursor::pos(), onBackground, onObject);
}

bool KrvShell::CurrentDocumentWritable() {
    return gFrame && gFrame->ActiveDocument() && gFrame->ActiveDocument()->HasWritableFile();
}

// The status line asks for the prompt's text only once the engine has settled.
void KrvShell::StatusRefreshDeferred(bool now) {
    if (gFrame) gFrame->PortStatusRefreshDeferred(now);
}

void CMainFrame::RegisterWithPort() {
    PortRegisterShell(&gShell);
    CmdHandlerRegister(HandlerNew, PortCmdNew);
    CmdHandlerRegister(HandlerOpen, PortCmdOpen);
    CmdHandlerRegister(HandlerSave, PortCmdSave);
    CmdHandlerRegister(HandlerClose, PortCmdClose);
    CmdHandlerRegister(HandlerQuit, QuitAndWake);
    CmdHandlerRegister(HandlerAbout, PortCmdAbout);
    CmdHandlerRegister(HandlerPrint, PortCmdPrint);
    CmdHandlerRegister(HandlerPrintPreview, PortCmdPrintPreview);
    CmdHandlerRegister(HandlerPageSetup, PortCmdPrintSetup);
    DialogsRegisterWithPort();
}

void CMainFrame::UnregisterFromPort() {
    PortRegisterShell(nullptr);
    MotionBarUnregister();
    // The engine's own handlers come back (its Quit among them).
    const auto builtIn = CmdBuiltInHandlers();
    for (int h : {HandlerNew, HandlerOpen, HandlerSave, HandlerClose, HandlerQuit, HandlerAbout,
                  HandlerPrint, HandlerPrintPreview, HandlerPageSetup})
        CmdHandlerRegister(h, builtIn[h]);
    DialogsUnregisterFromPort();
}

bool CMainFrame::NameUnused(const QString& name) const {
    for (CBrenmarkDoc* d : documents_) {
        if (d->Title().compare(name, Qt::CaseInsensitive) == 0) return false;
        if (!d->PathName().isEmpty() &&
            (d->PathName().compare(name, Qt::CaseInsensitive) == 0 ||
             QFileInfo(d->PathName()).fileName().compare(name, Qt::CaseInsensitive) == 0))
            return false;
    }
    return true;
}

CChildFrame* CMainFrame::CreateFrame(CBrenmarkDoc* document) {
    auto* frame = new CChildFrame(document);
    const bool first = mdi_->subWindowList().isEmpty();
    mdi_->addSubWindow(frame);
    KrvClearSubWindowKeys(frame);
    // The frame title follows the document window's title and state, after the area's own
    // handling of a maximised window.
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateFrameTitle,
            Qt::QueuedConnection);
    connect(frame, &QWidget::windowTitleChanged, this, &CMainFrame::UpdateFrameTitle,
            Qt::QueuedConnection);
    if (first && maximizeDocs_) {
        frame->showMaximized();
    } else {
        // The first document window fills the work area; later ones take the area's way.
        if (first) frame->setGeometry(QRect(QPoint(0, 0), mdi_->viewport()->size()));
        frame->show();
        KrvPlaceInsideArea(mdi_, frame);
    }
    frame->View()->OnInitialUpdate();
    document->PortRetitleWindows();
    document->RefreshPageTabs();
    mdi_->setActiveSubWindow(frame);
    document->ActivateSketch(true);
    return frame;
}

CBrenmarkDoc* CMainFrame::OnFileNew() {
    // New, open and close wait for work under way: a document coming or going would take the
    // front from the sketch the work is on, or the sketch itself.
    QPointer<CMainFrame> self(this);
    if (PortWaitForWork([self] {
            if (self) self->OnFileNew();
        }))
        return nullptr;
    auto* d = new CBrenmarkDoc(this);
    documents_.push_back(d);
    if (!d->OnNewDocument()) {
        documents_.pop_back();
        delete d;
        return nullptr;
    }
    CreateFrame(d);
    return d;
}

CBrenmarkDoc* CMainFrame::OpenDocumentFile(const QString& path) {
    QPointer<CMainFrame> self(this);
    if (PortWaitForWork([self, path] {
            if (self) self->OpenDocumentFile(path);
        }))
        return nullptr;
    auto* d = new CBrenmarkDoc(this);
    documents_.push_back(d);
    if (!d->OnOpenDocument(path)) {
        documents_.erase(std::find(documents_.begin(), documents_.end(), d));
        delete d;
        return nullptr;
    }
    if (d->Duplicate()) {
        // A copy of an open file: named after the file without its extension, as a copy.
        QByteArray name = QFileInfo(path).completeBaseName().toLocal8Bit().left(250);
        char buffer[260];
        std::snprintf(buffer, sizeof buffer, "%s", name.constData());
        DocCopyName(buffer, sizeof buffer);
        d->MakeDuplicate(KrvToQString(buffer));
    }
    CreateFrame(d);
    PortFitFramesToPage(d->Record());
    {
        // A document saved with only buttons selected presents itself: they run as it opens.
        SketchCurrentScope scope(d->Record()->currentPage);
        ButtonsRunSelected();
    }
    // A copy names no file of its own, so it stays off the list.
    if (!d->PathName().isEmpty()) recent_->Add(d->PathName());
    return d;
}

void CMainFrame::OnFileOpen() {
    for (const QString& path : docManager_->PromptOpen())
        OpenDocumentFile(path);
}

bool CMainFrame::OnFileSave() { return active_ && active_->DoFileSave(); }
bool CMainFrame::OnFileSaveAs() { return active_ && active_->DoSaveAs(); }

bool CMainFrame::OnFileClose() {
    QPointer<CMainFrame> self(this);
    if (PortWaitForWork([self] {
            if (self) self->OnFileClose();
        }))
        return false;
    if (!active_) return false;
    for (CKRVView* v : active_->Views())
        if (CChildFrame* f = ChildFrameOf(v)) {
            if (!CanCloseFrame(f)) return false;
            f->CloseNow();
            return true;
        }
    return false;
}

bool CMainFrame::CanCloseFrame(CChildFrame* frame) {
    CBrenmarkDoc* d = frame->Document();
    int frames = 0;
    for (CKRVView* v : d->Views())
        if (ChildFrameOf(v)) ++frames;
    // Only the document's last window asks.
    return frames > 1 || d->SaveModified();
}

void CMainFrame::FrameDestroyed(CChildFrame*, CBrenmarkDoc* document) {
    if (!document->Views().empty()) return;
    auto it = std::find(documents_.begin(), documents_.end(), document);
    if (it == documents_.end()) return;
    documents_.erase(it);
    if (active_ == document) document->ActivateSketch(false);
    delete document;
    RefreshCommands();
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
    auto* frame = qobject_cast<CChildFrame*>(window);
    if (!frame) return;
    // The engine's front sketch stays with the work under way; the window's document comes
    // to the front once it has ended, if the window is still the active one then.
    QPointer<CChildFrame> f(frame);
    if (PortWaitForWork([this, f] {
            if (f && mdi_->activeSubWindow() == f) OnSubWindowActivated(f);
        }))
        return;
    CBrenmarkDoc* d = frame->Document();
    d->SetActiveView(frame->View());
    d->ActivateSketch(true);
    d->PortRetitleWindows();
    d->UpdatePageWindowSize(frame->View());
}

void CMainFrame::RefreshCommands() {
    if (!menus_) return;
    SketchCurrentScope scope(FrontSketch);
    for (int g = 0; g < 16; ++g)
        CmdGroupInvalidate(g);
    CmdFlushRefresh();
}

void CMainFrame::UpdateFrameTitle() {
    QMdiSubWindow* w = mdi_->activeSubWindow();
    // A maximised document shares the frame's title bar: its title goes in brackets.
    QString title("Korvelane");
    if (w && w->isMaximized())
        title += " - [" + w->windowTitle() + "]";
    else if (w)
        title += " - " + w->windowTitle();
    if (windowTitle() != title) setWindowTitle(title);
}

void CMainFrame::OnAppActivation(Qt::ApplicationState state) {
    if (!FrontSketch) return;
    CKRVView* view =
        active_ && active_->GetActiveSketch() == FrontSketch ? active_->GetActiveView() : nullptr;
    if (state == Qt::ApplicationActive) {
        // The hover feedback catches up with where the pointer came back.
        if (view &&
            view->viewport()->rect().contains(view->viewport()->mapFromGlobal(QCursor::pos())))
            view->TrackHover(false);
        return;
    }
    // Leaving the program ends a tool application under way, and a drag or a marquee ends
    // where the pointer is (the release will not come to us).
    SketchCurrentScope scope(FrontSketch);
    ModeEndAllExcept(kModeKeepForCommand);
    if (Mouse.state != MouseIdle && view) view->EndTracking();
}

bool CMainFrame::TimerRunning() const { return timer_ && timer_->isActive(); }

void CMainFrame::OnTimer() {
    // There is no portable way to ask whether a screen saver runs (the X and Wayland
    // sessions answer differently, or not at all), so it counts as not running and the idle
    // pass always does the engine's work.
    if (CKrvApp* app = CKrvApp::Instance()) app->screenSaver = false;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    for (const QString& path : paths)
        OpenDocumentFile(path);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The close box runs the engine's Quit command, whose request the idle pass turns into
    // this close again; without a Quit item the window closes as usual.
    if (event->spontaneous() && menus_) {
        const int quit = menus_->ItemForRow(kRowQuit);
        if (quit >= 0) {
            event->ignore();
            PortRunMenuCommand(quit);
            return;
        }
    }
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        auto* f = qobject_cast<CChildFrame*>(w);
        if (f && !CanCloseFrame(f)) {
            event->ignore();
            return;
        }
        if (f) f->CloseNow();
    }
    SavePlacement();
    event->accept();
}
