#pragma once
// A free function object of the current sketch from an expression in the notation of
// expr_test_objects.h, computed, as the Calculator makes one.
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/type_table.h"
#include "engine/objects/calc.h"
#include "tests/objects/expr_test_objects.h"

#include <gtest/gtest.h>

namespace objtest {

inline ObjectRecord* MakeFunction(const char* text, int kind = ExprKindYofX) {
    auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    EXPECT_EQ(CalcInitExpression(r, kind), 1);
    MemFree(r->expression.tokens);
    r->expression = MakeString(Toks(text), kind);
    ObjectSpec spec{ProdIndependent, 0, 0, KindCalc, 1, TypeFunction, 0};
    int16_t code = 0;
    ObjectRecord* o = ObjCreateFull(spec, r, 0, 0, nullptr, &code, 0);
    MemFree(r);
    EXPECT_NE(o, nullptr);
    if (o) ObjUpdate(o, nullptr, 1);
    return o;
}

} // namespace objtest
