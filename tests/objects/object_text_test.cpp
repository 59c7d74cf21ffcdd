// Formatted text of objects: labels with over-marks and subscripts, the placeholder language,
// units, and the steps of the Script View.
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/units.h"
#include "engine/objects/object_text.h"
#include "tests/core/label_fixture.h"
#include "tests/mfs/mfs_test_util.h"

#include <string>
#include <vector>

namespace {

class ObjectTextTest : public labeltest::LabelledTest {
protected:
    static std::string LabelMarkup(ObjectRecord* o, int form = -1) {
        TreeHolder t(MfsObjectLabel(o, nullptr, form, 0));
        return t.tree ? Write(t.tree) : "<null>";
    }
    // A template parsed for the object with the common placeholder language.
    static std::string Expand(ObjectRecord* o, const char* templ, bool plain = true) {
        MfsObjectContext context;
        MfsObjectContextInit(&context, o, MfsPlaceholderExpand);
        MfsNode* tree = nullptr;
        const int r = MfsParseTemplate(templ, static_cast<int>(std::strlen(templ)), &context.parse,
                                       nullptr, &tree);
        // Statuses up to MfsParsePartial still count as a usable tree. Anything above becomes the
        // returned text, so a test can expect a refusal by comparing with "<status 3>".
        if (r > MfsParsePartial) return "<status " + std::to_string(r) + ">";
        TreeHolder t(tree);
        return plain ? Plain(tree) : Write(tree);
    }
};

TEST_F(ObjectTextTest, LabelsWithOverMarksPrefixesAndSubscripts) {
    std::vector<ObjectRecord*> p = Named(3);
    ObjectRecord* ab = Make(ProdSegment, {p[0], p[1]});
    EXPECT_EQ(LabelMarkup(ab), "<SO2<T2xAB>>");
    // A type name is put ahead only when the label has no mark of its own.
    EXPECT_EQ(LabelMarkup(ab, 0), "<SO2<T2xAB>>");
    // The number after T is the length of the text in hexadecimal: "a segment " has ten
    // characters, so the markup says TA.
    EXPECT_EQ(LabelMarkup(ab, 1), "<H<TAxa segment ><SO2<T2xAB>>>");
    // The mark over the letters depends on the type: SO2 for a segment, SO4 for a line and SO3 for
    // a ray. A circle has a symbol in front of its letters instead.
    ObjectRecord* line = Make(ProdLine, {p[0], p[2]});
    EXPECT_EQ(LabelMarkup(line), "<SO4<T2xAC>>");
    ObjectRecord* ray = Make(ProdRay, {p[1], p[2]});
    EXPECT_EQ(LabelMarkup(ray), "<SO3<T2xBC>>");
    ObjectRecord* circle = Make(ProdCircleByPoint, {p[0], p[1]});
    EXPECT_EQ(LabelMarkup(circle), "<H<!100><T2xAB>>");
    EXPECT_EQ(LabelMarkup(p[0]), "<T1xA>");
    EXPECT_EQ(LabelMarkup(p[0], 0), "<T7xPoint A>");

    // Named by the user, the segment loses its bar.
    LabelSet(ab, "base", 0);
    EXPECT_EQ(LabelMarkup(ab), "<T4xbase>");
    // With the bar gone, form 0 now adds the type name that it left out above. "Segment base" has
    // twelve characters, hence TC.
    EXPECT_EQ(LabelMarkup(ab, 0), "<TCxSegment base>");

    // A trailing [n] is a subscript; the image of A[1] is A'[1].
    LabelSet(p[2], "A[1]", 0);
    EXPECT_EQ(LabelMarkup(p[2]), "<-<T1xA><T1x1>>");
    ObjectRecord* image = Make(ProdReflect, {p[2], line});
    EXPECT_EQ(LabelMarkup(image), "<-<T2xA'><T1x1>>");
}

TEST_F(ObjectTextTest, ParentRowsAndDigitKeys) {
    std::vector<ObjectRecord*> p = Named(8);
    // Eight parents are more than a row shows: six labels are written and the rest becomes "...".
    // Shorter rows are complete and put "and" before the last label.
    ObjectRecord* eight = Button({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
    ObjectRecord* three = Button({p[0], p[1], p[2]});
    ObjectRecord* two = Button({p[3], p[4]});
    ASSERT_TRUE(eight && three && two);
    EXPECT_EQ(Expand(eight, "<%2x@1>"), "A, B, C, D, E, F, ...");
    EXPECT_EQ(Expand(three, "<%2x@1>"), "A, B and C");
    EXPECT_EQ(Expand(two, "<%2x@1>"), "D and E");
    // Pairs joined by an arrow (symbol 0xDE).
    EXPECT_EQ(Expand(eight, "<%2x@2>", false).substr(0, 30), "<H<T2xA ><!DE><T6x B, C ><!DE>");
    EXPECT_EQ(Expand(eight, "<%2x@9>"), "<status 3>");

    // Of several digits only the last target's label stays.
    ObjectRecord* ab = Make(ProdSegment, {p[0], p[1]});
    EXPECT_EQ(Expand(ab, "<%2x12>"), "B");
    // Digit 0 stands for the object itself, while 1 and up count its parents. The number before x
    // is the length of the directive that follows, so it has to change with it: 1 for "0", 2 for
    // "L0", 4 for "L|b1".
    EXPECT_EQ(Expand(ab, "<%1x0>", false), "<SO2<T2xAB>>");
    EXPECT_EQ(Expand(ab, "<%2xL0>", false), "<SO2<T2xAB>>");
    EXPECT_EQ(Expand(ab, "<%4xL|b1>"), "a point A");
    EXPECT_EQ(Expand(ab, "<%1x3>"), "<status 3>") << "no third parent";
    EXPECT_EQ(Expand(ab, "<%1xQ>"), "<status 3>");
    EXPECT_EQ(Expand(ab, "<%2xX1>"), "<status 3>") << "not a coordinate system";
}

TEST_F(ObjectTextTest, Units) {
    // The arguments are the powers of the angle unit and the distance unit, then a flag that puts
    // the symbol for pi in front. So (0, 2) is an area and (-1, 1) is distance per angle.
    auto units = [](int a, int d, int pi = 0) {
        TreeHolder t(MfsUnits(a, d, nullptr, pi));
        return t.tree ? Write(t.tree) : "<null>";
    };
    ASSERT_EQ(sketch->distanceUnit, UnitCentimetres);
    ASSERT_EQ(sketch->angleUnit, UnitDegrees);
    EXPECT_EQ(units(0, 0), "<0>");
    EXPECT_EQ(units(0, 1), "<T3x cm>");
    // An area: a blank and cm with a superscript 2.
    EXPECT_EQ(units(0, 2), "<H<T1x ><+<T2xcm><T1x2>>>");
    // Distance over angle, one size smaller.
    EXPECT_EQ(units(-1, 1), "<H<T1x ><S+2</<T2xcm><T3xdeg>>>>");
    EXPECT_EQ(units(1, -1), "<H<T1x ><S+2</<T3xdeg><T2xcm>>>>");
    EXPECT_EQ(units(1, 1), "<H<T3x cm><!D7><T3xdeg>>");
    // A plain angle in degrees is the degree sign alone, without the leading blank that the other
    // units have. In a quotient or product the word "deg" is used instead.
    EXPECT_EQ(units(1, 0), "<!B0>");
    // The units are read from the sketch at each call, so the same powers give other texts from
    // here on. The word "radians" is used only for the first power; the square below is written
    // with "rad".
    sketch->angleUnit = UnitRadians;
    sketch->distanceUnit = UnitInches;
    EXPECT_EQ(units(1, 0), "<T8x radians>");
    EXPECT_EQ(units(1, 0, 1), "<H<!70><T8x radians>>");
    EXPECT_EQ(units(2, 0), "<H<T1x ><+<T3xrad><T1x2>>>");
    EXPECT_EQ(units(0, -2), "<H<T1x ><+<T2xin><T2x-2>>>");
}

TEST_F(ObjectTextTest, StepTexts) {
    std::vector<ObjectRecord*> p = Named(2);
    ObjectRecord* ab = Make(ProdSegment, {p[0], p[1]});
    auto step = [](int n, ObjectRecord* o, const char* templ) {
        TreeHolder t(MfsStepDescription(n, o, templ));
        return t.tree ? Plain(t.tree) : "<null>";
    };
    // Step number 0 means an unnumbered step: the number directive then writes nothing, not even
    // the full stop and blank that follow a real number.
    EXPECT_EQ(step(0, ab, "<H<%#><T'x'>>"), "x");
    EXPECT_EQ(step(3, ab, "<H<%#><T'x'>>"), "3. x");
    // The letter after the caret picks the object: A is the step's own object, b its first parent
    // and c its second. The capital also brings the type name in front, giving "Segment AB", while
    // b and c give bare labels.
    EXPECT_EQ(step(2, ab, "<H<%#><%'^A'><T' joins '><%'^b'><T' to '><%'^c'>>"),
              "2. Segment AB joins A to B");
    EXPECT_EQ(step(1, ab, "<H<%*><%=>>"), "1. Let AB = ");
    ab->hidden = ObjHiddenByUser;
    EXPECT_EQ(step(1, ab, "<%*>"), " (hidden)");
    // Two letters after the caret name no object, so the whole description is refused and no tree
    // comes back.
    EXPECT_EQ(step(1, ab, "<%'^AB'>"), "<null>");
    // The inline depth is global and changes how later formulas are laid out, so it has to be back
    // at 0 even after a refused template.
    EXPECT_EQ(MfsInlineDepth, 0);
}

TEST_F(ObjectTextTest, AngleOfTheParameterBlock) {
    std::vector<ObjectRecord*> p = Named(2);
    // The sine and cosine of a quarter turn, the angle, and its unit (radians).
    std::vector<double> block = {1, 0, 1.5707963267948966, 0};
    // The unit is a 32-bit integer in the first four bytes of the fourth slot, not a double, so it
    // is copied in as raw bytes.
    const int32_t radians = 0;
    std::memcpy(reinterpret_cast<char*>(&block[3]), &radians, 4);
    PtrList params = 0;
    ASSERT_EQ(PtrListNew(4, 4, &params), 1);
    // The four doubles fill 32 bytes, which the four slots requested above must be able to hold.
    std::memcpy(PtrListItems(params), block.data(), 32);
    ObjectRecord* turned = Make(ProdRotateFixed, {p[0], p[1]}, params);
    ASSERT_NE(turned, nullptr);
    // The angle of 1.5707963267948966 is shown as a fraction of pi: the symbol, then "/2 radians",
    // ten characters and so TA.
    EXPECT_EQ(Expand(turned, "<%2xTA>", false), "<H<!70><TAx/2 radians>>");
    EXPECT_EQ(Expand(p[0], "<%2xTA>"), "<status 3>") << "no parameter block";
}

} // namespace

#include "engine/objects/expr.h"

namespace {

// Compiles edit tokens (no parents) into code.
struct Compiled {
    ExprCode code;
    // The token buffer and the list of used parents live only during the compilation. The compiled
    // code stays with this object until the destructor frees it, so trees must be built from it
    // while it is alive.
    explicit Compiled(std::vector<uint16_t> tokens, int kind = ExprKindCalculation) {
        ExprTokenString s;
        s.kind = kind;
        s.count = static_cast<int>(tokens.size());
        s.tokens = static_cast<uint16_t*>(MemAlloc(tokens.size() * 2, 0));
        std::memcpy(s.tokens, tokens.data(), tokens.size() * 2);
        ExprParentList used;
        int at = 0;
        ok = ExprCompile(&s, nullptr, 0, nullptr, &code, &used, &at) == ExprOk;
        ExprParentListFree(&used);
        MemFree(s.tokens);
    }
    ~Compiled() { ExprCodeFree(&code); }
    bool ok = false;
};

// The form has to match the kind the tokens were compiled with, so the function tests pass the
// same kind to both.
std::string Math(const Compiled& c, int form = ExprKindCalculation, const char* name = nullptr) {
    TreeHolder t(MfsCalcDefinition(form, nullptr, 0, &c.code, name, nullptr));
    return t.tree ? Write(t.tree) : "<null>";
}

constexpr uint16_t kPlus = 0x1000, kTimes = 0x1002, kOver = 0x1003, kPow = 0x1004;

TEST(MfsMath, ExpressionsInTwoDimensionsAndInline) {
    // Digits are tokens with their own value, and the brackets are tokens too: this is (1 + 2) *
    // 3.
    Compiled product({TokOpen, 1, kPlus, 2, TokClose, kTimes, 3});
    ASSERT_TRUE(product.ok);
    // A sum times a number: parentheses around the sum, the times sign 0xD7.
    EXPECT_EQ(Math(product), "<H<(<T3x1+2>><!D7><T1x3>>");
    Compiled quotient({1, kOver, 2});
    ASSERT_TRUE(quotient.ok);
    EXPECT_EQ(Math(quotient), "</<T1x1><T1x2>>");
    {
        // The scope lasts until the end of the block. Inside it the fraction is flattened to one
        // line, "1/2", instead of being stacked.
        MfsInlineScope inlined;
        EXPECT_EQ(Math(quotient), "<T3x1/2>");
    }
    Compiled power({2, kPow, 3});
    ASSERT_TRUE(power.ok);
    EXPECT_EQ(Math(power), "<+<T1x2><T1x3>>");
    {
        // At depth 3 the raised exponent gives way to a caret, so the power becomes plain text,
        // "2^3".
        MfsInlineScope deep(3);
        EXPECT_EQ(Math(power), "<T3x2^3>");
    }
    Compiled pi({2, kTimes, TokPi});
    ASSERT_TRUE(pi.ok);
    EXPECT_EQ(Math(pi), "<H<T1x2><!D7><!70>>");
    // A function token opens its own argument, so it needs a TokClose but no TokOpen.
    Compiled root({uint16_t(TokFunction + uint16_t(FnSqrt)), 4, TokClose});
    ASSERT_TRUE(root.ok);
    EXPECT_EQ(Math(root), "<R<T1x4>>");
    // Each digit is a token of its own and the point is another; the compiler joins the four into
    // the single number 1.25.
    Compiled decimals({1, TokPoint, 2, 5});
    ASSERT_TRUE(decimals.ok);
    EXPECT_EQ(Math(decimals), "<T4x1.25>");
    EXPECT_EQ(MfsInlineDepth, 0);
}

TEST(MfsMath, FunctionsNameTheirVariable) {
    // The name and variable form the heading "f(x) = ", seven characters long.
    Compiled square({TokVariable, kPow, 2}, ExprKindYofX);
    ASSERT_TRUE(square.ok);
    EXPECT_EQ(Math(square, ExprKindYofX, "f"), "<H<T7xf(x) = ><+<T1xx><T1x2>>>");
    // Compiled as a function of y, the same variable token prints as y. No name is given, so there
    // is no heading, and the arcsine appears as sin with a superscript -1.
    Compiled sine({uint16_t(TokFunction + uint16_t(FnArcsin)), TokVariable, TokClose},
                  ExprKindXofY);
    ASSERT_TRUE(sine.ok);
    EXPECT_EQ(Math(sine, ExprKindXofY), "<H<+<T3xsin><T2x-1>><(<T1xy>>>");
}

} // namespace
