// Labels as a user sees them: automatic sequences, composed and derived labels, relabelling,
// layout and dragging, stored forms.
#include "engine/core/labels.h"
#include "engine/core/selection.h"
#include "engine/core/text_utils.h"
#include "engine/objects/text_kinds.h"
#include "tests/core/label_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Label(ObjectRecord* o, int level = LabelLevelFromParents) {
    int n = 0;
    const char* t = LabelGetText(o, level, &n);
    return std::string(t, static_cast<size_t>(n));
}

class LabelsTest : public labeltest::LabelledTest {
protected:
    std::vector<ObjectRecord*> Points(int n) {
        std::vector<ObjectRecord*> v;
        for (int i = 0; i < n; ++i)
            v.push_back(Free(10 * i, 20));
        return v;
    }
};

TEST_F(LabelsTest, PointsRunThroughTheAlphabetThenSubscripts) {
    std::vector<ObjectRecord*> p = Points(54);
    std::vector<std::string> seen;
    for (ObjectRecord* o : p)
        seen.push_back(Label(o));
    EXPECT_EQ(seen[0], "A");
    EXPECT_EQ(seen[1], "B");
    EXPECT_EQ(seen[25], "Z");
    EXPECT_EQ(seen[26], "A[1]");
    EXPECT_EQ(seen[27], "B[1]");
    EXPECT_EQ(seen[52], "A[2]");
    EXPECT_EQ(p[26]->label.subscriptStart, 1);
    // Labels are handed out when first asked for, not when objects are made.
    ObjectRecord* late = Free(0, 0);
    ObjectRecord* early = Free(1, 1);
    EXPECT_EQ(Label(early), "C[2]");
    EXPECT_EQ(Label(late), "D[2]");
    // Asking again gives the same label.
    EXPECT_EQ(Label(p[0]), "A");
}

TEST_F(LabelsTest, OtherClassesHaveTheirOwnAlphabets) {
    std::vector<ObjectRecord*> p = Points(3);
    ObjectRecord* c1 = Make(ProdCircleByPoint, {p[0], p[1]});
    ObjectRecord* c2 = Make(ProdCircleByPoint, {p[0], p[2]});
    ObjectRecord* line = Make(ProdLine, {p[0], p[1]});
    // Shown labels of circles and lines are letters of their own class.
    EXPECT_EQ(Label(c1, LabelLevelMeasureName), "c[1]");
    EXPECT_EQ(Label(c2, LabelLevelMeasureName), "c[2]");
    EXPECT_EQ(Label(line, LabelLevelMeasureName), "j");
    // Numbered labels count per class.
    ObjectRecord* q = Free(5, 5);
    EXPECT_EQ(Label(q, LabelLevelNumbered), "#1");
    // One-letter alphabets start at their first subscript; longer ones wrap into subscripts.
    struct Sequence {
        int labelClass;
        std::vector<std::string> labels;
    };
    const Sequence sequences[] = {
        {KindMeasure, {"m[1]", "m[2]", "m[3]"}},
        {KindCircle, {"c[3]", "c[4]"}},
        {9, {"x", "y", "x[1]", "y[1]", "x[2]"}},
        {11, {"f", "g", "h", "q"}},
        {0, {"t[1]", "t[2]"}},
    };
    for (const Sequence& s : sequences) {
        for (const std::string& expected : s.labels) {
            char out[64];
            LabelNextAuto(s.labelClass, out);
            EXPECT_EQ(out, expected) << s.labelClass;
        }
    }
    // Lines run j .. z, a .. i, then j[1].
    std::string lines;
    for (int i = 0; i < 27; ++i) {
        char out[64];
        LabelNextAuto(KindStraight, out);
        lines += out;
        lines += ' ';
    }
    EXPECT_EQ(lines, "k l m n o p q r s t u v w x y z a b c d e f g h i j[1] k[1] ");
}

