// Point to caret: each kind turns a point (relative to its origin) into a caret offset,
// relative to the node it finally hands the point to.
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Maps points to carets, carets to vertical lines on the screen, and caret ranges to inverted
// rectangles. For a point, MfsPointToCaret calls the root's method, and each method either answers
// or passes the point down through GiveTo, which moves *node along; the caret base of the final
// node is then added. The other two directions walk down by caret offset in Locate and Invert,
// while ChildPort carries pen and style. The three public functions measure a dirty tree first and
// do this walking on a copy of the port between MfsPushState and MfsPopState.
int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Hands the point to a child: relative to the child's origin, clamped into its box when asked,
// answered by the child's own method (0, its start, when it has none).
int GiveTo(MfsNode** node, MfsRangeFrame* f, MfsNode* child, int x, int y, bool clamp,
           bool fullAscent) {
    x -= child->x;
    y -= child->y;
    if (clamp) {
        // The right edge itself is allowed, so a point past the child can still reach its end
        // position.
        x = Clamp(x, 0, child->box.width);
        int top = fullAscent ? child->box.fullAscent : child->box.ascent;
        y = Clamp(y, -top, child->box.descent);
    }
    *node = child;
    // *node must already be the child here, because the child's method reads its own node from it
    // and may move it further down.
    const MfsKindDescriptor& d = MfsKindTable[child->kind];
    return d.pointToCaret ? d.pointToCaret(node, f, x, y) : 0;
}

// The same with a style merged into the frame's style (and selected) while the child answers.
int GiveStyled(MfsNode** node, MfsRangeFrame* f, MfsNode* child, const MfsStyle* style, int x,
               int y, bool clamp) {
    // The merge overwrites the frame's style in place, so the old one is kept and selected again
    // afterwards; otherwise later fitting would use the child's font.
    MfsStyle saved = f->port.style;
    MfsStyleMerge(&f->port.style, style, &f->port.style);
    MfsSelectStyle(&f->port);
    int r = GiveTo(node, f, child, x, y, clamp, false);
    f->port.style = saved;
    MfsSelectStyle(&f->port);
    return r;
}

int RowPoint(MfsNode** node, MfsRangeFrame* f, int x, int y) {
    MfsNode* row = *node;
    // Only children wholly left of the point are passed over: a point on a child's right
    // edge is still that child's (its end).
    for (MfsNode* c = row->firstChild; c; c = c->next)
        if (c->x + c->box.width >= x) return GiveTo(node, f, c, x, y, true, false);
    // Reached when the point is right of the last child or the row is empty. *node is still the
    // row, so the offset is the row's own end.
    return row->box.caretCount;
}

// Takes the first line whose bottom is not above the point, so a gap between lines belongs to the
// line below it. With lines at 0 and 20, each with descent 4, y = 5 goes to the second as -15,
// then is clamped to its full ascent.
int StackPoint(MfsNode** node, MfsRangeFrame* f, int x, int y) {
    MfsNode* para = *node;
    for (MfsNode* line = para->firstChild; line; line = line->next)
        if (line->y + line->box.descent >= y) return GiveTo(node, f, line, x, y, true, true);
    return para->box.caretCount;
}

// The fit depends on the font selected on the frame's port, which is why callers select the style
// before handing a point down.
int TextPoint(MfsNode** node, MfsRangeFrame* f, int x, int) {
    MfsTextNode* t = MfsAsText(*node);
    if (!t->text || t->length <= 0) return 0;
    int n = 0, side = 1;
    MfsTextFit(t->text, t->length, &f->port, x, &n, &side);
    return n;
}

// One position on each side, split at the middle: for width 11, x = 5 gives 0 and x = 6 gives 1.
int AtomPoint(MfsNode** node, MfsRangeFrame*, int x, int) {
    return x > (*node)->box.width / 2 ? 1 : 0;
}

int NothingPoint(MfsNode**, MfsRangeFrame*, int, int) { return 0; }

