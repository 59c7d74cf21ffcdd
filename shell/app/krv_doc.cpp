/*
 * Carries one document from creation or reading, through the views that display it, to saving and
 * release. OnNewDocument and OnOpenDocument drop the old record first, get a new one from the
 * engine and pass its page to Attach; File > Save runs through DoFileSave, and DoSaveAs when
 * needed, into OnSaveDocument. The record pointer is null between documents and after a failed
 * open, so code that uses it has to expect that. The engine's front and current document globals
 * can point at the same record and are cleared before it is freed. Repaint, scroll and title
 * requests are passed on to the registered views.
 */
#include "shell/app/krv_doc.h"

#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/idle.h"
#include "engine/core/memory.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "platform/qt/port_documents.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/trace_layer.h"
#include "platform/qt/unattended.h"
#include "shell/app/child_frame.h"
#include "shell/app/doc_manager.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/recent_files.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

// The suffix, compared in lower case, beats the filter: "a.WMF" with filter 1 gives
// SaveWindowsMetafile. Only an unrecognised suffix lets the filter decide, so "a.txt" with filter
// 2 gives 2 - 1 = 1, SaveHandheld. A filter outside 1 to 5 falls back to native.
KrvSaveType KrvSaveTypeFor(const QString& fileName, int chosenFilter) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == "krv") return SaveNative;
    if (suffix == "kr4") return SaveHandheld;
    if (suffix == "htm" || suffix == "html") return SaveWebPage;
    if (suffix == "emf") return SaveEnhancedMetafile;
    if (suffix == "wmf") return SaveWindowsMetafile;
    if (chosenFilter >= 1 && chosenFilter <= 5) return static_cast<KrvSaveType>(chosenFilter - 1);
    return SaveNative;
}

// The frame is also the QObject parent, so it deletes a document that still exists when the frame
// itself is destroyed.
CBrenmarkDoc::CBrenmarkDoc(CMainFrame* frame) : QObject(frame), frame_(frame) {}

// The order matters. A queued scroll task lies inside this object and must leave the idle list
// before the memory goes, and ActivateSketch(false) compares FrontDoc with record_, so it has to
// run before FreeRecord clears that pointer.
CBrenmarkDoc::~CBrenmarkDoc() {
    if (scrollTask_.task.active) IdleTaskRemove(&scrollTask_.task);
    ActivateSketch(false);
    FreeRecord();
}

// Does nothing without a record, so it can be called repeatedly. record_ is cleared before the
// engine calls, so anything that asks this document for its record meanwhile gets null rather than
// one about to be freed.
void CBrenmarkDoc::FreeRecord() {
    if (!record_) return;
    DocumentRecord* r = record_;
    record_ = nullptr;
    if (FrontDoc == r) {
        SketchSetCurrent(nullptr);
        SketchMakeFront();
    }
    // Tested separately, because a document can be current without being the front one.
    if (CurrentDoc == r) SketchSetCurrent(nullptr);
    DocFree(r);
}

// A null page leaves the record's current page as it is. The scroll range starts as a 100 by 100
// placeholder until InvalidateToSketchBounds measures the content.
void CBrenmarkDoc::Attach(SketchRecord* page) {
    if (!record_) return;
    if (page) record_->currentPage = page;
    scrollRange_ = QRect(0, 0, 100, 100);
}

// If the page cannot be added, the half-made record is freed again, so failure leaves no record.
// The path is emptied on success, which makes the first File > Save ask for a name.
bool CBrenmarkDoc::OnNewDocument() {
    FreeRecord();
    if (DocCreate(&record_, this) != StatusOk) return false;
    SketchRecord* page = nullptr;
    if (DocAddPage(record_, &page, DocArrayPages, this) != StatusOk || !page) {
        FreeRecord();
        return false;
    }
    Attach(page);
    char name[128];
    DocUntitledName(name, sizeof name);
    title_ = KrvToQString(name);
    path_.clear();
    return true;
}

