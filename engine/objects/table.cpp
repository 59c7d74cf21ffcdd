// Tables: their cells, layout, drawing and rows, data tables that follow their sources, and
// iteration tables filled by their rule.
#include "engine/objects/table.h"

#include "engine/core/alert.h"
#include "engine/core/charset.h"
#include "engine/core/command_groups.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_reencode.h"
#include "engine/objects/caption.h"
#include "engine/objects/iteration.h"
#include "engine/objects/object_text.h"
#include "engine/objects/text_kinds.h"

#include <cstring>

// Builds tables as a grid of formula trees. Row 0 and column 0 hold no text: their size fields
// store the column widths and row heights, row 1 holds the headers and the entries start at row 2.
// TableSetCell stores text and refits what it touches, TableLayout turns the sizes into the screen
// box, and TableDraw paints from both. In data tables TableCompute copies the parents' values into
// the last row and can append rows on a clock. Iteration tables take their row count from
// IterTableSetDepth, and IterTableUpdate then fills one row for each level.
TableData* TableDataOf(ObjectRecord* table) { return static_cast<TableData*>(ObjKindData(table)); }

// The row is checked against capacity, not rows, so an allocated row past the used ones is
// reachable. Callers that must see only used rows compare with rows themselves, as TableCellNumber
// does.
TableCell* TableCellAt(ObjectRecord* table, int row, int column) {
    TableData* d = TableDataOf(table);
    if (!d->cells || row < 0 || column < 0 || row >= d->capacity || column >= d->columns)
        return nullptr;
    // Cells lie row after row: with 4 columns, row 2, column 1 is cell 9.
    return &d->cells[size_t(row) * size_t(d->columns) + size_t(column)];
}

namespace {

bool IsIterTable(const ObjectRecord* t) { return t->production == ProdIterDataTable; }

int ParentCount(const ObjectRecord* o) {
    int n = 0;
    ObjParents(o, &n);
    return n;
}

// Line width and cell margins: the drawing metrics, which printing scales.
int Line() { return DrawMetrics.tableLineWidth > 0 ? int(DrawMetrics.tableLineWidth) : kTableLine; }
// Zero is accepted as a margin, so only a negative metric falls back to the constant; Line above
// also replaces zero.
int MarginH() {
    return DrawMetrics.cellMarginH >= 0 ? int(DrawMetrics.cellMarginH) : kTableMarginH;
}
int MarginV() {
    return DrawMetrics.cellMarginV >= 0 ? int(DrawMetrics.cellMarginV) : kTableMarginV;
}

// A column's width lives in its row 0 cell. The reference comes straight from TableCellAt, so the
// cells must exist and j must be in range.
int& ColumnWidth(ObjectRecord* t, int j) { return TableCellAt(t, 0, j)->size; }
// A row's height lives in its column 0 cell, under the same precondition as ColumnWidth.
int& RowHeight(ObjectRecord* t, int i) { return TableCellAt(t, i, 0)->size; }

// Width and height of a cell's tree with the margins; an empty cell is 0 by 0.
void TableCellSize(ObjectRecord* t, MfsNode* tree, int* w, int* h) {
    *w = *h = 0;
    // The early return also leaves out the margins, so a column or row with nothing but empty
    // cells shrinks to 0.
    if (!tree) return;
    ViewCanvas* dc = MfsGetDC(CurrentSketch, nullptr);
    MfsPort port{};
    port.device = dc;
    port.style = TableDataOf(t)->style;
    // Measuring writes the tree's box, which is read below, so the result depends on the style and
    // drawing metrics in force at this moment.
    MfsMeasure(tree, &port);
    MfsReleaseDC();
    *w = tree->box.width + tree->box.overhang + 2 * MarginH();
    *h = tree->box.fullAscent + tree->box.descent + 2 * MarginV();
}

int CellWidth(ObjectRecord* t, MfsNode* tree) {
    int w = 0, h = 0;
    TableCellSize(t, tree, &w, &h);
    return w;
}
int CellHeight(ObjectRecord* t, MfsNode* tree) {
    int w = 0, h = 0;
    TableCellSize(t, tree, &w, &h);
    return h;
}

// Frees the text of count cells and then the array itself, so count must be the allocated size
// (capacity times columns) and not just the used rows.
void FreeCells(TableCell* cells, size_t count) {
    if (!cells) return;
    for (size_t i = 0; i < count; ++i)
        MfsNodeFree(cells[i].tree);
    MemFree(cells);
}

// Automatic entries wait while rows are added or removed by hand.
struct AutoSuspend {
    // TableAddRow leads to an update of the table, and a TableCompute run from there could find
    // the clock still due and add yet another row. While the flag is set, due stays false. The
    // former value is restored rather than 0, so that scopes can nest.
    TableData* d;
    int saved;
    explicit AutoSuspend(TableData* data) : d(data), saved(data->autoSuspended) {
        d->autoSuspended = 1;
    }
    ~AutoSuspend() { d->autoSuspended = saved; }
};

// Rebuilds the right and bottom edges from the stored width and height after the top left corner
// may have moved, without measuring or summing anything.
void Restamp(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    d->width = d->width < 0 ? 0 : d->width;
    t->bounds.right = int16_t(t->bounds.left + d->width);
    t->bounds.bottom = int16_t(t->bounds.top + d->height);
}

} // namespace

