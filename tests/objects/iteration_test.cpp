// Iteration on the engine as start-up assembles it: the image counts, the order in which the
// samples are written and shown, a midpoint triangle against its closed form, seeds, stored
// rules, and maps whose counts would wrap 32 bits.
#include "engine/core/byte_order.h"
#include "engine/core/memory.h"
#include "engine/core/selection.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/keys.h"
#include "engine/objects/calc.h"
#include "engine/objects/iteration.h"
#include "engine/objects/table.h"
#include "tests/objects/objects_fixture.h"

#include <complex>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using objtest::ObjectsTest;

class IterationTest : public ObjectsTest {
protected:
    std::vector<ObjectRecord*> Children(ObjectRecord* o) {
        int n = 0;
        ObjectRecord* const* c = ObjChildren(o, &n);
        return std::vector<ObjectRecord*>(c, c + n);
    }
    ObjectRecord* ImageOf(ObjectRecord* rule, ObjectRecord* object) {
        for (ObjectRecord* c : Children(rule))
            if (c->kind == KindIterImage && ObjParent(c, 0) == object) return c;
        return nullptr;
    }
    // The points a point image keeps, in the order its display walks them.
    static std::vector<GeomPoint> Samples(ObjectRecord* image) {
        std::vector<GeomPoint> out;
        IterImageIterate(
            image,
            [](void* ctx, const uint8_t* s, int) {
                float x, y;
                std::memcpy(&x, s, 4);
                std::memcpy(&y, s + 4, 4);
                static_cast<std::vector<GeomPoint>*>(ctx)->push_back({x, y});
                return 1;
            },
            &out);
        return out;
    }
};

// ---- counts ----------------------------------------------------------------------------------

TEST_F(IterationTest, ImageCountIsTheGeometricSumAndSaturatesInsteadOfWrapping) {
    // (m^(depth+1) - m) / (m - 1) in 128 bits; past 64 bits the count saturates.
    const auto closed = [](uint64_t depth, uint64_t m) -> unsigned __int128 {
        if (m <= 1) return m == 1 ? depth : 0;
        const unsigned __int128 cap = (unsigned __int128)(1) << 100;
        unsigned __int128 p = 1;
        for (uint64_t i = 0; i < depth + 1 && p < cap; ++i)
            p *= m;
        return p >= cap ? cap : (p - m) / (m - 1);
    };
    for (uint64_t m : {0ull, 1ull, 2ull, 3ull, 7ull, 255ull, 4096ull, 12292ull, 65535ull})
        for (uint64_t depth = 0; depth <= 70; ++depth) {
            const unsigned __int128 want = closed(depth, m);
            const uint64_t expected = want > UINT64_MAX ? UINT64_MAX : uint64_t(want);
            EXPECT_EQ(IterImageCount(depth, m), expected) << "depth " << depth << " maps " << m;
        }
    EXPECT_EQ(IterImageCount(3, 2), 14u);
    EXPECT_EQ(IterImageCount(5, 1), 5u);
    EXPECT_EQ(IterImageCount(0, 9), 0u);
    // 32 bits would wrap these to 1364 and 272, below the preference's maximum.
    EXPECT_EQ(IterImageCount(11, 12292), UINT64_MAX);
    EXPECT_GT(IterImageCount(5, 61456), uint64_t(UINT32_MAX));
    EXPECT_EQ(IterImageCount(UINT32_MAX, 2), UINT64_MAX);
}

// ---- the order of the samples ---------------------------------------------------------------

// A point and m maps sending it halfway to m fixed corners.
struct Ifs {
    ObjectRecord* a = nullptr;
    ObjectRecord* rule = nullptr;
    ObjectRecord* image = nullptr; // of the first map's point
};

class IterationOrderTest : public IterationTest {
protected:
    Ifs Build(int maps, uint32_t depth) {
        Ifs f;
        f.a = Free(0, 0);
        std::vector<ObjectRecord*> list{f.a};
        std::vector<ObjectRecord*> mids;
        for (int k = 0; k < maps; ++k) {
            ObjectRecord* corner = Free(100 * (k + 1), 50 * k);
            ObjectRecord* s = Make(ProdSegment, {f.a, corner});
            mids.push_back(Make(ProdMidpoint, {s}));
        }
        list.insert(list.end(), mids.begin(), mids.end());
        f.rule = IterConstruct(list.data(), nullptr, 1, maps, depth, 0, 0, 0, 0, 0, nullptr);
        EXPECT_NE(f.rule, nullptr);
        if (f.rule) f.image = ImageOf(f.rule, mids[0]);
        return f;
    }
};

