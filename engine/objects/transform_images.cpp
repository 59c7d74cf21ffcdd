// Making transformed images from an order, the live preview of the dialogs through one undo
// step, picking marks while a dialog is open, and the texts that show what is marked.
#include "engine/core/core_hooks.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/measure.h"
#include "engine/objects/object_text.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/transform.h"
#include "engine/objects/transform_request.h"

#include <cstring>

namespace {
// Images made from a preview order carry this bit, which is how PickHint recognises and refuses
// them.
constexpr uint8_t kPreviewBit = 4; // highlight bit of preview images
constexpr int kHintList = 16;
constexpr int kMarkTextList = 17;

// The open dialog's context.
struct Context {
    bool open = false;
    SketchRecord* sketch = nullptr;
    // The context owns this list and TransformContextClose frees it. TakeBackPreview selects from
    // it again before each new preview.
    PtrList selection = 0; // the selection when the dialog opened, oldest first
    int count = 0;
    // Set before the images are made, so the selection is put back even when the preview left no
    // undo step.
    bool previewing = false;
    // Compared by address with the sketch's undoLast; null means there is nothing to undo.
    UndoRecord* previewRecord = nullptr; // the step the preview made, if any
    ObjectRecord* picked = nullptr;      // accepted by the pick mode, not applied yet
} gContext;

// Gives the slot's object only in state MarkSet3; a slot in another state reads as empty.
// CurrentSketch must not be null.
ObjectRecord* Marked(int slot) {
    const MarkSlot& s = CurrentSketch->marks.slots[slot];
    return s.state == MarkSet3 ? s.object : nullptr;
}

// Null when the order has no marked parents, so the comparisons with a selected object in
// TransformImageOf fail as they should.
ObjectRecord* FirstMarked(const TransformOrder* order) {
    return order->parents ? static_cast<ObjectRecord*>(PtrListItemAt(order->parents, 0)) : nullptr;
}

// Answers with an object already in the sketch instead of making one. A hidden object is shown
// first, and the extra bit in the flags reports that.
ObjectRecord* Existing(ObjectRecord* object, int* flags) {
    *flags = ObjResultExisting;
    if (object->hidden != ObjShown) {
        ObjSetHidden(object, ObjShown, 0);
        *flags = ObjResultExisting | ObjResultShownBit;
    }
    return object;
}

ObjectRecord* CreateOne(int index, void* data, int* flags) {
    return TransformImageOf(static_cast<TransformOrder*>(data), index, flags);
}

// Returns 0 both for no list and for a failed allocation, so the caller has to test the source
// list first to tell the two apart.
PtrList CopyList(PtrList list) {
    int count = 0;
    if (!list) return 0;
    void** items = PtrListItemsCount(list, &count);
    (void)items;
    PtrList copy = 0;
    if (!PtrListNew(count, count, &copy)) return 0;
    // The source's items are looked up again: the new list may have moved the pool.
    std::memcpy(PtrListItems(copy), PtrListItems(list), size_t(count) * kPtrSlot);
    return copy;
}
} // namespace