TEST_F(LabelsTest, ComposedAndDerivedLabels) {
    std::vector<ObjectRecord*> p = Points(2);
    ObjectRecord* ab = Make(ProdSegment, {p[0], p[1]});
    EXPECT_EQ(Label(ab), "AB");
    EXPECT_EQ(ab->label.level, LabelLevelFromParents);
    // The image of a point under a transformation is primed, before a subscript.
    ObjectRecord* image = Make(ProdReflect, {p[0], ab});
    EXPECT_EQ(Label(image), "A'");
    std::vector<ObjectRecord*> more = Points(25); // C .. Z, then A[1]
    for (ObjectRecord* o : more)
        Label(o);
    ObjectRecord* sub = more.back();
    EXPECT_EQ(Label(sub), "A[1]");
    ObjectRecord* subImage = Make(ProdReflect, {sub, ab});
    EXPECT_EQ(Label(subImage), "A'[1]");
    EXPECT_EQ(subImage->label.subscriptStart, 2);

    // Renaming a parent re-derives what is composed from it.
    EXPECT_EQ(LabelSet(p[0], "P", 0), 0);
    EXPECT_EQ(Label(ab), "PB");
    EXPECT_EQ(Label(image), "P'");
    // Asking for a user's level derives only as far as derivation goes.
    ObjectRecord* fresh = Free(3, 3);
    EXPECT_FALSE(Label(fresh, LabelLevelUser).empty());
    // A name the user gives is kept.
    EXPECT_EQ(LabelSet(ab, "base", 0), 0);
    EXPECT_EQ(Label(ab), "base");
    EXPECT_EQ(ab->label.level, LabelLevelUser);
    LabelSet(p[1], "Q", 0);
    EXPECT_EQ(Label(ab), "base");

    // An image of an image takes a second prime.
    ObjectRecord* mirror = Make(ProdSegment, {p[1], fresh});
    ObjectRecord* twice = Make(ProdReflect, {image, mirror});
    ASSERT_NE(twice, p[0]);
    EXPECT_EQ(Label(twice), "P''");
}

TEST_F(LabelsTest, TheDerivativeOfAFunctionIsPrimed) {
    // Functions are not built yet: objects of the kind with no data or text.
    KindRoutines calc;
    calc.init = [](ObjectRecord*, void*) { return 1; };
    calc.destroy = [](ObjectRecord*) {};
    static const TextKindInterface kNoText{};
    calc.textInterface = &kNoText;
    KindRegister(KindCalc, calc);
    ProductionRoutines nothing;
    nothing.compute = [](ObjectRecord*, ObjectRecord* const*) { return 0; };
    ProductionRegister(ProdDerivative, nothing);
    int16_t code = -1;
    ObjectSpec spec{};
    spec.production = ProdIndependent;
    spec.kind = KindCalc;
    spec.type = TypeFunction;
    ObjectRecord* f = ObjCreateFull(spec, nullptr, 0, 0, nullptr, &code, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Label(f, LabelLevelAuto), "f");
    spec.production = ProdDerivative;
    spec.type = TypeDerivative;
    ObjectRecord* d = ObjCreateFull(spec, nullptr, List({f}), 0, nullptr, &code, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Label(d), "f'");
    LabelSet(f, "g[2]", 0);
    EXPECT_EQ(Label(d), "g[2]'");
}

TEST_F(LabelsTest, TextStorageAndSubscripts) {
    ObjectRecord* a = Free(0, 0);
    LabelSet(a, "abcd", 0);
    EXPECT_EQ(a->label.length, 0) << "four characters stay inline";
    LabelSet(a, "abcde", 0);
    EXPECT_EQ(a->label.length, 5);
    EXPECT_EQ(Label(a), "abcde");
    struct Case {
        const char* text;
        int start;
    };
    for (const Case& c : {Case{"AB[12]", 2}, Case{"[1]", 0}, Case{"AB]", 0}, Case{"x[]", 0},
                          Case{"f[a[1]]", 1}, Case{"AB[1", 0}}) {
        uint16_t start = 99;
        LabelParseSubscript(&start, static_cast<int>(std::strlen(c.text)), c.text);
        EXPECT_EQ(start, c.start) << c.text;
    }
    LabelClear(a);
    EXPECT_EQ(a->label.length, 0);
}

