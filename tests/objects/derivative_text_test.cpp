// The Derivative command as a user gives it: what the new derivative shows, the name of its
// undo step, and its text once the document is saved and read again.
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/labels.h"
#include "engine/core/selection.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/calc.h"
#include "engine/objects/measure.h"
#include "tests/core/document_fixture.h"
#include "tests/mfs/mfs_test_util.h"
#include "tests/objects/function_fixture.h"

#include <string>

namespace {

using doctest::SaveAndReopen;

// Runs the Derivative command through the command table and checks the formula shown, the name of
// the undo step and the text after saving and reopening. A test makes a function, selects it
// alone, calls the handler and takes the sketch's last object as the new derivative; PlainOf then
// turns that object's text tree into plain text. The expected formulas hold for radians, so the
// angle unit is set before the command runs.
std::string PlainOf(ObjectRecord* o) {
    return Plain(MeasureDataOf(o)->text.tree, MfsWriteChoiceSelection);
}

class DerivativeTextTest : public doctest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        sketch->angleUnit = 0; // radians: the derivative of sin is cos
    }
    ObjectRecord* Derive(ObjectRecord* f) {
        SelClear();
        SelAdd(f);
        CommandHandlerTable[50](0x4000);
        // The new object is found as the last one in the sketch. If the command made nothing, that
        // is still f, and the check of its production turns this into null.
        ObjectRecord* d = sketch->lastObject;
        return d && d->production == ProdDerivative ? d : nullptr;
    }
};

TEST_F(DerivativeTextTest, TheNewDerivativeShowsItsFormulaAndItsStepIsNamedByIt) {
    struct Case {
        const char* function;
        const char* shown; // by the first function's derivative, named f'
    } cases[] = {
        {"sin(x)", "f'(x) = cos(x)"}, {"x^2", "f'(x) = 2*x"},        {"x^3+x", "f'(x) = 3*(x^2)+1"},
        {"ln(x)", "f'(x) = (1/x)"},   {"1/x", "f'(x) = (-1/(x^2))"}, {"3", "f'(x) = 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.function);
        ObjectRecord* f = objtest::MakeFunction(k.function);
        ASSERT_NE(f, nullptr);
        LabelSet(f, "f", 0);
        ObjectRecord* d = Derive(f);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, TypeDerivative);
        EXPECT_EQ(PlainOf(d), k.shown);
        // The buffer is both the template and the result: the two markers in it are replaced by
        // the action and the name of the step.
        char text[256] = "Undo ^A ^C";
        UndoMenuText(text, 51);
        EXPECT_EQ(std::string(text), "Undo Construct Derivative");
        // The derivative goes before the function it depends on, and both go before the next case
        // makes its own pair.
        ObjDestroy(d, 1, 1);
        ObjDestroy(f, 1, 1);
    }
}

// Saved and read by a program with other preferences, the derivative shows the same text.
TEST_F(DerivativeTextTest, AReopenedDerivativeShowsTheSameText) {
    DocumentRecord* d = nullptr;
    ASSERT_EQ(DocCreate(&d, nullptr), 0);
    SketchRecord* page = nullptr;
    ASSERT_EQ(DocAddPage(d, &page, DocArrayPages, nullptr), 0);
    std::string shown;
    {
        SketchCurrentScope scope(page);
        page->angleUnit = 0;
        ObjectRecord* f = objtest::MakeFunction("x^2+sin(x)");
        ASSERT_NE(f, nullptr);
        SelClear();
        SelAdd(f);
        CommandHandlerTable[50](0x4000);
        shown = PlainOf(page->lastObject);
    }
    EXPECT_EQ(shown, "f'(x) = 2*x+cos(x)");
    TempFolder folder;
    // The preferences change between saving and reading. If the reopened text took its angle unit
    // from them, the cosine term would gain a degree conversion, so equal texts show that the unit
    // came from the document.
    DocumentRecord* back = SaveAndReopen(d, folder.File("derivative.krv"), [] {
        for (auto& style : PrefsGlobal().textStyles)
            style[1] = 29;
        PrefsGlobal().doc.angleUnit = 1;
    });
    DocFree(d);
    ASSERT_NE(back, nullptr);
    SketchRecord* reopened = DocPageAt(back, 0);
    {
        SketchCurrentScope scope(reopened);
        ObjectRecord* last = reopened->lastObject;
        ASSERT_EQ(last->production, ProdDerivative);
        EXPECT_EQ(last->type, TypeDerivative);
        EXPECT_EQ(PlainOf(last), shown);
    }
    DocFree(back);
}

} // namespace
