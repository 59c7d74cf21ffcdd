// Every measure class on figures whose values are known in closed form: a 3-4-5 right triangle
// (300, 400 and 500 pixels, that is 3, 4 and 5 inches at 100 pixels per inch), a unit circle of
// one inch and a quarter arc of it; in each unit the class allows; and the measurement text.
#include "engine/core/byte_order.h"
#include "engine/core/draw_port.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/stream_field.h"
#include "engine/core/text_utils.h"
#include "engine/core/units.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/measure.h"
#include "engine/objects/object_text.h"
#include "tests/core/label_fixture.h"
#include "tests/mfs/mfs_test_util.h"
#include "tests/objects/expr_test_objects.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCmPerInch = 2.54;

unsigned Get16(const uint8_t* at) { return at[0] | (unsigned{at[1]} << 8); }

class MeasureTest : public labeltest::LabelledTest {
protected:
    void SetUp() override {
        LabelledTest::SetUp();
        UnitsSetScreenResolution(100);
        // Polygons and coordinate systems are not built yet: objects of these kinds that only
        // take a place in the sketch stand in.
        KindRoutines plain;
        plain.init = [](ObjectRecord*, void*) { return 1; };
        plain.destroy = [](ObjectRecord*) {};
        plain.ownLabel = [](const ObjectRecord*) { return false; };
        KindRegister(KindPolygon, plain);
        plain.destroy = nullptr; // coordinate systems have no destroy routine
        KindRegister(KindCoordSystem, plain);
        ProductionRoutines nothing;
        nothing.compute = [](ObjectRecord*, ObjectRecord* const*) { return 0; };
        ProductionRegister(ProdPolygon, nothing);
        ProductionRegister(ProdCoordSystem, nothing);

        a = Free(100, 100);
        b = Free(400, 100);
        c = Free(400, 500);
        for (ObjectRecord* p : {a, b, c})
            LabelGetText(p, LabelLevelAuto, nullptr);
        ab = Make(ProdSegment, {a, b});
        bc = Make(ProdSegment, {b, c});
        ac = Make(ProdSegment, {a, c});
        centre = Free(1000, 1000);
        rim = Free(1100, 1000);  // east
        north = Free(1000, 900); // a quarter turn counter-clockwise on the screen
        circle = Make(ProdCircleByPoint, {centre, rim});
    }
    void TearDown() override {
        LabelledTest::TearDown();
        UnitsSetScreenResolution(resolution);
    }
    void Units(int distance, int angle) {
        sketch->distanceUnit = distance;
        sketch->angleUnit = angle;
        RecomputeAll();
    }
    static double Value(ObjectRecord* m) { return MeasureDataOf(m)->value; }
    static bool Defined(ObjectRecord* m) { return MeasureDataOf(m)->defined != 0; }
    static std::string ValueText(ObjectRecord* m) {
        PtrList refs = MeasureDataOf(m)->text.refs;
        MfsNode* text = static_cast<MfsNode*>(PtrListItemAt(refs, MeasureSlotValue));
        int n = 0;
        const char* t = text ? MfsTextGet(text, &n) : nullptr;
        return t ? std::string(t, static_cast<size_t>(n)) : "<none>";
    }
    static std::string Text(ObjectRecord* m) {
        MeasureData* d = MeasureDataOf(m);
        MfsWriteOptions options{};
        options.flags = MfsWritePlain | MfsWriteChoiceSelection;
        int n = MfsWrite(d->text.tree, nullptr, &options);
        std::string out(static_cast<size_t>(n), '\0');
        MfsWrite(d->text.tree, out.data(), &options);
        return out;
    }
    ObjectRecord* Polygon() { return Make(ProdPolygon, {a, b, c, a}); }
    ObjectRecord* QuarterArc() { return Make(ProdArcOnCircle, {circle, rim, north}); }
    // Axes through (200, 600) with 50 pixels per unit across and 25 per unit up.
    ObjectRecord* System() {
        ObjectRecord* origin = Free(200, 600);
        ObjectRecord* ux = Free(250, 600);
        ObjectRecord* uy = Free(200, 575);
        int32_t horizontal = 1, vertical = 0;
        ObjectRecord* xAxis = Make(ProdAxisByUnitPoint, {origin, ux}, 0, &horizontal);
        ObjectRecord* yAxis = Make(ProdAxisByUnitPoint, {origin, uy}, 0, &vertical);
        return Make(ProdCoordSystem, {xAxis, yAxis});
    }

    ObjectRecord *a, *b, *c, *ab, *bc, *ac;
    ObjectRecord *centre, *rim, *north, *circle;

private:
    const double resolution = UnitsPixelsPerUnit(UnitInches);
};

TEST_F(MeasureTest, LengthsAndDistancesInEachUnit) {
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ObjectRecord* hyp = Make(ProdMeasureDistance, {a, c});
    ObjectRecord* toLine = Make(ProdMeasureDistance, {c, ab});
    ObjectRecord* perp = Make(ProdMeasurePerpDistance, {a, bc});
    struct Unit {
        int unit;
        double perInch;
    };
    for (const Unit u :
         {Unit{UnitPixels, 100}, Unit{UnitCentimetres, kCmPerInch}, Unit{UnitInches, 1}}) {
        Units(u.unit, UnitDegrees);
        EXPECT_NEAR(Value(length), 3 * u.perInch, 1e-9) << u.unit;
        EXPECT_NEAR(Value(hyp), 5 * u.perInch, 1e-9);
        EXPECT_NEAR(Value(toLine), 4 * u.perInch, 1e-9);
        EXPECT_NEAR(Value(perp), 3 * u.perInch, 1e-9);
    }
    EXPECT_EQ(Text(length), "m AB = 3.00 in.");
    EXPECT_EQ(Text(hyp), "AC = 5.00 in.");
    EXPECT_EQ(Text(perp), "Distance A to BC = 3.00 in.");
}