// ---- cells and layout --------------------------------------------------------------------------

bool TableFitColumn(ObjectRecord* t, int j) {
    TableData* d = TableDataOf(t);
    // The fit starts from 0 and not from the present width, so a column can shrink as well as
    // grow. Row 1 is included, which makes headers count towards the width.
    int widest = 0;
    for (int i = 1; i < d->rows; ++i)
        if (TableCell* c = TableCellAt(t, i, j)) {
            const int w = CellWidth(t, c->tree);
            if (w > widest) widest = w;
        }
    // The result tells the caller whether the width changed and a new layout is needed; the
    // table's bounds are not touched here.
    if (ColumnWidth(t, j) == widest) return false;
    ColumnWidth(t, j) = widest;
    return true;
}

bool TableFitRow(ObjectRecord* t, int i) {
    TableData* d = TableDataOf(t);
    // Same method as TableFitColumn, across the columns of one row.
    int tallest = 0;
    for (int j = 1; j < d->columns; ++j)
        if (TableCell* c = TableCellAt(t, i, j)) {
            const int h = CellHeight(t, c->tree);
            if (h > tallest) tallest = h;
        }
    if (RowHeight(t, i) == tallest) return false;
    RowHeight(t, i) = tallest;
    return true;
}

// Takes ownership of tree, which is freed even when the cell does not exist; a null tree empties
// the cell. The result says whether a column width or row height changed, not whether the text
// differs.
bool TableSetCell(ObjectRecord* t, int i, int j, MfsNode* tree) {
    TableCell* c = TableCellAt(t, i, j);
    if (!c) {
        MfsNodeFree(tree);
        return false;
    }
    int nw = 0, nh = 0, ow = 0, oh = 0;
    // Both texts are measured before the old one is freed, because the old size decides below
    // whether a refit is needed.
    TableCellSize(t, tree, &nw, &nh);
    TableCellSize(t, c->tree, &ow, &oh);
    MfsNodeFree(c->tree);
    c->tree = tree;
    bool changed = false;
    // The costly refit of the whole column is skipped only when the new text fits and the old one
    // was narrower than the column. With a width of 40, replacing a 25 wide text by a 38 wide one
    // needs none, but replacing a 40 wide one does, since it may have been what held the column
    // open.
    if (!(ColumnWidth(t, j) >= nw && ow < ColumnWidth(t, j))) changed |= TableFitColumn(t, j);
    if (!(RowHeight(t, i) >= nh && oh < RowHeight(t, i))) changed |= TableFitRow(t, i);
    return changed;
}

// Sums the stored sizes into bounds, width and height; cells are not measured, so the column
// widths and row heights must be up to date.
void TableLayout(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    const int L = Line();
    // Three line widths go to the frame and its inner gap, and each column adds its width and one
    // line. With L = 1, left = 10 and columns of 30 and 40, right is 10 + 3 + 31 + 41 = 85.
    int64_t right = int64_t(t->bounds.left) + 3 * L;
    for (int j = 1; j < d->columns; ++j)
        right += ColumnWidth(t, j) + L;
    int64_t bottom = int64_t(t->bounds.top) + 3 * L;
    for (int i = 1; i < d->rows; ++i)
        bottom += RowHeight(t, i) + L;
    // The sums are kept in 64 bits and cut to the limit before they are narrowed to the 16-bit
    // bounds. Width and height then follow from the cut edges.
    if (right > kTableLimit) right = kTableLimit;
    if (bottom > kTableLimit) bottom = kTableLimit;
    t->bounds.right = int16_t(right);
    t->bounds.bottom = int16_t(bottom);
    d->width = t->bounds.right - t->bounds.left;
    d->height = t->bounds.bottom - t->bounds.top;
}

// Measures everything anew, for changes that affect each cell at once such as a new style or print
// scale. Trees are marked dirty first so that sizes cached in them are not reused.
void TableRelayoutAll(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    if (!d->cells) return;
    for (int i = 1; i < d->rows; ++i)
        for (int j = 1; j < d->columns; ++j)
            if (TableCell* c = TableCellAt(t, i, j))
                if (c->tree) MfsMarkSubtreeDirty(c->tree);
    // Only row 0 and column 0 are cleared. The size fields of the row 1 headers hold the recompute
    // stamps of TableCompute and must survive a layout.
    for (int j = 0; j < d->columns; ++j)
        ColumnWidth(t, j) = 0;
    for (int i = 1; i < d->rows; ++i)
        RowHeight(t, i) = 0;
    for (int j = 1; j < d->columns; ++j)
        TableFitColumn(t, j);
    for (int i = 1; i < d->rows; ++i)
        TableFitRow(t, i);
    TableLayout(t);
}

