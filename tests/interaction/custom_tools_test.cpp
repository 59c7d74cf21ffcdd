// Custom tools: definition from the selection, type unification, label templates, application
// by clicks and by labels, tool lists and the current tool, the Custom Tools menu, copying and
// the Script View model with step-by-step application.
#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/document_file.h"
#include "engine/core/document_tools.h"
#include "engine/core/idle.h"
#include "engine/core/labels.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/calc.h"
#include "engine/objects/deriv.h"
#include "engine/objects/expr.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_documents.h"
#include "platform/qt/unattended.h"
#include "pointer_fixture.h"
#include "tests/support/shell_stand_in.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace pointertest {
namespace {

// LabelGetText hands back a pointer and a length, so the string is built from that length and does
// not rely on a terminator.
std::string Label(ObjectRecord* o) {
    int n = 0;
    const char* t = LabelGetText(o, LabelLevelMeasureName, &n);
    return std::string(t, size_t(n));
}

// Fixture for making, applying and showing custom tools. The callback given to the base class
// supplies the tool's name from the queue of dialog answers, so a test decides by its queued
// answer whether a build is named or cancelled.
class CustomToolTest : public ToolMakingTest {
protected:
    // The name comes from the dialog answers the test queues.
    CustomToolTest()
        : ToolMakingTest([](char* name) {
              // Each request for a name takes one queued answer. An accepted answer with empty
              // text leaves the name already in the buffer, and a refused one returns false, which
              // the build reports as a cancel. The caller's buffer must hold 256 bytes, the bound
              // used for the copy.
              PortDialogAnswer a = PortNextDialogAnswer();
              if (a.ok && !a.text.empty()) std::snprintf(name, 256, "%s", a.text.c_str());
              return a.ok;
          }) {}
    // The label matters twice in these tests: it becomes the label of the given made from the
    // point, and an assumed given is later matched by it.
    ObjectRecord* Named(double x, double y, const char* label) {
        ObjectRecord* o = Free(x, y);
        LabelSet(o, label, 0);
        return o;
    }
    // A tool made from the selection, named as the dialog answers.
    SketchRecord* MakeTool(const char* name = "Tri") {
        // The answer has to be queued before the build, because the name callback takes it while
        // ToolBuildFromSelection runs.
        PortQueueDialogAnswer({true, name, nullptr});
        SketchRecord* tool = nullptr;
        EXPECT_EQ(ToolBuildFromSelection(&tool), 0);
        // The fixture keeps a list of the tools it made. A test that hands a tool to a tool list
        // or a document takes it off again with pop_back or clear, so that it has one owner. After
        // a failed build nothing is added and null is returned.
        if (tool) tools.push_back(tool);
        return tool;
    }
    // Three labelled points and the sides between them, made into a tool.
    SketchRecord* TriangleTool() {
        ObjectRecord* a = Named(100, 100, "A");
        ObjectRecord* b = Named(300, 100, "B");
        ObjectRecord* c = Named(200, 300, "C");
        // The corners come first, in the order A, B, C, and that order becomes the order of the
        // givens. The three sides follow as the steps, so the script has six objects.
        Select({a, b, c, Make(ProdSegment, {a, b}), Make(ProdSegment, {b, c}),
                Make(ProdSegment, {c, a})});
        return MakeTool();
    }
    // The tool saved in a document of its own and read back: the tool as the file gives it.
    static SketchRecord* SavedAndRead(SketchRecord* tool, DocumentRecord** doc,
                                      DocumentRecord** back) {
        *back = nullptr;
        // The tool is attached to a new document, which holds it from here on. The caller gets
        // both documents and frees them itself. The returned tool lies in the list of the document
        // read back, so that document must outlive its use.
        EXPECT_EQ(DocCreate(doc, nullptr), 0);
        EXPECT_EQ(DocAttach(*doc, tool, DocArrayTools, nullptr), 0);
        const char* base = std::getenv("KRV_TEST_OUTPUT");
        // One file a test: ctest runs the tests of this program side by side.
        const std::string path = std::string(base ? base : "/tmp") + "/custom_tool_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".krv";
        // The file is written, reopened as a stream, read into a second document and then removed,
        // so no file is left behind for the next run.
        EXPECT_EQ(DocSaveFile(path.c_str(), *doc, 0), 0);
        StreamHandle h = 0;
        EXPECT_EQ(StreamOpenRead(path.c_str(), &h), 0);
        int copy = 0;
        char* message = nullptr;
        EXPECT_EQ(DocOpenStream(h, back, &copy, nullptr, &message, 1), 0);
        // The message starts as null and is released whether or not the open filled it in.
        MemFree(message);
        StreamClose(h, nullptr);
        std::remove(path.c_str());
        // Exactly one tool must come back. A failed read, a lost tool or a duplicated one all give
        // null, which the callers assert against.
        if (!*back || ToolListCount(DocToolList(*back)) != 1) return nullptr;
        return ToolListAt(DocToolList(*back), 0);
    }
    // The triangle tool's first two corners clicked, the pointer where the third goes.
    static void TwoCornersAndHoverTheThird() {
        // Each click follows a move to the same place, as with a real pointer. The last move has
        // no click, so the application is still running when this returns, with its third given
        // only provisional.
        Move(500, 100);
        Click(500, 100);
        Move(700, 100);
        Click(700, 100);
        Move(600, 300);
    }
};

TEST_F(CustomToolTest, TwoPointsAndTheirSegmentMakeTwoGivensAndOneStep) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(200, 100, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    // Selection order is a, b, ab. The two points become givens 0 and 1 and the segment becomes
    // script object 2, since the givens come before the steps in the script.
    Select({a, b, ab});
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_STREQ(tool->name, "Tri");
    ASSERT_EQ(tool->toolPairCount, 2);
    ASSERT_EQ(ToolScriptCount(tool), 3);
    // The given order is the order of selection.
    EXPECT_EQ(Label(ToolGivenAt(tool, 0)), "A");
    EXPECT_EQ(Label(ToolGivenAt(tool, 1)), "B");
    EXPECT_TRUE(TypeIsA(tool->toolPairs[0].type, TypePoint));
    EXPECT_EQ(ToolScriptObject(tool, 2)->type, TypeSegment);
    EXPECT_EQ(ToolScriptObject(tool, 2)->production, ProdSegment);
    // The source is left as it was, its selection holding givens and steps.
    EXPECT_EQ(a->toolGiven, -1);
    EXPECT_EQ(SelCount(), 3);

    // Only the segment: its points lie outside the construction.
    Select({ab});
    SketchRecord* none = nullptr;
    EXPECT_EQ(ToolBuildFromSelection(&none), kToolNoTool);
    EXPECT_EQ(none, nullptr);
}

// The segment mc is selected but its parent m is not. The build has to add m itself, or mc could
// not be constructed: three givens, then ab, m and mc make the six script objects.
TEST_F(CustomToolTest, AHiddenMidpointIsPulledInAsAHiddenAuxiliary) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(300, 100);
    ObjectRecord* c = Free(200, 300);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {ab});
    ObjSetHidden(m, ObjHiddenByUser, 0);
    ObjectRecord* mc = Make(ProdSegment, {m, c});
    Select({a, b, c, ab, mc});
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->toolPairCount, 3);
    ASSERT_EQ(ToolScriptCount(tool), 6);
    ObjectRecord* aux = nullptr;
    // The auxiliary is looked up by its production, so the test does not depend on where in the
    // script the build put it.
    for (int i = 0; i < ToolScriptCount(tool); ++i)
        if (ToolScriptObject(tool, i)->production == ProdMidpoint) aux = ToolScriptObject(tool, i);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(aux->hidden, 3);
}

