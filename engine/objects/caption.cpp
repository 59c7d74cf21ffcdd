/*
 * Supplies the texts that objects lend to one another and keeps captions and merged texts up to
 * date. A provider for the object's kind hands over a label or a text tree; MergedTextRebuild
 * places it in the choice nodes of the merged text, which MergedTextCollectRefs has tied to
 * parents beforehand. Recomputing a merged text or a caption at a point runs this rebuild. Changes
 * of text and of wrap width go through undo items whose data is exchanged with the caption, so one
 * routine serves both undo and redo. CaptionsRegister must run before the providers, compute
 * routines and undo items can be found.
 */
#include "engine/objects/caption.h"

#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/value_text.h"
#include "engine/objects/measure.h"
#include "engine/objects/object_text.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/point.h"
#include "engine/objects/text_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Undo data is a packed byte stream in which pointers and integers may lie unaligned, so values
// are copied out and in rather than read through a cast pointer.
template <typename T> T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void Put(uint8_t* p, const T& v) { std::memcpy(p, &v, sizeof v); }

void ObjectStyle(const ObjectRecord* object, MfsStyle* style) {
    std::memcpy(style->attr, ObjTextStyle(object), sizeof style->attr);
}

// ---- simple objects: their labels ----------------------------------------------------------

int Zero(ObjectRecord*) { return 0; }
int One(ObjectRecord*) { return 1; }
int Two(ObjectRecord*) { return 2; }

// A label follows names and not values: MergedTextInvalidate empties such a reference, while a
// refresh for changed values leaves it alone.
void SimpleInfo(ObjectRecord*, int, int* value, int* names) {
    *value = 0;
    *names = 1;
}

// Format 0 lets the label take on the font and size of the text around it; format 1 asks for a
// wrapper with the object's own style. The tree returned is a new one that the caller must free or
// attach.
MfsNode* SimpleText(ObjectRecord* object, int format, int* recompose, int* flatten, int* ownStyle,
                    MfsStyle* style, int* isCopy) {
    *recompose = format == 0;
    *flatten = 0;
    *ownStyle = format != 0;
    *isCopy = 1;
    ObjectStyle(object, style);
    return MfsObjectLabel(object, nullptr, -1, 0);
}

// ---- text-bearing kinds: their own trees -----------------------------------------------------

void FollowsBoth(ObjectRecord*, int, int* value, int* names) {
    *value = 1;
    *names = 1;
}

// A coordinate or equation text starts with its object's label in a choice of its own ("A: ");
// embedded in another text it goes without it: a copy made while that choice shows nothing.
MfsNode* AnalyticTextWithoutLabel(MfsNode* tree, int recompose, int flatten) {
    // Descends along first children to the leftmost node. A choice found there is taken for the
    // label; with anything else the tree is copied as it is.
    MfsNode* node = MfsChoiceGet(tree, nullptr);
    while (node && node->firstChild)
        node = node->firstChild;
    int shown = 0;
    const bool hide = node && node->kind == MfsKindChoice;
    if (hide) {
        MfsChoiceGet(node, &shown);
        // Selecting 0 makes the choice show nothing while the copy is written. The object's own
        // tree is altered for that moment, so the old selection is put back below even when
        // copying fails.
        MfsChoiceSet(node, 0);
    }
    MfsNode* copy = TextRecomposeValues(tree, recompose, flatten);
    if (hide) MfsChoiceSet(node, shown);
    return copy;
}

// Lends the object's own tree and reports it as no copy, so the caller has to duplicate it before
// attaching it and must not free it.
MfsNode* OwnTreeText(ObjectRecord* object, int format, int* recompose, int* flatten, int* ownStyle,
                     MfsStyle* style, int* isCopy) {
    TextPart* part = TextPartOf(object);
    *recompose = *flatten = format == 0;
    *ownStyle = format != 0;
    *isCopy = 0;
    *style = part->style;
    if (part->tree && part->tree->kind == MfsKindChoice &&
        TypeIsA(object->type, TypeAnalyticMeasure) && !TypeIsA(object->type, TypeFunction)) {
        // The copy has already been recomposed and flattened here, so both flags are cleared
        // afterwards to keep the caller from doing it a second time.
        MfsNode* copy = AnalyticTextWithoutLabel(part->tree, *recompose, *flatten);
        *recompose = *flatten = 0;
        *isCopy = 1;
        return copy;
    }
    return part->tree;
}

