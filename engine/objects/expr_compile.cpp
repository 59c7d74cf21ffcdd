// The expression compiler: edit tokens to postfix code by operator precedence.
#include "engine/core/memory.h"
#include "engine/core/units.h"
#include "engine/objects/expr.h"

#include <cmath>
#include <cstring>

namespace {
// Null until ExprSetObjectOps runs. While it is null, ExprObjectFunction fails, but the compiler
// accepts references and calls by index alone, so an expression can compile and still not
// evaluate. The pointer is stored, not the table, so the table must outlive its use.
const ExprObjectOps* gOps = nullptr;

// An operand is read with at most 24 entries stacked, one of them OpEnd, so at most 23 binary
// operators wait for their right side. The compiled code then needs at most 24 value slots, which
// fits the evaluator's stack of 25.
constexpr int kStackLimit = 25;

// A function or call token is its own opening parenthesis: no TokOpen follows it, and one TokClose
// ends its argument.
bool IsOpening(uint16_t t) {
    return t == TokOpen || ExprClass(t) == ClassFunction || ExprClass(t) == ClassCall;
}

bool ValidFunctionToken(uint16_t t) {
    return ExprClass(t) == ClassFunction && ExprOperand(t) < FnDerivative;
}
} // namespace

void ExprSetObjectOps(const ExprObjectOps* ops) { gOps = ops; }
const ExprObjectOps* ExprGetObjectOps() { return gOps; }

// Succeeds when the object is a function with expression, code and cache all present, so callers
// may use those three without testing them. The view is written on success alone; a null view
// makes this a plain test.
bool ExprObjectFunction(ObjectRecord* object, ExprObjectView* view) {
    if (!gOps || !gOps->expression || !object) return false;
    ExprObjectView v;
    if (!gOps->expression(object, &v) || !v.expression || !v.code || !v.cache) return false;
    if (!ExprKindIsFunction(v.expression->kind)) return false;
    if (view) *view = v;
    return true;
}

// Frees the array, not the objects it points to, and leaves an empty list that ExprParentListIndex
// can fill again.
void ExprParentListFree(ExprParentList* list) {
    if (!list) return;
    MemFree(list->items);
    list->items = nullptr;
    list->count = list->capacity = 0;
}

// Finds the object or appends it, so an object has one index however often it is asked for.
// Returns -1 when memory runs out, with count and capacity unchanged.
int ExprParentListIndex(ExprParentList* list, ObjectRecord* object) {
    for (int i = 0; i < list->count; ++i)
        if (list->items[i] == object) return i;
    if (list->count == list->capacity) {
        // Room grows 4, 8, 16 and so on, so appending seldom has to move the array.
        int cap = list->capacity ? list->capacity * 2 : 4;
        void* p = list->items;
        if (!p) {
            p = MemAlloc(sizeof(ObjectRecord*) * cap, 0);
            if (!p) return -1;
        } else if (!MemRealloc(&p, sizeof(ObjectRecord*) * cap, true)) {
            return -1;
        }
        list->items = static_cast<ObjectRecord**>(p);
        list->capacity = cap;
    }
    list->items[list->count] = object;
    return list->count++;
}

// ---- literals and implied multiplication ---------------------------------------------------

