/*
 * Runs the program's dialogs from first placement to closing, either as ordinary modal windows or
 * without modality while the user picks objects in the sketch. DoModal prepares the dialog through
 * OnInitDialog, then answers it unattended or hands it to RunDialogLoop. Edits and picks go
 * through Apply, which moves values between controls and request, calls the engine and reloads
 * when the engine reports a change. While picking, one application-wide filter decides which
 * window gets each input event, and a second filter, the dialog itself, decides when half-typed
 * numbers go unchecked. Both filters come off in done, whichever way the dialog ends.
 */
#include "shell/dialogs/krv_dialog.h"

#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/interaction/motion/pick_mode.h"
#include "platform/qt/port_pump.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_view.h"
#include "shell/dialogs/smart_edit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSizeGrip>
#include <cstdio>

bool ComboListOpen = false;
// Head of a chain linked through nextPickDialog_: OnInitDialog puts a picking dialog in front, and
// its destructor puts the previous one back.
PickClient* MainFramePickDialog = nullptr;
// Follows the pick filter: true from PickFilterInstall until PickFilterRemove, and also cleared
// when a dialog initialises.
bool MainFramePickActive = false;

namespace {
int gBeeps = 0;
int gLastHelp = 0;
DialogHelpOpener gHelpOpener = nullptr;

// The work area of the widget's screen, or of the primary screen when it has none. With no screen
// at all the rectangle is empty, which KeepOnDesktop takes as no limit.
QRect DesktopOf(const QWidget* w) {
    QScreen* s = w->screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}
} // namespace

// ---- placement and helpers ------------------------------------------------------------------

QMainWindow* DialogMainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(top)) return m;
    return nullptr;
}

// The memory callback reads with false and writes with true. When it has no place stored, the
// computed one is stored at once, before MoveWindowOnScreen corrects it to the desktop;
// RememberClose later stores where the dialog really ended up.
void PlaceDialog(QWidget* dialog, const std::function<bool(bool, QPoint*)>& memory) {
    QPoint point;
    if (!memory(false, &point)) {
        QWidget* m = dialog->parentWidget() ? dialog->parentWidget()->window() : DialogMainWindow();
        point = m ? CenterOverMainWindow(QRect(QPoint(0, 0), dialog->frameGeometry().size()),
                                         m->frameGeometry())
                  : QPoint(0, 0);
        memory(true, &point);
    }
    MoveWindowOnScreen(dialog, point);
}

// For a 400 by 300 dialog over a 1200 by 900 main window at (100, 50), x is 100 + 800 / 2 = 500
// and y is 50 + 600 / 3 = 250.
QPoint CenterOverMainWindow(const QRect& d, const QRect& m) {
    // A third of the main window's free height above the dialog, wherever the window is.
    return {m.left() + (m.width() - d.width()) / 2, m.top() + (m.height() - d.height()) / 3};
}

QPoint KeepOnDesktop(QPoint p, QSize size, const QRect& s) {
    if (!s.isValid()) return p;
    int x = p.x(), y = p.y();
    // One past the last pixel, unlike QRect::right() and bottom(), so that position plus size
    // compares directly. On a desktop from 0 to 1920, a 300 wide window at 1800 would end at 2100
    // and is moved to 1620.
    const int right = s.left() + s.width(), bottom = s.top() + s.height();
    if (x < s.left())
        x = s.left();
    else if (x + size.width() > right)
        x = right - size.width();
    if (y < s.top())
        y = s.top();
    else if (y + size.height() > bottom)
        y = bottom - size.height();
    return {x, y};
}

void MoveWindowOnScreen(QWidget* window, QPoint point) {
    // The first move makes the native window, whose frame can change the size: measure after.
    window->move(point);
    window->move(KeepOnDesktop(point, window->frameGeometry().size(), DesktopOf(window)));
}

bool DialogPositionMemory(bool store, QPoint* point, const QString& slot) {
    QSettings settings("Tallowmere", "Korvelane");
    const QString key = "DialogPositions/" + slot;
    if (store) {
        settings.setValue(key, *point);
        return true;
    }
    // A missing entry leaves the caller's point untouched, and false tells PlaceDialog to compute
    // a first place.
    if (!settings.contains(key)) return false;
    *point = settings.value(key).toPoint();
    return true;
}

