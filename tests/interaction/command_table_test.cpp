// The fixed rows: stable ids, the rows that run while memory is low, while the mouse tracks or
// while text is edited, and the shape of the selection programs.
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/selection_census.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// The stable id of each row, in row order, as the menu descriptions number them.
constexpr int kIdOfRow[CommandRowCount] = {
    0,  1,  2,  3,  4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17, 18,
    19, 20, 21, 22, 23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36, 37,
    38, 39, 40, 41, 42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55, 56,
    57, 58, 59, 60, 61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74, 75,
    76, 77, 78, 79, 80,  81,  82,  83,  87,  108, 88,  89,  90,  91,  106, 92,  93,  94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 107, 109, 110, 111, 115, 112, 113, 114};

TEST(CommandTable, EveryStableIdNamesItsRowAndTheGapsNameNone) {
    int rowOfId[kCommandIdCount];
    std::fill(std::begin(rowOfId), std::end(rowOfId), -1);
    for (int row = 0; row < CommandRowCount; ++row)
        rowOfId[kIdOfRow[row]] = row;
    for (int id = 0; id < kCommandIdCount; ++id) {
        SCOPED_TRACE(id);
        int row = -7;
        const bool found = CmdRowFromId(id, &row);
        if (rowOfId[id] < 0) {
            EXPECT_FALSE(found);
            EXPECT_EQ(row, -7);
            EXPECT_TRUE(id >= 84 && id <= 86);
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(row, rowOfId[id]);
        }
    }
    int row = -7;
    for (int id : {-1, 116, 200, 255, 1000})
        EXPECT_FALSE(CmdRowFromId(id, &row)) << id;
    EXPECT_EQ(row, -7);
}

std::set<int> RowsWithFlag(uint8_t flag) {
    std::set<int> rows;
    for (int row = 0; row < CommandRowCount; ++row)
        if (CommandRows()[row].flags & flag) rows.insert(row);
    return rows;
}

TEST(CommandTable, RowsThatRunWhenMemoryIsLowWhileTrackingOrWhileEditing) {
    const std::set<int> lowMemory = {CmdTransformMark,
                                     CmdFileQuit,
                                     CmdFileSave,
                                     CmdFileSaveAs,
                                     CmdEditUndo,
                                     CmdEditRedo,
                                     CmdDisplayTrace,
                                     CmdDisplayIncreaseSpeed,
                                     CmdDisplayDecreaseSpeed,
                                     CmdHelpAbout,
                                     CmdEditSelectAll,
                                     CmdEditSelectParents,
                                     CmdEditSelectChildren,
                                     CmdGraphMarkCoordSystem,
                                     CmdGraphSnapPoints,
                                     CmdDisplayEraseTraces,
                                     CmdDisplayStopAnimation,
                                     CmdDisplayToolbox,
                                     CmdDisplayLineDashed,
                                     CmdDisplayLineThin,
                                     CmdDisplayLineThick,
                                     CmdDisplayTextPalette,
                                     CmdFileClose,
                                     CmdDisplayMotionController};
    EXPECT_EQ(RowsWithFlag(CmdFlagLowMemory), lowMemory);
    const std::set<int> tracking = {
        CmdDisplayTrace,         CmdGraphSnapPoints,      CmdDisplayEraseTraces,
        CmdDisplayShowLabels,    CmdDisplayIncreaseSpeed, CmdDisplayDecreaseSpeed,
        CmdDisplayStopAnimation, CmdDisplayToolbox,       CmdDisplayTextPalette};
    EXPECT_EQ(RowsWithFlag(CmdFlagWhileTracking), tracking);
    const std::set<int> editing = {CmdEditUndo,           CmdEditRedo,          CmdHelpAbout,
                                   CmdEditSelectAll,      CmdDisplayToolbox,    CmdDisplayTextStyle,
                                   CmdDisplayTextPalette, CmdDisplayColorOther, CmdEditCut,
                                   CmdEditCopy,           CmdEditPaste,         CmdEditClear};
    EXPECT_EQ(RowsWithFlag(CmdFlagKeepsEditing), editing);
}

// Each selection-driven row's parameter is where its program starts; the program is a run of
// whole records that ends in one without conditions, and no two programs overlap.
TEST(CommandTable, SelectionProgramsAreWholeRecordsEndingUnconditionally) {
    int size = 0;
    const uint8_t* table = SelPatternTable(&size);
    ASSERT_GT(size, 0);
    std::vector<int> owner(size_t(size), -1);
    int programs = 0;
    for (int row = 0; row < CommandRowCount; ++row) {
        const CommandRow& r = CommandRows()[row];
        SCOPED_TRACE(r.name);
        EXPECT_LE(r.group, 15);
        EXPECT_LT(r.enabler, kCommandEnablerCount);
        if (r.enabler != 1) {
            EXPECT_EQ(SelPatternOffset(row), -1);
            continue;
        }
        ++programs;
        ASSERT_GE(SelPatternOffset(row), 0);
        ASSERT_EQ(r.parameter, SelPatternOffset(row));
        int at = r.parameter;
        bool ended = false;
        while (!ended) {
            ASSERT_LT(at, size);
            const int length = table[at];
            ASSERT_GE(length, 3);
            ASSERT_LE(at + length, size);
            for (int i = at; i < at + length; ++i) {
                EXPECT_EQ(owner[size_t(i)], -1) << "byte " << i;
                owner[size_t(i)] = row;
            }
            const uint8_t op = table[at + 1];
            // A result is the record's last part: 7 bytes for a plain result, 2 for the
            // line-style rule.
            ended = op == 0 || op == 9;
            if (ended) {
                EXPECT_EQ(length, op == 0 ? 8 : 3);
            }
            at += length;
        }
    }
    // Every row of enabler 1 runs a program of its own.
    EXPECT_EQ(programs, 85);
    // Nothing is left over: a program that stopped early would leave its tail unowned.
    EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0);
}

} // namespace