// Sets the allocated row count, not the used one: rows is only lowered when it no longer fits. On
// failure it returns false and leaves the table as it was.
bool TableResize(ObjectRecord* t, int rows, int columns) {
    TableData* d = TableDataOf(t);
    if (rows < 0 || columns < 1 || rows > 0x7FFF || columns > 0x7FFF) return false;
    if (columns != d->columns && d->cells) return false; // columns never change once cells exist
    const size_t count = size_t(rows) * size_t(columns);
    // Asks for at least one byte, so that a table of no rows still gets a block and a null result
    // can only mean failure. New cells start zeroed, with no text and size 0.
    auto* cells = static_cast<TableCell*>(MemAlloc(count ? count * sizeof(TableCell) : 1, MemZero));
    if (!cells) return false;
    if (d->cells) {
        const int keep = rows < d->capacity ? rows : d->capacity;
        // The copy moves the text pointers into the new array, so the kept trees must not be
        // freed. Only trees in rows beyond the new capacity are freed, before the old array goes.
        std::memcpy(cells, d->cells, size_t(keep) * size_t(columns) * sizeof(TableCell));
        for (int i = keep; i < d->capacity; ++i)
            for (int j = 0; j < columns; ++j)
                MfsNodeFree(d->cells[size_t(i) * size_t(columns) + size_t(j)].tree);
        MemFree(d->cells);
    }
    d->cells = cells;
    d->capacity = rows;
    d->columns = columns;
    if (d->rows > rows) d->rows = rows;
    return true;
}

// ---- headers and values ------------------------------------------------------------------------

bool TableColumnSource(const ObjectRecord* o) {
    if (!o) return false;
    const bool typed = TypeIsA(o->type, TypeMeasure) || TypeIsA(o->type, TypeAnalyticMeasure) ||
                       TypeIsA(o->type, TypeMergedText);
    // The type alone is not enough: ObjValueText formats through the text provider, and without
    // one the column would stay empty.
    return typed && KindTextProviderOf(o, o->kind) != nullptr;
}

// Returns a new tree that the caller owns, or null when the object has no text.
MfsNode* ObjValueText(ObjectRecord* object) {
    const TextProvider* p = object ? TextProviderOf(object) : nullptr;
    if (!p || !p->formatText) return nullptr;
    const int formats = p->formatCount ? p->formatCount(object) : 1;
    int chosen = -1, fallback = 0;
    for (int f = 0; f < formats; ++f) {
        int value = 0, names = 0;
        if (p->formatInfo) p->formatInfo(object, f, &value, &names);
        // The first format that shows the value without names wins. Failing that, the last one
        // with a value is taken, and failing that format 0. If formats 0 and 1 show both and
        // format 2 the value alone, 2 is chosen; without format 2 it would be 1.
        if (value && !names) {
            chosen = f;
            break;
        }
        if (value) fallback = f;
    }
    if (chosen < 0) chosen = fallback;
    int recompose = 0, flatten = 0, ownStyle = 0, isCopy = 0;
    MfsStyle style;
    MfsStyleInit(&style, 0);
    MfsNode* text = p->formatText(object, chosen, &recompose, &flatten, &ownStyle, &style, &isCopy);
    if (!text) return nullptr;
    MfsNode* copy = TextRecomposeValues(text, recompose, flatten);
    // The provider's text is freed only when it was handed over as a copy; otherwise it still
    // belongs to the provider.
    if (isCopy) MfsNodeFree(text);
    return copy;
}

namespace {
MfsNode* TextNode(const char* text) { return MfsFromPlainText(text, int(std::strlen(text)), 0); }

MfsNode* ListText(int list, int item, const char* fallback) {
    char buffer[256];
    const int n = PortLoadListStringN(list, item, buffer, sizeof buffer);
    return TextNode(n > 0 ? buffer : fallback);
}

// Compares the written text with the tree's plain form by length and bytes, so "10" does not match
// "1".
bool PlainIs(MfsNode* tree, const char* text) {
    MfsWriteOptions options{};
    options.flags = MfsWritePlain;
    int length = 0;
    char* plain = MfsWriteAlloc(tree, &options, &length);
    const bool same = plain && std::strlen(text) == size_t(length) &&
                      std::memcmp(plain, text, size_t(length)) == 0;
    MemFree(plain);
    return same;
}
} // namespace

