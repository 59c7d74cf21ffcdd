/*
 * Makes, stores, places, draws and saves the labels of sketch objects. A request for text runs
 * through LabelGetText to LabelDerive, which picks a rule by level, then to LabelStore, which
 * keeps the text, measures it again and, when asked, lets LabelPropagate carry the change to the
 * children. Size comes before place: UpdateLayout measures and limits the offset, then Layout
 * finds the anchor and sets the position, and a labelW below 0 means there is no valid
 * measurement. Automatic names draw on per-class counters in CurrentSketch, so without a sketch
 * only a user's text can be set. LabelReadText gives the text without deriving anything or moving
 * a counter.
 */
#include "engine/core/labels.h"

#include "engine/core/byte_order.h"
#include "engine/core/charset.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/draw_port.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/paint.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Texts of up to 4 bytes sit in inlineText and leave length at 0; longer ones own a heap block and
// set length. A length of 0 therefore means "inline", not "empty", and length > 0 is the test for
// having a block to free.
constexpr int kInlineMax = 4;
constexpr int kAlphabetMax = 40;

// True while the outermost LabelPropagate runs. Deriving a child can propagate again, and those
// nested calls only add marks, leaving the refresh of dependent texts to the outermost one.
bool gPropagating = false;
ObjectRecord* gDragObject = nullptr;
// Where the label was grabbed, measured from its top left corner, so that it doesn't jump under
// the pointer on the first move.
ShortPoint gDragGrab = {0, 0};

// ---- small helpers -------------------------------------------------------------------------

bool IsTransformation(const ObjectRecord* o) {
    // The validity test comes first because production is then used as an index into the table.
    return ProductionIsValid(o->production) &&
           ProductionTable[o->production].xform != ProdXformNone;
}
uint32_t ProdFlags(const ObjectRecord* o) {
    return ProductionIsValid(o->production) ? ProductionTable[o->production].flags : 0;
}
bool IsDerivative(const ObjectRecord* o) { return TypeIsA(o->type, TypeAnyDerivative); }
bool IsPlot(const ObjectRecord* o) { return o->type == TypeFunctionPlot; }
bool IsButton(const ObjectRecord* o) { return o->kind == KindButton; }
bool IsMeasure(const ObjectRecord* o) { return TypeIsA(o->type, TypeMeasure); }
int TextClass(const ObjectRecord* o) {
    return KindIsValid(o->kind) ? KindTable[o->kind].textClass : TextClassNone;
}

// Null for an index outside the list, so a caller that doesn't loop up to the child count has to
// test the result.
ObjectRecord* ChildAt(const ObjectRecord* o, int i) {
    int n = 0;
    ObjectRecord* const* children = ObjChildren(o, &n);
    return i >= 0 && i < n ? children[i] : nullptr;
}

// Vertices of a polygon without the trailing repetitions of the first one.
int PolygonVertexCount(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* parents = ObjParents(o, &n);
    // Parents A, B, C, A count as 3. The n > 1 test keeps the first vertex itself when there is
    // nothing else.
    while (n > 1 && parents[n - 1] == parents[0])
        --n;
    return n;
}

int ButtonCaption(ObjectRecord* o, char* out, int size) {
    // Emptied before the hook is tried, so without a hook the caption is an empty string and not
    // whatever was in the buffer.
    out[0] = 0;
    if (CoreHooksTable.buttonCaption) return CoreHooksTable.buttonCaption(o, out, size);
    return 0;
}

// The object whose label is being drawn, for the port's font cache.
ObjectRecord* gDrawnObject = nullptr;
// LabelDraw sets this and gDrawnObject just before drawing; DrawThroughPort reads both.
int32_t gDrawnPlatformStyle = 0;

void DocumentModified() {
    if (CurrentDoc) DocSetModified(CurrentDoc, 1);
}

// The style with its size scaled (a subscript's is smaller).
void ScaledStyle(const int16_t* style, double scale, int16_t scaled[11]) {
    std::memcpy(scaled, style, 11 * sizeof(int16_t));
    // Rounds to the nearest whole size: 12 at 0.8 is 9.6 and becomes 10, 14 is 11.2 and becomes
    // 11. Sizes of 0 or less are left as they are.
    if (scale != 1.0 && scaled[1] > 0)
        scaled[1] = static_cast<int16_t>(std::floor(scaled[1] * scale + 0.5));
}

// Labels measure and draw through the port.
void MeasureThroughPort(const char* text, int n, const int16_t* style, double scale, int* w,
                        int* h) {
    int16_t scaled[11];
    ScaledStyle(style, scale, scaled);
    int16_t width = 0, height = 0;
    PortMeasureText(text, n, 0, scaled, 0, &width, &height);
    *w = width;
    *h = height;
}

void Measure(const char* text, int n, const int16_t* style, double scale, int* w, int* h) {
    MeasureThroughPort(text, n, style, scale, w, h);
}

void DrawThroughPort(DrawPort* port, int x, int y, const char* text, int n, const int16_t* style,
                     double scale) {
    if (!port || !port->device) return;
    int16_t scaled[11];
    ScaledStyle(style, scale, scaled);
    PortDrawStyledText(port->device, text, n, scaled, gDrawnPlatformStyle, x, y, gDrawnObject);
}

// Keeps the label close to its anchor. For a label of 40 by 12 the x offset stays within -48 to 8
// and the y offset within -17 to 5. The limits depend on the measured size, so measure first; a
// missing size counts as 0.
void LimitOffset(ObjectRecord* o) {
    LabelRecord& l = o->label;
    const int w = o->labelW > 0 ? o->labelW : 0;
    const int h = o->labelH > 0 ? o->labelH : 0;
    if (l.offsetX > 8) l.offsetX = 8;
    if (l.offsetX < -w - 8) l.offsetX = static_cast<int16_t>(-w - 8);
    if (l.offsetY > 5) l.offsetY = 5;
    if (l.offsetY < -h - 5) l.offsetY = static_cast<int16_t>(-h - 5);
}

// Width and height of the label as drawn: the subscript at 0.8 of the size, a third higher.
void MeasureLabel(ObjectRecord* o) {
    int length = 0;
    const char* text = LabelText(o, &length);
    const int sub = o->label.subscriptStart;
    int w = 0, h = 0;
    // For "A[1]" subscriptStart is 1 and length 4: "A" is measured at full size, then 4 - 1 - 2 =
    // 1 byte from index 2, the "1", at 0.8. The brackets take no room. The width of "A" is kept as
    // subscriptOffset, where LabelDraw starts the subscript.
    if (sub > 0 && sub < length) {
        Measure(text, sub, ObjTextStyle(o), 1.0, &w, &h);
        o->label.subscriptOffset = static_cast<int16_t>(w);
        int sw = 0, sh = 0;
        // The text inside the brackets.
        Measure(text + sub + 1, length - sub - 2, ObjTextStyle(o), 0.8, &sw, &sh);
        w += sw;
        // Whole-number division: a height of 12 becomes 16. Only the main text's height counts
        // here, the subscript's own is not used.
        h += h / 3;
    } else {
        Measure(text, length, ObjTextStyle(o), 1.0, &w, &h);
        o->label.subscriptOffset = 0;
    }
    o->labelW = static_cast<int16_t>(w);
    o->labelH = static_cast<int16_t>(h);
}

bool Visible(const ObjectRecord* o) { return o->exists && o->hidden == ObjShown && o->label.shown; }

