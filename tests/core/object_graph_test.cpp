/*
 * Builds small geometric sketches and checks how their objects are reused, linked, recomputed,
 * hidden, undone, placed and destroyed. A test makes parents first through FreePoint and Make, or
 * calls ObjCreate and ObjConstruct when it needs their full arguments, then acts on the sketch and
 * reads back the object list, child lists, layer rings, compute log and undo records. Chains of
 * dependants are also compared with ExpectedChain, a plain walk of the object list that serves as
 * the reference. State that outlives a sketch, such as the allocation failure hook with
 * gFailSmall, SamplingLevel and the default line style, is set and put back by hand inside the
 * test that changes it. Tests that shuffle the object list must restore parents-first order before
 * they end.
 */
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/stream_field.h"
#include "engine/core/undo.h"
#include "engine/objects/construction_order.h"
#include "platform/qt/port_sketch.h"
#include "tests/core/graph_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace graphtest;

namespace {

// Carries two doubles in a pointer list, the form in which ObjCreate takes numeric parameters.
// Each double is copied bytewise into one slot, so a slot must be as wide as a double: with 8-byte
// pointers, a fills bytes 0 to 7 and b bytes 8 to 15.
PtrList Reals(double a, double b) {
    PtrList l = 0;
    EXPECT_EQ(PtrListNew(2, 2, &l), 1);
    std::memcpy(PtrListItems(l), &a, sizeof a);
    std::memcpy(PtrListItems(l) + 1, &b, sizeof b);
    return l;
}

// Two segments from A, the midpoint of the second already made and hidden by the user: a batch
// of midpoints makes the first one and takes over the second.
struct BatchScene {
    // s1 has no midpoint yet; old is the midpoint of s2.
    ObjectRecord *s1, *s2, *old;
};

// Fixture that adds ready-made scenes and readers of the undo history to GraphTest. The scenes
// hand out plain pointers to objects that live in the sketch.
class ObjectGraphTest : public GraphTest {
protected:
    void SetUp() override { GraphTest::SetUp(); }

    // Leaves hiddenCount at 1 and no undo record, because the last argument 0 of ObjSetHidden asks
    // for none. The batch tests rely on both as their starting state.
    BatchScene MakeBatchScene() {
        ObjectRecord* a = FreePoint(0, 0, "A");
        ObjectRecord* b = FreePoint(100, 0, "B");
        ObjectRecord* c = FreePoint(0, 100, "C");
        BatchScene scene{};
        scene.s1 = Make(ProdSegment, {a, b}, nullptr, "s1");
        scene.s2 = Make(ProdSegment, {a, c}, nullptr, "s2");
        scene.old = Make(ProdMidpoint, {scene.s2}, nullptr, "M2");
        ObjSetHidden(scene.old, ObjHiddenByUser, 0);
        return scene;
    }

    // Puts the list back in the order the objects were made: the sketch's destruction takes the
    // last first, and a parent must not go before its children.
    static void InConstructionOrder(const std::vector<ObjectRecord*>& made) {
        // Each object is taken out and appended at the end, so after the loop the list has the
        // order of the vector. The vector must name every object in the list, parents first: one
        // left out would end up ahead of all the others.
        for (ObjectRecord* o : made) {
            ObjRemoveFromList(o);
            ObjAddToDocument(o, ObjNoLink());
        }
    }

    // A, B, AB, its midpoint M, C, MC and its midpoint N, in that order.
    struct MidpointScene {
        ObjectRecord *a, *b, *ab, *m, *c, *mc, *n;
    };
    // M lies at (50, 0) and N at (25, 100). Moving A therefore reaches N through the four steps
    // AB, M, MC and N, while B and C stay put.
    MidpointScene MakeMidpointScene() {
        MidpointScene k{};
        k.a = FreePoint(0, 0, "A");
        k.b = FreePoint(100, 0, "B");
        k.ab = Make(ProdSegment, {k.a, k.b}, nullptr, "AB");
        k.m = Make(ProdMidpoint, {k.ab}, nullptr, "M");
        k.c = FreePoint(0, 200, "C");
        k.mc = Make(ProdSegment, {k.m, k.c}, nullptr, "MC");
        k.n = Make(ProdMidpoint, {k.mc}, nullptr, "N");
        return k;
    }

    // Counts backwards from the newest record until a record has no predecessor; an empty history
    // gives 0.
    int UndoRecordCount() const {
        int n = 0;
        for (UndoRecord* r = sketch->undoLast; r; r = PrevOf(r))
            ++n;
        return n;
    }
    // Reads the link to the previous record straight from its bytes, at offset 8 plus one pointer
    // (16 with 8-byte pointers). A change in the layout of UndoRecord must be followed here, or
    // the count walks through wrong addresses.
    static UndoRecord* PrevOf(UndoRecord* r) {
        UndoRecord* prev;
        std::memcpy(&prev, reinterpret_cast<uint8_t*>(r) + 8 + sizeof(void*), sizeof prev);
        return prev;
    }
    // Item types of the newest record, in stored order.
    std::vector<int> LastRecordItems() const {
        std::vector<int> types;
        const uint8_t* item = UndoFirstItem(sketch->undoLast);
        int type;
        uint32_t length;
        const uint8_t* data;
        // UndoNextItem fills type before it is compared, so the order of the two conditions
        // matters. The walk ends at a null item or at the end marker, which is not added to the
        // result.
        while ((item = UndoNextItem(item, &type, &length, &data)) && type != UndoItemEnd)
            types.push_back(type);
        return types;
    }
};

// Asks for objects that the sketch already holds and expects the old pointer, an unchanged list
// length and a code that tells how the match was found. The last case shows the limit: the same
// two points under another production give a new object.
TEST_F(ObjectGraphTest, ReuseGivesExistingObjectsWithTheirResultCodes) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* c = FreePoint(0, 100, "C");
    int16_t code;
    ObjectRecord* ab = Make(ProdSegment, {a, b}, &code, "AB");
    EXPECT_EQ(code, ObjResultNew);

    struct Case {
        const char* what;
        int production;
        std::vector<ObjectRecord*> parents;
        ObjectRecord* expected; // nullptr: a new object
        int16_t code;
    };
    ObjectRecord* bc = Make(ProdSegment, {b, c}, &code, "BC");
    ObjectRecord* m = Make(ProdMidpoint, {ab}, &code, "M");
    ObjectRecord* d = FreePoint(200, 200, "D");
    ObjectRecord* e = FreePoint(300, 100, "E");
    ObjectRecord* de = Make(ProdSegment, {d, e}, &code, "DE");
    // AB lies on y = 0 while DE runs between y = 200 and y = 100, so the two segments do not meet.
    // X is made all the same and is later found again by its production and parents.
    ObjectRecord* x = Make(ProdIntersectStraights, {ab, de}, &code, "X");
    EXPECT_EQ(code, ObjResultNew);
    const Case cases[] = {
        {"same segment again", ProdSegment, {a, b}, ab, ObjResultExisting},
        {"segment with reversed ends (class 4)", ProdSegment, {b, a}, ab, ObjResultReversed},
        {"midpoint of the same segment", ProdMidpoint, {ab}, m, ObjResultExisting},
        {"intersection of segments sharing an end",
         ProdIntersectStraights,
         {ab, bc},
         b,
         ObjResultExisting},
        {"intersection with reversed order keeps code 1 (class 5)",
         ProdIntersectStraights,
         {bc, ab},
         b,
         ObjResultExisting},
        {"existing intersection, same order",
         ProdIntersectStraights,
         {ab, de},
         x,
         ObjResultExisting},
        {"existing intersection, reversed order, is still code 1 (class 5)",
         ProdIntersectStraights,
         {de, ab},
         x,
         ObjResultExisting},
        {"ray from B through A is not the segment", ProdRay, {b, a}, nullptr, ObjResultNew},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Measured anew for each case, since a case that makes a new object lengthens the list for
        // the cases after it.
        size_t before = ObjectList().size();
        PtrList parents = 0;
        PtrListNew(static_cast<int>(k.parents.size()), static_cast<int>(k.parents.size()),
                   &parents);
        for (size_t i = 0; i < k.parents.size(); ++i)
            PtrListItems(parents)[i] = k.parents[i];
        ObjectRecord* got = ObjCreate(k.production, nullptr, parents, 0, 1, 0, &code);
        EXPECT_EQ(code, k.code);
        if (k.expected) {
            EXPECT_EQ(got, k.expected);
            EXPECT_EQ(ObjectList().size(), before);
        } else {
            EXPECT_NE(got, nullptr);
            EXPECT_EQ(ObjectList().size(), before + 1);
        }
    }
}

