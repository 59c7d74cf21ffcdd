// The per-kind table of formatted-text elements. Measuring, drawing, edge, hit-test and
// split-at-width slots are left empty here: the layout module fills them.
#include "engine/mfs/mfs_kinds.h"

namespace {

// The newTemplate slot takes a bare function pointer whose arguments leave no room for a kind, so
// the kind is bound at compile time. Each of the five enclosure rows gets its own instance, all
// forwarding to the same MfsEnclosureTemplate.
template <int Kind> MfsNode* EnclosureTemplate(MfsNode** first, MfsNode** second, MfsNode** third) {
    return MfsEnclosureTemplate(Kind, first, second, third);
}

// Each builder starts from a value-initialised descriptor and sets just what its kind supports, so
// a slot not named stays empty. This row uses the plain MfsNode and sets no init, destroy or
// copyData.
constexpr MfsKindDescriptor Row() {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsNode);
    d.flags = MfsFlagEndInLastChild | MfsFlagWordPart | MfsFlagAppendInLastChild;
    d.visitRange = MfsRowVisit;
    d.childCaretPos = MfsSumChildCaret;
    d.simplify = MfsRowSimplify;
    d.parse = MfsParseChildren;
    d.writePlain = MfsWritePlainChildren;
    d.needsParens = MfsRowNeedsParens;
    d.caretCount = MfsSumCaretCount;
    d.letter = 'H';
    return d;
}

// Unlike the row, a stack has its own node type, with init, destroy and copyData set together; a
// field added to MfsStackNode may need all three changed. It also lacks the word-part and
// append-in-last-child flags.
constexpr MfsKindDescriptor Stack() {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsStackNode);
    d.flags = MfsFlagEndInLastChild;
    d.init = MfsStackInit;
    d.destroy = MfsStackDestroy;
    d.visitRange = MfsStackVisit;
    d.childCaretPos = MfsStackChildCaret;
    d.simplify = MfsStackSimplify;
    d.parse = MfsStackParse;
    d.writeHead = MfsStackWriteHead;
    d.writePlain = MfsStackWritePlain;
    d.copyData = MfsStackCopy;
    d.needsParens = MfsAlwaysOne;
    d.caretCount = MfsStackCaretCount;
    // This is the one kind here that sets the flag.
    d.alwaysRemeasure = 1;
    d.letter = 'V';
    return d;
}

// Five kinds share this builder and differ only in letter and template function, so a change to
// any other slot reaches parentheses, brackets, braces, bars and radical alike.
constexpr MfsKindDescriptor Enclosure(char letter, MfsOpNewTemplate tmpl) {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsEnclosureNode);
    d.visitRange = MfsEnclosureVisit;
    d.childCaretPos = MfsEnclosureChildCaret;
    d.simplify = MfsHoistSimplify;
    d.newTemplate = tmpl;
    d.parse = MfsSlotsParse;
    d.writePlain = MfsEnclosureWritePlain;
    d.copyData = MfsEnclosureCopy;
    d.needsParens = MfsAlwaysZero;
    d.fixedSlots = MfsFixedSlotsYes;
    d.caretCount = MfsEnclosureCaretCount;
    d.letter = letter;
    return d;
}

// A leaf kind: childCaretPos, childStyle and simplify stay empty.
constexpr MfsKindDescriptor Text() {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsTextNode);
    d.flags = MfsFlagWordPart;
    d.init = MfsTextInit;
    d.destroy = MfsTextDestroy;
    d.visitRange = MfsVisitText;
    d.parse = MfsTextParse;
    d.writeHead = MfsTextWriteHead;
    d.writePlain = MfsTextWritePlain;
    d.copyData = MfsTextCopy;
    d.needsParens = MfsTextNeedsParens;
    d.caretCount = MfsTextCaretCount;
    d.letter = 'T';
    return d;
}

constexpr MfsKindDescriptor Fraction() {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsFractionNode);
    d.visitRange = MfsFractionVisit;
    d.childCaretPos = MfsFractionChildCaret;
    // Simplifying and parsing are shared with the enclosures, so a change to either function
    // affects both groups.
    d.simplify = MfsHoistSimplify;
    d.newTemplate = MfsFractionTemplate;
    d.parse = MfsSlotsParse;
    d.writePlain = MfsFractionWritePlain;
    d.needsParens = MfsAlwaysZero;
    d.fixedSlots = MfsFixedSlotsYes;
    d.caretCount = MfsFractionCaretCount;
    d.letter = '/';
    return d;
}

