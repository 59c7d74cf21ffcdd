// Every slot the program's own start-up is meant to fill, checked on the program as it starts:
// the real application and main frame, offscreen, with a new sketch open. A slot empty by design
// is listed below with its reason; any other empty slot fails, and a table that gains a member
// without an entry here fails too.
#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/descriptions.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/motion_kinds.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/objects/caption.h"
#include "engine/objects/expr.h"
#include "engine/objects/measure.h"
#include "engine/objects/object_text.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/text_kinds.h"
#include "engine/objects/transform.h"
#include "platform/qt/canvas.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/string_lists_data.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_shell.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/motion_controller_bar.h"
#include "shell/bars/text_palette_bar.h"
#include "shell/dialogs/calculator_dialog.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/label_multiple_dialog.h"
#include "shell/dialogs/popup_controls.h"
#include "tests/shell/program_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// ---- slots empty by design ------------------------------------------------------------------

const std::map<std::string, const char*> kEmptyByDesign = {
    {"CommandHandlerTable[55]",
     "no enabler selects it: Clear runs handler 21, the Script View's Properties its own call"},
};

// ---- the tables -----------------------------------------------------------------------------

template <typename F> constexpr bool kIsFunctionSlot = false;
// Matches plain function pointers of every return and argument list. Any other member type falls
// back to the false primary template, so EmptySlots() passes over it while its size still counts
// towards the coverage. A noexcept function pointer is a distinct type since C++17 and would not
// match here either.
template <typename R, typename... A> constexpr bool kIsFunctionSlot<R (*)(A...)> = true;

// One member of a table, described by its place in bytes so that tables of different types can be
// walked by the same loop. The offset finds the pointer for the emptiness check, and the size goes
// into the coverage sum.
struct Slot {
    const char* name;
    size_t offset;
    size_t size;
    bool function; // margins and other plain values are listed only so the coverage adds up
};

// One table of routines with its members. The address is a captureless function instead of a
// stored pointer, so the instance is looked up when a check runs and not when the list is built.
// The type text must be the struct's name as its header spells it, because the source scan
// compares against it.
struct Table {
    const char* type;
    const char* name;
    const void* (*address)();
    size_t size;
    std::vector<Slot> slots;
};

// Builds a Slot from a member's name alone, so the text, offset and size can't disagree.
// M(CoreHooks, motionStep) gives the name "motionStep" with that member's own offset and size. The
// size and type are taken in unevaluated operands, so no object is needed.
#define M(Type, member)                                                                            \
    Slot {                                                                                         \
#member, offsetof(Type, member), sizeof(Type::member),                                     \
            kIsFunctionSlot < decltype(Type::member)>                                              \
    }
// The slot list goes through the variadic part because the preprocessor does not treat braces as
// grouping: each comma between two M(...) entries starts a new macro argument, and __VA_ARGS__
// puts them back together as one braced list.
#define T(Type, instance, ...)                                                                     \
    Table {                                                                                        \
#Type, #instance, [] { return static_cast<const void*>(&(instance)); }, sizeof(Type),      \
                                                                             __VA_ARGS__           \
    }

// Drops a trailing "()" so that a table reached through an accessor call is reported by its bare
// name: "Foo()" becomes "Foo", while "CoreHooksTable" stays as it is.
std::string BaseName(const char* instance) {
    std::string n = instance;
    if (n.size() > 2 && n.compare(n.size() - 2, 2, "()") == 0) n.resize(n.size() - 2);
    return n;
}