// Reuse must not hand back an invisible object: a match that was hidden is shown, leaves the
// hidden count, and has ObjResultShownBit added to its result code.
TEST_F(ObjectGraphTest, HiddenEqualObjectIsShownWhenReused) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(50, 0, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "AB");
    ObjSetHidden(ab, ObjHiddenByUser, 0);
    EXPECT_EQ(sketch->hiddenCount, 1);
    int16_t code;
    EXPECT_EQ(Make(ProdSegment, {a, b}, &code), ab);
    EXPECT_EQ(code, ObjResultExisting | ObjResultShownBit);
    EXPECT_EQ(ab->hidden, ObjShown);
    EXPECT_EQ(sketch->hiddenCount, 0);
    // Hidden once more so that the reversed parent order is tried on a hidden object too; the
    // shown bit then joins ObjResultReversed instead of ObjResultExisting.
    ObjSetHidden(ab, ObjHiddenByUser, 0);
    EXPECT_EQ(Make(ProdSegment, {b, a}, &code), ab);
    EXPECT_EQ(code, ObjResultReversed | ObjResultShownBit);
}

// Transformations that add up to the identity return the original point instead of a copy lying on
// top of it.
TEST_F(ObjectGraphTest, WholeTurnsOfRotationAndDoubleReflectionGiveThePreImage) {
    ObjectRecord* p = FreePoint(10, 0, "P");
    ObjectRecord* o = FreePoint(0, 0, "O");
    // A third of a turn, 120 degrees: the images of P stand at 120 and 240 degrees, and the third
    // rotation comes to 360, which is P itself.
    double turn = 2 * 3.14159265358979323846 / 3;
    int16_t code;
    auto rotate = [&](ObjectRecord* what) {
        // The angle is passed as its sine and cosine, in that order; the whole turn further down
        // is therefore 0 and 1.
        return ObjCreate(ProdRotateFixed, nullptr, List({what, o}),
                         Reals(std::sin(turn), std::cos(turn)), 1, 0, &code);
    };
    ObjectRecord* r1 = rotate(p);
    EXPECT_EQ(code, ObjResultNew);
    EXPECT_EQ(r1->kind, KindPoint);
    EXPECT_EQ(r1->type, TypePoint);
    ObjectRecord* r2 = rotate(r1);
    EXPECT_EQ(code, ObjResultNew);
    EXPECT_NE(r2, r1);
    EXPECT_EQ(rotate(r2), p);
    EXPECT_EQ(code, ObjResultExisting);
    // A single full turn is the pre-image at once.
    EXPECT_EQ(ObjCreate(ProdRotateFixed, nullptr, List({p, o}), Reals(0.0, 1.0), 1, 0, &code), p);

    ObjectRecord* q = FreePoint(0, 50, "Q");
    ObjectRecord* mirror = Make(ProdSegment, {o, q}, nullptr, "OQ");
    // The mirror OQ lies on the y axis, so P at (10, 0) goes to (-10, 0). Reflecting that image in
    // the same mirror must find P again.
    ObjectRecord* image = ObjCreate(ProdReflect, nullptr, List({p, mirror}), 0, 1, 0, &code);
    EXPECT_EQ(code, ObjResultNew);
    EXPECT_EQ(ObjCreate(ProdReflect, nullptr, List({image, mirror}), 0, 1, 0, &code), p);
    EXPECT_EQ(code, ObjResultExisting);
}

// BD hangs on B and D but not on A, and stands in the list among A's dependants, so it shows that
// unrelated objects are passed over.
TEST_F(ObjectGraphTest, DependantsRecomputeInConstructionOrderAfterAParentMoves) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* d = FreePoint(300, 300, "D");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "AB");
    ObjectRecord* m = Make(ProdMidpoint, {ab}, nullptr, "M");
    ObjectRecord* c = FreePoint(0, 200, "C");
    ObjectRecord* mc = Make(ProdSegment, {m, c}, nullptr, "MC");
    ObjectRecord* bd = Make(ProdSegment, {b, d}, nullptr, "BD");
    ObjectRecord* n = Make(ProdMidpoint, {mc}, nullptr, "N");
    (void)bd;

    Move(a, 40, 20);
    ObjectRecord* head = a;
    // The chain that goes in must end in null. With a single start it is just A, and the returned
    // count of 5 includes A itself.
    a->chain = nullptr;
    EXPECT_EQ(ObjCollectDependants(&head, 1), 5);
    std::vector<ObjectRecord*> chain;
    for (ObjectRecord* o = head; o; o = o->chain)
        chain.push_back(o);
    EXPECT_EQ(chain, (std::vector<ObjectRecord*>{a, ab, m, mc, n}));

    ComputeLog().clear();
    ObjRecomputeChain(head, 1, nullptr);
    // Parents come before their children in the log. Were N computed before MC, it would be placed
    // from the old position of M.
    EXPECT_EQ(ComputeLog(), chain);
    // AB now runs from (40, 20) to (100, 0), which puts M at (70, 10). N is halfway from there to
    // C at (0, 200), that is (35, 105).
    EXPECT_DOUBLE_EQ(Pt(m).x, 70);
    EXPECT_DOUBLE_EQ(Pt(m).y, 10);
    EXPECT_DOUBLE_EQ(Pt(n).x, 35);
    EXPECT_DOUBLE_EQ(Pt(n).y, 105);

    // Several start objects: the chain is rebuilt over the whole list, in list order.
    d->chain = nullptr;
    // The starts are linked as C, D but come back as D, C, because the result follows the object
    // list and D was made first.
    c->chain = d;
    head = c;
    EXPECT_EQ(ObjCollectDependants(&head, 0), 5);
    chain.clear();
    for (ObjectRecord* o = head; o; o = o->chain)
        chain.push_back(o);
    EXPECT_EQ(chain, (std::vector<ObjectRecord*>{d, c, mc, bd, n}));
}

// Existence travels down the chain: a segment whose ends coincide does not exist, and neither does
// what is built on it. When the ends part again, both come back in one recompute.
TEST_F(ObjectGraphTest, ExistencePropagatesToChildrenAndBack) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "AB");
    ObjectRecord* m = Make(ProdMidpoint, {ab}, nullptr, "M");
    ASSERT_TRUE(ab->exists && m->exists);
    // Copied before the move, so that the kept geometry can be compared byte for byte.
    const ShortRect oldBounds = m->bounds;

    // B now lies on A, which leaves AB without length.
    Move(b, 0, 0);
    ObjectRecord* head = b;
    b->chain = nullptr;
    ObjCollectDependants(&head, 1);
    ComputeLog().clear();
    ObjRecomputeChain(head, 1, nullptr);
    EXPECT_EQ(ab->exists, 0);
    EXPECT_EQ(m->exists, 0);
    // The midpoint's compute routine was not run and it kept its geometry.
    EXPECT_EQ(ComputeLog(), (std::vector<ObjectRecord*>{b, ab}));
    EXPECT_EQ(std::memcmp(&m->bounds, &oldBounds, sizeof oldBounds), 0);
    EXPECT_DOUBLE_EQ(Pt(m).x, 50);

    // With B at x = 60 the midpoint must be computed afresh at 30, and not come back at its old
    // 50.
    Move(b, 60, 0);
    head = b;
    b->chain = nullptr;
    ObjCollectDependants(&head, 1);
    ObjRecomputeChain(head, 1, nullptr);
    EXPECT_EQ(ab->exists, 1);
    EXPECT_EQ(m->exists, 1);
    EXPECT_DOUBLE_EQ(Pt(m).x, 30);
}

