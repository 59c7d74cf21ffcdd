#pragma once
// Words of the rewrite rules: tokens below 0x8000, codes from 0x8000 on. Pattern and
// replacement codes share values with different meanings.
#include <cstdint>

namespace rw {
enum : uint16_t {
    // tokens
    PLUS = 0x1000,
    MINUS = 0x1001,
    TIMES = 0x1002,
    DIV = 0x1003,
    POW = 0x1004,
    NEG = 0x1005,
    X = 0x3000,
    D = 0x200d,
    SIN = 0x2000,
    COS,
    TAN,
    ASIN,
    ACOS,
    ATAN,
    ABS,
    SQRT,
    LN,
    LOG,
    SGN,
    ROUND,
    TRUNC,

    // pattern codes
    pA = 0x8000,
    pB = 0x8001,
    pC = 0x8002,
    sameA = 0x8003,
    sameB = 0x8004,
    sameC = 0x8005,
    k0 = 0x8009,
    k1 = 0x800a,
    k2 = 0x800b,
    c0 = 0x800c,
    c1 = 0x800d,
    c2 = 0x800e,
    any = 0x8014,
    is0 = 0x8016,
    is1 = 0x8017,
    is10 = 0x8019,
    isE = 0x801a,
    negc0 = 0x801e,
    small0 = 0x8020,
    intq = 0x8021,
    notSum = 0x8023,
    simple = 0x8024,
    notProduct = 0x8025,
    refq = 0x8026,
    optPlus = 0x8027,
    optTimes = 0x8028,
    call = 0x8029,
    sumOrder = 0x802b,
    productOrder = 0x802c,
    common = 0x802d,
    gcd01 = 0x802f,
    recip0 = 0x8030,
    factor0 = 0x8031,
    factor1 = 0x8032,
    term0 = 0x8033,
    term1 = 0x8034,
    dist = 0x8038,
    angle = 0x8039,
    // guards against rules that are unsound for negative bases
    intA = 0x803c,    // slot A is an integral constant
    lnSafeA = 0x803d, // slot A is no exponent that can turn a negative base positive

    END_PATTERN = 0x803b,
    END_RULE = 0x803a,

    // replacement codes
    rA = 0x8003,
    rB = 0x8004,
    rC = 0x8005,
    n0 = 0x800c,
    n1 = 0x800d,
    n2 = 0x800e,
    n0b = 0x801b,
    sum01 = 0x800f,
    prod01 = 0x8010,
    sub10 = 0x8011,
    div10 = 0x8012,
    pow10 = 0x8013,
    minusOne = 0x8015,
    zero = 0x8016,
    one = 0x8017,
    two = 0x8018,
    ten = 0x8019,
    econ = 0x801a,
    n0plus1 = 0x801c,
    negn0 = 0x801d,
    // one radian as an angle constant: the chain factor of trigonometry in the sketch's
    // angle unit (1 in radians, 57.29... in degrees)
    radian = 0x803e,
    body = 0x802a,
    op = 0x8035,
    binomial = 0x8036,
    cancel = 0x8037,
};
} // namespace rw

// The eight lists in lookup order: plus, times, power, D, divide, minus, negation, default.
struct ExprRules {
    const uint16_t* lists[8];
};
