#pragma once
// What the text-bearing kinds share: captions and merged texts (kind 0), measurements (7) and
// calculations, functions and parameters (11) carry a formatted text as their body.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/ptr_pool.h"
#include "engine/mfs/mfs_style.h"

#include <cstdint>

struct ObjectRecord;
struct MfsNode;
struct MfsWriteOptions;
struct MfsParseContext;

// The text part, first in the kind data of kinds 0, 7 and 11.
struct TextPart {
    PtrList refs;       // value references, or none
    int32_t rebuilding; // set while the kind rebuilds its text
    MfsNode* tree;      // owned
    MfsStyle style;     // the style the tree is measured and drawn in
};

// Handed to the kind's init routine; in memory only.
struct TextCreationRecord {
    MfsNode* tree;
    MfsStyle style;
    int32_t x, y;
    // Measurements and calculations.
    int32_t precision;
    int32_t labelMode;
    MfsNode* customName;
};

extern const TextKindInterface TextKindInterfaceTable;

// Kind routines.
int TextObjInit(ObjectRecord* object, void* creationRecord);
void TextObjFree(ObjectRecord* object);
int TextObjCreateDefault(TextCreationRecord* out, const MfsStyle* style, int x, int y);
int TextObjAllocRefs(ObjectRecord* object);
void TextObjClearRefs(ObjectRecord* object);
void TextObjRefresh(ObjectRecord* object);
int TextObjDependsOnLabels(ObjectRecord* object, int flag);
void TextObjBounds(ObjectRecord* object);
// Lays out the tree in the style on the current sketch's measuring device (marked dirty first
// when asked): width, slant overhang, full ascent and descent.
void TextMeasureTree(MfsNode* tree, const MfsStyle* style, bool afresh, int* width, int* overhang,
                     int* ascent, int* descent);
int TextObjReencode(ObjectRecord* object, int fromCode, int toCode);
// Printing: the tree measured afresh on the printing device without wrapping, the bounds mapped
// by the print transform while the kind's draw routine runs, then put back.
struct DrawPort;
void TextObjPrintDraw(DrawPort* port, ObjectRecord* object, double scale);
// A screen coordinate on paper: (v + offset) * scale, rounded, within +-30000.
int16_t PrintMap(int v, int offset, double scale);
// Draws the object with its bounds mapped onto the paper, then puts the bounds back.
void PrintDrawMapped(DrawPort* port, ObjectRecord* object, double scale);
void TextObjRelayoutAfterPrint(ObjectRecord* object);
int16_t* TextObjStyleAddress(ObjectRecord* object);
int TextObjWrite(ObjectRecord* object, MfsWriteOptions* options);
void TextObjSetStyle(ObjectRecord* object, const int16_t* style);

// Stored style bits (1 bold, 2 italic, 4 underline) and size.
struct TextStoredStyle {
    uint16_t bits;
    uint16_t size;
};
void TextStyleFromFlags(const TextStoredStyle* stored, MfsStyle* style);
void TextStyleToFlags(const MfsStyle* style, TextStoredStyle* stored);

// ---- the text record ---------------------------------------------------------------------
constexpr uint32_t kTextRecordTag = 2300;

// Writes the text record of a tree at a position (out null: measures). Mark-up from document
// version 3 on, plain text below; handheld: the version-1 file form without a block header.
// Returns the bytes the record occupies (its total length rounded up to a multiple of 4).
// Texts in streams name their fonts by the stream's font list (identity while no list exists);
// a tool being built or applied keeps the ids of the program that runs it.
bool TextFontsTranslated();
int TextFontToFile(int font, MfsWriteOptions* options);
int TextFontFromFile(int font, MfsParseContext* options);
// Reports each font the formatted text of an object names (a slot of the sketch stream).
int TextFontsReport(const void* object, int (*report)(int16_t fontId));
int TextRecordWrite(MfsNode* tree, int x, int y, int docVersion, bool handheld, uint8_t* out);
// Reads a text record of available bytes into a creation record (tree, position): 0; 35 when
// it is too short or has the wrong tag; 9 when its text cannot be parsed; 100 out of memory.
// end receives the bytes it occupies. The record's tree is replaced (the caller owns both).
int TextRecordRead(const uint8_t* in, int available, int docVersion, bool handheld,
                   TextCreationRecord* out, int* end);
// The bytes the record at in occupies: 0, or 35 for a wrong tag or a length beyond available.
int TextRecordSize(const uint8_t* in, int available, bool handheld, int* end);
// Trims trailing blanks and "=" of the stored text before length (0 accepted as is); the record's
// length word and closing 0 are updated in place. False when the record is not found or length
// is not below the stored one.
bool TextRecordReadHeader(uint8_t* record, int available, int* length);

// The field layer's record routine of the text kinds: the object or a creation record on the
// record side, the text record (and for measurements the field block after it) in a buffer.
// Native buffers hold mark-up; file buffers the form of their document version.
struct StreamField;
int TextKindTransfer(StreamField* field, bool measurement);
int TextRecordIO(StreamField* field);
// Stores a record's bytes at the field's destination, or only their length when measuring.
int TextFieldDeliver(StreamField* field, const uint8_t* bytes, int n);

// Toolbox layout helpers of the command code: tool kinds 1 to 11 except 9 are valid; an entry
// of type 3 is never available; the default layout takes 112 bytes.
bool ToolboxToolKindValid(int toolKind);
bool ToolboxEntryAvailable(int entryType, const void* layout);
int ToolboxDefaultLayoutSize();

// Whether the object keeps a position of its own (free, or following nothing that moves it).
bool TextPositionsItself(const ObjectRecord* object);
// Moves the object's top left by (dx, dy), invalidating before and after.
void TextMoveTopLeftBy(ObjectRecord* object, int dx, int dy);
// After the object grew down from oldBottom: the shown texts, measurements, buttons, pictures
// and tables below it that it now reaches move down as far as it grew, and so does whatever
// those reach in turn, so a stack under a growing table stays clear of it with its gaps kept.
void TextMakeRoomBelow(const ObjectRecord* grown, int16_t oldBottom);

// Registers the text kinds' shared routines on kind 0's row (captions).
void TextKindsRegister();

inline TextPart* TextPartOf(ObjectRecord* object) {
    return static_cast<TextPart*>(ObjKindData(object));
}