// A label that can't be seen gets width -1, which makes RectOf, Layout and LabelSetOffsetFromPoint
// measure again when they next need the size.
void UpdateLayout(ObjectRecord* o) {
    if (Visible(o)) {
        MeasureLabel(o);
        LimitOffset(o);
    } else {
        o->labelW = -1;
    }
}

// labelX and labelY are relative to the object's bounds, so the label moves with the object
// without a new layout. A label with no text or no measurement has no rectangle.
bool ComputeRect(const ObjectRecord* o, ShortRect* rect) {
    if (!o->label.shown || o->labelW <= 0 || o->labelH <= 0) return false;
    const int left = o->bounds.left + o->labelX;
    const int top = o->bounds.top + o->labelY;
    rect->left = GeomPixel(left);
    rect->top = GeomPixel(top);
    rect->right = GeomPixel(left + o->labelW);
    rect->bottom = GeomPixel(top + o->labelH);
    return true;
}

bool RectOf(ObjectRecord* o, ShortRect* rect) {
    if (!o->label.shown) return false;
    if (o->labelW < 0) UpdateLayout(o);
    return ComputeRect(o, rect);
}

// Works from the label's present size and place. To move or change a label, call it once before
// the change, for the old area, and once after it, for the new one.
void Invalidate(ObjectRecord* o) {
    if (!o->exists || o->hidden != ObjShown || !o->label.shown || !CurrentSketch) return;
    ShortRect r;
    if (RectOf(o, &r)) SketchInvalidateRect(&r);
}

// The point the label hangs from; with place set, an unplaced label is placed along the path.
// With toward, the path position becomes the parameter nearest to it.
bool Anchor(ObjectRecord* o, GeomPoint* anchor, const ShortPoint* toward) {
    if (PathClassOf(o) == PathNone) {
        // An object without a path hangs its label from the middle of its bounds, and toward plays
        // no part.
        anchor->x = (o->bounds.left + o->bounds.right) / 2.0;
        anchor->y = (o->bounds.top + o->bounds.bottom) / 2.0;
        o->label.pathPosition = 0;
        return true;
    }
    // A path object not computed yet gives no anchor; Layout and LabelSetOffsetFromPoint then
    // leave the label's position alone.
    if (o->recomputeCount == 0) return false;
    if (toward) {
        GeomPoint p{static_cast<double>(toward->x), static_cast<double>(toward->y)};
        double t = 0;
        GeomPoint nearest{};
        PathOpNearestParam(o, &p, &nearest, &t, nullptr);
        o->label.pathPosition = t;
    } else if (o->label.pathPosition == kLabelNotPlaced) {
        double range[2] = {0, 1};
        const ShortRect visible = CurrentSketch ? CurrentSketch->visibleRect : ShortRect{};
        PathOpParamRange(o, &visible, range);
        const int cls = PathClassOf(o);
        // The starting place as a fraction of the parameter range. A range of 2 to 6 gives 2 +
        // 0.25 * 4 = 3 for an ordinary path, 2.2 for an axis and 5.5 for a circle. It is stored,
        // so later layouts keep to the same spot.
        const double f = cls == PathCircle ? 0.875 : o->kind == KindAxis ? 0.05 : 0.25;
        o->label.pathPosition = range[0] + f * (range[1] - range[0]);
    }
    double t = o->label.pathPosition;
    int exists = 0;
    PathOpPointAt(o, &t, anchor, &exists);
    if (exists) return true;
    // The path cannot give the point: work back from where the label now stands.
    GeomPoint p{static_cast<double>(o->bounds.left + o->labelX),
                static_cast<double>(o->bounds.top + o->labelY)};
    GeomPoint nearest{};
    t = 0;
    // The position is replaced by the parameter nearest to the label's current corner, so the
    // label stays about where it was instead of jumping to a default place.
    PathOpNearestParam(o, &p, &nearest, &t, nullptr);
    o->label.pathPosition = t;
    *anchor = nearest;
    return true;
}

void Layout(ObjectRecord* o) {
    if (!Visible(o) || !KindOwnLabel(o, o->kind)) return;
    // Measuring also limits the offset, so it has to come before the offset is used below.
    if (o->labelW < 0) UpdateLayout(o);
    GeomPoint anchor{};
    if (!Anchor(o, &anchor, nullptr)) return;
    const ShortPoint a = GeomPixelPoint(anchor);
    // Stored relative to the bounds: an anchor at x 100 with offset 8 and bounds starting at 90
    // gives labelX 18.
    o->labelX = static_cast<int16_t>(a.x + o->label.offsetX - o->bounds.left);
    o->labelY = static_cast<int16_t>(a.y + o->label.offsetY - o->bounds.top);
}

// LabelShow can hand the labelling of a small polygon over to its vertices, and the polygon's own
// shown flag then stays 0. Such a polygon counts as shown when each of its vertices, at most 6, is
// visible and has its label shown.
bool ShownRule(const ObjectRecord* o) {
    if (o->production == ProdPolygon && !o->label.shown && o->label.level <= 2) {
        const int n = PolygonVertexCount(o);
        if (n <= 6 && n > 0) {
            for (int i = 0; i < n; ++i)
                if (ObjParent(o, i)->hidden != ObjShown || !ObjParent(o, i)->label.shown)
                    return false;
            return true;
        }
    }
    return o->label.shown != 0;
}

// ---- derivation ----------------------------------------------------------------------------

void CopyBounded(char* out, const char* text, int n) {
    if (n > kLabelMaxText) n = kLabelMaxText;
    if (n < 0) n = 0;
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = 0;
}

// Adds to the string already in out, which must be terminated. What goes beyond kLabelMaxText is
// cut without notice.
void AppendBounded(char* out, const char* text, int n) {
    size_t have = std::strlen(out);
    if (have >= kLabelMaxText) return;
    size_t room = kLabelMaxText - have;
    size_t take = n < 0 ? 0 : static_cast<size_t>(n);
    if (take > room) take = room;
    std::memcpy(out + have, text, take);
    out[have + take] = 0;
}

// A parent's label as a composed label takes it into piece (kLabelMaxText + 1 bytes); false
// when the parent has none to give.
using PieceOf = bool (*)(ObjectRecord* parent, char* piece, int depth);

bool DerivedPiece(ObjectRecord* p, char* piece, int) {
    int n = 0;
    // Asking for the text derives the parent's label when it has none of this level yet, so
    // sources are named before what is composed from them. This can use up a letter of the
    // parent's class.
    const char* text = LabelGetText(p, LabelLevelFromParents, &n);
    CopyBounded(piece, text, n);
    return true;
}

// The labels of the used parents, one after another. False when a parent gave none.
bool Compose(const ObjectRecord* o, char* out, bool derivative, PieceOf pieceOf, int depth) {
    out[0] = 0;
    int first = 0, last = 0, derived = 0;
    if (!LabelFromParents(o, &first, &last, &derived)) return false;
    const bool image = IsTransformation(o);
    for (int i = first; i <= last; ++i) {
        ObjectRecord* p = ObjParent(o, i);
        char piece[kLabelMaxText + 2];
        if (!pieceOf(p, piece, depth + 1)) return false;
        const int n = static_cast<int>(std::strlen(piece));
        if (image) {
            const int sub = p->label.subscriptStart;
            // The prime goes before the subscript: the image of "A[1]" is "A'[1]", that of plain
            // "A" is "A'".
            if (sub > 0 && sub < n) {
                char withPrime[kLabelMaxText + 2];
                CopyBounded(withPrime, piece, sub);
                AppendBounded(withPrime, "'", 1);
                AppendBounded(withPrime, piece + sub, n - sub);
                std::strcpy(piece, withPrime);
            } else {
                AppendBounded(piece, "'", 1);
            }
        }
        AppendBounded(out, piece, static_cast<int>(std::strlen(piece)));
        // For a derivative the prime ends the piece, so "f" gives "f'" and a further derivative of
        // that gives "f''".
        if (derivative) AppendBounded(out, "'", 1);
    }
    return true;
}

