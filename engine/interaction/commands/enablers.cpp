/*
 * Decides how menu items look and what they run, and assembles the built-in enabler and handler
 * tables. An enabler reads shared state, such as the current sketch and document, the selection
 * census and the Shift state, then writes a name item, a variant and a handler slot and returns
 * whether the item is enabled. The enablers here write the wording before they give up, so a
 * disabled item still has text. The chosen slot and parameter later reach a handler, so an enabler
 * and its handler must agree on what the parameter means.
 */
#include "engine/interaction/commands/enablers.h"

#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/geometry.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/color_select.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/clipboard.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/graph_commands.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/iterate_commands.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/commands/plot_points_command.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/commands/split_merge.h"
#include "engine/interaction/commands/table_commands.h"
#include "engine/interaction/commands/transform_commands.h"
#include "engine/interaction/dialogs/doc_options.h"
#include "engine/interaction/dialogs/preferences.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/calc_editor.h"
#include "engine/objects/merge_text.h"

#include <iterator>

namespace {

// Name items of string list 1 used below.
enum : uint16_t {
    ItemUndo = 50,
    // The named forms go with CmdVariantUndo, which has the text of the step filled in; the plain
    // forms are used with variant 0.
    ItemUndoNamed = 51,
    ItemRedo = 52,
    ItemRedoNamed = 53,
    ItemSplitMerge = 54,
    ItemSplitMergedText = 59,
    ItemMergeText = 60,
    ItemMergeTextToPoint = 61,
    ItemUndoAll = 148,
    ItemRedoAll = 149,
    ItemShowAllHidden = 48,
    ItemEraseTraces = 121,
    ItemSnapPoints = 104,
    // The next number, 101, is the wording used while the grid is shown; EnablerGridShown reaches
    // it by adding 1. The coordinate system pair 102 and 103 works the same way.
    ItemShowGrid = 100,
    ItemShowCoordSystem = 102,
    ItemSelectAll = 86, // then one per tool's kind, 87 to 92
    ItemShowToolbox = 135,
    ItemHideToolbox = 136,
    ItemShowTextPalette = 186,
    ItemHideTextPalette = 187,
    ItemSaveDialog = 41,
    ItemSave = 42,
    ItemSaveAs = 43,
    ItemSaveAsHtml = 44,
    ItemCloseAsk = 151,
    ItemClose = 152,
};

// Handler slots named by the enablers below.
enum : uint16_t {
    // These numbers are indexes into CommandHandlerTable and must stay below kCommandHandlerCount,
    // 65.
    HandlerSelectAll = 23,
    HandlerUndoRedo = 13,
    HandlerSplit = 14,
    HandlerMergedText = 16,
    HandlerMergeText = 17,
    HandlerSave = 8,
    HandlerShowAllHidden = 11,
    HandlerShowGrid = 27,
    HandlerSnapPoints = 28,
    // The three grid form rows carry this same 30 in their packed parameters, so the two places
    // have to change together.
    HandlerGridForm = 30,
    HandlerEraseTraces = 31,
    HandlerPrefs = 35,
    HandlerProperties = 36,
    HandlerToolbox = 37,
    HandlerTextPalette = 43,
    HandlerClose = 45,
    HandlerMotionControllerShow = 48,
    HandlerAnimate = 18,
    HandlerChangeSpeed = 20,
    HandlerStopAll = 32,
    HandlerPauseToggle = 33,
    HandlerStopAllSketches = 44,
    HandlerArcInterior = 51,
};

// One parameter list for the enablers here, so that they all match CommandEnablerFn and can be
// stored in the table. The names are fixed by the macro, which is why bodies cast the ones they
// don't use to void.
#define ENABLER_ARGS                                                                               \
    int item, int parameter, uint16_t *nameItem, uint16_t *variant, uint16_t *handler,             \
        int32_t *handlerParameter

// The marked coordinate system while it exists.
ObjectRecord* MarkedSystem() {
    // Null when there is no sketch, and also when the slot is not in the set state or its object
    // no longer exists, so callers need only one test.
    if (!CurrentSketch) return nullptr;
    const MarkSlot& slot = CurrentSketch->marks.slots[MarkSlotCoordSystem];
    if (slot.state != MarkSet3 || !slot.object || !slot.object->exists) return nullptr;
    return slot.object;
}

// Unpacks a row parameter made by Item() and passes the item's row number to the handler. For
// -28135 the cast to unsigned gives 37401, or 0x9219: name item 0x92 = 146 and handler 0x19 = 25.
// Shifting the negative value directly would carry the sign down and give name item 65426.
int CmdEnableAlways(ENABLER_ARGS) {
    *nameItem = uint16_t(uint16_t(parameter) >> 8);
    *handler = uint16_t(parameter & 0xFF);
    *variant = 0;
    *handlerParameter = CmdItemCommand(item);
    // Nothing is checked, so the item stays enabled even with no sketch or document open.
    return 1;
}

// The same unpacking as CmdEnableAlways, with the outputs written either way; only the enabled
// state depends on the sketch.
int CmdEnableWithSketch(ENABLER_ARGS) {
    CmdEnableAlways(item, parameter, nameItem, variant, handler, handlerParameter);
    return CurrentSketch != nullptr;
}

// Serves both undo and redo. It starts from the plain wording and refines it only when the
// sketch's history has a step in that direction.
int CmdEnableUndoRedo(ENABLER_ARGS) {
    (void)item;
    // Bit 0 of the row parameter picks the direction: the undo row passes 0, the redo row 1.
    const bool redo = parameter & 1;
    *handler = HandlerUndoRedo;
    *handlerParameter = parameter;
    *variant = 0;
    *nameItem = redo ? ItemRedo : ItemUndo;
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    // While a caption is being edited its editor answers instead of the sketch history. The plain
    // wording stays, since the history's step name would describe a different change, and Shift
    // has no effect.
    if ((InteractionState() & ModeTextEditing) && s->captionEditor)
        return CaptionEditCanUndo(redo ? 1 : 0);
    // With no step in this direction the item is disabled under its plain name.
    if (!(redo ? s->undoRedo : s->undoLast)) return 0;
    // Shift turns the command into all the way back or forward. Bit 9 tells handler 13 so: redo
    // sends 1 | 0x200 = 513, undo sends 512.
    if (CmdShiftState()) {
        *nameItem = redo ? ItemRedoAll : ItemUndoAll;
        *handlerParameter = parameter | 0x200;
    } else {
        *nameItem = redo ? ItemRedoNamed : ItemUndoNamed;
        *variant = CmdVariantUndo;
    }
    return 1;
}

// The text cases are decided here; every other wording comes from the split/merge module.
int CmdEnableSplitMerge(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    *nameItem = ItemSplitMerge;
    *variant = 0;
    *handler = HandlerSplit;
    *handlerParameter = 0;
    // The outputs set above are the defaults; each case below changes just what differs, so the
    // parameter remains 0 unless a case sets it.
    SketchRecord* s = CurrentSketch;
    if (!s || !s->selectionHead) return 0;
    const uint16_t* n = Census.counts;
    // The count for TypeObject takes in the whole selection, so comparing it with a specific count
    // shows that nothing else is selected.
    const int selected = n[TypeObject];
    // Needs exactly one text and one point with Shift held. It is tested first so that Shift
    // overrides whatever the split/merge module would offer for the same pair. Parameter 1
    // separates this from the merging of several texts, which uses the same handler with 0.
    if (CmdShiftState() && selected == 2 && n[TypeText] == 1 && n[TypeAnyPoint] == 1) {
        *nameItem = ItemMergeTextToPoint;
        *handler = HandlerMergeText;
        *handlerParameter = 1;
        return 1;
    }
    // A merged text selected alone has its own handler, so it must be caught before the general
    // split case.
    if (selected == 1 && n[TypeMergedText] == 1) {
        *nameItem = ItemSplitMergedText;
        *handler = HandlerMergedText;
        return 1;
    }
    // Every selected object bears text (the census's sense), one of them a caption.
    if (selected >= 2 && n[TypeCaption] >= 1 && n[TypeAnyDataTable] == 0 &&
        Census.flags[CensusAllTextStyled]) {
        *nameItem = ItemMergeText;
        *handler = HandlerMergeText;
        return 1;
    }
    // The remaining selections are left to the module, which also decides whether the item is
    // enabled.
    return SplitMergeDescribe(nameItem, variant, handler, handlerParameter);
}

// The wording follows the present state and the parameter is the state wanted next: 0 hides a
// visible toolbox, 1 shows a hidden one. It needs no sketch.
int EnablerToolbox(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    const bool shown = PortToolboxVisible();
    *nameItem = shown ? ItemHideToolbox : ItemShowToolbox;
    *variant = 0;
    *handler = HandlerToolbox;
    *handlerParameter = shown ? 0 : 1;
    return 1;
}

// Works like the toolbox item, with the text palette's own wording and handler.
int EnablerTextPalette(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    const bool shown = PortTextPaletteVisible();
    *nameItem = shown ? ItemHideTextPalette : ItemShowTextPalette;
    *variant = 0;
    *handler = HandlerTextPalette;
    *handlerParameter = shown ? 0 : 1;
    return 1;
}

// Select All takes the current tool's kind of object; name items 86 to 92 of list 1.
int CmdEnableSelectAll(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    // Pairs a tool with the object type that Select All takes while that tool is current.
    struct ByTool {
        int tool;
        int type;
    };
    // The order matters, because an entry's position also selects its name item: the point tool at
    // 0 gives 87, the compass at 1 gives 88 and the text tool at 5 gives 92.
    static constexpr ByTool kByTool[] = {{ToolPoint, TypePoint},     {ToolCompass, TypeCircle},
                                         {ToolSegment, TypeSegment}, {ToolRay, TypeRay},
                                         {ToolLine, TypeLine},       {ToolText, TypeText}};
    // With a tool that is not in the list the command takes objects of every type, under name item
    // 86.
    int type = TypeObject, name = ItemSelectAll;
    const int tool = ToolCurrentKind();
    for (int i = 0; i < int(std::size(kByTool)); ++i)
        if (kByTool[i].tool == tool) {
            type = kByTool[i].type;
            name = ItemSelectAll + 1 + i;
        }
    *nameItem = uint16_t(name);
    *variant = 0;
    *handler = HandlerSelectAll;
    *handlerParameter = type;
    // Depends on the front sketch, where the other enablers here look at the current one.
    return FrontSketch != nullptr;
}

// Toggles the grid, or the coordinate system while Shift is held. The name item and the parameter
// both encode the two choices: with Shift down and the system shown they are 103 and 3, without
// Shift and not shown 100 and 0.
int EnablerGridShown(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    ObjectRecord* system = MarkedSystem();
    // Having no marked system counts as not shown, so the item then offers to show one.
    const bool shown = system && system->hidden == ObjShown;
    // Used as a number in the parameter, where it becomes bit 1; that relies on the value being 0
    // or 1.
    const int shift = CmdShiftState();
    *nameItem = uint16_t((shift ? ItemShowCoordSystem : ItemShowGrid) + (shown ? 1 : 0));
    *variant = 0;
    *handler = HandlerShowGrid;
    *handlerParameter = 2 * shift + (shown ? 1 : 0);
    return CurrentSketch != nullptr;
}

// Leaves the handler parameter as the caller passed it.
int EnablerShowAllHidden(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    (void)handlerParameter;
    *nameItem = ItemShowAllHidden;
    *variant = 0;
    *handler = HandlerShowAllHidden;
    // Relies on the sketch's running count of hidden objects rather than searching for them.
    return CurrentSketch && CurrentSketch->hiddenCount > 0;
}

int EnablerEraseTraces(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    (void)handlerParameter;
    *nameItem = ItemEraseTraces;
    *variant = 0;
    *handler = HandlerEraseTraces;
    // An empty extent means no traces have been drawn. The sketch must be tested first, since the
    // extent is read through it.
    return CurrentSketch && !ShortRectIsEmpty(CurrentSketch->traceExtent);
}

// The handler is shared with Save As and told apart by the parameter: 0 saves, 1 is Save As and 2
// is the HTML form.
int EnablerSave(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    *handler = HandlerSave;
    *handlerParameter = 0;
    *variant = 0;
    *nameItem = ItemSave;
    // A document without unsaved changes leaves the item disabled under the plain Save name.
    if (!CurrentDoc || !DocNeedsSave(CurrentDoc)) return 0;
    // A document that cannot be written in place gets the dialog wording, while the handler and
    // its parameter stay the same.
    const bool writable = PortCurrentDocumentWritable();
    *nameItem = writable ? ItemSave : ItemSaveDialog;
    return 1;
}

int EnablerSaveAs(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    // Shift switches both the wording and the parameter, so the two stay in step.
    const int shift = CmdShiftState();
    *handler = HandlerSave;
    *nameItem = shift ? ItemSaveAsHtml : ItemSaveAs;
    *handlerParameter = shift ? 2 : 1;
    *variant = 0;
    return CurrentDoc != nullptr;
}

// The wording tells whether unsaved changes exist; the handler is the same in both cases. The
// parameter is left as the caller passed it.
int EnablerClose(ENABLER_ARGS) {
    (void)item;
    (void)parameter;
    (void)handlerParameter;
    *handler = HandlerClose;
    *variant = 0;
    *nameItem = CurrentDoc && DocNeedsSave(CurrentDoc) ? ItemCloseAsk : ItemClose;
    return CurrentDoc != nullptr;
}

// An item that keeps the menu's text.
int EnableKeepText(int item, uint16_t* nameItem, uint16_t* variant) {
    *nameItem = CmdItemAt(item) ? CmdItemAt(item)->nameItem : 0;
    *variant = 0;
    // An index that names no item gets name item 0; a real one gets back the name it already had.
    return 0;
}

// Handler 13 steps the history back or forward (bit 0 redo, bit 9 all the way); running out of
// memory on the way is told, anything else is in the sketch.
void UndoRedo(int32_t parameter) {
    if (CmdUndoRedo(parameter) == StatusNoMemory) AlertShow(StatusNoMemory, 1);
}

// Handler 31 takes no argument; the port erases the current sketch's traces.
void EraseTraces(int32_t) { PortEraseTraces(0); }

} // namespace

