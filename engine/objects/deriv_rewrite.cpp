// The rewriting engine of symbolic derivatives: postfix patterns matched right to left at
// each node, replacements spliced into the code in place, passes until nothing changes.
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/objects/deriv.h"
#include "engine/objects/deriv_codes.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numeric>

using namespace rw;

namespace {
// Passes one rewriting run may make. The pass with index 20000 must find nothing to change, or the
// run ends as too complex, so rules that undo each other cannot loop forever.
constexpr int kMaxPasses = 20001;
// Rule applications allowed within one ApplyRules call, that is at one node in one phase. The
// count restarts at the next node.
constexpr int kMaxApplications = 301;
// A token keeps its operand in the low 12 bits, so every pool index must fit there. The largest
// index handed out is 4094.
constexpr int kPoolLimit = 4095;
// Rules that feed each other could grow the code without end; past this it is too complex
// (the walks over the code recurse as deep as the code is long).
constexpr int kMaxTokens = 20000;
// Largest magnitude Integral accepts. It also keeps the casts to long long before the gcd well
// within range.
constexpr double kIntLimit = 9999999;

// How often each rule applied since the last reset (tests check that a corpus reaches them).
int gRuleHits[8][32];

// Ordered by severity: Raise only moves upward, and "state <= Changed" is the test for carrying
// on. A new failure needs a value above Changed.
enum State {
    Unchanged = 0,
    Changed = 1,
    TooComplex = 2,
    PoolFull = 5,
    Interrupted = 6,
    OutOfMemory = 7
};

// A subexpression as a range of code->tokens. Positions hold only until the next Splice, so slots
// are used for one match and the replacement built from it, then dropped.
struct Slot {
    int pos = 0; // first token
    int len = 0; // 0: absent (an implicit exponent 1)
    int End() const { return pos + len - 1; }
};

// A factor split into base and exponent, or a term with its degree. Factor fills the slots and
// baseClass and leaves degree at 0; the term words of a pattern set degree alone.
struct Decomp {
    Slot whole, base, exponent;
    int baseClass = 0;
    double degree = 0;
};

// The factors of a product chain or the terms of a sum chain, in postfix order. Longer
// chains are not searched for common factors.
struct SlotList {
    static constexpr int kMax = 64;
    Slot items[kMax];
    int count = 0;
    bool overflow = false;
    // Items past the limit are dropped, so a list with overflow set is incomplete. FindCommon
    // gives up on such a list, which is why PutCancel can rebuild the same lists without testing
    // again.
    void Add(const Slot& s) {
        if (count < kMax)
            items[count++] = s;
        else
            overflow = true;
    }
};

// What a pattern captured, read by its guard words and then by the replacement. A failed match
// leaves it half filled, so FindRule starts each rule with a fresh one. lowest is the first token
// consumed and becomes the start of the span that is replaced.
struct Match {
    double num[3] = {0, 0, 0};
    Slot slot[3];
    uint16_t op = 0;
    int callParent = -1;
    int lowest = 0;
    Decomp d[2];
    // cancellation: the common factor's place in the denominator and the numerator
    int denIndex = -1, termIndex = -1, factorIndex = -1;
};

// The whole-number test of the guards. The bound matters as much as the fraction: 10000000 is
// whole but is refused.
bool Integral(double v) { return v == std::floor(v) && std::fabs(v) <= kIntLimit; }

// Matching is const and only reads the code. A replacement is built apart in out, because its
// slots still point into the tokens it will overwrite, and Splice then copies it in. Visit walks
// the tree and ApplyRules repeats this cycle at one node.
struct Rewriter {
    ExprWorkCode* code;
    ExprParentList* parents;
    const ExprRules* rules;
    bool fn;
    BusyTracker* tracker;
    int state = Unchanged;
    // Bits a rule's mask must contain to be tried: 1|4 on the way down to the operands, 1|8 on the
    // way back up, and 1 alone at leaves. A mask of 1|8 thus waits until the operands have been
    // rewritten.
    int phase = 0;
    int pass = 0;
    // the replacement being built
    uint16_t* out = nullptr;
    int outN = 0, outCap = 0;

    // Lengths of the subexpressions ending at each token, rebuilt after each splice: matching
    // asks for them over and over, and a backward walk each time made long codes quadratic.
    mutable int* lens = nullptr;
    mutable int lensCap = 0;
    mutable bool lensValid = false;

    uint16_t Tok(int i) const { return code->tokens[i]; }
    // Number of tokens in the subexpression ending at end, 0 before the start of the code. Without
    // a valid cache the answer is the same, only slower.
    int Len(int end) const {
        if (end < 0) return 0;
        if (!lensValid) RebuildLens();
        if (lensValid && end < code->count) return lens[end];
        return ExprSubLength(code->tokens, end);
    }
    // One forward pass with a stack of subexpression lengths; leaves the cache invalid (so
    // lengths come from the backward walk) when memory runs short or the code is malformed.
    void RebuildLens() const {
        const int n = code->count;
        if (n > lensCap) {
            void* q = lens;
            if (!MemRealloc(&q, sizeof(int) * size_t(n), true)) return;
            lens = static_cast<int*>(q);
            lensCap = n;
        }
        int depth = 0;
        // The stack holds indices of the tokens whose subexpressions are still unconsumed.
        int* pending = static_cast<int*>(MemAlloc(sizeof(int) * size_t(n ? n : 1), 0));
        if (!pending) return;
        for (int i = 0; i < n; ++i) {
            const uint16_t t = code->tokens[i];
            int arity = 0;
            // Operator operands 0 to 4 (plus to power) take two operands and negation takes one.
            // Visit makes the same split, so a new operator must fit both.
            if (ExprClass(t) == ClassOperator)
                arity = ExprOperand(t) <= 4 ? 2 : 1;
            else if (ExprClass(t) == ClassFunction || ExprClass(t) == ClassCall)
                arity = 1;
            if (depth < arity) {
                MemFree(pending);
                return;
            }
            int len = 1;
            // Pops the operands and adds their lengths. For x 2 ^ the lengths become 1, 1 and 3,
            // and only the index of ^ stays on the stack.
            for (int k = 0; k < arity; ++k)
                len += lens[pending[--depth]];
            lens[i] = len;
            pending[depth++] = i;
        }
        MemFree(pending);
        lensValid = true;
    }
    Slot Sub(int end) const {
        int n = Len(end);
        return Slot{end - n + 1, n};
    }
    // Function mode gives constant index 0 to the variable. This test must come before any Value
    // call on a constant token, since the number stored at index 0 is not the variable's value.
    bool IsVar(uint16_t t) const { return fn && t == ClassConstant; }
    bool IsNumber(uint16_t t) const { return ExprClass(t) == ClassConstant && !IsVar(t); }
    double Value(uint16_t t) const { return code->constants[ExprOperand(t)]; }
    bool IsNumberSlot(const Slot& s) const { return s.len == 1 && IsNumber(Tok(s.pos)); }

