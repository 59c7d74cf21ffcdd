/*
 * Shows the script of a custom tool in a floating palette: a comment editor above an owner-drawn
 * list of lines, with a prompt or step buttons below. The list holds blank items, and the engine
 * is asked for the line again at each measuring, painting and mouse action, with the front sketch
 * made current around the call. List row r is engine line r + 1. Changes made by drag or menu go
 * straight to the engine's records, and the engine is then told that the tool changed. The engine
 * reaches the palette through the KrvShell methods and one registered pointer.
 */
#include "shell/bars/script_view_bar.h"

#include "engine/core/labels.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/script_view.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/mfs_tree.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"
#include "shell/app/krv_shell.h"
#include "shell/app/menu_bar.h"
#include "shell/app/view_cursors.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/print/print_commands.h"
#include "shell/print/script_print.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kMinLineHeight = 22;
constexpr int kRuleHeight = 4;
constexpr int kCommentMin = 18;
constexpr int kListMin = 36;
// The palette's template size (126 by 150 dialog units of its 8-point font) and the width of
// the border that resizes it.
constexpr int kTemplateWidth = 189, kTemplateHeight = 244;
constexpr int kEdge = 5;
// Combined by a bitwise AND with the painted row: white (255) becomes this tint and black text (0)
// stays black.
const QColor kDoneTint(153, 204, 255);
const QColor kCurrentPen(255, 128, 128);

// The registered bar, not owned here. Null means there is none, and the KrvShell calls below then
// do nothing.
CScriptViewBar* gBar = nullptr;

const char* kHelpText =
    "Choose a custom tool to display its Script View.\n\nWhen viewing a script--\n\n"
    "Double-click Givens or Steps to change Properties.\n\nDrag Givens up and down to change "
    "order.\n\nRight-click Givens or Steps for context menu.\n\nType comments to annotate the "
    "tool.";

// The engine's answers about a line, with the front sketch current.
struct LineInfo {
    // Owned and freed with this struct, while object still belongs to the engine. Null when the
    // line has no text tree, so users test it before measuring.
    MfsNode* tree = nullptr;
    int kind = 0;
    int state = 0;
    ObjectRecord* object = nullptr;
    explicit LineInfo(int line) {
        SketchCurrentScope scope(FrontSketch);
        tree = ScriptLineText(line, &kind, &state, &object);
    }
    ~LineInfo() { MfsNodeFree(tree); }
    // A copy would free the same tree twice.
    LineInfo(const LineInfo&) = delete;
    LineInfo& operator=(const LineInfo&) = delete;
};

// The port keeps a pointer to canvas, so the canvas must live as long as the port is used.
MfsPort PortFor(ViewCanvas* canvas, const QFont& font, bool bold) {
    MfsPort port{};
    port.device = canvas;
    port.style = MfsStyleFromFont(font);
    if (bold) port.style.attr[MfsStyleWeight] = 2;
    return port;
}

class StepDelegate : public QStyledItemDelegate {
public:
    explicit StepDelegate(CScriptViewBar* bar) : QStyledItemDelegate(bar), bar_(bar) {}

    // Rules get 4 pixels and text at least 22. There is no painter while measuring, so the text is
    // measured against the desktop device, which is released again. The regular weight is used
    // even for the marked line, so marking a line doesn't change its height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        LineInfo line(index.row() + 1);
        if (line.kind != ScriptLineTextKind) return QSize(1, kRuleHeight);
        if (!line.tree) return QSize(1, kMinLineHeight);
        PortDevice* device = PortDesktopDeviceGet();
        ViewCanvas canvas{};
        canvas.device = device;
        MfsPort port = PortFor(&canvas, option.font, false);
        MfsMarkSubtreeDirty(line.tree);
        MfsMeasure(line.tree, &port);
        PortDesktopDeviceRelease(device);
        const int h = line.tree->box.fullAscent + line.tree->box.descent;
        const int w = line.tree->box.width;
        bar_->NoteWidth(w);
        // The 10 extra pixels are the left indent at which paint starts the text.
        return QSize(w + 10, std::max(h, kMinLineHeight));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, option.palette.color(QPalette::Base));
        LineInfo line(index.row() + 1);
        if (line.kind != ScriptLineTextKind) {
            QPen pen(Qt::black, 1, line.kind == ScriptLineDotted ? Qt::DotLine : Qt::SolidLine);
            p->setPen(pen);
            // Two pixels down is about the middle of the 4-pixel rule row.
            p->drawLine(r.left(), r.top() + 2, r.right(), r.top() + 2);
        } else if (line.tree) {
            PortDevice* device = PortDeviceNew(p);
            ViewCanvas canvas{};
            canvas.device = device;
            // Lines count from 1 and 0 stands for no mark, so without a mark no row matches.
            MfsPort port = PortFor(&canvas, option.font, bar_->MarkedLine() == index.row() + 1);
            MfsMarkSubtreeDirty(line.tree);
            // The tree was fetched anew for this paint, so nothing measured in sizeHint carries
            // over; it has to be measured for the painter's device before it is drawn.
            MfsMeasure(line.tree, &port);
            port.penX = int16_t(r.left() + 10);
            port.penY = int16_t(r.bottom() - 6);
            MfsDraw(line.tree, &port);
            PortDeviceFree(device);
            if (line.state == ScriptDone) {
                // The done tint keeps the drawn pixels' darkness.
                p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
                p->fillRect(r, kDoneTint);
                p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            } else if (line.state == ScriptCurrent) {
                p->setPen(QPen(kCurrentPen, 3));
                // The current step is framed at the top, bottom and left; the right side stays
                // open.
                p->drawLine(r.left() + 1, r.top() + 1, r.right(), r.top() + 1);
                p->drawLine(r.left() + 1, r.bottom() - 1, r.right(), r.bottom() - 1);
                p->drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
            }
        }
        // Undoes the pen changes, so the next row starts from the painter's own state.
        p->restore();
    }

