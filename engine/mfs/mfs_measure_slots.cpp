// Layout and drawing of the elements with fixed slots: enclosures and radicals, scripts and
// fractions. Missing slots (malformed mark-up) count as empty boxes.
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Sizes, places and draws enclosures, scripts and fractions from the boxes of their children,
// which must already be measured because nothing here measures them. Each measure method works out
// the node's box, sets the children's origins relative to it and stores drawing sizes in the node
// where it needs them. The matching draw method reads those sizes back, so it depends on a measure
// having run since the last change. MfsInstallSlotLayout puts the methods into MfsKindTable,
// through which rows and other parents reach them. Heights above the baseline count as positive in
// boxes, while y grows downwards in positions.
const MfsBox kNoBox{};

const MfsBox& BoxOf(const MfsNode* n) { return n ? n->box : kNoBox; }

void Place(MfsNode* n, int x, int y) {
    if (!n) return;
    n->x = static_cast<int16_t>(x);
    n->y = static_cast<int16_t>(y);
}

MfsNode* Second(const MfsNode* node) { return node->firstChild ? node->firstChild->next : nullptr; }

// A script element's edges are its base's on both sides.
int BaseEdge(MfsNode* node, int side, int32_t* shift, int32_t* ascent) {
    MfsNode* base = node->firstChild;
    if (!base) {
        *ascent = node->box.ascent;
        return 1;
    }
    // Only the trailing side adds the base's offset; a row then subtracts the total from its lift
    // before it places the next child.
    if (!side) *shift += base->y;
    return MfsEdgeInfo(base, side, shift, ascent);
}

// Returning 0 without setting outOfMemory lets RowSplit go on to try neighbouring children instead
// of giving up.
int NoSplit(MfsNode*, MfsSplitFrame*) { return 0; }

// ---- enclosures ----------------------------------------------------------------------------

void Delimiters(int kind, int* left, int* right) {
    switch (kind) {
    case MfsKindBrackets:
        *left = '[';
        *right = ']';
        break;
    case MfsKindBraces:
        *left = '{';
        *right = '}';
        break;
    case MfsKindAbsBars:
        *left = *right = '|';
        break;
    default:
        *left = '(';
        *right = ')';
        break;
    }
}

