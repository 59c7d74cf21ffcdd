// The parameter blocks of the transformation rows in memory and in streams (the current form
// and the version-1 form of older and handheld streams), the parametric-colour block and its
// compute routine, and the registration of the image productions.
#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/units.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/param_color.h"
#include "engine/objects/transform.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kVersion1InchParts = 96; // version-1 distances are in 1/96 inch

void PutDoubles(uint8_t* to, const double* from, int n) { PortDoublesToFile(to, from, n); }
void GetDoubles(double* to, const uint8_t* from, int n) { PortDoublesFromFile(to, from, n); }

// The vertical distance of the rectangular classes is stored pointing the other way.
bool NegatedVertical(const XformClassDef& row) { return !(row.flags & XformPolar); }

// The items of the current form, one routine per item for both directions (reading: stream
// to memory). Each returns the status of what it read.
int XformAngleRecordCopy(uint8_t* memory, uint8_t* stream, int reading) {
    // Starting from zeros keeps the spare word 0 in both directions, whatever the source holds
    // there. The three doubles sine, cos and value are moved as one run from the first of them.
    XformAngleRecord r{};
    if (!reading) {
        std::memcpy(&r, memory, sizeof r);
        PutDoubles(stream, &r.sine, 3);
        LePutU32(stream + 24, r.unit); // the spare word stays 0
        return StatusOk;
    }
    GetDoubles(&r.sine, stream, 3);
    r.unit = LeGetU32(stream + 24);
    // The record is stored even when its unit is out of range; only the returned status tells of
    // it. Sine and cosine are taken as stored and are not recomputed from the value.
    std::memcpy(memory, &r, sizeof r);
    return r.unit > UnitDirectedDegrees ? StatusObjectsSkipped : StatusOk;
}

// A lone double is the fixed ratio. No value is refused here, not even 0, because whether 0 is
// allowed depends on the kind of the image and is decided when the transformation is evaluated.
int XformDoublesCopy(uint8_t* memory, uint8_t* stream, int reading) {
    double v;
    if (reading) {
        GetDoubles(&v, stream, 1);
        std::memcpy(memory, &v, 8);
    } else {
        std::memcpy(&v, memory, 8);
        PutDoubles(stream, &v, 1);
    }
    return StatusOk;
}

int XformDistanceRecordCopy(uint8_t* memory, uint8_t* stream, int reading) {
    XformDistanceRecord r{};
    if (!reading) {
        std::memcpy(&r, memory, sizeof r);
        PutDoubles(stream, &r.pixels, 2);
        LePutU32(stream + 16, r.unit);
        return StatusOk;
    }
    GetDoubles(&r.pixels, stream, 2);
    r.unit = LeGetU32(stream + 16);
    // An unknown unit cannot be converted, so the record keeps the pixels that came with it and
    // the status reports the problem.
    if (r.unit > UnitInches) {
        std::memcpy(memory, &r, sizeof r);
        return StatusObjectsSkipped;
    }
    // The value and its unit are what counts in a stream, and the stored pixels are replaced. A
    // distance of 2 inches thus stays 2 inches where the resolution differs from that of the
    // writer: at 96 pixels per inch it gives 192.
    r.pixels = UnitsFromDistanceIndex(r.value, int(r.unit));
    std::memcpy(memory, &r, sizeof r);
    return StatusOk;
}

// The version-1 items through the conversions.
int AngleVersion1(uint8_t* memory, uint8_t* stream, int reading) {
    // The stream holds 16 bytes against 32 in memory. The angle's value and unit are not stored in
    // this form, so reading has to rebuild them.
    XformAngleRecord r{};
    double stored[2];
    if (reading) {
        GetDoubles(stored, stream, 2);
        XformAngleRecordIO(&r, stored, 1);
        std::memcpy(memory, &r, sizeof r);
    } else {
        std::memcpy(&r, memory, sizeof r);
        XformAngleRecordIO(&r, stored, 0);
        PutDoubles(stream, stored, 2);
    }
    return StatusOk;
}

// The stream holds the distance as a single double, 8 bytes against the 24 of the record in
// memory.
int DistanceVersion1(uint8_t* memory, uint8_t* stream, int reading, bool negate) {
    XformDistanceRecord r{};
    double d;
    if (reading) {
        GetDoubles(&d, stream, 1);
        XformDistanceRecordIO(&r, &d, 1, kVersion1InchParts, negate);
        std::memcpy(memory, &r, sizeof r);
    } else {
        std::memcpy(&r, memory, sizeof r);
        XformDistanceRecordIO(&r, &d, 0, kVersion1InchParts, negate);
        PutDoubles(stream, &d, 1);
    }
    return StatusOk;
}

