/*
 * Shows the engine's top-level tool entries as buttons and sends the user's choice back to the
 * engine, which alone holds the current tool. A plain entry selects on click, a group entry runs a
 * timed hold that can open a pop-out of variants, and the custom entry opens a menu or arms its
 * tool again. The pop-out keeps its choice in the highlighted cell, and its hide event hands
 * control back to the bar, which reads that cell before the window is gone. Each of these paths
 * ends in Sync, which redraws glyphs and check marks from the engine's state.
 */
#include "shell/bars/toolbox_bar.h"

#include "engine/core/document_tools.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/tool_menu.h"
#include "platform/qt/port_pointer.h"
#include "shell/app/krv_shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <qdrawutil.h>

namespace {
// The bar that SyncToolbox and a closing pop-out report to. The last one constructed holds the
// place, and it is null while there is none.
CToolboxBar* gBar = nullptr;

// The frame the pop-out draws around its cells.
constexpr int kPopoutFrame = 3;

// Points are fractions of the icon side, so the shape scales with it. The white brush stays set on
// the painter, so a caller that draws an open shape next must clear it first.
void DrawArrow(QPainter& p, double s) {
    QPainterPath path;
    path.moveTo(0.30 * s, 0.12 * s);
    path.lineTo(0.30 * s, 0.80 * s);
    path.lineTo(0.45 * s, 0.64 * s);
    path.lineTo(0.58 * s, 0.90 * s);
    path.lineTo(0.68 * s, 0.85 * s);
    path.lineTo(0.55 * s, 0.60 * s);
    path.lineTo(0.76 * s, 0.60 * s);
    path.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(path);
}

// Leaves the brush black, so open shapes have to be drawn before the dots or reset the brush.
void DrawDot(QPainter& p, QPointF at, double r) {
    p.setBrush(Qt::black);
    p.drawEllipse(at, r, r);
}
} // namespace

// Shapes scale with the size but the pen stays 1.5 pixels wide. A kind without a case of its own
// gets a plain square.
QIcon ToolboxIcon(int toolKind, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    const double s = size;
    switch (toolKind) {
    case ToolTranslateArrow:
    case ToolRotateArrow:
    case ToolDilateArrow:
        DrawArrow(p, s);
        if (toolKind == ToolRotateArrow) {
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree: 270 * 16 is three quarters of a
            // turn, counterclockwise from three o'clock.
            p.drawArc(QRectF(0.55 * s, 0.10 * s, 0.35 * s, 0.35 * s), 0, 270 * 16);
        } else if (toolKind == ToolDilateArrow) {
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(0.62 * s, 0.12 * s, 0.26 * s, 0.26 * s));
        }
        break;
    case ToolPoint:
        DrawDot(p, {s / 2, s / 2}, 0.14 * s);
        break;
    case ToolCompass:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(s / 2, s / 2), 0.36 * s, 0.36 * s);
        DrawDot(p, {s / 2, s / 2}, 0.07 * s);
        break;
    case ToolSegment:
        p.drawLine(QPointF(0.18 * s, 0.78 * s), QPointF(0.82 * s, 0.22 * s));
        DrawDot(p, {0.18 * s, 0.78 * s}, 0.08 * s);
        DrawDot(p, {0.82 * s, 0.22 * s}, 0.08 * s);
        break;
    case ToolRay:
        // The line runs past the second dot to the right edge. The dot lies on it: at x = 0.55 the
        // height is 0.78 - 0.37 * 0.70 / 0.82, about 0.46.
        p.drawLine(QPointF(0.18 * s, 0.78 * s), QPointF(s, 0.08 * s));
        DrawDot(p, {0.18 * s, 0.78 * s}, 0.08 * s);
        DrawDot(p, {0.55 * s, 0.46 * s}, 0.08 * s);
        break;
    case ToolLine:
        // Reaches both edges, with the dots inside: at x = 0.35 the height is 0.92 - 0.35 * 0.84,
        // about 0.63.
        p.drawLine(QPointF(0, 0.92 * s), QPointF(s, 0.08 * s));
        DrawDot(p, {0.35 * s, 0.63 * s}, 0.08 * s);
        DrawDot(p, {0.65 * s, 0.37 * s}, 0.08 * s);
        break;
    case ToolText: {
        QFont f = p.font();
        f.setPixelSize(int(0.7 * s));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "A");
        break;
    }
    case ToolInformation:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(s / 2, s / 2), 0.38 * s, 0.38 * s);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "?");
        break;
    case ToolCustomButton:
    case ToolCustomInUse: {
        // A small construction (a triangle on its points) with the pop-up's arrow beside it.
        const QPointF a(0.12 * s, 0.78 * s), b(0.42 * s, 0.18 * s), c(0.68 * s, 0.70 * s);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({a, b, c}));
        for (QPointF at : {a, b, c})
            DrawDot(p, at, 0.07 * s);
        // Without a pen the small arrow keeps its exact size; the 1.5-pixel outline would thicken
        // it noticeably.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(0.74 * s, 0.40 * s), QPointF(0.98 * s, 0.40 * s),
                                 QPointF(0.86 * s, 0.54 * s)}));
        break;
    }
    default:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.2 * s, 0.2 * s, 0.6 * s, 0.6 * s));
        break;
    }
    return QIcon(pm);
}

