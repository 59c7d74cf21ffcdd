#pragma once
// Packed bitmaps in documents: the body of picture chunk 8002 (" DIB", version 2, byte count,
// then a packed device-independent bitmap), written and read big-endian through the sinks.
#include "engine/core/sinks.h"
#include "engine/core/stream.h"

#include <cstdint>

constexpr uint32_t kPictureTagDib = 8002;
constexpr uint32_t kPictureTagEmf = 8000;
constexpr uint32_t kDibBodyTag = 0x20444942; // " DIB"
constexpr uint32_t kDibBodyVersion = 2;
constexpr uint32_t kDibHeaderSize = 40;
// The largest packed bitmap taken from a file or the clipboard, and its largest side.
constexpr uint64_t kDibMaxBytes = 256u << 20;
constexpr int32_t kDibMaxSide = 30000;

// The packed size of a DIB computed from its header fields: rows padded to 4 bytes times
// |height|, 4 bytes per colour-table entry, the 40-byte header. 0 for fields out of range
// (a side above kDibMaxSide, no bits, or a size above kDibMaxBytes).
uint64_t DibSizeFromFields(int32_t width, int32_t height, int planes, int bitCount,
                           uint32_t coloursUsed);
// The packed size from the block's header; 0 for no block. Throws zel_XPlatformError(8) when
// the block is smaller than that size or its header is not a 40-byte one it can measure.
uint32_t DibPackedSize(KrvGlobal dib);

void PictureWriteDib(zel_CBinaryWriter& writer, KrvGlobal dib);
// The block, or none when the body is one this reader does not take (skipped). Throws
// KrvErrTag(35) when the body's count or the bitmap's header disagree with the bytes there.
KrvGlobal PictureReadDib(zel_CBinaryReader& reader);

// Writes chunk 8002: its header, then the body. 101 (the stream back where the chunk began)
// when anything after the header fails; a failing header gives the stream's status.
int PictureWriteChunk(StreamHandle stream, KrvGlobal dib);
// Reads the body of a chunk of length bytes whose header the caller has read; the block, or
// none when the body was skipped. 35 when the body's fields overrun it, 4 on any other failure;
// nothing past the chunk is read.
int PictureReadChunk(StreamHandle stream, uint32_t length, KrvGlobal* dib);
