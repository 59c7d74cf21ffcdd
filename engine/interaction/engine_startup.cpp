/*
 * Wires the engine's layers together, starts and stops the process-wide state, and holds the
 * pending quit request. Start-up first fills the core's hook table, so lower layers can call
 * upward, then creates the stream table, runs the install routines and loads preferences, tools
 * and names. A failed step leaves the one-pass loop for a shared clean-up that undoes what was
 * made. Commands record a quit request in gQuit; the shell polls and clears it, while shut-down
 * still reads its save choice, so clearing must not erase that choice.
 */
#include "engine/interaction/engine_startup.h"

#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"
#include "engine/core/stream.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/color_select.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/graph_commands.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/commands/split_merge.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/legacy_file.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/object_kinds_install.h"
#include "engine/interaction/print_layout.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/caption.h"
#include "engine/objects/measure.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <cstdlib>
#include <cstring>

namespace {

struct QuitState {
    int requested = 0;
    int savePreferences = 0;
    int value = 0;
};
QuitState gQuit;
int gTextEncoding = 0;

// The core's upward calls, each to the routine of the layer above that owns it.
void CoreHooksInstall() {
    // The reference makes the assignments below write straight into the core's global table.
    // EngineStartup adds two more hooks later, toolLibraryClosing and toolboxLeaveCustomTool.
    CoreHooks& h = CoreHooksTable;
    h.refreshNextCommandGroup = CmdRefreshNextGroup;
    h.stopMotionOf = [](ObjectRecord* object) { MotionStopForObject(object, 1, 1); };
    h.motionStep = MotionStepAll;
    h.motionStopAll = MotionStopAll;
    h.forgetButton = ButtonForget;
    h.syncButtonCaptions = ButtonsSyncCaptions;
    h.runDueButtons = ButtonsRunDue;
    // The menu bits are updated from both sketches before the modes end. Running and paused motion
    // survive a change of front sketch; other modes do not, text editing included.
    h.frontSketchChanging = [](SketchRecord* oldFront, SketchRecord* newFront) {
        MotionUpdateMenuBits(oldFront, newFront);
        ModeEndAllExcept(ModeMotionRunning | ModeMotionPaused);
    };
    // Unlike a change of front sketch, undo leaves text editing on. The result tells the core
    // whether text editing is still active after the other modes have ended.
    h.endModesForUndo = [] {
        ModeEndAllExcept(ModeMotionRunning | ModeMotionPaused | ModeTextEditing);
        return (InteractionState() & ModeTextEditing) != 0;
    };
    // Hands the point's own coordinates and existence flag back to PointSetPosition, so the point
    // is set again where it already is.
    h.replacePoint = [](ObjectRecord* point) {
        const PointData* p = PointDataOf(point);
        PointSetPosition(point, p->x, p->y, point->exists, nullptr, 1);
    };
    h.axisOrigin = [](ObjectRecord* axis, double* x, double* y) {
        const AxisData* a = AxisDataOf(axis);
        *x = a->originX;
        *y = a->originY;
    };
    h.measureUseLabelName = MeasureUseLabelName;
    h.valueShowsLabel = [](ObjectRecord* object) {
        return MeasureDataOf(object)->labelMode == MeasureLabelObject;
    };
    h.scriptSetComment = ScriptSetComment;
    h.scriptForget = ScriptForget;
    h.scriptShow = ScriptShow;
    h.scriptStepObjectChanged = ScriptStepObjectChanged;
    h.toolSelectCustom = ToolSelectCustom;
}

} // namespace

void EngineFatalExit() { std::exit(1); }

int EngineStartup() {
    CoreHooksInstall();
    // The exit routine is handed over here for the memory module's fatal case. A failure at this
    // step returns at once, before there is anything for the clean-up below to free.
    if (!MemInit(EngineFatalExit)) return 0;
    // Menus register their items after start-up; none may survive an earlier run.
    CmdItemsFree();
    // Remembers whether the stream table exists, so the clean-up frees it only when it was
    // created.
    bool streams = false;
    do {
        if (!StreamTableCreate()) break;
        streams = true;
        ObjectsRegisterAll();
        ObjectKindsInstall();
        ColorSelectInstall();
        LabelRegister();
        ToolEngineInstall();
        CustomToolsInstall();
        ScriptViewInstall();
        CoreHooksTable.toolLibraryClosing = ToolLibraryClosing;
        CoreHooksTable.toolboxLeaveCustomTool = ToolboxLeaveCustomTool;
        SplitMergeRegister();
        LegacyInstall();
        LocusCommandInstall();
        ButtonsInstall();
        CaptionsRegister();
        CaptionEditInstall();
        gTextEncoding = PortTextEncodingCode();
        TextUtilsLoadWords();
        if (!ResourcesMatchBuild()) break;
        PortSetCustomColors(PortNewCustomColors());
        // Defaults go in before the load; the other order would overwrite what PrefsLoad has read.
        PrefsDefaults(&PrefsGlobal());
        PrefsLoad();
        if (!PortInitDrawMetrics() || !ToolModuleInit()) {
            // The custom colours were set a few lines above, so this exit must drop them itself.
            // The earlier exits leave the loop before the colours are set, and the shared clean-up
            // does not touch them.
            PortSetCustomColors(nullptr);
            break;
        }
        PromptReset();
        // A request left from an earlier run in the same process would otherwise end this one at
        // the first poll.
        gQuit = QuitState{};
        PrintLayoutPages(nullptr, nullptr);
        TypeNamesLoad();
        PortScanToolFolder();
        return 1;
    } while (false);
    CmdItemsFree();
    if (streams) StreamTableFree();
    MemReserveFree();
    return 0;
}

void EngineShutdown() {
    // The shell clears the quit flag before it exits, so the save request is what counts.
    if (gQuit.savePreferences) PrefsSave();
    CmdItemsFree();
    StreamTableFree();
    PromptFree();
    PortSetCustomColors(nullptr);
    ToolFolderFree();
    MemReserveFree();
    gQuit = QuitState{};
}

// Only records the request; nothing ends here. A later request replaces both values of an earlier
// one: QuitRequest(1, 0) followed by QuitRequest(0, 0) leaves the preferences unsaved at
// shut-down.
void QuitRequest(int savePreferences, int value) {
    gQuit.requested = 1;
    gQuit.savePreferences = savePreferences;
    gQuit.value = value;
}

// With no request pending the outputs are not written, so callers must look at the result first.
int QuitPending(int* savePreferences, int* value) {
    if (!gQuit.requested) return 0;
    if (savePreferences) *savePreferences = gQuit.savePreferences;
    if (value) *value = gQuit.value;
    return 1;
}

void QuitClear() { gQuit.requested = 0; }

int EngineTextEncoding() { return gTextEncoding; }
