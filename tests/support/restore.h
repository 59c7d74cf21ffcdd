#pragma once
// A test that stands in for a module not built yet changes what start-up installed. These put
// it back when they go out of scope, so the later tests of the same process run on the engine
// as the program starts it. Keep them alive until every object made with a stand-in is freed
// (a fixture member outlives TearDown).
#include "engine/core/kind_table.h"
#include "engine/core/path_ops.h"
#include "engine/core/production_table.h"
#include "engine/objects/shape_family.h"

namespace testsupport {

// Saves one value (a routine slot, a hook table, a whole table) and restores it.
template <class T> class Restore {
public:
    explicit Restore(T& slot) : slot_(slot), saved_(slot) {}
    ~Restore() { slot_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& slot_;
    T saved_;
};
template <class T> Restore(T&) -> Restore<T>;

// Every routine table start-up fills, for tests of the reset and registration themselves.
class RestoreRoutineTables {
    Restore<decltype(KindTable)> kinds_{KindTable};
    Restore<decltype(TextLayoutTable)> layouts_{TextLayoutTable};
    Restore<decltype(ProductionTable)> productions_{ProductionTable};
    Restore<decltype(PathOpsTable)> paths_{PathOpsTable};
    Restore<decltype(ShapeFamilyTable)> families_{ShapeFamilyTable};
};

} // namespace testsupport
