/*
 * Mirrors the motion states on a toolbar and sends the user's input back to the front sketch.
 * States arrive through KrvShell::SyncMotionButton and SetState, and PortUpdateMotionButton shows
 * them; clicks and spin steps go to MotionCommand, typed speeds to MotionSetSpeed. State index,
 * control number and command number are separate numberings, joined by the functions at the top.
 * During editing, editing_ holds back incoming speed text, while settingText_ keeps the bar's own
 * text from being applied as input.
 */
#include "shell/bars/motion_controller_bar.h"

#include "engine/core/command_groups.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/pick_mode.h"
#include "platform/qt/qt_text.h"
#include "shell/app/krv_shell.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace {

// Control number by state index. 1197 stands at both 3 and 4, so a lookup by control yields 3 and
// cannot tell the two apart.
constexpr int kControls[8] = {1189, 1190, 1191, 1197, 1197, 1195, 1196, 1192};
constexpr int kTargetWidth = 169, kTargetHeight = 22;

CMotionControllerBar* gBar = nullptr;

} // namespace

int MotionBarControlOfIndex(int index) { return index >= 0 && index < 8 ? kControls[index] : -1; }

int MotionBarIndexOfControl(int control) {
    for (int i = 0; i < 8; ++i)
        if (kControls[i] == control) return i;
    return -1;
}

int MotionBarCommandOf(int control) {
    switch (control) {
    case 1189:
        return 0;
    case 1190:
        return 1;
    case 1191:
        return 2;
    case 1192:
        return 7;
    default:
        return -1;
    }
}

CMotionControllerBar::CMotionControllerBar(QWidget* parent)
    : QToolBar(tr("Motion Controller"), parent) {
    setObjectName("MotionController");
    target_ = new CPopupMenuButton(kTarget, QString(), this);
    target_->setFixedSize(kTargetWidth, kTargetHeight);
    addWidget(target_);
    connect(target_, &CPopupMenuButton::command, this, [this](int id) {
        if (id == kTarget + 2000) RunTargetMenu();
    });
    addSeparator();
    auto add = [this](int control, const QString& text, const QString& tip) {
        QAction* a = addAction(text);
        a->setData(control);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [this, control] { Command(control); });
        return a;
    };
    add(1189, tr("Animate"), tr("Animate"));
    add(1190, tr("Stop"), tr("Stop"));
    addSeparator();
    add(1192, tr("Reverse"), tr("Reverse"));
    add(1191, tr("Pause"), tr("Pause"))->setCheckable(true);
    addSeparator();
    label_ = new QLabel(tr("Speed: "), this);
    label_->setObjectName("label1199");
    addWidget(label_);
    speed_ = new SmartEdit(this, "0123456789.p", true);
    speed_->setAlignment(Qt::AlignCenter);
    // Label, field and 13-pixel spin buttons together take the target button's width: a 45-pixel
    // label leaves 169 - 45 - 14 = 110. The field gets at least 40, even if the row then grows
    // wider.
    const int fieldWidth = kTargetWidth - label_->sizeHint().width() - 13 - 1;
    speed_->setFixedWidth(fieldWidth > 40 ? fieldWidth : 40);
    speed_->installEventFilter(this);
    addWidget(speed_);
    connect(speed_, &SmartEdit::valueChanged, this, [this] {
        // A change signal from the bar's own setText must not be taken for typing and sent on as a
        // new speed.
        if (!settingText_) ApplySpeed(false);
    });
    auto* spin = new QWidget(this);
    auto* column = new QVBoxLayout(spin);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    faster_ = new QToolButton(spin);
    slower_ = new QToolButton(spin);
    faster_->setArrowType(Qt::UpArrow);
    slower_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {faster_, slower_}) {
        b->setFixedSize(13, 10);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus); // keys stay with the sketch
        column->addWidget(b);
    }
    faster_->setToolTip(tr("Faster"));
    slower_->setToolTip(tr("Slower"));
    connect(faster_, &QToolButton::clicked, this, [this] { SpinStep(true); });
    connect(slower_, &QToolButton::clicked, this, [this] { SpinStep(false); });
    addWidget(spin);
    for (int i = 0; i < 8; ++i)
        PortUpdateMotionButton(i);
}

