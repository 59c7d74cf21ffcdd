// Loci and function plots on a sketch as start-up assembles it: samples against an independent
// evaluation, joins across asymptotes, refined domain edges, end states by the driver's path,
// sampling as a path in batches, sample counts, stored records and a domain change under undo.
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/selection.h"
#include "engine/core/stream_field.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/locus.h"
#include "tests/objects/expr_test_objects.h"
#include "tests/objects/function_fixture.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>
#include <vector>

namespace {

// One function with its domain, its sample count and the expected value at each of the n grid
// points, NaN where the function is undefined.
struct Reference {
    const char* text;
    int n;
    double t0, t1;
    std::vector<double> values;
};
const Reference kReference[] = {
#include "tests/objects/data/plot_reference.inc"
};

// Builds plots and loci through the same creation calls as the sketch and reads their samples
// directly. Angles are in radians, so trigonometric and polar functions take their parameter as it
// stands.
class LocusTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        sketch->angleUnit = UnitRadians;
    }

    ObjectRecord* Function(const char* text, int kind = ExprKindYofX) {
        return objtest::MakeFunction(text, kind);
    }
    ObjectRecord* System() {
        ObjectRecord* s =
            GraphCreateCoordSystem(0, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
        EXPECT_NE(s, nullptr);
        return s;
    }
    // A plot over [t0, t1] with n samples.
    ObjectRecord* Plot(ObjectRecord* f, ObjectRecord* system, double t0, double t1, int n) {
        ObjectRecord* plot = Make(ProdFunctionPlot, {f, system});
        SampledCurveData* d = CurveDataOf(plot);
        // A new plot comes with a default domain, so the wanted one is written over it afterwards.
        // The update at the end makes the samples belong to both the new domain and the new count.
        d->r.start = t0;
        d->r.end = t1;
        EXPECT_EQ(LocusSetSampleCount(plot, n), 1);
        ObjUpdate(plot, nullptr, 1);
        return plot;
    }
    static PointSample* At(ObjectRecord* curve, int i) {
        return CurvePointSample(CurveDataOf(curve), i);
    }
    static const CoordSystemData* Frame(ObjectRecord* system) { return CoordSystemDataOf(system); }

    // The locus of the midpoint of the driver and a free point, the driver on the path.
    ObjectRecord* MidpointLocus(ObjectRecord* path, PtrList driverParam,
                                ObjectRecord** driverOut = nullptr) {
        // The midpoint moves half as far as the driver, so the locus is the path shrunk to half
        // its size towards (400, 300). Tests get their expected positions from this.
        ObjectRecord* driver = Make(ProdPointOnPath, {path}, driverParam);
        ObjectRecord* b = Free(400, 300);
        ObjectRecord* seg = Make(ProdSegment, {driver, b});
        ObjectRecord* mid = Make(ProdMidpoint, {seg});
        int failure = 0;
        // Yields the parent list that ObjCreate needs for a locus, the same list the Locus
        // command's result has: traced point, path, driver and the objects between.
        PtrList parents = LocusDriverChain(mid, driver, path, &failure);
        EXPECT_NE(parents, 0u);
        int16_t code = 0;
        ObjectRecord* locus = ObjCreate(ProdLocus, nullptr, parents, 0, 1, 0, &code);
        EXPECT_NE(locus, nullptr);
        // The expectation above does not end the helper, so a failed creation must not reach the
        // update.
        if (locus) ObjUpdate(locus, nullptr, 1);
        if (driverOut) *driverOut = driver;
        return locus;
    }
};

