#include "engine/core/object_chunks.h"

#include "engine/core/byte_order.h"
#include "engine/core/core_hooks.h"
#include "engine/core/font_file.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"

#include <cstring>

namespace {

// The expression kind of a calculation made from a point of an older tool.
constexpr int kExprKindConvertedPoint = 4;

// ---- ordinal tables ---------------------------------------------------------------------------

// Writing: open addressing from object to final ordinal.
struct OrdinalSlot {
    const ObjectRecord* object;
    uint32_t ordinal;
};
OrdinalSlot* gWriteSlots = nullptr;
uint32_t gWriteMask = 0;

// Reading: ordinal to object.
ObjectRecord** gReadTable = nullptr;
uint32_t gReadCount = 0;

uint32_t HashPointer(const void* p) {
    uint64_t v = reinterpret_cast<uintptr_t>(p);
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return uint32_t(v);
}

OrdinalSlot* FindSlot(const ObjectRecord* object) {
    if (!gWriteSlots) return nullptr;
    for (uint32_t i = HashPointer(object) & gWriteMask;; i = (i + 1) & gWriteMask) {
        if (gWriteSlots[i].object == object || !gWriteSlots[i].object) return &gWriteSlots[i];
    }
}

bool HasSlot(int kind, KindSlot slot) {
    return KindIsValid(kind) && (KindTable[kind].routines & slot) != 0;
}

bool Handheld(const StreamVersionInfo* v) { return v->sectionVersion == 1; }

// Reads the next chunk whole into the scratch buffer, with its tag checked.
int ReadTagged(StreamHandle s, uint32_t tag, const uint8_t** data, uint32_t* length) {
    uint32_t got = 0;
    int st = StreamReadChunk(s, &got, length, data);
    if (st) return st;
    return got == tag ? StatusOk : StatusDamaged;
}

void FreeLabelText(LabelRecord* label) {
    if (label->length > 0) MemFree(label->text);
    label->length = 0;
    std::memset(label->inlineText, 0, sizeof label->inlineText);
}

// ---- writing ----------------------------------------------------------------------------------

// The object header record (chunk 2000): written from the object, read into a spec.
int ObjectHeaderSerialize(StreamHandle s, const ObjectRecord* o, const StreamVersionInfo* v) {
    int status = StatusOk;
    int production = ProductionToCode(o->production);
    int type = TypeToCode(o->type);
    int kind = KindToCode(o->kind);
    if (production < 0 || type < 0 || kind < 0) return StatusCannotWrite;
    int32_t hidden = o->hidden;
    int32_t lineStyle = o->lineStyle;
    bool handheld = Handheld(v);
    if (handheld) {
        if (production > 74 || type > 63 || kind > 11) return StatusCannotWrite;
        if (lineStyle > 2 || lineStyle < 0) {
            lineStyle = 1;
            StatusRaise(status, StatusValuesClamped);
        }
        if (hidden > 4 || hidden < 0) {
            hidden = 1;
            StatusRaise(status, StatusValuesClamped);
        }
    }
    uint8_t b[kObjHeaderBytes] = {};
    LePutU16(b, uint32_t(production));
    LePutU16(b + 2, uint32_t(hidden));
    LePutU16(b + 4, uint32_t(o->trace));
    LePutU16(b + 6, uint32_t(kind));
    LePutU16(b + 8, uint32_t(type));
    LePutU16(b + 10, uint32_t(lineStyle));
    if (v->sectionVersion > 1) PortColorToBytes(b + 12, o->colour);
    uint32_t n = handheld ? kObjHeaderHandheldBytes : kObjHeaderBytes;
    StatusRaise(status, StreamWriteChunk(s, n, ObjTagHeader, b));
    return status;
}

int DocWriteParentIds(StreamHandle s, const ObjectRecord* o, const StreamVersionInfo* v) {
    int count = 0;
    ObjectRecord* const* parents = ObjParents(o, &count);
    DocIdList list{const_cast<ObjectRecord**>(parents), uint32_t(count)};
    return DocChunkTwoPass(ObjIdListSerialize, FieldItemPointer, reinterpret_cast<uintptr_t>(&list),
                           s, ObjTagParents, v);
}

// Gives kind data back that no object took: the kind's init routine releases what it holds,
// and the block is the reader's.
void ReleaseKindData(int kind, void* data) {
    if (!data) return;
    if (KindSlotRoutine(kind, KindSlotInit)) KindInit(nullptr, kind, data);
    MemFree(data);
}

ObjectRecord* SourceObject(StreamField* f) {
    return static_cast<ObjectRecord*>(StreamFieldItemAddress(&f->source, 0));
}

// Production routines move an object's parameter block: their record side is a ParamBlock,
// never the object itself, which they get beside it.

// Writing and measuring: the object's parameter list seen as a block, with its production and
// first parent's type.
int ProductionDataWrite(StreamField* f) {
    ObjectRecord* o = SourceObject(f);
    if (!ProductionIsValid(o->production)) return StatusCannotWrite;
    const ProductionDef& p = ProductionTable[o->production];
    if (p.paramForm == ParamNone || !p.fn.paramTransfer) return StatusCannotWrite;
    int have = 0;
    const void* bytes = ObjParamBytes(o, &have);
    if (!bytes) return StatusPlatformFailure;
    ParamBlock pb{};
    pb.production = o->production;
    ObjectRecord* first = ObjParent(o, 0);
    pb.type = first ? first->type : 0;
    pb.items = const_cast<uint32_t*>(static_cast<const uint32_t*>(bytes));
    pb.count = uint32_t(have) / 4;
    StreamField g = *f;
    g.source.itemKind = FieldItemPointer;
    g.source.item = reinterpret_cast<uintptr_t>(&pb);
    int st = p.fn.paramTransfer(&g, o);
    f->destination = g.destination;
    return st;
}

// Reading: the destination's item is a scratch object whose parameter list the block fills.
int ProductionDataRead(StreamField* f) {
    auto* scratch = static_cast<ObjectRecord*>(StreamFieldItemAddress(&f->destination, 0));
    if (f->source.length < 2) return StatusDamaged;
    const uint8_t* w = f->source.cursor;
    int code = Handheld(&f->source.version) ? int(int8_t(w[0])) : int(LeGetU16(w));
    int row = ProductionFromCode(code);
    if (!ProductionIsValid(row)) return StatusObjectsSkipped;
    const ProductionDef& p = ProductionTable[row];
    if (p.paramForm == ParamNone || !p.fn.paramTransfer) return StatusObjectsSkipped;
    scratch->production = row;
    ParamBlock pb{};
    StreamField g = *f;
    g.destination.itemKind = FieldItemPointer;
    g.destination.item = reinterpret_cast<uintptr_t>(&pb);
    int st = p.fn.paramTransfer(&g, scratch);
    f->source = g.source;
    if (StatusIsFatal(st) || st == StatusObjectsSkipped || st == StatusCannotWrite) {
        MemFree(pb.items);
        // A block that nothing here can read leaves the object unrecognised.
        return st == StatusCannotWrite ? StatusObjectsSkipped : st;
    }
    uint32_t bytes = pb.count * 4;
    uint32_t slots = (bytes + kPtrSlot - 1) / kPtrSlot;
    PtrList list = 0;
    if (!slots || !PtrListNew(int(slots), int(slots), &list)) {
        MemFree(pb.items);
        return slots ? StatusNoMemory : StatusDamaged;
    }
    void** items = PtrListItems(list);
    std::memset(items, 0, slots * kPtrSlot);
    if (pb.items) std::memcpy(items, pb.items, bytes);
    MemFree(pb.items);
    PtrListFree(&scratch->params);
    scratch->params = list;
    return st;
}

// The serializer of chunk 2003.
int ProductionDataSerialize(StreamField* f) {
    return f->source.form == FieldFormFile ? ProductionDataRead(f) : ProductionDataWrite(f);
}

} // namespace

