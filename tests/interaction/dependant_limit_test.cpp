// An object holds at most kPtrListMaxCapacity dependants. Every way a person constructs on a
// full object is refused whole: the memory alert, and the sketch, its history and its
// selection as they were.
#include "engine/core/alert.h"
#include "engine/core/idle.h"
#include "engine/core/marks.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/commands/transform_commands.h"
#include "engine/interaction/dialogs/iterate_dialog.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/interaction/tools/tool_engine.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/unattended.h"
#include "pointer_fixture.h"

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace pointertest {
namespace {

class DependantLimitTest : public ToolMakingTest {
protected:
    DependantLimitTest()
        : ToolMakingTest([](char* name) {
              std::snprintf(name, 256, "%s", "Join");
              return true;
          }) {}

public:
    using PointerTest::Choose;
    using PointerTest::Click;
    using PointerTest::Free;
    using PointerTest::Make;
    using PointerTest::Move;
    using PointerTest::Select;
    SketchRecord* Page() const { return sketch; }

    // Fills the object's child list with hidden segments to one far point, made as a file's
    // objects are made (no reuse, no computing), until it holds all it can.
    void Fill(ObjectRecord* hub) {
        ObjectRecord* far = Free(790, 590);
        const ObjectSpec spec{ProdSegment, 0, ObjHiddenByUser, KindStraight, 1, TypeSegment, 0};
        int n = 0;
        ObjChildren(hub, &n);
        for (; n < kPtrListMaxCapacity; ++n) {
            int16_t code = 0;
            ASSERT_NE(ObjCreateFull(spec, nullptr, List({hub, far}), 0, nullptr, &code, 0),
                      nullptr);
        }
        ObjChildren(hub, &n);
        ASSERT_EQ(n, kPtrListMaxCapacity);
    }
    // Two points and their segment, made into a tool.
    SketchRecord* JoinTool() {
        ObjectRecord* a = Free(50, 500);
        ObjectRecord* b = Free(150, 500);
        Select({a, b, Make(ProdSegment, {a, b})});
        SketchRecord* tool = nullptr;
        EXPECT_EQ(ToolBuildFromSelection(&tool), 0);
        if (tool) tools.push_back(tool);
        SelClear();
        return tool;
    }

protected:
    std::vector<ObjectRecord*> Selection() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected)
            v.push_back(o);
        return v;
    }
    static std::vector<int> Alerts() {
        std::vector<int> codes;
        for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
            if (p.kind == PortRecordedPrompt::Alert) codes.push_back(p.code);
        return codes;
    }
    // Runs the creator; it must say so and leave the sketch as it found it.
    void ExpectRefused(const std::function<void()>& create) {
        const std::vector<ObjectRecord*> selected = Selection();
        const std::vector<uint8_t> before = Snapshot();
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            SelAdd(*it);
        const int objects = ObjectCount(), records = RecordCount();
        PortTakeRecordedPrompts();
        create();
        ToolSelectKind(ToolTranslateArrow);
        EXPECT_EQ(Alerts(), std::vector<int>{AlertNoMemory});
        EXPECT_EQ(ObjectCount(), objects);
        EXPECT_EQ(RecordCount(), records);
        EXPECT_EQ(UndoStepRecord(0), nullptr) << "a step was made and taken back";
        EXPECT_EQ(Selection(), selected);
        const std::vector<uint8_t> after = Snapshot();
        size_t at = 0;
        while (at < after.size() && at < before.size() && after[at] == before[at])
            ++at;
        EXPECT_TRUE(after == before) << "the page's stream differs from byte " << at;
    }
};

using Creator = std::function<void()>;
struct LimitCase {
    const char* name;
    // Builds what the creator works on and returns the object to fill, and the creator.
    std::function<ObjectRecord*(DependantLimitTest&, Creator*)> arrange;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DependantLimitCases : public DependantLimitTest,
                            public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DependantLimitCases, IsRefusedWholeAndSaysSo) {
    Creator create;
    ObjectRecord* hub = GetParam().arrange(*this, &create);
    ASSERT_NE(hub, nullptr);
    Fill(hub);
    ExpectRefused(create);
}

ObjectRecord* gIterImage = nullptr;

