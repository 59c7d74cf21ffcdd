// Expression token strings as a damaged document could hold them: compile, evaluate, analyse,
// write back and differentiate. Input: one byte of expression kind, then 16-bit tokens
// (little-endian). Parent 0 is a measurement, parent 1 a function x^2 + 1.
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/objects/deriv.h"
#include "tests/support/engine_env.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr int kCancelAtPoll = 20000;

struct Object {
    bool function = false;
    ExprTokenString expr;
    ExprCode code;
    ExprCallCache cache;
    std::vector<ObjectRecord*> parents;
};

Object* Of(ObjectRecord* o) { return reinterpret_cast<Object*>(o); }

// Functions and calculations are not engine objects yet: these records stand in for the
// parents, through their own object operations.
const ExprObjectOps kOps = {
    [](ObjectRecord* o) { return !Of(o)->function; },
    [](ObjectRecord*, double* v) {
        *v = 1.75;
        return 1;
    },
    [](ObjectRecord* o, ExprObjectView* v) {
        Object* f = Of(o);
        if (!f->function) return false;
        v->expression = &f->expr;
        v->code = &f->code;
        v->cache = &f->cache;
        v->parents = f->parents.data();
        v->parentCount = static_cast<int32_t>(f->parents.size());
        return true;
    },
    [](ObjectRecord*, int* d, int* a, int* e) { *d = 1, *a = 0, *e = 0; },
    [](ObjectRecord*, char* b, int size) {
        std::strncpy(b, "m", size);
        return 1;
    },
};

void Compile(Object& o, const uint16_t* tokens, int count, int kind, ObjectRecord* const* parents,
             int parentCount) {
    o.expr.kind = kind;
    o.expr.count = count;
    o.expr.tokens = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * (count + 1), 0));
    if (count) std::memcpy(o.expr.tokens, tokens, sizeof(uint16_t) * count);
    ExprParentList used;
    int pos;
    if (ExprCompile(&o.expr, parents, parentCount, nullptr, &o.code, &used, &pos) == ExprOk)
        o.parents.assign(used.items, used.items + used.count);
    ExprParentListFree(&used);
}

void Release(Object& o) {
    ExprCodeFree(&o.code);
    MemFree(o.expr.tokens);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200) return 0;
    TestEngineStart();
    static SketchRecord sketch;
    SketchRecord* previous = SketchSetCurrent(&sketch);
    sketch.angleUnit = data[0] & 1;
    const ExprObjectOps* startedOps = ExprGetObjectOps();
    ExprSetObjectOps(&kOps);

    Object measurement, square, f;
    square.function = true;
    const uint16_t squareTokens[] = {TokVariable, OpPower, 2, OpPlus, 1};
    Compile(square, squareTokens, 5, ExprKindYofX, nullptr, 0);

    std::vector<uint16_t> tokens((size - 1) / 2);
    for (size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = static_cast<uint16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    int kind = (data[0] >> 1) % 5;
    f.function = ExprKindIsFunction(kind);
    ObjectRecord* parents[] = {reinterpret_cast<ObjectRecord*>(&measurement),
                               reinterpret_cast<ObjectRecord*>(&square)};
    Compile(f, tokens.data(), static_cast<int>(tokens.size()), kind, parents, 2);
    if (f.code.tokens) {
        if (f.function) f.code.constants[0] = 0.6;
        double v;
        ExprEvaluate(&f.code, f.parents.data(), static_cast<int>(f.parents.size()), &v);
        ExprDimensions(&f.code, f.parents.data(), static_cast<int>(f.parents.size()), nullptr);
        if (f.function) {
            ExprTokenString out;
            ExprParentList list;
            // A patient user who still cancels in the end: crafted codes can expand up to the
            // rewriter's limits, which takes far longer than a fuzzer's time per input.
            BusyTracker* tracker = nullptr;
            PortBusyCancelAtPoll(kCancelAtPoll);
            PortBeginBusy(0, 0, false, &tracker);
            if (ExprToEditTokens(&out, &list, reinterpret_cast<ObjectRecord*>(&f), ExprRuleTable(),
                                 tracker) == RewriteOk) {
                MemFree(out.tokens);
                ExprParentListFree(&list);
            }
            PortEndBusy(tracker);
            PortBusyCancelAtPoll(0);
        }
    }
    Release(f);
    Release(square);
    ExprSetObjectOps(startedOps);
    SketchSetCurrent(previous);
    return 0;
}