private:
    CScriptViewBar* bar_;
};

} // namespace

int ScriptScrollTopLine(int n, int t, int H, const std::vector<int>& heights, bool toolActive) {
    const int lines = int(heights.size());
    // Lines are counted from 1: n is the line wanted in view and t the one now at the top. A line
    // outside the list leaves the scroll position alone.
    if (n < 1 || n > lines) return t;
    // Lines past the last have no height: the walk never reads beyond the list.
    auto h = [&](int k) { return k >= 1 && k <= lines ? heights[size_t(k - 1)] : 0; };
    // B is the height of the lines before n. For n below the top, A is the height scrolled out of
    // view, so the bottom of line n is visible while B + h(n) <= H + A.
    int B = 0;
    for (int k = 1; k < n; ++k)
        B += h(k);
    int A = 0;
    for (int k = 1; k < std::min(n, t); ++k)
        A += h(k);
    // Moves the top up from n for as long as some of the budget is left after each line; a budget
    // used up exactly also stops the walk.
    auto walkUp = [&](int budget) {
        int top = n;
        while (top > 1) {
            budget -= h(top - 1);
            if (budget <= 0) break;
            --top;
        }
        return top;
    };
    // Spends just part of the free height above n. With 22-pixel lines and H = 220 the budget is
    // ((220 - 44) / 2 - 22) / 2 = 33, which pays for one line, so n = 15 gives top 14.
    auto centre = [&] { return walkUp(((H - h(n + 1) - h(n)) / 2 - h(n)) / 2); };
    int top = t;
    if (n < t) {
        top = B + h(n) <= H ? 1 : centre();
    } else if (n > t) {
        if (B + h(n) <= H + A) return t;
        top = toolActive ? centre() : walkUp(H - h(n) - h(n + 1));
    }
    return std::max(top, 1);
}

// ---- the step list ---------------------------------------------------------------------------

CScriptStepListBox::CScriptStepListBox(CScriptViewBar* bar) : QListWidget(bar), bar_(bar) {
    setObjectName("ScriptStepList");
    // A view doesn't own its delegate; the bar, as the delegate's parent, deletes it.
    setItemDelegate(new StepDelegate(bar));
    setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by whole items keeps a full line at the top, which ScrollToStep relies on when it
    // counts in lines.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Needed for the hover cursors, which change with no button pressed.
    setMouseTracking(true);
}

// Takes a list row from 0. Null for a row outside the list and for a line without an object, such
// as a rule or header; HasObject rests on this.
ObjectRecord* CScriptStepListBox::LineObject(int entry) const {
    if (entry < 0 || entry >= count()) return nullptr;
    int kind, state, given;
    ObjectRecord* o = nullptr;
    SketchCurrentScope scope(FrontSketch);
    ScriptLineClassify(entry + 1, &kind, &state, &o, &given);
    return o;
}

bool CScriptStepListBox::HasObject(int entry) const { return LineObject(entry) != nullptr; }

bool CScriptStepListBox::Movable(int entry) const {
    SketchCurrentScope scope(FrontSketch);
    return entry >= 0 && entry < count() && ScriptLineIsMovableGiven(entry + 1);
}

