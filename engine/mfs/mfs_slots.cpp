// Elements with fixed slots: enclosures and radicals (one content), fractions and scripts
// (two parts). Their layout lives with the measuring code.
#include "engine/mfs/mfs_kinds.h"

#include <cstring>

namespace {

int SlotCount(int kind) { return MfsIsEnclosure(kind) ? 1 : 2; }

int PlainOf(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    return node ? MfsWritePlainNode(node, cursor, options) : 0;
}

int Put(char** cursor, const char* s) {
    return MfsPutChars(cursor, s, static_cast<int>(std::strlen(s)));
}

} // namespace

// Mark-up may give these kinds too few or too many children; the layout relies on the full
// set, so missing slots are filled with empty elements and extra ones dropped.
int MfsSlotsParse(int kind, MfsNode** node, MfsParseCursor* cursor, MfsNode* parent,
                  MfsParseContext* context) {
    int r = MfsParseChildren(kind, node, cursor, parent, context);
    if (r >= MfsParseNoMemory) return r;
    int want = SlotCount(kind);
    int have = MfsChildCount(*node);
    // A fraction with one child gets an empty second part. The result becomes partial, so the
    // caller can tell that the tree differs from the mark-up.
    for (; have < want; ++have) {
        if (!MfsNodeNew(MfsKindEmpty, *node, 0)) {
            MfsNodeFree(*node);
            *node = nullptr;
            return MfsParseNoMemory;
        }
        r = MfsParsePartial;
    }
    while (have > want) {
        // Extra children go from the end, so the first parts keep their places: of three children
        // in a fraction, the third is dropped.
        MfsNodeFree(MfsLastChild(*node));
        --have;
        r = MfsParsePartial;
    }
    return r;
}

MfsNode* MfsHoistSimplify(MfsNode* node, const MfsStyle*) { return MfsHoistCommonStyle(node); }

// ---- enclosures ----------------------------------------------------------------------------

int MfsEnclosureChildCaret(MfsNode* parent, MfsNode*) { return MfsCaretBase(parent) + 1; }

void MfsEnclosureCaretCount(MfsNode* node) {
    MfsSumCaretCount(node);
    // One position on either side of the content, which is why MfsEnclosureChildCaret starts the
    // child at base + 1. A content count of 4 gives 6.
    node->box.caretCount += 2;
}

MfsNode* MfsEnclosureTemplate(int kind, MfsNode** first, MfsNode** second, MfsNode** third) {
    MfsNode* e = MfsNodeNew(kind, nullptr, 0);
    if (!e) return nullptr;
    MfsNode* text = MfsNewPlaceholderText(e);
    if (!text) {
        MfsNodeFree(e);
        return nullptr;
    }
    // With a single slot, all three outputs get the same text; each may be null when the caller
    // has no use for it.
    if (first) *first = text;
    if (second) *second = text;
    if (third) *third = text;
    return e;
}

int MfsEnclosureWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    static const char* const kOpen[] = {"(", "[", "{", "|", "sqrt("};
    static const char* const kClose[] = {")", "]", "}", "|", ")"};
    int i = node->kind - MfsKindParens;
    // The index relies on the kinds following MfsKindParens in the order of the two tables; a kind
    // outside them is written with parentheses.
    if (i < 0 || i > 4) i = 0;
    int count = Put(cursor, kOpen[i]);
    count += MfsWritePlainChildren(node, cursor, options);
    return count + Put(cursor, kClose[i]);
}

int MfsEnclosureCopy(MfsNode* copy, const MfsNode* source) {
    MfsEnclosureNode* d = MfsAsEnclosure(copy);
    const auto* s = reinterpret_cast<const MfsEnclosureNode*>(source);
    // The assignment copies the whole struct, including the source's parent, sibling and child
    // links. Saving and restoring the head keeps the copy's own place in its tree.
    MfsNode head = d->head;
    *d = *s;
    d->head = head;
    return 1;
}

// ---- fractions -----------------------------------------------------------------------------

int MfsFractionChildCaret(MfsNode* parent, MfsNode* child) {
    // The first part starts at base + 1 and the second after one more position. With base 10 and
    // counts 2 and 3 the parts start at 11 and 14, and MfsFractionCaretCount gives 2 + 3 + 3 = 8.
    int base = MfsCaretBase(parent);
    MfsNode* num = parent->firstChild;
    if (child == num) return base + 1;
    return base + (num ? num->box.caretCount : 0) + 2;
}

