// Every slot the program's own start-up is meant to fill, checked on the program as it starts:
// the real application and main frame, offscreen, with a new sketch open. A slot empty by design
// is listed below with its reason; any other empty slot fails, and a table that gains a member
// without an entry here fails too.
#include "engine/core/alert.h"
#include "engine/core/descriptions.h"
#include "engine/core/document.h"
#include "engine/core/engine_startup.h"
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
#include "engine/interaction/commands/command_hooks.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/motion_kinds.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/object_text.h"
#include "engine/objects/caption.h"
#include "engine/objects/expr.h"
#include "engine/objects/measure.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/text_kinds.h"
#include "engine/objects/transform.h"
#include "platform/qt/canvas.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_documents.h"
#include "platform/qt/port_editing.h"
#include "platform/qt/port_pointer.h"
#include "platform/qt/port_sketch.h"
#include "platform/qt/string_lists_data.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_app.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/bars/motion_controller_bar.h"
#include "shell/bars/text_palette_bar.h"
#include "shell/dialogs/calculator_dialog.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/label_multiple_dialog.h"
#include "shell/dialogs/popup_controls.h"
#include "tests/support/engine_env.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// ---- slots empty by design ------------------------------------------------------------------

const std::map<std::string, const char*> kEmptyByDesign = {
    {"EngineHooks.resourcesMatchBuild", "tests only: stands in for the resource check"},
    {"EngineHooks.initDrawMetrics", "tests only: stands in for the drawing metrics"},
    {"CalcEditorHooksTable.insertToken",
     "the Calculator takes a value picked in the sketch from its pick callback"},
    {"PortDocumentShellGet.pageSwitchCheck", "the shell lets a document switch pages always"},
    {"PortDocumentShellGet.documentFreed",
     "the shell document frees its record itself; nothing else holds it"},
    {"CommandHandlerTable[55]",
     "no enabler selects it: Clear runs handler 21, the Script View's Properties its own call"},
};


// ---- the tables -----------------------------------------------------------------------------

template <typename F> constexpr bool kIsFunctionSlot = false;
template <typename R, typename... A> constexpr bool kIsFunctionSlot<R (*)(A...)> = true;

struct Slot {
    const char* name;
    size_t offset;
    size_t size;
    bool function; // margins and other plain values are listed only so the coverage adds up
};

struct Table {
    const char* name;
    const void* (*address)();
    size_t size;
    std::vector<Slot> slots;
};

#define M(Type, member)                                                                            \
    Slot {                                                                                         \
#member, offsetof(Type, member), sizeof(Type::member),                                     \
            kIsFunctionSlot < decltype(Type::member)>                                              \
    }
#define T(Type, instance, ...)                                                                     \
    Table {                                                                                        \
#instance, [] { return static_cast<const void*>(&(instance)); }, sizeof(Type), __VA_ARGS__ \
    }

std::string BaseName(const char* instance) {
    std::string n = instance;
    if (n.size() > 2 && n.compare(n.size() - 2, 2, "()") == 0) n.resize(n.size() - 2);
    return n;
}

