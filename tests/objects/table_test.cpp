// Tables on the engine as start-up assembles it: the live row and entries, automatic entries on
// a fake clock, numbers in cells, the stored record and its damage, iteration tables, the
// records of older files, and plotting a table's columns.
#include "engine/core/byte_order.h"
#include "engine/core/font_file.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/table_commands.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/print_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/iteration.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "tests/objects/objects_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using objtest::ObjectsTest;

// The fake time in milliseconds, which the table's clock reads through the source installed in
// SetUp. It isn't reset between tests, so a test should advance it by a step rather than count on
// an absolute value.
uint64_t gNow = 5000000;

// Fixture with one measurement, the 200-pixel distance from a to b, as the source of a data table.
// The table therefore has columns 0 and 1. Row 0 and column 0 carry sizes rather than texts, so
// the readable cells start at row 1, column 1.
class TableTest : public ObjectsTest {
protected:
    // The base set-up runs first because Free and Make build in the sketch it provides. The clock
    // is replaced before the table exists, so the table never sees the real time.
    void SetUp() override {
        ObjectsTest::SetUp();
        PortSetClockSource([] { return gNow; });
        PortSetUnattended(true);
        a = Free(100, 100);
        b = Free(300, 100);
        length = Make(ProdMeasureDistance, {a, b});
        table = Make(ProdDataTable, {length});
    }
    // Takes and drops the prompts recorded by the test so that they can't turn up in the next one,
    // and takes the fake clock out before the base tears down.
    void TearDown() override {
        PortTakeRecordedPrompts();
        PortSetClockSource(nullptr);
        ObjectsTest::TearDown();
    }

    // Returns the cell's text without markup. A missing cell and a cell without a tree both give
    // an empty string, so an empty result doesn't tell them apart. The written buffer belongs to
    // the caller and goes back through MemFree.
    static std::string Plain(ObjectRecord* t, int row, int column) {
        TableCell* c = TableCellAt(t, row, column);
        if (!c || !c->tree) return "";
        MfsWriteOptions options{};
        options.flags = MfsWritePlain;
        int n = 0;
        char* text = MfsWriteAlloc(c->tree, &options, &n);
        std::string out(text, size_t(n));
        MemFree(text);
        return out;
    }
    // The check is not fatal: when the cell holds no number the test is marked failed, with the
    // cell's text in the message, and goes on with v, which starts at -1.
    static double Number(ObjectRecord* t, int row, int column) {
        double v = -1;
        EXPECT_TRUE(TableCellNumber(t, row, column, &v)) << Plain(t, row, column);
        return v;
    }
    int Rows() const { return TableDataOf(table)->rows; }
    // The table of an iteration to the depth: a midpoint of a-b iterated from a, with the
    // distance from the midpoint to b.
    ObjectRecord* IterationTable(uint32_t depth, ObjectRecord** rule) {
        // With a and b 200 pixels apart the midpoint is 100 from b. Iterating a to m halves that
        // each time: 100, 50, 25 and so on. The measurement must exist before the rule is built so
        // that it can become a column.
        ObjectRecord* m = Make(ProdMidpoint, {Make(ProdSegment, {a, b})});
        Make(ProdMeasureDistance, {m, b});
        ObjectRecord* list[] = {a, m};
        ObjectRecord* r = IterConstruct(list, nullptr, 1, 1, depth, 0, 0, 1, 0, 0, nullptr);
        if (rule) *rule = r;
        int n = 0;
        ObjectRecord* const* c = r ? ObjChildren(r, &n) : nullptr;
        // The table is found by its production among the rule's children. The result is null when
        // the rule was not made or has no such child, which is why callers assert on it.
        for (int i = 0; i < n; ++i)
            if (c[i]->production == ProdIterDataTable) return c[i];
        return nullptr;
    }

    ObjectRecord *a = nullptr, *b = nullptr, *length = nullptr, *table = nullptr;
};

// ---- entries -----------------------------------------------------------------------------------

