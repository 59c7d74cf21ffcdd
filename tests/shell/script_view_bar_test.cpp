// The Script View bar and its step list on the real widgets, and the Custom Tools menu of the
// toolbox's custom-tool button.
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/interaction/tools/tool_menu.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/point.h"
#include "platform/qt/port_dialogs.h"
#include "platform/qt/port_tool_menu.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/view_cursors.h"
#include "shell/bars/script_view_bar.h"
#include "tests/shell/frame_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ScriptScroll, TopLineRulesStayInsideTheList) {
    const std::vector<int> h(10, 22); // ten lines of 22 pixels, 100 pixels shown
    struct Case {
        int n, t;
        bool active;
        int want;
    } cases[] = {
        {3, 3, false, 3},  // the top line itself
        {2, 5, false, 1},  // above, and fits from the top
        {4, 1, false, 1},  // fully visible already
        {6, 1, false, 4},  // just enough: this line and the next one shown whole
        {10, 1, false, 7}, // the last line: nothing read past it
        {10, 1, true, 10}, // centring while a tool is applied keeps the budget's halving
        {11, 1, false, 1}, // no such line
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptScrollTopLine(c.n, c.t, 100, h, c.active), c.want)
            << c.n << " from " << c.t;
}

struct ScriptBarFixture : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    SketchRecord* page = nullptr;
    void SetUp() override {
        PortSetUnattended(true);
        doc = shelltest::OpenFrame(frame);
        ASSERT_NE(doc, nullptr);
        page = DocPageAt(doc->Record(), 0);
        QApplication::processEvents();
    }
    void TearDown() override {
        ScriptShow(nullptr, nullptr);
        frame.reset();
        PortTakeRecordedPrompts();
    }
    ObjectRecord* Point(double x, double y, const char* label) {
        int16_t code = 0;
        ObjectRecord* o = ObjCreate(0, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(o, x, y, 1, nullptr, 0);
        LabelSet(o, label, 0);
        return o;
    }
    // Three points of the page selected for step-by-step application, the Script View shown.
    void SelectTargets() {
        {
            SketchCurrentScope scope(page);
            ToolSelectKind(ToolTranslateArrow);
            SelClear();
            for (ObjectRecord* o : {Point(300, 50, "P"), Point(400, 50, "Q"), Point(350, 150, "R")})
                SelAdd(o);
            ScriptRefresh();
        }
        PortShowScriptBar(true);
        frame->ScriptBar()->RefreshStepControls();
    }
    // The tool made, its targets selected and one Next Step taken: the segment P-Q it made.
    ObjectRecord* StepOnce() {
        ObjectRecord* segment = nullptr;
        [&] {
            ASSERT_NE(MakeTool(), nullptr);
            SelectTargets();
            QTest::mouseClick(frame->ScriptBar()->NextButton(), Qt::LeftButton);
            ASSERT_TRUE(ScriptIsStepping());
            segment = page->lastObject;
            ASSERT_EQ(segment->kind, KindStraight);
        }();
        return segment;
    }
    // A tool of the document: three points and two segments, made through the menu command,
    // the New Tool dialog answered in turn by the answers.
    SketchRecord* MakeTool(std::initializer_list<PortDialogAnswer> answers = {{true, "Vee"}}) {
        SketchCurrentScope scope(page);
        ObjectRecord* a = Point(50, 50, "A");
        ObjectRecord* b = Point(150, 50, "B");
        ObjectRecord* c = Point(100, 150, "C");
        SelClear();
        for (ObjectRecord* o : {a, b, c})
            SelAdd(o);
        for (auto [p, q] : {std::pair{a, b}, {b, c}}) {
            PtrList parents = 0;
            PtrListNew(2, 2, &parents);
            PtrListItems(parents)[0] = p;
            PtrListItems(parents)[1] = q;
            int16_t code = 0;
            ObjectRecord* s = ObjCreate(2, nullptr, parents, 0, 1, 0, &code);
            ObjUpdate(s, nullptr, 1);
            SelAdd(s);
        }
        for (const PortDialogAnswer& answer : answers)
            PortQueueDialogAnswer(answer);
        ToolCreateFromSelection();
        ToolList* list = DocToolList(doc->Record());
        return ToolListCount(list) ? ToolListAt(list, ToolListCount(list) - 1) : nullptr;
    }
};

