#pragma once
// The file routines that the geometric kinds do not register yet: the geometry states of free
// objects and the point-on-path parameter. Shared by the document tests and the fuzz target.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/object_chunks.h"
#include "engine/core/production_table.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"

#include <cstring>

namespace doctest {

// Geometry states: the first bytes of the kind data as little-endian doubles.
template <uint32_t N> int StateDoubles(StreamField* f) {
    int status = 0;
    if (StreamFieldCheckLength(f, &status, int32_t(N), int32_t(N))) return status;
    StatusRaise(status, StreamFieldTransfer(f, nullptr, sizeof(ObjectRecord), N, N, nullptr));
    return status;
}

// The arc state: five doubles and the circular flag, 32 bits in memory and 16 in the file.
inline int ArcStateConvert(void* to, const void* from, int direction, const StreamFieldSide*) {
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    std::memcpy(out, in, 40);
    if (direction == 1) {
        int32_t flag = int16_t(in[40] | in[41] << 8);
        std::memcpy(out + 40, &flag, 4);
    } else {
        int32_t flag;
        std::memcpy(&flag, in + 40, 4);
        out[40] = uint8_t(flag);
        out[41] = uint8_t(flag >> 8);
    }
    return 0;
}
inline int ArcState(StreamField* f) {
    int status = 0;
    if (StreamFieldCheckLength(f, &status, 42, 42)) return status;
    StatusRaise(status,
                StreamFieldTransfer(f, nullptr, sizeof(ObjectRecord), 44, 42, ArcStateConvert));
    return status;
}

inline int PathParam(StreamField* f, ObjectRecord* o) {
    return ObjParamBlockTransfer(f, o, 8, true);
}

// Fills the file routines that the kind modules do not register yet (only empty slots).
inline void RegisterFileRoutines() {
    auto state = [](int kind, KindFieldFn fn) {
        if (KindSlotRoutine(kind, KindSlotState)) return;
        KindRoutines k;
        k.state = fn;
        KindRegister(kind, k);
    };
    state(KindPoint, StateDoubles<16>);
    state(KindStraight, StateDoubles<32>);
    state(KindCircle, StateDoubles<24>);
    state(KindCircleInterior, StateDoubles<24>);
    state(KindArc, ArcState);
    state(KindArcInterior, ArcState);
    if (!ProductionTable[ProdPointOnPath].fn.paramTransfer) {
        ProductionRoutines p;
        p.paramTransfer = PathParam;
        ProductionRegister(ProdPointOnPath, p);
    }
}

} // namespace doctest
