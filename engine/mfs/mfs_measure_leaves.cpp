// Layout and drawing of the leaves (text runs, symbols, empty elements), style elements and
// choices.
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"

#include <cstring>
#include <initializer_list>

namespace {

int Style(const MfsPort* port, int index) { return port->style.attr[index]; }

// ---- text runs, empty elements, line-break tables --------------------------------------

int LeafEdge(MfsNode* node, int, int32_t*, int32_t* ascent) {
    *ascent = node->box.ascent;
    return 1;
}

// The common part of text and symbol boxes: font heights, slant overhang and over-mark.
MfsBox LeafBox(MfsPort* port, int width, int caretCount) {
    // An over-mark raises only fullAscent. The plain ascent stays that of the font, so marked and
    // unmarked text line up alike. Slant values from 2 up add an overhang: an ascent of 16 gives
    // 16 / 8 + 1 = 3.
    MfsMetrics m = MfsTextMetrics(port);
    MfsBox box{};
    box.ascent = box.fullAscent = m.ascent;
    box.descent = m.descent;
    box.width = width;
    box.caretCount = caretCount;
    box.overhang = Style(port, MfsStyleSlant) < 2 ? 0 : m.ascent / 8 + 1;
    if (Style(port, MfsStyleOverMark) > 1) box.fullAscent += MfsOverMarkHeight(width, port);
    return box;
}

int TextMeasure(MfsNode* node, MfsPort* port) {
    MfsTextNode* t = MfsAsText(node);
    // Empty runs, empty elements and line-break elements without text take the height of the
    // current font but no width and no caret positions, so an empty line keeps its height.
    if (!t->text || t->length <= 0) {
        MfsMetrics m = MfsTextMetrics(port);
        MfsBox box{};
        box.ascent = box.fullAscent = m.ascent;
        box.descent = m.descent;
        return MfsStoreBox(node, box);
    }
    return MfsStoreBox(node, LeafBox(port, MfsTextWidth(port, t->text, t->length), t->length));
}

void TextDraw(MfsNode* node, MfsPort* port) {
    MfsTextNode* t = MfsAsText(node);
    if (!t->text || t->length <= 0) return;
    MfsTextOut(port, t->text, t->length, node->box.ascent, node->box.descent);
    if (Style(port, MfsStyleOverMark) > 1) MfsDrawOverMark(node, port);
}

// Splits at a space: mode 0 the first whose prefix reaches the width, mode 1 the last whose
// prefix stays below it.
int TextSplit(MfsNode* node, MfsSplitFrame* f) {
    MfsTextNode* t = MfsAsText(node);
    if (!t->text || t->length <= 0) return 0;
    int chosen = -1;
    for (int k = 0; k < t->length; ++k) {
        if (t->text[k] != ' ') continue;
        // The font is selected only once a space is found, and the flag keeps later splits with
        // the same frame from selecting it again.
        if (!f->styleSelected) {
            MfsSelectStyle(&f->port);
            f->styleSelected = 1;
        }
        // Measures the text before the space, not the space itself; a space at the very start has
        // nothing before it.
        int w = k == 0 ? 0 : MfsTextWidth(&f->port, t->text, k);
        // With characters 10 wide, "ab cd ef" has spaces after 20 and 50. For a width of 45, mode
        // 1 takes the first space and mode 0 the second. At exactly 50 the answers are the same,
        // since mode 1 wants a prefix strictly below the width.
        if (f->mode == 0) {
            if (w >= f->width) {
                chosen = k;
                break;
            }
        } else if (w < f->width) {
            chosen = k;
        } else {
            break; // prefixes only grow: no later space fits either
        }
    }
    if (chosen < 0) return 0;
    int k = chosen;
    // The space belongs to neither part: "ab cd" split at 2 gives "ab" and the two characters from
    // index 3. A space at either end gives an empty element on that side, so both parts exist.
    MfsNode* left = k == 0 ? MfsNodeNew(MfsKindEmpty, nullptr, 0) : MfsNewText(nullptr, t->text, k);
    MfsNode* right = k == t->length - 1 ? MfsNodeNew(MfsKindEmpty, nullptr, 0)
                                        : MfsNewText(nullptr, t->text + k + 1, t->length - k - 1);
    if (!left || !right) {
        MfsNodeFree(left);
        MfsNodeFree(right);
        // Tells the caller that a split was possible but could not be built, unlike the plain 0
        // for a run with no suitable space.
        f->outOfMemory = 1;
        return 0;
    }
    f->breakCode = ' ';
    f->left = left;
    f->right = right;
    return 1;
}

int NoSplit(MfsNode*, MfsSplitFrame*) { return 0; }

// ---- symbols -------------------------------------------------------------------------------

int SymbolMeasure(MfsNode* node, MfsPort* port) {
    MfsMetrics m = MfsTextMetrics(port);
    // The width depends on the font's ascent. LeafBox stores that same ascent in the box, and
    // SymbolDraw passes it on, so drawing matches what was measured.
    int width = MfsSymbolWidth(port, MfsAsSymbol(node)->code, m.ascent);
    return MfsStoreBox(node, LeafBox(port, width, 1));
}

void SymbolDraw(MfsNode* node, MfsPort* port) {
    MfsDrawSymbol(port, MfsAsSymbol(node)->code, node->box.ascent);
    if (Style(port, MfsStyleOverMark) > 1) MfsDrawOverMark(node, port);
}

// ---- style elements ------------------------------------------------------------------------

// Only the first child counts; further children (from malformed mark-up) are not shown.
int StyleMeasure(MfsNode* node, MfsPort*) {
    MfsNode* c = node->firstChild;
    MfsBox box{};
    if (c) {
        box = c->box;
        // Cleared because the loop starts with the first child again and would count it twice. The
        // sum also takes in children that are not shown.
        box.caretCount = 0;
        for (MfsNode* k = c; k; k = k->next)
            box.caretCount += k->box.caretCount;
        c->x = 0;
        c->y = 0;
    }
    return MfsStoreBox(node, box);
}

void StyleDraw(MfsNode* node, MfsPort* port) {
    if (!node->firstChild) return;
    MfsStyle saved = port->style;
    // The element's style is laid over the one in force for the child alone. The second selection
    // below is needed because restoring port->style does not change the font selected in the
    // device.
    MfsStyleMerge(&port->style, &MfsAsStyle(node)->style, &port->style);
    MfsSelectStyle(port);
    MfsDrawChild(node->firstChild, port);
    port->style = saved;
    MfsSelectStyle(port);
}

int StyleSplit(MfsNode* node, MfsSplitFrame* f) {
    MfsNode* child = node->firstChild;
    if (!child || !MfsKindTable[child->kind].split) return 0;
    // The child splits in this element's style, which is selected only when it measures.
    MfsSplitFrame inner = *f;
    MfsStyleMerge(&inner.port.style, &MfsAsStyle(node)->style, &f->port.style);
    inner.styleSelected = 0;
    int ok = MfsKindTable[child->kind].split(child, &inner);
    // The child may have selected this element's font, so the outer frame can no longer rely on
    // its own being selected and must select it again before measuring.
    if (inner.styleSelected) f->styleSelected = 0;
    if (inner.outOfMemory) f->outOfMemory = 1;
    if (!ok) return 0;
    // Each half gets its own copy of the style element, so both keep the style. This waits until
    // the child has split, so a child that cannot split costs no copies.
    MfsNode *wl = MfsCopyNode(node), *wr = MfsCopyNode(node);
    if (!wl || !wr) {
        MfsNodeFree(wl);
        MfsNodeFree(wr);
        MfsNodeFree(inner.left);
        MfsNodeFree(inner.right);
        f->outOfMemory = 1;
        return 0;
    }
    // From here the halves belong to the two copies, and the failure path below frees only those.
    MfsAppendChild(wl, inner.left);
    MfsAppendChild(wr, inner.right);
    // Further children (from malformed mark-up) go with the right part, so that nothing is
    // lost.
    for (MfsNode* k = child->next; k; k = k->next) {
        MfsNode* copy = MfsCopySubtree(k);
        if (!copy) {
            MfsNodeFree(wl);
            MfsNodeFree(wr);
            f->outOfMemory = 1;
            return 0;
        }
        MfsAppendChild(wr, copy);
    }
    f->left = wl;
    f->right = wr;
    f->breakCode = inner.breakCode;
    return 1;
}

// ---- choices -------------------------------------------------------------------------------

MfsNode* Selected(MfsNode* node, int* index) {
    MfsChoiceNode* c = MfsAsChoice(node);
    *index = c->selection;
    // The selection counts from 1. The raw value has already gone to index even when it is out of
    // range, so callers may use it only when a tree comes back.
    if (c->selection < 1 || c->selection > c->count) return nullptr;
    return c->entries[c->selection - 1].tree;
}

int ChoiceEdge(MfsNode* node, int side, int32_t* shift, int32_t* ascent) {
    int i;
    MfsNode* tree = Selected(node, &i);
    if (!tree) {
        *ascent = 0;
        return 1;
    }
    return MfsEdgeInfo(tree, side, shift, ascent);
}

int ChoiceMeasure(MfsNode* node, MfsPort* port) {
    MfsChoiceNode* c = MfsAsChoice(node);
    // The style in force may have changed for all entries, but only the shown one is laid out now.
    // The others keep the flag until ChoiceDraw meets them.
    for (int i = 0; i < c->count; ++i)
        c->entries[i].needsLayout = 1;
    int i;
    MfsNode* tree = Selected(node, &i);
    // A choice is one caret position even when it shows nothing, as its caret count says.
    MfsBox box{};
    box.caretCount = 1;
    if (tree) {
        // The entry's own dirty marks say nothing about a new surrounding style, so the whole
        // entry is laid out again.
        MfsMarkSubtreeDirty(tree);
        MfsMeasure(tree, port);
        c->entries[i - 1].needsLayout = 0;
        box = tree->box;
        // Whatever the entry holds, the caret steps over the choice as one unit.
        box.caretCount = 1;
        tree->x = 0;
        tree->y = 0;
    }
    return MfsStoreBox(node, box);
}

void ChoiceDraw(MfsNode* node, MfsPort* port) {
    MfsChoiceNode* c = MfsAsChoice(node);
    int i;
    MfsNode* tree = Selected(node, &i);
    if (!tree) return;
    // Reached when the selection moved to another entry after the last measuring.
    if (c->entries[i - 1].needsLayout) {
        MfsMarkSubtreeDirty(tree);
        MfsMeasure(tree, port);
        c->entries[i - 1].needsLayout = 0;
    }
    MfsDraw(tree, port);
}

} // namespace

