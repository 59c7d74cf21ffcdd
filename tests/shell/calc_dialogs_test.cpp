// The Calculator, Plot Points and New Parameter dialogs on real widgets and through the
// unattended queue, over a sketch of the program's own start-up.
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/plot_points_command.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/objects/calc.h"
#include "engine/objects/calc_editor.h"
#include "engine/objects/measure.h"
#include "engine/objects/object_text.h"
#include "engine/objects/point.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/dialogs/calculator_dialog.h"
#include "shell/dialogs/new_parameter_dialog.h"
#include "shell/dialogs/plot_points_dialog.h"
#include "shell/dialogs/popup_controls.h"
#include "shell/dialogs/smart_edit.h"
#include "tests/mfs/mfs_test_util.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/test_objects.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <QWidgetAction>
#include <QtTest/QTest>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using Tokens = std::vector<uint16_t>;

// Token references are indexes into the values list: TokReference + 0 means its first entry. Tests
// that call Begin share this list with the editor, while tests that run a command through
// CommandHandlerTable leave it alone.
struct CalcDialogs : shelltest::SketchFrameTest {
    ExprParentList values;
    ObjectRecord* end = nullptr; // the segment's moving end

    // The editor was given the address of the values list, so it is ended before the list is
    // freed, and the sketch goes last.
    void TearDown() override {
        CalcEditorEnd(nullptr);
        ExprParentListFree(&values);
        SketchFrameTest::TearDown();
    }

    // A segment of 300 by 400 pixels and its length. Dialogs that really show flush the sketch
    // to its view, which has no painter for value texts yet: there the length is hidden.
    ObjectRecord* HiddenLength() {
        ObjectRecord* length = Length();
        length->hidden = 1;
        return length;
    }
    // The ends are 300 apart across and 400 down, so the segment is 500 pixels long. The second
    // end is kept in a field so that a test can move it: at (100, 700) the length becomes 600.
    ObjectRecord* Length() {
        end = Point(400, 500);
        ObjectRecord* ab = Make(ProdSegment, {Point(100, 100), end});
        return Make(ProdMeasureLength, {ab});
    }
    // The token string here lasts only for the call; what the editor holds afterwards is read back
    // through Buffer. A failed assertion leaves this helper alone, and the calling test carries
    // on.
    void Begin(int kind, const Tokens& tokens = {}) {
        ExprTokenString s;
        s.kind = kind;
        s.count = int(tokens.size());
        s.tokens = const_cast<uint16_t*>(tokens.data());
        ASSERT_EQ(CalcEditorBegin(&s, &values, "f", nullptr), 1);
    }
    // Copies the editor's tokens through its global functions, so it works without a dialog at
    // hand, also after the Calculator has closed.
    static Tokens Buffer() {
        Tokens t;
        for (int i = 0; i < CalcTokenCount(); ++i)
            t.push_back(CalcTokenAt(i));
        return t;
    }
    static std::string ResultText(CCalcDialog* d) {
        return d->ResultDisplay()->Text() ? Plain(d->ResultDisplay()->Text()) : "<none>";
    }
    // Counts by production, which tells plotted points from other points; CountCalc below counts
    // by kind instead.
    int CountOf(int production) {
        int n = 0;
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            if (o->production == production) ++n;
        return n;
    }
};

// Types into a field as a user does (a text set by code is not the user's).
void TypeInto(QLineEdit* field, const char* text) {
    // With the old text selected, the first key typed replaces it, so a field that starts with a
    // default value ends up holding just the new text.
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Chooses the menu entry whose item text (plain) is the given one, once the menu is open.
void ChooseInOpenMenu(const std::string& plain, bool* found) {
    // Must be called before RunPopup, which keeps control while the menu is open; the timer fires
    // inside the menu's own event loop. The text is captured by copy because the caller's string
    // may be a temporary, while the flag must outlive the timer.
    QTimer::singleShot(50, [plain, found] {
        auto* menu = qobject_cast<CMfsMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            // The action carries an item number, not the text to compare, so the text tree is
            // looked up from that number and flattened. A matching but disabled entry is passed
            // over, and the flag stays false.
            MfsNode* t = CalcMenuItemText(a->data().toInt());
            if (t && Plain(t) == plain && a->isEnabled()) {
                *found = true;
                a->trigger();
                break;
            }
        }
        // Triggering an action from code doesn't close a menu, so it is closed here. That also
        // lets the caller go on when no entry matched, and the test then fails on its flag instead
        // of hanging.
        menu->close();
    });
}

