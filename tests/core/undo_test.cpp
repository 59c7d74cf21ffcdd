#include "engine/core/engine_startup.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/stream.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/command_groups.h"
#include "engine/interaction/modes.h"
#include "engine/objects/point.h"
#include "platform/qt/port_sketch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A sketch of the engine as the program starts it, with helpers to build figures, record the
// usual kinds of step and take the sketch's page stream.
class UndoTest : public ::testing::Test {
public:
    void SetUp() override {
        // No preferences file: every run starts from the defaults.
        prefsPath =
            (std::filesystem::temp_directory_path() / "krv-undo-test-no-prefs.dat").string();
        std::filesystem::remove(prefsPath);
        PortSetPrefsPath(prefsPath.c_str());
        ASSERT_EQ(EngineStartup(), 1);
        ASSERT_TRUE(PortStartup());
        sketch = SketchCreate(0, nullptr);
        ASSERT_NE(sketch, nullptr);
        previous = SketchSetCurrent(sketch);
        CmdGroupsClear();
    }

    void TearDown() override {
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
        UndoItemResetRoutines();
        UndoHooksTable = {};
        InteractionSetState(0);
        PortSetClockSource(nullptr);
        PortSetSketchUpdateSink(nullptr);
        PortSetPrefsPath(nullptr);
    }

    static PtrList List(std::initializer_list<ObjectRecord*> items) {
        PtrList l = 0;
        EXPECT_EQ(PtrListNew(int(items.size()), int(items.size()), &l), 1);
        int i = 0;
        for (ObjectRecord* o : items)
            PtrListItems(l)[i++] = o;
        return l;
    }

    // A free point; recordUndo makes its construction one step.
    ObjectRecord* Point(double x, double y, int recordUndo = 1) {
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, recordUndo, &code);
        EXPECT_NE(o, nullptr);
        PointSetPosition(o, x, y, 1, nullptr, 0);
        return o;
    }

    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents,
                       int recordUndo = 1) {
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(production, nullptr, List(parents), 0, 1, recordUndo, &code);
        EXPECT_NE(o, nullptr) << ProductionTable[production].name;
        if (o) ObjUpdate(o, nullptr, 1);
        return o;
    }

    // The page stream, the selection left out (undo changes it on purpose).
    Bytes Snapshot() {
        SelClear();
        StreamHandle h = 0;
        EXPECT_EQ(StreamOpenMemory(0, &h), 0);
        EXPECT_EQ(DocWriteSketchEx(h, sketch, false, false, nullptr), 0);
        StreamClose(h, nullptr);
        uint32_t length = 0;
        void* block = StreamTakeMemory(h, &length);
        Bytes out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
        MemFree(block);
        StreamDisposeMemory(h);
        return out;
    }

    std::vector<ObjectRecord*> Objects() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            v.push_back(o);
        return v;
    }
    std::vector<ObjectRecord*> Selection() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected)
            v.push_back(o);
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::vector<ObjectRecord*> Sorted(std::vector<ObjectRecord*> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    // Deletes the object with its dependants as the Delete command does.
    int Delete(ObjectRecord* object) {
        ObjectRecord *head = nullptr, *tail = nullptr;
        DeleteCollect(object, &head, &tail);
        UndoNameSpec name{UndoItemDeleted, -1, 0, nullptr};
        int status = UndoRecordObjects(&name, head, 0);
        if (status) {
            std::vector<ObjectRecord*> chain;
            for (ObjectRecord* o = head; o; o = o->chain)
                chain.push_back(o);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                UndoRestoreObject(*it);
        }
        return status;
    }

    // Hides or shows objects as one step applied through the record.
    void HideShow(std::vector<ObjectRecord*> objects, int type) {
        ObjectRecord* head = nullptr;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            (*it)->chain = head;
            head = *it;
        }
        UndoNameSpec name{static_cast<int16_t>(type), -1, 0, nullptr};
        ASSERT_EQ(UndoRecordObjects(&name, head, 1), 0);
    }

    // Moves free points as a drag does: the states before the move are recorded, then the
    // points move and their dependants follow.
    void Drag(std::vector<ObjectRecord*> points, double dx, double dy, int listType = 21) {
        const int n = int(points.size());
        uint32_t bytes = n * kUndoObjectBytes + UndoMovedStatesBytes(points.data(), n);
        uint8_t* cursor = nullptr;
        UndoRecord* r = UndoBeginRecord({22, -2, 0, nullptr}, 2, bytes, &cursor);
        ASSERT_NE(r, nullptr);
        UndoPutObjectArray(&cursor, n, points.data(), listType);
        UndoPutMovedStates(&cursor, points.data(), n);
        ObjectRecord* chain = nullptr;
        for (ObjectRecord* p : points) {
            const PointData* d = PointDataOf(p);
            PointSetPosition(p, d->x + dx, d->y + dy, 1, nullptr, 0);
            p->chain = chain;
            chain = p;
        }
        ObjRecomputeDependants(chain);
        UndoCommitRecord(r, 0);
    }

    int DoneCount() const {
        int n = 0;
        for (UndoRecord* r = sketch->undoLast; r; r = UndoRecordPrev(r))
            ++n;
        return n;
    }
    int UndoneCount() const {
        int n = 0;
        for (UndoRecord* r = sketch->undoRedo; r; r = UndoRecordNext(r))
            ++n;
        return n;
    }

    // The graph is consistent: list links both ways, every parent in the sketch and holding the
    // object as a child once, every child in the sketch, the hidden count right.
    void ExpectSound() {
        int hidden = 0;
        ObjectRecord* prev = nullptr;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
            ASSERT_EQ(o->prev, prev);
            prev = o;
            if (o->hidden == ObjHiddenByUser) ++hidden;
            int n = 0;
            ObjectRecord* const* parents = ObjParents(o, &n);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(ObjInList(parents[i]));
                int c = 0;
                ObjectRecord* const* children = ObjChildren(parents[i], &c);
                ASSERT_EQ(std::count(children, children + c, o), 1);
            }
            ObjectRecord* const* children = ObjChildren(o, &n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(ObjInList(children[i]));
        }
        ASSERT_EQ(sketch->lastObject, prev);
        ASSERT_EQ(sketch->hiddenCount, hidden);
    }

    std::string prefsPath;
    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
};