// Makes the image of one selected object; the batch calls it through CreateOne with the index into
// order->selection. The order is only read here, because the same one serves the whole selection.
ObjectRecord* TransformImageOf(TransformOrder* order, int index, int* flags) {
    *flags = ObjResultNew;
    auto* object = static_cast<ObjectRecord*>(PtrListItemAt(order->selection, index));
    if (!object) return nullptr;
    // TransformBuildRequest puts the MarkSlotVectorTo object at index 0 and the MarkSlotVectorFrom
    // object at index 1. Selecting the first therefore yields the second, with no new object.
    ObjectRecord* first = FirstMarked(order);
    // The vector's start goes to its end; a centre or mirror is its own image.
    if (order->production == ProdTranslateByVector && object == first)
        return Existing(static_cast<ObjectRecord*>(PtrListItemAt(order->parents, 1)), flags);
    // The test is a range, so it depends on the numbering of the productions between the two
    // names. The first marked parent is the centre or mirror because TransformBuildRequest takes
    // those before anything else.
    if (order->production >= ProdRotateFixed && order->production <= ProdReflect && object == first)
        return Existing(object, flags);

    // parentCount includes the object being transformed. With a parentCount of 3, two marked
    // parents follow the object in a list of 3, at indexes 1 and 2.
    const int marked = order->parentCount - 1;
    PtrList parents = 0;
    if (!PtrListNew(marked + 1, marked + 1, &parents)) return nullptr;
    PtrListItems(parents)[0] = object;
    for (int i = 0; i < marked; ++i)
        PtrListItems(parents)[i + 1] = PtrListItemAt(order->parents, i);
    PtrList block = 0;
    // Each image gets a copy of the block, since the order keeps its own for the next image and
    // frees it at the end. A failed copy must release the parents list built just above.
    if (order->block && !(block = CopyList(order->block))) {
        PtrListFree(&parents);
        return nullptr;
    }
    int16_t code = ObjResultNew;
    ObjectRecord* image = ObjCreate(order->production, nullptr, parents, block, 1, 0, &code);
    if (!image) return nullptr;
    *flags = code;
    // ObjCreate may report something other than a new object; that object then gets neither the
    // preview bit nor an automatic label. Preview points stay unlabelled too.
    if (code == ObjResultNew) {
        if (order->preview)
            image->highlight |= kPreviewBit;
        else if (image->kind == KindPoint)
            LabelAutoShow(image);
    }
    return image;
}

// Images the current selection in one batch and uses up the order: its lists are freed on every
// path, even when nothing is selected. The result is nonzero when the batch returned something.
int TransformCreateImages(TransformOrder* order) {
    int count = 0;
    PtrList selection = 0;
    int made = 0;
    if (SelToArray(&count, &selection, 0) && count > 0) {
        order->selection = selection;
        made = ObjCreateBatch(!order->preview, 0, count, CreateOne, ObjCreateBatchUndoEntry, order,
                              -1) != nullptr;
        // The list belongs to this function and is freed next, so the order must not keep the
        // handle. TransformOrderFree does not touch this field.
        order->selection = 0;
    }
    PtrListFree(&selection);
    TransformOrderFree(order);
    return made;
}

// ---- the dialog's context and the preview ---------------------------------------------------

bool TransformContextOpen() {
    // A context left from an earlier dialog is closed first, so that its selection list is
    // released before the fields are overwritten.
    TransformContextClose();
    if (!CurrentSketch) return false;
    int count = 0;
    PtrList selection = 0;
    // The list is freed here also when the call succeeded with a count of 0. Without a selection
    // no context opens and TransformPreview returns 0.
    if (!SelToArray(&count, &selection, 0) || count == 0) {
        PtrListFree(&selection);
        return false;
    }
    gContext = Context{};
    gContext.open = true;
    gContext.sketch = CurrentSketch;
    gContext.selection = selection;
    gContext.count = count;
    return true;
}

// Forgets the picked object as well, but does not take back a preview: images already made stay,
// with their undo step. To remove them, call TransformPreview with the live item off before
// closing.
void TransformContextClose() {
    if (gContext.open && gContext.sketch == CurrentSketch) PtrListFree(&gContext.selection);
    gContext = Context{};
}

namespace {
// Returns the sketch to what the dialog started from: the preview step is undone, then the opening
// selection is restored in its old order.
void TakeBackPreview() {
    if (!gContext.previewing) return;
    gContext.previewing = false;
    SketchRecord* s = CurrentSketch;
    // Only the preview's own step is taken back; when it is no longer the last one, something
    // else has happened since and nothing is undone.
    if (gContext.previewRecord && s->undoLast == gContext.previewRecord) {
        UndoStep(1);
        // Redo must not bring a preview back.
        UndoDropRedo(s, nullptr);
    }
    gContext.previewRecord = nullptr;
    // The restored selection matters because TransformCreateImages works on whatever is selected
    // at that moment, not on the context's list.
    SelClear();
    // What left the sketch meanwhile (a point merged away under the dialog) is not selected
    // again: its images would hang on an object no longer there.
    for (int i = 0; i < gContext.count; ++i) {
        auto* o = static_cast<ObjectRecord*>(PtrListItemAt(gContext.selection, i));
        if (ObjInList(o)) SelAdd(o);
    }
}
} // namespace

