// The expression evaluator and the dimensional analysis of compiled code.
#include "engine/core/memory.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/objects/expr.h"

#include <cmath>

namespace {
// Matches the compiler's operator stack limit. Both Evaluate and Dimensions test it before each
// push, because code may also come from a damaged document.
constexpr int kStackLimit = 25;
// Calls nest through the call cache; construction order forbids cycles, but a damaged
// document must not recurse without end.
constexpr int kCallDepthLimit = 64;

int SketchAngleUnit() {
    SketchRecord* s = SketchCurrent();
    // With no current sketch, unit 0 is used.
    return s ? s->angleUnit : 0;
}

// Power of a negative base with a fractional exponent, defined if the exponent times 3, 5, 7, 9 or
// 11 is a whole number. That number's parity sets the sign: -8 to the 1/3 gives 1 and -2, to the
// 2/3 gives 2 and 4. For 0.5 no product is whole, so the result is undefined.
bool OddRootPower(double base, double exponent, double* out) {
    static const int kDenominators[] = {3, 5, 7, 9, 11};
    for (int d : kDenominators) {
        // Adding 1e-13 before the floor and allowing 2e-13 after it accepts products a hair below
        // a whole number as well as a hair above.
        double b = std::fabs(d * exponent) + 1e-13;
        double f = std::floor(b);
        if (b - f <= 2e-13) {
            double r = std::pow(-base, exponent);
            *out = (static_cast<long long>(f) % 2) ? -r : r;
            return true;
        }
    }
    return false;
}

// Declared ahead because CallFunction and Evaluate call each other.
int Evaluate(const ExprCode* code, ObjectRecord* const* parents, int parentCount, double* value,
             int depth);

// Applies a call of a function object to the argument through its one-entry cache.
bool CallFunction(ObjectRecord* callee, double* arg, int depth) {
    ExprObjectView v;
    if (depth >= kCallDepthLimit || !ExprObjectFunction(callee, &v)) return false;
    ExprCallCache* cache = v.cache;
    // A hit compares the argument alone, so a change in the callee's code or parents shows only
    // after filled is cleared. Undefined results are remembered too, which saves evaluating them
    // again.
    if (cache->filled && cache->argument == *arg) {
        if (!cache->resultDefined) return false;
        *arg = cache->result;
        return true;
    }
    cache->filled = 1;
    cache->argument = *arg;
    double result = 0;
    int ok = 0;
    // The argument goes into constant slot 0, where the compiler pointed the variable. Code
    // without that slot cannot be called and counts as undefined.
    if (v.code->constantCount >= 1 && v.code->constants) {
        v.code->constants[0] = *arg;
        ok = Evaluate(v.code, v.parents, v.parentCount, &result, depth + 1);
    }
    cache->resultDefined = ok;
    cache->result = result;
    if (!ok) return false;
    *arg = result;
    return true;
}

// Replaces x by the function's value, or returns false with x unchanged where the function is
// undefined.
bool ApplyFunction(unsigned fn, double* x) {
    double v = *x;
    switch (fn) {
    // Trigonometric functions read their argument in the sketch's angle unit, while the C library
    // wants radians.
    case FnSin:
        *x = std::sin(UnitsToRadians(v, SketchAngleUnit()));
        return true;
    case FnCos:
        *x = std::cos(UnitsToRadians(v, SketchAngleUnit()));
        return true;
    case FnTan:
        *x = std::tan(UnitsToRadians(v, SketchAngleUnit()));
        return true;
    case FnArcsin:
    case FnArccos:
    case FnArctan: {
        // Outside -1 to 1, asin and acos give NaN, which is not caught here but by the last test
        // in Evaluate.
        double r = fn == FnArcsin ? std::asin(v) : fn == FnArccos ? std::acos(v) : std::atan(v);
        *x = UnitsFromAngle(r, true);
        return true;
    }
    case FnAbs:
        *x = std::fabs(v);
        return true;
    case FnSqrt:
        if (v < 0) return false;
        *x = std::sqrt(v);
        return true;
    case FnLn:
    case FnLog:
        if (v < 0) return false;
        *x = fn == FnLn ? std::log(v) : std::log10(v);
        return true;
    case FnSgn:
        *x = v == 0 ? 0 : v > 0 ? 1 : -1;
        return true;
    // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
    case FnRound:
        *x = std::floor(v + 0.5);
        return true;
    // Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    case FnTrunc:
        *x = v >= 0 ? std::floor(v) : -std::floor(-v);
        return true;
    default:
        return false;
    }
}

// Runs postfix code on a stack of values; 2 3 * 4 + leaves 2, then 2 3, then 6, then 6 4, then 10.
// Returns 1 and writes value on success; any failure returns 0 and leaves value alone.
int Evaluate(const ExprCode* code, ObjectRecord* const* parents, int parentCount, double* value,
             int depth) {
    if (!code || code->tokenCount <= 0 || !code->tokens) return 0;
    const ExprObjectOps* ops = ExprGetObjectOps();
    double stack[kStackLimit];
    int sp = 0;
    for (int i = 0; i < code->tokenCount; ++i) {
        uint16_t t = code->tokens[i];
        unsigned k = ExprOperand(t);
        switch (ExprClass(t)) {
        case ClassConstant:
        case ClassAngle:
        case ClassDistance: {
            if (sp >= kStackLimit || static_cast<int>(k) >= code->constantCount) return 0;
            double c = code->constants[k];
            // The pool keeps angles in radians and distances as ExprParseNumber converted them;
            // they are turned back at each run, without changing the pool.
            if (ExprClass(t) == ClassAngle) c = UnitsFromAngle(c, true);
            if (ExprClass(t) == ClassDistance) c = UnitsToDistance(c);
            stack[sp++] = c;
            break;
        }
        case ClassReference: {
            // Without a value callback a reference cannot be evaluated, even though the compiler
            // may have accepted it.
            if (sp >= kStackLimit || static_cast<int>(k) >= parentCount || !ops || !ops->value)
                return 0;
            double v = 0;
            // One undefined parent makes the whole expression undefined.
            if (!ops->value(parents[k], &v)) return 0;
            stack[sp++] = v;
            break;
        }
        case ClassCall:
            if (sp < 1 || static_cast<int>(k) >= parentCount) return 0;
            // The argument on top of the stack is replaced by the result, so the depth does not
            // change.
            if (!CallFunction(parents[k], &stack[sp - 1], depth)) return 0;
            break;
        case ClassOperator: {
            if (k == 5) {
                if (sp < 1) return 0;
                stack[sp - 1] = -stack[sp - 1];
                break;
            }
            if (k > 4 || sp < 2) return 0;
            // Computed in long double and rounded to double once, at the end.
            long double l = stack[sp - 2], r = stack[sp - 1];
            double res;
            switch (k) {
            case 0:
                res = static_cast<double>(l + r);
                break;
            case 1:
                res = static_cast<double>(l - r);
                break;
            case 2:
                res = static_cast<double>(l * r);
                break;
            case 3:
                // Division by zero is not stopped here: 1/0 gives infinity and stands, 0/0 gives
                // NaN and fails the last test.
                res = static_cast<double>(l / r);
                break;
            default:
                if (!ExprPower(stack[sp - 2], stack[sp - 1], &res)) return 0;
                break;
            }
            // Drops the right operand and writes the result over the left one.
            stack[--sp - 1] = res;
            break;
        }
        case ClassFunction:
            if (sp < 1 || !ApplyFunction(k, &stack[sp - 1])) return 0;
            break;
        default:
            return 0;
        }
    }
    // Exactly one value must be left. NaN means undefined; infinity passes.
    if (sp != 1 || std::isnan(stack[0])) return 0;
    *value = stack[0];
    return 1;
}

// ---- dimensions ------------------------------------------------------------------------------

bool IsIntegerExponent(const ExprCode* code, int i, bool argument) {
    // Looks at the token just before the ^. In postfix, a constant there is the whole exponent:
    // x^2 is x 2 ^. In x^(1+1) that token is +, so the exponent does not count as a literal.
    if (i < 0 || ExprClass(code->tokens[i]) != ClassConstant) return false;
    unsigned k = ExprOperand(code->tokens[i]);
    if (argument && k == 0) return false; // the argument's value is no literal
    if (static_cast<int>(k) >= code->constantCount) return false;
    double v = code->constants[k];
    // The size limit lets the caller multiply a 32-bit power by the exponent in 64 bits without
    // overflow.
    return v == std::floor(v) && std::fabs(v) < 1073741823.0;
}

// Follows the same steps as Evaluate with unit powers in place of values. False means the code
// itself cannot be run; a clash of units is no failure but travels on in the error field.
bool Dimensions(const ExprCode* code, ObjectRecord* const* parents, int parentCount,
                const ExprDims* arg, ExprDims* result, int depth) {
    if (!code || code->tokenCount <= 0 || !code->tokens || depth >= kCallDepthLimit) return false;
    const ExprObjectOps* ops = ExprGetObjectOps();
    ExprDims stack[kStackLimit];
    int sp = 0;
    for (int i = 0; i < code->tokenCount; ++i) {
        uint16_t t = code->tokens[i];
        unsigned k = ExprOperand(t);
        switch (ExprClass(t)) {
        case ClassConstant:
        case ClassAngle:
        case ClassDistance: {
            if (sp >= kStackLimit) return false;
            ExprDims d;
            if (ExprClass(t) == ClassAngle) d.angle = 1;
            if (ExprClass(t) == ClassDistance) d.distance = 1;
            // In a function, slot 0 takes the dimensions of the argument. With no arg, slot 0 is
            // an ordinary constant.
            if (ExprClass(t) == ClassConstant && k == 0 && arg) d = *arg;
            stack[sp++] = d;
            break;
        }
        case ClassReference: {
            if (sp >= kStackLimit || static_cast<int>(k) >= parentCount) return false;
            ExprDims d;
            // Without the callback a parent counts as a plain number.
            if (ops && ops->unitPowers)
                ops->unitPowers(parents[k], &d.distance, &d.angle, &d.error);
            stack[sp++] = d;
            break;
        }
        case ClassCall: {
            ExprObjectView v;
            if (sp < 1 || static_cast<int>(k) >= parentCount || !ExprObjectFunction(parents[k], &v))
                return false;
            ExprDims out;
            // The callee is analyzed anew with this argument's dimensions. If that fails, the call
            // becomes a dimension error and the analysis goes on.
            if (!Dimensions(v.code, v.parents, v.parentCount, &stack[sp - 1], &out, depth + 1))
                out = ExprDims{0, 0, 1};
            stack[sp - 1] = out;
            break;
        }
        case ClassOperator: {
            if (k == 5) {
                if (sp < 1) return false;
                break;
            }
            if (k > 4 || sp < 2) return false;
            ExprDims& l = stack[sp - 2];
            const ExprDims& r = stack[sp - 1];
            ExprDims d;
            switch (k) {
            case 0:
            case 1:
                // Terms must agree in both powers: cm + cm is fine, cm + cm^2 is an error. The
                // left side's powers are kept either way.
                d = l;
                d.error = l.error | r.error;
                if (l.angle != r.angle || l.distance != r.distance) d.error = 1;
                break;
            case 2:
            case 3: {
                // A product adds powers and a quotient subtracts them, so cm^2 / cm leaves
                // distance power 1.
                int s = k == 2 ? 1 : -1;
                d.angle = l.angle + s * r.angle;
                d.distance = l.distance + s * r.distance;
                d.error = l.error | r.error;
                break;
            }
            default:
                if (IsIntegerExponent(code, i - 1, arg != nullptr)) {
                    const int64_t n =
                        static_cast<int64_t>(code->constants[ExprOperand(code->tokens[i - 1])]);
                    // A power that no unit can have (cm to the billionth) is a dimension error.
                    const int64_t angle = l.angle * n, distance = l.distance * n;
                    const bool fits = angle >= INT32_MIN && angle <= INT32_MAX &&
                                      distance >= INT32_MIN && distance <= INT32_MAX;
                    d.angle = fits ? int32_t(angle) : 0;
                    d.distance = fits ? int32_t(distance) : 0;
                    d.error = l.error | (fits ? 0 : 1);
                } else if (l.angle || l.distance || l.error || r.angle || r.distance || r.error) {
                    // An exponent that is no whole literal is allowed between plain numbers alone:
                    // 2^0.5 passes, while cm^0.5 is an error.
                    d.error = 1;
                }
                break;
            }
            // l refers to the stack slot itself, so the result is built in d and stored after both
            // operands have been read.
            l = d;
            --sp;
            break;
        }
        case ClassFunction: {
            if (sp < 1) return false;
            ExprDims& d = stack[sp - 1];
            switch (k) {
            case FnSin:
            case FnCos:
            case FnTan:
            case FnSgn:
                // The result is a plain number, whatever the argument carried.
                d = ExprDims{};
                break;
            case FnArcsin:
            case FnArccos:
            case FnArctan:
                d = ExprDims{1, 0, 0};
                break;
            case FnSqrt:
                // A root halves the powers, so they must be even: cm^2 gives cm, and cm^3 is an
                // error.
                if (d.angle % 2 == 0 && d.distance % 2 == 0) {
                    d.angle /= 2;
                    d.distance /= 2;
                } else {
                    d.error = 1;
                }
                break;
            case FnLn:
            case FnLog:
                if (d.angle || d.distance) d.error = 1;
                break;
            case FnAbs:
            case FnRound:
            case FnTrunc:
                break;
            default:
                return false;
            }
            break;
        }
        default:
            return false;
        }
    }
    if (sp != 1) return false;
    *result = stack[0];
    return true;
}
} // namespace

