/*
 * Builds display trees for object labels, step sentences, object descriptions and unit names from
 * small markup templates. A template goes to the parser with a context whose placeholder callback
 * expands each "<%...>" into nodes. The callbacks are layered: the step callback handles its own
 * codes and passes the rest to the general one, and the label callback does the same for non-empty
 * content. Expansion recurses, since a placeholder can ask for a parent's label, which parses a
 * template of its own. MfsInlineDepth and the hook table are state shared by these paths. Parse
 * results above MfsParsePartial are failures.
 */
#include "engine/mfs/object_text.h"

#include "engine/core/descriptions.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/objects/straight.h"

#include <cstdio>
#include <cstring>

// Indexed by the row that MfsObjectLabel picks, so the order matters. The bare "<%>" reaches
// MfsLabelTemplatePlaceholder with length 0 and stands for the object's own label text; non-empty
// contents such as 'X2' or '1' go on to MfsPlaceholderExpand.
const char* const MfsLabelTemplates[16] = {
    "<%>",
    "<SO5<%>>",
    "<SO4<%>>",
    "<SO2<%>>",
    "<SO3<%>>",
    "<H<!100><%>>",
    "<H<!102><%>>",
    "<H<%'X2'><T'='><%'1'><(<%'Y2'>>>",
    "<H<T'x='><%'1'><(<T'y'>>>",
    "<H<%'Y2'><T'='><%'1'><(<%'X2'>>>",
    "<H<T'y='><%'1'><(<T'x'>>>",
    "<H<T'r='><%'1'><(<!71>>>",
    "<H<!71><T'='><%'1'><(<T'r'>>>",
    "<T1xx>",
    "<T1xy>",
    "<!71>",
};

// Two groups share this table: rows 0 to 3 are variable names, reached through VariableName, and
// rows 4 to 12 are unit layouts, chosen by MfsUnits. Moving a row means changing the indices in
// both places.
const char* const MfsVariableTemplates[13] = {
    "<T1xx>",
    "<T1xy>",
    "<!71>",
    "<T1xr>",
    "<H<T' '><%l><!d7><%a>>",
    "<H<T' '><S+2</<%a><%l>>>>",
    "<H<T' '><S+2</<%l><%a>>>>",
    "<%L>",
    "<%A>",
    "<H<T' '><%l>>",
    "<H<T' '><%a>>",
    "<!b0>",
    "<H<!70><%A>>",
};

// Above zero while a step sentence is being parsed. InlineFlag turns it into the inlineFlag
// argument for labels nested in that sentence.
int MfsInlineDepth = 0;
// Hooks may be unset, and each use here tests for null first. Without expressionForm the form
// counts as 0, without formula the '+' placeholder is a syntax error, and without both value label
// hooks a measure gets an ordinary label.
MfsObjectTextHooks MfsObjectTextHooksTable;

