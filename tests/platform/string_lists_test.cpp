#include "engine/core/port.h"
#include "engine/core/text_utils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TextMessageArg Text(const char* s) {
    TextMessageArg a;
    a.kind = TextArgString;
    a.text = s;
    return a;
}

std::vector<unsigned char> PutCounted(const char* text, int length) {
    const int size = PortPutCountedString(nullptr, text, length);
    std::vector<unsigned char> record(size + 8, 0xEE);
    EXPECT_EQ(PortPutCountedString(record.data(), text, length), size);
    record.resize(size);
    return record;
}

} // namespace

TEST(StringLists, ItemsAreBoundedByTheirList) {
    char buffer[256];
    EXPECT_EQ(PortLoadListString(3, 29, buffer), 3);
    EXPECT_STREQ(buffer, "...");
    // Past the last id of list 3 (3568) nothing is read, not even the first items of list 4.
    for (int item : {49, 80, 1000, -1}) {
        std::strcpy(buffer, "old");
        EXPECT_EQ(PortLoadListString(3, item, buffer), 0) << item;
        EXPECT_STREQ(buffer, "") << item;
    }
    for (int list : {-1, 24, 1000})
        EXPECT_EQ(PortLoadListString(list, 0, buffer), 0);
    // An explicit size cuts the text and terminates it.
    char small[3];
    EXPECT_EQ(PortLoadListStringN(3, 29, small, sizeof small), 2);
    EXPECT_STREQ(small, "..");
}

TEST(TextServices, CopiesAreBoundedTo255) {
    const std::string longText(300, 'x');
    for (auto copy : {PortCopyStr255, PortCopyStr255b}) {
        char buffer[256 + 16];
        std::memset(buffer, '#', sizeof buffer);
        copy(buffer, longText.c_str());
        EXPECT_EQ(std::strlen(buffer), 255u);
        EXPECT_EQ(std::string(buffer), longText.substr(0, 255));
        EXPECT_EQ(buffer[256], '#'); // nothing written past the 256-byte buffer
        copy(buffer, "short");
        EXPECT_STREQ(buffer, "short");
        copy(buffer, nullptr);
        EXPECT_STREQ(buffer, "");
    }
    char buffer[8] = "abc";
    EXPECT_EQ(PortStrLen(buffer), 3);
    PortClearStr(buffer);
    EXPECT_EQ(PortStrLen(buffer), 0);
    EXPECT_EQ(PortStrLen(nullptr), 0);
}

