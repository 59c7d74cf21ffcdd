// Parameter values as edit tokens, and the literal test.
#include "engine/objects/param_format.h"

#include "engine/core/memory.h"
#include "engine/core/sketch.h"

#include <charconv>
#include <cmath>
#include <cstring>

// The last byte is held back because to_chars writes no terminator. It also ignores the locale, so
// the decimal sign is a point. Returns the length without the terminator, or -1 for a non-finite
// value or a short buffer.
int ExprFormatNumber(double value, int precision, char* buffer, int size) {
    if (!std::isfinite(value) || size < 2) return -1;
    auto r = std::to_chars(buffer, buffer + size - 1, value, std::chars_format::general, precision);
    if (r.ec != std::errc()) return -1;
    *r.ptr = 0;
    return static_cast<int>(r.ptr - buffer);
}

// A digit's token is its own value, 0 to 9. "-1.5" becomes OpNegate, 1, TokPoint, 5 and returns 4.
// When -1 is returned, out may already hold the tokens before the failure.
int ExprNumberTokens(const char* text, uint16_t* out, int capacity) {
    int n = 0;
    for (; *text && *text != 'e'; ++text) {
        uint16_t t;
        if (*text == '-')
            t = OpNegate;
        else if (*text == '.')
            t = TokPoint;
        else if (*text >= '0' && *text <= '9')
            t = static_cast<uint16_t>(*text - '0');
        else
            return -1;
        if (n >= capacity) return -1;
        out[n++] = t;
    }
    return n;
}

// Works inside the caller's buffer, and exponent points into it. "1.5e-07" becomes "1.5" and "-7";
// "1e+20" becomes "1" and "20".
void ExprSplitNumberText(char* text, char** exponent) {
    char* e = std::strchr(text, 'e');
    *exponent = nullptr;
    if (e) {
        *e = 0;
        char* x = e + 1;
        char sign = 0;
        if (*x == '+' || *x == '-') sign = *x++;
        // Stops at the last digit, so an exponent of all zeros keeps one.
        while (*x == '0' && x[1])
            ++x;
        // The minus sign goes over the character just before the digits, a skipped zero or the old
        // sign, so there is room for it.
        if (sign == '-') *--x = '-';
        *exponent = x;
    }
    // Without a point the trailing zeros carry value: "100" has to stay as it is.
    if (std::strchr(text, '.')) {
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == '0')
            text[--n] = 0;
        if (n > 0 && text[n - 1] == '.') text[--n] = 0;
    }
}

int ParamFormatValue(ExprTokenString* out, int capacity, double value, int parameterType) {
    char text[64];
    if (ExprFormatNumber(value, 9, text, sizeof text) < 0) return 0;
    char* exponent;
    ExprSplitNumberText(text, &exponent);

    uint16_t tokens[64];
    // Five tokens of the caller's capacity stay unused, and the local array sets a second bound of
    // 64.
    int limit = capacity - 5;
    if (limit > 64) limit = 64;
    if (limit <= 0) return 0;
    int n = ExprNumberTokens(text, tokens, limit);
    if (n < 0) return 0;
    SketchRecord* sketch = SketchCurrent();
    auto add = [&](uint16_t t) {
        if (n >= limit) return false;
        tokens[n++] = t;
        return true;
    };
    bool ok = true;
    // The unit follows the mantissa directly, ahead of any power of ten. The sketch's unit setting
    // is an offset from the first unit token; without a sketch the offset is 0.
    if (parameterType == TypeAngleParameter)
        ok = add(static_cast<uint16_t>(TokAngleUnit + (sketch ? sketch->angleUnit : 0)));
    else if (parameterType == TypeDistanceParameter)
        ok = add(static_cast<uint16_t>(TokDistanceUnit + (sketch ? sketch->distanceUnit : 0)));
    if (ok && exponent) {
        // 1.5e-7 is written as 1, point, 5, times, 1, 0, power, negate, 7: nine tokens.
        ok = add(OpTimes) && add(1) && add(0) && add(OpPower);
        int m = ok ? ExprNumberTokens(exponent, tokens + n, limit - n) : -1;
        if (m < 0) ok = false;
        n += ok ? m : 0;
    }
    if (!ok) return 0;
    // Allocated once all tokens are known to fit, so each failure return leaves out untouched.
    auto* store = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * n, 0));
    if (!store) return 0;
    std::memcpy(store, tokens, sizeof(uint16_t) * n);
    out->kind = ExprKindCalculation;
    out->count = n;
    out->tokens = store;
    return 1;
}

// Code tokens are in postfix order, operands before their operator, so a negated literal ends in
// OpNegate and 1.5 times 10 to the 7 reads 1.5, 10, 7, power, times.
bool ExprCodeIsLiteral(const ExprCode* code) {
    if (!code || !code->tokens) return false;
    int n = code->tokenCount;
    if (n > 0 && code->tokens[n - 1] == OpNegate) --n;
    // An operand outside the constant pool is refused before valueAt can read it. With plainOnly,
    // angle and distance constants fail, so a unit is accepted on the mantissa but not on the ten
    // or the exponent.
    auto isConstant = [&](int i, bool plainOnly) {
        unsigned cls = ExprClass(code->tokens[i]);
        if (static_cast<int>(ExprOperand(code->tokens[i])) >= code->constantCount) return false;
        return cls == ClassConstant || (!plainOnly && (cls == ClassAngle || cls == ClassDistance));
    };
    auto valueAt = [&](int i) { return code->constants[ExprOperand(code->tokens[i])]; };
    if (n == 1) return isConstant(0, false);
    // A mantissa times ten to an exponent; equal values share a pool entry, so the test looks
    // at the values, not at pool positions.
    if (n == 5 && isConstant(0, false) && isConstant(1, true) && isConstant(2, true) &&
        code->tokens[3] == OpPower && code->tokens[4] == OpTimes) {
        double e = valueAt(2);
        return valueAt(1) == 10 && e == std::floor(e);
    }
    return false;
}

bool ParamIsLiteral(ObjectRecord* object) {
    const ExprObjectOps* ops = ExprGetObjectOps();
    ExprObjectView v;
    // v is read after the call has reported success; a missing routine, expression or code counts
    // as not literal.
    if (!ops || !ops->expression || !ops->expression(object, &v) || !v.expression || !v.code)
        return false;
    return v.expression->kind == ExprKindCalculation && ExprCodeIsLiteral(v.code);
}
