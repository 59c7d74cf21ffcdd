/*
 * Each command finds the selected table, fills property items, runs a dialog and hands the
 * accepted values to an Apply routine, which takes its table or request as an argument and does
 * not look at the selection. Adding and removing act on the table directly. Plotting first picks
 * default columns, answers the dialog's requests for header texts, then collects number pairs and
 * creates the points as one batch. The order in that last step matters: the pairs are gathered
 * before the undo checkpoint, and the checkpoint is taken before a coordinate system is asked for.
 */
#include "engine/interaction/commands/table_commands.h"

#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/table.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The table dialogs share the one tables topic; 45 and 46 are the export notices.
constexpr int kHelpAddTableData = 44, kHelpRemoveTableData = 44, kHelpPlotTableData = 44;
constexpr double kRadiansPerDegree = 0.017453292519943334;
// Offered when a table has no count of its own. TableAddDataApply stores the count after limiting
// it, so the next dialog starts from a value within 2 to 25.
int gLastAutoCount = 10;

ObjectRecord* SelectedTable() {
    if (!CurrentSketch) return nullptr;
    // Overwritten at each match instead of stopping at the first, so with two tables selected the
    // one further down the chain is used.
    ObjectRecord* found = nullptr;
    for (ObjectRecord* o = CurrentSketch->selectionHead; o; o = o->nextSelected)
        if (o->kind == KindDataTable) found = o; // the first selected is the oldest
    return found;
}

int NoChange(void*) { return 0; }

// A missing tree or a failed write yields a question mark as markup, so the caller can still join
// the result into a larger text and parse it.
std::string Markup(MfsNode* tree) {
    if (!tree) return "<T'?'>";
    MfsWriteOptions options{};
    int length = 0;
    char* text = MfsWriteAlloc(tree, &options, &length);
    // The writer's length sets the size of the copy, which is made before the buffer is freed.
    std::string out = text ? std::string(text, size_t(length)) : std::string("<T'?'>");
    MemFree(text);
    return out;
}

} // namespace

// ---- Add and Remove Table Data --------------------------------------------------------------

void TableAddDataApply(ObjectRecord* table, const PropertyItem* items) {
    if (!table) return;
    if (items[AddTableChoice].value.integer == 0) {
        TableAddRowNow(table);
        return;
    }
    // Limited here as well as by the dialog's item, because the routine takes whatever items it is
    // given: 1 becomes 2 and 40 becomes 25.
    int count = items[AddTableCount].value.integer;
    if (count < 2) count = 2;
    if (count > 25) count = 25;
    gLastAutoCount = count;
    TableStartAutoAdd(table, count, items[AddTableInterval].value.real);
}

void TableRemoveDataApply(ObjectRecord* table, int all) {
    if (!table) return;
    if (!all) {
        TableRemoveLastRow(table);
        return;
    }
    // The routine's own result ends the loop: it runs until no further row is reported as removed.
    while (TableRemoveLastRow(table)) {
    }
    TableData* d = TableDataOf(table);
    // Rows may remain that the loop did not take. With tracking off and more than two rows left,
    // one more is dropped directly; invalidating comes first, while the table still has its old
    // size, and recomputing follows the change.
    if (!d->tracking && d->rows > 2) {
        ObjInvalidate(table);
        TableDropLastRow(table);
        ObjRecompute(table);
    }
}

void TableCmdAddData(int32_t) {
    ObjectRecord* table = SelectedTable();
    if (!table) return;
    const TableData* d = TableDataOf(table);
    PropertyItem items[kAddTableItems] = {};
    const uint16_t on = PropItemEnabled | PropItemVisible;
    items[AddTableChoice] = {PropItemRadioGroup, on, {0}, 1, 0};
    items[AddTableCount] = {PropItemInteger, on, {0}, 25, 2};
    // The table's own count goes before the one last used on any table.
    items[AddTableCount].value.integer = d->autoCount > 0 ? d->autoCount : gLastAutoCount;
    items[AddTableInterval] = {PropItemReal, on, {0}, 0, 0};
    // The table keeps the interval in thousandths of a second while the item shows seconds: 500
    // appears as 0.5.
    items[AddTableInterval].value.real = d->autoInterval * 0.001;
    if (!PortRunDialog(DlgAddTableData, items, NoChange, kHelpAddTableData, false)) return;
    TableAddDataApply(table, items);
}

