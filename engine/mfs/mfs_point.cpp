// Point to caret: each kind turns a point (relative to its origin) into a caret offset,
// relative to the node it finally hands the point to.
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"

#include <algorithm>
#include <initializer_list>

namespace {

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Hands the point to a child: relative to the child's origin, clamped into its box when asked,
// answered by the child's own method (0, its start, when it has none).
int GiveTo(MfsNode** node, MfsRangeFrame* f, MfsNode* child, int x, int y, bool clamp,
           bool fullAscent) {
    x -= child->x;
    y -= child->y;
    if (clamp) {
        x = Clamp(x, 0, child->box.width);
        int top = fullAscent ? child->box.fullAscent : child->box.ascent;
        y = Clamp(y, -top, child->box.descent);
    }
    *node = child;
    const MfsKindDescriptor& d = MfsKindTable[child->kind];
    return d.pointToCaret ? d.pointToCaret(node, f, x, y) : 0;
}

// The same with a style merged into the frame's style (and selected) while the child answers.
int GiveStyled(MfsNode** node, MfsRangeFrame* f, MfsNode* child, const MfsStyle* style, int x,
               int y, bool clamp) {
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
    for (MfsNode* c = row->firstChild; c; c = c->next)
        if (c->x + c->box.width > x) return GiveTo(node, f, c, x, y, true, false);
    return row->box.caretCount;
}

int StackPoint(MfsNode** node, MfsRangeFrame* f, int x, int y) {
    MfsNode* para = *node;
    for (MfsNode* line = para->firstChild; line; line = line->next)
        if (line->y + line->box.descent >= y) return GiveTo(node, f, line, x, y, true, true);
    return para->box.caretCount;
}

int TextPoint(MfsNode** node, MfsRangeFrame* f, int x, int) {
    MfsTextNode* t = MfsAsText(*node);
    if (!t->text || t->length <= 0) return 0;
    int n = 0, side = 1;
    MfsTextFit(t->text, t->length, &f->port, x, &n, &side);
    return n;
}

int AtomPoint(MfsNode** node, MfsRangeFrame*, int x, int) {
    return x > (*node)->box.width / 2 ? 1 : 0;
}

int NothingPoint(MfsNode**, MfsRangeFrame*, int, int) { return 0; }

int StylePoint(MfsNode** node, MfsRangeFrame* f, int x, int y) {
    MfsNode* child = (*node)->firstChild;
    if (!child) return 0;
    return GiveStyled(node, f, child, &MfsAsStyle(*node)->style, x, y, true);
}

int EnclosurePoint(MfsNode** node, MfsRangeFrame*, int x, int) {
    MfsNode* n = *node;
    MfsEnclosureNode* e = MfsAsEnclosure(n);
    int count = n->firstChild ? n->firstChild->box.caretCount : 0;
    int width = n->box.width;
    x = Clamp(x, 0, width - 1);
    if (x < width / 2) return x > e->innerOffset / 2 ? 1 : 0;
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
        if (y < S.descent + S.fullAscent - n->box.fullAscent) {
            MfsStyle level;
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
    if (y >= -gap - t / 2 && y <= gap + t / 2) return y <= 0 ? numCount + 1 : numCount + 2;
    MfsNode* part = y < 0 ? num : den;
    if (!part) return y < 0 ? 1 : numCount + 2;
    return GiveTo(node, f, part, x, y, true, true);
}

} // namespace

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
