// The keys of the main window pressed on the real widgets, in a document window as a user
// would: each reaches one action and no two actions share a key.
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/objects/point.h"
#include "platform/qt/unattended.h"
#include "shell/app/accelerators.h"
#include "shell/app/child_frame.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "tests/shell/frame_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMap>
#include <QMdiArea>
#include <QMenu>
#include <QShortcutEvent>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Takes the shortcut events of the actions it watches, so that no command runs, and records
// which action got which key.
struct ShortcutCatcher : QObject {
    struct Hit {
        // Null if the filter was installed on something other than an action.
        QAction* action;
        QKeySequence keys;
        // Qt sets this when more than one live shortcut matches the keys.
        bool ambiguous;
    };
    std::vector<Hit> hits;
    // Returning true ends the delivery, so the action is not triggered; other events pass through
    // untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut) return false;
        auto* e = static_cast<QShortcutEvent*>(event);
        hits.push_back({qobject_cast<QAction*>(watched), e->key(), e->isAmbiguous()});
        return true;
    }
};

struct ShortcutFixture : ::testing::Test {
    std::unique_ptr<CMainFrame> frame;
    CBrenmarkDoc* doc = nullptr;
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
        // Qt matches window shortcuts against the active window, so without this the keys sent to
        // the view could reach no action.
        QApplication::setActiveWindow(frame.get());
        doc = frame->OnFileNew();
        ASSERT_NE(doc, nullptr);
        Focus();
    }
    void TearDown() override {
        shelltest::CloseFrame(frame);
        // Empties the record of prompts, so that the counts in the next test start from zero.
        PortTakeRecordedPrompts();
    }
    // Asked for anew at each use, because the tests open and close documents and the active view
    // changes with them.
    CKRVView* View() const { return frame->ActiveDocument()->GetActiveView(); }
    void Focus() {
        View()->setFocus();
        // Lets the focus change be delivered before a key is sent.
        QApplication::processEvents();
    }
    // Every action of the main window that has a key: the menus', the window's own, the
    // document windows' system menus.
    std::vector<QAction*> KeyedActions() const {
        std::vector<QAction*> keyed;
        for (QAction* a : frame->findChildren<QAction*>())
            if (!a->shortcuts().isEmpty()) keyed.push_back(a);
        return keyed;
    }
    // Creates a point without parents, places it and then updates it, all with the front sketch
    // current.
    ObjectRecord* NewPoint(int x, int y) {
        SketchCurrentScope scope(FrontSketch);
        int16_t code = 0;
        ObjectRecord* p = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
        PointSetPosition(p, x, y, 1, nullptr, 0);
        ObjUpdate(p, nullptr, 1);
        return p;
    }
    int Objects() const {
        int n = 0;
        for (ObjectRecord* o = FrontSketch->firstObject; o; o = o->next)
            ++n;
        return n;
    }
};

// A label for failure messages: the text before the tab, without ampersands, then the object name.
// For example, "&Larger\tAlt+." with the object name "big" gives "Larger (big)".
QString Name(const QAction* a) {
    return a->text().section('\t', 0, 0).remove('&') + " (" + a->objectName() + ")";
}

TEST_F(ShortcutFixture, NoTwoActionsShareAKey) {
    // Keyed by the portable text of the sequence, so equal keys meet in one entry whichever action
    // they come from. An entry with two names is a clash.
    QMap<QString, QStringList> owners;
    for (QAction* a : KeyedActions())
        for (const QKeySequence& k : a->shortcuts())
            owners[k.toString(QKeySequence::PortableText)] << Name(a);
    // Without any keys the loop below would check nothing and pass.
    ASSERT_FALSE(owners.isEmpty());
    for (auto it = owners.begin(); it != owners.end(); ++it)
        EXPECT_EQ(it.value().size(), 1)
            << it.key().toStdString() << ": " << it.value().join(", ").toStdString();
}