void TableCmdRemoveData(int32_t) {
    ObjectRecord* table = SelectedTable();
    if (!table) return;
    PropertyItem items[1] = {{PropItemRadioGroup, PropItemEnabled | PropItemVisible, {0}, 1, 0}};
    if (!PortRunDialog(DlgRemoveTableData, items, NoChange, kHelpRemoveTableData, false)) return;
    TableRemoveDataApply(table, items[0].value.integer == 1);
}

// ---- Plot Table Data ------------------------------------------------------------------------

bool TablePlotDataPrepare(PlotTableRequest* r, ObjectRecord* table) {
    std::memset(r, 0, sizeof *r);
    r->table = table;
    const TableData* d = TableDataOf(table);
    const uint16_t on = PropItemEnabled | PropItemVisible;
    std::vector<int> numeric;
    // Column 0 is never offered. Entries are column plus one, so a table of 4 columns has
    // candidates 1 to 3 and entries 2 to 4, which gives the item limits below.
    for (int j = 1; j < d->columns; ++j)
        if (TableColumnIsNumeric(table, j)) numeric.push_back(j);
    ObjectRecord* system = MarkFindCoordSystem(GridFormSquare, 0, nullptr, 0, 0);
    const bool polar = system && CoordSystemDataOf(system)->form == GridFormPolar;
    r->items[PlotTableFirst] = {PropItemInteger, on, {0}, d->columns, 2};
    r->items[PlotTableSecond] = {PropItemInteger, on, {0}, d->columns, 2};
    r->items[PlotTableForm] = {PropItemRadioGroup, on, {0}, 1, 0};
    r->items[PlotTableForm].value.integer = polar ? 1 : 0;
    if (numeric.empty()) return false;
    r->items[PlotTableFirst].value.integer = numeric[0] + 1;
    // With a single numeric column both coordinates start on it: if that is column 2, both entries
    // are 3.
    r->items[PlotTableSecond].value.integer = (numeric.size() > 1 ? numeric[1] : numeric[0]) + 1;
    return true;
}

MfsNode* PlotDialogItem(void* request, int which, int entry, bool* enabled) {
    auto* r = static_cast<PlotTableRequest*>(request);
    // Cleared before the checks, so an entry that is refused also reads as disabled.
    if (enabled) *enabled = false;
    if (!r || !r->table || which < 0 || which > 1) return nullptr;
    const int column = entry - 1;
    if (column < 1 || column >= TableDataOf(r->table)->columns) return nullptr;
    if (enabled) *enabled = TableColumnIsNumeric(r->table, column);
    return TableHeaderText(r->table, column, -1);
}

