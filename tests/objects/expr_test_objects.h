/*
 * Lets the expression engine work on plain structs, which are passed off as its opaque object type
 * and answered for by a table of callbacks. Readable text becomes edit tokens, is copied into an
 * owned buffer and compiled against a list of parents, and the resulting postfix code can be
 * printed in words for failure messages. The fixture installs the callback table and its own
 * sketch before each test and restores the former ones afterwards, so expressions are to be
 * compiled and evaluated only between those two steps. Parents are held as bare pointers and must
 * stay alive for as long as an object that refers to them is in use.
 */
#pragma once
// Stand-in objects for expression tests: value objects and functions reached through the
// expression object interface, and a readable token notation.
#include "engine/core/memory.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/objects/expr.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Plays two roles: a plain value, described by its own fields, or an object with an expression
// once calc is set.
struct FakeObject {
    bool hasValue = true;
    // Independent of value: an object can hold a number and still report it as undefined.
    bool defined = true;
    double value = 0;
    // Powers and error of a plain value. Once calc is set, those in the compiled code are reported
    // in their place.
    int distance = 0, angle = 0, error = 0;
    std::string label;
    bool calc = false; // kind 11: has an expression
    // Owns its token buffer, which the destructor releases.
    ExprTokenString expr;
    ExprCode code;
    // Handed out by address, so what the evaluator stores here lasts from one evaluation to the
    // next.
    ExprCallCache cache;
    // Not owned. References and calls in the code index this list.
    std::vector<ObjectRecord*> parents;
    int type = 0;
    FakeObject() = default;
    explicit FakeObject(std::string name, double v = 0) : value(v), label(std::move(name)) {}
    // Copying is ruled out because two objects would release the same tokens and code, and because
    // other objects know this one by its address.
    FakeObject(const FakeObject&) = delete;
    FakeObject& operator=(const FakeObject&) = delete;
    ~FakeObject() {
        ExprCodeFree(&code);
        MemFree(expr.tokens);
    }
};

// Just relabels the pointer; there is no real ObjectRecord behind it. The result makes sense only
// to code that goes through FakeOps, which casts it back before reading.
inline ObjectRecord* Obj(FakeObject* f) { return reinterpret_cast<ObjectRecord*>(f); }
inline FakeObject* Fake(ObjectRecord* o) { return reinterpret_cast<FakeObject*>(o); }

inline const ExprObjectOps* FakeOps() {
    // Filled by position, so the callbacks must stay in the order of the members of ExprObjectOps.
    // Being static, the table outlives the tests that install its address.
    static const ExprObjectOps ops = {
        [](ObjectRecord* o) { return Fake(o)->hasValue; },
        [](ObjectRecord* o, double* out) {
            *out = Fake(o)->value;
            // The value is written even when it is undefined, so callers have to go by the return
            // value.
            return Fake(o)->defined ? 1 : 0;
        },
        [](ObjectRecord* o, ExprObjectView* v) {
            FakeObject* f = Fake(o);
            // A plain value has no expression, and the view is then left as it was.
            if (!f->calc) return false;
            v->expression = &f->expr;
            v->code = &f->code;
            v->cache = &f->cache;
            // Points into the vector, so the view must not be kept across a change of the parents.
            v->parents = f->parents.data();
            v->parentCount = static_cast<int32_t>(f->parents.size());
            v->type = f->type;
            return true;
        },
        [](ObjectRecord* o, int* d, int* a, int* e) {
            FakeObject* f = Fake(o);
            if (f->calc) {
                *d = f->code.distancePower;
                *a = f->code.anglePower;
                *e = f->code.dimensionError;
            } else {
                *d = f->distance;
                *a = f->angle;
                *e = f->error;
            }
        },
        [](ObjectRecord* o, char* buffer, int size) {
            std::snprintf(buffer, size, "%s", Fake(o)->label.c_str());
            // Measured in the buffer, because snprintf returns the untruncated length: the label
            // "m AB" in a buffer of 3 leaves "m " and gives 2, not 4.
            return static_cast<int>(std::strlen(buffer));
        },
    };
    return &ops;
}

