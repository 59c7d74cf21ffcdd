// The recent-file list of the File menu on the real widgets: its order, its length, the files
// it opens or drops, and the settings it survives in.
#include "engine/core/document.h"
#include "engine/interaction/commands/command_items.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/main_frame.h"
#include "shell/app/menu_bar.h"
#include "shell/app/recent_files.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct RecentFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    void SetUp() override {
        QSettings("Tallowmere", "Korvelane").remove("Recent File List");
        PortTakeRecordedPrompts();
        Start();
    }
    void TearDown() override {
        frame.reset();
        while (!PortNextFileName().empty()) {
        }
        PortTakeRecordedPrompts();
    }
    void Start() {
        frame = std::make_unique<CMainFrame>(false);
        frame->show();
    }
    static void Settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // A document saved under name through Save As, as a person would.
    void SaveNew(const QString& name) {
        CBrenmarkDoc* d = frame->OnFileNew();
        ASSERT_NE(d, nullptr);
        PortQueueFileName(Path(name).toStdString());
        ASSERT_TRUE(d->DoSaveAs());
    }
    QStringList Names() const {
        QStringList names;
        for (const QString& f : frame->RecentFiles()->Files())
            names << QFileInfo(f).fileName();
        return names;
    }
    // The File menu's texts from the entry before the list to Quit.
    QStringList FileMenuTail() const {
        QStringList texts;
        for (QAction* a : frame->Menus()->FileMenu()->actions())
            texts << (a->isSeparator() ? QString("-") : a->text().section('\t', 0, 0));
        const int print = texts.lastIndexOf(QRegularExpression("^&?Print.*"));
        return print < 0 ? texts : texts.mid(print);
    }
    QAction* Entry(int index) const {
        const QString prefix = QString("&%1 ").arg(index + 1);
        for (QAction* a : frame->Menus()->FileMenu()->actions())
            if (a->text().startsWith(prefix)) return a;
        return nullptr;
    }
};

TEST_F(RecentFixture, TheLatestFileComesFirstAndFourAreKept) {
    EXPECT_EQ(FileMenuTail().mid(1), (QStringList{"-", "Recent File", "-", "&Quit"}));
    for (const char* name : {"a.krv", "b.krv", "c.krv", "d.krv", "e.krv"})
        SaveNew(name);
    EXPECT_EQ(Names(), (QStringList{"e.krv", "d.krv", "c.krv", "b.krv"}));
    // Saving again and opening move a listed file up without listing it twice.
    ASSERT_TRUE(frame->OnFileSave()); // the front document is e
    EXPECT_EQ(Names(), (QStringList{"e.krv", "d.krv", "c.krv", "b.krv"}));
    // a is no longer open after a restart, so it opens as itself.
    frame.reset();
    Settle();
    Start();
    ASSERT_NE(frame->OpenDocumentFile(Path("a.krv")), nullptr);
    EXPECT_EQ(Names(), (QStringList{"a.krv", "e.krv", "d.krv", "c.krv"}));
    Settle();
    const QStringList tail = FileMenuTail();
    ASSERT_EQ(tail.size(), 8) << tail.join('|').toStdString();
    EXPECT_EQ(tail[1], "-");
    EXPECT_EQ(tail[2].toStdString(),
              ("&1 " + QDir::toNativeSeparators(Path("a.krv"))).toStdString());
    EXPECT_EQ(tail[5].toStdString(),
              ("&4 " + QDir::toNativeSeparators(Path("c.krv"))).toStdString());
    EXPECT_EQ(tail.mid(6), (QStringList{"-", "&Quit"}));
}

TEST_F(RecentFixture, AnOpenedCopyOfAnOpenFileStaysOffTheList) {
    SaveNew("one.krv");
    CBrenmarkDoc* copy = frame->OpenDocumentFile(Path("one.krv"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->PathName().isEmpty());
    EXPECT_EQ(Names(), QStringList{"one.krv"});
}

TEST_F(RecentFixture, ChoosingAnEntryOpensItsFileAndAMissingOneIsDropped) {
    SaveNew("kept.krv");
    SaveNew("gone.krv");
    // A fresh start reads the list back from the settings.
    frame.reset();
    Settle();
    Start();
    EXPECT_EQ(Names(), (QStringList{"gone.krv", "kept.krv"}));
    ASSERT_TRUE(QFile::remove(Path("gone.krv")));
    QAction* first = Entry(0);
    ASSERT_NE(first, nullptr);
    PortTakeRecordedPrompts();
    first->trigger();
    Settle();
    EXPECT_TRUE(frame->Documents().empty());
    EXPECT_FALSE(PortTakeRecordedPrompts().empty()); // the reason was said
    EXPECT_EQ(Names(), QStringList{"kept.krv"});
    QAction* kept = Entry(0);
    ASSERT_NE(kept, nullptr);
    kept->trigger();
    Settle();
    ASSERT_EQ(frame->Documents().size(), 1u);
    EXPECT_EQ(frame->Documents()[0]->PathName(), QFileInfo(Path("kept.krv")).absoluteFilePath());
    EXPECT_EQ(Names(), QStringList{"kept.krv"});
}

TEST_F(RecentFixture, TheListLivesUnderTheCompanyKey) {
    SaveNew("x&y.krv");
    QSettings s("Tallowmere", "Korvelane");
    EXPECT_EQ(s.value("Recent File List/File1").toString(),
              QFileInfo(Path("x&y.krv")).absoluteFilePath());
    EXPECT_FALSE(s.contains("Recent File List/File2"));
    // An ampersand in a path is shown, not taken for a mnemonic.
    QAction* e = Entry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->text().endsWith("x&&y.krv"));
    // Entries written by hand beyond four, or twice, are not taken.
    s.setValue("Recent File List/File2", "/nowhere/1.krv");
    s.setValue("Recent File List/File3", "/nowhere/1.krv");
    s.setValue("Recent File List/File5", "/nowhere/5.krv");
    s.sync();
    frame->RecentFiles()->Load();
    EXPECT_EQ(Names(), (QStringList{"x&y.krv", "1.krv"}));
}

} // namespace