TEST_F(CalcDialogs, CalculatorOnRealWidgets) {
    ObjectRecord* length = HiddenLength();
    // The length is entered into the values before the editor starts, which makes it reference 0
    // in the tokens expected at the end.
    ASSERT_GE(ExprParentListIndex(&values, length), 0);
    Begin(ExprKindCalculation);
    PortSetUnattended(false);
    bool hintFirst = false, emptyEnterKeptOpen = false, okDisabledAfterTimes = false,
         closeKeyOffAfterTwo = false, menuChosen = false, equationHidden = false;
    std::string result;
    // PortRunCalculator blocks in the dialog's event loop, so the steps are queued beforehand and
    // run inside it. They must finish by closing the dialog, or the call would not return. An
    // ASSERT in here leaves only the lambda, which is why the findings go into locals that are
    // checked afterwards.
    QTimer::singleShot(0, [&] {
        CCalcDialog* d = CCalcDialog::Open();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "New Calculation");
        // A plain calculation has no variable, so neither the equation menu nor the variable key
        // is offered; the function test below expects both to be visible.
        equationHidden =
            !d->PopupButton(kCalcEquation)->isVisible() && !d->Key(kCalcKeyVariable)->isVisible();
        hintFirst = d->Hint()->isVisible() && d->Hint()->text().contains("Create an expression");
        // Enter with OK disabled: the dialog stays.
        QTest::keyClick(d->TokenLine(), Qt::Key_Return);
        emptyEnterKeptOpen = d->isVisible();
        QTest::mouseClick(d->Key(kCalcKey0 + 2), Qt::LeftButton);
        // After a lone 2 no parenthesis is open, so there is nothing for the closing key to close.
        closeKeyOffAfterTwo = !d->Key(kCalcKeyClose)->isEnabled();
        QTest::keyClicks(d->TokenLine(), "*");
        // "2*" lacks its right operand, so OK is off until the menu supplies the length.
        okDisabledAfterTimes = !d->OkButton()->isEnabled();
        // The values menu offers the length; choosing it inserts its reference.
        ChooseInOpenMenu(Plain(MfsObjectDescription(length)), &menuChosen);
        d->RunPopup(kCalcValues);
        result = ResultText(d);
        // For a person to look at.
        if (const char* dir = std::getenv("KRV_TEST_OUTPUT")) {
            QDir().mkpath(dir);
            d->grab().save(QString(dir) + "/calculator.png");
        }
        // The same key that did nothing on the empty expression now accepts the dialog, because 2
        // times the length is complete.
        QTest::keyClick(d->TokenLine(), Qt::Key_Return);
    });
    EXPECT_TRUE(PortRunCalculator(31, 35));
    EXPECT_TRUE(hintFirst);
    EXPECT_TRUE(emptyEnterKeptOpen);
    EXPECT_TRUE(closeKeyOffAfterTwo);
    EXPECT_TRUE(okDisabledAfterTimes);
    EXPECT_TRUE(menuChosen);
    EXPECT_TRUE(equationHidden);
    // A digit is stored as a token of its own value, so the 2 key leaves the token 2.
    EXPECT_EQ(Buffer(), (Tokens{2, OpTimes, TokReference + 0}));
    char value[32];
    // The expected text is worked out from the measure's own value, so the test does not depend on
    // the unit or scale in force.
    std::snprintf(value, sizeof value, "%.2f", 2 * MeasureDataOf(length)->value);
    EXPECT_NE(result.find(value), std::string::npos) << result;
}

TEST_F(CalcDialogs, CalculatorKeysNamesAndTheSelectAllShortcut) {
    Begin(ExprKindYofX);
    PortSetUnattended(false);
    Tokens afterNames, afterSelectAll;
    int selStart = -1, selEnd = -1;
    bool variableShown = false, thetaAfterForm = false, formChosen = false;
    QTimer::singleShot(0, [&] {
        CCalcDialog* d = CCalcDialog::Open();
        variableShown =
            d->Key(kCalcKeyVariable)->isVisible() && d->PopupButton(kCalcEquation)->isVisible();
        QTest::keyClicks(d->TokenLine(), "sqx");
        // Three letters make three tokens: "sq" is enough to name the square root, x becomes the
        // variable, and the closing parenthesis is added without being typed.
        afterNames = Buffer();
        QTest::keyClick(d->TokenLine(), Qt::Key_A, Qt::ControlModifier);
        // The selection is counted in tokens, not in characters of the displayed text, so
        // selecting everything gives 0 to 3.
        CalcGetSelection(&selStart, &selEnd);
        QTest::keyClick(d->TokenLine(), Qt::Key_Backspace);
        afterSelectAll = Buffer();
        char form[64];
        PortLoadListString(14, 53, form);
        // The menu entry is compared as plain text, so the loaded string is parsed into a tree and
        // flattened in the same way before it is searched for.
        TreeHolder wanted(Parse(form));
        ChooseInOpenMenu(Plain(wanted.tree), &formChosen);
        d->RunPopup(kCalcEquation);
        // Choosing the polar form changes the face of the variable key from x to theta.
        thetaAfterForm = d->Key(kCalcKeyVariable)->text() == QString(QChar(0x3B8));
        QTest::keyClick(d->TokenLine(), Qt::Key_Escape);
    });
    EXPECT_FALSE(PortRunCalculator(33, 36));
    EXPECT_TRUE(variableShown);
    EXPECT_EQ(afterNames, (Tokens{TokFunction + FnSqrt, TokVariable, TokClose}));
    EXPECT_EQ(selStart, 0);
    EXPECT_EQ(selEnd, 3);
    EXPECT_TRUE(afterSelectAll.empty());
    EXPECT_TRUE(formChosen);
    EXPECT_TRUE(thetaAfterForm);
    // Escape makes the run return false, yet the editor keeps the form chosen in the menu:
    // cancelling the dialog does not put the mode back.
    EXPECT_EQ(CalcGetMode(), ExprKindRofTheta);
}