QAction* CMotionControllerBar::Action(int control) const {
    for (QAction* a : actions())
        if (a->data().toInt() == control) return a;
    return nullptr;
}

void CMotionControllerBar::GiveBackFocus() {
    if (returnFocus) returnFocus();
}

void CMotionControllerBar::Command(int control) {
    CmdFlushRefresh();
    const int index = MotionBarIndexOfControl(control);
    if (State(index) != 2 && FrontSketch) {
        SketchCurrentScope scope(FrontSketch);
        MotionCommand(MotionBarCommandOf(control));
    }
    GiveBackFocus();
    // Cleared after the focus is given back: if the speed field loses focus there, FocusOut still
    // finds editing_ set and applies the typed speed.
    editing_ = false;
}

void CMotionControllerBar::SpinStep(bool faster) {
    if (State(3) == 2 || !FrontSketch) return;
    {
        SketchCurrentScope scope(FrontSketch);
        MotionCommand(faster ? 3 : 4);
    }
    GiveBackFocus();
}

// Indexes outside 0 to 7 are ignored. Only index 5 takes text, and null leaves the earlier speed
// text in place. The text is stored even during editing, for a refresh after it to show.
void CMotionControllerBar::SetState(int index, int state, const char* speedText) {
    if (index < 0 || index >= 8) return;
    state_[index] = state;
    if (index == 5 && speedText) speedText_ = KrvToQString(speedText);
    PortUpdateMotionButton(index);
}

// State 2 disables a control and 1 checks a checkable action. Indexes 0, 1, 2 and 7 have toolbar
// actions and end at the first branch; the others are widgets handled below it.
void CMotionControllerBar::PortUpdateMotionButton(int index) {
    const int state = State(index);
    const int control = MotionBarControlOfIndex(index);
    if (QAction* a = Action(control)) {
        a->setEnabled(state != 2);
        // A click toggles a checkable action by itself; this sets it back to what the state says.
        if (a->isCheckable()) a->setChecked(state == 1);
        return;
    }
    if (control == kSpin) {
        faster_->setEnabled(state != 2);
        slower_->setEnabled(state != 2);
    } else if (control == kSpeed) {
        // A selection changed elsewhere ends the user's editing.
        if (editing_ && FrontSketch && FrontSketch->selectionCount != editSelection_)
            editing_ = false;
        speed_->setEnabled(state != 2);
        if (!editing_) {
            settingText_ = true;
            speed_->setText(state != 2 ? speedText_ : QString());
            settingText_ = false;
        }
        if (speed_->hasFocus()) editing_ = true;
    } else if (control == kTarget) {
        target_->setEnabled(state != 2);
        RefreshTargetText();
    }
}

// States 1 and 2 give fixed texts; otherwise the selection names the target. The type name is the
// fallback, a single object's full name replaces it if it fits, and the prefix is added if that
// still fits. A width of 169 leaves room for 141: a name of 100 with a prefix of 45 makes 145, so
// the name stands alone.
QString CMotionControllerBar::TargetText() const {
    const int state = State(6);
    if (state == 1) return tr("Target: All motions");
    if (state == 2) return tr("Target: None");
    if (!FrontSketch) return QString();
    SketchCurrentScope scope(FrontSketch);
    int common = 0, selected = 0;
    SelGetCounts(&common, &selected);
    if (selected <= 0) return QString();
    char name[300] = "";
    TypeNameGet(common, selected > 1 ? 1 : 0, 0, name, sizeof name);
    QString text = KrvToQString(name);
    const QFontMetrics fm(target_->font());
    const int room = target_->width() - 28;
    if (selected == 1 && FrontSketch->selectionHead) {
        char full[300] = "";
        ObjNameWithLabelRead(FrontSketch->selectionHead, 0, full, sizeof full, true);
        const QString named = LabelSubscriptsShown(KrvToQString(full));
        if (fm.horizontalAdvance(named) <= room) text = named;
    }
    const QString prefixed = tr("Target: ") + text;
    return fm.horizontalAdvance(prefixed) <= room ? prefixed : text;
}