const std::vector<Table>& Tables() {
    static const std::vector<Table> tables = {
        T(ObjectHooks, ObjHooks,
          {M(ObjectHooks, sameExpression), M(ObjectHooks, curveLayer),
           M(ObjectHooks, setKindTextStyle)}),
        T(SelectionHooks, SelHooks, {M(SelectionHooks, applyKindStyle)}),
        T(LabelHooks, LabelHooksTable,
          {M(LabelHooks, buttonCaption), M(LabelHooks, plotLabel), M(LabelHooks, documentModified),
           M(LabelHooks, measureText), M(LabelHooks, drawText), M(LabelHooks, runLabelDialog)}),
        T(DescribeHooks, DescribeHooksTable,
          {M(DescribeHooks, expressionText), M(DescribeHooks, functionVariable),
           M(DescribeHooks, buttonAction), M(DescribeHooks, calcHasValueKind)}),
        T(EngineStartupHooks, EngineHooks,
          {M(EngineStartupHooks, toolModuleInit), M(EngineStartupHooks, printLayoutPages),
           M(EngineStartupHooks, scanToolFolder), M(EngineStartupHooks, toolFolderFree),
           M(EngineStartupHooks, resourcesMatchBuild), M(EngineStartupHooks, initDrawMetrics)}),
        T(DocumentHooks, DocHooks,
          {M(DocumentHooks, toolLibraryClosing), M(DocumentHooks, toolboxLeaveCustomTool),
           M(DocumentHooks, linkButtonsResolve), M(DocumentHooks, buttonId),
           M(DocumentHooks, buttonRun)}),
        T(MarkHooks, MarkHooksTable,
          {M(MarkHooks, transformSetMarkState), M(MarkHooks, coordSystemWasMarked),
           M(MarkHooks, pointPosition), M(MarkHooks, pointSetPosition), M(MarkHooks, straightLine),
           M(MarkHooks, showAxes), M(MarkHooks, createCoordSystem)}),
        T(SketchStreamHooks, SketchStreamHooksTable,
          {M(SketchStreamHooks, legacyRead), M(SketchStreamHooks, sortGivens),
           M(SketchStreamHooks, storeComment), M(SketchStreamHooks, calcInitExpression),
           M(SketchStreamHooks, setValueLabelMode)}),
        T(SketchHooks, SketchHooksTable,
          {M(SketchHooks, transformDefaults), M(SketchHooks, locusSearchStop),
           M(SketchHooks, destroying)}),
        T(ClockHooks, ClockHooksTable, {M(ClockHooks, captionBlink)}),
        T(UndoHooks, UndoHooksTable,
          {M(UndoHooks, editorUndo), M(UndoHooks, paramIsParameter), M(UndoHooks, paramGetValue),
           M(UndoHooks, paramSetValue)}),
        T(PrefsCustomColorHooks, PrefsCustomColorHooksOf(),
          {M(PrefsCustomColorHooks, getStored), M(PrefsCustomColorHooks, setStored)}),
        T(MfsObjectTextHooks, MfsObjectTextHooksTable,
          {M(MfsObjectTextHooks, valueLabelMode), M(MfsObjectTextHooks, valueLabelText),
           M(MfsObjectTextHooks, expressionForm), M(MfsObjectTextHooks, formula)}),
        T(ObjectsHookTable, ObjectsHooks,
          {M(ObjectsHookTable, value), M(ObjectsHookTable, systemFrame),
           M(ObjectsHookTable, terminalPoint), M(ObjectsHookTable, gridSnap),
           M(ObjectsHookTable, curveDrawnAsPoints)}),
        T(XformHookTable, XformHooks,
          {M(XformHookTable, colorFromSpectrum), M(XformHookTable, colorFromThreeParams)}),
        T(MeasureHooks, MeasureHooksTable,
          {M(MeasureHooks, calcCompute), M(MeasureHooks, calcDimensions),
           M(MeasureHooks, calcRecordForm)}),
        T(CaptionHooks, CaptionHooksTable, {M(CaptionHooks, editBegin)}),
        T(TextKindHooks, TextKindHooksTable,
          {M(TextKindHooks, captionMarginX), M(TextKindHooks, captionMarginY),
           M(TextKindHooks, valueMarginX), M(TextKindHooks, valueMarginY),
           M(TextKindHooks, mergedCountRefs), M(TextKindHooks, mergedCollectRefs),
           M(TextKindHooks, mergedInvalidate)}),
        T(CommandHooks, CmdHooks,
          {M(CommandHooks, updateMenuItem),
           M(CommandHooks, statusRefreshDeferred),
           M(CommandHooks, setColorMenuMark),
           M(CommandHooks, syncMotionButton),
           M(CommandHooks, motionControllerVisible),
           M(CommandHooks, showMotionController),
           M(CommandHooks, toolboxVisible),
           M(CommandHooks, textPaletteVisible),
           M(CommandHooks, currentDocumentWritable),
           M(CommandHooks, toolCancel),
           M(CommandHooks, captionEditorEnd),
           M(CommandHooks, captionEditorCanUndo),
           M(CommandHooks, captionEditorHasSelection),
           M(CommandHooks, pointerTracking),
           M(CommandHooks, motionPauseToggle),
           M(CommandHooks, motionRebuildIfStale),
           M(CommandHooks, runningControllers),
           M(CommandHooks, motionSpeedOf),
           M(CommandHooks, animateSelection),
           M(CommandHooks, changeSpeed),
           M(CommandHooks, motionReverse),
           M(CommandHooks, scriptRefresh),
           M(CommandHooks, labelPageApplies),
           M(CommandHooks, gridOfObject),
           M(CommandHooks, gridForm),
           M(CommandHooks, gridFormPossible),
           M(CommandHooks, iterIsPointImage),
           M(CommandHooks, tableHasEntries),
           M(CommandHooks, colorControlSource),
           M(CommandHooks, locusSearchStart)}),
        T(CmdHandlerHooks, CmdHandlerHooksTable,
          {M(CmdHandlerHooks, buttonCreate), M(CmdHandlerHooks, motionSpecsForSelection),
           M(CmdHandlerHooks, propsRunSheet), M(CmdHandlerHooks, captionEditCurrentStyle),
           M(CmdHandlerHooks, runTextStyleDialog), M(CmdHandlerHooks, captionEditApplyStyle),
           M(CmdHandlerHooks, captionEditDeleteSelection), M(CmdHandlerHooks, captionEditSelectAll),
           M(CmdHandlerHooks, scriptStepping), M(CmdHandlerHooks, scriptStepWarnDelete),
           M(CmdHandlerHooks, scriptStepEnd), M(CmdHandlerHooks, objectsBlink),
           M(CmdHandlerHooks, buttonLinkKind), M(CmdHandlerHooks, showToolbox),
           M(CmdHandlerHooks, showTextPalette)}),
        T(CalcEditorHooks, CalcEditorHooksTable,
          {M(CalcEditorHooks, begin), M(CalcEditorHooks, run), M(CalcEditorHooks, end),
           M(CalcEditorHooks, insertToken)}),
        T(PropsKindHooks, PropsHooks,
          {M(PropsKindHooks, plotGet),
           M(PropsKindHooks, plotSetDiscrete),
           M(PropsKindHooks, locusResizeSamples),
           M(PropsKindHooks, plotSetDomain),
           M(PropsKindHooks, locusIsSampledPath),
           M(PropsKindHooks, calcExpressionKind),
           M(PropsKindHooks, paramIsParameter),
           M(PropsKindHooks, paramGetValue),
           M(PropsKindHooks, paramSetValue),
           M(PropsKindHooks, paramUnitClass),
           M(PropsKindHooks, paramGetRange),
           M(PropsKindHooks, paramSetRange),
           M(PropsKindHooks, buttonGet),
           M(PropsKindHooks, buttonSet),
           M(PropsKindHooks, buttonToggleCaption),
           M(PropsKindHooks, buttonRun),
           M(PropsKindHooks, buttonMotionList),
           M(PropsKindHooks, motionSpecRefreshUnits),
           M(PropsKindHooks, motionSpecSync),
           M(PropsKindHooks, motionSpecDescribe),
           M(PropsKindHooks, iterGet),
           M(PropsKindHooks, iterSetParam),
           M(PropsKindHooks, iterImageCount),
           M(PropsKindHooks, tableOption),
           M(PropsKindHooks, tableSetOption),
           M(PropsKindHooks, scriptRecountLines)}),
        T(ToolHooks, ToolHooksTable, {M(ToolHooks, applyCustom), M(ToolHooks, scriptSelectGiven)}),
        T(KeysEditorHooks, KeysEditor,
          {M(KeysEditorHooks, insertText), M(KeysEditorHooks, key),
           M(KeysEditorHooks, scrollToCaret)}),
        T(MotionParamHooks, MotionParamHooksTable,
          {M(MotionParamHooks, getRange), M(MotionParamHooks, unitOf),
           M(MotionParamHooks, convert)}),
        T(PointerHooks, PointerHooksTable,
          {M(PointerHooks, dragBegin),
           M(PointerHooks, dragUpdate),
           M(PointerHooks, dragEnd),
           M(PointerHooks, buttonHitRect),
           M(PointerHooks, buttonRun),
           M(PointerHooks, buttonIsRunning),
           M(PointerHooks, domainEndHit),
           M(PointerHooks, pictureHandleHit),
           M(PointerHooks, captionWidthHit),
           M(PointerHooks, domainEndBegin),
           M(PointerHooks, domainEndMove),
           M(PointerHooks, domainEndEnd),
           M(PointerHooks, pictureResizeBegin),
           M(PointerHooks, pictureResizeMove),
           M(PointerHooks, pictureResizeEnd),
           M(PointerHooks, captionWidthBegin),
           M(PointerHooks, captionWidthTrack),
           M(PointerHooks, captionWidthEnd),
           M(PointerHooks, captionCreateAt),
           M(PointerHooks, captionEditorPress),
           M(PointerHooks, captionEditorTrack),
           M(PointerHooks, captionEditBegin),
           M(PointerHooks, mergedTextEditCheck),
           M(PointerHooks, propertiesRun),
           M(PointerHooks, tableAddRow),
           M(PointerHooks, tableRemoveLastRow),
           M(PointerHooks, editCalculation),
           M(PointerHooks, gridSnap)}),
        T(PointerFeedbackHooks, PointerFeedback,
          {M(PointerFeedbackHooks, drawMarquee), M(PointerFeedbackHooks, drawTextBoxFrame)}),
        T(CanvasQualityHooks, CanvasQualityHooksOf(),
          {M(CanvasQualityHooks, beginPass), M(CanvasQualityHooks, endPass),
           M(CanvasQualityHooks, reset)}),
        T(PortPointerSinks, PortPointerSinksGet(),
          {M(PortPointerSinks, syncToolbox), M(PortPointerSinks, scrollTo),
           M(PortPointerSinks, commandPopup)}),
        T(PortEditingShell, PortEditingShellGet(),
          {M(PortEditingShell, currentCanvas), M(PortEditingShell, cursorInSketch),
           M(PortEditingShell, showNotationBar), M(PortEditingShell, windowLine)}),
        T(PortViewShell, PortViewShellGet(),
          {M(PortViewShell, scheduleScrollUpdate), M(PortViewShell, eraseTraces),
           M(PortViewShell, colorsChanged), M(PortViewShell, fadeTraces)}),
        T(PortDocumentShell, PortDocumentShellGet(),
          {M(PortDocumentShell, pageChanged), M(PortDocumentShell, pageSwitchCheck),
           M(PortDocumentShell, fitFramesToPage), M(PortDocumentShell, documentFreed),
           M(PortDocumentShell, nameUnused), M(PortDocumentShell, buildMenuBar),
           M(PortDocumentShell, documentTitle), M(PortDocumentShell, documentPath),
           M(PortDocumentShell, forEachDocument), M(PortDocumentShell, retitle),
           M(PortDocumentShell, refreshPageTabs)}),
        T(PortProgressShell, PortProgressShellGet(),
          {M(PortProgressShell, open), M(PortProgressShell, setPosition),
           M(PortProgressShell, close)}),
        T(PortScriptBarShell, PortScriptBarShellGet(),
          {M(PortScriptBarShell, visible), M(PortScriptBarShell, show),
           M(PortScriptBarShell, showTool), M(PortScriptBarShell, update),
           M(PortScriptBarShell, refreshStep), M(PortScriptBarShell, caption),
           M(PortScriptBarShell, comment)}),
    };
    return tables;
}

