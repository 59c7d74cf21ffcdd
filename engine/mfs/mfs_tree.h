/*
 * Defines the node layouts, the method table and the operations through which formatted text is
 * built and edited. A parse or template method creates nodes, the link functions join them into a
 * tree with one parent and one sibling chain per node, and the write, copy and normalise
 * operations walk that tree. Every kind's struct starts with the same head, so generic code
 * handles plain MfsNode pointers and leaves the rest to the kind's methods. The dirty and changed
 * fields in the head are shared state that all editing has to keep up to date.
 */
#pragma once
// The formatted-text element tree: nodes of seventeen kinds, each kind's behaviour reached
// through its row of MfsKindTable.
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_style.h"

#include <cstddef>
#include <cstdint>

// The values are row numbers in MfsKindTable, so the order here and in the table must agree.
enum MfsKind : int32_t {
    MfsKindRow = 0,
    MfsKindStack = 1,
    MfsKindParens = 2,
    MfsKindBrackets = 3,
    MfsKindBraces = 4,
    MfsKindAbsBars = 5,
    MfsKindRadical = 6,
    MfsKindText = 7,
    MfsKindFraction = 8,
    MfsKindStyle = 9,
    MfsKindSuperscript = 10,
    MfsKindSymbol = 11,
    MfsKindSubscript = 12,
    MfsKindEmpty = 13,
    MfsKindPlaceholder = 14,
    MfsKindChoice = 15,
    MfsKindLineBreaks = 16,
    // Number of rows in the table; MfsNodeNew refuses this value and anything above it.
    MfsKindCount = 17
};

// Single bits that can be combined in a descriptor's flags: the first and the third together give
// 5.
enum MfsKindFlags : uint32_t {
    MfsFlagEndInLastChild = 1,
    MfsFlagWordPart = 2,
    MfsFlagAppendInLastChild = 4
};

struct MfsBox {
    int32_t width;
    int32_t overhang;
    int32_t ascent;
    int32_t fullAscent;
    int32_t descent;
    // Caret positions taken up by the node, filled in by the kind's caretCount method and added up
    // by MfsChildAtCaret.
    int32_t caretCount;
};

// Common head of all elements. It must stay the first member of each kind's struct, because the
// code casts between the two pointer types.
struct MfsNode {
    int32_t kind;
    MfsNode* firstChild;
    // Next sibling, null for the last child and for a detached node.
    MfsNode* next;
    uint32_t owner;
    int32_t dirty; // 0 clean, 1 itself, 2 some descendant
    int32_t childCount;
    // Null for the root of a tree and for a detached node.
    MfsNode* parent;
    // Nonzero when the node still has to be normalised; NormalizeDetached skips children where it
    // is 0.
    int32_t changed;
    int16_t x;
    int16_t y;
    MfsBox box;
};

// ---- kind data -----------------------------------------------------------------------------

struct MfsTextNode { // text runs, empty elements and line-break tables
    MfsNode head;
    // Owned by the node and ended by a zero byte, but null until a text is first set.
    char* text;
    int32_t length;
    // Allocated bytes including the terminator, so it exceeds length whenever there is a buffer.
    int32_t capacity;
};

struct MfsSymbolNode {
    MfsNode head;
    int32_t code;
};

struct MfsStyleNode {
    MfsNode head;
    MfsStyle style;
};

struct MfsLineTable {
    int32_t capacity;
    int32_t count;
    uint8_t* codes;
};

struct MfsStackNode { // paragraph
    MfsNode head;
    int32_t alignment; // 0 left, 1 centre, 2 right
    int32_t wrapWidth; // 0 none, -1 natural width at the first layout
    int32_t grow;
    MfsLineTable* lines;
};

struct MfsEnclosureNode {
    MfsNode head;
    int32_t mode;
    int32_t innerOffset;
    int32_t height;
    int32_t unit;
    int32_t innerGap;
    int32_t outerGap;
    int32_t stroke;
    int32_t rule;
};

struct MfsFractionNode {
    MfsNode head;
    int32_t ruleThickness;
    int32_t ruleExtension;
};

struct MfsChoiceEntry {
    MfsNode* tree;
    int32_t needsLayout;
};

struct MfsChoiceNode {
    MfsNode head;
    int32_t selection; // 1-based, 0 none
    int32_t capacity;
    int32_t count;
    MfsChoiceEntry* entries;
};