// The block item by item in flag order, between its memory form and a stream form; the
// stream side is zeroed beforehand when written, the memory side when read.
int XformRecordItems(const XformClassDef& row, bool v1, int reading, uint8_t* memory,
                     uint8_t* stream) {
    // Memory and stream advance by different amounts in the version-1 form, so both pointers move
    // after each item. For the fixed polar row that makes 32 + 24 = 56 bytes in memory and 16 + 8
    // = 24 in the stream, the 14 and 6 words of the class table. A bad item does not stop the ones
    // after it.
    int status = StatusOk;
    const uint32_t f = row.flags;
    if (f & XformFixedAngle) {
        StatusRaise(status, v1 ? AngleVersion1(memory, stream, reading)
                               : XformAngleRecordCopy(memory, stream, reading));
        memory += sizeof(XformAngleRecord);
        stream += v1 ? 16 : 32;
    }
    if (f & XformFixedRatio) {
        StatusRaise(status, XformDoublesCopy(memory, stream, reading));
        memory += 8;
        stream += 8;
    }
    // The horizontal distance comes before the vertical one, the order in which XformEvaluate
    // reads them from the block.
    for (uint32_t item : {uint32_t(XformFixedDistance), uint32_t(XformFixedVertical)}) {
        if (!(f & item)) continue;
        // The sign matters to the version-1 form only. The current form keeps the user's sign, up
        // being positive, and XformEvaluate turns it round.
        const bool negate = item == XformFixedVertical && NegatedVertical(row);
        StatusRaise(status, v1 ? DistanceVersion1(memory, stream, reading, negate)
                               : XformDistanceRecordCopy(memory, stream, reading));
        memory += sizeof(XformDistanceRecord);
        stream += v1 ? 8 : 24;
    }
    return status;
}

ParamBlock* SideBlock(StreamFieldSide* side) {
    return static_cast<ParamBlock*>(StreamFieldItemAddress(side, 0));
}
} // namespace

void XformAngleRecordIO(XformAngleRecord* record, double stored[2], int reading) {
    if (!reading) {
        stored[0] = record->sine;
        stored[1] = record->cos;
        return;
    }
    const double s = stored[0], c = stored[1];
    // Literally so, not atan2: the two differ at a sine of -0.
    double theta = -std::atan(s / c);
    // The stored sine is the negated one, hence the minus above, and atan alone cannot tell
    // opposite directions apart. A sine of -0.5 with cosine -0.866 gives -0.524 and then 2.618,
    // the user's 150 degrees; a sine of 0.5 gives -150. A half turn with sine 0 comes out as +pi.
    if (c < 0) theta += s > 0 ? -kPi : kPi;
    const int unit = XformSketchAngleUnit();
    *record = XformAngleRecord{};
    record->sine = s;
    record->cos = c;
    record->unit = uint32_t(unit);
    // Every unit other than radians takes the value in degrees.
    record->value = unit == UnitRadians ? theta : theta * kUnitsDegreesPerRadian;
}

void XformDistanceRecordIO(XformDistanceRecord* record, double* stored, int reading,
                           double unitFactor, bool negate) {
    // Both directions go through pixels per inch. At 72 pixels per inch and a factor of 96, 36
    // pixels are written as 96 * 36 / 72 = 48 parts, and reading 48 gives 36 pixels again.
    const double resolution = UnitsPixelsPerUnit(UnitInches);
    if (!reading) {
        // Multiplied first: whole pixels and whole parts stay whole both ways.
        const double d = unitFactor * record->pixels / resolution;
        *stored = negate ? -d : d;
        return;
    }
    double pixels = resolution * *stored / unitFactor;
    if (negate) pixels = -pixels;
    // The stream names no unit, so the value is expressed in the current sketch's unit for the
    // same number of pixels.
    const int unit = XformSketchDistanceUnit();
    *record = XformDistanceRecord{};
    record->pixels = pixels;
    record->unit = uint32_t(unit);
    record->value = UnitsToDistanceIndex(pixels, unit);
}