int DocKindRecordToNative(ObjectRecord* o, int (*fn)(StreamField* field),
                          const StreamVersionInfo& v, int* measured, uint8_t** native,
                          uint32_t* length) {
    *native = nullptr;
    *length = 0;
    StreamField f{};
    f.mode = FieldMeasure;
    f.source.form = FieldFormRecord;
    f.source.itemKind = FieldItemOffset;
    f.source.item = reinterpret_cast<uintptr_t>(o);
    f.destination.form = FieldFormNative;
    f.destination.length = -1;
    f.destination.version = v;
    const int st = fn(&f);
    *measured = st;
    if (StatusIsFatal(st) || f.destination.length < 0) return st ? st : StatusPlatformFailure;
    const uint32_t n = uint32_t(f.destination.length);
    auto* block = static_cast<uint8_t*>(MemAlloc(n ? n : 1, MemZero));
    if (!block) return StatusNoMemory;
    f.mode = FieldTransfer;
    f.advance = 1;
    f.destination.cursor = block;
    *native = block;
    *length = n;
    return fn(&f);
}

namespace {

// The kind record: the object into its native image, then the image into its file form.
int DocWriteKindChunk(StreamHandle s, ObjectRecord* o, const StreamVersionInfo* v) {
    KindFieldFn fn = o->kind <= KindDataTable ? KindTable[o->kind].fn.record : nullptr;
    if (!fn) return StatusCannotWrite;
    int status = StatusOk;
    int measured = StatusOk;
    uint8_t* native = nullptr;
    uint32_t nativeLength = 0;
    int st = DocKindRecordToNative(o, fn, *v, &measured, &native, &nativeLength);
    if (!native) return st;
    if (measured) { // a record that measures with a notice is not written
        MemFree(native);
        return measured;
    }
    if (!StatusIsFatal(st) && st != StatusCannotWrite) {
        StatusRaise(status, st);
        StreamField g{};
        g.mode = FieldMeasure;
        g.source.form = FieldFormNative;
        g.source.cursor = native;
        g.source.length = int32_t(nativeLength);
        g.destination.form = FieldFormFile;
        g.destination.length = -1;
        g.destination.version = *v;
        st = fn(&g);
        if (!st && g.destination.length >= 0) {
            uint32_t fileLength = uint32_t(g.destination.length);
            auto* file = static_cast<uint8_t*>(MemAlloc(fileLength ? fileLength : 1, MemZero));
            if (!file) {
                st = StatusNoMemory;
            } else {
                g.mode = FieldTransfer;
                g.advance = 1;
                g.destination.cursor = file;
                st = fn(&g);
                if (!StatusIsFatal(st) && st != StatusCannotWrite) {
                    StatusRaise(status, st);
                    st =
                        StreamWriteChunk(s, fileLength, ObjTagRecordBase + uint32_t(o->kind), file);
                }
                MemFree(file);
            }
        } else if (!st) {
            st = StatusPlatformFailure;
        }
    }
    MemFree(native);
    StatusRaise(status, st);
    return status;
}

int WriteObjectChunks(StreamHandle s, ObjectRecord* o, const StreamVersionInfo* v,
                      uint16_t styleIndex) {
    int status = ObjectHeaderSerialize(s, o, v);
    if (StatusIsFatal(status) || status == StatusCannotWrite) return status;
    if (o->parents && StatusRaise(status, DocWriteParentIds(s, o, v))) return status;
    if (status == StatusCannotWrite) return status;
    if (o->params) {
        StatusRaise(status, DocChunkObjectRecord(ProductionDataSerialize, o, s, ObjTagParams, v));
        if (StatusIsFatal(status) || status == StatusCannotWrite) return status;
    }
    if (HasSlot(o->kind, KindSlotRecord)) {
        StatusRaise(status, DocWriteKindChunk(s, o, v));
        if (StatusIsFatal(status) || status == StatusCannotWrite) return status;
    }
    if (o->label.level >= 3) {
        StatusRaise(status, ObjLabelWrite(s, &o->label, Handheld(v)));
        if (StatusIsFatal(status) || status == StatusCannotWrite) return status;
    }
    if (ObjTextStyleWanted(o)) {
        int st = v->sectionVersion >= 3 ? FontTableWriteStyleRef(s, styleIndex)
                                        : FontTableWriteStyle(s, styleIndex);
        if (StatusRaise(status, st)) return status;
    }
    if (o->production == ProdIndependent && HasSlot(o->kind, KindSlotState)) {
        KindFieldFn fn = KindTable[o->kind].fn.state;
        if (!fn) return StatusCannotWrite;
        StatusRaise(status, DocChunkObjectRecord(fn, o, s, ObjTagStateBase + uint32_t(o->kind), v));
        if (StatusIsFatal(status) || status == StatusCannotWrite) return status;
    }
    if (v->sectionVersion > 1) {
        if (o->kind == KindPicture && StatusRaise(status, PortWritePictureChunk(s, o)))
            return status;
        if (!o->arrowSelectable &&
            StatusRaise(status, StreamWriteChunk(s, 0, ObjTagNotArrowSelectable, nullptr)))
            return status;
        StatusRaise(status, StreamWriteChunk(s, 0, ObjTagEnd, nullptr));
    }
    return status;
}

// ---- reading ----------------------------------------------------------------------------------

// The routines that building and freeing an object run.
bool KindReady(int kind) {
    for (KindSlot slot : {KindSlotInit, KindSlotDestroy})
        if ((KindTable[kind].routines & slot) && !KindSlotRoutine(kind, slot)) return false;
    return true;
}

bool ProductionReady(int row) {
    const ProductionDef& p = ProductionTable[row];
    if (!p.fn.compute) return false;
    if (p.signature == ProdSignatureByRoutine && !p.fn.parentType) return false;
    return true;
}

int ObjectHeaderSerialize(StreamHandle s, const StreamVersionInfo* v, ObjectSpec* spec) {
    const uint8_t* d;
    uint32_t n;
    int st = ReadTagged(s, ObjTagHeader, &d, &n);
    if (st) return st;
    if (n < kObjHeaderHandheldBytes) return StatusDamaged;
    int status = n > kObjHeaderBytes ? StatusDataLonger : StatusOk;
    int production = ProductionFromCode(LeGetU16(d));
    int hidden = LeGetU16(d + 2);
    int trace = LeGetU16(d + 4);
    int kind = KindFromCode(LeGetU16(d + 6));
    int type = TypeFromCode(LeGetU16(d + 8));
    int lineStyle = LeGetU16(d + 10);
    if (type == TypeOfFirstParent && ProductionIsValid(production)) {
        int t = ProductionTable[production].type;
        if (t >= 0 && t < 68) type = t;
    }
    if (production == ProdUnknown || type == TypeOfFirstParent || kind == KindUnknown ||
        !ProductionIsValid(production) || !KindIsValid(kind) || !TypeIsValid(type))
        return StatusObjectsSkipped;
    // Objects of kinds or productions whose module is not part of this program yet cannot be
    // built: they are not recognised.
    if (!KindReady(kind) || !ProductionReady(production)) return StatusObjectsSkipped;
    if (hidden >= 5) {
        hidden = ObjHiddenByUser;
        StatusRaise(status, StatusDataLonger);
    }
    if (lineStyle >= 3) {
        lineStyle = 1;
        StatusRaise(status, StatusDataLonger);
    }
    uint32_t colour;
    // A header without colour bytes (the handheld form, or a short one) takes the default.
    if (v->sectionVersion == 1 || n < 15) {
        SketchRecord* sketch = CurrentSketch;
        colour = sketch ? sketch->colors[KindTable[kind].colourIndex % 12] : 0;
    } else {
        PortColorFromBytes(&colour, d + 12);
    }
    *spec = ObjectSpec{production, trace, hidden, kind, lineStyle, type, colour};
    return status;
}

// 2002 (parents) or 2003 (parameter data).
int DocReadIdChunk(StreamHandle s, const StreamVersionInfo* v, uint32_t tag, PtrList* list,
                   const ObjectSpec& spec, bool parents) {
    *list = 0;
    if (StreamPeekChunkTag(s) != tag) {
        int e = StreamGetError(s);
        return e ? e : StatusDamaged;
    }
    uint32_t length = StreamPeekWord(s);
    if (length == 0 || length % 4 != 0 || length >= kObjIdChunkLimit) return StatusDamaged;
    if (parents) {
        uint32_t entries = length / 4 - 1;
        if (entries == 0) {
            const uint8_t* d;
            uint32_t n;
            int st = ReadTagged(s, tag, &d, &n);
            return st ? st : LeGetU32(d) ? StatusDamaged : StatusOk;
        }
        if (!PtrListNew(int(entries > 0xFFFF ? 0xFFFF : entries), 0, list)) return StatusNoMemory;
        if (entries > 0xFFFF) {
            PtrListFree(list);
            return StatusDamaged;
        }
        PtrListSetCount(*list, int(entries));
        DocIdList ids{reinterpret_cast<ObjectRecord**>(PtrListItems(*list)), entries};
        std::memset(ids.objects, 0, entries * sizeof(ObjectRecord*));
        int st = DocReadChunkInto(ObjIdListSerialize, FieldItemPointer,
                                  reinterpret_cast<uintptr_t>(&ids), s, tag, 0, v);
        if (StatusIsFatal(st) || st == StatusObjectsSkipped) {
            PtrListFree(list);
            return st;
        }
        // The stored count may be below the room the chunk has.
        PtrListSetCount(*list, int(ids.count));
        return st;
    }
    // The scratch object takes the parameter list; its other fields are the header's.
    alignas(ObjectRecord) uint8_t storage[sizeof(ObjectRecord)] = {};
    auto* scratch = reinterpret_cast<ObjectRecord*>(storage);
    scratch->production = spec.production;
    scratch->kind = spec.kind;
    scratch->type = spec.type;
    int st = DocReadChunkInto(ProductionDataSerialize, FieldItemPointer,
                              reinterpret_cast<uintptr_t>(scratch), s, tag, 0, v);
    if (StatusIsFatal(st) || st == StatusObjectsSkipped) {
        PtrListFree(&scratch->params);
        return st;
    }
    *list = scratch->params;
    return st;
}

// Parents each production is built from: {count, exact}; a count that is not exact is the
// least. Fixed lists come from the production signatures; the least counts of the repeating
// signatures from the constructions (two ends of a segment, three points of an arc, a locus's
// traced object, path, driver and the traced object again at the end of its chain, ...).
struct ParentCount {
    int8_t count;
    int8_t exact;
};
// clang-format off
constexpr ParentCount kParentCounts[ProdCount] = {
    {0, 0}, {1, 1}, {2, 0}, {2, 0}, {2, 1}, {2, 1}, {2, 1}, {3, 0}, // 0
    {3, 0}, {2, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {1, 1}, // 8
    {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 0}, {2, 0}, // 16
    {2, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 0}, {5, 1}, {3, 1}, {2, 0}, // 24
    {2, 0}, {3, 1}, {2, 0}, {4, 1}, {2, 0}, {3, 1}, {2, 1}, {4, 0}, // 32
    {1, 1}, {2, 0}, {2, 1}, {1, 1}, {1, 1}, {3, 0}, {1, 1}, {1, 0}, // 40
    {1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 0}, {2, 1}, {2, 1}, {2, 1}, // 48
    {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 1}, // 56
    {1, 1}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 1}, {2, 1}, {1, 1}, // 64
    {1, 1}, {3, 1}, {3, 1}, {1, 0}, {2, 1}, {1, 0}, {2, 1}, {2, 0}, // 72
    {1, 0}, {3, 1}, {3, 0}, {3, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 0}, // 80
    {3, 1}, {2, 1}, {2, 1}, {1, 0}, {1, 0}, // 88
};
// clang-format on

} // namespace