TEST_F(TableTest, ANewTableShowsTheLiveRowAndEntriesFreezeIt) {
    EXPECT_EQ(Rows(), 3); // row 0, the header and the live row
    EXPECT_FALSE(TableHasEntries(table));
    EXPECT_FALSE(Plain(table, 1, 1).empty());
    const double first = Number(table, 2, 1);
    ASSERT_EQ(TableAddRowNow(table), StatusOk);
    EXPECT_EQ(Rows(), 4);
    EXPECT_TRUE(TableHasEntries(table));
    // Moves b from 200 to 400 pixels away from a. Row 2 is now a frozen entry and must match
    // exactly, while row 3 is the live row and must double. The doubled value gets a tolerance
    // because numbers are read back from the rounded cell text.
    Drag(b, 500, 100);
    EXPECT_EQ(Number(table, 2, 1), first);
    EXPECT_NEAR(Number(table, 3, 1), 2 * first, 1e-2);
    // The table grows and shrinks with its text.
    EXPECT_EQ(table->bounds.bottom - table->bounds.top, TableDataOf(table)->height);
    // Removing the only entry leaves the live row with the current values.
    EXPECT_TRUE(TableRemoveLastRow(table));
    EXPECT_EQ(Rows(), 3);
    EXPECT_NEAR(Number(table, 2, 1), 2 * first, 1e-2);
    EXPECT_FALSE(TableRemoveLastRow(table));
    EXPECT_EQ(Rows(), 3);
}

TEST_F(TableTest, PlusAndMinusAddAndRemoveRowsAndMinusBeepsWithNothingToRemove) {
    // The key handler works on the selection of the front sketch, a global. It is put back to null
    // at the end so that it doesn't go on pointing to this test's sketch.
    FrontSketch = sketch;
    SelAdd(table);
    EXPECT_TRUE(KeysChar('+'));
    EXPECT_TRUE(KeysChar('+'));
    EXPECT_EQ(Rows(), 5);
    EXPECT_TRUE(KeysChar('-'));
    EXPECT_TRUE(KeysChar('-'));
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(KeysChar('-')); // nothing to remove: a beep, the key still used
    EXPECT_EQ(Rows(), 3);
    FrontSketch = nullptr;
}

TEST_F(TableTest, AutomaticEntriesComeWhenValuesChangeAtMostEveryIntervalAndStop) {
    // Asks for five entries at least half a second apart, stored as 500 milliseconds.
    TableStartAutoAdd(table, 5, 0.5);
    EXPECT_EQ(TableDataOf(table)->autoInterval, 500);
    int x = 300;
    // Advances the clock before causing an update, since the deadline is looked at when the table
    // updates. Each move shifts b by another 10 pixels, so the measured distance differs every
    // time.
    const auto step = [&](int ms, bool move) {
        gNow += uint64_t(ms);
        if (move)
            Drag(b, x += 10, 100);
        else
            ObjUpdate(table, nullptr, 1); // the table alone, its source unchanged
    };
    step(100, true); // not due yet
    EXPECT_EQ(Rows(), 3);
    // At 550 ms the deadline has passed, yet the move made at 100 ms doesn't count any more: a
    // change seen before the deadline is not saved up, and the update that adds an entry must
    // itself bring a new value.
    step(450, false); // due, but nothing changed
    EXPECT_EQ(Rows(), 3);
    step(10, true); // due and changed
    EXPECT_EQ(Rows(), 4);
    step(100, true); // changed, not due
    EXPECT_EQ(Rows(), 4);
    // Every step of 600 ms outlasts the interval and brings a change. The first four steps add
    // entries two to five, the remaining six add none because the count is used up, so the table
    // stops at 3 + 5 = 8 rows.
    for (int i = 0; i < 10; ++i)
        step(600, true);
    EXPECT_EQ(Rows(), 3 + 5);
    EXPECT_EQ(TableDataOf(table)->autoCount, 0);
    // The interval typed is clamped to what a deadline can hold.
    struct {
        double seconds;
        int ms;
    } const clamps[] = {{0.5, 500},
                        {0, kTableAutoIntervalMin},
                        {-3, kTableAutoIntervalMin},
                        {1e12, kTableAutoIntervalMax},
                        {0.0 / 0.0, 1000},
                        {2.0009, 2000}};
    // The seconds become whole milliseconds by truncation: 2.0009 s is 2000.9 ms and gives 2000,
    // not 2001. Zero and negative values take the minimum and huge ones the maximum. 0.0 / 0.0 is
    // NaN, which no range comparison catches, and gives one second.
    for (const auto& c : clamps)
        EXPECT_EQ(TableIntervalMs(c.seconds), c.ms) << c.seconds;
}