bool ExprParseNumber(const uint16_t* tokens, int count, ExprNumber* out) {
    // Reads the longest literal at the start of the tokens: sign, digits or a constant, then a
    // unit. Returns false and leaves out alone if there is none; consumed counts the sign and the
    // unit too.
    int i = 0;
    bool negate = false;
    if (i < count && (tokens[i] == OpMinus || tokens[i] == OpNegate)) {
        negate = true;
        ++i;
    }
    double value = 0;
    bool digit = false, point = false;
    int fraction = 0;
    while (i < count) {
        uint16_t t = tokens[i];
        if (t <= 9) {
            // Digit tokens are their own values. For 3.25 the value goes 3, then 3 + 2 * 0.1, then
            // 3.2 + 5 * 0.01.
            if (point)
                value += t * std::pow(0.1, ++fraction);
            else
                value = value * 10 + t;
            digit = true;
        } else if (t == TokPoint) {
            // A second point ends the literal: 1.2.3 yields 1.2 and leaves the rest to the caller.
            if (point) break;
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (point && !digit) return false;
    bool piOrE = false;
    // Pi and e count as literals when no digit came before. In 2 pi the literal is just 2, and the
    // pi is left for an implied multiplication.
    if (!digit) {
        if (i < count && (tokens[i] == TokPi || tokens[i] == TokE)) {
            value = tokens[i] == TokPi ? kExprPi : kExprE;
            piOrE = true;
            ++i;
        } else {
            return false;
        }
    }
    uint16_t cls = ClassConstant;
    // A unit is folded into the literal: the value is stored converted, and the class tells
    // Evaluate to convert it back and Dimensions to count a unit power.
    if (i < count && tokens[i] >= TokDistanceUnit && tokens[i] <= TokDistanceUnit + 2) {
        value = UnitsFromDistanceIndex(value, tokens[i] - TokDistanceUnit);
        cls = ClassDistance;
        ++i;
    } else if (i < count && tokens[i] >= TokAngleUnit && tokens[i] <= TokAngleUnit + 2) {
        value = UnitsToRadians(value, tokens[i] == TokAngleUnit ? 0 : 2);
        cls = ClassAngle;
        ++i;
    }
    // Zero is left alone so that no negative zero arises; AddConstant compares with == and could
    // not tell the two apart.
    if (negate && value != 0) value = -value;
    if (out) {
        out->consumed = i;
        out->value = value;
        out->cls = cls;
        out->piOrE = piOrE;
    }
    return true;
}

bool ExprImpliesTimes(uint16_t next) {
    // These tokens can start an operand but cannot continue a literal. Digits are absent because
    // ExprParseNumber would have taken them.
    return next == TokPi || next == TokE || next == TokOpen || next == TokVariable ||
           ExprClass(next) == ClassFunction || ExprClass(next) == ClassReference ||
           ExprClass(next) == ClassCall;
}

namespace {
// Calls visit(position after the literal) for every place that implies a multiplication.
template <class F> int ScanImpliedTimes(const uint16_t* t, int n, F visit) {
    int places = 0;
    for (int i = 0; i < n;) {
        ExprNumber num;
        // A sign is stepped over and the literal behind it found on the next pass. A successful
        // parse consumes at least one token, so the scan moves on.
        if (t[i] != OpMinus && t[i] != OpNegate && ExprParseNumber(t + i, n - i, &num)) {
            int end = i + num.consumed;
            // Pi and e imply nothing after them: 2 pi gains a multiplication sign, pi followed by
            // a variable does not.
            if (!num.piOrE && end < n && ExprImpliesTimes(t[end])) {
                visit(end);
                ++places;
            }
            i = end;
        } else {
            ++i;
        }
    }
    return places;
}
} // namespace

// Writes out the multiplications the compiler would imply by itself, so 2 x becomes 2 * x. Returns
// 1 if done or if there was nothing to do, and 0 without memory, leaving the string as it was.
int ExprInsertImplicitTimes(ExprTokenString* string) {
    int n = string->count;
    int places = ScanImpliedTimes(string->tokens, n, [](int) {});
    if (places == 0) return 1;
    // The first scan gave the exact growth, so the second can fill the new array without bounds
    // checks.
    auto* grown = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * (n + places), 0));
    if (!grown) return 0;
    int w = 0, r = 0;
    ScanImpliedTimes(string->tokens, n, [&](int end) {
        // The scan still walks the old tokens, so its positions stay valid while the copy gets
        // longer.
        while (r < end)
            grown[w++] = string->tokens[r++];
        grown[w++] = OpTimes;
    });
    while (r < n)
        grown[w++] = string->tokens[r++];
    MemFree(string->tokens);
    string->tokens = grown;
    string->count = w;
    return 1;
}

// ---- precedence ------------------------------------------------------------------------------

