/*
 * Declares the methods that generic drivers reach through MfsKindTable, indexed by node->kind,
 * together with the casts those methods use to get at their own struct. When reading,
 * MfsParseElement consumes '<' and the kind letter, then hands over to the kind's parse method.
 * When writing, WriteNode emits the letter, calls the head method and then writes the children
 * itself. When measuring, MfsMeasureNode asks the child-style method for each child before it lays
 * that child out. The drivers test most slots for null before a call, but parse is called
 * untested, so each kind with a letter needs one.
 */
#pragma once
// Methods of the element kinds, gathered into MfsKindTable. Internal to the mfs module.
#include "engine/mfs/mfs_caret.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"

// These casts check nothing: the node's storage must really have the layout of the target struct.
// TextMeasure and TextDraw are also installed for empty and line-break elements, so those nodes
// must be readable as MfsTextNode too.
inline MfsTextNode* MfsAsText(MfsNode* n) { return reinterpret_cast<MfsTextNode*>(n); }
inline MfsSymbolNode* MfsAsSymbol(MfsNode* n) { return reinterpret_cast<MfsSymbolNode*>(n); }
inline MfsStyleNode* MfsAsStyle(MfsNode* n) { return reinterpret_cast<MfsStyleNode*>(n); }
inline MfsStackNode* MfsAsStack(MfsNode* n) { return reinterpret_cast<MfsStackNode*>(n); }
inline MfsChoiceNode* MfsAsChoice(MfsNode* n) { return reinterpret_cast<MfsChoiceNode*>(n); }
inline MfsEnclosureNode* MfsAsEnclosure(MfsNode* n) {
    return reinterpret_cast<MfsEnclosureNode*>(n);
}
// A range test, so it depends on the enclosure kinds staying contiguous in the enum from
// MfsKindParens to MfsKindRadical. A kind inserted between them counts as an enclosure.
inline bool MfsIsEnclosure(int kind) { return kind >= MfsKindParens && kind <= MfsKindRadical; }
inline bool MfsIsScript(int kind) { return kind == MfsKindSuperscript || kind == MfsKindSubscript; }

// rows (mfs_row.cpp)
void MfsRowVisit(MfsNode* node, MfsRangeFrame* frame);
int MfsSumChildCaret(MfsNode* parent, MfsNode* child);
MfsNode* MfsRowSimplify(MfsNode* node, const MfsStyle* inherited);
int MfsRowNeedsParens(MfsNode* node);
void MfsSumCaretCount(MfsNode* node);
// paragraphs (mfs_row.cpp)
int MfsStackInit(MfsNode* node);
void MfsStackDestroy(MfsNode* node);
void MfsStackVisit(MfsNode* node, MfsRangeFrame* frame);
int MfsStackChildCaret(MfsNode* parent, MfsNode* child);
MfsNode* MfsStackSimplify(MfsNode* node, const MfsStyle* inherited);
// The contract of a parse method: it starts just after the kind letter and stops on the closing
// '>', which MfsParseElement consumes. On MfsParseNoMemory or above it must already have released
// what it built, because the driver then only clears the pointer.
int MfsStackParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                  MfsParseContext* context);
// Head writers run between the kind letter and the first child. They return the number of
// characters, also when cursor is null and nothing is stored; both passes must give the same
// count, since MfsWriteAlloc sizes its buffer from the first.
int MfsStackWriteHead(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsStackWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
// Called after the last child and before the closing '>', and left out when the paragraph is being
// written as a row.
int MfsStackWriteTables(MfsNode* node, char** cursor);
int MfsStackCopy(MfsNode* copy, const MfsNode* source);
void MfsStackCaretCount(MfsNode* node);
int MfsLineTableSkeleton(MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                         MfsParseContext* context);
int MfsAlwaysOne(MfsNode* node);
int MfsAlwaysZero(MfsNode* node);
int MfsFixedSlotsYes(MfsNode* node, MfsNode* child);

// leaves (mfs_text.cpp)
int MfsTextInit(MfsNode* node);
void MfsTextDestroy(MfsNode* node);
int MfsTextParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                 MfsParseContext* context);
int MfsTextWriteHead(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsTextWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsTextCopy(MfsNode* copy, const MfsNode* source);
int MfsTextNeedsParens(MfsNode* node);
void MfsTextCaretCount(MfsNode* node);
int MfsSymbolParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                   MfsParseContext* context);
int MfsSymbolWriteHead(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsSymbolWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsSymbolCopy(MfsNode* copy, const MfsNode* source);
int MfsSymbolNeedsParens(MfsNode* node);
void MfsCaretCountOne(MfsNode* node);
void MfsCaretCountZero(MfsNode* node);
int MfsEmptyParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                  MfsParseContext* context);
int MfsWriteNothing(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsPlaceholderParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                        MfsParseContext* context);
int MfsLineBreaksParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                       MfsParseContext* context);

