// The menu pieces around the engine's items, on the real widgets: the command pop-up of the
// sketch view, the colour items, the Text submenu with the installed fonts, the help menu.
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/tools/toolbox.h"
#include "platform/qt/port_menus.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

struct MenuFixture : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    KrvMenuBar* menus = nullptr;
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        menus = frame->Menus();
    }
    void TearDown() override {
        frame.reset();
        PortSetColorMenuMark(0, false);
        PortTakeRecordedPrompts();
    }
    static QStringList Texts(const QMenu* menu) {
        QStringList t;
        for (QAction* a : menu->actions())
            t << (a->isSeparator() ? QString("-") : a->text().section('\t', 0, 0).remove('&'));
        return t;
    }
};

// Opens the pop-up at global and reports what was shown, then closes it unchosen.
struct ShownPopup {
    QRect geometry;
    QStringList texts;
    int anchorCenterY = -1;
};
ShownPopup ShowAndClose(KrvMenuBar* menus, const QPoint& global, bool background) {
    ShownPopup shown;
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        shown.geometry = popup->geometry();
        shown.texts = MenuFixture::Texts(popup);
        // The Properties or Preferences entry is the anchor, else the first entry.
        QAction* anchor = nullptr;
        for (QAction* a : popup->actions()) {
            const QString text = a->text().remove('&');
            if (!a->isSeparator() && !anchor) anchor = a;
            if (text.startsWith("Properties") || text.startsWith("Preferences")) {
                anchor = a;
                break;
            }
        }
        if (anchor)
            shown.anchorCenterY = popup->mapToGlobal(popup->actionGeometry(anchor).center()).y();
        popup->close();
    });
    menus->ShowCommandPopup(global, background, !background);
    return shown;
}

TEST_F(MenuFixture, ThePopupOffersTheEnabledCommandsOfTheClickedPlace) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    for (bool background : {true, false}) {
        QMenu* popup = menus->BuildCommandPopup(background, !background, nullptr);
        ASSERT_NE(popup, nullptr) << background;
        for (QAction* entry : popup->actions()) {
            if (entry->isSeparator() || entry->menu()) continue;
            const int item = entry->data().toInt() - kMenuCommandBase;
            QAction* original = menus->ActionForItem(item);
            ASSERT_NE(original, nullptr);
            // Only what the bar offers now, and only what belongs to this place.
            EXPECT_TRUE(original->isEnabled());
            EXPECT_TRUE(CmdInContextMenu(item, background, !background));
            EXPECT_EQ(entry->text(), original->text());
        }
        // On an object the colours come along; on the background they do not.
        const QStringList texts = Texts(popup);
        EXPECT_EQ(texts.contains("Color"), !background);
        EXPECT_FALSE(texts.startsWith("-"));
        EXPECT_FALSE(texts.endsWith("-"));
        EXPECT_FALSE(texts.join('|').contains("-|-"));
        for (QAction* a : popup->actions())
            if (a->menu()) {
                EXPECT_EQ(a->menu()->actions().size(), 16);
            }
        delete popup;
    }
    // The background pop-up runs what is chosen: Close closes the sketch.
    QMenu* popup = menus->BuildCommandPopup(true, false, nullptr);
    ASSERT_NE(popup, nullptr);
    QAction* close = nullptr;
    for (QAction* a : popup->actions())
        if (a->text().section('\t', 0, 0).remove('&') == "Close") close = a;
    ASSERT_NE(close, nullptr);
    close->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame->Documents().empty());
    delete popup;
}

TEST_F(MenuFixture, ThePopupOpensUnderThePointerAndStaysOnTheScreen) {
    ASSERT_NE(frame->OnFileNew(), nullptr);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint middle = work.center();
    ShownPopup shown = ShowAndClose(menus, middle, true);
    ASSERT_FALSE(shown.texts.isEmpty());
    // On the background the Preferences entry comes under the pointer.
    EXPECT_NEAR(shown.anchorCenterY, middle.y(), 1);
    EXPECT_EQ(shown.geometry.left(), middle.x() - 1);
    // Near the bottom it moves up to fit and to the right, off the pointer.
    const QPoint low(middle.x(), work.bottom() - 2);
    shown = ShowAndClose(menus, low, true);
    EXPECT_LE(shown.geometry.bottom(), work.bottom() - 4);
    EXPECT_EQ(shown.geometry.left(), low.x() - 1 + 21);
    // And near the top it starts at the top, moved right as well.
    const QPoint high(middle.x(), work.top());
    shown = ShowAndClose(menus, high, true);
    EXPECT_EQ(shown.geometry.top(), work.top());
    EXPECT_EQ(shown.geometry.left(), high.x() - 1 + 21);
}

TEST_F(MenuFixture, ARightClickInTheViewOpensThePopup) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    CKRVView* view = d->GetActiveView();
    ASSERT_NE(view, nullptr);
    QStringList texts;
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            texts = Texts(popup);
            popup->close();
        }
    });
    const QPoint at = view->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_TRUE(texts.contains("Close"));
}

