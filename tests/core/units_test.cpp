#include "engine/core/prefs.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Makes a sketch with the given units current for one test and restores everything after.
class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SketchSetCurrent(&sketch_); }
    void TearDown() override {
        SketchSetCurrent(previous_);
        UnitsSetScreenResolution(PrefsGlobal().activeResolution);
    }
    void Use(int distanceUnit, int angleUnit) {
        sketch_.distanceUnit = static_cast<int16_t>(distanceUnit);
        sketch_.angleUnit = static_cast<int16_t>(angleUnit);
    }
    SketchRecord sketch_;
    SketchRecord* previous_ = nullptr;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Expected words computed independently with Python's fractions.Fraction: the magnitude is
// scaled into [1, 2) from exponent 64, the mantissa is floor(d * 2**23) and the remainder is
// rounded half up (a carry out of 24 bits giving mantissa 0x800000 and the next exponent).
TEST(PackedReal, EncodesAsComputedIndependently) {
    struct Case {
        double value;
        uint32_t word;
    } cases[] = {
        {1.0, 0x40800000},
        {0.1, 0x3CCCCCCD},
        {2 - std::ldexp(1.0, -30), 0x41800000}, // the rounding carries into the exponent
        {-3.25, 0xC1D00000},
        {3.0, 0x41C00000},
        {8388608.0, 0x57800000},
        {0.0, 0},
        {-0.0, 0},
        {std::ldexp(1.0, -64), 0x00800000}, // the smallest exponent
        {1e-30, 0},                         // below it nothing is left
        // Saturation: the largest magnitude keeps its sign and never wraps into it.
        {std::ldexp(1.0, 64), 0x7FFFFFFF},
        {std::ldexp(1.0, 64) * (1 - std::ldexp(1.0, -40)), 0x7FFFFFFF},
        {1e300, 0x7FFFFFFF},
        {-1e300, 0xFFFFFFFF},
        {kInf, 0x7FFFFFFF},
        {-kInf, 0xFFFFFFFF},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitsPackedRealEncode(c.value), c.word)
            << c.value << " -> " << std::hex << UnitsPackedRealEncode(c.value);
}

TEST(PackedReal, DecodesAndRoundTrips) {
    EXPECT_EQ(UnitsPackedRealDecode(0x40800000), 1.0);
    EXPECT_EQ(UnitsPackedRealDecode(0x57800000), 8388608.0);
    EXPECT_EQ(UnitsPackedRealDecode(0xC1D00000), -3.25);
    EXPECT_EQ(UnitsPackedRealDecode(0x00000000), 0.0);
    EXPECT_EQ(UnitsPackedRealDecode(0x7FFFFFFF), std::ldexp(16777215.0, 127 - 87));
    EXPECT_EQ(UnitsPackedRealDecode(0xFFFFFFFF), -std::ldexp(16777215.0, 127 - 87));
    EXPECT_EQ(UnitsPackedRealDecode(0x3CCCCCCD), std::ldexp(13421773.0, 60 - 87));
    // Values that 24 bits hold exactly come back unchanged.
    for (double v : {1.0, -1.0, 0.5, 1234567.0, -0.015625, 16777215.0, 3e10, -7.25e-9}) {
        const double back = UnitsPackedRealDecode(UnitsPackedRealEncode(v));
        if (v == 3e10 || v == -7.25e-9)
            EXPECT_NEAR(back, v, std::fabs(v) * std::ldexp(1.0, -24)) << v;
        else
            EXPECT_EQ(back, v) << v;
    }
}

