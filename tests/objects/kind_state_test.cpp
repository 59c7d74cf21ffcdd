/*
 * Moves object state and creation data between file bytes, native memory and live objects, and
 * checks the status, the bytes and the object after each move. A test fills in a StreamField that
 * names a source and a destination, then hands it to one of the transfer routines. Writing takes
 * two calls on the same field: the first measures and leaves the size in the destination, the
 * second copies the bytes. Reading takes one call, and several tests give it chunks one byte short
 * or one byte long.
 */
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/objects/kind_state.h"
#include "tests/objects/objects_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace objtest;

namespace {

// 1.5 as a little-endian IEEE double, and -2.0.
const uint8_t kOnePointFive[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
const uint8_t kMinusTwo[8] = {0, 0, 0, 0, 0, 0, 0, 0xC0};

class KindStateTest : public ObjectsTest {
protected:
    // The vector is taken by reference, so callers hold it in a local until the transfer has run.
    static StreamField Reading(std::vector<uint8_t>& stored, ObjectRecord* into) {
        StreamField f = objtest::FileToRecord(stored, FieldItemOffset, into);
        return f;
    }
    // Starts in measuring mode with a length of -1, which the first transfer replaces by the real
    // size. Callers then switch the same field to FieldTransfer for the copy.
    static StreamField Writing(ObjectRecord* from, uint8_t* buffer) {
        StreamField f{};
        f.mode = FieldMeasure;
        f.source.form = FieldFormRecord;
        f.source.item = reinterpret_cast<uintptr_t>(from);
        f.destination.form = FieldFormFile;
        f.destination.length = -1;
        f.destination.cursor = buffer;
        return f;
    }
};

TEST_F(KindStateTest, PointChunkLengths) {
    ObjectRecord* p = Free(7, 8);
    struct Case {
        size_t length;
        int status;
        double x;
    } const cases[] = {{15, StatusDamaged, 7}, {16, StatusOk, 1.5}, {17, StatusDataLonger, 1.5}};
    for (const Case& c : cases) {
        // Back to (7, 8) before each length, so a refused chunk is told apart from values left by
        // the round before.
        PointSetPosition(p, 7, 8, 1, nullptr, 0);
        std::vector<uint8_t> stored(kOnePointFive, kOnePointFive + 8);
        stored.insert(stored.end(), kMinusTwo, kMinusTwo + 8);
        // Length 15 cuts the last byte of y and the whole chunk is refused; length 17 adds a stray
        // 0x55, and the point is still read although the status reports the excess.
        stored.resize(c.length, 0x55);
        StreamField f = Reading(stored, p);
        EXPECT_EQ(KindStateTransfer(&f, KindPoint), c.status) << c.length;
        EXPECT_EQ(Pos(p).x, c.x);
        if (c.status != StatusDamaged) {
            EXPECT_EQ(Pos(p).y, -2);
            // x = 1.5 rounds to pixel 2 and the box begins 3 pixels left of it, at -1. Bounds left
            // over from x = 7 would begin at 4.
            EXPECT_EQ(p->bounds.left, 2 - 3); // pixels follow the state
        }
    }
    // Writing: measured 16, then the two doubles byte for byte.
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    PointSetPosition(p, 1.5, -2, 1, nullptr, 0);
    StreamField w = Writing(p, out);
    EXPECT_EQ(KindStateTransfer(&w, KindPoint), 0);
    EXPECT_EQ(w.destination.length, 16);
    w.mode = FieldTransfer;
    // With advance set the cursor must end just past the 16 bytes written.
    w.advance = 1;
    EXPECT_EQ(KindStateTransfer(&w, KindPoint), 0);
    EXPECT_EQ(std::memcmp(out, kOnePointFive, 8), 0);
    EXPECT_EQ(std::memcmp(out + 8, kMinusTwo, 8), 0);
    EXPECT_EQ(w.destination.cursor, out + 16);
}

TEST_F(KindStateTest, SwapIntoTheObjectUpdatesItsScreenGeometry) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(10, 0);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    // Laid out as both ends of the segment, x before y: the swap puts 300 in the second end's x
    // and hands its old value, 10, back in saved[2].
    double saved[4] = {100, 200, 300, 400};
    StreamField f{};
    f.mode = FieldSwap;
    f.source.form = FieldFormNative;
    f.source.cursor = reinterpret_cast<uint8_t*>(saved);
    f.destination.form = FieldFormRecord;
    f.destination.item = reinterpret_cast<uintptr_t>(s);
    EXPECT_EQ(KindStateTransfer(&f, KindStraight), 0);
    EXPECT_EQ(StraightDataOf(s)->line.x1, 300);
    EXPECT_EQ(StraightDataOf(s)->b.y, 400);
    EXPECT_EQ(saved[2], 10);
    // Four doubles need 32 bytes. At 31 nothing may be stored, so x1 stays 300 instead of turning
    // into the chunk's zeros.
    std::vector<uint8_t> shortChunk(31);
    StreamField g = Reading(shortChunk, s);
    EXPECT_EQ(KindStateTransfer(&g, KindStraight), StatusDamaged);
    EXPECT_EQ(StraightDataOf(s)->line.x1, 300);
}

// The flag is the last two of the 42 bytes. Minus one is stored as FF FF and must be sign-extended
// when read, or it would come back as 65535.
TEST_F(KindStateTest, ArcFlagKeepsItsSignThroughSixteenBits) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(50, 50);
    ObjectRecord* c = Free(100, 0);
    ObjectRecord* arc = Make(ProdArcThroughPoints, {a, b, c});
    ASSERT_EQ(ArcDataOf(arc)->circular, -1);
    uint8_t out[42];
    StreamField w = Writing(arc, out);
    EXPECT_EQ(KindStateTransfer(&w, KindArc), 0);
    EXPECT_EQ(w.destination.length, 42);
    w.mode = FieldTransfer;
    EXPECT_EQ(KindStateTransfer(&w, KindArc), 0);
    EXPECT_EQ(out[40], 0xFF);
    EXPECT_EQ(out[41], 0xFF);
    // This arc passes through y = -50 while the source passes through y = 50, so their bottoms
    // agree only once the bounds follow the state that was read.
    ObjectRecord* copy = Make(ProdArcThroughPoints, {c, Free(50, -50), a});
    std::vector<uint8_t> stored(out, out + 42);
    StreamField r = Reading(stored, copy);
    EXPECT_EQ(KindStateTransfer(&r, KindArc), 0);
    EXPECT_EQ(ArcDataOf(copy)->circular, -1);
    EXPECT_EQ(ArcDataOf(copy)->endAngle, ArcDataOf(arc)->endAngle);
    EXPECT_EQ(copy->bounds.bottom, arc->bounds.bottom); // bounds recomputed from the state
    stored.resize(41);
    StreamField s = Reading(stored, copy);
    EXPECT_EQ(KindStateTransfer(&s, KindArc), StatusDamaged);
}