TEST_F(MeasureTest, ACollapsedSegmentHasLengthZero) {
    ObjectRecord* p = Free(50, 50);
    ObjectRecord* q = Free(50, 50);
    ObjectRecord* pq = Make(ProdSegment, {p, q});
    ObjectRecord* length = Make(ProdMeasureLength, {pq});
    EXPECT_FALSE(pq->exists);
    EXPECT_TRUE(Defined(length));
    EXPECT_EQ(Value(length), 0);
    EXPECT_TRUE(length->exists);
}

TEST_F(MeasureTest, PerimeterAreaAndCircle) {
    ObjectRecord* triangle = Polygon();
    ObjectRecord* perimeter = Make(ProdMeasurePerimeter, {triangle});
    ObjectRecord* area = Make(ProdMeasureArea, {triangle});
    ObjectRecord* circumference = Make(ProdMeasureCircumference, {circle});
    ObjectRecord* disc = Make(ProdMeasureArea, {circle});
    ObjectRecord* radius = Make(ProdMeasureRadius, {circle});
    Units(UnitInches, UnitDegrees);
    EXPECT_NEAR(Value(perimeter), 12, 1e-9);
    EXPECT_NEAR(Value(area), 6, 1e-9);
    EXPECT_NEAR(Value(circumference), 2 * kPi, 1e-9);
    EXPECT_NEAR(Value(disc), kPi, 1e-9);
    EXPECT_NEAR(Value(radius), 1, 1e-12);
    Units(UnitCentimetres, UnitDegrees);
    EXPECT_NEAR(Value(perimeter), 12 * kCmPerInch, 1e-9);
    EXPECT_NEAR(Value(area), 6 * kCmPerInch * kCmPerInch, 1e-9);
    EXPECT_NEAR(Value(circumference), 2 * kPi * kCmPerInch, 1e-9);
    EXPECT_NEAR(Value(disc), kPi * kCmPerInch * kCmPerInch, 1e-9);
    EXPECT_NEAR(Value(radius), kCmPerInch, 1e-12);
    Units(UnitPixels, UnitDegrees);
    EXPECT_NEAR(Value(area), 60000, 1e-6);
    EXPECT_NEAR(Value(disc), 10000 * kPi, 1e-6);
    Units(UnitCentimetres, UnitDegrees);
    // The circle is named by its symbol and the labels of its centre and rim point.
    EXPECT_EQ(Text(disc), "Area Circle DE = 20.27 (cm^2)");
}

TEST_F(MeasureTest, AnglesInEachUnit) {
    ObjectRecord* abc = Make(ProdMeasureAngle, {a, b, c});
    ObjectRecord* cba = Make(ProdMeasureAngle, {c, b, a});
    ObjectRecord* bac = Make(ProdMeasureAngle, {b, a, c});
    Units(UnitCentimetres, UnitDegrees);
    EXPECT_NEAR(Value(abc), 90, 1e-9);
    EXPECT_NEAR(Value(cba), 90, 1e-9) << "degrees have no sign";
    // The angle at A of the 3-4-5 triangle: atan(4/3).
    EXPECT_NEAR(Value(bac), std::atan(4.0 / 3.0) * 180 / kPi, 1e-9);
    Units(UnitCentimetres, UnitDirectedDegrees);
    EXPECT_NEAR(Value(abc), 90, 1e-9);
    EXPECT_NEAR(Value(cba), -90, 1e-9);
    Units(UnitCentimetres, UnitRadians);
    EXPECT_NEAR(Value(abc), kPi / 2, 1e-9);
    EXPECT_NEAR(Value(cba), -kPi / 2, 1e-9);
    // In radians an angle is shown as a multiple of pi.
    EXPECT_EQ(ValueText(abc), "0.50");
    EXPECT_EQ(MeasureDataOf(abc)->radiansAsPi, 1);
    // A on B: undefined, and the unit disappears.
    ObjectRecord* onB = Make(ProdMeasureAngle, {b, b, c});
    EXPECT_FALSE(Defined(onB));
    EXPECT_EQ(ValueText(onB), "undefined");
}

// Calculations on measurements, through the object operations start-up installed.
struct Compiled {
    ExprTokenString string;
    ExprCode code;
    ExprParentList used;
    int result = -1;
    Compiled(const char* text, std::vector<ObjectRecord*> parents)
        : string(MakeString(Toks(text), ExprKindCalculation)) {
        int at = 0;
        result =
            ExprCompile(&string, parents.data(), int(parents.size()), nullptr, &code, &used, &at);
    }
    ~Compiled() {
        ExprCodeFree(&code);
        ExprParentListFree(&used);
        MemFree(string.tokens);
    }
    bool Evaluate(double* value) const {
        return ExprEvaluate(&code, used.items, used.count, value);
    }
};