// Multiplies before the integer division to keep precision: 50 units at an average width of 7 give
// 350 / 4 = 87 pixels, where dividing first would give 50.
int DialogUnitsX(const QFont& font, int units) {
    return units * QFontMetrics(font).averageCharWidth() / 4;
}
int DialogUnitsY(const QFont& font, int units) { return units * QFontMetrics(font).height() / 8; }
QRect DialogUnitsRect(const QFont& font, int x, int y, int w, int h) {
    return {DialogUnitsX(font, x), DialogUnitsY(font, y), DialogUnitsX(font, w),
            DialogUnitsY(font, h)};
}

void DialogBeep() {
    ++gBeeps;
    PortBeep();
}
int DialogBeepCount() { return gBeeps; }
void DialogSetHelpOpener(DialogHelpOpener opener) { gHelpOpener = opener; }
DialogHelpOpener DialogHelpOpenerOf() { return gHelpOpener; }
void DialogOpenHelp(int helpItem) {
    // Item 0 means the dialog has no help. Any other item is recorded even when no opener is set,
    // so DialogLastHelpItem still reports it.
    if (!helpItem) return;
    gLastHelp = helpItem;
    if (gHelpOpener) gHelpOpener(helpItem);
}
int DialogLastHelpItem() { return gLastHelp; }

bool DlgRequireObject(const void* object, const char* message, ExchangeContext* context,
                      QWidget* field) {
    if (object) return true;
    PortAlert(kProgramTitle, message, 0, 0, false, false);
    // Without a context only the message is shown and false returned; with one, the field is
    // reported as refused too.
    if (context) context->Fail(field);
    return false;
}

// ---- anchored layout ------------------------------------------------------------------------

void ApplyAnchoredLayout(DialogControls* window, const LayoutEntry* table, QSize* last, int width,
                         int height) {
    // Without a table *last keeps its old value, so the change is not counted as applied.
    if (!table) return;
    // Centred controls move by half the change, and integer halving drops the odd pixel; cx and cy
    // restore it according to the new size. From width 101 to 104 dx is 3, so the shift is 1 + 1 =
    // 2, the same as 104 / 2 - 101 / 2. Going back gives -1 - 1 = -2, so repeated resizing does
    // not make the controls drift.
    const int dx = width - last->width(), dy = height - last->height();
    // Centred controls keep their parity with the window's.
    const int cx = (dx % 2 && dx > 0 && width % 2 == 0) ? 1
                   : (dx % 2 && dx < 0 && width % 2)    ? -1
                                                        : 0;
    const int cy = (dy % 2 && dy > 0 && height % 2 == 0) ? 1
                   : (dy % 2 && dy < 0 && height % 2)    ? -1
                                                         : 0;
    enum { None, Upper, Lower } kind = None;
    int upper = dy, lower = dy;
    // The first pass only decides how the height change is split between two stacked panes;
    // nothing moves yet. The pane kind met last in the table takes the change, limited by its
    // minimum height, and the other pane gets the rest. The order of the table's rows therefore
    // matters.
    for (const LayoutEntry* e = table; e->controlId; ++e) {
        QWidget* w = window->Control(e->controlId);
        if (!w || !(e->anchors & LayoutStretchY)) continue;
        const int h = w->height(), m = e->minimumHeight;
        if (e->anchors & LayoutUpperPane) {
            if (kind != Upper) upper = dy;
            // With a height of 100, a minimum of 80 and dy of -30, the pane would shrink to 70.
            // The change is held at 80 - 100 = -20, which leaves -10 for the lower pane.
            if (m && h + dy < m) upper = std::max(upper, m - h);
            kind = Upper;
        } else if (e->anchors & LayoutLowerPane) {
            if (kind != Lower) lower = dy;
            if (m && h + dy < m) lower = std::max(lower, m - h);
            kind = Lower;
        }
    }
    if (kind == None)
        upper = lower = dy;
    else if (kind == Upper)
        lower = dy - upper;
    else
        upper = dy - lower;
    // The second pass moves the controls. Each axis takes the first anchor that matches, stretch
    // before move before centre, so combining these on one axis does not add them up.
    for (const LayoutEntry* e = table; e->controlId; ++e) {
        QWidget* w = window->Control(e->controlId);
        if (!w) continue;
        const uint16_t a = e->anchors;
        int left = w->x(), top = w->y(), right = left + w->width(), bottom = top + w->height();
        if (a & LayoutStretchX) {
            right += dx;
        } else if (a & LayoutMoveX) {
            left += dx;
            right += dx;
        } else if (a & LayoutCenterX) {
            left += dx / 2 + cx;
            right += dx / 2 + cx;
        }
        if (a & LayoutStretchY) {
            if (a & LayoutUpperPane) {
                bottom += upper;
            } else if (a & LayoutLowerPane) {
                // The top follows the upper pane's change and the bottom takes the whole change,
                // so the height changes by the lower share. With shares of -20 and -10, the top
                // moves by -20, the bottom by -30 and the height by -10.
                top += upper;
                bottom += dy;
            } else {
                bottom += dy;
            }
        } else if (a & LayoutMoveY) {
            if (a & LayoutLowerPane) {
                top += upper;
                bottom += upper + lower;
            } else {
                top += dy;
                bottom += dy;
            }
        } else if (a & LayoutCenterY) {
            top += dy / 2 + cy;
            bottom += dy / 2 + cy;
        } else if (a & LayoutUpperPane) {
            bottom += upper;
        }
        w->setGeometry(left, top, right - left, bottom - top);
        w->update();
    }
    *last = QSize(width, height);
}

