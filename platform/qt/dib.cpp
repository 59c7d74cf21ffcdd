/*
 * Converts between QImage and packed DIB blocks whose fields are read and written little-endian at
 * fixed byte offsets. BitmapToPackedDib does the building, and BitmapToPackedDibAuto,
 * PortBitmapToDib and DibFromPicture go through it. For reading, DibBitsOffset finds where the
 * rows start and returns 0 for a header it rejects. DibToImage and DibMakeBottomUp rely on its
 * result never exceeding size, so that size - offset cannot wrap. Failures surface as exceptions
 * from the builder, as codes from the status functions and as a null image from DibToImage.
 */
#include "platform/qt/dib.h"

#include "engine/core/byte_order.h"
#include "engine/core/status.h"
#include "engine/objects/picture_dib.h"

#include <cstring>
#include <new>
#include <vector>

namespace {
int32_t S32(const uint8_t* p) { return int32_t(LeGetU32(p)); }

// Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3
// words, so 12 bytes. The 64-bit product keeps large widths from overflowing before the division.
uint32_t RowBytes(int64_t bits, int64_t width) { return uint32_t(((bits * width + 31) / 32) * 4); }
} // namespace

KrvGlobal BitmapToPackedDib(const QImage& source, int bitsPerPixel, uint32_t* bitsOffset) {
    if (source.isNull() || source.width() > kDibMaxSide || source.height() > kDibMaxSide)
        throw zel_XPlatformError(87); // an invalid parameter
    int bits = bitsPerPixel ? bitsPerPixel : source.format() == QImage::Format_Indexed8 ? 8 : 24;
    if (bits != 8 && bits != 24 && bits != 32) bits = 24;
    QImage image;
    // Both branches fix the pixel layout the copy loop relies on: one palette index per byte for 8
    // bits, one QRgb per pixel for 24 and 32.
    if (bits == 8)
        image = source.format() == QImage::Format_Indexed8
                    ? source
                    : source.convertToFormat(QImage::Format_Indexed8);
    else
        image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const uint32_t row = RowBytes(bits, w);
    const uint32_t table = bits <= 8 ? 4u << bits : 0;
    const uint32_t offset = kDibHeaderSize + table;
    if (bitsOffset) *bitsOffset = offset;
    const uint64_t total = uint64_t(row) * uint32_t(h) + offset;
    if (total > kDibMaxBytes) throw std::bad_alloc();
    zel_CGlobalMem block(total);
    uint8_t* p = GlobalBlockData(block.Handle());
    LePutU32(p, kDibHeaderSize);
    LePutU32(p + 4, uint32_t(w));
    LePutU32(p + 8, uint32_t(h));
    LePutU16(p + 12, 1);
    LePutU16(p + 14, uint32_t(bits));
    LePutU32(p + 20, row * uint32_t(h));
    LePutU32(p + 24, 3780); // 96 pixels per inch in pixels per metre
    LePutU32(p + 28, 3780);
    if (bits == 8) {
        const QList<QRgb> colours = image.colorTable();
        for (int i = 0; i < 256 && i < colours.size(); ++i) {
            uint8_t* e = p + kDibHeaderSize + 4 * i;
            e[0] = uint8_t(qBlue(colours[i]));
            e[1] = uint8_t(qGreen(colours[i]));
            e[2] = uint8_t(qRed(colours[i]));
        }
    }
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so the image's first row goes last: with h = 3, y = 0 lands
        // in stored row 2.
        uint8_t* out = p + offset + uint64_t(row) * uint32_t(h - 1 - y);
        const uchar* in = image.constScanLine(y);
        if (bits == 8) {
            std::memcpy(out, in, size_t(w));
            continue;
        }
        const auto* px = reinterpret_cast<const QRgb*>(in);
        for (int x = 0; x < w; ++x) {
            uint8_t* o = out + x * (bits / 8);
            o[0] = uint8_t(qBlue(px[x]));
            o[1] = uint8_t(qGreen(px[x]));
            o[2] = uint8_t(qRed(px[x]));
            if (bits == 32) o[3] = 0;
        }
    }
    return block.Release();
}

