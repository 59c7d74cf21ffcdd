/*
 * Runs the undo history of a live sketch through its own entry points and checks it against three
 * things: the sketch's page stream, the selection and the links of the object graph. Most cases
 * build a small figure, record one step either through ordinary construction or by filling a
 * record by hand, then step back and forward and compare bytes. A hand-built record follows a
 * fixed order: begin it with the item count and data size, put the items at the cursor, change the
 * sketch, commit. The current sketch, interaction state, clock and routine tables are shared by
 * the whole program, so the fixture puts them back after each test.
 */
#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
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
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/modes.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "platform/qt/port_sketch.h"
#include "tests/support/memory_stream.h"
#include "tests/support/restore.h"
#include "tests/support/shell_stand_in.h"
#include "tests/support/test_objects.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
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
    // The cases that make a point a parameter or stand in for the caption editor's undo put
    // stand-ins in the core's upward slots; start-up's routines come back after each test.
    testsupport::Restore<CoreHooks> coreHooks{CoreHooksTable};
    void SetUp() override {
        sketch = SketchCreate(0, nullptr);
        ASSERT_NE(sketch, nullptr);
        // The sketch that was current is kept, because engine calls such as the constructors below
        // work on the current sketch without being handed one.
        previous = SketchSetCurrent(sketch);
        CmdGroupsClear();
    }

    // The earlier sketch is made current before this one is destroyed, so the engine is not left
    // pointing at a freed record. Interaction state and clock source are global, and a test that
    // fails half way still passes through here, so neither leaks into the next test.
    void TearDown() override {
        SketchSetCurrent(previous);
        SketchDestroy(sketch);
        InteractionSetState(0);
        PortSetClockSource(nullptr);
    }

    static PtrList List(std::initializer_list<ObjectRecord*> items) {
        return testsupport::ObjectList(items);
    }

    // A free point; recordUndo makes its construction one step.
    ObjectRecord* Point(double x, double y, int recordUndo = 1) {
        return testsupport::FreePoint(x, y, recordUndo);
    }

    ObjectRecord* Make(int production, std::initializer_list<ObjectRecord*> parents,
                       int recordUndo = 1) {
        return testsupport::MakeObject(production, parents, 0, nullptr, recordUndo);
    }

    // The page stream, the selection left out (undo changes it on purpose).
    Bytes Snapshot() {
        // Clearing the selection is a side effect that callers must reckon with: a test that wants
        // to look at what a step selected has to call Selection() before Snapshot(). The status
        // starts at -1 so that a writer that never set it would fail the check.
        SelClear();
        int st = -1;
        Bytes out = testsupport::SketchBytes(sketch, &st);
        EXPECT_EQ(st, 0);
        return out;
    }

    std::vector<ObjectRecord*> Objects() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
            v.push_back(o);
        return v;
    }
    // The result is sorted by address, so a comparison says which objects are selected and nothing
    // about their order. Expected lists have to go through Sorted() for the same reason.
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
        // DeleteCollect has already taken the objects out of the sketch when it returns, linked
        // through their chain fields. The record is therefore made with 0 as last argument, which
        // commits it without applying it a second time.
        ObjectRecord *head = nullptr, *tail = nullptr;
        DeleteCollect(object, &head, &tail);
        UndoNameSpec name{UndoItemDeleted, -1, 0, nullptr};
        int status = UndoRecordObjects(&name, head, 0);
        if (status) {
            // Without a record the deletion must be taken back here. The chain runs dependants
            // first and is linked one way only, so it is copied and walked from its end: a parent
            // has to be in the sketch again before a child can be linked to it.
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
        // Walking backwards while pushing at the head leaves the chain in the order of the
        // argument: for {a, b}, b is pushed first and a then points to it. The final 1 makes the
        // commit apply the step, so nothing is hidden or shown before that call.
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
        // The size covers item data only: one object slot per point plus the saved states. Item
        // headers are accounted for by the item count of 2 passed to UndoBeginRecord, so the count
        // and the number of items put below must agree.
        uint32_t bytes = n * kUndoObjectBytes + UndoMovedStatesBytes(points.data(), n);
        uint8_t* cursor = nullptr;
        UndoRecord* r = UndoBeginRecord({22, -2, 0, nullptr}, 2, bytes, &cursor);
        ASSERT_NE(r, nullptr);
        UndoPutObjectArray(&cursor, n, points.data(), listType);
        // The states have to be written while the points still stand at their old places. Once
        // PointSetPosition has run, the record would hold the new positions and undo would have
        // nothing to go back to.
        UndoPutMovedStates(&cursor, points.data(), n);
        ObjectRecord* chain = nullptr;
        for (ObjectRecord* p : points) {
            const PointData* d = PointDataOf(p);
            PointSetPosition(p, d->x + dx, d->y + dy, 1, nullptr, 0);
            p->chain = chain;
            chain = p;
        }
        // Dependants are recomputed once, after the last point has moved. A segment between two
        // dragged points would otherwise be worked out from one new end and one old end. The
        // commit then passes 0, since the sketch already shows the result.
        ObjRecomputeDependants(chain);
        UndoCommitRecord(r, 0);
    }

    int DoneCount() const { return testsupport::UndoStepCount(sketch); }
    int UndoneCount() const {
        int n = 0;
        for (UndoRecord* r = sketch->undoRedo; r; r = UndoRecordNext(r))
            ++n;
        return n;
    }

    // The graph is consistent: list links both ways, every parent in the sketch and holding the
    // object as a child once, every child in the sketch, the hidden count right.
    void ExpectSound() {
        // The ASSERT macros return from this method alone, so a caller carries on after a failure
        // here unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
        int hidden = 0;
        ObjectRecord* prev = nullptr;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
            ASSERT_EQ(o->prev, prev);
            prev = o;
            // Only objects hidden by the user enter the count. An object in the superseded state
            // is not shown either, yet must leave hiddenCount unchanged.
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
        // After the loop prev is the last object reached, or null for an empty sketch, so this
        // also checks that lastObject is cleared when the last object goes.
        ASSERT_EQ(sketch->lastObject, prev);
        ASSERT_EQ(sketch->hiddenCount, hidden);
    }

    // The item stand-ins of modules not built yet are put back after each test.
    testsupport::Restore<decltype(UndoItemTable)> items{UndoItemTable};
    SketchRecord* sketch = nullptr;
    SketchRecord* previous = nullptr;
};

ObjectRecord*& Parameter() {
    static ObjectRecord* parameter = nullptr;
    return parameter;
}

// ---- round trips ----------------------------------------------------------------------------