// Replaces the old preview with one for the request's present values. It returns 0 only without an
// open context for the current sketch; 1 does not mean that images were made.
int TransformPreview(void* request) {
    auto* r = static_cast<PropertyItem*>(request);
    if (!CurrentSketch || !gContext.open || gContext.sketch != CurrentSketch) return 0;
    TakeBackPreview();
    if (r[TransformItemLive].value.integer != 1) return 1;
    TransformOrder order;
    // A negative production means a marked choice with nothing marked. Neither failure leaves
    // lists to free, since TransformBuildRequest releases its own.
    order.production = TransformChooseProduction(r);
    if (order.production < 0 || !TransformBuildRequest(r, &order, 1)) return 1;
    // Comparing undoLast before and after shows whether the batch added a step. If it did not,
    // previewRecord stays null and a step of the user's is not undone by mistake.
    UndoRecord* before = CurrentSketch->undoLast;
    gContext.previewing = true;
    TransformCreateImages(&order);
    if (CurrentSketch->undoLast != before) gContext.previewRecord = CurrentSketch->undoLast;
    return 1;
}

// ---- picking --------------------------------------------------------------------------------

namespace {
int DialogOf(const PropertyItem* r) { return r[TransformItemDialog].value.integer; }

bool Is(const ObjectRecord* o, int type) { return TypeIsA(o->type, type); }

// The hint the candidate would get; 0 when it is refused.
int PickHint(const ObjectRecord* o, const PropertyItem* r) {
    // A preview image disappears when the preview is next taken back, so it is no lasting target
    // for a mark. The exception is one that carries the MarkTempScript bit.
    if ((o->highlight & kPreviewBit) && !MarkTestBit(MarkTempScript, o)) return 0;
    const int mode = r[TransformItemMode].value.integer;
    switch (DialogOf(r)) {
    case TransformTranslate:
        // Picking the point already in MarkSlotVectorFrom would have TransformPickApply put it in
        // both vector slots, giving a vector from a point to itself.
        if (Is(o, TypePoint)) return o == Marked(MarkSlotVectorFrom) ? 0 : 30;
        // Only mode 0 refuses the measure already in use. In mode 1 the pick goes to
        // MarkSlotDistance2, so one measure may serve both directions; in mode 2 picking it again
        // still switches the mode back to 0.
        if (Is(o, TypeDistanceMeasure)) return o == Marked(MarkSlotDistance1) && mode == 0 ? 0 : 32;
        if (Is(o, TypeAngleMeasure)) return o == Marked(MarkSlotAngleValue) ? 0 : 31;
        return 0;
    case TransformRotate:
        // The sole selected object is refused as centre because it would be its own image, leaving
        // nothing to make. TransformBuildRequest makes the same check with an alert.
        if (Is(o, TypePoint))
            return o == Marked(MarkSlotCenter) ||
                           (SelCount() == 1 && CurrentSketch->selectionHead == o)
                       ? 0
                       : 33;
        if (Is(o, TypeAngleMeasure)) return o == Marked(MarkSlotAngleValue) ? 0 : 34;
        return 0;
    case TransformDilate:
        if (Is(o, TypePoint))
            return o == Marked(MarkSlotCenter) ||
                           (SelCount() == 1 && CurrentSketch->selectionHead == o)
                       ? 0
                       : 35;
        if (Is(o, TypeScalarMeasure)) return o == Marked(MarkSlotScaleFactor) ? 0 : 37;
        // A repeated pick would put the same segment in both ratio slots, as with the vector's
        // points.
        if (Is(o, TypeStraight)) return o == Marked(MarkSlotRatioSegment1) ? 0 : 36;
        return 0;
    default:
        return 0;
    }
}
} // namespace

