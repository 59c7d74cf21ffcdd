/*
 * Implements small widgets whose faces are drawn by hand: a button that opens a menu, a static
 * formatted text and a menu of formatted texts. Each drawing of a formatted text follows one path:
 * a port device wraps the painter, a canvas carries the device, and an MfsPort joins the canvas
 * with a style. The tree is then marked dirty and measured, the pen is placed from the measured
 * box, and the tree is drawn. Measuring writes into the tree itself, so positions and sizes may be
 * read only after it.
 */
#include "shell/dialogs/popup_controls.h"

#include "engine/core/port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_tree.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_text.h"
#include "shell/dialogs/krv_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidgetAction>

namespace {
constexpr int kMaxLevel = 4;
constexpr int kCaptionChars = 80;

// The first colour's lines stop one pixel short, so the second colour owns the top right and
// bottom left corners. With left 0 and width 10, the top line runs from 0 to 8 and the right edge
// is drawn at 9.
void Draw3dRect(QPainter* p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1,
              b = r.top() + r.height() - 1;
    p->setPen(topLeft);
    p->drawLine(l, t, rr - 1, t);
    p->drawLine(l, t, l, b - 1);
    p->setPen(bottomRight);
    p->drawLine(rr, t, rr, b);
    p->drawLine(l, b, rr, b);
}

// Reads the box that MfsMeasure filled, so the tree has to be measured first.
int TreeHeight(const MfsNode* t) { return t->box.fullAscent + t->box.descent; }
} // namespace

MfsStyle MfsStyleFromFont(const QFont& font) {
    MfsStyle s;
    MfsStyleInit(&s, 1);
    const int index = FontIndexByName(KrvFromQString(font.family()).c_str());
    // Index 0 and a failed lookup both give style font 1; a later index is shifted up by one, so
    // index 3 is stored as 4.
    s.attr[MfsStyleFont] = static_cast<int16_t>(index > 0 ? index + 1 : 1);
    s.attr[MfsStyleSize] = static_cast<int16_t>(QFontMetrics(font).height());
    s.attr[MfsStyleLevel] = 0;
    return s;
}

void PopupButtonDrawFace(QPainter* p, const QRect& rect, bool focus, bool enabled,
                         const QString& caption) {
    const QPalette pal = QApplication::palette();
    p->save();
    p->fillRect(rect, pal.color(QPalette::Button));
    // With focus the bevel also gives up a pixel at the right and bottom for the black frame drawn
    // last. A 100 x 24 face leaves 98 x 22 with focus and 99 x 23 without.
    QRect r = rect.adjusted(1, 1, focus ? -1 : 0, focus ? -1 : 0);
    Draw3dRect(p, r, pal.color(QPalette::Light), Qt::black);
    r.adjust(1, 1, -1, -1);
    Draw3dRect(p, r, pal.color(QPalette::Button), pal.color(QPalette::Dark));
    const QRect text = r.adjusted(18, 2, 0, 0);
    if (!caption.isEmpty()) {
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
        if (enabled) {
            p->setPen(pal.color(QPalette::ButtonText));
            p->drawText(text, flags, caption);
        } else {
            // Embossed: white one pixel off, grey on top.
            p->setPen(Qt::white);
            p->drawText(text.translated(1, 1), flags, caption);
            p->setPen(pal.color(QPalette::Disabled, QPalette::Text));
            p->drawText(text, flags, caption);
        }
    }
    if (focus) {
        p->setPen(Qt::black);
        p->setBrush(Qt::NoBrush);
        p->drawRect(rect.adjusted(0, 0, -1, -1));
        QPen dots(Qt::black, 1, Qt::DotLine);
        p->setPen(dots);
        p->drawRect(rect.adjusted(4, 4, -5, -5));
    }
    p->restore();
}

// Tries levels from 0 upwards and leaves the last one tried in both the port's style and the
// tree's boxes, so the caller can position and draw at once. The comparison is strict: a tree
// exactly as wide or as high as the space counts as too large.
int MfsFitLevel(MfsNode* tree, MfsPort* port, int width, int height) {
    int level = 0;
    for (;; ++level) {
        port->style.attr[MfsStyleLevel] = static_cast<int16_t>(level);
        // The boxes of the previous level no longer apply once the style's level has changed.
        MfsMarkSubtreeDirty(tree);
        MfsMeasure(tree, port);
        const bool fits = tree->box.width + tree->box.overhang < width && TreeHeight(tree) < height;
        if (fits || level == kMaxLevel) return level;
    }
}

// ---- the pop-up button -----------------------------------------------------------------------

CPopupMenuButton::CPopupMenuButton(int id, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), id_(id) {}

