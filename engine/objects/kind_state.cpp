/*
 * Moves the stored geometry of points, straights, circles and arcs between an object's kind data
 * and a stream, in either direction. The state transfers share one helper that aims a copy of the
 * field at the kind data, runs a converter and hands the new cursors back to the caller's field;
 * when an object was the receiver, the values derived from its geometry are then recomputed.
 * Points on paths go another way: the path's type selects a path class, whose own routine moves
 * the parameter block. The registration function at the end enters these routines in the kind,
 * path and production tables.
 */
#include "engine/objects/kind_state.h"

#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/production_table.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The converter signature has no length argument, so the size is fixed by the template:
// Doubles<24> moves three doubles.
template <uint32_t Bytes>
int Doubles(void* destination, const void* source, int direction, const StreamFieldSide*) {
    return StreamDoublesCallback(destination, source, Bytes, direction);
}

// Null also tells the callers that the side is a plain buffer with no object behind it.
ObjectRecord* SideObject(const StreamFieldSide* side) {
    if (side->form != FieldFormRecord) return nullptr;
    return static_cast<ObjectRecord*>(StreamFieldItemAddress(side, 0));
}

// Moves `memLength` bytes at `offset` into the kind data (fileLength stored) and tells whether
// the object itself received them.
int TransferKindData(StreamField* field, size_t offset, uint32_t memLength, uint32_t fileLength,
                     StreamFieldConverter converter, ObjectRecord** received) {
    *received = nullptr;
    int status = StatusOk;
    if (StreamFieldCheckLength(field, &status, int32_t(fileLength), int32_t(fileLength)))
        return status; // shorter than the record: damaged, nothing read
    // The redirection below is done on a copy, because the caller's field must go on addressing
    // the object itself: KindStateObject looks it up there at the end.
    StreamField f = *field;
    for (StreamFieldSide* s : {&f.source, &f.destination}) {
        if (ObjectRecord* o = SideObject(s)) {
            s->itemKind = FieldItemPointer;
            s->item = reinterpret_cast<uintptr_t>(static_cast<uint8_t*>(ObjKindData(o)) + offset);
        }
    }
    // The stored length was checked above, so the transfer itself raises nothing for it.
    if (f.source.form == FieldFormFile) f.source.length = int32_t(fileLength);
    StatusRaise(status, StreamFieldTransfer(&f, nullptr, 0, memLength, fileLength, converter));
    // Keep the caller's record sides; take over the cursors and lengths.
    for (auto [to, from] :
         {std::pair{&field->source, &f.source}, std::pair{&field->destination, &f.destination}}) {
        if (to->form == FieldFormRecord) continue;
        to->cursor = from->cursor;
        // The copy's file length was cut down to this one record, so taking it over would lose the
        // count of bytes still unread. That count is reduced separately below: with 100 bytes
        // left, an arc of 42 leaves 58, and a shorter remainder ends at 0.
        if (!(to == &field->source && to->form == FieldFormFile)) to->length = from->length;
    }
    if (field->source.form == FieldFormFile && field->advance)
        field->source.length = field->source.length > int32_t(fileLength)
                                   ? field->source.length - int32_t(fileLength)
                                   : 0;
    // After a measuring pass or a fatal status `received` stays null, so the callers skip
    // recomputing from geometry that did not arrive.
    if (field->mode != FieldMeasure && !StatusIsFatal(status))
        *received = KindStateObject(field, true);
    return status;
}

int AxisConvert(void* destination, const void* source, int direction, const StreamFieldSide*) {
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
    if (direction == 1) {
        // Either stored byte being non-zero gives exactly 1, so bytes 00 01 read as 1 and not as
        // 256.
        const int32_t v = (from[0] | from[1]) ? 1 : 0;
        std::memcpy(to, &v, 4);
    } else {
        int32_t v;
        std::memcpy(&v, from, 4);
        to[0] = uint8_t(v);
        to[1] = uint8_t(v >> 8);
    }
    return StatusOk;
}

// ArcStateDoubles addresses the flag as byte 40 and clears up to byte 47, so a member moved within
// ArcData would silently be overwritten without this check.
static_assert(offsetof(ArcData, circular) == 40 && offsetof(ArcData, sx) == 48,
              "the arc's stored items lead its kind data");
} // namespace

int PointStateDoubles(void* destination, const void* source, int direction,
                      const StreamFieldSide*) {
    return StreamDoublesCallback(destination, source, 16, direction);
}

int ArcStateDoubles(void* destination, const void* source, int direction, const StreamFieldSide*) {
    auto* to = static_cast<uint8_t*>(destination);
    auto* from = static_cast<const uint8_t*>(source);
    // The five doubles sit at the same offsets on both sides. Only the flag differs in width,
    // which is why 42 stored bytes fill 48 bytes of kind data.
    StreamDoublesCallback(to, from, 40, direction);
    if (direction == 1) {
        // Passing through int16_t extends the sign: bytes FF FF become -1, not 65535.
        const int16_t flag = int16_t(from[40] | from[41] << 8);
        const int32_t wide = flag;
        std::memcpy(to + 40, &wide, 4);
        std::memset(to + 44, 0, 4);
    } else {
        int32_t wide;
        std::memcpy(&wide, from + 40, 4);
        to[40] = uint8_t(wide);
        to[41] = uint8_t(wide >> 8);
    }
    return StatusOk;
}

ObjectRecord* KindStateObject(const StreamField* field, bool destination) {
    return SideObject(destination ? &field->destination : &field->source);
}

int PointStateTransfer(StreamField* field) {
    ObjectRecord* o;
    const int status = TransferKindData(field, 0, 16, 16, PointStateDoubles, &o);
    if (o) PointUpdatePixels(o);
    return status;
}

