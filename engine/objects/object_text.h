#pragma once
// Formatted text built from objects: labels (with over-marks, prefixes and subscripts), the
// placeholder language of object-text templates, units, the steps of the Script View and the
// names of objects in the calculator's menus.
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"

#include <cstdint>

struct ObjectRecord;

extern const char* const MfsLabelTemplates[16];
extern const char* const MfsVariableTemplates[13];

// 0: display form (fractions, scripts and radicals in two dimensions). From 1 on, division is
// written on one line; from 3 on, powers and square roots are too.
extern int MfsInlineDepth;

// Raises MfsInlineDepth for a scope.
struct MfsInlineScope {
    explicit MfsInlineScope(int by = 1) : by(by) { MfsInlineDepth += by; }
    ~MfsInlineScope() { MfsInlineDepth -= by; }
    MfsInlineScope(const MfsInlineScope&) = delete;
    MfsInlineScope& operator=(const MfsInlineScope&) = delete;
    int by;
};

// The context of object-text templates: the parse context first, so callbacks can reach it.
struct MfsObjectContext {
    MfsParseContext parse;
    ObjectRecord* object;
    int marked;           // an over-mark or a symbol was chosen for the label
    int stepNumber;       // step texts: 0 for none
    MfsNode* pendingName; // step texts: the name waiting for "$"
};
void MfsObjectContextInit(MfsObjectContext* context, ObjectRecord* object,
                          int (*placeholder)(MfsNode**, const char*, int, MfsNode*,
                                             MfsParseContext*));
// Parses a template with the context and appends the normalised result to parent; returns the
// status (the tree through out when asked).
int MfsParseTemplate(const char* templ, int length, MfsParseContext* context, MfsNode* parent,
                     MfsNode** out);

// A row of a text and the (detached) tree after it, normalised; the tree is freed on failure.
MfsNode* MfsPrefixText(const char* text, int n, MfsNode* tree);
// A label text with a trailing [n] drawn as a subscript (start -1: find it; 0: none).
MfsNode* MfsLabelWithSubscript(const char* text, int length, int subscriptStart);
// The label of an object as formatted text, appended to parent when given; null when out of
// memory or the template fails. form: type-name form, -1 for none.
MfsNode* MfsObjectLabel(ObjectRecord* object, MfsNode* parent, int form, int inlineFlag);
// The common placeholder language of object texts.
int MfsPlaceholderExpand(MfsNode** node, const char* content, int length, MfsNode* parent,
                         MfsParseContext* context);
int MfsLabelTemplatePlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                                MfsParseContext* context);

using MfsItemBuilder = MfsNode* (*)(ObjectRecord* object, int index, MfsNode* parent);
// Items separated by ", " (" and " before the last when asked); beyond most, ", ..." ends it.
MfsNode* MfsParentLabelRow(int count, int most, int useAnd, MfsItemBuilder builder,
                           ObjectRecord* object, MfsNode* parent);
// The unit text of the powers in the sketch's units, appended to parent.
MfsNode* MfsUnits(int anglePower, int distancePower, MfsNode* parent, int piFlag);

// Math of compiled expressions. code is an ExprCode (engine/objects/expr.h); parents those
// its references index. form: 0 y = f(x), 1 x = f(y), 2 r = f(theta), 3 theta = f(r),
// 4 a calculation.
struct ExprCode;
// The math tree of the postfix sub-expression ending at token last, appended to parent; null
// when out of memory or the code is malformed there.
MfsNode* MfsFromExpression(const ExprCode* code, int last, MfsNode* parent, int form,
                           ObjectRecord* const* parents, int parentCount, uint16_t enclosing);
// The math of a whole expression, with "name(x) = " ahead of it when a name is given.
MfsNode* MfsCalcDefinition(int form, ObjectRecord* const* parents, int parentCount,
                           const ExprCode* code, const char* name, MfsNode* parent);

// Script View steps.
MfsNode* MfsStepDescription(int stepNumber, ObjectRecord* object, const char* templ);
int MfsStepPlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                       MfsParseContext* context);
MfsNode* MfsObjectStepText(int stepNumber, ObjectRecord* object);
// Draws a text-bearing object's tree (kinds 0, 7 and 11) on the device record.
struct ViewCanvas;
void MfsDrawObjectCaption(ViewCanvas* record, ObjectRecord* object);
// The entry of the calculator's menus for a value object or function.
MfsNode* MfsObjectDescription(ObjectRecord* object);