const TextProvider* SimpleProvider(const ObjectRecord*) { return &TextProviderTable; }
const TextProvider* KindProvider(const ObjectRecord*) { return &TextKindProviderTable; }
const TextProvider* MeasureProvider(const ObjectRecord*) { return MeasureLabelFormats(); }

} // namespace

// Both tables offer two formats: 0 adapts to the merged text, 1 brings the object's own style
// along.
const TextProvider TextProviderTable = {Zero, Two, SimpleInfo, SimpleText};
const TextProvider TextKindProviderTable = {One, Two, FollowsBoth, OwnTreeText};

// A null object gives a null provider; merged texts rely on this for references that have no
// source.
const TextProvider* TextProviderOf(ObjectRecord* object) {
    return object ? KindTextProviderOf(object, object->kind) : nullptr;
}

// ---- creating captions and changing their text ---------------------------------------------

int CaptionDefaultWrap(int x) {
    // Takes a third of the visible width, at most what is left before a 20-pixel margin on the
    // right, and at least 20. With a view from 0 to 900, x = 700 gives 180 instead of 300, and x =
    // 890 gives 20. Without a sketch the result is 20.
    const ShortRect v = CurrentSketch ? CurrentSketch->visibleRect : ShortRect{0, 0, 0, 0};
    int wrap = (v.right - v.left) / 3;
    const int room = v.right - 20 - x;
    if (wrap > room) wrap = room;
    return wrap < 20 ? 20 : wrap;
}

// Makes an empty caption and opens it for editing, returning the editor's result. 100 means the
// caption could not be created; 0 also comes back when there is no editor to open.
int CaptionCreateAt(ShortPoint point, int wrapWidth, int minimumHeight) {
    MfsStyle style;
    std::memcpy(style.attr, PrefsGlobal().textStyles[1], sizeof style.attr);
    TextCreationRecord record;
    if (!TextObjCreateDefault(&record, &style, point.x, point.y)) return 100;
    const ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
    int16_t code = -1;
    ObjectRecord* caption = ObjCreateFull(spec, &record, 0, 0, nullptr, &code, 1);
    // The record's tree is released whether or not creation worked; from here on the caption's
    // tree is reached through its text part.
    MfsNodeFree(record.tree);
    if (!caption) return 100;
    caption->exists = 1;
    TextPart* part = TextPartOf(caption);
    // A width of 0 or less asks for the default width at this position.
    MfsParagraphSetWrap(&part->tree, wrapWidth > 0 ? wrapWidth : CaptionDefaultWrap(point.x), 0);
    if (!ObjectsUpcalls.captionEditBegin) {
        // Nothing could ever give it a text: an empty caption would only lie in the way.
        ObjDestroy(caption, 1, 1);
        return 0;
    }
    return ObjectsUpcalls.captionEditBegin(caption, 1, minimumHeight);
}