MfsNode* TableHeaderText(ObjectRecord* t, int j, int form) {
    // Column 1 of an iteration table counts the levels and has no object behind it: parent 0,
    // which j - 1 would give here, is the rule.
    if (IsIterTable(t) && j == 1) return ListText(3, 21, "n");
    ObjectRecord* source = ObjParent(t, j - 1);
    if (!source) return nullptr;
    // A merged text made from a single measure, and below it an analytic measure that is not a
    // function, are headed by the label of their first parent instead of their own.
    if (TypeIsA(source->type, TypeMergedText) && ParentCount(source) == 1) {
        ObjectRecord* p = ObjParent(source, 0);
        if (p && (TypeIsA(p->type, TypeMeasure) || TypeIsA(p->type, TypeAnalyticMeasure)))
            source = p;
    } else if (TypeIsA(source->type, TypeAnalyticMeasure) && !TypeIsA(source->type, TypeFunction)) {
        if (ObjectRecord* p = ObjParent(source, 0)) source = p;
    }
    MfsNode* label = MfsObjectLabel(source, nullptr, form, 0);
    if (label && IsIterTable(t)) {
        // In an iteration table the plain labels 0 and 1 are shown as n and n+1, in the same
        // wording as the header of the level column.
        if (PlainIs(label, "0")) {
            MfsNodeFree(label);
            return ListText(3, 21, "n");
        }
        if (PlainIs(label, "1")) {
            MfsNodeFree(label);
            char n[64];
            // The loader gets 60 of the 64 bytes, which leaves room for the "+1" appended below.
            PortLoadListStringN(3, 21, n, sizeof n - 4);
            if (!n[0]) std::strcpy(n, "n");
            std::strcat(n, "+1");
            return TextNode(n);
        }
    }
    return label;
}

bool TableFillHeaders(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    bool changed = false;
    // Row 1 must be allocated before its cells can be reached.
    if (d->capacity < 2) return false;
    for (int j = 1; j < d->columns; ++j) {
        TableCell* c = TableCellAt(t, 1, j);
        // Only empty headers are filled, so a header stays as it is until something clears it, as
        // TableRefresh does.
        if (c && !c->tree) changed |= TableSetCell(t, 1, j, TableHeaderText(t, j, -1));
    }
    return changed;
}

// ---- creation ----------------------------------------------------------------------------------

void TableFileDataFree(TableFileData* data) {
    // Frees the cells but not the structure itself. Clearing the pointer lets TableInit call this
    // after it has taken the cells over.
    if (!data) return;
    FreeCells(data->cells, size_t(data->capacity) * size_t(data->columns > 0 ? data->columns : 0));
    data->cells = nullptr;
}

// Sets up the kind data from file data or from nothing and returns 0 when the file's column count
// does not match the parents. The cells in the file data are either taken over or freed on each
// path; without a table they are just freed and 1 is returned.
int TableInit(ObjectRecord* t, void* fileData) {
    auto* file = static_cast<TableFileData*>(fileData);
    if (!t) {
        TableFileDataFree(file);
        return 1;
    }
    TableData* d = TableDataOf(t);
    std::memset(d, 0, sizeof *d);
    const int parents = ParentCount(t);
    // One column for each parent, and column 0 for the row heights.
    d->columns = parents + 1;
    std::memcpy(d->style.attr, PrefsGlobal().textStyles[TextClassTable], sizeof d->style.attr);
    SketchRecord* s = CurrentSketch;
    const int context = s ? s->constructionContext : 0;
    if (IsIterTable(t)) {
        ObjectRecord* rule = ObjParent(t, 0);
        const uint32_t images =
            rule && rule->kind == KindIterRule ? IterRuleDataOf(rule)->imageCount : 0;
        d->iterDepth = int32_t(images) + 1;
        // Rows 0 and 1 plus one row for each level, where the starting level counts too: 3 images
        // give a depth of 4 and 6 rows. IterTableSetDepth reaches the same 6 from depth + 2.
        int wanted = int(images) + 3;
        if (wanted > kTableMaxIterRows) wanted = kTableMaxIterRows;
        if (TableResize(t, wanted, d->columns)) d->rows = wanted;
        TableFileDataFree(file);
    } else if (file && file->cells) {
        if (file->columns != parents + 1) {
            TableFileDataFree(file);
            return 0;
        }
        d->rows = file->rows;
        d->capacity = file->capacity;
        d->columns = file->columns;
        d->cells = file->cells;
        // The table owns the cells from here on, so the file data must no longer point at them.
        file->cells = nullptr;
        // In these two contexts the stored headers are dropped, and TableFillHeaders builds them
        // again from the present parents.
        if ((context == 5 || context == 6) && d->rows > 1)
            for (int j = 0; j < d->columns; ++j) {
                TableCell* c = TableCellAt(t, 1, j);
                MfsNodeFree(c->tree);
                c->tree = nullptr;
            }
    } else {
        if (file && file->columns && file->columns != parents + 1) {
            TableFileDataFree(file);
            return 0;
        }
        // Room for 10 rows, but only the width row and the headers are in use. The first
        // TableCompute finds no entry row and adds one. If the allocation fails, rows stays 0 and
        // the layout and compute routines return early on the null cells.
        if (TableResize(t, 10, d->columns)) d->rows = 2;
    }
    d->autoCount = 0;
    d->autoInterval = 1000;
    // A table read from a file has its label in the file.
    if (context != 1 && context != 2) LabelDerive(t, LabelLevelComposed, nullptr, 0, 0);
    ShortPoint at{0, 0};
    if (file && file->positioned && context != 5) {
        at = {file->left, file->top};
    } else {
        ObjPlaceClear(&at, KindDataTable);
    }
    // Only the corner is known yet; TableRelayoutAll below works out the right and bottom edges
    // from it.
    t->bounds = {at.x, at.y, at.x, at.y};
    d->tracking = file ? file->tracking != 0 : !IsIterTable(t);
    if (file)
        d->tracking = file->tracking != 0;
    else
        d->tracking = IsIterTable(t) ? 0 : 1;
    TableRelayoutAll(t);
    return 1;
}