// Tells whether the candidate can be picked and keeps the status line in step: a hint when it can,
// a cleared prompt when it cannot or when there is no candidate.
bool TransformPickFilter(ObjectRecord* candidate, void* request) {
    const int hint = candidate ? PickHint(candidate, static_cast<PropertyItem*>(request)) : 0;
    if (hint)
        StatusHintSet(kHintList, hint);
    else if (ObjectsUpcalls.clearPrompt)
        ObjectsUpcalls.clearPrompt(0);
    return hint != 0;
}

// Only remembers the object; no mark changes until TransformPickApply runs.
void TransformPickAccept(ObjectRecord* candidate, void*, int* out) {
    gContext.picked = candidate;
    if (out) *out = 1;
}

// Turns the remembered object into a mark, switches the request to the choice that uses it and
// renews the preview. The pick is used up, so a second call returns 0.
int TransformPickApply(void* request) {
    auto* r = static_cast<PropertyItem*>(request);
    ObjectRecord* o = gContext.picked;
    gContext.picked = nullptr;
    if (!o || !CurrentSketch) return 0;
    switch (DialogOf(r)) {
    case TransformTranslate:
        if (Is(o, TypePoint)) {
            // The old mark is read before it is overwritten. Picking P and then Q leaves Q in
            // MarkSlotVectorFrom and P in MarkSlotVectorTo, and the order then takes P to Q.
            ObjectRecord* start = Marked(MarkSlotVectorFrom);
            MarkSet(MarkSlotVectorFrom, o, 0);
            if (start) MarkSet(MarkSlotVectorTo, start, 0);
            if (Marked(MarkSlotVectorTo)) r[TransformItemMode].value.integer = 2;
        } else if (Is(o, TypeDistanceMeasure)) {
            // Mode 2 uses no distances, so it falls back to 0 and the measure goes to
            // MarkSlotDistance1. Mode 1 is kept and fills MarkSlotDistance2.
            if (r[TransformItemMode].value.integer == 2) r[TransformItemMode].value.integer = 0;
            MarkSet(r[TransformItemMode].value.integer == 1 ? MarkSlotDistance2 : MarkSlotDistance1,
                    o, 0);
        } else if (Is(o, TypeAngleMeasure)) {
            MarkSet(MarkSlotAngleValue, o, 0);
            // TransformChooseProduction looks at the angle only in this mode.
            r[TransformItemMode].value.integer = 0;
        }
        break;
    case TransformRotate:
        if (Is(o, TypePoint)) {
            MarkSet(MarkSlotCenter, o, 0);
        } else if (Is(o, TypeAngleMeasure)) {
            MarkSet(MarkSlotAngleValue, o, 0);
            r[TransformItemRotateMarked].value.integer = 1;
        }
        break;
    case TransformDilate:
        if (Is(o, TypePoint)) {
            MarkSet(MarkSlotCenter, o, 0);
        } else if (Is(o, TypeScalarMeasure)) {
            MarkSet(MarkSlotScaleFactor, o, 0);
            r[TransformItemRatioMarked].value.integer = 1;
        } else if (Is(o, TypeStraight)) {
            // Works like the vector: the earlier segment moves to MarkSlotRatioSegment2. The
            // marked ratio is switched on only once that slot is filled, as a single segment gives
            // no ratio.
            ObjectRecord* previous = Marked(MarkSlotRatioSegment1);
            MarkSet(MarkSlotRatioSegment1, o, 0);
            if (previous) MarkSet(MarkSlotRatioSegment2, previous, 0);
            if (Marked(MarkSlotRatioSegment2)) r[TransformItemRatioMarked].value.integer = 1;
        }
        break;
    default:
        break;
    }
    TransformPreview(r);
    return 1;
}

// ---- mark texts -----------------------------------------------------------------------------