namespace {

constexpr int kArrowSymbol = 0xDE;

// The parser hands back a pointer to the parse member, so this cast holds only while parse is the
// first member of MfsObjectContext. UnitContext depends on the same layout.
MfsObjectContext* Ctx(MfsParseContext* c) { return reinterpret_cast<MfsObjectContext*>(c); }

int ParentCount(const ObjectRecord* o) {
    int n = 0;
    ObjParents(o, &n);
    return n;
}

bool IsDerivative(const ObjectRecord* o) { return TypeIsA(o->type, TypeAnyDerivative); }
bool IsComposedLevel(const ObjectRecord* o) {
    return o->label.level == LabelLevelFromParents || o->label.level == LabelLevelComposed;
}
// The index is checked against the current sketch's pair count, so without a sketch an object does
// not count as a tool's given here.
bool IsToolGiven(const ObjectRecord* o) {
    return o->toolGiven != -1 && CurrentSketch && o->toolGiven < CurrentSketch->toolPairCount;
}
int InlineFlag() { return MfsInlineDepth > 0 ? 1 : 0; }

MfsNode* NewText(MfsNode* parent, const char* text) {
    return MfsNewText(parent, text, static_cast<int>(std::strlen(text)));
}

MfsNode* ListText(MfsNode* parent, int list, int item) {
    char text[256];
    const int n = PortLoadListString(list, item, text);
    return MfsNewText(parent, text, n);
}

// Whether the label of an object is composed from its parents, and the parents it uses.
bool Composed(const ObjectRecord* o, int* first, int* last) {
    // The label level alone is not enough: LabelFromParents must also report a derived label,
    // unless the object is a derivative, which counts as composed either way. The range in first
    // and last is inclusive and means something only when the result is true.
    if (ParentCount(o) == 0 || !IsComposedLevel(o)) return false;
    int derived = 0;
    LabelFromParents(o, first, last, &derived);
    return derived || IsDerivative(o);
}

// Appends the bare label, without the marks or type name that MfsObjectLabel can add. A composed
// label is parsed through "<%>", whose callback calls this function again for each parent used, so
// the recursion ends at objects that carry their own text.
MfsNode* OneObjectLabel(ObjectRecord* o, MfsNode* parent) {
    int first = 0, last = 0;
    if (Composed(o, &first, &last)) {
        MfsObjectContext context;
        MfsObjectContextInit(&context, o, MfsLabelTemplatePlaceholder);
        MfsNode* tree = nullptr;
        const int r = MfsParseTemplate("<%>", 3, &context.parse, parent, &tree);
        return r <= MfsParsePartial ? tree : nullptr;
    }
    int n = 0;
    const char* text = LabelGetText(o, LabelLevelFromParents, &n);
    MfsNode* tree = MfsLabelWithSubscript(text, n, o->label.subscriptStart);
    if (tree) MfsAppendChild(parent, tree);
    return tree;
}

// ---- rows of parents -------------------------------------------------------------------

MfsNode* ParentLabelAt(ObjectRecord* o, int i, MfsNode* parent) {
    ObjectRecord* p = ObjParent(o, i);
    return p ? MfsObjectLabel(p, parent, -1, InlineFlag()) : nullptr;
}

// Builds "a arrow b" in a detached row and attaches it as the last step, so a missing object or a
// failed allocation frees the row and leaves the parent node untouched.
MfsNode* JoinWithArrow(ObjectRecord* a, ObjectRecord* b, MfsNode* parent) {
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    MfsNode* symbol = nullptr;
    bool ok = a && b && MfsObjectLabel(a, row, -1, InlineFlag()) && NewText(row, " ") &&
              (symbol = MfsNodeNew(MfsKindSymbol, row, 0)) && NewText(row, " ") &&
              MfsObjectLabel(b, row, -1, InlineFlag());
    if (!ok) {
        MfsNodeFree(row);
        return nullptr;
    }
    MfsSymbolSet(symbol, kArrowSymbol);
    MfsAppendChild(parent, row);
    return row;
}

// Parents are taken two by two: i = 0 joins parents 0 and 1, i = 1 joins parents 2 and 3. The
// caller passes half the parent count, so an odd last parent is left out.
MfsNode* ParentPairAt(ObjectRecord* o, int i, MfsNode* parent) {
    return JoinWithArrow(ObjParent(o, 2 * i), ObjParent(o, 2 * i + 1), parent);
}

// Iteration rules: points per map p and the number of maps, from the rule's kind data.
struct IterShape {
    // From this index the parents lie in blocks of "points" entries: first the pre-images, then
    // one block of images per map. With start 1, points 2 and maps 2, parents 1 and 2 are
    // pre-images, 3 and 4 the images of map 0, and 5 and 6 those of map 1.
    int start; // the first mapped parent
    int points;
    int maps;
};
IterShape IterShapeOf(const ObjectRecord* o) {
    IterShape s{o->production == ProdIterRuleValueDepth ? 2 : 1, 0, 0};
    // The counts are two 16-bit integers at the head of the kind data. With an invalid kind or
    // less than 4 bytes of data both stay 0, and negative counts are raised to 0, so the rows
    // built from them are empty.
    if (KindIsValid(o->kind) && ObjKindDataSize(o->kind) >= 4) {
        int16_t v[2];
        std::memcpy(v, ObjKindData(o), sizeof v);
        s.points = v[0] > 0 ? v[0] : 0;
        s.maps = v[1] > 0 ? v[1] : 0;
    }
    return s;
}

// Adding points moves from a pre-image to its image in the first block, so these pairs describe
// map 0 alone.
MfsNode* IterMapPairAt(ObjectRecord* o, int i, MfsNode* parent) {
    const IterShape s = IterShapeOf(o);
    return JoinWithArrow(ObjParent(o, s.start + i), ObjParent(o, s.start + i + s.points), parent);
}

MfsNode* IterPreImageAt(ObjectRecord* o, int i, MfsNode* parent) {
    return ParentLabelAt(o, IterShapeOf(o).start + i, parent);
}

// A MfsItemBuilder receives just one index, so the map number travels through this global.
// IterMapRow must set it before it builds its row.
int gIterMap = 0; // the map whose images IterImageAt lists

MfsNode* IterImageAt(ObjectRecord* o, int j, MfsNode* parent) {
    const IterShape s = IterShapeOf(o);
    return ParentLabelAt(o, s.start + j + (gIterMap + 1) * s.points, parent);
}

MfsNode* IterMapRow(ObjectRecord* o, int m, MfsNode* parent) {
    const IterShape s = IterShapeOf(o);
    gIterMap = m;
    MfsNode* row = MfsParentLabelRow(s.points, 4, 0, IterImageAt, o, nullptr);
    if (!row) return nullptr;
    // The images are put in brackets when there is more than one, which keeps the groups of
    // different maps apart in the list built for '5'. The row belongs to the brackets once
    // appended, and from then on the brackets stand for both.
    if (s.points > 1) {
        MfsNode* brackets = MfsNodeNew(MfsKindBrackets, nullptr, 0);
        if (!brackets) {
            MfsNodeFree(row);
            return nullptr;
        }
        MfsAppendChild(brackets, row);
        row = brackets;
    }
    MfsAppendChild(parent, row);
    return row;
}

// Expands "@1" to "@5": all parents, parents in pairs, pre-images joined to their first images,
// pre-images alone, and the image groups of each map. The second argument of each call is how many
// items are shown before the list is cut short.
int ExpandParentRow(MfsNode** node, char digit, ObjectRecord* o, MfsNode* parent) {
    const int n = ParentCount(o);
    const IterShape s = IterShapeOf(o);
    MfsNode* row = nullptr;
    switch (digit) {
    case '1':
        row = MfsParentLabelRow(n, 6, 1, ParentLabelAt, o, parent);
        break;
    case '2':
        row = MfsParentLabelRow(n / 2, 6, 1, ParentPairAt, o, parent);
        break;
    case '3':
        row = MfsParentLabelRow(s.points, 4, 1, IterMapPairAt, o, parent);
        break;
    case '4':
        row = MfsParentLabelRow(s.points, 4, 1, IterPreImageAt, o, parent);
        break;
    case '5':
        row = MfsParentLabelRow(s.maps, 3, 1, IterMapRow, o, parent);
        break;
    default:
        return MfsParseSyntax;
    }
    *node = row;
    // A null row is reported as out of memory even when the cause was a missing parent, because
    // the builders return null for both.
    return row ? MfsParseOk : MfsParseNoMemory;
}

// "TA": the angle of the parameter block with its unit, pi drawn as its symbol.
int ExpandAngle(MfsNode** node, ObjectRecord* o, MfsNode* parent) {
    int bytes = 0;
    const void* block = ObjParamBytes(o, &bytes);
    // The block holds a double at byte 16 and a 32-bit unit at byte 24. They are copied out with
    // memcpy, so the block needs no particular alignment.
    if (!block || bytes < 32) return MfsParseSyntax;
    double value = 0;
    int32_t unit = 0;
    std::memcpy(&value, static_cast<const char*>(block) + 16, 8);
    std::memcpy(&unit, static_cast<const char*>(block) + 24, 4);
    char text[128];
    // The number is limited to half of the buffer, which leaves the other half for the unit text
    // appended next. A unit outside 0 to 2 adds no text.
    ValueFormat(text, 64, value, false);
    if (unit >= 0 && unit <= 2) {
        char unitText[64];
        PortLoadListStringN(7, 12 + unit, unitText, sizeof unitText);
        TextAppendBounded(text, sizeof text, unitText, 0);
    }
    const char* pi = std::strstr(text, "Pi");
    if (!pi) {
        *node = NewText(parent, text);
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    // The text is split around "Pi" and rebuilt as markup, leaving out empty pieces. For example
    // "2Pi/3" becomes <H<T'2'><!70><T'/3'>>, while a plain "Pi" becomes <H<!70>>. The unit text
    // was appended earlier, so it ends up in the tail piece.
    char markup[320] = "<H";
    if (pi > text) {
        TextAppendBounded(markup, sizeof markup, "<T'", 0);
        TextAppendBounded(markup, sizeof markup, text, static_cast<int>(pi - text));
        TextAppendBounded(markup, sizeof markup, "'>", 0);
    }
    TextAppendBounded(markup, sizeof markup, "<!70>", 0);
    if (pi[2]) {
        TextAppendBounded(markup, sizeof markup, "<T'", 0);
        TextAppendBounded(markup, sizeof markup, pi + 2, 0);
        TextAppendBounded(markup, sizeof markup, "'>", 0);
    }
    TextAppendBounded(markup, sizeof markup, ">", 0);
    MfsNode* tree = nullptr;
    const int r = MfsParse(&tree, markup, nullptr);
    if (r > MfsParsePartial) return r;
    MfsAppendChild(parent, tree);
    *node = tree;
    return r;
}

MfsNode* VariableName(int row, MfsNode* parent) {
    MfsNode* tree = nullptr;
    if (MfsParse(&tree, MfsVariableTemplates[row], nullptr) > MfsParsePartial) return nullptr;
    MfsAppendChild(parent, tree);
    return tree;
}

int Form(ObjectRecord* o) {
    return MfsObjectTextHooksTable.expressionForm ? MfsObjectTextHooksTable.expressionForm(o) : 0;
}

// The axis name of a coordinate system ("X" or "Y"), or the literal name for a tool's given.
int ExpandAxis(MfsNode** node, char letter, ObjectRecord* target, MfsNode* parent) {
    if (IsToolGiven(target)) {
        *node = VariableName(letter == 'X' ? 0 : 1, parent);
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    if (target->production != ProdCoordSystem || ParentCount(target) < 2) return MfsParseSyntax;
    // The two axes are the first two parents in either order. If the first one's direction does
    // not match the letter, the second is taken without a test of its own; a first parent that is
    // not a KindAxis counts as not horizontal.
    ObjectRecord* axis = ObjParent(target, 0);
    const bool horizontal =
        axis->kind == KindAxis && static_cast<AxisData*>(ObjKindData(axis))->horizontal;
    if (horizontal != (letter == 'X')) axis = ObjParent(target, 1);
    *node = MfsObjectLabel(axis, parent, -1, InlineFlag());
    return *node ? MfsParseOk : MfsParseNoMemory;
}

// Rows of MfsVariableTemplates by expression form. Rows 0 and 1 are a pair, as are 2 and 3, and
// the dependent variable is the other member of the pair: form 2 gives row 2 for 'd' and row 3 for
// 'r'.
constexpr int kIndependentRow[4] = {0, 1, 2, 3};
constexpr int kDependentRow[4] = {1, 0, 3, 2};

int ExpandVariable(MfsNode** node, char letter, ObjectRecord* target, MfsNode* parent) {
    int form = 0;
    if (target->type == TypeFunction) {
        form = Form(target);
    } else if (target->type == TypeFunctionPlot) {
        form = Form(target);
        if (target->production == ProdFunctionPlot && (form == 0 || form == 1) &&
            ParentCount(target) >= 2) {
            // Form 0 runs along X and form 1 along Y. So 'd' with form 1 asks for the Y axis, and
            // 'r' with form 1 for the X axis, of the coordinate system that is the plot's second
            // parent.
            const bool independent = letter == 'd';
            const char axis = (form == 0) == independent ? 'X' : 'Y';
            return ExpandAxis(node, axis, ObjParent(target, 1), parent);
        }
    } else {
        return MfsParseSyntax;
    }
    if (form < 0 || form > 3) return MfsParseSyntax;
    *node = VariableName(letter == 'd' ? kIndependentRow[form] : kDependentRow[form], parent);
    return *node ? MfsParseOk : MfsParseNoMemory;
}

// ---- units -------------------------------------------------------------------------------

struct UnitContext {
    MfsParseContext parse;
    int angle;
    int distance;
};

int MfsUnitPlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                       MfsParseContext* context) {
    auto* u = reinterpret_cast<UnitContext*>(context);
    if (length != 1 || !CurrentSketch) return MfsParseSyntax;
    // The unit texts of string list 7: names and abbreviations, by the sketch's units.
    const char c = content[0];
    const bool angle = c == 'A' || c == 'a';
    if (!angle && c != 'L' && c != 'l') return MfsParseSyntax;
    // Each base starts a run of texts indexed by the unit: 'L' from 9, 'A' from 12, 'l' from 15,
    // 'a' from 18. With distanceUnit 1, 'L' loads item 10. The runs are three apart, so a unit
    // value of 3 would read from the next one.
    const int base = c == 'A' ? 12 : c == 'a' ? 18 : c == 'L' ? 9 : 15;
    const int item = base + (angle ? CurrentSketch->angleUnit : CurrentSketch->distanceUnit);
    const int power = angle ? u->angle : u->distance;
    if (power == 1) {
        *node = ListText(parent, 7, item);
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    // A power other than 1 is written as an exponent. The script is built detached, so a failure
    // halfway frees it together with whatever it already holds.
    MfsNode* script = MfsNodeNew(MfsKindSuperscript, nullptr, 0);
    char number[16];
    std::snprintf(number, sizeof number, "%i", power);
    if (!script || !ListText(script, 7, item) || !NewText(script, number)) {
        MfsNodeFree(script);
        return MfsParseNoMemory;
    }
    MfsAppendChild(parent, script);
    *node = script;
    return MfsParseOk;
}

} // namespace

// ---- contexts and templates ----------------------------------------------------------------

void MfsObjectContextInit(MfsObjectContext* context, ObjectRecord* object,
                          int (*placeholder)(MfsNode**, const char*, int, MfsNode*,
                                             MfsParseContext*)) {
    // Clearing everything first gives a null pendingName, step number 0 and marked false. Callers
    // set their extra fields after this call, or they would be wiped.
    std::memset(context, 0, sizeof *context);
    context->parse.placeholder = placeholder;
    context->object = object;
}

// Parses a template, normalises the tree and then appends it to parent. Callers must go on with
// the node in out, because normalising can return a different root. Some callers pass a null
// parent to get a detached tree, which they then own.
int MfsParseTemplate(const char* templ, int length, MfsParseContext* context, MfsNode* parent,
                     MfsNode** out) {
    if (out) *out = nullptr;
    MfsNode* tree = nullptr;
    const int r = MfsParseN(&tree, templ, static_cast<size_t>(length), context);
    if (r > MfsParsePartial || !tree) {
        MfsNodeFree(tree);
        return r > MfsParsePartial ? r : MfsParseSyntax;
    }
    tree = MfsNormalize(tree, nullptr);
    MfsAppendChild(parent, tree);
    if (out) *out = tree;
    return r;
}

// Takes ownership of tree: on failure it is freed along with the row, so the caller must drop its
// pointer and use the result instead.
MfsNode* MfsPrefixText(const char* text, int n, MfsNode* tree) {
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row || !MfsNewText(row, text, n)) {
        MfsNodeFree(row);
        MfsNodeFree(tree);
        return nullptr;
    }
    MfsAppendChild(row, tree);
    return MfsNormalize(row, nullptr);
}

// A negative subscriptStart means it has to be found by parsing the text. The character at that
// position and the last character are delimiters and are dropped: "A[1]" with start 1 gives the
// base "A" and a subscript of length 4 - 1 - 2 = 1, "1". A start of 0 or less, or one too near the
// end to leave room for both delimiters, yields plain text.
MfsNode* MfsLabelWithSubscript(const char* text, int length, int subscriptStart) {
    if (!text) length = 0;
    if (subscriptStart < 0) {
        uint16_t start = 0;
        LabelParseSubscript(&start, length, text);
        subscriptStart = start;
    }
    if (subscriptStart <= 0 || subscriptStart >= length - 1)
        return MfsNewText(nullptr, text ? text : "", length);
    MfsNode* script = MfsNodeNew(MfsKindSubscript, nullptr, 0);
    if (!script || !MfsNewText(script, text, subscriptStart) ||
        !MfsNewText(script, text + subscriptStart + 1, length - subscriptStart - 2)) {
        MfsNodeFree(script);
        return nullptr;
    }
    return script;
}

// The form controls the type name in front: negative adds none, 0 adds it when the label has no
// mark of its own, and 1 or more adds it in any case.
MfsNode* MfsObjectLabel(ObjectRecord* object, MfsNode* parent, int form, int inlineFlag) {
    if (!object) return nullptr;
    const MfsObjectTextHooks& hooks = MfsObjectTextHooksTable;
    // A measure whose mode is 0 is shown through the value hook instead of a label template. A
    // ratio inside a step sentence is the exception and takes the ordinary path.
    if (TypeIsA(object->type, TypeMeasure) && hooks.valueLabelMode && hooks.valueLabelText &&
        hooks.valueLabelMode(object) == 0 &&
        !(inlineFlag && object->production == ProdMeasureRatio)) {
        MfsInlineScope depth(inlineFlag ? 1 : 0);
        return hooks.valueLabelText(object, parent);
    }
    // The returned text is dropped; the call is made for its effect on the object, and label.level
    // is read after it.
    LabelGetText(object, LabelLevelFromParents, nullptr);
    int row = 0;
    bool marked = false;
    const int level = object->label.level;
    if (level == LabelLevelFromParents) {
        switch (object->kind) {
        case KindStraight:
            row = TypeIsA(object->type, TypeSegment) ? 3
                  : TypeIsA(object->type, TypeLine)  ? 2
                  : TypeIsA(object->type, TypeRay)   ? 4
                                                     : 0;
            marked = true;
            break;
        case KindCircle:
        case KindCircleInterior:
            row = 5;
            marked = true;
            break;
        case KindPolygon:
            if (TypeIsA(object->type, TypeTriangle)) {
                row = 6;
                marked = true;
            }
            break;
        case KindArc:
        case KindArcInterior:
            row = 1;
            marked = true;
            break;
        default:
            break;
        }
    } else if (level == LabelLevelComposed && object->type == TypeFunctionPlot) {
        // Plots are labelled as equations. Forms 0 and 1 swap the roles of x and y, and a tool's
        // given uses the rows with literal letters instead of the axis labels looked up through
        // 'X2' and 'Y2'.
        const bool given = object->toolGiven != -1;
        switch (Form(object)) {
        case 0:
            row = given ? 10 : 9;
            break;
        case 1:
            row = given ? 8 : 7;
            break;
        case 2:
            row = 11;
            break;
        case 3:
            row = 12;
            break;
        default:
            row = 10;
            break;
        }
    }
    MfsObjectContext context;
    MfsObjectContextInit(&context, object, MfsLabelTemplatePlaceholder);
    context.marked = marked;
    MfsNode* tree = nullptr;
    const char* templ = MfsLabelTemplates[row];
    const int r = MfsParseN(&tree, templ, std::strlen(templ), &context.parse);
    if (r > MfsParsePartial || !tree) {
        MfsNodeFree(tree);
        return nullptr;
    }
    if (form >= 1 || (form == 0 && !marked)) {
        char name[256];
        // One byte is held back so that the space can replace the terminator. The text is then
        // passed with its explicit length n + 1 and needs no terminator.
        const int n = TypeNameGet(ObjGivenType(object), 0, form, name, sizeof name - 1);
        name[n] = ' ';
        tree = MfsPrefixText(name, n + 1, tree);
        if (!tree) return nullptr;
    }
    MfsAppendChild(parent, tree);
    return tree;
}

int MfsLabelTemplatePlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                                MfsParseContext* context) {
    if (length > 0) return MfsPlaceholderExpand(node, content, length, parent, context);
    ObjectRecord* o = Ctx(context)->object;
    int first = 0, last = 0;
    if (Composed(o, &first, &last)) {
        MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
        if (!row) return MfsParseNoMemory;
        ObjectRecord* previous = nullptr;
        for (int i = first; i <= last; ++i) {
            ObjectRecord* p = ObjParent(o, i);
            // Missing parents are skipped, and so is one that repeats the parent just shown:
            // parents A, A, B give "AB".
            if (!p || p == previous) continue;
            previous = p;
            if (!OneObjectLabel(p, row)) {
                MfsNodeFree(row);
                return MfsParseNoMemory;
            }
        }
        // A derivative with a single source takes that source's label plus a prime. As the
        // source's label is built the same way, the derivative of f reads f' and, when f' is
        // composed too, its own derivative reads f''.
        if (first == last && IsDerivative(o) && !NewText(row, "'")) {
            MfsNodeFree(row);
            return MfsParseNoMemory;
        }
        row = MfsNormalize(row, nullptr);
        MfsAppendChild(parent, row);
        *node = row;
        return MfsParseOk;
    }
    *node = OneObjectLabel(o, parent);
    return *node ? MfsParseOk : MfsParseNoMemory;
}