// Call it again after changing the caption, since the letter is stored. Only the first '&' counts:
// "&Font" gives F, while a caption whose first '&' is doubled gives no letter. Upper case matches
// the key codes Qt reports for letters.
void CPopupMenuButton::Attach() {
    const QString t = text();
    const int at = t.indexOf('&');
    accelerator_ = at >= 0 && at + 1 < t.size() && t[at + 1] != '&' ? t[at + 1].toUpper() : QChar();
}

void CPopupMenuButton::SetItems(const QStringList& items, int firstId) {
    items_ = items;
    firstId_ = firstId;
}

void CPopupMenuButton::BuildMenu(QMenu* menu) const {
    QAction* head = menu->addAction(text().left(kCaptionChars));
    head->setEnabled(false);
    head->setData(0);
    menu->addSeparator();
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i] == "-") {
            menu->addSeparator();
            continue;
        }
        // The position in the list decides the id, so removing a separator renumbers what follows:
        // with firstId 500, the entries "A", "-", "B" give A 500 and B 502.
        menu->addAction(items_[i])->setData(firstId_ + i);
    }
}

void CPopupMenuButton::Press() {
    // The sketch-pick filter leaves the mouse to the menu meanwhile.
    ComboListOpen = true;
    if (!items_.isEmpty()) {
        QMenu menu(this);
        BuildMenu(&menu);
        QAction* chosen = nullptr;
        connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* a) { chosen = a; });
        // Blocks until the menu closes. The chosen action belongs to the menu, so its id is read
        // before the menu goes out of scope.
        menu.exec(mapToGlobal(QPoint(0, 0)));
        if (chosen && chosen->data().toInt()) Q_EMIT command(chosen->data().toInt());
    } else {
        // The owner builds and runs its own menu.
        Q_EMIT command(id_ + 2000);
    }
    // Cleared only after the command has been emitted, so directly connected handlers, including
    // an owner's own menu, still run with the flag set.
    ComboListOpen = false;
}

