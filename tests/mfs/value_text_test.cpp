// Numbers written into value slots of formatted text.
#include "engine/core/ptr_pool.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/mfs/value_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Gives each test a pool of its own and a list of three slots: the value text, the choice that
// shows what follows it, and the exponent. Slot 0 is created under root; the other two stay null
// until a value needs them.
class ValueTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PtrPoolNew(&pool, 64), 1);
        // PtrListNew is given no pool, so the new one has to be current before the list is made.
        previous = PtrPoolSwap(pool);
        ASSERT_EQ(PtrListNew(3, 3, &list), 1);
        // Null marks a slot as not created, which Selection and Exponent rely on.
        for (int i = 0; i < 3; ++i)
            PtrListItems(list)[i] = nullptr;
        root = MfsNodeNew(MfsKindRow, nullptr, 0);
        ASSERT_TRUE(ValueSlotCreate(list, 0, root, nullptr));
    }
    void TearDown() override {
        // The list goes while its pool still exists. PtrPoolFree acts on the current pool, so the
        // previous one is put back last; restoring it earlier would free the wrong pool.
        MfsNodeFree(root);
        PtrListFree(&list);
        PtrPoolFree();
        PtrPoolSwap(previous);
    }
    // MfsTextGet gives null for an empty run, which must not reach the string constructor.
    std::string Value() {
        int n = 0;
        const char* t = MfsTextGet(Slot(0), &n);
        return std::string(t ? t : "", static_cast<size_t>(n));
    }
    MfsNode* Slot(int i) { return static_cast<MfsNode*>(PtrListItemAt(list, i)); }
    // Returns 0 both when the choice has not been created and when it shows nothing.
    int Selection() {
        if (!Slot(1)) return 0;
        int s = -1;
        MfsChoiceGet(Slot(1), &s);
        return s;
    }
    std::string Exponent() {
        int n = 0;
        const char* t = Slot(2) ? MfsTextGet(Slot(2), &n) : nullptr;
        return std::string(t ? t : "", static_cast<size_t>(n));
    }
    PtrPool* pool = nullptr;
    PtrPool* previous = nullptr;
    PtrList list = 0;
    MfsNode* root = nullptr;
};

// Expected texts computed independently with python3's decimal module:
//   Decimal(v).quantize(Decimal(1).scaleb(-p), rounding=ROUND_HALF_EVEN)
// (the exact binary value rounded half-even, as printf does), a point kept for p > 0.
struct FixedCase {
    double value;
    int precision;
    const char* text;
};
// 0.125 is exact in binary, so at two places it is a true tie and goes to the even 0.12. 2.675 is
// stored slightly below its decimal value and gives 2.67. A precision of -1 selects the %g form.
const FixedCase kFixed[] = {
    {0.125, 0, "0"},
    {0.125, 1, "0.1"},
    {0.125, 2, "0.12"},
    {0.125, 3, "0.125"},
    {0.125, 5, "0.12500"},
    {2.675, 0, "3"},
    {2.675, 1, "2.7"},
    {2.675, 2, "2.67"},
    {2.675, 3, "2.675"},
    {1.005, 2, "1.00"},
    {1.005, 3, "1.005"},
    {-3.14159265358979, 0, "-3"},
    {-3.14159265358979, 2, "-3.14"},
    {-3.14159265358979, 5, "-3.14159"},
    {999999.9951, 0, "1000000"},
    {999999.9951, 2, "1000000.00"},
    {999999.9951, 3, "999999.995"},
    {0.0004999, 5, "0.00050"},
    {42.0, 1, "42.0"},
    {42.0, 3, "42.000"},
    {7.5, 0, "8"},
    {7.5, 2, "7.50"},
    {0.30000000000000004, 2, "0.30"},
    // Tiny negatives in the plain style print as zero, never as minus zero.
    {-0.045, 0, "0"},
    {-0.045, 1, "0.0"},
    {-0.045, 2, "-0.04"},
    {-0.045, 3, "-0.045"},
    {-0.004, 2, "0.00"},
    {-0.006, 2, "-0.01"},
    // %g leaves tiny negatives alone and stays plain below 10^6.
    {-1e-9, -1, "-1e-09"},
    {2.5e-7, -1, "2.5e-07"},
    {1000000, 2, "1000000.00"},
};

TEST_F(ValueTextTest, PlainValuesMatchAnIndependentFormatter) {
    for (const FixedCase& c : kFixed) {
        ValueToMfs(list, 0, c.value, c.precision, ValueStylePlain);
        EXPECT_EQ(Value(), c.text) << c.value << " at " << c.precision;
        // No choice is created while values stay in ordinary form. The last row, exactly 1000000,
        // is still on that side of the limit.
        EXPECT_EQ(Slot(1), nullptr);
    }
}

