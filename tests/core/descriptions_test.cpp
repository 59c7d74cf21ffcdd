// Descriptions of constructions, word for word, with their non-existence reasons.
#include "engine/core/core_hooks.h"
#include "engine/core/descriptions.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "tests/core/label_fixture.h"
#include "tests/support/restore.h"

#include <string>
#include <vector>

namespace {

class DescriptionsTest : public labeltest::LabelledTest {
protected:
    // The test that gives a bare object a button's action puts back what start-up left.
    testsupport::Restore<CoreHooks> coreHooks{CoreHooksTable};

    static std::string Describe(ObjectRecord* o) {
        char* text = ObjDescribe(o, -1);
        std::string s = text ? text : "<null>";
        MemFree(text);
        return s;
    }
    static std::string Expand(ObjectRecord* o, char c, int form = 0) {
        DescribeContext context{o, -1};
        char buffer[1024];
        const int n = ObjDescribeExpand(&context, c, form, buffer, sizeof buffer);
        EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
        return buffer;
    }
    // A parameter block of raw bytes.
    static PtrList Block(const std::vector<uint8_t>& bytes) {
        PtrList l = 0;
        const int slots = int((bytes.size() + kPtrSlot - 1) / kPtrSlot);
        EXPECT_EQ(PtrListNew(slots, slots, &l), 1);
        std::memset(PtrListItems(l), 0, slots * kPtrSlot);
        std::memcpy(PtrListItems(l), bytes.data(), bytes.size());
        return l;
    }
};

TEST_F(DescriptionsTest, MidpointOfASegment) {
    std::vector<ObjectRecord*> p = Named(2);
    ObjectRecord* ab = Make(ProdSegment, {p[0], p[1]});
    ObjectRecord* mid = Make(ProdMidpoint, {ab});
    LabelGetText(mid, LabelLevelAuto, nullptr);
    EXPECT_EQ(Describe(mid), "Midpoint C is the midpoint of Segment AB.");
    EXPECT_EQ(Describe(ab), "Segment AB connects Point A and Point B.");
    EXPECT_EQ(Describe(p[0]), "Point A is an independent object.");
    EXPECT_EQ(Expand(mid, 'A', 1), "a midpoint C");
    EXPECT_EQ(Expand(mid, 'b'), "AB");
    EXPECT_EQ(Expand(mid, 'C'), "") << "no such parent";
    EXPECT_EQ(Expand(mid, 'x'), "1");
}

TEST_F(DescriptionsTest, IntersectionOfParallelLinesDoesNotExist) {
    std::vector<ObjectRecord*> p = Named(3);
    ObjectRecord* line = Make(ProdLine, {p[0], p[1]});
    ObjectRecord* parallel = Make(ProdParallel, {p[2], line});
    ObjectRecord* x = Make(ProdIntersectStraights, {line, parallel});
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(x->exists);
    LabelGetText(parallel, LabelLevelAuto, nullptr);
    LabelGetText(x, LabelLevelAuto, nullptr);
    EXPECT_EQ(Describe(parallel), "Line j is parallel to Line AB passing through Point C.");
    EXPECT_EQ(Describe(x), "Intersection D is the intersection of Line AB and Parallel Line j. It "
                           "does not currently exist because its parents do not intersect.");
    // In a tool's definition no reason is given.
    sketch->toolPairCount = 1;
    EXPECT_EQ(Describe(x), "Intersection D is the intersection of Line AB and Parallel Line j.");
    sketch->toolPairCount = 0;
    // One missing parent is named in the reason.
    ObjectRecord* onward = Make(ProdSegment, {x, p[0]});
    EXPECT_EQ(Describe(onward), "Segment DA connects Intersection D and Point A. It does not "
                                "currently exist because Intersection D does not exist.");
}

TEST_F(DescriptionsTest, ParentListsStopAfterSixLabels) {
    // A bare object given a hide button's action: the parent list is the point here.
    CoreHooksTable.buttonAction = [](ObjectRecord*, int* hideShow) {
        *hideShow = 0;
        return 0; // hide
    };
    std::vector<ObjectRecord*> p = Named(8);
    ObjectRecord* hide = Button({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(Describe(hide), "This button hides 8 Points.");
    EXPECT_EQ(Expand(hide, 'I'), "Points A, B, C, D, E, F...");
    EXPECT_EQ(Expand(hide, 'W'), "Points A, C, E, G");
    EXPECT_EQ(Expand(hide, 'w'), "Points B, D, F, H");
    EXPECT_EQ(Expand(hide, 'X'), "8");
    EXPECT_EQ(Expand(hide, 'Y'), "Points");
}

TEST_F(DescriptionsTest, NumbersComeFromTheParameterBlockAndNeverPastIt) {
    // The block below is laid out for the description's numbers, not as a transformation the
    // image's own routine would accept, so a shift to the right stands in for it.
    ProductionRoutines shift;
    shift.compute = [](ObjectRecord* o, ObjectRecord* const* parents) {
        const GeomPoint q = PointPosition(parents[0]);
        PointSetPosition(o, q.x + 10, q.y, 1, nullptr, 0);
        return 0;
    };
    ProductionRegister(ProdTranslateXYFixed, shift);
    std::vector<ObjectRecord*> p = Named(1);
    // Reals at bytes 8 (horizontal) and 32 (vertical), the distance unit (1: cm) at byte 16.
    std::vector<uint8_t> bytes(40, 0);
    const double dx = 2.5, dy = -1.25;
    const int32_t unit = 1;
    std::memcpy(bytes.data() + 8, &dx, 8);
    std::memcpy(bytes.data() + 16, &unit, 4);
    std::memcpy(bytes.data() + 32, &dy, 8);
    ObjectRecord* moved = Make(ProdTranslateXYFixed, {p[0]}, Block(bytes));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Describe(moved),
              "Point A' is the translation of Point A by 2.5 cm horizontally and -1.25 cm "
              "vertically.");
    // ^4 reads a real at byte 16 and its angle unit at byte 24 (0: radians).
    EXPECT_EQ(Expand(moved, '4'), "0.0 radians");
    // ^2 needs 8 bytes at 40 and its unit at 48: beyond this block, so nothing.
    EXPECT_EQ(Expand(moved, '2'), "");

    // A short block from a file: the numbers past its end expand to nothing.
    ObjectRecord* shortBlock = Make(ProdTranslateXYFixed, {p[0]}, Block({1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_NE(shortBlock, nullptr);
    for (char c = '0'; c <= '9'; ++c) {
        if (c == '6' || c == '8') continue; // the real at byte 0 is inside the block
        EXPECT_EQ(Expand(shortBlock, c), "") << c;
    }
    EXPECT_NE(Expand(shortBlock, '6'), "");
    EXPECT_NE(Expand(shortBlock, '8'), "");
    // No block at all.
    EXPECT_EQ(Expand(p[0], '6'), "");
    // An out-of-range unit shows the number without one.
    const int32_t badUnit = 7;
    std::memcpy(bytes.data() + 16, &badUnit, 4);
    ObjectRecord* oddUnit = Make(ProdTranslateXYFixed, {p[0]}, Block(bytes));
    ASSERT_NE(oddUnit, nullptr);
    EXPECT_EQ(Expand(oddUnit, '1'), "2.5");
}

TEST_F(DescriptionsTest, TemplateChoiceByObject) {
    std::vector<ObjectRecord*> p = Named(3);
    ObjectRecord* circle = Make(ProdCircleByPoint, {p[0], p[1]});
    EXPECT_EQ(ObjDescribeTemplateIndex(circle, 0), 5);
    EXPECT_EQ(ObjDescribeTemplateIndex(p[0], 0), 0);
    EXPECT_EQ(Describe(circle), "Circle AB is centered at Point A and passes through Point B.");
}

} // namespace