// The empty slots of every table, as "Table.member".
std::vector<std::string> EmptySlots() {
    std::vector<std::string> empty;
    for (const Table& t : Tables()) {
        const auto* bytes = static_cast<const unsigned char*>(t.address());
        for (const Slot& s : t.slots) {
            if (!s.function) continue;
            void (*fn)() = nullptr;
            std::memcpy(&fn, bytes + s.offset, sizeof fn);
            if (!fn) empty.push_back(BaseName(t.name) + "." + s.name);
        }
    }
    return empty;
}

// ---- the program as it starts ---------------------------------------------------------------

struct CensusTest : ::testing::Test {
    QTemporaryDir runtime; // the single-instance socket of this run, not the user's
    QTemporaryDir prefs;
    std::unique_ptr<CKrvApp> app;
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");

    void SetUp() override {
        // The program starts the engine itself, as its main does.
        TestEngineStop();
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        app = std::make_unique<CKrvApp>();
        ASSERT_TRUE(app->InitInstance(
            {"korvelane", "-pref", prefs.filePath("absent.dat"), "-t", prefs.path() + "/Tools"}));
        ASSERT_NE(app->MainFrame(), nullptr);
        ASSERT_NE(app->MainFrame()->ActiveDocument(), nullptr);
        QApplication::processEvents();
    }
    void TearDown() override {
        app.reset();
        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        TestEngineStart();
    }
    static bool Reasoned(const std::string& slot) {
        return kEmptyByDesign.count(slot);
    }
};

