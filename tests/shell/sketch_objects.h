#pragma once
// Objects made in the current sketch as the construction tools make them, for tests that look
// at the views.
#include "tests/support/test_objects.h"

#include <initializer_list>

namespace shelltest {

inline ObjectRecord* Point(double x, double y) {
    ObjectRecord* o = testsupport::FreePoint(x, y);
    if (o) ObjUpdate(o, nullptr, 1);
    return o;
}

inline ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents) {
    return testsupport::MakeObject(production, parents);
}

} // namespace shelltest