// Finds the entry before which a dragged given would land, or -1 for no place. The source entry is
// not used. Example: entry 0 is a header, 1 and 2 are givens, 3 a rule, 4 a header, 5 and 6
// givens. Pointing at 5 gives 5; pointing at 3 or at 4 gives 3, the place after given 2.
int CScriptStepListBox::InsertionIndex(int, QPoint point) const {
    if (count() == 0) return -1;
    // Looks at a fixed x, so the pointer may stray sideways during a drag.
    QModelIndex hit = indexAt(QPoint(10, point.y()));
    // Above the list counts as the first entry, below the last item as the last one.
    int e = hit.isValid() ? hit.row() : (point.y() < 0 ? 0 : count() - 1);
    // Nothing can go above the leading header, so the search moves down to the first entry with an
    // object.
    if (e == 0 && !HasObject(0)) {
        while (e < count() && !HasObject(e))
            ++e;
        if (e >= count()) return -1;
    }
    if (Movable(e)) return e;
    // An object that can't be moved, such as a step, sends the drop back up to just behind the
    // nearest movable given above it.
    if (HasObject(e)) {
        int k = e;
        while (k > 0 && !Movable(k))
            --k;
        return Movable(k) ? k + 1 : -1;
    }
    if (e > 0 && HasObject(e - 1)) return e;
    // This entry and the one before it have no object: they are a rule and its header, and the
    // drop goes before the pair.
    return e > 0 ? e - 1 : e;
}

void CScriptStepListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QModelIndex hit = indexAt(event->position().toPoint());
    source_ = hit.isValid() ? hit.row() : -1;
    if (source_ < 0) return;
    int kind, state, given;
    ObjectRecord* o = nullptr;
    {
        SketchCurrentScope scope(FrontSketch);
        ScriptLineClassify(source_ + 1, &kind, &state, &o, &given);
        // The match stays highlighted while the button is down; the release passes null, whether
        // or not a drag took place.
        ScriptHighlightMatch(o);
    }
    if (o && Movable(source_)) {
        dragging_ = true;
        // The dragged line is drawn bold until the release unmarks it.
        bar_->ScriptBarMarkStep(source_ + 1, true);
        setCursor(Qt::SizeVerCursor);
    }
}

void CScriptStepListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QModelIndex hit = indexAt(event->position().toPoint());
        if (hit.isValid() && Movable(hit.row()))
            setCursor(ViewCursor(ViewCursorReorder));
        else if (hit.isValid() && HasObject(hit.row()))
            setCursor(ViewCursor(ViewCursorDarkArrow));
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    int index = InsertionIndex(source_, event->position().toPoint());
    // The second test admits the place just behind the last given of a group, where the entry at
    // index is a rule or a step.
    bool ok = index >= 0 && (Movable(index) || (index > 0 && Movable(index - 1)));
    setCursor(ok ? Qt::SizeVerCursor : Qt::ForbiddenCursor);
    int band = ok ? index : -1;
    // Repaints only when the drop place changes, not at every pixel of movement.
    if (band != band_) {
        band_ = band;
        viewport()->update();
    }
}

void CScriptStepListBox::mouseReleaseEvent(QMouseEvent* event) {
    {
        SketchCurrentScope scope(FrontSketch);
        ScriptHighlightMatch(nullptr);
    }
    band_ = -1;
    viewport()->update();
    if (!dragging_) return;
    dragging_ = false;
    bar_->ScriptBarMarkStep(source_ + 1, false);
    unsetCursor();
    int index = InsertionIndex(source_, event->position().toPoint());
    // Both the dragged entry and the one after it mean its present place: for source 3, an index
    // of 3 or 4 changes nothing.
    if (index < 0 || index == source_ || index == source_ + 1) return;
    bool down = index > source_;
    // One move per entry with an object passed; a separator and header together are one.
    int moves = 0;
    bool crossing = false;
    // Take a rule at 3, a header at 4 and givens from 5. Dragging 2 down to 6 counts 3 and 4 as
    // one move and 5 as another, so 2 moves. Dragging 5 up to 2 also takes 2: the pair, then given
    // 2.
    if (down) {
        for (int e = source_ + 1; e < index; ++e) {
            ++moves;
            if (!HasObject(e)) {
                crossing = true;
                ++e;
            }
        }
    } else {
        for (int e = source_ - 1; e >= index; --e) {
            ++moves;
            if (!HasObject(e)) {
                crossing = true;
                --e;
            }
        }
    }
    // The engine wants an object as the target, so a rule or header at the drop place is replaced
    // by the nearest object above it.
    int targetEntry = index < count() ? index : count() - 1;
    while (targetEntry > 0 && !HasObject(targetEntry))
        --targetEntry;
    int kind, state, given;
    ObjectRecord* dragged = nullptr;
    ObjectRecord* target = nullptr;
    bool moved = false;
    SketchCurrentScope scope(FrontSketch);
    // Both ends are turned into records before the first move, because line numbers shift as the
    // moves go on.
    ScriptLineClassify(source_ + 1, &kind, &state, &dragged, &given);
    ScriptLineClassify(targetEntry + 1, &kind, &state, &target, &given);
    if (!dragged || !target) return;
    for (int m = 0; m < moves; ++m) {
        int lines = 0;
        if (ScriptMoveGiven(dragged, target, &lines)) moved = true;
        // A move can change the number of lines, and the list must follow before the next move.
        if (lines != count()) bar_->SetListCount(lines);
    }
    // Crossing a group can put rules and text in other rows with the count unchanged. Rebuilding
    // the items has their heights measured again.
    if (crossing) bar_->SetListCount(ScriptLineCount());
    viewport()->update();
    if (moved) ScriptNotifyToolChanged();
}

void CScriptStepListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid()) return;
    int kind, state, given;
    ObjectRecord* o = nullptr;
    SketchCurrentScope scope(FrontSketch);
    ScriptLineClassify(hit.row() + 1, &kind, &state, &o, &given);
    if (o) ScriptOpenProperties(o);
}

namespace {
QString ListText(int list, int item) {
    char text[40];
    PortLoadListStringN(list, item, text, sizeof text);
    return KrvToQString(text);
}
// Kept as the data of the menu actions. Values start at 1 because 0 means nothing was chosen, and
// the first three are the line style plus 1. Colours use 100 to 115, clear of the rest.
enum LineMenuChoice {
    ChoiceDashed = 1,
    ChoiceThin,
    ChoiceThick,
    ChoiceTrace,
    ChoiceProps,
    ChoicePageSetup,
    ChoicePrint,
    ChoiceColorOther,
    ChoiceColorFirst = 100
};
} // namespace

// The colour menu's sixteen colours, the object's checked, then "Other...".
void CScriptStepListBox::AddColorMenu(QMenu* menu, uint32_t current) {
    QMenu* colours = menu->addMenu(ListText(2, 19));
    const ColorList* list = PortGetCustomColors();
    for (int i = 0; i < 16; ++i) {
        // Places beyond the custom list show colour 0; ChooseLineColor refuses them.
        const uint32_t c = list && i < list->count ? list->colours[i] : 0;
        QAction* a = colours->addAction(Swatch(DrawToQColor(c)), QString());
        a->setData(ChoiceColorFirst + i);
        a->setCheckable(true);
        a->setChecked(PortSameColor(c, current));
    }
    colours->addSeparator();
    colours->addAction(ListText(1, 157))->setData(ChoiceColorOther);
}

// A menu colour (index 0..15) or the chooser's (index < 0); true when the colour changed.
bool CScriptStepListBox::ChooseLineColor(int index, uint32_t* colour) {
    uint32_t chosen = *colour;
    if (index < 0) {
        if (!PortChooseColor(&chosen)) return false;
    } else {
        const ColorList* list = PortGetCustomColors();
        if (!list || index >= list->count || index > 15) return false;
        chosen = list->colours[index];
    }
    // Picking the colour already in use is no change, so the caller sends no notice. The colour is
    // written only after this test.
    if (PortSameColor(chosen, *colour)) return false;
    *colour = chosen;
    return true;
}

