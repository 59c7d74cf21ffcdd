#include "engine/core/sketch.h"

#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/undo.h"

#include <cstring>
#include <new>

SketchRecord* CurrentSketch = nullptr;
DocumentRecord* CurrentDoc = nullptr;
int CurrentIsFront = 0;
SketchRecord* FrontSketch = nullptr;
DocumentRecord* FrontDoc = nullptr;

namespace {
// A sketch record never releases the memory reserves.
constexpr unsigned kSketchAllocFlags = 0xA2;
} // namespace

SketchRecord* SketchCurrent() { return CurrentSketch; }

namespace {
SketchCurrentScope* gInnermostScope = nullptr;
} // namespace

SketchCurrentScope::SketchCurrentScope(SketchRecord* sketch)
    : previous(SketchSetCurrent(sketch)), outer(gInnermostScope) {
    gInnermostScope = this;
}

SketchCurrentScope::~SketchCurrentScope() {
    // Unlinked wherever it is: a scope kept on the heap may end out of order.
    for (SketchCurrentScope** at = &gInnermostScope; *at; at = &(*at)->outer)
        if (*at == this) {
            *at = outer;
            break;
        }
    SketchSetCurrent(previous);
}

SketchRecord* SketchSetCurrent(SketchRecord* sketch) {
    SketchRecord* previous = CurrentSketch;
    if (sketch == previous) {
        if (!sketch) CurrentIsFront = 0;
        return previous;
    }
    CurrentSketch = sketch;
    CurrentDoc = sketch ? sketch->document : nullptr;
    CurrentIsFront = sketch && sketch == FrontSketch ? 1 : 0;
    // The pool may have moved while the previous sketch was current: write it back.
    PtrPool* pool = PtrPoolSwap(sketch ? sketch->pool : nullptr);
    if (previous) previous->pool = pool;
    return previous;
}

void SketchSetCurrent(SketchRecord* sketch, SketchRecord** previous) {
    SketchRecord* was = SketchSetCurrent(sketch);
    if (previous) *previous = was;
}

SketchRecord* SketchCreate(uint32_t poolSlots, DocumentRecord* document) {
    void* block = MemAlloc(sizeof(SketchRecord), kSketchAllocFlags);
    if (!block) return nullptr;
    PtrPool* pool = nullptr;
    if (!PtrPoolNew(&pool, poolSlots)) {
        MemFree(block);
        return nullptr;
    }
    auto* sketch = new (block) SketchRecord();
    static_cast<PrefsDocGroup&>(*sketch) = PrefsGlobal().doc;
    sketch->pool = pool;
    sketch->document = document;
    sketch->motion.owner = sketch;
    MotionBlockInit(&sketch->motion);
    PageSetupInit(&sketch->pageLayout);
    LabelCountersInit(sketch);
    if (CoreHooksTable.transformDefaults) CoreHooksTable.transformDefaults(sketch);
    return sketch;
}

void SketchMakeFront() {
    SketchRecord* sketch = CurrentSketch;
    if (CoreHooksTable.frontSketchChanging) CoreHooksTable.frontSketchChanging(FrontSketch, sketch);
    FrontSketch = sketch;
    if (sketch) {
        FrontDoc = sketch->document;
        PortSetDeadline(&sketch->motion.frameDeadline, 0);
    } else {
        FrontDoc = nullptr;
    }
    CurrentIsFront = 1;
    for (int group = 1; group <= 15; ++group)
        CmdGroupInvalidate(group);
    if (CoreHooksTable.locusSearchStop) CoreHooksTable.locusSearchStop();
}

void SketchDestroy(SketchRecord* sketch) {
    if (!sketch) return;
    bool wasFront = sketch == FrontSketch;
    if (CoreHooksTable.sketchDestroying) CoreHooksTable.sketchDestroying(sketch);
    SketchRecord* previous = SketchSetCurrent(sketch);
    MotionClockStop(sketch);
    UndoTrimHistory(sketch, 0);
    // Everything goes: drop the selection and the child lists first, so that no object is
    // searched for in a selection chain or a parent's child list on its way out. The lists
    // themselves go with the pool at once; freeing them one by one costs a free-chain walk
    // each.
    for (ObjectRecord* o = sketch->selectionHead; o;) {
        ObjectRecord* next = o->nextSelected;
        o->nextSelected = ObjNoLink();
        o = next;
    }
    sketch->selectionHead = nullptr;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        o->children = 0;
    while (sketch->lastObject)
        ObjDestroy(sketch->lastObject, 1, 0);
    PtrPoolFree();
    sketch->pool = nullptr;
    MemFree(sketch->name);
    MemFree(sketch->toolSteps);
    MemFree(sketch->toolPairs);
    MemFree(sketch->toolComment);
    // No pool is current now; make sure nothing writes a stale one back into the record.
    CurrentSketch = nullptr;
    CurrentDoc = nullptr;
    CurrentIsFront = 0;
    if (wasFront) SketchMakeFront();
    SketchSetCurrent(previous == sketch ? nullptr : previous);
    PortSketchDestroyedHook(sketch);
    // The scopes open around this call would make it current again on their way out.
    for (SketchCurrentScope* scope = gInnermostScope; scope; scope = scope->outer)
        if (scope->previous == sketch) scope->previous = nullptr;
    sketch->~SketchRecord();
    MemFree(sketch);
}

int SketchSetName(SketchRecord* sketch, const char* text) {
    MemFree(sketch->name);
    sketch->name = nullptr;
    int status = 0;
    if (text) {
        size_t n = std::strlen(text) + 1;
        sketch->name = static_cast<char*>(MemAlloc(n, 0));
        if (sketch->name)
            std::memcpy(sketch->name, text, n);
        else
            status = 100;
    }
    if (CoreHooksTable.scriptSetComment) CoreHooksTable.scriptSetComment(sketch, nullptr);
    return status;
}

void SketchEraseTraces(SketchRecord* sketch) {
    if (sketch == FrontSketch) CmdGroupInvalidate(13);
    SketchCurrentScope scope(sketch);
    PortClearTraceLayers(sketch->host);
    sketch->traceExtent = kShortRectEmpty;
}