TEST_F(UndoTest, EachStepUndoesToTheEarlierStreamAndRedoesToTheLaterOne) {
    // Action and prepare are plain function pointers, so their lambdas cannot capture and receive
    // the fixture and the figure as arguments. Whatever prepare changes is done before the first
    // snapshot and is not part of the step under test.
    struct Case {
        const char* what;
        std::vector<int> items; // of the newest record
        void (*action)(UndoTest& t, std::vector<ObjectRecord*>& o);
        void (*prepare)(UndoTest& t, std::vector<ObjectRecord*>& o) = nullptr;
    };
    // o: A(0,0), B(100,0), C(50,80), segment AB, midpoint M of AB, segment MC (all recorded).
    const Case cases[] = {
        {"a construction",
         {UndoItemCreated},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) {
             // With nothing selected the construction records the created item alone. The next
             // case selects a point first, and its record gains a second item that carries the old
             // selection.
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
         [](UndoTest&, std::vector<ObjectRecord*>& o) { ObjSetHidden(o[5], ObjHiddenByUser, 0); }},
        {"a state swap",
         {UndoItemStateSwap, UndoItemStateSwapRedo},
         [](UndoTest&, std::vector<ObjectRecord*>& o) {
             // Superseded and shown again: the states come back exactly, not as "hidden".
             uint8_t* cursor = nullptr;
             UndoRecord* r =
                 UndoBeginRecord({1, -2, 0, nullptr}, 2, 2 * kUndoStatePairBytes, &cursor);
             ASSERT_NE(r, nullptr);
             // Writes one entry: the object pointer, then its 32-bit state at offset
             // kUndoObjectBytes. The bytes go in through memcpy because the cursor points into a
             // byte buffer with no promise of alignment.
             auto pair = [&](int type, ObjectRecord* obj, int32_t state) {
                 UndoPutItemHeader(&cursor, type, kUndoStatePairBytes);
                 std::memcpy(cursor, &obj, sizeof obj);
                 std::memcpy(cursor + kUndoObjectBytes, &state, 4);
                 cursor += kUndoStatePairBytes;
             };
             pair(UndoItemStateSwap, o[3], ObjHiddenSuperseded);
             pair(UndoItemStateSwapRedo, o[5], ObjHiddenByUser);
             // Committing with 1 applies the record at once. The entries name only the new states,
             // so the old ones have to be kept during that application for undo to reach the
             // earlier stream again.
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
        {"parameter values",
         {UndoItemMovedObjects, UndoItemMovedStates, UndoItemParamValues},
         [](UndoTest&, std::vector<ObjectRecord*>& o) {
             // The moving set holds what depends on the parameter; the entry of an object that
             // is not a parameter is passed over.
             ObjectRecord* moved[1] = {o[5]};
             // Three items are sized here: one object slot for the moving set, the saved states of
             // that object, and three parameter entries. The third entry, with a null object,
             // still takes up its full size.
             const uint32_t bytes =
                 kUndoObjectBytes + UndoMovedStatesBytes(moved, 1) + 3 * kUndoParamEntryBytes;
             uint8_t* cursor = nullptr;
             UndoRecord* r = UndoBeginRecord({28, -2, 0, nullptr}, 3, bytes, &cursor);
             ASSERT_NE(r, nullptr);
             UndoPutObjectArray(&cursor, 1, moved, UndoItemMovedObjects);
             UndoPutMovedStates(&cursor, moved, 1);
             UndoPutItemHeader(&cursor, UndoItemParamValues, 3 * kUndoParamEntryBytes);
             auto entry = [&](ObjectRecord* obj, double value) {
                 std::memcpy(cursor, &obj, sizeof obj);
                 std::memcpy(cursor + kUndoObjectBytes, &value, sizeof value);
                 cursor += kUndoParamEntryBytes;
             };
             // The value 999 would throw point A far off if it were applied; the unchanged stream
             // after undo shows that it is not. Point C's entry takes its x of 50 before the next
             // lines set it to 70, so undo gives 50 and redo gives 70.
             entry(o[0], 999);
             entry(o[2], PointDataOf(o[2])->x);
             entry(nullptr, 0);
             CoreHooksTable.paramSetValue(o[2], 70);
             // The segment from M to C is computed from C, so it must follow the new value before
             // the commit. Otherwise the later snapshot would hold a segment that does not end at
             // its own parent.
             ObjRecompute(o[5]);
             UndoCommitRecord(r, 0);
         },
         [](UndoTest&, std::vector<ObjectRecord*>& o) {
             // Stand-ins make point C a parameter whose value is its x: the undo item is
             // followed on a figure of points alone.
             Parameter() = o[2];
             CoreHooksTable.paramIsParameter = [](const ObjectRecord* p) {
                 return p == Parameter();
             };
             CoreHooksTable.paramGetValue = [](const ObjectRecord* p) { return PointDataOf(p)->x; };
             CoreHooksTable.paramSetValue = [](ObjectRecord* p, double v) {
                 PointSetPosition(p, v, PointDataOf(p)->y, 1, nullptr, 0);
             };
         }},
        {"a batch listing parents first",
         {UndoItemCreated},
         [](UndoTest& t, std::vector<ObjectRecord*>& o) {
             // The batch hands its callback one untyped pointer, so the fixture, the figure and
             // the objects made so far travel together in this struct.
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
                 // Call 0 joins A and C; call 1 takes the midpoint of the segment left in made[0].
                 // The callback therefore relies on being called in index order, and the record
                 // ends up with a parent ahead of its child, the reverse of a deletion chain.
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
        // Each case starts from an empty sketch with an empty history. The new sketch is made
        // current before the old one is destroyed, so the current sketch is valid throughout, and
        // TearDown later destroys whichever one the member holds.
        SketchRecord* fresh = SketchCreate(0, nullptr);
        SketchSetCurrent(fresh);
        SketchDestroy(sketch);
        sketch = fresh;
        std::vector<ObjectRecord*> o{Point(0, 0), Point(100, 0), Point(50, 80)};
        o.push_back(Make(ProdSegment, {o[0], o[1]}));
        o.push_back(Make(ProdMidpoint, {o[3]}));
        o.push_back(Make(ProdSegment, {o[4], o[2]}));
        if (c.prepare) c.prepare(*this, o);
        const Bytes before = Snapshot();
        const int done = DoneCount();
        c.action(*this, o);
        ASSERT_EQ(DoneCount(), done + 1);
        std::vector<int> items;
        const uint8_t* at = UndoFirstItem(sketch->undoLast);
        int type;
        uint32_t length;
        const uint8_t* data;
        // The end marker is an item of its own, and the condition stops on it before the push, so
        // the list holds just the items that carry data.
        while ((at = UndoNextItem(at, &type, &length, &data)) && type != UndoItemEnd)
            items.push_back(type);
        EXPECT_EQ(items, c.items);
        const Bytes after = Snapshot();
        // Guards the checks below: if the action had changed nothing in the stream, comparing
        // before and after would pass even when undo did nothing.
        ASSERT_NE(after, before);
        // The second round matters for items that exchange their data with the sketch. A step that
        // failed to store the values it replaced would still pass its first undo and go wrong on
        // the way back or in the next round.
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
        // The figure's six objects were made as recorded steps, so undoing all of them must leave
        // no object. The loops end on the first status other than 0, which is also how a failing
        // step would end them; the checks after them catch that.
        EXPECT_EQ(sketch->firstObject, nullptr);
        while (UndoStep(0) == 0) {
        }
        EXPECT_EQ(Snapshot(), after);
    }
}

// ---- selection --------------------------------------------------------------------------------

TEST_F(UndoTest, StepsSelectWhatTheyBringBackOrLeaveBehind) {
    ObjectRecord* a = Point(0, 0);
    ObjectRecord* b = Point(100, 0);
    ObjectRecord* hiddenParent = Point(50, 50);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {ab});
    ObjSetHidden(hiddenParent, ObjHiddenByUser, 0);
    SelClear();
    // One parent is shown and the other hidden, so undoing this segment must select m alone.
    ObjectRecord* c = Make(ProdSegment, {m, hiddenParent});

    // Undoing a construction selects its remaining, shown parents; redoing it selects what
    // it brings back.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Selection(), Sorted({m}));
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(Selection(), Sorted({c}));
    // A construction made with a selection gives that selection back on undo, and redo leaves
    // it alone.
    SelClear();
    SelAdd(ab);
    SelAdd(a);
    ObjectRecord* circle = Make(ProdCircleByPoint, {m, b});
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Selection(), Sorted({ab, a}));
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(Selection(), Sorted({circle}));
    // The circle is built on m, which depends on ab. Were it still there, deleting ab below would
    // take it along and the restored selection would hold four objects instead of ab, m and c.
    ASSERT_EQ(UndoStep(1), 0);

    // A deletion: redo selects nothing, undo selects the shown objects it restores.
    ASSERT_EQ(Delete(ab), 0);
    EXPECT_FALSE(ObjInList(c));
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Selection(), Sorted({ab, m, c}));
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_TRUE(Selection().empty());
    ASSERT_EQ(UndoStep(1), 0);

    // Hiding: undo shows and selects, redo hides and selects nothing.
    HideShow({a, b}, UndoItemHidden);
    EXPECT_EQ(a->hidden, ObjHiddenByUser);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Selection(), Sorted({a, b}));
    EXPECT_EQ(a->hidden, ObjShown);
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_TRUE(Selection().empty());
    // The three are hiddenParent from the start of the test and now a and b.
    EXPECT_EQ(sketch->hiddenCount, 3);
}