void TableDestroy(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    // Frees by capacity, since cells beyond the used rows belong to the table as well.
    FreeCells(d->cells, size_t(d->capacity) * size_t(d->columns));
    d->cells = nullptr;
    d->rows = d->capacity = 0;
}

// ---- rows --------------------------------------------------------------------------------------

bool TableAddRow(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    // Capacity grows ten rows at a time, so most additions need no copying.
    if (d->rows + 1 > d->capacity && !TableResize(t, d->capacity + 10, d->columns)) return false;
    ++d->rows;
    const int saved = d->tracking;
    // Tracking is switched on for the update only, so that TableCompute writes the present values
    // into the new, still empty last row even in a table that does not follow its sources.
    d->tracking = 1;
    ObjUpdate(t, nullptr, 1);
    d->tracking = saved;
    return true;
}

int TableAddRowNow(ObjectRecord* t) {
    // Both are taken before the row is added: had tells whether the first fixed entry appears, and
    // bottom is the old lower edge from which the objects below are moved.
    const bool had = TableHasEntries(t);
    const int16_t bottom = t->bounds.bottom;
    ObjInvalidate(t);
    TableData* d = TableDataOf(t);
    bool ok;
    {
        AutoSuspend suspend(d);
        ok = TableAddRow(t);
    }
    ObjInvalidate(t);
    if (!ok) {
        AlertShow(StatusNoMemory, 1);
        return StatusNoMemory;
    }
    TextMakeRoomBelow(t, bottom);
    if (!had) CmdGroupInvalidate(1);
    return StatusOk;
}

void TableDropLastRow(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    if (d->rows <= 0) return;
    const int i = d->rows - 1;
    // The count goes down first, so that the column refits below no longer see the dropped row.
    --d->rows;
    RowHeight(t, i) = 0;
    for (int j = 1; j < d->columns; ++j) {
        TableCell* c = TableCellAt(t, i, j);
        if (!c || !c->tree) continue;
        // A column needs a new fit only when the dropped text was as wide as the column; a
        // narrower one cannot have set its width.
        const bool widest = CellWidth(t, c->tree) >= ColumnWidth(t, j);
        MfsNodeFree(c->tree);
        c->tree = nullptr;
        if (widest) TableFitColumn(t, j);
    }
}

bool TableHasEntries(const ObjectRecord* t) {
    // Three rows are the widths, the headers and one last row, so entries are counted from the
    // fourth on.
    return static_cast<const TableData*>(ObjKindData(t))->rows > 3;
}

bool TableRemoveLastRow(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    if (d->rows <= 3) return false;
    ObjInvalidate(t);
    {
        AutoSuspend suspend(d);
        // While tracking, the last row is live and the one above it is the newest fixed entry.
        // Both are dropped and a live row is added again: 6 rows become 4, then 5. TableAddRow
        // leads to the layout; the other branch must call it.
        if (d->tracking) {
            TableDropLastRow(t);
            TableDropLastRow(t);
            TableAddRow(t);
        } else {
            TableDropLastRow(t);
            TableLayout(t);
        }
        // The clock starts over, so a timed row does not follow right after the removal.
        PortSetDeadline(&d->autoDeadline, d->autoInterval);
    }
    ObjInvalidate(t);
    if (!TableHasEntries(t)) CmdGroupInvalidate(1);
    return true;
}

void TableSetOption(ObjectRecord* t, int tracking) {
    TableData* d = TableDataOf(t);
    // Both sides are reduced to yes or no first, so different nonzero values do not cause a
    // recompute.
    if ((d->tracking != 0) == (tracking != 0)) return;
    d->tracking = tracking != 0;
    ObjRecompute(t);
}

int32_t TableIntervalMs(double seconds) {
    if (!(seconds == seconds)) return 1000; // not a number: the default
    double ms = seconds * 1000;
    // Written as a negated comparison like the check above. The limits are applied before the
    // conversion, so infinity ends at kTableAutoIntervalMax instead of overflowing the integer.
    if (!(ms >= kTableAutoIntervalMin)) ms = kTableAutoIntervalMin;
    if (ms > kTableAutoIntervalMax) ms = kTableAutoIntervalMax;
    return int32_t(ms);
}

void TableStartAutoAdd(ObjectRecord* t, int count, double seconds) {
    TableData* d = TableDataOf(t);
    d->autoInterval = TableIntervalMs(seconds);
    // A count of 0 stops the timed rows, since TableCompute requires a positive one.
    d->autoCount = count < 0 ? 0 : count;
    PortSetDeadline(&d->autoDeadline, d->autoInterval);
}

// ---- computing ---------------------------------------------------------------------------------

