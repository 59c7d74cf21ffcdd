// Texts, labels and styles of a document come back as they were made when the document is
// read by a program whose preferences differ from those of the one that saved it.
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/labels.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/stream.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/calc.h"
#include "engine/objects/caption.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/measure.h"
#include "engine/objects/text_kinds.h"
#include "tests/core/document_fixture.h"
#include "tests/mfs/mfs_test_util.h"
#include "tests/objects/expr_test_objects.h"
#include "tests/support/test_caption.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using doctest::DocumentTest;
using doctest::SaveAndReopen;

class TextsReopenTest : public DocumentTest {
protected:
    DocumentRecord* NewDocument(SketchRecord** page) {
        DocumentRecord* d = DocumentTest::NewDocument();
        EXPECT_EQ(DocAddPage(d, page, DocArrayPages, nullptr), 0);
        return d;
    }

    // Saved, then read back by a program whose default text styles and units are other ones.
    SketchRecord* Reopen(DocumentRecord* d) {
        DocumentRecord* back = SaveAndReopen(d, folder.File("texts.krv"), [] {
            for (auto& style : PrefsGlobal().textStyles) {
                style[1] = 31; // size
                style[3] = 2;  // slant
            }
            PrefsGlobal().doc.angleUnit = 0; // radians
            PrefsGlobal().doc.distanceUnit = 0;
        });
        if (!back) return nullptr;
        docs.push_back(back);
        return DocPageAt(back, 0);
    }

    static ObjectRecord* Calc(const char* text, std::initializer_list<ObjectRecord*> parents,
                              int kind, int labelMode = MeasureLabelTemplate) {
        auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
        EXPECT_EQ(CalcInitExpression(r, kind), 1);
        MemFree(r->expression.tokens);
        r->expression = MakeString(Toks(text), kind);
        // Named by their formula, as the Calculator makes them, or by their label.
        r->text.labelMode = labelMode;
        const bool function = ExprKindIsFunction(kind);
        const int production = parents.size() == 0 ? ProdIndependent
                               : function          ? ProdFunction
                                                   : ProdCalculation;
        ObjectSpec spec{production, 0, 0, KindCalc, 1, function ? TypeFunction : TypeMeasure, 0};
        int16_t code = 0;
        ObjectRecord* o = ObjCreateFull(spec, r, List(parents), 0, nullptr, &code, 0);
        MemFree(r);
        EXPECT_NE(o, nullptr) << text;
        if (o) ObjUpdate(o, nullptr, 1);
        return o;
    }

    struct Seen {
        std::string label, text;
        std::vector<int16_t> style;
    };
    static std::vector<Seen> Look(SketchRecord* s) {
        SketchCurrentScope scope(s);
        std::vector<Seen> out;
        for (ObjectRecord* o = s->firstObject; o; o = o->next) {
            Seen k;
            int n = 0;
            const char* label = LabelGetText(o, LabelLevelFromParents, &n);
            k.label.assign(label, size_t(n));
            if (const TextKindInterface* iface = KindTextInterfaceOf(o->kind)) {
                const int16_t* st = iface->styleAddress(o);
                k.style.assign(st, st + 10);
                k.text = Plain(TextPartOf(o)->tree, MfsWriteChoiceSelection);
            }
            out.push_back(k);
        }
        return out;
    }

    TempFolder folder;
};

// A measurement, free and dependent calculations, a function and a caption keep the style
// they were given and the names they showed; a shown point label is measured and can be hit.
TEST_F(TextsReopenTest, StylesNamesAndLabelsComeBackAsTheyWereMade) {
    SketchRecord* page = nullptr;
    DocumentRecord* d = NewDocument(&page);
    {
        SketchCurrentScope scope(page);
        ObjectRecord* a = Free(100, 100);
        ObjectRecord* b = Free(300, 100);
        LabelShow(a, 1, nullptr, 0);
        ObjectRecord* length = Make(ProdMeasureLength, {Make(ProdSegment, {a, b})});
        Calc("1+2", {}, ExprKindCalculation);
        Calc("5", {}, ExprKindCalculation, MeasureLabelObject);
        Calc("R0*2", {length}, ExprKindCalculation);
        // A literal in degrees.
        Calc("2*R0+sin(30deg)", {length}, ExprKindCalculation);
        Calc("x^2", {}, ExprKindYofX);
        Calc("x+1", {}, ExprKindRofTheta);
        ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
        int16_t code = -1;
        ObjectRecord* caption = ObjCreateFull(spec, nullptr, 0, 0, nullptr, &code, 0);
        ASSERT_NE(caption, nullptr);
        ObjUpdate(caption, nullptr, 1);
        // Each text in a style of its own, as the Text Palette gives it.
        int size = 14;
        for (ObjectRecord* o = page->firstObject; o; o = o->next) {
            const TextKindInterface* iface = KindTextInterfaceOf(o->kind);
            if (!iface) continue;
            int16_t style[11];
            std::memcpy(style, iface->styleAddress(o), sizeof style);
            style[1] = int16_t(size++);
            style[2] = 2; // bold
            iface->setStyle(o, style);
            ObjRelayoutText(o, 0);
        }
    }
    const std::vector<Seen> before = Look(page);
    SketchRecord* back = Reopen(d);
    ASSERT_NE(back, nullptr);
    const std::vector<Seen> after = Look(back);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i << " " << before[i].text);
        EXPECT_EQ(after[i].label, before[i].label);
        EXPECT_EQ(after[i].text, before[i].text);
        EXPECT_EQ(after[i].style, before[i].style);
    }
    // Saved and read once more, the names stay.
    EXPECT_EQ(Look(Reopen(docs.back()))[5].text, before[5].text);

    SketchCurrentScope scope(back);
    ObjectRecord* a = back->firstObject;
    ShortRect r{};
    ASSERT_TRUE(LabelRect(a, &r));
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0);
    const ShortPoint inside{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
    EXPECT_TRUE(LabelHitTest(&inside, a));
}