TEST_F(CustomToolTest, CancellingTheNameLeavesNothingBehind) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(200, 100);
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    Select({a, b, ab});
    // MakeTool is not used here because it expects the build to succeed. The refused answer makes
    // the name callback return false, the out pointer stays null and Script View has no tool to
    // show.
    PortQueueDialogAnswer({false, "", nullptr});
    SketchRecord* tool = nullptr;
    EXPECT_EQ(ToolBuildFromSelection(&tool), kToolStatusCancelled);
    EXPECT_EQ(tool, nullptr);
    EXPECT_EQ(ScriptShownTool(nullptr), nullptr);
}

// Unification finds the type that meets two requirements at once. Two plain types give the more
// special one, a plain type and a union give what they share, and two unions can give the
// narrower. TypeText shares nothing with circle or interior, so that pair fails.
TEST(TypeUnifyTable, PlainTypesUnionsAndFailures) {
    struct Case {
        int a, b, want;
    } cases[] = {
        {TypePoint, TypePoint, TypePoint},
        {TypeObject, TypeSegment, TypeSegment}, // the larger number: the more special
        {TypeStraight, TypeRay, TypeRay},
        {TypeSegment, TypeSegmentOrDistance, TypeSegment}, // plain of the union
        {TypeDistanceMeasure, TypeSegmentOrDistance, TypeDistanceMeasure},
        {TypeStraight, TypeSegmentOrDistance, TypeSegment}, // one member is of the plain type
        {TypeObject, TypePathOrPoint, TypePathOrPoint},     // both members are
        {TypeCircle, TypeCircleOrInterior, TypeCircle},
        {TypeCircleInterior, TypeCircleOrInterior, TypeCircleInterior},
        {TypeText, TypeCircleOrInterior, kTypeUnifyFailed},
        {TypeCircleOrInterior, TypeCircleOrAnyInterior, TypeCircleOrInterior},
        {TypeCircleOrAnyInterior, TypeCircleOrInterior, TypeCircleOrInterior},
        {TypeSegmentOrDistance, TypeCircleOrInterior, kTypeUnifyFailed},
        {TypeCircleOrInterior, TypeCircleOrInterior, TypeCircleOrInterior},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeUnify(c.a, c.b), c.want)
            << TypeTable[c.a].name << " with " << TypeTable[c.b].name;
    // Symmetric wherever it succeeds.
    for (int a = 1; a < TypeCount; ++a)
        for (int b = 1; b < TypeCount; ++b) {
            // Pairs that unify in this order are tried in the other order and must give the same
            // type. A pair that fails here is skipped, and is compared only if the loops meet it
            // the other way round and it succeeds.
            int ab = TypeUnify(a, b);
            if (ab != kTypeUnifyFailed) {
                EXPECT_EQ(ab, TypeUnify(b, a)) << a << " " << b;
            }
        }
}

// Only the circle and the point on it are selected, without the centre and radius point. The
// circle therefore has nothing to be built from and becomes the single given, while p is the step.
TEST_F(CustomToolTest, APointOnACircleMakesTheCircleACurveGiven) {
    ObjectRecord* o = Free(200, 200);
    ObjectRecord* r = Free(300, 200);
    ObjectRecord* circle = Make(ProdCircleByPoint, {o, r});
    int16_t code = 0;
    ObjectRecord* p = ObjCreate(ProdPointOnPath, nullptr, List({circle}), 0, 1, 0, &code);
    ASSERT_NE(p, nullptr);
    // The centre is (200, 200) and the radius 100, so (200, 100) lies exactly on the circle.
    PointSetPosition(p, 200, 100, 1, nullptr, 0);
    Select({circle, p});
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->toolPairCount, 1);
    int type = tool->toolPairs[0].type;
    // The arguments ask whether a circle satisfies the given's type, not whether that type is a
    // circle. A point on a path may accept more than circles, so the given's type may be wider.
    EXPECT_TRUE(TypeIsA(TypeCircle, type)) << TypeTable[type].name;
}