bool ExprPower(double base, double exponent, double* out) {
    // pow handles these cases itself, such as (-2)^3 = -8. For a negative base with a fractional
    // exponent it would give NaN, so that case goes to OddRootPower.
    if (!(base < 0) || exponent == std::floor(exponent)) {
        *out = std::pow(base, exponent);
        return true;
    }
    return OddRootPower(base, exponent, out);
}

int ExprEvaluate(const ExprCode* code, ObjectRecord* const* parents, int parentCount,
                 double* value) {
    return Evaluate(code, parents, parentCount, value, 0);
}

// Stores the result in the code for ExprGetDimensions to read. If the analysis fails, both powers
// are 0 and the error is set.
void ExprDimensions(ExprCode* code, ObjectRecord* const* parents, int parentCount,
                    const ExprDims* argument) {
    if (!code) return;
    ExprDims d;
    if (!Dimensions(code, parents, parentCount, argument, &d, 0)) d = ExprDims{0, 0, 1};
    code->anglePower = d.angle;
    code->distancePower = d.distance;
    code->dimensionError = d.error;
}

// Returns what ExprDimensions stored, without a new analysis. It accepts any object with an
// expression and code, not just functions, and each output may be null.
bool ExprGetDimensions(ObjectRecord* object, int* distancePower, int* anglePower, int* error) {
    const ExprObjectOps* ops = ExprGetObjectOps();
    ExprObjectView v;
    if (!ops || !ops->expression || !ops->expression(object, &v) || !v.code) return false;
    if (distancePower) *distancePower = v.code->distancePower;
    if (anglePower) *anglePower = v.code->anglePower;
    if (error) *error = v.code->dimensionError;
    return true;
}

// Frees the arrays but not the ExprCode itself, which is reset so that it keeps no stale pointers
// or counts.
void ExprCodeFree(ExprCode* code) {
    if (!code) return;
    MemFree(code->tokens);
    MemFree(code->constants);
    *code = ExprCode{};
}