TEST_F(UndoTest, AnEmptyHistoryClearsTheSelectionAndStepsNothing) {
    // Made with recordUndo 0, so the point exists while the history is empty. Undo must then
    // report that there is nothing to step, yet leave the point in place.
    ObjectRecord* a = Point(0, 0, 0);
    SelAdd(a);
    CmdGroupsClear();
    EXPECT_EQ(UndoStep(1), kUndoNothingToStep);
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(UndoStep(0), kUndoNothingToStep);
    EXPECT_EQ(sketch->undoLast, nullptr);
    EXPECT_EQ(Objects(), std::vector<ObjectRecord*>{a});
}

TEST_F(UndoTest, ACommitAppliedNowRunsTheRedoPathAfterClearingTheSelection) {
    ObjectRecord* a = Point(0, 0, 0);
    ObjectRecord* b = Point(10, 0, 0);
    SelAdd(b);
    // UndoRecordObjects follows the chain field to find its objects. A leftover link from earlier
    // work would pull other objects into this step, so a set of one has to end explicitly.
    a->chain = nullptr;
    UndoNameSpec name{UndoItemShown, -1, 0, nullptr};
    ObjSetHidden(a, ObjHiddenByUser, 0);
    ASSERT_EQ(UndoRecordObjects(&name, a, 1), 0);
    // The -1 passed in asks for the code to be worked out, and the result is written back into the
    // caller's struct. A type t gives 2t - 2 for one object and 2t - 1 for several, so a type
    // number of 3 would give 4 and 5.
    EXPECT_EQ(name.typeNameCode, 2 * TypePoint - 2);
    EXPECT_EQ(a->hidden, ObjShown);
    EXPECT_EQ(Selection(), Sorted({a}));
    EXPECT_NE(sketch->undoLast, nullptr);
    // The new record goes through the redo path, and must still end on the done side with nothing
    // left to redo.
    EXPECT_EQ(sketch->undoRedo, nullptr);
    // An empty chain records no type name.
    UndoNameSpec none{UndoItemHidden, -1, 0, nullptr};
    ASSERT_EQ(UndoRecordObjects(&none, nullptr, 1), 0);
    EXPECT_EQ(UndoRecordTypeNameCode(sketch->undoLast), -2);
}

// ---- deletion ---------------------------------------------------------------------------------