// Sample i holds i: the walk's indexes show which samples the display takes.
std::vector<uint32_t> Visited(ObjectRecord* image) {
    IterImageData* g = IterImageDataOf(image);
    for (uint32_t i = 0; i < g->written; ++i)
        std::memcpy(g->buffer + size_t(i) * g->stride, &i, 4);
    std::vector<uint32_t> out;
    IterImageIterate(
        image,
        [](void* ctx, const uint8_t* s, int index) {
            auto* v = static_cast<std::vector<uint32_t>*>(ctx);
            EXPECT_EQ(index, int(v->size()));
            uint32_t i;
            std::memcpy(&i, s, 4);
            v->push_back(i);
            return 1;
        },
        &out);
    return out;
}

// The depth-first walk of the tree: each step before the steps below it.
std::vector<uint32_t> LeavesByTreeWalk(int m, int depth) {
    std::vector<uint32_t> leaves;
    uint32_t step = 0;
    std::function<void(int)> walk = [&](int level) {
        for (int i = 0; i < m; ++i) {
            const uint32_t here = step++;
            if (level == depth - 1)
                leaves.push_back(here);
            else
                walk(level + 1);
        }
    };
    walk(0);
    return leaves;
}

TEST_F(IterationOrderTest, FinalIterationOnlyVisitsTheLeavesOfTheTree) {
    Ifs f = Build(2, 3);
    ASSERT_NE(f.image, nullptr);
    EXPECT_EQ(IterImageDataOf(f.image)->written, 14u);
    IterSetParam(f.rule, IterParamFinalOnly, 1);
    // Samples 3, 4, 6, 7, 10, 11, 13, 14 counted from 1.
    EXPECT_EQ(Visited(f.image), (std::vector<uint32_t>{2, 3, 5, 6, 9, 10, 12, 13}));
    for (int m = 1; m <= 4; ++m)
        for (int depth = 1; depth <= 5; ++depth) {
            SCOPED_TRACE(testing::Message() << m << " maps, depth " << depth);
            Ifs g = Build(m, uint32_t(depth));
            ASSERT_NE(g.image, nullptr);
            IterSetParam(g.rule, IterParamFinalOnly, 1);
            const std::vector<uint32_t> leaves = Visited(g.image);
            if (m == 1)
                EXPECT_EQ(leaves, (std::vector<uint32_t>{uint32_t(depth - 1)}));
            else
                EXPECT_EQ(leaves, LeavesByTreeWalk(m, depth));
            IterSetParam(g.rule, IterParamFinalOnly, 0);
            EXPECT_EQ(Visited(g.image).size(), IterImageCount(uint64_t(depth), uint64_t(m)));
        }
}

TEST_F(IterationOrderTest, TwoMapsWriteEachStepBeforeTheStepsBelowIt) {
    // Halfway to (100, 0) or to (200, 50), from the origin, depth first.
    Ifs f = Build(2, 2);
    const GeomPoint c0{100, 0}, c1{200, 50};
    const auto half = [](GeomPoint p, GeomPoint c) {
        return GeomPoint{(p.x + c.x) / 2, (p.y + c.y) / 2};
    };
    // The image of the first map's point after each step (it follows the pre-image).
    const GeomPoint s0 = half({0, 0}, c0), s00 = half(s0, c0), s01 = half(s0, c1);
    const GeomPoint s1 = half({0, 0}, c1), s10 = half(s1, c0), s11 = half(s1, c1);
    const std::vector<GeomPoint> want = {half(s0, c0), half(s00, c0), half(s01, c0),
                                         half(s1, c0), half(s10, c0), half(s11, c0)};
    const std::vector<GeomPoint> got = Samples(f.image);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << i;
    }
    // The pre-image is back where it was.
    EXPECT_EQ(Pos(f.a).x, 0);
    EXPECT_EQ(Pos(f.a).y, 0);
}

// ---- a triangle of midpoints ----------------------------------------------------------------

