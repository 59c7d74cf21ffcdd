// Pop-up menu buttons and formatted-text controls on real widgets.
#include "engine/core/port.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_tree.h"
#include "shell/dialogs/krv_dialog.h"
#include "shell/dialogs/popup_controls.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTimer>
#include <QWidgetAction>
#include <QtTest/QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Tests menu buttons, the fitting of formatted text into a box, and menus made of such text.
// Formatted text comes from this parser helper, and its tree has to be freed by the caller unless
// a CMfsStatic takes it over. Blocking menus are worked by a zero-delay timer set beforehand,
// which fires once the menu's own event loop runs. Fitting is measured with made-up font metrics,
// so those results do not depend on installed fonts.
MfsNode* Tree(const char* markup) {
    MfsNode* tree = nullptr;
    MfsParseContext context{};
    MfsParseN(&tree, markup, std::strlen(markup), &context);
    return tree;
}

TEST(PopupMenuButton, ItemIdsCountSeparatorsToo) {
    CPopupMenuButton button(1100, "&Color");
    button.SetItems({"Red", "-", "Green", "Blue"}, 500);
    QMenu menu;
    button.BuildMenu(&menu);
    const QList<QAction*> actions = menu.actions();
    // The title, a separator and the four entries, the "-" included. Ids go by position in the
    // list: Red 500, the separator 501, Green 502, Blue 503.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), "&Color");
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->data().toInt(), 500);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->data().toInt(), 502);
    EXPECT_EQ(actions[5]->data().toInt(), 503);
}

TEST(PopupMenuButton, PressesAndTheAcceleratorLetter) {
    CPopupMenuButton plain(1100, "Plain");
    plain.Attach();
    // No ampersand in the text means no accelerator letter.
    EXPECT_TRUE(plain.AcceleratorLetter().isNull());
    CPopupMenuButton button(1100, "&Color");
    button.Attach();
    EXPECT_EQ(button.AcceleratorLetter(), 'C');
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&button));
    QSignalSpy commands(&button, &CPopupMenuButton::command);
    // Without items the owner hears id + 2000 and runs its own menu; the pick filter is told.
    bool openDuring = false;
    // Reads the flag while the signal is being delivered, because it is down again once the press
    // is over.
    QObject::connect(&button, &CPopupMenuButton::command, [&] { openDuring = ComboListOpen; });
    // The mouse and the accelerator key must each send one command, 1100 + 2000 = 3100.
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setFocus();
    QTest::keyRelease(&button, Qt::Key_C);
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0][0].toInt(), 3100);
    EXPECT_TRUE(openDuring);
    EXPECT_FALSE(ComboListOpen);
    // With items, the chosen one's id.
    button.SetItems({"Red", "-", "Green"}, 500);
    // Press() blocks while the menu is open, so the choice has to be scheduled before it.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Index 4 counts the title and its separator: title, separator, Red, separator, Green.
        // Green's id is 502.
        menu->actions()[4]->trigger();
        menu->close();
    });
    button.Press();
    // The spy still holds the two earlier commands, so this is the third.
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[2][0].toInt(), 502);
}