namespace {

// Layout of the item: caption pointer, tree pointer, then a 4-byte horizontal shift.
constexpr uint32_t kTextChangeBytes = 2 * kUndoObjectBytes + 4;
// Layout of the item: caption pointer, left and top as 16-bit values, then a 32-bit wrap width.
constexpr uint32_t kWidthBytes = kUndoObjectBytes + 8;

// Starts a chain holding just this object and lets the dependants be added to it. The link is
// cleared first so that no earlier chain is carried along.
void TextObjRecomputeDependants(ObjectRecord* object) {
    ObjectRecord* head = object;
    object->chain = nullptr;
    if (ObjCollectDependants(&head, 1)) ObjRecomputeChain(head, 1, nullptr);
}

// Exchanges the stored tree with the caption's and negates the stored shift, so applying the same
// data again reverses it. A shift of 12 moves the caption right by 12 and leaves -12 for the way
// back.
void ApplyTextChange(uint8_t* data) {
    ObjectRecord* caption = Get<ObjectRecord*>(data);
    MfsNode* tree = Get<MfsNode*>(data + kUndoObjectBytes);
    int32_t shift = Get<int32_t>(data + 2 * kUndoObjectBytes);
    TextPart* part = TextPartOf(caption);
    Put(data + kUndoObjectBytes, part->tree);
    part->tree = tree;
    // Invalidated before and after the move, so that both the old and the new area are redrawn.
    ObjInvalidate(caption);
    caption->bounds.left = static_cast<int16_t>(caption->bounds.left + shift);
    caption->bounds.right = static_cast<int16_t>(caption->bounds.right + shift);
    Put(data + 2 * kUndoObjectBytes, -shift);
    TextObjBounds(caption);
    ObjInvalidate(caption);
    TextObjRecomputeDependants(caption);
}

int TextChangeUndoApply(int, const UndoItem& item, const UndoItem&) {
    if (item.length < kTextChangeBytes) return 0;
    ApplyTextChange(item.data);
    return 0;
}

// The item owns whichever tree is not in the caption at present: the old text after a change, the
// new one after an undo. The slot is cleared so that it does not keep a pointer to the freed tree.
void TextChangeUndoFree(const UndoItem& item, int) {
    if (item.length < kTextChangeBytes) return;
    MfsNode* tree = Get<MfsNode*>(item.data + kUndoObjectBytes);
    MfsNodeFree(tree);
    Put<MfsNode*>(item.data + kUndoObjectBytes, nullptr);
}

int Margin(const ObjectRecord* caption) {
    return caption->kind == KindText ? DrawMetrics.captionMarginH : DrawMetrics.valueMarginH;
}

// A text without a wrap width gets its present inner width: 120 pixels of bounds with margins of 4
// would count as 112.
int CurrentWidth(ObjectRecord* caption) {
    TextPart* part = TextPartOf(caption);
    int alignment = 0;
    const int wrap = part->tree ? MfsParagraphWrapWidth(part->tree, &alignment) : 0;
    return wrap > 0 ? wrap : caption->bounds.right - caption->bounds.left - 2 * Margin(caption);
}

// Reads the saved corner and width, stores the present ones in their place and then applies what
// it read. The next call thus goes the other way.
int CaptionWidthUndoApply(int, const UndoItem& item, const UndoItem&) {
    if (item.length < kWidthBytes) return 0;
    ObjectRecord* caption = Get<ObjectRecord*>(item.data);
    uint8_t* at = item.data + kUndoObjectBytes;
    const int16_t left = Get<int16_t>(at), top = Get<int16_t>(at + 2);
    const int32_t width = Get<int32_t>(at + 4);
    TextPart* part = TextPartOf(caption);
    // Must be taken before the bounds and the wrap change, since it can depend on either.
    const int32_t nowWidth = CurrentWidth(caption);
    Put<int16_t>(at, caption->bounds.left);
    Put<int16_t>(at + 2, caption->bounds.top);
    Put<int32_t>(at + 4, nowWidth);
    ObjInvalidate(caption);
    const int16_t w = static_cast<int16_t>(caption->bounds.right - caption->bounds.left);
    const int16_t h = static_cast<int16_t>(caption->bounds.bottom - caption->bounds.top);
    // Moves the box with its old size; the relayout below then works out the size for the restored
    // width.
    caption->bounds = {left, top, static_cast<int16_t>(left + w), static_cast<int16_t>(top + h)};
    if (part->tree) MfsParagraphSetWrap(&part->tree, width, 0);
    ObjRelayoutText(caption, 1);
    return 0;
}

// State of the drag between CaptionWidthBegin and CaptionWidthEnd. The caption is not owned and
// may leave the object list meanwhile, which is why the later steps look it up with ObjInList.
struct WidthDrag {
    ObjectRecord* caption = nullptr;
    int grab = 0;
} gWidthDrag;

} // namespace

