#include "engine/core/charset.h"
#include "engine/core/memory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <map>
#include <random>
#include <string>

namespace {

std::string Translate(const std::string& text, int from, int to, int* changed = nullptr) {
    int dummy = 0;
    int* c = changed ? changed : &dummy;
    uint32_t n = CharsetTranslate(nullptr, to, text.data(), uint32_t(text.size()), from, c);
    std::string out(n, '\0');
    int again = 0;
    uint32_t m = CharsetTranslate(out.data(), to, text.data(), uint32_t(text.size()), from, &again);
    EXPECT_EQ(m, n) << "measuring and translating differ";
    EXPECT_EQ(again, *c);
    return out;
}

TEST(Charset, EdgeCases) {
    int changed = 0;
    EXPECT_EQ(Translate("a\rb", 2, 3, &changed), "a\r\nb");
    EXPECT_EQ(changed, 1);

    changed = 0;
    EXPECT_EQ(Translate("a\r\nb", 0, 3, &changed), "a\r\nb");
    EXPECT_EQ(changed, 1); // the first rule matched, although nothing differs

    changed = 0;
    EXPECT_EQ(Translate("\x8E", 2, 3, &changed), "\xE9");
    EXPECT_EQ(changed, 1);
    changed = 0;
    EXPECT_EQ(Translate("\xAD", 2, 3, &changed), "\xAD"); // unmapped entry: the byte stays
    EXPECT_EQ(changed, 0);

    changed = 0;
    EXPECT_FALSE(CharsetHasTable(3, 3));
    EXPECT_EQ(Translate("x\r\n\xE9", 3, 3, &changed), "x\r\n\xE9");
    EXPECT_EQ(changed, 0);

    // Rules come before the table and are tried in order.
    EXPECT_EQ(Translate("\xB9=3.14\r", 2, 3), "pi=3.14\r\n");
    EXPECT_EQ(Translate("a\n\rb\r\nc\rd\ne", 0, 2), "a\rb\rc\rd\ne");
    EXPECT_EQ(Translate("a\n\rb\rc", 0, 5), "a\r\nb\r\nc");
    EXPECT_EQ(Translate("a\r\nb\r", 3, 2), "a\rb\r");
    EXPECT_EQ(Translate("a\r\nb", 5, 6), "a\rb");
    EXPECT_EQ(Translate("\x80\r", 4, 5), "\xC0\r\n");
    EXPECT_EQ(Translate("\xC0\r\n", 5, 4), "\x80\r");
}

TEST(Charset, WhichPairsTranslate) {
    // From the table of pairs: a 1 where a translation exists.
    const char* rows[8] = {"00111111", "00000000", "00010101", "00101010",
                           "00010101", "00101010", "00000000", "00000000"};
    for (int s = 0; s < 8; ++s)
        for (int d = 0; d < 8; ++d)
            EXPECT_EQ(CharsetHasTable(s, d), rows[s][d] == '1') << s << " -> " << d;
    EXPECT_FALSE(CharsetHasTable(-1, 3));
    EXPECT_FALSE(CharsetHasTable(3, 8));
}

// The single byte glibc's iconv gives for one byte, or -1 when it has none.
int IconvByte(const char* from, const char* to, uint8_t b) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return -2;
    char in = char(b), out[8];
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1) || op - out != 1) return -1;
    return uint8_t(out[0]);
}

TEST(Charset, ByteTablesAgreeWithIconv) {
    struct Pair {
        int from, to;
        const char *fromName, *toName;
        // Where the tables deliberately differ from iconv's mapping: the pre-euro currency
        // sign, the macron, and the Cyrillic no-break space and currency sign.
        std::map<int, int> exceptions;
    } pairs[] = {
        {2, 3, "MACINTOSH", "CP1252", {{0xDB, 0xA4}, {0xF8, 0xF8}}},
        {3, 2, "CP1252", "MACINTOSH", {{0x80, 0x80}, {0xAF, 0xAF}}},
        {4, 5, "MAC-CYRILLIC", "CP1251", {{0xCA, '?'}, {0xFF, 0x88}}},
        {5, 4, "CP1251", "MAC-CYRILLIC", {{0xA0, '?'}, {0xA4, '?'}}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.fromName);
        ASSERT_NE(IconvByte(p.fromName, p.toName, 'a'), -2) << "iconv lacks the code page";
        int agreed = 0;
        for (int b = 0; b < 256; ++b) {
            if (b == '\r' || b == '\n' || (p.from == 2 && b == 0xB9)) continue; // rules
            std::string ours = Translate(std::string(1, char(b)), p.from, p.to);
            ASSERT_EQ(ours.size(), 1u);
            int got = IconvByte(p.fromName, p.toName, uint8_t(b));
            auto e = p.exceptions.find(b);
            if (e != p.exceptions.end()) {
                EXPECT_EQ(uint8_t(ours[0]), e->second) << std::hex << b;
                EXPECT_NE(got, e->second) << std::hex << b; // the exception is real
                continue;
            }
            if (got < 0) {
                // iconv has no such character: the byte stays, becomes "?", or maps to a
                // look-alike that the code page does have.
                continue;
            }
            EXPECT_EQ(uint8_t(ours[0]), got) << std::hex << b;
            ++agreed;
        }
        EXPECT_GE(agreed, 128 + 100 - 2);
    }
}

TEST(Charset, MeasuredLengthMatchesOnRandomTexts) {
    std::mt19937 rng(7);
    const char alphabet[] = "ab\r\n\x80\xB9\xFF\xC0";
    for (int round = 0; round < 500; ++round) {
        std::string text(rng() % 40, 'x');
        for (char& c : text)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        for (int from = 0; from < 8; ++from)
            for (int to = 0; to < 8; ++to)
                Translate(text, from, to);
    }
}

TEST(Charset, TranslatingAnOwnedText) {
    char* text = static_cast<char*>(MemAlloc(4, 0));
    std::memcpy(text, "a\rb", 4);
    char* before = text;
    uint32_t length = 0;
    ASSERT_EQ(CharsetTranslateHandle(&text, 3, true, &length, 3, 3, 0), 1);
    EXPECT_EQ(text, before); // no translation: left alone
    EXPECT_EQ(length, 4u);
    ASSERT_EQ(CharsetTranslateHandle(&text, 3, true, &length, 2, 3, 0), 1);
    EXPECT_NE(text, before);
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(text, "a\r\nb");
    before = text;
    ASSERT_EQ(CharsetTranslateHandle(&text, 4, false, &length, 0, 3, 0), 1);
    EXPECT_NE(text, before); // nothing differs, but a rule matched: a new copy
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::memcmp(text, "a\r\nb", 4), 0);
    MemFree(text);
}

} // namespace