// A placeholder {n} counts script objects from 1 and is replaced by the label of the object
// matched to it, or by a question mark while there is none. Text that is not a valid placeholder
// is left as it stands.
TEST_F(CustomToolTest, LabelTemplatesExpandPlaceholders) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(200, 100, "B");
    ObjectRecord* c = Named(150, 200, "C");
    Select({a, b, c, Make(ProdSegment, {a, b}), Make(ProdSegment, {b, c})});
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->toolPairCount, 3);
    ToolMatchTable t{};
    ASSERT_TRUE(ToolMatchInit(&t, tool, false, false));
    ObjectRecord* p = Named(10, 10, "P");
    ObjectRecord* q = Named(20, 10, "Q");
    ObjectRecord* r = Named(30, 10, "R");
    // The match table is indexed by the given's toolGiven. Filling the entry by hand stands for
    // the user having picked P, without running a whole application.
    t.entries[ToolGivenAt(tool, 0)->toolGiven].object = p;
    struct Case {
        const char* in;
        const char* out;
    } early[] = {{"Area of {1}{2}", "Area of P?"}};
    // Only the first given is matched so far, so {1} becomes P and {2}, which is in range but has
    // no object, becomes a question mark.
    for (const Case& c : early) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        ToolExpandLabelTemplate(&t, buf, sizeof buf);
        EXPECT_STREQ(buf, c.out);
    }
    // With all three givens matched, the numbers 1 to 3 expand fully. The script has five objects,
    // three points and two segments, so {4} is still a valid number while {6} is not.
    t.entries[ToolGivenAt(tool, 1)->toolGiven].object = q;
    t.entries[ToolGivenAt(tool, 2)->toolGiven].object = r;
    Case cases[] = {
        {"Area of {1}{2}{3}", "Area of PQR"},
        {"{4}", "?"},   // script object 3: the segment, not built yet
        {"{6}", "{6}"}, // beyond the five script objects
        {"{12", "{12"}, // no closing brace
        {"{}", "{}"},   // no digits
        {"{0}", "{0}"},
        {"{99999999999999999999999}", "{99999999999999999999999}"}, // huge: never overflows
        {"x{1}y{2", "xPy{2"},
    };
    for (const Case& c : cases) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        ToolExpandLabelTemplate(&t, buf, sizeof buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // The buffer's size bounds the result.
    char small[6] = "{1}{2";
    // The size passed is 4 although the array holds 6. The text "{1}{2" has five characters, but
    // its result "P{2" has three and a terminator, which just fits in the 4 allowed.
    ToolExpandLabelTemplate(&t, small, 4);
    EXPECT_STREQ(small, "P{2");
    ToolMatchFree(&t, false);
}

TEST_F(CustomToolTest, FindingAGivenByLabelPrefersAShownLabelThenTheEarlier) {
    // The given lives in its tool sketch.
    SketchRecord* tool = SketchCreate(0, nullptr);
    // New objects go into the current sketch, so the tool's sketch is made current just for the
    // given and the fixture's sketch is put back before the candidates are created.
    SketchSetCurrent(tool);
    ObjectRecord* g = Named(0, 0, "K");
    SketchSetCurrent(sketch);
    ObjectRecord* first = Named(10, 10, "K");
    ObjectRecord* second = Named(20, 10, "K");
    Named(30, 10, "L");
    // Neither K has a shown label yet, so they rank equally and the earlier one wins. The point L
    // is passed over.
    EXPECT_EQ(ToolFindByLabel(g, TypePoint), first);
    LabelShow(second, 1, nullptr, 0);
    // Showing the label of the later point lifts it above the earlier one, so rank comes before
    // order.
    EXPECT_EQ(ToolFindByLabel(g, TypePoint), second);
    ObjSetHidden(second, ObjHiddenByUser, 0);
    // Shown label but hidden (2) beats plain shown (1).
    EXPECT_EQ(ToolFindByLabel(g, TypePoint), second);
    // The label K exists, but only on points. The requested type filters the candidates, so no
    // segment is found.
    EXPECT_EQ(ToolFindByLabel(g, TypeSegment), nullptr);
    SketchDestroy(tool);
}

TEST_F(CustomToolTest, AToolAppliedByClicksBuildsItsStepsWithOneRecord) {
    SketchRecord* tool = TriangleTool();
    ASSERT_NE(tool, nullptr);
    int before = ObjectCount(), records = RecordCount();
    ASSERT_TRUE(ToolSelectCustom(tool));
    TwoCornersAndHoverTheThird();
    Click(600, 300);
    // Three clicks in empty space make three new points, and the tool adds the three sides.
    EXPECT_EQ(ObjectCount(), before + 6);
    // The points and the steps share one undo record, so a single Undo takes back the whole
    // application.
    EXPECT_EQ(RecordCount(), records + 1);
    // The source triangle's three sides are still in the sketch, so its three and the three new
    // ones make six. The application mode ends by itself once the last given is clicked.
    EXPECT_EQ(int(Objects(KindStraight).size()), 6);
    EXPECT_FALSE(InteractionState() & ModeToolApplication);
}

// Ended while the last given only hovers: its provisional steps go with it, each before the
// objects it was built on, and the sketch keeps no object whose parent is gone.
TEST_F(CustomToolTest, AnApplicationEndedWhileHoveringTakesItsProvisionalStepsAway) {
    SketchRecord* tool = TriangleTool();
    ASSERT_NE(tool, nullptr);
    const int before = ObjectCount();
    ASSERT_TRUE(ToolSelectCustom(tool));
    TwoCornersAndHoverTheThird();
    ASSERT_TRUE(InteractionState() & ModeToolApplication);
    ModeEnd(ModeToolApplication);
    EXPECT_FALSE(InteractionState() & ModeToolApplication);
    // A complete application would add six objects. The bound is left loose because corners
    // already clicked may stay, while the hovering corner and the provisional sides must not
    // complete the set.
    EXPECT_LT(ObjectCount(), before + 6);
    // Every object still in the sketch is collected first. Parents are then checked by pointer
    // value alone, so a parent that has been freed is reported without being dereferenced.
    std::set<ObjectRecord*> present;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        present.insert(o);
    for (ObjectRecord* o : present) {
        int n = 0;
        ObjectRecord* const* parents = ObjParents(o, &n);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(present.count(parents[i])) << o->kind;
    }
}

// A free function (x^n over the given n), shown as a text.
ObjectRecord* FreeFunction(uint16_t power) {
    // The record starts zeroed and CalcInitExpression gives it a token string. That string is
    // freed and replaced by one of the test's own, so the count and the tokens must be set
    // together.
    auto* r = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    EXPECT_EQ(CalcInitExpression(r, ExprKindYofX), 1);
    MemFree(r->expression.tokens);
    // The tokens stand in written order: variable, power sign, exponent. FreeFunction(2) is x^2
    // and FreeFunction(3) is x^3, each with three tokens.
    const uint16_t body[] = {TokVariable, OpPower, power};
    r->expression.count = 3;
    r->expression.tokens = static_cast<uint16_t*>(MemAlloc(sizeof body, 0));
    std::memcpy(r->expression.tokens, body, sizeof body);
    ObjectSpec spec{ProdIndependent, 0, 0, KindCalc, 1, TypeFunction, 0};
    int16_t code = 0;
    ObjectRecord* f = ObjCreateFull(spec, r, 0, 0, nullptr, &code, 1);
    MemFree(r);
    if (f) ObjUpdate(f, nullptr, 1);
    return f;
}

// Returns a copy of the object's expression, so two results can be compared as plain vectors after
// the engine has changed or released its own tokens.
std::vector<uint16_t> TokensOf(ObjectRecord* o) {
    const ExprTokenString& e = CalcDataOf(o)->expression;
    return std::vector<uint16_t>(e.tokens, e.tokens + e.count);
}