// Takes over the tree: it goes into the undo data, or is freed when no record can be made, in
// which case the caption keeps its old text.
void TextChangeRecord(ObjectRecord* caption, MfsNode* tree, int32_t shift) {
    UndoNameSpec name{15, -2, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = UndoBeginRecord(name, 1, kTextChangeBytes, &cursor);
    if (!record) {
        MfsNodeFree(tree);
        return;
    }
    UndoPutItemHeader(&cursor, UndoItemTextChange, kTextChangeBytes);
    uint8_t* data = cursor;
    Put(data, caption);
    Put(data + kUndoObjectBytes, tree);
    Put(data + 2 * kUndoObjectBytes, shift);
    // Applying the data performs the edit and leaves the former tree in the record, ready for
    // undo.
    ApplyTextChange(data);
    UndoCommitRecord(record, 0);
}

// ---- the width handle ----------------------------------------------------------------------

bool CaptionWidthHandleShown(const ObjectRecord* caption) {
    // A link equal to ObjNoLink marks an object outside the selection. Null is the link of the
    // last selected object, so it counts as selected here.
    return caption && caption->production == ProdIndependent && caption->kind == KindText &&
           caption->arrowSelectable && caption->nextSelected != ObjNoLink();
}

// The handle is the lower right corner, edges included: with right = 100, x from 94 to 100 hits
// it.
bool CaptionWidthHit(const ObjectRecord* caption, ShortPoint point) {
    const ShortRect& b = caption->bounds;
    return point.x >= b.right - 6 && point.x <= b.right && point.y >= b.bottom - 6 &&
           point.y <= b.bottom;
}

bool CaptionWidthBegin(ObjectRecord* caption, ShortPoint point) {
    if (!CaptionWidthHit(caption, point) || !TextPartOf(caption)->tree) return false;
    gWidthDrag.caption = caption;
    const int width = CurrentWidth(caption);
    // Keeps the distance between pointer and wrap edge, so the width does not jump when the drag
    // starts. With left = 50, width = 200 and the pointer at 255 the grab is 5; moving to 285 then
    // gives 285 - 50 - 5 = 230.
    gWidthDrag.grab = point.x - caption->bounds.left - width;
    UndoNameSpec name{20, -2, 0, nullptr};
    uint8_t* cursor = nullptr;
    // The old corner and width are recorded once, before the first movement, so the whole drag is
    // one undo step. Without a record the drag still goes on.
    if (UndoRecord* record = UndoBeginRecord(name, 1, kWidthBytes, &cursor)) {
        UndoPutItemHeader(&cursor, UndoItemCaptionWidth, kWidthBytes);
        Put(cursor, caption);
        Put<int16_t>(cursor + kUndoObjectBytes, caption->bounds.left);
        Put<int16_t>(cursor + kUndoObjectBytes + 2, caption->bounds.top);
        Put<int32_t>(cursor + kUndoObjectBytes + 4, width);
        UndoCommitRecord(record, 0);
    }
    return true;
}

void CaptionWidthTrack(ShortPoint point) {
    ObjectRecord* caption = gWidthDrag.caption;
    if (!caption || !ObjInList(caption)) return;
    TextPart* part = TextPartOf(caption);
    if (!part->tree) return;
    int width = point.x - caption->bounds.left - gWidthDrag.grab;
    if (width < 10) width = 10;
    int alignment = 0;
    // Pointer movements that do not alter the width skip the relayout.
    if (width == MfsParagraphWrapWidth(part->tree, &alignment)) return;
    MfsParagraphSetWrap(&part->tree, width, 0);
    ObjRelayoutText(caption, 1);
}

void CaptionWidthEnd() {
    ObjectRecord* caption = gWidthDrag.caption;
    // Cleared before the checks below, so the drag is over even if the caption is gone or has no
    // text.
    gWidthDrag.caption = nullptr;
    if (!caption || !ObjInList(caption)) return;
    TextPart* part = TextPartOf(caption);
    if (!part->tree) return;
    ViewCanvas* device = MfsGetDC(CurrentSketch, nullptr);
    // A temporary port for measuring: it carries the device and the caption's own style, so lines
    // are rewrapped with the right font.
    MfsPort port;
    std::memset(&port, 0, sizeof port);
    port.device = device;
    port.style = part->style;
    const int shift = MfsParagraphRewrap(&part->tree, &port);
    MfsReleaseDC();
    ObjInvalidate(caption);
    // Rewrapping can move the text sideways; both edges take the same shift before the final
    // layout.
    caption->bounds.left = static_cast<int16_t>(caption->bounds.left + shift);
    caption->bounds.right = static_cast<int16_t>(caption->bounds.right + shift);
    ObjRelayoutText(caption, 1);
}

// ---- merged-text references ----------------------------------------------------------------

namespace {

int ParentCount(ObjectRecord* object) {
    int n = 0;
    if (object->parents) PtrListItemsCount(object->parents, &n);
    return n;
}

// Walks siblings in order and into every element that is not a choice.
template <typename Visit> void ScanRefs(MfsNode* node, int parents, Visit&& visit) {
    // A choice is not entered, so choices inside a text lent by a source are not mistaken for
    // references of this object.
    for (; node; node = node->next) {
        if (node->kind == MfsKindChoice) {
            // The low 16 bits of owner hold the parent's number counted from 1, the high 16 bits
            // the format. An owner of 0x00010002 means format 1 of the second parent. Number 0, or
            // one beyond the parents, is no reference.
            const int index = int(node->owner & 0xFFFF);
            if (index >= 1 && index <= parents) visit(node);
        } else {
            ScanRefs(node->firstChild, parents, visit);
        }
    }
}

// Views the pool list of words as reference records. The pointer is valid until the pool changes,
// so callers that create texts have to ask for it again.
MergedTextRef* Refs(ObjectRecord* object, int* count) {
    TextPart* part = TextPartOf(object);
    int words = 0;
    void** items = part->refs ? PtrListItemsCount(part->refs, &words) : nullptr;
    *count = words / kMergedRefWords;
    return reinterpret_cast<MergedTextRef*>(items);
}

int gScanParents = 0x7FFF; // counting knows no parents yet

} // namespace

int MergedTextCountRefs(MfsNode* tree) {
    int n = 0;
    ScanRefs(tree, gScanParents, [&](MfsNode*) { ++n; });
    return n;
}

// Pairs the list entries with the choices in tree order, the same walk that MergedTextCountRefs
// uses. Choices beyond the size of the list are left out.
void MergedTextCollectRefs(ObjectRecord* object) {
    int count = 0;
    MergedTextRef* refs = Refs(object, &count);
    int i = 0;
    const int parents = ParentCount(object);
    ScanRefs(TextPartOf(object)->tree, parents, [&](MfsNode* choice) {
        if (i >= count) return;
        const int index = int(choice->owner & 0xFFFF);
        ObjectRecord* source =
            static_cast<ObjectRecord*>(PtrListItemAt(object->parents, index - 1));
        int format = int(choice->owner >> 16);
        // A stored format the source does not have falls back to its last one.
        const TextProvider* p = TextProviderOf(source);
        const int formats = p ? p->formatCount(source) : 0;
        if (format >= formats) format = formats > 0 ? formats - 1 : 0;
        refs[i++] = {source, uintptr_t(format), choice, 0};
        // An empty choice is the sign for MergedTextRebuild that its text has to be made.
        while (MfsChoiceCount(choice) > 0)
            MfsChoiceRemove(choice, 1);
    });
    // Entries left over have neither source nor choice, and the other routines pass over them.
    for (; i < count; ++i)
        refs[i] = {nullptr, 0, nullptr, 0};
}

// Empties the references whose texts depend on names. Their new texts appear at the next
// MergedTextRebuild; no layout happens here.
void MergedTextInvalidate(ObjectRecord* object) {
    int count = 0;
    MergedTextRef* refs = Refs(object, &count);
    for (int i = 0; i < count; ++i) {
        const TextProvider* p = TextProviderOf(refs[i].source);
        if (!p || !refs[i].choice) continue;
        int value = 0, names = 0;
        p->formatInfo(refs[i].source, int(refs[i].format), &value, &names);
        if (names)
            while (MfsChoiceCount(refs[i].choice) > 0)
                MfsChoiceRemove(refs[i].choice, 1);
    }
}

namespace {

const MfsNode* gRecomposing = nullptr; // the style element being written without the filter

// Style elements lose font and size, so that the merged text's own apply.
int TextRecomposeStyleFilter(MfsNode* node, char** cursor, int* count, MfsWriteOptions* options) {
    // Returning 0 leaves the node to the ordinary writer. This includes the element being written
    // by the nested call below, which would otherwise recurse without end.
    if (node->kind != MfsKindStyle || node == gRecomposing) return 0;
    MfsStyleNode* s = reinterpret_cast<MfsStyleNode*>(node);
    const MfsStyle saved = s->style;
    // The node itself is changed while it is written and restored afterwards, so the source tree
    // ends up as it was.
    s->style.attr[MfsStyleFont] = 0;
    s->style.attr[MfsStyleSize] = 0;
    const MfsNode* outer = gRecomposing;
    gRecomposing = node;
    const int n = MfsWrite(node, cursor ? *cursor : nullptr, options);
    // Without a cursor this pass just measures the length. The outer element is remembered because
    // style elements can be nested.
    gRecomposing = outer;
    s->style = saved;
    if (cursor) *cursor += n;
    *count = n;
    return 1;
}

} // namespace

// Copies a tree by writing it as markup and parsing that again, which lets the writer drop styles
// and flatten paragraphs on the way. The caller owns the result; null means an empty tree or a
// failure.
MfsNode* TextRecomposeValues(MfsNode* tree, int recompose, int flatten) {
    if (!tree) return nullptr;
    MfsWriteOptions options{};
    options.flags = MfsWriteChoiceSelection | (flatten ? int(MfsWriteParagraphsAsRows) : 0);
    options.perNode = recompose ? TextRecomposeStyleFilter : nullptr;
    int length = 0;
    char* markup = MfsWriteAlloc(tree, &options, &length);
    if (!markup) return nullptr;
    MfsNode* copy = nullptr;
    MfsParseContext context{};
    const int r = MfsParseN(&copy, markup, size_t(length), &context);
    MemFree(markup);
    // A partial parse is still accepted; a worse result frees whatever was built.
    if (r > MfsParsePartial) {
        MfsNodeFree(copy);
        return nullptr;
    }
    return copy;
}

// Fills the choices with fresh texts from their sources. A reference whose text cannot be made is
// skipped and keeps what it had, and the layout runs once at the end if anything was replaced.
void MergedTextRebuild(ObjectRecord* object, int refresh) {
    int count = 0;
    MergedTextRef* refs = Refs(object, &count);
    // The list is sized while the object is set up, before its parents are linked.
    if (count > 0 && !refs[0].source) MergedTextCollectRefs(object);
    bool rebuilt = false;
    for (int i = 0; i < count; ++i) {
        // The value texts are made in the pool that holds the list: look it up again after.
        refs = Refs(object, &count);
        MergedTextRef& ref = refs[i];
        const TextProvider* p = TextProviderOf(ref.source);
        if (!p || !ref.choice) continue;
        int value = 0, names = 0;
        p->formatInfo(ref.source, int(ref.format), &value, &names);
        // An empty choice is filled in any case. With refresh set, a text that follows values is
        // also made again when its source's recompute count differs from the one stored here.
        const bool due = MfsChoiceCount(ref.choice) == 0 ||
                         (refresh && value && ref.source->recomputeCount != ref.seenCount);
        if (!due) {
            --ref.seenCount;
            continue;
        }
        ref.seenCount = ref.source->recomputeCount;
        int recompose = 0, flatten = 0, ownStyle = 0, isCopy = 0;
        MfsStyle style;
        MfsStyleInit(&style, 0);
        MfsNode* text = p->formatText(ref.source, int(ref.format), &recompose, &flatten, &ownStyle,
                                      &style, &isCopy);
        if (!text) continue;
        // A lent tree must be copied even when nothing is to be altered, because the choice will
        // own what it is given. A tree that already was a copy is freed once it has been
        // rewritten.
        if (recompose || flatten || !isCopy) {
            MfsNode* copy = TextRecomposeValues(text, recompose, flatten);
            if (isCopy) MfsNodeFree(text);
            text = copy;
            if (!text) continue;
        }
        // The text is put inside a style element, so the source's style applies to it and ends
        // with it.
        if (ownStyle) {
            MfsNode* wrapper = MfsNodeNew(MfsKindStyle, nullptr, 0);
            if (!wrapper) {
                MfsNodeFree(text);
                continue;
            }
            MfsStyleNodeSet(wrapper, &style);
            MfsAppendChild(wrapper, text);
            text = wrapper;
        }
        MfsNode* choice = Refs(object, &count)[i].choice;
        if (!MfsChoiceAdd(choice, text)) {
            MfsNodeFree(text);
            continue;
        }
        // The new text is added before the old one goes, so a failed addition keeps the old text.
        // With two present, the first is the old one; removing it makes the new text number 1,
        // which is then selected.
        if (MfsChoiceCount(choice) == 2) MfsChoiceRemove(choice, 1);
        MfsChoiceSet(choice, 1);
        rebuilt = true;
    }
    if (rebuilt) ObjRelayoutText(object, 1);
}

// The parents argument is not needed, as the sources come from the reference list.
int MergedTextCompute(ObjectRecord* object, ObjectRecord* const*) {
    if (!ObjCanSkipCompute(object)) MergedTextRebuild(object, 1);
    return 0;
}

int TextAtPointCompute(ObjectRecord* object, ObjectRecord* const* parents) {
    const GeomPoint p = PointPosition(parents[0]);
    const int x = GeomPixel(p.x), y = GeomPixel(p.y);
    if (!ObjCanSkipCompute(object)) MergedTextRebuild(object, 1);
    ShortRect& b = object->bounds;
    // Measured after the rebuild, which may have changed the size. The box is then centred on the
    // point: 80 by 20 at (200, 100) gives left 160, top 90, right 240, bottom 110. This happens
    // even when the text itself was skipped.
    const int w = b.right - b.left, h = b.bottom - b.top;
    b.left = static_cast<int16_t>(x - w / 2);
    b.top = static_cast<int16_t>(y - h / 2);
    b.right = static_cast<int16_t>(b.left + w);
    b.bottom = static_cast<int16_t>(b.top + h);
    return 0;
}

// True when the top row holds something besides references, such as text of its own. An empty tree
// or a root that is not a row counts as not customised.
bool MergedTextHasCustomTemplate(ObjectRecord* object) {
    MfsNode* root = TextPartOf(object)->tree;
    if (!root || root->kind != MfsKindRow) return false;
    for (MfsNode* n = root->firstChild; n; n = n->next)
        if (n->kind != MfsKindChoice) return true;
    return false;
}

// Finds the one measurement or function that the text shows. A second one among the parents gives
// 0. Merged parents are looked into when there is no direct value and exactly one such parent, so
// a text around a text around one measurement still finds it.
int MergedTextSingleValue(ObjectRecord* object, ObjectRecord** value) {
    *value = nullptr;
    if (object->kind != KindText ||
        (object->production != ProdMergedText && object->production != ProdCaptionAtPoint))
        return 0;
    ObjectRecord* found = nullptr;
    ObjectRecord* nested = nullptr;
    int nestedCount = 0;
    const int n = ParentCount(object);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* p = static_cast<ObjectRecord*>(PtrListItemAt(object->parents, i));
        if (p->type == TypeMeasure || p->type == TypeFunction) {
            if (found) return 0;
            found = p;
        } else if (p->kind == KindText &&
                   (p->production == ProdMergedText || p->production == ProdCaptionAtPoint)) {
            nested = p;
            ++nestedCount;
        }
    }
    if (!found && nestedCount == 1) return MergedTextSingleValue(nested, value);
    if (!found) return 0;
    *value = found;
    return 1;
}