// Parents read from a file must be what the production is built from: compute routines rely on
// their count and types.
bool ObjParentsFitProduction(int production, PtrList parents) {
    int count = 0;
    ObjectRecord* const* items =
        parents ? reinterpret_cast<ObjectRecord* const*>(PtrListItemsCount(parents, &count))
                : nullptr;
    const ParentCount& want = kParentCounts[production];
    if (count < want.count || (want.exact && count != want.count) || count == 0) return false;
    if (ProductionTable[production].signature == ProdSignatureByRoutine) return true;
    for (int i = 0; i < count; ++i) {
        int type = items[i]->type;
        int expected = ProductionExpectedParentType(production, nullptr, count, i, type);
        if (expected < 0 || !TypeIsA(type, expected)) return false;
    }
    return true;
}

bool ObjConstructionReadable(int production, int kind, PtrList parents) {
    if (!ProductionIsValid(production) || !KindIsValid(kind)) return false;
    int count = 0;
    void** items = parents ? PtrListItemsCount(parents, &count) : nullptr;
    if (production == ProdIndependent ? count != 0 : !ObjParentsFitProduction(production, parents))
        return false;
    // The kind data is read for the stored kind; creation hands it to the kind the production
    // makes, which must be the same one.
    const int firstKind = count > 0 ? static_cast<ObjectRecord*>(items[0])->kind : -1;
    const int made = ProductionResultKind(production, kind, firstKind);
    return !KindIsValid(made) || made == kind;
}

