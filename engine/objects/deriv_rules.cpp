// The rewrite rules of symbolic derivatives. Each rule: phase mask, pattern (matched right to
// left), END_PATTERN, replacement (postfix), END_RULE; a rule of mask 0 ends a list.
// Trigonometry works in the sketch's angle unit, so its rules carry the factor of one radian
// in that unit.
#include "engine/objects/deriv.h"
#include "engine/objects/deriv_codes.h"

using namespace rw;

namespace {
// clang-format off
const uint16_t kRulesD[] = {
    0xb, PLUS, pA, pB, END_PATTERN, rB, D, rA, D, PLUS, END_RULE,
    0xb, TIMES, pA, pB, END_PATTERN, rA, rB, D, TIMES, rB, rA, D, TIMES, PLUS, END_RULE,
    0xb, POW, c0, X, END_PATTERN, n0, X, n0, one, MINUS, POW, TIMES, END_RULE,
    0xb, POW, pA, pB, END_PATTERN,
        rB, D, rB, DIV, rA, TIMES, rB, LN, rA, D, TIMES, PLUS, rB, rA, POW, TIMES, END_RULE,
    0xb, DIV, k0, END_PATTERN, D, n0, DIV, END_RULE,
    0xb, DIV, pB, pA, END_PATTERN,
        rB, rA, D, TIMES, rB, D, rA, TIMES, NEG, PLUS, rB, two, POW, DIV, END_RULE,
    0xb, X, END_PATTERN, one, END_RULE,
    0xb, k0, END_PATTERN, zero, END_RULE,
    0xb, dist, END_PATTERN, zero, END_RULE,
    0xb, angle, END_PATTERN, zero, END_RULE,
    0xb, refq, any, END_PATTERN, zero, END_RULE,
    0xb, COS, pA, END_PATTERN, rA, D, rA, SIN, NEG, TIMES, radian, DIV, END_RULE,
    0xb, SIN, pA, END_PATTERN, rA, D, rA, COS, TIMES, radian, DIV, END_RULE,
    0xb, TAN, pA, END_PATTERN, rA, D, rA, COS, two, POW, radian, TIMES, DIV, END_RULE,
    0xb, ABS, pA, END_PATTERN, rA, D, rA, SGN, TIMES, END_RULE,
    0xb, LN, pA, END_PATTERN, rA, D, rA, DIV, END_RULE,
    0xb, LOG, pA, END_PATTERN, rA, D, rA, ten, LN, TIMES, DIV, END_RULE,
    0xb, NEG, pA, END_PATTERN, rA, D, NEG, END_RULE,
    0xb, ASIN, pA, END_PATTERN, rA, D, radian, TIMES, one, rA, two, POW, MINUS, SQRT, DIV, END_RULE,
    0xb, ACOS, pA, END_PATTERN, rA, D, radian, TIMES, one, rA, two, POW, MINUS, SQRT, DIV, NEG, END_RULE,
    0xb, ATAN, pA, END_PATTERN, rA, D, radian, TIMES, one, rA, two, POW, PLUS, DIV, END_RULE,
    0xb, SQRT, pA, END_PATTERN, rA, D, rA, SQRT, two, TIMES, DIV, END_RULE,
    0xf, ROUND, pA, END_PATTERN, zero, END_RULE,
    0xf, SGN, pA, END_PATTERN, zero, END_RULE,
    0xf, TRUNC, pA, END_PATTERN, zero, END_RULE,
    0, END_RULE,
};

// The outer PLUS is already matched when a pattern starts, so the first item is the right operand.
// With optPlus one rule serves a bare pair and the tail of a longer chain: x + 2 + 3 is x 2 PLUS 3
// PLUS and becomes x 5 PLUS. Chains must lean left for this, hence the rule turning x + (b + a)
// into (x + b) + a. For two integer quotients the left numerator is only tested and stays in
// place, so 1/2 + 1/3 gives (1*3 + 1*2)/(3*2). The closing swap depends on sumOrder;
// unconditional, it would keep undoing itself.
const uint16_t kRulesPlus[] = {
    0xb, c0, optPlus, c1, END_PATTERN, sum01, op, END_RULE,
    0xb, pA, is0, END_PATTERN, rA, END_RULE,
    0xb, is0, END_PATTERN, END_RULE,
    0xb, pA, optPlus, sameA, END_PATTERN, rA, two, TIMES, op, END_RULE,
    0xb, pA, optPlus, TIMES, c0, sameA, END_PATTERN, rA, n0plus1, TIMES, op, END_RULE,
    0xb, TIMES, c0, pA, optPlus, sameA, END_PATTERN, rA, n0plus1, TIMES, op, END_RULE,
    0xb, TIMES, c0, pA, optPlus, TIMES, c1, sameA, END_PATTERN, rA, sum01, TIMES, op, END_RULE,
    0x9, intq, c0, optPlus, DIV, intq, c1, intq, k2, END_PATTERN,
        prod01, n2, PLUS, n1, DIV, op, END_RULE,
    0xb, DIV, intq, c0, intq, k2, optPlus, DIV, intq, c1, intq, END_PATTERN,
        n0, TIMES, n2, n1, TIMES, PLUS, prod01, DIV, op, END_RULE,
    0xb, PLUS, pA, pB, END_PATTERN, rB, PLUS, rA, PLUS, END_RULE,
    0xb, DIV, pA, pB, optPlus, DIV, sameA, pC, END_PATTERN, rC, rB, PLUS, rA, DIV, op, END_RULE,
    0xb, term1, optPlus, notSum, term0, sumOrder, END_PATTERN, rB, op, rA, PLUS, END_RULE,
    0, END_RULE,
};

// Constants subtract left minus right, so 7 3 gives 4. The last rule turns a - b into a + (-b),
// which lets the collecting of like terms be written once, in the sum rules. It matches every pair
// of operands, so the special cases have to stand before it.
const uint16_t kRulesMinus[] = {
    0xb, c0, c1, END_PATTERN, sub10, END_RULE,
    0xb, is0, pA, END_PATTERN, rA, END_RULE,
    0xf, pA, sameA, END_PATTERN, zero, END_RULE,
    0xb, pA, is0, END_PATTERN, rA, NEG, END_RULE,
    0xb, pA, pB, END_PATTERN, rB, rA, NEG, PLUS, END_RULE,
    0, END_RULE,
};

// Products are collected as sums are, with exponents in place of coefficients: x^2 * x becomes x^3
// and x^2 * x^3 becomes x^5. A sum on either side is multiplied out. A quotient on either side
// takes the other factor into its numerator, so (n/b)*a ends as (n*a)/b with DIV outermost, where
// the quotient rules can work on it.
const uint16_t kRulesTimes[] = {
    0xb, c0, optTimes, c1, END_PATTERN, prod01, op, END_RULE,
    0xf, is0, any, END_PATTERN, zero, END_RULE,
    0xf, any, is0, END_PATTERN, zero, END_RULE,
    0xb, is1, pA, END_PATTERN, rA, END_RULE,
    0xb, TIMES, pA, pB, END_PATTERN, rB, TIMES, rA, TIMES, END_RULE,
    0xb, pA, optTimes, sameA, END_PATTERN, rA, two, POW, op, END_RULE,
    0xb, pA, optTimes, POW, c0, sameA, END_PATTERN, rA, n0plus1, POW, op, END_RULE,
    0xb, POW, pB, pA, optTimes, POW, pC, sameA, END_PATTERN, rA, rB, rC, PLUS, POW, op, END_RULE,
    0xb, POW, c0, pA, optTimes, sameA, END_PATTERN, rA, n0plus1, POW, op, END_RULE,
    0xb, PLUS, pB, pC, pA, END_PATTERN, rB, rA, TIMES, rC, rA, TIMES, PLUS, END_RULE,
    0xb, pA, PLUS, pB, pC, END_PATTERN, rB, rA, TIMES, rC, rA, TIMES, PLUS, END_RULE,
    0xb, pA, DIV, pB, END_PATTERN, rA, TIMES, rB, DIV, END_RULE,
    0xb, DIV, pB, pA, END_PATTERN, rA, TIMES, rB, DIV, END_RULE,
    0xb, factor1, optTimes, notProduct, factor0, productOrder, END_PATTERN,
        rB, op, rA, TIMES, END_RULE,
    0, END_RULE,
};

// The divisor is matched first. Nested quotients are flattened, (a/b)/c to a/(b*c) and x/(b/c) to
// (x*c)/b, and a negative constant divisor hands its sign to the numerator, a/-3 becoming (-a)/3.
// The masks separate two treatments of constants: div10 has bit 0x2 but not 0x1, the gcd01 rules
// have 0x1 but not 0x2, so one phase evaluates a quotient where another keeps the fraction.
const uint16_t kRulesDivide[] = {
    0xa, c0, c1, END_PATTERN, div10, END_RULE,
    0xb, is1, pA, END_PATTERN, rA, END_RULE,
    0xb, simple, pA, is0, END_PATTERN, zero, END_RULE,
    0xb, pC, DIV, END_PATTERN, rC, TIMES, DIV, END_RULE,
    0xb, DIV, pC, pB, END_PATTERN, rC, TIMES, rB, DIV, END_RULE,
    0xb, negc0, END_PATTERN, NEG, negn0, DIV, END_RULE,
    0xb, TIMES, negc0, pA, END_PATTERN, NEG, rA, negn0, TIMES, DIV, END_RULE,
    0x9, c0, c1, gcd01, END_PATTERN, n1, n0, DIV, END_RULE,
    0x9, TIMES, c0, pA, c1, gcd01, END_PATTERN, n1, rA, n0, TIMES, DIV, END_RULE,
    0x9, TIMES, c0, pA, TIMES, c1, gcd01, END_PATTERN, n1, TIMES, rA, n0, TIMES, DIV, END_RULE,
    0x9, c0, TIMES, c1, gcd01, END_PATTERN, n1, TIMES, n0, DIV, END_RULE,
    0xb, pA, pB, common, END_PATTERN, cancel, END_RULE,
    0, END_RULE,
};

// The exponent is matched first. The rules that split or merge powers need the intA test, because
// they fail for fractions: (x^2)^0.5 is |x|, not x, and (-2 * -3)^0.5 has a real value while
// (-2)^0.5 has none. A negative constant exponent moves the power into a denominator, x^-2
// becoming 1/x^2.
const uint16_t kRulesPower[] = {
    0xd, negc0, pA, END_PATTERN, one, rA, negn0, POW, DIV, END_RULE,
    0xb, c0, c1, END_PATTERN, pow10, END_RULE,
    0xb, is1, pA, END_PATTERN, rA, END_RULE,
    0xf, is0, any, END_PATTERN, one, END_RULE,
    0xf, any, is1, END_PATTERN, one, END_RULE,
    0xb, pA, intA, TIMES, pB, pC, END_PATTERN, rC, rA, POW, rB, rA, POW, TIMES, END_RULE,
    0xb, pA, intA, POW, pB, pC, END_PATTERN, rC, rB, rA, TIMES, POW, END_RULE,
    0xb, TIMES, negc0, pA, pB, END_PATTERN, one, rB, rA, negn0, TIMES, POW, DIV, END_RULE,
    0xb, c0, small0, PLUS, pA, pB, END_PATTERN, binomial, END_RULE,
    0, END_RULE,
};

// A negation is pushed inwards until something absorbs it: another negation, a constant or both
// sides of a sum. What remains becomes a factor of -1 placed last, where the sum and product rules
// look for constants. So in 5x - 2x the second term goes from x*2*-1 to x*-2, and the sum collects
// to x*3.
const uint16_t kRulesNegate[] = {
    0xb, NEG, pA, END_PATTERN, rA, END_RULE,
    0xb, c0, END_PATTERN, negn0, END_RULE,
    0xb, PLUS, pA, END_PATTERN, NEG, rA, NEG, PLUS, END_RULE,
    0xb, pA, END_PATTERN, rA, minusOne, TIMES, END_RULE,
    0, END_RULE,
};

// These patterns name their own head token, as no operator is implied for this list. The call rule
// puts the function's body in place of a call; the derivative rules depend on it, since they have
// no rule for a call. A square root becomes a power of 1/2 so that the power and product rules can
// act on it.
const uint16_t kRulesOther[] = {
    0xb, call, END_PATTERN, body, END_RULE,
    0xb, LN, POW, pA, lnSafeA, pB, END_PATTERN, rB, LN, rA, TIMES, END_RULE,
    0xb, LOG, is10, END_PATTERN, one, END_RULE,
    0xb, LN, isE, END_PATTERN, one, END_RULE,
    0xb, ABS, negc0, END_PATTERN, negn0, END_RULE,
    0xb, ABS, c0, END_PATTERN, n0, END_RULE,
    0xb, SQRT, pA, END_PATTERN, rA, one, two, DIV, POW, END_RULE,
    0x1, c0, recip0, END_PATTERN, one, n0, DIV, END_RULE,
    0, END_RULE,
};
// clang-format on

const ExprRules kRuleTable = {{kRulesPlus, kRulesTimes, kRulesPower, kRulesD, kRulesDivide,
                               kRulesMinus, kRulesNegate, kRulesOther}};
} // namespace

// The table is constant and lives as long as the program, so nobody frees it. DerivativeRebuild
// passes it on for an exact derivative and null for an approximate one.
const ExprRules* ExprRuleTable() { return &kRuleTable; }
