// Polygon interiors: types by vertex count, the even-odd hit test against a reference, the
// perimeter path and its sampling, the family samples and the stored state.
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/objects/polygon.h"
#include "tests/objects/objects_fixture.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

using objtest::ObjectsTest;

// Adds two ways to build a polygon on top of the shared fixture: from existing point records,
// which a test can repeat or drag later, and from bare coordinates.
class PolygonTest : public ObjectsTest {
protected:
    ObjectRecord* Polygon(std::initializer_list<ObjectRecord*> points) {
        return Make(ProdPolygon, points);
    }
    // Makes one free point for each coordinate pair, so the vertices are ordinary parents
    // reachable through ObjParent. The parent list is created at full length and filled by index
    // before ObjCreate gets it.
    ObjectRecord* Polygon(const std::vector<GeomPoint>& at) {
        std::vector<ObjectRecord*> points;
        for (const GeomPoint& p : at)
            points.push_back(Free(p.x, p.y));
        PtrList l = 0;
        EXPECT_EQ(PtrListNew(int(points.size()), int(points.size()), &l), 1);
        for (size_t i = 0; i < points.size(); ++i)
            PtrListItems(l)[i] = points[i];
        int16_t code = -1;
        ObjectRecord* o = ObjCreate(ProdPolygon, nullptr, l, 0, 1, 0, &code);
        EXPECT_NE(o, nullptr);
        ObjUpdate(o, nullptr, 1);
        return o;
    }
    // Gives a reference to the polygon's live data, so a test can change a vertex in place as well
    // as read it.
    static PolygonData& Data(ObjectRecord* o) { return *PolygonDataOf(o); }
};

// Even-odd by an upward vertical ray in doubles: independent of the half-open horizontal test.
bool ReferenceInside(const std::vector<GeomPoint>& v, double px, double py) {
    bool inside = false;
    const size_t n = v.size();
    // j trails i by one and starts at the last vertex, so the closing edge is handled first. With
    // no vertices the loop body never runs.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const GeomPoint a = v[i], b = v[j];
        // An edge counts only when its ends lie on different sides of px. This also skips vertical
        // edges, so the division below never has a zero divisor, and a vertex exactly at px counts
        // as not greater for both of its edges.
        if ((a.x > px) == (b.x > px)) continue;
        const double y = a.y + (px - a.x) * (b.y - a.y) / (b.x - a.x);
        if (y < py) inside = !inside;
    }
    return inside;
}

// Shortest distance from the point to the outline, found by projecting onto each edge and clamping
// to its ends. For the edge (0,0)-(200,0) and the point (250,30), t is 1.25, clamps to 1, and the
// distance is about 58.3.
double DistanceToEdges(const std::vector<GeomPoint>& v, double px, double py) {
    double best = 1e300;
    for (size_t i = 0; i < v.size(); ++i) {
        const GeomPoint a = v[i], b = v[(i + 1) % v.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        double t = ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy);
        // A zero-length edge makes t 0/0. fmin and fmax prefer the number over a NaN, so t becomes
        // 1 and the distance is measured to that vertex.
        t = std::fmax(0, std::fmin(1, t));
        best = std::fmin(best, std::hypot(a.x + t * dx - px, a.y + t * dy - py));
    }
    return best;
}

TEST_F(PolygonTest, TypeFollowsTheDistinctVertexCount) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(100, 100);
    ObjectRecord* d = Free(0, 100);
    // The count keeps repeated parents while the type ignores them: {a, b, c, a} has count 4 but
    // is a triangle, and {a, a, b} has only two distinct points, so it falls back to the general
    // type.
    const struct {
        std::initializer_list<ObjectRecord*> parents;
        int count, type;
    } cases[] = {
        {{a, a, b}, 3, TypePolygon},
        {{a, b, c, a}, 4, TypeTriangle},
        {{a, b, c}, 3, TypeTriangle},
        {{a, b, c, d}, 4, TypeQuadrilateral},
    };
    for (const auto& k : cases) {
        ObjectRecord* p = Polygon(k.parents);
        EXPECT_EQ(Data(p).count, k.count);
        EXPECT_EQ(p->type, k.type);
    }
    // The angles are 0 to 6 radians, just short of a full turn, so the seven vertices are
    // distinct. Seven has no type of its own.
    std::vector<GeomPoint> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back({100 * std::cos(i), 100 * std::sin(i)});
    EXPECT_EQ(Polygon(seven)->type, TypePolygon);
    EXPECT_EQ(Polygon({{0, 0}, {9, 0}, {9, 9}, {4, 12}, {0, 9}})->type, TypePentagon);
    EXPECT_EQ(PolygonTypeForCount(6), TypeHexagon);
}