// Whether the label is made from the parents: flagged productions, transformation images,
// polygons of fewer than 7 vertices (unless fromParentsOnly), derivatives, plots and buttons;
// with fromParentsOnly, transformation images alone.
bool ComposesFromParents(const ObjectRecord* o, bool fromParentsOnly) {
    const bool xform = IsTransformation(o);
    if (fromParentsOnly) return xform;
    return (ProdFlags(o) & ProdFlagLabelFromParents) || xform ||
           (o->production == ProdPolygon && PolygonVertexCount(o) < 7) || IsDerivative(o) ||
           IsPlot(o) || IsButton(o);
}

bool DeriveFromParents(ObjectRecord* o, char* out, bool fromParentsOnly) {
    if (!ComposesFromParents(o, fromParentsOnly)) return false;
    const int32_t saved = o->label.level;
    // At this level the object matches none of the levels LabelPropagate derives again in
    // children. Deriving a parent below may propagate back to this object, and would otherwise
    // start it a second time.
    o->label.level = LabelLevelDeriving;
    out[0] = 0;
    if (IsPlot(o) && CoreHooksTable.plotLabel) {
        CoreHooksTable.plotLabel(o, out, kLabelMaxText + 1);
    } else if (IsButton(o)) {
        ButtonCaption(o, out, kLabelMaxText + 1);
    } else {
        Compose(o, out, IsDerivative(o), DerivedPiece, 0);
    }
    o->label.level = saved;
    // True says that the object is of the kind composed from parents, not that text came out: a
    // button without a caption returns true with an empty string.
    return true;
}

// Deeper than this, a label not made yet reads as empty rather than composed.
constexpr int kReadDepthMax = 64;

// The label as it reads now into out (kLabelMaxText + 1 bytes), never derived: the stored text;
// a label not made yet reads as its parents' labels compose when it is made from them (plots
// and buttons derive theirs, so they read as empty). False when there is nothing to read.
bool ReadPiece(ObjectRecord* o, char* out, int depth) {
    int n = 0;
    const char* text = LabelText(o, &n);
    CopyBounded(out, text, n);
    if (n > 0) return true;
    // The depth grows by one with each step up through the parents, which bounds the recursion on
    // very long chains.
    if (depth > kReadDepthMax || !ComposesFromParents(o, false) || IsPlot(o) || IsButton(o))
        return false;
    return Compose(o, out, IsDerivative(o), ReadPiece, depth) && out[0] != 0;
}

void NumberedLabel(ObjectRecord* o, char* out) {
    char format[16];
    PortLoadListStringN(10, 18, format, 11);
    // Needs a current sketch; LabelDerive has already returned when there is none.
    LabelCounter& c = CurrentSketch->labelCounters[LabelClassOf(o)];
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(c.number));
    // The number is used up by the call itself, whatever the caller does with the text.
    ++c.number;
    // Only the first %d of the format is a number; everything else is literal text.
    out[0] = 0;
    // The format is taken apart by hand and never passed to snprintf as a format. "Go %d" with
    // number 3 gives "Go 3"; without a "%d" the number is put at the end.
    const char* at = std::strstr(format, "%d");
    if (!at) {
        AppendBounded(out, format, static_cast<int>(std::strlen(format)));
        AppendBounded(out, number, static_cast<int>(std::strlen(number)));
        return;
    }
    AppendBounded(out, format, static_cast<int>(at - format));
    AppendBounded(out, number, static_cast<int>(std::strlen(number)));
    AppendBounded(out, at + 2, static_cast<int>(std::strlen(at + 2)));
}

void NextLetter(ObjectRecord* o, char* out) { LabelNextAuto(LabelClassOf(o), out); }

} // namespace

// ---- text and derivation -------------------------------------------------------------------

int LabelClassOf(const ObjectRecord* object) {
    // The result picks both the alphabet and the counter, so objects of one class share one run of
    // names. Calculations are split up: functions use 11, the parameter types 0 and the rest 7;
    // other objects use their kind.
    if (object->kind == KindCalc) {
        if (object->type == TypeFunction) return 11;
        if (TypeIsA(object->type, TypeParameter) || TypeIsA(object->type, TypeDistanceParameter) ||
            TypeIsA(object->type, TypeAngleParameter))
            return 0;
        return 7;
    }
    return KindIsValid(object->kind) ? object->kind : kLabelProvisionalClass;
}

// The pointer leads into the label itself and is good only until the text is next stored or freed.
// Copy the text, or finish comparing it, before calling anything that may derive.
const char* LabelText(const ObjectRecord* object, int* length) {
    const LabelRecord& l = object->label;
    const char* text = l.length > 0 ? l.text : l.inlineText;
    if (length) *length = l.length > 0 ? l.length : static_cast<int>(strnlen(l.inlineText, 5));
    return text;
}

const char* LabelGetText(ObjectRecord* object, int level, int* length) {
    // Only the user gives level 7: asking for it derives as far as derivation goes.
    if (level > LabelLevelAuto) level = LabelLevelAuto;
    int have = 0;
    LabelText(object, &have);
    // An empty label goes to LabelDerive even when its level is high enough. That call changes
    // nothing if the level is above the one asked for, so a label the user has emptied stays
    // empty.
    if (object->label.level < level || (have == 0 && level < LabelLevelUser))
        LabelDerive(object, level, nullptr, 1, 0);
    // Read again rather than reused, since deriving may have freed the block the earlier text was
    // in.
    return LabelText(object, length);
}

int LabelSet(ObjectRecord* object, const char* text, int invalidate) {
    if (invalidate && object->label.shown) Invalidate(object);
    int n = 0;
    const char* was = LabelText(object, &n);
    // Compared before LabelDerive runs, because was points at text that the call may free. Giving
    // an automatic label the same text still counts as a change, since its level becomes the
    // user's.
    const bool changed = !text || !was || std::strlen(text) != size_t(n) ||
                         std::memcmp(was, text, size_t(n)) != 0 ||
                         object->label.level != LabelLevelUser;
    const int result = LabelDerive(object, LabelLevelUser, text, 1, 0);
    if (changed) DocumentModified();
    return result;
}

namespace {
// Objects without text and objects hidden by the system start provisional.
int FirstLevel(const ObjectRecord* object) {
    // Gives only the level and no text; LabelDerive fills in the text when someone asks for it.
    return TextClass(object) < 5 && object->hidden <= ObjHiddenByUser ? 1 : 0;
}
} // namespace

void LabelFollowHidden(ObjectRecord* object) {
    // Levels from 3 up are kept when an object is hidden or shown; only the early, provisional
    // ones follow its visibility.
    if (object->label.level < 3) object->label.level = FirstLevel(object);
}

void LabelInitNew(ObjectRecord* object) {
    object->label.level = FirstLevel(object);
    // Anchor picks the real position at the first layout, when the path is known. The offsets
    // below are the largest LimitOffset allows, to the right of and below the anchor.
    object->label.pathPosition = kLabelNotPlaced;
    object->label.offsetX = 8;
    object->label.offsetY = 5;
}

