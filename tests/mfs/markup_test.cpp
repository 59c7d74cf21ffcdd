/*
 * Checks the text form of the element trees by reading mark-up, writing it back and comparing the
 * result with the expected text. Where the written text could hide a difference, Dump shows the
 * tree itself and Plain its readable characters. The cases go from canonical text through forms
 * the reader mends and forms it refuses to the options and callbacks of reader and writer. Holders
 * keep the trees that are expected to exist, while a parse that should fail is expected to return
 * null along with its result code.
 */
#include "engine/mfs/mfs_markup.h"
#include "tests/mfs/mfs_test_util.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Parse, write, parse again: the same tree and the same text.
TEST(MfsMarkup, RoundTripsEveryKind) {
    // These texts are in the writer's own form: lengths in hexadecimal, no length digit for empty
    // text, attributes in the writer's order. Anything else would read well but come back spelled
    // differently.
    const char* const texts[] = {
        "<T5xHello>",
        "<Tx>",
        "<H<T1xa><T1xb>>",
        "<VL<T3xone><T3xtwo>>",
        "<VC<T3xone>>",
        "<VR<H<T1xa><T1xb>><T1xc>>",
        "<(<T1xx>>",
        "<[<T1xx>>",
        "<{<T1xx>>",
        "<|<T1xx>>",
        "<R<T1xx>>",
        "</<T1xa><T1xb>>",
        "<S#CW2<T4xBold>>",
        "<SP3#CW2S2U2O5T1R100G2L1+2<T1xq>>",
        "<S+FFFFFFFF<T1xs>>",
        "<+<T1xx><T1x2>>",
        "<-<T1xa><T1xi>>",
        "<!70>",
        "<!>",
        "<0>",
        "<?>",
        "<?2x5<T1xa><T1xb>>",
        "<?1<H<T1xa><!B0>>>",
        "<?1x1F<?1<T1xz>>>",
        "<VL<T3xone><T3xtwo><F19xx28x20x8x>>",
        "<VL<T1xa><T1xb><T1xc><T1xd><T1xe><F1Axx28x20xE0x<F1Axx28x2Dx10x>>>",
        "<H<R</<T1x1><+<T1xx><T1x2>>>><-<S#E<T1xa>><T1xi>><|<{<[<T1xq>>>>>",
    };
    MfsParseContext keep{};
    // Without this flag the reader replaces a stored wrap width by -1, and the texts that end in a
    // line-break table would not come back unchanged.
    keep.flags = MfsParseKeepWrapWidth;
    for (const char* text : texts) {
        // Starting from -1 shows up a call that never sets its result.
        int r = -1;
        TreeHolder first(Parse(text, &r, &keep));
        ASSERT_EQ(r, MfsParseOk) << text;
        ASSERT_NE(first.tree, nullptr) << text;
        EXPECT_TRUE(LinksSound(first.tree)) << text;
        std::string written = Write(first.tree);
        EXPECT_EQ(written, text);
        TreeHolder second(Parse(written, &r, &keep));
        ASSERT_EQ(r, MfsParseOk) << written;
        // Comparing the dumps guards against something the writer leaves out, which two equal
        // texts could not show.
        EXPECT_EQ(Dump(second.tree), Dump(first.tree)) << text;
        EXPECT_EQ(Write(second.tree), written);
    }
}