TEST_F(MeasureTest, CalculationsTakeTheDimensionsAndValuesOfMeasurements) {
    ASSERT_NE(ExprGetObjectOps(), nullptr);
    ObjectRecord* length = Make(ProdMeasureLength, {ab});    // 3 inches
    ObjectRecord* angle = Make(ProdMeasureAngle, {a, b, c}); // a right angle
    ObjectRecord* slope = Make(ProdMeasureSlope, {bc});      // vertical: undefined
    const std::vector<ObjectRecord*> parents = {length, angle, slope};
    struct Case {
        const char* text;
        int distance, angle, error;
    };
    for (const Case& k :
         {Case{"R0+3cm", 1, 0, 0}, Case{"R0*R0/2", 2, 0, 0}, Case{"R0/R1", 1, -1, 0},
          Case{"R0+R1", 1, 0, 1}, Case{"sin(R1)*R2", 0, 0, 0}, Case{"sqrt(R0)", 1, 0, 1}}) {
        SCOPED_TRACE(k.text);
        Compiled e(k.text, parents);
        ASSERT_EQ(e.result, ExprOk);
        EXPECT_EQ(e.code.distancePower, k.distance);
        EXPECT_EQ(e.code.anglePower, k.angle);
        EXPECT_EQ(e.code.dimensionError, k.error);
    }
    // The value comes in the sketch's units, whatever the unit the constant was typed in.
    Compiled sum("R0+3cm", parents);
    struct Unit {
        int unit;
        double value;
    };
    for (const Unit u :
         {Unit{UnitCentimetres, 3 * kCmPerInch + 3}, Unit{UnitInches, 3 + 3 / kCmPerInch},
          Unit{UnitPixels, 300 + 300 / kCmPerInch}}) {
        SCOPED_TRACE(u.unit);
        Units(u.unit, UnitDegrees);
        double v = 0;
        ASSERT_TRUE(sum.Evaluate(&v));
        EXPECT_NEAR(v, u.value, 1e-9);
    }
    Compiled sine("sin(R1)", parents);
    for (int unit : {int(UnitDegrees), int(UnitRadians)}) {
        Units(UnitCentimetres, unit);
        double v = 0;
        ASSERT_TRUE(sine.Evaluate(&v)) << unit;
        EXPECT_NEAR(v, 1, 1e-12) << unit;
    }
    // An undefined measurement, or one that is gone, leaves the calculation undefined.
    Compiled twice("R2*2", parents);
    double v = 0;
    EXPECT_FALSE(twice.Evaluate(&v));
    Drag(c, 500, 500); // slope 4 on the screen, -4 measured
    ASSERT_TRUE(twice.Evaluate(&v));
    EXPECT_NEAR(v, -8, 1e-12);
    Drag(c, 400, 100); // onto B: no segment to measure
    EXPECT_FALSE(slope->exists);
    EXPECT_FALSE(twice.Evaluate(&v));
}

TEST_F(MeasureTest, ArcsInEachUnit) {
    ObjectRecord* arc = QuarterArc();
    ASSERT_NE(arc, nullptr);
    ObjectRecord* onCircle = Make(ProdMeasureArcAngle, {circle, rim, north});
    ObjectRecord* ofArc = Make(ProdMeasureArcAngle, {arc});
    ObjectRecord* lengthOnCircle = Make(ProdMeasureArcLength, {circle, rim, north});
    ObjectRecord* lengthOfArc = Make(ProdMeasureArcLength, {arc});
    ObjectRecord* sector = Make(ProdArcSector, {arc});
    ObjectRecord* segment = Make(ProdArcSegment, {arc});
    ObjectRecord* sectorArea = Make(ProdMeasureArea, {sector});
    ObjectRecord* segmentArea = Make(ProdMeasureArea, {segment});
    ObjectRecord* sectorPerimeter = Make(ProdMeasurePerimeter, {sector});
    ObjectRecord* arcRadius = Make(ProdMeasureRadius, {arc});
    Units(UnitInches, UnitDegrees);
    EXPECT_NEAR(Value(onCircle), 90, 1e-9);
    EXPECT_NEAR(Value(ofArc), 90, 1e-9);
    EXPECT_NEAR(Value(lengthOnCircle), kPi / 2, 1e-9);
    EXPECT_NEAR(Value(lengthOfArc), kPi / 2, 1e-9);
    EXPECT_NEAR(Value(sectorArea), kPi / 4, 1e-9);
    EXPECT_NEAR(Value(segmentArea), (kPi / 2 - 1) / 2, 1e-9);
    EXPECT_NEAR(Value(sectorPerimeter), 2 + kPi / 2, 1e-9);
    EXPECT_NEAR(Value(arcRadius), 1, 1e-12);
    Units(UnitCentimetres, UnitRadians);
    EXPECT_NEAR(Value(onCircle), kPi / 2, 1e-9);
    EXPECT_NEAR(Value(lengthOfArc), kPi / 2 * kCmPerInch, 1e-9);
    EXPECT_NEAR(Value(sectorArea), kPi / 4 * kCmPerInch * kCmPerInch, 1e-9);
    Units(UnitPixels, UnitDirectedDegrees);
    EXPECT_NEAR(Value(lengthOnCircle), 50 * kPi, 1e-9);

    // The arc from east through south to north: three quarters, the way that passes south.
    ObjectRecord* south = Free(1000, 1100);
    ObjectRecord* through = Make(ProdMeasureArcAngle, {circle, rim, south, north});
    Units(UnitPixels, UnitDegrees);
    EXPECT_NEAR(Value(through), 270, 1e-9);
}