// Raises a label to the wanted level and stores the text that level's rule gives. The rules fall
// through from parents to measurements to composed labels and end at the next letter, so the level
// reached can be higher than the one asked for. Returns 0, or 100 when there is no memory for the
// text.
int LabelDerive(ObjectRecord* object, int level, const char* text, int propagate,
                int inTransformChain) {
    // Inside a chain of transformations, an object that is not itself an image needs a name of its
    // own for the images to add their primes to.
    if (inTransformChain && !IsTransformation(object) && level < LabelLevelAuto)
        level = LabelLevelAuto;
    // A level without its text (a new object's first level) still needs deriving.
    int have = 0;
    LabelText(object, &have);
    // A label never drops to a lower level by itself: a request for a lower level than it has is
    // ignored, with or without text. At the same level only an empty text is derived. The user's
    // level always goes through, so a name can be typed over another.
    if (level != LabelLevelUser && object->label.level >= level &&
        (have > 0 || object->label.level > level))
        return 0;
    if (!CurrentSketch && level != LabelLevelUser) return 0;
    char out[kLabelMaxText + 64];
    out[0] = 0;
    int result = level;
    switch (level) {
    case LabelLevelProvisional:
        LabelNextAuto(kLabelProvisionalClass, out);
        break;
    case LabelLevelNumbered:
        if (IsButton(object))
            ButtonCaption(object, out, kLabelMaxText + 1);
        else
            NumberedLabel(object, out);
        break;
    case LabelLevelFromParents:
        // Left here when the object is composed from its parents; otherwise the rules below are
        // tried in turn.
        if (DeriveFromParents(object, out, false)) break;
        [[fallthrough]];
    case LabelLevelMeasureName:
        if (IsMeasure(object)) {
            NextLetter(object, out);
            // Recorded as LabelLevelAuto, so that later requests up to that level find the label
            // done and don't take another letter.
            result = LabelLevelAuto;
            break;
        }
        [[fallthrough]];
    case LabelLevelComposed:
        // Images, plots, derivatives and buttons stay composed, and LabelPropagate keeps them in
        // step with their parents. Polygons and flagged productions are not in this list: asked
        // for at this level or through LabelLevelMeasureName, they get a letter of their own.
        if ((IsTransformation(object) || IsPlot(object) || IsDerivative(object) ||
             IsButton(object)) &&
            DeriveFromParents(object, out, false)) {
            result = LabelLevelComposed;
            break;
        }
        NextLetter(object, out);
        result = LabelLevelAuto;
        break;
    case LabelLevelUser:
        CopyBounded(out, text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
        break;
    default: // 5 has no rule of its own: like 6; 6 and above
        if (IsButton(object))
            ButtonCaption(object, out, kLabelMaxText + 1);
        else
            NextLetter(object, out);
        result = LabelLevelAuto;
        break;
    }
    out[kLabelMaxText] = 0;
    // Set before storing, because LabelStore may call LabelPropagate, which looks at this level.
    // It is also kept when the text turns out to be the same.
    object->label.level = result;
    return LabelStore(object, out, propagate);
}

// Replaces the text, lays the label out again and, if asked, passes the change on. Returns 100
// with the old text still in place when memory runs out.
int LabelStore(ObjectRecord* object, const char* text, int propagate) {
    if (!text) text = "";
    LabelRecord& l = object->label;
    int oldLength = 0;
    const char* old = LabelText(object, &oldLength);
    const int n = static_cast<int>(strnlen(text, kLabelMaxText));
    // The same text ends the work here, so a change stops spreading at the first object whose
    // label comes out as before.
    if (n == oldLength && std::memcmp(old, text, static_cast<size_t>(n)) == 0) return 0;
    uint16_t start = 0;
    LabelParseSubscript(&start, n, text);
    // Marks the area of the old label while its size and place are still those on screen.
    if (l.shown) Invalidate(object);
    char* owned = nullptr;
    // The new block is made before the old one is freed, so a failed allocation leaves the label
    // whole.
    if (n > kInlineMax) {
        owned = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1, 0));
        if (!owned) return 100;
        std::memcpy(owned, text, static_cast<size_t>(n));
        owned[n] = 0;
    }
    if (l.length > 0) MemFree(l.text);
    std::memset(l.inlineText, 0, sizeof l.inlineText);
    if (owned) {
        l.text = owned;
        l.length = static_cast<uint16_t>(n);
    } else {
        std::memcpy(l.inlineText, text, static_cast<size_t>(n));
        l.length = 0;
    }
    l.subscriptStart = start;
    const int textClass = TextClass(object);
    if (textClass != TextClassNone && textClass != TextClassCaption &&
        textClass < KindTextLayoutCount && TextLayoutTable[textClass]) {
        if (textClass == TextClassLabel) {
            UpdateLayout(object);
        } else {
            // The text is this object's own content and its layout can change the object's extent,
            // so both the old and the new area are marked.
            if (l.shown || IsButton(object)) ObjInvalidate(object);
            KindTextLayout(object, object->kind);
            if (l.shown || IsButton(object)) ObjInvalidate(object);
        }
    }
    if (l.shown) {
        // Measure, place, then mark the new area: each step uses what the one before it has set.
        UpdateLayout(object);
        Layout(object);
        Invalidate(object);
    }
    // Last, since the children compose their labels from the text stored above.
    if (propagate) LabelPropagate(object);
    return 0;
}

// Writes the next name of the class and moves its counter on. With the alphabet "ABC" the names
// run A, B, C, A[1], B[1] and so on. Without a sketch or for an unknown class out is just empty.
// The buffer must take a letter and up to 32 bytes of subscript.
void LabelNextAuto(int labelClass, char* out) {
    out[0] = 0;
    if (labelClass < 0 || labelClass >= kLabelClassCount || !CurrentSketch) return;
    char alphabet[kAlphabetMax + 1];
    const int n = PortLoadListStringN(10, labelClass, alphabet, sizeof alphabet);
    LabelCounter& c = CurrentSketch->labelCounters[labelClass];
    // Counters come from files: keep the position inside the alphabet whatever they say.
    if (c.position >= n) c.position = n > 0 ? n - 1 : 0;
    if (c.position < 0) c.position = 0;
    int subscript = c.subscript;
    // So an empty alphabet gives "[1]", "[2]" and so on.
    if (n == 0 && subscript < 1) subscript = 1; // an empty alphabet has only numbers
    int length = 0;
    if (n > 0) out[length++] = alphabet[c.position];
    if (subscript > 0) length += std::snprintf(out + length, 32, "[%d]", subscript);
    out[length] = 0;
    // After the last letter the run starts over with the next subscript. An empty alphabet wraps
    // on every call, which is what makes its number grow.
    if (++c.position >= n) {
        c.position = 0;
        c.subscript = subscript + 1;
    }
}

void LabelCountersInit(SketchRecord* sketch) {
    for (int c = 0; c < kLabelClassCount; ++c) {
        char alphabet[256];
        const int letters = PortLoadListString(10, c, alphabet);
        // With one letter or none, plain letters would run out at once, so the subscript starts at
        // 1: the alphabet "m" gives m[1], m[2]. Longer alphabets start with bare letters.
        sketch->labelCounters[c] = {0, letters < 2 ? 1 : 0, 1};
    }
}

void LabelCountersCopy(SketchRecord* to, const SketchRecord* from) {
    // Copies every class in full, so both sketches would next give the same names.
    std::memcpy(to->labelCounters, from->labelCounters, sizeof to->labelCounters);
}