TEST_F(IterationTest, MidpointTriangleFollowsItsClosedForm) {
    using C = std::complex<double>;
    ObjectRecord* a = Free(40, 300);
    ObjectRecord* b = Free(420, 260);
    ObjectRecord* c = Free(200, 20);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* bc = Make(ProdSegment, {b, c});
    ObjectRecord* ca = Make(ProdSegment, {c, a});
    ObjectRecord* mab = Make(ProdMidpoint, {ab});
    ObjectRecord* mbc = Make(ProdMidpoint, {bc});
    ObjectRecord* mca = Make(ProdMidpoint, {ca});
    ObjectRecord* list[] = {a, b, c, mab, mbc, mca};
    const int depth = 9;
    ObjectRecord* rule = IterConstruct(list, nullptr, 3, 1, depth, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    // (A, B, C) -> ((A+B)/2, (B+C)/2, (C+A)/2) keeps the centroid and turns the rest by
    // +-60 degrees while halving it: A_k = G + u (e^{i pi/3}/2)^k + v (e^{-i pi/3}/2)^k.
    const C A(40, 300), B(420, 260), Cc(200, 20), G = (A + B + Cc) / 3.0;
    const C w = std::polar(1.0, 2 * M_PI / 3);
    const C u = (A + w * w * B + w * Cc) / 3.0, v = (A + w * B + w * w * Cc) / 3.0;
    const auto vertexA = [&](int k) {
        return G + u * std::pow(std::polar(0.5, M_PI / 3), k) +
               v * std::pow(std::polar(0.5, -M_PI / 3), k);
    };
    const std::vector<GeomPoint> got = Samples(ImageOf(rule, mab));
    ASSERT_EQ(got.size(), size_t(depth));
    for (int s = 1; s <= depth; ++s) {
        // The midpoint of AB at step s is A after s + 1 halvings.
        const C want = vertexA(s + 1);
        EXPECT_NEAR(got[size_t(s - 1)].x, want.real(), 2e-3) << s;
        EXPECT_NEAR(got[size_t(s - 1)].y, want.imag(), 2e-3) << s;
    }
    // The point that ends the iteration, and the triangle left as it was.
    ObjectRecord* terminal = Make(ProdIterTerminalPoint, {ImageOf(rule, mab)});
    EXPECT_NEAR(Pos(terminal).x, vertexA(depth + 1).real(), 1e-9);
    EXPECT_NEAR(Pos(terminal).y, vertexA(depth + 1).imag(), 1e-9);
    EXPECT_EQ(Pos(mab).x, 230);
    EXPECT_EQ(Pos(mab).y, 280);
    // Dragging a vertex recomputes the images.
    Drag(a, 0, 0);
    const C A2(0, 0), u2 = (A2 + w * w * B + w * Cc) / 3.0, v2 = (A2 + w * B + w * w * Cc) / 3.0;
    const C G2 = (A2 + B + Cc) / 3.0;
    const C want = G2 + u2 * std::pow(std::polar(0.5, M_PI / 3), 2) +
                   v2 * std::pow(std::polar(0.5, -M_PI / 3), 2);
    EXPECT_NEAR(Samples(ImageOf(rule, mab))[0].x, want.real(), 2e-3);
}

TEST_F(IterationTest, ASwapMapGoesThroughTheWorkspace) {
    // A -> B and B -> A: every step swaps them, so the midpoint of the segment stays put
    // while the segment's image alternates its ends.
    ObjectRecord* a = Free(10, 10);
    ObjectRecord* b = Free(110, 60);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    ObjectRecord* list[] = {a, b, b, a};
    ObjectRecord* rule = IterConstruct(list, nullptr, 2, 1, 3, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    for (const GeomPoint& p : Samples(ImageOf(rule, m))) {
        EXPECT_NEAR(p.x, 60, 1e-4);
        EXPECT_NEAR(p.y, 35, 1e-4);
    }
    ObjectRecord* segmentImage = ImageOf(rule, s);
    ASSERT_NE(segmentImage, nullptr);
    std::vector<float> firstX;
    IterImageIterate(
        segmentImage,
        [](void* ctx, const uint8_t* sample, int) {
            float x;
            std::memcpy(&x, sample, 4);
            static_cast<std::vector<float>*>(ctx)->push_back(x);
            return 1;
        },
        &firstX);
    ASSERT_EQ(firstX.size(), 3u);
    EXPECT_NE(firstX[0], firstX[1]);
    EXPECT_EQ(firstX[0], firstX[2]);
}

// ---- randomness ------------------------------------------------------------------------------

TEST_F(IterationTest, TheSameSeedGivesTheSameImagesAndANewOneOthers) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* p = Make(ProdPointOnPath, {s}, Reals({0.5}));
    ObjectRecord* list[] = {a, p};
    int flags = 0;
    ObjectRecord* rule = IterConstruct(list, nullptr, 1, 1, 12, 0, 0, 0, 1, 0, &flags);
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(flags & IterHasRandomPoints);
    ObjectRecord* image = ImageOf(rule, s);
    const std::vector<GeomPoint> first = Samples(image);
    ObjUpdate(rule, nullptr, 1);
    ObjUpdate(image, nullptr, 1);
    const std::vector<GeomPoint> again = Samples(image);
    ASSERT_EQ(first.size(), again.size());
    bool allHalf = true;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, again[i].x);
        allHalf = allHalf && std::abs(first[i].x - 150 / double(1 << i)) < 1e-3;
    }
    EXPECT_FALSE(allHalf); // random positions, not the same relative one
    // The point on the segment keeps its own position afterwards.
    EXPECT_NEAR(Pos(p).x, 150, 1e-9);
    const uint32_t seed = IterRuleDataOf(rule)->seed;
    SelAdd(image);
    EXPECT_TRUE(IterAdjustSelected(2, 0)); // the "!" key: a new seed while random
    EXPECT_NE(IterRuleDataOf(rule)->seed, seed);
    ObjUpdate(image, nullptr, 1);
    const std::vector<GeomPoint> other = Samples(image);
    bool differs = false;
    for (size_t i = 0; i < first.size(); ++i)
        differs = differs || first[i].x != other[i].x;
    EXPECT_TRUE(differs);
}