// What the collected chain must hold, as the definition states it: walking the object list
// (after a single start, or all of it for a chain of starts), an object joins when it is a start
// or has a parent that joined before it.
std::vector<ObjectRecord*> ExpectedChain(const SketchRecord* sketch,
                                         const std::vector<ObjectRecord*>& starts, bool single) {
    // joined decides who pulls in children, chain is what is returned. The two differ for a start
    // outside the list when several are given: it counts as joined from the beginning, so its
    // children come in, but the walk never meets it and it is missing from the chain.
    std::vector<ObjectRecord*> joined = single ? std::vector<ObjectRecord*>{starts[0]} : starts;
    std::vector<ObjectRecord*> chain;
    if (single) chain.push_back(starts[0]);
    // Outside the list there is no position to walk on from, so the chain is the start alone.
    if (single && !ObjInList(starts[0])) return chain;
    auto in = [&](const ObjectRecord* o) {
        return std::find(joined.begin(), joined.end(), o) != joined.end();
    };
    for (ObjectRecord* o = single ? starts[0]->next : sketch->firstObject; o; o = o->next) {
        int n = 0;
        ObjectRecord* const* parents = ObjParents(o, &n);
        // One pass is enough and is also the rule: a child that stands before its parent is looked
        // at before the parent has joined, and is left out for good.
        if (!in(o) && std::none_of(parents, parents + n, in)) continue;
        joined.push_back(o);
        chain.push_back(o);
    }
    return chain;
}

// Runs the engine's collection on the given starts and returns the chain as a vector, checking the
// returned count against its length. The starts must be at least one and all different, since an
// object has a single chain link: with the same one twice, the second write would cut off the
// starts between.
std::vector<ObjectRecord*> Collected(const std::vector<ObjectRecord*>& starts, bool single) {
    for (size_t i = 0; i < starts.size(); ++i)
        starts[i]->chain = i + 1 < starts.size() ? starts[i + 1] : nullptr;
    // Passed by address because collection may put another object at the head, as when a later
    // start stands earlier in the list.
    ObjectRecord* head = starts[0];
    const int count = ObjCollectDependants(&head, single ? 1 : 0);
    std::vector<ObjectRecord*> chain;
    for (ObjectRecord* o = head; o; o = o->chain)
        chain.push_back(o);
    EXPECT_EQ(count, int(chain.size()));
    return chain;
}