// Content is a code letter followed by digits, or digits alone for plain labels. Digit 0 is the
// object itself and 1 to 9 are its parents counted from one; a digit beyond the parent count is a
// syntax error. Longer 'R' contents are parsed as a template in the same context.
int MfsPlaceholderExpand(MfsNode** node, const char* content, int length, MfsNode* parent,
                         MfsParseContext* context) {
    *node = nullptr;
    if (length <= 0) return MfsParseSyntax;
    ObjectRecord* o = Ctx(context)->object;
    const char c = content[0];
    if (c == 'R' && length > 3) {
        const int r = MfsParseTemplate(content + 1, length - 1, context, parent, node);
        return r;
    }
    if (c == '@' && length == 2) return o ? ExpandParentRow(node, content[1], o, parent) : 3;
    if (c == 'T') {
        if (length == 2 && content[1] == 'A' && o) return ExpandAngle(node, o, parent);
        return MfsParseSyntax;
    }
    const bool digit = c >= '0' && c <= '9';
    if (!digit && c != '+' && c != 'L' && c != 'X' && c != 'Y' && c != 'd' && c != 'r')
        return MfsParseSyntax;
    if (!o) return MfsParseSyntax;
    int at = digit ? 0 : 1;
    int form = 0;
    // An optional marker and letter after 'L' select the form: 'a' is 0, 'b' is 1, and so on. At
    // least one digit must still follow.
    if (c == 'L' && at + 1 < length && content[at] == TextFormMarker()) {
        form = content[at + 1] - 'a';
        at += 2;
    }
    if (at >= length || content[at] < '0' || content[at] > '9') return MfsParseSyntax;
    int parents = ParentCount(o);
    if (parents > 9) parents = 9;
    // These codes use just their first digit. The loop leaves after it, so later characters are
    // not even checked.
    const bool firstOnly = c == 'X' || c == 'Y' || c == 'd' || c == 'r';
    MfsNode* previous = nullptr;
    for (; at < length; ++at) {
        if (content[at] < '0' || content[at] > '9') return MfsParseSyntax;
        const int k = content[at] - '0';
        if (k > parents) {
            MfsNodeFree(previous);
            return MfsParseSyntax;
        }
        ObjectRecord* target = k == 0 ? o : ObjParent(o, k - 1);
        // Only the last target's text stays; the earlier ones are built for their labels.
        MfsNodeFree(previous);
        previous = nullptr;
        int r = MfsParseOk;
        switch (c) {
        case 'L':
            previous = MfsObjectLabel(target, parent, form, InlineFlag());
            break;
        case '+':
            previous = MfsObjectTextHooksTable.formula
                           ? MfsObjectTextHooksTable.formula(target, parent)
                           : nullptr;
            if (!previous) return MfsParseSyntax;
            break;
        case 'X':
        case 'Y':
            r = ExpandAxis(&previous, c, target, parent);
            break;
        case 'd':
        case 'r':
            r = ExpandVariable(&previous, c, target, parent);
            break;
        default:
            previous = MfsObjectLabel(target, parent, -1, InlineFlag());
            break;
        }
        if (r > MfsParsePartial) return r;
        if (!previous) return MfsParseNoMemory;
        if (firstOnly) break;
    }
    *node = previous;
    return MfsParseOk;
}

