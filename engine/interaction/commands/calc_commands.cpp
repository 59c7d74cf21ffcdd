/*
 * Runs the Calculator commands: new and edited calculations, functions with or without a plot, new
 * parameters, and the offer to switch to radians. CalcCommand seeds a token string and a value
 * list, opens the Calculator with pick mode on, compiles what comes back, then edits the object or
 * creates everything in one batch through CreateOne. Token operands are indices into the value
 * list, so the two must be changed together. Two temporary marks carry state between steps:
 * MarkTempCalcValue for values that may be picked, MarkTempCalcNew for parameters made while the
 * Calculator is open, which are kept or destroyed at the end.
 */
#include "engine/interaction/commands/calc_commands.h"

#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/calc.h"
#include "engine/objects/calc_edit.h"
#include "engine/objects/calc_editor.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/deriv.h"
#include "engine/objects/param_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kHandlerCalculate = 39;
constexpr int kHandlerPlotFunctions = 49;
constexpr int kHandlerDerivative = 50;
constexpr int kHandlerNewParameter = 59;
constexpr int kRecipePlotFunctions = 111;
constexpr int kLabelClassFunction = 11;
constexpr int kLabelClassParameter = 0;
constexpr int kBufferTokens = 256;
constexpr int kNameSize = 256;

bool gTrigDeclined = false;

void MarkModified() {
    if (CurrentDoc) DocSetModified(CurrentDoc, 1);
}

bool IsValueObject(const ObjectRecord* o) {
    return TypeIsA(o->type, TypeMeasure) || TypeIsA(o->type, TypeFunction);
}

uint32_t DefaultValueColour() {
    const int index = KindTable[KindCalc].colourIndex;
    return CurrentSketch ? CurrentSketch->colors[index] : PrefsGlobal().doc.colors[index];
}

void FreeTokens(ExprTokenString* t) {
    MemFree(t->tokens);
    t->tokens = nullptr;
    t->count = 0;
}

// ---- creating the objects of a command ---------------------------------------------------

struct CreateJob {
    int adopted = 0; // parameters made while the Calculator was open
    ObjectRecord* nextAdopted = nullptr;
    ExprTokenString* tokens = nullptr;
    ExprParentList* used = nullptr;
    int measureClass = MeasureClassCalculation;
    int precision = 0;
    const char* name = nullptr;     // a function's label
    ObjectRecord* system = nullptr; // the plot's, or none
    // Set when the value is created and read by the plot step after it, so the batch must run in
    // index order.
    ObjectRecord* made = nullptr;
};

// Turns the job's tokens into a KindCalc object whose parents are the used values. The job keeps
// ownership of its tokens and lists; null comes back when memory or creation fails.
ObjectRecord* CreateValue(CreateJob* job) {
    auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    if (!r) return nullptr;
    if (!MeasureDefaultTextPos(&r->text, job->measureClass)) {
        MemFree(r);
        return nullptr;
    }
    r->text.precision = job->precision;
    // The record takes a copy: a failed batch leaves the command's tokens to free.
    r->expression.kind = job->tokens->kind;
    r->expression.count = job->tokens->count;
    r->expression.tokens =
        static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * size_t(job->tokens->count + 1), 0));
    if (!r->expression.tokens) {
        CalcCreationRecordFree(r);
        MemFree(r);
        return nullptr;
    }
    std::memcpy(r->expression.tokens, job->tokens->tokens,
                sizeof(uint16_t) * size_t(job->tokens->count));
    const bool function = ExprKindIsFunction(job->tokens->kind);
    PtrList parents = 0;
    for (int i = 0; i < job->used->count; ++i)
        if (!PtrListAppend(&parents, job->used->items[i])) {
            PtrListFree(&parents);
            CalcCreationRecordFree(r);
            MemFree(r);
            return nullptr;
        }
    // Without parents even a function is created as independent; the type below still tells
    // functions and measures apart.
    const int production = !parents ? ProdIndependent : function ? ProdFunction : ProdCalculation;
    const int type = function ? TypeFunction : TypeMeasure;
    ObjectSpec spec{production, 0, ObjShown, KindCalc, 1, type, DefaultValueColour()};
    int16_t code = 0;
    ObjectRecord* o = ObjCreateFull(spec, r, parents, 0, nullptr, &code, 0);
    // Only the outer block goes here, whether or not the object was made; the token copy and the
    // parent list are not touched after the creation call.
    MemFree(r);
    if (!o) return nullptr;
    if (function && job->name && *job->name) {
        LabelSet(o, job->name, 0);
        o->label.level = LabelLevelAuto;
    }
    if (!function && ParamIsLiteral(o)) ParamSetTypeFromUnits(o, true, false);
    return o;
}