// ---- depth -----------------------------------------------------------------------------------

TEST_F(IterationTest, PlusAndMinusStepTheDepthWithinItsLimits) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    ObjectRecord* list[] = {a, m};
    ObjectRecord* rule = IterConstruct(list, nullptr, 1, 1, 2, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    ObjectRecord* image = ImageOf(rule, m);
    SelAdd(image);
    FrontSketch = sketch;
    EXPECT_TRUE(KeysChar('+'));
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 3u);
    EXPECT_EQ(IterImageDataOf(image)->written, 3u);
    EXPECT_TRUE(KeysChar('-'));
    EXPECT_TRUE(KeysChar('-'));
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 1u);
    EXPECT_FALSE(KeysChar('-')); // never below one
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 1u);
    // The preference bounds it from above.
    IterSetParam(rule, IterParamDepth, 100000);
    EXPECT_EQ(IterRuleDataOf(rule)->depth, uint32_t(PrefsGlobal().maxIterationSamples));
    EXPECT_FALSE(KeysChar('+'));
    FrontSketch = nullptr;
}

TEST_F(IterationTest, AStoredRuleOfTwoMapsAtDepth25GetsDepth10) {
    uint8_t stored[24] = {};
    LePutU16(stored + 2, 7); // random: read as 1
    LePutU16(stored + 6, 1);
    LePutU16(stored + 8, 2);
    LePutU32(stored + 12, 0x12345678);
    LePutU32(stored + 16, 25);
    const auto read = [&](const uint8_t* bytes, int32_t length, IterRuleCreation* out) {
        StreamField f{};
        f.mode = FieldTransfer;
        f.source.form = FieldFormNative;
        f.source.cursor = const_cast<uint8_t*>(bytes);
        f.source.length = length;
        f.destination.form = FieldFormRecord;
        f.destination.itemKind = FieldItemPointer;
        f.destination.item = reinterpret_cast<uintptr_t>(out);
        return IterRuleSerialize(&f);
    };
    IterRuleCreation c{};
    ASSERT_EQ(read(stored, 24, &c), StatusOk);
    EXPECT_EQ(c.random, 1u);
    EXPECT_EQ(c.depth, 25u);
    EXPECT_EQ(read(stored, 23, &c), StatusDamaged);
    EXPECT_EQ(read(stored, 25, &c), StatusDataLonger);
    // An old record keeps its depth in the first word.
    uint8_t old[24] = {};
    LePutU16(old, 6);
    LePutU16(old + 8, 1);
    ASSERT_EQ(read(old, 24, &c), StatusOk);
    EXPECT_EQ(c.depth, 6u);
    // Applied: first 20, then lowered while 2 + 4 + ... + 2^depth exceeds 4000.
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    ObjectRecord* list[] = {a, m, a};
    ObjectRecord* rule = IterConstruct(list, nullptr, 1, 2, 25, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 10u);
    EXPECT_EQ(IterRuleDataOf(rule)->imageCount, 2046u);
}

