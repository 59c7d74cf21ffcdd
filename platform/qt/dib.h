#pragma once
// Packed device-independent bitmaps (DIBs) on Qt: made from a QImage, read back into one with
// every header field checked against the block, flipped to bottom-up, and written as picture
// chunks. A packed DIB is one block: a 40-byte header (or the older 12-byte one), the colour
// table and the rows, each padded to 4 bytes.
#include "engine/core/sinks.h"
#include "engine/core/stream.h"

#include <QImage>
#include <cstdint>

// The image as a packed DIB of bitsPerPixel (0: 8 for indexed images, else 24), bottom-up; the
// offset of the rows goes to bitsOffset when asked. Throws std::bad_alloc or zel_XPlatformError.
KrvGlobal BitmapToPackedDib(const QImage& image, int bitsPerPixel, uint32_t* bitsOffset);
KrvGlobal BitmapToPackedDibAuto(const QImage& image, uint32_t* bitsOffset);
// The same with the exceptions caught: 0, or 101.
int PortBitmapToDib(KrvGlobal* out, int bitsPerPixel, const QImage& image, uint32_t* bitsOffset);

// Pictures keep their DIB in one block; its bytes.
uint8_t* DibLock(KrvGlobal dib);
// The offset of the rows after the header and colour table (and the bit-field masks); 0 when
// the header cannot be read.
uint32_t DibBitsOffset(const uint8_t* dib, size_t size);
const uint8_t* DibBitsPointer(const uint8_t* dib, size_t size);
// A top-down DIB (negative height) is turned bottom-up. 0, or 100 without memory.
int DibMakeBottomUp(KrvGlobal dib);
// The image as a picture chunk 8002: 0, or 101.
int DibFromPicture(StreamHandle stream, const QImage& image);

// The DIB as an image; a null image when any field disagrees with the bytes there (sizes,
// colour counts, compression other than none or bit fields, depths other than 1, 4, 8, 16,
// 24 and 32 bits).
QImage DibToImage(const uint8_t* dib, size_t size);
// A file header (14 bytes, "BM") put before a packed DIB gives a .bmp file.
QByteArray DibToBmpFile(const uint8_t* dib, size_t size);