// ---- the pick filter ------------------------------------------------------------------------

namespace {

class PickFilter : public QObject {
public:
    PickClient* client = nullptr;

    // Drops the object pick mode is tracking and redraws the sketch at once, so that no highlight
    // stays behind when the pointer leaves the pickable view.
    static void CancelCandidate() {
        if (!FrontSketch) return;
        SketchCurrentScope scope(FrontSketch);
        PickModeCancel();
        PortFlushSketchUpdate(true);
    }
    // Tells which events deserve a beep. Presses on a window's frame count too, so clicking
    // another window's title bar is not silently ignored.
    static bool ButtonDown(QEvent::Type t) {
        return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
               t == QEvent::NonClientAreaMouseButtonPress;
    }
    // Windows that take their input while the pick dialog runs: the dialog and what it owns,
    // message boxes and popups (menus, open combo lists).
    bool PassesThrough(QWidget* w) const {
        QWidget* dialog = client->PickWindow();
        if (w == dialog || dialog->isAncestorOf(w)) return true;
        QWidget* top = w->window();
        // Qt::Popup consists of several bits, one of them shared with every top-level window type,
        // so all of them must match; a plain non-zero test would let any window through.
        if (top->isModal() || (top->windowFlags() & Qt::Popup) == Qt::Popup) return true;
        return ComboListOpen;
    }

    // Mouse events arrive at the view's viewport, a child widget, so the search climbs the
    // parents.
    static CKRVView* ViewOf(QWidget* w) {
        for (; w; w = w->parentWidget())
            if (auto* v = qobject_cast<CKRVView*>(w)) return v;
        return nullptr;
    }