TEST_F(UndoTest, DeletingTakesTheParentsThatTheProductionSaysGoAlong) {
    // Each row builds an object with the given production on free points, hangs a dependant below
    // it and deletes the object. Gone lists the indexes of the parents that must leave with it;
    // the others must stay.
    struct Case {
        const char* what;
        int production;
        int parents;           // free points made as parents
        std::vector<int> gone; // which parents go with the object
        bool parentsHaveOtherChild;
    };
    const Case cases[] = {
        {"rule 0", ProdSegment, 2, {}, false},
        {"rule 1 takes every parent", ProdUnitPointYSquare, 1, {0}, false},
        {"rule 1 takes parents with their other children", ProdUnitPointYSquare, 1, {0}, true},
        {"rule 2 takes a childless first parent", ProdUnitPointX, 1, {0}, false},
        {"rule 2 keeps a first parent with children", ProdUnitPointX, 1, {}, true},
        {"rule 4 takes the second parent in any case", ProdAxisByUnitPoint, 2, {1}, true},
        {"rule 4 takes a childless first parent", ProdAxisByUnitPoint, 2, {0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ObjectRecord*> parents;
        for (int i = 0; i < c.parents; ++i)
            parents.push_back(Point(10.0 * i, 0, 0));
        // The other end of the children below, which stays whatever goes: the snapshots are
        // page streams, which hold only constructions a page can be read back with.
        ObjectRecord* end = Point(50, 50, 0);
        PtrList list = 0;
        ASSERT_EQ(PtrListNew(c.parents, c.parents, &list), 1);
        for (int i = 0; i < c.parents; ++i)
            PtrListItems(list)[i] = parents[i];
        int16_t code;
        // Built without computing: collecting looks only at the graph.
        ObjectRecord* object = ObjCreate(c.production, nullptr, list, 0, 1, 0, &code);
        ASSERT_NE(object, nullptr);
        ObjectRecord* other = nullptr;
        if (c.parentsHaveOtherChild) {
            // The second child uses the same parents in reverse order. With a single parent it
            // needs another end to be a segment, so the extra point is appended; with two parents
            // it is a line through both.
            PtrList l2 = 0;
            ASSERT_EQ(PtrListNew(c.parents, c.parents, &l2), 1);
            for (int i = 0; i < c.parents; ++i)
                PtrListItems(l2)[i] = parents[c.parents - 1 - i];
            if (c.parents == 1) ASSERT_EQ(PtrListAppend(&l2, end), 1);
            other = ObjCreate(c.parents == 2 ? ProdLine : ProdSegment, nullptr, l2, 0, 1, 0, &code);
            ASSERT_NE(other, nullptr);
        }
        // The dependant has to suit what the object is: a point gets a segment to the extra point,
        // a segment gets its midpoint, and for the rest a perpendicular through the extra point is
        // built.
        ObjectRecord* dependant = object->kind == KindPoint ? Make(ProdSegment, {object, end}, 0)
                                  : object->production == ProdSegment
                                      ? Make(ProdMidpoint, {object}, 0)
                                      : Make(ProdPerpendicular, {end, object}, 0);
        const Bytes before = Snapshot();
        ObjectRecord *head = nullptr, *tail = nullptr;
        DeleteCollect(object, &head, &tail);
        std::vector<ObjectRecord*> chain;
        for (ObjectRecord* o = head; o; o = o->chain)
            chain.push_back(o);
        ASSERT_GE(chain.size(), 2u);
        EXPECT_EQ(chain[0], dependant); // dependants first
        EXPECT_EQ(chain[1], object);
        // Membership is checked between collecting and recording, because DeleteCollect itself
        // takes objects out of the sketch. A parent that goes must be in the chain exactly once,
        // even when it is reached through more than one child.
        for (int i = 0; i < c.parents; ++i) {
            bool gone = std::count(c.gone.begin(), c.gone.end(), i) > 0;
            EXPECT_EQ(!ObjInList(parents[i]), gone) << "parent " << i;
            EXPECT_EQ(std::count(chain.begin(), chain.end(), parents[i]), gone ? 1 : 0);
        }
        // A parent taken along takes its other dependants too, before itself.
        if (other && !c.gone.empty()) {
            auto at = std::find(chain.begin(), chain.end(), other);
            ASSERT_NE(at, chain.end());
            EXPECT_LT(at, std::find(chain.begin(), chain.end(), parents[c.gone.back()]));
        }
        UndoNameSpec name{UndoItemDeleted, -1, 0, nullptr};
        ASSERT_EQ(UndoRecordObjects(&name, head, 0), 0);
        ExpectSound();
        ASSERT_EQ(UndoStep(1), 0);
        ExpectSound();
        EXPECT_EQ(Snapshot(), before);
        // Redo puts the deletion back on the done side, then trimming with 0 drops the whole
        // history. What is left is destroyed from the end of the list, so that later objects go
        // before the ones they were built on, and the next row starts empty.
        ASSERT_EQ(UndoStep(0), 0);
        UndoTrimHistory(sketch, 0);
        while (sketch->lastObject)
            ObjDestroy(sketch->lastObject, 1, 1);
    }
}

TEST_F(UndoTest, DetachingDestroysChildrenThatAreStillLinked) {
    ObjectRecord* a = Point(0, 0, 0);
    ObjectRecord* b = Point(10, 0, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, b}, 0);
    ObjectRecord* from = Make(ProdMidpoint, {ab}, 0);
    // A long chain below, and a branch that joins it again.
    for (int i = 0; i < 20000; ++i)
        from = Make(ProdMidpoint, {Make(ProdSegment, {from, i % 2 ? a : b}, 0)}, 0);
    // This segment can be reached from ab along the long chain and along a short branch. It must
    // be destroyed once, however many routes lead to it.
    Make(ProdSegment, {from, Make(ProdMidpoint, {ab}, 0)}, 0);
    UndoDetachObject(ab, UndoDetachDelete);
    // Its dependants went for good; the segment waits outside the sketch for its way back.
    EXPECT_EQ(Objects(), (std::vector<ObjectRecord*>{a, b}));
    ExpectSound();
    ASSERT_EQ(UndoRestoreObject(ab), 0);
    EXPECT_EQ(Objects(), (std::vector<ObjectRecord*>{a, b, ab}));
    ExpectSound();
}

// ---- steps that fail --------------------------------------------------------------------------

struct FlakyApplier {
    int calls = 0;
    int failAtCall = 0; // 0 never
};
// The apply routine below captures nothing, so the counter it shares with the test lives at
// namespace scope and is reset at the start of the test.
FlakyApplier gFlaky;

TEST_F(UndoTest, AStepThatFailsPartWayLeavesTheSketchAndHistoryAsTheyWere) {
    // Merging onto a path is another module's item; this stand-in fails when told to, so that
    // the items before it in the record have been applied when it fails.
    gFlaky = {};
    UndoItemRoutines flaky;
    flaky.apply = [](int, const UndoItem&, const UndoItem&) {
        ++gFlaky.calls;
        return gFlaky.calls == gFlaky.failAtCall ? 100 : 0;
    };
    ASSERT_TRUE(UndoItemRegister(UndoItemMergeToPath, flaky));

    ObjectRecord* a = Point(0, 0, 0);
    ObjectRecord* b = Point(100, 0, 0);
    ObjectRecord* c = Point(30, 30, 0);
    const Bytes empty = Snapshot();
    ObjectRecord* ab = Make(ProdSegment, {a, b}, 0);
    ObjectRecord* m = Make(ProdMidpoint, {ab}, 0);
    ObjSetHidden(c, ObjHiddenByUser, 0);
    uint8_t* cursor = nullptr;
    // The four items hold two created objects, one hidden object, four bytes for the merge and one
    // selected object: four object slots and 4 bytes. The objects already exist and c is already
    // hidden, so the record is committed without being applied.
    UndoRecord* r = UndoBeginRecord({1, -2, 0, nullptr}, 4, 4 * kUndoObjectBytes + 4, &cursor);
    ASSERT_NE(r, nullptr);
    ObjectRecord* created[2] = {m, ab};
    UndoPutObjectArray(&cursor, 2, created, UndoItemCreated);
    ObjectRecord* hiddenOnes[1] = {c};
    UndoPutObjectArray(&cursor, 1, hiddenOnes, UndoItemHidden);
    UndoPutItemHeader(&cursor, UndoItemMergeToPath, 4);
    std::memset(cursor, 0, 4);
    cursor += 4;
    UndoPutObjectArray(&cursor, 1, hiddenOnes, UndoItemSelection);
    UndoCommitRecord(r, 0);
    const Bytes done = Snapshot();

    for (int undo : {1, 0}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        gFlaky.failAtCall = gFlaky.calls + 1;
        EXPECT_EQ(UndoStep(undo), 100);
        ExpectSound();
        EXPECT_EQ(Snapshot(), undo ? done : empty);
        // The record must stay on the side it was on, or the next attempt would find nothing to
        // step or would apply the wrong record.
        EXPECT_EQ(sketch->undoLast, undo ? r : nullptr);
        EXPECT_EQ(sketch->undoRedo, undo ? nullptr : r);
        // Trying again applies each item once.
        EXPECT_EQ(UndoStep(undo), 0);
        EXPECT_EQ(Selection(), undo ? Sorted({a, b, c}) : Sorted({m, ab}));
        ExpectSound();
        EXPECT_EQ(Snapshot(), undo ? empty : done);
    }
    EXPECT_EQ(gFlaky.calls, 4);
}

TEST_F(UndoTest, ARestoreThatCannotRelinkChangesNothing) {
    ObjectRecord* a = Point(0, 0);
    ObjectRecord* b = Point(100, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    const Bytes built = Snapshot();
    ASSERT_EQ(UndoStep(1), 0);
    const Bytes undone = Snapshot();
    // Fill the pointer-list pool while no allocation can succeed, so that the segment's parent
    // cannot get a child list again.
    PtrListFree(&a->children);
    MemReserveFree();
    MemSetFailureHook([](size_t) { return true; });
    std::vector<PtrList> filler;
    // New lists are taken until the pool has none to give, which happens once the free slots are
    // used up and the failure hook blocks growth. The handle goes back to 0 after each turn
    // because the vector holds the copy; the cap keeps the loop finite if allocation never fails.
    for (PtrList l = 0; filler.size() < 1000000 && PtrListNew(1, 1, &l); l = 0)
        filler.push_back(l);
    const int status = UndoStep(0);
    // Normal memory has to be back before any check runs, since the test framework and Snapshot
    // allocate too. The hook goes first, then the filler lists, and MemInit sets memory up again
    // with the same exit routine after its reserve was given away.
    MemSetFailureHook(nullptr);
    for (PtrList& l : filler)
        PtrListFree(&l);
    MemInit(MemFatalExitRoutine());
    EXPECT_EQ(status, 100);
    EXPECT_FALSE(ObjInList(ab));
    ExpectSound();
    EXPECT_EQ(Snapshot(), undone);
    // The same step succeeds once memory is available, so the failed attempt must have left the
    // record usable as well as the sketch unchanged.
    ASSERT_EQ(UndoStep(0), 0);
    ExpectSound();
    EXPECT_EQ(Snapshot(), built);
}

// ---- record layout ----------------------------------------------------------------------------

TEST_F(UndoTest, ALongNameTextIsCutBeforeTheRecordIsSized) {
    const std::string longName(300, 'n');
    uint8_t* cursor = nullptr;
    UndoRecord* r = UndoBeginRecord({0, -2, 0, longName.c_str()}, 1, kUndoObjectBytes, &cursor);
    ASSERT_NE(r, nullptr);
    ObjectRecord* p = Point(5, 5, 0);
    ObjectRecord* one[1] = {p};
    UndoPutObjectArray(&cursor, 1, one, UndoItemSelection);
    // The cursor ends exactly at the trailer.
    EXPECT_EQ(cursor + 4, reinterpret_cast<uint8_t*>(r) + UndoRecordSize(r));
    EXPECT_EQ(std::strlen(UndoRecordNameText(r)), kUndoMaxNameText);
    UndoCommitRecord(r, 0);
    int type;
    uint32_t length;
    const uint8_t* data;
    const uint8_t* at = UndoNextItem(UndoFirstItem(r), &type, &length, &data);
    EXPECT_EQ(type, UndoItemSelection);
    EXPECT_EQ(UndoItemObject(data, 0), p);
    UndoNextItem(at, &type, &length, &data);
    EXPECT_EQ(type, UndoItemEnd);
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Selection(), Sorted({p}));
}

TEST_F(UndoTest, TheTypeNameCodeComesFromTheSelection) {
    ObjectRecord* a = Point(0, 0, 0);
    ObjectRecord* b = Point(100, 0, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, b}, 0);
    // With -1 as type code the record takes it from the selection. Nothing selected gives 0, one
    // point the singular, two points the plural, and a point with a segment the plural of the
    // nearest type that covers both.
    struct Case {
        std::vector<ObjectRecord*> selected;
        int code;
    } const cases[] = {
        {{}, 0},
        {{a}, 2 * TypePoint - 2},
        {{a, b}, 2 * TypePoint - 1},
        {{a, ab}, 2 * TypeCommonAncestor(TypePoint, TypeSegment) - 1},
    };
    for (const Case& c : cases) {
        SelClear();
        for (ObjectRecord* o : c.selected)
            SelAdd(o);
        uint8_t* cursor = nullptr;
        UndoRecord* r = UndoBeginRecord({2, -1, 0, nullptr}, 0, 0, &cursor);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(UndoRecordTypeNameCode(r), c.code) << c.selected.size();
        UndoCommitRecord(r, 0);
    }
}

