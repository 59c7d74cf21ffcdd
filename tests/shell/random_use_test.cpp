// Random use of the whole program: the main window as the program itself starts it, driven from
// a fixed seed by menu commands, tools, clicks, drags and keys in the sketch, answers to its
// dialogs, and saving and reopening. Also what users reach beyond single clicks: windows of many
// sizes (wider and taller than 2 048 pixels), Alt+drag, the scroll bars and the wheel; Undo All
// and Redo All with closing, new documents and page switches typed while they run; long work
// (printing to a file, opening a large document) interrupted the same way; and deep states
// (iterations and their depth, loci, tables with rows added, custom tools made and applied,
// captions with the notation bar, pages added in Document Options). A crash, a sanitizer
// report, an action that does not end or a dialog that will not close fails the run, which then
// prints the seed and the last actions.
//
//   test_random_use <seed> <actions> [seconds allowed per action]
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "platform/qt/port_links.h"
#include "shell/app/child_frame.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/bars/toolbox_bar.h"
#include "shell/dialogs/iterate_dialog.h"
#include "shell/dialogs/krv_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KRV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRV_ASAN 1
#endif
#endif
#ifdef KRV_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// ---- what was done last, printable from a dying process ------------------------------------

constexpr int kRing = 32;
constexpr int kLine = 240;
char gRing[kRing][kLine];
std::atomic<unsigned> gRingNext{0};
unsigned gSeed = 0;
std::atomic<int> gAction{-1};
std::atomic<int64_t> gActionStart{0}; // steady milliseconds; 0 between actions
char gDialogNote[kLine];              // the dialog being answered, for a hang report
bool gVerbose = false;                // KRV_RANDOM_VERBOSE: every action as it is done

void Note(const char* format, ...) {
    const unsigned at = gRingNext.load();
    char* line = gRing[at % kRing];
    int n = std::snprintf(line, kLine, "#%d ", gAction.load());
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + n, kLine - n, format, args);
    va_end(args);
    gRingNext.store(at + 1);
    if (gVerbose) std::fprintf(stderr, "%s\n", line);
}

void Put(const char* s) {
    if (s) (void)!write(2, s, std::strlen(s));
}

void PutNumber(long long v) {
    char buf[24];
    int i = sizeof buf;
    buf[--i] = 0;
    const bool negative = v < 0;
    unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : v;
    do {
        buf[--i] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative) buf[--i] = '-';
    Put(buf + i);
}

// Only write(2) here: it runs from signal handlers and the sanitizers' death callback.
void PrintRing(const char* why) {
    Put("\n== random use failed: ");
    Put(why);
    Put("\n== seed ");
    PutNumber(gSeed);
    Put(", action ");
    PutNumber(gAction.load());
    Put(" (rerun: test_random_use ");
    PutNumber(gSeed);
    Put(" <actions>)\n== last actions, oldest first:\n");
    const unsigned end = gRingNext.load();
    for (unsigned i = end > kRing ? end - kRing : 0; i < end; ++i) {
        Put("   ");
        Put(gRing[i % kRing]);
        Put("\n");
    }
    if (gDialogNote[0]) {
        Put("== dialog last answered: ");
        Put(gDialogNote);
        Put("\n");
    }
}

#ifdef KRV_ASAN
void OnSanitizerDeath() { PrintRing("sanitizer report (above)"); }
#endif

void OnSignal(int sig) {
    PrintRing(sig == SIGABRT ? "abort" : "fatal signal");
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the random source ---------------------------------------------------------------------

std::mt19937 gRandom;
// Not std::uniform_int_distribution: its results may differ between library versions, and a
// seed must replay the same run.
int Pick(int n) { return n <= 1 ? 0 : static_cast<int>(gRandom() % static_cast<unsigned>(n)); }
bool Chance(int percent) { return Pick(100) < percent; }

QString Text(QObject* o) {
    if (auto* w = qobject_cast<QWidget*>(o)) {
        const QString t = w->windowTitle();
        return QString("%1 '%2'").arg(o->metaObject()->className(), t);
    }
    return o->metaObject()->className();
}

QByteArray Local(const QString& s) { return s.toLocal8Bit(); }

// ---- the program under test ----------------------------------------------------------------

struct Run {
    CKrvApp* app = nullptr;
    QString folder; // saved and damaged documents go here
    bool finishing = false;
    int saved = 0;

    CMainFrame* Frame() const { return app->MainFrame(); }
    CKRVView* View() const {
        CMainFrame* f = Frame();
        CBrenmarkDoc* d = f ? f->ActiveDocument() : nullptr;
        return d ? d->GetActiveView() : nullptr;
    }
    QStringList Documents() const {
        QStringList names = QDir(folder).entryList({"*.krv", "*.kr4"}, QDir::Files, QDir::Name);
        // Large documents are opened by one action only, which closes them again.
        names.removeIf([](const QString& name) { return name.startsWith("large"); });
        return names;
    }
};
Run gRun;

// ---- answering dialogs ---------------------------------------------------------------------

// What the next window of a class gets, when an action means to go somewhere (an Iterate that
// maps, a tool that is made): taken before any random answer, and dropped when the action ends.
struct Planned {
    const char* className; // the window's class, or one it inherits
    std::function<void(QWidget*)> act;
};
std::deque<Planned> gPlans;

void Plan(const char* className, std::function<void(QWidget*)> act) {
    gPlans.push_back({className, std::move(act)});
}

// The menu's item whose text starts with prefix, chosen with the keyboard.
void ChooseInMenu(QWidget* w, const char* prefix) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu) return;
    for (QAction* a : menu->actions())
        if (a->isEnabled() && a->text().remove('&').startsWith(prefix)) {
            Note("  menu item '%s'", prefix);
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    Note("  menu without '%s': Escape", prefix);
    QTest::keyClick(menu, Qt::Key_Escape);
}

// Lines a user might type into any field: numbers, nonsense, extremes.
const char* const kTyped[] = {"0",     "1",   "2.5", "-3",      "1e308",  "1e-300",      "abc",
                              "",      "x",   "(",   "100000",  "0.0001", "-0",          "1/0",
                              "2*x+1", "   ", "%",   "Tool #1", "1e400",  "999999999999"};

std::vector<QWidget*> Children(QWidget* dialog) {
    std::vector<QWidget*> out;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->isVisibleTo(dialog) && w->isEnabled()) out.push_back(w);
    return out;
}

QAbstractButton* RoleButton(QWidget* dialog, QDialogButtonBox::ButtonRole role) {
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role && b->isVisible() && b->isEnabled()) return b;
    return nullptr;
}

