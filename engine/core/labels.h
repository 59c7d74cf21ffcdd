#pragma once
// Labels: every object's name, derived lazily to the level a use needs from the per-class
// automatic counters, from the labels of its parents, or given by the user; laid out beside the
// object at a position along its path that the user can drag.
#include "engine/core/object.h"

#include <cstdint>

struct SketchRecord;
struct DrawPort;

// Derivation levels.
enum LabelLevel : int32_t {
    LabelLevelProvisional = 0, // a mark from alphabet 18
    LabelLevelNumbered = 1,    // "#%d" with the class counter; buttons their caption
    LabelLevelFromParents = 2, // composed from the parents' labels
    LabelLevelMeasureName = 3,
    LabelLevelComposed = 4, // images, plots, derivatives and buttons
    LabelLevelAuto = 6,     // next automatic letter of the class
    LabelLevelUser = 7,     // given by the user
    LabelLevelDeriving = 8, // guard against recursion
};

constexpr int kLabelProvisionalClass = 18;
constexpr int kLabelMaxText = 255;

// Fills the text layout of text class 0 (labels). Run at start-up.
void LabelRegister();

// ---- text and derivation -------------------------------------------------------------------

// The object's label class: its kind, except calculations (functions 11, parameters 0, others 7).
int LabelClassOf(const ObjectRecord* object);
// The label text (NUL-terminated), derived to the level first when its level is lower.
const char* LabelGetText(ObjectRecord* object, int level, int* length);
// The current text without deriving it.
const char* LabelText(const ObjectRecord* object, int* length);
// A label given by the user (level 7); 0 or 100.
int LabelSet(ObjectRecord* object, const char* text, int invalidate);
void LabelInitNew(ObjectRecord* object);
// For an object the system hides or shows after it was made: a label that files do not keep
// (below level 3) takes the first level of an object in its new state, the one a reader of the
// saved sketch gives it.
void LabelFollowHidden(ObjectRecord* object);
// Derives the label to the level (text: the given text for level 7); 0 or 100.
int LabelDerive(ObjectRecord* object, int level, const char* text, int propagate,
                int inTransformChain);
// Stores a new text; 0, or 100 when its copy cannot be made.
int LabelStore(ObjectRecord* object, const char* text, int propagate);
// The next automatic label of a class into out (at least 64 bytes); the counter advances.
void LabelNextAuto(int labelClass, char* out);
void LabelCountersInit(SketchRecord* sketch);
void LabelCountersCopy(SketchRecord* to, const SketchRecord* from);
// The range of parents a composed label uses, and whether the first used parent's label is
// itself composed. false when the object has no parents.
bool LabelFromParents(const ObjectRecord* object, int* first, int* last, int* derived);
// The position of the "[" of a trailing [n] (0 = none).
void LabelParseSubscript(uint16_t* start, int length, const char* text);
// Type name (singular, the form), a blank and the label derived to the level, cut to the buffer
// (one place kept for the terminator when asked). Returns the length needed. Deriving may give
// the object a label of its own: only for uses that name the object, never to show a name.
int ObjNameWithLabel(ObjectRecord* object, int form, int level, char* buffer, int size,
                     bool terminate);
// The label as it reads now, for texts that only show a name (captions, titles, menus, prompts):
// never derived, nothing stored, no counter moved. A label not made yet reads as its parents'
// labels compose when it is made from them and they all have one; otherwise it is empty. Into
// buffer (size bytes, cut, NUL-terminated); returns the length written.
int LabelReadText(const ObjectRecord* object, char* buffer, int size);
// ObjNameWithLabel with the label as LabelReadText reads it; with no label, the type name alone.
int ObjNameWithLabelRead(const ObjectRecord* object, int form, char* buffer, int size,
                         bool terminate);
// Converts a label between character sets: the character-set routine of every kind whose only
// text is its label. 1 when the label changed.
int LabelReencode(ObjectRecord* object, int fromCode, int toCode);
void LabelClear(ObjectRecord* object);
void LabelFree(LabelRecord* label);

// ---- display -------------------------------------------------------------------------------

bool LabelIsShown(const ObjectRecord* object);
void LabelShow(ObjectRecord* object, int show, const ShortPoint* point, int invalidate);
void LabelAutoShow(ObjectRecord* object);
void LabelUpdateLayout(ObjectRecord* object);
void LabelLayout(ObjectRecord* object);
bool LabelRect(const ObjectRecord* object, ShortRect* rect);
void LabelInvalidate(ObjectRecord* object);
void LabelDraw(DrawPort* port, ObjectRecord* object);
bool LabelHitTest(const ShortPoint* point, ObjectRecord* object);
void LabelDragBegin(ObjectRecord* object, const ShortPoint* point);
void LabelDragMove(const ShortPoint* point);
void LabelDragEnd(const ShortPoint* point);
void LabelSetOffsetFromPoint(ObjectRecord* object, const ShortPoint* point);
void LabelPropagate(ObjectRecord* object);
void LabelShowSourceLabels(ObjectRecord* object);

// ---- relabelling ---------------------------------------------------------------------------

// The label command on the selection: runs the dialog, then relabels.
void RelabelCommand();
// Gives the selected objects, in selection order, the labels of the sequence the text starts;
// with showLabels they show them. 0 or 100.
int RelabelSelection(const char* text, bool showLabels);
// template: "=" + prefix + "{...}" + suffix (a plain text is first turned into that form,
// in place; at least 256 bytes). The label is prefix + suffix; the template then advances.
void LabelIncrement(char* templ, char* label);

// ---- stored forms ----------------------------------------------------------------------------

constexpr int kLabelRecordChunk = 2005;
constexpr int kLabelCounterChunkBase = 2400;
constexpr int kLabelCountersV1Chunk = 1200;

// Size of the label record (chunk 2005) of a label: 26 + the text length rounded down to even.
int LabelRecordSize(const LabelRecord* label);
// Writes the label record (the size of LabelRecordSize); 10 when the handheld form cannot hold
// the level, else 0.
int LabelRecordWrite(const LabelRecord* label, uint8_t* out, int size, bool handheld);
// Reads a label record of size bytes into label (its text owned by label afterwards): 0, 9 for
// a level above 8, 35 when too short, 100 when out of memory.
int LabelRecordRead(LabelRecord* label, const uint8_t* in, int size);
// One label counter (chunk 2400 + kind): 6 bytes {position, subscript, 0}.
void LabelCounterWrite(const SketchRecord* sketch, int labelClass, uint8_t out[6]);
// 0; 4 when the record is longer than 6 bytes (read anyway); 35 when shorter.
int LabelCounterRead(SketchRecord* sketch, int labelClass, const uint8_t* in, int size);
// The counters of a version-1 sketch (78 bytes); ignored when implausible. 0 or 35.
int LabelCountersReadV1(SketchRecord* sketch, const uint8_t* in, int size);