// From state 1 the sequence is that of state = state * 1103515245 + 12345 (mod 2**32) taking
// bits 16..30, computed independently in Python.
TEST(Random, SequenceFromStateOneAndRepeatable) {
    RandomSetSeed(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int v : expected)
        EXPECT_EQ(RandomNext(), v);

    RandomSetSeed(0xDEADBEEF);
    const uint32_t saved = RandomGetSeed();
    EXPECT_EQ(saved, 0xDEADBEEFu);
    int first[20];
    for (int& v : first) {
        v = RandomNext();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    RandomSetSeed(saved);
    for (int v : first)
        EXPECT_EQ(RandomNext(), v);
}

TEST_F(UnitsTest, AnglesByUnit) {
    EXPECT_EQ(UnitsToRadians(2.5, UnitRadians), 2.5);
    EXPECT_DOUBLE_EQ(UnitsToRadians(180, UnitDegrees), kUnitsPi);
    EXPECT_DOUBLE_EQ(UnitsToRadians(-90, UnitDirectedDegrees), -kUnitsPi / 2);
    EXPECT_EQ(UnitsToRadians(180, 3), 0);
    EXPECT_EQ(UnitsToRadians(180, -1), 0);

    const double minusHalfPi = -M_PI / 2;
    struct Case {
        int unit;
        bool directed;
        double expected;
    } cases[] = {
        {UnitDegrees, false, 90},
        {UnitDegrees, true, -90},
        {UnitDirectedDegrees, false, -90},
        {UnitDirectedDegrees, true, -90},
        {UnitRadians, false, minusHalfPi},
        {UnitRadians, true, minusHalfPi},
        {7, false, 0},
    };
    for (const Case& c : cases) {
        Use(UnitPixels, c.unit);
        EXPECT_NEAR(UnitsFromAngle(minusHalfPi, c.directed), c.expected, 1e-12)
            << c.unit << " " << c.directed;
    }
}

TEST_F(UnitsTest, DistancesFollowTheScreenResolution) {
    // At 100 pixels per inch 1 cm is 100 / 2.54 pixels.
    UnitsSetScreenResolution(100);
    EXPECT_DOUBLE_EQ(UnitsPixelsPerUnit(UnitPixels), 1.0);
    EXPECT_DOUBLE_EQ(UnitsPixelsPerUnit(UnitInches), 100.0);
    EXPECT_NEAR(UnitsPixelsPerUnit(UnitCentimetres), 100 / 2.54, 1e-12);
    EXPECT_DOUBLE_EQ(UnitsToDistanceIndex(250, UnitInches), 2.5);
    EXPECT_NEAR(UnitsToDistanceIndex(100, UnitCentimetres), 2.54, 1e-12);
    EXPECT_NEAR(UnitsFromDistanceIndex(2.54, UnitCentimetres), 100, 1e-12);
    EXPECT_EQ(UnitsToDistanceIndex(37.5, UnitPixels), 37.5);
    EXPECT_EQ(UnitsFromDistanceIndex(37.5, UnitPixels), 37.5);

    Use(UnitInches, UnitDegrees);
    EXPECT_DOUBLE_EQ(UnitsToDistance(250), 2.5);
    Use(UnitCentimetres, UnitDegrees);
    EXPECT_NEAR(UnitsToDistance(100), 2.54, 1e-12);

    UnitsSetScreenResolution(96);
    EXPECT_DOUBLE_EQ(UnitsToDistanceIndex(96, UnitInches), 1.0);
    EXPECT_NEAR(UnitsFromDistanceIndex(1, UnitCentimetres), 96 / 2.54, 1e-12);
    // A resolution that cannot be used leaves the table as it was.
    for (double bad : {0.0, -72.0, std::numeric_limits<double>::quiet_NaN(), kInf}) {
        UnitsSetScreenResolution(bad);
        EXPECT_DOUBLE_EQ(UnitsPixelsPerUnit(UnitInches), 96.0) << bad;
    }
    // An unknown unit converts as pixels rather than dividing by nothing.
    EXPECT_EQ(UnitsToDistanceIndex(12, 9), 12);
    EXPECT_EQ(UnitsFromDistanceIndex(12, -1), 12);
}

TEST_F(UnitsTest, NoCurrentSketchLeavesValuesUnchanged) {
    SketchSetCurrent(nullptr);
    EXPECT_EQ(UnitsToDistance(123.5), 123.5);
    EXPECT_EQ(UnitsFromAngle(-1.25, false), -1.25);
}