    // Keeps the worst state seen, so a later, milder one cannot hide a failure.
    void Raise(int s) {
        if (s > state) state = s;
    }

    // Compares tokens, not meaning: x+1 and 1+x differ. Constants are compared by pool index, so
    // it matters that AddConstant returns the existing index for a value already in the pool.
    bool Same(const Slot& a, const Slot& b) const {
        return a.len == b.len &&
               std::memcmp(code->tokens + a.pos, code->tokens + b.pos, a.len * 2) == 0;
    }
    // Shorter is less; of equal length the last differing token decides.
    int Compare(const Slot& a, const Slot& b) const {
        if (a.len != b.len) return a.len < b.len ? -1 : 1;
        for (int i = a.len - 1; i >= 0; --i) {
            uint16_t x = Tok(a.pos + i), y = Tok(b.pos + i);
            if (x != y) return x < y ? -1 : 1;
        }
        return 0;
    }

    // Operands of the binary node ending at end.
    Slot Right(int end) const { return Sub(end - 1); }
    // The left operand ends just before the first token of the right one. In a b c * + with end 4,
    // the right operand has 3 tokens, so the left ends at 4 - 1 - 3 = 0.
    Slot Left(int end) const { return Sub(end - 1 - Len(end - 1)); }

    // Flattens nested nodes of one operator and hands each operand to add, left before right. For
    // a b + c + it gives a, b, c. Any other operator ends the descent, so a product inside a sum
    // arrives as one operand.
    template <class F> void Chain(int end, uint16_t op, F add) const {
        if (Tok(end) == op) {
            Chain(Left(end).End(), op, add);
            Chain(Right(end).End(), op, add);
        } else {
            add(Sub(end));
        }
    }

    // Splits s at an outermost power; without one the base is s itself and the exponent stays
    // absent. baseClass is the rank ProductOutOfOrder sorts by, from operator nodes at 0 to plain
    // numbers at 8. The variable is tested before the Value calls because it too is a constant
    // token.
    Decomp Factor(const Slot& s) const {
        Decomp d;
        d.whole = s;
        if (Tok(s.End()) == POW) {
            d.exponent = Right(s.End());
            d.base = Left(s.End());
        } else {
            d.base = s;
        }
        uint16_t b = Tok(d.base.End());
        unsigned cls = ExprClass(b);
        if (cls == ClassOperator)
            d.baseClass = 0;
        else if (cls == ClassFunction || cls == ClassCall)
            d.baseClass = 1;
        else if (IsVar(b))
            d.baseClass = 2;
        else if (cls == ClassReference)
            d.baseClass = 3;
        else if (cls == ClassAngle)
            d.baseClass = 4;
        else if (cls == ClassDistance)
            d.baseClass = 5;
        else if (Value(b) == kExprE)
            d.baseClass = 6;
        else if (Value(b) == kExprPi)
            d.baseClass = 7;
        else
            d.baseClass = 8;
        return d;
    }

    // Power of the variable in a product, taken from the first factor that is the variable or a
    // power of it; 0 when there is none. 3*x^2 gives 2. The variable inside a function, as in
    // sin(x), does not count.
    double ProductDegree(int end) const {
        double degree = 0;
        bool found = false;
        Chain(end, TIMES, [&](Slot f) {
            // Chain cannot stop early, so later factors are skipped here once one has been found.
            if (found) return;
            if (f.len == 1 && IsVar(Tok(f.pos))) {
                degree = 1;
                found = true;
            } else if (Tok(f.End()) == POW) {
                Slot base = Left(f.End()), e = Right(f.End());
                if (base.len == 1 && IsVar(Tok(base.pos))) {
                    // An exponent that is no plain number gives a tiny positive degree: x^a then
                    // ranks above terms without the variable and below x.
                    degree = IsNumberSlot(e) ? Value(Tok(e.pos)) : 0.000001;
                    found = true;
                }
            }
        });
        return degree;
    }

    // Only an outermost divide is taken into account: x^2/x^5 has degree 2 - 5 = -3.
    double Degree(int end) const {
        if (Tok(end) == DIV) return Degree(Left(end).End()) - ProductDegree(Right(end).End());
        return ProductDegree(end);
    }

