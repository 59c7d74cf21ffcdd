/*
 * Runs the Iterate command from selection to finished rule. The selection becomes a model, its
 * candidates are tested against what the kind of iteration needs, and a request filled from the
 * model then carries the user's choices through the dialog to the build. Picking in the sketch is
 * switched on just before the dialog runs and off right after it, with the request shared by both.
 * A refusal, a cancel or a failed build selects the pre-images again, while a success selects the
 * rule's children.
 */
#include "engine/interaction/commands/iterate_commands.h"

#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/dialogs/iterate_dialog.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/objects/iteration.h"

#include <vector>

namespace {
constexpr int kHelpIterate = 41;

// Replaces the whole selection, so it ends up empty when no object passes the test.
void SelectShown(const std::vector<ObjectRecord*>& objects) {
    SelClear();
    for (ObjectRecord* o : objects)
        if (ObjInList(o) && o->exists && o->hidden == ObjShown && KindSelectable(o->kind) &&
            o->kind != KindDataTable)
            SelAdd(o);
}
} // namespace

void HandlerIterate(int32_t parameter) {
    if (!CurrentSketch) return;
    IterModel model;
    if (!IterModelInit(&model, (parameter & kIterateWithDepthValue) != 0)) return;
    bool points = false, values = false;
    IterMarkCandidates(&model, &points, &values);
    // Kind 51 needs a point and kind 52 a value, while other kinds accept either. With values but
    // no points, 51 is refused and 52 goes on.
    const bool enough = model.selectionKind == 51   ? points
                        : model.selectionKind == 52 ? values
                                                    : points || values;
    if (!enough) {
        MarkClearAll(MarkTempIterate);
        AlertShow(model.selectionKind == 51   ? AlertIterNeedPoints
                  : model.selectionKind == 52 ? AlertIterNeedValues
                                              : AlertIterNeedImages,
                  1);
        SelectShown(model.pre);
        return;
    }
    IterRequest request{};
    IterRequestFill(&request, &model);
    IterDlgUpdateItems(&request);
    PickModeBegin(IterPickFilter, IterPickAccept, nullptr, &request, IterPickHover);
    const bool ok = PortRunDialog(DlgIterate, &request, IterDlgChanged, kHelpIterate, true);
    PickModeEnd();
    MarkClearAll(MarkTempIterate);
    if (ok) {
        IterLastTabulate = request.items[IterItemTabulate].value.integer;
        ObjectRecord* rule = IterBuild(&request, false);
        if (rule) {
            int n = 0;
            ObjectRecord* const* c = ObjChildren(rule, &n);
            SelectShown(std::vector<ObjectRecord*>(c, c + n));
        } else {
            // Nothing was made: the pre-images stay selected, as when cancelled.
            if (model.previewFlags == IterRefused) AlertShow(AlertNoMemory, 0);
            SelectShown(model.pre);
        }
    } else {
        // Without OK no rule takes the preview's place, so it must be removed before the
        // pre-images are selected again.
        if (model.preview) IterDestroyPreview(model.preview);
        model.preview = nullptr;
        SelectShown(model.pre);
    }
    PortFlushSketchUpdate(true);
}

void IterateCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    handlers[kHandlerIterate] = HandlerIterate;
}
