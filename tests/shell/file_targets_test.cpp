// Files the user names for pictures, documents and printing replace an old file only once the
// new one is whole: a full disk, a locked or missing folder, a print cut short or stopped keep
// the old bytes, leave no temporary file behind, and say what a document save says.
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/core/stream.h"
#include "engine/objects/point.h"
#include "platform/qt/busy_record.h"
#include "platform/qt/render/render_picture.h"
#include "platform/qt/unattended.h"
#include "shell/app/krv_doc.h"
#include "shell/app/krv_view.h"
#include "shell/app/main_frame.h"
#include "shell/print/print_commands.h"
#include "shell/print/print_file.h"
#include "shell/print/sketch_print.h"
#include "tests/shell/pdf_tools.h"
#include "tests/shell/program_fixture.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <emf2svg.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kDiskFull[] = "The document could not be saved, because the disk is full.";
const char kLocked[] = "Changes cannot be saved to that document because the document or disk "
                       "is locked. Please unlock it, or choose Save As to save changes to a "
                       "different location.";
const char kNoFolder[] =
    "The document could not be saved, because the folder to save it in does not exist.";
const char kFileSystem[] = "The document could not be saved because of a file-system error.";
const QByteArray kOld = "the file that was there before\n";

// The fault the file layer and the port's file functions meet: one operation fails with errno.
FileOp gFaultOp = FileOpWrite;
int gFaultErrno = 0;
int Fault(FileOp op) { return op == gFaultOp ? gFaultErrno : 0; }

// Run at every file operation while a file is written; a process killed at that moment leaves
// the files as they are then.
std::function<void()> gAtEveryOperation;
int Watch(FileOp) {
    if (gAtEveryOperation) gAtEveryOperation();
    return 0;
}

struct FileTargetFixture : ProgramFixture {
    QTemporaryDir dir;
    CBrenmarkDoc* doc = nullptr;
    void SetUp() override {
        ProgramFixture::SetUp();
        PortTakeRecordedPrompts();
        doc = app->MainFrame()->ActiveDocument();
        // A segment between two points: something to draw and to print.
        SketchCurrentScope scope(doc->GetActiveSketch());
        PtrList l = 0;
        PtrListNew(2, 2, &l);
        for (int i = 0; i < 2; ++i) {
            int16_t code = -1;
            ObjectRecord* p = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 0, &code);
            PointSetPosition(p, 60 + 200 * i, 80 + 60 * i, 1, nullptr, 0);
            PtrListItems(l)[i] = p;
        }
        int16_t code = -1;
        ObjUpdate(ObjCreate(ProdSegment, nullptr, l, 0, 1, 0, &code), nullptr, 1);
    }
    void TearDown() override {
        FileSetFaultHook(nullptr);
        gAtEveryOperation = nullptr;
        ProgramFixture::TearDown();
        PortTakeRecordedPrompts();
        while (PortNextChoice() != PortChoiceCancel) {
        }
        while (!PortNextFileName().empty()) {
        }
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    void WriteOld(const QString& name) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOld);
    }
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    // Whether the file holds the old bytes; otherwise what it holds.
    static ::testing::AssertionResult HoldsOld(const QString& path) {
        const QByteArray bytes = Bytes(path);
        if (bytes == kOld) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << bytes.size() << " other bytes: " << bytes.left(16).toHex().constData();
    }
    // Every name in the folder, hidden ones (the temporary files) too.
    QStringList Names() const {
        QStringList names = QDir(dir.path())
                                .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                           QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // The texts of the alerts shown since the last call.
    static std::vector<std::string> Alerts() {
        std::vector<std::string> texts;
        for (const PortRecordedPrompt& p : PortTakeRecordedPrompts())
            if (p.kind == PortRecordedPrompt::Alert) texts.push_back(p.text);
        return texts;
    }
    bool SaveAs(const QString& name) {
        PortQueueFileName(Path(name).toStdString());
        return doc->DoSaveAs();
    }
    void Print(const QString& name) {
        PortQueueFileName(Path(name).toStdString());
        KrvCommandPrint(doc->GetActiveView());
    }
};