bool LabelFromParents(const ObjectRecord* object, int* first, int* last, int* derived) {
    int n = 0;
    ObjectRecord* const* parents = ObjParents(object, &n);
    *first = (ProdFlags(object) & ProdFlagLabelSkipsFirst) ? 1 : 0;
    *last = 0;
    if (derived) *derived = 0;
    if (n == 0) return false;
    // Images, derivatives and plots take their name from a single parent: last stays 0 here and is
    // raised to first below. Others use all parents from first on, a polygon without its repeated
    // closing vertex.
    if (!IsTransformation(object) && !IsDerivative(object) && !IsPlot(object)) {
        *last = object->production == ProdPolygon ? PolygonVertexCount(object) - 1 : n - 1;
    }
    // Keeps the range inside the list: a lone parent is used even when the production skips its
    // first one.
    if (*first >= n) *first = n - 1;
    if (*last < *first) *last = *first;
    if (derived) {
        // Tells whether the first parent used has itself a label made from its parents.
        const int level = parents[*first]->label.level;
        *derived = level == LabelLevelFromParents || level == LabelLevelComposed;
    }
    return true;
}

void LabelParseSubscript(uint16_t* start, int length, const char* text) {
    *start = 0;
    // The shortest text with a subscript is like "A[1]", 4 bytes; empty brackets at the end don't
    // count.
    if (!text || length <= 3 || text[length - 1] != ']' || text[length - 2] == '[') return;
    int depth = 0;
    // Goes back from the closing bracket, counting nested ones, so "A[b[1]]" starts its subscript
    // at 1 and not at 3. A text such as "[1]2[3]" starts at 4. A start of 0 means no subscript, so
    // text that is one bracket from the very beginning is drawn as it stands, brackets included.
    for (int i = length - 1; i >= 0; --i) {
        if (text[i] == ']') {
            ++depth;
        } else if (text[i] == '[' && --depth == 0) {
            *start = static_cast<uint16_t>(i);
            return;
        }
    }
}

namespace {
// The type name, a blank and the label, cut to the buffer (one place kept for the terminator
// when asked); without a label, when blankless is set, the type name alone. Returns the length
// needed.
int NameWithLabel(const ObjectRecord* object, int form, const char* label, int labelLength,
                  bool blankless, char* buffer, int size, bool terminate) {
    char name[256];
    TypeNameGet256(ObjGivenType(object), 0, form, name);
    // needed leaves out the terminator and may be more than fits. A null buffer just asks for the
    // length.
    const int nameLength = static_cast<int>(std::strlen(name));
    const int blank = blankless && labelLength == 0 ? 0 : 1;
    const int needed = nameLength + blank + labelLength;
    if (buffer && size > 0) {
        const int room = terminate ? size - 1 : size;
        int at = 0;
        for (int i = 0; i < nameLength && at < room; ++i)
            buffer[at++] = name[i];
        if (blank && at < room) buffer[at++] = ' ';
        for (int i = 0; i < labelLength && at < room; ++i)
            buffer[at++] = label[i];
        if (terminate) buffer[at] = 0;
    }
    return needed;
}
} // namespace

// Can derive the label first, which changes the object and may move a counter;
// ObjNameWithLabelRead gives the name without doing so.
int ObjNameWithLabel(ObjectRecord* object, int form, int level, char* buffer, int size,
                     bool terminate) {
    int labelLength = 0;
    const char* label = LabelGetText(object, level, &labelLength);
    return NameWithLabel(object, form, label, labelLength, false, buffer, size, terminate);
}