// Mode 0 is built from plain lines (bars and radicals), mode 1 from ordinary text symbols and mode
// 2 from a pair sized to the content. EnclosureDraw and EnclosurePoint branch on the mode stored
// here.
int EnclosureMeasure(MfsNode* node, MfsPort* port) {
    MfsEnclosureNode* e = MfsAsEnclosure(node);
    MfsNode* content = node->firstChild;
    const MfsBox& c = BoxOf(content);
    int H = c.fullAscent + c.descent;
    int dl, dr;
    Delimiters(node->kind, &dl, &dr);
    MfsBox box{};
    int leftPart = 0, rightPart = 0;
    if (node->kind == MfsKindAbsBars || node->kind == MfsKindRadical) {
        e->mode = 0;
    } else {
        MfsMetrics m = MfsTextMetrics(port);
        // Mode 1 needs an exact match of both ascent and descent with the current text; a
        // difference of one pixel either way selects the sized pair.
        e->mode = m.ascent == c.fullAscent && m.descent == c.descent ? 1 : 2;
        if (e->mode == 1) {
            int wl = MfsSymbolWidth(port, dl, m.ascent), wr = MfsSymbolWidth(port, dr, m.ascent);
            e->innerOffset = std::max(wl, wr);
            box.ascent = box.fullAscent = m.ascent;
            box.descent = m.descent;
            leftPart = wl;
            rightPart = wr;
        }
    }
    if (e->mode == 2) {
        int wl, wr;
        MfsMeasureSymbolPair(port, dl, dr, H, &wl, &wr, &e->height, &e->unit);
        e->innerOffset = std::max(wl, wr);
        box.ascent = box.fullAscent = c.fullAscent;
        box.descent = c.descent;
        // When the pair is taller than the content, the excess is shared out and the odd pixel
        // goes below: H = 20 with height + unit = 25 adds 2 to the ascents and 3 to the descent.
        int extra = e->height + e->unit - H;
        if (extra > 0) {
            box.ascent += extra / 2;
            box.fullAscent += extra / 2;
            box.descent += extra - extra / 2;
        }
        leftPart = wl;
        rightPart = wr;
    } else if (e->mode == 0) {
        // The divisions round to nearest and never fall below 1. For H = 120, t is 160 / 80 = 2, f
        // is 124, stroke is 144 / 40 = 3 and rule is 149 / 70 = 2.
        int t = std::max(1, (H + 40) / 80);
        e->unit = e->innerGap = e->outerGap = t;
        int f = H + 2 * t;
        e->height = f;
        e->stroke = std::max(1, (f + 20) / 40);
        e->rule = std::max(1, (f + 25) / 70);
        box.ascent = box.fullAscent = c.fullAscent + 2 * t;
        box.descent = c.descent + 2 * t;
        if (node->kind == MfsKindAbsBars) {
            e->innerGap = e->outerGap = 2 * t;
            e->innerOffset = e->stroke;
            // This must equal innerOffset + innerGap + outerGap, where the content is placed
            // below: with t = 2 and stroke = 3 both come to 11.
            leftPart = rightPart = e->stroke + 4 * t;
        } else {
            // The sign takes half of f. With f = 124 the content starts at 62 + 2 + 2 = 66, which
            // again agrees with leftPart.
            e->innerOffset = f / 2;
            leftPart = f / 2 + 2 * t;
            rightPart = 2 * t;
            e->height = f + e->rule / 2;
            box.ascent = box.fullAscent = c.fullAscent + 2 * t + e->rule;
            box.descent = c.descent;
        }
    }
    box.width = c.width + c.overhang + leftPart + rightPart;
    box.overhang = 0;
    // The two extra positions are the ones outside the delimiters: content with 3 gives 5, where 0
    // is before the opening, 1 to 4 are inside and 5 is after the closing.
    box.caretCount = c.caretCount + 2;
    Place(content, e->mode == 0 ? e->innerOffset + e->innerGap + e->outerGap : e->innerOffset, 0);
    return MfsStoreBox(node, box);
}

void EnclosureDraw(MfsNode* node, MfsPort* port) {
    MfsEnclosureNode* e = MfsAsEnclosure(node);
    MfsNode* content = node->firstChild;
    if (content) MfsDrawChild(content, port);
    const MfsBox& c = BoxOf(content);
    const MfsBox& b = node->box;
    int dl, dr;
    Delimiters(node->kind, &dl, &dr);
    int x = port->penX, y = port->penY;
    if (e->mode == 1) {
        MfsDrawSymbol(port, dl, b.ascent);
        // The closing symbol follows the content's overhang as well as its width. penX is put back
        // afterwards because the port is shared with whatever is drawn next.
        port->penX = static_cast<int16_t>(x + e->innerOffset + c.width + c.overhang);
        MfsDrawSymbol(port, dr, b.ascent);
        port->penX = static_cast<int16_t>(x);
    } else if (e->mode == 2) {
        MfsPushOutlinePen(port);
        int H = c.fullAscent + c.descent;
        // Centres height + unit in the box, then steps down by height to the baseline. With ascent
        // 14, descent 10, height 18 and unit 4, the slack of 2 gives y - 14 + 1 + 18 = y + 5.
        int baseline =
            y - b.fullAscent + (b.fullAscent + b.descent - e->height - e->unit) / 2 + e->height;
        port->penY = static_cast<int16_t>(baseline);
        MfsDrawSymbolPair(port, dl, dr, H, e->innerOffset + c.width + c.overhang);
        port->penY = static_cast<int16_t>(y);
        MfsPopOutlinePen(port);
    } else if (node->kind == MfsKindAbsBars) {
        // The outline pen gives the bars the style's colour.
        MfsPushOutlinePen(port);
        // The box reserves 2 * unit above the content and the bars start one unit down, so they
        // reach one unit past the content at the top and at the bottom.
        int top = y - b.fullAscent + e->unit;
        int l = x + e->outerGap, r = x + b.width - e->outerGap;
        ShortRect left{static_cast<int16_t>(l), static_cast<int16_t>(top),
                       static_cast<int16_t>(l + e->stroke), static_cast<int16_t>(top + e->height)};
        ShortRect right{static_cast<int16_t>(r - e->stroke), static_cast<int16_t>(top),
                        static_cast<int16_t>(r), static_cast<int16_t>(top + e->height)};
        MfsFillRect(port, &left);
        MfsFillRect(port, &right);
        MfsPopOutlinePen(port);
    } else {
        // The sign's one extra pixel is a screen pixel: on a printed page it weighs as there.
        MfsSelectPen(port, 1, (b.fullAscent + b.descent) / 50 + MfsOutputStroke(1));
        int sx = x + e->outerGap, w = e->innerOffset;
        int top = y - b.fullAscent + e->unit, bottom = top + e->height;
        // The sign starts a third of its height above the bottom, runs level for a quarter of its
        // width, drops to the bottom at half, rises to the top at full width and continues as the
        // line over the content.
        int y0 = bottom - e->height / 3;
        int pts[10] = {
            sx, y0, sx + w / 4, y0, sx + w / 2, bottom, sx + w, top, x + b.width - e->outerGap,
            top};
        PortDevicePolyline(MfsPortDevice(port), pts, 5);
        // Selecting 1, 1 again keeps the sign's pen from carrying over into later drawing.
        MfsSelectPen(port, 1, 1);
    }
}