// Result 0 means the text was taken as it is, 1 that the reader had to mend it and still gives a
// usable tree. No placeholder callback is set here, so a placeholder becomes an empty element with
// result 1. In the nested paragraph the width 28 turns into FFFFFFFF, six characters more, so the
// table's length goes from 9 to F.
TEST(MfsMarkup, ReaderAcceptsOtherForms) {
    struct Case {
        const char* text;
        const char* written;
        int result;
    } cases[] = {
        {"<T'Hello'>", "<T5xHello>", 0},
        {"<T\"it's\">", "<T4xit's>", 0},
        {"<T0x>", "<Tx>", 0},
        {"<?0>", "<?>", 0},
        {"<!aF>", "<!AF>", 0},
        {"<T1xa>junk", "<T1xa>", 0},
        {"<SW2#C<T1xa>>", "<S#CW2<T1xa>>", 0},
        {"<SZ5W2<T1xa>>", "<SW2<T1xa>>", 0}, // unknown attribute letter ignored
        {"<VQ<T1xa><T1xb>>", "<VC<T1xa><T1xb>>", 1},
        {"<H<VL<T3xone><T3xtwo><F19xx28x20x8x>><T1xz>>",
         "<H<VL<T3xone><T3xtwo><F1FxxFFFFFFFFx20x8x>><T1xz>>", 0},
        {"<H<F13xx1x><T1xa>>", "<H<0><T1xa>>", 0}, // stray table
        {"<(<T1xa><T1xb>>", "<(<T1xa>>", 1},       // extra content dropped
        {"</<T1xa>>", "</<T1xa><0>>", 1},          // missing slot filled
        {"<%1>", "<0>", 1},
        {"<%>", "<0>", 1},
        {"<%'key'>", "<0>", 1},
        {"<%[key]>", "<0>", 1},
        {"<%3xabc>", "<0>", 1},
    };
    for (const Case& c : cases) {
        int r = -1;
        TreeHolder t(Parse(c.text, &r));
        EXPECT_EQ(r, c.result) << c.text;
        ASSERT_NE(t.tree, nullptr) << c.text;
        EXPECT_EQ(Write(t.tree), c.written) << c.text;
    }
}

// Unlike the mended forms, these give no tree at all, even when the fault comes after children
// that were already read. A length of FFFFFFFF would be -1 as a signed number, so it tests that
// the bounds check does not wrap.
TEST(MfsMarkup, SyntaxErrorsGiveNoTree) {
    const char* const texts[] = {
        "",
        "T1xa",
        "<",
        "<Q>",
        "<T5XHello>", // the terminator is a lower-case x
        "<T5xHell",   // length past the end
        "<TFFFFFFFFxab>",
        "<T'abc>",  // unclosed quote
        "<T1xab>",  // one byte, then no '>'
        "<H<T1xa>", // unclosed element
        "<VL<T1xa><T1xb",
        "<VL<T1xa<T1xb>>",                  // syntax error inside a line
        "<VL<T1xa><T1xb><F19xx0x20x8x>>",   // wrap width 0
        "<VL<T1xa><T1xb><F19xx28x20x8Gx>>", // bad bit digit
        "<VL<T1xa><T1xb><F15xx28x20x8x>>",  // LEN does not land on '<' or '>'
        "<?1>",                             // selection beyond the alternatives
        "<?3<T1xa><T1xb>>",
        "<?FFFFFFFF<T1xa>>",
        "<?1x5<T1xa>",
        "<%5xab>",
        "<%'ab>",
        "<SW2",
        "<!7",
        "<F1",
    };
    for (const char* text : texts) {
        int r = -1;
        MfsNode* t = Parse(text, &r);
        EXPECT_EQ(r, MfsParseSyntax) << text;
        EXPECT_EQ(t, nullptr) << text;
        // Null is expected here; the call only matters when the expectation above has failed and a
        // tree did come back.
        MfsNodeFree(t);
    }
}