namespace {

// The kind record: its file form into a native image, then the image into the kind data block
// that object creation hands to the kind's init routine.
int DocReadKindChunk(StreamHandle s, const StreamVersionInfo* v, int kind, uint32_t tag,
                     void** kindData) {
    KindFieldFn fn = KindTable[kind].fn.record;
    void* image = nullptr;
    uint32_t imageLength = 0;
    int status = DocReadChunkAlloc(fn, v, &image, s, tag, &imageLength);
    if (StatusIsFatal(status) || status == StatusObjectsSkipped) return status;
    StreamField f{};
    f.mode = FieldMeasure;
    f.source.form = FieldFormNative;
    f.source.cursor = static_cast<uint8_t*>(image);
    f.source.length = int32_t(imageLength);
    f.source.version = *v;
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = FieldItemPointer;
    f.destination.length = -1;
    int st = fn(&f);
    void* block = nullptr;
    if (!st && f.destination.length >= 0) {
        block = MemAlloc(f.destination.length ? uint32_t(f.destination.length) : 1, MemZero);
        if (!block) {
            st = StatusNoMemory;
        } else {
            f.mode = FieldTransfer;
            f.destination.item = reinterpret_cast<uintptr_t>(block);
            st = fn(&f);
        }
    } else if (!st) {
        st = StatusPlatformFailure;
    }
    MemFree(image);
    StatusRaise(status, st);
    if (StatusIsFatal(status) || status == StatusObjectsSkipped) {
        MemFree(block);
        return status;
    }
    *kindData = block;
    return status;
}

// The next chunk must be the kind record of the object's kind; another record is not
// recognised (9) and is passed over.
int DocReadKindChunkChecked(StreamHandle s, const StreamVersionInfo* v, int kind, void** kindData) {
    *kindData = nullptr;
    uint32_t tag = StreamPeekChunkTag(s);
    if (tag == 0) {
        int e = StreamGetError(s);
        return e ? e : StatusDamaged;
    }
    if (!KindTable[kind].fn.record || tag < ObjTagRecordBase ||
        KindFromCode(int(tag - ObjTagRecordBase)) != kind) {
        int st = StreamSkipChunks(s, 1, true);
        return st ? st : StatusObjectsSkipped;
    }
    return DocReadKindChunk(s, v, kind, tag, kindData);
}

int DocReadObjectTrailers(StreamHandle s, ObjectRecord* o, const StreamVersionInfo* v) {
    if (v->sectionVersion < 2) return StatusOk;
    int status = StatusOk;
    for (;;) {
        uint32_t tag = StreamPeekChunkTag(s);
        if (tag < ObjTagPicture) break;
        if (tag <= ObjTagPictureLast && o->kind == KindPicture) {
            uint32_t at = 0;
            if (StatusRaise(status, StreamTell(s, &at))) break;
            PortPictureReadContext context{s, at, o};
            if (StatusRaise(status, PortReadPictureChunk(&context))) break;
            continue;
        }
        if (tag == ObjTagNotArrowSelectable) {
            o->arrowSelectable = 0;
        } else if (tag < 9000) {
            // Picture chunks of other kinds, and tags this reader does not know.
            StatusRaise(status, StatusDataLonger);
        }
        if (StatusRaise(status, StreamSkipChunks(s, 1, true))) break;
    }
    return status;
}

int ReadStyle(StreamHandle s, ObjectRecord* o, const StreamVersionInfo* v, bool* applied) {
    uint32_t tag = StreamPeekChunkTag(s);
    if (tag != ObjTagOldStyle && tag != ObjTagStyleRef) return StatusOk;
    int16_t style[kFontStyleFields] = {};
    int st = tag == ObjTagOldStyle ? FontTableReadStyle(s, v, style)
                                   : FontTableReadStyleRef(s, v, style);
    if (StatusIsFatal(st) || st == StatusObjectsSkipped) return st;
    ObjApplyTextStyle(o, style);
    *applied = true;
    return st;
}

} // namespace

