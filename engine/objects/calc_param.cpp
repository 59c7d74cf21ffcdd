// Parameters: literal calculations with an animation range and keyboard steps.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/calc_edit.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/param_format.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Token capacity for a formatted value when stepping or creating a parameter; ParamRunDialog
// passes 256 instead.
constexpr int kValueCapacity = 40;
// ParamStepSelected restarts this time limit after a step, so presses at 0, 500 and 1000 ms count
// as one run although the last comes more than 750 ms after the first.
constexpr int kRepeatMs = 750;
constexpr double kRangeLimit = 1000000;
constexpr double kStepLimit = 500000;

bool IsAngle(const ObjectRecord* o) { return TypeIsA(o->type, TypeAngleParameter); }
bool IsDistance(const ObjectRecord* o) { return TypeIsA(o->type, TypeDistanceParameter); }

int SketchAngleUnit() {
    return CurrentSketch ? CurrentSketch->angleUnit : PrefsGlobal().doc.angleUnit;
}
int SketchDistanceUnit() {
    return CurrentSketch ? CurrentSketch->distanceUnit : PrefsGlobal().doc.distanceUnit;
}

// The sketch's units to internal units.
double FromSketch(const ObjectRecord* o, double v) {
    // Units are looked up at the moment of the call, from the current sketch or, without one, from
    // the preferences. A scalar parameter has no unit and passes through unchanged.
    if (IsAngle(o)) return UnitsToRadians(v, SketchAngleUnit());
    if (IsDistance(o)) return UnitsFromDistanceIndex(v, SketchDistanceUnit());
    return v;
}

// Describes the latest key step, so that the next press can be recognised as part of the same run.
// The default state has a null sketch, which cannot match because ParamStepSelected returns early
// without a sketch.
struct StepMemory {
    SketchRecord* sketch = nullptr;
    uint32_t selectionCount = 0;
    bool up = false;
    PortDeadline deadline = 0;
};
StepMemory gStep;
} // namespace

// The distance and angle parameters descend from the measurements of their unit, not from
// the scalar parameter.
bool ParamIsParameterType(const ObjectRecord* object) {
    return object &&
           (TypeIsA(object->type, TypeParameter) || TypeIsA(object->type, TypeDistanceParameter) ||
            TypeIsA(object->type, TypeAngleParameter));
}

double ParamGetValue(const ObjectRecord* object) {
    return MeasureDataOf(const_cast<ObjectRecord*>(object))->value;
}

// With raw set, the numbers come out as stored. Otherwise the four angle or distance quantities
// are converted back for display; rate, continuous and direction have no such unit and are the
// same in both cases.
void ParamGetRange(ObjectRecord* object, bool raw, ParamRange* out) {
    const ParamFields& p = CalcDataOf(object)->param;
    out->minimum = p.minimum;
    out->maximum = p.maximum;
    out->step = p.step;
    out->keyStep = p.keyStep;
    out->rate = p.rate;
    out->continuous = (p.flags & ParamDiscrete) ? 0 : 1;
    out->direction = p.flags & ParamDirectionMask;
    if (raw) return;
    if (IsAngle(object)) {
        out->minimum = UnitsFromAngle(out->minimum, true);
        out->maximum = UnitsFromAngle(out->maximum, true);
        out->step = UnitsFromAngle(out->step, true);
        out->keyStep = UnitsFromAngle(out->keyStep, true);
    } else if (IsDistance(object)) {
        out->minimum = UnitsToDistance(out->minimum);
        out->maximum = UnitsToDistance(out->maximum);
        out->step = UnitsToDistance(out->step);
        out->keyStep = UnitsToDistance(out->keyStep);
    }
}