// Objects out of their construction order (put back by undo, moved after a parent), hidden,
// not existing, or sharing parents: the chain holds what the walk of the list gives.
TEST_F(ObjectGraphTest, CollectedChainsFollowTheObjectListWhereverObjectsStand) {
    // The list begins as A, B, AB, M, C, MC, N, NC, AM, and the expected chains below follow from
    // it step by step.
    auto [a, b, ab, m, c, mc, n] = MakeMidpointScene();
    ObjectRecord* nc = Make(ProdSegment, {n, c}, nullptr, "NC");
    ObjectRecord* am = Make(ProdSegment, {a, m}, nullptr, "AM"); // both parents join
    using V = std::vector<ObjectRecord*>;
    // A null second argument puts the object at the front of the list; ObjNoLink, used further
    // down, puts it at the end.
    auto moveAfter = [](ObjectRecord* o, ObjectRecord* after) {
        ObjRemoveFromList(o);
        ObjAddToDocument(o, after);
    };
    struct Case {
        const char* what;
        // Changes the sketch for this case and for those after it, because nothing is put back in
        // between. Adding or reordering cases therefore changes the lists that the later ones
        // start from.
        std::function<void()> arrange;
        V starts;
        bool single;
        V chain;
    } cases[] = {
        {"from the first", [] {}, {a}, true, {a, ab, m, mc, n, nc, am}},
        {"from the middle", [] {}, {m}, true, {m, mc, n, nc, am}},
        {"hidden and not existing still join",
         [&] {
             ObjSetHidden(mc, ObjHiddenByUser, 0);
             ab->exists = 0;
             m->exists = 0;
         },
         {a},
         true,
         {a, ab, m, mc, n, nc, am}},
        // MC before C: it does not join, and N, reached only through it, neither.
        {"a child before the start", [&] { moveAfter(mc, m); }, {c}, true, {c, nc}},
        {"a chain of starts over the whole list", [] {}, {c, m}, false, {m, mc, c, n, nc, am}},
        // N before its parent MC: the walk meets it first and leaves it out.
        {"a child before its parent", [&] { moveAfter(n, ab); }, {a}, true, {a, ab, m, mc, am}},
        {"put in at the front", [&] { moveAfter(am, nullptr); }, {a}, true, {a, ab, m, mc}},
        {"a start out of the list", [&] { ObjRemoveFromList(mc); }, {mc}, true, {mc}},
        // Its child N still joins through it.
        {"a start out of the list in a chain", [] {}, {mc, ab}, false, {ab, n, m, nc}},
        {"back at the end", [&] { ObjAddToDocument(mc, ObjNoLink()); }, {c}, true, {c, nc, mc}},
        {"moved after its last parent",
         [&] {
             // By now the list is AM, A, B, AB, N, M, C, NC, MC. AM goes in behind M, the later of
             // its parents, so a chain from A meets it between M and MC.
             SketchRenumberObjects();
             EXPECT_TRUE(SketchMoveAfterLastParent(am));
         },
         {a},
         true,
         {a, ab, m, am, mc}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.arrange();
        // The engine and the reference walk are each held against the written-out chain, so an
        // error they had in common would still be seen.
        EXPECT_EQ(Collected(k.starts, k.single), k.chain);
        EXPECT_EQ(ExpectedChain(sketch, k.starts, k.single), k.chain);
    }
    // AM, MC and N have been moved about, so the list is made parents-first again before the
    // sketch is destroyed.
    InConstructionOrder({a, b, ab, m, c, mc, n, nc, am});
}

// Random sketches reordered, hidden and taken out at random: every start, alone and with
// others, gives the chain the walk of the list gives.
TEST_F(ObjectGraphTest, CollectedChainsMatchTheWalkOfTheListInRandomSketches) {
    // A fixed seed repeats the same sketches from run to run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(54);
    std::vector<ObjectRecord*> made; // every object, parents first
    // Remembers an object the first time it is seen and passes it through. Make may return an
    // object that already exists, or null, and neither may be added to made.
    auto note = [&](ObjectRecord* o) {
        if (o && std::find(made.begin(), made.end(), o) == made.end()) made.push_back(o);
        return o;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<ObjectRecord*> points, segments, all, out;
        auto pick = [&](const std::vector<ObjectRecord*>& from) {
            // The vector must not be empty, as the upper bound is its size less one.
            return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
        };
        // The vectors are new each round, but the objects of earlier rounds stay in the sketch, so
        // the list to be walked keeps growing.
        for (int i = 0; i < 3; ++i)
            points.push_back(note(FreePoint(i * 37, i * 11)));
        all = points;
        for (int i = 0; i < 40; ++i) {
            ObjectRecord* o = nullptr;
            // Two times out of three a segment is tried; a midpoint needs a segment to stand on,
            // so without one the choice is always a segment.
            if (random() % 3 || segments.empty()) {
                ObjectRecord* p = pick(points);
                ObjectRecord* q = pick(points);
                // A segment needs two different ends. The rest of this step, with its moves and
                // hiding, is skipped as well.
                if (p == q) continue;
                o = note(Make(ProdSegment, {p, q}));
                if (o) segments.push_back(o);
            } else {
                o = note(Make(ProdMidpoint, {pick(segments)}));
                if (o) points.push_back(o);
            }
            // A pair of points picked again gives the segment already made, which must not be
            // listed twice.
            if (o && std::find(all.begin(), all.end(), o) == all.end()) all.push_back(o);
            // These extra points can become parents, but they are not added to all, so they are
            // never moved, hidden or used as starts themselves.
            if (random() % 4 == 0)
                points.push_back(note(FreePoint(random() % 300, random() % 300)));
            if (random() % 4 == 0 && all.size() > 4) {
                ObjectRecord* moved = pick(all);
                ObjectRecord* after = pick(all);
                // Any object can go behind any other, even ahead of its own parents or after its
                // children; that is how the orders arise where a walk leaves children out. One
                // move in five goes to the front.
                if (moved != after && ObjInList(moved) && ObjInList(after)) {
                    ObjRemoveFromList(moved);
                    ObjAddToDocument(moved, random() % 5 ? after : nullptr);
                }
            }
            if (random() % 6 == 0) ObjSetHidden(pick(all), ObjHiddenByUser, 0);
        }
        // Takes out up to two objects, so that starts outside the list occur too. If the same one
        // is picked again it is found outside and skipped, which keeps it from being put back
        // twice.
        for (int i = 0; i < 2; ++i) {
            ObjectRecord* o = pick(all);
            if (!ObjInList(o)) continue;
            ObjRemoveFromList(o);
            out.push_back(o);
        }
        for (ObjectRecord* start : all) {
            EXPECT_EQ(Collected({start}, true), ExpectedChain(sketch, {start}, true));
            const std::vector<ObjectRecord*> starts{start, pick(all), pick(all)};
            // Collected links the starts through their chain fields and needs them all different.
            if (starts[1] == start || starts[2] == start || starts[1] == starts[2]) continue;
            EXPECT_EQ(Collected(starts, false), ExpectedChain(sketch, starts, false));
        }
        // Back in, for the next rounds to build on.
        for (ObjectRecord* o : out)
            ObjAddToDocument(o, ObjNoLink());
    }
    // The vector made was filled as objects came into being, so it is parents-first whatever the
    // shuffling did.
    InConstructionOrder(made);
}

// A chain recomputed at once leaves the area to repaint that recomputing each object on its own
// leaves: old and new bounds and labels of the shown objects that exist.
TEST_F(ObjectGraphTest, RecomputedChainsInvalidateWhatRecomputingEachWould) {
    // Both ways of recomputing start from the same geometry and make the same move, and the areas
    // they leave in invalidRect must be equal.
    auto [a, b, ab, m, c, mc, n] = MakeMidpointScene();
    // N's label, below it, reaches past every other part of the area.
    LabelShow(n, 1, nullptr, 0);
    LabelShow(ab, 1, nullptr, 0);
    ObjSetHidden(mc, ObjHiddenByUser, 0);
    // Returns the area that moving A from one place to another leaves to repaint. The first
    // recompute brings the dependants to the starting place, so that a run does not depend on the
    // run before it.
    auto area = [&](double fromX, double fromY, double toX, double toY, bool each) {
        Move(a, fromX, fromY);
        ObjectRecord* head = a;
        a->chain = nullptr;
        ObjCollectDependants(&head, 1);
        ObjRecomputeChain(head, 1, nullptr);
        Move(a, toX, toY);
        // Emptied last before the measured step, or the area of the preparing recompute would be
        // counted too.
        sketch->invalidRect = kShortRectEmpty;
        if (each) {
            // The chain collected for the first move serves again, since it depends on the list
            // and the parents and not on positions. It has parents first, which recomputing one by
            // one needs as much.
            for (ObjectRecord* o = head; o; o = o->chain)
                ObjRecompute(o);
        } else {
            ObjRecomputeChain(head, 1, nullptr);
        }
        return sketch->invalidRect;
    };
    struct Case {
        // In the second case A lands on B at (100, 0), where only the old bounds of AB and M can
        // count. In the last, 50000 is more than the 32767 that a 16-bit bound can hold.
        const char* what;
        double fromX, fromY, toX, toY;
    } cases[] = {
        {"a plain move", 0, 0, 40, 20},
        {"onto B: AB and M cease to exist", 0, 0, 100, 0},
        {"off B: they are back", 100, 0, -30, 60},
        {"far out: the pixel rule clamps", 0, 0, 50000, -50000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ShortRect whole = area(k.fromX, k.fromY, k.toX, k.toY, false);
        EXPECT_EQ(whole, area(k.fromX, k.fromY, k.toX, k.toY, true));
        // Two empty areas would be equal as well, so the comparison alone would not prove that
        // anything was invalidated.
        EXPECT_FALSE(ShortRectIsEmpty(whole));
    }
}

// The record keeps production and type in 16 bits: a spec beyond them (a damaged file's) is
// refused, not stored cut down to some other row.
TEST_F(ObjectGraphTest, SpecsBeyondTheRecordsFieldsAreRefused) {
    // 65536 leaves the low 16 bits alone, so a value cut down to them would pass for an ordinary
    // ProdSegment or TypeSegment.
    for (auto [production, type] : {std::pair{ProdSegment + 65536, int(TypeSegment)},
                                    std::pair{int(ProdSegment), TypeSegment + 65536}}) {
        ObjectSpec spec{production, 0, ObjShown, KindStraight, 1, type, 0};
        EXPECT_EQ(ObjAlloc(KindStraight, spec), nullptr) << production << " " << type;
    }
}

TEST_F(ObjectGraphTest, AllocatedRecordsStartOutsideEveryListAndChain) {
    ObjectSpec spec{ProdSegment, 1, ObjHiddenByUser, KindStraight, 2, TypeSegment, 0x00123456};
    ObjectRecord* o = ObjAlloc(KindStraight, spec);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->exists, 0);
    // Being outside a list is marked by ObjNoLink and not by null, because null is a real value
    // there: the first object of the list has a null prev.
    for (void* link : {static_cast<void*>(o->prev), static_cast<void*>(o->next),
                       static_cast<void*>(o->nextSelected), o->motionChain,
                       static_cast<void*>(o->ringPrev), static_cast<void*>(o->ringNext)})
        EXPECT_EQ(link, static_cast<void*>(ObjNoLink()));
    EXPECT_EQ(o->parents, 0u);
    EXPECT_EQ(o->children, 0u);
    EXPECT_EQ(o->params, 0u);
    // The fields are or-ed together, so the result is 0 just when each of them is 0.
    EXPECT_EQ(o->motionState | o->dragFlags | o->provisional, 0);
    EXPECT_EQ(o->visitStamp | o->recomputeCount | o->markBits, 0u);
    EXPECT_EQ(o->kind, KindStraight);
    EXPECT_EQ(o->production, ProdSegment);
    EXPECT_EQ(o->trace, 1);
    EXPECT_EQ(o->hidden, ObjHiddenByUser);
    EXPECT_EQ(o->lineStyle, 2);
    EXPECT_EQ(o->colour, 0x00123456u);
    EXPECT_EQ(o->arrowSelectable, 1);
    EXPECT_EQ(o->highlight, 0);
    EXPECT_EQ(o->toolGiven, -1);
    // The record was never added to the sketch, so it has to be destroyed here.
    ObjDestroy(o, 0, 1);
}

TEST_F(ObjectGraphTest, ToolGivensAreNeverComputed) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    // A new record has -1 here. Index 0 already marks a given, so a test for nonzero would miss
    // it.
    a->toolGiven = 0;
    uint32_t count = a->recomputeCount;
    ComputeLog().clear();
    ObjUpdate(a, nullptr, 1);
    EXPECT_TRUE(ComputeLog().empty());
    EXPECT_EQ(a->recomputeCount, count);
}