// The text inside the rows takes a level too, so kMfsMaxParseDepth - 1 rows just fit and one more
// is refused. At a depth of 100000 a reader that recursed without a limit would run out of call
// stack instead of returning an error.
TEST(MfsMarkup, DeepNestingIsRefusedNotOverflowed) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<H";
        s += "<T1xa>";
        for (int i = 0; i < depth; ++i)
            s += ">";
        return s;
    };
    int r = -1;
    TreeHolder ok(Parse(nested(kMfsMaxParseDepth - 1), &r));
    EXPECT_EQ(r, MfsParseOk);
    EXPECT_NE(ok.tree, nullptr);
    for (int depth : {kMfsMaxParseDepth, 100000}) {
        MfsNode* t = Parse(nested(depth), &r);
        EXPECT_EQ(r, MfsParseSyntax) << depth;
        EXPECT_EQ(t, nullptr);
    }
    // Choices nest through their alternatives, and tables through their nested tables.
    std::string choices;
    for (int i = 0; i < 100000; ++i)
        choices += "<?1";
    EXPECT_EQ(Parse(choices, &r), nullptr);
    EXPECT_EQ(r, MfsParseSyntax);
    std::string tables = "<VL<T1xa><T1xb>";
    for (int i = 0; i < 100000; ++i)
        tables += "<F14xx1x1x8x";
    EXPECT_EQ(Parse(tables, &r), nullptr);
    EXPECT_EQ(r, MfsParseSyntax);
}

// Leaving out styles moves their children up into the surrounding element, and an empty style
// vanishes. Paragraphs written as rows get a one-space text between their lines, so the words stay
// apart. Selections count from one: 2 writes the second alternative, and 0, with nothing selected,
// writes an empty element.
TEST(MfsMarkup, WriteOptions) {
    struct Case {
        const char* text;
        uint32_t flags;
        const char* written;
    } cases[] = {
        {"<SW2#C<T4xBold>>", MfsWriteNoStyles, "<T4xBold>"},
        {"<H<S><T1xb>>", MfsWriteNoStyles, "<H<T1xb>>"}, // empty style left out
        {"<H<SW2<T1xa><T1xb>><T1xc>>", MfsWriteNoStyles, "<H<T1xa><T1xb><T1xc>>"},
        {"<VC<T3xone><T3xtwo>>", MfsWriteParagraphsAsRows, "<H<T3xone><T1x ><T3xtwo>>"},
        {"<VL<H<T1xa><T1xb>><T1xc>>", MfsWriteParagraphsAsRows, "<H<H<T1xa><T1xb>><T1x ><T1xc>>"},
        {"<?2x5<T1xa><T1xb>>", MfsWriteChoiceSelection, "<T1xb>"},
        {"<?0x5<T1xa><T1xb>>", MfsWriteChoiceSelection, "<0>"},
        {"<H<?1<SW2<T1xa>>><T1xb>>", MfsWriteChoiceSelection | MfsWriteNoStyles, "<H<T1xa><T1xb>>"},
    };
    for (const Case& c : cases) {
        TreeHolder t(Parse(c.text));
        ASSERT_NE(t.tree, nullptr) << c.text;
        EXPECT_EQ(Write(t.tree, c.flags), c.written) << c.text;
    }
    // The "x" is present in the plain head when the owner tag is set.
    TreeHolder choice(Parse("<?2x1F<T1xa><T1xb>>"));
    ASSERT_NE(choice.tree, nullptr);
    EXPECT_EQ(choice.tree->owner, 0x1Fu);
    EXPECT_EQ(Write(choice.tree), "<?2x1F<T1xa><T1xb>>");
}

