// Cross-checks of the kind, production and type tables: each fact is compared with a second,
// independent statement of it (another column, a list elsewhere, the rules stated for a column).
#include "engine/core/kind_table.h"
#include "engine/core/production_table.h"
#include "engine/core/type_table.h"
#include "tests/support/restore.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- kinds -----------------------------------------------------------------------------------

TEST(KindTable, CodesMapToKinds) {
    // The list takes in both edges of the accepted range. 17 is the last code that names a kind
    // and 18 to 20 just past it must not. 65535 is the 16-bit pattern of -1, so a missing code
    // read back as an unsigned short has to come out as unknown too.
    struct Case {
        int code, kind;
    } cases[] = {{-1, KindUnknown},
                 {0, 0},
                 {9, 9},
                 {17, 17},
                 {18, KindUnknown},
                 {19, KindUnknown},
                 {20, KindUnknown},
                 {65535, KindUnknown}};
    for (const Case& c : cases)
        EXPECT_EQ(KindFromCode(c.code), c.kind) << c.code;
    // Two properties are pinned per row. Row k must describe kind k, because callers index
    // KindTable directly by kind, and the code round trip must return k whatever code the row
    // stores. Inserting a row in the middle breaks the first check before it can mislead other
    // tests.
    for (int k = 0; k < KindCount; ++k) {
        EXPECT_EQ(KindTable[k].kind, k);
        EXPECT_EQ(KindFromCode(KindToCode(k)), k);
    }
    // Together with the -1 case above this closes the mapping: unknown goes out as -1 and -1 comes
    // back as unknown.
    EXPECT_EQ(KindToCode(KindUnknown), -1);
}

// Expected values are worked out from the kind number alone, never from another column unless two
// columns are being compared. A new kind therefore needs its place in the conditions here as well
// as a row in the table.
TEST(KindTable, ColumnsAgreeWithTheRulesStatedForThem) {
    // This set feeds three things below: the textLike column, the placement rule and the
    // bounds-state rule. A kind missing here fails the textLike check if its row claims to be
    // text-like.
    const std::set<int> textLike = {KindText, KindMeasure, KindButton, KindCalc, KindDataTable};
    for (int k = 0; k < KindCount; ++k) {
        const KindDef& d = KindTable[k];
        SCOPED_TRACE(d.name);
        // An axis images to a straight object, every other kind to itself.
        EXPECT_EQ(d.imageKind, k == KindAxis ? KindStraight : k);
        // Both sides are reduced to a bool, so the column may hold nonzero values other than 1
        // without failing.
        EXPECT_EQ(d.textLike != 0, textLike.count(k) == 1);
        // Placement: texts and values 0, buttons and pictures 1, everything else not placed.
        int placement = (k == KindButton || k == KindPicture) ? PlacementButton
                        : textLike.count(k)                   ? PlacementText
                                                              : PlacementNone;
        // KindButton is also in textLike, so the chain has to test for buttons before it asks the
        // set. With the order swapped a button would be expected to have PlacementText.
        EXPECT_EQ(d.placement, placement);
        // Shape families as the family table names them.
        int family = k == KindPoint                                 ? FamilyPoints
                     : k == KindStraight                            ? FamilyStraight
                     : (k == KindCircle || k == KindCircleInterior) ? FamilyCircles
                     : k == KindPolygon                             ? FamilyPolygons
                     : (k == KindArc || k == KindArcInterior)       ? FamilyArcs
                                                                    : FamilyNone;
        // Kinds that look related to a family but are not named in the chain, such as KindAxis and
        // KindSampledCurve, are expected to have FamilyNone.
        EXPECT_EQ(d.family, family);
        // Formatted-text interfaces go with the text classes that have formatted text.
        if (d.textIface == TextIfaceTextKinds) {
            // This runs in one direction: the interface demands one of these two classes, but a
            // row with such a class and no interface passes. The table check that follows is an
            // equality and so works both ways.
            EXPECT_TRUE(d.textClass == TextClassCaption || d.textClass == TextClassValue);
        }
        EXPECT_EQ(d.textIface == TextIfaceTables, d.textClass == TextClassTable);
        // routines is a set of bits with one per slot. The text-interface bit has to be present
        // exactly when the row names an interface, otherwise dispatch and the column would
        // disagree about whether there is something to call.
        EXPECT_EQ((d.routines & KindSlotTextInterface) != 0, d.textIface != TextIfaceNone);
        // Text-like objects and pictures keep their bounds as geometry state and move them.
        bool boundsState = d.textLike || k == KindPicture;
        // Kinds outside this group are not checked here, so nothing follows for them from a pass.
        // Inside it, the two slot bits must be set and the hit and rectangle routines must answer
        // true.
        if (boundsState) {
            EXPECT_TRUE(d.routines & KindSlotState);
            EXPECT_TRUE(d.routines & KindSlotTransform);
            // Both pointers are null, so for these kinds the answer may not depend on reading the
            // port or the object. A routine that starts to look at the object would crash here.
            EXPECT_TRUE(KindHitTest(nullptr, nullptr, k));
            EXPECT_TRUE(KindInRect(nullptr, nullptr, k));
        }
        // A layer is either the per-object marker or a fixed number from 0 to 11. The marker is
        // tested by itself so that its numeric value does not matter.
        EXPECT_TRUE(d.layer == KindLayerPerObject || (d.layer >= 0 && d.layer <= 11));
        // Only the iteration rule cannot be selected.
        EXPECT_EQ(KindSelectable(k), k != KindIterRule);
    }
    // Per-object layers: iterated images and sampled curves.
    EXPECT_EQ(KindTable[KindIterImage].layer, KindLayerPerObject);
    EXPECT_EQ(KindTable[KindSampledCurve].layer, KindLayerPerObject);
}

// What the modules of individual kinds state about their own rows (-1: not stated).
TEST(KindTable, RowsAgreeWithWhatEachKindStatesOfItself) {
    // Any negative field switches its check off, so an expected value such as TextClassNone takes
    // effect only while that enumerator is zero or more. The KindDataTable entry, for example,
    // compares just textIface and the slot bits.
    struct Case {
        int kind, layer, textClass, placement, colour, ownLabel, textIface;
        uint32_t slots;
    } cases[] = {
        {KindButton, 9, TextClassButton, PlacementButton, 10, 0, -1,
         KindSlotPrintDraw | KindSlotInit | KindSlotDestroy | KindSlotRecord | KindSlotState |
             KindSlotTransform},
        {KindCalc, 8, TextClassValue, -1, -1, -1, TextIfaceTextKinds,
         KindSlotInit | KindSlotDestroy | KindSlotCopyState | KindSlotRecord |
             KindSlotTextProvider | KindSlotState | KindSlotTransform | KindSlotReencode},
        {KindPicture, 1, TextClassNone, PlacementButton, 9, 0, -1,
         KindSlotInit | KindSlotDestroy | KindSlotRecord | KindSlotReencode | KindSlotState |
             KindSlotTransform},
        {KindDataTable, -1, -1, -1, -1, -1, TextIfaceTables,
         KindSlotPrintDraw | KindSlotTextAfterPrint | KindSlotInit | KindSlotDestroy |
             KindSlotRecord | KindSlotReencode | KindSlotTextInterface},
    };
    for (const Case& c : cases) {
        // Indexing with the kind relies on row k describing kind k, which CodesMapToKinds checks.
        const KindDef& d = KindTable[c.kind];
        SCOPED_TRACE(d.name);
        if (c.layer >= 0) {
            EXPECT_EQ(d.layer, c.layer);
        }
        if (c.textClass >= 0) {
            EXPECT_EQ(d.textClass, c.textClass);
        }
        if (c.placement >= 0) {
            EXPECT_EQ(d.placement, c.placement);
        }
        if (c.colour >= 0) {
            EXPECT_EQ(d.colourIndex, c.colour);
        }
        if (c.ownLabel >= 0) {
            // ownLabel is stored as 0 or 1 but the routine answers with a bool, hence the
            // comparison with 0. The object is null, so the answer for these kinds must come from
            // the kind alone.
            EXPECT_EQ(KindOwnLabel(nullptr, c.kind), c.ownLabel != 0);
        }
        if (c.textIface >= 0) {
            EXPECT_EQ(d.textIface, c.textIface);
        }
        // The mask is a lower bound: each listed slot must be present, and further slots in the
        // row are accepted. Comparing for equality would turn a partial statement into a complete
        // one.
        EXPECT_EQ(d.routines & c.slots, c.slots);
    }
}

// The object and port are null in each call, so the test passes only if the routines reached for
// this kind leave both untouched.
TEST(KindTable, IterationRuleIsNeverHitAndDrawsNothing) {
    // ASSERT rather than EXPECT, because the next line is about the routine in this slot. Without
    // one there would be nothing to learn from calling it.
    ASSERT_TRUE(KindTable[KindIterRule].fn.draw);
    KindDraw(nullptr, nullptr, KindIterRule); // the shared "nothing" routine; no port needed
    EXPECT_FALSE(KindHitTest(nullptr, nullptr, KindIterRule));
    EXPECT_FALSE(KindInRect(nullptr, nullptr, KindIterRule));
    KindDrawHighlight(nullptr, nullptr, KindIterRule); // none: nothing to call
}

