#pragma once
// A front sketch with a view-sized visible rectangle, the tool engine as start-up installs it,
// a fake millisecond clock, and presses, moves and releases as the view sends them.
#include "command_fixture.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/text_utils.h"
#include "engine/core/undo.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/motion/pointer_hints.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/unattended.h"
#include "tests/support/test_objects.h"

#include <vector>

namespace pointertest {

inline uint64_t& FakeNow() {
    static uint64_t now = 1000000;
    return now;
}

class PointerTest : public cmdtest::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The fixture clears the command hooks; the tool engine's are part of start-up.
        ToolEngineInstall();
        sketch->visibleRect = {0, 0, 800, 600};
        PortSetClockSource([] { return FakeNow(); });
        ToolSelectKind(ToolTranslateArrow);
    }
    void TearDown() override {
        ToolSelectKind(ToolTranslateArrow);
        if (Mouse.buttonHeld) MouseTrackUp(0, Mouse.current);
        Mouse.state = MouseIdle;
        Mouse.toolHoldOff = false;
        MouseResetAnchor();
        PointerMemoClear();
        PortSetClockSource(nullptr);
        CommandTest::TearDown();
    }

    static void Move(int x, int y, uint8_t mods = 0) {
        PointerMouseMove(mods, {int16_t(x), int16_t(y)});
    }
    static void Down(int x, int y, uint8_t mods = 0) {
        Move(x, y, mods);
        PointerMouseDown(mods, {int16_t(x), int16_t(y)});
    }
    static void Up(int x, int y, uint8_t mods = 0) { MouseTrackUp(mods, {int16_t(x), int16_t(y)}); }
    static void Click(int x, int y, uint8_t mods = 0) {
        Down(x, y, mods);
        Up(x, y, mods);
    }
    static void Drag(int x0, int y0, int x1, int y1, uint8_t mods = 0) {
        Down(x0, y0, mods);
        Move((x0 + x1) / 2, (y0 + y1) / 2, mods);
        Move(x1, y1, mods);
        Up(x1, y1, mods);
    }

    int ObjectCount() const {
        int n = 0;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            ++n;
        return n;
    }
    int RecordCount() const { return testsupport::UndoStepCount(sketch); }
    bool InSketch(const ObjectRecord* o) const {
        for (ObjectRecord* x = sketch->firstObject; x; x = x->next)
            if (x == o) return true;
        return false;
    }
    std::vector<ObjectRecord*> Objects(int kind) const {
        std::vector<ObjectRecord*> out;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            if (o->kind == kind) out.push_back(o);
        return out;
    }
    static bool At(const ObjectRecord* point, double x, double y) {
        GeomPoint p = PointPosition(point);
        return std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9;
    }
};

// Pointer tests that make custom tools: the Tool Name dialog is answered by the runner a test
// gives (the unattended port asks it), and the tools' sketches go when the test ends.
class ToolMakingTest : public PointerTest {
protected:
    explicit ToolMakingTest(PortToolNameRunner runner) : runner_(runner) {}
    void SetUp() override {
        PointerTest::SetUp();
        PortSetUnattended(true);
        PortTakeRecordedPrompts();
        PortSetToolNameRunner(runner_);
    }
    void TearDown() override {
        ScriptShow(nullptr, nullptr);
        for (SketchRecord* t : tools)
            SketchDestroy(t);
        tools.clear();
        PortSetToolNameRunner(nullptr);
        PortTakeRecordedPrompts();
        PointerTest::TearDown();
    }
    std::vector<SketchRecord*> tools;

private:
    PortToolNameRunner runner_;
};

} // namespace pointertest