// AB shares A with AC and B with BC. Destroying it must take out its own entry in both child
// lists, in the object list, the selection and the layer ring, and leave the neighbours in their
// order.
TEST_F(ObjectGraphTest, DestroyingAnObjectUnlinksItFromItsParents) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* c = FreePoint(0, 100, "C");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "AB");
    ObjectRecord* ac = Make(ProdSegment, {a, c}, nullptr, "AC");
    ObjectRecord* bc = Make(ProdSegment, {b, c}, nullptr, "BC");
    EXPECT_EQ(Children(a), (std::vector<ObjectRecord*>{ab, ac}));
    uint32_t structure = sketch->structureCount;
    SelAdd(ab);
    ObjDestroy(ab, 1, 1);
    EXPECT_EQ(Children(a), (std::vector<ObjectRecord*>{ac}));
    EXPECT_EQ(Children(b), (std::vector<ObjectRecord*>{bc}));
    EXPECT_EQ(ObjectList(), (std::vector<ObjectRecord*>{a, b, c, ac, bc}));
    EXPECT_GT(sketch->structureCount, structure);
    EXPECT_EQ(sketch->selectionHead, nullptr);
    EXPECT_EQ(Ring(6), (std::vector<std::string>{"AC", "BC"}));
}

// Linking an object to its parents is all or nothing: when one parent cannot take the child, the
// parents already linked lose it again and no object is added.
TEST_F(ObjectGraphTest, FailedChildLinkLeavesEarlierParentsAsTheyWere) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* c = FreePoint(0, 100, "C");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "AB");
    // C's child list is full: linking a third parent fails.
    for (int i = 0; i < kPtrListMaxCapacity; ++i)
        ASSERT_EQ(PtrListAppend(&c->children, a), 1);
    size_t before = ObjectList().size();
    int16_t code;
    // C comes last, so A and B have been linked by the time it fails.
    EXPECT_EQ(ObjCreate(ProdLine, nullptr, List({a, b, c}), 0, 1, 0, &code), nullptr);
    EXPECT_EQ(Children(a), (std::vector<ObjectRecord*>{ab}));
    EXPECT_EQ(Children(b), (std::vector<ObjectRecord*>{ab}));
    EXPECT_EQ(ObjectList().size(), before);
    // A parent with no children before keeps no child list.
    ObjectRecord* d = FreePoint(5, 5, "D");
    EXPECT_EQ(ObjCreate(ProdLine, nullptr, List({d, c}), 0, 1, 0, &code), nullptr);
    // Not an empty list but none at all: the list made for the failed link must go with it.
    EXPECT_EQ(d->children, 0u);
    // The entries put in to fill the list are no children of C, so they are removed before the
    // sketch is destroyed.
    PtrListFree(&c->children);
}

TEST_F(ObjectGraphTest, LayerRingsOrderPointsAndFollowRelayering) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "s");
    ObjectRecord* m = Make(ProdMidpoint, {ab}, nullptr, "M");
    ObjectRecord* p = Make(ProdPointOnPath, {ab}, nullptr, "P");
    ObjectRecord* f = FreePoint(50, 50, "F");
    // Points stand in groups inside their ring: the midpoint, then the free points, then the point
    // on a path. F was made after P and still comes before it.
    EXPECT_EQ(Ring(11), (std::vector<std::string>{"M", "A", "B", "F", "P"}));
    Make(ProdRay, {a, f}, nullptr, "r");
    Make(ProdLine, {b, f}, nullptr, "l");
    Make(ProdSegment, {a, f}, nullptr, "t");
    // Here too the group goes before the order of making: the line and the ray precede both
    // segments, of which s was made first.
    EXPECT_EQ(Ring(6), (std::vector<std::string>{"l", "r", "s", "t"}));

    // Made free, the midpoint moves among the free points.
    m->production = ProdIndependent;
    // The place in the ring was chosen while M was a midpoint, so changing the production has no
    // effect until the object is layered again. It then goes in last among the free points.
    ObjRelayer(m);
    EXPECT_EQ(Ring(11), (std::vector<std::string>{"A", "B", "F", "M", "P"}));
    ObjRelayer(p);
    EXPECT_EQ(Ring(11), (std::vector<std::string>{"A", "B", "F", "M", "P"}));
    SelAdd(p);
    EXPECT_EQ(sketch->lastSelected[11], p);
    // The ring remembers its last selected object. Taking that object out must clear the memory,
    // or it would point to something no longer in the ring.
    ObjLayerRemove(p);
    EXPECT_EQ(sketch->lastSelected[11], nullptr);
    EXPECT_EQ(p->ringNext, ObjNoLink());
    // Put back into the ring before it is deselected, so that the object ends in an ordinary
    // state.
    ObjLayerInsert(p);
    SelRemove(p);
}

// The last argument of ObjSetHidden decides whether an undo record is written; two of the calls
// here pass 1, hence two records at the end.
TEST_F(ObjectGraphTest, HidingAndShowingKeepTheHiddenCountAndRecordUndo) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjSetHidden(a, ObjHiddenByUser, 1);
    EXPECT_EQ(sketch->hiddenCount, 1);
    ASSERT_NE(sketch->undoLast, nullptr);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 9);
    EXPECT_EQ(UndoRecordTypeNameCode(sketch->undoLast), TypePoint * 2 - 2);
    EXPECT_EQ(LastRecordItems(), (std::vector<int>{UndoItemHidden}));
    ObjSetHidden(a, ObjHiddenByUser, 0);
    // Hiding what is already hidden by the user must not count it a second time.
    EXPECT_EQ(sketch->hiddenCount, 1);
    ObjSetHidden(a, ObjHiddenSuperseded, 0);
    // hiddenCount covers objects hidden by the user; changing to superseded takes the object out
    // of the count although it stays invisible.
    EXPECT_EQ(sketch->hiddenCount, 0);
    ComputeLog().clear();
    ObjSetHidden(a, ObjShown, 1);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 10);
    EXPECT_EQ(LastRecordItems(), (std::vector<int>{UndoItemShown}));
    // An object may have gone without computing while hidden, so showing it computes it.
    EXPECT_EQ(ComputeLog(), (std::vector<ObjectRecord*>{a}));
    EXPECT_EQ(UndoRecordCount(), 2);
}

// Switch for FailSmall. It is a global because the hook receives nothing but the size.
bool gFailSmall = false;
// While the switch is on, allocations under 96 bytes fail and larger ones go through. The hook
// must be installed and the switch set for anything to fail, and the switch has to go off before
// later code allocates again.
bool FailSmall(size_t size) { return gFailSmall && size < 96; }