// One thing a user does inside a dialog.
void Fiddle(QWidget* dialog) {
    // A dialog that picks from the sketch takes clicks in the view.
    if (PickFilterOwner() && Chance(30)) {
        if (CKRVView* v = gRun.View()) {
            QWidget* s = v->viewport();
            const QPoint at(Pick(std::max(1, s->width())), Pick(std::max(1, s->height())));
            Note("  pick click at %d,%d", at.x(), at.y());
            QTest::mouseClick(s, Qt::LeftButton, {}, at);
            return;
        }
    }
    std::vector<QWidget*> kids = Children(dialog);
    if (kids.empty()) return;
    QWidget* w = kids[Pick(static_cast<int>(kids.size()))];
    const QByteArray name = w->metaObject()->className();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly()) return;
        const char* t = kTyped[Pick(std::size(kTyped))];
        Note("  type '%s' into %s", t, name.constData());
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, t);
        if (Chance(30)) QTest::keyClick(e, Qt::Key_Return);
    } else if (auto* sp = qobject_cast<QAbstractSpinBox*>(w)) {
        Note("  step %s", name.constData());
        sp->stepBy(Pick(21) - 10);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->count() == 0) return;
        const int i = Pick(c->count());
        Note("  choose item %d of %s", i, name.constData());
        c->setCurrentIndex(i);
        Q_EMIT c->activated(i);
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
        const int i = Pick(t->count());
        Note("  page %d of %s", i, name.constData());
        t->setCurrentIndex(i);
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        QAbstractItemModel* m = v->model();
        if (!m || m->rowCount(v->rootIndex()) == 0) return;
        const QModelIndex i = m->index(Pick(m->rowCount(v->rootIndex())), 0, v->rootIndex());
        Note("  row %d of %s", i.row(), name.constData());
        v->setCurrentIndex(i);
        if (Chance(20)) Q_EMIT v->doubleClicked(i);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        Note("  type into %s", name.constData());
        QTest::keyClicks(p, kTyped[Pick(std::size(kTyped))]);
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        Note("  type into %s", name.constData());
        QTest::keyClicks(te, kTyped[Pick(std::size(kTyped))]);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // OK and Cancel are how a dialog ends; here the other buttons.
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (box->buttons().contains(b)) return;
        Note("  click %s '%s'", name.constData(), Local(b->text().remove('&')).constData());
        b->click();
    }
}

QString SavePath(QFileDialog* f) {
    QString suffix = f->defaultSuffix().isEmpty() ? QString("krv") : f->defaultSuffix();
    if (Chance(15)) suffix = "kr4";
    return QDir(gRun.folder).filePath(QString("saved%1.%2").arg(++gRun.saved).arg(suffix));
}

// Dialogs laid out without a button box end with their own buttons, as a user ends them.
QAbstractButton* NamedButton(QWidget* dialog, const char* text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && b->text().remove('&') == text) return b;
    return nullptr;
}

// Typed into the name field and confirmed, as a user does.
void TypeFileName(QFileDialog* f, const QString& path) {
    Note("  file dialog: %s", Local(QFileInfo(path).fileName()).constData());
    if (auto* edit = f->findChild<QLineEdit*>("fileNameEdit")) {
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        f->selectFile(path);
        static_cast<QDialog*>(f)->accept(); // protected in QFileDialog
    }
}

void Answer(QWidget* w, bool ok) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        QList<QAbstractButton*> buttons = box->buttons();
        QAbstractButton* b = nullptr;
        if (gRun.finishing) {
            // Closing at the end: nothing is saved.
            for (QAbstractButton* c : buttons)
                if (box->buttonRole(c) == QMessageBox::DestructiveRole ||
                    box->buttonRole(c) == QMessageBox::NoRole)
                    b = c;
        }
        if (!b && !buttons.isEmpty()) b = buttons[Pick(buttons.size())];
        if (b) {
            Note("  alert '%s': %s", Local(box->text().left(60)).constData(),
                 Local(b->text().remove('&')).constData());
            b->click();
        } else {
            box->reject();
        }
        return;
    }
    if (auto* f = qobject_cast<QFileDialog*>(w)) {
        if (ok && !gRun.finishing) {
            QString path;
            if (f->acceptMode() == QFileDialog::AcceptSave) {
                path = SavePath(f);
            } else {
                const QStringList docs = gRun.Documents();
                if (!docs.isEmpty()) path = QDir(gRun.folder).filePath(docs[Pick(docs.size())]);
            }
            if (!path.isEmpty()) {
                TypeFileName(f, path);
                return;
            }
        }
        Note("  file dialog cancelled");
        f->reject();
        return;
    }
    auto* d = qobject_cast<QDialog*>(w);
    if (!d) {
        Note("  close %s", Local(Text(w)).constData());
        w->close();
        return;
    }
    QAbstractButton* b =
        RoleButton(d, ok ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
    if (!b) b = NamedButton(d, ok ? "OK" : "Cancel");
    Note("  %s %s", ok ? "OK" : "Cancel", Local(Text(d)).constData());
    if (b)
        b->click();
    else // the keys a user has for it
        QTest::keyClick(d, ok ? Qt::Key_Return : Qt::Key_Escape);
}

// Printing dialogs are only answered: a page scale typed into the preview multiplies the pages
// it draws, which then takes minutes without being wrong.
bool Fiddled(QWidget* w) {
    const QByteArray name = w->metaObject()->className();
    return !qobject_cast<QMessageBox*>(w) && !qobject_cast<QFileDialog*>(w) &&
           !name.startsWith("QPrint") && !name.startsWith("QPageSetup") &&
           !w->inherits("CKrvPreview");
}

// Every few milliseconds, also inside the loops of modal dialogs and menus: the window that
// waits for the user gets a few random inputs and is then answered. The inputs are queued, so a
// dialog they open runs its loop outside this timer, which keeps firing to answer it.
struct Closer {
    QPointer<QWidget> current;
    int ticks = 0;
    int steps = 0;
    bool queued = false;

    static QWidget* Waiting() {
        if (QWidget* p = QApplication::activePopupWidget()) return p;
        if (QWidget* m = QApplication::activeModalWidget()) return m;
        // Dialogs that pick from the sketch run without modality.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w->isVisible()) return w;
        return nullptr;
    }

