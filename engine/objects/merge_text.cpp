/*
 * Turns selected objects into one merged text whose tree refers to its parents by 1-based number,
 * and splits such a text again. A merge first tries the first selected object as a template
 * caption; otherwise it builds a plain row of references. The template is written out as mark-up
 * by the formatted-text writer, with a per-node callback swapping tokens for references, and that
 * mark-up is parsed into the new tree. Visit stamps carry which candidates were used, and their
 * new numbers, from one writing pass to the next. The order of the parent list must match the
 * numbers in the tree.
 */
#include "engine/objects/merge_text.h"

#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/objects/caption.h"
#include "engine/objects/text_kinds.h"

#include <cstdio>
#include <cstring>

namespace {

// The options block travels as the writer's caller data.
struct TemplateWrite {
    // Has to stay the first member: Of casts the writer's options pointer back to the whole
    // record.
    MfsWriteOptions write;
    MergeTemplateOptions merge;
};

// Valid just for options that sit inside a TemplateWrite, as those MergeTemplateWrite passes to
// the writer do.
TemplateWrite* Of(MfsWriteOptions* options) { return reinterpret_cast<TemplateWrite*>(options); }

ObjectRecord* Item(PtrList list, int i) {
    return static_cast<ObjectRecord*>(PtrListItemAt(list, i));
}

// A null list counts as empty, so callers need no test of their own.
int Count(PtrList list) {
    int n = 0;
    if (list) PtrListItemsCount(list, &n);
    return n;
}

// Searches by length, so the run needs no terminating zero. Returns the first match, or null when
// the token is longer than the text or absent.
const char* Find(const char* text, int length, const char* token) {
    const int n = static_cast<int>(std::strlen(token));
    for (int i = 0; i + n <= length; ++i)
        if (std::memcmp(text + i, token, size_t(n)) == 0) return text + i;
    return nullptr;
}

// Writes the run as a row of the text before the hit, the replacement and the text after it;
// both text parts go through the options' callback again.
int WriteRunReplacing(MfsNode* run, const char* hit, int hitLength, MfsNode* replacement,
                      char** cursor, MfsWriteOptions* options) {
    int length = 0;
    const char* text = MfsTextGet(run, &length);
    const int before = static_cast<int>(hit - text);
    const int after = length - before - hitLength;
    // The temporary row lets one MfsWrite call handle the three parts in order. Empty side parts
    // are left out, so a hit that fills the run gives a row of just the replacement.
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return -1;
    bool ok = before == 0 || MfsNewText(row, text, before);
    if (ok) MfsAppendChild(row, replacement);
    ok = ok && (after == 0 || MfsNewText(row, hit + hitLength, after));
    int count = -1;
    if (ok) {
        // Without a cursor this only counts. The callback sees the side texts as new runs, so
        // further tokens in them are replaced by recursion.
        count = MfsWrite(row, cursor ? *cursor : nullptr, options);
        if (cursor) *cursor += count;
    }
    // The replacement belongs to the caller, who frees it. It is taken out before the row is
    // freed, or it would be freed twice; the parent test covers a failure before it was appended.
    if (replacement->parent == row) MfsUnlinkChild(row, replacement, nullptr);
    MfsNodeFree(row);
    return count;
}

// Looks for "{1" without the closing brace, so "={1}" and "={1.2}" both pass, while "={2}" alone
// does not count as a template.
bool IsTemplateText(const char* text, int length) {
    return length > 1 && text[0] == '=' && Find(text, length, "{1");
}

} // namespace

// Format 0 is left out of the token: parent 3 gives "{3}" in format 0 and "{3.2}" in format 2. The
// buffer must hold 32 characters.
void MergeTokenFormat(char* buffer, int parentIndex, int format, bool braces) {
    if (format == 0)
        std::snprintf(buffer, 32, braces ? "{%i}" : "%i", parentIndex);
    else
        std::snprintf(buffer, 32, braces ? "{%i.%i}" : "%i.%i", parentIndex, format);
}

// Packs the parent number into the low 16 bits and the format above them: parent 2 in format 1 is
// 2 + 65536 = 65538. The object itself is used just to check that it can provide text.
MfsNode* MergedTextRefNew(ObjectRecord* object, int parentIndex, int format) {
    if (!TextProviderOf(object)) return nullptr;
    return MfsNodeNew(MfsKindChoice, nullptr, uint32_t(parentIndex) + (uint32_t(format) << 16));
}