int StylePoint(MfsNode** node, MfsRangeFrame* f, int x, int y) {
    MfsNode* child = (*node)->firstChild;
    if (!child) return 0;
    return GiveStyled(node, f, child, &MfsAsStyle(*node)->style, x, y, true);
}

// Answers with one of four offsets and never enters the content. With width 40, innerOffset 8,
// mode 2 and a content count of 3, x = 4 gives 0, x = 5 gives 1, x = 25 gives 4 and x = 37 gives
// 5.
int EnclosurePoint(MfsNode** node, MfsRangeFrame*, int x, int) {
    MfsNode* n = *node;
    MfsEnclosureNode* e = MfsAsEnclosure(n);
    int count = n->firstChild ? n->firstChild->box.caretCount : 0;
    int width = n->box.width;
    x = Clamp(x, 0, width - 1);
    if (x < width / 2) return x > e->innerOffset / 2 ? 1 : 0;
    // Distance past the left edge of the closing delimiter, negative while still over the content.
    // Mode 0 moves that edge in by 2 * unit, the blank that bars keep outside their stroke.
    int fromClosing = x + e->innerOffset + (e->mode == 0 ? 2 * e->unit : 0) - width;
    return fromClosing > e->innerOffset / 2 ? count + 2 : count + 1;
}

int ScriptPoint(MfsNode** node, MfsRangeFrame* f, int x, int y) {
    MfsNode* n = *node;
    MfsNode* base = n->firstChild;
    MfsNode* script = base ? base->next : nullptr;
    if (!base) return 0;
    const MfsBox& B = base->box;
    int baseCount = B.caretCount;
    if (x < B.width + B.overhang) {
        if (y > B.fullAscent) return GiveTo(node, f, base, x, y, true, false);
        return x <= B.width / 2 ? 0 : baseCount + 1;
    }
    if (x > n->box.width) return n->box.caretCount;
    if (script) {
        const MfsBox& S = script->box;
        // Tests for a band as tall as the script, hanging from the top of the whole box: with full
        // ascent 20 and a script of 10 over 3, y must be less than -7.
        if (y < S.descent + S.fullAscent - n->box.fullAscent) {
            MfsStyle level;
            // ScriptDraw steps the level up around the script, so a level of 1 is merged here too
            // before text in it is fitted.
            MfsStyleInit(&level, 0);
            level.attr[MfsStyleLevel] = 1;
            return GiveStyled(node, f, script, &level, x, y, true);
        }
        if (x > B.width + B.overhang + S.width / 2) return n->box.caretCount;
    }
    return baseCount;
}

int FractionPoint(MfsNode** node, MfsRangeFrame* f, int x, int y) {
    MfsNode* n = *node;
    auto* fr = reinterpret_cast<MfsFractionNode*>(n);
    MfsNode* num = n->firstChild;
    MfsNode* den = num ? num->next : nullptr;
    int gap = DrawMetrics.fractionGap, t = fr->ruleThickness;
    int numCount = num ? num->box.caretCount : 0;
    // A point on or near the rule is answered here: with gap 2 and t = 3 the band is -3 to 3. For
    // a numerator count of 4, y = 0 gives its end, 5, and y = 1 gives the start of the
    // denominator, 6.
    if (y >= -gap - t / 2 && y <= gap + t / 2) return y <= 0 ? numCount + 1 : numCount + 2;
    MfsNode* part = y < 0 ? num : den;
    // A missing part answers with the offset where its content would start.
    if (!part) return y < 0 ? 1 : numCount + 2;
    return GiveTo(node, f, part, x, y, true, true);
}

} // namespace