TEST_F(MenuFixture, ColourItemsShowTheCustomColoursAndMarkTheCurrentOne) {
    for (QMenu* menu : {menus->ColorMenu(), menus->PortGetColorPopup()}) {
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_GE(actions.size(), 16);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(actions[i]->data().toInt(), kCmdColorFirst + i);
        struct Case {
            uint32_t mark;
            bool known;
            int checked; // -1: none
        };
        // Item 0 is black, item 1 red (0x0000FF as the chooser stores it).
        for (const Case& c : {Case{0x0000FF, true, 1}, Case{0x000000, true, 0},
                              Case{0x123456, true, -1}, Case{0x0000FF, false, -1}}) {
            PortSetColorMenuMark(c.mark, c.known);
            Q_EMIT menu->aboutToShow();
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(actions[i]->isChecked(), i == c.checked) << c.mark << " " << i;
        }
        // A chosen colour goes to the edited text or the selected objects.
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(actions[i]->isEnabled());
        const QImage swatch = actions[1]->icon().pixmap(28, 14).toImage();
        EXPECT_EQ(QColor(swatch.pixel(8, 7)), QColor(255, 0, 0));
        const QImage greyed = actions[1]->icon().pixmap(28, 14, QIcon::Disabled).toImage();
        EXPECT_EQ(QColor(greyed.pixel(8, 7)), QColor(255, 0, 0));
    }
    int chosen = -1;
    menus->onColorItem = [&](int i) { chosen = i; };
    Q_EMIT menus->ColorMenu()->aboutToShow();
    QAction* blue = menus->ColorMenu()->actions()[6];
    EXPECT_TRUE(blue->isEnabled());
    blue->trigger();
    EXPECT_EQ(chosen, 6);
    menus->onColorItem = nullptr;
}

TEST_F(MenuFixture, TheTextSubmenuHoldsTheSizesAndTheInstalledFontsOnce) {
    for (int build = 0; build < 2; ++build) {
        QMenu* text = menus->TextMenu();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(FontMenu(), text);
        EXPECT_EQ(text->title(), "Te&xt");
        int textMenus = 0;
        for (QAction* a : menus->TopMenu("&Display")->actions())
            textMenus += a->menu() && a->menu()->title() == "Te&xt";
        EXPECT_EQ(textMenus, 1);
        const QList<QAction*> actions = text->actions();
        ASSERT_EQ(actions.size(), 3 + PortFontCount() - 1);
        EXPECT_EQ(actions[0]->data().toInt(), kCmdIncreaseSize);
        EXPECT_EQ(actions[1]->data().toInt(), kCmdDecreaseSize);
        EXPECT_TRUE(actions[2]->isSeparator());
        char face[300];
        for (int i = 3; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]->data().toInt(), kFontMenuFirstId + i - 3);
            FontGetInfo(face, i - 3 + 2);
            EXPECT_EQ(actions[i]->text().replace("&&", "&"), QString::fromLocal8Bit(face + 2));
        }
        // The Text Style command's state is the submenu's, and its title stays.
        uint16_t name, variant;
        int32_t enabled, parameter;
        int item = -1;
        for (int i = 0; i < 8192 && item < 0; ++i)
            if (menus->ActionForItem(i) == text->menuAction()) item = i;
        ASSERT_GE(item, 0);
        ASSERT_TRUE(CmdItemGetState(item, &name, &variant, &enabled, &parameter));
        EXPECT_EQ(text->menuAction()->isEnabled(), enabled != 0);
        EXPECT_EQ(FontListEnabled(), enabled != 0);
        EXPECT_EQ(text->title(), "Te&xt");
        // Nothing sets a font yet: greyed, whatever the command says.
        Q_EMIT text->aboutToShow();
        if (actions.size() > 3) {
            EXPECT_FALSE(actions[3]->isEnabled());
        }
        EXPECT_EQ(menus->Build(nullptr, 0), 0);
    }
}

TEST_F(MenuFixture, TheHelpMenuOpensPagesOfTheHelpFolder) {
    QMenu* help = menus->HelpMenu();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(menus->TopMenu("&Help"), help);
    ASSERT_FALSE(help->actions().isEmpty());
    EXPECT_EQ(help->actions()[0]->data().toInt(), kCmdHelpFirst);
    EXPECT_EQ(Texts(help)[0], "Korvelane Help");
    struct Case {
        const char* address;
        QString expected;
    };
    const QString folder = "file://" + QCoreApplication::applicationDirPath() + "/Korvelane Help/";
    for (const Case& c : {Case{"help://hHome.htm", folder + "hHome.htm"},
                          Case{"HELP://hRotate.htm", folder + "hRotate.htm"},
                          Case{"https://example.org/x", "https://example.org/x"}})
        EXPECT_EQ(KrvHelpAddress(c.address), c.expected) << c.address;
    // No help folder lies beside the test program: choosing the entry says so.
    PortTakeRecordedPrompts();
    help->actions()[0]->trigger();
    const auto prompts = PortTakeRecordedPrompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].text.find("elp"), std::string::npos) << prompts[0].text;
}

