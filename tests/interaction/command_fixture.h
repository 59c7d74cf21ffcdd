#pragma once
// One front sketch on the engine as the program starts it, and helpers that build real
// objects of the point, straight, circle, arc and measurement kinds.
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/stream.h"
#include "engine/core/type_table.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/modes.h"
#include "engine/objects/point.h"
#include "tests/support/memory_stream.h"
#include "tests/support/restore.h"
#include "tests/support/test_objects.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace cmdtest {

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine is started as the program starts it, once for the whole test program.
        CmdTablesReset();
        InteractionSetState(0);
        CmdSetShiftState(0);
        sketch = SketchCreate(0, nullptr);
        ASSERT_NE(sketch, nullptr);
        previous = SketchSetCurrent(sketch);
        SketchMakeFront();
        CmdGroupsClear();
    }
    void TearDown() override {
        SketchSetCurrent(nullptr);
        SketchMakeFront();
        SketchDestroy(sketch);
        SketchSetCurrent(previous);
        CmdItemsFree();
        CmdTablesReset();
        CmdSetShiftState(0);
        InteractionSetState(0);
    }

    static PtrList List(std::initializer_list<ObjectRecord*> items) {
        return testsupport::ObjectList(items);
    }
    ObjectRecord* Free(double x, double y) { return testsupport::FreePoint(x, y); }
    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
        return testsupport::MakeObject(production, parents);
    }
    // Selects the objects in order, so that the last one is the latest selected.
    static void Select(std::initializer_list<ObjectRecord*> objects) {
        testsupport::SelectInOrder(objects);
    }

    // Chooses the row as the menu would: refreshed for the selection, then executed.
    static void Choose(int row) {
        const int item = CmdItemRegister({0, 7, 0}, row);
        ASSERT_GE(item, 0);
        CmdFlushRefresh();
        int32_t enabled = 0;
        CmdItemGetState(item, nullptr, nullptr, &enabled, nullptr);
        ASSERT_TRUE(enabled) << CommandRows()[row].name;
        CmdItemExecute(item);
    }
    // The sketch's objects in construction order.
    std::vector<ObjectRecord*> Objects() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            v.push_back(o);
        return v;
    }
    // The page stream, the selection left out (undo changes it on purpose).
    std::vector<uint8_t> Snapshot() {
        SelClear();
        int st = -1;
        std::vector<uint8_t> out = testsupport::SketchBytes(sketch, &st);
        EXPECT_EQ(st, 0);
        return out;
    }

    // A page stream read back as a new sketch (null when it cannot be read); the caller
    // destroys it.
    static SketchRecord* ReadBack(const std::vector<uint8_t>& bytes) {
        SketchRecord* read = nullptr;
        int encoding = 0;
        StreamVersionInfo version = kSketchPageVersion;
        StreamHandle h = 0;
        EXPECT_EQ(StreamOpenCopy(bytes.data(), uint32_t(bytes.size()), &h), 0);
        SketchRecord* current = CurrentSketch;
        EXPECT_EQ(DocReadSketch(h, &read, nullptr, nullptr, 0, &version, nullptr, &encoding), 0);
        SketchSetCurrent(current);
        StreamClose(h, nullptr);
        StreamDisposeMemory(h);
        return read;
    }

    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
};

} // namespace cmdtest