// A tool whose given is a function and whose step is its derivative, applied to another
// function: the derivative is that of the function clicked, exact once the tool is complete.
TEST_F(CustomToolTest, AToolsDerivativeIsOfTheFunctionItIsAppliedTo) {
    ObjectRecord* f = FreeFunction(2);
    ASSERT_NE(f, nullptr);
    SelClear();
    SelAdd(f);
    // The command works on the selection, which is why f is selected alone first. The check on the
    // new object's production confirms that the command made a derivative.
    CommandHandlerTable[50](0x4000);
    ObjectRecord* df = sketch->lastObject;
    ASSERT_EQ(df->production, ProdDerivative);
    Select({f, df});
    SketchRecord* tool = MakeTool("Derivative");
    ASSERT_NE(tool, nullptr);
    ObjectRecord* g = FreeFunction(3);
    ASSERT_NE(g, nullptr);
    ExprTokenString want;
    ExprParentList wantParents;
    // The expected derivative of g is worked out directly, without going through the tool. It is
    // copied into a vector because the token buffer and the parent list are released at once.
    ASSERT_EQ(ExprToEditTokens(&want, &wantParents, g, ExprRuleTable(), nullptr), 0);
    const std::vector<uint16_t> exact(want.tokens, want.tokens + want.count);
    MemFree(want.tokens);
    ExprParentListFree(&wantParents);
    // Guards the test itself: the derivatives of x^3 and x^2 must differ, or a tool that merely
    // kept the derivative of f would pass unnoticed.
    ASSERT_NE(exact, TokensOf(df));

    ASSERT_TRUE(ToolSelectCustom(tool));
    // A function is shown as text, so the middle of its bounds is a point where the click is sure
    // to meet it. The tool has one given, and this one click completes it.
    const int x = (g->bounds.left + g->bounds.right) / 2,
              y = (g->bounds.top + g->bounds.bottom) / 2;
    Move(x, y);
    Click(x, y);
    EXPECT_FALSE(InteractionState() & ModeToolApplication);
    ObjectRecord* made = sketch->lastObject;
    ASSERT_EQ(made->production, ProdDerivative);
    // Both links are checked: the new object must have g as its parent, and its tokens must be
    // those worked out for g.
    EXPECT_EQ(ObjParent(made, 0), g);
    EXPECT_EQ(made->type, TypeDerivative);
    EXPECT_EQ(TokensOf(made), exact);
}

TEST_F(CustomToolTest, AnAssumedOnlyToolCompletesWithoutAClick) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(300, 100, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {ab});
    Select({a, b, ab, m});
    SketchRecord* tool = MakeTool("Mid");
    ASSERT_NE(tool, nullptr);
    // Every given is marked as assumed, so each is looked for by label when the tool is chosen and
    // none is left for the user to click.
    for (int k = 0; k < tool->toolPairCount; ++k)
        ToolSetAssumed(tool->toolPairs[k].object, true);
    // Another sketch whose A and B the tool finds by their labels.
    SketchRecord* other = SketchCreate(0, nullptr);
    // The target must be both current and front before the points are made, so that the points,
    // the label search and the application all use this sketch and not the fixture's.
    SketchSetCurrent(other);
    SketchMakeFront();
    other->visibleRect = {0, 0, 800, 600};
    Named(10, 10, "A");
    Named(90, 10, "B");
    int records = 0;
    // Choosing the tool may return either value. What must not happen is that it succeeds and
    // leaves the application running. The call is the first operand, so it is made in either case.
    EXPECT_FALSE(ToolSelectCustom(tool) && (InteractionState() & ModeToolApplication));
    int count = 0;
    for (ObjectRecord* o = other->firstObject; o; o = o->next)
        ++count;
    // Points A and B plus the segment and midpoint the tool built. Walking the undo records back
    // from the last then finds one, so the application was recorded as a single action.
    EXPECT_EQ(count, 4);
    for (UndoRecord* r = other->undoLast; r; r = UndoRecordPrev(r))
        ++records;
    EXPECT_EQ(records, 1);
    EXPECT_FALSE(InteractionState() & ModeToolApplication);
    // The tool is put down before its sketch goes, and no sketch is current while the other one is
    // destroyed. The fixture's sketch is then made current and front again.
    ToolSelectKind(ToolTranslateArrow);
    SketchSetCurrent(nullptr);
    SketchMakeFront();
    SketchDestroy(other);
    SketchSetCurrent(sketch);
    SketchMakeFront();
}

TEST(ToolLists, GrowthKeepsTheCurrentToolAndDeletionsBeforeItMoveIt) {
    ToolList* list = ToolListCreate(0, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity, 5);
    std::vector<SketchRecord*> made;
    // Five entries fill the starting capacity exactly, so the sixth added further down has to
    // enlarge the list. The list is passed by address because enlarging it may move it.
    for (int i = 0; i < 5; ++i) {
        made.push_back(SketchCreate(0, nullptr));
        ASSERT_EQ(ToolListAddKeepCurrent(&list, made.back(), 0), 1);
    }
    // Current without arming: the reference itself is what is checked.
    SketchRecord* t = nullptr;
    // Getting a tool takes a reference on its entry, which the use count shows, and
    // ToolListRelease gives it back. The two calls must be paired.
    ASSERT_EQ(ToolListGet(list, 3, &t), 0);
    EXPECT_EQ(ToolListUses(list, 3), 1);
    ToolListRelease(list, 3);
    made.push_back(SketchCreate(0, nullptr));
    ASSERT_EQ(ToolListAddKeepCurrent(&list, made.back(), 0), 1);
    EXPECT_EQ(list->capacity, 10);
    EXPECT_EQ(ToolListCount(list), 6);
    // An entry without a sketch stands for a tool that cannot be had. It takes a place in the
    // list, index 6 after the six real tools, but its name reads "(Unavailable)" and getting it
    // fails.
    ToolListItem none{nullptr, 0};
    ASSERT_TRUE(ToolListAdd(&list, &none, 0));
    char name[64];
    EXPECT_FALSE(ToolListName(list, 6, name, sizeof name));
    EXPECT_STREQ(name, "(Unavailable)");
    EXPECT_EQ(ToolListGet(list, 6, &t), kToolUnavailable);
    EXPECT_TRUE(ToolListName(list, 0, name, sizeof name));
    // The first sketch was given no name, so the list supplies "Construction" for it.
    EXPECT_STREQ(name, "Construction");
    SketchSetName(made[1], "Square");
    EXPECT_FALSE(ToolNameIsUnique(list, "Square"));
    EXPECT_TRUE(ToolNameIsUnique(list, "Squares"));
    bool was = true;
    // The list holds six tools and the unavailable entry, and deleting one of the seven leaves the
    // six returned. The flag starts as true, so finding it false proves the call wrote it.
    EXPECT_EQ(ToolDelete(list, 0, &was), 6);
    EXPECT_FALSE(was);
    ToolListDestroy(list);
}