// Built once, on the first call, and shared by the tests below. A new member of a listed struct
// needs one M entry here, named once, since the coverage test adds up the sizes. A new table needs
// its own T entry with the struct's real name.
const std::vector<Table>& Tables() {
    static const std::vector<Table> tables = {
        T(CoreHooks, CoreHooksTable,
          {M(CoreHooks, refreshNextCommandGroup),
           M(CoreHooks, setPromptSource),
           M(CoreHooks, stopMotionOf),
           M(CoreHooks, motionStep),
           M(CoreHooks, motionStopAll),
           M(CoreHooks, forgetButton),
           M(CoreHooks, syncButtonCaptions),
           M(CoreHooks, runDueButtons),
           M(CoreHooks, buttonCaption),
           M(CoreHooks, buttonAction),
           M(CoreHooks, linkButtonsResolve),
           M(CoreHooks, buttonId),
           M(CoreHooks, buttonRun),
           M(CoreHooks, frontSketchChanging),
           M(CoreHooks, endModesForUndo),
           M(CoreHooks, sketchDestroying),
           M(CoreHooks, locusSearchStop),
           M(CoreHooks, captionBlink),
           M(CoreHooks, editorUndo),
           M(CoreHooks, replacePoint),
           M(CoreHooks, axisOrigin),
           M(CoreHooks, measureUseLabelName),
           M(CoreHooks, valueShowsLabel),
           M(CoreHooks, evaluateTypedNumber),
           M(CoreHooks, sameExpression),
           M(CoreHooks, expressionText),
           M(CoreHooks, functionVariable),
           M(CoreHooks, calcHasValueKind),
           M(CoreHooks, calcInitExpression),
           M(CoreHooks, setValueLabelMode),
           M(CoreHooks, textFonts),
           M(CoreHooks, paramIsParameter),
           M(CoreHooks, paramGetValue),
           M(CoreHooks, paramSetValue),
           M(CoreHooks, setKindTextStyle),
           M(CoreHooks, applyKindStyle),
           M(CoreHooks, makeRoomBelow),
           M(CoreHooks, runLabelDialog),
           M(CoreHooks, curveLayer),
           M(CoreHooks, plotLabel),
           M(CoreHooks, transformSetMarkState),
           M(CoreHooks, transformDefaults),
           M(CoreHooks, coordSystemWasMarked),
           M(CoreHooks, showAxes),
           M(CoreHooks, createCoordSystem),
           M(CoreHooks, pointPosition),
           M(CoreHooks, pointSetPosition),
           M(CoreHooks, straightLine),
           M(CoreHooks, legacyRead),
           M(CoreHooks, sortGivens),
           M(CoreHooks, toolLibraryClosing),
           M(CoreHooks, toolboxLeaveCustomTool),
           M(CoreHooks, toolSelectCustom),
           M(CoreHooks, scriptSetComment),
           M(CoreHooks, storeComment),
           M(CoreHooks, scriptForget),
           M(CoreHooks, scriptShow),
           M(CoreHooks, scriptStepObjectChanged),
           M(CoreHooks, customColorsStored),
           M(CoreHooks, setCustomColorsStored)}),
        T(ObjectsUpcallHooks, ObjectsUpcalls,
          {M(ObjectsUpcallHooks, clearPrompt), M(ObjectsUpcallHooks, stopMotionForObject),
           M(ObjectsUpcallHooks, newParameterFromCalculator),
           M(ObjectsUpcallHooks, captionEditBegin)}),
    };
    return tables;
}

// The empty slots of every table, as "Table.member".
std::vector<std::string> EmptySlots() {
    std::vector<std::string> empty;
    // The tables are read afresh on each call, so the result shows what is filled at that moment.
    for (const Table& t : Tables()) {
        const auto* bytes = static_cast<const unsigned char*>(t.address());
        for (const Slot& s : t.slots) {
            // Plain values may rightly be zero, so only function slots are tested for being empty.
            if (!s.function) continue;
            void (*fn)() = nullptr;
            // The slot's real signature is not known here, so its bytes are copied into a generic
            // function pointer instead of being read through a pointer of the wrong type. This
            // relies on function pointers of every signature having the same size and the same
            // null form, as they do on the usual desktop platforms.
            std::memcpy(&fn, bytes + s.offset, sizeof fn);
            if (!fn) empty.push_back(BaseName(t.name) + "." + s.name);
        }
    }
    return empty;
}

// ---- the program as it starts ---------------------------------------------------------------

struct CensusTest : ProgramFixture {
    // The slot text must equal the key exactly, brackets and dots included:
    // "CommandHandlerTable[55]" for a command handler, "Table.member" for a hook.
    static bool Reasoned(const std::string& slot) { return kEmptyByDesign.count(slot); }
};