// Joins a reference to each listed object in list order, without separators. Position and style
// come from the first caption found and stay as the caller set them if there is none. One object
// that provides no text makes the whole row fail.
MfsNode* MergedTextDefaultRow(PtrList list, ShortPoint* position, MfsStyle* style) {
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    bool placed = false;
    const int n = Count(list);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* o = Item(list, i);
        if (!placed && TypeIsA(o->type, TypeCaption)) {
            placed = true;
            position->x = o->bounds.left;
            position->y = o->bounds.top;
            *style = TextPartOf(o)->style;
        }
        MfsNode* ref = MergedTextRefNew(o, i + 1, 0);
        if (!ref) {
            MfsNodeFree(row);
            return nullptr;
        }
        MfsAppendChild(row, ref);
    }
    return row;
}

// Returns 1 with the written length in count when it has handled the node, and 0 to leave the node
// as it is. One call replaces one thing, the leading '=' or one token; the rest is reached through
// the nested write.
int MergeTemplateWriteNode(MfsNode* node, char** cursor, int* count, MfsWriteOptions* options) {
    if (node->kind != MfsKindText) return 0;
    int length = 0;
    const char* text = MfsTextGet(node, &length);
    if (!text || length == 0) return 0;
    MergeTemplateOptions& m = Of(options)->merge;
    if (!m.equalsRemoved && text[0] == '=') {
        MfsNode* empty = MfsNodeNew(MfsKindEmpty, nullptr, 0);
        if (!empty) return 0;
        // Set before the nested write, because the remaining text comes back through this
        // function. With "==x" the second '=' is therefore kept.
        m.equalsRemoved = 1;
        const int n = WriteRunReplacing(node, text, 1, empty, cursor, options);
        MfsNodeFree(empty);
        if (n < 0) return 0;
        *count = n;
        return 1;
    }
    if (!Find(text, length, "{")) return 0;
    int candidate = 0, format = 0;
    const char* hit = nullptr;
    char token[32];
    // Candidate 0 is the template itself, so the search starts at 1. The lowest candidate wins,
    // not the leftmost token: in "{2} of {1}" the "{1}" is replaced first and "{2} of " is handled
    // by the nested call. The loops stop on a hit, which leaves its text in token for the length
    // taken below.
    for (int c = 1; c <= m.candidates && !hit; ++c) {
        ObjectRecord* o = Item(m.list, c);
        const TextProvider* p = TextProviderOf(o);
        const int formats = p ? p->formatCount(o) : 0;
        for (int f = 0; f < formats && !hit; ++f) {
            MergeTokenFormat(token, c, f, true);
            if ((hit = Find(text, length, token)) != nullptr) {
                candidate = c;
                format = f;
            }
        }
    }
    if (!hit) return 0;
    ObjectRecord* o = Item(m.list, candidate);
    int number = candidate;
    // The first pass marks the candidate as used and keeps its own number. The renumbering pass
    // reads the new number from the stamp's distance to the base.
    if (!m.renumber)
        o->visitStamp = m.baseStamp;
    else
        number = int(o->visitStamp - m.baseStamp);
    MfsNode* choice = MergedTextRefNew(o, number, format);
    if (!choice) return 0;
    const uint32_t flags = options->flags;
    // The flag is off while the new reference and the texts around it are written, then put back
    // for the rest of the tree.
    options->flags &= ~uint32_t(MfsWriteChoiceSelection);
    const int n = WriteRunReplacing(node, hit, int(std::strlen(token)), choice, cursor, options);
    options->flags = flags;
    MfsNodeFree(choice);
    if (n < 0) return 0;
    *count = n;
    return 1;
}