namespace {
// File-system failures have no rows of their own in the alert table; each gets a text that
// says what happened. Returns false for the codes the table answers.
bool ShowFileFailure(int code, bool opening) {
    const char* text = nullptr;
    switch (code) {
    case StatusNotFound:
        text = opening ? "Failed to open document."
                       : "The document could not be saved, because the folder to save it in "
                         "does not exist.";
        break;
    case StatusAccessDenied:
        if (!opening) return false; // the table's own: document or disk locked
        text = "That document cannot be opened, because you do not have permission to read it.";
        break;
    case StatusNotRegularFile:
        text = opening ? "That is not a document: only files can be opened, not folders, named "
                         "pipes or devices."
                       : "The document could not be saved, because that name belongs to a "
                         "folder or a special file.";
        break;
    case StatusDiskFull:
        text = "The document could not be saved, because the disk is full.";
        break;
    case StatusBadFileHandle:
    case StatusTooManyFiles:
    case StatusFileExists:
    case StatusInvalidArgument:
    case StatusSystemError:
        text = opening ? "That document could not be read because of a file-system error."
                       : "The document could not be saved because of a file-system error.";
        break;
    default:
        return false;
    }
    PortAlert(opening ? "Korvelane" : "Document Problem", text, code, 0, false, false);
    return true;
}

} // namespace

// The status is first turned into an alert code, and code 0 shows nothing. File-system failures
// get their own text; the engine's alert table handles the codes ShowFileFailure declines.
void KrvShowSaveFailure(int status) {
    if (int code = DocSaveAlertCode(status))
        if (!ShowFileFailure(code, false)) AlertShow(code, 1);
}

namespace {
// What an open that failed says: a file that ends before its data does is damaged.
void ShowOpenFailure(int code) {
    if (code == StatusEndOfData) code = StatusDamaged;
    // With no document to show, something must still be said, so code 0 is replaced by
    // StatusNotDocument.
    if (!ShowFileFailure(code, true)) AlertShow(code ? code : StatusNotDocument, 0);
}
} // namespace

// Success is judged by whether a record came back, not by the status: a status other than StatusOk
// with a record still opens the document. The previous record is freed before reading, so a failed
// open does not bring it back.
bool CBrenmarkDoc::OnOpenDocument(const QString& path) {
    FreeRecord();
    // Kept in a variable because the engine calls below use pointers into its bytes.
    const QByteArray encoded = QFile::encodeName(path);
    DocumentRecord* record = nullptr;
    int copy = 0;
    char* message = nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int status = DocOpenFile(encoded.constData(), &record, &copy, this, &message);
    QApplication::restoreOverrideCursor();
    const int code = DocOpenAlertCode(status, encoded.constData(), record && record->currentPage);
    if (!record) {
        // The reader's message belongs to this method, which has to release it on the failure path
        // as well as after showing it.
        MemFree(message);
        ShowOpenFailure(code);
        return false;
    }
    record_ = record;
    // The handheld form is told by the file's own suffix, not by a pattern in its folders.
    handheld_ = QFileInfo(path).suffix() == "kr4";
    saveType_ = handheld_ ? SaveHandheld : SaveNative;
    duplicate_ = copy != 0;
    // A copy never counts as writable, even if the file on disk is, so DoFileSave sends it to Save
    // As.
    writable_ = !duplicate_ && QFileInfo(path).isWritable();
    path_ = QFileInfo(path).absoluteFilePath();
    title_ = QFileInfo(path).fileName();
    // A document already open says so (alert 6) and opens as a copy; a notice text from the
    // reader is shown instead, once the document is open.
    if (status != StatusOk && !message) AlertShow(code, 0);
    DocSetModified(record_, 0);
    Attach(record_->currentPage);
    if (message) {
        PortAlert("Korvelane", message, 0, 0, false, true);
        MemFree(message);
    }
    return true;
}

// Marks the record modified, since the copy's content is not yet in any file of its own.
void CBrenmarkDoc::MakeDuplicate(const QString& name) {
    duplicate_ = true;
    writable_ = false;
    // The copy names no file: saving it must ask where, never write over the original.
    path_.clear();
    title_ = name;
    if (record_) DocSetModified(record_, 1);
}