    void Tick() {
        QWidget* w = Waiting();
        if (!w) return;
        if (w != current) {
            current = w;
            ticks = 0;
            steps = Pick(6);
            std::snprintf(gDialogNote, sizeof gDialogNote, "%s",
                          Local(Text(w)).left(kLine - 1).constData());
        }
        ++ticks;
        if (queued) return;
        // Past this it does not close: reported, as a user would be stuck too.
        if (ticks > 400) {
            PrintRing("a window waiting for the user cannot be closed");
            _exit(3);
        }
        queued = true;
        QTimer::singleShot(0, qApp, [this, p = QPointer<QWidget>(w)] {
            queued = false;
            if (p) Act(p);
        });
    }

    void Act(QWidget* w) {
        if (!w->isVisible()) return;
        if (!gPlans.empty() && !gRun.finishing && w->inherits(gPlans.front().className)) {
            const Planned plan = gPlans.front();
            gPlans.pop_front();
            Note("  planned answer to %s", Local(Text(w)).constData());
            plan.act(w);
            return;
        }
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            if (ticks > 20 || gRun.finishing || Chance(25)) {
                Note("  menu: Escape");
                QTest::keyClick(menu, Qt::Key_Escape);
                if (ticks > 40) menu->hide();
                return;
            }
            const int n = Pick(8);
            Note("  menu: %d down, Return", n);
            for (int i = 0; i < n; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        if (ticks > 60) {
            // Refused answers (a wrong value alerts and keeps the dialog): give up.
            Note("  force close %s", Local(Text(w)).constData());
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
            if (ticks > 80) w->hide();
            return;
        }
        if (ticks > 30 || gRun.finishing) {
            Answer(w, false);
            return;
        }
        if (steps > 0 && Fiddled(w)) {
            --steps;
            Fiddle(w);
            return;
        }
        Answer(w, Chance(65));
    }
};
Closer gCloser;

// ---- the actions ---------------------------------------------------------------------------

QPoint RandomPoint(QWidget* w) {
    return QPoint(Pick(std::max(1, w->width())), Pick(std::max(1, w->height())));
}

void SendMove(QWidget* s, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    // Offscreen, a move only arrives as an event sent to the widget.
    QMouseEvent e(QEvent::MouseMove, QPointF(at), s->mapToGlobal(QPointF(at)), Qt::NoButton,
                  buttons, mods);
    QApplication::sendEvent(s, &e);
}

Qt::KeyboardModifiers RandomModifiers() {
    const int r = Pick(10);
    return r == 0 ? Qt::ShiftModifier : r == 1 ? Qt::ControlModifier : Qt::NoModifier;
}

bool Excluded(QAction* a) {
    const QString t = a->text().remove('&');
    // Leaving the program ends the run; it is done once at the end.
    return t.startsWith("Quit") || t.startsWith("Exit");
}

void MenuCommand() {
    CMainFrame* f = gRun.Frame();
    std::vector<QMenu*> tops;
    for (QAction* a : f->menuBar()->actions())
        if (a->menu() && a->isVisible() && a->isEnabled()) tops.push_back(a->menu());
    if (tops.empty()) return;
    // Down the menus as a user opens them: each shows (and so refreshes) before it is read.
    std::vector<QMenu*> chain{tops[Pick(static_cast<int>(tops.size()))]};
    QAction* chosen = nullptr;
    QString path = chain.back()->title().remove('&');
    Note("menu %s opened", Local(path).constData());
    while (!chosen) {
        QMenu* m = chain.back();
        Q_EMIT m->aboutToShow();
        std::vector<QAction*> items;
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled() && !Excluded(a))
                items.push_back(a);
        if (items.empty() || chain.size() > 4) break;
        QAction* a = items[Pick(static_cast<int>(items.size()))];
        path += " > " + a->text().remove('&');
        if (a->menu())
            chain.push_back(a->menu());
        else
            chosen = a;
    }
    Note("menu %s", Local(path).constData());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        Q_EMIT(*it)->aboutToHide();
    if (chosen) chosen->trigger();
}

void ToolClick() {
    CToolboxBar* bar = gRun.Frame()->Toolbox();
    std::vector<QToolButton*> buttons;
    for (int i = 1; QToolButton* b = bar->Button(i); ++i)
        if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
    if (buttons.empty()) return;
    const int i = Pick(static_cast<int>(buttons.size()));
    QToolButton* b = buttons[i];
    if (Chance(25)) {
        // Pressed and held: the group's pop-out, left on a random cell.
        Note("tool %d held", i + 1);
        QTest::mousePress(b, Qt::LeftButton);
        bar->OpenPopout();
        if (QPointer<CToolPopoutWnd> pop = bar->Popout()) {
            const QPoint at = pop->CellOrigin(Pick(4)) + QPoint(4, 4);
            QTest::mouseMove(pop, at);
            if (pop) QTest::mouseRelease(pop, Qt::LeftButton, {}, at);
        } else {
            QTest::mouseRelease(b, Qt::LeftButton);
        }
        return;
    }
    Note("tool %d click", i + 1);
    QTest::mouseClick(b, Qt::LeftButton);
}

void SketchClick() {
    CKRVView* v = gRun.View();
    if (!v) return;
    QPointer<QWidget> s = v->viewport();
    const QPoint at = RandomPoint(s);
    const Qt::KeyboardModifiers mods = RandomModifiers();
    const bool twice = Chance(10);
    Note("%s at %d,%d mods %d", twice ? "double click" : "click", at.x(), at.y(), int(mods));
    SendMove(s, at, Qt::NoButton, mods);
    if (twice)
        QTest::mouseDClick(s, Qt::LeftButton, mods, at);
    else
        QTest::mouseClick(s, Qt::LeftButton, mods, at);
}

void SketchDrag() {
    CKRVView* v = gRun.View();
    if (!v) return;
    QPointer<QWidget> s = v->viewport();
    QPoint at = RandomPoint(s);
    const QPoint to = RandomPoint(s);
    const Qt::KeyboardModifiers mods = RandomModifiers();
    Note("drag %d,%d -> %d,%d mods %d", at.x(), at.y(), to.x(), to.y(), int(mods));
    QTest::mousePress(s, Qt::LeftButton, mods, at);
    const int steps = 1 + Pick(6);
    for (int i = 1; i <= steps && s; ++i) {
        const QPoint p = at + (to - at) * i / steps;
        SendMove(s, p, Qt::LeftButton, mods);
        if (Chance(20)) QTest::qWait(Pick(40));
    }
    if (s) QTest::mouseRelease(s, Qt::LeftButton, mods, to);
}

void SketchContextMenu() {
    CKRVView* v = gRun.View();
    if (!v) return;
    QWidget* s = v->viewport();
    const QPoint at = RandomPoint(s);
    Note("context menu at %d,%d", at.x(), at.y());
    QTest::mouseClick(s, Qt::RightButton, {}, at);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, s->mapToGlobal(at));
    QApplication::sendEvent(s, &e);
}

