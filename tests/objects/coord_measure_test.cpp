// Coordinate measures: the texts (as the plain-text writer gives them: powers as ^, the
// degree sign as deg and pi as pi) of coordinates, polar coordinates, line and circle equations,
// and the rebuild when the angle unit changes.
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/units.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/objects/caption.h"
#include "engine/objects/coord_measure.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/merge_text.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/port_sketch.h"
#include "tests/objects/objects_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <string>

namespace {

using objtest::ObjectsTest;

class CoordMeasureTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        view.emplace(ShortRect{0, 0, 400, 400});
        UnitsSetScreenResolution(101.6);
        sketch->distanceUnit = UnitCentimetres;
        sketch->precisions[1] = 0;
        sketch->precisions[2] = 0;
        system = GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
        ASSERT_NE(system, nullptr);
        for (int i = 0; i < 2; ++i)
            LabelSet(ObjParent(system, i), i == 0 ? "x" : "y", 0);
    }
    void TearDown() override {
        view.reset();
        UnitsSetScreenResolution(100);
        ObjectsTest::TearDown();
    }
    // The engine's test program has no views: the view the new system are centred in.
    std::optional<ViewStandIn> view;
    // A point at unit coordinates (u, v).
    ObjectRecord* At(double u, double v) { return Free(200 + 40 * u, 200 - 40 * v); }
    ObjectRecord* Measure(int production, ObjectRecord* of) {
        ObjectRecord* m = Make(production, {of, system});
        LabelSet(of, "A", 0);
        ObjUpdate(m, nullptr, 1);
        return m;
    }
    static std::string Text(ObjectRecord* m) {
        MfsWriteOptions options{};
        options.flags = MfsWritePlain;
        int length = 0;
        char* text = MfsWriteAlloc(TextPartOf(m)->tree, &options, &length);
        std::string out = text ? std::string(text, size_t(length)) : std::string("<none>");
        MemFree(text);
        return out;
    }
    ObjectRecord* system = nullptr;
};

TEST_F(CoordMeasureTest, EquationsOfLines) {
    const struct {
        double u0, v0, u1, v1;
        const char* text;
    } cases[] = {
        {0, 1, 2, 5, "A: y = 2x+1"},
        {-3, 3, 4, 3, "A: y = 3"},
        {-1, 0, -1, 2, "A: x = -1"},
        {0, 0, 1, -1, "A: y = -x"},
    };
    for (const auto& k : cases) {
        ObjectRecord* line = Make(ProdLine, {At(k.u0, k.v0), At(k.u1, k.v1)});
        EXPECT_EQ(Text(Measure(ProdLineEquation, line)), k.text);
    }
}

TEST_F(CoordMeasureTest, EquationsOfCirclesAndEllipses) {
    const struct {
        double cu, cv, r;
        const char* text;
    } cases[] = {
        {2, 0, 3, "A: ((x-2)^2)+(y^2) = (3^2)"},
        {0, -1, 2, "A: (x^2)+((y+1)^2) = (2^2)"},
        {0, 0, 1, "A: (x^2)+(y^2) = (1^2)"},
        {1, 2, 1, "A: ((x-1)^2)+((y-2)^2) = (1^2)"},
    };
    for (const auto& k : cases) {
        ObjectRecord* c = Make(ProdCircleByPoint, {At(k.cu, k.cv), At(k.cu + k.r, k.cv)});
        EXPECT_EQ(Text(Measure(ProdCircleEquation, c)), k.text);
    }
    // Units that differ show the ellipse with both radii.
    GridFormChange(system, GridFormRectangular, 0);
    ObjectRecord* unitY = ObjParent(ObjParent(system, 1), 1);
    PointSetPosition(unitY, 200, 120, 1, nullptr, 0);
    RecomputeAll();
    sketch->precisions[2] = 1;
    ObjectRecord* c = Make(ProdCircleByPoint, {At(2, 0), At(3, 0)});
    EXPECT_EQ(Text(Measure(ProdCircleEquation, c)),
              "A: (((x-2.0)^2)/(1.0^2))+(((y)^2)/(0.5^2)) = 1");
}

TEST_F(CoordMeasureTest, CoordinatesAndPolarCoordinatesInBothAngleUnits) {
    sketch->angleUnit = UnitDegrees;
    EXPECT_EQ(Text(Measure(ProdCoordinates, At(3, -2))), "A: (3, -2)");
    ObjectRecord* left = Measure(ProdPolarCoordinates, At(-1, 0));
    ObjectRecord* below = Measure(ProdPolarCoordinates, At(0, -2));
    ObjectRecord* origin = Measure(ProdPolarCoordinates, At(0, 0));
    EXPECT_EQ(Text(left), "A: (1, 180deg)");
    EXPECT_EQ(Text(below), "A: (2, -90deg)");
    EXPECT_EQ(Text(origin), "A: (0, 0deg)");
    ObjectRecord* coords = Measure(ProdCoordinates, At(1, 1));
    const std::string before = Text(coords);
    // Radians show the angle as a multiple of pi, with the text built anew.
    sketch->angleUnit = UnitRadians;
    sketch->precisions[1] = 1;
    RecomputeAll();
    EXPECT_EQ(Text(left), "A: (1, 1.0pi radians)");
    EXPECT_EQ(Text(below), "A: (2, -0.5pi radians)");
    EXPECT_EQ(Text(coords), before);
}