// A document written where texts are in the other platform's character set, named by the
// header's code or, without a code, by the build tag: its caption, measurement and calculation
// texts and its labels read in this build's letters, and a save keeps them so.
TEST_F(TextsReopenTest, TextsOfTheOtherPlatformsCharacterSetAreConverted) {
    // "é" and "ö" as the other platform writes them, and as this build holds them.
    const std::string e = "\x8E", o = "\x9A", e2 = "\xE9", o2 = "\xF6";
    struct Case {
        const char* how;
        bool headerCode; // else no code and the other platform's build tag
    };
    for (const Case& c : {Case{"header code", true}, Case{"build tag", false}}) {
        SCOPED_TRACE(c.how);
        SketchRecord* page = nullptr;
        DocumentRecord* d = NewDocument(&page);
        {
            SketchCurrentScope scope(page);
            ObjectRecord* a = Free(100, 100);
            ASSERT_EQ(LabelSet(a, e.c_str(), 0), 0);
            LabelShow(a, 1, nullptr, 0);
            ObjectRecord* length =
                Make(ProdMeasureLength, {Make(ProdSegment, {a, Free(300, 100)})});
            MeasureSetLabelMode(length, MeasureLabelCustom,
                                MfsFromPlainText(("L" + o).c_str(), 2, 0));
            ObjUpdate(length, nullptr, 1);
            ObjectRecord* calc = Calc("1+2", {}, ExprKindCalculation, MeasureLabelObject);
            ASSERT_EQ(LabelSet(calc, ("c" + e).c_str(), 0), 0);
            ObjUpdate(calc, nullptr, 1);
            TestCaption(("caf" + e + " " + o).c_str(), 50, 200);
        }
        const std::string path = folder.File("other.krv");
        ASSERT_EQ(DocSaveFile(path.c_str(), d, 0), 0);
        std::string bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The header's text-encoding word: magic, chunk header, 22 bytes into the header.
        ASSERT_GT(bytes.size(), 36u);
        ASSERT_EQ(bytes[34], 3);
        bytes[34] = c.headerCode ? 2 : 0;
        if (!c.headerCode) {
            const size_t tag = bytes.find("KRV4_W_");
            ASSERT_NE(tag, std::string::npos);
            bytes[tag + 5] = 'M';
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        DocumentRecord* back = nullptr;
        int copy = 0;
        char* message = nullptr;
        ASSERT_EQ(DocOpenFile(path.c_str(), &back, &copy, nullptr, &message), 0);
        MemFree(message);
        docs.push_back(back);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "saved again and reopened" : "read");
            const std::vector<Seen> seen = Look(DocPageAt(docs.back(), 0));
            ASSERT_EQ(seen.size(), 6u);
            EXPECT_EQ(seen[0].label, e2);
            EXPECT_NE(seen[3].text.find("L" + o2), std::string::npos) << seen[3].text;
            EXPECT_EQ(seen[4].label, "c" + e2);
            EXPECT_NE(seen[4].text.find("c" + e2), std::string::npos) << seen[4].text;
            EXPECT_EQ(seen[5].text, "caf" + e2 + " " + o2);
            if (!pass) ASSERT_NE(Reopen(docs.back()), nullptr);
        }
    }
}