TEST_F(ObjectGraphTest, ConstructionUndoRecordsOnlyWhatTheConstructionDid) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    // B is selected beforehand, so the construction replaces a selection, and its record must hold
    // that as well as the new object.
    SelAdd(b);
    int16_t code;
    ObjectRecord* ab = Make(ProdSegment, {a, b}, &code, "AB", 1);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(UndoRecordCount(), 1);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 1);
    EXPECT_EQ(LastRecordItems(), (std::vector<int>{UndoItemCreated, UndoItemSelectionReplace}));

    // Existing objects returned unchanged, in either parent order, are not "created".
    EXPECT_EQ(Make(ProdSegment, {a, b}, &code, "", 1), ab);
    EXPECT_EQ(code, ObjResultExisting);
    EXPECT_EQ(Make(ProdSegment, {b, a}, &code, "", 1), ab);
    EXPECT_EQ(code, ObjResultReversed);
    EXPECT_EQ(UndoRecordCount(), 1);

    // A hidden one that is shown records the show.
    ObjSetHidden(ab, ObjHiddenSuperseded, 0);
    EXPECT_EQ(Make(ProdSegment, {b, a}, &code, "", 1), ab);
    EXPECT_EQ(code, ObjResultReversed | ObjResultShownBit);
    EXPECT_EQ(UndoRecordCount(), 2);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 10);
    EXPECT_EQ(LastRecordItems(), (std::vector<int>{UndoItemShown, UndoItemSelectionReplace}));
}

// With small allocations failing, a construction that should be undoable returns null and leaves
// no trace. What it takes back depends on where the object came from: a reused one is hidden again
// but kept with its child, a new one is removed.
TEST_F(ObjectGraphTest, WithoutAnUndoRecordAReusedObjectSurvives) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "AB");
    ObjectRecord* m = Make(ProdMidpoint, {ab}, nullptr, "M");
    ObjSetHidden(ab, ObjHiddenSuperseded, 0);
    MemSetFailureHook(FailSmall);
    gFailSmall = true;
    int16_t code;
    ObjectRecord* got = ObjCreate(ProdSegment, nullptr, List({a, b}), 0, 1, 1, &code);
    // Switched off right after the call, before the checks use the engine again.
    gFailSmall = false;
    EXPECT_EQ(got, nullptr);
    // Still there, with its child, hidden as before.
    EXPECT_EQ(ObjectList(), (std::vector<ObjectRecord*>{a, b, ab, m}));
    EXPECT_EQ(ab->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(Children(ab), (std::vector<ObjectRecord*>{m}));
    EXPECT_EQ(sketch->undoLast, nullptr);

    // A new object is taken back out.
    ObjectRecord* c = FreePoint(0, 100, "C");
    gFailSmall = true;
    got = ObjCreate(ProdSegment, nullptr, List({a, c}), 0, 1, 1, &code);
    gFailSmall = false;
    MemSetFailureHook(nullptr);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(ObjectList(), (std::vector<ObjectRecord*>{a, b, ab, m, c}));
    EXPECT_EQ(Children(a), (std::vector<ObjectRecord*>{ab}));
    EXPECT_EQ(Children(c), (std::vector<ObjectRecord*>{}));
}

// Visitor for both walks; data must point to a vector of strings. It returns 1 each time, and with
// that the walks below go through to their end.
int CollectNames(ObjectRecord* o, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(NameOf(o));
    return 1;
}

TEST_F(ObjectGraphTest, WalksGoDepthFirstAndChainsReverse) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(100, 0, "B");
    ObjectRecord* c = FreePoint(0, 100, "C");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "AB");
    ObjectRecord* ac = Make(ProdSegment, {a, c}, nullptr, "AC");
    Make(ProdMidpoint, {ab}, nullptr, "M");
    std::vector<std::string> seen;
    // The first argument tells whether the start is visited too: 1 here gives A itself, 0 below
    // leaves AC out. Among children the last made comes first, and a branch is finished before the
    // next, so M follows AB.
    WalkDescendants(1, a, CollectNames, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "AC", "AB", "M"}));
    seen.clear();
    WalkAncestors(0, ac, CollectNames, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "C"}));
    // A stamp marks objects as visited without clearing old marks: the first call with a given
    // stamp returns 1, and a repeat returns 0.
    uint32_t stamp = ObjNewStamp();
    EXPECT_EQ(ObjStampOnce(a, stamp), 1);
    EXPECT_EQ(ObjStampOnce(a, stamp), 0);

    a->chain = b;
    b->chain = c;
    c->chain = nullptr;
    ObjectRecord* head = a;
    ObjReverseChain(&head);
    EXPECT_EQ(head, c);
    EXPECT_EQ(c->chain, b);
    EXPECT_EQ(b->chain, a);
    EXPECT_EQ(a->chain, nullptr);
}

TEST_F(ObjectGraphTest, NewButtonsArePlacedClearOfOthers) {
    ShortPoint at;
    // Points are not given a place, so the call returns false.
    EXPECT_FALSE(ObjPlaceClear(&at, KindPoint));
    EXPECT_TRUE(ObjPlaceClear(&at, KindButton));
    // Without a view the place is 10 right of and 5 below the origin; with one, the same distances
    // are taken from its top left corner, which gives (210, 105).
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 5);
    // The engine's test program has no views: a view's rectangle stands in.
    auto view = std::make_unique<ViewStandIn>(ShortRect{200, 100, 800, 600});
    EXPECT_TRUE(ObjPlaceClear(&at, KindButton));
    EXPECT_EQ(at.x, 210);
    EXPECT_EQ(at.y, 105);
    // One button in view: the next goes below it.
    ObjectSpec spec{ProdActionButton, 0, 0, KindButton, 1, TypeButton, 0};
    int16_t code;
    ObjectRecord* button = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
    ASSERT_NE(button, nullptr);
    // Set by hand, as the next placement looks at the bounds of the buttons there are. The bottom
    // at 120 plus a gap of 3 gives 123.
    button->bounds = {210, 105, 260, 120};
    EXPECT_TRUE(ObjPlaceClear(&at, KindButton));
    EXPECT_EQ(at.x, 210);
    EXPECT_EQ(at.y, 123);
}

TEST_F(ObjectGraphTest, FullColumnsMoveNewButtonsRight) {
    // Room for two buttons in a column; columns 40 apart.
    auto view = std::make_unique<ViewStandIn>(ShortRect{0, 0, 200, 40});
    ObjectSpec spec{ProdActionButton, 0, 0, KindButton, 1, TypeButton, 0};
    int16_t code;
    std::vector<ShortPoint> placed;
    for (int i = 0; i < 3; ++i) {
        ShortPoint at;
        ASSERT_TRUE(ObjPlaceClear(&at, KindButton));
        placed.push_back(at);
        ObjectRecord* button = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
        // Each button gets 50 by 15 at the place found for it, so that the next call has to avoid
        // it.
        button->bounds = {at.x, at.y, static_cast<int16_t>(at.x + 50),
                          static_cast<int16_t>(at.y + 15)};
    }
    view.reset();
    EXPECT_EQ(placed[0].x, 10);
    EXPECT_EQ(placed[0].y, 5);
    EXPECT_EQ(placed[1].x, 10);
    EXPECT_EQ(placed[1].y, 23);
    // The first two buttons span y 5 to 20 and 23 to 38; a third would start at 41, below the
    // view's bottom at 40. The next column, at x = 50, is still covered by buttons reaching to 60,
    // so the one after it at 90 is taken.
    EXPECT_EQ(placed[2].x, 90);
    EXPECT_EQ(placed[2].y, 5);
}

