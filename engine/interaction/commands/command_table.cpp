/*
 * Holds the fixed data behind the menu commands and the two tables they dispatch through. The
 * source rows are constants, copied into the public rows on the first CommandRows() call, when the
 * selection-driven ones receive their program offsets. A stable menu id goes through CommandIdMap
 * to a row; the row's enabler number picks a function in CommandEnablerTable, and that function
 * names the slot of CommandHandlerTable the item will run. Modules can replace single slots of
 * both tables, and CmdTablesReset drops those replacements.
 */
#include "engine/interaction/commands/command_table.h"

#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/enablers.h"
#include "engine/interaction/commands/selection_census.h"

namespace {

// Has the same bits as Item(255, 255), so that pair cannot be used as a packed parameter.
constexpr int16_t kProgram = -1; // replaced by the row's program offset
// Packs a name item into the high byte and a handler slot into the low byte, for CmdEnableAlways
// to take apart. Both must fit in 8 bits; a larger handler would spill into the name item. Items
// from 128 up turn negative: Item(146, 25) is 37401, stored as -28135, which is why the reader
// goes back to unsigned before shifting.
constexpr int16_t Item(int item, int handler) { return int16_t((item << 8) | handler); }

// Same field order as CommandRow, but with the parameter still in source form, so the table can
// stay constexpr while the offsets are found at run time.
struct RowSource {
    // Takes one of three forms, depending on the enabler: kProgram for enabler 1, an Item() pair
    // for enablers 0, 7 and 13, or a plain number that the enabler reads itself, such as 0 for
    // undo and 1 for redo.
    int16_t parameter;
    // The enabler is an index into CommandEnablerTable and must stay below 19. Flags are
    // CommandRowFlag bits: 0x25 on the undo row is 0x01 + 0x04 + 0x20, so it runs in low memory,
    // is offered in the background menu and does not end text editing.
    uint8_t group, enabler, flags;
    // Points at a string literal, so the copies made by BuildRows stay valid for the whole run.
    const char* name;
    // The ampersand marks the letter that follows it as the entry's keyboard mnemonic.
    const char* menuText;
};

// An entry's position is its row number, so the order must match CommandRowNumber exactly: an
// entry inserted in the middle would shift every later command onto the wrong enabler, text and
// program. An entry left out would still compile, since the array size is fixed, and would leave a
// zeroed last row with null strings.
constexpr RowSource kRows[CommandRowCount] = {
    {kProgram, 1, 1, 0x00, "CmdConstructPointOnObject", "&Point On Object"},
    {kProgram, 1, 1, 0x00, "CmdConstructMidpoint", "&Midpoint"},
    {kProgram, 1, 1, 0x00, "CmdConstructIntersectPoint", "&Intersection"},
    {kProgram, 1, 1, 0x00, "CmdConstructSegmentByPoints", "&Segment"},
    {kProgram, 1, 1, 0x00, "CmdConstructParallel", "Parall&el Line"},
    {kProgram, 1, 1, 0x00, "CmdConstructPerpendicular", "Perpen&dicular Line"},
    {kProgram, 1, 1, 0x00, "CmdConstructBisector", "Angle &Bisector"},
    {kProgram, 1, 1, 0x00, "CmdConstructCircleByPoint", "&Circle By Center+Point"},
    {kProgram, 1, 1, 0x00, "CmdConstructCircleByRadius", "Circle By Center+&Radius"},
    {kProgram, 1, 1, 0x00, "CmdConstructInterior", "I&nterior"},
    {kProgram, 1, 1, 0x00, "CmdTransformTranslate", "&Translate..."},
    {kProgram, 1, 1, 0x00, "CmdTransformRotate", "&Rotate..."},
    {kProgram, 1, 1, 0x00, "CmdTransformDilate", "&Dilate..."},
    {kProgram, 1, 1, 0x00, "CmdTransformReflect", "Re&flect"},
    {kProgram, 1, 1, 0x03, "CmdTransformMark", "&Mark"},
    {Item(39, 6), 0, 0, 0x01, "CmdFileQuit", "&Quit"},
    {Item(40, 7), 0, 0, 0x00, "CmdFileOpen", "&Open..."},
    {0, 4, 14, 0x05, "CmdFileSave", "&Save..."},
    {0, 3, 15, 0x01, "CmdFileSaveAs", "Save &As..."},
    {kProgram, 1, 1, 0x00, "CmdConstructLocus", "Loc&us"},
    {kProgram, 1, 1, 0x02, "CmdDisplayHide", "&Hide Objects"},
    {0, 12, 9, 0x04, "CmdDisplayShowAllHidden", "&Show All Hidden"},
    {Item(49, 12), 0, 0, 0x00, "CmdFileNewSketch", "&New Sketch"},
    {0, 6, 2, 0x25, "CmdEditUndo", "&Undo"},
    {1, 6, 2, 0x25, "CmdEditRedo", "&Redo"},
    {0, 7, 3, 0x02, "CmdEditSplitMerge", "&Split/Merge"},
    {kProgram, 7, 1, 0x08, "CmdDisplayAnimate", "&Animate"},
    {kProgram, 1, 1, 0x13, "CmdDisplayTrace", "T&race"},
    {kProgram, 8, 1, 0x19, "CmdDisplayIncreaseSpeed", "&Increase Speed"},
    {kProgram, 8, 1, 0x19, "CmdDisplayDecreaseSpeed", "&Decrease Speed"},
    {kProgram, 1, 1, 0x02, "CmdEditDelete", "&Delete"},
    {Item(70, 22), 0, 0, 0x25, "CmdHelpAbout", "&About Korvelane..."},
    {kProgram, 1, 1, 0x02, "CmdMeasureLength", "&Length"},
    {kProgram, 1, 1, 0x02, "CmdMeasureDistance", "&Distance"},
    {kProgram, 1, 1, 0x02, "CmdMeasurePerimeter", "&Perimeter"},
    {kProgram, 1, 1, 0x02, "CmdMeasureCircumference", "&Circumference"},
    {kProgram, 1, 1, 0x00, "CmdMeasureAngle", "&Angle"},
    {kProgram, 1, 1, 0x02, "CmdMeasureArea", "Ar&ea"},
    {kProgram, 1, 1, 0x00, "CmdMeasureArcAngle", "Arc An&gle"},
    {kProgram, 1, 1, 0x00, "CmdMeasureArcLength", "Arc &Length"},
    {kProgram, 1, 1, 0x02, "CmdMeasureGeometricSlope", "Geometric &Slope"},
    {kProgram, 1, 1, 0x02, "CmdMeasureRadius", "&Radius"},
    {kProgram, 1, 1, 0x00, "CmdMeasureRatio", "Rati&o"},
    {kProgram, 1, 1, 0x08, "CmdMeasureCalculate", "Calc&ulate..."},
    {kProgram, 1, 1, 0x02, "CmdMeasureCoordinates", "Coordina&tes"},
    {kProgram, 1, 1, 0x02, "CmdMeasureEquation", "&Equation"},
    {23, 10, 6, 0x25, "CmdEditSelectAll", "Select &All"},
    {kProgram, 1, 1, 0x03, "CmdEditSelectParents", "Select Pare&nts"},
    {kProgram, 1, 1, 0x03, "CmdEditSelectChildren", "Select C&hildren"},
    {kProgram, 1, 1, 0x00, "CmdButtonHideShow", "&Hide/Show"},
    {kProgram, 1, 1, 0x00, "CmdButtonAnimation", "&Animation..."},
    {kProgram, 1, 1, 0x00, "CmdButtonMovement", "&Movement..."},
    {Item(146, 25), 2, 13, 0x00, "CmdButtonLink", "&Link..."},
    {kProgram, 1, 1, 0x00, "CmdButtonScroll", "&Scroll..."},
    {kProgram, 1, 1, 0x00, "CmdGraphDefineCoordSystem", "&Define Coordinate System"},
    {kProgram, 1, 1, 0x03, "CmdGraphMarkCoordSystem", "&Mark Coordinate System"},
    {0, 12, 8, 0x04, "CmdGraphShowGrid", "Show &Grid"},
    {0, 11, 11, 0x15, "CmdGraphSnapPoints", "&Snap Points"},
    {kProgram, 1, 1, 0x08, "CmdGraphPlotPoints", "&Plot Points..."},
    {kProgram, 1, 1, 0x08, "CmdGraphPlotFunction", "Plot New &Function..."},
    {Item(110, 30), 11, 7, 0x04, "CmdGraphGridPolar", "&Polar Grid"},
    {Item(111, 30), 11, 7, 0x04, "CmdGraphGridSquare", "&Square Grid"},
    {Item(112, 30), 11, 7, 0x04, "CmdGraphGridRectangular", "&Rectangular Grid"},
    {kProgram, 1, 1, 0x00, "CmdConstructLineByPoints", "&Line"},
    {kProgram, 1, 1, 0x00, "CmdConstructRayByPoints", "Ra&y"},
    {0, 13, 10, 0x15, "CmdDisplayEraseTraces", "&Erase Traces"},
    {kProgram, 7, 1, 0x19, "CmdDisplayStopAnimation", "&Stop Animation"},
    {kProgram, 1, 1, 0x12, "CmdDisplayShowLabels", "Show &Labels"},
    {kProgram, 1, 1, 0x02, "CmdTransformMarkCenter", "Mark &Center"},
    {kProgram, 1, 1, 0x02, "CmdTransformMarkMirror", "Mark &Mirror"},
    {kProgram, 1, 1, 0x02, "CmdTransformMarkAngle", "Mark &Angle"},
    {kProgram, 1, 1, 0x02, "CmdTransformMarkRatio", "Mark Rati&o"},
    {kProgram, 1, 1, 0x02, "CmdTransformMarkDistance", "Mark Di&stance"},
    {kProgram, 1, 1, 0x02, "CmdTransformMarkVector", "Mark &Vector"},
    {0, 3, 17, 0x04, "CmdEditPreferences", "Pre&ferences..."},
    {kProgram, 1, 1, 0x02, "CmdEditProperties", "Pr&operties..."},
    {0, 9, 5, 0x35, "CmdDisplayToolbox", "Show Tool&box"},
    {kProgram, 1, 1, 0x02, "CmdMeasureAbscissa", "Abscissa (&x)"},
    {kProgram, 1, 1, 0x02, "CmdMeasureOrdinate", "Ordinate (&y)"},
    {kProgram, 1, 1, 0x02, "CmdMeasureLengthDistance", "&Length/Distance"},
    {kProgram, 1, 1, 0x02, "CmdMeasurePerimeterCircumference", "&Perimeter"},
    {kProgram, 7, 1, 0x03, "CmdDisplayLineDashed", "&Dashed"},
    {kProgram, 7, 1, 0x03, "CmdDisplayLineThin", "Thi&n"},
    {kProgram, 7, 1, 0x03, "CmdDisplayLineThick", "Thic&k"},
    {kProgram, 14, 1, 0x22, "CmdDisplayTextStyle", "Te&xt Style..."},
    {0, 15, 12, 0x35, "CmdDisplayTextPalette", "Show &Text Palette"},
    {kProgram, 1, 1, 0x00, "CmdMeasureAngleOrArc", "&Angle"},
    {0, 4, 16, 0x05, "CmdFileClose", "&Close..."},
    {kProgram, 1, 1, 0x00, "CmdButtonPresentation", "&Presentation..."},
    {kProgram, 1, 1, 0x00, "CmdDisplayColorParametric", "&Parametric..."},
    {kProgram, 7, 1, 0x22, "CmdDisplayColorOther", "&Other..."},
    {kProgram, 8, 1, 0x05, "CmdDisplayMotionController", "Show &Motion Controller"},
    {kProgram, 1, 1, 0x08, "CmdGraphNewFunction", "&New Function..."},
    {Item(164, 41), 2, 13, 0x04, "CmdFileDocOptions", "&Document Options..."},
    {Item(165, 58), 2, 13, 0x00, "CmdFilePageSetup", "Pa&ge Setup..."},
    {Item(166, 57), 2, 13, 0x00, "CmdFilePrintPreview", "Print Pre&view..."},
    {Item(167, 56), 2, 13, 0x04, "CmdFilePrint", "&Print..."},
    {kProgram, 14, 1, 0x20, "CmdEditCut", "Cu&t"},
    {kProgram, 14, 1, 0x20, "CmdEditCopy", "&Copy"},
    {0, 5, 18, 0x24, "CmdEditPaste", "&Paste"},
    {kProgram, 14, 1, 0x20, "CmdEditClear", "Cl&ear"},
    {kProgram, 1, 1, 0x00, "CmdConstructArcOnCircle", "&Arc On Circle"},
    {kProgram, 1, 1, 0x00, "CmdConstructArcThroughPoints", "Arc Through &3 Points"},
    {kProgram, 1, 1, 0x02, "CmdGraphDerivative", "Deri&vative"},
    {kProgram, 7, 1, 0x00, "CmdTransformIterate", "&Iterate..."},
    {kProgram, 1, 1, 0x02, "CmdEditDefinition", "&Edit Definition..."},
    {kProgram, 1, 1, 0x02, "CmdMeasureCoordDistance", "Coord&inate Distance"},
    {kProgram, 1, 1, 0x02, "CmdMeasureSlope", "&Slope"},
    {Item(193, 59), 2, 13, 0x04, "CmdGraphNewParameter", "Ne&w Parameter..."},
    {kProgram, 1, 1, 0x02, "CmdDisplayLabel", "Label..."},
    {kProgram, 1, 1, 0x00, "CmdGraphTabulate", "&Tabulate"},
    {kProgram, 1, 1, 0x02, "CmdGraphAddTableData", "&Add Table Data..."},
    {kProgram, 1, 1, 0x02, "CmdGraphRemoveTableData", "R&emove Table Data..."},
};

// Copies the source rows and resolves the kProgram ones. It runs at the first CommandRows() call,
// so SelPatternOffset must be able to answer by then.
std::array<CommandRow, CommandRowCount> BuildRows() {
    std::array<CommandRow, CommandRowCount> rows{};
    for (int i = 0; i < CommandRowCount; ++i) {
        const RowSource& s = kRows[i];
        rows[i] = {s.parameter, s.group, s.enabler, s.flags, s.name, s.menuText};
        // The offset is looked up by row number, not by anything in the entry, so moving a row
        // also changes which program it asks for. The result is narrowed to 16 bits and has to fit
        // in 32767.
        if (s.parameter == kProgram) rows[i].parameter = int16_t(SelPatternOffset(i));
    }
    return rows;
}

// Ids 0..83 are their rows; the later rows were added to the menus in another order.
constexpr std::array<uint8_t, kCommandIdCount> BuildIdMap() {
    // Starts as all zeros, and 0 is a valid row, so each of the 116 ids has to be written below;
    // an id left out would silently run row 0.
    std::array<uint8_t, kCommandIdCount> map{};
    for (int id = 0; id < 84; ++id)
        map[id] = uint8_t(id);
    // Entry i belongs to id 84 + i. Ids 84 to 86 name no row, id 87 is row 84, id 88 is row 86, id
    // 108 is row 85 and the last one, id 115, is row 109. Each row from 84 to 112 appears once.
    constexpr uint8_t later[] = {kCommandNoRow,
                                 kCommandNoRow,
                                 kCommandNoRow,
                                 84,
                                 86,
                                 87,
                                 88,
                                 89,
                                 91,
                                 92,
                                 93,
                                 94,
                                 95,
                                 96,
                                 97,
                                 98,
                                 99,
                                 100,
                                 101,
                                 102,
                                 103,
                                 104,
                                 90,
                                 105,
                                 85,
                                 106,
                                 107,
                                 108,
                                 110,
                                 111,
                                 112,
                                 109};
    // The 32 entries fill ids 84 to 115 exactly. Adding one means raising kCommandIdCount too, or
    // the write would run past the end of the map.
    for (int i = 0; i < int(sizeof later); ++i)
        map[84 + i] = later[i];
    return map;
}

} // namespace