TEST_F(LocusTest, PlotSamplesMatchAnIndependentEvaluationOnTheSameGrid) {
    ObjectRecord* system = System();
    const CoordSystemData* fr = Frame(system);
    for (const Reference& ref : kReference) {
        SCOPED_TRACE(ref.text);
        ObjectRecord* plot = Plot(Function(ref.text), system, ref.t0, ref.t1, ref.n);
        ASSERT_EQ(int(CurveDataOf(plot)->r.count), ref.n);
        int compared = 0;
        double t = ref.t0;
        const double step = (ref.t1 - ref.t0) / (ref.n - 1);
        // The grid is built by adding the step again and again, not by multiplying. The next test
        // for equality is exact, so t has to gather the same rounding as the sampler's own
        // parameter.
        for (int i = 0; i < ref.n; ++i, t += step) {
            const PointSample* s = At(plot, i);
            if (s->t != t) continue; // moved to the edge of the defined region
            const double v = ref.values[size_t(i)];
            const double x = fr->originX + fr->unitX * t, y = fr->originY - fr->unitY * v;
            // A finite value whose pixel row falls outside the 16-bit range also counts as
            // undefined, so a steep curve has gaps where it leaves that range.
            const bool defined = !std::isnan(v) && y >= -32768 && y < 32767;
            ASSERT_EQ(s->state != 0, defined) << "t = " << t;
            if (!defined) continue;
            // Relative plus absolute: at x = 1000 the allowed error is 0.002 pixels, and near zero
            // it is still 0.001.
            EXPECT_NEAR(s->x, x, 1e-6 * std::fabs(x) + 1e-3);
            EXPECT_NEAR(s->y, y, 1e-6 * std::fabs(y) + 1e-3);
            ++compared;
        }
        // Skipped samples are not failures, so more than a third must really have been compared.
        // With 600 samples that means at least 201.
        EXPECT_GT(compared, ref.n / 3);
    }
}

// State 1 starts a piece, 2 joins a sample to the one before and 0 marks it undefined. The two
// branches must give two pieces, with the first positive sample not joined to the last negative
// one.
TEST_F(LocusTest, OneOverXIsNotJoinedAcrossTheAsymptote) {
    ObjectRecord* plot = Plot(Function("1/x"), System(), -10, 10, 600);
    int pieces = 0, crossing = -1;
    for (int i = 0; i < 600; ++i) {
        const PointSample* s = At(plot, i);
        if (s->state == 1) ++pieces;
        if (i > 0 && At(plot, i - 1)->t < 0 && s->t > 0) crossing = i;
    }
    ASSERT_GT(crossing, 0);
    EXPECT_NE(At(plot, crossing)->state, 2u);
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(At(plot, 599)->state, 2u);
}

// The grid step is 20 / 599, about 0.033, and the samples nearest zero lie about 0.017 to either
// side. Being within 0.01 pixel of the origin therefore requires the first defined sample to have
// been moved to the edge.
TEST_F(LocusTest, SqrtIsRefinedToTheEdgeOfItsDomain) {
    ObjectRecord* system = System();
    ObjectRecord* plot = Plot(Function("sqrt(x)"), system, -10, 10, 600);
    int first = -1;
    for (int i = 0; i < 600 && first < 0; ++i)
        if (At(plot, i)->state) first = i;
    ASSERT_GT(first, 0);
    EXPECT_NEAR(At(plot, first)->x, Frame(system)->originX, 0.01);
    EXPECT_EQ(At(plot, first - 1)->state, 0u);
    // The edge is approached from the defined side: the moved sample may sit on zero but not below
    // it.
    EXPECT_GE(At(plot, first)->t, 0.0);
}