// ---- ordinals -------------------------------------------------------------------------------

int DocOrdinalsBeginWrite(uint32_t count) {
    DocOrdinalsEnd();
    uint64_t capacity = 16;
    while (capacity < uint64_t(count) * 2)
        capacity <<= 1;
    if (capacity * sizeof(OrdinalSlot) > 0xFFFFFFFFu) return StatusNoMemory;
    gWriteSlots = static_cast<OrdinalSlot*>(MemAlloc(capacity * sizeof(OrdinalSlot), MemZero));
    if (!gWriteSlots) return StatusNoMemory;
    gWriteMask = uint32_t(capacity - 1);
    return StatusOk;
}

void DocOrdinalSet(const ObjectRecord* object, uint32_t ordinal) {
    OrdinalSlot* slot = FindSlot(object);
    if (!slot) return;
    slot->object = object;
    slot->ordinal = ordinal;
}

uint32_t DocObjectOrdinal(const ObjectRecord* object) {
    if (!object) return 0;
    OrdinalSlot* slot = FindSlot(object);
    return slot && slot->object ? slot->ordinal : 0;
}

int DocOrdinalsBeginRead(uint32_t count) {
    DocOrdinalsEnd();
    uint64_t bytes = (uint64_t(count) + 1) * sizeof(ObjectRecord*);
    if (bytes > 0x7FFFFFFFu) return StatusNoMemory;
    gReadTable = static_cast<ObjectRecord**>(MemAlloc(size_t(bytes), MemZero));
    if (!gReadTable) return StatusNoMemory;
    gReadCount = count;
    return StatusOk;
}