// A table that grows pushes down the texts standing under it, each clear of the one above,
// keeping their gaps; what stands beside it, or below its reach, stays.
TEST_F(TableTest, AGrowingTablePushesDownWhatStandsBelowIt) {
    ObjectRecord* c = Free(200, 300);
    ObjectRecord* under = Make(ProdMeasureDistance, {a, c});
    ObjectRecord* next = Make(ProdMeasureDistance, {b, c});
    ObjectRecord* beside = Make(ProdMeasureDistance, {Free(50, 400), c});
    ObjectRecord* far = Make(ProdMeasureDistance, {Free(60, 500), c});
    const ShortRect t = table->bounds;
    auto place = [](ObjectRecord* o, int x, int y) {
        // The move takes an offset, so the wanted corner is turned into a difference from the
        // present one.
        TextMoveTopLeftBy(o, x - o->bounds.left, y - o->bounds.top);
    };
    // The order matters, as next is placed from the bounds under has after its own move. The gaps
    // are 1 pixel below the table and 4 between the two texts. The third text starts 20 pixels
    // right of the table, and the last one 400 below it, further than three new rows reach.
    place(under, t.left, t.bottom + 1);
    place(next, t.left + 5, under->bounds.bottom + 4);
    place(beside, t.right + 20, t.bottom - 2);
    place(far, t.left, t.bottom + 400);
    const ShortRect besideWas = beside->bounds, farWas = far->bounds;
    FrontSketch = sketch;
    SelAdd(table);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(KeysChar('+'));
    FrontSketch = nullptr;
    // Guards the checks that follow: for a table that had not grown, the unchanged gaps would hold
    // without anything being pushed.
    ASSERT_GT(table->bounds.bottom, t.bottom + 20);
    EXPECT_EQ(under->bounds.top, table->bounds.bottom + 1);
    EXPECT_EQ(under->bounds.left, t.left);
    EXPECT_EQ(next->bounds.top, under->bounds.bottom + 4) << "the gap between them kept";
    EXPECT_EQ(next->bounds.left, t.left + 5);
    EXPECT_EQ(std::memcmp(&beside->bounds, &besideWas, sizeof besideWas), 0);
    EXPECT_EQ(std::memcmp(&far->bounds, &farWas, sizeof farWas), 0);
    // An entry added on the clock pushes as well.
    TableStartAutoAdd(table, 1, 0.5);
    // Both lines are needed for an automatic entry: 600 ms pass the 500 ms interval, and the drag
    // changes the measured distance.
    gNow += 600;
    Drag(b, 320, 100);
    EXPECT_EQ(under->bounds.top, table->bounds.bottom + 1);
    EXPECT_EQ(next->bounds.top, under->bounds.bottom + 4);
}

TEST_F(TableTest, TrackingOffFreezesTheLastRow) {
    // After one entry, row 2 is frozen and row 3 is the live row. Switching tracking off with
    // option 0 must make row 3 keep its text when b moves.
    TableAddRowNow(table);
    TableSetOption(table, 0);
    const std::string before = Plain(table, 3, 1);
    Drag(b, 700, 100);
    EXPECT_EQ(Plain(table, 3, 1), before);
    // Tracking is still off here, yet the row left after the removal takes the current distance of
    // 600 pixels instead of the 200 it was frozen at.
    TableRemoveDataApply(table, 1);
    EXPECT_EQ(Rows(), 3); // all entries gone, then one row of the current values
    EXPECT_NE(Plain(table, 2, 1), before);
}

// ---- numbers ---------------------------------------------------------------------------------

