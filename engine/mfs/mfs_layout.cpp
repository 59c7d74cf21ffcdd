// The measuring and drawing drivers of formatted text.
#include "engine/mfs/mfs_layout.h"

#include "engine/mfs/mfs_kinds.h"

namespace {

// Constant-initialised, so it is already false when a static initialiser calls MfsLayoutInstall,
// and no later start-up step resets it.
bool g_installed = false;

// The kind table is constant-initialised, so this runs after it is complete.
const bool g_autoInstall = (MfsLayoutInstall(), true);

} // namespace

void MfsLayoutInstall() {
    if (g_installed) return;
    g_installed = true;
    MfsInstallLeafLayout();
    MfsInstallSlotLayout();
    MfsInstallRowLayout();
    MfsInstallPointLayout();
}

// Works bottom-up: dirty children first, then the node itself if something it depends on changed.
// Kinds with alwaysRemeasure skip the child loop, so their measure method has to see to the
// children itself.
int MfsMeasureNode(MfsNode* node, MfsPort* port) {
    const MfsKindDescriptor& d = MfsKindTable[node->kind];
    if (d.alwaysRemeasure) {
        if (node->dirty == 0) return 0;
        int changed = d.measure ? d.measure(node, port) : 0;
        node->dirty = 0;
        return changed;
    }
    int count = 0;
    bool childChanged = false;
    for (MfsNode* c = node->firstChild; c; c = c->next) {
        ++count;
        MfsStyle saved = port->style;
        if (d.childStyle) {
            MfsStyle own;
            d.childStyle(node, c, &port->style, &own);
            MfsStyleMerge(&port->style, &own, &port->style);
            MfsSelectStyle(port);
        }
        // Clean children are not entered, so a change deep in the tree is found only if each
        // ancestor below the root of the walk is marked non-zero as well.
        if (c->dirty != 0 && MfsMeasureNode(c, port)) childChanged = true;
        port->style = saved;
    }
    // The loop put the style back in port->style but left the last child's font selected; the
    // node's own measuring needs its own.
    if (d.childStyle) MfsSelectStyle(port);
    int changed = 0;
    // Catches removals that leave the remaining boxes unchanged, such as going from 3 children to
    // 2.
    if (count != node->childCount) {
        node->childCount = count;
        changed = d.measure ? d.measure(node, port) : 0;
    } else if (node->dirty == 1 || childChanged) {
        // Only the value 1 forces the node itself to be laid out. Any other non-zero value just
        // leads the walk down to its children, and the node is measured only if one of their boxes
        // changed.
        changed = d.measure ? d.measure(node, port) : 0;
    } else {
        node->dirty = 0;
        return 0;
    }
    node->dirty = 0;
    return changed;
}

void MfsMeasure(MfsNode* tree, MfsPort* port) {
    if (!tree) return;
    // Covers a tree measured by a static initialiser that runs before this module's own.
    MfsLayoutInstall();
    MfsPort p = *port;
    MfsPortSave(&p);
    MfsSelectStyle(&p);
    MfsMeasureNode(tree, &p);
    MfsPortRestore(&p);
}

void MfsDrawChild(MfsNode* child, MfsPort* port) {
    const MfsKindDescriptor& d = MfsKindTable[child->kind];
    if (!d.draw) return;
    int16_t x = port->penX, y = port->penY;
    port->penX = static_cast<int16_t>(x + child->x);
    port->penY = static_cast<int16_t>(y + child->y);
    d.draw(child, port);
    port->penX = x;
    port->penY = y;
}

void MfsDraw(MfsNode* tree, MfsPort* port) {
    if (!tree) return;
    if (tree->dirty != 0) MfsMeasure(tree, port);
    MfsPort p = *port;
    MfsPushState(&p);
    MfsSelectStyle(&p);
    const MfsKindDescriptor& d = MfsKindTable[tree->kind];
    if (d.draw) d.draw(tree, &p);
    MfsPopState(&p);
}

int MfsEdgeInfo(MfsNode* node, int side, int32_t* shift, int32_t* ascent) {
    const MfsKindDescriptor& d = MfsKindTable[node->kind];
    if (d.edgeInfo) return d.edgeInfo(node, side, shift, ascent);
    *ascent = node->box.ascent;
    return 1;
}

int MfsChildrenEdge(MfsNode* node, int side, int32_t* shift, int32_t* ascent) {
    MfsNode* c = side ? node->firstChild : MfsLastChild(node);
    if (!c) {
        *ascent = node->box.ascent;
        return 1;
    }
    // Only the trailing side adds up offsets: nested last children with y 3 and -1 add 2 to shift.
    if (!side) *shift += c->y;
    return MfsEdgeInfo(c, side, shift, ascent);
}

int MfsStoreBox(MfsNode* node, const MfsBox& box) {
    int changed = MfsBoxChanged(&node->box, &box);
    node->box = box;
    return changed;
}
