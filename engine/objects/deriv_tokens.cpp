// Derivative functions: the two templates, compiled code back to edit tokens, and the
// rebuilding of derivative objects.
#include "engine/core/alert.h"
#include "engine/core/memory.h"
#include "engine/core/paged_array.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/objects/deriv.h"
#include "engine/objects/deriv_codes.h"
#include "engine/objects/param_format.h"

#include <cstring>

namespace {
constexpr int kBusyList19Differentiating = 0;

// While this is null, DerivativeRebuild still compiles the new definition but then releases it and
// changes nothing.
DerivativeApplyFn gApply = nullptr;

// The tokens are collected page by page and copied into one block at the end.
struct TokenSink {
    PagedArray* pages = nullptr;
    // Also the index of the next free slot, so it advances only after a token is stored.
    int count = 0;
    // Once set it stays set and turns later calls of Put into no-ops, so the converter can emit
    // freely and check once at the end.
    bool failed = false;
    void Put(uint16_t t) {
        if (failed) return;
        if (!pages) pages = PagedArrayCreate(sizeof(uint16_t), 0, 0, 0);
        auto* slot = pages ? static_cast<uint16_t*>(PagedArrayAt(pages, count)) : nullptr;
        if (!slot) {
            failed = true;
            return;
        }
        *slot = t;
        ++count;
    }
    // The tokens in one engine block; null when out of memory.
    uint16_t* Take() {
        // An empty sink still asks for room for one token, so a null result means out of memory
        // and not an empty string. The caller owns the block.
        auto* block = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * (count ? count : 1), 0));
        for (int i = 0; block && i < count; ++i)
            block[i] = *static_cast<uint16_t*>(PagedArrayAt(pages, i));
        return block;
    }
    ~TokenSink() { PagedArrayFree(pages); }
    void PutText(const char* text) {
        uint16_t t[64];
        int n = ExprNumberTokens(text, t, 64);
        if (n < 0) {
            failed = true;
            return;
        }
        for (int i = 0; i < n; ++i)
            Put(t[i]);
    }
};

// Walks the postfix code from its last token and emits infix edit tokens. It keeps two kinds of
// failure apart: unsupported for code that has no written form, and the sink's failed flag, which
// is reported as lack of memory.
struct Converter {
    const ExprWorkCode* code;
    TokenSink sink;
    bool unsupported = false;

    int Len(int end) const { return ExprSubLength(code->tokens, end); }

    // A number in "%.7g" form; an exponent form is (mantissa * 10 ^ exponent) with the unit
    // token after the mantissa.
    void Number(double v, uint16_t unit) {
        char text[48];
        if (ExprFormatNumber(v, 7, text, sizeof text) < 0) {
            unsupported = true;
            return;
        }
        char* exponent;
        ExprSplitNumberText(text, &exponent);
        // The parentheses keep the number whole beside other operators: x / 1.5e-7 would otherwise
        // read as (x / 1.5) * 10 ^ -7.
        if (exponent) sink.Put(TokOpen);
        sink.PutText(text);
        if (unit) sink.Put(unit);
        if (exponent) {
            sink.Put(OpTimes);
            // The digits 1 and 0, the base ten of the power.
            sink.Put(1);
            sink.Put(0);
            sink.Put(OpPower);
            sink.PutText(exponent);
            sink.Put(TokClose);
        }
    }

    void Constant(uint16_t t) {
        unsigned k = ExprOperand(t);
        double v = code->constants[k];
        SketchRecord* s = SketchCurrent();
        switch (ExprClass(t)) {
        case ClassConstant:
            // Slot 0 is the function's argument whatever value is stored there, so it must be
            // tested before the comparisons by value.
            if (k == 0)
                sink.Put(TokVariable);
            else if (v == kExprPi)
                sink.Put(TokPi);
            else if (v == kExprE)
                sink.Put(TokE);
            else
                Number(v, 0);
            break;
        case ClassAngle: {
            // The value goes out in the sketch's own unit. Any setting other than 0 is written
            // with the directed degrees token; without a sketch the angle is in radians.
            int unit = s ? s->angleUnit : 0;
            Number(UnitsFromAngle(v, true), unit == 0 ? TokAngleUnit : TokAngleUnit + 2);
            break;
        }
        default:
            Number(UnitsToDistance(v), TokDistanceUnit + (s ? s->distanceUnit : 0));
            break;
        }
    }

