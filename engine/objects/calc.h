#pragma once
// Calculations, functions, derivatives and parameters (kind 11): objects whose value is an
// expression over their parents.
#include "engine/objects/expr.h"
#include "engine/objects/measure.h"

#include <cstdint>

struct ObjectRecord;
struct StreamField;
struct TextProvider;

// Bits of the parameter flags.
enum ParamFlag : uint16_t {
    ParamDirectionMask = 3, // 0 increasing, 1 decreasing, 2 bidirectional, 3 random
    ParamDiscrete = 4,
};
enum ParamDirection : int {
    ParamIncreasing = 0,
    ParamDecreasing = 1,
    ParamBidirectional = 2,
    ParamRandom = 3,
};

// The range fields that parameters carry (internal units: radians, internal length).
struct ParamFields {
    uint16_t flags = 0;
    uint16_t reserved16 = 0;
    uint32_t reserved32 = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    double rate = 0;
    double keyStep = 0; // 0: the range was never set
};

struct CalcData {
    MeasureData measure;
    ExprTokenString expression; // owned
    ExprCode code;              // owned
    ExprCallCache cache;
    ParamFields param;
    int32_t displayBuilt; // a function's display text was built once
    int32_t building;     // guard while it is built
};
inline CalcData* CalcDataOf(ObjectRecord* object) {
    return static_cast<CalcData*>(ObjKindData(object));
}

// What ObjCreate hands to CalcInit. The expression's tokens pass to the object.
struct CalcCreationRecord {
    TextCreationRecord text;
    ExprTokenString expression;
    ParamFields param;
};

// Tag and fixed-part length of the expression block of the stored record.
constexpr uint32_t kCalcBlockTag = 2311;
constexpr uint32_t kCalcBlockFixed = 48;

// ---- kind routines ---------------------------------------------------------------------------

int CalcInit(ObjectRecord* object, void* creationRecord);
void CalcFree(ObjectRecord* object);
int CalcTransfer(StreamField* field);
void CalcCopyState(ObjectRecord* target, const ObjectRecord* source);
bool CalcSameExpression(void* creationRecord, const ObjectRecord* object);
int CalcCompute(ObjectRecord* object, ObjectRecord* const* parents);
int CalcRefreshDisplay(ObjectRecord* object, ObjectRecord* const* parents);
void CalcSetMeasureType(ObjectRecord* object);
// The text-provider table: a calculation's is the measurements'; functions offer three forms.
const TextProvider* CalcTextProviders(const ObjectRecord* object);
// A creation record of one token, the digit 0, at the default text position of measure class
// 12 (calculations, kind 4) or 15 (functions), label mode 3. 1, or 0 out of memory.
int CalcInitExpression(CalcCreationRecord* record, int expressionKind);
// Releases what a creation record holds (tokens, trees).
void CalcCreationRecordFree(CalcCreationRecord* record);
// A new creation record (MemAlloc) of a fresh empty expression of an expression kind into
// initData: 0, or 100 out of memory.
int CalcNewEmptyRecord(int expressionKind, void** initData);
// Fills the kind row of kind 11, its productions and the hooks other modules left for it.
void CalcRegister();
// The expression form a calculation's creation record gives (4 for a calculation).
int CalcCreationForm(const void* creationRecord);
// The expression form of a function plot (0 y = f(x), 1 x = f(y), 2 r = f(theta), 3 theta =
// f(r)) or of a function's expression; a calculation's for other objects.
int CalcExpressionForm(ObjectRecord* object);
// The formula of a calculation or function (no name), appended to parent; null on failure.
MfsNode* CalcFormula(ObjectRecord* object, MfsNode* parent);
// The compute routine of calculations (class 12, and free calculations and parameters, whose
// value and text it brings up to date).
int CalcComputeValue(ObjectRecord* object, ObjectRecord* const* parents);
// Unit powers and dimension error of a calculation's compiled expression; false if none.
bool CalcDimensions(ObjectRecord* object, int* distance, int* angle, int* error);
// The value of a measurement, calculation or parameter: false when it is undefined.
bool CalcObjectValue(const ObjectRecord* object, double* value);

// ---- parameters ------------------------------------------------------------------------------

bool ParamIsParameterType(const ObjectRecord* object);
// A calculation object that is a parameter.
bool ParamIsParameter(const ObjectRecord* object);
// Sets a parameter's value without undo and recomputes what depends on it.
void ParamSetValueUpdating(ObjectRecord* object, double value);
double ParamGetValue(const ObjectRecord* object);

struct ParamRange {
    double minimum, maximum, step, rate, keyStep;
    int continuous;
    int direction;
};
// The range, converted to the sketch's units unless raw.
void ParamGetRange(ObjectRecord* object, bool raw, ParamRange* out);
// Normalises the range given in the sketch's units and stores it.
void ParamSetRange(ObjectRecord* object, double minimum, double maximum, double step, double rate,
                   double keyStep, int continuous, int direction);
void ParamDefaultRange(ObjectRecord* object);
void ParamSetTypeFromUnits(ObjectRecord* object, bool isNew, bool force);
// 1, 0 on failure (the parameter is then unchanged).
int ParamSetValue(ObjectRecord* object, double value, bool recordUndo);
// Changes the selected parameters by their keyboard steps.
void ParamStepSelected(bool up);
// Tests: forgets the previous step, so the next one is never a repetition.
void ParamStepReset();
ObjectRecord* ParamCreateWithValue(int hidden, int parameterType, double value);
// The New Parameter dialog (parameter null) or Edit Parameter Value; 1 on OK.
int ParamRunDialog(ObjectRecord* parameter, ExprTokenString* out, char* name, int capacity);

// Replaces an object's definition: parents, expression and code (all taken over) and
// recompiles nothing. Used by the function-edit item and by ParamSetValue.
void CalcSwapDefinition(ObjectRecord* object, ExprTokenString* expression, ExprCode* code);