TEST_F(ShortcutFixture, EveryKeyReachesItsOwnActionOnce) {
    ShortcutCatcher catcher;
    // Collected once: wasEnabled is filled in the same order, and the restoring loop matches the
    // two by index.
    const std::vector<QAction*> keyed = KeyedActions();
    std::vector<bool> wasEnabled;
    for (QAction* a : keyed) {
        wasEnabled.push_back(a->isEnabled());
        // Greyed items take no key; enabled here, the catcher keeps their commands from
        // running.
        a->setEnabled(true);
        a->installEventFilter(&catcher);
    }
    // Submenus take keys only while their own entry is live.
    std::vector<QAction*> submenus;
    for (QMenu* m : frame->findChildren<QMenu*>())
        if (!m->menuAction()->isEnabled()) {
            // Only the submenus that were greyed are noted, so setting them all back to disabled
            // at the end restores the former state.
            submenus.push_back(m->menuAction());
            m->menuAction()->setEnabled(true);
        }
    int pressed = 0;
    for (QAction* a : keyed)
        for (const QKeySequence& k : a->shortcuts()) {
            // Emptied before each press, so the size is the number of actions this one key
            // reached.
            catcher.hits.clear();
            Focus();
            QTest::keySequence(View(), k);
            ++pressed;
            const std::string what = (k.toString() + " for " + Name(a)).toStdString();
            // Fatal, because the checks after it read the first hit. The size would be 0 for a key
            // that reached no action.
            ASSERT_EQ(catcher.hits.size(), 1u) << what;
            EXPECT_EQ(catcher.hits[0].action, a) << what;
            // Qt can deliver clashing keys to one action at a time, so a single hit does not rule
            // out a clash; the flag does.
            EXPECT_FALSE(catcher.hits[0].ambiguous) << what;
        }
    for (size_t i = 0; i < keyed.size(); ++i) {
        keyed[i]->removeEventFilter(&catcher);
        keyed[i]->setEnabled(wasEnabled[i]);
    }
    for (QAction* a : submenus)
        a->setEnabled(false);
    // The window's own table is among them.
    const KrvAccelerators* own = frame->Accelerators();
    // Shows that the search through the window's children also found the actions of the
    // accelerator table, and so that their keys were pressed above.
    for (QAction* a : {own->Help(), own->ContextHelp(), own->StopAllSketches()})
        EXPECT_NE(std::find(keyed.begin(), keyed.end(), a), keyed.end()) << Name(a).toStdString();
    // Counts key sequences, not actions: an action with two shortcuts adds 2. The bound catches a
    // search that finds too few.
    EXPECT_GT(pressed, 30);
}

TEST_F(ShortcutFixture, EveryKeyAMenuShowsIsOneOfItsItemsKeys) {
    int shown = 0;
    for (QMenu* menu : frame->findChildren<QMenu*>())
        for (QAction* a : menu->actions()) {
            // Qt menus show what follows a tab in the text as the key. Without a tab this is empty
            // and the item is skipped.
            const QString text = a->text().section('\t', 1);
            if (text.isEmpty()) continue;
            ++shown;
            // Parsed into a sequence, so the comparison is between keys and not between spellings.
            const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
            // "Del" is the plain Delete key, which the view hands to the engine (below).
            if (keys == QKeySequence(Qt::Key_Delete)) continue;
            EXPECT_TRUE(a->shortcuts().contains(keys))
                << Name(a).toStdString() << " shows " << text.toStdString();
        }
    EXPECT_GE(shown, 2) << "the Text submenu's size items";
}