// Null for a line without an object. The caller deletes the menu after use. Style, colour and
// trace items appear only for a step that the engine reports as editable; properties, page setup
// and printing are offered for every object.
QMenu* CScriptStepListBox::BuildLineMenu(int entry) {
    int kind, state, given;
    ObjectRecord* o = nullptr;
    bool isStep = false, editable = false;
    char title[41] = "";
    {
        SketchCurrentScope scope(FrontSketch);
        ScriptLineClassify(entry + 1, &kind, &state, &o, &given);
        if (!o) return nullptr;
        ScriptLineMenuInfo(o, &isStep, &editable);
        // Only read: deriving here would give the object a label of its own and change its
        // step's text.
        SketchCurrentScope tool(ScriptShownTool(nullptr));
        ObjNameWithLabelRead(o, 0, title, sizeof title, true);
    }
    auto* menu = new QMenu(this);
    menu->addAction(LabelSubscriptsShown(KrvToQString(title)))->setEnabled(false);
    menu->addSeparator();
    auto add = [&](QMenu* m, const QString& text, int choice, bool checked) {
        QAction* a = m->addAction(text);
        a->setData(choice);
        if (checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    };
    if (isStep && editable) {
        QMenu* width = menu->addMenu(ListText(2, 13));
        add(width, ListText(1, 139), ChoiceDashed, o->lineStyle == 0);
        add(width, ListText(1, 140), ChoiceThin, o->lineStyle == 1);
        add(width, ListText(1, 141), ChoiceThick, o->lineStyle == 2);
        AddColorMenu(menu, o->colour);
        add(menu, ListText(1, 64), ChoiceTrace, o->trace != 0);
    }
    add(menu, ListText(1, 134), ChoiceProps, false);
    menu->addSeparator();
    add(menu, ListText(1, 165), ChoicePageSetup, false);
    add(menu, ListText(1, 167), ChoicePrint, false);
    menu->setProperty("entry", entry);
    return menu;
}

void CScriptStepListBox::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex hit = indexAt(event->pos());
    if (!hit.isValid()) return;
    QMenu* menu = BuildLineMenu(hit.row());
    if (!menu) return;
    bar_->ScriptBarMarkStep(hit.row() + 1, true);
    // The colour menu mark is shared platform state: it is saved, set to this object's colour
    // while the menu is open, and put back afterwards.
    uint32_t mark = 0;
    const bool marked = PortColorMenuMark(&mark);
    if (ObjectRecord* o = LineObject(hit.row())) PortSetColorMenuMark(o->colour, true);
    QAction* chosen = menu->exec(event->globalPos());
    PortSetColorMenuMark(mark, marked);
    bar_->ScriptBarMarkStep(hit.row() + 1, false);
    // Read before the menu is deleted, since the chosen action belongs to it. A dismissed menu
    // gives 0.
    const int choice = chosen && chosen->data().isValid() ? chosen->data().toInt() : 0;
    delete menu;
    ApplyLineChoice(hit.row(), choice);
}

// Takes the entry and looks its object up again, so no record pointer has to survive the time the
// menu was open.
void CScriptStepListBox::ApplyLineChoice(int entry, int choice) {
    int kind, state, given;
    ObjectRecord* o = nullptr;
    SketchCurrentScope scope(FrontSketch);
    ScriptLineClassify(entry + 1, &kind, &state, &o, &given);
    if (!o || !choice) return;
    // Choice 1, 2 or 3 stands for line style 0, 1 or 2. Picking the style in use changes nothing
    // and sends no notice.
    if (choice >= ChoiceDashed && choice <= ChoiceThick && o->lineStyle != choice - 1) {
        o->lineStyle = choice - 1;
        ScriptNotifyToolChanged();
    } else if (choice == ChoiceColorOther || choice >= ChoiceColorFirst) {
        // "Other..." has a value below 100, so the index comes out negative (8 - 100 = -92), which
        // makes ChooseLineColor open the chooser; 103 gives list index 3.
        if (ChooseLineColor(choice - ChoiceColorFirst, &o->colour)) ScriptNotifyToolChanged();
    } else if (choice == ChoiceTrace) {
        o->trace = o->trace ? 0 : 1;
        ScriptNotifyToolChanged();
    } else if (choice == ChoiceProps) {
        ScriptOpenProperties(o);
    } else if (choice == ChoicePrint) {
        KrvPrintShownScript(this);
    } else if (choice == ChoicePageSetup) {
        KrvCommandPageSetup(this);
    }
    viewport()->update();
}

void CScriptStepListBox::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (band_ < 0) return;
    QPainter p(viewport());
    // A band equal to the count lies below the last item, so its bottom edge is used.
    int y = band_ < count() ? visualItemRect(item(band_)).top()
                            : visualItemRect(item(count() - 1)).bottom();
    // XOR with white inverts what is below, so the band shows on plain and tinted rows alike. The
    // rows are painted afresh first, so an old band needs no erasing.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(0, y - 2, viewport()->width(), 4), QBrush(Qt::white, Qt::Dense4Pattern));
}

// Uses the delegate's row heights and the row now at the top to work out the new top line. Nothing
// moves when the step is already in view or the number is outside the list.
void CScriptStepListBox::ScrollToStep(int n) {
    if (n < 1 || n > count()) return;
    std::vector<int> heights;
    for (int i = 0; i < count(); ++i)
        heights.push_back(sizeHintForRow(i));
    QModelIndex top = indexAt(QPoint(1, 1));
    int t = top.isValid() ? top.row() + 1 : 1;
    int newTop = ScriptScrollTopLine(n, t, viewport()->height(), heights,
                                     (InteractionState() & ModeToolApplication) != 0);
    if (newTop != t) scrollToItem(item(newTop - 1), QAbstractItemView::PositionAtTop);
}

// ---- the bar ---------------------------------------------------------------------------------

