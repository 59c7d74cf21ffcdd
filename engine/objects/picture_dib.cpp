#include "engine/objects/picture_dib.h"

#include "engine/core/byte_order.h"
#include "engine/core/status.h"

#include <new>

uint64_t DibSizeFromFields(int32_t width, int32_t height, int planes, int bitCount,
                           uint32_t coloursUsed) {
    const int64_t h = height < 0 ? -int64_t(height) : height;
    const int64_t bits = int64_t(planes) * bitCount;
    if (width <= 0 || width > kDibMaxSide || h > kDibMaxSide || bits <= 0 || bits > 32) return 0;
    uint64_t colours = coloursUsed;
    if (!colours && bits <= 8) colours = uint64_t(1) << bits;
    if (colours > 65536) return 0;
    const uint64_t row = uint64_t((bits * width + 31) / 32) * 4;
    const uint64_t size = row * uint64_t(h) + 4 * colours + kDibHeaderSize;
    return size > kDibMaxBytes ? 0 : size;
}

uint32_t DibPackedSize(KrvGlobal dib) {
    if (!dib) return 0;
    const size_t have = GlobalBlockSize(dib);
    const uint8_t* p = GlobalBlockData(dib);
    if (have < kDibHeaderSize || LeGetU32(p) != kDibHeaderSize) throw zel_XPlatformError(8);
    const uint64_t size = DibSizeFromFields(int32_t(LeGetU32(p + 4)), int32_t(LeGetU32(p + 8)),
                                            LeGetU16(p + 12), LeGetU16(p + 14), LeGetU32(p + 32));
    if (!size || size > have) throw zel_XPlatformError(8);
    return uint32_t(size);
}

void PictureWriteDib(zel_CBinaryWriter& writer, KrvGlobal dib) {
    const uint32_t size = DibPackedSize(dib);
    writer.WriteU32(kDibBodyTag);
    writer.WriteU32(kDibBodyVersion);
    writer.WriteU32(size);
    if (size) {
        zel_CGlobalLock lock(dib, true);
        writer.WriteBytes(lock.Address(), size);
    }
}

KrvGlobal PictureReadDib(zel_CBinaryReader& reader) {
    const uint32_t tag = reader.ReadU32();
    const uint32_t version = reader.ReadU32();
    const uint32_t count = reader.ReadU32();
    if (count > reader.Sink().ReadableBytes()) throw KrvErrTag(StatusDamaged);
    if (tag != kDibBodyTag || version > kDibBodyVersion || count == 0) {
        reader.Skip(count);
        return nullptr;
    }
    zel_CGlobalMem block(count);
    {
        zel_CGlobalLock lock(block.Handle(), true);
        reader.ReadBytes(lock.Address(), count);
    }
    try {
        DibPackedSize(block.Handle());
    } catch (const zel_XPlatformError&) {
        throw KrvErrTag(StatusDamaged);
    }
    return block.Release();
}

int PictureWriteChunk(StreamHandle stream, KrvGlobal dib) {
    uint32_t start = 0;
    if (int st = StreamTell(stream, &start)) return st;
    uint32_t size = 0;
    try {
        size = DibPackedSize(dib);
    } catch (...) {
        return StatusPlatformFailure;
    }
    uint32_t padded = 0;
    if (int st = StreamWriteChunkHeader(stream, 12 + size, &padded, kPictureTagDib)) return st;
    try {
        zel_CStreamSlotSink sink(stream);
        zel_CBinaryWriter writer(sink, true);
        PictureWriteDib(writer, dib);
        return StatusOk;
    } catch (...) {
        if (!StreamGetError(stream)) StreamSeek(stream, int32_t(start), 0);
        return StatusPlatformFailure;
    }
}

int PictureReadChunk(StreamHandle stream, uint32_t length, KrvGlobal* dib) {
    *dib = nullptr;
    try {
        zel_CStreamSlotSink sink(stream);
        if (length > sink.ReadableBytes()) return StatusDamaged;
        zel_CLimitingReadSink limited(sink, length);
        zel_CBinaryReader reader(limited, true);
        *dib = PictureReadDib(reader);
        return StatusOk;
    } catch (...) {
        // A picture whose bits cannot be taken is kept without its image; the document opens.
        return StatusDataLonger;
    }
}