// Both kinds of picture and both kinds of document, over an old file, on each failure: the old
// file stays as it was, no temporary file is left, and each says the same.
TEST_F(FileTargetFixture, SavesAndExportsOverAnOldFileKeepItOnEveryFailure) {
    const QStringList targets = {"old.emf", "old.wmf", "old.kr4", "old.krv"};
    for (const QString& t : targets)
        WriteOld(t);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.emf"));
    struct Case {
        const char* what;
        FileOp op;
        int error;
        const char* alert;
    } cases[] = {
        {"disk full while writing", FileOpWrite, ENOSPC, kDiskFull},
        {"disk full when put on the disk", FileOpSync, ENOSPC, kDiskFull},
        {"the folder refuses a new file", FileOpOpenWrite, EACCES, kLocked},
        {"the folder refuses the rename", FileOpReplace, EACCES, kLocked},
        {"the disk fails", FileOpSync, EIO, kFileSystem},
    };
    const QStringList before = Names();
    for (const Case& c : cases) {
        for (const QString& t : targets) {
            SCOPED_TRACE(std::string(c.what) + ", " + t.toStdString());
            gFaultOp = c.op;
            gFaultErrno = c.error;
            FileSetFaultHook(Fault);
            EXPECT_FALSE(SaveAs(t));
            FileSetFaultHook(nullptr);
            EXPECT_TRUE(HoldsOld(Path(t)));
            EXPECT_EQ(Names(), before);
            EXPECT_EQ(Alerts(), std::vector<std::string>{c.alert});
        }
    }
    // A folder that is not there, and a name that is a folder.
    for (const QString& t : {QString("gone/new.emf"), QString("gone/new.wmf")}) {
        EXPECT_FALSE(SaveAs(t));
        EXPECT_EQ(Alerts(), std::vector<std::string>{kNoFolder});
    }
    EXPECT_FALSE(SaveAs("folder.emf"));
    EXPECT_EQ(Alerts(), std::vector<std::string>{"The document could not be saved, because that "
                                                 "name belongs to a folder or a special file."});
    EXPECT_EQ(Names(), before);
}

// Save As typed with a web page's extension says the sketch cannot be saved that way, writes
// nothing over an old page and keeps the document's own name.
TEST_F(FileTargetFixture, SaveAsAWebPageSaysItCannotAndWritesNothing) {
    WriteOld("old.htm");
    const QString title = doc->Title();
    for (const QString& t : {QString("old.htm"), QString("new.htm"), QString("new.html")}) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_FALSE(SaveAs(t));
        EXPECT_EQ(Alerts(),
                  std::vector<std::string>{"This version cannot save a sketch as a web page."});
    }
    EXPECT_TRUE(HoldsOld(Path("old.htm")));
    EXPECT_EQ(Names(), QStringList{"old.htm"});
    EXPECT_EQ(doc->Title(), title);
}

// Root writes into a read-only folder all the same, so there only the injected refusal above
// speaks for it.
TEST_F(FileTargetFixture, AReadOnlyFolderGivesTheLockedAlert) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    WriteOld("old.emf");
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    const bool saved = SaveAs("old.emf");
    Print("old.pdf");
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{kLocked, kLocked}));
    EXPECT_TRUE(HoldsOld(Path("old.emf")));
    EXPECT_EQ(Names(), QStringList{"old.emf"});
}