    // Tells whether slot 0 and slot 1 are in the wrong order for a sum. Degree decides first, then
    // quotient or not, then the denominators, then the tokens. With x^2 in slot 0 and x in slot 1
    // it is true, and with the two exchanged false. Each comparison is strict, so equal terms give
    // false and an exchange is not undone by the same guard.
    bool SumOutOfOrder(const Match& m) const {
        const Slot& a = m.slot[0];
        const Slot& b = m.slot[1];
        double da = m.d[0].degree, db = m.d[1].degree;
        if (da != db) return da > db;
        bool qa = Tok(a.End()) == DIV, qb = Tok(b.End()) == DIV;
        if (qa != qb) return qb;
        if (qa) {
            Slot denA = Right(a.End()), denB = Right(b.End());
            if (IsNumberSlot(denA) && IsNumberSlot(denB)) {
                double va = Value(Tok(denA.pos)), vb = Value(Tok(denB.pos));
                if (va != vb) return va < vb;
            } else if (int c = Compare(denA, denB)) {
                return c < 0;
            }
            return Compare(Left(a.End()), Left(b.End())) < 0;
        }
        return Compare(a, b) < 0;
    }

    // An absent exponent counts as the constant 1, so x and x^3 compare by the values 1 and 3.
    bool ExponentIsConstant(const Slot& e) const { return e.len == 0 || IsNumberSlot(e); }
    double ExponentValue(const Slot& e) const { return e.len == 0 ? 1 : Value(Tok(e.pos)); }

    // The product counterpart of SumOutOfOrder, strict for the same reason. The rank of the base
    // decides first: the number 2 (rank 8) in slot 0 with x (rank 2) in slot 1 is out of order.
    // Within a rank, functions compare by token and then argument, and references by token.
    // Exponents decide last.
    bool ProductOutOfOrder(const Match& m) const {
        const Decomp& a = m.d[0];
        const Decomp& b = m.d[1];
        if (a.baseClass != b.baseClass) return b.baseClass < a.baseClass;
        int c = 0;
        if (a.baseClass == 1) {
            uint16_t ta = Tok(a.base.End()), tb = Tok(b.base.End());
            // The argument of a function or call ends one token before the function's own token.
            c = ta != tb ? (ta < tb ? -1 : 1)
                         : Compare(Sub(a.base.End() - 1), Sub(b.base.End() - 1));
        } else if (a.baseClass == 3) {
            uint16_t ta = Tok(a.base.End()), tb = Tok(b.base.End());
            c = ta == tb ? 0 : ta < tb ? -1 : 1;
        } else if (a.baseClass == 0) {
            c = Compare(a.base, b.base);
        }
        if (c) return c < 0;
        bool ca = ExponentIsConstant(a.exponent), cb = ExponentIsConstant(b.exponent);
        if (ca != cb) return ca;
        if (ca) return ExponentValue(a.exponent) > ExponentValue(b.exponent);
        return Compare(a.exponent, b.exponent) < 0;
    }

    SlotList Chained(int end, uint16_t op) const {
        SlotList list;
        Chain(end, op, [&](Slot s) { list.Add(s); });
        return list;
    }

    // The first numerator factor whose base equals a denominator factor's base.
    bool FindCommon(Match& m) const {
        // Slot 0 must hold the denominator and slot 1 the numerator. The indices stored below
        // count along these lists in postfix order, and PutCancel rebuilds them to find the same
        // factors.
        const SlotList dens = Chained(m.slot[0].End(), TIMES);
        const SlotList terms = Chained(m.slot[1].End(), PLUS);
        if (dens.overflow || terms.overflow) return false;
        for (int i = dens.count - 1; i >= 0; --i) {
            Decomp g = Factor(dens.items[i]);
            // Numeric bases are passed over on both sides, so only symbolic factors cancel here.
            // In (x*y + z)/x, term z has no match, then x is found: denIndex 0, termIndex 0,
            // factorIndex 0.
            if (IsNumberSlot(g.base)) continue;
            for (int j = terms.count - 1; j >= 0; --j) {
                const SlotList factors = Chained(terms.items[j].End(), TIMES);
                if (factors.overflow) return false;
                for (int k = factors.count - 1; k >= 0; --k) {
                    Decomp f = Factor(factors.items[k]);
                    if (IsNumberSlot(f.base) || !Same(f.base, g.base)) continue;
                    m.denIndex = i;
                    m.termIndex = j;
                    m.factorIndex = k;
                    return true;
                }
            }
        }
        return false;
    }

    // An exponent that may turn a negative base positive (an even numerator over an odd
    // denominator): there ln(B^A) is not A ln B.
    bool MayFlipSign(const Slot& e) const {
        if (!IsNumberSlot(e)) return false;
        double v = Value(Tok(e.pos));
        for (int d : {1, 3, 5, 7, 9, 11}) {
            // Tests whether d*v is a whole number, with a small allowance so that a product just
            // below one still floors to it. For v = 2/3, d = 3 gives 2, which is even, so the
            // answer is true; 1/3 gives 1 at d = 3 and 3 at d = 9, both odd, so it is false.
            double b = std::fabs(d * v) + 1e-13;
            double f = std::floor(b);
            if (b - f <= 2e-13 && std::fmod(f, 2) == 0) return true;
        }
        return false;
    }

    // Whether the call's parent is a function whose code can be inlined. At least one constant is
    // required because constant 0 of that code is its variable, which PutBody replaces by the
    // argument.
    bool CalleeUsable(int index, ExprObjectView* view) const {
        if (index < 0 || index >= parents->count) return false;
        ExprObjectView v;
        if (!ExprObjectFunction(parents->items[index], &v)) return false;
        if (!ExprCodeIsValid(v.code, v.parentCount) || v.code->constantCount < 1) return false;
        if (view) *view = v;
        return true;
    }