// Sync asks for these again only when an entry's kind changes, so they must depend on the kind
// alone.
ToolboxTexts ToolboxTextsOf(int toolKind) {
    switch (toolKind) {
    case ToolTranslateArrow:
        return {"Translate Arrow", "Select objects and drag them"};
    case ToolRotateArrow:
        return {"Rotate Arrow", "Select objects and rotate them about the marked center"};
    case ToolDilateArrow:
        return {"Dilate Arrow", "Select objects and dilate them about the marked center"};
    case ToolPoint:
        return {"Point", "Construct points"};
    case ToolCompass:
        return {"Compass", "Construct circles from a center and a point on the circle"};
    case ToolSegment:
        return {"Segment", "Construct segments between two points"};
    case ToolRay:
        return {"Ray", "Construct rays from a point through a second point"};
    case ToolLine:
        return {"Line", "Construct lines through two points"};
    case ToolInformation:
        return {"Information", "Show information about objects"};
    case ToolText:
        return {"Text", "Create captions and show or edit labels"};
    case ToolCustomButton:
    case ToolCustomInUse:
        return {"Custom Tools", "Choose a custom tool, or create and manage custom tools"};
    default:
        return {"", ""};
    }
}

// ---- pop-out --------------------------------------------------------------------------------

CToolPopoutWnd::CToolPopoutWnd(int group, int variants, int layout, QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), group_(group), n_(variants),
      layout_(layout) {
    setObjectName("ToolPopout");
    // Closing also deletes the window, so the bar must drop its pointer while the hide event runs.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, Qt sends moves only while a button is down, and the highlight would not
    // follow a free pointer.
    setMouseTracking(true);
}

// There are n_ + 1 cells. With three variants, layout 0 puts cell 2 at x = 57, to the right of the
// group's cell; layout 1 puts the group's cell at 85 and variant 3 at 1, running left; otherwise
// cell 2 is at y = 58, running down.
QPoint CToolPopoutWnd::CellOrigin(int cell) const {
    switch (layout_) {
    case 0:
        return {28 * cell + 1, 0};
    case 1:
        return {(n_ - cell) * 28 + 1, 0};
    default:
        return {1, 29 * cell};
    }
}

void CToolPopoutWnd::PlaceAndShow(QPoint anchor) {
    int x = anchor.x() + 1, y = anchor.y();
    QRect r;
    if (layout_ == 2) {
        const int w = 2 * kPopoutFrame + 29, h = n_ * 29 + 36;
        const QScreen* screen = QGuiApplication::screenAt(anchor);
        if (!screen) screen = QGuiApplication::primaryScreen();
        // QRect's bottom() is the last row inside, so one is added before comparing it with y + h,
        // which is the first row outside.
        const int bottom = screen ? screen->availableGeometry().bottom() + 1 : y + h;
        if (y + h > bottom) y = bottom - h;
        r = QRect(x + 2, y + 1, w, h);
    } else {
        const int w = n_ * 28 + 35, h = 2 * kPopoutFrame + 30;
        // Layout 1 moves the window left by the width of its variants. With three, that is 84
        // pixels, and the group's cell starts 84 further right inside, so it covers the same
        // screen spot as in layout 0.
        r = QRect(layout_ == 0 ? x + 2 : x + 2 - n_ * 28, y, w, h);
    }
    setGeometry(r);
    // The group's own cell starts highlighted, so ending the pop-out by a key before the pointer
    // moves chooses the group's current variant.
    hovered_ = 0;
    show();
    raise();
    activateWindow();
    setFocus();
}

void CToolPopoutWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.button());
    qDrawWinPanel(&p, rect(), pal, false);
    for (int cell = 0; cell <= n_; ++cell) {
        bool current = false, several = false;
        int kind = ToolNone;
        // Cell 0 is the group's entry at the top level, while cells from 1 up are entries inside
        // the group.
        if (cell == 0)
            ToolboxEntryInfo(0, group_, &current, &kind, &several, nullptr);
        else
            ToolboxEntryInfo(group_, cell, &current, &kind, &several, nullptr);
        const QPoint o = CellOrigin(cell);
        const bool down = cell == hovered_;
        // The highlighted cell looks pressed: its image moves one pixel right and down and its
        // frame is drawn sunken.
        const int shift = down ? 4 : 3;
        p.fillRect(QRect(o.x() + 4, o.y() + 5, 24, 25), pal.button());
        ToolboxIcon(kind, 19).paint(&p, QRect(o.x() + 3 + shift, o.y() + 5 + shift, 20, 19));
        // Given no fill brush, this draws the frame alone, so it can follow the image without
        // covering it.
        qDrawWinButton(&p, QRect(o.x() + 2, o.y() + 3, 28, 29), pal, down);
    }
}

// Does nothing while the pointer stays within one cell, which spares a repaint for each mouse
// move.
void CToolPopoutWnd::Track(QPoint client) {
    const int cell = ToolboxPopoutCellAt(layout_, n_, client.x(), client.y());
    if (cell == hovered_) return;
    hovered_ = cell;
    repaint();
}

void CToolPopoutWnd::mouseMoveEvent(QMouseEvent* event) { Track(event->position().toPoint()); }

// The cell is updated before ending, because the bar reads it while the window closes.
void CToolPopoutWnd::mousePressEvent(QMouseEvent* event) {
    Track(event->position().toPoint());
    End();
}

void CToolPopoutWnd::mouseReleaseEvent(QMouseEvent* event) {
    Track(event->position().toPoint());
    End();
}

// A key chooses the highlighted cell, as a release does.
void CToolPopoutWnd::keyPressEvent(QKeyEvent*) { End(); }

// The flag is set before close() because hideEvent runs inside that call and takes a clear flag
// for a dismissal. It also lets a release that follows the ending press pass without effect.
void CToolPopoutWnd::End() {
    if (ended_) return;
    ended_ = true;
    close();
}

void CToolPopoutWnd::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A popup closed by a click elsewhere chooses nothing.
    if (!ended_) {
        hovered_ = -1;
        ended_ = true;
    }
    // Bar and pop-out share a thread, so the slot runs directly, within this event, while the
    // window and its hovered cell still exist.
    if (gBar && gBar->Popout() == this) QMetaObject::invokeMethod(gBar, "PopoutEnded");
}

// ---- the bar --------------------------------------------------------------------------------

CToolboxBar::CToolboxBar(QWidget* parent) : QToolBar("Toolbox", parent) {
    setObjectName("Toolbox");
    // 27-pixel buttons around 20-pixel images, one column docked on the left.
    setIconSize(QSize(20, 20));
    setOrientation(Qt::Vertical);
    gBar = this;
    // The timer only polls; the engine's hold state decides when the pop-out is due.
    holdTimer_.setInterval(15);
    customHold_.setSingleShot(true);
    connect(&customHold_, &QTimer::timeout, this, &CToolboxBar::CustomMenu);
    connect(&holdTimer_, &QTimer::timeout, this, &CToolboxBar::HoldPoll);
    Rebuild();
}

CToolboxBar::~CToolboxBar() {
    // A newer bar may have taken the place, and it must stay registered.
    if (gBar == this) gBar = nullptr;
}

void KrvShell::SyncToolbox() {
    if (gBar) gBar->Sync();
}

// Items count from 1 as in the engine; an item out of range gives null.
QToolButton* CToolboxBar::Button(int item) const {
    return item >= 1 && item <= int(buttons_.size()) ? buttons_[item - 1] : nullptr;
}

