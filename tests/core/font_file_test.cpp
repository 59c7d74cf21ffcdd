#include "engine/core/font_file.h"
#include "engine/core/port.h"
#include "engine/core/status.h"
#include "tests/core/stream_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string FaceOf(int id) {
    std::vector<uint8_t> record(FontGetInfo(nullptr, id));
    FontGetInfo(record.data(), id);
    return reinterpret_cast<const char*>(record.data() + 2);
}

std::vector<uint8_t> FontRecord(const std::string& face, uint16_t flags = 0) {
    std::vector<uint8_t> r(face.size() + 3, 0);
    r[0] = uint8_t(flags);
    r[1] = uint8_t(flags >> 8);
    std::memcpy(r.data() + 2, face.data(), face.size());
    return r;
}

struct Style {
    int16_t f[kFontStyleFields] = {};
    Style(int16_t font, int16_t size, int16_t weight = 0) {
        f[0] = font;
        f[1] = size;
        f[2] = weight;
    }
};

// Chunks of a memory stream as (tag, body).
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Chunks(StreamHandle h) {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
    StreamSeek(h, 0, 0);
    for (;;) {
        uint32_t tag, length;
        const uint8_t* data;
        if (StreamReadChunk(h, &tag, &length, &data)) break;
        out.push_back({tag, std::vector<uint8_t>(data, data + length)});
    }
    return out;
}

class FontFileTest : public ::testing::Test {
protected:
    StreamTableScope table;
    StreamHandle h = 0;
    void SetUp() override {
        ASSERT_GE(PortFontCount(), 4) << "the tests need a few installed fonts";
        StreamOpenMemory(0, &h);
    }
    void TearDown() override {
        StreamClose(h, nullptr);
        StreamDisposeMemory(h);
        FontTableFree();
    }
    // Reopens what was written as a stream to read.
    void Rewind() {
        uint32_t len;
        StreamClose(h, nullptr);
        void* block = StreamTakeMemory(h, &len);
        StreamOpenAdopt(block, len, &h);
    }
};

TEST_F(FontFileTest, InstalledFontsByNameAndRecord) {
    std::string face = FaceOf(2);
    std::string upper = face;
    for (char& c : upper)
        c = char(std::toupper(uint8_t(c)));
    // Ids are entries + 1: id 2 is entry 1, the first installed family.
    EXPECT_EQ(FontIndexByName(face.c_str()), 1);
    EXPECT_EQ(FontIndexByName(upper.c_str()), 1);
    EXPECT_EQ(FontIndexByName("No Such Face 123"), 0);
    EXPECT_EQ(FontGetInfo(nullptr, 2), int(face.size()) + 5);

    int id = 0;
    FontFindBest(&id, nullptr);
    EXPECT_EQ(id, 1);
    // The dialog face is id 1, found by its name too.
    std::vector<uint8_t> dialog(FontGetInfo(nullptr, 1));
    FontGetInfo(dialog.data(), 1);
    FontFindBest(&id, dialog.data());
    EXPECT_EQ(id, 1);
    std::vector<uint8_t> r = FontRecord(upper);
    FontFindBest(&id, r.data());
    EXPECT_EQ(id, 2);
    // An unknown face goes to the first font with the same flags word, else to 1.
    std::vector<uint8_t> own(FontGetInfo(nullptr, 3));
    FontGetInfo(own.data(), 3);
    uint16_t flags = uint16_t(own[0] | own[1] << 8);
    r = FontRecord("No Such Face 123", flags);
    FontFindBest(&id, r.data());
    ASSERT_GE(id, 1);
    std::vector<uint8_t> found(FontGetInfo(nullptr, id));
    FontGetInfo(found.data(), id);
    EXPECT_EQ(found[0] | found[1] << 8, flags);
    EXPECT_LE(id, 3);
    r = FontRecord("No Such Face 123", 0xFEFE);
    FontFindBest(&id, r.data());
    EXPECT_EQ(id, 1);
}

int WalkSecondFont(const void* owner, FontReportFn report) {
    return report(*static_cast<const int16_t*>(owner));
}