TEST(KindTable, OwnLabelAnswersOfTheSharedRoutines) {
    // Kinds left out of the set must answer no. KindText, for instance, is absent, so KindOwnLabel
    // has to return false for it even with a null object.
    const std::set<int> yes = {KindPoint,          KindStraight, KindCircle, KindPolygon,
                               KindCircleInterior, KindAxis,     KindArc,    KindArcInterior};
    for (int k = 0; k < KindCount; ++k) {
        if (k == KindSampledCurve) continue; // decided by the curve's own routine
        EXPECT_EQ(KindOwnLabel(nullptr, k), yes.count(k) == 1) << KindTable[k].name;
    }
}

// Short and long lengths give different statuses: 0 and 7 yield 35, while 9 yields 4. Only 8
// itself yields 0, so the check is for equality and not for a minimum.
TEST(KindTable, TextStateLengthMustBeEight) {
    EXPECT_EQ(KindTextStateLengthStatus(7), 35);
    EXPECT_EQ(KindTextStateLengthStatus(0), 35);
    EXPECT_EQ(KindTextStateLengthStatus(8), 0);
    EXPECT_EQ(KindTextStateLengthStatus(9), 4);
}

// A map routine that moves every point by the offset kept in the parameters.
struct Shift {
    // dx is added to the first number of each point and dy to the second.
    double dx, dy;
};
// Points are stored as interleaved pairs, so point i occupies elements 2*i and 2*i+1. Each output
// depends on the input element at the same index alone, so the routine also works when in and out
// are the same array.
void MapByShift(const double* in, double* out, int count, const TransformParams* params) {
    // The parameter block is really a Shift that the test cast to TransformParams to fit the
    // signature. Casting back is valid only because the move code hands the pointer through
    // unread.
    const Shift* s = reinterpret_cast<const Shift*>(params);
    for (int i = 0; i < count; ++i) {
        out[2 * i] = in[2 * i] + s->dx;
        out[2 * i + 1] = in[2 * i + 1] + s->dy;
    }
}

// The routine maps the centre of the source, takes its distance from the centre of the target,
// rounds and limits that offset, then adds it to the sides. In the second case the centres are (5,
// 5) and (105, 105), so the offset is -100 and 100..110 becomes 0..10.
TEST(KindTable, MoveBoundsRoundsLimitsAndSaturates) {
    struct Case {
        // Bounds hold x, y, x, y: in the first case the shift {5, -7} changes elements 0 and 2 by
        // 5 and elements 1 and 3 by -7.
        int16_t source[4];
        int16_t target[4];
        Shift shift;
        // Limits apply in two stages. With target {-2000, 0, 4000, 0} the centre is at 1000 and
        // the mapped centre at 30000, so the offset is 29000 and within 30000. The sides become
        // 27000 and 33000, and the second is cut to 32767, the largest int16_t.
        int16_t expected[4];
    } cases[] = {
        // The target follows the mapped centre of the source.
        {{0, 0, 10, 20}, {0, 0, 10, 20}, {5, -7}, {5, -7, 15, 13}},
        // Target elsewhere: moved so that its centre lands on the mapped source centre.
        {{0, 0, 10, 10}, {100, 100, 110, 110}, {0, 0}, {0, 0, 10, 10}},
        // floor(d + 0.5): 2.5 goes up to 3, -2.5 up to -2.
        {{0, 0, 1, 1}, {0, 0, 1, 1}, {2.5, -2.5}, {3, -2, 4, -1}},
        // An offset of 40000 is limited to 30000.
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {40000, -40000}, {30000, -30000, 30010, -29990}},
        // Sides already far out saturate instead of wrapping.
        {{0, 0, 0, 0},
         {10000, 10000, 10000, 10000},
         {-30000, -30000},
         {-20000, -20000, -20000, -20000}},
        {{0, 0, 0, 0}, {-2000, 0, 4000, 0}, {30000, 0}, {27000, 0, 32767, 0}},
        {{0, 0, 0, 0}, {0, -4000, 0, 2000}, {0, -30000}, {0, -32768, 0, -27000}},
    };
    for (const Case& c : cases) {
        // The target is both input and output of the move, and the cases are const, so each one
        // works on a copy. The source is passed as it is.
        int16_t target[4] = {c.target[0], c.target[1], c.target[2], c.target[3]};
        KindTextMoveBounds(c.source, target, reinterpret_cast<const TransformParams*>(&c.shift),
                           MapByShift);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(target[i], c.expected[i]) << i;
    }
}

// The tables hold plain function pointers with no room for context, so the counting routine has to
// report through a global.
int gDrawCalls = 0;
void CountingDraw(DrawPort*, ObjectRecord*) { ++gDrawCalls; }
// Init routines use 1 for success and 0 for failure, the reverse of the status routines in these
// tables, where 0 means no error.
int FailingInit(ObjectRecord*, void*) { return 0; }

TEST(KindTable, RegisteredRoutinesAreDispatchedAndResetLeavesSharedOnes) {
    // Resets the tables start-up filled; they come back when the test ends.
    testsupport::RestoreRoutineTables started;
    // Start-up registration may already have filled slots. Clearing them first makes the search
    // below begin from a known state and report the first slot of the first kind.
    KindResetRoutines();
    int kind = -1;
    KindSlot slot{};
    // The search writes its two results through the pointers. ASSERT ends the test when nothing is
    // unfilled, since kind and slot would then say nothing.
    ASSERT_TRUE(KindFirstUnfilledSlot(&kind, &slot));
    EXPECT_EQ(kind, KindText);
    EXPECT_EQ(slot, KindSlotDraw);

    KindRoutines r;
    r.draw = CountingDraw;
    r.init = FailingInit;
    // Registration succeeds here because the polygon row has both slots. The death test below
    // shows what happens when a routine is offered for a slot the kind lacks.
    ASSERT_TRUE(KindRegister(KindPolygon, r));
    // Zeroed here and not just at its definition, so the count is still right when the test is
    // repeated within one process.
    gDrawCalls = 0;
    KindDraw(nullptr, nullptr, KindPolygon);
    EXPECT_EQ(gDrawCalls, 1);
    // The 0 comes from FailingInit, which proves that the registered routine was called and its
    // result passed on. A kind that has no init slot gives 1 on the next check, so the two
    // outcomes cannot be confused.
    EXPECT_EQ(KindInit(nullptr, KindPolygon, nullptr), 0);
    // A kind without init data needs no routine: success.
    EXPECT_EQ(KindInit(nullptr, KindPoint, nullptr), 1);
    // An unknown kind is a failure, unlike a known kind that simply has nothing to initialise.
    EXPECT_EQ(KindInit(nullptr, KindUnknown, nullptr), 0);

    KindResetRoutines();
    // A reset empties what was registered but leaves the shared routines that come with the table.
    // The three checks cover one slot of the first sort and two of the second.
    EXPECT_EQ(KindTable[KindPolygon].fn.draw, nullptr);
    EXPECT_NE(KindTable[KindText].fn.hit, nullptr); // shared routines survive a reset
    EXPECT_NE(KindTable[KindIterRule].fn.draw, nullptr);
}

// Keeps the address last passed to RecordLayout, or null when the routine has not run since it was
// cleared.
ObjectRecord* gLaidOut = nullptr;
void RecordLayout(ObjectRecord* object) { gLaidOut = object; }

TEST(KindTable, TextLayoutGoesByTextClass) {
    // Resets the tables start-up filled; they come back when the test ends.
    testsupport::RestoreRoutineTables started;
    KindResetRoutines();
    // Layout routines are registered per text class and not per kind. One registration for
    // TextClassValue is thus enough for KindMeasure to reach it below.
    ASSERT_TRUE(KindRegisterTextLayout(TextClassValue, RecordLayout));
    // Only the address of this char is used. It gives a unique non-null pointer, and nothing on
    // this path may read through it as a real record.
    char object;
    ObjectRecord* o = reinterpret_cast<ObjectRecord*>(&object);
    KindTextLayout(o, KindMeasure);
    EXPECT_EQ(gLaidOut, o);
    // Cleared so that an unwanted call for the picture would show up. Otherwise the pointer left
    // by the measurement would hide the difference.
    gLaidOut = nullptr;
    KindTextLayout(o, KindPicture); // no text class: nothing to lay out
    EXPECT_EQ(gLaidOut, nullptr);
    // This reset is itself under test: the layout table must be emptied along with the kind slots.
    // The guard at the top puts the start-up routines back afterwards.
    KindResetRoutines();
    EXPECT_EQ(TextLayoutTable[TextClassValue], nullptr);
}