void DocOrdinalEnter(uint32_t ordinal, ObjectRecord* object) {
    if (gReadTable && ordinal >= 1 && ordinal <= gReadCount) gReadTable[ordinal] = object;
}

ObjectRecord* DocObjectAt(uint32_t ordinal, int* status) {
    if (!gReadTable || ordinal < 1 || ordinal > gReadCount) {
        *status = StatusDamaged;
        return nullptr;
    }
    ObjectRecord* o = gReadTable[ordinal];
    *status = o ? StatusOk : StatusObjectsSkipped;
    return o;
}

uint32_t DocOrdinalCount() { return gReadCount; }

void DocOrdinalsEnd() {
    MemFree(gWriteSlots);
    gWriteSlots = nullptr;
    gWriteMask = 0;
    MemFree(gReadTable);
    gReadTable = nullptr;
    gReadCount = 0;
}

// ---- labels -----------------------------------------------------------------------------------

int ObjLabelWrite(StreamHandle s, const LabelRecord* label, bool handheld) {
    int n = LabelRecordSize(label);
    auto* b = static_cast<uint8_t*>(MemAlloc(size_t(n), MemZero));
    if (!b) return StatusNoMemory;
    int st = LabelRecordWrite(label, b, n, handheld);
    if (!st) st = StreamWriteChunk(s, uint32_t(n), ObjTagLabel, b);
    MemFree(b);
    return st;
}

int ObjLabelRead(StreamHandle s, LabelRecord* label) {
    const uint8_t* d;
    uint32_t n;
    int st = ReadTagged(s, ObjTagLabel, &d, &n);
    if (st) return st;
    std::memset(label, 0, sizeof *label);
    return LabelRecordRead(label, d, int(n > 0x7FFFFFFF ? 0x7FFFFFFF : n));
}

// ---- one object -------------------------------------------------------------------------------

bool ObjTextStyleWanted(const ObjectRecord* o) {
    // A label is stored with its style only when the label itself is (level 3 and above).
    if (!KindIsValid(o->kind)) return false;
    const int textClass = KindTable[o->kind].textClass;
    return textClass == 0 ? o->label.level >= 3 : textClass < 5;
}

const int16_t* ObjStoredTextStyle(ObjectRecord* o) {
    // What a text-bearing kind draws in is its text part's style; that is what files keep.
    const TextKindInterface* iface = KindTextInterfaceOf(o->kind);
    const int16_t* style = iface && iface->styleAddress ? iface->styleAddress(o) : nullptr;
    return style ? style : ObjTextStyle(o);
}

void ObjApplyTextStyle(ObjectRecord* o, const int16_t* style) {
    // A text-bearing kind draws its tree in the style its text part holds: the stored style
    // must reach it, or the text keeps the style the reading program would give a new one.
    const TextKindInterface* iface = KindTextInterfaceOf(o->kind);
    if (iface && iface->setStyle)
        iface->setStyle(o, style);
    else
        ObjSetTextStyle(o, style);
    ObjAdjustTextStyle(o, KindTable[o->kind].textClass);
}

namespace {

// What can be told before anything is written: an object that this form cannot hold is then
// left out without writing and taking back chunks (a stream cannot be shortened, so chunks
// taken back at the very end would stay behind as stale bytes).
bool Storable(const ObjectRecord* o, const StreamVersionInfo* v) {
    int production = ProductionToCode(o->production);
    int type = TypeToCode(o->type);
    int kind = KindToCode(o->kind);
    if (production < 0 || type < 0 || kind < 0) return false;
    if (o->kind == KindPicture && v->sectionVersion < 2) return false;
    if (Handheld(v) && (production > 74 || type > 63 || kind > 11 || o->label.level > 8))
        return false;
    int count = 0;
    ObjectRecord* const* parents = ObjParents(o, &count);
    for (int i = 0; i < count; ++i)
        if (!DocObjectOrdinal(parents[i])) return false;
    if (o->params) {
        const ProductionDef& p = ProductionTable[o->production];
        if (p.paramForm == ParamNone || !p.fn.paramTransfer) return false;
    }
    if (HasSlot(o->kind, KindSlotRecord) && !KindTable[o->kind].fn.record) return false;
    if (o->production == ProdIndependent && HasSlot(o->kind, KindSlotState) &&
        !KindTable[o->kind].fn.state)
        return false;
    return true;
}

} // namespace

