/*
 * Edits the pages or the custom tools of the current document through one list that switches
 * between two views. Each action goes straight to the engine's document functions, and Fill then
 * rebuilds the list from the engine's state, so the widgets keep no model of their own. Fill ends
 * in Refresh, which sets texts, visibility and enabled states to match. While code changes the
 * list or the name field, busy_ is set so that their signals don't run the edit handlers. The list
 * only reports a finished drag; the dialog carries out the move.
 */
#include "shell/dialogs/doc_options_dialog.h"

#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/dialogs/doc_options.h"
#include "engine/interaction/tools/tool_menu.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_tool_menu.h"
#include "platform/qt/qt_text.h"
#include "shell/app/view_cursors.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
QString ListText(int list, int item) {
    char text[256];
    PortLoadListStringN(list, item, text, sizeof text);
    return KrvToQString(text);
}

// Read anew on each call, so a handler works on the document that is current when it runs.
DocumentRecord* Doc() { return CurrentDoc; }

struct OpenPage {
    DocumentRecord* document;
    SketchRecord* page;
};
// Yields one pair per sketch visited, so a document with several pages can appear several times;
// ShowAddMenu drops the repeats.
std::vector<OpenPage> OpenPages() {
    std::vector<OpenPage> pages;
    // The lambda captures nothing; the vector reaches it through the data pointer.
    PortForEachSketch(
        [](DocumentRecord* d, SketchRecord* page, void* data) {
            static_cast<std::vector<OpenPage>*>(data)->push_back({d, page});
        },
        &pages);
    return pages;
}

QString Title(DocumentRecord* d) {
    char title[256];
    PortGetDocumentTitle(d, title, sizeof title);
    return KrvToQString(title);
}

QString PageText(DocumentRecord* d, int i) {
    // One byte more than the longest name, for the terminator.
    char name[kDocOptionsNameMax + 1];
    DocOptionsPageName(d, i, name);
    return KrvToQString(name);
}
} // namespace

// ---- the list ---------------------------------------------------------------------------------

CDocOptListBox::CDocOptListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The cursor tells over which entries a drag can start, also with no button held.
    setMouseTracking(true);
    // The viewport receives the mouse events of an item view, so it needs tracking as well.
    viewport()->setMouseTracking(true);
}

// A drag asks PositionAt, so the strip below the last entry counts as a target; without a drag
// only a real entry counts.
Qt::CursorShape CDocOptListBox::CursorShapeAt(QPoint point) const {
    if (dragging_) return PositionAt(point) < 0 ? Qt::ForbiddenCursor : Qt::SizeVerCursor;
    return indexAt(point).isValid() ? Qt::BitmapCursor : Qt::ArrowCursor;
}

void CDocOptListBox::UpdateCursor(QPoint point) {
    const Qt::CursorShape shape = CursorShapeAt(point);
    // Over an entry: the program's arrow with the small vertical double arrow.
    if (shape == Qt::BitmapCursor)
        viewport()->setCursor(ViewCursor(ViewCursorReorder));
    else
        viewport()->setCursor(shape);
}

// Hitting row r means "before r". With three 20-pixel entries from y 0, the last rectangle ends at
// 59, so 60 to 78 give 3 and 79 gives -1. An empty list has no position at all.
int CDocOptListBox::PositionAt(QPoint point) const {
    const QModelIndex hit = indexAt(point);
    if (hit.isValid()) return hit.row();
    if (count() == 0) return -1;
    const QRect last = visualRect(model()->index(count() - 1, 0));
    // Within one entry below the last: after it.
    if (point.y() >= last.bottom() && point.y() < last.bottom() + last.height()) return count();
    return -1;
}

// A position counts the gaps of the list before the entry is taken out, and taking it out shifts
// later entries up by one. From source 1, position 4 becomes target 3, while positions 1 and 2
// move nothing; from source 3, position 1 stays 1.
int CDocOptListBox::DropTarget(int source, int position) {
    if (source < 0 || position < 0 || position == source || position == source + 1) return -1;
    return position > source ? position - 1 : position;
}