    // The numbers must follow the order of ExprRules::lists, and gRuleHits uses the same indices.
    // Functions, calls and leaves share list 7.
    int ListOf(uint16_t t) const {
        switch (t) {
        case PLUS:
            return 0;
        case TIMES:
            return 1;
        case POW:
            return 2;
        case D:
            return 3;
        case DIV:
            return 4;
        case MINUS:
            return 5;
        case NEG:
            return 6;
        default:
            return 7;
        }
    }

    // Matches one pattern at the node ending at p; words points at the pattern.
    bool MatchPattern(const uint16_t* w, int p, bool keyed, Match& m) const {
        // First token of the node. consume refuses to go below it, so a match never reaches into a
        // neighbouring subexpression.
        const int floor = p - Len(p) + 1;
        // In a keyed list the choice of list has already matched the operator at p, so the pattern
        // begins with the token before it. Patterns of the default list must match the token at p
        // themselves.
        int pos = keyed ? p - 1 : p;
        m.lowest = p + 1;
        auto consume = [&](int len) {
            int first = pos - len + 1;
            if (len <= 0 || first < floor) return false;
            if (first < m.lowest) m.lowest = first;
            pos -= len;
            return true;
        };
        // Pattern words run right to left over the code. Some consume tokens, some only look at
        // the token at pos, and some test what earlier words captured, so a guard must stand after
        // the words that fill its slots or numbers. A pattern need not use up the whole node; what
        // lies below lowest is left in place.
        for (; *w != END_PATTERN; ++w) {
            const uint16_t word = *w;
            const bool here = pos >= floor;
            const uint16_t t = here ? Tok(pos) : 0;
            if (word < 0x8000) {
                if (!here || t != word || !consume(1)) return false;
                continue;
            }
            switch (word) {
            case pA:
            case pB:
            case pC:
                if (!here) return false;
                m.slot[word - pA] = Sub(pos);
                if (!consume(m.slot[word - pA].len)) return false;
                break;
            case sameA:
            case sameB:
            case sameC:
                if (!here || !Same(Sub(pos), m.slot[word - sameA])) return false;
                if (!consume(m.slot[word - sameA].len)) return false;
                break;
            case k0:
            case k1:
            case k2:
            case c0:
            case c1:
            case c2: {
                if (!here || !IsNumber(t)) return false;
                double v = Value(t);
                // The c words and negc0 refuse pi and e, which therefore stay symbolic; the k
                // words accept any number.
                if (word >= c0 && (v == kExprPi || v == kExprE)) return false;
                m.num[word >= c0 ? word - c0 : word - k0] = v;
                if (!consume(1)) return false;
                break;
            }
            case any:
                if (!here || !consume(Len(pos))) return false;
                break;
            case is0:
            case is1:
            case is10:
            case isE: {
                double want = word == is0 ? 0 : word == is1 ? 1 : word == is10 ? 10 : kExprE;
                if (!here || !IsNumber(t) || Value(t) != want || !consume(1)) return false;
                break;
            }
            case negc0: {
                if (!here || !IsNumber(t)) return false;
                double v = Value(t);
                if (v == kExprPi || v == kExprE || !(v < 0)) return false;
                m.num[0] = v;
                if (!consume(1)) return false;
                break;
            }
            case small0:
                // Reads the number captured before and consumes nothing. It passes whole numbers
                // from 2 to 14.
                if (!Integral(m.num[0]) || !(m.num[0] > 1 && m.num[0] < 15)) return false;
                break;
            case intq:
                if (!here || !IsNumber(t) || !Integral(Value(t))) return false;
                break;
            case notSum:
                if (!here || t == PLUS) return false;
                break;
            case notProduct:
                if (!here || t == TIMES) return false;
                break;
            case simple:
                // Holds the rule back while the operand is the number 0 or still has a rule of its
                // own in this phase. Only the operand's top node is asked, not the nodes inside
                // it, and the check fills a separate Match, so m keeps its captures.
                if (!here || (IsNumber(t) && Value(t) == 0) || AnyRuleMatches(pos)) return false;
                break;
            case refq:
                if (!here || ExprClass(t) != ClassReference) return false;
                break;
            case optPlus:
            case optTimes:
                // Lets one pattern cover both b c + and the end of a longer chain, a b + c +. In
                // the second case the inner + is consumed and remembered, and the op word of a
                // replacement writes it back so that a stays joined to the rest.
                m.op = 0;
                if (here && t == (word == optPlus ? PLUS : TIMES)) {
                    m.op = t;
                    if (!consume(1)) return false;
                }
                break;
            case call:
                if (!here || ExprClass(t) != ClassCall) return false;
                // Checked while matching, so that a call that cannot be inlined just fails the
                // rule instead of ending the run in PutBody.
                if (!CalleeUsable(ExprOperand(t), nullptr)) return false;
                m.callParent = ExprOperand(t);
                if (!consume(1) || pos < floor) return false;
                m.slot[0] = Sub(pos);
                if (!consume(m.slot[0].len)) return false;
                break;
            case sumOrder:
                if (!SumOutOfOrder(m)) return false;
                break;
            case productOrder:
                if (!ProductOutOfOrder(m)) return false;
                break;
            case common:
                if (!FindCommon(m)) return false;
                break;
            case gcd01: {
                if (!Integral(m.num[0]) || !Integral(m.num[1])) return false;
                long long a = static_cast<long long>(m.num[0]);
                long long b = static_cast<long long>(m.num[1]);
                long long g = std::gcd(a, b);
                // Stops when there is nothing to reduce (1) or both numbers are 0 (0). Otherwise
                // both are divided: 4 and 6 become 2 and 3, and the replacement writes the reduced
                // values.
                if (g == 0 || g == 1) return false;
                m.num[0] = static_cast<double>(a / g);
                m.num[1] = static_cast<double>(b / g);
                break;
            }
            case recip0: {
                double v = m.num[0];
                // Accepts only numbers whose reciprocal is whole and stores that reciprocal: 0.25
                // becomes 4, while 0.3 fails.
                if (v == 0 || !(std::fabs(v) < 1)) return false;
                double r = 1 / v;
                if (!Integral(r)) return false;
                m.num[0] = r;
                break;
            }
            case factor0:
            case factor1:
            case term0:
            case term1: {
                if (!here) return false;
                int k = (word == factor0 || word == term0) ? 0 : 1;
                Slot s = Sub(pos);
                m.slot[k] = s;
                if (word == factor0 || word == factor1)
                    m.d[k] = Factor(s);
                else
                    m.d[k].degree = Degree(s.End());
                if (!consume(s.len)) return false;
                break;
            }
            case dist:
                if (!here || ExprClass(t) != ClassDistance || !consume(1)) return false;
                break;
            case angle:
                if (!here || ExprClass(t) != ClassAngle || !consume(1)) return false;
                break;
            case intA:
                if (!IsNumberSlot(m.slot[0]) || !Integral(Value(Tok(m.slot[0].pos)))) return false;
                break;
            case lnSafeA:
                if (MayFlipSign(m.slot[0])) return false;
                break;
            default:
                return false;
            }
        }
        return true;
    }