TEST_F(FontFileTest, CollectedStylesAreSharedAndFontsOfTextsAdded) {
    Style a(2, 12), b(2, 12), c(3, 18, 2);
    int16_t textFont = 4;
    FontCollectItem items[] = {
        {a.f, nullptr, nullptr},
        {nullptr, nullptr, nullptr}, // a kind without a text style
        {b.f, nullptr, nullptr},
        {c.f, WalkSecondFont, &textFont}, // a caption whose text uses a second font
    };
    uint16_t indexes[4];
    ASSERT_EQ(FontTableCollect(items, 4, indexes), 0);
    EXPECT_EQ(indexes[0], indexes[2]); // equal styles share one entry
    EXPECT_NE(indexes[0], indexes[3]);
    EXPECT_EQ(FontTableStyleCount(), 2u);
    EXPECT_EQ(FontTableFontCount(), 3u); // fonts 2, 3 and the text's 4
    ASSERT_EQ(FontTableWriteNames(h, false), 0);
    for (uint16_t i : {indexes[0], indexes[2], indexes[3]})
        ASSERT_EQ(FontTableWriteStyleRef(h, i), 0);

    auto chunks = Chunks(h);
    ASSERT_EQ(chunks.size(), 3u + 2u + 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chunks[i].first, 1201u);
        std::string face = FaceOf(2 + i);
        EXPECT_EQ(chunks[i].second.size(), (face.size() + 6) & ~size_t{1});
        EXPECT_STREQ(reinterpret_cast<const char*>(chunks[i].second.data() + 2), face.c_str());
    }
    EXPECT_EQ(chunks[3].first, 1203u);
    EXPECT_EQ(chunks[3].second.size(), 20u);
    EXPECT_EQ(chunks[4].second[0], 1); // the first field is the font number: font 3 is second
    EXPECT_EQ(chunks[4].second[2], 18);
    EXPECT_EQ(chunks[5].second, chunks[6].second);

    // Read back into fresh tables: the styles come back with the installed fonts' ids.
    FontTableFree();
    Rewind();
    StreamVersionInfo v{SectionPage, 4, 4};
    ASSERT_EQ(FontTableCreate(&v), 0);
    ASSERT_EQ(FontTableReadNames(h), 0);
    ASSERT_EQ(FontTableReadStyles(h), 0);
    EXPECT_EQ(FontTableFontCount(), 3u);
    Style got(0, 0);
    for (const Style* expect : {&a, &b, &c}) {
        ASSERT_EQ(FontTableReadStyleRef(h, &v, got.f), 0);
        EXPECT_EQ(std::memcmp(got.f, expect->f, sizeof got.f), 0);
    }
    EXPECT_EQ(FontMapIdToIndex(4), 2);
    EXPECT_EQ(FontMapIndexToId(2), 4);
    EXPECT_EQ(FontMapIndexToId(3), 3); // beyond the list: unchanged
    EXPECT_EQ(FontMapIdToIndex(9), 9);
    FontTableFree();
    EXPECT_EQ(FontMapIndexToId(0), 0); // no list
}