// The keys pressed for real: each command runs once, with the effect a user sees.
TEST_F(ShortcutFixture, KeysRunTheirCommands) {
    // One row of the table: before prepares the state and records what is needed, the keys are
    // pressed, and check looks at the effect. The functions capture the locals below by reference,
    // which is how a value noted in before reaches check.
    struct Case {
        const char* what;
        QKeySequence keys;
        std::function<void()> before;
        std::function<void()> check;
    };
    size_t documents = 0;
    ObjectRecord* point = nullptr;
    const Case cases[] = {
        {"Ctrl+N makes one new document", QKeySequence(Qt::CTRL | Qt::Key_N),
         [&] { documents = frame->Documents().size(); },
         [&] { EXPECT_EQ(frame->Documents().size(), documents + 1); }},
        {"Ctrl+W closes the document window", QKeySequence(Qt::CTRL | Qt::Key_W),
         [&] { documents = frame->Documents().size(); },
         [&] { EXPECT_EQ(frame->Documents().size(), documents - 1); }},
        {"F1 opens help", QKeySequence(Qt::Key_F1), [] { PortTakeRecordedPrompts(); },
         [] {
             // No help folder lies beside the test program: the attempt is told.
             const auto prompts = PortTakeRecordedPrompts();
             // An assertion inside a lambda leaves the lambda only, which is enough to protect the
             // access to the first prompt.
             ASSERT_EQ(prompts.size(), 1u);
             // Matches both "Help" and "help".
             EXPECT_NE(prompts[0].text.find("elp"), std::string::npos) << prompts[0].text;
         }},
        {"Ctrl+Y opens help", QKeySequence(Qt::CTRL | Qt::Key_Y), [] { PortTakeRecordedPrompts(); },
         [] { EXPECT_EQ(PortTakeRecordedPrompts().size(), 1u); }},
        {"Ctrl+\\ stops the motion of every sketch", QKeySequence(Qt::CTRL | Qt::Key_Backslash),
         [&] {
             point = NewPoint(120, 90);
             SketchCurrentScope scope(FrontSketch);
             SelClear();
             SelAdd(point);
             CmdAnimateSelection(0);
             // Motion has to be running before the key is pressed, or the later count of 0 would
             // prove nothing.
             ASSERT_GT(MotionRunningCount(), 0);
         },
         [] { EXPECT_EQ(MotionRunningCount(), 0); }},
        {"Del deletes the selection", QKeySequence(Qt::Key_Delete),
         [&] {
             point = NewPoint(60, 40);
             SketchCurrentScope scope(FrontSketch);
             SelClear();
             SelAdd(point);
             // Here documents holds a count of objects, taken after the new point was added: with
             // 5 objects now, 4 must be left after the key.
             documents = Objects();
         },
         [&] { EXPECT_EQ(Objects(), int(documents) - 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // The state was changed directly, not through a menu, so a refresh still waiting is
        // carried out before the key needs the commands.
        CmdFlushRefresh();
        Focus();
        QTest::keySequence(View(), c.keys);
        // Lets work that the command posted to the event loop finish before its effect is checked.
        QApplication::processEvents();
        c.check();
        // The next row needs an active document for View. SetUp gives one, Ctrl+N makes it two and
        // Ctrl+W leaves one, so this steps in only if a command closed the last.
        if (frame->Documents().empty()) {
            ASSERT_NE(frame->OnFileNew(), nullptr);
        }
    }
}

TEST_F(ShortcutFixture, TextSizeKeysReachTheTextItemsWithAndWithoutShift) {
    KrvMenuBar* menus = frame->Menus();
    ASSERT_NE(menus->TextMenu(), nullptr);
    QAction* larger = nullptr;
    QAction* smaller = nullptr;
    for (QAction* a : menus->TextMenu()->actions()) {
        // Found by command id, so the test does not depend on the wording of the items.
        if (a->data().toInt() == kCmdIncreaseSize) larger = a;
        if (a->data().toInt() == kCmdDecreaseSize) smaller = a;
    }
    ASSERT_TRUE(larger && smaller);
    // The Text submenu is live while texts are selected.
    menus->TextMenu()->menuAction()->setEnabled(true);
    // No caption is selected here, so the items are enabled by hand; greyed ones would take no
    // key.
    larger->setEnabled(true);
    smaller->setEnabled(true);
    // The spies count the triggered signals; no filter holds back the actions in this test.
    QSignalSpy up(larger, &QAction::triggered), down(smaller, &QAction::triggered);
    // The same command under both characters of one key on a US keyboard, each sent with Alt as
    // the only modifier. Two presses give the count of 2 expected below, and likewise for the
    // smaller size.
    for (Qt::Key k : {Qt::Key_Greater, Qt::Key_Period})
        QTest::keyClick(View(), k, Qt::AltModifier);
    for (Qt::Key k : {Qt::Key_Less, Qt::Key_Comma})
        QTest::keyClick(View(), k, Qt::AltModifier);
    EXPECT_EQ(up.count(), 2);
    EXPECT_EQ(down.count(), 2);
}

} // namespace
