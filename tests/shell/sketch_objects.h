#pragma once
// Objects made in the current sketch as the construction tools make them, for tests that look
// at the views.
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/objects/point.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace shelltest {

inline ObjectRecord* Point(double x, double y) {
    int16_t code = 0;
    ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
    PointSetPosition(o, x, y, 1, nullptr, 0);
    ObjUpdate(o, nullptr, 1);
    return o;
}

inline ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
    PtrList l = 0;
    PtrListNew(int(parents.size()), int(parents.size()), &l);
    int i = 0;
    for (ObjectRecord* o : parents)
        PtrListItems(l)[i++] = o;
    int16_t code = 0;
    ObjectRecord* o = ObjCreate(production, nullptr, l, 0, 1, 0, &code);
    EXPECT_NE(o, nullptr) << production;
    if (o) ObjUpdate(o, nullptr, 1);
    return o;
}

} // namespace shelltest