// Takes the range in the sketch's units, puts it in order and within limits, and converts last.
// The limits therefore apply to the numbers as entered, for example to degrees and not to the
// stored radians.
void ParamSetRange(ObjectRecord* object, double minimum, double maximum, double step, double rate,
                   double keyStep, int continuous, int direction) {
    if (minimum > maximum) std::swap(minimum, maximum);
    // An empty range would leave no room to move: 5 to 5 becomes 4 to 5.
    if (minimum == maximum) minimum = maximum - 1;
    if (minimum < -kRangeLimit) minimum = -kRangeLimit;
    if (maximum > kRangeLimit) maximum = kRangeLimit;
    // The stored step is positive and the direction carries the sign. A step of -2 with
    // ParamIncreasing becomes 2 with ParamDecreasing; a direction that is neither of the two stays
    // as it is.
    if (step < 0) {
        step = -step;
        if (direction == ParamIncreasing)
            direction = ParamDecreasing;
        else if (direction == ParamDecreasing)
            direction = ParamIncreasing;
    }
    if (step > kStepLimit) step = kStepLimit;
    if (step == 0) step = 1;
    if (rate > 3600) rate = 3600;
    if (!(rate >= 0.001)) rate = 0.001; // NaN too
    if (keyStep == 0) keyStep = 1;
    ParamFields& p = CalcDataOf(object)->param;
    p.minimum = FromSketch(object, minimum);
    p.maximum = FromSketch(object, maximum);
    p.step = FromSketch(object, step);
    // The sign of a key step comes from the key pressed, so just its size is kept.
    p.keyStep = std::fabs(FromSketch(object, keyStep));
    p.rate = rate;
    // The flag is stored inverted: continuous motion leaves ParamDiscrete clear. ParamGetRange
    // turns it round again.
    p.flags = uint16_t((continuous ? 0 : ParamDiscrete) | (direction & ParamDirectionMask));
}

void ParamDefaultRange(ObjectRecord* object) {
    // The numbers must be in the sketch's own unit because ParamSetRange converts them. Both angle
    // branches describe one full turn in steps of an eighth, with a key step of 5 degrees (0.0873
    // radians).
    if (IsAngle(object)) {
        if (SketchAngleUnit() == 0)
            ParamSetRange(object, 0, 6.2831853071796, 0.78539816339745, 1, 0.08726646259971667, 1,
                          ParamIncreasing);
        else
            ParamSetRange(object, 0, 360, 45, 1, 5, 1, ParamIncreasing);
    } else if (IsDistance(object)) {
        ParamSetRange(object, 0, 100, 1, 1, 1, 1, ParamBidirectional);
    } else {
        ParamSetRange(object, -100, 100, 1, 1, 1, 1, ParamBidirectional);
    }
}

// Derives the object's type from its compiled code. When the type changes, the old range is
// replaced, since its numbers were stored for another unit.
void ParamSetTypeFromUnits(ObjectRecord* object, bool isNew, bool force) {
    CalcData* d = CalcDataOf(object);
    int type = TypeParameter;
    // The class of the first code token decides the type; empty code, or another class, gives a
    // plain scalar parameter.
    if (d->code.tokenCount > 0) {
        const unsigned cls = ExprClass(d->code.tokens[0]);
        if (cls == ClassDistance) type = TypeDistanceParameter;
        if (cls == ClassAngle) type = TypeAngleParameter;
    }
    const bool changed = object->type != type;
    object->type = type;
    if (isNew || changed || force) ParamDefaultRange(object);
    if (isNew) {
        // A new parameter is named from the parameters' own alphabet.
        LabelClear(object);
        LabelInitNew(object);
    }
    if (d->measure.labelMode == MeasureLabelTemplate) MeasureUseLabelName(object);
}

// Writes the value as an expression and compiles it, as if it had been typed. Nothing on the
// object changes until both have succeeded, so a return of 0 from either leaves the old definition
// in place.
int ParamSetValue(ObjectRecord* object, double value, bool recordUndo) {
    ExprTokenString tokens;
    if (!ParamFormatValue(&tokens, kValueCapacity, value, object->type)) return 0;
    ExprCode code;
    ExprParentList used;
    int errorPos = 0;
    if (ExprCompile(&tokens, nullptr, 0, nullptr, &code, &used, &errorPos) != ExprOk) {
        MemFree(tokens.tokens);
        ExprParentListFree(&used);
        return 0;
    }
    ExprParentListFree(&used);
    if (recordUndo) return FunctionEditApply(object, nullptr, &tokens, &code) ? 1 : 0;
    // Merged texts compare this count with the one they last saw to find out that a value has to
    // be written again.
    ++object->recomputeCount;
    CalcSwapDefinition(object, &tokens, &code);
    // After the swap these locals hold the object's former tokens and code, so the old definition
    // is what gets freed here.
    MemFree(tokens.tokens);
    ExprCodeFree(&code);
    CalcSetMeasureType(object);
    TextObjClearRefs(object);
    return 1;
}