// Fills the slots that no module has taken yet and replaces a null registration. The handler and
// parameter are cleared, but the item keeps its present text so that it does not go blank.
int CmdEnableNever(ENABLER_ARGS) {
    (void)parameter;
    *handler = 0;
    *handlerParameter = 0;
    return EnableKeepText(item, nameItem, variant);
}

std::array<CommandEnablerFn, kCommandEnablerCount> CmdBuiltInEnablers() {
    // Position is the enabler number used in the command rows, so entries must not be reordered:
    // the save row's 14 has to land on EnablerSave and the paste row's 18 on EnablerPaste.
    std::array<CommandEnablerFn, kCommandEnablerCount> enablers = {
        CmdEnableAlways,    CmdEnableBySelection, CmdEnableUndoRedo,  CmdEnableSplitMerge,
        CmdEnableMotion,    EnablerToolbox,       CmdEnableSelectAll, CmdEnableNever,
        EnablerGridShown,   EnablerShowAllHidden, EnablerEraseTraces, CmdEnableNever,
        EnablerTextPalette, CmdEnableWithSketch,  EnablerSave,        EnablerSaveAs,
        EnablerClose,       EnablerPreferences,   EnablerPaste};
    // Has to follow the list above, because it replaces the CmdEnableNever entries placed there.
    GraphCommandsInstallEnablers(enablers); // grid form (7) and snapping (11)
    return enablers;
}