int TableCompute(ObjectRecord* t, ObjectRecord* const*) {
    TableData* d = TableDataOf(t);
    const bool due = !d->autoSuspended && d->autoCount > 0 && PortDeadlinePassed(d->autoDeadline);
    t->exists = 1;
    // While timed rows are pending the compute may not be skipped, because the deadline can pass
    // without a change in the parents.
    if (ObjCanSkipCompute(t) && d->autoCount <= 0) return StatusOk;
    if (!d->cells) return StatusOk;
    bool changed = TableFillHeaders(t);
    bool add = false;
    if (d->rows > 2) {
        if (d->tracking || due) {
            bool columnChanged = false;
            for (int j = 1; j < d->columns; ++j) {
                ObjectRecord* source = ObjParent(t, j - 1);
                TableCell* stamp = TableCellAt(t, 1, j);
                TableCell* last = TableCellAt(t, d->rows - 1, j);
                if (!source || !stamp || !last) continue;
                // The header cell's size field holds the source's recompute count at the time its
                // value was last copied. A different count, or an empty last cell, means there is
                // something new to enter.
                if (uint32_t(stamp->size) != source->recomputeCount || !last->tree) {
                    columnChanged = true;
                    // When a timed row is due, neither the stamp nor the last row is touched. The
                    // old values stay as a fixed entry, and the compute run for the added row,
                    // with the clock suspended, still sees the difference and writes the new
                    // values there.
                    if (!due) {
                        stamp->size = int32_t(source->recomputeCount);
                        changed |= TableSetCell(t, d->rows - 1, j, ObjValueText(source));
                    }
                }
            }
            // Without a change in any column no row is added and the deadline stays passed, so the
            // next change is entered at once.
            add = due && columnChanged;
        }
    } else {
        add = true;
    }
    // Kept before TableAddRow, whose update can already lay the table out and move the bottom
    // edge.
    const int16_t bottom = t->bounds.bottom;
    if (add) {
        {
            AutoSuspend suspend(d);
            TableAddRow(t);
        }
        if (d->autoCount > 0) --d->autoCount;
        PortSetDeadline(&d->autoDeadline, d->autoInterval);
        changed = true;
    }
    if (changed)
        TableLayout(t);
    else
        Restamp(t);
    // Rows added on the clock push down what stands below, as rows the user adds do.
    if (add && d->rows > 3) TextMakeRoomBelow(t, bottom);
    return StatusOk;
}

// Empties the table and opens depth + 2 rows, to be filled by IterTableUpdate. A depth of 0 leaves
// only widths and headers, which IterTableCompute takes as not existing. When memory runs out the
// old rows stay.
bool IterTableSetDepth(ObjectRecord* t, int depth) {
    TableData* d = TableDataOf(t);
    int wanted = depth + 2;
    if (wanted > kTableMaxIterRows) wanted = kTableMaxIterRows;
    if (wanted < 2) wanted = 2;
    if (wanted > d->capacity && !TableResize(t, wanted, d->columns)) return false;
    while (d->rows > 2)
        TableDropLastRow(t);
    d->rows = wanted;
    d->iterDepth = depth;
    return true;
}

// Writes one level, counted from 0, into row level + 2: number goes in column 1 and the present
// values of the parents in the others.
void IterTableUpdate(ObjectRecord* t, int level, int number) {
    TableData* d = TableDataOf(t);
    if (d->capacity < 3 || !d->cells) return;
    int row = level + 2;
    bool changed = false;
    // More levels than rows: the first level past the end puts dots in the last row but one, and
    // only the final level is written, into the last row. With 10 rows and a depth of 12, level 8
    // puts dots in row 8, levels 9 and 10 are passed over and level 11 goes to row 9.
    if (row >= d->capacity) {
        if (row == d->capacity)
            for (int j = 1; j < d->columns; ++j)
                changed |= TableSetCell(t, d->capacity - 2, j, ListText(3, 29, "..."));
        if (level + 1 != d->iterDepth) {
            if (changed) TableLayout(t);
            return;
        }
        row = d->capacity - 1;
    }
    if (row >= d->rows) return;
    char text[32];
    TextPrintf(text, sizeof text, "%i", number);
    changed |= TableSetCell(t, row, 1, TextNode(text));
    // Parent 0 is the rule and column 1 the level number, so parent k belongs in column k + 1, as
    // in TableHeaderText.
    for (int k = 1; k + 1 < d->columns; ++k)
        changed |= TableSetCell(t, row, k + 1, ObjValueText(ObjParent(t, k)));
    if (changed) {
        ObjInvalidate(t);
        TableLayout(t);
    }
}

int IterTableCompute(ObjectRecord* t, ObjectRecord* const*) {
    TableData* d = TableDataOf(t);
    if (d->rows <= 2) {
        t->exists = 0;
        return StatusOk;
    }
    t->exists = 1;
    if (TableFillHeaders(t))
        TableLayout(t);
    else
        Restamp(t);
    return StatusOk;
}

// ---- numbers in cells --------------------------------------------------------------------------

bool IsNumberChar(char c) { return c && std::strchr("01234567890.-^,*+e", c) != nullptr; }

// On entry length is the size of the text, on return that of its leading run of number characters:
// "3.5 cm" goes in as 6 and comes out as 3.
void NumericPrefixLength(const char* text, int* length) {
    int n = 0;
    while (n < *length && IsNumberChar(text[n]))
        ++n;
    *length = n;
}

