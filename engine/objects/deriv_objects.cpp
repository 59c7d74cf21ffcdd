// Derivative objects: the Derivative command makes one per selected function, first as a
// central difference over the function and the values it reads, then exact where the rules
// can differentiate.
#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/objects/calc.h"
#include "engine/objects/calc_edit.h"
#include "engine/objects/deriv.h"

#include <vector>

int DerivativeApproximate(ObjectRecord* function, ExprTokenString* tokens, PtrList* parents) {
    ExprParentList used;
    const int st = ExprToEditTokens(tokens, &used, function, nullptr, nullptr);
    if (st != RewriteOk) return st;
    PtrList list = 0;
    bool ok = true;
    for (int i = 0; i < used.count && ok; ++i)
        ok = PtrListAppend(&list, used.items[i]);
    ExprParentListFree(&used);
    if (!ok) {
        PtrListFree(&list);
        MemFree(tokens->tokens);
        tokens->tokens = nullptr;
        return RewriteNoMemory;
    }
    *parents = list;
    return RewriteOk;
}

ObjectRecord* DerivativeCreate(ObjectRecord* function, int16_t* resultCode) {
    *resultCode = ObjResultNew;
    auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    if (!r) return nullptr;
    PtrList parents = 0;
    if (!MeasureDefaultTextPos(&r->text, MeasureClassFunction) ||
        DerivativeApproximate(function, &r->expression, &parents) != RewriteOk) {
        CalcCreationRecordFree(r);
        MemFree(r);
        return nullptr;
    }
    ObjectRecord* d = ObjCreate(ProdDerivative, r, parents, 0, 1, 0, resultCode);
    MemFree(r);
    return d;
}

namespace {

struct DerivativeJob {
    std::vector<ObjectRecord*> functions;
    std::vector<ObjectRecord*> made; // new ones, to be rebuilt exactly
};

ObjectRecord* CreateNext(int index, void* data, int* flags) {
    auto* job = static_cast<DerivativeJob*>(data);
    int16_t code = 0;
    ObjectRecord* d = DerivativeCreate(job->functions[size_t(index)], &code);
    *flags = code;
    if (d && code == ObjResultNew) job->made.push_back(d);
    return d;
}

} // namespace

void HandlerDerivative(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    DerivativeJob job;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        if (o->kind == KindCalc && TypeIsA(o->type, TypeFunction)) job.functions.push_back(o);
    if (job.functions.empty()) return;
    const int count = int(job.functions.size());
    if (!ObjCreateBatch(1, 0, count, CreateNext, ObjCreateBatchUndoEntry, &job, -1)) {
        // A function holds all the dependants it can, or memory ran out.
        AlertShow(AlertNoMemory, 0);
        return;
    }
    UndoRecord* record = s->undoLast;
    int n = int(job.made.size());
    if (n > 0) DerivativeRebuildNew(job.made.data(), &n);
    // The step is named by what the derivatives became, not by their first, approximate form.
    if (record && record == s->undoLast) UndoRecordRenameBySelection(record);
    if (CurrentDoc) DocSetModified(CurrentDoc, 1);
}