// Fills the slots one by one and through the modules' installers. A later write to a slot replaces
// an earlier one, so moving a line can change which handler wins.
std::array<CommandHandlerFn, kCommandHandlerCount> CmdBuiltInHandlers() {
    // Starts with every slot null, so a slot nobody fills reads as having no handler instead of
    // holding a stray pointer.
    std::array<CommandHandlerFn, kCommandHandlerCount> handlers{};
    handlers[HandlerUndoRedo] = UndoRedo;
    handlers[HandlerEraseTraces] = EraseTraces;
    handlers[HandlerArcInterior] = PortCmdArcInterior;
    handlers[HandlerMotionControllerShow] = MotionControllerShow;
    handlers[HandlerPrefs] = PrefsCommand;
    handlers[HandlerProperties] = PropsCommand;
    CmdHandlersInstall(handlers);
    GraphCommandsInstallHandlers(handlers);
    handlers[HandlerAnimate] = CmdAnimateSelection;
    handlers[HandlerChangeSpeed] = CmdChangeSpeed;
    // Passes on only bit 1 of the parameter: 3 becomes 2, and 1 becomes 0.
    handlers[HandlerStopAll] = [](int32_t selection) { MotionStopAll(selection & 2); };
    // The wrapper drops the parameter, because the motion call takes none and the table needs one
    // common signature. A lambda without captures converts to that plain function pointer.
    handlers[HandlerPauseToggle] = [](int32_t) { MotionPauseToggle(); };
    handlers[HandlerStopAllSketches] = [](int32_t) { MotionStopAllSketches(); };
    TransformCommandHandlers(handlers);
    handlers[HandlerMergedText] = MergedTextCommand;
    handlers[HandlerMergeText] = CmdMergeText;
    handlers[kHandlerPlotPoints] = HandlerPlotPoints;
    handlers[kHandlerLocus] = HandlerLocus;
    CalcCommandsInstallHandlers(handlers);
    ColorCommandsInstallHandlers(handlers);
    // The menu item's enabler sends its row number, 93, as the parameter; the dialog takes a fixed
    // 1 instead, so the row number is ignored.
    handlers[kHandlerDocOptions] = [](int32_t) { DocOptionsRun(1); };
    TableCommandsInstallHandlers(handlers);
    IterateCommandsInstallHandlers(handlers);
    ClipboardInstallHandlers(handlers);
    return handlers;
}
