#pragma once
// The objects fixture with a reflection that makes images, buttons that act on any points, and
// free points labelled in order as a user would see them.
#include "engine/core/labels.h"
#include "tests/objects/objects_fixture.h"
#include "tests/support/restore.h"

#include <vector>

namespace labeltest {

class LabelledTest : public objtest::ObjectsTest {
protected:
    void SetUp() override { ObjectsTest::SetUp(); }
    // Free points, each labelled when made.
    std::vector<ObjectRecord*> Named(int n) {
        std::vector<ObjectRecord*> v;
        for (int i = 0; i < n; ++i) {
            v.push_back(Free(20 + 30 * i, 40 + 9 * i * i));
            LabelGetText(v.back(), LabelLevelAuto, nullptr);
        }
        return v;
    }
    // A button acting on the points. Buttons are not built yet: a stand-in that only makes
    // the object.
    ObjectRecord* Button(std::initializer_list<ObjectRecord*> targets) {
        KindRoutines button;
        button.init = [](ObjectRecord*, void*) { return 1; };
        button.destroy = [](ObjectRecord*) {};
        button.ownLabel = [](const ObjectRecord*) { return false; };
        KindRegister(KindButton, button);
        ProductionRoutines act;
        act.compute = [](ObjectRecord*, ObjectRecord* const*) { return 0; };
        ProductionRegister(ProdActionButton, act);
        int16_t code = -1;
        return ObjCreate(ProdActionButton, nullptr, List(targets), 0, 1, 0, &code);
    }

private:
    // The stand-ins here and in the tests are put back once the sketch, and the objects they
    // made, are gone.
    testsupport::RestoreRoutineTables routines_;
};

} // namespace labeltest