CScriptViewBar::CScriptViewBar(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("ScriptView");
    setWindowTitle("Script View");
    QFont listFont = QApplication::font();
    listFont.setPointSize(9);
    comment_ = new QPlainTextEdit(this);
    comment_->setObjectName("ScriptComment");
    comment_->setMinimumHeight(kCommentMin);
    list_ = new CScriptStepListBox(this);
    list_->setFont(listFont);
    list_->setMinimumHeight(kListMin);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(comment_);
    splitter_->addWidget(list_);
    // Dragging the splitter can't shrink the comment or the list to nothing; their minimum heights
    // hold.
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({40, 200});
    prompt_ = new QLabel(this);
    prompt_->setObjectName("ScriptInstruction");
    prompt_->setFrameStyle(QFrame::Box | QFrame::Plain);
    prompt_->setWordWrap(true);
    applyLabel_ = new QLabel("Apply:", this);
    next_ = new QPushButton("Next Step", this);
    all_ = new QPushButton("All Steps", this);
    help_ = new QLabel(kHelpText, this);
    help_->setObjectName("ScriptHelp");
    help_->setWordWrap(true);
    help_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(applyLabel_);
    buttons->addWidget(next_);
    buttons->addWidget(all_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    // The margin is wider than the 5-pixel resize edge, so the mouse at the edge reaches the bar
    // and not a child widget.
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(help_, 1);
    layout->addWidget(splitter_, 1);
    layout->addWidget(prompt_);
    layout->addLayout(buttons);
    connect(next_, &QPushButton::clicked, this, [this] { Step(0); });
    connect(all_, &QPushButton::clicked, this, [this] { Step(1); });
    connect(comment_, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by the program must not count as an edit of the tool; code that fills the field
        // raises loading_ around the call.
        if (!loading_) ScriptNotifyToolChanged();
    });
    // The palette's smallest size, in pixels of its 8-point dialog font.
    minimum_ = QSize(kTemplateWidth, kTemplateHeight);
    setMinimumSize(minimum_);
    setMouseTracking(true);
    floating_ = QSize(260, 330);
    resize(floating_);
    ShowTool(0, "");
}

// ---- floating size -------------------------------------------------------------------------

QSize CScriptViewBar::CalcDynamicLayout(int length, int mode) {
    // LayoutMru just reads the remembered size. Otherwise one dimension is set and the other kept,
    // never below the minimum: a width of 100 becomes 189.
    if (!(mode & LayoutMru)) {
        if (mode & LayoutLengthIsHeight)
            floating_.setHeight(std::max(length, minimum_.height()));
        else
            floating_.setWidth(std::max(length, minimum_.width()));
    }
    return floating_;
}

// A corner sets two bits. At a width of 260, x from 0 to 4 is the left edge and from 255 to 259
// the right.
int CScriptViewBar::EdgeAt(QPoint p) const {
    int hit = 0;
    if (p.x() < kEdge) hit |= CPaletteDockContext::HitLeft;
    if (p.x() >= width() - kEdge) hit |= CPaletteDockContext::HitRight;
    if (p.y() < kEdge) hit |= CPaletteDockContext::HitTop;
    if (p.y() >= height() - kEdge) hit |= CPaletteDockContext::HitBottom;
    return hit;
}

void CScriptViewBar::mousePressEvent(QMouseEvent* event) {
    const int hit = EdgeAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && hit) {
        dock_.StartResize(hit, event->globalPosition().toPoint());
        // Grabbed so that moves and the release arrive even when the pointer leaves the window;
        // every way out of the resize releases it.
        grabMouse();
        return;
    }
    // The right button cancels a resize in progress, as Escape does.
    if (event->button() == Qt::RightButton && dock_.Resizing()) {
        releaseMouse();
        dock_.EndResize(false);
        return;
    }
    QWidget::mousePressEvent(event);
}