TEST_F(LabelsTest, RelabellingContinuesTheSequence) {
    struct Case {
        const char* start;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"P", {"P", "Q", "R"}},
        {"P1", {"P1", "P2", "P3"}},
        {"x[1]", {"x[1]", "x[2]", "x[3]"}},
        {"z", {"z1", "z2", "z3"}},
        {"A19", {"A19", "A20", "A21"}},
        {"K9", {"K9", "K10", "K11"}},
    };
    for (const Case& c : cases) {
        SelClear();
        std::vector<ObjectRecord*> p = Points(3);
        for (ObjectRecord* o : p)
            SelAdd(o);
        ASSERT_EQ(RelabelSelection(c.start, true), 0);
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(Label(p[i]), c.labels[i]) << c.start;
            EXPECT_TRUE(LabelIsShown(p[i]));
        }
    }
    SelClear();
}

TEST_F(LabelsTest, RelabellingAdvancesTheCounterOnlyForItsOwnLabel) {
    ObjectRecord* a = Free(0, 0);
    SelAdd(a);
    RelabelSelection("A", false); // what the counter would have given
    SelClear();
    ObjectRecord* b = Free(1, 1);
    EXPECT_EQ(Label(b), "B");
    SelAdd(b);
    RelabelSelection("K", false);
    SelClear();
    EXPECT_EQ(Label(Free(2, 2)), "C");
}

TEST_F(LabelsTest, ShownLabelsAreLaidOutBesideTheirObjectAndDragged) {
    ObjectRecord* a = Free(100, 100);
    LabelShow(a, 1, nullptr, 1);
    ASSERT_TRUE(LabelIsShown(a));
    EXPECT_EQ(Label(a, LabelLevelMeasureName), "A");
    ShortRect r;
    ASSERT_TRUE(LabelRect(a, &r));
    // The anchor is the centre of the point's bounds; new labels sit (8, 5) from it.
    const int cx = GeomPixel((a->bounds.left + a->bounds.right) / 2.0);
    const int cy = GeomPixel((a->bounds.top + a->bounds.bottom) / 2.0);
    EXPECT_EQ(r.left, cx + 8);
    EXPECT_EQ(r.top, cy + 5);

    // Dragged 100 pixels to the right of its point, it stops 8 pixels right of the anchor.
    ShortPoint grab{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1)};
    EXPECT_TRUE(LabelHitTest(&grab, a));
    LabelDragBegin(a, &grab);
    ShortPoint to{static_cast<int16_t>(cx + 100), static_cast<int16_t>(cy - 3)};
    LabelDragEnd(&to);
    EXPECT_EQ(a->label.offsetX, 8);
    EXPECT_EQ(a->label.offsetY, -3 - 1);
    // Dragged far to the left, it stops its own width and 8 pixels to the left.
    LabelDragBegin(a, &to);
    ShortPoint left{static_cast<int16_t>(cx - 300), static_cast<int16_t>(cy)};
    LabelDragEnd(&left);
    EXPECT_EQ(a->label.offsetX, -a->labelW - 8);
    ShortPoint outside{static_cast<int16_t>(cx + 200), static_cast<int16_t>(cy + 200)};
    EXPECT_FALSE(LabelHitTest(&outside, a));

    LabelShow(a, 0, nullptr, 1);
    EXPECT_FALSE(LabelIsShown(a));
}

