#include "shell/app/krv_app.h"

#include "engine/core/idle.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/motion/pointer_hints.h"
#include "platform/qt/port_pump.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "shell/app/doc_manager.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/single_instance.h"
#include "shell/app/splash_wnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QToolBar>
#include <algorithm>

namespace {
CKrvApp* gApp = nullptr;
} // namespace

CKrvApp* CKrvApp::Instance() { return gApp; }

CKrvApp::CKrvApp() {
    gApp = this;
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(0);
    connect(&idleTimer_, &QTimer::timeout, this, &CKrvApp::RunIdle);
}

CKrvApp::~CKrvApp() {
    qApp->removeEventFilter(this);
    frame_.reset();
    gApp = nullptr;
}

bool CKrvApp::InitInstance(const QStringList& arguments) {
    CKrvCommandLineInfo info;
    std::vector<std::string> args;
    for (int i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    info.ParseArguments(args);
    options_ = KrvApplyOptions(info, QDir::currentPath().toStdString());
    if (!options_.prefsPath.empty()) PortSetPrefsPath(options_.prefsPath.c_str());
    PortSetToolFolder(options_.toolFolder.empty() ? "Tool Folder/" : options_.toolFolder.c_str());

    QStringList documents;
    for (const std::string& f : options_.files)
        documents << QFileInfo(QFile::decodeName(f.c_str())).absoluteFilePath();
    switch (KrvInstanceGuard::Probe(KrvInstanceGuard::SocketPath(), documents)) {
    case KrvInstanceGuard::OtherReady:
        return false; // the running copy came to the front
    case KrvInstanceGuard::OtherModal:
        if (QMessageBox::question(nullptr, "Korvelane",
                                  "Do you really want to run a second copy of Korvelane?") !=
            QMessageBox::Yes)
            return false;
        break;
    case KrvInstanceGuard::NoOther:
        guard_ = std::make_unique<KrvInstanceGuard>();
        guard_->Listen();
        break;
    }

    AdoptFrame(std::make_unique<CMainFrame>(true));
    if (!frame_->engineStarted()) {
        failed_ = true;
        return false;
    }
    if (guard_) {
        CMainFrame* f = frame_.get();
        guard_->isModal = [] { return QApplication::activeModalWidget() != nullptr; };
        guard_->raise = [f] {
            f->showNormal();
            f->raise();
            f->activateWindow();
        };
        guard_->open = [f](const QStringList& files) {
            for (const QString& file : files)
                f->OpenDocumentFile(file);
        };
    }
    frame_->SetMaximizeDocuments(options_.maximizeDocs);
    if (!options_.firstFolder.empty())
        frame_->DocManager()->SetDocumentFolder(QString::fromStdString(options_.firstFolder));

    StartIdleDriver();

    frame_->PlaceAtStart();
    if (options_.maximizeMain)
        frame_->showMaximized();
    else
        frame_->show();
    // No embedding or automation start exists here, so the splash may always appear.
    CSplashWnd::SetOptions(true);
    CSplashWnd::ShowSplash(frame_.get(), false);
    bool opened = false;
    for (const std::string& f : options_.files)
        opened |= frame_->OpenDocumentFile(QFile::decodeName(f.c_str())) != nullptr;
    if (!opened) frame_->OnFileNew();
    return true;
}

void CKrvApp::AdoptFrame(std::unique_ptr<CMainFrame> frame) { frame_ = std::move(frame); }

void CKrvApp::StartIdleDriver() {
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &CKrvApp::OnAboutToBlock);
}

bool CKrvApp::eventFilter(QObject* watched, QEvent* event) {
    // Anything but the idle timer itself means the engine may have work again.
    if (!(event->type() == QEvent::Timer && watched == &idleTimer_)) activity_ = true;
    // Shortcuts must see what the commands may do now.
    if (event->type() == QEvent::ShortcutOverride && FrontSketch) {
        SketchCurrentScope scope(FrontSketch);
        CmdFlushRefresh();
    }
    return QObject::eventFilter(watched, event);
}

void CKrvApp::OnAboutToBlock() {
    // Activity ends a sleep until the next clock frame too: what it did may want a pass now.
    if (activity_ && (!idleTimer_.isActive() || idleTimer_.interval() > 0)) {
        activity_ = false;
        idleCount_ = 0;
        idleTimer_.start(0);
    }
}

