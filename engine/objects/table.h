#pragma once
// Tables (kind 17): a grid of formatted-text cells showing the values of other objects. Data
// tables tabulate their parents and take entries on request or while values change; iteration
// tables show an iteration's values level by level.
#include "engine/core/port.h"
#include "engine/mfs/mfs_style.h"

#include <cstdint>

struct ObjectRecord;
struct MfsNode;
struct StreamField;
#include "engine/core/stream.h"
struct ViewCanvas;

struct TableCell {
    MfsNode* tree; // owned; null = empty
    int32_t size;  // row 0: column width; column 0: row height; row 1: source's change stamp
    int32_t spare[2];
};

struct TableData {
    int32_t rows;     // in use, rows 0 and 1 included
    int32_t capacity; // rows allocated
    int32_t columns;  // column 0 included
    int32_t tracking;
    TableCell* cells; // capacity x columns, row by row
    int32_t width, height;
    PortDeadline autoDeadline;
    int32_t autoCount;    // entries still to add automatically
    int32_t autoInterval; // milliseconds
    int32_t iterDepth;    // iteration tables: levels shown (images + 1)
    MfsStyle style;
    int32_t level;
    int32_t autoSuspended;
};

// What a stored record (or a legacy one) hands to TableInit.
struct TableFileData {
    int32_t rows, capacity, columns, tracking;
    TableCell* cells; // owned, capacity x columns
    int16_t left, top;
    int32_t positioned;
};

// Metrics on the screen.
constexpr int kTableLine = 1;
constexpr int kTableMarginH = 6;
constexpr int kTableMarginV = 2;
constexpr int kTableMaxIterRows = 23;
constexpr int kTableLimit = 30000;
constexpr int kTableAutoIntervalMin = 10;       // ms
constexpr int kTableAutoIntervalMax = 86400000; // ms (a day)

TableData* TableDataOf(ObjectRecord* table);
TableCell* TableCellAt(ObjectRecord* table, int row, int column);

// ---- kind routines -----------------------------------------------------------------------
int TableInit(ObjectRecord* table, void* fileData);
void TableDestroy(ObjectRecord* table);
int TableRecordIO(StreamField* field);
int TableCompute(ObjectRecord* table, ObjectRecord* const* parents);
int IterTableCompute(ObjectRecord* table, ObjectRecord* const* parents);
// text and back: the colours the renderer chose (dimmed, highlighted) for text and background.
void TableDraw(ViewCanvas* canvas, ObjectRecord* table, int clipBottom, uint32_t text,
               uint32_t back);
void TablePrintDraw(DrawPort* port, ObjectRecord* table, double scale);
void TableRelayoutAfterPrint(ObjectRecord* table);
int TableReencode(ObjectRecord* table, int fromCode, int toCode);
void TableSetStyle(ObjectRecord* table, const int16_t* style);

// ---- operations --------------------------------------------------------------------------
int TableAddRowNow(ObjectRecord* table);
bool TableAddRow(ObjectRecord* table);
void TableDropLastRow(ObjectRecord* table);
bool TableRemoveLastRow(ObjectRecord* table);
bool TableHasEntries(const ObjectRecord* table);
void TableSetOption(ObjectRecord* table, int tracking);
bool TableSetCell(ObjectRecord* table, int row, int column, MfsNode* tree);
bool TableFitRow(ObjectRecord* table, int row);
bool TableFitColumn(ObjectRecord* table, int column);
void TableLayout(ObjectRecord* table);
void TableRelayoutAll(ObjectRecord* table);
bool TableResize(ObjectRecord* table, int rows, int columns);
MfsNode* TableHeaderText(ObjectRecord* table, int column, int form);
bool TableFillHeaders(ObjectRecord* table);
MfsNode* ObjValueText(ObjectRecord* object);
bool TableColumnSource(const ObjectRecord* object);
bool TableCellNumber(ObjectRecord* table, int row, int column, double* value);
bool TableColumnIsNumeric(ObjectRecord* table, int column);
bool IsNumberChar(char c);
// The leading run of number characters of text (length in: the text's, out: the run's).
void NumericPrefixLength(const char* text, int* length);
// Starts automatic entries: count of them, one every interval seconds (clamped).
void TableStartAutoAdd(ObjectRecord* table, int count, double seconds);
// Interval seconds in their stored milliseconds, clamped.
int32_t TableIntervalMs(double seconds);

// ---- iteration tables --------------------------------------------------------------------
bool IterTableSetDepth(ObjectRecord* table, int depth);
void IterTableUpdate(ObjectRecord* table, int level, int number);

// ---- stored forms ------------------------------------------------------------------------
// Frees a file data block's cells (init failed or never ran).
void TableFileDataFree(TableFileData* data);
// The table record of older files: a u32 length and its bytes, then (native files) the values.
int LegacyReadTable(StreamHandle stream, TableFileData* out, int16_t left, int16_t top,
                    bool bigEndian);
// The same on bytes in memory (the reader above feeds it); used by tests and fuzzing.
int LegacyParseTable(const uint8_t* record, uint32_t length, const uint8_t* values,
                     uint32_t valuesLength, TableFileData* out, int16_t left, int16_t top,
                     bool bigEndian, uint32_t* valuesWanted);

void TablesRegister();