// The current tool follows a list that moves and an entry that moves down; destroying its list
// clears it first.
class CurrentToolTest : public CustomToolTest {};

TEST_F(CurrentToolTest, FollowsGrowthAndDeletionAndIsClearedWithItsList) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(200, 100);
    Select({a, b, Make(ProdSegment, {a, b})});
    ToolList* list = ToolListCreate(1, nullptr);
    for (int i = 0; i < 3; ++i) {
        SketchRecord* tool = MakeTool();
        tools.pop_back(); // the list owns it
        ASSERT_EQ(ToolListAddKeepCurrent(&list, tool, 0), 1);
    }
    // Entry 2 is made current while the list holds three tools. Four more bring it to seven, past
    // the starting capacity of five, so the list grows while one of its tools is in use.
    ASSERT_TRUE(ToolSelectCurrent(list, 2));
    for (int i = 0; i < 4; ++i) {
        SketchRecord* tool = MakeTool();
        tools.pop_back();
        ASSERT_EQ(ToolListAddKeepCurrent(&list, tool, 0), 1);
    }
    ToolList* cl = nullptr;
    int ci = -1;
    ASSERT_TRUE(ToolGetCurrent(&cl, &ci));
    // The current tool must refer to the list at its new address, still by index 2, and the growth
    // must have kept the one reference the current tool holds.
    EXPECT_EQ(cl, list);
    EXPECT_EQ(ci, 2);
    EXPECT_EQ(ToolListUses(list, 2), 1);
    bool was = false;
    // Entry 1 lies before the current one, so the tool in use moves from index 2 to index 1. The
    // flag is false because the deleted tool was not the current one.
    ToolDelete(list, 1, &was);
    EXPECT_FALSE(was);
    ASSERT_TRUE(ToolGetCurrent(&cl, &ci));
    EXPECT_EQ(ci, 1);
    ToolSelectKind(ToolTranslateArrow);
    ToolListDestroy(list);
    EXPECT_FALSE(ToolGetCurrent(&cl, &ci));
}

std::vector<DocumentRecord*>& OpenDocs() {
    static std::vector<DocumentRecord*> docs;
    return docs;
}

TEST_F(CustomToolTest, TheMenuListsThisDocumentOtherDocumentsAndTheFolder) {
    // The engine's test program has no shell documents: two stand in for the open ones.
    struct : ShellStandIn {
        void ForEachDocument(void (*fn)(DocumentRecord*, void*), void* data) override {
            for (DocumentRecord* d : OpenDocs())
                fn(d, data);
        }
        void DocumentTitle(DocumentRecord* d, char* buffer, int size) override {
            // The two titles differ in the case of their extension. The menu is expected to show
            // "Second" for "Second.KRV", so the ending is cut whichever way it is written.
            std::snprintf(buffer, size_t(size), "%s",
                          d == OpenDocs()[0] ? "first.krv" : "Second.KRV");
        }
    } shell;
    DocumentRecord* first = nullptr;
    DocumentRecord* second = nullptr;
    ASSERT_EQ(DocCreate(&first, nullptr), 0);
    ASSERT_EQ(DocCreate(&second, nullptr), 0);
    OpenDocs() = {first, second};
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(200, 100);
    Select({a, b, Make(ProdSegment, {a, b})});
    SketchRecord* t1 = MakeTool("One");
    SketchRecord* t2 = MakeTool("Two");
    // The documents take over both tools below and are freed at the end, so the fixture's list
    // must let go of them.
    tools.clear();
    ASSERT_EQ(DocAttach(first, t1, DocArrayTools, nullptr), 0);
    ASSERT_EQ(DocAttach(second, t2, DocArrayTools, nullptr), 0);
    DocumentRecord* savedFront = FrontDoc;
    // The front document decides which tools come under This Document and where a copied tool
    // goes. The earlier value is put back before these documents are freed.
    FrontDoc = first;

    ToolMenu menu;
    ToolMenuBuild(&menu, ToolMenuChooseMode);
    // The whole menu is flattened into one string of kind, text and an off mark for each entry, so
    // a single comparison checks order, headings and disabled entries. Kinds 3 and 4 open and
    // close the second document's group.
    std::string shape;
    for (const PortMenuEntry& e : menu.entries)
        shape += std::to_string(e.kind) + ":" + e.text + (e.enabled ? "" : "(off)") + "|";
    EXPECT_EQ(shape, "0:Create New Tool...|0:Tool Options...|0:Show Script View|1:(off)|"
                     "2:-- This Document --(off)|0:One|1:(off)|2:-- Other Documents --(off)|"
                     "3:Second|0:Two|4:|");
    // Copy mode: no commands, the other document's tool; choosing it copies into the front.
    ToolMenuBuild(&menu, ToolMenuCopyMode);
    // Command numbers are given out when the menu is built, so the number is found by the entry's
    // text. It stays -1, and fails the next check, if the entry is missing.
    int copyCommand = -1;
    for (const PortMenuEntry& e : menu.entries)
        if (e.kind == PortMenuCommand && std::strcmp(e.text, "Two") == 0) copyCommand = e.command;
    ASSERT_GT(copyCommand, 0);
    EXPECT_TRUE(ToolMenuChoose(&menu, copyCommand));
    // The front document keeps its own tool at index 0 and receives the copy at index 1. The copy
    // has the same name and script length and carries the flag for a new tool.
    ASSERT_EQ(ToolListCount(DocToolList(first)), 2);
    SketchRecord* copy = ToolListAt(DocToolList(first), 1);
    EXPECT_STREQ(copy->name, "Two");
    EXPECT_EQ(ToolScriptCount(copy), ToolScriptCount(t2));
    EXPECT_TRUE(ToolListTestFlags(DocToolList(first), 1, ToolFlagNew));
    ToolMenuFree(&menu);

    FrontDoc = savedFront;
    OpenDocs().clear();
    DocFree(first);
    DocFree(second);
}