bool TableCellNumber(ObjectRecord* t, int row, int column, double* value) {
    TableCell* c = TableCellAt(t, row, column);
    if (!c || !c->tree || row >= TableDataOf(t)->rows) return false;
    MfsWriteOptions options{};
    options.flags = MfsWritePlain;
    int length = 0;
    char* plain = MfsWriteAlloc(c->tree, &options, &length);
    if (!plain) return false;
    bool ok = false;
    // The limit keeps one byte of the 512 free for the terminator. Text that does not begin like a
    // number is refused without parsing.
    if (length > 0 && length < 512 && IsNumberChar(plain[0])) {
        int run = length;
        NumericPrefixLength(plain, &run);
        char number[512];
        std::memcpy(number, plain, size_t(run));
        number[run] = 0;
        ok = ValueParseText(number, value);
    }
    MemFree(plain);
    return ok;
}

bool TableColumnIsNumeric(ObjectRecord* t, int column) {
    TableData* d = TableDataOf(t);
    double v = 0;
    // Headers are skipped, and one cell that reads as a number is enough.
    for (int i = 2; i < d->rows; ++i)
        if (TableCellNumber(t, i, column, &v)) return true;
    return false;
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {
uint32_t HalfTone(uint32_t text, uint32_t back) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Each channel is averaged by itself and rounded down: black on white gives 0x7F in all
        // three. Bits above the 24 colour bits come out as 0.
        const uint32_t a = (text >> shift) & 0xFF, b = (back >> shift) & 0xFF;
        out |= ((a + b) / 2) << shift;
    }
    return out;
}

void Stroke(PortDevice* dc, int x0, int y0, int x1, int y1) {
    PortDeviceMoveTo(dc, x0, y0);
    PortDeviceLineTo(dc, x1, y1);
}
} // namespace

void TableDraw(ViewCanvas* canvas, ObjectRecord* t, int clipBottom, uint32_t text, uint32_t back) {
    TableData* d = TableDataOf(t);
    if (!canvas || !canvas->device || !d->cells) return;
    PortDevice* dc = canvas->device;
    const int state = PortDeviceSave(dc);
    const ShortRect b = t->bounds;
    const int L = Line();
    const uint32_t half = HalfTone(text, back);
    PortDeviceFillColor(dc, b.left, b.top, b.right, b.bottom, back);
    // Applies only to a table that reaches the coordinate limit: the rows then stop 50 units
    // before it, scaled while printing.
    if (clipBottom >= kTableLimit && b.bottom >= kTableLimit)
        clipBottom = kTableLimit - (PrintActive ? int(50 * PrintFactor + 0.5) : 50);
    MfsPort port{};
    port.device = canvas;
    // The last row of a tracking table still changes, so it is drawn in the half tone. With just
    // one entry row it keeps the full colour.
    const bool liveDimmed = !IsIterTable(t) && d->tracking && d->rows > 3;
    int y = b.top + 2 * L;
    int lastRow = d->rows - 1;
    for (int i = 1; i < d->rows; ++i) {
        const int h = RowHeight(t, i);
        int x = b.left + 2 * L;
        for (int j = 1; j < d->columns; ++j) {
            const int w = ColumnWidth(t, j);
            TableCell* c = TableCellAt(t, i, j);
            if (c && c->tree) {
                // The style is copied again for each cell because the colour is written into it;
                // the table's own style stays as it is.
                port.style = d->style;
                const uint32_t colour = (liveDimmed && i == d->rows - 1) ? half : text;
                PortColorToRecord(colour, port.style.attr);
                MfsMeasure(c->tree, &port);
                const int tw = c->tree->box.width + c->tree->box.overhang;
                const int th = c->tree->box.fullAscent + c->tree->box.descent;
                port.penX = int16_t(x + (w - tw) / 2);
                // penY is the baseline: the text is centred in the row and its ascent added. In a
                // row 20 high, an ascent of 10 and a descent of 4 put it 3 + 10 = 13 below the
                // row's top.
                port.penY = int16_t(y + (h - th) / 2 + c->tree->box.fullAscent);
                MfsDraw(c->tree, &port);
            }
            x += w + L;
        }
        y += h + L;
        // Checked after drawing, so a row that crosses the clip edge is still painted. lastRow
        // then keeps the row lines from going further than the text.
        if (y > clipBottom) {
            lastRow = i;
            break;
        }
    }
    PortPen* framePen = PortPenCreate(text, L);
    PortPen* old = PortDeviceSelectPen(dc, framePen);
    const int right = b.right, bottom = b.bottom;
    Stroke(dc, b.left, b.top, right - L, b.top);
    PortDeviceLineTo(dc, right - L, bottom - L);
    PortDeviceLineTo(dc, b.left, bottom - L);
    PortDeviceLineTo(dc, b.left, b.top);
    PortPen* halfPen = PortPenCreate(half, L);
    PortDeviceSelectPen(dc, halfPen);
    // A half tone line along the right and bottom, just outside the frame, gives the table its
    // shadow.
    Stroke(dc, right, b.top + 1, right, bottom);
    PortDeviceLineTo(dc, b.left + L, bottom);
    int x = b.left + 2 * L;
    // The last column gets no line of its own, since the frame closes it.
    for (int j = 1; j + 1 < d->columns; ++j) {
        x += ColumnWidth(t, j);
        Stroke(dc, x, b.top + L, x, bottom - 2 * L);
        x += L;
    }
    y = b.top + 2 * L;
    for (int i = 1; i + 1 < d->rows && i < lastRow; ++i) {
        y += RowHeight(t, i);
        if (y > clipBottom) break;
        Stroke(dc, b.left + L, y, right - 2 * L, y);
        y += L;
    }
    // The former pen goes back first, so that neither pen is deleted while still selected.
    PortDeviceSelectPen(dc, old);
    PortPenDelete(framePen);
    PortPenDelete(halfPen);
    PortDeviceRestore(dc, state);
}