// ---- releasing --------------------------------------------------------------------------------

std::vector<std::pair<int, int>> gReleased; // {type, undone}

TEST_F(UndoTest, RecordsLeavingTheHistoryReleaseByTheItemsRules) {
    // The same routine is registered for four item types, but whether it runs depends on the side
    // the record leaves from. Merged points release when a done record goes, a split point when an
    // undone one goes, text in both cases, and a merge onto a path in neither.
    UndoItemRoutines routines;
    routines.release = [](const UndoItem& item, int undone) {
        gReleased.push_back({item.type, undone});
    };
    for (int type :
         {UndoItemMergePoints, UndoItemSplitPoint, UndoItemTextChange, UndoItemMergeToPath})
        ASSERT_TRUE(UndoItemRegister(type, routines));
    // Registration must turn down 0, 32 and these four item types, so that a module cannot replace
    // how they are handled.
    for (int type : {0, int(UndoItemCreated), int(UndoItemMovedObjects), int(UndoItemEnd),
                     int(UndoItemName), 32})
        EXPECT_FALSE(UndoItemRegister(type, routines)) << type;

    // The items carry no data, so the record is made of headers alone and its size is the same
    // each time. The trims below rely on that when they compare freed bytes with one size.
    auto commit = [&] {
        uint8_t* cursor = nullptr;
        UndoRecord* r = UndoBeginRecord({1, -2, 0, nullptr}, 4, 0, &cursor);
        for (int type :
             {UndoItemMergePoints, UndoItemSplitPoint, UndoItemTextChange, UndoItemMergeToPath})
            UndoPutItemHeader(&cursor, type, 0);
        UndoCommitRecord(r, 0);
    };
    using Released = std::vector<std::pair<int, int>>;
    gReleased.clear();
    commit();
    commit();
    ASSERT_EQ(UndoStep(1), 0);
    // A new step drops the undone one: split and text items release, the merge does not.
    commit();
    EXPECT_EQ(gReleased, (Released{{UndoItemSplitPoint, 1}, {UndoItemTextChange, 1}}));
    gReleased.clear();
    // Trimming the oldest done record: the merge and text items release.
    const uint32_t size = UndoRecordSize(sketch->undoLast);
    // One byte is wanted but records go whole, so the result is the full size of the oldest one.
    // Two done records were present at this point: the first commit and the third, the second
    // having been dropped.
    EXPECT_EQ(UndoTrimHistory(sketch, 1), size);
    EXPECT_EQ(gReleased, (Released{{UndoItemMergePoints, 0}, {UndoItemTextChange, 0}}));
    EXPECT_EQ(DoneCount(), 1);
    gReleased.clear();
    ASSERT_EQ(UndoStep(1), 0);
    // Nothing done remains, so the undone record stays.
    EXPECT_EQ(UndoTrimHistory(sketch, 1), 0u);
    EXPECT_EQ(UndoneCount(), 1);
    // A wanted size of 0 means the entire history, undone records included, unlike a positive
    // size, which leaves them alone when there was no done record to begin with.
    EXPECT_EQ(UndoTrimHistory(sketch, 0), size);
    EXPECT_EQ(UndoneCount(), 0);
    EXPECT_EQ(gReleased, (Released{{UndoItemSplitPoint, 1}, {UndoItemTextChange, 1}}));
}