// ---- splitting -----------------------------------------------------------------------------

bool MergedTextSplit(ObjectRecord* object) {
    const int parents = ParentCount(object);
    int children = 0;
    if (object->children) PtrListItemsCount(object->children, &children);
    // With no children the text is deleted; with children it is hidden, so that they keep their
    // parent. If it is hidden already, the record holds just the parents' states.
    const bool first = children == 0 || object->hidden == ObjShown;
    // A pair consists of a parent pointer and a 32-bit state, written as 0 below.
    const uint32_t pairBytes = uint32_t(parents) * kUndoStatePairBytes;
    UndoNameSpec name{8, -2, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record =
        UndoBeginRecord(name, first ? 2 : 1, (first ? kUndoObjectBytes : 0) + pairBytes, &cursor);
    if (!record) return false;
    if (first) {
        ObjectRecord* one[1] = {object};
        UndoPutObjectArray(&cursor, 1, one, children == 0 ? UndoItemDeleted : UndoItemHidden);
    }
    UndoPutItemHeader(&cursor, UndoItemStateSwapRedo, pairBytes);
    for (int i = 0; i < parents; ++i) {
        Put(cursor, PtrListItemAt(object->parents, i));
        Put<int32_t>(cursor + kUndoObjectBytes, 0);
        cursor += kUndoStatePairBytes;
    }
    // The routine sets no state on the objects itself; it describes the changes in the record and
    // commits with 1, where the text and width records pass 0.
    UndoCommitRecord(record, 1);
    return true;
}

// Tells whether editing may go on. Merged texts and texts on points ask first and are split on
// consent; refusing, or a failed split, gives false. Other objects pass without a question.
bool MergedTextEditCheck(ObjectRecord* object) {
    int alert = 0;
    if (object->production == ProdMergedText)
        alert = MergedTextHasCustomTemplate(object) ? AlertTemplateSplitEdit : AlertMergedTextEdit;
    else if (object->production == ProdCaptionAtPoint)
        alert = AlertTextOnPointEdit;
    else
        return true;
    if (!AlertAsk(alert, 0, 1)) return false;
    return MergedTextSplit(object);
}

// Help topics of the text dialogs (string list 21).
constexpr int kHelpTextStyle = 28, kHelpLabelMultiple = 49;

bool TextStyleDialogRun(int16_t style[11]) {
    TextStyleRequest request;
    // The size has to come from the request's array: style is a pointer here, despite the bounds
    // in its declaration. It is written back after acceptance, so cancelling leaves it unchanged.
    std::memcpy(request.style, style, sizeof request.style);
    request.title[0] = 0;
    if (!PortRunDialog(DlgTextStyle, &request, nullptr, kHelpTextStyle, false)) return false;
    std::memcpy(style, request.style, sizeof request.style);
    return true;
}

namespace {

// The Label Multiple request: OK, the first label, Show Labels for All Selected Objects.
struct LabelMultipleRequest {
    // Must stay the first member: the dialog is given the address of items, and LabelMultipleApply
    // casts that address back to the whole request to reach text.
    PropertyItem items[3];
    char text[256];
};

// OK goes only with a first label to start the sequence from.
int LabelMultipleApply(void* request) {
    auto* r = static_cast<LabelMultipleRequest*>(request);
    r->items[0].flags = r->text[0] ? PropItemEnabled : 0;
    return 1; // the example follows the text: the dialog always reloads
}

} // namespace

bool LabelMultipleDialogRun(char* text, int size, bool* showLabels) {
    LabelMultipleRequest r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.text, sizeof r.text, "%s", text);
    r.items[1].type = PropItemTextBuffer;
    r.items[1].value.pointer = r.text;
    // The smaller of the two buffers limits the input: a size of 64 allows 64 here, a size of 1000
    // just 256.
    r.items[1].maximum = size < int(sizeof r.text) ? size : int(sizeof r.text);
    r.items[2].type = PropItemCheckBox;
    r.items[2].flags = PropItemEnabled | PropItemVisible;
    r.items[2].value.integer = *showLabels ? 1 : 0;
    // Run once by hand so that the OK item already matches the initial text when the dialog opens.
    LabelMultipleApply(&r);
    if (!PortRunDialog(DlgLabelMultiple, r.items, LabelMultipleApply, kHelpLabelMultiple, false))
        return false;
    std::snprintf(text, size_t(size), "%s", r.text);
    *showLabels = r.items[2].value.integer != 0;
    return true;
}