TEST_F(CensusTest, EveryTableIsListedWholeHere) {
    for (const Table& t : Tables()) {
        size_t covered = 0;
        for (const Slot& s : t.slots)
            covered += s.size;
        EXPECT_EQ(covered, t.size) << t.name << " has a member this census does not list";
    }
}

TEST_F(CensusTest, EveryHookSlotIsFilled) {
    for (const std::string& slot : EmptySlots())
        EXPECT_TRUE(Reasoned(slot)) << slot << " is empty";
    // A reason kept for a slot that is filled now is stale.
    std::set<std::string> empty;
    for (const std::string& s : EmptySlots())
        empty.insert(s);
    for (int h = 1; h < kCommandHandlerCount; ++h)
        if (!CommandHandlerTable[h]) empty.insert("CommandHandlerTable[" + std::to_string(h) + "]");
    for (const auto& [slot, why] : kEmptyByDesign)
        EXPECT_TRUE(empty.count(slot)) << slot << " is filled; drop its reason (" << why << ")";
}

TEST_F(CensusTest, EveryCommandHandlerAndDialogIsThere) {
    for (int h = 1; h < kCommandHandlerCount; ++h) {
        const std::string slot = "CommandHandlerTable[" + std::to_string(h) + "]";
        if (!CommandHandlerTable[h]) EXPECT_TRUE(Reasoned(slot)) << slot << " is empty";
    }
    for (int e = 0; e < kCommandEnablerCount; ++e)
        EXPECT_NE(CommandEnablerTable[e], nullptr) << "enabler " << e;
    for (int type = 0; *PortDialogTypeName(type); ++type)
        EXPECT_NE(PortDialogRunnerOf(type), nullptr) << PortDialogTypeName(type);
    EXPECT_NE(PortCalculatorRunnerOf(), nullptr);
    EXPECT_NE(PortToolNameRunnerOf(), nullptr);
    EXPECT_NE(DialogHelpOpenerOf(), nullptr);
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
    for (const auto& c : callbacks)
        if (!c.set) EXPECT_TRUE(Reasoned(c.name)) << c.name << " is empty";
}