    // Numbers the replacement computes must be values, or the rule does not apply.
    bool NumbersFinite(const uint16_t* r, const Match& m) const {
        // Repeats the arithmetic of Build, which does not check its results. A new computed word
        // must be added in both places, or an infinite or undefined value could enter the pool.
        for (; *r != END_RULE; ++r) {
            double v = 0;
            switch (*r) {
            case sum01:
                v = m.num[0] + m.num[1];
                break;
            case prod01:
                v = m.num[0] * m.num[1];
                break;
            case sub10:
                v = m.num[1] - m.num[0];
                break;
            case div10:
                if (m.num[0] == 0) return false;
                v = m.num[1] / m.num[0];
                break;
            case pow10:
                if (!ExprPower(m.num[1], m.num[0], &v)) return false;
                break;
            case n0plus1:
                v = m.num[0] + 1;
                break;
            default:
                continue;
            }
            if (!std::isfinite(v)) return false;
        }
        return true;
    }

    // Finds the first rule of the node's list that applies in the current phase.
    bool FindRule(int p, Match& m, const uint16_t** replacement, int* hit = nullptr) const {
        int list = ListOf(Tok(p));
        const uint16_t* w = rules->lists[list];
        // A rule is its phase mask, the pattern up to END_PATTERN and the replacement up to
        // END_RULE; a mask of 0 ends the list. Rules are tried in table order and the first match
        // wins, so their order is their priority.
        for (int index = 0; w[0] != 0; ++index) {
            const uint16_t mask = w[0];
            const uint16_t* pattern = w + 1;
            const uint16_t* r = pattern;
            while (*r != END_PATTERN)
                ++r;
            ++r;
            const uint16_t* next = r;
            while (*next != END_RULE)
                ++next;
            ++next;
            if ((mask & phase) == phase) {
                m = Match{};
                if (MatchPattern(pattern, p, list != 7, m) && NumbersFinite(r, m)) {
                    if (replacement) *replacement = r;
                    // Only the first 32 rules of a list are counted. Later ones still apply, with
                    // hit left at -1.
                    if (hit && index < 32) *hit = list * 32 + index;
                    return true;
                }
            }
            w = next;
        }
        return false;
    }

    // Tests the node in the current phase without changing anything. A pattern containing the
    // simple word comes back here for its operand, so matching can nest.
    bool AnyRuleMatches(int p) const {
        Match m;
        return FindRule(p, m, nullptr);
    }

    // ---- building a replacement ----

    bool Put(uint16_t t) {
        // The buffer starts at 64 tokens and doubles. It is kept from one replacement to the next
        // and freed at the end of ExprRewrite.
        if (outN == outCap) {
            int cap = outCap ? outCap * 2 : 64;
            void* q = out;
            if (!q ? !(q = MemAlloc(cap * 2, 0)) : !MemRealloc(&q, cap * 2, true)) {
                Raise(OutOfMemory);
                return false;
            }
            out = static_cast<uint16_t*>(q);
            outCap = cap;
        }
        out[outN++] = t;
        return true;
    }

    bool PutSlot(const Slot& s) {
        for (int i = 0; i < s.len; ++i)
            if (!Put(Tok(s.pos + i))) return false;
        return true;
    }

    // Drops the constants no token uses and closes the gaps. With constants 0 to 3 and number 2
    // unused, 3 becomes 2. Tokens are renumbered in place, one for one, so slots and cached
    // lengths stay valid. When the map cannot be allocated the pool is left as it was.
    void Prune() {
        int n = code->constantCount;
        int* map = static_cast<int*>(MemAlloc(sizeof(int) * (n ? n : 1), 0));
        if (!map) return;
        for (int i = 0; i < n; ++i)
            map[i] = -1;
        auto mark = [&](const uint16_t* t, int count) {
            for (int i = 0; i < count; ++i) {
                unsigned c = ExprClass(t[i]);
                if (c == ClassConstant || c == ClassAngle || c == ClassDistance)
                    map[ExprOperand(t[i])] = 0;
            }
        };
        mark(code->tokens, code->count);
        // AddConstant can get here in the middle of a replacement, so the tokens already written
        // to out must be marked and renumbered too.
        mark(out, outN);
        // Index 0 belongs to the variable in function mode and is kept even when the variable no
        // longer occurs. Otherwise a number would move into its place and be read as the variable.
        if (fn && n > 0) map[0] = 0;
        int k = 0;
        for (int i = 0; i < n; ++i)
            if (map[i] >= 0) {
                // k never passes i, so moving the values down in place overwrites only entries
                // already handled.
                code->constants[k] = code->constants[i];
                map[i] = k++;
            }
        code->constantCount = k;
        auto renumber = [&](uint16_t* t, int count) {
            for (int i = 0; i < count; ++i) {
                unsigned c = ExprClass(t[i]);
                if (c == ClassConstant || c == ClassAngle || c == ClassDistance)
                    t[i] = static_cast<uint16_t>(c + map[ExprOperand(t[i])]);
            }
        };
        renumber(code->tokens, code->count);
        renumber(out, outN);
        MemFree(map);
    }