// Counts the pixels of one colour, ignoring alpha. QRect's right() and bottom() are inside the
// rectangle, hence the <= in both loops.
int Ink(const QImage& image, const QRect& r, QRgb colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

TEST(PopupMenuButton, ArrowIsBlackOrEmbossed) {
    CPopupMenuButton button(1, "");
    button.resize(60, 24);
    // The arrow's box: 15..7 pixels from the right edge, 8..12 below the top.
    const QRect arrow(60 - 15, 8, 9, 5);
    QImage enabled = button.grab().toImage();
    EXPECT_GT(Ink(enabled, arrow, qRgb(0, 0, 0)), 10);
    button.setEnabled(false);
    QImage disabled = button.grab().toImage();
    EXPECT_EQ(Ink(disabled, arrow, qRgb(0, 0, 0)), 0);
    // The embossed arrow has a white copy one pixel down and to the right, so the box is shifted
    // to match.
    EXPECT_GT(Ink(disabled, arrow.translated(1, 1), qRgb(255, 255, 255)), 5);
}

// Font heights are negative here, so the sign is turned. Division drops the fraction: size 9 gives
// width 4, the same as size 8.
int Half(const PortFontSpec* f, unsigned char) { return -f->height / 2; }
// Ascent is three quarters and descent one fifth of the size, each cut to whole pixels: size 12
// gives 9 + 2 = 11.
void Heights(const PortFontSpec* f, int* a, int* d, int* l) {
    *a = -f->height * 3 / 4;
    *d = -f->height / 5;
    *l = 0;
}

TEST(MfsStaticText, ShrinksUpToFourStepsToFit) {
    const PortTextMeasurer measurer{Heights, Half};
    PortSetTextMeasurer(&measurer);
    MfsNode* tree = Tree("<T'abcdef'>");
    ASSERT_NE(tree, nullptr);
    PortDevice* device = PortDesktopDeviceGet();
    ViewCanvas canvas{};
    canvas.device = device;
    // Size 20 steps down to 12, 10, 9 and 8 pixels; six characters of half the size each
    // (whole pixels) are 60, 36, 30, 24 and 24 wide; the heights are 19, 11, 9, 7 and 7.
    struct {
        // The text must be narrower than the box, not equal to it: 61 takes the 60 wide text at
        // level 0, while 60 needs level 1. At 24 nothing fits and the last level, 4, is used. In
        // the 100 by 10 box the height decides, and 9 at level 2 is the first below 10.
        int width, height, level;
    } cases[] = {{61, 100, 0}, {60, 100, 1}, {40, 100, 1}, {31, 100, 2},
                 {25, 100, 3}, {24, 100, 4}, {10, 100, 4}, {100, 10, 2}};
    for (const auto& c : cases) {
        // Packs both sizes into one number for the failure message: 61 by 100 reads 61100.
        SCOPED_TRACE(c.width * 1000 + c.height);
        MfsPort port{};
        port.device = &canvas;
        MfsStyleInit(&port.style, 1);
        port.style.attr[MfsStyleSize] = 20;
        EXPECT_EQ(MfsFitLevel(tree, &port, c.width, c.height), c.level);
    }
    PortDesktopDeviceRelease(device);
    // The measurer is a local of this test, so it is unregistered before it goes out of scope.
    PortSetTextMeasurer(nullptr);
    MfsNodeFree(tree);
}

TEST(MfsStaticText, OwnsItsTextAndPaintsIt) {
    CMfsStatic control;
    control.resize(30, 20);
    // The return value says whether the control now has a text.
    EXPECT_FALSE(control.SetText(nullptr));
    // The control takes over the tree, so the test does not free it, nor the one that replaces it
    // below.
    EXPECT_TRUE(control.SetText(Tree("<T'a very long text that cannot fit'>")));
    // The grab paints the control, which is when the level checked next is worked out.
    const QImage image = control.grab().toImage();
    EXPECT_EQ(control.FitLevel(), 4);
    EXPECT_TRUE(control.SetText(Tree("<T'x'>")));
    EXPECT_FALSE(control.SetText(nullptr));
    EXPECT_EQ(control.Text(), nullptr);
    (void)image;
}

TEST(MfsMenu, ItemsTakeTheSizeOfTheirText) {
    MfsNode* a = Tree("<T'a'>");
    MfsNode* b = Tree("<T'a much longer item'>");
    {
        // The inner block destroys the menu before the trees are freed, because its items use
        // them.
        CMfsMenu menu;
        QAction* first = menu.AddItem(a, 7);
        menu.AddItem(b, 8, false, true);
        auto* wa = static_cast<QWidgetAction*>(first);
        auto* wb = static_cast<QWidgetAction*>(menu.actions()[1]);
        EXPECT_LT(wa->defaultWidget()->sizeHint().width(), wb->defaultWidget()->sizeHint().width());
        // The item is as high as its text's ascent and descent plus 6 pixels.
        EXPECT_EQ(wa->defaultWidget()->sizeHint().height(), a->box.fullAscent + a->box.descent + 6);
        EXPECT_TRUE(wb->isChecked());
        QTimer::singleShot(0, [&menu] {
            menu.actions()[0]->trigger();
            menu.close();
        });
        // Track() blocks until the timer above picks the first item, then returns that item's id.
        EXPECT_EQ(menu.Track(QPoint(10, 10)), 7);
    }
    MfsNodeFree(a);
    MfsNodeFree(b);
}

} // namespace