TEST_F(CalcDialogs, CalculationFollowsTheSketchWhileOpen) {
    ObjectRecord* length = HiddenLength();
    ExprParentListIndex(&values, length);
    // The editor starts with a complete expression, so a result is already shown when the dialog
    // opens and can be compared with the later one.
    Begin(ExprKindCalculation, {2, OpTimes, TokReference + 0});
    PortSetUnattended(false);
    std::string before, after;
    QTimer::singleShot(0, [&] {
        CCalcDialog* d = CCalcDialog::Open();
        before = ResultText(d);
        // The segment's end moves: the length and the shown value follow.
        PointSetPosition(end, 100, 700, 1, nullptr, 0);
        SketchRecomputeAll(0);
        // The test never tells the dialog to refresh. The wait keeps the event loop running for a
        // little over a second, in which the dialog has to pick up the new value by itself.
        QTest::qWait(1100);
        after = ResultText(d);
        d->reject();
    });
    EXPECT_FALSE(PortRunCalculator(31, 35));
    EXPECT_NE(before, after);
    char value[32];
    // The measure is read after the run, so this is twice the new length: the segment went from
    // 500 to 600 pixels.
    std::snprintf(value, sizeof value, "%.2f", 2 * MeasureDataOf(length)->value);
    EXPECT_NE(after.find(value), std::string::npos) << after;
}

// The result line keeps its size while the expression grows and when a unit is chosen.
TEST_F(CalcDialogs, TheResultLineKeepsItsFontAfterUnits) {
    ObjectRecord* length = HiddenLength();
    ExprParentListIndex(&values, length);
    Begin(ExprKindCalculation);
    PortSetUnattended(false);
    std::vector<std::pair<std::string, int>> seen;
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        CCalcDialog* d = CCalcDialog::Open();
        // repaint draws at once, whereas update would only schedule it, so the fit level read next
        // belongs to the text just shown and not to an earlier one.
        auto look = [&] {
            d->ResultDisplay()->repaint();
            seen.push_back({ResultText(d), d->ResultDisplay()->FitLevel()});
        };
        QTest::mouseClick(d->Key(kCalcKey0 + 2), Qt::LeftButton);
        // Two keys past plus is the times key, as the text 2*m AB shows.
        QTest::mouseClick(d->Key(kCalcKeyPlus + 2), Qt::LeftButton);
        // The reference token is handed straight to the dialog's pick handler, so no mouse click
        // in the sketch is needed here.
        d->OnSketchPick(TokReference + 0);
        look();
        QTest::keyClicks(d->TokenLine(), "+sin30");
        look();
        ChooseInOpenMenu("degrees", &chosen);
        // The unit goes to the number just typed inside the sine, which turns sin(30) into
        // sin(30deg).
        d->RunPopup(kCalcUnits);
        look();
        if (const char* dir = std::getenv("KRV_TEST_OUTPUT")) {
            QDir().mkpath(dir);
            d->grab().save(QString(dir) + "/calculator_units.png");
        }
        d->reject();
    });
    EXPECT_FALSE(PortRunCalculator(31, 35));
    EXPECT_TRUE(chosen);
    // 2*m AB, then + sin(30), then the unit: each fits at the full size.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[2].first.find("sin(30deg)"), std::string::npos) << seen[2].first;
    // Level 0 is the full size, so any other value means the line was shrunk to fit.
    for (const auto& [text, level] : seen)
        EXPECT_EQ(level, 0) << text;
}

TEST_F(CalcDialogs, CalculatorThroughTheQueue) {
    // OK with a complete expression.
    Begin(ExprKindCalculation);
    // The first member of an answer says whether the dialog is accepted, and the callback works on
    // the dialog before that is applied. The dialog arrives as a void pointer, so it is cast to
    // QDialog first and then down to its own class; skipping the middle step could give a wrong
    // address.
    PortQueueDialogAnswer({true, "", [](void* dialog) {
                               auto* d = static_cast<CCalcDialog*>(static_cast<QDialog*>(dialog));
                               for (uint16_t t : {1, int(OpPlus), 2})
                                   d->InsertToken(t);
                           }});
    EXPECT_TRUE(PortRunCalculator(31, 35));
    EXPECT_EQ(Buffer(), (Tokens{1, OpPlus, 2}));
    // The first edit is ended before Begin starts the next one, so the minus below meets an empty
    // expression and not 1+2.
    CalcEditorEnd(nullptr);
    // OK cannot be pressed on an incomplete expression: the answer is a cancel.
    Begin(ExprKindCalculation);
    PortQueueDialogAnswer(
        {true, "", [](void* dialog) {
             static_cast<CCalcDialog*>(static_cast<QDialog*>(dialog))->InsertToken(OpMinus);
         }});
    EXPECT_FALSE(PortRunCalculator(31, 35));
    const auto prompts = PortTakeRecordedPrompts();
    // Both runs are recorded, the one that turned into a cancel as well.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].kind, PortRecordedPrompt::Dialog);
    EXPECT_EQ(prompts[0].title, "New Calculation");
}