    void OnPickMouse(QEvent::Type type, QMouseEvent* event, QWidget* target) {
        // While picking is switched off the event is dropped without a beep; the caller still
        // swallows it.
        if (!client->PickAllowed()) return;
        CKRVView* view = ViewOf(target);
        // Only a view of the front sketch can feed pick mode. Over any other view the candidate is
        // dropped and a press beeps.
        if (!view || !FrontSketch || view->GetSketch() != FrontSketch) {
            CancelCandidate();
            if (ButtonDown(type)) DialogBeep();
            return;
        }
        SketchCurrentScope scope(FrontSketch);
        // The event's target need not be the viewport, so the position goes through global
        // coordinates before it becomes a sketch point.
        const QPoint local = view->viewport()->mapFromGlobal(event->globalPosition().toPoint());
        const QPoint s = view->DeviceToSketchPoint(local);
        const ShortPoint point{static_cast<int16_t>(s.x()), static_cast<int16_t>(s.y())};
        if (type == QEvent::MouseMove) {
            const bool onCandidate = PickModeTrack(point);
            PortFlushSketchUpdate(true);
            // Set before PickTracked, so that an override can already read the new state.
            client->pickCursorOnCandidate = onCandidate;
            client->PickTracked();
            view->viewport()->setCursor(onCandidate ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        } else if (type == QEvent::MouseButtonPress && event->button() == Qt::LeftButton) {
            // Only a left press picks. Releases do nothing, and neither does the second press of a
            // double click, which Qt delivers as MouseButtonDblClick.
            int out = 0;
            if (!PickModeClick(point, &out))
                DialogBeep();
            else
                client->PickAccepted(out);
        }
    }

    // Returning true swallows the event, false lets it go on to its widget. Events that are
    // neither user input nor a shortcut query, such as paints and timers, pass for all windows, so
    // the rest of the program keeps drawing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (!client || !watched->isWidgetType()) return false;
        const bool shortcut = t == QEvent::ShortcutOverride;
        if (!shortcut && !PortIsUserInput(t)) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (PassesThrough(w)) {
            // The pointer is now over the dialog or a popup, so the sketch must not keep a
            // candidate highlighted.
            if (t == QEvent::MouseMove) CancelCandidate();
            return false;
        }
        // A click in the sketch makes its window the active one, yet the keys belong to the
        // dialog taking the picks: no shortcut of the program fires, and the key goes on to the
        // dialog's focused control.
        if (shortcut) {
            event->accept();
            return true;
        }
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            QWidget* dialog = client->PickWindow();
            // The forwarded key passes this filter a second time, but its target is then the
            // dialog or one of its controls, which PassesThrough lets by, so it is not forwarded
            // again.
            QWidget* to = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QCoreApplication::sendEvent(to, event);
            return true;
        }
        // The rest of the program waits while the dialog is open.
        if (t == QEvent::MouseMove || t == QEvent::MouseButtonPress ||
            t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) {
            if (ViewOf(w)) {
                OnPickMouse(t, static_cast<QMouseEvent*>(event), w);
                return true;
            }
        }
        CancelCandidate();
        if (ButtonDown(t)) DialogBeep();
        return true;
    }
};

PickFilter* gFilter = nullptr;

} // namespace

// An installed filter is kept and only changes its client, so a second picking dialog takes over
// from the first.
void PickFilterInstall(PickClient* client) {
    if (!gFilter) {
        gFilter = new PickFilter;
        qApp->installEventFilter(gFilter);
    }
    gFilter->client = client;
    MainFramePickActive = true;
}

void PickFilterRemove(PickClient* client) {
    // Only the current client can remove the filter. That makes the repeated calls from done,
    // RunDialogLoop and the destructor harmless, and a closing dialog cannot take the filter from
    // another one.
    if (!gFilter || gFilter->client != client) return;
    qApp->removeEventFilter(gFilter);
    delete gFilter;
    gFilter = nullptr;
    MainFramePickActive = false;
}

PickClient* PickFilterOwner() { return gFilter ? gFilter->client : nullptr; }

// Returns the dialog's result code. The caller must have initialised the dialog already, since it
// is shown here as it stands.
int RunDialogLoop(QDialog* dialog, PickClient* pick) {
    if (!pick) {
        dialog->setWindowModality(Qt::ApplicationModal);
        // The sketch shows what the engine did up to now before the dialog's loop runs.
        dialog->show();
        PortFlushSketchUpdate(true);
        return dialog->exec();
    }
    // Modal windows get no mouse events to other windows: a picking dialog runs without
    // modality and keeps the rest of the program out through the pick filter.
    dialog->setWindowModality(Qt::NonModal);
    // Nor may anything close or switch the document the dialog works on meanwhile; the
    // engine's idle tasks go on as under a modal dialog.
    PortWorkScope work(PortWorkIdleRuns | PortWorkOwnInput, dialog);
    QEventLoop loop;
    // Connected before the dialog shows, so that the finished signal, however the dialog is
    // closed, ends the loop.
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog->show();
    PortFlushSketchUpdate(true);
    PickFilterInstall(pick);
    loop.exec();
    PickFilterRemove(pick);
    return dialog->result();
}