// The reference stays good for the rest of the run, and later calls return the same rows without
// building them again.
const std::array<CommandRow, CommandRowCount>& CommandRows() {
    // Built on first use rather than at start-up, which keeps SelPatternOffset out of static
    // initialisation, where the order between source files is not fixed.
    static const std::array<CommandRow, CommandRowCount> rows = BuildRows();
    return rows;
}

// A const at namespace scope would normally be private to its source file; the extern declaration
// in the header is what makes it visible elsewhere. The values are constant, so the map is ready
// before any start-up code runs.
const std::array<uint8_t, kCommandIdCount> CommandIdMap = BuildIdMap();

// Turns a stable menu id into a row: id 88 gives row 86, id 85 gives false. On false the output is
// left untouched.
bool CmdRowFromId(int id, int* row) {
    // The range test has to come first, as it protects the map lookup from a bad index.
    if (id < 0 || id >= kCommandIdCount || CommandIdMap[id] == kCommandNoRow) return false;
    // A null output is allowed, for callers that only ask whether the id names a command.
    if (row) *row = CommandIdMap[id];
    return true;
}

// ---- the tables ------------------------------------------------------------------------------

std::array<CommandEnablerFn, kCommandEnablerCount> CommandEnablerTable = CmdBuiltInEnablers();
// Filled during static initialisation, like the enabler table, so modules should register after
// start-up: a slot set earlier from another file's initialiser could be overwritten here.
std::array<CommandHandlerFn, kCommandHandlerCount> CommandHandlerTable = CmdBuiltInHandlers();

// Replaces one enabler. Items already on a menu keep their present state until their next refresh,
// because no group is marked dirty here.
bool CmdEnablerRegister(int index, CommandEnablerFn enabler) {
    if (index < 0 || index >= kCommandEnablerCount) return false;
    // A null is replaced by CmdEnableNever, so each slot can be called without a check; the items
    // that use it are then disabled and keep their text.
    CommandEnablerTable[index] = enabler ? enabler : CmdEnableNever;
    return true;
}

// Replaces one handler slot. Unlike the enabler version it stores a null as it is, which empties
// the slot.
bool CmdHandlerRegister(int index, CommandHandlerFn handler) {
    if (index < 0 || index >= kCommandHandlerCount) return false;
    CommandHandlerTable[index] = handler;
    return true;
}

// Rebuilds both tables from scratch, so anything modules registered since start-up is lost and
// must be registered again.
void CmdTablesReset() {
    CommandEnablerTable = CmdBuiltInEnablers();
    CommandHandlerTable = CmdBuiltInHandlers();
}