// Script View reads a real tool's steps in words: a segment, its midpoint, a circle and an
// intersection, each after its step number, hidden helpers marked.
TEST_F(CustomToolTest, ScriptViewStepsReadAsTheirConstructions) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(300, 100, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {ab});
    ObjectRecord* c = Make(ProdCircleByPoint, {m, b});
    ObjectRecord* line = Make(ProdPerpendicular, {m, ab});
    ObjectRecord* top = Make(ProdIntersectStraightCurve1, {line, c});
    ObjSetHidden(line, ObjHiddenByUser, 0);
    Select({a, b, ab, m, c, line, top});
    SketchRecord* tool = MakeTool("Steps");
    ASSERT_NE(tool, nullptr);
    std::vector<std::string> steps;
    // Line numbers count from 1, and the steps run from just after the header to the last line.
    // Inside the loop the name line is this number and hides the perpendicular declared above.
    for (int line = ScriptHeaderLines() + 1; line <= ScriptLineCount(); ++line) {
        int kind, state;
        ObjectRecord* object = nullptr;
        MfsNode* tree = ScriptLineText(line, &kind, &state, &object);
        MfsWriteOptions options{};
        options.flags = MfsWritePlain | MfsWriteChoiceSelection;
        // The first call has no buffer and only measures; the second writes into a string of that
        // length. A result of zero or less gives an empty text, which then fails the comparison
        // below.
        const int n = MfsWrite(tree, nullptr, &options);
        std::string text(size_t(n > 0 ? n : 0), '\0');
        if (n > 0) MfsWrite(tree, text.data(), &options);
        MfsNodeFree(tree);
        steps.push_back(text);
    }
    // Seven objects were selected and two are givens, which leaves five steps. The perpendicular
    // was hidden in the source and must still be listed, with its mark.
    ASSERT_EQ(steps.size(), 5u);
    const std::vector<std::string> want = {
        "1. Let AB = Segment from Point A to Point B",
        "2. Let A = Midpoint of Segment AB",
        "3. Let Circle AB = Circle centered at Midpoint A passing through Point B",
        "4. Let j = Perpendicular to Segment AB through Midpoint A (hidden)",
        "5. Let B = Intersection of Perpendicular Line j and Circle AB",
    };
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(steps[i], want[i]) << i;
}

TEST_F(CustomToolTest, ScriptViewLinesAndStatesFollowTheSelection) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(300, 100, "B");
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    Select({a, b, ab});
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(ScriptShownTool(nullptr), tool);
    EXPECT_EQ(ScriptHeaderLines(), 2 + 3);
    EXPECT_EQ(ScriptLineCount(), 6);
    int kind, state;
    ObjectRecord* object = nullptr;
    // Line 4 is the solid rule before "Steps:", line 6 the segment.
    MfsNode* tree = ScriptLineText(4, &kind, &state, &object);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(kind, ScriptLineSolid);
    MfsNodeFree(ScriptLineText(6, &kind, &state, &object));
    EXPECT_EQ(object, ToolScriptObject(tool, 2));
    // The selection matches the givens in order.
    char prompt[256];
    bool canStep = false;
    Select({});
    ScriptRefresh();
    ScriptPromptText(&canStep, prompt, sizeof prompt);
    EXPECT_NE(std::string(prompt).find("first select"), std::string::npos) << prompt;
    Select({a});
    ScriptRefresh();
    ScriptPromptText(&canStep, prompt, sizeof prompt);
    EXPECT_NE(std::string(prompt).find("next select"), std::string::npos) << prompt;
    MfsNodeFree(ScriptLineText(2, &kind, &state, &object));
    EXPECT_EQ(state, ScriptDone);
    Select({a, b});
    ScriptRefresh();
    ScriptPromptText(&canStep, prompt, sizeof prompt);
    EXPECT_TRUE(canStep);
    EXPECT_STREQ(prompt, "");
    MfsNodeFree(ScriptLineText(6, &kind, &state, &object));
    EXPECT_EQ(state, ScriptCurrent);
    // The segment is one object more than the tool has givens, so the selection no longer matches.
    // The prompt starts over with the first given.
    Select({a, b, ab});
    ScriptRefresh();
    EXPECT_EQ(ScriptSelectedLine(), -1);
    ScriptPromptText(&canStep, prompt, sizeof prompt);
    EXPECT_NE(std::string(prompt).find("first select"), std::string::npos);

    // An assumed given and an ordinary one: five header lines more than givens.
    ToolSetAssumed(ToolGivenAt(tool, 1), true);
    // The tool's own sketch is current only while its lines are recounted. The fixture's sketch is
    // restored before anything else is read.
    SketchSetCurrent(tool);
    ScriptRecountLines(nullptr, false);
    SketchSetCurrent(sketch);
    EXPECT_EQ(ScriptHeaderLines(), 2 + 5);
    MfsNodeFree(ScriptLineText(5, &kind, &state, &object));
    EXPECT_EQ(object, ToolGivenAt(tool, 1));
}

TEST_F(CustomToolTest, StepByStepAppliesOneStepPerCommandAndDeleteNoChangesNothing) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(300, 100, "B");
    ObjectRecord* c = Named(200, 300, "C");
    Select({a, b, c, Make(ProdSegment, {a, b}), Make(ProdSegment, {b, c})});
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    ObjectRecord* p = Free(500, 100);
    ObjectRecord* q = Free(700, 100);
    ObjectRecord* r = Free(600, 300);
    Select({p, q, r});
    int before = ObjectCount();
    // An argument of 0 makes one step and 1 makes the rest. The tool has two steps, so after this
    // call the first is done, the second is current and stepping goes on.
    ScriptStepCommand(0);
    ASSERT_TRUE(ScriptIsStepping());
    EXPECT_EQ(ObjectCount(), before + 1);
    int kind, state;
    ObjectRecord* object = nullptr;
    MfsNodeFree(ScriptLineText(ScriptHeaderLines() + 1, &kind, &state, &object));
    EXPECT_EQ(state, ScriptDone);
    MfsNodeFree(ScriptLineText(ScriptHeaderLines() + 2, &kind, &state, &object));
    EXPECT_EQ(state, ScriptCurrent);
    // Delete while stepping, answered no: nothing changes.
    PortQueueAnswer(false);
    EXPECT_FALSE(ScriptStepWarnDelete());
    EXPECT_TRUE(ScriptIsStepping());
    EXPECT_EQ(ObjectCount(), before + 1);
    // The rest with All Steps.
    ScriptStepCommand(1);
    // The clock is moved just past the 300 ms for which the last step is shown. Stepping finishes
    // only in the idle pass that follows.
    FakeNow() += 301;
    IdleTasksRun();
    EXPECT_FALSE(ScriptIsStepping());
    EXPECT_EQ(ObjectCount(), before + 2);
    // The steps made are ordinary objects of the sketch: a click finds them.
    uint8_t hit = 0;
    // The point (600, 100) is midway between p at (500, 100) and q at (700, 100), so it lies on
    // the first segment made and well away from both ends.
    ObjectRecord* found = PointerHitTest({600, 100}, nullptr, false, &hit);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, KindStraight);
    // Finishing selects the steps made.
    EXPECT_EQ(SelCount(), 2);
    EXPECT_TRUE(ObjIsSelected(sketch->lastObject));
    EXPECT_TRUE(ObjIsSelected(sketch->lastObject->prev));
}

