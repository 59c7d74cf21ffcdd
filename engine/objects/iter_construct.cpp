// Building iteration rules and their images, as a preview or for good, and the registration of
// the two kinds.
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/objects/iteration.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/table.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kUndoNameConstruct = 1;
constexpr uint8_t kPreviewFlag = 0x04;

// Returns 0 both for an empty vector and when the list cannot be allocated; callers treat the two
// alike. Order is kept, since parents are later found by position.
PtrList ListOf(const std::vector<ObjectRecord*>& items) {
    PtrList l = 0;
    if (items.empty() || PtrListNew(int(items.size()), int(items.size()), &l) != 1) return 0;
    void** slots = PtrListItems(l);
    for (size_t i = 0; i < items.size(); ++i)
        slots[i] = items[i];
    return l;
}

ObjectRecord* Create(int production, void* init, const std::vector<ObjectRecord*>& parents) {
    int16_t code = -1;
    PtrList list = ListOf(parents);
    if (!list) return nullptr;
    return ObjCreate(production, init, list, 0, 1, 0, &code);
}

// An image that cannot be made (memory, or a parent that holds all the dependants it can)
// fails the whole iteration: what was made goes, children before the rule.
ObjectRecord* Refused(ObjectRecord* rule, std::vector<ObjectRecord*>& made, int* flags) {
    // Newest first, so the objects go in the opposite order to their making.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        ObjDestroy(*it, 1, 1);
    ObjDestroy(rule, 1, 1);
    if (flags) *flags = IterRefused;
    return nullptr;
}

} // namespace

// On false, x and y are left as they were.
bool IterTerminalPoint(const ObjectRecord* image, double* x, double* y) {
    auto* o = const_cast<ObjectRecord*>(image);
    if (!IterIsPointImage(o)) return false;
    const IterImageData* g = IterImageDataOf(o);
    if (!g->finalExists) return false;
    *x = g->finalX;
    *y = g->finalY;
    return true;
}

// Collects, in sketch order, whatever depends directly or indirectly on the pre-images. Returns
// their number, 0 without a sketch or pre-images, or -1 with an empty list when one pre-image
// depends on another; conflict then receives that pre-image.
int IterDependants(ObjectRecord* const* preImages, int n, std::vector<ObjectRecord*>* out,
                   ObjectRecord** conflict) {
    out->clear();
    if (conflict) *conflict = nullptr;
    SketchRecord* s = CurrentSketch;
    if (!s || n <= 0) return 0;
    // Two different stamps let one look at an object tell a pre-image from a dependant found
    // earlier.
    const uint32_t pre = ObjNewStamp();
    const uint32_t dep = ObjNewStamp();
    for (int i = 0; i < n; ++i)
        preImages[i]->visitStamp = pre;
    // A single pass finds indirect dependants because a dependant is stamped before its own
    // children are reached. This needs parents to stand before their children in the sketch's
    // list.
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        int count = 0;
        ObjectRecord* const* parents = ObjParents(o, &count);
        bool joins = false;
        for (int i = 0; i < count && !joins; ++i)
            joins = parents[i]->visitStamp == pre || parents[i]->visitStamp == dep;
        if (!joins) continue;
        if (o->visitStamp == pre) {
            if (conflict) *conflict = o;
            out->clear();
            return -1;
        }
        o->visitStamp = dep;
        out->push_back(o);
    }
    return int(out->size());
}

void IterDestroyPreview(ObjectRecord* rule) {
    if (!rule || !ObjInList(rule)) return;
    ObjectRecord *head = nullptr, *tail = nullptr;
    // The rule and its children are invalidated while they still exist, before DeleteCollect and
    // the destruction below.
    ObjInvalidate(rule);
    int n = 0;
    ObjectRecord* const* c = ObjChildren(rule, &n);
    std::vector<ObjectRecord*> children(c, c + n);
    for (ObjectRecord* o : children)
        ObjInvalidate(o);
    DeleteCollect(rule, &head, &tail);
    for (ObjectRecord* o = head; o;) {
        // The link is read first because the object holding it is about to be destroyed.
        ObjectRecord* next = o->chain;
        // The selection must drop the object before it is destroyed, or it would keep a dangling
        // pointer.
        if (ObjIsSelected(o)) SelRemove(o);
        ObjDestroy(o, 0, 1);
        o = next;
    }
}