// Lists up to "most" items, each made by builder. With count 3, most 6 and useAnd set, list item
// 19 separates the first two and item 28 precedes the last. With count 8 and most 6, six items are
// followed by items 19 and 30, and item 28 is not used.
MfsNode* MfsParentLabelRow(int count, int most, int useAnd, MfsItemBuilder builder,
                           ObjectRecord* object, MfsNode* parent) {
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    const int shown = count > most ? most : count;
    bool ok = true;
    for (int i = 0; ok && i < shown; ++i) {
        if (i > 0) {
            const bool beforeLast = useAnd && count <= most && i == shown - 1;
            ok = ListText(row, 3, beforeLast ? 28 : 19) != nullptr;
        }
        if (ok) ok = builder(object, i, row) != nullptr;
    }
    if (ok && count > most) ok = ListText(row, 3, 19) && ListText(row, 3, 30);
    if (!ok) {
        MfsNodeFree(row);
        return nullptr;
    }
    // A list with no items still gets an empty node, so the row is never without a child when it
    // is normalised.
    if (!row->firstChild && !MfsNodeNew(MfsKindEmpty, row, 0)) {
        MfsNodeFree(row);
        return nullptr;
    }
    row = MfsNormalize(row, nullptr);
    MfsAppendChild(parent, row);
    return row;
}

