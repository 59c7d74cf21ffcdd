// Message templates, placeholder expansion, bounded appending and edit-field numbers.
#include "engine/core/charset.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TextMessageArg Str(const char* s) {
    TextMessageArg a;
    a.kind = TextArgString;
    a.text = s;
    return a;
}

TEST(TextFormatMessage, ReordersAndFillsTypeNames) {
    char out[256];
    const TextMessageArg xy[] = {Str("x"), Str("y")};
    TextFormatMessage("^B^A", out, xy, 2, 256);
    EXPECT_STREQ(out, "yx");

    TextUtilsLoadWords();
    TextMessageArg type;
    type.kind = TextArgTypeName;
    type.value1 = TypePoint;
    type.value2 = 0;
    TextFormatMessage("^A|b", out, &type, 1, 256);
    EXPECT_STREQ(out, "a point");
    TextFormatMessage("^A.", out, &type, 1, 256);
    EXPECT_STREQ(out, "Point.");
    type.value2 = 1;
    TextFormatMessage("two ^A", out, &type, 1, 256);
    EXPECT_STREQ(out, "two Points");
}

TEST(TextFormatMessage, LeavesOutAnArgumentThatDoesNotFit) {
    char out[256];
    const TextMessageArg twelve[] = {Str("123456789012")};
    TextFormatMessage("Undo ^A", out, twelve, 1, 10);
    EXPECT_STREQ(out, "Undo ");
    // A template longer than the limit is cut, never written past it.
    char small[12];
    std::memset(small, '#', sizeof small);
    TextFormatMessage("A template far too long ^A", small, twelve, 1, 8);
    EXPECT_STREQ(small, "A templ");
    EXPECT_EQ(small[8], '#');
}

// A callback that gives a fixed text per code, counting its calls.
struct Expansions {
    const char* a = "alpha";
    const char* b = "be";
    int calls = 0;
};

int Expand(char code, int form, void* context, int length, char* output) {
    auto* e = static_cast<Expansions*>(context);
    ++e->calls;
    std::string text = code == 'A' ? e->a : code == 'B' ? e->b : "";
    if (form) text += char('0' + form);
    if (!output) return static_cast<int>(text.size());
    std::memcpy(output, text.data(), static_cast<size_t>(length));
    return length;
}

std::string ExpandText(const char* text, bool cutInside, int limit) {
    Expansions e;
    char out[256];
    std::memset(out, '#', sizeof out);
    const int n = TextExpandCarets(text, static_cast<int>(std::strlen(text)), cutInside, limit, out,
                                   Expand, &e);
    EXPECT_LE(n, limit);
    EXPECT_EQ(out[n], '#') << "wrote past the count";
    return std::string(out, static_cast<size_t>(n));
}

TEST(TextExpandCarets, CountsExpandsAndCutsWithTheEllipsis) {
    TextUtilsLoadWords();
    Expansions e;
    const char* t = "[^A|c] and ^B.";
    EXPECT_EQ(TextExpandCarets(t, int(std::strlen(t)), false, 0, nullptr, Expand, &e),
              int(std::strlen("[alpha2] and be.")));
    EXPECT_EQ(ExpandText(t, false, 100), "[alpha2] and be.");
    // Without cutting inside, a placeholder that leaves no room for the rest is replaced by the
    // ellipsis.
    EXPECT_EQ(ExpandText("^A tail", false, 8), "... tail");
    // Cutting inside: as much as fits, the end overwritten with the ellipsis.
    EXPECT_EQ(ExpandText("xx^A", true, 5), "xx...");
    EXPECT_EQ(ExpandText("a long literal text", false, 7), "a lo...");
    // A caret at the very end has no code and ends the text.
    EXPECT_EQ(ExpandText("end^", false, 20), "end");
}

TEST(TextAppendBounded, NeverOverflows) {
    char buffer[8] = "abc";
    EXPECT_EQ(TextAppendBounded(buffer, 8, "defgh", 0), 4);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(TextAppendBounded(buffer, 8, "x", 0), 0);
    char two[8] = "ab";
    EXPECT_EQ(TextAppendBounded(two, 8, "12345", 2), 2);
    EXPECT_STREQ(two, "ab12");
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(TextAppendBounded(unterminated, 4, "x", 0), 0);
    EXPECT_EQ(unterminated[3], 'd');
}

