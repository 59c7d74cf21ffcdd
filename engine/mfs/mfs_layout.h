#pragma once
// Measuring, word wrap and drawing of formatted text. Layout is lazy: only dirty nodes, and
// nodes whose children's boxes or child counts changed, are laid out again.
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_tree.h"

// Fills the edge, measure, draw and split slots of MfsKindTable. Runs before main through a
// static initialiser of the layout module; calling it again does nothing.
void MfsLayoutInstall();

// Lays out the dirty part of a tree (nothing for null).
void MfsMeasure(MfsNode* tree, MfsPort* port);
// 1 when the node's box changed.
int MfsMeasureNode(MfsNode* node, MfsPort* port);
// Measures first when the tree is dirty, then draws it with its origin at the pen point.
void MfsDraw(MfsNode* tree, MfsPort* port);
// Draws a child with the pen moved by the child's offsets; the pen is put back afterwards.
void MfsDrawChild(MfsNode* child, MfsPort* port);
// The edge class (1 baseline-aligned, 0 axis-aligned) of a node's leading (side 1) or
// trailing (side 0) edge; the edge element's ascent goes to ascent, and on the trailing side
// the y offsets on the way down are added to shift.
int MfsEdgeInfo(MfsNode* node, int side, int32_t* shift, int32_t* ascent);

// The edge of a container: its first child's on the leading side, its last child's (with that
// child's y offset) on the trailing side.
int MfsChildrenEdge(MfsNode* node, int side, int32_t* shift, int32_t* ascent);
// Stores a newly computed box; 1 when it differs from the old one.
int MfsStoreBox(MfsNode* node, const MfsBox& box);

// Word wrap.
int MfsSetWrapEnabled(int on);
int MfsWrapEnabled();
// Re-wraps the top paragraph at its natural width; returns how far callers move the text so
// that its aligned edge stays put.
int MfsParagraphRewrap(MfsNode** tree, MfsPort* port);

struct MfsSplitFrame {
    MfsPort port;
    int32_t width;
    int32_t mode; // 1 last space whose prefix fits, 0 first space whose prefix reaches the width
    int32_t breakCode;
    MfsNode* left;
    MfsNode* right;
    int32_t styleSelected;
    int32_t outOfMemory;
};
// Splits a node at a width into two new trees (the node itself stays as it was). 1 on
// success, with both parts normalised; 0 with nothing made.
int MfsSplitAtWidth(MfsNode* node, int width, int mode, MfsPort* port, MfsNode** left,
                    MfsNode** right, int* breakCode);

// Over-marks of text runs and symbols.
int MfsOverMarkHeight(int width, MfsPort* port);
void MfsDrawOverMark(MfsNode* node, MfsPort* port);

// Kind methods, by family (internal to the layout module).
void MfsInstallLeafLayout();
void MfsInstallSlotLayout();
void MfsInstallRowLayout();
void MfsInstallParagraphLayout();
void MfsInstallPointLayout();