TEST_F(CalcDialogs, DividerKeepsBothSidesAtLeast36Pixels) {
    Begin(ExprKindCalculation);
    // The dialog is constructed directly, without PortRunCalculator, so DoModal's own result can
    // be checked.
    CCalcDialog d(31, 35);
    PortQueueDialogAnswer({false, "", [](void* dialog) {
                               auto* c = static_cast<CCalcDialog*>(static_cast<QDialog*>(dialog));
                               // Both moves ask for far more than there is room for, so they stop
                               // at the limits: upwards the result frame keeps 36 pixels,
                               // downwards the token line does.
                               c->MoveDivider(-1000);
                               EXPECT_EQ(c->Control(kCalcResultFrame)->height(), 36);
                               c->MoveDivider(1000);
                               EXPECT_EQ(c->TokenLine()->height(), 36);
                               // The divider already stands at its lower limit, so a further move
                               // of 5 returns 0.
                               EXPECT_EQ(c->MoveDivider(5), 0);
                           }});
    EXPECT_EQ(d.DoModal(), QDialog::Rejected);
}

// ---- the calculation commands ----------------------------------------------------------------

CCalcDialog* AsCalc(void* dialog) {
    return static_cast<CCalcDialog*>(static_cast<QDialog*>(dialog));
}

// Counting by kind takes in functions and parameters as well as calculations; the parameter test
// below relies on this when it expects 2.
int CountCalc() {
    int n = 0;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        if (o->kind == KindCalc) ++n;
    return n;
}

TEST_F(CalcDialogs, NewCalculationOfASelectedLengthWithUndo) {
    ObjectRecord* length = Length();
    SelClear();
    SelAdd(length);
    bool startsEmpty = false;
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               CCalcDialog* d = AsCalc(dialog);
                               // The selected length is not put into the expression by itself; it
                               // is merely available as reference 0. isVisibleTo asks whether the
                               // hint would show together with its dialog, so it also holds for a
                               // dialog that is not on the screen.
                               startsEmpty = CalcTokenCount() == 0 && d->Hint()->isVisibleTo(d);
                               for (uint16_t t : {2, int(OpTimes), int(TokReference + 0)})
                                   d->InsertToken(t);
                           }});
    CommandHandlerTable[39](0x8000);
    EXPECT_TRUE(startsEmpty);
    ASSERT_EQ(CountCalc(), 1);
    ObjectRecord* calc = nullptr;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        if (o->kind == KindCalc) calc = o;
    EXPECT_EQ(calc->production, ProdCalculation);
    EXPECT_DOUBLE_EQ(MeasureDataOf(calc)->value, 2 * MeasureDataOf(length)->value);
    // It follows the segment.
    PointSetPosition(end, 100, 700, 1, nullptr, 0);
    SketchRecomputeAll(0);
    // Both sides are read after the recompute, so this fails if the calculation kept the value
    // from before the move.
    EXPECT_DOUBLE_EQ(MeasureDataOf(calc)->value, 2 * MeasureDataOf(length)->value);
    // A single step takes back the whole command.
    UndoStep(1);
    EXPECT_EQ(CountCalc(), 0);
}

// The name the Calculator shows for a new function is the name the function gets.
TEST_F(CalcDialogs, NewFunctionsTakeTheNamesTheCalculatorShowed) {
    std::vector<std::string> named;
    for (int i = 0; i < 2; ++i) {
        PortQueueDialogAnswer({true, "", [](void* dialog) {
                                   // x + 1, the same expression in both rounds, so the two
                                   // functions differ in nothing but their names.
                                   for (uint16_t t : {int(TokVariable), int(OpPlus), 1})
                                       AsCalc(dialog)->InsertToken(t);
                               }});
        // The added flag makes the same command create a function instead of a calculation.
        CommandHandlerTable[39](0x8000 | CalcFlagFunction);
        ObjectRecord* last = nullptr;
        // The walk does not stop at the first match: the function just made comes after the older
        // one in the list, so the last match is wanted.
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            if (o->kind == KindCalc) last = o;
        ASSERT_NE(last, nullptr);
        int n = 0;
        // The label comes with a separate length, so the string is built from both; a missing
        // label becomes an empty string and fails the comparison.
        const char* label = LabelGetText(last, LabelLevelAuto, &n);
        named.emplace_back(label ? std::string(label, size_t(n)) : "");
    }
    // The first function stays in the sketch, so f is taken in the second round and g comes next.
    EXPECT_EQ(named, (std::vector<std::string>{"f", "g"}));
}