// style elements (mfs_style_node.cpp)
int MfsStyleNodeInit(MfsNode* node);
void MfsStyleNodeVisit(MfsNode* node, MfsRangeFrame* frame);
// MfsMeasureNode calls a child-style method for each child, clean ones included, and does not fill
// out beforehand. The result is merged over the style in force, and the port's style is put back
// after the child.
void MfsStyleNodeChildStyle(MfsNode* node, MfsNode* child, const MfsStyle* inForce, MfsStyle* out);
MfsNode* MfsStyleNodeSimplify(MfsNode* node, const MfsStyle* inherited);
int MfsStyleNodeParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                      MfsParseContext* context);
// Not reached under MfsWriteNoStyles: WriteNode then writes the children of a style element
// directly in its place.
int MfsStyleNodeWriteHead(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsStyleNodeCopy(MfsNode* copy, const MfsNode* source);

// choices (mfs_choice.cpp)
int MfsChoiceInit(MfsNode* node);
void MfsChoiceDestroy(MfsNode* node);
int MfsChoiceParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                   MfsParseContext* context);
// Not reached under MfsWriteChoiceSelection: WriteNode then writes the shown entry instead of the
// choice.
int MfsChoiceWriteHead(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsChoiceWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsChoiceCopy(MfsNode* copy, const MfsNode* source);
int MfsChoiceNeedsParens(MfsNode* node);

// enclosures, scripts and fractions (mfs_slots.cpp)
void MfsEnclosureVisit(MfsNode* node, MfsRangeFrame* frame);
int MfsEnclosureChildCaret(MfsNode* parent, MfsNode* child);
MfsNode* MfsHoistSimplify(MfsNode* node, const MfsStyle* inherited);
MfsNode* MfsEnclosureTemplate(int kind, MfsNode** first, MfsNode** second, MfsNode** third);
int MfsEnclosureWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsEnclosureCopy(MfsNode* copy, const MfsNode* source);
void MfsEnclosureCaretCount(MfsNode* node);
int MfsSlotsParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                  MfsParseContext* context);
void MfsFractionVisit(MfsNode* node, MfsRangeFrame* frame);
int MfsFractionChildCaret(MfsNode* parent, MfsNode* child);
MfsNode* MfsFractionTemplate(MfsNode** first, MfsNode** second, MfsNode** third);
int MfsFractionWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
void MfsFractionCaretCount(MfsNode* node);
void MfsScriptVisit(MfsNode* node, MfsRangeFrame* frame);
int MfsScriptChildCaret(MfsNode* parent, MfsNode* child);
void MfsScriptChildStyle(MfsNode* node, MfsNode* child, const MfsStyle* inForce, MfsStyle* out);
MfsNode* MfsScriptSimplify(MfsNode* node, const MfsStyle* inherited);
MfsNode* MfsSuperscriptTemplate(MfsNode** first, MfsNode** second, MfsNode** third);
MfsNode* MfsSubscriptTemplate(MfsNode** first, MfsNode** second, MfsNode** third);
int MfsSuperscriptWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsSubscriptWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options);
int MfsScriptNeedsParens(MfsNode* node);
void MfsScriptCaretCount(MfsNode* node);