void Key() {
    static const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* name;
    } keys[] = {
        {Qt::Key_Escape, {}, "Escape"},
        {Qt::Key_Delete, {}, "Delete"},
        {Qt::Key_Backspace, {}, "Backspace"},
        {Qt::Key_Left, {}, "Left"},
        {Qt::Key_Right, {}, "Right"},
        {Qt::Key_Up, {}, "Up"},
        {Qt::Key_Down, Qt::AltModifier, "Alt+Down"},
        {Qt::Key_Tab, {}, "Tab"},
        {Qt::Key_Return, {}, "Return"},
        {Qt::Key_A, {}, "a"},
        {Qt::Key_1, {}, "1"},
        {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
        {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
        {Qt::Key_L, Qt::ControlModifier, "Ctrl+L"},
        {Qt::Key_Less, Qt::AltModifier, "Alt+<"},
        {Qt::Key_Greater, Qt::AltModifier, "Alt+>"},
        {Qt::Key_F1, {}, "F1"},
        {Qt::Key_Plus, {}, "+"},
        {Qt::Key_Minus, {}, "-"},
    };
    const auto& k = keys[Pick(std::size(keys))];
    CKRVView* v = gRun.View();
    QWidget* target = QApplication::focusWidget();
    if (!target) target = v ? static_cast<QWidget*>(v->viewport()) : gRun.Frame();
    Note("key %s to %s", k.name, target->metaObject()->className());
    QTest::keyClick(target, k.key, k.mods);
}

void OtherBarClick() {
    // The other bars the frame shows: Script View, Text Palette, motion controls.
    std::vector<QWidget*> widgets;
    for (QToolBar* bar : gRun.Frame()->findChildren<QToolBar*>()) {
        if (bar == gRun.Frame()->Toolbox() || !bar->isVisible()) continue;
        for (QWidget* w : bar->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() &&
                (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                 qobject_cast<QAbstractItemView*>(w)))
                widgets.push_back(w);
    }
    if (widgets.empty()) return;
    QWidget* w = widgets[Pick(static_cast<int>(widgets.size()))];
    Note("bar widget %s", w->metaObject()->className());
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->count() == 0) return;
        const int i = Pick(c->count());
        c->setCurrentIndex(i);
        Q_EMIT c->activated(i);
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        QWidget* s = v->viewport();
        const QPoint at = RandomPoint(s);
        if (Chance(30))
            QTest::mouseDClick(s, Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(s, Chance(20) ? Qt::RightButton : Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(w, Qt::LeftButton);
    }
}

QAction* FileItem(const char* prefix) {
    for (QAction* top : gRun.Frame()->menuBar()->actions())
        if (QMenu* m = top->menu()) {
            Q_EMIT m->aboutToShow();
            for (QAction* a : m->actions())
                if (a->text().remove('&').startsWith(prefix) && a->isEnabled()) return a;
        }
    return nullptr;
}

void SaveOrOpen() {
    const int r = Pick(4);
    if (r == 3) {
        // A damaged copy of something saved: opening it must only say so.
        const QStringList docs = gRun.Documents();
        if (docs.isEmpty()) return;
        QFile in(QDir(gRun.folder).filePath(docs[Pick(docs.size())]));
        if (!in.open(QIODevice::ReadOnly)) return;
        QByteArray bytes = in.readAll();
        if (bytes.isEmpty()) return;
        if (Chance(50))
            bytes.truncate(Pick(bytes.size()));
        else
            for (int i = 0, n = 1 + Pick(8); i < n; ++i)
                bytes[Pick(bytes.size())] = char(Pick(256));
        const QString name = QString("damaged%1.krv").arg(++gRun.saved);
        QFile out(QDir(gRun.folder).filePath(name));
        if (out.open(QIODevice::WriteOnly)) out.write(bytes);
        Note("made %s of %s", Local(name).constData(), Local(in.fileName()).constData());
        return;
    }
    const char* item = r == 0 ? "Save As" : r == 1 ? "Save" : "Open";
    QAction* a = FileItem(item);
    Note("file %s", item);
    if (a) a->trigger();
}

void Switch() {
    QMdiArea* mdi = gRun.Frame()->mdiArea();
    Note("next window");
    mdi->activateNextSubWindow();
}

void Wait() {
    const int ms = Pick(300);
    Note("wait %d ms", ms);
    QTest::qWait(ms);
}

// ---- windows, scrolling and zoom -----------------------------------------------------------

QMdiSubWindow* ActiveWindow() {
    QMdiArea* mdi = gRun.Frame()->mdiArea();
    QMdiSubWindow* w = mdi->activeSubWindow();
    return w ? w : mdi->currentSubWindow();
}

// Screens users have: small ones, ordinary ones, and wider or taller than 2 048 pixels, where
// the back buffer is painted in many tiles.
int WindowExtent() {
    static const int sizes[] = {240, 480, 800, 1366, 2047, 2048, 2049, 2560, 3000, 3840, 4000};
    return Chance(60) ? sizes[Pick(std::size(sizes))] : 160 + Pick(3841);
}

void ResizeWindow() {
    CMainFrame* f = gRun.Frame();
    const int w = WindowExtent(), h = Chance(50) ? WindowExtent() : 300 + Pick(900);
    Note("window %dx%d", w, h);
    f->showNormal();
    f->resize(w, h);
    if (QMdiSubWindow* sub = ActiveWindow()) {
        const int r = Pick(3);
        Note("  document window %s", r == 0 ? "maximised" : r == 1 ? "normal" : "resized");
        if (r == 0) {
            sub->showMaximized();
        } else if (r == 1) {
            sub->showNormal();
        } else {
            sub->showNormal();
            sub->resize(WindowExtent(), WindowExtent());
        }
    }
}

// Alt and a drag scroll the sketch, a few pixels or far.
void AltDrag() {
    CKRVView* v = gRun.View();
    if (!v) return;
    QPointer<QWidget> s = v->viewport();
    const QPoint at = RandomPoint(s);
    const int reach = Chance(50) ? 8 : 400;
    const QPoint by(Pick(2 * reach + 1) - reach, Pick(2 * reach + 1) - reach);
    Note("alt drag %d,%d by %d,%d", at.x(), at.y(), by.x(), by.y());
    QTest::mousePress(s, Qt::LeftButton, Qt::AltModifier, at);
    const int steps = 1 + Pick(5);
    for (int i = 1; i <= steps && s; ++i)
        SendMove(s, at + by * i / steps, Qt::LeftButton, Qt::AltModifier);
    if (s) QTest::mouseRelease(s, Qt::LeftButton, Qt::AltModifier, at + by);
}

void ScrollBars() {
    CKRVView* v = gRun.View();
    if (!v) return;
    QPointer<QScrollBar> bar = Chance(50) ? v->horizontalScrollBar() : v->verticalScrollBar();
    const bool across = bar->orientation() == Qt::Horizontal;
    const int r = Pick(4);
    if (r == 0) {
        static const QAbstractSlider::SliderAction steps[] = {
            QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
            QAbstractSlider::SliderPageStepAdd,   QAbstractSlider::SliderPageStepSub,
            QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
        const int i = Pick(std::size(steps));
        Note("scroll bar %s: step %d, %d times", across ? "across" : "down", i, 1 + i % 3);
        for (int k = 0; k <= i % 3 && bar; ++k)
            bar->triggerAction(steps[i]);
    } else if (r == 1 && bar->isVisible()) {
        // Clicks on the bar: its arrows, the track, the thumb.
        const QPoint at = RandomPoint(bar);
        Note("scroll bar %s clicked at %d,%d", across ? "across" : "down", at.x(), at.y());
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    } else if (r == 2 && bar->isVisible()) {
        const QPoint at = RandomPoint(bar), to = RandomPoint(bar);
        Note("scroll bar %s dragged %d,%d -> %d,%d", across ? "across" : "down", at.x(), at.y(),
             to.x(), to.y());
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        if (bar) SendMove(bar, to, Qt::LeftButton, {});
        if (bar) QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    } else {
        const int value = bar->minimum() + Pick(std::max(1, bar->maximum() - bar->minimum() + 1));
        Note("scroll bar %s set to %d", across ? "across" : "down", value);
        bar->setValue(value);
    }
}

// The wheel: with Ctrl it zooms about the pointer, without it steps through the tools.
void Wheel() {
    CKRVView* v = gRun.View();
    if (!v) return;
    QWidget* s = v->viewport();
    const QPoint at = RandomPoint(s);
    const bool zoom = Chance(70);
    const int delta = (Chance(50) ? 1 : -1) * (Chance(70) ? 120 * (1 + Pick(4)) : 1 + Pick(60));
    Note("wheel %d at %d,%d%s", delta, at.x(), at.y(), zoom ? " with Ctrl" : "");
    QWheelEvent e(QPointF(at), s->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, zoom ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(s, &e);
}

// ---- commands by name, pages, documents ----------------------------------------------------

QAction* FindCommand(QMenu* menu, const QString& prefix, int depth) {
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        if (a->menu()) {
            if (depth < 3)
                if (QAction* found = FindCommand(a->menu(), prefix, depth + 1)) return found;
            continue;
        }
        if (a->isEnabled() && !Excluded(a) && a->text().remove('&').startsWith(prefix)) return a;
    }
    return nullptr;
}

// A menu command by the start of its text, when it is there and enabled, as the menus show it.
bool Command(const char* prefix) {
    for (QAction* top : gRun.Frame()->menuBar()->actions())
        if (top->menu())
            if (QAction* a = FindCommand(top->menu(), prefix, 0)) {
                Note("command %s", Local(a->text().remove('&')).constData());
                Q_EMIT top->menu()->aboutToHide();
                a->trigger();
                return true;
            }
    Note("command %s: not there", prefix);
    return false;
}

void PageSwitch() {
    auto* frame = qobject_cast<CChildFrame*>(ActiveWindow());
    if (!frame) return;
    QPointer<CPageTabCtrl> tabs = frame->Splitter()->Tabs();
    if (tabs->count() < 2) return;
    const int i = Pick(tabs->count());
    if (tabs->isVisible() && Chance(60)) {
        Note("page tab %d clicked", i);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    } else {
        Note("page tab %d chosen", i);
        tabs->setCurrentIndex(i);
    }
}

void CloseWindow() {
    Note("close window (Ctrl+W)");
    QTest::keyClick(gRun.Frame(), Qt::Key_W, Qt::ControlModifier);
}

// ---- building what users build -------------------------------------------------------------

// The toolbox button whose tip starts with prefix.
QToolButton* ToolButton(const char* prefix) {
    CToolboxBar* bar = gRun.Frame()->Toolbox();
    for (int i = 1; QToolButton* b = bar->Button(i); ++i)
        if (b->isVisible() && b->isEnabled() && b->toolTip().contains(prefix)) return b;
    return nullptr;
}

bool UseTool(const char* prefix) {
    QToolButton* b = ToolButton(prefix);
    Note("tool '%s'%s", prefix, b ? "" : ": not there");
    if (b) QTest::mouseClick(b, Qt::LeftButton);
    return b != nullptr;
}

// Where a scene is built: inside the visible area, away from its edges.
QPoint Spot(QWidget* s, int margin = 40) {
    const int w = std::max(1, s->width() - 2 * margin), h = std::max(1, s->height() - 2 * margin);
    return QPoint(margin + Pick(w), margin + Pick(h));
}

void ClickIn(QWidget* s, QPoint at, Qt::KeyboardModifiers mods = {}) {
    Note("  click %d,%d%s", at.x(), at.y(), mods & Qt::ShiftModifier ? " with Shift" : "");
    SendMove(s, at, Qt::NoButton, mods);
    QTest::mouseClick(s, Qt::LeftButton, mods, at);
}

void DragIn(QWidget* s, QPoint from, QPoint to) {
    Note("  drag %d,%d -> %d,%d", from.x(), from.y(), to.x(), to.y());
    QTest::mousePress(s, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        SendMove(s, from + (to - from) * i / 4, Qt::LeftButton, {});
    QTest::mouseRelease(s, Qt::LeftButton, {}, to);
}

// The selection made of the objects at the given places, with the arrow.
bool Select(std::initializer_list<QPoint> at) {
    CKRVView* v = gRun.View();
    if (!v || !UseTool("Arrow")) return false;
    QWidget* s = v->viewport();
    QTest::keyClick(s, Qt::Key_Escape);
    bool first = true;
    for (QPoint p : at) {
        ClickIn(s, p, first ? Qt::NoModifier : Qt::ShiftModifier);
        first = false;
    }
    return true;
}

// Points made with the point tool; the view they are in.
QWidget* Points(std::initializer_list<QPoint> at) {
    CKRVView* v = gRun.View();
    if (!v || !UseTool("Point")) return nullptr;
    QWidget* s = v->viewport();
    for (QPoint p : at)
        ClickIn(s, p);
    return s;
}

// Many quick steps (one point each), so that Undo All and Redo All run for seconds.
void PointBurst() {
    CKRVView* v = gRun.View();
    if (!v || !UseTool("Point")) return;
    QPointer<QWidget> s = v->viewport();
    const int n = 10 + Pick(35);
    Note("%d points", n);
    for (int i = 0; i < n && s; ++i)
        QTest::mouseClick(s, Qt::LeftButton, {}, Spot(s, 10));
}

// Two points, their segment and its midpoint: A, B and M in device pixels.
bool SegmentAndMidpoint(QPoint* a, QPoint* b, QPoint* m) {
    CKRVView* v = gRun.View();
    if (!v) return false;
    QWidget* s = v->viewport();
    *a = Spot(s);
    *b = Spot(s);
    if ((*a - *b).manhattanLength() < 40) *b = *a + QPoint(60, 30);
    *m = (*a + *b) / 2;
    if (!Points({*a, *b}) || !Select({*a, *b}) || !Command("Segment")) return false;
    return Command("Midpoint");
}

// An iteration, mapped by picking its image in the sketch, then made deeper or shallower with
// the keys.
void BuildIteration() {
    QPoint a, b, m;
    Note("build an iteration");
    if (!SegmentAndMidpoint(&a, &b, &m) || !Select({a})) return;
    const int deeper = Pick(6);
    Plan("CIterateDialog", [m, deeper](QWidget* w) {
        auto* d = static_cast<CIterateDialog*>(w);
        if (CKRVView* v = gRun.View()) ClickIn(v->viewport(), m);
        for (int i = 0; i < deeper; ++i)
            QTest::keyClick(d->Table(), i % 4 == 3 ? Qt::Key_Minus : Qt::Key_Plus);
        Note("  Iterate, %d depth keys", deeper);
        if (d->IterateButton()->isEnabled())
            d->IterateButton()->click();
        else
            d->reject();
    });
    if (!Command("Iterate")) return;
    CKRVView* v = gRun.View();
    if (!v) return;
    // The new iterated images are selected: their depth follows the keys.
    for (int i = 0, n = Pick(8); i < n; ++i) {
        const bool more = Chance(60);
        Note("  depth %s", more ? "+" : "-");
        QTest::keyClick(v->viewport(), more ? Qt::Key_Plus : Qt::Key_Minus);
    }
}

// A locus: a point on a circle drives the midpoint of its segment to a free point.
void BuildLocus() {
    CKRVView* v = gRun.View();
    if (!v) return;
    Note("build a locus");
    QWidget* s = v->viewport();
    const QPoint c = Spot(s, 120);
    const int r = 30 + Pick(80);
    if (!UseTool("Compass")) return;
    DragIn(s, c, c + QPoint(r, 0));
    const QPoint on = c - QPoint(r, 0), free = Spot(s);
    const QPoint m = (on + free) / 2;
    if (!Points({on, free}) || !Select({on, free}) || !Command("Segment") || !Command("Midpoint"))
        return;
    if (Select({on, m})) Command("Locus");
}

// A measure, its table, rows added.
void BuildTable() {
    QPoint a, b, m;
    Note("build a table");
    if (!SegmentAndMidpoint(&a, &b, &m) || !Select({a, b})) return;
    if (!Command("Distance") || !Command("Tabulate")) return;
    for (int i = 0, n = 1 + Pick(3); i < n; ++i) {
        Plan("QDialog", [](QWidget* w) {
            for (int k = 0, f = Pick(3); k < f; ++k)
                Fiddle(w);
            Answer(w, Chance(85));
        });
        if (!Command("Add Table Data")) break;
    }
}

// A custom tool made of what is selected, then applied by clicking in the sketch.
void BuildCustomTool() {
    CKRVView* v = gRun.View();
    QToolButton* b = ToolButton("Custom");
    if (!v || !b) return;
    Note("make a custom tool");
    QPoint a, c, m;
    if (!SegmentAndMidpoint(&a, &c, &m)) return;
    QTest::keyClick(v->viewport(), Qt::Key_A, Qt::ControlModifier);
    Plan("QMenu", [](QWidget* w) { ChooseInMenu(w, "Create New Tool"); });
    Plan("QDialog", [](QWidget* w) {
        if (Chance(30)) Fiddle(w);
        Answer(w, Chance(90));
    });
    QTest::mouseClick(b, Qt::LeftButton);
    gPlans.clear();
    // The tool is the last of the menu: chosen and applied.
    if (!(b = ToolButton("Custom"))) return;
    Plan("QMenu", [](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        QAction* last = nullptr;
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (a->isEnabled() && !a->isSeparator() && !a->menu()) last = a;
        if (last) {
            Note("  menu item '%s'", Local(last->text().remove('&')).constData());
            menu->setActiveAction(last);
            QTest::keyClick(menu, Qt::Key_Return);
        } else if (menu) {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    QTest::mouseClick(b, Qt::LeftButton);
    gPlans.clear();
    if (!(v = gRun.View())) return;
    QPointer<QWidget> s = v->viewport();
    for (int i = 0, n = 1 + Pick(5); i < n && s; ++i)
        ClickIn(s, Spot(s));
}

// A caption typed with the text tool, its notation bar used as it edits.
void EditCaption() {
    CKRVView* v = gRun.View();
    if (!v || !UseTool("Text")) return;
    Note("edit a caption");
    QPointer<QWidget> s = v->viewport();
    const QPoint at = Spot(s);
    if (Chance(50))
        ClickIn(s, at);
    else
        DragIn(s, at, at + QPoint(40 + Pick(200), 20 + Pick(60)));
    for (int i = 0, n = 1 + Pick(6); i < n && s; ++i) {
        if (Chance(50)) {
            const char* t = kTyped[Pick(std::size(kTyped))];
            Note("  type '%s'", t);
            QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : s.data(),
                             t);
        } else if (QToolBar* bar = gRun.Frame()->findChild<QToolBar*>("NotationBar");
                   bar && bar->isVisible()) {
            std::vector<QAbstractButton*> buttons;
            for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
            if (buttons.empty()) continue;
            QAbstractButton* b = buttons[Pick(int(buttons.size()))];
            Note("  notation bar '%s'", Local(b->toolTip().left(40)).constData());
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            OtherBarClick();
        }
    }
    if (Chance(50) && s) ClickIn(s, Spot(s));
}

// Pages added (blank or duplicated), and then what else the dialog offers, in Document Options.
void DocumentOptions() {
    Note("document options");
    Plan("QDialog", [](QWidget* w) {
        for (int k = 0, n = 1 + Pick(3); k < n; ++k)
            if (QAbstractButton* add = NamedButton(w, "Add Page")) {
                const bool blank = Chance(50);
                Plan("QMenu", [blank](QWidget* m) { ChooseInMenu(m, blank ? "Blank" : "Dup"); });
                Note("  click 'Add Page'");
                add->click();
            }
        for (int k = 0, f = Pick(4); k < f && w->isVisible(); ++k)
            Fiddle(w);
        if (w->isVisible()) Answer(w, Chance(85));
    });
    Command("Document Options");
    gPlans.clear();
}

// A deep state, built in one go.
void Build() {
    if (!gRun.View()) return;
    switch (Pick(6)) {
    case 0:
        BuildIteration();
        break;
    case 1:
        BuildLocus();
        break;
    case 2:
        BuildTable();
        break;
    case 3:
        BuildCustomTool();
        break;
    case 4:
        EditCaption();
        break;
    default:
        DocumentOptions();
        break;
    }
}

// ---- work that lets events through, and what a user does meanwhile ------------------------

// Something a user does while long work goes on: only input, as a user has no other way in
// (the program's own calls would pass by what holds input back while the work runs).
void Interfere() {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        Note("  (a modal window has the input)");
        return;
    }
    CMainFrame* f = gRun.Frame();
    CKRVView* v = gRun.View();
    QWidget* sketch = v ? v->viewport() : static_cast<QWidget*>(f);
    static const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* name;
    } keys[] = {
        {Qt::Key_W, Qt::ControlModifier, "Ctrl+W"},
        {Qt::Key_W, Qt::ControlModifier, "Ctrl+W"},
        {Qt::Key_N, Qt::ControlModifier, "Ctrl+N"},
        {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab"},
        {Qt::Key_O, Qt::ControlModifier, "Ctrl+O"},
        {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
        {Qt::Key_Delete, {}, "Delete"},
        {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
        {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
        {Qt::Key_Escape, {}, "Escape"},
    };
    const int r = Pick(int(std::size(keys)) + 3);
    if (r < int(std::size(keys))) {
        Note("  key %s", keys[r].name);
        QTest::keyClick(sketch, keys[r].key, keys[r].mods);
    } else if (r == int(std::size(keys))) {
        SketchClick();
    } else if (r == int(std::size(keys)) + 1) {
        // A page tab clicked, when the document shows its tabs.
        auto* frame = qobject_cast<CChildFrame*>(ActiveWindow());
        CPageTabCtrl* tabs = frame ? frame->Splitter()->Tabs() : nullptr;
        if (!tabs || !tabs->isVisible() || tabs->count() < 2) return;
        const int i = Pick(tabs->count());
        Note("  page tab %d clicked", i);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    } else {
        // A menu of the bar opened with the mouse; the closer chooses in it.
        QMenuBar* bar = f->menuBar();
        const QList<QAction*> tops = bar->actions();
        if (tops.isEmpty()) return;
        QAction* top = tops[Pick(tops.size())];
        Note("  menu bar '%s' clicked", Local(top->text().remove('&')).constData());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    }
}

// Interference after a pause, from a timer: it arrives inside whatever loop runs then.
void InterfereSoon() {
    const int ms = Pick(600);
    const int action = gAction.load();
    Note("  interference in %d ms", ms);
    // Its own random source: when it comes depends on the machine's speed, what the run does
    // next must not.
    QTimer::singleShot(ms, qApp, [action, seed = unsigned(gRandom())] {
        if (gRun.finishing || !gRun.Frame()) return;
        Note("  interference (from #%d)", action);
        const std::mt19937 kept = gRandom;
        gRandom.seed(seed);
        Interfere();
        gRandom = kept;
    });
}

void HoldShift(bool down) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : gRun.Frame();
    if (down)
        QTest::keyPress(to, Qt::Key_Shift, Qt::ShiftModifier);
    else
        QTest::keyRelease(to, Qt::Key_Shift, Qt::NoModifier);
}

// Undo All or Redo All, with Shift held, from the Edit menu or the keys, and something else
// done while it runs.
void UndoAll() {
    if (!gRun.View()) return;
    if (Chance(40)) PointBurst();
    const bool redo = Chance(35);
    if (Chance(85)) InterfereSoon();
    HoldShift(true);
    QTest::qWait(30); // the idle pass reads Shift and the menus show their All commands
    if (Chance(50)) {
        Command(redo ? "Redo All" : "Undo All");
    } else {
        Note("key %s", redo ? "Ctrl+Shift+R" : "Ctrl+Shift+Z");
        QTest::keyClick(gRun.Frame(), redo ? Qt::Key_R : Qt::Key_Z,
                        Qt::ControlModifier | Qt::ShiftModifier);
    }
    HoldShift(false);
}

int SketchObjects() {
    int objects = 0;
    if (CBrenmarkDoc* d = gRun.Frame()->ActiveDocument())
        if (SketchRecord* sketch = d->GetActiveSketch())
            for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
                ++objects;
    return objects;
}

// Long work: printing to a file, opening the largest saved document, saving a large one.
void LongWork() {
    const int r = Pick(3);
    if (Chance(80)) InterfereSoon();
    if (r == 0) {
        // To a PDF file of the run's folder.
        const QString path = QDir(gRun.folder).filePath(QString("print%1.pdf").arg(++gRun.saved));
        Plan("QPrintDialog", [path](QWidget* w) {
            for (QLineEdit* e : w->findChildren<QLineEdit*>())
                if (e->objectName() == "filename" || e->text().startsWith('/')) e->setText(path);
            Note("  print to %s", Local(QFileInfo(path).fileName()).constData());
            Answer(w, true);
        });
        Command("Print...");
    } else if (r == 1) {
        QString largest;
        qint64 size = -1;
        for (const QString& name : QDir(gRun.folder).entryList({"large*"}, QDir::Files)) {
            const QFileInfo info(QDir(gRun.folder).filePath(name));
            if (info.size() > size) size = info.size(), largest = info.filePath();
        }
        if (largest.isEmpty()) return;
        Note("open %s (%lld bytes)", Local(QFileInfo(largest).fileName()).constData(), size);
        QPointer<CBrenmarkDoc> opened = gRun.Frame()->OpenDocumentFile(largest);
        // Closed again, whichever window is in front now: measuring or pasting thousands of
        // objects under the sanitizers takes longer than an action may.
        for (QMdiSubWindow* w : gRun.Frame()->mdiArea()->subWindowList())
            if (auto* frame = qobject_cast<CChildFrame*>(w);
                frame && opened && frame->Document() == opened) {
                gRun.Frame()->mdiArea()->setActiveSubWindow(frame);
                Plan("QMessageBox", [](QWidget* m) { Answer(m, false); });
                CloseWindow();
                break;
            }
    } else {
        // A large sketch, doubled by copy and paste, then saved.
        CKRVView* v = gRun.View();
        if (!v) return;
        PointBurst();
        QPointer<QWidget> s = v->viewport();
        // One to two thousand objects: more makes each later action under the sanitizers slow.
        for (int i = 0; i < 9 && s && SketchObjects() < 1000; ++i)
            if (!Command("Select All") || !Command("Copy") || !Command("Paste")) break;
        Note("  %d objects", SketchObjects());
        // Named apart, so that only this action opens it (and closes it again).
        Plan("QFileDialog", [](QWidget* w) {
            TypeFileName(static_cast<QFileDialog*>(w),
                         QDir(gRun.folder).filePath(QString("large%1.krv").arg(++gRun.saved)));
        });
        if (!Command("Save As")) return;
        // Kept for opening later; closed, as drawing it makes every later action slow.
        gPlans.clear();
        Plan("QMessageBox", [](QWidget* w) { Answer(w, false); });
        CloseWindow();
    }
}

void OneAction() {
    struct Weighted {
        int weight;
        void (*run)();
    };
    static const Weighted actions[] = {
        {30, MenuCommand},
        {14, ToolClick},
        {22, SketchClick},
        {14, SketchDrag},
        {3, SketchContextMenu},
        {8, Key},
        {5, OtherBarClick},
        {4, SaveOrOpen},
        {2, Switch},
        {2, Wait},
        {2, ResizeWindow},
        {3, AltDrag},
        {3, ScrollBars},
        {2, Wheel},
        {2, PageSwitch},
        {1, CloseWindow},
        {4, UndoAll},
        {2, LongWork},
        {6, Build},
    };
    int total = 0;
    for (const auto& a : actions)
        total += a.weight;
    int r = Pick(total);
    for (const auto& a : actions) {
        if (r < a.weight) {
            a.run();
            return;
        }
        r -= a.weight;
    }
}

// After each action every object of the front pages hangs on objects still in them: a parent
// freed or taken out under a dependant is a crash waiting for the next drag.
const char* GraphFault() {
    for (CBrenmarkDoc* d : gRun.Frame()->Documents()) {
        SketchRecord* sketch = d->GetActiveSketch();
        for (ObjectRecord* o = sketch ? sketch->firstObject : nullptr; o; o = o->next) {
            int n = 0;
            ObjectRecord* const* parents = ObjParents(o, &n);
            for (int k = 0; k < n; ++k)
                if (!ObjInList(parents[k])) return "an object's parent is no longer in its sketch";
        }
    }
    return nullptr;
}

int gActions = 0;
int gStatus = 0;

void Drive() {
    for (int i = 0; i < gActions; ++i) {
        gAction.store(i);
        gActionStart.store(NowMs());
        if (!gRun.Frame()) break;
        // Without a document, most of the program is out of reach: a user makes one.
        if (gRun.Frame()->Documents().empty() && Chance(50)) {
            Note("new document");
            gRun.Frame()->OnFileNew();
        } else {
            OneAction();
        }
        QTest::qWait(Pick(3) == 0 ? 15 : 1);
        gPlans.clear();
        gActionStart.store(0);
        if (const char* fault = GraphFault()) {
            PrintRing(fault);
            _exit(4);
        }
    }
    // The end, as a user ends: closing the window, keeping nothing.
    gAction.store(gActions);
    gActionStart.store(NowMs());
    gRun.finishing = true;
    Note("close the program");
    if (CMainFrame* f = gRun.Frame()) f->close();
    QTest::qWait(50);
    gActionStart.store(0);
    if (gRun.Frame() && gRun.Frame()->isVisible()) {
        PrintRing("the main window did not close");
        gStatus = 1;
    }
    qApp->quit();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <seed> <actions> [seconds per action]\n", argv[0]);
        return 2;
    }
    gSeed = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    gActions = std::atoi(argv[2]);
    const int deadline = argc > 3 ? std::atoi(argv[3]) : 60;
    gRandom.seed(gSeed);
    gVerbose = std::getenv("KRV_RANDOM_VERBOSE") != nullptr;
    // The offscreen platform's notes on each window it cannot raise are noise here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg || text.startsWith("This plugin does not support")) return;
        std::fprintf(stderr, "%s\n", Local(text).constData());
    });

    std::signal(SIGABRT, OnSignal);
#ifdef KRV_ASAN
    __sanitizer_set_death_callback(OnSanitizerDeath);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, OnSignal);
#endif

    // Everything the program keeps (settings, preferences, the one-copy socket, tools, saved
    // files) goes to a folder of this run, so runs side by side do not meet.
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    const QString root = home.path();
    QDir(root).mkpath("runtime");
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(root).mkpath("docs");
    QDir(root).mkpath("tools");
    QDir(root).mkpath("home");
    setenv("XDG_RUNTIME_DIR", Local(root + "/runtime").constData(), 1);
    setenv("HOME", Local(root + "/home").constData(), 1);
    QDir::setCurrent(root);
    gRun.folder = root + "/docs";

    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvelane");
    QApplication::setOrganizationName("Tallowmere");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root);

    CKrvApp krv;
    const QStringList args = {"korvelane",     "-pref", root + "/prefs.dat", "-t",
                              root + "/tools", "-f",    gRun.folder};
    if (!krv.InitInstance(args)) {
        std::fprintf(stderr, "random use: the program did not start\n");
        return 1;
    }
    gRun.app = &krv;
    // Stand-in: a web page or help address must not start the desktop's browser from a test.
    PortSetUrlOpener([](const char* url) {
        Note("  (address not opened: %.80s)", url);
        return true;
    });

    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int64_t start = gActionStart.load();
            if (start && NowMs() - start > int64_t(deadline) * 1000) {
                PrintRing("an action did not end in time (a hang, or a window that does not "
                          "close)");
                // Aborted, so that a debugger or a core shows where the program was.
                std::signal(SIGABRT, SIG_DFL);
                std::abort();
            }
        }
    });

    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] { gCloser.Tick(); });
    closer.start();
    QTimer::singleShot(0, [] { Drive(); });
    const int code = app.exec();
    closer.stop();
    done.store(true);
    watchdog.join();
    std::fprintf(stderr, "random use: seed %u, %d actions, done\n", gSeed, gActions);
    return gStatus ? gStatus : code;
}