// ---- the kind table ------------------------------------------------------------------------

struct MfsRangeFrame;
struct MfsSplitFrame;
struct MfsParseContext;
struct MfsParseCursor;
struct MfsWriteOptions;

using MfsOpEdgeInfo = int (*)(MfsNode* node, int side, int32_t* shift, int32_t* ascent);
using MfsOpMeasure = int (*)(MfsNode* node, MfsPort* port);
using MfsOpDraw = void (*)(MfsNode* node, MfsPort* port);
using MfsOpInit = int (*)(MfsNode* node);
using MfsOpDestroy = void (*)(MfsNode* node);
using MfsOpVisitRange = void (*)(MfsNode* node, MfsRangeFrame* frame);
using MfsOpPointToCaret = int (*)(MfsNode** node, MfsRangeFrame* frame, int x, int y);
using MfsOpChildCaretPos = int (*)(MfsNode* parent, MfsNode* child);
using MfsOpChildStyle = void (*)(MfsNode* node, MfsNode* child, const MfsStyle* inForce,
                                 MfsStyle* out);
using MfsOpSimplify = MfsNode* (*)(MfsNode* node, const MfsStyle* inherited);
// Returns the new element; the three outputs receive its placeholder slots.
using MfsOpNewTemplate = MfsNode* (*)(MfsNode** first, MfsNode** second, MfsNode** third);
using MfsOpParse = int (*)(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                           MfsParseContext* context);
using MfsOpWriteHead = int (*)(MfsNode* node, char** cursor, MfsWriteOptions* options);
using MfsOpWritePlain = int (*)(MfsNode* node, char** cursor, MfsWriteOptions* options);
using MfsOpCopyData = int (*)(MfsNode* copy, const MfsNode* source);
using MfsOpNeedsParens = int (*)(MfsNode* node);
using MfsOpFixedSlots = int (*)(MfsNode* node, MfsNode* child);
using MfsOpSplit = int (*)(MfsNode* node, MfsSplitFrame* frame);
using MfsOpCaretCount = void (*)(MfsNode* node);

// One kind's behaviour. The tree code treats null as "nothing special" for init, destroy,
// childCaretPos, childStyle, simplify, copyData, needsParens and caretCount, and tests for it
// before calling.
struct MfsKindDescriptor {
    // Bytes to allocate, covering the kind's whole struct and not just the head.
    size_t nodeSize;
    uint32_t flags;
    MfsOpEdgeInfo edgeInfo;
    MfsOpMeasure measure;
    MfsOpDraw draw;
    // Receives zeroed memory with kind, owner and changed set but no links. Returning 0 cancels
    // the creation.
    MfsOpInit init;
    // Releases only what the node owns besides its children, which are gone by then. The node's
    // own memory is freed by the caller.
    MfsOpDestroy destroy;
    MfsOpVisitRange visitRange;
    MfsOpPointToCaret pointToCaret;
    // When null, MfsCaretBase falls back on MfsSumChildCaret.
    MfsOpChildCaretPos childCaretPos;
    // Must fill every attribute of the output, since normalising passes it in uninitialised.
    MfsOpChildStyle childStyle;
    // Gets a detached node whose children are already normalised and returns the node that takes
    // its place, never null. If that is another node, the method has dealt with the old one; a
    // changed mark on the result asks for another round.
    MfsOpSimplify simplify;
    MfsOpNewTemplate newTemplate;
    MfsOpParse parse;
    MfsOpWriteHead writeHead;
    MfsOpWritePlain writePlain;
    // Copies the kind's own fields into a freshly made node. On 0 the copy is freed, so it must be
    // fit for destroy even then.
    MfsOpCopyData copyData;
    MfsOpNeedsParens needsParens;
    MfsOpFixedSlots fixedSlots;
    MfsOpSplit split;
    // Runs after the children's counts are up to date and stores its result in the node's box.
    MfsOpCaretCount caretCount;
    int alwaysRemeasure;
    char letter;
};

// Not const: the layout module fills the measure, draw, edge, point and split slots.
extern MfsKindDescriptor MfsKindTable[MfsKindCount];

// ---- nodes and links -----------------------------------------------------------------------