int XformRecordIO(StreamField* f, ObjectRecord* object) {
    // The object's production fixes the layout, so without an object or for a row without a block
    // there is nothing to transfer.
    const XformClassDef* row = object ? XformClassOf(object->production) : nullptr;
    if (!row || !row->blockWords) return StatusObjectsSkipped;
    const uint32_t memBytes = uint32_t(row->blockWords) * 4;
    const bool v1 = StreamFieldIsHandheld(f);
    // Only the file side can be in the shorter version-1 form; memory and native buffers use the
    // current size.
    const uint32_t fileBytes = (v1 ? row->v1Words : row->blockWords) * 4u;
    StreamFieldSide* src = &f->source;
    StreamFieldSide* dst = &f->destination;
    if (f->mode == FieldMeasure) return ParamBlockTransfer(f, memBytes, fileBytes, true, nullptr);
    if (f->mode != FieldTransfer) return StatusBadStream;
    // Between an object's record and a native buffer the layouts agree, so the block moves as it
    // is. Only a file side needs the conversion item by item.
    if (src->form != FieldFormFile && dst->form != FieldFormFile)
        return ParamBlockTransfer(f, memBytes, memBytes, true, nullptr);

    int status = StatusOk;
    if (dst->form == FieldFormFile) {
        // The memory body, from the object's block or from a native image.
        ParamBlock from{};
        const uint8_t* body;
        if (src->form == FieldFormRecord) {
            from = *SideBlock(src);
            // The block must hold the whole record before it is read item by item. The count is
            // widened first, so that multiplying by 4 cannot wrap round.
            if (!from.items || uint64_t(from.count) * 4 < memBytes) return StatusPlatformFailure;
            body = reinterpret_cast<const uint8_t*>(from.items);
        } else {
            // A native buffer starts with the production and the type, two bytes each, and the
            // body follows at byte 4. The body is only borrowed in either case and is not freed
            // here.
            const uint8_t* w = src->cursor;
            from.production = int32_t(LeGetU16(w));
            from.type = int32_t(LeGetU16(w + 2));
            body = w + 4;
        }
        auto* out = static_cast<uint8_t*>(MemAlloc(fileBytes, MemZero));
        if (!out) return StatusNoMemory;
        // The cast is harmless to the source because with reading 0 the items routine only reads
        // its memory side.
        XformRecordItems(*row, v1, 0, const_cast<uint8_t*>(body), out);
        ParamBlock stored{from.production, from.type, reinterpret_cast<uint32_t*>(out),
                          fileBytes / 4};
        // The converted body is passed on as if it were an object's block, through a copy of the
        // field whose source points at the local one. The bytes are already in file order, so no
        // conversion routine is given. Only the destination side is copied back, and the body may
        // be freed only after the transfer.
        StreamField g = *f;
        g.source.form = FieldFormRecord;
        g.source.itemKind = FieldItemPointer;
        g.source.item = reinterpret_cast<uintptr_t>(&stored);
        status = ParamBlockTransfer(&g, fileBytes, fileBytes, true, nullptr);
        f->destination = g.destination;
        MemFree(out);
        return status;
    }

    // Reading: the stored body as it stands, then item by item into the memory form.
    ParamBlock stored{};
    // The same device in reverse: the transfer delivers into a local block, whose items belong to
    // this routine and are freed on every way out.
    StreamField g = *f;
    g.destination.form = FieldFormRecord;
    g.destination.itemKind = FieldItemPointer;
    g.destination.item = reinterpret_cast<uintptr_t>(&stored);
    status = ParamBlockTransfer(&g, fileBytes, fileBytes, true, nullptr);
    // Copied back before the status is tested, so the caller's source side is updated after a
    // failed read as well.
    f->source = g.source;
    if (StatusIsFatal(status)) {
        MemFree(stored.items);
        return status;
    }
    // The sizes above were taken from the object's production. A stored block of another class
    // would be cut into the wrong items, so it is refused; an invalid production gives a null row
    // and is refused as well. Two productions sharing a row would pass.
    if (XformClassOf(stored.production) != row) {
        MemFree(stored.items);
        return StatusObjectsSkipped;
    }
    auto* mem = static_cast<uint8_t*>(MemAlloc(memBytes, MemZero));
    if (!mem) {
        MemFree(stored.items);
        return StatusNoMemory;
    }
    StatusRaise(status,
                XformRecordItems(*row, v1, 1, mem, reinterpret_cast<uint8_t*>(stored.items)));
    MemFree(stored.items);
    // The object's block takes over the new body in place of its old items, so it is not freed
    // here. From this point a status that is not fatal, such as one for an unknown unit, goes back
    // together with the stored block.
    if (dst->form == FieldFormRecord) {
        ParamBlock* pb = SideBlock(dst);
        MemFree(pb->items);
        pb->items = reinterpret_cast<uint32_t*>(mem);
        pb->count = memBytes / 4;
        pb->production = stored.production;
        pb->type = stored.type;
        return status;
    }
    // A native buffer gets the layout that the writing branch reads: production, type, then the
    // body. The bytes are copied, so the temporary body is released.
    uint8_t* w = dst->cursor;
    LePutU16(w, uint32_t(stored.production));
    LePutU16(w + 2, uint32_t(stored.type));
    std::memcpy(w + 4, mem, memBytes);
    MemFree(mem);
    return status;
}