// The list holds n * (m + 1) objects: the n pre-images, then n images for each of the m maps, so n
// = 2 and m = 3 means 8 entries. The rule is created first, then its images and table, then
// everything is computed. A preview stops there; otherwise unneeded parents are dropped and the
// creation is recorded for undo.
ObjectRecord* IterConstruct(ObjectRecord* const* list, ObjectRecord* depthValue, int n, int m,
                            uint32_t depth, int finalOnly, int nonPointOnly, int tabulate,
                            int random, int preview, int* flags) {
    if (flags) *flags = 0;
    if (n <= 0 || m <= 0 || n > 0xFFFF || m > 0xFFFF) return nullptr;
    std::vector<ObjectRecord*> deps;
    // Covers both no dependants (0) and a conflict among the pre-images (-1).
    if (IterDependants(list, n, &deps, nullptr) <= 0) return nullptr;
    std::vector<ObjectRecord*> parents;
    if (depthValue) parents.push_back(depthValue);
    parents.insert(parents.end(), list, list + size_t(n) * (m + 1));
    // Marks where the iterated objects begin; the entries before it are the optional depth value
    // and the whole list.
    const size_t firstCons = parents.size();
    for (ObjectRecord* o : deps)
        if (!(ProductionTable[o->production].flags & ProdFlagNotIterated)) parents.push_back(o);
    if (parents.size() == firstCons) return nullptr;

    IterRuleCreation c{};
    c.points = uint32_t(n);
    c.maps = uint32_t(m);
    // A depth value overrides the depth argument.
    c.depth = depthValue ? IterDepthFromMeasure(depthValue, uint32_t(m)) : depth;
    c.finalOnly = finalOnly != 0;
    c.random = random != 0;
    const uint32_t hi = uint32_t(RandomNext()) << 16;
    // The cast through 16 bits stops a negative draw from spreading into the upper half: -1 adds
    // 0xFFFF, not 0xFFFFFFFF. Drawing hi in its own statement fixes the order of the two calls, so
    // the same random state gives the same seed.
    c.seed = hi | uint32_t(uint16_t(int16_t(RandomNext())));
    ObjectRecord* rule = Create(depthValue ? ProdIterRuleValueDepth : ProdIterRule, &c, parents);
    if (!rule) {
        if (flags) *flags = IterRefused;
        return nullptr;
    }

    // Images of what is shown; values for the table.
    std::vector<ObjectRecord*> made, values;
    int found = 0;
    for (size_t i = firstCons; i < parents.size(); ++i) {
        ObjectRecord* o = parents[i];
        // Hidden objects get neither an image nor a table column, yet they are still parents of
        // the rule at this stage.
        if (o->hidden != ObjShown) continue;
        bool isPre = false;
        for (int k = 0; k < n; ++k)
            isPre = isPre || list[k] == o;
        if (KindTable[o->kind].family != FamilyNone && !isPre) {
            const bool point = o->kind == KindPoint;
            // Set before the nonPointOnly test, so the caller learns that points exist even when
            // their images were not wanted.
            found |= point ? IterHasPointImages : IterHasOtherImages;
            if (!(point && nonPointOnly)) {
                // The order matters: the image code reads parent 0 as the iterated object and
                // parent 1 as the rule.
                ObjectRecord* image = Create(ProdIterImage, nullptr, {o, rule});
                if (!image) return Refused(rule, made, flags);
                made.push_back(image);
            }
        }
        if (TableColumnSource(o)) values.push_back(o);
    }
    // Reported even when no table was asked for, so flags describe what could be shown, not only
    // what was made.
    if (!values.empty()) found |= IterHasValues;
    if (tabulate && !values.empty()) {
        std::vector<ObjectRecord*> tp{rule};
        tp.insert(tp.end(), values.begin(), values.end());
        ObjectRecord* table = Create(ProdIterDataTable, nullptr, tp);
        if (!table) return Refused(rule, made, flags);
        made.push_back(table);
    }
    // A rule with nothing to show is not kept, but the flags still say what was found, such as
    // values without tabulate.
    if (made.empty()) {
        ObjDestroy(rule, 1, 1);
        if (flags) *flags = found;
        return nullptr;
    }
    if (preview)
        for (ObjectRecord* o : made)
            o->highlight |= kPreviewFlag;
    // The depth is set again now that the images are linked to the rule. The rule is then updated
    // before its images, because IterImageCompute only publishes bounds and existence gathered
    // earlier.
    uint32_t d = IterRuleDataOf(rule)->depth;
    IterSetDepth(rule, &d);
    ObjUpdate(rule, nullptr, 1);
    for (ObjectRecord* o : made) {
        ObjUpdate(o, nullptr, 1);
        ObjInvalidate(o);
    }
    if (IterRuleDataOf(rule)->pathPositions) found |= IterHasRandomPoints;
    if (flags) *flags = found;
    // A preview keeps its full parent list and leaves no undo record; IterDestroyPreview takes it
    // away.
    if (preview) return rule;

    // Keep only what the images and the iterated objects need.
    const uint32_t stamp = ObjNewStamp();
    struct Walk {
        uint32_t stamp;
    } w{stamp};
    const auto mark = [](ObjectRecord* o, void* data) {
        return ObjStampOnce(o, static_cast<Walk*>(data)->stamp);
    };
    // Skips the depth value and the n pre-images, so the walk starts at the first mapped image.
    const size_t firstImage = (depthValue ? 1 : 0) + size_t(n);
    // A mapped image may itself be built from iterated objects, and those must stay parents of the
    // rule.
    for (size_t i = firstImage; i < firstCons; ++i)
        WalkAncestors(1, parents[i], mark, &w);
    for (ObjectRecord* o : made)
        if (o->kind == KindIterImage) WalkAncestors(1, ObjParent(o, 0), mark, &w);
    // The leading entries are kept whatever their stamp, since their positions carry the map
    // layout. Only iterated objects can drop out, and the rest keep their order.
    std::vector<ObjectRecord*> kept(parents.begin(), parents.begin() + long(firstCons));
    for (size_t i = firstCons; i < parents.size(); ++i)
        if (parents[i]->visitStamp == stamp) kept.push_back(parents[i]);
    if (kept.size() != parents.size()) {
        PtrList fresh = ListOf(kept);
        // If the shorter list cannot be allocated, the rule simply keeps the longer one.
        if (fresh) {
            // The old links are undone while the old list still exists; only then is it freed and
            // the new one linked.
            ObjUnlinkFromParents(rule);
            PtrListFree(&rule->parents);
            ObjLinkToParents(rule, fresh);
        }
    }
    // Undo gets the rule first and then what was made from it, in order of creation.
    ObjectRecord* chain = rule;
    rule->chain = nullptr;
    ObjectRecord* tail = rule;
    for (ObjectRecord* o : made) {
        o->chain = nullptr;
        tail->chain = o;
        tail = o;
    }
    UndoNameSpec name{kUndoNameConstruct, int16_t(2 * TypeIterRule - 2), 0, nullptr};
    UndoRecordObjects(&name, chain, 0);
    return rule;
}

void IterationRegister() {
    ObjSetKindDataSize(KindIterRule, sizeof(IterRuleData));
    ObjSetKindDataSize(KindIterImage, sizeof(IterImageData));
    KindRoutines rule;
    rule.init = IterRuleInit;
    rule.destroy = IterRuleFree;
    rule.record = IterRuleSerialize;
    KindRegister(KindIterRule, rule);
    KindRoutines image;
    image.draw = IterImageDraw;
    image.highlight = IterImageHighlight;
    image.printDraw = IterImagePrintDraw;
    image.hit = IterImageHitTest;
    image.inRect = IterImageInRect;
    image.init = IterImageInit;
    image.destroy = IterImageFree;
    KindRegister(KindIterImage, image);
    ProductionRoutines p;
    p.compute = IterRuleCompute;
    p.parentType = IterParentType;
    ProductionRegister(ProdIterRule, p);
    // The same record is used again, so both rule productions share IterParentType and differ only
    // in how they compute. The image production starts from a fresh record and inherits neither.
    p.compute = IterRuleDepthCompute;
    ProductionRegister(ProdIterRuleValueDepth, p);
    ProductionRoutines q;
    q.compute = IterImageCompute;
    ProductionRegister(ProdIterImage, q);
}