// A circle closes on itself and needs no end marks, a segment stops at its own ends and gets
// squares, and a line has no ends, so its locus gets arrows.
TEST_F(LocusTest, EndStatesFollowTheDriversPath) {
    ObjectRecord* c = Free(200, 200);
    ObjectRecord* rim = Free(260, 200);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c, rim});
    ObjectRecord* onCircle = MidpointLocus(circle, Reals({1, 0}));
    ObjectRecord* p = Free(100, 100);
    ObjectRecord* q = Free(300, 150);
    ObjectRecord* onSegment = MidpointLocus(Make(ProdSegment, {p, q}), Reals({0.3}));
    ObjectRecord* onLine = MidpointLocus(Make(ProdLine, {p, q}), Reals({0.3}));
    const struct {
        ObjectRecord* locus;
        uint32_t state;
    } cases[] = {{onCircle, CurveEndNone}, {onSegment, CurveEndSquare}, {onLine, CurveEndArrow}};
    for (const auto& k : cases) {
        ASSERT_NE(k.locus, nullptr);
        EXPECT_TRUE(k.locus->exists);
        EXPECT_EQ(CurveDataOf(k.locus)->startState, k.state);
        EXPECT_EQ(CurveDataOf(k.locus)->finishState, k.state);
    }
    // The circle's locus is a closed curve of half its size around the midpoint of c and B.
    const PointSample* s = At(onCircle, 0);
    // The centre is halfway between (200, 200) and (400, 300), and the radius is half of 60.
    EXPECT_NEAR(std::hypot(s->x - 300, s->y - 250), 30, 1e-3);
    EXPECT_EQ(CurveDataOf(onCircle)->r.count, 300u);
    EXPECT_EQ(LocusEndKind(onCircle), 0);
}

TEST_F(LocusTest, SamplingAsAPathRunsInBatchesAndRestoresTheDriver) {
    ObjectRecord* c = Free(0, 0);
    ObjectRecord* rim = Free(50, 0);
    ObjectRecord* circle = Make(ProdCircleByPoint, {c, rim});
    ObjectRecord* driver = nullptr;
    ObjectRecord* locus = MidpointLocus(circle, Reals({1, 0}), &driver);
    // Carries the objects to move, the driver's position before sampling and what the callbacks
    // observe.
    struct Seen {
        ObjectRecord *c, *rim, *circle, *driver;
        GeomPoint driverAt;
        int calls = 0;
        bool restored = true;
        std::vector<long> offsets;
    } seen{c, rim, circle, driver, PointPosition(driver)};
    // Each callback moves the circle 1000 pixels on: a batch computed before its callbacks
    // shows one offset for all its samples.
    auto callback = [](void* ctx, double*, GeomPoint* p, int exists) {
        auto* k = static_cast<Seen*>(ctx);
        EXPECT_TRUE(exists);
        const GeomPoint d = PointPosition(k->driver);
        // Sampling moves the driver round the circle, yet every callback must find it exactly
        // where it began. One difference clears the flag for good.
        k->restored = k->restored && d.x == k->driverAt.x && d.y == k->driverAt.y;
        // Solves the midpoint for the driver's x, which is at most 50 from the circle's centre, so
        // dividing by 1000 and rounding gives the number of moves made before the sample was
        // computed. A centre at 15000 gives 15.
        k->offsets.push_back(std::lround((2 * p->x - 400) / 1000));
        ++k->calls;
        PointSetPosition(k->c, 1000.0 * k->calls, 0, 1, nullptr, 0);
        PointSetPosition(k->rim, 1000.0 * k->calls + 50, 0, 1, nullptr, 0);
        ObjUpdate(k->circle, nullptr, 1);
        return 1;
    };
    const double range[2] = {0, 1};
    EXPECT_EQ(LocusSample(locus, 40, range, callback, &seen), 40);
    EXPECT_TRUE(seen.restored);
    // Counts runs of equal offsets. Offsets of 0, 15 and 30 give runs of 15, 15 and 10, so a batch
    // holds at most 15 samples and the circle is read afresh for each batch.
    std::vector<int> batches;
    for (size_t i = 0; i < seen.offsets.size(); ++i)
        if (i == 0 || seen.offsets[i] != seen.offsets[i - 1])
            batches.push_back(1);
        else
            ++batches.back();
    EXPECT_EQ(batches, (std::vector<int>{15, 15, 10}));
}