TEST_F(LabelsTest, NamesWithTypeAndMessageArguments) {
    std::vector<ObjectRecord*> p = Points(2);
    ObjectRecord* ab = Make(ProdSegment, {p[0], p[1]});
    char name[256];
    EXPECT_EQ(ObjNameWithLabel(ab, 0, LabelLevelFromParents, name, sizeof name, true), 10);
    EXPECT_STREQ(name, "Segment AB");
    EXPECT_EQ(ObjNameWithLabel(ab, 0, LabelLevelFromParents, name, 5, true), 10);
    EXPECT_STREQ(name, "Segm");

    TextMessageArg args[2];
    args[0].kind = TextArgObjectName;
    args[0].object = ab;
    args[0].value2 = LabelLevelFromParents;
    args[1].kind = TextArgObjectLabel;
    args[1].object = p[1];
    args[1].value2 = LabelLevelFromParents;
    char out[256];
    TextFormatMessage("Hide ^A and ^B", out, args, 2, 256);
    EXPECT_STREQ(out, "Hide Segment AB and B");
}

// What only shows a name reads it: nothing derived, nothing stored, no counter moved.
TEST_F(LabelsTest, ReadingANameNeverMakesOrStoresALabel) {
    std::vector<ObjectRecord*> p = Named(3); // A, B, C
    ObjectRecord* bare = Free(90, 90);       // never asked for its label
    ObjectRecord* abc = Make(ProdPolygon, {p[0], p[1], p[2], p[0]});
    ObjectRecord* abBare = Make(ProdPolygon, {p[0], p[1], bare, p[0]});
    ObjectRecord* ab = Make(ProdSegment, {p[0], p[1]});
    ObjectRecord* image = Make(ProdReflect, {p[2], ab});
    EXPECT_EQ(Label(ab), "AB"); // one composed label made the usual way
    std::vector<ObjectRecord*> all = {p[0], p[1], p[2], bare, abc, abBare, ab, image};
    LabelCounter counters[kLabelClassCount];
    std::memcpy(counters, CurrentSketch->labelCounters, sizeof counters);
    std::vector<std::pair<int, std::string>> stored;
    for (ObjectRecord* o : all) {
        int n = 0;
        const char* t = LabelText(o, &n);
        stored.emplace_back(o->label.level, std::string(t, size_t(n)));
    }
    const struct {
        ObjectRecord* object;
        const char* label;
    } cases[] = {
        {p[1], "B"},   // its own label
        {ab, "AB"},    // a composed label, as made
        {abc, "ABC"},  // not made yet: as its vertices compose it
        {image, "C'"}, // an image not made yet: primed
        {bare, ""},    // nothing to read: no letter is handed out
        {abBare, ""},  // a vertex without a label: no part name
    };
    for (const auto& c : cases) {
        char text[64];
        EXPECT_EQ(LabelReadText(c.object, text, sizeof text), int(std::strlen(c.label)));
        EXPECT_STREQ(text, c.label);
        char name[64], type[64];
        TypeNameGet(ObjGivenType(c.object), 0, 0, type, sizeof type);
        const std::string expected = *c.label ? std::string(type) + " " + c.label : type;
        EXPECT_EQ(ObjNameWithLabelRead(c.object, 0, name, sizeof name, true), int(expected.size()));
        EXPECT_EQ(name, expected);
    }
    // Cut to the buffer; the message argument reads the same way.
    char cut[3];
    EXPECT_EQ(LabelReadText(abc, cut, sizeof cut), 2);
    EXPECT_STREQ(cut, "AB");
    TextMessageArg arg;
    arg.kind = TextArgObjectLabelRead;
    arg.object = abc;
    char out[64];
    TextFormatMessage("Selected: ^A", out, &arg, 1, sizeof out);
    EXPECT_STREQ(out, "Selected: ABC");
    for (size_t i = 0; i < all.size(); ++i) {
        int n = 0;
        const char* t = LabelText(all[i], &n);
        EXPECT_EQ(all[i]->label.level, stored[i].first) << i;
        EXPECT_EQ(std::string(t, size_t(n)), stored[i].second) << i;
    }
    EXPECT_EQ(std::memcmp(counters, CurrentSketch->labelCounters, sizeof counters), 0);
    // Deriving, for a use that names the object, still hands out the next letter.
    EXPECT_EQ(Label(bare, LabelLevelAuto), "D");
}