    int AddConstant(double v) {
        // The search skips index 0 in function mode: a number equal to whatever is stored there
        // must not turn into the variable.
        for (int i = fn ? 1 : 0; i < code->constantCount; ++i)
            if (code->constants[i] == v) return i;
        // A full pool is pruned first, and only if that frees nothing does the run stop.
        if (code->constantCount >= kPoolLimit) Prune();
        if (code->constantCount >= kPoolLimit) {
            Raise(PoolFull);
            return -1;
        }
        if (code->constantCount == code->constantCapacity) {
            int cap = code->constantCapacity ? code->constantCapacity * 2 : 16;
            if (cap > kPoolLimit) cap = kPoolLimit;
            void* q = code->constants;
            if (!q ? !(q = MemAlloc(sizeof(double) * cap, 0))
                   : !MemRealloc(&q, sizeof(double) * cap, true)) {
                Raise(OutOfMemory);
                return -1;
            }
            code->constants = static_cast<double*>(q);
            code->constantCapacity = cap;
        }
        code->constants[code->constantCount] = v;
        return code->constantCount++;
    }

    // Angle and distance constants share the pool with plain numbers; only the class in the token
    // tells them apart.
    bool PutConstant(double v, unsigned cls = ClassConstant) {
        int i = AddConstant(v);
        return i >= 0 && Put(static_cast<uint16_t>(cls + i));
    }

    // Multiplies the factors written so far: call after each factor.
    bool Joined(int& count, uint16_t op) { return count++ == 0 || Put(op); }

    // Writes the called function's code with the argument in place of its variable. For a body x 2
    // ^ and the argument y sin, the result is y sin 2 ^. The body's constants are moved into this
    // pool and its references renumbered for this parent list.
    bool PutBody(const Match& m) {
        ExprObjectView v;
        if (!CalleeUsable(m.callParent, &v)) {
            Raise(TooComplex);
            return false;
        }
        const ExprCode* c = v.code;
        for (int i = 0; i < c->tokenCount; ++i) {
            uint16_t t = c->tokens[i];
            unsigned cls = ExprClass(t), k = ExprOperand(t);
            bool ok;
            if (cls == ClassConstant && k == 0)
                ok = PutSlot(m.slot[0]);
            else if (cls == ClassConstant || cls == ClassAngle || cls == ClassDistance)
                ok = PutConstant(c->constants[k], cls);
            else if (cls == ClassReference || cls == ClassCall) {
                // The operand k counts along the called function's own parents. The token needs
                // the index of that parent in the working list, and an index above 0xFFF would
                // spill into the class bits.
                int idx = ExprParentListIndex(parents, v.parents[k]);
                if (idx < 0) Raise(OutOfMemory);
                if (idx > 0xFFF) Raise(TooComplex);
                ok = idx >= 0 && idx <= 0xFFF && Put(static_cast<uint16_t>(cls + idx));
            } else
                ok = Put(t);
            if (!ok) return false;
        }
        return true;
    }

    bool PutPower(const Slot& base, double e) {
        if (!PutSlot(base)) return false;
        // An exponent of 1 is left out, so no x^1 remains for the rules to tidy up.
        return e == 1 || (PutConstant(e) && Put(POW));
    }

    // Expands (b + a)^n from the highest power of b down. For n = 2 it writes b 2 ^ b a * 2 * + a
    // 2 ^ +. n must be at least 1, since n = 0 would write no tokens.
    bool PutBinomial(const Match& m) {
        const Slot& a = m.slot[0];
        const Slot& b = m.slot[1];
        int n = static_cast<int>(m.num[0]);
        double coefficient = 1;
        for (int i = 0; i <= n; ++i) {
            // Each binomial coefficient comes from the one before. Multiplying before dividing
            // keeps it whole: for n = 4 the sequence is 1, 4, 6, 4, 1.
            if (i > 0) coefficient = coefficient * (n - i + 1) / i;
            int factors = 0;
            if (n - i > 0 && !(PutPower(b, n - i) && Joined(factors, TIMES))) return false;
            if (i > 0 && !(PutPower(a, i) && Joined(factors, TIMES))) return false;
            if (coefficient != 1 && !(PutConstant(coefficient) && Joined(factors, TIMES)))
                return false;
            if (i > 0 && !Put(PLUS)) return false;
        }
        return true;
    }