KrvGlobal BitmapToPackedDibAuto(const QImage& image, uint32_t* bitsOffset) {
    return BitmapToPackedDib(image, 0, bitsOffset);
}

// Clears out first, so the caller finds null there after a failure; running out of memory gives
// the same status as any other exception.
int PortBitmapToDib(KrvGlobal* out, int bitsPerPixel, const QImage& image, uint32_t* bitsOffset) {
    *out = nullptr;
    try {
        *out = BitmapToPackedDib(image, bitsPerPixel, bitsOffset);
        return StatusOk;
    } catch (...) {
        return StatusPlatformFailure;
    }
}

uint8_t* DibLock(KrvGlobal dib) { return GlobalBlockData(dib); }

uint32_t DibBitsOffset(const uint8_t* d, size_t size) {
    if (!d || size < 12) return 0;
    const uint32_t header = LeGetU32(d);
    if (header == 12) {
        const int bits = LeGetU16(d + 10);
        const uint32_t offset = 12 + 3 * (bits <= 8 ? 1u << bits : 0);
        return offset > size ? 0 : offset;
    }
    // A header of at least 40 bytes that fits in size also proves that the fields read below, up
    // to byte 35, lie inside the block.
    if (header < 40 || header > size) return 0;
    const int64_t bits = int64_t(LeGetU16(d + 12)) * LeGetU16(d + 14);
    uint64_t colours = LeGetU32(d + 32);
    // A zero count at 8 bits or fewer means a full table: 8 bits give 256 entries, so the rows
    // start at 40 + 4 * 256 = 1064.
    if (!colours && bits <= 8) colours = uint64_t(1) << bits;
    if (colours > 65536) return 0;
    uint64_t offset = header + 4 * colours;
    if (LeGetU32(d + 16) == 3) {
        // Bit-field masks follow a 40-byte header; longer headers hold them inside.
        if (header == 40)
            offset += 12;
        else if (header < 52)
            return 0;
    }
    return offset > size ? 0 : uint32_t(offset);
}

const uint8_t* DibBitsPointer(const uint8_t* dib, size_t size) {
    const uint32_t offset = DibBitsOffset(dib, size);
    return offset ? dib + offset : nullptr;
}

// Swaps the rows in place, then stores the positive height. A DIB that is already bottom-up, or
// whose fields do not fit its size, is left alone and still gives StatusOk, so that status does
// not prove a flip.
int DibMakeBottomUp(KrvGlobal dib) {
    uint8_t* d = DibLock(dib);
    const size_t size = GlobalBlockSize(dib);
    if (!d || size < 40 || LeGetU32(d) < 40) return StatusOk;
    const int32_t height = S32(d + 8);
    if (height >= 0 || LeGetU16(d + 12) != 1) return StatusOk;
    // Widened before negating, because the lowest 32-bit height has no positive 32-bit
    // counterpart.
    const int64_t h = -int64_t(height);
    const uint32_t row = RowBytes(LeGetU16(d + 14), S32(d + 4));
    const uint32_t offset = DibBitsOffset(d, size);
    if (!offset || row == 0 || uint64_t(row) * uint64_t(h) > size - offset) return StatusOk;
    std::vector<uint8_t> temp;
    // The one-row buffer is obtained before any row moves, so running out of memory leaves the DIB
    // unchanged.
    try {
        temp.resize(row);
    } catch (const std::bad_alloc&) {
        return StatusNoMemory;
    }
    uint8_t* rows = d + offset;
    // Works inwards from both ends: with 5 rows, 0 swaps with 4 and 1 with 3, and row 2 stays.
    for (int64_t i = 0, j = h - 1; i < j; ++i, --j) {
        std::memcpy(temp.data(), rows + i * row, row);
        std::memcpy(rows + i * row, rows + j * row, row);
        std::memcpy(rows + j * row, temp.data(), row);
    }
    LePutU32(d + 8, uint32_t(h));
    return StatusOk;
}

int DibFromPicture(StreamHandle stream, const QImage& image) {
    try {
        zel_CGlobalMem dib(BitmapToPackedDib(image, 24, nullptr));
        return PictureWriteChunk(stream, dib.Handle()) ? StatusPlatformFailure : StatusOk;
    } catch (...) {
        return StatusPlatformFailure;
    }
}