TEST_F(ScriptBarFixture, ShowsTheToolsLinesAndHidesWhenEmptied) {
    CScriptViewBar* bar = frame->ScriptBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->HelpText()->isVisibleTo(bar));
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    PortShowScriptBar(true);
    QApplication::processEvents();
    EXPECT_EQ(bar->windowTitle(), "Vee Script");
    EXPECT_EQ(bar->List()->count(), ScriptLineCount());
    EXPECT_EQ(bar->List()->count(), 3 + 3 + 2);
    EXPECT_FALSE(bar->HelpText()->isVisible());
    EXPECT_EQ(bar->CommentField()->toPlainText(), "Type your comments here.");
    // A rule is 4 pixels high, a text line at least 22.
    EXPECT_EQ(bar->List()->sizeHintForRow(4), 4);
    EXPECT_GE(bar->List()->sizeHintForRow(1), 22);
    // The tool is being applied: the instruction asks for its first given.
    EXPECT_TRUE(bar->Instruction()->isVisible());
    EXPECT_TRUE(bar->Instruction()->text().contains("match 1 Point A"));
    EXPECT_FALSE(bar->NextButton()->isVisible());
    // Showing nothing after lines hides the bar; showing nothing again only repaints.
    ScriptShow(nullptr, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->List()->count(), 0);
    EXPECT_TRUE(bar->HelpText()->isVisibleTo(bar));
    bar->show();
    bar->ShowTool(0, "");
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(ScriptBarFixture, NextStepAppliesTheToolToTheSelection) {
    CScriptViewBar* bar = frame->ScriptBar();
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    SelectTargets();
    ASSERT_TRUE(bar->NextButton()->isVisible());
    int before = 0;
    for (ObjectRecord* o = page->firstObject; o; o = o->next)
        ++before;
    QTest::mouseClick(bar->NextButton(), Qt::LeftButton);
    EXPECT_TRUE(ScriptIsStepping());
    int after = 0;
    for (ObjectRecord* o = page->firstObject; o; o = o->next)
        ++after;
    EXPECT_EQ(after, before + 1);
    ObjectRecord* first = page->lastObject;
    QTest::mouseClick(bar->AllButton(), Qt::LeftButton);
    // The last step shows a moment before stepping finishes.
    for (int i = 0; i < 40 && ScriptIsStepping(); ++i) {
        QTest::qWait(20);
        SketchCurrentScope scope(page);
        IdleTasksRun();
    }
    EXPECT_FALSE(ScriptIsStepping());
    SketchCurrentScope scope(page);
    uint8_t hit = 0;
    EXPECT_EQ(PointerHitTest({350, 50}, nullptr, false, &hit), first);
    EXPECT_TRUE(ObjIsSelected(first));
    EXPECT_TRUE(ObjIsSelected(page->lastObject));
}

// The segment Next Step makes is an ordinary object: a click with the arrow selects it.
TEST_F(ScriptBarFixture, ASegmentMadeByNextStepCanBeClicked) {
    ObjectRecord* segment = nullptr;
    ASSERT_NO_FATAL_FAILURE(segment = StepOnce());
    CKRVView* view = doc->GetActiveView();
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    // Away from everything first, then on the segment between P and Q.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 250));
    QApplication::processEvents();
    {
        SketchCurrentScope scope(page);
        EXPECT_EQ(SelCount(), 0);
    }
    QTest::mouseMove(view->viewport(), QPoint(350, 50));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(350, 50));
    QApplication::processEvents();
    SketchCurrentScope scope(page);
    EXPECT_TRUE(ObjIsSelected(segment));
}