namespace {
// SlotPlaceholder casts the parse context back to this type, so base must stay first here and
// parse must stay at the start of base.
struct MarkTextContext {
    MfsObjectContext base; // first, so the template routines reach it
    // Indexed by placeholder digit less one. FromTemplate fills it in the order of its slot list,
    // which must not name more than three.
    ObjectRecord* objects[3];
};

MfsNode* TransformMarkLabel(ObjectRecord* o, MfsNode* parent) {
    if (!o) return nullptr;
    if (TypeIsA(o->type, TypeMeasure)) return MeasureLabelText(o, parent);
    return MfsObjectLabel(o, parent, -1, 0);
}

int SlotPlaceholder(MfsNode** node, const char* content, int length, MfsNode* parent,
                    MfsParseContext* context) {
    *node = nullptr;
    auto* c = reinterpret_cast<MarkTextContext*>(context);
    // The digits 1 to 3 are taken here, so '2' gives objects[1]. Other placeholders go to the
    // general routine, which works with the context object.
    if (length == 1 && content[0] >= '1' && content[0] <= '3') {
        *node = TransformMarkLabel(c->objects[content[0] - '1'], parent);
        // A digit without an object also ends as this error, so FromTemplate then returns no text.
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    return MfsPlaceholderExpand(node, content, length, parent, context);
}

// The template of string list 17 with its placeholders filled by the slots' objects (or by
// the context object); none unless every slot named is set.
MfsNode* FromTemplate(int item, std::initializer_list<int> slots, ObjectRecord* object) {
    MarkTextContext c{};
    int i = 0;
    for (int slot : slots) {
        if (!MarkIsSet(slot) || !Marked(slot)) return nullptr;
        c.objects[i++] = Marked(slot);
    }
    char templ[256];
    const int length = PortLoadListString(kMarkTextList, item, templ);
    if (length <= 0) return nullptr;
    MfsObjectContextInit(&c.base, object, SlotPlaceholder);
    MfsNode* tree = nullptr;
    // A failed parse may leave part of a tree behind, which is freed before giving up.
    if (MfsParseTemplate(templ, length, &c.base.parse, nullptr, &tree) != MfsParseOk) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

MfsNode* SlotLabel(int slot) { return TransformMarkLabel(Marked(slot), nullptr); }
} // namespace

// Returns null when the mark asked for is not set. Only type 8 reads the request, so the others
// may pass null.
MfsNode* TransformMarkText(int type, const PropertyItem* request) {
    if (!CurrentSketch) return nullptr;
    switch (type) {
    case 1:
        return SlotLabel(MarkSlotVectorFrom);
    case 2:
        return SlotLabel(MarkSlotVectorTo);
    case 3:
        // A measured value is preferred to three points, the same preference
        // TransformChooseProduction has, so the text names the mark that will be used.
        if (MarkIsSet(MarkSlotAngleValue)) return SlotLabel(MarkSlotAngleValue);
        return FromTemplate(26, {MarkSlotAnglePoint3, MarkSlotAngleVertex, MarkSlotAnglePoint1},
                            nullptr);
    case 4:
        // The alternatives are tried in the order of TransformChooseProduction: factor, segments,
        // points.
        if (MarkIsSet(MarkSlotScaleFactor)) return SlotLabel(MarkSlotScaleFactor);
        if (MarkIsSet(MarkSlotSegmentRatio))
            return FromTemplate(27, {MarkSlotRatioSegment2, MarkSlotRatioSegment1}, nullptr);
        if (MarkIsSet(MarkSlotPointRatio))
            return FromTemplate(28, {MarkSlotRatioPoint3, MarkSlotRatioPoint2, MarkSlotRatioPoint1},
                                nullptr);
        return nullptr;
    case 5:
        return SlotLabel(MarkSlotDistance1);
    case 6:
        return SlotLabel(MarkSlotDistance2);
    case 7:
        return FromTemplate(25, {MarkSlotCenter}, nullptr);
    case 8: {
        // No slots are named here; the object from the first request item reaches the template
        // through the context instead.
        auto* object = request ? static_cast<ObjectRecord*>(request[0].value.pointer) : nullptr;
        return object ? FromTemplate(29, {}, object) : nullptr;
    }
    default:
        return nullptr;
    }
}

// ---- registration ---------------------------------------------------------------------------

void TransformRequestRegister() {
    // The core reaches the request code through these hooks, so they must be set before it can
    // report a mark or ask for defaults.
    CoreHooksTable.transformSetMarkState = TransformSetMarkState;
    CoreHooksTable.transformDefaults = [](SketchRecord* sketch) {
        TransformDefaults(sketch->transformRequest);
    };
}
