/*
 * Runs the motion engine on a clock that stands still until a test advances it, so a given number
 * of frames covers a known time. SetUp hands that clock to the port layer, and Frame moves it on
 * and then steps the engine. DragBy takes a drag through plan, begin, update, one frame and end,
 * in that order. Geometry is copied out as plain doubles, so states from before and after a motion
 * can be compared bit for bit.
 */
#pragma once
// A front sketch for drags and motions: objects built as the tools build them, a fake clock,
// snapshots of every object's geometry and helpers that drag through the motion engine.
#include "command_fixture.h"
#include "engine/core/kind_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/motion/drag_plan.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/straight.h"
#include "platform/qt/port_sketch.h"

#include <cstring>
#include <map>
#include <vector>

namespace motiontest {

// Returned by reference so that Frame can advance it. The value carries over from one test to the
// next, so time does not run backwards between them.
inline uint64_t& Now() {
    static uint64_t now = 5000000;
    return now;
}

// The doubles that make an object's geometry state.
inline std::vector<double> StateDoubles(const ObjectRecord* o) {
    const auto* d = static_cast<const double*>(ObjKindData(o));
    int n = 0;
    switch (o->kind) {
    case KindPoint:
        n = 2;
        break;
    case KindStraight:
        n = 4;
        break;
    case KindCircle:
    case KindCircleInterior:
        n = 3;
        break;
    case KindArc:
    case KindArcInterior:
        n = 5;
        break;
    // Other kinds give an empty vector, so two snapshots of such an object always compare equal.
    default:
        break;
    }
    return std::vector<double>(d, d + n);
}

class MotionTest : public cmdtest::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        sketch->visibleRect = {0, 0, 800, 600};
        PortSetClockSource([] { return Now(); });
    }
    void TearDown() override {
        // A drag still open after a failed assertion is ended first, while the sketch and the fake
        // clock are still in place.
        if (MotionDragActive()) MotionDragEnd();
        MotionStopAll(0);
        PortSetClockSource(nullptr);
        CommandTest::TearDown();
    }

    ObjectRecord* MakeWith(int production, std::initializer_list<ObjectRecord*> parents,
                           void* init) {
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(production, init, List(parents), 0, 1, 0, &code);
        if (o) ObjUpdate(o, nullptr, 1);
        return o;
    }
    ObjectRecord* OnPath(ObjectRecord* path, double t) {
        ObjectRecord* p = Make(ProdPointOnPath, {path});
        PointSetPosition(p, 0, 0, 1, &t, 0);
        ObjUpdate(p, nullptr, 1);
        return p;
    }
    static ObjectRecord* Chain(std::initializer_list<ObjectRecord*> objects) {
        ObjectRecord* head = nullptr;
        // Linking from the back keeps the caller's order: {a, b} sets b's chain to null, then a's
        // to b, and returns a. Earlier chain links are overwritten.
        for (auto it = std::rbegin(objects); it != std::rend(objects); ++it) {
            (*it)->chain = head;
            head = *it;
        }
        return head;
    }

    std::map<ObjectRecord*, std::vector<double>> Snapshot() const {
        std::map<ObjectRecord*, std::vector<double>> s;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            s[o] = StateDoubles(o);
        return s;
    }
    // Stricter than ==: 0.0 and -0.0 differ, while NaNs with identical bits match.
    static bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    }

    // One frame of the sketch clock.
    static int Frame() {
        Now() += 17;
        return MotionStepAll();
    }
    // Drags the objects through the motion engine from one point to the other in one frame.
    bool DragBy(ObjectRecord* chain, int mode, GeomPoint from, GeomPoint to) {
        DragPlanEntry* plan = nullptr;
        DragOrderedEntry* ordered = nullptr;
        if (!DragPlanBuild(chain, mode, &plan, &ordered)) return false;
        delete[] ordered;
        const UndoNameSpec name{int16_t(22 + mode), -2, 0, nullptr};
        if (!MotionDragBegin(from, plan, name, nullptr, mode)) return false;
        MotionDragUpdate(to);
        Frame();
        MotionDragEnd();
        return true;
    }
};

} // namespace motiontest