MfsNode* PlotPairText(void* request) {
    auto* r = static_cast<PlotTableRequest*>(request);
    if (!r || !r->table) return nullptr;
    MfsNode* first = TableHeaderText(r->table, r->items[PlotTableFirst].value.integer - 1, -1);
    MfsNode* second = TableHeaderText(r->table, r->items[PlotTableSecond].value.integer - 1, -1);
    // The two headers are joined as markup text and parsed again, which gives a new tree that
    // shares nothing with them; both can then be freed.
    const std::string text = "<(<H" + Markup(first) + "<T', '>" + Markup(second) + ">>";
    MfsNodeFree(first);
    MfsNodeFree(second);
    MfsNode* tree = nullptr;
    MfsParseContext context{};
    // Results up to MfsParsePartial are accepted. Above that, whatever was built is freed and the
    // caller gets null.
    if (MfsParseN(&tree, text.data(), text.size(), &context) > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

namespace {
// What PlotOne needs for each point of a batch. The two vectors are parallel: the same index in
// both gives one pair, so they must grow together.
struct PlotBatch {
    ObjectRecord* system;
    int production;
    std::vector<double> xs, ys;
};

ObjectRecord* PlotOne(int index, void* data, int* flags) {
    auto* b = static_cast<PlotBatch*>(data);
    PtrList parents = 0, params = 0;
    if (PtrListNew(1, 1, &parents) != 1) return nullptr;
    PtrListItems(parents)[0] = b->system;
    // Two doubles need 16 bytes, rounded up to whole pointer slots: 2 slots of 8 bytes or 4 slots
    // of 4.
    const int slots = int((16 + kPtrSlot - 1) / kPtrSlot);
    if (PtrListNew(slots, slots, &params) != 1) {
        // ObjCreate has not been given the parent list yet, so it must be freed here.
        PtrListFree(&parents);
        return nullptr;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(PtrListItems(params));
    std::memcpy(bytes, &b->xs[size_t(index)], 8);
    std::memcpy(bytes + 8, &b->ys[size_t(index)], 8);
    int16_t code = 0;
    ObjectRecord* point = ObjCreate(b->production, nullptr, parents, params, 1, 0, &code);
    if (!point) return nullptr;
    *flags = code;
    LabelAutoShow(point);
    return point;
}
} // namespace

int TablePlotDataApply(PlotTableRequest* r) {
    ObjectRecord* t = r ? r->table : nullptr;
    if (!t) return 0;
    const TableData* d = TableDataOf(t);
    const int cx = r->items[PlotTableFirst].value.integer - 1;
    const int cy = r->items[PlotTableSecond].value.integer - 1;
    const bool polar = r->items[PlotTableForm].value.integer == 1;
    const bool degrees = CurrentSketch && CurrentSketch->angleUnit != UnitRadians;
    PlotBatch b{};
    double mostX = 0, mostY = 0;
    // Data is read from row 2 on; rows 0 and 1 are passed over.
    for (int i = 2; i < d->rows; ++i) {
        double x = 0, y = 0;
        // A row lacking a number in either column is left out whole, which keeps the pairs
        // matched.
        if (!TableCellNumber(t, i, cx, &x) || !TableCellNumber(t, i, cy, &y)) continue;
        // Only the second coordinate is an angle, and any unit other than radians is taken as
        // degrees: 90 becomes about 1.5708.
        if (polar && degrees) y *= kRadiansPerDegree;
        b.xs.push_back(x);
        b.ys.push_back(y);
        // The largest magnitudes, taken after the angle conversion, go along with the request for
        // a coordinate system.
        mostX = std::fmax(mostX, std::fabs(x));
        mostY = std::fmax(mostY, std::fabs(y));
    }
    if (b.xs.empty()) {
        AlertShow(AlertTableNotPlottable, 1);
        return 0;
    }
    UndoCheckpoint before;
    // Taken before the system is requested, so that restoring it also undoes a system made just
    // for these points.
    UndoCheckpointTake(&before);
    b.system =
        MarkFindCoordSystem(polar ? GridFormPolar : GridFormSquare, 1, nullptr, mostX, mostY);
    if (!b.system) return 0;
    b.production = polar ? ProdPlotPointPolar : ProdPlotPointXY;
    if (!ObjCreateBatch(1, 0, int(b.xs.size()), PlotOne, ObjCreateBatchUndoEntry, &b,
                        2 * TypePlottedPoint - (b.xs.size() > 1 ? 1 : 2))) {
        // The system holds all the points it can, or memory ran out; a system made for them
        // goes again.
        UndoCheckpointRestore(before);
        AlertShow(AlertNoMemory, 0);
        return 0;
    }
    return int(b.xs.size());
}

void TableCmdPlotData(int32_t) {
    ObjectRecord* table = SelectedTable();
    if (!table) return;
    PlotTableRequest r{};
    if (!TablePlotDataPrepare(&r, table)) {
        AlertShow(AlertTableNotPlottable, 1);
        return;
    }
    if (!PortRunDialog(DlgPlotTableData, &r, NoChange, kHelpPlotTableData, false)) return;
    TablePlotDataApply(&r);
}

void TableCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    handlers[kHandlerAddTableData] = TableCmdAddData;
    handlers[kHandlerRemoveTableData] = TableCmdRemoveData;
    handlers[kHandlerPlotTableData] = TableCmdPlotData;
}