void CMotionControllerBar::RefreshTargetText() {
    const QString text = TargetText();
    if (target_->text() != text) target_->setText(text);
}

// Items and objects run in parallel: items[i] is the label of objects[i], so the menu needs to
// carry only an index. The vector must not be null; its pointers are borrowed from the sketch.
QStringList CMotionControllerBar::TargetMenuItems(std::vector<ObjectRecord*>* objects) const {
    QStringList items;
    objects->clear();
    if (!FrontSketch) return items;
    SketchCurrentScope scope(FrontSketch);
    ObjectRecord** list = nullptr;
    const int n = MotionListMovingObjects(&list);
    for (int i = 0; i < n; ++i) {
        char name[300] = "";
        ObjNameWithLabelRead(list[i], 0, name, sizeof name, true);
        items << LabelSubscriptsShown(KrvToQString(name)).left(40);
        objects->push_back(list[i]);
    }
    MemFree(list);
    return items;
}

void CMotionControllerBar::RunTargetMenu() {
    CmdFlushRefresh();
    if (!target_->isEnabled() || !FrontSketch) return;
    std::vector<ObjectRecord*> objects;
    const QStringList items = TargetMenuItems(&objects);
    if (items.isEmpty()) return;
    QMenu menu(this);
    QAction* title = menu.addAction(tr("Set Target:"));
    title->setEnabled(false);
    menu.addSeparator();
    for (int i = 0; i < items.size(); ++i)
        menu.addAction(items[i])->setData(4096 + i);
    // Kept because menu.exec runs an event loop in which FrontSketch may change; highlight and
    // selection must go to the sketch the items came from.
    SketchRecord* sketch = FrontSketch;
    connect(&menu, &QMenu::hovered, this, [&](QAction* a) {
        // The title carries no data, so it gives 0 - 4096, a negative index that clears the
        // highlight.
        const int i = a->data().toInt() - 4096;
        SketchCurrentScope scope(sketch);
        ObjHighlightTarget(i >= 0 && i < int(objects.size()) ? objects[size_t(i)] : nullptr);
        PortFlushSketchUpdate(true);
    });
    QPoint at = target_->mapToGlobal(QPoint(0, 0));
    const QPoint pointer = QCursor::pos();
    // The menu opens at the button's left edge, or 90 pixels left of the pointer if that is
    // further right: with the button at 100, a pointer at 240 gives 150 and one at 180 gives 100.
    if (pointer.x() - 90 > at.x()) at.setX(pointer.x() - 90);
    QAction* chosen = menu.exec(at);
    {
        SketchCurrentScope scope(sketch);
        ObjHighlightTarget(nullptr);
        const int i = chosen ? chosen->data().toInt() - 4096 : -1;
        // The object may have gone while the menu was open, so its list membership is asked again
        // before it replaces the selection.
        if (i >= 0 && i < int(objects.size()) && ObjInList(objects[size_t(i)])) {
            SelClear();
            SelAdd(objects[size_t(i)]);
        }
        PortFlushSketchUpdate(true);
    }
    GiveBackFocus();
}