// Chooses a layout from the signs of the two powers. Distance 1 with angle -2 takes row 6,
// distance over angle, with the angle power negated to 2 because the fraction already expresses
// the sign. Powers of equal sign share row 4, a product.
MfsNode* MfsUnits(int anglePower, int distancePower, MfsNode* parent, int piFlag) {
    const int a = anglePower, d = distancePower;
    if (a == 0 && d == 0) return MfsNodeNew(MfsKindEmpty, parent, 0);
    int row = 0;
    UnitContext context{};
    context.parse.placeholder = MfsUnitPlaceholder;
    context.angle = a;
    context.distance = d;
    const int angleUnit = CurrentSketch ? CurrentSketch->angleUnit : 1;
    if (d == 0 && a == 1) {
        row = angleUnit == UnitRadians ? (piFlag ? 12 : 8) : 11;
    } else if (d == 0) {
        row = 10;
    } else if (a == 0) {
        row = d == 1 ? 7 : 9;
    } else if ((d > 0) == (a > 0)) {
        row = 4;
    } else if (d > 0) {
        row = 6;
        context.angle = -a;
    } else {
        row = 5;
        context.distance = -d;
    }
    const char* templ = MfsVariableTemplates[row];
    MfsNode* tree = nullptr;
    const int r = MfsParseTemplate(templ, static_cast<int>(std::strlen(templ)), &context.parse,
                                   parent, &tree);
    return r <= MfsParsePartial ? tree : nullptr;
}