// Writes only; path, title and save type are left for DoSaveAs to update. A status that is not
// fatal may still raise an alert, yet the save counts as done.
bool CBrenmarkDoc::OnSaveDocument(const QString& path, int saveType) {
    if (!record_) return false;
    if (saveType == SaveEnhancedMetafile || saveType == SaveWindowsMetafile)
        return ExportPicture(path, saveType);
    if (KrvIsExport(saveType)) {
        // Web pages of the sketch are not written by this build; say so rather than pretend.
        PortAlert("Korvelane", "This version cannot save a sketch as a web page.", 0, 0, false,
                  false);
        return false;
    }
    const QByteArray encoded = QFile::encodeName(path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int status = DocSaveFile(encoded.constData(), record_, saveType == SaveHandheld);
    QApplication::restoreOverrideCursor();
    KrvShowSaveFailure(status);
    return !StatusIsFatal(status);
}

// A picture of the selection, or of the whole sketch when nothing is selected; the document
// keeps its own file and stays as modified as it was.
bool CBrenmarkDoc::ExportPicture(const QString& path, int saveType) {
    // record_ is used unchecked here, so a record must exist; OnSaveDocument tests for it before
    // calling.
    SketchRecord* page = record_->currentPage;
    if (!page) return false;
    // Makes the page current while its bounds are collected and the picture is written; the
    // previous state returns when the scope ends.
    SketchCurrentScope scope(page);
    ShortRect r;
    SketchCollectBounds(page->selectionHead ? 1 : 0, 1, 1, &r);
    // Empty bounds are replaced by a 100 by 100 square so that the picture has a size. With the
    // margin of 10 added below, that becomes -10, -10, 110, 110.
    if (ShortRectIsEmpty(r)) r = {0, 0, 100, 100};
    r = {int16_t(r.left - 10), int16_t(r.top - 10), int16_t(r.right + 10), int16_t(r.bottom + 10)};
    const QByteArray encoded = QFile::encodeName(path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int status = saveType == SaveEnhancedMetafile
                           ? PortWriteEmfFile(&r, encoded.constData())
                           : PortWritePlaceableWmf(&r, encoded.constData());
    QApplication::restoreOverrideCursor();
    KrvShowSaveFailure(status);
    return !StatusIsFatal(status);
}

// Having no record counts as unmodified, so SaveModified then returns true without asking.
bool CBrenmarkDoc::IsModified() const { return record_ && DocNeedsSave(record_); }

bool CBrenmarkDoc::DoFileSave() {
    // No file of its own, a file it may not write, or a file of an older format (which the
    // current writer must not pass off under that format's extension): ask where.
    const QString suffix = QFileInfo(path_).suffix();
    if (path_.isEmpty() || duplicate_ || !writable_ || (suffix != "krv" && suffix != "kr4"))
        return DoSaveAs();
    if (!OnSaveDocument(path_, saveType_)) return false;
    // Reached only after a successful write, so a failed save does not enter the recent list.
    frame_->RecentFiles()->Add(path_);
    return true;
}

// The type goes into the prompt as the current one and comes back as the one chosen. An empty path
// means no name was given, which callers see as a save that did not happen.
bool CBrenmarkDoc::DoSaveAs() {
    int type = saveType_;
    QString path = frame_->DocManager()->DoPromptFileName(this, &type);
    if (path.isEmpty()) return false;
    if (!OnSaveDocument(path, type)) return false;
    if (KrvIsExport(type)) return true;
    // From here the document adopts the new file. Clearing duplicate_ and testing the written file
    // for write access lets the next File > Save go straight to it, provided its suffix is krv or
    // kr4.
    path_ = QFileInfo(path).absoluteFilePath();
    title_ = QFileInfo(path).fileName();
    saveType_ = type;
    handheld_ = type == SaveHandheld;
    duplicate_ = false;
    writable_ = QFileInfo(path).isWritable();
    PortRetitleWindows();
    frame_->RecentFiles()->Add(path_);
    return true;
}

// True means the caller may go on: nothing was modified, the answer was No, or the save succeeded.
// Choosing Yes and then leaving the Save As prompt without a name gives false, just as Cancel
// does.
bool CBrenmarkDoc::SaveModified() {
    if (!IsModified()) return true;
    // Held in a named string so that the pointer from c_str() stays valid during the question.
    const std::string text = KrvFromQString(QString("Save changes to %1?").arg(title_));
    switch (PortAskYesNoCancel("Korvelane", text.c_str())) {
    case PortChoiceYes:
        return DoFileSave();
    case PortChoiceNo:
        return true;
    default:
        return false;
    }
}

SketchRecord* CBrenmarkDoc::GetActiveSketch() const {
    return record_ ? record_->currentPage : nullptr;
}

void CBrenmarkDoc::SetTitle(const QString& title) {
    title_ = title;
    PortRetitleWindows();
}

// Only the pointer is kept, so a view must be taken out with RemoveView before it is destroyed.
void CBrenmarkDoc::AddView(CKRVView* view) { views_.push_back(view); }

void CBrenmarkDoc::RemoveView(CKRVView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    // Avoids a dangling pointer; GetActiveView then falls back to the first remaining view.
    if (activeView_ == view) activeView_ = nullptr;
}

CKRVView* CBrenmarkDoc::GetActiveView() const {
    if (activeView_) return activeView_;
    return views_.empty() ? nullptr : views_.front();
}

void CBrenmarkDoc::SetActiveView(CKRVView* view) { activeView_ = view; }

// The sketch's invalid rectangle is used only when asked for, when a sketch exists and when whole
// is false; otherwise the views receive a null rectangle. The pending mark stays set until
// NotePainted and keeps PaintedSinceLastFrame false until then.
void CBrenmarkDoc::InvalidateViews(bool useDirtyRect, bool flush, bool whole) {
    SketchRecord* sketch = GetActiveSketch();
    for (CKRVView* v : views_) {
        if (useDirtyRect && sketch && !whole)
            v->InvalidateSketchRect(&sketch->invalidRect, flush, false);
        else
            v->InvalidateSketchRect(nullptr, flush, whole);
    }
    paintPending_ = true;
}

void CBrenmarkDoc::ClearTraceLayers() {
    SketchRecord* sketch = GetActiveSketch();
    if (!sketch) return;
    SketchCurrentScope scope(sketch);
    for (CKRVView* v : views_)
        if (ViewCanvasQt* canvas = v->GetCanvas()) PortClearTraceLayer(canvas);
}

void CBrenmarkDoc::FlushDirtyRect(const ShortRect& rect, bool paintNow) {
    for (CKRVView* v : views_)
        v->UpdateDirtyRect(rect, paintNow);
}

// Measured at the zoom of the first view, with a margin of 5 pixels on each side.
void CBrenmarkDoc::InvalidateToSketchBounds() {
    SketchRecord* sketch = GetActiveSketch();
    CKRVView* first = views_.empty() ? nullptr : views_.front();
    if (!sketch || !first) return;
    const ShortRect& e = sketch->contentExtent;
    // Left beyond right marks an extent with no content, so the range becomes just what the first
    // view shows.
    if (e.left > e.right) {
        scrollRange_ = first->viewport()->rect();
    } else {
        const int l = static_cast<int>(e.left * first->ZoomX()) - 5;
        const int t = static_cast<int>(e.top * first->ZoomY()) - 5;
        const int r = static_cast<int>(e.right * first->ZoomX()) + 5;
        const int b = static_cast<int>(e.bottom * first->ZoomY()) + 5;
        // QRect built from two points includes both corners, hence the - 1. An extent from 10 to
        // 200 at zoom 2 gives l = 15 and r = 405, so the range runs from 15 to 404 and is 390
        // wide.
        scrollRange_ = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    }
    for (CKRVView* v : views_)
        v->UpdateScrollBars();
}

// Returns 1 while waiting and 0 once the update is done. A nonzero finish skips the wait and
// updates at once.
int CBrenmarkDoc::PortScrollUpdateTask(IdleTask* task, int finish) {
    auto* t = reinterpret_cast<ScrollTask*>(task);
    if (!finish && !PortDeadlinePassed(t->deadline)) {
        IdleNoteWaiting(t->deadline);
        return 1;
    }
    t->document->InvalidateToSketchBounds();
    return 0;
}

// Requests made while the task is queued are absorbed by it and do not move its deadline, so the
// half second counts from the request that queued it.
void CBrenmarkDoc::ScheduleScrollUpdate() {
    if (scrollTask_.task.active) return;
    scrollTask_.document = this;
    PortSetDeadline(&scrollTask_.deadline, 500);
    IdleTaskAdd(&scrollTask_.task, PortScrollUpdateTask, 5);
}

void CBrenmarkDoc::NotePainted() {
    paintPending_ = false;
    if (SketchRecord* s = GetActiveSketch()) paintedFrame_ = s->motion.frameCounter;
}

// True when no repaint is pending and the frame counter has moved since the last paint. Painted at
// frame 7 with the counter now at 8 gives true; a call to InvalidateViews turns it false until the
// next NotePainted.
bool CBrenmarkDoc::PaintedSinceLastFrame() const {
    SketchRecord* s = GetActiveSketch();
    return s && !paintPending_ && static_cast<uint32_t>(s->motion.frameCounter) != paintedFrame_;
}

void CBrenmarkDoc::UpdatePageWindowSize(CKRVView* view) {
    if (!record_ || !view) return;
    // Zoom 0 (not yet set) counts as 1, so this never divides by it.
    record_->defaultPageWidth =
        static_cast<int16_t>(ViewPageWindowSize(view->viewport()->width(), 0, view->ZoomX()));
    record_->defaultPageHeight =
        static_cast<int16_t>(ViewPageWindowSize(view->viewport()->height(), 0, view->ZoomY()));
}

void CBrenmarkDoc::FitViewFramesToPage() {
    for (CKRVView* v : views_) {
        v->ScrollToSketchOrigin(false);
        if (CChildFrame* f = ChildFrameOf(v)) f->FitToPage(record_, v);
    }
}

// Pass 1 releases the buffers of every view; any other pass spares keepCanvas. The result is
// collected with |=, which does not stop early, so one success does not keep later views from
// being released.
bool CBrenmarkDoc::ReleaseViewBuffers(int pass, void* keepCanvas) {
    bool freed = false;
    for (CKRVView* v : views_) {
        if (pass == 1)
            freed |= PortReleaseCanvasDCs(v->GetCanvas(), true);
        else if (v->GetCanvas() != keepCanvas)
            freed |= PortReleaseCanvasDCs(v->GetCanvas(), false);
    }
    return freed;
}

namespace {
// Ends an ignored click once its button comes up, wherever the release goes: a menu that a
// press closed may keep the release from the view.
class ClickEndWatcher : public QObject {
public:
    // Has no parent and listens to the whole application; it removes and deletes itself at the
    // first release of the left button.
    explicit ClickEndWatcher(CBrenmarkDoc* doc) : doc_(doc) { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            qApp->removeEventFilter(this);
            // After the release has been delivered (a view treats it as a move).
            QPointer<CBrenmarkDoc> doc = doc_;
            // The lambda holds its own guarded pointer, because the watcher may be gone when the
            // timer fires and the document may have been closed.
            QTimer::singleShot(0, [doc] {
                if (!doc) return;
                doc->SetIgnoreNextClick(false);
                doc->SetActivationClick(false);
            });
            // Deleted later because this object's own event filter is still running.
            deleteLater();
        }
        return false;
    }

private:
    QPointer<CBrenmarkDoc> doc_;
};
} // namespace

// Without the left button down there is no click to ignore, and nothing changes.
void CBrenmarkDoc::NoteClickTaken() {
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    // One watcher serves the whole press: if either flag is already set, no second one is added.
    if (!ignoreNextClick_ && !activationClick_) new ClickEndWatcher(this);
    ignoreNextClick_ = true;
    // Pressed over one of our views: that press is not to reach the sketch.
    const QPoint cursor = QCursor::pos();
    for (CKRVView* v : views_)
        if (v->isVisible() && v->viewport()->rect().contains(v->viewport()->mapFromGlobal(cursor)))
            activationClick_ = true;
}

// Activating first deactivates the previous document, so its front state is cleared before this
// one takes over. If this document is already active, the call returns early and takes no click.
void CBrenmarkDoc::ActivateSketch(bool activate) {
    if (activate) {
        if (frame_->ActiveDocument() == this) return;
        if (CBrenmarkDoc* previous = frame_->ActiveDocument()) previous->ActivateSketch(false);
        frame_->SetActiveDocument(this);
        // Activated by a press: that click belongs to the activation.
        NoteClickTaken();
        SketchRecord* page = GetActiveSketch();
        if (!page) return;
        SketchSetCurrent(page);
        SketchMakeFront();
        frame_->RefreshCommands();
        // The sketch is current only while it is made front and the commands are refreshed.
        SketchSetCurrent(nullptr);
        return;
    }
    if (frame_->ActiveDocument() != this) return;
    frame_->SetActiveDocument(nullptr);
    // The front is cleared only if it is still this record, so another document that has become
    // front keeps its place.
    if (record_ && FrontDoc == record_) {
        SketchSetCurrent(nullptr);
        SketchMakeFront();
    }
}

// Does not switch pages itself: the record's current page must already be the new one, and
// newIndex only selects the tab.
void CBrenmarkDoc::OnPageChanged(int newIndex) {
    if (newIndex < 0) return;
    if (CKRVView* v = GetActiveView()) v->ScrollToSketchOrigin(false);
    scrollRange_ = QRect(0, 0, 100, 100);
    InvalidateViews(false, true, true);
    PortRetitleWindows();
    for (CKRVView* v : views_) {
        if (SketchRecord* s = GetActiveSketch()) {
            SketchCurrentScope scope(s);
            PortPickHighlightColor(s, v->GetCanvas());
        }
        if (CChildFrame* f = ChildFrameOf(v)) f->Splitter()->SelectTab(newIndex);
    }
}

// A page name is used even when there is just one page; an unnamed page gets its number only if
// there are several. The second of three unnamed pages in "a.krv" gives "a.krv - 2", while a
// single unnamed page gives "a.krv".
QString CBrenmarkDoc::WindowTitle() const {
    // Built from the base title each time, so a title holding " - " keeps all of it.
    QString title = title_;
    if (!record_) return title;
    SketchRecord* page = record_->currentPage;
    if (page && page->name && *page->name)
        title += " - " + KrvToQString(page->name);
    else if (DocPageCount(record_) > 1)
        title += QString(" - %1").arg(DocCurrentPageIndex(record_) + 1);
    return title;
}

void CBrenmarkDoc::PortRetitleWindows() {
    const QString title = WindowTitle();
    for (CKRVView* v : views_)
        if (CChildFrame* f = ChildFrameOf(v)) f->setWindowTitle(title);
    frame_->UpdateFrameTitle();
}

void CBrenmarkDoc::RefreshPageTabs() {
    if (!record_) return;
    // Several views can share one splitter; remembering those already done rebuilds each set of
    // tabs once.
    std::vector<CKrvSplitter*> done;
    const int count = DocPageCount(record_);
    for (CKRVView* v : views_) {
        CChildFrame* f = ChildFrameOf(v);
        if (!f || std::find(done.begin(), done.end(), f->Splitter()) != done.end()) continue;
        CKrvSplitter* s = f->Splitter();
        done.push_back(s);
        s->RemoveAllTabs();
        for (int i = 0; i < count; ++i) {
            SketchRecord* page = DocPageAt(record_, i);
            s->AddPageTab(page && page->name && *page->name ? KrvToQString(page->name)
                                                            : QString::number(i + 1));
        }
        // The tabs are filled even when hidden, and a single page never shows them.
        s->ShowPageTabs(record_->showPageTabs && count > 1);
        s->SelectTab(record_->currentPage ? DocCurrentPageIndex(record_) : -1);
    }
}