// In the dumps, w is the wrap width and c lists one break code per line, where 0 is a hard break
// or the last line. Plain puts the code's character between two lines, or a line end for code 0.
// With the ignore flag the table is skipped, so both lines end hard and the width is 0.
TEST(MfsMarkup, LineBreakTables) {
    // Without the keep flag the stored width is dropped for a first layout at natural width.
    TreeHolder natural(Parse("<VL<T3xone><T3xtwo><F19xx28x20x8x>>"));
    ASSERT_NE(natural.tree, nullptr);
    EXPECT_EQ(Dump(natural.tree), "Va0w-1c32,0,(T'one' T'two')");
    EXPECT_EQ(Plain(natural.tree), "one two");
    MfsParseContext ignore{};
    ignore.flags = MfsParseIgnoreLineBreaks;
    TreeHolder hard(Parse("<VL<T3xone><T3xtwo><F19xx28x20x8x>>", nullptr, &ignore));
    EXPECT_EQ(Dump(hard.tree), "Va0w0(T'one' T'two')");
    EXPECT_EQ(Plain(hard.tree), "one\r\ntwo");
    // Two codes: the smaller one outside, the larger nested; lines a..e with codes
    // 0x20 on a, b, c and 0x2D on d.
    MfsParseContext keep{};
    keep.flags = MfsParseKeepWrapWidth;
    // The bit digits are read from the highest bit down, one bit per line. E0 is 1110 0000 and
    // marks lines a, b and c; 10 is 0001 0000 and marks line d. The last line has no mark, since
    // nothing follows it.
    TreeHolder two(Parse("<VL<T1xa><T1xb><T1xc><T1xd><T1xe><F1Axx28x20xE0x<F1Axx28x2Dx10x>>>",
                         nullptr, &keep));
    ASSERT_NE(two.tree, nullptr);
    EXPECT_EQ(Dump(two.tree), "Va0w40c32,32,32,45,0,(T'a' T'b' T'c' T'd' T'e')");
    EXPECT_EQ(Plain(two.tree), "a b c d-e");
    // A table that claims more lines than there are is cut to the lines.
    TreeHolder claims(Parse("<VL<T1xa><T1xb><F1Axx28x20xFFx>>", nullptr, &keep));
    EXPECT_EQ(Dump(claims.tree), "Va0w40c32,0,(T'a' T'b')");
}

// Zero is written as no digits at all, and reading no digits gives zero again; this is why empty
// text has no length digit.
TEST(MfsMarkup, HexNumbers) {
    char buffer[16];
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {{0, ""}, {1, "1"}, {0xAF, "AF"}, {0x10, "10"}, {0xFFFFFFFFu, "FFFFFFFF"}};
    for (const Case& c : cases) {
        char* cursor = buffer;
        int n = MfsWriteHex(&cursor, c.value);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.text);
        // With no cursor the writer only counts, and the count must match what it really writes,
        // because callers size their buffers by it.
        EXPECT_EQ(MfsWriteHex(nullptr, c.value), n);
        // The buffer has no terminator, so the end pointer alone stops the reader.
        MfsParseCursor in{buffer, buffer + n, 0};
        EXPECT_EQ(MfsReadHex(&in), c.value);
    }
    const char* mixed = "aF9g";
    MfsParseCursor in{mixed, mixed + 4, 0};
    EXPECT_EQ(MfsReadHex(&in), 0xAF9u);
    // The reader stops at the first character that is not a hexadecimal digit and leaves the
    // cursor on it for the caller.
    EXPECT_EQ(*in.p, 'g');
}

// A negative relative level is written as eight digits and reads back the same.
TEST(MfsMarkup, NegativeAttributeRoundTrips) {
    TreeHolder t(Parse("<S+FFFFFFFE<T1xa>>"));
    ASSERT_NE(t.tree, nullptr);
    // The cast holds because the root of this text is the style element itself.
    EXPECT_EQ(reinterpret_cast<MfsStyleNode*>(t.tree)->style.attr[MfsStyleLevel], -2);
    EXPECT_EQ(Write(t.tree), "<S+FFFFFFFE<T1xa>>");
}

struct PlaceholderLog {
    std::string keys;
};

// Stands in for a caller's placeholder callback. It logs the key, then picks its result by it:
// three special keys return a code without making a node, and the others make a text of the key in
// braces under the given parent. The key comes with a length, so it is copied by that length and
// not read up to a terminator.
int FillPlaceholder(MfsNode** node, const char* key, int length, MfsNode* parent,
                    MfsParseContext* context) {
    auto* log = static_cast<PlaceholderLog*>(context->callerData);
    std::string k(key, static_cast<size_t>(length));
    log->keys += "[" + k + "]";
    if (k == "oom") return MfsParseNoMemory;
    if (k == "never") return MfsParseSyntax;
    if (k == "half") return MfsParsePartial;
    std::string text = "{" + k + "}";
    *node = MfsNewText(parent, text.data(), static_cast<int>(text.size()));
    return *node ? MfsParseOk : MfsParseNoMemory;
}