// ---- steps and descriptions ----------------------------------------------------------------

MfsNode* MfsStepDescription(int stepNumber, ObjectRecord* object, const char* templ) {
    if (!templ) return nullptr;
    MfsObjectContext context;
    MfsObjectContextInit(&context, object, MfsStepPlaceholder);
    context.stepNumber = stepNumber;
    // Makes labels nested in the sentence see an inline flag of 1, which among other things sends
    // measure ratios to their ordinary label.
    MfsInlineDepth = 1;
    MfsNode* tree = nullptr;
    const int r = MfsParseN(&tree, templ, std::strlen(templ), &context.parse);
    MfsInlineDepth = 0;
    // A name prepared by '&' that no '$' picked up still belongs to the context, so it is freed
    // here whether or not the parse succeeded.
    MfsNodeFree(context.pendingName);
    if (r > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

// Handles the codes special to step sentences. A code with an unexpected length mostly breaks out
// of the switch and is tried by MfsPlaceholderExpand.
int MfsStepPlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                       MfsParseContext* context) {
    *node = nullptr;
    MfsObjectContext* ctx = Ctx(context);
    ObjectRecord* o = ctx->object;
    if (length <= 0) return MfsParseSyntax;
    switch (content[0]) {
    case '#': {
        if (length != 1) break;
        // Step number 0 means an unnumbered step. An empty node is returned because a null one
        // would be reported as out of memory.
        if (ctx->stepNumber == 0) {
            *node = MfsNodeNew(MfsKindEmpty, parent, 0);
        } else {
            char number[24];
            std::snprintf(number, sizeof number, "%i. ", ctx->stepNumber);
            *node = NewText(parent, number);
        }
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    case '$':
        // Moves the prepared name into the tree. Clearing the field hands over ownership, so
        // MfsStepDescription does not free it a second time, and a second '$' is a syntax error.
        if (!ctx->pendingName) return MfsParseSyntax;
        MfsAppendChild(parent, ctx->pendingName);
        *node = ctx->pendingName;
        ctx->pendingName = nullptr;
        return MfsParseOk;
    case '&': {
        if (!o) return MfsParseSyntax;
        // The name has to be ready before the list template is parsed, since a '$' in that
        // template takes it from this same context. A name left from an earlier '&' is freed
        // first.
        MfsNodeFree(ctx->pendingName);
        ctx->pendingName = nullptr;
        const char* name = length == 1 ? "<%0>" : content + 1;
        const int nameLength = length == 1 ? 4 : length - 1;
        int r = MfsParseTemplate(name, nameLength, context, nullptr, &ctx->pendingName);
        if (r > MfsParsePartial) return r;
        const bool quoted = o->label.level >= LabelLevelMeasureName && o->label.field != 0;
        char templ[256];
        const int n = PortLoadListString(13, quoted ? 128 : 127, templ);
        return MfsParseTemplate(templ, n, context, parent, node);
    }
    case '*':
        if (length != 1) break;
        if (o && o->hidden != ObjShown)
            *node = ListText(parent, 13, 112);
        else
            *node = MfsNodeNew(MfsKindEmpty, parent, 0);
        return *node ? MfsParseOk : MfsParseNoMemory;
    case '=': {
        if (length != 1) break;
        char templ[256];
        const int n = PortLoadListString(13, 106, templ);
        return MfsParseTemplate(templ, n, context, parent, node);
    }
    case '^': {
        if (!o || (length != 2 && length != 4)) return MfsParseSyntax;
        int form = 0;
        if (length == 4) {
            // The four-character variant carries the marker and a form letter after the code, with
            // 'a' as form 0; the two-character one uses form 0.
            if (content[2] != TextFormMarker()) return MfsParseSyntax;
            form = content[3] - 'a';
        }
        DescribeContext describe{o, -1, 0};
        char text[kDescribeMaxPlaceholder + 1];
        const int n = ObjDescribeExpand(&describe, content[1], form, text, sizeof text);
        *node = MfsNewText(parent, text, n < kDescribeMaxPlaceholder ? n : kDescribeMaxPlaceholder);
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    default:
        break;
    }
    return MfsPlaceholderExpand(node, content, length, parent, context);
}

MfsNode* MfsObjectStepText(int stepNumber, ObjectRecord* object) {
    char templ[256];
    PortLoadListString(13, ObjDescribeTemplateIndex(object, 1), templ);
    return MfsStepDescription(stepNumber, object, templ);
}

// Uses the general placeholder callback, so the step codes are not available in this template. The
// result has no parent and belongs to the caller; it is null when the parse fails.
MfsNode* MfsObjectDescription(ObjectRecord* object) {
    char templ[256];
    if (object->type == TypeFunction)
        PortLoadListString(14, 55, templ);
    else
        std::strcpy(templ, "<%0>");
    MfsObjectContext context;
    MfsObjectContextInit(&context, object, MfsPlaceholderExpand);
    MfsNode* tree = nullptr;
    const int r = MfsParseTemplate(templ, static_cast<int>(std::strlen(templ)), &context.parse,
                                   nullptr, &tree);
    return r <= MfsParsePartial ? tree : nullptr;
}