int LabelReadText(const ObjectRecord* object, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    char text[kLabelMaxText + 2];
    // ReadPiece only reads; it shares Compose's signature with the deriving piece.
    if (!ReadPiece(const_cast<ObjectRecord*>(object), text, 0)) text[0] = 0;
    // The result is the number of bytes copied after the cut to size, not the full length.
    int n = static_cast<int>(std::strlen(text));
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

int ObjNameWithLabelRead(const ObjectRecord* object, int form, char* buffer, int size,
                         bool terminate) {
    char label[kLabelMaxText + 2];
    const int n = LabelReadText(object, label, sizeof label);
    return NameWithLabel(object, form, label, n, true, buffer, size, terminate);
}

// Translates the stored text from one character code to another and returns 1 if the bytes
// changed.
int LabelReencode(ObjectRecord* object, int fromCode, int toCode) {
    if (object->label.level <= 0) return 0;
    int length = 0;
    const char* text = LabelText(object, &length);
    int changed = 0;
    // The first call has no output and only gives the length. With the terminator at most 79 bytes
    // fit in out; a longer or empty result leaves the label as it is.
    const uint32_t n =
        CharsetTranslate(nullptr, toCode, text, static_cast<uint32_t>(length), fromCode, &changed);
    if (n < 1 || n > 79) return 0;
    char out[80];
    CharsetTranslate(out, toCode, text, static_cast<uint32_t>(length), fromCode, &changed);
    out[n] = 0;
    // Compared before LabelStore, which may free the block that text points to. Storing without
    // propagation leaves the children's labels alone.
    const bool differs = n != uint32_t(length) || std::memcmp(out, text, n) != 0;
    LabelStore(object, out, 0);
    return differs ? 1 : 0;
}

// Drops the text only; level, flags and position stay. The record must have been set up before,
// since length decides whether text is freed. Clearing length makes a second call harmless.
void LabelFree(LabelRecord* label) {
    if (label->length > 0) MemFree(label->text);
    label->length = 0;
    std::memset(label->inlineText, 0, sizeof label->inlineText);
    label->subscriptStart = 0;
}

void LabelClear(ObjectRecord* object) {
    object->label.shown = 0;
    LabelFree(&object->label);
}

// ---- display -------------------------------------------------------------------------------

bool LabelIsShown(const ObjectRecord* object) { return ShownRule(object); }

// Shows or hides a label. With a point, a label being shown is put just above and to the left of
// it; otherwise it keeps its offset.
void LabelShow(ObjectRecord* object, int show, const ShortPoint* point, int invalidate) {
    LabelRecord& l = object->label;
    if (object->production == ProdPolygon && !l.shown && l.level < 3) {
        const int n = PolygonVertexCount(object);
        bool vertices = n > 0 && n <= 6;
        for (int i = 0; vertices && i < n; ++i) {
            ObjectRecord* v = ObjParent(object, i);
            if (v->hidden != ObjShown) vertices = false;
            // The polygon can be named by its vertices only while their names stay short when
            // joined. User names such as "P", "A1" or "A'" will do; "AB", "A[1]" or an empty one
            // make the polygon use a label of its own.
            if (v->label.level == LabelLevelUser) {
                int len = 0;
                const char* t = LabelText(v, &len);
                const bool letter = (t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z');
                const bool shortName = len == 1 || (len == 2 && letter &&
                                                    ((t[1] >= '0' && t[1] <= '9') || t[1] == '\''));
                if (!shortName) vertices = false;
            }
        }
        if (vertices) {
            // The polygon's own flag isn't touched on this path; ShownRule works out its state
            // from the vertices.
            for (int i = 0; i < n; ++i)
                LabelShow(ObjParent(object, i), show, point, invalidate);
            return;
        }
    }
    const int32_t was = l.shown;
    if (show) {
        // Done before measuring, because the style decides the size.
        if (TextClass(object) == TextClassLabel &&
            (l.level < 3 || l.pathPosition == kLabelNotPlaced))
            ObjApplyDefaultTextStyle(object);
        LabelDerive(object, LabelLevelMeasureName, nullptr, 1, 0);
        l.shown = 1;
        // Measured directly, since UpdateLayout would give a hidden object the width -1 and the
        // corner below needs the true size.
        MeasureLabel(object);
        if (point) {
            // Turns the point into the label's top left corner: with x 100 and a width of 20 it
            // starts at 79, ending 1 pixel short of the point.
            const ShortPoint p{static_cast<int16_t>(point->x - object->labelW - 1),
                               static_cast<int16_t>(point->y - object->labelH - 1)};
            LabelSetOffsetFromPoint(object, &p);
        }
    } else {
        // Has to come before the flag is cleared, as Invalidate ignores labels that aren't shown.
        if (was) Invalidate(object);
        l.shown = 0;
    }
    if (was != l.shown) DocumentModified();
    if (l.shown && object->hidden == ObjShown) {
        UpdateLayout(object);
        Layout(object);
        if (!was && invalidate) Invalidate(object);
    }
}

void LabelAutoShow(ObjectRecord* object) {
    if (CurrentSketch && CurrentSketch->labelPoints && object->kind == KindPoint &&
        object->hidden == ObjShown)
        LabelShow(object, 1, nullptr, 1);
}

void LabelUpdateLayout(ObjectRecord* object) { UpdateLayout(object); }

void LabelLayout(ObjectRecord* object) { Layout(object); }

// The object is const to the caller, but its size and offset may be brought up to date here when
// the label has not been measured.
bool LabelRect(const ObjectRecord* object, ShortRect* rect) {
    return RectOf(const_cast<ObjectRecord*>(object), rect);
}

void LabelInvalidate(ObjectRecord* object) { Invalidate(object); }

void LabelDraw(DrawPort* port, ObjectRecord* object) {
    int length = 0;
    // Comes first because it may derive and store a new text, which changes the size and the
    // subscript read below.
    const char* text = LabelGetText(object, LabelLevelFromParents, &length);
    if (object->labelW < 0) UpdateLayout(object);
    int x = object->bounds.left + object->labelX;
    int y = object->bounds.top + object->labelY;
    // On a printed page the label sits where its place maps to; its font grows with the print
    // scale where fonts are made.
    const double print = PrintTransform.active ? PrintTransform.scale : 1.0;
    if (PrintTransform.active) {
        x = PrintMapX(x);
        y = PrintMapY(y);
    }
    const int sub = object->label.subscriptStart;
    // The port draws with the object's own platform style (its font handle).
    gDrawnObject = object;
    gDrawnPlatformStyle = ObjPlatformStyle(object);
    auto draw = [&](int atX, int atY, const char* t, int n, double scale) {
        DrawThroughPort(port, atX, atY, t, n, ObjTextStyle(object), scale);
    };
    if (sub > 0 && sub < length) {
        draw(x, y, text, sub, 1.0);
        // The stored offsets are in screen units and grow with the print scale: at scale 2 an
        // offset of 9 becomes 18, and a height of 16 lowers the subscript by 32 / 3 = 10.
        draw(x + int(object->label.subscriptOffset * print), y + int(object->labelH * print) / 3,
             text + sub + 1, length - sub - 2, 0.8);
    } else {
        draw(x, y, text, length, 1.0);
    }
}

bool LabelHitTest(const ShortPoint* point, ObjectRecord* object) {
    ShortRect r;
    if (!RectOf(object, &r)) return false;
    // All four edges belong to the label.
    return point->x >= r.left && point->x <= r.right && point->y >= r.top && point->y <= r.bottom;
}

void LabelDragBegin(ObjectRecord* object, const ShortPoint* point) {
    // Only the pointer is kept, so the object must live until LabelDragEnd.
    gDragObject = object;
    // With the label's corner at x 50 and the pointer at 57 the grab is 7; LabelDragMove takes it
    // off again to get the new corner.
    gDragGrab = {static_cast<int16_t>(point->x - (object->bounds.left + object->labelX)),
                 static_cast<int16_t>(point->y - (object->bounds.top + object->labelY))};
}

void LabelDragMove(const ShortPoint* point) {
    if (!gDragObject) return;
    Invalidate(gDragObject);
    const ShortPoint topLeft{static_cast<int16_t>(point->x - gDragGrab.x),
                             static_cast<int16_t>(point->y - gDragGrab.y)};
    LabelSetOffsetFromPoint(gDragObject, &topLeft);
    Invalidate(gDragObject);
}

void LabelDragEnd(const ShortPoint* point) {
    // The last point still counts as a move; only then is the object let go.
    LabelDragMove(point);
    gDragObject = nullptr;
}

// The point is the wanted top left corner. The anchor is found first, then the offset from it,
// which is limited, so the label may end up short of the point: an anchor at x 100 and a point at
// 130 ask for 30 but get 8, and the label starts at 108.
void LabelSetOffsetFromPoint(ObjectRecord* object, const ShortPoint* point) {
    if (object->labelW < 0) UpdateLayout(object);
    GeomPoint anchor{};
    // On a path the anchor slides to the place nearest to the point, which lets a dragged label
    // travel along the object.
    if (!Anchor(object, &anchor, PathClassOf(object) == PathNone ? nullptr : point)) return;
    const ShortPoint a = GeomPixelPoint(anchor);
    const int16_t oldX = object->label.offsetX, oldY = object->label.offsetY;
    object->label.offsetX = static_cast<int16_t>(point->x - a.x);
    object->label.offsetY = static_cast<int16_t>(point->y - a.y);
    LimitOffset(object);
    object->labelX = static_cast<int16_t>(a.x + object->label.offsetX - object->bounds.left);
    object->labelY = static_cast<int16_t>(a.y + object->label.offsetY - object->bounds.top);
    if (oldX != object->label.offsetX || oldY != object->label.offsetY) DocumentModified();
}

// Carries a changed label to everything built on it in two stages: first the labels of children
// are derived again, recursively, then the outermost call refreshes the texts that show labels.
void LabelPropagate(ObjectRecord* object) {
    const bool outermost = !gPropagating;
    if (outermost) {
        gPropagating = true;
        const TextKindInterface* iface = KindTextInterfaceOf(object->kind);
        if (iface && iface->dependsOnLabels && ObjInList(object) &&
            iface->dependsOnLabels(object, 0))
            MarkSet(MarkTempLabel, object, 0);
    }
    int childCount = 0;
    ObjChildren(object, &childCount);
    // An object whose label is only provisional gets a proper one if a child is composed from it.
    // This call doesn't propagate, since the children are dealt with just below.
    if (object->label.level < LabelLevelFromParents) {
        for (int i = 0; i < childCount; ++i) {
            const int level = ChildAt(object, i)->label.level;
            if (level == LabelLevelFromParents || level == LabelLevelComposed) {
                LabelDerive(object, LabelLevelFromParents, nullptr, 0, 0);
                break;
            }
        }
    }
    const int32_t saved = object->label.level;
    // Children ask for this label while they are derived; the level keeps the object from being
    // derived again meanwhile. It is put back after the loop.
    object->label.level = LabelLevelDeriving;
    for (int i = 0; i < childCount; ++i) {
        ObjectRecord* child = ChildAt(object, i);
        const int level = child->label.level;
        if (level == LabelLevelFromParents || level == LabelLevelComposed) {
            // Lowered by one so that LabelDerive doesn't take the label for finished. The old
            // level is restored afterwards, as the call would turn a composed label into one at
            // LabelLevelFromParents.
            child->label.level = LabelLevelFromParents - 1;
            LabelDerive(child, LabelLevelFromParents, nullptr, 1, 0);
            child->label.level = level;
        } else if (level == LabelLevelMeasureName) {
            // Here the level that LabelDerive settles on is kept, which is LabelLevelComposed or
            // LabelLevelAuto.
            child->label.level = LabelLevelMeasureName - 1;
            LabelDerive(child, LabelLevelMeasureName, nullptr, 1, 0);
        }
        const TextKindInterface* iface = KindTextInterfaceOf(child->kind);
        if (iface && iface->dependsOnLabels && iface->dependsOnLabels(child, 1))
            MarkSet(MarkTempLabel, child, 0);
    }
    object->label.level = saved;
    if (!outermost) return;
    // Rebuild the texts that show labels, and the texts that show those texts, in order.
    bool any = true;
    // Runs over the sketch until no marks are left. A dependent text later in the list is
    // refreshed in the same pass, an earlier one in the next. The any flag ends the loop if the
    // remaining marks belong to objects outside this list.
    while (any && CurrentSketch && MarkGet(MarkTempLabel) > 0) {
        any = false;
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
            if (!MarkTestBit(MarkTempLabel, o)) continue;
            any = true;
            const TextKindInterface* iface = KindTextInterfaceOf(o->kind);
            if (iface && iface->refresh) iface->refresh(o);
            // Cleared even when there is nothing to refresh, or the loop would find the same
            // object again forever.
            MarkClear(&CurrentSketch->marks, MarkTempLabel, o);
            int n = 0;
            ObjChildren(o, &n);
            for (int i = 0; i < n; ++i) {
                ObjectRecord* child = ChildAt(o, i);
                const TextKindInterface* ci = KindTextInterfaceOf(child->kind);
                if (ci && ci->dependsOnLabels && ci->dependsOnLabels(child, 2))
                    MarkSet(MarkTempLabel, child, 0);
            }
        }
    }
    gPropagating = false;
}

void LabelShowSourceLabels(ObjectRecord* object) {
    int n = 0;
    ObjParents(object, &n);
    const int first = (ProdFlags(object) & ProdFlagLabelSkipsFirst) ? 1 : 0;
    for (int i = first; i < n; ++i) {
        ObjectRecord* parent = ObjParent(object, i);
        const bool composed = (ProdFlags(parent) & ProdFlagLabelFromParents) ||
                              (parent->production == ProdPolygon && PolygonVertexCount(parent) < 7);
        // A parent that is itself named after its sources passes the request up to them, so the
        // labels its name is made of are the ones that appear.
        if (composed && parent->label.level < 3)
            LabelShowSourceLabels(parent);
        else if (KindOwnLabel(parent, parent->kind))
            LabelShow(parent, 1, nullptr, 1);
    }
}

// ---- relabelling ---------------------------------------------------------------------------

namespace {
// Measurements and calculations carry a value text whose name can be their label.
bool UsesValueText(const ObjectRecord* o) { return o->kind == KindMeasure || o->kind == KindCalc; }
} // namespace

// Writes the next name to label and advances the template for the one after. Both buffers must
// hold 256 bytes. Plain text first becomes a template: "A" turns into "=A{...}", and the marker
// shows which end of the text counts up.
void LabelIncrement(char* templ, char* label) {
    static const char kMarker[] = "{...}";
    const size_t markerLength = sizeof kMarker - 1;
    if (templ[0] != '=') {
        char plain[256];
        std::snprintf(plain, sizeof plain, "%s", templ);
        const size_t n = std::strlen(plain);
        uint16_t sub = 0;
        LabelParseSubscript(&sub, static_cast<int>(n), plain);
        // With a subscript the marker goes inside the closing bracket: "A[1]" becomes
        // "=A[1{...}]", so the next name is "A[2]".
        const size_t at = sub > 0 ? n - 1 : n;
        std::snprintf(templ, 256, "=%.*s%s%s", static_cast<int>(at), plain, kMarker, plain + at);
    }
    // The last occurrence of the marker splits prefix and suffix.
    char* marker = nullptr;
    for (char* p = std::strstr(templ, kMarker); p; p = std::strstr(p + 1, kMarker))
        marker = p;
    if (!marker) {
        // A template without a marker has nothing to count, so every object gets the same text.
        std::snprintf(label, 256, "%s", templ + 1);
        return;
    }
    char prefix[256], suffix[256];
    std::snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(marker - templ - 1), templ + 1);
    std::snprintf(suffix, sizeof suffix, "%s", marker + markerLength);
    size_t n = std::strlen(prefix);
    const unsigned char last = n ? static_cast<unsigned char>(prefix[n - 1]) : 0;
    auto isLetter = [](unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isDigit = [](unsigned c) { return c >= '0' && c <= '9'; };
    // A prefix ending in a letter with a successor or in a digit can count as it is. Otherwise a 1
    // is added, so "Z" gives "Z1", then "Z2".
    if (!(n && isLetter(last) && isLetter(last + 1u)) && !(n && isDigit(last))) {
        if (n < 250) {
            prefix[n++] = '1';
            prefix[n] = 0;
        }
    }
    std::snprintf(label, 256, "%s%s", prefix, suffix);
    // Advance the prefix.
    if (isLetter(prefix[n - 1]) && isLetter(static_cast<unsigned char>(prefix[n - 1]) + 1u)) {
        ++prefix[n - 1];
    } else {
        long i = static_cast<long>(n) - 1;
        // Carries through the nines as in written addition: "A19" becomes "A10" here and "A20"
        // below.
        while (i >= 0 && prefix[i] == '9') {
            prefix[i] = '0';
            --i;
        }
        if (i >= 0 && isDigit(static_cast<unsigned char>(prefix[i]))) {
            ++prefix[i];
        } else if (n < 250) {
            // All digits were nines, so a 1 is put in front of them: "A99" has become "A00" and
            // ends as "A100". The count of moved bytes includes the terminator.
            std::memmove(prefix + i + 2, prefix + i + 1, n - static_cast<size_t>(i + 1) + 1);
            prefix[i + 1] = '1';
        }
    }
    char advanced[520];
    std::snprintf(advanced, sizeof advanced, "=%s%s%s", prefix, kMarker, suffix);
    std::snprintf(templ, 256, "%.255s", advanced);
}

// Names the selected objects one after another from a single running template, so "A" on three
// objects gives A, B and C.
int RelabelSelection(const char* text, bool showLabels) {
    if (!CurrentSketch || !text) return 0;
    char templ[256];
    // A copy, because LabelIncrement rewrites its template.
    std::snprintf(templ, sizeof templ, "%s", text);
    int count = 0;
    PtrList list = 0;
    if (!SelToArray(&count, &list, 0)) return 100;
    int status = 0;
    for (int i = 0; i < count; ++i) {
        ObjectRecord* o = static_cast<ObjectRecord*>(PtrListItemAt(list, i));
        char label[256];
        LabelIncrement(templ, label);
        // The class counter moves on only when the label is the one it would have given.
        const int cls = LabelClassOf(o);
        const LabelCounter saved = CurrentSketch->labelCounters[cls];
        char automatic[64];
        // Tries what the class would give next. If that is the very label being set, the counter
        // stays moved on, so the same name isn't given out again; if not, it is put back.
        LabelNextAuto(cls, automatic);
        if (std::strcmp(automatic, label) != 0) CurrentSketch->labelCounters[cls] = saved;
        // Running out of memory on one object is remembered for the result, but the others are
        // still named.
        if (LabelSet(o, label, 1) == 100) status = 100;
        if (showLabels && KindOwnLabel(o, o->kind)) LabelShow(o, 1, nullptr, 1);
        if (showLabels && UsesValueText(o) && CoreHooksTable.measureUseLabelName)
            CoreHooksTable.measureUseLabelName(o);
    }
    PtrListFree(&list);
    return status;
}

void RelabelCommand() {
    if (!CurrentSketch || !CoreHooksTable.runLabelDialog) return;
    int count = 0;
    PtrList list = 0;
    if (!SelToArray(&count, &list, 0) || count == 0) return;
    // The dialog starts with showing switched on only if every selected object already shows its
    // label.
    bool show = true;
    for (int i = 0; i < count; ++i) {
        ObjectRecord* o = static_cast<ObjectRecord*>(PtrListItemAt(list, i));
        // Measurements and calculations show their label by using it as their name.
        const bool shown = UsesValueText(o)
                               ? CoreHooksTable.valueShowsLabel && CoreHooksTable.valueShowsLabel(o)
                               : LabelIsShown(o);
        if (!shown) show = false;
    }
    char text[76];
    int length = 0;
    const char* label =
        LabelGetText(static_cast<ObjectRecord*>(PtrListItemAt(list, 0)), LabelLevelAuto, &length);
    // Leaves one byte of text for the terminator. The label is copied because the dialog edits the
    // buffer.
    if (length > 75) length = 75;
    std::memcpy(text, label, static_cast<size_t>(length));
    text[length] = 0;
    // Not needed any longer: RelabelSelection takes the selection anew.
    PtrListFree(&list);
    if (CoreHooksTable.runLabelDialog(text, sizeof text, &show)) RelabelSelection(text, show);
}

// ---- stored forms ----------------------------------------------------------------------------

int LabelRecordSize(const LabelRecord* label) {
    int n = 0;
    if (label->length > 0)
        n = label->length;
    else
        n = static_cast<int>(strnlen(label->inlineText, 5));
    // The text length is rounded down to an even number, so lengths of 4 and 5 both give 30 bytes.
    // LabelRecordWrite relies on this size for its check and for clearing.
    return 26 + (n & ~1);
}

int LabelRecordWrite(const LabelRecord* label, uint8_t* out, int size, bool handheld) {
    if (handheld && label->level > 8) return 10;
    const int total = LabelRecordSize(label);
    if (size < total) return 101;
    // Clears the whole record first, so the bytes that no field below writes, such as 10 to 13,
    // are 0.
    std::memset(out, 0, static_cast<size_t>(total));
    LePutU16(out, static_cast<unsigned>(label->level));
    LePutU16(out + 2, static_cast<unsigned>(label->shown));
    LePutU16(out + 4, label->field);
    LePutU16(out + 6, static_cast<uint16_t>(label->offsetX));
    LePutU16(out + 8, static_cast<uint16_t>(label->offsetY));
    PortDoublesToFile(out + 14, &label->pathPosition, 1);
    const char* text = label->length > 0 ? label->text : label->inlineText;
    PortPutCountedString(out + 22, text, 0);
    return 0;
}

// Fills a label from its stored form. Errors in the record are found before the old label is
// touched: 35 for a record that is too short or has a bad string, 9 for an unknown level.
int LabelRecordRead(LabelRecord* label, const uint8_t* in, int size) {
    if (size < 25) return 35;
    const unsigned level = LeGetU16(in);
    if (level > 8) return 9;
    char text[kLabelMaxText + 1];
    if (!PortGetCountedString(text, sizeof text, in + 22, size - 22)) return 35;
    // From here on the old text is gone; if memory runs out below, the label is left with the new
    // settings and no text.
    LabelFree(label);
    label->level = static_cast<int32_t>(level);
    label->shown = LeGetU16(in + 2) ? 1 : 0;
    label->field = static_cast<uint16_t>(LeGetU16(in + 4));
    label->offsetX = static_cast<int16_t>(LeGetU16(in + 6));
    // Offset y is stored in a 32-bit field; only its lower half counts.
    label->offsetY = static_cast<int16_t>(LeGetU16(in + 8));
    PortDoublesFromFile(&label->pathPosition, in + 14, 1);
    // An unusable position counts as not placed, and Anchor then chooses one at the next layout.
    if (!std::isfinite(label->pathPosition)) label->pathPosition = kLabelNotPlaced;
    const int n = static_cast<int>(std::strlen(text));
    if (n > kInlineMax) {
        char* owned = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1, 0));
        if (!owned) return 100;
        std::memcpy(owned, text, static_cast<size_t>(n) + 1);
        label->text = owned;
        label->length = static_cast<uint16_t>(n);
    } else {
        std::memcpy(label->inlineText, text, static_cast<size_t>(n));
    }
    // The subscript isn't part of the record, so it is found again from the text.
    LabelParseSubscript(&label->subscriptStart, n, text);
    return 0;
}