    // Takes the term FindCommon chose out of the fraction and cancels the common factor in it.
    // (x^3*y + z)/(x*w) becomes y*x^2/w + z/(x*w): the exponents give 3 - 1 = 2, w stays as the
    // denominator of the cancelled term, and the other terms keep the full denominator.
    bool PutCancel(const Match& m) {
        const Slot den = m.slot[0];
        const SlotList dens = Chained(den.End(), TIMES);
        const SlotList terms = Chained(m.slot[1].End(), PLUS);
        const SlotList factors = Chained(terms.items[m.termIndex].End(), TIMES);
        const int nd = dens.count, nt = terms.count, nf = factors.count;
        Decomp g = Factor(dens.items[m.denIndex]);
        Decomp f = Factor(factors.items[m.factorIndex]);

        int count = 0;
        for (int k = 0; k < nf; ++k)
            if (k != m.factorIndex && !(PutSlot(factors.items[k]) && Joined(count, TIMES)))
                return false;
        bool ok;
        if (ExponentIsConstant(f.exponent) && ExponentIsConstant(g.exponent)) {
            double e = ExponentValue(f.exponent) - ExponentValue(g.exponent);
            // A factor that cancels completely is written as 1, so the term has at least one
            // factor even when nothing else is left.
            ok = e == 0 ? PutConstant(1) : PutPower(f.base, e);
        } else {
            // When either exponent is symbolic the difference is written out as f + (-g), with 1
            // standing for an absent exponent.
            auto putExponent = [&](const Slot& s) { return s.len ? PutSlot(s) : PutConstant(1); };
            ok = PutSlot(f.base) && putExponent(f.exponent) && putExponent(g.exponent) &&
                 Put(NEG) && Put(PLUS) && Put(POW);
        }
        if (!ok || !Joined(count, TIMES)) return false;
        // When the common factor was the whole denominator, no divide is written.
        if (nd > 1) {
            int dc = 0;
            for (int k = 0; k < nd; ++k)
                if (k != m.denIndex && !(PutSlot(dens.items[k]) && Joined(dc, TIMES))) return false;
            if (!Put(DIV)) return false;
        }
        if (nt > 1) {
            int tc = 0;
            for (int k = 0; k < nt; ++k)
                if (k != m.termIndex && !(PutSlot(terms.items[k]) && Joined(tc, PLUS)))
                    return false;
            if (!(PutSlot(den) && Put(DIV) && Put(PLUS))) return false;
        }
        return true;
    }

    // Writes the replacement into out while the code itself stays unchanged, so slots can be
    // copied any number of times. On failure nothing has been spliced and the state is above
    // Changed.
    bool Build(const uint16_t* r, const Match& m) {
        outN = 0;
        for (; *r != END_RULE; ++r) {
            const uint16_t word = *r;
            bool ok = true;
            if (word < 0x8000) {
                ok = Put(word);
            } else {
                switch (word) {
                case rA:
                case rB:
                case rC:
                    ok = PutSlot(m.slot[word - rA]);
                    break;
                case n0:
                case n1:
                case n2:
                    ok = PutConstant(m.num[word - n0]);
                    break;
                case n0b:
                    ok = PutConstant(m.num[0]);
                    break;
                case sum01:
                    ok = PutConstant(m.num[0] + m.num[1]);
                    break;
                case prod01:
                    ok = PutConstant(m.num[0] * m.num[1]);
                    break;
                case sub10:
                    ok = PutConstant(m.num[1] - m.num[0]);
                    break;
                case div10:
                    ok = PutConstant(m.num[1] / m.num[0]);
                    break;
                case pow10: {
                    double v = 0;
                    // The result needs no test here: NumbersFinite has already refused the rule
                    // where this power fails.
                    ExprPower(m.num[1], m.num[0], &v);
                    ok = PutConstant(v);
                    break;
                }
                case minusOne:
                case zero:
                case one:
                case two:
                case ten:
                case econ: {
                    // Indexed by the distance from minusOne, so the table must follow the
                    // consecutive codes from minusOne to econ.
                    static const double kValues[] = {-1, 0, 1, 2, 10, kExprE};
                    ok = PutConstant(kValues[word - minusOne]);
                    break;
                }
                case n0plus1:
                    ok = PutConstant(m.num[0] + 1);
                    break;
                case negn0:
                    ok = PutConstant(-m.num[0]);
                    break;
                case radian: {
                    // In a radian sketch the factor is a plain 1 that the rules remove,
                    // so the text reads cos(x), not cos(x)/1 radians.
                    SketchRecord* sketch = SketchCurrent();
                    bool radians = !sketch || sketch->angleUnit == 0;
                    ok = radians ? PutConstant(1) : PutConstant(1, ClassAngle);
                    break;
                }
                case body:
                    ok = PutBody(m);
                    break;
                case op:
                    ok = m.op == 0 || Put(m.op);
                    break;
                case binomial:
                    ok = PutBinomial(m);
                    break;
                case cancel:
                    ok = PutCancel(m);
                    break;
                default:
                    Raise(TooComplex);
                    ok = false;
                }
            }
            if (!ok) {
                // A step that failed without naming a cause still has to stop the run; otherwise
                // ApplyRules would return with the state unchanged and the pass would go on.
                if (state <= Changed) Raise(TooComplex);
                return false;
            }
        }
        return true;
    }

    // Replaces the span [start, p] by the built replacement; returns the node's new end.
    int Splice(int start, int p) {
        int removed = p - start + 1;
        int n = code->count - removed + outN;
        // Checked before anything moves, so when the result would be too long the code stays whole
        // and only the state changes.
        if (n > kMaxTokens) {
            Raise(TooComplex);
            return p;
        }
        if (n > code->capacity) {
            int cap = code->capacity * 2 > n ? code->capacity * 2 : n + 64;
            void* q = code->tokens;
            if (!MemRealloc(&q, sizeof(uint16_t) * cap, true)) {
                Raise(OutOfMemory);
                return p;
            }
            code->tokens = static_cast<uint16_t*>(q);
            code->capacity = cap;
        }
        // The tail moves first and may overlap its old place, hence memmove; the replacement then
        // fills the gap. Replacing tokens 2 to 4 by a single one moves the tail down by 2 and
        // returns 2 as the node's end.
        std::memmove(code->tokens + start + outN, code->tokens + p + 1,
                     sizeof(uint16_t) * (code->count - p - 1));
        std::memcpy(code->tokens + start, out, sizeof(uint16_t) * outN);
        code->count = n;
        lensValid = false;
        return start + outN - 1;
    }