MfsNode* MfsNodeNew(int kind, MfsNode* parent, uint32_t owner);
// Frees the node with its whole subtree and takes it out of its parent; null is allowed.
void MfsNodeFree(MfsNode* node);
// Returns the parent, or the child itself when there is no parent.
MfsNode* MfsAppendChild(MfsNode* parent, MfsNode* child);
void MfsUnlinkChild(MfsNode* parent, MfsNode* child, MfsNode* replacement);
void MfsWrapNode(MfsNode* node, MfsNode* wrapper);
// A detached node with children is left unchanged: its children would have no place.
void MfsDissolveNode(MfsNode* node);
void MfsMarkDirty(MfsNode* node);
void MfsMarkSubtreeDirty(MfsNode* node);
void MfsMarkChanged(MfsNode* node);
MfsNode* MfsNewEmptyRow(MfsNode* parent);
int MfsChildCount(const MfsNode* node);
MfsNode* MfsLastChild(const MfsNode* node);
MfsNode* MfsChildAt(const MfsNode* node, int index);
MfsNode* MfsTreeRoot(MfsNode* node);

// ---- caret offsets -------------------------------------------------------------------------

int MfsCaretBase(MfsNode* node);
MfsNode* MfsChildAtCaret(MfsNode* parent, int base, int caret);
void MfsUpdateCaretCounts(MfsNode* node);
int MfsBoxChanged(const MfsBox* a, const MfsBox* b);

// ---- copying and normalising ---------------------------------------------------------------

MfsNode* MfsCopyNode(const MfsNode* node);
// Gives a detached tree that the caller owns, or null if any part could not be copied; a partial
// copy is freed.
MfsNode* MfsCopySubtree(const MfsNode* node);
// The result takes the old tree's place under its parent. The pointer passed in may be freed, so
// only the returned one may be used afterwards.
MfsNode* MfsNormalize(MfsNode* tree, const MfsStyle* inherited);
int MfsNeedsParens(MfsNode* node);
// Turns a row of S(a), S(b) with equal styles into S around a row of a, b. Returns the new style
// element, or the node itself when nothing was hoisted.
MfsNode* MfsHoistCommonStyle(MfsNode* node);
int MfsAnyChildNeedsParens(MfsNode* node);

// ---- text runs and symbols -----------------------------------------------------------------

int MfsTextSet(MfsNode* node, const char* bytes, int n);
// The string must end in a zero byte and must not be null, as its length is measured with strlen.
int MfsTextSetCString(MfsNode* node, const char* string);
int MfsTextAppend(MfsNode* node, const char* bytes, int n);
const char* MfsTextGet(MfsNode* node, int* length);
MfsNode* MfsNewPlaceholderText(MfsNode* parent);
MfsNode* MfsNewText(MfsNode* parent, const char* bytes, int n);
void MfsSymbolSet(MfsNode* node, int code);
// The plain-text name of a symbol code; written at the cursor when given. Returns its length.
int MfsSymbolPlainName(int code, char** cursor);
// Returns the number of characters; a null cursor measures without writing. The replacement keeps
// its place in its own tree.
int MfsWriteReplacing(MfsNode* textNode, const char* substring, MfsNode* replacement, char** cursor,
                      MfsWriteOptions* options);

// ---- paragraphs ----------------------------------------------------------------------------

int MfsLineCode(const MfsStackNode* paragraph, int index);
int MfsLineSetCode(MfsStackNode* paragraph, int index, int code);
int MfsLineInsertCode(MfsStackNode* paragraph, int index, int code);
void MfsLineDeleteCode(MfsStackNode* paragraph, int index);
int MfsLineTableCreate(MfsStackNode* paragraph);
void MfsLineTableFree(MfsStackNode* paragraph);
int MfsParagraphWrapWidth(MfsNode* tree, int* alignment);
int MfsParagraphSetWrap(MfsNode** tree, int wrapWidth, int grow);
void MfsParagraphSetAlignment(MfsNode* paragraph, int alignment);
int MfsParagraphToRow(MfsNode** node);

// ---- style elements ------------------------------------------------------------------------

void MfsStyleNodeSet(MfsNode* styleElement, const MfsStyle* style);

// ---- choices -------------------------------------------------------------------------------

MfsNode* MfsChoiceGet(MfsNode* choice, int* selection);
int MfsChoiceSet(MfsNode* choice, int n);
int MfsChoiceAdd(MfsNode* choice, MfsNode* tree);
int MfsChoiceCount(MfsNode* choice);
void MfsChoiceRemove(MfsNode* choice, int n);
void MfsChoiceRefresh(MfsNode* choice, int n);