void LabelCounterWrite(const SketchRecord* sketch, int labelClass, uint8_t out[6]) {
    const LabelCounter& c = sketch->labelCounters[labelClass];
    LePutU16(out, static_cast<unsigned>(c.position));
    LePutU16(out + 2, static_cast<unsigned>(c.subscript));
    // The running number isn't saved; SetCounter starts it at 1 again when the counter is read.
    LePutU16(out + 4, 0);
}

namespace {
// A counter from a file is brought inside its alphabet: the position below its length and, for
// alphabets of fewer than two letters, a subscript of at least 1.
void SetCounter(SketchRecord* sketch, int labelClass, int position, int subscript) {
    char alphabet[kAlphabetMax + 1];
    const int n = PortLoadListStringN(10, labelClass, alphabet, sizeof alphabet);
    // For an alphabet of 26 letters a position of 40 becomes 25, the last letter; for an empty one
    // it becomes 0.
    if (position >= n) position = n > 0 ? n - 1 : 0;
    if (n < 2 && subscript < 1) subscript = 1;
    sketch->labelCounters[labelClass] = {position, subscript, 1};
}
} // namespace

int LabelCounterRead(SketchRecord* sketch, int labelClass, const uint8_t* in, int size) {
    if (size < 6) return 35;
    if (labelClass < 0 || labelClass >= kLabelClassCount) return 0;
    SetCounter(sketch, labelClass, static_cast<int>(LeGetU16(in)),
               static_cast<int>(LeGetU16(in + 2)));
    // A record longer than 6 bytes still sets the counter but is reported as 4.
    return size > 6 ? 4 : 0;
}

int LabelCountersReadV1(SketchRecord* sketch, const uint8_t* in, int size) {
    if (size < 78) return 35;
    // All 13 entries are checked before the first is used, so one value out of range leaves every
    // counter as it was, with 0 as the result.
    for (int i = 0; i < 13; ++i)
        if (LeGetU16(in + 6 * i) > 512 || LeGetU16(in + 6 * i + 2) > 0x8000) return 0;
    for (int code = 0; code < 13; ++code) {
        // Entries are ordered by stored code, not by class. Code 11 stands for the provisional
        // class, and codes that lead to no counter are passed over.
        const int cls = code == 11 ? kLabelProvisionalClass : KindFromCode(code);
        if (cls == KindUnknown || cls < 0 || cls >= kLabelClassCount) continue;
        SetCounter(sketch, cls, static_cast<int>(LeGetU16(in + 6 * code)),
                   static_cast<int>(LeGetU16(in + 6 * code + 2)));
    }
    return 0;
}

// The routine registered here is the same measuring step that LabelStore calls directly for labels
// of this text class.
void LabelRegister() { KindRegisterTextLayout(TextClassLabel, LabelUpdateLayout); }