// Compares the sum of the listed sizes with the size of the struct. With 8-byte pointers the four
// entries of ObjectsUpcallHooks cover 32 bytes; a fifth pointer in the struct makes it 40, and the
// test fails until the member is listed. The sum only works out for a struct without padding, so a
// gap in the layout has to be a listed member.
TEST_F(CensusTest, EveryTableIsListedWholeHere) {
    for (const Table& t : Tables()) {
        size_t covered = 0;
        for (const Slot& s : t.slots)
            covered += s.size;
        EXPECT_EQ(covered, t.size) << t.name << " has a member this census does not list";
    }
}

// A table of routines that a module adds later is counted here too: every such struct of the
// sources' headers has its entry above.
TEST_F(CensusTest, EveryHookTableOfTheSourcesIsListed) {
    std::set<std::string> listed;
    for (const Table& t : Tables())
        listed.insert(t.type);
    // The test run has to set this variable to the root of the source tree. The assertion stops
    // the test here, because a path can't be built from a null pointer.
    const char* root = std::getenv("KRV_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    // Finds a struct whose definition starts in the first column, whose name ends in Hook, Hooks,
    // HookTable, Sinks or Shell, and whose opening brace follows on the same line. Group 1 is the
    // whole name: "struct CoreHooks {" gives "CoreHooks". A forward declaration has no brace and
    // is passed over, and so is a struct with a base class.
    const std::regex declared(R"(^struct (\w*(Hooks?|HookTable|Sinks|Shell))\s*\{)");
    int found = 0;
    for (const char* dir : {"engine", "platform", "shell"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / dir)) {
            // Only headers are read, so a struct local to a source file needs no entry.
            if (entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, m, declared)) continue;
                ++found;
                // An expectation and not an assertion, so one run names every struct that lacks an
                // entry.
                EXPECT_TRUE(listed.count(m[1].str()))
                    << m[1].str() << " (" << entry.path().filename().string()
                    << ") has no entry in this census";
            }
        }
    }
    // Keeps the scan from passing by finding nothing, as it would if the naming or layout of the
    // structs moved away from the pattern. With two tables listed, at least two definitions have
    // to turn up.
    EXPECT_GE(found, int(Tables().size()));
}

// Checks the reasons in both directions: an empty hook slot must have one, and a slot that has one
// must really be empty.
TEST_F(CensusTest, EveryHookSlotIsFilled) {
    for (const std::string& slot : EmptySlots())
        EXPECT_TRUE(Reasoned(slot)) << slot << " is empty";
    // A reason kept for a slot that is filled now is stale.
    std::set<std::string> empty;
    for (const std::string& s : EmptySlots())
        empty.insert(s);
    // Command handlers are not part of Tables(), so their empty slots are added by hand under the
    // same spelling as the keys. Without this the reason for handler 55 would be reported as
    // stale.
    for (int h = 1; h < kCommandHandlerCount; ++h)
        if (!CommandHandlerTable[h]) empty.insert("CommandHandlerTable[" + std::to_string(h) + "]");
    for (const auto& [slot, why] : kEmptyByDesign)
        EXPECT_TRUE(empty.count(slot)) << slot << " is filled; drop its reason (" << why << ")";
}

// Every routine a kind's row says it has is there once the program has started: a slot left
// empty would make its dispatch do nothing (the character-set routines, for one, would leave the
// texts of a document from the other platform as they were read).
TEST_F(CensusTest, EveryKindRoutineIsFilled) {
    for (int kind = 0; kind < KindCount; ++kind) {
        // Covers bits 0 to 16, that is, masks 1 to 65536. A routine slot given a higher bit is
        // only checked once this bound is raised.
        for (int bit = 0; bit < 17; ++bit) {
            const auto slot = static_cast<KindSlot>(1u << bit);
            // Kinds differ in the routines they have. A slot the row does not claim may stay
            // empty, so only the claimed ones are looked up.
            if (!(KindTable[kind].routines & slot)) continue;
            EXPECT_NE(KindSlotRoutine(kind, slot), nullptr)
                << KindTable[kind].name << " slot bit " << bit << " is empty";
        }
    }
}