// ---- scripts -------------------------------------------------------------------------------

int ScriptMeasure(MfsNode* node, MfsPort*) {
    MfsNode *base = node->firstChild, *script = Second(node);
    const MfsBox &B = BoxOf(base), &S = BoxOf(script);
    int d = B.fullAscent;
    int r;
    // Height of the middle of the base's box above its baseline; r below is how far the script's
    // baseline is raised, negative when lowered.
    int h = (d - B.descent) / 2;
    if (node->kind == MfsKindSuperscript) {
        // Starts at a fifth of the ascent, rises until the tops meet, then rises again if the
        // script's bottom is below the middle. A base of 20 over 5 with a script of 10 over 3 goes
        // from 4 to 10, and its bottom at 7 is not below h = 7.
        r = d / 5;
        if (r + S.fullAscent < d) r = d - S.fullAscent;
        if (r - S.descent < h) r = S.descent + (d - B.descent) / 5;
    } else {
        // Starts with the tops level and drops until the bottoms meet. For a base of 20 over 5, a
        // script of 6 over 2 goes from 14 to -3, while one of 30 over 10 still reaches above h = 7
        // and gets 11 - 30 = -19.
        r = d - S.fullAscent;
        if (r - S.descent > -B.descent) r = S.descent - B.descent;
        if (S.fullAscent + r > h) r = 3 * (d - B.descent) / 4 - S.fullAscent;
    }
    MfsBox box{};
    box.ascent = box.fullAscent = std::max(S.fullAscent + r, B.fullAscent);
    box.descent = std::max(B.descent, S.descent - r);
    box.width = B.width + B.overhang + S.width + S.overhang;
    box.overhang = 0;
    box.caretCount = B.caretCount + S.caretCount + 2;
    Place(base, 0, 0);
    Place(script, B.width + B.overhang, -r);
    return MfsStoreBox(node, box);
}

void ScriptDraw(MfsNode* node, MfsPort* port) {
    MfsNode *base = node->firstChild, *script = Second(node);
    if (base) MfsDrawChild(base, port);
    if (!script) return;
    // The level is raised for the script alone and lowered again, with the style selected each
    // time so that the device follows the port. A missing script returns before this, leaving
    // nothing to undo.
    port->style.attr[MfsStyleLevel] = static_cast<int16_t>(port->style.attr[MfsStyleLevel] + 1);
    MfsSelectStyle(port);
    MfsDrawChild(script, port);
    port->style.attr[MfsStyleLevel] = static_cast<int16_t>(port->style.attr[MfsStyleLevel] - 1);
    MfsSelectStyle(port);
}