TEST_F(ObjectGraphTest, ObjectsGoInAtTheFrontAfterAnotherOrAtTheEnd) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(10, 0, "B");
    ObjectSpec spec{ProdIndependent, 0, 0, KindPoint, 1, TypePoint, 0};
    int16_t code;
    // Constructed with 0 where the button tests pass 1, and then put into the list by the calls
    // below at chosen places.
    ObjectRecord* front = ObjConstruct(spec, nullptr, 0, 0, nullptr, 0, 0, &code, 0);
    ObjectRecord* middle = ObjConstruct(spec, nullptr, 0, 0, nullptr, 0, 0, &code, 0);
    ObjAddToDocument(front, nullptr);
    ObjAddToDocument(middle, a);
    EXPECT_EQ(ObjectList(), (std::vector<ObjectRecord*>{front, a, middle, b}));
    EXPECT_EQ(sketch->lastObject, b);
    EXPECT_EQ(front->prev, nullptr);
    ObjRemoveFromList(b);
    // Taking out the last object must move the end of the list back to the one before it.
    EXPECT_EQ(sketch->lastObject, middle);
    EXPECT_FALSE(ObjInList(b));
    // Out of the list, B is no longer reached through it and is destroyed here.
    ObjDestroy(b, 0, 1);
}

// What MidpointOf works from: the segment for each index, and whether memory is to run out once
// the last midpoint is made.
struct BatchData {
    std::vector<ObjectRecord*> segments;
    bool failAfterLast = false;
};

// Makes the object for one index of a batch and passes the result code back through flags, from
// which the batch can tell a new object from one reused or shown.
ObjectRecord* MidpointOf(int index, void* data, int* flags) {
    auto* d = static_cast<BatchData*>(data);
    PtrList parents = 0;
    PtrListNew(1, 1, &parents);
    PtrListItems(parents)[0] = d->segments[index];
    int16_t code;
    ObjectRecord* m = ObjCreate(ProdMidpoint, nullptr, parents, 0, 1, 0, &code);
    *flags = code;
    // Set only after the last midpoint exists, so the failure strikes the work that the batch does
    // when its objects are finished. It has an effect only with FailSmall installed, and the
    // caller must clear the switch.
    if (d->failAfterLast && index + 1 == static_cast<int>(d->segments.size())) gFailSmall = true;
    return m;
}

TEST_F(ObjectGraphTest, BatchesSelectHideSupersededAndRecordOneStep) {
    const BatchScene scene = MakeBatchScene();
    ObjectRecord *s1 = scene.s1, *s2 = scene.s2, *old = scene.old;
    BatchData data{{s1, s2}};
    ObjectRecord* last = ObjCreateBatch(1, 1, 2, MidpointOf, ObjCreateBatchUndoEntry, &data, 21);
    EXPECT_EQ(last, old);
    // The reused midpoint was in the list already, so the last entry is the one newly made.
    ObjectRecord* m1 = ObjectList().back();
    EXPECT_EQ(ObjParent(m1, 0), s1);
    EXPECT_TRUE(ObjIsSelected(m1) && ObjIsSelected(old));
    EXPECT_EQ(s1->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(s2->hidden, ObjHiddenSuperseded);
    // The old midpoint was the one object hidden by the user, and it is now shown. The two
    // segments are superseded and do not count.
    EXPECT_EQ(sketch->hiddenCount, 0);
    EXPECT_EQ(UndoRecordNameItem(sketch->undoLast), 1);
    EXPECT_EQ(UndoRecordTypeNameCode(sketch->undoLast), 21);
    EXPECT_EQ(LastRecordItems(),
              (std::vector<int>{UndoItemCreated, UndoItemShown, UndoItemStateSwap}));
    // Undo shows the superseded segments again; redo hides them as superseded, not as hidden
    // by the user, so Show All Hidden still leaves them alone.
    ASSERT_EQ(CmdUndoRedo(0), 0);
    EXPECT_EQ(s1->hidden, ObjShown);
    EXPECT_EQ(s2->hidden, ObjShown);
    // Undo returns the reused midpoint to exactly the hidden state it had before the batch.
    EXPECT_EQ(old->hidden, ObjHiddenByUser);
    ASSERT_EQ(CmdUndoRedo(1), 0);
    EXPECT_EQ(s1->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(s2->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(old->hidden, ObjShown);
    EXPECT_EQ(sketch->hiddenCount, 0);
}

// Failure comes after one midpoint was made and the other shown, so the batch has to undo both,
// along with any selecting and hiding, and must leave no undo record.
TEST_F(ObjectGraphTest, FailedBatchLeavesTheSketchAsItWas) {
    const BatchScene scene = MakeBatchScene();
    ObjectRecord *s1 = scene.s1, *s2 = scene.s2, *old = scene.old;
    std::vector<ObjectRecord*> before = ObjectList();
    BatchData data{{s1, s2}, true};
    MemSetFailureHook(FailSmall);
    ObjectRecord* last = ObjCreateBatch(1, 1, 2, MidpointOf, ObjCreateBatchUndoEntry, &data, 21);
    // MidpointOf switched this on inside the batch.
    gFailSmall = false;
    MemSetFailureHook(nullptr);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(ObjectList(), before);
    EXPECT_EQ(s1->hidden, ObjShown);
    EXPECT_EQ(s2->hidden, ObjShown);
    EXPECT_EQ(old->hidden, ObjHiddenByUser);
    EXPECT_EQ(sketch->hiddenCount, 1);
    EXPECT_EQ(sketch->selectionHead, nullptr);
    EXPECT_EQ(Children(s1), (std::vector<ObjectRecord*>{}));
    EXPECT_EQ(sketch->undoLast, nullptr);
}

// Follows an object's value to those that display it: A and B feed the hidden segment, which feeds
// the text. The answer depends on whether the object is shown, on whether the text is shown, and
// on SamplingLevel.
TEST_F(ObjectGraphTest, ValueObjectsMaySkipComputingWithoutShownUsers) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    EXPECT_FALSE(ObjCanSkipCompute(a)); // shown, not sampling
    ObjSetHidden(a, ObjHiddenByUser, 0);
    EXPECT_TRUE(ObjCanSkipCompute(a)); // nobody shows its value
    // A hidden object in between, then a shown object that displays values.
    ObjectRecord* b = FreePoint(10, 0, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "s");
    ObjSetHidden(ab, ObjHiddenByUser, 0);
    ObjectSpec spec{ProdMergedText, 0, 0, KindText, 1, TypeMergedText, 0};
    int16_t code;
    ObjectRecord* text = ObjConstruct(spec, nullptr, List({ab}), 0, nullptr, 1, 0, &code, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(ObjCanSkipCompute(a));
    // At level 2 the hidden A may be skipped even though the text still displays a value that
    // depends on it.
    SamplingLevel = 2;
    EXPECT_TRUE(ObjCanSkipCompute(a));
    // While sampling, a shown object whose value is shown (through the hidden segment) still
    // has to be computed; without that user it could be skipped.
    SamplingLevel = 1;
    EXPECT_FALSE(ObjCanSkipCompute(b));
    ObjSetHidden(text, ObjHiddenByUser, 0);
    EXPECT_TRUE(ObjCanSkipCompute(b));
    // Global state, put back to 0 for the tests that follow.
    SamplingLevel = 0;
}

TEST_F(ObjectGraphTest, ListRecomputeCollectsOldAndNewBounds) {
    ObjectRecord* a = FreePoint(10, 10, "A");
    ObjectRecord* b = FreePoint(100, 10, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b}, nullptr, "s");
    const ShortRect oldSegment = ab->bounds;
    Move(a, 300, 10);
    // The list ends with a null object. The flags work as the checks show: 0 computes and adds the
    // new bounds, 0x4 alone adds the bounds without computing, and 0x5 computes and adds the
    // bounds from before and after.
    ObjListEntry entries[] = {{a, 0}, {b, 0x4}, {ab, 0x5}, {nullptr, 0}};
    // Goes in as an area far from the objects. It comes back holding just the newly collected
    // bounds, while its old content reaches invalidRect, whose left edge becomes -50.
    ShortRect rect = {-50, -50, -40, -40};
    sketch->invalidRect = kShortRectEmpty;
    ComputeLog().clear();
    ObjListRecompute(entries, &rect, 0);
    EXPECT_EQ(ComputeLog(), (std::vector<ObjectRecord*>{a, ab}));
    // The segment's old and new bounds, A where it was moved to, B's bounds only.
    ASSERT_LT(ab->bounds.left, a->bounds.left);
    EXPECT_EQ(rect.left, oldSegment.left);
    EXPECT_EQ(rect.right, std::max(a->bounds.right, ab->bounds.right));
    EXPECT_EQ(sketch->invalidRect.left, -50);
    EXPECT_EQ(sketch->invalidRect.right, rect.right);
}

TEST_F(ObjectGraphTest, UndoRecordsCarryTheirNameAndTypeName) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(10, 0, "B");
    ObjectRecord* s = Make(ProdSegment, {a, b}, nullptr, "s");
    SelAdd(a);
    SelAdd(s);
    uint8_t* cursor = nullptr;
    // -1 takes the common type of the selection: a point and a segment are geometric objects.
    UndoRecord* r = UndoBeginRecord({2, -1, 1, nullptr}, 1, kUndoObjectBytes, &cursor);
    ASSERT_NE(r, nullptr);
    ObjectRecord* one[1] = {b};
    UndoPutObjectArray(&cursor, 1, one, UndoItemDeleted);
    UndoCommitRecord(r, 0);
    EXPECT_EQ(UndoRecordNameItem(r), 0x8002);
    // Two objects are selected and the code is odd, twice the type less 1; hiding a single point
    // gave twice the type less 2.
    EXPECT_EQ(UndoRecordTypeNameCode(r), 2 * TypeCommonAncestor(TypePoint, TypeSegment) - 1);
    EXPECT_EQ(LastRecordItems(), (std::vector<int>{UndoItemDeleted}));

    // A record with its own name text.
    r = UndoBeginRecord({0, -2, 0, "My Tool"}, 0, 0, &cursor);
    ASSERT_NE(r, nullptr);
    UndoCommitRecord(r, 0);
    EXPECT_EQ(UndoRecordNameItem(r), 0);
    EXPECT_TRUE(LastRecordItems().empty());
    EXPECT_EQ(UndoRecordCount(), 2);
    // A limit of 0 drops the whole history; the return value is above 0 when something was freed.
    EXPECT_GT(UndoTrimHistory(sketch, 0), 0u);
    EXPECT_EQ(sketch->undoLast, nullptr);
}

TEST_F(ObjectGraphTest, CaptionsTakeTheSketchsDefaultTextColour) {
    sketch->colors[KindTable[KindText].colourIndex] = 0x336699;
    ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
    int16_t code;
    ObjectRecord* caption = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
    ASSERT_NE(caption, nullptr);
    // The colour is stored from its lowest byte up, each part one higher than its value: 0x336699
    // gives 154, 103 and 52.
    EXPECT_EQ(ObjTextStyle(caption)[7], 0x99 + 1);
    EXPECT_EQ(ObjTextStyle(caption)[8], 0x66 + 1);
    EXPECT_EQ(ObjTextStyle(caption)[9], 0x33 + 1);
    EXPECT_EQ(caption->label.level, 1);
    EXPECT_EQ(caption->label.offsetX, 8);
    EXPECT_EQ(caption->label.offsetY, 5);
    // Segments take the default line style of new objects, points a thin one.
    ObjSetDefaultLineStyle(2);
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(10, 0, "B");
    ObjectRecord* s = Make(ProdSegment, {a, b}, nullptr, "s");
    // The default is shared by later constructions, so it is put back. Reading s afterwards shows
    // that the style was copied into the segment when it was made.
    ObjSetDefaultLineStyle(1);
    EXPECT_EQ(s->lineStyle, 2);
    EXPECT_EQ(a->lineStyle, 1);
}

TEST_F(ObjectGraphTest, StateSizeIsWhatTheKindMeasures) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(10, 0, "B");
    ObjectRecord* s = Make(ProdSegment, {a, b}, nullptr, "s");
    // Two doubles, the x and y of the point.
    EXPECT_EQ(ObjStateSize(a), 16u);
    ObjectSpec spec{ProdIndependent, 0, 0, KindCoordSystem, 1, TypeCoordSystem, 0};
    ObjectRecord* rule = ObjAlloc(KindCoordSystem, spec); // coordinate systems keep no state
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(ObjStateSize(rule), 0u);
    (void)s;
    // Allocated but never added to the sketch, so it is destroyed by hand.
    ObjDestroy(rule, 0, 1);
}

