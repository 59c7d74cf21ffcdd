/*
 * Checks the way from formatted text to plain text, the way back, and writing with a part of a run
 * replaced. Trees made from mark-up are compared through Plain, and trees made from plain strings
 * through Dump, which also shows where empty lines ended up. The last test measures
 * MfsWriteReplacing both with a buffer and without one.
 */
#include "tests/mfs/mfs_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// A choice contributes just its selected alternative: with 2 selected the text is b, and with 0
// selected it is empty.
TEST(MfsPlainText, FormsOfEveryKind) {
    struct Case {
        const char* text;
        uint32_t flags;
        const char* plain;
    } cases[] = {
        {"<H<+<T1xx><T1x2>><T3x+ 1>>", 0, "(x^2)+ 1"},
        {"</<T1xa><T1xb>>", 0, "(a/b)"},
        {"<R<T1xx>>", 0, "sqrt(x)"},
        {"<-<T1xa><T1xi>>", 0, "a[i]"},
        {"<+<T1xa><T1xi>>", 0, "(a^i)"},
        {"<(<T1xa>>", 0, "(a)"},
        {"<[<T1xa>>", 0, "[a]"},
        {"<{<T1xa>>", 0, "{a}"},
        {"<|<T1xa>>", 0, "|a|"},
        {"<!70>", 0, "pi"},
        {"<H<!D0><T3xABC>>", 0, "Angle ABC"},
        {"<!71>", 0, "theta"},
        {"<H<T2x30><!B0>>", 0, "30deg"},
        {"<!100>", 0, "Circle "},
        {"<!101>", 0, "Parallel "},
        {"<!102>", 0, "Triangle "},
        {"<!D7>", 0, "*"},
        {"<!12C>", 0, "?"}, // code 300
        {"<!>", 0, "?"},
        {"<0>", 0, ""},
        {"<SW2#C<T4xBold>>", 0, "Bold"},
        {"<VC<T3xone><T3xtwo>>", 0, "one\r\ntwo"},
        {"<VC<T3xone><T3xtwo>>", MfsWriteParagraphsAsRows, "one two"},
        {"<VL<T3xone><T3xtwo><F19xx28x20x8x>>", 0, "one two"},
        {"<VL<T3xone><T3xtwo><F19xx28x1x8x>>", 0, "onetwo"}, // soft break, nothing removed
        {"<?2x5<T1xa><T1xb>>", 0, "b"},
        {"<?0<T1xa>>", 0, ""},
        {"<H<T1xa><?1</<T1x1><T1x2>>><T1xb>>", 0, "a(1/2)b"},
    };
    for (const Case& c : cases) {
        TreeHolder t(Parse(c.text));
        ASSERT_NE(t.tree, nullptr) << c.text;
        EXPECT_EQ(Plain(t.tree, c.flags), c.plain) << c.text;
    }
}

// The pairs \r\n and \n\r each count as one line end, so "a\n\rb\rc\nd" has four lines, not five.
// One break at the end adds no line, while two add a single empty one. With asParagraph 0 each
// break becomes a space, hence the two spaces in 'a  b'.
TEST(MfsPlainText, FromPlainText) {
    struct Case {
        const char* text;
        int asParagraph;
        const char* dump;
    } cases[] = {
        {"", 1, "T''"},
        {"abc", 1, "T'abc'"},
        {"a\r\n\r\nb", 1, "Va0w0(T'a' 0 T'b')"},
        {"a\r\n\r\nb", 0, "T'a  b'"},
        {"a\n\rb\rc\nd", 1, "Va0w0(T'a' T'b' T'c' T'd')"},
        {"a\r\n", 1, "Va0w0(T'a')"},
        {"a\n\n", 1, "Va0w0(T'a' 0)"},
        {"a\nb", 0, "T'a b'"},
    };
    for (const Case& c : cases) {
        TreeHolder t(
            MfsFromPlainText(c.text, static_cast<int>(std::strlen(c.text)), c.asParagraph));
        ASSERT_NE(t.tree, nullptr) << c.text;
        EXPECT_EQ(Dump(t.tree), c.dump) << c.text;
    }
    // A paragraph read back from plain text gives the same plain text.
    TreeHolder para(MfsFromPlainText("one\r\ntwo", 8, 1));
    EXPECT_EQ(Plain(para.tree), "one\r\ntwo");
}

TEST(MfsPlainText, WriteReplacing) {
    TreeHolder run(Parse("<T6xa=b+c=>"));
    TreeHolder frac(Parse("</<T1x1><T1x2>>"));
    char buffer[64];
    char* cursor = buffer;
    // The run is split around the match into "a=" and "=", and a row is added to hold the three
    // pieces.
    int n = MfsWriteReplacing(run.tree, "b+c", frac.tree, &cursor, nullptr);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "<H<T2xa=></<T1x1><T1x2>><T1x=>>");
    EXPECT_EQ(cursor, buffer + n);
    EXPECT_EQ(Dump(frac.tree), "/(T'1' T'2')"); // the replacement is given back whole
    EXPECT_EQ(frac.tree->parent, nullptr);
    // With no match the run is written unchanged, and a null cursor only counts: 4 for "<T6x", 6
    // characters and the closing bracket make 11.
    EXPECT_EQ(MfsWriteReplacing(run.tree, "zz", frac.tree, nullptr, nullptr), 11);
    TreeHolder whole(Parse("<T3xb+c>"));
    // The match covers the whole run, so the fraction's 15 characters stand alone, without a row
    // or empty runs.
    EXPECT_EQ(MfsWriteReplacing(whole.tree, "b+c", frac.tree, nullptr, nullptr), 15);
}

} // namespace
