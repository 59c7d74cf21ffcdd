#pragma once
// The table commands of the Graph menu: Add Table Data, Remove Table Data and Plot Table Data,
// with the requests their dialogs exchange.
#include "engine/core/port.h"
#include "engine/interaction/commands/command_table.h"

struct ObjectRecord;
struct MfsNode;

enum AddTableItem : int {
    AddTableChoice = 0,   // 0 one entry now, 1 entries as values change
    AddTableCount = 1,    // entries to add
    AddTableInterval = 2, // seconds between them
    kAddTableItems = 3,
};
enum PlotTableItem : int {
    PlotTableFirst = 0, // entry of the first coordinate's column (2..maximum)
    PlotTableSecond = 1,
    PlotTableForm = 2, // 0 rectangular, 1 polar
    kPlotTableItems = 3,
};

// What the Plot Table Data dialog is handed: the items first, so the request is its items.
struct PlotTableRequest {
    PropertyItem items[kPlotTableItems];
    ObjectRecord* table;
};

constexpr int kHandlerAddTableData = 61;
constexpr int kHandlerRemoveTableData = 62;
constexpr int kHandlerPlotTableData = 63;

void TableCmdAddData(int32_t parameter);
void TableCmdRemoveData(int32_t parameter);
void TableCmdPlotData(int32_t parameter);

// The dialogs' OK, applied to a table.
void TableAddDataApply(ObjectRecord* table, const PropertyItem* items);
void TableRemoveDataApply(ObjectRecord* table, int all);
// Plots the pairs of the chosen columns; the number of points made (0: alert 413 shown).
int TablePlotDataApply(PlotTableRequest* request);
// Fills a Plot Table Data request for a table; false when no column holds numbers.
bool TablePlotDataPrepare(PlotTableRequest* request, ObjectRecord* table);

// A column menu's entry (entry e shows column e - 1): its text (the caller frees it) and
// whether it may be chosen; null when there is no such entry.
MfsNode* PlotDialogItem(void* request, int which, int entry, bool* enabled);
// The preview "(first, second)" of the chosen columns' headers; the caller frees it.
MfsNode* PlotPairText(void* request);

void TableCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);