// The menu opens on the press, not the release. The base class does not see a left press, so the
// mouse produces no clicked() signal; listeners need command() instead.
void CPopupMenuButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Press();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void CPopupMenuButton::keyReleaseEvent(QKeyEvent* event) {
    if (!accelerator_.isNull() && hasFocus() && !event->isAutoRepeat() &&
        event->key() == accelerator_.unicode()) {
        event->accept();
        Press();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

void CPopupMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    PopupButtonDrawFace(&p, r, hasFocus(), isEnabled(), text());
    int right = r.left() + r.width();
    const int top = r.top(), left = r.left();
    // Below 22 pixels the arrow is centred instead of keeping its distance from the right edge.
    // For width 16 at left 0, right becomes 19, and the arrow spans 4 to 12 around the middle, 8.
    if (r.width() < 22) right = right + (left - right + 22) / 2;
    const QPolygon arrow(
        {QPoint(right - 15, top + 8), QPoint(right - 7, top + 8), QPoint(right - 11, top + 12)});
    p.setPen(Qt::NoPen);
    if (isEnabled()) {
        p.setBrush(Qt::black);
        p.drawPolygon(arrow);
    } else {
        p.setBrush(Qt::gray);
        p.drawPolygon(arrow);
        p.setBrush(Qt::white);
        p.drawPolygon(arrow.translated(1, 1));
    }
}

// ---- formatted text in a static control ------------------------------------------------------

CMfsStatic::CMfsStatic(QWidget* parent) : QWidget(parent) {}

CMfsStatic::~CMfsStatic() { MfsNodeFree(tree_); }

bool CMfsStatic::SetText(MfsNode* tree) {
    // Passing the tree already held does not free it, so a tree changed in place can be set again.
    // Any other tree replaces the old one, which is freed here, so pointers got from Text() before
    // are dead afterwards.
    if (tree_ != tree) MfsNodeFree(tree_);
    tree_ = tree;
    update();
    return tree_ != nullptr;
}

void CMfsStatic::SetStyle(const MfsStyle& style) {
    style_ = style;
    ownStyle_ = true;
    update();
}

void CMfsStatic::paintEvent(QPaintEvent*) {
    if (!tree_) return;
    QPainter painter(this);
    const QRect r = rect().adjusted(2, 2, -2, -2);
    PortDevice* device = PortDeviceNew(&painter);
    ViewCanvas canvas{};
    canvas.device = device;
    MfsPort port{};
    port.device = &canvas;
    port.style = ownStyle_ ? style_ : MfsStyleFromFont(font());
    // Fitted anew at each painting, so the text grows or shrinks with the widget; the level goes
    // into the local port and leaves style_ unchanged.
    level_ = MfsFitLevel(tree_, &port, r.width(), r.height());
    port.penX =
        static_cast<int16_t>(r.left() + (r.width() - (tree_->box.width + tree_->box.overhang)) / 2);
    // The pen stands on the baseline, hence the ascent. With top 2, height 40, ascent 12 and
    // descent 4, it lands at 2 + 12 + 12 = 26.
    port.penY = static_cast<int16_t>(r.top() + tree_->box.fullAscent +
                                     (r.height() - TreeHeight(tree_)) / 2);
    MfsDraw(tree_, &port);
    // The device draws through the painter, so it is released while the painter still exists.
    PortDeviceFree(device);
}

// ---- formatted text in a menu ----------------------------------------------------------------

namespace {

// The widget that stands for one menu action. It borrows the tree, which must outlive the menu, as
// both measuring and painting use it.
class MfsMenuItem : public QWidget {
public:
    MfsMenuItem(QMenu* menu, QAction* action, MfsNode* tree)
        : QWidget(menu), menu_(menu), action_(action), tree_(tree) {
        setMouseTracking(true);
        Measure();
    }

    QSize sizeHint() const override { return hint_; }

protected:
    void enterEvent(QEnterEvent*) override {
        // The widget covers the menu's own row, so it passes the hover on itself; paintEvent takes
        // its highlight from the menu's active action.
        if (action_->isEnabled()) menu_->setActiveAction(action_);
        update();
    }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !action_->isEnabled()) return;
        // Triggering comes before closing, so the id is recorded by the time the menu's exec
        // returns to Track.
        action_->trigger();
        menu_->close();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette pal = palette();
        const bool selected = menu_->activeAction() == action_ && action_->isEnabled();
        painter.fillRect(rect(), pal.color(selected ? QPalette::Highlight : QPalette::Window));
        QColor text = pal.color(selected ? QPalette::HighlightedText : QPalette::WindowText);
        if (!action_->isEnabled()) text = pal.color(QPalette::Disabled, QPalette::Text);
        const int check = CheckWidth();
        if (action_->isChecked()) {
            painter.setPen(QPen(text, 2));
            painter.drawLine(2 + 2, 4 + check / 2, 2 + check / 3, 4 + check - 3);
            painter.drawLine(2 + check / 3, 4 + check - 3, 2 + check - 2, 4 + 1);
        }
        PortDevice* device = PortDeviceNew(&painter);
        ViewCanvas canvas{};
        canvas.device = device;
        MfsPort port = Port(&canvas);
        // Packs red into the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
        const uint32_t colour = static_cast<uint32_t>(text.red()) |
                                static_cast<uint32_t>(text.green()) << 8 |
                                static_cast<uint32_t>(text.blue()) << 16;
        PortColorToRecord(colour, port.style.attr);
        MfsMarkSubtreeDirty(tree_);
        MfsMeasure(tree_, &port);
        port.penX = static_cast<int16_t>(check + 3);
        port.penY = static_cast<int16_t>(tree_->box.fullAscent + 1);
        MfsDraw(tree_, &port);
        PortDeviceFree(device);
    }

private:
    int CheckWidth() const { return style()->pixelMetric(QStyle::PM_IndicatorWidth); }
    MfsPort Port(ViewCanvas* canvas) const {
        MfsPort port{};
        port.device = canvas;
        port.style = MfsStyleFromFont(font());
        return port;
    }
    void Measure() {
        // No painter exists yet during construction, so the desktop device serves for the size
        // hint; paintEvent measures again on the device it draws to.
        PortDevice* device = PortDesktopDeviceGet();
        ViewCanvas canvas{};
        canvas.device = device;
        MfsPort port = Port(&canvas);
        MfsMarkSubtreeDirty(tree_);
        MfsMeasure(tree_, &port);
        PortDesktopDeviceRelease(device);
        // Leaves room for the check mark column: an indicator of 13 and a text of 80 x 16 give 97
        // x 22.
        hint_ = QSize(CheckWidth() + tree_->box.width + 4, TreeHeight(tree_) + 6);
    }

    QMenu* menu_;
    QAction* action_;
    MfsNode* tree_;
    QSize hint_;
};

} // namespace

CMfsMenu::CMfsMenu(QWidget* parent) : QMenu(parent) {}

QAction* CMfsMenu::AddItem(MfsNode* tree, int id, bool enabled, bool checked) {
    auto* action = new QWidgetAction(this);
    action->setData(id);
    action->setEnabled(enabled);
    action->setCheckable(checked);
    action->setChecked(checked);
    // The action takes ownership of the widget, but not of the tree.
    action->setDefaultWidget(new MfsMenuItem(this, action, tree));
    connect(action, &QAction::triggered, this, [this, id] { chosen_ = id; });
    addAction(action);
    return action;
}

int CMfsMenu::Track(const QPoint& at) {
    // Cleared first, so that a dismissed menu does not return the choice of an earlier run; items
    // therefore need ids other than 0.
    chosen_ = 0;
    exec(at);
    return chosen_;
}