// ---- parametric colour ----------------------------------------------------------------------

namespace {
constexpr uint32_t kColorBlockBytes = 20; // {u32 mode; double low; double high}

int ColorBlockConvert(void* destination, const void* source, uint32_t bytes, int direction) {
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    // Direction 1 goes from file to memory, anything else from memory to file. The low-endian
    // access is therefore on the source in the first case and on the destination in the second.
    if (bytes >= 4) {
        uint32_t mode;
        if (direction == 1) {
            mode = LeGetU32(from);
            std::memcpy(to, &mode, 4);
        } else {
            std::memcpy(&mode, from, 4);
            LePutU32(to, mode);
        }
    }
    // Only whole doubles are converted: the full 20 bytes hold (20 - 4) / 8 = 2 of them, and a
    // block of 4 to 11 bytes has its mode alone converted.
    const int doubles = bytes > 4 ? int((bytes - 4) / 8) : 0;
    if (doubles) {
        if (direction == 1)
            PortDoublesFromFile(to + 4, from + 4, doubles);
        else
            PortDoublesToFile(to + 4, from + 4, doubles);
    }
    return StatusOk;
}

} // namespace

int ParamColorParamTransfer(StreamField* field, ObjectRecord*) {
    return ParamBlockTransfer(field, kColorBlockBytes, kColorBlockBytes, true, ColorBlockConvert);
}

int ParamColorCompute(ObjectRecord* image, ObjectRecord* const* parents) {
    int count = 0;
    ObjParents(image, &count);
    int bytes = 0;
    const auto* block = static_cast<const uint8_t*>(ObjParamBytes(image, &bytes));
    // Parent 0 is the pre-image and the others are the values. Exactly 1 or 3 are accepted, and
    // that test comes before the loop, so the array of three cannot be overrun.
    const int values = count - 1;
    double v[3] = {};
    bool usable = block && bytes >= int(kColorBlockBytes) && (values == 1 || values == 3) &&
                  KindSlotRoutine(image->kind, KindSlotTransform);
    for (int i = 0; usable && i < values; ++i)
        usable = XformUsableValue(parents[i + 1], &v[i]);
    if (!usable) {
        image->exists = 0;
        return 0;
    }
    uint32_t mode;
    double low, high;
    // The doubles start at byte 4, where a double need not be aligned, so the fields are copied
    // out rather than read through a structure.
    std::memcpy(&mode, block, 4);
    std::memcpy(&low, block + 4, 8);
    std::memcpy(&high, block + 12, 8);
    // The lowest four bits of the mode choose the repeat and the next four the colour mode: 0x31
    // means repeat 1 and colour mode 3.
    const int repeat = int(mode & 0xF), colourMode = int((mode >> 4) & 0xF);
    uint8_t rgb[3];
    bool coloured = false;
    if (values == 1) {
        ColorFromSpectrum(v[0], low, high, repeat, colourMode == 1, rgb);
        coloured = true;
    } else if (values == 3) {
        // The last value drives red or hue.
        ColorFromThreeParams(v[2], v[1], v[0], low, high, repeat, colourMode == 3, rgb);
        coloured = true;
    }
    if (coloured) PortColorFromBytes(&image->colour, rgb);
    // The image has the geometry of its pre-image unchanged; only the colour set above is its own.
    // XformCopy does not look at its parameters, so there are none to pass.
    KindTransform(parents[0], image, image->kind, nullptr, XformCopy);
    return 0;
}

// ---- registration ---------------------------------------------------------------------------

void XformRegister() {
    ProductionRoutines image;
    image.compute = XformApply;
    ProductionRoutines withBlock = image;
    withBlock.paramTransfer = XformRecordIO;
    // The loop relies on the transformation productions being numbered without a gap from
    // ProdTranslateByVector to ProdReflect. Rows whose parameter form is ParamXformRecord also get
    // the block routine, and the others are computed from their parents alone.
    for (int row = ProdTranslateByVector; row <= ProdReflect; ++row)
        ProductionRegister(row,
                           ProductionTable[row].paramForm == ParamXformRecord ? withBlock : image);
    ProductionRoutines colour;
    colour.compute = ParamColorCompute;
    colour.paramTransfer = ParamColorParamTransfer;
    ProductionRegister(ProdParamColor, colour);
}