    // Applies rules at one node until none matches, starting again from the top of the list after
    // each replacement, since the node may then belong to another list. Returns the node's end,
    // which moves as the code grows or shrinks.
    int ApplyRules(int p, int phaseWord) {
        phase = phaseWord;
        if (tracker && !PortPollBusy(pass, tracker)) Raise(Interrupted);
        int applications = 0;
        while (state <= Changed && p >= 0) {
            Match m;
            const uint16_t* r = nullptr;
            int hit = -1;
            if (!FindRule(p, m, &r, &hit)) break;
            if (hit >= 0) ++gRuleHits[hit / 32][hit % 32];
            if (++applications > kMaxApplications) {
                Raise(TooComplex);
                break;
            }
            if (!Build(r, m)) break;
            if (state == Unchanged) state = Changed;
            // A keyed pattern that consumed nothing leaves lowest at p + 1; the span then holds
            // just the operator at p.
            int start = m.lowest < p ? m.lowest : p;
            p = Splice(start, p);
        }
        return p;
    }

    // Rewrites the node ending at p and everything below it, and returns where the node now ends.
    // Rules for the way down come first because they may replace the whole node, so its token is
    // read only afterwards.
    int Visit(int p) {
        p = ApplyRules(p, 1 | 4);
        if (state > Changed || p < 0) return p;
        uint16_t t = Tok(p);
        unsigned cls = ExprClass(t);
        bool binary = cls == ClassOperator && ExprOperand(t) <= 4;
        bool unary = (cls == ClassOperator && !binary) || cls == ClassFunction || cls == ClassCall;
        if (!binary && !unary) return ApplyRules(p, 1);
        int child = p - 1;
        int moved = Visit(child);
        // The operand's splices stay within its own span, so the operator behind it is only
        // shifted. If the right operand ended at 9 and now ends at 12, p moves up by 3.
        p += moved - child;
        if (state > Changed) return p;
        if (binary) {
            // Worked out only now, because the length of the right operand may have changed. Going
            // right to left means the tokens of the left operand have not moved yet.
            int left = p - 1 - Len(p - 1);
            moved = Visit(left);
            p += moved - left;
            if (state > Changed) return p;
        }
        // The operands are settled for this pass. What this call creates inside the node is
        // visited in the next pass.
        return ApplyRules(p, 1 | 8);
    }
};
} // namespace

int ExprRuleHitCount(int list, int rule) {
    return list >= 0 && list < 8 && rule >= 0 && rule < 32 ? gRuleHits[list][rule] : 0;
}

void ExprRuleHitsReset() { std::memset(gRuleHits, 0, sizeof gRuleHits); }

void ExprWorkCodeFree(ExprWorkCode* code) {
    if (!code) return;
    MemFree(code->tokens);
    MemFree(code->constants);
    *code = ExprWorkCode{};
}

// The target is written only on success and whatever it held is not freed, so it must be empty or
// released before the call. Both buffers get room for 16 more entries.
bool ExprWorkCodeSet(ExprWorkCode* code, const uint16_t* tokens, int count, const double* constants,
                     int constantCount) {
    ExprWorkCode c;
    c.capacity = count + 16;
    c.constantCapacity = constantCount + 16;
    c.tokens = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * c.capacity, 0));
    c.constants = static_cast<double*>(MemAlloc(sizeof(double) * c.constantCapacity, 0));
    if (!c.tokens || !c.constants) {
        ExprWorkCodeFree(&c);
        return false;
    }
    std::memcpy(c.tokens, tokens, sizeof(uint16_t) * count);
    if (constantCount) std::memcpy(c.constants, constants, sizeof(double) * constantCount);
    c.count = count;
    c.constantCount = constantCount;
    *code = c;
    return true;
}

// Repeats full passes until one changes nothing. That pass is the only way to success, since any
// single replacement can make a rule apply elsewhere in the code.
int ExprRewrite(ExprWorkCode* code, ExprParentList* parents, const ExprRules* rules,
                bool functionMode, BusyTracker* tracker) {
    ExprCode view;
    view.tokens = code->tokens;
    view.tokenCount = code->count;
    view.constants = code->constants;
    view.constantCount = code->constantCount;
    Rewriter rw{code, parents, rules, functionMode, tracker};
    // Starting in a failed state skips the loop and goes through the common release of code and
    // parents below. Validity is checked once here because the walks index tokens, constants and
    // parents without further tests.
    if (!rules || !ExprCodeIsValid(&view, parents->count)) rw.state = TooComplex;
    for (rw.pass = 0; rw.state == Unchanged; ++rw.pass) {
        rw.Visit(code->count - 1);
        if (rw.state != Changed) break;
        if (rw.pass + 1 >= kMaxPasses) {
            rw.state = TooComplex;
            break;
        }
        rw.state = Unchanged;
    }
    MemFree(rw.out);
    MemFree(rw.lens);
    rw.lens = nullptr;
    rw.out = nullptr;
    // Prune below also walks the replacement buffer, which has just been freed, so its length must
    // be 0 by then.
    rw.outN = 0;
    if (rw.state == Unchanged) {
        rw.Prune();
        return RewriteOk;
    }
    ExprWorkCodeFree(code);
    ExprParentListFree(parents);
    if (rw.state == Interrupted) return RewriteInterrupted;
    if (rw.state == OutOfMemory) return RewriteNoMemory;
    // A full constant pool is reported as too complex as well.
    return RewriteTooComplex;
}