// ---- registration --------------------------------------------------------------------------

void CaptionsRegister() {
    // These kinds have no text tree of their own to lend, so their label stands in for them.
    for (int kind : {KindPoint, KindStraight, KindCircle, KindPolygon, KindCircleInterior,
                     KindSampledCurve, KindAxis, KindButton, KindArc, KindArcInterior}) {
        KindRoutines r;
        r.textProvider = SimpleProvider;
        KindRegister(kind, r);
    }
    KindRoutines text;
    text.textProvider = KindProvider;
    KindRegister(KindText, text);
    KindRoutines measure;
    measure.textProvider = MeasureProvider;
    KindRegister(KindMeasure, measure);

    ProductionRoutines merged;
    merged.compute = MergedTextCompute;
    ProductionRegister(ProdMergedText, merged);
    ProductionRoutines atPoint;
    atPoint.compute = TextAtPointCompute;
    ProductionRegister(ProdCaptionAtPoint, atPoint);

    UndoItemRegister(UndoItemTextChange, {TextChangeUndoApply, TextChangeUndoFree});
    // No free routine is needed, as the data holds numbers and a pointer to a caption it does not
    // own.
    UndoItemRegister(UndoItemCaptionWidth, {CaptionWidthUndoApply, nullptr});

    // Lets the core open this dialog through its hook table instead of calling the object layer
    // directly.
    CoreHooksTable.runLabelDialog = LabelMultipleDialogRun;
}
