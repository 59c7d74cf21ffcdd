// What the Properties pages read and write of calculations, parameters, iteration rules and
// tables.
#include "engine/core/object.h"
#include "engine/core/type_table.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/objects/calc.h"
#include "engine/objects/iteration.h"
#include "engine/objects/table.h"

#include <cstdint>

// Null-tolerant, like PropsExpressionKind below; an object of another kind gives false without
// reaching ParamIsParameterType.
bool PropsIsParameter(const ObjectRecord* o) {
    return o && o->kind == KindCalc && ParamIsParameterType(o);
}

// The const_cast only fits CalcDataOf's parameter type; nothing is written through it. Null and
// objects of other kinds give -1, so a caller must test for -1 before using the result as an
// expression kind.
int PropsExpressionKind(const ObjectRecord* o) {
    return o && o->kind == KindCalc ? CalcDataOf(const_cast<ObjectRecord*>(o))->expression.kind
                                    : -1;
}
// ObjUpdate runs only when ParamSetValue returns true.
void PropsSetParameter(ObjectRecord* o, double value) {
    if (ParamSetValue(o, value, true)) ObjUpdate(o, nullptr, 1);
}
// 1 for an angle parameter, 2 for a distance parameter, 0 for other types. The object must not be
// null.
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
    // The five values are positional: minimum, maximum, step, rate and keyStep, in the order
    // PropsGetParamRange fills them.
    ParamSetRange(o, in->values[0], in->values[1], in->values[2], in->values[3], in->values[4],
                  in->continuous, r.direction);
}

bool PropsIterGet(ObjectRecord* rule, PropsIterFields* out) {
    // When this returns false, out is left untouched.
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

int PropsTableOption(const ObjectRecord* t) {
    // The data is cast without a kind check, so the caller must pass a table.
    return static_cast<const TableData*>(ObjKindData(t))->tracking;
}