void MfsFractionCaretCount(MfsNode* node) {
    MfsSumCaretCount(node);
    node->box.caretCount += 3;
}

namespace {
// The first and third outputs receive the first part, the second the other part.
MfsNode* TwoSlotTemplate(int kind, MfsNode** first, MfsNode** second, MfsNode** third) {
    MfsNode* e = MfsNodeNew(kind, nullptr, 0);
    if (!e) return nullptr;
    MfsNode* a = MfsNewPlaceholderText(e);
    MfsNode* b = a ? MfsNewPlaceholderText(e) : nullptr;
    if (!b) {
        MfsNodeFree(e);
        return nullptr;
    }
    if (first) *first = a;
    if (second) *second = b;
    if (third) *third = a;
    return e;
}
} // namespace

MfsNode* MfsFractionTemplate(MfsNode** first, MfsNode** second, MfsNode** third) {
    return TwoSlotTemplate(MfsKindFraction, first, second, third);
}

int MfsFractionWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    MfsNode* num = node->firstChild;
    MfsNode* den = num ? num->next : nullptr;
    int count = Put(cursor, "(");
    count += PlainOf(num, cursor, options);
    count += Put(cursor, "/");
    count += PlainOf(den, cursor, options);
    return count + Put(cursor, ")");
}

// ---- scripts -------------------------------------------------------------------------------

int MfsScriptChildCaret(MfsNode* parent, MfsNode* child) {
    // The first child shares the element's own start, unlike a fraction's first part, and the
    // script follows after one extra position: from 0, a first child with a count of 1 puts the
    // script at 2.
    int base = MfsCaretBase(parent);
    MfsNode* b = parent->firstChild;
    if (child == b) return base;
    return base + (b ? b->box.caretCount : 0) + 1;
}

void MfsScriptCaretCount(MfsNode* node) {
    MfsSumCaretCount(node);
    node->box.caretCount += 2;
}

void MfsScriptChildStyle(MfsNode* node, MfsNode* child, const MfsStyle*, MfsStyle* out) {
    MfsStyleInit(out, 0);
    // Only the level is set, and only for the script. MfsStyleMerge adds levels, so merging the
    // styles of a script inside a script gives level 2.
    if (child != node->firstChild) out->attr[MfsStyleLevel] = 1;
}

MfsNode* MfsScriptSimplify(MfsNode* node, const MfsStyle*) {
    MfsNode* hoisted = MfsHoistCommonStyle(node);
    if (hoisted != node) return hoisted;
    MfsNode* base = node->firstChild;
    MfsNode* script = base ? base->next : nullptr;
    if (!base || !script || script->kind != MfsKindEmpty) return node;
    // An empty script leaves just the base to show. The base is unlinked before the element is
    // freed, and it then takes the element's place.
    MfsNodeFree(script);
    MfsUnlinkChild(node, base, nullptr);
    MfsNodeFree(node);
    MfsMarkDirty(base);
    return base;
}

MfsNode* MfsSuperscriptTemplate(MfsNode** first, MfsNode** second, MfsNode** third) {
    return TwoSlotTemplate(MfsKindSuperscript, first, second, third);
}

MfsNode* MfsSubscriptTemplate(MfsNode** first, MfsNode** second, MfsNode** third) {
    return TwoSlotTemplate(MfsKindSubscript, first, second, third);
}

int MfsSuperscriptWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    MfsNode* base = node->firstChild;
    MfsNode* script = base ? base->next : nullptr;
    int count = Put(cursor, "(");
    count += PlainOf(base, cursor, options);
    count += Put(cursor, "^");
    count += PlainOf(script, cursor, options);
    return count + Put(cursor, ")");
}

int MfsSubscriptWritePlain(MfsNode* node, char** cursor, MfsWriteOptions* options) {
    MfsNode* base = node->firstChild;
    MfsNode* script = base ? base->next : nullptr;
    int count = PlainOf(base, cursor, options);
    // Without a script the brackets are left out as well; with one, a and i give a[i].
    if (!script) return count;
    count += Put(cursor, "[");
    count += PlainOf(script, cursor, options);
    return count + Put(cursor, "]");
}

// The script does not count here: only the base decides, and an element without children needs
// none.
int MfsScriptNeedsParens(MfsNode* node) {
    return node->firstChild ? MfsNeedsParens(node->firstChild) : 0;
}