TEST_F(MeasureTest, SlopesRatiosAndTheirEdgeCases) {
    ObjectRecord* slope = Make(ProdMeasureSlope, {ac});
    ObjectRecord* vertical = Make(ProdMeasureSlope, {bc});
    ObjectRecord* ratio = Make(ProdMeasureRatio, {ac, ab});
    ObjectRecord* points = Make(ProdMeasureRatio, {a, c, b});
    EXPECT_NEAR(Value(slope), -4.0 / 3.0, 1e-12) << "y grows downward on the screen";
    EXPECT_FALSE(Defined(vertical));
    EXPECT_NEAR(Value(ratio), 5.0 / 3.0, 1e-12);
    // (B - A).(C - A) / |C - A|^2 = 300*300 / 500^2.
    EXPECT_NEAR(Value(points), 0.36, 1e-12);

    ObjectRecord* p = Free(70, 70);
    ObjectRecord* q = Free(70, 70);
    ObjectRecord* zero = Make(ProdSegment, {p, q});
    ObjectRecord* zeroOverZero = Make(ProdMeasureRatio, {zero, zero});
    ObjectRecord* overZero = Make(ProdMeasureRatio, {ab, zero});
    // A segment of length zero does not exist, so its ratios are not computed at all; the
    // routine itself still answers for one.
    LineRecord& line = static_cast<StraightData*>(ObjKindData(zero))->line;
    line.dx = line.dy = 0;
    int n = 0;
    MeasureRatio(zeroOverZero, ObjParents(zeroOverZero, &n));
    MeasureRatio(overZero, ObjParents(overZero, &n));
    EXPECT_FALSE(Defined(zeroOverZero));
    EXPECT_TRUE(Defined(overZero));
    EXPECT_EQ(Value(overZero), std::numeric_limits<double>::infinity());
    ObjectRecord* samePoints = Make(ProdMeasureRatio, {p, q, c});
    EXPECT_EQ(Value(samePoints), std::numeric_limits<double>::infinity());
    ObjectRecord* allSame = Make(ProdMeasureRatio, {p, q, q});
    EXPECT_FALSE(Defined(allSame));
}

TEST_F(MeasureTest, CoordinateMeasures) {
    ObjectRecord* system = System();
    ASSERT_NE(system, nullptr);
    ObjectRecord* x = Make(ProdMeasureAbscissa, {c, system});
    ObjectRecord* y = Make(ProdMeasureOrdinate, {c, system});
    ObjectRecord* dist = Make(ProdMeasureCoordDistance, {a, c, system});
    ObjectRecord* slope = Make(ProdMeasureCoordSlope, {ac, system});
    // C = (400, 500): (400 - 200) / 50 across, (600 - 500) / 25 up.
    EXPECT_NEAR(Value(x), 4, 1e-12);
    EXPECT_NEAR(Value(y), 4, 1e-12);
    // A to C: 300 / 50 = 6 across, 400 / 25 = 16 up.
    EXPECT_NEAR(Value(dist), std::sqrt(36.0 + 256.0), 1e-12);
    EXPECT_NEAR(Value(slope), -4.0 / 3.0 * 2, 1e-12);
    // In the system's units whatever the sketch's.
    Units(UnitCentimetres, UnitRadians);
    EXPECT_NEAR(Value(x), 4, 1e-12);
    ObjectRecord* origin = Free(200, 600);
    ObjectRecord* atOrigin = Make(ProdMeasureOrdinate, {origin, system});
    EXPECT_EQ(Value(atOrigin), 0);
    EXPECT_FALSE(std::signbit(Value(atOrigin))) << "no minus zero";
}

// A measurement that is a custom tool's given is named as an object; its name no longer
// comes back to its own value text, which would call itself without end.
TEST_F(MeasureTest, AGivenMeasurementIsNamedAsAnObject) {
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ASSERT_EQ(MeasureDataOf(length)->labelMode, MeasureLabelTemplate);
    length->toolGiven = 0;
    MfsNode* name = MfsObjectLabel(length, nullptr, -1, 0);
    length->toolGiven = -1;
    ASSERT_NE(name, nullptr);
    MfsNodeFree(name);
}

TEST_F(MeasureTest, TextBoundsFollowTheText) {
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    MeasureTextBounds(length);
    const int narrow = length->bounds.right - length->bounds.left;
    const int high = length->bounds.bottom - length->bounds.top;
    EXPECT_GT(narrow, 2 * DrawMetrics.valueMarginH);
    EXPECT_GT(high, 2 * DrawMetrics.valueMarginV);
    MeasureDataOf(length)->precision = 5;
    MeasureUpdateText(length);
    MeasureTextBounds(length);
    EXPECT_GT(length->bounds.right - length->bounds.left, narrow) << "three more digits";
    EXPECT_EQ(length->bounds.bottom - length->bounds.top, high);
}

