#pragma once
// The selection census: one summary of the current sketch's selection, made once per refresh of
// a command group, against which the selection-driven rows run their pattern programs.
#include "engine/mfs/mfs_style.h"

#include <cstdint>

struct SketchRecord;
struct ObjectRecord;

constexpr int kCensusTypeCount = 68;
constexpr int kCensusFlagCount = 29;

enum CensusFlag : int {
    CensusShift = 0,
    CensusAllTraced = 1,
    CensusSomeTraced = 2,
    CensusAllLabelsShown = 3,
    CensusSomeShowsLabel = 4,
    CensusLabelPageApplies = 5,
    CensusTwoDistinctPoints = 6,
    CensusMotionRunning = 7,
    CensusMotionPaused = 8,
    CensusValuesFinite = 9,
    CensusSomeHasParents = 10,
    CensusSomeHasChildren = 11,
    CensusOneCalculation = 12,
    CensusAllTextStyled = 13,
    CensusCommonStyle = 14,
    CensusAllPointsOrPaths = 15,
    CensusSomePointOrPath = 16,
    CensusSomeDriven = 17,
    CensusAllAnimated = 18,
    CensusSomeAnimatable = 19,
    CensusControllersRun = 20,
    CensusMotionBarVisible = 21,
    CensusAllFree = 22,
    CensusSomeTraceable = 23,
    CensusSomeUntraceable = 24,
    CensusStyledAreGrids = 25,
    CensusNoSketch = 26,
    CensusSelected = 27,
    CensusCacheValid = 28,
};

struct SelectionCensus {
    uint16_t counts[kCensusTypeCount];
    int32_t flags[kCensusFlagCount];
    int32_t lineStyles[3];
    int32_t commonType;
    MfsStyle commonStyle;
    SketchRecord* sketch;
    uint32_t selectionCount; // the sketch's selection-change count at the census
    uint32_t promptKey;
    int32_t p1, p3; // collinearity predicates, valid while flags[CensusCacheValid]
};
extern SelectionCensus Census;

void SelCensus();
bool SelGetSummary(int* commonType, bool* plural);
void SelGetCounts(int* commonType, int* selected);
bool SelGetCommonStyle(MfsStyle* style);

// The selection prompt: its callback, and posting its source.
void SelPromptText(char** text);
void SelPromptPost();

// Enabler 1.
int CmdEnableBySelection(int item, int parameter, uint16_t* nameItem, uint16_t* variant,
                         uint16_t* handler, int32_t* handlerParameter);
// A row's program run for the item (the item matters to the locus search only).
int SelEvaluateRow(int row, int item, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                   int32_t* handlerParameter);
// The offset of a selection-driven row's program in the program table (-1 for other rows).
int SelPatternOffset(int row);
const uint8_t* SelPatternTable(int* size);

// Intersection points (0, 1 or 2) of two selected objects.
int SelCountIntersections(const ObjectRecord* first, const ObjectRecord* second);
// Predicate i (0..16) against the census of the current sketch.
bool SelPredicate(int i, int item);

// Brings the Motion Controller controls in step with the census; true.
bool SelMotionSync();
// The Motion Controller controls' last states sent (0 enabled, 1 pressed, 2 disabled).
int SelMotionButtonState(int control);