// A selected segment shows its highlight on the view, whether Next Step made it or the
// straightedge drew it: pixels of the selection colour on both sides of its middle. Both are
// horizontal, whose extended bounds have no height.
TEST_F(ScriptBarFixture, ASelectedSegmentIsHighlightedWhateverMadeIt) {
    ObjectRecord* stepped = nullptr;
    ASSERT_NO_FATAL_FAILURE(stepped = StepOnce());
    CKRVView* view = doc->GetActiveView();
    ASSERT_NE(view, nullptr);
    QWidget* surface = view->viewport();
    auto at = [&](int x, int y) {
        return view->SketchRectToDevice({int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)})
            .topLeft();
    };
    // The straightedge's segment, from (300, 250) to (450, 250).
    int group = 0, item = 0;
    ASSERT_TRUE(ToolboxFindTool(ToolSegment, &group, &item));
    ToolboxSelectInFront(group, item);
    QTest::mousePress(surface, Qt::LeftButton, {}, at(300, 250));
    QMouseEvent drag(QEvent::MouseMove, QPointF(at(450, 250)),
                     surface->mapToGlobal(QPointF(at(450, 250))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &drag);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, at(450, 250));
    QApplication::processEvents();
    ObjectRecord* drawn = page->lastObject;
    ASSERT_EQ(drawn->kind, KindStraight);
    ASSERT_NE(drawn, stepped);
    {
        SketchCurrentScope scope(page);
        ToolSelectKind(ToolTranslateArrow);
    }
    const struct {
        ObjectRecord* segment;
        int x, y; // the middle of the segment, in sketch pixels
    } cases[] = {{stepped, 350, 50}, {drawn, 375, 250}};
    for (const auto& c : cases) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, at(200, 400)); // away: nothing selected
        QTest::mouseMove(surface, at(c.x, c.y));
        QTest::mouseClick(surface, Qt::LeftButton, {}, at(c.x, c.y));
        QApplication::processEvents();
        QTest::qWait(20);
        QApplication::processEvents();
        {
            SketchCurrentScope scope(page);
            ASSERT_TRUE(ObjIsSelected(c.segment)) << c.x;
            ASSERT_EQ(SelCount(), 1) << c.x;
        }
        const QImage* back = view->BackBuffer();
        ASSERT_NE(back, nullptr);
        const QColor selection = DrawToQColor(page->colors[6] & 0xFFFFFF);
        int above = 0, below = 0;
        for (int dx = -20; dx <= 20; ++dx)
            for (int dy = 2; dy <= 3; ++dy) {
                above += QColor(back->pixel(at(c.x + dx, c.y - dy))) == selection;
                below += QColor(back->pixel(at(c.x + dx, c.y + dy))) == selection;
            }
        EXPECT_GT(above, 40) << "highlight over the segment at " << c.x << "," << c.y;
        EXPECT_GT(below, 40) << "highlight under the segment at " << c.x << "," << c.y;
    }
}

TEST_F(ScriptBarFixture, HidingTheBarEndsStepping) {
    CScriptViewBar* bar = frame->ScriptBar();
    ASSERT_NE(MakeTool(), nullptr);
    SelectTargets();
    QTest::mouseClick(bar->NextButton(), Qt::LeftButton);
    EXPECT_TRUE(ScriptIsStepping());
    bar->hide();
    EXPECT_FALSE(ScriptIsStepping());
}

TEST_F(ScriptBarFixture, DraggingAGivenDownReordersTheGivens) {
    CScriptViewBar* bar = frame->ScriptBar();
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    {
        SketchCurrentScope scope(page);
        ToolSelectKind(ToolTranslateArrow);
    }
    PortShowScriptBar(true);
    bar->resize(300, 400);
    QApplication::processEvents();
    CScriptStepListBox* list = bar->List();
    ObjectRecord* first = ToolGivenAt(tool, 0);
    auto centre = [&](int row) { return list->visualItemRect(list->item(row)).center(); };
    // Dropping on itself changes nothing.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(1));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(ToolGivenAt(tool, 0), first);
    EXPECT_FALSE(ToolListTestFlags(DocToolList(doc->Record()), 0, ToolFlagChanged));
    // Given A (line 2) dropped on the rule below given C: two moves down.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(1));
    EXPECT_TRUE(list->Dragging());
    EXPECT_EQ(bar->MarkedLine(), 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(centre(4)),
                     QPointF(list->viewport()->mapToGlobal(centre(4))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(4));
    EXPECT_EQ(bar->MarkedLine(), 0);
    EXPECT_EQ(ToolGivenAt(tool, 2), first);
    EXPECT_TRUE(ToolListTestFlags(DocToolList(doc->Record()), 0, ToolFlagChanged));
}

TEST_F(ScriptBarFixture, AGivensMenuHoldsTitlePropertiesAndPrintingOnly) {
    MakeTool();
    PortShowScriptBar(true);
    CScriptStepListBox* list = frame->ScriptBar()->List();
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions())
            t << (a->isSeparator() ? "-" : a->text());
        return t;
    };
    std::unique_ptr<QMenu> given(list->BuildLineMenu(1));
    ASSERT_TRUE(given);
    EXPECT_EQ(texts(given.get()),
              QStringList({"Point A", "-", "Pr&operties...", "-", "Pa&ge Setup...", "&Print..."}));
    std::unique_ptr<QMenu> step(list->BuildLineMenu(6));
    ASSERT_TRUE(step);
    EXPECT_EQ(texts(step.get()).size(), 9);
    EXPECT_EQ(list->BuildLineMenu(0), nullptr); // a header has no menu
}