TEST_F(MeasureTest, StoredRecordsClampWhatTheyRead) {
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    MeasureData* m = MeasureDataOf(length);
    m->labelMode = MeasureLabelCustom;
    m->customName = MfsFromPlainText("side", 4, 0);
    m->precision = 3;
    uint8_t bytes[128];
    const int size = MeasureRecordWrite(length, 4, false, bytes);
    ASSERT_GT(size, 8);
    EXPECT_EQ(size, MeasureRecordWrite(length, 4, false, nullptr));
    TextCreationRecord read{};
    ASSERT_EQ(MeasureRecordRead(bytes, size, 4, false, &read), 0);
    EXPECT_EQ(read.labelMode, MeasureLabelCustom);
    EXPECT_EQ(read.precision, 3);
    ASSERT_NE(read.customName, nullptr);
    EXPECT_EQ(Plain(read.customName), "side");
    MfsNodeFree(read.customName);
    MfsNodeFree(read.tree);

    // A stored label mode of 7 reads as 3 and a precision of 9 as 5.
    bytes[size - 6] = 7;
    bytes[size - 4] = 9;
    read = {};
    ASSERT_EQ(MeasureRecordRead(bytes, size, 4, false, &read), 0);
    EXPECT_EQ(read.labelMode, MeasureLabelObject);
    EXPECT_EQ(read.precision, 5);
    EXPECT_EQ(read.customName, nullptr);
    MfsNodeFree(read.tree);
    read = {};
    EXPECT_EQ(MeasureRecordRead(bytes, size - 4, 4, false, &read), 35);
    MfsNodeFree(read.tree);

    // The handheld form keeps a template name and at most 4 decimals.
    m->precision = 5;
    const int small = MeasureRecordWrite(length, 4, true, bytes);
    EXPECT_EQ(Get16(bytes + small - 4), 1);
    EXPECT_EQ(Get16(bytes + small - 2), 4);
    read = {};
    ASSERT_EQ(MeasureRecordRead(bytes, small, 1, true, &read), 0);
    EXPECT_EQ(read.labelMode, MeasureLabelTemplate);
    EXPECT_EQ(read.precision, 4);
    MfsNodeFree(read.tree);
}

// One pass of the field layer from side a to side b: measure, then transfer.
std::vector<uint8_t> Pass(StreamFieldSerializer fn, StreamFieldSide from, StreamFieldSide to,
                          int* status) {
    StreamField f{};
    f.mode = FieldMeasure;
    f.source = from;
    f.destination = to;
    f.destination.length = -1;
    *status = fn(&f);
    if (*status || f.destination.length < 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(f.destination.length));
    f.mode = FieldTransfer;
    f.source = from;
    if (to.form == FieldFormRecord) {
        f.destination.itemKind = FieldItemPointer;
        f.destination.item = reinterpret_cast<uintptr_t>(out.data());
    } else {
        f.destination.cursor = out.data();
    }
    *status = fn(&f);
    return out;
}

StreamFieldSide Buffer(int form, std::vector<uint8_t>& bytes, int docVersion, int section = 3) {
    StreamFieldSide s{};
    s.form = form;
    s.cursor = bytes.data();
    s.length = static_cast<int32_t>(bytes.size());
    s.version = {SectionPage, section, docVersion};
    return s;
}

// Where a measurement record ends inside a calculation's: after its text record, 6 bytes in
// a native buffer, 8 in the handheld and version-1 forms, else the stored block length; always
// rounded up to a multiple of 4, never past the bytes there.
TEST_F(MeasureTest, TheSerializedSizeEndsTheRecordInsideALargerOne) {
    uint8_t bytes[160] = {};
    const int size =
        MeasureRecordWriteParts(nullptr, 10, 20, MeasureLabelTemplate, 2, 4, false, bytes);
    ASSERT_GT(size, 8);
    const int text = size - 8;
    ASSERT_EQ(text % 4, 0);
    const struct {
        bool file;
        int version;
        bool handheld;
        int storedBlock; // written after the text record when not 0
        int available;   // from the record's start
        int status, end;
    } cases[] = {
        {false, 4, false, 0, 120, 0, text + 8},  // native: 6, rounded up
        {true, 4, false, 6, 120, 0, text + 8},   // the current file form
        {true, 4, false, 10, 120, 0, text + 12}, // a longer block of a later writer
        {true, 2, false, 10, 120, 0, text + 12}, // version 2: {length, name, -, flag, precision}
        {true, 1, false, 0, 120, 0, text + 8},   // version 1: four words
        {true, 4, false, 4, 120, 35, 0},         // too short for its own fields
        {true, 4, false, 40, text + 20, 35, 0},  // past the bytes there
        {true, 4, false, 6, text + 1, 35, 0},    // no room for the block length
        {false, 4, false, 0, text + 7, 35, 0},   // native, cut short
    };
    for (const auto& c : cases) {
        uint8_t at[160];
        std::memcpy(at, bytes, sizeof at);
        if (c.storedBlock) LePutU16(at + text, uint32_t(c.storedBlock));
        int end = -1;
        EXPECT_EQ(MeasureSerializedSize(at, c.available, c.file, c.version, c.handheld, &end),
                  c.status)
            << c.version << " block " << c.storedBlock << " of " << c.available;
        EXPECT_EQ(end, c.end) << c.version << " block " << c.storedBlock;
    }
}