// While the Calculator is open the status line names what a click in the sketch would insert.
TEST_F(CalcDialogs, PickingInTheSketchNamesWhatAClickWouldInsert) {
    ObjectRecord* length = Length();
    // This function, f(x) = x, is built straight from a creation record, so no Calculator has to
    // run before the one under test.
    CalcCreationRecord r{};
    ASSERT_EQ(CalcInitExpression(&r, ExprKindYofX), 1);
    r.expression.tokens[0] = TokVariable;
    ObjectSpec spec{ProdIndependent, 0, 0, KindCalc, 1, TypeFunction, 0};
    int16_t code = 0;
    ObjectRecord* f = ObjCreateFull(spec, &r, 0, 0, nullptr, &code, 1);
    ASSERT_NE(f, nullptr);
    ObjUpdate(f, nullptr, 1);
    // The middle of an object's bounds is used as the mouse position, so the test does not depend
    // on where the texts were placed.
    auto centre = [](ObjectRecord* o) {
        return ShortPoint{int16_t((o->bounds.left + o->bounds.right) / 2),
                          int16_t((o->bounds.top + o->bounds.bottom) / 2)};
    };
    auto promptAt = [](ShortPoint p) {
        // The prompt follows the tracked position, so the move has to come before the text is
        // read.
        PickModeTrack(p);
        bool changed = false;
        const char* text = PromptGetText(&changed);
        return std::string(text ? text : "");
    };
    std::string overLength, overFunction, overNothing;
    PortQueueDialogAnswer({false, "", [&](void*) {
                               // The prompts are collected inside the callback because they belong
                               // to the time the Calculator is open; by the time they are compared
                               // the command has ended.
                               overLength = promptAt(centre(length));
                               overFunction = promptAt(centre(f));
                               overNothing = promptAt({760, 20});
                           }});
    CommandHandlerTable[39](0x8000);
    EXPECT_EQ(overLength, "Click to include this measurement's value in the expression");
    EXPECT_EQ(overFunction, "Click to include this function in the expression");
    EXPECT_EQ(overNothing, "Click a measurement or function to include it in the expression");
}

// Keys typed right after a measurement was picked in the sketch go on into the expression,
// though the click made the sketch's window the active one.
TEST_F(CalcDialogs, TypingGoesOnRightAfterAPickInTheSketch) {
    ObjectRecord* length = Length();
    CKRVView* view = doc->GetActiveView();
    Tokens typed;
    PortQueueDialogAnswer(
        {false, "", [&](void* dialog) {
             auto* d = static_cast<CCalcDialog*>(static_cast<QDialog*>(dialog));
             d->show();
             // The filter is what lets clicks and keys meant for the sketch reach this dialog. It
             // is removed at the end of the callback, while the dialog still exists.
             PickFilterInstall(d);
             QTest::keyClicks(d->TokenLine(), "2*");
             QWidget* surface = view->viewport();
             // The bounds are in sketch coordinates and the mouse events need the view's, hence
             // the conversion.
             const QPoint at = view->SketchRectToDevice(length->bounds).center();
             for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                 QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::LeftButton,
                               Qt::LeftButton, {});
                 // Press and release are sent directly to the viewport, which does not depend on
                 // where the real pointer is.
                 QApplication::sendEvent(surface, &e);
             }
             // The click activates the sketch's window, and the view has the focus.
             frame->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
             view->setFocus();
             // The keys go to the view and not to the token line, yet they have to arrive in the
             // expression: that is the point of the test.
             QTest::keyClicks(view, "+1");
             typed = Buffer();
             PickFilterRemove(d);
         }});
    CommandHandlerTable[39](0x8000);
    ASSERT_EQ(typed.size(), 5u);
    EXPECT_EQ(typed[0], 2);
    EXPECT_EQ(typed[1], OpTimes);
    // Just the class is checked, so the test does not fix which index the picked length received.
    EXPECT_EQ(ExprClass(typed[2]), ClassReference);
    EXPECT_EQ(typed[3], OpPlus);
    EXPECT_EQ(typed[4], 1);
}

