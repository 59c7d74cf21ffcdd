#include "engine/interaction/object_kinds_install.h"

#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/type_table.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/command_hooks.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/motion_block.h"
#include "engine/objects/calc.h"
#include "engine/objects/caption.h"
#include "engine/objects/iteration.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/param_color.h"
#include "engine/objects/picture.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"

#include <climits>
#include <cstdint>

namespace {

bool IsParameter(const ObjectRecord* o) {
    return o && o->kind == KindCalc && ParamIsParameterType(o);
}

// ---- the Value and Parameter pages of Properties ----
int PropsExpressionKind(const ObjectRecord* o) {
    return o && o->kind == KindCalc ? CalcDataOf(const_cast<ObjectRecord*>(o))->expression.kind
                                    : -1;
}
void PropsSetParameter(ObjectRecord* o, double value) {
    if (ParamSetValue(o, value, true)) ObjUpdate(o, nullptr, 1);
}
int PropsParamUnitClass(ObjectRecord* o) {
    return o->type == TypeAngleParameter ? 1 : o->type == TypeDistanceParameter ? 2 : 0;
}
void PropsGetParamRange(ObjectRecord* o, PropsParamRange* out) {
    ParamRange r;
    ParamGetRange(o, false, &r);
    *out = {{r.minimum, r.maximum, r.step, r.rate, r.keyStep}, r.continuous, r.direction};
}
void PropsSetParamRange(ObjectRecord* o, const PropsParamRange* in) {
    // The direction is read again: the page never shows it.
    ParamRange r;
    ParamGetRange(o, false, &r);
    ParamSetRange(o, in->values[0], in->values[1], in->values[2], in->values[3], in->values[4],
                  in->continuous, r.direction);
}

// ---- the Iteration page ----
bool PropsIterGet(ObjectRecord* rule, PropsIterFields* out) {
    if (!rule || rule->kind != KindIterRule) return false;
    const IterRuleData* d = IterRuleDataOf(rule);
    out->depth = int32_t(d->depth);
    out->finalOnly = int32_t(d->finalOnly);
    out->randomness = int32_t(d->random);
    out->seed = d->seed;
    out->maps = d->maps;
    out->hasRandomPoints = d->pathPositions != nullptr;
    return true;
}

} // namespace

void ObjectKindsInstall() {
    ObjectsUpcalls.clearPrompt = PromptClear;
    ObjectsUpcalls.stopMotionForObject = MotionStopForObject;
    ObjectsUpcalls.newParameterFromCalculator = ParameterNewFromCalc;

    // Calculations and parameters.
    PropsHooks.calcExpressionKind = PropsExpressionKind;
    PropsHooks.paramIsParameter = IsParameter;
    PropsHooks.paramGetValue = [](ObjectRecord* o) { return ParamGetValue(o); };
    PropsHooks.paramSetValue = PropsSetParameter;
    PropsHooks.paramUnitClass = PropsParamUnitClass;
    PropsHooks.paramGetRange = PropsGetParamRange;
    PropsHooks.paramSetRange = PropsSetParamRange;

    // Captions and merged texts.

    // Pictures.

    // Tables.
    PropsHooks.tableOption = [](const ObjectRecord* t) {
        return static_cast<const TableData*>(ObjKindData(t))->tracking;
    };
    PropsHooks.tableSetOption = TableSetOption;

    // Iteration.
    PropsHooks.iterGet = PropsIterGet;
    PropsHooks.iterSetParam = IterSetParam;
    PropsHooks.iterImageCount = [](int depth, int maps) {
        const uint64_t n =
            IterImageCount(depth < 0 ? 0 : uint64_t(depth), maps < 0 ? 0 : uint64_t(maps));
        return n > uint64_t(INT32_MAX) ? int(INT32_MAX) : int(n);
    };

    // Texts of a document from the other platform's character set: the text-bearing kinds
    // convert their formatted text and label, tables their cells and label, every other kind
    // its label alone.
    for (int kind = 0; kind < KindCount; ++kind) {
        if (!(KindTable[kind].routines & KindSlotReencode)) continue;
        KindRoutines r;
        r.reencode = KindTable[kind].textIface == TextIfaceTextKinds ? TextObjReencode
                     : kind == KindDataTable                         ? TableReencode
                                                                     : LabelReencode;
        KindRegister(kind, r);
    }
}
