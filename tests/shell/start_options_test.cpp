// The command line, the view arithmetic, save types and the menu description, on their own.
#include "engine/core/port.h"
#include "platform/qt/menu_description.h"
#include "shell/app/command_line.h"
#include "shell/app/krv_doc.h"
#include "shell/app/menu_bar.h"
#include "shell/app/view_geometry.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

KrvStartOptions Parse(std::vector<std::string> args) {
    CKrvCommandLineInfo info;
    info.ParseArguments(args);
    return KrvApplyOptions(info, "/home/u");
}

TEST(CommandLine, OptionsTable) {
    struct Case {
        std::vector<std::string> args;
        bool ma, md;
        std::string tool, prefs, first;
        std::vector<std::string> files;
    } cases[] = {
        {{"-t", "tools"}, false, false, "tools/", "", "", {}},
        {{"-t", "tools/"}, false, false, "tools/", "", "", {}},
        {{"-pref", "p.dat"}, false, false, "", "/home/u/p.dat", "", {}},
        {{"-pref", "/etc/p.dat"}, false, false, "", "/etc/p.dat", "", {}},
        {{"-f", "/docs"}, false, false, "", "", "/docs/", {}},
        // "ma" takes the document name as its value and still opens it.
        {{"-ma", "a.krv"}, true, false, "", "", "", {"a.krv"}},
        {{"-md", "a.krv", "b.krv"}, false, true, "", "", "", {"a.krv", "b.krv"}},
        // A value taken by t, pref or f is never opened.
        {{"-t", "x.krv", "y.krv"}, false, false, "x.krv/", "", "", {"y.krv"}},
        // A path option without a value sets nothing.
        {{"a.krv", "-t"}, false, false, "", "", "", {"a.krv"}},
        {{"-pref"}, false, false, "", "", "", {}},
        // Flags are compared exactly.
        {{"-MA"}, false, false, "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        KrvStartOptions o = Parse(c.args);
        EXPECT_EQ(o.maximizeMain, c.ma);
        EXPECT_EQ(o.maximizeDocs, c.md);
        EXPECT_EQ(o.toolFolder, c.tool);
        EXPECT_EQ(o.prefsPath, c.prefs);
        EXPECT_EQ(o.firstFolder, c.first);
        EXPECT_EQ(o.files, c.files);
    }
}

TEST(ViewGeometry, ClampTable) {
    struct Case {
        double value;
        int expected;
    } cases[] = {{0.0, 0},     {0.5, 1},           {-0.5, 0},        {1.49, 1},
                 {-1.5, -1},   {29999.4, 29999},   {29999.6, 30000}, {30000.0, 30000},
                 {1e9, 30000}, {-30000.0, -30000}, {-1e9, -30000},   {-29999.6, -30000}};
    for (const Case& c : cases)
        EXPECT_EQ(ViewClamp(c.value), c.expected) << c.value;
    // Device = sketch x zoom - scroll and back; a zoom of 0 counts as 1.
    EXPECT_EQ(ViewSketchToDevice(100, 2.0, 50), 150);
    EXPECT_EQ(ViewDeviceToSketch(150, 2.0, 50), 100);
    EXPECT_EQ(ViewDeviceToSketch(150, 0.0, 50), 200);
    EXPECT_EQ(ViewSketchToDevice(20000, 2.0, 0), 30000);
    EXPECT_EQ(ViewPageWindowSize(500, 16, 0.0), 484);
    EXPECT_EQ(ViewPageWindowSize(500, 16, 2.0), 242);
}

TEST(ViewGeometry, ScrollTable) {
    const ViewScrollBar bar = ViewScrollBarFor(0, 1000, 100, 300);
    EXPECT_EQ(bar.minimum, 0);
    EXPECT_EQ(bar.maximum, 1000);
    // The range always holds the position and a page.
    EXPECT_EQ(ViewScrollBarFor(0, 100, 400, 300).maximum, 700);
    EXPECT_EQ(ViewScrollBarFor(50, 100, 0, 300).minimum, 0);
    struct Case {
        ViewScrollAction action;
        int track, expected;
    } cases[] = {
        {ViewLineUp, 0, 92},        {ViewLineDown, 0, 108},
        {ViewPageUp, 0, 0},         {ViewPageDown, 0, 400},
        {ViewThumbTrack, 650, 650}, {ViewThumbTrack, 900, 700},
        {ViewThumbTrack, -20, 0},   {ViewTop, 0, 0},
        {ViewBottom, 0, 700},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewScrollTarget(bar, c.action, c.track), c.expected) << c.action;
    // Line steps are not limited: the range grows to hold the new position.
    ViewScrollBar top = ViewScrollBarFor(0, 1000, 0, 300);
    const int up = ViewScrollTarget(top, ViewLineUp);
    EXPECT_EQ(up, -8);
    EXPECT_EQ(ViewScrollBarHolding(top, up).minimum, -8);
}

// Each step of 120 begun counts once: half a notch moves one step and the other half nothing
// more, so a touchpad's trickle of small deltas moves one step a notch.
TEST(ViewGeometry, WheelStepsBegunCountOnce) {
    struct Case {
        int delta, steps;
    } cases[] = {
        {240, 2}, {60, 1},    {60, 0},   {30, 1},
        {90, 0},  {-30, -1}, // turning back begins a step the other way
        {-90, 0}, {-121, -2}, {-119, 0}, {15, 1},
    };
    ViewWheelAccumulator w;
    for (const Case& c : cases)
        EXPECT_EQ(w.Add(c.delta), c.steps) << c.delta;
    // Eight deltas of 15 (a touchpad's notch) move one step.
    ViewWheelAccumulator pad;
    int steps = 0;
    for (int i = 0; i < 8; ++i)
        steps += pad.Add(-15);
    EXPECT_EQ(steps, -1);
    EXPECT_EQ(pad.Add(-15), -1);
}

TEST(SaveType, FollowsTheSuffixThenTheChosenFilter) {
    struct Case {
        const char* name;
        int filter;
        KrvSaveType expected;
    } cases[] = {
        {"a.krv", 5, SaveNative},
        {"a.KR4", 1, SaveHandheld},
        {"a.emf", 5, SaveEnhancedMetafile}, // the typed extension wins over the chosen type
        {"a", 2, SaveHandheld},
        // Only the suffix counts, not a pattern somewhere in the path.
        {"/x.krv.d/plan.wmf", 1, SaveWindowsMetafile},
        {"/x.emf/plan", 1, SaveNative},
        {"a.txt", 0, SaveNative},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KrvSaveTypeFor(c.name, c.filter), c.expected) << c.name;
}

TEST(MenuDescription, TheBuiltInBarParses) {
    const auto& bytes = MenuDescBuiltin();
    MenuDescTree tree;
    ASSERT_EQ(MenuDescParse(bytes.data(), bytes.size(), &tree), MenuDescOk);
    EXPECT_EQ(tree.nodeCount, 11);
    EXPECT_EQ(tree.reserve, 146);
    EXPECT_EQ(tree.nodes.size(), 12u);
    ASSERT_EQ(tree.nodes[0].items.size(), 7u);
    const MenuDescNode& file = tree.nodes[tree.nodes[0].items[0].value];
    EXPECT_EQ(file.name, "File");
    EXPECT_EQ(file.titleTag, 1);
    ASSERT_EQ(file.items.size(), 14u);
    EXPECT_EQ(file.items[0].value, 22);
    EXPECT_EQ(file.items.back().value, 15);
    int colour = 0;
    for (const auto& n : tree.nodes)
        colour += n.colorMenu;
    EXPECT_EQ(colour, 1);
}

TEST(MenuDescription, DamagedDescriptionsAreRefused) {
    MenuDescSpec sub{"Sub", {}, {3, -1, 4}, {}};
    MenuDescSpec root{"?", {}, {-2}, {sub}};
    MenuDescTree tree;
    auto good = MenuDescEncode(root, 5);
    EXPECT_EQ(MenuDescParse(good.data(), good.size(), &tree), MenuDescOk);
    auto off = MenuDescEncode(root, 5, 1);
    EXPECT_EQ(MenuDescParse(off.data(), off.size(), &tree), MenuDescBad);
    EXPECT_TRUE(tree.nodes.empty());
    // Every cut-off prefix is refused, never read past its end.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(MenuDescParse(good.data(), n, &tree), MenuDescBad) << n;
    // More nested nodes than the header announces.
    MenuDescSpec two{"?", {}, {-2, -2}, {sub, sub}};
    auto lying = MenuDescEncode(two, 5);
    lying[2] = 1;
    lying[lying.size() - 2] = 6;
    EXPECT_EQ(MenuDescParse(lying.data(), lying.size(), &tree), MenuDescBad);
    // An item count beyond the bytes left.
    auto big = good;
    big[8] = 0xFF;
    EXPECT_EQ(MenuDescParse(big.data(), big.size(), &tree), MenuDescBad);
}

TEST(MenuDescription, UnknownEntriesAreSkippedAndReported) {
    MenuDescSpec root{"?", {}, {-2}, {MenuDescSpec{"Sub", {}, {3, 116, 0x12005, 4}, {}}}};
    auto bytes = MenuDescEncode(root, 2);
    MenuDescTree tree;
    EXPECT_EQ(MenuDescParse(bytes.data(), bytes.size(), &tree), MenuDescUnknownEntries);
    EXPECT_EQ(tree.unknownEntries, 2);
    ASSERT_EQ(tree.nodes[1].items.size(), 2u);
    EXPECT_EQ(tree.nodes[1].items[1].value, 4);
}

} // namespace