// The batch calls this by index: first the parameters made in the Calculator, which exist already
// and are just handed over, then the value, then the plot. A null return means that step failed.
ObjectRecord* CreateOne(int index, void* data, int* flags) {
    auto* job = static_cast<CreateJob*>(data);
    *flags = 0;
    if (index < job->adopted) {
        ObjectRecord* o = job->nextAdopted;
        while (o && !MarkTestBit(MarkTempCalcNew, o))
            o = o->next;
        if (!o) return nullptr;
        MarkClear(&CurrentSketch->marks, MarkTempCalcNew, o);
        job->nextAdopted = o->next;
        return o;
    }
    if (index == job->adopted) {
        job->made = CreateValue(job);
        return job->made;
    }
    if (!job->made || !job->system) return nullptr;
    PtrList parents = 0;
    if (!PtrListAppend(&parents, job->made) || !PtrListAppend(&parents, job->system)) {
        PtrListFree(&parents);
        return nullptr;
    }
    int16_t code = 0;
    return ObjCreate(ProdFunctionPlot, nullptr, parents, 0, 1, 0, &code);
}

// Parameters still marked 24 lose the mark; after a failure or a cancel they go.
void EndNewParameters(bool keep) {
    SketchRecord* s = CurrentSketch;
    // Gathered first because destroying an object while following the next links would break the
    // walk.
    std::vector<ObjectRecord*> marked;
    for (ObjectRecord* o = s->firstObject; o; o = o->next)
        if (MarkTestBit(MarkTempCalcNew, o)) marked.push_back(o);
    for (ObjectRecord* o : marked) {
        MarkClear(&s->marks, MarkTempCalcNew, o);
        if (keep) continue;
        ObjInvalidate(o);
        if (ObjIsSelected(o)) SelRemove(o);
        PickModeForget(o);
        ObjDestroy(o, 1, 1);
    }
}

int CountNewParameters() {
    int n = 0;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        if (MarkTestBit(MarkTempCalcNew, o)) ++n;
    return n;
}

// ---- picking values in the sketch ----------------------------------------------------------

struct PickContext {
    ExprParentList* values;
    bool function;
};

// Pick mode asks with no object first, for its prompt.
// The status line tells what a click under the pointer would insert.
bool PickFilter(ObjectRecord* o, void*) {
    constexpr int kHintList = 16, kHintPickValue = 27, kHintMeasure = 28, kHintFunction = 29;
    if (!o || !MarkTestBit(MarkTempCalcValue, o)) {
        StatusHintSet(kHintList, kHintPickValue);
        return false;
    }
    const bool call = o->kind == KindCalc && ExprKindIsFunction(CalcDataOf(o)->expression.kind);
    StatusHintSet(kHintList, call ? kHintFunction : kHintMeasure);
    return true;
}