TEST(TextServices, FormatRange) {
    struct Case {
        double low, high;
        const char* text;
    } cases[] = {
        {0.25, 2, "0.25...2.0"},
        {0.005, 0.00505, "0.0050"}, // narrower than 0.0001: low alone
        {0, 0, ""},
        {0, 0.00005, ""},
        {0, 10, "0.0...10.0"},
        {-1, 1, "-1.0000...1.0"}, // negatives get four decimals
        {0.05, 0.5, "0.050...0.50"},
        {0.01, 0.1, "0.010...0.10"},
        {0.001, 0.002, "0.0010...0.0020"},
        {3, 3, "3.0"},
        {12345.67, 99999.99, "12345.7...100000.0"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PortFormatRange(c.low, c.high), c.text) << c.low << " " << c.high;
    // The largest values fit whole.
    const std::string huge = PortFormatRange(-1.7e308, 1.7e308);
    EXPECT_EQ(huge.substr(0, 2), "-1");
    EXPECT_NE(huge.find(".0000..."), std::string::npos);
    EXPECT_EQ(huge.size(), (1 + 309 + 5) + 3 + (309 + 2));
}

// A German locale (decimal comma) is built for the test when none is installed.
TEST(TextServices, FormatRangeIgnoresTheUserLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* name = "de_DE.UTF-8";
    bool switched = std::setlocale(LC_NUMERIC, name) != nullptr;
    if (!switched) {
        const char* out = std::getenv("KRV_TEST_OUTPUT");
        const std::string dir =
            (out ? std::filesystem::path(out) : std::filesystem::temp_directory_path()) /
            "krv-locales";
        const std::string command = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" +
                                    dir + "/" + name + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            switched = std::setlocale(LC_NUMERIC, name) != nullptr;
        }
    }
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma available";
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_STREQ(PortFormatRange(0.25, 2), "0.25...2.0");
    EXPECT_STREQ(PortFormatRange(-1.5, -1.5), "-1.5000");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextServices, CountedStringSizes) {
    struct Case {
        const char* text;
        int length, size;
    } cases[] = {{"abcde", 0, 8}, {"abcd", 0, 8},     {"", 0, 4},
                 {"a", 0, 4},     {"abcdefgh", 3, 6}, {nullptr, 0, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(PortPutCountedString(nullptr, c.text, c.length), c.size)
            << (c.text ? c.text : "null") << " " << c.length;
}

TEST(TextServices, CountedStringRoundTrip) {
    // Five characters: u16 5 little-endian, the text, its NUL and one pad byte.
    const std::vector<unsigned char> record = PutCounted("Hello", 0);
    const std::vector<unsigned char> expected = {5, 0, 'H', 'e', 'l', 'l', 'o', 0};
    EXPECT_EQ(record, expected);
    const std::vector<unsigned char> even = PutCounted("abcd", 0);
    EXPECT_EQ(even, (std::vector<unsigned char>{4, 0, 'a', 'b', 'c', 'd', 0, 0}));

    char buffer[32];
    EXPECT_EQ(PortGetCountedString(nullptr, 0, record.data(), 8), 6); // measure
    EXPECT_EQ(PortGetCountedString(buffer, sizeof buffer, record.data(), 8), 6);
    EXPECT_STREQ(buffer, "Hello");
    // A smaller buffer gets a cut, terminated copy; the size of the record is still reported.
    char small[4];
    EXPECT_EQ(PortGetCountedString(small, sizeof small, record.data(), 8), 6);
    EXPECT_STREQ(small, "Hel");

    // An explicit length stores that many characters.
    const std::vector<unsigned char> part = PutCounted("abcdefgh", 3);
    EXPECT_EQ(PortGetCountedString(buffer, sizeof buffer, part.data(), 6), 4);
    EXPECT_STREQ(buffer, "abc");

    // The stored length is 16 bits: a longer text is stored as its first 65535 characters.
    const std::string longText(70000, 'z');
    const std::vector<unsigned char> big = PutCounted(longText.c_str(), 0);
    EXPECT_EQ(big.size(), 65538u);
    EXPECT_EQ(big[0], 0xFF);
    EXPECT_EQ(big[1], 0xFF);
    EXPECT_EQ(PortGetCountedString(nullptr, 0, big.data(), static_cast<int>(big.size())), 65536);
}

TEST(TextServices, CountedStringWithHostileLength) {
    char buffer[16];
    // A length of 65535 in a 5-byte record: nothing is read beyond the record.
    const unsigned char hostile[] = {0xFF, 0xFF, 'a', 'b', 0};
    std::strcpy(buffer, "old");
    EXPECT_EQ(PortGetCountedString(buffer, sizeof buffer, hostile, sizeof hostile), 0);
    EXPECT_STREQ(buffer, "");
    // One byte short of the NUL, and records too short for the length itself.
    const unsigned char shortByOne[] = {4, 0, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(PortGetCountedString(buffer, sizeof buffer, shortByOne, sizeof shortByOne), 0);
    EXPECT_EQ(PortGetCountedString(buffer, sizeof buffer, shortByOne, 2), 0);
    EXPECT_EQ(PortGetCountedString(buffer, sizeof buffer, nullptr, 100), 0);
    // Exactly enough: the text and its NUL, no pad.
    const unsigned char exact[] = {4, 0, 'a', 'b', 'c', 'd', 0};
    EXPECT_EQ(PortGetCountedString(buffer, sizeof buffer, exact, sizeof exact), 5);
    EXPECT_STREQ(buffer, "abcd");
    // A long stored text into a small buffer is cut, never overrun (the sanitizers watch).
    std::vector<unsigned char> record(2 + 300 + 1, 'q');
    record[0] = 300 & 0xFF;
    record[1] = 300 >> 8;
    record.back() = 0;
    EXPECT_EQ(
        PortGetCountedString(buffer, sizeof buffer, record.data(), static_cast<int>(record.size())),
        301);
    EXPECT_EQ(std::string(buffer), std::string(15, 'q'));
}

TEST(TextServices, DoublesAreStoredLittleEndian) {
    const double values[] = {1.0, -2.5, 0.1};
    // IEEE binary64 of 1.0 is 0x3FF0000000000000, of -2.5 0xC004000000000000, of 0.1
    // 0x3FB999999999999A; stored low byte first.
    const unsigned char stored[] = {0,    0,    0,    0,    0,    0,    0xF0, 0x3F,
                                    0,    0,    0,    0,    0,    0,    0x04, 0xC0,
                                    0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F};
    unsigned char file[25] = {};
    EXPECT_EQ(PortDoublesToFile(file + 1, values, 3), 24); // any alignment
    EXPECT_EQ(std::memcmp(file + 1, stored, 24), 0);
    EXPECT_EQ(file[0], 0);

    unsigned char memory[25];
    EXPECT_EQ(PortDoublesFromFile(memory + 1, stored, 3), 24);
    for (int i = 0; i < 3; ++i) {
        double v;
        std::memcpy(&v, memory + 1 + 8 * i, 8);
        EXPECT_EQ(v, values[i]);
    }
    // In place, both ways.
    double inPlace[2] = {1.0, -2.5};
    PortDoublesToFile(inPlace, inPlace, 2);
    EXPECT_EQ(std::memcmp(inPlace, stored, 16), 0);
    PortDoublesFromFile(inPlace, inPlace, 2);
    EXPECT_EQ(inPlace[0], 1.0);
    EXPECT_EQ(inPlace[1], -2.5);
    EXPECT_EQ(PortDoublesToFile(file, values, 0), 0);
    EXPECT_EQ(PortDoublesToFile(file, values, -3), 0);
}

TEST(MessageFormat, PlaceholdersAndLimits) {
    const TextMessageArg xy[] = {Text("x"), Text("y")};
    char out[256];
    TextFormatMessage("^B^A", out, xy, 2, 256);
    EXPECT_STREQ(out, "yx");

    // An argument that does not fit is left out whole, never cut.
    const TextMessageArg twelve[] = {Text("123456789012")};
    EXPECT_EQ(TextFormatMessage("Undo ^A", out, twelve, 1, 10), 5);
    EXPECT_STREQ(out, "Undo ");
    // ... and it must leave room for the rest of the template.
    EXPECT_EQ(TextFormatMessage("^A and more", out, twelve, 1, 21), 9);
    EXPECT_STREQ(out, " and more");
    EXPECT_EQ(TextFormatMessage("^A and more", out, twelve, 1, 23), 21);

    // A template longer than the limit is cut there rather than overrun the output.
    char small[6];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(TextFormatMessage("abcdefghij", small, nullptr, 0, 5), 4);
    EXPECT_STREQ(small, "abcd");
    EXPECT_EQ(small[5], '#');

    // Missing arguments insert nothing; a caret before anything but a capital is text.
    TextFormatMessage("[^C] ^a 3^", out, xy, 2, 256);
    EXPECT_STREQ(out, "[] ^a 3^");

    // A string-list item as an argument.
    TextMessageArg item;
    item.kind = TextArgListItem;
    item.value1 = 3;
    item.value2 = 29;
    TextFormatMessage("Wait^A", out, &item, 1, 256);
    EXPECT_STREQ(out, "Wait...");
}

TEST(MessageFormat, FormMarkerIsConsumed) {
    const TextMessageArg a[] = {Text("word")};
    char out[256];
    TextSetFormMarker('|');
    TextFormatMessage("^A|b!", out, a, 1, 256);
    EXPECT_STREQ(out, "word!");
    TextSetFormMarker(0);
    TextFormatMessage("^A|b!", out, a, 1, 256);
    EXPECT_STREQ(out, "word|b!");
}

TEST(MessageFormat, FormatListStringWorksInPlace) {
    char buffer[256];
    PortLoadListString(3, 29, buffer);
    std::strcat(buffer, "^A^B");
    const TextMessageArg xy[] = {Text("x"), Text("y")};
    PortFormatListString(buffer, xy, 2);
    EXPECT_STREQ(buffer, "...xy");

    // The result stays within 255 characters.
    const std::string a(200, 'a'), b(100, 'b');
    const TextMessageArg ab[] = {Text(a.c_str()), Text(b.c_str())};
    std::strcpy(buffer, "^A^B");
    PortFormatListString(buffer, ab, 2);
    EXPECT_EQ(std::string(buffer), a); // b no longer fits and is left out
}

TEST(TextServices, ToolFolderIsWhatTheApplicationSet) {
    char buffer[260];
    std::memset(buffer, 'x', sizeof buffer);
    PortSetToolFolder("/opt/tools/Custom Tools");
    EXPECT_EQ(PortGetToolFolder(buffer), 1);
    EXPECT_STREQ(buffer, "/opt/tools/Custom Tools");
    // A longer path is cut so that it still fits the 260-byte buffer with its NUL.
    const std::string longPath(400, 'p');
    PortSetToolFolder(longPath.c_str());
    EXPECT_EQ(PortGetToolFolder(buffer), 1);
    EXPECT_EQ(std::strlen(buffer), 259u);
    PortSetToolFolder(nullptr);
    PortGetToolFolder(buffer);
    EXPECT_STREQ(buffer, "");
}