std::string LineText(SketchRecord* page, int line) {
    SketchCurrentScope scope(page);
    int kind = 0, state = 0;
    ObjectRecord* object = nullptr;
    MfsNode* tree = ScriptLineText(line, &kind, &state, &object);
    MfsWriteOptions options{};
    options.flags = MfsWritePlain;
    std::string text(size_t(tree ? MfsWrite(tree, nullptr, &options) : 0), '\0');
    if (tree) MfsWrite(tree, text.data(), &options);
    MfsNodeFree(tree);
    return text;
}

// A double click on a given or a step, or its menu's Properties..., opens the Properties sheet
// on that object of the tool; the lines keep their texts after the menu.
TEST_F(ScriptBarFixture, PropertiesOfALineOpenTheSheetAndTheLinesKeepTheirTexts) {
    ASSERT_NE(MakeTool(), nullptr);
    PortShowScriptBar(true);
    CScriptStepListBox* list = frame->ScriptBar()->List();
    QApplication::processEvents();
    std::vector<std::string> before;
    for (int line = 1; line <= list->count(); ++line)
        before.push_back(LineText(page, line));
    ASSERT_GE(list->count(), 7);
    EXPECT_NE(before[6].find("AB"), std::string::npos) << before[6];
    PortTakeRecordedPrompts();
    auto sheetsOpened = [] {
        int n = 0;
        for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
            n += p.kind == PortRecordedPrompt::Dialog;
        return n;
    };
    // The menu of the first step, then its Properties... entry.
    std::unique_ptr<QMenu> menu(list->BuildLineMenu(6));
    ASSERT_TRUE(menu);
    int properties = 0;
    for (QAction* a : menu->actions())
        if (a->text() == "Pr&operties...") properties = a->data().toInt();
    ASSERT_NE(properties, 0);
    list->ApplyLineChoice(6, properties);
    EXPECT_EQ(sheetsOpened(), 1);
    for (int line = 1; line <= list->count(); ++line)
        EXPECT_EQ(LineText(page, line), before[size_t(line - 1)]) << line;
    // Cancelled, the sheet left the tool as it was; a double click on a given's line, the
    // sheet confirmed, marks the tool changed.
    ToolList* tools = DocToolList(doc->Record());
    EXPECT_FALSE(ToolListTestFlags(tools, 0, ToolFlagChanged));
    PortQueueDialogAnswer({true, ""});
    const QRect given = list->visualItemRect(list->item(1));
    // Sent as it is, so that Qt Test's click history does not carry into later tests.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(given.center()),
                      list->viewport()->mapToGlobal(QPointF(given.center())), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &twice);
    EXPECT_EQ(sheetsOpened(), 1);
    EXPECT_TRUE(ToolListTestFlags(tools, 0, ToolFlagChanged));
}