// Items no code asks for, by list: first and last item, and why. An item the lists give as
// "" is filled (an empty text is what the code means there).
struct EmptyRange {
    int list, first, last;
    const char* why;
};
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

bool ItemGiven(int list, int item) {
    const KrvStringListData& data = kKrvStringListData[list];
    return item < data.count && data.items[item] != nullptr;
}

TEST_F(CensusTest, EveryStringItemTheCodeAsksForIsFilled) {
    for (int list = 0; list < 24; ++list) {
        for (int item = 0; item < KrvStringListCapacity(list); ++item) {
            bool reasoned = false;
            for (const EmptyRange& r : kEmptyItems)
                reasoned |= r.list == list && item >= r.first && item <= r.last;
            if (reasoned)
                EXPECT_FALSE(ItemGiven(list, item))
                    << "list " << list << " item " << item << " is filled; drop its reason";
            else
                EXPECT_TRUE(ItemGiven(list, item))
                    << "list " << list << " item " << item << " is empty";
        }
    }
}

// ---- the filled slots, as a user reaches them ------------------------------------------------

struct ProgramPaths : CensusTest {
    CBrenmarkDoc* doc = nullptr;
    CKRVView* view = nullptr;
    void SetUp() override {
        CensusTest::SetUp();
        if (HasFatalFailure()) return;
        PortTakeRecordedPrompts();
        doc = app->MainFrame()->ActiveDocument();
        view = doc->GetActiveView();
        ASSERT_NE(view, nullptr);
        QTest::qWait(20);
    }
    void TearDown() override {
        while (PortNextChoice() != PortChoiceCancel) {
        }
        CensusTest::TearDown();
    }
    SketchRecord* Sketch() const { return doc->GetActiveSketch(); }
    QWidget* Surface() const { return view->viewport(); }
    QPoint At(int x, int y) const {
        return view->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
            .topLeft();
    }
    void Move(int x, int y) {
        // Offscreen, a move without a button only arrives as an event sent to the viewport.
        QMouseEvent e(QEvent::MouseMove, QPointF(At(x, y)),
                      Surface()->mapToGlobal(QPointF(At(x, y))), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(Surface(), &e);
        QApplication::processEvents();
    }
    void Click(int x, int y, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(Surface(), Qt::LeftButton, mods, At(x, y));
        QTest::mouseRelease(Surface(), Qt::LeftButton, mods, At(x, y));
        QApplication::processEvents();
    }
    void DoubleClick(int x, int y) {
        QTest::mousePress(Surface(), Qt::LeftButton, {}, At(x, y));
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(x, y));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(At(x, y)),
                        Surface()->mapToGlobal(QPointF(At(x, y))), Qt::LeftButton, Qt::LeftButton,
                        {});
        QApplication::sendEvent(Surface(), &dbl);
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(x, y));
        QApplication::processEvents();
    }
    void Drag(int x0, int y0, int x1, int y1) {
        QTest::mousePress(Surface(), Qt::LeftButton, {}, At(x0, y0));
        for (int k = 1; k <= 4; ++k) {
            const QPoint p = At(x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4);
            QMouseEvent e(QEvent::MouseMove, QPointF(p), Surface()->mapToGlobal(QPointF(p)),
                          Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(Surface(), &e);
        }
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(x1, y1));
        QApplication::processEvents();
    }
    void Choose(int kind) {
        int group = 0, item = 0;
        ASSERT_TRUE(ToolboxFindTool(kind, &group, &item));
        ToolboxSelectInFront(group, item);
    }
    void Menu(int row) {
        KrvMenuBar* menus = app->MainFrame()->Menus();
        QAction* a = menus->ActionForItem(menus->ItemForRow(row));
        ASSERT_NE(a, nullptr) << row;
        a->trigger();
        QApplication::processEvents();
    }
    std::vector<ObjectRecord*> Objects(int kind) const {
        std::vector<ObjectRecord*> out;
        for (ObjectRecord* o = Sketch()->firstObject; o; o = o->next)
            if (o->kind == kind) out.push_back(o);
        return out;
    }
    static QPoint Centre(const ShortRect& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    QString Status() const { return app->MainFrame()->statusBar()->currentMessage(); }
    void Unmodified() { DocSetModified(doc->Record(), 0); }
};