TEST_F(UndoTest, TrimmingWantedBytesTakesUndoneRecordsOnlyWhenDoneOnesRunOut) {
    for (int i = 0; i < 4; ++i)
        Point(i, i);
    ASSERT_EQ(UndoStep(1), 0);
    ASSERT_EQ(UndoStep(1), 0);
    const uint32_t one = UndoRecordSize(sketch->undoLast);
    // All records of single points have the same size.
    EXPECT_EQ(UndoTrimHistory(sketch, one + 1), 2 * one);
    EXPECT_EQ(DoneCount(), 0);
    EXPECT_EQ(UndoneCount(), 2);
    EXPECT_EQ(sketch->undoLast, nullptr);
    // Now no done record remains: undone ones stay.
    EXPECT_EQ(UndoTrimHistory(sketch, one), 0u);
    ASSERT_EQ(UndoStep(0), 0);
    // One record is done and one undone after the redo. The done one does not cover the three
    // sizes wanted, so the undone one follows and the call frees all there is, which is less than
    // it was asked for.
    EXPECT_EQ(UndoTrimHistory(sketch, 3 * one), 2 * one);
    EXPECT_EQ(DoneCount() + UndoneCount(), 0);
    // Trimming a done construction keeps its object, so the first two points and the redone third
    // stay. The fourth existed only in the undone record and went with it.
    EXPECT_EQ(Objects().size(), 3u);
    ExpectSound();
}

// ---- saved position ---------------------------------------------------------------------------

TEST_F(UndoTest, TheSavedPositionDecidesWhetherThePageCountsAsModified) {
    Point(0, 0);
    Point(5, 5);
    StreamHandle h = 0;
    ASSERT_EQ(StreamOpenMemory(0, &h), 0);
    // Writing the page marks the current end of the done steps as the saved position. The page
    // then counts as unmodified exactly while undoLast is that same record.
    ASSERT_EQ(DocWriteSketchEx(h, sketch, false, true, nullptr), 0);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    auto modified = [&] { return sketch->undoLast != sketch->undoSaved; };
    auto groupMarked = [] {
        // Reads one bit of the dirty groups and clears them all, so each call reports only what
        // the step since the previous call has marked. Calling it twice after one step would give
        // false the second time.
        bool marked = (CmdGroupsDirty() >> 4) & 1;
        CmdGroupsClear();
        return marked;
    };
    ASSERT_FALSE(modified());
    CmdGroupsClear();
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_TRUE(modified());
    EXPECT_TRUE(groupMarked());
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_TRUE(modified());
    EXPECT_FALSE(groupMarked()); // neither leaving nor reaching the saved position
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_FALSE(groupMarked());
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_FALSE(modified());
    EXPECT_TRUE(groupMarked());
    ASSERT_EQ(UndoStep(1), 0);
    // A new step drops the saved record: the page stays modified whatever follows.
    Point(9, 9);
    EXPECT_TRUE(modified());
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_TRUE(modified());
    // Trimming the steps before the saved state makes it unreachable as well.
    ASSERT_EQ(UndoStep(0), 0);
    // A null saved position is that of a page saved before its first step. After the trim undoLast
    // is null too, so plain comparison would call the page unmodified although its steps can no
    // longer be undone; the trim therefore has to move undoSaved off null.
    sketch->undoSaved = nullptr;
    UndoTrimHistory(sketch, 0);
    EXPECT_EQ(sketch->undoLast, nullptr);
    EXPECT_TRUE(modified());
}

// ---- menu text --------------------------------------------------------------------------------

TEST_F(UndoTest, MenuTextsNameTheStepTheyWouldApply) {
    // The name holds an action number, a type code, a hidden flag and a text. A type code of -2
    // adds no type name and leaves the space that precedes it; a text takes the place of action,
    // type and flag together, as the last row shows.
    struct Case {
        UndoNameSpec name;
        int menuItem; // 51 undo, 53 redo
        const char* expected;
    };
    const Case cases[] = {
        {{2, 2 * TypePoint - 1, 0, nullptr}, 51, "&Undo Delete Points"},
        {{2, 2 * TypePoint - 2, 0, nullptr}, 51, "&Undo Delete Point"},
        {{9, 2 * TypeSegment - 2, 1, nullptr}, 51, "&Undo Hide Hidden Segment"},
        {{22, -2, 0, nullptr}, 51, "&Undo Translate "},
        {{1, 0, 0, nullptr}, 53, "&Redo Construct Object"},
        {{1, -2, 0, "My Tool"}, 53, "&Redo My Tool "},
        {{1, 2 * TypePoint - 1, 1, "My Tool"}, 51, "&Undo My Tool "},
    };
    for (const Case& c : cases) {
        uint8_t* cursor = nullptr;
        UndoRecord* r = UndoBeginRecord(c.name, 0, 0, &cursor);
        ASSERT_NE(r, nullptr);
        UndoCommitRecord(r, 0);
        // The redo text names the next undone record, so the new record first has to be moved to
        // that side.
        if (c.menuItem == 53) {
            ASSERT_EQ(UndoStep(1), 0);
        }
        char buffer[256];
        // The buffer is first filled with the menu item's template, and UndoMenuText then expands
        // it in place. It must therefore have room for the finished text and not just for the
        // template.
        ASSERT_GT(PortLoadListString(1, c.menuItem, buffer), 0);
        UndoMenuText(buffer, c.menuItem);
        EXPECT_STREQ(buffer, c.expected);
    }
}

// ---- the command ------------------------------------------------------------------------------

uint64_t gNow = 1;
int gPaints = 0;

TEST_F(UndoTest, UndoAllStepsPacedAndPaintedUntilEscapeOrTheEnd) {
    // The clock advances a little on every reading, so that pacing waits on no real time.
    PortSetClockSource([] { return gNow += 5; });
    // The engine's test program has no views: the paints are counted where they would go.
    UpdateSinkStandIn views([](SketchRecord*, const ShortRect&, bool paintNow) {
        if (paintNow) ++gPaints;
    });
    QWidget view;
    for (int i = 0; i < 4; ++i)
        Point(10.0 * i, 0);
    const Bytes full = Snapshot();

    gPaints = 0;
    // Escape pressed during the first step stops the run after it.
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, {}));
    InteractionSetState(ModeToolApplication | ModeMotionRunning);
    const uint64_t start = gNow;
    // Bit 0x200 asks for all steps and bit 1 selects redo, so 0x200 undoes everything and 0x201
    // redoes everything. The command also drops the tool application mode while a running motion
    // stays on.
    EXPECT_EQ(CmdUndoRedo(0x200), 0);
    EXPECT_EQ(InteractionState(), ModeMotionRunning);
    EXPECT_EQ(DoneCount(), 3);
    EXPECT_EQ(gPaints, 1);
    EXPECT_GE(gNow - start, 50u);

    gPaints = 0;
    EXPECT_EQ(CmdUndoRedo(0x200 | 0x100), 0); // other bits are ignored
    EXPECT_EQ(DoneCount(), 0);
    // Three steps were left after the first run was stopped. The first two are each painted; the
    // picture after the last is left to the normal update.
    EXPECT_EQ(gPaints, 2); // the last step leaves nothing to show in between
    EXPECT_EQ(CmdUndoRedo(0x200), kUndoNothingToStep);

    EXPECT_EQ(CmdUndoRedo(1), 0);
    EXPECT_EQ(DoneCount(), 1);
    EXPECT_EQ(CmdUndoRedo(0x201), 0);
    EXPECT_EQ(Snapshot(), full);
}