int StraightStateTransfer(StreamField* field) {
    ObjectRecord* o;
    const int status = TransferKindData(field, 0, 32, 32, Doubles<32>, &o);
    if (o) StraightUpdateScreen(o);
    return status;
}

int CircleStateTransfer(StreamField* field) {
    ObjectRecord* o;
    const int status = TransferKindData(field, 0, 24, 24, Doubles<24>, &o);
    if (o) CircleUpdatePixels(o);
    return status;
}

int ArcStateTransfer(StreamField* field) {
    ObjectRecord* o;
    const int status = TransferKindData(field, 0, 48, 42, ArcStateDoubles, &o);
    // The end points are not part of the state: a circular arc rebuilds them from its angles
    // (keeping the old ones would give bounds and hits of the previous arc).
    if (o) ArcBounds(o, ArcDataOf(o)->circular != 0);
    return status;
}

int AxisRecordTransfer(StreamField* field) {
    // Written from the axis; a record read back ends as the axis's creation data, its
    // horizontal flag.
    ObjectRecord* axis = KindStateObject(field, false);
    // Only a source object supplies the item; when a record is read, the item is null.
    void* item = axis ? &AxisDataOf(axis)->horizontal : nullptr;
    return KindSerializeItemList(field, item, 2, 4, AxisConvert);
}

int ParamTransferTwoWords(StreamField* field) { return ParamBlockTransferDoubles(field, 8); }
int ParamTransferFourWords(StreamField* field) { return ParamBlockTransferDoubles(field, 16); }

int PointOnPathParamTransfer(StreamField* field, ObjectRecord* point) {
    const StreamFieldSide* src = &field->source;
    int type = TypeOfFirstParent;
    if (src->form == FieldFormRecord) {
        ObjectRecord* path = point ? ObjParent(point, 0) : nullptr;
        const auto* pb = static_cast<const ParamBlock*>(StreamFieldItemAddress(src, 0));
        // The parent's present type wins over the one noted in the parameter block, which serves
        // when no parent is at hand.
        type = path ? path->type : pb->type;
    } else if (src->cursor && (src->form == FieldFormNative || src->length >= 4)) {
        // Bytes 2 and 3 hold the type, low byte first, hence the minimum of four. They are only
        // peeked at, so the class routine still starts at the head of the record. The native form
        // holds the type itself, the others a code to translate: bytes 05 01 mean code 5 in a
        // handheld record and 261 otherwise.
        const uint8_t* w = src->cursor;
        if (src->form == FieldFormNative)
            type = int16_t(w[2] | w[3] << 8);
        else if (StreamFieldIsHandheld(field))
            type = TypeFromCode(w[2]);
        else
            type = TypeFromCode(w[2] | w[3] << 8);
    }
    const int cls = TypeIsValid(type) ? TypeTable[type].pathClass : PathNone;
    if (cls < 0 || cls >= PathClassCount || !PathOpsTable[cls].transferParam) {
        // Nothing to read the record with. A record side still gets a zeroed record, so that
        // placing the point reads no leftovers.
        if (field->mode == FieldTransfer && field->destination.form == FieldFormRecord) {
            auto* pb = static_cast<ParamBlock*>(StreamFieldItemAddress(&field->destination, 0));
            auto* items = static_cast<uint32_t*>(MemAlloc(16, MemZero));
            // The old items are freed only once the new block exists, so a failed allocation
            // leaves the parameter block as it was.
            if (items) {
                MemFree(pb->items);
                pb->items = items;
                // The count is in 32-bit words, four of them making the 16 bytes allocated above.
                pb->count = 4;
                pb->production = ProdPointOnPath;
                pb->type = type;
            }
        }
        return StatusCannotWrite;
    }
    return PathOpsTable[cls].transferParam(field);
}

void KindStatesRegister() {
    KindRoutines k;
    k.state = PointStateTransfer;
    KindRegister(KindPoint, k);
    k.state = StraightStateTransfer;
    KindRegister(KindStraight, k);
    k.state = CircleStateTransfer;
    KindRegister(KindCircle, k);
    // An interior is stored exactly like its outline, here and for arcs.
    KindRegister(KindCircleInterior, k);
    k.state = ArcStateTransfer;
    KindRegister(KindArc, k);
    KindRegister(KindArcInterior, k);
    KindRoutines axis;
    axis.record = AxisRecordTransfer;
    KindRegister(KindAxis, axis);

    PathOpsDef two{0}, four{0};
    two.transferParam = ParamTransferTwoWords;
    four.transferParam = ParamTransferFourWords;
    // These classes keep a single double as parameter, the circle two.
    for (int c : {PathSegment, PathRay, PathLine, PathSampled, PathArc})
        PathOpsRegister(c, two);
    PathOpsRegister(PathCircle, four);

    ProductionRoutines p;
    p.paramTransfer = PointOnPathParamTransfer;
    ProductionRegister(ProdPointOnPath, p);
    // Unit points keep one real, plotted points two.
    ProductionRoutines oneReal, twoReals;
    oneReal.paramTransfer = [](StreamField* f, ObjectRecord*) {
        return ParamBlockTransferDoubles(f, 8);
    };
    twoReals.paramTransfer = [](StreamField* f, ObjectRecord*) {
        return ParamBlockTransferDoubles(f, 16);
    };
    // The parameter form in the table decides, so a row with either form gets its transfer without
    // being named here.
    for (int row = 0; row < ProdCount; ++row) {
        if (ProductionTable[row].paramForm == ParamOneReal) ProductionRegister(row, oneReal);
        if (ProductionTable[row].paramForm == ParamTwoReals) ProductionRegister(row, twoReals);
    }
}