TEST_F(MeasureTest, RecordsTravelThroughTheFieldLayer) {
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    MeasureData* m = MeasureDataOf(length);
    m->precision = 3;
    MeasureUseLabelName(length);
    StreamFieldSide object{};
    object.form = FieldFormRecord;
    object.itemKind = FieldItemOffset;
    object.item = reinterpret_cast<uintptr_t>(length);
    StreamFieldSide native{};
    native.form = FieldFormNative;
    int status = -1;
    std::vector<uint8_t> image = Pass(MeasureSerialize, object, native, &status);
    ASSERT_EQ(status, 0);
    StreamFieldSide file{};
    file.form = FieldFormFile;
    file.version = {SectionPage, 3, 4};
    std::vector<uint8_t> stored =
        Pass(MeasureSerialize, Buffer(FieldFormNative, image, 4), file, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(stored, image) << "the current form is the native one";
    // Back: the file into a native image, the image into a creation record.
    StreamFieldSide record{};
    record.form = FieldFormRecord;
    std::vector<uint8_t> back =
        Pass(MeasureSerialize, Buffer(FieldFormFile, stored, 4), record, &status);
    ASSERT_EQ(status, 0);
    std::vector<uint8_t> created =
        Pass(MeasureSerialize, Buffer(FieldFormNative, back, 4), record, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(created.size(), sizeof(TextCreationRecord));
    TextCreationRecord rec;
    std::memcpy(&rec, created.data(), sizeof rec);
    EXPECT_EQ(rec.labelMode, MeasureLabelObject);
    EXPECT_EQ(rec.precision, 3);
    EXPECT_EQ(rec.x, length->bounds.left);
    // A new measurement made from it shows the same text.
    int16_t code = -1;
    ObjectRecord* copy = ObjCreate(ProdMeasureLength, &rec, List({ab}), 0, 1, 0, &code);
    ASSERT_NE(copy, nullptr);
    ObjUpdate(copy, nullptr, 1);
    LabelSet(copy, "s", 0);
    LabelSet(length, "s", 0);
    EXPECT_EQ(Text(copy), Text(length));

    // The handheld form: a template name and no more than four decimals.
    m->precision = 5;
    image = Pass(MeasureSerialize, object, native, &status);
    file.version = {SectionPage, 1, 1};
    stored = Pass(MeasureSerialize, Buffer(FieldFormNative, image, 4), file, &status);
    ASSERT_EQ(status, 0);
    back = Pass(MeasureSerialize, Buffer(FieldFormFile, stored, 1, 1), record, &status);
    ASSERT_EQ(status, 0);
    created = Pass(MeasureSerialize, Buffer(FieldFormNative, back, 4), record, &status);
    std::memcpy(&rec, created.data(), sizeof rec);
    EXPECT_EQ(rec.labelMode, MeasureLabelTemplate);
    EXPECT_EQ(rec.precision, 4);
    MfsNodeFree(rec.tree);
}

ShortRect gDrawnBounds;

TEST_F(MeasureTest, PrintingDrawsWithMappedBoundsAndPutsThemBack) {
    // The screen drawing of text objects is not built yet: a stand-in records the bounds it
    // is handed while printing.
    KindRoutines draw;
    draw.draw = [](DrawPort*, ObjectRecord* o) { gDrawnBounds = o->bounds; };
    KindRegister(KindMeasure, draw);
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    length->bounds = {10, 20, 110, 40};
    DrawPort port;
    port.device = PortDesktopDeviceGet();
    PrintTransform.active = 1;
    PrintTransform.scale = 2.5;
    PrintOffset.x = 4;
    PrintOffset.y = -8;
    KindPrintDraw(&port, length, length->kind, 2.5);
    PrintTransform = {};
    PortDesktopDeviceRelease(port.device);
    // v := floor((v + offset) * scale + 0.5)
    EXPECT_EQ(gDrawnBounds.left, 35);
    EXPECT_EQ(gDrawnBounds.right, 285);
    EXPECT_EQ(gDrawnBounds.top, 30);
    EXPECT_EQ(gDrawnBounds.bottom, 80);
    EXPECT_EQ(length->bounds.left, 10);
    EXPECT_EQ(length->bounds.bottom, 40);
}

TEST_F(MeasureTest, PolygonLabelsComeFromTheirVertices) {
    ObjectRecord* triangle = Polygon();
    EXPECT_EQ(std::string(LabelGetText(triangle, LabelLevelFromParents, nullptr)), "ABC");
    // Showing a small polygon's label shows its vertices' labels instead.
    LabelShow(triangle, 1, nullptr, 0);
    EXPECT_FALSE(triangle->label.shown);
    for (ObjectRecord* v : {a, b, c})
        EXPECT_TRUE(v->label.shown);
    EXPECT_TRUE(LabelIsShown(triangle)) << "its vertices show their labels";
    // Short names of the vertices still count: a letter with a digit or a prime.
    LabelShow(triangle, 0, nullptr, 0);
    LabelSet(a, "A1", 0);
    LabelSet(b, "B'", 0);
    ObjectRecord* primed = Polygon();
    LabelShow(primed, 1, nullptr, 0);
    EXPECT_FALSE(primed->label.shown);
    EXPECT_TRUE(a->label.shown);
    // Two digits are not a short name.
    LabelShow(primed, 0, nullptr, 0);
    LabelSet(a, "12", 0);
    ObjectRecord* numbered = Polygon();
    LabelShow(numbered, 1, nullptr, 0);
    EXPECT_TRUE(numbered->label.shown);
    LabelShow(numbered, 0, nullptr, 0);
    // A vertex with a long name of its own: the polygon shows its own label.
    LabelShow(triangle, 0, nullptr, 0);
    LabelSet(a, "Apex", 0);
    ObjectRecord* named = Polygon();
    LabelShow(named, 1, nullptr, 0);
    EXPECT_TRUE(named->label.shown);
}

TEST_F(MeasureTest, ClassTableRows) {
    EXPECT_EQ(MeasureComputeTable[MeasureClassArea].distancePower, 2);
    EXPECT_EQ(MeasureComputeTable[MeasureClassArcAngle].anglePower, 1);
    EXPECT_EQ(MeasureComputeTable[MeasureClassArcAngle].nameTemplate, kMeasureNoTemplate);
    EXPECT_EQ(MeasureComputeTable[MeasureClassCalculation].nameTemplate, 29);
    EXPECT_EQ(MeasureComputeTable[MeasureClassFunction].routine, nullptr);
    EXPECT_EQ(MeasureComputeTable[MeasureClassCoordDistance].nameTemplate, 1);
}

TEST_F(MeasureTest, TextFollowsUnitsLabelModesAndPrecision) {
    ObjectRecord* length = Make(ProdMeasureLength, {ab});
    ObjectRecord* slope = Make(ProdMeasureSlope, {ac});
    Units(UnitInches, UnitDegrees);
    MfsNode* slopeTree = MeasureDataOf(slope)->text.tree;
    MfsNode* lengthTree = MeasureDataOf(length)->text.tree;
    Units(UnitCentimetres, UnitDegrees);
    EXPECT_NE(MeasureDataOf(length)->text.tree, lengthTree) << "a unit shown: rebuilt";
    EXPECT_EQ(MeasureDataOf(slope)->text.tree, slopeTree) << "no unit: only recorded";
    EXPECT_EQ(MeasureDataOf(slope)->distanceUnitAtBuild, UnitCentimetres);
    EXPECT_EQ(Text(length), "m AB = 7.62 cm");
    EXPECT_EQ(Text(slope), "Slope AC = -1.33");

    MeasureUseValueOnly(length);
    EXPECT_EQ(Text(length), "7.62 cm");
    MeasureUseLabelName(length);
    LabelSet(length, "d", 0);
    EXPECT_EQ(Text(length), "d = 7.62 cm");
    MeasureDataOf(length)->precision = 4;
    MeasureUseTemplateName(length);
    EXPECT_EQ(Text(length), "m AB = 7.6200 cm");
    // The name follows a relabelled parent.
    LabelSet(a, "P", 0);
    EXPECT_EQ(Text(length), "m PB = 7.6200 cm");
    // Relabelling with the labels shown makes the label the name.
    SelClear();
    SelAdd(length);
    ASSERT_EQ(RelabelSelection("s", true), 0);
    SelClear();
    EXPECT_EQ(Text(length), "s = 7.6200 cm");

    EXPECT_EQ(MeasureDefaultPrecision(true, false, false), sketch->precisions[0]);
    EXPECT_EQ(MeasureDefaultPrecision(false, true, false), sketch->precisions[1]);
    EXPECT_EQ(MeasureDefaultPrecision(true, true, false), sketch->precisions[2]);
    EXPECT_EQ(MeasureDefaultPrecision(false, false, true), sketch->precisions[2]);
}

} // namespace

namespace {

std::string Hex(const uint8_t* bytes, int n) {
    std::string s;
    char two[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        s += two;
    }
    return s;
}

TEST(TextRecord, StoredFormsByDocumentVersion) {
    MfsNode* tree = nullptr;
    ASSERT_EQ(MfsParse(&tree, "<SW2<T2xab>>", nullptr), MfsParseOk);
    // Version 4: mark-up; the total length counts 12 + 4 + the text part (n - n % 2 + 4), and
    // the record occupies it rounded up to a multiple of 4.
    uint8_t out[64];
    const int size = TextRecordWrite(tree, 10, -2, 4, false, out);
    const int n = 12; // "<SW2<T2xab>>"
    EXPECT_EQ(size, (12 + 4 + n + 4 + 3) / 4 * 4);
    EXPECT_EQ(Hex(out, 18), "fc080000"
                            "20000000"
                            "04000000"
                            "0a00"
                            "feff"
                            "0c00");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 18), n), "<SW2<T2xab>>");
    EXPECT_EQ(out[18 + n], 0);
    // Version 2: plain text, the styles lost.
    uint8_t plain[64];
    const int plainSize = TextRecordWrite(tree, 10, -2, 2, false, plain);
    EXPECT_EQ(Hex(plain + 16, 2), "0200");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain + 18), 2), "ab");
    // The handheld form has no block header and pads to a multiple of 4.
    uint8_t handheld[64];
    EXPECT_EQ(TextRecordWrite(tree, 10, -2, 4, true, handheld), 12);
    EXPECT_EQ(Hex(handheld, 9), "0a00feff0200616200");
    MfsNodeFree(tree);

    TextCreationRecord record{};
    int end = 0;
    ASSERT_EQ(TextRecordRead(out, size, 4, false, &record, &end), 0);
    EXPECT_EQ(end, size);
    EXPECT_EQ(record.x, 10);
    EXPECT_EQ(record.y, -2);
    EXPECT_EQ(Write(record.tree), "<SW2<T2xab>>");
    MfsNodeFree(record.tree);
    ASSERT_EQ(TextRecordRead(plain, plainSize, 2, false, &record, &end), 0);
    EXPECT_EQ(Plain(record.tree), "ab");
    MfsNodeFree(record.tree);
    ASSERT_EQ(TextRecordRead(handheld, 12, 1, true, &record, &end), 0);
    EXPECT_EQ(Plain(record.tree), "ab");
    MfsNodeFree(record.tree);
    record.tree = nullptr;

    // Damage: a wrong tag, a length beyond the bytes, mark-up that does not parse.
    out[0] = 0;
    EXPECT_EQ(TextRecordRead(out, size, 4, false, &record, &end), 35);
    out[0] = 0xfc;
    EXPECT_EQ(TextRecordRead(out, 20, 4, false, &record, &end), 35);
    out[18] = '>';
    EXPECT_EQ(TextRecordRead(out, size, 4, false, &record, &end), 9);
    EXPECT_EQ(record.tree, nullptr);
}