// The flags, child caret positions, plain text, parenthesis test and caret count are the same as
// the row's. What differs is the node type with its init and copyData, the style passed to
// children, and its own visit, simplify, parse and head writing.
constexpr MfsKindDescriptor Style() {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsStyleNode);
    d.flags = MfsFlagEndInLastChild | MfsFlagWordPart | MfsFlagAppendInLastChild;
    d.init = MfsStyleNodeInit;
    d.visitRange = MfsStyleNodeVisit;
    d.childCaretPos = MfsSumChildCaret;
    d.childStyle = MfsStyleNodeChildStyle;
    d.simplify = MfsStyleNodeSimplify;
    d.parse = MfsStyleNodeParse;
    d.writeHead = MfsStyleNodeWriteHead;
    d.writePlain = MfsWritePlainChildren;
    d.copyData = MfsStyleNodeCopy;
    d.needsParens = MfsRowNeedsParens;
    d.caretCount = MfsSumCaretCount;
    d.letter = 'S';
    return d;
}

// Superscript and subscript need no node type of their own; they differ in letter, template and
// plain-text writer.
constexpr MfsKindDescriptor Script(char letter, MfsOpNewTemplate tmpl, MfsOpWritePlain plain) {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsNode);
    d.visitRange = MfsScriptVisit;
    d.childCaretPos = MfsScriptChildCaret;
    d.childStyle = MfsScriptChildStyle;
    d.simplify = MfsScriptSimplify;
    d.newTemplate = tmpl;
    d.parse = MfsSlotsParse;
    d.writePlain = plain;
    d.needsParens = MfsScriptNeedsParens;
    d.fixedSlots = MfsFixedSlotsYes;
    d.caretCount = MfsScriptCaretCount;
    d.letter = letter;
    return d;
}

constexpr MfsKindDescriptor Symbol() {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsSymbolNode);
    d.flags = MfsFlagWordPart;
    // Visited as an atom and given the constant caret count, as a choice is, but only the symbol
    // carries the word-part flag.
    d.visitRange = MfsVisitAtom;
    d.parse = MfsSymbolParse;
    d.writeHead = MfsSymbolWriteHead;
    d.writePlain = MfsSymbolWritePlain;
    d.copyData = MfsSymbolCopy;
    d.needsParens = MfsSymbolNeedsParens;
    d.caretCount = MfsCaretCountOne;
    d.letter = '!';
    return d;
}

// Both kinds built here reuse the text node with its init, destroy and visit, yet write no plain
// text and count no carets. Only the letter and the parse function tell them apart.
constexpr MfsKindDescriptor EmptyLike(char letter, MfsOpParse parse) {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsTextNode);
    d.init = MfsTextInit;
    d.destroy = MfsTextDestroy;
    d.visitRange = MfsVisitText;
    d.parse = parse;
    d.writePlain = MfsWriteNothing;
    d.needsParens = MfsAlwaysZero;
    d.caretCount = MfsCaretCountZero;
    d.letter = letter;
    return d;
}

// Only parsing is supported. The node size stays zero and visitRange, caretCount and the rest stay
// empty, so code that dispatches through the table must not call those slots for this kind.
constexpr MfsKindDescriptor Placeholder() {
    MfsKindDescriptor d{};
    d.parse = MfsPlaceholderParse;
    d.letter = '%';
    return d;
}

constexpr MfsKindDescriptor Choice() {
    MfsKindDescriptor d{};
    d.nodeSize = sizeof(MfsChoiceNode);
    d.init = MfsChoiceInit;
    d.destroy = MfsChoiceDestroy;
    d.visitRange = MfsVisitAtom;
    d.parse = MfsChoiceParse;
    d.writeHead = MfsChoiceWriteHead;
    d.writePlain = MfsChoiceWritePlain;
    d.copyData = MfsChoiceCopy;
    d.needsParens = MfsChoiceNeedsParens;
    d.caretCount = MfsCaretCountOne;
    d.letter = '?';
    return d;
}

} // namespace

// Rows are matched to kinds by position alone, so their order must follow the kind numbering:
// Text() is entry 7, and Symbol() is entry 11, between the two scripts at 10 and 12. A row too few
// would compile and leave a zeroed entry at the end. The table is not const because the layout
// slots are filled later; its constant initialisation comes before any dynamic initialiser runs,
// so it cannot overwrite them.
MfsKindDescriptor MfsKindTable[MfsKindCount] = {
    Row(),
    Stack(),
    Enclosure('(', EnclosureTemplate<MfsKindParens>),
    Enclosure('[', EnclosureTemplate<MfsKindBrackets>),
    Enclosure('{', EnclosureTemplate<MfsKindBraces>),
    Enclosure('|', EnclosureTemplate<MfsKindAbsBars>),
    Enclosure('R', EnclosureTemplate<MfsKindRadical>),
    Text(),
    Fraction(),
    Style(),
    Script('+', MfsSuperscriptTemplate, MfsSuperscriptWritePlain),
    Symbol(),
    Script('-', MfsSubscriptTemplate, MfsSubscriptWritePlain),
    EmptyLike('0', MfsEmptyParse),
    Placeholder(),
    Choice(),
    EmptyLike('F', MfsLineBreaksParse),
};
