// The picture services of the port: natural sizes, freeing, and the picture chunks 8000
// (metafile bits) and 8002 (packed bitmap) of a picture object.
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sinks.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/objects/picture.h"
#include "engine/objects/picture_dib.h"
#include "platform/qt/dib.h"
#include "platform/qt/render/render_picture.h"

#include <cmath>
#include <cstring>

namespace {
// Sizes are computed with this value, so an unset or negative resolution is replaced by 96.
int Resolution() {
    const int r = PrefsGlobal().activeResolution;
    return r > 0 ? r : 96;
}

int16_t Clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The current and the natural size both become the bounds' width and height.
void PictureSizeFromBounds(ObjectRecord* object) {
    PictureData* d = PictureDataOf(object);
    d->width = d->naturalWidth = Clamp16(int64_t(object->bounds.right) - object->bounds.left);
    d->height = d->naturalHeight = Clamp16(int64_t(object->bounds.bottom) - object->bounds.top);
}
} // namespace

int PortWriteEmfChunk(StreamHandle stream, ObjectRecord* object);
int PortWriteDibChunk(StreamHandle stream, ObjectRecord* object);
int PortReadEmfChunk(StreamHandle stream, uint32_t length, KrvGlobal* out);

// Cached images are dropped while the addresses still belong to this picture. Clearing both
// handles afterwards leaves an empty picture that can be filled again.
void PortFreePicture(PortPicture* picture) {
    if (!picture) return;
    PictureCacheForget(picture->metafile);
    PictureCacheForget(picture->dib);
    GlobalBlockFree(picture->metafile);
    GlobalBlockFree(picture->dib);
    picture->metafile = picture->dib = nullptr;
}

// Takes over the caller's blocks: the object's old picture is freed, the new one moved in and the
// caller's copy emptied, so each block keeps one owner. The argument must not be the object's own
// picture, which is freed first.
void PortPictureNaturalSize(ObjectRecord* object, PortPicture* picture) {
    PictureData* d = PictureDataOf(object);
    PortFreePicture(&d->picture);
    d->picture = *picture;
    *picture = PortPicture{};
    int w = 0, h = 0;
    ShortRect frame;
    if (d->picture.metafile && EmfFrame(GlobalBlockData(d->picture.metafile),
                                        GlobalBlockSize(d->picture.metafile), &frame)) {
        const double r = Resolution();
        // The frame is in hundredths of a millimetre, 2540 to the inch: at 96 dots per inch a
        // width of 5080 gives 192 pixels.
        w = int(r * (frame.right - frame.left) / 2540 + 0.5);
        h = int(r * (frame.bottom - frame.top) / 2540 + 0.5);
    } else if (const uint8_t* p = GlobalBlockData(d->picture.dib);
               p && GlobalBlockSize(d->picture.dib) >= 16) {
        // Decoded only for its size; a bitmap that cannot be decoded gives a null image and so 0
        // by 0.
        const QImage image = DibToImage(p, GlobalBlockSize(d->picture.dib));
        w = image.width();
        h = image.height();
    }
    // The top left corner stays in place. The stored sizes are then taken from these clamped
    // bounds, so both agree.
    object->bounds.right = Clamp16(int64_t(object->bounds.left) + w);
    object->bounds.bottom = Clamp16(int64_t(object->bounds.top) + h);
    PictureSizeFromBounds(object);
}

int PortWriteEmfChunk(StreamHandle stream, ObjectRecord* object) {
    KrvGlobal emf = PictureDataOf(object)->picture.metafile;
    const size_t size = GlobalBlockSize(emf);
    // An empty block counts as a failure here, and the upper limit keeps the size within the
    // chunk's 32-bit length.
    if (!size || size > 0xFFFFFFF0u) return StatusPlatformFailure;
    return StreamWriteChunk(stream, uint32_t(size), kPictureTagEmf, GlobalBlockData(emf));
}

