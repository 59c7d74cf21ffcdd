#pragma once
// Symbolic derivatives: the rewriting engine over postfix code and the derivative tokens of a
// function.
#include "engine/core/alert.h"
#include "engine/core/ptr_pool.h"
#include "engine/objects/expr.h"

struct BusyTracker;
struct ExprRules; // the rewrite rule table

const ExprRules* ExprRuleTable();
// Applications of rule (0-based) of list (plus, times, power, D, divide, minus, negation,
// default) since the last reset.
int ExprRuleHitCount(int list, int rule);
void ExprRuleHitsReset();

enum ExprRewriteResult : int {
    RewriteOk = 0,
    RewriteNoMemory = 100,
    RewriteTooComplex = 132,  // alert "Derivatives"
    RewriteInterrupted = 134, // cancelled through the busy tracker
};

// Working code of a rewriting run: postfix tokens and a constant pool in engine memory.
struct ExprWorkCode {
    uint16_t* tokens = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    double* constants = nullptr;
    int32_t constantCount = 0;
    int32_t constantCapacity = 0;
};
void ExprWorkCodeFree(ExprWorkCode* code);
// Copies tokens and constants into a working code; false when out of memory.
bool ExprWorkCodeSet(ExprWorkCode* code, const uint16_t* tokens, int count, const double* constants,
                     int constantCount);

// Rewrites the code by the rules until none applies. parents is the working parent list
// (item 0 the differentiated function); inlined bodies add their parents to it. In function
// mode constant 0 is the variable. On failure the code and the parent list are released.
int ExprRewrite(ExprWorkCode* code, ExprParentList* parents, const ExprRules* rules,
                bool functionMode, BusyTracker* tracker);

// The edit tokens of the derivative of a function: exact (rules given) or the central
// difference (rules null). 0 or a status (100, 132, 134); on failure the parent list is
// released and out is unchanged.
int ExprToEditTokens(ExprTokenString* out, ExprParentList* parents, ObjectRecord* function,
                     const ExprRules* rules, BusyTracker* tracker);

// Postfix code to edit tokens (plus and times print their right operand first);
// false when out of memory (noMemory, when given, is then set) or when the code holds
// something that has no edit token.
bool ExprCodeToEditTokens(const ExprWorkCode* code, int kind, ExprTokenString* out,
                          bool* noMemory = nullptr);

// What rebuilding a derivative hands to the object graph: the new expression, its used
// parents and code, and the type (58 exact, 59 approximate). The graph applies it as a
// function edit (undoable, dependants recomputed); it takes ownership of everything and
// returns false when it could not apply it.
struct DerivativeEdit {
    ObjectRecord* derivative;
    ExprTokenString expression;
    ExprParentList parents;
    ExprCode code;
    int type;
};
using DerivativeApplyFn = bool (*)(DerivativeEdit* edit);
void DerivativeSetApply(DerivativeApplyFn apply);
DerivativeApplyFn DerivativeGetApply();

// Rebuilds one derivative from its parent 0; a compilation failure leaves it as it was and
// is no failure. Returns 0 or a rewriting status.
int DerivativeRebuild(ObjectRecord* derivative, bool exact, BusyTracker* tracker);
// Rebuilds the derivatives from the head of the list, removing each when done; the first
// failure stops. Exact rebuilds run under a busy tracker ("Differentiating...") and show
// alert 132 (also for memory) or 134 on failure.
int DerivativeRebuildList(ObjectRecord** list, int* count, bool exact);

// The central-difference tokens of the function's derivative and the parents they read, as a
// pointer list. 0 or a rewriting status (then nothing is given out).
int DerivativeApproximate(ObjectRecord* function, ExprTokenString* tokens, PtrList* parents);
// A derivative of the function over the values it reads, approximate until rebuilt; an
// existing one is reused (resultCode tells). Null on failure.
ObjectRecord* DerivativeCreate(ObjectRecord* function, int16_t* resultCode);
// Command handler 50: a derivative of each selected function, one undo step, exact where the
// rules can differentiate.
void HandlerDerivative(int32_t parameter);