// The values menu's New Parameter made inside the Calculator: kept with the calculation on
// OK (one undo takes both), destroyed when the Calculator is cancelled.
TEST_F(CalcDialogs, CalculatorParametersLiveAndDieWithTheCommand) {
    // Cancel comes first: it leaves no object behind, so the second round starts from zero without
    // any clean-up.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        int duringRun = -1;
        // Answers are used in the order they were queued. The Calculator opens first and takes
        // this one; its menu then opens New Parameter, which takes the next.
        PortQueueDialogAnswer({ok, "", [&](void* dialog) {
                                   CCalcDialog* d = AsCalc(dialog);
                                   bool chosen = false;
                                   char text[64];
                                   PortLoadListString(14, 56, text);
                                   ChooseInOpenMenu(text, &chosen);
                                   d->RunPopup(kCalcValues);
                                   EXPECT_TRUE(chosen);
                                   // The count is taken while the Calculator is still open: the
                                   // parameter is already a real object in the sketch before OK or
                                   // Cancel decides its fate.
                                   duringRun = CountCalc();
                                   // Choosing the menu entry has also inserted the new parameter's
                                   // reference, so plus and 1 complete the expression: 4 + 1 = 5.
                                   d->InsertToken(OpPlus);
                                   d->InsertToken(1);
                               }});
        // The New Parameter dialog inside it: a value of 4.
        PortQueueDialogAnswer({true, "", [](void* dialog) {
                                   auto* p = static_cast<CNewParameterDialog*>(
                                       static_cast<QDialog*>(dialog));
                                   TypeInto(p->ValueField(), "4");
                               }});
        CommandHandlerTable[39](0x8000);
        EXPECT_EQ(duringRun, 1);
        if (!ok) {
            EXPECT_EQ(CountCalc(), 0);
            continue;
        }
        ASSERT_EQ(CountCalc(), 2);
        ObjectRecord* calc = nullptr;
        // The parameter is of the same kind but was made earlier, so the last match is the
        // calculation.
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            if (o->kind == KindCalc) calc = o;
        EXPECT_DOUBLE_EQ(MeasureDataOf(calc)->value, 5);
        UndoStep(1);
        EXPECT_EQ(CountCalc(), 0);
    }
    const auto prompts = PortTakeRecordedPrompts();
    // Two rounds with two dialogs each; the nested New Parameter is recorded after the Calculator
    // that opened it.
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[1].title, "New Parameter");
}

TEST_F(CalcDialogs, NewParameterCommandWithUndo) {
    PortQueueDialogAnswer({true, "", [](void* dialog) {
                               auto* p =
                                   static_cast<CNewParameterDialog*>(static_cast<QDialog*>(dialog));
                               EXPECT_TRUE(p->UnitFrame()->isVisibleTo(p));
                               TypeInto(p->ValueField(), "3");
                               // Button 1 is the angle choice, which is why the object's type is
                               // expected to be an angle parameter.
                               QTest::mouseClick(p->UnitButton(1), Qt::LeftButton);
                           }});
    CommandHandlerTable[59](0);
    ASSERT_EQ(CountCalc(), 1);
    ObjectRecord* parameter = CurrentSketch->firstObject;
    // The count above guarantees that there is one to find, so the loop cannot run off the end of
    // the list.
    while (parameter && parameter->kind != KindCalc)
        parameter = parameter->next;
    EXPECT_EQ(parameter->type, TypeAngleParameter);
    UndoStep(1);
    EXPECT_EQ(CountCalc(), 0);
    // Cancelled, nothing is made.
    PortQueueDialogAnswer({false, "", nullptr});
    CommandHandlerTable[59](0);
    EXPECT_EQ(CountCalc(), 0);
}

TEST_F(CalcDialogs, CommaLocaleShowsAndTakesTheComma) {
    const QChar before = SmartEdit::DecimalSeparator();
    // The separator is static and shared with the other tests, so it is saved first and put back
    // as soon as the dialog has closed, ahead of the checks.
    SmartEdit::SetDecimalSeparator(',');
    Begin(ExprKindCalculation);
    QString face;
    PortQueueDialogAnswer({false, "", [&](void* dialog) {
                               CCalcDialog* d = AsCalc(dialog);
                               face = d->Key(kCalcKeyPoint)->text();
                               QTest::keyClicks(d->TokenLine(), "1,5");
                           }});
    PortRunCalculator(31, 35);
    SmartEdit::SetDecimalSeparator(before);
    EXPECT_EQ(face, ",");
    // The separator changes the key's face and what is typed, not what is stored: the comma
    // becomes the same point token. The buffer can still be read after the cancel.
    EXPECT_EQ(Buffer(), (Tokens{1, TokPoint, 5}));
}

// ---- Plot Points ---------------------------------------------------------------------------

