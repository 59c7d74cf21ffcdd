/*
 * Brings the engine's modules up in one fixed sequence, takes them down again, and holds the quit
 * request that links the two. EngineStartup returns 1 only after its last step; a failure once
 * memory is ready falls through to one shared release block and returns 0. EngineHooks entries
 * replace single steps, and most null entries fall back to the real function. QuitRequest records
 * what the user chose, QuitPending reports it, and EngineShutdown later reads the same record to
 * decide whether preferences are written.
 */
#include "engine/core/engine_startup.h"

#include "engine/core/color_select.h"
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/labels.h"
#include "engine/core/legacy_file.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/stream.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/graph_commands.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/commands/split_merge.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/print_layout.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/caption.h"
#include "engine/objects/objects_register.h"

#include <cstdlib>
#include <cstring>

// The steps of start-up and shut-down other modules own; tests put stand-ins in their place.
EngineStartupHooks EngineHooks = {
    [] { return ToolModuleInit() ? 1 : 0; },
    [] { PrintLayoutPages(nullptr, nullptr); },
    PortScanToolFolder,
    ToolFolderFree,
};

namespace {

struct QuitState {
    int requested = 0;
    int savePreferences = 0;
    int value = 0;
};
QuitState gQuit;
int gTextEncoding = 0;

// Runs a hook that may be null; a null one is simply skipped, with no default step in its place.
void Release(void (*fn)()) {
    if (fn) fn();
}

} // namespace

void EngineFatalExit() { std::exit(1); }

int EngineStartup() {
    // Memory comes first and is given the exit handler. A failure here returns directly, as
    // nothing has been set up that needs releasing.
    if (!MemInit(EngineFatalExit)) return 0;
    // Menus register their items after start-up; none may survive an earlier run.
    CmdItemsFree();
    // Tells the release block whether the stream table exists, so that it is freed only after a
    // successful create.
    bool streams = false;
    // The loop body runs once; it exists so that break can leave any failed step for the release
    // block below.
    do {
        if (!StreamTableCreate()) break;
        streams = true;
        ObjectsRegisterAll();
        ColorSelectInstall();
        LabelRegister();
        ToolEngineInstall();
        CustomToolsInstall();
        ScriptViewInstall();
        DocHooks.toolLibraryClosing = ToolLibraryClosing;
        DocHooks.toolboxLeaveCustomTool = ToolboxLeaveCustomTool;
        SplitMergeRegister();
        LegacyInstall();
        GraphCommandsInstallHooks();
        CalcCommandsInstall();
        LocusCommandInstall();
        MotionInstall();
        ButtonsInstall();
        PropsRegister();
        CaptionsRegister();
        CaptionEditInstall();
        gTextEncoding = PortTextEncodingCode();
        TextUtilsLoadWords();
        if (!(EngineHooks.resourcesMatchBuild ? EngineHooks.resourcesMatchBuild()
                                              : ResourcesMatchBuild()))
            break;
        PortSetCustomColors(PortNewCustomColors());
        // Defaults go in before the load, so the preferences are already filled when PrefsLoad
        // runs.
        PrefsDefaults(&PrefsGlobal());
        PrefsLoad();
        int metrics =
            EngineHooks.initDrawMetrics ? EngineHooks.initDrawMetrics() : PortInitDrawMetrics();
        // The order of the test matters: without drawing metrics the tool module is not started at
        // all.
        if (!metrics ||
            !(EngineHooks.toolModuleInit ? EngineHooks.toolModuleInit() : ToolModuleInit())) {
            PortSetCustomColors(nullptr);
            break;
        }
        PromptReset();
        // Drops a request left by an earlier run, which would otherwise end this one at once.
        gQuit = QuitState{};
        Release(EngineHooks.printLayoutPages);
        TypeNamesLoad();
        if (EngineHooks.scanToolFolder)
            EngineHooks.scanToolFolder();
        else
            PortScanToolFolder();
        return 1;
    } while (false);
    // The tool folder needs no release here, because its scan is the last step and no failure
    // follows it.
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
    if (EngineHooks.toolFolderFree)
        EngineHooks.toolFolderFree();
    else
        ToolFolderFree();
    MemReserveFree();
    gQuit = QuitState{};
}

void QuitRequest(int savePreferences, int value) {
    gQuit.requested = 1;
    gQuit.savePreferences = savePreferences;
    gQuit.value = value;
}

// The outputs are written only when a request is pending, and either pointer may be null.
int QuitPending(int* savePreferences, int* value) {
    if (!gQuit.requested) return 0;
    if (savePreferences) *savePreferences = gQuit.savePreferences;
    if (value) *value = gQuit.value;
    return 1;
}

// Clears only the flag. The save choice stays, because EngineShutdown still has to read it.
void QuitClear() { gQuit.requested = 0; }

int EngineTextEncoding() { return gTextEncoding; }