    // Emits the sub-expression whose last token is at p. The enclosing operator in above decides
    // whether parentheses are needed; 0 means there is none, as at the root or inside a function's
    // own parentheses.
    void Node(int p, uint16_t above) {
        if (unsupported || sink.failed) return;
        uint16_t t = code->tokens[p];
        unsigned cls = ExprClass(t);
        if (cls == ClassOperator && ExprOperand(t) <= 4) {
            // The right operand ends just before the operator, and the left one ends where the
            // right one begins. In x 2 3 TIMES PLUS the root is at 4, right is 3 with length 3, so
            // left is 0.
            int right = p - 1, left = right - Len(right);
            bool parens = ExprCanFollow(t, above);
            if (parens) sink.Put(TokOpen);
            if (t == OpPlus || t == OpTimes) {
                // Sums and products may be printed right operand first because order does not
                // change their value. The rewrite rules put a constant factor last, so x 3 TIMES
                // prints as 3 * x.
                Node(right, t);
                sink.Put(t);
                Node(left, t);
            } else {
                // Same-token chains print without parentheses, which would read a power
                // base that is a power, or a right operand that is a difference or a
                // quotient, the wrong way round: enclose those.
                bool wrapLeft = t == OpPower && code->tokens[left] == OpPower;
                // For 8 5 2 MINUS MINUS this gives 8 - (5 - 2), which is 3 + 2 = 5; without it the
                // text would read 8 - 5 - 2, which is 1.
                bool wrapRight = t != OpPower && code->tokens[right] == t;
                Operand(left, t, wrapLeft);
                sink.Put(t);
                Operand(right, t, wrapRight);
            }
            if (parens) sink.Put(TokClose);
        } else if (t == OpNegate) {
            bool parens = ExprCanFollow(t, above);
            if (parens) sink.Put(TokOpen);
            // A minus, not the negation token: a negation token would join a literal that
            // follows and bind tighter than a power.
            sink.Put(OpMinus);
            Node(p - 1, t);
            if (parens) sink.Put(TokClose);
        } else if (cls == ClassFunction || cls == ClassCall) {
            // A derivative operator that the rewriting left in the code cannot be written as an
            // edit token, so the whole conversion is given up.
            if (cls == ClassFunction && ExprOperand(t) >= FnDerivative) {
                unsupported = true;
                return;
            }
            // The token includes the opening parenthesis, so only the closing one is added after
            // the argument.
            sink.Put(t);
            Node(p - 1, 0);
            sink.Put(TokClose);
        } else if (cls == ClassReference) {
            sink.Put(t);
        } else if (cls == ClassConstant || cls == ClassAngle || cls == ClassDistance) {
            Constant(t);
        } else {
            unsupported = true;
        }
    }

    void Operand(int p, uint16_t above, bool wrap) {
        if (wrap) sink.Put(TokOpen);
        Node(p, above);
        if (wrap) sink.Put(TokClose);
    }
};

// Postfix templates of the derivative of parent 0.
const uint16_t kExactTokens[] = {ClassConstant, ClassCall + 0, uint16_t(ClassFunction + 13)};
// Holds the argument's slot 0; the value is only a filler.
const double kExactConstants[] = {0};
// Plus lists its right operand first here, so that the printed form reads
// (f(x + 0.005) - f(x - 0.005)) / 0.01.
const uint16_t kApproxTokens[] = {ClassConstant + 1, ClassConstant,     OpPlus,  ClassCall + 0,
                                  ClassConstant,     ClassConstant + 1, OpMinus, ClassCall + 0,
                                  OpMinus,           ClassConstant + 2, OpDivide};
// The divisor is the full width between the two sample points, twice 0.005, so the two steps must
// change together. For f = x^2 at 3 it gives (9.030025 - 8.970025) / 0.01 = 6.
const double kApproxConstants[] = {0, 0.005, 0.01};
} // namespace

// On success the caller owns out->tokens. On failure out is left untouched, and noMemory, when
// given, tells lack of memory from code that cannot be written.
bool ExprCodeToEditTokens(const ExprWorkCode* code, int kind, ExprTokenString* out,
                          bool* noMemory) {
    if (noMemory) *noMemory = false;
    if (!code || code->count <= 0) return false;
    ExprCode view;
    view.tokens = code->tokens;
    view.tokenCount = code->count;
    view.constants = code->constants;
    view.constantCount = code->constantCount;
    // No parent list is at hand here, so the limit admits every twelve-bit parent index; the other
    // checks still protect the walk in Node.
    if (!ExprCodeIsValid(&view, 0x1000)) return false;
    Converter c{code, {}, false};
    c.Node(code->count - 1, 0);
    if (c.unsupported || c.sink.failed) {
        if (noMemory) *noMemory = !c.unsupported;
        return false;
    }
    uint16_t* tokens = c.sink.Take();
    if (!tokens) {
        if (noMemory) *noMemory = true;
        return false;
    }
    out->kind = kind;
    out->count = c.sink.count;
    out->tokens = tokens;
    return true;
}