QImage DibToImage(const uint8_t* d, size_t size) {
    if (!d || size < 12) return {};
    const uint32_t header = LeGetU32(d);
    int64_t width, height;
    int bits, planes = 1;
    uint32_t compression = 0, colourCount = 0, entry = 4;
    if (header == 12) {
        width = LeGetU16(d + 4);
        height = LeGetS16(d + 6);
        planes = LeGetU16(d + 8);
        bits = LeGetU16(d + 10);
        entry = 3;
    } else if (header >= 40 && header <= size) {
        width = S32(d + 4);
        height = S32(d + 8);
        planes = LeGetU16(d + 12);
        bits = LeGetU16(d + 14);
        compression = LeGetU32(d + 16);
        colourCount = LeGetU32(d + 32);
    } else {
        return {};
    }
    const bool topDown = height < 0;
    const int64_t h = topDown ? -height : height;
    if (planes != 1 || width <= 0 || h <= 0 || width > kDibMaxSide || h > kDibMaxSide) return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return {};
    const uint32_t offset = DibBitsOffset(d, size);
    if (!offset) return {};
    uint64_t colours = colourCount ? colourCount : bits <= 8 ? 1u << bits : 0;
    // DibBitsOffset counts the stated colours in full, so this cap limits only which indices are
    // looked up and does not move the rows.
    if (bits <= 8 && colours > (1u << bits)) colours = 1u << bits;
    const uint32_t row = RowBytes(bits, width);
    if (uint64_t(row) * uint64_t(h) > size - offset) return {};
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == 3) // inside the bits offset, which lies inside the block
        for (int i = 0; i < 3; ++i)
            masks[i] = LeGetU32(d + 40 + 4 * i);
    QImage image(int(width), int(h), QImage::Format_RGB32);
    if (image.isNull()) return {};
    // Scales a masked field to 0..255: mask 0x7C00 shifts by 10 to a maximum of 31, so a field of
    // 16 gives 16 * 255 / 31 = 131. An empty mask returns first, since the loop would never find a
    // set bit.
    auto channel = [](uint32_t v, uint32_t mask) -> int {
        if (!mask) return 0;
        int shift = 0;
        while (!(mask & 1))
            mask >>= 1, ++shift;
        const uint32_t max = mask;
        return int(((v >> shift) & mask) * 255 / max);
    };
    const uint8_t* table = d + header;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* in = d + offset + uint64_t(row) * uint64_t(topDown ? y : h - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (int64_t x = 0; x < width; ++x) {
            if (bits <= 8) {
                const int per = 8 / bits;
                // The leftmost pixel sits in the high bits: at 4 bits per pixel, x = 0 shifts by 4
                // and x = 1 by 0.
                const int v = (in[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
                // An index beyond the stated colours becomes black, because looking it up would
                // read past the table.
                if (uint64_t(v) >= colours) {
                    out[x] = qRgb(0, 0, 0);
                    continue;
                }
                const uint8_t* e = table + entry * uint32_t(v);
                out[x] = qRgb(e[2], e[1], e[0]);
            } else if (bits == 24) {
                const uint8_t* p = in + 3 * x;
                out[x] = qRgb(p[2], p[1], p[0]);
            } else {
                const uint32_t v = bits == 16 ? LeGetU16(in + 2 * x) : LeGetU32(in + 4 * x);
                out[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
            }
        }
    }
    return image;
}

// The row offset in the file header counts from the start of the file: a 24-bit DIB with a 40-byte
// header and no colour table gives 14 + 40 = 54. Bytes 6 to 9 keep the zeros the array is filled
// with.
QByteArray DibToBmpFile(const uint8_t* dib, size_t size) {
    const uint32_t offset = DibBitsOffset(dib, size);
    QByteArray file(14, 0);
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    LePutU32(p + 2, uint32_t(14 + size));
    LePutU32(p + 10, 14 + offset);
    file.append(reinterpret_cast<const char*>(dib), qsizetype(size));
    return file;
}