// ---- over-marks ----------------------------------------------------------------------------

int MfsOverMarkHeight(int width, MfsPort* port) {
    // For an output pixel size of 26, q is 2: mark 2 reserves 4, mark 5 over a width of 100
    // reserves 2 + 1 + 20 = 23, and the other marks above 1 reserve 17. MfsDrawOverMark derives
    // its strokes from the same q, so the two must change together.
    int q = MfsOutputPixelSize(port) / 13;
    int mark = Style(port, MfsStyleOverMark);
    if (mark <= 1) return 0;
    if (mark == 2) return q + 2;
    if (mark == 5) return q + 1 + static_cast<int>(width * 0.20710678118655);
    return 5 * q + 7;
}

void MfsDrawOverMark(MfsNode* node, MfsPort* port) {
    int mark = Style(port, MfsStyleOverMark);
    if (mark <= 1) return;
    int q = MfsOutputPixelSize(port) / 13;
    int w = q + 1;
    int x0 = port->penX;
    // Moves the mark to the right with slanted text: a fullAscent of 18 shifts it by 2. Only slant
    // value 2 does this, whereas the overhang in LeafBox starts at 2 and includes higher values.
    if (Style(port, MfsStyleSlant) == 2) x0 += node->box.fullAscent / 9;
    int top = port->penY - node->box.fullAscent;
    int W = node->box.width;
    MfsSelectPen(port, 1, w);
    PortDevice* device = MfsPortDevice(port);
    if (mark == 5) {
        // A circle in a square of side W times the root of 2 has a chord of length W about 0.207 W
        // below its top, which is the share of the width that MfsOverMarkHeight reserves. The
        // square is centred on the text: for W = 100, e is 141 and left is x0 - 20.
        int e = static_cast<int>(W * 1.414213562731);
        int left = x0 + W / 2 - e / 2;
        ShortRect r{static_cast<int16_t>(left), static_cast<int16_t>(top),
                    static_cast<int16_t>(left + e), static_cast<int16_t>(top + e)};
        MfsDrawOverArc(port, &r);
    } else {
        int y = top + 1;
        // Lowers the line to make room for the arrowheads. With w = 3 it lies at top + 9 and the
        // arms reach from top + 3 to top + 15, within the 17 reserved.
        if (mark != 2) y += 3 * w - w / 2;
        int x1 = x0 + W - 1;
        PortDeviceMoveTo(device, x0, y);
        PortDeviceLineTo(device, x1, y);
        PortDeviceLineTo(device, x1 - 1, y); // so that the last pixel is set
        // Marks other than 2 get an arrowhead at the right end, and mark 4 gets one at the left
        // end too.
        if (mark != 2) {
            PortDeviceMoveTo(device, x1 - 2 * w, y - 2 * w);
            PortDeviceLineTo(device, x1, y);
            PortDeviceMoveTo(device, x1 - 2 * w, y + 2 * w);
            PortDeviceLineTo(device, x1, y);
        }
        if (mark == 4) {
            PortDeviceMoveTo(device, x0 + 2 * w, y - 2 * w);
            PortDeviceLineTo(device, x0, y);
            PortDeviceMoveTo(device, x0 + 2 * w, y + 2 * w);
            PortDeviceLineTo(device, x0, y);
        }
    }
    // Leaves a pen of width 1 behind, so later drawing does not inherit the thicker one.
    MfsSelectPen(port, 1, 1);
}

