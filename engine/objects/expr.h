#pragma once
// Expressions: edit tokens, the compiler to postfix code, the evaluator, dimensional analysis
// and the plain display text.
#include "engine/core/type_table.h"

#include <cstdint>

// ---- edit tokens ---------------------------------------------------------------------------

enum CalcToken : uint16_t {
    TokDigit0 = 0,
    TokPoint = 10,
    TokOpen = 11,
    TokClose = 12,
    TokPi = 13,
    TokE = 14,
    TokVariable = 15,
    TokAngleUnit = 0x100,    // + 0 radians, 1 degrees, 2 directed degrees
    TokDistanceUnit = 0x200, // + 0 pixels, 1 cm, 2 inches
    TokOperator = 0x1000,    // + ExprOp
    TokFunction = 0x2000,    // + ExprFn, written with its opening parenthesis
    TokReference = 0x6000,   // + parent index
    TokCall = 0x7000,        // + parent index, written with its opening parenthesis
};

enum ExprOp : uint16_t {
    OpPlus = 0x1000,
    OpMinus = 0x1001,
    OpTimes = 0x1002,
    OpDivide = 0x1003,
    OpPower = 0x1004,
    OpNegate = 0x1005,
    OpEnd = 0x1006, // end marker of the compiler's operator stack
};

enum ExprFn : uint16_t {
    FnSin = 0,
    FnCos,
    FnTan,
    FnArcsin,
    FnArccos,
    FnArctan,
    FnAbs,
    FnSqrt,
    FnLn,
    FnLog,
    FnSgn,
    FnRound,
    FnTrunc,
    FnDerivative, // only inside derivative rewriting
    FnCount
};

// Compiled token classes (top four bits); the low twelve bits are the operand.
enum ExprTokenClass : uint16_t {
    ClassOperator = 0x1000,
    ClassFunction = 0x2000,
    ClassConstant = 0x3000, // in a function, constant 0 is the argument
    ClassAngle = 0x4000,    // stored in radians
    ClassDistance = 0x5000, // stored in the internal distance unit
    ClassReference = 0x6000,
    ClassCall = 0x7000,
};

inline unsigned ExprClass(uint16_t token) { return token & 0xF000u; }
inline unsigned ExprOperand(uint16_t token) { return token & 0x0FFFu; }

enum ExprKind : int32_t {
    ExprKindYofX = 0,
    ExprKindXofY = 1,
    ExprKindRofTheta = 2,
    ExprKindThetaOfR = 3,
    ExprKindCalculation = 4,
};

inline bool ExprKindIsFunction(int kind) { return kind >= 0 && kind <= 3; }

struct ExprTokenString {
    int32_t kind = ExprKindCalculation;
    int32_t count = 0;
    uint16_t* tokens = nullptr; // engine memory, owned by the record
};

struct ExprCode {
    uint16_t* tokens = nullptr;  // postfix
    double* constants = nullptr; // null when empty
    int32_t tokenCount = 0;
    int32_t constantCount = 0;
    int32_t anglePower = 0;
    int32_t distancePower = 0;
    int32_t dimensionError = 0;
};

// ---- the objects that expressions refer to --------------------------------------------------

// The object graph's record. Expressions reach parents only through ExprObjectOps, which the
// object graph installs (tests install their own).
struct ObjectRecord;

// The one-entry cache of a function's last call.
struct ExprCallCache {
    double result = 0;
    double argument = 0;
    int32_t resultDefined = 0;
    int32_t filled = 0;
};

// The expression part of a calculation, parameter, function or derivative.
struct ExprObjectView {
    ExprTokenString* expression = nullptr;
    ExprCode* code = nullptr;
    ExprCallCache* cache = nullptr;
    ObjectRecord* const* parents = nullptr;
    int32_t parentCount = 0;
    int32_t type = 0; // type code of the object
};

struct ExprObjectOps {
    // True for objects with a value (measurements, calculations, parameters).
    bool (*hasValue)(ObjectRecord* object);
    // The value: 1 defined, 0 undefined.
    int (*value)(ObjectRecord* object, double* out);
    // The expression part of a kind-11 object; false for any other object.
    bool (*expression)(ObjectRecord* object, ExprObjectView* out);
    // Unit powers of a value object and its dimension error flag.
    void (*unitPowers)(ObjectRecord* object, int* distancePower, int* anglePower, int* error);
    // The object's label text (for display texts); returns the length.
    int (*labelText)(ObjectRecord* object, char* buffer, int size);
};