// Both modes measure with a null buffer, allocate one byte more for the ending zero and write
// again. An empty result counts as failure. In template mode the list loses its unused candidates,
// but not before the text is complete, so a failure leaves it whole.
int MergeTemplateWrite(MfsNode* tree, char** text, int mode, PtrList list, int* length) {
    *text = nullptr;
    *length = 0;
    TemplateWrite w{};
    if (mode == 0) {
        w.write.flags = MfsWritePlain;
        const int n = MfsWrite(tree, nullptr, &w.write);
        if (n <= 0) return 2;
        char* block = static_cast<char*>(MemAlloc(size_t(n) + 1, 0));
        if (!block) return 2;
        MfsWrite(tree, block, &w.write);
        block[n] = 0;
        *text = block;
        *length = n;
        return 0;
    }
    SketchRecord* sketch = CurrentSketch;
    // A fresh stamp, so that a candidate carrying it was met in this call.
    const uint32_t base = ++sketch->visitStamp;
    w.write.perNode = MergeTemplateWriteNode;
    w.write.flags = MfsWriteChoiceSelection;
    w.merge = {&w.write, Count(list) - 1, list, 0, base, 0};
    w.write.callerData = &w.merge;
    int n = MfsWrite(tree, nullptr, &w.write);
    if (n <= 0) return 2;
    int k = 0;
    // Gives the used candidates consecutive numbers. With three candidates, "={1} and {3}" and
    // base 50, items 1 and 3 get stamps 51 and 52, so item 3 is written as parent 2 and item 2 is
    // dropped below.
    for (int i = 1; i <= w.merge.candidates; ++i) {
        ObjectRecord* o = Item(list, i);
        if (o->visitStamp == base) o->visitStamp = base + uint32_t(++k);
    }
    // Moves the sketch's counter past the stamps just handed out, so the next walk's stamp differs
    // from them.
    sketch->visitStamp = base + uint32_t(k);
    if (k == 0) return 2;
    // Numbers change just when a candidate was skipped. The length must then be measured again,
    // since "{10}" may become a shorter number.
    if (k < w.merge.candidates) {
        w.merge.equalsRemoved = 0;
        w.merge.renumber = 1;
        n = MfsWrite(tree, nullptr, &w.write);
        if (n <= 0) return 2;
    }
    // Each pass has to drop the leading '=' anew, or the text would outgrow the measured length.
    w.merge.equalsRemoved = 0;
    char* block = static_cast<char*>(MemAlloc(size_t(n) + 1, 0));
    if (!block) return 2;
    MfsWrite(tree, block, &w.write);
    block[n] = 0;
    // An unused candidate still has a stamp older than the base. Going from the end keeps the
    // remaining indexes valid while items are removed.
    for (int i = Count(list) - 1; i >= 1; --i) {
        ObjectRecord* o = Item(list, i);
        if (o->visitStamp < base) PtrListRemove(list, o, true);
    }
    *text = block;
    *length = n;
    return 0;
}

// The list must not be empty. Result 1 leaves it untouched, so the caller can still build the
// default row from it; on 0 it holds just the parents the tree refers to, in the order of their
// numbers.
int MergeTemplateTree(PtrList* list, MfsNode** tree, ShortPoint*, MfsStyle* style) {
    *tree = nullptr;
    ObjectRecord* first = Item(*list, 0);
    if (!TypeIsA(first->type, TypeCaption)) return 1;
    TextPart* part = TextPartOf(first);
    char* plain = nullptr;
    int length = 0;
    if (MergeTemplateWrite(part->tree, &plain, 0, 0, &length) != 0) return 2;
    const bool isTemplate = IsTemplateText(plain, length);
    MemFree(plain);
    if (!isTemplate) return 1;
    char* markup = nullptr;
    if (MergeTemplateWrite(part->tree, &markup, 1, *list, &length) != 0) return 2;
    *style = part->style;
    // The caption is the pattern, not a parent. With it gone, reference 1 is the list's first
    // item.
    PtrListRemove(*list, first, true);
    MfsParseContext context{};
    context.flags = MfsParseIgnoreLineBreaks;
    MfsNode* parsed = nullptr;
    const int r = MfsParseN(&parsed, markup, size_t(length), &context);
    MemFree(markup);
    if (r > MfsParsePartial) {
        MfsNodeFree(parsed);
        return 2;
    }
    *tree = parsed;
    return 0;
}