// ---- round trips ----------------------------------------------------------------------------

TEST_F(UndoTest, EachStepUndoesToTheEarlierStreamAndRedoesToTheLaterOne) {
    struct Case {
        const char* what;
        std::vector<int> items; // of the newest record
        void (*action)(UndoTest& t, std::vector<ObjectRecord*>& o);
        void (*prepare)(std::vector<ObjectRecord*>& o) = nullptr;
    };
    // o: A(0,0), B(100,0), C(50,80), segment AB, midpoint M of AB, segment MC (all recorded).
    const Case cases[] = {
        {"a construction",
         {UndoItemCreated},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) {
             SelClear();
             t.Make(ProdSegment, {o[1], o[2]});
         }},
        {"a construction with a selection",
         {UndoItemCreated, UndoItemSelectionReplace},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) {
             SelAdd(o[0]);
             t.Make(ProdCircleByPoint, {o[0], o[2]});
         }},
        {"a deletion with dependants",
         {UndoItemDeleted},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) { EXPECT_EQ(t.Delete(o[0]), 0); }},
        {"a deletion in the middle",
         {UndoItemDeleted},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) { EXPECT_EQ(t.Delete(o[4]), 0); }},
        {"hiding",
         {UndoItemHidden},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) {
             t.HideShow({o[3], o[4]}, UndoItemHidden);
         }},
        {"showing",
         {UndoItemShown},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) { t.HideShow({o[5]}, UndoItemShown); },
         [](std::vector<ObjectRecord*>& o) { ObjSetHidden(o[5], ObjHiddenByUser, 0); }},
        {"a state swap",
         {UndoItemStateSwap, UndoItemStateSwapRedo},
         [](UndoTest&, std::vector<ObjectRecord*>& o) {
             // Superseded and shown again: the states come back exactly, not as "hidden".
             uint8_t* cursor = nullptr;
             UndoRecord* r =
                 UndoBeginRecord({1, -2, 0, nullptr}, 2, 2 * kUndoStatePairBytes, &cursor);
             ASSERT_NE(r, nullptr);
             auto pair = [&](int type, ObjectRecord* obj, int32_t state) {
                 UndoPutItemHeader(&cursor, type, kUndoStatePairBytes);
                 std::memcpy(cursor, &obj, sizeof obj);
                 std::memcpy(cursor + kUndoObjectBytes, &state, 4);
                 cursor += kUndoStatePairBytes;
             };
             pair(UndoItemStateSwap, o[3], ObjHiddenSuperseded);
             pair(UndoItemStateSwapRedo, o[5], ObjHiddenByUser);
             UndoCommitRecord(r, 1);
             EXPECT_EQ(o[3]->hidden, ObjHiddenSuperseded);
         }},
        {"a drag",
         {UndoItemMovedObjects, UndoItemMovedStates},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) { t.Drag({o[0]}, 30, -20); }},
        {"a drag of two points restored as states",
         {UndoItemStateRestore, UndoItemMovedStates},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) {
             t.Drag({o[2], o[1]}, -5, 7, UndoItemStateRestore);
         }},
        {"a batch listing parents first",
         {UndoItemCreated},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) {
             struct Data {
                 UndoTest* t;
                 std::vector<ObjectRecord*>* o;
                 ObjectRecord* made[2];
             } data{&t, &o, {}};
             // A segment and its midpoint: the batch lists the segment first.
             auto make = [](int i, void* p, int* flags) -> ObjectRecord* {
                 auto* d = static_cast<Data*>(p);
                 *flags = 0;
                 int16_t code;
                 ObjectRecord* parent = i == 0 ? (*d->o)[2] : d->made[0];
                 PtrList parents = i == 0 ? d->t->List({(*d->o)[0], parent}) : d->t->List({parent});
                 d->made[i] = ObjCreate(i == 0 ? ProdSegment : ProdMidpoint, nullptr, parents, 0, 1,
                                        0, &code);
                 return d->made[i];
             };
             ASSERT_NE(ObjCreateBatch(1, 0, 2, make, ObjCreateBatchUndoEntry, &data, 27), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SketchRecord* fresh = SketchCreate(0, nullptr);
        SketchSetCurrent(fresh);
        SketchDestroy(sketch);
        sketch = fresh;
        std::vector<ObjectRecord*> o{Point(0, 0), Point(100, 0), Point(50, 80)};
        o.push_back(Make(ProdSegment, {o[0], o[1]}));
        o.push_back(Make(ProdMidpoint, {o[3]}));
        o.push_back(Make(ProdSegment, {o[4], o[2]}));
        if (c.prepare) c.prepare(o);
        const Bytes before = Snapshot();
        const int done = DoneCount();
        c.action(*this, o);
        ASSERT_EQ(DoneCount(), done + 1);
        std::vector<int> items;
        const uint8_t* at = UndoFirstItem(sketch->undoLast);
        int type;
        uint32_t length;
        const uint8_t* data;
        while ((at = UndoNextItem(at, &type, &length, &data)) && type != UndoItemEnd)
            items.push_back(type);
        EXPECT_EQ(items, c.items);
        const Bytes after = Snapshot();
        ASSERT_NE(after, before);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(UndoStep(1), 0);
            ExpectSound();
            EXPECT_EQ(Snapshot(), before);
            ASSERT_EQ(UndoStep(0), 0);
            ExpectSound();
            EXPECT_EQ(Snapshot(), after);
        }
        // Back through every construction step to the empty sketch, and forward again.
        while (UndoStep(1) == 0) {
        }
        EXPECT_EQ(sketch->firstObject, nullptr);
        while (UndoStep(0) == 0) {
        }
        EXPECT_EQ(Snapshot(), after);
    }
}

} // namespace