// Copies the style fields out, so that a saved style stays as it was when the block is later
// written or replaced. The two pointers are taken as a range, not as two elements.
std::vector<int16_t> StyleOf(const ObjectRecord* o) {
    return {ObjTextStyle(o), ObjTextStyle(o) + kObjStyleFields};
}

// Points made with the default label style share one block. Writing one object's style gives
// it a block of its own and leaves the others as they were; out of memory it leaves the style
// unchanged; an all-0 style holds no block.
TEST_F(ObjectGraphTest, TextStylesAreSharedUntilOneIsWritten) {
    ObjectRecord* a = FreePoint(0, 0, "A");
    ObjectRecord* b = FreePoint(10, 0, "B");
    ObjectRecord* c = FreePoint(20, 0, "C");
    ASSERT_NE(a->style, nullptr) << "the default label style is not all 0";
    EXPECT_EQ(a->style, b->style);
    EXPECT_EQ(a->style, c->style);
    const std::vector<int16_t> label = StyleOf(a);

    std::vector<int16_t> large = label;
    large[1] = 30; // size
    ASSERT_TRUE(ObjSetTextStyle(a, large.data()));
    EXPECT_EQ(StyleOf(a), large);
    EXPECT_EQ(StyleOf(b), label);
    EXPECT_EQ(b->style, c->style);
    // The same style given to another object shares the block again.
    ASSERT_TRUE(ObjSetTextStyle(b, large.data()));
    EXPECT_EQ(b->style, a->style);

    // Returns a block that belongs to B alone and may be written in place. Writing through the
    // shared block instead would have changed A as well.
    int16_t* own = ObjTextStyleForWrite(b);
    ASSERT_NE(own, nullptr);
    own[2] = 2; // weight
    EXPECT_NE(b->style, a->style);
    EXPECT_EQ(StyleOf(a), large);
    EXPECT_EQ(ObjTextStyle(b)[2], 2);

    ObjCopyStyle(c, a);
    EXPECT_EQ(c->style, a->style);
    // The platform style is kept per block like the text fields: setting it on C must part C from
    // A, and the text fields go along unchanged.
    ASSERT_TRUE(ObjSetPlatformStyle(c, 7));
    EXPECT_EQ(ObjPlatformStyle(a), 0);
    EXPECT_EQ(StyleOf(c), large);

    // No block to be had: a style that needs one (the block is shared) is refused and the old
    // one kept.
    ObjCopyStyle(b, a);
    MemSetFailureHook(FailSmall);
    gFailSmall = true;
    // Both results are stored while allocation fails and checked after the hook is gone, so that
    // the checks run with normal memory.
    const bool refused = !ObjSetTextStyle(a, label.data());
    const bool unshared = ObjTextStyleForWrite(a) != nullptr;
    gFailSmall = false;
    MemSetFailureHook(nullptr);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(unshared);
    EXPECT_EQ(StyleOf(a), large);

    const int16_t none[kObjStyleFields] = {};
    ASSERT_TRUE(ObjSetTextStyle(b, none));
    EXPECT_EQ(b->style, nullptr);
    // Reading the style of an object without a block still works and gives all zeros.
    EXPECT_EQ(StyleOf(b), std::vector<int16_t>(kObjStyleFields, 0));
}

} // namespace