void CScriptViewBar::mouseMoveEvent(QMouseEvent* event) {
    if (dock_.Resizing()) {
        dock_.Stretch(event->globalPosition().toPoint());
        return;
    }
    const int hit = EdgeAt(event->position().toPoint());
    using H = CPaletteDockContext;
    const bool horizontal = hit & (H::HitLeft | H::HitRight);
    const bool vertical = hit & (H::HitTop | H::HitBottom);
    if (horizontal && vertical)
        setCursor((hit == (H::HitLeft | H::HitTop) || hit == (H::HitRight | H::HitBottom))
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
    else if (horizontal)
        setCursor(Qt::SizeHorCursor);
    else if (vertical)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void CScriptViewBar::mouseReleaseEvent(QMouseEvent* event) {
    if (dock_.Resizing() && event->button() == Qt::LeftButton) {
        releaseMouse();
        dock_.EndResize(true);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CScriptViewBar::keyPressEvent(QKeyEvent* event) {
    if (dock_.Resizing() && event->key() == Qt::Key_Escape) {
        releaseMouse();
        dock_.EndResize(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CScriptViewBar::resizeEvent(QResizeEvent* event) {
    // However the size came (a tracked resize, the window manager), it is the floating size.
    if (!dock_.Resizing()) floating_ = size();
    QWidget::resizeEvent(event);
}

void CPaletteDockContext::StartResize(int hit, QPoint point) {
    hit_ = hit;
    last_ = point;
    // Two rectangles are tracked: requested_ follows the pointer without limits, frame_ is the
    // limited result drawn by the band.
    const QSize size = bar_->CalcDynamicLayout(0, CScriptViewBar::LayoutMru);
    requested_ = QRect(bar_->mapToGlobal(QPoint(0, 0)), size);
    frame_ = requested_;
    if (!band_) {
        // With no parent the band is a window of its own and can reach outside the bar. It is made
        // once and reused.
        band_ = new QRubberBand(QRubberBand::Rectangle);
        band_->setObjectName("ScriptViewResizeBand");
    }
    band_->setGeometry(frame_);
    band_->show();
}

void CPaletteDockContext::Stretch(QPoint point) {
    if (!hit_) return;
    const QPoint d = point - last_;
    // The raw movement adds up here even below the minimum. From a width of 260, pulling the right
    // edge in by 100 asks for 160 and shows 189; coming back by 20 asks for 180 and still shows
    // 189, so the edge stays in step with the pointer.
    if (hit_ & HitLeft) requested_.setLeft(requested_.left() + d.x());
    if (hit_ & HitTop) requested_.setTop(requested_.top() + d.y());
    if (hit_ & HitRight) requested_.setRight(requested_.right() + d.x());
    if (hit_ & HitBottom) requested_.setBottom(requested_.bottom() + d.y());
    QSize size = frame_.size();
    if (d.x() != 0) size = bar_->CalcDynamicLayout(std::max(0, requested_.width()), 0);
    // When both directions moved, this call returns the new height together with the width stored
    // by the call before.
    if (d.y() != 0 || d.x() == 0)
        size = bar_->CalcDynamicLayout(std::max(0, requested_.height()),
                                       CScriptViewBar::LayoutLengthIsHeight);
    // Each moving edge is kept only while the frame still meets the desktop.
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    auto keep = [&](QRect candidate) {
        if (desktop.isEmpty() || candidate.intersects(desktop)) frame_ = candidate;
    };
    QRect r = frame_;
    // The opposite edge stays fixed. A QRect's right is left + width - 1: with right at 459 and a
    // width of 300, left becomes 459 + 1 - 300 = 160.
    if (hit_ & HitLeft) r.setLeft(r.right() + 1 - size.width());
    if (hit_ & HitRight) r.setRight(r.left() + size.width() - 1);
    // Width and height are kept separately, so a change refused in one direction doesn't lose the
    // other.
    keep(r);
    r = frame_;
    if (hit_ & HitTop) r.setTop(r.bottom() + 1 - size.height());
    if (hit_ & HitBottom) r.setBottom(r.top() + size.height() - 1);
    keep(r);
    last_ = point;
    if (band_) band_->setGeometry(frame_);
}

// The bar itself has not changed during the drag, only the band, so a cancel can restore the
// floating size from it. A second call finds hit_ at 0 and does nothing.
void CPaletteDockContext::EndResize(bool apply) {
    if (!hit_) return;
    hit_ = 0;
    if (band_) band_->hide();
    if (apply) {
        const QPoint origin = bar_->mapToGlobal(QPoint(0, 0));
        const QPoint shift = frame_.topLeft() - origin;
        bar_->resize(frame_.size());
        // Moved by the difference, not to the frame's corner, because pos() includes the window
        // border while frame_ starts at the inner area.
        if (!shift.isNull()) bar_->move(bar_->pos() + shift);
    } else {
        // Cancelled: the floating size goes back to the bar's own.
        bar_->CalcDynamicLayout(bar_->width(), 0);
        bar_->CalcDynamicLayout(bar_->height(), CScriptViewBar::LayoutLengthIsHeight);
    }
}

CScriptViewBar::~CScriptViewBar() {
    // Another bar may have been registered meanwhile; that one must stay.
    if (gBar == this) ScriptViewBarRegister(nullptr);
}

void CScriptViewBar::Step(int all) {
    // An argument of 0 is the Next Step button and 1 is All Steps. Without a front sketch there is
    // nothing to apply to.
    if (!FrontSketch) return;
    SketchCurrentScope scope(FrontSketch);
    ScriptStepCommand(all);
    RefreshStepControls();
    list_->viewport()->update();
    // Keys go to the sketch again.
    if (parentWidget()) parentWidget()->window()->activateWindow();
}

// Keeps the widest line measured since the last ShowTool, which starts again from 0.
void CScriptViewBar::NoteWidth(int width) {
    if (width <= widest_) return;
    widest_ = width;
}

void CScriptViewBar::ShowTool(int count, const char* comment) {
    // Read before the list is cleared. The bar hides only when a tool was showing, so the call
    // with 0 in the constructor just sets up the help text.
    const bool hideAfter = count == 0 && list_->count() > 0;
    SetListCount(count);
    const bool tool = count > 0;
    loading_ = true;
    if (tool) comment_->setPlainText(KrvToQString(comment ? comment : ""));
    loading_ = false;
    for (QWidget* w : {static_cast<QWidget*>(prompt_), static_cast<QWidget*>(applyLabel_),
                       static_cast<QWidget*>(next_), static_cast<QWidget*>(all_)})
        w->setVisible(tool);
    splitter_->setVisible(tool);
    help_->setVisible(!tool);
    widest_ = 0;
    // Comes after the loop above has shown the prompt and the buttons together; this call picks
    // which of them stays.
    if (tool) RefreshStepControls();
    if (hideAfter)
        hide();
    else
        update();
}

// Makes blank items for the delegate to fill from the engine. Clearing them even for an equal
// count drops the old heights. A count of 0 empties the comment too, without reporting an edit.
void CScriptViewBar::SetListCount(int n) {
    list_->clear();
    if (n > 0) {
        for (int i = 0; i < n; ++i)
            list_->addItem(QString());
    } else {
        loading_ = true;
        comment_->clear();
        loading_ = false;
    }
    list_->viewport()->update();
}

void CScriptViewBar::RefreshStepControls() {
    char text[512];
    bool canStep = false;
    {
        SketchCurrentScope scope(FrontSketch);
        ScriptPromptText(&canStep, text, sizeof text);
    }
    const bool tool = list_->count() > 0;
    prompt_->setText(KrvToQString(text));
    // The prompt and the step buttons exclude each other: the buttons show while the engine can
    // step, the prompt when it can't. Without a tool both stay hidden.
    prompt_->setVisible(tool && !canStep);
    applyLabel_->setVisible(tool && canStep);
    next_->setVisible(tool && canStep);
    all_->setVisible(tool && canStep);
    list_->viewport()->update();
    update();
}

void CScriptViewBar::ScriptBarMarkStep(int line, bool on) {
    // Turning the mark off ignores line and clears whichever line was marked.
    marked_ = on ? line : 0;
    list_->viewport()->update();
}

void CScriptViewBar::Comment(char* buffer, int size) const {
    // Longer text is cut to size - 1 bytes and still ends with a zero byte.
    std::snprintf(buffer, size_t(size), "%s", KrvFromQString(comment_->toPlainText()).c_str());
}

void CScriptViewBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding the Script View ends any step-by-step application.
    if (!FrontSketch) return;
    SketchCurrentScope scope(FrontSketch);
    ScriptStepEnd();
}

// The bar is not owned; null unregisters it.
void ScriptViewBarRegister(CScriptViewBar* bar) { gBar = bar; }

// ---- the shell's answers to the platform: the Script View bar -------------------------------

bool KrvShell::ScriptBarVisible() { return gBar && gBar->isVisible(); }
void KrvShell::ShowScriptBar(bool show) {
    if (!gBar) return;
    // First shown beside the main window's top-right corner, clear of the sketch.
    if (show && !gBar->property("placed").toBool() && gBar->parentWidget()) {
        QWidget* main = gBar->parentWidget()->window();
        // With the main window's right edge at 1279 and a bar 260 wide, x is 1279 - 260 - 8 =
        // 1011.
        gBar->move(main->geometry().right() - gBar->width() - 8, main->geometry().top() + 90);
        gBar->setProperty("placed", true);
    }
    gBar->setVisible(show);
}
void KrvShell::ScriptBarShowTool(int count, const char* comment) {
    if (gBar) gBar->ShowTool(count, comment);
}
void KrvShell::ScriptBarRefreshStep() {
    if (gBar) gBar->RefreshStepControls();
}
void KrvShell::ScriptBarUpdate(int line) {
    // A line outside the list is ignored by ScrollToStep.
    if (gBar) gBar->List()->ScrollToStep(line);
}
void KrvShell::ScriptBarCaption(const char* text) {
    if (gBar) gBar->setWindowTitle(KrvToQString(text));
}
void KrvShell::ScriptComment(char* buffer, int size) {
    // Without a bar the buffer keeps what the caller had in it.
    if (gBar) gBar->Comment(buffer, size);
}