TEST_F(CalcDialogs, PlotPointsThroughTheQueueWithUndo) {
    // The degree sign in the closing label of the polar form depends on this setting.
    CurrentSketch->angleUnit = UnitDegrees;
    bool emptied = false, plotDisabled = false, plotDefault = false;
    PortQueueDialogAnswer(
        {false, "", [&](void* dialog) {
             auto* d = static_cast<CPlotPointsDialog*>(static_cast<QDialog*>(dialog));
             EXPECT_TRUE(d->RectangularButton()->isChecked());
             EXPECT_EQ(d->ClosingLabel()->text(), ")");
             plotDefault = d->PlotButton()->isDefault();
             TypeInto(d->FirstField(), "3");
             TypeInto(d->SecondField(), "4");
             // Plot creates the point at once and leaves the dialog open, so the point remains
             // although the dialog is finally answered with a cancel.
             QTest::mouseClick(d->PlotButton(), Qt::LeftButton);
             emptied = d->FirstField()->text().isEmpty() && d->SecondField()->text().isEmpty();
             // With both fields empty there is nothing to plot, so Plot is disabled and the
             // default passes to Done.
             plotDisabled = !d->PlotButton()->isEnabled() && d->DoneButton()->isDefault();
             // The polar form with degrees closes with the degree sign.
             QTest::mouseClick(d->PolarButton(), Qt::LeftButton);
             EXPECT_EQ(d->ClosingLabel()->text(), QString::fromUtf8("\u00B0 )"));
         }});
    CommandHandlerTable[kHandlerPlotPoints](0x8000);
    EXPECT_TRUE(plotDefault);
    EXPECT_TRUE(emptied);
    EXPECT_TRUE(plotDisabled);
    ASSERT_EQ(CountOf(ProdPlotPointXY), 1);
    ObjectRecord* point = nullptr;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        if (o->production == ProdPlotPointXY) point = o;
    // The position is copied before the edit, to be compared with the moved point and again after
    // the undo.
    const GeomPoint made = PointPosition(point);

    // Editing the selected point: the button reads Edit, and the change is one undo step.
    SelClear();
    SelAdd(point);
    QString caption;
    PortQueueDialogAnswer({false, "", [&](void* dialog) {
                               auto* d =
                                   static_cast<CPlotPointsDialog*>(static_cast<QDialog*>(dialog));
                               // The ampersand marks the keyboard shortcut, so the visible caption
                               // is Edit.
                               caption = d->PlotButton()->text();
                               TypeInto(d->FirstField(), "5");
                               TypeInto(d->SecondField(), "4");
                               QTest::mouseClick(d->PlotButton(), Qt::LeftButton);
                           }});
    CommandHandlerTable[kHandlerPlotPoints](0x4001);
    EXPECT_EQ(caption, "Edi&t");
    EXPECT_EQ(CountOf(ProdPlotPointXY), 1);
    const GeomPoint edited = PointPosition(point);
    // The first coordinate goes from 3 to 5 and the second stays 4, so the point has to move to
    // the right; the count of 1 shows that no second point was made.
    EXPECT_GT(edited.x, made.x);
    UndoStep(1);
    EXPECT_EQ(PointPosition(point).x, made.x);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].code, DlgPlotPoints);
}

TEST_F(CalcDialogs, PlotPointsWithRealInput) {
    PortSetUnattended(false);
    bool enterWithOneEmptyCloses = false;
    QTimer::singleShot(0, [&] {
        // The command creates the dialog itself, so the test finds it as the active modal widget.
        QWidget* w = QApplication::activeModalWidget();
        auto* d = qobject_cast<CPlotPointsDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->FirstField()->selectAll();
        QTest::keyClicks(d->FirstField(), "2");
        d->SecondField()->selectAll();
        QTest::keyClicks(d->SecondField(), "1.5");
        QTest::keyClick(d->SecondField(), Qt::Key_Return); // Plot is the default
        QTest::keyClicks(d->FirstField(), "7");
        // One field empty: Done is the default and Enter closes.
        QTest::keyClick(d->FirstField(), Qt::Key_Return);
        enterWithOneEmptyCloses = !d->isVisible();
        // Should Enter not have closed the dialog, it is closed here, so the command returns and
        // the test fails on its flag instead of hanging.
        if (d->isVisible()) d->reject();
    });
    CommandHandlerTable[kHandlerPlotPoints](0x8000);
    EXPECT_TRUE(enterWithOneEmptyCloses);
    // The lone 7 was not plotted: Enter with one field empty closes the dialog and adds no point.
    EXPECT_EQ(CountOf(ProdPlotPointXY), 1);
    UndoStep(1);
    EXPECT_EQ(CountOf(ProdPlotPointXY), 0);
}

// ---- New Parameter ---------------------------------------------------------------------------

struct ParameterRequest {
    char name[256] = "t1";
    char title[64] = "New Parameter";
    PropertyItem items[4];
    explicit ParameterRequest(bool units) {
        items[0] = {PropItemReal, PropItemEnabled | PropItemVisible, {0}, 0, 0};
        items[0].value.real = 1;
        // The fourth member repeats the size of the buffer, 256 here and 64 for the title, so it
        // must change together with the array.
        items[1] = {PropItemTextBuffer, PropItemEnabled | PropItemVisible, {0}, 256, 0};
        items[1].value.pointer = name;
        // Without flags the unit group is neither enabled nor visible; the editing form of the
        // dialog uses this.
        items[2] = {
            PropItemRadioGroup, uint16_t(units ? PropItemEnabled | PropItemVisible : 0), {0}, 2, 0};
        // The title item has no flags either, since it is not an input field: its text becomes the
        // window's title.
        items[3] = {PropItemTextBuffer, 0, {0}, 64, 0};
        items[3].value.pointer = title;
    }
};