int DocWriteObject(StreamHandle s, ObjectRecord* o, int /*pageFlag*/, const StreamVersionInfo* v,
                   uint16_t styleIndex) {
    // What the reader would refuse makes the whole stream unreadable: better no save than a
    // document that never opens again.
    if (!ObjConstructionReadable(o->production, o->kind, o->parents)) return StatusNotReadable;
    if (!Storable(o, v)) return StatusCannotWrite;
    uint32_t start = 0;
    int st = StreamTell(s, &start);
    if (st) return st;
    int status = WriteObjectChunks(s, o, v, styleIndex);
    if (status == StatusCannotWrite) {
        int back = StreamSeek(s, int32_t(start), 0);
        return back ? back : StatusCannotWrite;
    }
    return status;
}

int DocSkipObject(StreamHandle s, const StreamVersionInfo* v) {
    for (;;) {
        uint32_t tag = StreamPeekChunkTag(s);
        if (tag == 0) {
            int e = StreamGetError(s);
            return e ? e : StatusDamaged;
        }
        if (v->sectionVersion == 1 &&
            (tag >= 8000 || tag == 1001 || tag == 1003 || tag == ObjTagHeader))
            return StatusOk;
        int st = StreamSkipChunks(s, 1, true);
        if (st) return st;
        if (v->sectionVersion != 1 && tag == ObjTagEnd) return StatusOk;
    }
}