// A stored bitmap is written as it is. A picture with only a metafile is rendered to an image for
// this chunk, and one with neither writes nothing and succeeds.
int PortWriteDibChunk(StreamHandle stream, ObjectRecord* object) {
    const PictureData* d = PictureDataOf(object);
    if (d->picture.dib) return PictureWriteChunk(stream, d->picture.dib);
    if (!d->picture.metafile) return StatusOk;
    ShortRect frame;
    if (!EmfFrame(GlobalBlockData(d->picture.metafile), GlobalBlockSize(d->picture.metafile),
                  &frame))
        return StatusPlatformFailure;
    const int r = Resolution();
    int w = int(int64_t(r) * (frame.right - frame.left) / 2540);
    int h = int(int64_t(r) * (frame.bottom - frame.top) / 2540);
    if (w <= 0 || h <= 0) return StatusPlatformFailure;
    // Small renderings are doubled, keeping their proportions, until they cover the object's
    // current size or a side passes the limit. A 100 by 100 frame shown at 300 by 300 goes to 200
    // and then 400; a width of 300 stops after one doubling.
    if (w < 512)
        while (h < 512 && (w < d->width || h < d->height)) {
            w *= 2;
            h *= 2;
            if (w > 510) break;
        }
    // Played directly rather than through the screen cache, with no bitmap to fall back on.
    const QImage image = PicturePlay({d->picture.metafile, nullptr}, w, h);
    if (image.isNull()) return StatusNoMemory;
    return DibFromPicture(stream, image);
}

// A metafile picture gets two chunks, metafile first and bitmap second. PortReadPictureChunk
// depends on that order to prefer the metafile.
int PortWritePictureChunk(uint16_t stream, ObjectRecord* object) {
    if (!object || object->kind != KindPicture) return StatusOk;
    if (PictureDataOf(object)->picture.metafile)
        if (int st = PortWriteEmfChunk(stream, object)) return st;
    return PortWriteDibChunk(stream, object);
}

int PortReadEmfChunk(StreamHandle stream, uint32_t length, KrvGlobal* out) {
    *out = nullptr;
    // 88 bytes is also the least that EmfIsValid accepts, so shorter chunks are refused before
    // allocating.
    if (length < 88 || length > kDibMaxBytes) return StatusPlatformFailure;
    KrvGlobal block = GlobalBlockAlloc(length);
    if (!block) return StatusNoMemory;
    if (int st = StreamRead(stream, GlobalBlockData(block), length)) {
        GlobalBlockFree(block);
        return st;
    }
    // Checked before it is handed over: the caller receives a block only on success, and each
    // failure after the allocation frees it.
    if (!EmfIsValid(GlobalBlockData(block), length)) {
        GlobalBlockFree(block);
        return StatusPlatformFailure;
    }
    *out = block;
    return StatusOk;
}

// Reads the chunk at the context's position and moves that position on. Failures before the
// chunk's extent is known to fit leave the position unchanged.
int PortReadPictureChunk(PortPictureReadContext* c) {
    if (int st = StreamSeek(c->stream, int32_t(c->position), 0)) return st;
    uint32_t tag = 0, length = 0, padded = 0;
    if (int st = StreamReadChunkHeader(c->stream, &tag, &length, &padded)) return st;
    uint32_t size = 0;
    StreamSize(c->stream, &size);
    // Summed in 64 bits so that a huge length cannot wrap round and pass the size test.
    const uint64_t next = uint64_t(c->position) + kChunkHeaderSize + padded;
    if (next > size) return StatusDamaged; // the chunk runs past the data
    int status = StatusOk;
    PictureData* d =
        c->object && c->object->kind == KindPicture ? PictureDataOf(c->object) : nullptr;
    // Without a picture object the chunk is passed over and reported as extra data. If the picture
    // is already filled, the chunk is passed over with success, which is how the bitmap following
    // a usable metafile is ignored; after a refused metafile the bitmap can still fill the
    // picture.
    if (!d) {
        status = StatusDataLonger;
    } else if (!d->picture.metafile && !d->picture.dib) {
        if (tag == kPictureTagDib) {
            status = PictureReadChunk(c->stream, length, &d->picture.dib);
            if (!status && d->picture.dib) status = DibMakeBottomUp(d->picture.dib);
        } else if (tag == kPictureTagEmf) {
            status = PortReadEmfChunk(c->stream, length, &d->picture.metafile);
            // Metafile bits that cannot be taken leave the picture empty, not the document.
            if (status == StatusPlatformFailure) status = StatusDataLonger;
        } else {
            status = StatusDataLonger;
        }
    }
    // Done whatever the status, so the next chunk is found even when this one was not used or only
    // partly read.
    c->position = uint32_t(next);
    StreamSeek(c->stream, int32_t(next), 0);
    return status;
}