// The real right-click menu of a given, its Properties... and the sheet confirmed with the
// given matched automatically: the lines are counted again (the assumed given gets a group of
// its own) and every step keeps its text.
TEST_F(ScriptBarFixture, AGivenMatchedAutomaticallyRegroupsTheListAndStepsKeepTheirTexts) {
    ASSERT_NE(MakeTool(), nullptr);
    PortShowScriptBar(true);
    CScriptStepListBox* list = frame->ScriptBar()->List();
    QApplication::processEvents();
    const int lines = list->count();
    int lastGiven = 0;
    for (int line = 1; line <= lines; ++line) {
        int kind, state, given = -1;
        ObjectRecord* o = nullptr;
        SketchCurrentScope scope(page);
        ScriptLineClassify(line, &kind, &state, &o, &given);
        if (o && given >= 0) lastGiven = line;
    }
    ASSERT_GT(lastGiven, 0);
    const std::vector<std::string> steps = {LineText(page, lines - 1), LineText(page, lines)};
    EXPECT_NE(steps[0].find("AB"), std::string::npos) << steps[0];
    EXPECT_NE(steps[1].find("BC"), std::string::npos) << steps[1];
    PortTakeRecordedPrompts();
    bool ticked = false;
    PortQueueDialogAnswer({true, "", [&](void* dialog) {
                               for (QCheckBox* box :
                                    static_cast<QDialog*>(dialog)->findChildren<QCheckBox*>())
                                   if (box->text().contains("Automatically Match")) {
                                       box->setChecked(true);
                                       ticked = true;
                                   }
                           }});
    QString title;
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        title = popup->actions().value(0)->text();
        for (QAction* a : popup->actions())
            if (a->text() == "Pr&operties...") popup->setActiveAction(a);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    const QPoint at = list->visualItemRect(list->item(lastGiven - 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    QApplication::processEvents();
    EXPECT_EQ(title, "Point C");
    ASSERT_TRUE(ticked) << "the Properties sheet was not opened on the given";
    EXPECT_EQ(list->count(), lines + 2) << "the assumed given's group heading and rule";
    EXPECT_EQ(LineText(page, list->count() - 1), steps[0]);
    EXPECT_EQ(LineText(page, list->count()), steps[1]);
    EXPECT_TRUE(ToolListTestFlags(DocToolList(doc->Record()), 0, ToolFlagChanged));
}

// A step's Color submenu offers the sixteen colours with the step's own checked; choosing one
// gives it to the step and marks the tool changed.
TEST_F(ScriptBarFixture, AStepsColorSubmenuSetsItsColour) {
    SketchRecord* tool = MakeTool();
    ASSERT_NE(tool, nullptr);
    PortShowScriptBar(true);
    CScriptStepListBox* list = frame->ScriptBar()->List();
    ObjectRecord* step = nullptr;
    {
        int kind, state, given;
        SketchCurrentScope scope(page);
        ScriptLineClassify(7, &kind, &state, &step, &given);
    }
    ASSERT_NE(step, nullptr);
    const ColorList* colours = PortGetCustomColors();
    ASSERT_NE(colours, nullptr);
    ASSERT_GE(colours->count, 16);
    step->colour = colours->colours[3];
    std::unique_ptr<QMenu> menu(list->BuildLineMenu(6));
    ASSERT_TRUE(menu);
    QMenu* sub = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == "&Color") sub = a->menu();
    ASSERT_NE(sub, nullptr);
    const QList<QAction*> items = sub->actions();
    ASSERT_EQ(items.size(), 18);
    EXPECT_TRUE(items[16]->isSeparator());
    EXPECT_EQ(items[17]->text(), "&Other...");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(items[i]->isChecked(), PortSameColor(colours->colours[i], colours->colours[3]))
            << i;
    list->ApplyLineChoice(6, items[9]->data().toInt());
    EXPECT_TRUE(PortSameColor(step->colour, colours->colours[9]));
    EXPECT_TRUE(ToolListTestFlags(DocToolList(doc->Record()), 0, ToolFlagChanged));
}

// Over the list the pointer tells what a press would do: the reorder arrow over a given that
// can move, the dark arrow over any other line with an object, the plain arrow elsewhere.
TEST_F(ScriptBarFixture, TheListsPointerFollowsWhatIsUnderIt) {
    MakeTool();
    {
        SketchCurrentScope scope(page);
        ToolSelectKind(ToolTranslateArrow); // givens move only while the tool is not applied
    }
    CScriptViewBar* bar = frame->ScriptBar();
    PortShowScriptBar(true);
    bar->resize(300, 400);
    QApplication::processEvents();
    CScriptStepListBox* list = bar->List();
    auto over = [&](int row) {
        const QPoint p = list->visualItemRect(list->item(row)).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(list->viewport()->mapToGlobal(p)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        return list->cursor();
    };
    auto same = [](const QCursor& a, const QCursor& b) {
        return a.shape() == b.shape() &&
               (a.shape() != Qt::BitmapCursor || a.pixmap().cacheKey() == b.pixmap().cacheKey());
    };
    EXPECT_TRUE(same(over(1), ViewCursor(ViewCursorReorder)));   // given A
    EXPECT_TRUE(same(over(6), ViewCursor(ViewCursorDarkArrow))); // a step
    EXPECT_EQ(over(0).shape(), Qt::ArrowCursor);                 // the header
}

// Shrinking the floating bar takes from the step list down to 36 pixels before the comment
// field gives anything; the bar never gets smaller than its template.
TEST_F(ScriptBarFixture, ShrinkingTheBarTakesFromTheListFirst) {
    MakeTool();
    CScriptViewBar* bar = frame->ScriptBar();
    PortShowScriptBar(true);
    bar->resize(300, 600);
    QApplication::processEvents();
    auto* splitter = qobject_cast<QSplitter*>(bar->CommentField()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes({200, splitter->height() - 200 - splitter->handleWidth()});
    QApplication::processEvents();
    const int comment = bar->CommentField()->height();
    const int list = bar->List()->height();
    ASSERT_GT(list, 100);
    bar->resize(300, 600 - (list - 60));
    QApplication::processEvents();
    EXPECT_EQ(bar->CommentField()->height(), comment);
    EXPECT_LE(bar->List()->height(), 61);
    bar->resize(300, 600 - (list - 36) - 50);
    QApplication::processEvents();
    EXPECT_EQ(bar->List()->height(), 36);
    EXPECT_LT(bar->CommentField()->height(), comment);
    bar->resize(100, 100);
    QApplication::processEvents();
    EXPECT_EQ(bar->size(), bar->MinimumFloatingSize());
    EXPECT_GE(bar->List()->height(), 36);
    EXPECT_GE(bar->CommentField()->height(), 18);
    EXPECT_EQ(bar->CalcDynamicLayout(10, 0).width(), bar->MinimumFloatingSize().width());
}

// The palette's edges resize it: the bottom-right corner dragged out grows it when the button
// is let go; Escape gives the old size back; an edge taken off the desktop stays.
TEST_F(ScriptBarFixture, TheFloatingBarIsResizedByItsEdges) {
    CScriptViewBar* bar = frame->ScriptBar();
    PortShowScriptBar(true);
    bar->move(100, 100);
    bar->resize(260, 330);
    QApplication::processEvents();
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button) {
        QMouseEvent e(type, QPointF(local), QPointF(bar->mapToGlobal(local)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    const QPoint corner(bar->width() - 2, bar->height() - 2);
    EXPECT_EQ(bar->EdgeAt(corner), CPaletteDockContext::HitRight | CPaletteDockContext::HitBottom);
    EXPECT_EQ(bar->EdgeAt(QPoint(100, 100)), 0);
    send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    ASSERT_TRUE(bar->DockContext()->Resizing());
    send(QEvent::MouseMove, corner + QPoint(40, 30), Qt::NoButton);
    EXPECT_EQ(bar->size(), QSize(260, 330)); // only the tracking rectangle moves
    send(QEvent::MouseButtonRelease, corner + QPoint(40, 30), Qt::LeftButton);
    EXPECT_FALSE(bar->DockContext()->Resizing());
    EXPECT_EQ(bar->size(), QSize(300, 360));

    // Escape cancels.
    const QPoint bottom(150, bar->height() - 2);
    send(QEvent::MouseButtonPress, bottom, Qt::LeftButton);
    send(QEvent::MouseMove, bottom + QPoint(0, -60), Qt::NoButton);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bar, &escape);
    EXPECT_FALSE(bar->DockContext()->Resizing());
    EXPECT_EQ(bar->size(), QSize(300, 360));
    EXPECT_EQ(bar->CalcDynamicLayout(0, CScriptViewBar::LayoutMru), QSize(300, 360));

    // The left edge pulled so far right that the frame would leave every screen stays.
    const QPoint left(1, 150);
    send(QEvent::MouseButtonPress, left, Qt::LeftButton);
    send(QEvent::MouseMove, left + QPoint(-100000, 0), Qt::NoButton);
    const QRect frameNow = bar->DockContext()->Frame();
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    EXPECT_TRUE(frameNow.intersects(desktop));
    send(QEvent::MouseButtonRelease, left + QPoint(-100000, 0), Qt::LeftButton);
}

TEST_F(ScriptBarFixture, NewToolsAreProposedTheFirstFreeNumberAndTakenNamesRefused) {
    // The proposal taken as it is.
    SketchRecord* first = MakeTool({{true, ""}});
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "Tool #1");
    auto prompts = PortTakeRecordedPrompts();
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back().text, "Tool #1");
    // The next one is proposed as Tool #2; a name a tool has is refused and asked again.
    SketchRecord* second = MakeTool({{true, "Tool #1"}, {true, "Mirror"}});
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->name, "Mirror");
    prompts = PortTakeRecordedPrompts();
    std::vector<std::string> seen;
    for (const PortRecordedPrompt& p : prompts)
        seen.push_back(p.kind == PortRecordedPrompt::Dialog ? "dialog " + p.text : p.title);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"dialog Tool #2", "Duplicate Name", "dialog Tool #1"}));
    // Cancelling makes no tool.
    EXPECT_EQ(MakeTool({{false, ""}}), second);
    EXPECT_EQ(ToolListCount(DocToolList(doc->Record())), 2);
}