void ExprSetObjectOps(const ExprObjectOps* ops);
const ExprObjectOps* ExprGetObjectOps();
// True when the object is a function (or derivative) that calls can reach; fills the view.
bool ExprObjectFunction(ObjectRecord* object, ExprObjectView* view);

// ---- compiler --------------------------------------------------------------------------------

enum ExprResult : int {
    ExprOk = 0,
    ExprMissingClose = 1,
    ExprUnmatchedClose = 2,
    ExprIncomplete = 3,
    ExprMisplaced = 4,
    ExprNoMemory = 5,
    ExprEmpty = 6,
    ExprTooDeep = 7,
};

// A list of objects in engine memory.
struct ExprParentList {
    ObjectRecord** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
void ExprParentListFree(ExprParentList* list);
// Index of the object in the list, appending it when absent; -1 when out of memory.
int ExprParentListIndex(ExprParentList* list, ObjectRecord* object);

// Compiles the token string against its parents. With code and used both given it compiles,
// renumbers the string's references to the compact numbering and fills both; with either null
// it only checks the syntax. errorPos receives the index of the token where it stopped.
int ExprCompile(ExprTokenString* string, ObjectRecord* const* parents, int parentCount,
                ObjectRecord* self, ExprCode* code, ExprParentList* used, int* errorPos);

// 1 with the value, 0 when it is undefined.
int ExprEvaluate(const ExprCode* code, ObjectRecord* const* parents, int parentCount,
                 double* value);

// Dimension triple: angle power, distance power, error flag.
struct ExprDims {
    int32_t angle = 0;
    int32_t distance = 0;
    int32_t error = 0;
};
void ExprDimensions(ExprCode* code, ObjectRecord* const* parents, int parentCount,
                    const ExprDims* argument);
// (distance power, angle power, error) of a calculation's code; false for other objects.
bool ExprGetDimensions(ObjectRecord* object, int* distancePower, int* anglePower, int* error);

void ExprCodeFree(ExprCode* code);

// Inserts the implied multiplications into the string; 0 when growing it failed.
int ExprInsertImplicitTimes(ExprTokenString* string);
bool ExprImpliesTimes(uint16_t next);

struct ExprNumber {
    int consumed = 0;
    double value = 0;
    uint16_t cls = ClassConstant;
    bool piOrE = false;
};
// Reads a literal at the tokens; false when there is none.
bool ExprParseNumber(const uint16_t* tokens, int count, ExprNumber* out);

// Precedence class of a token (0..8) and the table.
int ExprPrecedenceClass(uint16_t token);
extern const int8_t ExprPrecedenceTable[9][8];
// Whether an operator's sub-expression needs parentheses under the enclosing operator.
bool ExprCanFollow(uint16_t op, uint16_t enclosing);
// Length in tokens of the postfix sub-expression whose last token is at position last
// (0 when the code is malformed there).
int ExprSubLength(const uint16_t* tokens, int last);

int ExprKindCoordForm(int kind);
int ExprKindForCoordForm(bool rectangular);

// Checks that postfix code is well formed: every operand present, one value left, operands
// within the constant pool, the parent list and the function table. The evaluator and the
// rewriter run it before they trust a code.
bool ExprCodeIsValid(const ExprCode* code, int parentCount);

// ---- display text ----------------------------------------------------------------------------

// Text of one edit token; returns its length (the buffer holds 256 bytes).
int ExprTokenText(uint16_t token, int kind, char* buffer, bool withParen);
// Plain display text of a calculation or function; with a null buffer the length it would
// write, plus one.
int ExprToText(ObjectRecord* object, int size, char* buffer, bool expressionOnly);
// "label(variable)" of a function.
int ExprFunctionNameText(ObjectRecord* function, char* buffer, int size);
bool ExprNameNeedsParens(const char* name);

// Exact values the engine writes for pi and e.
constexpr double kExprPi = 3.1415926535898;
constexpr double kExprE = 2.7182818284591;

// The power rule of the evaluator; false when undefined.
bool ExprPower(double base, double exponent, double* out);
