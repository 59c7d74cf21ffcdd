/*
 * Carries constructions, single pictures and caption text between the current sketch and the
 * system clipboard. Copying stamps the selection and its relatives as given or constructed, builds
 * a temporary tool sketch from them and writes it out as a memory stream. Pasting reads such a
 * stream back and replays it in the current sketch as one undoable step. While a caption editor is
 * open, both directions deal with its text instead. ClipboardFormats decides what the menu offers
 * and which branch a paste takes. Each sketch's pasteRepeat and pasteViewKey link the two halves:
 * copying sets them, and merging uses them to place successive pastes.
 */
#include "engine/interaction/commands/clipboard.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/objects/picture.h"
#include "engine/objects/transform.h"

#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

ClipboardAvailability ClipboardFormats{};

namespace {

constexpr int kClipboardGroup = 5;
// Pixels added on each side of the selection's bounds before the copied area is cut to the visible
// part.
constexpr int kCopyMargin = 10;

// The order matters: the walk in ClipboardSerializeSelection compares stamps with < and >=, and
// raises a stamp but does not lower it.
enum Stamp : int { StampNone = 0, StampCandidate = 1, StampIndependent = 2, StampConstructed = 3 };

// Both buffers start null, so an editor call that fills neither is harmless. They are freed here
// just when there is nothing to write; otherwise they go to PortClipboardWrite and are not touched
// again.
void TakeEditorText(bool cut) {
    SketchRecord* s = CurrentSketch;
    char *markup = nullptr, *plain = nullptr;
    int markupLength = 0, plainLength = 0;
    if (cut)
        MfsEditorCut(s->captionEditor, &markup, &markupLength, &plain, &plainLength);
    else
        MfsEditorCopy(s->captionEditor, &markup, &markupLength, &plain, &plainLength);
    if (cut) CaptionEditScrollToCaret();
    if ((markup && markupLength > 0) || (plain && plainLength > 0)) {
        PortClipboardWrite(markup, markupLength, plain, plainLength);
    } else {
        MemFree(markup);
        MemFree(plain);
    }
}

// Works in int and clamps to the 16-bit range, so an edge near the limit does not wrap: left
// -32765 with d 10 gives -32768.
ShortRect Inflated(ShortRect r, int d) {
    auto c = [](int v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    return {c(r.left - d), c(r.top - d), c(r.right + d), c(r.bottom + d)};
}

// Rectangles that do not meet give an inverted result, with left beyond right or top beyond
// bottom.
ShortRect Intersect(const ShortRect& a, const ShortRect& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

struct ResetData {
    SketchRecord* current;
};

// Called for each open document or loose page. The copied sketch gets -1, so its next paste lands
// one step from the original; other sketches get 0, so theirs is centred in the view. A null
// document, or one without pages, means that page stands alone.
void ResetRepeat(DocumentRecord* document, SketchRecord* page, void* data) {
    auto* r = static_cast<ResetData*>(data);
    const int n = document ? DocPageCount(document) : 0;
    for (int i = 0; i < (n ? n : 1); ++i) {
        SketchRecord* s = n ? DocPageAt(document, i) : page;
        if (!s) continue;
        s->pasteRepeat = s == r->current ? -1 : 0;
        s->pasteViewKey = SketchWindowSlot(s);
    }
}

} // namespace

void ClipboardFormatsChanged(bool script, bool text, bool formatted, bool picture) {
    const ClipboardAvailability now{script, text, formatted, picture};
    // An unchanged report stops here, so the clipboard commands are not refreshed for nothing.
    if (std::memcmp(&now, &ClipboardFormats, sizeof now) == 0) return;
    ClipboardFormats = now;
    CmdGroupInvalidate(kClipboardGroup);
}

// The x step fills the high half and y XOR x the low half. Visible left 250 and top 450 give x 2
// and y 4, so the code is 0x00020006. Division truncates towards zero, so lefts from -49 to 149
// share step 0.
int32_t SketchWindowSlot(const SketchRecord* sketch) {
    const int x = (sketch->visibleRect.left - 50) / 100;
    const int y = (sketch->visibleRect.top - 50) / 100;
    return int32_t(uint32_t(uint16_t(x)) << 16 | uint16_t(y ^ x));
}

// The outputs are filled before the checks, so a disabled item still has its handler and name. The
// order of the checks must match ClipboardPaste: caption text first, then a construction, then a
// picture.
int EnablerPaste(int, int, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                 int32_t* handlerParameter) {
    *handler = 54;
    *handlerParameter = 0;
    *variant = 0;
    *nameItem = 170;
    SketchRecord* s = FrontSketch;
    if (!s) return 0;
    if (s->captionEditor) {
        *nameItem = 189;
        return ClipboardFormats.text || ClipboardFormats.formatted;
    }
    if (ClipboardFormats.script) return 1;
    if (ClipboardFormats.picture) {
        *nameItem = 188;
        return 1;
    }
    return 0;
}

// Returns StatusOk with a null block when there is nothing to write. On success the caller owns
// the block. The sketch's objects are not altered; stamps live in a local map.
int ClipboardSerializeSelection(bool cut, void** block, uint32_t* size, ShortRect* bounds) {
    *block = nullptr;
    *size = 0;
    SketchRecord* s = CurrentSketch;
    SelBounds(bounds, 0, 1);
    std::vector<ObjectRecord*> selected; // selection order, most recent first, then the extension
    std::unordered_set<ObjectRecord*> chosen;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        if (chosen.insert(o).second) selected.push_back(o);
    // The list grows while it is walked, so the loop uses an index and reaches children of
    // children. A cut takes every child, because deleting the parent would remove it too; a copy
    // adds just the children that do not exist at the moment.
    for (size_t i = 0; i < selected.size(); ++i) {
        int n = 0;
        ObjectRecord* const* children = ObjChildren(selected[i], &n);
        std::vector<ObjectRecord*> kids(children, children + n);
        for (ObjectRecord* c : kids)
            if ((cut || !c->exists) && chosen.insert(c).second) selected.push_back(c);
    }
    // References into this map stay valid when later lookups insert new entries, which the loop
    // below relies on.
    std::unordered_map<ObjectRecord*, int> stamp;
    std::deque<ObjectRecord*> queue;
    for (ObjectRecord* o : selected) {
        stamp[o] = StampIndependent;
        queue.push_back(o);
    }
    // Spreads stamps until nothing changes; as they only rise, the walk ends. Take points A and B,
    // segment AB and its midpoint M, with A and M selected. A makes the segment a candidate, the
    // segment makes M constructed, M makes the segment constructed, and the segment pulls in B as
    // a given.
    while (!queue.empty()) {
        ObjectRecord* o = queue.front();
        queue.pop_front();
        int n = 0;
        ObjectRecord* const* ch = ObjChildren(o, &n);
        std::vector<ObjectRecord*> children(ch, ch + n);
        for (ObjectRecord* c : children) {
            int& st = stamp[c];
            // Something below a selected object may lie on the path to another selected one, so it
            // becomes a candidate. A selected child of a stamped object is no longer free and
            // becomes constructed.
            if (st < StampCandidate) {
                st = StampCandidate;
                queue.push_back(c);
            } else if (st == StampIndependent) {
                st = StampConstructed;
                queue.push_back(c);
            }
        }
        int count = 0;
        ObjectRecord* const* pp = ObjParents(o, &count);
        std::vector<ObjectRecord*> parents(pp, pp + count);
        int& mine = stamp[o];
        if (mine == StampIndependent) {
            bool constructed = false;
            // A selected line or similar built from parents is rebuilt from them even when they
            // were not selected. A point or picture stays a given unless one of its parents takes
            // part, so a lone midpoint is copied as a free point.
            if (o->production != ProdIndependent && o->kind != KindPoint &&
                o->kind != KindPicture) {
                constructed = true;
            } else {
                for (ObjectRecord* p : parents) {
                    auto it = stamp.find(p);
                    if (it != stamp.end() && it->second >= StampCandidate) constructed = true;
                }
            }
            if (constructed) {
                mine = StampConstructed;
                queue.push_back(o);
            }
        } else if (mine == StampConstructed) {
            // A constructed object needs its parents in the copy. A candidate parent now lies on a
            // real path and is constructed too; an unstamped one becomes a given, which stops the
            // climb there.
            for (ObjectRecord* p : parents) {
                int& st = stamp[p];
                if (st == StampCandidate) {
                    st = StampConstructed;
                    queue.push_back(p);
                } else if (st < StampCandidate) {
                    st = StampIndependent;
                    queue.push_back(p);
                }
            }
        }
    }
    auto stampOf = [&](ObjectRecord* o) {
        auto it = stamp.find(o);
        return it == stamp.end() ? StampNone : it->second;
    };
    // Record 0 is a blank placeholder, which is why the counts below subtract one.
    std::vector<ToolDefRecord> records(1, ToolDefRecord{});
    // Givens must come before constructed objects, since ToolMakeSketch receives their number as a
    // prefix length. Unselected givens go first in sketch order, then selected ones in selection
    // order.
    for (ObjectRecord* o = s->firstObject; o; o = o->next)
        if (stampOf(o) == StampIndependent && !chosen.count(o))
            records.push_back({o, o->type, 0, 0});
    for (ObjectRecord* o : selected)
        if (stampOf(o) == StampIndependent) records.push_back({o, o->type, 0, 0});
    const int givens = int(records.size()) - 1;
    // The last field is 1 for objects that were needed but not chosen, such as the segment between
    // a copied endpoint and its midpoint.
    for (ObjectRecord* o = s->firstObject; o; o = o->next)
        if (stampOf(o) == StampConstructed)
            records.push_back({o, o->type, 3, chosen.count(o) ? 0 : 1});
    const int objects = int(records.size()) - 1;
    if (objects == 0) return StatusOk;
    SketchRecord* tool = nullptr;
    int st = ToolMakeSketch(records.data(), true, givens, objects, nullptr, &tool);
    if (st) return st;
    StreamHandle h = 0;
    st = StreamOpenMemory(4096, &h);
    if (!st) {
        st = DocWriteSketch(h, tool, nullptr);
        if (st == StatusCannotWrite) st = StatusOk; // objects the form cannot hold stay behind
        int closed = StreamClose(h, nullptr);
        // A close error counts too, but does not replace a fatal write error.
        if (!StatusIsFatal(st)) StatusRaise(st, closed);
        if (!StatusIsFatal(st)) {
            *block = StreamTakeMemory(h, size);
            if (!*block) st = StatusNoMemory;
        }
        StreamDisposeMemory(h);
    }
    SketchDestroy(tool);
    // On failure the outputs go back to null and zero, so the caller has nothing to free. Statuses
    // that are not fatal are dropped and reported as StatusOk.
    if (StatusIsFatal(st)) {
        MemFree(*block);
        *block = nullptr;
        *size = 0;
        return st;
    }
    return StatusOk;
}

// The script is built before the clipboard or the sketch is touched. If that fails, the old
// clipboard contents and the selection both survive, even for a cut.
void ClipboardCopy(int32_t cut) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    if (s->captionEditor) {
        TakeEditorText(cut != 0);
        return;
    }
    if (!s->selectionHead) return;
    ShortRect bounds;
    SelBounds(&bounds, 0, 1);
    PortUpdateVisibleRect(s);
    const ShortRect rect = Intersect(Inflated(bounds, kCopyMargin), s->visibleRect);
    ObjectRecord* picture = nullptr;
    void* body = nullptr;
    uint32_t bodySize = 0;
    // One picture selected alone travels as a picture, with no construction script beside it.
    if (s->selectionHead->kind == KindPicture && !s->selectionHead->nextSelected) {
        picture = s->selectionHead;
    } else {
        int st = ClipboardSerializeSelection(cut != 0, &body, &bodySize, &bounds);
        if (st) {
            AlertShow(st, 1);
            return;
        }
    }
    ResetData reset{s};
    PortForEachSketch(ResetRepeat, &reset);
    s->pasteRepeat = -1;
    s->pasteViewKey = SketchWindowSlot(s);
    // The bounds go in front of the stream so that a later paste can centre the objects without
    // reading them first.
    int16_t header[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    PortClipboardCopy(true, &rect, picture, nullptr, 0, nullptr, 0, body, bodySize, header,
                      kClipScriptHeaderBytes);
    // Deletion comes last, because the copy above still reads the selected objects.
    if (cut) CmdDeleteSelection();
}

void ClipboardPaste(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    if (s->captionEditor) {
        // Formatted text is preferred; plain text is the fallback when the port reports no
        // formatted data.
        const int kind = ClipboardFormats.formatted ? 2 : 1;
        char* text = nullptr;
        int size = 0;
        // A failed read clears that format's flag, so the Paste command is judged again without
        // it.
        if (PortClipboardRead(kind, &text, &size)) {
            PortBeep();
            if (kind == 2)
                ClipboardFormats.formatted = false;
            else
                ClipboardFormats.text = false;
            CmdGroupInvalidate(kClipboardGroup);
            return;
        }
        // The port adds a NUL after the data; the editor takes the data alone.
        MfsEditorPaste(s->captionEditor, text, size, kind == 2);
        CaptionEditScrollToCaret();
        MemFree(text);
        return;
    }
    if (!ClipboardFormats.script) {
        if (ClipboardFormats.picture) {
            int st = PicturePaste();
            if (st) AlertShow(st, 1);
        }
        return;
    }
    int16_t header[4] = {};
    uint32_t size = 0;
    // The block passes to SketchPasteStream, which takes it even on failure, so it is not freed
    // here.
    void* body = PortClipboardReadScript(&size, header, kClipScriptHeaderBytes);
    if (!body) {
        PortBeep();
        return;
    }
    const ShortRect bounds{header[0], header[1], header[2], header[3]};
    int st = SketchPasteStream(body, size, &bounds);
    if (st) AlertShow(st, 1);
}

namespace {

// Replays the pasted tool sketch in the current one. On failure it removes what it made and leaves
// no undo record; the caller still owns pasted.
int Merge(SketchRecord* pasted, const ShortRect& bounds) {
    SketchRecord* s = CurrentSketch;
    PortUpdateVisibleRect(s);
    const int32_t slot = SketchWindowSlot(s);
    // Scrolling to another view slot since the last copy or paste drops the stepping, so the
    // objects appear centred where the user is looking.
    if (slot != s->pasteViewKey) s->pasteRepeat = 0;
    const int n = s->pasteRepeat;
    int dx, dy;
    // Negative counts follow a copy from this sketch: -1 shifts by 20, -2 by 40. Otherwise the
    // bounds are centred and then stepped. With a view from 0 to 600 and bounds from 100 to 200,
    // dx is 150 at n 0 and 170 at n 1.
    if (n < 0) {
        dx = dy = -kPasteStep * n;
    } else {
        const ShortRect& v = s->visibleRect;
        dx = (v.left + v.right - bounds.left - bounds.right) / 2 + kPasteStep * n;
        dy = (v.top + v.bottom - bounds.top - bounds.bottom) / 2 + kPasteStep * n;
    }
    ToolMatchTable table{};
    if (!ToolMatchInit(&table, pasted, false, false)) return StatusNoMemory;
    // The loop leaves by break, never by return, so the old context is restored on success and
    // failure alike.
    const int32_t context = s->constructionContext;
    s->constructionContext = ToolContextPaste;
    TransformParams params{};
    params.dx = dx;
    params.dy = dy;
    // With cosine and ratio 1 and the other fields zero, the transform is a plain shift by dx and
    // dy.
    params.cos = 1;
    params.ratio = 1;
    int count = 0;
    ObjectRecord* const* script = ToolScriptObjects(pasted, &count);
    std::vector<ObjectRecord*> made;
    int status = StatusOk;
    for (int i = 0; i < count && !status; ++i) {
        ObjectRecord* so = script[i];
        ObjectRecord* m = nullptr;
        // The script lists its givens first, so the index alone tells them from constructed
        // objects.
        const bool given = i < table.givens;
        if (given) {
            m = ToolGivenSubstituteCopy(so, &table);
            if (!m) status = StatusNoMemory;
        } else {
            status = ToolInstantiateObject(&table, so, &m);
            if (!status && !m) status = StatusNoMemory;
        }
        if (status) break;
        made.push_back(m);
        const bool draggable = m->production == ProdIndependent && m->kind == KindPoint;
        if ((KindTable[m->kind].routines & KindSlotTransform) && (given || !draggable))
            KindTransform(m, m, m->kind, &params, XformTranslate);
    }
    s->constructionContext = context;
    // Links the new objects in creation order, parents before dependants, and folds their types
    // into one common type for the undo name.
    ObjectRecord* chain = nullptr;
    ObjectRecord** tail = &chain;
    int common = 0, created = 0;
    for (ObjectRecord* o : made) {
        *tail = o;
        o->chain = nullptr;
        tail = &o->chain;
        common = created == 0 ? o->type : TypeCommonAncestor(common, o->type);
        ++created;
    }
    UndoRecord* record = nullptr;
    uint8_t* cursor = nullptr;
    if (!status && chain) {
        // Each type has a singular and a plural code: type 5 gives 8 for one object and 9 for
        // several.
        const int16_t code = int16_t(created == 1 ? 2 * common - 2 : 2 * common - 1);
        UndoNameSpec name{27, code, 0, nullptr};
        record = UndoBeginRecord(name, 1, uint32_t(created) * kUndoObjectBytes, &cursor);
        if (!record) status = StatusNoMemory;
    }
    if (status) {
        // A paste is whole or not at all: what it made goes again, dependants first.
        for (size_t i = made.size(); i-- > 0;) {
            // made and script run in step, so the script object at the same index tells whether
            // made[i] was an existing object taken over. Such an object belongs to the sketch and
            // must not be destroyed.
            const int e = script[i]->toolGiven;
            const bool reused =
                e >= 0 && e < table.capacity && (table.entries[e].flags & ToolMatchExisting);
            if (!reused) ObjDestroy(made[i], 1, 1);
        }
        ToolMatchFree(&table, false);
        return status;
    }
    if (chain) {
        UndoPutObjectList(&cursor, created, chain, UndoItemCreated);
        UndoCommitRecord(record, 0);
        for (ObjectRecord* o = chain; o; o = o->chain)
            ObjRecompute(o);
        SelClear();
        for (ObjectRecord* o = chain; o; o = o->chain) {
            ObjInvalidate(o);
            if (o->hidden == ObjShown && o->exists && KindSelectable(o->kind)) SelAdd(o);
        }
        if (CurrentDoc) DocSetModified(CurrentDoc, 1);
    }
    // Counts away from zero on either side, so the next paste in this view lands 20 pixels further
    // on.
    s->pasteRepeat = n < 0 ? n - 1 : n + 1;
    s->pasteViewKey = slot;
    ToolMatchFree(&table, false);
    return status;
}

} // namespace

int SketchPasteStream(void* block, uint32_t size, const ShortRect* bounds) {
    StreamHandle h = 0;
    int st = StreamOpenAdopt(block, size, &h);
    if (st) return st;
    SketchRecord* pasted = nullptr;
    int encoding = 0;
    SketchRecord* target = CurrentSketch;
    st = DocReadSketch(h, &pasted, nullptr, nullptr, 0, &kSketchToolVersion, nullptr, &encoding);
    // Merge works on CurrentSketch, so the target is made current again after the read, and once
    // more after the temporary sketch is destroyed.
    SketchSetCurrent(target);
    if (!StatusIsFatal(st) && pasted) {
        st = Merge(pasted, *bounds);
        SketchDestroy(pasted);
    } else if (pasted) {
        SketchDestroy(pasted);
    }
    SketchSetCurrent(target);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    // Warnings that are not fatal are swallowed, so the caller alerts just for a paste that
    // failed.
    return StatusIsFatal(st) ? st : StatusOk;
}

void ClipboardInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    handlers[52] = [](int32_t) { ClipboardCopy(1); };
    handlers[53] = [](int32_t) { ClipboardCopy(0); };
    handlers[54] = ClipboardPaste;
}