// Starts at a value that is neither 0 nor 1, so that a hook that was never called cannot be
// mistaken for one that was told to undo.
int gEditorUndo = -1;

TEST_F(UndoTest, WhileTextIsEditedTheEditorUndoesInstead) {
    CoreHooksTable.editorUndo = [](int redo) {
        gEditorUndo = redo;
        return 7;
    };
    Point(0, 0);
    InteractionSetState(ModeTextEditing | ModeToolApplication);
    EXPECT_EQ(CmdUndoRedo(1), 7);
    EXPECT_EQ(gEditorUndo, 1);
    // The editor is told only the direction: the request for all steps reaches it as a plain 0.
    // Its return value comes back as the command's status, and the sketch's own history keeps its
    // one step.
    EXPECT_EQ(CmdUndoRedo(0x200), 7);
    EXPECT_EQ(gEditorUndo, 0);
    EXPECT_EQ(DoneCount(), 1);
    EXPECT_EQ(InteractionState(), ModeTextEditing);
}

// ---- random histories -------------------------------------------------------------------------

// Random actions, undos, redos and trims, checked against the simplest model of a history: the
// list of sketch states it can reach and the position in it.
TEST_F(UndoTest, RandomHistoriesMatchTheirModel) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        SketchRecord* fresh = SketchCreate(0, nullptr);
        SketchSetCurrent(fresh);
        SketchDestroy(sketch);
        sketch = fresh;
        // The generator gives a fixed sequence for a seed, so a failure can be found again from
        // the seed and step shown in the trace.
        std::mt19937 rng(seed);
        // Picks one object among those that pass the test, or null when none does. The caller then
        // marks the turn as not acted, and the model stays as it is.
        auto pick = [&](auto accept) -> ObjectRecord* {
            std::vector<ObjectRecord*> v;
            for (ObjectRecord* o : Objects())
                if (accept(o)) v.push_back(o);
            return v.empty() ? nullptr : v[rng() % v.size()];
        };
        auto isPoint = [](ObjectRecord* o) { return o->kind == KindPoint; };
        auto isFree = [](ObjectRecord* o) { return o->production == ProdIndependent; };
        auto isSegment = [](ObjectRecord* o) { return o->production == ProdSegment; };
        // The state at index at is what the sketch shows now. So at is also the number of done
        // steps, and the states behind it are the undone ones: eight states with at = 5 mean five
        // done and two undone.
        std::vector<Bytes> states{Snapshot()};
        size_t at = 0;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            int op = int(rng() % 20);
            // Draws from 13 to 19 are drawn again among the eight actions. Out of 20 turns about
            // 15 build or change something, 2 undo, 2 redo and 1 trims, so the history grows long
            // enough for trims to matter.
            if (op >= 13) op = int(rng() % 8); // mostly actions, trims now and then
            UndoRecord* last = sketch->undoLast;
            bool acted = true;
            if (op <= 1) {
                Point(double(rng() % 400), double(rng() % 400));
            } else if (op == 2) {
                ObjectRecord* p = pick(isPoint);
                ObjectRecord* q = pick(isPoint);
                if (p && q && p != q)
                    Make(ProdSegment, {p, q});
                else
                    acted = false;
            } else if (op == 3) {
                if (ObjectRecord* s = pick(isSegment))
                    Make(ProdMidpoint, {s});
                else
                    acted = false;
            } else if (op == 4) {
                if (ObjectRecord* o = pick([](ObjectRecord*) { return true; }))
                    EXPECT_EQ(Delete(o), 0);
                else
                    acted = false;
            } else if (op == 5) {
                if (ObjectRecord* o = pick([](ObjectRecord* o) { return o->hidden == ObjShown; }))
                    HideShow({o}, UndoItemHidden);
                else
                    acted = false;
            } else if (op == 6) {
                if (ObjectRecord* o = pick([](ObjectRecord* o) { return o->hidden != ObjShown; }))
                    HideShow({o}, UndoItemShown);
                else
                    acted = false;
            } else if (op == 7) {
                ObjectRecord* p = pick(isFree);
                ObjectRecord* q = pick(isFree);
                // The remainder is turned into an int before 20 is taken off, because the
                // generator's type is unsigned and would wrap. Offsets run from -20 to 20, and a
                // second point joins the drag only when it differs from the first.
                if (p)
                    Drag(q && q != p ? std::vector<ObjectRecord*>{p, q}
                                     : std::vector<ObjectRecord*>{p},
                         double(int(rng() % 41) - 20), double(int(rng() % 41) - 20));
                else
                    acted = false;
            } else if (op == 8 || op == 9) {
                const int status = UndoStep(1);
                if (at == 0) {
                    EXPECT_EQ(status, kUndoNothingToStep);
                } else {
                    ASSERT_EQ(status, 0);
                    --at;
                }
                acted = false;
            } else if (op == 10 || op == 11) {
                const int status = UndoStep(0);
                if (at + 1 == states.size()) {
                    EXPECT_EQ(status, kUndoNothingToStep);
                } else {
                    ASSERT_EQ(status, 0);
                    ++at;
                }
                acted = false;
            } else if (op == 12) {
                const uint32_t wanted = rng() % 8 == 0 ? 0 : uint32_t(rng() % 600);
                const size_t done = at, undone = states.size() - 1 - at;
                const uint32_t freed = UndoTrimHistory(sketch, wanted);
                const size_t d = size_t(DoneCount()), u = size_t(UndoneCount());
                ASSERT_LE(d, done);
                ASSERT_LE(u, undone);
                if (wanted == 0) {
                    EXPECT_EQ(d + u, 0u);
                } else {
                    // Oldest done steps go first; undone ones only once no done step is left.
                    EXPECT_TRUE(freed >= wanted || d == 0);
                    if (u < undone) {
                        EXPECT_EQ(d, 0u);
                    }
                    if (done == 0) {
                        EXPECT_EQ(u, undone);
                    }
                }
                // Each done step lost takes the oldest state with it, and each undone step lost
                // takes one from the end. With eight states and at = 5, trimming to three done
                // steps removes two states, leaving six, with at = 3 and still two undone.
                states.erase(states.begin(), states.begin() + long(done - d));
                states.resize(states.size() - (undone - u));
                at = d;
                acted = false;
            } else {
                acted = false;
            }
            if (acted && sketch->undoLast != last) {
                // A new step drops the undone ones, so the states after the current one go before
                // the new one is added. The comparison with the earlier undoLast keeps the model
                // unchanged if an action recorded no step.
                states.resize(at + 1);
                states.push_back(Snapshot());
                ++at;
            }
            // A broken link would make the following snapshot meaningless, so the run stops here
            // instead of carrying on. Snapshot also clears the selection, so the next action
            // records no selection of its own.
            ASSERT_NO_FATAL_FAILURE(ExpectSound());
            ASSERT_EQ(size_t(DoneCount()), at);
            ASSERT_EQ(size_t(UndoneCount()), states.size() - 1 - at);
            ASSERT_EQ(Snapshot(), states[at]);
        }
    }
}