TEST_F(PolygonTest, ExistsWhenAVertexDiffersAndKeepsItsBoundsOtherwise) {
    ObjectRecord* a = Free(10, 20);
    ObjectRecord* b = Free(50, 60);
    // b is the only vertex that differs from a, so the polygon's existence hangs on b alone. The
    // bounds are the vertex box 10..50 by 20..60 widened by 2 on each side.
    ObjectRecord* p = Polygon({a, b, a});
    EXPECT_TRUE(p->exists);
    EXPECT_EQ(p->bounds.left, 8);
    EXPECT_EQ(p->bounds.top, 18);
    EXPECT_EQ(p->bounds.right, 52);
    EXPECT_EQ(p->bounds.bottom, 62);
    // Puts b on top of a, so all three vertices coincide. The right bound stays at 52 from the
    // last time the polygon existed.
    Drag(b, 10, 20);
    EXPECT_FALSE(p->exists);
    EXPECT_EQ(p->bounds.right, 52);
    // A polygon that does not exist gets the fixed record; edge 1 exists here.
    double t = 0.5;
    PolyPathParam r{};
    PolyPathParamToRecord(p, &t, &r);
    EXPECT_EQ(r.fraction, 0.79);
    EXPECT_EQ(r.edge, 1u);
}

TEST_F(PolygonTest, EvenOddHitAgreesWithAReferenceAwayFromTheBoundary) {
    const std::vector<std::vector<GeomPoint>> shapes = {
        {{0, 0}, {200, 200}, {200, 0}, {0, 200}},              // bow tie
        {{100, 0}, {159, 181}, {5, 69}, {195, 69}, {41, 181}}, // pentagram
        {{0, 0}, {300, 0}, {300, 300}, {150, 60}, {0, 300}},   // concave
        {{-29000, -29000}, {29000, -28000}, {0, 29000}},       // products beyond 32 bits
    };
    // A fixed seed makes a failing point come up again on the next run with the same library.
    std::mt19937 random(7);
    for (const auto& shape : shapes) {
        ObjectRecord* p = Polygon(shape);
        double lo = 1e9, hi = -1e9;
        for (const GeomPoint& v : shape) {
            lo = std::fmin(lo, std::fmin(v.x, v.y));
            hi = std::fmax(hi, std::fmax(v.x, v.y));
        }
        // x and y share one range, 10 beyond the shape's extremes, so points outside are tried
        // too. Even the largest shape stays within 29010, which fits the int16_t coordinates of
        // ShortPoint.
        std::uniform_int_distribution<int> coord(int(lo) - 10, int(hi) + 10);
        int checked = 0;
        for (int i = 0; i < 4000; ++i) {
            const int x = coord(random), y = coord(random);
            // Near an edge the two tests may differ through their boundary rules or rounding, so
            // only points at least 1.5 away are compared.
            if (DistanceToEdges(shape, x, y) < 1.5) continue;
            ++checked;
            const ShortPoint at{int16_t(x), int16_t(y)};
            ASSERT_EQ(PolygonHitTest(&at, p), ReferenceInside(shape, x, y))
                << "at " << x << ',' << y << " of shape " << shape.size();
        }
        // Guards against the skip above discarding so many points that the comparison proves
        // little.
        EXPECT_GT(checked, 1000);
    }
    // The pentagram leaves its centre empty; the bow tie fills both triangles.
    ObjectRecord* star = Polygon(shapes[1]);
    // Along the row y = 100 the outline is crossed at about x = 48, 67, 133 and 152. Two crossings
    // lie on each side of the centre, an even number, so it is outside.
    const ShortPoint centre{100, 100};
    EXPECT_FALSE(PolygonHitTest(&centre, star));
}

