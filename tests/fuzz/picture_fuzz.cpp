// Pictures from hostile bytes: packed bitmaps and enhanced metafiles as they come from the
// clipboard and from picture chunks 8000 and 8002. Decoding, flipping, measuring, playing and
// the chunk reader must stay inside the bytes they are given.
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sinks.h"
#include "engine/core/sketch.h"
#include "engine/core/stream.h"
#include "engine/objects/picture.h"
#include "engine/objects/picture_dib.h"
#include "platform/qt/dib.h"
#include "platform/qt/render/render_picture.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/engine_env.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestEngineStart();
    if (size < 1 || size > kFuzzInputLimit) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    // The bytes as a packed bitmap.
    DibToImage(data, size);
    DibBitsPointer(data, size);
    if (KrvGlobal dib = GlobalBlockAlloc(size)) {
        if (size) std::memcpy(GlobalBlockData(dib), data, size);
        DibMakeBottomUp(dib);
        try {
            DibPackedSize(dib);
        } catch (...) {
        }
        GlobalBlockFree(dib);
    }
    // The bytes as an enhanced metafile: checked, then played small.
    ShortRect frame;
    EmfFrame(data, size, &frame);
    if ((mode & 1) && EmfIsValid(data, size)) {
        if (KrvGlobal emf = GlobalBlockAlloc(size)) {
            std::memcpy(GlobalBlockData(emf), data, size);
            PicturePlay({emf, nullptr}, 16 + mode % 32, 16 + mode % 24);
            GlobalBlockFree(emf);
        }
    }
    // The bytes as the picture chunks of an object.
    SketchRecord* sketch = SketchCreate(0, nullptr);
    if (!sketch) return 0;
    SketchRecord* previous = SketchSetCurrent(sketch);
    if (ObjectRecord* pic = PictureCreateAnchored(nullptr, 0)) {
        StreamHandle h = 0;
        if (!StreamOpenCopy(data, uint32_t(size), &h)) {
            PortPictureReadContext c{h, 0, pic};
            for (int i = 0; i < 4 && PortReadPictureChunk(&c) < 16; ++i) {
            }
            StreamClose(h, nullptr);
            StreamDisposeMemory(h);
        }
        if (!StreamOpenNull(&h)) {
            PortWritePictureChunk(h, pic);
            StreamClose(h, nullptr);
            StreamDisposeMemory(h);
        }
    }
    SketchSetCurrent(nullptr);
    SketchDestroy(sketch);
    SketchSetCurrent(previous);
    return 0;
}
