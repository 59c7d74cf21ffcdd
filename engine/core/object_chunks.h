#pragma once
// Object chunks of sketch streams: the run of chunks that stores one object (header, parents,
// parameter data, kind record, label, text style, geometry state, trailers, end) and the
// ordinal tables through which objects refer to each other inside one stream.
//
// Contracts with the kind and production modules:
// - A geometry-state routine (KindTable word 11) and a kind-record routine (word 15) see a
//   record side whose item is the object (item kind FieldItemOffset, base = the offset of the
//   bytes inside the object), as DocChunkObjectRecord and DocReadChunkInto hand them.
// - A production's parameter transfer (ProductionTable word 8) sees a record side whose item is
//   a ParamBlock (the object's parameter list when writing, a block to fill when reading, which
//   then becomes the new object's list), and gets the object beside it; when reading, that
//   object is a scratch record (production, kind and type set, no lists).
// - Object references inside kind records are stored as ordinals: DocObjectOrdinal while
//   writing, DocObjectAt while reading.
// - A slot that the kind or production has but nobody filled yet is treated as "cannot be
//   stored" (10) when writing and "not recognised" (9) when reading.
#include "engine/core/ptr_pool.h"
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"

#include <cstdint>

struct ObjectRecord;
struct LabelRecord;

enum ObjectChunkTag : uint32_t {
    ObjTagHeader = 2000,
    ObjTagParents = 2002,
    ObjTagParams = 2003,
    ObjTagLabel = 2005,
    ObjTagOldStyle = 2006,
    ObjTagEnd = 2007,
    ObjTagStyleRef = 2008,
    ObjTagStateAny = 2199,
    ObjTagStateBase = 2200,
    ObjTagRecordBase = 2300,
    ObjTagPicture = 8000,
    ObjTagPictureLast = 8002,
    ObjTagNotArrowSelectable = 9006,
};

constexpr uint32_t kObjHeaderBytes = 16;
constexpr uint32_t kObjHeaderHandheldBytes = 12;
// Bodies of parent and parameter chunks stay below this.
constexpr uint32_t kObjIdChunkLimit = 262144;

// ---- ordinals of the stream being written or read ---------------------------------------------

// Writing: a table for count objects, all at ordinal 0 until DocOrdinalSet. 0 or 100.
int DocOrdinalsBeginWrite(uint32_t count);
void DocOrdinalSet(const ObjectRecord* object, uint32_t ordinal);
// The final ordinal of an object written to the current stream; 0 when it was left out (or is
// not in the stream).
uint32_t DocObjectOrdinal(const ObjectRecord* object);
// Reading: a table of count + 1 entries (entry 0 unused). 0 or 100 (also when the size
// overflows).
int DocOrdinalsBeginRead(uint32_t count);
void DocOrdinalEnter(uint32_t ordinal, ObjectRecord* object);
// The object read at an ordinal: status 35 when the ordinal is 0 or outside the table, 9 when
// the object there was left out (or is not read yet).
ObjectRecord* DocObjectAt(uint32_t ordinal, int* status);
uint32_t DocOrdinalCount();
// Frees whichever table exists.
void DocOrdinalsEnd();

// ---- one object -------------------------------------------------------------------------------

// An object's kind record in its native image (version v), through the kind's record routine
// fn: measured, then transferred into a new zeroed block (MemAlloc; the caller frees *native)
// of *length bytes. *measured gets the measuring's status. When the measuring fails outright
// (fatal, or no length) *native stays null and that status (101 for no length) is returned; 100
// when the block cannot be had; else the transfer's status.
int DocKindRecordToNative(ObjectRecord* object, int (*fn)(StreamField* field),
                          const StreamVersionInfo& v, int* measured, uint8_t** native,
                          uint32_t* length);

// Writes one object's chunks. 10 when the object cannot be stored in this form: the stream then
// returns to where the object began. 101 (fatal, nothing written) for an object the reader
// would refuse (`ObjConstructionReadable`). A fatal status is returned as it is.
int DocWriteObject(StreamHandle stream, ObjectRecord* object, int pageFlag,
                   const StreamVersionInfo* version, uint16_t styleIndex);
// Reads one object into the current sketch and enters it at the ordinal. 9 when it was not
// recognised (skipped, the stream stands after it); 22 at the end of the data before it.
int DocReadObject(StreamHandle stream, uint32_t ordinal, const StreamVersionInfo* version);
// Skips the rest of an object whose header was read.
int DocSkipObject(StreamHandle stream, const StreamVersionInfo* version);

// True when the object carries a text-style chunk.
bool ObjTextStyleWanted(const ObjectRecord* object);
// The style a file keeps for the object: its text part's when it has one.
const int16_t* ObjStoredTextStyle(ObjectRecord* object);
// Sets the object's text style from stored fields.
void ObjApplyTextStyle(ObjectRecord* object, const int16_t* style);

// The serializer of an ordinal list {u32 count, u32 ordinal x count} with an ObjectRecord*
// array on the record side (item kind pointer: a DocIdList). Reading checks the stored count
// against the room given and sets count to it.
struct DocIdList {
    ObjectRecord** objects;
    uint32_t count;
};
int ObjIdListSerialize(StreamField* field);

// Label record (chunk 2005) to and from its stored form. Reading allocates the text of a long
// label; the caller owns it.
int ObjLabelWrite(StreamHandle stream, const LabelRecord* label, bool handheld);
int ObjLabelRead(StreamHandle stream, LabelRecord* label);
// True when the parents fit the production's count and parent types (what compute relies on).
bool ObjParentsFitProduction(int production, PtrList parents);
// True when the reader takes an object of this production, kind and parents: a free object
// has no parents, any other fits its production, and the production makes that kind. Reading,
// writing and the conversion of older files all ask this one question, so that nothing is
// built or saved that a document could not hold.
bool ObjConstructionReadable(int production, int kind, PtrList parents);