TEST_F(MenuFixture, InteriorOffersSectorOrSegmentWhileTheEngineAsksForIt) {
    const int item = menus->ItemForRow(9); // Interior
    ASSERT_GE(item, 0);
    QAction* interior = menus->ActionForItem(item);
    ASSERT_NE(interior, nullptr);
    uint16_t name, variant;
    int32_t enabled, parameter;
    ASSERT_TRUE(CmdItemGetState(item, &name, &variant, &enabled, &parameter));
    struct Case {
        int nameItem;
        QStringList texts;
    };
    for (const Case& c :
         {Case{17, {"Arc Sector", "Arc Segment"}}, Case{18, {"Arc Sectors", "Arc Segments"}}}) {
        CmdItemSetState(item, 1, c.nameItem, CmdVariantArcInterior, 0, 0);
        menus->PortSetMenuItem(item, true);
        ASSERT_EQ(interior->menu(), menus->ArcInteriorMenu());
        EXPECT_EQ(Texts(interior->menu()), c.texts);
        EXPECT_EQ(PortArcInteriorChoice(), 1);
    }
    // The sector entry carries the command's shortcut; choosing the segment sets the choice.
    EXPECT_TRUE(interior->menu()->actions()[0]->text().endsWith("\tCtrl+P"));
    interior->menu()->actions()[1]->trigger();
    EXPECT_EQ(PortArcInteriorChoice(), 0);
    interior->menu()->actions()[0]->trigger();
    EXPECT_EQ(PortArcInteriorChoice(), 1);
    // Back to a plain item when the engine says so, and a rebuild leaves no submenu behind.
    CmdItemSetState(item, enabled, name, variant, 0, parameter);
    menus->PortSetMenuItem(item, true);
    EXPECT_EQ(interior->menu(), nullptr);
    CmdItemSetState(item, 1, 17, CmdVariantArcInterior, 0, 0);
    menus->PortSetMenuItem(item, true);
    EXPECT_EQ(menus->Build(nullptr, 0), 0);
    QAction* rebuilt = menus->ActionForItem(menus->ItemForRow(9));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->menu(), nullptr);
}

// The shortcut each menu item shows after its name, with Shift up and held as the menu opens:
// Delete reads "Del", and Undo All and Redo All show the Shift combination that reaches them.
TEST_F(MenuFixture, MenuItemsShowTheirShortcutForTheShiftStateTheMenuOpensIn) {
    CBrenmarkDoc* d = frame->OnFileNew();
    ASSERT_NE(d, nullptr);
    CKRVView* view = d->GetActiveView();
    ASSERT_NE(view, nullptr);
    // Two points made with the point tool, one undone: one step each way.
    int group = 0, tool = 0;
    ASSERT_TRUE(ToolboxFindTool(ToolPoint, &group, &tool));
    ToolboxSelectInFront(group, tool);
    for (int16_t x : {100, 200})
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->SketchRectToDevice({x, 100, int16_t(x + 1), 101}).topLeft());
    frame->RefreshCommands();
    menus->ActionForItem(menus->ItemForRow(23))->trigger();
    SketchRecord* sketch = d->GetActiveSketch();
    ASSERT_NE(sketch->undoLast, nullptr);
    ASSERT_NE(sketch->undoRedo, nullptr);
    QMenu* edit = menus->TopMenu("&Edit");
    ASSERT_NE(edit, nullptr);
    auto textOfRow = [&](int row) {
        QAction* a = menus->ActionForItem(menus->ItemForRow(row));
        return (a ? a->text().remove('&') : QString("(none)")).toStdString();
    };
    struct Case {
        int row;
        bool shift;
        const char* text;
    } cases[] = {
        {100, false, "Clear\tDel"},
        {23, false, "Undo Construct Point\tCtrl+Z"},
        {24, false, "Redo Construct Point\tCtrl+R"},
        {23, true, "Undo All\tShift+Ctrl+Z"},
        {24, true, "Redo All\tShift+Ctrl+R"},
        {100, true, "Clear\tDel"},
        {46, true, "Select All Points\tCtrl+A"},
        {23, false, "Undo Construct Point\tCtrl+Z"},
        {24, false, "Redo Construct Point\tCtrl+R"},
    };
    for (const Case& c : cases) {
        if (c.shift)
            QTest::keyPress(frame->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        else
            QTest::keyRelease(frame->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
        ASSERT_EQ(bool(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier), c.shift);
        edit->popup(frame->mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        EXPECT_EQ(textOfRow(c.row), c.text) << c.row << " shift " << c.shift;
        edit->close();
        QApplication::processEvents();
    }
    // The Shift combination reaches the Shift variant's item.
    QAction* undo = menus->ActionForItem(menus->ItemForRow(23));
    EXPECT_TRUE(undo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
}

} // namespace