const int8_t ExprPrecedenceTable[9][8] = {
    {1, 1, 0, 0, 0, 0, 2, 2}, // +
    {1, 1, 0, 0, 0, 0, 2, 2}, // -
    {2, 2, 1, 1, 0, 0, 2, 2}, // *
    {2, 2, 1, 1, 0, 0, 2, 2}, // /
    {2, 2, 2, 2, 2, 2, 2, 2}, // ^
    {2, 2, 2, 2, 0, 1, 2, 2}, // negation
    {0, 0, 0, 0, 0, 0, 1, 0}, // end
    {0, 0, 0, 0, 0, 0, 2, 1}, // opening
    {0, 0, 0, 0, 0, 0, 2, 1}, // closing
};

// Gives the row or column in ExprPrecedenceTable. The row is the arriving token, the column the
// one on top of the stack; closings have a row but no column because they are not stacked.
int ExprPrecedenceClass(uint16_t token) {
    if (IsOpening(token)) return 7;
    if (token == TokClose) return 8;
    if (ExprClass(token) == ClassOperator && ExprOperand(token) <= 6) return ExprOperand(token);
    return -1;
}

// True when the table does not put op above enclosing: + against * reads 0 and passes, * against +
// reads 2 and fails. Equal tokens fail before the table is read, and a zero token on either side
// is settled there as well.
bool ExprCanFollow(uint16_t op, uint16_t enclosing) {
    if (op == enclosing) return false;
    if (op == 0) return true;
    if (enclosing == 0) return false;
    int row = ExprPrecedenceClass(op), col = ExprPrecedenceClass(enclosing);
    if (row < 0 || col < 0 || col > 7) return false;
    return ExprPrecedenceTable[row][col] != 2;
}

namespace {
// Operators 0 to 4 take two operands and the rest one. Constants and references take none.
int Arity(uint16_t t) {
    if (ExprClass(t) == ClassOperator) return ExprOperand(t) <= 4 ? 2 : 1;
    if (ExprClass(t) == ClassFunction || ExprClass(t) == ClassCall) return 1;
    return 0;
}
} // namespace

// Length of the subexpression that ends at last, found by walking back while counting operands
// still needed. For a b + c * from the end, need runs 2, 1, 2, 1, 0, giving 5; from the + it gives
// 3. Returns 0 if the tokens run out first.
int ExprSubLength(const uint16_t* tokens, int last) {
    int need = 1;
    for (int i = last; i >= 0; --i) {
        need += Arity(tokens[i]) - 1;
        if (need == 0) return last - i + 1;
    }
    return 0;
}

int ExprKindCoordForm(int kind) {
    static const int kForms[4] = {1, 1, 0, 0};
    // A kind outside the table is treated as form 1.
    return (kind >= 0 && kind < 4) ? kForms[kind] : 1;
}

int ExprKindForCoordForm(bool rectangular) { return rectangular ? ExprKindYofX : ExprKindRofTheta; }

// Runs the code on a mere depth count, without values. Every operator must find its operands,
// every index must be in range, and exactly one value must remain. Stack size is not tested here;
// Evaluate checks that as it pushes.
bool ExprCodeIsValid(const ExprCode* code, int parentCount) {
    if (!code || code->tokenCount <= 0 || !code->tokens) return false;
    int depth = 0;
    for (int i = 0; i < code->tokenCount; ++i) {
        uint16_t t = code->tokens[i];
        unsigned k = ExprOperand(t);
        switch (ExprClass(t)) {
        case ClassOperator:
            // Operator 5 is negation and takes one operand. Higher ones, such as the end marker,
            // have no place in finished code.
            if (k > 5 || depth < (k <= 4 ? 2 : 1)) return false;
            if (k <= 4) --depth;
            break;
        case ClassFunction:
            if (k >= FnCount || depth < 1) return false;
            break;
        case ClassCall:
            if (static_cast<int>(k) >= parentCount || depth < 1) return false;
            break;
        case ClassConstant:
        case ClassAngle:
        case ClassDistance:
            if (static_cast<int>(k) >= code->constantCount || !code->constants) return false;
            ++depth;
            break;
        case ClassReference:
            if (static_cast<int>(k) >= parentCount) return false;
            ++depth;
            break;
        default:
            return false;
        }
    }
    return depth == 1;
}

// ---- the compiler ----------------------------------------------------------------------------