TEST_F(LocusTest, SampleCountsAreKeptInRange) {
    ObjectRecord* plot = Plot(Function("x"), System(), -10, 10, 600);
    LocusScaleSamples(plot, true);
    // 600 x 1.33, the same step the plus key takes.
    EXPECT_EQ(CurveDataOf(plot)->r.count, 798u);
    LocusResizeSamples(plot, 10);
    // Three quarters of 10 would be 7, which is under the minimum, so the count stays at 10.
    LocusScaleSamples(plot, false);
    EXPECT_EQ(CurveDataOf(plot)->r.count, 10u);
    LocusResizeSamples(plot, 1000000);
    EXPECT_EQ(CurveDataOf(plot)->r.count, uint32_t(PrefsGlobal().maxSamples));
    // Stored counts: too few read as 10; above the maximum as the maximum.
    PrefsGlobal().maxSamples = 8000;
    for (const auto& [stored, kept] : {std::pair{5u, 10u}, {9000u, 8000u}, {450u, 450u}}) {
        // Passed to creation as if it had been read from a document, so the count goes through the
        // limits there and not through LocusResizeSamples.
        SampledCurveRecord r{-1, 1, 0, stored, PathEndsNone, 0};
        ObjectRecord* f = Function("x");
        // A new function for each round, with the coordinate system borrowed from the existing
        // plot, which is its second parent.
        PtrList parents = List({f, ObjParent(plot, 1)});
        int16_t code = 0;
        ObjectRecord* o = ObjCreate(ProdFunctionPlot, &r, parents, 0, 1, 0, &code);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(CurveDataOf(o)->r.count, kept);
    }
}

TEST_F(LocusTest, DefaultDomainsWithoutAView) {
    ObjectRecord* system = System();
    ObjectRecord* polar = Make(ProdFunctionPlot, {Function("2", ExprKindRofTheta), system});
    EXPECT_EQ(CurveDataOf(polar)->r.start, 0);
    // The comparison is exact and the literal is not the double nearest to a full turn, so the
    // default is this constant and not a computed two pi.
    EXPECT_EQ(CurveDataOf(polar)->r.end, 6.2831853071796);
    ObjectRecord* plain = Make(ProdFunctionPlot, {Function("x"), system});
    EXPECT_EQ(CurveDataOf(plain)->r.start, -10); // put in order by the computation
    EXPECT_EQ(CurveDataOf(plain)->r.end, 10);
    EXPECT_EQ(CurveDataOf(plain)->r.count, 600u);
    EXPECT_EQ(plain->colour, sketch->colors[4]);
    // Both ends of a plot are draggable arrows.
    EXPECT_EQ(CurveDataOf(plain)->startState, CurveEndArrow);
    EXPECT_EQ(CurveDataOf(plain)->finishState, CurveEndArrow);
}

TEST_F(LocusTest, ThePlotLabelNamesTheAxesAndTheFunction) {
    ObjectRecord* f = Function("x^2");
    LabelSet(f, "g", 0);
    ObjectRecord* plot = Make(ProdFunctionPlot, {f, System()});
    char text[64];
    EXPECT_GT(LocusPlotLabel(text, sizeof text, plot), 0);
    EXPECT_STREQ(text, "y=g(x)");
    // The size includes the terminator: four bytes hold three characters, and the result is the
    // length written, not the length the full label would have.
    EXPECT_EQ(LocusPlotLabel(text, 4, plot), 3);
    EXPECT_STREQ(text, "y=g");
}