// Turns a click into a token: the object's place in the value list is added to the base for a call
// or a reference, so a measurement at index 2 gives TokReference + 2. When the list cannot take
// the object, out is left untouched.
void PickAccept(ObjectRecord* o, void* data, int* out) {
    auto* c = static_cast<PickContext*>(data);
    int before = c->values->count;
    const int index = ExprParentListIndex(c->values, o);
    if (index < 0) return;
    if (c->values->count > before && o->exists && o->hidden == ObjShown && !ObjIsSelected(o))
        SelAdd(o);
    const bool call = ExprKindIsFunction(o->kind == KindCalc ? CalcDataOf(o)->expression.kind : 4);
    const uint16_t token = uint16_t((call ? TokCall : TokReference) + index);
    if (out) *out = token;
    (void)c->function;
}

void ClearValueMarks() { MarkClearAll(MarkTempCalcValue); }

// ---- the command -----------------------------------------------------------------------

struct Captions {
    int caption;
    int help;
};
Captions CaptionFor(int flags) {
    const bool function = flags & CalcFlagFunction, edit = flags & CalcFlagEdit;
    if (flags & CalcFlagParameter) return {39, 35};
    if (edit) return function ? Captions{38, 34} : Captions{37, 32};
    return function ? Captions{36, 33} : Captions{35, 31};
}

int NewParameterCommand() { return ParameterNewFromCalc(nullptr) ? 1 : 0; }

bool IsPolarSystem(ObjectRecord* system) {
    return system && system->kind == KindCoordSystem &&
           CoordSystemDataOf(system)->form == GridFormPolar;
}

} // namespace

// Marks the values that may be picked, puts the selected ones and the edited object's parents in
// the list, and renumbers the tokens to match. False means the list could not grow; the marks and
// the partial list are then left for the caller to clear.
bool CalcBuildValueList(ExprTokenString* tokens, ObjectRecord* edited, ExprParentList* values) {
    SketchRecord* s = CurrentSketch;
    const uint32_t stamp = ObjNewStamp();
    // Stamping the edited object makes its dependants recognisable: each one found takes the stamp
    // and passes it on. A single pass is enough only if parents stand before their children in the
    // sketch's list. Without an edited object nothing carries the new stamp, and every value is
    // offered.
    if (edited) edited->visitStamp = stamp;
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        if (o == edited) continue;
        int n = 0;
        ObjectRecord* const* parents = ObjParents(o, &n);
        bool depends = false;
        for (int i = 0; i < n && !depends; ++i)
            depends = parents[i]->visitStamp == stamp;
        // Offering a dependant would let the edited value be defined in terms of itself.
        if (depends) {
            o->visitStamp = stamp;
            continue;
        }
        if (IsValueObject(o)) MarkSet(MarkTempCalcValue, o, 0);
    }
    std::vector<ObjectRecord*> selected;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        if (MarkTestBit(MarkTempCalcValue, o)) selected.insert(selected.begin(), o);
    for (ObjectRecord* o : selected)
        if (ExprParentListIndex(values, o) < 0) return false;
    if (edited) {
        int n = 0;
        ObjectRecord* const* parents = ObjParents(edited, &n);
        std::vector<ObjectRecord*> own(parents, parents + n);
        for (int i = n - 1; i >= 0; --i)
            if (ExprParentListIndex(values, own[size_t(i)]) < 0) return false;
        // The tokens still count by the object's own parents. With parents A and B and a list that
        // was empty, the loop above stores B at 0 and A at 1, so a reference to operand 0 becomes
        // one to operand 1. Operands past the parents are left as they are.
        for (int k = 0; k < tokens->count; ++k) {
            const unsigned cls = ExprClass(tokens->tokens[k]);
            const unsigned index = ExprOperand(tokens->tokens[k]);
            if ((cls != ClassReference && cls != ClassCall) || index >= own.size()) continue;
            const int at = ExprParentListIndex(values, own[index]);
            tokens->tokens[k] = uint16_t(cls + unsigned(at));
        }
    }
    return true;
}