// A tool's name shows as it was typed: an ampersand in it is no mnemonic.
TEST_F(ScriptBarFixture, AToolNamedWithAnAmpersandShowsItInTheCustomToolsMenu) {
    ASSERT_NE(MakeTool({{true, "A&B"}}), nullptr);
    ToolMenu menu;
    {
        SketchCurrentScope scope(page);
        ToolMenuBuild(&menu, ToolMenuChooseMode);
    }
    std::unique_ptr<QMenu> q(
        PortBuildToolMenu(menu.entries.data(), int(menu.entries.size()), frame.get()));
    QAction* tool = q->actions().last();
    EXPECT_EQ(tool->text(), "A&&B");
    EXPECT_EQ(tool->iconText(), "A&B") << "as drawn";
    // Chosen by its name through the port's tracking.
    PortQueueDialogAnswer({true, "A&B", nullptr});
    EXPECT_EQ(PortTrackToolMenu(menu.entries.data(), int(menu.entries.size()), {0, 0}),
              menu.entries.back().command);
    PortTakeRecordedPrompts();
}

TEST_F(ScriptBarFixture, TheCustomToolsMenuHasItsCommandsAndTheDocumentsTools) {
    MakeTool();
    ToolMenu menu;
    {
        SketchCurrentScope scope(page);
        ToolMenuBuild(&menu, ToolMenuChooseMode);
    }
    std::unique_ptr<QMenu> q(
        PortBuildToolMenu(menu.entries.data(), int(menu.entries.size()), frame.get()));
    QStringList texts;
    for (QAction* a : q->actions())
        texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, QStringList({"Create New Tool...", "Tool Options...", "Show Script View", "-",
                                  "-- This Document --", "Vee"}))
        << texts.join("|").toStdString();
    QAction* vee = q->actions().last();
    EXPECT_TRUE(vee->isChecked());
    EXPECT_FALSE(q->actions()[4]->isEnabled());
    // Hovered entries prompt in the status bar.
    QStringList prompts;
    for (QAction* a : q->actions())
        prompts << a->statusTip();
    EXPECT_EQ(prompts, QStringList({"Create a new custom tool from the selected objects",
                                    "Use the Tool Options dialog to manage custom tools",
                                    "Show the currently-chosen tool as a script", "", "",
                                    "Choose this tool to use in the sketch"}));
    // Choosing it through the port's tracking (answered by text) arms the tool.
    PortQueueDialogAnswer({true, "Vee", nullptr});
    {
        SketchCurrentScope scope(page);
        ToolSelectKind(ToolTranslateArrow);
        EXPECT_TRUE(ToolMenuTrack(ToolMenuChooseMode, {0, 0}));
    }
    ToolList* list = nullptr;
    int index = -1;
    EXPECT_TRUE(ToolGetCurrent(&list, &index));
    EXPECT_EQ(list, DocToolList(doc->Record()));
}

} // namespace
