/*
 * Builds formatted-text trees for object labels, formulas, units and step descriptions, and draws
 * an object's stored tree. Short mark-up templates are parsed with a context whose placeholder
 * function is called back, and that function may build labels or parse further templates in turn.
 * Expressions are instead built directly from their tokens, from the last one backwards. Builders
 * assemble a detached tree and append it to the parent once complete, with null meaning failure.
 * The nesting depth in MfsInlineDepth is shared by them and decides between tall and one-line
 * layouts.
 */
#include "engine/objects/object_text.h"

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
#include "engine/mfs/mfs_layout.h"
#include "engine/objects/calc.h"
#include "engine/objects/expr.h"
#include "engine/objects/measure.h"
#include "engine/objects/straight.h"
#include "engine/objects/text_kinds.h"

#include <cstdio>
#include <cstring>

// The rows are picked by number in MfsObjectLabel, so their order is fixed: 0 is the bare label, 1
// to 6 mark arcs, lines, segments, rays, circles and triangles, and 7 to 12 are function plots by
// expression form. The empty placeholder stands for the object's own label.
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

// Two uses share this table. Rows 0 to 3 are variable names, picked by VariableName; rows 4 to 12
// are unit patterns, picked by MfsUnits, whose letters are filled in by MfsUnitPlaceholder.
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

// At 0, fractions and parentheses are drawn as tall elements. Above 0 they become text in a row,
// and from 3 on powers and roots do so too.
int MfsInlineDepth = 0;

namespace {

constexpr int kArrowSymbol = 0xDE;

// Holds just for contexts set up by MfsObjectContextInit; the unit placeholder has a context type
// of its own.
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
bool IsToolGiven(const ObjectRecord* o) {
    return o->toolGiven != -1 && CurrentSketch && o->toolGiven < CurrentSketch->toolPairCount;
}
// Reduces the depth to 0 or 1, so a nested label is told that it is inline, not how deep it lies.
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
    if (ParentCount(o) == 0 || !IsComposedLevel(o)) return false;
    int derived = 0;
    LabelFromParents(o, first, last, &derived);
    // A derivative counts as composed even when the label code reports no derived text, because
    // its name comes from its parent with a prime added.
    return derived || IsDerivative(o);
}

// A composed label is parsed from the empty placeholder, which leads back here for each parent
// used. The recursion ends at objects with a text of their own.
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

// The row stays detached until both labels are in, so a failure leaves nothing behind in the
// parent. A missing object on either side is a failure too.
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

// Pair i joins parents 2i and 2i + 1, so pair 1 joins parents 2 and 3, counted from zero.
MfsNode* ParentPairAt(ObjectRecord* o, int i, MfsNode* parent) {
    return JoinWithArrow(ObjParent(o, 2 * i), ObjParent(o, 2 * i + 1), parent);
}

// Iteration rules: points per map p and the number of maps, from the rule's kind data.
struct IterShape {
    int start; // the first mapped parent
    int points;
    int maps;
};
IterShape IterShapeOf(const ObjectRecord* o) {
    IterShape s{o->production == ProdIterRuleValueDepth ? 2 : 1, 0, 0};
    // Without enough kind data the counts stay zero, and negative counts are raised to zero, so
    // the rows built from them are empty.
    if (KindIsValid(o->kind) && ObjKindDataSize(o->kind) >= 4) {
        int16_t v[2];
        std::memcpy(v, ObjKindData(o), sizeof v);
        s.points = v[0] > 0 ? v[0] : 0;
        s.maps = v[1] > 0 ? v[1] : 0;
    }
    return s;
}

// Pairs a point with its image under the first map; the other maps are shown by IterMapRow.
MfsNode* IterMapPairAt(ObjectRecord* o, int i, MfsNode* parent) {
    const IterShape s = IterShapeOf(o);
    return JoinWithArrow(ObjParent(o, s.start + i), ObjParent(o, s.start + i + s.points), parent);
}

MfsNode* IterPreImageAt(ObjectRecord* o, int i, MfsNode* parent) {
    return ParentLabelAt(o, IterShapeOf(o).start + i, parent);
}