namespace {

TEST(ShellOpen, FileAddressesAreNormalisedAndNeverClimbAboveTheirStart) {
    struct Case {
        const char* in;
        int status;
        const char* out;
    } cases[] = {
        {"/a/b/../c/./d", 0, "/a/c/d"},
        {"/a/./b/.", 0, "/a/b/"},
        {"/a/b/..", 0, "/a/"},
        {"a/../b", 0, "b"},
        {"/a/../..", 403, "/a/../.."},
        {"/../x", 403, "/../x"},
        {"//server/share/../x", 0, "//server/x"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        EXPECT_EQ(PortNormalizeUrlPath(buffer), c.status) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(Keys, EngineKeyTable) {
    struct Case {
        int key;
        bool ctrl, alt;
        int code;
    } cases[] = {
        {8, false, false, KeyBackspace}, {13, false, false, KeyEnter},
        {27, false, false, KeyEscape},   {35, false, false, KeyEnd},
        {36, false, false, KeyHome},     {37, false, false, KeyLeft},
        {38, false, false, KeyUp},       {39, false, false, KeyRight},
        {40, false, false, KeyDown},     {46, false, false, KeyDelete},
        {37, false, true, KeyAltLeft},   {40, false, true, KeyAltDown},
        {36, false, true, KeyNone},      {37, true, false, KeyNone},
        {112, false, false, KeyNone}, // F1
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortKeyToEngine(c.key, c.ctrl, c.alt), c.code) << c.key << c.alt;
}

TEST(MenuShortcuts, TextOfEachShortcutLetter) {
    struct Case {
        char letter;
        const char* text;
    } cases[] = {{'L', "Ctrl+L"}, {'f', "Shift+Ctrl+F"}, {'8', "Del"},     {'[', "Alt+["},
                 {'`', "Alt+`"},  {'?', "Alt+?"},        {'#', "Shift+#"}, {' ', ""}};
    for (const Case& c : cases)
        EXPECT_EQ(PortShortcutText(c.letter), c.text) << c.letter;
}

} // namespace