int DocReadObject(StreamHandle s, uint32_t ordinal, const StreamVersionInfo* v) {
    uint32_t tag = StreamPeekChunkTag(s);
    if (tag != ObjTagHeader) {
        int e = StreamGetError(s);
        return e ? e : StatusDamaged;
    }
    ObjectSpec spec{};
    int status = ObjectHeaderSerialize(s, v, &spec);
    // A short header (3) only lacks the colour, which has its default.
    if (status == StatusChunkShort) status = StatusOk;
    if (StatusIsFatal(status)) return status;
    if (status == StatusObjectsSkipped) {
        int st = DocSkipObject(s, v);
        return st ? st : StatusObjectsSkipped;
    }
    PtrList parents = 0, params = 0;
    void* kindData = nullptr;
    LabelRecord label{};
    bool haveLabel = false;
    bool shortParams = false; // production data missing values that now have their defaults
    auto skip = [&](int st) {
        PtrListFree(&parents);
        PtrListFree(&params);
        if (haveLabel) FreeLabelText(&label);
        ReleaseKindData(spec.kind, kindData);
        if (StatusIsFatal(st)) return st;
        int sk = DocSkipObject(s, v);
        return sk ? sk : StatusObjectsSkipped;
    };

    if (spec.production != ProdIndependent) {
        int st = DocReadIdChunk(s, v, ObjTagParents, &parents, spec, true);
        if (StatusRaise(status, st) || st == StatusObjectsSkipped) return skip(st);
    }
    if (!ObjConstructionReadable(spec.production, spec.kind, parents)) return skip(StatusDamaged);
    if (spec.production != ProdIndependent && StreamPeekChunkTag(s) == ObjTagParams) {
        int st = DocReadIdChunk(s, v, ObjTagParams, &params, spec, false);
        if (StatusRaise(status, st) || st == StatusObjectsSkipped) return skip(st);
        shortParams = st == StatusChunkShort;
    }
    if (HasSlot(spec.kind, KindSlotRecord)) {
        int st = DocReadKindChunkChecked(s, v, spec.kind, &kindData);
        if (StatusRaise(status, st) || st == StatusObjectsSkipped) return skip(st);
    }
    // Tools of version 4 kept a free numeric value as a point: it is a calculation with an
    // empty expression, and the point's state that follows is dropped.
    bool pointToCalc = v->sectionKind == SectionTool &&
                       (v->sectionVersion == 4 || v->docVersion == 4) &&
                       spec.production == ProdIndependent && spec.kind == KindPoint &&
                       TypeIsA(spec.type, TypeMeasure);
    if (pointToCalc) {
        ReleaseKindData(spec.kind, kindData);
        kindData = nullptr;
        auto init = CoreHooksTable.calcInitExpression;
        if (!init) return skip(StatusObjectsSkipped);
        if (init(kExprKindConvertedPoint, &kindData)) return skip(StatusNoMemory);
        spec.kind = KindCalc;
    }
    if (StreamPeekChunkTag(s) == ObjTagLabel) {
        int st = ObjLabelRead(s, &label);
        haveLabel = !StatusIsFatal(st) && st != StatusObjectsSkipped;
        if (StatusRaise(status, st) || st == StatusObjectsSkipped) return skip(st);
    }
    // A shorter record somewhere (3) counts as read; anything else that is not a notice of
    // extra data stops the object.
    if (status == StatusChunkShort) status = StatusOk;
    if (status != StatusOk && status != StatusDataLonger) return skip(status);

    int16_t result = 0;
    ObjectRecord* o =
        ObjCreateFull(spec, kindData, parents, params, haveLabel ? &label : nullptr, &result, 0);
    // Creation took the lists, the label's text and what the kind data held in every outcome;
    // the block itself is the reader's.
    MemFree(kindData);
    parents = params = 0;
    kindData = nullptr;
    haveLabel = false;
    // A kind that refuses its record was given damaged data.
    if (!o) return result == ObjResultInitRefused ? StatusDamaged : StatusNoMemory;
    o->colour = spec.colour;
    // The object is kept; the document says that some of its values were not there.
    if (shortParams) StatusRaise(status, StatusChunkShort);

    auto fail = [&](int st) {
        ObjDestroy(o, 1, 1);
        if (StatusIsFatal(st)) return st;
        int sk = DocSkipObject(s, v);
        return sk ? sk : StatusObjectsSkipped;
    };
    if (StatusRaise(status, DocReadObjectTrailers(s, o, v))) return fail(status);
    bool styled = false;
    int st = ReadStyle(s, o, v, &styled);
    if (StatusRaise(status, st) || st == StatusObjectsSkipped) return fail(st);
    if (StatusRaise(status, DocReadObjectTrailers(s, o, v))) return fail(status);

    if (pointToCalc) {
        const uint8_t* d;
        uint32_t n, t;
        st = StreamReadChunk(s, &t, &n, &d);
        if (st) return fail(st == StatusEndOfData ? st : StatusDamaged);
    } else if (spec.production == ProdIndependent && HasSlot(spec.kind, KindSlotState)) {
        KindFieldFn fn = KindTable[spec.kind].fn.state;
        uint32_t next = StreamPeekChunkTag(s);
        if (!fn || (next != ObjTagStateBase + uint32_t(spec.kind) && next != ObjTagStateAny)) {
            if (next == 0 && StreamGetError(s)) return fail(StreamGetError(s));
            return fail(StatusObjectsSkipped);
        }
        st = DocReadChunkInto(fn, FieldItemOffset, reinterpret_cast<uintptr_t>(o), s, next, 0, v);
        if (st == StatusChunkShort) st = StatusDamaged;
        if (StatusRaise(status, st) || st == StatusObjectsSkipped) return fail(st);
        o->exists = 1;
    }
    if (StatusRaise(status, DocReadObjectTrailers(s, o, v))) return fail(status);

    int textClass = KindTable[o->kind].textClass;
    if (styled && textClass < 5) {
        ObjRelayoutText(o, 0);
        if (textClass == TextClassLabel) LabelLayout(o);
    }
    if (o->label.shown && !KindOwnLabel(o, o->kind)) o->label.shown = 0;
    if (v->sectionVersion > 1) {
        const uint8_t* d;
        uint32_t n;
        st = ReadTagged(s, ObjTagEnd, &d, &n);
        if (st) {
            ObjDestroy(o, 1, 1);
            return st == StatusEndOfData ? st : StatusDamaged;
        }
    }
    DocOrdinalEnter(ordinal, o);
    return status;
}

// ---- parameter lists ----------------------------------------------------------------------------

int ObjIdListSerialize(StreamField* f) {
    StreamFieldSide* src = &f->source;
    StreamFieldSide* dst = &f->destination;
    if (src->form == FieldFormFile) {
        auto* list = static_cast<DocIdList*>(StreamFieldItemAddress(dst, 0));
        int32_t n = src->length;
        if (n < 4) return StatusDamaged;
        uint32_t count = LeGetU32(src->cursor);
        if (count > uint32_t(n - 4) / 4) return StatusDamaged;
        int status = uint32_t(n) > 4 + 4 * count ? StatusDataLonger : StatusOk;
        if (f->mode == FieldMeasure) {
            dst->length = int32_t(count);
            return status;
        }
        if (count > list->count) return StatusDamaged;
        list->count = count;
        for (uint32_t i = 0; i < count; ++i) {
            int st = StatusOk;
            list->objects[i] = DocObjectAt(LeGetU32(src->cursor + 4 + 4 * i), &st);
            if (StatusRaise(status, st) || st == StatusObjectsSkipped) return st;
        }
        return status;
    }
    const auto* list = static_cast<const DocIdList*>(StreamFieldItemAddress(src, 0));
    if (f->mode == FieldMeasure) {
        dst->length = int32_t(4 + 4 * list->count);
        return StatusOk;
    }
    LePutU32(dst->cursor, list->count);
    for (uint32_t i = 0; i < list->count; ++i) {
        uint32_t ordinal = DocObjectOrdinal(list->objects[i]);
        if (ordinal == 0) return StatusCannotWrite;
        LePutU32(dst->cursor + 4 + 4 * i, ordinal);
    }
    return StatusOk;
}