void Menu(int row) { DependantLimitTest::Choose(row); }
void Click(int x, int y) { DependantLimitTest::Click(x, y); }
void Move(int x, int y) { DependantLimitTest::Move(x, y); }

const LimitCase kCases[] = {
    {"CircleCommand",
     [](DependantLimitTest& t, Creator* create) {
         ObjectRecord* hub = t.Free(300, 200);
         t.Select({hub, t.Free(400, 200)});
         *create = [] { Menu(CmdConstructCircleByPoint); };
         return hub;
     }},
    // The first segment is made before the second is refused: it goes again.
    {"SegmentsCommandRefusedPartWay",
     [](DependantLimitTest& t, Creator* create) {
         ObjectRecord* hub = t.Free(300, 200);
         t.Select({t.Free(400, 300), t.Free(500, 300), hub});
         *create = [] { Menu(CmdConstructSegmentByPoints); };
         return hub;
     }},
    // The coordinate system made for the measurement goes with it.
    {"CoordinatesCommandWithANewSystem",
     [](DependantLimitTest& t, Creator* create) {
         ObjectRecord* hub = t.Free(300, 200);
         t.Select({hub});
         *create = [] { Menu(CmdMeasureCoordinates); };
         return hub;
     }},
    {"SegmentTool",
     [](DependantLimitTest& t, Creator* create) {
         *create = [] {
             ASSERT_TRUE(ToolSelectKind(ToolSegment));
             Click(300, 200);
             Move(500, 400);
             Click(500, 400);
         };
         return t.Free(300, 200);
     }},
    {"CustomTool",
     [](DependantLimitTest& t, Creator* create) {
         SketchRecord* tool = t.JoinTool();
         *create = [tool] {
             ASSERT_TRUE(ToolSelectCustom(tool));
             Move(300, 200);
             Click(300, 200);
             Move(500, 400);
             Click(500, 400);
         };
         return t.Free(300, 200);
     }},
    {"Reflect",
     [](DependantLimitTest& t, Creator* create) {
         ObjectRecord* hub = t.Free(300, 200);
         t.Select({t.Make(ProdLine, {t.Free(600, 0), t.Free(600, 50)})});
         CmdMark(MarkSlotMirror);
         t.Select({hub});
         *create = [] { Menu(CmdTransformReflect); };
         return hub;
     }},
    // The traced point is full: the locus, which depends on it, cannot be made.
    {"Locus",
     [](DependantLimitTest& t, Creator* create) {
         ObjectRecord* circle = t.Make(ProdCircleByPoint, {t.Free(300, 200), t.Free(400, 200)});
         t.Select({circle});
         Menu(CmdConstructPointOnObject);
         ObjectRecord* driver = t.Page()->lastObject;
         ObjectRecord* traced =
             t.Make(ProdMidpoint, {t.Make(ProdSegment, {driver, t.Free(600, 400)})});
         t.Select({traced, driver});
         *create = [] {
             const int item = CmdItemRegister({0, 7, 0}, CmdConstructLocus);
             CmdFlushRefresh();
             for (int pass = 0; LocusSearchRunning() && pass < 1000; ++pass)
                 IdleTasksRun();
             CmdFlushRefresh();
             CmdItemExecute(item);
         };
         return traced;
     }},
    // The pre-image is full: the rule, which depends on it, cannot be made.
    {"Iteration",
     [](DependantLimitTest& t, Creator* create) {
         ObjectRecord* pre = t.Free(300, 200);
         gIterImage = t.Make(ProdMidpoint, {t.Make(ProdSegment, {pre, t.Free(500, 300)})});
         t.Select({pre});
         *create = [] {
             // The Iterate dialog is the shell's; this one picks the image as a click in the
             // sketch does, and presses Iterate.
             const PortDialogRunner shell = PortDialogRunnerOf(DlgIterate);
             PortSetDialogRunner(DlgIterate, [](void* request, PortApplyCallback, int, bool) {
                 int out = 0;
                 IterPickAccept(gIterImage, request, &out);
                 return true;
             });
             Menu(CmdTransformIterate);
             PortSetDialogRunner(DlgIterate, shell);
         };
         return pre;
     }},
};

INSTANTIATE_TEST_SUITE_P(Creators, DependantLimitCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace pointertest
