#pragma once
// The fixed command rows of every menu command, the map from the stable ids of the packed menu
// descriptions to rows, and the enabler and handler tables the rows dispatch through.
#include <array>
#include <cstdint>

enum CommandRowNumber : int {
    CmdConstructPointOnObject = 0,
    CmdConstructMidpoint = 1,
    CmdConstructIntersectPoint = 2,
    CmdConstructSegmentByPoints = 3,
    CmdConstructParallel = 4,
    CmdConstructPerpendicular = 5,
    CmdConstructBisector = 6,
    CmdConstructCircleByPoint = 7,
    CmdConstructCircleByRadius = 8,
    CmdConstructInterior = 9,
    CmdTransformTranslate = 10,
    CmdTransformRotate = 11,
    CmdTransformDilate = 12,
    CmdTransformReflect = 13,
    CmdTransformMark = 14,
    CmdFileQuit = 15,
    CmdFileOpen = 16,
    CmdFileSave = 17,
    CmdFileSaveAs = 18,
    CmdConstructLocus = 19,
    CmdDisplayHide = 20,
    CmdDisplayShowAllHidden = 21,
    CmdFileNewSketch = 22,
    CmdEditUndo = 23,
    CmdEditRedo = 24,
    CmdEditSplitMerge = 25,
    CmdDisplayAnimate = 26,
    CmdDisplayTrace = 27,
    CmdDisplayIncreaseSpeed = 28,
    CmdDisplayDecreaseSpeed = 29,
    CmdEditDelete = 30,
    CmdHelpAbout = 31,
    CmdMeasureLength = 32,
    CmdMeasureDistance = 33,
    CmdMeasurePerimeter = 34,
    CmdMeasureCircumference = 35,
    CmdMeasureAngle = 36,
    CmdMeasureArea = 37,
    CmdMeasureArcAngle = 38,
    CmdMeasureArcLength = 39,
    CmdMeasureGeometricSlope = 40,
    CmdMeasureRadius = 41,
    CmdMeasureRatio = 42,
    CmdMeasureCalculate = 43,
    CmdMeasureCoordinates = 44,
    CmdMeasureEquation = 45,
    CmdEditSelectAll = 46,
    CmdEditSelectParents = 47,
    CmdEditSelectChildren = 48,
    CmdButtonHideShow = 49,
    CmdButtonAnimation = 50,
    CmdButtonMovement = 51,
    CmdButtonLink = 52,
    CmdButtonScroll = 53,
    CmdGraphDefineCoordSystem = 54,
    CmdGraphMarkCoordSystem = 55,
    CmdGraphShowGrid = 56,
    CmdGraphSnapPoints = 57,
    CmdGraphPlotPoints = 58,
    CmdGraphPlotFunction = 59,
    CmdGraphGridPolar = 60,
    CmdGraphGridSquare = 61,
    CmdGraphGridRectangular = 62,
    CmdConstructLineByPoints = 63,
    CmdConstructRayByPoints = 64,
    CmdDisplayEraseTraces = 65,
    CmdDisplayStopAnimation = 66,
    CmdDisplayShowLabels = 67,
    CmdTransformMarkCenter = 68,
    CmdTransformMarkMirror = 69,
    CmdTransformMarkAngle = 70,
    CmdTransformMarkRatio = 71,
    CmdTransformMarkDistance = 72,
    CmdTransformMarkVector = 73,
    CmdEditPreferences = 74,
    CmdEditProperties = 75,
    CmdDisplayToolbox = 76,
    CmdMeasureAbscissa = 77,
    CmdMeasureOrdinate = 78,
    CmdMeasureLengthDistance = 79,
    CmdMeasurePerimeterCircumference = 80,
    CmdDisplayLineDashed = 81,
    CmdDisplayLineThin = 82,
    CmdDisplayLineThick = 83,
    CmdDisplayTextStyle = 84,
    CmdDisplayTextPalette = 85,
    CmdMeasureAngleOrArc = 86,
    CmdFileClose = 87,
    CmdButtonPresentation = 88,
    CmdDisplayColorParametric = 89,
    CmdDisplayColorOther = 90,
    CmdDisplayMotionController = 91,
    CmdGraphNewFunction = 92,
    CmdFileDocOptions = 93,
    CmdFilePageSetup = 94,
    CmdFilePrintPreview = 95,
    CmdFilePrint = 96,
    CmdEditCut = 97,
    CmdEditCopy = 98,
    CmdEditPaste = 99,
    CmdEditClear = 100,
    CmdConstructArcOnCircle = 101,
    CmdConstructArcThroughPoints = 102,
    CmdGraphDerivative = 103,
    CmdTransformIterate = 104,
    CmdEditDefinition = 105,
    CmdMeasureCoordDistance = 106,
    CmdMeasureSlope = 107,
    CmdGraphNewParameter = 108,
    CmdDisplayLabel = 109,
    CmdGraphTabulate = 110,
    CmdGraphAddTableData = 111,
    CmdGraphRemoveTableData = 112,
    CommandRowCount = 113,
};

// Row flags.
enum CommandRowFlag : uint8_t {
    CmdFlagLowMemory = 0x01,      // runs even when memory is low
    CmdFlagSelectionMenu = 0x02,  // offered in the selection context menu
    CmdFlagBackgroundMenu = 0x04, // offered in the background context menu
    CmdFlagMarksInParam = 0x08,   // context-menu marks are bits 30/31 of the handler parameter
    CmdFlagWhileTracking = 0x10,  // runs while a mouse tracking is in progress
    CmdFlagKeepsEditing = 0x20,   // does not end text editing
};

struct CommandRow {
    int16_t parameter;    // the enabler's argument; for enabler 1 the program's offset
    uint8_t group;        // refresh group 0..15
    uint8_t enabler;      // CommandEnablerTable index
    uint8_t flags;        // CommandRowFlag bits
    const char* name;     // the row's name, for messages and tests
    const char* menuText; // what the built-in menus show before the first refresh
};

constexpr int kCommandIdCount = 116;
constexpr uint8_t kCommandNoRow = 113;

// The rows, with the program offsets of the selection-driven ones filled in.
const std::array<CommandRow, CommandRowCount>& CommandRows();
extern const std::array<uint8_t, kCommandIdCount> CommandIdMap;

// False for ids above 115 and for the ids that name no row.
bool CmdRowFromId(int id, int* row);

// ---- enablers and handlers ---------------------------------------------------------------

constexpr int kCommandEnablerCount = 19;
constexpr int kCommandHandlerCount = 65;

// Writes name item, variant and handler index (and the handler parameter where its handler
// takes one); returns the enabled state.
using CommandEnablerFn = int (*)(int item, int parameter, uint16_t* nameItem, uint16_t* variant,
                                 uint16_t* handler, int32_t* handlerParameter);
using CommandHandlerFn = void (*)(int32_t parameter);

extern std::array<CommandEnablerFn, kCommandEnablerCount> CommandEnablerTable;
// A null slot is a handler whose module has not landed: items that select it are disabled.
extern std::array<CommandHandlerFn, kCommandHandlerCount> CommandHandlerTable;

// Modules fill their slots when they land; false for an index outside the table.
bool CmdEnablerRegister(int index, CommandEnablerFn enabler);
bool CmdHandlerRegister(int index, CommandHandlerFn handler);
// The built-in enablers and handlers only (start-up and tests).
void CmdTablesReset();
