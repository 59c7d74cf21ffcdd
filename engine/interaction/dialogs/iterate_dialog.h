#pragma once
// The engine side of the Iterate dialog: the mapping model, the request the dialog exchanges,
// the preview it keeps in the sketch, the dialog's commands, and the layout, drawing and hit
// testing of its mapping table.
#include "engine/core/geometry.h"
#include "engine/core/port.h"

#include <cstdint>
#include <vector>

struct ObjectRecord;
struct MfsNode;

enum IterRequestItem : int {
    IterItemModel = 0,
    IterItemIterate = 1,
    IterItemDisplay = 2,  // 0 full orbit, 1 final iteration only
    IterItemImages = 3,   // 0 all object images, 1 non-point images only
    IterItemTabulate = 4, // remembered from the last use
    IterItemRandom = 5,   // 0 same relative location, 1 new random locations
    IterItemAddMap = 6,   // set to 1 when pressed
    IterItemRemoveMap = 7,
    IterItemDepth = 8,
    IterItemMessage = 9, // the status text (value.pointer: the model's message)
    kIterItems = 10,
};

enum IterCommand : int {
    IterCmdAddMap = 0,
    IterCmdRemoveMap = 1,
    IterCmdAllImages = 2,
    IterCmdNonPointImages = 3,
    IterCmdTabulate = 4,
    IterCmdSameLocation = 5,
    IterCmdRandomLocation = 6,
    IterCmdIncrease = 7,
    IterCmdDecrease = 8,
    IterCmdFullOrbit = 9,
    IterCmdFinalOnly = 10,
    IterCmdPreviousPreImage = 11,
    IterCmdNextPreImage = 12,
    IterCmdNextMap = 13,
    IterCmdPreviousMap = 14,
    IterCmdNextCell = 15,
    IterCmdPreviousCell = 16,
    IterCmdClearCell = 17,
    kIterCommandCount = 18,
};

struct IterCellLayout {
    int measured = 0;
    int ascent = 0, descent = 0, width = 0;
    int clipped = 0;
    int small = 0; // measured in the smaller size
};

struct IterModel {
    std::vector<ObjectRecord*> pre;               // n pre-images, in selection order
    std::vector<std::vector<ObjectRecord*>> maps; // m maps of n images (null: unassigned)
    int current = 0;                              // pre-image 0..n-1
    int currentMap = 1;                           // 1..m
    int picking = 1;
    int changed = 0;
    ObjectRecord* depthValue = nullptr;
    int selectionKind = 51; // 51 points, 52 values, 53 points and other objects
    char message[256] = {};
    ObjectRecord* preview = nullptr;
    int previewFlags = 0;
    uint32_t seed = 0;
    int refusedDepth = 0;
    // The mapping table's layout.
    int columns = 3;
    std::vector<IterCellLayout> cells; // (n + 1) rows x columns
    std::vector<int> columnWidth, rowHeight, rowAscent;
    int style[3] = {0, 0, 0};
    int n() const { return int(pre.size()); }
    int m() const { return int(maps.size()); }
};

// The dialog's request: the items first, so the request is its item array.
struct IterRequest {
    PropertyItem items[kIterItems];
};

// The Tabulate choice of the last OK.
extern int IterLastTabulate;

// Sets the model up from the selection; false (after the alert) when it cannot be iterated.
bool IterModelInit(IterModel* model, bool withDepthValue);
// The request of a model; the model stays the caller's.
void IterRequestFill(IterRequest* request, IterModel* model);
// Replaces the preview by a new one, or (preview false) by the final rule.
ObjectRecord* IterBuild(IterRequest* request, bool preview);
void IterDlgUpdateItems(IterRequest* request);
void IterFillMaps(IterModel* model);
// The dialog's change callback: 1 when the dialog must reload.
int IterDlgChanged(void* request);
void IterDlgCommand(void* request, int command);
// True when the point (dialog coordinates) lies on a cell; an image cell becomes current when
// select is asked.
bool IterDlgHitCell(void* request, ShortPoint point, bool select, int originX, int originY);
// Lays the table out on the canvas with the style values (font number, size, smaller size).
void IterDlgLayout(void* request, ViewCanvas* canvas, const int style[3], int* width, int* height);
void IterDlgDrawItem(void* request, ViewCanvas* canvas, int originX, int originY);

// Columns and rows count from 1: column 1 the pre-images, 2 the arrows, 3.. the maps (the newest
// first); with more than four maps column 7 collects maps 1..m-4.
int IterMapToColumn(int maps, int map);
// The map a column shows (0 for columns 1 and 2 and the collected column).
int IterColumnToMap(int maps, int column);
bool IterCellEditable(const IterModel* model, int row, int column);
// A cell's formatted text; the caller frees it.
MfsNode* IterCellText(IterModel* model, int row, int column);

// Marks the candidate images (MarkTempIterate) and tells which kinds there are.
void IterMarkCandidates(IterModel* model, bool* points, bool* values);

// Pick mode over the sketch while the dialog runs.
bool IterPickFilter(ObjectRecord* object, void* context);
void IterPickAccept(ObjectRecord* object, void* context, int* out);
// Over a refused object, why it cannot be an image; over nothing, no message.
void IterPickHover(ObjectRecord* object, void* context, int* out);