TEST_F(TableTest, NumbersInCellsAreTheirLeadingNumberRun) {
    // An entry is added so that row 2 is a stored row. In the live row the text set below could be
    // replaced by the measurement.
    TableAddRowNow(table);
    struct {
        // The number must stand at the very start and ends at the first character that can't
        // belong to it, so "12.5 cm" gives 12.5 and "cm 12" gives nothing. A power is worked out:
        // 2^3 is 8. A run of 600 digits is refused although it is made of digits only.
        std::string text;
        bool number;
        double value;
    } const cases[] = {
        {"12.5 cm", true, 12.5},
        {"-3.25", true, -3.25},
        {"2^3", true, 8},
        {"abc", false, 0},
        {"", false, 0},
        {"cm 12", false, 0},
        {std::string(600, '1'), false, 0},
    };
    for (const auto& c : cases) {
        // Empty text is stored as a null tree, which covers the cell that has no tree at all.
        MfsNode* tree =
            c.text.empty() ? nullptr : MfsFromPlainText(c.text.data(), int(c.text.size()), 0);
        TableSetCell(table, 2, 1, tree);
        double v = 0;
        EXPECT_EQ(TableCellNumber(table, 2, 1, &v), c.number) << c.text.substr(0, 20);
        if (c.number) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    int n = 7;
    // The prefix is "1.5e+2", six characters with the signed exponent included. n starts at 7 so
    // that a call leaving it untouched would fail.
    NumericPrefixLength("1.5e+2 x", &n);
    EXPECT_EQ(n, 6);
}

// ---- the stored record -----------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

// Writes the table's record in two passes over the same field. The measuring pass starts with an
// unknown length of -1 and leaves the size needed in the destination, and the transfer pass then
// fills a buffer of exactly that size.
Bytes Encode(ObjectRecord* t) {
    StreamField f{};
    f.mode = FieldMeasure;
    f.source.form = FieldFormRecord;
    f.source.itemKind = FieldItemOffset;
    f.source.item = reinterpret_cast<uintptr_t>(t);
    f.destination.form = FieldFormNative;
    f.destination.length = -1;
    EXPECT_EQ(TableRecordIO(&f), StatusOk);
    Bytes out(size_t(f.destination.length));
    f.mode = FieldTransfer;
    f.advance = 1;
    f.destination.cursor = out.data();
    EXPECT_EQ(TableRecordIO(&f), StatusOk);
    return out;
}

// Reads native bytes into a record. The record is zeroed first without freeing, so it must not own
// cells on entry. After success the cells belong to the caller, who releases them with
// TableFileDataFree or passes the record on to make a table.
int Decode(const Bytes& bytes, TableFileData* out) {
    std::memset(out, 0, sizeof *out);
    StreamField f{};
    f.mode = FieldTransfer;
    f.source.form = FieldFormNative;
    f.source.cursor = const_cast<uint8_t*>(bytes.data());
    f.source.length = int32_t(bytes.size());
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = FieldItemPointer;
    f.destination.item = reinterpret_cast<uintptr_t>(out);
    return TableRecordIO(&f);
}

// The stored bytes checked as a file's are (file form into the native image).
int Check(const Bytes& bytes) {
    // The extra byte keeps the destination a real pointer when the input is empty, so the empty
    // case is judged by its length and not by a null destination.
    Bytes copy(bytes.size() + 1);
    StreamField f{};
    f.mode = FieldMeasure;
    f.source.form = FieldFormFile;
    f.source.cursor = const_cast<uint8_t*>(bytes.data());
    f.source.length = int32_t(bytes.size());
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = FieldItemPointer;
    f.destination.item = reinterpret_cast<uintptr_t>(copy.data());
    return TableRecordIO(&f);
}

TEST_F(TableTest, TheStoredRecordComesBackCellForCell) {
    TableAddRowNow(table);
    Drag(b, 420, 100);
    TableAddRowNow(table);
    const Bytes stored = Encode(table);
    EXPECT_EQ(stored.size() % 4, 0u);
    EXPECT_EQ(LeGetU32(stored.data()), 2317u);
    TableFileData back{};
    ASSERT_EQ(Decode(stored, &back), StatusOk);
    EXPECT_EQ(back.rows, Rows());
    EXPECT_EQ(back.columns, 2);
    EXPECT_EQ(back.tracking, 1);
    EXPECT_EQ(back.left, table->bounds.left);
    // A table made from it holds the same texts.
    ObjectRecord* again = Make(ProdDataTable, {length}, 0, &back);
    ASSERT_NE(again, nullptr);
    // Starts at row 1 because row 0 holds column sizes and no text.
    for (int i = 1; i < Rows(); ++i)
        EXPECT_EQ(Plain(again, i, 1), Plain(table, i, 1)) << i;
    EXPECT_EQ(Encode(again).size(), stored.size());
}

// Cells name their fonts by the stream's font list, except while a tool is built, and come
// back with the program's font ids.
TEST_F(TableTest, CellFontsAreStoredByTheStreamsFontList) {
    std::string stored[2];
    for (int context : {0, 3}) {
        // The stream's list: font 5 first, then font 3.
        const int16_t first[kFontStyleFields] = {5, 12}, second[kFontStyleFields] = {3, 12};
        // Font 5 comes first on purpose: font 3 then has position 1 in the list, which differs
        // from its id, so an id written in place of a position shows up in the stored text.
        const FontCollectItem items[] = {{first, nullptr, nullptr}, {second, nullptr, nullptr}};
        uint16_t indexes[2] = {};
        ASSERT_EQ(FontTableCollect(items, 2, indexes), 0);
        MfsNode* tree = nullptr;
        ASSERT_EQ(MfsParse(&tree, "<SP3<T'x'>>", nullptr), MfsParseOk);
        TableSetCell(table, 1, 1, tree);
        // The context must be the same for Encode and Decode, since it decides whether font
        // numbers are positions or ids. The font list also has to live until Decode has turned the
        // positions back, so it is freed only afterwards.
        const int saved = CurrentSketch->constructionContext;
        CurrentSketch->constructionContext = context;
        const Bytes bytes = Encode(table);
        TableFileData back{};
        ASSERT_EQ(Decode(bytes, &back), StatusOk);
        CurrentSketch->constructionContext = saved;
        FontTableFree();
        // Skips the 12-byte block header and the 16-byte fixed part, leaving the cells' texts.
        const std::string body(bytes.begin() + 12 + 16, bytes.end());
        stored[context ? 1 : 0] = body;
        ASSERT_GE(back.rows, 2);
        MfsWriteOptions plain{};
        int n = 0;
        // Cells are stored row by row, with column 0 counted in columns. Row 1, column 1 is
        // therefore index columns + 1, which is 3 for two columns.
        char* text = MfsWriteAlloc(back.cells[size_t(back.columns) + 1].tree, &plain, &n);
        EXPECT_EQ(std::string(text, size_t(n)), "<SP3<T1xx>>") << context;
        MemFree(text);
        TableFileDataFree(&back);
    }
    EXPECT_NE(stored[0].find("<SP1<T1xx>>"), std::string::npos) << stored[0];
    EXPECT_EQ(stored[0].find("<SP3"), std::string::npos);
    EXPECT_NE(stored[1].find("<SP3<T1xx>>"), std::string::npos) << stored[1];
}

// Printing lays the cells out again at the print scale from the table's corner on the page; the
// table's bounds stay the screen's, and the screen layout comes back after printing.
TEST_F(TableTest, PrintingLaysTheCellsOutAtThePrintScale) {
    TableAddRowNow(table);
    const ShortRect screen = table->bounds;
    // A column's width is kept in its cell of row 0 and a row's height in its cell of column 0.
    const int column = TableCellAt(table, 0, 1)->size, row = TableCellAt(table, 2, 0)->size;
    ASSERT_GT(column, 20);
    // The print state is global and must be complete before the draw: the transform, the page
    // offset and the drawing metrics at the same scale of 3.
    PrintTransform.active = 1;
    PrintTransform.scale = 3.0;
    PrintOffset.x = 0;
    PrintOffset.y = 0;
    PrintScaleMetrics(int(PrefsGlobal().activeResolution), 3.0);
    KindPrintDraw(nullptr, table, table->kind, 3.0);
    // The sizes are read now because the cells stay laid out at print scale until
    // KindTextAfterPrint lays them out for the screen again.
    const int printedColumn = TableCellAt(table, 0, 1)->size;
    const int printedRow = TableCellAt(table, 2, 0)->size;
    const ShortRect after = table->bounds;
    // Print state and metrics go back to the screen's before KindTextAfterPrint, as its new layout
    // must use screen metrics.
    PrintTransform = PrintTransformState{};
    PortInitDrawMetrics();
    // Fonts scale by whole pixels: within a few pixels of three times the screen's sizes.
    EXPECT_NEAR(printedColumn, 3 * column, 3 * 3);
    EXPECT_NEAR(printedRow, 3 * row, 3 * 3);
    EXPECT_EQ(after.left, screen.left);
    EXPECT_EQ(after.right, screen.right);
    EXPECT_EQ(after.bottom, screen.bottom);
    KindTextAfterPrint(table, table->kind);
    EXPECT_EQ(TableCellAt(table, 0, 1)->size, column);
    EXPECT_EQ(TableCellAt(table, 2, 0)->size, row);
}

TEST_F(TableTest, DamagedStoredTablesAreRefusedBeforeAnythingIsAllocated) {
    const Bytes good = Encode(table);
    // The undamaged record has to pass first, so that each refusal below comes from the one field
    // that was changed.
    ASSERT_EQ(Check(good), StatusOk);
    // Overwrites one 16-bit field in a copy of the good record. The fixed part starts after the
    // 12-byte header, with the row count at its offset 4 and the column count at 6.
    const auto with = [&](int offset, int16_t value) {
        Bytes b = good;
        LePutU16(b.data() + offset, uint16_t(value));
        return b;
    };
    struct {
        const char* what;
        Bytes bytes;
        int status;
    } const cases[] = {
        {"negative rows", with(12 + 4, -1), StatusDamaged},
        {"negative columns", with(12 + 6, -2), StatusDamaged},
        {"rows without columns", with(12 + 6, 0), StatusDamaged},
        {"one row", with(12 + 4, 1), StatusDamaged},
        // 32767 x 32767 cells would be 16 GiB: more cells than bytes is damage.
        {"huge counts", with(12 + 6, 32767), StatusDamaged},
        {"more rows than the cells written", with(12 + 4, 40), StatusDamaged},
        {"no bytes", Bytes{}, StatusDamaged},
        {"a short block header", Bytes(good.begin(), good.begin() + 8), StatusDamaged},
        {"a cut record", Bytes(good.begin(), good.end() - 8), StatusDamaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.bytes), c.status) << c.what;
    // A longer fixed part is a notice; a shorter one damage.
    Bytes longer = good;
    // Four bytes are added at the end of the fixed part, and both lengths in the header must
    // follow: the whole record at offset 4 and the fixed part at offset 8, which goes from 16 to
    // 20. Otherwise the record would be refused for lengths that disagree.
    longer.insert(longer.begin() + 12 + 16, {0, 0, 0, 0});
    LePutU32(longer.data() + 4, uint32_t(longer.size()));
    LePutU32(longer.data() + 8, 20);
    EXPECT_EQ(Check(longer), StatusDataLonger);
    Bytes shorter = good;
    LePutU32(shorter.data() + 8, 15);
    EXPECT_EQ(Check(shorter), StatusDamaged);
    // A cell that does not parse.
    Bytes bad = good;
    // Turns the first opening bracket of the first text into a closing one. The scan ends at the
    // zero byte that ends this text, so lengths and counts stay right and only the markup is
    // broken.
    const size_t body = 12 + 16;
    for (size_t i = body; i < bad.size() && bad[i]; ++i)
        if (bad[i] == '<') {
            bad[i] = '>';
            break;
        }
    EXPECT_EQ(Check(bad), StatusDamaged);
    // A record whose columns do not match the parents makes no table.
    TableFileData data{};
    // The record has two columns, which fits one parent. With the two parents given below a table
    // needs three, so creation must fail.
    ASSERT_EQ(Decode(good, &data), StatusOk);
    int16_t code = 0;
    ObjectRecord* mismatched =
        ObjCreate(ProdDataTable, &data, List({length, length}), 0, 1, 0, &code);
    EXPECT_EQ(mismatched, nullptr);
}

// ---- iteration tables ------------------------------------------------------------------------

TEST_F(TableTest, AnIterationTableShowsItsLevelsAndCutsLongOnesWithAnEllipsis) {
    ObjectRecord* rule = nullptr;
    ObjectRecord* t = IterationTable(4, &rule);
    ASSERT_NE(t, nullptr);
    // Depth 4 shows levels 0 to 4, five rows, after row 0 and the header: 4 + 3 = 7. Level k
    // stands in row k + 2.
    EXPECT_EQ(TableDataOf(t)->rows, 4 + 3);
    EXPECT_EQ(Plain(t, 1, 1), "n");
    // The distance halves at every level; level 0 is the pre-image's.
    const double d0 = Number(t, 2, 2);
    for (int level = 0; level <= 4; ++level) {
        EXPECT_EQ(Plain(t, level + 2, 1), std::to_string(level));
        EXPECT_NEAR(Number(t, level + 2, 2), d0 / double(1 << level), 1e-2) << level;
    }
    // Depth 30 would need 33 rows. The table stops at 23: levels 0 to 18 in rows 2 to 20, the
    // ellipsis in row 21 and the last level, 30, in row 22.
    IterSetParam(rule, IterParamDepth, 30);
    TableData* td = TableDataOf(t);
    EXPECT_EQ(td->rows, 23);
    for (int level = 0; level <= 18; ++level)
        EXPECT_EQ(Plain(t, level + 2, 1), std::to_string(level));
    EXPECT_EQ(Plain(t, 21, 1), "...");
    EXPECT_EQ(Plain(t, 21, 2), "...");
    EXPECT_EQ(Plain(t, 22, 1), "30");
}

// A deeper iteration lengthens its table, which pushes down what stands under it.
TEST_F(TableTest, AnIterationTableThatGrowsPushesDownWhatStandsBelowIt) {
    ObjectRecord* t = IterationTable(2, nullptr);
    ASSERT_NE(t, nullptr);
    ObjectRecord* under = Make(ProdMeasureDistance, {a, Free(200, 300)});
    TextMoveTopLeftBy(under, t->bounds.left - under->bounds.left,
                      t->bounds.bottom + 2 - under->bounds.top);
    const int16_t bottom = t->bounds.bottom;
    FrontSketch = sketch;
    SelClear();
    SelAdd(t);
    const int rows = TableDataOf(t)->rows;
    // On an iteration table the key deepens the iteration by one level instead of adding an entry,
    // which gives one more row.
    EXPECT_TRUE(KeysChar('+'));
    FrontSketch = nullptr;
    EXPECT_EQ(TableDataOf(t)->rows, rows + 1);
    ASSERT_GT(t->bounds.bottom, bottom) << t->bounds.top;
    EXPECT_EQ(under->bounds.top, t->bounds.bottom + 2);
}

// ---- older files -----------------------------------------------------------------------------

Bytes LegacyRecord(bool big, int sources, int sets, const std::vector<int>& indexes,
                   const std::vector<float>& values, int flag = 0) {
    // Entries take 6 bytes in the big-endian form and 5 in the native one. Source indexes come
    // first, as two bytes and a flag, then the values as 4-byte floats, set by set with one value
    // per source.
    const size_t entry = big ? 6 : 5;
    const auto u16 = [&](uint8_t* p, int v) {
        if (big) {
            p[0] = uint8_t(v >> 8);
            p[1] = uint8_t(v);
        } else {
            LePutU16(p, uint32_t(v));
        }
    };
    Bytes data(indexes.size() * entry + values.size() * entry, 0);
    for (size_t k = 0; k < indexes.size(); ++k) {
        u16(&data[k * entry], indexes[k]);
        data[k * entry + 2] = uint8_t(flag);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t v;
        std::memcpy(&v, &values[i], 4);
        uint8_t* p = &data[(indexes.size() + i) * entry];
        if (big) {
            p[0] = uint8_t(v >> 24);
            p[1] = uint8_t(v >> 16);
            p[2] = uint8_t(v >> 8);
            p[3] = uint8_t(v);
        } else {
            LePutU32(p, v);
        }
    }
    // The big-endian record has 10 bytes plus 32 per source and contains the entries itself. The
    // native one is a fixed 17 bytes with the entries following it, so it needs their length,
    // stored at offset 13.
    Bytes record(big ? 10 + 32 * size_t(sources) : 17, 0);
    u16(&record[4], sources);
    u16(&record[6], sets);
    if (big)
        record.insert(record.end(), data.begin(), data.end());
    else
        LePutU32(&record[13], uint32_t(data.size()));
    Bytes file(4);
    if (big) {
        const uint32_t n = uint32_t(record.size());
        file = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    } else {
        LePutU32(file.data(), uint32_t(record.size()));
    }
    file.insert(file.end(), record.begin(), record.end());
    if (!big) file.insert(file.end(), data.begin(), data.end());
    return file;
}

int ReadLegacy(const Bytes& file, TableFileData* out, bool big) {
    StreamHandle s = 0;
    EXPECT_EQ(StreamOpenMemory(uint32_t(file.size() + 16), &s), 0);
    if (!file.empty()) {
        EXPECT_EQ(StreamWrite(s, file.data(), uint32_t(file.size())), 0);
    }
    // Writing leaves the stream at its end, so it is rewound before the reader starts.
    StreamSeek(s, 0, 0);
    const int st = LegacyReadTable(s, out, 7, 9, big);
    StreamClose(s, nullptr);
    return st;
}

TEST_F(TableTest, OlderTableRecordsInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "native");
        TableFileData d{};
        ASSERT_EQ(
            ReadLegacy(LegacyRecord(big, 2, 3, {1, 2}, {1.5f, 2, 3.25f, 4, 0.5f, 6}), &d, big),
            StatusOk);
        // Three sets give 3 + 2 rows, and two sources give 2 + 1 columns. Tracking is off, so
        // there is no live row besides the stored sets.
        EXPECT_EQ(d.rows, 5);
        EXPECT_EQ(d.columns, 3);
        EXPECT_EQ(d.tracking, 0);
        EXPECT_EQ(d.left, 7);
        EXPECT_EQ(d.top, 9);
        // Two parents are needed to match the three columns. The point a can stand in as the
        // second because the cells come from the record.
        ObjectRecord* t = Make(ProdDataTable, {length, a}, 0, &d);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Plain(t, 2, 1), "1.5");
        EXPECT_EQ(Plain(t, 3, 2), "4.0");
        EXPECT_EQ(Plain(t, 4, 1), "0.5");
        // Sources out of order: three rows, no values, tracking on.
        TableFileData e{};
        ASSERT_EQ(ReadLegacy(LegacyRecord(big, 2, 1, {2, 1}, {1, 2}), &e, big), StatusOk);
        EXPECT_EQ(e.rows, 3);
        EXPECT_EQ(e.tracking, 1);
        TableFileDataFree(&e);
        TableFileData f{};
        // Counts out of range are unrecognised objects; indexes out of range and lengths past
        // the data are damage.
        EXPECT_EQ(ReadLegacy(LegacyRecord(big, 21, 1, {}, {}), &f, big), StatusObjectsSkipped);
        EXPECT_EQ(ReadLegacy(LegacyRecord(big, 1, 51, {1}, {}), &f, big), StatusObjectsSkipped);
        EXPECT_EQ(ReadLegacy(LegacyRecord(big, 1, 1, {60000}, {1}), &f, big), StatusDamaged);
        // Indexes count from 1, so with one source 0 is as much out of range as 60000.
        EXPECT_EQ(ReadLegacy(LegacyRecord(big, 1, 1, {0}, {1}), &f, big), StatusDamaged);
        Bytes cut = LegacyRecord(big, 2, 3, {1, 2}, {1, 2, 3, 4, 5, 6});
        // Seven bytes are more than one entry in either form, so the last value is gone and the
        // cut reaches into the one before it.
        cut.resize(cut.size() - 7);
        EXPECT_EQ(ReadLegacy(cut, &f, big), StatusDamaged);
        // The failed reads must leave no cells behind, so there is nothing to free here.
        EXPECT_EQ(f.cells, nullptr);
    }
    // A native record whose value length says more than the file holds.
    Bytes lying = LegacyRecord(false, 1, 1, {1}, {1});
    // The offset is 4 for the file's length word plus 13 within the record. The value is still
    // positive as a signed 32-bit number, but adding the 17-byte record to it passes the signed
    // range, so a bounds check by plain 32-bit addition would be fooled.
    LePutU32(&lying[4 + 13], 0x7FFFFFF0);
    TableFileData g{};
    EXPECT_EQ(ReadLegacy(lying, &g, false), StatusDamaged);
    // A record length beyond the file.
    Bytes longer = LegacyRecord(false, 1, 1, {1}, {1});
    // The whole file is 31 bytes: the length word, 17 bytes of record and two entries of 5.
    LePutU32(longer.data(), 60000);
    EXPECT_EQ(ReadLegacy(longer, &g, false), StatusDamaged);
}