TEST_F(PolygonTest, HalfOpenRowsCountTheLeftEdgeOnly) {
    ObjectRecord* square = Polygon({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    // Each point is the middle of one side. The square owns x from 10 up to but not including 20,
    // and the same for y, so two squares sharing a side would not both claim a point on it.
    const ShortPoint left{10, 15}, right{20, 15}, top{15, 10}, bottom{15, 20};
    EXPECT_TRUE(PolygonHitTest(&left, square));
    EXPECT_FALSE(PolygonHitTest(&right, square));
    EXPECT_TRUE(PolygonHitTest(&top, square));
    EXPECT_FALSE(PolygonHitTest(&bottom, square));
    // A null vertex array is accepted when the count is zero, and the answer is outside.
    EXPECT_EQ(PointInPolygon(left, nullptr, 0), 0);
}

TEST_F(PolygonTest, AMarqueeMustMeetAnEdge) {
    ObjectRecord* big = Polygon({{0, 0}, {400, 0}, {400, 400}, {0, 400}});
    // The first rectangle lies wholly in the interior and touches no edge, so it does not select
    // the polygon. The second straddles the right side at x = 400.
    const ShortRect inside{100, 100, 200, 200}, across{350, 100, 450, 200};
    EXPECT_FALSE(PolygonInRect(&inside, big));
    EXPECT_TRUE(PolygonInRect(&across, big));
    // One unit from the side still hits and ten units does not, so the tolerance lies between
    // them.
    const ShortPoint nearEdge{401, 200}, far{410, 200};
    EXPECT_TRUE(PolyHitOnEdge(&nearEdge, big));
    EXPECT_FALSE(PolyHitOnEdge(&far, big));
}

TEST_F(PolygonTest, SamplingReportsEveryVertex) {
    // This height makes all three sides 100 long, which puts the vertices at exactly 0, 1/3 and
    // 2/3 of the perimeter.
    const double h = 100 * std::sqrt(3.0) / 2;
    ObjectRecord* tri = Polygon({{0, 0}, {100, 0}, {50, h}});
    // The number of samples stays n; a step that would pass a vertex reports the vertex instead.
    // For n = 4 the even steps are 0, 0.25, 0.5 and 0.75, and the last two become 1/3 and 2/3. For
    // n = 2 the samples run out before the third vertex.
    const struct {
        int n;
        std::vector<double> t;
    } cases[] = {
        {3, {0, 1.0 / 3, 2.0 / 3}},
        {4, {0, 0.25, 1.0 / 3, 2.0 / 3}},
        {2, {0, 1.0 / 3}},
    };
    for (const auto& k : cases) {
        std::vector<double> got;
        PolyPathSample(
            tri, k.n, nullptr,
            [](void* ctx, double* t, GeomPoint*, int) {
                static_cast<std::vector<double>*>(ctx)->push_back(*t);
                return 1;
            },
            &got);
        ASSERT_EQ(got.size(), k.t.size()) << k.n;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], k.t[i], 1e-12) << k.n << " sample " << i;
    }
    // The path is closed, so both ends of the parameter range give the first vertex.
    for (double t : {0.0, 1.0}) {
        GeomPoint at{};
        int exists = 0;
        PolyPathPointAt(tri, &t, &at, &exists);
        EXPECT_NEAR(at.x, 0, 1e-9);
        EXPECT_NEAR(at.y, 0, 1e-9);
        EXPECT_EQ(exists, 1);
    }
}

TEST_F(PolygonTest, PerimeterParametersRoundTripAndZeroLengthEdgesStayFinite) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 0);
    ObjectRecord* c = Free(100, 100);
    // Repeating a makes edge 0 zero length. The others are 1 from a to b, 2 from b to c and 3 from
    // c to a, about 341.4 in total.
    ObjectRecord* p = Polygon({a, a, b, c});
    // Goes from parameter to point and back through the nearest-point search. At t = 0.3 the point
    // is about 102.4 along, just past b. The value 1 is left out because it is the same point as 0
    // and could not round trip.
    for (double t : {0.0, 0.1, 0.3, 0.6, 0.95}) {
        GeomPoint at{};
        int exists = 0;
        PolyPathPointAt(p, &t, &at, &exists);
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << t;
        PolyPathParam r{};
        PolyPathParamToRecord(p, &t, &r);
        EXPECT_TRUE(std::isfinite(r.fraction)) << t;
        GeomPoint nearest{};
        double back = -1;
        PolyPathNearestParam(p, &at, &nearest, &back, nullptr);
        EXPECT_NEAR(back, t, 1e-9);
        EXPECT_NEAR(nearest.x, at.x, 1e-9);
    }
    double whole = 0;
    const double unit[2] = {0, 1};
    PolyPathIntervalLength(p, unit, &whole);
    EXPECT_NEAR(whole, 200 + 100 * std::sqrt(2.0), 1e-9);
    // A point placed from a record names an edge the polygon must have.
    ObjectRecord* on = Make(ProdPointOnPath, {p});
    auto* record = static_cast<PolyPathParam*>(PathParamRecord(on, 4));
    *record = {0.5, 2, 0};
    PolyPathPlacePoint(p, on);
    EXPECT_EQ(Pos(on).x, 100);
    EXPECT_EQ(Pos(on).y, 50);
    record = static_cast<PolyPathParam*>(PathParamRecord(on, 4));
    *record = {0.5, 9, 0};
    PolyPathPlacePoint(p, on);
    EXPECT_FALSE(on->exists);
}