// Exchanges instead of copying: the caller receives the old definition and owns it afterwards. A
// second call with the same arguments puts the definition back.
void CalcSwapDefinition(ObjectRecord* object, ExprTokenString* expression, ExprCode* code) {
    CalcData* d = CalcDataOf(object);
    std::swap(d->expression, *expression);
    std::swap(d->code, *code);
    // Cached results belong to the code just swapped out and must not serve the new one.
    d->cache = ExprCallCache{};
}

void ParamStepReset() { gStep = StepMemory{}; }

// Moves the selected parameters by their own key steps, then recomputes what depends on them in
// one pass. The undo record has to be written before the first value changes.
void ParamStepSelected(bool up) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    std::vector<ObjectRecord*> params;
    for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected)
        if (o->kind == KindCalc && ParamIsParameterType(o)) params.push_back(o);
    if (params.empty()) return;
    // A press continues the run when sketch, selection count and direction match and the deadline
    // has not passed. Turning from up to down therefore starts a new undo step.
    const bool repetition = gStep.sketch == sketch &&
                            gStep.selectionCount == sketch->selectionCount && gStep.up == up &&
                            !PortDeadlinePassed(gStep.deadline);
    if (!repetition) {
        // One undo step for a run of presses: the values before the first of them.
        // A moved-objects group of the parameters with their values, as motion records it.
        const uint32_t count = uint32_t(params.size());
        const uint32_t bytes = count * kUndoParamEntryBytes;
        uint8_t* cursor = nullptr;
        UndoNameSpec name{28, int16_t(2 * TypeParameter - 2 + (count > 1 ? 1 : 0)), 0, nullptr};
        // When no record can be made, the step still takes place, without an undo entry.
        if (UndoRecord* record =
                UndoBeginRecord(name, 2, count * kUndoObjectBytes + bytes, &cursor)) {
            UndoPutObjectArray(&cursor, int(count), params.data(), UndoItemMovedObjects);
            UndoPutItemHeader(&cursor, UndoItemParamValues, bytes);
            for (ObjectRecord* o : params) {
                // An entry is the object pointer followed by its 8-byte value, copied bytewise
                // because the cursor need not be aligned for either.
                std::memcpy(cursor, &o, kUndoObjectBytes);
                const double v = ParamGetValue(o);
                std::memcpy(cursor + kUndoObjectBytes, &v, 8);
                cursor += kUndoParamEntryBytes;
            }
            UndoCommitRecord(record, 0);
        }
    }
    ObjectRecord* chain = nullptr;
    for (ObjectRecord* o : params) {
        if (ObjectsUpcalls.stopMotionForObject) ObjectsUpcalls.stopMotionForObject(o, 0, 1);
        double step = CalcDataOf(o)->param.keyStep;
        if (IsAngle(o))
            step = std::fabs(UnitsFromAngle(step, false));
        else if (IsDistance(o))
            step = std::fabs(UnitsToDistance(step));
        // No undo is recorded here, since the record made above already covers the whole run.
        ParamSetValue(o, ParamGetValue(o) + (up ? step : -step), false);
        // Links the parameters in reverse order of selection, so that dependants shared by several
        // of them can be collected from a single chain.
        o->chain = chain;
        chain = o;
    }
    // Free parameters are not recomputed as dependants: their own value and text first.
    for (ObjectRecord* o : params) {
        ObjUpdate(o, nullptr, 1);
        ObjInvalidate(o);
    }
    ObjRecomputeDependants(chain);
    PortFlushSketchUpdate(false);
    gStep.sketch = sketch;
    gStep.selectionCount = sketch->selectionCount;
    gStep.up = up;
    PortSetDeadline(&gStep.deadline, kRepeatMs);
}