// ---- the dialog -----------------------------------------------------------------------------

CKRVDialog::CKRVDialog(QWidget* parent) : QDialog(parent ? parent : DialogMainWindow()) {}

// Both pick members start from the same argument but differ afterwards: pickMode_ stays and
// selects the kind of loop, while pickEnabled_ can be switched by SetPickEnabled during the run.
CKRVDialog::CKRVDialog(void* request, PortApplyCallback apply, bool pick, QWidget* parent)
    : QDialog(parent ? parent : DialogMainWindow()), pickEnabled_(pick), request_(request),
      apply_(apply), pickMode_(pick) {}

CKRVDialog::~CKRVDialog() {
    qApp->removeEventFilter(this);
    PickFilterRemove(this);
    if (MainFramePickDialog == this) MainFramePickDialog = nextPickDialog_;
}

QFont CKRVDialog::SymbolFont() const {
    QFont f(KrvToQString(PortSymbolFontFace()));
    f.setPixelSize(12);
    return f;
}

// Copies the table together with its closing entry of id 0, because ApplyAnchoredLayout walks the
// copy until it meets that entry. Call it before OnInitDialog, which chooses between a size grip
// and a fixed size from these values. A null table leaves the layout empty.
void CKRVDialog::SetLayout(const LayoutEntry* table, bool resizable) {
    layout_.clear();
    for (const LayoutEntry* e = table; e; ++e) {
        layout_.push_back(*e);
        if (!e->controlId) break;
    }
    resizable_ = resizable;
}

// Takes a list ended by 0, or null for none. A left press on one of these controls turns
// validation off, as it does for Cancel and Help.
void CKRVDialog::SetNoValidateControls(const int* ids) {
    noValidate_.clear();
    for (; ids && *ids; ++ids)
        noValidate_.push_back(*ids);
}

void CKRVDialog::SetPickEnabled(bool on) {
    // Switching picking off in the middle of tracking must also drop the candidate, since later
    // mouse moves no longer reach pick mode.
    if (pickEnabled_ && !on && FrontSketch) {
        SketchCurrentScope scope(FrontSketch);
        PickModeCancel();
    }
    pickEnabled_ = on;
}

// OK, Cancel and Help buttons are wired here by their ids; any other button needs its own
// connection from the derived dialog.
void CKRVDialog::AddControl(int id, QWidget* control) {
    SetControl(id, control);
    if (auto* s = qobject_cast<SmartEdit*>(control))
        connect(s, &SmartEdit::valueChanged, this, &CKRVDialog::OnValueChanged);
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        if (id == kIdHelp) connect(b, &QAbstractButton::clicked, this, [this] { OnHelp(); });
        if (id == kIdCancel) connect(b, &QAbstractButton::clicked, this, &CKRVDialog::reject);
        if (id == kIdOk) connect(b, &QAbstractButton::clicked, this, &CKRVDialog::accept);
    }
}

// Climbs from the clicked widget, since a press can land on a child inside a control. Returns the
// id of a control that suspends validation, or 0 for every other one.
int CKRVDialog::ControlIdOf(QWidget* w) const {
    for (QWidget* p = w; p && p != this; p = p->parentWidget())
        for (int id : {kIdCancel, kIdHelp})
            if (Control(id) == p) return id;
    for (QWidget* p = w; p && p != this; p = p->parentWidget())
        for (int id : noValidate_)
            if (Control(id) == p) return id;
    return 0;
}

// On failure *out keeps its value. A null context makes the attempt silent; with one, the user
// gets the message, the field takes the focus and the exchange is marked as refused.
bool CKRVDialog::GetDlgItemNumber(int controlId, float* out, ExchangeContext* context) {
    QWidget* w = Control(controlId);
    char text[40] = "";
    if (auto* e = qobject_cast<QLineEdit*>(w))
        std::snprintf(text, sizeof text, "%s", KrvFromQString(e->text()).c_str());
    double v = 0;
    if (ValueParseText(text, &v)) {
        *out = static_cast<float>(v);
        return true;
    }
    if (context) {
        failedField_ = controlId;
        PortAlert(kProgramTitle, "You must enter a valid number.", 0, 0, false, false);
        if (w) w->setFocus(Qt::OtherFocusReason);
        context->Fail(w);
    }
    return false;
}

