#pragma once
// A sketch on the engine as start-up assembles it, for the sketch-stream and document tests.
// Helpers write sketches and documents into memory and list the chunks of what was written.
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/memory.h"
#include "engine/core/object_chunks.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "platform/qt/port_documents.h"
#include "tests/core/stream_test_util.h"
#include "tests/objects/objects_fixture.h"
#include "tests/support/memory_stream.h"
#include "tests/support/restore.h"

#include <cstring>
#include <string>
#include <vector>

namespace doctest {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    uint32_t tag;
    uint32_t offset; // of the chunk header
    uint32_t length;
};

// The chunks of a memory image from offset on (unpadded).
inline std::vector<Chunk> ChunksOf(const Bytes& b, uint32_t offset = 0) {
    std::vector<Chunk> out;
    while (offset + 8 <= b.size()) {
        uint32_t n =
            b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | uint32_t(b[offset + 3]) << 24;
        uint32_t t = b[offset + 4] | b[offset + 5] << 8 | b[offset + 6] << 16 |
                     uint32_t(b[offset + 7]) << 24;
        out.push_back({t, offset, n});
        if (uint64_t(offset) + 8 + n > b.size()) break;
        offset += 8 + n;
    }
    return out;
}

inline std::vector<uint32_t> TagsOf(const Bytes& b, uint32_t offset = 0) {
    std::vector<uint32_t> tags;
    for (const Chunk& c : ChunksOf(b, offset))
        tags.push_back(c.tag);
    return tags;
}

// Writes through a memory stream and returns the bytes with the status.
template <typename Fn> Bytes WriteMemory(Fn&& write, int* status) {
    StreamHandle h = 0;
    EXPECT_EQ(StreamOpenMemory(0, &h), 0);
    *status = write(h);
    return testsupport::TakeStreamBytes(h);
}

// Runs a reader over a copy of the bytes.
template <typename Fn> int ReadMemory(const Bytes& bytes, Fn&& read) {
    StreamHandle h = 0;
    EXPECT_EQ(StreamOpenCopy(bytes.data(), uint32_t(bytes.size()), &h), 0);
    int status = read(h);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    return status;
}

inline void PutU16(Bytes& b, size_t at, uint32_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}
inline void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = uint8_t(v >> (8 * i));
}
inline void AppendU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Inserts a chunk before the chunk at offset.
inline void InsertChunk(Bytes& b, uint32_t offset, uint32_t tag, const Bytes& data) {
    Bytes c;
    AppendChunk(c, tag, data);
    b.insert(b.begin() + offset, c.begin(), c.end());
}

// Saves the document to a file and reads it back as a new document (null when that fails), as
// the next run of the program does; between the two, prepare may change the preferences.
template <typename Fn>
inline DocumentRecord* SaveAndReopen(DocumentRecord* d, const std::string& path, Fn&& prepare) {
    EXPECT_EQ(DocSaveFile(path.c_str(), d, 0), 0);
    prepare();
    DocumentRecord* back = nullptr;
    int copy = 0;
    char* message = nullptr;
    EXPECT_EQ(DocOpenFile(path.c_str(), &back, &copy, nullptr, &message), 0);
    MemFree(message);
    return back;
}

inline std::string LabelOf(const ObjectRecord* o) {
    return o->label.length ? std::string(o->label.text) : std::string(o->label.inlineText);
}

// Gives an object a user label of derivation level 3.
inline void SetLabel(ObjectRecord* o, const char* text, int shown) {
    LabelClear(o);
    size_t n = std::strlen(text);
    if (n < sizeof o->label.inlineText) {
        std::memcpy(o->label.inlineText, text, n + 1);
    } else {
        o->label.text = static_cast<char*>(MemAlloc(n + 1, 0));
        std::memcpy(o->label.text, text, n + 1);
        o->label.length = uint16_t(n);
    }
    o->label.level = 3;
    o->label.shown = shown;
    o->label.field = 0x1234;
    o->label.offsetX = -7;
    o->label.offsetY = 4; // within the limits a layout keeps, so reading does not move it
    // Labels of objects without a path hang from their middle: their path position is 0.
    o->label.pathPosition = o->kind == KindPoint ? 0.0 : 0.25;
}

class DocumentTest : public objtest::ObjectsTest {
protected:
    void TearDown() override {
        for (DocumentRecord* d : docs)
            DocFree(d);
        docs.clear();
        objtest::ObjectsTest::TearDown();
    }

    // A new empty document, freed when the test ends.
    DocumentRecord* NewDocument() {
        DocumentRecord* d = nullptr;
        EXPECT_EQ(DocCreate(&d, nullptr), 0);
        docs.push_back(d);
        return d;
    }
    // The documents the test made or read; freed when it ends.
    std::vector<DocumentRecord*> docs;

    // The tests that record what documents ask of buttons put stand-ins in the core's upward
    // slots; they are put back once the sketches are gone.
    testsupport::RestoreRoutineTables routines;
    testsupport::Restore<CoreHooks> coreHooks{CoreHooksTable};

    // A figure with every geometric kind that exists: free points (one hidden, one coloured
    // and thick, one not arrow-selectable), segment, line, ray, midpoint, point on a segment,
    // circle and its interior, an arc through three points, and intersections.
    void BuildFigure(SketchRecord* into) {
        SketchCurrentScope scope(into);
        a = Free(10, 20);
        b = Free(110, 25);
        c = Free(60, 120);
        c->hidden = ObjHiddenByUser;
        b->colour = 0x00123456;
        b->lineStyle = 2;
        b->arrowSelectable = 0;
        ObjectRecord* s = Make(ProdSegment, {a, b});
        Make(ProdLine, {b, c});
        Make(ProdRay, {c, a});
        ObjectRecord* m = Make(ProdMidpoint, {s});
        ObjectRecord* on = Make(ProdPointOnPath, {s});
        ObjectRecord* circle = Make(ProdCircleByPoint, {m, c});
        Make(ProdCircleInterior, {circle});
        ObjectRecord* arc = Make(ProdArcThroughPoints, {a, c, b});
        Make(ProdIntersectStraightCurve1, {s, circle});
        Make(ProdIntersectCurves1, {arc, circle});
        SetLabel(a, "Apex", 1);
        SetLabel(circle, "a rather long circle name", 0);
        SetLabel(on, "P", 1);
    }

    ObjectRecord *a = nullptr, *b = nullptr, *c = nullptr;
};

} // namespace doctest
