#pragma once
#include "engine/core/prefs.h"
// A sketch on the engine as start-up assembles it, and helpers to build and drag small figures.
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "tests/support/test_objects.h"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace objtest {

class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // New sketches copy the global preferences: start each test from the defaults.
        PrefsDefaults(&PrefsGlobal());
        sketch = SketchCreate(0, nullptr);
        ASSERT_NE(sketch, nullptr);
        previous = SketchSetCurrent(sketch);
    }

    void TearDown() override {
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
    }

    static PtrList List(std::initializer_list<ObjectRecord*> items) {
        return items.size() ? testsupport::ObjectList(items) : 0;
    }

    // A parameter block of doubles.
    static PtrList Reals(std::initializer_list<double> values) {
        PtrList l = 0;
        const int slots = int((values.size() * sizeof(double) + kPtrSlot - 1) / kPtrSlot);
        EXPECT_EQ(PtrListNew(slots, slots, &l), 1);
        int i = 0;
        for (double v : values)
            std::memcpy(reinterpret_cast<uint8_t*>(PtrListItems(l)) + 8 * i++, &v, 8);
        return l;
    }

    // The parameter block of a colour by value: its mode word and the values' domain.
    static PtrList ColourByValue(uint32_t mode, double low, double high) {
        PtrList colour = Reals({0, 0, 0});
        auto* block = reinterpret_cast<uint8_t*>(PtrListItems(colour));
        std::memcpy(block, &mode, 4);
        std::memcpy(block + 4, &low, 8);
        std::memcpy(block + 12, &high, 8);
        return colour;
    }

    ObjectRecord* Free(double x, double y) {
        ObjectRecord* o = testsupport::FreePoint(x, y);
        if (o) EXPECT_EQ(o->kind, KindPoint);
        return o;
    }

    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents,
                       PtrList params = 0, void* init = nullptr) {
        return testsupport::MakeObject(production, parents, params, init);
    }

    // Moves a free point and recomputes the sketch in construction order.
    void Drag(ObjectRecord* point, double x, double y) {
        PointSetPosition(point, x, y, 1, nullptr, 0);
        RecomputeAll();
    }
    void RecomputeAll() {
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            if (o->production != ProdIndependent) ObjUpdate(o, nullptr, 1);
    }

    static GeomPoint Pos(const ObjectRecord* p) { return PointPosition(p); }

    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
};

// A transfer that reads stored file bytes into a record: at offsets of the object (its kind's
// state) or through a pointer to one value.
inline StreamField FileToRecord(std::vector<uint8_t>& stored, int itemKind, const void* into) {
    StreamField f{};
    f.mode = FieldTransfer;
    f.source.form = FieldFormFile;
    f.source.cursor = stored.data();
    f.source.length = int32_t(stored.size());
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = itemKind;
    f.destination.item = reinterpret_cast<uintptr_t>(into);
    return f;
}

} // namespace objtest