void CToolboxBar::Rebuild() {
    clear();
    buttons_.clear();
    // The result for group 0 serves as the number of top-level entries, just as OpenPopout uses it
    // for a group's variants.
    const int root = ToolboxToolAt(0);
    for (int item = 1; item <= root; ++item) {
        bool current = false, several = false;
        int kind = ToolNone;
        ToolboxEntryInfo(0, item, &current, &kind, &several, nullptr);
        auto* b = new QToolButton(this);
        b->setObjectName(QString("ToolboxButton%1").arg(item));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIconSize(iconSize());
        b->setFixedSize(kind == ToolCustomButton ? QSize(36, 27) : QSize(27, 27));
        addWidget(b);
        buttons_.push_back(b);
        if (kind == ToolCustomButton) {
            // At once without a current custom tool, else after a 400 ms hold, the press opens
            // the Custom Tools menu; a quick click arms the current tool again.
            connect(b, &QToolButton::pressed, this, [this, b, item] {
                // Cleared before CustomMenu can run, since the release arms the tool only while
                // this is false. Left over from an earlier menu, it would swallow the next quick
                // click.
                customMenuShown_ = false;
                customItem_ = item;
                customButton_ = b;
                if (!ToolGetCurrent(nullptr, nullptr))
                    CustomMenu();
                else
                    customHold_.start(400);
            });
            connect(b, &QToolButton::released, this, [this, item] {
                // Stopping the timer keeps the menu from opening after a click shorter than the
                // hold.
                customHold_.stop();
                if (!customMenuShown_) ArmCustom(item);
            });
        } else if (several) {
            // Presses of a group button run the hold loop instead of a plain click.
            b->installEventFilter(this);
        } else {
            connect(b, &QToolButton::clicked, this, [this, item] { Select(0, item); });
        }
    }
    Sync();
}

// The kind last drawn is kept as a property on the button, so icon and texts are made again only
// when it changes, for example when a group takes another variant.
void CToolboxBar::Sync() {
    for (int item = 1; item <= int(buttons_.size()); ++item) {
        bool current = false, several = false;
        int kind = ToolNone;
        ToolboxEntryInfo(0, item, &current, &kind, &several, nullptr);
        QToolButton* b = buttons_[item - 1];
        if (b->property("toolKind").toInt() != kind) {
            b->setIcon(ToolboxIcon(kind, iconSize().width()));
            b->setProperty("toolKind", kind);
            const ToolboxTexts texts = ToolboxTextsOf(kind);
            b->setToolTip(texts.tip);
            b->setStatusTip(texts.prompt);
        }
        // Set on each call, since a checkable button toggles itself when clicked, whatever the
        // engine then selects.
        b->setChecked(current);
    }
}

// Takes the current custom tool, selects the toolbox entry, then selects that tool in the front
// sketch. If the tool cannot be selected, the default entry is chosen, and Sync shows whichever
// resulted.
void CToolboxBar::ArmCustom(int item) {
    ToolList* list = nullptr;
    int index = -1;
    if (!ToolGetCurrent(&list, &index)) {
        Sync();
        return;
    }
    ToolboxSelectInFront(0, item);
    if (FrontSketch) {
        SketchCurrentScope scope(FrontSketch);
        if (!ToolSelectCurrent(list, index)) ToolboxChooseDefault();
        PortFlushSketchUpdate(true);
    }
    Sync();
}

void CToolboxBar::CustomMenu() {
    customHold_.stop();
    // Set before the menu runs, so a release arriving afterwards does not also arm the tool.
    customMenuShown_ = true;
    QToolButton* b = customButton_;
    if (!b) return;
    const QPoint at = b->mapToGlobal(QPoint(0, b->height()));
    // The menu may take the mouse release, which would leave the button drawn as pressed.
    b->setDown(false);
    {
        SketchCurrentScope scope(FrontSketch);
        ToolMenuTrack(ToolMenuChooseMode, {int16_t(at.x()), int16_t(at.y())});
    }
    Sync();
}

// An entry that is already current is not selected again, but Sync still runs, because the click
// has toggled the button's check mark.
void CToolboxBar::Select(int group, int item) {
    int g = 0, i = 0;
    ToolboxGetCurrent(&g, &i);
    if (!(g == group && i == item)) ToolboxSelectInFront(group, item);
    if (FrontSketch) {
        SketchCurrentScope scope(FrontSketch);
        PortFlushSketchUpdate(true);
    }
    Sync();
}