namespace {
// State of one run. When compiling is false the same parse only checks the string: Emit writes
// nothing, Compact returns the index unchanged and no buffer exists. The buffers belong to this
// struct until ExprCompile hands them over.
struct Compiler {
    const ExprTokenString* str;
    ObjectRecord* const* parents;
    int parentCount;
    ObjectRecord* self;
    bool compiling;
    bool function;
    // compiling only
    uint16_t* out = nullptr;
    int outCount = 0;
    double* pool = nullptr;
    int poolCount = 0;
    int* map = nullptr;             // parent index -> compact index, -1 unseen
    ObjectRecord** order = nullptr; // compact index -> object
    int nextIndex = 0;

    // Nulls each pointer, so a buffer already handed on must be nulled by its taker to survive
    // this call.
    void Free() {
        MemFree(out);
        MemFree(pool);
        MemFree(map);
        MemFree(order);
        out = nullptr;
        pool = nullptr;
        map = nullptr;
        order = nullptr;
    }

    // Compact index of parent i, in order of first use; duplicates and self share one.
    int Compact(int i) {
        if (!compiling) return i;
        if (map[i] >= 0) return map[i];
        ObjectRecord* obj = parents[i];
        int k = -1;
        if (self && obj == self) k = 0;
        // Two parent indexes may name the same object. With parents A, B, A and uses in the order
        // 2, 1, 0, index 2 gets 0, index 1 gets 1, and index 0 finds A already at 0.
        for (int j = 0; j < parentCount && k < 0; ++j)
            if (map[j] >= 0 && parents[j] == obj) k = map[j];
        if (k < 0) {
            k = nextIndex++;
            order[k] = obj;
        }
        map[i] = k;
        return k;
    }

    int AddConstant(double v) {
        // Slot 0 of a function holds the argument and is overwritten at each call, so a literal
        // must not share it: the 0 in x + 0 gets slot 1. Otherwise equal values share a slot even
        // across classes, since the class sits in the token.
        for (int i = function ? 1 : 0; i < poolCount; ++i)
            if (pool[i] == v) return i;
        pool[poolCount] = v;
        return poolCount++;
    }

    void Emit(uint16_t t) {
        // There is no bounds check, because ExprCompile sizes the buffer for the worst case
        // beforehand.
        if (compiling) out[outCount++] = t;
    }
};

bool ReferenceIsValue(ObjectRecord* obj) {
    const ExprObjectOps* ops = ExprGetObjectOps();
    if (!ops || !ops->hasValue) return true;
    return obj && ops->hasValue(obj);
}

bool CallIsFunction(ObjectRecord* obj) {
    if (!ExprGetObjectOps()) return true;
    return ExprObjectFunction(obj, nullptr);
}
} // namespace