TEST_F(PolygonTest, RandomPointsMissingTheBoundsTryOnce) {
    ObjectRecord* p = Polygon({{0, 0}, {100, 0}, {100, 100}});
    const ShortRect away{500, 500, 600, 600};
    RandomSetSeed(11);
    PolyPathParam r{};
    GeomPoint at{};
    PolyPathRandomPoint(p, 1, &away, &r, &at);
    // The seed is saved before the generator is reset. Matching it against the seed after a single
    // RandomNext shows that exactly one number was drawn, with no retries for a rectangle the
    // polygon cannot reach.
    const uint32_t afterOne = RandomGetSeed();
    RandomSetSeed(11);
    RandomNext();
    EXPECT_EQ(afterOne, RandomGetSeed());
    EXPECT_LT(r.edge, 3u);
}

TEST_F(PolygonTest, FamilySamplesHoldThePixelVertices) {
    ObjectRecord* p = Polygon({{0, 0}, {40, 0}, {40, 40}});
    uint16_t sampleSize = 0;
    EXPECT_EQ(PolyFamilySampleLayout(p, 1, nullptr, &sampleSize), 16);
    uint32_t n = 0;
    ShapeSampleWriter write = PolyFamilyGetWriter(p, 0, &n);
    EXPECT_EQ(n, 3u);
    // Filled with a nonzero byte so that a zero sample has to be written and cannot simply be left
    // over from the allocation.
    std::vector<uint8_t> buffer(2 * sampleSize, 0xEE);
    uint8_t* end = write(p, 0, buffer.data(), nullptr);
    EXPECT_EQ(end, buffer.data() + 16);
    // Moves the other two vertices onto the first, so the polygon has stopped existing when the
    // second sample is written.
    Drag(static_cast<ObjectRecord*>(ObjParent(p, 1)), 0, 0);
    Drag(static_cast<ObjectRecord*>(ObjParent(p, 2)), 0, 0);
    write(p, 0, end, nullptr); // does not exist: a zero sample
    struct Two {
        uint8_t* samples;
    } two{buffer.data()};
    // Stands in for a family's sample walk: hands over the two 16-byte samples in order and stops
    // as soon as the callback returns zero.
    auto iterate = [](void* ctx, ShapeSampleCallback cb, void* cbContext) {
        auto* t = static_cast<Two*>(ctx);
        for (int i = 0; i < 2; ++i)
            if (!cb(cbContext, t->samples + 16 * i, i)) return;
    };
    // The live polygon has collapsed by now, so a hit at (30, 10) can only come from the first
    // stored sample. The point (10, 30) lies on the other side of the diagonal.
    const ShortPoint inside{30, 10}, outside{10, 30};
    EXPECT_TRUE(PolyFamilyHitTest(&inside, p, &n, iterate, &two));
    EXPECT_FALSE(PolyFamilyHitTest(&outside, p, &n, iterate, &two));
}

// ---- the stored state ------------------------------------------------------------------------

std::vector<uint8_t> StreamForm(uint32_t count, const std::vector<double>& xy) {
    // Layout is a 4-byte count followed by the coordinates as x, y doubles in native byte order,
    // so three vertices take 52 bytes.
    std::vector<uint8_t> out(4 + 8 * xy.size());
    std::memcpy(out.data(), &count, 4);
    std::memcpy(out.data() + 4, xy.data(), 8 * xy.size());
    return out;
}

int ReadState(ObjectRecord* p, std::vector<uint8_t>& bytes) {
    StreamField f = objtest::FileToRecord(bytes, FieldItemOffset, p);
    return PolygonStateTransfer(&f);
}