TEST(TextRecord, PlainTextWithACarriageReturnHasTwoLines) {
    // A document-version-2 record: tag, total 12 + 4 + (7 - 1 + 4), header 4, x, y, n = 7, the
    // text, its 0, padding.
    const uint8_t record[] = {0xfc, 0x08, 0, 0,   26,  0,   0,    0,   4,   0,   0, 0, 0, 0, 0,
                              0,    7,    0, 'o', 'n', 'e', '\r', 't', 'w', 'o', 0, 0, 0, 0, 0};
    TextCreationRecord read{};
    int end = 0;
    ASSERT_EQ(TextRecordRead(record, sizeof record, 2, false, &read, &end), 0);
    EXPECT_EQ(end, 28);
    ASSERT_NE(read.tree, nullptr);
    EXPECT_EQ(read.tree->kind, MfsKindStack);
    EXPECT_EQ(MfsChildCount(read.tree), 2) << Write(read.tree);
    MfsNodeFree(read.tree);
}

TEST(TextRecord, HeaderTrimsTrailingBlanksAndEquals) {
    MfsNode* tree = MfsFromPlainText("Area = ", 7, 0);
    uint8_t out[64];
    const int size = TextRecordWrite(tree, 0, 0, 2, false, out);
    MfsNodeFree(tree);
    int length = 7;
    EXPECT_FALSE(TextRecordReadHeader(out, size, &length)) << "not below the stored length";
    length = 6;
    EXPECT_TRUE(TextRecordReadHeader(out, size, &length));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Hex(out + 16, 2), "0400");
    EXPECT_EQ(out[18 + 4], 0);
    length = 0;
    EXPECT_TRUE(TextRecordReadHeader(out, size, &length));
}