// ---- plotting --------------------------------------------------------------------------------

TEST_F(TableTest, PlotTableDataMakesOnePointPerNumericRow) {
    ObjectRecord* angle = Make(ProdMeasureAngle, {a, b, Free(300, 300)});
    ObjectRecord* t = Make(ProdDataTable, {length, angle});
    for (int x : {320, 340, 360}) {
        // The row is added before b moves, so the entries hold b at 300, 320 and 340, and the live
        // row, row 5, shows it at 360.
        TableAddRowNow(t);
        Drag(b, x, 100);
    }
    PlotTableRequest r{};
    ASSERT_TRUE(TablePlotDataPrepare(&r, t));
    // The dialog's values are one more than the table's column: 2 stands for column 1 and 3 for
    // column 2. Value 4 would be past the last column, so asking for that item gives null.
    EXPECT_EQ(r.items[PlotTableFirst].value.integer, 2);
    EXPECT_EQ(r.items[PlotTableSecond].value.integer, 3);
    bool enabled = false;
    MfsNode* entry = PlotDialogItem(&r, 0, 3, &enabled);
    EXPECT_NE(entry, nullptr);
    EXPECT_TRUE(enabled);
    MfsNodeFree(entry);
    EXPECT_EQ(PlotDialogItem(&r, 0, 4, &enabled), nullptr);
    MfsNode* pair = PlotPairText(&r);
    EXPECT_NE(pair, nullptr);
    MfsNodeFree(pair);
    int before = 0;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        before += o->production == ProdPlotPointXY;
    EXPECT_EQ(TablePlotDataApply(&r), 4); // three entries and the live row
    int points = 0;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        points += o->production == ProdPlotPointXY;
    EXPECT_EQ(points - before, 4);
    // Polar in degrees takes the second column as degrees.
    r.items[PlotTableForm].value.integer = 1;
    sketch->angleUnit = UnitDegrees;
    EXPECT_EQ(TablePlotDataApply(&r), 4);
    // Points are made in row order, so the sketch's last object belongs to the live row, row 5.
    // Its second parameter is the angle in radians: a cell showing 90 degrees would be stored as
    // about 1.5708.
    ObjectRecord* last = sketch->lastObject;
    ASSERT_EQ(last->production, ProdPlotPointPolar);
    int bytes = 0;
    const auto* p = static_cast<const double*>(ObjParamBytes(last, &bytes));
    ASSERT_GE(bytes, 16);
    EXPECT_NEAR(p[1], Number(t, 5, 2) * 0.017453292519943334, 1e-9);
    // Nothing numeric: alert 413 and no points.
    PortTakeRecordedPrompts();
    TableSetCell(t, 2, 1, MfsFromPlainText("x", 1, 0));
    r.items[PlotTableSecond].value.integer = 2;
    // Together with the cell set above this leaves no number in column 1, which both coordinates
    // now use. The loop covers the live row too, and tracking is switched off after it so that
    // this row can't take its measured value back before plotting.
    for (int i = 3; i < TableDataOf(t)->rows; ++i)
        TableSetCell(t, i, 1, MfsFromPlainText("none", 4, 0));
    TableSetOption(t, 0);
    EXPECT_EQ(TablePlotDataApply(&r), 0);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back().code, 413);
}

} // namespace