TEST(KindTableDeathTest, EmptySlotsAndMisplacedRoutinesFailLoudly) {
    // Resets the tables start-up filled; they come back when the test ends.
    testsupport::RestoreRoutineTables started;
    // In this style googletest runs the death test's child by starting the test binary again
    // instead of continuing from a bare fork, which is dependable even when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KindResetRoutines();
    KindRoutines wrong;
    wrong.init = FailingInit; // points have no init routine
#ifdef NDEBUG
    // With NDEBUG set, asserts are gone and misuse has to be reported by return value. The refused
    // registration must also leave the row unchanged, which the next line checks.
    EXPECT_FALSE(KindRegister(KindPoint, wrong));
    EXPECT_EQ(KindTable[KindPoint].fn.init, nullptr);
    // An empty slot that the kind has is an error status, while a slot the kind does not have
    // counts as nothing to do and returns 0.
    EXPECT_EQ(KindRecordTransfer(nullptr, KindText), KindNoRoutineStatus);
    EXPECT_EQ(KindRecordTransfer(nullptr, KindPoint), 0); // points have no kind record
#else
    // The statement runs in a child process, and the text is matched against what it prints to
    // stderr. The parent's tables are not changed by it.
    EXPECT_DEATH(KindRegister(KindPoint, wrong), "slot the kind does not have");
    EXPECT_DEATH(KindStateTransfer(nullptr, KindPoint), "not registered");
#endif
    // A renderer this build lacks draws nothing, in every build.
    KindDraw(nullptr, nullptr, KindPoint);
    KindDrawHighlight(nullptr, nullptr, KindPoint);
}

// ---- types -----------------------------------------------------------------------------------

TEST(TypeTable, StoredCodesMapBothWays) {
    for (int t = 0; t < TypeCount; ++t) {
        // Because each type must come back from its own code, two types sharing one code would
        // fail here for at least one of them.
        EXPECT_EQ(TypeFromCode(TypeToCode(t)), t) << TypeTable[t].name;
    }
    // Codes that name no type. 82, 83 and 84 are sometimes said to be unused too, but the code
    // column gives them to the three table types, and the column is what files carry.
    for (int code : {20, 21, 22, 24, 25, 26, 29, 30, 31, 32, 85, 86, 1000, -1})
        EXPECT_EQ(TypeFromCode(code), TypeOfFirstParent) << code;
    EXPECT_EQ(TypeFromCode(82), TypeAnyDataTable);
    EXPECT_EQ(TypeFromCode(83), TypeDataTable);
    EXPECT_EQ(TypeFromCode(84), TypeIterDataTable);
    // Codes and type numbers are separate numberings. Code 33 gives TypeMeasure, although 33 as a
    // type number is the axis, as the name tests show.
    EXPECT_EQ(TypeFromCode(33), TypeMeasure);
    // Every code 0..84 either names a type or is one of the unused ones.
    int named = 0;
    // Ten of the codes 0 to 84 are in the unused list above, which leaves 85 - 10 = 75 named ones.
    // Equality with TypeCount means that no code in the range names a type a second time.
    for (int code = 0; code < 85; ++code)
        named += TypeFromCode(code) != TypeOfFirstParent;
    EXPECT_EQ(named, TypeCount);
    EXPECT_EQ(TypeToCode(TypeOfFirstParent), -1);
}

TEST(TypeTable, TreeNumberingAndUnions) {
    // Row 0 is its own parent and row 1 hangs directly below it, so the general rule for parents
    // starts at row 2.
    EXPECT_EQ(TypeTable[TypeNone].parent, 0);
    EXPECT_EQ(TypeTable[TypeObject].parent, 0);
    // A parent always has a smaller number than its child. Walking up the parent column therefore
    // gets strictly lower with each step and must end, which a cycle in the table would prevent.
    for (int t = 2; t < TypeFirstUnion; ++t)
        EXPECT_LT(TypeTable[t].parent, t) << TypeTable[t].name;
    // Unions sit at the end of the table and read their columns the other way round. The type in
    // the parent column is a member of the union, so it is the parent that is-a union and not the
    // union that is-a parent.
    for (int u = TypeFirstUnion; u < TypeCount; ++u) {
        EXPECT_TRUE(TypeIsUnion(u));
        EXPECT_TRUE(TypeIsA(TypeTable[u].parent, u)) << TypeTable[u].name;
        EXPECT_TRUE(TypeIsA(TypeTable[u].shape, u)) << TypeTable[u].name;
    }
}