// The stored record: 32 bytes; unknown forms and end kinds leave the object out.
TEST_F(LocusTest, StoredRecordChecksItsFieldsAndLength) {
    ObjectRecord* plot = Make(ProdFunctionPlot, {Function("x"), System()});
    // Writes the plot's own record as file bytes; fromFile goes the other way into a separate
    // record, so the comparison cannot be met by the original values.
    auto toFile = [&](uint8_t out[32]) {
        StreamField f{};
        f.mode = FieldTransfer;
        f.source.form = FieldFormNative;
        f.source.cursor = reinterpret_cast<uint8_t*>(&CurveDataOf(plot)->r);
        f.source.length = 32;
        f.destination.form = FieldFormFile;
        f.destination.cursor = out;
        return LocusSerialize(&f);
    };
    auto fromFile = [](const uint8_t* in, int length, SampledCurveRecord* r) {
        StreamField f{};
        f.mode = FieldTransfer;
        f.source.form = FieldFormFile;
        f.source.cursor = const_cast<uint8_t*>(in);
        f.source.length = length;
        f.destination.form = FieldFormNative;
        f.destination.cursor = reinterpret_cast<uint8_t*>(r);
        return LocusSerialize(&f);
    };
    // Larger than the 32 bytes of a record, so the read of 33 below stays inside the array.
    uint8_t bytes[40] = {};
    ASSERT_EQ(toFile(bytes), 0);
    SampledCurveRecord back{};
    EXPECT_EQ(fromFile(bytes, 32, &back), 0);
    EXPECT_EQ(back.start, -10);
    EXPECT_EQ(back.end, 10);
    EXPECT_EQ(back.count, 600u);
    EXPECT_EQ(back.endKind, uint32_t(PathEndsNone));
    // A byte missing and a byte too many are told apart by their results, 35 and 4.
    EXPECT_EQ(fromFile(bytes, 31, &back), 35);
    EXPECT_EQ(fromFile(bytes, 33, &back), 4);
    bytes[24] = 7; // any non-zero discrete flag reads as 1
    EXPECT_EQ(fromFile(bytes, 32, &back), 0);
    EXPECT_EQ(back.discrete, 1u);
    bytes[20] = 5;
    EXPECT_EQ(fromFile(bytes, 32, &back), 9);
    // The first bad field is put right before the next is spoiled, so the second refusal comes
    // from the byte at 22 alone.
    bytes[20] = 0;
    bytes[22] = 4;
    EXPECT_EQ(fromFile(bytes, 32, &back), 9);
}

TEST_F(LocusTest, AFunctionsNewFormGivesItsPlotsTheirDefaultDomainUnderOneUndo) {
    ObjectRecord* f = Function("x");
    ObjectRecord* plot = Plot(f, System(), -3, 5, 100);
    uint32_t bytes = 0;
    // Without a cursor this only measures: it returns the number of plots concerned and the bytes
    // their domains need. The undo record must be begun with that size before anything is written.
    EXPECT_EQ(PlotChildrenSaveDomains(f, nullptr, ExprKindRofTheta, &bytes), 1);
    EXPECT_EQ(bytes, uint32_t(kUndoPlotDomainBytes));
    // Written into a record and applied: the plot takes the polar default; undone, it is back.
    uint8_t* cursor = nullptr;
    UndoRecord* record = UndoBeginRecord({11, -2, 0, nullptr}, 1, bytes, &cursor);
    ASSERT_NE(record, nullptr);
    // The second pass writes the domains through the cursor the record supplied. They take effect
    // only when the record is committed.
    EXPECT_EQ(PlotChildrenSaveDomains(f, &cursor, ExprKindRofTheta, nullptr), 1);
    EXPECT_EQ(CurveDataOf(plot)->r.start, -3); // the plot itself is left alone
    UndoCommitRecord(record, 1);
    EXPECT_EQ(CurveDataOf(plot)->r.start, 0);
    EXPECT_EQ(CurveDataOf(plot)->r.end, 6.2831853071796);
    // Going back restores the old domain exactly, -3 to 5, and going forward again brings the
    // polar one back, so the record has to hold whichever domain is not in use.
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_EQ(CurveDataOf(plot)->r.start, -3);
    EXPECT_EQ(CurveDataOf(plot)->r.end, 5);
    EXPECT_EQ(UndoStep(0), 0);
    EXPECT_EQ(CurveDataOf(plot)->r.end, 6.2831853071796);
}

} // namespace