std::string PlainOf(MfsNode* tree) {
    MfsWriteOptions options{};
    options.flags = MfsWritePlain;
    const int n = MfsWrite(tree, nullptr, &options);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) MfsWrite(tree, s.data(), &options);
    return s;
}

TEST_F(ProgramPaths, TheArrowsDoubleClickOpensTheEditorOfAValue) {
    // A parameter from Graph > New Parameter, a calculation from Measure > Calculate.
    PortQueueDialogAnswer({true, "", nullptr});
    Menu(CmdGraphNewParameter);
    PortQueueDialogAnswer({true, "", [](void* dialog) {
                               auto* d = static_cast<CCalcDialog*>(static_cast<QDialog*>(dialog));
                               for (uint16_t t : {1, int(OpPlus), 2})
                                   d->InsertToken(t);
                           }});
    Menu(CmdMeasureCalculate);
    const auto values = Objects(KindCalc);
    ASSERT_EQ(values.size(), 2u);
    QTest::qWait(20);
    PortTakeRecordedPrompts();
    const struct {
        ObjectRecord* value;
        const char* editor;
    } cases[] = {{values[0], "Edit Parameter Value"}, {values[1], "Edit Calculation"}};
    for (const auto& c : cases) {
        Choose(ToolTranslateArrow);
        const QPoint at = Centre(c.value->bounds);
        DoubleClick(at.x(), at.y());
        const auto prompts = PortTakeRecordedPrompts();
        ASSERT_EQ(prompts.size(), 1u) << c.editor;
        EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Dialog);
        EXPECT_EQ(prompts[0].title, c.editor);
        EXPECT_TRUE(ObjIsSelected(c.value));
    }
}