void CKRVDialog::EnableDlgItem(int controlId, bool enable) {
    if (QWidget* w = Control(controlId)) w->setEnabled(enable);
}

// The base has no fields, so nothing is refused and both Apply and accept go on.
bool CKRVDialog::DoDataExchange(ExchangeContext*) { return true; }

bool CKRVDialog::Apply(bool save) {
    // Filling a field can emit valueChanged, which comes back here through OnValueChanged. The
    // flag ends that nested call at once and reports success.
    if (applying_) return true;
    applying_ = true;
    ExchangeContext context;
    context.saving = save;
    const bool result = DoDataExchange(&context);
    if (!result && context.failing) context.failing->setFocus(Qt::OtherFocusReason);
    int changed = 0;
    // The engine hears of the change even when a field was refused.
    if (save && apply_) changed = apply_(request_);
    // Cleared before the reload, which would otherwise return at the check above without doing
    // anything. The reload never calls the engine, so it runs at most once, and the returned
    // result remains that of the save.
    applying_ = false;
    if (changed) Apply(false);
    return result;
}

void CKRVDialog::OnValueChanged() {
    // Without an engine callback there is no live update; the values are then saved when the
    // dialog is accepted.
    if (apply_) Apply(true);
}

void CKRVDialog::OnHelp() { DialogOpenHelp(helpItem_); }

void CKRVDialog::OnSketchPick(int pickOut) {
    // What the user has entered is saved first, since the reload after a pick would otherwise
    // overwrite it with the request's older values.
    Apply(true);
    const int changed = pickCallback_ ? pickCallback_(request_, pickOut) : pickOut;
    if (changed) Apply(false);
}

void CKRVDialog::PickAccepted(int out) {
    // A pick can come while a number is half typed. Exchange code can ask SkipValidation and leave
    // such a field unchecked during the save.
    skipValidation_ = true;
    OnSketchPick(out);
    skipValidation_ = false;
}

bool CKRVDialog::RememberPosition(bool store, QPoint* point) {
    // The meta-object names the actual derived class, provided it declares Q_OBJECT, so each such
    // class remembers its own place.
    return DialogPositionMemory(store, point, metaObject()->className());
}

void CKRVDialog::OnInitDialog() {
    // A second call does nothing; otherwise the dialog would link itself into the pick chain
    // again, pointing at itself.
    if (initialised_) return;
    initialised_ = true;
    // Sees the keys and clicks of the controls before they do.
    qApp->installEventFilter(this);
    ensurePolished();
    if (!caption_.isEmpty()) setWindowTitle(caption_);
    // A dialog that set its own size keeps it; one laid out by Qt takes what its layout needs.
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    // The opening size is also the smallest one: a resizable dialog cannot go below it and a
    // dialog with a fixed layout stays at it.
    minTrack_ = size();
    // The anchored layout works with differences from this size, so it must be the size the
    // controls were placed for. With 400 stored here and a new width of 430, a stretched control
    // grows by 30.
    lastClient_ = size();
    applying_ = false;
    MainFramePickActive = false;
    if (pickMode_) {
        nextPickDialog_ = MainFramePickDialog;
        MainFramePickDialog = this;
    }
    if (resizable_ && !layout_.empty()) {
        grip_ = new QSizeGrip(this);
        grip_->resize(grip_->sizeHint());
        grip_->move(width() - grip_->width(), height() - grip_->height());
        setMinimumSize(minTrack_);
    } else if (!layout_.empty()) {
        setFixedSize(minTrack_);
    }
    // Loads the controls directly instead of through Apply(false), and LoadFromRequest follows so
    // that an override can build on the exchanged values.
    ExchangeContext load;
    DoDataExchange(&load);
    LoadFromRequest();
    // Placed once its size is final.
    PlaceDialog(this, [this](bool store, QPoint* p) { return RememberPosition(store, p); });
}