TEST_F(CalcDialogs, NewParameterThroughTheQueueAndRealInput) {
    CurrentSketch->angleUnit = UnitDegrees;
    CurrentSketch->distanceUnit = 1;
    ParameterRequest with(true);
    QString angleText, distanceText, label;
    int fullHeight = 0;
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               auto* d =
                                   static_cast<CNewParameterDialog*>(static_cast<QDialog*>(dialog));
                               // The height with the unit choice is kept for comparison with the
                               // editing form, which has to be shorter.
                               fullHeight = d->height();
                               angleText = d->UnitButton(1)->text();
                               distanceText = d->UnitButton(2)->text();
                               TypeInto(d->NameField(), "speed");
                               TypeInto(d->ValueField(), "2.5");
                               // Button 2 is the distance choice. Its index comes back as the
                               // group's value, and the label beside the value shows the sketch's
                               // unit.
                               QTest::mouseClick(d->UnitButton(2), Qt::LeftButton);
                               label = d->UnitLabel()->text();
                           }});
    EXPECT_TRUE(PortRunDialog(DlgNewParameter, with.items, nullptr, 37, false));
    EXPECT_EQ(angleText, "degrees");
    EXPECT_EQ(distanceText, "cm");
    EXPECT_EQ(label, "cm");
    // The name is written back into the request's own buffer, and the number into its item.
    EXPECT_STREQ(with.name, "speed");
    EXPECT_DOUBLE_EQ(with.items[0].value.real, 2.5);
    EXPECT_EQ(with.items[2].value.integer, 2);
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "New Parameter");

    // Editing: no unit choice, a shorter dialog, and the value field takes the typing.
    ParameterRequest edit(false);
    std::strcpy(edit.title, "Edit Parameter Value");
    PortSetUnattended(false);
    int shortHeight = 0;
    bool frameHidden = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<CNewParameterDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shortHeight = d->height();
        frameHidden = !d->UnitFrame()->isVisible();
        EXPECT_EQ(d->windowTitle(), "Edit Parameter Value");
        // The value field has to own the focus from the start, before the test types anything into
        // it.
        EXPECT_EQ(d->focusWidget(), d->ValueField());
        TypeInto(d->ValueField(), "7");
        QTest::mouseClick(d->Control(kIdOk), Qt::LeftButton);
    });
    EXPECT_TRUE(PortRunDialog(DlgNewParameter, edit.items, nullptr, 36, false));
    EXPECT_TRUE(frameHidden);
    EXPECT_LT(shortHeight, fullHeight);
    EXPECT_DOUBLE_EQ(edit.items[0].value.real, 7);
    // The hidden unit group stays at the 0 it started with.
    EXPECT_EQ(edit.items[2].value.integer, 0);
}

} // namespace

// A formula with a literal in degrees, in a sketch that turns to radians when a trigonometric
// function is plotted: it shows the same text before saving and after reopening, where the
// reading program's preferences differ.
TEST_F(CalcDialogs, AFormulaShowsTheSameTextAfterSavingAndReopening) {
    CurrentSketch->angleUnit = 1;
    ObjectRecord* length = Length();
    SelClear();
    SelAdd(length);
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               CCalcDialog* d = AsCalc(dialog);
                               // The function token brings its opening parenthesis along, but
                               // InsertToken adds no closing one here, so it is given as the last
                               // token. The 30 is two digit tokens followed by its unit.
                               for (uint16_t t : {2, int(OpTimes), int(TokReference + 0),
                                                  int(OpPlus), int(TokFunction + FnSin), 3, 0,
                                                  int(TokAngleUnit + 1), int(TokClose)})
                                   d->InsertToken(t);
                           }});
    CommandHandlerTable[39](0x8000);
    // Reads the current sketch at the moment of each call, so the same lambda serves the original
    // document and the reopened one.
    auto shown = [] {
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            if (o->kind == KindCalc)
                return Plain(MeasureDataOf(o)->text.tree, MfsWriteChoiceSelection);
        return std::string();
    };
    // The first 20 characters are the formula and the equals sign; the number after them is left
    // out.
    EXPECT_EQ(shown().substr(0, 20), "2*m AB+sin(30deg) = ");
    // Plotting sin(x) asks to turn the sketch to radians; yes.
    uint16_t sinx[] = {uint16_t(TokFunction + FnSin), 15, uint16_t(TokClose)};
    ExprTokenString trig;
    trig.kind = ExprKindYofX;
    trig.count = 3;
    trig.tokens = sinx;
    CalcTrigCheckReset();
    // The answer has to be queued before the check runs, because the question is asked inside it.
    // An angle unit of 0 afterwards means radians.
    PortQueueAnswer(true);
    CalcTrigCheck(&trig);
    ASSERT_EQ(CurrentSketch->angleUnit, 0);
    // Taken after the change to radians, so this is the text as it stands when the sketch is
    // saved.
    const std::string before = shown();
    const QString out = QString(std::getenv("KRV_TEST_OUTPUT")) + "/radians.krv";
    // A file left by an earlier run is removed, so the save creates a new one.
    QFile::remove(out);
    PortQueueFileName(out.toStdString());
    ASSERT_TRUE(doc->DoSaveAs());
    // The sketch is saved in radians, 0, and the preference is set to 1. If reopening took the
    // unit from the preferences and not from the file, the two would differ.
    PrefsGlobal().doc.angleUnit = 1;
    CBrenmarkDoc* again = frame->OpenDocumentFile(out);
    ASSERT_NE(again, nullptr);
    // The reopened document's first page has to be made current, or the lambda would read
    // whichever sketch was current before.
    SketchCurrentScope scope(DocPageAt(again->Record(), 0));
    EXPECT_EQ(shown(), before);
}