int CalcCommand(int32_t flags) {
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    if ((flags & CalcFlagParameter) && !(flags & CalcFlagEdit)) return NewParameterCommand();
    const bool edit = flags & CalcFlagEdit;
    ObjectRecord* edited = nullptr;
    if (edit) {
        for (ObjectRecord* o = s->selectionHead; o && !edited; o = o->nextSelected)
            if (o->kind == KindCalc) edited = o;
        if (!edited) return 0;
        if (TypeIsA(edited->type, TypeAnyDerivative)) {
            AlertShow(AlertDerivNotEditable, 1);
            return 0;
        }
        // What the object really holds overrules the flag passed in, so that the caption and the
        // name fit it.
        flags = (flags & ~CalcFlagFunction) |
                (ExprKindIsFunction(CalcDataOf(edited)->expression.kind) ? CalcFlagFunction : 0);
    }
    const bool function = flags & CalcFlagFunction;
    // The name: the next automatic function label, or the edited function's own.
    char name[kNameSize] = {};
    const LabelCounter savedCounter = s->labelCounters[kLabelClassFunction];
    if (function && !edit) {
        // Only a look ahead: the new function takes the same name when it is labelled.
        LabelNextAuto(kLabelClassFunction, name);
        s->labelCounters[kLabelClassFunction] = savedCounter;
    } else if (function) {
        int n = 0;
        const char* label = LabelGetText(edited, LabelLevelAuto, &n);
        n = std::min(n, 40);
        if (label && n > 0) std::memcpy(name, label, size_t(n));
    }
    ExprTokenString tokens;
    int capacity = kBufferTokens;
    int oldType = edited ? edited->type : 0;
    if (edit) {
        const ExprTokenString& e = CalcDataOf(edited)->expression;
        // Leaves room to type: 100 tokens get a block of 256, and 250 tokens get one of 270.
        capacity = std::max(kBufferTokens, e.count + 20);
        tokens.kind = e.kind;
        tokens.tokens = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * size_t(capacity), 0));
        if (!tokens.tokens) return 0;
        // The user works on a copy, so a cancel does not reach the object's own expression.
        std::memcpy(tokens.tokens, e.tokens, sizeof(uint16_t) * size_t(e.count));
        tokens.count = e.count;
    } else {
        tokens.tokens = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * size_t(capacity), 0));
        if (!tokens.tokens) return 0;
        tokens.tokens[0] = TokDigit0;
        tokens.count = 1;
        tokens.kind = ExprKindCalculation;
        if (function) {
            // The form of the coordinate system found decides the kind of function; with none
            // found it is the one for a square grid.
            ObjectRecord* system =
                MarkFindCoordSystem(GridFormSquare, 0, nullptr, kGraphNoExtent, kGraphNoExtent);
            tokens.kind = ExprKindForCoordForm(!IsPolarSystem(system));
        }
    }
    ExprParentList values;
    bool ok = CalcBuildValueList(&tokens, edited, &values);
    PickContext pick{&values, function};
    bool accepted = false;
    if (ok) {
        PickModeBegin(PickFilter, PickAccept, nullptr, &pick);
        const Captions c = CaptionFor(flags);
        // A new calculation or function starts empty, so the Calculator shows how to begin.
        ExprTokenString start = tokens;
        // start points at the same block as tokens, so it must not be freed by itself.
        if (!edit) start.count = 0;
        if (CalcEditorBegin(&start, &values, name, nullptr)) {
            accepted = PortRunCalculator(c.help, c.caption);
            // On OK the tokens hold what the user built (perhaps in a larger block).
            CalcEditorEnd(accepted ? &tokens : nullptr);
        }
        // Pick mode holds a pointer to the local value list through pick, so it has to end before
        // that list is freed.
        PickModeEnd();
        PromptClear(1);
    }
    if (CurrentSketch != s) {
        // The sketch went while the Calculator was open (its document closed): nothing is
        // made, and the new parameters went with it.
        FreeTokens(&tokens);
        ExprParentListFree(&values);
        return 0;
    }
    ClearValueMarks();

    ExprCode code;
    ExprParentList used;
    bool done = false;
    if (accepted) {
        int errorPos = 0;
        // Implied products must be spelled out before compiling. The compile fills used, which
        // supplies the parents in place of the wider list of values offered.
        ok = ExprInsertImplicitTimes(&tokens) &&
             ExprCompile(&tokens, values.items, values.count, nullptr, &code, &used, &errorPos) ==
                 ExprOk;
        ObjectRecord* system = nullptr;
        if (ok && (flags & CalcFlagPlot)) {
            system =
                MarkFindCoordSystem(ExprKindCoordForm(tokens.kind) ? GridFormSquare : GridFormPolar,
                                    1, nullptr, kGraphNoExtent, kGraphNoExtent);
            ok = system != nullptr;
            if (ok) CalcTrigCheck(&tokens);
        }
        if (ok && edit) {
            done = FunctionEditApply(edited, &used, &tokens, &code);
            if (done && ParamIsLiteral(edited))
                ParamSetTypeFromUnits(edited, false, edited->type != oldType);
        } else if (ok) {
            CreateJob job;
            job.adopted = CountNewParameters();
            job.nextAdopted = s->firstObject;
            job.tokens = &tokens;
            job.used = &used;
            job.measureClass = function ? MeasureClassFunction : MeasureClassCalculation;
            job.precision =
                MeasureDefaultPrecision(code.distancePower != 0, code.anglePower != 0, false);
            job.name = name;
            job.system = system;
            // Two new parameters, a function and its plot give 2 + 1 + 1 = 4 objects.
            const int count = job.adopted + 1 + (system ? 1 : 0);
            done = ObjCreateBatch(1, 0, count, CreateOne, ObjCreateBatchUndoEntry, &job, -1) !=
                   nullptr;
            // A value it reads holds all the dependants it can, or memory ran out.
            if (!done) AlertShow(AlertNoMemory, 0);
        }
    }
    // A successful edit has handed tokens, code and used over, so freeing them here would leave
    // the object with dead pointers. In the other cases they are still owned here, even after a
    // successful creation, because CreateValue copied the tokens.
    if (!(edit && done)) {
        FreeTokens(&tokens);
        ExprCodeFree(&code);
        ExprParentListFree(&used);
    }
    ExprParentListFree(&values);
    // Parameters adopted by the batch have lost their mark already; this settles those left over,
    // as after an edit or a cancel.
    EndNewParameters(done);
    // A failed batch may already have used up the function's name.
    if (!done && function && !edit) s->labelCounters[kLabelClassFunction] = savedCounter;
    if (done) MarkModified();
    return done ? 1 : 0;
}