TEST(TypeTable, IsA) {
    // t is the type tested and c the class it may belong to. Types count as themselves ({4, 4}),
    // and reversed pairs such as {13, 7} and {7, 13} pin the direction. Numbers are written out
    // instead of enumerators, so renumbering the table is noticed here.
    struct Case {
        int t, c;
        bool isA;
    } cases[] = {
        {14, 7, true},
        {14, 68, true},
        {43, 68, true},
        {68, 1, false},
        {4, 4, true},
        {63, 68, true},
        {12, 68, false},
        {13, 7, true},
        {7, 13, false},
        {11, 4, true},
        {4, 11, false},
        {33, 12, true},
        {33, 7, true},
        {58, 54, true},
        {62, 28, true},
        // Nested unions: 72 holds 69 (circle or circle interior) and any arc; 73 holds 70
        // (circle or any interior) and arc interiors.
        {24, 72, true},
        {22, 72, true},
        {16, 72, true},
        {26, 72, true},
        {15, 72, false},
        {16, 73, true},
        {15, 73, true},
        {26, 73, true},
        {22, 73, true},
        {24, 73, false},
        {69, 72, true},
        {70, 73, true},
        {72, 69, false},
        {69, 22, false},
        {15, 74, true},
        {47, 74, true},
        {27, 74, true},
        {16, 74, false},
        {4, 71, true},
        {10, 71, true},
        {37, 71, false},
        {22, 71, true},
        {34, 71, false},
        // Outside the table.
        {76, 1, false},
        {4, 76, false},
        {-1, 1, false},
        {4, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeIsA(c.t, c.c), c.isA) << c.t << " is-a " << c.c;
}

TEST(TypeTable, CommonAncestor) {
    struct Case {
        // Type 0 is neutral: combined with 4 it gives 4, so it can serve as the starting value
        // when folding over a list. A union paired with a different type falls back to the root 1,
        // as {68, 14} shows, but paired with itself it stays 68.
        int a, b, common;
    } cases[] = {
        {14, 12, 7},  {14, 22, 6}, {68, 14, 1},  {68, 68, 68}, {4, 0, 4},    {11, 40, 4},
        {43, 44, 28}, {43, 14, 1}, {24, 26, 23}, {4, 14, 2},   {14, 14, 14}, {66, 67, 65},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeCommonAncestor(c.a, c.b), c.common) << c.a << ", " << c.b;
}

TEST(TypeTable, SpecialisedTypesAndShapesAsStatedForThem) {
    // A point on a path, a midpoint, an intersection, an origin or unit point and a plotted
    // point give a plain point; an axis, a bisector, parallel and perpendicular lines their
    // parent line or ray; tables the root type.
    struct Case {
        int type, raised;
    } raised[] = {{10, 4},  {11, 4},  {40, 4},  {36, 4}, {35, 4}, {53, 4}, {33, 12},
                  {39, 13}, {41, 12}, {42, 12}, {65, 1}, {66, 1}, {67, 1}};
    // Collects the types listed above so that the loop below can prove the reverse: no row outside
    // the list carries the flag.
    std::set<int> flagged;
    for (const Case& c : raised) {
        EXPECT_EQ(TypeRaiseSpecialised(c.type), c.raised) << TypeTable[c.type].name;
        flagged.insert(c.type);
    }
    for (int t = 0; t < TypeCount; ++t) {
        EXPECT_EQ((TypeTable[t].flags & TypeFlagSpecialised) != 0, flagged.count(t) == 1)
            << TypeTable[t].name;
        // For an unflagged type, raising must hand back the same number. Callers can therefore
        // raise any type without first looking at the flag.
        if (!flagged.count(t)) {
            EXPECT_EQ(TypeRaiseSpecialised(t), t);
        }
    }
    // Shapes: midpoint, intersection, origin and plotted point that of a point; a bisector a
    // ray; parallel and perpendicular lines a line; triangles to hexagons a polygon;
    // derivatives a function; every other plain type its own.
    std::set<int> borrowed;
    // Checks one group and also records its members in borrowed. The loop after the groups relies
    // on this record, so the calls must come before it.
    auto shape = [&](std::initializer_list<int> types, int s) {
        for (int t : types) {
            EXPECT_EQ(TypeTable[t].shape, s) << TypeTable[t].name;
            borrowed.insert(t);
        }
    };
    shape({11, 40, 36, 53}, TypePoint);
    shape({39}, TypeRay);
    shape({41, 42}, TypeLine);
    shape({47, 48, 49, 50}, TypePolygon);
    shape({57, 58, 59}, TypeFunction);
    // Row 0 is left out, and the loop stops at the unions, whose shape column holds a member type
    // instead of the union itself.
    for (int t = 1; t < TypeFirstUnion; ++t)
        if (!borrowed.count(t)) {
            EXPECT_EQ(TypeTable[t].shape, t) << TypeTable[t].name;
        }
    // Path classes: every type with one is a path; the construction tools belong to paths.
    for (int t = 1; t < TypeFirstUnion; ++t) {
        if (TypeTable[t].pathClass != TypeNoPath) {
            EXPECT_TRUE(TypeIsA(t, TypeAnyPath)) << TypeTable[t].name;
        }
        if (TypeTable[t].toolClass != TypeNoTool) {
            EXPECT_TRUE(TypeIsA(t, TypeAnyPath)) << TypeTable[t].name;
        }
    }
}

// size is what the routine is told about the buffer and must lie between 1 and 256. A larger value
// would allow writing past the array, and with 0 nothing is written, so the returned string would
// be built from uninitialised characters.
std::string Name(int type, int plural, int form, int size = 256) {
    char buffer[256];
    TypeNameGet(type, plural, form, buffer, size);
    return buffer;
}

TEST(TypeNames, FormsAndPlurals) {
    // The names are loaded explicitly, so this test does not depend on another having run before
    // it.
    TypeNamesLoad();
    EXPECT_EQ(Name(4, 0, 1), "a point");
    EXPECT_EQ(Name(4, 0, 2), "Point"); // a missing form gives form 0
    EXPECT_EQ(Name(4, 0, 0), "Point");
    EXPECT_EQ(Name(4, 1, 0), "Points");
    EXPECT_EQ(Name(4, 1, 1), "Points"); // plural items have one form
    // 75 is just past the table, 0 is the empty type and -1 is below the range. Each gives an
    // empty string and not an error or the name of a neighbouring row.
    EXPECT_EQ(Name(75, 0, 0), "");
    EXPECT_EQ(Name(0, 0, 0), "");
    EXPECT_EQ(Name(-1, 1, 0), "");
    EXPECT_EQ(Name(37, 1, 0), "Loci");
    EXPECT_EQ(Name(33, 1, 0), "Axes");
    EXPECT_EQ(Name(29, 0, 1), "coordinates");
    EXPECT_EQ(Name(29, 1, 0), "Coordinates");
    EXPECT_EQ(Name(56, 0, 1), "a merged text object");
    EXPECT_EQ(Name(56, 1, 0), "Merged Text");
    EXPECT_EQ(Name(63, 1, 0), "Parameters");
    EXPECT_EQ(Name(74, 0, 1), "a perimetered interior");
    EXPECT_EQ(Name(71, 0, 0), "Pre-image");
    EXPECT_EQ(Name(20, 0, 1), "an action button");
    EXPECT_EQ(Name(22, 0, 9), "Circle"); // forms above 5 are split on demand
}

TEST(TypeNames, CutToBufferAndCacheKeepsAnswers) {
    TypeNamesLoad();
    // The size includes the terminating zero, so 4 leaves room for three characters of the full
    // text and 1 leaves room for none.
    EXPECT_EQ(Name(42, 0, 1, 4), "a p");
    EXPECT_EQ(Name(42, 0, 1, 1), "");
    // Seeded with a visible character so that even writing a lone terminator would be detected
    // after the call with size 0.
    char buffer[256] = "x";
    EXPECT_EQ(TypeNameGet(42, 0, 1, buffer, 0), 0);
    EXPECT_STREQ(buffer, "x"); // size 0: nothing written
    // Cycle through more requests than the cache holds and back; answers never change.
    const int types[] = {4, 12, 22, 14, 4, 43, 12, 4};
    // Later rounds ask for names that may since have been cached or pushed out, so both ways of
    // answering are exercised with the same expected text.
    for (int round = 0; round < 3; ++round) {
        for (int t : types) {
            std::string full = Name(t, 0, 0);
            // Asking for the cut version between two full requests matters: if the shortened text
            // were stored as the answer, the next line would get two characters instead of the
            // whole name.
            EXPECT_EQ(Name(t, 0, 0, 3), full.substr(0, 2));
            EXPECT_EQ(Name(t, 0, 0), full);
        }
    }
    char big[256];
    // The return value is the length without the terminator: 8 for the first word, 1 for the space
    // and 12 for the second word make 21. This variant takes no size, so the caller's array must
    // have 256 characters.
    EXPECT_EQ(TypeNameGet256(43, 1, 0, big), 21);
    EXPECT_STREQ(big, "Distance Measurements");
}

// The table's names and the name list are two statements of the same rows: the bare name,
// without spaces, is the enumerator's name except where the enumerator says more.
TEST(TypeNames, NamesLineUpWithTheTableRows) {
    TypeNamesLoad();
    // Type numbers whose two names are expected not to match. The list must be exact, since the
    // comparison below fails for a listed row that matches as well as for an unlisted one that
    // does not.
    const std::set<int> differ = {2,  3,  5,  6,  7,  10, 15, 18, 20, 23, 28, 34, 38, 43, 44, 45,
                                  46, 51, 52, 57, 59, 60, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74};
    for (int t = 1; t < TypeCount; ++t) {
        // Spaces and hyphens are dropped before comparing, so a name such as "Pre-image" is
        // reduced to "Preimage" and then gets the prefix Type.
        std::string bare;
        for (char c : Name(t, 0, 0))
            if (c != ' ' && c != '-') bare += c;
        std::string enumName = TypeTable[t].name;
        std::string expect = "Type" + bare;
        // Two booleans are compared, not two strings: names must agree exactly when the row is
        // absent from differ.
        EXPECT_EQ(expect == enumName, differ.count(t) == 0) << enumName << " / " << bare;
        std::string article = Name(t, 0, 1);
        // rfind with position 0 can match at the very start only, which makes it a prefix test
        // that does not search the rest of the string. The coordinates entry is the one name
        // allowed without an article.
        EXPECT_TRUE(article.rfind("a ", 0) == 0 || article.rfind("an ", 0) == 0 ||
                    article == "coordinates")
            << t << ": " << article;
        EXPECT_FALSE(Name(t, 1, 0).empty()) << t;
    }
}

// ---- productions -------------------------------------------------------------------------------

TEST(ProductionTable, StoredCodesMapBothWays) {
    for (int r = 0; r < ProdCount; ++r) {
        EXPECT_EQ(ProductionFromCode(ProductionToCode(r)), r) << ProductionTable[r].name;
        // The codes by the rule stated for row ranges.
        static const int kIterCodes[] = {76, 89, 77, 88};
        // The four ranges fill the codes 0 to 92 without a gap or overlap. Rows 20 to 79 give 16
        // to 75, rows 80 to 89 give 78 to 87, and rows 16 to 19 take the remaining 76, 89, 77 and
        // 88. Row 20, for example, is stored as 16.
        int code = r <= 15 || r >= 90 ? r : r <= 19 ? kIterCodes[r - 16] : r <= 79 ? r - 4 : r - 2;
        EXPECT_EQ(ProductionToCode(r), code) << ProductionTable[r].name;
    }
    // 92 is the highest code the rule above produces, so 93 is the first value past the end. 65535
    // covers an unsigned 16-bit reading of -1.
    EXPECT_EQ(ProductionFromCode(93), ProdUnknown);
    EXPECT_EQ(ProductionFromCode(94), ProdUnknown);
    EXPECT_EQ(ProductionFromCode(65535), ProdUnknown);
    EXPECT_EQ(ProductionFromCode(-1), ProdUnknown);
    EXPECT_EQ(ProductionFromCode(76), 16);
    EXPECT_EQ(ProductionFromCode(16), 20);
    EXPECT_EQ(ProductionToCode(ProdUnknown), -1);
}

// The type every result of a kind must be.
int TypeOfKind(int kind) {
    // There is no default label, so compilers that check enumerations or readers adding a kind
    // have one plain list to extend. Calculations and measurements deliberately share TypeMeasure.
    switch (kind) {
    case KindText:
        return TypeText;
    case KindPoint:
        return TypePoint;
    case KindStraight:
        return TypeStraight;
    case KindCircle:
        return TypeCircle;
    case KindPolygon:
        return TypePolygon;
    case KindCircleInterior:
        return TypeCircleInterior;
    case KindSampledCurve:
        return TypeGeometric;
    case KindMeasure:
        return TypeMeasure;
    case KindCoordSystem:
        return TypeCoordSystem;
    case KindAxis:
        return TypeAxis;
    case KindButton:
        return TypeButton;
    case KindCalc:
        return TypeMeasure; // calculations; functions are below equations
    case KindArc:
        return TypeArc;
    case KindArcInterior:
        return TypeArcInterior;
    case KindIterRule:
        return TypeIterRule;
    case KindIterImage:
        return TypeIterImage;
    case KindPicture:
        return TypePicture;
    case KindDataTable:
        return TypeAnyDataTable;
    }
    // A kind without a case yields -1. TypeIsA answers false for that, so a production using such
    // a kind fails the test below until a case is added.
    return -1;
}

TEST(ProductionTable, ResultKindsAndTypesAgreeWithTheirRows) {
    // Row 0 takes its kind and type from the request, so the general rules cannot hold for it. It
    // is checked by itself after the loop.
    for (int r = 1; r < ProdCount; ++r) {
        const ProductionDef& p = ProductionTable[r];
        SCOPED_TRACE(p.name);
        if (p.kind == KindOfFirstParent) {
            // Images keep the pre-image's kind and type.
            EXPECT_EQ(p.type, TypeOfFirstParent);
            // The remaining checks compare kind with type, and for an image both are known only
            // once there is a parent.
            continue;
        }
        // Invalid kinds end the test here, because the checks that follow would interpret them as
        // if they were real ones.
        ASSERT_TRUE(KindIsValid(p.kind));
        EXPECT_NE(p.type, TypeOfFirstParent);
        // The final type depends on what drives the locus, so the row can fix no more than the
        // kind. ResolvingResultKindAndType checks the two outcomes.
        if (p.type == TypeLocusByDriver) {
            EXPECT_EQ(p.kind, KindSampledCurve);
            continue;
        }
        // A created object needs one concrete type. Unions describe what a parent may be and are
        // never the type of a result.
        ASSERT_TRUE(TypeIsValid(p.type) && !TypeIsUnion(p.type));
        int type = p.type;
        // Functions do not descend from TypeMeasure, although they share a kind with calculations.
        // Substituting the type lets one check serve both, while p.type keeps the real value for
        // the message.
        if (p.kind == KindCalc && TypeIsA(type, TypeFunction)) type = TypeMeasure;
        EXPECT_TRUE(TypeIsA(type, TypeOfKind(p.kind))) << "type " << p.type << " kind " << p.kind;
        // Measure classes belong to measurements and calculations only.
        EXPECT_EQ(p.measure != ProdMeasureNone, p.kind == KindMeasure || p.kind == KindCalc);
        // Value slots of the text: the texts, measurements and calculations.
        EXPECT_EQ(p.textSlots != ProdNone16,
                  p.kind == KindText || p.kind == KindMeasure || p.kind == KindCalc);
        // Points that may be dragged, split or lie on a parent are points.
        if (p.flags & (ProdFlagDraggable | ProdFlagSplittable | ProdFlagOnFirst)) {
            // The implication goes from flag to kind. A point without any of these flags is fine,
            // but a flagged row of another kind is not.
            EXPECT_EQ(p.kind, KindPoint);
        }
        EXPECT_TRUE(p.takeParent == 0 || p.takeParent <= 3);
    }
    // Row 0 is decided by the request.
    EXPECT_EQ(ProductionTable[0].kind, KindByRequest);
    EXPECT_EQ(ProductionTable[0].type, TypeByRequest);
    EXPECT_EQ(ProductionTable[0].measure, ProdMeasureByObject);
}

TEST(ProductionTable, MeasureClassesAsTheMeasurementsList) {
    struct Case {
        // The class is not unique to a row: ProdFunction and ProdDerivative both have 15.
        // ProdIndependent is listed with the by-object marker because its class depends on the
        // object.
        int row, measure;
    } listed[] = {{ProdMeasureLength, 0},        {ProdMeasureDistance, 1},
                  {ProdMeasurePerpDistance, 2},  {ProdMeasurePerimeter, 3},
                  {ProdMeasureCircumference, 4}, {ProdMeasureAngle, 5},
                  {ProdMeasureArea, 6},          {ProdMeasureArcAngle, 7},
                  {ProdMeasureArcLength, 8},     {ProdMeasureSlope, 9},
                  {ProdMeasureRadius, 10},       {ProdMeasureRatio, 11},
                  {ProdCalculation, 12},         {ProdMeasureAbscissa, 13},
                  {ProdMeasureOrdinate, 14},     {ProdFunction, 15},
                  {ProdDerivative, 15},          {ProdMeasureCoordDistance, 16},
                  {ProdMeasureCoordSlope, 17},   {ProdIndependent, ProdMeasureByObject}};
    std::set<int> rows;
    for (const Case& c : listed) {
        EXPECT_EQ(ProductionTable[c.row].measure, c.measure) << ProductionTable[c.row].name;
        rows.insert(c.row);
    }
    // The reverse direction. A row missing from the list must have no measure class, so a new
    // measurement has to be added above or it fails here.
    for (int r = 0; r < ProdCount; ++r)
        if (!rows.count(r)) {
            EXPECT_EQ(ProductionTable[r].measure, ProdMeasureNone) << ProductionTable[r].name;
        }
}

// The transform class table: class, production and parent count with the pre-image (0: the
// class is not computed as a transformation).
TEST(ProductionTable, TransformClassesAsTheTransformTable) {
    struct Case {
        // parents counts the pre-image too, so a reflection has 2: the object and its mirror. For
        // class 9 the count is 5, and parent positions 0 to 4 must each have a rule.
        int cls, row, parents;
    } classes[] = {
        {0, ProdTranslateByVector, 3},
        {1, ProdTranslateXYFixed, 1},
        {2, ProdTranslateXFixedYValue, 2},
        {3, ProdTranslateXValueYFixed, 2},
        {4, ProdTranslateXYValues, 3},
        {5, ProdTranslatePolarFixed, 1},
        {6, ProdTranslateFixedAngle3Pts, 4},
        {7, ProdTranslateFixedAngleValue, 2},
        {8, ProdTranslateValueAngleFixed, 2},
        {9, ProdTranslateValueAngle3Pts, 5},
        {10, ProdTranslateValueAngleValue, 3},
        {11, ProdRotateFixed, 2},
        {12, ProdRotateAngle3Pts, 5},
        {13, ProdRotateAngleValue, 3},
        {14, ProdDilateFixed, 2},
        {15, ProdDilateSegmentRatio, 4},
        {16, ProdDilatePointRatio, 5},
        {17, ProdDilateValue, 3},
        {18, ProdReflect, 2},
        {19, ProdUnitPointYSquare, 0},
        {20, ProdParamColor, 0},
    };
    std::set<int> rows;
    for (const Case& c : classes) {
        const ProductionDef& p = ProductionTable[c.row];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.xform, c.cls);
        rows.insert(c.row);
        // Classes 19 and 20 have their number checked above but no parents, since they do not act
        // on a pre-image.
        if (c.parents == 0) continue;
        // The signature admits exactly that many parents.
        for (int i = 0; i < c.parents; ++i)
            EXPECT_NE(ProductionParentRule(c.row, c.parents, i).form, ParentRuleNone) << i;
        // Position 0 is the pre-image, and it has the same union type in each transformation. The
        // other positions vary by row.
        EXPECT_EQ(ProductionParentRule(c.row, c.parents, 0).type, TypePathOrPoint);
    }
    for (int r = 0; r < ProdCount; ++r) {
        if (!rows.count(r)) {
            EXPECT_EQ(ProductionTable[r].xform, ProdXformNone) << ProductionTable[r].name;
        }
        // Rows 20 to 38 are the transformations, classes 0 to 18 in order.
        if (r >= 20 && r <= 38) {
            // Row 20 has class 0 and row 38 has class 18. With the list above this also fixes the
            // row numbers themselves, so transformations cannot be reordered without changing
            // both.
            EXPECT_EQ(ProductionTable[r].xform, r - 20);
        }
    }
}