TEST_F(CustomToolTest, EditingAToolFolderToolWarnsOnceAndADocumentsToolMarksItChanged) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(200, 100);
    Select({a, b, Make(ProdSegment, {a, b})});
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    // Building the tool has already shown it. Script View is emptied first so that the tool is
    // shown afresh with the owner this test chooses, here none.
    ScriptShow(nullptr, nullptr);
    ScriptShow(tool, nullptr); // no document: a tool-folder tool
    // Discards the prompts recorded so far, so that only those caused by the two notifications are
    // counted.
    PortTakeRecordedPrompts();
    ScriptNotifyToolChanged();
    ScriptNotifyToolChanged();
    auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, AlertToolFolderUnsaved);
    // A document's tool: the document is modified and the tool flagged changed, no alert.
    DocumentRecord* doc = nullptr;
    ASSERT_EQ(DocCreate(&doc, nullptr), 0);
    ASSERT_EQ(DocAttach(doc, tool, DocArrayTools, nullptr), 0);
    tools.clear();
    ScriptShow(nullptr, nullptr);
    ScriptShow(tool, doc);
    ScriptNotifyToolChanged();
    EXPECT_TRUE(PortTakeRecordedPrompts().empty());
    EXPECT_TRUE(doc->modified);
    EXPECT_TRUE(ToolListTestFlags(DocToolList(doc), 0, ToolFlagChanged));
    // The default comment is stored as none.
    ScriptStoreComment(tool);
    EXPECT_EQ(tool->toolComment, nullptr);
    // Script View lets go of the tool before the document that holds it is freed.
    ScriptShow(nullptr, nullptr);
    DocFree(doc);
}

TEST_F(CustomToolTest, AllStepsOfALongToolRedrawEachStepToAHundredThenInGrowingBatches) {
    // Two given points and 150 steps: segments from A to ever nearer midpoints.
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(700, 500);
    std::vector<ObjectRecord*> all{a, b};
    ObjectRecord* end = b;
    // Each round adds a segment from A and its midpoint, which is the far end of the next segment.
    // The first midpoint is (400, 300), the second (250, 200). 75 rounds give 150 steps, and the
    // two points make 152 script objects.
    for (int i = 0; i < 75; ++i) {
        ObjectRecord* s = Make(ProdSegment, {a, end});
        end = Make(ProdMidpoint, {s});
        all.push_back(s);
        all.push_back(end);
    }
    SelClear();
    for (ObjectRecord* o : all)
        SelAdd(o);
    SketchRecord* tool = MakeTool("Chain");
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(ToolScriptCount(tool), 152);
    ObjectRecord* p = Free(50, 50);
    ObjectRecord* q = Free(400, 300);
    Select({p, q});
    int before = ObjectCount();
    ScriptStepCommand(1);
    // The last step shows for 300 ms before stepping finishes.
    EXPECT_TRUE(ScriptIsStepping());
    FakeNow() += 301;
    IdleTasksRun();
    EXPECT_FALSE(ScriptIsStepping());
    EXPECT_EQ(ObjectCount(), before + 150);
    // 99 single redraws, then batches of 1, 2, ... 9 and the last 6 steps.
    EXPECT_EQ(ScriptStepRedraws(), 99 + 10);
}

// What an application built: each object's production and type, and where points lie.
std::vector<std::string> Built(SketchRecord* s) {
    // Each object becomes one row of text, in sketch order. A point's position is cut to whole
    // units, so tiny differences in the fraction after a round trip do not matter unless they
    // cross a whole number.
    std::vector<std::string> out;
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        std::string row = std::to_string(o->production) + "/" + std::to_string(o->type);
        if (o->kind == KindPoint) {
            GeomPoint p = PointPosition(o);
            row += "@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
        }
        out.push_back(row);
    }
    return out;
}

TEST_F(CustomToolTest, AToolSavedAndReadBackBuildsTheSameObjects) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(300, 100, "B");
    ObjectRecord* c = Named(200, 300, "C");
    ObjectRecord* ab = Make(ProdSegment, {a, b});
    Select({a, b, c, ab, Make(ProdSegment, {b, c}), Make(ProdMidpoint, {ab})});
    SketchRecord* tool = MakeTool("Kite");
    ASSERT_NE(tool, nullptr);
    tools.clear();
    DocumentRecord *doc = nullptr, *back = nullptr;
    SketchRecord* read = SavedAndRead(tool, &doc, &back);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->name, "Kite");
    EXPECT_EQ(read->toolPairCount, tool->toolPairCount);
    // Applies a tool in a fresh sketch with the same three clicks, so that two runs can be
    // compared row by row. The rows are taken before the sketch is destroyed.
    auto apply = [&](SketchRecord* t) {
        SketchRecord* target = SketchCreate(0, nullptr);
        SketchSetCurrent(target);
        SketchMakeFront();
        target->visibleRect = {0, 0, 800, 600};
        EXPECT_TRUE(ToolSelectCustom(t));
        for (auto [x, y] : {std::pair{500, 100}, {700, 120}, {600, 300}}) {
            Move(x, y);
            Click(x, y);
        }
        std::vector<std::string> built = Built(target);
        ToolSelectKind(ToolTranslateArrow);
        SketchSetCurrent(nullptr);
        SketchMakeFront();
        SketchDestroy(target);
        return built;
    };
    std::vector<std::string> first = apply(tool);
    std::vector<std::string> second = apply(read);
    // Each run ends with no sketch current, so the fixture's sketch has to be restored here.
    SketchSetCurrent(sketch);
    SketchMakeFront();
    EXPECT_EQ(first.size(), 6u); // three points, two segments and the midpoint
    EXPECT_EQ(first, second);
    DocFree(back);
    DocFree(doc);
}