// While the user types, final is false and an unusable text such as "0" is left alone, since it
// may be the start of "0.5". When final, it brings a beep and the stored speed text returns. The
// negated comparison refuses NaN too.
bool CMotionControllerBar::ApplySpeed(bool final) {
    double value = 0;
    if (!ValueParseText(speed_->text().toLatin1().constData(), &value) || !(value > 0)) {
        if (final) {
            QApplication::beep();
            // Must be false before the refresh, which would otherwise leave the rejected text in
            // the field.
            editing_ = false;
            PortUpdateMotionButton(5);
        }
        return false;
    }
    if (!FrontSketch) return false;
    SketchCurrentScope scope(FrontSketch);
    MotionSetSpeed(&value, FrontSketch->selectionHead ? 1 : 0, 0);
    speed_->SetSelectAll(false);
    if (final && State(5) != 2) CmdGroupInvalidate(8);
    return true;
}

bool CMotionControllerBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == speed_) {
        if (event->type() == QEvent::FocusIn) {
            editing_ = true;
            editSelection_ = FrontSketch ? FrontSketch->selectionCount : 0;
            // A range ("1.0...1.7") is replaced as a whole by what is typed.
            char ellipsis[16] = "";
            PortLoadListStringN(3, 29, ellipsis, sizeof ellipsis);
            // The loaded string is tested first because an empty one is contained in every text
            // and would turn this on each time.
            speed_->SetSelectAll(*ellipsis && speed_->text().contains(KrvToQString(ellipsis)));
        } else if (event->type() == QEvent::FocusOut) {
            if (editing_) {
                editing_ = false;
                ApplySpeed(true);
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                editing_ = false;
                ApplySpeed(true);
                if (!(QApplication::mouseButtons() & Qt::LeftButton)) GiveBackFocus();
                return true;
            }
        }
    }
    return QToolBar::eventFilter(watched, event);
}

void CMotionControllerBar::FloatOver(QWidget* frame) {
    // The window flag makes the bar a window of its own, and setParent hides it, so it has to be
    // shown again afterwards.
    setParent(frame, Qt::Tool);
    // Moved by its window's title bar: a bar outside the frame's layout has no dock to go to.
    setMovable(false);
    setOrientation(Qt::Horizontal);
}

void CMotionControllerBar::showEvent(QShowEvent* event) {
    QToolBar::showEvent(event);
    if (!placed_ && isWindow() && parentWidget()) {
        placed_ = true;
        // Every control shows (adjustSize would cap the width at two thirds of the screen).
        resize(sizeHint());
        const QRect frame = parentWidget()->frameGeometry();
        // Set in 43 pixels from the frame's left and 45 up from its bottom: top 50, height 800 and
        // a 60-pixel bar give y = 745. placed_ keeps later shows from undoing the user's own move.
        QPoint at(frame.left() + 43, frame.top() + frame.height() - frameGeometry().height() - 45);
        // On a small screen it moves left rather than past the screen's edge.
        if (QScreen* s = parentWidget()->screen()) {
            const QRect room = s->availableGeometry();
            // The left edge wins if the bar is too wide: on a screen from 0 to 1023 a 1000-pixel
            // bar moves from 143 to 24, and a 1100-pixel one starts at 0.
            at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - width())));
        }
        move(at);
    }
    if (!initialised_) {
        initialised_ = true;
        for (int i = 0; i < 8; ++i)
            PortUpdateMotionButton(i);
    }
    CmdGroupInvalidate(8);
}

void CMotionControllerBar::hideEvent(QHideEvent* event) {
    QToolBar::hideEvent(event);
    CmdGroupInvalidate(8);
}

// The pointer is not owned and must be unregistered before the bar is deleted. While it is null
// the shell calls below do nothing and the bar counts as hidden.
void MotionBarRegister(CMotionControllerBar* bar) { gBar = bar; }

void MotionBarUnregister() { gBar = nullptr; }

void KrvShell::SyncMotionButton(int control, int state, const char* text) {
    // Here control is a state index from 0 to 7, not a number such as 1189.
    if (gBar) gBar->SetState(control, state, text);
}

bool KrvShell::MotionControllerVisible() { return gBar && gBar->isVisible(); }

void KrvShell::ShowMotionController(int show) {
    if (gBar) gBar->setVisible(show != 0);
}