// Killed at any file operation, an export leaves the old file whole (what each operation
// finds is what a kill then leaves); the finished file replaces it with its permissions, and
// other readers read it.
TEST_F(FileTargetFixture, AnExportKilledAnywhereLeavesTheOldFile) {
    for (const QString& t : {QString("old.emf"), QString("old.wmf")}) {
        SCOPED_TRACE(t.toStdString());
        WriteOld(t);
        ASSERT_EQ(::chmod(QFile::encodeName(Path(t)).constData(), 0640), 0);
        int operations = 0;
        gAtEveryOperation = [&] {
            ++operations;
            EXPECT_TRUE(HoldsOld(Path(t)));
        };
        FileSetFaultHook(Watch);
        EXPECT_TRUE(SaveAs(t));
        FileSetFaultHook(nullptr);
        gAtEveryOperation = nullptr;
        EXPECT_GE(operations, 4) << "open, write, flush, replace";
        EXPECT_TRUE(Alerts().empty());
        EXPECT_EQ(Names().filter(".korvelane-save-"), QStringList{});
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(Path(t)).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    // The export is a picture, not the document's file.
    EXPECT_TRUE(doc->PathName().isEmpty());

    const QByteArray emf = Bytes(Path("old.emf"));
    ASSERT_TRUE(EmfIsValid(reinterpret_cast<const uint8_t*>(emf.constData()), size_t(emf.size())));
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.svgDelimiter = true;
    char* svg = nullptr;
    size_t length = 0;
    ASSERT_TRUE(
        emf2svg(const_cast<char*>(emf.constData()), size_t(emf.size()), &svg, &length, &options));
    const QByteArray text(svg, qsizetype(length));
    std::free(svg);
    EXPECT_TRUE(text.contains("<svg:path") || text.contains("<svg:polyline"))
        << text.left(2000).constData();
    QProcess wmf2svg;
    wmf2svg.start("wmf2svg", {"-o", Path("old.svg"), Path("old.wmf")});
    ASSERT_TRUE(wmf2svg.waitForFinished(60000)) << "wmf2svg (libwmf-bin, from scripts/bootstrap)";
    EXPECT_EQ(wmf2svg.exitCode(), 0);
    EXPECT_TRUE(Bytes(Path("old.svg")).contains("<svg"));
}

// Printing into a file: the printer writes a temporary file, which replaces the old file only
// when it is a whole PDF file; whatever stops it keeps the old one.
TEST_F(FileTargetFixture, PrintingIntoAFileReplacesTheOldOneOnlyWithAWholeFile) {
    WriteOld("old.pdf");
    const QStringList before = Names();
    struct Case {
        const char* what;
        FileOp op;
        int error;         // 0: no fault
        int cancelAtPoll;  // 0: not stopped
        const char* alert; // none when the user stopped it
    } cases[] = {
        {"disk full when put on the disk", FileOpSync, ENOSPC, 0, kDiskFull},
        {"the folder refuses a new file", FileOpOpenWrite, EACCES, 0, kLocked},
        {"the folder refuses the rename", FileOpReplace, EACCES, 0, kLocked},
        {"stopped at the second band", FileOpWrite, 0, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gFaultOp = c.op;
        gFaultErrno = c.error;
        FileSetFaultHook(Fault);
        PortBusyCancelAtPoll(c.cancelAtPoll);
        Print("old.pdf");
        PortBusyCancelAtPoll(0);
        FileSetFaultHook(nullptr);
        EXPECT_TRUE(HoldsOld(Path("old.pdf")));
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(Alerts(),
                  c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
    }
    Print("gone/new.pdf");
    EXPECT_EQ(Alerts(), std::vector<std::string>{kNoFolder});

    // A writer that loses the end of the file (the file size limit stands in for the disk;
    // over it, writes fail as on a full disk, and the PDF writer does not say so).
    {
        struct sigaction ignore = {}, saved = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &saved);
        rlimit limit{}, old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        limit = old;
        limit.rlim_cur = 8192;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Print("old.pdf");
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::sigaction(SIGXFSZ, &saved, nullptr);
    }
    EXPECT_TRUE(HoldsOld(Path("old.pdf")));
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Alerts(), std::vector<std::string>{kFileSystem});

    // Printed whole, through the same printer as the print that was cut: the new file takes
    // the old one's place and permissions, and readers read it.
    ASSERT_EQ(::chmod(QFile::encodeName(Path("old.pdf")).constData(), 0640), 0);
    Print("old.pdf");
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(pdftest::PdfPages(Path("old.pdf")), 1);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(Path("old.pdf")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// What counts as a whole PDF file: its end and its cross-reference table where the trailer
// says, as the printer writes them.
TEST_F(FileTargetFixture, AWholePdfFileHasItsEndAndItsTable) {
    Print("whole.pdf");
    const QByteArray whole = Bytes(Path("whole.pdf"));
    ASSERT_TRUE(whole.endsWith("%%EOF\n"));
    const qsizetype table = whole.lastIndexOf("\nxref\n") + 1;
    ASSERT_GT(table, 0);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"as printed", whole, true},
        {"empty", {}, false},
        {"cut at its end", whole.left(whole.size() - 1 - 5), false},
        {"cut in half", whole.left(whole.size() / 2), false},
        // Bytes lost before the table: the trailer's offset misses it.
        {"a block lost on the way", whole.left(100) + whole.mid(4196), false},
        {"only the end", whole.right(40), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(Path("probe.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(KrvIsWholePdfFile(QFile::encodeName(Path("probe.pdf"))), c.whole);
    }
}

} // namespace