namespace {

// Takes over the tree whether or not creation succeeds, so callers must not free it afterwards.
ObjectRecord* CreateMerged(int production, MfsNode* tree, const MfsStyle& style,
                           ShortPoint position, PtrList parents, int16_t* code) {
    TextCreationRecord record;
    std::memset(&record, 0, sizeof record);
    record.tree = tree;
    record.style = style;
    record.x = position.x;
    record.y = position.y;
    const ObjectSpec spec{production, 0, 0, KindText, 1, TypeMergedText, 0};
    ObjectRecord* o = ObjCreateFull(spec, &record, parents, 0, nullptr, code, 1);
    // Frees whatever tree the record still holds after creation.
    MfsNodeFree(record.tree);
    if (!o) return nullptr;
    ObjSetTextStyle(o, style.attr);
    uint32_t colour = 0;
    PortRecordToColor(style.attr, &colour);
    // A style without a colour leaves the one the object was created with.
    if (colour != kPortNoColor) o->colour = colour;
    return o;
}

void MergeText() {
    int count = 0;
    PtrList list = 0;
    if (!SelToArray(&count, &list, 0) || !list) return;
    MfsStyle style;
    std::memcpy(style.attr, PrefsGlobal().textStyles[1], sizeof style.attr);
    ShortPoint position{0, 0};
    // This free place is the fallback. The default row overwrites it with the first caption's
    // corner, while a template result keeps it.
    ObjPlaceClear(&position, KindText);
    MfsNode* tree = nullptr;
    const int r = MergeTemplateTree(&list, &tree, &position, &style);
    if (r == 2) {
        PortBeep();
        PtrListFree(&list);
        return;
    }
    const bool defaultRow = r == 1;
    if (defaultRow && !(tree = MergedTextDefaultRow(list, &position, &style))) {
        PtrListFree(&list);
        return;
    }
    int16_t code = -1;
    ObjectRecord* merged = CreateMerged(ProdMergedText, tree, style, position, list, &code);
    if (!merged) {
        // A text it joins holds all the dependants it can, or memory ran out.
        AlertShow(AlertNoMemory, 0);
        return;
    }
    const int parents = Count(merged->parents);
    UndoNameSpec name{5, -2, 0, nullptr};
    uint8_t* cursor = nullptr;
    // Sized for two items: the created object, and one pair of pointer and hidden state for each
    // parent.
    UndoRecord* record = UndoBeginRecord(
        name, 2, kUndoObjectBytes + uint32_t(parents) * kUndoStatePairBytes, &cursor);
    if (!record) {
        ObjDestroy(merged, 1, 1);
        return;
    }
    ObjectRecord* one[1] = {merged};
    UndoPutObjectArray(&cursor, 1, one, UndoItemCreated);
    UndoPutItemHeader(&cursor, UndoItemStateSwap, uint32_t(parents) * kUndoStatePairBytes);
    // The hidden states must be saved here, before the default row's parents are hidden further
    // down, so that undo can bring them back.
    for (int i = 0; i < parents; ++i) {
        ObjectRecord* p = Item(merged->parents, i);
        std::memcpy(cursor, &p, kUndoObjectBytes);
        std::memcpy(cursor + kUndoObjectBytes, &p->hidden, 4);
        cursor += kUndoStatePairBytes;
    }
    UndoCommitRecord(record, 0);
    ObjRecompute(merged);
    merged->exists = 1;
    // A plain row takes the place of its sources, so those that agree are hidden. The parents of a
    // template stay visible.
    if (defaultRow)
        for (int i = 0; i < parents; ++i) {
            ObjectRecord* p = Item(merged->parents, i);
            const TextProvider* provider = TextProviderOf(p);
            if (provider && provider->hideWhenMerged(p))
                ObjSetHiddenIfChanged(p, ObjHiddenSuperseded, 0);
        }
    SelClear();
    SelAdd(merged);
}

} // namespace

void MergeTextToPoint(ObjectRecord* text, ObjectRecord* point) {
    // The value 2 means parent 2 in format 0, which is the text, because the point is appended
    // first below.
    MfsNode* choice = MfsNodeNew(MfsKindChoice, nullptr, 2);
    if (!choice) return;
    PtrList parents = 0;
    if (!PtrListAppend(&parents, point) || !PtrListAppend(&parents, text)) {
        PtrListFree(&parents);
        MfsNodeFree(choice);
        return;
    }
    ShortPoint position{0, 0};
    ObjPlaceClear(&position, KindText);
    const MfsStyle style = TextPartOf(text)->style;
    int16_t code = -1;
    ObjectRecord* o = CreateMerged(ProdCaptionAtPoint, choice, style, position, parents, &code);
    if (!o) {
        AlertShow(AlertNoMemory, 0);
        return;
    }
    SelClear();
    ObjRecompute(o);
    if (ObjCreateUndoRecord(o, 1, code)) SelAdd(o);
}

void CmdMergeText(int32_t parameter) {
    if (parameter == 0) {
        MergeText();
        return;
    }
    ObjectRecord* newest = CurrentSketch ? CurrentSketch->selectionHead : nullptr;
    ObjectRecord* other = newest ? newest->nextSelected : nullptr;
    // The chain of selected objects may end in the no-link object instead of null, so both are
    // tested.
    if (!newest || !other || other == ObjNoLink()) return;
    // One test settles both roles: a newest object that is not a point is taken as the text and
    // the other as the point.
    if (TypeIsA(newest->type, TypePoint))
        MergeTextToPoint(other, newest);
    else
        MergeTextToPoint(newest, other);
}

void MergedTextCommand(int32_t) {
    ObjectRecord* o = CurrentSketch ? CurrentSketch->selectionHead : nullptr;
    if (!o) return;
    // Asks first just where splitting would lose a custom template; a refusal leaves the text as
    // it is.
    if (o->production == ProdMergedText && MergedTextHasCustomTemplate(o) &&
        !AlertAsk(AlertTemplateSplitLoss, 0, 1))
        return;
    MergedTextSplit(o);
}