TEST_F(ProgramPaths, ShowingMovingAndRenamingLabelsAskToSaveOnClose) {
    Choose(ToolPoint);
    Click(200, 200);
    Click(320, 220);
    const auto points = Objects(KindPoint);
    ASSERT_EQ(points.size(), 2u);
    // The text tool shows the label.
    Unmodified();
    Choose(ToolText);
    Click(200, 200);
    ASSERT_TRUE(LabelIsShown(points[0]));
    EXPECT_TRUE(doc->IsModified());
    // The arrow drags it.
    Unmodified();
    Choose(ToolTranslateArrow);
    ShortRect r{};
    ASSERT_TRUE(LabelRect(points[0], &r));
    const QPoint label = Centre(r);
    const int16_t before = points[0]->label.offsetX;
    Move(label.x(), label.y());
    // A label stays close to its point: moved up and to the left.
    Drag(label.x(), label.y(), label.x() - 12, label.y() - 10);
    EXPECT_NE(points[0]->label.offsetX, before);
    EXPECT_TRUE(doc->IsModified());
    // Display > Label gives both points new names; the dialog shows what they will be.
    Unmodified();
    Menu(CmdEditSelectAll);
    std::string example;
    PortQueueDialogAnswer({true, "", [&example](void* dialog) {
                               auto* d = static_cast<CLabelMultipleDialog*>(
                                   static_cast<QDialog*>(dialog));
                               d->edit->selectAll();
                               QTest::keyClicks(d->edit, "P");
                               example = PlainOf(d->example->Text());
                           }});
    Menu(CmdDisplayLabel);
    EXPECT_EQ(example, "Example: P, Q, R, S, T, ...");
    std::set<std::string> names;
    for (ObjectRecord* point : points) {
        int n = 0;
        const char* name = LabelGetText(point, LabelLevelAuto, &n);
        names.insert(std::string(name ? name : "", size_t(n)));
    }
    EXPECT_EQ(names, (std::set<std::string>{"P", "Q"}));
    EXPECT_TRUE(doc->IsModified());
    // Closing asks.
    PortTakeRecordedPrompts();
    PortQueueChoice(PortChoiceCancel);
    view->window()->close();
    QApplication::processEvents();
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].text.find("Save changes"), std::string::npos) << prompts[0].text;
}

TEST_F(ProgramPaths, DialogHelpButtonsAndF1SayTheHelpIsNotFound) {
    PortQueueDialogAnswer({false, "", [](void* dialog) {
                               auto* d = static_cast<CKRVDialog*>(static_cast<QDialog*>(dialog));
                               auto* help = static_cast<QPushButton*>(d->Control(kIdHelp));
                               ASSERT_NE(help, nullptr);
                               QTest::mouseClick(help, Qt::LeftButton);
                               QTest::keyClick(help, Qt::Key_F1);
                           }});
    Menu(CmdGraphNewParameter);
    const auto prompts = PortTakeRecordedPrompts();
    std::vector<PortRecordedPrompt> alerts;
    for (const PortRecordedPrompt& p : prompts)
        if (p.kind == PortRecordedPrompt::Alert) alerts.push_back(p);
    ASSERT_EQ(alerts.size(), 2u);
    for (const PortRecordedPrompt& a : alerts) {
        EXPECT_EQ(a.title, "Help Not Found");
        EXPECT_EQ(a.code, AlertHelpMissing);
    }
    // The Help menu says the same.
    app->MainFrame()->Menus()->HelpMenu()->actions()[0]->trigger();
    const auto menu = PortTakeRecordedPrompts();
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].title, alerts[0].title);
}

TEST_F(ProgramPaths, TheStatusLineSaysWhatTheArrowWouldDo) {
    Choose(ToolPoint);
    Click(200, 200);
    // Named by its shown label; nothing selected.
    Choose(ToolText);
    Click(200, 200);
    Choose(ToolTranslateArrow);
    Click(400, 350);
    Move(201, 201);
    QTest::qWait(10);
    EXPECT_EQ(Status().toStdString(), "Drag or Select Point A");
    Click(200, 200);
    Move(400, 350);
    QTest::qWait(10);
    EXPECT_EQ(Status().toStdString(), "Selected: Point A");
}

TEST_F(ProgramPaths, ASlowOperationIsNamedOnTheStatusLineAfterHalfASecond) {
    PortBusyTracker* busy = nullptr;
    ASSERT_TRUE(PortBeginBusy(1, 10, false, &busy));
    PortPollBusy(0, busy);
    EXPECT_NE(Status(), "Opening...");
    QTest::qWait(550);
    PortPollBusy(1, busy);
    EXPECT_EQ(Status(), "Opening...");
    PortEndBusy(busy);
    EXPECT_NE(Status(), "Opening...");
}

} // namespace