TEST_F(PolygonTest, StoredStateChecksItsLengthAndCount) {
    ObjectRecord* p = Polygon({{0, 0}, {10, 0}, {10, 10}});
    // Five doubles are too few for three vertices and seven leave data over, each with its own
    // status. Counts 4 and 2 match their own data length but not this polygon, so they are refused
    // as well.
    const struct {
        uint32_t count;
        size_t doubles;
        int status;
    } cases[] = {
        {3, 6, StatusOk},         {3, 5, StatusDamaged},
        {3, 7, StatusDataLonger}, {4, 8, StatusDamaged}, // the arrays hold three vertices
        {2, 4, StatusDamaged},
    };
    for (const auto& k : cases) {
        std::vector<double> xy(k.doubles, 7.0);
        auto bytes = StreamForm(k.count, xy);
        if (k.doubles == 5) bytes.resize(4 + 40);
        EXPECT_EQ(ReadState(p, bytes), k.status) << k.count << ' ' << k.doubles;
    }
    EXPECT_EQ(Data(p).vertices[2].x, 7.0);
    // The native state is 2 bytes followed by three vertices of two doubles each, so it is shorter
    // than the 52-byte stream form.
    EXPECT_EQ(ObjStateSize(p), 2u + 48u);
}

TEST_F(PolygonTest, AnIndependentPolygonTakesItsCountFromItsStoredState) {
    // A tool's given polygon is stored as a free object with its vertices.
    ObjectSpec spec{ProdIndependent, 0, 0, KindPolygon, 1, TypeTriangle, 0};
    int16_t code = 0;
    // Built without parents, so there is nothing to count: the type comes from the spec and the
    // count stays 0 until a state is read.
    ObjectRecord* p = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Data(p).count, 0);
    EXPECT_EQ(p->type, TypeTriangle);
    auto bytes = StreamForm(3, {0, 0, 30, 0, 30, 30});
    EXPECT_EQ(ReadState(p, bytes), StatusOk);
    EXPECT_EQ(Data(p).count, 3);
    EXPECT_TRUE(p->exists);
    // No update is called between reading the state and this hit test, so the transfer itself must
    // leave the polygon ready for hits.
    const ShortPoint inside{25, 10};
    EXPECT_TRUE(PolygonHitTest(&inside, p));
    // From then on its count is fixed.
    auto four = StreamForm(4, std::vector<double>(8, 1.0));
    EXPECT_EQ(ReadState(p, four), StatusDamaged);
}

TEST_F(PolygonTest, AMovedStateSwapsBackOnUndo) {
    ObjectRecord* p = Polygon({{0, 0}, {10, 0}, {10, 10}});
    ObjectRecord* objects[1] = {p};
    const uint32_t bytes = UndoMovedStatesBytes(objects, 1);
    // 50 is the polygon's state size, 2 + 48. The assertion stops the test here because the buffer
    // size and the pointer arithmetic below depend on it.
    ASSERT_EQ(bytes, 50u);
    std::vector<uint8_t> item(64 + bytes);
    uint8_t* cursor = item.data();
    UndoPutMovedStates(&cursor, objects, 1);
    // The cursor has been moved past the whole item, and the states are its last part, so stepping
    // back by their size finds their start.
    uint8_t* states = cursor - bytes; // after the item's header
    Data(p).vertices[1] = {55, 66};
    StreamField f{};
    // A swap exchanges the two sides: the record gets the saved vertices and the buffer takes the
    // edited ones, so one buffer serves both undo and redo.
    f.mode = FieldSwap;
    f.source.form = FieldFormNative;
    f.source.cursor = states;
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = FieldItemOffset;
    f.destination.item = reinterpret_cast<uintptr_t>(p);
    EXPECT_EQ(PolygonStateTransfer(&f), StatusOk);
    EXPECT_EQ(Data(p).vertices[1].x, 10);
    // The pixel vertices must follow the restored ones, or drawing data and exact coordinates
    // would disagree.
    EXPECT_EQ(Data(p).pixels[1].x, 10);
    // Set back to the start so the second swap reads the same bytes, which now hold (55, 66) for
    // vertex 1.
    f.source.cursor = states;
    EXPECT_EQ(PolygonStateTransfer(&f), StatusOk);
    EXPECT_EQ(Data(p).vertices[1].x, 55);
}

} // namespace