TEST(ProductionTable, ParameterBlocksAsTheirOwnersList) {
    // The transformation records move through their class's record routine.
    const std::set<int> xformRows = {ProdTranslateXYFixed,
                                     ProdTranslateXFixedYValue,
                                     ProdTranslateXValueYFixed,
                                     ProdTranslatePolarFixed,
                                     ProdTranslateFixedAngle3Pts,
                                     ProdTranslateFixedAngleValue,
                                     ProdTranslateValueAngleFixed,
                                     ProdRotateFixed,
                                     ProdDilateFixed};
    // These are the class numbers of the nine rows above, from 1 for the first to 14 for the last.
    // The check guards against a row that stores a transformation record while its class has none
    // to move.
    const std::set<int> xformClasses = {1, 2, 3, 5, 6, 7, 8, 11, 14};
    for (int r = 0; r < ProdCount; ++r) {
        const ProductionDef& p = ProductionTable[r];
        EXPECT_EQ(p.paramForm == ParamXformRecord, xformRows.count(r) == 1) << p.name;
        if (p.paramForm == ParamXformRecord) {
            EXPECT_TRUE(xformClasses.count(p.xform)) << p.name;
        }
    }
    // The loop runs over enumerator values and so needs the unit-point rows to stay next to each
    // other, with these two at the ends.
    for (int r = ProdUnitPointX; r <= ProdUnitPointYRectByAxis; ++r)
        EXPECT_EQ(ProductionTable[r].paramForm, ParamOneReal);
    EXPECT_EQ(ProductionTable[ProdPlotPointXY].paramForm, ParamTwoReals);
    EXPECT_EQ(ProductionTable[ProdPlotPointPolar].paramForm, ParamTwoReals);
    EXPECT_EQ(ProductionTable[ProdParamColor].paramForm, ParamColour);
    EXPECT_EQ(ProductionTable[ProdPointOnPath].paramForm, ParamPathRecord);
    EXPECT_EQ(ProductionTable[ProdActionButton].paramForm, ParamButton);
}

// Description items that the object chooses among, as the descriptions list them.
TEST(ProductionTable, ChosenDescriptionItems) {
    struct Case {
        int item;
        // The full set of rows for the item. Comparing whole sets catches an extra row as well as
        // a missing one.
        std::set<int> rows;
    } cases[] = {
        {107, {ProdMeasureRatio}},    {108, {ProdMeasureArcLength}},
        {109, {ProdMeasureArcAngle}}, {110, {ProdActionButton}},
        {111, {ProdIndependent}},     {112, {ProdCalculation}},
        {113, {ProdFunctionPlot}},    {114, {ProdIterRule, ProdIterRuleValueDepth}},
        {115, {ProdParamColor}},
    };
    for (const Case& c : cases) {
        std::set<int> rows;
        for (int r = 0; r < ProdCount; ++r)
            if (ProductionTable[r].desc == c.item) rows.insert(r);
        EXPECT_EQ(rows, c.rows) << c.item;
    }
    // 115 is the largest item in the list above, so no row may refer to a description beyond it.
    for (int r = 0; r < ProdCount; ++r)
        EXPECT_LE(ProductionTable[r].desc, 115);
}

