#include "engine/core/sketch.h"

#include "engine/core/ptr_pool.h"

namespace {
SketchRecord* gCurrentSketch = nullptr;
} // namespace

SketchRecord* SketchCurrent() { return gCurrentSketch; }

SketchRecord* SketchSetCurrent(SketchRecord* sketch) {
    SketchRecord* previous = gCurrentSketch;
    if (sketch == previous) return previous;
    gCurrentSketch = sketch;
    // The pool may have moved while the previous sketch was current: write it back.
    PtrPool* pool = PtrPoolSwap(sketch ? sketch->pool : nullptr);
    if (previous) previous->pool = pool;
    return previous;
}