// The item builder's parameters have no room for a second index, so IterMapRow leaves the map
// number here before it starts the row.
int gIterMap = 0; // the map whose images IterImageAt lists

MfsNode* IterImageAt(ObjectRecord* o, int j, MfsNode* parent) {
    const IterShape s = IterShapeOf(o);
    // The added 1 skips the block of the points themselves: with start 1 and two points, map 0
    // begins at parent 3.
    return ParentLabelAt(o, s.start + j + (gIterMap + 1) * s.points, parent);
}

MfsNode* IterMapRow(ObjectRecord* o, int m, MfsNode* parent) {
    const IterShape s = IterShapeOf(o);
    gIterMap = m;
    MfsNode* row = MfsParentLabelRow(s.points, 4, 0, IterImageAt, o, nullptr);
    if (!row) return nullptr;
    // A single image stands alone; several are put in brackets so that one map's images read as a
    // group.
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

// The digit picks both the builder and how many items are shown before the row is cut short: 6
// parents or pairs, 4 points, 3 maps. For digit 2 an odd last parent is left out, so five parents
// give two pairs.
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
    return row ? MfsParseOk : MfsParseNoMemory;
}

// "TA": the angle of the parameter block with its unit, pi drawn as its symbol.
int ExpandAngle(MfsNode** node, ObjectRecord* o, MfsNode* parent) {
    int bytes = 0;
    const void* block = ObjParamBytes(o, &bytes);
    // The value is read at byte 16 and the unit at byte 24, so a block under 32 bytes is refused
    // as a syntax error.
    if (!block || bytes < 32) return MfsParseSyntax;
    double value = 0;
    int32_t unit = 0;
    std::memcpy(&value, static_cast<const char*>(block) + 16, 8);
    std::memcpy(&unit, static_cast<const char*>(block) + 24, 4);
    char text[128];
    ValueFormat(text, 64, value, false);
    // A unit outside 0 to 2 is shown as a bare number.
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
    // Splits the text around the first "Pi" and puts the symbol between the parts. "0.5Pi" becomes
    // <H<T'0.5'><!70>>, and an empty part adds no text element.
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

// The row must be 0 to 3 to give a variable. Build passes a null parent to get the name detached.
MfsNode* VariableName(int row, MfsNode* parent) {
    MfsNode* tree = nullptr;
    if (MfsParse(&tree, MfsVariableTemplates[row], nullptr) > MfsParsePartial) return nullptr;
    MfsAppendChild(parent, tree);
    return tree;
}

// The axis name of a coordinate system ("X" or "Y"), or the literal name for a tool's given.
int ExpandAxis(MfsNode** node, char letter, ObjectRecord* target, MfsNode* parent) {
    // An object given to a tool has no real axes to name, so the plain letters x and y are used.
    if (IsToolGiven(target)) {
        *node = VariableName(letter == 'X' ? 0 : 1, parent);
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    if (target->production != ProdCoordSystem || ParentCount(target) < 2) return MfsParseSyntax;
    ObjectRecord* axis = ObjParent(target, 0);
    const bool horizontal =
        axis->kind == KindAxis && static_cast<AxisData*>(ObjKindData(axis))->horizontal;
    // The two axes may be stored in either order. For 'X' with a vertical first parent the test
    // differs and the second parent is taken.
    if (horizontal != (letter == 'X')) axis = ObjParent(target, 1);
    *node = MfsObjectLabel(axis, parent, -1, InlineFlag());
    return *node ? MfsParseOk : MfsParseNoMemory;
}

// Both tables are indexed by expression form and hold rows of MfsVariableTemplates. Form 0 has y
// depending on x, form 1 x on y, form 2 r on the symbol, and form 3 the reverse.
constexpr int kIndependentRow[4] = {0, 1, 2, 3};
constexpr int kDependentRow[4] = {1, 0, 3, 2};

// The letter 'd' asks for the independent variable and 'r' for the dependent one. Plots in forms 0
// and 1 use the names of their coordinate system's axes; functions and the other forms use fixed
// names.
int ExpandVariable(MfsNode** node, char letter, ObjectRecord* target, MfsNode* parent) {
    int form = 0;
    // Derivatives are functions too.
    if (TypeIsA(target->type, TypeFunction)) {
        form = CalcExpressionForm(target);
    } else if (target->type == TypeFunctionPlot) {
        form = CalcExpressionForm(target);
        if (target->production == ProdFunctionPlot && (form == 0 || form == 1) &&
            ParentCount(target) >= 2) {
            const bool independent = letter == 'd';
            // In form 0, 'd' gives X and 'r' gives Y; in form 1 they trade places, because x is
            // then the dependent variable.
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

// ---- math of expressions -----------------------------------------------------------------

constexpr double kMathPi = 3.1415926535898;
constexpr double kMathE = 2.7182818284591;
constexpr int kTimesSymbol = 0xD7;
constexpr int kPiSymbol = 0x70;

MfsNode* NumberText(MfsNode* parent, double value) {
    char text[64];
    TextPrintf(text, sizeof text, "%g", value);
    return NewText(parent, text);
}

// Wraps a detached node in parentheses: an element at display depth, else the texts "(" ")".
MfsNode* Parenthesize(MfsNode* node) {
    // The node is taken over: it is freed if wrapping fails, so a caller may assign the result
    // over its own pointer.
    if (!node) return nullptr;
    if (MfsInlineDepth == 0) {
        MfsNode* parens = MfsNodeNew(MfsKindParens, nullptr, 0);
        if (!parens) {
            MfsNodeFree(node);
            return nullptr;
        }
        MfsAppendChild(parens, node);
        return parens;
    }
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row || !NewText(row, "(")) {
        // Until the node is appended, row and node must be freed separately; after that, freeing
        // the row covers both.
        MfsNodeFree(row);
        MfsNodeFree(node);
        return nullptr;
    }
    MfsAppendChild(row, node);
    if (!NewText(row, ")")) {
        MfsNodeFree(row);
        return nullptr;
    }
    return row;
}

// What stays the same during one walk over an expression. The token array and the parents are
// borrowed and must outlive the walk.
struct MathBuild {
    const ExprCode* code;
    int form;
    ObjectRecord* const* parents;
    int parentCount;
};

// Here, last is the index of the final token of a sub-expression, which is also its root, since
// operands come before their operator. The enclosing token is the operator around it, or 0 where
// the surrounding element groups by itself. The result is detached and belongs to the caller.
MfsNode* Build(const MathBuild& b, int last, uint16_t enclosing);

// A detached sub-expression wrapped as its enclosing element asks.
MfsNode* Operand(const MathBuild& b, int last, uint16_t enclosing, MfsNode* into) {
    MfsNode* node = Build(b, last, enclosing);
    if (!node) return nullptr;
    MfsAppendChild(into, node);
    return node;
}

MfsNode* BuildOperator(const MathBuild& b, int last, uint16_t t, uint16_t enclosing) {
    const uint16_t* tokens = b.code->tokens;
    const unsigned op = ExprOperand(t);
    // The right operand ends just before the operator, and its length shows where the left one
    // ends. For tokens a b c + * the root is at 4, the right side takes 3 tokens, and the left
    // ends at 4 - 1 - 3 = 0.
    const int rightLength = ExprSubLength(tokens, last - 1);
    if (rightLength <= 0 || last - 1 - rightLength < 0) return nullptr;
    const int leftLast = last - 1 - rightLength;
    int kind = MfsKindRow;
    int raised = 0;
    // A fraction is used at display depth, otherwise the operator's text. Powers stay raised below
    // depth 3. Starting inline at depth 1, two nested powers bring the depth to 3, and a third is
    // written in a row.
    if (op == 3 && MfsInlineDepth == 0) kind = MfsKindFraction;
    if (op == 4 && MfsInlineDepth < 3) {
        kind = MfsKindSuperscript;
        if (MfsInlineDepth > 0) raised = 1;
    }
    // Has to be in place before the operands are built, because their own layout depends on the
    // raised depth.
    MfsInlineScope depth(raised);
    MfsNode* node = MfsNodeNew(kind, nullptr, 0);
    if (!node) return nullptr;
    // In a row the operands learn which operator surrounds them and add parentheses where needed.
    // A fraction or superscript already separates its operands, so they get 0.
    const uint16_t inner = kind == MfsKindRow ? t : 0;
    MfsNode* left = Build(b, leftLast, inner);
    // The base of a power was built without an enclosing operator in the raised layout, so it is
    // checked here: a compound base would otherwise look as if the exponent applied to its last
    // part alone.
    if (left && op == 4 && MfsNeedsParens(left)) left = Parenthesize(left);
    bool ok = left != nullptr;
    if (ok) MfsAppendChild(node, left);
    if (ok && kind == MfsKindRow) {
        if (op == 2) {
            MfsNode* times = MfsNodeNew(MfsKindSymbol, node, 0);
            ok = times != nullptr;
            if (ok) MfsSymbolSet(times, kTimesSymbol);
        } else {
            char text[256];
            ExprTokenText(t, b.form, text, false);
            ok = NewText(node, text) != nullptr;
        }
    }
    ok = ok && Operand(b, last - 1, inner, node);
    if (!ok) {
        MfsNodeFree(node);
        return nullptr;
    }
    // Done last, so that the parentheses go around the complete operation and not around one
    // operand.
    if (enclosing && ExprCanFollow(t, enclosing)) node = Parenthesize(node);
    return node;
}

// A call takes its name from one of the parents, a built-in function from the string lists. The
// argument ends at the token before this one and is built with enclosing 0, since the radical,
// bars or parentheses already group it.
MfsNode* BuildFunction(const MathBuild& b, int last, uint16_t t) {
    const unsigned index = ExprOperand(t);
    const bool call = ExprClass(t) == ClassCall;
    if (!call && index == FnSqrt && MfsInlineDepth < 3) {
        // At display depth roots nest without raising it. Inline, each root adds a level, until at
        // depth 3 the name from the list is used with parentheses instead.
        MfsInlineScope depth(MfsInlineDepth > 0 ? 1 : 0);
        MfsNode* radical = MfsNodeNew(MfsKindRadical, nullptr, 0);
        if (!radical || !Operand(b, last - 1, 0, radical)) {
            MfsNodeFree(radical);
            return nullptr;
        }
        return radical;
    }
    if (!call && index == FnAbs) {
        MfsNode* bars = MfsNodeNew(MfsKindAbsBars, nullptr, 0);
        if (!bars || !Operand(b, last - 1, 0, bars)) {
            MfsNodeFree(bars);
            return nullptr;
        }
        return bars;
    }
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    bool ok = true;
    if (call) {
        // The operand of a call is an index into the parents, so it is checked against their
        // number before use.
        ok = index < static_cast<unsigned>(b.parentCount) &&
             MfsObjectLabel(b.parents[index], row, -1, InlineFlag());
    } else if (index == FnSqrt) {
        ok = ListText(row, 14, 7) != nullptr;
    } else {
        char templ[256];
        const int n = PortLoadListString(14, static_cast<int>(index) + 13, templ);
        MfsNode* name = nullptr;
        if (n > 0) {
            ok = MfsParseTemplate(templ, n, nullptr, row, &name) <= MfsParsePartial && name;
        } else {
            // No name template in the lists: the function's plain name.
            char text[256];
            ExprTokenText(t, b.form, text, false);
            ok = text[0] && NewText(row, text);
        }
    }
    // Skipped when the name failed, which then falls into the same cleanup as a failed argument.
    MfsNode* parens = ok ? MfsNodeNew(MfsKindParens, row, 0) : nullptr;
    if (!parens || !Operand(b, last - 1, 0, parens)) {
        MfsNodeFree(row);
        return nullptr;
    }
    return row;
}

// An index outside the tokens gives null, and that null travels up through the builders, each
// freeing what it has made so far.
MfsNode* Build(const MathBuild& b, int last, uint16_t enclosing) {
    if (last < 0 || last >= b.code->tokenCount) return nullptr;
    const uint16_t t = b.code->tokens[last];
    const unsigned index = ExprOperand(t);
    switch (ExprClass(t)) {
    case ClassOperator:
        if (index <= 4) return BuildOperator(b, last, t, enclosing);
        // This operator takes one operand: its text goes in front, and the operand is everything
        // that ends at the token before it.
        if (index == 5) {
            MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
            char text[256];
            ExprTokenText(t, b.form, text, false);
            if (!row || !NewText(row, text) || !Operand(b, last - 1, t, row)) {
                MfsNodeFree(row);
                return nullptr;
            }
            return enclosing && ExprCanFollow(t, enclosing) ? Parenthesize(row) : row;
        }
        return nullptr;
    case ClassFunction:
    case ClassCall:
        return BuildFunction(b, last, t);
    case ClassConstant: {
        // In a function, constant 0 stands for the variable. The test must come before the range
        // check and the lookup, or the variable would be refused or printed as a number.
        if (index == 0 && ExprKindIsFunction(b.form)) return VariableName(b.form, nullptr);
        if (index >= static_cast<unsigned>(b.code->constantCount)) return nullptr;
        const double v = b.code->constants[index];
        // The comparison is exact, so the symbol appears just for a constant stored with the very
        // digits of kMathPi. A value rounded differently is printed as a number; the same goes for
        // e.
        if (v == kMathPi) {
            MfsNode* pi = MfsNodeNew(MfsKindSymbol, nullptr, 0);
            if (pi) MfsSymbolSet(pi, kPiSymbol);
            return pi;
        }
        if (v == kMathE) return NewText(nullptr, "e");
        return NumberText(nullptr, v);
    }
    case ClassAngle:
    case ClassDistance: {
        if (index >= static_cast<unsigned>(b.code->constantCount)) return nullptr;
        const double v = b.code->constants[index];
        const bool angle = ExprClass(t) == ClassAngle;
        MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
        // The stored value is converted to the units in use before it is printed, and the unit is
        // added with power 1 for the matching dimension.
        if (!row || !NumberText(row, angle ? UnitsFromAngle(v, true) : UnitsToDistance(v)) ||
            !MfsUnits(angle ? 1 : 0, angle ? 0 : 1, row, 0)) {
            MfsNodeFree(row);
            return nullptr;
        }
        return row;
    }
    case ClassReference: {
        if (index >= static_cast<unsigned>(b.parentCount)) return nullptr;
        ObjectRecord* p = b.parents[index];
        MfsNode* label = MfsObjectLabel(p, nullptr, -1, InlineFlag());
        if (!label) return nullptr;
        // These measurements, when labelled by their value text, keep their label without
        // parentheses even if MfsNeedsParens would ask for them.
        const bool bareName =
            TypeIsA(p->type, TypeMeasure) && MeasureValueLabelMode(p) == 0 &&
            (p->production == ProdMeasureLength || p->production == ProdMeasureDistance ||
             p->production == ProdMeasureAngle || p->production == ProdMeasureArcAngle ||
             p->production == ProdMeasureRatio);
        if (!bareName && MfsNeedsParens(label)) label = Parenthesize(label);
        return label;
    }
    default:
        return nullptr;
    }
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
    // The letter picks a run in the list and the sketch's unit the item within it: 'a' with angle
    // unit 1 gives 18 + 1 = 19, and 'L' with distance unit 2 gives 9 + 2 = 11.
    const int base = c == 'A' ? 12 : c == 'a' ? 18 : c == 'L' ? 9 : 15;
    const int item = base + (angle ? CurrentSketch->angleUnit : CurrentSketch->distanceUnit);
    const int power = angle ? u->angle : u->distance;
    if (power == 1) {
        *node = ListText(parent, 7, item);
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    // Powers other than 1, negative ones included, are written as a raised number after the unit.
    // The script is joined to the parent once both parts are in.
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
    // Clearing matters for the fields not set here: a null pendingName and step number 0 are what
    // the step placeholder takes as none yet.
    std::memset(context, 0, sizeof *context);
    context->parse.placeholder = placeholder;
    context->object = object;
}

// A partial parse is accepted and its code passed on, so callers test for codes above
// MfsParsePartial. On failure nothing is appended and out stays null.
int MfsParseTemplate(const char* templ, int length, MfsParseContext* context, MfsNode* parent,
                     MfsNode** out) {
    if (out) *out = nullptr;
    MfsNode* tree = nullptr;
    const int r = MfsParseN(&tree, templ, static_cast<size_t>(length), context);
    if (r > MfsParsePartial || !tree) {
        MfsNodeFree(tree);
        return r > MfsParsePartial ? r : MfsParseSyntax;
    }
    // Normalizing returns the tree to use from then on, so it has to come before the append and
    // before the result is handed out.
    tree = MfsNormalize(tree, nullptr);
    MfsAppendChild(parent, tree);
    if (out) *out = tree;
    return r;
}

// Takes over the tree and frees it on failure, so the caller must continue with the returned
// pointer alone.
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

MfsNode* MfsLabelWithSubscript(const char* text, int length, int subscriptStart) {
    if (!text) length = 0;
    // A negative start means unknown and is worked out from the text itself.
    if (subscriptStart < 0) {
        uint16_t start = 0;
        LabelParseSubscript(&start, length, text);
        subscriptStart = start;
    }
    // A subscript needs text before it and something after its opening mark; without these the
    // text is kept as it stands.
    if (subscriptStart <= 0 || subscriptStart >= length - 1)
        return MfsNewText(nullptr, text ? text : "", length);
    // One character is dropped on either side of the subscript. For a text of length 4 with start
    // 1, character 0 is the base and 4 - 1 - 2 = 1 character from index 2 is the subscript.
    MfsNode* script = MfsNodeNew(MfsKindSubscript, nullptr, 0);
    if (!script || !MfsNewText(script, text, subscriptStart) ||
        !MfsNewText(script, text + subscriptStart + 1, length - subscriptStart - 2)) {
        MfsNodeFree(script);
        return nullptr;
    }
    return script;
}

// The form decides on a type name in front: -1 leaves it out, 0 adds it where the label has no
// mark of its own, and 1 or more adds it in that form. Measurements labelled by value return early
// and ignore the form.
MfsNode* MfsObjectLabel(ObjectRecord* object, MfsNode* parent, int form, int inlineFlag) {
    if (!object) return nullptr;
    // A tool's given is named as an object: its value text names it through this very call.
    if (TypeIsA(object->type, TypeMeasure) && MeasureValueLabelMode(object) == 0 &&
        object->toolGiven == -1 && !(inlineFlag && object->production == ProdMeasureRatio)) {
        MfsInlineScope depth(inlineFlag ? 1 : 0);
        return MeasureLabelText(object, parent);
    }
    // The returned text is not used; the call is made before label.level is read below.
    LabelGetText(object, LabelLevelFromParents, nullptr);
    int row = 0;
    bool marked = false;
    const int level = object->label.level;
    if (level == LabelLevelFromParents) {
        switch (object->kind) {
        case KindStraight:
            // The row numbers refer to MfsLabelTemplates. A straight object of none of the three
            // types stays at row 0 yet still counts as marked.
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
        const bool given = object->toolGiven != -1;
        // A plot given to a tool uses the templates with literal x and y, since its axes cannot be
        // named. In form 0 that is row 10 instead of 9, in form 1 row 8 instead of 7.
        switch (CalcExpressionForm(object)) {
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
        // One byte of the buffer is held back because the space is written right after the name.
        // The result needs no ending zero, as its length is passed along.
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
    // Just the empty placeholder means the label itself; everything else follows the common
    // placeholder rules.
    if (length > 0) return MfsPlaceholderExpand(node, content, length, parent, context);
    ObjectRecord* o = Ctx(context)->object;
    int first = 0, last = 0;
    if (Composed(o, &first, &last)) {
        MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
        if (!row) return MfsParseNoMemory;
        ObjectRecord* previous = nullptr;
        for (int i = first; i <= last; ++i) {
            ObjectRecord* p = ObjParent(o, i);
            // Skips missing parents and immediate repeats: parents A, A, B give "AB", while A, B,
            // A gives "ABA".
            if (!p || p == previous) continue;
            previous = p;
            if (!OneObjectLabel(p, row)) {
                MfsNodeFree(row);
                return MfsParseNoMemory;
            }
        }
        // The prime is added when the name comes from a single parent, so the derivative of f
        // reads f'.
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

// The first character selects the kind of text and the digits the target: 0 is the object itself,
// 1 to 9 are its parents. 'R' parses the rest as a template in the same context, '@' lists
// parents, 'L' is a label with an optional form, '+' a formula, and X, Y, d and r are axis or
// variable names.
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
    // A plain digit string has no leading letter, so its first digit is read as a target too.
    int at = digit ? 0 : 1;
    int form = 0;
    if (c == 'L' && at + 1 < length && content[at] == TextFormMarker()) {
        // The letter after the marker counts from 'a', so 'a' is form 0 and 'b' form 1.
        form = content[at + 1] - 'a';
        at += 2;
    }
    if (at >= length || content[at] < '0' || content[at] > '9') return MfsParseSyntax;
    int parents = ParentCount(o);
    // A target is one digit, so parents beyond the ninth cannot be named.
    if (parents > 9) parents = 9;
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
            previous = CalcFormula(target, parent);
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
        // These letters use their first digit alone; the digits after it are not read.
        if (firstOnly) break;
    }
    *node = previous;
    return MfsParseOk;
}

// Builds at most the given number of items. When the list is complete and useAnd is set, string 28
// replaces separator 19 before the last item. With 8 items and a limit of 6, six are shown,
// followed by strings 19 and 30.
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
    // With no items the row would have no child, so an empty node is put in before it is
    // normalized.
    if (!row->firstChild && !MfsNodeNew(MfsKindEmpty, row, 0)) {
        MfsNodeFree(row);
        return nullptr;
    }
    row = MfsNormalize(row, nullptr);
    MfsAppendChild(parent, row);
    return row;
}

// Picks a pattern by the signs of the two powers, then parses it with those powers in the context.
// Both zero means no unit, shown as an empty node.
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
        // A single angle in radians is written by name, with the pi symbol in front if asked for;
        // other angle units get the sign in row 11.
        row = angleUnit == UnitRadians ? (piFlag ? 12 : 8) : 11;
    } else if (d == 0) {
        row = 10;
    } else if (a == 0) {
        row = d == 1 ? 7 : 9;
    } else if ((d > 0) == (a > 0)) {
        row = 4;
    } else if (d > 0) {
        // A negative power moves its unit below the line and is drawn positive: distance 2 with
        // angle -1 gives the squared distance unit over the angle unit.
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

// Needs last to be the index of the root token; MfsCalcDefinition passes tokenCount - 1 for the
// whole expression. The tree is appended once it is complete, so a bad expression leaves the
// parent unchanged.
MfsNode* MfsFromExpression(const ExprCode* code, int last, MfsNode* parent, int form,
                           ObjectRecord* const* parents, int parentCount, uint16_t enclosing) {
    if (!code || !code->tokens) return nullptr;
    const MathBuild b{code, form, parents, parentCount};
    MfsNode* node = Build(b, last, enclosing);
    if (node) MfsAppendChild(parent, node);
    return node;
}

MfsNode* MfsCalcDefinition(int form, ObjectRecord* const* parents, int parentCount,
                           const ExprCode* code, const char* name, MfsNode* parent) {
    if (!code || code->tokenCount <= 0) return nullptr;
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    bool ok = true;
    if (name) {
        MfsNode* label = MfsLabelWithSubscript(name, static_cast<int>(std::strlen(name)), -1);
        ok = label != nullptr;
        if (ok) MfsAppendChild(row, label);
        char templ[256];
        // The text between name and expression depends on the form. A form outside 0 to 3 leaves n
        // at 0, so a named definition then fails, while one without a name does not need it.
        const int n = ok && form >= 0 && form <= 3 ? PortLoadListString(14, 47 + form, templ) : 0;
        MfsNode* equals = nullptr;
        ok = ok && n > 0 && MfsParseTemplate(templ, n, nullptr, row, &equals) <= MfsParsePartial;
    }
    ok = ok && MfsFromExpression(code, code->tokenCount - 1, row, form, parents, parentCount, 0);
    if (!ok) {
        MfsNodeFree(row);
        return nullptr;
    }
    row = MfsNormalize(row, nullptr);
    MfsAppendChild(parent, row);
    return row;
}

// ---- steps and descriptions ----------------------------------------------------------------

MfsNode* MfsStepDescription(int stepNumber, ObjectRecord* object, const char* templ) {
    if (!templ) return nullptr;
    MfsObjectContext context;
    MfsObjectContextInit(&context, object, MfsStepPlaceholder);
    context.stepNumber = stepNumber;
    // Step texts are laid out on one line, so labels and formulas built during the parse must see
    // an inline depth. It is set to 0 afterwards and not to its earlier value, which makes this an
    // outermost call.
    MfsInlineDepth = 1;
    MfsNode* tree = nullptr;
    const int r = MfsParseN(&tree, templ, std::strlen(templ), &context.parse);
    MfsInlineDepth = 0;
    // A name prepared by '&' but not placed by '$' is still owned by the context and is freed
    // here.
    MfsNodeFree(context.pendingName);
    if (r > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

// Handles the marks that just step texts use and passes the rest on to MfsPlaceholderExpand. A
// '#', '*' or '=' with more characters after it goes there too.
int MfsStepPlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                       MfsParseContext* context) {
    *node = nullptr;
    MfsObjectContext* ctx = Ctx(context);
    ObjectRecord* o = ctx->object;
    if (length <= 0) return MfsParseSyntax;
    switch (content[0]) {
    case '#': {
        if (length != 1) break;
        // Step 0 means an unnumbered text. An empty node is still needed, since a null node would
        // be reported as a lack of memory.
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
        if (!ctx->pendingName) return MfsParseSyntax;
        // The name moves from the context into the tree. Clearing the pointer keeps it from being
        // freed or placed twice.
        MfsAppendChild(parent, ctx->pendingName);
        *node = ctx->pendingName;
        ctx->pendingName = nullptr;
        return MfsParseOk;
    case '&': {
        if (!o) return MfsParseSyntax;
        // Builds the name first and keeps it detached, then parses the text around it, where '$'
        // can put it in place. An earlier name that was not used is freed before it is replaced. A
        // lone '&' stands for the object's own label.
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
        // The longer form has the marker and a letter after the description code, so length 3 is
        // refused along with others.
        if (length == 4) {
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

// The object's description code picks the template; the step placeholder then fills in number,
// name and parents.
MfsNode* MfsObjectStepText(int stepNumber, ObjectRecord* object) {
    char templ[256];
    PortLoadListString(13, ObjDescribeTemplateIndex(object, 1), templ);
    return MfsStepDescription(stepNumber, object, templ);
}

// Gives a detached tree for the caller to free, or null on failure. It uses the general
// placeholders, so the step marks are not understood here.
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

void MfsDrawObjectCaption(ViewCanvas* record, ObjectRecord* object) {
    if (!object) return;
    const TextPart* part = TextPartOf(object);
    MfsNode* tree = part->tree;
    const MfsStyle* style = &part->style;
    // Leaves before the device is taken, so MfsGetDC and MfsReleaseDC stay paired.
    if (!tree) return;
    ViewCanvas* device = MfsGetDC(CurrentSketch, record);
    MfsPort port;
    std::memset(&port, 0, sizeof port);
    port.device = device;
    port.style = *style;
    // Must come before the pen is placed, because the tree's box, and with it the ascent, is read
    // from the measured layout.
    MfsMeasure(tree, &port);
    const bool caption = object->kind == KindText;
    const int marginH = caption ? DrawMetrics.captionMarginH : DrawMetrics.valueMarginH;
    const int marginV = caption ? DrawMetrics.captionMarginV : DrawMetrics.valueMarginV;
    port.penX = static_cast<int16_t>(object->bounds.left + marginH);
    // The pen sits on the baseline, not at the top: with top 100, ascent 12 and margin 2 it starts
    // at 114.
    port.penY = static_cast<int16_t>(object->bounds.top + tree->box.fullAscent + marginV);
    MfsDraw(tree, &port);
    MfsReleaseDC();
}