// A term leaves out zero and shows a plus sign. A coefficient of 1 or -1 shrinks to its sign, and
// a leading 1 to nothing, but a coefficient of 0 is still written. NaN is treated as zero. The
// minus of -0.004 survives in a term, though the plain style drops it.
TEST_F(ValueTextTest, SignStyles) {
    struct Case {
        double value;
        int style;
        const char* text;
    };
    const Case cases[] = {
        {0, ValueStyleTerm, ""},
        {3, ValueStyleTerm, "+3.00"},
        {-3, ValueStyleTerm, "-3.00"},
        {1, ValueStyleLeadingCoeff, ""},
        {-1, ValueStyleLeadingCoeff, "-"},
        {2, ValueStyleLeadingCoeff, "2.00"},
        {1, ValueStyleFollowingCoeff, "+"},
        {-1, ValueStyleFollowingCoeff, "-"},
        {0, ValueStyleFollowingCoeff, "0.00"},
        {-0.004, ValueStyleTerm, "-0.00"},
        {std::nan(""), ValueStylePlain, "0.00"},
        {std::nan(""), ValueStyleTerm, ""},
        {5, 4, "5.00"}, // a style beyond the table counts as plain
    };
    for (const Case& c : cases) {
        ValueToMfs(list, 0, c.value, 2, c.style);
        EXPECT_EQ(Value(), c.text) << c.value << " in style " << c.style;
    }
}

TEST_F(ValueTextTest, ScientificFormAndInfinity) {
    // Expected mantissas from Python's '%#.3g' % 1000001 and '%#.4g' % 1234567.891.
    ValueToMfs(list, 0, 1000001, 2, ValueStylePlain);
    EXPECT_EQ(Value(), "1.00");
    // Just above 10^6 the text holds only the mantissa; alternative 1 shows the power of ten, with
    // its exponent in slot 2.
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(Exponent(), "6");
    ValueToMfs(list, 0, -1234567.891, 3, ValueStylePlain);
    EXPECT_EQ(Value(), "-1.235");
    // Precision -1 drops trailing zeros from the mantissa, and the term style still adds its sign.
    ValueToMfs(list, 0, 5e20, -1, ValueStyleTerm);
    EXPECT_EQ(Value(), "+5");
    EXPECT_EQ(Exponent(), "20");

    ValueToMfs(list, 0, std::numeric_limits<double>::infinity(), 2, ValueStylePlain);
    // The value text carries at most the sign of an infinity; the rest comes from alternative 2.
    EXPECT_EQ(Value(), "");
    EXPECT_EQ(Selection(), 2);
    ValueToMfs(list, 0, -std::numeric_limits<double>::infinity(), 2, ValueStylePlain);
    EXPECT_EQ(Value(), "-");
    EXPECT_EQ(Selection(), 2);

    // An ordinary number afterwards hides the raised dot, 10 and exponent again.
    ValueToMfs(list, 0, 12.5, 1, ValueStylePlain);
    EXPECT_EQ(Value(), "12.5");
    EXPECT_EQ(Selection(), 0);
    // The choice sits after the value text in a row that took the text's place.
    MfsNode* wrapper = root->firstChild;
    ASSERT_EQ(wrapper->kind, MfsKindRow);
    EXPECT_EQ(wrapper->firstChild, Slot(0));
    EXPECT_EQ(wrapper->firstChild->next, Slot(1));
}

TEST_F(ValueTextTest, StringsAndFreshNumbers) {
    // Brings up the power of ten first, so that the string has something to hide.
    ValueToMfs(list, 0, 2e7, 2, ValueStylePlain);
    EXPECT_TRUE(ValueSlotSetString(list, 0, "undefined"));
    EXPECT_EQ(Value(), "undefined");
    EXPECT_EQ(Selection(), 0);

    // The caller owns the returned tree; the digits are in its first child, not in the root.
    MfsNode* fresh = ValueToNewMfs(nullptr, 3.14159, 2);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh->firstChild, nullptr);
    int n = 0;
    const char* t = MfsTextGet(fresh->firstChild, &n);
    EXPECT_EQ(std::string(t, static_cast<size_t>(n)), "3.14");
    MfsNodeFree(fresh);

    // A slot without a value text is left alone.
    PtrListItems(list)[0] = nullptr;
    ValueToMfs(list, 0, 1, 2, ValueStylePlain);
    EXPECT_FALSE(ValueSlotSetString(list, 0, "x"));
}

} // namespace