// Returns null when the value cannot be formatted, no text position is found or creation fails.
// The default range is set last because it depends on the type of the finished object.
ObjectRecord* ParamCreateWithValue(int hidden, int parameterType, double value) {
    auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    if (!r) return nullptr;
    if (!ParamFormatValue(&r->expression, kValueCapacity, value, parameterType) ||
        !MeasureDefaultTextPos(&r->text, MeasureClassCalculation)) {
        CalcCreationRecordFree(r);
        MemFree(r);
        return nullptr;
    }
    ObjectSpec spec{ProdIndependent, 0, hidden, KindCalc, 1, parameterType, 0};
    int16_t result = 0;
    ObjectRecord* o = ObjCreateFull(spec, r, 0, 0, nullptr, &result, 0);
    MemFree(r);
    if (!o) return nullptr;
    ParamDefaultRange(o);
    return o;
}

// Edits an existing parameter directly when one is given; otherwise it hands the entered value and
// name back through out and name. Returns 0 when the dialog is cancelled or the value cannot be
// formatted.
int ParamRunDialog(ObjectRecord* parameter, ExprTokenString* out, char* name, int capacity) {
    constexpr int kNameSize = 256;
    char nameBuffer[kNameSize] = {};
    if (parameter) {
        int n = 0;
        const char* label = LabelGetText(parameter, LabelLevelAuto, &n);
        if (n >= kNameSize) n = kNameSize - 1;
        if (label && n > 0) std::memcpy(nameBuffer, label, size_t(n));
    } else if (name) {
        std::strncpy(nameBuffer, name, kNameSize - 1);
    }
    // Kept for comparison, so that accepting the dialog with an untouched name does not set a
    // label.
    char original[kNameSize];
    std::memcpy(original, nameBuffer, kNameSize);
    PropertyItem items[4] = {};
    items[0].type = PropItemReal;
    items[0].flags = PropItemEnabled | PropItemVisible;
    items[0].value.real = parameter ? ParamGetValue(parameter) : 1.0;
    items[1].type = PropItemTextBuffer;
    items[1].flags = PropItemEnabled | PropItemVisible;
    items[1].value.pointer = nameBuffer;
    items[1].maximum = kNameSize;
    items[2].type = PropItemRadioGroup;
    // An existing parameter keeps its unit, so the unit choice is neither visible nor enabled for
    // it.
    items[2].flags = parameter ? 0 : PropItemEnabled | PropItemVisible;
    items[2].maximum = 2;
    items[3].type = PropItemInteger;
    items[3].value.integer = parameter ? 41 : 40; // caption item of string list 17
    const double before = items[0].value.real;
    if (!PortRunDialog(DlgNewParameter, items, nullptr, parameter ? 36 : 37, false)) return 0;
    nameBuffer[kNameSize - 1] = 0;
    if (parameter) {
        if (std::strcmp(nameBuffer, original) != 0) LabelSet(parameter, nameBuffer, 1);
        if (items[0].value.real != before) ParamSetValue(parameter, items[0].value.real, true);
        return 1;
    }
    // In the order of the dialog's radio buttons; an index outside 0 to 2 falls back to the scalar
    // type.
    static const int kTypes[3] = {TypeParameter, TypeAngleParameter, TypeDistanceParameter};
    const int unit =
        items[2].value.integer >= 0 && items[2].value.integer <= 2 ? items[2].value.integer : 0;
    if (out) {
        ExprTokenString made;
        if (!ParamFormatValue(&made, 256, items[0].value.real, kTypes[unit])) return 0;
        // The old tokens are released after the new ones exist, so a failed format leaves out as
        // it was.
        MemFree(out->tokens);
        *out = made;
    }
    if (name && capacity > 0 && std::strcmp(nameBuffer, original) != 0) {
        std::strncpy(name, nameBuffer, size_t(capacity - 1));
        name[capacity - 1] = 0;
    }
    return 1;
}