TEST(Toolbox, LayoutHelpers) {
    for (int kind = 0; kind <= 12; ++kind)
        EXPECT_EQ(ToolboxToolKindValid(kind), kind >= 1 && kind <= 11 && kind != 9) << kind;
    EXPECT_FALSE(ToolboxEntryAvailable(3, nullptr));
    EXPECT_TRUE(ToolboxEntryAvailable(1, nullptr));
    EXPECT_EQ(ToolboxDefaultLayoutSize(), 112);
}

TEST(TextStyleBits, ReadAndWrite) {
    MfsStyle style;
    MfsStyleInit(&style, 0);
    style.attr[MfsStyleFont] = 3;
    const TextStoredStyle stored{5, 14};
    TextStyleFromFlags(&stored, &style);
    EXPECT_EQ(style.attr[MfsStyleFont], 3);
    EXPECT_EQ(style.attr[MfsStyleSize], 14);
    EXPECT_EQ(style.attr[MfsStyleWeight], 2);
    EXPECT_EQ(style.attr[MfsStyleSlant], 1);
    EXPECT_EQ(style.attr[MfsStyleUnderline], 2);
    EXPECT_EQ(style.attr[MfsStyleLevel], 0);
    TextStoredStyle back{};
    TextStyleToFlags(&style, &back);
    EXPECT_EQ(back.bits, 5);
    EXPECT_EQ(back.size, 14);
}

} // namespace

namespace {

TEST(ValueParseText, EvaluatesTypedNumbers) {
    struct Case {
        const char* text;
        double value;
    };
    const double pi = 3.1415926535898; // the pi of expressions
    for (const Case& c :
         {Case{"2*Pi", 2 * pi}, Case{"2*PI", 2 * pi}, Case{"p", pi}, Case{" 12 ", 12},
          Case{"(1+2)^2", 9}, Case{"-3/4", -0.75}, Case{"1.5e", 1.5 * 2.7182818284591}}) {
        double v = 0;
        EXPECT_TRUE(ValueParseText(c.text, &v)) << c.text;
        EXPECT_NEAR(v, c.value, 1e-12) << c.text;
    }
    double v = 7;
    for (const char* bad : {"", "3,5", "pi", "1/0", "(2", "*"}) {
        EXPECT_FALSE(ValueParseText(bad, &v)) << bad;
        EXPECT_EQ(v, 7) << "left alone on failure";
    }
}

} // namespace