// A point on a path is written to no stream yet, so the exchange is checked on the object.
TEST_F(UndoTest, AMoveAlongAPathExchangesTheParameterBlockWithTheState) {
    ObjectRecord* a = Point(0, 0, 0);
    ObjectRecord* b = Point(100, 0, 0);
    ObjectRecord* ab = Make(ProdSegment, {a, b}, 0);
    ObjectRecord* p = Make(ProdPointOnPath, {ab}, 0);
    PointSetPosition(p, 20, 0, 1, nullptr, 0);
    ObjectRecord* c = Point(50, 80, 0);
    ObjectRecord* pc = Make(ProdSegment, {p, c}, 0);
    auto block = [&] {
        int bytes = 0;
        const auto* at = static_cast<const uint8_t*>(ObjParamBytes(p, &bytes));
        return Bytes(at, at + bytes);
    };
    const Bytes blockBefore = block();
    ASSERT_FALSE(blockBefore.empty());
    const GeomPoint before = PointPosition(p);
    const LineRecord lineBefore = StraightDataOf(pc)->line;

    ObjectRecord* moved[1] = {p};
    // Three items: the moved object with its state, then the parameter block, which is one object
    // slot followed by the raw bytes of the block. Block and state must both be taken before the
    // point moves from 20 to 80.
    const uint32_t bytes = kUndoObjectBytes + UndoMovedStatesBytes(moved, 1) + kUndoObjectBytes +
                           uint32_t(blockBefore.size());
    uint8_t* cursor = nullptr;
    UndoRecord* r = UndoBeginRecord({22, -2, 0, nullptr}, 3, bytes, &cursor);
    ASSERT_NE(r, nullptr);
    UndoPutObjectArray(&cursor, 1, moved, UndoItemMovedObjects);
    UndoPutMovedStates(&cursor, moved, 1);
    UndoPutItemHeader(&cursor, UndoItemParamBlock, kUndoObjectBytes + uint32_t(blockBefore.size()));
    std::memcpy(cursor, &p, sizeof p);
    std::memcpy(cursor + kUndoObjectBytes, blockBefore.data(), blockBefore.size());
    cursor += kUndoObjectBytes + blockBefore.size();
    PointSetPosition(p, 80, 0, 1, nullptr, 0);
    // ObjRecomputeDependants follows the chain to its starting objects, so the link is ended here
    // to make p the only one.
    p->chain = nullptr;
    ObjRecomputeDependants(p);
    UndoCommitRecord(r, 0);
    const Bytes blockAfter = block();
    ASSERT_NE(blockAfter, blockBefore);
    const LineRecord lineAfter = StraightDataOf(pc)->line;
    // Shows that the segment to c really moved. Without this, the byte comparisons in the loop
    // would hold even if undo left the dependant alone.
    ASSERT_NE(std::memcmp(&lineAfter, &lineBefore, sizeof lineAfter), 0);

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(UndoStep(1), 0);
        EXPECT_EQ(block(), blockBefore);
        EXPECT_EQ(PointPosition(p).x, before.x);
        // The dependant followed.
        EXPECT_EQ(std::memcmp(&StraightDataOf(pc)->line, &lineBefore, sizeof lineBefore), 0);
        ASSERT_EQ(UndoStep(0), 0);
        EXPECT_EQ(block(), blockAfter);
        EXPECT_EQ(std::memcmp(&StraightDataOf(pc)->line, &lineAfter, sizeof lineAfter), 0);
    }
}

TEST_F(UndoTest, AParameterBlockItemExchangesItsWordsWithTheBlock) {
    PtrList params = 0;
    // The list serves as raw storage here: two pointers of 8 bytes give room for the four 32-bit
    // words copied in below.
    ASSERT_EQ(PtrListNew(2, 2, &params), 1);
    const uint32_t now[4] = {1, 2, 3, 4};
    std::memcpy(PtrListItems(params), now, sizeof now);
    int16_t code;
    ObjectRecord* q = ObjCreate(ProdIndependent, nullptr, 0, params, 1, 0, &code);
    ASSERT_NE(q, nullptr);
    // Three saved words: the fourth word of the block is not part of the exchange.
    const uint32_t saved[3] = {7, 8, 9};
    uint8_t* cursor = nullptr;
    UndoRecord* r = UndoBeginRecord({22, -2, 0, nullptr}, 3, kUndoObjectBytes + 12, &cursor);
    ASSERT_NE(r, nullptr);
    // The first two items are empty, an array of no objects and states of no bytes, so the
    // exchange of the block is the only effect this record can have.
    UndoPutObjectArray(&cursor, 0, nullptr, UndoItemMovedObjects);
    UndoPutItemHeader(&cursor, UndoItemMovedStates, 0);
    UndoPutItemHeader(&cursor, UndoItemParamBlock, kUndoObjectBytes + 12);
    std::memcpy(cursor, &q, sizeof q);
    std::memcpy(cursor + kUndoObjectBytes, saved, sizeof saved);
    UndoCommitRecord(r, 0);
    auto words = [&] {
        std::vector<uint32_t> v(4);
        std::memcpy(v.data(), PtrListItems(q->params), 16);
        return v;
    };
    // Undo puts 7, 8, 9 into the block and 1, 2, 3 into the record, and redo swaps them back. The
    // third step shows that the record took the saved words up again.
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(words(), (std::vector<uint32_t>{7, 8, 9, 4}));
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(words(), (std::vector<uint32_t>{1, 2, 3, 4}));
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(words(), (std::vector<uint32_t>{7, 8, 9, 4}));
}

TEST_F(UndoTest, DeletingALongChainOfDependantsNeedsNoDeepStack) {
    ObjectRecord* root = Point(0, 0, 0);
    ObjectRecord* end = Point(20000, 10000, 0);
    ObjectRecord* from = root;
    // Each turn hangs a segment and its midpoint on the previous midpoint, so 40,001 objects leave
    // with the root. All 20,000 segments also end at the other point, which stays and has to lose
    // every one of these links.
    for (int i = 0; i < 20000; ++i)
        from = Make(ProdMidpoint, {Make(ProdSegment, {from, end}, 0)}, 0);
    const Bytes before = Snapshot();
    ASSERT_EQ(Delete(root), 0);
    EXPECT_EQ(Objects(), std::vector<ObjectRecord*>{end});
    ASSERT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(UndoStep(0), 0);
    EXPECT_EQ(Objects().size(), 1u);
}

} // namespace