// Parses by turns, operand then operator, with waiting operators on a stack. With both code and
// used given it compiles; otherwise it only checks. On success the caller owns the new arrays, the
// old contents of code and used are overwritten without being freed, and the string is renumbered
// to match. A syntax error leaves all three untouched.
int ExprCompile(ExprTokenString* string, ObjectRecord* const* parents, int parentCount,
                ObjectRecord* self, ExprCode* code, ExprParentList* used, int* errorPos) {
    if (errorPos) *errorPos = 0;
    const int n = string ? string->count : 0;
    const uint16_t* toks = n > 0 ? string->tokens : nullptr;
    if (n <= 0 || !toks) return ExprEmpty;
    // With no parent array the count must be 0, so that any reference fails the range test instead
    // of reading through null.
    if (!parents) parentCount = 0;

    Compiler c{string, parents, parentCount, self, code && used, ExprKindIsFunction(string->kind)};
    if (c.compiling) {
        int runs = 0, piE = 0;
        for (int i = 0; i < n; ++i) {
            bool num = toks[i] <= 10;
            // Each run of digits and points can add one constant and one implied multiplication.
            // For 2 x + 3 there are two runs: the code needs 5 of its 6 places, and the pool holds
            // the argument, 2 and 3.
            if (num && (i == 0 || toks[i - 1] > 10)) ++runs;
            if (toks[i] == TokPi || toks[i] == TokE) ++piE;
        }
        c.out = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * (n + runs), 0));
        c.pool = static_cast<double*>(MemAlloc(sizeof(double) * (runs + piE + 1), 0));
        if (parentCount > 0) {
            c.map = static_cast<int*>(MemAlloc(sizeof(int) * parentCount, 0));
            c.order = static_cast<ObjectRecord**>(
                MemAlloc(sizeof(ObjectRecord*) * (parentCount + 1), MemZero));
        }
        if (!c.out || !c.pool || (parentCount > 0 && (!c.map || !c.order))) {
            c.Free();
            return ExprNoMemory;
        }
        for (int i = 0; i < parentCount; ++i)
            c.map[i] = -1;
        if (c.function) c.pool[c.poolCount++] = 0; // the argument
        // Self takes index 0 whether or not the expression mentions it. With no parents the array
        // does not exist yet and is made here.
        if (self) {
            if (!c.order) {
                c.order = static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*), 0));
                if (!c.order) {
                    c.Free();
                    return ExprNoMemory;
                }
            }
            c.order[0] = self;
            c.nextIndex = 1;
        }
    }

    uint16_t stack[kStackLimit];
    int sp = 0;
    // The end marker at the bottom keeps the stack from running empty until the end of the string
    // meets it.
    stack[sp++] = OpEnd;
    bool operand = true, pendingTimes = false;
    int pos = 0;
    int result = ExprOk;
    // Reading past the string moves pos to n + 1, so pos > n tells the real end from an OpEnd
    // token within the string.
    auto next = [&]() -> uint16_t { return pos < n ? toks[pos++] : (pos++, uint16_t(OpEnd)); };

    while (sp > 0 && result == ExprOk) {
        if (sp >= kStackLimit) {
            result = ExprTooDeep;
            break;
        }
        if (operand) {
            uint16_t t = next();
            unsigned k = ExprOperand(t);
            if (ExprClass(t) == ClassReference) {
                if (static_cast<int>(k) >= parentCount || !ReferenceIsValue(parents[k])) {
                    result = ExprMisplaced;
                    break;
                }
                c.Emit(ClassReference + c.Compact(k));
                operand = false;
                continue;
            }
            if (t == TokVariable) {
                if (!c.function) { // a calculation has no variable
                    result = ExprMisplaced;
                    break;
                }
                // The variable compiles to constant slot 0, which CallFunction fills before it
                // evaluates.
                c.Emit(ClassConstant);
                operand = false;
                continue;
            }
            // Tested before literals, so a minus here binds more loosely than a power: -2^2
            // becomes 2 2 ^ and then a negation, giving -4. An OpNegate token before digits joins
            // the literal instead, and the same input gives 4.
            if (t == OpMinus) {
                stack[sp++] = OpNegate;
                continue;
            }
            ExprNumber num;
            if (pos <= n && ExprParseNumber(toks + pos - 1, n - pos + 1, &num)) {
                // next() has already taken the first token of the literal, hence the minus one.
                pos += num.consumed - 1;
                if (c.compiling) c.Emit(num.cls + c.AddConstant(num.value));
                // The implied multiplication ranks like a written one: 1/2x is (1/2)*x, and 2x^2
                // is 2*(x^2).
                if (!num.piOrE && pos < n && ExprImpliesTimes(toks[pos])) pendingTimes = true;
                operand = false;
                continue;
            }
            if (t == OpNegate) {
                stack[sp++] = OpNegate;
                continue;
            }
            if (t == TokOpen || ValidFunctionToken(t)) {
                stack[sp++] = t;
                continue;
            }
            if (ExprClass(t) == ClassCall) {
                if (static_cast<int>(k) >= parentCount || !CallIsFunction(parents[k])) {
                    result = ExprMisplaced;
                    break;
                }
                // The stacked token already carries the compact index, so it can be emitted as it
                // is when its closing arrives.
                stack[sp++] = ClassCall + c.Compact(k);
                continue;
            }
            // At the end of the string, a bare opening as in sin( reports a missing close, while 2
            // + reports an incomplete expression.
            if (t == TokPoint)
                result = pos == n ? ExprIncomplete : ExprMisplaced;
            else if (pos > n)
                result = IsOpening(stack[sp - 1]) ? ExprMissingClose : ExprIncomplete;
            else
                result = ExprMisplaced;
            break;
        }

        uint16_t t;
        // An implied multiplication takes the operator turn without reading a token; the token
        // that implied it is read next as an operand.
        if (pendingTimes) {
            t = OpTimes;
            pendingTimes = false;
        } else {
            t = next();
        }
        // A negation is never a binary operator: in operator position it is misplaced.
        bool isOperator = ExprClass(t) == ClassOperator && ExprOperand(t) <= 6 && t != OpNegate &&
                          (t != OpEnd || pos > n);
        if (!isOperator && t != TokClose) {
            result = ExprMisplaced;
            break;
        }
        int row = ExprPrecedenceClass(t);
        // One arriving token may release several waiting ones. In 2*3+4 the + meets *, emits it,
        // then meets the end marker and is pushed, which leads to 2 3 * 4 +.
        for (;;) {
            uint16_t top = stack[sp - 1];
            int col = ExprPrecedenceClass(top);
            if (row < 0 || col < 0 || col > 7) { // the stack holds only operators and openings
                result = ExprMisplaced;
                break;
            }
            // 0 and 1 release the top, 2 stacks the arriving token. Equal rank gives 1, so 5-3-1
            // is (5-3)-1; ^ against ^ gives 2, so 2^3^2 is 2^(3^2).
            int r = ExprPrecedenceTable[row][col];
            if (r == 0) {
                // The string ended while a parenthesis, function or call was still open.
                if (IsOpening(top)) {
                    result = ExprMissingClose;
                    break;
                }
                c.Emit(top);
                --sp;
                continue;
            }
            if (r == 1) {
                --sp;
                // A closing has met its opening. A function or call is emitted now, after its
                // argument; a plain parenthesis leaves no code. The operand flag stays false,
                // since the closed group is a finished operand.
                if (IsOpening(top)) {
                    if (top != TokOpen) c.Emit(top);
                    break;
                }
                if (top == OpEnd) break; // the stack is empty: done
                c.Emit(top);
                continue;
            }
            // The closing has come down to the end marker without meeting an opening.
            if (t == TokClose) {
                result = ExprUnmatchedClose;
                break;
            }
            stack[sp++] = t;
            operand = true;
            break;
        }
    }

    if (result != ExprOk) {
        // The last token read, or n when the string ended too early.
        if (errorPos) *errorPos = pos > 0 ? pos - 1 : 0;
        c.Free();
        return result;
    }
    if (!c.compiling) return ExprOk;

    // Renumber the string to the compact numbering.
    for (int i = 0; i < n; ++i) {
        unsigned cls = ExprClass(string->tokens[i]);
        // A successful parse has passed every reference and call through Compact, so each map
        // entry read here is set.
        if (cls == ClassReference || cls == ClassCall) {
            int k = ExprOperand(string->tokens[i]);
            string->tokens[i] = static_cast<uint16_t>(cls + c.map[k]);
        }
    }
    // The used-parents list.
    ExprParentList list;
    if (c.nextIndex > 0) {
        // The list takes over the array, and the null keeps the MemFree below from releasing it.
        list.items = c.order;
        list.count = list.capacity = c.nextIndex;
        c.order = nullptr;
    }
    MemFree(c.map);
    c.map = nullptr;
    MemFree(c.order);
    c.order = nullptr;

    ExprCode made;
    made.tokenCount = c.outCount;
    made.constantCount = c.poolCount;
    if (c.poolCount == 0) {
        MemFree(c.pool);
        c.pool = nullptr;
    } else {
        void* p = c.pool;
        // If shrinking fails, the larger block still serves.
        if (MemRealloc(&p, sizeof(double) * c.poolCount, true)) c.pool = static_cast<double*>(p);
    }
    void* p = c.out;
    if (!MemRealloc(&p, sizeof(uint16_t) * c.outCount, true)) {
        c.Free();
        ExprParentListFree(&list);
        return ExprNoMemory;
    }
    made.tokens = static_cast<uint16_t*>(p);
    made.constants = c.pool;
    // A function's unit powers depend on its argument, so Dimensions works them out at each call
    // instead.
    if (string->kind == ExprKindCalculation) ExprDimensions(&made, list.items, list.count, nullptr);
    *code = made;
    *used = list;
    return ExprOk;
}