// Readable edit tokens: digits, '.', '(', ')', "pi", 'e', 'x' (the variable), + - * / ^,
// '~' the negation token, function names with their '(', "R<n>" a reference, "F<n>(" a call,
// and the units "rad", "deg", "ddeg", "px", "cm", "in". Spaces are ignored.
inline std::vector<uint16_t> Toks(const std::string& s) {
    // The position in this table is added to TokFunction, so the order must match the engine's
    // numbering; sqrt( is entry 7. The parenthesis is part of the name because a single token
    // stands for both.
    static const char* kFunctions[] = {"sin(",    "cos(",   "tan(",  "Arcsin(", "Arccos(",
                                       "Arctan(", "abs(",   "sqrt(", "ln(",     "log(",
                                       "sgn(",    "round(", "trunc("};
    static const struct {
        const char* word;
        uint16_t token;
    } kWords[] = {{"pi", TokPi},
                  {"ddeg", TokAngleUnit + 2},
                  {"deg", TokAngleUnit + 1},
                  {"rad", TokAngleUnit},
                  {"px", TokDistanceUnit},
                  {"cm", TokDistanceUnit + 1},
                  {"in", TokDistanceUnit + 2}};
    std::vector<uint16_t> out;
    size_t i = 0;
    // The comparison is clipped at the end of the string, so a word longer than the remaining text
    // simply fails to match.
    auto starts = [&](const char* w) { return s.compare(i, std::strlen(w), w) == 0; };
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        // At most one name is taken per pass. Names are tried before single characters, which are
        // left for the switch below.
        bool done = false;
        for (int f = 0; f < 13 && !done; ++f)
            if (starts(kFunctions[f])) {
                out.push_back(static_cast<uint16_t>(TokFunction + f));
                i += std::strlen(kFunctions[f]);
                done = true;
            }
        for (const auto& w : kWords)
            if (!done && starts(w.word)) {
                out.push_back(w.token);
                i += std::strlen(w.word);
                done = true;
            }
        if (done) continue;
        if (c == 'R' || c == 'F') {
            size_t j = i + 1;
            // Reads a decimal index of any number of digits: R12 becomes TokReference + 12.
            // Without digits the index is 0.
            int n = 0;
            while (j < s.size() && isdigit(static_cast<unsigned char>(s[j])))
                n = n * 10 + (s[j++] - '0');
            out.push_back(static_cast<uint16_t>((c == 'R' ? TokReference : TokCall) + n));
            // A call token includes its parenthesis, as a function token does, so F0(2) becomes
            // the call, the digit 2 and a closing parenthesis.
            if (c == 'F' && j < s.size() && s[j] == '(') ++j;
            i = j;
            continue;
        }
        uint16_t t;
        switch (c) {
        case '.':
            t = TokPoint;
            break;
        case '(':
            t = TokOpen;
            break;
        case ')':
            t = TokClose;
            break;
        case 'e':
            t = TokE;
            break;
        case 'x':
            t = TokVariable;
            break;
        case '+':
            t = OpPlus;
            break;
        case '-':
            t = OpMinus;
            break;
        case '*':
            t = OpTimes;
            break;
        case '/':
            t = OpDivide;
            break;
        case '^':
            t = OpPower;
            break;
        // Kept apart from '-', because the two tokens bind differently in front of a power.
        case '~':
            t = OpNegate;
            break;
        default:
            // Each digit is a token of its own, so 100 becomes 1, 0, 0.
            if (c >= '0' && c <= '9') {
                t = static_cast<uint16_t>(c - '0');
                break;
            }
            // Marks the test as failed and returns the tokens read so far.
            ADD_FAILURE() << "unknown token text at " << s.substr(i);
            return out;
        }
        out.push_back(t);
        ++i;
    }
    return out;
}

inline ExprTokenString MakeString(const std::vector<uint16_t>& t, int kind) {
    ExprTokenString s;
    s.kind = kind;
    s.count = static_cast<int32_t>(t.size());
    // One element more than needed, so that an empty string does not ask for zero bytes. The
    // caller takes over the buffer.
    s.tokens = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * (t.size() + 1), 0));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!t.empty()) std::memcpy(s.tokens, t.data(), sizeof(uint16_t) * t.size());
    return s;
}