// The cells are measured again in the printed sizes (fonts and metrics follow the print scale)
// from the table's corner on the page; the screen layout comes back after printing.
void TablePrintDraw(DrawPort* port, ObjectRecord* t, double) {
    TableData* d = TableDataOf(t);
    const ShortRect saved = t->bounds;
    const int32_t width = d->width, height = d->height;
    t->bounds.left = t->bounds.right = PrintMapX(saved.left);
    t->bounds.top = t->bounds.bottom = PrintMapY(saved.top);
    // Needs only the left and top just set. It overwrites the row and column sizes with printed
    // ones, so the table cannot be drawn on screen again until TableRelayoutAfterPrint has run.
    TableRelayoutAll(t);
    KindDraw(port, t, KindDataTable);
    t->bounds = saved;
    d->width = width;
    d->height = height;
}

void TableRelayoutAfterPrint(ObjectRecord* t) { TableRelayoutAll(t); }

int TableReencode(ObjectRecord* t, int fromCode, int toCode) {
    TableData* d = TableDataOf(t);
    bool changed = false;
    for (int i = 1; i < d->rows; ++i)
        for (int j = 1; j < d->columns; ++j)
            if (TableCell* c = TableCellAt(t, i, j))
                if (c->tree) changed |= TextReencodeRuns(c->tree, fromCode, toCode);
    // Other characters can have other widths, so changed cells call for a full new layout; a
    // changed label does not.
    if (changed) TableRelayoutAll(t);
    changed |= LabelReencode(t, fromCode, toCode) != 0;
    return changed ? 1 : 0;
}

void TableSetStyle(ObjectRecord* t, const int16_t* style) {
    TableData* d = TableDataOf(t);
    // Marked for redrawing before and after, because the new style can change the area the table
    // covers.
    ObjInvalidate(t);
    std::memcpy(d->style.attr, style, sizeof d->style.attr);
    TableRelayoutAll(t);
    ObjInvalidate(t);
}

namespace {
int16_t* TableStyleAddress(ObjectRecord* t) { return TableDataOf(t)->style.attr; }
int TableStyleOf(ObjectRecord*, MfsWriteOptions*) { return 0; }
int TableNeedsRefresh(ObjectRecord* t, int mode) {
    const int context = CurrentSketch ? CurrentSketch->constructionContext : 0;
    return (mode == 1 || mode == 2) && t->toolGiven == -1 && context != 2 && context != 3;
}
void TableRefresh(ObjectRecord* t) {
    TableData* d = TableDataOf(t);
    // The capacity test ensures that the header row exists before its cells are used without a
    // check.
    if (t->toolGiven != -1 || d->capacity < 2) return;
    for (int j = 1; j < d->columns; ++j) {
        TableCell* c = TableCellAt(t, 1, j);
        MfsNodeFree(c->tree);
        c->tree = nullptr;
    }
    // The recompute is meant to fill the emptied headers, so a timed row must not be added along
    // the way.
    AutoSuspend suspend(d);
    ObjRecompute(t);
}
const TextKindInterface TableTextInterface = {TableStyleAddress, TableStyleOf, TableSetStyle,
                                              TableNeedsRefresh, TableRefresh};
} // namespace

void TablesRegister() {
    ObjSetKindDataSize(KindDataTable, sizeof(TableData));
    KindRoutines k;
    k.printDraw = TablePrintDraw;
    k.textAfterPrint = TableRelayoutAfterPrint;
    k.init = TableInit;
    k.destroy = TableDestroy;
    k.record = TableRecordIO;
    k.textInterface = &TableTextInterface;
    KindRegister(KindDataTable, k);
    // A table's text layout is its cells' layout.
    KindRegisterTextLayout(TextClassTable, TableRelayoutAll);
    ProductionRoutines p;
    p.compute = TableCompute;
    ProductionRegister(ProdDataTable, p);
    // Both productions share one kind and differ only in their compute routine, so the same record
    // is registered twice with that slot changed.
    p.compute = IterTableCompute;
    ProductionRegister(ProdIterDataTable, p);
}