void MfsInstallLeafLayout() {
    for (int kind : {MfsKindText, MfsKindEmpty, MfsKindLineBreaks}) {
        MfsKindDescriptor& d = MfsKindTable[kind];
        d.edgeInfo = LeafEdge;
        d.measure = TextMeasure;
        d.draw = TextDraw;
        // Only text runs can be broken at a space. The rest get NoSplit, which reports that
        // nothing was made.
        d.split = kind == MfsKindText ? TextSplit : NoSplit;
    }
    MfsKindDescriptor& s = MfsKindTable[MfsKindSymbol];
    s.edgeInfo = LeafEdge;
    s.measure = SymbolMeasure;
    s.draw = SymbolDraw;
    s.split = NoSplit;
    MfsKindDescriptor& st = MfsKindTable[MfsKindStyle];
    st.edgeInfo = MfsChildrenEdge;
    st.measure = StyleMeasure;
    st.draw = StyleDraw;
    st.split = StyleSplit;
    MfsKindDescriptor& c = MfsKindTable[MfsKindChoice];
    c.edgeInfo = ChoiceEdge;
    c.measure = ChoiceMeasure;
    c.draw = ChoiceDraw;
    // A choice stays whole in word wrap, even when its shown entry contains spaces.
    c.split = NoSplit;
}