// With a value list it serves the open Calculator and returns the token that inserts the new
// parameter; with null it is a command by itself and returns 1. In both cases 0 means cancelled or
// failed.
uint16_t ParameterNewFromCalc(ExprParentList* values) {
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    ExprTokenString tokens;
    if (!ParamFormatValue(&tokens, kBufferTokens, 1.0, TypeParameter)) return 0;
    // Looks ahead at the next automatic name and puts the counter back, so a cancel uses up no
    // name. The copy in proposed later shows whether the user changed it.
    const LabelCounter saved = s->labelCounters[kLabelClassParameter];
    char name[kNameSize] = {};
    LabelNextAuto(kLabelClassParameter, name);
    char proposed[kNameSize];
    std::memcpy(proposed, name, sizeof name);
    s->labelCounters[kLabelClassParameter] = saved;
    if (!ParamRunDialog(nullptr, &tokens, name, kNameSize)) {
        FreeTokens(&tokens);
        return 0;
    }
    ExprParentList none;
    CreateJob job;
    job.tokens = &tokens;
    job.used = &none;
    job.measureClass = MeasureClassCalculation;
    job.precision = MeasureDefaultPrecision(false, false, true);
    ObjectRecord* o = nullptr;
    uint16_t token = 0;
    const bool inCalculator = values != nullptr;
    // Alone, the parameter gets its own batch and undo entry. Inside the Calculator it is made
    // directly, as the batch of CalcCommand adopts it later.
    if (!inCalculator) {
        auto create = [](int, void* data, int* f) -> ObjectRecord* {
            *f = 0;
            return CreateValue(static_cast<CreateJob*>(data));
        };
        o = ObjCreateBatch(1, 0, 1, create, ObjCreateBatchUndoEntry, &job, -1);
    } else {
        o = CreateValue(&job);
        if (o) ObjUpdate(o, nullptr, 1);
    }
    FreeTokens(&tokens);
    if (!o) return 0;
    // A typed name is set on the object and the counter restored, which leaves the automatic name
    // free for the next parameter.
    if (std::strcmp(name, proposed) != 0) {
        LabelSet(o, name, 1);
        s->labelCounters[kLabelClassParameter] = saved;
    }
    if (inCalculator) {
        if (!ObjIsSelected(o)) SelAdd(o);
        // The first mark has CalcCommand adopt or destroy the parameter when the Calculator
        // closes; the second lets it be picked until then.
        MarkSet(MarkTempCalcNew, o, 0);
        MarkSet(MarkTempCalcValue, o, 0);
        const int index = ExprParentListIndex(values, o);
        token = index < 0 ? 0 : uint16_t(TokReference + index);
    } else {
        // Just a sign of success here, not a token to insert.
        token = 1;
        MarkModified();
    }
    return token;
}