// Writes only pointToCaret, a field MfsInstallSlotLayout leaves alone, so these two can run in
// either order. A kind with no method gets offset 0.
void MfsInstallPointLayout() {
    MfsKindTable[MfsKindRow].pointToCaret = RowPoint;
    MfsKindTable[MfsKindStack].pointToCaret = StackPoint;
    for (int kind = MfsKindParens; kind <= MfsKindRadical; ++kind)
        MfsKindTable[kind].pointToCaret = EnclosurePoint;
    MfsKindTable[MfsKindText].pointToCaret = TextPoint;
    MfsKindTable[MfsKindEmpty].pointToCaret = NothingPoint;
    MfsKindTable[MfsKindLineBreaks].pointToCaret = NothingPoint;
    MfsKindTable[MfsKindFraction].pointToCaret = FractionPoint;
    MfsKindTable[MfsKindStyle].pointToCaret = StylePoint;
    for (int kind : {MfsKindSuperscript, MfsKindSubscript})
        MfsKindTable[kind].pointToCaret = ScriptPoint;
    MfsKindTable[MfsKindSymbol].pointToCaret = AtomPoint;
    MfsKindTable[MfsKindChoice].pointToCaret = AtomPoint;
}

// ---- caret lines, hit testing and the selection highlight ---------------------------------

namespace {

// A child's first caret position counted within its parent.
int ChildBase(MfsNode* parent, MfsNode* child) {
    return MfsCaretBase(child) - MfsCaretBase(parent);
}

// Changes the port it is given, so callers pass their own copy. It merges the child's style
// without selecting it; TextWidthTo does that before measuring.
void ChildPort(MfsPort* port, MfsNode* parent, MfsNode* child) {
    port->penX = static_cast<int16_t>(port->penX + child->x);
    port->penY = static_cast<int16_t>(port->penY + child->y);
    const MfsKindDescriptor& d = MfsKindTable[parent->kind];
    if (d.childStyle) {
        MfsStyle own;
        d.childStyle(parent, child, &port->style, &own);
        MfsStyleMerge(&port->style, &own, &port->style);
    }
}

int TextWidthTo(MfsNode* node, MfsPort* port, int j) {
    int len = 0;
    const char* t = MfsTextGet(node, &len);
    if (!t || j <= 0) return 0;
    MfsSelectStyle(port);
    // An offset past the end is cut to the length, so callers may pass a range that runs beyond
    // this text.
    return MfsTextWidth(port, t, j < len ? j : len);
}

// The caret line of offset c (0 .. count) within node drawn at the port's pen. A caret that
// falls between two children belongs to the second.
void Locate(MfsNode* node, MfsPort port, int c, MfsPoint* top, MfsPoint* bottom) {
    MfsNode* best = nullptr;
    int bestBase = 0;
    for (MfsNode* ch = node->firstChild; ch; ch = ch->next) {
        int b = ChildBase(node, ch);
        if (c >= b && c < b + ch->box.caretCount) {
            best = ch;
            bestBase = b;
            break;
        }
        // A match at a child's end is only provisional, and the search goes on. With children at 0
        // and 3 holding 3 and 2, caret 3 moves on to the second child, while caret 5 stays at its
        // end.
        if (c == b + ch->box.caretCount) {
            best = ch;
            bestBase = b;
        }
    }
    if (best) {
        ChildPort(&port, node, best);
        return Locate(best, port, c - bestBase, top, bottom);
    }
    // No child took the caret, so this is a leaf or a position of the node's own, such as outside
    // a delimiter: offset 0 is the left edge, and a later one is the right edge except within
    // text.
    int x = port.penX;
    if (node->kind == MfsKindText)
        x += TextWidthTo(node, &port, c);
    else if (c > 0)
        x += node->box.width;
    top->x = bottom->x = x;
    top->y = port.penY - node->box.ascent;
    bottom->y = port.penY + node->box.descent;
}

// The range is relative to this node, so start may be negative and end may exceed the count when
// the selection reaches beyond it.
void Invert(MfsNode* node, MfsPort port, int start, int end) {
    int count = node->box.caretCount;
    if (end <= 0 || start >= count || start >= end) return;
    // A fully covered node is inverted as one rectangle and its children are not visited, since
    // inverting them too would undo it. The count test keeps a node without positions out of this
    // case.
    if (start <= 0 && end >= count && count > 0) {
        ShortRect r{port.penX, static_cast<int16_t>(port.penY - node->box.fullAscent),
                    static_cast<int16_t>(port.penX + node->box.width),
                    static_cast<int16_t>(port.penY + node->box.descent)};
        MfsInvertRect(&port, &r);
        return;
    }
    if (node->kind == MfsKindText) {
        int from = TextWidthTo(node, &port, start < 0 ? 0 : start);
        int to = TextWidthTo(node, &port, end);
        ShortRect r{static_cast<int16_t>(port.penX + from),
                    static_cast<int16_t>(port.penY - node->box.fullAscent),
                    static_cast<int16_t>(port.penX + to),
                    static_cast<int16_t>(port.penY + node->box.descent)};
        MfsInvertRect(&port, &r);
        return;
    }
    // A partly covered node inverts nothing of its own, only its children. For 2 to 6 over
    // children at 0 and 3, the first gets 2 to 6 and the second -1 to 3.
    for (MfsNode* ch = node->firstChild; ch; ch = ch->next) {
        int b = ChildBase(node, ch);
        MfsPort p = port;
        ChildPort(&p, node, ch);
        Invert(ch, p, start - b, end - b);
    }
}

} // namespace