TEST_F(KindStateTest, AxisOrientationRecord) {
    // A stored record is read as an axis's creation data, as the reader hands it to creation.
    auto read = [](std::vector<uint8_t> stored, int32_t* flag) {
        StreamField f = objtest::FileToRecord(stored, FieldItemPointer, flag);
        return KindRecordTransfer(&f, KindAxis);
    };
    // Seven is neither result, so both the 1 and the 0 below prove that the flag was written. A
    // stored 5 comes out as 1.
    int32_t flag = 7;
    EXPECT_EQ(read({5, 0}, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(read({0, 0}, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(read({0}, &flag), StatusDamaged);
    EXPECT_EQ(read({0, 0, 9}, &flag), StatusDataLonger);
    int32_t horizontal = 0;
    ASSERT_EQ(read({1, 0}, &horizontal), 0);
    ObjectRecord* o = Free(0, 0);
    ObjectRecord* u = Free(10, 0);
    ObjectRecord* axis = Make(ProdAxisByUnitPoint, {o, u}, 0, &horizontal);
    EXPECT_EQ(AxisDataOf(axis)->horizontal, 1);
    EXPECT_TRUE(axis->exists);
    // Written from the axis: the flag in two bytes.
    uint8_t out[2] = {0xAA, 0xAA};
    StreamField w = Writing(axis, out);
    EXPECT_EQ(KindRecordTransfer(&w, KindAxis), 0);
    EXPECT_EQ(w.destination.length, 2);
    w.mode = FieldTransfer;
    EXPECT_EQ(KindRecordTransfer(&w, KindAxis), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
}

TEST_F(KindStateTest, PointOnPathRecordsByThePathClassOfTheStoredType) {
    ParamBlock block{};
    auto read = [&](std::vector<uint8_t> stored) {
        StreamField f = objtest::FileToRecord(stored, FieldItemPointer, &block);
        f.source.version = {1, 5, 5};
        return ProductionParamTransfer(ProdPointOnPath, &f, nullptr);
    };
    const uint16_t prodCode = uint16_t(ProductionToCode(ProdPointOnPath));
    const uint16_t segment = uint16_t(TypeToCode(TypeSegment));
    // Two 16-bit codes, low byte first: the production, then the type of the path. The type
    // decides what follows, here one double for a segment.
    std::vector<uint8_t> stored = {uint8_t(prodCode), uint8_t(prodCode >> 8), uint8_t(segment),
                                   uint8_t(segment >> 8)};
    stored.insert(stored.end(), kOnePointFive, kOnePointFive + 8);
    EXPECT_EQ(read(stored), 0);
    double t = 0;
    ASSERT_NE(block.items, nullptr);
    std::memcpy(&t, block.items, 8);
    EXPECT_EQ(t, 1.5);
    EXPECT_EQ(block.type, TypeSegment);
    // A stored type code that names no type: notice 10, and a zeroed record.
    stored[2] = 0xF0;
    // Makes the type code 0x7FF0. The call reports a failure, yet still leaves a record whose
    // double is 0 in place of the earlier 1.5.
    stored[3] = 0x7F;
    EXPECT_EQ(read(stored), StatusCannotWrite);
    ASSERT_NE(block.items, nullptr);
    std::memcpy(&t, block.items, 8);
    EXPECT_EQ(t, 0);
    MemFree(block.items);
}

} // namespace