TEST(ProductionTable, FlagsOnTheRowsTheirMeaningsName) {
    // Gathers the rows in which the flag is set. The tests compare the result with a complete set,
    // which means that granting a flag to another row needs a change here.
    auto rowsWith = [](uint32_t flag) {
        std::set<int> rows;
        for (int r = 0; r < ProdCount; ++r)
            if (ProductionTable[r].flags & flag) rows.insert(r);
        return rows;
    };
    EXPECT_EQ(rowsWith(ProdFlagSegmentOrLine), (std::set<int>{ProdSegment, ProdLine}));
    EXPECT_EQ(rowsWith(ProdFlagAxisLike),
              (std::set<int>{ProdIterRule, ProdIterRuleValueDepth, ProdAxisByUnitPoint,
                             ProdAxisByUnitLength, ProdAxisOfUnitCircle, ProdCoordSystem}));
    EXPECT_EQ(rowsWith(ProdFlagFunction), (std::set<int>{ProdFunction, ProdDerivative}));
    EXPECT_EQ(rowsWith(ProdFlagShowsValues), (std::set<int>{ProdMergedText, ProdCaptionAtPoint,
                                                            ProdDataTable, ProdIterDataTable}));
    EXPECT_EQ(rowsWith(ProdFlagLabelSkipsFirst), (std::set<int>{ProdArcOnCircle, ProdArcByCenter}));
    // Images take their style from the pre-image.
    for (int r = 0; r < ProdCount; ++r)
        if (ProductionTable[r].kind == KindOfFirstParent) {
            EXPECT_TRUE(ProductionTable[r].flags & ProdFlagStyleFromFirst)
                << ProductionTable[r].name;
        }
    // The delete rule is read through its accessor for one row of each value, 0 to 4.
    EXPECT_EQ(ProductionDeleteRule(ProdIterImage), 3);
    EXPECT_EQ(ProductionDeleteRule(ProdAxisByUnitPoint), 4);
    EXPECT_EQ(ProductionDeleteRule(ProdUnitPointX), 2);
    EXPECT_EQ(ProductionDeleteRule(ProdUnitPointYSquare), 1);
    EXPECT_EQ(ProductionDeleteRule(ProdMidpoint), 0);
}

TEST(ProductionTable, DragRolesShareTheFifthEntry) {
    // The second argument is the mode and the last the position of the parent. Positions from 4
    // upwards read the fifth entry, so parent 9 on the next line gets the same role as parent 4,
    // and parent 6 of the rotation also reads entry 4.
    EXPECT_EQ(ProductionDragRole(ProdTranslateValueAngle3Pts, 0, 4), 4);
    EXPECT_EQ(ProductionDragRole(ProdTranslateValueAngle3Pts, 2, 9), 4);
    EXPECT_EQ(ProductionDragRole(ProdRotateAngle3Pts, 1, 6), 2);
    EXPECT_EQ(ProductionDragRole(ProdTranslateByVector, 0, 1), 2);
    // The same row and parent have role 2 in mode 0 and role 3 here in mode 1, so the mode cannot
    // be ignored.
    EXPECT_EQ(ProductionDragRole(ProdTranslateByVector, 1, 1), 3);
    EXPECT_EQ(ProductionDragRole(ProdActionButton, 2, 0), ProdDragUnaffected);
    EXPECT_EQ(ProductionDragRole(ProdMidpoint, 3, 0), ProdDragUnaffected); // no mode 3
    // Walks the whole array, three modes by five entries, to keep each stored role within 0 to 7.
    for (int r = 0; r < ProdCount; ++r)
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < 5; ++i)
                EXPECT_LE(ProductionTable[r].drag[m][i], 7);
}

TEST(ProductionTable, ResolvingResultKindAndType) {
    // Images: an axis gives a straight object of its parent line type.
    EXPECT_EQ(ProductionResultKind(ProdReflect, 0, KindAxis), KindStraight);
    // Only an axis changes kind when it is imaged, as the imageKind column says; a circle stays a
    // circle.
    EXPECT_EQ(ProductionResultKind(ProdReflect, 0, KindCircle), KindCircle);
    EXPECT_EQ(ProductionResultType(ProdReflect, 0, KindAxis, TypeAxis), TypeLine);
    EXPECT_EQ(ProductionResultType(ProdRotateFixed, 0, KindPoint, TypeMidpoint), TypePoint);
    EXPECT_EQ(ProductionResultType(ProdRotateFixed, 0, KindPoint, TypePointOnPath), TypePoint);
    EXPECT_EQ(ProductionResultType(ProdRotateFixed, 0, KindStraight, TypeBisector), TypeRay);
    // A table type is raised to the root type because its image has no more specific parent to
    // fall back to. A triangle on the next line is not flagged as specialised and stays a
    // triangle.
    EXPECT_EQ(ProductionResultType(ProdRotateFixed, 0, KindDataTable, TypeDataTable), TypeObject);
    EXPECT_EQ(ProductionResultType(ProdDilateFixed, 0, KindPolygon, TypeTriangle), TypeTriangle);
    // Loci by their driver.
    EXPECT_EQ(ProductionResultType(ProdLocus, 0, KindPoint, TypeMidpoint), TypeLocus);
    EXPECT_EQ(ProductionResultType(ProdLocus, 0, KindCircle, TypeCircle), TypeLocusOfPaths);
    // The request decides rows 0 and 80 (80 defaults to an approximate derivative).
    EXPECT_EQ(ProductionResultKind(ProdIndependent, KindCalc, KindPoint), KindCalc);
    EXPECT_EQ(ProductionResultType(ProdIndependent, TypeParameter, 0, 0), TypeParameter);
    // -1 stands for no request and selects the row's default. An explicit type, as in the next
    // check, wins over it.
    EXPECT_EQ(ProductionResultType(ProdDerivative, -1, KindCalc, TypeFunction),
              TypeApproxDerivative);
    EXPECT_EQ(ProductionResultType(ProdDerivative, TypeDerivative, KindCalc, TypeFunction),
              TypeDerivative);
    // A row with a fixed type ignores both the request and the parent: asking for TypeLine still
    // gives a midpoint.
    EXPECT_EQ(ProductionResultType(ProdMidpoint, TypeLine, KindStraight, TypeSegment),
              TypeMidpoint);
}

// ---- parent rules ------------------------------------------------------------------------------

ObjectRecord* Obj(char& c) { return reinterpret_cast<ObjectRecord*>(&c); }

TEST(ProductionParents, DistinctnessRules) {
    // Four separate variables give four different addresses. Distinctness is about object
    // identity, so pointers are enough and their contents are never read.
    char a, b, c, d;
    ObjectRecord* A = Obj(a);
    ObjectRecord* B = Obj(b);
    ObjectRecord* C = Obj(c);
    ObjectRecord* D = Obj(d);
    struct Case {
        // 0 demands nothing, 255 demands that no parent repeats, and 1 demands at least three
        // different ones. Any other value holds sets of positions, one per byte, with position n
        // at bit n+1. 0x060C is thus {1,2} in the low byte and {0,1} in the next, so A, B, A
        // passes: positions 0 and 2 are in no common set.
        int rule;
        std::vector<ObjectRecord*> parents;
        bool ok;
    } cases[] = {
        {255, {A, B, A}, false},        {255, {A, B, C}, true},        {255, {A}, true},
        {1, {A, B, A, B}, false},       {1, {A, B, C}, true},          {1, {A, A, B, C}, true},
        {0x060C, {A, B, A}, true},      {0x060C, {A, A, C}, false},    {0x060C, {A, B, B}, false},
        {0, {A, A, A}, true},           {0x06, {A, A, B}, false},      {0x06, {A, B, B}, true},
        {0x38, {A, B, C, D, C}, false}, {0x38, {A, A, C, D, B}, true}, {0x1C, {A, B, C, B}, false},
        {0x18, {A, B, C, C}, false},    {0x0E, {A, B}, true}, // positions beyond the parent count
                                                              // are not compared
    };
    for (const Case& k : cases)
        EXPECT_EQ(ProductionRuleDistinct(k.rule, k.parents.data(), (int)k.parents.size()), k.ok)
            << std::hex << k.rule << std::dec << " with " << k.parents.size();
    // The first and last parent are the same object. A segment row rejects that, whereas an angle
    // needs the middle one to differ from both neighbours and lets the outer two coincide.
    ObjectRecord* aba[] = {A, B, A};
    EXPECT_FALSE(ProductionParentsDistinct(ProdSegment, aba, 2 + 1));
    EXPECT_TRUE(ProductionParentsDistinct(ProdMeasureAngle, aba, 3));
    // An unknown row answers false, so a caller that checks before building cannot proceed with a
    // production that does not exist.
    EXPECT_FALSE(ProductionParentsDistinct(ProdUnknown, aba, 3));
}