TEST_F(LabelsTest, StoredRecordsRoundTrip) {
    ObjectRecord* a = Free(0, 0);
    LabelSet(a, "Apex[3]", 0);
    a->label.shown = 1;
    a->label.offsetX = -20;
    a->label.offsetY = -7;
    a->label.field = 0x1234;
    a->label.pathPosition = 0.625;
    const int size = LabelRecordSize(&a->label);
    EXPECT_EQ(size, 26 + 6);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ASSERT_EQ(LabelRecordWrite(&a->label, bytes.data(), size, false), 0);
    // Offset y sits in a 32-bit field whose upper half is 0.
    EXPECT_EQ(bytes[8], 0xF9);
    EXPECT_EQ(bytes[9], 0xFF);
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 0);
    LabelRecord back{};
    ASSERT_EQ(LabelRecordRead(&back, bytes.data(), size), 0);
    EXPECT_EQ(back.level, LabelLevelUser);
    EXPECT_EQ(back.offsetX, -20);
    EXPECT_EQ(back.offsetY, -7);
    EXPECT_EQ(back.field, 0x1234);
    EXPECT_EQ(back.pathPosition, 0.625);
    EXPECT_STREQ(back.text, "Apex[3]");
    EXPECT_EQ(back.subscriptStart, 4);
    LabelFree(&back);

    bytes[0] = 9; // a level beyond the known ones
    EXPECT_EQ(LabelRecordRead(&back, bytes.data(), size), 9);
    EXPECT_EQ(LabelRecordRead(&back, bytes.data(), 20), 35);
    a->label.level = 9;
    EXPECT_EQ(LabelRecordWrite(&a->label, bytes.data(), size, true), 10);
}

TEST_F(LabelsTest, CountersFromFilesStayInsideTheirAlphabet) {
    // Position 400 is far beyond the 26 letters; subscript 0 for the one-letter circle class.
    const uint8_t wild[6] = {0x90, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(LabelCounterRead(sketch, KindPoint, wild, 6), 0);
    EXPECT_EQ(LabelCounterRead(sketch, KindCircle, wild, 6), 0);
    EXPECT_EQ(LabelCounterRead(sketch, KindPoint, wild, 8), 4);
    EXPECT_EQ(LabelCounterRead(sketch, KindPoint, wild, 5), 35);
    char out[64];
    LabelNextAuto(KindPoint, out);
    EXPECT_STREQ(out, "Z");
    LabelNextAuto(KindPoint, out);
    EXPECT_STREQ(out, "A[1]");
    LabelNextAuto(KindCircle, out);
    EXPECT_STREQ(out, "c[1]");
    // An empty alphabet gives numbers only, never an empty label.
    sketch->labelCounters[10] = {7, 0, 1};
    LabelNextAuto(10, out);
    EXPECT_STREQ(out, "[1]");
    LabelNextAuto(10, out);
    EXPECT_STREQ(out, "[2]");
    // Negative positions from a damaged counter also stay inside.
    sketch->labelCounters[KindPoint] = {-5, 0, 1};
    LabelNextAuto(KindPoint, out);
    EXPECT_STREQ(out, "A");

    uint8_t v1[78] = {};
    v1[6 * KindPoint] = 3; // D next
    EXPECT_EQ(LabelCountersReadV1(sketch, v1, 78), 0);
    LabelNextAuto(KindPoint, out);
    EXPECT_STREQ(out, "D");
    v1[6 * 2 + 1] = 0x03; // position 768 for straight objects: the whole record is ignored
    v1[6 * KindPoint] = 9;
    EXPECT_EQ(LabelCountersReadV1(sketch, v1, 78), 0);
    LabelNextAuto(KindPoint, out);
    EXPECT_STREQ(out, "E");
    EXPECT_EQ(LabelCountersReadV1(sketch, v1, 40), 35);
}

} // namespace