// On success the caller owns both the token block and the parent list; on each failure the list
// has already been released or was never allocated. With rules it differentiates exactly, with
// null it builds the difference quotient, which needs no rewriting.
int ExprToEditTokens(ExprTokenString* out, ExprParentList* parents, ObjectRecord* function,
                     const ExprRules* rules, BusyTracker* tracker) {
    ExprObjectView fv;
    *parents = ExprParentList{};
    if (!ExprObjectFunction(function, &fv)) return RewriteTooComplex;
    int capacity = fv.parentCount > 1 ? fv.parentCount : 1;
    parents->items = static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * capacity, 0));
    if (!parents->items) return RewriteNoMemory;
    parents->capacity = capacity;
    // Both templates call parent 0, so the function itself has to be the first entry.
    parents->items[0] = function;
    parents->count = 1;

    ExprWorkCode work;
    bool ok = rules ? ExprWorkCodeSet(&work, kExactTokens, 3, kExactConstants, 1)
                    : ExprWorkCodeSet(&work, kApproxTokens, 11, kApproxConstants, 3);
    if (!ok) {
        ExprParentListFree(parents);
        return RewriteNoMemory;
    }
    if (rules) {
        int r = ExprRewrite(&work, parents, rules, true, tracker);
        if (r != RewriteOk) return r; // the rewriter released the code and the list
    }
    ExprTokenString made;
    bool noMemory = false;
    bool converted = ExprCodeToEditTokens(&work, fv.expression->kind, &made, &noMemory);
    ExprWorkCodeFree(&work);
    if (!converted) {
        ExprParentListFree(parents);
        return noMemory ? RewriteNoMemory : RewriteTooComplex;
    }
    *out = made;
    return RewriteOk;
}

void DerivativeSetApply(DerivativeApplyFn apply) { gApply = apply; }
DerivativeApplyFn DerivativeGetApply() { return gApply; }

// Returns RewriteOk also when there is nothing to rebuild or the result does not compile, so that
// one such object does not stop a whole list. Other codes come from the conversion.
int DerivativeRebuild(ObjectRecord* derivative, bool exact, BusyTracker* tracker) {
    const ExprObjectOps* ops = ExprGetObjectOps();
    ExprObjectView dv;
    if (!ops || !ops->expression || !ops->expression(derivative, &dv) || dv.parentCount < 1)
        return RewriteOk;
    ExprTokenString tokens;
    ExprParentList parents;
    int r = ExprToEditTokens(&tokens, &parents, dv.parents[0], exact ? ExprRuleTable() : nullptr,
                             tracker);
    if (r != RewriteOk) return r;
    DerivativeEdit edit{derivative, tokens, {}, {}, exact ? TypeDerivative : TypeApproxDerivative};
    int pos;
    // Compiling renumbers the references to the compact list in edit.parents, so the wider list
    // from the rewriting is no longer needed afterwards.
    int c = ExprCompile(&edit.expression, parents.items, parents.count, parents.items[0],
                        &edit.code, &edit.parents, &pos);
    ExprParentListFree(&parents);
    if (c != ExprOk) { // the derivative keeps its last definition
        MemFree(edit.expression.tokens);
        return RewriteOk;
    }
    if (!gApply) {
        MemFree(edit.expression.tokens);
        ExprParentListFree(&edit.parents);
        ExprCodeFree(&edit.code);
        return RewriteOk;
    }
    // Nothing is released after this call, so the installed function must take over the tokens,
    // the code and the parent list in the edit.
    gApply(&edit);
    return RewriteOk;
}

// Works from the front and removes an entry only once it is done. After a failure the list starts
// with the object that failed, and count says how many remain.
int DerivativeRebuildList(ObjectRecord** list, int* count, bool exact) {
    BusyTracker* tracker = nullptr;
    if (exact && !PortBeginBusy(kBusyList19Differentiating, 0, true, &tracker)) tracker = nullptr;
    int status = RewriteOk;
    while (*count > 0) {
        status = DerivativeRebuild(list[0], exact, tracker);
        if (status != RewriteOk) break;
        std::memmove(list, list + 1, sizeof(ObjectRecord*) * (*count - 1));
        --*count;
    }
    PortEndBusy(tracker);
    // Lack of memory shows the same alert as a derivative that is too complex. Other codes are
    // passed on as alert numbers, so the two sets of values must agree.
    if (exact && status != RewriteOk)
        AlertShow(status == RewriteNoMemory ? AlertDerivTooComplex : status, 0);
    return status;
}