// The objects of a coordinate system have the label levels after reopening that they had when
// saved: a new square system's hidden vertical unit point, and that point shown by a change to
// the rectangular form and hidden again by the change back.
TEST_F(TextsReopenTest, ACoordinateSystemsLabelsKeepTheirLevels) {
    const struct {
        const char* how;
        std::vector<int> forms;
        int32_t unitPointHidden;
    } cases[] = {
        {"new", {}, ObjHiddenSuperseded},
        {"made rectangular", {GridFormRectangular}, ObjShown},
        {"made rectangular, then square",
         {GridFormRectangular, GridFormSquare},
         ObjHiddenSuperseded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SketchRecord* page = nullptr;
        DocumentRecord* d = NewDocument(&page);
        std::vector<int> before;
        {
            SketchCurrentScope scope(page);
            ObjectRecord* system =
                GraphCreateCoordSystem(0, 0, 1, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
            ASSERT_NE(system, nullptr);
            for (int form : c.forms)
                ASSERT_TRUE(GridFormChange(system, form, 0));
            ObjectRecord* unitY = ObjParent(ObjParent(system, 1), 1);
            ASSERT_EQ(unitY->hidden, c.unitPointHidden);
            for (ObjectRecord* o = page->firstObject; o; o = o->next)
                before.push_back(o->label.level);
        }
        SketchRecord* back = Reopen(d);
        ASSERT_NE(back, nullptr);
        std::vector<int> after;
        for (ObjectRecord* o = back->firstObject; o; o = o->next)
            after.push_back(o->label.level);
        EXPECT_EQ(after, before);
    }
}

// A caption whose text is in a font of its own reopens in that font, and its document names
// the font as other programs read it: by the face in the document's font list, at the place
// the text's font number gives.
TEST_F(TextsReopenTest, ACaptionInAFontOfItsOwnReopensInIt) {
    ASSERT_GE(PortFontCount(), 3) << "the test needs a few installed fonts";
    const int font = PortFontCount(); // the last installed font, not the texts' default
    SketchRecord* page = nullptr;
    DocumentRecord* d = NewDocument(&page);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", font); // style values are written in hexadecimal
    const std::string markup = std::string("<H<T'plain '><SP") + hex + "<T'own font'>>>";
    auto Written = [](MfsNode* tree) {
        MfsWriteOptions plain{};
        int n = 0;
        char* written = MfsWriteAlloc(tree, &plain, &n);
        std::string s = written ? std::string(written, size_t(n)) : std::string();
        MemFree(written);
        return s;
    };
    std::string made;
    {
        SketchCurrentScope scope(page);
        ObjectRecord* caption = TestCaption("", 100, 100);
        ASSERT_NE(caption, nullptr);
        MfsNode* tree = nullptr;
        ASSERT_EQ(MfsParse(&tree, markup.c_str(), nullptr), MfsParseOk);
        TextChangeRecord(caption, tree, 0);
        ASSERT_NE(TextPartOf(caption)->style.attr[MfsStyleFont], font);
        made = Written(TextPartOf(caption)->tree);
    }
    SketchRecord* back = Reopen(d);
    ASSERT_NE(back, nullptr);
    ObjectRecord* caption = back->firstObject;
    ASSERT_NE(caption, nullptr);
    ASSERT_EQ(caption->kind, KindText);
    EXPECT_EQ(Written(TextPartOf(caption)->tree), made);

    // The file: its font list, and the font number its caption's text names.
    StreamHandle h = 0;
    ASSERT_EQ(StreamOpenRead(folder.File("texts.krv").c_str(), &h), 0);
    uint8_t magic[4];
    ASSERT_EQ(StreamRead(h, magic, 4), 0); // the chunks follow
    std::vector<std::string> faces;
    size_t stored = std::string::npos;
    std::string text;
    for (;;) {
        uint32_t tag = 0, length = 0;
        const uint8_t* data = nullptr;
        if (StreamReadChunk(h, &tag, &length, &data)) break;
        const std::string body(reinterpret_cast<const char*>(data), length);
        if (tag == 1201 && length > 2) faces.emplace_back(body.c_str() + 2);
        if (stored == std::string::npos && body.find("<SP") != std::string::npos) {
            text = body;
            stored = body.find("<SP") + 3;
        }
    }
    StreamClose(h, nullptr);
    ASSERT_NE(stored, std::string::npos) << "no font run in the stored text";
    const int number = int(std::strtol(text.c_str() + stored, nullptr, 16));
    ASSERT_GE(number, 0);
    ASSERT_LT(size_t(number), faces.size()) << "the text's font " << number << " is not listed";
    std::vector<uint8_t> record(size_t(FontGetInfo(nullptr, font)));
    FontGetInfo(record.data(), font);
    EXPECT_EQ(faces[size_t(number)], reinterpret_cast<const char*>(record.data() + 2));
}

} // namespace