// Offered to merged texts and tables, a coordinate or equation text goes without its object's
// label: a copy without "A: ", the measure's own text left as it was. A merged text of it
// shows the same.
TEST_F(CoordMeasureTest, TheTextOfferedToOtherTextsLeavesOutTheLabel) {
    sketch->angleUnit = UnitDegrees;
    ObjectRecord* point = At(3, -2);
    const struct {
        int production;
        const char* own;
        const char* offered;
    } cases[] = {
        {ProdCoordinates, "A: (3, -2)", "(3, -2)"},
        {ProdPolarCoordinates, "A: (4, -34deg)", "(4, -34deg)"},
    };
    for (const auto& c : cases) {
        ObjectRecord* m = Measure(c.production, point);
        ASSERT_EQ(Text(m), c.own);
        const TextProvider* provider = TextProviderOf(m);
        ASSERT_NE(provider, nullptr);
        for (int format : {0, 1}) {
            int recompose = -1, flatten = -1, ownStyle = -1, isCopy = -1;
            MfsStyle style{};
            MfsNode* text =
                provider->formatText(m, format, &recompose, &flatten, &ownStyle, &style, &isCopy);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(isCopy, 1) << format;
            EXPECT_NE(text, TextPartOf(m)->tree);
            MfsWriteOptions options{};
            options.flags = MfsWritePlain;
            int length = 0;
            char* plain = MfsWriteAlloc(text, &options, &length);
            EXPECT_EQ(std::string(plain ? plain : "", size_t(length)), c.offered) << format;
            MemFree(plain);
            MfsNodeFree(text);
            EXPECT_EQ(Text(m), c.own) << "the label's choice shows again";
        }
        TextCreationRecord record{};
        record.tree = MfsNodeNew(MfsKindRow, nullptr, 0);
        MfsAppendChild(record.tree, MergedTextRefNew(m, 1, 0));
        ObjectRecord* merged = Make(ProdMergedText, {m}, 0, &record);
        ASSERT_NE(merged, nullptr);
        ObjUpdate(merged, nullptr, 1);
        MfsWriteOptions shown{};
        shown.flags = MfsWritePlain | MfsWriteChoiceSelection; // the references' choices
        int length = 0;
        char* plain = MfsWriteAlloc(TextPartOf(merged)->tree, &shown, &length);
        EXPECT_EQ(std::string(plain ? plain : "", size_t(length)), c.offered);
        MemFree(plain);
    }
}

// Every allocation from the n-th on fails (the reserves too).
int gAllocationsLeft = -1;
bool FailFromNth(size_t) {
    if (gAllocationsLeft < 0) return false;
    if (gAllocationsLeft == 0) return true;
    --gAllocationsLeft;
    return false;
}

TEST_F(CoordMeasureTest, ARebuildThatRunsOutOfMemoryKeepsTheOldTextWhole) {
    sketch->angleUnit = UnitDegrees;
    ObjectRecord* point = At(-1, 0);
    ObjectRecord* m = Measure(ProdPolarCoordinates, point);
    const std::string degrees = Text(m);
    sketch->angleUnit = UnitRadians;
    // Fail the n-th allocation of the rebuild for every n until one rebuild succeeds.
    bool rebuilt = false;
    for (int n = 0; n < 200 && !rebuilt; ++n) {
        sketch->angleUnit = UnitDegrees;
        ObjUpdate(m, nullptr, 1);
        ASSERT_EQ(Text(m), degrees);
        sketch->angleUnit = UnitRadians;
        gAllocationsLeft = n;
        MemSetFailureHook(FailFromNth);
        ObjUpdate(m, nullptr, 1);
        MemSetFailureHook(nullptr);
        gAllocationsLeft = -1;
        MemInit(MemFatalExitRoutine()); // the failures used up the reserves
        // Either the new text (its numbers missing when writing them ran out) or the old one,
        // whole.
        const std::string now = Text(m);
        rebuilt = now == "A: (1, 1pi radians)";
        const bool newTree = now.find("pi radians)") != std::string::npos;
        EXPECT_TRUE(newTree || now == degrees) << n << ' ' << now;
        // The next computation builds it anew.
        Drag(point, 200 - 40 * 2, 200);
        EXPECT_EQ(Text(m), "A: (2, 1pi radians)") << n;
        Drag(point, 200 - 40, 200);
    }
    EXPECT_TRUE(rebuilt);
}

} // namespace