TEST_F(FontFileTest, OldStylesAndBadReferences) {
    // A section-version-2 stream: the read list starts with the default font.
    std::vector<uint8_t> image;
    AppendChunk(image, 1201, FontRecord(FaceOf(3)));
    AppendChunk(image, 2006, {1, 0, 14, 0, 0, 0}); // bold, 14, font number 0: the default
    AppendChunk(image, 2006, {6, 0, 9, 0, 1, 0});  // italic underline, 9, the first 1201 font
    AppendChunk(image, 2006, {0, 0, 10, 0, 9, 0}); // a font number beyond the list
    AppendChunk(image, 2006, {});                  // all defaults
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    StreamOpenCopy(image.data(), uint32_t(image.size()), &h);
    StreamVersionInfo v{SectionPage, 2, 4};
    ASSERT_EQ(FontTableCreate(&v), 0);
    ASSERT_EQ(FontTableReadNames(h), 0);
    EXPECT_EQ(FontTableFontCount(), 2u);
    int defaultId = 0;
    FontFindBest(&defaultId, nullptr);
    struct Expect {
        int16_t font, size, weight, slant, underline;
    } expects[] = {
        {int16_t(defaultId), 14, 2, 0, 0}, {3, 9, 0, 2, 2}, {1, 10, 0, 0, 0}, {3, 12, 0, 0, 0}};
    for (const Expect& e : expects) {
        Style s(-1, -1);
        ASSERT_EQ(FontTableReadStyle(h, &v, s.f), 0);
        EXPECT_EQ(s.f[0], e.font);
        EXPECT_EQ(s.f[1], e.size);
        EXPECT_EQ(s.f[2], e.weight);
        EXPECT_EQ(s.f[3], e.slant);
        EXPECT_EQ(s.f[4], e.underline);
    }

    // A 1203 style naming font number 7 of three reads with the first font; a 2008 index
    // beyond the list gives an all-zero style and leaves the list as it was.
    FontTableFree();
    image.clear();
    for (int id : {2, 3, 4})
        AppendChunk(image, 1201, FontRecord(FaceOf(id)));
    std::vector<uint8_t> style(20, 0);
    style[0] = 7;
    style[2] = 16;
    AppendChunk(image, 1203, style);
    AppendChunk(image, 2008, {0, 0});
    AppendChunk(image, 2008, {0xFF, 0xFF});
    AppendChunk(image, 2008, {0}); // short: still index 0
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    StreamOpenCopy(image.data(), uint32_t(image.size()), &h);
    v.sectionVersion = 4;
    ASSERT_EQ(FontTableCreate(&v), 0);
    ASSERT_EQ(FontTableReadNames(h), 0);
    ASSERT_EQ(FontTableReadStyles(h), 0);
    Style s(0, 0);
    ASSERT_EQ(FontTableReadStyleRef(h, &v, s.f), 0);
    EXPECT_EQ(s.f[0], 2);
    EXPECT_EQ(s.f[1], 16);
    ASSERT_EQ(FontTableReadStyleRef(h, &v, s.f), 0);
    for (int16_t f : s.f)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(FontTableStyleCount(), 1u);
    ASSERT_EQ(FontTableReadStyleRef(h, &v, s.f), 0);
    EXPECT_EQ(s.f[1], 16);
}

// Two records that fall back to the same installed font keep their own positions, so the font
// numbers of later records and styles still name the fonts the writer meant.
TEST_F(FontFileTest, RecordsMappingToOneFontKeepTheirPositions) {
    std::vector<uint8_t> image;
    AppendChunk(image, 1201, FontRecord("No Such Face 123", 0xFEFE)); // falls back to 1
    AppendChunk(image, 1201, FontRecord(FaceOf(1)));
    AppendChunk(image, 1201, FontRecord(FaceOf(3)));
    std::vector<uint8_t> style(20, 0);
    style[0] = 2; // the third record
    style[2] = 11;
    AppendChunk(image, 1203, style);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    StreamOpenCopy(image.data(), uint32_t(image.size()), &h);
    StreamVersionInfo v{SectionPage, 4, 4};
    ASSERT_EQ(FontTableCreate(&v), 0);
    ASSERT_EQ(FontTableReadNames(h), 0);
    ASSERT_EQ(FontTableFontCount(), 3u);
    EXPECT_EQ(FontMapIndexToId(0), 1);
    EXPECT_EQ(FontMapIndexToId(1), 1);
    EXPECT_EQ(FontMapIndexToId(2), 3);
    ASSERT_EQ(FontTableReadStyles(h), 0);
    AppendChunk(image, 2008, {0, 0});
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    StreamOpenCopy(image.data(), uint32_t(image.size()), &h);
    StreamSkipChunks(h, 4, false);
    Style s(0, 0);
    ASSERT_EQ(FontTableReadStyleRef(h, &v, s.f), 0);
    EXPECT_EQ(s.f[0], 3);
    EXPECT_EQ(s.f[1], 11);
}

TEST_F(FontFileTest, OldStyleWrittenFromTheList) {
    Style a(3, 20, 2);
    a.f[4] = 2;
    FontCollectItem item = {a.f, nullptr, nullptr};
    uint16_t index;
    ASSERT_EQ(FontTableCollect(&item, 1, &index), 0);
    ASSERT_EQ(FontTableWriteNames(h, true), 0); // handheld: no 1203
    ASSERT_EQ(FontTableWriteStyle(h, index), 0);
    auto chunks = Chunks(h);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].first, 1201u);
    EXPECT_EQ(chunks[1].first, 2006u);
    EXPECT_EQ(chunks[1].second, (std::vector<uint8_t>{5, 0, 20, 0, 1, 0}));
}

} // namespace
