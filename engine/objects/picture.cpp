/*
 * Keeps pasted images as sketch objects whose rectangle is free, hung from one point or spanned by
 * two. Bounds and the width and height in PictureData describe the same rectangle: with one anchor
 * the bounds come from the size, while with two anchors, in a drag and in undo the size comes from
 * the bounds. A drag lives in gResize from PictureResizeBegin through the moves to
 * PictureResizeEnd. Its undo item is written before the first move and holds the old bounds, which
 * undo and redo exchange with the current ones.
 */
#include "engine/objects/picture.h"

#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sinks.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/objects/point.h"

#include <climits>
#include <cstring>

namespace {

// Shortest side that dragging a corner by itself leaves.
constexpr int kMinSide = 12;
// How far a proportional drag may be from the natural width and still snap to it.
constexpr int kSnap = 6;
// Payload of the resize undo item: the object reference, then a ShortRect of four 16-bit values.
constexpr uint32_t kSizeUndoBytes = kUndoObjectBytes + 8;

// Copies bytes instead of casting the pointer, since undo data need not be aligned for T.
template <typename T> T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void Put(uint8_t* p, const T& v) { std::memcpy(p, &v, sizeof v); }

// Limits to the 16-bit range instead of wrapping: 40000 becomes 32767, not a negative number.
int16_t Narrow(int64_t v) { return int16_t(v < SHRT_MIN ? SHRT_MIN : v > SHRT_MAX ? SHRT_MAX : v); }

// The difference of two 16-bit edges can reach 65535, so it is taken in 64 bits and then limited.
void SizeFromBounds(ObjectRecord* o) {
    PictureData* d = PictureDataOf(o);
    d->width = Narrow(int64_t(o->bounds.right) - o->bounds.left);
    d->height = Narrow(int64_t(o->bounds.bottom) - o->bounds.top);
}

// The one drag in progress; a null picture means there is none. dx and dy lead from the pointer to
// the dragged corner.
struct ResizeState {
    ObjectRecord* picture = nullptr;
    int corner = PictureCornerNone;
    int dx = 0, dy = 0;
} gResize;

// Field converter for the four sizes. Direction 1 narrows 32-bit stream values to the 16-bit
// fields, limiting those out of range; otherwise the fields are widened. The 32-bit side is copied
// bytewise because it may be unaligned.
int SizeConvert(void* destination, const void* source, int direction, const StreamFieldSide*) {
    if (direction == 1) {
        auto* to = static_cast<int16_t*>(destination);
        for (int i = 0; i < 4; ++i) {
            int32_t v;
            std::memcpy(&v, static_cast<const uint8_t*>(source) + 4 * i, 4);
            to[i] = Narrow(v);
        }
        return StatusOk;
    }
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const int16_t*>(source);
    for (int i = 0; i < 4; ++i) {
        const int32_t v = from[i];
        std::memcpy(to + 4 * i, &v, 4);
    }
    return StatusOk;
}

// Exchanges the saved bounds with the current ones, so running it again reverses it, and one
// routine does for both undo and redo.
int PictureResizeSwap(int, const UndoItem& item, const UndoItem&) {
    if (item.length < kSizeUndoBytes) return 0;
    ObjectRecord* o = Get<ObjectRecord*>(item.data);
    uint8_t* at = item.data + kUndoObjectBytes;
    ShortRect saved;
    std::memcpy(&saved, at, sizeof saved);
    // Invalidated here with the old bounds and again below with the new ones, so that both areas
    // are redrawn.
    ObjInvalidate(o);
    std::memcpy(at, &o->bounds, sizeof saved);
    o->bounds = saved;
    SizeFromBounds(o);
    const PictureData* d = PictureDataOf(o);
    // Existence follows from the restored size: a picture with an empty side does not exist.
    o->exists = d->width != 0 && d->height != 0;
    ObjInvalidate(o);
    return 0;
}

// Fits PictureCreateAnchored to the batch callback; the index is not needed because PicturePaste
// asks for one object.
ObjectRecord* CreateOne(int, void* data, int* flags) {
    auto* anchors = static_cast<std::pair<ObjectRecord* const*, int>*>(data);
    *flags = 0;
    return PictureCreateAnchored(anchors->first, anchors->second);
}

bool PointInRect(ShortPoint p, const ShortRect& r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

PictureData* PictureDataOf(ObjectRecord* object) {
    return static_cast<PictureData*>(ObjKindData(object));
}
const PictureData* PictureDataOf(const ObjectRecord* object) {
    return static_cast<const PictureData*>(ObjKindData(object));
}

// The anchor count picks the production, and the anchors become parents in the order given, so
// anchors[0] is the top-left point of a one-anchor picture. A failed append frees the list built
// so far.
ObjectRecord* PictureCreateAnchored(ObjectRecord* const* anchors, int count) {
    const int production = count == 2 ? ProdPictureBetween : count == 1 ? ProdPictureAtPoint : 0;
    PtrList parents = 0;
    for (int i = 0; i < count; ++i)
        if (!PtrListAppend(&parents, anchors[i])) {
            PtrListFree(&parents);
            return nullptr;
        }
    const ObjectSpec spec{production, 0, ObjShown, KindPicture, 1, TypePicture, 0};
    int16_t code = 0;
    return ObjConstruct(spec, nullptr, parents, 0, nullptr, 1, 0, &code, 0);
}

int PicturePaste() {
    SketchRecord* s = CurrentSketch;
    if (!s) return StatusOk;
    // The selection list runs from the most recent; the first selected is its last entry.
    ObjectRecord* chosen[3] = {};
    // n counts the whole selection although three entries are kept, so a larger selection matches
    // neither anchor case and the picture is free.
    int n = 0;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected) {
        if (n < 3) chosen[n] = o;
        ++n;
    }
    ObjectRecord* anchors[2] = {};
    int count = 0;
    if (n == 1 && chosen[0]->kind == KindPoint) {
        anchors[0] = chosen[0];
        count = 1;
    } else if (n == 2 && chosen[1]->kind == KindPoint && chosen[0]->kind == KindPoint) {
        // The list is swapped here so that the point selected first becomes the first anchor.
        anchors[0] = chosen[1];
        anchors[1] = chosen[0];
        count = 2;
    }
    PortPicture picture{};
    // Asked before anything is created, so a clipboard without a picture adds no object and no
    // undo step.
    if (!PortPastePicture(&picture)) return StatusOk;
    std::pair<ObjectRecord* const*, int> data{anchors, count};
    // Created shown but not selected yet: the batch selects it once it exists.
    ObjectRecord* o = ObjCreateBatch(1, 0, 1, CreateOne, ObjCreateBatchUndoEntry, &data, 120);
    if (!o) {
        // No object took the image over, so it is released here.
        PortFreePicture(&picture);
        return StatusNoMemory;
    }
    ShortPoint at{0, 0};
    ObjPlaceClear(&at, KindPicture);
    // An empty rectangle at the chosen place; the size comes afterwards.
    o->bounds = {at.x, at.y, at.x, at.y};
    o->colour = s->colors[7];
    PortPictureNaturalSize(o, &picture);
    // Runs after the size call because computing with one anchor reads width and height from the
    // kind data.
    ObjRecompute(o);
    ObjInvalidate(o);
    return StatusOk;
}

int PictureInit(ObjectRecord* object, void* initData) {
    if (!object) return 1;
    PictureData* d = PictureDataOf(object);
    // Clears the image record too, so an object destroyed before it receives an image hands zeros
    // to PortFreePicture.
    std::memset(d, 0, sizeof *d);
    if (initData) {
        // Same order as the four values SizeConvert produces.
        const auto* sizes = static_cast<const int16_t*>(initData);
        d->width = sizes[0];
        d->height = sizes[1];
        d->naturalWidth = sizes[2];
        d->naturalHeight = sizes[3];
    }
    return 1;
}

void PictureDestroy(ObjectRecord* object) { PortFreePicture(&PictureDataOf(object)->picture); }

int PictureSerialize(StreamField* field) {
    ObjectRecord* o = field->source.form == FieldFormRecord
                          ? static_cast<ObjectRecord*>(StreamFieldItemAddress(&field->source, 0))
                          : nullptr;
    // The address of width stands for an array of four 16-bit values, 16 bytes in the stream and 8
    // in memory. The four size fields of PictureData must therefore stay adjacent and in this
    // order.
    void* item = o ? &PictureDataOf(o)->width : nullptr;
    return KindSerializeItemList(field, item, 16, 8, SizeConvert);
}

// The point moves the picture without resizing it. The far edges are limited to 16 bits, so a
// picture near the end of the range is cut instead of wrapping round.
int PictureComputeOneAnchor(ObjectRecord* object, ObjectRecord* const* parents) {
    const GeomPoint p = PointPosition(parents[0]);
    const PictureData* d = PictureDataOf(object);
    const int16_t left = GeomPixel(p.x), top = GeomPixel(p.y);
    object->bounds = {left, top, Narrow(int64_t(left) + d->width),
                      Narrow(int64_t(top) + d->height)};
    return 0;
}

int PictureComputeTwoAnchors(ObjectRecord* object, ObjectRecord* const* parents) {
    const GeomPoint a = PointPosition(parents[0]), b = PointPosition(parents[1]);
    const int16_t ax = GeomPixel(a.x), ay = GeomPixel(a.y), bx = GeomPixel(b.x),
                  by = GeomPixel(b.y);
    // Edges are sorted, so the anchors may lie in any direction from each other: (50, 10) and (20,
    // 40) give left 20, top 10, right 50, bottom 40.
    object->bounds = {ax < bx ? ax : bx, ay < by ? ay : by, ax < bx ? bx : ax, ay < by ? by : ay};
    SizeFromBounds(object);
    const PictureData* d = PictureDataOf(object);
    // Anchors in the same pixel column or row leave nothing to draw.
    if (d->width == 0 || d->height == 0) object->exists = 0;
    return 0;
}

bool PictureTopLeftHandle(const ObjectRecord* o, ShortRect* r) {
    // An anchored picture has its top-left corner set by a point, so just a free one offers this
    // handle.
    if (!o->arrowSelectable || o->production != ProdIndependent) return false;
    *r = {int16_t(o->bounds.left + 1), int16_t(o->bounds.top + 1), int16_t(o->bounds.left + 4),
          int16_t(o->bounds.top + 4)};
    return true;
}

bool PictureBottomRightHandle(const ObjectRecord* o, ShortRect* r) {
    // With one anchor this corner is still free; with two, both corners belong to points.
    if (!o->arrowSelectable || o->production == ProdPictureBetween) return false;
    *r = {int16_t(o->bounds.right - 4), int16_t(o->bounds.bottom - 4), int16_t(o->bounds.right - 1),
          int16_t(o->bounds.bottom - 1)};
    return true;
}

void PictureHandleClip(const ObjectRecord* o, ShortRect* r) {
    const ShortRect& b = o->bounds;
    auto clamp = [](int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    r->left = clamp(r->left, b.left, b.right);
    r->right = clamp(r->right, b.left, b.right);
    r->top = clamp(r->top, b.top, b.bottom);
    r->bottom = clamp(r->bottom, b.top, b.bottom);
    // A handle squeezed flat by a very small picture collapses to the middle of the bounds, so
    // left never ends up beyond right.
    if (r->left >= r->right) r->left = r->right = int16_t((b.left + b.right) / 2);
    if (r->top >= r->bottom) r->top = r->bottom = int16_t((b.top + b.bottom) / 2);
}

bool PictureHandleHit(const ObjectRecord* o, ShortPoint point, int* which) {
    *which = PictureCornerNone;
    if (!ObjIsSelected(o)) return false;
    ShortRect r;
    // Tested first, so the top-left handle wins where the two overlap on a small picture.
    if (PictureTopLeftHandle(o, &r) && PointInRect(point, r)) {
        *which = PictureCornerTopLeft;
        return true;
    }
    if (PictureBottomRightHandle(o, &r) && PointInRect(point, r)) {
        *which = PictureCornerBottomRight;
        return true;
    }
    return false;
}

bool PictureHandleAt(const ObjectRecord* o, ShortPoint point) {
    int which = 0;
    return PictureHandleHit(o, point, &which);
}

bool PictureResizeBegin(ObjectRecord* o, ShortPoint point) {
    int which = 0;
    if (!PictureHandleHit(o, point, &which)) return false;
    UndoNameSpec name{19, -2, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = UndoBeginRecord(name, 1, kSizeUndoBytes, &cursor);
    // The press did hit a handle, so it is reported as used, but without an undo record no drag is
    // started.
    if (!record) return true;
    UndoPutItemHeader(&cursor, UndoItemPictureSize, kSizeUndoBytes);
    // Same layout as PictureResizeSwap reads: the object, then the bounds after kUndoObjectBytes.
    Put(cursor, o);
    std::memcpy(cursor + kUndoObjectBytes, &o->bounds, 8);
    UndoCommitRecord(record, 0);
    gResize.picture = o;
    gResize.corner = which;
    const int cx = which == PictureCornerTopLeft ? o->bounds.left : o->bounds.right;
    const int cy = which == PictureCornerTopLeft ? o->bounds.top : o->bounds.bottom;
    // Keeps the corner from jumping to the pointer: with the edge at 200 and a press at 197, dx is
    // 3, and a pointer at 250 puts the edge at 253.
    gResize.dx = cx - point.x;
    gResize.dy = cy - point.y;
    return true;
}

void PictureResizeMove(ShortPoint point, bool proportional) {
    ObjectRecord* o = gResize.picture;
    if (!o || !o->exists) return;
    ObjInvalidate(o);
    ShortRect& b = o->bounds;
    const int x = point.x + gResize.dx, y = point.y + gResize.dy;
    const bool topLeft = gResize.corner == PictureCornerTopLeft;
    if (topLeft) {
        // The opposite corner stays fixed and the dragged edge stops kMinSide short of it: with
        // right at 100, left goes no further than 88.
        b.left = Narrow(x < b.right - kMinSide ? x : b.right - kMinSide);
        b.top = Narrow(y < b.bottom - kMinSide ? y : b.bottom - kMinSide);
    } else {
        b.right = Narrow(x > b.left + kMinSide ? x : b.left + kMinSide);
        b.bottom = Narrow(y > b.top + kMinSide ? y : b.top + kMinSide);
    }
    const PictureData* d = PictureDataOf(o);
    // The natural width is a divisor below, so a picture without one is resized freely.
    if (proportional && d->naturalWidth > 0) {
        int64_t w = int64_t(b.right) - b.left;
        // With a natural width of 200, a dragged width of 205 becomes 200, which makes the
        // original size easy to hit.
        if (w - d->naturalWidth <= kSnap && d->naturalWidth - w <= kSnap) w = d->naturalWidth;
        // The height follows from the width and replaces the dragged one: natural size 200 by 100
        // and w = 300 give 150. 64 bits keep the product from overflowing.
        const int64_t h = w * d->naturalHeight / d->naturalWidth;
        if (topLeft) {
            b.left = Narrow(b.right - w);
            b.top = Narrow(b.bottom - h);
        } else {
            b.right = Narrow(b.left + w);
            b.bottom = Narrow(b.top + h);
        }
    }
    // Without this, the next recompute of a one-anchor picture would bring the old size back.
    SizeFromBounds(o);
    ObjInvalidate(o);
}

void PictureResizeEnd() { gResize = ResizeState{}; }

// Copies the image by writing it to a memory stream and reading it back into the target.
void PictureCopyData(ObjectRecord* target, ObjectRecord* source) {
    if (!target || !source || target->kind != KindPicture || source->kind != KindPicture) return;
    StreamHandle s = 0;
    if (StreamOpenMemory(0, &s)) return;
    int status = PortWritePictureChunk(s, source);
    // Writing leaves the stream at its end, so it is rewound before reading.
    if (!status) status = StreamSeek(s, 0, 0);
    if (!status) {
        PortPictureReadContext context{s, 0, target};
        // Reads chunk after chunk until a nonzero status; StatusEndOfData is the normal way out.
        do
            status = PortReadPictureChunk(&context);
        while (!status);
    }
    // Another status means the copy broke off, so a partly read image is not kept.
    if (status != StatusEndOfData) PortFreePicture(&PictureDataOf(target)->picture);
    StreamClose(s, nullptr);
    StreamDisposeMemory(s);
}

void PictureRegister() {
    ObjSetKindDataSize(KindPicture, sizeof(PictureData));
    KindRoutines k;
    k.init = PictureInit;
    k.destroy = PictureDestroy;
    k.record = PictureSerialize;
    KindRegister(KindPicture, k);
    ProductionRoutines one;
    one.compute = PictureComputeOneAnchor;
    ProductionRegister(ProdPictureAtPoint, one);
    ProductionRoutines two;
    two.compute = PictureComputeTwoAnchors;
    ProductionRegister(ProdPictureBetween, two);
    // The swap routine works in both directions, so the second entry stays null.
    UndoItemRegister(UndoItemPictureSize, {PictureResizeSwap, nullptr});
}