// The table's distinctness and parent-type columns as written.
struct Written {
    int row;
    // Either "-", "all", "3 different" or position sets in braces, which WrittenRule turns into
    // the number stored in the table.
    const char* distinct;
    // Entries are separated by a comma and a space. A number is a type, "own" the object's own
    // shape, and a star makes the entry apply to each further parent. "(A else B)" accepts either
    // type, while "[n] X else Y" uses X for exactly n parents and Y for other counts.
    const char* parents;
};
// One entry per production row, which the column test checks by size. Types are given as numbers,
// so the list stays an independent statement and does not follow when an enumerator is changed.
const Written kWritten[] = {
    {0, "-", "-"},
    {1, "-", "14"},
    {2, "all", "4*"},
    {3, "all", "4*"},
    {4, "-", "4, 68"},
    {5, "-", "4, 7"},
    {6, "-", "4, 7"},
    {7, "{1,2} {0,1}", "4*"},
    {8, "3 different", "4*"},
    {9, "all", "7, 7"},
    {10, "-", "22"},
    {11, "-", "7, 8"},
    {12, "-", "7, 8"},
    {13, "all", "8, 8"},
    {14, "all", "8, 8"},
    {15, "-", "5"},
    {16, "-", "routine"},
    {17, "-", "routine"},
    {18, "-", "own*"},
    {19, "-", "own*"},
    {20, "{0,1}", "71, 4*"},
    {21, "-", "71"},
    {22, "-", "71, 43*"},
    {23, "-", "71, 43*"},
    {24, "-", "71, 43*"},
    {25, "-", "71"},
    {26, "{0,1,2}", "71, 4*"},
    {27, "-", "71, 44"},
    {28, "-", "71, 43*"},
    {29, "{1,2,3}", "71, 4, 4, 4, 43"},
    {30, "-", "71, 44, 43"},
    {31, "-", "71, 4*"},
    {32, "{2,3,4}", "71, 4*"},
    {33, "-", "71, 4, 44"},
    {34, "-", "71, 4*"},
    {35, "{2,3}", "71, 4, 14, 14"},
    {36, "{2,3,4}", "71, 4*"},
    {37, "-", "71, 4, 46"},
    {38, "-", "71, 7"},
    {39, "-", "own, 5, 4"},
    {40, "-", "14"},
    {41, "-", "4*"},
    {42, "-", "4, 7"},
    {43, "-", "74"},
    {44, "-", "69"},
    {45, "{1,2} {0,1}", "4*"},
    {46, "-", "73"},
    {47, "-", "[1] 23 else 22, 4*"},
    {48, "-", "[1] 23 else 22, 4*"},
    {49, "-", "7"},
    {50, "-", "72"},
    {51, "-", "[2] 14, 14 else 4*"},
    {52, "-", "(28 else 54)*"},
    {53, "-", "4, 34"},
    {54, "-", "12, 34"},
    {55, "-", "22, 34"},
    {56, "-", "4*"},
    {57, "-", "4*"},
    {58, "-", "4*"},
    {59, "-", "4*"},
    {60, "-", "33*"},
    {61, "-", "33*"},
    {62, "-", "4*"},
    {63, "-", "4, 68"},
    {64, "-", "22"},
    {65, "-", "33*"},
    {66, "all", "routine"},
    {67, "all", "4*"},
    {68, "all", "4*"},
    {69, "-", "4, 34"},
    {70, "-", "4, 34"},
    {71, "-", "34"},
    {72, "-", "34"},
    {73, "-", "28, 28, 34"},
    {74, "-", "28, 28, 34"},
    {75, "-", "(28 else 54)*"},
    {76, "-", "54, 34"},
    {77, "-", "1*"},
    {78, "-", "4, 34"},
    {79, "-", "71, 28*"},
    {80, "-", "(28 else 54)*"}, // a derivative also reads the values its function uses
    {81, "{0,1}", "22, 4, 4"},
    {82, "{0,1,2}", "4*"},
    {83, "{0,1,2}", "4*"},
    {84, "-", "24"},
    {85, "-", "24"},
    {86, "-", "4*"},
    {87, "{0,1}", "4*"},
    {88, "-", "4, 4, 34"},
    {89, "-", "7, 34"},
    {90, "-", "4, 17"},
    {91, "-", "own*"},
    {92, "-", "own*"},
};

// Decodes the written distinctness column: "-", "all", "3 different" or position sets.
int WrittenRule(const std::string& s) {
    if (s == "-") return 0;
    if (s == "all") return 255;
    if (s == "3 different") return 1;
    // Sets are packed from the low byte upwards. In "{1,2} {0,1}" the first set gives 4 | 8 = 0x0C
    // and the second 2 | 4 = 0x06, shifted by 8, which makes 0x060C.
    int rule = 0, shift = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '{') continue;
        int set = 0;
        // Steps past the opening brace and reads up to the closing one, where the outer loop
        // carries on. Each brace must be closed, as the end of the string is not tested here, and
        // each digit is a position by itself, so positions have one digit.
        for (++i; s[i] != '}'; ++i)
            if (s[i] >= '0' && s[i] <= '9') set |= 2 << (s[i] - '0');
        rule |= set << shift;
        // The next set goes into the next byte. Positions up to 6 fit, because 2 << 6 is the top
        // bit of a byte.
        shift += 8;
    }
    return rule;
}

TEST(ProductionParents, DistinctnessColumnAsWritten) {
    // ASSERT, because the loop would otherwise pass with rows missing from the list.
    ASSERT_EQ(std::size(kWritten), (size_t)ProdCount);
    for (const Written& p : kWritten)
        EXPECT_EQ(ProductionTable[p.row].distinct, WrittenRule(p.distinct))
            << ProductionTable[p.row].name << ": " << p.distinct;
}

// A written parent-type sequence: entries, then an optional entry for every further parent.
struct Seq {
    std::vector<ParentRule> entries;
    bool repeats = false;
    // Has a meaning only when repeats is true; otherwise the sequence admits exactly as many
    // parents as it has entries.
    ParentRule repeat{};
};

ParentRule WrittenEntry(std::string s) {
    // The two zeros are fillers. SameRule does not look at the type fields for this form.
    if (s == "own") return {ParentRuleOwnShape, 0, 0};
    if (s[0] == '(') { // "(A else B)"
        int a = 0, b = 0;
        sscanf(s.c_str(), "(%d else %d)", &a, &b);
        return {ParentRuleEither, a, b};
    }
    // Whatever is left must be a plain number. std::stoi throws on other text, so a typing error
    // in the list ends the test instead of producing type 0.
    return {ParentRuleType, std::stoi(s), 0};
}

Seq WrittenSeq(const std::string& s) {
    Seq seq;
    size_t start = 0;
    // Trace for "71, 4*": the first pass finds the separator at 2 and stores type 71 as a fixed
    // entry. The second starts at 4, takes "4*" up to the end of the string, and makes type 4 the
    // repeating entry.
    while (start < s.size()) {
        size_t end = s.find(", ", start);
        std::string item =
            s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The star is cut off before decoding, since WrittenEntry knows nothing of it. For "(28
        // else 54)*" this leaves the bracketed pair, which contains no comma and so was not split.
        if (item.back() == '*') {
            seq.repeats = true;
            seq.repeat = WrittenEntry(item.substr(0, item.size() - 1));
        } else {
            seq.entries.push_back(WrittenEntry(item));
        }
        if (end == std::string::npos) break;
        // Moves past the comma and the space. Skipping one character less would leave a leading
        // blank in the next item.
        start = end + 2;
    }
    return seq;
}

// Compares only the fields that the form gives a meaning to. Two rules with the own-shape form are
// the same even if their unused type fields differ.
bool SameRule(const ParentRule& a, const ParentRule& b) {
    if (a.form != b.form) return false;
    if (a.form == ParentRuleType) return a.type == b.type;
    if (a.form == ParentRuleEither) return a.type == b.type && a.elseType == b.elseType;
    return true;
}