// A made tool is the tool its file gives back: each step has the type of the tree its
// production gives (a required type may be a union, which is no object's type), and the givens
// exist.
TEST_F(CustomToolTest, AToolsTypesAndExistenceAreTheSameAfterSavingAndReading) {
    ObjectRecord* a = Named(100, 100, "A");
    ObjectRecord* b = Named(300, 100, "B");
    ObjectRecord* c = Named(200, 300, "C");
    ObjectRecord* triangle = Make(ProdPolygon, {a, b, c});
    // A quarter turn about A: sine, cosine, angle and its unit (radians, 0).
    const double turn[4] = {1, 0, 1.5707963267948966, 0};
    // The list is created with room for the four values of the turn and filled by a plain copy, so
    // the order in the array is the order the production reads.
    PtrList params = 0;
    ASSERT_EQ(PtrListNew(4, 4, &params), 1);
    std::memcpy(PtrListItems(params), turn, sizeof turn);
    int16_t code = -1;
    ObjectRecord* turned =
        ObjCreate(ProdRotateFixed, nullptr, List({triangle, a}), params, 1, 0, &code);
    ASSERT_NE(turned, nullptr);
    // The image is updated before it is selected, so the tool is built from a triangle already
    // worked out.
    ObjUpdate(turned, nullptr, 1);
    Select({a, b, c, triangle, turned});
    SketchRecord* tool = MakeTool("Turned");
    ASSERT_NE(tool, nullptr);
    tools.clear();
    struct Step {
        int production, type, exists;
        bool operator==(const Step&) const = default;
    };
    auto steps = [](SketchRecord* t) {
        std::vector<Step> out;
        for (int i = 0; i < ToolScriptCount(t); ++i) {
            ObjectRecord* o = ToolScriptObject(t, i);
            out.push_back({o->production, o->type, o->exists});
        }
        return out;
    };
    const std::vector<Step> made = steps(tool);
    // Three points, the polygon and its turned image. Both polygons must carry the exact type,
    // triangle, and no step may have a union type.
    ASSERT_EQ(made.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(made[size_t(i)], (Step{ProdIndependent, TypePoint, 1})) << i;
    EXPECT_EQ(made[3].type, TypeTriangle);
    EXPECT_EQ(made[4].type, TypeTriangle);
    for (const Step& s : made)
        EXPECT_FALSE(TypeIsUnion(s.type));
    DocumentRecord *doc = nullptr, *back = nullptr;
    SketchRecord* read = SavedAndRead(tool, &doc, &back);
    ASSERT_NE(read, nullptr);
    // Steps are compared by production, type and existence together, in script order, so a change
    // in any one after reading fails the test.
    EXPECT_EQ(steps(read), made);
    ASSERT_EQ(read->toolPairCount, tool->toolPairCount);
    for (int k = 0; k < tool->toolPairCount; ++k)
        EXPECT_EQ(read->toolPairs[k].type, tool->toolPairs[k].type) << k;
    DocFree(back);
    DocFree(doc);
}

TEST_F(CustomToolTest, TheToolFolderOffersDocumentsAndLinksToThemOnly) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("KRV_TEST_OUTPUT");
    fs::path root = fs::path(base ? base : "/tmp") / "tool_folder_scan";
    fs::remove_all(root);
    // The subfolder has a document's ending on purpose. It must not be offered, which shows that
    // the name alone is not enough.
    fs::create_directories(root / "Tool Folder" / "sub.krv");
    fs::create_directories(root / "elsewhere");
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(200, 100);
    Select({a, b, Make(ProdSegment, {a, b})});
    // Builds a tool from the current selection and saves it in a file of its own. The document
    // takes the tool over and is freed, so it comes off the fixture's list. A failed assertion
    // inside leaves only this helper, not the test.
    auto save = [&](const fs::path& path, const char* name) {
        SketchRecord* tool = MakeTool(name);
        tools.pop_back();
        DocumentRecord* doc = nullptr;
        ASSERT_EQ(DocCreate(&doc, nullptr), 0);
        ASSERT_EQ(DocAttach(doc, tool, DocArrayTools, nullptr), 0);
        ASSERT_EQ(DocSaveFile(path.string().c_str(), doc, 0), 0);
        DocFree(doc);
    };
    save(root / "Tool Folder" / "Squares.krv", "Square");
    save(root / "elsewhere" / "circle tools.krv", "Circle");
    // The link's name differs from that of its target. The folder must list it as "Circles" while
    // the tool inside is still "Circle".
    fs::create_symlink(root / "elsewhere" / "circle tools.krv",
                       root / "Tool Folder" / "Circles.krv");
    std::FILE* text = std::fopen((root / "Tool Folder" / "notes.txt").string().c_str(), "w");
    std::fputs("not a document", text);
    std::fclose(text);
    char saved[1024];
    // The folder setting is remembered before it is changed and put back at the end, so later
    // tests see the old value.
    PortGetToolFolder(saved);
    PortSetToolFolder((root / "Tool Folder").string().c_str());
    PortScanToolFolder();
    // One entry per idle pass.
    for (int pass = 0; pass < 10; ++pass)
        IdleTasksRun();
    // The folder holds four entries. The text file and the subfolder are left out; the document
    // and the link remain, in order of name.
    ASSERT_EQ(ToolFolderCount(), 2);
    EXPECT_STREQ(ToolFolderName(0), "Circles");
    EXPECT_STREQ(ToolFolderName(1), "Squares");
    EXPECT_STREQ(ToolListAt(ToolFolderList(0), 0)->name, "Circle");
    // The list of a folder document has no owning document, unlike the lists of open documents.
    EXPECT_EQ(ToolListOwner(ToolFolderList(1)), nullptr);
    // The menu ends with the folder's section.
    ToolMenu menu;
    ToolMenuBuild(&menu, ToolMenuChooseMode);
    std::string shape;
    for (const PortMenuEntry& e : menu.entries)
        shape += std::string(e.text) + "|";
    // Each entry's text is followed by a bar, so two bars in a row mark an entry with empty text,
    // here the one that closes each document's group.
    EXPECT_NE(shape.find("-- Tool Folder --|Circles|Circle||Squares|Square||"), std::string::npos)
        << shape;
    ToolFolderFree();
    EXPECT_EQ(ToolFolderCount(), 0);
    PortSetToolFolder(saved);
    fs::remove_all(root);
}

} // namespace
} // namespace pointertest