// Goes through the command handlers, the enablers and the dialogs in turn. The dialogs are
// compared with a list written out here, so a dialog type that is added, dropped or shown by
// another class has to be changed in this test too.
TEST_F(CensusTest, EveryCommandHandlerAndDialogIsThere) {
    // Handler 0 is what disabled items name: never run.
    for (int h = 1; h < kCommandHandlerCount; ++h) {
        const std::string slot = "CommandHandlerTable[" + std::to_string(h) + "]";
        if (!CommandHandlerTable[h]) {
            EXPECT_TRUE(Reasoned(slot)) << slot << " is empty";
        }
    }
    // Enablers are checked from 0, unlike handlers, and none of them may be excused by a reason.
    for (int e = 0; e < kCommandEnablerCount; ++e)
        EXPECT_NE(CommandEnablerTable[e], nullptr) << "enabler " << e;
    // Every dialog type the port runs, with the dialog class that shows it.
    const std::map<int, const char*> dialogs = {
        {DlgTranslate, "CTranslateDialog"},
        {DlgRotate, "CRotateDialog"},
        {DlgDilate, "CDilateDialog"},
        {DlgProperties, "CPropDlg"},
        {DlgPreferences, "CPrefDlg"},
        {DlgTextStyle, "CTextStyleDialog"},
        {DlgPlotPoints, "CPlotPointsDialog"},
        {DlgNewParameter, "CNewParameterDialog"},
        {DlgParamColor, "CParamColorDialog"},
        {DlgParamColor3, "CParamColor3Dialog"},
        {DlgDocOptions, "CDocOptionsDialog"},
        {DlgIterate, "CIterateDialog"},
        {DlgAddTableData, "CAddTableDataDialog"},
        {DlgRemoveTableData, "CRemoveTableDataDialog"},
        {DlgPlotTableData, "CPlotTableDataDialog"},
        {DlgLabelMultiple, "CLabelMultipleDialog"},
    };
    // Counts the types that have a name. The comparison after the loop then catches a dialog that
    // is listed above but no longer named by the port, which the loop itself would pass over.
    int named = 0;
    for (int type = 0; type < PortDialogTypeCount(); ++type) {
        // An empty name marks a type number without a dialog, and such a number must not have a
        // runner either.
        if (!*PortDialogTypeName(type)) {
            EXPECT_EQ(PortDialogRunnerOf(type), nullptr) << "type " << type << " has no name";
            continue;
        }
        ++named;
        SCOPED_TRACE(PortDialogTypeName(type));
        // Has to be an assertion: dialogs.at(type) below throws for a type that is not in the map.
        ASSERT_TRUE(dialogs.count(type)) << "type " << type << " is not listed here";
        EXPECT_NE(PortDialogRunnerOf(type), nullptr);
        const QMetaObject* dialog = PortDialogClassOf(type);
        ASSERT_NE(dialog, nullptr);
        // The meta-object carries the class's own name only if the class declares Q_OBJECT;
        // otherwise Qt reports the nearest base that does, and the comparison fails.
        EXPECT_STREQ(dialog->className(), dialogs.at(type));
        EXPECT_TRUE(dialog->inherits(&QDialog::staticMetaObject));
    }
    EXPECT_EQ(named, int(dialogs.size()));
    // These three are set outside the numbered dialog types, so the loop above does not reach
    // them.
    EXPECT_NE(PortCalculatorRunnerOf(), nullptr);
    EXPECT_NE(PortToolNameRunnerOf(), nullptr);
    EXPECT_NE(DialogHelpOpenerOf(), nullptr);
}

// The platform asks the shell through one object, which the main frame registers as it starts.
TEST_F(CensusTest, TheShellIsRegistered) {
    // The cast gives null when the registered object is of another shell type, so this checks
    // which shell is registered and not merely that there is one.
    EXPECT_NE(dynamic_cast<KrvShell*>(&PortShellOf()), nullptr);
}