void CDocOptListBox::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the pressed entry is already selected when a drag begins.
    QListWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    pressAt_ = event->position().toPoint();
    const QModelIndex hit = indexAt(pressAt_);
    // A press on empty space leaves -1, which keeps mouseMoveEvent from starting a drag.
    dragSource_ = hit.isValid() ? hit.row() : -1;
    dragging_ = false;
}

void CDocOptListBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Plain hovering goes to the base class. Moves with a drag source don't, which keeps the
    // list's own press-and-move selection from running.
    if (dragSource_ < 0 || !(event->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(event);
        UpdateCursor(at);
        return;
    }
    // Small jitters during a click don't count as a drag: from (10,10), a move to (12,11) is 3 and
    // ignored, and (12,12) is 4 and starts it. Once started, the drag goes on even if the pointer
    // comes back.
    if (!dragging_ && (at - pressAt_).manhattanLength() < 4) return;
    dragging_ = true;
    band_ = PositionAt(at);
    UpdateCursor(at);
    viewport()->update();
}

void CDocOptListBox::mouseReleaseEvent(QMouseEvent* event) {
    // The drag state is copied and then cleared first, so that UpdateCursor picks the idle cursor
    // and the repaint removes the band.
    const bool was = dragging_;
    const int source = dragSource_;
    dragging_ = false;
    dragSource_ = -1;
    band_ = -1;
    UpdateCursor(event->position().toPoint());
    viewport()->update();
    if (!was) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    // The drop point itself decides, not the last band drawn. The signal comes last because its
    // receiver rebuilds the list.
    const int to = DropTarget(source, PositionAt(event->position().toPoint()));
    if (to >= 0) Q_EMIT moveRequested(source, to);
}

void CDocOptListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    Q_EMIT doubleClickedEntry();
}

void CDocOptListBox::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // With the pointer where nothing can be dropped, band_ is -1 and no band is drawn.
    if (!dragging_ || band_ < 0 || count() == 0) return;
    // A 4-pixel band at the top edge of the entry at the position, or below the last.
    const QRect r = band_ < count() ? visualRect(model()->index(band_, 0))
                                    : visualRect(model()->index(count() - 1, 0));
    // At position count there is no entry to take a top edge from, so the bottom of the last one
    // serves.
    const int y = band_ < count() ? r.top() : r.bottom();
    QPainter p(viewport());
    // XOR with white inverts the dotted pixels, so the band shows on plain and on selected entries
    // alike. For a first entry at y 0 it covers -2 to 1, of which the lower two rows are visible.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(0, y - 2, viewport()->width(), 4), QBrush(Qt::white, Qt::Dense4Pattern));
}

// ---- the dialog -------------------------------------------------------------------------------