// Gives the object an expression compiled against the parents; returns the compile result.
inline int SetExpression(FakeObject& f, const std::string& text, int kind,
                         std::vector<FakeObject*> parents = {}, int type = 0) {
    // Releases the former expression first, so that a test can compile one object several times.
    ExprCodeFree(&f.code);
    MemFree(f.expr.tokens);
    f.expr = MakeString(Toks(text), kind);
    f.calc = true;
    // An explicit type wins; 0 means that the type follows from the kind.
    f.type = type ? type : (ExprKindIsFunction(kind) ? TypeFunction : TypeScalarMeasure);
    // A result cached for the former expression must not answer for the new one.
    f.cache = ExprCallCache{};
    std::vector<ObjectRecord*> list;
    for (FakeObject* p : parents)
        list.push_back(Obj(p));
    ExprParentList used;
    int pos = 0;
    int r = ExprCompile(&f.expr, list.data(), static_cast<int>(list.size()), nullptr, &f.code,
                        &used, &pos);
    // The object keeps the list that the compiler reports, not the one passed in, because that is
    // what the code indexes. It is copied before the next line releases it.
    f.parents.assign(used.items, used.items + used.count);
    ExprParentListFree(&used);
    return r;
}

// Postfix code in words: numbers by value, x for a function's argument, R<n>, F<n>, operators
// and function names.
inline std::string CodeText(const uint16_t* tokens, int n, const double* constants, bool fn) {
    // Indexed by the operand part of an operator token, so the order must follow the engine's
    // numbering, as must that of the function names below.
    static const char* kOps[] = {"+", "-", "*", "/", "^", "neg"};
    static const char* kFns[] = {"sin",  "cos", "tan", "Arcsin", "Arccos", "Arctan", "abs",
                                 "sqrt", "ln",  "log", "sgn",    "round",  "trunc",  "D"};
    std::string out;
    for (int i = 0; i < n; ++i) {
        uint16_t t = tokens[i];
        unsigned k = ExprOperand(t);
        char buf[64];
        switch (ExprClass(t)) {
        case ClassOperator:
            // Operands past the table print as "?", so that malformed codes can still be shown in
            // a failure message.
            std::snprintf(buf, sizeof buf, "%s", k <= 5 ? kOps[k] : "?");
            break;
        case ClassFunction:
            std::snprintf(buf, sizeof buf, "%s", k <= 13 ? kFns[k] : "?");
            break;
        case ClassConstant:
            // Constant 0 of a function is its argument, and the number there is merely left over
            // from the last call.
            if (fn && k == 0)
                std::snprintf(buf, sizeof buf, "x");
            else
                std::snprintf(buf, sizeof buf, "%.10g", constants[k]);
            break;
        case ClassAngle:
            std::snprintf(buf, sizeof buf, "%.10grad", constants[k]);
            break;
        case ClassDistance:
            std::snprintf(buf, sizeof buf, "%.10gpx", constants[k]);
            break;
        case ClassReference:
            std::snprintf(buf, sizeof buf, "R%u", k);
            break;
        case ClassCall:
            std::snprintf(buf, sizeof buf, "F%u", k);
            break;
        default:
            std::snprintf(buf, sizeof buf, "?%04x", t);
        }
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

inline std::string CodeText(const ExprCode& c, bool fn) {
    return CodeText(c.tokens, c.tokenCount, c.constants, fn);
}

// Installs the stand-in objects and a radians, pixels sketch on a 100 pixels-per-inch screen for
// each test. The stand-ins are needed because functions and calculations, the objects whose
// expressions reach other expressions, are not objects of the engine yet; the measurements that
// are go through the real object operations in the measurement tests.
class ExprTest : public ::testing::Test {
protected:
    // The former object table and sketch are saved as they are replaced. The base version has to
    // run before a derived fixture compiles anything.
    void SetUp() override {
        previousOps = ExprGetObjectOps();
        ExprSetObjectOps(FakeOps());
        UnitsSetScreenResolution(100);
        previousSketch = SketchSetCurrent(&sketch);
        sketch.angleUnit = 0;
        sketch.distanceUnit = 0;
    }
    void TearDown() override {
        // The sketch is a member of the fixture, so the engine must stop pointing at it before the
        // fixture is destroyed.
        SketchSetCurrent(previousSketch);
        ExprSetObjectOps(previousOps);
        // The former resolution was not saved, so it is taken from the preferences.
        UnitsSetScreenResolution(PrefsGlobal().activeResolution);
    }
    // Value of a function at x, through a call as the evaluator makes it.
    static bool Apply(FakeObject& f, double x, double* out) {
        // Overwrites the argument slot in the function's own code, so f must be a compiled
        // function. Its call cache is neither read nor filled here.
        f.code.constants[0] = x;
        return ExprEvaluate(&f.code, f.parents.data(), static_cast<int>(f.parents.size()), out);
    }
    SketchRecord sketch;
    SketchRecord* previousSketch = nullptr;
    const ExprObjectOps* previousOps = nullptr;
};