// Looks for a trigonometric function in the tokens and, when angles are not in radians, offers to
// switch the sketch to them. A refusal is remembered for the whole program, not per sketch, until
// CalcTrigCheckReset.
void CalcTrigCheck(const ExprTokenString* tokens) {
    SketchRecord* s = CurrentSketch;
    if (!s || s->angleUnit == UnitRadians || gTrigDeclined) return;
    bool trig = false;
    for (int i = 0; i < tokens->count && !trig; ++i) {
        const uint16_t t = tokens->tokens[i];
        // The test relies on the trigonometric functions and their inverses standing first in the
        // function numbering, up to FnArctan.
        trig = ExprClass(t) == ClassFunction && ExprOperand(t) <= unsigned(FnArctan);
    }
    if (!trig) return;
    PortFlushSketchUpdate(true);
    if (AlertAsk(AlertTrigRadians, 0, 1)) {
        s->angleUnit = UnitRadians;
        SketchUnitsChanged(0);
    } else {
        gTrigDeclined = true;
    }
}

void CalcTrigCheckReset() { gTrigDeclined = false; }

// Checks each selected function, yet asks at most once: a yes changes the unit and a no sets
// gTrigDeclined, and either makes the later checks return at once.
void HandlerPlotFunctions(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        if (o->kind == KindCalc && ExprKindIsFunction(CalcDataOf(o)->expression.kind))
            CalcTrigCheck(&CalcDataOf(o)->expression);
    CmdConstructByRecipe(kRecipePlotFunctions);
}

namespace {
void HandlerCalculate(int32_t flags) { CalcCommand(flags); }
void HandlerNewParameter(int32_t) { CalcCommand(CalcFlagParameter); }
} // namespace

// The Calculator path takes its object from the selection, not from o, so o must be the selected
// value by then.
void CalcEditObject(ObjectRecord* o) {
    // A parameter's value and name are what its double click edits; other values open the
    // Calculator on their definition.
    if (ParamIsParameterType(o))
        ParamRunDialog(o, nullptr, nullptr, 0);
    else
        CalcCommand(CalcFlagEdit);
}

void CalcCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    handlers[kHandlerCalculate] = HandlerCalculate;
    handlers[kHandlerPlotFunctions] = HandlerPlotFunctions;
    handlers[kHandlerNewParameter] = HandlerNewParameter;
    handlers[kHandlerDerivative] = HandlerDerivative;
}