CDocOptionsDialog::CDocOptionsDialog(void* request, QWidget* parent)
    : CKRVDialog(request, nullptr, false, parent) {
    setWindowTitle("Document Options");
    auto* top = new QVBoxLayout(this);
    auto* view = new QHBoxLayout;
    auto* viewLabel = new QLabel("&View:", this);
    view->addWidget(viewLabel);
    pagesButton_ = new QRadioButton("Pages", this);
    viewLabel->setBuddy(pagesButton_);
    toolsButton_ = new QRadioButton("Tools", this);
    view->addWidget(pagesButton_);
    view->addWidget(toolsButton_);
    view->addStretch(1);
    top->addLayout(view);

    auto* body = new QGridLayout;
    nameLabel_ = new QLabel(this);
    name_ = new QLineEdit(this);
    name_->setMaxLength(kDocOptionsNameMax);
    nameLabel_->setBuddy(name_);
    list_ = new CDocOptListBox(this);
    // These controls get no text here, because their wording depends on the view; SetView supplies
    // it.
    add_ = new QPushButton(this);
    remove_ = new QPushButton(this);
    option_ = new QCheckBox(this);
    noTools_ = new QLabel(
        "This document contains no tools.\n\nTo add a tool:\n\n- Select an entire construction "
        "and choose Create New Tool from the Custom Tools menu, or\n\n- Copy Tool from another "
        "open document that already contains tools.",
        this);
    noTools_->setWordWrap(true);
    body->addWidget(nameLabel_, 0, 0);
    body->addWidget(name_, 1, 0);
    // The list and the hint about missing tools share the same cells; Refresh shows exactly one of
    // them.
    body->addWidget(list_, 2, 0, 4, 1);
    body->addWidget(noTools_, 2, 0, 4, 1);
    body->addWidget(add_, 2, 1);
    body->addWidget(remove_, 3, 1);
    body->addWidget(option_, 6, 0, 1, 2);
    top->addLayout(body, 1);

    broken_ = new QGroupBox("Broken Links", this);
    auto* brokenLayout = new QHBoxLayout(broken_);
    brokenLayout->addWidget(
        new QLabel("This page contains buttons that link to missing pages.", broken_), 1);
    selectButtons_ = new QPushButton("Select &Buttons", broken_);
    brokenLayout->addWidget(selectButtons_);
    top->addWidget(broken_);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton("&Help", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    top->addLayout(buttons);
    AddControl(kIdHelp, help);
    AddControl(kIdCancel, cancel);
    AddControl(kIdOk, ok);
    resize(420, 420);

    // The clicked signal comes from the user and not from setChecked, so SetView can check the
    // buttons without calling itself again.
    connect(pagesButton_, &QRadioButton::clicked, this, [this] { SetView(true); });
    connect(toolsButton_, &QRadioButton::clicked, this, [this] { SetView(false); });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Fill clears and refills the list with busy_ set; without this test each rebuild would
        // switch pages in between.
        if (busy_ || row < 0) return;
        if (pages_) DocSwitchPage(Doc(), row);
        Refresh();
    });
    // A double click picks a page and closes the dialog; in the tools view it does nothing more
    // than select.
    connect(list_, &CDocOptListBox::doubleClickedEntry, this, [this] {
        if (pages_) accept();
    });
    connect(list_, &CDocOptListBox::moveRequested, this, &CDocOptionsDialog::Move);
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        if (!busy_) CommitName();
    });
    // Tools are renamed on each keystroke, pages only in CommitName. textEdited is not sent for
    // setText, so filling the field from Refresh renames nothing. The list entry itself changes
    // only with CommitName.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!pages_ && Selection() >= 0)
            DocOptionsRenameTool(Selection(), KrvFromQString(text).c_str());
    });
    connect(remove_, &QPushButton::clicked, this, &CDocOptionsDialog::Remove);
    connect(add_, &QPushButton::clicked, this, &CDocOptionsDialog::ShowAddMenu);
    connect(option_, &QCheckBox::clicked, this, &CDocOptionsDialog::OptionClicked);
    connect(selectButtons_, &QPushButton::clicked, this, [this] {
        DocOptionsLinkCheck(Doc(), FrontSketch, 1);
        // A negative argument keeps the current row.
        Fill(-1);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // A click on OK need not take the focus from the name field, so a name still being typed
        // is committed here before closing.
        CommitName();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog lives just for this call. The callback and the last flag go unused and are there to
// fit the runner's signature.
bool CDocOptionsDialog::Run(void* request, PortApplyCallback, int helpItem, bool) {
    CDocOptionsDialog dialog(request);
    return dialog.RunForPort(DlgDocOptions, helpItem);
}

QString CDocOptionsDialog::CopiedPageName(const QString& title, int pageCount, int index) {
    QString name = title;
    const int dot = name.lastIndexOf('.');
    // A dot among the last four characters starts an extension: "Notes.txt" becomes "Notes", but
    // "v1.2 draft" stays whole, with its dot at 2 and the limit at 6.
    if (dot >= 0 && dot >= name.size() - 4) name.truncate(dot);
    if (pageCount > 1) {
        // Index 2 of a five-page "Notes" gives "Notes:3". Where the number would pass the limit it
        // is left out rather than cut, so a title of 79 characters keeps no ":3" under a limit of
        // 80.
        const QString numbered = name + ":" + QString::number(index + 1);
        if (numbered.size() <= kDocOptionsNameMax) name = numbered;
    }
    return name.left(kDocOptionsNameMax);
}

void CDocOptionsDialog::OnInitDialog() {
    const auto* request = static_cast<const DocOptionsRequest*>(Request());
    // Without a request the dialog opens on the pages. pages_ is set before SetView runs, so
    // SetView sees no change of view and toolSelection_ keeps its starting value.
    pages_ = !(request && request->values[2] == 1);
    CKRVDialog::OnInitDialog();
    (pages_ ? pagesButton_ : toolsButton_)->setChecked(true);
    SetView(pages_);
}

int CDocOptionsDialog::Selection() const { return list_->currentRow(); }

void CDocOptionsDialog::Select(int row) {
    if (row < 0 || row >= list_->count()) return;
    // Changing the row sends currentRowChanged, so this acts like a click on the entry, page
    // switch included.
    list_->setCurrentRow(row);
}

void CDocOptionsDialog::SetView(bool pages) {
    // Leaving the tools view stores its row for the return. The list still holds the tools at this
    // point; an empty one reports -1, stored as 0.
    if (!pages_ && pages) toolSelection_ = std::max(0, Selection());
    pages_ = pages;
    (pages_ ? pagesButton_ : toolsButton_)->setChecked(true);
    nameLabel_->setText(pages_ ? "&Page Name:" : "&Tool Name:");
    add_->setText(pages_ ? "&Add Page" : "&Copy Tool");
    remove_->setText(pages_ ? "&Remove Page" : "&Remove Tool");
    option_->setText(pages_ ? "Show Page &Tabs" : "Show &Script View");
    // The page row follows the document's current page, so no stored row is needed for that view.
    Fill(pages_ ? std::max(0, DocCurrentPageIndex(Doc())) : toolSelection_);
}

void CDocOptionsDialog::Fill(int s) {
    DocumentRecord* d = Doc();
    const int n = pages_ ? DocPageCount(d) : DocOptionsToolCount();
    // The old row must be read before the list is cleared.
    if (s < 0) s = std::max(0, Selection());
    // After the last of three entries is removed, s is 2 and n is 2, so row 1 is selected. With no
    // entries s becomes -1 and nothing is.
    if (s > n - 1) s = n - 1;
    busy_ = true;
    list_->clear();
    for (int i = 0; i < n; ++i) {
        if (pages_) {
            list_->addItem(PageText(d, i));
        } else {
            char name[kDocOptionsNameMax + 1];
            DocOptionsToolName(i, name, sizeof name);
            list_->addItem(KrvToQString(name));
        }
    }
    if (s >= 0) list_->setCurrentRow(s);
    busy_ = false;
    // The row change above was muted by busy_, so the page is switched here explicitly.
    if (pages_ && s >= 0) DocSwitchPage(d, s);
    Refresh();
}

// Brings the controls in line with the engine and the current row; it adds and removes no entries,
// so call Fill after a change to the pages or tools.
void CDocOptionsDialog::Refresh() {
    DocumentRecord* d = Doc();
    const int pages = DocPageCount(d);
    const int s = Selection();
    const int n = pages_ ? pages : DocOptionsToolCount();
    const bool valid = s >= 0 && s < n;
    add_->setEnabled(pages_ || ToolMenuAnyTools(true));
    const bool showList = pages_ || list_->count() > 0;
    list_->setVisible(showList);
    name_->setVisible(showList);
    nameLabel_->setVisible(showList);
    noTools_->setVisible(!showList);
    // The last page can't be removed, as a document keeps at least one; the last tool can.
    remove_->setEnabled(pages_ ? valid && pages > 1 : list_->count() > 0);
    if (pages_) {
        option_->setEnabled(pages > 1);
        option_->setChecked(d && d->showPageTabs);
    } else {
        option_->setEnabled(true);
        option_->setChecked(PortScriptBarVisible());
    }
    if (!busy_) {
        // The field takes its text from the list entry, under busy_ so that CommitName stays out.
        busy_ = true;
        name_->setText(valid ? list_->item(s)->text() : QString());
        busy_ = false;
    }
    // The link check runs in the pages view only, so the box stays hidden for tools.
    const bool broken = pages_ && DocOptionsLinkCheck(d, FrontSketch, 0) > 0;
    broken_->setVisible(broken);
    // Groups shown or hidden above change the height needed.
    adjustSize();
}

void CDocOptionsDialog::CommitName() {
    const int i = Selection();
    // With busy_ set, or with no entry selected, there is nothing to rename.
    if (busy_ || i < 0 || i >= list_->count()) return;
    busy_ = true;
    const std::string text = KrvFromQString(name_->text().left(kDocOptionsNameMax));
    // The name is read back from the engine after renaming, so the list shows what was stored even
    // where that differs from what was typed.
    QString shown;
    if (pages_) {
        DocOptionsRenamePage(Doc(), i, text.c_str());
        shown = PageText(Doc(), i);
    } else {
        DocOptionsRenameTool(i, text.c_str());
        char name[kDocOptionsNameMax + 1];
        DocOptionsToolName(i, name, sizeof name);
        shown = KrvToQString(name);
    }
    list_->item(i)->setText(shown);
    list_->setCurrentRow(i);
    busy_ = false;
}

void CDocOptionsDialog::Remove() {
    const int i = Selection();
    if (i < 0) return;
    if (pages_)
        DocOptionsRemovePage(Doc(), i);
    else
        DocOptionsRemoveTool(i);
    // The entry that moved into the gap gets selected: removing row 1 of four selects the former
    // row 2.
    Fill(i);
}

void CDocOptionsDialog::AddBlankPage() {
    DocumentRecord* d = Doc();
    SketchRecord* page = nullptr;
    SketchRecord* first = DocPageAt(d, 0);
    // Zero means success here; the document is marked as modified only when a page was really
    // added.
    if (DocAddPage(d, &page, DocArrayPages, first ? first->host : nullptr) == 0 && page)
        DocSetModified(d, 1);
    PortRefreshPageTabs(d);
    Fill(DocPageCount(d) - 1);
}

void CDocOptionsDialog::AddCopyOf(DocumentRecord* source, int index) {
    DocumentRecord* d = Doc();
    SketchRecord* first = DocPageAt(d, 0);
    void* host = first ? first->host : nullptr;
    // Counted once before the loop: when a document is copied into itself its count grows with
    // each copy, and a live count would copy the copies too.
    const int n = DocPageCount(source);
    // Index 2 runs from 2 to 2; -1 with five pages runs from 0 to 4.
    const int from = index < 0 ? 0 : index, to = index < 0 ? n - 1 : index;
    BusyTracker* busy = nullptr;
    PortBeginBusy(0, 0, false, &busy);
    for (int i = from; i <= to; ++i) {
        // The first failure ends the loop; copies made so far stay, and PortEndBusy below still
        // runs.
        if (DocOptionsAddPage(d, DocPageAt(source, i), host, busy) != 0) break;
        const int last = DocPageCount(d) - 1;
        SketchRecord* copy = DocPageAt(d, last);
        // An unnamed page from another document would lose its origin, so it takes a name from the
        // source's title. Copies within one document, and pages with a name, are left as they are.
        if (source != d && copy && !(copy->name && copy->name[0])) {
            const QString name = CopiedPageName(Title(source), n, i);
            DocOptionsRenamePage(d, last, KrvFromQString(name).c_str());
        }
    }
    PortEndBusy(busy);
    PortRefreshPageTabs(d);
    Fill(DocPageCount(d) - 1);
}

void CDocOptionsDialog::CopyTool(int choice) {
    ToolMenu menu;
    // Built in the same mode as the menu in ShowAddMenu, so the choice number means the same
    // entry.
    ToolMenuBuild(&menu, ToolMenuCopyMode);
    DocumentRecord* d = Doc();
    // ToolMenuChoose's outcome is judged by the tool count: only a longer list means that a tool
    // was copied and has to be added to the dialog's own list.
    const int before = ToolListCount(DocToolList(d));
    ToolMenuChoose(&menu, choice);
    if (ToolListCount(DocToolList(d)) > before) DocOptionsAddTool();
    ToolMenuFree(&menu);
    Fill(DocOptionsToolCount() - 1);
}

void CDocOptionsDialog::Move(int from, int to) {
    if (pages_)
        DocOptionsMovePage(Doc(), from, to);
    else
        DocOptionsMoveTool(from, to);
    // The target is the index after the move, as DropTarget computes it, so the moved entry ends
    // up selected.
    Fill(to);
}

// The tab option is stored in the document, while the script view is switched through the port and
// leaves the document alone.
void CDocOptionsDialog::OptionClicked(bool on) {
    if (pages_) {
        if (DocumentRecord* d = Doc()) d->showPageTabs = on ? 1 : 0;
        PortRefreshPageTabs(Doc());
    } else {
        PortShowScriptBar(on);
    }
}

void CDocOptionsDialog::ShowAddMenu() {
    if (!pages_) {
        ToolMenu menu;
        ToolMenuBuild(&menu, ToolMenuCopyMode);
        // The tool menu's own builder, so tool names show as written ("A&B" keeps its ampersand).
        std::unique_ptr<QMenu> built(
            PortBuildToolMenu(menu.entries.data(), int(menu.entries.size()), this));
        QMenu& popup = *built;
        QAction* heading = new QAction(add_->text().remove('&'), &popup);
        heading->setEnabled(false);
        // With no actions, value(0) is null, and insertAction then appends the heading.
        popup.insertAction(popup.actions().value(0), heading);
        ToolMenuFree(&menu);
        QAction* chosen = popup.exec(add_->mapToGlobal(QPoint(0, 0)));
        // Null means the menu was dismissed; an action without data is no tool.
        if (chosen && chosen->data().isValid()) CopyTool(chosen->data().toInt());
        return;
    }
    // A name still being typed is stored first, so the page list in the menu shows it.
    CommitName();
    DocumentRecord* d = Doc();
    QMenu popup(this);
    popup.addAction(add_->text().remove('&'))->setEnabled(false);
    popup.addSeparator();
    QAction* blank = popup.addAction(ListText(3, 24));
    QMenu* dup = popup.addMenu(ListText(3, 25));
    dup->addAction(ListText(3, 26))->setEnabled(false);
    // Each copy action carries an index into choices, as an action's data can't hold the pair
    // directly.
    struct Choice {
        DocumentRecord* document;
        int index;
    };
    std::vector<Choice> choices;
    auto item = [&](QMenu* m, const QString& text, DocumentRecord* doc, int index) {
        QString t = text;
        // A single ampersand would mark a shortcut, so "A&B" is doubled to show as written.
        t.replace("&", "&&");
        // The size before the push is the index the new choice will get.
        m->addAction(t)->setData(int(choices.size()));
        choices.push_back({doc, index});
    };
    for (int i = 0; i < DocPageCount(d); ++i)
        item(dup, PageText(d, i), d, i);
    // The other open documents, each once and in the order first met.
    std::vector<DocumentRecord*> others;
    for (const OpenPage& p : OpenPages())
        if (p.document != d && std::find(others.begin(), others.end(), p.document) == others.end())
            others.push_back(p.document);
    for (size_t k = 0; k < others.size(); ++k) {
        DocumentRecord* o = others[k];
        if (k == 0) {
            dup->addSeparator();
            dup->addAction(ListText(3, 22))->setEnabled(false);
        }
        // A one-page document is a plain entry under its title; one with more pages gets a
        // submenu, ending in an entry with index -1 that copies them all.
        if (DocPageCount(o) == 1) {
            item(dup, Title(o), o, 0);
            continue;
        }
        QMenu* sub = dup->addMenu(Title(o));
        for (int i = 0; i < DocPageCount(o); ++i)
            item(sub, PageText(o, i), o, i);
        sub->addSeparator();
        item(sub, ListText(3, 23), o, -1);
    }
    QAction* chosen = popup.exec(add_->mapToGlobal(QPoint(0, 0)));
    if (!chosen) return;
    // The blank entry has no data, so it must be recognised before the test for data below.
    if (chosen == blank) {
        AddBlankPage();
        return;
    }
    if (!chosen->data().isValid()) return;
    const Choice& c = choices[size_t(chosen->data().toInt())];
    AddCopyOf(c.document, c.index);
}
