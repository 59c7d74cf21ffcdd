// What the menus say beyond their items' names, on the real widgets: the status-bar prompt of
// each engine item while it is hovered, and the check mark of the current font.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/mfs/mfs_style.h"
#include "platform/qt/port_menus.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "tests/shell/frame_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

QString ListText(int list, int item) {
    char buffer[256];
    PortLoadListString(list, item, buffer);
    return KrvToQString(buffer);
}

struct PromptFixture : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override { shelltest::ShowFrame(frame); }
    void TearDown() override {
        frame.reset();
        PortTakeRecordedPrompts();
    }
    QString Status() const { return frame->statusBar()->currentMessage(); }
    std::vector<QAction*> EngineItems() const {
        std::vector<QAction*> out;
        std::vector<QMenu*> menus;
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu()) menus.push_back(a->menu());
        while (!menus.empty()) {
            QMenu* m = menus.back();
            menus.pop_back();
            for (QAction* a : m->actions()) {
                const int id = a->data().toInt();
                if (id >= kMenuCommandBase && id <= kMenuCommandLast) out.push_back(a);
                if (a->menu()) menus.push_back(a->menu());
            }
        }
        return out;
    }
};

// Every command row has its prompt, and every engine item carries its row's.
TEST_F(PromptFixture, EveryEngineItemCarriesItsRowsPrompt) {
    for (int row = 0; row < 113; ++row)
        EXPECT_FALSE(ListText(4, row).isEmpty()) << row;
    const std::vector<QAction*> items = EngineItems();
    ASSERT_GT(items.size(), 100u);
    for (QAction* a : items) {
        const int row = CmdItemCommand(a->data().toInt() - kMenuCommandBase);
        EXPECT_EQ(a->statusTip(), ListText(4, row)) << a->text().toStdString();
    }
}

// Hovering an item shows its prompt; leaving it brings the engine's prompt back.
TEST_F(PromptFixture, AHoveredItemsPromptShowsThenTheEnginesComesBack) {
    ASSERT_NE(frame->OnFileNew(), nullptr);
    char hint[256];
    ASSERT_GT(PortLoadListString(16, 10, hint), 0);
    StatusHintSet(16, 10);
    QCoreApplication::processEvents();
    ASSERT_EQ(Status().toStdString(), hint);
    // Opened from the bar, as a person opens it.
    QMenu* file = frame->menuBar()->actions().first()->menu();
    frame->menuBar()->setActiveAction(file->menuAction());
    QTest::qWait(20);
    ASSERT_TRUE(file->isVisible());
    QAction* open = nullptr;
    for (QAction* a : file->actions())
        if (a->data().toInt() >= kMenuCommandBase &&
            CmdItemCommand(a->data().toInt() - kMenuCommandBase) == 16)
            open = a;
    ASSERT_NE(open, nullptr);
    file->setActiveAction(open);
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), ListText(4, 16));
    EXPECT_EQ(Status(), "Open an existing document");
    // A greyed item says what it would do as well.
    QAction* greyed = nullptr;
    for (QAction* a : file->actions())
        if (a->data().toInt() >= kMenuCommandBase && !a->isEnabled()) greyed = a;
    ASSERT_NE(greyed, nullptr);
    file->setActiveAction(greyed);
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), greyed->statusTip());
    EXPECT_FALSE(Status().isEmpty());
    file->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(Status().toStdString(), hint);
    // The help items have theirs too.
    bool helpTip = false;
    for (QAction* a : frame->Menus()->HelpMenu()->actions())
        helpTip |= !a->isSeparator() && a->statusTip() == ListText(23, 1);
    EXPECT_TRUE(helpTip);
}

// The Font submenu checks the font of the selection's common text style, and nothing when the
// selection has none in common.
TEST_F(PromptFixture, TheFontMenuChecksTheCurrentFont) {
    if (PortFontCount() < 4) GTEST_SKIP() << "fewer than three installed fonts";
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    CKRVView* v = d->GetActiveView();
    int group = 0, item = 0;
    ASSERT_TRUE(ToolboxFindTool(ToolPoint, &group, &item));
    ToolboxSelectInFront(group, item);
    for (QPoint p : {QPoint(40, 40), QPoint(120, 60)}) {
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, p);
    }
    std::vector<ObjectRecord*> points;
    for (ObjectRecord* o = d->GetActiveSketch()->firstObject; o; o = o->next)
        if (o->kind == KindPoint && !o->provisional) points.push_back(o);
    ASSERT_EQ(points.size(), 2u);
    auto fontName = [](int font) {
        std::vector<char> record(FontGetInfo(nullptr, font) + 2, 0);
        FontGetInfo(record.data(), font);
        return KrvToQString(record.data() + 2).replace('&', "&&");
    };
    auto checked = [] {
        QStringList names;
        for (QAction* a : FontMenu()->actions())
            if (a->isChecked()) names << a->text();
        return names;
    };
    ASSERT_NE(FontMenu(), nullptr);
    SketchRecord* sketch = d->GetActiveSketch();
    struct Case {
        int first, second; // font indexes of the two points' labels; -1 not selected
        int expected;      // font index checked, 0 none
    } cases[] = {{3, -1, 3}, {3, 3, 3}, {3, 4, 0}, {-1, -1, 0}, {2, -1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 10 + c.second);
        {
            SketchCurrentScope scope(sketch);
            SelClear();
            const int fonts[2] = {c.first, c.second};
            for (int i = 0; i < 2; ++i) {
                if (fonts[i] < 0) continue;
                LabelShow(points[i], 1, nullptr, 0);
                ObjTextStyleForWrite(points[i])[MfsStyleFont] = static_cast<int16_t>(fonts[i]);
                SelAdd(points[i]);
            }
        }
        frame->Menus()->MarkCurrentFont();
        EXPECT_EQ(checked(), c.expected ? QStringList{fontName(c.expected)} : QStringList{});
    }
}

} // namespace

namespace {

// Opening a menu during a tool application ends it, and what it had drawn is gone before the
// menu shows.
TEST_F(PromptFixture, OpeningAMenuEndsTheToolApplication) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    CKRVView* v = d->GetActiveView();
    int group = 0, item = 0;
    ASSERT_TRUE(ToolboxFindTool(ToolSegment, &group, &item));
    ToolboxSelectInFront(group, item);
    QTest::qWait(20);
    const QPoint at(80, 70);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
    // The preview runs from the first click to the pointer.
    const QPoint to(200, 70), middle(140, 70);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), v->viewport()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(v->viewport(), &move);
    ASSERT_TRUE(InteractionState() & ModeToolApplication);
    QTest::qWait(30); // the preview is drawn by the next engine step
    ASSERT_NE(QColor(v->BackBuffer()->pixel(middle)), QColor(Qt::white));
    QMenu* edit = frame->menuBar()->actions().at(1)->menu();
    frame->menuBar()->setActiveAction(edit->menuAction());
    EXPECT_FALSE(InteractionState() & ModeToolApplication);
    EXPECT_EQ(QColor(v->BackBuffer()->pixel(middle)), QColor(Qt::white));
    edit->hide();
}

} // namespace