void MfsCaretToPoint(MfsNode* tree, MfsPort* port, int caret, MfsPoint* top, MfsPoint* bottom) {
    *top = *bottom = MfsPoint{port->penX, port->penY};
    if (!tree) return;
    if (tree->dirty != 0) MfsMeasure(tree, port);
    // A caret at or past the end skips the search and stands at the right edge of the last leaf,
    // with that leaf's height rather than the whole tree's.
    if (caret >= tree->box.caretCount) {
        MfsPoint at{port->penX, port->penY};
        MfsNode* leaf = MfsEndLeaf(tree, &at);
        *top = {at.x + leaf->box.width, at.y - leaf->box.ascent};
        *bottom = {at.x + leaf->box.width, at.y + leaf->box.descent};
        return;
    }
    MfsPort p = *port;
    MfsPushState(&p);
    Locate(tree, p, caret < 0 ? 0 : caret, top, bottom);
    MfsPopState(&p);
}

MfsNode* MfsPointToCaret(MfsNode* tree, MfsPort* port, int x, int y, int* caret) {
    *caret = 0;
    if (!tree) return nullptr;
    if (tree->dirty != 0) MfsMeasure(tree, port);
    // Keeps the point on the tree's last pixel at most: with the pen at 10 and width 50, x stays
    // within 10 to 59, or 0 to 49 relative to the root.
    y = Clamp(y, port->penY - tree->box.fullAscent, port->penY + tree->box.descent - 1);
    x = Clamp(x, port->penX, port->penX + tree->box.width - 1);
    MfsRangeFrame frame{};
    frame.port = *port;
    MfsPushState(&frame.port);
    MfsSelectStyle(&frame.port);
    MfsNode* node = tree;
    const MfsKindDescriptor& d = MfsKindTable[tree->kind];
    int offset = d.pointToCaret ? d.pointToCaret(&node, &frame, x - port->penX, y - port->penY) : 0;
    MfsPopState(&frame.port);
    *caret = offset + MfsCaretBase(node);
    // The sum is held within 0 and the tree's count, so the caller gets an offset that is valid
    // for the tree.
    if (*caret > tree->box.caretCount) *caret = tree->box.caretCount;
    if (*caret < 0) *caret = 0;
    return node;
}

void MfsDrawSelection(MfsNode* tree, MfsPort* port, int start, int end) {
    if (!tree || start >= end) return;
    if (tree->dirty != 0) MfsMeasure(tree, port);
    MfsPort p = *port;
    MfsPushState(&p);
    Invert(tree, p, start, end);
    MfsPopState(&p);
}