// Decoding the signature list reproduces the written parent types for every parent count the
// written form admits.
TEST(ProductionParents, DecodedSignaturesReproduceTheWrittenColumn) {
    for (const Written& p : kWritten) {
        std::string s = p.parents;
        SCOPED_TRACE(std::string(ProductionTable[p.row].name) + ": " + s);
        if (s == "routine") {
            // A row decided by a routine has a marker where others have a signature number. Valid
            // signatures are smaller than the marker, which the check after this block uses.
            EXPECT_EQ(ProductionTable[p.row].signature, ProdSignatureByRoutine);
            EXPECT_EQ(ProductionParentRule(p.row, 2, 0).form, ParentRuleRoutine);
            continue;
        }
        EXPECT_LT(ProductionTable[p.row].signature, ProdSignatureByRoutine);
        if (s == "-") continue; // built without parents
        // No parent count equals -1, so a row without a bracketed count always takes the otherwise
        // sequence.
        int choiceCount = -1;
        Seq chosen, otherwise;
        if (s[0] == '[') {
            // For "[1] 23 else 22, 4*" the digit gives 1 and " else " is found at 6. The chosen
            // part is the two characters from 4, "23", and the rest starts at 12, "22, 4*". Rows
            // beginning with a round bracket also contain " else " but do not come here.
            choiceCount = s[1] - '0';
            size_t e = s.find(" else ");
            chosen = WrittenSeq(s.substr(4, e - 4));
            otherwise = WrittenSeq(s.substr(e + 6));
        } else {
            otherwise = WrittenSeq(s);
        }
        int checked = 0;
        // Counts up to 8 are longer than the longest written sequence, which has five entries, so
        // repeating entries are tested well past the fixed ones.
        for (int count = 1; count <= 8; ++count) {
            const Seq& seq = count == choiceCount ? chosen : otherwise;
            int fixed = (int)seq.entries.size();
            // Skips counts the written form does not admit. "4, 7" is checked for 2 parents only,
            // while "71, 4*" has one fixed entry and is checked for 1 to 8.
            if (seq.repeats ? count < fixed : count != fixed) continue;
            for (int i = 0; i < count; ++i) {
                ParentRule expected = i < fixed ? seq.entries[i] : seq.repeat;
                ParentRule got = ProductionParentRule(p.row, count, i);
                EXPECT_TRUE(SameRule(got, expected))
                    << "count " << count << " parent " << i << ": form " << got.form << " type "
                    << got.type;
            }
            ++checked;
        }
        // Without this a row whose counts were all skipped would pass without a single comparison.
        EXPECT_GT(checked, 0);
    }
}

TEST(ProductionParents, TypeChecksOfNewObjects) {
    // Types are matched by is-a, so a midpoint serves as a point and a sector as an interior with
    // a perimeter. The parent count can also select the rule: an arc alone suits
    // ProdMeasureArcAngle, but with two points the first parent must be a circle.
    struct Case {
        int row;
        std::vector<int> types;
        bool ok;
    } cases[] = {
        {ProdMidpoint, {TypeSegment}, true},
        {ProdMidpoint, {TypeLine}, false},
        {ProdCircleByRadius, {TypePoint, TypeDistanceMeasure}, true},
        {ProdCircleByRadius, {TypeMidpoint, TypeSegment}, true},
        {ProdCircleByRadius, {TypePoint, TypePoint}, false},
        {ProdCalculation, {TypeDistanceMeasure, TypeFunction, TypeParameter}, true},
        {ProdCalculation, {TypePoint}, false},
        {ProdMeasureArcAngle, {TypeArc}, true},
        {ProdMeasureArcAngle, {TypeCircle}, false},
        {ProdMeasureArcAngle, {TypeCircle, TypePoint, TypePoint}, true},
        {ProdMeasureArcAngle, {TypeArc, TypePoint, TypePoint}, false},
        {ProdMeasureRatio, {TypeSegment, TypeSegment}, true},
        {ProdMeasureRatio, {TypePoint, TypePoint}, false},
        {ProdMeasureRatio, {TypePoint, TypePoint, TypePoint}, true},
        {ProdReflect, {TypeCircleInterior, TypeAxis}, true},
        {ProdReflect, {TypeCaption, TypeLine}, false},
        {ProdLocus, {TypeIntersection, TypeCircle, TypePointOnPath}, true},
        {ProdLocus, {TypeSegment, TypeCircle, TypePoint}, true},
        {ProdIterImage, {TypeMidpoint, TypeTriangle, TypeLine}, true},
        {ProdMeasurePerimeter, {TypeArcSector}, true},
        {ProdMeasurePerimeter, {TypeCircleInterior}, false},
        {ProdMeasureArea, {TypeCircle}, true},
        {ProdMeasureRadius, {TypeArc}, true},
        {ProdMeasureRadius, {TypeSegment}, false},
        {ProdCaptionAtPoint, {TypePoint, TypeMergedText}, true},
        {ProdMergedText, {TypeCaption, TypeAngleMeasure, TypeFunction}, true},
        {ProdUnknown, {TypePoint}, false},
    };
    // One case uses ProdUnknown, which is no index into the table. The message falls back to the
    // name of row 0 so that building the text does not read outside it.
    for (const Case& c : cases)
        EXPECT_EQ(ProductionParentTypesMatch(c.row, nullptr, c.types.data(), (int)c.types.size()),
                  c.ok)
            << ProductionTable[c.row < ProdCount ? c.row : 0].name << " with " << c.types.size();
}

// The last parent position the routine below was asked about, or -1 before it has been called.
int gAskedIndex = -1;
// Demands a point in the first position and accepts any object after it, so both a pass and a
// failure can be provoked.
int ButtonLikeParentType(const ObjectRecord*, int index) {
    gAskedIndex = index;
    return index == 0 ? TypePoint : TypeObject;
}

TEST(ProductionParents, RoutineSignatures) {
    // Resets the tables start-up filled; they come back when the test ends.
    testsupport::RestoreRoutineTables started;
    ProductionResetRoutines();
    for (int r = 0; r < ProdCount; ++r) {
        // These are the three rows written as "routine" above. All the others must have neither
        // the marker nor a parent-type routine after a reset.
        bool byRoutine = r == ProdIterRule || r == ProdIterRuleValueDepth || r == ProdActionButton;
        EXPECT_EQ(ProductionTable[r].signature == ProdSignatureByRoutine, byRoutine);
        if (!byRoutine) {
            EXPECT_EQ(ProductionParentTypeFn(r), nullptr);
        }
    }
    ProductionRoutines r;
    r.parentType = ButtonLikeParentType;
    ASSERT_TRUE(ProductionRegister(ProdActionButton, r));
    // The midpoint satisfies the demand for a point and the circle the demand for an object. That
    // the last index asked is 1 shows the routine was consulted for the second parent as well, not
    // only the first.
    int types[] = {TypeMidpoint, TypeCircle};
    EXPECT_TRUE(ProductionParentTypesMatch(ProdActionButton, nullptr, types, 2));
    EXPECT_EQ(gAskedIndex, 1);
    int wrong[] = {TypeCircle};
    EXPECT_FALSE(ProductionParentTypesMatch(ProdActionButton, nullptr, wrong, 1));
    ProductionResetRoutines();
}

int gComputed = 0;
// The comma expression counts the call and then returns 0, the status for success, whatever the
// count is.
int CountingCompute(ObjectRecord*, ObjectRecord* const*) { return ++gComputed, 0; }
int SomeTransfer(StreamField*, ObjectRecord*) { return 0; }

TEST(ProductionParents, ComputeSlots) {
    // Resets the tables start-up filled; they come back when the test ends.
    testsupport::RestoreRoutineTables started;
    ProductionResetRoutines();
    int row = -1, slot = -1;
    // After the reset the search finds the first gap in row order, and row 0 is already without
    // its first slot.
    ASSERT_TRUE(ProductionFirstUnfilledSlot(&row, &slot));
    EXPECT_EQ(row, ProdIndependent);
    EXPECT_EQ(slot, 0);
    // The action button computes nothing, and says so without registration.
    EXPECT_EQ(ProductionCompute(ProdActionButton, nullptr, nullptr), 0);
    EXPECT_EQ(ProductionParamTransfer(ProdMidpoint, nullptr, nullptr), 0); // no block
    ProductionRoutines r;
    r.compute = CountingCompute;
    r.paramTransfer = SomeTransfer;
    // Accepted because a fixed rotation keeps a parameter block. The death test offers the same
    // transfer routine to a midpoint, which has none, and is refused.
    ASSERT_TRUE(ProductionRegister(ProdRotateFixed, r));
    // The status 0 alone would not show that the routine ran, since the action button also returns
    // 0. The count does, so it has to start from zero.
    gComputed = 0;
    EXPECT_EQ(ProductionCompute(ProdRotateFixed, nullptr, nullptr), 0);
    EXPECT_EQ(gComputed, 1);
    ProductionResetRoutines();
    // As with the kinds, registered routines go and built-in ones stay. The action button's
    // compute routine is part of the table and needs no registration.
    EXPECT_EQ(ProductionTable[ProdRotateFixed].fn.compute, nullptr);
    EXPECT_NE(ProductionTable[ProdActionButton].fn.compute, nullptr);
}

TEST(ProductionParentsDeathTest, EmptyComputeSlotFailsLoudly) {
    // Resets the tables start-up filled; they come back when the test ends.
    testsupport::RestoreRoutineTables started;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ProductionResetRoutines();
    ProductionRoutines r;
    r.paramTransfer = SomeTransfer; // a midpoint has no parameter block
#ifdef NDEBUG
    // A missing compute routine has its own status in release builds, so it differs from the 0 of
    // a row that has nothing to compute.
    EXPECT_EQ(ProductionCompute(ProdMidpoint, nullptr, nullptr), ProdNoRoutineStatus);
    EXPECT_FALSE(ProductionRegister(ProdMidpoint, r));
#else
    // Debug builds stop at the call itself. The two messages tell a routine that was never
    // registered from one offered to a row that has no place for it.
    EXPECT_DEATH(ProductionCompute(ProdMidpoint, nullptr, nullptr), "not registered");
    EXPECT_DEATH(ProductionRegister(ProdMidpoint, r), "slot the row does not have");
#endif
}

} // namespace