void CKRVDialog::RememberClose() {
    // Writes the position once, and not for a dialog that was never initialised, whose position
    // means nothing.
    if (positionSaved_ || !initialised_) return;
    positionSaved_ = true;
    QPoint p = pos();
    RememberPosition(true, &p);
}

// Values are saved before closing. A refused field gets the focus and the dialog stays open, so
// callers must check result() to learn whether it closed.
void CKRVDialog::accept() {
    ExchangeContext context;
    context.saving = true;
    if (!DoDataExchange(&context)) {
        if (context.failing) context.failing->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

void CKRVDialog::reject() {
    // Half-typed numbers are not the user's answer when leaving.
    skipValidation_ = true;
    QDialog::reject();
}

// Both accept and reject end here. The position is taken while the window is still up, and both
// application filters are removed before the base class hides the dialog and emits finished.
void CKRVDialog::done(int result) {
    RememberClose();
    qApp->removeEventFilter(this);
    PickFilterRemove(this);
    QDialog::done(result);
}

bool CKRVDialog::RunUnattended() {
    PortRecordPrompt({PortRecordedPrompt::Dialog, KrvFromQString(windowTitle()), "", dialogType_, 0,
                      false, false});
    PortDialogAnswer answer = PortNextDialogAnswer();
    // The scripted action works on the initialised dialog before accept reads the controls, so
    // values it enters are saved like typed ones.
    if (answer.act) answer.act(static_cast<QDialog*>(this));
    if (!answer.ok) {
        reject();
        return false;
    }
    accept();
    // A refused field keeps a real dialog open; unattended, it is a cancel.
    if (result() != Accepted) reject();
    return result() == Accepted;
}

bool CKRVDialog::RunForPort(int type, int helpItem) {
    SetDialogType(type);
    SetHelpItem(helpItem);
    return DoModal() == Accepted;
}

int CKRVDialog::DoModal() {
    QMainWindow* main = DialogMainWindow();
    // Without a visible main window the dialog counts as accepted and is never initialised, so the
    // request stays as the caller filled it.
    if (!main || !main->isVisible()) return Accepted;
    OnInitDialog();
    if (PortIsUnattended()) return RunUnattended() ? Accepted : Rejected;
    return RunDialogLoop(this, pickMode_ ? this : nullptr);
}

bool CKRVDialog::eventFilter(QObject* watched, QEvent* event) {
    // Everything aimed at the dialog's controls passes here first: Escape, F1, Cancel and Help
    // mean the user is leaving, so half-typed numbers are not checked.
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // The filter sits on the whole application, so events for other windows are let through
    // untouched.
    if (w != this && !isAncestorOf(w)) return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Decided anew at each key press: Escape turns validation off, and a digit typed
        // afterwards turns it on again.
        skipValidation_ = key == Qt::Key_Escape || key == Qt::Key_F1;
        if (key == Qt::Key_F1) {
            OnHelp();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && w != this) {
        // A left press on OK or an ordinary field gives 0 and turns validation back on, while
        // Cancel, Help and the listed controls turn it off.
        skipValidation_ = ControlIdOf(w) != 0;
    }
    return false;
}

bool CKRVDialog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        skipValidation_ = false;
        // Another picking dialog may have taken over the single filter; becoming active claims it
        // back.
        if (pickMode_ && isVisible() && PickFilterOwner() != this) PickFilterInstall(this);
    }
    return QDialog::event(e);
}

void CKRVDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Resizes before OnInitDialog have no starting size to compare with, so the controls stay
    // where they were placed.
    if (!initialised_ || layout_.empty()) return;
    ApplyAnchoredLayout(this, layout_.data(), &lastClient_, width(), height());
    if (grip_) grip_->move(width() - grip_->width(), height() - grip_->height());
}

void CKRVDialog::mousePressEvent(QMouseEvent* event) {
    // A press arrives here when no control accepted it, which includes presses on plain labels,
    // since those pass them on to the parent.
    if (event->button() == Qt::LeftButton) DialogBeep();
    QDialog::mousePressEvent(event);
}