// ---- fractions -----------------------------------------------------------------------------

int FractionEdge(MfsNode* node, int, int32_t*, int32_t* ascent) {
    *ascent = node->box.ascent;
    // The 0 marks the box as axis-aligned: after text with a trailing ascent of 18, RowMeasure
    // lifts it by 9.
    return 0;
}

int FractionMeasure(MfsNode* node, MfsPort* port) {
    MfsFractionNode* fr = reinterpret_cast<MfsFractionNode*>(node);
    MfsNode *num = node->firstChild, *den = Second(node);
    const MfsBox &N = BoxOf(num), &D = BoxOf(den);
    int p = MfsFontPixelSize(&port->style);
    // An odd thickness puts its extra pixel below the axis: p = 36 gives t = 3, with 1 above and 2
    // below. The ascent, the descent, both placements and the drawn rule must share this split.
    int t = p > 24 ? p / 12 : DrawMetrics.thinLineWidth;
    int gap = DrawMetrics.fractionGap, margin = DrawMetrics.fractionMargin;
    MfsBox box{};
    box.ascent = box.fullAscent = N.descent + t / 2 + N.fullAscent + gap;
    box.descent = D.descent + (t + 1) / 2 + D.fullAscent + gap;
    int w = std::max(N.width + N.overhang, D.width + D.overhang);
    // The rule runs this far past the wider part on each side, at least 2: w = 100 gives 3. The
    // margin outside it stays blank.
    int m = std::max(2, w / 32);
    box.width = w + 2 * (margin + m);
    box.overhang = 0;
    // The three extra positions are before the fraction, between the two parts and after it.
    box.caretCount = N.caretCount + D.caretCount + 3;
    fr->ruleThickness = t;
    fr->ruleExtension = m;
    Place(num, (box.width + box.overhang - N.width) / 2, -N.descent - t / 2 - gap);
    Place(den, (box.width + box.overhang - D.width) / 2, (t + 1) / 2 + D.fullAscent + gap);
    return MfsStoreBox(node, box);
}

void FractionDraw(MfsNode* node, MfsPort* port) {
    MfsFractionNode* fr = reinterpret_cast<MfsFractionNode*>(node);
    for (MfsNode* c = node->firstChild; c; c = c->next)
        MfsDrawChild(c, port);
    // The margin is read afresh, so it must still be the value used in measuring or the rule will
    // not fit the stored width.
    int t = fr->ruleThickness, margin = DrawMetrics.fractionMargin;
    MfsPushOutlinePen(port);
    ShortRect rule{static_cast<int16_t>(port->penX + margin),
                   static_cast<int16_t>(port->penY - t / 2),
                   static_cast<int16_t>(port->penX + node->box.width - margin),
                   static_cast<int16_t>(port->penY - t / 2 + t)};
    MfsFillRect(port, &rule);
    MfsPopOutlinePen(port);
}

} // namespace

void MfsInstallSlotLayout() {
    // Relies on the kinds from MfsKindParens to MfsKindRadical being consecutive and using the
    // enclosure node, since EnclosureMeasure casts to it.
    for (int kind = MfsKindParens; kind <= MfsKindRadical; ++kind) {
        MfsKindDescriptor& d = MfsKindTable[kind];
        d.edgeInfo = MfsChildrenEdge;
        d.measure = EnclosureMeasure;
        d.draw = EnclosureDraw;
        d.split = NoSplit;
    }
    for (int kind : {MfsKindSuperscript, MfsKindSubscript}) {
        MfsKindDescriptor& d = MfsKindTable[kind];
        d.edgeInfo = BaseEdge;
        d.measure = ScriptMeasure;
        d.draw = ScriptDraw;
        d.split = NoSplit;
    }
    MfsKindDescriptor& f = MfsKindTable[MfsKindFraction];
    f.edgeInfo = FractionEdge;
    f.measure = FractionMeasure;
    f.draw = FractionDraw;
    f.split = NoSplit;
}