TEST_F(IterationTest, MapsWhoseCountWouldWrapNeverWritePastTheBuffer) {
    // 12292 maps: at depth 11 a 32-bit count wraps to 1364 and would size the buffers by it.
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    const int maps = 12292;
    std::vector<ObjectRecord*> list(size_t(maps) + 1, m);
    list[0] = a;
    ObjectRecord* rule = IterConstruct(list.data(), nullptr, 1, maps, 11, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    const IterRuleData* d = IterRuleDataOf(rule);
    EXPECT_EQ(d->depth, 1u);
    ObjectRecord* image = ImageOf(rule, m);
    ASSERT_NE(image, nullptr);
    const IterImageData* g = IterImageDataOf(image);
    EXPECT_LE(g->capacity, uint32_t(PrefsGlobal().maxIterationSamples));
    EXPECT_LE(g->written, g->capacity);
    EXPECT_EQ(Samples(image).size(), g->written);
}

TEST_F(IterationTest, ADepthValueGivesTheDepthAndNothingWhenUndefined) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* c = Free(100, 0);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    ObjectRecord* length = Make(ProdMeasureDistance, {b, c});
    ObjectRecord* list[] = {a, m};
    ObjectRecord* rule = IterConstruct(list, length, 1, 1, 3, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->production, ProdIterRuleValueDepth);
    double value = 0;
    ASSERT_TRUE(CalcObjectValue(length, &value));
    EXPECT_EQ(IterRuleDataOf(rule)->depth, uint32_t(value));
    // Points on top of each other: a length of 0, so no iteration at all.
    Drag(c, 300, 100);
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 0u);
    EXPECT_FALSE(ImageOf(rule, m)->exists);
}

} // namespace

// ---- the Properties sheet's pages on real iterations and tables --------------------------------

namespace {

TEST_F(IterationTest, TheIterationAndTablePagesApplyToRealObjects) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    Make(ProdMeasureDistance, {m, b});
    ObjectRecord* list[] = {a, m};
    ObjectRecord* rule = IterConstruct(list, nullptr, 1, 1, 3, 0, 0, 1, 0, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    ObjectRecord* image = ImageOf(rule, m);
    ASSERT_EQ(PropsFillPages(image, PropsPageIteration), 1);
    PropertyItem* page = PropsSet.pages[PropsPageIteration];
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page[0].value.integer, 3);
    EXPECT_EQ(page[0].maximum, PrefsGlobal().maxIterationSamples);
    // The sheet previews every change at once, and OK keeps it.
    page[0].value.integer = 6;
    page[1].value.integer = 1;
    PropsSheetChanged(&PropsSet);
    PropsApplyPages(true);
    EXPECT_EQ(IterRuleDataOf(rule)->depth, 6u);
    EXPECT_EQ(IterRuleDataOf(rule)->finalOnly, 1u);
    EXPECT_EQ(Samples(image).size(), 1u);
    PropsFreePages();
    // The iteration's table, and a table of values.
    ObjectRecord* iterTable = nullptr;
    for (ObjectRecord* c : Children(rule))
        if (c->production == ProdIterDataTable) iterTable = c;
    ASSERT_NE(iterTable, nullptr);
    EXPECT_EQ(TableDataOf(iterTable)->rows, 6 + 3);
    ObjectRecord* values = Make(ProdDataTable, {Make(ProdMeasureDistance, {a, b})});
    ASSERT_EQ(PropsFillPages(values, PropsPageDataTable), 1);
    ASSERT_NE(PropsSet.pages[PropsPageDataTable], nullptr);
    EXPECT_EQ(PropsSet.pages[PropsPageDataTable][0].value.integer, 1);
    PropsSet.pages[PropsPageDataTable][0].value.integer = 0;
    PropsApplyPages(true);
    EXPECT_EQ(TableDataOf(values)->tracking, 0);
    PropsFreePages();
}

} // namespace