TEST(ListItemFindChar, FindsTheFirstOccurrence) {
    int position = -1;
    EXPECT_TRUE(ListItemFindChar('-', 14, 29, &position));
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(ListItemFindChar('(', 14, 26, &position));
    EXPECT_EQ(position, 11);
    EXPECT_FALSE(ListItemFindChar('?', 14, 26, &position));
}

std::string Format(double v, int size = 40, bool symbolPi = false) {
    char buffer[256];
    ValueFormat(buffer, size, v, symbolPi);
    EXPECT_LT(std::strlen(buffer), static_cast<size_t>(size));
    return buffer;
}

TEST(ValueFormat, WritesPiFractionsAndTrimmedDecimals) {
    // Fractions of pi reduced by hand: k twelfths.
    EXPECT_EQ(Format(1.5707963), "Pi/2");
    EXPECT_EQ(Format(4.712389), "3Pi/2");
    EXPECT_EQ(Format(-0.5235988), "-Pi/6");
    EXPECT_EQ(Format(6.2831853), "2Pi");
    EXPECT_EQ(Format(2.0943951), "2Pi/3"); // 8 twelfths
    EXPECT_EQ(Format(3.1415927), "Pi");
    EXPECT_EQ(Format(1.5707963, 40, true), "p/2");
    // Printed with %#.3f (more decimals for small values), then trimmed.
    EXPECT_EQ(Format(0), "0.0");
    EXPECT_EQ(Format(2), "2.0");
    EXPECT_EQ(Format(12.5), "12.5");
    EXPECT_EQ(Format(0.004), "0.004");
    EXPECT_EQ(Format(0.005), "0.005");
    EXPECT_EQ(Format(0.0001234), "0.00012");
    EXPECT_EQ(Format(-3.25), "-3.25");
    EXPECT_EQ(Format(1000000, 10), "1.00e+06");
    EXPECT_EQ(Format(1000000, 40), "1000000.0");
}

TEST(ValueFormat, FitsTheBufferAndIgnoresTheLocale) {
    // A negative number at the width limit takes the g form rather than overflow.
    EXPECT_EQ(Format(-123456.0, 10), "-1.23e+05");
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(Format(12.5), "12.5");
        char text[32];
        TextPrintf(text, sizeof text, "%.2f", 0.25);
        EXPECT_STREQ(text, "0.25");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Resources, CarryThisBuildsTag) { EXPECT_TRUE(ResourcesMatchBuild()); }

TEST(StatusHint, KeyIsTheItem) {
    StatusHintSet(16, 7);
    EXPECT_EQ(StatusHintKey(), 7);
}

} // namespace

namespace {

std::vector<uint16_t> Tokens(const char* text) {
    uint16_t tokens[64];
    const int n = ValueParseTokens(text, tokens, 64);
    if (n < 0) return {0xFFFF};
    return std::vector<uint16_t>(tokens, tokens + n);
}

TEST(ValueParseTokens, AcceptsDigitsOperatorsPiAndE) {
    using V = std::vector<uint16_t>;
    EXPECT_EQ(Tokens("2*Pi"), (V{2, 0x1002, 13}));
    EXPECT_EQ(Tokens("2*PI"), (V{2, 0x1002, 13}));
    EXPECT_EQ(Tokens("p"), (V{13}));
    EXPECT_EQ(Tokens(" 12 "), (V{1, 2}));
    EXPECT_EQ(Tokens("-(1.5)^e/4"), (V{0x1001, 11, 1, 10, 5, 12, 0x1004, 14, 0x1003, 4}));
    // The comma is no token; "pi" is p followed by an i that no rule takes.
    EXPECT_EQ(Tokens("3,5"), (V{0xFFFF}));
    EXPECT_EQ(Tokens("pi"), (V{0xFFFF}));
}

} // namespace