// Handles the mouse for group buttons. Returning true keeps these events from QToolButton, so it
// neither toggles nor emits clicked, and the pressed look has to be set here by hand.
bool CToolboxBar::eventFilter(QObject* watched, QEvent* event) {
    auto* b = qobject_cast<QToolButton*>(watched);
    if (!b) return QToolBar::eventFilter(watched, event);
    // The position in the list plus one is the engine's entry number: the second button gives 2.
    const int item = int(std::find(buttons_.begin(), buttons_.end(), b) - buttons_.begin()) + 1;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a quick pair as a double click; it has to start a hold as
    // well.
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::LeftButton) return true;
        holdItem_ = item;
        holdButton_ = b;
        ToolboxHoldBegin(&hold_, item);
        ToolboxHoldOver(&hold_, true);
        b->setDown(true);
        holdTimer_.start();
        return true;
    }
    case QEvent::MouseMove: {
        // OpenPopout clears the held button, so moves and releases that still arrive after it are
        // swallowed here.
        if (holdButton_ != b) return true;
        const bool over =
            b->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The hold state is told when the pointer leaves or comes back, and the pressed look
        // follows.
        ToolboxHoldOver(&hold_, over);
        b->setDown(over);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (holdButton_ != b) return true;
        const bool over =
            b->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The hold ends before the selection, so no later poll can open a pop-out for a finished
        // click.
        holdTimer_.stop();
        holdButton_ = nullptr;
        b->setDown(false);
        // A quick click selects the group's current variant.
        if (over) Select(0, item);
        // Also covers a release outside the button, which selects nothing.
        Sync();
        return true;
    }
    default:
        return QToolBar::eventFilter(watched, event);
    }
}

void CToolboxBar::HoldPoll() {
    if (!holdButton_) {
        holdTimer_.stop();
        return;
    }
    if (ToolboxHoldPopoutDue(&hold_)) OpenPopout();
}

void CToolboxBar::OpenPopout() {
    holdTimer_.stop();
    QToolButton* b = holdButton_;
    // From here the hold belongs to the pop-out, and a late release on the button no longer counts
    // as a click. holdItem_ is kept, as PopoutEnded needs the group.
    holdButton_ = nullptr;
    if (!b) return;
    b->setDown(false);
    const int n = ToolboxToolAt(holdItem_);
    QWidget* frame = window();
    const QPoint topLeft = b->mapToGlobal(QPoint(0, 0));
    int layout = 2;
    // The offsets lay the group's cell over the button. Across: -7, then 3 from placing, 1 from
    // the cell origin and 2 from its frame give -1. Down: -6 + 1 + 3 gives -2, and the sideways
    // layouts reach the same with -5 + 3.
    QPoint anchor(topLeft.x() - 7, topLeft.y() - 6);
    // A bar under 40 pixels wide is taken as a single column and opens sideways, towards the
    // middle of the frame: in a frame 1000 wide, a bar centred at 15 opens right and one at 985
    // opens left. A wider bar opens downwards.
    if (width() < 40) {
        const QPoint barCentre = mapTo(frame, rect().center());
        layout = barCentre.x() < frame->width() / 2 ? 0 : 1;
        anchor = QPoint(topLeft.x() - 7, topLeft.y() - 5);
    }
    // Stored before showing, because hideEvent reports only when the bar's pop-out is that very
    // window.
    popout_ = new CToolPopoutWnd(holdItem_, n, layout, frame);
    popout_->PlaceAndShow(anchor);
}

void CToolboxBar::PopoutEnded() {
    CToolPopoutWnd* p = popout_;
    // Cleared first, so a second call finds nothing to do; the window itself lives until its close
    // has finished.
    popout_ = nullptr;
    if (!p) return;
    const int cell = p->Hovered();
    // With entry 2 held, cell 0 gives Select(0, 2) and cell 3 gives Select(2, 3). A dismissed
    // pop-out reports -1 and leaves the tool as it was.
    if (cell == 0)
        Select(0, holdItem_);
    else if (cell > 0)
        Select(holdItem_, cell);
    Sync();
}