void CKrvApp::RunIdle() {
    ++idlePasses_;
    if (!OnIdle(idleCount_++)) return;
    // When the tasks only wait for a clock frame, sleep until it instead of spinning; when they
    // wait for input, sleep until it comes (activity starts the next pass).
    int wait = 0;
    if (uint64_t wake = IdleWakeDeadline()) {
        if (wake == kIdleWakeOnEvent) return;
        uint64_t now = PortClockNow();
        wait = wake > now ? static_cast<int>(std::min<uint64_t>(wake - now, 1000)) : 0;
    }
    idleTimer_.start(wait);
}

bool CKrvApp::OnIdle(int count) {
    if (!frame_) return false;
    // Quitting waits for work under way to end; the pass after it picks the request up.
    if (QuitPending(nullptr, nullptr) && !PortWorkUnderWay()) {
        QuitClear();
        frame_->close();
        return false;
    }
    // Hover reports would reach into the sketch the work changes.
    if (PortWorkRestsIdle()) return false;
    TrackHoverPass(frame_.get());
    FollowPromptPass(frame_.get());
    if (screenSaver || printPreview) return false;
    return PortPumpEngine(count) != 0;
}

void CKrvApp::FollowPromptPass(CMainFrame* frame) {
    SketchRecord* front = FrontSketch;
    CBrenmarkDoc* doc = frame ? frame->ActiveDocument() : nullptr;
    CKRVView* view =
        front && doc && doc->GetActiveSketch() == front ? doc->GetActiveView() : nullptr;
    ShortPoint at{};
    bool over = false;
    uint8_t modifiers = 0;
    if (view) {
        const QPoint cursor = QCursor::pos();
        QWidget* surface = view->viewport();
        QWidget* under = QApplication::widgetAt(cursor);
        over = under && (under == surface || surface->isAncestorOf(under)) &&
               surface->rect().contains(surface->mapFromGlobal(cursor));
        if (over) {
            at = view->SketchPointAt(surface->mapFromGlobal(QPointF(cursor)));
            const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
            if (keys & Qt::ShiftModifier) modifiers |= PointerShift;
            if (keys & Qt::AltModifier) modifiers |= PointerAlt;
        }
    }
    PointerPromptFollow(over ? &at : nullptr, modifiers);
}

void CKrvApp::TrackHoverPass(CMainFrame* frame) {
    SketchRecord* front = FrontSketch;
    CBrenmarkDoc* doc = frame ? frame->ActiveDocument() : nullptr;
    if (!front || !doc || doc->GetActiveSketch() != front) return;
    const QPoint cursor = QCursor::pos();
    QWidget* under = QApplication::widgetAt(cursor);
    CKRVView* over = nullptr;
    for (QWidget* w = under; w && !over; w = w->parentWidget()) {
        auto* v = qobject_cast<CKRVView*>(w);
        if (v && v->GetDocument() == doc) over = v;
    }
    CKRVView* capture = CKRVView::Capturing();
    if (over) {
        // Another view holds the press: it keeps the reports while it scrolls, else the view
        // under the pointer takes them.
        if (capture && capture != over) (capture->IsTracking() ? capture : over)->TrackHover(false);
        return;
    }
    CKRVView* active = doc->GetActiveView();
    if (!active) return;
    // Reported once per pointer position or button change: a report may repaint, and a
    // repaint is activity that brings the next idle pass.
    const bool down = QGuiApplication::mouseButtons() & Qt::LeftButton;
    const bool moved = cursor != lastCursor_ || down != lastDown_;
    lastCursor_ = cursor;
    lastDown_ = down;
    if (Mouse.state == MouseToolApplying && !capture) {
        if (!moved) return;
        // A press outside the sketches, but not on a bar, ends the tool application; until
        // then the tool keeps showing its last position.
        bool onBar = false;
        for (QWidget* w = under; w && !onBar; w = w->parentWidget())
            onBar = qobject_cast<QToolBar*>(w) != nullptr;
        bool ended = false;
        if (down && under && !onBar) {
            SketchCurrentScope scope(front);
            ModeEnd(ModeToolApplication);
            ended = true;
        }
        active->TrackHover(!ended);
        return;
    }
    const uint32_t clockFrame = static_cast<uint32_t>(front->motion.frameCounter);
    if (clockFrame == lastFrame_) return;
    lastFrame_ = clockFrame;
    if (capture) active->TrackHover(false);
}