TEST_F(CensusTest, EveryShellCallbackTheMenusAndBarsCallIsSet) {
    CMainFrame* frame = app->MainFrame();
    KrvMenuBar* menus = frame->Menus();
    CTextPaletteBar* palette = frame->TextPalette();
    const struct {
        const char* name;
        bool set;
    } callbacks[] = {
        {"KrvMenuBar.onColorItem", bool(menus->onColorItem)},
        {"KrvMenuBar.onFontItem", bool(menus->onFontItem)},
        {"KrvMenuBar.onTextCommand", bool(menus->onTextCommand)},
        {"KrvMenuBar.afterBuild", bool(menus->afterBuild)},
        {"KrvMenuBar.onMenuClosed", bool(menus->onMenuClosed)},
        {"CTextPaletteBar.returnFocus", bool(palette->returnFocus)},
        {"CTextPaletteBar.colorPopup", bool(palette->colorPopup)},
        {"CTextPaletteBar.toggleNotation", bool(palette->toggleNotation)},
        {"CTextPaletteBar.closedByUser", bool(palette->closedByUser)},
        {"CMotionControllerBar.returnFocus", bool(frame->MotionBar()->returnFocus)},
    };
    // All callbacks are gone through even after a failure, and an unset one passes only if its
    // name has a reason in kEmptyByDesign.
    for (const auto& c : callbacks)
        if (!c.set) {
            EXPECT_TRUE(Reasoned(c.name)) << c.name << " is empty";
        }
}

// Items no code asks for, by list: first and last item, and why. An item the lists give as
// "" is filled (an empty text is what the code means there).
struct EmptyRange {
    // Both ends are inclusive, so a single item has the same first and last number.
    int list, first, last;
    const char* why;
};
// Every item inside a range must really be empty, so a range is split around a filled one: list 14
// has 13 to 15 and 17 to 25, which leaves item 16 required. When an item gets its text, shorten or
// split its range. Numbers beyond a list's capacity are never looked at.
const EmptyRange kEmptyItems[] = {
    {1, 190, 190, "no command row names itself by this item"},
    {3, 10, 10, "between the copy-name and document-list texts; never asked for"},
    {7, 0, 0, "unit texts are asked from item 1 on"},
    {8, 25, 26, "no undo step is named by these items"},
    {9, 0, 0, "alert titles and texts start at item 1"},
    {9, 29, 32, "no alert of the alert table uses these items"},
    {9, 67, 69, "no alert of the alert table uses these items"},
    {9, 135, 142, "room after the last alert text"},
    {13, 124, 125, "between the tool prompts and the given-object text; never asked for"},
    {14, 13, 15, "a function without a formatted name template shows its plain name"},
    {14, 17, 25, "a function without a formatted name template shows its plain name"},
    {14, 28, 28, "between the pi text and the operator characters; never asked for"},
    {14, 38, 41, "between the variable names and the plot variable names; never asked for"},
    {16, 0, 1, "the arrow's and a draggable object's hints are the selection and object prompts"},
    {16, 6, 9, "construction tools post their own prompts"},
    {16, 13, 13, "inside an edited caption the prompt is cleared"},
    {18, 21, 32, "room after the last button caption"},
    {21, 0, 0, "help item 0 means no help"},
    {22, 2, 39, "the Help menu ends at the first empty name; only one page is offered"},
};

// The count is tested first, so an item past the stored data counts as empty without being read.
// An item within the data is empty only when its pointer is null.
bool ItemGiven(int list, int item) {
    const KrvStringListData& data = kKrvStringListData[list];
    return item < data.count && data.items[item] != nullptr;
}

TEST_F(CensusTest, EveryStringItemTheCodeAsksForIsFilled) {
    for (int list = 0; list < 24; ++list) {
        // Runs to the list's capacity and not to the count of its stored items, so items missing
        // at the end are noticed as well.
        for (int item = 0; item < KrvStringListCapacity(list); ++item) {
            bool reasoned = false;
            for (const EmptyRange& r : kEmptyItems)
                reasoned |= r.list == list && item >= r.first && item <= r.last;
            // In list 9, item 30 lies in the range 29 to 32 and must be empty, while item 33 lies
            // in no range and must be given.
            if (reasoned) {
                EXPECT_FALSE(ItemGiven(list, item))
                    << "list " << list << " item " << item << " is filled; drop its reason";
            } else {
                EXPECT_TRUE(ItemGiven(list, item))
                    << "list " << list << " item " << item << " is empty";
            }
        }
    }
}

} // namespace