TEST(MfsMarkup, PlaceholdersAskTheCallback) {
    PlaceholderLog log;
    MfsParseContext context{};
    context.placeholder = FillPlaceholder;
    context.callerData = &log;
    int r = -1;
    // The forms of a key are bare, in either kind of quotes, in brackets, after a length and an x,
    // and empty. In the fifth, 2 is the length and 55 the key.
    TreeHolder t(Parse("<H<%1><%'two'><%[3]><%\"4\"><%2x55><%>>", &r, &context));
    EXPECT_EQ(r, MfsParseOk);
    // The log has to be read before the parses below, which add their own keys to it.
    EXPECT_EQ(log.keys, "[1][two][3][4][55][]");
    EXPECT_EQ(Plain(t.tree), "{1}{two}{3}{4}{55}{}");
    // A callback that makes nothing leaves an empty element; 2 and 3 end the reading.
    TreeHolder half(Parse("<H<T1xa><%4xhalf>>", &r, &context));
    EXPECT_EQ(r, MfsParsePartial);
    EXPECT_EQ(Write(half.tree), "<H<T1xa><0>>");
    EXPECT_EQ(Parse("<H<T1xa><%3xoom>>", &r, &context), nullptr);
    EXPECT_EQ(r, MfsParseNoMemory);
    EXPECT_EQ(Parse("<H<T1xa><%5xnever>>", &r, &context), nullptr);
    EXPECT_EQ(r, MfsParseSyntax);
}

// These two are inverses, so a font number that passes through both comes out as it went in.
int ShiftFontIn(int font, MfsParseContext*) { return font + 10; }
int ShiftFontOut(int font, MfsWriteOptions*) { return font - 10; }

// Font 3 is stored as 13, which plain writing shows as the hexadecimal D. Only writing with the
// reverse callback gives 3 again.
TEST(MfsMarkup, FontNumbersPassThroughCallbacks) {
    MfsParseContext context{};
    context.fontNumber = ShiftFontIn;
    TreeHolder t(Parse("<SP3W2<T1xa>>", nullptr, &context));
    ASSERT_NE(t.tree, nullptr);
    EXPECT_EQ(reinterpret_cast<MfsStyleNode*>(t.tree)->style.attr[MfsStyleFont], 13);
    EXPECT_EQ(Write(t.tree), "<SPDW2<T1xa>>");
    MfsWriteOptions options{};
    options.fontNumber = ShiftFontOut;
    // The first call has no buffer and returns the size; the second fills a string of that size.
    // Both need the same options, as a callback can change the length.
    int n = MfsWrite(t.tree, nullptr, &options);
    std::string out(static_cast<size_t>(n), '\0');
    MfsWrite(t.tree, out.data(), &options);
    EXPECT_EQ(out, "<SP3W2<T1xa>>");
}

// A per-node callback writes some nodes itself; their children are not walked.
int WriteTextsUpper(MfsNode* node, char** cursor, int* count, MfsWriteOptions*) {
    // Returning 0 leaves the node to the normal writer, so the row and the fraction are still
    // walked and their texts are asked about in turn.
    if (node->kind != MfsKindText) return 0;
    *count = MfsPutChars(cursor, "<T1xX>", 6);
    // Returning 1 says the node is done, with its length in count. That has to be right in the
    // counting pass as well, when no buffer is being filled.
    return 1;
}

TEST(MfsMarkup, PerNodeCallback) {
    TreeHolder t(Parse("<H<T1xa></<T1xb><T1xc>>>"));
    MfsWriteOptions options{};
    options.perNode = WriteTextsUpper;
    int n = MfsWrite(t.tree, nullptr, &options);
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(MfsWrite(t.tree, out.data(), &options), n);
    EXPECT_EQ(out, "<H<T1xX></<T1xX><T1xX>>>");
}

} // namespace
