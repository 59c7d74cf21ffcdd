#pragma once
// Caret offsets, range walks and the editing operations built on them.
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_tree.h"

#include <cstdint>

enum MfsRangeOp : int32_t {
    MfsRangeInvert = 0,
    MfsRangeWord = 1,
    MfsRangeLocate = 2,
    MfsRangeBoundary = 3,
    MfsRangeStyle = 4,
    MfsRangeAlign = 5,
    MfsRangeCut = 6,
    MfsRangeInsert = 7,
    MfsRangeSplit = 8
};

// How a walk leaves early: the kinds test exit after every child they visit.
enum MfsRangeExit : int32_t { MfsExitNone = 0, MfsExitDone = 1, MfsExitFailed = 2 };

struct MfsPoint {
    int32_t x;
    int32_t y;
};

struct MfsRangeFrame {
    MfsPort port;
    int32_t base;
    int32_t start;
    int32_t end;
    int32_t op;
    void (*action)(MfsNode* node, MfsRangeFrame* frame);
    void* callerData;
    int32_t exit;
    // results
    int32_t wordStart, wordEnd, before;
    MfsPoint top, bottom;
    MfsNode* found;
    int32_t atStart;
    MfsNode* insert;  // the node to insert, or the replacement of a cut range
    MfsNode* collect; // where cut pieces go
    MfsNode* cutRoot; // the tree's root when a cut replaced it
    MfsNode* left;
    MfsNode* right;
    int32_t allowInsideFixed;
    int32_t halvesPending;
    int32_t removed;
    // for aligning and styling
    MfsNode* paragraph;
    int32_t alignment;
    MfsStyle style;
    int32_t styleSeen;
};

void MfsRangeBegin(MfsNode* tree, MfsPort* port, int start, int end, MfsRangeFrame* frame,
                   void* callerData);
void MfsRangeVisitNode(MfsNode* node, MfsRangeFrame* frame);
// The common rule by which containers visit their children. firstBase is the caret base of
// the first child, separator the positions that follow each child but the last.
void MfsVisitChildren(MfsNode* node, MfsRangeFrame* frame, int firstBase, int separator);
void MfsVisitOneChild(MfsNode* child, MfsRangeFrame* frame, int base);
// Visit rules shared by the leaves.
void MfsVisitAtom(MfsNode* node, MfsRangeFrame* frame);
void MfsVisitText(MfsNode* node, MfsRangeFrame* frame);

// The caret line of a caret offset (the port's pen at the tree's origin); the caret offset
// under a pixel, and the node that answered; the selection start..end painted inverted.
void MfsCaretToPoint(MfsNode* tree, MfsPort* port, int caret, MfsPoint* top, MfsPoint* bottom);
MfsNode* MfsPointToCaret(MfsNode* tree, MfsPort* port, int x, int y, int* caret);
void MfsDrawSelection(MfsNode* tree, MfsPort* port, int start, int end);

MfsNode* MfsEndLeaf(MfsNode* node, MfsPoint* point);
MfsNode* MfsInnermostLast(MfsNode* node);
void MfsWordRange(MfsNode* tree, MfsPort* port, int caret, int* start, int* end, int before);
int MfsCaretToBoundary(MfsNode** tree, int caret, MfsPort* port, MfsNode** node, int* atStart);
int MfsCutRange(MfsNode** tree, int* start, int* end, MfsPort* port, MfsNode* replacement,
                MfsNode** removed);
int MfsInsertAtCaret(MfsNode** tree, int* caret, MfsPort* port, MfsNode* node);
int MfsInsertAtCaretEx(MfsNode** tree, int* caret, MfsPort* port, MfsNode* node, int layout);
int MfsSplitLineAtCaret(MfsNode** tree, int caret, MfsPort* port, int allowInsideFixed);
void MfsApplyStyleRange(MfsNode** tree, MfsPort* port, int start, int end, const MfsStyle* style);
void MfsCommonStyleRange(MfsNode** tree, MfsPort* port, int start, int end, MfsStyle* style);
int MfsAlignRange(MfsNode* tree, MfsPort* port, int start, int end, int alignment);
int MfsInsertBeside(MfsNode* newNode, MfsNode* node, int before);
int MfsInsertNextTo(MfsNode* newNode, MfsNode* node, int before);
int MfsSplitWhole(MfsNode* node, MfsRangeFrame* frame, int wholeToLeft);
int MfsSplitIntoParagraph(MfsNode** node, MfsRangeFrame* frame, int alignment);
// Replaces a fixed slot by a paragraph of the split halves (or of itself and an empty line
// when no halves exist yet), then ends the walk.
void MfsSplitSlot(MfsNode* slot, MfsRangeFrame* frame, int alignment);
// Handlers the kinds share for their own caret positions.
void MfsCutTakeWhole(MfsNode* node, MfsRangeFrame* frame);
void MfsRangeCutAction(MfsNode* node, MfsRangeFrame* frame);
void MfsRangeFail(MfsRangeFrame* frame);
void MfsApplyAlign(MfsRangeFrame* frame);
